// The recordings model's toasts shown through the application manager's toasts and failure toast.
#pragma once

#include "Murvane/Recordings/ToastPresenter.h"

namespace murvane {

// Turns requests for toasts into calls on the shared application manager and hands back a handle
// for changing or closing the toast later. It holds no state of its own: each handle carries the
// link to its toast. A failure caused by cancellation shows nothing and yields null.
class ApplicationToastPresenter final : public Recordings::ToastPresenter
{
public:
    std::shared_ptr<Recordings::Toast> showToast(Recordings::ToastStyle style, const QString &title,
                                                 const std::optional<QString> &message) override;
    std::shared_ptr<Recordings::Toast> showToast(Recordings::ToastStyle style, const QString &title,
                                                 const std::optional<QString> &message,
                                                 Recordings::ToastAction primaryAction) override;
    std::shared_ptr<Recordings::Toast> presentFailureToast(const std::exception &error, const QString &title,
                                                           const std::optional<QString> &customMessage) override;
};

} // namespace murvane
