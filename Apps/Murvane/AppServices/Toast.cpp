// The application's toasts, shown by the toolkit.
#include "Murvane/AppServices/Toast.h"

#include "MurvaneUI/Components/Toast/Toast.h"

#include <QWidget>

namespace murvane {

namespace {

// The switch has no default, so a compiler that warns about enums can point out a style added
// without a case; a value outside the enumerators falls through to info.
ui::Toast::Style toolkitToastStyle(Toast::Style style)
{
    switch (style) {
    case Toast::Style::pending:
        return ui::Toast::Style::pending;
    case Toast::Style::animate:
        return ui::Toast::Style::animate;
    case Toast::Style::success:
        return ui::Toast::Style::success;
    case Toast::Style::failure:
        return ui::Toast::Style::failure;
    case Toast::Style::info:
        return ui::Toast::Style::info;
    }
    return ui::Toast::Style::info;
}

std::optional<ui::Toast::Action> toolkitToastAction(const std::optional<Toast::Action> &action)
{
    if (!action)
        return std::nullopt;
    ui::Toast::Action made;
    made.title = action->title;
    made.closesToastAutomatically = action->closesToastAutomatically;
    // The handler is copied into the lambda, so it outlives the Toast value that described it. The
    // test matters because calling an empty std::function throws.
    made.handler = [handler = action->handler](ui::Toast &, const ui::Toast::Action &) {
        if (handler)
            handler();
    };
    return made;
}

} // namespace

std::shared_ptr<ui::Toast> Toast::show(QWidget *window) const
{
    if (!window)
        return nullptr;
    const auto shown = ui::Toast::create(toolkitToastStyle(style), title, message);
    shown->setPrimaryAction(toolkitToastAction(primaryAction));
    shown->setSecondaryAction(toolkitToastAction(secondaryAction));
    // Returns what show answers, not `shown`, as that may be an identical toast already up.
    return shown->show(window);
}

} // namespace murvane
