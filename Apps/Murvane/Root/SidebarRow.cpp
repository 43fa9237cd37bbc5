// Sidebar rows, section symbols and the selection bar.
#include "Murvane/Root/SidebarRow.h"

#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace murvane {

// Paints three small widgets from state they hold themselves: a row with its fill, a symbol that
// can bounce, and a selection bar. Their setters store a value and call update(), and the next
// paintEvent turns it into pixels. The gradient returned here is shared by the row's outline, the
// symbol and the bar. An animated symbol also depends on the shared ticker: setTapTick joins it
// while the effect plays, and the first paint after the effect has ended leaves it.
const QLinearGradient &sidebarChatGradient()
{
    // Built on the first call and kept, so the returned reference stays valid. Coordinates run
    // from 0 to 1 across whatever is painted, which lets one gradient fit a wide row as well as a
    // bar 3 wide.
    static const QLinearGradient gradient = [] {
        QLinearGradient g(0, 0, 1, 1);
        g.setCoordinateMode(QGradient::ObjectBoundingMode);
        g.setColorAt(0, QColor(139, 92, 246));
        g.setColorAt(1, QColor(6, 182, 212));
        return g;
    }();
    return gradient;
}

// ---- SidebarRow ------------------------------------------------------------------------------------

SidebarRow::SidebarRow(QWidget *label, double verticalPadding, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QHBoxLayout(this);
    // Margins are whole pixels, with halves rounded away from zero: 5.5 becomes 6.
    const int padding = int(std::lround(verticalPadding));
    layout->setContentsMargins(8, padding, 8, padding);
    layout->setSpacing(0);
    // The row takes the label over from whatever parent the caller gave it, so the label is
    // deleted with the row.
    label->setParent(this);
    // The label is drawn only: clicks and hover belong to the whole row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label);
    // The action lives in the connection, and an empty one makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void SidebarRow::setSelected(bool selected)
{
    // Setting the same state again costs no repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SidebarRow::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

void SidebarRow::setChatOutline(bool outline)
{
    m_chatOutline = outline;
    update();
}

// Selection wins over hover, so a selected row looks the same under the pointer.
QColor SidebarRow::fillColor() const
{
    if (m_selected)
        return paletteColor(ColorToken::surfaceSelected);
    if (m_hovered)
        return paletteColor(ColorToken::surfaceHover, 0.5);
    return Qt::transparent;
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    // Child widgets are painted after their parent, so the label appears on top of this fill.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, fillColor());
    if (m_chatOutline && !m_selected) {
        QPainterPath outline;
        // The pen is 1 wide and centred on the path; moved in by 0.5, the stroke covers 0 to 1 and
        // is not cut off at the widget's edge.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        QPen pen(QBrush(sidebarChatGradient()), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        // Set after the fill is painted, so that only the outline is dimmed.
        painter.setOpacity(0.45);
        painter.strokePath(outline, pen);
    }
}

void SidebarRow::enterEvent(QEnterEvent *)
{
    setHovered(true);
}

void SidebarRow::leaveEvent(QEvent *)
{
    setHovered(false);
}

// ---- SidebarSectionIcon ----------------------------------------------------------------------------

SidebarSectionIcon::SidebarSectionIcon(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    m_effect.update(m_tapTick);
    if (m_options.frameWidth)
        setFixedWidth(int(std::lround(*m_options.frameWidth)));
    if (m_options.frameHeight)
        setFixedHeight(int(std::lround(*m_options.frameHeight)));
}

void SidebarSectionIcon::setColor(const QColor &color)
{
    if (m_options.color == color)
        return;
    m_options.color = color;
    update();
}

void SidebarSectionIcon::setTapTick(qint64 tick)
{
    // Stored without a comparison: the effect gets every value, and the ticker is joined only if
    // it then reports that it is playing.
    m_tapTick = tick;
    m_effect.update(tick);
    if (m_effect.isPlaying())
        DecorationTicker::shared(DecorationTicker::Kind::symbolEffect).attach(this);
    update();
}

QSize SidebarSectionIcon::sizeHint() const
{
    // Width and height fall back separately: size 14.5 with only a width of 22 gives 22 × 15.
    const double side = std::ceil(m_options.size);
    return QSize(int(std::lround(m_options.frameWidth.value_or(side))),
                 int(std::lround(m_options.frameHeight.value_or(side))));
}

void SidebarSectionIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double side = m_options.size;
    // In a 22 × 18 frame a symbol of 15 starts at 3.5, 1.5.
    const QRectF symbolRect((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const SymbolTapEffect::Frame frame = m_effect.frame();
    if (!m_effect.isPlaying())
        DecorationTicker::shared(DecorationTicker::Kind::symbolEffect).detach(this);
    // Painter transforms apply in reverse order: the symbol's centre moves to the origin, is
    // scaled and rotated there, then moves back. Without the two translations it would swing
    // around the widget's corner.
    painter.translate(symbolRect.center());
    painter.rotate(frame.rotation);
    painter.scale(frame.scale, frame.scale);
    painter.translate(-symbolRect.center());
    painter.setOpacity(frame.opacity);
    if (!m_options.chatGradient) {
        Symbols::draw(painter, m_options.systemName, symbolRect, m_options.color);
        return;
    }
    // The symbol's shape filled with the gradient, at the device's pixel density.
    const qreal ratio = devicePixelRatioF();
    // Rounded up to whole device pixels: 15 at a ratio of 1.25 is 18.75, so 19.
    const int pixels = int(std::ceil(side * ratio));
    QImage shape = Symbols::image(m_options.systemName, pixels, Qt::white);
    {
        QPainter fill(&shape);
        // SourceIn keeps the gradient only where the symbol is opaque, so the white it was drawn
        // in never shows. The inner scope ends this painter before the image is drawn.
        fill.setCompositionMode(QPainter::CompositionMode_SourceIn);
        fill.fillRect(shape.rect(), QBrush(sidebarChatGradient()));
    }
    painter.drawImage(symbolRect, shape);
}

// ---- SidebarSelectionBar ---------------------------------------------------------------------------

SidebarSelectionBar::SidebarSelectionBar(bool chatGradient, QWidget *parent)
    : QWidget(parent)
    , m_chatGradient(chatGradient)
{
    setFixedSize(3, 16);
}

void SidebarSelectionBar::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SidebarSelectionBar::paintEvent(QPaintEvent *)
{
    // An unselected bar paints nothing but keeps its fixed size, so selecting a row does not shift
    // its neighbours.
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 1.5, 1.5);
    if (m_chatGradient)
        painter.fillPath(shape, QBrush(sidebarChatGradient()));
    else
        painter.fillPath(shape, paletteColor(ColorToken::accent));
}

} // namespace murvane
