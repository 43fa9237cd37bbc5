/*
 * Runs the calendar's agenda screen: a header, a body with the list, the tiles and the timeline,
 * and a today button that floats over them. Signals from the schedule model and the router queue
 * one rebuild, which turns the day groups into sections, makes a new list column and hands the
 * same groups to the layout in use. User actions go out to the router, the view model or its
 * service, and their effect comes back through those signals. The remembered day in the view model
 * links the layouts: scrolling writes it, landing reads it, and the today button shows or hides by
 * it. m_positioning marks scrolling done by code and m_takenOver a list the user has moved, so any
 * code that scrolls the list has to set the first.
 */
#include "Murvane/CalendarViews/CalendarEventListView.h"

#include "Murvane/Calendar/CalendarActions.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/CalendarViews/AgendaColumn.h"
#include "Murvane/CalendarViews/AutoRecordScopeDialog.h"
#include "Murvane/CalendarViews/CalendarModeViews.h"
#include "Murvane/CalendarViews/CalendarRail.h"
#include "Murvane/CalendarViews/CalendarWidgets.h"
#include "Murvane/CalendarViews/EventRowView.h"
#include "Murvane/Tiles/WheelGestureMonitor.h"
#include "Murvane/UIKit/Motion.h"
#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/ConferenceData.h"
#include "MurvaneLog/Log.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Views/Motion.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace murvane::CalendarScreens {

namespace calendar_event_list {

const QString railVisibleKey = QStringLiteral("calendar.rail.visible");
// toggleRail writes this key and then posts the notification named below; the two belong together.
const QString sidebarCollapsedKey = QStringLiteral("app.sidebar_collapsed");
const QString collapseRequested = QStringLiteral("murvane.sidebar.collapseRequested");

// The icon is a picture drawn in a theme colour, so it is painted once here and again on each
// change of theme. The symbol is captured at creation; the mode and sync buttons, whose picture
// varies, have further theme handlers in the constructor that draw their current state.
QToolButton *headerButton(const QString &symbol, const QString &tip, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    const auto paint = [button, symbol] {
        button->setIcon(QIcon(QPixmap::fromImage(Symbols::image(symbol, 16, paletteColor(ColorToken::textMuted)))));
    };
    paint();
    onThemeChange(button, paint);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

// These words go into the analytics metadata (as in "calendar.tiles") and into the log, so a
// change here changes recorded data. The list case leaves the switch for the last return, which
// also answers for a value outside the enum.
QString modeName(NotesViewMode mode)
{
    switch (mode) {
    case NotesViewMode::tiles:
        return QStringLiteral("tiles");
    case NotesViewMode::timeline:
        return QStringLiteral("timeline");
    case NotesViewMode::list:
        break;
    }
    return QStringLiteral("list");
}

QString modeSymbol(NotesViewMode mode)
{
    switch (mode) {
    case NotesViewMode::tiles:
        return QStringLiteral("square.grid.2x2");
    case NotesViewMode::timeline:
        return QStringLiteral("calendar.day.timeline.left");
    case NotesViewMode::list:
        break;
    }
    return QStringLiteral("list.bullet");
}

// The agenda's navigation events.
void trackNavigation(QVariantMap properties)
{
    properties.insert(QStringLiteral("screen"), QStringLiteral("calendar"));
    properties.insert(QStringLiteral("placement"), QStringLiteral("calendar"));
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_navigation"), properties));
}

// The today button's frame: it draws the button's shadow (black at 35 %, softened over 12 pt, 4 pt
// down) around the capsule, under the button. Painted here rather than by a graphics effect on the
// button, which a fading frame's own effect would not draw.
class TodayJumpFrame final : public QWidget
{
public:
    using QWidget::QWidget;
    // Set by the constructor once the button exists; until then nothing is painted. It must be a
    // child of this frame, because its geometry is used as it stands in the frame's own
    // coordinates.
    QWidget *button = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!button)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF capsule = QRectF(button->geometry()).translated(0, 4);
        constexpr int blur = 12;
        // Rings from the outside in, each adding a little: dense under the capsule, fading out.
        for (int ring = blur; ring >= 1; --ring) {
            const double outward = double(ring) / blur;
            // The rings lie on top of each other, so their alphas build up towards the middle.
            // Ring 12 has outward 1 and adds about 0.003; ring 1 has outward 1/12 and adds about
            // 0.057.
            const double alpha = 0.35 * 2.0 / blur * std::exp(-3.0 * outward * outward);
            painter.setBrush(QColor::fromRgbF(0, 0, 0, float(alpha)));
            // Ring 12 widens the capsule by 6 on each side, so one 32 high becomes 44 high with a
            // corner radius of 22. With the shift of 4 the shadow reaches 10 below the button and
            // 2 above it.
            const QRectF shape = capsule.adjusted(-ring / 2.0, -ring / 2.0, ring / 2.0, ring / 2.0);
            painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        }
    }
};

// A picture drawn at an opacity that takes no clicks.
class FadingPicture final : public QWidget
{
public:
    FadingPicture(const QPixmap &picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(picture)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        // Also kept as a dynamic property, which can be read through QObject without knowing this
        // local class.
        setProperty("opacity", opacity);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1;
};

} // namespace calendar_event_list

// Builds the fixed frame once; what the scroll area holds comes from rebuild(). The scroller, both
// mode views and the today button must exist before the first rebuild, which uses them. The
// signals are connected before the past events are asked for, so that their arrival finds a
// finished view and queues a rebuild.
CalendarEventListView::CalendarEventListView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_wheel(new Tiles::WheelGestureMonitor(this))
    , m_minuteTicker(this, [this] { rebuild(); })
{
    using namespace calendar_event_list;
    setObjectName(QStringLiteral("calendarEventList"));
    // Filled in here because toggleAutoRecord and the rail are handed this function as it stands,
    // without a test for an empty one. It answers through a callback, so the caller must not count
    // on a result at return.
    if (!m_options.isRecurring)
        m_options.isRecurring = [](const HelperCalendarEvent &event, std::function<void(bool)> answer) {
            CalendarService::shared().isRecurring(event, std::move(answer));
        };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("calendarHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 8);
    headerLayout->setSpacing(4);
    m_title = plainLabel(text(QStringLiteral("calendar.title")), 18, QFont::Medium, ColorToken::text, header);
    headerLayout->addWidget(m_title);
    headerLayout->addStretch(1);
    m_modeButton = headerButton(modeSymbol(viewMode()), text(QStringLiteral("calendar.view_mode")),
                                QStringLiteral("calendarModeButton"), header);
    connect(m_modeButton, &QToolButton::clicked, this, &CalendarEventListView::switchViewMode);
    headerLayout->addWidget(m_modeButton);
    m_successMark = new QLabel(header);
    const auto paintMark = [mark = m_successMark] {
        mark->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("checkmark.circle.fill"), 16, paletteColor(ColorToken::success))));
    };
    paintMark();
    onThemeChange(m_successMark, paintMark);
    m_successMark->setObjectName(QStringLiteral("calendarSyncSuccess"));
    m_successMark->hide();
    headerLayout->addWidget(m_successMark);
    m_syncButton = headerButton(QStringLiteral("arrow.clockwise"), text(QStringLiteral("calendar.sync")),
                                QStringLiteral("calendarSyncButton"), header);
    // Replaces the name given to headerButton: findChild and style sheets reach this button as
    // "syncButton".
    m_syncButton->setObjectName(QStringLiteral("syncButton"));
    onThemeChange(m_syncButton, [this] { paintSyncIcon(); });
    connect(m_syncButton, &QToolButton::clicked, this, &CalendarEventListView::syncNow);
    headerLayout->addWidget(m_syncButton);
    m_railToggle = new QToolButton(header);
    m_railToggle->setObjectName(QStringLiteral("calendarRailToggle"));
    m_railToggle->setFixedSize(26, 24);
    // Checked while the rail is wanted: read out as selected.
    m_railToggle->setCheckable(true);
    m_railToggle->setToolTip(text(QStringLiteral("calendar.rail.toggle")));
    m_railToggle->setAccessibleName(text(QStringLiteral("calendar.rail.toggle")));
    m_railToggle->setCursor(Qt::PointingHandCursor);
    // Needs no first painting here, since rebuildHeader draws the toggle at the end of the
    // constructor.
    onThemeChange(m_railToggle, [this] { paintRailToggle(); });
    connect(m_railToggle, &QToolButton::clicked, this, &CalendarEventListView::toggleRail);
    headerLayout->addWidget(m_railToggle);
    m_settingsButton = headerButton(QStringLiteral("gearshape"), text(QStringLiteral("calendar.settings")),
                                    QStringLiteral("calendarSettingsButton"), header);
    connect(m_settingsButton, &QToolButton::clicked, this, &CalendarEventListView::openCalendarSettings);
    headerLayout->addWidget(m_settingsButton);
    outer->addWidget(header);

    auto *body = new QHBoxLayout;
    m_body = body;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("calendarListScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A drag of the handle brings no wheel turn, so pressing it already counts as the user taking
    // the list over.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::sliderPressed, this,
            [this] { registerListTakeover(QStringLiteral("phase")); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The list's own landing moves it with the flag set; any other move within a second of a
        // wheel turn (over the rows or the scroll bar) is the user's.
        if (!m_positioning && Clock::shared().monotonic() - m_wheel->lastWheelAt() < 1.0)
            registerListTakeover(QStringLiteral("wheel"));
        // Writes the day only while the user holds the list. Moves made by code would otherwise
        // overwrite the remembered day that they are aiming at.
        if (m_takenOver && !m_positioning)
            rememberScrolledDay();
    });
    body->addWidget(m_scroll, 1);
    // Both mode views get the same callbacks. They read and write the remembered day through the
    // view model at the time of the call, so a day reached in one layout is there for the others.
    ModeViewActions modeActions{
            .select = [this](const HelperCalendarEvent &event) { selectEvent(event); },
            .contextMenu =
                    [this](const HelperCalendarEvent &event, QPoint global) {
                        QMenu *menu = EventRowView::contextMenu(event, rowActions(event), this);
                        // popup() returns at once, so nothing here waits for the menu; it deletes
                        // itself when it closes.
                        menu->setAttribute(Qt::WA_DeleteOnClose);
                        menu->popup(global);
                    },
            .isAutoRecordOn =
                    [this](const HelperCalendarEvent &event) {
                        return m_options.viewModel && m_options.viewModel->isAutoRecordEnabled(event);
                    },
            .gestureProbe = [this] { return m_wheel->lastWheelAt(); },
            .savedScrollDay
            = [this] { return m_options.viewModel ? m_options.viewModel->savedScrollDay() : std::nullopt; },
            .rememberDay =
                    [this](const QDateTime &day) {
                        if (m_options.viewModel)
                            m_options.viewModel->setSavedScrollDay(day);
                    }};
    m_tiles = new CalendarTilesView(modeActions, this);
    m_timeline = new CalendarTimelineView(modeActions, this);
    body->addWidget(m_tiles, 1);
    body->addWidget(m_timeline, 1);
    outer->addLayout(body, 1);

    // The button sits in a frame with room for its shadow (black at 35 %, 12 pt, 4 pt down); the
    // frame fades and slides.
    auto *frame = new calendar_event_list::TodayJumpFrame(this);
    m_todayHost = frame;
    m_todayHost->setObjectName(QStringLiteral("calendarTodayJumpHost"));
    auto *todayLayout = new QHBoxLayout(m_todayHost);
    // The top margin is 4 smaller and the bottom one 4 larger because the shadow lies 4 lower than
    // the button. slideToday takes off the same todayShadowRoom - 4 to place the button, so the
    // two must change together.
    todayLayout->setContentsMargins(todayShadowRoom, todayShadowRoom - 4, todayShadowRoom, todayShadowRoom + 4);
    m_today = new QPushButton(m_todayHost);
    m_today->setObjectName(QStringLiteral("calendarTodayJump"));
    m_today->setText(text(QStringLiteral("calendar.today.title")));
    m_today->setFont(calendarFont(12, QFont::Medium));
    m_today->setFixedHeight(32);
    m_today->installEventFilter(this);
    todayLayout->addWidget(m_today);
    frame->button = m_today;
    m_todayOpacity = new QGraphicsOpacityEffect(m_todayHost);
    m_todayOpacity->setOpacity(0);
    m_todayHost->setGraphicsEffect(m_todayOpacity);
    connect(m_today, &QPushButton::clicked, this, &CalendarEventListView::jumpToToday);
    m_todayHost->hide();

    // Rebuilt on the next turn: a row's own click (select, dismiss) must not delete the row.
    if (CalendarScheduleViewModel *model = m_options.viewModel) {
        connect(model, &CalendarScheduleViewModel::groupedEventsChanged, this, &CalendarEventListView::requestRebuild);
        connect(model, &CalendarScheduleViewModel::pastGroupedEventsChanged, this, &CalendarEventListView::requestRebuild);
        connect(model, &CalendarScheduleViewModel::autoRecordOverridesChanged, this, &CalendarEventListView::requestRebuild);
        // Goes straight to the button instead of a rebuild: the remembered day changes while the
        // user scrolls, and a rebuild would replace the rows under the pointer.
        connect(model, &CalendarScheduleViewModel::savedScrollDayChanged, this, &CalendarEventListView::placeOverlay);
    }
    if (Router *router = m_options.router) {
        connect(router, &Router::selectedCalendarEventIdChanged, this, &CalendarEventListView::requestRebuild);
        connect(router, &Router::viewModeChanged, this, [this] {
            // Back in the list, the list positions itself again, whatever the user had scrolled to.
            if (viewMode() == NotesViewMode::list) {
                m_takenOver = false;
                // Makes the queued rebuild land the list even if the number of past days is
                // unchanged. The takeover has to be cleared with it, because positionList does
                // nothing while that is set.
                m_positionPending = true;
            }
            rebuildHeader();
            requestRebuild();
            syncRail();
        });
    }
    rebuildHeader();
    rebuild();
    syncRail();
    // The day headers, rows and header icons are built in the theme's colours: a change of theme
    // builds them again.
    onThemeChange(this, [this] {
        rebuildHeader();
        requestRebuild();
    });
    // The past events of the local calendars come later and are put above today.
    if (m_options.viewModel)
        m_options.viewModel->loadPastEvents();
}

// The override cursor belongs to the whole application, so one still pushed would outlive this
// view. The call pops it only if it was pushed.
CalendarEventListView::~CalendarEventListView()
{
    setTodayHovered(false);
}

NotesViewMode CalendarEventListView::viewMode() const
{
    return m_options.router ? m_options.router->effectiveViewMode() : NotesViewMode::list;
}

// Visible unless a stored bool says otherwise: a missing value, or one of another type such as the
// text "false", reads as true.
bool CalendarEventListView::isRailVisible() const
{
    const QVariant stored = PreferencesStore::standard().value(calendar_event_list::railVisibleKey);
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

// Brings the header in line with the view mode, m_isSyncing and m_showSuccess. It can be called
// again at any time: an unchanged spinning state is ignored, and the check mark fades only when
// its own hidden state disagrees with the flag. isHidden() is asked because isVisible() would also
// be false while the whole screen is hidden.
void CalendarEventListView::rebuildHeader()
{
    using namespace calendar_event_list;
    m_modeButton->setIcon(QIcon(QPixmap::fromImage(Symbols::image(modeSymbol(viewMode()), 16, paletteColor(ColorToken::textMuted)))));
    // The rail sits beside the timeline only.
    m_railToggle->setVisible(viewMode() == NotesViewMode::timeline);
    paintRailToggle();
    m_syncButton->setEnabled(!m_isSyncing);
    setSyncSpinning(m_isSyncing);
    // The check mark comes and goes with an ease-in-out fade of 0.2 s.
    if (m_successMark->isHidden() == m_showSuccess)
        Motion::fadeVisible(m_successMark, m_showSuccess, syncMarkFadeDuration);
}

// Draws the arrow turned by m_syncAngle into a new image of the same size, once for each animation
// step and on a change of theme. The symbol itself is drawn fresh each time, so repeated turning
// doesn't blur it.
void CalendarEventListView::paintSyncIcon()
{
    const QImage symbol = Symbols::image(QStringLiteral("arrow.clockwise"), 16, paletteColor(ColorToken::textMuted));
    const qreal ratio = symbol.devicePixelRatio() > 0 ? symbol.devicePixelRatio() : 1;
    QImage turned(symbol.size(), QImage::Format_ARGB32_Premultiplied);
    turned.setDevicePixelRatio(ratio);
    turned.fill(Qt::transparent);
    {
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        // The painter works in units, not pixels: an image 32 pixels wide at a ratio of 2 is 16
        // units wide and turns around 8.
        const QPointF centre(symbol.width() / ratio / 2.0, symbol.height() / ratio / 2.0);
        painter.translate(centre);
        painter.rotate(m_syncAngle);
        painter.translate(-centre);
        painter.drawImage(QPointF(0, 0), symbol);
    }
    m_syncButton->setIcon(QIcon(QPixmap::fromImage(turned)));
}

void CalendarEventListView::setSyncSpinning(bool spinning)
{
    // rebuildHeader passes the state on every call, including after a change of theme or mode.
    // Without this return each of them would start the animation again and make the icon jump.
    if (spinning == m_syncSpinning)
        return;
    m_syncSpinning = spinning;
    if (!spinning) {
        // Replaces the turning animation: the icon turns back upright from where it stands, with
        // the default animation (at once under reduced motion).
        const double from = m_syncAngle;
        Motion::animate(this, "syncSpin", isVisible() ? syncSettleSeconds : 0, QEasingCurve::InOutQuad, [this, from](double v) {
            // From 270 degrees the icon stands at 135 when v is 0.5 and at 0 at the end, so it
            // turns backwards and not on to 360.
            m_syncAngle = from * (1 - v);
            paintSyncIcon();
        });
        return;
    }
    // One linear run long enough for any sync, read as a full turn every syncTurnSeconds; a new
    // run under the key (the sync's end) replaces it. Under reduced motion it is at its end at
    // once: upright.
    constexpr double turns = 100000;
    Motion::animate(this, "syncSpin", syncTurnSeconds * turns, QEasingCurve::Linear, [this](double progress) {
        // Only the fraction of a turn counts: a progress of 0.0000125 is 1.25 turns, which gives
        // 90 degrees. The end is a whole number of turns and so gives 0.
        m_syncAngle = std::fmod(progress * turns, 1.0) * 360.0;
        paintSyncIcon();
    });
}

// Must be called before the scroll area gets its new content, because QScrollArea::setWidget
// deletes the widget it held.
void CalendarEventListView::fadeOutEmptyState(QWidget &state)
{
    // Its marks alone, on nothing, drawn as it was last shown over the days that take its place
    // (above the scroll area's viewport, where they come); it takes no clicks and goes at the end
    // of its fade.
    const qreal ratio = state.devicePixelRatioF();
    // The size is multiplied to device pixels and the ratio then set on the pixmap, so that the
    // copy is as sharp as the screen and still measures the same in units.
    QPixmap drawn(state.size() * ratio);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    state.setAutoFillBackground(false); // the scroll area's fill; the state goes after this
    state.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    auto *picture = new calendar_event_list::FadingPicture(drawn, m_scroll);
    picture->setObjectName(QStringLiteral("calendarEmptyStateLeaving"));
    picture->setGeometry(QRect(state.mapTo(m_scroll, QPoint(0, 0)), state.size()));
    // A state that was itself still fading in goes out from the opacity it had reached, without a
    // jump to full.
    const double from = Motion::opacity(&state);
    picture->setOpacity(from);
    picture->show();
    picture->raise();
    // The scroll area owns the picture and may delete it before the fade ends, so each step checks
    // that it is still there.
    QPointer<calendar_event_list::FadingPicture> guard(picture);
    Motion::animate(picture, "leaving", emptyStateFadeSeconds, QEasingCurve::InOutQuad, [guard, from](double v) {
        if (!guard)
            return;
        guard->setOpacity(from * (1 - v));
        if (v >= 1)
            guard->deleteLater();
    });
}

void CalendarEventListView::paintRailToggle()
{
    const bool on = isRailVisible();
    // A click has already flipped the button's own checked state; setting it from the stored
    // preference keeps what is read out and what is drawn the same.
    m_railToggle->setChecked(on);
    const QColor tint = paletteColor(on ? ColorToken::accent : ColorToken::textMuted);
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    QImage face(QSize(26, 24) * ratio, QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    {
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        if (on) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(paletteColor(ColorToken::accent, 0.14));
            painter.drawRoundedRect(QRectF(0, 0, 26, 24), 6, 6);
        }
        Symbols::draw(painter, QStringLiteral("sidebar.right"), QRectF(7, 6, 12, 12), tint);
    }
    m_railToggle->setIconSize(QSize(26, 24));
    m_railToggle->setIcon(QIcon(QPixmap::fromImage(face)));
    // The picture already shows the tinted background of the checked state, so the button's own
    // frame and background are removed. Without padding the 26 by 24 icon covers the whole button.
    m_railToggle->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;padding:0;}"));
}

// Falls back to 0, the top of the list, when the last build made no anchor.
int CalendarEventListView::todayAnchorTop() const
{
    return m_todayAnchorTop.value_or(0);
}

// Several signals in one turn of the event loop end in a single rebuild. The queued call has this
// view as its context, so Qt drops it if the view is destroyed first.
void CalendarEventListView::requestRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

// Replaces the whole content and then settles the position. It deletes the current rows, so code
// that runs inside a row's own signal must use requestRebuild instead.
void CalendarEventListView::rebuild()
{
    // Cleared first, so that a change signalled during the rebuild queues another one. The
    // automatic selection at the end can cause such a signal.
    m_rebuildQueued = false;
    const QDateTime now = Clock::shared().now();
    const int keptScroll = m_scroll->verticalScrollBar()->value();
    const bool firstBuild = !m_content;
    m_headers.clear();
    m_todayAnchorTop.reset();
    // Stands in for both groups when there is no view model. It is a named local because the
    // references below need an object that lives to the end of the method.
    const DayGroups empty;
    const DayGroups &past = m_options.viewModel ? m_options.viewModel->pastGroupedEvents() : empty;
    const DayGroups &coming = m_options.viewModel ? m_options.viewModel->groupedEvents() : empty;
    const QList<AgendaSection> sections = listSections(past, coming, now);
    const bool cardMode = viewMode() != NotesViewMode::list;
    const std::optional<QString> selected = m_options.router ? m_options.router->selectedCalendarEventId() : std::nullopt;
    // Sections alone are not enough to count as content: today can have a section that holds only
    // a placeholder, and that still shows the empty state.
    bool anyEvent = false;
    for (const AgendaSection &section : sections)
        anyEvent = anyEvent || !section.allDay.isEmpty() || !section.timed.isEmpty();
    QWidget *content = nullptr;
    if (anyEvent) {
        content = buildColumn(sections, now, cardMode, selected);
        content->setObjectName(QStringLiteral("calendarListContent"));
    } else {
        auto *state = new QWidget;
        state->setObjectName(QStringLiteral("calendarEmptyState"));
        // As wide as the agenda, inset like its list, so that the subtitle wraps at that width.
        state->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *stateLayout = new QVBoxLayout(state);
        stateLayout->setContentsMargins(16, 0, 16, 0);
        stateLayout->setSpacing(12);
        auto *icon = new QLabel(state);
        icon->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("calendar"), 32, paletteColor(ColorToken::textTertiary))));
        icon->setAlignment(Qt::AlignCenter);
        stateLayout->addWidget(icon);
        QLabel *title = plainLabel(text(QStringLiteral("calendar.empty.no_events")), 14, QFont::Medium, ColorToken::textMuted, state);
        title->setAlignment(Qt::AlignCenter);
        stateLayout->addWidget(title);
        QLabel *subtitle = plainLabel(text(QStringLiteral("calendar.empty.connect_subtitle")), 12, QFont::Normal,
                                      ColorToken::textTertiary, state);
        subtitle->setAlignment(Qt::AlignCenter);
        subtitle->setWordWrap(true);
        stateLayout->addWidget(subtitle);
        content = centeredEmptyState(state);
    }
    // Tiles and timeline draw the same days on their own engines, which also do their positioning.
    showModeViews(anyEvent);
    if (viewMode() == NotesViewMode::tiles)
        m_tiles->setContent(past, coming, now, selected);
    else if (viewMode() == NotesViewMode::timeline)
        m_timeline->setContent(past, coming, now, selected);
    // Changing the content and putting the position back both move the scroll bar. With the flag
    // set its handler neither takes this for the user's scrolling nor remembers a day from it.
    m_positioning = true;
    // The empty state that gives way to days fades out over them, drawn as it was.
    if (anyEvent && m_showedEmpty && m_content && m_content->isVisible() && !Motion::isReduced())
        fadeOutEmptyState(*m_content);
    m_scroll->setWidget(content);
    m_content = content;
    // The empty state fades in when it takes the place of days shown before; a screen that opens
    // empty shows it at once.
    const bool showedDays = !firstBuild && !m_showedEmpty;
    // Changed only now, because the fade-out and showedDays above both need to know what the
    // previous build showed.
    m_showedEmpty = !anyEvent;
    if (!anyEvent && showedDays) {
        content->hide();
        Motion::fadeVisible(content, true, emptyStateFadeSeconds);
    }
    // A scroll bar cuts a value down to the range it has at that moment, so the content gets its
    // size and layout before the old position is put back.
    content->adjustSize();
    if (QLayout *layout = content->layout())
        layout->activate();
    if (!firstBuild)
        m_scroll->verticalScrollBar()->setValue(keptScroll);
    m_positioning = false;
    const std::size_t pastDays = past.size();
    // The list lands on the first build, after a return to list mode, or when the number of past
    // days changed and the user has not scrolled. If, say, five past days arrive above today, the
    // kept scroll value would point at a different day. A list the user holds keeps its value, and
    // the new count is still noted below.
    if (firstBuild || std::exchange(m_positionPending, false) || (pastDays != m_pastDayCount && !m_takenOver)) {
        m_pastDayCount = pastDays;
        positionList();
    }
    m_pastDayCount = pastDays;
    placeOverlay();
    autoSelectFirstEventIfNeeded();
}

// Appends items from top to bottom as a height and a function that makes the widget, and fills
// m_headers and m_todayAnchorTop on the way. The functions hold copies of their section or event,
// since the list of sections is a local of the caller. The caller must have cleared both members.
AgendaColumn *CalendarEventListView::buildColumn(const QList<AgendaSection> &sections, const QDateTime &now, bool cardMode,
                                                 const std::optional<QString> &selected)
{
    auto *column = new AgendaColumn(QMargins(16, 0, 16, 16));
    // Every item's height is known before its widget exists: fixed ones, and labels measured once
    // per look.
    const auto header = [](const AgendaSection &section, QWidget *parent) {
        QLabel *label = plainLabel(section.title, section.isToday ? 13 : 10, section.isToday ? QFont::DemiBold : QFont::Medium,
                                   section.isToday ? ColorToken::accent : ColorToken::textTertiary, parent);
        label->setObjectName(QStringLiteral("calendarDayHeader"));
        QFont font = label->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        label->setFont(font);
        label->setContentsMargins(16, 6, 16, 6);
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, paletteColor(ColorToken::surface));
        label->setPalette(palette);
        return label;
    };
    const auto emptyToday = [](QWidget *parent) {
        QLabel *label = plainLabel(text(QStringLiteral("calendar.today.empty")), 10, QFont::Medium, ColorToken::textTertiary, parent);
        label->setObjectName(QStringLiteral("calendarEmptyToday"));
        label->setContentsMargins(0, 8, 0, 8);
        return label;
    };
    // One slot for the other days' headers and one for today's, whose font is larger. However many
    // days there are, at most two header labels are made only for measuring.
    std::optional<int> headerHeights[2];
    std::optional<int> emptyTodayHeight;
    // Takes over the sample and deletes it after reading its height; samples are therefore made
    // without a parent.
    const auto measured = [](std::optional<int> &height, QWidget *sample) {
        if (!height)
            *height = sample->sizeHint().height();
        delete sample;
        return *height;
    };
    // The 4 are the holder's margins of 2 above and 2 below the strip; the two must agree or the
    // strip is squeezed.
    const int stripHeight = AllDayEventStrip(QString(), QColor(), 0).sizeHint().height() + 4;
    const qsizetype anchorIndex = todayAnchorIndex(sections);
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const AgendaSection &section = sections.at(i);
        if (i == anchorIndex) {
            // An item 1 high just before the section's header. Its top is the place that landing
            // and the today button scroll to, and it is found anew on each build.
            const int anchor = column->append(1, [](QWidget *parent) {
                auto *widget = new QWidget(parent);
                widget->setObjectName(QStringLiteral("calendar-today-anchor"));
                return widget;
            });
            m_todayAnchorTop = column->itemTop(anchor);
        }
        std::optional<int> &headerHeight = headerHeights[section.isToday ? 1 : 0];
        const int headerItem = column->append(headerHeight ? *headerHeight : measured(headerHeight, header(section, nullptr)),
                                              [header, section](QWidget *parent) { return header(section, parent); });
        // Exactly one entry is added for each section, placeholders included, and in the same
        // order. positionList relies on this when it uses a section's index to look up a header.
        m_headers.append({section.day, column->itemTop(headerItem)});
        if (section.isPlaceholder) {
            column->append(emptyTodayHeight ? *emptyTodayHeight : measured(emptyTodayHeight, emptyToday(nullptr)), emptyToday);
            continue;
        }
        const bool dimmed = section.isPast;
        if (!section.allDay.isEmpty()) {
            const HelperCalendarEvent first = section.allDay.first();
            // The strip names only the first all-day event and counts the others: three of them
            // give the first title and 2 more.
            const int more = int(section.allDay.size()) - 1;
            column->append(stripHeight, [this, first, more, dimmed](QWidget *parent) {
                auto *holder = new QWidget(parent);
                auto *holderLayout = new QVBoxLayout(holder);
                holderLayout->setContentsMargins(0, 2, 0, 2);
                auto *strip = new AllDayEventStrip(first.title, eventColor(first), more, holder);
                if (dimmed)
                    strip->setOpacity(dimmedOpacity);
                // Opens the first event without the selection being tracked, unlike a click on a
                // timed row.
                connect(strip, &AllDayEventStrip::clicked, this, [this, first] { openEvent(first); });
                holderLayout->addWidget(strip);
                return holder;
            });
        }
        for (const HelperCalendarEvent &event : section.timed) {
            // Compares the identifier of the occurrence. The result is fixed when the row is
            // built, so a change of selection needs a rebuild, which the router's signal queues.
            const bool isSelected = selected && *selected == event.occurrenceIdentifier();
            // The height is fixed before the row exists, so it has to be asked for with the same
            // cardMode that the row is then built with.
            column->append(EventRowView::rowHeight(event, cardMode), [this, event, isSelected, cardMode, dimmed, now](QWidget *parent) {
                EventRowView::Options row;
                row.event = event;
                row.isSelected = isSelected;
                row.cardMode = cardMode;
                row.isAutoRecordOn = m_options.viewModel && m_options.viewModel->isAutoRecordEnabled(event);
                row.isDimmed = dimmed;
                row.now = now;
                row.actions = rowActions(event);
                auto *view = new EventRowView(row, parent);
                view->setProperty("occurrenceIdentifier", event.occurrenceIdentifier());
                return view;
            });
        }
    }
    return column;
}

// The same actions serve the list's rows and the context menus of the tiles and the timeline. Each
// one holds its own copy of the event, so it still works after the day groups have been built
// again.
EventRowView::Actions CalendarEventListView::rowActions(const HelperCalendarEvent &event)
{
    using namespace calendar_event_list;
    EventRowView::Actions actions;
    actions.select = [this, event] { selectEvent(event); };
    actions.toggleAutoRecord = [this, event] { toggleAutoRecord(event); };
    actions.dismiss = [this, event] { dismissEvent(event); };
    actions.join = [event](bool record) { openMeeting(event, record); };
    actions.copyTitle = [event] {
        copyPlainText(event.title);
        trackCalendarAction(QStringLiteral("Copy Event Title"), Version(3, 0, 0), analytics::UserAction::copy, event);
    };
    return actions;
}

void CalendarEventListView::showModeViews(bool anyEvent)
{
    // Without a single event every layout shows the empty state, which the list's scroller holds:
    // the tiles and the timeline showed only today's "no meetings" placeholder.
    const NotesViewMode mode = anyEvent ? viewMode() : NotesViewMode::list;
    // Exactly one of the three is visible at a time, and it fills the body beside the rail.
    m_scroll->setVisible(mode == NotesViewMode::list);
    m_tiles->setVisible(mode == NotesViewMode::tiles);
    m_timeline->setVisible(mode == NotesViewMode::timeline);
}

// Scrolls the list at once to the remembered day or today's anchor, as listLanding decides, and to
// the top for any other result. It does nothing while the user holds the list.
void CalendarEventListView::positionList()
{
    if (m_takenOver || !m_options.viewModel)
        return;
    const QDateTime now = Clock::shared().now();
    // Worked out again from the model's current groups, while m_headers dates from the last build.
    // The index is therefore checked against the headers; one beyond them leaves the target at 0
    // and is logged as snap=false.
    const QList<AgendaSection> sections
            = listSections(m_options.viewModel->pastGroupedEvents(), m_options.viewModel->groupedEvents(), now);
    const ListLanding landing = listLanding(sections, m_options.viewModel->savedScrollDay(), now);
    int target = 0;
    // Every row's top is known (the layout is built whole), so one pass lands, unless the day it
    // aims at has no section.
    bool landed = true;
    if (landing.kind == ListLanding::Kind::section) {
        landed = landing.section < m_headers.size();
        if (landed)
            target = m_headers.at(landing.section).second;
    } else if (landing.kind == ListLanding::Kind::todayAnchor) {
        target = todayAnchorTop();
    }
    m_positioning = true;
    m_scroll->verticalScrollBar()->setValue(target);
    m_positioning = false;
    Log::info(Log::message("CALSCROLL list landed snap=", landed ? QStringLiteral("true") : QStringLiteral("false")),
              {.domain = Log::Domain::calendar});
}

// Only the first move is logged; later ones change nothing. The hold ends in three places: on a
// return to list mode, on a jump to today and when the view is hidden.
void CalendarEventListView::registerListTakeover(const QString &reason)
{
    if (m_takenOver)
        return;
    m_takenOver = true;
    Log::info(Log::message("CALSCROLL list takeover via ", reason), {.domain = Log::Domain::calendar});
}

// The remembered day is that of the last header at or above the top edge. With headers at 0, 200
// and 500, a scroll value of 350 gives the second day, and so does 199 because of the tolerance of
// 1. Above the first header the first day is used.
void CalendarEventListView::rememberScrolledDay()
{
    if (!m_options.viewModel || m_headers.isEmpty())
        return;
    const int top = m_scroll->verticalScrollBar()->value();
    std::optional<QDateTime> day = m_headers.first().first;
    for (const auto &[headerDay, headerTop] : std::as_const(m_headers))
        if (headerTop <= top + 1)
            day = headerDay;
    m_options.viewModel->setSavedScrollDay(day);
}

void CalendarEventListView::jumpToToday()
{
    calendar_event_list::trackNavigation({{QStringLiteral("meta.info"), QStringLiteral("Calendar Jump To Today")},
                                          {QStringLiteral("meta.introduced_in"), QStringLiteral("3.5.0")},
                                          {QStringLiteral("action"), QStringLiteral("select")},
                                          {QStringLiteral("metadata"), QString(QStringLiteral("calendar.") + calendar_event_list::modeName(viewMode()))}});
    // The remembered day as a date's standard description ("2026-05-01 09:00:00 +0000").
    const std::optional<QDateTime> savedDay
            = m_options.viewModel ? m_options.viewModel->savedScrollDay() : std::optional<QDateTime>();
    Log::info(Log::message("CALSCROLL jumpToToday mode=", calendar_event_list::modeName(viewMode()), " savedDay=",
                           savedDay ? savedDay->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss '+0000'"))
                                    : QStringLiteral("nil")),
              {.domain = Log::Domain::calendar});
    // Has to be cleared before the glide starts, because each of its steps stops while the user
    // holds the list.
    m_takenOver = false;
    if (m_options.viewModel)
        m_options.viewModel->setSavedScrollDay(std::nullopt);
    if (viewMode() == NotesViewMode::tiles)
        m_tiles->jumpToToday();
    else if (viewMode() == NotesViewMode::timeline)
        m_timeline->jumpToToday();
    placeOverlay();
    if (viewMode() != NotesViewMode::list) {
        // The tiles and the timeline have jumped on their own; the list behind them is put at
        // today directly, without a glide nobody would see.
        m_positioning = true;
        m_scroll->verticalScrollBar()->setValue(todayAnchorTop());
        m_positioning = false;
        return;
    }
    // The list glides back to today's anchor (found again on every step: a rebuild meanwhile may
    // move it); the user scrolling meanwhile stops it where it is.
    const int from = m_scroll->verticalScrollBar()->value();
    QPointer<CalendarEventListView> self(this);
    Motion::animate(this, "todayScroll", isVisible() ? todayScrollSeconds : 0, QEasingCurve::InOutQuad,
                    [self, from](double progress) {
                        // After a takeover the animation runs to its end without moving anything,
                        // so the list stays where the user has put it.
                        if (!self || self->m_takenOver)
                            return;
                        const int to = self->todayAnchorTop();
                        self->m_positioning = true;
                        // The start is fixed and the end is looked up on each step: from 1000 to
                        // an anchor at 400, half way gives 700. The flag around it keeps the
                        // handler from taking the glide for a wheel turn.
                        self->m_scroll->verticalScrollBar()->setValue(int(std::lround(from + (to - from) * progress)));
                        self->m_positioning = false;
                    });
}

void CalendarEventListView::setTodayHovered(bool hovered)
{
    // The pointing hand is an override cursor: pushed once on entry, popped once on leaving, and
    // popped when the button goes away under the pointer.
    if (hovered == m_todayHovered)
        return;
    m_todayHovered = hovered;
    if (hovered)
        QApplication::setOverrideCursor(Qt::PointingHandCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CalendarEventListView::placeOverlay()
{
    const QDateTime now = Clock::shared().now();
    const std::optional<QDateTime> day
            = offscreenDay(m_options.viewModel ? m_options.viewModel->savedScrollDay() : std::nullopt, now);
    if (!day) {
        // The button still has to slide out and its Hide event comes only at the end, so the
        // cursor is given back now. A later Leave or Hide then finds nothing left to pop.
        setTodayHovered(false);
        slideToday(false);
        return;
    }
    // Days run downwards, so from a later day today lies above: with today the 10th, a remembered
    // 12th gives the up arrow and an 8th the down arrow.
    const bool up = *day > startOfDay(now);
    const QColor white(Qt::white);
    m_today->setIcon(QIcon(QPixmap::fromImage(Symbols::image(up ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down"), 10, white))));
    m_today->setProperty("arrow", up ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down"));
    m_today->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border:1px solid rgba(255,255,255,71);border-radius:16px;padding:0 12px;}"
                                          "QPushButton:hover{background:%2;}")
                                   .arg(paletteColor(ColorToken::accent).name(QColor::HexArgb),
                                        paletteColor(ColorToken::accent, 0.85).name(QColor::HexArgb)));
    // The button and then its frame take their new size first, because slideToday uses the height
    // of one and the width of the other.
    m_today->adjustSize();
    m_todayHost->adjustSize();
    slideToday(true);
}

void CalendarEventListView::slideToday(bool wanted)
{
    // In its place 16 pt above the list's bottom edge; gone, just below that edge.
    const QRect area = m_scroll->geometry();
    // With the list's last pixel row at 599 and a button 32 high, the button's top is at 551 when
    // shown and at 600 when gone. The frame starts todayShadowRoom - 4 higher than the button,
    // which is its top margin.
    const int shownTop = area.bottom() - 16 - m_today->height() - (todayShadowRoom - 4);
    const int goneTop = area.bottom() + 1 - (todayShadowRoom - 4);
    const int left = area.center().x() - m_todayHost->width() / 2;
    QPointer<CalendarEventListView> self(this);
    // Turns a presence from 0 (gone) to 1 (in place) into opacity and position together, so the
    // two can't drift apart.
    const auto place = [self, shownTop, goneTop, left](double presence) {
        if (!self)
            return;
        self->m_todayPresence = presence;
        self->m_todayOpacity->setOpacity(presence);
        // In its place the button paints directly (the effect is for the fade only).
        self->m_todayOpacity->setEnabled(presence < 1);
        self->m_todayHost->move(left, int(std::lround(goneTop + (shownTop - goneTop) * presence)));
    };
    // The rail is made later than this frame, and Qt puts new siblings on top, so the frame is
    // raised each time it is wanted.
    if (wanted)
        m_todayHost->raise();
    if (wanted == m_todayWanted) {
        // Only the place changed (a resize): the running slide, if any, goes on from there.
        if (wanted)
            place(m_todayPresence);
        return;
    }
    m_todayWanted = wanted;
    if (wanted)
        m_todayHost->show();
    // Starts from the presence reached so far: a button called back at 0.4 slides from 0.4 to 0
    // and doesn't jump to full first.
    const double from = m_todayPresence;
    const double to = wanted ? 1.0 : 0.0;
    Motion::animate(this, "todayJump", todaySlideSeconds, QEasingCurve::InOutQuad,
                    [self, place, from, to](double progress) {
                        place(from + (to - from) * progress);
                        // Hidden only at the end of a slide out, so that the fade can be seen.
                        if (self && progress >= 1 && to <= 0)
                            self->m_todayHost->hide();
                    });
}

// The rail exists only while the timeline is shown, the preference asks for it and the view is
// wide enough. It is made or deleted here when one of these changes; otherwise the call does
// nothing.
void CalendarEventListView::syncRail()
{
    const bool wanted = viewMode() == NotesViewMode::timeline && isRailVisible() && width() >= railMinimumHostWidth;
    if (wanted && !m_rail) {
        m_rail = new CalendarRail(
                {.viewModel = m_options.viewModel,
                 .templates = m_options.templates,
                 .onOpenEvent = [this](const HelperCalendarEvent &event) { openEvent(event); },
                 .isRecurring = m_options.isRecurring,
                 .pendingPrepNote = m_options.pendingPrepNote,
                 .askScope = [this](const AutoRecordScopePrompt &prompt) { askAutoRecordScope(prompt); }},
                this);
        m_body->addWidget(m_rail);
    } else if (!wanted && m_rail) {
        // Hidden at once, since deleteLater leaves it in the layout until the event loop runs.
        // Clearing the pointer lets a rail that is wanted again be made anew.
        m_rail->hide();
        m_rail->deleteLater();
        m_rail = nullptr;
    }
}

void CalendarEventListView::syncMinuteTimer()
{
    m_minuteTicker.sync();
}

void CalendarEventListView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        syncMinuteTimer();
        // Past days, today and the rows' states depend on the time of the last build, so a window
        // that becomes active again is brought up to date at once.
        if (isActiveWindow())
            rebuild();
    }
}

void CalendarEventListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Pairs with the uninstall in hideEvent. The time of the last wheel turn is what lets the
    // scroll bar's handler tell the user's moves from others.
    m_wheel->install();
    syncMinuteTimer();
    // Shown again after it went away: the list starts over from the remembered day.
    if (std::exchange(m_listWasReset, false))
        positionList();
}

void CalendarEventListView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_wheel->uninstall();
    // Gone from the window (not only minimised with it): the user's hold on the list ends.
    if (!event->spontaneous()) {
        m_takenOver = false;
        // The next showEvent then lands the list again. Minimising leaves both flags alone, so a
        // restored window keeps its place.
        m_listWasReset = true;
    }
}

void CalendarEventListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Comes before the button is placed, because the rail takes width from the list over which the
    // button is centred.
    syncRail();
    placeOverlay();
}

// Only watches the today button; the event is passed on, so the button still handles it. Hide
// counts as leaving because a button can vanish under the pointer.
bool CalendarEventListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_today) {
        if (event->type() == QEvent::Enter)
            setTodayHovered(true);
        else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide)
            setTodayHovered(false);
    }
    return QWidget::eventFilter(watched, event);
}

// One sync at a time. The button stays disabled and spinning until the refresh calls back, as
// m_isSyncing is cleared nowhere else. If the answer comes after 2 s, the spinning ends at 2.4 s
// and a success mark starts to fade out at 3.6 s.
void CalendarEventListView::syncNow()
{
    if (m_isSyncing || !m_options.viewModel)
        return;
    m_isSyncing = true;
    m_showSuccess = false;
    rebuildHeader();
    QPointer<CalendarEventListView> self(this);
    QPointer<CalendarScheduleViewModel> model(m_options.viewModel);
    // The button asks the backend now (a refresh within the minute would otherwise be skipped),
    // and the check mark shows only when the backend answered.
    m_options.viewModel->refresh(true, [self, model] {
        Scheduler::shared().schedule(0.4, [self, model] {
            if (!self)
                return;
            self->m_isSyncing = false;
            // A model that is gone by now counts as a sync that failed, so no check mark appears.
            self->m_showSuccess = model && model->lastSyncSucceeded();
            self->rebuildHeader();
            if (!self->m_showSuccess)
                return;
            Scheduler::shared().schedule(1.2, [self] {
                if (!self)
                    return;
                self->m_showSuccess = false;
                self->rebuildHeader();
            }, self.data());
        }, self.data());
    });
}

void CalendarEventListView::toggleRail()
{
    const bool wasVisible = isRailVisible();
    PreferencesStore::standard().setValue(calendar_event_list::railVisibleKey, !wasVisible);
    paintRailToggle();
    syncRail();
    // Only a rail just switched on beside the timeline can need the sidebar's room. Switching it
    // off leaves the sidebar as it is.
    if (wasVisible || viewMode() != NotesViewMode::timeline)
        return;
    const int width = m_options.windowWidth ? m_options.windowWidth() : (window() ? window()->width() : 0);
    // A width of 0 means that none is known, and nothing is done. A window 1000 wide collapses the
    // sidebar, one of 1120 does not.
    if (width <= 0 || width >= 1120)
        return;
    // Stored before the notification goes out, so that a receiver that reads the preference finds
    // the new value.
    PreferencesStore::standard().setValue(calendar_event_list::sidebarCollapsedKey, true);
    NotificationCenter::defaultCenter().post(calendar_event_list::collapseRequested);
}

void CalendarEventListView::switchViewMode()
{
    if (!m_options.router)
        return;
    // Goes round from list to tiles to timeline and back to list. The next mode is worked out
    // before the router is told, since viewMode() asks the router; the router's signal then
    // updates the screen.
    const NotesViewMode next = viewMode() == NotesViewMode::list    ? NotesViewMode::tiles
            : viewMode() == NotesViewMode::tiles                    ? NotesViewMode::timeline
                                                                    : NotesViewMode::list;
    m_options.router->setViewMode(next);
    calendar_event_list::trackNavigation({{QStringLiteral("meta.info"), QStringLiteral("Switch View Mode")},
                                          {QStringLiteral("meta.introduced_in"), QStringLiteral("3.5.0")},
                                          {QStringLiteral("action"), QStringLiteral("select")},
                                          {QStringLiteral("metadata"), QString(QStringLiteral("calendar.") + calendar_event_list::modeName(next))}});
}

void CalendarEventListView::openCalendarSettings()
{
    if (m_options.router)
        m_options.router->presentSheet(SheetDestination::settings(QStringLiteral("events")));
    calendar_event_list::trackNavigation({{QStringLiteral("meta.info"), QStringLiteral("Open Calendar Settings")},
                                          {QStringLiteral("meta.introduced_in"), QStringLiteral("3.1.0")},
                                          {QStringLiteral("tab"), QStringLiteral("settings")},
                                          {QStringLiteral("action"), QStringLiteral("open")}});
}

void CalendarEventListView::openEvent(const HelperCalendarEvent &event)
{
    if (!m_options.router)
        return;
    m_options.router->selectCalendarEvent(event.occurrenceIdentifier());
    // In the list the selection is enough; from the tiles and the timeline the event is also
    // opened full screen.
    if (viewMode() != NotesViewMode::list)
        m_options.router->openFullScreen();
}

void CalendarEventListView::selectEvent(const HelperCalendarEvent &event)
{
    openEvent(event);
    trackCalendarAction(QStringLiteral("Select Calendar Event"), Version(3, 0, 0), analytics::UserAction::select, event);
}

void CalendarEventListView::toggleAutoRecord(const HelperCalendarEvent &event)
{
    if (!m_options.viewModel)
        return;
    // Recorded even when the toggle changes nothing (an event that has ended).
    trackCalendarAction(QStringLiteral("Toggle Event Auto Record"), Version(3, 5, 0), analytics::UserAction::select, event);
    // The series answer may need the desktop's files: it comes later, the list may be gone by then.
    QPointer<CalendarEventListView> self(this);
    // The namespace is needed: inside this class the bare name would find this method and not the
    // free function.
    CalendarScreens::toggleAutoRecord(*m_options.viewModel, event, m_options.isRecurring, Clock::shared().now(),
                                      [self](const AutoRecordScopePrompt &prompt) {
                                          if (self)
                                              self->askAutoRecordScope(prompt);
                                      });
}

void CalendarEventListView::askAutoRecordScope(const AutoRecordScopePrompt &prompt)
{
    // Kept for as long as the box exists and reset when it is destroyed, whichever way it was
    // closed. The rail's questions come through here as well.
    m_prompt = prompt;
    QPointer<CalendarScheduleViewModel> model(m_options.viewModel);
    QMessageBox *box = showAutoRecordScopeDialog(
            this, prompt, [model](const HelperCalendarEvent &e, bool enable, AutoRecordScope scope) {
                if (model)
                    model->setAutoRecord(enable, e, scope);
            });
    connect(box, &QObject::destroyed, this, [this] { m_prompt.reset(); });
}

void CalendarEventListView::dismissEvent(const HelperCalendarEvent &event)
{
    if (!m_options.viewModel)
        return;
    // The service must know of the dismissal before the groups are built again, or the event would
    // still be in them. The changed groups come back here as a queued rebuild, so the clicked row
    // is not deleted during its own click.
    m_options.viewModel->service()->dismissEvent(event);
    m_options.viewModel->rebuildGroupedEvents();
    m_options.viewModel->updateCurrentEvent();
    trackCalendarAction(QStringLiteral("Dismiss Calendar Event"), Version(3, 0, 0), analytics::UserAction::skip, event);
}

// Selects the first event of the first coming day, once in the life of this view and never over an
// existing selection. If that day has no event yet, the next rebuild tries again.
void CalendarEventListView::autoSelectFirstEventIfNeeded()
{
    if (m_hasAutoSelected || !m_options.router || !m_options.viewModel || m_options.router->selectedCalendarEventId())
        return;
    const DayGroups &groups = m_options.viewModel->groupedEvents();
    if (groups.empty() || groups.begin()->second.isEmpty())
        return;
    // Set before selecting, because the selection queues a rebuild that comes back here. From then
    // on a selection the user clears stays cleared.
    m_hasAutoSelected = true;
    m_options.router->selectCalendarEvent(groups.begin()->second.first().occurrenceIdentifier());
}

} // namespace murvane::CalendarScreens
