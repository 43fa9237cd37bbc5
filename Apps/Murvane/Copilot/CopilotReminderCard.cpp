// The meeting reminder card.
#include "Murvane/Copilot/CopilotReminderCard.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/ImageViews.h"
#include "Murvane/UIKit/Motion.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/Calendar/CalendarPresentation.h"

#include "MurvaneAnalytics/MeetingLinks.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace murvane::Copilot {

namespace copilotremindercard_detail {

// Builds and paints the reminder card and runs it from first showing to a single answer. The first
// show reports the view and starts two scheduler jobs, one that ends the card and one that moves
// the bar; interaction stops both and keeps the time left, and its end starts them again. Button,
// menu, notifications and timeout lead to the answer methods, which pass through finish() so that
// just the first one counts, except for opening the settings, which leaves the card running. The
// close and start callbacks belong to the owner, so what is needed after them is copied out of the
// card first.
constexpr int barHeight = 3;
// Equal to `progressEaseSeconds`: the bar's linear ease towards one tick ends about when the next
// tick arrives, so it neither rests between ticks nor falls behind. Change the two together.
constexpr double updateInterval = 0.2;
constexpr double snoozeSeconds = 7201;

// An item of the options menu ("&" doubled: it would mark a mnemonic) that gives the card's answer
// while the card lives.
void addMenuAnswer(QMenu *menu, const QString &key, ReminderCard *card, void (ReminderCard::*answer)())
{
    // The menu may still deliver an action while the card is going away, so the action holds a
    // guarded pointer. QPointer has no `->*` operator, hence the data() call.
    QPointer<ReminderCard> self(card);
    menu->addAction(localized(key).replace(u'&', QStringLiteral("&&")), card, [self, answer] {
        if (self)
            (self.data()->*answer)();
    });
}

} // namespace copilotremindercard_detail

using namespace copilotremindercard_detail;

QColor ReminderCard::progressColor(double progress)
{
    const double hue = progress < 1 ? 0.33 * (1 - std::max(progress, 0.0)) : 0.0;
    return QColor::fromHsvF(float(std::clamp(hue, 0.0, 1.0)), 1.0f, 1.0f, 1.0f);
}

ReminderCard::ReminderCard(ReminderData data, std::function<void()> onStart, std::function<void()> onClose,
                           Hooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
    , m_onStart(std::move(onStart))
    , m_onClose(std::move(onClose))
    , m_hooks(std::move(hooks))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(cardWidth);
    // Both placeholders are settled once here. Picking the random recommendation in refreshTexts()
    // would change the text at each refresh, for example on a change of theme.
    m_placeholderTitle = m_data.title.value_or(applicationDisplayName());
    m_placeholderSubtitle = m_data.subtitle ? *m_data.subtitle : randomRecordingRecommendation();
    m_timerManager = new TimerManager(m_data.calendarEvent, m_hooks.popUpOption, this);
    connect(m_timerManager, &TimerManager::currentTitleChanged, this, [this] { refreshTexts(); });

    auto *row = new QHBoxLayout(this);
    // The bar is painted by the card and is not in the layout, so the bottom margin keeps its
    // height free.
    row->setContentsMargins(12, 12, 12, 12 + barHeight);
    row->setSpacing(12);
    m_logo = new QLabel(this);
    // The logo is drawn at twice its shown size and scaled down smoothly to 40.
    m_logo->setPixmap(QPixmap::fromImage(AppImages::appLogo(80)).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_logo->setFixedSize(40, 40);
    row->addWidget(m_logo, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(appFont(14, QFont::DemiBold));
    // With the Ignored policy the text's own width does not count, so a long title cannot push the
    // buttons out of the fixed card width.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    // The countdown and the time range are texts of our own, escaped: the one label keeps them on
    // one baseline.
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("reminderSubtitle"));
    // Rich text is used only for the event line, which refreshTexts() builds and escapes. A
    // subtitle from a link stays plain, so markup in it is shown as written and not interpreted.
    m_subtitle->setTextFormat(m_data.calendarEvent ? Qt::RichText : Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    m_subtitle->setFont(appFont(12, QFont::Normal));
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    auto *trailing = new QHBoxLayout;
    trailing->setSpacing(8);
    m_options = new QToolButton(this);
    m_options->setFixedSize(24, 24);
    m_options->setAutoRaise(true);
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *menu = new QMenu(m_options);
    addMenuAnswer(menu, QStringLiteral("app.action.snooze_2h"), this, &ReminderCard::snoozeTwoHours);
    addMenuAnswer(menu, QStringLiteral("copilot.button_snooze_rest_of_day"), this, &ReminderCard::snoozeRestOfDay);
    addMenuAnswer(menu, QStringLiteral("copilot.button_custom_settings"), this, &ReminderCard::openSettings);
    m_options->setMenu(menu);
    trailing->addWidget(m_options, 0, Qt::AlignVCenter);
    trailing->addSpacing(8);
    PrimaryButton::Options primary;
    // The title is set once, which suffices because the event does not change during the card's
    // life. The colours given here are set again by applyColours() when the theme changes.
    primary.title = primaryTitle();
    primary.image = QStringLiteral("record.circle.fill");
    primary.imageColor = paletteColor(ColorToken::bg);
    primary.imageSize = 12;
    primary.style = PrimaryButton::Style::small;
    primary.minWidth = 72;
    primary.backgroundColor = paletteColor(ColorToken::text);
    primary.textColor = paletteColor(ColorToken::bg);
    primary.shakeWhenDisabled = true;
    QPointer<ReminderCard> self(this);
    primary.onAction = [self] {
        if (self)
            self->start();
    };
    m_primary = new PrimaryButton(primary, this);
    trailing->addWidget(m_primary, 0, Qt::AlignVCenter);
    row->addLayout(trailing);
    setMinimumHeight(64 + barHeight);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // A null sender means the requests are accepted from whoever posts them, so the panel needs no
    // pointer to the card. The observations are kept in a member so that they last as long as the
    // card.
    m_observations.push_back(center.addObserver(closeRequested, nullptr, this, [this](const Notification &) {
        closeCard();
    }));
    m_observations.push_back(center.addObserver(swipeDismissRequested, nullptr, this, [this](const Notification &) {
        swipeDismiss();
    }));
    m_observations.push_back(center.addObserver(interactionActiveChanged, nullptr, this, [this](const Notification &note) {
        // Only a real bool counts as active. A missing value or one of another type reads as false
        // and lets the countdown go on.
        const QVariant active = note.userInfo.value(QStringLiteral("active"));
        setInteractionActive(active.typeId() == QMetaType::Bool && active.toBool());
    }));
    m_observations.push_back(center.addObserver(PaletteStore::paletteDidChange, nullptr, this, [this](const Notification &) {
        applyColours();
        refreshTexts();
        update();
    }));
    // And at a change of look while the card shows (the desktop's switch).
    onThemeChange(this, [this] {
        applyColours();
        refreshTexts();
        update();
    });
    // These must come after the labels, the options button and the primary button exist, since
    // both methods use them without a null check.
    applyColours();
    refreshTexts();
}

ReminderCard::~ReminderCard()
{
    stopTimers();
}

QString ReminderCard::titleText() const
{
    // The event's own title wins even when the link brought a title too.
    return m_data.calendarEvent ? m_data.calendarEvent->title : m_placeholderTitle;
}

QString ReminderCard::countdownPrefix() const
{
    // The subtitle puts the time range directly behind this text, so "5m" becomes "5m " while "Now
    // • " already ends in a space and stays as it is. An empty countdown stays empty and adds no
    // leading gap.
    QString countdown = m_timerManager->currentTitle();
    if (!countdown.isEmpty() && !countdown.back().isSpace())
        countdown += u' ';
    return countdown;
}

QString ReminderCard::primaryTitle() const
{
    // Without a meeting link the button records, so it says so.
    const bool joins = m_data.calendarEvent && !m_data.calendarEvent->conferenceData.isEmpty();
    return localized(joins ? QStringLiteral("app.action.join") : QStringLiteral("app.action.note.take"));
}

// Runs on each change of the countdown text and on each change of theme. The theme matters because
// the event line carries its colours inside the HTML, where the label's palette does not reach.
void ReminderCard::refreshTexts()
{
    m_title->setText(titleText());
    if (!m_data.calendarEvent) {
        m_subtitle->setText(m_placeholderSubtitle);
        return;
    }
    const QString countdown = countdownPrefix();
    // An event starting at this very moment still counts as ahead and is green; one millisecond
    // later the countdown is red.
    const bool ahead = Clock::shared().now().msecsTo(m_data.calendarEvent->start) >= 0;
    const QColor tint = ahead ? QColor(50, 215, 75) : QColor(255, 69, 58);
    // The four values go into one arg() call, which replaces the markers in a single pass, so a
    // "%1" inside a text is not taken for a marker.
    m_subtitle->setText(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
                                .arg(tint.name(), countdown.toHtmlEscaped(), paletteColor(ColorToken::text).name(),
                                     CalendarScreens::timeRangeText(*m_data.calendarEvent).toHtmlEscaped()));
}

// Starts from the card's palette and changes only the text colour, once for the title and once for
// the subtitle. The options icon is a rendered image with its colour baked in, so it has to be
// drawn anew.
void ReminderCard::applyColours()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, paletteColor(ColorToken::text));
    m_title->setPalette(palette);
    palette.setColor(QPalette::WindowText, paletteColor(ColorToken::textMuted));
    m_subtitle->setPalette(palette);
    m_options->setIcon(QIcon(QPixmap::fromImage(
            Symbols::image(QStringLiteral("clock.arrow.circlepath"), 14, paletteColor(ColorToken::text)))));
    m_primary->setColors(paletteColor(ColorToken::text), paletteColor(ColorToken::bg), paletteColor(ColorToken::bg));
}

// A repaint is enough for the card's own surface, because paintEvent() asks the palette store for
// its colours each time and keeps none.
void ReminderCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

void ReminderCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    painter.fillPath(shape, paletteColor(ColorToken::bg, 0.85));
    painter.save();
    // The clip makes the bar follow the rounded bottom corners; without it the ends of the bar
    // would stick out as square corners.
    painter.setClipPath(shape);
    // The options button's round background.
    const QRectF options = QRectF(m_options->geometry());
    painter.setPen(Qt::NoPen);
    painter.setBrush(paletteColor(ColorToken::surface));
    painter.drawEllipse(options);
    // The track spans the full width at the bottom edge, in the height the layout margin left
    // free. The filled part grows from the left: on a card 345 wide, a share of 0.4 fills 138.
    const QRectF track(0, card.height() - barHeight, card.width(), barHeight);
    painter.fillRect(track, paletteColor(ColorToken::surface));
    const double shown = shownProgress();
    painter.fillRect(QRectF(track.left(), track.top(), track.width() * std::clamp(shown, 0.0, 1.0), barHeight),
                     progressColor(shown));
    // Lifts the clip before the outline is drawn, so the thin line is not cut along the card's
    // edge.
    painter.restore();
    painter.setPen(QPen(paletteColor(ColorToken::surface), 0.5));
    painter.setBrush(Qt::NoBrush);
    QPainterPath outline;
    // The outline is inset by about half the pen's width, which keeps the stroke inside the
    // widget.
    outline.addRoundedRect(card.adjusted(0.23, 0.23, -0.23, -0.23), 16, 16);
    painter.drawPath(outline);
}

void ReminderCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event at each showing; the flag keeps the view from being reported again and
    // the countdown from starting over at its full length.
    if (!m_wasViewed)
        viewed();
}

// Hiding is not an answer: the timers stop, but the card is not marked finished and no outcome is
// posted.
void ReminderCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopTimers();
}

void ReminderCard::viewed()
{
    // Set here and not in showEvent(), so that a direct call to viewed() also keeps a later show
    // event from reporting the view a second time.
    m_wasViewed = true;
    trackReminder(m_data, {QStringLiteral("Meeting Reminder Viewed"), Version(3, 3, 0), analytics::UserAction::show, {}});
    startTimers();
}

void ReminderCard::startTimers()
{
    // Stopping first makes a repeated start harmless: otherwise the ids of the running jobs would
    // be overwritten and those jobs could no longer be cancelled.
    stopTimers();
    // After a pause only the rest is counted. A card of 10 s paused with 4 s left ends 4 s after
    // the interaction does, not 10.
    const double duration = m_remainingSeconds.value_or(m_data.autoDismissDuration);
    m_dismissalDate = Clock::shared().now().addMSecs(qint64(duration * 1000));
    QPointer<ReminderCard> self(this);
    m_dismissWork = Scheduler::shared().schedule(
            duration,
            [self] {
                if (!self)
                    return;
                // The job has fired, so its id is cleared before anything else runs. stopTimers()
                // then has nothing to cancel, and a nonzero id keeps meaning that a dismissal is
                // still pending.
                self->m_dismissWork = 0;
                self->autoDismiss();
            },
            this);
    m_updateWork = Scheduler::shared().scheduleRepeating(
            updateInterval,
            [self] {
                if (self)
                    self->updateProgress();
            },
            this);
}

// May be called at any time and repeatedly. Each id is set to 0 as it is handed over for
// cancelling, so no job is cancelled twice.
void ReminderCard::stopTimers()
{
    if (m_dismissWork)
        Scheduler::shared().cancel(std::exchange(m_dismissWork, 0));
    if (m_updateWork)
        Scheduler::shared().cancel(std::exchange(m_updateWork, 0));
}

void ReminderCard::updateProgress()
{
    if (!m_dismissalDate)
        return;
    const double remaining = double(Clock::shared().now().msecsTo(*m_dismissalDate)) / 1000.0;
    // The share is taken of the full duration, even after a pause, so the bar goes on from where
    // it stood: 4 s left of 10 gives 0.6. The lower limit avoids a division by zero for data with
    // the default duration of 0.
    const double duration = std::max(m_data.autoDismissDuration, 0.001);
    if (remaining > 0) {
        m_progress = std::clamp(1 - remaining / duration, 0.0, 1.0);
    } else {
        // The time is up, so the bar is full and the repeating job ends itself. Closing the card
        // is left to the dismissal job.
        m_progress = 1;
        if (m_updateWork)
            Scheduler::shared().cancel(std::exchange(m_updateWork, 0));
    }
    // The ease starts from what is drawn now, not from the last target, so the bar does not jump
    // when a tick comes before the previous ease has ended.
    const double from = m_shownProgress;
    const double to = m_progress;
    QPointer<ReminderCard> self(this);
    Motion::animate(this, "progress", progressEaseSeconds, QEasingCurve::Linear, [self, from, to](double v) {
        if (!self)
            return;
        self->m_shownProgress = from + (to - from) * v;
        self->update();
    });
}

// Pauses or resumes the countdown. Repeated messages with the same state are ignored, and so is a
// finished card, whose timers would otherwise be started again when the pointer leaves.
void ReminderCard::setInteractionActive(bool active)
{
    if (active == m_isInteractionActive || m_finished)
        return;
    m_isInteractionActive = active;
    if (active) {
        // A pending dismissal tells the time left, never below 0. Without one, a remainder already
        // known is kept, and a card whose countdown has not begun gets its full duration.
        if (m_dismissalDate && m_dismissWork)
            m_remainingSeconds = std::max(0.0, double(Clock::shared().now().msecsTo(*m_dismissalDate)) / 1000.0);
        else if (!m_remainingSeconds)
            m_remainingSeconds = m_data.autoDismissDuration;
        // Must follow the lines above, because it clears the id they test to see whether a
        // dismissal is pending.
        stopTimers();
    } else {
        startTimers();
    }
}

// The gate for the answers that end the card. It is passed before any tracking or callback, so a
// second answer arriving meanwhile, such as a timeout during a click, reports nothing and calls
// nothing.
bool ReminderCard::finish()
{
    if (m_finished)
        return false;
    m_finished = true;
    return true;
}

// Shared by the close request and the swipe, which differ only in the analytics event. The close
// callback comes last because its owner may delete the card there, and no member is touched
// afterwards.
void ReminderCard::dismiss(const ReminderEvent &event)
{
    if (!finish())
        return;
    trackReminder(m_data, event);
    ReminderOutcome::post(m_data.analytics, ReminderOutcome::dismissed);
    stopTimers();
    if (m_onClose)
        m_onClose();
}

void ReminderCard::closeCard()
{
    dismiss({QStringLiteral("Close Reminder"), Version(3, 3, 0), analytics::UserAction::close, {}});
}

void ReminderCard::swipeDismiss()
{
    dismiss({QStringLiteral("Swipe Dismiss Reminder"), Version(3, 3, 0), analytics::UserAction::dismiss,
             QStringLiteral("swipe")});
}

// Reached from the dismissal job. It posts "ignored" where dismiss() posts "dismissed", so a
// listener can tell a card that ran out from one the user sent away.
void ReminderCard::autoDismiss()
{
    if (!finish())
        return;
    trackReminder(m_data, {QStringLiteral("Auto Dismiss Reminder"), Version(3, 0, 0), analytics::UserAction::dismiss, {}});
    ReminderOutcome::post(m_data.analytics, ReminderOutcome::ignored);
    if (m_onClose)
        m_onClose();
}

void ReminderCard::snooze(const std::function<void()> &apply, const ReminderEvent &event)
{
    if (!finish())
        return;
    // The snooze takes effect before the card closes, so code run by the close callback already
    // finds it set.
    apply();
    trackReminder(m_data, event);
    stopTimers();
    // Copied because the close callback may delete the card, and the event is still needed after
    // it to be marked as handled.
    const std::optional<HelperCalendarEvent> calendarEvent = m_data.calendarEvent;
    if (m_onClose)
        m_onClose();
    if (calendarEvent)
        markEventHandled(*calendarEvent);
}

void ReminderCard::snoozeTwoHours()
{
    snooze([] { Notifications::Defaults::snoozeAutoRecording(snoozeSeconds); },
           {QStringLiteral("Snooze Reminder"), Version(3, 3, 0), analytics::UserAction::snooze_2h, {}});
}

void ReminderCard::snoozeRestOfDay()
{
    snooze([] { Notifications::Defaults::snoozeAutoRecordingUntilTomorrow(); },
           {QStringLiteral("Snooze Rest Of Day"), Version(3, 3, 0), analytics::UserAction::snooze, {}});
}

// The one menu entry that does not end the card: finish() is not called, so a start, snooze or
// timeout can still follow.
void ReminderCard::openSettings()
{
    // The card stays where it is.
    if (m_hooks.openSettings)
        m_hooks.openSettings();
    else
        ApplicationManager::shared().openSettings();
}

// Ends the card in one of three ways: no event calls the start callback, an event without a
// meeting link does the same and is marked handled, and an event with a link closes the card,
// opens the link and is marked handled.
void ReminderCard::start()
{
    if (!finish())
        return;
    trackReminder(m_data, {QStringLiteral("Start From Reminder"), Version(3, 0, 0), analytics::UserAction::start, {}});
    ReminderOutcome::post(m_data.analytics, ReminderOutcome::started);
    stopTimers();
    // The event, and the analytics origin further down, are copied since either callback may
    // delete the card while both are still in use.
    const std::optional<HelperCalendarEvent> event = m_data.calendarEvent;
    if (!event) {
        if (m_onStart)
            m_onStart();
        return;
    }
    const analytics::DeeplinkAnalytics origin = m_data.analytics;
    // A meeting without a link has nothing to join: the button records it, as it would record a
    // reminder without an event, rather than close the card and record nothing.
    if (event->conferenceData.isEmpty()) {
        if (m_onStart)
            m_onStart();
    } else {
        if (m_onClose)
            m_onClose();
        // Only the first link of the event is opened, after the card has closed. The analytics
        // origin goes along, so the joining can be traced to the link that brought up the
        // reminder.
        MeetingLinks::open(event->conferenceData.first(), true, origin, {});
    }
    markEventHandled(*event);
}

} // namespace murvane::Copilot
