// Sentences of a transcript's words: where one ends, and which speaker a sentence's first words,
// heard outside every turn, go to.
#pragma once

#include <QList>
#include <QString>

#include <algorithm>

namespace murvane::Sentences {

// Whether the text ends a sentence: its last mark, after any closing quotes and brackets, is a full
// stop, a question or an exclamation mark or an ellipsis.
inline bool endsSentence(const QString &text)
{
    static const QString closing = QStringLiteral("\"')]}\u2019\u201D\u00BB");
    static const QString ends = QStringLiteral(".?!\u2026\u3002\uFF1F\uFF01");
    qsizetype at = text.size();
    while (at > 0 && (text.at(at - 1).isSpace() || closing.contains(text.at(at - 1))))
        --at;
    return at > 0 && ends.contains(text.at(at - 1));
}

// The words no turn holds at the start of a sentence (in a pause, or where a turn begins late) go
// with the rest of their sentence: they take the speaker of the first word after them in the
// sentence that a turn holds. The diarization says nothing of who spoke them, and the previous
// word's speaker would cut the sentence between two speakers ("It" | "can. I just need..."). A
// word gives its text through `text`, says whether a turn holds it through `heard`, and takes
// another's speaker through `join(word, from)`.
template <typename Word, typename Text, typename Heard, typename Join>
void openingsJoinTheirSentence(QList<Word> &words, Text text, Heard heard, Join join)
{
    for (qsizetype first = 0; first < words.size();) {
        qsizetype end = first;
        while (end < words.size() && !endsSentence(text(words[end])))
            ++end;
        end = std::min(end + 1, words.size());
        qsizetype held = first;
        while (held < end && !heard(words[held]))
            ++held;
        if (held < end)
            for (qsizetype i = first; i < held; ++i)
                join(words[i], words[held]);
        first = end;
    }
}

} // namespace murvane::Sentences
