// How the tiles, the timeline, the day digest, the banners, the recap detail and the detail
// placeholders look, rendered offscreen in light and dark under the build folder
// ("rendered/tiles-*.png", "rendered/detail-*.png"); and that the grid paints only what is on screen.
#include "../Detail/DetailPanelParts.h"
#include "../Library/LibraryTestSupport.h"
#include "../Support/PreviewFixtures.h"
#include "../Support/TextContrast.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Detail/DetailBannerStrip.h"
#include "Murvane/Detail/DetailPanelView.h"
#include "Murvane/Detail/RecapDetailPanelView.h"
#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecapViewModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/Tiles/DayDigestRail.h"
#include "Murvane/Tiles/EditTitleSheet.h"
#include "Murvane/Tiles/RecordingBrowserModes.h"
#include "Murvane/UIKit/DecorationTicker.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneNavigation/Router.h"
#include <MurvaneTestSupport/HttpServer.h>

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QGraphicsOpacityEffect>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace murvane::test::browser_modes_render_tests {

using namespace murvane::Tiles;
using Status = Authorized::MurvaneRecording::StageStatus;

// Holds one recording per state the tiles and the timeline can show, a local HTTP server in place
// of the backend, and a clock that stands still unless a test moves it. The views are locals of
// the tests, so they go before the router, the client and the recordings they point to.
class BrowserRenderTest : public WindowTest
{
protected:
    // The server's banner "b1" on the folders section's detail.
    Profile::BannerModel teamsBannerOnFolders(const QString &subtitle)
    {
        // With nothing selected, the detail column shows the section's placeholder, which is where
        // the server's banner is looked for. A selection left from an earlier pass would put a
        // recording or recap there instead.
        router.clearSelection();
        router.setSelectedSidebarSection(SidebarSection::folders);
        Profile::BannerModel banner;
        banner.id = QStringLiteral("b1");
        banner.title = QStringLiteral("Try Murvane for teams");
        banner.subtitle = subtitle;
        return banner;
    }

    BrowserRenderTest()
    {
        // The default locale holds for the whole process, so the destructor sets it back to C.
        // Dates and numbers in the pictures depend on it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The recordings' times below count back from this moment: "a" and "e" fall on the 18th,
        // "c" on the 17th and "m" on the 16th, which makes three days for the timeline and its
        // rail.
        clock.setNow(QDateTime(QDate(2026, 3, 18), QTime(15, 0)));
        // Sends the client's requests to the local server; replies are registered there under
        // paths that begin with /api/.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        const QDateTime now = clock.now();
        auto analysing = completedPreview(QStringLiteral("a"), now.addSecs(-1800), QStringLiteral("Design review"));
        // The summary in flight is what makes "a" count as being analysed. That gives it a moving
        // border, a ticking timeline and a context menu without "Select", so tests that compare
        // pixels leave this one out.
        analysing.progress.summary.status = Status::inFlight;
        analysing.progress.summary.updatedAt = now;
        auto failed = completedPreview(QStringLiteral("e"), now.addSecs(-7200), QStringLiteral("Broken upload"));
        failed.progress.recording.status = Status::failed;
        // The title carries an ampersand and a tag, so a view that read it as markup or as a
        // mnemonic would show something other than the text itself.
        auto counts
                = completedPreview(QStringLiteral("c"), now.addDays(-1), QStringLiteral("Planning & R&D <b>sync</b>"));
        counts.topics = 4;
        counts.tasks = 2;
        counts.starred = true;
        counts.preview = QStringLiteral("We agreed on the launch plan and the hiring order for the quarter.");
        counts.tags = QStringList{QStringLiteral("sales"), QStringLiteral("q3"), QStringLiteral("hiring")};
        counts.lang = ApiLang::en;
        auto empty = completedPreview(QStringLiteral("m"), now.addDays(-2), QStringLiteral("Quiet call"));
        empty.duration = 0;
        for (const auto &v : {analysing, failed, counts, empty})
            previews.upsert(v);
        // Fixes the order the tests index by: 0 is "a" (analysed), 1 is "e" (failed), 2 is "c"
        // (starred, with tags and counts) and 3 is "m" (no duration).
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("c"), QStringLiteral("m")})
            entries.append(previews.item(id));
    }
    ~BrowserRenderTest() override { QLocale::setDefault(QLocale::c()); }

    Recordings::PreviewGroups groups() const
    {
        // A single group holds the four recordings, so tests address a tile as group 0 and its
        // index.
        return {{Recordings::DateCategory::of(Recordings::DateCategory::Kind::thisWeek), entries}};
    }
    void save(QWidget &widget, const QString &name, bool dark)
    {
        // Showing the widget and running the events lets layouts settle and queued updates arrive
        // before the picture is taken. The widget stays shown afterwards, which later steps of
        // several tests rely on.
        widget.show();
        QCoreApplication::processEvents();
        renderWidget(widget, name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
    }

    // The detail column for the router's selection, under an announcement, in a host without a
    // layout so that it gets exactly the size a crowded window gives it (as narrow and short as a
    // scale factor of 1.5 leaves it); its recap panel once the recap is loaded, else none.
    Detail::RecapDetailPanelView *narrowRecapColumn(QWidget &host, RecapViewModel &recaps,
                                                    Recordings::CompletedActionStore &store,
                                                    const ClientSettings::SystemAnnouncement &notice)
    {
        // The host has no layout, so the column keeps the geometry set by hand below; a layout
        // could enlarge it to its minimum size and hide the crowding. A caller that resizes the
        // host must set the column's geometry again.
        host.resize(320, 470);
        auto *column
                = new Detail::DetailPanelView({.router = &router,
                                               .recaps = &recaps,
                                               .completions = &store,
                                               .systemAnnouncement = [notice] { return std::optional(notice); },
                                               .updateInfo = [] { return std::optional<ClientSettings::UpdateInfo>(); },
                                               .showToast = [](bool, const QString &) {}},
                                              &host);
        column->setGeometry(host.rect());
        host.show();
        // Null when the router has no recap selected and the column shows something else. The
        // return line tests it before the wait, so the lambda never runs on a null panel.
        auto *panel = qobject_cast<Detail::RecapDetailPanelView *>(column->content());
        auto loaded = [&] {
            // The scheduler runs only when told to, so each poll lets it do what is due; the HTTP
            // reply arrives through the event loop in between.
            scheduler.runPending();
            return panel->isLoaded() && shownRecapPage(panel);
        };
        return panel && waitFor(loaded) ? panel : nullptr;
    }

    // Selects the first light palette that gives `token` another colour and lets the views follow;
    // the new colour, none when every palette gives the same.
    std::optional<QString> selectPaletteChanging(ColorToken token)
    {
        const QString before = paletteColor(token).name(QColor::HexArgb);
        const QList<ColorPalette> &palettes = PaletteRegistry::lightPalettes();
        // The search has a side effect: each palette tried becomes the selected one, and the
        // search stops at the first that changes the token, leaving that one in place. If none
        // does, the last stays selected. Callers therefore reset the palette store when they end.
        const bool found = std::any_of(palettes.cbegin(), palettes.cend(), [&](const ColorPalette &palette) {
            PaletteStore::shared().select(palette);
            return paletteColor(token).name(QColor::HexArgb) != before;
        });
        if (!found)
            return std::nullopt;
        QCoreApplication::processEvents();
        // The colour comes back as #AARRGGBB, the spelling callers then look for inside a widget's
        // style sheet.
        return paletteColor(token).name(QColor::HexArgb);
    }

    // The fixture's recordings, as the day's.
    QList<Recordings::Preview *> entriesOfTheDay() const
    {
        QList<Recordings::Preview *> day;
        for (const auto &entry : entries)
            day.append(entry);
        return day;
    }
    static Authorized::MurvaneAnalysis::Block taskBlock(const QString &id, const QString &name,
                                                        std::optional<QString> owner = std::nullopt)
    {
        // Without an owner the task has none at all, which differs from an owner made of blanks;
        // the digest test passes the latter.
        Authorized::MurvaneAnalysis::Block task;
        task.id = id;
        task.kind = Authorized::MurvaneAnalysis::BlockKind::task;
        task.content.value = Authorized::MurvaneAnalysis::Content::Task{{name, {}, std::move(owner), {}}};
        return task;
    }

    // Today's digest of the fixture's recordings, one of them ("a") holding the action item "t1".
    bool loadTodayWithOneTask(DayDigestModel &model)
    {
        const Authorized::MurvaneAnalysis::Block task = taskBlock(QStringLiteral("t1"), QStringLiteral("Send the deck"));
        // The loader answers at once through its callback. The task is captured by value because
        // the model keeps the loader's work until after its delay, and may outlive this function.
        model.update(clock.now().date().startOfDay(), entriesOfTheDay(), [task](const QString &id, auto done) {
            DayDigestModel::LoadedRecording loaded{id, true, {}, 0, {}};
            if (id == QStringLiteral("a"))
                loaded.aiNotes = {task};
            done(loaded);
        });
        // The model asks for the recordings only after this delay, and the fixture's scheduler
        // does not move on its own. Without the advance the wait below would run out and the
        // function would answer false.
        scheduler.advance(DayDigestModel::loadDelay);
        return waitFor([&] { return model.actions().size() == 1; });
    }

    // The folder list as the backend answers it, once loaded.
    std::unique_ptr<FoldersViewModelImpl> loadedFolders(const QList<QJsonObject> &list)
    {
        // Registering the reply here means a later call with another list replaces what the server
        // answers, and each call builds a new model that starts from that answer.
        server.on("GET", QStringLiteral("/api/folder"), HttpReply::json(200, libraryList(list)));
        auto folders = std::make_unique<FoldersViewModelImpl>(FoldersViewModelImpl::Options{.api = &client});
        bool fetched = false;
        folders->fetchFolders(true, [&] { fetched = true; });
        // An EXPECT, because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. Callers check the number of folders themselves before going
        // on.
        EXPECT_TRUE(waitFor([&] { return fetched; }));
        return folders;
    }

    HttpServer server;
    // Both dates lie in 2030, well after the fixture's clock, which stands in March 2026.
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    // Keeps the recordings by id; the entries beside it hold the same ones in the order the tests
    // count on.
    Recordings::List<Recordings::Preview> previews;
    Recordings::PreviewEntries entries;
    Router router;
};

TEST_F(BrowserRenderTest, TilesAndTimelineInEachState)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        // The failed recording is the selected one in the first pictures, so they show the
        // selected look and the failed state on the same tile.
        router.selectRecording(QStringLiteral("e"));
        RecordingTilesView tiles({.router = &router});
        tiles.resize(620, 460);
        tiles.setGroups(groups());
        save(tiles, QStringLiteral("tiles-states"), dark);
        // Counts what the grid's engine was given, not what was painted: a tile outside the 460
        // pixels of height still counts.
        qsizetype shown = 0;
        for (const auto &group : tiles.grid()->engine()->inputs().groups)
            shown += group.ids.size();
        EXPECT_EQ(shown, 4);
        // Turns on selection mode with "c" ticked, while "e" remains the router's open recording,
        // so both kinds of selected look appear in one picture.
        tiles.setSelection(true, {QStringLiteral("c")});
        save(tiles, QStringLiteral("tiles-selecting"), dark);

        DayDigestModel digest;
        RecordingTimelineView timeline({.router = &router}, &digest);
        timeline.resize(620, 460);
        timeline.setContent(groups(), true, std::nullopt, {});
        save(timeline, QStringLiteral("tiles-timeline"), dark);
        // The four recordings lie on three different days, the 16th to the 18th of March, so the
        // rail has at least one entry for each.
        EXPECT_GE(timeline.rail()->days().size(), 3);

        // Every text of the tiles and the timeline's rows reads, the selected recording's language
        // badge over its tint among them.
        router.selectRecording(QStringLiteral("c"));
        const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // The selection changed after both views were drawn, so each is updated and its events run
        // before the picture is measured. The list names its element type because the two views
        // have different classes.
        for (QWidget *view : std::initializer_list<QWidget *>{&tiles, &timeline}) {
            view->update();
            QCoreApplication::processEvents();
            const QString name
                    = (view == &tiles ? QStringLiteral("tiles-chosen") : QStringLiteral("tiles-timeline-chosen"))
                    + look;
            const QImage image = renderWidget(*view, name);
            // Measures the contrast in the picture just rendered, so the text is judged against
            // the pixels really behind it, tints included.
            const std::vector<UnreadableText> faint = unreadableTexts(*view, image);
            EXPECT_TRUE(faint.empty()) << name.toStdString() << ".png has texts too faint to read:" << describe(faint);
        }
    }
}

// A timeline row's title and status line share what the time and the tags leave: the status line
// takes its width up to half of it, so a narrow row (a window at scale 2) keeps half for the title
// instead of a few letters, and the status line never reaches the tags.
TEST(TimelineTitleLine, TheStatusLineTakesAtMostHalfOfWhatItSharesWithTheTitle)
{
    struct Case
    {
        const char *what;
        double room, title, meta;
        double titleGiven, metaGiven;
    };
    // A gap of 8 lies between the two. With 400 of room the status gets its 120 and the title 400
    // - 8 - 120 = 272. With 150, 142 are left to share, 71 each. With 200, a title of 40 needs
    // less than half of 192, so the status gets its full 150 and the title 42. Without a status
    // there is no gap, and negative room gives zero to both.
    for (const Case &c :
         {Case{"room for both", 400, 150, 120, 272, 120}, Case{"a narrow row halves it", 150, 150, 120, 71, 71},
          Case{"a short title leaves the rest to the status", 200, 40, 150, 42, 150},
          Case{"no status line", 150, 200, 0, 150, 0}, Case{"no room", -5, 10, 10, 0, 0}}) {
        const TimelineTitleLine share = timelineTitleLine(c.room, c.title, c.meta);
        EXPECT_DOUBLE_EQ(share.title, c.titleGiven) << c.what;
        EXPECT_DOUBLE_EQ(share.meta, c.metaGiven) << c.what;
        // Title, gap and status together must fit the room, with the gap counted only when there
        // is a status: 71 + 8 + 71 is exactly 150.
        EXPECT_LE(share.title + (share.meta > 0 ? share.meta + 8 : 0), std::max(0.0, c.room)) << c.what;
    }
}

// The timeline as a window at scale 2 leaves it, narrow, drawn at twice the pixels in both looks.
TEST_F(BrowserRenderTest, ANarrowTimelineAtScaleTwoKeepsItsTitles)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        DayDigestModel digest;
        RecordingTimelineView timeline({.router = &router}, &digest);
        // The size is in logical pixels; the factor of 2 given to the rendering doubles the
        // picture to 880 by 720 without changing the layout.
        timeline.resize(440, 360);
        timeline.setContent(groups(), true, std::nullopt, {});
        timeline.show();
        QCoreApplication::processEvents();
        renderWidget(timeline,
                     QStringLiteral("tiles-timeline-narrow-2x")
                             + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")),
                     2);
    }
}

// The timeline repaints on the decorations' clock while one of its recordings is analysed (its
// arcs and loading dots turn), and stops once none is.
TEST_F(BrowserRenderTest, TheTimelineTicksWhileARecordingOnItIsAnalysed)
{
    // The ticker is shared by the whole process, so other widgets may be attached already. The
    // test compares with the count taken here, not with zero.
    DecorationTicker &ticker = DecorationTicker::shared(DecorationTicker::Kind::analysingBorder);
    const int before = ticker.attachedCount();
    // The rest means nothing unless "a" really counts as being analysed.
    ASSERT_TRUE(entries.first()->isEffectivelyProcessing());
    DayDigestModel digest;
    RecordingTimelineView timeline({.router = &router}, &digest);
    timeline.resize(620, 460);
    timeline.setContent(groups(), false, std::nullopt, {});
    EXPECT_EQ(ticker.attachedCount(), before + 1) << "the timeline of an analysed recording does not repaint";
    // Drops "a", the first entry. The others are finished or failed, so the same timeline must
    // detach from the ticker when it gets this content, without being destroyed.
    const Recordings::PreviewEntries finished = entries.mid(1);
    timeline.setContent({{Recordings::DateCategory::of(Recordings::DateCategory::Kind::thisWeek), finished}}, false,
                        std::nullopt, {});
    EXPECT_EQ(ticker.attachedCount(), before) << "the timeline still repaints with nothing analysed on it";
}

// A tile put among the collapsing ids squashes to a yellow line about its middle, shrinks away and
// is gone after 0.55 s, the other tiles untouched; taken out again it comes back as it was. With
// reduced motion it goes at once.
TEST_F(BrowserRenderTest, ACollapsingTileSquashesToALineAndVanishes)
{
    // The provider of the reduced motion setting is global, so it is put back even when an ASSERT
    // leaves the test early.
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    RecordingTilesView tiles({.router = &router});
    tiles.resize(620, 460);
    tiles.setGroups(groups());
    tiles.show();
    QCoreApplication::processEvents();
    // Tile rectangles count from the top of the grid's content. Taking off the scroll offset gives
    // viewport coordinates, and mapping those to the view gives the pixels of the rendered image.
    const auto onScreen = [&](int index) {
        const QRectF r = tiles.grid()->tileRect(0, index).translated(0, -tiles.grid()->offset());
        return QRect(tiles.grid()->viewport()->mapTo(&tiles, r.topLeft().toPoint()), r.size().toSize());
    };
    const QRect collapsing = onScreen(2); // "c"
    const QRect other = onScreen(1); // "e" (not "a", whose analysing border moves with the clock)
    const auto part = [](const QImage &image, const QRect &r) { return image.copy(r); };
    const QImage before = renderWidget(tiles, QStringLiteral("tiles-collapse-before"));
    // What the spot looks like with no tile: the grid's background beside the tiles.
    const QColor background = before.pixelColor(collapsing.right() + 4, collapsing.center().y());
    // Looks at each third pixel in both directions and compares with the bare background exactly,
    // so a leftover tint counts as much as a leftover shape.
    const auto isBare = [&](const QImage &image, const QRect &r) {
        for (int y = r.top(); y <= r.bottom(); y += 3) {
            for (int x = r.left(); x <= r.right(); x += 3) {
                if (image.pixelColor(x, y) != background)
                    return false;
            }
        }
        return true;
    };
    // Shows that the check can tell a tile from bare ground; otherwise the later "gone" checks
    // could pass without proving anything.
    ASSERT_FALSE(isBare(before, collapsing));

    tiles.setCollapsingIDs({QStringLiteral("c")});
    // 0.3 s is a little past the middle of the 0.55 s, when the fold is far along but the line has
    // not yet shrunk away.
    scheduler.advance(0.3);
    const QImage squashed = renderWidget(tiles, QStringLiteral("tiles-collapse-squashed"));
    // The tile's top has folded towards its middle, under the yellow wash over the tile's whole frame.
    const QPoint top(collapsing.center().x(), collapsing.top() + collapsing.height() / 10);
    const QColor washed = squashed.pixelColor(top);
    // Yellow has much red and green and little blue: a pixel of (240, 210, 90) gives 210 - 90 =
    // 120, while any grey or white gives 0. The margin of 40 leaves room for a pale or half
    // transparent wash.
    EXPECT_GT(std::min(washed.red(), washed.green()) - washed.blue(), 40)
            << "no yellow wash over the tile's top, seen " << qPrintable(washed.name());
    EXPECT_NE(washed, before.pixelColor(top));
    const QColor middle = squashed.pixelColor(collapsing.center());
    EXPECT_GT(std::min(middle.red(), middle.green()) - middle.blue(), 40)
            << "a yellow line about the middle, seen " << qPrintable(middle.name());
    EXPECT_EQ(part(squashed, other), part(before, other)) << "the other tiles keep their look";

    // Brings the total to 0.6 s, past the end of the animation.
    scheduler.advance(0.3);
    const QImage gone = renderWidget(tiles, QStringLiteral("tiles-collapse-gone"));
    EXPECT_TRUE(isBare(gone, collapsing)) << "gone after 0.55 s";

    // The recording never left the groups, so emptying the set is enough to bring the tile back.
    // The picture taken at the start is compared with it pixel by pixel.
    tiles.setCollapsingIDs({});
    scheduler.advance(0.6);
    EXPECT_EQ(part(renderedImage(tiles), collapsing), part(before, collapsing)) << "back as it was";

    WindowAdditions::setReducedMotionProvider([] { return true; });
    tiles.setCollapsingIDs({QStringLiteral("c")});
    // The scheduler is not advanced here: the tile must be gone in the very first picture after
    // the change.
    EXPECT_TRUE(isBare(renderedImage(tiles), collapsing)) << "with reduced motion it goes at once";
}

// Keeps the regions a widget is asked to paint on screen (not while the test renders it).
class PaintRecorder : public QObject
{
public:
    // The recorder must not outlive its usefulness to the widget: as a local declared after the
    // view it is destroyed first, and Qt then drops the filter.
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    // The union of the regions since it was last cleared. Tests empty it before a step and read it
    // after the events have run.
    QRegion painted;
    // Rendering a widget into an image also sends it paint events, for its whole area; recording
    // those would hide which tiles had really been asked to repaint.
    bool paused = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !paused)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Lets the event go on, so the widget still paints as usual.
        return false;
    }
};

// A tile's hover look eases in and out over 0.12 s as the pointer comes and goes, and the selected
// look moves from one tile to the next in the same time when another recording opens; each step
// repaints only the tiles whose look changes. With reduced motion each end look is there at once.
TEST_F(BrowserRenderTest, ATilesHoverAndSelectionLooksFadeAndRepaintOnlyThoseTiles)
{
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        router.selectRecording(QStringLiteral("e"));
        RecordingTilesView tiles({.router = &router});
        tiles.resize(620, 460);
        // Without the analysing tile, whose border repaints the grid at its own pace.
        Recordings::PreviewGroups quiet = groups();
        // Removing "a" shifts the indices by one against the fixture's entries. The groups are a
        // copy, so the fixture keeps its four recordings.
        quiet.first().second.removeFirst();
        tiles.setGroups(quiet);
        tiles.show();
        QCoreApplication::processEvents();
        TileGrid *grid = tiles.grid();
        const auto inViewport
                = [&](int index) { return grid->tileRect(0, index).translated(0, -grid->offset()).toAlignedRect(); };
        // A spot of the tile's fill beside its text: index 0 is "e", 1 "c", 2 "m".
        PaintRecorder recorder(grid->viewport());
        // Samples 5 pixels in from the tile's left edge at half its height, where there is fill
        // and no text. The recorder is paused around the rendering, so a sample leaves no trace in
        // the recorded region.
        const auto fillOf = [&](int index) {
            const QRect r = inViewport(index);
            recorder.paused = true;
            const QImage image = renderedImage(tiles);
            recorder.paused = false;
            return image.pixelColor(grid->viewport()->mapTo(&tiles, QPoint(r.left() + 5, r.center().y())));
        };
        // Holds when the colour differs from both ends and each channel lies within theirs.
        // Between a red of 250 and one of 220, 235 passes and 215 does not, and neither end itself
        // counts as part-way.
        const auto between = [](const QColor &c, const QColor &a, const QColor &b) {
            const auto in = [](int v, int x, int y) { return v >= std::min(x, y) && v <= std::max(x, y); };
            return c != a && c != b && in(c.red(), a.red(), b.red()) && in(c.green(), a.green(), b.green())
                    && in(c.blue(), a.blue(), b.blue());
        };
        // "m" is neither selected nor hovered and gives the resting fill; "e" is the open
        // recording. The later comparisons use these two colours.
        const QColor plain = fillOf(2);
        const QColor selected = fillOf(0);
        ASSERT_NE(plain, selected);
        // Delivers the repaints still waiting from the first showing before the region is cleared,
        // so they are not counted against the hover.
        QCoreApplication::processEvents();
        recorder.painted = QRegion();
        const auto movePointer = [&](const QPoint &at) {
            // The event goes straight to the viewport without moving a real pointer, so the test
            // does not depend on where the pointer of the platform is.
            QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(grid->viewport(), &move);
        };

        // The pointer comes to "m".
        movePointer(inViewport(2).center());
        QColor halfway;
        if (!reduced) {
            EXPECT_EQ(fillOf(2), plain) << "the hover look starts from the resting fill";
            // Stops at 0.06 s for the part-way colour. The full duration that follows takes the
            // clock to 0.18 s, past the end of the fade.
            scheduler.advance(TileGrid::hoverFadeSeconds / 2);
            halfway = fillOf(2);
            scheduler.advance(TileGrid::hoverFadeSeconds);
        }
        // Updates only ask for a paint; running the events delivers it to the recorder before its
        // region is read.
        QCoreApplication::processEvents();
        const QColor hovered = fillOf(2);
        EXPECT_NE(hovered, plain) << "hovered once the 0.12 s are over";
        if (!reduced) {
            EXPECT_TRUE(between(halfway, plain, hovered))
                    << "half way the fill lies between the two, seen " << qPrintable(halfway.name()) << " between "
                    << qPrintable(plain.name()) << " and " << qPrintable(hovered.name());
        }
        EXPECT_FALSE(recorder.painted.isEmpty()) << "the hovered tile was repainted";
        // The bounding rectangle is enough for a single tile. The extra pixel on each side allows
        // for edges that are rounded outwards or smoothed.
        EXPECT_TRUE(inViewport(2).adjusted(-1, -1, 1, 1).contains(recorder.painted.boundingRect()))
                << "only the hovered tile was repainted, seen a region of "
                << qPrintable(QString::number(recorder.painted.boundingRect().width()));

        // Another recording opens: "e" loses the selected look as "c" takes it.
        recorder.painted = QRegion();
        // Only the router changes. The view has to notice it and start both fades, one out of "e"
        // and one into "c", without new groups.
        router.selectRecording(QStringLiteral("c"));
        if (!reduced) {
            scheduler.advance(RecordingTilesView::selectionFadeSeconds / 2);
            // Both tiles are sampled at the same moment, so they must fade together and not one
            // after the other.
            EXPECT_TRUE(between(fillOf(0), selected, plain)) << "the look leaves the tile opened before gradually";
            EXPECT_TRUE(between(fillOf(1), plain, selected)) << "and comes to the new one gradually";
            scheduler.advance(RecordingTilesView::selectionFadeSeconds);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(fillOf(0), plain);
        EXPECT_EQ(fillOf(1), selected);
        // The pointer never left "m", so the change of selection must leave its hover look exactly
        // as it was.
        EXPECT_EQ(fillOf(2), hovered) << "the hovered tile is untouched";
        const QRegion both = QRegion(inViewport(0).adjusted(-1, -1, 1, 1)) + inViewport(1).adjusted(-1, -1, 1, 1);
        EXPECT_TRUE(recorder.painted.intersects(inViewport(0)) && recorder.painted.intersects(inViewport(1)));
        // Two tiles need a comparison of regions: a bounding rectangle around both would also take
        // in what lies between them. Whatever remains after taking the two tiles away was
        // repainted without need.
        EXPECT_TRUE((recorder.painted - both).isEmpty()) << "only the two tiles whose selection changed were repainted";

        // The pointer leaves the grid: the hover look goes the same way.
        QEvent leave(QEvent::Leave);
        // The leaving goes to the grid itself, while the moves above went to its viewport; the
        // grid has to clear the hover for either.
        QCoreApplication::sendEvent(grid, &leave);
        if (!reduced) {
            scheduler.advance(TileGrid::hoverFadeSeconds / 2);
            EXPECT_TRUE(between(fillOf(2), hovered, plain));
            scheduler.advance(TileGrid::hoverFadeSeconds);
        }
        EXPECT_EQ(fillOf(2), plain);
        if (!reduced)
            renderWidget(tiles, QStringLiteral("tiles-hover-selection-faded"));
    }
}

// With 2000 tiles in two columns of rows 184 high, "p1500" stands in row 750, far below the first
// screen. Its place must come from the layout's arithmetic: 8 + 750 * 184 = 138008, which is less
// than the scroll bar's maximum, so the maximum does not cut it.
TEST_F(BrowserRenderTest, ARestorePassReachesATileNeverDrawn)
{
    Recordings::PreviewEntries many;
    for (int i = 0; i < 2000; ++i) {
        // Each is a minute older than the one before, so the ids follow the order from the newest
        // to the oldest.
        previews.upsert(completedPreview(QStringLiteral("p") + QString::number(i), clock.now().addSecs(-60 * i),
                                         QStringLiteral("Meeting")));
        many.append(previews.item(QStringLiteral("p") + QString::number(i)));
    }
    RecordingTilesView tiles({.router = &router});
    tiles.resize(800, 600);
    tiles.setGroups({{Recordings::DateCategory::of(Recordings::DateCategory::Kind::thisWeek), many}});
    tiles.show();
    QCoreApplication::processEvents();
    // A restore pass aims at a tile never drawn.
    tiles.setRestoreTargetID(QStringLiteral("p1500"));
    // The restore takes place when the view is shown again, so the target has to be set before
    // this.
    tiles.hide();
    tiles.show();
    QCoreApplication::processEvents();
    // The row's top from the group's top (the header counts in the group's top only).
    EXPECT_EQ(tiles.grid()->offset(), std::min(double(tiles.grid()->verticalScrollBar()->maximum()), 8 + (1500 / 2) * 184.0));
}

TEST_F(BrowserRenderTest, TheDigestEmptyFullAndTicked)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        Recordings::CompletedActionStore store;
        // This model is never given a day, so the rail shows what it has to say when there is
        // nothing.
        DayDigestModel empty;
        DayDigestRail emptyRail(&empty, &store);
        emptyRail.resize(284, 520);
        save(emptyRail, QStringLiteral("tiles-digest-empty"), dark);

        DayDigestModel model;
        const Authorized::MurvaneAnalysis::Block task
                = taskBlock(QStringLiteral("t1"), QStringLiteral("Send the deck to the board"), QStringLiteral("ann lee"));
        // An owner made of blanks must be treated like no owner; the picture shows whether the row
        // leaves a hole for it.
        const Authorized::MurvaneAnalysis::Block second
                = taskBlock(QStringLiteral("t2"), QStringLiteral("Book the venue"), QStringLiteral("   "));
        // Captures by reference, unlike the fixture's helper: the tasks live in this same scope
        // and the load has ended by the wait below. Only "a" carries action items, so the model
        // ends up with two.
        model.update(clock.now().date().startOfDay(), entriesOfTheDay(), [&](const QString &id, auto done) {
            DayDigestModel::LoadedRecording loaded{id, true, {}, 2, QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Bo")}};
            if (id == QStringLiteral("a"))
                loaded.aiNotes = {task, second};
            done(loaded);
        });
        scheduler.advance(DayDigestModel::loadDelay);
        ASSERT_TRUE(waitFor([&] { return model.actions().size() == 2; }));
        DayDigestRail rail(&model, &store);
        rail.resize(284, 720);
        rail.rebuild();
        save(rail, QStringLiteral("tiles-digest-full"), dark);
        // Compared with itself after the tick, so the check holds whatever the rail counts as open
        // at the start.
        const int open = rail.openActionCount();
        store.toggle(QStringLiteral("t1"), QStringLiteral("a"));
        rail.rebuild();
        EXPECT_EQ(rail.openActionCount(), open - 1);
        // Rebuilding deletes the old rows later, and running the ordinary events does not carry
        // that out here. Until it is done, a search through the children finds the old tick boxes
        // beside the new ones, and the count below would be four.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(rail.findChildren<DigestTickBox *>().size(), 2);
        save(rail, QStringLiteral("tiles-digest-ticked"), dark);
        store.toggle(QStringLiteral("t1"), QStringLiteral("a"));
    }
}

// Pressing an action's tick box eases the box into its ticked look and the action's text to half
// opacity over 0.15 s (start, part-way, end), and back again; under reduced motion both change at
// once. A palette change rebuilds the rail in the new colours.
TEST_F(BrowserRenderTest, TheDigestsTickEasesToItsNewLookAndThePaletteRebuildsTheRail)
{
    Recordings::CompletedActionStore store;
    DayDigestModel model;
    ASSERT_TRUE(loadTodayWithOneTask(model)) << "the digest did not load its action item";
    DayDigestRail rail(&model, &store);
    rail.resize(284, 520);
    rail.show();
    // Looked up anew each time, because a press rebuilds the rail and replaces both the box and
    // the label; a pointer kept from before would dangle.
    const auto tick = [&] { return rail.findChild<DigestTickBox *>(QStringLiteral("digestTick_t1")); };
    const auto name = [&] { return rail.findChild<QLabel *>(QStringLiteral("digestActionName_t1")); };
    // The ASSERT in here leaves only the lambda, so the callers check the box and the name again
    // where they need them.
    const auto pressAndRebuild = [&] {
        ASSERT_TRUE(tick());
        tick()->click();
        // The rail is built again on the next turn, after the store changed.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    ASSERT_TRUE(tick() && name());
    EXPECT_EQ(tick()->tickedAmount(), 0.0);
    EXPECT_EQ(Motion::opacity(name()), 1.0);

    pressAndRebuild();
    ASSERT_TRUE(tick() && name());
    EXPECT_TRUE(tick()->isCompleted());
    // The box is a new one, already completed, and yet it must start from the look of the one
    // pressed. The ease is carried across the rebuild.
    EXPECT_EQ(tick()->tickedAmount(), 0.0) << "the pressed box jumped to ticked without easing";
    EXPECT_EQ(Motion::opacity(name()), 1.0);
    scheduler.advance(DigestTickBox::toggleSeconds / 2);
    // The limits are wide, so the shape of the curve is free: half way the ticked amount is near
    // 0.5, and the opacity, going from 1 to 0.5, is near 0.75.
    EXPECT_GT(tick()->tickedAmount(), 0.2);
    EXPECT_LT(tick()->tickedAmount(), 0.8);
    EXPECT_GT(Motion::opacity(name()), 0.55);
    EXPECT_LT(Motion::opacity(name()), 0.95);
    renderWidget(rail, QStringLiteral("tiles-digest-tick-halfway"));
    // The two halves make up the whole duration; the extra 0.02 s takes the clock safely past the
    // last step in spite of rounding.
    scheduler.advance(DigestTickBox::toggleSeconds / 2 + 0.02);
    EXPECT_EQ(tick()->tickedAmount(), 1.0);
    EXPECT_DOUBLE_EQ(Motion::opacity(name()), DayDigestRail::completedOpacity) << "a completed action's text is not at half opacity";

    // Back again: from ticked to open, the text to full opacity.
    pressAndRebuild();
    EXPECT_FALSE(tick()->isCompleted());
    // The way back starts from the full tick although the action already counts as open, the
    // mirror image of the first press.
    EXPECT_EQ(tick()->tickedAmount(), 1.0);
    EXPECT_DOUBLE_EQ(Motion::opacity(name()), DayDigestRail::completedOpacity);
    scheduler.advance(DigestTickBox::toggleSeconds + 0.02);
    EXPECT_EQ(tick()->tickedAmount(), 0.0);
    EXPECT_EQ(Motion::opacity(name()), 1.0);

    // The action is open again at this point, so this press ticks it, and its end look is checked
    // without advancing the scheduler.
    appearance.setReducedMotion(true);
    pressAndRebuild();
    EXPECT_EQ(tick()->tickedAmount(), 1.0) << "under reduced motion the box is ticked at once";
    EXPECT_DOUBLE_EQ(Motion::opacity(name()), DayDigestRail::completedOpacity);
    appearance.setReducedMotion(false);

    // Another palette: the rail is built again in its colours (they are fixed when it is built).
    const auto cardStyle = [&] {
        QWidget *card = rail.findChild<QWidget *>(QStringLiteral("digestStat"));
        return card ? card->styleSheet() : QString();
    };
    // The palette is a setting of the whole process. The guard resets it even when the ASSERT
    // below ends the test.
    const auto restore = qScopeGuard([] { PaletteStore::resetForTesting(); });
    const std::optional<QString> now = selectPaletteChanging(ColorToken::surfaceSecondary);
    ASSERT_TRUE(now) << "no light palette with another secondary surface";
    EXPECT_TRUE(cardStyle().contains(*now)) << "the digest rail kept the colours of the palette before: "
                                            << cardStyle().toStdString() << " lacks " << now->toStdString();
}

// The banner strip, the digest rail and the recap's texts are set in the interface font at the
// user's text size, and follow a change of either while they show; the banner also takes the
// colours of another palette.
TEST_F(BrowserRenderTest, DetailTextsFollowTheTextSizeAndThePalette)
{
    // The text size lives in two places, the setting and the font store, with cached fonts between
    // them; all three are put back, or later tests in the process would measure large text.
    const auto restore = qScopeGuard([] {
        TextSizeSetting::setCurrent(TextSize::medium);
        FontStore::resetCaches();
        FontStore::shared().setTextSize(TextSize::medium);
        PaletteStore::resetForTesting();
    });
    Detail::DetailBannerStrip banner({.title = QStringLiteral("Update ready"),
                                      .description = QStringLiteral("Version 9 is here"),
                                      .buttonTitle = QStringLiteral("Install"),
                                      .accentColor = QColor(40, 90, 200),
                                      .onAction = [] {},
                                      .onDismiss = [] {}});
    banner.resize(600, 60);
    banner.show();
    Recordings::CompletedActionStore store;
    DayDigestModel model;
    DayDigestRail rail(&model, &store);
    rail.show();
    struct Case
    {
        const char *name;
        // A function and not a pointer, because the rail builds its labels again when the text
        // size changes. Each check then reads the label that is there now.
        std::function<QLabel *()> label;
        int designSize;
    };
    const Case cases[] = {
            {"banner title", [&] { return banner.findChild<QLabel *>(QStringLiteral("bannerTitle")); }, 12},
            {"banner description", [&] { return banner.findChild<QLabel *>(QStringLiteral("bannerDescription")); }, 11},
            {"digest action count", [&] { return rail.findChild<QLabel *>(QStringLiteral("digestOpenActions")); }, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.label());
        // At the medium size the scale is 1, so the pixel size is the design size itself.
        EXPECT_EQ(c.label()->font().pixelSize(), c.designSize);
        EXPECT_EQ(c.label()->font().family(), appFont(c.designSize, QFont::Normal).family()) << "not the interface font";
    }
    // The caches are emptied after the setting and before the store is told, so that views which
    // answer its change do not pick up fonts of the old size.
    TextSizeSetting::setCurrent(TextSize::large);
    FontStore::resetCaches();
    FontStore::shared().setTextSize(TextSize::large);
    QCoreApplication::processEvents();
    // Removes the rail's old labels, which have the same names as the new ones and could be found
    // in their place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.label());
        // The large size scales by 1.15 and rounds to whole pixels: 12 becomes 13.8 and so 14, 11
        // becomes 12.65 and so 13.
        EXPECT_EQ(c.label()->font().pixelSize(), int(std::round(c.designSize * 1.15)))
                << "the text kept its size after the text size grew";
    }
    // The detail's placeholder, made at the large size, is in the interface font at that size.
    router.clearSelection();
    router.setSelectedSidebarSection(SidebarSection::chat);
    Detail::DetailPanelView placeholder({.router = &router,
                                         .systemAnnouncement = [] { return std::optional<ClientSettings::SystemAnnouncement>(); },
                                         .updateInfo = [] { return std::optional<ClientSettings::UpdateInfo>(); }});
    auto *placeholderTitle = placeholder.findChild<QLabel *>(QStringLiteral("detailPlaceholderTitle"));
    ASSERT_TRUE(placeholderTitle);
    // 16 * 1.15 is 18.4, so 18 pixels. This panel is made after the change, which checks the size
    // at construction and not the following of a change.
    EXPECT_EQ(placeholderTitle->font().pixelSize(), int(std::round(16 * 1.15)));
    EXPECT_EQ(placeholderTitle->font().family(), appFont(16, QFont::Medium).family()) << "not the interface font";

    const std::optional<QString> now = selectPaletteChanging(ColorToken::text);
    ASSERT_TRUE(now) << "no light palette with another text colour";
    EXPECT_TRUE(cases[0].label()->styleSheet().contains(*now))
            << "the banner's title kept the palette before: " << cases[0].label()->styleSheet().toStdString();
}

// The digest reads its ticks at every redraw: a recording whose task load the backend refuses is
// asked for once, and again only after a minute (requests counted at the server).
TEST_F(BrowserRenderTest, TheDigestsFailedTaskLoadsStayBoundedHoweverOftenItRedraws)
{
    // A definite refusal from the backend, not a lost connection: the request has been answered,
    // so nothing but the store's own restraint keeps it from being sent again.
    server.on("GET", QStringLiteral("/api/recording/a/task"),
              HttpReply::json(404, R"({"error": {"code": 1001, "error": "entity_not_found", "message": "Not found"}})"));
    const auto taskRequests = [&] {
        int count = 0;
        for (const HttpRequest &request : server.requests())
            count += request.path == QStringLiteral("/api/recording/a/task") ? 1 : 0;
        return count;
    };
    Recordings::CompletedActionStore store;
    // Shares no ownership: the aliasing constructor with an empty owner gives a pointer to the
    // fixture's client that deletes nothing when the store lets go of it.
    store.attach(std::shared_ptr<Authorized::Client>(std::shared_ptr<void>(), &client));
    DayDigestModel model;
    ASSERT_TRUE(loadTodayWithOneTask(model)) << "the digest did not load its action item";
    DayDigestRail rail(&model, &store);
    rail.resize(284, 720);
    rail.show();
    // Each turn moves the clock by a second, so the 30 redraws cover 30 s and stay within the
    // minute. The grab forces a real paint, which a rebuild alone does not.
    for (int redraw = 0; redraw < 30; ++redraw) {
        rail.rebuild();
        rail.grab();
        QCoreApplication::processEvents();
        clock.advance(1);
    }
    ASSERT_TRUE(waitFor([&] { return taskRequests() >= 1; }));
    // Waiting for the first request proves only that there was one; the extra 200 ms give a
    // second, unwanted one the time to reach the server.
    spinFor(200);
    EXPECT_EQ(taskRequests(), 1);
    // Takes the clock more than a minute past the refusal, whenever in the 30 turns it came. A
    // single redraw is then enough to ask again.
    clock.advance(61);
    rail.rebuild();
    rail.grab();
    ASSERT_TRUE(waitFor([&] { return taskRequests() == 2; })) << "asked again after a minute";
    spinFor(200);
    // The second refusal starts a new minute, so the count must stop at two.
    EXPECT_EQ(taskRequests(), 2);
}

TEST_F(BrowserRenderTest, ThreeBannersAtOnceAndThePlaceholders)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        Profile::BannerModel banner = teamsBannerOnFolders(QStringLiteral("Share notes with your whole team & keep everyone in step."));
        banner.button = Profile::BannerModel::ButtonAction{QStringLiteral("Learn more"), QUrl(QStringLiteral("https://murvane.example/teams")), {}, false};
        // Takes the place of the browser and of the application's own link handling: both handlers
        // below append here, so an opened link shows whichever way it went.
        QList<QUrl> opened;
        auto folders = loadedFolders({libraryFolderJson(QStringLiteral("1"), QStringLiteral("One")),
                                      libraryFolderJson(QStringLiteral("2"), QStringLiteral("Two")),
                                      libraryFolderJson(QStringLiteral("3"), QStringLiteral("Three"))});
        // The placeholder's number is checked against this count further down.
        ASSERT_EQ(folders->folders().size(), 3);
        Detail::DetailPanelView panel({.router = &router,
                                       .folders = folders.get(),
                                       .serverBanner = [banner] { return std::optional(banner); },
                                       .systemAnnouncement =
                                               [] {
                                                   return std::optional(ClientSettings::SystemAnnouncement{
                                                           QStringLiteral("Scheduled maintenance"),
                                                           QStringLiteral("Uploads pause tonight from 22:00 to 23:00 UTC."),
                                                           QUrl(QStringLiteral("file:///etc/passwd")), QStringLiteral("Details")});
                                               },
                                       .updateInfo =
                                               [] {
                                                   return std::optional(ClientSettings::UpdateInfo{
                                                           Version(9, 0, 0), QUrl(QStringLiteral("https://murvane.example/download")), false});
                                               },
                                       .currentVersion = Version(3, 0, 0),
                                       .links = {.openInBrowser = [&opened](const QUrl &u) { opened.append(u); return true; },
                                                 .openInApplication = [&opened](const QUrl &u) { opened.append(u); }}});
        panel.resize(560, 520);
        save(panel, QStringLiteral("detail-banners-folders"), dark);
        ASSERT_EQ(shownBanners(&panel).size(), 3);
        // With the update first and the server's banner last, the announcement is left with the
        // middle place.
        EXPECT_EQ(shownBanners(&panel).at(0), panel.findChild<murvane::Detail::DetailBannerStrip *>(QStringLiteral("updateBanner")));
        EXPECT_EQ(shownBanners(&panel).at(2), panel.findChild<murvane::Detail::DetailBannerStrip *>(QStringLiteral("marketingBanner")));
        auto *title = panel.findChild<QLabel *>(QStringLiteral("detailPlaceholderTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->text().contains(u'3'));
        // The announcement's file: link is refused; its dismissal is remembered by title and message.
        panel.findChild<murvane::Detail::DetailBannerStrip *>(QStringLiteral("announcementBanner"))->actionButton()->click();
        // Checked before the next click, because the server's banner does open its link and would
        // fill the list.
        EXPECT_TRUE(opened.isEmpty());
        panel.findChild<murvane::Detail::DetailBannerStrip *>(QStringLiteral("marketingBanner"))->actionButton()->click();
        EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://murvane.example/teams"))});
        panel.findChild<murvane::Detail::DetailBannerStrip *>(QStringLiteral("announcementBanner"))->dismissButton()->click();
        QCoreApplication::processEvents();
        // The key joins title and message with a bar, so an announcement with another wording
        // counts as a new one and shows again.
        EXPECT_EQ(preferences.value(Detail::DetailPanelView::dismissedAnnouncementKey).toString(),
                  QStringLiteral("Scheduled maintenance|Uploads pause tonight from 22:00 to 23:00 UTC."));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(panel.findChild<murvane::Detail::DetailBannerStrip *>(QStringLiteral("announcementBanner")), nullptr)
                << "the dismissed announcement is still shown";
        // The events add up over both looks, three in each pass, so the dark pass ends with six.
        EXPECT_EQ(eventsNamed(QStringLiteral("app_announcement")).size(), dark ? 6 : 3);
        // Forgets the dismissal. Otherwise the dark pass would start without the announcement and
        // find two banners where it expects three.
        preferences.removeValue(Detail::DetailPanelView::dismissedAnnouncementKey);

        for (SidebarSection section : {SidebarSection::chat, SidebarSection::calendar, SidebarSection::notes}) {
            router.setSelectedSidebarSection(section);
            // Announcement and update answer with nothing and no server banner is given, so the
            // placeholder stands alone.
            Detail::DetailPanelView bare({.router = &router,
                                          .systemAnnouncement = [] { return std::optional<ClientSettings::SystemAnnouncement>(); },
                                          .updateInfo = [] { return std::optional<ClientSettings::UpdateInfo>(); }});
            bare.resize(480, 360);
            save(bare, QStringLiteral("detail-placeholder-") + QString::number(int(section)), dark);
            EXPECT_TRUE(shownBanners(&bare).isEmpty());
        }
    }
}

// A dismissed server banner fades out where it was over 0.35 s, ease in and out, as a picture that
// takes no clicks; under reduced motion it goes at once.
TEST_F(BrowserRenderTest, ADismissedServerBannerFadesOut)
{
    const Profile::BannerModel banner = teamsBannerOnFolders(QStringLiteral("Share notes with your whole team."));
    // Counts over both passes; with and without motion the dismissal must be reported once each.
    int discarded = 0;
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        const auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
        Detail::DetailPanelView panel({.router = &router,
                                       .serverBanner = [banner] { return std::optional(banner); },
                                       .discardBanner = [&discarded](const Profile::BannerModel &) { ++discarded; },
                                       .systemAnnouncement = [] { return std::optional<ClientSettings::SystemAnnouncement>(); },
                                       .updateInfo = [] { return std::optional<ClientSettings::UpdateInfo>(); }});
        panel.resize(560, 420);
        panel.show();
        QCoreApplication::processEvents();
        auto *strip = panel.findChild<murvane::Detail::DetailBannerStrip *>(QStringLiteral("marketingBanner"));
        ASSERT_NE(strip, nullptr);
        // Taken before the click, in the panel's coordinates, because the strip itself is deleted
        // by the dismissal.
        const QRect place(strip->mapTo(&panel, QPoint()), strip->size());
        strip->dismissButton()->click();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The real strip must be gone at once, even while its picture still fades: it no longer
        // answers to its name, and its buttons are gone with it.
        EXPECT_EQ(panel.findChild<murvane::Detail::DetailBannerStrip *>(QStringLiteral("marketingBanner")), nullptr)
                << "the dismissed banner is still a banner";
        QWidget *leaving = panel.findChild<QWidget *>(QStringLiteral("marketingBannerLeaving"));
        if (reduced) {
            EXPECT_EQ(leaving, nullptr) << "under reduced motion the banner goes at once";
            continue;
        }
        ASSERT_NE(leaving, nullptr) << "the banner should fade out where it was";
        EXPECT_EQ(leaving->geometry(), place);
        EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a fading banner takes no clicks";
        // Reads the effect afresh at each call. It must not be called once the picture has been
        // deleted, so the last check looks for the widget by name instead.
        const auto opacity = [&] { return qobject_cast<QGraphicsOpacityEffect *>(leaving->graphicsEffect())->opacity(); };
        EXPECT_EQ(opacity(), 1.0) << "it starts opaque";
        scheduler.advance(Detail::DetailPanelView::bannerLeaveSeconds / 2);
        renderWidget(panel, QStringLiteral("detail-banner-leaving"));
        EXPECT_GT(opacity(), 0.25) << "half way it is fading";
        EXPECT_LT(opacity(), 0.75) << "half way it is fading";
        // One frame more than the remaining half, so the last step of the fade has certainly run
        // and asked for the deletion.
        scheduler.advance(Detail::DetailPanelView::bannerLeaveSeconds / 2 + 1.0 / 60);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(panel.findChild<QWidget *>(QStringLiteral("marketingBannerLeaving")), nullptr) << "then it is gone";
    }
    EXPECT_EQ(discarded, 2) << "each dismissal discards the banner";
}

// The folders placeholder counts the folders as they are: a fifth one made while it shows makes
// its title "5 folders".
TEST_F(BrowserRenderTest, TheFoldersPlaceholderCountsAFolderMadeWhileItShows)
{
    QList<QJsonObject> four;
    for (int i = 1; i <= 4; ++i)
        four.append(libraryFolderJson(QString::number(i), QStringLiteral("Folder %1").arg(i), i));
    // Answers the creation with the fifth folder. The list's own reply keeps its four, so a title
    // of "5 folders" can only come from the model having added the new one itself.
    server.on("POST", QStringLiteral("/api/folder"),
              HttpReply::json(200, libraryOne(libraryFolderJson(QStringLiteral("5"), QStringLiteral("Fifth"), 5))));
    for (bool dark : {false, true}) {
        setDark(dark);
        router.clearSelection();
        router.setSelectedSidebarSection(SidebarSection::folders);
        // A new model for each look, loaded with four folders again; the fifth one made in the
        // light pass is not carried over.
        auto folders = loadedFolders(four);
        ASSERT_EQ(folders->folders().size(), 4);
        Detail::DetailPanelView panel({.router = &router,
                                       .folders = folders.get(),
                                       .systemAnnouncement = [] { return std::optional<ClientSettings::SystemAnnouncement>(); },
                                       .updateInfo = [] { return std::optional<ClientSettings::UpdateInfo>(); }});
        panel.resize(480, 360);
        save(panel, QStringLiteral("detail-folders-four"), dark);
        auto *title = panel.findChild<QLabel *>(QStringLiteral("detailPlaceholderTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("4 folders"));

        bool created = false;
        // The callback gives the folder, or nothing when the creation failed; in that case the
        // flag stays false and the wait below ends the test.
        folders->createFolder(QStringLiteral("Fifth"), std::nullopt, [&](std::optional<Authorized::Folder> folder) {
            created = folder.has_value();
        });
        ASSERT_TRUE(waitFor([&] { return created; }));
        save(panel, QStringLiteral("detail-folders-five"), dark);
        // Looked up again, because the panel may build its placeholder anew when the folders
        // change.
        title = panel.findChild<QLabel *>(QStringLiteral("detailPlaceholderTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("5 folders"));
    }
}

TEST_F(BrowserRenderTest, EditTitleFromTheTilesAndTheTimelineMenusSavesAsTyped)
{
    QStringList asked;
    // An answer that is present means Save, whatever its text; an optional without a value, set
    // further down, means Cancel.
    std::optional<QString> answer = QString();
    // Replaces the dialog with a function, so no sheet opens and nothing blocks. It records the
    // title each view passes in.
    BrowserModeOptions options{.router = &router,
                               .askTitle = [&](QWidget *, const QString &current) {
                                   asked.append(current);
                                   return answer;
                               }};
    RecordingTilesView tiles(options);
    tiles.setGroups(groups());
    auto editEntry = [](QMenu *menu) -> QAction * {
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Edit Title"))
                return action;
        }
        return nullptr;
    };
    // The caller owns the menu that comes back. It is never shown; its entry is triggered
    // directly.
    std::unique_ptr<QMenu> menu(tiles.contextMenuFor(entries.at(2)));
    ASSERT_NE(editEntry(menu.get()), nullptr);
    editEntry(menu.get())->trigger();
    // The title must arrive as it is stored, with neither the ampersand doubled nor the tag
    // escaped.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Planning & R&D <b>sync</b>")});
    // Saved as typed, an empty title included, with its analytics event.
    const QList<QVariantMap> saved = eventsNamed(QStringLiteral("app_recording"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().value(QStringLiteral("meta.info")).toString(), QStringLiteral("Save Edited Title"));
    EXPECT_EQ(saved.first().value(QStringLiteral("recording_id")).toString(), QStringLiteral("c"));
    // The timeline's entry opens the same dialog (it did nothing before); a cancel saves nothing.
    DayDigestModel digest;
    RecordingTimelineView timeline(options, &digest);
    timeline.setContent(groups(), false, std::nullopt, {});
    answer.reset();
    std::unique_ptr<QMenu> timelineMenu(timeline.contextMenuFor(entries.at(3)));
    ASSERT_NE(editEntry(timelineMenu.get()), nullptr);
    editEntry(timelineMenu.get())->trigger();
    EXPECT_EQ(asked.size(), 2);
    // Both views share one log of events, so a count still at one shows that the cancelled edit
    // sent none.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_recording")).size(), 1);
    // A recording being analysed offers no way into selection mode.
    std::unique_ptr<QMenu> processing(tiles.contextMenuFor(entries.at(0)));
    // Goes through the texts and fails on a match; the menu's other entries are free to differ.
    for (QAction *action : processing->actions())
        EXPECT_NE(action->text(), QStringLiteral("Select"));
}

QJsonObject renderedRecap(const QString &id, const QString &kind)
{
    auto text = [](const QString &value) { return QJsonArray{QJsonObject{{QStringLiteral("text"), value}}}; };
    auto taskBlock = [](const QString &blockId, const QString &name, const QString &owner) {
        return QJsonObject{{QStringLiteral("id"), blockId},
                           {QStringLiteral("kind"), QStringLiteral("task")},
                           {QStringLiteral("content"), QJsonObject{{QStringLiteral("name"), name},
                                                                   {QStringLiteral("context"), QString()},
                                                                   {QStringLiteral("owner"), owner},
                                                                   {QStringLiteral("links"), QJsonArray()}}}};
    };
    // The kind changes the title and is passed on as it is; the dates, the recordings and the
    // blocks are the same for both. The header and the paragraph feed the summary, and of the two
    // tasks "t1" has an owner and "t2" has a blank one.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), kind == u"weekly" ? QStringLiteral("Week 12: launch & hiring") : QStringLiteral("March in review")},
            {QStringLiteral("preview"), QStringLiteral("The beta shipped; hiring moved to April.")},
            {QStringLiteral("from"), QStringLiteral("2026-03-16T00:00:00Z")},
            {QStringLiteral("to"), QStringLiteral("2026-03-23T00:00:00Z")},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("tags"), QJsonArray{QStringLiteral("launch"), QStringLiteral("hiring")}},
            {QStringLiteral("recordings"),
             QJsonArray{QJsonObject{{QStringLiteral("rid"), QStringLiteral("r1")}, {QStringLiteral("time"), QStringLiteral("2026-03-17T09:00:00Z")},
                                    {QStringLiteral("duration"), 1800}, {QStringLiteral("title"), QStringLiteral("Stand-up")}},
                        QJsonObject{{QStringLiteral("rid"), QStringLiteral("r2")}, {QStringLiteral("time"), QStringLiteral("2026-03-19T14:00:00Z")},
                                    {QStringLiteral("duration"), 3725}, {QStringLiteral("title"), QStringLiteral("Board prep")}}}},
            {QStringLiteral("blocks"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("h1")}, {QStringLiteral("kind"), QStringLiteral("header")},
                                    {QStringLiteral("content"), text(QStringLiteral("Highlights"))}},
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("p1")}, {QStringLiteral("kind"), QStringLiteral("rich_text")},
                                    {QStringLiteral("content"), text(QStringLiteral("Three customers signed on; the launch date holds."))}},
                        taskBlock(QStringLiteral("t1"), QStringLiteral("Send the deck"), QStringLiteral("Ann")),
                        taskBlock(QStringLiteral("t2"), QStringLiteral("Book the venue"), QString())}}};
}

TEST_F(BrowserRenderTest, WeeklyAndMonthlyRecapsOnEachTab)
{
    for (const QString &kind : {QStringLiteral("weekly"), QStringLiteral("monthly")}) {
        const QString id = QStringLiteral("rc-") + kind;
        // Both recaps are registered before the first panel opens, and the replies serve the light
        // and the dark pass alike.
        server.on("GET", QStringLiteral("/api/recap/") + id,
                  HttpReply::json(200, QJsonDocument(QJsonObject{{QStringLiteral("data"), renderedRecap(id, kind)}}).toJson()));
    }
    for (bool dark : {false, true}) {
        setDark(dark);
        for (const QString &kind : {QStringLiteral("weekly"), QStringLiteral("monthly")}) {
            // A new view model for each picture, so the recap is loaded through the server each
            // time and not taken from an earlier pass.
            RecapViewModel recaps({.api = &client});
            Recordings::CompletedActionStore store;
            Detail::RecapDetailPanelView panel({.recapId = QStringLiteral("rc-") + kind,
                                                .recaps = &recaps,
                                                .router = &router,
                                                .completions = &store,
                                                .showToast = [](bool, const QString &) {}});
            panel.resize(640, 720);
            panel.show();
            ASSERT_TRUE(waitFor([&] {
                scheduler.runPending();
                return panel.isLoaded();
            }));
            // Ticks one of the two tasks before the tabs are drawn, so the picture of the actions
            // shows a completed and an open one side by side.
            store.toggleLocally(QStringLiteral("t1"), QStringLiteral("rc-") + kind);
            for (Detail::RecapTab tab : {Detail::RecapTab::summary, Detail::RecapTab::recordings, Detail::RecapTab::actions}) {
                panel.selectTab(tab);
                QCoreApplication::processEvents();
                save(panel, QStringLiteral("detail-recap-") + kind + u'-' + Detail::rawValue(tab).toLower(), dark);
            }
            // The log grows over the passes, so the check is on the remainder: the events must
            // come in threes, as many as there are tabs.
            EXPECT_EQ(eventsNamed(QStringLiteral("app_navigation")).size() % 3, 0);
        }
    }
}

// A column as narrow and short as a scale factor of 1.5 leaves it under an announcement: the
// recap's title wraps, its tags, buttons and tabs go on to another line, and its page scrolls rather
// than pressing a label or button (the banner's among them) below the size its text needs; nothing
// lies past the column's right edge or over another. Given room, nothing scrolls and the tab fills
// the column.
TEST_F(BrowserRenderTest, ANarrowShortColumnKeepsTheRecapAndItsBannerWhole)
{
    const QString id = QStringLiteral("rc-weekly");
    server.on("GET", QStringLiteral("/api/recap/") + id,
              HttpReply::json(
                      200,
                      QJsonDocument(QJsonObject{{QStringLiteral("data"), renderedRecap(id, QStringLiteral("weekly"))}})
                              .toJson()));
    const ClientSettings::SystemAnnouncement notice{
            .title = QStringLiteral("Scheduled maintenance on Saturday"),
            .message = QStringLiteral(
                    "Uploads pause for about ten minutes from 06:00 UTC; recordings wait and go up afterwards."),
            .buttonUrl = QUrl(QStringLiteral("https://status.example.com")),
            .buttonTitle = QStringLiteral("Status page")};
    // Must come before the column is made: the helper expects the column's content to be a recap
    // panel already.
    router.selectRecap(id);
    for (const bool dark : {false, true}) {
        setDark(dark);
        RecapViewModel recaps({.api = &client});
        Recordings::CompletedActionStore store;
        QWidget host;
        Detail::RecapDetailPanelView *panel = narrowRecapColumn(host, recaps, store, notice);
        ASSERT_NE(panel, nullptr);
        auto *column = host.findChild<Detail::DetailPanelView *>();
        QCoreApplication::processEvents();
        save(host, QStringLiteral("detail-recap-narrow"), dark);
        // The whole of the recap's page, as scrolling shows it.
        if (auto *page = panel->findChild<QWidget *>(QStringLiteral("recapPage")))
            save(*page, QStringLiteral("detail-recap-narrow-page"), dark);

        auto *title = panel->findChild<QLabel *>(QStringLiteral("recapTitle"));
        ASSERT_NE(title, nullptr);
        // More than one and a half lines of text means at least two. If the title fitted on one
        // line, the checks on wrapping would have nothing to measure.
        ASSERT_GT(title->heightForWidth(title->width()), title->fontMetrics().height() * 3 / 2)
                << "the title wraps here";
        auto *notes = panel->findChild<QWidget *>(QStringLiteral("recapNotes"));
        ASSERT_NE(notes, nullptr);
        int checked = 0;
        for (QWidget *widget : column->findChildren<QWidget *>()) {
            // Leaves out what is hidden, what is neither label nor button, and the notes, whose
            // contents are laid out on their own. The banner's texts and buttons belong to the
            // column and are included.
            if (!widget->isVisibleTo(column) || notes->isAncestorOf(widget)
                || (!qobject_cast<QLabel *>(widget) && !qobject_cast<QAbstractButton *>(widget)))
                continue;
            if (auto *label = qobject_cast<QLabel *>(widget); label && label->text().isEmpty())
                continue;
            const std::string name
                    = std::string(widget->metaObject()->className()) + ' ' + qPrintable(widget->objectName());
            // Text that wraps needs a height that depends on its width; other widgets need their
            // minimum hint. The widget's own maximum caps this, so one that is fixed smaller on
            // purpose does not fail.
            const int needed = std::min(widget->hasHeightForWidth() ? widget->heightForWidth(widget->width())
                                                                    : widget->minimumSizeHint().height(),
                                        widget->maximumHeight());
            EXPECT_GE(widget->height(), needed) << name;
            EXPECT_GE(widget->width(), std::min(widget->minimumSizeHint().width(), widget->maximumWidth()))
                    << name << " \"" << qPrintable(widget->property("text").toString()) << "\" cut";
            const QRect placed(widget->mapTo(column, QPoint(0, 0)), widget->size());
            EXPECT_GE(placed.left(), 0) << name;
            // The right edge of a QRect is its last pixel, left + width - 1, so in a column of 320
            // the furthest allowed value is 319.
            EXPECT_LE(placed.right(), column->width() - 1) << name << " cut at the column's right edge";
            ++checked;
        }
        // Guards the loop against passing with nothing to look at, for instance when the filter
        // above skips too much or the page did not load.
        EXPECT_GT(checked, 15);
        // The header's chips and buttons stand apart.
        QList<QWidget *> header;
        for (QWidget *widget : panel->findChild<QWidget *>(QStringLiteral("recapHeader"))->findChildren<QWidget *>()) {
            if (widget->isVisibleTo(panel)
                && (qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget)))
                header.append(widget);
        }
        // Compares each pair once. Rectangles that merely touch do not intersect, so chips side by
        // side without a gap still pass.
        for (int i = 0; i < header.size(); ++i) {
            for (int j = i + 1; j < header.size(); ++j) {
                const QRect a(header[i]->mapTo(panel, QPoint(0, 0)), header[i]->size());
                const QRect b(header[j]->mapTo(panel, QPoint(0, 0)), header[j]->size());
                EXPECT_FALSE(a.intersects(b)) << qPrintable(header[i]->objectName()) << " \""
                                              << qPrintable(header[i]->property("text").toString()) << "\" over "
                                              << qPrintable(header[j]->objectName()) << " \""
                                              << qPrintable(header[j]->property("text").toString()) << '"';
            }
        }

        // Given room, the page fits the column: nothing scrolls and the tab reaches its bottom.
        host.resize(640, 1000);
        // The host has no layout, so the column does not follow its size by itself.
        column->setGeometry(host.rect());
        QCoreApplication::processEvents();
        auto *tab = panel->findChild<QWidget *>(QStringLiteral("recapSummaryTab"));
        ASSERT_NE(tab, nullptr);
        // Maps the point just below the tab's last row: for a tab that fills the panel it equals
        // the panel's height.
        EXPECT_EQ(tab->mapTo(panel, QPoint(0, tab->height())).y(), panel->height());
    }
}

// A view of the recap's page shown now (the page it replaced may still wait for its deletion).
template<typename T>
T *onShownPage(Detail::RecapDetailPanelView *panel, const char *name)
{
    // Searches only inside the page shown, since a replaced page may still hold children of the
    // same names. There must be a page, so callers wait for one first.
    return shownRecapPage(panel)->findChild<T *>(QLatin1String(name));
}

// Where the recap's page scrolls (a column as narrow and short as a scale factor of 1.5 leaves it),
// a tick and a change of tab build the page again where the reader left it: after a tick the page
// and the list of action items stay scrolled as far as they were; after a change of tab the header
// stays where it was.
TEST_F(BrowserRenderTest, ATickOrAnotherTabInANarrowColumnKeepsTheReadersPlace)
{
    const QString id = QStringLiteral("rc-weekly");
    QJsonObject recap = renderedRecap(id, QStringLiteral("weekly"));
    // Enough action items that their list scrolls on its own below the header.
    QJsonArray blocks = recap.value(QStringLiteral("blocks")).toArray();
    // Adds twelve tasks, "t3" to "t14", to the two already there.
    for (int i = 3; i <= 14; ++i) {
        blocks.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("t%1").arg(i)},
                                  {QStringLiteral("kind"), QStringLiteral("task")},
                                  {QStringLiteral("content"),
                                   QJsonObject{{QStringLiteral("name"), QStringLiteral("Follow-up number %1").arg(i)},
                                               {QStringLiteral("context"), QString()},
                                               {QStringLiteral("owner"), QStringLiteral("Sam")},
                                               {QStringLiteral("links"), QJsonArray()}}}});
    }
    // Reading the array out of the object gave a copy, so the longer one has to be put back.
    recap.insert(QStringLiteral("blocks"), blocks);
    server.on("GET", QStringLiteral("/api/recap/") + id,
              HttpReply::json(200, QJsonDocument(QJsonObject{{QStringLiteral("data"), recap}}).toJson()));
    router.selectRecap(id);
    RecapViewModel recaps({.api = &client});
    Recordings::CompletedActionStore store;
    QWidget host;
    Detail::RecapDetailPanelView *panel
            = narrowRecapColumn(host, recaps, store,
                                {.title = QStringLiteral("Scheduled maintenance on Saturday"),
                                 .message = QStringLiteral("Uploads pause for about ten minutes from 06:00 UTC.")});
    ASSERT_NE(panel, nullptr);
    // The page, its list and its header are fetched anew at each use, because a tick or a change
    // of tab replaces the whole page and its scroll bars.
    auto page = [&] { return qobject_cast<QScrollArea *>(shownRecapPage(panel))->verticalScrollBar(); };
    auto list = [&] { return onShownPage<QScrollArea>(panel, "recapActionsTab")->verticalScrollBar(); };
    auto headerTop = [&] { return onShownPage<QWidget>(panel, "recapHeader")->mapTo(panel, QPoint(0, 0)).y(); };
    onShownPage<QPushButton>(panel, "recapTabActions")->click();
    QCoreApplication::processEvents();
    ASSERT_NE(onShownPage<QScrollArea>(panel, "recapActionsTab"), nullptr);
    // There has to be something to scroll, or the kept positions would be zero before and after
    // and the test would prove nothing.
    ASSERT_GT(page()->maximum(), 40) << "the page scrolls in this column";
    ASSERT_GT(list()->maximum(), 40) << "the list of action items scrolls in its part of the page";
    page()->setValue(page()->maximum());
    // Stops 20 short of the end, so a list that merely jumped to its end after the rebuild would
    // not pass for one that kept its place.
    list()->setValue(list()->maximum() - 20);
    const int pageAt = page()->value();
    const int listAt = list()->value();
    const int headerAt = headerTop();
    ASSERT_LT(headerAt, 0) << "the header is scrolled partly out of view";

    // A tick: the store's change builds the page again on a later turn.
    const QPointer<QWidget> ticked = shownRecapPage(panel);
    auto *tick = onShownPage<QAbstractButton>(panel, "recapTick_t14");
    ASSERT_NE(tick, nullptr);
    tick->click();
    // Waits until another page is shown. If the old one is deleted meanwhile, the guarded pointer
    // turns null, so a new page that happens to get the same address is not mistaken for it.
    ASSERT_TRUE(waitFor([&] { return shownRecapPage(panel) && shownRecapPage(panel) != ticked.data(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isActionCompleted(QStringLiteral("t14")));
    // Both scroll bars belong to the new page, so equal values mean that the positions were
    // carried over and not simply left alone.
    EXPECT_EQ(page()->value(), pageAt) << "the page went back to its top";
    EXPECT_EQ(list()->value(), listAt) << "the action items went back to their top";
    EXPECT_EQ(headerTop(), headerAt);
    save(host, QStringLiteral("detail-recap-narrow-ticked"), false);

    // Another tab: its page is as tall or taller, so the header stays where it was.
    onShownPage<QPushButton>(panel, "recapTabSummary")->click();
    QCoreApplication::processEvents();
    ASSERT_NE(onShownPage<QWidget>(panel, "recapSummaryTab"), nullptr);
    // A scroll bar cuts a value to its range. If the summary were shorter than this, the position
    // could not be kept, and the next check would fail for a reason that has nothing to do with
    // keeping it.
    ASSERT_GE(page()->maximum(), pageAt);
    EXPECT_EQ(page()->value(), pageAt);
    EXPECT_EQ(headerTop(), headerAt) << "the header moved with the change of tab";
    save(host, QStringLiteral("detail-recap-narrow-summary-kept"), false);
}

// Edit Title is a sheet of its own over the window: it is named "Edit Title" in its heading and in
// the window's title (whole: the sheet is wide enough for it), opens with the title selected, and
// hands back exactly what was typed after Save and nothing after Cancel or Escape.
TEST_F(BrowserRenderTest, TheEditTitleSheetNamesItselfAndHandsBackWhatWasTyped)
{
    QWidget window;
    window.resize(900, 600);
    window.show();
    for (const bool dark : {false, true}) {
        setDark(dark);
        Tiles::EditTitleSheet sheet(QStringLiteral("Design review"), &window);
        sheet.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Edit Title"));
        EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet.parentWidget(), &window);
        const auto *heading = sheet.findChild<QLabel *>(QStringLiteral("editTitleHeading"));
        ASSERT_TRUE(heading) << "the sheet has no heading";
        // Reads the label's text and not the drawn pixels, so an elided heading would show here as
        // a different string.
        EXPECT_EQ(heading->text(), QStringLiteral("Edit Title")) << "the heading is cut or missing";
        EXPECT_EQ(sheet.field()->text(), QStringLiteral("Design review"));
        // With the whole title selected, the first key typed replaces it, which the cases further
        // down depend on.
        EXPECT_EQ(sheet.field()->selectedText(), QStringLiteral("Design review"));
        EXPECT_EQ(sheet.field()->placeholderText(), QStringLiteral("Title"));
        EXPECT_TRUE(sheet.findChild<QPushButton *>(QStringLiteral("editTitleSave"))->isDefault());
        save(sheet, QStringLiteral("edit-title-sheet"), dark);
        renderWidget(sheet, QStringLiteral("edit-title-sheet-x2") + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")), 2);
    }
    struct Case
    {
        const char *name;
        std::function<void(Tiles::EditTitleSheet &)> act;
        int result;
        QString typed;
    };
    // The keys go to the field, where they replace the selected title. The first case types blanks
    // at both ends and expects them back, so the sheet must not trim; Return must do the same as
    // the Save button, and Escape the same as Cancel.
    const Case cases[] = {
        {"save",
         [](Tiles::EditTitleSheet &sheet) {
             QTest::keyClicks(sheet.field(), QStringLiteral("  Launch plan "));
             sheet.findChild<QPushButton *>(QStringLiteral("editTitleSave"))->click();
         },
         QDialog::Accepted, QStringLiteral("  Launch plan ")},
        {"return",
         [](Tiles::EditTitleSheet &sheet) {
             QTest::keyClicks(sheet.field(), QStringLiteral("Q3"));
             QTest::keyClick(sheet.field(), Qt::Key_Return);
         },
         QDialog::Accepted, QStringLiteral("Q3")},
        {"cancel", [](Tiles::EditTitleSheet &sheet) { sheet.findChild<QPushButton *>(QStringLiteral("editTitleCancel"))->click(); }, QDialog::Rejected, {}},
        {"escape", [](Tiles::EditTitleSheet &sheet) { QTest::keyClick(sheet.field(), Qt::Key_Escape); }, QDialog::Rejected, {}},
    };
    for (const Case &c : cases) {
        // A new sheet for each case, so the text and the result of one do not reach the next.
        Tiles::EditTitleSheet sheet(QStringLiteral("Design review"), &window);
        sheet.show();
        QCoreApplication::processEvents();
        c.act(sheet);
        // For the two cases that reject, this is the check that counts: a dialog's result is
        // Rejected from the start, so the result alone would not show that it closed.
        EXPECT_FALSE(sheet.isVisible()) << c.name << ": the sheet stayed open";
        EXPECT_EQ(sheet.result(), c.result) << c.name;
        // The typed text is compared only after Save or Return; for a rejected sheet the result is
        // what counts.
        if (c.result == QDialog::Accepted) {
            EXPECT_EQ(sheet.typedTitle(), c.typed) << c.name;
        }
    }
}

} // namespace murvane::test::browser_modes_render_tests
