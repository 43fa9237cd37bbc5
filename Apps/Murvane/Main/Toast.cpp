// Toasts drawn over a window's content.
#include "Murvane/Main/Toast.h"

#include <QWidget>

namespace murvane {

QString toastStyleName(Toast::Style style)
{
    switch (style) {
    case Toast::Style::pending:
        return QStringLiteral("pending");
    case Toast::Style::animate:
        return QStringLiteral("animate");
    case Toast::Style::success:
        return QStringLiteral("success");
    case Toast::Style::failure:
        return QStringLiteral("failure");
    case Toast::Style::info:
        return QStringLiteral("info");
    }
    return {};
}

void Toast::show(QWidget *) const
{
}

} // namespace murvane
