// The push button: layout of image and title inside the insets, painting, theme names, focus and
// keys.
#include "MurvaneUI/Controls/Button.h"

#include "MurvaneUI/Controls/ShapeCache.h"

#include "MurvaneUI/Controls/ControlFocus.h"

#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/ThemedControls.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneKit/KeyEquivalent.h"
#include "MurvaneKit/ModifierKeys.h"
#include "MurvaneLog/Log.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QTextLayout>

#include <cmath>

namespace murvane {

namespace {

// The title sits one point above the middle of its area.
constexpr double buttonBaselineOffset = -1.0;

QColor buttonWithAlpha(QColor color, double factor)
{
    color.setAlphaF(color.alphaF() * factor);
    return color;
}

// An unset name resolves to no colour, so passing nothing to one of the colour name setters also
// clears the colour that was in use.
std::optional<QColor> buttonResolved(const std::optional<ThemeColorName> &name)
{
    if (!name)
        return std::nullopt;
    return Theme::current().color(*name).wrappedColor();
}

} // namespace

// The focus colour is set directly, without a theme name, so adoptCurrentTheme leaves it alone
// until setFocusColorName binds one. The focus policy has to be worked out here because otherwise
// it is only recomputed when one of its inputs changes.
Button::Button(QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusColor(QGuiApplication::palette().color(QPalette::Highlight));
    updateFocusPolicy();
}

void Button::setContentInsets(DirectionalEdgeInsets insets)
{
    if (insets == m_contentInsets)
        return;
    m_contentInsets = insets;
    updateGeometry();
    update();
}

void Button::setImageSpacing(double spacing)
{
    if (spacing == m_imageSpacing)
        return;
    m_imageSpacing = spacing;
    updateGeometry();
    update();
}

// Nothing goes back to the image's device-independent size. The size counts in sizeHint as well as
// in painting, hence the new layout.
void Button::setImageSize(std::optional<QSizeF> size)
{
    m_imageSize = size;
    updateGeometry();
    update();
}

void Button::setImage(const QImage &image)
{
    m_image = image;
    updateGeometry();
    update();
}

void Button::setImageResource(const std::optional<MurvaneImageResource> &resource)
{
    // The callback holds a guarded pointer because the button may be deleted before an image is
    // delivered. A missing image becomes a null QImage, which the layout methods treat as no image
    // at all.
    QPointer<Button> self(this);
    ImageDisplay::setImageResource(this, resource, std::nullopt, [self](const std::optional<QImage> &image, bool) {
        if (self)
            self->setImage(image.value_or(QImage()));
    });
}

// These setters only repaint, since none of the values enters sizeHint: the border is drawn inside
// the shape, and the alignment merely moves the title within its area. A property that changes the
// size needs a setter that also calls updateGeometry.
#define MURVANE_BUTTON_SETTER(setter, member, Type) \
    void Button::setter(Type value) \
    { \
        member = std::move(value); \
        update(); \
    }
// Setting a colour directly does not unbind its theme name. While a name is still set, the next
// adoptCurrentTheme overwrites the direct colour, so clear the name first and then set the colour;
// in the other order the name setter would clear the colour again.
MURVANE_BUTTON_SETTER(setTextColor, m_textColor, std::optional<QColor>)
MURVANE_BUTTON_SETTER(setDisabledTextColor, m_disabledTextColor, std::optional<QColor>)
MURVANE_BUTTON_SETTER(setBackgroundColor, m_backgroundColor, std::optional<QColor>)
MURVANE_BUTTON_SETTER(setDisabledBackgroundColor, m_disabledBackgroundColor, std::optional<QColor>)
MURVANE_BUTTON_SETTER(setBorderColor, m_borderColor, std::optional<QColor>)
MURVANE_BUTTON_SETTER(setDisabledBorderColor, m_disabledBorderColor, std::optional<QColor>)
MURVANE_BUTTON_SETTER(setFocusColor, m_focusColor, std::optional<QColor>)
MURVANE_BUTTON_SETTER(setBorderWidth, m_borderWidth, double)
MURVANE_BUTTON_SETTER(setCornerRadius, m_cornerRadius, double)
MURVANE_BUTTON_SETTER(setRoundedCorners, m_roundedCorners, std::optional<QList<RectCorner>>)
MURVANE_BUTTON_SETTER(setTitleUnderlined, m_titleUnderlined, bool)
MURVANE_BUTTON_SETTER(setHighlightsTitleOnPressed, m_highlightsTitleOnPressed, bool)
MURVANE_BUTTON_SETTER(setAlignment, m_alignment, Qt::Alignment)
#undef MURVANE_BUTTON_SETTER

#define MURVANE_BUTTON_NAME_SETTER(setter, nameMember, colorMember) \
    void Button::setter(std::optional<ThemeColorName> name) \
    { \
        nameMember = std::move(name); \
        colorMember = buttonResolved(nameMember); \
        update(); \
    }
MURVANE_BUTTON_NAME_SETTER(setTextColorName, m_textColorName, m_textColor)
MURVANE_BUTTON_NAME_SETTER(setBorderColorName, m_borderColorName, m_borderColor)
MURVANE_BUTTON_NAME_SETTER(setDisabledBorderColorName, m_disabledBorderColorName, m_disabledBorderColor)
MURVANE_BUTTON_NAME_SETTER(setBackgroundColorName, m_backgroundColorName, m_backgroundColor)
MURVANE_BUTTON_NAME_SETTER(setDisabledBackgroundColorName, m_disabledBackgroundColorName, m_disabledBackgroundColor)
MURVANE_BUTTON_NAME_SETTER(setFocusColorName, m_focusColorName, m_focusColor)
#undef MURVANE_BUTTON_NAME_SETTER

void Button::setFontStyleName(std::optional<ThemeFontStyleName> name)
{
    // Without a name the title falls back to the widget's own font, which may measure differently,
    // so the layout is asked again in both cases.
    m_fontStyleName = std::move(name);
    updateGeometry();
    update();
}

void Button::setContentTintColorName(std::optional<ThemeColorName> name)
{
    // The tint is kept by ThemedControls and not in a member here; contentTintColor reads it back
    // from there when the image is painted.
    ThemedControls::setContentTintColorName(this, std::move(name));
    update();
}

std::optional<QColor> Button::contentTintColor() const
{
    return ThemedControls::contentTintColor(this);
}

void Button::adoptCurrentTheme()
{
    // A name left unset keeps the colour set directly.
    const auto reresolve = [](const std::optional<ThemeColorName> &name, std::optional<QColor> &color) {
        if (name)
            color = buttonResolved(name);
    };
    reresolve(m_textColorName, m_textColor);
    reresolve(m_borderColorName, m_borderColor);
    reresolve(m_focusColorName, m_focusColor);
    reresolve(m_backgroundColorName, m_backgroundColor);
    reresolve(m_disabledBackgroundColorName, m_disabledBackgroundColor);
    reresolve(m_disabledBorderColorName, m_disabledBorderColor);
    // Only a new font (theme or text size) changes the size.
    if (m_fontStyleName && titleFont() != m_lastTitleFont) {
        // Remembered so that a theme change that only alters colours repaints without another
        // layout pass.
        m_lastTitleFont = titleFont();
        updateGeometry();
    }
    update();
}

void Button::setHoverStyle(HoverStyle style)
{
    const HoverStyle old = m_hoverStyle;
    m_hoverStyle = style;
    if (old != style) {
        // The hover background must go here: once the style is no longer toolbarButton, leaveEvent
        // would not clear it and it would stay painted.
        if (style != HoverStyle::toolbarButton)
            m_drawsHoverBackground = false;
        // Starts with the resting tint, even if the pointer is already over the button; the
        // stronger one comes with the next enterEvent.
        if (style == HoverStyle::secondaryButton)
            Theme::Proxy<Button>::proxy(this)->set(&Button::setContentTintColorName,
                                                   std::optional<ThemeColorName>(ThemeColorName::secondaryText));
        update();
    }
}

// A toolbar button shows hover by a background fill, a secondary button by changing its image tint
// from secondaryText to text. leaveEvent undoes exactly what is done here, so the two have to be
// changed together.
void Button::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (m_hoverStyle == HoverStyle::toolbarButton && !m_drawsHoverBackground) {
        m_drawsHoverBackground = true;
        update();
    } else if (m_hoverStyle == HoverStyle::secondaryButton) {
        Theme::Proxy<Button>::proxy(this)->set(&Button::setContentTintColorName, std::optional<ThemeColorName>(ThemeColorName::text));
    }
}

void Button::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (m_hoverStyle == HoverStyle::toolbarButton && m_drawsHoverBackground) {
        m_drawsHoverBackground = false;
        update();
    } else if (m_hoverStyle == HoverStyle::secondaryButton) {
        Theme::Proxy<Button>::proxy(this)->set(&Button::setContentTintColorName,
                                               std::optional<ThemeColorName>(ThemeColorName::secondaryText));
    }
}

// Focus: Tab reaches a button that allows focus; a click focuses it only with focusOnMouseDown.
void Button::updateFocusPolicy()
{
    // The policy depends on three inputs: enabled state, m_allowsFocusedState and
    // m_focusOnMouseDown. Whatever changes one of them has to call this again, as the two setters
    // and changeEvent do.
    setFocusPolicy(ControlFocus::policy(isEnabled(), m_allowsFocusedState, m_focusOnMouseDown));
}

void Button::setAllowsFocusedState(bool allows)
{
    // Read before the flag changes, because isFocused includes the flag and would answer false
    // afterwards.
    const bool wasFocused = isFocused();
    m_allowsFocusedState = allows;
    updateFocusPolicy();
    update();
    if (!allows && wasFocused) {
        if (window()->isVisible())
            clearFocus();
        // Emitted directly because isFocused has already turned false with the flag, even when the
        // window is hidden and clearFocus is skipped. When clearFocus does run, focusOutEvent
        // announces the loss too, so listeners must cope with hearing it twice.
        Q_EMIT isFocusedChanged();
    }
}

void Button::setFocusOnMouseDown(bool focus)
{
    m_focusOnMouseDown = focus;
    updateFocusPolicy();
}

bool Button::isFocused() const
{
    return m_allowsFocusedState && hasFocus();
}

void Button::focusInEvent(QFocusEvent *event)
{
    // The focus policy governs Tab and clicks but does not stop a setFocus call from code, so
    // focus that is not allowed is given back here, before the base class sees the event.
    if (!isEnabled() || !m_allowsFocusedState) {
        clearFocus();
        return;
    }
    QAbstractButton::focusInEvent(event);
    Q_EMIT isFocusedChanged();
}

void Button::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    // Announced once the window has settled on its new focus widget.
    QPointer<Button> self(this);
    // The button may be deleted before the block runs, hence the guarded pointer. Listeners should
    // read isFocused when the signal arrives: if focus has come back by then, it is true again.
    DispatchQueue::runOnMain(0, [self] {
        if (self)
            Q_EMIT self->isFocusedChanged();
    });
}

void Button::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        updateFocusPolicy();
    QAbstractButton::changeEvent(event);
}

void Button::keyPressEvent(QKeyEvent *event)
{
    // click() runs the whole press and release with their signals, and does nothing on a disabled
    // button. Returning without the base class leaves the event accepted, so it does not travel on
    // to the parent widget. Return with Shift, for example, takes the base class path.
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Layout ------------------------------------------------------------------------------------

QFont Button::titleFont() const
{
    // Built anew on each call from the current theme and text size, so measuring and painting
    // agree without a cache. The underline flag is applied last and overrides whatever the font
    // itself says.
    QFont font = m_fontStyleName ? Theme::currentFont(*m_fontStyleName, TextSizeSetting::current()) : this->font();
    font.setUnderline(m_titleUnderlined);
    return font;
}

QSizeF Button::titleSize() const
{
    // An empty title has no height either, so the height of a button with only an image comes from
    // the image and not from the font.
    if (text().isEmpty())
        return QSizeF(0, 0);
    const QFontMetricsF metrics(titleFont());
    // The width is rounded up so that a fractional advance still fits its own rectangle: 41.2
    // becomes 42.
    return {std::ceil(metrics.horizontalAdvance(text())), metrics.height()};
}

QSizeF Button::drawnImageSize() const
{
    if (m_image.isNull())
        return QSizeF(0, 0);
    // Without a set size, an image of 40 by 40 pixels with a device pixel ratio of 2 takes 20 by
    // 20.
    return m_imageSize.value_or(m_image.deviceIndependentSize());
}

QRectF Button::contentRect(const QRectF &bounds) const
{
    // Only the left edge depends on the layout direction, since leading and trailing swap sides;
    // their sum, and so the width, stays the same.
    const Qt::LayoutDirection direction = layoutDirection();
    return QRectF(bounds.x() + m_contentInsets.left(direction), bounds.y() + m_contentInsets.top,
                  bounds.width() - m_contentInsets.leading - m_contentInsets.trailing,
                  bounds.height() - m_contentInsets.top - m_contentInsets.bottom);
}

QSize Button::sizeHint() const
{
    const QSizeF title = titleSize();
    const QSizeF imageSize = drawnImageSize();
    double width = title.width();
    if (!m_image.isNull()) {
        // The spacing counts only between an image and a title. An image 16 wide, spacing 8 and a
        // title 42 wide make 66, and leading and trailing insets of 10 each bring the hint to 86.
        if (title.width() != 0)
            width += m_imageSpacing;
        width += imageSize.width();
    }
    const double height = m_image.isNull() ? title.height() : std::max(title.height(), imageSize.height());
    return QSize(int(std::ceil(width + m_contentInsets.leading + m_contentInsets.trailing)),
                 int(std::ceil(height + m_contentInsets.top + m_contentInsets.bottom)));
}

QSize Button::minimumSizeHint() const
{
    // An invalid size sets no minimum, so a layout may squeeze the button below its title;
    // titleRect then narrows and paintContent shortens the text with an ellipsis.
    return {};
}

QRectF Button::imageRect(const QRectF &bounds) const
{
    if (m_image.isNull())
        return {};
    const QSizeF size = drawnImageSize();
    if (text().isEmpty()) {
        // An image without a title is centred on the whole button and ignores the insets: 16 by 16
        // in a button of 40 by 30 lands at x 12, y 6, the offset having lifted it by one.
        return QRectF((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2 + buttonBaselineOffset,
                      size.width(), size.height());
    }
    const QRectF content = contentRect(bounds);
    // Beside a title the image keeps to the leading edge of the content, right in a right-to-left
    // layout; m_alignment moves only the title.
    const double x = layoutDirection() == Qt::RightToLeft ? content.right() - size.width() : content.left();
    return QRectF(x, content.center().y() - size.height() / 2 + buttonBaselineOffset, size.width(), size.height());
}

QRectF Button::titleRect(const QRectF &bounds) const
{
    QRectF area = contentRect(bounds);
    if (!m_image.isNull()) {
        // Takes the image and the spacing off the side where imageRect puts the image. With
        // content from 10 to 90, an image 16 wide and spacing 8, the title area runs from 34 to
        // 90. A title 42 wide then starts at 34 when aligned left, 41 when centred and 48 when
        // aligned right.
        const double cut = drawnImageSize().width() + m_imageSpacing;
        if (layoutDirection() == Qt::RightToLeft)
            area.setRight(area.right() - cut);
        else
            area.setLeft(area.left() + cut);
    }
    const QSizeF size = titleSize();
    const double width = std::min(area.width(), size.width());
    double x = area.left();
    if (m_alignment & Qt::AlignRight)
        x = area.right() - width;
    else if (m_alignment & Qt::AlignHCenter)
        x = std::round(area.center().x() - width / 2);
    // Rounded down to a whole row: a centre at 15 and a height of 15 give 6.5 after the offset, so
    // the title starts at 6.
    const double y = std::floor(area.center().y() - size.height() / 2 + buttonBaselineOffset);
    return QRectF(x, y, width, size.height());
}

QColor Button::titleColor() const
{
    const QColor start = m_textColor.value_or(palette().color(QPalette::WindowText));
    // Disabled titles take the theme's disabled text colour: half the alpha of a muted colour
    // would fall below what can be read on a dark fill.
    QColor color = isEnabled()
            ? start
            : m_disabledTextColor.value_or(Theme::current().color(ThemeColorName::disabledText).wrappedColor());
    // Pressing halves the alpha of the title colour itself, so paintContent must not dim the title
    // a second time.
    if (m_highlightsTitleOnPressed && isDown())
        color = buttonWithAlpha(color, 0.5);
    return color;
}

QPainterPath Button::shapePath(const QRectF &rect) const
{
    // The cap turns a large radius into a capsule: 20 on a rectangle 30 high becomes 15. A
    // negative radius counts as 0.
    const double radius = std::max(0.0, std::min(m_cornerRadius, rect.height() / 2));
    QPainterPath path;
    if (!m_roundedCorners) {
        path.addRoundedRect(rect, radius, radius);
        return path;
    }
    if (m_roundedCorners->isEmpty()) {
        path.addRect(rect);
        return path;
    }
    return PathAdditions::path(rect, *m_roundedCorners, radius);
}

// Painting ----------------------------------------------------------------------------------

void Button::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();

    std::optional<QColor> fill;
    // The hover fill replaces the button's own background rather than lying over it.
    if (m_drawsHoverBackground) {
        fill = Theme::current()
                       .color(isDown() ? ThemeColorName::listSelectionBackground : ThemeColorName::listHoverBackground)
                       .wrappedColor();
    } else {
        fill = m_backgroundColor;
    }
    // A disabled fill colour wins over whatever was chosen above, the hover fill included. Without
    // one the chosen fill is drawn at half its alpha, and a button with no fill stays without.
    if (!isEnabled()) {
        if (m_disabledBackgroundColor)
            fill = m_disabledBackgroundColor;
        else if (fill)
            fill = buttonWithAlpha(*fill, 0.5);
    }
    std::optional<QColor> border = isEnabled() ? m_borderColor : (m_disabledBorderColor ? m_disabledBorderColor : m_borderColor);
    // Focus only recolours a border that is there already: a button with no border colour gets no
    // focus border, whatever m_focusColor holds.
    if (border && isFocused() && m_focusColor)
        border = m_focusColor;
    // The border lies exactly borderWidth inside the shape.
    const double radius = std::max(0.0, std::min(m_cornerRadius, bounds.height() / 2));
    // The radius follows the same formula as shapePath on the same bounds, so that the clip for
    // the image matches the edge drawn here. Change both together.
    ShapeCache::draw(painter, {.rect = bounds, .radius = radius, .roundedCorners = m_roundedCorners, .fill = fill,
                               .border = border, .borderWidth = m_borderWidth});
    // The shape clips what is drawn inside it; an image may reach the corners, a title stays inside
    // the insets (a clip by a rounded shape is costly to draw with).
    if (!m_image.isNull())
        painter.setClipPath(shapePath(bounds));
    paintContent(painter);
}

void Button::paintContent(QPainter &painter) const
{
    const QRectF bounds = rect();
    if (!m_image.isNull()) {
        QImage drawn = m_image;
        if (const auto tint = contentTintColor()) {
            // The tint is painted on a copy, so m_image keeps its colours for a later tint.
            // SourceAtop preserves the image's alpha: transparent parts stay clear and a
            // translucent tint blends with the original colours. The painter ends with this block,
            // before the copy is drawn.
            drawn = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter tinter(&drawn);
            tinter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            tinter.fillRect(drawn.rect(), *tint);
        }
        // Saving and restoring keeps the pressed opacity to the image. If it leaked into the
        // title, whose colour titleColor has already halved, the title would end up at a quarter
        // of its alpha.
        painter.save();
        if (isDown())
            painter.setOpacity(0.5);
        painter.drawImage(imageRect(bounds), drawn);
        painter.restore();
    }
    if (!text().isEmpty()) {
        const QRectF area = titleRect(bounds);
        painter.save();
        painter.setFont(titleFont());
        painter.setPen(titleColor());
        // The half point of slack keeps a title that just fits from being shortened by rounding.
        const QString shown = QFontMetricsF(titleFont()).elidedText(text(), Qt::ElideRight, area.width() + 0.5);
        // titleRect has already applied m_alignment, so the text is simply drawn from the start of
        // its rectangle.
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        painter.restore();
    }
}

void Button::setBordered(bool)
{
    logMisuse(QStringLiteral("isBordered"));
}

void Button::setFocusRingType(FocusRingType)
{
    logMisuse(QStringLiteral("focusRingType"));
}

void Button::setImageScaling(ImageView::ImageScaling)
{
    logMisuse(QStringLiteral("imageScaling"));
}

void Button::setImagePosition(ImagePosition)
{
    logMisuse(QStringLiteral("imagePosition"));
}

void Button::logMisuse(const QString &name)
{
    // The name is captured by value because the callers pass temporary strings; the closure then
    // does not depend on how long they live.
    Log::error("Cannot assign value", {.domain = Log::Domain::ui, .configure = [name](Log::Event &event) {
                   event.metadata.set(QStringLiteral("Function"), name);
               }});
}

} // namespace murvane
