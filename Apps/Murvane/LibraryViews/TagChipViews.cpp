#include "Murvane/LibraryViews/TagChipViews.h"
#include "MurvaneUI/Views/Motion.h"

#include "Murvane/UIKit/DefaultAvatar.h"
#include "Murvane/UIKit/Symbols.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

namespace murvane::LibraryViews {

namespace tag_chip_views {

// The glyph on a round backing in the bg colour, clipped to the circle.
QIcon deleteIcon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paletteColor(ColorToken::bg));
    painter.drawEllipse(QRectF(0, 0, side, side));
    Symbols::draw(painter, QStringLiteral("xmark.circle.fill"), QRectF(0, 0, side, side),
                  paletteColor(ColorToken::textTertiary));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace tag_chip_views

EditableTagView::EditableTagView(const QString &tag, std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent)
    , m_tag(tag)
    , m_chip(new TagChip(tag, this))
    , m_delete(new QToolButton(this))
{
    setAttribute(Qt::WA_Hover);
    const QSize chip = m_chip->sizeHint();
    m_chip->setGeometry(0, overhang, chip.width(), chip.height());
    setFixedSize(chip.width() + overhang, chip.height() + overhang);
    m_delete->setObjectName(QStringLiteral("tagDeleteControl"));
    m_delete->setAutoRaise(true);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setIconSize(QSize(controlSide, controlSide));
    m_delete->setIcon(tag_chip_views::deleteIcon(controlSide));
    m_delete->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    m_delete->setGeometry(chip.width() + overhang - controlSide, 0, controlSide, controlSide);
    m_delete->setVisible(false);
    connect(m_delete, &QToolButton::clicked, this, [onDelete = std::move(onDelete)] {
        if (onDelete)
            onDelete();
    });
}

void EditableTagView::setHovered(bool hovered)
{
    m_hovered = hovered;
    // The control fades in and out over 0.1 s (ease in and out); it takes clicks only while shown.
    // On the shared motion clock: at once under reduced motion, hidden at the end of its fade out.
    m_delete->setAttribute(Qt::WA_TransparentForMouseEvents, !hovered);
    Motion::fadeVisible(m_delete, hovered, deleteFadeSeconds, QEasingCurve::InOutQuad);
}

void EditableTagView::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void EditableTagView::leaveEvent(QEvent *event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

} // namespace murvane::LibraryViews
