// What the application asks the toolkit's toasts to show: style, title, optional message and up to two
// actions.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace murvane {

namespace ui {
class Toast;
}

struct Toast
{
    enum class Style { pending, animate, success, failure, info };

    struct Action
    {
        std::optional<QString> title;
        bool closesToastAutomatically = true;
        std::function<void()> handler;
    };

    Style style = Style::info;
    std::optional<QString> title;
    std::optional<QString> message;
    std::optional<Action> primaryAction;
    std::optional<Action> secondaryAction;

    // Shows it as a toolkit toast in the window's corner (texts as plain text; an identical toast
    // already shown there counts up instead); it hides itself by the toolkit's rules. Answers the
    // toast shown (the earlier one that counted up), none without a window.
    std::shared_ptr<ui::Toast> show(QWidget *window) const;
};

} // namespace murvane
