// Small views: blocking, blur, circle, gradient and window-moving image views.
#include "MurvaneUI/Views/SmallViews.h"

#include "MurvaneUI/ThemeColor.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QWindow>
#include <qdrawutil.h>

#include <algorithm>

namespace murvane {

namespace {

// Paints a handful of small widgets and steers their mouse input. The setters store a value and
// schedule a repaint, and the drawing happens later in paintEvent from the stored values and the
// current size. BlurView is the one with a helper: it creates a child widget on demand for its
// border, and that child reads radius, width and colour back from its owner each time it paints.
// Colours given by name are resolved when set and again in adoptCurrentTheme, so the stored name
// must outlive the resolved colour.
QColor smallViewThemeColor(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}

// Draws the blur view's border band above the blur.
class BlurBorderView final : public QWidget
{
public:
    // The owner is also the Qt parent, which deletes this child with itself, so the raw back
    // pointer stays usable for the child's painting.
    explicit BlurBorderView(BlurView *owner)
        : QWidget(owner), m_owner(owner)
    {
        // This child covers the whole blur view when shown; without the attribute it would take
        // the presses meant for the view beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The radius is capped at half the shorter side, as in the owner's paintEvent, so that
        // border and fill share one outline: a radius of 50 on a 60 by 24 view becomes 12.
        const qreal radius = std::min({m_owner->cornerRadius(), width() / 2.0, height() / 2.0});
        const qreal band = m_owner->borderWidth();
        if (radius <= 0 || band <= 0)
            return; // a corner mask of zero size holds no border
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outer;
        outer.addRoundedRect(QRectF(rect()), radius, radius);
        QPainterPath inner;
        // Taking the band off the radius keeps both corner arcs concentric and the band equally
        // thick round the bend: radius 10 with band 2 gives an inner radius of 8. A band wider
        // than the radius gives square inner corners.
        inner.addRoundedRect(QRectF(rect()).adjusted(band, band, -band, -band), std::max<qreal>(0, radius - band),
                             std::max<qreal>(0, radius - band));
        painter.fillPath(outer.subtracted(inner), m_owner->effectiveBorderColor());
    }

private:
    BlurView *m_owner;
};

} // namespace

// --- BlockingView

BlockingView::BlockingView(QWidget *parent)
    : MurvaneView(parent)
{
}

// Runs the handler on the press, for whichever button, not on the release. The base class is not
// called, because QWidget's handler ignores the event and so passes it on to the parent.
void BlockingView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (clickHandler)
        clickHandler();
}

void BlockingView::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void BlockingView::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
// Qt sends the second press of a double click here, and QWidget's default would forward it to
// mousePressEvent. Accepting it instead means that a double click runs clickHandler once.
void BlockingView::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void BlockingView::wheelEvent(QWheelEvent *event) { event->accept(); }
void BlockingView::enterEvent(QEnterEvent *event) { event->accept(); }
void BlockingView::leaveEvent(QEvent *event) { event->accept(); }

// --- BlurView

BlurView::BlurView(QWidget *parent)
    : QWidget(parent)
{
    Theme::Proxy<BlurView>::proxy(this);
}

// Creates the border widget on first use, so a view without a border carries no extra child. The
// explicit hide keeps Qt from showing it along with its parent; updateBorder decides when it
// appears.
QWidget *BlurView::borderView()
{
    if (!m_borderView) {
        m_borderView = new BlurBorderView(this);
        m_borderView->setGeometry(rect());
        m_borderView->hide();
    }
    return m_borderView;
}

void BlurView::setTintColor(std::optional<QColor> color)
{
    m_tintColor = color;
    update();
}

void BlurView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
    // The border widget reads the radius from here while painting, so it needs its own repaint
    // besides the view's.
    updateBorder();
}

void BlurView::setBorderWidth(qreal width)
{
    m_borderWidth = width;
    updateBorder();
}

void BlurView::setBorderColor(std::optional<QColor> color)
{
    m_borderColor = color;
    updateBorder();
}

// Keeps the name for later theme changes and passes the colour of the moment to setBorderColor. An
// empty name clears the colour as well, which hides the border.
void BlurView::setBorderColorName(std::optional<ThemeColorName> name)
{
    m_borderColorName = name;
    setBorderColor(name ? std::optional<QColor>(smallViewThemeColor(*name)) : std::nullopt);
}

void BlurView::setTintColorName(std::optional<ThemeColorName> name)
{
    m_tintColorName = name;
    setTintColor(name ? std::optional<QColor>(smallViewThemeColor(*name)) : std::nullopt);
}

void BlurView::setBlurMaterialStyle(const Theme::BlurMaterialStyle &style)
{
    m_materialStyle = style;
    update();
}

// The separator colour is looked up even when a colour is set, since value_or evaluates its
// argument first.
QColor BlurView::effectiveBorderColor() const
{
    return m_borderColor.value_or(smallViewThemeColor(ThemeColorName::separator));
}

// A border shows only with both a colour and a non-zero width; a width alone does not bring up the
// separator fallback. Losing either one hides the widget but keeps it for reuse.
void BlurView::updateBorder()
{
    if (m_borderColor && m_borderWidth != 0) {
        QWidget *border = borderView();
        border->setGeometry(rect());
        // Children added after the border widget would otherwise lie over it.
        border->raise();
        border->show();
        border->update();
    } else if (m_borderView) {
        m_borderView->hide();
    }
}

// Resolves the stored names against the new theme. Colours without a name are left as they are.
void BlurView::adoptCurrentTheme()
{
    if (m_borderColorName)
        setBorderColor(smallViewThemeColor(*m_borderColorName));
    if (m_tintColorName)
        setTintColor(smallViewThemeColor(*m_tintColorName));
    if (m_borderView)
        m_borderView->update();
}

void BlurView::paintEvent(QPaintEvent *)
{
    // The desktop gives no behind-window blur to sample: the view draws the tint (the colour the
    // design lays over the blur, fully opaque) or, without one, the window colour.
    const QColor fill = m_tintColor.value_or(palette().color(QPalette::Window));
    if (fill.alpha() == 0)
        return;
    QPainter painter(this);
    if (m_cornerRadius > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal radius = std::min({m_cornerRadius, width() / 2.0, height() / 2.0});
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, fill);
    } else {
        painter.fillRect(rect(), fill);
    }
}

// No layout manages the border widget, so it is resized by hand, even while hidden.
void BlurView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_borderView)
        m_borderView->setGeometry(rect());
}

// --- CircleView

CircleView::CircleView(qreal borderWidth, QWidget *parent)
    : MurvaneView(parent)
{
    setBorderWidth(borderWidth);
}

void CircleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bounds(rect());
    painter.setBrush(smallViewThemeColor(ThemeColorName::quaternaryText));
    painter.drawEllipse(bounds);
    if (const auto inner = backgroundColor()) {
        // The inner disc is inset by twice the border width: a 20 wide view with width 1 shows a
        // ring of 2 around a disc of 16. Without a background colour the outer disc stays whole.
        const qreal inset = 2 * borderWidth();
        painter.setBrush(*inner);
        painter.drawEllipse(bounds.adjusted(inset, inset, -inset, -inset));
    }
}

// --- GradientView

GradientView::GradientView(QWidget *parent)
    : QWidget(parent)
{
}

void GradientView::setColors(const QList<QColor> &colors)
{
    m_colors = colors;
    update();
}

void GradientView::setLocations(const QList<qreal> &locations)
{
    m_locations = locations;
    update();
}

void GradientView::setStartPoint(QPointF point)
{
    m_startPoint = point;
    update();
}

void GradientView::setEndPoint(QPointF point)
{
    m_endPoint = point;
    update();
}

void GradientView::paintEvent(QPaintEvent *)
{
    if (m_colors.isEmpty())
        return;
    QPainter painter(this);
    // A single colour is filled flat; the even spacing below would divide by zero for it.
    if (m_colors.size() == 1) {
        painter.fillRect(rect(), m_colors.first());
        return;
    }
    // Start and end are fractions of the view's size, so the gradient follows a resize: (0.5, 0)
    // to (0.5, 1) in a 200 by 100 view runs from (100, 0) to (100, 100).
    const QPointF start(m_startPoint.x() * width(), m_startPoint.y() * height());
    const QPointF end(m_endPoint.x() * width(), m_endPoint.y() * height());
    QLinearGradient gradient(start, end);
    // Without locations (or with a list of another length) the stops are spread evenly.
    const bool useLocations = m_locations.size() == m_colors.size();
    for (qsizetype i = 0; i < m_colors.size(); ++i) {
        // QGradient rejects stops outside 0 to 1, hence the clamp. Three colours without locations
        // land at 0, 0.5 and 1.
        const qreal at = useLocations ? std::clamp<qreal>(m_locations[i], 0, 1) : qreal(i) / (m_colors.size() - 1);
        gradient.setColorAt(at, m_colors[i]);
    }
    painter.fillRect(rect(), gradient);
}

// --- ImageView

ImageView::ImageView(QWidget *parent)
    : QLabel(parent)
{
}

void ImageView::setImageScaling(ImageScaling scaling)
{
    if (m_imageScaling == scaling)
        return;
    m_imageScaling = scaling;
    update();
}

void ImageView::setCapInsets(std::optional<QMargins> insets)
{
    m_capInsets = insets;
    update();
}

// Where the image lies inside the contents rectangle, in points; empty without a pixmap.
QRectF ImageView::imageRect() const
{
    const QPixmap shown = pixmap();
    if (shown.isNull())
        return {};
    const QSizeF own = shown.deviceIndependentSize();
    const QRectF bounds = contentsRect();
    switch (m_imageScaling) {
    case ImageScaling::axesIndependently:
        return bounds;
    case ImageScaling::proportionallyUpOrDown: {
        // Fits the whole image and centres it: 20 by 10 in a 100 by 100 area becomes 100 by 50,
        // starting 25 down.
        const QSizeF fitted = own.scaled(bounds.size(), Qt::KeepAspectRatio);
        return QRectF(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    }
    case ImageScaling::none:
        break;
    }
    return QStyle::alignedRect(layoutDirection(), alignment(), own.toSize(), bounds.toRect());
}

void ImageView::paintEvent(QPaintEvent *event)
{
    const QPixmap shown = pixmap();
    // Unscaled and missing images are left to QLabel's own painting.
    if (m_imageScaling == ImageScaling::none || shown.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = imageRect();
    if (m_imageScaling == ImageScaling::axesIndependently && m_capInsets) {
        // The edges keep their size in points; the source margins are in the pixmap's pixels.
        const qreal ratio = shown.devicePixelRatio();
        // A view smaller than both caps shrinks them alike, so the shape stays whole.
        const QMargins &own = *m_capInsets;
        // With caps of 8 and 8 in a target 10 wide, fit is 0.625 and each cap becomes 5. The
        // smaller of both axes counts for all four sides, and max(1, ...) avoids dividing by zero
        // when an axis has no caps.
        const qreal fit = std::min({1.0, target.width() / std::max(1, own.left() + own.right()),
                                    target.height() / std::max(1, own.top() + own.bottom())});
        // Rounding down keeps two opposite caps from adding up to more than the target.
        const QMargins caps(qFloor(own.left() * fit), qFloor(own.top() * fit), qFloor(own.right() * fit),
                            qFloor(own.bottom() * fit));
        QPixmap pointSized = shown;
        // The copy is measured in raw pixels, matching the source margins below; the pixmap held
        // by the label keeps its ratio.
        pointSized.setDevicePixelRatio(1);
        // Caps that meet in the middle (an oval of twice the radius) leave nothing to stretch: the
        // pixel row and column at the centre become the stretched middle.
        const auto sourceCaps = [](int first, int second, int length) {
            if (first + second < length)
                return std::pair(first, second);
            // Leaves exactly one pixel to stretch: caps of 8 and 8 on a length of 16 become 7 and
            // 8.
            const int before = std::max(0, (length - 1) / 2);
            return std::pair(before, std::max(0, length - before - 1));
        };
        const auto [left, right] = sourceCaps(qRound(own.left() * ratio), qRound(own.right() * ratio), pointSized.width());
        const auto [top, bottom] = sourceCaps(qRound(own.top() * ratio), qRound(own.bottom() * ratio), pointSized.height());
        qDrawBorderPixmap(&painter, target.toRect(), caps, pointSized, pointSized.rect(), QMargins(left, top, right, bottom));
        return;
    }
    painter.drawPixmap(target, shown, QRectF(shown.rect()));
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    // A frameless window moves by its background: hand the press to the window manager.
    if (event->button() == Qt::LeftButton && window()->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        // The handle is null until the window has a native counterpart, and startSystemMove
        // returns false where the platform cannot do it. Either way the press falls through to
        // QLabel.
        if (QWindow *handle = window()->windowHandle(); handle && handle->startSystemMove()) {
            event->accept();
            return;
        }
    }
    QLabel::mousePressEvent(event);
}

} // namespace murvane
