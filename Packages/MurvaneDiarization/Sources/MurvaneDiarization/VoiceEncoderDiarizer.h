// Our diarizer with a trained voice encoder, one pipeline of named stages:
//   1. speech runs (`speechRuns`): where the speech detector hears a voice;
//   2. utterances (`splitAtPauses`): the runs cut at the pauses where no voice is heard;
//   3. windows (`placeWindows`): 1.2 s every 0.4 s, over each utterance, and over each whole run
//      (the second placement, `WindowPlacement::wholeRuns`, used where people speak for several
//      seconds at a time: chosen in stage 8);
//   4. embeddings (`embedWindows`): each window's samples set to one level and embedded by the
//      encoder, a window both placements share embedded once;
//   5. linkage (`clusterWindows`): average linkage on the cosine with one threshold, a cluster
//      kept as a speaker by its evidence;
//   6. HMM (`reassignWindows`): each window's speaker over all the windows in time;
//   7. turns: each frame's speaker from the windows covering it, the turns finished;
//   8. placement: the utterances' result measures how often the speaker changes from one
//      utterance to the next (`turnTakingRate`); under `kQuickTurnTaking` a minute the whole
//      runs' windows decide (`diarizeOverRuns`), where they find the utterances' count, or fewer
//      by joining speakers that seldom hand over to each other (`runsStand`);
//   9. flag: whether the result is in doubt.
// The classical diarizer (ClassicalDiarizer.h) is the alternative where no encoder is chosen or none
// loads; this pipeline shares only the front end with it (SpeechRuns.h).
#pragma once

#include "MurvaneDiarization/OfflineDiarizer.h"
#include "MurvaneDiarization/SpeakerTurns.h"
#include "MurvaneDiarization/SpectralFeatures.h"
#include "MurvaneDiarization/SpeechRuns.h"
#include "MurvaneDiarization/VoiceEncoder.h"

#include <MurvaneWhisper/SampleSource.h>

#include <functional>
#include <optional>
#include <vector>

namespace murvane::diarization {

inline constexpr double kPieceLevelDbfs = -25.0; // every run's level before the mel
inline constexpr float kVoiceMergeDistance = 0.36f; // cosine distance below which two clusters are one voice
inline constexpr int kShortestClusteredFrames = 70; // a window under 0.7 s is assigned a speaker, never clustered into one
inline constexpr double kLeastSpeakerShare = 0.02; // a speaker holding this share of the speech...
inline constexpr double kLeastSpeakerSeconds = 3.0; // ...and this much of it is sizable whatever else
inline constexpr double kLeastEvidenceSeconds = 1.0; // a smaller speaker is kept when heard this long...
inline constexpr int kLeastEvidencePlaces = 2; // ...in this many places apart
inline constexpr int kReassignmentRounds = 4;
inline constexpr int kWindowFrames = 120; // windows of 1.2 s...
inline constexpr int kWindowStepFrames = 40; // ...start every 0.4 s
inline constexpr double kStayProbability = 0.6; // a speaker kept from one window to the next...
inline constexpr int kLongestHeldPauseFrames = 100; // ...inside a piece and across a pause up to 1 s

// Stage 1, speech runs (`speechRuns`, SpeechRuns.h), is the one both diarizers start from.

// The runs as the pieces the windows slide over.
[[nodiscard]] std::vector<SpeechPiece> runPieces(const std::vector<SpeechRegion> &runs);

// The utterances the windows slide over: the speech detector bridges pauses up to 0.3 s, so a run
// can hold many turns of a word or two, and a window of 1.2 s across such a pause holds two people
// (every window then sounds like the meeting's mean voice). The runs are cut where no voice is
// heard for `kTurnPauseFrames` (a pause between the words of one turn is shorter), so that no
// window holds both sides of a pause.
inline constexpr int kTurnPauseFrames = 15; // a pause this long where no voice is heard may end a turn

// The runs cut in the middle of every pause of `pauseFrames` or more inside them where no voice is
// heard (`heard`, per frame); each piece keeps its run as its region.
[[nodiscard]] std::vector<SpeechPiece> splitAtPauses(const std::vector<SpeechPiece> &runs, const std::vector<char> &heard,
                                                     int pauseFrames);

// Stage 3, windows: windows of 1.2 s every 0.4 s over each piece (an utterance, or a whole run),
// the last one ending at the piece's end (a shorter piece is one window of its own frames). Each
// window owns the frames of its piece nearer its centre than any other window's. A window under
// 0.7 s, or one straddling one of `changes`, is not clustered: the reassignment places it.
struct VoiceWindows
{
    std::vector<FrameSpan> spans; // in time order
    std::vector<int> run; // the run each window lies in
    std::vector<FrameSpan> owned; // the frames each window speaks for
    std::vector<char> clustered; // whether the window takes part in the clustering
    std::vector<float> embeddings; // [windows][256]
    bool freeAcrossPieces = false; // the speaker may change freely from one piece to the next (utterances of short turns)
    [[nodiscard]] std::size_t size() const { return spans.size(); }
};
[[nodiscard]] VoiceWindows placeWindows(const std::vector<SpeechPiece> &runs, const std::vector<int> &changes = {});

// Stage 4, embeddings: one unit-length embedding per window, each run's samples set to -25 dBFS
// before its mel. The windows go to the encoder `windowsAtOnce` at a time (a multiple of its batch
// of 32), each run's samples read and its mel made for the first of them and freed after its last.
inline constexpr std::size_t kWindowsEncodedAtOnce = 32 * 40;
void embedWindows(const VoiceEncoderModel &model, const whisper::SampleSource &samples,
                  const std::vector<SpeechPiece> &runs, VoiceWindows &windows,
                  std::size_t windowsAtOnce = kWindowsEncodedAtOnce);

// Stage 5, linkage: average linkage on the cosine distance, merging while the closest pair of
// clusters lies nearer than `threshold` (or down to an exact count, or no further than the most
// allowed); labels 0.. in order of first row.
[[nodiscard]] std::vector<int> averageLinkage(const std::vector<float> &embeddings, int dims, float threshold,
                                              std::optional<int> exactCount, std::optional<int> mostCount);

// A cluster is a speaker by its evidence: one holding `sizableFrames` or more, or one whose rows own
// `evidentFrames` or more in at least `kLeastEvidencePlaces` places apart (rows in time order whose
// spans do not overlap the one before: a person heard more than once, however briefly). The rows of the others go to the nearest kept speaker's centroid (where none
// has the evidence, the largest stays). Labels are compacted.
struct ClusterEvidence
{
    int sizableFrames = 0;
    int evidentFrames = 0;
};
void keepEvidentClusters(const std::vector<float> &embeddings, int dims, const std::vector<int> &ownedFrames,
                         const std::vector<FrameSpan> &spans, ClusterEvidence evidence, std::vector<int> &labels);

// Stage 6, HMM: an HMM over the windows in time, one state per speaker. A window's
// emission is its cosine to the speaker's centroid (weighed by its length: a short window says
// less); from one window to the next the speaker stays with `kStayProbability` inside a piece and
// across a pause up to 1 s between runs, and changes freely after a longer pause and from one
// utterance to the next (`freeAcrossPieces`). Posteriors by
// forward-backward; centroids and the speakers' shares re-estimated from them for
// `kReassignmentRounds` rounds; a speaker whose posterior mass owns less than `leastFrames` frames
// is dropped, and so is the smaller of two speakers whose windows (each given its likeliest
// speaker) end with centroids nearer than `kSameVoiceDistance` (unless `keepEvery`, an exact
// count). `initial` holds a speaker for each clustered window, -1 for the rest.
inline constexpr double kSameVoiceDistance = 0.12; // cosine distance of two centroids of one voice
struct Reassignment
{
    std::vector<int> labels; // each window's speaker, 0.. in order of first window
    std::vector<double> posteriors; // [windows][speakers], the speakers in the labels' order
    std::vector<double> movedShare; // each speaker's share of frames whose window the HMM moved from its cluster
    int dropped = 0; // speakers the reassignment dropped
    [[nodiscard]] int speakers() const { return int(movedShare.size()); }
};
[[nodiscard]] Reassignment reassignWindows(const VoiceWindows &windows, const std::vector<int> &initial,
                                           int leastFrames, bool keepEvery);

// Every frame covered by a window takes the speaker with the highest summed posterior of the
// windows covering it; -1 elsewhere.
[[nodiscard]] std::vector<int> frameSpeakers(const FrameFeatures &features, const VoiceWindows &windows,
                                             const Reassignment &reassigned);

// The turns of the frame labels: a pause inside one speaker's speech up to `bridgeSeconds` joins its
// turn; the turns finished (finishTurns: widened into the sound around their voice, one too brief
// for a word given to its neighbour, and those of one speaker that then meet joined).
[[nodiscard]] std::vector<SpeakerTurn> assignTurns(const FrameFeatures &features, const std::vector<int> &frameLabels,
                                                   double bridgeSeconds);

// The windows a result came from (stage 8).
enum class WindowPlacement { utterances, wholeRuns };

// Stage 9, flag: whether the result is in doubt, weighed on the final posteriors (with no count
// given). The evidence (which of it raises the flag: kSeldomHandover):
// - more than half of one speaker's frames end less sure of their speaker than 0.8 (the first
//   pass's windows, or the short windows where the frames were refined). Voices told apart right
//   keep it under about 47 % even in turns of a second, where every speaker is unsure near every
//   change, or for a person heard only in short answers; a speaker made of two voices, or a ghost
//   carved out of one, holds more. Weighed per speaker: a small wrong speaker is a small share of
//   the whole speech, which the share over all the frames missed.
// - one speaker's clustered windows lie 0.20 or more (mean cosine distance) from their centroid:
//   one voice's windows lie 0.11-0.18 from it, whatever is said; two or three voices in turns of a
//   second, blurred into one speaker by windows longer than the turns, lie farther.
// - one speaker's clustered windows, split in two, take turns: over at least 10 changes from one
//   utterance to the next, the half changes at 70 % of them or more. Two people in one-word turns
//   joined as one speaker change halves at 90 % of 20 changes; one voice's halves follow what is
//   said and change at half of them at most over 10 changes or more (over fewer, a few changes by
//   chance read as turns: 6 of 7, 5 of 5).
// - the refinement found a speaker in the short windows alone: such a speaker rests on a few
//   windows of 0.8 s, and on recorded people every result with one put the speech of some reader
//   on the wrong speaker (a piece of a voice the first pass had, or two voices joined elsewhere).
// The share of frames the HMM moved from their cluster is kept as evidence but no longer flags: a
// person who answers in single words has 40 % of their clustered frames moved, and is told apart
// right.
inline constexpr double kSurePosterior = 0.8;
inline constexpr double kUnsureShare = 0.5;
inline constexpr double kSpreadSpeaker = 0.20;
inline constexpr int kLeastUtteranceChanges = 10;
inline constexpr double kTakingTurns = 0.70;
// The two nearest speakers of the final result (their centroids' cosine distance) are weighed too,
// but raise nothing: within 0.14 they were a wrong result on other recordings, but two alike
// readers told apart right in a room under noise lie 0.12-0.14 apart, and on the bench's recorded
// people a raise there was right once in seven.
inline constexpr double kNearSpeakers = 0.14;
// What raises the flag, weighed on recorded people (a fitted and a held-out half of the bench's
// meetings, and shared meetings of recorded readers): the spread above; the halves of a single
// speaker taking turns (two people joined as one); a speaker the refinement found; and, of three
// speakers or more, the two nearest handing over to each other at under a quarter of the changes
// that touch them while 15 % or more of one speaker's frames are unsure (one voice cut in two whose
// halves each take turns with the others, or a third speaker made of two people's mix: 16-50 % on
// recorded people; four synthetic voices of uneven shares, told apart right and never handing over
// between the nearest two, keep it at 11 %); and 44 % or more of all the speech frames unsure (two
// people in a room whose noise lies 10 dB under them, their speech partly on the wrong speaker:
// 45-67 %, where every row told apart right stayed at 44 % or less, a noisy room's right ones
// among them). Under that the share of unsure frames raised the flag on as many right rows as
// wrong ones (three people of uneven shares, a reader in a room), and the halves of one of several
// speakers taking turns did too; one speaker over the whole runs where the utterances found two
// (the runs refused) was two people under noise six times and two alike voices told apart right
// twice.
inline constexpr double kSeldomHandover = 0.25;
inline constexpr double kSomewhatUnsure = 0.15;
inline constexpr double kMostlyUnsure = 0.44;
// One speaker's part of the evidence.
struct SpeakerDoubt
{
    double share = 0; // of the speech frames
    double unsure = 0; // of its frames, the share less sure than kSurePosterior
    double spread = 0; // mean cosine distance of its clustered windows to their centroid
    int windows = 0; // its clustered windows
    double halvesApart = 0; // its clustered windows split in two: the halves' centroids' cosine distance
    double smallerHalf = 0; // the smaller half's share of its windows
    int utteranceChanges = 0; // of its clustered windows in time, the neighbours in different utterances...
    double halfChanges = 0; // ...and the share of them in different halves
};
struct DoubtEvidence
{
    int speakers = 0; // the count found
    double movedShare = 0; // the largest share of one speaker's frames the HMM moved
    double unsureShare = 0; // the share of the speech in windows whose best posterior is under kSurePosterior
    double closestSpeakers = 2; // cosine distance between the two nearest speakers' centroids (2: one speaker)
    double refinedShare = 0; // the share of the speech whose speaker the frames' refinement changed
    double unsureFrames = 0; // the share of the speech frames whose final posterior is under kSurePosterior
    int added = 0; // speakers the refinement found in short windows
    double unsureSpeaker = 0; // the largest share of one speaker's final frames less sure than kSurePosterior
    double spread = 0; // the largest mean cosine distance of one speaker's clustered windows to their centroid
    double takingTurns = 0; // the largest share of halfChanges of a speaker with kLeastUtteranceChanges or more
    double turnTakingRate = 0; // the utterances' changes of speaker inside runs, per minute (stage 8)
    int runSpeakers = 0; // the count over whole runs, where their windows were asked for (0: not)
    int utteranceSpeakers = 0; // ...and the utterances' count beside it
    double joinedChanges = 1; // ...and the share of the joined speakers' changes between them (runsStand)
    double nearestHandover = 1; // of the changes touching the result's two nearest speakers, the share between them
    WindowPlacement placement = WindowPlacement::utterances; // the windows the result came from
    std::vector<SpeakerDoubt> perSpeaker;
    bool countGiven = false;
    // The evidence that raises the flag (kSeldomHandover says which and why).
    [[nodiscard]] bool raisedByEvidence() const
    {
        return spread >= kSpreadSpeaker || (speakers == 1 && takingTurns >= kTakingTurns) || added > 0
                || (speakers >= 3 && nearestHandover < kSeldomHandover && unsureSpeaker >= kSomewhatUnsure)
                || unsureFrames >= kMostlyUnsure;
    }
    // What the two nearest speakers alone would say (weighed by the bench, not raised).
    [[nodiscard]] bool raisedByNearSpeakers() const { return closestSpeakers < kNearSpeakers; }
    [[nodiscard]] bool inDoubt() const { return !countGiven && raisedByEvidence(); }
};
[[nodiscard]] DoubtEvidence weighDoubt(const VoiceWindows &windows, const Reassignment &reassigned, bool countGiven);

// The runs of a recording and their windows' embeddings (stages 1 to 4): what the linkage starts
// from.
struct EncodedSpeech
{
    std::vector<SpeechRegion> runs;
    std::vector<char> heard;
    std::vector<SpeechPiece> pieces; // the windows' pieces: the runs' utterances (splitAtPauses)
    std::vector<int> changes; // changes the refinement works around (none in the program)
    VoiceWindows windows; // over each utterance
    std::vector<SpeechPiece> wholeRuns; // the runs as pieces (runPieces)
    VoiceWindows runWindows; // over each whole run
    std::size_t sharedRunWindows = 0; // run windows whose embedding is an utterance window's
};
// Stages 1 to 3: the runs, their utterances, the windows of both placements.
[[nodiscard]] EncodedSpeech windowsOf(const FrameFeatures &features, const OfflineDiarizerConfig &config);
// Stage 4 over the utterances' windows: their embeddings.
void encodePlacedWindows(const VoiceEncoderModel &model, const whisper::SampleSource &samples, EncodedSpeech &speech);
// Stage 4 over the windows over whole runs, a window of a run that is one utterance (the same span
// of the same samples, set to the same level, in both placements) copied from the utterance's.
void encodeRunWindows(const VoiceEncoderModel &model, const whisper::SampleSource &samples, EncodedSpeech &speech);
[[nodiscard]] bool runWindowsEmbedded(const EncodedSpeech &speech);
// The windows over whole runs, embedded when first asked (stage 8 asks only where the people speak
// for several seconds at a time).
using RunWindowSource = std::function<const VoiceWindows &()>;

// Stage 8, placement. Where people take turns of about a second, a window over a whole run holds
// two of them, and the windows over each utterance decide; where they speak for several seconds at
// a time, the windows over whole runs join the halves of one voice that the utterances' pauses cut
// apart. Told apart by the utterances' own result: how often its speaker changes from one
// utterance window to the next inside one run, per minute of speech.
inline constexpr double kQuickTurnTaking = 25.0; // changes a minute at which the utterances decide
// Over whole runs, a speaker is kept (each plus its share of the change) across a pause of up to 1 s
// between two runs, across an utterance's edge inside a run and inside an utterance. The edge
// inside a run keeps the speaker more than the pause between runs: under loud room noise the
// detector bridges pauses, and at 0.2 (the pause's) an utterance of about a second that ends a
// run went to the person before (two people, noise 10 dB under: 3.3 % of the speech wrong, 0.0 % at
// 0.4-0.5, every other meeting of recorded readers the same; at 0.6 another of them lost).
inline constexpr double kPauseStay = 0.2;
inline constexpr double kEdgeStay = 0.4;
inline constexpr double kInsideStay = 0.8;
inline constexpr float kNearerCentroid = 0.05f; // an utterance window takes another speaker nearer by this
inline constexpr double kLeastRunSpeakerSeconds = 2.5; // a speaker of the whole runs holding less is none

// Whether the whole runs' result (`runSpeakers`) replaces the utterances' (`utteranceSpeakers`):
// where it finds as many speakers, or fewer where the utterances' speakers it joins seldom hand
// over to each other (`joinedChanges`, joinedChangeShare, under `kJoinedChangesOfOneVoice`). One
// voice the utterances' pauses cut in two has halves that each take turns with the other people and
// hardly ever with each other (15-31 % of their changes on recorded people); two people the runs'
// windows join hand over to each other as often as to anyone (71 %, three readers as two), and a
// single speaker over the runs where the utterances found more is all of them (100 %). More
// speakers than the utterances found is a voice the runs' windows cut again.
inline constexpr double kJoinedChangesOfOneVoice = 0.5;
[[nodiscard]] bool runsStand(int runSpeakers, int utteranceSpeakers, double joinedChanges);

// Of the changes of speaker in `frameLabels` (frames without a speaker passed over) that touch `a`
// or `b`, the share from one of them to the other; 1 where none touches them.
[[nodiscard]] double handoverShare(const std::vector<int> &frameLabels, int a, int b);

// Of the changes of speaker in `utteranceLabels` (per frame, in time; frames without a speaker passed
// over) that touch a speaker `runLabels` joins with another (each utterance speaker taken as the run
// speaker holding most of its frames), the share between two of the joined ones; 1 where none
// touches one.
[[nodiscard]] double joinedChangeShare(const std::vector<int> &utteranceLabels, const std::vector<int> &runLabels);

// Changes of speaker between consecutive windows (`labels`) of different utterances of one run (or
// of runs up to 1 s apart, where the detector did not bridge the pause), per minute of the speech
// the windows own; 0 without speech. Counted inside one run alone, two recorded people in turns of
// about a second 0.3 s apart measured under the rate and the runs' windows put 3.7 % of their
// speech on the wrong speaker.
[[nodiscard]] double turnTakingRate(const VoiceWindows &windows, const std::vector<SpeechPiece> &utterances,
                                    const std::vector<int> &labels);
[[nodiscard]] WindowPlacement placementFor(double turnTakingRate);

// The probability, before each window over whole runs, that the speaker stays (plus its share of a
// change): `kEdgeStay` where an utterance edge lies between the centres of the window and the one
// before, `kPauseStay` where the two lie in runs up to 1 s apart, `kInsideStay` inside an utterance,
// and -1 (every speaker as likely) after a pause over 1 s. The first window's entry is -1.
[[nodiscard]] std::vector<double> runWindowStays(const VoiceWindows &runWindows,
                                                 const std::vector<SpeechPiece> &utterances);

// The HMM of stage 6 from given centroids (`initialCentroids`, [speakers][256]) and shares, the
// speaker kept before each window by `stays` (runWindowStays). `initial` (each window's cluster, or
// -1) counts the frames moved. The final centroids (posterior-weighted, in the labels' order) go to
// `finalCentroids` where given.
[[nodiscard]] Reassignment reassignFromCentroids(const VoiceWindows &windows, std::vector<float> initialCentroids,
                                                 std::vector<double> shares, const std::vector<int> &initial,
                                                 const std::vector<double> &stays, int leastFrames, bool keepEvery,
                                                 std::vector<float> *finalCentroids = nullptr);

// The frames of the windows over whole runs that span an utterance edge: each such frame with a
// speaker in `frameLabels` takes the speaker of the utterance window owning it, which is the
// speaker whose frames that window overlaps most, unless another of `centroids` ([speakers][256])
// lies nearer its embedding by more than `kNearerCentroid`.
void followUtteranceWindows(const VoiceWindows &runWindows, const VoiceWindows &utteranceWindows,
                            const std::vector<SpeechPiece> &utterances, const std::vector<float> &centroids,
                            std::vector<int> &frameLabels);

// Speakers with fewer than `leastFrames` frames dropped, the smallest first, never the last one:
// each of their frames goes to the remaining centroid nearest the embedding of the window owning it.
// Returns how many were dropped.
int dropBriefSpeakers(const VoiceWindows &windows, const std::vector<float> &centroids, int leastFrames,
                      std::vector<int> &frameLabels);

// Stages 5 to 7 over the whole runs' windows, the short utterances' own windows (0.7 s up to a
// window's length, in runs of more than one utterance) in the linkage and its evidence; each frame's
// speaker, -1 where none. `centroids` receives the final speakers' centroids over the run windows
// (by the frames each owns), `speakers` their count.
struct RunResult
{
    std::vector<int> frameLabels;
    Reassignment reassigned;
    std::vector<float> centroids;
    int speakers = 0;
    int dropped = 0;
};
[[nodiscard]] RunResult diarizeOverRuns(const EncodedSpeech &speech, const VoiceWindows &runWindows,
                                        const FrameFeatures &features, const OfflineDiarizerConfig &config,
                                        float threshold);

// Off in the program (the bench weighs it), the frames near each change: windows of 1.2 s blur
// turns of a second and hide a short reply inside another's turn, so the frames around every change the HMM made, and
// around every change the classical detector heard, and around each reply alone, are decided again from short windows
// (0.8 s every 0.2 s) by an HMM of their own over each such stretch, its ends held by the speakers around it. Short
// windows there alike among themselves, far from every speaker and heard in two places apart are a speaker of their own
// (a person who only says "Right." now and then).
struct FrameRefinement
{
    int windowFrames = 80; // short windows of 0.8 s...
    int stepFrames = 20; // ...every 0.2 s
    int reachFrames = 80; // the frames this near a change are refined
    double emissionScale = 10.0; // nats per unit of cosine
    double stayProbability = 0.5; // a speaker kept from one short window to the next
    double anchorProbability = 0.9; // the stretch begins and ends with the speaker around it
    float newSpeakerDistance = 0.25f; // short windows clustered at this distance...
    int newSpeakerFrames = 60; // ...are a new speaker when they are this many frames in...
    int newSpeakerPlaces = 2; // ...this many places apart...
    double newSpeakerShare = 0.01; // ...and this share of the speech
    float newSpeakerApart = 0.25f; // ...and their centroid this far from every speaker's
    int shortRunFrames = 150; // a run shorter than this (a reply alone) is refined whole, with its surroundings
    bool clusterAll = true; // the new speakers from all of the stretches' short windows, not only those far from every speaker
    float keptSureness = 2.0f; // a frame the first pass is this sure of keeps its speaker (above 1: none is kept)
    bool enabled = true;
};

// Where people take turns of about a second the utterances' windows decide, and a turn of two
// seconds or more is cut at its inner pauses into utterances whose windows are each weighed alone:
// parts of them fall to another person. Near the changes the short windows decide such frames
// again, but only the frames the first pass is unsure of, only 0.3 s either side and with no
// speaker added (there the short windows of one reader's words find ghosts). On recorded readers
// in such turns this took the worst meeting from 9.4 to 5.3 % of the speech on the wrong speaker,
// every other verdict of recorded and neural voices the same; 0.4 s either side put 1.4 % of a
// meeting of three on the wrong one (none before), and the whole reach (0.8 s) or every frame
// changing up to 8 % of two people's speech.
inline constexpr int kQuickTurnReachFrames = 30;
inline constexpr float kQuickTurnKeptSureness = 0.8f;
[[nodiscard]] FrameRefinement quickTurnRefinement(FrameRefinement refinement);

// The stretches to refine: every change of the frame labels (inside a run or across a pause up to
// 1 s), every change in `changes` and both edges of every run shorter than `shortRunFrames`,
// `reachFrames` either side, inside the runs, joined where they overlap.
[[nodiscard]] std::vector<FrameSpan> refinementRegions(const std::vector<SpeechPiece> &runs,
                                                       const std::vector<int> &frameLabels,
                                                       const std::vector<int> &changes, int reachFrames,
                                                       int shortRunFrames = 0);

// Short windows on each run's grid (`windowFrames` long, every `stepFrames`, the last ending at the
// run's end) whose centre lies in one of `regions` (or all of them, `everywhere`). Not embedded.
[[nodiscard]] VoiceWindows placeShortWindows(const std::vector<SpeechPiece> &runs, const std::vector<FrameSpan> &regions,
                                             int windowFrames, int stepFrames, bool everywhere = false);

// The short windows of `regions`, embedded: the program embeds them when asked; the bench picks
// them from all of a recording's short windows embedded once.
using ShortWindowSource = std::function<VoiceWindows(const std::vector<FrameSpan> &regions)>;
// The program's source: the short windows of the regions placed over `speech`'s runs and embedded
// by `model` from `samples` when asked (all three must outlive it).
[[nodiscard]] ShortWindowSource encodedShortWindows(const VoiceEncoderModel &model, const whisper::SampleSource &samples,
                                                    const EncodedSpeech &speech, const FrameRefinement &refinement = {});

struct RefinedFrames
{
    std::vector<int> labels; // each frame's speaker (the first pass's speakers, then any new one), -1 elsewhere
    std::vector<float> sureness; // each speech frame's posterior of its speaker, 0 elsewhere
    int added = 0; // speakers found in the short windows
    double changedShare = 0; // the share of the speech whose speaker the refinement changed
};
// Each frame near a change refined (`refinement`); no speaker added where the count is given or
// `mostSpeakers` (0: no limit) are found.
[[nodiscard]] RefinedFrames refineNearChanges(const EncodedSpeech &speech, const Reassignment &reassigned,
                                              const std::vector<int> &frameLabels, const ShortWindowSource &shortWindows,
                                              const FrameRefinement &refinement, bool countGiven,
                                              int mostSpeakers = 0);

// Stage 9 over the final frames: the shares of unsure frames, overall and per speaker, and how
// each speaker's clustered windows lie around their centroid.
void weighRefinedDoubt(const VoiceWindows &windows, const Reassignment &reassigned, const RefinedFrames &refined,
                       DoubtEvidence &doubt);

// Stages 5 to 9 over encoded speech, clustered at `threshold`, the frames near the changes refined
// from `shortWindows` (none: the first pass's frames stand), the windows over whole runs those of
// `speech` where embedded, else from `overRuns` (none: the utterances' result stands). Turns scored
// 1, or 0.2 throughout when in doubt.
[[nodiscard]] std::vector<RawDiarizationSegment>
diarizeEncodedSpeech(const EncodedSpeech &speech, const FrameFeatures &features, const OfflineDiarizerConfig &config,
                     float threshold = kVoiceMergeDistance, DoubtEvidence *doubt = nullptr,
                     const ShortWindowSource &shortWindows = {}, const FrameRefinement &refinement = {},
                     const RunWindowSource &overRuns = {});

// What the stages after the windows' placing read of the features: the frame count and each frame's
// level (the turns' edges). The cepstra, bands and pitch are freed.
void keepFrameLevelsOnly(FrameFeatures &features);

// Every stage over one recording; the features are freed down to their levels once the windows are
// placed (keepFrameLevelsOnly).
[[nodiscard]] std::vector<RawDiarizationSegment>
diarizeWithVoiceEncoder(const VoiceEncoderModel &model, FrameFeatures features, const whisper::SampleSource &samples,
                        const OfflineDiarizerConfig &config, DoubtEvidence *doubt = nullptr);

} // namespace murvane::diarization

namespace murvane {

// The diarizer the program runs: with the voice encoder where a checkpoint is chosen (asked for at
// every run, loaded for the run and freed after it), the classical diarizer, unchanged, where none
// is or where it does not load. It needs no model files of its own, as the classical one.
class VoiceEncoderDiarizerToolkit : public DiarizerToolkit
{
public:
    explicit VoiceEncoderDiarizerToolkit(std::function<std::optional<QString>()> modelLocation);

    void prepareModels() override { m_classical.prepareModels(); }
    [[nodiscard]] std::optional<QString> modelFolder() const override { return m_classical.modelFolder(); }
    [[nodiscard]] QStringList requiredModelEntries() const override { return m_classical.requiredModelEntries(); }
    [[nodiscard]] OfflineDiarizerModels loadModels() override { return m_classical.loadModels(); }
    [[nodiscard]] std::vector<RawDiarizationSegment> run(const OfflineDiarizerConfig &config,
                                                         const OfflineDiarizerModels &models,
                                                         const QString &audioFilePath,
                                                         const CancellationFlag &cancellation) override;

private:
    std::function<std::optional<QString>()> m_modelLocation;
    ClassicalDiarizerToolkit m_classical;
};

// Which speaker recognition a run uses with the checkpoint at `location` (none: none chosen), and
// why, in the words the settings show. Loads the checkpoint to tell, and frees it.
struct SpeakerRecognitionInUse
{
    bool voiceEncoder = false;
    QString description;
};
[[nodiscard]] SpeakerRecognitionInUse speakerRecognitionInUse(const std::optional<QString> &location);

} // namespace murvane
