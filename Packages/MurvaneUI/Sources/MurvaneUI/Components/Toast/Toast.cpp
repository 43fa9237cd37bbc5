// The toast model: changes forwarded to the presentation, duplicates, the failure and success turns.
#include "MurvaneUI/Components/Toast/Toast.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneUI/Components/Toast/ToastPresentation.h"

namespace murvane::ui {

// Holds the state of one toast and passes changes on to the presentation attached to it. The
// setters store the value first and then look the presentation up through a weak link, so a toast
// that is not shown simply keeps its values for a later render. show() either counts up a matching
// toast or creates an in-window presentation, which links itself to the toast and draws from it.
// updateToFailure() and updateToSuccess() are built from the setters and turn the same toast into
// its outcome. Both, like show(), need the toast to be held by a shared_ptr.
const Toast::Action Toast::Action::close = [] {
    Action action;
    action.closesToastAutomatically = true;
    // An empty handler rather than none: handleKeyDown() ignores an action without a handler and
    // would not get as far as hiding the toast.
    action.handler = [](Toast &, const Action &) {};
    return action;
}();

std::shared_ptr<Toast> Toast::create(Style style, std::optional<QString> title, std::optional<QString> message)
{
    // The constructor is private, which rules out make_shared; the shared_ptr has to exist before
    // shared_from_this() or weak_from_this() can be used.
    std::shared_ptr<Toast> toast(new Toast());
    toast->m_style = style;
    toast->m_title = std::move(title);
    toast->m_message = std::move(message);
    return toast;
}

Toast::~Toast() = default;

void Toast::needsUpdate()
{
    if (auto controller = presentationController())
        controller->setNeedsUpdate();
}

// The autohide starts over as well, because the automatic delay depends on the style: a pending
// toast has none, a success gets one.
void Toast::setStyle(Style style)
{
    m_style = style;
    if (auto controller = presentationController()) {
        controller->restartAutohide();
        controller->setNeedsUpdate();
    }
}

void Toast::setTitle(std::optional<QString> title)
{
    m_title = std::move(title);
    needsUpdate();
}

void Toast::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    needsUpdate();
}

void Toast::setCloseAction(std::optional<Action> action)
{
    m_closeAction = std::move(action);
    needsUpdate();
}

void Toast::setPrimaryAction(std::optional<Action> action)
{
    m_primaryAction = std::move(action);
    needsUpdate();
}

void Toast::setSecondaryAction(std::optional<Action> action)
{
    m_secondaryAction = std::move(action);
    needsUpdate();
}

// Progress may change many times a second, so it has its own path: the presentation tries to
// update the progress alone before it falls back to a full render.
void Toast::setProgress(std::optional<double> progress)
{
    m_progress = progress;
    if (auto controller = presentationController())
        controller->progressDidChange();
}

void Toast::setRepeatCount(int count)
{
    m_repeatCount = count;
    needsUpdate();
}

// Nothing is redrawn through needsUpdate() here; restartAutohide() itself tells the view the new
// countdown, or that there is none.
void Toast::setAutohide(Autohide autohide)
{
    m_autohide = autohide;
    if (auto controller = presentationController())
        controller->restartAutohide();
}

// Two toasts match when both succeeded or both failed, with equal texts and with no primary
// action, secondary action or progress on either side. A missing title and an empty one count as
// different. Close action, repeat count and autohide are not compared.
bool Toast::isDuplicate(const Toast &other) const
{
    const bool sameOutcome = (m_style == Style::success && other.m_style == Style::success)
        || (m_style == Style::failure && other.m_style == Style::failure);
    return sameOutcome && m_title == other.m_title && m_message == other.m_message && !m_primaryAction
        && !other.m_primaryAction && !m_secondaryAction && !other.m_secondaryAction && !m_progress && !other.m_progress;
}

std::shared_ptr<Toast> Toast::show(QWidget *window)
{
    // A copy of the window's list, searched from the newest toast to the oldest.
    const auto shown = InWindowToastPresentationController::controllers(window);
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        const std::shared_ptr<Toast> earlier = (*it)->toast();
        if (earlier.get() != this && earlier->isDuplicate(*this)) {
            // Going from 1 to 2, for example, redraws the earlier toast, and its autohide starts
            // over, so the repeated message gets its full time on screen.
            earlier->setRepeatCount(earlier->repeatCount() + 1);
            (*it)->restartAutohide();
            return earlier;
        }
    }
    auto controller = InWindowToastPresentationController::create(window, shared_from_this());
    // present() drops the link to the toast when the window is missing or hidden. The toast is
    // returned all the same, and later changes are then only stored.
    controller->present();
    return shared_from_this();
}

void Toast::hide()
{
    if (auto controller = presentationController())
        controller->hide();
}

// Picks the first text that applies: the rendered metadata if there is any, the full description
// of a MurvaneError whose metadata gives nothing or an empty text, or what() for other exceptions.
QString Toast::errorLogText(const std::exception &error)
{
    if (const auto *murvaneError = dynamic_cast<const MurvaneError *>(&error)) {
        // Redacted: the text leaves the application on the clipboard.
        if (const std::optional<QString> text = murvaneError->metadata().rendered(0, true); text && !text->isEmpty())
            return *text;
        return murvaneError->fullDescription();
    }
    return QString::fromUtf8(error.what());
}

std::shared_ptr<Toast> Toast::updateToFailure(std::optional<QString> title, std::optional<QString> message,
                                              const std::exception *error)
{
    setStyle(Style::failure);
    setTitle(std::move(title));
    setMessage(std::move(message));
    if (error) {
        // Rendered now, because the handler runs later, when the exception may be gone.
        const QString text = errorLogText(*error);
        Action copy;
        copy.title = QStringLiteral("Copy Error Log");
        // The toast has to stay up after the click, since it turns into the confirmation itself.
        copy.closesToastAutomatically = false;
        // The toast owns its actions, so a strong pointer in the handler would make a cycle and
        // the toast would never be freed.
        std::weak_ptr<Toast> weak = weak_from_this();
        copy.handler = [text, weak](Toast &, const Action &) {
            copyToClipboard(text);
            // Handed to the main queue instead of called directly: updateToSuccess() replaces the
            // primary action, the very one whose handler is running.
            DispatchQueue::runOnMain(0, [weak] {
                if (auto toast = weak.lock())
                    toast->updateToSuccess(QStringLiteral("Copied error log to clipboard"), std::nullopt);
            });
        };
        setPrimaryAction(copy);
    }
    return shared_from_this();
}

// Unlike updateToFailure(), which leaves existing actions alone unless it has an error to offer,
// this overwrites both actions, so leaving the arguments out removes them.
std::shared_ptr<Toast> Toast::updateToSuccess(std::optional<QString> title, std::optional<QString> message,
                                              std::optional<Action> primaryAction, std::optional<Action> secondaryAction)
{
    setStyle(Style::success);
    setTitle(std::move(title));
    setMessage(std::move(message));
    setPrimaryAction(std::move(primaryAction));
    setSecondaryAction(std::move(secondaryAction));
    return shared_from_this();
}

QString styleName(Toast::Style style)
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
    // Reached only with a value outside the enumeration; without a default case the compiler can
    // point out a style missing from the switch.
    return {};
}

} // namespace murvane::ui
