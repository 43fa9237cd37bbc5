// Drawing a toast: the one-line pill or the multi-line card with state icon, texts, buttons, repeat
// badge and timer bar; the icon, the bar and the background with the palette's colours.
#pragma once

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/Components/Toast/ToastPresentation.h"
#include "MurvaneUI/Views/ViewController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;

namespace murvane {
class Animator;
}

namespace murvane::ui {

// The palette colour of a token for the current appearance.
QColor toastPaletteColor(ColorToken token);

class ToastBackgroundView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal cornerRadius = 10;
    explicit ToastBackgroundView(QWidget *parent = nullptr);
    bool isFailure() const { return m_isFailure; }
    void setFailure(bool failure);
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isFailure = false;
};

// The state icon: a turning ring while work goes on, a tinted mark afterwards.
class ToastIcon : public QWidget
{
    Q_OBJECT

public:
    explicit ToastIcon(QWidget *parent = nullptr);
    ~ToastIcon() override;
    QSize sizeHint() const override { return QSize(16, 16); }
    Toast::Style style() const { return m_style; }
    void setStyle(Toast::Style style);
    // For tests: the mark's scale as it pops in.

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateState(Toast::Style previous);
    void spin();
    Toast::Style m_style = Toast::Style::pending;
    bool m_ringVisible = true;
    bool m_markVisible = true;
    bool m_tinted = false;
    qreal m_angle = 0;
    qreal m_markScale = 1.0;
    std::shared_ptr<Animator> m_rotation;
    std::shared_ptr<Animator> m_pop;
};

class ToastTimerBar : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { progress, idle, countdown };
    explicit ToastTimerBar(QWidget *parent = nullptr);
    ~ToastTimerBar() override;
    Mode mode() const { return m_mode; }
    void setIdle();
    void setProgress(double fraction);
    void startCountdown(double duration);
    // The filled share of the width now (0 when hidden).
    qreal fillFraction() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Mode m_mode = Mode::idle;
    double m_fraction = 0;
    double m_countdownScale = 1;
    bool m_trackVisible = false;
    bool m_fillVisible = false;
    std::shared_ptr<Animator> m_countdown;
};

// A flat text button of a toast (or its 12-point cross) that runs a closure when clicked.
class ToastButton : public QAbstractButton
{
    Q_OBJECT

public:
    ToastButton(QWidget *parent, bool isClose);
    QSize sizeHint() const override;
    std::function<QColor()> titleColor;
    std::function<QColor()> pressedColor;
    ThemeFontStyleName fontStyle = ThemeFontStyleName::mediumTextSmall;
    std::function<void()> run;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isClose;
};

class ToastViewController : public ViewController, public ToastRenderer
{
    Q_OBJECT
    friend struct ToastViewControllerTestPeer;

public:
    explicit ToastViewController(std::optional<qreal> width = std::nullopt, QObject *parent = nullptr);
    ~ToastViewController() override;

    std::optional<qreal> width() const { return m_width; }
    bool isMouseInside() const { return m_isMouseInside; }
    void setMouseInside(bool inside);
    // Whether the pointer is over the toast now, asked of the pointer itself.
    void updateMouseInside();

    std::shared_ptr<Toast> currentToast() const override { return m_currentToast.lock(); }
    void render(const std::shared_ptr<Toast> &toast) override;
    void animateHide(double duration, std::function<void()> completion) override;
    void restoreAlpha() override;
    bool canAutohide() const override { return !m_isMouseInside; }
    void updateCountdown(std::optional<double> seconds) override;
    bool updateProgress(std::optional<double> progress) override;

    // For tests and the presentations.
    ToastBackgroundView *backgroundView();
    ToastIcon *iconView() const { return m_iconView; }
    ToastTimerBar *timerBar() const { return m_timerBar; }
    ToastButton *closeButton() const { return m_closeButton; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *messageLabel() const { return m_messageLabel; }
    QLabel *percentLabel() const { return m_percentLabel; }
    QList<ToastButton *> actionButtons() const { return m_actionButtons; }
    // The window opacity the toast is shown at (its rank in a stack and the fade).
    qreal windowOpacity() const;
    void setWindowOpacity(qreal opacity);
    static QString pillTitle(const Toast &toast);

Q_SIGNALS:
    void isMouseInsideChanged();

protected:
    void loadView() override;
    void viewDidAppear() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearLayout();
    void layoutPill(const Toast &toast);
    void layoutCard(const Toast &toast);
    QList<ToastButton *> makeActionButtons(const Toast &toast);
    ToastButton *makeActionButton(const Toast &toast, const Toast::Action &action, bool isPrimary);
    void configureCloseButton(const Toast &toast);
    QWidget *makeRepeatBadge(int count);
    QLabel *makeLabel(const QString &text, ThemeFontStyleName font, ThemeColorName color, bool eliding = false);

    std::optional<qreal> m_width;
    std::weak_ptr<Toast> m_currentToast;
    QPointer<ToastIcon> m_iconView;
    QPointer<ToastButton> m_closeButton;
    QPointer<ToastTimerBar> m_timerBar;
    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_messageLabel;
    QPointer<QLabel> m_percentLabel;
    QList<ToastButton *> m_actionButtons;
    QPointer<QWidget> m_content;
    bool m_isMouseInside = false;
    int m_renderCount = 0;
    qreal m_opacity = 1.0;
    std::shared_ptr<Animator> m_fade;
};

} // namespace murvane::ui
