// Badge view and fitting horizontal stack.
#include "Murvane/UIKit/BadgeView.h"

#include "Murvane/UIKit/AppFonts.h"

#include "MurvaneUI/FontStore.h"

#include <QPainter>
#include <QPainterPath>

#include <limits>

namespace murvane {

Kit::BadgeView::BadgeView(QString text, bool disableBackground, QColor foregroundColor, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_disableBackground(disableBackground)
    , m_foregroundColor(std::move(foregroundColor))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAppFont(this, 10, QFont::Medium);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QColor Kit::BadgeView::backgroundStyle() const
{
    return palette().color(QPalette::Window);
}

QSize Kit::BadgeView::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(m_text) + 12, metrics.height() + 5);
}

void Kit::BadgeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_disableBackground) {
        QPainterPath capsule;
        const qreal radius = height() / 2.0;
        capsule.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(capsule, backgroundStyle());
    }
    painter.setPen(m_foregroundColor);
    painter.setFont(font());
    painter.drawText(rect().adjusted(6, 2, -6, -3), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

FittingHStack::FittingHStack(qreal spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FittingHStack::~FittingHStack()
{
    qDeleteAll(m_items);
}

QSizeF FittingHStack::sizeThatFits(const QList<QSizeF> &children, qreal spacing, std::optional<qreal> proposedWidth)
{
    const qreal limit = proposedWidth.value_or(std::numeric_limits<qreal>::max());
    qreal running = 0;
    qreal height = 0;
    for (qsizetype index = 0; index < children.size(); ++index) {
        const qreal candidate = running + (index > 0 ? spacing : 0) + children.at(index).width();
        if (candidate > limit)
            break;
        height = qMax(height, children.at(index).height());
        running = candidate;
    }
    return QSizeF(proposedWidth.value_or(running), height);
}

QList<QRectF> FittingHStack::place(const QList<QSizeF> &children, qreal spacing, const QRectF &bounds)
{
    const qreal limit = bounds.width() > 0 ? bounds.width() : std::numeric_limits<qreal>::max();
    qreal cursor = bounds.left();
    bool hiding = false;
    QList<QRectF> frames;
    for (qsizetype index = 0; index < children.size(); ++index) {
        const QSizeF size = children.at(index);
        const qreal gap = index > 0 ? spacing : 0;
        if (!hiding && (cursor - bounds.left()) + size.width() + gap > limit)
            hiding = true;
        if (hiding) {
            frames.append(QRectF(bounds.right() + 10000, bounds.top(), 0, 0));
            continue;
        }
        const QRectF frame(cursor + gap, bounds.top() + (bounds.height() - size.height()) / 2, size.width(), size.height());
        frames.append(frame);
        cursor = frame.right();
    }
    return frames;
}

void FittingHStack::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FittingHStack::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QList<QSizeF> FittingHStack::childSizes() const
{
    QList<QSizeF> sizes;
    for (QLayoutItem *item : m_items)
        sizes.append(QSizeF(item->sizeHint()));
    return sizes;
}

QSize FittingHStack::sizeHint() const
{
    return sizeThatFits(childSizes(), m_spacing, std::nullopt).toSize();
}

QSize FittingHStack::minimumSize() const
{
    return QSize(0, sizeHint().height());
}

void FittingHStack::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QList<QRectF> frames = place(childSizes(), m_spacing, QRectF(rect));
    for (qsizetype index = 0; index < m_items.size(); ++index)
        m_items.at(index)->setGeometry(frames.at(index).toRect());
}

} // namespace murvane
