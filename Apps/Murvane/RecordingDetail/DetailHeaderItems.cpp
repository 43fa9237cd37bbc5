/*
 * Builds the rows of the header's share and export menus and keeps the connector list that the
 * export rows depend on. An export row takes two passes: exportOptions turns the recording's
 * stored links and a ConnectionState into options, then exportItems keeps those whose connection
 * matches the requested half and wraps each in a clickable item. DetailConnections supplies the
 * connectors from a profile or, without one, from the backend client. Its list changes through
 * setConnectors after construction, so connectorsChanged marks the moment at which rows built from
 * an older state are out of date.
 */
#include "Murvane/RecordingDetail/DetailHeaderItems.h"

#include "Murvane/Library/ProfileModel.h"
#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/Recordings/AnalysisUIModel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Authorized/ConnectorRow.h"
#include "MurvaneLog/Log.h"

namespace murvane::RecordingDetail {

namespace DetailHeaderItemsFile {

using Kind = ExportOption::Kind;
using P = Authorized::IntegrationProvider;

// Kinds outside this table, Craft and Obsidian among them, have no connector. isExportConnected
// answers those two from flags and treats an empty result here as not connected.
std::optional<P> serviceOf(Kind kind)
{
    switch (kind) {
    case Kind::notion: return P::notion;
    case Kind::docs: return P::google_docs;
    case Kind::drive: return P::google_drive;
    case Kind::confluence: return P::atlassian_confluence;
    case Kind::miro: return P::miro;
    case Kind::webhook: return P::webhook;
    case Kind::slack: return P::slack;
    default: return std::nullopt;
    }
}

// The title a menu entry uses ("Docs"); an option's label uses the kind's own ("Export to Google Docs").
QString entryTitle(Kind kind)
{
    switch (kind) {
    case Kind::docs: return QStringLiteral("Docs");
    case Kind::drive: return QStringLiteral("Drive");
    case Kind::webhook: return QStringLiteral("Webhook");
    default: return ExportOption::kindTitle(kind);
    }
}

// No row for the service counts as not connected, the same as a row that says so.
bool rowConnected(P service, const ConnectionState &state)
{
    const std::optional<Authorized::ConnectorRow> row = Authorized::ConnectorRow::make(service, state.connectors);
    return row && row->connected;
}

// The order of the tests decides the label. Slack has one fixed text, an existing link beats the
// connection state, and the account is named just for a connected tool without a link: a connected
// Docs account labelled "Work" gives "Export to Google Docs · Work", while the same account with a
// link gives "Open in Google Docs".
QString displayName(Kind kind, const std::optional<QUrl> &url, bool connected,
                    const std::optional<Authorized::Connector> &account)
{
    if (kind == Kind::slack)
        return detailText(QStringLiteral("recording.slack.post_title"));
    if (url)
        return QStringLiteral("Open in ") + ExportOption::kindTitle(kind);
    if (connected) {
        QString label = QStringLiteral("Export to ") + ExportOption::kindTitle(kind);
        if (account)
            label += QStringLiteral(" · ") + accountLabel(*account);
        return label;
    }
    return QStringLiteral("Connect ") + ExportOption::kindTitle(kind);
}

ExportOption option(Kind kind, const std::optional<QUrl> &url, bool connected,
                    const std::optional<Authorized::Connector> &account = std::nullopt)
{
    ExportOption result;
    result.kind = kind;
    result.url = url;
    result.image = ExportOption::kindImage(kind);
    result.account = account;
    result.displayName = displayName(kind, url, connected, account);
    return result;
}

} // namespace DetailHeaderItemsFile

// An empty e-mail or name is passed over like a missing one, so the label does not end in a bare
// middle dot.
QString accountLabel(const Authorized::Connector &account)
{
    if (account.account && account.account->email && !account.account->email->isEmpty())
        return *account.account->email;
    if (account.account && account.account->name && !account.account->name->isEmpty())
        return *account.account->name;
    return detailText(QStringLiteral("settings.integrations.accounts.fallback"));
}

QList<DetailHeaderActions::Item> shareItems(const MurvaneModelsUI::Recording &recording, const ShareActions &actions)
{
    using DetailHeaderActions::Item;
    // The e-mail entry needs AI notes, not just an analysis; without them it stays in the list,
    // disabled. The web link entry is treated the same way when the recording has no link.
    const bool hasNotes = recording.analysis() && !recording.analysis()->aiNotes().isEmpty();
    return {
            Item{QStringLiteral("web_link"), detailText(QStringLiteral("recording.action.web_link")),
                 QStringLiteral("link"), recording.webLink().has_value(), Item::Accessory::none, actions.copyWebLink},
            Item{QStringLiteral("email"), detailText(QStringLiteral("recording.action.email")),
                 QStringLiteral("envelope"), hasNotes, Item::Accessory::none, actions.emailSummary},
            Item{QStringLiteral("copy"), detailText(QStringLiteral("recording.action.copy_summary")),
                 QStringLiteral("doc.on.doc"), true, Item::Accessory::none, actions.copyContent},
            Item{QStringLiteral("system_share"), detailText(QStringLiteral("recording.action.share_via")),
                 QStringLiteral("square.and.arrow.up"), true, Item::Accessory::none, actions.shareRecording},
    };
}

// An earlier export's link yields one option with no account, since it opens a document that
// exists already. Without a link there is one option per usable account, and possibly none, in
// which case the tool is missing from both halves of the menu.
QList<ExportOption> accountExportOptions(ExportOption::Kind kind, Authorized::IntegrationProvider service,
                                         const std::optional<QUrl> &link, const ConnectionState &state)
{
    using namespace DetailHeaderItemsFile;
    if (link)
        return {option(kind, link, Authorized::ConnectorRow::isConnected(service, state.connectors))};
    const std::optional<Authorized::ConnectorRow> row = Authorized::ConnectorRow::make(service, state.connectors);
    QList<ExportOption> options;
    if (!row)
        return options;
    for (const Authorized::ConnectorRowAccount &account : row->accounts) {
        // The account must be active and also have this service's feature switched on; one
        // signed-in account can serve Docs and not Drive.
        if (account.connector.status != Authorized::ConnectorStatus::active
            || !account.connector.isFeatureActive(service))
            continue;
        options.append(option(kind, std::nullopt, rowConnected(service, state), account.connector));
    }
    return options;
}

QList<ExportOption> exportOptions(const MurvaneModelsUI::Recording::Integrations &links, const ConnectionState &state)
{
    using namespace DetailHeaderItemsFile;
    const auto connected
            = [&state](P service) { return Authorized::ConnectorRow::isConnected(service, state.connectors); };
    QList<ExportOption> options;
    options << option(Kind::notion, links.notionLink, connected(P::notion));
    options << accountExportOptions(Kind::docs, P::google_docs, links.docsLink, state);
    // Craft and Obsidian have neither a stored link nor a connector row; the saved token or vault
    // stands in for both.
    options << option(Kind::craft, std::nullopt, state.hasCraftToken);
    options << option(Kind::obsidian, std::nullopt, state.hasObsidianVault);
    options << accountExportOptions(Kind::drive, P::google_drive, links.googleDriveLink, state);
    options << option(Kind::confluence, links.confluenceLink, connected(P::atlassian_confluence));
    options << option(Kind::miro, links.miroLink, connected(P::miro));
    options << option(Kind::webhook, std::nullopt, connected(P::webhook));
    // The false has no effect on the label, because displayName handles Slack before it looks at
    // the connection. exportItems works out Slack's connection again from the state.
    options << option(Kind::slack, std::nullopt, false);
    return options;
}

bool isExportConnected(ExportOption::Kind kind, const ConnectionState &state)
{
    using namespace DetailHeaderItemsFile;
    if (kind == Kind::craft)
        return state.hasCraftToken;
    if (kind == Kind::obsidian)
        return state.hasObsidianVault;
    const std::optional<P> service = serviceOf(kind);
    return service && rowConnected(*service, state);
}

// Called once with true and once with false over the same options and state, this puts each option
// in exactly one of the two lists, in its original order.
QList<DetailHeaderActions::Item> exportItems(const QList<ExportOption> &options, bool connected,
                                             const ConnectionState &state,
                                             const std::function<void(const ExportOption &)> &perform)
{
    using namespace DetailHeaderItemsFile;
    using DetailHeaderActions::Item;
    QList<Item> items;
    for (const ExportOption &option : options) {
        if (isExportConnected(option.kind, state) != connected)
            continue;
        Item item;
        item.id = ExportOption::rawValue(option.kind);
        item.title = entryTitle(option.kind);
        if (option.account) {
            // Two accounts of one tool share a kind, so the account id keeps their row ids apart:
            // accounts 7 and 9 end in ":7" and ":9". MenuList::pick looks rows up by this id.
            item.id += u':' + option.account->id;
            item.title += QStringLiteral(" · ") + accountLabel(*option.account);
        }
        item.icon = ExportOption::kindImage(option.kind);
        item.isEnabled = true;
        item.accessory = connected ? Item::Accessory::connected : Item::Accessory::addable;
        // Both are captured by value, because the click comes long after the loop variable and the
        // parameter are gone.
        item.action = [perform, option] {
            if (perform)
                perform(option);
        };
        items.append(item);
    }
    return items;
}

// The connector list is empty until the first answer arrives, so isConnected works on an empty
// list until then.
DetailConnections::DetailConnections(Authorized::Client *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
    reload();
}

// A null profile leaves an object with no source at all: the list stays empty unless setConnectors
// is called, and reload does nothing.
DetailConnections::DetailConnections(Profile::Model *profile, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
{
    if (!profile)
        return;
    connect(profile, &Profile::Model::connectorsChanged, this, [this] {
        if (m_profile)
            setConnectors(m_profile->connectors());
    });
    // The known list is usable at once, and no signal is needed as nobody can be listening during
    // construction. The refresh comes after the connect above, so its result reaches
    // setConnectors.
    m_connectors = profile->connectors();
    profile->refreshConnectors();
}

bool DetailConnections::isConnected(Authorized::IntegrationProvider provider) const
{
    return Authorized::ConnectorRow::isConnected(provider, m_connectors);
}

// An equal list emits nothing, which spares listeners a rebuild after a reload that brought no
// change.
void DetailConnections::setConnectors(QList<Authorized::Connector> connectors)
{
    if (connectors == m_connectors)
        return;
    m_connectors = std::move(connectors);
    Q_EMIT connectorsChanged();
}

void DetailConnections::reload()
{
    // The profile takes precedence over the client, and its answer comes back through
    // connectorsChanged rather than a callback here.
    if (m_profile) {
        m_profile->fetchUserProfile(true, true);
        return;
    }
    if (!m_api)
        return;
    // The answer may arrive after this object is destroyed; the guarded pointer is then null and
    // the answer is dropped.
    QPointer<DetailConnections> self(this);
    executeAsync(m_api->fetchConnectors(), [self](Result<Authorized::ConnectorsResponse> result) {
        if (!self)
            return;
        // A failed read keeps the former connectors, so tools do not turn into unconnected ones
        // because of a network error.
        if (!result) {
            Log::error(Log::message("Could not read the integration connectors: ", result.error().fullDescription()),
                       {.domain = Log::Domain::integrations});
            return;
        }
        self->setConnectors(result->connectors);
    });
}

void DetailConnections::connectIntegration(Authorized::IntegrationProvider provider, const std::optional<QString> &loginHint,
                                           std::function<void(bool)> completion)
{
    if (m_profile) {
        m_profile->connectIntegration(provider, loginHint, std::move(completion));
        return;
    }
    // The backend client offers no sign-in address for an integration here; the tool is connected
    // from the integrations settings instead.
    Log::error(Log::message("Failed to resolve integration connect URL for ", murvane::rawValue(provider)),
               {.domain = Log::Domain::integrations});
    // The caller still gets an answer, false, so that anything waiting for the connect can finish.
    if (completion)
        completion(false);
}

} // namespace murvane::RecordingDetail
