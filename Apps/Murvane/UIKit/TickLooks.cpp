/*
 * Holds a look between 0 and 1 for each item on its way, so that rows built again mid-ease can
 * still read it. An item without an entry rests at the value its ticked state gives.
 */
#include "Murvane/UIKit/TickLooks.h"

#include "MurvaneUI/Views/Motion.h"

#include <QPointer>

namespace murvane {

TickLooks::TickLooks(double duration, QObject *parent)
    : QObject(parent)
    , m_duration(duration)
{
}

double TickLooks::look(const QString &id, bool ticked) const
{
    return m_looks.value(id, ticked ? 1.0 : 0.0);
}

void TickLooks::ease(const QString &id, bool ticked, std::function<void()> changed)
{
    // Without an entry the ease starts from the opposite state's look. An item caught at 0.4 while
    // ticking eases back from 0.4 to 0.
    const double from = m_looks.value(id, ticked ? 0.0 : 1.0);
    const double to = ticked ? 1.0 : 0.0;
    QPointer<TickLooks> self(this);
    Motion::animate(this, QByteArray("tick:" + id.toUtf8()).constData(), m_duration, QEasingCurve::InOutQuad,
                    [self, id, from, to, changed](double v) {
                        if (!self)
                            return;
                        if (v >= 1)
                            self->m_looks.remove(id);
                        else
                            self->m_looks.insert(id, from + (to - from) * v);
                        if (changed)
                            changed();
                    });
}

} // namespace murvane
