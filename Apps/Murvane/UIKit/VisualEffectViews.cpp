// Visual-effect views.
#include "Murvane/UIKit/VisualEffectViews.h"

#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace murvane::Kit {

namespace {

// The border is a widget of its own because a parent paints beneath its children: drawn by the
// BlurView itself, it would lie under them. It reads colour, width and radius from its owner at
// each paint, so a change needs only an update().
class BlurBorderView : public QWidget
{
public:
    BlurBorderView(BlurView *owner)
        : QWidget(nullptr)
        , m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_owner->borderColor())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double width = m_owner->borderWidth();
        // The pen is centred on its path, so the path is inset by half the width to keep the
        // stroke inside the widget. With width 4 and radius 12, the inset is 2 and the path's
        // radius 10, which puts the outer edge back at 12.
        const double radius = qMax(0.0, m_owner->cornerRadius() - width / 2);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
        painter.setPen(QPen(*m_owner->borderColor(), width));
        painter.drawPath(outline);
    }

private:
    BlurView *m_owner;
};

// The colour laid over the frosted background.
class ColorWash : public QWidget
{
public:
    ColorWash(QColor color, QWidget *parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

} // namespace

BlurView::BlurView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void BlurView::setTintColor(const std::optional<QColor> &color)
{
    m_tintColor = color;
    update();
}

// The mask clips the children too, which rounding the painted background would not do. It is cut
// from the present size, so resizeEvent() calls this again.
void BlurView::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    if (radius > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
    updateBorder();
}

void BlurView::setBorderWidth(double width)
{
    m_borderWidth = width;
    updateBorder();
}

void BlurView::setBorderColor(const std::optional<QColor> &color)
{
    m_borderColor = color;
    updateBorder();
}

// Made on first use and without a parent; updateBorder() attaches it when there is something to
// show.
QWidget *BlurView::borderView()
{
    if (!m_borderView)
        m_borderView = new BlurBorderView(this);
    return m_borderView;
}

bool BlurView::isBorderShown() const
{
    return m_borderView && m_borderView->parentWidget() == this;
}

// Having this view as parent is what marks the border as shown, and isBorderShown() relies on it.
// A missing colour or a width of 0 detaches the border but keeps the widget for later.
void BlurView::updateBorder()
{
    QWidget *border = borderView();
    if (m_borderColor && m_borderWidth != 0) {
        if (border->parentWidget() != this) {
            border->setParent(this);
            // setParent() hides a widget, so it has to be shown again.
            border->show();
        }
        border->setGeometry(rect());
        // Children added since the last call would otherwise cover the border.
        border->raise();
        border->update();
    } else if (border->parentWidget() == this) {
        border->hide();
        border->setParent(nullptr);
    }
}

void BlurView::resizeEvent(QResizeEvent *)
{
    if (m_cornerRadius > 0)
        setCornerRadius(m_cornerRadius);
    if (isBorderShown())
        m_borderView->setGeometry(rect());
}

void BlurView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A negative radius counts as 0, which gives a plain rectangle.
    shape.addRoundedRect(QRectF(rect()), qMax(0.0, m_cornerRadius), qMax(0.0, m_cornerRadius));
    painter.fillPath(shape, palette().color(QPalette::Window));
    if (m_tintColor)
        painter.fillPath(shape, *m_tintColor);
}

BlurView *VisualEffectView::makeView(QWidget *parent) const
{
    auto *view = new BlurView(parent);
    updateView(view, Theme::effectiveAppearanceIsDark());
    return view;
}

QColor VisualEffectView::tint(bool darkAppearance)
{
    return darkAppearance ? QColor::fromRgbF(0, 0, 0, 0.6f) : QColor::fromRgbF(1, 1, 1, 0.7f);
}

void VisualEffectView::updateView(BlurView *view, bool darkAppearance) const
{
    view->setActive(true);
    // With the tint off, a tint set earlier stays.
    if (m_enableTint)
        view->setTintColor(tint(darkAppearance));
}

// The class must declare m_effectValue before m_effect, since members are initialised in
// declaration order and makeView() is called on it here.
BlurredView::BlurredView(QWidget *content, QColor backgroundColor, bool enableTint, QWidget *parent)
    : QWidget(parent)
    , m_effectValue(enableTint)
    , m_effect(m_effectValue.makeView(this))
    , m_wash(new ColorWash(std::move(backgroundColor), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    // The order matters: the effect is lowered last and ends at the bottom, with the wash above it
    // and the content on top.
    m_wash->lower();
    m_effect->lower();
    // Re-applied on a change of theme, not while painting: the tint's repaint would ask for
    // another paint of this view, and so on without end.
    onThemeChange(this, [this] { applyEffect(); });
}

void BlurredView::applyEffect()
{
    m_effectValue.updateView(m_effect, Theme::effectiveAppearanceIsDark());
}

void BlurredView::setEnableTint(bool enable)
{
    m_effectValue.setEnableTint(enable);
    applyEffect();
}

void BlurredView::setBackgroundColor(const QColor &color)
{
    static_cast<ColorWash *>(m_wash)->setColor(color);
}

// Only the wash is hidden; the effect beneath it stays visible.
void BlurredView::setContentCoversBackground(bool covers)
{
    m_wash->setVisible(!covers);
}

// The effect and the wash are not in the layout, so they are sized here by hand to fill the view.
void BlurredView::resizeEvent(QResizeEvent *)
{
    m_effect->setGeometry(rect());
    m_wash->setGeometry(rect());
}

} // namespace murvane::Kit
