// Primary, secondary and hover buttons, the symbol tap effect and the chrome-less button.
#include "Murvane/UIKit/Buttons.h"

#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <atomic>
#include <cmath>

namespace murvane {

namespace {

// Atomic, so that a read on one thread and a write on another do not race.
std::atomic_bool reduceMotionSetting = false;

// A function-local static is built on first use, so the handler exists whenever it is asked for,
// whatever the order in which other statics are initialised.
std::function<void()> &beepHandler()
{
    static std::function<void()> handler = [] { QApplication::beep(); };
    return handler;
}

// The widget takes ownership of the effect, and a later setGraphicsEffect() on it would delete
// this one and leave the caller's pointer dangling. The colour is left to the caller, which sets
// it in its updateShadow().
QGraphicsDropShadowEffect *makeButtonShadow(QWidget *owner)
{
    auto *shadow = new QGraphicsDropShadowEffect(owner);
    shadow->setBlurRadius(24); // Qt's blur radius is the full extent: twice the point radius of 12
    shadow->setOffset(0, 10);
    owner->setGraphicsEffect(shadow);
    return shadow;
}

// The title shrinks down to 75 % of its size before it is cut with an ellipsis.
QString fittedTitle(const QString &title, QFont &font, qreal available)
{
    // A font sized in pixels reports a point size of -1, so the size is read, and later written
    // back, in the unit the font really uses.
    const qreal natural = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(title);
    if (width <= available || width <= 0)
        return title;
    // A title 100 wide in a space of 90 is scaled by 0.9 and fits whole. In a space of 60 the
    // scale stops at 0.75, the title is still about 75 wide, and the ellipsis below cuts it.
    // `font` is changed in place, so the caller has to measure and draw with that same font
    // afterwards.
    const qreal scale = qMax(0.75, available / width);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(natural * scale);
    else
        font.setPixelSize(qMax(1, qRound(natural * scale)));
    // Measured again with the reduced font, since glyph widths need not shrink exactly in
    // proportion and a pixel size is rounded.
    return QFontMetricsF(font).elidedText(title, Qt::ElideRight, available);
}

// Qt 6.4 cannot switch a font's tabular-figures feature on: monospaced digits are laid out by hand,
// every digit taking the advance of the widest one.
qreal digitAdvance(const QFontMetricsF &metrics)
{
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = qMax(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    return widest;
}

// The monospaced branch adds up single characters exactly as drawTitle() advances them, so kerning
// between neighbours is left out in both. A change to one has to be made in the other, or the
// centred label drifts from its measured width.
qreal titleWidth(const QString &title, const QFont &font, bool monospaced)
{
    const QFontMetricsF metrics(font);
    if (!monospaced)
        return metrics.horizontalAdvance(title);
    const qreal digit = digitAdvance(metrics);
    qreal width = 0;
    for (const QChar character : title)
        width += character.isDigit() ? digit : metrics.horizontalAdvance(character);
    return width;
}

void drawTitle(QPainter &painter, const QRectF &rect, const QString &title, bool monospaced)
{
    if (!monospaced) {
        painter.drawText(rect, Qt::AlignVCenter | Qt::AlignLeft, title);
        return;
    }
    const QFontMetricsF metrics(painter.font());
    const qreal digit = digitAdvance(metrics);
    qreal x = rect.left();
    for (const QChar character : title) {
        const qreal advance = character.isDigit() ? digit : metrics.horizontalAdvance(character);
        // A narrow digit is centred in the widest digit's cell, so a title going from "11" to "88"
        // keeps its width and the characters after it stay where they are.
        painter.drawText(QRectF(x, rect.top(), advance, rect.height()), Qt::AlignCenter, QString(character));
        x += advance;
    }
}

void postShakeWindow()
{
    NotificationCenter::defaultCenter().post(shakeWindowNotification);
}

} // namespace

// ---- SymbolTapEffect ------------------------------------------------------------------------------

bool SymbolTapEffect::reduceMotion()
{
    // The application's own switch, or the desktop's wish for less motion.
    return reduceMotionSetting.load() || WindowAdditions::prefersReducedMotion();
}

void SymbolTapEffect::setReduceMotion(bool reduce)
{
    reduceMotionSetting.store(reduce);
}

void SymbolTapEffect::update(qint64 tapTick)
{
    // The first call only records the tick, so a view that appears with a tick of 3 does not play.
    // A second 3 changes nothing, and a 4 starts the effect. The tick is stored even under reduced
    // motion, so a tap made then is not played late once motion is allowed again.
    const bool changed = m_lastTick && *m_lastTick != tapTick;
    m_lastTick = tapTick;
    if (!changed || reduceMotion())
        return;
    // A tap during a running effect moves the start, and the effect begins again from its first
    // frame.
    m_startedAt = decorationTime();
}

// The starting tick is handed over here, so that the first tap() with another tick already counts
// as a change.
TapEffectPlayer::TapEffectPlayer(SymbolTapEffect::TapEffect effect, qint64 initialTick)
    : m_effect(effect)
{
    m_effect.update(initialTick);
}

// The repeating callback holds a plain `this`, so it has to be cancelled before the player goes
// away.
TapEffectPlayer::~TapEffectPlayer()
{
    if (m_frames)
        Scheduler::shared().cancel(m_frames);
}

void TapEffectPlayer::tap(QWidget *view, qint64 tapTick)
{
    m_effect.update(tapTick);
    // With a timer already running, a further tap needs no second one: the callback asks
    // isPlaying() on every pass and simply carries on for the restarted effect.
    if (m_frames || !m_effect.isPlaying())
        return;
    QPointer<QWidget> shown(view);
    m_frames = Scheduler::shared().scheduleRepeating(
            1.0 / 30,
            [this, shown] {
                // The repaint is requested before the end is checked. On the last pass the view is
                // therefore painted once more, with frame() back at its resting values, and does
                // not stay frozen in a half-finished pose.
                if (shown)
                    shown->update();
                if (!m_effect.isPlaying()) {
                    Scheduler::shared().cancel(m_frames);
                    // Zero means that no timer runs; without this reset the next tap would return
                    // early and play nothing.
                    m_frames = 0;
                }
            },
            view);
}

bool SymbolTapEffect::isPlaying() const
{
    // A negative start counts as never played.
    return m_startedAt >= 0 && decorationTime() - m_startedAt < duration;
}

SymbolTapEffect::Frame SymbolTapEffect::frame() const
{
    // The default frame is the resting one. Asking for reduced motion here too stops an effect
    // that was already under way when the setting changed.
    if (!isPlaying() || reduceMotion())
        return {};
    const double p = (decorationTime() - m_startedAt) / duration; // 0 to 1
    // The half sine is 0 at both ends, so bounce and pulse start and finish at rest without a
    // jump. Half way through, bounce reaches a scale of 1.2 and pulse an opacity of 0.4.
    const double swing = std::sin(p * M_PI);
    switch (m_effect) {
    case TapEffect::bounce:
        return {1.0 + 0.2 * swing, 1.0, 0.0};
    case TapEffect::pulse:
        return {1.0, 1.0 - 0.6 * swing, 0.0};
    case TapEffect::wiggle:
        // One full left and right turn whose reach fades with time: at p = 0.25 the angle is 12 *
        // 1 * 0.75 = 9 degrees, at p = 0.75 it is 12 * -1 * 0.25 = -3.
        return {1.0, 1.0, 12.0 * std::sin(p * 2 * M_PI) * (1.0 - p)};
    }
    return {};
}

// ---- PrimaryButton ---------------------------------------------------------------------------------

PrimaryButton::PrimaryButton(Options options, QWidget *parent)
    : QAbstractButton(parent)
    , m_options(std::move(options))
    , m_shadow(makeButtonShadow(this))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    if (m_options.title)
        setText(*m_options.title);
    // Set after the text, because setText() replaces the shortcut with the title's mnemonic, or
    // clears it when the title has none.
    if (m_options.shortcut)
        setShortcut(*m_options.shortcut);
    // Never the platform's disabled state: clicks and the shortcut always arrive.
    connect(this, &QAbstractButton::clicked, this, &PrimaryButton::handleClick);
    updateShadow();
    // The shadow is of the look's background: again at a change of look.
    onThemeChange(this, [this] { updateShadow(); });
}

// The shadow needs no update here, as its colour comes from the palette and not from these three.
void PrimaryButton::setColors(QColor background, QColor text, QColor image)
{
    m_options.backgroundColor = std::move(background);
    m_options.textColor = std::move(text);
    m_options.imageColor = std::move(image);
    update();
}

void PrimaryButton::handleClick()
{
    if (!isDisabled()) {
        if (m_options.onAction)
            m_options.onAction();
    } else if (m_options.shakeWhenDisabled) {
        // A press on a disabled button does nothing at all unless the options ask for the shake;
        // onAction is never called in this state.
        postShakeWindow();
    }
}

// The pair is the top and the bottom stop of the vertical fill in paintEvent(). Disabled is tested
// first, so hovering does not alter a disabled button's fill.
std::pair<QColor, QColor> PrimaryButton::fillColors(const QColor &base, bool disabled, bool hovered)
{
    if (disabled)
        return {withOpacity(base, 0.3), withOpacity(base, 0.2)};
    if (hovered)
        return {withOpacity(base, 0.95), withOpacity(base, 0.85)};
    return {base, withOpacity(base, 0.9)};
}

double PrimaryButton::titleOpacity(bool disabled, bool hovered)
{
    return disabled ? 0.5 : (hovered ? 0.7 : 1.0);
}

std::pair<double, double> PrimaryButton::borderGradientEnds(double secondsSinceAppear)
{
    const double cycle = std::fmod(std::max(0.0, secondsSinceAppear), 6.0);
    const double p = cycle < 3.0 ? cycle / 3.0 : (6.0 - cycle) / 3.0; // linear, autoreversed
    return {-0.5 + 2.0 * p, 0.5 + 2.0 * p};
}

void PrimaryButton::setHovering(bool hovering)
{
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    updateShadow();
    update();
}

void PrimaryButton::updateShadow()
{
    m_shadow->setColor(paletteColor(ColorToken::bg, shadowOpacity(m_isHovering)));
}

void PrimaryButton::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void PrimaryButton::leaveEvent(QEvent *)
{
    setHovering(false);
}

void PrimaryButton::showEvent(QShowEvent *)
{
    // The border's travel counts from here, so it starts at its first position each time the
    // button is shown.
    m_appearedAt = decorationTime();
    // Without border colours nothing in the button moves by itself, and it takes no part in the
    // ticker.
    if (!m_options.gradientBorderColours.isEmpty())
        DecorationTicker::shared(DecorationTicker::Kind::buttonBorder).attach(this);
}

void PrimaryButton::hideEvent(QHideEvent *)
{
    DecorationTicker::shared(DecorationTicker::Kind::buttonBorder).detach(this);
}

QFont PrimaryButton::titleFont() const
{
    return appFont(m_options.style == Style::regular ? 15 : 12, QFont::Medium);
}

QSize PrimaryButton::sizeHint() const
{
    qreal contentWidth = 0;
    qreal contentHeight = 0;
    if (m_options.image) {
        contentWidth += m_options.imageSize;
        contentHeight = m_options.imageSize;
    }
    if (m_options.title) {
        const QFontMetricsF metrics(titleFont());
        // Measured with the unreduced font, so a button that gets its hinted width shows the title
        // at full size unless maxWidth cut the hint.
        contentWidth += (m_options.image ? 4 : 0) + titleWidth(*m_options.title, titleFont(), m_options.monospaced);
        contentHeight = qMax(contentHeight, metrics.height());
    }
    qreal width = qMax(m_options.minWidth, contentWidth + 2 * horizontalPadding());
    // Applied after the minimum, so maxWidth wins when the two contradict each other.
    if (m_options.maxWidth)
        width = qMin(width, *m_options.maxWidth);
    // A given height replaces the content's height and the padding together.
    const qreal height = m_options.height.value_or(contentHeight + 2 * verticalPadding());
    return QSize(qCeil(width), qCeil(height));
}

// Leaves the title out, so a layout may squeeze the button below its text; fittedTitle() then
// shrinks and cuts the title to what is left.
QSize PrimaryButton::minimumSizeHint() const
{
    return QSize(qCeil(qMax(m_options.minWidth, 2 * horizontalPadding())), sizeHint().height());
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const bool disabled = isDisabled();
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    // Everything below stays inside the capsule, including the outer half of the border stroke.
    painter.setClipPath(capsule);

    const auto [top, bottom] = fillColors(m_options.backgroundColor, disabled, m_isHovering);
    QLinearGradient fill(bounds.topLeft(), bounds.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.fillPath(capsule, fill);

    if (!m_options.gradientBorderColours.isEmpty()) {
        // When decorations are still, the gradient is held at its position for 0 s, so the border
        // is drawn but does not travel.
        const auto [start, end] = borderGradientEnds(decorationsStill() ? 0.0 : decorationTime() - m_appearedAt);
        QLinearGradient border(QPointF(bounds.left() + start * bounds.width(), bounds.center().y()),
                               QPointF(bounds.left() + end * bounds.width(), bounds.center().y()));
        const QList<QColor> &colours = m_options.gradientBorderColours;
        // Spreads the colours evenly from 0 to 1: three of them sit at 0, 0.5 and 1. A single
        // colour is placed at 0, which avoids dividing by zero.
        for (qsizetype index = 0; index < colours.size(); ++index)
            border.setColorAt(colours.size() == 1 ? 0.0 : double(index) / double(colours.size() - 1), colours.at(index));
        // A 6-point stroke centred on the clipped outline: its inner 3 points show.
        painter.strokePath(capsule, QPen(QBrush(border), 6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }

    // Label: image, 4 apart, title; centred.
    QFont font = titleFont();
    const qreal available = bounds.width() - 2 * horizontalPadding();
    const qreal imageWidth = m_options.image ? m_options.imageSize : 0;
    const qreal titleSpace = available - imageWidth - (m_options.image && m_options.title ? 4 : 0);
    // May reduce `font`, so the width below has to be measured after this call. The space is held
    // at 0 or more for a button narrower than its padding and image.
    const QString title = m_options.title ? fittedTitle(*m_options.title, font, qMax<qreal>(0, titleSpace)) : QString();
    const qreal textWidth = m_options.title ? titleWidth(title, font, m_options.monospaced) : 0;
    const qreal total = imageWidth + textWidth + (m_options.image && m_options.title ? 4 : 0);
    qreal x = bounds.center().x() - total / 2;
    if (m_options.image) {
        const QColor tint = disabled ? paletteColor(ColorToken::textMuted) : m_options.imageColor;
        Symbols::draw(painter, *m_options.image,
                      QRectF(x, bounds.center().y() - m_options.imageSize / 2, m_options.imageSize, m_options.imageSize), tint);
        x += imageWidth + 4;
    }
    if (m_options.title) {
        painter.setFont(font);
        painter.setPen(withOpacity(m_options.textColor, titleOpacity(disabled, m_isHovering)));
        // The extra point of width keeps a fractional last glyph inside the rectangle.
        drawTitle(painter, QRectF(x, bounds.top(), textWidth + 1, bounds.height()), title, m_options.monospaced);
    }
}

// ---- SecondaryButton -------------------------------------------------------------------------------

SecondaryButton::SecondaryButton(Options options, QWidget *parent)
    : QAbstractButton(parent)
    , m_options(std::move(options))
    , m_shadow(makeButtonShadow(this))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setText(m_options.title);
    // After setText() for the same reason as in PrimaryButton: the text would otherwise overwrite
    // the shortcut.
    if (m_options.shortcut)
        setShortcut(*m_options.shortcut);
    connect(this, &QAbstractButton::clicked, this, &SecondaryButton::handleClick);
    updateShadow();
    // The shadow is of the look's background: again at a change of look.
    onThemeChange(this, [this] { updateShadow(); });
}

// One handler serves all secondary buttons. An empty function restores the application's beep, so
// handleClick() can call the handler without testing it.
void SecondaryButton::setBeepHandler(std::function<void()> beep)
{
    beepHandler() = beep ? std::move(beep) : [] { QApplication::beep(); };
}

void SecondaryButton::handleClick()
{
    if (!isDisabled()) {
        if (m_options.onAction)
            m_options.onAction();
        return;
    }
    // Asked at the time of the press: while the loader shows, a press on a disabled button is
    // swallowed without a sound or a shake.
    if (m_options.showLoader && m_options.showLoader())
        return;
    beepHandler()();
    postShakeWindow();
}

// The floor under the whole button's width, used by both size hints. An empty title gets the small
// value, so that a button with only an image can stay narrow.
qreal SecondaryButton::minimumLabelWidth(const QString &title, Style style)
{
    if (title.isEmpty())
        return 20;
    return style == Style::regular ? 120 : 68;
}

void SecondaryButton::setHovering(bool hovering)
{
    // A button without an action, or one that should not dim, never enters the hover state, so its
    // fill, title and shadow stay at their resting values.
    if (!m_options.dimOnHover || !m_options.onAction)
        return;
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    updateShadow();
    update();
}

void SecondaryButton::updateShadow()
{
    m_shadow->setColor(paletteColor(ColorToken::bg, m_isHovering ? 0.5 : 0.25));
}

void SecondaryButton::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void SecondaryButton::leaveEvent(QEvent *)
{
    setHovering(false);
}

QFont SecondaryButton::titleFont() const
{
    return appFont(m_options.style == Style::regular ? 15 : 12, QFont::Medium);
}

QSize SecondaryButton::sizeHint() const
{
    const bool regular = m_options.style == Style::regular;
    const QFontMetricsF metrics(titleFont());
    qreal contentWidth = metrics.horizontalAdvance(m_options.title);
    qreal contentHeight = metrics.height();
    if (m_options.image) {
        const qreal imageHeight = regular ? 20 : 14;
        contentWidth += imageHeight + 8;
        contentHeight = qMax(contentHeight, imageHeight);
    }
    // A regular title 70 wide needs 70 + 40 = 110 and is raised to the minimum of 120; with an
    // image it needs 70 + 28 + 40 = 138 and keeps that. The maximum is applied last and may go
    // below the minimum.
    qreal width = qMax(minimumLabelWidth(m_options.title, m_options.style), contentWidth + (regular ? 40 : 20));
    if (m_options.maxWidth)
        width = qMin(width, *m_options.maxWidth);
    return QSize(qCeil(width), qCeil(contentHeight + (regular ? 24 : 16)));
}

QSize SecondaryButton::minimumSizeHint() const
{
    return QSize(qCeil(minimumLabelWidth(m_options.title, m_options.style)), sizeHint().height());
}

void SecondaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const bool regular = m_options.style == Style::regular;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.setClipPath(capsule);
    // A caller that gives no fill gets the look's surface, taken as it is painted (an unset colour
    // filled black, under a title in textMuted).
    const QColor fill = m_options.backgroundColor.isValid() ? m_options.backgroundColor : paletteColor(ColorToken::surface);
    painter.fillPath(capsule, m_isHovering ? withOpacity(fill, 0.95) : fill);

    QFont font = titleFont();
    const qreal imageHeight = regular ? 20 : 14;
    // The image's slot is 8 wider than the image, which is drawn 4 in from its left edge. This
    // slot and the side padding of 40 or 20 have to match sizeHint(), or a title would shrink even
    // at the hinted width.
    const qreal imageWidth = m_options.image ? imageHeight + 8 : 0;
    const qreal available = bounds.width() - (regular ? 40 : 20) - imageWidth;
    const QString title = fittedTitle(m_options.title, font, qMax<qreal>(0, available));
    // Measured after fittedTitle(), which may have reduced the font.
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(title);
    qreal x = bounds.center().x() - (imageWidth + textWidth) / 2;
    if (m_options.image) {
        Symbols::draw(painter, *m_options.image, QRectF(x + 4, bounds.center().y() - imageHeight / 2, imageHeight, imageHeight),
                      m_options.imageColor);
        x += imageWidth;
    }
    // The fallback colour is looked up at each paint, so a title without its own colour follows a
    // change of look.
    const QColor base = m_options.textColor.value_or(paletteColor(ColorToken::textMuted));
    painter.setFont(font);
    painter.setPen(withOpacity(base, isDisabled() ? 0.5 : (m_isHovering ? 0.7 : 1.0)));
    painter.drawText(QRectF(x, bounds.top(), textWidth + 1, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
}

// ---- HoverButton -----------------------------------------------------------------------------------

HoverButton::HoverButton(Options options, QWidget *parent)
    : QAbstractButton(parent)
    , m_options(std::move(options))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setText(m_options.text);
    // Unlike the other two buttons, this one does use the platform's disabled state, so clicks and
    // the shortcut do not reach tap() while it is disabled.
    setEnabled(!m_options.disabled);
    if (m_options.shortcut)
        setShortcut(*m_options.shortcut);
    if (m_options.tapEffect) {
        m_effect.emplace(*m_options.tapEffect);
        // Records the starting tick; without it the first tap would only be noted and would not
        // play.
        m_effect->update(m_tapTick);
    }
    connect(this, &QAbstractButton::clicked, this, &HoverButton::tap);
}

// Inverted swaps the two states: dim at rest and full under the pointer. The factors multiply, so
// a disabled button has 0.25 at rest and 0.8 * 0.25 = 0.2 when hovered.
double HoverButton::tintOpacity(bool hovered, bool inverted, bool disabled)
{
    const bool dimmed = inverted ? !hovered : hovered;
    return (dimmed ? 0.8 : 1.0) * (disabled ? 0.25 : 1.0);
}

QColor HoverButton::tint() const
{
    return withOpacity(m_options.color, tintOpacity(m_isHovering, m_options.inverted, m_options.disabled));
}

void HoverButton::setHovering(bool hovering)
{
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    update();
}

void HoverButton::setDisabled(bool disabled)
{
    // The option and the widget's state are changed together, because tint() and tap() read the
    // option while Qt's event handling reads the widget's state.
    m_options.disabled = disabled;
    setEnabled(!disabled);
    update();
}

void HoverButton::tap()
{
    if (m_options.disabled)
        return;
    if (m_effect) {
        // The effect starts only on a tick that differs from the last one, so every tap has to
        // count up first.
        ++m_tapTick;
        m_effect->update(m_tapTick);
        // Under reduced motion the first tap starts nothing, and the button is then not attached
        // for frames it would not use.
        if (m_effect->isPlaying()) {
            auto &ticker = DecorationTicker::shared(DecorationTicker::Kind::symbolEffect);
            ticker.attach(this);
        }
    }
    if (m_options.action)
        m_options.action();
}

void HoverButton::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void HoverButton::leaveEvent(QEvent *)
{
    setHovering(false);
}

QSize HoverButton::sizeHint() const
{
    qreal width = 0;
    qreal height = 0;
    if (!m_options.symbol.isEmpty()) {
        width += m_options.symbolSize;
        height = m_options.symbolSize;
    }
    if (!m_options.text.isEmpty()) {
        const QFontMetricsF metrics(font());
        // The spacing is added only when a symbol already takes up width, so text alone has no gap
        // before it.
        width += (width > 0 ? m_options.spacing : 0) + metrics.horizontalAdvance(m_options.text);
        height = qMax(height, metrics.height());
    }
    return QSize(qCeil(width), qCeil(height));
}

void HoverButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tint();
    // The same measure that sizeHint() gives to layouts serves here to centre the content in
    // whatever width the button received.
    const QSize content = sizeHint();
    qreal x = (width() - content.width()) / 2.0;
    if (!m_options.symbol.isEmpty()) {
        const QRectF symbolRect(x, (height() - m_options.symbolSize) / 2.0, m_options.symbolSize, m_options.symbolSize);
        // Saved and restored around the symbol, so that the effect's scale, rotation and opacity
        // do not carry over to the text.
        painter.save();
        if (m_effect) {
            const SymbolTapEffect::Frame frame = m_effect->frame();
            // Moving the origin to the symbol's centre and back makes it turn and grow in place;
            // without this it would swing around the widget's top left corner.
            painter.translate(symbolRect.center());
            painter.rotate(frame.rotation);
            painter.scale(frame.scale, frame.scale);
            painter.translate(-symbolRect.center());
            painter.setOpacity(frame.opacity);
            if (!m_effect->isPlaying())
                DecorationTicker::shared(DecorationTicker::Kind::symbolEffect).detach(this);
        }
        Symbols::draw(painter, m_options.symbol, symbolRect, color);
        painter.restore();
        x += m_options.symbolSize + m_options.spacing;
    }
    if (!m_options.text.isEmpty()) {
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         m_options.text);
    }
}

// ---- ButtonStyleNone -------------------------------------------------------------------------------

ButtonStyleNone::ButtonStyleNone(Painter paint, QWidget *parent)
    : QAbstractButton(parent)
    , m_paint(std::move(paint))
{
    setCursor(Qt::PointingHandCursor);
}

// m_nameFromToolTip remembers the last name taken from the tooltip. When the tooltip goes from
// "Copy" to "Copied", the name still equals the remembered one and follows; a name set by a caller
// differs from it and is kept. The event goes on to the base class in either case.
bool ButtonStyleNone::event(QEvent *event)
{
    // A button that shows only a symbol is named by its tooltip for a screen reader, unless it was
    // named otherwise.
    if (event->type() == QEvent::ToolTipChange && text().isEmpty()
        && (accessibleName().isEmpty() || accessibleName() == m_nameFromToolTip)) {
        m_nameFromToolTip = toolTip();
        setAccessibleName(m_nameFromToolTip);
    }
    return QAbstractButton::event(event);
}

void ButtonStyleNone::setPainter(Painter paint)
{
    m_paint = std::move(paint);
    update();
}

void ButtonStyleNone::paintEvent(QPaintEvent *)
{
    // Without a painter the button is invisible but still takes clicks.
    if (!m_paint)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter arrives with antialiasing on and the whole widget as its area. No hover, pressed
    // or disabled look is added here, so the function has to draw any such state itself.
    m_paint(painter, rect());
}

} // namespace murvane
