// Rows of integration services built from the connector list, and the destination pickers.
#include "MurvaneAPI/Authorized/ConnectorRow.h"

#include "MurvaneAPI/Hashing.h"

namespace murvane::Authorized {

namespace connectorrow_detail {
bool isMultiAccountProvider(const QString &provider)
{
    return provider == QLatin1String("google") || provider == QLatin1String("microsoft");
}
} // namespace connectorrow_detail

using namespace connectorrow_detail;
using IP = IntegrationProvider;
using Picker = ConnectorPicker;

QList<ConnectorPicker> pickers(IntegrationProvider service)
{
    switch (service) {
    case IP::atlassian_confluence: return {Picker::confluenceSpace};
    case IP::atlassian_jira: return {Picker::jiraProject, Picker::jiraIssueType};
    case IP::asana: return {Picker::workspace};
    case IP::linear: return {Picker::team};
    case IP::todoist: return {Picker::project};
    case IP::clickup: return {Picker::space, Picker::list};
    default: return {};
    }
}

std::optional<ConnectorPick> ConnectorSettings::pick(ConnectorPicker picker) const
{
    switch (picker) {
    case Picker::project: return project;
    case Picker::team: return team;
    case Picker::workspace: return workspace;
    case Picker::space: return space;
    case Picker::list: return list;
    case Picker::jiraProject: return jiraProject;
    case Picker::jiraIssueType: return jiraIssueType;
    case Picker::confluenceSpace: return confluenceSpace;
    }
    return std::nullopt;
}

void UpdateConnectorRequest::SettingsChange::setValue(const std::optional<QString> &value, ConnectorPicker picker)
{
    switch (picker) {
    case Picker::project: project = value; return;
    case Picker::team: team = value; return;
    case Picker::workspace: workspace = value; return;
    case Picker::space: space = value; return;
    case Picker::list: list = value; return;
    case Picker::jiraProject: jiraProject = value; return;
    case Picker::jiraIssueType: jiraIssueType = value; return;
    case Picker::confluenceSpace: confluenceSpace = value; return;
    }
}

bool Connector::isMultiAccount() const
{
    return isMultiAccountProvider(provider);
}

int Connector::googleAndMicrosoft(const QList<Connector> &connectors)
{
    return int(std::count_if(connectors.cbegin(), connectors.cend(),
                             [](const Connector &connector) { return connector.isMultiAccount(); }));
}

bool ConnectorRowAccount::isConnected() const
{
    return feature && connector.status == ConnectorStatus::active && feature->enabled
            && feature->status == ConnectorFeatureStatus::ok;
}

bool ConnectorRowAccount::needsReconnect() const
{
    return feature && feature->status != ConnectorFeatureStatus::not_granted
            && (feature->status == ConnectorFeatureStatus::no_access || connector.status != ConnectorStatus::active);
}

std::optional<ConnectorRowAccount::Action> ConnectorRowAccount::action() const
{
    if (needsReconnect())
        return Action::reconnect;
    if (!feature || feature->status == ConnectorFeatureStatus::not_granted)
        return Action::allow;
    return std::nullopt;
}

std::optional<ConnectorRow> ConnectorRow::make(IntegrationProvider service, const QList<Connector> &connectors)
{
    const std::optional<QString> provider = connectorProvider(service);
    if (!provider)
        return std::nullopt;
    ConnectorRow row;
    row.service = service;
    row.multiAccount = isMultiAccountProvider(*provider);
    bool authErrorTaken = false;
    for (const Connector &connector : connectors) {
        if (connector.provider != *provider)
            continue;
        const ConnectorRowAccount account{connector, connector.feature(service)};
        row.accounts.append(account);
        row.connected = row.connected || account.isConnected();
        if (account.needsReconnect()) {
            row.reconnect = true;
            // Only the first account that needs reconnecting counts, with or without an error.
            if (!authErrorTaken)
                row.authError = connector.authError;
            authErrorTaken = true;
        }
        // The latest error wins; of equal times, the earlier account's.
        if (account.feature && account.feature->lastError
            && (!row.lastError || row.lastError->at < account.feature->lastError->at))
            row.lastError = account.feature->lastError;
    }
    return row;
}

QList<IntegrationProvider> ConnectorRow::exportServices()
{
    return {IP::notion,  IP::miro,    IP::google_docs,    IP::google_drive, IP::atlassian_confluence,
            IP::slack,   IP::webhook, IP::atlassian_jira, IP::linear,       IP::todoist,
            IP::clickup, IP::asana,   IP::google_tasks};
}

bool ConnectorRow::isConnected(IntegrationProvider service, const QList<Connector> &connectors)
{
    const auto row = make(service, connectors);
    return row && row->connected;
}

QList<std::optional<Connector>> ConnectorRow::exportAccounts(IntegrationProvider service,
                                                             const QList<Connector> &connectors)
{
    QList<std::optional<Connector>> connected;
    if (const auto row = make(service, connectors)) {
        for (const ConnectorRowAccount &account : row->accounts) {
            if (account.isConnected())
                connected.append(account.connector);
        }
    }
    if (connected.size() >= 2)
        return connected;
    return {std::nullopt};
}

std::optional<Connector> ConnectorRow::connector() const
{
    if (multiAccount || accounts.isEmpty())
        return std::nullopt;
    return accounts.first().connector;
}

std::optional<ConnectorRow::Removal> ConnectorRow::removal(const ConnectorRowAccount &account) const
{
    if (account.connector.provider != QLatin1String("google"))
        return Removal::account();
    const QString own = rawValue(service);
    const bool servesOther = std::any_of(
            account.connector.features.cbegin(), account.connector.features.cend(), [&](const auto &entry) {
                return entry.first != own && entry.second.status != ConnectorFeatureStatus::not_granted;
            });
    if (!servesOther)
        return Removal::account();
    if (account.feature && account.feature->status != ConnectorFeatureStatus::not_granted)
        return Removal::product(service);
    return std::nullopt;
}

size_t qHash(ConnectorPicker picker, size_t seed)
{
    return qHash(rawValue(picker), seed);
}

size_t qHash(const ConnectorRowAccount &value, size_t seed)
{
    return hashFields(seed, value.connector, value.feature);
}

size_t qHash(const ConnectorRow::Removal &value, size_t seed)
{
    if (value.kind == ConnectorRow::Removal::Kind::account)
        return hashFields(seed, 1);
    return hashFields(seed, 0, value.service);
}

size_t qHash(const ConnectorRow &value, size_t seed)
{
    return hashFields(seed, value.service, value.multiAccount, value.accounts, value.connected, value.reconnect,
                      value.lastError, value.authError);
}

} // namespace murvane::Authorized
