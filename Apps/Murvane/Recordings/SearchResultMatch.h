// Where a search query matched a recording, as a search result card labels it, and the order and
// outline of the card's tags.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace murvane::Recordings {

enum class MatchField { title, tag, description, transcript };

// "Title", "Tag", "Description", "Transcript".
QString matchFieldLabel(MatchField field);
// Every word of the trimmed query (case-insensitive, the user's locale) in the title; else all in
// one single tag; else all in the summary; else the transcript (found on content the preview does
// not carry). No words: the title.
MatchField matchField(const QString &title, const std::optional<QStringList> &tags,
                      const std::optional<QString> &summary, const QString &query);
// Shortest first; tags of equal length keep their order.
QStringList tagsInCardOrder(const QStringList &tags);
// The tag holds the whole trimmed query as one phrase.
bool isTagOutlined(const QString &tag, const QString &query);

} // namespace murvane::Recordings
