// The user's templates: the list as the backend gives it, the draft, and changes whose answers
// come back in any order.
#include "Murvane/Library/TemplatesViewModel.h"

#include "Murvane/Library/LibrarySupport.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QPointer>

#include <algorithm>

namespace murvane {

namespace TemplatesViewModelFile {

using Library::wrappedError;
using ApiMethod = ClientSettings::ApiMethod;

// Keeps the template list in step with the backend while fetches, creations, updates and deletions
// overlap. Requests go through runTracked, which posts each answer to the main thread, where the
// handlers copy the current list, change the copy and publish it through setTemplates. Two
// counters settle late answers: m_localChanges makes a fetch that overlapped a change run again,
// and m_updateSequences lets only the newest update of a template into the list. A change
// confirmed by the backend also clears the stored copy, which the next accepted fetch writes anew.
void trackTemplateAction(const char *info, analytics::UserAction action)
{
    AnalyticsEvent::appTemplate({.meta = {QString::fromUtf8(info), Version(3, 1, 0)},
                                 .placement = analytics::Placement::templates,
                                 .action = action})
            .track();
}

// Measures the call, then hands its answer to the main thread in a later turn, unless the model
// is gone by then.
template<typename T, typename Handler>
void runTracked(const Authorized::ApiRequest<T> &request, std::optional<ApiMethod> method, TemplatesViewModel *model,
                Handler handler)
{
    // The handlers capture a bare this, so they may run only behind this guard. It is tested when
    // the answer arrives and again in the posted turn, because the model can be destroyed between
    // the two.
    QPointer<TemplatesViewModel> self(model);
    const QDateTime startedAt = Clock::shared().now();
    executeAsync(request, [self, method, startedAt, handler = std::move(handler)](Result<T> result) {
        // Comes before the test of the model, so a call is measured even when nobody is left to
        // take its answer. Without a method, as in changeTeam, nothing is reported.
        if (method)
            ApiTracker::track(startedAt, *method, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              result ? nullptr : &result.error());
        if (!self)
            return;
        DispatchQueue::runOnMain(0, [self, handler, result = std::move(result)] {
            if (self)
                handler(result);
        });
    });
}

// Looks for a server error object beneath the given error and compares its code. A failure that
// carries no such object, whatever its cause, counts as not rejected and is shown to the user by
// fetchTemplates.
bool isRejectedAccessToken(const CommonError &error)
{
    const auto server = error.underlyingErrorOfType<ServerError::ErrorObject>();
    return server && server->code == ServerError::ErrorObject::ApiErrorCode::invalid_access_token;
}

// Goes with the logged failures of fetch, create and update. A failed deletion builds its own
// submission, and a failed team change is logged without one.
const Log::Submission dataFingerprint{QStringLiteral("app"), QStringLiteral("data"), QStringLiteral("template")};

} // namespace TemplatesViewModelFile

using namespace TemplatesViewModelFile;

// A missing presenter is replaced by a null one, so m_toasts is called everywhere without a test.
// The client and the data store may stay null and are tested before use.
TemplatesViewModel::TemplatesViewModel(Options options, QObject *parent)
    : QObject(parent)
    , m_api(options.api)
    , m_dataStore(std::move(options.dataStore))
    , m_toasts(options.toasts ? std::move(options.toasts) : std::make_shared<Recordings::NullToastPresenter>())
{
    // The loading signal of this first fetch fires before anyone can be connected, so an owner has
    // to read isLoading() once after construction. Without a client the call does nothing.
    fetchTemplates();
}

// An empty optional removes the draft. Setting an equal value emits nothing, so a slot that writes
// the same draft back does not loop.
void TemplatesViewModel::setDraftTemplate(const std::optional<Authorized::Template> &draft)
{
    if (m_draftTemplate == draft)
        return;
    m_draftTemplate = draft;
    Q_EMIT draftTemplateChanged();
}

// Replaces a draft already begun and signals without comparing. The draft lives only in
// m_draftTemplate and never enters m_templates here; its placeholder id marks it as not yet
// created.
void TemplatesViewModel::startDraftTemplate()
{
    Authorized::Template draft;
    draft.id = QString::fromUtf8(draftTemplateId);
    draft.name = QStringLiteral("New Template");
    draft.time = Clock::shared().now();
    draft.kind = Authorized::TemplateKind::default_;
    draft.engine = Authorized::AIEngine::openai;
    m_draftTemplate = std::move(draft);
    Q_EMIT draftTemplateChanged();
}

// Does not count as a local change: a fetch already running keeps its count, and its answer
// replaces the cached list without being asked for again.
void TemplatesViewModel::restoreCached(QList<Authorized::Template> cached)
{
    if (!cached.isEmpty() && m_templates.isEmpty())
        setTemplates(std::move(cached));
}

// The one place that assigns m_templates, so templatesChanged follows each real difference. It
// touches neither m_localChanges nor the stored copy; a caller that makes a local change has to
// see to both.
void TemplatesViewModel::setTemplates(QList<Authorized::Template> templates)
{
    if (m_templates == templates)
        return;
    m_templates = std::move(templates);
    Q_EMIT templatesChanged();
}

void TemplatesViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void TemplatesViewModel::invalidateCache()
{
    // Counted before the test of the store, because fetchTemplates relies on the number even when
    // there is no cache.
    ++m_localChanges;
    if (!m_dataStore)
        return;
    // The task holds the store through its own shared pointer and does not refer to the model,
    // which may be gone before the clearing ends. Nothing here waits for it.
    runDetached([store = m_dataStore]() -> QCoro::Task<void> { co_await store->clear(CachedEntityType::template_); });
}

void TemplatesViewModel::fetchTemplates()
{
    // Admits one fetch at a time, so the answer handler never has to choose between two lists.
    if (m_isLoading || !m_api)
        return;
    setLoading(true);
    // Compared with the counter when the answer comes. If it is 4 here and a created template
    // makes it 5 meanwhile, the list is thrown away and asked for again.
    const quint64 changesAtStart = m_localChanges;
    runTracked(m_api->fetchTemplates(), ApiMethod::get_templates, this,
               [this, changesAtStart](const Result<QList<Authorized::Template>> &result) {
                   // Has to come first: the repeated fetch below would otherwise be turned away by
                   // the m_isLoading test, and the failure paths would leave the flag set.
                   setLoading(false);
                   if (result) {
                       // Tests for any difference, so three changes during one fetch cause one
                       // repeat. The repeat takes the new count and is itself repeated if another
                       // change falls into it.
                       if (changesAtStart != m_localChanges) {
                           // A template was created, changed or deleted here after this list was
                           // asked for: it would undo that change. Ask again.
                           fetchTemplates();
                           return;
                       }
                       setTemplates(*result);
                       if (m_loadingTemplatesError) {
                           m_loadingTemplatesError.reset();
                           Q_EMIT loadingTemplatesErrorChanged();
                       }
                       if (m_dataStore) {
                           // Works on its own copy of the list, since m_templates may change while
                           // the save runs.
                           runDetached([store = m_dataStore, list = *result]() -> QCoro::Task<void> {
                               co_await store->saveTemplates(list);
                           });
                       }
                       return;
                   }
                   const CommonError &error = result.error();
                   // Tested before the error is stored, so this case shows no toast and leaves any
                   // earlier loading error as it was. Loading has already been reset, which lets
                   // the later fetch through.
                   if (isRejectedAccessToken(error)) {
                       // The token refresh fetches again.
                       Log::warning("Templates fetch hit a rejected access token — refetching after the refresh",
                                    {.domain = Log::Domain::template_});
                       return;
                   }
                   Log::error(wrappedError("Failed to fetch templates", error, Log::Domain::template_), dataFingerprint);
                   // The old list stays in place beside the error. The text is localised now and
                   // kept, so it does not follow a later change of language; the original error
                   // stays reachable beneath it.
                   m_loadingTemplatesError = CommonError(
                           Log::message(localized(QStringLiteral("templates.loading.failed"))),
                           {.underlyingError = std::make_shared<CommonError>(error)});
                   Q_EMIT loadingTemplatesErrorChanged();
                   m_toasts->presentFailureToast(error, localized(QStringLiteral("templates.loading.failed")),
                                                 std::nullopt);
               });
}

// The completion runs before this call returns when there is no client, and otherwise in a later
// turn of the main thread. It does not run if the model is destroyed first.
void TemplatesViewModel::addTemplate(const NewTemplate &values, std::function<void(std::optional<QString>)> completion)
{
    if (!m_api) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    // Recorded when the attempt is made, before the answer, so a creation that then fails is
    // counted too.
    trackTemplateAction("Create Template", analytics::UserAction::create);
    Authorized::CreateTemplateReq request{.name = values.name,
                                          .tags = values.tags,
                                          .context = values.context,
                                          .eventIds = values.eventIds,
                                          .kind = values.kind,
                                          .folderId = values.folderId,
                                          .engine = values.engine,
                                          .language = values.language,
                                          .teamId = values.teamId};
    runTracked(m_api->createTemplate(request), ApiMethod::create_template, this,
               [this, completion](const Result<Authorized::Template> &result) {
                   if (!result) {
                       Log::error(wrappedError("Failed to create template", result.error(), Log::Domain::template_),
                                  dataFingerprint);
                       m_toasts->presentFailureToast(result.error(),
                                                     localized(QStringLiteral("template.error.add_failed")),
                                                     std::nullopt);
                       if (completion)
                           completion(std::nullopt);
                       return;
                   }
                   // Copied when the answer arrives, not when the request was sent, so changes
                   // made in between are kept. The new template goes to the front.
                   QList<Authorized::Template> templates = m_templates;
                   templates.prepend(*result);
                   setTemplates(std::move(templates));
                   // Also raises the change counter, so a fetch sent before the creation cannot
                   // replace the list with one that lacks the new template.
                   invalidateCache();
                   if (completion)
                       completion(result->id);
               });
}

void TemplatesViewModel::updateTemplate(const Authorized::UpdateTemplateReq &request,
                                        std::function<void(bool)> completion)
{
    // Holds its own copy of the id because the answer handler uses it again, long after the
    // caller's request object may be gone. Templates without an id match nothing.
    const auto matches = [id = request.id](const Authorized::Template &item) { return item.id && *item.id == id; };
    if (!m_api || std::none_of(m_templates.cbegin(), m_templates.cend(), matches)) {
        Log::warning(Log::message("Attempted to update non-existent template: ", request.id));
        if (completion)
            completion(false);
        return;
    }
    // Of several updates of one template in flight, only the newest answer's copy goes into the list:
    // an older one arriving last would put back what the user has since changed.
    const quint64 sequence = ++m_updateSequences[request.id];
    runTracked(m_api->updateTemplate(request), ApiMethod::update_template, this,
               [this, completion, matches, sequence, id = request.id](const Result<Authorized::Template> &result) {
                   if (!result) {
                       // The list was not touched when the request was sent, so a failure has
                       // nothing to undo.
                       if (completion)
                           completion(false);
                       Log::error(wrappedError("Failed to update template", result.error(), Log::Domain::template_),
                                  dataFingerprint);
                       m_toasts->presentFailureToast(result.error(),
                                                     localized(QStringLiteral("template.error.update_failed")),
                                                     std::nullopt);
                       return;
                   }
                   // Looked up again: the list may have changed while the request ran.
                   QList<Authorized::Template> templates = m_templates;
                   const auto found = std::find_if(templates.begin(), templates.end(), matches);
                   // Updates 1 and 2 of one template may be answered in reverse: answer 2 is
                   // stored, then answer 1 finds the number 2 and leaves the list alone. A
                   // template deleted meanwhile is not brought back either.
                   if (found != templates.end() && m_updateSequences.value(id) == sequence) {
                       *found = *result;
                       setTemplates(std::move(templates));
                   }
                   // Runs even when the copy was not taken: the backend accepted a change, so the
                   // stored list and any list still being fetched may be out of date. The
                   // completion likewise gets true.
                   invalidateCache();
                   Log::info(Log::message("Updated template ", id));
                   if (completion)
                       completion(true);
               });
}

void TemplatesViewModel::shareTemplateWithTeam(const QString &templateId, const QString &teamId,
                                               std::function<void()> onComplete)
{
    changeTeam(templateId, teamId, true, std::move(onComplete));
}

void TemplatesViewModel::unshareTemplateFromTeam(const QString &templateId, std::function<void()> onComplete)
{
    // The empty team is the personal space; an absent one would change nothing.
    changeTeam(templateId, QString(""), false, std::move(onComplete));
}

// Sends an update that sets only the id and the team. It neither looks the template up nor changes
// m_templates, so the answer's new team reaches the list only with a later fetch. onComplete runs
// on success alone; a failure shows a toast, and a missing client ends the call silently.
void TemplatesViewModel::changeTeam(const QString &templateId, const QString &teamId, bool sharing,
                                    std::function<void()> onComplete)
{
    if (!m_api)
        return;
    Authorized::UpdateTemplateReq request;
    request.id = templateId;
    request.teamId = teamId;
    runTracked(m_api->updateTemplate(request), std::nullopt, this,
               [this, sharing, onComplete](const Result<Authorized::Template> &result) {
                   if (!result) {
                       Log::error(wrappedError(sharing ? "Failed to share template with team"
                                                       : "Failed to unshare template from team",
                                               result.error(), Log::Domain::template_));
                       m_toasts->showToast(Recordings::ToastStyle::failure,
                                           localized(QString::fromUtf8(sharing ? "toast.template.share_failed"
                                                                               : "toast.template.move_failed")),
                                           std::nullopt);
                       return;
                   }
                   invalidateCache();
                   m_toasts->showToast(Recordings::ToastStyle::success,
                                       localized(QString::fromUtf8(sharing ? "toast.template.shared"
                                                                           : "toast.template.moved_to_personal")),
                                       std::nullopt);
                   if (onComplete)
                       onComplete();
               });
}

// Takes the template out of the list before the backend answers and keeps what is needed to put it
// back.
void TemplatesViewModel::deleteTemplate(const QString &id)
{
    trackTemplateAction("Delete Template", analytics::UserAction::delete_);
    if (!m_api)
        return;
    const auto found = std::find_if(m_templates.cbegin(), m_templates.cend(),
                                    [&](const Authorized::Template &item) { return item.id && *item.id == id; });
    // Stays empty when the id is not in the list. The request is sent all the same, and a failure
    // then has nothing to restore.
    std::optional<std::pair<Authorized::Template, qsizetype>> removed;
    if (found != m_templates.cend()) {
        // The copy and the index are taken first, because setTemplates replaces the list that the
        // iterator points into.
        removed.emplace(*found, found - m_templates.cbegin());
        QList<Authorized::Template> templates = m_templates;
        templates.removeAt(removed->second);
        setTemplates(std::move(templates));
        // Raised by hand instead of through invalidateCache: a running fetch must not bring the
        // template back, but the stored copy stays until the backend has agreed.
        ++m_localChanges;
    }
    runTracked(m_api->deleteTemplate(id), ApiMethod::delete_template, this,
               [this, id, removed](const Result<bool> &result) {
                   if (result) {
                       Log::info(Log::message("Deleted template ", id));
                       // Counts a second time, since a fetch begun after the removal but before
                       // this answer may still have listed the template.
                       invalidateCache();
                       m_toasts->showToast(Recordings::ToastStyle::success,
                                           localized(QStringLiteral("toast.template.deleted")), std::nullopt);
                       return;
                   }
                   Log::error(wrappedError("Failed to delete template", result.error(), Log::Domain::template_),
                              Log::Submission{QStringLiteral("app"), QStringLiteral("template")});
                   if (removed) {
                       // Only this template comes back, at its place or the end of a shorter list.
                       QList<Authorized::Template> templates = m_templates;
                       // Removed from index 4 while the list has since shrunk to 2 entries, it
                       // goes in at 2, the end; an index beyond the size would not be valid for
                       // insert.
                       templates.insert(std::min(removed->second, templates.size()), removed->first);
                       setTemplates(std::move(templates));
                       ++m_localChanges;
                   }
                   m_toasts->presentFailureToast(result.error(), localized(QStringLiteral("template.error.delete_failed")),
                                                 std::nullopt);
               });
}

} // namespace murvane
