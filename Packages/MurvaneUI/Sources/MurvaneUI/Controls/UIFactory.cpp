// The control factory.
#include "MurvaneUI/Controls/UIFactory.h"

#include "MurvaneUI/Controls/AccessibilitySubrole.h"
#include "MurvaneUI/Controls/Dropdown.h"
#include "MurvaneUI/Controls/SpinningIndicator.h"
#include "MurvaneUI/Controls/TokenField.h"
#include "MurvaneUI/Images/ImageDisplay.h"
#include "MurvaneUI/Images/NamedImages.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/ThemeProxy.h"
#include "MurvaneUI/ThemedControls.h"
#include "MurvaneUI/Extensions/TextViewAdditions.h"
#include "MurvaneUI/Views/MurvaneView.h"
#include "MurvaneUI/Views/ScrollView.h"
#include "MurvaneUI/Views/SmallViews.h"

#include "MurvaneUI/Controls/ButtonAdditions.h"

#include <QFontMetricsF>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

#include <cmath>

namespace murvane::UIFactory {

namespace {

// Control is deduced from the object and from the setter, and both must agree. A subclass object
// therefore needs the base named, as in factoryBind<TextField>(...), or a cast as in dropdown().
// Value is deduced too, so a bare name has to be wrapped in std::optional first.
template<typename Control, typename Value>
void factoryBind(Control *control, void (Control::*setter)(std::optional<Value>), std::optional<Value> value)
{
    Theme::Proxy<Control>::proxy(control)->set(setter, std::move(value));
}

void factoryInstallAction(Button *button, Action action)
{
    NSButton::setActionHandler(button, std::move(action));
}

} // namespace

void applyShortcut(Button *button, const KeyCombination &shortcut)
{
    NSButton::setShortcut(button, shortcut, true);
}

// The button has no parent when it is returned, as with the other factories here: it belongs to
// the caller until a layout or a parent widget takes it.
Button *button(const ButtonOptions &options)
{
    auto *made = new Button;
    made->setText(options.title.value_or(QString()));
    factoryBind(made, &Button::setTextColorName, std::optional(ThemeColorName::text));
    factoryBind(made, &Button::setContentTintColorName, options.imageTintColorName);
    if (options.image)
        made->setImageResource(options.image);
    factoryBind(made, &Button::setBackgroundColorName, std::optional(ThemeColorName::controlBackground));
    factoryBind(made, &Button::setFontStyleName, options.fontStyleName);
    // Focus is decided in both branches, so neither case rests on the defaults of Button. The
    // border has its width of 1 from the start but is transparent; the bound focus colour is the
    // visible one.
    if (options.showsFocusBorder) {
        factoryBind(made, &Button::setFocusColorName, std::optional(ThemeColorName::fieldBorderFocus));
        made->setBorderColor(QColor(Qt::transparent));
        made->setFocusOnMouseDown(true);
        made->setAllowsFocusedState(true);
        made->setBorderWidth(1);
    } else {
        made->setFocusOnMouseDown(false);
        made->setAllowsFocusedState(false);
    }
    made->setCornerRadius(12);
    // The alignment is a set of flags, so this tests one bit: Qt::AlignCenter, which is
    // AlignHCenter with AlignVCenter, gets the insets too, while the default AlignLeft does not.
    if (options.alignment & Qt::AlignHCenter)
        made->setContentInsets({0, 16, 0, 16});
    if (options.shortcut)
        applyShortcut(made, *options.shortcut);
    // The fraction is cut off, not rounded: a height of 28.9 gives 28.
    if (options.height)
        made->setFixedHeight(int(*options.height));
    made->setAlignment(options.alignment);
    // The options are const, so the action is copied, and one set of options can make several
    // buttons.
    factoryInstallAction(made, options.action);
    return made;
}

// The options are taken by value, so the tint is changed in a copy and the caller's own stay as
// they were.
Button *destructiveButton(ButtonOptions options)
{
    options.imageTintColorName = ThemeColorName::text;
    Button *made = button(options);
    // These two bindings have to come after button(), which binds the same two setters to the
    // standard colours.
    factoryBind(made, &Button::setBackgroundColorName, std::optional(ThemeColorName::controlBackgroundDestructive));
    factoryBind(made, &Button::setTextColorName, std::optional(ThemeColorName::errorForeground));
    return made;
}

// The box is a fixed square with the fraction of the size cut off, so 24.5 gives 24 × 24. A layout
// can neither stretch nor squeeze it.
Button *iconButton(const MurvaneImageResource &image, std::optional<ThemeColorName> tintColorName,
                   std::optional<KeyCombination> shortcut, Action action, double size)
{
    auto *made = new Button;
    made->setImageResource(image);
    made->setFixedSize(int(size), int(size));
    factoryInstallAction(made, std::move(action));
    made->setHoverStyle(Button::HoverStyle::toolbarButton);
    made->setAllowsFocusedState(false);
    made->setCornerRadius(4);
    factoryBind(made, &Button::setContentTintColorName, tintColorName);
    if (shortcut)
        applyShortcut(made, *shortcut);
    return made;
}

Button *imageButton(const QImage &image, std::optional<ThemeColorName> tintColorName, Action action, double size)
{
    auto *made = new Button;
    factoryInstallAction(made, std::move(action));
    made->setImage(image);
    made->setFixedSize(int(size), int(size));
    factoryBind(made, &Button::setContentTintColorName, tintColorName);
    return made;
}

namespace {

// Shared by linkButton() and textButton(), which differ in the underline, the shortcut and who
// picks the style names. The background is a fixed transparent colour and not a theme name, so
// there is nothing to follow for it.
Button *factoryPlainTextButton(const QString &title, std::optional<ThemeFontStyleName> fontStyleName,
                               std::optional<ThemeColorName> textColorName, bool underlined)
{
    auto *made = new Button;
    made->setBackgroundColor(QColor(Qt::transparent));
    made->setAllowsFocusedState(false);
    made->setFocusOnMouseDown(false);
    factoryBind(made, &Button::setFontStyleName, fontStyleName);
    factoryBind(made, &Button::setTextColorName, textColorName);
    made->setAlignment(Qt::AlignLeft);
    made->setTitleUnderlined(underlined);
    made->setContentInsets({6, 0, 6, 0});
    made->setText(title);
    // Maximum makes the size hint the upper limit of the width: in a wide layout the button stays
    // as wide as its title, so the empty space beside it does not react to clicks. The vertical
    // policy is kept.
    made->setSizePolicy(QSizePolicy::Maximum, made->sizePolicy().verticalPolicy());
    return made;
}

} // namespace

Button *linkButton(const QString &title, std::optional<KeyCombination> shortcut)
{
    Button *made = factoryPlainTextButton(title, ThemeFontStyleName::regularText, ThemeColorName::tertiaryText, true);
    if (shortcut)
        applyShortcut(made, *shortcut);
    return made;
}

Button *textButton(const QString &title, std::optional<ThemeFontStyleName> fontStyleName, std::optional<ThemeColorName> textColorName)
{
    return factoryPlainTextButton(title, std::move(fontStyleName), std::move(textColorName), false);
}

Button *closeButton(std::optional<ThemeColorName> tintColorName, std::optional<double> size, Action action)
{
    auto *made = new Button;
    factoryInstallAction(made, std::move(action));
    QImage image = NSImage::named("multiply-16");
    made->setImage(image);
    // A given size sets both the image and the box; without one the image keeps its own size and
    // the box is 16 × 16. A size of 20.5 gives an image size of 20.5 in a box of 20.
    if (size)
        made->setImageSize(QSizeF(*size, *size));
    const int side = int(size.value_or(16));
    made->setFixedSize(side, side);
    factoryBind(made, &Button::setContentTintColorName, tintColorName);
    return made;
}

InternalLabel *label(const LabelOptions &options)
{
    auto *made = new InternalLabel;
    made->setUsesPreferredTextSize(options.usesPreferredTextSize);
    factoryBind(made, &InternalLabel::setFontStyleName, options.fontStyleName);
    factoryBind(made, &InternalLabel::setTextColorName, options.textColorName);
    made->setMaximumNumberOfLines(options.isMultiline ? 0 : 1);
    made->setAlignment(options.alignment);
    // The label gives way first when space is short.
    made->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return made;
}

AttributedLabel *attributedLabel(std::function<QString()> text, bool isMultiline, Qt::Alignment alignment)
{
    auto *made = new AttributedLabel;
    // The text is built here before the function is moved away in the next line; after the move
    // this call could meet an empty std::function, which throws. For the same reason the caller
    // must pass a function that is not empty. What it captures has to live as long as the label
    // may reload.
    made->setText(text());
    made->reloadOnThemeChange(std::move(text));
    made->setWordWrap(isMultiline);
    made->setAlignment(alignment);
    // With Ignored the width of the text does not count as a size hint, as in label(): a layout
    // may squeeze the label below its text or give it all the spare width.
    made->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return made;
}

SingleLineTextField *textField(std::optional<ThemeFontStyleName> fontStyleName, std::optional<ThemeColorName> textColorName)
{
    auto *made = new SingleLineTextField;
    // The bare field paints no background. factoryStyleInput() turns this on again for the fields
    // that inputTextField() builds on this one.
    made->setDrawsBackground(false);
    factoryBind<TextField>(made, &TextField::setFontStyleName, fontStyleName);
    factoryBind<TextField>(made, &TextField::setTextColorName, textColorName);
    return made;
}

// It looks the same as textField(); the difference is the subrole that assistive tools are given.
SingleLineTextField *searchField(std::optional<ThemeFontStyleName> fontStyleName, std::optional<ThemeColorName> textColorName)
{
    SingleLineTextField *made = textField(std::move(fontStyleName), std::move(textColorName));
    NSAccessibility::setAccessibilitySubrole(made, NSAccessibility::Subrole::murvaneSearchField);
    return made;
}

int inputFieldHeight()
{
    const QFont font = Theme::currentFont(ThemeFontStyleName::regularInputText, TextSizeSetting::current());
    // The line spacing is rounded up before the 16 is added, so the line is not clipped: 18.4
    // becomes 19 and the field 35 high. The text size is read at each call, which lets the theme
    // handler in factoryStyleInput() call this again for the new height.
    return int(std::ceil(QFontMetricsF(font).lineSpacing())) + 16;
}

namespace {

// A template because the plain and the secure field are separate types. The bindings go through
// their common base TextField, so both get the same ones.
template<typename Field>
void factoryStyleInput(Field *field, bool isBordered)
{
    // Drawing is switched on with a transparent colour, so what lies behind the field still shows.
    // For a field from textField() this has to come after that call, which switches drawing off.
    field->setDrawsBackground(true);
    field->setBackgroundColor(QColor(Qt::transparent));
    if (isBordered) {
        field->setBorderWidth(1);
        field->setCornerRadius(6);
        factoryBind<TextField>(field, &TextField::setBorderColorName, std::optional(ThemeColorName::fieldBorder));
        factoryBind<TextField>(field, &TextField::setFocusColorName, std::optional(ThemeColorName::fieldBorderFocus));
    }
    // Follows theme and text-size changes.
    Theme::Proxy<TextField>::proxy(field)->onThemeChange([](TextField &made) { made.setFixedHeight(inputFieldHeight()); });
    field->setContentInsets(QMarginsF(8, 8, 8, 0));
}

} // namespace

SingleLineTextField *inputTextField(bool isBordered)
{
    SingleLineTextField *made = textField(ThemeFontStyleName::regularInputText, ThemeColorName::text);
    factoryStyleInput(made, isBordered);
    return made;
}

SingleLineSecureTextField *secureTextField(std::optional<ThemeFontStyleName> fontStyleName,
                                           std::optional<ThemeColorName> textColorName, bool isBordered)
{
    auto *made = new SingleLineSecureTextField;
    factoryBind<TextField>(made, &TextField::setFontStyleName, fontStyleName);
    factoryBind<TextField>(made, &TextField::setTextColorName, textColorName);
    factoryStyleInput(made, isBordered);
    return made;
}

// The text is set by the caller afterwards. That order matters, because the style sheet set here
// applies to HTML read in later and not to text already in the document.
QTextEdit *textView(const QFont &font, std::optional<ThemeColorName> textColorName, const QTextCharFormat &linkTextAttributes,
                    bool isEditable, bool isSelectable)
{
    auto *made = new QTextEdit;
    made->setFont(font);
    // Qt gives anchors their look when it reads the text in, from the document's style sheet.
    QStringList linkStyle;
    if (linkTextAttributes.hasProperty(QTextFormat::ForegroundBrush))
        linkStyle.append(QStringLiteral("color: %1;").arg(linkTextAttributes.foreground().color().name(QColor::HexRgb)));
    // fontUnderline() is true for the single underline style, which linkTextAttributes() uses. A
    // blue underlined format ends up as "a { color: #0000ff; text-decoration: underline; }".
    // Without the underline, "none" is written out, since Qt underlines anchors by default.
    linkStyle.append(linkTextAttributes.fontUnderline() ? QStringLiteral("text-decoration: underline;")
                                                        : QStringLiteral("text-decoration: none;"));
    made->document()->setDefaultStyleSheet(QStringLiteral("a { %1 }").arg(linkStyle.join(u' ')));
    // This limits what the user can paste or type to plain text; HTML set from code keeps its
    // formatting.
    made->setAcceptRichText(false);
    made->setFrameShape(QFrame::NoFrame);
    made->viewport()->setAutoFillBackground(false);
    // This must come before the interaction flags: setReadOnly() sets flags of its own and would
    // overwrite the choice made next.
    made->setReadOnly(!isEditable);
    // An editable view can be selected in any case, so isSelectable counts for read-only views
    // alone. The read-only flags allow selecting but leave out following links.
    made->setTextInteractionFlags(isEditable ? Qt::TextEditorInteraction
                                             : (isSelectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard : Qt::NoTextInteraction));
    // The lambda holds the name and not a colour, so each run looks the colour up in the theme
    // current at that time. It serves both cases below: as the handler of theme changes or for a
    // single run.
    const auto applyColour = [name = textColorName.value_or(ThemeColorName::text)](QTextEdit &view) {
        QPalette colours = view.palette();
        colours.setColor(QPalette::Text, Theme::current().color(name).wrappedColor());
        view.setPalette(colours);
    };
    if (textColorName)
        Theme::Proxy<QTextEdit>::proxy(made)->onThemeChange(applyColour);
    else
        applyColour(*made); // without a name the colour of now stays
    return made;
}

namespace {

// Adding a view to the layout makes the stack its parent, so the stack deletes its views with
// itself. An empty list gives an empty widget with just the insets.
QWidget *factoryStack(QBoxLayout::Direction direction, const QList<QWidget *> &views, Qt::Alignment alignment, int spacing,
                      QMargins edgeInsets)
{
    auto *stack = new QWidget;
    auto *layout = new QBoxLayout(direction, stack);
    // A spacing of 0 puts the views edge to edge. A negative one makes Qt take the gap from the
    // style.
    layout->setSpacing(spacing);
    layout->setContentsMargins(edgeInsets);
    // The stretch is 0 for each view, so their size policies share out spare room. An empty
    // alignment lets a view fill its cell; any flag, such as Qt::AlignLeft, holds it at its size
    // hint in that direction.
    for (QWidget *view : views)
        layout->addWidget(view, 0, alignment);
    return stack;
}

} // namespace

QWidget *verticalStack(const QList<QWidget *> &views, Qt::Alignment alignment, int spacing, QMargins edgeInsets)
{
    return factoryStack(QBoxLayout::TopToBottom, views, alignment, spacing, edgeInsets);
}

// Qt mirrors the row when the widget's layout direction is right to left, so the first view then
// stands at the right.
QWidget *horizontalStack(const QList<QWidget *> &views, Qt::Alignment alignment, int spacing, QMargins edgeInsets)
{
    return factoryStack(QBoxLayout::LeftToRight, views, alignment, spacing, edgeInsets);
}

// A dimension without a value is not fixed and stays open to the layout. With a height of 12 and
// no width, the spacer is 12 high and as wide as its place.
MurvaneView *spacer(std::optional<int> height, std::optional<int> width)
{
    auto *made = new MurvaneView;
    if (height)
        made->setFixedHeight(*height);
    if (width)
        made->setFixedWidth(*width);
    return made;
}

// A spacer with a bound background: a height of 1 without a width gives a horizontal line, a width
// of 1 without a height a vertical one.
MurvaneView *separator(std::optional<ThemeColorName> colorName, std::optional<int> height, std::optional<int> width)
{
    MurvaneView *made = spacer(height, width);
    Theme::Proxy<MurvaneView>::proxy(made)->set(&MurvaneView::setBackgroundColorName, colorName);
    return made;
}

ImageView *imageView(std::optional<ThemeColorName> tintColorName, const std::optional<MurvaneImageResource> &resource, int width,
                     int height)
{
    auto *made = new ImageView;
    // The size is fixed even without a resource, so the place is held and the layout does not move
    // when the caller sets an image later.
    made->setFixedSize(width, height);
    if (resource)
        ImageDisplay::setImageResource(made, resource);
    ThemedControls::setContentTintColorName(made, tintColorName);
    return made;
}

ImageView *dot(std::optional<ThemeColorName> tintColorName, int size)
{
    auto *made = new ImageView;
    made->setFixedSize(size, size);
    // The size and the name are captured by value because the handler outlives this call. The view
    // comes in as the argument, so no pointer to it has to be kept.
    const auto draw = [size, tintColorName](ImageView &view) {
        const qreal scale = view.devicePixelRatioF();
        // The image is made in device pixels but drawn in points: a size of 8 at a ratio of 2
        // gives 16 × 16 pixels, and the ellipse is still given as 8 × 8. The ratio must be set
        // before the painter starts on the image, or the circle would fill a quarter of it.
        QImage image(QSize(size, size) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::current().color(tintColorName.value_or(ThemeColorName::text)).wrappedColor());
        painter.drawEllipse(QRectF(0, 0, size, size));
        // The painter has to finish before the image is turned into a pixmap, as the image must
        // not be read while it is painted on.
        painter.end();
        view.setPixmap(QPixmap::fromImage(image));
    };
    Theme::Proxy<ImageView>::proxy(made)->onThemeChange(draw);
    return made;
}

namespace {

// Reads the text size at each call and rounds to the nearest whole point, so 12.5 gives 13. The
// theme handlers below call it inside themselves: a side worked out beforehand would not follow a
// new text size.
int factorySide(const TextSized<double> &size)
{
    return int(std::lround(size.value(TextSizeSetting::current())));
}

// A transparent image of the side in points at the view's pixel ratio, with a painter ready to
// draw on it in points.
QImage factoryCanvas(const QWidget &view, qreal side)
{
    const qreal ratio = view.devicePixelRatioF();
    // The pixels are rounded up so that no edge of the drawing is cut off: a side of 7.5 at a
    // ratio of 1.5 needs 11.25 pixels and gets 12.
    QImage image(QSize(qCeil(side * ratio), qCeil(side * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

ImageView *dot(std::optional<ThemeColorName> tintColorName, const TextSized<double> &textSizedSize)
{
    auto *made = new ImageView;
    // Needed because the picture drawn below is larger than the view. A side of 8 gives a picture
    // of 16 points, which is fitted back into the box of 8.
    made->setImageScaling(ImageView::ImageScaling::proportionallyUpOrDown);
    Theme::Proxy<ImageView>::proxy(made)->onThemeChange([textSizedSize, tintColorName](ImageView &view) {
        const int side = factorySide(textSizedSize);
        view.setFixedSize(side, side);
        QImage image = factoryCanvas(view, 2 * side);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::current().color(tintColorName.value_or(ThemeColorName::text)).wrappedColor());
        painter.drawEllipse(QRectF(0, 0, 2 * side, 2 * side));
        painter.end();
        view.setPixmap(QPixmap::fromImage(image));
    });
    return made;
}

ImageView *iconView(const TextSized<double> &size)
{
    auto *made = new ImageView;
    made->setImageScaling(ImageView::ImageScaling::proportionallyUpOrDown);
    // The handler sets the box alone and leaves the image untouched, so an icon set by the caller
    // survives theme and text-size changes.
    Theme::Proxy<ImageView>::proxy(made)->onThemeChange([size](ImageView &view) {
        const int side = factorySide(size);
        view.setFixedSize(side, side);
    });
    return made;
}

// The picture is as large as its corners need, twice the radius, and is stretched to the view.
// With a radius of 10 and a side of 20 the two match and a circle shows. With a radius of 6 a
// picture of 12 points is stretched to 20, and the caps of 6 mark the corners.
ImageView *circle(ThemeColorName fillColorName, std::optional<ThemeColorName> borderColorName, const TextSized<double> &size,
                  double cornerRadius, double borderWidth)
{
    auto *made = new ImageView;
    made->setImageScaling(ImageView::ImageScaling::axesIndependently);
    // Rounded up so that the caps cover the whole corner: a radius of 6.5 gives caps of 7.
    const int caps = qCeil(cornerRadius);
    made->setCapInsets(QMargins(caps, caps, caps, caps));
    Theme::Proxy<ImageView>::proxy(made)->onThemeChange([=](ImageView &view) {
        const int side = factorySide(size);
        view.setFixedSize(side, side);
        const qreal diameter = 2 * cornerRadius;
        // A radius of 0 or less leaves nothing to draw, and a painter cannot start on an image
        // without size. The empty pixmap clears an earlier picture; the view keeps its side.
        if (diameter <= 0) {
            view.setPixmap(QPixmap());
            return;
        }
        QImage image = factoryCanvas(view, diameter);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath oval;
        oval.addEllipse(QRectF(0, 0, diameter, diameter));
        // The fill goes first so that the border lies on top of it. Where the border colour is
        // translucent, the fill shows through.
        painter.fillPath(oval, Theme::current().color(fillColorName).wrappedColor());
        if (borderWidth > 0 && borderColorName) {
            // Twice the width, clipped to the oval: exactly the width shows inside the edge.
            painter.setClipPath(oval);
            // With a border of 1 the pen is 2 wide and centred on the edge: 1 falls outside and is
            // clipped away, 1 stays inside.
            painter.strokePath(oval, QPen(Theme::current().color(*borderColorName).wrappedColor(), 2 * borderWidth));
        }
        painter.end();
        view.setPixmap(QPixmap::fromImage(image));
    });
    return made;
}

ScrollView *scrollView()
{
    auto *made = new ScrollView;
    made->setScrollerStyle(ScrollView::ScrollerStyle::overlay);
    made->setIgnoresAlwaysShowScrollBarPreference(true);
    made->setScrollerStyle(ScrollView::ScrollerStyle::overlay);
    made->setIgnoreContentInsetsInHitTest(true);
    made->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    made->setFrameShape(QFrame::NoFrame);
    made->setAutoFillBackground(false);
    // The viewport is a widget of its own inside the scroll area, so its background has to be
    // switched off separately from the one above.
    made->viewport()->setAutoFillBackground(false);
    return made;
}

SpinningIndicator *spinner()
{
    auto *made = new SpinningIndicator;
    made->setDisplayedWhenStopped(false);
    made->setFixedSize(16, 16);
    return made;
}

namespace {

// Keeps a view's distance to its parent's edges as the parent resizes (a width- and height-sizable
// autoresizing mask): the view grows and shrinks by what the parent does.
class FactoryParentSizeFollower : public QObject
{
public:
    // The follower is a child of the view and is deleted with it, so the plain m_view pointer
    // stays valid for its whole life. It filters the events of the view, to learn of a new parent,
    // and those of the parent, to learn of its size.
    explicit FactoryParentSizeFollower(QWidget *view)
        : QObject(view)
        , m_view(view)
    {
        view->installEventFilter(this);
        watch(view->parentWidget());
    }

protected:
    // It just observes: false lets each event go on to its receiver. The position is not changed,
    // so the left and top distances stay as they are, while the size change keeps the right and
    // bottom ones.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::ParentChange)
            watch(m_view->parentWidget());
        else if (watched == m_parent && event->type() == QEvent::Resize) {
            const QSize size = m_parent->size();
            // When the parent goes from 400 × 300 to 500 × 280, the change is +100 and -20, and a
            // view of 380 × 260 becomes 480 × 240.
            const QSize delta = size - m_parentSize;
            // Stored before the view is resized: if that resize leads to another one of the
            // parent, the next change is measured from the new size and not counted twice.
            m_parentSize = size;
            m_view->resize((m_view->size() + delta).expandedTo(QSize(0, 0)));
        }
        return false;
    }

private:
    // Just one parent is watched at a time. Its size at this moment is the starting point, so
    // moving the view to another parent does not resize it by itself. With a null parent nothing
    // is followed until the next ParentChange.
    void watch(QWidget *parent)
    {
        if (m_parent)
            m_parent->removeEventFilter(this);
        m_parent = parent;
        if (parent) {
            m_parentSize = parent->size();
            parent->installEventFilter(this);
        }
    }

    QWidget *m_view;
    // Becomes null when the parent is destroyed, so watch() does not touch a deleted widget.
    QPointer<QWidget> m_parent;
    QSize m_parentSize;
};

} // namespace

BlurView *actionPanelBackground(bool isBordered, bool autoresizes)
{
    auto *made = new BlurView;
    made->setCornerRadius(16);
    // Nothing has to keep or delete the follower, as it belongs to the view. The view has no
    // parent yet; following starts when the caller puts it into one, and the distances kept are
    // those it has from then on.
    if (autoresizes)
        new FactoryParentSizeFollower(made);
    auto proxy = Theme::Proxy<BlurView>::proxy(made);
    if (isBordered) {
        made->setBorderWidth(1);
        proxy->set(&BlurView::setBorderColorName, std::optional(ThemeColorName::actionPanelBorderRedesign));
    }
    proxy->set(&BlurView::setTintColorName, std::optional(ThemeColorName::actionPanelBackgroundRedesign));
    // The desktop's popover material in both appearances; with reduced transparency the dark one
    // falls back to the sidebar's.
    constexpr int popoverMaterial = 6;
    constexpr int sidebarMaterial = 7;
    made->setBlurMaterialStyle(Theme::BlurMaterialStyle{.lightAppearance = popoverMaterial,
                                                        .darkAppearance = popoverMaterial,
                                                        .lightAppearanceReducedTransparency = std::nullopt,
                                                        .darkAppearanceReducedTransparency = sidebarMaterial});
    return made;
}

TokenField *tokenField(const QFont &font, const QColor &textColor)
{
    auto *made = new TokenField;
    made->setFont(font);
    QPalette colours = made->palette();
    // setColor() with a group changes that group alone. TokenField::paintEvent() picks Active or
    // Disabled and Qt paints with Inactive in a background window, so all three are needed for one
    // fixed colour.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Text, textColor);
    colours.setColor(QPalette::Base, Qt::transparent);
    made->setPalette(colours);
    made->setFrame(false);
    made->setAutoFillBackground(false);
    made->setAttribute(Qt::WA_MacShowFocusRect, false);
    return made;
}

// The insets and the connection belong to the document the view has now; a document put in later
// with setDocument() needs this call again.
void configureScrollableTextView(QTextEdit *view, bool wrapsLines)
{
    view->resize(100, 100);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setFrameShape(QFrame::NoFrame);
    view->setUndoRedoEnabled(true);
    // The insets are the margins of the document's root frame, so they scroll with the text.
    // Replacing the whole text (setPlainText, setHtml, clear) makes a new root frame with the
    // document's uniform margin: the insets go back on after every change that lost them.
    QTextDocument *document = view->document();
    const auto applyInsets = [document] {
        QTextFrameFormat frame = document->rootFrame()->frameFormat();
        // This check also ends a loop: setFrameFormat() raises contentsChanged, which runs the
        // lambda again, and that second run finds the margins in place and returns.
        if (frame.leftMargin() == 10 && frame.rightMargin() == 10 && frame.topMargin() == 8 && frame.bottomMargin() == 8)
            return;
        frame.setLeftMargin(10);
        frame.setRightMargin(10);
        frame.setTopMargin(8);
        frame.setBottomMargin(8);
        document->rootFrame()->setFrameFormat(frame);
    };
    applyInsets();
    // With the document as context the connection ends when the document is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(document, &QTextDocument::contentsChanged, document, applyInsets);
    TextViewAdditions::setLineWrapping(view, wrapsLines);
}

const QTextCharFormat &linkTextAttributes()
{
    // The first call fixes the colour for the life of the program, and the reference stays valid
    // as long. Code that needs the colour of a later theme has to look it up itself.
    static const QTextCharFormat attributes = [] {
        QTextCharFormat format;
        format.setForeground(Theme::current().color(ThemeColorName::link).wrappedColor());
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        // Qt gives no meaning to a user property: a view has to read it and set the cursor itself.
        // The cast stores a plain int, the type that intProperty() expects when reading it back.
        format.setProperty(cursorProperty, int(Qt::PointingHandCursor));
        return format;
    }();
    return attributes;
}

const MurvaneStringStyle &formDescriptionLinkStyle()
{
    static const MurvaneStringStyle style = [] {
        MurvaneStringStyle made;
        // A colour name is stored here, unlike the finished colour in linkTextAttributes(), so
        // making the style once does not tie it to the theme of that moment.
        made.foregroundColorName = ThemeColorName::link;
        made.setFontStyleName(ThemeFontStyleName::formDescriptionLink);
        made.stringAttributes.setProperty(cursorProperty, int(Qt::PointingHandCursor));
        return made;
    }();
    return style;
}

DropdownControl *dropdown(const DropdownOptions &options)
{
    auto *made = new DropdownControl;
    made->setAllowsFocusedState(false);
    made->setFocusOnMouseDown(false);
    // The cast makes both arguments name Button; with a DropdownControl pointer the deduction of
    // Control would fail.
    factoryBind(static_cast<Button *>(made), &Button::setFontStyleName, options.fontStyleName);
    if (options.textColor)
        made->setTextColor(options.textColor);
    made->setBorderColor(std::nullopt);
    made->setTextSizeAwareHeight(TextSized<double>(28.0, 32.0, 36.0));
    // Rounded to the nearest point, so a width of 120.6 gives 121; the height in button() is cut
    // off instead.
    if (options.width)
        made->setFixedWidth(int(std::lround(*options.width)));
    made->setChevronTintColorName(options.chevronTintColorName);
    made->setChevronDisabledTintColorName(options.chevronDisabledTintColorName);
    // A shortcut without a title is not applied. The title goes in as the tooltip first, since
    // applyShortcut() deals with the tooltip too and has to come after it.
    if (options.title) {
        made->setToolTip(*options.title);
        if (options.shortcut)
            applyShortcut(made, *options.shortcut);
    }
    return made;
}

} // namespace murvane::UIFactory
