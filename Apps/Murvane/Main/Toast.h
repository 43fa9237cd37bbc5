// A short notice drawn at the top of a window: style, title, optional message and up to two actions.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace murvane {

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

    // Shows it over the window's content (texts as plain text); hides itself after a few seconds.
    void show(QWidget *window) const;
};

QString toastStyleName(Toast::Style style);

} // namespace murvane
