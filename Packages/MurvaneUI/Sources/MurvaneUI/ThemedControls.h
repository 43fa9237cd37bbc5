// Theme names on Qt's own controls: buttons and image views carry a content tint name, labels, line
// edits and text edits a text colour name and a font style name. A name is applied when it is set
// and again when the control's theme proxy reports a change of theme (the proxy calls
// ThemedControls::adoptCurrentTheme for any control, whatever the proxy's type), so the names live
// in a store of their own beside the proxy. A colour set directly, without a name, is never touched.
#pragma once

#include "MurvaneUI/Theme+Fonts.h"
#include "MurvaneUI/ThemeColorName.h"

#include <QColor>

#include <optional>

class QAbstractButton;
class QObject;
class QWidget;

namespace murvane {
class ImageView;
}

namespace murvane::ThemedControls {

// Buttons (their text and icon colour) and image views (the colour of template images).
std::optional<ThemeColorName> contentTintColorName(const QWidget *control);
void setContentTintColorName(QAbstractButton *button, std::optional<ThemeColorName> name);
void setContentTintColorName(ImageView *imageView, std::optional<ThemeColorName> name);
// The tint in effect on an image view or button, when one was set by name.
std::optional<QColor> contentTintColor(const QWidget *control);

// Text fields (QLabel, QLineEdit) and text views (QTextEdit, QPlainTextEdit); other widgets are
// left alone.
std::optional<ThemeColorName> textColorName(const QWidget *control);
void setTextColorName(QWidget *control, std::optional<ThemeColorName> name);
std::optional<ThemeFontStyleName> fontStyleName(const QWidget *control);
void setFontStyleName(QWidget *control, std::optional<ThemeFontStyleName> name);
// Whether a text field's font follows the user's text size (true until set); text views always do.
bool isTextSizeAware(const QWidget *control);
void setTextSizeAware(QWidget *control, bool aware);

// Without a font style name nothing; else the theme's font for the name at the current text size
// (a text field that is not text-size aware: medium).
void updateFontStyle(QWidget *control);

// Re-applies every name the control holds from the current theme: a button without a tint name
// keeps its tint, an image view without one loses it; text fields and views take their text colour
// when named and then update their font style.
void adoptCurrentTheme(QObject *control);

} // namespace murvane::ThemedControls
