// The status item: snapshot reading, the title and tooltip, the ticking elapsed time and the menu.
#include "MurvaneMenu/StatusItem/HelperStatusItemController.h"

#include "MurvaneExtensions/ColorCss.h"
#include "MurvaneExtensions/DateAdditions.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Durations.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneMeetingKit/HelperMenuModel.h"
#include "MurvaneMenu/StatusItem/HelperLogos.h"
#include "MurvaneMenu/Texts/HelperTexts.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/Extensions/PlainText.h"
#include "MurvaneUI/Images/NamedImages.h"
#include "MurvaneUI/Menus/MenuSeparators.h"
#include "MurvaneUI/Notch/NotchScreenMetrics.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cmath>

namespace murvane {

namespace {

// "&" in a menu row is a mnemonic marker; outside text keeps its ampersands.
QString statusMenuText(const QString &text)
{
    // "R&D" becomes "R&&D" and is shown as "R&D". Each text must pass through here once, just
    // before it goes into a row: a second pass would show two ampersands.
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A localization folder that can be found is the test for a containing application.
// statusMenuIcon() asks this before it looks up that application's images, and otherwise uses a
// symbol or no icon.
bool statusItemHasContainingApp()
{
    return HelperTexts::localizationFolder().has_value();
}

// The icon of the application that opens a link, 16 points square; none when it has none.
QIcon statusLinkApplicationIcon(const QHash<QString, QString> &linkIcons, const QString &link)
{
    // A link is absent until a refresh has delivered icons, and stays absent when no application
    // or no icon was found for it.
    const auto found = linkIcons.constFind(link);
    if (found == linkIcons.cend())
        return {};
    // The stored text is either the path of an image file or the name of a theme icon, and QIcon
    // loads the two differently.
    const QIcon icon = QDir::isAbsolutePath(*found) ? QIcon(*found) : QIcon::fromTheme(*found);
    // Rendering the icon here shows whether it has a picture at all: a theme name that resolves to
    // nothing gives a null pixmap, and the empty icon returned then lets the caller fall back to
    // the calendar image.
    const QPixmap pixmap = icon.pixmap(QSize(16, 16));
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

// Picks a row's picture by kind. An empty icon is a valid result and leaves the row with text
// alone.
QIcon statusMenuIcon(const std::optional<HelperMenuIcon> &icon, const QHash<QString, QString> &linkIcons)
{
    if (!icon)
        return {};
    switch (icon->kind) {
    case HelperMenuIcon::Kind::symbol:
        return QIcon(QPixmap::fromImage(NSImage::systemSymbol(NSImage::MurvaneName(icon->value))));
    case HelperMenuIcon::Kind::mainBundleAsset:
        return statusItemHasContainingApp()
                ? QIcon(QPixmap::fromImage(NSImage::named(NSImage::MurvaneName(icon->value))))
                : QIcon();
    case HelperMenuIcon::Kind::conferenceType: {
        if (statusItemHasContainingApp()) {
            const QImage image = NSImage::named(NSImage::MurvaneName(HelperMenuModel::conferenceLogoAssetName(icon->value)));
            // A service without a logo of its own drops through to the video symbol, as does a
            // helper without a containing application.
            if (!image.isNull())
                return QIcon(QPixmap::fromImage(image));
        }
        return QIcon(QPixmap::fromImage(NSImage::systemSymbol("video.fill")));
    }
    case HelperMenuIcon::Kind::appIconForURL:
        // The icon of the application that opens the link comes first, the calendar image second.
        if (const QIcon application = statusLinkApplicationIcon(linkIcons, icon->value); !application.isNull())
            return application;
        return statusItemHasContainingApp() ? QIcon(QPixmap::fromImage(NSImage::named("calendar"))) : QIcon();
    }
    return {};
}

// Writes the shortcut as text that QKeySequence can parse, with Ctrl in the place of Command: key
// "r" with commandOption gives "Ctrl+Alt+R", with commandShift "Ctrl+Shift+R", and with any other
// modifiers "Ctrl+R".
QString statusShortcut(const HelperMenuShortcut &shortcut)
{
    QString prefix = QStringLiteral("Ctrl+");
    if (shortcut.modifiers == HelperMenuShortcut::Modifiers::commandOption)
        prefix += QStringLiteral("Alt+");
    else if (shortcut.modifiers == HelperMenuShortcut::Modifiers::commandShift)
        prefix += QStringLiteral("Shift+");
    return prefix + shortcut.key.toUpper();
}

// An event's time as the main application's calendar writes it.
QString eventTimeText(const QDateTime &time)
{
    return DateFormatter::eventTime().string(time);
}

} // namespace

// Returns the plain name first and the auto-recording name second, the order in which the
// constructor unpacks them. Both must be names HelperLogos::logo() knows, or the tray shows its
// fallback symbol. A group id with neither suffix gets the plain flavour.
std::pair<QString, QString> HelperStatusItemController::logoNames(const QString &appGroupId)
{
    if (appGroupId.endsWith(QStringLiteral(".thedebug")))
        return {QStringLiteral("murvane-debug-logo"), QStringLiteral("murvane-debug-logo-auto-on")};
    if (appGroupId.endsWith(QStringLiteral(".internal")))
        return {QStringLiteral("murvane-internal-logo"), QStringLiteral("murvane-internal-logo-auto-on")};
    return {QStringLiteral("murvane-logo"), QStringLiteral("murvane-logo-auto-on")};
}

HelperStatusItemController::HelperStatusItemController(AppGroupExchange &exchange, const QString &appGroupId,
                                                       std::function<bool()> isMainAppAlive, QObject *parent)
    : QObject(parent)
    , m_exchange(exchange)
    , m_isMainAppAlive(std::move(isMainAppAlive))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("ai.murvane.menu-helper.state")))
{
    std::tie(m_logoName, m_logoAutoRecordingName) = logoNames(appGroupId);
    // The look is learnt now, while the desktop's answer has time to come: learnt at the menu's
    // first opening, its symbols were drawn for the light look before the answer came, dark on the
    // dark menu.
    (void)Theme::current();
    // A QMenu takes only a widget as parent and the tray icon does not take ownership of its
    // context menu, so the destructor deletes it.
    m_menu = new QMenu;
    m_menu->setToolTipsVisible(true);
    // Rows are built afresh at each opening, so relative times and the list of screens are current
    // when the menu appears.
    connect(m_menu, &QMenu::aboutToShow, this, &HelperStatusItemController::rebuildMenu);
    m_statusItem = new QSystemTrayIcon(this);
    m_statusItem->setContextMenu(m_menu);
    // A click opens the menu; there is no other click handling.
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    // Comes last because it needs the logo names and the tray icon. It shows the default state, as
    // no snapshot has been read yet; the icon itself stays hidden until setVisible(true).
    updateButton();
}

HelperStatusItemController::~HelperStatusItemController()
{
    // The pending tick goes first, so that it cannot fire during the teardown.
    cancelRecordingTimer();
    m_queue.reset();
    delete m_menu;
}

void HelperStatusItemController::setVisible(bool visible)
{
    if (m_statusItem->isVisible() != visible)
        m_statusItem->setVisible(visible);
}

// Reads the state on the queue, since finding a link's application can run a program and would
// hold up the interface, then passes the finished values to the main thread. Calls are not merged:
// each does a full read and ends in its own apply(), unless the controller has gone by then.
void HelperStatusItemController::refresh()
{
    QPointer<HelperStatusItemController> weakSelf(this);
    m_queue->async([weakSelf, this] {
        if (!weakSelf)
            return;
        const MenuStateSnapshot snapshot = readSnapshot();
        // Which application opens a link, and its icon, is the desktop's to say (a program run).
        QHash<QString, QString> linkIcons;
        for (const MenuEventSnapshot &event : snapshot.events) {
            // Events that share a link cost one lookup once its icon is known. A link that gave no
            // icon is not remembered and is tried again for the next event.
            if (!event.calendarAppURL || linkIcons.contains(*event.calendarAppURL))
                continue;
            const QUrl link(*event.calendarAppURL, QUrl::StrictMode);
            // The scheme decides which application opens a link, so one without a scheme has
            // nothing to look up.
            if (!link.isValid() || link.scheme().isEmpty())
                continue;
            if (const auto application = Workspace::shared().defaultApplicationId(link))
                if (const auto icon = Workspace::applicationIcon(*application))
                    linkIcons.insert(*event.calendarAppURL, *icon);
        }
        DispatchQueue::runOnMain([weakSelf, snapshot, linkIcons] {
            if (!weakSelf)
                return;
            // Set before apply(), so that whoever listens to applied() finds the icons that belong
            // to the new snapshot.
            weakSelf->m_calendarLinkIcons = linkIcons;
            weakSelf->apply(snapshot);
        });
    });
}

// Gathers audio devices, exchange records and the version label into one value without touching
// m_cached, which changes only on the main thread in apply(). With no audio connection the device
// fields keep their defaults and the rest is still read.
MenuStateSnapshot HelperStatusItemController::readSnapshot() const
{
    MenuStateSnapshot snapshot;
    AudioSystem &audio = AudioSystem::shared();
    if (audio.isConnected()) {
        for (const AudioDevice &device : audio.inputDevices()) {
            // Microphones only: an output's monitor records what the computer plays, and a device
            // without an id or a name cannot be chosen or shown.
            if (device.isMonitor || device.uniqueID.isEmpty() || device.name.isEmpty())
                continue;
            snapshot.inputDevices.append({device.uniqueID, device.name});
        }
        if (const QString uid = audio.defaultInputUID(); !uid.isEmpty())
            snapshot.currentInputDeviceUID = uid;
    }
    // Asked once, so that the exchange reading and the stored flag rest on the same answer.
    // Without a callback the main application counts as not running.
    const bool alive = m_isMainAppAlive ? m_isMainAppAlive() : false;
    snapshot.readExchange(m_exchange, Clock::shared().now(), alive);
    snapshot.mainAppAlive = alive;
    snapshot.mainAppVersionLabel = HelperTexts::containingAppVersionLabel();
    // Only a starting value: updateButton(), the tick and rebuildMenu() each set the time again
    // before they use the cached state.
    snapshot.now = Clock::shared().now();
    return snapshot;
}

// Replaces the cached state as a whole. The signal comes after the button's update, so a listener
// sees the title and tooltip of this snapshot.
void HelperStatusItemController::apply(const MenuStateSnapshot &snapshot)
{
    m_cached = snapshot;
    updateButton();
    Q_EMIT applied();
}

// Builds the part of the tooltip below the title. Signed in with an event, it is the event's
// detail followed by the auto-recording line; signed out without a detail it is empty, and
// toolTip() then leaves it out.
QString HelperStatusItemController::tooltip(const std::optional<QString> &detail) const
{
    QStringList lines;
    if (detail)
        lines.append(*detail);
    // Signed out nothing records by itself, whatever the setting says: the line is left out.
    if (showsAutoRecording())
        lines.append(m_cached.autoRecordingEnabled
                         ? HelperTexts::localized(QStringLiteral("menubar.tooltip.autorecording_on"),
                                                  QStringLiteral("Auto-recording: On"))
                         : HelperTexts::localized(QStringLiteral("menubar.tooltip.autorecording_off"),
                                                  QStringLiteral("Auto-recording: Off")));
    return lines.join(QLatin1Char('\n'));
}

// Both the tooltip line and the choice of icon ask this, so the two cannot disagree about a
// signed-out user.
bool HelperStatusItemController::showsAutoRecording() const
{
    return m_cached.isAuthorized;
}

QString HelperStatusItemController::toolTip() const
{
    // Tray icons show no text beside the icon: the title is the tooltip's first line.
    QStringList lines;
    if (!m_title.isEmpty())
        lines.append(m_title);
    // An interrupted recording clears only the flag. The body kept from the state before is then
    // ignored, and the title stands alone.
    if (m_hasToolTip && !m_toolTipBody.isEmpty())
        lines.append(m_toolTipBody);
    return lines.join(QLatin1Char('\n'));
}

// Serves the tray's tooltip and the tooltips of the event rows: the full title, an empty line,
// then start and end, with the length in brackets when spanText() gives one.
static QString statusEventDetail(const MenuEventSnapshot &event)
{
    QString text = event.title.trimmed() + QStringLiteral("\n\n") + eventTimeText(event.start)
            + QStringLiteral(" \u2013 ") + eventTimeText(event.end);
    if (const auto span = HelperMenuModel::spanText(event.start, event.end, 2))
        text += QStringLiteral(" (Duration: ") + *span + QLatin1Char(')');
    return text;
}

QString HelperStatusItemController::menuHeading() const
{
    // The tray shows no title beside its icon: the menu's first row carries it. In the short mode
    // the title is the time alone ("3m ago"), which names no meeting there: the row reads as the
    // full mode's title, the time with the event's name.
    if (m_cached.calendarDisplayMode != MenuCalendarDisplayMode::short_)
        return m_title;
    // The mode is changed on a copy, so the tray's title and the next updateButton() keep the
    // short form.
    MenuStateSnapshot named = m_cached;
    named.calendarDisplayMode = MenuCalendarDisplayMode::full;
    const HelperStatusDisplay display = HelperMenuModel::statusDisplay(named);
    switch (display.kind) {
    case HelperStatusDisplay::Kind::eventLine: return display.text;
    // With the title "All day" and the event name "Offsite" the row reads "All day • Offsite".
    case HelperStatusDisplay::Kind::allDayEventLine: return m_title + QStringLiteral(" \u2022 ") + display.text;
    // A running recording, a filler or an interruption has no event name to add, so its title
    // serves as it is.
    default: return m_title;
    }
}

// Only stores the text. It becomes visible when the caller sets the tray's tooltip afterwards, as
// updateButton() and tickRecordingTimer() do.
void HelperStatusItemController::setTitle(const QString &title)
{
    m_title = title;
}

// Derives icon, title and tooltip from m_cached. It runs at construction, after each snapshot, and
// when a tick finds that the display is no longer a timer.
void HelperStatusItemController::updateButton()
{
    const bool autoIcon = showsAutoRecording() && m_cached.autoRecordingEnabled;
    // A logo is painted in six sizes, so it is made anew only when its form changes.
    if (m_shownAutoRecordingIcon != autoIcon) {
        m_statusItem->setIcon(HelperLogos::logo(autoIcon ? m_logoAutoRecordingName : m_logoName));
        m_shownAutoRecordingIcon = autoIcon;
    }
    m_cached.now = Clock::shared().now();
    const HelperStatusDisplay display = HelperMenuModel::statusDisplay(m_cached);
    // Leaving the timer state drops the pending tick, which would otherwise wake once more for
    // nothing.
    if (display.kind != HelperStatusDisplay::Kind::timer)
        cancelRecordingTimer();
    switch (display.kind) {
    case HelperStatusDisplay::Kind::eventLine: {
        setTitle(display.text);
        const auto event = HelperMenuModel::titleEvent(m_cached);
        // Without a title event the body is the auto-recording line alone, or empty when signed
        // out.
        m_toolTipBody = tooltip(event ? std::optional(statusEventDetail(*event)) : std::nullopt);
        m_hasToolTip = true;
        break;
    }
    case HelperStatusDisplay::Kind::allDayEventLine: {
        QString title = HelperTexts::localized(QStringLiteral("menubar.event.all_day"), QStringLiteral("All day"));
        // The bullet is added only with a name after it, so an event without text reads "All day".
        if (!display.text.isEmpty())
            title += QStringLiteral(" \u2022 ") + display.text;
        setTitle(title);
        m_toolTipBody = tooltip(std::nullopt);
        m_hasToolTip = true;
        break;
    }
    case HelperStatusDisplay::Kind::filler:
        setTitle(HelperTexts::resolved(display.label));
        m_toolTipBody = tooltip(std::nullopt);
        m_hasToolTip = true;
        break;
    case HelperStatusDisplay::Kind::timer:
        // The next tick is scheduled first, then the current time is written at once. The tick's
        // own call to startRecordingTimer() finds one pending and does nothing. It also sets the
        // tooltip, hence the return past the shared lines below.
        startRecordingTimer();
        tickRecordingTimer();
        return;
    case HelperStatusDisplay::Kind::plain:
        // With an empty title, toolTip() begins directly with the body.
        setTitle(QString());
        m_toolTipBody = tooltip(std::nullopt);
        m_hasToolTip = true;
        break;
    case HelperStatusDisplay::Kind::interrupted:
        setTitle(HelperTexts::localized(QStringLiteral("menubar.recording.interrupted"),
                                        QStringLiteral("Recording interrupted")));
        m_hasToolTip = false;
        break;
    }
    const QString text = toolTip();
    // Event titles come from outside: a tooltip that looks like markup is shown escaped.
    m_statusItem->setToolTip(PlainText::forGuessedFormat(text));
}

// Zero means that no tick is pending, so repeated calls do nothing. Resetting the id is also what
// lets startRecordingTimer() schedule again.
void HelperStatusItemController::cancelRecordingTimer()
{
    if (m_recordingTimer != 0) {
        Scheduler::shared().cancel(m_recordingTimer);
        m_recordingTimer = 0;
    }
}

// Schedules a single tick, not a repeating one; each tick arranges the next. While one is pending
// the call changes nothing, so a new start or pause time affects the schedule from the following
// tick on.
void HelperStatusItemController::startRecordingTimer()
{
    if (m_recordingTimer != 0)
        return;
    const QDateTime now = Clock::shared().now();
    // Used when no start time is known: plain one-second steps.
    double delay = 1.0;
    if (m_cached.recordingStartedAt) {
        const double paused = m_cached.recordingPausedAccumulated;
        const double sinceStart = m_cached.recordingStartedAt->msecsTo(now) / 1000.0;
        // Example: 12.3 s since the start with 5 s paused shows 7.3 s, so the delay is 5 + 7 + 1 +
        // 0.01 - 12.3 = 0.71 s, and the clock then stands at 8.01. A pause longer than the time
        // since the start counts as zero elapsed, not as a negative time.
        const double elapsed = std::max(0.0, sinceStart - paused);
        // 10 ms after the shown clock reaches its next whole second.
        delay = std::max(0.0, paused + std::floor(elapsed) + 1 + 0.01 - sinceStart);
    }
    QPointer<HelperStatusItemController> weakSelf(this);
    m_recordingTimer = Scheduler::shared().schedule(
            delay,
            [weakSelf] {
                if (!weakSelf)
                    return;
                // Cleared before the tick runs: with the old id still set, startRecordingTimer()
                // would take a tick to be pending and the clock would stop.
                weakSelf->m_recordingTimer = 0;
                weakSelf->tickRecordingTimer();
            },
            this);
}

// Works out the display anew from the current time, so a late tick corrects itself and delays do
// not add up.
void HelperStatusItemController::tickRecordingTimer()
{
    m_cached.now = Clock::shared().now();
    const HelperStatusDisplay display = HelperMenuModel::statusDisplay(m_cached);
    // Something else is to be shown now; updateButton() cancels any pending tick and sets the
    // title for the new state.
    if (display.kind != HelperStatusDisplay::Kind::timer) {
        updateButton();
        return;
    }
    setTitle(TimeInterval::clockString(display.elapsed));
    m_statusItem->setToolTip(toolTip());
    startRecordingTimer();
}

// ---- The menu ------------------------------------------------------------------------------------------

static void addStatusMenuEntries(HelperStatusItemController &controller, QMenu *menu,
                                 const std::vector<HelperMenuEntry> &entries);

// Builds the row for plain actions and toggles alike; the caller adds the check mark to a toggle.
static QAction *statusActionRow(HelperStatusItemController &controller, QMenu *menu, const HelperMenuActionItem &item)
{
    QString title = HelperTexts::resolved(item.label);
    if (item.appendEllipsis)
        title += QStringLiteral("\u2026");
    // Only a disabled loopback toggle says why it is disabled; other disabled rows keep their
    // plain title.
    if (!item.isEnabled && item.action.kind == MenuAction::Kind::toggleLoopback)
        title += QStringLiteral(" (Permission Required)");
    QAction *action = menu->addAction(statusMenuText(title));
    action->setIcon(statusMenuIcon(item.icon, controller.calendarLinkIcons()));
    action->setEnabled(item.isEnabled);
    if (item.shortcut)
        action->setShortcut(QKeySequence(statusShortcut(*item.shortcut)));
    QPointer<HelperStatusItemController> weak(&controller);
    // The handler keeps its own copy of the action, as the entries need not outlive the building
    // of the menu. onAction is looked up at the click, so it may be set or replaced after the row
    // was made.
    QObject::connect(action, &QAction::triggered, &controller, [weak, copy = item.action] {
        if (weak && weak->onAction)
            weak->onAction(copy);
    });
    return action;
}

// The entry must carry an event, which is read without a check; only entries of kind event come
// here.
static void addStatusEventRow(HelperStatusItemController &controller, QMenu *menu, const HelperMenuEntry &entry)
{
    const MenuEventSnapshot &event = *entry.event;
    // Only the row is shortened; its tooltip carries the full title.
    const QString shortTitle = HelperMenuModel::truncated(event.title, HelperMenuModel::menuTitleLimit);
    QString text;
    if (event.isAllDay) {
        text = HelperTexts::localized(QStringLiteral("menubar.event.all_day"), QStringLiteral("All day"))
                + QStringLiteral(" \u2022 ") + shortTitle;
    } else {
        text = eventTimeText(event.start) + QStringLiteral(" - ") + eventTimeText(event.end)
                + QStringLiteral(" \u2022 ") + shortTitle;
    }
    QAction *action = menu->addAction(statusMenuText(text));
    QFont font = action->font();
    // Weight and slant are independent: the current event is semi-bold, an ended one italic.
    font.setWeight(entry.isCurrent ? QFont::DemiBold : QFont::Normal);
    font.setItalic(entry.hasEnded);
    action->setFont(font);
    if (event.calendarColorHex) {
        // The application writes the calendar's colour with its opacity, "#RRGGBBAA".
        if (const auto colour = NSColor::fromHexStringWithAlpha(*event.calendarColorHex)) {
            QPixmap swatch(4, 16);
            swatch.fill(Qt::transparent);
            QPainter painter(&swatch);
            // The stripe is 2 pixels wide with one clear column on each side of the 4-pixel
            // swatch.
            painter.fillRect(QRect(1, 0, 2, 16), *colour);
            // The painter is finished before the icon takes its copy of the pixmap.
            painter.end();
            action->setIcon(QIcon(swatch));
        }
    }
    action->setToolTip(statusEventDetail(event));
    QPointer<HelperStatusItemController> weak(&controller);
    // The id is enough to open the event and stays usable when a later snapshot replaces the
    // event's data.
    QObject::connect(action, &QAction::triggered, &controller, [weak, id = event.id] {
        if (weak && weak->onOpenEvent)
            weak->onOpenEvent(id);
    });
}

// Adds the rows in the order of the entries and calls itself for a submenu, so nesting may go to
// any depth.
static void addStatusMenuEntries(HelperStatusItemController &controller, QMenu *menu,
                                 const std::vector<HelperMenuEntry> &entries)
{
    for (const HelperMenuEntry &entry : entries) {
        switch (entry.kind) {
        case HelperMenuEntry::Kind::info:
            // Disabled, because the row only informs and has no action behind it.
            menu->addAction(statusMenuText(HelperTexts::resolved(entry.label)))->setEnabled(false);
            break;
        case HelperMenuEntry::Kind::literal: menu->addAction(statusMenuText(entry.text))->setEnabled(false); break;
        case HelperMenuEntry::Kind::dayHeader: {
            const DateGranularity day = DateGranularity::day(entry.date);
            QString text = day.title();
            // Not each day has this second part; without it the title stands alone and no comma is
            // left hanging.
            if (const auto dayString = day.dayString())
                text += QStringLiteral(", ") + *dayString;
            QAction *action = menu->addAction(statusMenuText(text));
            QFont font = action->font();
            font.setWeight(QFont::DemiBold);
            action->setFont(font);
            action->setEnabled(false);
            break;
        }
        case HelperMenuEntry::Kind::event: addStatusEventRow(controller, menu, entry); break;
        case HelperMenuEntry::Kind::action:
            // Rows the platform shows only while a modifier is held have no counterpart here.
            if (!entry.item->isAlternate)
                statusActionRow(controller, menu, *entry.item);
            break;
        case HelperMenuEntry::Kind::toggle:
            if (!entry.item->isAlternate) {
                QAction *action = statusActionRow(controller, menu, *entry.item);
                action->setCheckable(true);
                // The mark follows the model's state. Qt flips it on a click, but the next opening
                // builds the row again from the cached state.
                action->setChecked(entry.isOn);
            }
            break;
        case HelperMenuEntry::Kind::submenu: {
            QString title = HelperTexts::resolved(entry.label);
            if (entry.appendEllipsis)
                title += QStringLiteral("\u2026");
            QMenu *submenu
                    = menu->addMenu(statusMenuIcon(entry.icon, controller.calendarLinkIcons()), statusMenuText(title));
            submenu->setToolTipsVisible(true);
            addStatusMenuEntries(controller, submenu, entry.entries);
            break;
        }
        case HelperMenuEntry::Kind::separator: menu->addSeparator(); break;
        }
    }
}

// Runs just before the menu shows. It works from the last snapshot and reads only the time and the
// screens live, so opening the menu does not wait for the exchange or the audio system.
void HelperStatusItemController::rebuildMenu()
{
    m_cached.now = Clock::shared().now();
    m_cached.screens.clear();
    for (QScreen *screen : QGuiApplication::screens()) {
        // A screen without an identifier could not be chosen again later and is left out. The name
        // stands in where the model is empty.
        if (const std::optional<QString> id = displayUUID(screen))
            m_cached.screens.append({*id, screen->model().isEmpty() ? screen->name() : screen->model()});
    }
    // The rows that only tell something (disabled: the heading, the meeting's time) read as text on
    // the menu, in the look it opens in.
    QPalette palette = QApplication::palette(m_menu);
    // Only the disabled colours change. The palette starts from the application's each time, not
    // from the menu's own, so a change of look is picked up and the adjustments do not pile up.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role,
                         PaletteResolver::readableOver(palette.color(QPalette::Disabled, role), palette.color(QPalette::Window)));
    m_menu->setPalette(palette);
    // Old rows go on the next turn: a row may be the one whose trigger is being handled.
    const QList<QAction *> old = m_menu->actions();
    m_menu->clear();
    Q_UNUSED(old);
    if (const QString heading = menuHeading(); !heading.isEmpty())
        m_menu->addAction(statusMenuText(heading))->setEnabled(false);
    addStatusMenuEntries(*this, m_menu, HelperMenuModel::entries(m_cached));
    // Comes after all rows are in, since skipped alternate rows can leave separators side by side
    // or at an end.
    removeRedundantSeparators(*m_menu);
}

} // namespace murvane
