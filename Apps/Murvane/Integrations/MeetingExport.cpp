/*
 * Turns one chosen export option into an action on a recording: opening or copying a link, copying
 * the summary, saving the audio, or sending the notes to a tool. A static table gives each option
 * kind its texts and icon, and the lookup functions read from it. MeetingExporter::exportOption
 * first handles what needs no AI notes, then checks that notes exist, then dispatches to a local
 * exporter or to serverExport. The finished callback travels along that path: it runs when
 * exportOption returns, unless it is handed to a server export, which then decides when to call
 * it.
 */
#include "Murvane/Integrations/MeetingExport.h"

#include "Murvane/Integrations/CraftExport.h"
#include "Murvane/Integrations/EmailSummary.h"
#include "Murvane/Integrations/ExportMarkdown.h"
#include "Murvane/Integrations/ObsidianExport.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/FileDialogFolder.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/WorkspaceAdditions.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneLog/Log.h"

#include <QFileDialog>

#include <utility>

namespace murvane::Recordings {

namespace meeting_export {

using Kind = MeetingExportOption::Kind;

struct KindInfo
{
    Kind kind;
    // Also the start of id(), the text kindFromRawValue matches and the metadata sent by
    // exportOption. It must therefore be unique among the rows, and not empty, because kindTitle
    // capitalises its first character.
    const char *raw;
    const char *title; // a fixed title, a localisation key (extras), or null: the raw value capitalised
    const char *image;
};

// The rows must stand in the order of the Kind enumerators, since info() uses the enumerator's
// number as the index. A new kind needs its row at the same position, or every later kind shows
// its neighbour's title and icon.
constexpr KindInfo kinds[] = {
        {Kind::notion, "notion", nullptr, "notion-logo-16"},
        {Kind::craft, "craft", nullptr, "craft-logo-16"},
        {Kind::obsidian, "obsidian", nullptr, "obsidian-logo-16"},
        {Kind::miro, "miro", nullptr, "miro-logo-16"},
        {Kind::docs, "docs", "Google Docs", "googledocs-logo-16"},
        {Kind::drive, "drive", "Google Drive", "googledrive-logo32"},
        {Kind::confluence, "confluence", nullptr, "confluence-logo"},
        {Kind::webhook, "webhook", "Webhook", "webhook-logo"},
        {Kind::slack, "slack", "Slack", "slack-16"},
        {Kind::summaryEmail, "summaryEmail", "app.action.generate.email_template", "envelope"},
        {Kind::url, "url", "app.action.generate.sharable_link", "link"},
        {Kind::copyContent, "copyContent", "app.action.copy.all", "doc.richtext"},
        {Kind::downloadAudio, "downloadAudio", "app.action.download_audio", "arrow.down.circle"},
};

const KindInfo &info(Kind kind)
{
    return kinds[int(kind)];
}

} // namespace meeting_export

QString MeetingExportOption::rawValue(Kind kind)
{
    return QString::fromLatin1(meeting_export::info(kind).raw);
}

// Exact, case-sensitive match: "notion" gives Kind::notion, while "Notion" or an empty text gives
// none.
std::optional<MeetingExportOption::Kind> MeetingExportOption::kindFromRawValue(const QString &rawValue)
{
    for (const auto &entry : meeting_export::kinds)
        if (rawValue == QLatin1String(entry.raw))
            return entry.kind;
    return std::nullopt;
}

// Three sources, tried in turn: copyContent is looked up as a localisation key, docs gives its
// fixed "Google Docs", and notion, which has no title, becomes "Notion" from its raw value.
QString MeetingExportOption::kindTitle(Kind kind)
{
    const auto &entry = meeting_export::info(kind);
    // A kind that is not a tool returns here without a null check, so its row must carry a
    // localisation key.
    if (!isTool(kind))
        return localized(QString::fromLatin1(entry.title));
    if (entry.title)
        return QString::fromLatin1(entry.title);
    QString raw = QString::fromLatin1(entry.raw);
    raw[0] = raw[0].toUpper();
    return raw;
}

QString MeetingExportOption::kindImage(Kind kind)
{
    return QString::fromLatin1(meeting_export::info(kind).image);
}

// The account id keeps several accounts of one tool apart: docs with account "a1" gives "docs:a1",
// without an account just "docs".
QString MeetingExportOption::id() const
{
    return account ? rawValue(kind) + QLatin1Char(':') + account->id : rawValue(kind);
}

void trackExport(const QString &info, bool taskExport, bool open, const std::optional<QString> &recordingId,
                 std::optional<double> duration, const QString &metadata,
                 std::optional<Authorized::IntegrationProvider> provider)
{
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {info, Version(3, 0, 0)},
            .feature = taskExport ? analytics::AppFeature::summary_task_export : analytics::AppFeature::recording_export,
            .placement = analytics::Placement::recording,
            .action = open ? analytics::UserAction::open : analytics::UserAction::export_,
            .recordingId = recordingId,
            .duration = duration,
            .provider = provider,
            .metadata = metadata,
    }));
}

bool openWebLink(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || (scheme != u"http" && scheme != u"https") || link.host().isEmpty()) {
        Log::error(Log::message("Refused to open a link that is not a web page: ", link.scheme()),
                   {.domain = Log::Domain::integrations});
        return false;
    }
    // The opening is asynchronous, so true means the link was accepted, not that a page has
    // appeared.
    WorkspaceAdditions::openAsync(link);
    return true;
}

MeetingExporter::MeetingExporter(QString recordingId, Model &recordingsModel, IntegrationConnections &profileModel,
                                 Environment environment)
    : m_recordingId(std::move(recordingId))
    , m_recordingsModel(&recordingsModel)
    , m_profileModel(&profileModel)
    , m_environment(std::move(environment))
{
}

void MeetingExporter::exportOption(const MeetingExportOption &option, const MurvaneModelsUI::Recording *recording)
{
    using Kind = MeetingExportOption::Kind;
    using P = Authorized::IntegrationProvider;
    using D = Authorized::MeetingSummaryExportProvider;
    // Every path but a server export that reaches the backend is over when this returns.
    struct FinishOnReturn
    {
        // A copy of the environment's callback. The server branches below empty it with
        // std::exchange when they pass it on, so the destructor then has nothing to call and the
        // callback does not run twice.
        std::function<void()> finished;
        ~FinishOnReturn()
        {
            if (finished)
                finished();
        }
    } finishOnReturn{m_environment.finished};
    if (!m_recordingsModel)
        return;
    ToastPresenter &toasts = m_recordingsModel->toasts();

    // A Slack post is tracked by the recordings model when it completes.
    if (option.kind != Kind::slack)
        trackExport(QStringLiteral("Export Recording"), false, false,
                    recording ? std::optional(recording->id()) : std::nullopt,
                    recording ? std::optional(recording->duration()) : std::nullopt, MeetingExportOption::rawValue(option.kind));
    // A tool option that already carries a link opens it instead of exporting again, and needs no
    // recording. Kind::url is left to the switch below, which copies its link.
    if (MeetingExportOption::isTool(option.kind) && option.url) {
        openWebLink(*option.url);
        return;
    }
    if (!recording)
        return;

    // These kinds work without AI notes, so they are handled before the check for notes and each
    // returns by itself.
    switch (option.kind) {
    case Kind::url:
        if (option.url) {
            copyToClipboard(*option.url);
            toasts.showToast(ToastStyle::success, localized(QStringLiteral("app.action.copied")),
                             option.url->toString(QUrl::FullyEncoded));
        }
        return;
    case Kind::copyContent: {
        copyToClipboard(MurvaneModelsUI::markdownSummary(*recording));
        // The toast is shown from a queued block, and the model may be gone by then, hence the
        // guarded pointer instead of the toasts reference.
        QPointer<Model> model = m_recordingsModel;
        DispatchQueue::runOnMain(0, [model] {
            if (model)
                model->toasts().showToast(ToastStyle::success, localized(QStringLiteral("app.action.copied")),
                                          std::nullopt);
        });
        return;
    }
    case Kind::downloadAudio:
        if (recording->audioInfo() && recording->audioInfo()->link) {
            // The environment's chooser takes precedence over the folder dialog. A cancelled
            // dialog returns an empty text, which becomes none, and nothing is downloaded.
            const auto folder = m_environment.chooseAudioFolder ? m_environment.chooseAudioFolder() : [] {
                const QString chosen = QFileDialog::getExistingDirectory(nullptr, {}, FileDialogFolder::start());
                FileDialogFolder::remember(chosen);
                return chosen.isEmpty() ? std::nullopt : std::optional(chosen);
            }();
            // The model is checked again because the dialog runs its own event loop, during which
            // the model can be destroyed.
            if (folder && m_recordingsModel)
                m_recordingsModel->downloadAudio(m_recordingId, *recording->audioInfo()->link, *folder);
        }
        return;
    default: break;
    }

    if (!recording->analysis() || recording->analysis()->aiNotes().isEmpty()) {
        // Separates notes that failed, where the recording has a primary error, from notes that
        // are just not there yet; only the message differs.
        const bool failed = recording->progress().primaryError().has_value();
        toasts.showToast(ToastStyle::failure,
                         localized(failed ? QStringLiteral("recording.export.summary_unavailable")
                                          : QStringLiteral("recording.export.summary_not_ready")),
                         std::nullopt);
        return;
    }

    // Passed on for Google Docs and Google Drive only; the other server exports send no connector.
    const std::optional<QString> account = option.account ? std::optional(option.account->id) : std::nullopt;
    switch (option.kind) {
    case Kind::notion: serverExport(P::notion, D::notion, std::nullopt, std::exchange(finishOnReturn.finished, {})); return;
    case Kind::miro: serverExport(P::miro, D::miro, std::nullopt, std::exchange(finishOnReturn.finished, {})); return;
    case Kind::docs:
        serverExport(P::google_docs, D::google_docs, account, std::exchange(finishOnReturn.finished, {}));
        return;
    case Kind::drive:
        serverExport(P::google_drive, D::google_drive, account, std::exchange(finishOnReturn.finished, {}));
        return;
    case Kind::confluence:
        serverExport(P::atlassian_confluence, D::atlassian_confluence, std::nullopt,
                     std::exchange(finishOnReturn.finished, {}));
        return;
    case Kind::webhook: exportToWebhook(std::exchange(finishOnReturn.finished, {})); return;
    // Craft and Obsidian are exported by their own functions rather than serverExport. The
    // finished callback stays in finishOnReturn and runs as soon as they return.
    case Kind::craft:
        exportToCraft(*recording, toasts, settingsOf(P::craft), m_environment.storage);
        return;
    case Kind::obsidian:
        exportToObsidian(*recording, toasts, settingsOf(P::obsidian), m_environment.storage);
        return;
    case Kind::slack:
        if (m_environment.postToSlack)
            m_environment.postToSlack();
        return;
    case Kind::summaryEmail: composeSummaryEmail(*recording, toasts); return;
    // Already returned from the first switch; listed so that this switch names its kinds without a
    // default.
    case Kind::url:
    case Kind::copyContent:
    case Kind::downloadAudio: return;
    }
}

void MeetingExporter::serverExport(Authorized::IntegrationProvider provider,
                                   Authorized::MeetingSummaryExportProvider destination, std::optional<QString> connector,
                                   std::function<void()> finished)
{
    // The block below captures a guarded pointer and copies, not this, so it can still run after
    // the exporter is destroyed, for example once a long browser connection ends.
    QPointer<Model> model = m_recordingsModel;
    const QString recordingId = m_recordingId;
    auto run = [model, recordingId, destination, connector](std::function<void()> done) {
        if (!model) {
            if (done)
                done();
            return;
        }
        model->exportSummary(recordingId, destination, connector, [done](std::optional<QUrl> link) {
            // The answer is handled on the main queue. Without a link nothing opens, but done is
            // called either way, so the caller is not left waiting.
            DispatchQueue::runOnMain(0, [link, done] {
                if (link)
                    openWebLink(*link);
                if (done)
                    done();
            });
        });
    };
    // When connected, finished goes along with the request and runs after the answer.
    if (m_profileModel->isConnected(provider)) {
        run(std::move(finished));
        return;
    }
    // When not connected, the export starts only once the connection succeeds, and with an empty
    // callback, because finished is called right below without waiting for the user to connect.
    m_profileModel->connectIntegration(provider, std::nullopt, [run](bool connected) {
        if (connected)
            run({});
    });
    if (finished)
        finished();
}

// Gives the local exporters a way to open the settings at their provider, or an empty function
// when the environment has none. The returned function holds its own copy of the callback, so it
// does not depend on the exporter's lifetime.
std::function<void()> MeetingExporter::settingsOf(Authorized::IntegrationProvider provider) const
{
    if (!m_environment.openConnectionsSettings)
        return {};
    return [open = m_environment.openConnectionsSettings, provider] { open(provider); };
}

void MeetingExporter::exportToWebhook(std::function<void()> finished)
{
    // Unlike the other server exports, a missing webhook leads to the settings page and not to
    // connectIntegration. The export is dropped, and finished still runs.
    if (!m_profileModel->isConnected(Authorized::IntegrationProvider::webhook)) {
        if (m_environment.openConnectionsSettings)
            m_environment.openConnectionsSettings(Authorized::IntegrationProvider::webhook);
        if (finished)
            finished();
        return;
    }
    serverExport(Authorized::IntegrationProvider::webhook, Authorized::MeetingSummaryExportProvider::webhook,
                 std::nullopt, std::move(finished));
}

} // namespace murvane::Recordings
