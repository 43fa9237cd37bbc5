// The formatted text of AI notes: segments with annotations turned into our attributed text, and
// attributed text turned into a QTextDocument built run by run (never from HTML or Markdown, so a
// "<b>" or an image in a note stays the characters it is). Links reach the desktop only for http,
// https and mailto.
#pragma once

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"
#include "MurvaneExtensions/AttributedString.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

class QTextDocument;

namespace murvane::NoteRenderer {

using Segment = Authorized::MurvaneAnalysis::RichTextSegment;

// Attribute keys of our own beside AttributedString's: a solid underline or strike line in the
// text's colour (Boolean true).
inline const QString underlineKey = QStringLiteral("NSUnderline");
inline const QString strikethroughKey = QStringLiteral("NSStrikethrough");

// The segments one after the other: each segment's Markdown read by our inline parser, its
// annotations laid over the whole segment, its edge whitespace kept unstyled.
AttributedString attributedString(const QList<Segment> &segments);
void appendSegment(const Segment &segment, AttributedString &into);
// "[label](target)" pieces as linked labels, the rest as plain text.
AttributedString linkedPlainText(const QString &text);
// "red", "blue", "green" (any case) and "#rrggbb"; anything else the primary text colour.
QColor segmentColor(const QString &name);
std::optional<QColor> hexColor(const QString &text);

// Only these schemes are handed to the desktop; any other link stays text.
bool isOpenableLink(const QUrl &url);
// A clicked link value (a URL, or a text that forms one): opened through the workspace when its
// scheme is openable. True in every case, so the click counts as handled.
bool openNoteLink(const QVariant &value);

struct TextStyle
{
    QFont font;
    QColor color;
    qreal lineSpacing = 0;
};
// The attributed text as a document of character formats: intents as weight, italics, strike and
// a fixed-pitch face, our colours and lines, openable links as anchors in the accent colour.
std::unique_ptr<QTextDocument> textDocument(const AttributedString &text, const TextStyle &style);
// Plain text in one format.
std::unique_ptr<QTextDocument> plainDocument(const QString &text, const TextStyle &style);

} // namespace murvane::NoteRenderer
