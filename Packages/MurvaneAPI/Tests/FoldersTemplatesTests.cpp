// Folder and template records, their bodies, and the folder and template endpoints.
#include "LibraryTestSupport.h"

#include <QSet>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::Authorized;

namespace {

QDateTime utc(int day, int hour = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0), Qt::UTC);
}

const QByteArray kFolder = R"({"id":"f1","name":"Sales","time":"2025-03-05T14:00:00Z"})";
const QByteArray kTemplate = R"({"id":"t1","name":"Standup","time":"2025-03-05T14:00:00Z"})";

} // namespace

TEST(FolderRecord, RequiredAndOptionalMembers)
{
    const Folder minimal = json::decode<Folder>(kFolder);
    EXPECT_EQ(minimal, (Folder{"f1", "Sales", utc(5, 14), {}, {}, {}, {}, {}, {}}));
    EXPECT_EQ(json::toBytes(minimal.encode()),
              QByteArray(R"({"id":"f1","name":"Sales","time":"2025-03-05T14:00:00Z"})"));

    const Folder full = json::decode<Folder>(R"({"id":"f2","name":"Board","time":"2025-03-05T16:00:00+02:00",
        "description":"Quarterly","icon":"📁","color":"#ff0000","recordingCount":0,"owner":"u1",
        "updatedAt":"2025-03-06T00:00:00Z","teamId":"ignored","extra":{"nested":true}})");
    EXPECT_EQ(full.time, utc(5, 14));
    EXPECT_EQ(full.icon, QString::fromUtf8("📁"));
    ASSERT_TRUE(full.recordingCount.has_value());
    EXPECT_EQ(*full.recordingCount, 0);
    EXPECT_EQ(full.updatedAt, utc(6));
    EXPECT_EQ(json::decode<Folder>(json::toBytes(full.encode())), full);

    // Null reads as absent.
    EXPECT_EQ(json::decode<Folder>(R"({"id":"f1","name":"Sales","time":"2025-03-05T14:00:00Z","color":null,
        "recordingCount":null})"),
              minimal);

    struct Bad
    {
        const char *json;
        json::DecodingError::Kind kind;
    };
    const Bad bad[] = {
            {R"({"id":"f1","name":"Sales"})", json::DecodingError::Kind::keyNotFound},
            {R"({"id":"f1","name":"Sales","time":null})", json::DecodingError::Kind::valueNotFound},
            {R"({"id":"f1","name":"Sales","time":"5 March 2025"})", json::DecodingError::Kind::dataCorrupted},
            {R"({"id":"f1","name":"Sales","time":1741183200})", json::DecodingError::Kind::typeMismatch},
            {R"({"id":7,"name":"Sales","time":"2025-03-05T14:00:00Z"})", json::DecodingError::Kind::typeMismatch},
            {R"({"id":"f1","name":"Sales","time":"2025-03-05T14:00:00Z","recordingCount":"3"})",
             json::DecodingError::Kind::typeMismatch},
    };
    for (const Bad &b : bad) {
        try {
            (void)json::decode<Folder>(b.json);
            ADD_FAILURE() << b.json;
        } catch (const json::DecodingError &error) {
            EXPECT_EQ(error.kind(), b.kind) << b.json;
        }
    }
    // One bad folder fails the whole list.
    EXPECT_THROW(json::decode<QList<Folder>>("[" + kFolder + R"(,{"id":"f2","name":"x"}])"), json::DecodingError);
}

TEST(FolderRecord, EqualityAndHashCoverEveryField)
{
    const Folder a{"f1", "Sales", utc(5), "d", {}, {}, 3, "u1", utc(6)};
    Folder b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.updatedAt = utc(7);
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    b = a;
    b.recordingCount = std::nullopt;
    EXPECT_NE(a, b);
    EXPECT_NE(qHash(a), qHash(b));
    // A count of 0 is a count.
    Folder zero = b;
    zero.recordingCount = 0;
    EXPECT_NE(zero, b);
    EXPECT_EQ((QSet<Folder>{a, a, b, zero}).size(), 3);
}

TEST(FolderBodies, OnlyPresentFieldsAreSent)
{
    EXPECT_EQ(json::toBytes(CreateFolderReq{"Sales", {}, {}, {}, {}}.encode()), QByteArray(R"({"name":"Sales"})"));
    EXPECT_EQ(json::toBytes(CreateFolderReq{"Sales", {}, "🎯", {}, "team1"}.encode()),
              QByteArray(R"({"icon":"🎯","name":"Sales","teamId":"team1"})"));
    const auto decoded = json::decode<CreateFolderReq>(R"({"name":"N","description":null,"color":"#fff"})");
    EXPECT_EQ(decoded, (CreateFolderReq{"N", {}, {}, "#fff", {}}));
    EXPECT_THROW(json::decode<CreateFolderReq>(R"({"description":"d"})"), json::DecodingError);
    EXPECT_EQ(json::toBytes(UpdateFolderReq{"f1", {}, {}, {}, {}, {}}.encode()), QByteArray("{}"));
    // An empty text is a value, sent as it is.
    EXPECT_EQ(json::toBytes(UpdateFolderReq{"f1", {}, QString(""), {}, {}, {}}.encode()),
              QByteArray(R"({"description":""})"));
}

TEST(TemplateRecord, ForgivingMeetingTypeStrictEngine)
{
    const Template minimal = json::decode<Template>(kTemplate);
    EXPECT_EQ(minimal,
              (Template{"t1",
                        "Standup",
                        utc(5, 14),
                        {},
                        {},
                        TemplateKind::default_,
                        {},
                        {},
                        AIEngine::openai,
                        {},
                        {},
                        {},
                        {}}));

    const Template full = json::decode<Template>(R"({"id":"t2","name":"Board","time":"2025-03-05T14:00:00Z",
        "tags":["q1","board"],"context":"Focus on risks","kind":"board_meeting","eventIds":["e1"],"folderId":"f1",
        "engine":"claude","used":12,"language":"PT-br","owner":"u1","updatedAt":"2025-03-06T00:00:00Z","x":1})");
    EXPECT_EQ(full.tags, (QStringList{"q1", "board"}));
    EXPECT_EQ(full.context, QStringLiteral("Focus on risks"));
    EXPECT_EQ(full.kind, TemplateKind::board_meeting);
    EXPECT_EQ(full.eventIds, QStringList{"e1"});
    EXPECT_EQ(full.engine, AIEngine::claude);
    EXPECT_EQ(full.used, 12);
    EXPECT_EQ(full.language, ApiLang::pt);
    EXPECT_EQ(full.updatedAt, utc(6));
    EXPECT_EQ(json::decode<Template>(json::toBytes(full.encode())), full);

    struct KindCase
    {
        const char *member;
        TemplateKind kind;
    };
    const KindCase kinds[] = {
            {R"("kind":"spring_planning")", TemplateKind::spring_planning},
            {R"("kind":"sprint_planning")", TemplateKind::default_},
            {R"("kind":"Retro")", TemplateKind::default_},
            {R"("kind":42)", TemplateKind::default_},
            {R"("kind":null)", TemplateKind::default_},
            {R"("kind":"customer_onboarding")", TemplateKind::customer_onboarding},
    };
    for (const KindCase &k : kinds) {
        const QByteArray text = R"({"id":"t","name":"n","time":"2025-03-05T14:00:00Z",)" + QByteArray(k.member) + "}";
        EXPECT_EQ(json::decode<Template>(text).kind, k.kind) << k.member;
    }

    // Null lists and context read as empty; a null engine reads as openai.
    const Template nulls = json::decode<Template>(R"({"id":"t","name":"n","time":"2025-03-05T14:00:00Z",
        "tags":null,"context":null,"eventIds":null,"engine":null,"language":null})");
    EXPECT_TRUE(nulls.tags.isEmpty());
    EXPECT_TRUE(nulls.context.isEmpty());
    EXPECT_EQ(nulls.engine, AIEngine::openai);
    EXPECT_FALSE(nulls.language.has_value());

    const char *bad[] = {
            R"({"name":"n","time":"2025-03-05T14:00:00Z"})",
            R"({"id":null,"name":"n","time":"2025-03-05T14:00:00Z"})",
            R"({"id":"t","name":"n","time":"2025-03-05T14:00:00Z","engine":"gpt"})",
            R"({"id":"t","name":"n","time":"2025-03-05T14:00:00Z","used":"often"})",
            R"({"id":"t","name":"n","time":"2025-03-05T14:00:00Z","tags":"a,b"})",
            R"({"id":"t","name":"n","time":"2025-03-05T14:00:00Z","language":3})",
            R"({"id":"t","name":"n"})",
    };
    for (const char *text : bad)
        EXPECT_THROW(json::decode<Template>(text), json::DecodingError) << text;
    EXPECT_THROW(json::decode<QList<Template>>("[" + kTemplate + R"(,{"id":"t","name":"n",
        "time":"2025-03-05T14:00:00Z","engine":"gpt"}])"),
                 json::DecodingError);
}

TEST(TemplateRecord, EncodingLeavesOutAbsentMembers)
{
    Template value{"t1", "N", utc(5), {}, {}, TemplateKind::stand_up, {}, {}, {}, {}, {}, {}, {}};
    EXPECT_EQ(json::toBytes(value.encode()),
              QByteArray(R"({"context":"","eventIds":[],"id":"t1","kind":"stand_up","name":"N","tags":[],)"
                         R"("time":"2025-03-05T00:00:00Z"})"));
    value.id = std::nullopt;
    EXPECT_FALSE(value.encode().toObject().contains("id"));
    // Read back, an absent engine comes back as openai.
    value.id = QStringLiteral("t1");
    Template back = json::decode<Template>(json::toBytes(value.encode()));
    EXPECT_EQ(back.engine, AIEngine::openai);
    back.engine = std::nullopt;
    EXPECT_EQ(back, value);

    Template other = value;
    other.used = 1;
    EXPECT_NE(other, value);
    EXPECT_NE(qHash(other), qHash(value));
    EXPECT_EQ(qHash(value), qHash(Template(value)));
}

TEST(TemplateRecord, MeetingTypesAndEngines)
{
    const QList<TemplateKind> kinds = allCases<TemplateKind>();
    ASSERT_EQ(kinds.size(), 21);
    EXPECT_EQ(kinds.first(), TemplateKind::default_);
    EXPECT_EQ(kinds.last(), TemplateKind::customer_onboarding);
    for (TemplateKind kind : kinds)
        EXPECT_FALSE(description(kind).isEmpty()) << rawValue(kind).toStdString();
    EXPECT_EQ(description(TemplateKind::stand_up), QStringLiteral("Daily update: yesterday, today, blockers"));
    EXPECT_EQ(description(TemplateKind::retro),
              QString::fromUtf8("What went well, what didn\xE2\x80\x99t, and improvements to try next"));
    EXPECT_EQ(rawValue(TemplateKind::spring_planning), QStringLiteral("spring_planning"));
    EXPECT_FALSE(fromRaw<TemplateKind>(QStringLiteral("Default")));
    EXPECT_EQ(qHash(TemplateKind::retro), qHash(QStringLiteral("retro")));

    EXPECT_EQ(AIEngine(AIEngine::openai).displayName(), QStringLiteral("OpenAI"));
    EXPECT_EQ(AIEngine(AIEngine::perplexity).imageName(), QStringLiteral("perplexity-logo16"));
    EXPECT_EQ(qHash(AIEngine(AIEngine::gemini)), qHash(QStringLiteral("gemini")));
    EXPECT_THROW(json::decode<QList<AIEngine>>(R"(["OpenAI"])"), json::DecodingError);
}

TEST(TemplateBodies, CreateAndPartialUpdate)
{
    const CreateTemplateReq create{"N", {}, "ctx", {}, TemplateKind::retro, {}, {}, {}, {}};
    EXPECT_EQ(json::toBytes(create.encode()),
              QByteArray(R"({"context":"ctx","eventIds":[],"kind":"retro","name":"N","tags":[]})"));
    const CreateTemplateReq full{"N",         {"a"},  "ctx", {"e1"}, TemplateKind::retro, "f1", AIEngine::gemini,
                                 ApiLang::de, "team1"};
    EXPECT_EQ(json::decode<CreateTemplateReq>(json::toBytes(full.encode())), full);
    EXPECT_THROW(json::decode<CreateTemplateReq>(R"({"name":"N","tags":[],"context":"c","eventIds":[]})"),
                 json::DecodingError);

    UpdateTemplateReq update;
    update.id = QStringLiteral("t1");
    EXPECT_EQ(json::toBytes(update.encode()), QByteArray("{}"));
    update.clearFolderId = true;
    EXPECT_EQ(json::toBytes(update.encode()), QByteArray(R"({"clearFolderId":true})"));
    update.tags = QStringList{};
    update.kind = TemplateKind::brainstorm;
    update.language = ApiLang::fr;
    update.clearLanguage = false;
    EXPECT_EQ(json::toBytes(update.encode()),
              QByteArray(
                      R"({"clearFolderId":true,"clearLanguage":false,"kind":"brainstorm","language":"fr","tags":[]})"));
}

TEST_F(LibraryEndpointTest, FolderAndTemplateEndpoints)
{
    const QByteArray folderList = "[" + kFolder + "]";
    const QByteArray templateList = "[" + kTemplate + "]";
    UpdateTemplateReq clearFolder;
    clearFolder.id = QStringLiteral("t 1");
    clearFolder.clearFolderId = true;
    expectEndpoints({
            {"folders", [](auto &t) { return t.received(t.client.fetchFolders()); }, "GET", "/api/folder", "",
             std::nullopt, folderList},
            {"folder page", [](auto &t) { return t.received(t.client.fetchFolders(50, QStringLiteral("f/9&x"))); },
             "GET", "/api/folder", "beforeID=f%2F9%26x&limit=50", std::nullopt, folderList},
            {"folders after",
             [](auto &t) {
                 return t.received(t.client.fetchFolders(std::nullopt, std::nullopt, QStringLiteral("f2")));
             },
             "GET", "/api/folder", "afterID=f2", std::nullopt, "[]"},
            {"create folder",
             [](auto &t) {
                 return t.received(t.client.createFolder({"Sales", {}, {}, {}, "team1"}));
             },
             "POST", "/api/folder", "", QByteArray(R"({"name":"Sales","teamId":"team1"})"), kFolder},
            {"update folder",
             [](auto &t) {
                 return t.received(t.client.updateFolder({"f1", {}, {}, {}, {}, {}}));
             },
             "PUT", "/api/folder/f1", "", QByteArray("{}"), kFolder},
            {"delete folder", [](auto &t) { return t.received(t.client.deleteFolder(QStringLiteral("f1"))); }, "DELETE",
             "/api/folder/f1", "", std::nullopt, "true"},
            {"templates", [](auto &t) { return t.received(t.client.fetchTemplates()); }, "GET", "/api/template", "",
             std::nullopt, templateList},
            {"template page",
             [](auto &t) { return t.received(t.client.fetchTemplates(0, std::nullopt, QStringLiteral("t9"))); }, "GET",
             "/api/template", "afterID=t9&limit=0", std::nullopt, templateList},
            {"create template",
             [](auto &t) {
                 return t.received(t.client.createTemplate({"N", {}, "c", {}, TemplateKind::default_, {}, {}, {}, {}}));
             },
             "POST", "/api/template", "",
             QByteArray(R"({"context":"c","eventIds":[],"kind":"default","name":"N","tags":[]})"), kTemplate},
            {"update template", [clearFolder](auto &t) { return t.received(t.client.updateTemplate(clearFolder)); },
             "PUT", "/api/template/t 1", "", QByteArray(R"({"clearFolderId":true})"), kTemplate},
            {"delete template", [](auto &t) { return t.received(t.client.deleteTemplate(QStringLiteral("t1"))); },
             "DELETE", "/api/template/t1", "", std::nullopt, "true"},
    });
    expectDefaultRetry(client.fetchFolders());
    expectDefaultRetry(client.deleteTemplate(QStringLiteral("t1")));
}

TEST_F(LibraryEndpointTest, FolderAndTemplateAnswers)
{
    server.on("DELETE", "/api/folder/f1", HttpReply::json(200, dataEnvelope("false")));
    const auto deleted = run(client.deleteFolder(QStringLiteral("f1")));
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(*deleted);

    server.on("GET", "/api/template", HttpReply::json(200, dataEnvelope("[" + kTemplate + R"(,{"id":"t2","name":"n",
                  "time":"2025-03-05T14:00:00Z","engine":"llama"}])")));
    EXPECT_FALSE(run(client.fetchTemplates()));
    server.on("GET", "/api/folder", HttpReply::json(200, R"({"data":[{"id":"f1","name":"x"}]})"));
    EXPECT_FALSE(run(client.fetchFolders()));
    server.on("GET", "/api/folder", HttpReply::json(200, R"({"data":[)"));
    EXPECT_FALSE(run(client.fetchFolders()));
    server.on("PUT", "/api/folder/f1",
              HttpReply::json(404, R"({"error":{"code":1001,"error":"not_found","message":"No such folder"}})"));
    const auto missing = run(client.updateFolder({"f1", "New", {}, {}, {}, {}}));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().underlyingErrorOfType<ServerError::ErrorObject>());
}

TEST_F(LibraryEndpointTest, OnlyTheListsAreSentAgain)
{
    EXPECT_EQ(sendsOfAFailingRequest(client.fetchFolders()), 4);
    EXPECT_EQ(scheduler.delays, (QList<double>{1, 2, 4}));
    EXPECT_EQ(sendsOfAFailingRequest(client.fetchTemplates()), 4);
    EXPECT_EQ(sendsOfAFailingRequest(client.createFolder({"N", {}, {}, {}, {}})), 1);
    EXPECT_EQ(sendsOfAFailingRequest(client.updateTemplate({"t1"})), 1);
    EXPECT_EQ(sendsOfAFailingRequest(client.deleteFolder(QStringLiteral("f1"))), 1);
    EXPECT_TRUE(scheduler.delays.isEmpty());
}

TEST_F(LibraryEndpointTest, ABadFolderOrTemplateIdSendsNothing)
{
    server.clearRequests();
    EXPECT_FALSE(run(client.deleteFolder(QString())));
    EXPECT_FALSE(run(client.updateFolder({"..", "x", {}, {}, {}, {}})));
    EXPECT_FALSE(run(client.deleteTemplate(QStringLiteral("."))));
    EXPECT_EQ(server.requestCount(), 0);
}
