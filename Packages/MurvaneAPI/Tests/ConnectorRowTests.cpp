// Rows of integration services built from connector lists, removals, export accounts and pickers.
#include "MurvaneAPI/Authorized/Authorized.h"

#include <MurvaneTestSupport/Printers.h>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::Authorized;
using IP = IntegrationProvider;
using FS = ConnectorFeatureStatus;

namespace {

// Checks what the settings rows derive from a plain list of connectors: which accounts belong to a
// service, whether it is connected or needs reconnecting, which error to show, and what a removal
// would take away. Three small builders make the input, and ConnectorRow::make turns a service and
// a list into a row, or into nothing for services that have no connectors. Nearly all results are
// pure functions of that input, so no server or clock is involved. The last tests cover the
// pickers and the use of these records as hash keys.
ConnectorError error(const char *code, int day)
{
    // The message is fixed, so two errors differ by code and day alone. The day is what the tests
    // on the latest error turn on.
    return {QString::fromUtf8(code), QStringLiteral("m"), QDateTime(QDate(2025, 1, day), QTime(0, 0), Qt::UTC)};
}

ConnectorFeature feature(FS status, bool enabled = true, std::optional<ConnectorError> lastError = {})
{
    // The third field stays empty in all these tests; enabled, status and the error are what they
    // vary.
    return {enabled, status, std::nullopt, lastError};
}

// Features are keyed by the service's raw name, such as "google_calendar", and provider is the raw
// account name, such as "google". A spelling that differs simply matches no row.
Connector connector(const char *id, const char *provider, ConnectorStatus status,
                    std::map<QString, ConnectorFeature> features, std::optional<ConnectorError> authError = {})
{
    // Fields not set below, such as settings, keep their defaults, so two connectors built from
    // the same arguments compare equal.
    Connector c;
    c.id = QString::fromUtf8(id);
    c.provider = QString::fromUtf8(provider);
    c.kind = ConnectorKind::account;
    c.owner = QStringLiteral("u");
    c.status = status;
    c.features = std::move(features);
    c.authError = authError;
    return c;
}

} // namespace

TEST(ConnectorRows, ServicesWithoutConnectorsAndEmptyLists)
{
    for (IP service : {IP::craft, IP::obsidian, IP::apple_calendar}) {
        // No row at all, in contrast to the services below, which get a row without accounts.
        EXPECT_FALSE(ConnectorRow::make(service, {}));
        EXPECT_FALSE(ConnectorRow::isConnected(service, {}));
        // The list is not empty but holds a single nullopt, so there is one place to export to
        // that has no connector.
        EXPECT_EQ(ConnectorRow::exportAccounts(service, {}), QList<std::optional<Connector>>{std::nullopt});
    }
    for (IP service : {IP::google_docs, IP::microsoft_outlook, IP::notion, IP::claude}) {
        const auto row = ConnectorRow::make(service, {});
        // The optional must hold a row before the lines below may dereference it.
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->accounts.isEmpty());
        // One expression covers four members; any of them being set fails the check.
        EXPECT_FALSE(row->connected || row->reconnect || row->lastError || row->authError);
        EXPECT_EQ(row->multiAccount, service == IP::google_docs || service == IP::microsoft_outlook);
    }
    // Claude's connectors are Anthropic's; a provider differing only in case matches nothing.
    const QList<Connector> list{connector("a", "anthropic", ConnectorStatus::active, {{"claude", feature(FS::ok)}}),
                                connector("b", "claude", ConnectorStatus::active, {{"claude", feature(FS::ok)}}),
                                connector("c", "Google", ConnectorStatus::active, {{"google_docs", feature(FS::ok)}})};
    // Just "a" matches, through its provider "anthropic". The connector whose provider is
    // literally "claude" is left out.
    EXPECT_EQ(ConnectorRow::make(IP::claude, list)->accounts.size(), 1);
    EXPECT_TRUE(ConnectorRow::make(IP::google_docs, list)->accounts.isEmpty());
    // The count is case-sensitive too: "Google" is not taken for "google".
    EXPECT_EQ(Connector::googleAndMicrosoft(list), 0);
}

TEST(ConnectorRows, AccountsStatesAndErrors)
{
    // One account with two different feature states, so the same connector gives a connected
    // calendar row and an unconnected drive row.
    const Connector google
            = connector("g1", "google", ConnectorStatus::active,
                        {{"google_calendar", feature(FS::ok)}, {"google_drive", feature(FS::not_granted)}});
    const QList<Connector> list{google, connector("m1", "microsoft", ConnectorStatus::active, {}),
                                connector("n1", "notion", ConnectorStatus::active, {})};
    EXPECT_TRUE(ConnectorRow::make(IP::google_calendar, list)->connected);
    const auto drive = *ConnectorRow::make(IP::google_drive, list);
    // A permission that was not granted is neither a connection nor a reason to reconnect; the
    // action is to allow it.
    EXPECT_FALSE(drive.connected || drive.reconnect);
    EXPECT_EQ(drive.accounts.first().action(), ConnectorRowAccount::Action::allow);
    const auto tasks = *ConnectorRow::make(IP::google_tasks, list);
    // The account has no entry for tasks. The row still lists it, with an empty feature, and
    // offers the same action as for one not granted.
    EXPECT_FALSE(tasks.accounts.first().feature);
    EXPECT_EQ(tasks.accounts.first().action(), ConnectorRowAccount::Action::allow);
    // The google and microsoft connectors count, the notion one does not.
    EXPECT_EQ(Connector::googleAndMicrosoft(list), 2);

    // The feature itself is ok, which shows that the expired state of the connector outweighs it:
    // the row is not connected and asks to reconnect.
    const Connector expired
            = connector("n2", "notion", ConnectorStatus::expired, {{"notion", feature(FS::ok)}}, error("auth", 3));
    const auto notion = *ConnectorRow::make(IP::notion, {expired});
    EXPECT_FALSE(notion.connected);
    EXPECT_TRUE(notion.reconnect);
    EXPECT_EQ(notion.accounts.first().action(), ConnectorRowAccount::Action::reconnect);
    EXPECT_EQ(notion.authError, error("auth", 3));
    // With one account in the row, connector() hands out that account.
    EXPECT_EQ(notion.connector(), expired);

    // Only the first account that needs reconnecting gives the row's authorisation error.
    const auto two = *ConnectorRow::make(
            IP::notion, {connector("x", "notion", ConnectorStatus::expired, {{"notion", feature(FS::ok)}}), expired});
    // Account x comes first and carries no error, so the row has none, although the second account
    // does have one.
    EXPECT_FALSE(two.authError);

    // The latest feature error wins; of equal times, the earlier account's.
    const auto errors = *ConnectorRow::make(
            IP::google_docs,
            {connector("a", "google", ConnectorStatus::active, {{"google_docs", feature(FS::ok, true, error("a", 5))}}),
             connector("b", "google", ConnectorStatus::active, {{"google_docs", feature(FS::ok, true, error("b", 5))}}),
             connector("c", "google", ConnectorStatus::active,
                       {{"google_docs", feature(FS::ok, true, error("c", 4))}})});
    // Days 5, 5 and 4: c is older and drops out, and a wins over b by its place in the list. A
    // comparison that let equal times replace the earlier one would give b.
    EXPECT_EQ(errors.lastError->code, QStringLiteral("a"));
    const auto later = *ConnectorRow::make(
            IP::google_docs,
            {connector("a", "google", ConnectorStatus::active, {{"google_docs", feature(FS::ok, true, error("a", 5))}}),
             connector("b", "google", ConnectorStatus::active,
                       {{"google_docs", feature(FS::ok, true, error("b", 6))}})});
    // Day 6 beats day 5 although it stands later in the list, so the order matters for ties alone.
    EXPECT_EQ(later.lastError->code, QStringLiteral("b"));
}

TEST(ConnectorRows, ExportAccountsAndRemoval)
{
    const Connector a = connector("a", "google", ConnectorStatus::active, {{"google_docs", feature(FS::ok)}});
    const Connector b = connector("b", "google", ConnectorStatus::active, {{"google_docs", feature(FS::ok)}});
    // Has the feature but cannot use it, which sets it apart from a and b in the export list.
    const Connector c = connector("c", "google", ConnectorStatus::active, {{"google_docs", feature(FS::no_access)}});
    const auto row = *ConnectorRow::make(IP::google_docs, {a, b});
    EXPECT_TRUE(row.multiAccount && row.connected);
    // Two accounts leave no single connector to name, unlike the notion row with its one account.
    EXPECT_FALSE(row.connector());
    EXPECT_EQ(ConnectorRow::exportAccounts(IP::google_docs, {a, b}), (QList<std::optional<Connector>>{a, b}));
    // c has no access, so a is the one usable account. That leaves nothing to choose from, and the
    // list shrinks to a single nullopt instead of naming a.
    EXPECT_EQ(ConnectorRow::exportAccounts(IP::google_docs, {a, c}), QList<std::optional<Connector>>{std::nullopt});

    using R = ConnectorRow::Removal;
    // Builds a calendar row from one account and asks what removing that account would take away.
    const auto calendarRow = [](const Connector &account) {
        const auto row = *ConnectorRow::make(IP::google_calendar, {account});
        return row.removal(row.accounts.first());
    };
    // This account has no features at all, and removing it from the row still means the whole
    // account.
    EXPECT_EQ(*ConnectorRow::make(IP::microsoft_outlook, {connector("m", "microsoft", ConnectorStatus::active, {})})
                       ->removal(ConnectorRowAccount{connector("m", "microsoft", ConnectorStatus::active, {}), {}}),
              R::account());
    // Calendar is the one product in use, as drive was not granted, so nothing else is lost when
    // the whole account goes.
    EXPECT_EQ(
            calendarRow(connector("g", "google", ConnectorStatus::active,
                                  {{"google_calendar", feature(FS::ok)}, {"google_drive", feature(FS::not_granted)}})),
            R::account());
    // Drive is in use on the same account, so the removal is limited to the calendar and the
    // account stays.
    EXPECT_EQ(calendarRow(connector("g", "google", ConnectorStatus::active,
                                    {{"google_calendar", feature(FS::ok)}, {"google_drive", feature(FS::ok)}})),
              R::product(IP::google_calendar));
    // The calendar was never granted, so there is nothing to remove, even though drive works.
    EXPECT_FALSE(
            calendarRow(connector("g", "google", ConnectorStatus::active,
                                  {{"google_calendar", feature(FS::not_granted)}, {"google_drive", feature(FS::ok)}})));
    // A missing feature entry gives the same answer as one that was not granted.
    EXPECT_FALSE(calendarRow(connector("g", "google", ConnectorStatus::active, {{"google_drive", feature(FS::ok)}})));
}

TEST(ConnectorRows, Pickers)
{
    for (IP service : {IP::notion, IP::slack, IP::webhook, IP::google_tasks, IP::openai, IP::claude})
        EXPECT_TRUE(pickers(service).isEmpty());
    // The lists are compared in order: the project comes before the issue type, and for the next
    // service the space before the list.
    EXPECT_EQ(pickers(IP::atlassian_jira),
              (QList<ConnectorPicker>{ConnectorPicker::jiraProject, ConnectorPicker::jiraIssueType}));
    EXPECT_EQ(pickers(IP::clickup), (QList<ConnectorPicker>{ConnectorPicker::space, ConnectorPicker::list}));
    EXPECT_EQ(fromRaw<ConnectorPicker>(QStringLiteral("jiraProject")), ConnectorPicker::jiraProject);
    // Raw names must match exactly, in case as well as in spelling.
    EXPECT_FALSE(fromRaw<ConnectorPicker>(QStringLiteral("JiraProject")));
    EXPECT_FALSE(fromRaw<ConnectorPicker>(QStringLiteral("jira_project")));

    // Fresh settings have no pick, and asking for one gives an empty result.
    EXPECT_FALSE(ConnectorSettings{}.pick(ConnectorPicker::list));
    ConnectorSettings settings;
    settings.list = ConnectorPick{QStringLiteral("L1"), {}};
    EXPECT_EQ(settings.pick(ConnectorPicker::list)->value, QStringLiteral("L1"));
    // The callback fills in the change, with the value first and the picker second.
    const auto request = UpdateConnectorRequest::settingsChange(
            [](auto &change) { change.setValue(QStringLiteral("Bug"), ConnectorPicker::jiraIssueType); });
    // The picker's raw name becomes the key. Settings that were not touched are left out, so the
    // request does not overwrite them.
    EXPECT_EQ(json::toBytes(request.encode()), R"({"settings":{"jiraIssueType":"Bug"}})");
}

// Connectors, rows and removals work as set members and hash keys: equal values hash alike, and a
// difference deep inside (a nested choice, a feature's error, the service of a removal) tells
// them apart.
TEST(ConnectorRows, RecordsAreUsableAsSetMembers)
{
    const Connector base = connector("c1", "google", ConnectorStatus::active, {{"google_calendar", feature(FS::ok)}});
    Connector nested = base;
    nested.settings.project = ConnectorPick{QStringLiteral("p"),
                                            {{QStringLiteral("p"), QStringLiteral("P"),
                                              QList<ConnectorChoice>{{QStringLiteral("x"), QStringLiteral("X"), {}}}}}};
    // A copy that shares its lists with nested until it is changed. Writing through first()
    // detaches them, so nested keeps the name X while this one gets Y.
    Connector deeper = nested;
    deeper.settings.project->choices[0].choices->first().name = QStringLiteral("Y");
    Connector failing = base;
    // The key already exists, so operator[] changes that feature. A misspelt key would add a
    // second feature, and the values would differ for the wrong reason.
    failing.features[QStringLiteral("google_calendar")].lastError = error("E1", 3);
    Connector channel = base;
    channel.settings.defaultChannel = MurvaneUser::Settings::SlackChannel{QStringLiteral("C1"), QStringLiteral("general")};

    const QList<Connector> distinct{base, nested, deeper, failing, channel};
    QSet<Connector> set;
    // Ten inserts of five values: a size of five shows both that equal ones meet and that
    // different ones stay apart.
    for (const Connector &c : distinct + distinct)
        set.insert(c);
    EXPECT_EQ(set.size(), distinct.size());
    // The seed must be the same on both sides, since it enters the hash.
    for (const Connector &c : distinct)
        EXPECT_EQ(qHash(c, 7), qHash(Connector(c), 7));

    // All five have the provider "google" and a calendar feature, so the row holds five accounts.
    // This makes it differ from the row built from base alone further down.
    const auto row = ConnectorRow::make(IP::google_calendar, distinct);
    ASSERT_TRUE(row);
    QHash<ConnectorRow, int> rows{{*row, 1}};
    // The key is a second row built from the same input, so finding it needs equal hashes as well
    // as equality. A miss would give 0.
    EXPECT_EQ(rows.value(*ConnectorRow::make(IP::google_calendar, distinct)), 1);
    EXPECT_FALSE(rows.contains(*ConnectorRow::make(IP::google_calendar, {base})));

    const QSet<ConnectorRow::Removal> removals{ConnectorRow::Removal::account(), ConnectorRow::Removal::account(),
                                               ConnectorRow::Removal::product(IP::google_calendar),
                                               ConnectorRow::Removal::product(IP::microsoft_outlook)};
    // Four entries go in and the two account removals merge. The two product removals differ in
    // their service and both stay.
    EXPECT_EQ(removals.size(), 3);
    // The enum hashes as its raw text does under the same seed.
    EXPECT_EQ(qHash(ConnectorKind::webhook, 0), qHash(QStringLiteral("webhook"), 0));
}
