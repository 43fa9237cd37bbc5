// Segments as a recognizer hears them, written as tables of words with their times, and their texts.
#pragma once

#include <MurvaneTranscription/TranscriptionTypes.h>

#include <QStringList>

#include <optional>
#include <tuple>

namespace murvane::test {

// One segment of the words (text, start, end in seconds), heard by the decoding window that began
// at `window` when one is given.
inline TranscriptSegment heardSegment(const QList<std::tuple<const char *, double, double>> &words,
                                      std::optional<double> window = std::nullopt)
{
    TranscriptSegment segment;
    segment.words = QList<WordTimingInfo>();
    for (const auto &[word, start, end] : words) {
        segment.words->append({QString::fromUtf8(word), start, end, std::nullopt});
        segment.text += QString::fromUtf8(word);
    }
    segment.text = segment.text.trimmed();
    segment.timestamp = std::get<1>(words.first());
    segment.startTime = segment.timestamp;
    segment.endTime = std::get<2>(words.last());
    segment.duration = *segment.endTime - segment.timestamp;
    segment.windowStart = window;
    return segment;
}

// The segments' texts, in order, each apart from the next by " | ".
inline QString heardTexts(const QList<TranscriptSegment> &segments)
{
    QStringList texts;
    for (const TranscriptSegment &segment : segments)
        texts << segment.text;
    return texts.join(QStringLiteral(" | "));
}

} // namespace murvane::test
