/*
 * Draws the boxes and builds the labels that the lists and the editor are put together from. Box
 * and BoxButton each keep a BoxStyle and pass it to paintBox at every repaint, where its paints
 * become actual colours. The label helpers return new widgets that belong to the parent passed in,
 * or to the caller if there is none.
 */
#include "Murvane/LibraryViews/TemplateEditorWidgets.h"

#include "Murvane/UIKit/ImageViews.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace murvane::LibraryViews {

// A fixed colour wins if a token is set as well; the two factories set just one of them.
QColor Paint::resolve() const
{
    if (fixed)
        return withOpacity(*fixed, opacity);
    if (token)
        return paletteColor(*token, opacity);
    return Qt::transparent;
}

void paintBox(QPainter &painter, const QRectF &rect, const BoxStyle &style)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path, so the half-unit inset keeps the outline inside rect:
    // at a left edge of 0 it covers 0 to 1. A capsule 24 high gets the radius 23 / 2 = 11.5.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = style.capsule ? inner.height() / 2 : style.radius;
    QPainterPath path;
    path.addRoundedRect(inner, radius, radius);
    if (style.fill.isSet())
        painter.fillPath(path, style.fill.resolve());
    if (style.stroke.isSet()) {
        QPen pen(style.stroke.resolve(), 1);
        if (style.dashed)
            pen.setDashPattern({4, 3});
        painter.setPen(pen);
        // drawPath also fills with the painter's current brush; a fresh QPainter has none, so just
        // the outline appears.
        painter.drawPath(path);
    }
}

Box::Box(BoxStyle style, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
{
}

void Box::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBox(painter, rect(), m_style);
}

BoxButton::BoxButton(BoxStyle style, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize BoxButton::sizeHint() const
{
    return m_row->sizeHint();
}

QSize BoxButton::minimumSizeHint() const
{
    return m_row->minimumSize();
}

// A text or icon set on the button itself is not drawn. Content belongs in row(), whose widgets Qt
// paints over this box.
void BoxButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintBox(painter, rect(), m_style);
}

void BoxButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BoxButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QFont editorFont(double size, QFont::Weight weight)
{
    return appFont(size, weight);
}

TokenLabel *textLabel(const QString &text, double size, QFont::Weight weight, ColorToken token, QWidget *parent)
{
    auto *label = new TokenLabel(text, token, editorFont(size, weight), parent);
    // Otherwise QLabel guesses the format and would render a text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *fixedColorLabel(const QString &text, double size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(editorFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel *symbolLabel(const QString &symbol, int side, ColorToken token, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // An image's name ("openai-logo16", an AI engine's) is a logo of the interface's images, in its
    // own colours.
    const std::optional<QImage> logo = symbol.contains(u'-') ? AppImages::named(symbol, side) : std::nullopt;
    // A name with a hyphen but no matching image falls back to the tinted symbol. A logo of 32 by
    // 16 at side 16 becomes 16 by 8.
    label->setPixmap(QPixmap::fromImage(logo ? logo->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                             : Symbols::image(symbol, side, paletteColor(token))));
    label->setFixedSize(side, side);
    return label;
}

QColor teamViolet()
{
    return QColor(0x8B, 0x5C, 0xF6);
}

} // namespace murvane::LibraryViews
