// Text is shown as written unless a view asks for rich text. Qt guesses the format of a label's
// text and of every tooltip, so a title from the backend or a calendar that looks like markup
// ("<b>", "<img src=file:...>") would be drawn as markup and could make the label read files. The
// toolkit turns that guess off for the whole application: labels left at Qt's guessed format show
// plain text (a view that wants rich text sets `Qt::RichText`), and widget tooltips are shown as
// written.
#pragma once

#include <QString>

class QWidget;

namespace murvane::PlainText {

// The text as Qt must be given it where it guesses the format (the tray icon, QToolTip::showText)
// so it is shown as written: unchanged when Qt would read it as plain text, else escaped with its
// line breaks kept.
QString forGuessedFormat(const QString &text);

// Installs the application-wide default (once; the toolkit does it when the application starts).
void installDefaults();

} // namespace murvane::PlainText
