// The search panel over a loopback backend: its height and content in each state, the result cards
// (match field, tag outline), dismissing and opening a result, and renders in light and dark
// (rendered/search-panel-*.png under the test program's folder).
#include "Murvane/Recordings/SearchBar.h"

#include "../Support/ShownPart.h"
#include "../Support/WindowTestFixture.h"
#include "RecordingsTestSupport.h"

#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsViewModel.h"

#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/Controls/SpinningIndicator.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QEnterEvent>
#include <QJsonArray>
#include <QLocale>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

namespace murvane::test {
namespace {

using Recordings::SearchBar;

// The result cards shown in the bar's panel (a rebuilt panel's cards wait for their deletion, hidden).
QList<Recordings::SearchResultCard *> shownCards(QWidget &bar)
{
    return shownParts<Recordings::SearchResultCard>(&bar);
}

// panelHeightFor needs no widget, so the table drives it without the fixture. The expected heights
// put three cards in a row: 1 to 3 results give 168, 4 give 286 and 9 give 404, which is 118 more
// per row. A fourth row would come to 522, but the panel stops at 480, so 10 and 40 results share
// that height.
TEST(SearchPanelHeight, FollowsTheStateAndTheNumberOfResults)
{
    struct Case
    {
        int textLength;
        bool loading;
        bool active;
        int results;
        int height;
    };
    const Case cases[] = {
            {1, true, true, 5, 64},    // under two characters: the hint, whatever else holds
            {2, true, true, 5, 80},    // a search that loads shows the searching row
            {2, true, false, 0, 120},  // a list page loading with no search
            {5, false, true, 1, 168},  {5, false, true, 3, 168}, {5, false, true, 4, 286},
            {5, false, true, 9, 404},  {5, false, true, 10, 480}, {5, false, true, 40, 480},
            {5, false, true, 0, 120},  // nothing found
    };
    for (const Case &c : cases) {
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the
        // streamed inputs tell which case it was.
        EXPECT_EQ(SearchBar::panelHeightFor(c.textLength, c.loading, c.active, c.results), c.height)
                << c.textLength << " " << c.loading << " " << c.active << " " << c.results;
    }
}

// The bars built by the tests hold raw pointers to this fixture's view model, model and router,
// and their callbacks capture the fixture. The tests keep their bars in locals, which go away
// before the fixture does.
class SearchBarTest : public RecordingsBackendTest
{
public:
    SearchBarTest()
        : analytics(std::make_shared<CapturingAnalyticsTool>())
        , m_appearance(appearance)
    {
        // The date on a card follows the default locale, so it is pinned here rather than taken
        // from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        resetWindowThemeWorld();
        // Text widths decide what fits in a card's footer and how the renders look, so the family
        // and the pixel size are fixed before any widget is built.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        QApplication::setFont(font);
        // The tracker is shared by the whole process. The fixture keeps its own pointer to the
        // capturing tool so that a test can read back the events that a click sent.
        AnalyticsTracker::setShared(
                std::make_shared<AnalyticsTracker>(std::vector<std::shared_ptr<AnalyticsTool>>{analytics}, true));
        model = makeModel();
        // The view model gets plain pointers to the model and to its preview list, so the model
        // has to be built first and must outlive it.
        viewModel = std::make_unique<Recordings::ViewModel>(Recordings::ViewModel::Options{
                .api = &client, .recordingsModel = model.get(), .previews = model->previews()->meetingList, .toasts = toasts});
        // Ten o'clock UTC is the same calendar day in zones from UTC-10 to UTC+13, so a date
        // expected as 1 December holds on machines in any of them.
        const QDateTime base(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        QJsonArray page;
        // The three recordings are told apart by where a word occurs. "budget" is in the title of
        // r1 and in a tag of r2, "spending" is in the preview text of r1 alone, and "hiring" is in
        // the title of r3 alone.
        QJsonObject budget = previewJson(QStringLiteral("r1"), base, 1, QStringLiteral("Quarterly budget review"));
        budget.insert(QStringLiteral("tags"), QJsonArray{QStringLiteral("finance"), QStringLiteral("Q4"),
                                                         QStringLiteral("planning")});
        budget.insert(QStringLiteral("preview"), QStringLiteral("We went through the spending of every team and "
                                                                "agreed on the cuts for the first quarter."));
        budget.insert(QStringLiteral("duration"), 5340.0);
        page.append(budget);
        QJsonObject standup = previewJson(QStringLiteral("r2"), base.addDays(-1), 1, QStringLiteral("Design stand-up"));
        standup.insert(QStringLiteral("tags"), QJsonArray{QStringLiteral("budget review"), QStringLiteral("design")});
        page.append(standup);
        page.append(previewJson(QStringLiteral("r3"), base.addDays(-2), 1, QStringLiteral("Hiring sync")));
        firstPage = page;
        // The handler reads the fixture's fields when a request comes in, not when it is
        // registered, so a test can change the delay or the number of hits after construction and
        // before it types.
        server.on("GET", QStringLiteral("/api/recording/preview"), [this](const HttpRequest &request) {
            // One address serves both the list page and the search. The "content" query item marks
            // a search; without it the fixed first page goes back, with no delay.
            if (!request.query.hasQueryItem(QStringLiteral("content")))
                return HttpReply::json(200, recordingsEnvelope(firstPage));
            // The reply does not look at the words searched for: r9 comes back for every search,
            // so a test must count it on top of the local matches.
            QJsonArray found;
            // The backend also finds a recording on what was said in it.
            found.append(previewJson(QStringLiteral("r9"), QDateTime(QDate(2026, 11, 2), QTime(9, 0), Qt::UTC), 1,
                                     QStringLiteral("All hands")));
            // The count starts at 1 because r9 is already in the reply. With backendHits at 9 the
            // loop adds r9-1 to r9-8, nine recordings in all.
            for (int more = 1; more < backendHits; ++more)
                found.append(previewJson(QStringLiteral("r9-%1").arg(more),
                                         QDateTime(QDate(2026, 10, 1), QTime(9, 0), Qt::UTC).addDays(-more), 1,
                                         QStringLiteral("Town hall %1").arg(more)));
            return HttpReply::json(200, recordingsEnvelope(found)).withDelay(searchDelayMs);
        });
        // The local pass of a search can match only what has been loaded, so the first page must
        // be in before a test types.
        bool loaded = false;
        viewModel->fetchRecordingsIfNeeded(false, [&] { loaded = true; });
        // The ASSERT macros return from the function and cannot be used in a constructor, hence
        // EXPECT here.
        EXPECT_TRUE(recordingsWaitUntil([&] { return loaded; }));
    }
    // The tracker and the default locale belong to the process, so they are put back here to keep
    // one test's setup out of the next.
    ~SearchBarTest() override
    {
        AnalyticsTracker::setShared(nullptr);
        resetWindowThemeWorld();
        QLocale::setDefault(QLocale::c());
    }

    // The fake service has to hold the new value before the theme manager applies it, and the
    // event loop then delivers what the change posted. Callers refresh the bar afterwards, before
    // they render it.
    void setDark(bool dark)
    {
        appearance.setDark(dark);
        ThemeManager::applyStoredAppearance();
        QCoreApplication::processEvents();
    }

    // The search text and the presented flag live in the fixture. The bar reaches them through
    // these callbacks, so a test sees a dismissal as presented turning false and a loss of field
    // focus as resigned going up.
    std::unique_ptr<SearchBar> makeBar()
    {
        auto bar = std::make_unique<SearchBar>(SearchBar::Options{
                .viewModel = viewModel.get(),
                .recordingsModel = model.get(),
                .router = &router,
                .searchText = [this] { return text; },
                .setPresented = [this](bool value) { presented = value; },
                .resignFieldFocus = [this] { ++resigned; }});
        bar->resize(900, 620);
        return bar;
    }
    // Plays the part of the search field. The text is stored first because the bar reads it back
    // through its callback when refreshed, and the refresh comes last so that it sees the state
    // the view model has just entered.
    void type(SearchBar &bar, const QString &typed)
    {
        text = typed;
        // size() counts UTF-16 code units, which is enough for the plain letters passed here. An
        // emoji has size 2 and would start a search, so the test for it sets the text and clears
        // the search itself.
        if (typed.size() < 2)
            viewModel->clearSearch();
        else
            viewModel->performSearch(typed);
        bar.refresh();
    }

    std::shared_ptr<CapturingAnalyticsTool> analytics;
    // Members are destroyed in reverse order, so the view model goes before the model it points
    // to.
    std::unique_ptr<Recordings::Model> model;
    std::unique_ptr<Recordings::ViewModel> viewModel;
    Router router;
    QJsonArray firstPage;
    // Holds back search replies only. A test that wants to look at the searching row raises it; at
    // 0 the answer may come too soon to see that state.
    int searchDelayMs = 0;
    // How many recordings the backend finds on what was said in them.
    int backendHits = 1;
    QString text;
    // Starts as true so that a false seen later can only come from the bar's callback.
    bool presented = true;
    int resigned = 0;
    // Must stay declared above m_appearance, which is constructed from it and has to be destroyed
    // before it.
    FakeAppearanceService appearance;

private:
    ScopedAppearance m_appearance;
};

TEST_F(SearchBarTest, OneCharacterOfTwoCodeUnitsKeepsTheHintAndItsHeight)
{
    auto bar = makeBar();
    // One emoji is one character a person typed, although two UTF-16 code units.
    text = QString::fromUtf8("\xF0\x9F\x91\x8D");
    viewModel->clearSearch();
    bar->refresh();
    EXPECT_EQ(bar->content(), SearchBar::Content::hint);
    EXPECT_EQ(bar->panelHeight(), 64) << "the hint's panel is sized as for a search";
}

TEST_F(SearchBarTest, LocalMatchesWaitForTheAnswerThenComeFirstWithTheBackendsHits)
{
    // Without a delay the answer could arrive before the checks on the searching row have run.
    searchDelayMs = 300;
    auto bar = makeBar();
    type(*bar, QStringLiteral("q"));
    EXPECT_EQ(bar->content(), SearchBar::Content::hint);
    // The bar is not shown in this test, so the panel takes its new heights at once and they can
    // be read without waiting.
    EXPECT_EQ(bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->height(), 64);

    type(*bar, QStringLiteral("BUDGET review"));
    // The local pass found both budget recordings, but the panel shows the searching row until
    // the backend answers.
    EXPECT_EQ(viewModel->searchResults().size(), 2);
    EXPECT_EQ(bar->content(), SearchBar::Content::searching);
    EXPECT_EQ(bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->height(), 80);
    const auto *spinner = bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->findChild<SpinningIndicator *>();
    ASSERT_NE(spinner, nullptr) << "the searching row shows no spinner";
    EXPECT_TRUE(spinner->isAnimating()) << "the searching row's spinner stands still";
    // The test does not refresh the bar again: it has to pick up the backend's answer by itself.
    ASSERT_TRUE(recordingsWaitUntil([&] { return bar->content() == SearchBar::Content::results; }));
    EXPECT_EQ(bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->height(), 168);
    QStringList ids;
    QList<Recordings::MatchField> fields;
    for (const Recordings::SearchResultCard *card : shownCards(*bar)) {
        ids.append(card->preview()->id());
        fields.append(card->matchField());
    }
    // Local matches keep the order of the loaded page, r1 before r2, and the backend's r9 follows.
    // Three cards fill one row, which is the 168 checked above.
    EXPECT_EQ(ids, (QStringList{"r1", "r2", "r9"}));
    // Upper case still matches the title; one tag holding both words is a tag match; a hit on
    // what was said is the transcript.
    EXPECT_EQ(fields, (QList<Recordings::MatchField>{Recordings::MatchField::title, Recordings::MatchField::tag,
                                                      Recordings::MatchField::transcript}));

    for (const bool dark : {false, true}) {
        setDark(dark);
        bar->refresh();
        renderWidget(*bar, dark ? QStringLiteral("search-panel-results-dark") : QStringLiteral("search-panel-results-light"));
    }
}

TEST_F(SearchBarTest, AFailedSearchWithoutLocalMatchesShowsNoResult)
{
    // Takes the place of the constructor's handler, which would have found r9 for these words as
    // well. The first page is loaded by now, so only the search meets the error.
    server.on("GET", QStringLiteral("/api/recording/preview"), HttpReply::json(500, errorBody(500, "boom")));
    auto bar = makeBar();
    type(*bar, QStringLiteral("zebra crossing"));
    // Waits for the loading to end rather than for a content, so that a wrong final state shows up
    // in the check below and not as a wait that runs out.
    ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->isLoading(); }));
    bar->refresh();
    EXPECT_EQ(bar->content(), SearchBar::Content::noResult);
    EXPECT_EQ(bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->height(), 120);
    for (const bool dark : {false, true}) {
        setDark(dark);
        bar->refresh();
        renderWidget(*bar, dark ? QStringLiteral("search-panel-empty-dark") : QStringLiteral("search-panel-empty-light"));
    }
}

TEST_F(SearchBarTest, TheBackdropEndsTheSearchAndACardOpensItsRecording)
{
    auto bar = makeBar();
    type(*bar, QStringLiteral("hiring"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return bar->content() == SearchBar::Content::results; }));
    ASSERT_FALSE(shownCards(*bar).isEmpty());

    // Opening a card fetches the full recording, so its reply must be in place before the click.
    server.on("GET", QStringLiteral("/api/recording/r3"),
              HttpReply::json(200, recordingsEnvelope(makeServerRecording(QStringLiteral("r3"),
                                                                          QDateTime(QDate(2026, 11, 29), QTime(10, 0), Qt::UTC))
                                                              .encode())));
    // Starts in another section, so that ending in notes proves that the click moved there.
    router.setSelectedSidebarSection(SidebarSection::calendar);
    // "hiring" matches r3 locally and the backend adds r9. Local matches come first, so the first
    // card is r3.
    shownCards(*bar).first()->click();
    EXPECT_FALSE(presented);
    EXPECT_EQ(resigned, 1);
    // The results and the search stay for when the panel comes back.
    EXPECT_TRUE(viewModel->isSearchActive());
    // Closing the panel takes effect within the click, but the selection may come later, so it is
    // waited for.
    ASSERT_TRUE(recordingsWaitUntil([&] { return model->selectedRecordingId() == QStringLiteral("r3"); }));
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::notes);
    bool opened = false;
    for (const auto &[name, properties] : analytics->events) {
        // The event name alone is not enough to identify the opening, so the info text must match
        // as well before the other properties are compared.
        if (name == QStringLiteral("app_recording")
            && properties.value(QStringLiteral("meta.info")) == QStringLiteral("Open Search Result")) {
            opened = properties.value(QStringLiteral("recording_id")) == QStringLiteral("r3")
                    && properties.value(QStringLiteral("feature")) == QStringLiteral("recording_search");
        }
    }
    EXPECT_TRUE(opened);

    // The click has already turned this false, so it is set again to let the dismissal show its
    // own effect.
    presented = true;
    bar->dismiss();
    EXPECT_FALSE(presented);
    EXPECT_FALSE(viewModel->isSearchActive());
    EXPECT_TRUE(viewModel->searchResults().isEmpty());
    // Dismissing clears the view model's search but leaves the typed text alone; the bar has been
    // given a way to read that text, not to write it.
    EXPECT_EQ(text, QStringLiteral("hiring"));
}

TEST_F(SearchBarTest, OnScreenThePanelEasesInAndToEachNewHeightAndAtOnceWithReducedMotion)
{
    searchDelayMs = 300;
    for (const bool reduced : {false, true}) {
        // The provider is set before the bar is made, so the bar's first appearance already
        // follows it.
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        auto bar = makeBar();
        text.clear();
        viewModel->clearSearch();
        bar->show();
        bar->refresh();
        if (!reduced) {
            EXPECT_LT(Motion::opacity(bar.get()), 1.0);
        }
        ASSERT_TRUE(recordingsWaitUntil([&] { return Motion::opacity(bar.get()) == 1.0; }));
        // The opacity and the slide are waited for separately; y of 8 is the panel's resting place
        // in the bar.
        ASSERT_TRUE(recordingsWaitUntil(
                [&] { return bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->y() == 8; }));
        EXPECT_EQ(bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->height(), 64);
        type(*bar, QStringLiteral("BUDGET review"));
        // panelHeight() is the height the panel is heading for, while the widget's own height is
        // where it is now. Right after typing they are 80 and 64 with motion, and both are 80
        // without.
        EXPECT_EQ(bar->panelHeight(), 80);
        // Animated, the panel starts from the height it had; reduced motion jumps.
        EXPECT_EQ(bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->height(), reduced ? 80 : 64);
        ASSERT_TRUE(recordingsWaitUntil([&] { return bar->content() == SearchBar::Content::results; }));
        ASSERT_TRUE(recordingsWaitUntil(
                [&] { return bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->height() == 168; }));
        EXPECT_EQ(bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->height(), 168);
    }
    WindowAdditions::setReducedMotionProvider(nullptr);
}

TEST_F(SearchBarTest, ThePanelEasesOutBeforeItHidesAndComesBackFromWhereItIsWhenAskedAgain)
{
    for (const bool reduced : {false, true}) {
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        auto bar = makeBar();
        text.clear();
        viewModel->clearSearch();
        bar->setShown(true);
        bar->refresh();
        // The panel must be fully in before it is told to leave; otherwise the exit would start
        // from a half-finished entrance.
        ASSERT_TRUE(recordingsWaitUntil([&] {
            return Motion::opacity(bar.get()) == 1.0
                    && bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->y() == 8;
        }));
        bar->setShown(false);
        if (reduced) {
            EXPECT_FALSE(bar->isVisible());
            continue;
        }
        // Still on screen while it goes; the window beneath takes the clicks meanwhile.
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The panel leaves upwards from y 8, so a negative y means that it is well on its way out
        // but not yet hidden. That is the moment to call it back.
        ASSERT_TRUE(
                recordingsWaitUntil([&] { return bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->y() < 0; }));
        EXPECT_LT(Motion::opacity(bar.get()), 1.0);
        // Turning back must also undo the click-through set for the exit, or the returned panel
        // would let clicks fall to the window beneath.
        bar->setShown(true);
        EXPECT_FALSE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
        ASSERT_TRUE(recordingsWaitUntil([&] {
            return Motion::opacity(bar.get()) == 1.0
                    && bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->y() == 8;
        }));
        // The exit that was called off must not hide the bar once the panel is back.
        EXPECT_TRUE(bar->isVisible());
        // This time the exit runs to its end. It has to leave the bar taking clicks again and at
        // opacity 0, which is where the next entrance starts.
        bar->setShown(false);
        ASSERT_TRUE(recordingsWaitUntil([&] { return !bar->isVisible(); }));
        EXPECT_FALSE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(Motion::opacity(bar.get()), 0.0);
        // Shown again, it comes in as the first time.
        bar->setShown(true);
        ASSERT_TRUE(recordingsWaitUntil([&] {
            return Motion::opacity(bar.get()) == 1.0
                    && bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->y() == 8;
        }));
    }
    WindowAdditions::setReducedMotionProvider(nullptr);
}

// A match on the description has the widest label: on the narrowest card the date and the duration
// still end before it (the duration left out where it has no room), and the render shows it.
TEST_F(SearchBarTest, TheMatchLabelOverlapsNeitherDateNorDurationOnAnyCardWidth)
{
    auto bar = makeBar();
    type(*bar, QStringLiteral("spending"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return bar->content() == SearchBar::Content::results; }));
    Recordings::Preview *preview = nullptr;
    // The backend's r9 is among the results too, so the card for r1 is picked by its id.
    for (Recordings::SearchResultCard *each : shownCards(*bar)) {
        if (each->preview()->id() == QStringLiteral("r1"))
            preview = each->preview();
    }
    ASSERT_NE(preview, nullptr);
    // A card of its own, outside the panel, can be given any width.
    auto card = std::make_unique<Recordings::SearchResultCard>(preview, QStringLiteral("spending"));
    ASSERT_EQ(card->matchField(), Recordings::MatchField::description);
    for (const int width : {180, 200, 220, 260}) {
        card->resize(width, Recordings::SearchResultCard::minimumHeight);
        const auto footer = card->footerLayout();
        EXPECT_FALSE(footer.dateText.isEmpty()) << width;
        EXPECT_LT(footer.date.right(), footer.label.left()) << width;
        // An empty text means that the duration was left out. When it is there it must be the full
        // text, since a shortened duration would mislead.
        if (!footer.durationText.isEmpty()) {
            EXPECT_LT(footer.duration.right(), footer.label.left()) << width;
            EXPECT_EQ(footer.durationText, preview->durationRepresentable()) << width << ": whole or not at all";
        }
        // The label keeps 10 from the card's right edge, with half a unit allowed for rounding: on
        // a card of 180 it may end at 170.5 at most.
        EXPECT_LE(footer.label.right(), width - 10 + 0.5) << width;
        renderWidget(*card, QStringLiteral("search-card-description-%1").arg(width));
    }
    // At 260 there is room for the duration. Without this check, a card that left it out at every
    // width would pass the loop above.
    card->resize(260, Recordings::SearchResultCard::minimumHeight);
    EXPECT_EQ(card->footerLayout().durationText, card->preview()->durationRepresentable());
}

// A card's outline turns to the accent as the pointer comes, easing in and out over 0.15 s, and at
// once with reduced motion.
TEST_F(SearchBarTest, ACardsOutlineEasesToTheAccentUnderThePointer)
{
    // With the clock and the scheduler replaced, the easing moves only when the test advances it,
    // so a half-way colour can be read exactly.
    FakeClock clock;
    ManualScheduler scheduler(&clock);
    ScopedClock scopedClock(clock);
    ScopedScheduler scopedScheduler(scheduler);
    // The guard also runs when an ASSERT leaves the test early, so the provider does not stay set
    // for later tests.
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    Recordings::Preview *preview = viewModel->previews()->item(QStringLiteral("r3"));
    ASSERT_NE(preview, nullptr);
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        Recordings::SearchResultCard card(preview, QStringLiteral("hiring"));
        card.resize(240, Recordings::SearchResultCard::minimumHeight);
        // The middle of the top edge of a card 240 wide: it lies on the outline and far from the
        // corners. Every call renders the card afresh.
        const auto outline = [&] { return renderedImage(card).pixelColor(120, 0); };
        const QColor resting = outline();
        // The event is sent straight to the card, so the test does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QCoreApplication::sendEvent(&card, &enter);
        EXPECT_TRUE(card.isHovered());
        QColor halfway;
        if (!reduced) {
            EXPECT_EQ(outline(), resting) << "the outline starts from its resting colour";
            // Half of 0.15 s is 0.075 s. The full duration added afterwards brings the total to
            // 0.225 s, past the end of the easing.
            scheduler.advance(Recordings::SearchResultCard::hoverSeconds / 2);
            halfway = outline();
            scheduler.advance(Recordings::SearchResultCard::hoverSeconds);
        }
        // With reduced motion the scheduler has not been advanced at all, so the accent must be
        // there already.
        const QColor lit = outline();
        EXPECT_NE(lit, resting) << "the accent outline once the 0.15 s are over";
        if (!reduced) {
            EXPECT_NE(halfway, resting);
            EXPECT_NE(halfway, lit) << "half way the outline lies between, seen " << qPrintable(halfway.name());
            renderWidget(card, QStringLiteral("search-card-hovered"));
        }
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&card, &leave);
        if (!reduced) {
            EXPECT_EQ(outline(), lit) << "it eases back from where it is";
            scheduler.advance(Recordings::SearchResultCard::hoverSeconds * 2);
        }
        EXPECT_EQ(outline(), resting);
    }
}

// The card writes the date in the abbreviated style of the user's locale.
TEST_F(SearchBarTest, ACardsDateIsTheLocalesAbbreviatedDate)
{
    Recordings::Preview *preview = viewModel->previews()->item(QStringLiteral("r1"));
    ASSERT_NE(preview, nullptr);
    // Puts back the locale that the fixture had set, whichever way the test ends.
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
    struct Case
    {
        QLocale locale;
        QString expected;
    };
    for (const Case &each : {Case{QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Dec 1, 2026")},
                             Case{QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("1 Dec 2026")},
                             Case{QLocale(QLocale::German, QLocale::Germany), QStringLiteral("1. Dez. 2026")}}) {
        QLocale::setDefault(each.locale);
        // The card is built after the default locale has changed, and its width of 400 leaves
        // ample room for the date.
        Recordings::SearchResultCard card(preview, QStringLiteral("budget"));
        card.resize(400, Recordings::SearchResultCard::minimumHeight);
        EXPECT_EQ(card.footerLayout().dateText, each.expected) << qPrintable(each.locale.name());
    }
}

// The results scroll only when their rows overflow the panel's height: one row never shows a scroll
// bar, not even while the panel is still growing from the searching row to its height; eleven
// results (four rows in a 480-point panel) do.
TEST_F(SearchBarTest, TheResultsShowAScrollBarOnlyWhenTheyOverflowThePanel)
{
    FakeClock clock;
    ManualScheduler scheduler(&clock);
    ScopedClock scopedClock(clock);
    ScopedScheduler scopedScheduler(scheduler);
    struct Case
    {
        int backendHits;
        qsizetype results;
        int height;
        bool scrolls;
    };
    // "budget" matches r1 and r2 locally. One backend hit makes 3 results in one row, 168 high;
    // nine make 11 results in four rows, which the 480 limit cuts off.
    for (const Case &each : {Case{1, 3, 168, false}, Case{9, 11, 480, true}}) {
        SCOPED_TRACE(each.results);
        backendHits = each.backendHits;
        auto bar = makeBar();
        bar->show();
        type(*bar, QStringLiteral("budget"));
        // This wait runs in real time while the panel's animation hangs on the manual clock, so
        // the results arrive with the panel still short of its height.
        ASSERT_TRUE(recordingsWaitUntil([&] { return bar->content() == SearchBar::Content::results; }));
        ASSERT_EQ(viewModel->searchResults().size(), each.results);
        // Looked up anew at each use, because a rebuilt panel leaves its old scroll area hidden
        // until deletion. On an empty list value(0) gives null instead of failing.
        const auto scrollBar = [&] {
            auto *scroll = shownParts<QScrollArea>(bar.get()).value(0);
            return scroll ? scroll->verticalScrollBar() : nullptr;
        };
        ASSERT_NE(scrollBar(), nullptr);
        QCoreApplication::processEvents();
        EXPECT_LT(bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->height(), each.height)
                << "the panel is still growing";
        EXPECT_EQ(scrollBar()->isVisible(), each.scrolls) << "while the panel grows";
        // Enough scheduler time for the panel to finish growing.
        scheduler.advance(0.3);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->height(), each.height);
        EXPECT_EQ(scrollBar()->isVisible(), each.scrolls) << "at the panel's height";
        // A maximum above 0 means that there is something to scroll to, so this checks the
        // overflow itself and not just the bar's visibility.
        EXPECT_EQ(scrollBar()->maximum() > 0, each.scrolls);
        renderWidget(*bar, QStringLiteral("search-panel-results-%1").arg(each.results));
        // Both cases share the view model, so the next bar must not start with this search's
        // results.
        viewModel->clearSearch();
    }
}

// A window whose content repaints under the panel (a banner's shimmer, a spinner): once the panel has
// come in, what shows through it is the panel, whatever repaints beneath.
TEST_F(SearchBarTest, OverContentThatRepaintsBeneathItThePanelThatCameInIsOpaque)
{
    // Fills itself with a strong red that would tint the panel if any of it came through, and
    // counts its paints to prove that it did repaint.
    class Beneath final : public QWidget
    {
    public:
        using QWidget::QWidget;
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            ++paints;
            QPainter(this).fillRect(rect(), Qt::red);
        }
    };
    WindowAdditions::setReducedMotionProvider([] { return false; });
    QWidget window;
    window.resize(900, 620);
    auto *beneath = new Beneath(&window);
    beneath->setGeometry(window.rect());
    auto bar = makeBar();
    // The window becomes a second owner beside the unique_ptr. The bar is declared after the
    // window, so it is destroyed first and detaches itself even if an ASSERT returns early.
    // Changing the parent also hides a widget, so setShown is needed later.
    bar->setParent(&window);
    bar->setGeometry(window.rect());
    type(*bar, QStringLiteral("budget"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return bar->content() == SearchBar::Content::results; }));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kHangGuardMs));
    bar->setShown(true);
    bar->raise();
    ASSERT_TRUE(recordingsWaitUntil([&] {
        return Motion::opacity(bar.get()) == 1.0 && bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->y() == 8;
    }));
    // The geometry is relative to the bar, which fills the window from its corner, so the same
    // coordinates serve for the widget beneath and for the grabbed image.
    const QRect panel = bar->findChild<QWidget *>(QStringLiteral("searchPanel"))->geometry();
    // Strips beneath the panel repaint, as a shimmer does, frame after frame.
    for (int strip = 0; strip < 6; ++strip) {
        // repaint() paints at once, where update() would let the requests merge into one. The
        // strips are 60 wide and start 90 apart, so they touch parts of the panel's area and leave
        // gaps between.
        beneath->repaint(QRect(panel.left() + strip * 90, panel.top(), 60, panel.height()));
        QCoreApplication::processEvents();
    }
    EXPECT_GT(beneath->paints, 0);
    QCoreApplication::processEvents();
    // Grabs what the screen shows instead of rendering the widgets again, since a fresh render
    // would not contain what the partial repaints left behind.
    const QImage shown = window.windowHandle()->screen()->grabWindow(window.winId()).toImage();
    shown.save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/search-panel-over-repaints.png"));
    const QColor panelColour = PaletteResolver::resolve(ColorToken::bg, false);
    // The header row's empty right half, the gap between two cards.
    for (const QPoint point : {QPoint(panel.left() + panel.width() * 3 / 4, panel.top() + 14),
                               QPoint(panel.center().x(), panel.top() + 40)}) {
        const QColor seen = shown.pixelColor(point);
        // Sums the differences of the three channels and allows for slight deviations. Over a
        // white panel, a tenth of the red showing through would lower green and blue by about 25
        // each, roughly 51 together and well over the limit.
        EXPECT_LT(std::abs(seen.red() - panelColour.red()) + std::abs(seen.green() - panelColour.green())
                          + std::abs(seen.blue() - panelColour.blue()),
                  24)
                << point.x() << "," << point.y() << " is " << seen.name().toStdString() << ", the panel "
                << panelColour.name().toStdString();
    }
    // Takes the bar back from the window, leaving the unique_ptr as its one owner.
    bar->setParent(nullptr);
    WindowAdditions::setReducedMotionProvider(nullptr);
}

} // namespace
} // namespace murvane::test
