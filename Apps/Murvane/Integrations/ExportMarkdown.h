// A recording's AI notes as Markdown: the summary that is copied and sent to Craft, the notes
// alone, and the document with front matter that goes into an Obsidian vault. Functions of the
// recording's current values and of the action items the user ticked.
#pragma once

#include "Murvane/Recordings/RecordingUIModel.h"

#include "MurvaneAPI/Authorized/MurvaneAnalysisBlock.h"

#include <QList>
#include <QSet>
#include <QString>

namespace murvane::MurvaneModelsUI {

QString markdownSummary(const Recording &recording);
QString notesMarkdown(const Recording &recording);
// The vault's document: front matter, the summary, the user's own notes (each a "[!NOTE]" callout,
// whatever the switches), key topics, action items, the transcript and the link back.
QString markdownDocument(const Recording &recording, bool includeSummary, bool includeTranscript,
                         bool includeActionItems);

// Each block at depth 0, joined with blank lines. A task whose block id is in `doneTaskIds` is
// written ticked.
QString markdown(const QList<Authorized::MurvaneAnalysis::Block> &blocks, const Analysis::Speakers &speakers,
                 const QSet<QString> &doneTaskIds = {});
QString markdown(const Authorized::MurvaneAnalysis::Block &block, const Analysis::Speakers &speakers, int depth,
                 const QSet<QString> &doneTaskIds = {});

// The duration text of the front matter: "1m" (at least), "2h", "1h 5m".
QString frontMatterDuration(double seconds);
// A YAML double-quoted scalar: backslash, double quote and every character YAML does not allow
// bare (control characters, line and paragraph separators, the byte-order mark) escaped, so no
// value can end the scalar, add keys or close the front matter.
QString yamlQuoted(const QString &value);

} // namespace murvane::MurvaneModelsUI

namespace murvane::Authorized {
// Inline Markdown of segments: code, else strikethrough, italic and bold markers; no escaping.
QString joinedMarkdown(const QList<MurvaneAnalysis::RichTextSegment> &segments);
} // namespace murvane::Authorized
