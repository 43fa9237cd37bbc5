// The activating window, the floating panel and key interception by child windows.
#include "MurvaneUI/Windows/Windows.h"

#include "MurvaneUI/Views/MurvaneView.h"
#include "MurvaneUI/Windows/X11Window.h"

#include "MurvaneKit/KeyEquivalent.h"
#include "MurvaneKit/ModifierKeys.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace murvane {

// Gives windows their presentation life cycle and their key and drag routing. ActivatingWindow
// hosts a view controller's view in its layout and turns showing and closing into a pair of
// notifications, with m_isPresented preventing repeats and m_closing carrying an accepted close
// over to the hide that follows. FloatingPanel refuses focus and filters its native window's
// events, so that a press can move the parent window. The helper in WindowAdditions offers a
// window's key press to its child windows.
const QString ActivatingWindow::willOpenNotification = QStringLiteral("murvaneActivatingWindowWillOpen");
const QString ActivatingWindow::didCloseNotification = QStringLiteral("murvaneActivatingWindowDidClose");

namespace {

Theme::BlurMaterialStyle activatingWindowMaterial()
{
    // Popover material in both appearances; the sidebar material for dark with reduced transparency.
    enum Material { popover = 6, sidebar = 7 };
    return {.lightAppearance = popover, .darkAppearance = popover,
            .lightAppearanceReducedTransparency = std::nullopt, .darkAppearanceReducedTransparency = sidebar};
}

bool isCombination(const QKeyEvent &event, const KeyEquivalent &key, ModifierKeys modifiers)
{
    // Escape has no printable text to translate: take it from the key itself.
    const auto pressed = event.key() == Qt::Key_Escape ? std::optional(KeyEquivalent::escape)
                                                       : KeyEquivalent::fromEvent(event);
    // The modifiers must be equal, not merely contained: a key with any further modifier reported
    // beside the wanted one does not match. A key without an equivalent gives nullopt and matches
    // nothing.
    return pressed && *pressed == key && NSEvent::modifierKeys(event) == modifiers;
}

} // namespace

// --- ActivatingWindow

ActivatingWindow::ActivatingWindow(QSize size)
    : QWidget(nullptr, Qt::Window)
{
    // Closing only hides the window; the object stays with its owner and can be presented again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QString()); // the title is hidden; the content fills the window
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    installContent();
    // isEmpty() is true as soon as one side is zero or less, so both the default QSize (-1, -1)
    // and 300x0 leave the geometry alone.
    if (!size.isEmpty()) {
        setGeometry(QRect(QPoint(0, 0), size));
        update();
    }
}

ActivatingWindow::~ActivatingWindow()
{
    // Our layout holds the controller's view: hand it back before the controller deletes it.
    if (m_contentContainerViewController && m_contentContainerViewController->isViewLoaded())
        m_contentContainerViewController->view()->setParent(nullptr);
}

WindowContainerViewController *ActivatingWindow::contentContainerViewController()
{
    // Built on first use, so callers always get a controller, also after a null one was set.
    if (!m_contentContainerViewController)
        m_contentContainerViewController = std::make_unique<WindowContainerViewController>(
                activatingWindowMaterial(), ThemeColorName::windowBackground);
    return m_contentContainerViewController.get();
}

void ActivatingWindow::setContentContainerViewController(std::unique_ptr<WindowContainerViewController> controller)
{
    // The old view has to leave the layout and its parent here, while its controller still exists:
    // the assignment below destroys that controller.
    if (m_contentContainerViewController && m_contentContainerViewController->isViewLoaded()) {
        QWidget *previous = m_contentContainerViewController->view();
        layout()->removeWidget(previous);
        previous->setParent(nullptr);
    }
    m_contentContainerViewController = std::move(controller);
    installContent();
}

void ActivatingWindow::installContent()
{
    // Asks the getter, not the field: after a null controller was set, this builds the default
    // container and the window still has content.
    QWidget *content = contentContainerViewController()->view();
    layout()->addWidget(content);
    content->show();
}

void ActivatingWindow::setPresented(bool presented)
{
    // Only a change is announced: bringing an already presented window to the front again posts
    // nothing.
    if (m_isPresented == presented)
        return;
    // Set before posting, so an observer that asks isPresented() during the notification gets the
    // new state.
    m_isPresented = presented;
    NotificationCenter::defaultCenter().post(presented ? willOpenNotification : didCloseNotification, this);
}

void ActivatingWindow::makeKeyAndOrderFront()
{
    // Comes before show(), so observers hear of the opening while a closed window is still off
    // screen.
    setPresented(true);
    show();
    raise();
    activateWindow();
}

void ActivatingWindow::orderFrontRegardless()
{
    setPresented(true);
    show();
    raise();
}

void ActivatingWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // QWidget::close() sends this event first and hides the window afterwards. The flag tells
    // hideEvent() that the coming hide is a close; a refused close leaves it false.
    m_closing = event->isAccepted();
    if (m_closing && isHidden()) {
        // Closing a window that is not on screen: nothing will hide it.
        m_closing = false;
        setPresented(false);
    }
}

void ActivatingWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A plain hide() or a minimize also arrives here, but without the flag, and the window then
    // still counts as presented.
    if (m_closing) {
        m_closing = false;
        setPresented(false);
    }
}

void ActivatingWindow::keyPressEvent(QKeyEvent *event)
{
    if (isCombination(*event, KeyEquivalent::escape, ModifierKeys()) ||
        isCombination(*event, KeyEquivalent::w, ModifierKeys::command)) {
        event->accept();
        close();
        return;
    }
    if (isCombination(*event, KeyEquivalent::h, ModifierKeys::command)) {
        // Hiding the application: its windows go to the task bar.
        event->accept();
        // This window is among them. windowType() is compared for equality, so dialogs, tool
        // windows and popups are passed over.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->windowType() == Qt::Window)
                top->showMinimized();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- FloatingPanel

FloatingPanel::FloatingPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // Covers showing only; the flags above and the attribute below refuse focus afterwards as
    // well.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

bool FloatingPanel::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    // The native window may not exist at the first of these events, so both are tried; the flag
    // keeps the filter from being installed twice.
    if ((type == QEvent::WinIdChange || type == QEvent::Show) && !m_filterInstalled) {
        if (QWindow *handle = windowHandle()) {
            // Presses are seen by the window before any child gets them.
            handle->installEventFilter(this);
            m_filterInstalled = true;
        }
    }
    if (type == QEvent::ShowToParent)
        X11Window::prepareFloating(windowHandle()); // before mapping: the property itself
    const bool result = QWidget::event(event);
    if (type == QEvent::Show)
        X11Window::prepareFloating(windowHandle()); // Qt wrote its own state when mapping: ask the window manager
    return result;
}

bool FloatingPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress && m_performDragOnParentWindow) {
        auto *press = static_cast<QMouseEvent *>(event);
        // The panel's parent may be a widget deep inside a window; its top-level window is what
        // moves.
        QWidget *parent = parentWidget() ? parentWidget()->window() : nullptr;
        if (press->button() == Qt::LeftButton && parent && parent->windowHandle()) {
            ++m_parentDragCount;
            parent->windowHandle()->startSystemMove();
            // Consumes the press, so no child of the panel sees it. With dragging off, another
            // button or no native parent window, the press goes on as usual.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Child windows

namespace WindowAdditions {

bool handleKeyDownInChildWindows(QWidget *window, QEvent &event)
{
    if (!window || event.type() != QEvent::KeyPress)
        return false;
    auto &key = static_cast<QKeyEvent &>(event);
    for (QObject *child : window->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // children() also holds layouts and ordinary child widgets. Only direct children that are
        // windows of their own are asked, and the first to consume the key ends the search.
        if (!widget || !widget->isWindow())
            continue;
        // The interface is not a QObject, so dynamic_cast finds it on the widget.
        if (auto *interceptor = dynamic_cast<ParentEventInterceptingWindow *>(widget);
            interceptor && interceptor->interceptParentEvent(key))
            return true;
    }
    return false;
}

} // namespace WindowAdditions

} // namespace murvane
