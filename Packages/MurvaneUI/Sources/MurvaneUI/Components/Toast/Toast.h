// The toast: a small message model (style, texts, actions, progress, repeat count, autohide) that
// forwards every change to the presentation showing it. The toolkit's toasts live in namespace
// murvane::ui, apart from the application's own notice type.
#pragma once

#include "MurvaneUI/Controls/KeyCombination.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QWidget;

namespace murvane {
class MurvaneError;
}

namespace murvane::ui {

class ToastPresentationController;

class Toast : public std::enable_shared_from_this<Toast>
{
public:
    enum class Style { pending, animate, success, failure, info };

    struct Autohide
    {
        enum class Kind { after, never, automatic };
        Kind kind = Kind::automatic;
        double timeout = 0;
        static Autohide after(double seconds) { return {Kind::after, seconds}; }
        static Autohide never() { return {Kind::never, 0}; }
        static Autohide automatic() { return {Kind::automatic, 0}; }
        friend bool operator==(const Autohide &, const Autohide &) = default;
    };

    struct Action
    {
        std::optional<QString> title;
        bool closesToastAutomatically = true;
        std::optional<KeyCombination> shortcut;
        std::function<void(Toast &, const Action &)> handler;

        // No title, closes the toast, no shortcut, does nothing.
        static const Action close;
    };

    static std::shared_ptr<Toast> create(Style style = Style::pending, std::optional<QString> title = std::nullopt,
                                         std::optional<QString> message = std::nullopt);
    ~Toast();

    Style style() const { return m_style; }
    void setStyle(Style style);
    const std::optional<QString> &title() const { return m_title; }
    void setTitle(std::optional<QString> title);
    const std::optional<QString> &message() const { return m_message; }
    void setMessage(std::optional<QString> message);
    const std::optional<Action> &closeAction() const { return m_closeAction; }
    void setCloseAction(std::optional<Action> action);
    const std::optional<Action> &primaryAction() const { return m_primaryAction; }
    void setPrimaryAction(std::optional<Action> action);
    const std::optional<Action> &secondaryAction() const { return m_secondaryAction; }
    void setSecondaryAction(std::optional<Action> action);
    const std::optional<double> &progress() const { return m_progress; }
    void setProgress(std::optional<double> progress);
    int repeatCount() const { return m_repeatCount; }
    void setRepeatCount(int count);
    const Autohide &autohide() const { return m_autohide; }
    void setAutohide(Autohide autohide);
    std::shared_ptr<ToastPresentationController> presentationController() const { return m_presentationController.lock(); }
    void setPresentationController(const std::shared_ptr<ToastPresentationController> &controller)
    {
        m_presentationController = controller;
    }
    std::function<void()> onHide;

    // Shows the toast in the window's corner, or counts up an identical toast shown there and
    // returns that one.
    std::shared_ptr<Toast> show(QWidget *window);
    bool isDuplicate(const Toast &other) const;
    // Asks the presentation to hide the toast; nothing when it is not shown.
    void hide();
    std::shared_ptr<Toast> updateToFailure(std::optional<QString> title, std::optional<QString> message,
                                           const std::exception *error = nullptr);
    std::shared_ptr<Toast> updateToSuccess(std::optional<QString> title, std::optional<QString> message,
                                           std::optional<Action> primaryAction = std::nullopt,
                                           std::optional<Action> secondaryAction = std::nullopt);

    // The text the "Copy Error Log" action puts on the clipboard for an error.
    static QString errorLogText(const std::exception &error);

private:
    Toast() = default;
    void needsUpdate();

    Style m_style = Style::pending;
    std::optional<QString> m_title;
    std::optional<QString> m_message;
    std::optional<Action> m_closeAction = Action::close;
    std::optional<Action> m_primaryAction;
    std::optional<Action> m_secondaryAction;
    std::optional<double> m_progress;
    int m_repeatCount = 1;
    Autohide m_autohide;
    std::weak_ptr<ToastPresentationController> m_presentationController;
};

QString styleName(Toast::Style style);

} // namespace murvane::ui
