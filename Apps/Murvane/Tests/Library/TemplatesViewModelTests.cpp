// The templates model against the loopback backend, and the display attributes of the kinds.
#include "LibraryTestSupport.h"

#include "Murvane/Library/TemplateKindDisplay.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Localization/Localization.h"

#include <QJsonDocument>
#include <QSet>
#include <QTextBoundaryFinder>

using namespace murvane;
using namespace murvane::test;

namespace {

// Checks how the template list behaves when server answers come late, are refused or cross with
// local changes. Creating a TemplatesViewModel already starts a fetch, so the list answer has to
// be registered first; loadedModel() does this, waits, and clears the request log, so that later
// counts and positions start from zero. Changes show in the list at once, and the tests then check
// what remains after the answers. The last test needs no server and compares the title, emoji and
// color of the template kinds.
QJsonObject templateJson(const QString &id, const QString &name = QString())
{
    // Without a name the id is used, so templateJson("A") is also named "A". The other fields are
    // fixed and the same for all templates.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name.isEmpty() ? id : name},
            {QStringLiteral("time"), QStringLiteral("2025-03-01T09:00:00Z")},
            {QStringLiteral("tags"), QJsonArray()},
            {QStringLiteral("context"), QStringLiteral("")},
            {QStringLiteral("kind"), QStringLiteral("default")},
            {QStringLiteral("eventIds"), QJsonArray()}};
}

class TemplatesViewModelTest : public LibraryBackendTest
{
public:
    // A model whose first fetch answered with the given list.
    std::unique_ptr<TemplatesViewModel> loadedModel(const QStringList &ids)
    {
        QList<QJsonObject> list;
        for (const QString &id : ids)
            list << templateJson(id);
        server.on("GET", "/api/template", HttpReply::json(200, libraryList(list)));
        auto model = makeModel();
        // EXPECT_TRUE and not ASSERT_TRUE: a fatal assertion returns without a value, which does
        // not compile in a function that returns a model. A list that fails to load is reported,
        // and the test goes on.
        EXPECT_TRUE(waitUntil([&] { return !model->isLoading(); }));
        server.clearRequests();
        return model;
    }

    std::unique_ptr<TemplatesViewModel> makeModel()
    {
        // The model gets a plain pointer to the fixture's client and must not outlive the fixture.
        return std::make_unique<TemplatesViewModel>(TemplatesViewModel::Options{.api = &client, .toasts = toasts});
    }

    static QStringList ids(const TemplatesViewModel &model)
    {
        QStringList result;
        // A template without an id shows up as an empty string, so it still takes its place in the
        // compared list.
        for (const auto &item : model.templates())
            result << item.id.value_or(QString());
        return result;
    }
};

TEST_F(TemplatesViewModelTest, CreationFetchesOnceAndASecondFetchSendsNothing)
{
    // With the answer held back for 200 ms, the model is still loading when fetchTemplates() is
    // called, and that call must join the running fetch instead of sending another.
    server.on("GET", "/api/template", HttpReply::json(200, libraryList({templateJson("a")})).withDelay(200));
    auto model = makeModel();
    EXPECT_TRUE(model->isLoading());
    model->fetchTemplates();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(ids(*model), QStringList{"a"});
}

// A, B, C: each refused delete puts back only its own template, at its place or the end of a list
// that has meanwhile become shorter.
TEST_F(TemplatesViewModelTest, DeleteRollback)
{
    struct Case
    {
        const char *name;
        QStringList deletes; // in order; the first one is refused after the others answered
        // The ids expected right after the calls, before the server has answered any of them.
        QStringList whileRunning;
        QStringList afterwards;
    };
    // In the second case C is taken from index 2 and A from index 0, leaving B alone. When C is
    // refused, index 2 is past the end of a list of one, so it is lowered to 1 and gives B, C. For
    // X nothing was taken out, so there is nothing to put back, though its request is still sent
    // and counted.
    const QList<Case> cases{
            {"refused delete comes back", {"A"}, {"B", "C"}, {"A", "B", "C"}},
            {"index clamped to a shorter list", {"C", "A"}, {"B"}, {"B", "C"}},
            {"unknown id puts nothing back", {"X"}, {"A", "B", "C"}, {"A", "B", "C"}},
    };
    for (const Case &c : cases) {
        // Toasts of the previous case have to go, or the wait for the failure toast would end
        // before this case's refusal arrives.
        toasts->toasts.clear();
        auto model = loadedModel({"A", "B", "C"});
        // The refusal takes 300 ms, so the other deletes are answered first and the rollback works
        // on the shortened list.
        server.on("DELETE", "/api/template/" + c.deletes.first(),
                  HttpReply::json(400, errorBody(1002, "invalid_request")).withDelay(300));
        for (const QString &id : c.deletes.mid(1))
            server.on("DELETE", "/api/template/" + id, HttpReply::json(200, libraryOne(true)));
        for (const QString &id : c.deletes)
            model->deleteTemplate(id);
        EXPECT_EQ(ids(*model), c.whileRunning) << c.name;
        ASSERT_TRUE(waitUntil([&] {
            // Looked up by title and not by position, because accepted deletes may record toasts
            // as well.
            return std::any_of(toasts->toasts.cbegin(), toasts->toasts.cend(), [](const RecordedToast &toast) {
                return toast.title == QStringLiteral("Could not delete the template");
            });
        })) << c.name;
        EXPECT_EQ(ids(*model), c.afterwards) << c.name;
        // One request for each delete: neither the refusal nor the rollback causes a retry or a
        // reload of the list.
        EXPECT_EQ(server.requestCount(), c.deletes.size()) << c.name;
    }
}

TEST_F(TemplatesViewModelTest, FetchFailures)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        bool errorSet;
        int toasts;
    };
    // Both replies have status 400, so the code in the body makes the difference: a rejected
    // access token leaves no error and no toast, any other failure sets both.
    const QList<Case> cases{
            {"rejected access token", errorBody(2002, "invalid_access_token"), false, 0},
            {"other failure", errorBody(1002, "invalid_request"), true, 1},
    };
    for (const Case &c : cases) {
        toasts->toasts.clear();
        auto model = loadedModel({"A"});
        // Registered after loadedModel(), so the first fetch succeeds and there is a list to lose.
        // The failed fetch must leave it in place.
        server.on("GET", "/api/template", HttpReply::json(400, c.body));
        model->fetchTemplates();
        ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); })) << c.name;
        EXPECT_EQ(ids(*model), QStringList{"A"}) << c.name;
        EXPECT_EQ(model->loadingTemplatesError().has_value(), c.errorSet) << c.name;
        EXPECT_EQ(toasts->toasts.size(), c.toasts) << c.name;
    }
}

// A list asked for before a create or delete answers after it: the change must stay, and the
// list is asked for again.
TEST_F(TemplatesViewModelTest, LocalChangeDuringFetchIsKept)
{
    auto model = loadedModel({"A", "B"});
    // Counts from the fetch below: the model's first load was answered by the reply that this
    // handler replaces.
    int gets = 0;
    server.on("GET", "/api/template", [&](const HttpRequest &) {
        ++gets;
        // The first answer is the list as it was before the changes, held back for 1.5 s; the
        // second already contains them and comes at once.
        const QList<QJsonObject> list = gets == 1 ? QList<QJsonObject>{templateJson("A"), templateJson("B")}
                                                  : QList<QJsonObject>{templateJson("N"), templateJson("A")};
        return HttpReply::json(200, libraryList(list)).withDelay(gets == 1 ? 1500 : 0);
    });
    server.on("POST", "/api/template", HttpReply::json(200, libraryOne(templateJson("N"))));
    server.on("DELETE", "/api/template/B", HttpReply::json(200, libraryOne(true)));
    model->fetchTemplates();
    // The fetch has to be on its way before anything changes, otherwise its answer would not be
    // out of date.
    ASSERT_TRUE(server.waitForRequests(1));
    std::optional<QString> created;
    model->addTemplate({.name = "N"}, [&](std::optional<QString> id) { created = id; });
    model->deleteTemplate("B");
    ASSERT_TRUE(waitUntil([&] { return created.has_value(); }));
    EXPECT_EQ(*created, "N");
    // The new template goes to the front and B is gone while the old answer is still pending.
    // Taking that answer over would give A, B again.
    EXPECT_EQ(ids(*model), (QStringList{"N", "A"}));
    // The second GET is sent by the model itself, since the test calls fetchTemplates() once. It
    // replaces the answer that was dropped.
    ASSERT_TRUE(waitUntil([&] { return gets == 2 && !model->isLoading(); }));
    EXPECT_EQ(ids(*model), (QStringList{"N", "A"}));
}

TEST_F(TemplatesViewModelTest, UpdateLooksTheTemplateUpAgain)
{
    auto model = loadedModel({"A", "B"});
    // Starts as true, so the check fails both when the callback reports success and when it is not
    // called. There is no wait in between: for an unknown id the callback has to run before
    // updateTemplate() returns.
    bool unknown = true;
    model->updateTemplate({.id = "X", .name = QStringLiteral("x")}, [&](bool ok) { unknown = ok; });
    EXPECT_FALSE(unknown);
    EXPECT_EQ(server.requestCount(), 0);

    // The 200 ms delay lets the delete take B out while its update is still running.
    server.on("PUT", "/api/template/B", HttpReply::json(200, libraryOne(templateJson("B", "renamed"))).withDelay(200));
    server.on("DELETE", "/api/template/B", HttpReply::json(200, libraryOne(true)));
    std::optional<bool> updated;
    model->updateTemplate({.id = "B", .name = QStringLiteral("renamed")}, [&](bool ok) { updated = ok; });
    model->deleteTemplate("B");
    ASSERT_TRUE(waitUntil([&] { return updated.has_value(); }));
    // The update reports success although B has left the list, and its answer must not put B back.
    EXPECT_TRUE(*updated);
    EXPECT_EQ(ids(*model), QStringList{"A"});
}

TEST_F(TemplatesViewModelTest, MovesSendOnlyTheTeam)
{
    auto model = loadedModel({"A"});
    server.on("PUT", "/api/template/A", HttpReply::json(200, libraryOne(templateJson("A"))));
    int completed = 0;
    model->shareTemplateWithTeam("A", "t1", [&] { ++completed; });
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }));
    model->unshareTemplateFromTeam("A", [&] { ++completed; });
    ASSERT_TRUE(waitUntil([&] { return completed == 2; }));
    // The whole body is compared, so a name or tags sent along would fail the test. Index 0 is the
    // first move because loadedModel() cleared the log.
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().at(0).body).object(), (QJsonObject{{"teamId", "t1"}}));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().at(1).body).object(), (QJsonObject{{"teamId", ""}}));
    server.on("PUT", "/api/template/A", HttpReply::json(400, errorBody(1002, "invalid_request")));
    model->shareTemplateWithTeam("A", "t1", [&] { ++completed; });
    // Two toasts come from the moves that worked and the third from the refusal, for which the
    // completion is not called: the count stays at 2.
    ASSERT_TRUE(waitUntil([&] { return toasts->toasts.size() == 3; }));
    EXPECT_EQ(toasts->toasts.last().title, localized("toast.template.share_failed"));
    EXPECT_EQ(completed, 2);
}

TEST_F(TemplatesViewModelTest, DraftIsFreshEachTime)
{
    auto model = loadedModel({"A"});
    model->startDraftTemplate();
    // Moves the clock between the two calls, so a draft kept from the first one would show a time
    // 5 s too early.
    scheduler.advance(5);
    model->startDraftTemplate();
    ASSERT_TRUE(model->draftTemplate());
    EXPECT_EQ(model->draftTemplate()->id, QStringLiteral("draft-new-template"));
    EXPECT_EQ(model->draftTemplate()->name, "New Template");
    EXPECT_EQ(model->draftTemplate()->time, clock.now());
    EXPECT_EQ(model->draftTemplate()->engine, Authorized::AIEngine::openai);
    // The draft is held apart from the list until it is saved.
    EXPECT_EQ(ids(*model), QStringList{"A"});
}

TEST(TemplateKindDisplay, TwentyOneKinds)
{
    const QList<Authorized::TemplateKind> kinds = allCases<Authorized::TemplateKind>();
    ASSERT_EQ(kinds.size(), 21);
    // Sets drop repeated values, so a size of 21 means that no two kinds share a key.
    QSet<QString> titleKeys;
    QSet<QString> descriptionKeys;
    QSet<QString> emoji;
    for (const auto kind : kinds) {
        titleKeys.insert(TemplateKindDisplay::titleKey(kind));
        descriptionKeys.insert(TemplateKindDisplay::descriptionKey(kind));
        emoji.insert(TemplateKindDisplay::emoji(kind));
        const QString text = TemplateKindDisplay::emoji(kind);
        // Counts what a reader sees as one character, which the string length does not give: the
        // runner in the table below takes 2 + 1 + 1 + 1 = 5 UTF-16 units but is a single grapheme.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        int count = 0;
        while (graphemes.toNextBoundary() != -1)
            ++count;
        EXPECT_EQ(count, 1) << rawValue(kind).toStdString();
        // The expected value is a float as well; 0.6 as a double differs from it by far more than
        // the few last places EXPECT_DOUBLE_EQ accepts.
        EXPECT_DOUBLE_EQ(TemplateKindDisplay::color(kind).alphaF(), 0.6f);
    }
    EXPECT_EQ(titleKeys.size(), 21);
    EXPECT_EQ(descriptionKeys.size(), 21);
    EXPECT_EQ(emoji.size(), 20) << "discovery and demo share one emoji";

    using K = Authorized::TemplateKind;
    // In each of these the title key differs from the name of the enumerator, such as retro with
    // "retrospective", so keys built from the enumerator names would fail here.
    const QList<std::tuple<K, const char *, QString, QRgb>> spot{
            {K::default_, "template.kind.regular", QStringLiteral("\U0001F4DD"), 0x22657D},
            {K::retro, "template.kind.retrospective", QStringLiteral("\U0001F4FC"), 0x5A28A5},
            {K::spring_planning, "template.kind.planning", QStringLiteral("\U0001F3C3\u200D\u2642\uFE0F"), 0x5A28A5},
            {K::pipeline_review, "template.kind.pipeline", QStringLiteral("\U0001F58A\uFE0F"), 0x5A4B62},
            {K::investor_initial, "template.kind.initial", QStringLiteral("\U0001FAF0"), 0x3B56C3},
            {K::customer_onboarding, "template.kind.onboarding", QStringLiteral("\u26F5"), 0x6CC53C},
    };
    for (const auto &[kind, key, glyph, rgb] : spot) {
        EXPECT_EQ(TemplateKindDisplay::titleKey(kind), key);
        EXPECT_EQ(TemplateKindDisplay::emoji(kind), glyph);
        // rgb() fills the top byte with an opaque alpha. The mask removes it: 0xFF22657D becomes
        // 0x22657D.
        EXPECT_EQ(TemplateKindDisplay::color(kind).rgb() & 0xFFFFFF, rgb);
    }
}

} // namespace
