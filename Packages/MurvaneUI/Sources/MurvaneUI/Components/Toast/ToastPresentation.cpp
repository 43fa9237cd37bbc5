// Toast presentations: autohide, fade, coalesced updates, shortcuts, the panel, the in-window
// stack and the floating toast.
#include "MurvaneUI/Components/Toast/ToastPresentation.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/X11Desktop/X11Desktop.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Components/Toast/ToastView.h"
#include "MurvaneUI/Views/Animator.h"
#include "MurvaneUI/Views/CardShadow.h"
#include "MurvaneUI/Windows/X11Window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace murvane::ui {

namespace {

// What a window keeps of its toasts: the in-window stack (oldest first), the floating slot, and
// how the window wants its toasts placed.
class ToastWindowStorage : public QObject
{
public:
    // The storage is a child of its window and goes with it. The position is recorded at once, so
    // that the first move already yields a correct distance.
    explicit ToastWindowStorage(QWidget *window)
        : QObject(window), m_window(window), m_lastPosition(window->pos())
    {
        setObjectName(QStringLiteral("murvane_toasts"));
        // Toast windows are windows of their own: they follow their window when it moves or resizes.
        window->installEventFilter(this);
    }
    static ToastWindowStorage *of(QWidget *window, bool create)
    {
        if (!window)
            return nullptr;
        // Found by name among the direct children only: a dialog is a child of its parent window
        // too, and a deeper search could come upon the dialog's storage instead.
        auto *storage = window->findChild<ToastWindowStorage *>(QStringLiteral("murvane_toasts"), Qt::FindDirectChildrenOnly);
        if (!storage && create)
            storage = new ToastWindowStorage(window);
        return storage;
    }
    // These are owning pointers. A toast knows its presentation only weakly, so this list is what
    // keeps a presentation alive once Toast::show() has returned.
    QList<std::shared_ptr<InWindowToastPresentationController>> inWindow;
    std::shared_ptr<FloatingToastPresentationController> floating;
    // Parts of the window the corner's toasts stand above.
    QList<QPointer<QWidget>> keptClear;
    // Asked anew at every placement. Without a function, or when it answers nothing, the panel and
    // corner rules apply.
    std::function<std::optional<QPointF>()> anchor;
    // Unset means that the window's own flags decide.
    std::optional<bool> isPanel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QPoint m_lastPosition;
};

// An explicit choice made through setTreatsAsPanel() wins over the window flags, in either
// direction.
bool windowIsPanelNotMain(QWidget *window)
{
    if (auto *storage = ToastWindowStorage::of(window, false); storage && storage->isPanel)
        return *storage->isPanel;
    return window->windowFlags().testFlag(Qt::Tool);
}

QRectF frameOf(QWidget *window)
{
    return QRectF(window->frameGeometry());
}

} // namespace

// In-window toasts are laid out afresh from the window's new geometry, while the floating toast is
// shifted by the distance the window moved: from (100, 100) to (140, 90) moves it by (40, -10). A
// resize that leaves the top-left corner in place gives a zero distance and leaves the floating
// toast alone. The event itself goes on to the window.
bool ToastWindowStorage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QPoint delta = m_window->pos() - m_lastPosition;
        m_lastPosition = m_window->pos();
        if (!inWindow.isEmpty())
            InWindowToastPresentationController::relayoutToasts(m_window);
        if (floating && floating->panel() && !delta.isNull())
            floating->panel()->move(floating->panel()->pos() + delta);
    }
    return QObject::eventFilter(watched, event);
}

// MARK: panel

const QString ToastPanel::didCloseNotification = QStringLiteral("murvaneToastPanelDidClose");

// The panel is a child of the top-level window, not of the widget passed in, and neither its
// window flags nor its attributes let it take the focus, so typing goes on where it was. The
// layout keeps the shadow's margins free around the content and holds the window at the size the
// content asks for.
ToastPanel::ToastPanel(QWidget *parent)
    : QWidget(parent ? parent->window() : nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    , m_shadowMargins(CardShadow::margins())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_shadowMargins);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    create(); // not winId(): see prepareFloating
    X11Window::prepareFloating(windowHandle());
}

ToastPanel::~ToastPanel() = default;

// Adding the view to the layout makes it a child of the panel, which would delete it along with
// itself. The presentation therefore takes the view out again before it lets the panel go.
void ToastPanel::setContent(QWidget *content)
{
    m_content = content;
    layout()->addWidget(content);
}

// Callers place the visible card; the window is larger by the shadow. With margins of 20 all
// round, a card at (100, 100) of 300 x 60 gives a window at (80, 80) of 340 x 100. cardFrame() is
// the exact inverse, so reading a frame and writing it back moves nothing.
void ToastPanel::setCardFrame(const QRect &frame)
{
    setGeometry(frame.marginsAdded(m_shadowMargins));
}

QRect ToastPanel::cardFrame() const
{
    return geometry().marginsRemoved(m_shadowMargins);
}

void ToastPanel::paintEvent(QPaintEvent *)
{
    applyInputShape();
    if (m_shadowMargins.isNull() || !m_content)
        return;
    // Drawn from the toast's place at every paint, so the shadow follows its size and corners.
    QPainter painter(this);
    CardShadow::paint(painter, QRectF(rect()), QRectF(m_content->geometry()), ToastBackgroundView::cornerRadius);
}

// Forgetting the size makes the first paint after the next show set the input shape again, even if
// the panel has not been resized.
void ToastPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_inputShapeSize = QSize();
}

void ToastPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card's border is drawn half a pixel inside its edge: its outer edge rounds a little wider.
    CardShadow::cutWindowToCard(this, ToastBackgroundView::cornerRadius + 0.5);
}

void ToastPanel::applyInputShape()
{
    // The shadow takes no clicks: they go to the window beneath, as if the toast had no shadow.
    // Set once the window is on screen (it paints), so that a window manager that framed the
    // window sees the change and gives its frame the same shape.
    if (m_shadowMargins.isNull() || size() == m_inputShapeSize || !windowHandle() || !X11Desktop::isAvailable())
        return;
    // Remembered so that repeated paints at one size do not set the shape again.
    m_inputShapeSize = size();
    const QRectF card = QRectF(rect()).marginsRemoved(m_shadowMargins.toMarginsF());
    // The shape is given in device pixels. At a ratio of 2, a card at (20, 20) of 300 x 60 becomes
    // (40, 40) of 600 x 120.
    const qreal ratio = devicePixelRatioF();
    X11Desktop::setInputShape(windowHandle(), {QRectF(card.topLeft() * ratio, card.size() * ratio).toRect()});
}

// Reported only when the close went through. The floating presentation listens for this to empty
// its window's slot.
void ToastPanel::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        NotificationCenter::defaultCenter().post(didCloseNotification, this);
}

// MARK: base

ToastPresentationControllerBase::ToastPresentationControllerBase(std::shared_ptr<Toast> toast,
                                                                 std::shared_ptr<ToastViewController> renderer)
    : m_toast(std::move(toast)), m_renderer(std::move(renderer))
{
}

// Scheduled work and the application-wide event filter are withdrawn here, since a presentation
// can go away without hide() having run.
ToastPresentationControllerBase::~ToastPresentationControllerBase()
{
    if (m_autohideWork)
        Scheduler::shared().cancel(m_autohideWork);
    if (m_updateWork)
        Scheduler::shared().cancel(m_updateWork);
    if (m_keyMonitorInstalled)
        qApp->removeEventFilter(this);
    m_subscriptions.clear();
    if (m_panel) {
        // The view belongs to its controller, which may outlive the panel for a moment.
        if (m_renderer && m_renderer->isViewLoaded())
            m_renderer->view()->setParent(nullptr);
        // Deleted later rather than at once, as the destructor may be running inside one of the
        // panel's own events.
        m_panel->deleteLater();
    }
}

ToastRenderer &ToastPresentationControllerBase::renderer() const
{
    return *m_renderer;
}

// Kept out of the constructor because shared_from_this() works only once a shared_ptr owns the
// object; the create() functions call it right after that.
void ToastPresentationControllerBase::attachToToast()
{
    m_toast->setPresentationController(shared_from_this());
}

// Collects changes into one render. Each call cancels the waiting update and schedules a new one
// with no delay, so the five setters in updateToSuccess() end in a single update() that sees all
// the new values. A work number of 0 means nothing is waiting.
void ToastPresentationControllerBase::setNeedsUpdate()
{
    if (m_updateWork)
        Scheduler::shared().cancel(m_updateWork);
    std::weak_ptr<ToastPresentationControllerBase> weak = weak_from_this();
    m_updateWork = Scheduler::shared().schedule(0, [weak] {
        if (auto self = weak.lock()) {
            self->m_updateWork = 0;
            self->update();
        }
    });
}

// The renderer answers whether it could show the new value in what is already drawn; if not, a
// full render follows.
void ToastPresentationControllerBase::progressDidChange()
{
    if (!m_renderer->updateProgress(m_toast->progress()))
        setNeedsUpdate();
}

// An explicit setting wins. In automatic mode only success and info toasts leave by themselves:
// after 4 seconds with a title alone, after 7 when there is a message to read as well. Pending,
// animated and failed toasts stay until something hides them.
std::optional<double> ToastPresentationControllerBase::autohideDelay() const
{
    const Toast::Autohide autohide = m_toast->autohide();
    switch (autohide.kind) {
    case Toast::Autohide::Kind::after:
        return autohide.timeout;
    case Toast::Autohide::Kind::never:
        return std::nullopt;
    case Toast::Autohide::Kind::automatic:
        break;
    }
    switch (m_toast->style()) {
    case Toast::Style::success:
    case Toast::Style::info:
        return m_toast->message() && !m_toast->message()->isEmpty() ? 7.0 : 4.0;
    default:
        return std::nullopt;
    }
}

// Starts the countdown over from the toast's present state. It runs when the toast is presented,
// when its style or autohide changes, when an identical toast is counted up and when the pointer
// enters or leaves. Any fade under way is undone first, and the view is told the new delay, or
// nothing when the toast is to stay.
void ToastPresentationControllerBase::restartAutohide()
{
    m_renderer->restoreAlpha();
    if (m_autohideWork)
        Scheduler::shared().cancel(m_autohideWork);
    m_autohideWork = 0;
    // Cleared so that a fade already started cannot hide the toast when it ends: its completion
    // checks this flag.
    m_isAutoHidingAnimationInProgress = false;
    const std::optional<double> delay = autohideDelay();
    if (m_toast->autohide().kind != Toast::Autohide::Kind::never && m_renderer->canAutohide() && delay) {
        std::weak_ptr<ToastPresentationControllerBase> weak = weak_from_this();
        // The delay is cut down to whole milliseconds, so 1.2345 seconds becomes 1.234. The weak
        // pointer lets the presentation go while the work is still waiting.
        m_autohideWork = Scheduler::shared().schedule(std::floor(*delay * 1000) / 1000, [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_autohideWork = 0;
            self->m_isAutoHidingAnimationInProgress = true;
            self->m_renderer->animateHide(0.75, [weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                // Asked again after the 0.75 second fade, because in that time the toast may have
                // been set to stay, the view may refuse to autohide, or a restart may have called
                // the fade off.
                if (self->m_toast->autohide().kind != Toast::Autohide::Kind::never && self->m_renderer->canAutohide()
                    && self->m_isAutoHidingAnimationInProgress)
                    self->hide();
                self->m_isAutoHidingAnimationInProgress = false;
            });
        });
        m_renderer->updateCountdown(*delay);
        return;
    }
    m_renderer->updateCountdown(std::nullopt);
}

void ToastPresentationControllerBase::update()
{
    m_renderer->render(m_toast);
}

// The part of hiding that both kinds share: report it, cut the link to the toast and stop
// listening for keys. The subclasses then close the panel and leave their window's storage.
void ToastPresentationControllerBase::hide()
{
    if (m_toast->onHide)
        m_toast->onHide();
    // The toast may have been given another presentation in the meantime; that newer link must
    // survive.
    if (m_toast->presentationController().get() == this)
        m_toast->setPresentationController(nullptr);
    if (m_keyMonitorInstalled) {
        qApp->removeEventFilter(this);
        m_keyMonitorInstalled = false;
    }
}

// Takes the first action whose shortcut matches, in the order primary, secondary, close, so a
// primary action wins over a close action with the same keys. Returns true only if a handler was
// run; otherwise the key is left to the application.
bool ToastPresentationControllerBase::handleKeyDown(ModifierKeys modifierKeys, const KeyEquivalent &keyEquivalent)
{
    // A copy, so the action being run outlives a handler that replaces the toast's actions.
    std::optional<Toast::Action> chosen;
    for (const std::optional<Toast::Action> &candidate :
         {m_toast->primaryAction(), m_toast->secondaryAction(), m_toast->closeAction()}) {
        if (candidate && candidate->shortcut && candidate->shortcut->modifierKeys == modifierKeys
            && candidate->shortcut->keyEquivalent == keyEquivalent) {
            chosen = candidate;
            break;
        }
    }
    if (!chosen || !chosen->handler)
        return false;
    // The handler may hide the toast and with that release the storage's hold on this
    // presentation; without this pointer the lines below could run on a deleted object.
    auto keepAlive = shared_from_this();
    chosen->handler(*m_toast, *chosen);
    if (chosen->closesToastAutomatically)
        hide();
    return true;
}

// Entering or leaving the toast restarts the autohide, which asks the view again whether it may
// leave. The connection ends with either object.
void ToastPresentationControllerBase::observePointer()
{
    QObject::connect(m_renderer.get(), &ToastViewController::isMouseInsideChanged, this, [this] { restartAutohide(); });
}

// The panel never gets the keyboard focus, so shortcuts have to be caught from the whole
// application. The flag keeps the filter from being installed twice and tells hide() and the
// destructor whether there is one to remove.
void ToastPresentationControllerBase::installKeyMonitor()
{
    if (m_keyMonitorInstalled)
        return;
    qApp->installEventFilter(this);
    m_keyMonitorInstalled = true;
}

bool ToastPresentationControllerBase::eventFilter(QObject *watched, QEvent *event)
{
    // Qt delivers a key press to the native window object before the widget; looking at widgets
    // only avoids running an action for both.
    if (m_keyMonitorInstalled && event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Returning true here swallows the key, so a shortcut that ran an action does not also
        // reach the focused widget.
        if (const std::optional<KeyCombination> combination = KeyCombination::fromEvent(*key))
            return handleKeyDown(combination->modifierKeys, combination->keyEquivalent);
    }
    return QObject::eventFilter(watched, event);
}

void ToastPresentationControllerBase::makePanel(QWidget *parent)
{
    m_panel = new ToastPanel(parent);
    m_panel->setContent(m_renderer->view());
}

QSize ToastPresentationControllerBase::panelSize()
{
    if (!m_panel)
        return {};
    // From the content alone: resizing the panel to fit (adjustSize) lets some window systems put
    // a shown window somewhere else.
    QWidget *content = m_renderer->view();
    // A changed text leaves the layout waiting for its next pass; without this the size hint could
    // still be the old one.
    if (content->layout())
        content->layout()->activate();
    // The hint is raised to the minimum size and then cut to the maximum. An empty result, with no
    // width or no height, falls back to the card's present size.
    const QSize size = content->sizeHint().expandedTo(content->minimumSize()).boundedTo(content->maximumSize());
    return size.isEmpty() ? m_panel->cardFrame().size() : size;
}

// Takes the panel away from the presentation at once but closes it on the next turn of the event
// loop, since hide() may have been called from a button inside that panel. With the member already
// null, later updates find no panel and a second call does nothing.
void ToastPresentationControllerBase::closePanelLater()
{
    QPointer<ToastPanel> panel = std::exchange(m_panel, nullptr);
    if (!panel)
        return;
    // The view goes back to its controller; the panel closes after the current call.
    if (m_renderer->isViewLoaded())
        m_renderer->view()->setParent(nullptr);
    // Queued on the application and not on this object, which may be gone by then; the guarded
    // pointer covers a panel deleted along with its window.
    QMetaObject::invokeMethod(qApp, [panel] {
        if (!panel)
            return;
        panel->close();
        panel->deleteLater();
    }, Qt::QueuedConnection);
}

// MARK: placement

namespace ToastPlacement {

// Centred under the anchor, with older toasts pushed further down by the offset. An anchor at x =
// 500 and a width of 300 give a left edge of 350.
QPointF underAnchor(QPointF anchor, QSizeF size, qreal offset)
{
    return QPointF(anchor.x() - size.width() / 2, anchor.y() + gap + offset);
}

// Takes no offset: the toasts of a panel window share one origin, a gap below its bottom-left
// corner.
QPointF underPanel(const QRectF &windowFrame, QSizeF)
{
    return QPointF(windowFrame.left(), windowFrame.bottom() + gap);
}

// Stacks upward from the bottom-right corner. A content area ending at (1000, 800) puts a toast of
// 300 x 60 at (684, 724) when the offset is 0, and the offset lifts older toasts above it. Without
// a content area the window's frame is used, with margins of 12 and 48.
QPointF windowCorner(const std::optional<QRectF> &contentRect, const QRectF &windowFrame, QSizeF size, qreal offset)
{
    if (contentRect)
        return QPointF(contentRect->right() - size.width() - 16, contentRect->bottom() - 16 - offset - size.height());
    return QPointF(windowFrame.right() - size.width() - 12, windowFrame.bottom() - 48 - offset - size.height());
}

// Prefers the place 12 below the parent. On a screen that ends at 1000, a toast 80 high under a
// parent ending at 700 goes to 712. Under a parent from 300 to 950 it would end at 1042, so it
// goes above, to 300 - 12 - 80 = 208.
QPointF floatingOrigin(const QRectF &parentFrame, const QRectF &visibleFrame, qreal height)
{
    qreal top = parentFrame.bottom() + 12;
    if (top + height > visibleFrame.bottom()) {
        top = parentFrame.top() - 12 - height;
        // With no room above either, the toast is pushed back inside the screen and may cover the
        // parent. The bottom limit is applied last, so it wins for a toast taller than the screen.
        top = std::max(top, visibleFrame.top());
        top = std::min(top, visibleFrame.bottom() - height);
    }
    return QPointF(parentFrame.left(), top);
}

// Rank 0 is the newest toast; the second is dimmed to 0.8 and older ones to 0.55.
qreal opacityForRank(int rank)
{
    return rank == 0 ? 1.0 : rank == 1 ? 0.8 : 0.55;
}

} // namespace ToastPlacement

namespace {

// Tries the rules in order: under the window's anchor if it answers a point, below the window if
// it counts as a panel, otherwise in the content's bottom-right corner. The result is in screen
// coordinates, because toasts are windows of their own. The offset is the room taken by newer
// toasts.
QPointF inWindowOrigin(QWidget *window, QSizeF size, qreal offset)
{
    if (auto *storage = ToastWindowStorage::of(window, false); storage && storage->anchor)
        if (const std::optional<QPointF> anchor = storage->anchor())
            return ToastPlacement::underAnchor(*anchor, size, offset);
    if (windowIsPanelNotMain(window))
        return ToastPlacement::underPanel(frameOf(window), size);
    const QRect content = window->rect();
    std::optional<QRectF> contentRect;
    if (!content.isEmpty())
        contentRect = QRectF(window->mapToGlobal(content.topLeft()), QSizeF(content.size()));
    // A part kept clear that shows in the toasts' column lifts their corner above it, a gap apart.
    auto *storage = ToastWindowStorage::of(window, false);
    if (contentRect && storage) {
        // The left edge a toast of this width will get from windowCorner(); parts that end left of
        // it are not in the way.
        const qreal toastLeft = contentRect->right() - size.width() - 16;
        for (const QPointer<QWidget> &part : std::as_const(storage->keptClear)) {
            // Skips parts that have been deleted, moved to another window or hidden. Visibility is
            // asked at each placement, so a part counts again as soon as a layout finds it
            // showing.
            if (!part || part->window() != window || !part->isVisible())
                continue;
            const QRectF place(part->mapToGlobal(QPoint(0, 0)), QSizeF(part->size()));
            // windowCorner() takes 16 off the bottom again, which is why 16 is added here. A part
            // starting at 700 sets the bottom to 716 - gap, and the toast then ends at 700 - gap.
            // Taking the minimum lets the highest of several parts decide.
            if (place.right() >= toastLeft && place.left() <= contentRect->right() && place.top() < contentRect->bottom())
                contentRect->setBottom(std::min(contentRect->bottom(), place.top() - ToastPlacement::gap + 16));
        }
    }
    return ToastPlacement::windowCorner(contentRect, frameOf(window), size, offset);
}

} // namespace

// MARK: in-window

InWindowToastPresentationController::InWindowToastPresentationController(QWidget *window, std::shared_ptr<Toast> toast)
    : ToastPresentationControllerBase(std::move(toast), std::make_shared<ToastViewController>()), m_window(window)
{
}

InWindowToastPresentationController::~InWindowToastPresentationController() = default;

// The top-level window is used whatever widget was given, so toasts raised from different parts of
// one window share one stack.
std::shared_ptr<InWindowToastPresentationController> InWindowToastPresentationController::create(QWidget *window,
                                                                                                 std::shared_ptr<Toast> toast)
{
    std::shared_ptr<InWindowToastPresentationController> controller(
        new InWindowToastPresentationController(window ? window->window() : nullptr, std::move(toast)));
    controller->attachToToast();
    return controller;
}

// Returns a copy, which callers may walk while hide() takes entries out of the stored list. Asking
// never creates a storage.
QList<std::shared_ptr<InWindowToastPresentationController>> InWindowToastPresentationController::controllers(QWidget *window)
{
    if (auto *storage = ToastWindowStorage::of(window ? window->window() : nullptr, false))
        return storage->inWindow;
    return {};
}

void InWindowToastPresentationController::setToastAnchor(QWidget *window, std::function<std::optional<QPointF>()> anchor)
{
    ToastWindowStorage::of(window->window(), true)->anchor = std::move(anchor);
}

void InWindowToastPresentationController::setTreatsAsPanel(QWidget *window, bool panel)
{
    ToastWindowStorage::of(window->window(), true)->isPanel = panel;
}

// Registers a part once with the window it is in now, dropping entries whose widget has been
// deleted. It takes effect at the next placement; nothing is laid out here.
void InWindowToastPresentationController::keepClearOf(QWidget *part)
{
    ToastWindowStorage *storage = ToastWindowStorage::of(part->window(), true);
    storage->keptClear.removeAll(nullptr);
    if (!storage->keptClear.contains(part))
        storage->keptClear.append(part);
}

// Builds the panel, takes a place in the window's stack and leaves the slide for the next turn of
// the event loop. With a missing or hidden window the toast is unlinked, so it does not point to a
// presentation that will never show.
void InWindowToastPresentationController::present()
{
    if (!m_window) {
        Log::error("Cannot show Toast: parent window is nil", {.domain = Log::Domain::ui});
        m_toast->setPresentationController(nullptr);
        return;
    }
    if (!m_window->isVisible()) {
        Log::info("Cannot show Toast: parent window is hidden", {.domain = Log::Domain::ui});
        m_toast->setPresentationController(nullptr);
        return;
    }
    observePointer();
    makePanel(m_window);
    // Rendered before it is measured, as the size comes from the content. This presentation is not
    // in the list yet, so the layout that follows the update touches only the other toasts.
    update();
    const QSize size = panelSize();
    ToastWindowStorage *storage = ToastWindowStorage::of(m_window, true);
    // At most three toasts stand in a window. The oldest takes itself out of the list in hide(),
    // before the new one is added.
    if (storage->inWindow.size() >= 3)
        storage->inWindow.first()->hide();
    auto self = std::static_pointer_cast<InWindowToastPresentationController>(shared_from_this());
    // From here the storage keeps this presentation alive. It also has to be in the list before
    // targetOrigin() runs, which looks for its place there; as the newest it gets offset 0.
    storage->inWindow.append(self);
    const QPointF origin = targetOrigin(m_window, QSizeF(size));
    // Starts 20 below its place and fully transparent. slideIn() reads this frame back as the
    // start of the movement.
    m_panel->setCardFrame(QRect(origin.toPoint() + QPoint(0, 20), size));
    m_renderer->setWindowOpacity(0);
    std::weak_ptr<InWindowToastPresentationController> weak = self;
    QMetaObject::invokeMethod(this, [weak, origin, size] {
        if (auto self = weak.lock())
            self->attachWhenActive(origin, size);
    }, Qt::QueuedConnection);
    restartAutohide();
    installKeyMonitor();
}

// Slides in straight away while the application is active, otherwise waits for it to become so. A
// toast hidden in the meantime has no panel any more and is passed over.
void InWindowToastPresentationController::attachWhenActive(QPointF origin, QSize size)
{
    if (!m_panel || !m_window)
        return;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        // A toast raised while another application is in front would stay off screen until pushed
        // out, so a failure would never be seen: it comes in once the application is active again.
        std::weak_ptr<InWindowToastPresentationController> weak =
            std::static_pointer_cast<InWindowToastPresentationController>(shared_from_this());
        // Stands for the connection: deleting it after the first activation disconnects, so later
        // activations do not slide the toast in again. As a child of this presentation it also
        // goes when the presentation does.
        auto *once = new QObject(this);
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, once, [weak, once](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                return;
            once->deleteLater();
            // Place and size are worked out anew, since the window may have moved and newer toasts
            // may have arrived during the wait.
            if (auto self = weak.lock())
                self->slideIn(self->targetOrigin(self->m_window, QSizeF(self->panelSize())), self->panelSize());
        });
        return;
    }
    slideIn(origin, size);
}

void InWindowToastPresentationController::slideIn(QPointF origin, QSize size)
{
    if (!m_panel || !m_window || !m_window->isVisible())
        return;
    // relayoutToasts() moves only attached toasts; until now this one merely reserved its room.
    m_attached = true;
    m_panel->show();
    // The place and size once shown (the content is polished now); before, the ones of present().
    const QSize shownSize = panelSize();
    if (!shownSize.isEmpty()) {
        size = shownSize;
        origin = targetOrigin(m_window, QSizeF(size));
    }
    const QRect start = m_panel->cardFrame();
    const QRect end(origin.toPoint(), size);
    QPointer<ToastPanel> panel = m_panel;
    std::weak_ptr<InWindowToastPresentationController> weak =
        std::static_pointer_cast<InWindowToastPresentationController>(shared_from_this());
    // Kept in a member so that relayoutToasts() can see the slide running and leave the panel to
    // it.
    m_slide = Animator::run({.duration = 0.3,
                   .easing = [] {
                       QEasingCurve curve(QEasingCurve::BezierSpline);
                       // Covers most of the way early and settles gently. A spline curve in Qt has
                       // to end at (1, 1).
                       curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.3, 1.0), QPointF(1, 1));
                       return curve;
                   }(),
                   .context = m_panel,
                   .step =
                       [panel, start, end, weak](qreal t) {
                           if (!panel)
                               return;
                           // The size is final from the first step and only the position moves:
                           // from y = 744 to 724, half way gives 734. Rounding to whole pixels
                           // keeps the card sharp.
                           panel->setCardFrame(QRect(QPoint(start.x() + int(std::round((end.x() - start.x()) * t)),
                                                            start.y() + int(std::round((end.y() - start.y()) * t))),
                                                     end.size()));
                           if (auto self = weak.lock())
                               self->m_renderer->setWindowOpacity(t);
                       },
                   .completion =
                       [weak](bool) {
                           if (auto self = weak.lock()) {
                               // The panel may have arrived under a resting pointer, so the view
                               // checks for it; then the stack is laid out, because this toast was
                               // passed over while it slid.
                               self->m_renderer->updateMouseInside();
                               if (self->m_window)
                                   relayoutToasts(self->m_window);
                           }
                       }, .reducible = true});
    // The toasts already there make room as this one slides in.
    relayoutToasts(m_window);
}

// New content can change the toast's height, and with it the place of the older toasts above, so
// the whole stack is laid out again.
void InWindowToastPresentationController::update()
{
    ToastPresentationControllerBase::update();
    if (m_panel && m_window)
        relayoutToasts(m_window);
}

void InWindowToastPresentationController::hide()
{
    // Removing the list entry below may release the last owner while this method is still running.
    auto keepAlive = shared_from_this();
    ToastPresentationControllerBase::hide();
    closePanelLater();
    if (m_window) {
        if (auto *storage = ToastWindowStorage::of(m_window, false)) {
            // Must come before the layout, so that the remaining toasts close the gap and move up
            // in rank, and with it in opacity.
            storage->inWindow.removeIf([this](const auto &controller) { return controller.get() == this; });
            relayoutToasts(m_window);
        }
    }
}

// Sums the heights of the toasts added after this one. With toasts A, B and C, oldest first, and B
// and C 60 and 80 high, A gets 140 plus two gaps. One that is not in the list gets 0.
QPointF InWindowToastPresentationController::targetOrigin(QWidget *window, QSizeF size)
{
    qreal offset = 0;
    const auto list = controllers(window);
    bool after = false;
    for (const auto &controller : list) {
        if (after && controller->m_panel)
            offset += controller->m_panel->cardFrame().height() + ToastPlacement::gap;
        if (controller.get() == this)
            after = true;
    }
    if (!after)
        offset = 0;
    return inWindowOrigin(window, size, offset);
}

// Gives every toast of the window its place and opacity, walking from the newest, which has offset
// 0 and rank 0, to the oldest. It is called whenever something affects the stack: a toast
// arriving, changing or leaving, or the window moving or resizing.
void InWindowToastPresentationController::relayoutToasts(QWidget *window)
{
    const auto list = controllers(window);
    // All sizes are taken before any toast is placed, in a pass of its own.
    QHash<InWindowToastPresentationController *, QSize> sizes;
    for (const auto &controller : list)
        if (controller->m_panel)
            sizes.insert(controller.get(), controller->panelSize());
    qreal offset = 0;
    int rank = 0;
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        InWindowToastPresentationController *controller = it->get();
        if (!controller->m_panel || !sizes.contains(controller))
            continue;
        const QSize size = sizes.value(controller);
        const QPointF origin = inWindowOrigin(window->window(), QSizeF(size), offset);
        const QRect target(origin.toPoint(), size);
        const qreal opacity = ToastPlacement::opacityForRank(rank);
        // A toast sliding in keeps to its slide; it takes its place in the stack at the slide's end.
        const bool sliding = controller->m_slide && controller->m_slide->isRunning();
        if (controller->m_attached && !sliding) {
            QPointer<ToastPanel> panel = controller->m_panel;
            // The move starts from where the panel stands now, so a layout in the middle of an
            // earlier move carries on from there without a jump.
            const QRect start = panel->cardFrame();
            const qreal startOpacity = controller->m_renderer->windowOpacity();
            // Held weakly, so a running move does not keep the view of a hidden toast alive.
            std::weak_ptr<ToastViewController> renderer = controller->m_renderer;
            controller->m_move = Animator::run({.duration = 0.25,
                           .easing = QEasingCurve::InOutQuad,
                           .context = panel,
                           .step = [panel, start, target, renderer, startOpacity, opacity](qreal t) {
                               if (!panel)
                                   return;
                               // When the frame already fits, the move changes only the opacity.
                               if (start != target)
                                   panel->setCardFrame(QRect(
                                       QPoint(start.x() + int(std::round((target.x() - start.x()) * t)),
                                              start.y() + int(std::round((target.y() - start.y()) * t))),
                                       target.size()));
                               if (auto view = renderer.lock())
                                   view->setWindowOpacity(startOpacity + (opacity - startOpacity) * t);
                           }, .reducible = true});
        }
        // Counted also for toasts that were not moved, such as one still sliding in; this is how
        // the older ones make room for it ahead of time.
        offset += size.height() + ToastPlacement::gap;
        ++rank;
    }
}

void InWindowToastPresentationController::hideAll(QWidget *window)
{
    // A copy of the list, as each hide() removes an entry from the stored one.
    const auto snapshot = controllers(window);
    for (const auto &controller : snapshot)
        controller->hide();
}

// MARK: floating

FloatingToastPresentationController::FloatingToastPresentationController(QWidget *window, std::shared_ptr<Toast> toast)
    : ToastPresentationControllerBase(std::move(toast), std::make_shared<ToastViewController>(width)), m_window(window)
{
}

FloatingToastPresentationController::~FloatingToastPresentationController() = default;

std::shared_ptr<FloatingToastPresentationController> FloatingToastPresentationController::create(QWidget *window,
                                                                                                 std::shared_ptr<Toast> toast)
{
    std::shared_ptr<FloatingToastPresentationController> controller(
        new FloatingToastPresentationController(window ? window->window() : nullptr, std::move(toast)));
    controller->attachToToast();
    return controller;
}

std::shared_ptr<FloatingToastPresentationController> FloatingToastPresentationController::present(std::shared_ptr<Toast> toast,
                                                                                                  QWidget *window)
{
    auto controller = create(window, std::move(toast));
    controller->present();
    return controller;
}

std::shared_ptr<FloatingToastPresentationController> FloatingToastPresentationController::current(QWidget *window)
{
    if (auto *storage = ToastWindowStorage::of(window ? window->window() : nullptr, false))
        return storage->floating;
    return nullptr;
}

void FloatingToastPresentationController::closeCurrent(QWidget *window)
{
    // The local pointer keeps the presentation alive for the log line after hide().
    if (auto controller = current(window)) {
        controller->hide();
        Log::debug(Log::message("Closed toast '", controller->toast()->title().value_or(QStringLiteral("nil")), "'"),
                   {.domain = Log::Domain::ui});
    }
}

// Uses the area the desktop leaves free on the parent's screen, then that of the primary screen,
// and with no screen at all the parent's own frame.
QPointF FloatingToastPresentationController::panelOrigin(QWidget *parent, qreal height) const
{
    QRectF visible;
    if (QScreen *screen = parent->screen())
        visible = screen->availableGeometry();
    else if (QScreen *primary = QGuiApplication::primaryScreen())
        visible = primary->availableGeometry();
    else
        visible = frameOf(parent);
    return ToastPlacement::floatingOrigin(frameOf(parent), visible, height);
}

// Puts the toast below its window, or above it when there is no room, and takes the window's
// single floating slot. There is no slide: the panel is placed first and shown on the next turn of
// the event loop.
void FloatingToastPresentationController::present()
{
    if (!m_window) {
        Log::error(Log::message("Cannot show Toast of style ", styleName(m_toast->style()), " because parent window is missed"),
                   {.domain = Log::Domain::ui});
        m_toast->setPresentationController(nullptr);
        return;
    }
    if (!m_window->isVisible()) {
        // A window that has been hidden should not keep its earlier floating toast either.
        closeCurrent(m_window);
        Log::info(Log::message("Cannot show Toast of style ", styleName(m_toast->style()), " because parent window is hidden"),
                  {.domain = Log::Domain::ui});
        m_toast->setPresentationController(nullptr);
        return;
    }
    observePointer();
    makePanel(m_window);
    // The shared render only: this class's own update() compares with the panel's present frame,
    // which has not been set yet.
    ToastPresentationControllerBase::update();
    const QSize size = panelSize();
    m_panel->setCardFrame(QRect(panelOrigin(m_window, size.height()).toPoint(), size));
    QPointer<ToastPanel> panel = m_panel;
    QMetaObject::invokeMethod(this, [panel] {
        // The toast or its window may have been closed or hidden since the call was queued;
        // showing the panel then would leave it alone on the screen.
        if (panel && panel->parentWidget() && panel->parentWidget()->isVisible())
            panel->show();
    }, Qt::QueuedConnection);
    restartAutohide();
    ToastWindowStorage *storage = ToastWindowStorage::of(m_window, true);
    auto self = std::static_pointer_cast<FloatingToastPresentationController>(shared_from_this());
    if (storage->floating && storage->floating != self) {
        // The slot is emptied before the old toast hides, so nothing that runs during its hide()
        // finds it as the current one.
        auto previous = std::exchange(storage->floating, nullptr);
        previous->hide();
    }
    // The slot is what keeps this presentation alive after the caller drops its pointer.
    storage->floating = self;
    QPointer<QWidget> window = m_window;
    // Empties the slot once the panel has closed, whoever closed it. The comparison matters when
    // another toast has taken the slot: a late close of the old panel must not throw out the new
    // toast.
    m_subscriptions.insert(Notifications::observe(ToastPanel::didCloseNotification, m_panel.data(),
                                                  [window, weak = std::weak_ptr(self)](const NotificationData &) {
                                                      auto *storage = ToastWindowStorage::of(window, false);
                                                      auto self = weak.lock();
                                                      if (storage && self && storage->floating == self)
                                                          storage->floating.reset();
                                                  }));
    installKeyMonitor();
}

// Fits the panel to the new content. A toast below its window keeps its top-left corner and grows
// downward.
void FloatingToastPresentationController::update()
{
    ToastPresentationControllerBase::update();
    if (!m_panel || !m_window)
        return;
    const QSize size = panelSize();
    const QRect current = m_panel->cardFrame();
    QPoint origin = current.topLeft();
    // A bottom edge higher than the window's means the toast was put above it, where its top
    // depends on its height: over a window starting at 700, growing from 80 to 100 moves the top
    // from 608 to 588.
    if (current.bottom() < m_window->frameGeometry().bottom())
        origin = panelOrigin(m_window, size.height()).toPoint();
    const QRect frame(origin, size);
    if (frame != current)
        m_panel->setCardFrame(frame);
}

// With a panel, the storage holds this presentation until the close is reported, so its
// subscription is still there to hear it.
void FloatingToastPresentationController::hide()
{
    auto keepAlive = shared_from_this();
    ToastPresentationControllerBase::hide();
    // The slot empties when the panel has closed; without a panel nothing else will empty it.
    const bool hadPanel = m_panel;
    closePanelLater();
    if (!hadPanel)
        if (auto *storage = ToastWindowStorage::of(m_window, false); storage && storage->floating.get() == this)
            storage->floating.reset();
}

} // namespace murvane::ui
