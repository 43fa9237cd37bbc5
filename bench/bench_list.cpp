// Scrolling a list of 10,000 standard rows (icon, title, subtitle, key caps) step by step, against a
// QListView over a QStandardItemModel showing the same texts and icon; and filtering a menu of 5,000
// items one keystroke at a time, against a QListView whose proxy model filters the same titles.
// Each side runs in a process of its own (this program started again with --child); the parent
// alternates them, 5 runs each, and prints the medians of their p95 and median frame times and of
// their peak resident memory, sampled after every frame.
#include "BenchAppearance.h"
#include "BenchMemory.h"
#include "BenchVerdict.h"

#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/Fakes/FakeAppearanceService.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Components/List/DefaultListItem.h"
#include "MurvaneUI/Components/List/ListViewController.h"
#include "MurvaneUI/Menus/MenuModel.h"
#include "MurvaneUI/Menus/MenuViewController.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/ScrollView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace murvane;

namespace {

constexpr int rowCount = 10000;
constexpr int menuItemCount = 5000;
// Both lists scroll the same steps in the same 420 × 640 window: a warm-up that brings every
// cache and recycled row into use, then the measured frames, continuing downwards.
constexpr int warmUpSteps = 150;
constexpr int scrollSteps = 1500;
constexpr int stepPixels = 37; // not a multiple of the row height: rows come and go at every step
const int runs = bench::shortOr(5, 3);
long g_peakKiB = 0;

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// One frame: the calls the change queued, then the window painted into an image, as the screen
// would get it (the window's own repaint is left out: render() is the paint both sides are timed on).
void frame(QWidget &window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    static QImage image;
    if (image.size() != window.size())
        image = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    window.render(&image);
}

void sampleMemory()
{
    g_peakKiB = std::max(g_peakKiB, bench::residentKiB());
}

QImage rowIcon()
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x3b, 0x82, 0xf6));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(4, 4, 32, 32));
    return image;
}

QString rowTitle(int i)
{
    return QStringLiteral("Weekly planning meeting %1").arg(i);
}
QString rowSubtitle(int i)
{
    return QStringLiteral("Tomorrow %1:00").arg(i % 24);
}

std::vector<double> scrollFrames(QWidget &window, const std::function<void(int)> &scrollTo)
{
    for (int step = 0; step < warmUpSteps; ++step) {
        scrollTo(step * stepPixels);
        frame(window);
        sampleMemory();
    }
    std::vector<double> frames;
    frames.reserve(scrollSteps);
    QElapsedTimer timer;
    for (int step = warmUpSteps; step < warmUpSteps + scrollSteps; ++step) {
        timer.start();
        scrollTo(step * stepPixels);
        frame(window);
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        sampleMemory();
    }
    return frames;
}

int runToolkitList()
{
    const KeyCombination shortcut(ModifierKeys::command, KeyEquivalent(QStringLiteral("k")));
    const MurvaneImageResource icon = MurvaneImageResource::image(rowIcon());
    QList<ListItemPtr> items;
    items.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i)
        items.append(DefaultListItem::create({.id = QString::number(i), .title = rowTitle(i), .icon = icon,
                                              .subtitle = rowSubtitle(i),
                                              .accessory = DefaultListItem::Accessory::shortcuts({shortcut})}));
    QWidget window;
    window.resize(420, 640);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    ListViewController list;
    layout->addWidget(list.view());
    list.setSections({DefaultListSection::create(QStringLiteral("all"), nullptr, items)});
    window.show();
    list.layoutRows();
    frame(window);
    const auto frames = scrollFrames(window, [&](int y) { list.scrollView()->scrollTo(QPointF(0, y), false, false); });
    std::printf("%.4f %.4f %ld\n", percentile(frames, 0.95), percentile(frames, 0.5), g_peakKiB);
    return 0;
}

int runReferenceList()
{
    QStandardItemModel model;
    const QIcon icon(QPixmap::fromImage(rowIcon()));
    for (int i = 0; i < rowCount; ++i) {
        auto *item = new QStandardItem(icon, rowTitle(i) + QStringLiteral("  ") + rowSubtitle(i) + QStringLiteral("    Ctrl K"));
        item->setSizeHint(QSize(0, 56));
        model.appendRow(item);
    }
    QWidget window;
    window.resize(420, 640);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QListView view;
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setIconSize(QSize(20, 20));
    view.setModel(&model);
    layout->addWidget(&view);
    window.show();
    frame(window);
    const auto frames = scrollFrames(window, [&](int y) { view.verticalScrollBar()->setValue(y); });
    std::printf("%.4f %.4f %ld\n", percentile(frames, 0.95), percentile(frames, 0.5), g_peakKiB);
    return 0;
}

// A text typed one key at a time, then taken back one key at a time.
QStringList typedTexts()
{
    const QString typed = QStringLiteral("planning meeting 12");
    QStringList texts;
    for (int n = 1; n <= typed.size(); ++n)
        texts.append(typed.left(n));
    for (int n = typed.size() - 1; n >= 0; --n)
        texts.append(typed.left(n));
    return texts;
}

int runMenuFilter()
{
    QList<std::shared_ptr<MenuItem>> items;
    for (int i = 0; i < menuItemCount; ++i)
        items.append(MenuItem::create({.id = QString::number(i), .title = rowTitle(i), .action = MenuItem::Execute{[] {}}}));
    auto model = MenuModel::create(items);
    // A tall command palette: the menu shows what fits its height and scrolls the rest (without a
    // limit the menu would be as high as all its rows, taller than any screen).
    model->setMaxHeight(480);
    MenuViewController menu(MenuViewController::Options{.preferredWidth = 360});
    menu.setModel(model);
    QWidget *view = menu.view();
    view->show();
    frame(*view);
    std::vector<double> frames;
    QElapsedTimer timer;
    for (const QString &text : typedTexts()) {
        timer.start();
        // Typed over what the field held, as a person retyping the query does.
        QLineEdit *field = menu.topViewController()->searchTextField();
        field->selectAll();
        field->insert(text);
        QCoreApplication::processEvents();
        frame(*view);
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        sampleMemory();
    }
    std::printf("%.4f %.4f %ld\n", percentile(frames, 0.95), percentile(frames, 0.5), g_peakKiB);
    return 0;
}

// What a Qt program would otherwise do: a search field over a QListView whose proxy model filters
// the same titles, in a window of the menu's size.
int runReferenceMenuFilter()
{
    QStandardItemModel model;
    for (int i = 0; i < menuItemCount; ++i) {
        auto *item = new QStandardItem(rowTitle(i));
        item->setSizeHint(QSize(0, 56));
        model.appendRow(item);
    }
    QSortFilterProxyModel filter;
    filter.setSourceModel(&model);
    filter.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QWidget window;
    window.resize(360, 480 + 41);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QLineEdit field;
    layout->addWidget(&field);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&filter);
    layout->addWidget(&view);
    QObject::connect(&field, &QLineEdit::textChanged, &filter, &QSortFilterProxyModel::setFilterFixedString);
    window.show();
    frame(window);
    std::vector<double> frames;
    QElapsedTimer timer;
    for (const QString &text : typedTexts()) {
        timer.start();
        field.setText(text);
        QCoreApplication::processEvents();
        frame(window);
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        sampleMemory();
    }
    std::printf("%.4f %.4f %ld\n", percentile(frames, 0.95), percentile(frames, 0.5), g_peakKiB);
    return 0;
}

struct Figures
{
    std::vector<double> p95, p50, peak;
};

bool runChild(const QString &program, const QString &mode, Figures &figures)
{
    QProcess child;
    child.start(program, {QStringLiteral("--child"), mode});
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode), child.readAllStandardError().constData());
        return false;
    }
    double p95 = 0, p50 = 0;
    long peak = 0;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %ld", &p95, &p50, &peak) != 3)
        return false;
    figures.p95.push_back(p95);
    figures.p50.push_back(p50);
    figures.peak.push_back(double(peak));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 3 && arguments[1] == QStringLiteral("--child")) {
        MemoryPreferencesStore preferences;
        ScopedPreferences scopedPreferences(preferences);
        bench::LightAppearance light;
        const QString mode = arguments[2];
        if (mode == QStringLiteral("list"))
            return runToolkitList();
        if (mode == QStringLiteral("reference"))
            return runReferenceList();
        if (mode == QStringLiteral("menu"))
            return runMenuFilter();
        if (mode == QStringLiteral("menu-reference"))
            return runReferenceMenuFilter();
        return 2;
    }
    Figures toolkit, reference, menu, menuReference;
    for (int run = 0; run < runs; ++run) {
        // Alternate the sides so that a change of machine load falls on both.
        if (!runChild(app.applicationFilePath(), QStringLiteral("list"), toolkit)
            || !runChild(app.applicationFilePath(), QStringLiteral("reference"), reference)
            || !runChild(app.applicationFilePath(), QStringLiteral("menu"), menu)
            || !runChild(app.applicationFilePath(), QStringLiteral("menu-reference"), menuReference))
            return 1;
    }
    auto median = [](std::vector<double> values) { return percentile(std::move(values), 0.5); };
    std::printf("Scrolling %d rows, %d steps of %d px after %d warm-up steps, medians of %d runs (frame = scroll + "
                "paint of the window)\n",
                rowCount, scrollSteps, stepPixels, warmUpSteps, runs);
    std::printf("  toolkit list       p95 %.2f ms  median %.2f ms  peak RSS %.0f MiB\n", median(toolkit.p95),
                median(toolkit.p50), median(toolkit.peak) / 1024);
    std::printf("  QListView (ref.)   p95 %.2f ms  median %.2f ms  peak RSS %.0f MiB\n", median(reference.p95),
                median(reference.p50), median(reference.peak) / 1024);
    std::printf("  p95 ratio %.2f (goal: at most 2, and under 16 ms)\n", median(toolkit.p95) / median(reference.p95));
    // The spread shows whether one run's load moved the figures: each run's pair ran back to back.
    std::vector<double> ratios;
    for (size_t run = 0; run < toolkit.p95.size() && run < reference.p95.size(); ++run)
        ratios.push_back(toolkit.p95[run] / reference.p95[run]);
    std::printf("  p95 per run: toolkit %.2f-%.2f ms, QListView %.2f-%.2f ms, ratio %.2f-%.2f\n",
                *std::min_element(toolkit.p95.begin(), toolkit.p95.end()),
                *std::max_element(toolkit.p95.begin(), toolkit.p95.end()),
                *std::min_element(reference.p95.begin(), reference.p95.end()),
                *std::max_element(reference.p95.begin(), reference.p95.end()),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    std::printf("Filtering a %d-item menu per keystroke (search + list update + paint), medians of %d runs\n",
                menuItemCount, runs);
    std::printf("  menu               p95 %.2f ms  median %.2f ms  peak RSS %.0f MiB (goal: p95 under 16 ms)\n",
                median(menu.p95), median(menu.p50), median(menu.peak) / 1024);
    std::printf("  QListView + filter p95 %.2f ms  median %.2f ms  peak RSS %.0f MiB (reference)\n",
                median(menuReference.p95), median(menuReference.p50), median(menuReference.peak) / 1024);
    bench::verdict(median(toolkit.p95) <= 2 * median(reference.p95) && median(toolkit.p95) < 16,
                   "toolkit list scroll p95 at most 2x the QListView and under 16 ms", "ours %.2f ms, reference %.2f ms",
                   median(toolkit.p95), median(reference.p95));
    bench::verdict(median(menu.p95) < 16, "menu filter keystroke p95 under 16 ms", "ours %.2f ms, reference %.2f ms",
                   median(menu.p95), median(menuReference.p95));
    return 0;
}
