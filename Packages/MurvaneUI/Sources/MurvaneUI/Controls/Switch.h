// The toolkit's on/off switch: a 28 x 16 capsule track with a 10-point knob 3 points in from the
// edge of its state. A click, a drag across the middle, Return or Space changes it and reports the
// change (action, observers, onSwitchChange); code sets isOn silently.
#pragma once

#include "MurvaneUI/ThemeColorName.h"

#include "MurvaneUI/Controls/ControlFocus.h"

#include "MurvaneCore/AnyCancellable.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class Animator;

class Switch : public QWidget
{
    Q_OBJECT
    friend struct SwitchTestPeer;
public:
    explicit Switch(QWidget *parent = nullptr);
    explicit Switch(bool isOn, QWidget *parent = nullptr);
    ~Switch() override;

    bool isOn() const { return m_isOn; }
    // A new value updates the look without animation and reports nothing.
    void setOn(bool on);
    // The state shown: the dragged one during a drag that flipped it.
    bool displayedIsOn() const { return m_draggingIsOnState.value_or(m_isOn); }

    ThemeColorName offStateBackgroundColorName() const { return m_offColorName; }
    void setOffStateBackgroundColorName(const ThemeColorName &name);
    ThemeColorName onStateBackgroundColorName() const { return m_onColorName; }
    void setOnStateBackgroundColorName(const ThemeColorName &name);
    bool allowsFocusedState() const { return m_allowsFocusedState; }
    void setAllowsFocusedState(bool allows);
    bool focusOnMouseDown() const { return m_focusOnMouseDown; }
    void setFocusOnMouseDown(bool focus);

    std::function<void(Switch &)> onSwitchChange;
    [[nodiscard]] AnyCancellable observe(bool initial, std::function<void(Switch &)> handler);
    // Toggles as a click does, whatever the enabled state.
    void performClick();

    bool isHighlighted() const { return m_highlighted; }
    // Where things are now (the knob moves while animating).
    QRectF trackRect() const;
    QRectF knobRect() const;

    QSize sizeHint() const override { return {28, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The target-action of a user change.
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void toggle(bool byDragging);
    void updateAppearance(bool animated);
    void sendSwitchChange();
    void setHighlighted(bool highlighted);
    void updateFocusPolicy();

    bool m_isOn = false;
    ThemeColorName m_offColorName = ThemeColorName::switchOffStateBackground;
    ThemeColorName m_onColorName = ThemeColorName::switchOnStateBackground;
    bool m_allowsFocusedState = true;
    bool m_focusOnMouseDown = false;
    bool m_highlighted = false;
    bool m_showsFocusBorder = false;
    bool m_didToggleByDragging = false;
    QPointF m_draggingStartLocation;
    std::optional<bool> m_draggingIsOnState;
    double m_knobPosition = 0;
    QColor m_trackColor;
    UserChangeObservers<Switch> m_observers;
    std::shared_ptr<Animator> m_animation;
    // Where the running slide is taking the knob and the track's colour.
    double m_animationTargetPosition = 0;
    QColor m_animationTargetColor;
};

} // namespace murvane
