// The entries of a recording's export menu and the exporter that carries one out: a server export
// through the backend's connectors, Craft, Obsidian, the webhook, an e-mail, the share link, the
// notes copied, or the audio downloaded.
#pragma once

#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAPI/Authorized/Connector.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace murvane::Recordings {

struct MeetingExportOption
{
    enum class Kind {
        notion,
        craft,
        obsidian,
        miro,
        docs,
        drive,
        confluence,
        webhook,
        slack,
        summaryEmail,
        url,
        copyContent,
        downloadAudio
    };

    Kind kind = Kind::notion;
    // A tool's document from an earlier export of this recording (opened instead of exporting
    // again); for `url`, the share link.
    std::optional<QUrl> url;
    // The icon: an asset name or a symbol name.
    QString image;
    // The account of a tool with several accounts (Google Docs, Google Drive).
    std::optional<Authorized::Connector> account;
    QString displayName;

    // The kind's raw value, with ":" and the account's connector id when there is one.
    QString id() const;

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString &rawValue);
    static QString kindTitle(Kind kind);
    static QString kindImage(Kind kind);
    static bool isTool(Kind kind) { return kind <= Kind::slack; }

    friend bool operator==(const MeetingExportOption &, const MeetingExportOption &) = default;
};

// Whether a tool is connected, and connecting one in the browser (the profile model's part).
class IntegrationConnections
{
public:
    virtual ~IntegrationConnections() = default;
    virtual bool isConnected(Authorized::IntegrationProvider provider) const = 0;
    virtual QList<Authorized::Connector> connectors() const = 0;
    // Completes with true once the browser flow returned and the connectors were reloaded, with
    // false when the connect address could not be had; never when the user does not finish.
    virtual void connectIntegration(Authorized::IntegrationProvider provider, const std::optional<QString> &loginHint,
                                    std::function<void(bool)> completion)
            = 0;
};

// Opens only web pages: a link the backend gave is handed to the desktop's handler when it is
// http(s) with a host, and dropped (and logged) otherwise.
bool openWebLink(const QUrl &link);

class MeetingExporter
{
public:
    struct Environment
    {
        // Opens the settings where a tool that is not set up is set up (Craft, Obsidian, the webhook).
        std::function<void(Authorized::IntegrationProvider)> openConnectionsSettings;
        // The Slack post picker of the export menu.
        std::function<void()> postToSlack;
        // The folder the audio goes to (a folder dialog when not given); none when cancelled.
        std::function<std::optional<QString>()> chooseAudioFolder;
        PreferencesStore *storage = nullptr;
        // Runs once when the export's own work is over: after the backend answered a server export,
        // at once for every other path (a connection flow started in the browser included).
        std::function<void()> finished;
    };

    MeetingExporter(QString recordingId, Model &recordingsModel, IntegrationConnections &profileModel,
                    Environment environment);

    // One export of the option; everything that continues later reports on the main thread.
    void exportOption(const MeetingExportOption &option, const MurvaneModelsUI::Recording *recording);
    void exportToWebhook(std::function<void()> finished = {});

private:
    // Opens the settings at the tool (none without the environment's opener).
    std::function<void()> settingsOf(Authorized::IntegrationProvider provider) const;
    void serverExport(Authorized::IntegrationProvider provider, Authorized::MeetingSummaryExportProvider destination,
                      std::optional<QString> connector, std::function<void()> finished = {});

    QString m_recordingId;
    QPointer<Model> m_recordingsModel;
    IntegrationConnections *m_profileModel;
    Environment m_environment;
};

} // namespace murvane::Recordings

namespace murvane::Recordings {
// The "app_recording" event of an export (feature "recording_export" or "summary_task_export",
// introduced in 3.0.0, screen and placement "recording").
void trackExport(const QString &info, bool taskExport, bool open, const std::optional<QString> &recordingId,
                 std::optional<double> duration, const QString &metadata,
                 std::optional<Authorized::IntegrationProvider> provider = std::nullopt);
} // namespace murvane::Recordings
