// Account field updates, one per field at a time.
#include "Murvane/Settings/AccountFieldSync.h"

#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"

#include "MurvaneLog/MurvaneError.h"

#include <QPointer>

namespace murvane::Settings {

// Keeps one sender per profile model, found again as its direct child, and runs a one-place queue
// for each field. send() stores the request as the waiting one and starts it when nothing is in
// flight; start() takes it out and marks the field busy. The completion clears that mark, then
// either starts the waiting request or reports a failure.
AccountFieldSync *AccountFieldSync::of(Profile::Model *profile)
{
    if (!profile)
        return nullptr;
    if (auto *existing = profile->findChild<AccountFieldSync *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new AccountFieldSync(profile);
}

AccountFieldSync::AccountFieldSync(Profile::Model *profile)
    : QObject(profile)
    , m_profile(profile)
{
}

void AccountFieldSync::send(const QString &field, const Authorized::UpdateProfileRequest &request,
                            std::function<void(const Authorized::MurvaneUser &)> failed)
{
    Field &entry = m_fields[field];
    // Overwriting the waiting entry drops its callback too: with A in flight, sending B and then C
    // means B never goes out and its `failed` never runs.
    entry.waiting = Pending{request, std::move(failed)};
    if (!entry.inFlight)
        start(field);
}

void AccountFieldSync::start(const QString &field)
{
    Field &entry = m_fields[field];
    if (!entry.waiting)
        return;
    if (!m_profile->api()) {
        entry.waiting.reset(); // a preview model sends nothing
        return;
    }
    Pending pending = std::move(*entry.waiting);
    entry.waiting.reset();
    entry.inFlight = true;
    QPointer<AccountFieldSync> self(this);
    auto failed = std::move(pending.failed);
    // The answer may come after this object or the caller's string is gone, hence the QPointer and
    // the copied field name.
    m_profile->updateUserReturningResult(pending.request, [self, field, failed](const Result<Authorized::MurvaneUser> &result) {
        if (!self)
            return;
        Field &current = self->m_fields[field];
        current.inFlight = false;
        // A newer request decides the field, so this result is dropped here even when it is an
        // error.
        if (current.waiting) {
            self->start(field);
            return;
        }
        if (result)
            return;
        // The profile model shows no failure of an update that has a completion: it is shown here.
        if (!isCancellation(result.error()))
            ApplicationManager::shared().showToast(Toast::Style::failure, localized(QStringLiteral("toast.settings.save_failed")),
                                                   result.error().fullDescription());
        // Also runs after a cancellation, which shows no toast.
        if (failed)
            failed(self->m_profile->user());
    });
}

} // namespace murvane::Settings
