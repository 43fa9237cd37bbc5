// Diarization error rate of hypothesis turns against reference turns, scored on a 10 ms grid with
// a collar around every reference boundary and the best one-to-one mapping of speakers.
#pragma once

#include "MurvaneDiarization/DiarizationTypes.h"

#include <QList>

namespace murvane::test {

struct DiarizationScore
{
    double referenceSpeech = 0; // seconds scored
    double missed = 0;
    double falseAlarm = 0;
    double confusion = 0;

    double errorRate() const { return referenceSpeech > 0 ? (missed + falseAlarm + confusion) / referenceSpeech : 0; }
};

// `collar` seconds on each side of every reference turn boundary are not scored (0.25 s is the
// usual evaluation setting). Overlapping reference turns are allowed.
DiarizationScore scoreDiarization(const QList<DiarizationSegment> &reference,
                                  const QList<DiarizationSegment> &hypothesis, double collar = 0.25);

// The speaker of the reference turn that holds `time`, or in a pause the speaker of the nearest
// turn edge (empty without turns): whose a word is, by its midpoint.
QString voiceAt(double time, const QList<DiarizationSegment> &reference);

} // namespace murvane::test
