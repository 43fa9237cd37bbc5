// The status item offscreen: logos per flavour, the title and tooltip of each display, the ticking
// elapsed time, and the menu rows with their texts and actions.
#include "MenuTestSupport.h"

#include "MurvaneMeetingKit/HelperMenuModel.h"
#include "MurvaneMenu/StatusItem/HelperLogos.h"
#include "MurvaneMenu/StatusItem/HelperStatusItemController.h"
#include "MurvaneMenu/Texts/HelperTexts.h"
#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/Fakes/FakeAudioSystem.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeWorkspace.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneTestSupport/OffscreenScreens.h"
#include "MurvaneUI/Notch/NotchScreenMetrics.h"
#include "MurvaneUI/Theme.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <cmath>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QSystemTrayIcon>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::menutest;

TEST(HelperStatusItem, LogoNamesFollowTheEndOfTheGroup)
{
    const QList<QPair<QString, QString>> cases{
            {QStringLiteral("group.recording.status.thedebug"), QStringLiteral("murvane-debug-logo")},
            {QStringLiteral("group.recording.status.internal"), QStringLiteral("murvane-internal-logo")},
            {QStringLiteral("group.recording.status"), QStringLiteral("murvane-logo")},
            {QStringLiteral("group.recording.status.internal.x"), QStringLiteral("murvane-logo")},
    };
    for (const auto &[group, logo] : cases) {
        const auto names = HelperStatusItemController::logoNames(group);
        EXPECT_EQ(names.first, logo);
        EXPECT_EQ(names.second, logo + QStringLiteral("-auto-on"));
    }
}

namespace {

class StatusItemTest : public ::testing::Test
{
protected:
    StatusItemTest()
        : scheduler(&clock)
        , reader(state.path(), QStringLiteral("group.menu.status"))
    {
        HelperTexts::setTablesForTesting(std::nullopt, std::nullopt);
        controller = std::make_unique<HelperStatusItemController>(
                reader.exchange(), QStringLiteral("group.menu.status"), [] { return true; });
    }

    void refresh()
    {
        bool applied = false;
        const auto connection
                = QObject::connect(controller.get(), &HelperStatusItemController::applied, [&] { applied = true; });
        controller->refresh();
        ASSERT_TRUE(waitUntil([&] { return applied; }));
        QObject::disconnect(connection);
    }

    // An event of the snapshot, from and to the given seconds from now.
    MenuEventSnapshot eventFromNow(const QString &id, const QString &title, int startSecs, int endSecs) const
    {
        MenuEventSnapshot event;
        event.id = id;
        event.title = title;
        event.start = clock.now().addSecs(startSecs);
        event.end = clock.now().addSecs(endSecs);
        return event;
    }

    QStringList rowTexts()
    {
        Q_EMIT controller->menu()->aboutToShow();
        QStringList texts;
        for (QAction *action : controller->menu()->actions())
            texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    }

    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    ManualScheduler scheduler;
    ScopedClock scopedClock{clock};
    ScopedScheduler scopedScheduler{scheduler};
    QTemporaryDir state;
    ExchangeReader reader;
    std::unique_ptr<HelperStatusItemController> controller;
};

} // namespace

TEST_F(StatusItemTest, TooltipNamesTheAutoRecordingStateWhileSignedIn)
{
    // The logo the item shows, as an image (icons made apart compare by their pixels).
    const auto shows = [&](const char *name) {
        return controller->statusItem()->icon().pixmap(22).toImage()
               == HelperLogos::logo(QString::fromUtf8(name)).pixmap(22).toImage();
    };
    // Signed out, with the setting on: nothing records by itself, and the item says nothing of it
    // (it said "Auto-recording: On" and showed the mark).
    reader.exchange().setAutoRecordingEnabled(true);
    refresh();
    EXPECT_EQ(controller->toolTip(), QString());
    EXPECT_TRUE(shows("murvane-logo"));
    reader.exchange().setIsAuthorized(true);
    refresh();
    EXPECT_EQ(controller->toolTip(), QStringLiteral("Auto-recording: On"));
    EXPECT_TRUE(shows("murvane-logo-auto-on"));
    reader.exchange().setAutoRecordingEnabled(false);
    refresh();
    EXPECT_EQ(controller->toolTip(), QStringLiteral("Auto-recording: Off"));
    EXPECT_TRUE(shows("murvane-logo"));
}

TEST_F(StatusItemTest, ElapsedTimeTicksOnTheRecordingsWholeSeconds)
{
    AppGroupExchange &exchange = reader.exchange();
    exchange.setIsRecording(true);
    exchange.setRecordingState(MenuRecordingState::recording);
    exchange.setRecordingStartedAt(clock.now().addMSecs(-59500));
    exchange.setNotchCopilot(false); // the island would show the time instead
    refresh();
    EXPECT_EQ(controller->title(), QStringLiteral("00:59"));
    EXPECT_TRUE(controller->toolTip().startsWith(QStringLiteral("00:59")));
    scheduler.advance(0.49);
    EXPECT_EQ(controller->title(), QStringLiteral("00:59"));
    scheduler.advance(0.02);
    EXPECT_EQ(controller->title(), QStringLiteral("01:00"));

    exchange.setRecordingPausedAccumulated(10);
    refresh();
    EXPECT_EQ(controller->title(), QStringLiteral("00:50"));
    const std::size_t whileRecording = scheduler.pendingCount();

    exchange.setIsRecording(false);
    exchange.setRecordingState(MenuRecordingState::interrupted);
    refresh();
    EXPECT_EQ(controller->title(), QStringLiteral("Recording interrupted"));
    EXPECT_EQ(scheduler.pendingCount() + 1, whileRecording) << "the elapsed time's tick is stopped";
    EXPECT_EQ(controller->toolTip(), QStringLiteral("Recording interrupted"));
}

TEST_F(StatusItemTest, OutsideTextStaysPlainInRowsAndTooltip)
{
    AppGroupExchange &exchange = reader.exchange();
    exchange.setIsAuthorized(true);
    exchange.setCalendarAlwaysShown(true);
    const MenuEventSnapshot event = eventFromNow(QStringLiteral("ev-1"),
                                                 QStringLiteral("  R&D sync <img src=file:///etc/x.png>\n"), 600, 2400);
    exchange.writeEventsSnapshot({event});
    refresh();

    // The status title first (cut short), then the event's own row with the whole title.
    const QStringList rows = rowTexts();
    const QStringList eventRows = rows.filter(QStringLiteral("R&&D sync <img src=file:///etc/x.png>"));
    EXPECT_FALSE(eventRows.isEmpty()) << rows.join(QLatin1Char('|')).toStdString();
    const QString tip = controller->statusItem()->toolTip();
    EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();

    QString chosen;
    controller->onOpenEvent = [&](const QString &id) { chosen = id; };
    for (QAction *action : controller->menu()->actions()) {
        if (action->text().contains(QStringLiteral("R&&D sync")))
            action->trigger();
    }
    EXPECT_EQ(chosen, QStringLiteral("ev-1"));
}

// The tray shows no title beside its icon: the menu's first row carries it, and names the meeting
// in every display mode (in the short mode it was the time alone, "3m ago"); an all-day event's
// row names it too.
TEST_F(StatusItemTest, TheMenusFirstRowNamesTheMeetingInEveryMode)
{
    AppGroupExchange &exchange = reader.exchange();
    exchange.setIsAuthorized(true);
    exchange.setShowAllDayEvents(true);
    const MenuEventSnapshot event = eventFromNow(
            QStringLiteral("ev-1"), QStringLiteral("Weekly product sync with the design team and friends"), -180, 1800);
    MenuEventSnapshot allDay;
    allDay.id = QStringLiteral("ev-2");
    allDay.title = QStringLiteral("Offsite");
    allDay.isAllDay = true;
    allDay.start = QDateTime(clock.now().date(), QTime(0, 0), Qt::UTC);
    allDay.end = allDay.start.addDays(1);
    const struct
    {
        const char *mode;
        QList<MenuEventSnapshot> events;
        const char *heading;
    } cases[] = {
            {"short", {event}, "3m ago \u2022 Weekly product sync with the design team and friends"},
            {"medium", {event}, "3m ago \u2022 Weekly product sync \u2026"},
            {"full", {event}, "3m ago \u2022 Weekly product sync with the design team and friends"},
            {"short", {allDay}, "All day \u2022 Offsite"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        exchange.setCalendarDisplayMode(QString::fromLatin1(c.mode));
        exchange.writeEventsSnapshot(c.events);
        refresh();
        const QStringList rows = rowTexts();
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.first(), QString::fromUtf8(c.heading)) << rows.join(QLatin1Char('|')).toStdString();
    }
}

// An event row's swatch has the calendar's colour as the application writes it ("#RRGGBBAA", or
// "#RRGGBB" opaque); a colour that cannot be read leaves the row without a swatch.
TEST_F(StatusItemTest, EventRowSwatchHasTheCalendarsColour)
{
    struct Case
    {
        const char *hex;
        std::optional<QRgb> swatch;
    };
    const Case cases[] = {
            {"#3B82F6FF", qRgba(0x3B, 0x82, 0xF6, 0xFF)},
            {"#FF000080", qRgba(0xFF, 0x00, 0x00, 0x80)},
            {"#22c55e", qRgba(0x22, 0xC5, 0x5E, 0xFF)},
            {"#3B82F", std::nullopt},
            {"blue", std::nullopt},
    };
    AppGroupExchange &exchange = reader.exchange();
    exchange.setIsAuthorized(true);
    exchange.setCalendarAlwaysShown(true);
    QList<MenuEventSnapshot> events;
    for (const Case &c : cases) {
        MenuEventSnapshot event;
        event.id = QString::fromLatin1(c.hex);
        event.title = QStringLiteral("colour ") + QString::fromLatin1(c.hex);
        event.start = clock.now().addSecs(600 + 60 * events.size());
        event.end = event.start.addSecs(1800);
        event.calendarColorHex = QString::fromLatin1(c.hex);
        events.append(event);
    }
    exchange.writeEventsSnapshot(events);
    refresh();
    Q_EMIT controller->menu()->aboutToShow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        const QString title = QStringLiteral("colour ") + QString::fromLatin1(c.hex);
        QAction *row = nullptr;
        for (QAction *action : controller->menu()->actions()) {
            if (action->text().endsWith(title))
                row = action;
        }
        ASSERT_NE(row, nullptr);
        if (!c.swatch) {
            EXPECT_TRUE(row->icon().isNull());
            continue;
        }
        ASSERT_FALSE(row->icon().isNull());
        const QImage swatch = row->icon().pixmap(QSize(4, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(swatch.pixel(1, 8), *c.swatch);
        EXPECT_EQ(qAlpha(swatch.pixel(0, 8)), 0);
    }
}

// The row that opens the meeting in its calendar carries the icon of the application that opens the
// calendar's link, as the desktop names it; without one (or without its icon) there is none here,
// where the helper runs outside the application.
TEST_F(StatusItemTest, TheOpenInCalendarRowShowsTheIconOfTheLinksApplication)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("applications")));
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    const QString iconPath = data.filePath(QStringLiteral("browser.png"));
    ASSERT_TRUE(red.save(iconPath));
    const auto writeEntry = [&](const QString &id, const QByteArray &body) {
        QFile entry(data.filePath(QStringLiteral("applications/") + id));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(body);
    };
    writeEntry(QStringLiteral("browser.desktop"),
               "[Desktop Entry]\nType=Application\nName=Browser\nIcon=" + QFile::encodeName(iconPath)
                       + "\n[Desktop Action new]\nIcon=other\n");
    writeEntry(QStringLiteral("iconless.desktop"), "[Desktop Entry]\nType=Application\nName=Plain\n");
    FakeWorkspace workspace;
    ScopedWorkspace scopedWorkspace{workspace};

    AppGroupExchange &exchange = reader.exchange();
    exchange.setIsAuthorized(true);
    MenuEventSnapshot event = eventFromNow(QStringLiteral("ev-1"), QStringLiteral("Design review"), -120, 1800);
    event.calendarAppURL = QStringLiteral("https://calendar.example/event/1");
    exchange.writeEventsSnapshot({event});
    // (handler of https links) -> the row's icon is red
    const struct
    {
        const char *handler;
        bool red;
    } cases[] = {{"browser.desktop", true}, {"iconless.desktop", false}, {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.handler);
        workspace.setHandler(QStringLiteral("x-scheme-handler/https"), QString::fromLatin1(c.handler));
        refresh();
        Q_EMIT controller->menu()->aboutToShow();
        QAction *row = nullptr;
        for (QAction *action : controller->menu()->actions())
            if (action->text() == QStringLiteral("Open in Calendar"))
                row = action;
        ASSERT_NE(row, nullptr) << rowTexts().join(QLatin1Char('|')).toStdString();
        if (!c.red) {
            EXPECT_TRUE(row->icon().isNull());
            continue;
        }
        ASSERT_FALSE(row->icon().isNull());
        EXPECT_EQ(row->icon().pixmap(QSize(16, 16)).toImage().pixel(8, 8), qRgb(255, 0, 0));
    }
    qputenv("XDG_DATA_HOME", previousDataHome);
}

TEST_F(StatusItemTest, ActionRowsReportTheirActionAndOpeningTwiceRebuildsTwice)
{
    reader.exchange().setIsAuthorized(true);
    refresh();
    const QStringList first = rowTexts();
    const QStringList second = rowTexts();
    EXPECT_EQ(first, second);
    QList<MenuAction> actions;
    controller->onAction = [&](const MenuAction &action) { actions.append(action); };
    int enabledRows = 0;
    for (QAction *action : controller->menu()->actions()) {
        if (!action->isSeparator() && action->isEnabled() && !action->menu()) {
            action->trigger();
            ++enabledRows;
        }
    }
    EXPECT_EQ(actions.size(), enabledRows);
    controller->onAction = nullptr;
    for (QAction *action : controller->menu()->actions())
        action->trigger();
    EXPECT_EQ(actions.size(), enabledRows);
}

// With the copilot on the island and two more screens, the menu's "Show Copilot On" rows name the
// screens by their display's UUID, and the row of the stored choice is the checked one.
TEST_F(StatusItemTest, TheCopilotScreenRowsNameScreensByTheirDisplaysUUID)
{
    test::ScopedOffscreenScreens screens({{QStringLiteral("DP-2"), QRect(800, 0, 1280, 720)},
                                          {QStringLiteral("HDMI-1"), QRect(2080, 0, 1920, 1080)}});
    ASSERT_TRUE(screens.isActive());
    QStringList expected;
    std::optional<QString> hdmi;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (const std::optional<QString> id = displayUUID(screen))
            expected.append(*id);
        if (screen->name() == QStringLiteral("HDMI-1"))
            hdmi = displayUUID(screen);
    }
    ASSERT_TRUE(hdmi.has_value());
    reader.exchange().setIsAuthorized(true);
    reader.exchange().setNotchCopilot(true);
    reader.exchange().setCopilotScreenID(hdmi);
    refresh();
    Q_EMIT controller->menu()->aboutToShow();
    QStringList ids;
    for (const MenuScreen &screen : controller->cached().screens)
        ids.append(screen.id);
    EXPECT_EQ(ids, expected);
    EXPECT_FALSE(ids.contains(QStringLiteral("HDMI-1")));

    // The chosen screen's row (named by its output, the display telling no model) is checked.
    QAction *row = nullptr;
    for (QAction *action : controller->menu()->findChildren<QAction *>()) {
        if (action->text() == QStringLiteral("HDMI-1"))
            row = action;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isChecked());
}

namespace {
// The texts of the submenu titled `title`, searched through the whole menu; none when it is absent.
std::optional<QStringList> submenuTexts(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        QMenu *submenu = action->menu();
        if (!submenu)
            continue;
        Q_EMIT submenu->aboutToShow();
        if (action->text() == title) {
            QStringList texts;
            for (QAction *entry : submenu->actions())
                texts.append(entry->text());
            return texts;
        }
        if (auto found = submenuTexts(submenu, title))
            return found;
    }
    return std::nullopt;
}
} // namespace

// The microphone menu offers microphones: the monitor of an output (what the computer plays) and a
// device without a name are no choice.
TEST_F(StatusItemTest, MicrophoneMenuOffersOnlyMicrophones)
{
    FakeAudioSystem audio;
    AudioSystem::setShared(&audio);
    const auto restore = qScopeGuard([] { AudioSystem::setShared(nullptr); });
    audio.setInputDevices({
            AudioDevice{.uniqueID = QStringLiteral("alsa_input.usb"), .name = QStringLiteral("USB Microphone")},
            AudioDevice{.uniqueID = QStringLiteral("alsa_output.pci.monitor"),
                        .name = QStringLiteral("Monitor of Built-in Audio"),
                        .isMonitor = true},
            AudioDevice{.uniqueID = QStringLiteral("alsa_input.nameless"), .name = QString()},
            AudioDevice{.uniqueID = QStringLiteral("alsa_input.pci"), .name = QStringLiteral("Built-in Microphone")},
    });
    audio.setDefaultInput(QStringLiteral("alsa_input.pci"));
    reader.exchange().setIsAuthorized(true);
    refresh();
    Q_EMIT controller->menu()->aboutToShow();
    const std::optional<QStringList> microphones
            = submenuTexts(controller->menu(), QStringLiteral("Choose Microphone"));
    ASSERT_TRUE(microphones.has_value()) << "no \"Choose Microphone\" submenu in: "
                                         << rowTexts().join(", ").toStdString();
    EXPECT_EQ(*microphones, (QStringList{QStringLiteral("USB Microphone"), QStringLiteral("Built-in Microphone")}))
            << microphones->join(", ").toStdString();
    EXPECT_EQ(controller->cached().currentInputDeviceUID, QStringLiteral("alsa_input.pci"));
}

namespace {

// The desktop in the dark look, as the settings portal tells it: asked without waiting, it answers
// a moment after the first question, light until then.
class AnsweringLater final : public AppearanceService
{
public:
    bool isDark() const override
    {
        if (!m_asked) {
            m_asked = true;
            QTimer::singleShot(0, const_cast<AnsweringLater *>(this),
                               [this] { const_cast<AnsweringLater *>(this)->setDark(true); });
        }
        return m_isDark;
    }
    void setDark(bool dark)
    {
        if (dark == m_isDark)
            return;
        m_isDark = dark;
        Q_EMIT appearanceChanged();
    }

private:
    mutable bool m_asked = false;
    bool m_isDark = false;
};

} // namespace

// The desktop is dark when the helper starts and tells so a moment later: from the menu's first
// opening its symbols are light on the dark menu, and the rows that only tell something (disabled)
// read at 4.5:1 on it, in both looks.
TEST(HelperStatusItemLook, TheMenusSymbolsAndInformingRowsReadFromTheFirstOpening)
{
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    ScopedClock scopedClock{clock};
    AnsweringLater appearance;
    AppearanceService::setShared(&appearance);
    Theme::resetForTesting();
    QTemporaryDir state;
    ExchangeReader reader(state.path(), QStringLiteral("group.menu.look"));
    HelperTexts::setTablesForTesting(std::nullopt, std::nullopt);
    auto controller = std::make_unique<HelperStatusItemController>(reader.exchange(), QStringLiteral("group.menu.look"),
                                                                   [] { return true; });
    const auto restore = qScopeGuard([&] {
        controller.reset();
        Theme::resetForTesting();
        AppearanceService::setShared(nullptr);
    });
    const auto ratio = [](const QColor &a, const QColor &b) {
        const auto lum = [](const QColor &c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const double x = lum(a), y = lum(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    // The helper runs a while before the menu first opens.
    QCoreApplication::processEvents();
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (!dark)
            appearance.setDark(false);
        QCoreApplication::processEvents();
        Q_EMIT controller->menu()->aboutToShow();
        const QPalette palette = controller->menu()->palette();
        const QColor behind = palette.color(QPalette::Window);
        EXPECT_GE(ratio(palette.color(QPalette::Disabled, QPalette::Text), behind), 4.5);
        EXPECT_GE(ratio(palette.color(QPalette::Disabled, QPalette::WindowText), behind), 4.5);
        // The symbols against the menu in the look the desktop is in (its answer may come while the
        // menu shows).
        QCoreApplication::processEvents();
        const QColor menu = QApplication::palette(controller->menu()).color(QPalette::Window);
        EXPECT_EQ(menu.lightness() < 128, dark);
        int symbols = 0;
        for (QAction *row : controller->menu()->actions()) {
            if (row->icon().isNull())
                continue;
            // A symbol's strongest ink against the menu: 3:1 at least.
            const QImage image = row->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
            double strongest = 1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (const QColor pixel = image.pixelColor(x, y); pixel.alphaF() > 0.5)
                        strongest = std::max(strongest, ratio(pixel, menu));
            EXPECT_GE(strongest, 3.0) << row->text().toStdString() << ": its symbol is lost on the menu";
            ++symbols;
        }
        EXPECT_GT(symbols, 0) << "no row with a symbol to judge";
    }
}
