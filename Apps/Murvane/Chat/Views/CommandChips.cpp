/*
 * Draws the chips that offer a message's commands, and the line with a pulsing dot shown while an
 * answer is awaited. HoverButton eases a hover value between 0 and 1, and CommandChip mixes its
 * colours by it. CommandChipsView makes one chip for each button and passes clicks to a single
 * callback. ThinkingIndicator stands apart: it picks a phrase once, works out the dot's opacity
 * from the clock at each paint, and is attached to the shared ticker only while shown.
 */
#include "Murvane/Chat/Views/CommandChips.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneExtensions/StringAdditions.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Images/NamedImages.h"
#include "MurvaneUI/Notch/NotchFlowLayout.h"
#include "MurvaneUI/Views/Motion.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRandomGenerator>
#include <QtMath>

#include <cmath>

namespace murvane::Chat {

namespace commandchips_detail {

// sizeHint and paintEvent of the chip both measure with these, so the painted parts end where the
// hint says they do.
constexpr int chipPadX = 10;
constexpr int chipPadY = 6;
constexpr int chipSpacing = 5;
constexpr int iconSide = 13;
constexpr int kindSide = 9;

} // namespace commandchips_detail

using namespace commandchips_detail;

// ---- HoverButton ----

HoverButton::HoverButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void HoverButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

// m_hovered flips at once and only the look eases. It starts from where the look stands, so a
// pointer that leaves at 0.4 fades from 0.4 to 0, passing 0.2 at half progress, without first
// jumping to full.
void HoverButton::setHovered(bool hovered)
{
    m_hovered = hovered;
    // The hovered look comes and goes with an ease-out of 0.15 s.
    const double from = m_hoverLook;
    const double to = hovered ? 1.0 : 0.0;
    QPointer<HoverButton> self(this);
    Motion::animate(this, "hoverLook", hoverSeconds, QEasingCurve::OutQuad, [self, from, to](double v) {
        if (!self)
            return;
        self->m_hoverLook = from + (to - from) * v;
        self->update();
    });
}

// ---- CommandChip ----

CommandChip::CommandChip(Button button, QWidget *parent) : HoverButton(parent), m_button(std::move(button))
{
    // The title is painted by hand and never set as the button's text, so assistive tools would
    // find no name without this.
    setAccessibleName(m_button.title);
}

// Looks for a theme symbol first and a named image second; a missing name, an emoji or an unknown
// name gives a null image. The colour applies to symbols only, as named images keep their own.
QImage CommandChip::icon(const std::optional<QString> &imageName, int side, const QColor &color)
{
    if (!imageName || imageName->isEmpty() || String::containsEmoji(*imageName))
        return {};
    if (!Symbols::themeIconName(*imageName).isEmpty())
        return Symbols::image(*imageName, side, color);
    if (NSImage::namedImageEntry(*imageName))
        return NSImage::named(NSImage::MurvaneName(*imageName)).scaled(side, side, Qt::KeepAspectRatio,
                                                                       Qt::SmoothTransformation);
    return {};
}

// Adds up the parts that are present, with a gap between neighbours. A category with an icon and a
// title 60 px wide takes 13 + 60 + 9 = 82, two gaps of 5 and padding of 20, so 112 px; with a
// title only it is 80.
QSize CommandChip::sizeHint() const
{
    const QFontMetrics metrics(appFont(12, QFont::Medium));
    int width = 0;
    // Only whether there is an icon matters here, so any colour will do.
    const bool hasIcon = !icon(m_button.imageName, iconSide, Qt::black).isNull();
    QList<int> parts;
    if (hasIcon)
        parts.append(iconSide);
    if (!m_button.title.isEmpty())
        parts.append(metrics.horizontalAdvance(m_button.title));
    if (m_button.kind != Button::Kind::command)
        parts.append(kindSide);
    for (int part : parts)
        width += part;
    width += chipSpacing * std::max<int>(0, int(parts.size()) - 1);
    return QSize(width + 2 * chipPadX, std::max(metrics.height(), iconSide) + 2 * chipPadY);
}

// Walks x through icon, title and kind mark, leaving out the same absent parts as sizeHint; a
// change to one has to be made in the other.
void CommandChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius gives the chip fully round ends.
    const double radius = bounds.height() / 2;
    painter.setPen(QPen(paletteColor(ColorToken::border), 1));
    painter.setBrush(Motion::mixed(paletteColor(ColorToken::surfaceSecondary), paletteColor(ColorToken::surfaceHover), hoverLook()));
    painter.drawRoundedRect(bounds, radius, radius);
    const QColor ink = Motion::mixed(paletteColor(ColorToken::textMuted), paletteColor(ColorToken::text), hoverLook());
    const QFont font = appFont(12, QFont::Medium);
    painter.setFont(font);
    painter.setPen(ink);
    double x = chipPadX;
    const double mid = height() / 2.0;
    const QImage image = icon(m_button.imageName, iconSide, ink);
    if (!image.isNull()) {
        painter.drawImage(QRectF(x, mid - iconSide / 2.0, iconSide, iconSide), image);
        x += iconSide + chipSpacing;
    }
    if (!m_button.title.isEmpty()) {
        const int advance = QFontMetrics(font).horizontalAdvance(m_button.title);
        painter.drawText(QRectF(x, 0, advance + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_button.title);
        x += advance + chipSpacing;
    }
    if (m_button.kind != Button::Kind::command) {
        const QString symbol = m_button.kind == Button::Kind::category ? QStringLiteral("chevron.right")
                                                                       : QStringLiteral("arrow.up.right");
        Symbols::draw(painter, symbol, QRectF(x, mid - kindSide / 2.0, kindSide, kindSide), ink);
    }
}

// ---- CommandChipsView ----

CommandChipsView::CommandChipsView(const QList<Button> &buttons, std::function<void(const Button &)> onCommand,
                                   QWidget *parent)
    : QWidget(parent)
{
    // Chips 6 apart in both directions, wrapping to the width offered.
    auto *layout = new NotchFlowLayout(6, this);
    for (const Button &button : buttons) {
        auto *chip = new CommandChip(button, this);
        // The callback and the button are copied into the connection, so the caller's list need
        // not outlive the constructor.
        connect(chip, &QAbstractButton::clicked, this, [onCommand, button] {
            if (onCommand)
                onCommand(button);
        });
        layout->addWidget(chip);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the parent layout that the height depends on the width: in a narrower column the chips
    // wrap onto more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// ---- ThinkingIndicator ----

ThinkingIndicator::ThinkingIndicator(QWidget *parent) : QWidget(parent)
{
    const QStringList &keys = phraseKeys();
    // bounded leaves out its upper limit, so 20 keys give an index from 0 to 19. The phrase stays
    // the same for the widget's life, which keeps its size hint steady between repaints.
    m_phrase = localized(keys.at(int(QRandomGenerator::system()->bounded(quint32(keys.size())))));
    setAccessibleName(m_phrase);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ThinkingIndicator::~ThinkingIndicator()
{
    // Needed besides hideEvent: when a visible widget is destroyed, the base class hides it after
    // this part is gone, so the override below no longer runs.
    DecorationTicker::shared(DecorationTicker::Kind::loading).detach(this);
}

const QStringList &ThinkingIndicator::phraseKeys()
{
    // Built once, from chat.thinking.01 to chat.thinking.20; the number is padded to two digits to
    // match the localization keys.
    static const QStringList keys = [] {
        QStringList out;
        for (int i = 1; i <= 20; ++i)
            out.append(QStringLiteral("chat.thinking.%1").arg(i, 2, 10, QLatin1Char('0')));
        return out;
    }();
    return keys;
}

double ThinkingIndicator::dotOpacity(double t)
{
    // 60 runs of 0.7 s between full and 0.35, reversing on each run, an ease-in-out curve.
    constexpr double run = 0.7;
    constexpr int runs = 60;
    if (t <= 0)
        return 1;
    if (t >= run * runs)
        return 0.35; // an even number of runs ends where the last one went
    // Even runs fade out and odd runs fade back in. At 0.35 s the run is 0 and half done, so the
    // opacity is 1 - 0.65 * 0.5 = 0.675; at 0.7 s run 1 starts at 0.35, and at 1.4 s the dot is
    // full again.
    const int index = int(t / run);
    const double phase = (t - index * run) / run;
    const double eased = 0.5 - 0.5 * std::cos(phase * M_PI);
    const double toward = index % 2 == 0 ? eased : 1 - eased;
    return 1 - 0.65 * toward;
}

QSize ThinkingIndicator::sizeHint() const
{
    const QFontMetrics metrics(appFont(12, QFont::Normal));
    // The dot's 5 px and a gap of 8 make the 13 at which paintEvent starts the phrase.
    return QSize(5 + 8 + metrics.horizontalAdvance(m_phrase) + 2, metrics.height());
}

void ThinkingIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Before the first show there is no start time, and the dot is painted at full opacity.
    const double t = m_pulseStart ? Clock::shared().monotonic() - *m_pulseStart : 0;
    painter.setPen(Qt::NoPen);
    // Under reduced motion the dot rests where the pulse heads, without pulsing.
    painter.setBrush(paletteColor(ColorToken::accent, Motion::isReduced() ? dotOpacity(1e9) : dotOpacity(t)));
    painter.drawEllipse(QRectF(0, height() / 2.0 - 2.5, 5, 5));
    painter.setFont(appFont(12, QFont::Normal));
    painter.setPen(paletteColor(ColorToken::textTertiary));
    painter.drawText(QRectF(13, 0, width() - 13, height()), Qt::AlignVCenter | Qt::AlignLeft, m_phrase);
}

void ThinkingIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Set on the first show only, so an indicator hidden for 2 s comes back 2 s further into its
    // pulse instead of starting over.
    if (!m_pulseStart)
        m_pulseStart = Clock::shared().monotonic();
    DecorationTicker::shared(DecorationTicker::Kind::loading).attach(this);
}

void ThinkingIndicator::hideEvent(QHideEvent *event)
{
    DecorationTicker::shared(DecorationTicker::Kind::loading).detach(this);
    QWidget::hideEvent(event);
}

} // namespace murvane::Chat
