// The theme-name store of Qt controls and its application.
#include "MurvaneUI/ThemedControls.h"

#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/SmallViews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace murvane::ThemedControls {

namespace {

// The names of one control, kept as a hidden child object so they go with the control.
class ThemeNameStore : public QObject
{
public:
    // The class has no Q_OBJECT, so findChild() matches by this name alone; no other direct child
    // of a control may use it.
    static constexpr const char *storeName = "murvane_themeNames";

    // Only looks and never creates, so reading a name leaves the control as it was. A null control
    // gives null.
    static ThemeNameStore *find(const QObject *control)
    {
        return control ? control->findChild<ThemeNameStore *>(QLatin1String(storeName), Qt::FindDirectChildrenOnly) : nullptr;
    }
    // Creates the store on first use. The control must not be null: the store would then have no
    // parent to delete it, so callers check before coming here.
    static ThemeNameStore &of(QObject *control)
    {
        if (auto *store = find(control))
            return *store;
        auto *store = new ThemeNameStore;
        store->setObjectName(QLatin1String(storeName));
        store->setParent(control);
        return *store;
    }

    std::optional<ThemeColorName> contentTintColorName;
    // The colour last resolved from the tint name, kept so that contentTintColor() reports what
    // was applied without asking the theme again.
    std::optional<QColor> contentTintColor;
    std::optional<ThemeColorName> textColorName;
    std::optional<ThemeFontStyleName> fontStyleName;
    // Must agree with the answer isTextSizeAware() gives for a control without a store.
    bool isTextSizeAware = true;
};

enum class ControlKind { other, button, imageView, textField, textView };

// A null control passes through the casts and comes out as `other`, which is how the text setters
// turn null away without a check of their own.
ControlKind kindOf(const QObject *control)
{
    if (qobject_cast<const QAbstractButton *>(control))
        return ControlKind::button;
    if (dynamic_cast<const ImageView *>(control))
        return ControlKind::imageView;
    if (qobject_cast<const QLineEdit *>(control) || qobject_cast<const QLabel *>(control))
        return ControlKind::textField;
    if (qobject_cast<const QTextEdit *>(control) || qobject_cast<const QPlainTextEdit *>(control))
        return ControlKind::textView;
    return ControlKind::other;
}

// The palette role a control draws its content or text in.
QPalette::ColorRole foregroundRole(const QWidget *control)
{
    // Qt draws a line edit's text with Text but a label's with WindowText, although both count as
    // text fields here. Image views take the default.
    switch (kindOf(control)) {
    case ControlKind::button:
        return QPalette::ButtonText;
    case ControlKind::textField:
        return qobject_cast<const QLineEdit *>(control) ? QPalette::Text : QPalette::WindowText;
    case ControlKind::textView:
        return QPalette::Text;
    default:
        return QPalette::WindowText;
    }
}

// Sets the role to the colour, or back to the application's colour for the control.
void setForeground(QWidget *control, QPalette::ColorRole role, std::optional<QColor> color)
{
    // Starting from the control's own palette keeps its other roles as they are.
    QPalette palette = control->palette();
    const QColor value = color ? *color : QApplication::palette(control).color(role);
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, value);
    // A themed colour is used for the disabled state too, so a disabled control looks no paler in
    // this role. Without a colour the disabled group gets back the application's own disabled
    // colour, not the active one.
    if (color)
        palette.setColor(QPalette::Disabled, role, *color);
    else
        palette.setColor(QPalette::Disabled, role, QApplication::palette(control).color(QPalette::Disabled, role));
    control->setPalette(palette);
}

// Resolves the name, remembers the result and writes it to the palette. Without a name the
// remembered colour is cleared and the application's colour returns. The update() asks for a
// repaint even when the palette comes out unchanged.
void applyContentTint(QWidget *control, ThemeNameStore &store)
{
    store.contentTintColor = store.contentTintColorName
        ? std::optional<QColor>(Theme::current().color(*store.contentTintColorName).wrappedColor())
        : std::nullopt;
    setForeground(control, foregroundRole(control), store.contentTintColor);
    control->update();
}

// Keeps no resolved copy: the colour goes straight to the palette, and a missing name brings back
// the application's colour.
void applyTextColor(QWidget *control, const ThemeNameStore &store)
{
    setForeground(control, foregroundRole(control),
                  store.textColorName ? std::optional<QColor>(Theme::current().color(*store.textColorName).wrappedColor())
                                      : std::nullopt);
}

} // namespace

std::optional<ThemeColorName> contentTintColorName(const QWidget *control)
{
    const auto *store = ThemeNameStore::find(control);
    return store ? store->contentTintColorName : std::nullopt;
}

// Passing no name removes the tint at once, but the store stays on the button, now without a tint
// name.
void setContentTintColorName(QAbstractButton *button, std::optional<ThemeColorName> name)
{
    if (!button)
        return;
    auto &store = ThemeNameStore::of(button);
    store.contentTintColorName = std::move(name);
    applyContentTint(button, store);
}

void setContentTintColorName(ImageView *imageView, std::optional<ThemeColorName> name)
{
    if (!imageView)
        return;
    auto &store = ThemeNameStore::of(imageView);
    store.contentTintColorName = std::move(name);
    applyContentTint(imageView, store);
}

// Returns the colour from the last time the tint was applied, so after a theme change it is the
// old one until adoptCurrentTheme() has run.
std::optional<QColor> contentTintColor(const QWidget *control)
{
    const auto *store = ThemeNameStore::find(control);
    return store ? store->contentTintColor : std::nullopt;
}

std::optional<ThemeColorName> textColorName(const QWidget *control)
{
    const auto *store = ThemeNameStore::find(control);
    return store ? store->textColorName : std::nullopt;
}

void setTextColorName(QWidget *control, std::optional<ThemeColorName> name)
{
    // Buttons, image views, other widgets and null stop here, before a store is made for them.
    const ControlKind kind = kindOf(control);
    if (kind != ControlKind::textField && kind != ControlKind::textView)
        return;
    auto &store = ThemeNameStore::of(control);
    store.textColorName = std::move(name);
    applyTextColor(control, store);
}

std::optional<ThemeFontStyleName> fontStyleName(const QWidget *control)
{
    const auto *store = ThemeNameStore::find(control);
    return store ? store->fontStyleName : std::nullopt;
}

// Clearing the name does not reset the font: updateFontStyle() returns early without one, so the
// control keeps the font it last had.
void setFontStyleName(QWidget *control, std::optional<ThemeFontStyleName> name)
{
    const ControlKind kind = kindOf(control);
    if (kind != ControlKind::textField && kind != ControlKind::textView)
        return;
    ThemeNameStore::of(control).fontStyleName = std::move(name);
    updateFontStyle(control);
}

bool isTextSizeAware(const QWidget *control)
{
    const auto *store = ThemeNameStore::find(control);
    return store ? store->isTextSizeAware : true;
}

// Only records the flag; the font takes it into account the next time updateFontStyle() runs. Any
// widget accepts it, but only those with a font style name are affected.
void setTextSizeAware(QWidget *control, bool aware)
{
    if (control)
        ThemeNameStore::of(control).isTextSizeAware = aware;
}

void updateFontStyle(QWidget *control)
{
    const auto *store = ThemeNameStore::find(control);
    if (!store || !store->fontStyleName)
        return;
    const ControlKind kind = kindOf(control);
    // The flag matters for text fields alone: with it off, a QLabel gets the medium size while a
    // QTextEdit still gets the current one.
    const TextSize size = kind == ControlKind::textView || store->isTextSizeAware ? TextSizeSetting::current()
                                                                                  : TextSize::medium;
    control->setFont(Theme::current().fontWithSpec(ThemeFontSpec{*store->fontStyleName, {}}, size));
}

void adoptCurrentTheme(QObject *object)
{
    // The widget check is what makes the static_cast below valid, since the theme proxy can sit on
    // any QObject.
    if (!object || !object->isWidgetType())
        return;
    auto *control = static_cast<QWidget *>(object);
    auto *store = ThemeNameStore::find(control);
    switch (kindOf(control)) {
    case ControlKind::button:
        // Re-applying without a name would reset the palette role to the application's colour and
        // wipe out a colour set directly on the button. The text colour below is guarded for the
        // same reason.
        if (store && store->contentTintColorName)
            applyContentTint(control, *store);
        break;
    case ControlKind::imageView:
        // Without a name the tint goes (only the store sets an image view's tint).
        if (store)
            applyContentTint(control, *store);
        break;
    case ControlKind::textField:
    case ControlKind::textView:
        if (store && store->textColorName)
            applyTextColor(control, *store);
        // Needs no guard here: updateFontStyle() looks up the store itself and returns if there is
        // none or it has no font style name.
        updateFontStyle(control);
        break;
    case ControlKind::other:
        break;
    }
}

} // namespace murvane::ThemedControls
