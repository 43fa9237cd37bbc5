// The template editor against the loopback backend: what a save and a creation send, what a refused
// or late answer leaves on screen, the unsaved-draft guard with the router, the delete confirmation,
// the edit rules (name length, word count, chips, tags), and the editor rendered in light and dark.
#include "../Library/LibraryTestSupport.h"
#include <QScopeGuard>
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "MurvaneUI/Views/Motion.h"
#include "../Support/DefaultLocales.h"
#include "../Support/LiveChild.h"
#include "../Support/WholeTexts.h"
#include "../Support/WindowTestFixture.h"
#include "../Support/X11Recording.h"
#include "../Support/X11Stacking.h"

#include "Murvane/UIKit/DefaultAvatar.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/LibraryViews/DropdownRow.h"
#include "Murvane/LibraryViews/TagChipViews.h"
#include "Murvane/LibraryViews/TemplateEditorTexts.h"
#include "Murvane/LibraryViews/TemplatePanelState.h"
#include "Murvane/LibraryViews/TemplatePanelView.h"
#include "Murvane/Main/Application.h"

#include "MurvaneNavigation/Router.h"

#include <QAbstractButton>
#include <QCursor>
#include <QEnterEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>

using namespace murvane;
using namespace murvane::LibraryViews;
using namespace murvane::test;

namespace template_panel_tests {

// Apart from the id, name and event ids, the fields are fixed, and tests lean on them: language
// "de" and folder "f1" give a save something to clear or replace, and the tag "sales" is what the
// duplicate check in EditRules runs into. Without event ids the key is still there, holding an
// empty array.
QJsonObject templateJson(const QString &id, const QString &name, const QStringList &eventIds = {})
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("time"), QStringLiteral("2025-03-01T09:00:00Z")},
            {QStringLiteral("tags"), QJsonArray{QStringLiteral("sales")}},
            {QStringLiteral("context"), QStringLiteral("Summarise the call")},
            {QStringLiteral("kind"), QStringLiteral("one_to_one")},
            {QStringLiteral("folderId"), QStringLiteral("f1")},
            {QStringLiteral("language"), QStringLiteral("de")},
            {QStringLiteral("eventIds"), QJsonArray::fromStringList(eventIds)}};
}

// A body that is empty or not valid JSON comes out as an empty object, so a test reads missing
// keys rather than crashing. That is why checks that a key is absent stand beside checks of values
// that must be there.
QJsonObject bodyOf(const HttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The template the backend gives back for an update: the stored one with the body's name.
HttpReply echoName(const HttpRequest &request)
{
    // Section -1 is the last part of the path, so "/api/template/t1" gives back the id "t1". The
    // rest of the template comes from templateJson(), not from the request, so a changed context
    // or folder is not echoed.
    return HttpReply::json(200, libraryOne(templateJson(request.path.section(u'/', -1), bodyOf(request).value("name").toString())));
}

// One match anywhere in the recorded list is enough; neither the order of the toasts nor their
// number is looked at. The title is compared whole, so pass the finished text from editorText(),
// not its key.
bool hasSuccessToast(const RecordingToastPresenter &toasts, const QString &title)
{
    for (const auto &toast : toasts.toasts) {
        if (toast.style == Recordings::ToastStyle::success && toast.title == title)
            return true;
    }
    return false;
}

// Drives TemplatePanelState with no widgets. The states are made by makeState() and talk to a real
// TemplatesViewModel and Router, so a test can look at the same outcome from several sides: the
// requests on the server, the selection in the router, the list of templates, the toasts and the
// analytics events.
class TemplatePanelTest : public LibraryBackendTest
{
public:
    TemplatePanelTest()
    {
        // The analytics member is initialised before this body runs, so the pointer is already set
        // here. The tracker shares the tool with the fixture, which is how eventInfos() can read
        // what the code under test reported.
        AnalyticsTracker::setShared(std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{analytics}, true));
        // The order matters: tests read templates().first() and expect t1. t2 is there as another
        // template to navigate to.
        server.on("GET", "/api/template", HttpReply::json(200, libraryList({templateJson("t1", "Weekly"), templateJson("t2", "Retro")})));
        templates = std::make_unique<TemplatesViewModel>(TemplatesViewModel::Options{.api = &client, .toasts = toasts});
        // The list has to be in before a test opens a panel on t1. A fatal ASSERT cannot be used
        // here, because it returns from the function and a constructor does not allow that, so a
        // failure is recorded and the constructor goes on.
        EXPECT_TRUE(waitUntil([&] { return !templates->isLoading() && templates->templates().size() == 2; }));
        // Forgets the request that loaded the list. Tests count from zero: waitForRequests(1) in
        // the delete test would otherwise be met by the loading itself.
        server.clearRequests();
    }
    // The tracker is shared by the whole process, so it is taken away again; otherwise later tests
    // would go on reporting to this fixture's tool.
    ~TemplatePanelTest() override { AnalyticsTracker::setShared(nullptr); }

    // Opens a panel on a template the way the screen would: it selects the id, builds the state
    // and reports that the panel appeared, which nobody else does as there is no view. The state
    // holds plain pointers to the router and the view model, so it must be gone before the fixture
    // is; a local variable in the test body sees to that.
    std::unique_ptr<TemplatePanelState> makeState(const QString &id)
    {
        // Selecting comes first, while the new state cannot have set a navigation guard yet. Done
        // later, the selection would itself have to get past the guard of a draft with content.
        router.selectTemplate(id);
        auto state = std::make_unique<TemplatePanelState>(TemplatePanelState::Options{
                .templateId = id, .router = &router, .templates = templates.get(), .toasts = toasts,
                .supportedEngines = [] { return QList<Authorized::AIEngine>{Authorized::AIEngine::openai, Authorized::AIEngine::claude}; }});
        state->panelDidAppear();
        return state;
    }

    // A draft with a name typed, on screen.
    std::unique_ptr<TemplatePanelState> draftWithContent(const QString &name = QStringLiteral("Board prep"))
    {
        // The draft must exist before a panel opens on its fixed id: with no draft behind that id
        // the panel has no template to show, as the "templateNotFound" step of the Renders test
        // demonstrates.
        templates->startDraftTemplate();
        auto state = makeState(QString::fromUtf8(TemplatesViewModel::draftTemplateId));
        // The name is what makes this draft one with content. A name of blanks does not count,
        // which GuardNeverRefusesWithoutDraftContent uses by passing "   ".
        state->setEditName(name);
        return state;
    }

    // Filters by method alone, so a GET sent along the way does not upset a count of saves. The
    // result is a snapshot in the order the server lists the requests; call it again after a wait
    // to see newer ones.
    QList<HttpRequest> requestsTo(const QByteArray &method) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == method)
                found << request;
        }
        return found;
    }

    // An event without "meta.info" adds an empty string rather than being skipped, so the list has
    // one entry for each event of that name. Entries keep the order in which the events were
    // captured.
    QStringList eventInfos(const QString &name) const
    {
        QStringList infos;
        for (const auto &[event, properties] : analytics->events) {
            if (event == name)
                infos << properties.value("meta.info").toString();
        }
        return infos;
    }

    Router router;
    std::shared_ptr<CapturingAnalyticsTool> analytics = std::make_shared<CapturingAnalyticsTool>();
    // Declared last and so destroyed first, while the router here and the client and toasts of the
    // base class are still alive. The view model keeps a plain pointer to that client.
    std::unique_ptr<TemplatesViewModel> templates;
};

// An update has to tell "remove this value" from "not mentioned". A cleared language therefore
// goes out as clearLanguage: true with no "language" key, and a chosen one as "language": "fr"
// with no clearLanguage; the folder follows the same rule with clearFolderId and folderId.
TEST_F(TemplatePanelTest, SaveSendsTheEditFieldsAndLeavesEditModeWhenTheBackendTookThem)
{
    struct Case
    {
        const char *name;
        std::optional<QString> language;
        std::optional<QString> folder;
    };
    // t1 starts with "de" and "f1", so both rounds are real changes: the first takes the two
    // values away, the second replaces them with "fr" and "f2".
    for (const Case &c : QList<Case>{{"both cleared", std::nullopt, std::nullopt}, {"both set", QStringLiteral("fr"), QStringLiteral("f2")}}) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // The 150 ms delay leaves time to look at the panel while the save is still running. The
        // reply carries the name with its blanks, just as it was sent.
        server.on("PUT", "/api/template/t1", HttpReply::json(200, libraryOne(templateJson("t1", "  Renamed "))).withDelay(150));
        auto state = makeState("t1");
        state->enterEditMode();
        EXPECT_TRUE(state->isEditMode());
        // Entering edit mode alone changes nothing, so the status still says that all is saved and
        // saving is not offered.
        EXPECT_EQ(state->saveStatusText(), editorText("template.detail.all_saved"));
        EXPECT_FALSE(state->canSaveTemplate());
        state->setEditName("  Renamed ");
        state->chooseLanguage(c.language);
        state->chooseFolder(c.folder);
        EXPECT_TRUE(state->canSaveTemplate());
        state->saveTemplate();
        // Until the answer the edits stay on screen.
        EXPECT_TRUE(state->isEditMode());
        EXPECT_TRUE(state->hasChanges());
        // Leaving edit mode is the sign that the answer has been taken in. The requests are read
        // after it, when the save is known to have reached the server.
        ASSERT_TRUE(waitUntil([&] { return !state->isEditMode(); }));
        EXPECT_FALSE(state->hasChanges());
        const QList<HttpRequest> puts = requestsTo("PUT");
        ASSERT_EQ(puts.size(), 1);
        const QJsonObject body = bodyOf(puts.first());
        EXPECT_EQ(body.value("name").toString(), QStringLiteral("  Renamed ")) << "an existing name is sent as typed";
        EXPECT_EQ(body.value("kind").toString(), QStringLiteral("one_to_one"));
        EXPECT_EQ(body.value("tags").toArray(), QJsonArray{QStringLiteral("sales")});
        // A missing key also reads as false here, so this line alone could not tell
        // "clearLanguage": false from no key at all. The contains() check below settles that the
        // key is left out when a language is set.
        EXPECT_EQ(body.value("clearLanguage").toBool(), !c.language);
        EXPECT_EQ(body.contains("clearLanguage"), !c.language);
        EXPECT_EQ(body.contains("language"), bool(c.language));
        EXPECT_EQ(body.value("clearFolderId").toBool(), !c.folder);
        EXPECT_EQ(body.contains("folderId"), bool(c.folder));
        if (c.language) {
            EXPECT_EQ(body.value("language").toString(), *c.language);
        }
        EXPECT_TRUE(hasSuccessToast(*toasts, editorText("template.detail.saved")));
    }
    // clearRequests() empties the server's list but not the captured analytics, so both rounds add
    // up: one save and one entry into edit mode each make two.
    EXPECT_EQ(eventInfos("app_template").count("Save Template"), 2);
    EXPECT_EQ(eventInfos("app_template").count("Enter Edit Mode"), 2);
}

// A refusal and a connection closed without any answer must end the same way: nothing typed is
// lost and the list of templates keeps the stored name.
TEST_F(TemplatePanelTest, RefusedOrDroppedSaveKeepsTheEditsAndEditMode)
{
    for (const HttpReply &reply : {HttpReply::json(500, errorBody(1000, "internal")), HttpReply::closeWithoutAnswer()}) {
        server.clearRequests();
        server.on("PUT", "/api/template/t1", reply);
        auto state = makeState("t1");
        state->enterEditMode();
        state->setEditName("Kept");
        state->saveTemplate();
        // The answer, refused or missing, changes the panel once more.
        QSignalSpy answered(state.get(), &TemplatePanelState::changed);
        // The spy was set up after saveTemplate() returned, so changes signalled during the call
        // itself are not counted. The answer can be handled once this wait runs the event loop,
        // and the first signal seen here is taken as its arrival.
        ASSERT_TRUE(waitUntil([&] { return !answered.isEmpty(); }));
        EXPECT_TRUE(state->isEditMode());
        EXPECT_TRUE(state->hasChanges());
        EXPECT_EQ(state->editName(), QStringLiteral("Kept"));
        EXPECT_EQ(state->saveStatusText(), editorText("template.detail.unsaved_changes"));
        // The list still says "Weekly" after the failed save, so the typed name has not leaked
        // from the edit fields into the stored template.
        EXPECT_EQ(templates->templates().first().name, QStringLiteral("Weekly"));
        EXPECT_FALSE(hasSuccessToast(*toasts, editorText("template.detail.saved")));
    }
}

// The newest save decides, not the answer that arrives last. "First" is sent first and answered
// after 400 ms, "Second" is answered without delay, so the stale answer lands when the newer one
// has already ended the editing.
TEST_F(TemplatePanelTest, ConcurrentSavesAnsweredOutOfOrderEndWithTheNewest)
{
    int calls = 0;
    server.on("PUT", "/api/template/t1", [&calls](const HttpRequest &request) {
        // The reply is built from this request's own name before any delay is added, so the slow
        // answer really does carry "First" and could overwrite "Second" if it were taken up.
        HttpReply reply = echoName(request);
        // The first save answers last.
        return ++calls == 1 ? reply.withDelay(400) : reply;
    });
    auto state = makeState("t1");
    state->enterEditMode();
    state->setEditName("First");
    state->saveTemplate();
    state->setEditName("Second");
    state->saveTemplate();
    // Both saves must have reached the server before the wait for the end of editing, so that
    // neither was dropped or merged into the other.
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return !state->isEditMode(); }));
    // Let the first, slower answer land too.
    spinFor(600);
    // The 600 ms of spinning outlast the 400 ms delay, so the late answer has had its chance by
    // now. It must neither reopen the editing nor put "First" back in the list.
    EXPECT_FALSE(state->isEditMode());
    EXPECT_FALSE(state->hasChanges());
    EXPECT_EQ(templates->templates().first().name, QStringLiteral("Second"));
}

// The counterpart of a plain save: the answer to "Sent" belongs to an older state of the fields,
// so it may not close the editor over text typed since.
TEST_F(TemplatePanelTest, AnswerOfASaveDoesNotEndEditsMadeAfterIt)
{
    // The 200 ms give setEditContext() time to change the fields while the save is still on its
    // way.
    server.on("PUT", "/api/template/t1", [](const HttpRequest &request) { return echoName(request).withDelay(200); });
    auto state = makeState("t1");
    state->enterEditMode();
    state->setEditName("Sent");
    state->saveTemplate();
    state->setEditContext("typed while the save ran");
    // Edit mode is meant to stay on here, so its end cannot serve as the signal. The success toast
    // shows that the answer arrived and was accepted.
    ASSERT_TRUE(waitUntil([&] { return hasSuccessToast(*toasts, editorText("template.detail.saved")); }));
    EXPECT_TRUE(state->isEditMode());
    EXPECT_TRUE(state->hasChanges());
}

// A creation trims the name, "  Board prep \n" becoming "Board prep", whereas an update sends it
// as typed. An unset language is simply left out of the body, for a new template has no stored
// value to clear.
TEST_F(TemplatePanelTest, CreateTrimsTheNameSelectsTheNewTemplateAndDropsTheDraft)
{
    // The reply takes its name from the request, so the new template carries whatever the panel
    // really sent.
    server.on("POST", "/api/template", [](const HttpRequest &request) {
        return HttpReply::json(200, libraryOne(templateJson("new1", bodyOf(request).value("name").toString())));
    });
    auto state = draftWithContent("  Board prep \n");
    EXPECT_TRUE(state->isEditMode());
    EXPECT_EQ(state->saveStatusText(), editorText("template.detail.draft_not_saved"));
    state->chooseLanguage(std::nullopt);
    state->saveTemplate();
    // Checked straight after the call, before the event loop runs and so before an answer can come
    // in. Until then a second save would create the template twice.
    EXPECT_FALSE(state->canSaveTemplate()) << "no second creation while one runs";
    ASSERT_TRUE(waitUntil([&] { return router.selectedTemplateId() == QStringLiteral("new1"); }));
    const QList<HttpRequest> posts = requestsTo("POST");
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = bodyOf(posts.first());
    EXPECT_EQ(body.value("name").toString(), QStringLiteral("Board prep"));
    EXPECT_FALSE(body.contains("language"));
    EXPECT_FALSE(templates->draftTemplate());
    // A guard that outlived its draft would go on holding back navigation with nothing left to
    // protect.
    EXPECT_FALSE(router.navigationGuard);
    EXPECT_TRUE(hasSuccessToast(*toasts, editorText("template.detail.created")));
    EXPECT_EQ(eventInfos("app_template").count("Create Template"), 1);
}

// After a refusal the panel must be as it was before the attempt: draft, typed content, selection
// and guard. The second half then tries to leave, which shows that the guard is still working and
// not merely set.
TEST_F(TemplatePanelTest, RefusedCreationKeepsTheDraftItsContentAndItsGuard)
{
    server.on("POST", "/api/template", HttpReply::json(500, errorBody(1000, "internal")));
    auto state = draftWithContent();
    state->setEditContext("Decisions first");
    state->saveTemplate();
    // Saving is offered again once the refusal is in.
    ASSERT_TRUE(waitUntil([&] { return state->canSaveTemplate(); }));
    ASSERT_TRUE(templates->draftTemplate());
    EXPECT_EQ(router.selectedTemplateId(), QString::fromUtf8(TemplatesViewModel::draftTemplateId));
    EXPECT_TRUE(state->isEditMode());
    EXPECT_EQ(state->editName(), QStringLiteral("Board prep"));
    EXPECT_EQ(state->editContext(), QStringLiteral("Decisions first"));
    EXPECT_TRUE(state->canSaveTemplate()) << "the user can try again";
    ASSERT_TRUE(router.navigationGuard);
    router.selectTemplate("t2");
    EXPECT_EQ(router.selectedTemplateId(), QString::fromUtf8(TemplatesViewModel::draftTemplateId));
    // The navigation is refused at once, as the line above checks without waiting. The prompt may
    // come up only after the event loop has run, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return state->showUnsavedDraftPrompt(); }));
}

// Two requests in a row: the POST creates the template, then a PUT adds the event to it. The ids
// sent are those the backend gave back for the new template plus the event's normalized id, so
// ["ev-a"] becomes ["ev-a", "series-9"] and a link already there survives.
TEST_F(TemplatePanelTest, CreationFromACalendarEventLinksItAndGoesBackToTheEvent)
{
    server.on("POST", "/api/template", HttpReply::json(200, libraryOne(templateJson("new1", "From event", {"ev-a"}))));
    server.on("PUT", "/api/template/new1", [](const HttpRequest &) {
        return HttpReply::json(200, libraryOne(templateJson("new1", "From event", {"ev-a", "series-9"})));
    });
    auto state = draftWithContent("From event");
    // Two ids with two jobs: this one names the occurrence the user came from and is what the
    // router goes back to, while the normalized one below is what gets linked to the template.
    templates->returnToCalendarEventId = QStringLiteral("ev-occurrence");
    templates->returnToCalendarNormalizedEventId = QStringLiteral("series-9");
    state->saveTemplate();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("PUT").size() == 1; }));
    const QJsonObject body = bodyOf(requestsTo("PUT").first());
    // The parentheses around the array are needed: the preprocessor would take the comma inside
    // the braces for one between macro arguments.
    EXPECT_EQ(body.value("eventIds").toArray(), (QJsonArray{QStringLiteral("ev-a"), QStringLiteral("series-9")}));
    EXPECT_EQ(router.selectedCalendarEventId(), QStringLiteral("ev-occurrence"));
    // Both ids are used up by one creation. If they stayed, the next template created in the
    // ordinary way would also be linked to this event and send the user to the calendar.
    EXPECT_FALSE(templates->returnToCalendarEventId);
    EXPECT_FALSE(templates->returnToCalendarNormalizedEventId);
}

// The guard against leaving a draft with content: what a refused navigation leads to for each answer
// of the prompt.
TEST_F(TemplatePanelTest, DraftGuard)
{
    // One round opens a draft, navigates, answers the prompt, and does so again when a second
    // answer is given. navigateAgain is called from the second answer on, so it must be set in a
    // case with two answers.
    struct Case
    {
        const char *name;
        std::function<void(Router &)> navigate;
        // Answers in turn; each one after the prompt came up.
        QStringList answers;
        std::function<void(Router &)> navigateAgain; // between answers, when there are two
        // Empty means that nothing is selected in the end, which is what clearing the selection or
        // closing the full screen leads to.
        std::optional<QString> selectedTemplate;
        bool draftKept;
        NotesPresentation presentation = NotesPresentation::browse;
    };
    const QString draft = QString::fromUtf8(TemplatesViewModel::draftTemplateId);
    // Traced for "cancel forgets the target": selecting t2 is refused and cancelled, so the draft
    // stays selected; clearing the selection is refused too, and Discard then carries out that
    // second request. The selection ends up empty; ending on t2 would mean the first target had
    // been remembered.
    const QList<Case> cases{
            {"select then discard", [](Router &r) { r.selectTemplate("t2"); }, {"discard"}, {}, QStringLiteral("t2"), false},
            {"clear then discard", [](Router &r) { r.clearSelection(); }, {"discard"}, {}, std::nullopt, false},
            {"close full screen then discard",
             [](Router &r) { r.closeFullScreenDetail(); }, {"discard"}, {}, std::nullopt, false},
            {"cancel keeps the draft", [](Router &r) { r.selectTemplate("t2"); }, {"cancel"}, {}, draft, true},
            // Cancel forgets the refused target: a later, unrelated navigation lands where it asked.
            {"cancel forgets the target",
             [](Router &r) { r.selectTemplate("t2"); }, {"cancel", "discard"}, [](Router &r) { r.clearSelection(); },
             std::nullopt, false},
            // Each refusal aims at what was asked for last.
            {"the newest target wins",
             [](Router &r) { r.closeFullScreenDetail(); }, {"cancel", "discard"}, [](Router &r) { r.selectTemplate("t1"); },
             QStringLiteral("t1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Full screen is opened anew in each round, so that closeFullScreenDetail() has something
        // to close. The cases that close it need this start.
        router.openFullScreen();
        auto state = draftWithContent();
        for (int i = 0; i < c.answers.size(); ++i) {
            (i == 0 ? c.navigate : c.navigateAgain)(router);
            EXPECT_EQ(router.selectedTemplateId(), draft) << "the first navigation is held back";
            // The prompt has to be up before it is answered. Waiting in each turn also shows that
            // a second refused navigation brings it back after a Cancel.
            ASSERT_TRUE(waitUntil([&] { return state->showUnsavedDraftPrompt(); }));
            if (c.answers[i] == "discard")
                state->promptDiscard();
            else
                state->promptCancel();
        }
        EXPECT_FALSE(state->showUnsavedDraftPrompt());
        EXPECT_EQ(router.selectedTemplateId(), c.selectedTemplate);
        // Discard must take the draft away, not just let the navigation through; Cancel must leave
        // it.
        EXPECT_EQ(bool(templates->draftTemplate()), c.draftKept);
        // The name is turned into a std::string because comparing two const char pointers would
        // compare addresses, not text.
        if (std::string(c.name) == "close full screen then discard") {
            EXPECT_EQ(router.presentation(), NotesPresentation::browse);
        }
        // The rounds share one router and one view model, and "cancel keeps the draft" leaves both
        // a draft and a guard behind. The state goes first, then what it left, so that the next
        // round can select its draft unhindered.
        state.reset();
        templates->setDraftTemplate(std::nullopt);
        router.navigationGuard = nullptr;
    }
}

// The guard protects nothing but a draft with content. An empty draft has nothing to lose, and an
// existing template can be left even with unsaved edits.
TEST_F(TemplatePanelTest, GuardNeverRefusesWithoutDraftContent)
{
    {
        // A draft whose fields were all emptied: no prompt, and it goes when the panel goes.
        auto state = draftWithContent("   ");
        router.selectTemplate("t2");
        EXPECT_EQ(router.selectedTemplateId(), QStringLiteral("t2"));
        // A prompt could come up a little after the navigation, so a check made at once would
        // prove nothing. The 50 ms give a wrong one time to appear.
        spinFor(50);
        EXPECT_FALSE(state->showUnsavedDraftPrompt());
        // There is no view to report that the panel went away, so the test does it. This is the
        // moment the empty draft is dropped; until then it is still in the view model.
        state->panelDidDisappear();
        EXPECT_FALSE(templates->draftTemplate());
    }
    {
        // An existing template, however edited.
        auto state = makeState("t1");
        // makeState() has moved the selection from t2 back to t1, so the selection of t2 below is
        // a real move.
        state->enterEditMode();
        state->setEditName("Changed");
        router.selectTemplate("t2");
        EXPECT_EQ(router.selectedTemplateId(), QStringLiteral("t2"));
    }
}

// The draft counts as having content through its context alone, yet it cannot be created without a
// name. Choosing Create in that position must send nothing and must not count as leave to go.
TEST_F(TemplatePanelTest, CreateFromThePromptWithAnEmptyNameKeepsTheGuard)
{
    auto state = draftWithContent();
    state->setEditName("  ");
    state->setEditContext("still content");
    router.selectTemplate("t2");
    ASSERT_TRUE(waitUntil([&] { return state->showUnsavedDraftPrompt(); }));
    state->promptCreate();
    // Gives a wrongly sent creation time to reach the server before the requests are counted.
    spinFor(50);
    EXPECT_TRUE(requestsTo("POST").isEmpty());
    ASSERT_TRUE(router.navigationGuard);
    // Tries to leave once more: after the failed Create the guard has to refuse again and the
    // prompt has to come back.
    router.selectTemplate("t2");
    EXPECT_TRUE(waitUntil([&] { return state->showUnsavedDraftPrompt(); })) << "the draft is still protected";
    EXPECT_TRUE(templates->draftTemplate());
}

// Deleting takes two steps: requestDelete() opens the question, and only confirmDelete() sends the
// request. Asking and cancelling first shows that the question alone sends nothing.
TEST_F(TemplatePanelTest, DeleteAsksFirstThenDeletesAndClosesThePanel)
{
    server.on("DELETE", "/api/template/t1", HttpReply::json(200, libraryOne(true)));
    auto state = makeState("t1");
    state->requestDelete();
    // isDeleting() means that the confirmation is open, not that a deletion is running: it is
    // false again right after confirmDelete(), before the backend has answered.
    EXPECT_TRUE(state->isDeleting());
    state->cancelDelete();
    EXPECT_TRUE(requestsTo("DELETE").isEmpty());
    state->requestDelete();
    state->confirmDelete();
    EXPECT_FALSE(state->isDeleting());
    // The selection is gone as soon as the user confirms; no wait stands between the two, so
    // closing the panel does not depend on the answer.
    EXPECT_FALSE(router.selectedTemplateId());
    // The DELETE is the first request since the fixture cleared the list, so once one has arrived,
    // first() below has an element to read.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(requestsTo("DELETE").first().path, QStringLiteral("/api/template/t1"));
}

TEST_F(TemplatePanelTest, EditRules)
{
    auto state = makeState("t1");
    state->enterEditMode();
    // The name keeps 50 user-perceived characters; an emoji or a combined letter counts as one.
    state->setEditName(QString(60, u'x'));
    EXPECT_EQ(state->editName().size(), 50);
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    // 49 letters and the flag make 50 characters as a user counts them, although size() is larger
    // because the flag takes several QChars. The limit must fall after the flag: "bc" is cut, and
    // the flag is neither dropped nor split.
    state->setEditName(QString(49, u'a') + flag + QStringLiteral("bc"));
    EXPECT_EQ(state->editName(), QString(49, u'a') + flag);
    // Exactly at the limit nothing is cut.
    state->setEditName(QString(50, u'n'));
    EXPECT_EQ(state->editName(), QString(50, u'n'));

    // Chips: alone, after ", ", after a trailing comma, trailing blank lines dropped.
    struct Chip
    {
        QString before;
        QString after;
    };
    // Trailing white space goes before the separator is chosen. "Notes\n\n  " is first cut to
    // "Notes" and then gets ", X", while "Decisions," already ends in a comma and gets just a
    // space and the chip. An empty text gets no separator.
    for (const Chip &c : QList<Chip>{{"", "X"}, {"Decisions", "Decisions, X"}, {"Decisions,", "Decisions, X"}, {"Notes\n\n  ", "Notes, X"}}) {
        state->setEditContext(c.before);
        state->insertPromptChip("X");
        EXPECT_EQ(state->editContext(), c.after) << c.before.toStdString();
    }

    // Tags: 15 characters at most (the field cuts a longer text), no exact duplicate, five at most.
    const auto add = [&](const QString &text) {
        // Takes the steps a user takes: open the box, type, submit. The error returned is empty
        // when the tag was accepted.
        state->openAddTag();
        state->setTagText(text);
        state->submitAddTag();
        return state->tagError();
    };
    // Sixteen letters give no error because the field shortens the text to fifteen before it is
    // submitted, as the next line confirms.
    EXPECT_EQ(add(QString(16, u'q')), std::nullopt);
    EXPECT_EQ(state->editTags().last(), QString(15, u'q'));
    // The blanks around the text are trimmed before the comparison; "  sales " would otherwise
    // pass as a new tag beside the "sales" that t1 brings with it.
    EXPECT_EQ(add(QStringLiteral("  sales ")), editorText("template.detail.tag_exists"));
    EXPECT_EQ(add(QStringLiteral("Sales")), std::nullopt) << "letter case makes another tag";
    // Each letter is an "e" followed by a combining accent: 30 QChars but 15 characters as a user
    // sees them. The limit counts the latter, so the tag is kept whole.
    const QString combined = QString(15, u'e') .replace(u'e', QStringLiteral("e\u0301"));
    EXPECT_EQ(add(combined), std::nullopt);
    EXPECT_EQ(state->editTags().last(), combined);
    // Four tags so far: "sales", the fifteen letters, "Sales" and the accented one. "five" fills
    // the last place, and removing it opens that place again.
    EXPECT_TRUE(state->canAddTag());
    EXPECT_EQ(add(QStringLiteral("five")), std::nullopt);
    EXPECT_EQ(state->editTags().size(), 5);
    EXPECT_FALSE(state->canAddTag());
    state->removeTag("five");
    EXPECT_TRUE(state->canAddTag());
}

// Words are runs of text between white space, so punctuation does not split ("Hello, world" is 2)
// and several separators in a row add no empty words. The Unicode line separator and next-line
// character separate as well, which makes the last case 3.
TEST(TemplatePanelWords, WordCount)
{
    struct Case
    {
        QString text;
        int words;
    };
    // The text ends in a blank, which is not a 501st word. Appending "more" therefore adds a word
    // instead of lengthening the last one.
    QString fiveHundred;
    for (int i = 0; i < 500; ++i)
        fiveHundred += QStringLiteral("word ");
    for (const Case &c : QList<Case>{{"", 0}, {"  \t ", 0}, {"one\ntwo  three", 3}, {"Hello, world", 2},
                                     {fiveHundred, 500}, {fiveHundred + "more", 501}, {QString::fromUtf16(u"a\u2028b\u0085c"), 3}}) {
        EXPECT_EQ(TemplatePanelState::wordCount(c.text), c.words) << c.text.left(20).toStdString();
    }
}

// The panel on screen: view mode, edit mode with an open list, and the draft, in light and dark.
class TemplatePanelRenderTest : public WindowTest
{
public:
    // Loads a single template, t1, and waits for it, so show("t1") has something to display from
    // the first frame on.
    TemplatePanelRenderTest()
    {
        // The preference points the client at the loopback server. It is set before the view model
        // is created, since that sends the first request.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        server.on("GET", "/api/template", HttpReply::json(200, libraryList({templateJson("t1", "Weekly 1:1")})));
        templates = std::make_unique<TemplatesViewModel>(TemplatesViewModel::Options{.api = &client, .toasts = toasts});
        EXPECT_TRUE(waitUntil([&] { return templates->templates().size() == 1; }));
    }

    // Puts the panel on screen at a fixed size and hands it over with its widgets up to date. The
    // tests then change the state and call refreshNow() before they look at widgets, so they need
    // not wait for a repaint. The view points to this fixture's router and view model and must go
    // before they do.
    std::unique_ptr<TemplatePanelView> show(const QString &id)
    {
        router.selectTemplate(id);
        auto view = std::make_unique<TemplatePanelView>(TemplatePanelState::Options{
                .templateId = id, .router = &router, .templates = templates.get(), .toasts = toasts,
                .supportedEngines = [] { return QList<Authorized::AIEngine>{Authorized::AIEngine::openai, Authorized::AIEngine::gemini}; }});
        view->resize(720, 820);
        view->show();
        EXPECT_TRUE(waitUntil([&] { return view->state()->hasAppeared(); }));
        view->refreshNow();
        return view;
    }

    // The alert of this name once it is on screen; null when it does not come.
    static QMessageBox *shownAlert(const TemplatePanelView &view, const QString &name)
    {
        QMessageBox *alert = nullptr;
        // The result of the wait is not used: the same condition is tested again on return, so an
        // alert that never came, or came and was not visible, gives null. The lookup is repeated
        // in each try because the alert may not exist at first.
        waitUntil([&] {
            alert = view.findChild<QMessageBox *>(name);
            return alert && alert->isVisible();
        });
        return alert && alert->isVisible() ? alert : nullptr;
    }

    // A draft with a name on screen, held back from the selection of another template by its prompt.
    std::unique_ptr<TemplatePanelView> draftHeldBack(QMessageBox *&prompt)
    {
        // The order is what brings up the prompt: a draft, a panel on it, a name as content, and
        // then a navigation for the guard to refuse. The prompt handed back is a child of the
        // returned view, so it is valid while that view lives, and it is null if it did not open;
        // callers check it.
        templates->startDraftTemplate();
        auto view = show(QString::fromUtf8(TemplatesViewModel::draftTemplateId));
        view->state()->setEditName(QStringLiteral("Board prep"));
        router.selectTemplate(QStringLiteral("t1"));
        prompt = shownAlert(*view, QStringLiteral("templateUnsavedPrompt"));
        return view;
    }

    // This fixture builds on WindowTest and not on LibraryBackendTest, so it brings its own
    // server, toasts and client. Their order counts: members are destroyed from the bottom up, so
    // the view model goes first and the server last.
    HttpServer server;
    std::shared_ptr<RecordingToastPresenter> toasts = std::make_shared<RecordingToastPresenter>();
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    Router router;
    std::unique_ptr<TemplatesViewModel> templates;
};

// Position and width are measured against the field itself, so the test holds wherever the layout
// puts the settings. The second round opens the language list while the engine list is still open,
// which also covers the move from one field to the next.
TEST_F(TemplatePanelRenderTest, OpenListHangsFourPointsBelowItsFieldAtItsWidth)
{
    auto view = show("t1");
    view->state()->enterEditMode();
    view->refreshNow();
    for (const SettingFieldKind field : {SettingFieldKind::engine, SettingFieldKind::language}) {
        view->state()->toggleOpenField(field);
        view->refreshNow();
        QWidget *trigger = view->fieldTrigger(field);
        ASSERT_TRUE(trigger && test::liveChild<QWidget>(view.get(), QStringLiteral("templateOpenList")));
        // The trigger sits deeper in the widget tree than the list, so its position is mapped to
        // the panel before the two are compared.
        const QRect frame(trigger->mapTo(view.get(), QPoint(0, 0)), trigger->size());
        EXPECT_EQ(test::liveChild<QWidget>(view.get(), QStringLiteral("templateOpenList"))->x(), frame.x());
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. A field at y 100
        // with a height of 30 has its bottom at 129, and the list starts at 134, leaving four free
        // rows.
        EXPECT_EQ(test::liveChild<QWidget>(view.get(), QStringLiteral("templateOpenList"))->y(), frame.bottom() + 1 + 4);
        EXPECT_EQ(test::liveChild<QWidget>(view.get(), QStringLiteral("templateOpenList"))->width(), frame.width());
        EXPECT_LE(test::liveChild<QWidget>(view.get(), QStringLiteral("templateOpenList"))->height(), 260 + 10);
    }
    // The list casts its shadow 12 points down: the page just below the card is darker than far
    // below it, and the sides of the card's top stay clear.
    {
        // The language list is open at this point, so this click moves it to the engine field
        // rather than closing it.
        view->state()->toggleOpenField(SettingFieldKind::engine);
        view->refreshNow();
        QWidget *list = test::liveChild<QWidget>(view.get(), QStringLiteral("templateOpenList"));
        ASSERT_TRUE(list);
        const QImage page = renderWidget(*view, QStringLiteral("template-open-list-shadow"));
        const auto grey = [&](int x, int y) { return qGray(page.pixel(x, y)); };
        const int x = list->geometry().center().x();
        const int below = list->geometry().bottom() + 8;
        // The comparison needs a stretch of page that the shadow does not reach. Were the list too
        // near the panel's lower edge, the pixel read there would lie outside the picture.
        ASSERT_LT(below + 40, page.height()) << "the page must reach below the list's shadow";
        // The margin keeps tiny differences from counting as a shadow: the page 8 points below the
        // card must be at least four grey levels darker than the page 40 points further down.
        EXPECT_LT(grey(x, below), grey(x, below + 40) - 3) << "the list should cast a shadow below it";
        // Three points above the list is inside the four-point gap under the field. That spot may
        // be at most three levels darker than the clear page.
        EXPECT_GE(grey(x, list->geometry().top() - 3), grey(x, below + 40) - 3)
                << "the shadow falls down, not up over the field";
        view->state()->toggleOpenField(SettingFieldKind::engine);
    }
    // Another field's trigger moves the open list in one click; the same trigger closes it.
    view->state()->toggleOpenField(SettingFieldKind::folder);
    EXPECT_EQ(view->state()->openField(), SettingFieldKind::folder);
    view->state()->toggleOpenField(SettingFieldKind::folder);
    EXPECT_FALSE(view->state()->openField());
}

// Each AI engine of the list is shown by its own logo tile, in its colours, not the stand-in ring
// of a symbol the theme has no artwork for.
TEST_F(TemplatePanelRenderTest, TheEngineListShowsEachEnginesOwnLogo)
{
    auto view = show("t1");
    view->state()->enterEditMode();
    view->refreshNow();
    view->state()->toggleOpenField(SettingFieldKind::engine);
    view->refreshNow();
    ASSERT_TRUE(test::liveChild<QWidget>(view.get(), QStringLiteral("templateOpenList")));
    int logos = 0;
    for (QLabel *label : test::liveChild<QWidget>(view.get(), QStringLiteral("templateOpenList"))->findChildren<QLabel *>()) {
        // The list has other labels too, such as the ones with text. A logo is recognised by its
        // pixmap of 14 pixels in width.
        if (label->pixmap().isNull() || label->pixmap().width() != 14)
            continue;
        ++logos;
        const QImage image = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Soft edges are left out, as blended pixels could make a symbol of one colour
                // look like several. The mask then drops the alpha value, so one colour at two
                // strengths counts once.
                if (qAlpha(image.pixel(x, y)) > 200)
                    colours.insert(image.pixel(x, y) & 0xFFFFFF);
            }
        }
        EXPECT_GT(colours.size(), 2) << "a tinted symbol in one colour, not a logo";
    }
    // The loop would pass without a single check if it found no logo, so the count is tested as
    // well: show() offers two engines.
    EXPECT_EQ(logos, 2) << "one logo for each of the two engines";
}

TEST_F(TemplatePanelRenderTest, TypingKeepsTheFieldAndItsFocus)
{
    auto view = show("t1");
    view->state()->enterEditMode();
    view->refreshNow();
    view->state()->setEditName("Weekly 1:1 x");
    view->refreshNow();
    // The pointer is taken after a first edit, so both moments compared have unsaved changes and
    // differ by one letter alone. If a refresh rebuilt the field, the user would lose focus and
    // cursor with each key.
    QLineEdit *field = test::liveChild<QLineEdit>(view.get(), QStringLiteral("templateNameField"));
    ASSERT_TRUE(field);
    view->state()->setEditName("Weekly 1:1 xy");
    view->refreshNow();
    // Same pointer, same widget. The text check below makes sure the field was updated and not
    // just left alone.
    EXPECT_EQ(test::liveChild<QLineEdit>(view.get(), QStringLiteral("templateNameField")), field) << "no rebuild for a keystroke";
    EXPECT_EQ(field->text(), QStringLiteral("Weekly 1:1 xy"));
}

// Three points between the instruction's lines: in the text loaded, in a line typed after it, and
// after a chip has replaced the text.
TEST_F(TemplatePanelRenderTest, TheInstructionIsLineSpaced)
{
    auto view = show("t1");
    view->state()->enterEditMode();
    view->refreshNow();
    auto *editor = test::liveChild<QPlainTextEdit>(view.get(), QStringLiteral("templatePromptEditor"));
    ASSERT_TRUE(editor);
    // The editor is captured by reference because the variable is set again after the chip; a copy
    // would go on reading the earlier widget.
    const auto spacings = [&editor] {
        QList<double> found;
        // A text block is one paragraph of the document. One whose line height is of another kind
        // is reported as -1, so a height that happens to be 3 in another unit cannot pass for
        // three points of distance.
        for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
            const QTextBlockFormat format = block.blockFormat();
            found << (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight ? format.lineHeight() : -1);
        }
        return found;
    };
    EXPECT_EQ(spacings(), QList<double>({3})) << "the loaded instruction";
    // Works on a copy of the editor's cursor, which changes the document without the visible
    // cursor being moved there first. The new block is expected to take over the spacing of the
    // one before it.
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Then the owners"));
    EXPECT_EQ(spacings(), QList<double>({3, 3})) << "a line typed after it";
    // Undoes as far as the document allows. If applying the spacing were itself a step on the undo
    // stack, this would take it away from the loaded text too.
    while (editor->document()->isUndoAvailable())
        editor->undo();
    EXPECT_EQ(spacings(), QList<double>({3})) << "undoing everything typed keeps the spacing";
    view->state()->insertPromptChip(TemplatePanelState::promptChips().first());
    view->refreshNow();
    // The chip changes the text through the state, so the editor is looked up afresh in case the
    // refresh replaced it.
    editor = test::liveChild<QPlainTextEdit>(view.get(), QStringLiteral("templatePromptEditor"));
    ASSERT_TRUE(editor);
    const QList<double> afterChip = spacings();
    // How many lines the chip leads to does not matter here. The list cannot be empty, since a
    // text document has at least one block.
    EXPECT_TRUE(std::all_of(afterChip.begin(), afterChip.end(), [](double s) { return s == 3; }))
            << "the text a chip put in";
}

// The desktop's look switched while a template's name is being edited: the name field takes the
// new look's surface and text (it kept the old look's: a white box on the dark page).
TEST_F(TemplatePanelRenderTest, TheNameBeingEditedTakesALookChangedMeanwhile)
{
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        // Starts in the opposite look, so the panel is built with the old colours and the switch
        // happens with the field already open.
        setDark(!dark);
        auto view = show("t1");
        view->state()->enterEditMode();
        view->refreshNow();
        QLineEdit *field = test::liveChild<QLineEdit>(view.get(), QStringLiteral("templateNameField"));
        ASSERT_TRUE(field);
        // Has to be read before the switch, because the palette answers for the look in force.
        const int before = paletteColor(ColorToken::surfaceSecondary).lightness();
        setDark(dark);
        view->refreshNow();
        const QImage image = renderWidget(*view, dark ? QStringLiteral("template-name-editing-switched-dark")
                                                      : QStringLiteral("template-name-editing-switched-light"));
        // The field must be the same one as before: a field built anew would have the right
        // colours without ever having followed the change.
        ASSERT_EQ(test::liveChild<QLineEdit>(view.get(), QStringLiteral("templateNameField")), field) << "the field is the one being typed in";
        // What lies behind the name: the field's commonest colour.
        const QRect box(field->mapTo(view.get(), QPoint(0, 0)), field->size());
        // Four pixels are taken off at each side to leave out the border. The commonest lightness
        // is the fill, as the letters cover less of the field than the surface does.
        const int surface = commonestLightness(image, box.adjusted(4, 4, -4, -4));
        const int wanted = paletteColor(ColorToken::surfaceSecondary).lightness();
        // Asks which look the fill is nearer to instead of demanding an exact value, so a slight
        // difference in the drawing does not matter, while a field left in the old look fails.
        EXPECT_LT(std::abs(surface - wanted), std::abs(surface - before))
                << "the name's field is filled at lightness " << surface << ": the new look's is " << wanted
                << ", the old one's " << before;
    }
}

// In a narrow column (a large scale factor) the name wraps: the header grows with it, and every
// label and button keeps the height its text needs instead of being drawn over its neighbours.
// At the header's own minimum width its buttons stay whole beside the wrapped name.
TEST_F(TemplatePanelRenderTest, ANarrowColumnKeepsTheWrappedNameWhole)
{
    auto view = show("t1");
    auto *header = view->findChild<QWidget *>(QStringLiteral("templateHeader"));
    ASSERT_TRUE(header);
    // The header at its least width, plus room for a vertical scroll bar, which a panel this low
    // may need. Without that allowance the bar would squeeze the header below its own minimum.
    view->resize(header->minimumSizeHint().width() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent), 520);
    QCoreApplication::processEvents();
    renderWidget(*view, QStringLiteral("template-editor-narrow"));
    for (const char *button : {"templateEditButton", "templateDeleteButton"}) {
        auto *widget = view->findChild<QWidget *>(QString::fromLatin1(button));
        ASSERT_TRUE(widget);
        // Tests the whole rectangle of the button in the panel's coordinates, so a button cut off
        // at any edge fails, not just one out of sight.
        EXPECT_TRUE(view->rect().contains(QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size())))
                << button << " at " << widget->mapTo(view.get(), QPoint(0, 0)).x() << " in " << view->width();
    }
    auto *name = view->findChild<QLabel *>(QStringLiteral("templateName"));
    auto *meta = view->findChild<QLabel *>(QStringLiteral("templateMetaLine"));
    ASSERT_TRUE(name && meta);
    // Makes sure the test is testing something: at this width the name must take more than one and
    // a half line heights, so two lines at least. With a height of 20 the bound is 30 and two
    // lines need about 40.
    ASSERT_GT(name->heightForWidth(name->width()), name->fontMetrics().height() * 3 / 2) << "the name wraps here";
    // The lower edge of the name against the upper edge of the line under it, both mapped to the
    // panel, for the two may have different parents.
    EXPECT_LE(name->mapTo(view.get(), QPoint(0, name->height())).y(), meta->mapTo(view.get(), QPoint(0, 0)).y());
    const int checked = test::expectTextsWhole(*view, *view);
    // The helper returns how many texts it looked at. More than five shows that it found the
    // panel's labels and buttons and did not pass on an empty search.
    EXPECT_GT(checked, 5);
}

// A new template edited in the calendar's or the templates' detail column at a scale of 2 (about
// 450 points wide): every field of the editor lies inside the column (the settings' right column
// and the name's field ran out past its edge).
TEST_F(TemplatePanelRenderTest, TheEditorFitsANarrowColumn)
{
    templates->startDraftTemplate();
    auto view = show(QString::fromUtf8(TemplatesViewModel::draftTemplateId));
    view->resize(447, 520);
    view->refreshNow();
    QCoreApplication::processEvents();
    renderWidget(*view, QStringLiteral("template-editor-draft-narrow"));
    auto *hint = view->findChild<QWidget *>(QStringLiteral("templatePromptHint"));
    ASSERT_TRUE(hint);
    // Brings the hint into view for the second picture. The check of the edges below does not
    // depend on it.
    if (auto *scroll = view->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(hint);
    QCoreApplication::processEvents();
    renderWidget(*view, QStringLiteral("template-editor-draft-narrow-hint"));
    for (QWidget *widget : view->findChildren<QWidget *>()) {
        // isVisibleTo() also holds for widgets that are scrolled out of sight, so the whole editor
        // is measured and not just the part on screen. Widgets without a name are skipped, since a
        // failure could not say which one it was.
        if (!widget->isVisibleTo(view.get()) || widget->objectName().isEmpty())
            continue;
        const QRect place(widget->mapTo(view.get(), QPoint(0, 0)), widget->size());
        EXPECT_LE(place.right(), view->width()) << widget->objectName().toStdString() << " reaches " << place.right()
                                                << " (least width " << widget->minimumSizeHint().width() << ")";
    }
    templates->setDraftTemplate(std::nullopt);
}

// The texts of an alert's buttons as a person reads them, left to right.
QStringList buttonsLeftToRight(QMessageBox *alert)
{
    // The alert's own list need not follow the screen, because the button box arranges buttons by
    // role and platform. Sorting by the x position gives what the user sees, which requires an
    // alert already shown and laid out, as shownAlert() returns it.
    QList<QAbstractButton *> buttons = alert->buttons();
    std::stable_sort(buttons.begin(), buttons.end(), [alert](QAbstractButton *a, QAbstractButton *b) {
        return a->mapTo(alert, QPoint(0, 0)).x() < b->mapTo(alert, QPoint(0, 0)).x();
    });
    QStringList texts;
    for (QAbstractButton *button : buttons)
        texts << button->text();
    return texts;
}

TEST_F(TemplatePanelRenderTest, AlertButtonsStandInTheirOrder)
{
    const auto t = [](const char *key) { return editorText(QString::fromUtf8(key)); };
    {
        // Each alert has a block of its own, so the first panel is gone before the second one
        // opens.
        auto view = show("t1");
        view->state()->requestDelete();
        QMessageBox *alert = shownAlert(*view, QStringLiteral("templateDeleteConfirm"));
        ASSERT_TRUE(alert) << "the delete confirmation opens";
        EXPECT_EQ(buttonsLeftToRight(alert), QStringList({t("app.action.cancel"), t("app.action.delete")}))
                << "Cancel stands before Delete";
        // Rejecting the alert stands for Cancel. The wait shows that the state hears of it, so
        // that the question does not stay open there after the window has closed.
        alert->reject();
        EXPECT_TRUE(waitUntil([&] { return !view->state()->isDeleting(); }));
    }
    {
        QMessageBox *prompt = nullptr;
        auto view = draftHeldBack(prompt);
        ASSERT_TRUE(prompt) << "the unsaved-draft prompt opens";
        EXPECT_EQ(buttonsLeftToRight(prompt),
                  QStringList(
                          {t("template.detail.create_template"), t("template.detail.discard"), t("app.action.cancel")}))
                << "Create, Discard, Cancel";
        // Closed the same way as the delete question, and again the state has to follow: the
        // prompt's flag goes down.
        prompt->reject();
        EXPECT_TRUE(waitUntil([&] { return !view->state()->showUnsavedDraftPrompt(); }));
    }
}

TEST_F(TemplatePanelRenderTest, Renders)
{
    // The look is set before the panels are built, and the suffix keeps the pictures of the two
    // looks apart. The checks between the pictures make sure that the part to be drawn really is
    // there.
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        {
            auto view = show("t1");
            renderWidget(*view, QStringLiteral("template-editor-view") + suffix);
            view->state()->enterEditMode();
            view->state()->setEditContext(QStringLiteral("Summarise the call, list the decisions"));
            view->state()->toggleOpenField(SettingFieldKind::language);
            view->refreshNow();
            // The save bar belongs to the editing; without it the picture would show the wrong
            // state of the panel.
            ASSERT_TRUE(test::liveChild<QWidget>(view.get(), QStringLiteral("templateSaveBar")));
            renderWidget(*view, QStringLiteral("template-editor-edit") + suffix);
        }
        {
            templates->startDraftTemplate();
            auto view = show(QString::fromUtf8(TemplatesViewModel::draftTemplateId));
            view->state()->setEditName(QStringLiteral("Board prep"));
            view->state()->insertPromptChip(TemplatePanelState::promptChips().first());
            view->refreshNow();
            renderWidget(*view, QStringLiteral("template-editor-draft") + suffix);
            view->state()->openAddTag();
            view->refreshNow();
            ASSERT_TRUE(test::liveChild<QWidget>(view.get(), QStringLiteral("templateAddTagBackdrop")));
            renderWidget(*view, QStringLiteral("template-editor-add-tag") + suffix);
            view->state()->cancelAddTag();
            // Takes the draft away while its panel is still open. The panel must then say that the
            // template was not found instead of showing fields with nothing behind them.
            templates->setDraftTemplate(std::nullopt);
            view->refreshNow();
            EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("templateNotFound")));
            renderWidget(*view, QStringLiteral("template-editor-not-found") + suffix);
        }
    }
}

// On a real X server: the prompt for an unsaved draft has no title of its own, and the window
// manager shows the product's name on it ("murvane", the name of the program's files, before).
using X11TemplatePanel = TemplatePanelRenderTest;

// The alias gives the test a suite name of its own, so it can be picked apart from the other
// render tests while using the same fixture. On a platform other than xcb it is skipped.
TEST_F(X11TemplatePanel, TheUnsavedDraftPromptIsTitledWithTheProductName)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entry";
    // The application's names belong to the whole process, so they are kept here and put back at
    // the end for the tests that follow.
    const QString formerName = QCoreApplication::applicationName();
    const QString formerDisplayName = QGuiApplication::applicationDisplayName();
    // Comes before the panel and its prompt are made, so that the prompt's title is formed from
    // the product's name.
    nameApplication();
    QMessageBox *prompt = nullptr;
    auto view = draftHeldBack(prompt);
    ASSERT_TRUE(prompt);
    // winId() gives the X window's number, which is how an outside program can ask for this one
    // window.
    const QString id = QString::number(prompt->winId());
    QString title;
    // The title may reach the X server a little after the window is shown, so the question is
    // repeated until there is an answer.
    EXPECT_TRUE(waitUntil([&] {
        title = x11record::run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed();
        return !title.isEmpty();
    }));
    EXPECT_EQ(title, QStringLiteral("Murvane"));
    prompt->reject();
    QCoreApplication::setApplicationName(formerName);
    QGuiApplication::setApplicationDisplayName(formerDisplayName);
}

// The unsaved-draft prompt open over its window on a real X server with a window manager, at the
// scale of the entry that runs it: the tray's Start puts the window away with it, "Show
// Recordings" brings both back with the prompt above its window and holding the focus, and Escape
// reaches it (the draft stays).
using X11ScaledTemplatePrompt = TemplatePanelRenderTest;

TEST_F(X11ScaledTemplatePrompt, TheUnsavedDraftPromptComesBackAboveItsWindowAfterTheTraysStartAndShowRecordings)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entries";
    // Does not use draftHeldBack(): the panel has to be inside its managed window and active
    // before the prompt opens, so that the prompt takes the focus from that window.
    templates->startDraftTemplate();
    auto view = show(QString::fromUtf8(TemplatesViewModel::draftTemplateId));
    x11stacking::ManagedHostWindow host(*view, QSize(720, 820));
    ASSERT_TRUE(host.showActive()) << "the window never took the focus";
    view->state()->setEditName(QStringLiteral("Board prep"));
    router.selectTemplate(QStringLiteral("t1"));
    // Escape may end with the alert being deleted, not just hidden. The QPointer turns null in
    // that case, and the conditions below test it before using it.
    QPointer<QMessageBox> prompt = shownAlert(*view, QStringLiteral("templateUnsavedPrompt"));
    ASSERT_TRUE(prompt) << "the draft was left without its prompt";
    ASSERT_TRUE(waitUntil([&] { return prompt && x11stacking::isActiveOnTheDesktop(*prompt); }))
            << "the prompt never took the focus over its window";

    // The helper describes what went wrong on the way out and back; an empty text means that every
    // step it checks was passed.
    const QString failure = x11stacking::sheetRoundTripFailure(host.manager(), host.window(), *prompt);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The key goes through the X server and not straight to the widget, so it arrives only where
    // the desktop's focus really is.
    x11stacking::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !prompt || !prompt->isVisible(); })) << "Escape did not reach the prompt";
    EXPECT_FALSE(view->state()->showUnsavedDraftPrompt());
    EXPECT_EQ(view->state()->editName(), QStringLiteral("Board prep")) << "a cancelled prompt keeps the draft";
}

} // namespace template_panel_tests

namespace template_panel_tests {

// Adds nothing to WindowTest. It gives the small widgets a suite of their own, apart from the
// panel, and brings the scheduler that the fade is timed with.
class TemplateEditorPiecesTest : public WindowTest
{
};

TEST_F(TemplateEditorPiecesTest, DropdownRowAndEditableTag)
{
    // The first argument is hover, the second selection. The four calls cover all combinations,
    // and with neither the row has no fill at all, so the list's surface shows through.
    EXPECT_EQ(DropdownRow::fillFor(true, true).token, ColorToken::surfaceHover) << "hover wins over selection";
    EXPECT_EQ(DropdownRow::fillFor(true, false).token, ColorToken::surfaceHover);
    EXPECT_EQ(DropdownRow::fillFor(false, true).token, ColorToken::surfaceSelected);
    EXPECT_FALSE(DropdownRow::fillFor(false, false).isSet());
    int clicks = 0;
    DropdownRow row(false, [&clicks] { ++clicks; }, new QLabel(QStringLiteral("x")));
    row.resize(200, row.sizeHint().height());
    EXPECT_GE(row.minimumHeight(), 28);
    row.click();
    EXPECT_EQ(clicks, 1);

    int deletes = 0;
    EditableTagView tag(QStringLiteral("sales"), [&deletes] { ++deletes; });
    // Away from the pointer, so that only the events sent here change the hover.
    QCursor::setPos(0, 0);
    tag.move(400, 400);
    tag.show();
    auto *deleteControl = tag.findChild<QToolButton *>(QStringLiteral("tagDeleteControl"));
    auto *chipView = tag.findChild<TagChip *>();
    ASSERT_TRUE(deleteControl && chipView);
    EXPECT_FALSE(deleteControl->isVisible()) << "nothing to click at the corner without hover";
    // Sent by hand, because a test cannot count on a real pointer crossing the tag. sendEvent()
    // delivers it before returning, so the result can be checked on the next line.
    QEnterEvent enter(QPointF(2, 8), QPointF(2, 8), QPointF(2, 8));
    QApplication::sendEvent(&tag, &enter);
    EXPECT_TRUE(deleteControl->isVisible());
    // It fades in with the pointer over 0.1 s, ease-in-out.
    const double fade = EditableTagView::deleteFadeSeconds;
    EXPECT_EQ(Motion::opacity(deleteControl), 0.0) << "the control jumped in";
    // Time moves only when the test advances the scheduler, so the fade can be stopped half-way:
    // 0.05 s of 0.1 s, where the control must be neither hidden nor fully shown.
    scheduler.advance(fade / 2);
    EXPECT_GT(Motion::opacity(deleteControl), 0.0) << "the control should be part-way in";
    EXPECT_LT(Motion::opacity(deleteControl), 1.0) << "the control should be part-way in";
    // The second half plus one frame of a sixtieth of a second, so that the last step of the fade
    // is certain to have run.
    scheduler.advance(fade / 2 + 1.0 / 60);
    EXPECT_EQ(Motion::opacity(deleteControl), 1.0);
    const QRect chip = chipView->geometry();
    const QRect control = deleteControl->geometry();
    // The control sticks out of the chip's upper right corner by the same overhang to the right
    // and to the top. Both edges come from right(), so its off-by-one cancels out.
    EXPECT_EQ(control.right(), chip.right() + EditableTagView::overhang);
    EXPECT_EQ(control.top(), chip.top() - EditableTagView::overhang);
    deleteControl->click();
    EXPECT_EQ(deletes, 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tag, &leave);
    EXPECT_FALSE(tag.isHovered());
    // During the fade the control is still visible but must no longer take clicks, or a user
    // pointing elsewhere could delete a tag with a control that is on its way out.
    EXPECT_TRUE(deleteControl->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a fading control takes clicks";
    scheduler.advance(fade / 2);
    EXPECT_TRUE(deleteControl->isVisible()) << "it should fade out, not go at once";
    scheduler.advance(fade / 2 + 1.0 / 60);
    EXPECT_FALSE(deleteControl->isVisible()) << "it should be gone after its fade";

    WindowAdditions::setReducedMotionProvider([] { return true; });
    // The provider holds for the whole process. The guard takes it back however the test ends, so
    // that later tests see animations again.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    // With reduced motion no time is advanced between the event and the check: both ends of the
    // fade must be reached within the event itself.
    QApplication::sendEvent(&tag, &enter);
    EXPECT_EQ(Motion::opacity(deleteControl), 1.0) << "reduced motion shows the control at once";
    QApplication::sendEvent(&tag, &leave);
    EXPECT_FALSE(deleteControl->isVisible()) << "reduced motion takes the control away at once";
}

} // namespace template_panel_tests

#include "../Calendar/CalendarTestSupport.h"
#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Calendar/CalendarService.h"

namespace template_panel_tests {

// Runs the state on a real schedule view model fed by a fake source, with the clock held at 10:00
// on 4 March 2026. Each helper is declared after what it relies on, so that they are taken down in
// the reverse order.
TEST(TemplatePanelMeetings, UpcomingDaysLinksAndLabels)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    const QDateTime now(QDate(2026, 3, 4), QTime(10, 0));
    FakeClock clock(now.toUTC());
    ScopedClock scopedClock(clock);
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);
    FakeCalendarSource source;
    HelperCalendarEvent allDay = calendarTestEvent("holiday", now.addDays(1), 24 * 60);
    allDay.isAllDay = true;
    // Two occurrences a week apart with ids of their own and one series id in common. They show
    // the difference between linking an event and linking its series.
    HelperCalendarEvent weeklyA = calendarTestEvent("weekly-1", now.addDays(2));
    weeklyA.recurringEventIdentifier = QStringLiteral("series-weekly");
    HelperCalendarEvent weeklyB = calendarTestEvent("weekly-2", now.addDays(9));
    weeklyB.recurringEventIdentifier = QStringLiteral("series-weekly");
    // "last" starts exactly at the end of the window and must be in, "too-late" one minute after
    // it and must be out. The events are given out of order, so the order in the results is the
    // code's own work.
    source.all = {calendarTestEvent("at-now", now), calendarTestEvent("last", now.addSecs(TemplatePanelState::upcomingWindowSeconds)),
                  calendarTestEvent("too-late", now.addSecs(TemplatePanelState::upcomingWindowSeconds + 60)),
                  calendarTestEvent("later-today", now.addSecs(3 * 3600)), allDay, weeklyA, weeklyB};
    CalendarService service(CalendarService::Options{.api = &source});
    CalendarScheduleViewModel schedule(&service);
    ASSERT_TRUE(waitUntil([&] { return !schedule.events().isEmpty(); }));

    // No router and no template list are given: the calendar part of the state has to work from
    // the schedule alone.
    TemplatePanelState state({.templateId = "t1", .calendar = &schedule});
    // Turns each day into its event ids joined by commas, so one comparison checks the grouping,
    // the order of the days and the order within a day.
    const auto dayIds = [](const QList<UpcomingDay> &days) {
        QStringList ids;
        for (const UpcomingDay &day : days) {
            QStringList events;
            for (const HelperCalendarEvent &event : day.events)
                events << event.eventIdentifier;
            ids << events.join(u',');
        }
        return ids;
    };
    // Work leaves the all-day event out; both ends of the fourteen days count; one group per day.
    EXPECT_EQ(dayIds(state.computeUpcomingDays()), (QStringList{"at-now,later-today", "weekly-1", "weekly-2", "last"}));
    // The holiday on 5 March now stands as a day of its own between the 4th and the 6th. The other
    // groups stay as they were.
    state.selectEventFilter(EventFilter::all);
    EXPECT_EQ(dayIds(state.upcomingDays()), (QStringList{"at-now,later-today", "holiday", "weekly-1", "weekly-2", "last"}));
    EXPECT_FALSE(state.upcomingSummary().contains(editorText("template.detail.holidays_hidden")));
    state.selectEventFilter(EventFilter::work);
    // The note on hidden holidays is added at the end of the summary while the work filter is on,
    // and is absent when all events are shown.
    EXPECT_TRUE(state.upcomingSummary().endsWith(QStringLiteral(" \u00B7 ") + editorText("template.detail.holidays_hidden")));

    // A recurring occurrence links its series: every occurrence shows as linked, one click unlinks all.
    state.toggleEventLink(TemplatePanelState::linkId(weeklyA), false);
    // The set holds the series id and not "weekly-1", because linkId() prefers the series where an
    // event has one. That is why weeklyB counts as linked although it was never clicked.
    EXPECT_EQ(state.editEventIds(), QSet<QString>{"series-weekly"});
    EXPECT_TRUE(state.isLinked(weeklyB));
    EXPECT_TRUE(state.hasChanges());
    // A series linked by one occurrence's own id is listed, and its unlink removes both ids.
    state.toggleEventLink("weekly-2", false);
    // Ids with no event in the schedule, like "missing", are left out. The order follows the
    // events' start and not the ids passed in, so "at-now" comes before "weekly-2".
    const QList<HelperCalendarEvent> linked = state.linkedEvents({"weekly-2", "missing", "at-now"});
    ASSERT_EQ(linked.size(), 2);
    EXPECT_EQ(linked.first().eventIdentifier, QStringLiteral("at-now")) << "sorted by start";
    // At this point the set holds both "series-weekly" and "weekly-2". Removing one of them would
    // leave the event linked through the other, so a single unlink has to clear both.
    state.unlinkEvent(weeklyB);
    EXPECT_TRUE(state.editEventIds().isEmpty());

    EXPECT_EQ(TemplatePanelState::eventDayLabel(now.addSecs(3600), now), QStringLiteral("Today"));
    EXPECT_EQ(TemplatePanelState::eventDayLabel(now.addDays(1), now), QStringLiteral("Tomorrow"));
    // From the third day on the label is a date. The expected text is made with the default locale
    // as well, so the test does not depend on the language of the machine.
    EXPECT_EQ(TemplatePanelState::eventDayLabel(now.addDays(3), now), QLocale().toString(now.addDays(3), QStringLiteral("MMM d")));
}

// A day of the picker shows its full weekday, day and short month in the order and with the marks
// of the user's locale.
TEST(TemplatePanelMeetings, PickerDaysFollowTheLocalesOrder)
{
    const QDateTime monday(QDate(2026, 12, 28), QTime(0, 0));
    // The label is worked out anew inside the lambda for each locale, as it takes the locale from
    // the default in force and not from an argument. The cases differ in the order of day and
    // month and in the marks: "Dec 28", "28 Dec", "28. Dez.".
    test::expectInEachLocale({{QLocale(QLocale::English, QLocale::UnitedStates), "Monday, Dec 28"},
                              {QLocale(QLocale::English, QLocale::UnitedKingdom), "Monday, 28 Dec"},
                              {QLocale(QLocale::German, QLocale::Germany), "Montag, 28. Dez."}},
                             [&] { return TemplatePanelState::upcomingDayLabel(monday); });
}

} // namespace template_panel_tests
