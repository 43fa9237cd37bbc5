#include "Murvane/Tiles/TileFade.h"

#include "MurvaneUI/Views/Motion.h"

#include <QEasingCurve>

namespace murvane::Tiles {

TileFade::TileFade(double duration, std::function<void(const QString &)> changed, QObject *parent)
    : QObject(parent)
    , m_duration(duration)
    , m_changed(std::move(changed))
{
}

void TileFade::setTarget(const std::optional<QString> &id, bool animated)
{
    if (id == m_target)
        return;
    m_target = id;
    // The target is tracked from now on, so that its repaint follows each step.
    if (id)
        m_amounts.insert(*id, amount(*id));
    // Every tile moves from where it is now: the target towards 1, the others towards 0.
    const QHash<QString, double> from = m_amounts;
    Motion::animate(this, "tileFade", animated ? m_duration : 0, QEasingCurve::InOutQuad,
                    [this, from, target = m_target](double progress) {
                        for (auto it = from.cbegin(); it != from.cend(); ++it) {
                            const double end = it.key() == target ? 1.0 : 0.0;
                            const double value = it.value() + (end - it.value()) * progress;
                            if (progress >= 1 && end == 0)
                                m_amounts.remove(it.key());
                            else
                                m_amounts.insert(it.key(), value);
                            if (m_changed)
                                m_changed(it.key());
                        }
                    });
}

} // namespace murvane::Tiles
