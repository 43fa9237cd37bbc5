// What the recordings model needs of the application's toasts: a progress toast that turns into
// its outcome, and the failure toast. The application hands in its own presenter.
#pragma once

#include "MurvaneLog/MurvaneError.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace murvane::Recordings {

enum class ToastStyle { animate, success, failure, info };

// A button of a toast; using it closes the toast.
struct ToastAction
{
    QString title;
    std::function<void()> handler;
};

class Toast
{
public:
    virtual ~Toast() = default;
    virtual void updateToSuccess(const QString &title, const std::optional<QString> &message) = 0;
    virtual void updateToFailure(const QString &title, const std::optional<QString> &message) = 0;
    // The success with its actions.
    virtual void updateToSuccess(const QString &title, const std::optional<QString> &message, ToastAction primary,
                                 std::optional<ToastAction> secondary)
    {
        Q_UNUSED(primary);
        Q_UNUSED(secondary);
        updateToSuccess(title, message);
    }
    // The failure of an error: the toast offers to copy the error log.
    virtual void updateToFailure(const QString &title, const std::optional<QString> &message, const CommonError &error)
    {
        Q_UNUSED(error);
        updateToFailure(title, message);
    }
    virtual void close() = 0;
};

class ToastPresenter
{
public:
    virtual ~ToastPresenter() = default;
    // Texts are plain text; the presenter never reads them as markup.
    virtual std::shared_ptr<Toast> showToast(ToastStyle style, const QString &title,
                                             const std::optional<QString> &message)
            = 0;
    // The same with a primary action.
    virtual std::shared_ptr<Toast> showToast(ToastStyle style, const QString &title,
                                             const std::optional<QString> &message, ToastAction primaryAction)
            = 0;
    // A cancellation shows nothing; otherwise the message is the custom one, else the error's text.
    virtual std::shared_ptr<Toast> presentFailureToast(const std::exception &error, const QString &title,
                                                       const std::optional<QString> &customMessage)
            = 0;
};

// Shows nothing (no window yet, tools without a user interface).
class NullToastPresenter final : public ToastPresenter
{
public:
    std::shared_ptr<Toast> showToast(ToastStyle, const QString &, const std::optional<QString> &) override
    {
        return nullptr;
    }
    std::shared_ptr<Toast> showToast(ToastStyle, const QString &, const std::optional<QString> &, ToastAction) override
    {
        return nullptr;
    }
    std::shared_ptr<Toast> presentFailureToast(const std::exception &, const QString &,
                                               const std::optional<QString> &) override
    {
        return nullptr;
    }
};

} // namespace murvane::Recordings
