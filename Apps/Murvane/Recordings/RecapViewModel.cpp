// The recaps' view model.
#include "Murvane/Recordings/RecapViewModel.h"

#include "Murvane/Localization/Localization.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QPointer>

namespace murvane {

namespace {

// Wraps a failure for the log: the text and the recap domain go on the outside, and the original
// error stays inside as the underlying one, so its cause is not lost.
CommonError recapError(const char *message, const CommonError &underlying)
{
    return CommonError(Log::message(message), {.domain = Log::Domain::recap, .underlyingError = makeErrorPtr(underlying)});
}

} // namespace

RecapViewModel::RecapViewModel(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

// The flag is more than display state: both fetches refuse to start while it is set, so each path
// that ends a load must clear it here.
void RecapViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

// Unlike the loading flag, this signals on every call, also when an empty error replaces an empty
// one. The value is stored first, so a slot that reads it gets the new one.
void RecapViewModel::setLoadingError(std::optional<CommonError> error)
{
    m_loadingError = std::move(error);
    Q_EMIT loadingErrorChanged();
}

void RecapViewModel::presentFailure(const CommonError &error, const char *titleKey)
{
    // The presenter shows nothing for a cancellation (and says so in the log).
    if (m_options.toasts)
        m_options.toasts->presentFailureToast(error, murvane::localized(QString::fromLatin1(titleKey)), std::nullopt);
}

void RecapViewModel::restoreCached(QList<Authorized::Recap> cached)
{
    if (cached.isEmpty() || !m_recaps.isEmpty())
        return;
    m_recaps = std::move(cached);
    Q_EMIT recapsChanged();
}

// Loads the whole list. The answer is tracked first, then handed to the main queue, where the
// model's members are changed. One load runs at a time, and fetchRecap shares the same flag.
void RecapViewModel::fetchRecaps()
{
    // Without a client (no session to ask with) there is nothing to load.
    if (!m_options.api || !authorized() || m_isLoading)
        return;
    setLoading(true);
    const QDateTime startedAt = Clock::shared().now();
    // Becomes null when the model is destroyed, so an answer that arrives later finds no model
    // instead of a dangling pointer.
    QPointer<RecapViewModel> self(this);
    executeAsync(m_options.api->fetchRecaps(), [self, startedAt](Result<QList<Authorized::Recap>> result) {
        // Success and failure are both tracked, with a null error for success. This has to come
        // before the result is moved into the next lambda, because it points into that result.
        ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_recaps, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, result ? nullptr : &result.error());
        DispatchQueue::runOnMain(0, [self, result = std::move(result)] {
            if (!self)
                return;
            // Cleared before the sign-in check below: returning there with the flag still set
            // would block every later load.
            self->setLoading(false);
            // The user may have signed out while the request ran. Such an answer is neither shown
            // nor written to the cache.
            if (!self->authorized())
                return;
            if (result) {
                self->m_recaps = *result;
                Q_EMIT self->recapsChanged();
                self->setLoadingError(std::nullopt);
                // The task holds its own reference to the store and its own copy of the list, so
                // the save does not depend on the model staying alive.
                if (std::shared_ptr<DataStoreService> store = self->m_options.dataStore) {
                    const QList<Authorized::Recap> recaps = *result;
                    runDetached([store, recaps]() -> QCoro::Task<void> {
                        auto save = store->saveRecaps(recaps);
                        co_await std::move(save);
                    });
                }
                return;
            }
            const CommonError error = result.error();
            const auto object = error.underlyingErrorOfType<ServerError::ErrorObject>();
            // An expired token ends the load quietly: no toast, and any earlier loading error
            // stays as it was. The flag is already clear, so a new fetch can start.
            if (object && object->code == ServerError::ErrorObject::ApiErrorCode::invalid_access_token) {
                Log::warning("Recaps fetch hit an expired access token — refetching after the refresh",
                             {.domain = Log::Domain::recap});
                return;
            }
            Log::error(recapError("Failed to fetch recaps", error), Log::Submission{"app", "data", "recap"});
            self->setLoadingError(CommonError(Log::message("Failed to load recaps"), {.underlyingError = makeErrorPtr(error)}));
            self->presentFailure(error, "recap.error.load_all_failed");
        });
    });
}

// Loads one recap into the selection and leaves the list untouched. The completion may be empty,
// hence the test before each call.
void RecapViewModel::fetchRecap(const QString &recapId, RecapCompletion completion)
{
    if (!m_options.api) {
        if (completion)
            completion(failure(CommonError(Log::message("No session to load the recap with"))));
        return;
    }
    if (m_isLoading) {
        // Every call ends with its completion: the caller may be waiting on it.
        if (completion)
            completion(failure(CommonError(Log::message("Another recap load is running"))));
        return;
    }
    setLoading(true);
    const QDateTime startedAt = Clock::shared().now();
    QPointer<RecapViewModel> self(this);
    executeAsync(m_options.api->fetchRecap(recapId), [self, startedAt, completion](Result<Authorized::Recap> result) {
        ApiTracker::track(startedAt, ClientSettings::ApiMethod::get_recap, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, result ? nullptr : &result.error());
        DispatchQueue::runOnMain(0, [self, completion, result = std::move(result)] {
            // Two cases share this branch: the model is gone, or it lives but the user signed out.
            // Only the second has a flag to clear; the completion is called in both.
            if (!self || !self->authorized()) {
                if (self)
                    self->setLoading(false);
                if (completion)
                    completion(failure(CommonError(Log::message("The recap answer came after sign-out"))));
                return;
            }
            // The flag is cleared before any completion below runs, so a completion may start
            // another load right away without being turned away.
            self->setLoading(false);
            if (result) {
                // Stored and signalled before the completion, which can therefore already read the
                // new selection from the model.
                self->m_selectedRecap = *result;
                Q_EMIT self->selectedRecapChanged();
                self->setLoadingError(std::nullopt);
                if (completion)
                    completion(*result);
                return;
            }
            const CommonError error = result.error();
            Log::error(recapError("Failed to fetch recap", error), Log::Submission{"app", "data", "recap"});
            self->setLoadingError(CommonError(Log::message("Failed to load recap"), {.underlyingError = makeErrorPtr(error)}));
            self->presentFailure(error, "recap.error.load_failed");
            if (completion)
                completion(failure(error));
        });
    });
}

// Removes the recap from the list at once and asks the backend afterwards; a failure puts it back.
// The loading flag is neither tested nor set, so a delete can run beside a fetch.
void RecapViewModel::deleteRecap(const QString &id)
{
    qsizetype index = -1;
    for (qsizetype at = 0; at < m_recaps.size(); ++at) {
        if (m_recaps.at(at).id == id) {
            index = at;
            break;
        }
    }
    // An unknown id or a missing client ends here, before the list is touched, so no signal is
    // sent.
    if (index < 0 || !m_options.api)
        return;
    // The copy and its row travel with the request for the way back. A recap taken from row 4
    // returns to row 2 if only two are left by then: min(4, 2) = 2.
    const Authorized::Recap kept = m_recaps.takeAt(index);
    Q_EMIT recapsChanged();
    const QDateTime startedAt = Clock::shared().now();
    QPointer<RecapViewModel> self(this);
    executeAsync(m_options.api->deleteRecap(id), [self, startedAt, id, kept, index](Result<bool> result) {
        ApiTracker::track(startedAt, ClientSettings::ApiMethod::delete_recap, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, result ? nullptr : &result.error());
        DispatchQueue::runOnMain(0, [self, id, kept, index, result = std::move(result)] {
            if (!self)
                return;
            if (result) {
                Log::info(Log::message("Deleted recap ", id));
                if (std::shared_ptr<DataStoreService> store = self->m_options.dataStore) {
                    runDetached([store]() -> QCoro::Task<void> {
                        // The call names the entity type and not this recap's id.
                        auto clear = store->clear(CachedEntityType::recap);
                        co_await std::move(clear);
                    });
                }
                if (self->m_options.toasts)
                    self->m_options.toasts->showToast(Recordings::ToastStyle::success,
                                                      murvane::localized(QStringLiteral("toast.recap.deleted")),
                                                      std::nullopt);
                return;
            }
            const CommonError error = result.error();
            Log::error(recapError("Failed to delete recap", error), Log::Submission{"app", "recap"});
            // Back where it was; at the end when the list got shorter meanwhile.
            self->m_recaps.insert(std::min(index, self->m_recaps.size()), kept);
            Q_EMIT self->recapsChanged();
            self->presentFailure(error, "recap.error.delete_failed");
        });
    });
}

} // namespace murvane
