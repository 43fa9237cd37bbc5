// How ticked the items of a view look while a tick or an untick eases in: a look per item that
// outlives the rows, which a view may build again on each change.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace murvane {

// Each look eases in and out over the duration given.
class TickLooks final : public QObject
{
public:
    explicit TickLooks(double duration, QObject *parent);
    // 0 … 1: where the item's look stands, the resting look of `ticked` unless it is on its way.
    double look(const QString &id, bool ticked) const;
    // Eases the item from where it looks now to `ticked`; `changed` redraws what shows it.
    void ease(const QString &id, bool ticked, std::function<void()> changed);

private:
    double m_duration;
    QHash<QString, double> m_looks;
};

} // namespace murvane
