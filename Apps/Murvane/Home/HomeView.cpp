// The Home tab: the centred column, the choice between the welcome checklist and the page, the
// header and the setup bars, the empty and populated content, the overlays and the minute clock.
#include "Murvane/Home/HomeView.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/Calendar/CalendarScheduleViewModel.h"
#include "Murvane/Home/HomeAnalytics.h"
#include "Murvane/Home/HomeAskDock.h"
#include "Murvane/Home/HomeCards.h"
#include "Murvane/Home/HomeCelebration.h"
#include "Murvane/Home/HomeLabels.h"
#include "Murvane/Home/HomeSchedule.h"
#include "Murvane/Home/HomeSetupBars.h"
#include "Murvane/Home/HomeTexts.h"
#include "Murvane/Home/HomeWelcomeChecklist.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/Components/Toast/ToastPresentation.h"
#include "MurvaneUI/FontStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include <algorithm>
#include <limits>

namespace murvane::Home {

namespace HomeViewFile {

// The label starts with no text; updateHeader fills it in. Sizes up to 10 get extra letter
// spacing, so in the page header the date line at 10 is spaced by 0.8 pixels and the greeting at
// 22 keeps the font's own spacing.
QLabel *headerLabel(double size, QFont::Weight weight, ColorToken colour, QWidget *parent)
{
    QLabel *label = homeLabel(QString(), size, weight, colour, parent);
    if (size <= 10) {
        // The change is made on a copy of the font, so nothing shows until setFont hands it back.
        QFont font = label->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        label->setFont(font);
    }
    return label;
}

// A stack of a section's header and its content, 8 apart.
QWidget *sectionStack(QWidget *parent, const QList<QWidget *> &children)
{
    auto *stack = new QWidget(parent);
    auto *layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *child : children) {
        // Headers and cards are made without a parent and the stack takes them here. clearLayout
        // deletes just the stack, and they go with it.
        child->setParent(stack);
        layout->addWidget(child);
    }
    return stack;
}

// The record card's icon: a soft accent square with a dot.
class RecordIcon : public QWidget
{
public:
    explicit RecordIcon(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel, from 0.5 to 43.5 in the 44-pixel square, so that the 1-pixel
        // outline falls on whole pixels and is not cut off at the edge.
        const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(paletteColor(ColorToken::accent, 0.3), 1));
        painter.setBrush(paletteColor(ColorToken::accent, 0.12));
        painter.drawRoundedRect(inside, 12, 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(ColorToken::accent));
        // The dot is centred by hand: 16 + 12 + 16 = 44. Its numbers must change along with the
        // fixed size.
        painter.drawEllipse(QRectF(16, 16, 12, 12));
    }
};

// Takes every click over the page while the ask panel is open, and closes it. It fades in and out
// with the panel's spring; once the panel closes, clicks go through to the page at once.
class Scrim : public QWidget
{
public:
    // Starts hidden and at opacity 0, in agreement with m_shown being false; the first
    // setShown(true) fades in from there.
    Scrim(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
        , m_fade(new QGraphicsOpacityEffect(this))
    {
        setObjectName(QStringLiteral("homeAskScrim"));
        m_fade->setOpacity(0);
        setGraphicsEffect(m_fade);
        hide();
    }

    void setShown(bool shown)
    {
        // placeOverlays calls this on each resize and each frame change of the dock. Without this
        // test every such call would start the fade again.
        if (shown == m_shown)
            return;
        m_shown = shown;
        // Set before the fade starts, because the widget stays visible until the spring has ended
        // and would go on catching clicks for that long.
        setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
        if (shown)
            show();
        // The fade begins at the opacity of the moment, so a panel closed halfway through opening
        // does not jump. Closing at 0.4, for instance, a spring value of 0.5 gives 0.4 + (0 - 0.4)
        // * 0.5 = 0.2.
        const double from = m_fade->opacity();
        const double to = shown ? 1.0 : 0.0;
        QPointer<Scrim> self(this);
        Motion::spring(this, "askScrimFade", HomeAskDock::openSpring, [self, from, to](double value) {
            if (!self)
                return;
            // A spring's value may swing past 1, and the clamp keeps the opacity in its range:
            // opening from 0, a value of 1.05 still gives 1.
            self->m_fade->setOpacity(std::clamp(from + (to - from) * value, 0.0, 1.0));
            // m_shown is read again at the end, not captured: a scrim that was asked to show in
            // the meantime must not be hidden by a closing fade that finishes late.
            if (value >= 1 && !self->m_shown)
                self->hide();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Black at a thousandth: nothing a person sees, yet every point of it takes the click.
        QPainter(this).fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.001f));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepting the press ends it here; an ignored one would travel on to the parent, the Home
        // view.
        event->accept();
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    QGraphicsOpacityEffect *m_fade;
    bool m_shown = false;
};

// Shared by joinMeeting and openEvent, which both act from the Home page, so the placement is
// fixed. The feature may be empty, as it is when an event is just opened.
void trackCalendarEvent(const char *info, std::optional<analytics::AppFeature> feature, analytics::UserAction action,
                        const HelperCalendarEvent &event)
{
    analytics::AppCalendar input{.meta = analytics::Meta{QString::fromUtf8(info), Version(3, 5, 0)}};
    input.feature = feature;
    input.placement = analytics::Placement::home;
    input.action = action;
    input.calendarEvent = event.analyticsEvent();
    AnalyticsTracker::trackEvent(AnalyticsEvent::appCalendar(input));
}

// Empties the layout down to its last item but leaves the widget given as keep alive and still a
// child of its parent. The caller must hide that one itself, since it stays where it was until it
// is added again.
void clearLayout(QLayout *layout, QWidget *keep)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget(); widget && widget != keep) {
            // Old pieces go in a later turn: a button of theirs may be what asked for the rebuild.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt gives the item to the caller, so it is deleted here. Deleting the item does not
        // delete the widget it held.
        delete item;
    }
}

} // namespace HomeViewFile

using namespace HomeViewFile;

// Builds the fixed frame once: band, page, column, models, connections, dock and clock. Everything
// inside the column is made by rebuild, which is called last because it needs the column's layout,
// the tips, the action items model and the dock. The column stays hidden until revealWhenSettled.
HomeView::HomeView(Options options, QWidget *parent)
    : QScrollArea(parent)
    , m_options(std::move(options))
    , m_now(Clock::shared().now())
{
    setObjectName(QStringLiteral("homeView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A child of the scroll view itself and not of the page, so it stays put while the page
    // scrolls. placeOverlays lays it over the room that the viewport margin leaves at the bottom.
    m_band = new QWidget(this);
    m_band->setObjectName(QStringLiteral("homeAskBand"));
    m_band->setAutoFillBackground(true);
    m_band->hide();

    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("homePage"));
    m_page->setAutoFillBackground(true);
    applyPageBackground();
    auto *row = new QHBoxLayout(m_page);
    // The page never gets less than its content needs: the scroll view scrolls instead.
    row->setSizeConstraint(QLayout::SetMinimumSize);
    row->setContentsMargins(32, 40, 32, 32);
    // The stretches 1, 100 and 1 give the column nearly all the width, about 98 of every 100
    // pixels, until it reaches its maximum. From there the rest is shared by the two equal sides,
    // which centres it.
    row->addStretch(1);
    m_column = new QWidget(m_page);
    m_column->setObjectName(QStringLiteral("homeColumn"));
    m_column->setMaximumWidth(columnWidth);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_column, 100);
    row->addStretch(1);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(28);
    // Shown whole once its first answers are in (revealWhenSettled).
    m_column->hide();
    setWidget(m_page);

    // One model serves the section on the page and the popup. It belongs to the view and outlives
    // the rebuilds.
    m_actionItems = new HomeActionItemsModel(m_options.completedStore, this);
    QPointer<HomeView> self(this);
    // The facts are passed as a function, so the tips read the application's state at the time
    // they ask, not as it was when the view was made.
    m_tips = new HomeTips([this] { return tipFacts(); },
                          {.openUpdates = [] { Workspace::shared().openUrl(AppURLs::webURL(QStringLiteral("updates"))); },
                           .openSettings =
                                   [self](const QString &category) {
                                       if (self && self->m_options.openSettings)
                                           self->m_options.openSettings(category);
                                   },
                           .showTemplates =
                                   [self] {
                                       if (self && self->m_options.router)
                                           self->m_options.router->setSelectedSidebarSection(SidebarSection::templates);
                                   },
                           .importFile =
                                   [self] {
                                       if (self && self->m_options.onImport)
                                           self->m_options.onImport();
                                   }},
                          this);
    m_tips->setObjectName(QStringLiteral("tips"));
    connect(m_tips, &HomeTips::currentTipChanged, this, [this] {
        // A retired tip's card leaves with a 0.2 s ease-out (it fades and folds up) before the
        // page is laid out again without it.
        auto *card = m_column ? m_column->findChild<HomeTipCard *>(QStringLiteral("homeTipCard")) : nullptr;
        // Three cases need no leaving animation: another tip takes the place, the page has no
        // card, or the card is not on screen. The queued rebuild then makes the change in one
        // step.
        if (m_tips->currentTip() || !card || !card->isVisible()) {
            scheduleRebuild();
            return;
        }
        // The height is taken before the folding starts, since the card's own height shrinks with
        // each step. A card 80 high is limited to 60 at a quarter of the way: 80 * (1 - 0.25).
        const int height = card->height();
        QPointer<HomeView> self(this);
        QPointer<HomeTipCard> leaving(card);
        Motion::fade(card, 0, 0.2, QEasingCurve::OutQuad);
        Motion::animate(card, "tipLeave", 0.2, QEasingCurve::OutQuad, [self, leaving, height](double t) {
            if (leaving)
                leaving->setMaximumHeight(int(std::lround(height * (1 - t))));
            if (t >= 1 && self)
                self->scheduleRebuild();
        });
    });

    if (HomeSetupModel *setup = m_options.setupModel) {
        connect(setup, &HomeSetupModel::presentationChanged, this, [this] {
            // The tip is chosen first, because rebuild reads currentTip for the page it lays out.
            // If the choice queued a rebuild of its own, the direct call below clears the flag and
            // the queued one does nothing.
            m_tips->refresh(m_options.setupModel->presentation());
            rebuild();
        });
        connect(setup, &HomeSetupModel::completedChanged, this, &HomeView::scheduleRebuild);
        connect(setup, &HomeSetupModel::debugForceEmptyChanged, this, &HomeView::scheduleRebuild);
        connect(setup, &HomeSetupModel::celebratingCompletionChanged, this, [this] {
            // The signal tells of a change in either direction, and the celebration starts just
            // when the value is now true.
            if (m_options.setupModel->celebratingCompletion())
                showCelebration();
        });
    }
    // A new user changes the greeting alone, so the header's text is set in place and the page is
    // not made again.
    if (m_options.profile)
        connect(m_options.profile, &Profile::Model::userChanged, this, &HomeView::updateHeader);
    if (m_options.calendar)
        connect(m_options.calendar, &CalendarScheduleViewModel::groupedEventsChanged, this, &HomeView::scheduleRebuild);
    if (m_options.templates)
        connect(m_options.templates, &TemplatesViewModel::templatesChanged, this, &HomeView::scheduleRebuild);
    if (m_options.recordings) {
        connect(m_options.recordings, &Recordings::ViewModel::isLoadedRecordingsChanged, this, &HomeView::scheduleRebuild);
        // A change in the number of recordings may switch the page between empty and populated, so
        // it asks for a full rebuild. A change of version goes to previewsChanged, which can often
        // replace the recent notes alone.
        if (Recordings::List<Recordings::Preview> *previews = m_options.recordings->previews()) {
            connect(previews, &Recordings::ListModel::countChanged, this, &HomeView::scheduleRebuild);
            connect(previews, &Recordings::ListModel::versionChanged, this, &HomeView::previewsChanged);
        }
    }
    // The start button takes its enabled state when it is made, so the page has to be built again
    // when a recording begins or ends.
    if (GlobalViewModel::hasShared())
        connect(&GlobalViewModel::shared(), &GlobalViewModel::isRecordingInProgressChanged, this,
                &HomeView::scheduleRebuild);

    // The scrim and the dock are made together: code that has found m_dock set uses m_scrim
    // without a test of its own. Without a chat there is neither, and rebuild leaves no room for
    // the bar.
    if (m_options.chat) {
        m_scrim = new Scrim([this] { setAskOpen(false); }, this);
        m_dock = new HomeAskDock({.chat = *m_options.chat, .collapsedWidth = columnWidth, .router = m_options.router}, this);
        connect(m_dock, &HomeAskDock::openChanged, this, [this](bool open) {
            // The scrim's class is known in this source alone, so m_scrim is cast back to it here
            // and in placeOverlays. It must not be given a widget of another class.
            static_cast<Scrim *>(m_scrim)->setShown(open);
            placeOverlays();
        });
        connect(m_dock, &HomeAskDock::frameChanged, this, &HomeView::placeOverlays);
    }
    m_clock = Scheduler::shared().scheduleRepeating(clockInterval, [this] { tick(); }, this);
    rebuild();
}

HomeView::~HomeView()
{
    // The repeating job calls tick on this view, so it ends with it.
    if (m_clock)
        Scheduler::shared().cancel(*m_clock);
}

// Tells whether the user is working in this view's window. No active window at all, as when
// another application is in front, gives false, and so does a hidden or minimised window.
bool HomeView::isWindowActive() const
{
    const QWidget *window = this->window();
    if (!window || !window->isVisible() || (window->windowState() & Qt::WindowMinimized))
        return false;
    // A dialog of the window's own keeps it active.
    for (const QWidget *active = QApplication::activeWindow(); active; active = active->parentWidget()) {
        // The walk goes from the active window up through its parents: a dialog whose parent chain
        // leads to this window ends here with true.
        if (active == window)
            return true;
    }
    return false;
}

void HomeView::tick()
{
    // While the window is not the active one (another application's is, or it is hidden or
    // minimised) the clock stands still; it catches up when the window is active again.
    if (!isWindowActive())
        return;
    // The header takes the new time at once; the rest of the page, whose meetings depend on m_now,
    // follows in a queued rebuild. Besides the repeating clock, this runs when the window or the
    // view is shown, when the window's state changes and when it becomes active.
    const QDateTime previous = m_now;
    m_now = Clock::shared().now();
    updateHeader();
    if (m_now != previous)
        scheduleRebuild();
}

bool HomeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow
        && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show))
        tick();
    // The base class must see the event too: QScrollArea watches its own page through this same
    // filter to keep the scroll bars in step with the page's size.
    return QScrollArea::eventFilter(watched, event);
}

bool HomeView::isAskOpen() const
{
    return m_dock && m_dock->isOpen();
}

// Chooses between the empty and the populated content. One recording is enough to fill the page;
// without any, a timed event in the calendar does it. With neither recordings nor a calendar the
// page is empty.
bool HomeView::isHomeEmpty() const
{
    // The first test asks whether a value is set at all, and the value itself is then the answer:
    // a forced false shows the populated page even when there is nothing to put on it.
    if (m_options.setupModel && m_options.setupModel->debugForceEmpty())
        return *m_options.setupModel->debugForceEmpty();
    const Recordings::List<Recordings::Preview> *previews
            = m_options.recordings ? m_options.recordings->previews() : nullptr;
    if (previews && !previews->recordings().isEmpty())
        return false;
    return !m_options.calendar || timedEvents(m_options.calendar->groupedEvents(), m_now).isEmpty();
}

namespace HomeViewFile {

// The schedule keeps the events as the calendars give them; their meeting links are recognised here.
HelperCalendarEvent withLinks(const HelperCalendarEvent &event)
{
    // Conference data that is already there is kept; the event is searched for links just when it
    // has none.
    return event.conferenceData.isEmpty() ? event.withConferenceData() : event;
}

} // namespace HomeViewFile

std::optional<HelperCalendarEvent> HomeView::nextMeeting() const
{
    if (!m_options.calendar)
        return std::nullopt;
    const std::optional<HelperCalendarEvent> next = currentOrUpcomingEvent(m_options.calendar->groupedEvents(), m_now, 3600);
    // The links are added here so that the meeting card's callbacks carry them: joinMeeting opens
    // nothing for an event without conference data.
    return next ? std::optional(withLinks(*next)) : std::nullopt;
}

QList<HelperCalendarEvent> HomeView::laterTodayEvents() const
{
    if (!m_options.calendar)
        return {};
    // Uses the same m_now as nextMeeting, so the meeting card and the rows under it describe the
    // same moment, even while the clock stands still in an inactive window.
    QList<HelperCalendarEvent> events = remainingEvents(m_options.calendar->groupedEvents(), nextMeeting(), m_now);
    for (HelperCalendarEvent &event : events)
        event = withLinks(event);
    return events;
}

QList<Recordings::Preview *> HomeView::recentNotes() const
{
    const Recordings::List<Recordings::Preview> *previews
            = m_options.recordings ? m_options.recordings->previews() : nullptr;
    // The first three in the list's own order, or fewer if there are fewer. The previews belong to
    // the recordings list, not to the caller.
    return previews ? previews->recordings().mid(0, 3) : QList<Recordings::Preview *>();
}

// Makes a text that changes when the action items may have changed: the id and version of each
// recent recording that has tasks, such as "a:3,b:1". If recording a moves to version 4 the text
// differs and the items are read again. It is empty when there is nothing to read.
QString HomeView::actionItemsKey() const
{
    const Recordings::List<Recordings::Preview> *previews
            = m_options.recordings ? m_options.recordings->previews() : nullptr;
    if (!previews)
        return {};
    // Reads the clock afresh instead of m_now, which stands still while the window is not active.
    const QDateTime since = Clock::shared().now().addSecs(-HomeActionItemsModel::lookback);
    QStringList parts;
    // Its count first: the cheaper test, and most previews of a long history fail it.
    const qint64 sinceMs = since.toMSecsSinceEpoch();
    for (const Recordings::Preview *preview : previews->recordings())
        if (preview->tasks().value_or(0) >= 1 && preview->date().toMSecsSinceEpoch() > sinceMs)
            parts.append(preview->id() + QLatin1Char(':') + QString::number(preview->version()));
    return parts.join(QLatin1Char(','));
}

// Reads the action items again when the key has changed since the last read. It is called on each
// show and on each change of a preview, so an unchanged key must cost no reload.
void HomeView::reloadActionItemsIfNeeded()
{
    const QString key = actionItemsKey();
    // The flag is needed besides the key: with no action items the first key is empty, just like
    // the stored one before any load, and the first read would be skipped.
    if (m_actionItemsLoaded && key == m_actionItemsKey)
        return;
    // Both are stored before the work starts, so a second call while the read is under way finds
    // the same key and does not start another.
    m_actionItemsLoaded = true;
    m_actionItemsKey = key;
    QPointer<HomeActionItemsModel> model(m_actionItems);
    QPointer<HomeView> self(this);
    runDetached([model, self]() -> QCoro::Task<void> {
        if (!model)
            co_return;
        auto reloading = model->reload();
        co_await std::move(reloading);
        // The view may have been closed while the read was waiting, so it is tested again after
        // the wait and before its fields are touched.
        if (!self)
            co_return;
        self->m_actionItemsSettled = true;
        self->revealWhenSettled();
    });
}

// Says whether the first page can be shown without pieces popping in afterwards. The welcome
// checklist needs none of the answers below. For the page the recordings must be loaded, the day's
// meetings known, and the action items read if there are any.
bool HomeView::isSettled() const
{
    const HomeSetupModel *setup = m_options.setupModel;
    if (setup && setup->presentation().kind == HomeSetupPresentation::Kind::welcome)
        return true;
    if (m_options.recordings && !m_options.recordings->isLoadedRecordings())
        return false;
    if (!isTodayKnown())
        return false;
    // The recent notes' action items, when there are any to read.
    return m_actionItemsSettled || actionItemsKey().isEmpty();
}

void HomeView::revealWhenSettled()
{
    // Runs once with effect: either the answers are in or the longest wait is over. It may be
    // called at any time and as often as needed.
    if (m_revealed || !(m_waitedLongEnough || isSettled()))
        return;
    // Set before the rebuild below, which ends by calling this method again; the flag makes that
    // inner call return at once.
    m_revealed = true;
    // Laid out with what is there now, in this turn: the first frame shows the page whole.
    if (m_rebuildQueued)
        rebuild();
    m_column->show();
}

// Collects what the tips need to decide. A model that was not given leaves its facts at their
// defaults, so the tips need not know which models exist.
HomeTipFacts HomeView::tipFacts() const
{
    HomeTipFacts facts;
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty())
        facts.shortVersion = version;
    if (m_options.recordings) {
        facts.recordingsLoaded = m_options.recordings->isLoadedRecordings();
        if (const auto *previews = m_options.recordings->previews())
            facts.previewCount = int(previews->recordings().size());
    }
    // Some calendar account is connected: Google, Outlook or the desktop's calendars.
    if (m_options.calendar) {
        const std::map<CalendarProvider, bool> connections = m_options.calendar->calendarConnections();
        // An empty set of connections gives false, and one connected provider is enough for true.
        facts.calendarConnected = std::any_of(connections.begin(), connections.end(),
                                              [](const auto &connection) { return connection.second; });
    }
    facts.autoRecordingEnabled = Notifications::Defaults::Autorecording::stored().enabled;
    facts.templatesEmpty = !m_options.templates || m_options.templates->templates().isEmpty();
    facts.hasConnectedIntegration = m_options.profile && m_options.profile->hasConnectedIntegrations();
    // The stored count is a 64-bit number and the fact is an int. The clamp turns a negative count
    // into 0 and one of 5,000,000,000 into 2,147,483,647 where a plain cast could wrap.
    facts.manualRecordingCount = int(std::clamp<qint64>(RecordingPreferences::manualRecordingCount().value(), 0,
                                                        std::numeric_limits<int>::max()));
    return facts;
}

void HomeView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // The view can be moved to another window. The filter is taken off the old one and put on the
    // new one, so that just the window it is in now drives tick.
    if (QWidget *window = this->window(); window != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        window->installEventFilter(this);
    }
    tick();
    placeOverlays();
    reloadActionItemsIfNeeded();
    // A window restored from the dock or the taskbar shows its page again: the page did not newly
    // come on screen, so it is not refreshed or counted as opened.
    if (event->spontaneous())
        return;
    // The fallback for answers that do not come: after the longest wait the page is shown with
    // what it has. A timer that fires after the page was revealed does nothing, since
    // revealWhenSettled returns.
    if (!m_revealed && !m_waitedLongEnough) {
        QPointer<HomeView> self(this);
        Scheduler::shared().schedule(
                longestWait,
                [self] {
                    if (!self)
                        return;
                    self->m_waitedLongEnough = true;
                    self->revealWhenSettled();
                },
                this);
    }
    if (!m_options.setupModel)
        return;
    // The setup is refreshed before anything reads its presentation: the tips, the celebration
    // test and the tracked metadata below all depend on it.
    m_options.setupModel->refresh();
    if (m_options.calendar)
        m_options.calendar->refresh(false);
    m_tips->refresh(m_options.setupModel->presentation());
    // Catches a celebration that is already under way when the view comes on screen.
    // showCelebration makes no second overlay if one is there.
    if (m_options.setupModel->celebratingCompletion())
        showCelebration();
    trackHomeNavigation({"Open Home", analytics::AppFeature::home, analytics::UserAction::open, analytics::AppTab::home,
                         openHomeMetadata(isHomeEmpty(), m_options.setupModel->presentation())});
}

void HomeView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    placeOverlays();
}

// Lays out all that floats over the page. It may be called at any time: on a resize, on a change
// of the dock, when shown and during a rebuild. The geometry is worked out from the view's size,
// not the page's, so scrolling does not move it.
void HomeView::placeOverlays()
{
    const bool welcome = m_options.setupModel
            && m_options.setupModel->presentation().kind == HomeSetupPresentation::Kind::welcome;
    const QMargins margins = viewportMargins();
    // With a view 700 high and a bottom margin of 80, the band begins at 620 and is 80 high. With
    // no margin it has no height.
    m_band->setGeometry(0, height() - margins.bottom(), width(), margins.bottom());
    if (m_dock) {
        m_dock->setVisible(!welcome);
        // A panel left open when the welcome checklist comes back is closed as well as hidden, so
        // that it does not stand open when the page returns.
        if (welcome && m_dock->isOpen())
            m_dock->closePanel();
        const QSize size = m_dock->sizeFor(this->size());
        // Centred across and 14 above the lower edge. In a view of 800 by 600 a dock of 500 by 60
        // goes to x = (800 - 500) / 2 = 150 and y = 600 - 14 - 60 = 526.
        m_dock->setGeometry((width() - size.width()) / 2, height() - 14 - size.height(), size.width(), size.height());
        // The window's toasts come up above the ask bar, not over its end (in the window it is in now).
        ui::InWindowToastPresentationController::keepClearOf(m_dock);
        m_scrim->setGeometry(rect());
        static_cast<Scrim *>(m_scrim)->setShown(!welcome && m_dock->isOpen());
        // The order of the raises is the order of the layers: the scrim over the page, the dock
        // over the scrim so that it still takes clicks, and the celebration over both.
        m_scrim->raise();
        m_dock->raise();
    }
    if (m_celebration) {
        m_celebration->setGeometry(rect());
        m_celebration->raise();
    }
}

void HomeView::setAskOpen(bool open)
{
    if (!m_dock)
        return;
    if (open)
        m_dock->openPanel();
    else
        m_dock->closePanel();
}

void HomeView::showCelebration()
{
    if (m_celebration)
        return;
    QPointer<HomeView> self(this);
    m_celebration = new HomeSetupCelebration(
            [self] {
                // The flag is tested again, so the step that ends the celebration and marks the
                // welcome as shown is done once even if this is called twice.
                if (!self || !self->m_options.setupModel || !self->m_options.setupModel->celebratingCompletion())
                    return;
                self->m_options.setupModel->setCelebratingCompletion(false);
                self->m_options.setupModel->markWelcomeShown();
            },
            [self] {
                if (self && self->m_celebration)
                    self->m_celebration->deleteLater();
            },
            this);
    placeOverlays();
    // A child added to a visible parent needs its own show. One added while the view is hidden
    // comes up together with it.
    if (isVisible())
        m_celebration->show();
}

// Both labels are null while the welcome checklist is shown, so a clock tick or a change of user
// is harmless then. The time is m_now, the same that the meetings were chosen by.
void HomeView::updateHeader()
{
    if (m_date)
        m_date->setText(dateLine(m_now));
    if (m_greeting)
        m_greeting->setText(greeting(m_now, m_options.profile ? m_options.profile->user().name : QString()));
}

void HomeView::scheduleRebuild()
{
    // Gathers the requests of one turn into a single rebuild: if five signals arrive together, the
    // first sets the flag and queues the call, and the other four return here.
    if (std::exchange(m_rebuildQueued, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        // A direct rebuild may have run since this was queued. It clears the flag, and there is
        // nothing left to do.
        if (m_rebuildQueued)
            rebuild();
    }, Qt::QueuedConnection);
}

void HomeView::applyPageBackground()
{
    // The page and the band under it.
    for (QWidget *widget : {m_band, m_page}) {
        QPalette background = widget->palette();
        background.setColor(QPalette::Window, paletteColor(ColorToken::bg));
        widget->setPalette(background);
    }
}

void HomeView::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // Activation changes when the window gains and when it loses the focus. tick sorts them
        // out, as it returns while the window is not active.
        tick();
        return;
    }
    // A live change of appearance: the page and its texts take the new colours, and the sections
    // are made again for the rest.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        const QColor background = paletteColor(ColorToken::bg);
        // One change of appearance can bring several palette events. The first recolours the page,
        // and the later ones find its background already right and stop here, so the page is not
        // rebuilt for each.
        if (m_page->palette().color(QPalette::Window) == background)
            return;
        applyPageBackground();
        recolourHomeLabels(this);
        scheduleRebuild();
    }
}

// Makes the column's content anew from the current state of the models. Three outcomes: the
// welcome checklist is kept as it is, it is made new, or the page is laid out with header, setup
// bar and content. Each path ends in revealWhenSettled, as this may be the call that has all the
// answers.
void HomeView::rebuild()
{
    // What is added to a page on screen is shown in this turn: left to the layout's queued show,
    // the frame between painted the page empty.
    const auto showAdded = qScopeGuard([this] {
        // Runs on every way out of the method. In a hidden column the pieces need no show, since
        // they appear along with it. A piece that its own code has shown or hidden before, like
        // the action section after the hide below, is left as it is.
        if (!m_column->isVisible())
            return;
        for (int i = 0; i < m_columnLayout->count(); ++i)
            if (QWidget *piece = m_columnLayout->itemAt(i)->widget();
                piece && !piece->testAttribute(Qt::WA_WState_ExplicitShowHide))
                piece->show();
    });
    // Cleared at the start and not at the end, so that a change reported while the page is being
    // built queues a further rebuild and is not lost.
    m_rebuildQueued = false;
    HomeSetupModel *setup = m_options.setupModel;
    const HomeSetupPresentation presentation = setup ? setup->presentation() : HomeSetupPresentation::hidden();
    const bool welcome = presentation.kind == HomeSetupPresentation::Kind::welcome;
    // The welcome checklist follows the setup's steps itself: a page that shows it again keeps it
    // (made again, it cost the start a second checklist before its first frame), unless the look
    // or the language it was made in changed.
    const ChecklistLook look{paletteColor(ColorToken::bg).rgba(), FontStore::textScale(), Localize::activeLanguage()};
    if (welcome && m_checklist && m_checklistLook == look) {
        revealWhenSettled();
        return;
    }
    // The old pieces live on until a later turn, so the pointers to them are dropped here. A null
    // tells updateHeader, previewsChanged and refreshRecentNotes that there is nothing to update.
    m_notesSection = nullptr;
    m_populated = false;
    // Read before the column is emptied, because a shorter page would pull the scroll position
    // back. It is set again once the new content is in.
    const int scroll = verticalScrollBar()->value();
    // The action items section is the one piece that is carried over from page to page. It is
    // hidden for now, as the welcome checklist and the empty page do not put it back.
    clearLayout(m_columnLayout, m_actionSection);
    if (m_actionSection)
        m_actionSection->hide();
    m_checklist = nullptr;
    m_date = nullptr;
    m_greeting = nullptr;
    // The bottom keeps clear of the floating ask bar.
    // Under the scroll view, a band as high as the room the floating ask bar needs: the page never
    // scrolls under the bar.
    const int band = welcome || !m_dock ? 0 : bottomSpacerHeight(FontStore::textScale());
    // Must come before placeOverlays, which reads this margin to find where the band goes and how
    // high it is.
    setViewportMargins(0, 0, 0, band);
    m_band->setVisible(band > 0);
    placeOverlays();
    if (welcome) {
        m_checklist = new WelcomeChecklist(setup, [this](HomeSetupStep step) { performSetupStep(step); }, m_column);
        m_checklistLook = look;
        m_columnLayout->addWidget(m_checklist);
        m_columnLayout->addStretch(1);
        revealWhenSettled();
        return;
    }

    auto *header = new QWidget(m_column);
    header->setObjectName(QStringLiteral("homeHeader"));
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    m_date = headerLabel(10, QFont::Medium, ColorToken::textTertiary, header);
    m_greeting = headerLabel(22, QFont::Bold, ColorToken::text, header);
    m_greeting->setObjectName(QStringLiteral("homeGreeting"));
    headerLayout->addWidget(m_date);
    headerLayout->addWidget(m_greeting);
    m_columnLayout->addWidget(header);
    // The labels were made without text, so this must follow once both are set.
    updateHeader();

    // The setup bar stands for steps still open and the complete bar for a finished setup. A
    // hidden presentation, which is also what a view without a setup model gets, adds neither.
    if (presentation.kind == HomeSetupPresentation::Kind::bar)
        m_columnLayout->addWidget(new SetupBar(setup, presentation.next, [this](HomeSetupStep step) { performSetupStep(step); },
                                               m_column));
    else if (presentation.kind == HomeSetupPresentation::Kind::complete)
        m_columnLayout->addWidget(new SetupCompleteBar(setup, m_column));
    // Remembered for previewsChanged, which may exchange the notes alone just while the populated
    // page is laid out.
    m_populated = !isHomeEmpty();
    if (m_populated)
        addPopulatedContent();
    else
        addEmptyContent();
    // Takes up the height left over, so the pieces stay at the top and are not spread over a tall
    // window.
    m_columnLayout->addStretch(1);
    verticalScrollBar()->setValue(scroll);
    revealWhenSettled();
}

// Picks the smallest update for a changed preview. A waiting rebuild covers it already; a page
// that must change its make-up is rebuilt; otherwise the recent notes are exchanged and the rest
// of the page is left alone.
void HomeView::previewsChanged()
{
    // A new version of a recording may bring action items of its own.
    if (isVisible())
        reloadActionItemsIfNeeded();
    if (m_rebuildQueued)
        return;
    const HomeSetupPresentation presentation
            = m_options.setupModel ? m_options.setupModel->presentation() : HomeSetupPresentation::hidden();
    const bool welcome = presentation.kind == HomeSetupPresentation::Kind::welcome;
    // Without a notes section there is nothing to exchange, and if the page has become empty its
    // whole content has to change.
    if (welcome || !m_populated || !m_notesSection || isHomeEmpty()) {
        scheduleRebuild();
        return;
    }
    // Several previews changed in one turn lead to one refresh, in the same way as scheduleRebuild
    // gathers its requests.
    if (std::exchange(m_notesQueued, true))
        return;
    QMetaObject::invokeMethod(this, [this] { refreshRecentNotes(); }, Qt::QueuedConnection);
}

void HomeView::refreshRecentNotes()
{
    m_notesQueued = false;
    // Between queueing and running, a full rebuild may have been asked for or may have taken the
    // section away; the notes are then its business.
    if (m_rebuildQueued || !m_notesSection)
        return;
    // The same notes in the same places: their cards follow their previews themselves.
    const QList<Recordings::Preview *> notes = recentNotes();
    // Compares the previews themselves and their order. If a new recording d turns a, b, c into d,
    // a, b, the lists differ and the section is made again; a change inside b alone does not
    // count.
    if (!notes.isEmpty() && notes == m_notesShown)
        return;
    QWidget *next = recentNotesSection();
    // No notes are left, so a section cannot simply be exchanged: the page may have to turn into
    // the empty one.
    if (!next) {
        scheduleRebuild();
        return;
    }
    QWidget *old = m_notesSection;
    // replaceWidget returns the layout item of the old widget, which is deleted here. The new
    // section takes the same place in the column, so the order of the pieces stays.
    delete m_columnLayout->replaceWidget(old, next);
    // The old cards go in a later turn: one of theirs may be what changed the preview.
    old->hide();
    old->deleteLater();
    m_notesSection = next;
}

QWidget *HomeView::recentNotesSection()
{
    const QList<Recordings::Preview *> notes = recentNotes();
    // Recorded here for both callers, so that refreshRecentNotes compares with what was last
    // built. Setting m_notesSection is left to the caller.
    m_notesShown = notes;
    if (notes.isEmpty())
        return nullptr;
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("homeRecentNotes"));
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(10);
    // All three columns share the width even when there are fewer notes, so a single card takes
    // about a third of the row and does not spread over all of it.
    for (int column = 0; column < 3; ++column)
        gridLayout->setColumnStretch(column, 1);
    for (int i = 0; i < notes.size(); ++i) {
        // The click keeps the id and not the preview, so it does not depend on the preview still
        // being there when it comes.
        const QString id = notes[i]->id();
        gridLayout->addWidget(new NoteCard(notes[i], [this, id] { openNote(id); }, grid), 0, i);
    }
    return sectionStack(m_column, {new SectionHeader(homeText(QStringLiteral("home.section.recent_notes")),
                                                     homeText(QStringLiteral("home.section.all_notes")), [this] { openAllNotes(); }),
                                   grid});
}

// False in one case: the calendar step is done, there is a calendar model, and its first events
// have not arrived. Without a connected calendar the answer is true, so that the card offering to
// connect one can be shown.
bool HomeView::isTodayKnown() const
{
    const HomeSetupModel *setup = m_options.setupModel;
    const bool connected = setup && setup->completed().contains(HomeSetupStep::calendar);
    return !connected || !m_options.calendar || m_options.calendar->hasReceivedEvents();
}

// Builds the dashed card for a day without meetings to show. todayCard picks the texts and whether
// a connect button is offered, from the calendar step and the setup's presentation; this method
// just lays them out.
QWidget *HomeView::todaySection()
{
    const HomeSetupModel *setup = m_options.setupModel;
    const TodayCard texts = todayCard(setup && setup->completed().contains(HomeSetupStep::calendar),
                                      setup ? setup->presentation() : HomeSetupPresentation::hidden());
    auto *card = new Surface({.fill = ColorToken::text, .fillOpacity = 0.02, .stroke = ColorToken::border, .radius = 10,
                              .dashed = true});
    card->setObjectName(QStringLiteral("homeTodayCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    auto *icon = new QLabel(card);
    icon->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("calendar"), 16, paletteColor(ColorToken::textTertiary))));
    row->addWidget(icon);
    auto *texts2 = new QVBoxLayout;
    texts2->setSpacing(2);
    QLabel *title = homeLabel(homeText(texts.titleKey), 13, QFont::DemiBold, ColorToken::text, card);
    title->setObjectName(QStringLiteral("homeTodayTitle"));
    QLabel *hint = homeLabel(homeText(texts.hintKey), 11, QFont::Normal, ColorToken::textTertiary, card);
    hint->setObjectName(QStringLiteral("homeTodayHint"));
    hint->setWordWrap(true);
    texts2->addWidget(title);
    texts2->addWidget(hint);
    row->addLayout(texts2, 1);
    row->addSpacing(8);
    if (texts.showsConnect) {
        auto *connectButton = new PillButton(homeText(QStringLiteral("home.setup.connect")),
                                             {.textColour = ColorToken::accent, .horizontalPadding = 0, .height = std::nullopt},
                                             card);
        connectButton->setObjectName(QStringLiteral("homeTodayConnect"));
        connect(connectButton, &QAbstractButton::clicked, this, [this] { performSetupStep(HomeSetupStep::calendar); });
        row->addWidget(connectButton);
    }
    return sectionStack(m_column, {new SectionHeader(homeText(QStringLiteral("home.section.today")), std::nullopt, {}), card});
}

// Lays out the page for someone with nothing recorded yet, from the top: the record card, the
// day's card once it is known, and a row of templates. The templates come last because the method
// returns early when there are none.
void HomeView::addEmptyContent()
{
    auto *record = new Surface({.fill = ColorToken::surface, .stroke = ColorToken::border, .radius = 10}, m_column);
    record->setObjectName(QStringLiteral("homeRecordCard"));
    auto *row = new QHBoxLayout(record);
    row->setContentsMargins(22, 22, 22, 22);
    row->setSpacing(18);
    row->addWidget(new RecordIcon(record));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(homeLabel(homeText(QStringLiteral("home.empty.record.title")), 15, QFont::Bold, ColorToken::text, record));
    QLabel *subtitle = homeLabel(homeText(QStringLiteral("home.empty.record.subtitle")), 12, QFont::Normal,
                                 ColorToken::textMuted, record);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    auto *import = new PillButton(homeText(QStringLiteral("import.button.title")), {.stroke = ColorToken::border}, record);
    import->setObjectName(QStringLiteral("homeImport"));
    connect(import, &QAbstractButton::clicked, this, &HomeView::importFromHome);
    auto *start = new PillButton(homeText(QStringLiteral("app.action.start_recording")),
                                 {.weight = QFont::DemiBold, .textColour = ColorToken::textInverse,
                                  .fill = ColorToken::accent, .horizontalPadding = 14},
                                 record);
    start->setObjectName(QStringLiteral("homeStartRecording"));
    // With no shared model the button is enabled; otherwise it is off while a recording runs. The
    // state holds until the next rebuild, which the change of recording state asks for.
    start->setEnabled(!GlobalViewModel::hasShared() || !GlobalViewModel::shared().isRecordingInProgress());
    connect(start, &QAbstractButton::clicked, this, [this] {
        if (m_options.startRecording)
            m_options.startRecording();
    });
    row->addWidget(import);
    row->addWidget(start);
    m_columnLayout->addWidget(record);
    if (isTodayKnown())
        m_columnLayout->addWidget(todaySection());

    const QList<Authorized::Template> all = m_options.templates ? m_options.templates->templates() : QList<Authorized::Template>();
    const QList<Authorized::Template> shown = homeTemplates(all);
    if (shown.isEmpty())
        return;
    auto *pills = new QWidget;
    pills->setObjectName(QStringLiteral("homeTemplatesRow"));
    auto *pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(8);
    for (const Authorized::Template &item : shown) {
        auto *pill = new PillButton(item.name,
                                    {.weight = QFont::Normal, .stroke = ColorToken::border, .radius = std::nullopt,
                                     .height = std::nullopt},
                                    pills);
        pill->setObjectName(QStringLiteral("homeTemplatePill"));
        // The id is copied into the click handler because the list it comes from ends with this
        // method. It is read without a test, so homeTemplates must give templates that have one.
        connect(pill, &QAbstractButton::clicked, this, [this, id = *item.id] { openTemplate(id); });
        pillRow->addWidget(pill);
    }
    // Counts the whole list and not just the pills shown: with 12 templates and 4 pills the title
    // is made for 12.
    auto *browse = new PillButton(browseTitle(all.size()),
                                  {.weight = QFont::Normal, .textColour = ColorToken::textTertiary,
                                   .stroke = ColorToken::border, .dashed = true, .radius = std::nullopt,
                                   .height = std::nullopt},
                                  pills);
    browse->setObjectName(QStringLiteral("homeTemplatesBrowse"));
    connect(browse, &QAbstractButton::clicked, this, &HomeView::browseTemplates);
    pillRow->addWidget(browse);
    pillRow->addStretch(1);
    m_columnLayout->addWidget(sectionStack(
            m_column, {new SectionHeader(homeText(QStringLiteral("home.empty.templates.title")), std::nullopt, {}), pills}));
}

// Lays out the page from the top: the next meeting, the later ones or the day's card, the action
// items, the tip and the recent notes. Each part may be missing, since a page counts as populated
// with meetings alone or with recordings alone.
void HomeView::addPopulatedContent()
{
    const std::optional<HelperCalendarEvent> next = nextMeeting();
    if (next) {
        // The callbacks hold their own copy of the event, so a click acts on the meeting the card
        // shows even if the calendar's list has changed since. The first joins and records, the
        // second just joins.
        m_columnLayout->addWidget(new NextMeetingCard(
                *next, m_now, [this, event = *next] { joinMeeting(event, true); },
                [this, event = *next] { joinMeeting(event, false); }, [this, event = *next] { openEvent(event); },
                m_column));
    }
    const QList<HelperCalendarEvent> later = laterTodayEvents();
    if (!later.isEmpty()) {
        auto *rows = new QWidget;
        rows->setObjectName(QStringLiteral("homeLaterToday"));
        auto *rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        for (const HelperCalendarEvent &event : later)
            rowsLayout->addWidget(new ScheduleRow(event, [this, event] { openEvent(event); }, rows));
        m_columnLayout->addWidget(sectionStack(
                m_column, {new SectionHeader(homeText(QStringLiteral("home.section.later_today")),
                                             homeText(QStringLiteral("home.section.calendar_link")), [this] { openCalendar(); }),
                           rows}));
    }
    // Before the calendar's first list the day's meetings are not known: no "clear" card that the
    // events arriving a moment later contradict.
    if (!next && later.isEmpty() && isTodayKnown())
        m_columnLayout->addWidget(todaySection());

    // Made at the first populated page and used again by the later ones; clearLayout is told to
    // spare it. Its callbacks therefore hold the view and no state of a single page.
    if (!m_actionSection) {
        m_actionSection = new HomeActionItemsSection(
                m_actionItems, [this](const HomeActionItemsModel::Item &item) { openActionItem(item); },
                [this] { openActionItemsPopup(); }, m_column);
    }
    m_columnLayout->addWidget(m_actionSection);
    // The page's rebuild has hidden the section and taken it out of the column, so it is brought
    // up to date once it is back in place.
    m_actionSection->rebuild();

    if (const std::optional<HomeTip> tip = m_tips->currentTip()) {
        auto *card = new HomeTipCard(*tip, [this, tip = *tip] { m_tips->performAction(tip); },
                                     [this, tip = *tip] { m_tips->dismiss(tip); }, m_column);
        m_columnLayout->addWidget(card);
        // Called again on each rebuild with the same tip; HomeTips sees to it that a tip is not
        // counted over and over.
        m_tips->trackShown(*tip);
    }

    // Null on a page that has meetings but no recordings. previewsChanged then asks for a full
    // rebuild instead of an exchange.
    m_notesSection = recentNotesSection();
    if (m_notesSection)
        m_columnLayout->addWidget(m_notesSection);
}

// ---- Actions ----------------------------------------------------------------------------------------

void HomeView::performSetupStep(HomeSetupStep step)
{
    if (m_options.performSetupStep)
        m_options.performSetupStep(step);
}

// The common way from Home to a single item, used for recordings and calendar events: the sidebar
// section is set first, then the item is selected in it, then the view mode decides on full
// screen. Without a router nothing happens.
void HomeView::openDetail(const std::function<void(Router &)> &select, SidebarSection section)
{
    Router *router = m_options.router;
    if (!router)
        return;
    router->setSelectedSidebarSection(section);
    select(*router);
    // Tiles and timeline have no detail column: the item opens in full screen.
    if (router->effectiveViewMode() != NotesViewMode::list)
        router->openFullScreen();
    router->setDetailOrigin(Router::DetailOrigin::home());
}

void HomeView::openActionItem(const HomeActionItemsModel::Item &item)
{
    trackHomeNavigation({"Open Recording From Home Action Item", analytics::AppFeature::summary_task,
                         analytics::UserAction::open, analytics::AppTab::recordings, std::nullopt, item.recordingId});
    if (Router *router = m_options.router) {
        // The block to go to is left with the router before openDetail selects the recording, so
        // it is already there when the recording opens.
        router->setPendingActionsRecordingId(item.recordingId);
        router->setPendingActionsBlockId(item.blockId);
    }
    openDetail([id = item.recordingId](Router &router) { router.selectRecording(id, false); }, SidebarSection::notes);
}

void HomeView::openActionItemsPopup()
{
    // The click is counted even when the popup is already open; the test below just prevents a
    // second one.
    trackHomeNavigation({"Open Action Items Popup", analytics::AppFeature::summary_task, analytics::UserAction::open});
    if (m_popup)
        return;
    QPointer<HomeView> self(this);
    m_popup = new HomeActionItemsPopup(
            m_actionItems,
            [self](const HomeActionItemsModel::Item &item) {
                if (self)
                    self->openActionItem(item);
            },
            [self] {
                // The pointer is cleared before the popup is deleted in a later turn. A second
                // call to close finds null, and the next click can open a new popup at once.
                if (self && self->m_popup)
                    std::exchange(self->m_popup, nullptr)->deleteLater();
            },
            this);
    // Must be set before show, since Qt does not apply a change of modality to a window already
    // visible.
    m_popup->setWindowModality(Qt::WindowModal);
    m_popup->show();
}

void HomeView::joinMeeting(const HelperCalendarEvent &event, bool record)
{
    // Counted before the test for a link, so a press on a meeting that cannot be joined is
    // recorded as well.
    trackCalendarEvent(record ? "Join And Record From Home" : "Join Only From Home", analytics::AppFeature::chat_join_meeting,
                       analytics::UserAction::join, event);
    if (event.conferenceData.isEmpty())
        return;
    if (m_options.openMeeting)
        m_options.openMeeting(event, record);
}

void HomeView::openEvent(const HelperCalendarEvent &event)
{
    trackCalendarEvent("Open Event From Home", std::nullopt, analytics::UserAction::open, event);
    openDetail([id = event.occurrenceIdentifier()](Router &router) { router.selectCalendarEvent(id); },
               SidebarSection::calendar);
}

void HomeView::openCalendar()
{
    trackHomeNavigation({"Open Calendar From Home", analytics::AppFeature::home, analytics::UserAction::open,
                         analytics::AppTab::calendar});
    if (m_options.router)
        m_options.router->setSelectedSidebarSection(SidebarSection::calendar);
}

void HomeView::openNote(const QString &recordingId)
{
    trackHomeNavigation({"Open Note From Home", analytics::AppFeature::home, analytics::UserAction::open,
                         analytics::AppTab::recordings, std::nullopt, recordingId});
    openDetail([recordingId](Router &router) { router.selectRecording(recordingId, false); }, SidebarSection::notes);
}

void HomeView::openAllNotes()
{
    trackHomeNavigation({"Open All Notes From Home", analytics::AppFeature::home, analytics::UserAction::open,
                         analytics::AppTab::recordings});
    if (m_options.router)
        m_options.router->setSelectedSidebarSection(SidebarSection::notes);
}

void HomeView::openTemplate(const QString &templateId)
{
    trackHomeNavigation({"Open Home Template", analytics::AppFeature::template_, analytics::UserAction::select,
                         analytics::AppTab::templates});
    if (!m_options.router)
        return;
    // The section is set before the template is selected in it. Unlike openDetail, this neither
    // opens full screen nor records Home as the origin.
    m_options.router->setSelectedSidebarSection(SidebarSection::templates);
    m_options.router->selectTemplate(templateId);
}

void HomeView::browseTemplates()
{
    trackHomeNavigation({"Browse Home Templates", analytics::AppFeature::template_, analytics::UserAction::open,
                         analytics::AppTab::templates});
    if (m_options.router)
        m_options.router->setSelectedSidebarSection(SidebarSection::templates);
}

void HomeView::importFromHome()
{
    trackHomeNavigation({"Import From Home", analytics::AppFeature::audio_import, analytics::UserAction::open});
    if (m_options.onImport)
        m_options.onImport();
}

} // namespace murvane::Home
