// Small text helpers of the toolkit: typographic characters, quoting for display, measuring a
// text in a font and drawing a short text (an emoji) as a square image.
#pragma once

#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace murvane::TextUtilities {

extern const QString loremIpsum;
inline const QString enSpace = QStringLiteral("\u2002");
inline const QString emSpace = QStringLiteral("\u2003");
inline const QString enDash = QStringLiteral("\u2013");
inline const QString emDash = QStringLiteral("\u2014");
inline const QString threePerEmSpace = QStringLiteral("\u2004");
inline const QString fourPerEmSpace = QStringLiteral("\u2005");
inline const QString sixPerEmSpace = QStringLiteral("\u2006");
inline const QString figureSpace = QStringLiteral("\u2007");
inline const QString punctuationSpace = QStringLiteral("\u2008");
inline const QString thinSpace = QStringLiteral("\u2009");

// The text between double quotation marks, or between apostrophes.
QString quoted(const QString &text);
QString singleQuoted(const QString &text);

// The size of the text drawn in the font; with rounding, each side up to the next whole pixel.
QSizeF size(const QString &text, const QFont &font, bool roundedUp);

// The text drawn into a side × side image (transparent elsewhere), 2 points lower than centred on
// its line box, at the given device pixel ratio.
QImage image(const QString &text, int side, qreal devicePixelRatio = 1.0);

} // namespace murvane::TextUtilities
