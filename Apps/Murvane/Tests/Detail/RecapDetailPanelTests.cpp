// The recap detail against a scripted backend on 127.0.0.1: it opens, deletes (and a refused
// delete puts the recap back), asks once after a failure of its own request, keeps its ticks in
// the preferences without asking the backend, and reports a mail program that did not start.
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/WindowTestFixture.h"
#include "DetailPanelParts.h"

#include "Murvane/Detail/RecapDetailPanelView.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecapViewModel.h"
#include "Murvane/Recordings/RecordingPreview.h"

#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

namespace murvane::test::recap_detail_panel_tests {

using namespace murvane::Detail;

// Builds one recap as the backend answers it. Only the id varies; the rest is fixed and other
// tests lean on it: the single task block t1 gives the tick box recapTick_t1 and a completed count
// of 1/1, and the recording r1 gives the card recapRecording_r1.
QJsonObject recapJson(const QString &id, bool withRecordings = true)
{
    QJsonObject recap{{QStringLiteral("id"), id},
                      {QStringLiteral("title"), QStringLiteral("Week 12")},
                      {QStringLiteral("from"), QStringLiteral("2026-03-16T00:00:00Z")},
                      {QStringLiteral("to"), QStringLiteral("2026-03-23T00:00:00Z")},
                      {QStringLiteral("kind"), QStringLiteral("weekly")},
                      {QStringLiteral("blocks"),
                       QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("t1")},
                                              {QStringLiteral("kind"), QStringLiteral("task")},
                                              {QStringLiteral("content"),
                                               QJsonObject{{QStringLiteral("name"), QStringLiteral("Send the deck")},
                                                           {QStringLiteral("context"), QString()},
                                                           {QStringLiteral("links"), QJsonArray()}}}}}}};
    // With the flag off the key is absent altogether, not an empty array, so a test can check how
    // an answer without any recordings list is read.
    if (withRecordings)
        recap.insert(QStringLiteral("recordings"),
                     QJsonArray{QJsonObject{{QStringLiteral("rid"), QStringLiteral("r1")},
                                            {QStringLiteral("time"), QStringLiteral("2026-03-17T09:00:00Z")},
                                            {QStringLiteral("duration"), 1800},
                                            {QStringLiteral("title"), QStringLiteral("Stand-up")}}});
    return recap;
}

// Gives the panel a real model, router and tick store, and replaces its ways out (toasts, mail,
// clipboard, the delete question) with lambdas that record the call or return a scripted answer.
class RecapDetailPanelTest : public RecordingsBackendTest
{
protected:
    // The options point at the fixture's members and the lambdas capture this, so a panel must not
    // outlive the fixture; the tests keep their panels as locals. mailWorks and confirm are read
    // when the lambda runs, so a test can change them after the panel is built.
    RecapDetailPanelView::Options options(const QString &id)
    {
        // Designated initialisers must follow the order in which Options declares its fields, so
        // an added field goes in at its declared place.
        return {.recapId = id,
                .recaps = &recaps,
                .router = &router,
                .completions = &completions,
                .showToast = [this](bool failure, const QString &title) { panelToasts.append({failure, title}); },
                .openMailURL = [this](const QUrl &url) { mailed.append(url); return mailWorks; },
                .copyText = [this](const QString &text) { copied.append(text); },
                .confirmDelete = [this](QWidget *) { return confirm; }};
    }
    // Counts by exact path and ignores the method: a GET and a DELETE of /api/recap/rc1 count as
    // 2, while the list request to /api/recap is not counted with them.
    int requestsTo(const QString &path) const
    {
        int n = 0;
        for (const HttpRequest &request : server.requests())
            n += request.path == path ? 1 : 0;
        return n;
    }

    // The model reports its failures to the base fixture's toasts; what the panel itself reports
    // goes to panelToasts. A test has to look in the right one of the two.
    RecapViewModel recaps{{.api = &client, .toasts = toasts}};
    Router router;
    Recordings::CompletedActionStore completions;
    // Each pair holds the failure flag first, then the title.
    QList<std::pair<bool, QString>> panelToasts;
    QList<QUrl> mailed;
    QStringList copied;
    // The result openMailURL gives back. The address is recorded before this is returned, so
    // mailed grows for a failed start too.
    bool mailWorks = true;
    bool confirm = true;
};

TEST_F(RecapDetailPanelTest, OpensShowsItsHeaderAndDeletes)
{
    server.on("GET", QStringLiteral("/api/recap/rc1"), HttpReply::json(200, recordingsEnvelope(recapJson(QStringLiteral("rc1")))));
    server.on("GET", QStringLiteral("/api/recap"), HttpReply::json(200, recordingsEnvelope(QJsonArray{recapJson(QStringLiteral("rc1"))})));
    server.on("DELETE", QStringLiteral("/api/recap/rc1"), HttpReply::json(200, recordingsEnvelope(true)));
    // The list is loaded first so that the delete has an entry to take out; with an empty list the
    // check after requestDelete would hold without any delete.
    recaps.fetchRecaps();
    ASSERT_TRUE(recordingsWaitUntil([&] { return recaps.recaps().size() == 1; }));
    router.selectRecap(QStringLiteral("rc1"));
    RecapDetailPanelView panel(options(QStringLiteral("rc1")));
    // No wait has run since the panel was built, so the answer to its request has not been handled
    // yet.
    EXPECT_FALSE(panel.isLoaded());
    ASSERT_TRUE(recordingsWaitUntil([&] { return panel.isLoaded() && shownRecapPage(&panel); }));
    auto *count = panel.findChild<QLabel *>(QStringLiteral("recapRecordingsCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->text().contains(u'1'));
    EXPECT_NE(panel.findChild<QLabel *>(QStringLiteral("recapDuration")), nullptr);
    panel.copyWebLink();
    ASSERT_EQ(copied.size(), 1);
    EXPECT_TRUE(copied.first().contains(QStringLiteral("rc1")));
    panel.requestDelete();
    // Checked without a wait in between: the recap leaves the list and the selection is cleared at
    // once, before the backend has answered the delete.
    EXPECT_TRUE(recaps.recaps().isEmpty());
    EXPECT_EQ(router.selectedRecapId(), std::nullopt);
    // Two requests to this path are the panel's GET and then the DELETE, which share it.
    ASSERT_TRUE(recordingsWaitUntil([&] { return requestsTo(QStringLiteral("/api/recap/rc1")) == 2; }));
}

// A recording card opens its recording (not on its transcript) and says so once, naming the
// microphone like every recording event.
TEST_F(RecapDetailPanelTest, ARecordingCardOpensItsRecordingAndRecordsOneEvent)
{
    server.on("GET", QStringLiteral("/api/recap/rc1"),
              HttpReply::json(200, recordingsEnvelope(recapJson(QStringLiteral("rc1")))));
    CapturedEventsWithMicrophone analytics;
    router.selectRecap(QStringLiteral("rc1"));
    RecapDetailPanelView panel(options(QStringLiteral("rc1")));
    ASSERT_TRUE(recordingsWaitUntil([&] { return panel.isLoaded() && shownRecapPage(&panel); }));
    panel.selectTab(RecapTab::recordings);
    auto *card = panel.findChild<QPushButton *>(QStringLiteral("recapRecording_r1"));
    ASSERT_NE(card, nullptr);
    // Drops whatever loading the panel and choosing the tab recorded, so the single event expected
    // below can only come from the click.
    analytics.tool->events.clear();
    card->click();
    EXPECT_EQ(router.selectedRecordingId(), QStringLiteral("r1"));
    const QList<QVariantMap> opened = analytics.named(QStringLiteral("app_recording"));
    ASSERT_EQ(opened.size(), 1);
    const QVariantMap expected{{QStringLiteral("meta.info"), QStringLiteral("Open Recap Recording")},
                               {QStringLiteral("action"), QStringLiteral("select")},
                               {QStringLiteral("recording_id"), QStringLiteral("r1")},
                               {QStringLiteral("microphone_name"), CapturedEventsWithMicrophone::microphoneName}};
    // Compares only the expected keys, as strings: further keys in the event do not fail the test,
    // and the stored type of a value does not matter.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(opened.first().value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
}

// One recording, one length: a recap's recording card gives the length the recording's row in the
// notes gives (1:56 reads 2 min in both, where the card said 1m; 0:59 reads 59 sec, where it said 0m).
TEST_F(RecapDetailPanelTest, ARecordingCardGivesTheLengthTheNotesListGives)
{
    // The cases sit on either side of a minute and past an hour: 116 s is 1:56 and rounds up to 2
    // min, 59 s stays in seconds, and 5400 s is 3600 + 1800, so 1 hr 30 min.
    for (const auto &[seconds, shown] :
         {std::pair{116, "2 min"}, std::pair{59, "59 sec"}, std::pair{5400, "1 hr 30 min"}}) {
        SCOPED_TRACE(seconds);
        // A recap of its own for each length: the model keeps the ones it loaded.
        const QString id = QStringLiteral("rc%1").arg(seconds);
        QJsonObject recap = recapJson(id);
        // Inserting under an existing key replaces its value, so the 1800 s recording from
        // recapJson gives way to one of the length under test.
        recap.insert(QStringLiteral("recordings"),
                     QJsonArray{QJsonObject{{QStringLiteral("rid"), QStringLiteral("r1")},
                                            {QStringLiteral("time"), QStringLiteral("2026-03-17T09:00:00Z")},
                                            {QStringLiteral("duration"), seconds},
                                            {QStringLiteral("title"), QStringLiteral("Stand-up")}}});
        server.on("GET", QStringLiteral("/api/recap/") + id, HttpReply::json(200, recordingsEnvelope(recap)));
        router.selectRecap(id);
        RecapDetailPanelView panel(options(id));
        ASSERT_TRUE(recordingsWaitUntil([&] { return panel.isLoaded() && shownRecapPage(&panel); }));
        panel.selectTab(RecapTab::recordings);
        auto *length = panel.findChild<QLabel *>(QStringLiteral("recapRecordingDuration"));
        ASSERT_NE(length, nullptr) << "the recording card shows its length";
        // Two checks with different reach: this one ties the card to the function the notes list
        // uses, the next pins the wording, so a change inside durationText itself is noticed as
        // well.
        EXPECT_EQ(length->text(), Recordings::Preview::durationText(seconds)) << "the notes list's length text";
        EXPECT_EQ(length->text(), QString::fromLatin1(shown));
    }
}

// A long recording title takes two lines of its card at most.
TEST_F(RecapDetailPanelTest, ALongRecordingTitleTakesTwoLinesAtMost)
{
    QJsonObject recap = recapJson(QStringLiteral("rc1"));
    QString title;
    // Thirty repeats of 19 characters make a title of about 570, far more than two lines hold in a
    // panel 480 wide.
    for (int i = 0; i < 30; ++i)
        title += QStringLiteral("Quarterly planning ");
    recap.insert(QStringLiteral("recordings"),
                 QJsonArray{QJsonObject{{QStringLiteral("rid"), QStringLiteral("r1")},
                                        {QStringLiteral("time"), QStringLiteral("2026-03-17T09:00:00Z")},
                                        {QStringLiteral("duration"), 1800},
                                        {QStringLiteral("title"), title.trimmed()}}});
    server.on("GET", QStringLiteral("/api/recap/rc1"), HttpReply::json(200, recordingsEnvelope(recap)));
    RecapDetailPanelView panel(options(QStringLiteral("rc1")));
    panel.resize(480, 640);
    panel.show();
    ASSERT_TRUE(recordingsWaitUntil([&] { return panel.isLoaded() && shownRecapPage(&panel); }));
    panel.selectTab(RecapTab::recordings);
    // Lets the layout of the newly chosen tab run before any height or position is read.
    QCoreApplication::processEvents();
    auto *card = panel.findChild<QPushButton *>(QStringLiteral("recapRecording_r1"));
    // Looks inside the card only if there is one, so the assertion below covers a missing card as
    // well as a missing title, and card can be used freely after it.
    QWidget *shown = card ? card->findChild<QWidget *>(QStringLiteral("recapRecordingTitle")) : nullptr;
    ASSERT_NE(shown, nullptr);
    // Starts from the card's own font to keep its family, then sets the size and weight that the
    // line height is measured with.
    QFont font = card->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    const double line = QFontMetricsF(font).lineSpacing();
    // The height is bounded from both sides, as a title cut to one line would pass an upper bound
    // alone. Line spacing can be fractional while widget heights are whole pixels, hence the ceil:
    // a spacing of 15.6 asks for more than 23.4 and allows up to 32.
    EXPECT_GT(shown->height(), line * 1.5) << "the title does not wrap";
    EXPECT_LE(shown->height(), std::ceil(line * 2)) << "the title takes more than two lines";
    QWidget *date = card->findChild<QWidget *>(QStringLiteral("recapRecordingDate"));
    ASSERT_NE(date, nullptr);
    // Both edges are mapped into the card's coordinates, since the title and the date may have
    // different parents: the date's top must not be above the title's bottom.
    EXPECT_GE(date->mapTo(card, QPoint(0, 0)).y(), shown->mapTo(card, QPoint(0, shown->height())).y())
            << "the date lies over the title";
    EXPECT_LE(date->mapTo(card, QPoint(0, date->height())).y(), card->height()) << "the date lies past the card";
    renderWidget(panel, QStringLiteral("detail-recap-long-recording-title"));
}

TEST_F(RecapDetailPanelTest, ARefusedDeletePutsTheRecapBackAndCancelDeletesNothing)
{
    server.on("GET", QStringLiteral("/api/recap"), HttpReply::json(200, recordingsEnvelope(QJsonArray{recapJson(QStringLiteral("rc1"))})));
    server.on("GET", QStringLiteral("/api/recap/rc1"), HttpReply::json(200, recordingsEnvelope(recapJson(QStringLiteral("rc1")))));
    server.on("DELETE", QStringLiteral("/api/recap/rc1"), HttpReply::json(500, errorBody(1000, QStringLiteral("internal"))));
    recaps.fetchRecaps();
    ASSERT_TRUE(recordingsWaitUntil([&] { return recaps.recaps().size() == 1; }));
    RecapDetailPanelView panel(options(QStringLiteral("rc1")));
    ASSERT_TRUE(recordingsWaitUntil([&] { return panel.isLoaded(); }));
    // First the question is answered with no: the list must stay as it is, with no request needed
    // to restore it.
    confirm = false;
    panel.requestDelete();
    EXPECT_EQ(recaps.recaps().size(), 1);
    confirm = true;
    panel.requestDelete();
    // The recap is gone right after the call and comes back only once the 500 has arrived. Seeing
    // it empty here is what makes the wait for size 1 below proof of a restore.
    EXPECT_TRUE(recaps.recaps().isEmpty());
    ASSERT_TRUE(recordingsWaitUntil([&] { return recaps.recaps().size() == 1; }));
    // The failure is reported by the model, so it is looked for in its toasts and not in
    // panelToasts.
    ASSERT_FALSE(toasts->toasts.isEmpty());
    EXPECT_EQ(toasts->toasts.last().style, Recordings::ToastStyle::failure);
}

TEST_F(RecapDetailPanelTest, AfterItsOwnRequestFailsThePanelDoesNotAskAgainByItself)
{
    server.on("GET", QStringLiteral("/api/recap/bad"), HttpReply::json(404, errorBody(1001, QStringLiteral("not found"))));
    server.on("GET", QStringLiteral("/api/recap/other"), HttpReply::json(200, recordingsEnvelope(recapJson(QStringLiteral("other")))));
    // Declared outside the block because the count is still needed after the first panel is
    // destroyed.
    int asked = 0;
    {
        RecapDetailPanelView panel(options(QStringLiteral("bad")));
        // The loading flag alone could be read as false before the request has begun; the toast
        // shows that the request was made and failed.
        ASSERT_TRUE(recordingsWaitUntil([&] { return !recaps.isLoading() && !toasts->toasts.isEmpty(); }));
        recordingsDrainEvents();
        asked = requestsTo(QStringLiteral("/api/recap/bad"));
        EXPECT_GE(asked, 1);
        // Another load ending (the flag falls again) does not make it ask.
        recaps.fetchRecap(QStringLiteral("other"));
        // The refused request left no selected recap, so a value here means the other load has
        // finished.
        ASSERT_TRUE(recordingsWaitUntil([&] { return recaps.selectedRecap().has_value(); }));
        recordingsDrainEvents();
        // The events are drained first, so a repeated request would have had its chance to reach
        // the server before the count is compared.
        EXPECT_EQ(requestsTo(QStringLiteral("/api/recap/bad")), asked);
        EXPECT_EQ(asked, 1) << "the panel asked once";
        EXPECT_EQ(toasts->toasts.size(), 1) << "one failure, one toast";
        EXPECT_FALSE(panel.isLoaded());
    }
    // Selecting the recap again asks again.
    RecapDetailPanelView again(options(QStringLiteral("bad")));
    // A new panel for the same id is not bound by the earlier panel's failure: the count must rise
    // above the one taken before.
    ASSERT_TRUE(recordingsWaitUntil([&] { return requestsTo(QStringLiteral("/api/recap/bad")) > asked; }));
}

TEST_F(RecapDetailPanelTest, APanelMadeWhileAnotherLoadRunsAsksWhenItEnds)
{
    server.on("GET", QStringLiteral("/api/recap/slow"),
              HttpReply::json(200, recordingsEnvelope(recapJson(QStringLiteral("slow")))).withDelay(300));
    server.on("GET", QStringLiteral("/api/recap/mine"), HttpReply::json(200, recordingsEnvelope(recapJson(QStringLiteral("mine"), false))));
    // The delayed answer keeps this load running while the panel below is built, which is the
    // situation under test.
    recaps.fetchRecap(QStringLiteral("slow"));
    RecapDetailPanelView panel(options(QStringLiteral("mine")));
    // Had it asked while the other load ran, the model would have refused it and the panel, its
    // own request failed, would not have asked again: it would never load.
    ASSERT_TRUE(recordingsWaitUntil([&] { return panel.isLoaded(); }));
    // Exactly one: the panel held its request back until the slow load was over and then did not
    // repeat it.
    EXPECT_EQ(requestsTo(QStringLiteral("/api/recap/mine")), 1);
    // An answer without a recordings list holds an empty one: the count says so.
    auto *count = panel.findChild<QLabel *>(QStringLiteral("recapRecordingsCount"));
    ASSERT_NE(count, nullptr) << "a recap answered without recordings shows its count of 0";
    EXPECT_TRUE(count->text().contains(u'0')) << count->text().toStdString();
    // With no recordings there is no total length to show, so the label is absent rather than
    // reading zero.
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("recapDuration")), nullptr);
}

TEST_F(RecapDetailPanelTest, TicksStayInThePreferencesAndNeverAskTheBackend)
{
    // The aliasing constructor with an empty owner gives a shared_ptr that points at the fixture's
    // client without owning it. Releasing it deletes nothing, so the client must stay alive for as
    // long as the store is attached.
    completions.attach(std::shared_ptr<Authorized::Client>(std::shared_ptr<void>(), &client));
    server.on("GET", QStringLiteral("/api/recap/rc1"), HttpReply::json(200, recordingsEnvelope(recapJson(QStringLiteral("rc1")))));
    RecapDetailPanelView panel(options(QStringLiteral("rc1")));
    ASSERT_TRUE(recordingsWaitUntil([&] { return panel.isLoaded(); }));
    panel.selectTab(RecapTab::actions);
    EXPECT_FALSE(panel.isActionCompleted(QStringLiteral("t1")));
    panel.toggleActionItem(QStringLiteral("t1"));
    EXPECT_TRUE(panel.isActionCompleted(QStringLiteral("t1")));
    recordingsDrainEvents();
    auto *countLabel = panel.findChild<QLabel *>(QStringLiteral("recapCompletedCount"));
    ASSERT_NE(countLabel, nullptr);
    EXPECT_EQ(countLabel->text(), QStringLiteral("1/1"));
    // Another store (the next start) reads the tick back.
    Recordings::CompletedActionStore restarted;
    EXPECT_TRUE(restarted.isCompletedLocally(QStringLiteral("t1"), QStringLiteral("rc1")));
    for (const HttpRequest &request : server.requests())
        EXPECT_FALSE(request.path.contains(QStringLiteral("/task"))) << request.path.toStdString();
    completions.detach();
}

// A toggled item eases to its new look over 0.15 s, ease-in-out: the tick box fills and the name
// fades half-way through; with reduced motion it takes the new look at once.
TEST_F(RecapDetailPanelTest, ATickEasesToItsNewLookAndAtOnceWithReducedMotion)
{
    completions.attach(std::shared_ptr<Authorized::Client>(std::shared_ptr<void>(), &client));
    // Runs on an early return from a failed assertion too, so the reduced motion provider, which
    // is set globally, does not reach later tests. As it is declared before the panel, it runs
    // after the panel is destroyed.
    auto detach = qScopeGuard([&] {
        completions.detach();
        WindowAdditions::setReducedMotionProvider(nullptr);
    });
    server.on("GET", QStringLiteral("/api/recap/rc1"),
              HttpReply::json(200, recordingsEnvelope(recapJson(QStringLiteral("rc1")))));
    RecapDetailPanelView panel(options(QStringLiteral("rc1")));
    ASSERT_TRUE(recordingsWaitUntil([&] { return panel.isLoaded(); }));
    panel.selectTab(RecapTab::actions);
    // From here on time moves only through scheduler.advance, which makes half-way an exact point
    // instead of a race with the real clock. The fakes are declared before the scoped objects that
    // install them, so they outlive their installation.
    FakeClock clock;
    ScopedClock scopedClock(clock);
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);
    // The fill just inside the box's border, clear of the checkmark, and the name's colour.
    const auto fill = [&] {
        // Looked up afresh on each call, because a toggle rebuilds the row and a kept pointer
        // would be left pointing at a destroyed button.
        auto *tick = panel.findChild<QPushButton *>(QStringLiteral("recapTick_t1"));
        return tick ? tick->grab().toImage().pixelColor(4, 10) : QColor();
    };
    const auto nameStyle = [&] {
        auto *name = panel.findChild<QLabel *>(QStringLiteral("recapActionName"));
        return name ? name->styleSheet() : QString();
    };
    recordingsDrainEvents();
    const QColor open = fill();
    const QString openName = nameStyle();

    struct Case
    {
        bool reduced;
        bool ticks;
    };
    // Starts as an invalid colour, which marks that no ticked look has been taken yet.
    QColor ticked;
    QString tickedName;
    // The order matters, since each case starts from the state the one before left: tick, untick,
    // tick, untick. The first two run with motion and the last two without, so both kinds cover
    // both directions.
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(::testing::Message() << "reduced motion " << c.reduced << ", ticking " << c.ticks);
        // Set before the toggle, and with the flag copied into the lambda, as the provider stays
        // installed after this turn of the loop has ended.
        WindowAdditions::setReducedMotionProvider([reduced = c.reduced] { return reduced; });
        const QColor before = fill();
        const QString beforeName = nameStyle();
        panel.toggleActionItem(QStringLiteral("t1"));
        recordingsDrainEvents();
        ASSERT_EQ(panel.isActionCompleted(QStringLiteral("t1")), c.ticks);
        // With reduced motion the block is skipped and the clock is not advanced, so the final
        // look has to be there right after the toggle.
        if (!c.reduced) {
            EXPECT_EQ(fill(), before) << "the rebuilt row starts from the former look";
            EXPECT_EQ(nameStyle(), beforeName);
            scheduler.advance(RecapDetailPanelView::toggleDuration / 2);
            const QColor halfway = fill();
            EXPECT_NE(halfway, before) << "under way half-way through";
            EXPECT_NE(halfway, c.ticks ? ticked : open) << "not yet at the end half-way through";
            EXPECT_NE(nameStyle(), beforeName);
            // Half a duration has already passed, so a whole one more brings the total to one and
            // a half and lands clearly past the end.
            scheduler.advance(RecapDetailPanelView::toggleDuration);
        }
        // Taken once, from the first animated tick. The reduced motion tick is later compared with
        // this same look, which is how the two ways are shown to end alike.
        if (c.ticks && !ticked.isValid()) {
            ticked = fill();
            tickedName = nameStyle();
        }
        EXPECT_EQ(fill(), c.ticks ? ticked : open) << "the end look, the same with and without motion";
        EXPECT_EQ(nameStyle(), c.ticks ? tickedName : openName);
    }
    // Without this, the comparisons of end looks would also pass if ticking changed nothing to be
    // seen.
    EXPECT_NE(ticked, open);
    EXPECT_NE(tickedName, openName);
}

// The page is built in the palette's colours: choosing another palette builds it again, the
// summary's notes and the statistics cards among it.
TEST_F(RecapDetailPanelTest, AnotherPaletteBuildsTheSummaryAgainInItsColours)
{
    server.on("GET", QStringLiteral("/api/recap/rc1"),
              HttpReply::json(200, recordingsEnvelope(recapJson(QStringLiteral("rc1")))));
    RecapDetailPanelView panel(options(QStringLiteral("rc1")));
    ASSERT_TRUE(recordingsWaitUntil([&] { return panel.isLoaded() && shownRecapPage(&panel); }));
    const auto cardStyle = [&] {
        QWidget *card = panel.findChild<QWidget *>(QStringLiteral("recapStat"));
        return card ? card->styleSheet() : QString();
    };
    // A QPointer turns null when its widget is destroyed, so it tells a rebuilt notes view from
    // one that was merely restyled.
    QPointer<QWidget> notes = panel.findChild<QWidget *>(QStringLiteral("recapNotes"));
    ASSERT_TRUE(notes);
    const QString before = cardStyle();
    // The chosen palette is shared state, so it is reset even when an assertion leaves the test
    // early.
    const auto restore = qScopeGuard([] { PaletteStore::resetForTesting(); });
    // Takes the list that matches the current theme, so that selecting one of its palettes changes
    // the colours now in use.
    const QList<ColorPalette> &palettes
            = Theme::isDark() ? PaletteRegistry::darkPalettes() : PaletteRegistry::lightPalettes();
    const QString surface = paletteColor(ColorToken::surfaceSecondary).name(QColor::HexArgb);
    // The predicate has a side effect: it selects each palette it tries. The search stops at the
    // first whose secondary surface differs and so leaves that one selected; those tried before it
    // share the old surface colour and could not show a change in the card.
    const auto other = std::find_if(palettes.cbegin(), palettes.cend(), [&](const ColorPalette &palette) {
        PaletteStore::shared().select(palette);
        return paletteColor(ColorToken::surfaceSecondary).name(QColor::HexArgb) != surface;
    });
    ASSERT_NE(other, palettes.cend()) << "no palette with another secondary surface";
    // The old notes view need not be gone as soon as the palette is selected, so the test waits
    // for the pointer to clear before it looks for the new one.
    ASSERT_TRUE(recordingsWaitUntil([&] { return !notes; })) << "the notes view was not built again";
    EXPECT_TRUE(panel.findChild<QWidget *>(QStringLiteral("recapNotes")));
    EXPECT_NE(cardStyle(), before) << cardStyle().toStdString();
}

TEST_F(RecapDetailPanelTest, AMailProgramThatDoesNotStartIsReported)
{
    server.on("GET", QStringLiteral("/api/recap/rc1"), HttpReply::json(200, recordingsEnvelope(recapJson(QStringLiteral("rc1")))));
    RecapDetailPanelView panel(options(QStringLiteral("rc1")));
    ASSERT_TRUE(recordingsWaitUntil([&] { return panel.isLoaded(); }));
    panel.emailRecap();
    // The address was handed over once and the opener reported success, so no toast may follow.
    ASSERT_EQ(mailed.size(), 1);
    EXPECT_TRUE(panelToasts.isEmpty());
    mailWorks = false;
    panel.emailRecap();
    // Exactly one toast over both calls: the successful first one added none.
    ASSERT_EQ(panelToasts.size(), 1);
    EXPECT_TRUE(panelToasts.first().first);
}

} // namespace murvane::test::recap_detail_panel_tests
