// The navigation controller: the screen stack, the bar with its back button, title and accessories.
#include "MurvaneUI/Components/Navigation/NavigationController.h"

#include "MurvaneCore/NotificationObservation.h"
#include "MurvaneUI/Components/Tooltip/Tooltip.h"
#include "MurvaneUI/Controls/LinearProgressIndicator.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/MurvaneView.h"

#include <QBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace murvane {

namespace {

// One value per text size setting. Both tables are read at the time of use, so a bar of 48 goes
// with a button of 20, 56 with 24 and 60 with 28.
const TextSized<int> navigationBarHeights(48, 56, 60);
const TextSized<int> backButtonSizes(20, 24, 28);

// Which navigation controller shows a screen; an entry goes with either side.
QHash<const ViewController *, QPointer<NavigationController>> &navigationLinks()
{
    // Built on first use and shared by all navigation controllers. The keys are plain addresses
    // used only for lookup, while the values turn null by themselves when a navigation controller
    // is destroyed.
    static QHash<const ViewController *, QPointer<NavigationController>> links;
    return links;
}

// Looks the colour up in the current theme at each call, so code that calls it while painting
// follows a theme change at its next repaint.
QColor navigationColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}

// The container must already have a QVBoxLayout, since the cast is unchecked. Adding the view also
// makes it the container's child.
void pinToAllEdges(QWidget *view, QWidget *container)
{
    auto *layout = static_cast<QVBoxLayout *>(container->layout());
    layout->addWidget(view);
}

} // namespace

// MARK: back button

BackButton::BackButton()
{
    setFlat(true);
    // Without a focus policy, a click on the button leaves the keyboard focus where it was, in the
    // screen below.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    applySize();
    // The callback may run after the button has gone, so it holds a guarded pointer instead of
    // this.
    QPointer<BackButton> self(this);
    m_subscriptions.insert(Notifications::observe(Theme::didChangeNotification, nullptr, [self](const NotificationData &) {
        if (self)
            self->applySize();
    }));
}

BackButton::~BackButton() = default;

// Runs at construction and after each theme notification. The explicit update() is needed when the
// side stays the same: setting an equal fixed size repaints nothing, but the colours may have
// changed.
void BackButton::applySize()
{
    const int side = backButtonSizes.value(TextSizeSetting::current());
    setFixedSize(side, side);
    setIconSize(QSize(side, side));
    update();
}

void BackButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    m_isHovered = true;
    update();
}

void BackButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    m_isHovered = false;
    update();
}

// Draws the whole button itself and never calls the base class, so no style frame, icon or text
// appears. The background shows while hovered and also while held down.
void BackButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_isHovered || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(navigationColor(ThemeColorName::controlBackground));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // A chevron pointing back, in the text colour.
    const qreal side = width();
    // The pen is a twelfth of the side, at least 1.5. A side of 24 gives a pen of 2 and an arm of
    // 4.8, so the chevron runs from (14.4, 7.2) through its tip at (9.6, 12) to (14.4, 16.8).
    QPen pen(navigationColor(ThemeColorName::text), std::max<qreal>(1.5, side / 12));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const QPointF c(side / 2, side / 2);
    const qreal arm = side / 5;
    painter.drawPolyline(QPolygonF{c + QPointF(arm / 2, -arm), c + QPointF(-arm / 2, 0), c + QPointF(arm / 2, arm)});
}

// MARK: bar

NavigationBarViewController::NavigationBarViewController(QObject *parent)
    : ViewController(parent)
{
}

// Accessories belong to the screens that supply them. Each one still listed is taken out of the
// bar's widget tree, because Qt would otherwise delete it together with the bar's view.
NavigationBarViewController::~NavigationBarViewController()
{
    for (const QPointer<QWidget> &accessory : std::as_const(m_currentRightAccessoryViews))
        if (accessory) {
            accessory->hide();
            accessory->setParent(nullptr);
        }
}

// Accessories destroyed in the meantime are left out, so the result can be shorter than the list
// last set and holds no null.
QList<QWidget *> NavigationBarViewController::currentRightAccessoryViews() const
{
    QList<QWidget *> views;
    for (const QPointer<QWidget> &accessory : m_currentRightAccessoryViews)
        if (accessory)
            views.append(accessory);
    return views;
}

int NavigationBarViewController::barHeight()
{
    return navigationBarHeights.value(TextSizeSetting::current());
}

// Starts hidden; refreshBackButton() shows it once there is a screen to go back to. It can be made
// before the bar's view exists, and loadView() then takes it into the row.
BackButton *NavigationBarViewController::backButton()
{
    if (!m_backButton) {
        m_backButton = new BackButton();
        m_backButton->hide();
    }
    return m_backButton;
}

// Can be called before the view is loaded. The indicator then has no parent until loadView()
// places it in the separator, so loading may be started or stopped at any time.
LineLoadingIndicator *NavigationBarViewController::loadingIndicator()
{
    if (!m_loadingIndicator)
        m_loadingIndicator = new LineLoadingIndicator(isViewLoaded() ? m_bottomSeparator.data() : nullptr);
    return m_loadingIndicator;
}

void NavigationBarViewController::startLoading(double afterDelay)
{
    loadingIndicator()->startAnimating(afterDelay);
}

void NavigationBarViewController::stopLoading()
{
    loadingIndicator()->stopAnimating();
}

QWidget *NavigationBarViewController::bottomSeparator()
{
    // Loads the view first, because the separator is made in loadView().
    view();
    return m_bottomSeparator;
}

// Builds a column with the row on top, taking all spare height, and a separator of 1 below. The
// row holds the back button, then the stretching title container; accessories are later appended
// after these two, which keeps them at the right.
void NavigationBarViewController::loadView()
{
    ViewController::loadView();
    MurvaneView *root = typedView();
    root->installEventFilter(this);
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *row = new QWidget(root);
    m_stack = new QHBoxLayout(row);
    m_stack->setContentsMargins(16, 0, int(m_rightMargin), 0);
    m_stack->setSpacing(8);
    m_stack->addWidget(backButton(), 0, Qt::AlignVCenter);
    m_titleViewContainer = new QWidget(row);
    auto *titleLayout = new QVBoxLayout(m_titleViewContainer);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_titleViewContainer, 1);
    column->addWidget(row, 1);

    // The default title is made without a parent and is not shown yet. From here on, having a
    // parent widget means that it sits in the title container; apply(), reloadItem() and
    // setTitleViewController() all test for that.
    m_defaultTitleView = new QWidget();
    auto *defaultLayout = new QVBoxLayout(m_defaultTitleView);
    defaultLayout->setContentsMargins(0, 0, 0, 0);
    m_titleLabel = new QLabel(m_defaultTitleView);
    m_titleLabel->setObjectName(QStringLiteral("navigationBarTitle"));
    // Plain text, so that markup characters in a screen's title appear as written.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(Theme::currentFont(ThemeFontStyleName::navigationBarText, true));
    QPalette palette = m_titleLabel->palette();
    palette.setColor(QPalette::WindowText, navigationColor(ThemeColorName::text));
    m_titleLabel->setPalette(palette);
    // The label's width hint is ignored, so a long title cannot widen the bar or push the
    // accessories out.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    defaultLayout->addWidget(m_titleLabel, 0, Qt::AlignVCenter);

    auto *separator = new MurvaneView(root);
    separator->setBackgroundColorName(ThemeColorName::separator);
    separator->setFixedHeight(1);
    m_bottomSeparator = separator;
    column->addWidget(separator);
    // The indicator lies inside the separator and fills it, so hiding the separator hides the
    // indicator as well.
    auto *line = loadingIndicator();
    line->setParent(separator);
    auto *lineLayout = new QVBoxLayout(separator);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->addWidget(line);
}

bool NavigationBarViewController::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the bar itself moves the window.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        if (QWindow *window = view()->window()->windowHandle())
            window->startSystemMove();
    return ViewController::eventFilter(watched, event);
}

// Swaps the custom title. The old controller's view is only detached, never deleted, because it
// belongs to its controller. Passing null clears the custom title without bringing back the
// default one, which apply() does when the item has a text title.
void NavigationBarViewController::setTitleViewController(ViewControllerBase *controller)
{
    if (m_titleViewController) {
        if (m_titleViewController == controller)
            return;
        if (m_titleViewController->isViewLoaded())
            m_titleViewController->view()->setParent(nullptr);
    }
    m_titleViewController = controller;
    if (!controller)
        return;
    QWidget *title = controller->view();
    pinToAllEdges(title, m_titleViewContainer);
    title->show();
    if (m_defaultTitleView && m_defaultTitleView->parentWidget()) {
        m_titleViewContainer->layout()->removeWidget(m_defaultTitleView);
        m_defaultTitleView->setParent(nullptr);
    }
}

// Keeps at most one title in the container: a custom view displaces the default title, and a text
// title first clears the custom controller and then puts the default view back if it was out.
// Margin and accessories are replaced in both cases.
void NavigationBarViewController::apply(const NavigationBarItem &item)
{
    view();
    if (const auto *custom = std::get_if<NavigationBarItem::Custom>(&item.titleView)) {
        if (m_defaultTitleView->parentWidget()) {
            m_titleViewContainer->layout()->removeWidget(m_defaultTitleView);
            m_defaultTitleView->setParent(nullptr);
        }
        setTitleViewController(custom->controller);
    } else if (const auto *title = std::get_if<NavigationBarItem::Title>(&item.titleView)) {
        setTitleViewController(nullptr);
        if (!m_defaultTitleView->parentWidget()) {
            pinToAllEdges(m_defaultTitleView, m_titleViewContainer);
            m_defaultTitleView->show();
        }
        m_titleLabel->setText(title->text);
    }
    m_rightMargin = item.rightAccessoryItemMargin;
    // The margin is cut to a whole number, so 12.7 becomes 12. The left margin stays at the 16 set
    // in loadView().
    m_stack->setContentsMargins(16, 0, int(m_rightMargin), 0);
    setRightAccessoryViews(item.rightAccessoryViews);
}

// With an item, everything is left to apply(). Without one, accessories and both kinds of title
// are taken out, so nothing of the previous screen remains.
void NavigationBarViewController::reloadItem()
{
    view();
    if (m_item) {
        apply(*m_item);
        return;
    }
    for (const QPointer<QWidget> &accessory : std::as_const(m_currentRightAccessoryViews))
        if (accessory && m_stack->indexOf(accessory) >= 0) {
            m_stack->removeWidget(accessory);
            accessory->hide();
        }
    m_currentRightAccessoryViews.clear();
    setTitleViewController(nullptr);
    // The default title does not come back: the title area stays empty.
    if (m_defaultTitleView->parentWidget()) {
        m_titleViewContainer->layout()->removeWidget(m_defaultTitleView);
        m_defaultTitleView->setParent(nullptr);
    }
}

// Replaces the whole set; no value and an empty list both leave the bar without accessories. An
// accessory in both the old and the new set is taken out, added again at its new place and shown.
void NavigationBarViewController::setRightAccessoryViews(const std::optional<QList<QWidget *>> &views)
{
    view();
    for (const QPointer<QWidget> &accessory : std::as_const(m_currentRightAccessoryViews))
        if (accessory && m_stack->indexOf(accessory) >= 0) {
            m_stack->removeWidget(accessory);
            accessory->hide();
        }
    m_currentRightAccessoryViews.clear();
    for (QWidget *accessory : views.value_or(QList<QWidget *>())) {
        m_currentRightAccessoryViews.append(accessory);
        m_stack->addWidget(accessory, 0, Qt::AlignVCenter);
        accessory->show();
    }
}

// MARK: controller

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController, bool showsNavigationBar,
                                           QObject *parent)
    : ViewController(parent), m_showsNavigationBar(showsNavigationBar)
{
    // Only stores the root. Its view is not asked for until loadView() shows it.
    m_viewControllers.push_back(std::move(rootViewController));
}

NavigationController::~NavigationController()
{
    // The bar first: it hands the screens' accessories back before the views go.
    delete std::exchange(m_navigationBar, nullptr);
    // Screens are shared and may live on elsewhere, so each is unlinked and its view detached
    // before Qt deletes this view's children.
    for (const auto &controller : m_viewControllers) {
        setLink(controller.get(), nullptr);
        // The screens' views belong to their controllers, not to this view.
        if (controller->isViewLoaded())
            controller->view()->setParent(nullptr);
    }
}

// Gives null for a screen that has no link and for one whose navigation controller has been
// destroyed.
NavigationController *NavigationController::of(const ViewController *controller)
{
    return navigationLinks().value(controller);
}

// Sets the link, or removes it when navigation is null. The dynamic property marks controllers
// whose destroyed signal is already connected, so repeated pushes and pops add no further
// connections.
void NavigationController::setLink(ViewController *controller, NavigationController *navigation)
{
    if (!controller)
        return;
    if (navigation)
        navigationLinks().insert(controller, navigation);
    else
        navigationLinks().remove(controller);
    // The entry goes with the controller (watched once per controller).
    if (controller->property("murvane_navigationLinkWatched").toBool())
        return;
    controller->setProperty("murvane_navigationLinkWatched", true);
    const ViewController *key = controller;
    // The entry must go with the controller, since a later object could get the same address and
    // would inherit the link. The address serves only as a key and is never dereferenced.
    QObject::connect(controller, &QObject::destroyed, [key] { navigationLinks().remove(key); });
}

// Replaces the stored stack and nothing else: views, links, bar and back button stay as they are,
// and the delegate is not told.
void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers)
{
    m_viewControllers = std::move(controllers);
}

ViewController *NavigationController::topViewController() const
{
    return m_viewControllers.empty() ? nullptr : m_viewControllers.back().get();
}

ViewController *NavigationController::rootViewController() const
{
    return m_viewControllers.empty() ? nullptr : m_viewControllers.front().get();
}

// Made on first use as a child object. It can exist although no bar is shown, because push and pop
// call stopLoading() on it regardless of m_showsNavigationBar.
NavigationBarViewController *NavigationController::navigationBar()
{
    if (!m_navigationBar)
        m_navigationBar = new NavigationBarViewController(this);
    return m_navigationBar;
}

void NavigationController::loadView()
{
    ViewController::loadView();
    MurvaneView *root = typedView();
    m_childrenContainer = new QWidget(root);
    auto *containerLayout = new QVBoxLayout(m_childrenContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_showsNavigationBar) {
        // The bar lies over the container's top; children keep clear of it unless they overlay it.
        QWidget *bar = navigationBar()->view();
        bar->setParent(root);
        bar->setFixedHeight(NavigationBarViewController::barHeight());
        QPointer<QWidget> guarded(bar);
        m_subscriptions.insert(Notifications::observe(Theme::didChangeNotification, nullptr, [guarded](const NotificationData &) {
            if (guarded)
                guarded->setFixedHeight(NavigationBarViewController::barHeight());
        }));
        connect(navigationBar()->backButton(), &QPushButton::clicked, this, [this] { backButtonClicked(); });
        // The bar is in no layout, so its width has to follow the root's resize events through the
        // event filter.
        root->installEventFilter(this);
    }
    layout->addWidget(m_childrenContainer);
    // The container may have been stacked above the bar when it was added, so the bar is raised
    // again.
    if (m_showsNavigationBar)
        navigationBar()->view()->raise();
    if (ViewController *root = rootViewController())
        show(root);
}

bool NavigationController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_showsNavigationBar && isViewLoaded() && watched == view() && event->type() == QEvent::Resize && m_navigationBar)
        m_navigationBar->view()->setGeometry(0, 0, view()->width(), NavigationBarViewController::barHeight());
    return ViewController::eventFilter(watched, event);
}

// Updates the bar and the link first, which also works before the view is loaded; the rest needs
// the children container. The previous screen must already have been taken out by leave(), because
// the container's layout would otherwise stack both.
void NavigationController::show(ViewController *controller)
{
    updateNavigationBar(controller);
    setLink(controller, this);
    if (!isViewLoaded() || !m_childrenContainer)
        return;
    QWidget *child = controller->view();
    auto *layout = static_cast<QVBoxLayout *>(m_childrenContainer->layout());
    layout->addWidget(child);
    child->show();
    const bool overlays = controller->navigationBarLayout() == NavigationBarLayout::overlayContent;
    // The top offset is taken when the child is shown and kept until it is shown again.
    layout->setContentsMargins(0, m_showsNavigationBar && !overlays ? NavigationBarViewController::barHeight() : 0, 0, 0);
    if (m_showsNavigationBar) {
        QWidget *bar = navigationBar()->view();
        bar->setGeometry(0, 0, view()->width(), NavigationBarViewController::barHeight());
        bar->raise();
    }
}

// Takes the screen's view out of the container but destroys nothing, so the screen comes back with
// its state when show() adds it again. A screen whose view was never loaded is skipped, so leaving
// does not load it.
void NavigationController::leave(ViewController *controller)
{
    if (controller && controller->isViewLoaded() && m_childrenContainer) {
        m_childrenContainer->layout()->removeWidget(controller->view());
        controller->view()->hide();
        controller->view()->setParent(nullptr);
    }
}

// Does nothing for null or for a screen already in the stack, so no screen appears twice. The
// delegate hears willShow before the stack changes and didShow once the screen and back button are
// in place.
void NavigationController::push(std::shared_ptr<ViewController> controller, bool replacingTopViewController)
{
    if (!controller)
        return;
    for (const auto &shown : m_viewControllers)
        if (shown == controller)
            return;
    navigationBar()->stopLoading();
    if (m_delegate)
        m_delegate->willShow(*this, controller.get(), NavigationOperation::push);
    // Must come before the stack changes: topViewController() still has to be the outgoing screen,
    // and pop_back() may release its last reference.
    leave(topViewController());
    // The root is never replaced; the replaced controller keeps its link while it lives.
    if (replacingTopViewController && m_viewControllers.size() > 1)
        m_viewControllers.pop_back();
    m_viewControllers.push_back(controller);
    show(controller.get());
    updateBackButton();
    if (m_delegate)
        m_delegate->didShow(*this, controller.get(), NavigationOperation::push);
}

// Returns null when only the root or nothing is left. Otherwise the caller receives the removed
// screen, which is destroyed when the last reference to it is dropped.
std::shared_ptr<ViewController> NavigationController::popViewController()
{
    if (m_viewControllers.size() < 2)
        return nullptr;
    // The stack is still whole here, so the screen about to appear is the last but one.
    if (m_delegate)
        m_delegate->willShow(*this, m_viewControllers[m_viewControllers.size() - 2].get(), NavigationOperation::pop);
    navigationBar()->stopLoading();
    // This reference keeps the screen alive after pop_back(), while its view is detached and its
    // link removed.
    std::shared_ptr<ViewController> removed = m_viewControllers.back();
    m_viewControllers.pop_back();
    leave(removed.get());
    setLink(removed.get(), nullptr);
    if (!m_viewControllers.empty())
        show(topViewController());
    updateBackButton();
    if (m_delegate)
        m_delegate->didShow(*this, topViewController(), NavigationOperation::pop);
    return removed;
}

// Removes everything above the given screen in one step, with a single pair of delegate calls.
// From a, b, c, d to b, d's view leaves the container, then d and c are unlinked and dropped. A
// controller that is not in the stack changes nothing.
void NavigationController::popToViewController(ViewController *controller)
{
    const bool inStack = std::any_of(m_viewControllers.begin(), m_viewControllers.end(),
                                     [controller](const auto &shown) { return shown.get() == controller; });
    if (!inStack || m_viewControllers.size() < 2)
        return;
    navigationBar()->stopLoading();
    if (m_delegate)
        m_delegate->willShow(*this, controller, NavigationOperation::pop);
    // Only the top screen's view is in the container, so it is the only one that has to leave.
    leave(topViewController());
    // The search above makes sure that the loop stops at the controller, which the stack keeps
    // alive.
    while (!m_viewControllers.empty() && m_viewControllers.back().get() != controller) {
        setLink(m_viewControllers.back().get(), nullptr);
        m_viewControllers.pop_back();
    }
    show(controller);
    updateBackButton();
    if (m_delegate)
        m_delegate->didShow(*this, controller, NavigationOperation::pop);
}

void NavigationController::popToRootViewController()
{
    if (m_viewControllers.size() > 1)
        popToViewController(rootViewController());
}

void NavigationController::updateNavigationBar()
{
    if (ViewController *top = topViewController())
        updateNavigationBar(top);
}

// Does nothing without a bar. The item is copied into the bar, so a screen that changes its item
// later must call for another update. With no item the bar is emptied by reloadItem().
void NavigationController::updateNavigationBar(ViewController *controller)
{
    if (!m_showsNavigationBar)
        return;
    NavigationBarViewController *bar = navigationBar();
    const NavigationBarItem *item = controller->navigationBarItem();
    bar->setItem(item ? std::optional<NavigationBarItem>(*item) : std::nullopt);
    bar->reloadItem();
    // Every screen answers for the bar's look, with an item or without one.
    bar->setAppearance(controller->navigationBarAppearance());
    // Reads the appearance just set, so this has to follow setAppearance(). Only the borderless
    // look hides the separator.
    bar->bottomSeparator()->setVisible(bar->appearance() != NavigationBarAppearance::borderless);
}

void NavigationController::updateBackButton()
{
    refreshBackButton();
}

// Replaces only the accessories of the top screen's item and leaves title, margin and appearance
// alone. A screen without an item clears them.
void NavigationController::updateRightAccessoryViews()
{
    if (ViewController *top = topViewController()) {
        const NavigationBarItem *item = top->navigationBarItem();
        navigationBar()->setRightAccessoryViews(item ? item->rightAccessoryViews : std::nullopt);
    }
}

void NavigationController::backButtonClicked()
{
    (void)popViewController();
}

// The button shows from two screens on, the same limit at which popViewController() starts to act.
void NavigationController::refreshBackButton()
{
    if (!m_showsNavigationBar)
        return;
    BackButton *button = navigationBar()->backButton();
    button->setVisible(m_viewControllers.size() >= 2);
    // Read each time the tooltip opens: the keys depend on the screen then on top.
    QPointer<NavigationController> weak(this);
    Tooltip tooltip = Tooltip::dynamic([weak]() -> QList<TooltipItem> {
        if (!weak)
            return {};
        // The second shortcut is the escape key together with the command modifier.
        const KeyCombination toRoot(ModifierKeys::command, KeyCombination::escape().keyEquivalent);
        ViewController *top = weak->topViewController();
        // A top screen that refuses to go back gets only the hint for the root shortcut; any other
        // gets both, with plain escape first. If the navigation controller has gone, the tooltip
        // has no content.
        if (top && !top->canNavigateBack())
            return {toRoot, QStringLiteral("to go to root search")};
        return {KeyCombination::escape(), QStringLiteral("to go back or"), toRoot, QStringLiteral("to go to root search")};
    });
    tooltip.preferredEdge = ViewEdge::top;
    Tooltip::setTooltip(button, tooltip);
}

} // namespace murvane
