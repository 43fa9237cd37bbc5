// The status item's menu.
#include "Murvane/StatusItem/StatusItemMenu.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Calendar/EventNotifications.h"
#include "Murvane/HelperLink/MenuCommandHandler.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Localization/StatusItemTexts.h"
#include "Murvane/Settings/CopilotStyle.h"
#include "Murvane/StatusItem/EventTitleFormatting.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneMeetingKit/HelperMenuModel.h"
#include "MurvaneUI/Images/NamedImages.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneMeetingKit/HelperMenuModel.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/Images/NamedImages.h"
#include "MurvaneUI/Notch/NotchScreenMetrics.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QStandardPaths>
#include <QWidgetAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QScreen>

namespace murvane {

namespace {

// Sends one analytics record for a click in the menu. The optional arguments are positional, so a
// caller that needs a later one writes std::nullopt for those before it: the join entry skips
// config and action to reach event and platform.
void trackMenubar(const QString &info, std::optional<analytics::MenubarItem> item,
                  std::optional<analytics::AppConfig> config = std::nullopt,
                  std::optional<analytics::UserAction> action = std::nullopt,
                  const std::optional<HelperCalendarEvent> &event = std::nullopt,
                  std::optional<ConferenceDataType> platform = std::nullopt)
{
    analytics::AppMenubar input{.meta = analytics::Meta{info, Version(3, 0, 0)}};
    input.menubarItem = item;
    input.appConfig = config;
    input.action = action;
    if (event)
        input.calendarEvent = event->analyticsEvent();
    input.vcPlatform = platform;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appMenubar(input));
}

// Reads a stored flag strictly: a value counts only when its type is exactly Bool. A missing key
// gives an invalid QVariant and so the fallback, and so does a number or a string: a stored
// integer 0 with fallback true reads as true.
bool menuPreference(const QString &key, bool fallback)
{
    const QVariant value = PreferencesStore::standard().value(key);
    return value.metaType().id() == QMetaType::Bool ? value.toBool() : fallback;
}

// Adds an entry owned by the menu and names it. The name tells the kind of entry and need not be
// unique: "join", "eventRow" and "adminRow" occur once per row. The title goes to Qt unchanged, so
// text from outside must pass through actionText first, or an ampersand in it turns into a
// shortcut mark.
QAction *menuItem(QMenu &menu, const QString &name, const QString &title, std::function<void()> run = {})
{
    auto *action = menu.addAction(title);
    action->setObjectName(name);
    // Calling an empty std::function throws, so an entry without work gets no connection. The
    // action is also the context object, which ends the connection together with the action.
    if (run)
        QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
    return action;
}

// A caption inside a menu: disabled, so it cannot be triggered, and named "header" like the day
// captions.
void menuHeader(QMenu &menu, const QString &title)
{
    QAction *header = menu.addAction(title);
    header->setEnabled(false);
    header->setObjectName(QStringLiteral("header"));
}

// A disabled header: the day's title in semibold, ", " and its date in the regular weight.
void statusMenuDayHeader(QMenu &menu, const QString &title, const QString &date)
{
    // The menu must be the parent: addAction(QAction *) does not take ownership, unlike the
    // overload that takes a title, and clear() deletes only the actions the menu owns.
    auto *header = new QWidgetAction(&menu);
    // The label renders rich text, so both parts are escaped; a "<" in either would otherwise be
    // read as markup. The two-argument arg() fills both places in one pass, so a "%2" inside the
    // title stays as it is.
    auto *label = new QLabel(QStringLiteral("<span style=\"font-weight:600\">%1</span>, %2")
                                     .arg(title.toHtmlEscaped(), date.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setContentsMargins(10, 4, 10, 2);
    label->setForegroundRole(QPalette::WindowText);
    header->setDefaultWidget(label);
    // The same words as plain action text, for wherever the action is read or shown without its
    // label.
    header->setText(title + QStringLiteral(", ") + date);
    header->setEnabled(false);
    header->setObjectName(QStringLiteral("header"));
    menu.addAction(header);
}

// An asset of the catalogue, or with `symbol` a system symbol; none when the catalogue lacks it.
QIcon statusMenuImage(const QString &name, bool symbol = false)
{
    const NSImage::MurvaneName key(name);
    const QImage image = symbol ? NSImage::systemSymbol(key) : NSImage::named(key);
    // A null image becomes a null icon, so callers can pass the result to setIcon without testing
    // it.
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Each command's image beside its title.
void addCommandImages(QMenu &menu)
{
    // The table is keyed by the object names given in build(). Renaming an entry there without
    // changing it here makes its image disappear with no error.
    static const struct
    {
        const char *item;
        const char *image;
        bool symbol;
    } images[] = {
            {"startRecording", "menu-recording", false},
            {"stopRecording", "menu-recording", false},
            {"startStealthRecording", "eye.slash.fill", true},
            {"showRecordings", "macwindow", true},
            {"settings", "gearshape", true},
            {"handbook", "book", true},
            {"logOut", "menu-logout", false},
            {"quit", "power", true},
    };
    // actions() lists the menu's own entries and does not descend, so entries inside the submenus
    // are not matched. Each submenu's own entry is in the list, but its icon stays as set because
    // its name is not in the table.
    for (QAction *action : menu.actions()) {
        for (const auto &entry : images) {
            if (action->objectName() != QLatin1String(entry.item))
                continue;
            action->setIcon(statusMenuImage(QString::fromLatin1(entry.image), entry.symbol));
        }
    }
}

// The desktop theme's calendar icon comes first, so the entry matches its surroundings; the
// application's own image serves when the theme has none.
QIcon statusMenuCalendarIcon()
{
    return QIcon::fromTheme(QStringLiteral("x-office-calendar"), statusMenuImage(QStringLiteral("calendar-event-video-16")));
}

// The icon of the desktop application that opens the address, else the calendar's.
QIcon statusMenuApplicationIcon(const QUrl &url)
{
    // The id is looked up as a file among the installed applications. No default application, a
    // file that is not found or one that cannot be read all end at the calendar icon below.
    if (const std::optional<QString> id = Workspace::shared().defaultApplicationId(url)) {
        const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, *id);
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                // Takes the first line that starts with "Icon=" and cuts off those five
                // characters. A translated key such as "Icon[de]=" does not match, because the
                // bracket stands where the equals sign is expected.
                if (line.startsWith(QLatin1String("Icon="))) {
                    const QIcon icon = QIcon::fromTheme(line.mid(5));
                    if (!icon.isNull())
                        return icon;
                    // The search ends at the first icon line even when the theme lacks that icon;
                    // the calendar icon then stands in.
                    break;
                }
            }
        }
    }
    return statusMenuCalendarIcon();
}

// A bar 2 wide and 16 high in the event's calendar colour: solid, or dashed 2 on, 2 off for a
// tentative event. The colour is lightened on a dark menu so it keeps its contrast.
QIcon statusMenuEventBar(const HelperCalendarEvent &event, bool dark)
{
    // Black remains when the event has no colour, when the text is not a hexadecimal number, or
    // when it has a length other than 6 or 8 digits.
    QColor colour = Qt::black;
    // "#RRGGBB" or "#RRGGBBAA".
    if (event.colorHex) {
        const QString hex = event.colorHex->startsWith(QLatin1Char('#')) ? event.colorHex->mid(1) : *event.colorHex;
        bool isNumber = false;
        // Eight hexadecimal digits just fill the 32 bits of a uint. "#FF8000" is read as 0xFF8000,
        // and the shifts give red 255, green 128 and blue 0. With eight digits the opacity comes
        // last, so each colour part sits 8 bits higher: in "#33669980" red is 0x33 and the opacity
        // 0x80.
        const uint value = hex.toUInt(&isNumber, 16);
        if (isNumber && hex.size() == 6)
            colour = QColor::fromRgb(value >> 16 & 0xff, value >> 8 & 0xff, value & 0xff);
        else if (isNumber && hex.size() == 8)
            colour = QColor::fromRgb(value >> 24 & 0xff, value >> 16 & 0xff, value >> 8 & 0xff, value & 0xff);
    }
    if (dark)
        colour = colour.lighter(140);
    // The icon is a 16 by 16 square with the bar at x 7 and 8, which leaves 7 clear columns on
    // either side.
    QPixmap bar(16, 16);
    bar.fill(Qt::transparent);
    QPainter painter(&bar);
    if (event.isTentative()) {
        // The dashes start at y 0, 4, 8 and 12 and are 2 high, so four dashes alternate with gaps
        // of 2.
        for (int y = 0; y < 16; y += 4)
            painter.fillRect(QRect(7, y, 2, 2), colour);
    } else {
        painter.fillRect(QRect(7, 0, 2, 16), colour);
    }
    // The painter must be finished before the pixmap is copied into the icon, since a pixmap
    // should not be used elsewhere while it is being painted on.
    painter.end();
    return QIcon(bar);
}


// An event's time as the calendar and Home write it.
QString menuShortTime(const QDateTime &time)
{
    return DateFormatter::eventTime().string(time);
}

// Compares calendar days, not hours: at 23:30 an event at 00:30 is already "Tomorrow". Both dates
// must be in the same time zone; the caller turns both to local time. A day other than these two,
// a past one included, gets its weekday name in the default locale.
QString menuDayTitle(const QDate &day, const QDate &today)
{
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow");
    return QLocale().toString(day, QStringLiteral("dddd"));
}

} // namespace

namespace StatusItemMenu {

// Qt reads a single "&" in an entry's text as the mark of its shortcut letter and hides it.
// Doubling it shows the sign itself: "R&D" is passed as "R&&D" and appears as "R&D". The copy is
// needed because replace() changes the string in place.
QString actionText(const QString &text)
{
    QString safe = text;
    return safe.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The title, an empty line, then the date and times. The duration follows only when its formatter
// returns a text; it is given seconds, so an event from 10:00 to 11:30 is passed as 5400.
QString eventToolTip(const HelperCalendarEvent &event)
{
    QString tip = event.title.trimmed() + QStringLiteral("\n\n")
                  + DateIntervalFormatter::mediumDateShortTime().string(event.start, event.end);
    if (const std::optional<QString> duration =
                DateComponentsFormatter::hoursOrMinutes().string(double(event.start.secsTo(event.end))))
        tip += QStringLiteral(" (Duration: ") + *duration + QLatin1Char(')');
    return tip;
}

// Adds two blocks: the actions on the current event, if there is one, then the rows of
// rangeEvents. The list is taken in the order given and is expected to be sorted by start, because
// a day header is written wherever the day differs from that of the row before; an unsorted list
// would repeat headers.
void addEventItems(QMenu &menu, const StatusMenuState &state, const StatusMenuHandlers &handlers)
{
    menu.addSeparator();
    // Actions on the current event. Addresses from invitations open only when they are web pages
    // or a meeting application's own links.
    if (state.currentEvent) {
        QList<MenuConference> conferences;
        for (const MenuConference &conference : state.currentEvent->conferences()) {
            // Filtering comes before counting, so rejected links do not influence the layout. Of
            // three conferences with two rejected, the one left is placed straight in the menu and
            // no submenu is made.
            if (HelperMenuModel::isOpenableInvitationLink(conference.joinURL))
                conferences.append(conference);
        }
        QMenu *target = &menu;
        // One conference is joined from the menu itself, two or more from a submenu, and with none
        // the loop below adds nothing.
        if (conferences.size() >= 2) {
            target = menu.addMenu(EventTitle::withEllipsis(statusText(QStringLiteral("menubar.event.join_select"))));
            target->menuAction()->setObjectName(QStringLiteral("joinSelect"));
            target->menuAction()->setIcon(statusMenuImage(QStringLiteral("calendar-event-video-16")));
        }
        // Taken by value because the next step may clear the native address; the list itself stays
        // unchanged.
        for (MenuConference conference : conferences) {
            // The filter above looked only at joinURL, so the native address gets its own check. A
            // rejected one is dropped, and the entry still works with joinURL.
            if (conference.nativeJoinURL && !HelperMenuModel::isOpenableInvitationLink(*conference.nativeJoinURL))
                conference.nativeJoinURL.reset();
            // The entry outlives this call, so the lambda keeps copies of the handlers, the
            // conference and the event; references to the parameters would dangle by the time of
            // the click. The type name is inserted before actionText runs, so an ampersand in it
            // is escaped too.
            QAction *join = menuItem(*target, QStringLiteral("join"),
                                     actionText(statusText(QStringLiteral("menubar.event.join")).arg(conference.typeName)),
                                     [handlers, conference, event = state.currentEvent] {
                                         trackMenubar(QStringLiteral("Join Meeting Menubar"), analytics::MenubarItem::join_meeting,
                                                      std::nullopt, std::nullopt, event,
                                                      ConferenceDataTypes::fromRaw(conference.typeRaw));
                                         if (handlers.joinConference)
                                             handlers.joinConference(conference);
                                     });
            join->setIcon(statusMenuImage(HelperMenuModel::conferenceLogoAssetName(conference.typeRaw)));
        }
        // The address is checked in its fully encoded form, while the handler receives the QUrl
        // itself. An event without an address, or with a rejected one, gets no entry here.
        if (const std::optional<QUrl> calendarURL = state.currentEvent->calendarURL;
            calendarURL && HelperMenuModel::isOpenableInvitationLink(calendarURL->toString(QUrl::FullyEncoded))) {
            // The Cron test comes first and wins should both flags be set; an event with neither
            // gets the general calendar wording.
            const QString key = state.currentEvent->isCronEvent         ? QStringLiteral("menubar.event.open_in_cron")
                                : state.currentEvent->isFantasticalEvent ? QStringLiteral("menubar.event.open_in_fantastical")
                                                                         : QStringLiteral("menubar.event.open_in_calendar");
            QAction *open = menuItem(menu, QStringLiteral("openInCalendar"), statusText(key), [handlers, url = *calendarURL] {
                trackMenubar(QStringLiteral("Open In Calendar App"), analytics::MenubarItem::open_event_calendar);
                if (handlers.openURL)
                    handlers.openURL(url);
            });
            open->setIcon(statusMenuApplicationIcon(*calendarURL));
        }
        // The current event can be dismissed only while today's list contains it. The copy handed
        // to the handler is the one from that list, not state.currentEvent.
        for (const HelperCalendarEvent &event : state.todayEvents) {
            if (event.eventIdentifier != state.currentEvent->eventIdentifier)
                continue;
            menuItem(menu, QStringLiteral("dismissEvent"), statusText(QStringLiteral("menubar.event.dismiss")),
                     [handlers, event] {
                         trackMenubar(QStringLiteral("Dismiss Event Menubar"), analytics::MenubarItem::dismiss_event);
                         if (handlers.dismissEvent)
                             handlers.dismissEvent(event);
                     });
            // One entry is enough, even if the identifier occurs again in the list.
            break;
        }
    }
    menu.addSeparator();
    // Upcoming events by day, at most 8 rows.
    const bool dark = menu.palette().color(QPalette::Window).lightness() < 128;
    int rows = 0;
    std::optional<QDate> lastDay;
    // Today comes from state.now and not from a new look at the clock, so the day titles and the
    // past marks of one build refer to the same moment.
    const QDate today = state.now.toLocalTime().date();
    for (const HelperCalendarEvent &event : state.rangeEvents) {
        // Tested before a row is added, so the link to the main window appears only if something
        // is left over. With eight drawable events the loop ends after rows reaches 8 and there is
        // no link; a ninth event finds rows at 8 and adds the link in its place.
        if (rows > 7) {
            QAction *showAll = menuItem(menu, QStringLiteral("showAllEvents"), statusText(QStringLiteral("menubar.events.show_all")),
                                        [handlers] {
                                            if (handlers.actions)
                                                handlers.actions->showMainWindow();
                                        });
            showAll->setIcon(statusMenuCalendarIcon());
            break;
        }
        const QDate day = event.start.toLocalTime().date();
        // An event without a valid start has no day to stand under; it is passed over and does not
        // count towards the eight rows.
        if (!day.isValid())
            continue;
        if (!lastDay || *lastDay != day) {
            menu.addSeparator();
            statusMenuDayHeader(menu, menuDayTitle(day, today), QLocale().toString(day, QStringLiteral("MMM d")));
            lastDay = day;
        }
        const QString title = EventTitle::shortened(event.title, 60);
        const QString text = event.isAllDay
                                     ? QString(statusText(QStringLiteral("menubar.event.all_day")) + QStringLiteral(" • ") + title)
                                     : QString(menuShortTime(event.start) + QStringLiteral(" - ") + menuShortTime(event.end)
                                               + QStringLiteral(" • ") + title);
        // Created without work: the click is connected further down, and only for an event whose
        // address may be opened. Other rows stay enabled but do nothing when clicked.
        QAction *row = menuItem(menu, QStringLiteral("eventRow"), actionText(text));
        QFont font = row->font();
        if (state.currentEvent && state.currentEvent->eventIdentifier == event.eventIdentifier)
            font.setWeight(QFont::DemiBold);
        font.setStrikeOut(event.isCanceled());
        // A finished event reads as past: a menu entry has one text colour, so the past shows in
        // the slant of the letters.
        font.setItalic(event.end < state.now);
        row->setFont(font);
        row->setIcon(statusMenuEventBar(event, dark));
        // QMenu shows the tips of its entries only while its toolTipsVisible property is on.
        row->setToolTip(eventToolTip(event));
        // The same test as for the slant, kept as a property so that it can be read without
        // looking at the font. An event that ends exactly now is not yet past.
        row->setProperty("isPast", event.end < state.now);
        if (event.url && HelperMenuModel::isOpenableInvitationLink(event.url->toString(QUrl::FullyEncoded))) {
            QObject::connect(row, &QAction::triggered, row, [handlers, event] {
                trackMenubar(QStringLiteral("Open Event From Menubar"), analytics::MenubarItem::open_event);
                if (handlers.openEvent)
                    handlers.openEvent(event);
            });
        }
        ++rows;
    }
    if (state.rangeEvents.isEmpty()) {
        QAction *empty = menuItem(menu, QStringLiteral("eventsEmpty"), statusText(QStringLiteral("menubar.events.empty")));
        QFont font = empty->font();
        font.setPixelSize(14);
        empty->setFont(font);
        empty->setEnabled(false);
    }
}

// Builds the submenu of recording settings. The check marks come from the state, but the switches
// read the stored value again when clicked, so a setting changed since the menu was built is still
// reversed correctly.
QMenu *addRecordingOptions(QMenu &menu, const StatusMenuState &state, const StatusMenuHandlers &handlers)
{
    QMenu *options = menu.addMenu(statusText(QStringLiteral("menubar.recording.options")));
    options->menuAction()->setObjectName(QStringLiteral("recordingOptions"));

    QAction *autoStart = menuItem(*options, QStringLiteral("autoStart"), statusText(QStringLiteral("menubar.recording.autostart")), [] {
        // The whole record is loaded, one field is changed and the record is stored again, which
        // carries its other fields along, such as the snooze date.
        Notifications::Defaults::Autorecording configuration = Notifications::Defaults::Autorecording::stored();
        const bool was = configuration.enabled;
        configuration.enabled = !was;
        Notifications::Defaults::Autorecording::store(configuration);
        // Posted after storing, so that a listener that reads the preference on this notice finds
        // the new value. The other switches below keep the same order.
        Notifications::postAutoRecordingPreferencesChanged();
        trackMenubar(QStringLiteral("Toggle Auto Recording"), analytics::MenubarItem::autorecording,
                     analytics::AppConfig::autorecording, was ? analytics::UserAction::disable : analytics::UserAction::enable);
    });
    // Qt flips the mark of a checkable entry by itself on a click; the next build sets it from the
    // state again.
    autoStart->setCheckable(true);
    autoStart->setChecked(state.autoRecordingEnabled);

    // Without a detection configuration from the client settings, the switch is left out
    // altogether and not merely disabled.
    if (state.detectionConfigPresent) {
        QAction *detection = menuItem(*options, QStringLiteral("autoDetection"),
                                      statusText(QStringLiteral("menubar.recording.autodetection")), [] {
                                          const QString key = QStringLiteral("meetings_meetingDetection");
                                          // The fallback must equal the one in
                                          // StatusMenuState::current(). With nothing stored the
                                          // entry shows as checked, and the first click reads true
                                          // here and stores false; a different fallback would make
                                          // that click store what the menu already showed.
                                          const bool was = menuPreference(key, true);
                                          PreferencesStore::standard().setValue(key, !was);
                                          NotificationCenter::defaultCenter().post(
                                                  QStringLiteral("meetingDetectionPreferencesChanged"));
                                          trackMenubar(QStringLiteral("Toggle Meeting Detection"),
                                                       analytics::MenubarItem::meeting_detection,
                                                       analytics::AppConfig::meeting_detection,
                                                       was ? analytics::UserAction::disable : analytics::UserAction::enable);
                                      });
        detection->setCheckable(true);
        detection->setChecked(state.detectionEnabled);
    }

    QString systemAudioTitle = statusText(QStringLiteral("menubar.recording.system_audio"));
    if (!state.systemAudioPermission)
        systemAudioTitle += QStringLiteral(" (Permission Required)");
    QAction *systemAudio = menuItem(*options, QStringLiteral("systemAudio"), systemAudioTitle, [] {
        const bool was = RecordingPreferences::enableLoopbackAudio().value();
        RecordingPreferences::enableLoopbackAudio().setValue(!was);
        RecordingPreferences::postLoopbackAudioPreferencesChanged();
        trackMenubar(QStringLiteral("Toggle System Audio"), analytics::MenubarItem::loopback, analytics::AppConfig::loopback,
                     was ? analytics::UserAction::disable : analytics::UserAction::enable);
    });
    systemAudio->setCheckable(true);
    systemAudio->setChecked(state.loopbackEnabled);
    // Without the permission the switch stays visible but cannot be used; the suffix in its title
    // gives the reason, and the entry added next asks for the permission.
    systemAudio->setEnabled(state.systemAudioPermission);
    if (!state.systemAudioPermission) {
        menuItem(*options, QStringLiteral("grantSystemAudio"), statusText(QStringLiteral("menubar.recording.grant_permission")), [] {
            trackMenubar(QStringLiteral("Grant Screen Permission"), analytics::MenubarItem::screen_recording_permission);
            // The request goes out as a notification, so this entry does not learn the answer; the
            // title and the switch change with a later build.
            NotificationCenter::defaultCenter().post(QStringLiteral("murvane_requestSystemAudioPermission"));
            // The second look, once the request had its time.
            DispatchQueue::runOnMain(2.0, [] {
                // After the two seconds this analytics record is all that is sent; no second
                // request is posted.
                trackMenubar(QStringLiteral("Grant Screen Permission Retry"),
                             analytics::MenubarItem::screen_recording_permission, std::nullopt,
                             analytics::UserAction::grant);
            });
        });
    }

    QMenu *microphones = options->addMenu(statusText(QStringLiteral("menubar.recording.select_microphone")));
    microphones->menuAction()->setObjectName(QStringLiteral("microphone"));
    for (const AudioInput &device : state.inputDevices) {
        // The name kept with the device is preferred and a lookup is made only when there is none;
        // "Unknown" appears if that fails too.
        const QString name = device.cachedName() ? *device.cachedName() : device.lookupName().value_or(QStringLiteral("Unknown"));
        QAction *item = menuItem(*microphones, QStringLiteral("microphoneDevice"), actionText(name), [handlers, device] {
            trackMenubar(QStringLiteral("Change Microphone"), analytics::MenubarItem::change_microphone);
            device.setAsDefault();
        });
        item->setCheckable(true);
        item->setChecked(state.selectedInputDeviceID == device.deviceID());
    }

    // The choice of a screen has a meaning only for the notch style and with at least two screens
    // to choose from.
    if (state.copilotInNotch && state.screenIds.size() > 1) {
        QMenu *screens = options->addMenu(statusText(QStringLiteral("menubar.recording.copilot_screen")));
        screens->menuAction()->setObjectName(QStringLiteral("copilotScreen"));
        // A stored screen counts as chosen only while it is in the list of present screens. If it
        // is unplugged, Automatic is checked instead; the stored choice is not changed by this.
        const bool chosen = state.copilotScreenId && state.screenIds.contains(*state.copilotScreenId);
        QAction *automatic = menuItem(*screens, QStringLiteral("copilotScreenAutomatic"),
                                      statusText(QStringLiteral("menubar.recording.copilot_screen.automatic")), [handlers] {
                                          // An absent id stands for the automatic choice; the
                                          // entries below pass the id of a screen.
                                          if (handlers.selectCopilotScreen)
                                              handlers.selectCopilotScreen(std::nullopt);
                                      });
        automatic->setCheckable(true);
        automatic->setChecked(!chosen);
        screens->addSeparator();
        for (qsizetype i = 0; i < state.screenIds.size(); ++i) {
            const QString id = state.screenIds.at(i);
            // screenNames runs parallel to screenIds, so the same index fits both; if a name is
            // lacking, the id is shown.
            QAction *screen = menuItem(*screens, QStringLiteral("copilotScreenChoice"), actionText(state.screenNames.value(i, id)),
                                       [handlers, id] {
                                           if (handlers.selectCopilotScreen)
                                               handlers.selectCopilotScreen(id);
                                       });
            screen->setCheckable(true);
            // Testing chosen first also protects the dereference, since it is true only when an id
            // is stored.
            screen->setChecked(chosen && *state.copilotScreenId == id);
        }
    }

    // Offered while the snooze lies ahead or ends at this very moment. At 14:00 a snooze until
    // 14:30 gives 1,800,000 ms and the entry appears; one that ended at 13:59 gives -60,000 and it
    // does not.
    if (state.snoozeDate && state.now.msecsTo(*state.snoozeDate) >= 0) {
        menuItem(*options, QStringLiteral("dropSnooze"),
                 statusText(QStringLiteral("menubar.recording.drop_snooze")).arg(menuShortTime(*state.snoozeDate)), [] {
                     Notifications::Defaults::clearAutoRecordingSnooze();
                     trackMenubar(QStringLiteral("Drop Snooze"), analytics::MenubarItem::drop_snooze);
                 });
    }
    return options;
}

// Builds the staff submenu. A row has no identifier besides its title: that text is what
// handlers.adminRow receives, so rewording a row also changes the command sent.
QMenu *addAdminMenu(QMenu &menu, const StatusMenuHandlers &handlers)
{
    QMenu *admin = menu.addMenu(QStringLiteral("Admin"));
    admin->menuAction()->setObjectName(QStringLiteral("admin"));
    admin->menuAction()->setIcon(statusMenuImage(QStringLiteral("person.2.badge.gearshape.fill"), true));
    // Capturing by reference is fine for this helper, which runs only inside this function. The
    // inner lambda runs at a click much later and therefore copies the handlers and the title.
    const auto row = [&](const QString &title) {
        menuItem(*admin, QStringLiteral("adminRow"), title, [handlers, title] {
            if (handlers.adminRow)
                handlers.adminRow(title);
        });
    };
    row(QStringLiteral("Restart Onboarding"));
    // Relies on the row just added being the last action, so nothing may be inserted between the
    // two statements.
    admin->actions().constLast()->setIcon(statusMenuImage(QStringLiteral("arrow.counterclockwise"), true));
    admin->addSeparator();
    menuHeader(*admin, QStringLiteral("Toasts"));
    row(QStringLiteral("Show Success Toast"));
    row(QStringLiteral("Show Failure Toast"));
    row(QStringLiteral("Show Animate → Success Toast"));
    row(QStringLiteral("Show Failure with Actions"));
    row(QStringLiteral("Show Toast on Copilot Window"));
    admin->addSeparator();
    menuHeader(*admin, QStringLiteral("Notifications"));
    row(QStringLiteral("Trigger native"));
    row(QStringLiteral("Trigger Reminder"));
    row(QStringLiteral("Notch: Auto-Stop Countdown"));
    row(QStringLiteral("Notch: Recording Saved Card"));
    row(QStringLiteral("Notch: Recording Discarded Card"));
    row(QStringLiteral("Reset Meeting Detection Cooldown"));
    admin->addSeparator();
    menuHeader(*admin, QStringLiteral("Walkthrough"));
    row(QStringLiteral("Reset Walkthrough (with triggers)"));
    row(QStringLiteral("Replay All Blocks (skip triggers)"));
    admin->addSeparator();
    return admin;
}

// Fills the menu from top to bottom, so the order of the calls is the order on screen. It reads
// just the given state and handlers; a change of state shows only after another build.
void build(QMenu &menu, const StatusMenuState &state, const StatusMenuHandlers &handlers)
{
    // Without this, each opening would append a second set of entries. Pointers to actions from an
    // earlier build must not be used afterwards, because clear() deletes the actions the menu
    // owns.
    menu.clear();
    // A plain pointer that the entries copy. The test at each click covers a null pointer, not a
    // deleted object, so the target must live as long as the entries do.
    StatusItemMenuActions *actions = handlers.actions;
    // Recording needs both a finished onboarding and an authorized user. The settings entry
    // further down asks only for authorization, so it is already there during onboarding while the
    // recording entries are not.
    const bool signedIn = !state.onboarding && state.isAuthorized;
    if (state.updateVersion) {
        // The alert line is only a caption and is disabled; the message below it is the entry that
        // opens the update's address.
        menuItem(menu, QStringLiteral("updateAlert"), statusText(QStringLiteral("menubar.update.alert")))->setEnabled(false);
        menuItem(menu, QStringLiteral("updateMessage"),
                 actionText(statusText(QStringLiteral("menubar.update.message")).arg(*state.updateVersion)),
                 [handlers, url = state.updateURL] {
                     trackMenubar(QStringLiteral("Open Update Link"), analytics::MenubarItem::update);
                     if (handlers.openURL)
                         handlers.openURL(url);
                 });
        menu.addSeparator();
    }
    if (signedIn) {
        // Start and stop share Ctrl+R. Only one of the two branches is built, so the shortcut
        // stays unambiguous and acts as a toggle across rebuilds.
        if (state.isRecording) {
            menuItem(menu, QStringLiteral("stopRecording"), statusText(QStringLiteral("menubar.recording.stop")), [actions] {
                if (actions)
                    actions->stopCopilot();
            })->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
            menuItem(menu, QStringLiteral("focusCopilot"), statusText(QStringLiteral("menubar.focus_copilot")), [actions] {
                if (actions)
                    actions->focusCopilot();
            })->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Return")));
        } else {
            menuItem(menu, QStringLiteral("startRecording"), statusText(QStringLiteral("menubar.recording.start")), [actions] {
                if (actions)
                    actions->startCopilot();
            })->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
            // Linux menus show no alternates while a modifier is held: the stealth start is its own item.
            menuItem(menu, QStringLiteral("startStealthRecording"), statusText(QStringLiteral("menubar.recording.start.stealth")),
                     [actions] {
                         if (actions)
                             actions->startCopilotStealth();
                     })
                    ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+R")));
        }
        // Blocks may end and begin with a separator of their own, as here and at the start of
        // addEventItems: QMenu by default draws neighbouring separators as one and hides those at
        // the edges.
        menu.addSeparator();
    }
    // Events do not depend on signedIn; whatever the state holds is shown.
    addEventItems(menu, state, handlers);
    menu.addSeparator();
    if (signedIn) {
        addRecordingOptions(menu, state, handlers);
        menu.addSeparator();
    }
    menuItem(menu, QStringLiteral("showRecordings"), statusText(QStringLiteral("menubar.recordings.show")), [actions] {
        if (actions)
            actions->showMainWindow();
    });
    if (state.isAuthorized) {
        menuItem(menu, QStringLiteral("settings"), statusText(QStringLiteral("menubar.settings")), [actions] {
            if (actions)
                actions->openSettings();
        })->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    }
    menuItem(menu, QStringLiteral("handbook"), statusText(QStringLiteral("menubar.handbook")), [handlers, url = state.handbookURL] {
        trackMenubar(QStringLiteral("Open Handbook"), analytics::MenubarItem::handbook);
        if (handlers.openURL)
            handlers.openURL(url);
    });
    menu.addSeparator();
    if (state.isStaff)
        addAdminMenu(menu, handlers);
    menuItem(menu, QStringLiteral("logOut"), EventTitle::withEllipsis(statusText(QStringLiteral("menubar.log_out"))), [actions] {
        if (actions)
            actions->logOut();
    });
    menuItem(menu, QStringLiteral("quit"), statusText(QStringLiteral("menubar.quit")), [actions] {
        if (actions)
            actions->terminateApp();
    })->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    menu.addSeparator();
    QAction *footer = menuItem(menu, QStringLiteral("buildInfo"), actionText(state.buildInfo));
    footer->setEnabled(false);
    // Must come last, because it gives images only to entries that already exist.
    addCommandImages(menu);
}

} // namespace StatusItemMenu

// Takes a snapshot of the application for one build. The current event, the two event lists, the
// input devices with the selected one, and the handbook address are not set here and keep their
// defaults until the caller fills them.
StatusMenuState StatusMenuState::current()
{
    StatusMenuState state;
    state.now = Clock::shared().now();
    // Without a shared model the fields read from it keep their defaults, and the rest of the
    // snapshot is still filled.
    if (GlobalViewModel::hasShared()) {
        GlobalViewModel &model = GlobalViewModel::shared();
        state.onboarding = model.state() == GlobalViewModel::State::onboardng;
        state.isAuthorized = model.isAuthorized();
        state.isRecording = model.isRecordingInProgress();
        state.isStaff = model.currentUserRole({Authorized::MurvaneProfile::Role::admin, Authorized::MurvaneProfile::Role::intern});
    }
    // Stands outside the block above, so an internal build shows the staff submenu even without a
    // model or a matching role.
    state.isStaff = state.isStaff || FeatureFlags::isInternalBuild();
    state.buildInfo = Bundle::main().buildInfo();
    // Read once, so that the switch and the snooze date come from the same stored record.
    const Notifications::Defaults::Autorecording autorecording = Notifications::Defaults::Autorecording::stored();
    state.autoRecordingEnabled = autorecording.enabled;
    state.snoozeDate = autorecording.snoozeDate;
    state.detectionEnabled = menuPreference(QStringLiteral("meetings_meetingDetection"), true);
    state.loopbackEnabled = RecordingPreferences::enableLoopbackAudio().value();
    // This is the stored answer. StatusItemController::refreshSystemAudioPermission brings it up
    // to date asynchronously, so a build can still show the result of an earlier look.
    state.systemAudioPermission = RecordingPreferences::systemAudioTapPermission().value();
    for (QScreen *screen : QGuiApplication::screens()) {
        // A screen without an id cannot be stored as a choice and is left out. Id and name are
        // appended together, which keeps both lists at equal length with matching indexes.
        if (const std::optional<QString> id = displayUUID(screen)) {
            state.screenIds.append(*id);
            state.screenNames.append(screen->model().isEmpty() ? screen->name() : screen->model());
        }
    }
    state.copilotInNotch = Copilot::storedStyle() == Copilot::Style::notch;
    MenuExchangeService &exchange = MenuExchangeService::shared();
    // A choice still stored by the output's name is renamed before it is shown.
    (void)NotchScreens::chosenScreen(exchange.exchange().copilotScreenID(),
                                     [&exchange](const QString &uuid) { exchange.setCopilotScreen(uuid); });
    // Read only after the call above, which may have replaced the stored value. An id read earlier
    // could still be the output's name, which is not among screenIds, and the menu would then
    // check Automatic.
    state.copilotScreenId = exchange.exchange().copilotScreenID();
    state.detectionConfigPresent = ClientSettings::meetingDetectionConfig().has_value();
    // Version and address are set together, so build(), which tests only the version, can use the
    // address with it.
    if (const std::optional<ClientSettings::UpdateInfo> update = ClientSettings::updateInfo()) {
        state.updateVersion = update->latestVersion.description();
        state.updateURL = update->updateUrl;
    }
    return state;
}

} // namespace murvane
