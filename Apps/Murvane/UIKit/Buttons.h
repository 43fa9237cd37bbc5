// The application's buttons: the filled call-to-action button, its quieter flat companion, the
// borderless hover button with its symbol tap effect, and the chrome-less button style.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QKeySequence>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

class QGraphicsDropShadowEffect;

namespace murvane {

// "shakeWindowNotification": a disabled button asks the application to shake its window.
inline const QString shakeWindowNotification = QStringLiteral("shakeWindowNotification");

// The tap effect of a symbol: replayed once each time the tap counter changes, never on first
// display, and not at all while the desktop asks for reduced motion.
class SymbolTapEffect
{
public:
    enum class TapEffect { bounce, pulse, wiggle };
    static constexpr double speed = 1.3;
    // The effect lasts 0.4 s at speed 1 (about 0.31 s at 1.3).
    static constexpr double duration = 0.4 / speed;

    // The desktop's reduce-motion setting (GNOME's "enable-animations" turned off); tests set it.
    static bool reduceMotion();
    static void setReduceMotion(bool reduce);

    explicit SymbolTapEffect(TapEffect effect) : m_effect(effect) {}
    // Called with the counter's value on every update: a changed value starts the effect.
    void update(qint64 tapTick);
    bool isPlaying() const;
    // Scale, opacity and rotation (degrees) of the symbol at the current time.
    struct Frame
    {
        double scale = 1.0;
        double opacity = 1.0;
        double rotation = 0.0;
    };
    Frame frame() const;

private:
    TapEffect m_effect;
    std::optional<qint64> m_lastTick;
    double m_startedAt = -1;
};

// A symbol's tap effect together with the frames that show it: `tap` replays the effect and
// repaints `view` 30 times a second until it has played.
class TapEffectPlayer
{
public:
    // `initialTick` is the counter's value before the first tap.
    explicit TapEffectPlayer(SymbolTapEffect::TapEffect effect, qint64 initialTick = 0);
    ~TapEffectPlayer();
    TapEffectPlayer(const TapEffectPlayer &) = delete;
    TapEffectPlayer &operator=(const TapEffectPlayer &) = delete;

    void tap(QWidget *view, qint64 tapTick);
    SymbolTapEffect::Frame frame() const { return m_effect.frame(); }

private:
    SymbolTapEffect m_effect;
    quint64 m_frames = 0;
};

// A binding read at click time: the owner may flip it between clicks.
using BoolBinding = std::function<bool()>;

class PrimaryButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Style { small, regular };
    struct Options
    {
        std::optional<QString> title;
        std::optional<QString> image; // a symbol name
        QColor imageColor = Qt::white;
        qreal imageSize = 16;
        BoolBinding disabled;
        qreal minWidth = 0;
        std::optional<qreal> maxWidth;
        std::optional<qreal> height;
        Style style = Style::regular;
        QList<QColor> gradientBorderColours;
        std::function<void()> onAction;
        QColor backgroundColor;
        QColor textColor = Qt::white;
        bool monospaced = false;
        std::optional<QKeySequence> shortcut;
        bool shakeWhenDisabled = false;
    };

    explicit PrimaryButton(Options options, QWidget *parent = nullptr);

    bool isDisabled() const { return m_options.disabled && m_options.disabled(); }
    void setHovering(bool hovering);
    // The fill, title and symbol colours of the options, for a look changed since.
    void setColors(QColor background, QColor text, QColor image);

    // The fill's top and bottom colours: disabled 0.3/0.2, hovered 0.95/0.85, else 1/0.9.
    static std::pair<QColor, QColor> fillColors(const QColor &base, bool disabled, bool hovered);
    // The title's opacity: 0.5 disabled, 0.7 hovered, else 1.
    static double titleOpacity(bool disabled, bool hovered);
    // The shadow's opacity of the bg colour: 0.5 hovered (also when disabled), else 0.25.
    static double shadowOpacity(bool hovered) { return hovered ? 0.5 : 0.25; }
    // The border gradient's two ends (unit x) at a time since the button appeared: -0.5/0.5 to
    // 1.5/2.5 over 3 s, linearly, and back, forever.
    static std::pair<double, double> borderGradientEnds(double secondsSinceAppear);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void handleClick();
    void updateShadow();
    qreal horizontalPadding() const { return m_options.style == Style::regular ? 20 : 10; }
    qreal verticalPadding() const { return m_options.style == Style::regular ? 12 : 8; }
    QFont titleFont() const;

    Options m_options;
    bool m_isHovering = false;
    double m_appearedAt = 0;
    QGraphicsDropShadowEffect *m_shadow;
};

class SecondaryButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Style { small, regular };
    struct Options
    {
        QString title;
        std::optional<QColor> textColor;
        std::optional<QString> image; // a symbol name
        QColor imageColor = Qt::white;
        BoolBinding showLoader;
        BoolBinding disabled;
        qreal minWidth = 0; // carried; the minimum width follows the title and style alone
        std::optional<qreal> maxWidth;
        std::function<void()> onAction;
        bool dimOnHover = false;
        Style style = Style::regular;
        QColor backgroundColor; // unset: the palette's surface
        std::optional<QKeySequence> shortcut;
    };

    explicit SecondaryButton(Options options, QWidget *parent = nullptr);

    bool isDisabled() const { return m_options.disabled && m_options.disabled(); }
    bool isHovering() const { return m_isHovering; }
    // Hover counts only with `dimOnHover` and an action.
    void setHovering(bool hovering);
    // 20 for an empty title, else 120 (regular) or 68 (small).
    static qreal minimumLabelWidth(const QString &title, Style style);
    // The system beep, replaceable in tests.
    static void setBeepHandler(std::function<void()> beep);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void handleClick();
    void updateShadow();
    QFont titleFont() const;

    Options m_options;
    bool m_isHovering = false;
    QGraphicsDropShadowEffect *m_shadow;
};

// A borderless button whose content (a symbol and/or a text) is tinted `color` at rest and 0.8 of
// it under the pointer (the reverse when inverted), a quarter of that while disabled.
class HoverButton : public QAbstractButton
{
    Q_OBJECT

public:
    struct Options
    {
        bool disabled = false;
        QColor color;
        bool inverted = false;
        std::optional<QKeySequence> shortcut;
        std::optional<SymbolTapEffect::TapEffect> tapEffect;
        bool hierarchical = false;
        std::function<void()> action;
        QString symbol;
        QString text;
        qreal symbolSize = 16;
        qreal spacing = 6;
    };

    explicit HoverButton(Options options, QWidget *parent = nullptr);

    static double tintOpacity(bool hovered, bool inverted, bool disabled);
    QColor tint() const;
    qint64 tapTick() const { return m_tapTick; }
    void setHovering(bool hovering);
    void setDisabled(bool disabled);
    const std::optional<SymbolTapEffect> &effect() const { return m_effect; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void tap();

    Options m_options;
    bool m_isHovering = false;
    qint64 m_tapTick = 0;
    std::optional<SymbolTapEffect> m_effect;
};

// A button drawn exactly as its owner draws it: no bezel, no press or hover look; a single click
// runs it. Owners paint through `paint`.
class ButtonStyleNone : public QAbstractButton
{
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter &, const QRect &)>;
    explicit ButtonStyleNone(Painter paint, QWidget *parent = nullptr);
    void setPainter(Painter paint);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Painter m_paint;
    QString m_nameFromToolTip;
};

} // namespace murvane
