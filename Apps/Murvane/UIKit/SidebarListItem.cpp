// Sidebar list rows.
#include "Murvane/UIKit/SidebarListItem.h"

#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace murvane::SidebarList {

// Lays out and paints one sidebar row from its stored options and hover flag. The setters change
// that state and request a repaint; paintEvent then runs paintContent, either straight onto the
// widget or into an image that is recoloured with a gradient. paintContent draws the icon, the
// title cut short before the badge, and lastly the badge. The size hint, the badge's frame and its
// painting share the same paddings and font, so those numbers have to change together.
double dimmingOpacity(bool isHovering, bool isSelected, bool isCollapsed)
{
    if (isSelected)
        return isHovering ? 0.85 : 1.0;
    if (isHovering)
        return 0.8;
    return isCollapsed ? 0.55 : 0.65;
}

Item::Item(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setAppFont(this, 13, QFont::Normal);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Item::setSelected(bool selected)
{
    m_options.isSelected = selected;
    update();
}

void Item::setCollapsed(bool collapsed)
{
    m_options.isCollapsed = collapsed;
    // The size hint depends on this flag, so the layout has to ask for it again; a repaint alone
    // would keep the old size.
    updateGeometry();
    update();
}

void Item::setBadge(const std::optional<BadgeData> &badge)
{
    m_options.badge = badge;
    update();
}

void Item::setHovering(bool hovering)
{
    // Hover can arrive both from the widget's own events and from the hosting row; the check saves
    // a repaint when nothing changed.
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    update();
}

void Item::enterEvent(QEnterEvent *)
{
    setHovering(true);
}

void Item::leaveEvent(QEvent *)
{
    setHovering(false);
}

QSize Item::sizeHint() const
{
    const QFontMetrics metrics(font());
    if (m_options.isCollapsed)
        return QSize(24, 18);
    const int badge = m_options.badge ? int(badgeSize().width()) : 0;
    // Icon 18, gap 12, title, then badge: a title 60 wide without a badge asks for 18 + 12 + 60 =
    // 90. The height never goes under the icon's 18.
    return QSize(18 + 12 + metrics.horizontalAdvance(m_options.title) + badge, qMax(18, metrics.height()));
}

// The outer frame of the badge, which paintBadge insets again to find the text. A text 20 wide
// gives 20 + 12 + 12 = 44; the inset of 6 on each side leaves 32, the text with its own padding of
// 12.
QSizeF Item::badgeSize() const
{
    if (!m_options.badge)
        return {};
    if (m_options.badge->isAlert())
        return QSizeF(18, 18);
    const QFontMetricsF metrics(appFont(10, QFont::Medium));
    // The badge view's own padding (6, 2/3) plus the coloured frame's (6, 3).
    return QSizeF(metrics.horizontalAdvance(m_options.badge->text) + 12 + 12, metrics.height() + 5 + 6);
}

QRectF Item::iconRect() const
{
    // Centres the icon vertically: an item 48 high puts it at (48 - 18) / 2 = 15.
    const qreal top = (height() - 18) / 2.0;
    return QRectF(0, top, 18, 18);
}

QRectF Item::badgeRect() const
{
    if (!m_options.badge)
        return {};
    const QSizeF size = badgeSize();
    if (m_options.isCollapsed) {
        // An alert badge is as large as the icon, so here it covers the icon's square exactly.
        const QRectF icon = iconRect();
        // Laid over the icon, aligned to its top trailing corner.
        return QRectF(icon.right() - size.width(), icon.top(), size.width(), size.height());
    }
    // Flush with the trailing edge: a badge 44 wide in an item 200 wide starts at 156, which is
    // also where paintContent ends the title.
    return QRectF(width() - size.width(), (height() - size.height()) / 2.0, size.width(), size.height());
}

// Needs a badge to be set, since the optional is dereferenced unchecked; paintContent tests it
// first. The painter's font and pen stay changed afterwards.
void Item::paintBadge(QPainter &painter, const QRectF &frame)
{
    const BadgeData &badge = *m_options.badge;
    // The radius is capped at half the height below, so 999 on an 18 high alert becomes 9, a full
    // circle.
    const qreal radius = badge.isAlert() ? 999 : 10;
    QPainterPath clip;
    clip.addRoundedRect(frame, qMin(radius, frame.height() / 2), qMin(radius, frame.height() / 2));
    if (badge.colours.size() == 1) {
        painter.fillPath(clip, badge.colours.first());
    } else if (badge.colours.size() > 1) {
        // Unit points (0.06, -0.22) to (1.18, 1.44): from above the top leading corner to below the
        // bottom trailing one.
        QLinearGradient gradient(QPointF(frame.left() + 0.06 * frame.width(), frame.top() - 0.22 * frame.height()),
                                 QPointF(frame.left() + 1.18 * frame.width(), frame.top() + 1.44 * frame.height()));
        // At least two colours reach this branch, so n - 1 is never zero; three colours land at 0,
        // 0.5 and 1.
        const qsizetype n = badge.colours.size();
        for (qsizetype index = 0; index < n; ++index)
            gradient.setColorAt(double(index) / double(n - 1), badge.colours.at(index));
        painter.fillPath(clip, gradient);
    }
    // The badge view inside: its own capsule only with one colour or none.
    const QRectF inner = badge.isAlert() ? frame : frame.adjusted(6, 3, -6, -3);
    const QFontMetricsF metrics(appFont(10, QFont::Medium));
    const QSizeF innerSize(metrics.horizontalAdvance(badge.text) + 12, metrics.height() + 5);
    const QRectF capsule(inner.center().x() - innerSize.width() / 2, inner.center().y() - innerSize.height() / 2,
                         innerSize.width(), innerSize.height());
    // With several colours the text sits directly on the gradient, without a pill of its own.
    if (badge.colours.size() <= 1) {
        // The background style inside the coloured badge is the badge's own colour (the window's
        // when it has none).
        QPainterPath pill;
        pill.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.fillPath(pill, badge.colours.isEmpty() ? palette().color(QPalette::Window) : badge.colours.first());
    }
    painter.setFont(appFont(10, QFont::Medium));
    painter.setPen(m_options.isCollapsed ? QColor(Qt::white) : paletteColor(ColorToken::text));
    painter.drawText(capsule.adjusted(6, 2, -6, -3), Qt::AlignCenter | Qt::TextSingleLine, badge.text);
}

// The function is called again at each paint, so whoever animates the scale must also request the
// repaints.
void Item::setIconScale(std::function<double()> scale)
{
    m_iconScale = std::move(scale);
    update();
}

void Item::paintContent(QPainter &painter)
{
    const double opacity = dimmingOpacity(m_isHovering, m_options.isSelected, m_options.isCollapsed);
    // The row's text dimmed at rest, as far as it still reads on the page (an icon at 3:1).
    const QColor foreground = readableOnPage(withOpacity(palette().color(QPalette::WindowText), opacity),
                                             m_options.isCollapsed ? 3.0 : 4.5);
    painter.save();
    QRectF icon = iconRect();
    // Grows or shrinks the icon about its centre: a scale of 1.2 draws 18 as 21.6. The title
    // starts at a fixed 30, so it does not move with the bounce.
    if (const double scale = m_iconScale ? m_iconScale() : 1.0; scale != 1.0) {
        const QPointF centre = icon.center();
        icon = QRectF(centre.x() - icon.width() * scale / 2, centre.y() - icon.height() * scale / 2,
                      icon.width() * scale, icon.height() * scale);
    }
    Symbols::draw(painter, m_options.icon, icon, foreground);
    if (!m_options.isCollapsed) {
        painter.setPen(foreground);
        painter.setFont(font());
        const qreal left = 18 + 12;
        const qreal right = m_options.badge ? badgeRect().left() : width();
        // A badge that leaves no room makes the difference negative; the width is then held at
        // zero.
        const QRectF titleRect(left, 0, qMax<qreal>(0, right - left), height());
        painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         QFontMetrics(font()).elidedText(m_options.title, Qt::ElideRight, int(titleRect.width())));
    }
    // Restored first so that the badge does not start from the title's pen and font.
    painter.restore();
    if (m_options.badge)
        paintBadge(painter, badgeRect());
}

void Item::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An empty colour list counts as no gradient, so the code below can rely on at least one
    // colour.
    const bool gradient = m_options.colours && !m_options.colours->isEmpty();
    if (!gradient) {
        paintContent(painter);
        return;
    }
    // The content's own pixels, each showing the leading-to-trailing gradient at its position.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, paintContent keeps using the widget's coordinates while the layer holds
    // device pixels, and Symbols::draw reads the same ratio to pick the icon's pixel size.
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        QPainter content(&layer);
        content.setRenderHint(QPainter::Antialiasing);
        paintContent(content);
    }
    QLinearGradient fill(QPointF(0, 0), QPointF(width(), 0));
    const QList<QColor> &colours = *m_options.colours;
    // A single colour is placed at 0, because dividing by size - 1 would be a division by zero.
    for (qsizetype index = 0; index < colours.size(); ++index)
        fill.setColorAt(colours.size() == 1 ? 0.0 : double(index) / double(colours.size() - 1), colours.at(index));
    layer = gradientFilled(layer, fill);
    painter.drawImage(QPointF(0, 0), layer);
}

} // namespace murvane::SidebarList
