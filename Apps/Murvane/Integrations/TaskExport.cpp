/*
 * Builds the export menu of a single task and carries out the chosen entry.
 * TaskExportOption::options gives each provider in taskProviders an entry to open an earlier
 * export, to export, or to connect. TaskExporter::exportTask then opens the stored link, opens a
 * prefilled Linear page, or sends a request through the recordings model. On the server path a
 * missing connection is made first, and the connector's settings are read only when the request is
 * built, where providerData turns them into the provider's own fields.
 */
#include "Murvane/Integrations/TaskExport.h"

#include "Murvane/Integrations/CraftExport.h"
#include "Murvane/Integrations/ExternalAddress.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneAPI/Authorized/ConnectorRow.h"
#include "MurvaneAPI/Authorized/User/IntegrationProviderNames.h"

namespace murvane::Recordings {

namespace task_export {

using P = Authorized::IntegrationProvider;

// The value to send for a setting: the saved one if there is one, else the id of the first choice
// offered, else none. A saved value is not compared with the choices.
std::optional<QString> pickValue(const std::optional<Authorized::ConnectorPick> &pick)
{
    if (!pick)
        return std::nullopt;
    if (pick->value)
        return pick->value;
    if (!pick->choices.isEmpty())
        return pick->choices.front().id;
    return std::nullopt;
}

// Empty strings are treated like missing ones, so the menu text never ends in a bare separator.
QString accountLabel(const Authorized::Connector &connector)
{
    if (connector.account && connector.account->email && !connector.account->email->isEmpty())
        return *connector.account->email;
    if (connector.account && connector.account->name && !connector.account->name->isEmpty())
        return *connector.account->name;
    return localized(QStringLiteral("settings.integrations.accounts.fallback"));
}

bool isTaskProvider(P provider)
{
    return taskProviders().contains(provider);
}

} // namespace task_export

// The order here is the order of the menu. A provider added to the list also needs a logo in
// taskProviderLogo and a branch in TaskExporter::exportTask, whose defaults give an empty name and
// do nothing.
const QList<Authorized::IntegrationProvider> &taskProviders()
{
    using P = Authorized::IntegrationProvider;
    static const QList<P> providers{P::atlassian_jira, P::asana, P::linear, P::todoist, P::clickup, P::google_tasks};
    return providers;
}

QString taskProviderLogo(Authorized::IntegrationProvider provider)
{
    using P = Authorized::IntegrationProvider;
    switch (provider) {
    case P::atlassian_jira: return QStringLiteral("jira-32");
    case P::asana: return QStringLiteral("asana-32");
    case P::linear: return QStringLiteral("linear-logo");
    case P::todoist: return QStringLiteral("todoist-logo");
    case P::clickup: return QStringLiteral("clickup-logo");
    case P::google_tasks: return QStringLiteral("googletasks-logo");
    default: return {};
    }
}

// The account part keeps several entries of one provider apart: an account with the id "42" adds
// ":42" to the provider's raw value.
QString TaskExportOption::id() const
{
    const QString raw = rawValue(kind);
    return account ? raw + QLatin1Char(':') + account->id : raw;
}

QList<TaskExportOption::Section> TaskExportOption::options(const Authorized::MurvaneAnalysis::TaskContent &task,
                                                           const IntegrationConnections *profile)
{
    QList<TaskExportOption> options;
    const QList<Authorized::Connector> connectors = profile ? profile->connectors() : QList<Authorized::Connector>();
    for (const auto provider : taskProviders()) {
        std::optional<QUrl> link;
        // The first link stored for the provider wins; later ones for the same provider are
        // ignored.
        for (const auto &entry : task.links)
            if (entry.provider == provider) {
                link = entry.link;
                break;
            }
        const bool connected = profile && profile->isConnected(provider);
        // A task that was already exported gets one entry without an account, since opening a link
        // needs none. Otherwise there is one entry for each account that exportAccounts returns.
        const QList<std::optional<Authorized::Connector>> accounts
                = link ? QList<std::optional<Authorized::Connector>>{std::nullopt}
                       : Authorized::ConnectorRow::exportAccounts(provider, connectors);
        const QString name = Authorized::displayName(provider);
        for (const auto &account : accounts) {
            QString text;
            if (link)
                text = QStringLiteral("Open in ") + name;
            else if (connected)
                text = QStringLiteral("Export to ") + name
                        + (account ? QStringLiteral(" · ") + task_export::accountLabel(*account) : QString());
            else
                text = QStringLiteral("Connect ") + name;
            options.append({provider, link, taskProviderLogo(provider), account, text});
        }
    }
    // The section's id is new on every call, so it cannot be used to recognise a section from an
    // earlier menu; the ids of the options can be compared.
    return {Section{QUuid::createUuid(), std::nullopt, options}};
}

// The provider-specific part of the request, built from the connector's settings. Null means there
// is nothing to add: no connector, a required setting without any value, or a provider with no
// fields of its own here, such as Google Tasks.
std::shared_ptr<const Authorized::ExportTaskReq::ProviderData> providerData(Authorized::IntegrationProvider provider,
                                                                const std::optional<Authorized::Connector> &connector)
{
    using P = Authorized::IntegrationProvider;
    using task_export::pickValue;
    if (!connector)
        return nullptr;
    const auto &settings = connector->settings;
    switch (provider) {
    case P::asana:
        if (auto value = pickValue(settings.workspace))
            return std::make_shared<Authorized::ExportTaskReq::Asana>(*value);
        return nullptr;
    case P::todoist:
        if (auto value = pickValue(settings.project))
            return std::make_shared<Authorized::ExportTaskReq::Todoist>(*value);
        return nullptr;
    case P::clickup:
        if (auto value = pickValue(settings.list))
            return std::make_shared<Authorized::ExportTaskReq::Clickup>(*value);
        return nullptr;
    // Jira needs both a project and an issue type; if either is missing, no data is sent at all.
    case P::atlassian_jira: {
        const auto project = pickValue(settings.jiraProject);
        if (!project)
            return nullptr;
        std::optional<QString> issueType;
        const QList<Authorized::ConnectorChoice> *types = nullptr;
        // Looks for the issue types nested under the selected project. Reading jiraProject is
        // valid because pickValue has just returned a value from it. The pointer refers into the
        // connector's settings and stays valid for this call.
        for (const auto &choice : settings.jiraProject->choices)
            if (choice.id == *project && choice.choices)
                types = &*choice.choices;
        // The saved type counts only if the project offers it. With the types "1" and "2", a saved
        // "2" is kept, while a saved "9" or none falls back to "1".
        if (types && !types->isEmpty()) {
            const auto chosen = settings.jiraIssueType ? settings.jiraIssueType->value : std::nullopt;
            issueType = types->front().id;
            for (const auto &type : *types)
                if (chosen && type.id == *chosen)
                    issueType = type.id;
        } else {
            // The project lists no types of its own, so the general issue type setting decides.
            issueType = pickValue(settings.jiraIssueType);
        }
        if (!issueType)
            return nullptr;
        return std::make_shared<Authorized::ExportTaskReq::Jira>(*project, *issueType);
    }
    default: return nullptr;
    }
}

// The address of Linear's page for a new issue with title and description filled in, or none when
// the stored base address or the finished one is not valid.
std::optional<QUrl> linearNewIssueURL(const QString &title, const std::optional<QString> &description,
                                      PreferencesStore *storage)
{
    const QUrl base(UserDefaultsValue<QString>(UserDefaultsKey("linearNewIssueURL"), UserDefaultsRealm("integrations"),
                                               QStringLiteral("https://linear.app/new"), storage)
                            .value(),
                    QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty())
        return std::nullopt;
    // A query or fragment in the stored address is dropped first, because "?title=" is appended as
    // text and must start the only query. Both values are encoded so that characters such as "&"
    // or "#" in them do not end the parameter early.
    QString address = base.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment)
            + QStringLiteral("?title=") + Integrations::encodedQueryValue(title);
    // The credit line is part of the description, so a task without a context gets neither.
    if (description)
        address += QStringLiteral("&description=")
                + Integrations::encodedQueryValue(*description + QStringLiteral("\n\n––\n*Created from [Murvane](")
                                                  + Integrations::productWebsite(storage).value() + QStringLiteral(")*"));
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

TaskExporter::TaskExporter(QString recordingId, Model &recordingsModel, IntegrationConnections *profileModel,
                           PreferencesStore *storage)
    : m_recordingId(std::move(recordingId))
    , m_recordingsModel(&recordingsModel)
    , m_profileModel(profileModel)
    , m_storage(storage)
{
}

void TaskExporter::exportTask(const QString &taskId, const Authorized::MurvaneAnalysis::TaskContent &task,
                              const TaskExportOption &option)
{
    using P = Authorized::IntegrationProvider;
    // An earlier export is opened instead of creating a second copy, and is tracked as an opening,
    // not as an export.
    if (task_export::isTaskProvider(option.kind) && option.url) {
        trackExport(QStringLiteral("Open Task Export"), true, true, m_recordingId, std::nullopt, rawValue(option.kind));
        openWebLink(*option.url);
        return;
    }
    // Tracked before anything is sent, so the event counts the choice of the entry, not a
    // completed export.
    trackExport(QStringLiteral("Export Task"), true, false, m_recordingId, std::nullopt, rawValue(option.kind));
    switch (option.kind) {
    case P::asana:
    case P::atlassian_jira:
    case P::todoist:
    case P::clickup:
    case P::google_tasks: exportToServer(taskId, option.kind, option.account); return;
    // Linear does not go through the backend: the browser opens the prefilled page, and without a
    // valid address nothing opens.
    case P::linear:
        if (const auto url = linearNewIssueURL(task.name, task.context, m_storage))
            openWebLink(*url);
        return;
    default: return;
    }
}

void TaskExporter::exportToServer(const QString &taskId, Authorized::IntegrationProvider provider,
                                  std::optional<Authorized::Connector> account)
{
    if (!m_profileModel)
        return;
    QPointer<Model> model = m_recordingsModel;
    IntegrationConnections *profile = m_profileModel;
    const QString recordingId = m_recordingId;
    // Holds what it needs by value: the export still goes out after the menu and this exporter are gone.
    auto send = [model, profile, recordingId, taskId, provider, account] {
        if (!model)
            return;
        // Looked up at sending time, not when the entry was chosen: after a new connection the
        // reloaded connectors are the first to contain the settings needed here.
        const auto row = Authorized::ConnectorRow::make(provider, profile->connectors());
        const std::optional<Authorized::Connector> settingsConnector = row ? row->connector() : std::nullopt;
        // The connector id is that of the account picked in the menu and is left out when the
        // entry had none.
        Authorized::ExportTaskReq request(rawValue(provider), taskId, providerData(provider, settingsConnector),
                              account ? std::optional(account->id) : std::nullopt);
        model->exportTask(recordingId, provider, request);
    };
    if (profile->isConnected(provider)) {
        send();
        return;
    }
    // The export waits for the connection and is sent from the completion. If connecting fails,
    // nothing is sent.
    profile->connectIntegration(provider, std::nullopt, [send](bool connected) {
        if (connected)
            send();
    });
}

} // namespace murvane::Recordings
