// The recordings model's toasts on the application manager.
#include "Murvane/Main/ApplicationToastPresenter.h"

#include "Murvane/AppServices/ApplicationManager.h"

namespace murvane {

namespace {

// A shown toast cannot be changed in place: its outcome is shown as the next toast.
class ApplicationToastHandle final : public Recordings::Toast
{
public:
    void updateToSuccess(const QString &title, const std::optional<QString> &message) override
    {
        ApplicationManager::shared().showToast(murvane::Toast::Style::success, title, message);
    }
    void updateToFailure(const QString &title, const std::optional<QString> &message) override
    {
        ApplicationManager::shared().showToast(murvane::Toast::Style::failure, title, message);
    }
    void updateToSuccess(const QString &title, const std::optional<QString> &message, Recordings::ToastAction primary,
                         std::optional<Recordings::ToastAction> secondary) override
    {
        murvane::Toast toast;
        toast.style = murvane::Toast::Style::success;
        toast.title = title;
        toast.message = message;
        toast.primaryAction = murvane::Toast::Action{primary.title, true, std::move(primary.handler)};
        if (secondary)
            toast.secondaryAction = murvane::Toast::Action{secondary->title, true, std::move(secondary->handler)};
        ApplicationManager::shared().presentToast(toast, nullptr);
    }
    void updateToFailure(const QString &title, const std::optional<QString> &message, const CommonError &error) override
    {
        ApplicationManager::shared().presentFailureToast(error, title, {.customMessage = message});
    }
    void close() override {}
};

murvane::Toast::Style applicationToastStyle(Recordings::ToastStyle style)
{
    switch (style) {
    case Recordings::ToastStyle::animate: return murvane::Toast::Style::animate;
    case Recordings::ToastStyle::success: return murvane::Toast::Style::success;
    case Recordings::ToastStyle::failure: return murvane::Toast::Style::failure;
    case Recordings::ToastStyle::info: return murvane::Toast::Style::info;
    }
    return murvane::Toast::Style::info;
}

} // namespace

std::shared_ptr<Recordings::Toast> ApplicationToastPresenter::showToast(Recordings::ToastStyle style,
                                                                        const QString &title,
                                                                        const std::optional<QString> &message)
{
    ApplicationManager::shared().showToast(applicationToastStyle(style), title, message);
    return std::make_shared<ApplicationToastHandle>();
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
    ApplicationManager::shared().presentToast(toast, nullptr);
    return std::make_shared<ApplicationToastHandle>();
}

std::shared_ptr<Recordings::Toast>
ApplicationToastPresenter::presentFailureToast(const std::exception &error, const QString &title,
                                               const std::optional<QString> &customMessage)
{
    if (isCancellation(error))
        return nullptr;
    const auto *common = dynamic_cast<const CommonError *>(&error);
    const CommonError converted = common ? *common : CommonError(QString::fromUtf8(error.what()));
    ApplicationManager::shared().presentFailureToast(converted, title, {.customMessage = customMessage});
    return std::make_shared<ApplicationToastHandle>();
}

} // namespace murvane
