// Team and workspace records, their bodies, and the team and workspace endpoints.
#include "LibraryTestSupport.h"

#include <QSet>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

// The smallest team that decodes: slug, logoUrl and description are left out, while integrations
// has to be there even though it may be empty. The endpoint test also uses it as the reply for
// fetching, creating and updating a team.
const QByteArray kTeam = R"({"id":"t1","name":"Sales","ownerUid":"u1","integrations":{},
    "createdAt":"2025-03-05T14:00:00Z"})";
// Holds both optional members, uid and joinedAt, and gives joinedAt another time than createdAt,
// so a mix-up of the two would show when the decoded member is compared.
const QByteArray kMember = R"({"id":"m1","teamId":"t1","email":"ana@x.com","role":"admin","status":"active",
    "uid":"u2","joinedAt":"2025-03-06T00:00:00Z","createdAt":"2025-03-05T14:00:00Z"})";
const QByteArray kPreview = R"({"id":"r1","version":2,"time":"2025-03-05T14:00:00Z","duration":60,"progress":{
    "recording":{"status":"completed","pct":100},"transcript":{"status":"completed","pct":100},
    "summary":{"status":"completed","pct":100}}})";
// All nine flags are required. Four carry a has_ prefix in the JSON and the other five don't. Two
// are true, so a decoder that gave every flag the same value would be noticed. The miro flag has
// to stay written exactly like this, comma included, because WorkspacesSeatsAndFlags cuts it out
// by its text.
const QByteArray kFlags = R"({"has_openai":true,"has_anthropic":false,"has_gemini":false,"has_perplexity":false,
    "notion":true,"linear":false,"atlassian":false,"asana":false,"miro":false})";
// Leaves out uid, the seat's optional member, so that it can be compared with a seat whose uid is
// an explicit null.
const QByteArray kSeat = R"({"id":"s1","workspace_id":"w1","email":"ana@x.com","status":"active",
    "access_level":"editor","created_at":"2025-03-05T14:00:00Z"})";

// Joins text without checking it. The fixed part ends in a comma and the closing brace is added
// here, so members must hold at least one complete JSON member and no comma at either end. The
// failing cases are made by passing a list with a required member left out.
QByteArray workspaceWith(const QByteArray &members)
{
    return R"({"id":"w1","workspace_type":"business","name":"Acme","owner":"u1",)" + members + "}";
}
// Must stay below kSeat and kFlags. Objects at namespace scope in one file are initialised in the
// order they are defined, so placed higher this would read arrays that are not constructed yet.
const QByteArray kWorkspaceRest = R"("seats_limit":5,"seats":[)" + kSeat + R"(],"integrations":)" + kFlags
        + R"(,"created_at":"2025-03-05T14:00:00Z")";

// A time in March 2025, the month the records here use: utc(5, 14) is 2025-03-05T14:00:00Z and
// utc(6) is midnight at the start of the 6th. Qt::UTC matters because the JSON times end in Z; a
// local time would be another instant on a machine outside UTC.
QDateTime utc(int day, int hour = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0), Qt::UTC);
}

} // namespace

TEST(TeamRecords, TeamsAndTheirOptionalMembers)
{
    const Team team = json::decode<Team>(kTeam);
    EXPECT_FALSE(team.slug || team.logoUrl || team.description);
    EXPECT_EQ(team.ownerUid, QStringLiteral("u1"));
    EXPECT_EQ(team.createdAt, utc(5, 14));
    // An explicit null has to read like a missing member, and a member the type doesn't know, here
    // plan, has to be skipped rather than refused.
    const Team nulls = json::decode<Team>(R"({"id":"t1","name":"Sales","slug":null,"logoUrl":null,"description":null,
        "ownerUid":"u1","integrations":{},"createdAt":"2025-03-05T14:00:00Z","plan":"pro"})");
    EXPECT_FALSE(nulls.slug || nulls.logoUrl || nulls.description);
    const Team full = json::decode<Team>(R"({"id":"t1","name":"Sales","slug":"sales","logoUrl":"https://x.com/l.png",
        "description":"West","ownerUid":"u1","integrations":{},"createdAt":"2025-03-05T14:00:00Z"})");
    EXPECT_EQ(full.logoUrl, QUrl("https://x.com/l.png"));
    // Encoding and decoding again checks the two directions against each other, but only for the
    // members compared below.
    const Team back = json::decode<Team>(json::toBytes(full.encode()));
    EXPECT_EQ(back.slug, full.slug);
    EXPECT_EQ(back.logoUrl, full.logoUrl);
    EXPECT_EQ(back.integrations, full.integrations);
    // An empty optional is left out of the output altogether, not written as null.
    EXPECT_FALSE(team.encode().toObject().contains("slug"));

    // Each text breaks one rule: integrations missing, an array, or null; an empty logoUrl;
    // ownerUid missing; createdAt missing. The empty logoUrl is the subtle one: null or no member
    // means no logo, but text that is present has to be a usable URL.
    const char *bad[] = {
            R"({"id":"t1","name":"Sales","ownerUid":"u1","createdAt":"2025-03-05T14:00:00Z"})",
            R"({"id":"t1","name":"Sales","ownerUid":"u1","integrations":[],"createdAt":"2025-03-05T14:00:00Z"})",
            R"({"id":"t1","name":"Sales","ownerUid":"u1","integrations":null,"createdAt":"2025-03-05T14:00:00Z"})",
            R"({"id":"t1","name":"Sales","logoUrl":"","ownerUid":"u1","integrations":{},"createdAt":"2025-03-05T14:00:00Z"})",
            R"({"id":"t1","name":"Sales","integrations":{},"createdAt":"2025-03-05T14:00:00Z"})",
            R"({"id":"t1","name":"Sales","ownerUid":"u1","integrations":{}})",
    };
    for (const char *text : bad)
        EXPECT_THROW(json::decode<Team>(text), json::DecodingError) << text;

    EXPECT_TRUE(json::decode<QList<TeamSummary>>("[]").isEmpty());
    const auto summary = json::decode<TeamSummary>(R"({"id":"t1","name":"Sales","role":"viewer"})");
    EXPECT_EQ(summary, (TeamSummary{"t1", "Sales", "viewer"}));
    // The two summaries differ in role alone, so this fails if the hash leaves role out.
    EXPECT_NE(qHash(summary), qHash(TeamSummary{"t1", "Sales", "owner"}));
    EXPECT_THROW(json::decode<TeamSummary>(R"({"id":"t1","name":"Sales"})"), json::DecodingError);
}

TEST(TeamRecords, MembersAndRoles)
{
    const TeamMember member = json::decode<TeamMember>(kMember);
    // The members are given in the order the struct declares them, which is not the order of the
    // JSON: uid comes before email, and joinedAt, utc(6), before createdAt, utc(5, 14).
    EXPECT_EQ(member, (TeamMember{"m1", "t1", "u2", "ana@x.com", "admin", "active", utc(6), utc(5, 14)}));
    EXPECT_EQ(json::decode<TeamMember>(json::toBytes(member.encode())), member);

    // A member's role is kept as plain text, so a role outside TeamRole, such as Superuser,
    // decodes and survives unchanged. The null uid and the missing joinedAt both end up empty.
    const TeamMember invited = json::decode<TeamMember>(R"({"id":"m2","teamId":"t1","email":"bo@x.com",
        "role":"Superuser","status":"invited","uid":null,"createdAt":"2025-03-05T14:00:00Z"})");
    EXPECT_FALSE(invited.uid || invited.joinedAt);
    EXPECT_EQ(invited.role, QStringLiteral("Superuser"));
    // The copy differs from invited only in uid, so the checks below show that equality and hash
    // both take the optional uid into account.
    TeamMember accepted = invited;
    accepted.uid = QStringLiteral("u3");
    EXPECT_NE(invited, accepted);
    EXPECT_NE(qHash(invited), qHash(accepted));
    // Three entries go in and two stay, because invited is listed twice and the set drops the
    // equal one.
    EXPECT_EQ((QSet<TeamMember>{invited, accepted, invited}).size(), 2);
    EXPECT_FALSE(invited.encode().toObject().contains("uid"));
    // The second member has no email, which is required. One bad element makes the whole list
    // fail; the good first one is not returned on its own.
    EXPECT_THROW(json::decode<QList<TeamMember>>("[" + kMember + R"(,{"id":"m2","teamId":"t1","role":"member",
        "status":"active","createdAt":"2025-03-05T14:00:00Z"}])"),
                 json::DecodingError);

    EXPECT_EQ(allCases<TeamRole>(), (QList<TeamRole>{TeamRole::OWNER, TeamRole::ADMIN, TeamRole::MEMBER}));
    EXPECT_EQ(fromRaw<TeamRole>(QStringLiteral("admin")), TeamRole::ADMIN);
    // Raw values are matched with their case, so "ADMIN" is not "admin" and gives no value.
    EXPECT_FALSE(fromRaw<TeamRole>(QStringLiteral("ADMIN")));
    // EnumCoding is the strict way to read a role: a known text becomes the enum value, and an
    // unknown one is an error, unlike the free text role of TeamMember.
    EXPECT_EQ(json::decode<QList<EnumCoding<TeamRole>>>(R"(["member"])").first().value, TeamRole::MEMBER);
    // Written as try and catch because the kind of the error is checked too. ADD_FAILURE is
    // reached only if decoding "Owner" succeeds, which would otherwise pass unnoticed.
    try {
        (void)json::decode<QList<EnumCoding<TeamRole>>>(R"(["Owner"])");
        ADD_FAILURE();
    } catch (const json::DecodingError &error) {
        EXPECT_EQ(error.kind(), json::DecodingError::Kind::dataCorrupted);
    }
    // The enum has to hash like its raw text, so hashing it by its number would fail here.
    EXPECT_EQ(qHash(TeamRole::OWNER), qHash(QStringLiteral("owner")));
}

TEST(TeamRecords, Bodies)
{
    EXPECT_EQ(json::toBytes(CreateTeamReq{"Sales"}.encode()), QByteArray(R"({"name":"Sales"})"));
    EXPECT_EQ(json::toBytes(UpdateTeamReq{}.encode()), QByteArray("{}"));
    // Only the fields that hold a value are sent, so the body names just what the update is meant
    // to change.
    EXPECT_EQ(json::toBytes(UpdateTeamReq{"New", {}, {}, {}}.encode()), QByteArray(R"({"name":"New"})"));
    // The fields are given as name, description, logoUrl, disconnectIntegration, while the
    // expected bytes have the keys in sorted order. The logo is plain text in a request, so "not a
    // url" goes out as it is, although decoding a Team checks its logoUrl.
    EXPECT_EQ(json::toBytes(UpdateTeamReq{{}, "d", "not a url", "slack"}.encode()),
              QByteArray(R"({"description":"d","disconnectIntegration":"slack","logoUrl":"not a url"})"));
    EXPECT_EQ(json::toBytes(UpdateRoleReq{"admin"}.encode()), QByteArray(R"({"role":"admin"})"));
}

TEST(WorkspaceRecords, WorkspacesSeatsAndFlags)
{
    // The extra member unknown holds an array, which has to be skipped whole without disturbing
    // the members around it.
    const Workspace workspace = json::decode<Workspace>(workspaceWith(kWorkspaceRest + R"(,"unknown":[1,2])"));
    EXPECT_EQ(workspace.workspaceType, QStringLiteral("business"));
    EXPECT_FALSE(workspace.slug || workspace.logoUrl);
    EXPECT_EQ(workspace.seatsLimit, 5);
    // ASSERT rather than EXPECT, because first() below must not be called on an empty list.
    ASSERT_EQ(workspace.seats.size(), 1);
    EXPECT_EQ(workspace.seats.first(),
              (WorkspaceSeat{"s1", "w1", "ana@x.com", std::nullopt, "active", "editor", utc(5, 14)}));
    EXPECT_TRUE(workspace.integrations.hasOpenai && workspace.integrations.notion);
    EXPECT_FALSE(workspace.integrations.miro);
    // Looks at the encoded object itself, because a round trip alone would not show whether an
    // empty slug was left out or written as null, as both decode to empty.
    const QJsonObject written = workspace.encode().toObject();
    EXPECT_FALSE(written.contains("slug") || written.contains("logo_url"));
    for (const char *key :
         {"id", "workspace_type", "name", "owner", "seats_limit", "seats", "integrations", "created_at"})
        EXPECT_TRUE(written.contains(key)) << key;
    const Workspace back = json::decode<Workspace>(json::toBytes(written));
    EXPECT_EQ(back.seats, workspace.seats);
    EXPECT_EQ(back.integrations, workspace.integrations);

    const Workspace styled = json::decode<Workspace>(
            workspaceWith(kWorkspaceRest + R"(,"slug":null,"logo_url":"https://x.com/l.png")"));
    EXPECT_EQ(styled.logoUrl, QUrl("https://x.com/l.png"));
    // An empty list of seats is valid, whereas the cases below show that a missing one is not.
    EXPECT_TRUE(json::decode<Workspace>(workspaceWith(R"("seats_limit":5,"seats":[],"integrations":)" + kFlags
                                                      + R"(,"created_at":"2025-03-05T14:00:00Z")"))
                        .seats.isEmpty());

    QByteArray flagsWithoutMiro = kFlags;
    // Works on a copy and removes the exact text. If the spelling in kFlags changed, nothing would
    // be replaced and the case built from it below would decode instead of throwing.
    flagsWithoutMiro.replace(R"(,"miro":false)", "");
    // In order: no seats_limit, no seats, no integrations, no created_at, one flag short, an empty
    // logo_url, and a seat with nothing but an id. The last two show that errors in optional and
    // nested values also fail the whole workspace.
    const QByteArray bad[] = {
            workspaceWith(R"("seats":[],"integrations":)" + kFlags + R"(,"created_at":"2025-03-05T14:00:00Z")"),
            workspaceWith(R"("seats_limit":5,"integrations":)" + kFlags + R"(,"created_at":"2025-03-05T14:00:00Z")"),
            workspaceWith(R"("seats_limit":5,"seats":[],"created_at":"2025-03-05T14:00:00Z")"),
            workspaceWith(R"("seats_limit":5,"seats":[],"integrations":)" + kFlags),
            workspaceWith(R"("seats_limit":5,"seats":[],"integrations":)" + flagsWithoutMiro
                          + R"(,"created_at":"2025-03-05T14:00:00Z")"),
            workspaceWith(kWorkspaceRest + R"(,"logo_url":"")"),
            workspaceWith(R"("seats_limit":5,"seats":[{"id":"s2"}],"integrations":)" + kFlags
                          + R"(,"created_at":"2025-03-05T14:00:00Z")"),
    };
    for (const QByteArray &text : bad)
        EXPECT_THROW(json::decode<Workspace>(text), json::DecodingError) << text.toStdString();
}

TEST(WorkspaceRecords, EqualityAndBodies)
{
    const WorkspaceSeat seat = json::decode<WorkspaceSeat>(kSeat);
    // The same seat as kSeat apart from uid, which is null here and missing there. Both must give
    // equal values with equal hashes, or a set would keep the seat twice.
    WorkspaceSeat same = json::decode<WorkspaceSeat>(R"({"id":"s1","workspace_id":"w1","email":"ana@x.com",
        "uid":null,"status":"active","access_level":"editor","created_at":"2025-03-05T14:00:00Z"})");
    EXPECT_EQ(seat, same);
    EXPECT_EQ(qHash(seat), qHash(same));
    same.uid = QStringLiteral("u1");
    EXPECT_NE(seat, same);
    EXPECT_NE(qHash(seat), qHash(same));

    const auto summary = json::decode<WorkspaceSummary>(R"({"id":"w1","name":"Acme","role":"owner",
        "workspace_type":"team"})");
    // The struct takes workspace_type second, before name, so the arguments follow neither the
    // order of the JSON nor that of TeamSummary with an extra field at the end.
    EXPECT_EQ(summary, (WorkspaceSummary{"w1", "team", "Acme", "owner"}));
    EXPECT_EQ(qHash(summary), qHash(WorkspaceSummary{"w1", "team", "Acme", "owner"}));
    EXPECT_THROW(json::decode<WorkspaceSummary>(R"({"id":"w1","name":"Acme","role":"owner"})"), json::DecodingError);

    WorkspaceIntegrations flags = json::decode<WorkspaceIntegrations>(kFlags);
    EXPECT_EQ(json::decode<WorkspaceIntegrations>(json::toBytes(flags.encode())), flags);
    // The hash is taken before asana goes from false to true, so the comparison shows that this
    // flag counts in it.
    const size_t before = qHash(flags);
    flags.asana = true;
    EXPECT_NE(qHash(flags), before);

    EXPECT_EQ(json::toBytes(UpdateWorkspaceReq{}.encode()), QByteArray("{}"));
    EXPECT_EQ(json::toBytes(UpdateWorkspaceReq{"Acme", {}, {}}.encode()), QByteArray(R"({"name":"Acme"})"));
    EXPECT_EQ(json::toBytes(UpdateWorkspaceReq{{}, "acme", "no url"}.encode()),
              QByteArray(R"({"logo_url":"no url","slug":"acme"})"));
    EXPECT_EQ(json::toBytes(AddWorkspaceSeatReq{"bo@x.com"}.encode()), QByteArray(R"({"email":"bo@x.com"})"));
}

TEST_F(LibraryEndpointTest, TeamEndpoints)
{
    const QByteArray folder = R"({"id":"f1","name":"F","time":"2025-03-05T14:00:00Z"})";
    const QByteArray templ = R"({"id":"p1","name":"P","time":"2025-03-05T14:00:00Z"})";
    // A row gives a label, the call, the HTTP method, the path, the query, the expected body and
    // the reply's data. For the body, std::nullopt stands for a request without one, which differs
    // from an empty object.
    expectEndpoints({
            {"teams", [](auto &t) { return t.received(t.client.fetchTeams()); }, "GET", "/api/team", "", std::nullopt,
             R"([{"id":"t1","name":"Sales","role":"owner"}])"},
            {"create team", [](auto &t) { return t.received(t.client.createTeam({"Sales"})); }, "POST", "/api/team", "",
             QByteArray(R"({"name":"Sales"})"), kTeam},
            {"team", [](auto &t) { return t.received(t.client.fetchTeam(QStringLiteral("t1"))); }, "GET",
             "/api/team/t1", "", std::nullopt, kTeam},
            {"update team",
             [](auto &t) {
                 // The arguments are name, then description, but the expected body has description
                 // first because the keys are sorted.
                 return t.received(t.client.updateTeam(QStringLiteral("t1"), {"New", "d", {}, {}}));
             },
             "PUT", "/api/team/t1", "", QByteArray(R"({"description":"d","name":"New"})"), kTeam},
            {"delete team", [](auto &t) { return t.received(t.client.deleteTeam(QStringLiteral("t1"))); }, "DELETE",
             "/api/team/t1", "", std::nullopt, "true"},
            {"members", [](auto &t) { return t.received(t.client.fetchTeamMembers(QStringLiteral("t1"))); }, "GET",
             "/api/team/t1/member", "", std::nullopt, "[" + kMember + "]"},
            {"promote",
             [](auto &t) {
                 // The space in the user id checks that an id is handled as one path segment. The
                 // path is compared in decoded form, "u 2", while queries further down are
                 // compared in encoded form, "f%201".
                 return t.received(
                         t.client.updateTeamMemberRole(QStringLiteral("t1"), QStringLiteral("u 2"), {"admin"}));
             },
             "PUT", "/api/team/t1/member/u 2/role", "", QByteArray(R"({"role":"admin"})"), kMember},
            {"remove member",
             [](auto &t) { return t.received(t.client.removeTeamMember(QStringLiteral("t1"), QStringLiteral("u2"))); },
             "DELETE", "/api/team/t1/member/u2", "", std::nullopt, "false"},
            {"notes", [](auto &t) { return t.received(t.client.fetchTeamRecordingPreviews(QStringLiteral("t1"))); },
             "GET", "/api/team/t1/recording/preview", "", std::nullopt, "[" + kPreview + "]"},
            {"notes page",
             [](auto &t) {
                 // A limit of 0 is a given value and must appear in the query; treating it as
                 // absent would drop it. The parameters come out in sorted order: beforeID,
                 // folderID, limit.
                 return t.received(t.client.fetchTeamRecordingPreviews(QStringLiteral("t1"), 0, QStringLiteral("r9"),
                                                                       QStringLiteral("f 1")));
             },
             "GET", "/api/team/t1/recording/preview", "beforeID=r9&folderID=f%201&limit=0", std::nullopt, "[]"},
            {"notes of a folder",
             [](auto &t) {
                 // The two empty arguments must leave no trace in the query, not even a key
                 // without a value.
                 return t.received(t.client.fetchTeamRecordingPreviews(QStringLiteral("t1"), std::nullopt, std::nullopt,
                                                                       QStringLiteral("f1")));
             },
             "GET", "/api/team/t1/recording/preview", "folderID=f1", std::nullopt, "[]"},
            {"folders", [](auto &t) { return t.received(t.client.fetchTeamFolders(QStringLiteral("t1"))); }, "GET",
             "/api/team/t1/folder", "", std::nullopt, "[" + folder + "]"},
            {"templates", [](auto &t) { return t.received(t.client.fetchTeamTemplates(QStringLiteral("t1"))); }, "GET",
             "/api/team/t1/template", "", std::nullopt, "[" + templ + "]"},
            {"create folder",
             [](auto &t) {
                 return t.received(t.client.createTeamFolder(QStringLiteral("t1"), {"F", {}, {}, {}, {}}));
             },
             "POST", "/api/team/t1/folder", "", QByteArray(R"({"name":"F"})"), folder},
            {"create template",
             [](auto &t) {
                 // Empty lists and empty optionals part ways here: eventIds and tags are sent as
                 // [], while the other unset fields are left out. The enumerator default_ is sent
                 // as "default".
                 return t.received(t.client.createTeamTemplate(
                         QStringLiteral("t1"), {"P", {}, "c", {}, TemplateKind::default_, {}, {}, {}, {}}));
             },
             "POST", "/api/team/t1/template", "",
             QByteArray(R"({"context":"c","eventIds":[],"kind":"default","name":"P","tags":[]})"), templ},
    });
    // The update passes this check like the fetch does, yet the counts below show that it is sent
    // just once when it fails.
    expectDefaultRetry(client.updateTeam(QStringLiteral("t1"), {}));
    expectDefaultRetry(client.fetchTeamRecordingPreviews(QStringLiteral("t1")));

    // A reply of false is still a successful call. The result therefore has two layers: removed
    // tells whether the call worked, and *removed holds the server's answer, which may only be
    // read after the ASSERT.
    server.setFallback([](const HttpRequest &) { return HttpReply::json(200, dataEnvelope("false")); });
    const auto removed = run(client.deleteTeam(QStringLiteral("t1")));
    ASSERT_TRUE(removed);
    EXPECT_FALSE(*removed);
    // The status is 200, but the team has no integrations, so the call must fail on decoding
    // rather than hand back a partly filled team.
    server.setFallback([](const HttpRequest &) {
        return HttpReply::json(200, dataEnvelope(R"({"id":"t1","name":"Sales","ownerUid":"u1",
            "createdAt":"2025-03-05T14:00:00Z"})"));
    });
    EXPECT_FALSE(run(client.fetchTeam(QStringLiteral("t1"))));

    // The fetch is sent once and repeated three times. The PUT, POST and DELETE calls below go out
    // once only, since repeating a change could apply it twice.
    EXPECT_EQ(sendsOfAFailingRequest(client.fetchTeamMembers(QStringLiteral("t1"))), 4);
    EXPECT_EQ(sendsOfAFailingRequest(client.updateTeam(QStringLiteral("t1"), {"N", {}, {}, {}})), 1);
    EXPECT_EQ(sendsOfAFailingRequest(client.createTeamFolder(QStringLiteral("t1"), {"F", {}, {}, {}, {}})), 1);
    EXPECT_EQ(sendsOfAFailingRequest(client.removeTeamMember(QStringLiteral("t1"), QStringLiteral("u2"))), 1);

    // Resets the count so that the zero below speaks for these three calls alone. They must fail
    // before anything is sent: an empty id or a dot segment would alter the path, and
    // "/api/team/t1/member/.." resolves to the team itself, which a DELETE would then address.
    server.clearRequests();
    EXPECT_FALSE(run(client.fetchTeam(QString())));
    EXPECT_FALSE(run(client.removeTeamMember(QStringLiteral("t1"), QStringLiteral(".."))));
    EXPECT_FALSE(run(client.fetchTeamFolders(QStringLiteral("."))));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LibraryEndpointTest, WorkspaceEndpoints)
{
    const QByteArray workspace = workspaceWith(kWorkspaceRest);
    // The update is called with no field set and still has to send "{}", not a request without a
    // body.
    expectEndpoints({
            {"workspaces", [](auto &t) { return t.received(t.client.fetchWorkspaces()); }, "GET", "/api/workspace", "",
             std::nullopt, R"([{"id":"w1","name":"Acme","role":"owner","workspace_type":"team"}])"},
            {"workspace", [](auto &t) { return t.received(t.client.fetchWorkspace(QStringLiteral("w1"))); }, "GET",
             "/api/workspace/w1", "", std::nullopt, workspace},
            {"update workspace", [](auto &t) { return t.received(t.client.updateWorkspace(QStringLiteral("w1"), {})); },
             "PUT", "/api/workspace/w1", "", QByteArray("{}"), workspace},
            {"delete workspace", [](auto &t) { return t.received(t.client.deleteWorkspace(QStringLiteral("w1"))); },
             "DELETE", "/api/workspace/w1", "", std::nullopt, "false"},
            {"add seat",
             [](auto &t) { return t.received(t.client.addWorkspaceSeat(QStringLiteral("w1"), {"bo@x.com"})); }, "POST",
             "/api/workspace/w1/seat", "", QByteArray(R"({"email":"bo@x.com"})"), kSeat},
            {"remove seat",
             [](auto &t) {
                 return t.received(t.client.removeWorkspaceSeat(QStringLiteral("w1"), QStringLiteral("s 1")));
             },
             "DELETE", "/api/workspace/w1/seat/s 1", "", std::nullopt, "true"},
    });
    expectDefaultRetry(client.addWorkspaceSeat(QStringLiteral("w1"), {"bo@x.com"}));

    EXPECT_EQ(sendsOfAFailingRequest(client.fetchWorkspaces()), 4);
    // Four sends have three waits between them, and each wait is twice the one before.
    EXPECT_EQ(scheduler.delays, (QList<double>{1, 2, 4}));
    EXPECT_EQ(sendsOfAFailingRequest(client.fetchWorkspace(QStringLiteral("w1"))), 4);
    EXPECT_EQ(sendsOfAFailingRequest(client.updateWorkspace(QStringLiteral("w1"), {"N", {}, {}})), 1);
    EXPECT_EQ(sendsOfAFailingRequest(client.addWorkspaceSeat(QStringLiteral("w1"), {"bo@x.com"})), 1);
    EXPECT_EQ(sendsOfAFailingRequest(client.deleteWorkspace(QStringLiteral("w1"))), 1);

    // One bad seat fails the whole workspace.
    server.setFallback([](const HttpRequest &) {
        return HttpReply::json(200,
                               dataEnvelope(workspaceWith(R"("seats_limit":5,"seats":[{"id":"s"}],)"
                                                          R"("integrations":{},"created_at":"2025-03-05T14:00:00Z")")));
    });
    EXPECT_FALSE(run(client.fetchWorkspace(QStringLiteral("w1"))));
    // The fallback above has already been asked for a workspace, so the count has to start again
    // before the zero check. An empty seat id would leave a path that ends at the seat collection,
    // so it must be refused locally, like the dot segment.
    server.clearRequests();
    EXPECT_FALSE(run(client.removeWorkspaceSeat(QStringLiteral("w1"), QString())));
    EXPECT_FALSE(run(client.deleteWorkspace(QStringLiteral(".."))));
    EXPECT_EQ(server.requestCount(), 0);
}
