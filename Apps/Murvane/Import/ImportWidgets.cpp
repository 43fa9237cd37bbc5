// The import's small drawing pieces.
#include "Murvane/Import/ImportWidgets.h"

#include "Murvane/Support/GlassModifier.h"
#include "Murvane/UIKit/Motion.h"
#include "Murvane/UIKit/Symbols.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOption>

#include <cmath>

namespace murvane::ImportUI {

// The palette is looked up at each call, not once here, so a widget that keeps the function can
// follow a change of look.
ColorFunction token(ColorToken colorToken, double opacity)
{
    return [colorToken, opacity] { return paletteColor(colorToken, opacity); };
}

// Gives the same colour at each call, for a place that takes a colour function but must not follow
// the palette.
ColorFunction fixed(QColor color)
{
    return [color] { return color; };
}

Symbol::Symbol(QString name, int side, ColorFunction color, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_side(side)
    , m_color(std::move(color))
{
    setFixedSize(side, side);
    // Clicks pass through to the widget beneath, so a symbol inside a button does not swallow the
    // press.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Symbol::setName(const QString &name)
{
    m_name = name;
    update();
}

void Symbol::setColor(ColorFunction color)
{
    m_color = std::move(color);
    update();
}

void Symbol::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Calling an empty std::function would throw during the paint, so a symbol without one falls
    // back to the palette's text colour.
    Symbols::draw(painter, m_name, QRectF(rect()), m_color ? m_color() : paletteColor(ColorToken::text));
}

Text::Text(const QString &text, const QFont &font, ColorFunction color, QWidget *parent)
    : QLabel(parent)
    , m_color(std::move(color))
{
    // Set before the text, because a QLabel left to detect the format could take a text with tags
    // for rich text and measure it differently from the literal characters drawn in paintEvent.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    applyColor();
}

void Text::setColor(ColorFunction color)
{
    m_color = std::move(color);
    applyColor();
    update();
}

// The palette is written only when the colour differs: this runs inside each paint, and a palette
// change asks for another one. That next paint finds the colours equal and stops there. Without a
// colour function the palette stays as it is.
void Text::applyColor()
{
    if (!m_color)
        return;
    QPalette p = palette();
    const QColor c = m_color();
    if (p.color(QPalette::WindowText) != c) {
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        setPalette(p);
    }
}

void Text::paintEvent(QPaintEvent *)
{
    // Again at each paint: the colour follows a change of look. Drawn in it here: a palette set
    // while the label paints reached its text only at the next paint (the Upload button's white
    // label came out dark on its blue).
    applyColor();
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0), text());
}

void RollingText::setRolledText(const QString &text)
{
    // An equal text leaves a roll already on its way undisturbed, so repeated reports of one value
    // do not restart it.
    if (text == this->text())
        return;
    const QString previous = this->text();
    // text() and the size hint are those of the new text from here on; the old one lives on in
    // m_previous for drawing only.
    setText(text);
    // With nothing to roll from or to, or nobody to see it, a running roll is stopped and m_roll
    // set to 1; otherwise it would stay partway and the old text would still be drawn.
    if (previous.isEmpty() || text.isEmpty() || !isVisible()) {
        Motion::stop(this, "roll");
        m_roll = 1;
        update();
        return;
    }
    m_previous = previous;
    // The callback may outlive the label, so it holds a guarded pointer and does nothing once the
    // label is gone.
    QPointer<RollingText> self(this);
    Motion::animate(this, "roll", rollSeconds, QEasingCurve::InOutQuad, [self](double v) {
        if (!self)
            return;
        self->m_roll = v;
        self->update();
    });
}

void RollingText::paintEvent(QPaintEvent *event)
{
    const double rolled = roll();
    if (rolled >= 1) {
        Text::paintEvent(event);
        return;
    }
    // This branch does not go through Text::paintEvent, so it has to bring the colour up to date
    // itself.
    applyColor();
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setClipRect(rect());
    const QRect area = contentsRect();
    const int travel = area.height();
    const int flags = int(alignment());
    painter.setOpacity(1 - rolled);
    // With a height of 20 and a quarter rolled, the old text is drawn 5 pixels up at opacity 0.75
    // and the new one 15 pixels down at 0.25. The clip keeps both inside the label.
    painter.drawText(area.translated(0, -int(std::lround(travel * rolled))), flags, m_previous);
    painter.setOpacity(rolled);
    painter.drawText(area.translated(0, int(std::lround(travel * (1 - rolled)))), flags, text());
}

Surface::Surface(PaintFunction paint, QWidget *parent)
    : QWidget(parent)
    , m_paint(std::move(paint))
{
}

void Surface::paintEvent(QPaintEvent *)
{
    if (!m_paint)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paint(painter, QRectF(rect()), *this);
}

RowButton::RowButton(QMargins padding, int spacing, QWidget *parent)
    : QAbstractButton(parent)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(padding);
    m_row->setSpacing(spacing);
    m_row->setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void RowButton::setCaption(const QString &caption)
{
    m_caption = caption;
    nameByContent();
}

// With the caption "Language" and a label "English" the name becomes "Language: English"; without
// a caption it is "English". Only direct child labels count. They are tested with isHidden, not
// isVisible, since labels in a window not yet shown are not visible but still belong to the name.
void RowButton::nameByContent()
{
    QStringList shown;
    for (const QLabel *label : findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (!label->isHidden() && !label->text().trimmed().isEmpty())
            shown << label->text().trimmed();
    const QString texts = shown.join(u' ');
    // A symbol alone says nothing: the name given the button stays.
    if (texts.isEmpty() && m_caption.isEmpty())
        return;
    if (m_caption.isEmpty())
        setAccessibleName(texts);
    else
        setAccessibleName(texts.isEmpty() ? m_caption : m_caption + QStringLiteral(": ") + texts);
}

void RowButton::setBackground(PaintFunction paint)
{
    m_background = std::move(paint);
    update();
}

void RowButton::setDrawOpacity(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    // A graphics effect fades the child widgets along with the background, which a painter's
    // opacity in paintEvent would not. The button owns its effect, and setting another or nullptr
    // deletes the old one. At full opacity there is none, which spares the detour through an
    // offscreen image.
    if (opacity >= 1) {
        setGraphicsEffect(nullptr);
    } else {
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(opacity);
        setGraphicsEffect(effect);
    }
}

QSize RowButton::sizeHint() const
{
    // The row's hint includes the padding, set as its margins. minimumSizeHint returns the same,
    // so a layout does not by itself squeeze the button below its content.
    return m_row->sizeHint();
}

void RowButton::paintEvent(QPaintEvent *)
{
    if (!m_background)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_background(painter, QRectF(rect()), *this);
}

void RowButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RowButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

PaintFunction roundedFill(double radius, ColorFunction fill, ColorFunction border, double lineWidth)
{
    return [radius, fill, border, lineWidth](QPainter &painter, const QRectF &rect, const QWidget &) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        if (fill)
            painter.fillPath(path, fill());
        if (border) {
            painter.setPen(QPen(border(), lineWidth));
            painter.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so the border moves in by half its width to stay
            // inside the fill. Radius 12 with a width of 2 gives an inset of 1 and a corner of 11;
            // the maximum keeps a small radius from going negative.
            const double inset = lineWidth / 2;
            const double inner = std::max(0.0, radius - inset);
            painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), inner, inner);
        }
    };
}

PaintFunction glass(double radius)
{
    return [radius](QPainter &painter, const QRectF &rect, const QWidget &widget) {
        GlassModifier{radius}.paint(painter, rect, GlassModifier::isDark(widget));
    };
}

PaintFunction capsule(ColorFunction fill, ColorFunction border, double lineWidth)
{
    return [fill, border, lineWidth](QPainter &painter, const QRectF &rect, const QWidget &widget) {
        // The radius depends on the rectangle, known only while painting, so the fill is built
        // anew each time: a height of 36 gives a radius of 18.
        roundedFill(rect.height() / 2, fill, border, lineWidth)(painter, rect, widget);
    };
}

QString percentText(int percent)
{
    // The number is not clamped: 105 gives "105%".
    return QString::number(percent) + QLatin1Char('%');
}

} // namespace murvane::ImportUI
