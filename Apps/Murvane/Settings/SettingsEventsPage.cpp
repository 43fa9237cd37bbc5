// The Events page.
#include "Murvane/Settings/SettingsEventsPage.h"

#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/CalendarItem.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/CalendarSettingsViewModel.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Permissions/CalendarAccess.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRows.h"
#include "Murvane/Settings/SettingsSearch.h"
#include "Murvane/UIKit/ColorDot.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace murvane::Settings {

namespace EventsPageParts {

// Writes one value under the prefixed key, "showAllDayEvents" becoming
// "calendar_showAllDayEvents". It announces nothing, so the setters that use it post the
// preference change themselves, after the write.
void storeCalendarPreference(const char *key, const QVariant &value)
{
    PreferencesStore::standard().setValue(QStringLiteral("calendar_") + QString::fromLatin1(key), value);
}

// Sends one settings event for the calendar tab. The pickers pass the label of the choice as
// metadata; the switches leave it unset, as their action already tells on from off.
void track(const char *name, analytics::UserAction action, analytics::AppConfig item,
           std::optional<QString> metadata = std::nullopt)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{QString::fromLatin1(name), Version(3, 1, 0)}};
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::calendar;
    input.action = action;
    input.appConfig = item;
    input.metadata = std::move(metadata);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

// The raw names as strings, the same form as the page's selected value and as what choiceLabel
// looks up when the picker asks for a text.
QVariantList rawValues(const QList<EventsChoice> &choices)
{
    QVariantList values;
    for (const EventsChoice &choice : choices)
        values.append(QString::fromLatin1(choice.raw));
    return values;
}

// The eye of a calendar row: crossed out while the calendar is hidden from the tray menu.
class EyeButton : public QAbstractButton
{
public:
    // The state is fixed when the button is built and a click does not flip it. The click goes to
    // toggleHidden, and the other look comes with a newly built row.
    EyeButton(bool hidden, QWidget *parent)
        : QAbstractButton(parent)
        , m_hidden(hidden)
    {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setToolTip(localized(hidden ? QStringLiteral("settings.events.calendar_hidden.tooltip")
                                    : QStringLiteral("settings.events.calendar_visible.tooltip")));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = paletteColor(m_hidden ? ColorToken::textTertiary : ColorToken::textMuted);
        Symbols::draw(painter, QStringLiteral("eye"), QRectF(3, 3, 14, 14), color);
        if (m_hidden) {
            // Crossed out while hidden.
            painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(4, 4), QPointF(16, 16));
        }
    }

private:
    bool m_hidden;
};

// A plain child widget paints no background by itself, so the fill is switched on and the rule's
// colour set as its Window colour. The colour is read once, when the rule is built.
QWidget *line(QWidget *parent)
{
    auto *rule = new QWidget(parent);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette p = rule->palette();
    p.setColor(QPalette::Window, paletteColor(ColorToken::borderSubtle));
    rule->setPalette(p);
    return rule;
}

} // namespace EventsPageParts

using namespace EventsPageParts;

const QList<EventsChoice> &popUpOptions()
{
    // The first entry of each pair is what is stored and compared, the second only what is shown.
    // The fallback names given to choiceOrDefault have to be among these raw names, since the
    // fallback is returned unchecked.
    static const QList<EventsChoice> choices = {
            {"never", "Never"},           {"five", "5 minutes before"}, {"ten", "10 minutes before"},
            {"quoter", "15 minutes before"}, {"half", "30 minutes before"}, {"hour", "1 hour before"},
            {"always", "Always"},
    };
    return choices;
}

const QList<EventsChoice> &displayModes()
{
    static const QList<EventsChoice> choices = {
            {"short", "(In 5m)"},
            {"medium", "(In 5m \u2022 Weekly Product Sync\u2026)"},
            {"full", "(In 5m \u2022 Weekly Product Sync with Design)"},
    };
    return choices;
}

const QList<EventsChoice> &eventRanges()
{
    static const QList<EventsChoice> choices = {
            {"week", "Current Week"}, {"today", "Only Today"}, {"two", "Next Two Days"}, {"twoWeeks", "14 Days"}};
    return choices;
}

// Guards against a stored name that the list does not have: with eventRanges() and the fallback
// "week", "today" stays "today", while an unknown "month" becomes "week".
QString choiceOrDefault(const QList<EventsChoice> &choices, const QString &stored, const char *fallback)
{
    for (const EventsChoice &choice : choices) {
        if (stored == QLatin1String(choice.raw))
            return stored;
    }
    return QString::fromLatin1(fallback);
}

QString choiceLabel(const QList<EventsChoice> &choices, const QString &raw)
{
    // Labels are decoded as UTF-8 because the display modes contain bullets and ellipses; the raw
    // names are plain ASCII. A name not in the list is returned as it is, so the picker still has
    // a text.
    for (const EventsChoice &choice : choices) {
        if (raw == QLatin1String(choice.raw))
            return QString::fromUtf8(choice.label);
    }
    return raw;
}

EventsView::EventsView(Profile::Model *profile, CalendarViewModel *calendarViewModel, QWidget *parent)
    : EventsView(profile, calendarViewModel, Environment{}, parent)
{
}

EventsView::EventsView(Profile::Model *profile, CalendarViewModel *calendarViewModel, Environment environment,
                       QWidget *parent)
    : QWidget(parent)
    , m_profile(profile)
    , m_calendar(calendarViewModel)
    , m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("settingsEventsPage"));
    // The sources section takes over the page's service and backend unless it was given its own.
    // Without this, a page built with its own service would show the connection state of the
    // shared one in its sources.
    if (!m_environment.sources.service)
        m_environment.sources.service = m_environment.service;
    if (!m_environment.sources.api)
        m_environment.sources.api = m_environment.api;
    // The choices are read once; after that the page holds the user's selection.
    CalendarService &calendar = service();
    // A name that is not in its list is replaced only in the page's member; the stored preference
    // stays as it was until the user picks something.
    m_popUpTime = choiceOrDefault(popUpOptions(), calendar.calendarEventRootPopTimeInterval(), "quoter");
    m_displayMode = choiceOrDefault(displayModes(), calendar.calendarMenuBarDisplayMode(), "medium");
    m_eventRange = choiceOrDefault(eventRanges(), calendar.calendarEventRangeTimeInterval(), "week");
    m_mergeEvents = checkboxState(calendar.mergeDuplicates());
    m_allDayEvents = checkboxState(calendar.showAllDayEvents());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    m_outer = new QVBoxLayout(content);
    // The side margins are short by highlightBleed so that a row's highlight can reach past the
    // text. Content without such a highlight adds it back, as the calendar groups do, and so lines
    // up with the padding again.
    m_outer->setContentsMargins(contentPaddings.left() - highlightBleed, 0, contentPaddings.right() - highlightBleed,
                                contentPaddings.bottom());
    m_outer->setSpacing(0);
    auto *scroll = new SectionScrollProxy(content, this);
    scroll->setObjectName(QStringLiteral("settingsEventsScroll"));
    layout->addWidget(scroll);

    QPointer<EventsView> self(this);
    // Also reached by the page's own setters, which post this change. They therefore update their
    // member first, since the rows built here read it.
    m_observations.push_back(NotificationCenter::defaultCenter().addObserver(
            CalendarService::preferencesChangedNotification, nullptr, this, [self](const Notification &) {
                if (!self)
                    return;
                ++self->m_calendarChangeCounter;
                self->rebuild();
            }));
    auto fetch = [self] {
        if (!self)
            return;
        if (self->m_profile)
            self->m_profile->fetchUserProfile(false, true);
        // The reply may come after the page has closed, so the callback holds the model and not
        // the page: the sections are still reloaded while the model lives, and nothing is touched
        // once it is gone.
        QPointer<CalendarViewModel> model(self->m_calendar);
        self->api().fetchCalendars([model] {
            if (model)
                model->reloadSections();
        });
    };
    m_observations.push_back(NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("integrationCompleted"), nullptr, this, [fetch](const Notification &) { fetch(); }));
    if (m_calendar) {
        // These three signals renew only the part below the sources. A full rebuild here would
        // replace the sources section in the middle of connecting an account, as that very flow
        // changes the connectors.
        connect(m_calendar, &CalendarViewModel::allSectionsChanged, this, &EventsView::rebuildSections);
        connect(m_calendar, &CalendarViewModel::isMenuBarEnabledChanged, this, &EventsView::rebuildSections);
    }
    if (m_profile)
        connect(m_profile, &Profile::Model::connectorsChanged, this, &EventsView::rebuildSections);
    // Comes after the connections and before the first fetches, so that a change announced by
    // those finds the column in place. The page is not visible yet, so shownChange records the
    // first values without easing them.
    rebuild();
    // On appearance: the profile with its connectors, the sections now and once the list is in.
    if (m_profile)
        m_profile->fetchUserProfile(false, true);
    if (m_calendar)
        m_calendar->reloadSections();
    QPointer<CalendarViewModel> model(m_calendar);
    api().fetchCalendars([model] {
        if (model)
            model->reloadSections();
    });
}

CalendarService &EventsView::service() const
{
    return m_environment.service ? *m_environment.service : CalendarService::shared();
}

CalendarAPIService &EventsView::api() const
{
    return m_environment.api ? *m_environment.api : CalendarAPIService::shared();
}

bool EventsView::anySourceConnected() const
{
    // The desktop calendar is asked first and is enough by itself. Without a profile, the two
    // account providers count as not connected.
    if (CalendarSourcesSection::systemCalendarConnected(service()))
        return true;
    return m_profile
           && (m_profile->isConnected(Authorized::IntegrationProvider::google_calendar)
               || m_profile->isConnected(Authorized::IntegrationProvider::microsoft_outlook));
}

void EventsView::rebuild()
{
    // A new column each time: every row, the sources section included, starts afresh.
    if (m_column) {
        // deleteLater keeps the old column alive until control is back in the event loop, so it is
        // hidden at once. It can't be deleted directly, because a rebuild may have been started by
        // a switch or picker inside it whose handler is still running.
        m_column->hide();
        m_column->deleteLater();
    }
    // Deleting a layout item does not delete its widget, so this only takes out the old column's
    // entry and the stretch. If the stretch stayed, every rebuild would add one more.
    while (QLayoutItem *item = m_outer->takeAt(0))
        delete item;
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("settingsEventsColumn"));
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_sources = new CalendarSourcesSection(m_profile, m_calendar, m_environment.sources, m_column);
    column->addWidget(m_sources);
    // An own container for the sections below the sources, so that rebuildSections can empty it
    // without touching m_sources.
    m_rest = new QWidget(m_column);
    auto *rest = new QVBoxLayout(m_rest);
    rest->setContentsMargins(0, 0, 0, 0);
    rest->setSpacing(16);
    column->addWidget(m_rest);
    m_outer->addWidget(m_column);
    m_outer->addStretch(1);
    rebuildSections();
}

void EventsView::rebuildSections()
{
    // The sections below the sources follow the model and the connectors; the sources section keeps
    // its state (flows in progress) until the next announcement.
    if (!m_rest)
        return;
    QLayout *rest = m_rest->layout();
    clearLayoutLater(rest);
    // With no source connected the container stays empty and only the sources are shown. The test
    // is made anew at each call, so removing the last account takes the sections away.
    if (anySourceConnected()) {
        rest->addWidget(menuBarSection());
        // calendarsSection uses m_calendar without a check of its own, so this condition has to
        // stay in front of the call.
        if (m_calendar && !m_calendar->allSections().isEmpty())
            rest->addWidget(calendarsSection());
    }
}

void EventsView::slideAcrossRebuild(SettingToggle *toggle)
{
    // The switch just flipped slides on in the row built for its new value.
    const bool on = toggle->state() == CheckboxState::on;
    // The object name is the key under which the last shown value is kept, so it must be set
    // before this call and stay the same across rebuilds. shownChange runs even when nothing
    // slides, because it also records the value; equal values mean there is no change to show.
    if (const ShownChange change = shownChange(toggle->objectName(), on); change.from != on)
        toggle->slideFrom(change.from, change.done);
}

QWidget *EventsView::menuBarSection()
{
    auto *section = new Section(localizedKey("settings.events.menubar"), localizedKey("settings.events.menubar.description"));
    section->setObjectName(QStringLiteral("settingsEventsMenuBar"));
    QPointer<EventsView> self(this);
    // Without a calendar model the switch shows off, and the section ends after its first row.
    const CheckboxState enabled = m_calendar ? m_calendar->isMenuBarEnabled() : CheckboxState::off;
    auto *upcoming = new SettingToggle(localizedKey("settings.calendar.upcoming_events"),
                                       localizedKey("settings.calendar.upcoming_events.info"), enabled,
                                       [self](CheckboxState state) {
                                           if (self)
                                               self->setUpcomingEvents(state);
                                       });
    upcoming->setObjectName(QStringLiteral("settingsEventsUpcoming"));
    slideAcrossRebuild(upcoming);
    section->addRow(upcoming);
    // The remaining rows only matter while upcoming events are shown. When the switch is turned,
    // isMenuBarEnabledChanged leads to rebuildSections, which adds or drops them.
    if (enabled != CheckboxState::on)
        return section;
    auto picker = [self](const char *title, const char *info, const QList<EventsChoice> &choices, const QString &selected,
                         void (EventsView::*choose)(const QString &), const char *name) {
        // The label callback keeps a reference to the list, which outlives this method because the
        // three lists passed in are static. A list built on the spot would be gone by the time the
        // picker asks for a label.
        auto *row = new SettingPicker(
                localizedKey(title), localizedKey(info), selected, rawValues(choices),
                [&choices](const QVariant &value) { return choiceLabel(choices, value.toString()); },
                [self, choose](const QVariant &value) {
                    // The page is held weakly, as the picker's callback could outlast it. data()
                    // is needed because QPointer has no operator for calling through a member
                    // pointer.
                    if (self)
                        (self.data()->*choose)(value.toString());
                });
        row->setObjectName(QString::fromLatin1(name));
        return row;
    };
    section->addRow(picker("settings.calendar.event_timing", "settings.calendar.event_timing.info", popUpOptions(),
                           m_popUpTime, &EventsView::choosePopUpTime, "settingsEventsTiming"));
    section->addRow(picker("settings.calendar.display_mode", "settings.calendar.display_mode.info", displayModes(),
                           m_displayMode, &EventsView::chooseDisplayMode, "settingsEventsDisplayMode"));
    section->addRow(picker("settings.calendar.event_range", "settings.calendar.event_range.info", eventRanges(),
                           m_eventRange, &EventsView::chooseEventRange, "settingsEventsRange"));
    // This switch and the next show the page's own members and not the service's values, so a
    // rebuilt row has the state the user has just chosen.
    auto *merge = new SettingToggle(localizedKey("settings.calendar.merge_duplicates"),
                                    localizedKey("settings.calendar.merge_duplicates.info"), m_mergeEvents,
                                    [self](CheckboxState state) {
                                        if (self)
                                            self->setMergeDuplicates(state);
                                    });
    merge->setObjectName(QStringLiteral("settingsEventsMerge"));
    slideAcrossRebuild(merge);
    section->addRow(merge);
    auto *allDay = new SettingToggle(localizedKey("settings.calendar.include_allday_events"),
                                     localizedKey("settings.calendar.include_allday_events.info"), m_allDayEvents,
                                     [self](CheckboxState state) {
                                         if (self)
                                             self->setAllDayEvents(state);
                                     });
    allDay->setObjectName(QStringLiteral("settingsEventsAllDay"));
    slideAcrossRebuild(allDay);
    section->addRow(allDay);
    return section;
}

// Tells a newly built row which look to start from and how much of the change has already passed.
// Suppose a key goes from false to true: the first call returns {false, 0}, a rebuild after half
// of calendarChangeSeconds returns {false, 0.5}, and one after the full time {true, 1}. An easing
// thus goes on across rebuilds instead of starting over. A key seen for the first time returns its
// value with 1, so new rows appear at rest.
EventsView::ShownChange EventsView::shownChange(const QString &key, bool value)
{
    // Hidden, or under reduced motion, a change is there at once.
    const bool eases = isVisible() && !Motion::isReduced();
    const QDateTime now = Clock::shared().now();
    // The previous value has to be compared before the insert below overwrites it; the iterator
    // must not be used after that insert.
    const auto before = m_shownValues.constFind(key);
    // A second flip during a running change replaces the entry, so the row then starts from the
    // full look of the value just left, with its time counted from zero.
    if (eases && before != m_shownValues.cend() && *before != value)
        m_changes.insert(key, {*before, now});
    m_shownValues.insert(key, value);
    if (const auto change = m_changes.constFind(key); change != m_changes.cend()) {
        // Milliseconds are turned into seconds and then into a share of the whole change. The
        // lower bound keeps the share at 0 if the clock has been set back in the meantime.
        const double done = std::max(0.0, change->second.msecsTo(now) / 1000.0 / calendarChangeSeconds);
        if (eases && done < 1 && change->first != value)
            return {change->first, done};
        // Reached when the change has run its time, but also when the page is hidden or motion is
        // reduced, so that an interrupted change is dropped and not resumed when the page shows
        // again.
        m_changes.erase(change);
    }
    return {value, 1};
}

QWidget *EventsView::calendarsSection()
{
    auto *section = new Section(localizedKey("settings.events.calendars"), localizedKey("settings.events.calendars.description"));
    section->setObjectName(QStringLiteral("settingsEventsCalendars"));
    auto *groups = new QWidget(section);
    auto *groupsLayout = new QVBoxLayout(groups);
    // Gives back the highlightBleed that the page's side margins leave out, so that the calendar
    // rows line up with the page's padding.
    groupsLayout->setContentsMargins(highlightBleed, 0, highlightBleed, 0);
    groupsLayout->setSpacing(12);
    QPointer<EventsView> self(this);
    // Runs `apply` with the eased share (0 to 1) of the way from the old look to the new, `done` of
    // the way already behind it.
    const auto ease = [](double done, QObject *owner, const char *key, std::function<void(double)> apply) {
        // The animation itself runs linearly and the curve is applied to the whole way, so a
        // resumed change keeps its pace. With done at 0.25 the first look is at 0.125; halfway
        // through the remaining time the position is 0.25 + 0.75 * 0.5 = 0.625, which the curve
        // turns into about 0.72.
        const QEasingCurve curve(QEasingCurve::InOutQuad);
        // Sets the starting look at once; otherwise the new row could be painted in its final look
        // before the first step of the animation.
        apply(curve.valueForProgress(done));
        Motion::animate(owner, key, calendarChangeSeconds * (1 - done), QEasingCurve::Linear,
                        [done, curve, apply](double v) { apply(curve.valueForProgress(done + (1 - done) * v)); });
    };
    for (const CheckboxListSection &group : m_calendar->allSections()) {
        auto *block = new QWidget(groups);
        auto *blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(4);
        QLabel *title = settingsLabel(CalendarItem::sourceTitle(group.title).toUpper(), 10, QFont::Medium, block);
        QFont titleFont = title->font();
        titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        title->setFont(titleFont);
        QPalette titlePalette = title->palette();
        titlePalette.setColor(QPalette::WindowText, paletteColor(ColorToken::textTertiary));
        title->setPalette(titlePalette);
        blockLayout->addWidget(title);
        auto *rows = new QVBoxLayout;
        rows->setSpacing(0);
        for (const CheckboxListItem &item : group.items) {
            // A calendar the model has no state for counts as off, and so does every state other
            // than on.
            const bool enabled = m_calendar->calendarStates().value(item.id, CheckboxState::off) == CheckboxState::on;
            const bool hidden = m_calendar->hiddenCalendarIds().contains(item.id);
            // A calendar hidden, shown or switched eases its row to the new look.
            const ShownChange hiding = shownChange(QStringLiteral("hidden:") + item.id, hidden);
            // The prefix keeps the two values of one calendar apart in shownChange; with the bare
            // id, hiding a calendar would look like switching it.
            const ShownChange switching = shownChange(QStringLiteral("enabled:") + item.id, enabled);
            const bool wasHidden = hiding.from;
            const bool wasEnabled = switching.from;
            auto *row = new QWidget(block);
            row->setObjectName(QStringLiteral("settingsEventsCalendar"));
            row->setProperty("calendarId", item.id);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 10, 0, 10);
            rowLayout->setSpacing(8);
            rowLayout->addWidget(new ColorDot(8, item.indicatorColor, row));
            QLabel *name = settingsLabel(item.title, 13, QFont::Normal, row);
            const auto ink = [](bool on) { return paletteColor(on ? ColorToken::text : ColorToken::textMuted); };
            QPalette namePalette = name->palette();
            // The row gets its final colour first. If the calendar was just switched, the easing
            // below puts the old colour back straight away and moves on from there.
            namePalette.setColor(QPalette::WindowText, ink(enabled));
            name->setPalette(namePalette);
            if (wasEnabled != enabled) {
                // A rebuild can delete the row while its easing still runs, so the step holds the
                // label weakly and does nothing once it is gone.
                QPointer<QLabel> label(name);
                const QColor from = ink(wasEnabled);
                const QColor to = ink(enabled);
                ease(switching.done, name, "calendarInk", [label, from, to](double v) {
                    if (!label)
                        return;
                    QPalette palette = label->palette();
                    palette.setColor(QPalette::WindowText, Motion::mixed(from, to, v));
                    label->setPalette(palette);
                });
            }
            rowLayout->addWidget(name);
            rowLayout->addSpacing(12);
            rowLayout->addStretch(1);
            auto *eye = new EyeButton(hidden, row);
            eye->setObjectName(QStringLiteral("settingsEventsCalendarEye"));
            // A screen reader names the eye and the switch by their calendar (both were nameless).
            eye->setAccessibleName(QStringLiteral("%1: %2").arg(item.title, eye->toolTip()));
            // A copy, because `item` refers to an entry of the loop's list while the click and
            // switch handlers run long after the loop.
            const QString id = item.id;
            connect(eye, &QAbstractButton::clicked, this, [self, id] {
                if (self)
                    self->toggleHidden(id);
            });
            rowLayout->addWidget(eye);
            auto *toggle = new SettingsSwitch(row);
            toggle->setObjectName(QStringLiteral("settingsEventsCalendarSwitch"));
            toggle->setAccessibleName(item.title);
            toggle->setOn(enabled);
            if (wasEnabled != enabled)
                toggle->slideFrom(wasEnabled, switching.done);
            // Connected only after setOn and slideFrom, so that building the row cannot reach
            // setCalendarEnabled as if the user had flipped the switch.
            connect(toggle, &SettingsSwitch::switched, this, [self, id](bool on) {
                if (self)
                    self->setCalendarEnabled(id, checkboxState(on));
            });
            rowLayout->addWidget(toggle);
            const auto dim = [](bool isHidden) { return isHidden ? 0.5 : 1.0; };
            // The effect is needed while the calendar is hidden and also during the way back to
            // shown. A shown row at rest has none and is painted directly.
            if (hidden || wasHidden != hidden) {
                auto *effect = new QGraphicsOpacityEffect(row);
                effect->setOpacity(dim(hidden));
                // The row owns the effect from here on and deletes it when another one, or none,
                // is set.
                row->setGraphicsEffect(effect);
            }
            if (wasHidden != hidden) {
                QPointer<QWidget> dimmed(row);
                // Hiding goes from 1.0 to 0.5, so the row is at 0.75 when v is 0.5; showing runs
                // the same way back.
                const double from = dim(wasHidden);
                const double to = dim(hidden);
                ease(hiding.done, row, "calendarDim", [dimmed, from, to, hidden](double v) {
                    if (!dimmed)
                        return;
                    // Looked up again at each step and not captured, since the last step of
                    // showing a calendar deletes the effect and a kept pointer would then be
                    // dangling.
                    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(dimmed->graphicsEffect());
                    if (!effect)
                        return;
                    effect->setOpacity(from + (to - from) * v);
                    // Once fully shown, the row drops the effect and with it the detour through an
                    // off-screen picture. A hidden row keeps it, as the effect is what holds the
                    // row at half opacity.
                    if (v >= 1 && !hidden)
                        dimmed->setGraphicsEffect(nullptr);
                });
            }
            rows->addWidget(row);
            rows->addWidget(line(block));
        }
        blockLayout->addLayout(rows);
        groupsLayout->addWidget(block);
    }
    section->addRow(groups);
    return section;
}

void EventsView::setUpcomingEvents(CheckboxState state)
{
    // Unlike the setters below, this one stores and posts nothing itself: the model takes the
    // state, and the page follows through isMenuBarEnabledChanged.
    if (m_calendar)
        m_calendar->setMenuBarEnabled(state);
    track("Toggle Menu Bar Events", switchAction(state), analytics::AppConfig::menubar_events);
}

void EventsView::choosePopUpTime(const QString &raw)
{
    // The member is set first, the service next and the announcement last. The page rebuilds on
    // that announcement and reads m_popUpTime for its picker, so posting earlier would show the
    // old choice.
    m_popUpTime = choiceOrDefault(popUpOptions(), raw, "quoter");
    service().setEventPopUpOption(m_popUpTime);
    CalendarService::postCalendarPreferencesChanged();
    track("Change Event Timing", analytics::UserAction::select, analytics::AppConfig::events_appearance,
          choiceLabel(popUpOptions(), m_popUpTime));
}

void EventsView::chooseDisplayMode(const QString &raw)
{
    m_displayMode = choiceOrDefault(displayModes(), raw, "medium");
    // Stored before the announcement, so that whoever reads the preference in response finds the
    // new mode.
    storeCalendarPreference("calendarMenuBarDisplayMode", m_displayMode);
    CalendarService::postCalendarPreferencesChanged();
    track("Change Display Mode", analytics::UserAction::select, analytics::AppConfig::events_appearance,
          choiceLabel(displayModes(), m_displayMode));
}

void EventsView::chooseEventRange(const QString &raw)
{
    // The checked name is what gets stored, while the event carries its label: "two" is stored and
    // "Next Two Days" is sent.
    m_eventRange = choiceOrDefault(eventRanges(), raw, "week");
    storeCalendarPreference("calendarEventRangeTimeInterval", m_eventRange);
    CalendarService::postCalendarPreferencesChanged();
    track("Change Event Range", analytics::UserAction::select, analytics::AppConfig::events_range,
          choiceLabel(eventRanges(), m_eventRange));
}

void EventsView::setMergeDuplicates(CheckboxState state)
{
    m_mergeEvents = state;
    // Stored as a plain bool, true only for on. The member keeps the CheckboxState itself for the
    // switch of the next rebuild.
    storeCalendarPreference("calendarMergeDuplicates", state == CheckboxState::on);
    CalendarService::postCalendarPreferencesChanged();
    track("Toggle Merge Duplicates", switchAction(state), analytics::AppConfig::merge_events);
}

void EventsView::setAllDayEvents(CheckboxState state)
{
    m_allDayEvents = state;
    // As with merging duplicates, the value is written before the post and the member set before
    // both, because the rebuilt row reads m_allDayEvents.
    storeCalendarPreference("showAllDayEvents", state == CheckboxState::on);
    CalendarService::postCalendarPreferencesChanged();
    track("Toggle All-Day Events", switchAction(state), analytics::AppConfig::include_allday_events);
}

void EventsView::toggleHidden(const QString &calendarId)
{
    // The new state is the opposite of what the model lists now, not of what the clicked eye
    // shows.
    const bool hidden = m_calendar && m_calendar->hiddenCalendarIds().contains(calendarId);
    service().setCalendarHidden(calendarId, !hidden);
    // The model has to read the hidden ids again before the announcement; otherwise the rows
    // rebuilt by it would still show the old state and a further click would repeat the same
    // change.
    if (m_calendar)
        m_calendar->reloadHiddenCalendarIds();
    CalendarService::postCalendarPreferencesChanged();
}

void EventsView::setCalendarEnabled(const QString &calendarId, CheckboxState state)
{
    // The model is the only receiver: nothing is stored, announced or tracked here, and without a
    // model the call has no effect.
    if (m_calendar)
        m_calendar->setCalendar(calendarId, state);
}

QWidget *eventsPage(RootView &root)
{
    // Built without a parent, so it belongs to whoever places it in a layout or window. The view
    // copes with a null profile, and it holds the profile and the calendar model without owning
    // them.
    return new EventsView(root.profileModel(), &root.calendarViewModel());
}

} // namespace murvane::Settings
