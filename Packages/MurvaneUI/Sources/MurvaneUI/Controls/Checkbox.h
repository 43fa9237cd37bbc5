// The toolkit's three-state checkbox: a 14-point box with an animated tick (a dash when mixed), an
// optional coloured dot and a one-line title. A click, Return or Space goes off -> on, on -> off,
// mixed -> on; code sets any state, with or without animation.
#pragma once

#include "MurvaneUI/Controls/InternalLabel.h"
#include "MurvaneUI/ControlStyle.h"

#include "MurvaneUI/Controls/ControlFocus.h"

#include "MurvaneCore/AnyCancellable.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class Animator;
class ImageView;

class Checkbox : public QWidget
{
    Q_OBJECT
    friend struct CheckboxTestPeer;
    Q_PROPERTY(bool isFocused READ isFocused NOTIFY isFocusedChanged)

public:
    enum class State { off = 0, on = 1, mixed = 2 };
    static std::optional<State> stateFromRaw(int raw);
    static QString debugDescription(State state);

    explicit Checkbox(QWidget *parent = nullptr);
    Checkbox(const QString &title, State state, QWidget *parent = nullptr);
    ~Checkbox() override;

    State state() const { return m_state; }
    // Always applies the look and calls stateChanged, also for the same state.
    void setState(State state);
    // Nothing for the current state.
    void setState(State state, bool animated);
    std::function<void(State)> stateChanged;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // The dot between box and title; nothing hides it.
    std::optional<QColor> indicatorColor() const { return m_indicatorColor; }
    void setIndicatorColor(std::optional<QColor> color);
    // The outline colour, until focus changes it.
    void setBorderColor(std::optional<QColor> color);
    bool allowsFocusedState() const { return m_allowsFocusedState; }
    void setAllowsFocusedState(bool allows);
    bool focusOnMouseDown() const { return m_focusOnMouseDown; }
    void setFocusOnMouseDown(bool focus);
    ControlStyle labelStyle() const { return m_labelStyle; }
    void setLabelStyle(const ControlStyle &style);
    InternalLabel *titleLabel() const { return m_titleLabel; }

    bool isFocused() const { return m_allowsFocusedState && hasFocus(); }
    bool isHighlighted() const { return m_highlighted; }

    // Observers of user toggles (not of code's changes).
    [[nodiscard]] AnyCancellable observe(bool initial, std::function<void(Checkbox &)> handler);
    // Toggles as a click does, then flashes the box.
    void performClick();
    // Back to off, no title, no dot, no stateChanged.
    void prepareForReuse();

    QColor outlineColor() const;
    // The box in widget coordinates, and the band that takes clicks.
    QRectF boxRect() const;
    QRectF clickArea() const;
    // The tick (on, off) or the dash (mixed) in box coordinates.
    static QList<QPointF> tickPoints(State state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The target-action of a user toggle.
    void actionTriggered();
    void isFocusedChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void toggle();
    void setHighlighted(bool highlighted, bool animated);
    void flashHighlight();
    void updateStateAppearance(bool animated);
    void updateEnabledAppearance();
    void layoutTitle();
    void showColorIndicator();
    void animateBackground(double to, double duration, std::function<void()> then = {});
    void updateFocusPolicy();

    State m_state = State::off;
    State m_tickShape = State::off; // the path shown (it changes late when fading out)
    State m_morphFrom = State::off;
    double m_morph = 1; // 1: the tick shape as it is
    QString m_title;
    std::optional<QColor> m_indicatorColor;
    std::optional<QColor> m_borderColor;
    std::optional<ThemeColorName> m_outlineColorName = ThemeColorName::fieldBorder;
    bool m_allowsFocusedState = true;
    bool m_focusOnMouseDown = false;
    ControlStyle m_labelStyle{ThemeFontStyleName::formLabel, ThemeColorName::secondaryText};
    InternalLabel *m_titleLabel = nullptr;
    ImageView *m_colorIndicatorImageView = nullptr;
    bool m_highlighted = false;
    double m_tickOpacity = 0;
    double m_tickStrokeEnd = 0;
    double m_tickScale = 0.9;
    double m_backgroundAlpha = 0;
    double m_contentAlpha = 1;   // outline
    double m_tickAlpha = 1;      // the tick container
    bool m_disabledFill = false; // "fieldBackgroundDisabled" instead of "fieldBorder"
    UserChangeObservers<Checkbox> m_observers;
    std::shared_ptr<Animator> m_tickOpacityAnimation;
    std::shared_ptr<Animator> m_strokeAnimation;
    std::shared_ptr<Animator> m_scaleAnimation;
    std::shared_ptr<Animator> m_backgroundAnimation;
};

} // namespace murvane
