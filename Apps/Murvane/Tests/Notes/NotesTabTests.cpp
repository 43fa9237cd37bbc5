// The recording's notes tab inside the recording detail, through the real recordings model against
// a loopback backend: newest note first, adding and editing (the text stays in the composer until
// the backend took it; a 500 or a dropped connection keeps it and says so), deleting the note under
// edit, the prep-notes segment from the outbox or the event, the rail against the bar by width,
// and renders in light and dark.
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/WindowTestFixture.h"

#include "MurvaneUI/Views/Motion.h"
#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/Notes/FormatShortcutTextView.h"
#include "Murvane/Notes/InteractiveNoteTextView.h"
#include "Murvane/Notes/MarkdownNoteInput.h"
#include "Murvane/Notes/NotesTabView.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"
#include "Murvane/Notes/PrepNotesEditor.h"
#include "Murvane/RecordingDetail/DetailPanelTabBar.h"
#include "Murvane/RecordingDetail/RecordingDetailLoader.h"
#include "Murvane/RecordingDetail/RecordingDetailPanelView.h"
#include "Murvane/Recordings/AnalysisUIModel.h"
#include "Murvane/Recordings/RecordingUIModel.h"

#include "MurvaneNavigation/Router.h"
#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvanePlatform/AudioPlayback/StreamingAudioPlayer.h"
#include "MurvaneUI/TextSize.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::RecordingDetail;

namespace notes_tab_tests {

using Block = Authorized::MurvaneAnalysis::Block;

// The ids of the note rows in the order the list shows them (rows of an earlier build wait for
// their deletion outside the list's layout).
QStringList rowIdsOf(QWidget &tab)
{
    // Walking the layout keeps the shown order and leaves out widgets that are children of the
    // list but no longer laid out, which findChildren would still return.
    QStringList ids;
    QLayout *rows = tab.findChild<QScrollArea *>(QStringLiteral("notesList"))->widget()->layout();
    for (int i = 0; i < rows->count(); ++i) {
        // A spacer item has no widget and other widgets carry no valid blockId property, so both
        // are passed over and the result holds note ids alone.
        if (QWidget *row = rows->itemAt(i)->widget(); row && row->property("blockId").isValid())
            ids.append(row->property("blockId").toString());
    }
    return ids;
}

// Without a time the note is still valid. The tests use that for n2 and for the replies that
// create or update a note.
Block noteBlock(const QString &id, const QString &text, std::optional<QDateTime> time = {})
{
    Block block;
    block.id = id;
    block.kind = Authorized::MurvaneAnalysis::BlockKind::note;
    block.content.value = Authorized::MurvaneAnalysis::Content::Note{{text, QStringLiteral("u1"), time, std::nullopt}};
    return block;
}

// A block that is no note. It sits between the two notes of serverRecording so that the expected
// ids n2, n1 also prove that other kinds are kept out of the list.
Block dividerBlock(const QString &id)
{
    Block block;
    block.id = id;
    block.kind = Authorized::MurvaneAnalysis::BlockKind::divider;
    block.content.value = Authorized::MurvaneAnalysis::Content::Divider{};
    return block;
}

// Wraps one block in the same envelope as the whole recording, and serves as the answer to both
// the creating POST and the updating PATCH.
QByteArray blockReply(const Block &block)
{
    return recordingsEnvelope(block.encode());
}

// Joins a loopback server, a client and the recordings model. Members are built in the order they
// are declared and destroyed in reverse, so whatever is lent by pointer or reference must stand
// above its user. The panels and tabs are locals of the tests and are gone before any member is.
class NotesTabTest : public WindowTest
{
protected:
    NotesTabTest()
        : activityScope(activity)
    {
        // The client member already exists when this body runs, yet its requests must reach the
        // loopback server, so this has to be set before the first request goes out.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        model = std::make_unique<Recordings::Model>(Recordings::Model::Options{.api = &client, .toasts = toasts});
        // The monitor is shared by the whole process, so the state is set here for each test
        // rather than taken from whatever ran before.
        NetworkMonitor::shared().applyReachability(QNetworkInformation::Reachability::Online);
    }

    // Builds r1 with the blocks n1, d1, n2 in that order. The later note n2 has no time and is
    // still expected above n1, so a test must not count on times to order the rows.
    Authorized::MurvaneRecording serverRecording(std::optional<QString> eventId = {})
    {
        Authorized::MurvaneRecording recording
                = makeServerRecording(QStringLiteral("r1"), QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC));
        Authorized::MurvaneRecording::Notes notes;
        notes.blocks = {noteBlock(QStringLiteral("n1"), QStringLiteral("First **note**"),
                                  QDateTime(QDate(2026, 3, 4), QTime(10, 5), Qt::UTC)),
                        dividerBlock(QStringLiteral("d1")), noteBlock(QStringLiteral("n2"), QStringLiteral("- [ ] follow up"))};
        recording.notes = notes;
        // Prep notes are looked up by the event id, so a recording built without one has neither
        // the segment bar nor the rail.
        if (eventId) {
            Authorized::CalendarMetadata calendar;
            calendar.eventId = eventId;
            calendar.title = QStringLiteral("Planning");
            calendar.start = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
            recording.calendar = calendar;
        }
        return recording;
    }

    // The detail on the notes tab, loaded.
    std::unique_ptr<RecordingDetailPanelView> openNotes(const Authorized::MurvaneRecording &recording)
    {
        // The answer is registered before the panel exists, so its load cannot reach the server
        // ahead of the route.
        server.on("GET", QStringLiteral("/api/recording/r1"), HttpReply::json(200, recordingsEnvelope(recording.encode())));
        auto panel = std::make_unique<RecordingDetailPanelView>(RecordingDetailPanelView::Options{
                .recordingId = QStringLiteral("r1"), .recordingsModel = model.get(), .router = &router, .player = &player});
        panel->resize(820, 560);
        panel->show();
        // ASSERT_TRUE returns from the function it stands in without a value, which a function
        // returning a panel does not allow, hence the lambda. A failure leaves just the lambda:
        // the test is marked failed but goes on, which is why callers check what they get from the
        // panel.
        [&] { ASSERT_TRUE(waitFor([&] { return panel->state() == RecordingDetailPanelView::State::loaded; })); }();
        panel->tabBar()->select(DetailPanelTab::notes);
        return panel;
    }

    // Gives null when the notes tab is not in the panel's content, so callers assert on it before
    // use.
    static NotesTabView *tabOf(RecordingDetailPanelView &panel)
    {
        return panel.tabContent()->findChild<NotesTabView *>(QStringLiteral("notesTab"));
    }

    // The keys go to the editor inside the composer as real key events, after it has the focus.
    // The text lands at the cursor and adds to what is there instead of replacing it.
    static void type(MarkdownNoteInput &composer, const QString &text)
    {
        composer.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor"))->setFocus();
        QTest::keyClicks(composer.findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor")), text);
    }

    // Counts exact matches of method and path among the requests that have arrived. One still on
    // its way is not included, so callers poll this through waitFor.
    int requestsTo(const QByteArray &method, const QString &path) const
    {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.method == method && request.path == path;
        return count;
    }

    // Must stay equal to the user id the tests pass to PrepNoteOutbox::save, or the tab would look
    // in another user's outbox. The provider below reads it through this at each call, so it has
    // to be declared first.
    std::optional<QString> user = QStringLiteral("user-a");
    PrepNoteOutbox::ScopedUserProvider scopedUser{[this] { return user; }};
    HttpServer server;
    // Declared ahead of activityScope, which the constructor builds from it.
    FakeSystemActivity activity;
    ScopedSystemActivity activityScope;
    // Shared with the model, so a test can read here the toasts that the model's failures raise.
    std::shared_ptr<RecordingToastPresenter> toasts = std::make_shared<RecordingToastPresenter>();
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    // A pointer, because the model is made in the constructor's body, after the base URL is set.
    // It holds the address of client and, standing below it, is destroyed first.
    std::unique_ptr<Recordings::Model> model;
    Router router;
    MurvanePlayerAsync player;
};

} // namespace notes_tab_tests

using namespace notes_tab_tests;

TEST_F(NotesTabTest, TheDetailsNotesTabListsNotesNewestFirstAndAddsOneOnceTheBackendHasIt)
{
    auto panel = openNotes(serverRecording());
    NotesTabView *tab = tabOf(*panel);
    ASSERT_NE(tab, nullptr);
    // The divider d1 gets no row, and n2, the later block, comes first.
    EXPECT_EQ(rowIdsOf(*tab), (QStringList{QStringLiteral("n2"), QStringLiteral("n1")}));
    EXPECT_FALSE(tab->findChild<QWidget *>(QStringLiteral("notesSegmentBar"))->isVisible());
    EXPECT_FALSE(tab->findChild<QWidget *>(QStringLiteral("notesRail"))->isVisible());
    // The note without a time has no time line.
    QList<QWidget *> rows = tab->notesList()->widget()->findChildren<QWidget *>(QStringLiteral("noteRow"));
    int times = 0;
    for (QWidget *row : rows)
        times += row->findChild<QWidget *>(QStringLiteral("noteRowTime")) != nullptr;
    EXPECT_EQ(times, 1);

    const Block created = noteBlock(QStringLiteral("n3"), QStringLiteral("Ship it"));
    server.on("POST", QStringLiteral("/api/recording/r1/note"), HttpReply::json(200, blockReply(created)));
    // The blanks around the text test the trimming: the request must carry "Ship it" alone, while
    // the composer may keep the blanks until the answer, so the check below trims before
    // comparing.
    type(*tab->findChild<MarkdownNoteInput *>(), QStringLiteral("  Ship it  "));
    QTest::keyClick(tab->findChild<FormatShortcutTextView *>(QStringLiteral("noteComposerEditor")), Qt::Key_Return);
    // Checked before waitFor lets the event loop run, while the answer cannot have been handled
    // yet.
    EXPECT_TRUE(tab->isSending());
    // Until the answer the text stays where the user wrote it.
    EXPECT_EQ(tab->findChild<MarkdownNoteInput *>()->text().trimmed(), QStringLiteral("Ship it"));
    ASSERT_TRUE(waitFor([&] { return !tab->isSending(); }));
    EXPECT_EQ(tab->findChild<MarkdownNoteInput *>()->text(), QString());
    // The row appears under the id from the reply, n3. The client had no id of its own to show.
    EXPECT_EQ(rowIdsOf(*tab).first(), QStringLiteral("n3"));
    // Asserted before the body is read. It also shows that adding a note is not followed by a
    // fetch of the whole recording up to this point.
    ASSERT_EQ(server.requests().last().path, QStringLiteral("/api/recording/r1/note"));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests().last().body).object().value(QStringLiteral("text")),
              QStringLiteral("Ship it"));
    EXPECT_EQ(eventsNamed(QStringLiteral("app_recording")).last().value(QStringLiteral("meta.info")),
              QStringLiteral("Add Note"));

    // Blank text sends nothing.
    const int before = server.requestCount();
    type(*tab->findChild<MarkdownNoteInput *>(), QStringLiteral("   "));
    tab->submit();
    EXPECT_FALSE(tab->isSending());
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(NotesTabTest, AFailedCreateOrUpdateKeepsTheTextAndSaysSo)
{
    auto panel = openNotes(serverRecording());
    NotesTabView *tab = tabOf(*panel);
    ASSERT_NE(tab, nullptr);
    server.on("POST", QStringLiteral("/api/recording/r1/note"),
              HttpReply::json(500, errorBody(1000, "internal_server_error")));
    type(*tab->findChild<MarkdownNoteInput *>(), QStringLiteral("Keep me"));
    tab->submit();
    ASSERT_TRUE(waitFor([&] {
        // Each poll moves the test's scheduler on by half a second, so waits that run on it before
        // the send is given up come due. The sends that succeed are awaited without this.
        scheduler.advance(0.5);
        return !tab->isSending();
    }));
    EXPECT_EQ(tab->findChild<MarkdownNoteInput *>()->text(), QStringLiteral("Keep me"));
    // The list is unchanged after the failure: no row was put in ahead of the answer and left
    // behind.
    EXPECT_EQ(rowIdsOf(*tab), (QStringList{QStringLiteral("n2"), QStringLiteral("n1")}));
    ASSERT_FALSE(toasts->toasts.isEmpty());
    EXPECT_EQ(toasts->toasts.last().style, Recordings::ToastStyle::failure);

    // Editing while a draft is in the composer shows the note, and a dropped connection keeps the
    // edit and the edit state.
    tab->edit(QStringLiteral("n1"));
    // The composer holds the note's markdown source, asterisks included, and the draft "Keep me"
    // has been replaced.
    EXPECT_EQ(tab->findChild<MarkdownNoteInput *>()->text(), QStringLiteral("First **note**"));
    EXPECT_EQ(tab->editingBlockId(), std::optional<QString>(QStringLiteral("n1")));
    EXPECT_TRUE(tab->findChild<QWidget *>(QStringLiteral("notesEditingBanner"))->isVisible());
    server.on("PATCH", QStringLiteral("/api/recording/r1/note/n1"), HttpReply::closeWithoutAnswer());
    type(*tab->findChild<MarkdownNoteInput *>(), QStringLiteral(" more"));
    // Read back rather than spelled out, since the place where " more" lands depends on where the
    // edit left the cursor.
    const QString edited = tab->findChild<MarkdownNoteInput *>()->text();
    // Kept so that the check after the wait can demand exactly one more toast for the dropped
    // save, on top of the one from the failed create.
    const int failures = int(toasts->toasts.size());
    tab->submit();
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(0.5);
        return !tab->isSending();
    }));
    EXPECT_EQ(tab->findChild<MarkdownNoteInput *>()->text(), edited);
    EXPECT_EQ(tab->editingBlockId(), std::optional<QString>(QStringLiteral("n1")));
    EXPECT_EQ(int(toasts->toasts.size()), failures + 1);
    // The event is there although the save has failed, so it counts the user's action and not its
    // success.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_recording")).last().value(QStringLiteral("meta.info")),
              QStringLiteral("Edit Note"));

    // The server answers again: the same Save goes through and the edit ends.
    server.on("PATCH", QStringLiteral("/api/recording/r1/note/n1"),
              HttpReply::json(200, blockReply(noteBlock(QStringLiteral("n1"), edited))));
    // No new call to edit is needed: the failed save left both the note's id and the text in
    // place.
    tab->submit();
    ASSERT_TRUE(waitFor([&] { return !tab->isSending(); }));
    EXPECT_EQ(tab->editingBlockId(), std::nullopt);
    // Ending the edit leaves an empty composer. The draft that the edit replaced does not come
    // back.
    EXPECT_EQ(tab->findChild<MarkdownNoteInput *>()->text(), QString());
}

TEST_F(NotesTabTest, DeletingTheNoteUnderEditEndsTheEdit)
{
    auto panel = openNotes(serverRecording());
    NotesTabView *tab = tabOf(*panel);
    ASSERT_NE(tab, nullptr);
    server.on("DELETE", QStringLiteral("/api/recording/r1/note/n2"), HttpReply::json(200, R"({"data":true})"));
    tab->edit(QStringLiteral("n2"));
    ASSERT_EQ(tab->editingBlockId(), std::optional<QString>(QStringLiteral("n2")));
    // Collected after edit has been called, so the buttons belong to the rows as they stand during
    // the edit.
    QList<QPushButton *> deletes = tab->notesList()->widget()->findChildren<QPushButton *>(QStringLiteral("noteRowDelete"));
    ASSERT_EQ(deletes.size(), 2);
    // The first row is the newest note, n2.
    QTest::mouseClick(deletes.first(), Qt::LeftButton);
    // These three checks run without waiting: the edit, the text and the row go at the click
    // itself, ahead of the server's answer. The request is awaited only afterwards.
    EXPECT_EQ(tab->editingBlockId(), std::nullopt);
    EXPECT_EQ(tab->findChild<MarkdownNoteInput *>()->text(), QString());
    EXPECT_EQ(rowIdsOf(*tab), QStringList{QStringLiteral("n1")});
    ASSERT_TRUE(waitFor([&] { return requestsTo("DELETE", QStringLiteral("/api/recording/r1/note/n2")) == 1; }));
    EXPECT_EQ(eventsNamed(QStringLiteral("app_recording")).last().value(QStringLiteral("meta.info")),
              QStringLiteral("Delete Note"));
}

TEST_F(NotesTabTest, PrepNotesComeFromTheOutboxFirstThenTheEvent)
{
    auto panel = openNotes(serverRecording(QStringLiteral("ev1")));
    // Owned by the panel's loader, so the panel must outlive the tabs made below, which are
    // separate from the one inside it.
    MurvaneModelsUI::Recording *recording = panel->loader()->recording();
    ASSERT_NE(recording, nullptr);
    // Captured by reference in the lookup below, so assigning to it changes what a tab finds
    // without a new lookup being written.
    std::optional<QString> stored = QStringLiteral("From the **event**");
    auto makeTab = [&] {
        auto tab = std::make_unique<NotesTabView>(NotesTabView::Options{
                .recording = recording,
                .recordingsModel = model.get(),
                .storedPrepNote = [&](const QString &id) { return id == u"ev1" ? stored : std::nullopt; }});
        // 600 is below the 688 at which the rail fits, so the prep notes are offered through the
        // segment bar.
        tab->resize(600, 480);
        tab->show();
        return tab;
    };
    // No value and an empty string mean different things here. An empty pending note overrides the
    // event's note and hides the segment, while an empty stored note still shows it, with empty
    // text.
    struct Case
    {
        const char *name;
        std::optional<QString> pending;
        std::optional<QString> stored;
        std::optional<QString> shown;
    };
    const QList<Case> cases{
            {"the event's note", std::nullopt, QStringLiteral("From the **event**"), QStringLiteral("From the **event**")},
            {"a pending note wins", QStringLiteral("Pending"), QStringLiteral("From the **event**"), QStringLiteral("Pending")},
            {"an empty pending note hides the segment", QString(), QStringLiteral("From the **event**"), std::nullopt},
            {"an empty stored note still offers it", std::nullopt, QString(), QString()},
            {"no note anywhere", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the tab is made, and for the no-pending cases as an empty outbox, so that
        // the pending note of the case before does not carry over.
        PrepNoteOutbox::save(c.pending ? PrepNoteOutbox::Outbox{{QStringLiteral("ev1"), *c.pending}} : PrepNoteOutbox::Outbox{},
                             QStringLiteral("user-a"));
        stored = c.stored;
        auto tab = makeTab();
        EXPECT_EQ(tab->prepNotes(), c.shown);
        EXPECT_EQ(tab->findChild<QWidget *>(QStringLiteral("notesSegmentBar"))->isVisible(), c.shown.has_value());
        // Without prep notes there is no segment to select, so the checks below do not apply.
        if (!c.shown)
            continue;
        tab->selectSegment(NotesTabView::Segment::prep);
        EXPECT_EQ(tab->findChild<PrepNotesReadOnlyView *>(QStringLiteral("prepNotesReadOnly"))->markdown(), *c.shown);
        EXPECT_TRUE(tab->findChild<PrepNotesReadOnlyView *>(QStringLiteral("prepNotesReadOnly"))->isVisible());
        EXPECT_FALSE(tab->findChild<MarkdownNoteInput *>()->isVisible());
    }
    // Every press of the prep item is counted.
    stored = QStringLiteral("x");
    PrepNoteOutbox::save({}, QStringLiteral("user-a"));
    auto tab = makeTab();
    // The cases above switched segments too, so the record is emptied to let the two presses be
    // counted from zero.
    analytics->events.clear();
    QPushButton *prep = tab->findChild<QWidget *>(QStringLiteral("notesSegmentBar"))->findChild<QPushButton *>(QStringLiteral("barSegmentPrep"));
    ASSERT_NE(prep, nullptr);
    QTest::mouseClick(prep, Qt::LeftButton);
    // The segment is already selected by now, and the press must still add a second event.
    QTest::mouseClick(prep, Qt::LeftButton);
    QList<QVariantMap> opened = eventsNamed(QStringLiteral("app_chat"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].value(QStringLiteral("meta.info")), QStringLiteral("Open Prep Notes"));
    // The event id and a start time in seconds since 1970: 10:00 UTC on 4 March 2026 is
    // 1772618400. The fixture gives the recording and its event the same time, so a change to it
    // changes this text.
    EXPECT_EQ(opened[0].value(QStringLiteral("metadata")), QStringLiteral("ev1_1772618400"));
    // The guided tour finds the prep segment.
    WalkthroughManager manager;
    WalkthroughContainer container(tab->window(), manager);
    const QHash<QString, QRectF> anchors = container.anchors();
    ASSERT_TRUE(anchors.contains(QStringLiteral("prep_tab"))) << "the prep segment carries the tour's prep_tab anchor";
    // The anchor must cover the button itself, not the bar around it.
    EXPECT_EQ(anchors.value(QStringLiteral("prep_tab")).size(), QSizeF(prep->size()));
}

TEST_F(NotesTabTest, TheRailNeedsTheThresholdWidthAndComesAMomentAfterAWidening)
{
    auto panel = openNotes(serverRecording(QStringLiteral("ev1")));
    MurvaneModelsUI::Recording *recording = panel->loader()->recording();
    // The threshold depends on the text size. The widths below are all set relative to it, so only
    // the next line ties them to 688.
    const int threshold = NotesTabView::railThreshold(TextSize::medium);
    EXPECT_EQ(threshold, 688);
    auto make = [&](int width) {
        auto tab = std::make_unique<NotesTabView>(NotesTabView::Options{
                .recording = recording,
                .recordingsModel = model.get(),
                .storedPrepNote = [](const QString &) { return std::optional<QString>(QStringLiteral("prep")); }});
        tab->resize(width, 400);
        tab->show();
        return tab;
    };
    // Shown at a width: at once.
    EXPECT_FALSE(make(threshold - 1)->railFitsWidth());
    auto tab = make(threshold);
    EXPECT_TRUE(tab->railFitsWidth());
    EXPECT_TRUE(tab->findChild<QWidget *>(QStringLiteral("notesRail"))->isVisible());
    // The two exclude each other: with room for the rail, the prep notes need no segment.
    EXPECT_FALSE(tab->findChild<QWidget *>(QStringLiteral("notesSegmentBar"))->isVisible());
    // Narrowing hides it at once; widening brings it 0.3 s later, unless it narrows meanwhile.
    tab->resize(threshold - 100, 400);
    EXPECT_FALSE(tab->railFitsWidth());
    tab->resize(threshold + 50, 400);
    scheduler.advance(0.2);
    EXPECT_FALSE(tab->railFitsWidth());
    tab->resize(threshold - 10, 400);
    // The reveal was called off: it never comes.
    scheduler.advance(1);
    EXPECT_FALSE(tab->railFitsWidth());
    tab->resize(threshold + 10, 400);
    // 0.29 and then 0.02 close in on the 0.3 s from both sides. The widening starts the full wait
    // again, with nothing taken over from the reveal that was called off.
    scheduler.advance(0.29);
    EXPECT_FALSE(tab->railFitsWidth());
    scheduler.advance(0.02);
    EXPECT_TRUE(tab->railFitsWidth());
    // The rail that comes fades in, ease-out over 0.25 s: most of the way in its first half.
    QWidget *rail = tab->findChild<QWidget *>(QStringLiteral("notesRail"));
    EXPECT_TRUE(rail->isVisible());
    // Only about 0.01 s has passed since the reveal, so the rail is already visible but still
    // close to transparent.
    EXPECT_LT(Motion::opacity(rail), 0.2);
    scheduler.advance(NotesTabView::railRevealDuration / 2);
    // A linear fade would be only a little past one half here, so 0.6 tells the ease-out from it.
    EXPECT_GT(Motion::opacity(rail), 0.6);
    EXPECT_LT(Motion::opacity(rail), 1.0);
    // The extra sixtieth of a second leaves room for one more frame, so that the last step of the
    // fade falls at or after its end and the opacity is exactly 1.
    scheduler.advance(NotesTabView::railRevealDuration / 2 + 1.0 / 60);
    EXPECT_EQ(Motion::opacity(rail), 1.0);
    // Under reduced motion it is there at once.
    tab->resize(threshold - 10, 400);
    EXPECT_TRUE(rail->isHidden());
    // Set while the rail is hidden, so it applies to the next reveal. It removes the fade but not
    // the 0.3 s delay, which still has to be passed below.
    appearance.setReducedMotion(true);
    tab->resize(threshold + 10, 400);
    scheduler.advance(0.31);
    EXPECT_TRUE(rail->isVisible());
    EXPECT_EQ(Motion::opacity(rail), 1.0);
}

TEST_F(NotesTabTest, RendersInLightAndDark)
{
    // The sample mixes a plain line, a ticked and an open checkbox, bold text and a link, so one
    // render covers them all. Being in the outbox, it is found even by the tab whose lookup
    // returns nothing.
    PrepNoteOutbox::save({{QStringLiteral("ev1"), QStringLiteral("Agenda\n- [x] budget\n- [ ] **hiring** https://example.com/plan")}},
                         QStringLiteral("user-a"));
    auto panel = openNotes(serverRecording(QStringLiteral("ev1")));
    MurvaneModelsUI::Recording *recording = panel->loader()->recording();
    for (bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        NotesTabView mine({.recording = recording, .recordingsModel = model.get(), .storedPrepNote = [](const QString &) {
                               return std::optional<QString>();
                           }});
        mine.resize(720, 420);
        mine.show();
        // Puts the composer into its edit state, so the picture includes the banner and a filled
        // editor.
        mine.edit(QStringLiteral("n1"));
        QCoreApplication::processEvents();
        renderWidget(mine, QStringLiteral("notes-tab-") + suffix);
        NotesTabView prep({.recording = recording, .recordingsModel = model.get()});
        prep.resize(720, 300);
        prep.show();
        prep.selectSegment(NotesTabView::Segment::prep);
        QCoreApplication::processEvents();
        const QImage image = renderWidget(prep, QStringLiteral("notes-tab-prep-") + suffix);
        EXPECT_FALSE(image.isNull());
    }
}

// A notes tab open through a switch of appearance shows its notes and prep notes in the text
// colour of the look it is in: the texts kept the colour they were filled with.
TEST_F(NotesTabTest, NotesFollowASwitchOfAppearance)
{
    // The outbox alone supplies the prep notes; the tabs below are given no lookup.
    PrepNoteOutbox::save({{QStringLiteral("ev1"), QStringLiteral("Agenda\n- [ ] hiring")}}, QStringLiteral("user-a"));
    auto panel = openNotes(serverRecording(QStringLiteral("ev1")));
    MurvaneModelsUI::Recording *recording = panel->loader()->recording();
    for (const bool startDark : {false, true}) {
        SCOPED_TRACE(startDark ? "dark to light" : "light to dark");
        // The look is set before the tabs are built, so their texts are first filled with the
        // colours that the later switch has to replace.
        setDark(startDark);
        NotesTabView tab({.recording = recording, .recordingsModel = model.get()});
        tab.resize(720, 420);
        tab.show();
        NotesTabView prepTab({.recording = recording, .recordingsModel = model.get()});
        prepTab.resize(720, 300);
        prepTab.show();
        prepTab.selectSegment(NotesTabView::Segment::prep);
        QCoreApplication::processEvents();
        setDark(!startDark);
        // Rows replaced by the new look go at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // processEvents by itself leaves deferred deletions waiting, so without the call above the
        // replaced rows would still be found by findChildren below and be checked with their old
        // colour.
        QCoreApplication::processEvents();
        const QString look = startDark ? QStringLiteral("light") : QStringLiteral("dark");
        // The inkiest pixel of a text against the page just left of it.
        const auto contrastOf = [](const QImage &image, QWidget &root, QWidget &text) {
            // The text's area in the coordinates of the rendered tab, used directly as pixel
            // positions in the image.
            const QRect onRoot(text.mapTo(&root, QPoint(0, 0)), text.size());
            const QColor page = image.pixelColor(onRoot.left() - 3, onRoot.center().y());
            // 1 is the ratio of a colour with itself, the lowest there is, so a text that cannot
            // be told from the page stays at 1.
            double best = 1;
            for (int y = onRoot.top(); y <= onRoot.bottom(); ++y)
                for (int x = onRoot.left(); x < std::min(onRoot.right(), onRoot.left() + 200); ++x)
                    best = std::max(best, contrastRatio(image.pixelColor(x, y), page));
            // The highest ratio is what counts, since the smoothed edges of letters blend into the
            // page and only their cores show the full text colour.
            return best;
        };
        QImage image = renderWidget(tab, QStringLiteral("notes-tab-switched-to-") + look);
        const QList<InteractiveNoteTextView *> notes = tab.findChildren<InteractiveNoteTextView *>();
        ASSERT_FALSE(notes.isEmpty());
        for (InteractiveNoteTextView *note : notes) {
            // The last character (a checklist line starts with its box).
            QTextCursor last(note->document());
            // charFormat describes the character before the cursor, so at the end of the document
            // it gives the format of the last character.
            last.movePosition(QTextCursor::End);
            EXPECT_EQ(last.charFormat().foreground().color(), QGuiApplication::palette().color(QPalette::Text));
            // The format check alone would miss a colour that is set but not painted. Dark text
            // left on a page that has turned dark would score far below 7.
            EXPECT_GE(contrastOf(image, tab, *note), 7.0) << note->toPlainText().toStdString();
        }
        image = renderWidget(prepTab, QStringLiteral("notes-tab-prep-switched-to-") + look);
        auto *prep = prepTab.findChild<PrepNotesReadOnlyView *>(QStringLiteral("prepNotesReadOnly"));
        ASSERT_TRUE(prep);
        ASSERT_TRUE(prep->isVisible());
        // The prep view is judged by its pixels alone, so it must be visible, as asserted above,
        // for the measured area to hold its text.
        EXPECT_GE(contrastOf(image, prepTab, *prep), 7.0) << "the prep notes";
    }
}
