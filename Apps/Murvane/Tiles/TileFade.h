// The fade of one look (hover, selection) across a set of tiles: at most one tile is the target
// and has the look in full; a new target fades in while the earlier ones fade out from wherever
// they were, eased in and out over the same time. Each step names the tiles it changed, so the
// owner repaints just those. Reduced motion shows the end at once.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace murvane::Tiles {

class TileFade : public QObject
{
    Q_OBJECT
public:
    // `changed` is told every tile whose amount moved.
    TileFade(double duration, std::function<void(const QString &id)> changed, QObject *parent = nullptr);

    // Makes `id` (or none) the tile with the look; animated, or at once.
    void setTarget(const std::optional<QString> &id, bool animated = true);
    // How far `id` has the look: 0 (none) to 1 (in full).
    double amount(const QString &id) const { return m_amounts.value(id, 0.0); }

private:
    double m_duration;
    std::function<void(const QString &)> m_changed;
    std::optional<QString> m_target;
    QHash<QString, double> m_amounts; // tiles not listed are at 0
};

} // namespace murvane::Tiles
