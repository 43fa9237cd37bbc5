// The entries of the header's share and export menus: the four share entries, the export options of
// a recording (one per usable account for Google Docs and Google Drive, the link of an earlier
// export, the label) and their split into connected and addable integrations.
#pragma once

#include "Murvane/Integrations/MeetingExport.h"
#include "Murvane/RecordingDetail/DetailHeaderActions.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace murvane::Profile {
class Model;
}

namespace murvane::RecordingDetail {

using ExportOption = Recordings::MeetingExportOption;

// What decides whether a tool counts as connected.
struct ConnectionState
{
    QList<Authorized::Connector> connectors;
    // A saved Craft token or Obsidian vault, an empty one included.
    bool hasCraftToken = false;
    bool hasObsidianVault = false;
};

struct ShareActions
{
    std::function<void()> copyWebLink;
    std::function<void()> emailSummary;
    std::function<void()> copyContent;
    std::function<void()> shareRecording;
};

QList<DetailHeaderActions::Item> shareItems(const MurvaneModelsUI::Recording &recording, const ShareActions &actions);

// Notion, Google Docs (per account), Craft, Obsidian, Google Drive (per account), Confluence, Miro,
// webhook, Slack.
QList<ExportOption> exportOptions(const MurvaneModelsUI::Recording::Integrations &links, const ConnectionState &state);
QList<ExportOption> accountExportOptions(ExportOption::Kind kind, Authorized::IntegrationProvider service,
                                         const std::optional<QUrl> &link, const ConnectionState &state);
bool isExportConnected(ExportOption::Kind kind, const ConnectionState &state);
// With `connected`, the entries of the connected tools; otherwise those that can be added.
QList<DetailHeaderActions::Item> exportItems(const QList<ExportOption> &options, bool connected,
                                             const ConnectionState &state,
                                             const std::function<void(const ExportOption &)> &perform);
// The account's label after the middle dot: its e-mail, else its name, else the fallback text.
QString accountLabel(const Authorized::Connector &account);

// Whether a tool's connector row exists and is connected. With the signed-in profile the rows are
// the profile's and a connect runs its browser flow; without one they are read from the backend once
// and a connect cannot be started.
class DetailConnections : public QObject, public Recordings::IntegrationConnections
{
    Q_OBJECT
public:
    explicit DetailConnections(Authorized::Client *api, QObject *parent = nullptr);
    DetailConnections(Profile::Model *profile, QObject *parent);

    bool isConnected(Authorized::IntegrationProvider provider) const override;
    QList<Authorized::Connector> connectors() const override { return m_connectors; }
    void setConnectors(QList<Authorized::Connector> connectors);
    // Reads the account's connectors once more.
    void reload();
    void connectIntegration(Authorized::IntegrationProvider provider, const std::optional<QString> &loginHint,
                            std::function<void(bool)> completion) override;

Q_SIGNALS:
    void connectorsChanged();

private:
    QPointer<Authorized::Client> m_api;
    QPointer<Profile::Model> m_profile;
    QList<Authorized::Connector> m_connectors;
};

} // namespace murvane::RecordingDetail
