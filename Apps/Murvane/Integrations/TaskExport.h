// The task menu of an action item and its exporter: the task's existing item opened, the task sent
// to a tracker through the backend (connecting first when needed), or Linear's new-issue page.
#pragma once

#include "Murvane/Integrations/MeetingExport.h"

#include "MurvaneAPI/Authorized/AuthorizedRecordingRequests.h"

#include <QUuid>

namespace murvane::Recordings {

struct TaskExportOption
{
    Authorized::IntegrationProvider kind = Authorized::IntegrationProvider::atlassian_jira;
    std::optional<QUrl> url;
    QString image;
    std::optional<Authorized::Connector> account;
    QString displayName;

    QString id() const;

    struct Section
    {
        QUuid id;
        std::optional<QString> title;
        QList<TaskExportOption> options;
    };
    // One untitled section: for each tracker, "Open in", "Export to" (one per account when there are
    // several) or "Connect". `profile` is null while nobody is signed in.
    static QList<Section> options(const Authorized::MurvaneAnalysis::TaskContent &task,
                                  const IntegrationConnections *profile);

    friend bool operator==(const TaskExportOption &, const TaskExportOption &) = default;
};

// The trackers in menu order, with their logo assets.
const QList<Authorized::IntegrationProvider> &taskProviders();
QString taskProviderLogo(Authorized::IntegrationProvider provider);

// The task data of the tracker from the connector's settings; none without connector or for a
// tracker that takes none.
std::shared_ptr<const Authorized::ExportTaskReq::ProviderData> providerData(Authorized::IntegrationProvider provider,
                                                                const std::optional<Authorized::Connector> &connector);

// Linear's new-issue page with the title and the description (with the product's footer) filled in.
std::optional<QUrl> linearNewIssueURL(const QString &title, const std::optional<QString> &description,
                                      PreferencesStore *storage = nullptr);

class TaskExporter
{
public:
    TaskExporter(QString recordingId, Model &recordingsModel, IntegrationConnections *profileModel,
                 PreferencesStore *storage = nullptr);

    void exportTask(const QString &taskId, const Authorized::MurvaneAnalysis::TaskContent &task,
                    const TaskExportOption &option);

private:
    void exportToServer(const QString &taskId, Authorized::IntegrationProvider provider,
                        std::optional<Authorized::Connector> account);

    QString m_recordingId;
    QPointer<Model> m_recordingsModel;
    IntegrationConnections *m_profileModel;
    PreferencesStore *m_storage;
};

} // namespace murvane::Recordings
