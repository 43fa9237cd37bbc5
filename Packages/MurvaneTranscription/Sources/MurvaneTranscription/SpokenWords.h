// Words of two hearings compared as said: case, punctuation and a number's spelling ("3", "three")
// make no other word; and a decoding window's first words that say again what the window before it
// ended with, where it ended, are that window's words heard twice.
#pragma once

#include "MurvaneTranscription/TranscriptionTypes.h"

#include <QList>
#include <QString>

#include <optional>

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
// Whether two numbers of two hearings are one number read out where one hearing stops and the other
// goes on: their times overlap (the digits of two numbers are not said over each other), or the
// later starts right after the earlier (see `heardAgainAfter`) with the other's first digits, two at
// least ("3318" then "331882"; not "4" then "40").
bool oneNumberRead(const WordTimingInfo &earlier, const WordTimingInfo &later);

// Where one hearing ended and the next resumed (a decoding window after the one before, a chunk
// after its seam): the run of the resumed hearing's first words that says again a run of the ended
// one's last words, `endedFrom` being where that run begins in `ended`. The words match as said and
// the resumed copy is the same sound: it starts where the ended copy ends (`heardAgainAfter`), or
// before the ended hearing's last word ends (it lies in audio that hearing gave words to: "you can |
// you follow", the run's last word not heard again), or it has no time of its own (half of it lies
// inside another word that began where the ended hearing stopped: "the | the factory" with the second
// "the" timed inside "factory"). A word said again later, with time of its own, is another saying.
struct ResumedRepeat
{
    qsizetype endedFrom = 0;
    qsizetype count = 0;
};
inline constexpr qsizetype longestResumedRun = 4;
std::optional<ResumedRepeat> resumedRepeat(const QList<WordTimingInfo> &ended, const QList<WordTimingInfo> &resumed);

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
