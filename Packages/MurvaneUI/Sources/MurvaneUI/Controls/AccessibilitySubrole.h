// The toolkit's accessibility subroles and how a widget carries one: Qt 6.4 gives assistive
// technology no identifier or subrole of a widget, so the subrole is the widget's accessible
// description, which AT-SPI clients read as the object's Description.
#pragma once

#include <QString>

class QWidget;

namespace murvane::NSAccessibility {

namespace Subrole {
// The subrole of the toolkit's search fields.
inline const QString murvaneSearchField = QStringLiteral("murvane_searchField");
} // namespace Subrole

void setAccessibilitySubrole(QWidget *widget, const QString &subrole);

} // namespace murvane::NSAccessibility
