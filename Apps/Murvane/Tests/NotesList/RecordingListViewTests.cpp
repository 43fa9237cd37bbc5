// The recordings list screen against a scripted backend on 127.0.0.1: paging 620 recordings by
// scrolling with the load held while the list moves, the refresh toast, a filter change and the
// selection, a filter that hides every loaded recording, a bulk delete with failures, and a
// recording that starts while the list is scrolled down.
#include "Murvane/NotesList/RecordingListView.h"

#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/WindowTestFixture.h"
#include "../Support/X11Stacking.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Localization/NotesListTexts.h"
#include "Murvane/NotesList/MergeDialog.h"
#include "Murvane/NotesList/PaginationFooter.h"
#include "Murvane/NotesList/RecordingListContent.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Tiles/NotesBrowserModeHost.h"
#include "Murvane/Tiles/SideRailHost.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/LoadingView.h"
#include "MurvaneAnalytics/AnalyticsEnvironment.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QToolButton>

namespace murvane::test {
namespace {

using namespace murvane::NotesList;

// `count` recordings, newest first, twelve hours apart; `starred` says which carry a star.
struct ListBackend
{
    QDateTime newest;
    int count = 0;
    std::function<bool(int)> starred = [](int at) { return at % 7 == 0; };

    QString id(int at) const { return QStringLiteral("n%1").arg(at, 4, 10, QLatin1Char('0')); }
    QByteArray page(const QUrlQuery &query) const
    {
        int start = 0;
        if (query.hasQueryItem(QStringLiteral("beforeRID")))
            start = query.queryItemValue(QStringLiteral("beforeRID")).mid(1).toInt() + 1;
        const int limit = query.hasQueryItem(QStringLiteral("limit")) ? query.queryItemValue(QStringLiteral("limit")).toInt()
                                                                      : count;
        QJsonArray items;
        for (int at = start; at < count && items.size() < limit; ++at) {
            QJsonObject object = previewJson(id(at), newest.addSecs(-qint64(at) * 12 * 3600), 1,
                                             QStringLiteral("Standup <b>%1</b> & notes").arg(at));
            object.insert(QStringLiteral("starred"), starred(at));
            items.append(object);
        }
        return recordingsEnvelope(items);
    }
};

// The application's global model, shared while it lives (the list follows its recording flag).
struct SharedGlobalViewModel
{
    SharedGlobalViewModel() { GlobalViewModel::setShared(&global); }
    ~SharedGlobalViewModel() { GlobalViewModel::setShared(nullptr); }
    SessionManager session;
    GlobalViewModel global{session};
};

class RecordingListViewTest : public RecordingsBackendTest
{
public:
    RecordingListViewTest()
        : m_clock(clock)
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        backend.newest = clock.now().addSecs(-3600);
        backend.count = 620;
        model = makeModel();
        viewModel = std::make_unique<Recordings::ViewModel>(
                Recordings::ViewModel::Options{.api = &client,
                                               .recordingsModel = model.get(),
                                               .previews = model->previews()->meetingList,
                                               .toasts = toasts});
    }
    ~RecordingListViewTest() override { QLocale::setDefault(QLocale::c()); }

    void serveBackend(int delayMs = 0)
    {
        server.on("GET", QStringLiteral("/api/recording/preview"), [this, delayMs](const HttpRequest &request) {
            return HttpReply::json(200, backend.page(request.query)).withDelay(delayMs);
        });
    }
    int previewRequestCount() const
    {
        int n = 0;
        for (const HttpRequest &request : server.requests())
            n += request.path == QStringLiteral("/api/recording/preview");
        return n;
    }
    bool firstPageLoaded()
    {
        bool done = false;
        viewModel->fetchRecordingsIfNeeded(false, [&done] { done = true; });
        return recordingsWaitUntil([&] { return done; })
               && recordingsWaitUntil([&] { return !viewModel->windowedGroupedRecordings().isEmpty(); });
    }
    // A list of thirty recordings, every one of them shown (the row motion tests change it).
    std::unique_ptr<RecordingListView> viewOfThirty()
    {
        backend.count = 30;
        serveBackend();
        EXPECT_TRUE(firstPageLoaded()) << "the first page never came";
        auto view = makeView();
        EXPECT_TRUE(recordingsWaitUntil([&] { return view->state()->visibleIDs().size() == 30; }))
                << "the thirty recordings were never shown";
        return view;
    }
    std::unique_ptr<RecordingListView> makeView(std::optional<QString> folderId = std::nullopt)
    {
        RecordingListView::Options options;
        options.viewModel = viewModel.get();
        options.recordingsModel = model.get();
        options.bulk = &bulk;
        options.toasts = toasts;
        options.folderId = std::move(folderId);
        options.router = router;
        options.confirm = [this](QWidget *, const QString &title, const QString &message) {
            questions.append({title, message});
            return answer;
        };
        auto view = std::make_unique<RecordingListView>(std::move(options));
        view->resize(360, 640);
        view->show();
        return view;
    }
    // The served backend's first page, shown: more rows than the window's first hundred.
    std::unique_ptr<RecordingListView> viewOfFirstPage()
    {
        serveBackend();
        if (!firstPageLoaded())
            return nullptr;
        auto view = makeView();
        if (!recordingsWaitUntil([&] { return view->content()->rowCount() > 100; }))
            return nullptr;
        return view;
    }
    // The first page shown and the list scrolled to its end: the window grown past its first
    // size and the place to come back to remembered. Null when it did not get there.
    std::unique_ptr<RecordingListView> viewScrolledToTheEnd()
    {
        auto view = viewOfFirstPage();
        if (!view)
            return nullptr;
        RecordingListState *state = view->state();
        QScrollBar *bar = view->list()->verticalScrollBar();
        clock.advance(0.6); // past the window's cooldown
        bar->setValue(bar->maximum());
        if (!recordingsWaitUntil([&] {
                return viewModel->mainPagination().windowGrowth > 0 && !state->isScrolling()
                       && !state->pendingIdleLoadMore();
            })
            || !recordingsWaitUntil([&] { return viewModel->savedScrollTargetID().has_value(); }))
            return nullptr;
        return view;
    }
    // Twelve recordings shown in `mode` of the notes section that `modes` navigates.
    std::unique_ptr<RecordingListView> viewOfTwelveIn(Router &modes, NotesViewMode mode)
    {
        modes.setSelectedSidebarSection(SidebarSection::notes);
        modes.setViewMode(mode);
        router = &modes;
        backend.count = 12;
        serveBackend();
        if (!firstPageLoaded())
            return nullptr;
        return makeView();
    }
    QList<RecordedToast> successToasts() const
    {
        QList<RecordedToast> found;
        for (const RecordedToast &toast : toasts->toasts) {
            if (toast.style == Recordings::ToastStyle::success)
                found.append(toast);
        }
        return found;
    }

    FakeClock clock;
    ListBackend backend;
    std::unique_ptr<Recordings::Model> model;
    std::unique_ptr<Recordings::ViewModel> viewModel;
    BulkOperationController bulk;
    // The tiles and timeline modes need one; the list mode shows without.
    Router *router = nullptr;
    QList<std::pair<QString, QString>> questions;
    bool answer = true;

private:
    ScopedClock m_clock;
};

TEST_F(RecordingListViewTest, ScrollsToTheEndOfSixHundredTwentyWithLoadsHeldWhileTheListMoves)
{
    auto view = viewOfFirstPage();
    ASSERT_TRUE(view);
    RecordingListState *state = view->state();
    QScrollBar *bar = view->list()->verticalScrollBar();
    EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("recordingListEmpty"))->isVisible());

    bool sawHeldLoad = false;
    for (int step = 0; step < 80; ++step) {
        const auto &paging = viewModel->mainPagination();
        if (!paging.hasMoreAtBottom && !viewModel->canScrollDownInCache() && !paging.isLoadingBottom)
            break;
        clock.advance(0.6); // past the window's cooldown
        const qint64 growth = paging.windowGrowth;
        const qint64 start = paging.windowStartIndex;
        const int requests = previewRequestCount();
        bar->setValue(bar->maximum());
        // The trigger came into view while the list moves: the load waits for it to rest.
        if (state->isScrolling() && state->pendingIdleLoadMore()) {
            sawHeldLoad = true;
            EXPECT_EQ(viewModel->mainPagination().windowGrowth, growth);
            EXPECT_EQ(previewRequestCount(), requests);
        }
        ASSERT_TRUE(recordingsWaitUntil([&] {
            const auto &now = viewModel->mainPagination();
            return !state->isScrolling() && !now.isLoadingBottom
                   && (now.windowGrowth != growth || now.windowStartIndex != start || !now.hasMoreAtBottom
                       || previewRequestCount() != requests);
        })) << "step " << step;
        ASSERT_TRUE(recordingsWaitUntil([&] { return !state->pendingIdleLoadMore(); }));
    }
    EXPECT_TRUE(sawHeldLoad);
    EXPECT_EQ(model->previews()->meetingList->count(), 620);
    EXPECT_FALSE(viewModel->mainPagination().hasMoreAtBottom);
    // The oldest recording is the last row, and the footer shows no trigger any more.
    ASSERT_TRUE(recordingsWaitUntil([&] { return view->content()->rowOfTarget(backend.id(619)) >= 0; }));
    bar->setValue(bar->maximum());
    ASSERT_TRUE(recordingsWaitUntil([&] { return !state->isScrolling(); }));
    const auto &entries = view->content()->entries();
    EXPECT_EQ(entries.last().kind, RecordingListContent::Kind::row);
    EXPECT_EQ(entries.last().targetId, backend.id(619));
    EXPECT_EQ(viewModel->savedScrollTargetID(), view->firstVisibleRecordingId());
}

// The footer's trigger coming into view logs the window growth it was built with: a debug line of
// the application's domain, kept as a breadcrumb and never sent as a report of its own.
TEST_F(RecordingListViewTest, TheTriggerComingIntoViewLogsTheWindowGrowthItWasBuiltWith)
{
    auto view = viewOfFirstPage();
    ASSERT_TRUE(view);
    LogCapture log;
    LoopbackErrorReports reports;
    const auto paginationLines = [&] {
        std::vector<FakeSystemLog::Entry> found;
        for (const FakeSystemLog::Entry &entry : log.entries()) {
            if (entry.text.startsWith(QLatin1String("[Pagination UI]")))
                found.push_back(entry);
        }
        return found;
    };

    clock.advance(0.6); // past the window's cooldown
    const qint64 growth = viewModel->mainPagination().windowGrowth;
    view->list()->verticalScrollBar()->setValue(view->list()->verticalScrollBar()->maximum());
    ASSERT_TRUE(recordingsWaitUntil([&] { return !paginationLines().empty(); }));

    const FakeSystemLog::Entry line = paginationLines().front();
    EXPECT_EQ(line.text, QStringLiteral("[Pagination UI] Trigger appeared (v%1), loadMore").arg(growth));
    EXPECT_EQ(line.category, QStringLiteral("app"));
    EXPECT_EQ(line.type, SystemLogger::Type::standard);
    std::optional<QJsonObject> crumb;
    for (const QJsonValue &breadcrumb : reports.breadcrumbs()) {
        if (breadcrumb.toObject()[QStringLiteral("message")].toString() == line.text)
            crumb = breadcrumb.toObject();
    }
    ASSERT_TRUE(crumb);
    EXPECT_EQ((*crumb)[QStringLiteral("level")].toString(), QStringLiteral("debug"));
    EXPECT_EQ((*crumb)[QStringLiteral("category")].toString(), QStringLiteral("app"));
}

// The recording that starts is the newest: the window the user had scrolled open goes back to the
// newest recordings, the list to its top, and the place it was to come back to is forgotten.
TEST_F(RecordingListViewTest, ARecordingStartingBringsTheWindowAndTheListBackToTheTop)
{
    SharedGlobalViewModel shared;
    GlobalViewModel &global = shared.global;
    auto view = viewScrolledToTheEnd();
    ASSERT_TRUE(view);
    RecordingListState *state = view->state();
    QScrollBar *bar = view->list()->verticalScrollBar();
    ASSERT_GT(bar->value(), 0);

    global.setIsRecordingInProgress(true);
    EXPECT_EQ(viewModel->mainPagination().windowStartIndex, 0);
    EXPECT_EQ(viewModel->mainPagination().windowGrowth, 0);
    EXPECT_FALSE(viewModel->savedScrollTargetID().has_value());
    EXPECT_TRUE(recordingsWaitUntil([&] { return bar->value() == 0; }));
    EXPECT_EQ(view->firstVisibleRecordingId(), std::optional<QString>(backend.id(0)));

    // The recording's end leaves the list where the user takes it. The scroll may bring the page's
    // trigger on screen, and the page it loads may slide the window (rows dropped above, the place
    // kept): the place is the first recording in sight, once the load it asked for is in.
    bar->setValue(bar->maximum() / 2);
    ASSERT_TRUE(recordingsWaitUntil([&] {
        return !state->isScrolling() && !state->pendingIdleLoadMore() && !viewModel->isPageLoading();
    }));
    recordingsDrainEvents();
    const std::optional<QString> inSight = view->firstVisibleRecordingId();
    ASSERT_TRUE(inSight.has_value());
    ASSERT_NE(inSight, std::optional<QString>(backend.id(0))) << "the user scrolled down";
    global.setIsRecordingInProgress(false);
    recordingsDrainEvents();
    EXPECT_EQ(view->firstVisibleRecordingId(), inSight);
    EXPECT_GT(bar->value(), 0);
}

// The list shown while a recording already runs (the notes section entered, or the list mode
// chosen, after the start) opens at the running recording, as a list that saw the start does.
TEST_F(RecordingListViewTest, AListShownWhileARecordingRunsOpensAtTheTop)
{
    SharedGlobalViewModel shared;
    GlobalViewModel &global = shared.global;
    auto view = viewScrolledToTheEnd();
    ASSERT_TRUE(view);
    view.reset(); // the notes section left while the user was deep in the list
    recordingsDrainEvents();
    ASSERT_TRUE(viewModel->savedScrollTargetID().has_value()) << "leaving the list keeps its place";

    global.setIsRecordingInProgress(true);
    ASSERT_GT(viewModel->mainPagination().windowGrowth, 0) << "no list saw the start";
    view = makeView();
    EXPECT_EQ(viewModel->mainPagination().windowStartIndex, 0) << "the window back at the newest recordings";
    EXPECT_EQ(viewModel->mainPagination().windowGrowth, 0) << "the window back at its first size";
    EXPECT_FALSE(viewModel->savedScrollTargetID().has_value()) << "the place to come back to is forgotten";
    ASSERT_TRUE(recordingsWaitUntil([&] { return view->content()->rowCount() > 0; }));
    EXPECT_TRUE(recordingsWaitUntil([&] { return view->list()->verticalScrollBar()->value() == 0; }))
            << "the list opens at its top, not at " << view->list()->verticalScrollBar()->value();
    EXPECT_EQ(view->firstVisibleRecordingId(), std::optional<QString>(backend.id(0)));
}

TEST_F(RecordingListViewTest, RefreshSaysRefreshedOnlyAfterALoadThatSucceeded)
{
    struct Case
    {
        const char *name;
        HttpReply reply;
        bool pressWhileLoading;
        bool refreshed;
    };
    const Case cases[] = {
            {"success", HttpReply::json(200, backend.page({})), false, true},
            {"server error", HttpReply::empty(500), false, false},
            {"dropped connection", HttpReply::closeWithoutAnswer(), false, false},
            {"pressed while a load runs", HttpReply::json(200, backend.page({})).withDelay(300), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts->toasts.clear();
        server.on("GET", QStringLiteral("/api/recording/preview"), c.reply);
        auto view = makeView();
        if (c.pressWhileLoading) {
            viewModel->fetchRecordingsIfNeeded(false);
            ASSERT_TRUE(viewModel->isPageLoading());
            // The button is off meanwhile; a press that still comes through asks nothing.
            EXPECT_FALSE(view->findChild<RefreshArrowButton *>(QStringLiteral("refreshButton"))->isEnabled());
            view->state()->refresh([this] { toasts->showToast(Recordings::ToastStyle::success, QStringLiteral("x"), {}); });
        } else {
            view->findChild<RefreshArrowButton *>(QStringLiteral("refreshButton"))->click();
        }
        ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->isLoading(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(successToasts().size(), c.refreshed ? 1 : 0);
        EXPECT_TRUE(view->findChild<RefreshArrowButton *>(QStringLiteral("refreshButton"))->isEnabled());
    }
}

// A screen reader names the header's symbol buttons by what they do, not by their glyphs.
TEST_F(RecordingListViewTest, TheHeadersSymbolButtonsAreNamedForScreenReaders)
{
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    const struct
    {
        const char *button;
        QString name;
    } cases[] = {{"selectButton", QStringLiteral("Select")},
                 {"refreshButton", QStringLiteral("Refresh")},
                 {"importButton", QStringLiteral("Import")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        auto *button = view->findChild<QToolButton *>(QLatin1String(c.button));
        ASSERT_TRUE(button);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name)
                << "the screen reader reads " << accessible->text(QAccessible::Name).toStdString();
    }
}

TEST_F(RecordingListViewTest, TheImportSymbolBouncesOnItsFirstTapAndComesToRest)
{
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    auto *import = view->findChild<QToolButton *>(QStringLiteral("importButton"));
    ASSERT_TRUE(import);
    const QImage rest = import->grab().toImage();
    import->click();
    clock.advance(SymbolTapEffect::duration / 2);
    EXPECT_NE(import->grab().toImage(), rest) << "the symbol did not bounce on the first tap";
    clock.advance(SymbolTapEffect::duration);
    EXPECT_EQ(import->grab().toImage(), rest) << "the symbol did not come back to rest";
}

TEST_F(RecordingListViewTest, AFilterChangeKeepsTheRecordingsItHidesSelected)
{
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    RecordingListState *state = view->state();
    ASSERT_TRUE(recordingsWaitUntil([&] { return !state->visibleIDs().isEmpty(); }));
    EXPECT_TRUE(view->findChild<QToolButton *>(QStringLiteral("selectButton"))->isEnabled());
    view->findChild<QToolButton *>(QStringLiteral("selectButton"))->click();
    ASSERT_TRUE(state->isSelectionMode());
    EXPECT_TRUE(view->selectionBar()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->toolbar()->isVisibleTo(view.get()));
    for (int at : {0, 1, 2, 7})
        state->toggleSelection(backend.id(at));
    ASSERT_EQ(state->selectedIDs().size(), 4);

    const QSet<QString> selected{backend.id(0), backend.id(1), backend.id(2), backend.id(7)};
    view->chip(ListFilter::starred)->click();
    EXPECT_EQ(state->selectedFilter(), ListFilter::starred);
    EXPECT_EQ(state->visibleIDs().first(), backend.id(0));
    EXPECT_FALSE(state->visibleIDs().contains(backend.id(1))) << "the starred filter hides recording 1";
    EXPECT_EQ(state->selectedIDs(), selected) << "a filter change leaves the selection alone";
    EXPECT_TRUE(state->isSelectionMode());
    // The question counts every selected recording, the hidden ones too: all of them would go.
    answer = false;
    view->findChild<QPushButton *>(QStringLiteral("bulkDeleteButton"))->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().second.contains(QStringLiteral("4 "))) << questions.first().second.toStdString();
    EXPECT_FALSE(bulk.isInProgress()) << "declined";
    // Back to all: the same four are still selected.
    view->chip(ListFilter::all)->click();
    EXPECT_EQ(state->selectedIDs(), selected);
}

// A row's select action starts a selection of that row alone; select all makes the selection the
// shown recordings exactly; the merge works on every selected recording, the hidden ones too.
TEST_F(RecordingListViewTest, SelectingARowReplacesTheSelectionAndSelectAllKeepsOnlyTheShown)
{
    backend.count = 15; // starred: 0, 7 and 14
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    RecordingListState *state = view->state();
    ASSERT_TRUE(recordingsWaitUntil([&] { return state->visibleIDs().size() == 15; }));
    state->enterSelectionMode(backend.id(3));
    state->enterSelectionMode(backend.id(4));
    EXPECT_EQ(state->selectedIDs(), QSet<QString>{backend.id(4)}) << "a row's select action replaces the selection";
    state->enterSelectionMode();
    EXPECT_EQ(state->selectedIDs(), QSet<QString>{backend.id(4)}) << "the select button keeps the selection";

    view->chip(ListFilter::starred)->click();
    ASSERT_EQ(state->visibleIDs(), (QStringList{backend.id(0), backend.id(7), backend.id(14)}));
    for (int at : {0, 7, 14})
        state->toggleSelection(backend.id(at));
    // Every shown recording plus recording 4, hidden by the filter: the button offers select all.
    auto *selectAll = view->findChild<QPushButton *>(QStringLiteral("bulkSelectAllButton"));
    ASSERT_TRUE(selectAll);
    EXPECT_EQ(selectAll->toolTip(), text(QStringLiteral("recording.bulk.select_all")));
    // Merging takes the selected recordings by date, oldest first, the hidden one among them.
    QStringList byDate;
    for (const Recordings::Preview *preview : state->selectedPreviewsByDate())
        byDate.append(preview->id());
    EXPECT_EQ(byDate, (QStringList{backend.id(14), backend.id(7), backend.id(4), backend.id(0)}));

    selectAll->click();
    EXPECT_EQ(state->selectedIDs(), (QSet<QString>{backend.id(0), backend.id(7), backend.id(14)}))
            << "select all drops the hidden recording";
    EXPECT_EQ(selectAll->toolTip(), QStringLiteral("Deselect All"));
    selectAll->click();
    EXPECT_TRUE(state->selectedIDs().isEmpty());
    EXPECT_TRUE(state->isSelectionMode()) << "deselecting all stays in selection mode";
}

TEST_F(RecordingListViewTest, ASavedTitleGoesAsTypedAndItsEventNamesTheMicrophone)
{
    backend.count = 3;
    serveBackend();
    QList<QByteArray> bodies;
    server.on("PUT", QStringLiteral("/api/recording/") + backend.id(1), [this, &bodies](const HttpRequest &request) {
        bodies.append(request.body);
        return HttpReply::json(200, recordingsEnvelope(previewJson(backend.id(1), backend.newest, 2)));
    });
    ASSERT_TRUE(firstPageLoaded());
    CapturedEventsWithMicrophone analytics;
    // Typed with spaces, left blank, unchanged, then cancelled.
    QList<std::optional<QString>> answers{QStringLiteral("  Kick-off  "), QString(), std::nullopt};
    RecordingListView::Options options;
    options.viewModel = viewModel.get();
    options.recordingsModel = model.get();
    options.askTitle = [&](QWidget *, const QString &) { return answers.takeFirst(); };
    RecordingListView view(std::move(options));
    for (int i = 0; i < 3; ++i)
        view.editTitle(backend.id(1));
    ASSERT_TRUE(recordingsWaitUntil([&] { return bodies.size() == 2; }))
            << "expected two renames, saw " << bodies.size();
    const QStringList expected{QStringLiteral("  Kick-off  "), QString()};
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(QJsonDocument::fromJson(bodies.at(i)).object().value(QStringLiteral("title")).toString(),
                  expected.at(i))
                << bodies.at(i).toStdString();
    const QList<QVariantMap> saved = analytics.named(QStringLiteral("app_recording"));
    ASSERT_EQ(saved.size(), 2) << "one event per save, none for the cancel";
    for (const QVariantMap &event : saved) {
        EXPECT_EQ(event.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Save Edited Title"));
        EXPECT_EQ(event.value(QStringLiteral("recording_id")).toString(), backend.id(1));
        EXPECT_EQ(event.value(QStringLiteral("microphone_name")).toString(),
                  CapturedEventsWithMicrophone::microphoneName)
                << "the event does not name the microphone";
    }
}

TEST_F(RecordingListViewTest, AFilterThatHidesEveryLoadedRecordingKeepsPaging)
{
    // Only one recording, far down the list, carries a star.
    backend.starred = [](int at) { return at == 400; };
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    view->chip(ListFilter::starred)->click();
    bool sawEmptyState = false;
    ASSERT_TRUE(recordingsWaitUntil([&] {
        sawEmptyState = sawEmptyState || view->findChild<QLabel *>(QStringLiteral("recordingListEmpty"))->isVisible();
        clock.advance(0.2);
        return view->content()->rowOfTarget(backend.id(400)) >= 0;
    }));
    EXPECT_FALSE(sawEmptyState) << "no empty state while older recordings can come";

}

// The empty list shows a symbol, a title and what to do next: nothing recorded yet, or nothing
// that passes the filter.
void expectEmptyMessage(RecordingListView &view, const QString &symbol, const QString &title,
                        const QString &subtitleKey)
{
    auto *icon = view.findChild<QLabel *>(QStringLiteral("recordingListEmptyIcon"));
    auto *subtitle = view.findChild<QLabel *>(QStringLiteral("recordingListEmptySubtitle"));
    ASSERT_TRUE(icon && subtitle) << "the empty message has no symbol or no subtitle";
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->property("symbol").toString(), symbol);
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("recordingListEmpty"))->text(), NotesList::text(title));
    EXPECT_TRUE(subtitle->isVisible());
    EXPECT_EQ(subtitle->text(), NotesList::text(subtitleKey));
    EXPECT_NE(subtitle->text(), subtitleKey) << "the subtitle has no English text";
    // The symbol stands above the title, the subtitle under it.
    EXPECT_LT(icon->geometry().bottom(),
              view.findChild<QLabel *>(QStringLiteral("recordingListEmpty"))->geometry().top());
    EXPECT_LT(view.findChild<QLabel *>(QStringLiteral("recordingListEmpty"))->geometry().bottom(),
              subtitle->geometry().top());
}

TEST_F(RecordingListViewTest, TheEmptyListShowsASymbolATitleAndWhatToDoNext)
{
    backend.count = 0;
    serveBackend();
    bool done = false;
    viewModel->fetchRecordingsIfNeeded(false, [&done] { done = true; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return done; }));
    auto view = makeView();
    view->resize(420, 560);
    ASSERT_TRUE(recordingsWaitUntil([&] {
        clock.advance(0.2);
        return view->findChild<QLabel *>(QStringLiteral("recordingListEmpty"))->isVisible();
    })) << "the empty message never showed";
    expectEmptyMessage(*view, "mic.slash", "recordings.empty.title", "recordings.empty.subtitle");
    renderWidget(*view, QStringLiteral("notes-list-empty"));
}

// While the first recordings load and nothing is shown, the loading dots stand in the list's
// middle, not a blank list or an empty message; the rows take their place.
TEST_F(RecordingListViewTest, TheFirstLoadShowsTheLoadingDotsInThePlaceOfTheList)
{
    serveBackend(300);
    auto view = makeView();
    view->resize(420, 560);
    viewModel->fetchRecordingsIfNeeded(false);
    ASSERT_TRUE(viewModel->isLoading());
    QCoreApplication::processEvents();
    auto *dots = view->findChild<QWidget *>(QStringLiteral("recordingListLoading"));
    ASSERT_TRUE(dots && dots->isVisible()) << "no loading dots while the first page loads";
    EXPECT_EQ(dots->size(), QSize(32, 32));
    EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("recordingListEmpty"))->isVisible())
            << "the empty message shows while recordings load";
    EXPECT_FALSE(view->list()->isVisible());
    renderWidget(*view, QStringLiteral("notes-list-first-load"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->isLoading() && view->list()->isVisible(); }));
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("recordingListLoading")));
    EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("recordingListEmpty"))->isVisible());
}

TEST_F(RecordingListViewTest, TheFilteredEmptyStateComesOnlyWhenNothingMoreCan)
{
    backend.count = 30;
    backend.starred = [](int) { return false; };
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    view->chip(ListFilter::starred)->click();
    ASSERT_TRUE(recordingsWaitUntil([&] {
        clock.advance(0.2);
        return view->findChild<QLabel *>(QStringLiteral("recordingListEmpty"))->isVisible();
    }));
    EXPECT_FALSE(view->state()->canLoadMore());
    EXPECT_FALSE(view->list()->isVisible());
    expectEmptyMessage(*view, "line.3.horizontal.decrease.circle", "recordings.empty.filtered.title",
                       "recordings.empty.filtered.subtitle");
    view->resize(420, 560);
    renderWidget(*view, QStringLiteral("notes-list-empty-filtered"));
    EXPECT_FALSE(view->findChild<QToolButton *>(QStringLiteral("selectButton"))->isEnabled());
    view->chip(ListFilter::all)->click();
    EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("recordingListEmpty"))->isVisible());
    EXPECT_TRUE(view->findChild<QToolButton *>(QStringLiteral("selectButton"))->isEnabled());
}

TEST_F(RecordingListViewTest, BulkDeleteOfFiveWithTwoRefusedShowsOneFailureToast)
{
    backend.count = 20;
    serveBackend();
    for (int at = 0; at < 5; ++at) {
        server.on("DELETE", QStringLiteral("/api/recording/") + backend.id(at),
                  at == 1 || at == 3 ? HttpReply::empty(500) : HttpReply::json(200, R"({"data":true})"));
    }
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    RecordingListState *state = view->state();
    ASSERT_TRUE(recordingsWaitUntil([&] { return state->visibleIDs().size() == 20; }));
    state->enterSelectionMode();
    for (int at = 0; at < 5; ++at)
        state->toggleSelection(backend.id(at));
    toasts->toasts.clear();
    view->confirmBulkDelete();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(bulk.isInProgress());
    EXPECT_FALSE(state->isSelectionMode());
    EXPECT_FALSE(view->findChild<QPushButton *>(QStringLiteral("bulkDeleteButton"))->isEnabled());
    ASSERT_TRUE(recordingsWaitUntil([&] { return !bulk.isInProgress(); }));
    EXPECT_EQ(bulk.current(), 5);
    ASSERT_EQ(toasts->toasts.size(), 1) << "one toast for the whole run";
    EXPECT_EQ(toasts->toasts.first().style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts->toasts.first().message, QStringLiteral("2 of 5 failed"));
    EXPECT_TRUE(model->previews()->meetingList->contains(backend.id(1))) << "a refused deletion comes back";
    EXPECT_FALSE(model->previews()->meetingList->contains(backend.id(0)));
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

TEST_F(RecordingListViewTest, BulkMoveOfFiveWithTwoAlreadyThereMovesThree)
{
    backend.count = 10;
    serveBackend();
    QStringList puts;
    for (int at = 0; at < 5; ++at) {
        server.on("PUT", QStringLiteral("/api/recording/") + backend.id(at), [this, at, &puts](const HttpRequest &) {
            puts.append(backend.id(at));
            QJsonObject object = previewJson(backend.id(at), backend.newest, 2);
            object.insert(QStringLiteral("folderId"), QStringLiteral("f9"));
            return HttpReply::json(200, recordingsEnvelope(object));
        });
    }
    ASSERT_TRUE(firstPageLoaded());
    for (int at : {1, 3})
        model->previews()->meetingList->item(backend.id(at))->setFolderId(QStringLiteral("f9"));
    auto view = makeView();
    RecordingListState *state = view->state();
    state->enterSelectionMode();
    for (int at = 0; at < 5; ++at)
        state->toggleSelection(backend.id(at));
    toasts->toasts.clear();
    view->performBulkMove(QStringLiteral("f9"));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !bulk.isInProgress(); }));
    puts.sort();
    EXPECT_EQ(puts, (QStringList{backend.id(0), backend.id(2), backend.id(4)}));
    ASSERT_EQ(toasts->toasts.size(), 1);
    EXPECT_EQ(toasts->toasts.first().style, Recordings::ToastStyle::success);
    EXPECT_EQ(toasts->toasts.first().title, QStringLiteral("3 of 5 moved to folder"));
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

TEST_F(RecordingListViewTest, MergedSourcesFoldAwayGraduallyAndComeBackAndJumpWithReducedMotion)
{
    backend.count = 12;
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    RecordingListState *state = view->state();
    const QString source = backend.id(2);
    // The source's row as drawn now; a folding card is washed in yellow.
    const auto drawnRow = [&] {
        RecordingListWidget *rows = view->list();
        QAbstractItemModel *content = rows->model();
        for (int row = 0; row < content->rowCount(); ++row) {
            const QModelIndex index = content->index(row, 0);
            auto *preview = qobject_cast<Recordings::Preview *>(index.data(RecordingListContent::PreviewRole).value<QObject *>());
            if (preview && preview->id() == source)
                return rows->viewport()->grab(rows->visualRect(index)).toImage();
        }
        return QImage();
    };
    const auto washed = [](const QImage &image) {
        int yellow = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                yellow += colour.red() > 180 && colour.green() > 130 && colour.red() - colour.blue() > 100;
            }
        return yellow > 50;
    };
    const QImage unfolded = drawnRow();
    ASSERT_FALSE(unfolded.isNull());
    ASSERT_FALSE(washed(unfolded));
    for (const bool reduced : {false, true}) {
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        state->mergeSucceeded(QStringLiteral("m-") + QString::number(reduced), {source, backend.id(3)}, true);
        ASSERT_TRUE(state->collapsingIDs().contains(source));
        if (!reduced) {
            ASSERT_TRUE(recordingsWaitUntil([&] { return washed(drawnRow()); })) << "the card folds, washed in yellow";
            renderWidget(*view, QStringLiteral("notes-list-merged-rows-folding"));
        }
        ASSERT_TRUE(recordingsWaitUntil([&] {
            const QImage now = drawnRow();
            return !washed(now) && now != unfolded;
        })) << "the card folded away";
        // The sources come back (the merged recording's notes failed, say): they unfold.
        state->mergeSucceeded(QStringLiteral("other"), {backend.id(4)}, true);
        ASSERT_TRUE(recordingsWaitUntil([&] { return drawnRow() == unfolded; })) << "the card is drawn again as before";
    }
    WindowAdditions::setReducedMotionProvider(nullptr);
}

// A card eases into its hovered and its selected look over 0.12 s and back out of it; the bars
// over the list cross over (0.22 s) on entering and leaving selection mode; a scroll to the top
// eases out. Under reduced motion each change is there at once.
TEST_F(RecordingListViewTest, CardLooksBarsAndTheScrollToTopMoveOnTheClockOrAtOnceUnderReducedMotion)
{
    Router selection;
    router = &selection;
    auto view = viewOfFirstPage();
    ASSERT_TRUE(view);
    ASSERT_TRUE(recordingsWaitUntil([&] { return !view->state()->isScrolling(); }));
    ManualScheduler manual(&clock);
    // Animations step at 60 frames a second: one ends at the first frame on or past its length.
    constexpr double frame = 1.0 / 60;
    ScopedScheduler scopedScheduler(manual);
    // The list chose its first recording by itself on showing: nothing is selected to begin with.
    selection.setSelectedRecordingId(std::nullopt);
    manual.advance(1); // and hover counts again after the list's first moves
    QListView *list = view->list();
    int row = 0;
    while (row < view->content()->rowCount()
           && view->content()->entries().at(row).kind != RecordingListContent::Kind::row)
        ++row;
    ASSERT_LT(row, view->content()->rowCount());
    const QString id = view->content()->entries().at(row).preview->id();
    const QRect rowRect = list->visualRect(view->content()->index(row, 0));
    const auto drawn = [&] { return list->viewport()->grab(rowRect).toImage(); };
    // How far apart two pictures of the card are: the sum of their channels' differences.
    const auto distance = [](const QImage &a, const QImage &b) {
        qint64 sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
            }
        return sum;
    };
    // Part of the way from one look to the other: unlike both, and nearer each than they are apart.
    const auto between = [&](const QImage &c, const QImage &a, const QImage &b) {
        const qint64 apart = distance(a, b);
        return distance(c, a) > 0 && distance(c, b) > 0 && distance(c, a) < apart && distance(c, b) < apart;
    };
    const auto hover = [&](std::optional<int> at) {
        QPoint where = at ? list->visualRect(view->content()->index(*at, 0)).center() : QPoint(-10, -10);
        QMouseEvent move(QEvent::MouseMove, where, list->viewport()->mapToGlobal(where), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    };
    struct Change
    {
        const char *name;
        std::function<void()> on, off;
    };
    const Change changes[] = {
        {"hover", [&] { hover(row); }, [&] { hover(std::nullopt); }},
        {"selection", [&] { selection.setSelectedRecordingId(id); }, [&] { selection.setSelectedRecordingId(std::nullopt); }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        const QImage resting = drawn();
        change.on();
        EXPECT_EQ(drawn(), resting) << "the look jumped at the start";
        manual.advance(RecordingListView::kRowLookDuration / 2);
        const QImage halfway = drawn();
        manual.advance(RecordingListView::kRowLookDuration / 2 + frame);
        const QImage looked = drawn();
        EXPECT_NE(looked, resting);
        EXPECT_TRUE(between(halfway, resting, looked)) << "half-way the card is between its looks";
        change.off();
        manual.advance(RecordingListView::kRowLookDuration / 2);
        EXPECT_TRUE(between(drawn(), resting, looked)) << "the look does not ease out";
        manual.advance(RecordingListView::kRowLookDuration / 2 + frame);
        EXPECT_EQ(drawn(), resting);

        WindowAdditions::setReducedMotionProvider([] { return true; });
        change.on();
        EXPECT_EQ(drawn(), looked) << "reduced motion shows the look at once";
        change.off();
        EXPECT_EQ(drawn(), resting);
        WindowAdditions::setReducedMotionProvider(nullptr);
    }

    // Selection mode: the two bars cross over, drawn by a layer above them until it ends.
    RecordingListState *state = view->state();
    const auto swapLayer = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view->findChild<QWidget *>(QStringLiteral("headerBarSwap"));
    };
    for (const bool entering : {true, false}) {
        SCOPED_TRACE(entering ? "entering selection mode" : "leaving selection mode");
        QWidget *arriving = entering ? view->selectionBar() : view->toolbar();
        if (entering)
            state->enterSelectionMode();
        else
            state->exitSelectionMode();
        EXPECT_TRUE(arriving->isVisible());
        ASSERT_TRUE(swapLayer()) << "the bars changed places at once";
        EXPECT_EQ(Motion::opacity(arriving), 0.0) << "the bar shows under its crossing picture";
        manual.advance(RecordingListView::kSelectionDuration / 2);
        EXPECT_TRUE(swapLayer());
        manual.advance(RecordingListView::kSelectionDuration / 2 + frame);
        EXPECT_FALSE(swapLayer());
        EXPECT_EQ(Motion::opacity(arriving), 1.0);
    }
    // Leaving selection mode inside the crossing into it: the first crossing's layer goes, the second
    // runs alone, and once it ends no picture stays over the header and both bars are drawn.
    const auto swapLayers = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view->findChildren<QWidget *>(QStringLiteral("headerBarSwap")).size();
    };
    state->enterSelectionMode();
    manual.advance(RecordingListView::kSelectionDuration / 3);
    ASSERT_EQ(swapLayers(), 1) << "the first crossing should be under way";
    state->exitSelectionMode();
    EXPECT_EQ(swapLayers(), 1) << "two crossings drawn over each other";
    EXPECT_EQ(Motion::opacity(view->selectionBar()), 1.0) << "the interrupted crossing left its bar unseen";
    manual.advance(RecordingListView::kSelectionDuration / 2);
    EXPECT_EQ(swapLayers(), 1) << "the second crossing ended early";
    manual.advance(RecordingListView::kSelectionDuration / 2 + frame);
    EXPECT_EQ(swapLayers(), 0) << "a crossing's picture stays over the header";
    EXPECT_EQ(Motion::opacity(view->toolbar()), 1.0) << "the toolbar stays unseen under a gone picture";
    EXPECT_TRUE(view->toolbar()->isVisible());
    EXPECT_FALSE(view->selectionBar()->isVisible());
    WindowAdditions::setReducedMotionProvider([] { return true; });
    state->enterSelectionMode();
    EXPECT_FALSE(swapLayer()) << "reduced motion swaps the bars at once";
    EXPECT_EQ(Motion::opacity(view->selectionBar()), 1.0);
    state->exitSelectionMode();
    WindowAdditions::setReducedMotionProvider(nullptr);

    // Back to the top on request: eased out over 0.3 s, from where the list was.
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int from = bar->value();
    ASSERT_GT(from, 0);
    state->requestScrollToTop();
    EXPECT_EQ(bar->value(), from);
    manual.advance(RecordingListView::kScrollToTopDuration / 2);
    EXPECT_LT(bar->value(), from / 2) << "the scroll eases out: most of the way in its first half";
    EXPECT_GT(bar->value(), 0);
    manual.advance(RecordingListView::kScrollToTopDuration / 2 + frame);
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(from);
    WindowAdditions::setReducedMotionProvider([] { return true; });
    state->requestScrollToTop();
    EXPECT_EQ(bar->value(), 0) << "reduced motion goes to the top at once";
    WindowAdditions::setReducedMotionProvider(nullptr);
    router = nullptr;
}

// Entering selection mode the cards' checkboxes grow in from nothing with a fade in the stars' place
// over the selection's 0.22 s, and leave the same way; under reduced motion they are there at once.
TEST_F(RecordingListViewTest, TheCardsCheckboxesGrowInAndShrinkAwayWithSelectionMode)
{
    backend.count = 12;
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    RecordingListState *state = view->state();
    ASSERT_TRUE(recordingsWaitUntil([&] { return !state->visibleIDs().isEmpty(); }));
    ManualScheduler manual(&clock);
    constexpr double frame = 1.0 / 60;
    ScopedScheduler scopedScheduler(manual);
    const double d = RecordingListView::kSelectionDuration;
    for (const bool entering : {true, false}) {
        SCOPED_TRACE(entering ? "entering" : "leaving");
        const double from = entering ? 0.0 : 1.0;
        const double to = 1.0 - from;
        if (entering)
            state->enterSelectionMode();
        else
            state->exitSelectionMode();
        EXPECT_EQ(view->checkboxPresence(), from) << "the checkboxes jumped";
        manual.advance(d / 2);
        EXPECT_GT(view->checkboxPresence(), 0.25);
        EXPECT_LT(view->checkboxPresence(), 0.75);
        if (entering)
            renderWidget(*view, QStringLiteral("notes-list-checkboxes-growing-in"));
        manual.advance(d / 2 + frame);
        EXPECT_EQ(view->checkboxPresence(), to);
    }
    WindowAdditions::setReducedMotionProvider([] { return true; });
    state->enterSelectionMode();
    EXPECT_EQ(view->checkboxPresence(), 1.0) << "reduced motion shows the checkboxes at once";
    state->exitSelectionMode();
    EXPECT_EQ(view->checkboxPresence(), 0.0);
    WindowAdditions::setReducedMotionProvider(nullptr);
}

// The remembered place is scrolled to as the list comes on screen and again 0.05 and 0.45 s later
// (a row arriving above it in between pushes it down), then no more, and not as the rows change.
TEST_F(RecordingListViewTest, TheRememberedPlaceIsLookedForAtOnceThenAt005And045SecondsOnly)
{
    backend.count = 30;
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    WindowAdditions::setReducedMotionProvider([] { return true; }); // rows arrive whole, at once
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    ManualScheduler manual(&clock);
    ScopedScheduler scopedScheduler(manual);
    // The models made before this scheduler cancel the work they asked the shared one for by its
    // number: this one's first numbers are used up, so that no such cancel lands on the list's work.
    for (int i = 0; i < 1000; ++i)
        manual.cancel(manual.schedule(1, [] {}));
    const QString place = backend.id(15);
    viewModel->setSavedScrollTargetID(place);
    auto view = makeView();
    ASSERT_TRUE(recordingsWaitUntil([&] { return view->firstVisibleRecordingId() == place; }))
            << "the list did not open at its remembered place";
    int arrived = 0;
    // A recording arrives above the place; `refreshed` lets the view model's delayed refresh of its
    // window come first.
    const auto pushDown = [&](double refreshed) {
        ++arrived;
        model->previews()->meetingList->upsert(Authorized::RecordingPreview::decode(json::Decoder(previewJson(
                QStringLiteral("fresh%1").arg(arrived), backend.newest.addSecs(-5 * 12 * 3600 - 60 * arrived)))));
        manual.advance(refreshed);
        return recordingsWaitUntil([&] {
            manual.runPending(); // the list's rebuild waits for the turn after the change
            return view->content()->rowOfTarget(QStringLiteral("fresh%1").arg(arrived)) >= 0
                    && view->firstVisibleRecordingId() != place;
        });
    };
    ASSERT_TRUE(pushDown(0)) << "a recording arriving above did not move the place";
    manual.advance(0.04);
    recordingsDrainEvents();
    EXPECT_NE(view->firstVisibleRecordingId(), place) << "looked for again before 0.05 s";
    manual.advance(0.02);
    recordingsDrainEvents();
    EXPECT_EQ(view->firstVisibleRecordingId(), place) << "not looked for again at 0.05 s";
    // 0.06 s after the list showed; shown at 0.22 s.
    const double refresh = Recordings::ViewModel::windowRefreshDelay + 0.01;
    ASSERT_TRUE(pushDown(refresh)) << "a second recording arriving above did not move the place";
    manual.advance(0.44 - 0.06 - refresh);
    recordingsDrainEvents();
    EXPECT_NE(view->firstVisibleRecordingId(), place) << "looked for again before 0.45 s";
    manual.advance(0.02);
    recordingsDrainEvents();
    EXPECT_EQ(view->firstVisibleRecordingId(), place) << "not looked for again at 0.45 s";
    ASSERT_TRUE(pushDown(refresh)) << "a third recording arriving above did not move the place";
    manual.advance(2);
    recordingsDrainEvents();
    EXPECT_NE(view->firstVisibleRecordingId(), place) << "looked for a fourth time";
}

// Recordings coming into a list that changed (here the starred filter taken off) fade in growing from
// 92 % of their size on a spring of 0.5 s without overshoot; those that stayed do not move, and under
// reduced motion the new rows are there at once.
TEST_F(RecordingListViewTest, RowsComingIntoTheListFadeAndGrowInOnTheirSpring)
{
    auto view = viewOfThirty();
    ASSERT_FALSE(HasFailure());
    RecordingListState *state = view->state();
    ManualScheduler manual(&clock);
    constexpr double frame = 1.0 / 60;
    ScopedScheduler scopedScheduler(manual);
    const QString stayed = backend.id(0); // starred: shown by both filters
    const QString arriving = backend.id(1);
    const Motion::Spring spring{RecordingListView::kRowSpringResponse, RecordingListView::kRowSpringDamping};
    const auto showAllAfterStarred = [&] {
        view->chip(ListFilter::starred)->click();
        QCoreApplication::processEvents();
        ASSERT_FALSE(state->visibleIDs().contains(arriving));
        view->chip(ListFilter::all)->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(state->visibleIDs().contains(arriving));
    };
    showAllAfterStarred();
    EXPECT_EQ(view->rowPresence(arriving), 0.0) << "a new row starts out of sight";
    EXPECT_EQ(view->rowPresence(stayed), 1.0) << "a row that stayed does not move";
    manual.advance(0.1);
    const double partWay = view->rowPresence(arriving);
    EXPECT_NEAR(partWay, spring.value(0.1), 0.05) << "0.1 s into a spring of 0.5 s";
    EXPECT_GT(partWay, 0.2);
    EXPECT_LT(partWay, 0.8);
    renderWidget(*view, QStringLiteral("notes-list-rows-coming-in"));
    double highest = partWay;
    for (double t = 0.1; t < spring.settlingTime() + frame; t += 0.05) {
        manual.advance(0.05);
        highest = std::max(highest, view->rowPresence(arriving));
        EXPECT_LE(view->rowPresence(arriving), 1.0) << "the spring does not overshoot";
    }
    EXPECT_EQ(view->rowPresence(arriving), 1.0) << "the row came in";
    EXPECT_EQ(highest, 1.0);

    WindowAdditions::setReducedMotionProvider([] { return true; });
    showAllAfterStarred();
    EXPECT_EQ(view->rowPresence(arriving), 1.0) << "reduced motion shows the new rows at once";
    WindowAdditions::setReducedMotionProvider(nullptr);
}

// Rows leaving a list that changed fade out where they were, shrinking to 92 % of their size, on
// the rows' spring (0.5 s, no overshoot), drawn as they were while the list is already without
// them; under reduced motion they go at once.
TEST_F(RecordingListViewTest, RowsLeavingTheListFadeAndShrinkAwayOnTheirSpring)
{
    const QString leavingId = backend.id(1); // not starred: the starred filter leaves it out
    auto view = viewOfThirty();
    ASSERT_FALSE(HasFailure());
    ManualScheduler manual(&clock);
    ScopedScheduler scopedScheduler(manual);
    RecordingListState *state = view->state();
    constexpr double frame = 1.0 / 60;
    const Motion::Spring spring{RecordingListView::kRowSpringResponse, RecordingListView::kRowSpringDamping};
    QWidget *viewport = view->list()->viewport();
    const auto layer = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return viewport->findChild<QWidget *>(QStringLiteral("rowsLeaving"));
    };
    auto *content = dynamic_cast<RecordingListContent *>(view->list()->model());
    ASSERT_TRUE(content);
    const int row = content->rowOfTarget(leavingId);
    ASSERT_GE(row, 0);
    const QRect place = view->list()->visualRect(content->index(row, 0));
    ASSERT_TRUE(viewport->rect().contains(place)) << "the leaving row should be in sight";
    const auto drawn = [&] { return viewport->grab(place).toImage(); };
    const QImage before = drawn();

    view->chip(ListFilter::starred)->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(state->visibleIDs().contains(leavingId));
    ASSERT_TRUE(layer()) << "the row went at once";
    EXPECT_EQ(drawn(), before) << "at its start the leaving row is drawn as it was";
    manual.advance(0.1);
    const QImage partWay = drawn();
    renderWidget(*view, QStringLiteral("notes-list-rows-leaving"));
    manual.advance(spring.settlingTime() + frame);
    EXPECT_FALSE(layer()) << "the leaving row's picture stays after its spring";
    const QImage after = drawn();
    EXPECT_NE(partWay, before) << "0.1 s in, the leaving row should be fading";
    EXPECT_NE(partWay, after) << "0.1 s in, the leaving row should still show";

    view->chip(ListFilter::all)->click();
    QCoreApplication::processEvents();
    manual.advance(spring.settlingTime() + frame);
    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    view->chip(ListFilter::starred)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(layer()) << "reduced motion takes the leaving rows away at once";
}

// The merge dialog open over its window on a real X server with a window manager, at the scale of
// the entry that runs it: the tray's Start puts the window away with it, "Show Recordings" brings
// both back with the dialog above its window and holding the focus, and Escape reaches it.
using X11ScaledMergeSheet = RecordingListViewTest;

TEST_F(X11ScaledMergeSheet, TheMergeDialogComesBackAboveItsWindowAfterTheTraysStartAndShowRecordings)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entries";
    backend.count = 12;
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    x11stacking::ManagedHostWindow host(*view, QSize(420, 640));
    ASSERT_TRUE(host.showActive()) << "the window never took the focus";
    RecordingListState *state = view->state();
    state->enterSelectionMode();
    state->toggleSelection(backend.id(5));
    state->toggleSelection(backend.id(6));
    view->showMergeDialog();
    QPointer<QDialog> dialog = view->mergeDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(recordingsWaitUntil([&] { return dialog && x11stacking::exposed(*dialog) && x11stacking::isActiveOnTheDesktop(*dialog); }))
            << "the dialog never came up over its window";

    const QString failure = x11stacking::sheetRoundTripFailure(host.manager(), host.window(), *dialog);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    x11stacking::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(recordingsWaitUntil([&] { return !dialog || !dialog->isVisible(); })) << "Escape did not reach the dialog";
    EXPECT_TRUE(state->isSelectionMode()) << "a cancelled merge keeps the selection";
}

// After a merge that deletes its sources, the sources fold away until the next list leaves them
// out and the list goes to its top; a refused merge collapses nothing; a merged recording that
// fails brings its sources back.
TEST_F(RecordingListViewTest, AMergeThatDeletesItsSourcesCollapsesThemUntilTheyLeaveTheList)
{
    backend.count = 12;
    serveBackend();
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    RecordingListState *state = view->state();
    QList<bool> refused{true};
    server.on("POST", QStringLiteral("/api/recording/merge"), [&](const HttpRequest &) {
        if (refused.takeFirst())
            return HttpReply::json(400, errorBody(400, QStringLiteral("bad_request"), QStringLiteral("Too long")));
        return HttpReply::json(200, recordingsEnvelope(makeServerRecording(QStringLiteral("m1"), backend.newest, 1).encode()));
    });
    refused.append(false);
    const auto mergeSelection = [&](bool deleteSources) {
        state->enterSelectionMode();
        state->toggleSelection(backend.id(5));
        state->toggleSelection(backend.id(6));
        view->showMergeDialog();
        ASSERT_TRUE(view->mergeDialog());
        auto *dialog = qobject_cast<MergeDialog *>(view->mergeDialog());
        dialog->deleteSources()->setChecked(deleteSources);
        ASSERT_TRUE(dialog->runMerge());
    };

    mergeSelection(true);
    ASSERT_TRUE(recordingsWaitUntil([&] { return !toasts->toasts.isEmpty(); }));
    EXPECT_TRUE(state->collapsingIDs().isEmpty()) << "a refused merge collapses nothing";
    EXPECT_EQ(state->scrollToTopTrigger(), 0);
    EXPECT_FALSE(state->isSelectionMode());

    view->list()->verticalScrollBar()->setValue(view->list()->verticalScrollBar()->maximum());
    mergeSelection(true);
    ASSERT_TRUE(recordingsWaitUntil([&] { return state->scrollToTopTrigger() == 1; }));
    EXPECT_EQ(state->collapsingIDs(), (QSet<QString>{backend.id(5), backend.id(6)}));
    EXPECT_EQ(state->pendingMergedId(), QStringLiteral("m1"));
    EXPECT_TRUE(recordingsWaitUntil([&] { return view->list()->verticalScrollBar()->value() == 0; }))
            << "the list did not go back to its top";
    // The backend's next list holds the merged recording and no longer its sources.
    server.on("GET", QStringLiteral("/api/recording/preview"), [this](const HttpRequest &) {
        QJsonArray items;
        items.append(previewJson(QStringLiteral("m1"), backend.newest.addSecs(60), 1, QStringLiteral("Merged")));
        for (int at = 0; at < backend.count; ++at) {
            if (at != 5 && at != 6)
                items.append(previewJson(backend.id(at), backend.newest.addSecs(-qint64(at) * 12 * 3600)));
        }
        return HttpReply::json(200, recordingsEnvelope(items));
    });
    bool refreshed = false;
    viewModel->fetchRecordingsIfNeeded(false, [&] { refreshed = true; });
    ASSERT_TRUE(recordingsWaitUntil([&] { return refreshed && state->collapsingIDs().isEmpty(); }));
    EXPECT_FALSE(state->pendingMergedId());

    // A merged recording whose notes failed: its sources come back at once.
    state->mergeSucceeded(QStringLiteral("m2"), {backend.id(2), backend.id(3)}, true);
    ASSERT_EQ(state->collapsingIDs().size(), 2);
    QJsonObject failed = previewJson(QStringLiteral("m2"), backend.newest.addSecs(120));
    failed.insert(QStringLiteral("progress"),
                  recordingsProgress(Authorized::MurvaneRecording::StageStatus::completed,
                                     Authorized::MurvaneRecording::StageStatus::completed,
                                     Authorized::MurvaneRecording::StageStatus::failed)
                          .encode());
    model->previews()->meetingList->upsert(Authorized::RecordingPreview::decode(json::Decoder(failed)));
    EXPECT_TRUE(state->collapsingIDs().isEmpty());
    EXPECT_FALSE(state->pendingMergedId());

    // Without deleting the sources nothing collapses; the list still goes to its top.
    state->mergeSucceeded(QStringLiteral("m3"), {backend.id(2), backend.id(3)}, false);
    EXPECT_TRUE(state->collapsingIDs().isEmpty());
    EXPECT_EQ(state->scrollToTopTrigger(), 3);
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

// The tiles and the timeline scrolled to their end page on like the list: their footer's trigger
// coming into view grows the window, held while the view moves, until the backend is asked for
// older recordings; the loading dots show under the last section meanwhile.
class RecordingListModesTest : public RecordingListViewTest, public ::testing::WithParamInterface<NotesViewMode>
{
};

TEST_P(RecordingListModesTest, ScrollingToTheEndLoadsOlderRecordings)
{
    Router modes;
    modes.setSelectedSidebarSection(SidebarSection::notes);
    modes.setViewMode(GetParam());
    router = &modes;
    serveBackend(300);
    ASSERT_TRUE(firstPageLoaded());
    auto view = makeView();
    view->resize(900, 640); // room for the tiles beside the digest
    auto *host = view->findChild<Tiles::NotesBrowserModeHost *>();
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->isVisible());
    EXPECT_FALSE(view->list()->isVisible());
    Tiles::EngineScrollArea *area = host->shownArea();
    ASSERT_TRUE(area);
    const auto footer = [&] { return qobject_cast<PaginationFooter *>(area->footer()); };
    ASSERT_TRUE(recordingsWaitUntil([&] { return footer() && !footer()->triggerId().isEmpty(); }));
    RecordingListState *state = view->state();
    QScrollBar *bar = area->verticalScrollBar();
    LogCapture log;
    const auto loadMoreCalls = [&] {
        const std::vector<FakeSystemLog::Entry> entries = log.entries();
        return std::count_if(entries.begin(), entries.end(), [](const FakeSystemLog::Entry &entry) {
            return entry.text.startsWith(QLatin1String("[Pagination] loadMoreAtBottom called"));
        });
    };
    const qint64 firstGrowth = viewModel->mainPagination().windowGrowth;
    const int firstRequests = previewRequestCount();
    const qsizetype firstHeld = model->previews()->meetingList->count();

    bool sawHeldLoad = false;
    bool rendered = false;
    for (int step = 0; step < 30 && previewRequestCount() == firstRequests; ++step) {
        clock.advance(0.6); // past the window's cooldown
        const auto &paging = viewModel->mainPagination();
        const qint64 growth = paging.windowGrowth;
        const qint64 start = paging.windowStartIndex;
        const int requests = previewRequestCount();
        bar->setValue(bar->maximum());
        // While a load waits for the view to rest, the view model is not asked for more.
        std::optional<std::ptrdiff_t> heldAt;
        ASSERT_TRUE(recordingsWaitUntil([&] {
            const auto &now = viewModel->mainPagination();
            if (state->isScrolling() && state->pendingIdleLoadMore()) {
                sawHeldLoad = true;
                if (!heldAt)
                    heldAt = loadMoreCalls();
                EXPECT_EQ(loadMoreCalls(), *heldAt);
            } else {
                heldAt.reset();
            }
            return !state->isScrolling()
                   && (now.windowGrowth != growth || now.windowStartIndex != start || previewRequestCount() != requests);
        })) << "step " << step;
        if (previewRequestCount() != requests && !rendered) {
            // The older page is on its way: the dots show after the last section.
            ASSERT_TRUE(recordingsWaitUntil([&] { return footer() && footer()->findChild<LoadingView *>(QStringLiteral("paginationLoading")); }));
            bar->setValue(bar->maximum());
            renderWidget(*view, GetParam() == NotesViewMode::tiles ? QStringLiteral("notes-tiles-footer-loading")
                                                                  : QStringLiteral("notes-timeline-footer-loading"));
            rendered = true;
        }
        ASSERT_TRUE(recordingsWaitUntil([&] { return !state->pendingIdleLoadMore(); }));
    }
    EXPECT_TRUE(sawHeldLoad);
    EXPECT_GT(viewModel->mainPagination().windowGrowth, firstGrowth);
    EXPECT_GT(previewRequestCount(), firstRequests) << "the next page is fetched";
    ASSERT_TRUE(recordingsWaitUntil([&] { return !viewModel->mainPagination().isLoadingBottom; }));
    EXPECT_GT(model->previews()->meetingList->count(), firstHeld);
    bool loggedFirst = false;
    for (const FakeSystemLog::Entry &entry : log.entries())
        loggedFirst |= entry.text == QStringLiteral("[Pagination UI] Trigger appeared (v%1), loadMore").arg(firstGrowth);
    EXPECT_TRUE(loggedFirst);
}

// The day digest has one switch, beside the filter chips while the timeline shows, and the rail
// follows it at once: shown until the user hides it, and only beside the timeline.
TEST_F(RecordingListViewTest, TheDigestToggleShowsAndHidesTheTimelinesDigest)
{
    PreferencesStore::standard().removeValue(RecordingListState::digestVisibleKey);
    Router modes;
    auto view = viewOfTwelveIn(modes, NotesViewMode::timeline);
    ASSERT_TRUE(view);
    view->resize(1300, 700); // room for the digest beside the timeline, too wide to fold the sidebar
    auto *rail = view->findChild<Tiles::SideRailHost *>();
    ASSERT_TRUE(rail);
    const QList<QToolButton *> toggles = view->findChildren<QToolButton *>(QStringLiteral("digestToggle"));
    ASSERT_EQ(toggles.size(), 1) << "one digest switch, not one in the toolbar and one beside the chips";
    QToolButton *toggle = toggles.first();
    ASSERT_TRUE(recordingsWaitUntil([&] { return rail->fits(); }));
    EXPECT_TRUE(toggle->isVisible()) << "the switch shows while the timeline does";
    EXPECT_TRUE(toggle->isChecked()) << "the digest is shown until the user hides it";
    EXPECT_TRUE(rail->showsRail()) << "the digest stands beside the timeline at first";

    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(rail->showsRail()) << "hiding the digest takes the rail away at once";
    EXPECT_EQ(PreferencesStore::standard().value(RecordingListState::digestVisibleKey), QVariant(false));
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(rail->showsRail()) << "showing it again brings the rail back";

    modes.setViewMode(NotesViewMode::tiles);
    recordingsDrainEvents();
    EXPECT_FALSE(toggle->isVisible()) << "the switch belongs to the timeline";
    EXPECT_FALSE(rail->showsRail()) << "the digest stands beside the timeline only";
}

// In the tiles mode the sources of a merge that deletes them fade like the list's rows fold away,
// and come back when the merged recording fails.
TEST_F(RecordingListViewTest, MergedSourcesFadeInTheTiles)
{
    Router modes;
    auto view = viewOfTwelveIn(modes, NotesViewMode::tiles);
    ASSERT_TRUE(view);
    view->resize(900, 640); // room for the tiles beside the digest
    auto *host = view->findChild<Tiles::NotesBrowserModeHost *>();
    ASSERT_TRUE(host && host->isVisible());
    Tiles::RecordingTilesView *tiles = host->tiles();
    const QString source = backend.id(2);
    QRect tile;
    ASSERT_TRUE(recordingsWaitUntil([&] {
        for (int group = 0; group < 4 && tile.isNull(); ++group) {
            for (int index = 0; index < 12; ++index) {
                if (Recordings::Preview *preview = tiles->previewAt(group, index); preview && preview->id() == source)
                    tile = tiles->grid()->tileRect(group, index).toRect().translated(0, -int(tiles->grid()->offset()));
            }
        }
        return !tile.isNull();
    }));
    const auto tileImage = [&](const QString &name) {
        return renderWidget(*tiles->grid()->viewport(), name).copy(tile);
    };
    const QImage before = tileImage(QStringLiteral("notes-tiles-before-merge"));

    view->state()->mergeSucceeded(QStringLiteral("m1"), {source, backend.id(3)}, true);
    ASSERT_TRUE(view->state()->collapsingIDs().contains(source));
    EXPECT_TRUE(recordingsWaitUntil([&] {
        return tileImage(QStringLiteral("notes-tiles-merged-sources-fading")) != before;
    })) << "the source's tile folds away";
    // The merged recording's notes failed: the sources come back.
    view->state()->mergeSucceeded(QStringLiteral("other"), {backend.id(4)}, true);
    ASSERT_FALSE(view->state()->collapsingIDs().contains(source));
    EXPECT_TRUE(recordingsWaitUntil([&] {
        return tileImage(QStringLiteral("notes-tiles-after-merge-failed")) == before;
    })) << "the source's tile comes back as it was";
}

INSTANTIATE_TEST_SUITE_P(TilesAndTimeline, RecordingListModesTest,
                         ::testing::Values(NotesViewMode::tiles, NotesViewMode::timeline),
                         [](const ::testing::TestParamInfo<NotesViewMode> &info) {
                             return info.param == NotesViewMode::tiles ? std::string("tiles") : std::string("timeline");
                         });

} // namespace
} // namespace murvane::test
