// Words of two hearings compared as said: case, punctuation and a number's spelling ("3", "three")
// make no other word; and a decoding window's first words that say again what the window before it
// ended with, where it ended, are that window's words heard twice.
#pragma once

#include "MurvaneTranscription/TranscriptionTypes.h"

#include <QList>
#include <QString>

namespace murvane::SpokenWords {

// A word as said: its letters and digits in lower case, a number said in words as its digits
// ("Forty," -> "40", "twenty-one" -> "21", "3." -> "3").
QString key(const QString &word);
// Whether the key is a number's digits.
bool isNumber(const QString &key);

// A second hearing of a word starts within this much of the first's end, or within either's length.
inline constexpr double nearSeconds = 0.3;
// Whether `later` (the same word by its key) starts close enough after `earlier` ends to be it
// heard again: within `nearSeconds` or within one of the two words' lengths, whichever is longest.
bool heardAgainAfter(const WordTimingInfo &earlier, const WordTimingInfo &later);

// The segment made of `words`, some of its own: its text and times theirs. Whisper's words carry
// their leading space; the streaming recognizer's carry none.
void keepOnly(TranscriptSegment &segment, QList<WordTimingInfo> words);

// One hearing's segments (in order, each with the start of the decoding window that heard it)
// without the words a window resumed on and heard again: at each window's start, its first words
// that say the last words of the window before, starting where those ended, are one saying. The
// copy with time of its own is kept (a window's last words timed to no length at its end are the
// model's reading ahead, and the next window hears them).
QList<TranscriptSegment> withoutWindowRepeats(QList<TranscriptSegment> segments);

} // namespace murvane::SpokenWords
