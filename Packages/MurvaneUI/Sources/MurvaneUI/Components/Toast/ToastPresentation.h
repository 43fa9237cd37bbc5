// Putting a toast on screen: the renderer interface, the shared presentation base (autohide timer,
// fade, coalesced updates, shortcuts), the toast panel, the in-window stack of up to three toasts
// and the floating toast under its parent, with the placement rules as pure functions.
#pragma once

#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneKit/ModifierKeys.h"
#include "MurvaneUI/Components/Toast/Toast.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {
class Animator;
}

namespace murvane::ui {

class ToastViewController;

// What the presentations ask of the view that draws a toast.
class ToastRenderer
{
public:
    virtual ~ToastRenderer() = default;
    virtual std::shared_ptr<Toast> currentToast() const = 0;
    virtual void render(const std::shared_ptr<Toast> &toast) = 0;
    virtual void animateHide(double duration, std::function<void()> completion) = 0;
    virtual void restoreAlpha() = 0;
    virtual bool canAutohide() const = 0;
    virtual void updateCountdown(std::optional<double> seconds) = 0;
    // False when the progress cannot be shown without a new layout.
    virtual bool updateProgress(std::optional<double> progress) = 0;
};

class ToastPresentationController
{
public:
    virtual ~ToastPresentationController() = default;
    virtual std::shared_ptr<Toast> toast() const = 0;
    virtual ToastRenderer &renderer() const = 0;
    virtual void setNeedsUpdate() = 0;
    virtual void progressDidChange() = 0;
    virtual void restartAutohide() = 0;
    virtual void hide() = 0;
    virtual void present() = 0;
    virtual void update() = 0;
};

// The frameless tool window a toast is shown in: it never takes focus and stays above its parent.
// It casts a shadow around the toast, so the window is larger than the toast by the shadow's room:
// placement speaks of the card frame, the toast's own place on screen.
class ToastPanel : public QWidget
{
    Q_OBJECT

public:
    // "murvaneToastPanelDidClose", posted with the panel as sender after it closed.
    static const QString didCloseNotification;
    explicit ToastPanel(QWidget *parent);
    ~ToastPanel() override;
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    void setCardFrame(const QRect &frame);
    QRect cardFrame() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyInputShape();
    QPointer<QWidget> m_content;
    QMargins m_shadowMargins;
    QSize m_inputShapeSize;
};

class ToastPresentationControllerBase : public QObject,
                                        public ToastPresentationController,
                                        public std::enable_shared_from_this<ToastPresentationControllerBase>
{
    Q_OBJECT

public:
    ToastPresentationControllerBase(std::shared_ptr<Toast> toast, std::shared_ptr<ToastViewController> renderer);
    ~ToastPresentationControllerBase() override;

    std::shared_ptr<Toast> toast() const override { return m_toast; }
    ToastRenderer &renderer() const override;
    ToastViewController &toastViewController() const { return *m_renderer; }
    void setNeedsUpdate() override;
    void progressDidChange() override;
    virtual std::optional<double> autohideDelay() const;
    void restartAutohide() override;
    void update() override;
    void hide() override;
    virtual bool handleKeyDown(ModifierKeys modifierKeys, const KeyEquivalent &keyEquivalent);
    bool isAutoHidingAnimationInProgress() const { return m_isAutoHidingAnimationInProgress; }
    ToastPanel *panel() const { return m_panel; }

protected:
    // The toast's controller link is set once the controller is shared (after construction).
    void attachToToast();
    void observePointer();
    void installKeyMonitor();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void makePanel(QWidget *parent);
    QSize panelSize();
    // Closes the panel after the current call returns.
    void closePanelLater();

    std::shared_ptr<Toast> m_toast;
    std::shared_ptr<ToastViewController> m_renderer;
    QSet<AnyCancellable> m_subscriptions;
    quint64 m_autohideWork = 0;
    quint64 m_updateWork = 0;
    bool m_isAutoHidingAnimationInProgress = false;
    bool m_keyMonitorInstalled = false;
    QPointer<ToastPanel> m_panel;
};

// Where toasts go, in Qt's global coordinates (y grows downwards).
namespace ToastPlacement {
// The gap between stacked toasts and to their anchor.
inline constexpr qreal gap = 8;
// Below the island's anchor point, the newest nearest; `offset` sums the newer toasts' heights
// and gaps.
QPointF underAnchor(QPointF anchor, QSizeF size, qreal offset);
// Below a panel's bottom-left corner (not stacked).
QPointF underPanel(const QRectF &windowFrame, QSizeF size);
// The bottom-right corner of an ordinary window, stacked upwards: 16 points inside the content
// area, or 12 and 48 points inside the frame without one.
QPointF windowCorner(const std::optional<QRectF> &contentRect, const QRectF &windowFrame, QSizeF size, qreal offset);
// The floating toast: 12 points below the parent, or 12 points above it when there is no room
// below, kept inside the visible frame.
QPointF floatingOrigin(const QRectF &parentFrame, const QRectF &visibleFrame, qreal height);
// Opacity of a stacked toast by rank (0 the newest).
qreal opacityForRank(int rank);
} // namespace ToastPlacement

class InWindowToastPresentationController : public ToastPresentationControllerBase
{
    Q_OBJECT

public:
    // Makes the controller and links the toast to it.
    static std::shared_ptr<InWindowToastPresentationController> create(QWidget *window, std::shared_ptr<Toast> toast);
    ~InWindowToastPresentationController() override;

    void present() override;
    void hide() override;
    void update() override;
    virtual QPointF targetOrigin(QWidget *window, QSizeF size);

    QWidget *window() const { return m_window; }

    // The window's controllers, oldest first.
    static QList<std::shared_ptr<InWindowToastPresentationController>> controllers(QWidget *window);
    static void relayoutToasts(QWidget *window);
    static void hideAll(QWidget *window);
    // A window that hangs its toasts under a point (the island) names that point; nothing falls
    // back to the panel rule.
    static void setToastAnchor(QWidget *window, std::function<std::optional<QPointF>()> anchor);
    // Whether a window counts as a panel that is not the main window.
    static void setTreatsAsPanel(QWidget *window, bool panel);
    // A part of its window that the corner's toasts stand above while it shows under them (the
    // Ask AI pill in its corner): the toasts get the bottom inset it needs, for as long as it lives.
    static void keepClearOf(QWidget *part);

protected:
    InWindowToastPresentationController(QWidget *window, std::shared_ptr<Toast> toast);

private:
    void attachWhenActive(QPointF origin, QSize size);
    void slideIn(QPointF origin, QSize size);
    QPointer<QWidget> m_window;
    bool m_attached = false;
    std::shared_ptr<Animator> m_slide;
    std::shared_ptr<Animator> m_move;
};

class FloatingToastPresentationController : public ToastPresentationControllerBase
{
    Q_OBJECT

public:
    static constexpr qreal width = 265;
    static std::shared_ptr<FloatingToastPresentationController> create(QWidget *window, std::shared_ptr<Toast> toast);
    static std::shared_ptr<FloatingToastPresentationController> present(std::shared_ptr<Toast> toast, QWidget *window);
    ~FloatingToastPresentationController() override;

    void present() override;
    void hide() override;
    void update() override;
    // Hides the window's floating toast, if any.
    static void closeCurrent(QWidget *window);
    static std::shared_ptr<FloatingToastPresentationController> current(QWidget *window);

protected:
    FloatingToastPresentationController(QWidget *window, std::shared_ptr<Toast> toast);

private:
    QPointF panelOrigin(QWidget *parent, qreal height) const;
    QPointer<QWidget> m_window;
};

} // namespace murvane::ui
