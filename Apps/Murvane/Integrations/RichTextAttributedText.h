// Rich-text segments of the AI notes as attributed text: each segment's own Markdown parsed, its
// annotation applied to the whole segment, the whitespace at its ends kept.
#pragma once

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"
#include "MurvaneExtensions/AttributedString.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace murvane::Authorized {

// Display attributes of annotations (a solid line, no colour of its own: the value 1).
namespace RichTextKey {
inline const QString strikethroughStyle = QStringLiteral("NSStrikethrough");
inline const QString underlineStyle = QStringLiteral("NSUnderline");
} // namespace RichTextKey

AttributedString attributedText(const QList<MurvaneAnalysis::RichTextSegment> &segments);
// "[label](address)" made links; everything else plain. The fallback when Markdown does not parse.
AttributedString linkedText(const QString &text);

} // namespace murvane::Authorized

namespace murvane::AnnotationColor {
// "red", "blue", "green" in any case, else "#RRGGBB", else the application's text colour.
QColor color(const QString &annotationColor);
// "#RRGGBB" after trimming spaces and tabs; nothing otherwise.
std::optional<QColor> fromHex(const QString &hex);
} // namespace murvane::AnnotationColor
