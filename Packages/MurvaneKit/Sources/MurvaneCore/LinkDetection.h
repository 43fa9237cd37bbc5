// Finds web links in free text, caches the results per text (at most 1024 texts), and can compute
// them ahead of time on a queue of its own.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <utility>

namespace murvane::LinkDetection {

// Texts are cut to their first 5000 characters before detection.
inline constexpr qsizetype maxCharacters = 5000;

// URLs made from the matched text itself: a bare address stays without a scheme.
QList<QUrl> urls(const QString &text);
bool containsLink(const QString &text);
// True when the text is exactly one link.
bool isLink(const QString &text);
// The detector's URL (with a scheme) and the match's range in UTF-16 units; not cached.
QList<std::pair<QUrl, std::pair<qsizetype, qsizetype>>> links(const QString &text);
// Fills the cache for the texts on the link-detection queue, then calls back on the main thread.
void prewarm(const QStringList &texts, std::function<void()> completion);

} // namespace murvane::LinkDetection
