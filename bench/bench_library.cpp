// The Folders section's list with 2,000 folders (loaded from a loopback backend through the folders
// model) and 10,000 recording previews for the counts, against a QListView over a
// QSortFilterProxyModel whose delegate paints the same card with the same counts: first paint,
// a sort change (the next of the three orders) and one search keystroke (each followed by a
// paint of the view), 5 runs of each side alternated in this process, 40 operations a run;
// prints the medians of each run's median and p95, the ratio to the reference, and the resident
// memory per row (the growth while each side is first built, divided by the folders); then every
// card's count from the folder counts' one map against a scan of the recordings per card. Run it under Xvfb
// with QT_QPA_PLATFORM=xcb for the figures; offscreen works too.
#include "BenchFixtures.h"
#include "BenchMemory.h"
#include "BenchStats.h"
#include "BenchVerdict.h"

#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/LibraryViews/FolderCard.h"
#include "Murvane/LibraryViews/FolderListView.h"
#include "Murvane/LibraryViews/LibraryCardColumn.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HttpServer.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace murvane;

namespace {

// Loads the folders once through a loopback server, fills a list of previews, and lets two views
// work on that same data in turn. measureList() drives the application's view and
// measureReference() a QListView over a proxy; both send each change through timed(), which
// includes the repaint, and return a Timings for the run. main() then takes medians across the
// runs for each field. The last part leaves the views aside and compares two ways of counting
// recordings per folder, whose totals must agree.
constexpr int folderCount = 2000;
constexpr int previewCount = 10000;
const int runs = bench::shortOr(5, 3);
constexpr int operations = 40;
constexpr int width = 420;
constexpr int height = 720;

using bench::median;
using bench::percentile;

// The figures of one run of one side, in milliseconds except kibPerRow. main() reads them through
// pointers to members, so a new figure needs a field here and a row() call there.
struct Timings
{
    double firstPaint = 0;
    double sortMedian = 0, sortP95 = 0;
    double keyMedian = 0, keyP95 = 0;
    double kibPerRow = 0;
};

// The reference: the folders as rows, sorted and filtered by a proxy.
class FolderRows final : public QAbstractListModel
{
public:
    enum Role { NameRole = Qt::UserRole + 1, TimeRole };
    explicit FolderRows(QList<Authorized::Folder> folders)
        : m_folders(std::move(folders))
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_folders.size()); }
    // The index must be a valid row of this model, as it is used without a check.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const Authorized::Folder &folder = m_folders.at(index.row());
        // The name is served under two roles: sorting asks for NameRole when that role is set,
        // while the proxy's filter reads DisplayRole, its default. Without the DisplayRole case a
        // keystroke would match nothing.
        switch (role) {
        case Qt::DisplayRole:
        case NameRole: return folder.name;
        case TimeRole: return folder.time;
        default: return {};
        }
    }
    // Lets the delegate reach the whole folder by source row without packing it into a QVariant.
    // The reference is good for as long as the model lives.
    const Authorized::Folder &at(int row) const { return m_folders.at(row); }

private:
    // QList is implicitly shared and this one is never written to, so holding it does not
    // duplicate the folders, and the memory per row is that of the model, proxy and view.
    QList<Authorized::Folder> m_folders;
};

// Paints the reference's rows with the library's own paintFolderCard, so that the comparison is
// about list handling and not about two card designs. It owns none of its three pointers.
class CardDelegate final : public QStyledItemDelegate
{
public:
    CardDelegate(QSortFilterProxyModel *proxy, FolderRows *rows, LibraryViews::FolderRecordingCounts *counts)
        : m_proxy(proxy)
        , m_rows(rows)
        , m_counts(counts)
    {
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view's index counts rows in sorted and filtered order, while at() wants the row in
        // the source; without the mapping a card would show another folder as soon as the order
        // changed.
        const Authorized::Folder &folder = m_rows->at(m_proxy->mapToSource(index).row());
        // The view uses one painter for many rows, so the render hint and whatever the card sets
        // must not carry over to the next one.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Takes 16 off each side and 2 off top and bottom: a rectangle 420 wide leaves a card of
        // 388, and the 4 lost in height are those that sizeHint() adds.
        LibraryViews::paintFolderCard(*p, QRectF(option.rect).adjusted(16, 2, -16, -2), folder,
                                      {.recordingCount = m_counts->count(folder)}, false);
        p->restore();
    }
    // The answer is the same for every index, which setUniformItemSizes(true) in
    // measureReference() relies on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {width, int(LibraryViews::folderCardHeight) + 4};
    }

private:
    QSortFilterProxyModel *m_proxy;
    FolderRows *m_rows;
    LibraryViews::FolderRecordingCounts *m_counts;
};

// One timed operation: the change, then a paint of the viewport.
double timed(QAbstractScrollArea &view, QImage &image, const std::function<void()> &change)
{
    QElapsedTimer timer;
    timer.start();
    change();
    // Lets work that the change has only queued, such as a delayed layout, run inside the timing.
    // The render below then paints at once into the image, whatever the windowing system does with
    // the window.
    QCoreApplication::processEvents();
    view.viewport()->render(&image);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Alternates the two keystrokes that a search of two and three characters makes.
QString keystroke(int i)
{
    // Even operations search "fol" and odd ones "fo", so the text differs from the previous one
    // each time. On the names made in main() both match the same 467 of the 2,000 folders, those
    // with "folder" as their first or second word.
    return i % 2 ? QStringLiteral("fo") : QStringLiteral("fol");
}

Timings measureList(FoldersViewModelImpl &folders, Router &router, Recordings::List<Recordings::Preview> &previews)
{
    Timings result;
    QImage image(QSize(width, height), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    // Sampled before the view exists, so that the difference taken after the first paint covers
    // the view and all it built for it.
    const long before = bench::residentKiB();
    timer.start();
    LibraryViews::FolderListView view({.router = &router, .folders = &folders, .previews = &previews});
    view.resize(width, height);
    view.show();
    QCoreApplication::processEvents();
    // Looks up the scroll area by object name, so that only the list's viewport is rendered, as in
    // the reference, and not the rest of the section. Renaming that object in the view breaks this
    // line.
    QAbstractScrollArea &list = *view.findChild<QAbstractScrollArea *>(QStringLiteral("cardList"));
    list.viewport()->render(&image);
    result.firstPaint = double(timer.nsecsElapsed()) / 1e6;
    result.kibPerRow = double(bench::residentKiB() - before) / folderCount;
    std::vector<double> sorts;
    std::vector<double> keys;
    // These three orders stand in the same sequence as the switch in measureReference(): name,
    // newest first, oldest first. Changing one side alone would compare different sorts.
    const FolderSortOption options[] = {FolderSortOption::name, FolderSortOption::dateCreatedDesc, FolderSortOption::dateCreated};
    for (int i = 0; i < operations; ++i) {
        // From the second operation on, the sort is made with the previous keystroke's search
        // still in place; the reference interleaves its two changes in the same way.
        sorts.push_back(timed(list, image, [&] { folders.setSortOption(options[i % 3]); }));
        keys.push_back(timed(list, image, [&] { view.setSearchText(keystroke(i)); }));
    }
    view.setSearchText(QString());
    result.sortMedian = median(sorts);
    result.sortP95 = percentile(sorts, 0.95);
    result.keyMedian = median(keys);
    result.keyP95 = percentile(keys, 0.95);
    return result;
}

// Model, proxy, view and delegate are all created within the first paint's timing. The counts come
// ready from main() and serve every run.
Timings measureReference(const QList<Authorized::Folder> &folders, LibraryViews::FolderRecordingCounts &counts)
{
    Timings result;
    QImage image(QSize(width, height), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    const long before = bench::residentKiB();
    timer.start();
    FolderRows rows(folders);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&rows);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Without this, capitals would sort first and "Sales" would come before "customer".
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSortRole(FolderRows::TimeRole);
    proxy.sort(0, Qt::AscendingOrder);
    QListView view;
    // The view can then measure one row and apply it to all, instead of asking for 2,000 sizes.
    view.setUniformItemSizes(true);
    view.setModel(&proxy);
    // setItemDelegate() does not take ownership, so the delegate has to live as long as the view
    // paints.
    CardDelegate delegate(&proxy, &rows, &counts);
    view.setItemDelegate(&delegate);
    view.resize(width, height);
    view.show();
    QCoreApplication::processEvents();
    view.viewport()->render(&image);
    result.firstPaint = double(timer.nsecsElapsed()) / 1e6;
    result.kibPerRow = double(bench::residentKiB() - before) / folderCount;
    std::vector<double> sorts;
    std::vector<double> keys;
    for (int i = 0; i < operations; ++i) {
        sorts.push_back(timed(view, image, [&] {
            switch (i % 3) {
            case 0: proxy.setSortRole(FolderRows::NameRole); proxy.sort(0, Qt::AscendingOrder); break;
            case 1: proxy.setSortRole(FolderRows::TimeRole); proxy.sort(0, Qt::DescendingOrder); break;
            default: proxy.setSortRole(FolderRows::TimeRole); proxy.sort(0, Qt::AscendingOrder); break;
            }
        }));
        keys.push_back(timed(view, image, [&] { proxy.setFilterFixedString(keystroke(i)); }));
    }
    result.sortMedian = median(sorts);
    result.sortP95 = percentile(sorts, 0.95);
    result.keyMedian = median(keys);
    result.keyP95 = percentile(keys, 0.95);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so the default must be set before
    // it. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::FakeEnvironment fake;

    // The folders, from the backend as the application gets them.
    static const char *words[] = {"Product", "customer", "Hiring", "folder", "Board", "design", "Sales", "research"};
    QJsonArray list;
    // Folder 11 becomes "folder 11 customer": words[11 % 8], the number, then words[(11 / 8) % 8].
    // Times rise by 3,571 s, so folder 1 is at 00:59:31 and no two are equal, which leaves no ties
    // in the orders by date.
    for (int i = 0; i < folderCount; ++i)
        list.append(QJsonObject{{"id", QStringLiteral("f%1").arg(i)},
                                {"name", QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(words[i % 8])).arg(i).arg(QString::fromUtf8(words[(i / 8) % 8]))},
                                {"time", QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(i) * 3571).toString(Qt::ISODate)}});
    test::HttpServer server;
    server.on("GET", "/api/folder",
              test::HttpReply::json(200, QJsonDocument(QJsonObject{{"data", list}}).toJson(QJsonDocument::Compact)));
    // Points the API at the loopback server; it has to be set before the fetch below.
    fake.preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    FoldersViewModelImpl folders({.api = &client});
    bool loaded = false;
    folders.fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { loaded = true; });
    QElapsedTimer wait;
    wait.start();
    // Network replies need the event loop, and work put on the fake scheduler runs only when it is
    // advanced; advance(0) does so without moving the time. The callback ignores its result, so a
    // failed fetch also sets loaded, and the size test then holds the loop until the 60 s are
    // over.
    while ((!loaded || folders.folders().size() != folderCount) && wait.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        fake.scheduler.advance(0);
    }
    if (folders.folders().size() != folderCount) {
        std::fprintf(stderr, "the folders did not load\n");
        return 1;
    }

    Recordings::List<Recordings::Preview> previews;
    for (int i = 0; i < previewCount; ++i) {
        Authorized::RecordingPreview v;
        v.id = QStringLiteral("r") + QString::number(i);
        v.time = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(-600 * qint64(i));
        v.version = 1;
        v.title = QStringLiteral("Meeting ") + QString::number(i);
        // Every fifth preview stays without a folder. As 2,000 is a multiple of 5, these always
        // fall on the same folders: f0, f5 and so on have no recordings, while each of the other
        // 1,600 has 5, such as previews 1, 2001, 4001, 6001 and 8001 in f1. That makes 8,000 filed
        // previews.
        if (i % 5)
            v.folderId = QStringLiteral("f%1").arg(i % folderCount);
        previews.upsert(v);
    }
    LibraryViews::FolderRecordingCounts referenceCounts(&previews);
    Router router;
    router.setSelectedSidebarSection(SidebarSection::folders);

    std::vector<Timings> ours, reference;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(measureList(folders, router, previews));
        reference.push_back(measureReference(folders.folders(), referenceCounts));
    }
    // Reduces one field over the runs, so a p95 row shows the median of the runs' p95 values.
    const auto med = [](const std::vector<Timings> &all, double Timings::*field) {
        std::vector<double> values;
        for (const Timings &t : all)
            values.push_back(t.*field);
        return median(values);
    };
    std::printf("%d folders, %d previews, %d runs alternated, %d operations a run (ms; medians over the runs)\n",
                folderCount, previewCount, runs, operations);
    std::printf("%-28s %12s %12s %8s\n", "", "folder list", "QListView", "ratio");
    const auto row = [&](const char *name, double Timings::*field) {
        const double a = med(ours, field);
        const double b = med(reference, field);
        // A ratio below 1 means the folder list was the faster side. A reference of zero prints
        // 0.00 instead of dividing by it.
        std::printf("%-28s %12.3f %12.3f %8.2f\n", name, a, b, b > 0 ? a / b : 0.0);
    };
    row("first paint", &Timings::firstPaint);
    row("sort change, median", &Timings::sortMedian);
    row("sort change, p95", &Timings::sortP95);
    row("search keystroke, median", &Timings::keyMedian);
    row("search keystroke, p95", &Timings::keyP95);
    // Later runs reuse the memory the first ones freed: the first build of each side is the figure.
    std::printf("%-28s %12.2f %12.2f   (KiB per row, resident growth while first built)\n", "memory", ours.front().kibPerRow,
                reference.front().kibPerRow);

    // Every card's count after a change of the recordings list (folders without a count of the
    // backend's): one map for all the cards, against each card scanning the recordings, as a
    // delegate without the map would.
    QList<Authorized::Folder> uncounted = folders.folders();
    // Writing to this copy detaches it from the view model's list, whose folders keep their
    // counts.
    for (Authorized::Folder &folder : uncounted)
        folder.recordingCount.reset();
    std::vector<double> mapped, scanned;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        // Constructed after the clock starts, so that building the map is charged to this side
        // together with the lookups.
        LibraryViews::FolderRecordingCounts counts(&previews);
        qint64 fromMap = 0;
        for (const Authorized::Folder &folder : uncounted)
            fromMap += counts.count(folder);
        mapped.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        qint64 fromScans = 0;
        // Compares each folder with each preview, 2,000 times 10,000 or 20 million tests a run,
        // and adds 1 for each match.
        for (const Authorized::Folder &folder : uncounted)
            for (const Recordings::Preview *preview : previews.recordings())
                fromScans += preview->folderId() == folder.id;
        scanned.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Both sums should come to the 8,000 filed previews. A difference means that the two sides
        // did not do the same work, so the benchmark stops with an error before printing this row.
        if (fromMap != fromScans) {
            std::fprintf(stderr, "the counts differ: %lld from the map, %lld from the scans\n", qlonglong(fromMap),
                         qlonglong(fromScans));
            return 1;
        }
    }
    const double map = median(mapped), scan = median(scanned);
    std::printf("%-28s %12.3f %12.3f %8.2f   (ms, every card's count; the reference scans per card)\n", "counts of all cards",
                map, scan, scan > 0 ? map / scan : 0.0);
    return 0;
}
