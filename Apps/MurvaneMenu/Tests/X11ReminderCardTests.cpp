// The reminder card on a real X server with a window manager: a detection reminder from the
// presenter and an event reminder from the helper program of the build tree, each at the top right
// of the screen and within it. Screenshots go to <build>/menu-screenshots for a person to look at.
#include "MenuTestSupport.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/X11Compositor.h"

#include "MurvaneMenu/Reminders/HelperReminderPresenter.h"
#include "MurvaneMenu/StatusItem/HelperStatusItemController.h"
#include "MurvaneMenu/Texts/HelperTexts.h"
#include "MurvanePlatform/X11Desktop/X11Desktop.h"
#include "MurvaneUI/Views/HelperReminderStrip.h"
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "MurvaneUI/Windows/Windows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>

using namespace murvane;
using namespace murvane::menutest;

namespace {

QString screenshotFolder()
{
    const QString folder = programFolder() + QStringLiteral("/../menu-screenshots");
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

// The whole screen as the X server has it (ffmpeg's x11grab when present, else Qt's grab). ffmpeg
// overwrites without asking and never reads its input: where the file appeared again after the
// removal (another run of the suite in the same build folder), it asked on standard input whether to
// overwrite, and waited for an answer on the pipe the test holds open until the entry timed out.
QImage grabScreen(const QString &name)
{
    const QString path = screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    QFile::remove(path);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("x11grab"),
                  QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"),
                  QStringLiteral("1"), path});
    if (!test::waitForFinished(ffmpeg) || ffmpeg.exitCode() != 0 || !QFile::exists(path))
        QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    return QImage(path);
}

// The visible top-level windows whose class (or title, `by` "--name") names the text, from xdotool.
QStringList visibleWindows(const QString &searchName, const QString &by = QStringLiteral("--class"))
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), by, searchName});
    test::waitForFinished(search);
    return QString::fromUtf8(search.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QRect windowGeometry(const QString &id)
{
    QProcess geometry;
    geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    test::waitForFinished(geometry);
    QHash<QString, int> values;
    for (const QString &line : QString::fromUtf8(geometry.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return {values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
            values.value(QStringLiteral("HEIGHT"))};
}

// The frame of the reminder card among the windows whose class names the text.
std::optional<QRect> windowFrame(const QString &searchName, const QString &by = QStringLiteral("--class"))
{
    for (const QString &id : visibleWindows(searchName, by)) {
        const QRect frame = windowGeometry(id);
        if (frame.width() == HelperReminderPresenter::panelWidth)
            return frame;
    }
    return std::nullopt;
}

// Shows a detection reminder above a plainly green window and looks at the screen around the card:
// the margin beside it and the corners outside its rounded ones show the green beneath, never
// black, and the card itself shows its own opaque colour with its title.
void expectCardReadsAboveTheWindowBeneath(const QString &name)
{
    HelperTexts::setTablesForTesting(std::nullopt, std::nullopt);
    const QColor green(40, 170, 60);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget beneath;
    beneath.setWindowFlag(Qt::FramelessWindowHint);
    QPalette palette = beneath.palette();
    palette.setColor(QPalette::Window, green);
    beneath.setPalette(palette);
    beneath.setAutoFillBackground(true);
    beneath.setGeometry(area.right() - 500, area.top(), 500, 300);
    beneath.show();
    ASSERT_TRUE(waitUntil([&] { return beneath.windowHandle() && beneath.windowHandle()->isExposed(); }));

    HelperReminderPresenter presenter([](const auto &, const auto &) {},
                                      [](const auto &, const auto &, const auto &) {}, [](const QString &) {},
                                      [] { return false; }, [] { return nullptr; });
    presenter.presentDetectionReminder({QStringLiteral("Zoom Workplace"), QStringLiteral("zoom"), std::nullopt, 60},
                                       QStringLiteral("Meeting Detected"), QStringLiteral("Zoom Workplace"));
    FloatingPanel *panel = presenter.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));
    const QRect frame = panel->geometry();
    const QRect card = presenter.strip()->container()->geometry().translated(frame.topLeft());
    const int margin = HelperReminderStrip::outerMargin;
    // The margin left of the card, below the close button, and the window's corner beyond the
    // card's rounded top-right one.
    const QPoint outside[] = {{frame.left() + 2, frame.top() + margin + 30},
                              {frame.left() + 2, frame.bottom() - 2},
                              {frame.right(), frame.top() + margin},
                              {card.left(), card.bottom()}};
    // The first paint, and under a compositing manager its composition, reach the screen when they
    // do beside a busy processor: the screen is read until it shows the card, then checked.
    const auto showsTheCard = [&](const QImage &image) {
        const QColor inside = image.pixelColor(card.left() + 30, card.bottom() - 8);
        return std::all_of(std::begin(outside), std::end(outside),
                           [&](const QPoint &point) { return image.pixelColor(point).rgb() == green.rgb(); })
                && inside.rgb() != green.rgb() && inside.lightness() > 60;
    };
    QImage shot;
    waitUntil([&] {
        QCoreApplication::processEvents();
        shot = grabScreen(name);
        return !shot.isNull() && showsTheCard(shot);
    });
    ASSERT_FALSE(shot.isNull());
    for (const QPoint &point : outside)
        EXPECT_EQ(shot.pixelColor(point).rgb(), green.rgb())
                << qPrintable(name) << " at " << point.x() << "," << point.y();
    // Inside the card: its own colour, neither black nor the green.
    const QColor body = shot.pixelColor(card.left() + 30, card.bottom() - 8);
    EXPECT_NE(body.rgb(), green.rgb()) << qPrintable(name);
    EXPECT_GT(body.lightness(), 60) << qPrintable(name) << ": the card is dark";
    presenter.dismiss();
}

// The frame of the card the helper program shows, once it shows: its windows by their instance
// name, the program's file name (their class is the product's, "Murvane", as the application's).
std::optional<QRect> shownCardFrame()
{
    std::optional<QRect> frame;
    waitUntil([&] {
        frame = windowFrame(QStringLiteral("murvane-menu"), QStringLiteral("--classname"));
        return frame.has_value();
    });
    return frame;
}

// An exchange as a signed-in main application leaves it for a helper that detects meetings and
// reminds of events, with one meeting (with a conference) starting in 40 s; on the disk.
void remindOfAMeetingSoon(AppGroupExchange &exchange, const QString &id, const QString &title)
{
    exchange.setIsAuthorized(true);
    exchange.setHelperOwnsDetection(true);
    exchange.setEventNotificationsEnabled(true);
    exchange.setAutoRecordingEnabled(false);
    MenuEventSnapshot event;
    event.id = id;
    event.title = title;
    event.start = QDateTime::currentDateTimeUtc().addSecs(40);
    event.end = event.start.addSecs(1800);
    event.hasConference = true;
    event.conferences = {MenuConference{QStringLiteral("Google Meet"), QStringLiteral("google"),
                                        QStringLiteral("https://meet.google.com/abc-defg-hij"), std::nullopt}};
    exchange.writeEventsSnapshot({event});
    exchange.synchronize();
}

} // namespace

TEST(X11ReminderCard, WithoutACompositingManagerTheCardShowsTheWindowBeneathAroundIt)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (run by the MurvaneMenuApp.X11 test entry)";
    if (X11Desktop::hasCompositor())
        GTEST_SKIP() << "a compositing manager runs on this display";
    expectCardReadsAboveTheWindowBeneath(QStringLiteral("detection-reminder-no-compositor"));
}

TEST(X11ReminderCard, UnderACompositingManagerTheCardBlendsWithTheWindowBeneath)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (run by the MurvaneMenuApp.X11 test entry)";
    test::ScopedCompositor compositor;
    if (!compositor.started())
        GTEST_SKIP() << "needs xcompmgr";
    ASSERT_TRUE(compositor.waitUntilCompositing());
    expectCardReadsAboveTheWindowBeneath(QStringLiteral("detection-reminder-compositor"));
}

TEST(X11ReminderCard, DetectionReminderSitsAtTheTopRightWithinTheScreen)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (run by the MurvaneMenuApp.X11 test entry)";
    HelperTexts::setTablesForTesting(std::nullopt, std::nullopt);
    HelperReminderPresenter presenter([](const auto &, const auto &) {},
                                      [](const auto &, const auto &, const auto &) {}, [](const QString &) {},
                                      [] { return false; }, [] { return nullptr; });
    presenter.presentDetectionReminder({QStringLiteral("Zoom Workplace"), QStringLiteral("zoom"), std::nullopt, 60},
                                       QStringLiteral("Meeting Detected"), QStringLiteral("Zoom Workplace"));
    ASSERT_NE(presenter.panel(), nullptr);
    ASSERT_TRUE(waitUntil(
            [&] { return presenter.panel()->isVisible() && presenter.panel()->windowHandle()->isExposed(); }));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    std::optional<QRect> frame;
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        frame = windowFrame(QCoreApplication::applicationName());
        return frame && frame->topLeft() == HelperReminderPresenter::panelFrame(area, frame->height()).topLeft();
    })) << (frame ? QStringLiteral("%1,%2").arg(frame->x()).arg(frame->y()).toStdString() : std::string("no window"));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(*frame));
    QThread::msleep(300); // the first paint
    QCoreApplication::processEvents();
    const QImage shot = grabScreen(QStringLiteral("detection-reminder"));
    ASSERT_FALSE(shot.isNull());
    presenter.dismiss();
}

TEST(X11ReminderCard, HelperProgramShowsAnEventReminder)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (run by the MurvaneMenuApp.X11 test entry)";
    QTemporaryDir state;
    ExchangeReader reader(state.path(), buildAppGroupId());
    AppGroupExchange &exchange = reader.exchange();
    exchange.setNotchCopilot(false); // the live assistant as a window: reminders use the card
    remindOfAMeetingSoon(exchange, QStringLiteral("card-event"), QStringLiteral("R&D sync <b>weekly</b>"));

    HelperProgram helper(state.path());
    helper.start();
    const std::optional<QRect> frame = shownCardFrame();
    ASSERT_TRUE(frame) << helper.output().toStdString();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(frame->topLeft(), HelperReminderPresenter::panelFrame(area, frame->height()).topLeft());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(*frame));
    QThread::msleep(500); // the first paint of the other program
    EXPECT_FALSE(grabScreen(QStringLiteral("event-reminder")).isNull());
    // The helper's record of what it showed reaches the disk when its store writes, not with the card.
    std::optional<MenuHelperReminderRecord> shown;
    EXPECT_TRUE(waitUntil([&] { return (shown = reader.read().lastHelperReminder()).has_value(); }))
            << "the helper kept no record of the reminder";
    EXPECT_EQ(shown ? std::optional(shown->kind) : std::nullopt, std::optional(MenuHelperReminderRecord::Kind::event));
    helper.process().terminate();
    ASSERT_TRUE(helper.waitForExit());
}

// The main window fills the screen: its record control is where the card's corner is. The helper
// reads the control's place from the exchange while the main application runs (holds its bus name)
// and rests the card below it; with the application gone the corner is free again.
TEST(X11ReminderCard, HelperProgramsCardLeavesTheMainWindowsRecordControlFree)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (run by the MurvaneMenuApp.X11 test entry)";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect corner = HelperReminderPresenter::panelFrame(area, HelperReminderPresenter::minimumPanelHeight);
    const QRect control(corner.right() - 120, area.top() + 6, 96, 32);
    ASSERT_TRUE(corner.intersects(control));
    for (const bool mainRunning : {true, false}) {
        SCOPED_TRACE(mainRunning ? "the main application runs" : "no main application");
        QTemporaryDir state;
        ExchangeReader reader(state.path(), buildAppGroupId());
        AppGroupExchange &exchange = reader.exchange();
        exchange.setNotchCopilot(false);
        exchange.setMainRecordControlFrame(WindowAdditions::toDevicePixels(control));
        remindOfAMeetingSoon(exchange, QStringLiteral("kept-clear-event"), QStringLiteral("Design review"));
        if (mainRunning) {
            ASSERT_TRUE(MenuExchangeChannel::claim(buildAppGroupId(), ExchangeProgram::mainApplication));
        }
        const auto release = qScopeGuard([mainRunning] {
            if (mainRunning)
                MenuExchangeChannel::release(buildAppGroupId(), ExchangeProgram::mainApplication);
        });

        HelperProgram helper(state.path());
        helper.start();
        const std::optional<QRect> frame = shownCardFrame();
        ASSERT_TRUE(frame) << helper.output().toStdString();
        if (mainRunning) {
            EXPECT_FALSE(frame->intersects(control)) << frame->y();
            EXPECT_EQ(frame->top(), control.bottom() + 1 + HelperReminderPresenter::edgePadding);
        } else {
            EXPECT_EQ(frame->top(), corner.top());
        }
        EXPECT_EQ(frame->right(), corner.right()) << "at the screen's right edge";
        // Where the card is, for the main window to make room below it.
        EXPECT_TRUE(waitUntil([&] { return reader.read().reminderCardFrame() == WindowAdditions::toDevicePixels(*frame); }))
                << "the card's frame is not on the exchange";
        if (mainRunning) {
            QThread::msleep(500); // the first paint of the other program
            EXPECT_FALSE(grabScreen(QStringLiteral("event-reminder-below-record-control")).isNull());
        }
        helper.process().terminate();
        ASSERT_TRUE(helper.waitForExit());
    }
}

TEST(X11ReminderCard, HelperProgramPutsTheReminderOnTheIslandByDefault)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (run by the MurvaneMenuApp.X11 test entry)";
    QTemporaryDir state;
    ExchangeReader reader(state.path(), buildAppGroupId());
    AppGroupExchange &exchange = reader.exchange();
    remindOfAMeetingSoon(exchange, QStringLiteral("island-event"), QStringLiteral("Design review"));

    HelperProgram helper(state.path());
    helper.start();
    // The island: at the top centre of the screen, no card beside it.
    std::optional<QRect> island;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList ids = visibleWindows(QStringLiteral("Murvane island"), QStringLiteral("--name"));
        if (ids.isEmpty())
            return false;
        island = windowGeometry(ids.first());
        return true;
    })) << helper.output().toStdString();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(island->top(), screen.top());
    EXPECT_NEAR(island->center().x(), screen.center().x(), 1);
    EXPECT_FALSE(windowFrame(QStringLiteral("murvane-menu"), QStringLiteral("--classname")).has_value()) << "no card";
    EXPECT_TRUE(waitUntil([&] { return reader.read().lastHelperReminder().has_value(); }));
    QThread::msleep(800); // the island emerges
    // The island's card lies over the main window, which keeps its layout: the card is not on the
    // exchange (a main window makes room below the card found there).
    EXPECT_FALSE(reader.read().reminderCardFrame().has_value())
            << "the island's card is on the exchange: the main window would give up its top to it";
    EXPECT_FALSE(grabScreen(QStringLiteral("event-reminder-island")).isNull());
    helper.process().terminate();
    ASSERT_TRUE(helper.waitForExit());
}

TEST(X11ReminderCard, StatusMenuInLightAndDark)
{
    if (!onX11())
        GTEST_SKIP() << "needs an X server (run by the MurvaneMenuApp.X11 test entry)";
    HelperTexts::setTablesForTesting(std::nullopt, std::nullopt);
    QTemporaryDir state;
    ExchangeReader reader(state.path(), QStringLiteral("group.menu.screens"));
    AppGroupExchange &exchange = reader.exchange();
    exchange.setIsAuthorized(true);
    exchange.setCalendarAlwaysShown(true);
    MenuEventSnapshot event;
    event.id = QStringLiteral("menu-event");
    event.title = QStringLiteral("R&D sync <b>weekly</b>");
    event.start = QDateTime::currentDateTimeUtc().addSecs(900);
    event.end = event.start.addSecs(1800);
    event.calendarColorHex = QStringLiteral("#3b82f6");
    exchange.writeEventsSnapshot({event});
    HelperStatusItemController controller(exchange, QStringLiteral("group.menu.screens"), [] { return false; });
    bool applied = false;
    QObject::connect(&controller, &HelperStatusItemController::applied, [&] { applied = true; });
    controller.refresh();
    ASSERT_TRUE(waitUntil([&] { return applied; }));

    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        if (dark) {
            QPalette palette;
            palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
            palette.setColor(QPalette::Base, QColor(0x2b, 0x2b, 0x2e));
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::Text, Qt::white);
            palette.setColor(QPalette::ButtonText, Qt::white);
            palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
            palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x90, 0x90, 0x90));
            palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x90, 0x90, 0x90));
            palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x90, 0x90, 0x90));
            QApplication::setPalette(palette);
        }
        QMenu *menu = controller.menu();
        menu->popup(QPoint(700, 30));
        ASSERT_TRUE(waitUntil(
                [&] { return menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed(); }));
        QThread::msleep(300);
        QCoreApplication::processEvents();
        EXPECT_FALSE(
                grabScreen(dark ? QStringLiteral("status-menu-dark") : QStringLiteral("status-menu-light")).isNull());
        EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(menu->geometry()));
        menu->hide();
    }
    QApplication::setPalette(original);
}
