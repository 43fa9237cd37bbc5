// The reminder panel: a card in a floating window that a sideways swipe throws off the screen's
// right edge or lets slide back to its corner.
#include "Murvane/Copilot/CopilotReminderPanel.h"
#include "Murvane/AppServices/ScreenLookup.h"

#include "Murvane/Copilot/CopilotFrameAutosave.h"

#include "Murvane/Copilot/CopilotReminderCard.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "MurvaneUI/Windows/X11Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace murvane::Copilot {

namespace copilotreminderpanel_detail {

// A button that draws the round close symbol, visible only while the pointer is on the panel.
class CloseButton final : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    // In the fixed 32 by 32 button the inset of 8 leaves a disc 16 wide, and the further 5 leaves
    // a cross 6 wide. The clear margin around the disc still belongs to the button.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(8, 8, -8, -8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(paletteColor(ColorToken::text), 0.95));
        painter.drawEllipse(circle);
        painter.setPen(QPen(paletteColor(ColorToken::bg), 1.6, Qt::SolidLine, Qt::RoundCap));
        const QRectF cross = circle.adjusted(5, 5, -5, -5);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
};

} // namespace copilotreminderpanel_detail

using namespace copilotreminderpanel_detail;

// Speed is in units per second and signed, so a card moving back left can pass only on its offset.
// At a width of 400, an offset of 160 dismisses at any speed, while a flick of 1050 or more needs
// only 32.
bool ReminderPanel::shouldDismiss(double offset, double velocity, double width)
{
    return offset >= 0.4 * width || (velocity >= 1050 && offset >= 0.08 * width);
}

// The card follows fully at p = 0, by 0.805 at p = 0.5 and by 0.22 from p = 1 on, so it grows
// heavier but never stops following.
double ReminderPanel::resistance(double p)
{
    p = std::clamp(p, 0.0, 1.0);
    return std::max(1 - 0.78 * p * p, 0.22);
}

QRect ReminderPanel::restingFrame(const QRect &available, QSize size, std::optional<QRect> keptClear)
{
    // QRect::right() is the last column inside the rectangle, hence the + 1. With columns 0 to
    // 1919 available and a panel 376 wide, x is 1920 - 376 - 16 = 1528.
    const QRect frame(QPoint(available.right() + 1 - size.width() - 16, available.top() + 16), size);
    return WindowAdditions::keptClearOf(frame, available, keptClear);
}

namespace {

// One control is shared by all panels of the process. The QPointer turns null when the control is
// destroyed, so keptClearFrame() needs no notice of it.
QPointer<QWidget> &keptClearControl()
{
    static QPointer<QWidget> control;
    return control;
}

} // namespace

std::optional<QRect> ReminderPanel::keptClearFrame()
{
    QWidget *control = keptClearControl();
    // A control in a minimized window can still count as visible to Qt, so the window is asked as
    // well. Without a frame to avoid, the panel takes the plain corner.
    if (!control || !control->isVisible() || control->window()->isMinimized())
        return std::nullopt;
    return QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
}

void ReminderPanel::keepClearOf(QWidget *control)
{
    // This replaces the control named before and moves no panel already shown; the new one counts
    // from the next layoutAndPosition().
    keptClearControl() = control;
    // The helper's reminder card leaves it free too.
    MenuExchangeService::shared().keepClearOf(control);
}

ReminderPanel::ReminderPanel(QWidget *card, bool handlesCloseInContent, std::function<void()> onDismiss,
                             QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_card(card)
    , m_handlesCloseInContent(handlesCloseInContent)
    , m_onDismiss(std::move(onDismiss))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_Hover);
    setWindowTitle(QStringLiteral("Murvane Reminder"));
    // Reparenting makes the panel the card's owner. The card starts at (16, 16), which is the
    // centre of the 32-wide close button placed at (0, 0), so the button straddles the card's
    // corner.
    card->setParent(this);
    card->move(chromeInset, chromeInset);
    m_closeButton = new CloseButton(this);
    m_closeButton->setFixedSize(buttonSize, buttonSize);
    m_closeButton->setToolTip(QStringLiteral("Close"));
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->move(0, 0);
    m_closeButton->hide();
    m_closeButton->raise();
    connect(m_closeButton, &QToolButton::clicked, this, [this] { closeButtonPressed(); });
    // windowHandle() is null until the native window exists, so this has to come before
    // prepareFloating.
    create(); // not winId(): see prepareFloating
    X11Window::prepareFloating(windowHandle());
    // The frame it last rested in, before the placement of this showing puts it in its corner.
    if (const std::optional<QRect> saved = FrameAutosave::restore(FrameAutosave::reminderName))
        move(saved->topLeft());
    // If no screen is found this returns early, and the restored position stays in force.
    layoutAndPosition();
}

// Both delayed works are withdrawn and the application-wide filter is taken off. The zero-delay
// turn in animateSwipeDismiss() has no stored id and relies on its weak pointer alone.
ReminderPanel::~ReminderPanel()
{
    if (m_swipeEndWork)
        Scheduler::shared().cancel(m_swipeEndWork);
    if (m_dismissWork)
        Scheduler::shared().cancel(m_dismissWork);
    removeWheelMonitor();
}

void ReminderPanel::layoutAndPosition()
{
    QScreen *screen = ScreenLookup::withMouse();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The size hint is raised to the minimum and then cut to the maximum, so the maximum wins if
    // they conflict. A card whose text wraps can then only grow taller.
    QSize cardSize = m_card->sizeHint().expandedTo(m_card->minimumSize()).boundedTo(m_card->maximumSize());
    if (m_card->hasHeightForWidth())
        cardSize.setHeight(std::max(cardSize.height(), m_card->heightForWidth(cardSize.width())));
    m_card->resize(cardSize);
    // The inset is added once per axis because the card touches the panel's right and bottom
    // edges. The card is therefore 16 from the right of the available area but 32 from its top.
    const QSize size = cardSize + QSize(chromeInset, chromeInset);
    const QRect frame = restingFrame(ScreenLookup::flippedVisibleFrame(screen), size, keptClearFrame());
    setFixedSize(size);
    move(frame.topLeft());
    // Swipe offsets are measured from this frame, so it must be renewed whenever the panel is
    // placed or resized.
    m_swipeRestingFrame = QRect(frame.topLeft(), size);
    FrameAutosave::save(FrameAutosave::reminderName, *m_swipeRestingFrame);
    m_swipeOffsetX = 0;
    m_swipeVelocityX = 0;
    // Without an earlier timestamp the next swipe's first step leaves the speed at 0, instead of
    // measuring across the pause.
    m_lastScrollTimestamp.reset();
    m_contentOpacity = 1;
    setWindowOpacity(1);
}

void ReminderPanel::postInteraction(bool active)
{
    // Nothing is compared with the last post, so listeners may hear the same value twice: a swipe
    // begun while hovering posts true again.
    NotificationCenter::defaultCenter().post(ReminderCard::interactionActiveChanged, nullptr,
                                             {{QStringLiteral("active"), active}});
}

void ReminderPanel::closeButtonPressed()
{
    // On this path the panel stays up and m_onDismiss is not run; whoever hears the request has to
    // do the closing.
    if (m_handlesCloseInContent) {
        NotificationCenter::defaultCenter().post(ReminderCard::closeRequested, nullptr, {});
        return;
    }
    if (m_onDismiss)
        m_onDismiss();
}

void ReminderPanel::setHovering(bool hovering)
{
    // Repeated enters or leaves neither restart the fade nor post again.
    if (hovering == m_isHovering)
        return;
    m_isHovering = hovering;
    // The close button comes in quickly and goes a little slower, both easing out.
    Motion::fadeVisible(m_closeButton, hovering, hovering ? closeFadeInSeconds : closeFadeOutSeconds, QEasingCurve::OutQuad);
    // Leaving during a swipe keeps the interaction going until the swipe ends.
    postInteraction(hovering || m_isSwiping);
}

void ReminderPanel::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void ReminderPanel::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void ReminderPanel::wheelEvent(QWheelEvent *event)
{
    // The filter goes in before the step is handled, because a step that ends the swipe takes it
    // out again in endSwipe().
    installWheelMonitor();
    // Pixel deltas are used as they come. Angles arrive in eighths of a degree, so a wheel notch
    // of 120 counts as 15.
    const double dx = !event->pixelDelta().isNull() ? event->pixelDelta().x() : event->angleDelta().x() / 8.0;
    // Devices that report phases end the gesture with it; the others end through the timer.
    handleSwipeScroll(dx, event->inverted(), double(event->timestamp()) / 1000.0, event->phase() == Qt::ScrollEnd);
    event->accept();
}

bool ReminderPanel::eventFilter(QObject *watched, QEvent *event)
{
    // While a swipe runs it keeps the wheel, wherever the pointer went; nothing else scrolls.
    if (event->type() == QEvent::Wheel && m_isSwiping && watched != this) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const double dx = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().x() : wheel->angleDelta().x() / 8.0;
        handleSwipeScroll(dx, wheel->inverted(), double(wheel->timestamp()) / 1000.0, wheel->phase() == Qt::ScrollEnd);
        // Stopping the event here keeps it from travelling up to wheelEvent(), where the same step
        // would count twice.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ReminderPanel::installWheelMonitor()
{
    if (m_monitorInstalled || !qApp)
        return;
    qApp->installEventFilter(this);
    m_monitorInstalled = true;
}

void ReminderPanel::removeWheelMonitor()
{
    if (!m_monitorInstalled || !qApp)
        return;
    qApp->removeEventFilter(this);
    m_monitorInstalled = false;
}

double ReminderPanel::screenMaxX() const
{
    // The top-left corner is the last to leave as the panel slides right, so it picks the screen.
    // The result is one past the last column: 1920 for a screen 1920 wide at x = 0.
    const QRect resting = m_swipeRestingFrame.value_or(geometry());
    QScreen *screen = QGuiApplication::screenAt(geometry().topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return resting.x() + 2.0 * resting.width();
    return screen->geometry().x() + screen->geometry().width();
}

void ReminderPanel::handleSwipeScroll(double dx, bool inverted, double timestamp, bool ends)
{
    // A purely vertical step neither starts a swipe nor puts off the end of a running one.
    if (dx == 0)
        return;
    if (!m_swipeRestingFrame)
        m_swipeRestingFrame = geometry();
    const QRect resting = *m_swipeRestingFrame;
    if (!m_isSwiping) {
        m_isSwiping = true;
        postInteraction(true);
    }
    // Each step restarts the 0.18 s wait, so the timer fires only once the wheel has been still
    // that long.
    scheduleSwipeEnd();
    // Toward the right edge whatever the user's scrolling direction.
    const double d = inverted ? dx : -dx;
    // A running average that smooths single jumps. Steps of 30 every 0.016 s measure 1875, and the
    // average climbs 469, 820, 1084, passing the 1050 of shouldDismiss() on the third. The 0.001
    // floor covers equal or backward timestamps.
    if (m_lastScrollTimestamp)
        m_swipeVelocityX = 0.75 * m_swipeVelocityX + 0.25 * d / std::max(timestamp - *m_lastScrollTimestamp, 0.001);
    m_lastScrollTimestamp = timestamp;
    const double width = resting.width();
    const double p = width >= 1 ? m_swipeOffsetX / width : m_swipeOffsetX;
    const double moved = d * resistance(p);
    // The farthest offset leads to the same x as animateSwipeDismiss(): 1920 + 376 + 24 - 1528 =
    // 792 for a panel resting at 1528. The lower bound of 0 keeps a leftward swipe from pulling
    // the card past its resting place.
    const double limit = std::max(screenMaxX() + width + 24 - resting.x(), 0.0);
    m_swipeOffsetX = std::max(std::min(m_swipeOffsetX + moved, limit), 0.0);
    move(resting.x() + int(std::lround(m_swipeOffsetX)), resting.y());
    // Fades with the distance, from 1 at rest to 0.86 at one panel width and beyond.
    m_contentOpacity = 1 - std::min(0.14 * m_swipeOffsetX / std::max(width, 1.0), 0.14);
    setWindowOpacity(m_contentOpacity);
    if (ends)
        endSwipe();
}

void ReminderPanel::scheduleSwipeEnd()
{
    if (m_swipeEndWork)
        Scheduler::shared().cancel(m_swipeEndWork);
    QPointer<ReminderPanel> self(this);
    m_swipeEndWork = Scheduler::shared().schedule(
            swipeEndDelay,
            [self] {
                if (!self)
                    return;
                // Cleared first, so that endSwipe() does not cancel the work that is calling it.
                self->m_swipeEndWork = 0;
                if (self->m_isSwiping)
                    self->endSwipe();
            },
            this);
}

void ReminderPanel::endSwipe()
{
    if (!m_swipeRestingFrame)
        return;
    if (m_swipeEndWork)
        Scheduler::shared().cancel(std::exchange(m_swipeEndWork, 0));
    // The flag falls before the post, and the interaction stays active if the pointer is still on
    // the panel.
    m_isSwiping = false;
    postInteraction(m_isHovering);
    removeWheelMonitor();
    if (shouldDismiss(m_swipeOffsetX, m_swipeVelocityX, m_swipeRestingFrame->width()))
        animateSwipeDismiss();
    else
        animateSnapBack();
}

void ReminderPanel::animateSwipeDismiss()
{
    const QRect resting = *m_swipeRestingFrame;
    const QPoint from = pos();
    // One panel width and 24 past the screen's edge, so nothing of the panel is left on that
    // screen.
    const QPoint to(int(std::lround(screenMaxX())) + resting.width() + 24, resting.y());
    const double fromOpacity = m_contentOpacity;
    QPointer<ReminderPanel> self(this);
    // The card slides out speeding up; once it is off the screen the card hears of the swipe, and the
    // panel goes a moment later.
    Motion::animate(this, "swipeFrame", dismissSeconds, QEasingCurve::InQuad, [self, from, to, fromOpacity](double t) {
        if (!self)
            return;
        self->move(from + (to - from) * t);
        self->m_contentOpacity = fromOpacity + (0.88 - fromOpacity) * t;
        self->setWindowOpacity(self->m_contentOpacity);
        if (t < 1)
            return;
        // On the next turn: hearing of the swipe may close the panel, which ends this animation.
        Scheduler::shared().schedule(
                0,
                [self] {
                    if (!self)
                        return;
                    NotificationCenter::defaultCenter().post(ReminderCard::swipeDismissRequested, nullptr, {});
                    // Listeners run inside the post and may have deleted the panel, so the pointer
                    // is checked again.
                    if (!self)
                        return;
                    // The id is kept so that the destructor can withdraw the dismissal if the
                    // panel goes first.
                    self->m_dismissWork = Scheduler::shared().schedule(
                            dismissDelay,
                            [self] {
                                if (!self)
                                    return;
                                self->m_dismissWork = 0;
                                if (self->m_onDismiss)
                                    self->m_onDismiss();
                            },
                            self.data());
                },
                self.data());
    });
}

void ReminderPanel::animateSnapBack()
{
    const QRect resting = *m_swipeRestingFrame;
    const QPoint from = pos();
    const double fromOpacity = m_contentOpacity;
    QPointer<ReminderPanel> self(this);
    Motion::animate(this, "swipeFrame", snapBackSeconds, QEasingCurve::OutQuad, [self, from, resting, fromOpacity](double t) {
        if (!self)
            return;
        self->move(from + (resting.topLeft() - from) * t);
        self->m_contentOpacity = fromOpacity + (1 - fromOpacity) * t;
        self->setWindowOpacity(self->m_contentOpacity);
        if (t < 1)
            return;
        // The swipe state is cleared only at the last frame, with the panel back in its corner;
        // the next swipe then starts from offset 0 with no remembered speed.
        self->m_swipeOffsetX = 0;
        self->m_swipeVelocityX = 0;
        self->m_lastScrollTimestamp.reset();
        self->m_swipeRestingFrame = resting;
    });
}

void ReminderPanel::paintEvent(QPaintEvent *)
{
    // The panel itself is clear: only the card and the close button draw.
}

} // namespace murvane::Copilot
