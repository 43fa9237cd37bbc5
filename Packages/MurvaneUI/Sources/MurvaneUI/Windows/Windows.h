// Window-level pieces of the toolkit: the activating window with its themed blur content, the
// floating panel that never takes focus, and child windows that intercept their parent's keys.
#pragma once

#include "MurvaneUI/Views/ViewController.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QKeyEvent;

namespace murvane {

// A titled window whose content is a themed blur container; announces when it is presented and
// when it is closed, and closes on Escape and Ctrl+W itself.
class ActivatingWindow : public QWidget
{
    Q_OBJECT
public:
    static const QString willOpenNotification;  // "murvaneActivatingWindowWillOpen"
    static const QString didCloseNotification;  // "murvaneActivatingWindowDidClose"

    // A zero size keeps the empty frame; otherwise the window starts at (0, 0) with that size.
    explicit ActivatingWindow(QSize size = {});
    ~ActivatingWindow() override;

    WindowContainerViewController *contentContainerViewController();
    void setContentContainerViewController(std::unique_ptr<WindowContainerViewController> controller);

    bool isPresented() const { return m_isPresented; }
    void setPresented(bool presented);

    // Shows the window in front and gives it the focus.
    void makeKeyAndOrderFront();
    // Shows the window in front without asking for the focus.
    void orderFrontRegardless();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void installContent();

    std::unique_ptr<WindowContainerViewController> m_contentContainerViewController;
    bool m_isPresented = false;
    bool m_closing = false;
};

// A frameless panel that floats above other windows and never takes the keyboard focus from the
// window it belongs to; a press on it can move its parent window instead.
class FloatingPanel : public QWidget
{
    Q_OBJECT
    friend struct FloatingPanelTestPeer;
public:
    // With a parent the panel belongs to (and stays above) the parent's window.
    explicit FloatingPanel(QWidget *parent = nullptr);

    bool performDragOnParentWindow() const { return m_performDragOnParentWindow; }
    void setPerformDragOnParentWindow(bool perform) { m_performDragOnParentWindow = perform; }

    // The panel never becomes the focused window.
    bool canBecomeKeyWindow() const { return false; }


protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_performDragOnParentWindow = false;
    int m_parentDragCount = 0;
    bool m_filterInstalled = false;
};

// Windows that may consume key presses of the window they belong to.
class ParentEventInterceptingWindow
{
public:
    virtual ~ParentEventInterceptingWindow() = default;
    // True when the event was consumed.
    virtual bool interceptParentEvent(QKeyEvent &event) = 0;
};

namespace WindowAdditions {
// Offers a key press of the window to its child windows in their order; true when one consumed it.
// Anything but a key press gives false without asking.
bool handleKeyDownInChildWindows(QWidget *window, QEvent &event);
} // namespace WindowAdditions

} // namespace murvane
