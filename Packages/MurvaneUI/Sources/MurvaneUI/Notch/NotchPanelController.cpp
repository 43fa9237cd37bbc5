// The island's controller: screens, pointer, focus and ordering out.
#include "MurvaneUI/Notch/NotchPanelController.h"

#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/X11Desktop/X11Desktop.h"
#include "MurvaneUI/Components/Toast/IslandToastHost.h"
#include "MurvaneUI/Notch/NotchExpandedPanel.h"
#include "MurvaneUI/Notch/NotchLayout.h"
#include "MurvaneUI/Notch/NotchMenuView.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/X11Window.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace murvane {

using P = NotchLayout::Presentation;

namespace {

NotchScreenMetrics controllerMetrics(QScreen *screen)
{
    if (!screen) {
        // No screen at all: a 1440 × 900 screen without notch and a 24-point menu bar.
        return NotchScreenMetrics(QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 876));
    }
    return NotchScreenMetrics(screen);
}

std::optional<QRectF> controllerFrame(QScreen *screen)
{
    return screen ? std::optional<QRectF>(NotchScreens::frame(screen)) : std::nullopt;
}

} // namespace

NotchPanelController::NotchPanelController(NotchModel *model, NotchAudioLevelProviding *levelProvider, QObject *parent)
    : QObject(parent), m_model(model), m_levelProvider(levelProvider), m_panel(std::make_unique<NotchPanel>())
{
    QScreen *initial = QGuiApplication::primaryScreen();
    if (!initial && !QGuiApplication::screens().isEmpty())
        initial = QGuiApplication::screens().first();
    const NotchScreenMetrics metrics = controllerMetrics(initial);
    m_layout = new NotchPanelLayout(metrics, this);
    model->setMinimizesWhenIdle(!metrics.hasNotch());
    m_root = new NotchRootView(model, m_layout, levelProvider, m_panel.get());
    // The island reduces its motion when the desktop asks, as the application's views do, and
    // follows the setting while it runs.
    m_root->setReduceMotion(Motion::isReduced());
    connect(&AppearanceService::shared(), &AppearanceService::reducedMotionChanged, m_root,
            [root = m_root] { root->setReduceMotion(Motion::isReduced()); });
    m_panel->resize(m_root->size());
    m_root->installEventFilter(this);
    // Clicks in any window of this program, the panel's own widgets included.
    qApp->installEventFilter(this);
    QPointer<NotchPanelController> self(this);
    m_panel->toastAnchor = [self]() -> std::optional<QPointF> { return self ? self->toastAnchorPoint() : std::nullopt; };
    // Toasts shown in the island's window hang below the island and follow its shape.
    m_toastHost = new IslandToastHost(m_panel.get(), m_panel->toastAnchor);
    connect(model, &NotchModel::presentationChanged, this, [this] {
        // The island changed under a pointer that may not move: the input shape follows it now, so
        // that a click into the grown island is the panel's.
        updateCardDrop();
        if (hasMonitors() && m_panel->isVisible())
            trackPointer();
        updateOutline();
        if (m_toastHost)
            m_toastHost->relayoutBelowIsland(toastAnchorPoint());
    });
    connect(model, &NotchModel::changed, this, [this](NotchModel::Property property) {
        if (property == NotchModel::Property::openMenu)
            trackPointer();
        else if (property == NotchModel::Property::liveView && m_model->liveView() != NotchModel::LiveView::expanded
                 && m_panel->acceptsFocus())
            resignKey();
    });
}

NotchPanelController::~NotchPanelController()
{
    removeMonitors();
    for (auto *work : {&m_orderOutWork, &m_screenCheckWork})
        if (*work)
            (*work)->cancel();
}

void NotchPanelController::setLevelProvider(NotchAudioLevelProviding *provider)
{
    m_levelProvider = provider;
    m_root->setLevelProvider(provider);
}

NotchPanel *NotchPanelController::visiblePanel() const
{
    return m_panel->isVisible() && m_model && m_model->presentation() != P::hidden ? m_panel.get() : nullptr;
}

QPointF NotchPanelController::pointer() const
{
    return QPointF(QCursor::pos());
}

QScreen *NotchPanelController::pointerScreen() const
{
    return QGuiApplication::screenAt(pointer().toPoint());
}

void NotchPanelController::seat(QScreen *screen)
{
    const NotchScreenMetrics metrics = controllerMetrics(screen);
    m_layout->update(metrics);
    m_model->setMinimizesWhenIdle(!metrics.hasNotch());
    m_cardDrop = 0;
    updateCardDrop();
    placePanel();
    updateOutline();
    m_panel->update();
}

void NotchPanelController::placePanel()
{
    const QRectF frame = NotchScreens::toQt(NotchLayout::panelFrame(m_layout->metrics()), NotchScreens::flipHeight())
                                 .translated(0, m_cardDrop);
    m_panel->setGeometry(frame.toRect());
    m_root->setGeometry(QRect(QPoint(0, 0), frame.size().toSize()));
}

QRectF NotchPanelController::onScreen(const QRectF &islandFrame) const
{
    return NotchScreens::toQt(islandFrame, NotchScreens::flipHeight()).translated(0, m_cardDrop);
}

void NotchPanelController::updateCardDrop()
{
    // The cards (reminders, the ending countdown, saved and discarded) come by themselves over
    // whatever lies at the screen's top edge; where that is the main window's toolbar (a window
    // that fills the screen's height, or one moved up to its top) a click meant for Import or
    // Start Recording landed on the card. Such a card hangs just below the toolbar instead. The
    // live island keeps to the edge: it is there for the whole meeting, and the person opens it.
    const P presentation = m_model->presentation();
    if (presentation == P::hidden)
        return; // a card retracts where it was
    double drop = 0;
    if (presentation == P::banner || presentation == P::stopped) {
        const std::optional<QRect> kept = keptClearFrame ? keptClearFrame() : std::nullopt;
        const NotchScreenMetrics &metrics = m_layout->metrics();
        const QSizeF size = NotchLayout::footprint(presentation, metrics, m_model->elapsed() >= 3600);
        const QRectF card = NotchScreens::toQt(NotchLayout::islandFrame(size.width(), size.height(), 0, metrics),
                                               NotchScreens::flipHeight());
        const QRectF screen = NotchScreens::toQt(metrics.frame, NotchScreens::flipHeight());
        if (kept && QRectF(*kept).intersects(card)) {
            const double below = QRectF(*kept).bottom() + cardGap - card.top();
            if (card.bottom() + below <= screen.bottom())
                drop = below;
        }
    }
    if (qFuzzyCompare(drop + 1, m_cardDrop + 1))
        return;
    m_cardDrop = drop;
    if (m_panel->isVisible())
        placePanel();
}

void NotchPanelController::present()
{
    if (m_orderOutWork) {
        m_orderOutWork->cancel();
        m_orderOutWork.reset();
    }
    if (m_panel->isVisible())
        return; // a visible panel keeps its screen and frame
    QScreen *screen = chosenScreen ? chosenScreen() : nullptr;
    if (!screen && frontmostWindowScreen)
        screen = frontmostWindowScreen();
    if (!screen)
        screen = pointerScreen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        seat(screen);
    m_panel->show();
    installMonitors();
    // Where the pointer rests as the island comes up: a card shown over it waits for it to move.
    m_lastTrackedPointer = pointer();
    m_wasPointerInside = false;
    trackPointer();
}

void NotchPanelController::dismiss()
{
    m_model->resetTransientState();
    m_model->setScenario(NotchModel::Scenario::hidden);
    m_model->setLiveView(NotchModel::LiveView::collapsed);
    if (m_panel->acceptsFocus())
        resignKey();
    if (m_orderOutWork)
        m_orderOutWork->cancel();
    QPointer<NotchPanelController> self(this);
    m_orderOutWork = m_model->scheduler().after(retractDuration, [self] {
        if (!self || !self->m_model || self->m_model->scenario() != NotchModel::Scenario::hidden)
            return;
        self->m_panel->hide();
        self->m_panel->setIgnoresMouseEvents(true);
        self->removeMonitors();
        self->m_orderOutWork.reset();
    });
}

void NotchPanelController::installMonitors()
{
    if (hasMonitors())
        return;
    m_hasLocalMonitors = true;
    m_watch = std::make_unique<X11Desktop::ActivityWatch>();
    connect(m_watch.get(), &X11Desktop::ActivityWatch::pointerMoved, this, &NotchPanelController::trackPointer);
    // A warped pointer (remote desktops, input tools) makes no raw motion: a light poll sees it too.
    QPointer<NotchPanelController> self(this);
    m_lastPolledPointer = pointer();
    m_pointerPoll = m_model->scheduler().repeating(pointerPollInterval, [self] {
        if (!self)
            return;
        // A card follows the main window's toolbar as the window moves or comes up under it.
        if (self->m_panel->isVisible())
            self->updateCardDrop();
        const QPointF now = self->pointer();
        if (now != self->m_lastPolledPointer) {
            self->m_lastPolledPointer = now;
            self->trackPointer();
        }
    });
    connect(m_watch.get(), &X11Desktop::ActivityWatch::buttonPressed, this, [this](int) {
        // Raw presses come for clicks everywhere: those on the panel itself are handled as its own.
        const QPoint at = pointer().toPoint();
        if (!m_panel->ignoresMouseEvents() && m_panel->geometry().contains(at)
            && m_panel->inputRect().translated(m_panel->geometry().topLeft()).contains(at))
            return;
        handleOutsideMouseDown();
    });
    connect(m_watch.get(), &X11Desktop::ActivityWatch::activeWindowChanged, this, [this] {
        // The window manager stacks the window it activates on top: the island goes back above it.
        if (m_panel->isVisible())
            m_panel->raise();
        scheduleScreenCheck();
    });
    connect(m_watch.get(), &X11Desktop::ActivityWatch::currentDesktopChanged, this, &NotchPanelController::scheduleScreenCheck);
    const auto watchScreen = [this](QScreen *screen) {
        m_observers << connect(screen, &QScreen::geometryChanged, this, &NotchPanelController::checkScreen);
        m_observers << connect(screen, &QScreen::availableGeometryChanged, this, &NotchPanelController::checkScreen);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    m_observers << connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen *screen) {
        watchScreen(screen);
        checkScreen();
    });
    // A removed screen is still listed while this signal runs: check once it is gone.
    m_observers << connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        QTimer::singleShot(0, this, &NotchPanelController::checkScreen);
    });
}

void NotchPanelController::removeMonitors()
{
    m_watch.reset();
    if (m_pointerPoll) {
        m_pointerPoll->cancel();
        m_pointerPoll.reset();
    }
    m_hasLocalMonitors = false;
    for (const auto &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
}

QRectF NotchPanelController::islandHitRect() const
{
    const NotchScreenMetrics &metrics = m_layout->metrics();
    const P presentation = m_model->presentation();
    const bool hours = m_model->elapsed() >= 3600;
    const QSizeF size = NotchLayout::footprint(presentation, metrics, hours);
    const double offset = NotchLayout::centerOffset(presentation, metrics, hours);
    const QRectF island = NotchLayout::islandFrame(size.width(), size.height(), offset, metrics).adjusted(-4, -4, 4, 4);
    return onScreen(island);
}

std::optional<QPointF> NotchPanelController::toastAnchorPoint() const
{
    const P presentation = m_model->presentation();
    if (presentation == P::hidden)
        return std::nullopt;
    const NotchScreenMetrics &metrics = m_layout->metrics();
    const bool hours = m_model->elapsed() >= 3600;
    const QSizeF size = NotchLayout::size(presentation, metrics, hours);
    const QRectF island = onScreen(
            NotchLayout::islandFrame(size.width(), size.height(), NotchLayout::centerOffset(presentation, metrics, hours), metrics));
    return QPointF(island.center().x(), island.bottom());
}

void NotchPanelController::trackPointer()
{
    if (!m_model)
        return;
    const QPointF location = pointer();
    const QRectF hit = islandHitRect();
    const QRect panelFrame = m_panel->geometry();
    const QRect hitInPanel = hit.translated(-panelFrame.topLeft()).toAlignedRect();
    const bool inside = m_model->scenario() != NotchModel::Scenario::hidden && hit.contains(location);
    // A card that comes up under a pointer at rest (on the Stop button it replaced, on a control of
    // the window beneath) is not being hovered: it neither holds its countdown nor takes the click
    // meant for what lies beneath, until the pointer moves.
    if (inside && !m_wasPointerInside && location == m_lastTrackedPointer)
        m_restingPointer = location;
    else if (m_restingPointer && location != *m_restingPointer)
        m_restingPointer.reset();
    m_lastTrackedPointer = location;
    m_wasPointerInside = inside;
    if (inside && !m_restingPointer) {
        m_panel->setIgnoresMouseEvents(false, m_model->openMenu() ? std::nullopt : std::optional<QRect>(hitInPanel));
        m_model->pointerEntered();
        return;
    }
    if (m_model->openMenu())
        m_panel->setIgnoresMouseEvents(!panelFrame.contains(location.toPoint()));
    else if (m_model->scenario() != NotchModel::Scenario::hidden && !m_restingPointer)
        // The island takes the pointer over itself before the pointer arrives: a click made the
        // instant it gets there (before a motion or the poll has been seen) is the island's, not
        // the window's beneath. Outside that shape the panel lets everything through.
        m_panel->setIgnoresMouseEvents(false, hitInPanel);
    else
        m_panel->setIgnoresMouseEvents(true);
    m_model->pointerExited();
    if (m_model && m_model->liveView() == NotchModel::LiveView::collapsed && m_panel->acceptsFocus())
        resignKey();
}

void NotchPanelController::handleOutsideMouseDown()
{
    m_model->dismissMenu();
    m_clickedScreen = controllerFrame(pointerScreen());
    scheduleScreenCheck();
}

void NotchPanelController::handleLocalMouseDown(const QPointF &globalPosition, bool inPanel)
{
    if (!inPanel) {
        if (m_model->openMenu())
            m_model->dismissMenu();
        return;
    }
    if (m_model->scenario() != NotchModel::Scenario::live || m_model->liveView() != NotchModel::LiveView::expanded)
        return;
    const NotchScreenMetrics &metrics = m_layout->metrics();
    const QSizeF size = NotchLayout::size(P::expanded, metrics, false);
    const QRectF island = onScreen(NotchLayout::islandFrame(size.width(), size.height(), 0, metrics));
    const double strip = m_model->composerHeight() + 18;
    if (QRectF(island.left(), island.bottom() - strip, island.width(), strip).contains(globalPosition)) {
        // The composer needs the keyboard: the panel takes focus and asks the window manager for it.
        if (!m_panel->acceptsFocus()) {
            m_previousActiveWindow = X11Window::activeWindow().value_or(0);
            m_panel->setAcceptsFocus(true);
        }
        m_panel->activateWindow();
        X11Desktop::requestActivation(m_panel->windowHandle());
        QPointer<NotchModel> model(m_model);
        QTimer::singleShot(0, this, [model] {
            if (model)
                model->requestComposerFocus();
        });
    }
}

void NotchPanelController::resignKey()
{
    m_panel->setAcceptsFocus(false);
    if (m_previousActiveWindow && m_previousActiveWindow != quint32(m_panel->winId()))
        X11Desktop::requestActivation(m_previousActiveWindow);
    m_previousActiveWindow = 0;
}

void NotchPanelController::scheduleScreenCheck()
{
    if (m_screenCheckWork)
        m_screenCheckWork->cancel();
    QPointer<NotchPanelController> self(this);
    m_screenCheckWork = m_model->scheduler().after(screenCheckDelay, [self] {
        if (!self)
            return;
        self->checkScreen();
        self->m_clickedScreen.reset();
    });
}

bool NotchPanelController::isInteracting() const
{
    return m_model->isPointerInside() || m_model->openMenu() || m_model->isConfirmingShortStop()
           || (m_model->isPinned() && m_model->liveView() == NotchModel::LiveView::expanded)
           || (m_panel->acceptsFocus() && m_model->isComposerFocused());
}

void NotchPanelController::checkScreen()
{
    if (!m_panel->isVisible() || m_isRelocating)
        return;
    QScreen *current = nullptr;
    NotchScreenPolicy::Inputs inputs;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRectF frame = NotchScreens::frame(screen);
        inputs.available.append(frame);
        if (!current && frame == m_layout->metrics().frame)
            current = screen;
    }
    inputs.current = controllerFrame(current);
    inputs.frontmostWindowScreen = controllerFrame(frontmostWindowScreen ? frontmostWindowScreen() : nullptr);
    inputs.pointerScreen = controllerFrame(pointerScreen());
    inputs.mainScreen = controllerFrame(QGuiApplication::primaryScreen());
    inputs.isInteracting = isInteracting();
    inputs.clickedScreen = m_clickedScreen;
    inputs.chosen = controllerFrame(chosenScreen ? chosenScreen() : nullptr);
    if (const auto target = NotchScreenPolicy::target(inputs)) {
        for (QScreen *screen : QGuiApplication::screens()) {
            if (NotchScreens::frame(screen) == *target) {
                relocate(screen);
                return;
            }
        }
    }
    if (current && !(NotchScreenMetrics(current) == m_layout->metrics()))
        seat(current);
}

void NotchPanelController::relocate(QScreen *screen)
{
    m_isRelocating = true;
    const bool wasHidden = m_model->scenario() == NotchModel::Scenario::hidden;
    m_model->setRelocating(true);
    QPointer<NotchPanelController> self(this);
    QPointer<QScreen> target(screen);
    m_model->scheduler().after(wasHidden ? 0 : retractDuration, [self, target] {
        if (!self)
            return;
        if (target)
            self->seat(target);
        self->m_model->setRelocating(false);
        self->m_isRelocating = false;
    });
}

void NotchPanelController::updateOutline()
{
    if (!m_panel->isVisible() || X11Desktop::hasCompositor())
        return;
    // Without a compositing manager translucent pixels show black: draw only the island's rectangle.
    const P presentation = m_model->presentation();
    if (presentation == P::hidden) {
        m_panel->setOutline(QRegion());
        return;
    }
    const NotchRootView::MorphTarget target = m_root->target();
    const NotchIslandGeometry resting = NotchMorph::resting(target.size.width(), target.size.height(), target.radius, target.offset)
                                                .geometry(m_layout->centerX());
    QRegion outline(NotchIslandShape::path(resting).toFillPolygon().toPolygon());
    if (const NotchMenuView *menu = m_root->menuView(); menu && menu->isVisible())
        outline += menu->geometry();
    m_panel->setOutline(outline);
}

bool NotchPanelController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_root && event->type() == QEvent::MouseMove)
        trackPointer();
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        auto *press = static_cast<QMouseEvent *>(event);
        // Delivered once to the widget under the pointer; the press travels no further here.
        if (press->button() == Qt::LeftButton && widget->rect().contains(press->position().toPoint()) && widget->underMouse())
            handleLocalMouseDown(press->globalPosition(), widget->window() == m_panel.get());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace murvane
