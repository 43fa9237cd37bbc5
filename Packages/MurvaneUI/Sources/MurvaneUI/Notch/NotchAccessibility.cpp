// The island views' painted parts as a screen reader meets them: made on first use, kept by index.
#include "MurvaneUI/Notch/NotchAccessibility.h"

namespace murvane {

NotchPaintedAccessibles::NotchPaintedAccessibles(std::function<QAccessibleInterface *(int index)> make)
    : m_make(std::move(make))
{
}

NotchPaintedAccessibles::~NotchPaintedAccessibles()
{
    for (QAccessible::Id id : std::as_const(m_ids))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *NotchPaintedAccessibles::at(int index) const
{
    while (m_ids.size() <= index)
        m_ids.append(QAccessible::registerAccessibleInterface(m_make(int(m_ids.size()))));
    return QAccessible::accessibleInterface(m_ids.at(index));
}

int NotchPaintedAccessibles::indexOf(const QAccessibleInterface *child) const
{
    for (int i = 0; i < m_ids.size(); ++i)
        if (QAccessible::accessibleInterface(m_ids.at(i)) == child)
            return i;
    return -1;
}

} // namespace murvane
