// The settings window: Ctrl+comma on the signed-in host to the first painted sheet on the General
// page (the application menu's action, the router's destination, the real `SettingsSheetWrapper`
// with its sidebar, pages and a profile model on a loopback backend), and a text-size change on that
// page to the page's repaint at the new size; against a bare `QDialog` built with as many widgets (the
// sheet's label texts in QLabels, plain widgets for the rest) opened by the same shortcut, and a font
// change on that dialog to its repaint. 5 runs of each side alternated in this process, 4 text-size
// changes a run; prints the medians of the runs, the ratio to the reference, and the resident memory
// and heap over 20 more openings of the sheet, sampled every millisecond throughout. Run it under
// Xvfb with QT_QPA_PLATFORM=xcb for the figures; offscreen works too.
#include "BenchEventWait.h"
#include "BenchFixtures.h"
#include "BenchMemory.h"
#include "BenchStats.h"
#include "BenchVerdict.h"

#include "Murvane/Library/ProfileModel.h"
#include "Murvane/MainWindow/SettingsSheet.h"
#include "Murvane/Settings/SettingsRows.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneNavigation/Destination.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTestSupport/HttpServer.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/TextSize.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace murvane;

namespace {

const int runs = bench::shortOr(5, 3);
constexpr int sizeChanges = 4;
constexpr int memoryOpenings = 20;
constexpr int waitLimitMs = 30000;
constexpr int sheetWidth = 900;
constexpr int sheetHeight = 700;

using bench::median;

// Waits for the first paint of a widget the predicate picks, and for the frame that paint belongs
// to to be finished (the rest of that paint pass and its flush run before the next event).
class PaintWatch : public QObject
{
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    void arm(std::function<bool(QWidget *)> target)
    {
        m_target = std::move(target);
        m_seen = false;
        m_done = false;
    }
    bool done() const { return m_done; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_target && !m_seen && object->isWidgetType()
            && m_target(static_cast<QWidget *>(object))) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] { m_done = true; });
        }
        return false;
    }

private:
    std::function<bool(QWidget *)> m_target;
    bool m_seen = false;
    bool m_done = false;
};

bool inSheet(QWidget *widget)
{
    return qobject_cast<SettingsSheetWrapper *>(widget->window()) != nullptr;
}

// The signed-in window's part that matters here: its Ctrl+comma action and the sheet the router's
// destination presents, as the main window has them.
class Host : public QWidget
{
public:
    explicit Host(Router &router, Profile::Model *profile)
        : m_router(router)
        , m_profile(profile)
    {
        resize(1100, 760);
        auto *action = new QAction(this);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        action->setShortcutContext(Qt::ApplicationShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, [this] {
            if (open)
                open();
        });
        connect(&router, &Router::presentingSheetChanged, this, [this] { syncSheet(); });
    }
    // What the shortcut does: the application's destination, or the reference's dialog.
    std::function<void()> open;
    QPointer<QDialog> sheet;

private:
    void syncSheet()
    {
        if (sheet) {
            sheet->hide();
            sheet->deleteLater();
            sheet = nullptr;
        }
        const std::optional<SheetDestination> destination = m_router.presentingSheet();
        if (!destination)
            return;
        QPointer<Router> guard(&m_router);
        sheet = new SettingsSheetWrapper(destination->category,
                                         [guard] {
                                             if (guard)
                                                 guard->dismissSheet();
                                         },
                                         SettingsSheetWrapper::Environment{.profileModel = m_profile}, this);
        sheet->resize(sheetWidth, sheetHeight);
        sheet->show();
    }

    Router &m_router;
    Profile::Model *m_profile;
};

// The shortcut reaches the application only while one of its windows is active: after a sheet has
// closed, some platforms (offscreen) leave none active until asked.
void activate(Host &host)
{
    host.activateWindow();
    bench::waitForCondition([&] { return QApplication::activeWindow() == &host; }, 2000);
}

void pressSettingsShortcut(Host &host)
{
    QTest::keyClick(&host, Qt::Key_Comma, Qt::ControlModifier);
}

void flushDeletes()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Timings
{
    double open = 0;
    double change = 0;
    int widgets = 0;
    int labels = 0;
};

struct SheetShape
{
    QStringList texts;
    int otherWidgets = 0;
};

// Opens the settings by the shortcut, changes the text size back and forth, and closes them.
Timings measureSheet(Host &host, Router &router, PaintWatch &watch, SheetShape &shape)
{
    Timings result;
    host.open = [&router] { router.presentSheet(SheetDestination::settings(QStringLiteral("general"))); };
    watch.arm([](QWidget *widget) { return widget->objectName() == QLatin1String("settingsPage_general") && inSheet(widget); });
    activate(host);
    QElapsedTimer timer;
    timer.start();
    pressSettingsShortcut(host);
    if (!bench::waitForCondition([&] { return watch.done(); }, waitLimitMs))
        std::fprintf(stderr, "the settings sheet was not painted\n");
    result.open = double(timer.nsecsElapsed()) / 1e6;
    QDialog *sheet = host.sheet;
    if (!sheet)
        return result;
    const QList<QWidget *> widgets = sheet->findChildren<QWidget *>();
    const QList<QLabel *> labels = sheet->findChildren<QLabel *>();
    result.widgets = int(widgets.size());
    result.labels = int(labels.size());
    shape.texts.clear();
    for (const QLabel *label : labels)
        shape.texts.append(label->text());
    shape.otherWidgets = result.widgets - result.labels;

    std::vector<double> changes;
    for (int i = 0; i < sizeChanges; ++i) {
        auto *picker = sheet->findChild<Settings::SettingPicker *>(QStringLiteral("settingsTextSize"));
        if (!picker)
            break;
        const int next = picker->dropdown()->selection().toInt() == 1 ? 2 : 1;
        // The page's next paint: the same page restyled at the new size.
        watch.arm([](QWidget *widget) { return widget->objectName() == QLatin1String("settingsPage_general") && inSheet(widget); });
        timer.restart();
        picker->dropdown()->choose(next);
        if (!bench::waitForCondition([&] { return watch.done(); }, waitLimitMs))
            std::fprintf(stderr, "the rebuilt page was not painted\n");
        changes.push_back(double(timer.nsecsElapsed()) / 1e6);
        flushDeletes();
    }
    result.change = changes.empty() ? 0 : median(changes);
    watch.arm({});
    sheet->reject();
    flushDeletes();
    return result;
}

// A bare dialog of as many widgets with the sheet's texts, opened by the same shortcut; a font change
// to its repaint.
Timings measureReference(Host &host, PaintWatch &watch, const SheetShape &shape)
{
    Timings result;
    QPointer<QDialog> dialog;
    host.open = [&] {
        dialog = new QDialog(&host);
        dialog->setWindowModality(Qt::WindowModal);
        auto *outer = new QVBoxLayout(dialog);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *area = new QScrollArea(dialog);
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        for (const QString &text : shape.texts) {
            auto *label = new QLabel(text, page);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            layout->addWidget(label);
        }
        // The dialog, its layout's scroll area and the area's own parts count as widgets too.
        for (int i = 0; i < std::max(0, shape.otherWidgets - 6); ++i) {
            auto *widget = new QWidget(page);
            widget->setFixedHeight(2);
            layout->addWidget(widget);
        }
        area->setWidget(page);
        area->setWidgetResizable(true);
        outer->addWidget(area);
        dialog->resize(sheetWidth, sheetHeight);
        dialog->show();
    };
    watch.arm([&](QWidget *widget) { return dialog && widget->window() == dialog.data(); });
    activate(host);
    QElapsedTimer timer;
    timer.start();
    pressSettingsShortcut(host);
    if (!bench::waitForCondition([&] { return watch.done(); }, waitLimitMs))
        std::fprintf(stderr, "the reference dialog was not painted\n");
    result.open = double(timer.nsecsElapsed()) / 1e6;
    if (!dialog)
        return result;
    result.widgets = int(dialog->findChildren<QWidget *>().size());
    result.labels = int(dialog->findChildren<QLabel *>().size());

    std::vector<double> changes;
    const QFont base = dialog->font();
    for (int i = 0; i < sizeChanges; ++i) {
        QFont font = base;
        // Medium and large, as the sheet alternates them.
        if (i % 2 == 0)
            font.setPointSizeF(base.pointSizeF() * 1.15);
        watch.arm([&](QWidget *widget) { return widget->window() == dialog.data(); });
        timer.restart();
        dialog->setFont(font);
        if (!bench::waitForCondition([&] { return watch.done(); }, waitLimitMs))
            std::fprintf(stderr, "the reference was not repainted\n");
        changes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    result.change = median(changes);
    watch.arm({});
    delete dialog.data();
    flushDeletes();
    return result;
}

QByteArray envelope(const QJsonValue &value)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), value}}).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::FakeEnvironment fake;
    fake.clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(9, 45)).toUTC());
    bench::MemorySampler memory(1);

    const Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    const QByteArray userBody = envelope(user.encode());
    test::HttpServer server;
    server.setFallback([&](const test::HttpRequest &request) {
        if (request.path == u"/api/account")
            return test::HttpReply::json(200, userBody);
        return test::HttpReply::json(404, "{}");
    });
    fake.preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
    Authorized::Client client({{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               user},
                              nullptr);
    Profile::Model profile(Profile::Model::Options{.api = &client, .user = user});

    Router router;
    Host host(router, &profile);
    host.show();
    QCoreApplication::processEvents();
    PaintWatch watch;

    std::vector<double> sheetOpen, sheetChange, refOpen, refChange;
    Timings sheet, reference;
    for (int run = 0; run < runs; ++run) {
        SheetShape shape;
        sheet = measureSheet(host, router, watch, shape);
        reference = measureReference(host, watch, shape);
        sheetOpen.push_back(sheet.open);
        sheetChange.push_back(sheet.change);
        refOpen.push_back(reference.open);
        refChange.push_back(reference.change);
    }

    // Openings one after another, each painted and closed: what stays behind after each.
    host.open = [&router] { router.presentSheet(SheetDestination::settings(QStringLiteral("general"))); };
    std::vector<long> resident;
    std::vector<double> heap;
    for (int i = 0; i < memoryOpenings; ++i) {
        watch.arm([](QWidget *widget) { return widget->objectName() == QLatin1String("settingsPage_general") && inSheet(widget); });
        activate(host);
        pressSettingsShortcut(host);
        if (!bench::waitForCondition([&] { return watch.done(); }, waitLimitMs))
            std::fprintf(stderr, "opening %d was not painted\n", i + 1);
        watch.arm({});
        if (host.sheet)
            host.sheet->reject();
        flushDeletes();
        resident.push_back(bench::residentKiB());
        heap.push_back(bench::heapInUseKiB());
    }
    memory.stop();

    std::printf("settings sheet (General page) against a bare QDialog; %d runs alternated, %d text-size changes a run\n",
                runs, sizeChanges);
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("sheet: %d widgets, %d labels (reference: %d widgets, %d labels)\n", sheet.widgets, sheet.labels,
                reference.widgets, reference.labels);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("%-34s %10s %10s %8s\n", "figure (ms, median of runs)", "settings", "QDialog", "ratio");
    std::printf("%-34s %10.2f %10.2f %8.2f\n", "Ctrl+comma to first paint", median(sheetOpen), median(refOpen),
                ratio(median(sheetOpen), median(refOpen)));
    std::printf("%-34s %10.2f %10.2f %8.2f\n", "text-size change to repaint", median(sheetChange), median(refChange),
                ratio(median(sheetChange), median(refChange)));
    const auto printRuns = [](const char *name, const std::vector<double> &values) {
        std::printf("runs, %s:", name);
        for (double v : values)
            std::printf(" %.1f", v);
        std::printf("\n");
    };
    bench::verdict(median(sheetOpen) <= 2 * median(refOpen), "settings open to first paint at most 2x a bare QDialog",
                   "ours %.2f ms, reference %.2f ms", median(sheetOpen), median(refOpen));
    bench::verdict(median(sheetChange) <= 2 * median(refChange), "settings text-size change to repaint at most 2x a bare QDialog",
                   "ours %.2f ms, reference %.2f ms", median(sheetChange), median(refChange));
    printRuns("settings open", sheetOpen);
    printRuns("QDialog open", refOpen);
    printRuns("settings change", sheetChange);
    printRuns("QDialog change", refChange);
    std::printf("after %d more openings (each painted and closed), resident KiB:", memoryOpenings);
    for (long v : resident)
        std::printf(" %ld", v);
    std::printf("\nheap in use KiB after openings 1, 5, 10, 20: %.0f %.0f %.0f %.0f\n", heap.at(0), heap.at(4),
                heap.at(9), heap.at(memoryOpenings - 1));
    std::printf("resident memory: %ld KiB at start, peak %ld KiB while running (sampled every 1 ms); "
                "opening 1 -> 20: %+ld KiB\n",
                memory.start(), memory.peak(), resident.back() - resident.front());
    return 0;
}
