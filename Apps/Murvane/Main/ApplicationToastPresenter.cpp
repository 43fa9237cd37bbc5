// The recordings model's toasts on the application manager.
#include "Murvane/Main/ApplicationToastPresenter.h"

#include "Murvane/AppServices/ApplicationManager.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvaneUI/Components/Toast/Toast.h"

namespace murvane {

namespace {

// The toast shown, turned into its outcome in place (the progress toast "Updating recording.."
// becomes "Updated 🎉" rather than staying beside it); where it never showed (no window then), the
// outcome is shown as a toast of its own.
class ApplicationToastHandle final : public Recordings::Toast
{
public:
    // Where the toolkit's toast lands once it shows (the showing waits for the main thread's turn).
    using Shown = std::shared_ptr<std::weak_ptr<ui::Toast>>;
    // Several handles or callbacks may share the slot. It holds an empty weak pointer until the
    // showing callback fills it, so methods called earlier must expect nothing in it.
    explicit ApplicationToastHandle(Shown shown)
        : m_shown(std::move(shown))
    {
    }
    // Builds the callback given to the application manager along with the toast. It captures the
    // slot by value, so the slot outlives a handle that is dropped before the toast shows.
    static std::function<void(std::shared_ptr<ui::Toast>)> keep(const Shown &shown)
    {
        // Only a weak pointer is stored, so holding the handle doesn't keep a dismissed toast
        // alive.
        return [shown](std::shared_ptr<ui::Toast> toast) { *shown = toast; };
    }

    void updateToSuccess(const QString &title, const std::optional<QString> &message) override
    {
        // After the showing, which is queued on the main thread too.
        DispatchQueue::runOnMain([shown = m_shown, title, message] {
            // Both checks are needed: the toast may be gone, or it may still exist without a
            // presentation controller, and then updating it in place would show nothing.
            if (std::shared_ptr<ui::Toast> toast = shown->lock(); toast && toast->presentationController())
                toast->updateToSuccess(title, message);
            else
                ApplicationManager::shared().showToast(murvane::Toast::Style::success, title, message);
        });
    }
    void updateToFailure(const QString &title, const std::optional<QString> &message) override
    {
        // The slot and the texts are copied into the closure instead of `this`, so the handle may
        // be destroyed before the main thread runs it.
        DispatchQueue::runOnMain([shown = m_shown, title, message] {
            if (std::shared_ptr<ui::Toast> toast = shown->lock(); toast && toast->presentationController())
                toast->updateToFailure(title, message);
            else
                ApplicationManager::shared().showToast(murvane::Toast::Style::failure, title, message);
        });
    }
    // An outcome with buttons isn't written into the progress toast, whose in-place update takes
    // just a title and message. The progress toast is hidden and a new toast carries the actions.
    void updateToSuccess(const QString &title, const std::optional<QString> &message, Recordings::ToastAction primary,
                         std::optional<Recordings::ToastAction> secondary) override
    {
        murvane::Toast toast;
        toast.style = murvane::Toast::Style::success;
        toast.title = title;
        toast.message = message;
        // The actions are by-value parameters, so moving their handlers out leaves the caller's
        // own copies alone.
        toast.primaryAction = murvane::Toast::Action{primary.title, true, std::move(primary.handler)};
        if (secondary)
            toast.secondaryAction = murvane::Toast::Action{secondary->title, true, std::move(secondary->handler)};
        DispatchQueue::runOnMain([shown = m_shown] {
            if (std::shared_ptr<ui::Toast> progress = shown->lock())
                progress->hide();
        });
        ApplicationManager::shared().presentToast(toast, nullptr);
    }
    // Replaces the progress toast with the manager's failure toast, which receives the error
    // itself; the message goes along as its custom message.
    void updateToFailure(const QString &title, const std::optional<QString> &message, const CommonError &error) override
    {
        DispatchQueue::runOnMain([shown = m_shown] {
            if (std::shared_ptr<ui::Toast> progress = shown->lock())
                progress->hide();
        });
        ApplicationManager::shared().presentFailureToast(error, title, {.customMessage = message});
    }
    void close() override
    {
        // Does nothing when the toast never showed or is already gone, so closing twice is
        // harmless here.
        DispatchQueue::runOnMain([shown = m_shown] {
            if (std::shared_ptr<ui::Toast> toast = shown->lock())
                toast->hide();
        });
    }

private:
    Shown m_shown;
};

murvane::Toast::Style applicationToastStyle(Recordings::ToastStyle style)
{
    switch (style) {
    case Recordings::ToastStyle::animate: return murvane::Toast::Style::animate;
    case Recordings::ToastStyle::success: return murvane::Toast::Style::success;
    case Recordings::ToastStyle::failure: return murvane::Toast::Style::failure;
    case Recordings::ToastStyle::info: return murvane::Toast::Style::info;
    }
    // Reached only by a value outside the four enumerators. With no default case, compilers can
    // warn when a new style is left unmapped.
    return murvane::Toast::Style::info;
}

} // namespace

std::shared_ptr<Recordings::Toast> ApplicationToastPresenter::showToast(Recordings::ToastStyle style,
                                                                        const QString &title,
                                                                        const std::optional<QString> &message)
{
    // One slot goes to both the callback and the returned handle. With two separate slots, the
    // handle would never find its toast and a later update would open a second one.
    const auto shown = std::make_shared<std::weak_ptr<ui::Toast>>();
    ApplicationManager::shared().showToast(applicationToastStyle(style), title, message, nullptr,
                                           ApplicationToastHandle::keep(shown));
    return std::make_shared<ApplicationToastHandle>(shown);
}

std::shared_ptr<Recordings::Toast> ApplicationToastPresenter::showToast(Recordings::ToastStyle style,
                                                                        const QString &title,
                                                                        const std::optional<QString> &message,
                                                                        Recordings::ToastAction primaryAction)
{
    murvane::Toast toast;
    toast.style = applicationToastStyle(style);
    toast.title = title;
    toast.message = message;
    toast.primaryAction = murvane::Toast::Action{primaryAction.title, true, std::move(primaryAction.handler)};
    const auto shown = std::make_shared<std::weak_ptr<ui::Toast>>();
    // The action toast fills its slot the same way, so a later plain update turns this toast into
    // the outcome.
    ApplicationManager::shared().presentToast(toast, nullptr, ApplicationToastHandle::keep(shown));
    return std::make_shared<ApplicationToastHandle>(shown);
}

// Returns null for a cancellation, so callers must check the result before using it.
std::shared_ptr<Recordings::Toast>
ApplicationToastPresenter::presentFailureToast(const std::exception &error, const QString &title,
                                               const std::optional<QString> &customMessage)
{
    if (isCancellation(error)) {
        Log::debug(Log::message("Suppressing failure toast for cancellation: ", title));
        return nullptr;
    }
    // A CommonError keeps its own content; another exception is reduced to its text. For example,
    // std::runtime_error("disk full") becomes CommonError("disk full").
    const auto *common = dynamic_cast<const CommonError *>(&error);
    const CommonError converted = common ? *common : CommonError(QString::fromUtf8(error.what()));
    ApplicationManager::shared().presentFailureToast(converted, title, {.customMessage = customMessage});
    // No callback fills this slot, so closing the handle leaves the failure toast alone, and a
    // plain update on it shows a separate toast.
    return std::make_shared<ApplicationToastHandle>(std::make_shared<std::weak_ptr<ui::Toast>>());
}

} // namespace murvane
