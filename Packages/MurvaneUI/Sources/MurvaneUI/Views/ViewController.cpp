// The base view controller and the window container controller.
#include "MurvaneUI/Views/ViewController.h"

#include "MurvaneUI/Views/MurvaneView.h"
#include "MurvaneUI/Views/Pinning.h"
#include "MurvaneUI/Views/SmallViews.h"

#include <QEvent>

namespace murvane {

// --- ViewControllerBase

ViewControllerBase::ViewControllerBase(QObject *parent)
    : QObject(parent)
{
}

// Runs after the subclass destructors, so WindowContainerViewController has already taken the
// hosted view out of the tree that goes here. If a parent widget deleted the root first, the
// QPointer is null and the delete does nothing.
ViewControllerBase::~ViewControllerBase()
{
    // The controller owns its root view, wherever the view sits now.
    delete m_view.data();
}

QWidget *ViewControllerBase::view()
{
    // Also true again once the root was destroyed from outside, since the QPointer clears itself;
    // the view is then loaded anew. A loadView() that doesn't end in setView() leaves null to be
    // returned.
    if (!m_view)
        loadView();
    return m_view;
}

void ViewControllerBase::setView(QWidget *view)
{
    // The filter follows the current root only. The old view is neither deleted nor hidden here.
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = view;
    if (view)
        view->installEventFilter(this);
}

bool ViewControllerBase::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event before the view's own showEvent, and again at each later show, so
    // hiding and showing the view gives a second viewDidAppear().
    if (watched == m_view && event->type() == QEvent::Show && m_view->isVisible())
        viewDidAppear();
    return QObject::eventFilter(watched, event);
}

// --- ViewController

ViewController::ViewController(QObject *parent)
    : ViewControllerBase(parent)
{
}

ViewController::~ViewController() = default;

MurvaneView *ViewController::typedView()
{
    // May run before loadView(), which then takes this same widget as the root; apart from the
    // background colour, what a caller configured on it early is kept.
    if (!m_typedView)
        m_typedView = new MurvaneView;
    return m_typedView;
}

void ViewController::loadView()
{
    MurvaneView *root = typedView();
    root->setBackgroundColor(QColor(Qt::transparent));
    root->update();
    setView(root);
}

void ViewController::viewDidAppear()
{
    m_didAppearOnce = true;
}

void ViewController::performOnce(const QString &token, const std::function<void()> &block)
{
    if (m_executedTokens.contains(token))
        return;
    // Recorded before the block runs, so a block that calls performOnce() with its own token
    // doesn't recurse. An empty block uses up its token too.
    m_executedTokens.insert(token);
    if (block)
        block();
}

// --- WindowContainerViewController

WindowContainerViewController::WindowContainerViewController(Theme::BlurMaterialStyle materialStyle,
                                                             ThemeColorName backgroundTintColorName, QObject *parent)
    : ViewControllerBase(parent)
    , m_materialStyle(std::move(materialStyle))
    , m_backgroundTintColorName(std::move(backgroundTintColorName))
{
}

WindowContainerViewController::~WindowContainerViewController()
{
    // The hosted controller's view goes with its controller, not with our root view.
    if (m_contentViewController && m_contentViewController->isViewLoaded())
        m_contentViewController->view()->setParent(nullptr);
    // A background set before the root was loaded has no parent, so deleting the root wouldn't
    // reach it. One inside the root goes with the root.
    if (m_customBackgroundView && !m_customBackgroundView->parent())
        delete m_customBackgroundView.data();
}

BlurView *WindowContainerViewController::blurView()
{
    if (!m_blurView) {
        m_blurView = new BlurView;
        // Must follow the assignment above, because applyBlurStyle() works on m_blurView and not
        // on the getter.
        applyBlurStyle();
    }
    return m_blurView;
}

void WindowContainerViewController::applyBlurStyle()
{
    auto proxy = Theme::Proxy<BlurView>::proxy(m_blurView);
    proxy->set(&BlurView::setBlurMaterialStyle, m_materialStyle);
    // Read through the virtual getter, so a subclass that overrides backgroundTintColorName()
    // decides the tint, not the stored member.
    proxy->set(&BlurView::setTintColorName, std::optional<ThemeColorName>(backgroundTintColorName()));
}

MurvaneView *WindowContainerViewController::contentContainer()
{
    if (!m_contentContainer) {
        m_contentContainer = new MurvaneView;
        m_contentContainer->setGeometry(0, 0, 0, 0);
    }
    return m_contentContainer;
}

void WindowContainerViewController::setMaterialStyle(const Theme::BlurMaterialStyle &style)
{
    m_materialStyle = style;
    // Before loading, the style is only stored; blurView() applies it when it makes the view.
    if (isViewLoaded())
        applyBlurStyle();
}

void WindowContainerViewController::setBackgroundTintColorName(const ThemeColorName &name)
{
    m_backgroundTintColorName = name;
    if (isViewLoaded())
        applyBlurStyle();
}

void WindowContainerViewController::loadView()
{
    auto *root = new MurvaneView;
    BlurView *blur = blurView();
    blur->setParent(root);
    pinToSuperview(blur);
    if (m_customBackgroundView) {
        m_customBackgroundView->setParent(root);
        pinToSuperview(m_customBackgroundView);
    }
    MurvaneView *container = contentContainer();
    container->setParent(root);
    pinToSuperview(container);
    // Qt hides a widget when its parent changes, so each layer needs its own show() after
    // setParent().
    blur->show();
    if (m_customBackgroundView)
        m_customBackgroundView->show();
    container->show();
    container->raise();
    // Comes last: isViewLoaded() stays false until here, so calling view() earlier in this method
    // would start loading a second root.
    setView(root);
}

void WindowContainerViewController::setContentViewController(std::shared_ptr<ViewControllerBase> controller)
{
    if (m_contentViewController) {
        if (m_contentViewController->isViewLoaded()) {
            QWidget *previousView = m_contentViewController->view();
            unpin(previousView);
            previousView->hide();
            // Taken out of the container so that the old controller, if others still hold it,
            // keeps a usable view that doesn't die with this root.
            previousView->setParent(nullptr);
        }
        m_contentViewController->setParent(nullptr);
    }
    // If the container held the last reference, the old controller and its view are destroyed
    // here, after the view was unpinned and detached above.
    m_contentViewController = std::move(controller);
    if (!m_contentViewController)
        return;
    // Not a QObject child: the shared pointer owns it.
    QWidget *contentView = m_contentViewController->view();
    // Works before the root is loaded: contentContainer() makes the container by itself, and
    // loadView() later adopts it with the content already inside.
    contentView->setParent(contentContainer());
    pinToSuperview(contentView);
    contentView->show();
}

void WindowContainerViewController::setCustomBackgroundView(QWidget *view)
{
    // Without this return, setting the current view again would delete it below and then keep
    // using it.
    if (m_customBackgroundView == view)
        return;
    if (m_customBackgroundView) {
        unpin(m_customBackgroundView);
        delete m_customBackgroundView.data();
    }
    m_customBackgroundView = view;
    if (!view)
        return;
    if (isViewLoaded()) {
        view->setParent(this->view());
        pinToSuperview(view);
        // A newly parented child lands on top of its siblings and would cover the content;
        // stackUnder() needs both to share a parent, hence after setParent().
        view->stackUnder(contentContainer());
        view->show();
    } else {
        view->setParent(nullptr);
    }
}

} // namespace murvane
