/*
 * Paints a command button as a rounded chip whose look is driven by two numbers between 0 and 1,
 * m_hover and m_press. Mouse events set a flag, a change of the flag starts an animation of the
 * matching number, and each animation step asks for a repaint. paintEvent then derives the scale,
 * the outline, the icon blend and the title colour from them, without the base class's painting.
 * The icon images are made once, in the constructor, and sizeHint gives paintEvent the measure by
 * which it centres the content.
 */
#include "Murvane/Copilot/CopilotFilledChip.h"

#include "Murvane/Chat/Views/CommandChips.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneExtensions/StringAdditions.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace murvane::Copilot {

namespace {

constexpr int iconSide = 10;
constexpr double cornerRadius = 7;

} // namespace

FilledChip::FilledChip(const Chat::Button &button, QWidget *parent)
    // A server's title is plain text; "&" is not a shortcut marker here.
    : QPushButton(QString(button.title).replace(u'&', QStringLiteral("&&")), parent)
    , m_title(button.title)
{
    setFont(appFont(11, QFont::Normal));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // The button's symbol leads a title that has no emoji of its own.
    if (!String::containsEmoji(button.title)) {
        const double ratio = devicePixelRatioF();
        // The image is made in device pixels and then told its ratio, which keeps it sharp: at a
        // ratio of 2 it is asked for at 20 pixels and still counts as 10.
        const int side = int(std::lround(iconSide * ratio));
        m_mutedIcon = Chat::CommandChip::icon(button.imageName, side, paletteColor(ColorToken::textMuted));
        if (!m_mutedIcon.isNull()) {
            m_litIcon = Chat::CommandChip::icon(button.imageName, side, paletteColor(ColorToken::text));
            m_mutedIcon.setDevicePixelRatio(ratio);
            m_litIcon.setDevicePixelRatio(ratio);
            QIcon icon(QPixmap::fromImage(m_mutedIcon));
            icon.addPixmap(QPixmap::fromImage(m_litIcon), QIcon::Active);
            setIcon(icon);
            setIconSize(QSize(iconSide, iconSide));
        }
    }
}

// Measures m_title, not text(), whose doubled "&" would make the chip too wide. With an icon and a
// title 60 wide and 14 high the result is 10 + 5 + 60 + 20 = 95 by 14 + 12 = 26.
QSize FilledChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = 0;
    int height = 0;
    if (!m_mutedIcon.isNull()) {
        width += iconSide;
        height = iconSide;
    }
    if (!m_title.isEmpty()) {
        width += (width > 0 ? iconSpacing : 0) + metrics.horizontalAdvance(m_title);
        height = std::max(height, metrics.height());
    }
    return {width + 2 * horizontalPadding, height + 2 * verticalPadding};
}

void FilledChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Half pressed gives 1 - 0.04 * 0.5 = 0.98. Moving the centre to the origin and back keeps the
    // chip in place as it shrinks.
    const double scale = 1 - (1 - pressedScale) * m_press;
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    // The outline's half-point line is centred on the edge, inside the widget.
    QPainterPath shape;
    const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(shape, paletteColor(ColorToken::surfaceSecondary));
    painter.setPen(QPen(paletteColor(ColorToken::textMuted, 0.25 + 0.25 * m_hover), 0.5));
    painter.drawPath(shape);

    const QSize content = sizeHint() - QSize(2 * horizontalPadding, 2 * verticalPadding);
    double x = (width() - content.width()) / 2.0;
    if (!m_mutedIcon.isNull()) {
        const QRectF iconRect(x, (height() - iconSide) / 2.0, iconSide, iconSide);
        painter.setOpacity(1 - m_hover);
        painter.drawImage(iconRect, m_mutedIcon);
        painter.setOpacity(m_hover);
        painter.drawImage(iconRect, m_litIcon);
        // Without this the title would be drawn at m_hover's opacity and be invisible while the
        // pointer is away.
        painter.setOpacity(1);
        x += iconSide + iconSpacing;
    }
    if (!m_title.isEmpty()) {
        painter.setFont(font());
        painter.setPen(Motion::mixed(paletteColor(ColorToken::textMuted), paletteColor(ColorToken::text), m_hover));
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_title);
    }
}

void FilledChip::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    setChipHovered(true);
}

void FilledChip::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    setChipHovered(false);
}

void FilledChip::mousePressEvent(QMouseEvent *event)
{
    QPushButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        setChipPressed(true);
}

void FilledChip::mouseReleaseEvent(QMouseEvent *event)
{
    // The press shows until the mouse button comes up, also when the pointer was dragged off the
    // chip; the click (which may take the chip away) comes after.
    if (event->button() == Qt::LeftButton)
        setChipPressed(false);
    QPushButton::mouseReleaseEvent(event);
}

void FilledChip::setChipHovered(bool hovered)
{
    if (hovered == m_chipHovered)
        return;
    m_chipHovered = hovered;
    easeTo(m_hover, hovered, "chipHover", hoverSeconds);
}

void FilledChip::setChipPressed(bool pressed)
{
    if (pressed == m_chipPressed)
        return;
    m_chipPressed = pressed;
    easeTo(m_press, pressed, "chipPress", pressSeconds);
}

// Starts from the present value, so a turn midway doesn't jump: leaving at 0.6 eases from 0.6 to
// 0. The animation keeps a reference to `value`, which therefore has to be a member of the chip
// and not a local.
void FilledChip::easeTo(double &value, bool on, const char *key, double seconds)
{
    const double from = value;
    const double to = on ? 1 : 0;
    Motion::animate(this, key, seconds, QEasingCurve::OutQuad, [this, &value, from, to](double progress) {
        value = from + (to - from) * progress;
        update();
    });
}

} // namespace murvane::Copilot
