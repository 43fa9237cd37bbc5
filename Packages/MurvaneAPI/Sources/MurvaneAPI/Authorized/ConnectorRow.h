// The connector list seen per integration service: a row of the accounts that serve it, their
// state, errors and removal, and the destination pickers of a service.
#pragma once

#include "MurvaneAPI/Authorized/Connector.h"

namespace murvane::Authorized {

// A destination the user picks from the backend's choices; each names a field of the connector's
// settings and of a settings change.
enum class ConnectorPicker { project, team, workspace, space, list, jiraProject, jiraIssueType, confluenceSpace };
size_t qHash(ConnectorPicker picker, size_t seed = 0); // as its raw value

// The pickers of a service, in the order they are shown.
QList<ConnectorPicker> pickers(IntegrationProvider service);

struct ConnectorRowAccount
{
    enum class Action { reconnect, allow };

    Connector connector;
    // The connector's feature for the row's service; absent when it has none.
    std::optional<ConnectorFeature> feature;

    const QString &id() const { return connector.id; }
    bool isConnected() const;
    bool needsReconnect() const;
    // What the user must do for this account; none when it needs nothing.
    std::optional<Action> action() const;
    friend bool operator==(const ConnectorRowAccount &, const ConnectorRowAccount &) = default;
    friend size_t qHash(Action action, size_t seed = 0) { return qHashMulti(seed, int(action)); }
};

struct ConnectorRow
{
    // What removing an account from the row removes: only the row's service of the account
    // (`product`), or the whole connector (`account`).
    struct Removal
    {
        enum class Kind { product, account };
        Kind kind = Kind::account;
        std::optional<IntegrationProvider> service; // set for `product`

        static Removal product(IntegrationProvider service) { return {Kind::product, service}; }
        static Removal account() { return {Kind::account, std::nullopt}; }
        friend bool operator==(const Removal &, const Removal &) = default;
    };

    IntegrationProvider service = IntegrationProvider::notion;
    bool multiAccount = false;
    QList<ConnectorRowAccount> accounts;
    bool connected = false;
    bool reconnect = false;
    std::optional<ConnectorError> lastError;
    std::optional<ConnectorError> authError;

    // The row of a service; none for a service without a backend connector.
    static std::optional<ConnectorRow> make(IntegrationProvider service, const QList<Connector> &connectors);
    static QList<IntegrationProvider> exportServices();
    static bool isConnected(IntegrationProvider service, const QList<Connector> &connectors);
    // The accounts an export menu offers: each connected account when there are two or more, else
    // one absent element (one entry naming no account).
    static QList<std::optional<Connector>> exportAccounts(IntegrationProvider service,
                                                          const QList<Connector> &connectors);

    // The one connector of a row that is not multi-account.
    std::optional<Connector> connector() const;
    std::optional<Removal> removal(const ConnectorRowAccount &account) const;

    friend bool operator==(const ConnectorRow &, const ConnectorRow &) = default;
};

size_t qHash(const ConnectorRowAccount &value, size_t seed = 0);
// A case mark (0 product, 1 account), then the service of a product removal.
size_t qHash(const ConnectorRow::Removal &value, size_t seed = 0);
size_t qHash(const ConnectorRow &value, size_t seed = 0);

} // namespace murvane::Authorized

namespace murvane {
MURVANE_ENUM_TABLE(Authorized::ConnectorPicker, {Authorized::ConnectorPicker::project, "project"},
                   {Authorized::ConnectorPicker::team, "team"}, {Authorized::ConnectorPicker::workspace, "workspace"},
                   {Authorized::ConnectorPicker::space, "space"}, {Authorized::ConnectorPicker::list, "list"},
                   {Authorized::ConnectorPicker::jiraProject, "jiraProject"},
                   {Authorized::ConnectorPicker::jiraIssueType, "jiraIssueType"},
                   {Authorized::ConnectorPicker::confluenceSpace, "confluenceSpace"})
} // namespace murvane
