// The accessible interfaces of the parts an island view paints itself (its controls, its menu's
// items), which have no widget of their own.
#pragma once

#include <QAccessible>
#include <QList>

#include <functional>

namespace murvane {

// Each painted part's interface is made the first time a screen reader asks for it, by its index,
// and registered with Qt; all of them go with this, which goes with the view's own interface.
class NotchPaintedAccessibles
{
public:
    explicit NotchPaintedAccessibles(std::function<QAccessibleInterface *(int index)> make);
    ~NotchPaintedAccessibles();
    NotchPaintedAccessibles(const NotchPaintedAccessibles &) = delete;
    NotchPaintedAccessibles &operator=(const NotchPaintedAccessibles &) = delete;

    // The interface of painted part `index` (made now, with any before it not made yet).
    QAccessibleInterface *at(int index) const;
    // Where `child` stands among the interfaces made so far, or -1.
    int indexOf(const QAccessibleInterface *child) const;

private:
    std::function<QAccessibleInterface *(int)> m_make;
    mutable QList<QAccessible::Id> m_ids;
};

} // namespace murvane
