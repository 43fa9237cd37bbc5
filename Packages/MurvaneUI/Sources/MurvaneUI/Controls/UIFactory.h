// Ready-styled controls: every screen gets the same buttons, labels, fields, stacks and small views
// with their theme names bound (they follow theme and text-size changes). A factory only creates
// and configures; the caller adds the control to a view.
//
//   auto *save = UIFactory::button({.title = tr("Save"), .alignment = Qt::AlignHCenter,
//                                    .shortcut = KeyCombination::commandReturn(), .action = [this] { save(); }});
#pragma once

#include "MurvaneUI/Controls/BadgeView.h"
#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/Controls/InternalLabel.h"
#include "MurvaneUI/Controls/KeyCombination.h"
#include "MurvaneUI/Controls/TextField.h"
#include "MurvaneUI/MurvaneStringStyle.h"
#include "MurvaneUI/TextSize.h"

#include "MurvaneCore/ImageResource.h"

#include <QBoxLayout>
#include <QMargins>
#include <QTextCharFormat>
#include <QTextEdit>

#include <functional>
#include <optional>

namespace murvane {

class BlurView;
class DropdownControl;
class ImageView;
class MurvaneView;
class ScrollView;
class SpinningIndicator;
class TokenField;

namespace UIFactory {

using Action = std::function<void()>;

struct ButtonOptions
{
    std::optional<QString> title;
    std::optional<MurvaneImageResource> image;
    std::optional<ThemeColorName> imageTintColorName;
    std::optional<double> height;
    Qt::Alignment alignment = Qt::AlignLeft;
    std::optional<KeyCombination> shortcut;
    bool showsFocusBorder = false;
    std::optional<ThemeFontStyleName> fontStyleName;
    Action action;
};

// Makes the combination the button's shortcut, with a tooltip naming it.
void applyShortcut(Button *button, const KeyCombination &shortcut);

Button *button(const ButtonOptions &options);
// The standard button in "controlBackgroundDestructive" with "errorForeground" text; the image
// tint is always "text".
Button *destructiveButton(ButtonOptions options);
Button *iconButton(const MurvaneImageResource &image, std::optional<ThemeColorName> tintColorName,
                   std::optional<KeyCombination> shortcut, Action action, double size);
Button *imageButton(const QImage &image, std::optional<ThemeColorName> tintColorName, Action action, double size);
Button *linkButton(const QString &title, std::optional<KeyCombination> shortcut = std::nullopt);
Button *textButton(const QString &title, std::optional<ThemeFontStyleName> fontStyleName, std::optional<ThemeColorName> textColorName);
Button *closeButton(std::optional<ThemeColorName> tintColorName, std::optional<double> size, Action action);

struct LabelOptions
{
    std::optional<ThemeFontStyleName> fontStyleName;
    std::optional<ThemeColorName> textColorName;
    bool isMultiline = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool usesPreferredTextSize = true;
};
InternalLabel *label(const LabelOptions &options);
// Our own rich text, rebuilt at every theme change.
AttributedLabel *attributedLabel(std::function<QString()> text, bool isMultiline, Qt::Alignment alignment);

SingleLineTextField *textField(std::optional<ThemeFontStyleName> fontStyleName, std::optional<ThemeColorName> textColorName);
SingleLineTextField *searchField(std::optional<ThemeFontStyleName> fontStyleName, std::optional<ThemeColorName> textColorName);
// The standard input: "regularInputText" in "text", as tall as the font's line plus 16, insets
// (left 8, top 8, right 8, bottom 0); bordered: "fieldBorder", "fieldBorderFocus", radius 6.
SingleLineTextField *inputTextField(bool isBordered);
SingleLineSecureTextField *secureTextField(std::optional<ThemeFontStyleName> fontStyleName,
                                           std::optional<ThemeColorName> textColorName, bool isBordered);
// The line height of "regularInputText" at the current text size plus 8 above and below.
int inputFieldHeight();
// Links in the text (anchors of HTML or Markdown set on it) take the colour and underline of the
// link attributes.
QTextEdit *textView(const QFont &font, std::optional<ThemeColorName> textColorName, const QTextCharFormat &linkTextAttributes,
                    bool isEditable, bool isSelectable);
// A one-line token field in the font and a fixed text colour, with no border or background.
TokenField *tokenField(const QFont &font, const QColor &textColor);

// A text edit is its own scroll area: the scrollable text view is one view of the given type, with
// a vertical scroll bar, no frame, undo, insets of 10 at the sides and 8 above and below, and lines
// wrapped at its width or not.
void configureScrollableTextView(QTextEdit *view, bool wrapsLines);
template<typename TextViewType = QTextEdit>
TextViewType *scrollableTextView(bool wrapsLines)
{
    auto *made = new TextViewType;
    configureScrollableTextView(made, wrapsLines);
    return made;
}

// The format of links in text views, made once from the theme current at first use: the "link"
// colour, a single underline and the pointing-hand cursor (cursorProperty).
const QTextCharFormat &linkTextAttributes();
// Links in form descriptions: "link" in the "formDescriptionLink" font style, pointing-hand cursor.
const MurvaneStringStyle &formDescriptionLinkStyle();
// The format property naming the cursor (a Qt::CursorShape) to show over the text.
inline constexpr int cursorProperty = QTextFormat::UserProperty + 190;

// Stacks: a widget with a box layout holding the views.
QWidget *verticalStack(const QList<QWidget *> &views, Qt::Alignment alignment = {}, int spacing = 0,
                       QMargins edgeInsets = {});
QWidget *horizontalStack(const QList<QWidget *> &views, Qt::Alignment alignment = {}, int spacing = 0,
                         QMargins edgeInsets = {});
MurvaneView *spacer(std::optional<int> height, std::optional<int> width = std::nullopt);
MurvaneView *separator(std::optional<ThemeColorName> colorName, std::optional<int> height, std::optional<int> width = std::nullopt);
ImageView *imageView(std::optional<ThemeColorName> tintColorName, const std::optional<MurvaneImageResource> &resource,
                     int width, int height);
// A filled circle in the tint colour (or the text colour without one).
ImageView *dot(std::optional<ThemeColorName> tintColorName, int size);
// The same with a side that follows the text size: drawn at twice the side and scaled down.
ImageView *dot(std::optional<ThemeColorName> tintColorName, const TextSized<double> &textSizedSize);
// A square box for an icon the caller sets, its side following the text size; the image is fitted
// inside keeping its aspect.
ImageView *iconView(const TextSized<double> &size);
// A view of the text-sized side showing a shape with corners of the radius: a circle when the side
// is twice the radius, a rounded square when larger. The border is drawn inside the edge, only with
// a border colour and a width above 0.
ImageView *circle(ThemeColorName fillColorName, std::optional<ThemeColorName> borderColorName, const TextSized<double> &size,
                  double cornerRadius, double borderWidth);
// The standard scroll view: overlay scroll bars, a vertical one that hides when not needed, no frame
// and no background; presses in the inset bands reach the content.
ScrollView *scrollView();
// The small spinner, 16 × 16, drawing nothing while stopped.
SpinningIndicator *spinner();
// The translucent background of action panels: corners of 16 in "actionPanelBackgroundRedesign";
// bordered in "actionPanelBorderRedesign"; with autoresizes it grows and shrinks with its parent.
BlurView *actionPanelBackground(bool isBordered, bool autoresizes);

struct DropdownOptions
{
    // With a title the control's tooltip names it (and the shortcut, which the control then answers).
    std::optional<QString> title;
    std::optional<KeyCombination> shortcut;
    std::optional<ThemeFontStyleName> fontStyleName;
    std::optional<QColor> textColor;
    std::optional<double> width;
    std::optional<ThemeColorName> chevronTintColorName;
    std::optional<ThemeColorName> chevronDisabledTintColorName;
};
// A dropdown that takes no focus, 28/32/36 points high by text size and without a border; it shows
// its model's selected item, so no title is set.
DropdownControl *dropdown(const DropdownOptions &options);

} // namespace UIFactory

} // namespace murvane
