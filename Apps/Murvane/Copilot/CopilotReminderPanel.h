// The small panel at the top right of the screen under the pointer that carries one card, the
// meeting reminder or the automatic-stop countdown: above the other windows on every desktop, never
// focused, a round close button over the card's top-left corner while the pointer is on it, and a
// horizontal two-finger swipe (any horizontal wheel) that throws the card off the right edge.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace murvane::Copilot {

class ReminderPanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int chromeInset = 16;
    static constexpr int buttonSize = 32;
    static constexpr double swipeEndDelay = 0.18;
    static constexpr double dismissDelay = 0.35;
    // The close button's fades as the pointer comes and goes.
    static constexpr double closeFadeInSeconds = 0.12;
    static constexpr double closeFadeOutSeconds = 0.18;
    // The slide off the screen, and back to the corner.
    static constexpr double dismissSeconds = 0.16;
    static constexpr double snapBackSeconds = 0.18;

    // With `handlesCloseInContent` the close button only asks the card to close itself
    // ("reminderCloseRequested"); otherwise it runs `onDismiss`.
    ReminderPanel(QWidget *card, bool handlesCloseInContent, std::function<void()> onDismiss,
                  QWidget *parent = nullptr);
    ~ReminderPanel() override;

    // Whether a swipe that ends at this offset and speed throws the card away (else it snaps back).
    static bool shouldDismiss(double offset, double velocity, double width);
    // The share of a finger movement the card follows at an offset share p: 1 - 0.78 p², at least 22 %.
    static double resistance(double p);
    // Where the panel goes in a screen's available area (Qt's origin is top-left): 16 inside its
    // top-right corner, or 16 below `keptClear` (on the screen) when the corner would cover it.
    static QRect restingFrame(const QRect &available, QSize size, std::optional<QRect> keptClear = std::nullopt);
    // The controls the panel never covers where it rests: the main window's toolbar (its top-right
    // corner is where the panel's corner is when the window fills the screen). Held weakly;
    // nullptr for none. The helper's reminder card and the islands' cards keep clear of it too,
    // the helper's told over the helper link.
    static void keepClearOf(QWidget *control);
    // Its place on the screen (global coordinates) while a person can see it.
    static std::optional<QRect> keptClearFrame();

    QAbstractButton *closeButton() const { return m_closeButton; }
    // Sizes the panel to its card and places it; resets the swipe.
    void layoutAndPosition();
    // The close button's action.
    void closeButtonPressed();
    void setHovering(bool hovering);

    // One horizontal wheel step of a swipe (public for tests): `dx` the horizontal delta,
    // `inverted` the device's natural direction, `timestamp` in seconds; `ends` for the gesture's
    // last event.
    void handleSwipeScroll(double dx, bool inverted, double timestamp, bool ends);
    void endSwipe();

    bool isSwiping() const { return m_isSwiping; }
    bool isHovering() const { return m_isHovering; }
    std::optional<QRect> swipeRestingFrame() const { return m_swipeRestingFrame; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void postInteraction(bool active);
    void scheduleSwipeEnd();
    void animateSwipeDismiss();
    void animateSnapBack();
    double screenMaxX() const;
    void installWheelMonitor();
    void removeWheelMonitor();

    QWidget *m_card = nullptr;
    QAbstractButton *m_closeButton = nullptr;
    bool m_handlesCloseInContent = false;
    std::function<void()> m_onDismiss;
    std::optional<QRect> m_swipeRestingFrame;
    double m_swipeOffsetX = 0;
    double m_swipeVelocityX = 0;
    std::optional<double> m_lastScrollTimestamp;
    bool m_isSwiping = false;
    bool m_isHovering = false;
    bool m_monitorInstalled = false;
    double m_contentOpacity = 1;
    quint64 m_swipeEndWork = 0;
    quint64 m_dismissWork = 0;
};

} // namespace murvane::Copilot
