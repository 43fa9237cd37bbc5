// Accessibility subroles carried as accessible descriptions.
#include "MurvaneUI/Controls/AccessibilitySubrole.h"

#include <QWidget>

namespace murvane::NSAccessibility {

void setAccessibilitySubrole(QWidget *widget, const QString &subrole)
{
    if (widget)
        widget->setAccessibleDescription(subrole);
}

} // namespace murvane::NSAccessibility
