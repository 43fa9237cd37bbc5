// The diarizer's stages on speech made in the test: the speech detector under noise, the
// speaker-change detector on two voices with no pause between them, the clustering, and the
// resegmentation.
#include "ConversationFixture.h"
#include "WholeFrameFeatures.h"

#include "MurvaneDiarization/ClassicalDiarizer.h"
#include "MurvaneDiarization/SpeakerModels.h"
#include "MurvaneDiarization/SpectralFeatures.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::diarization;
using namespace murvane::test;

namespace {

struct Spoken
{
    std::vector<float> samples;
    QList<DiarizationSegment> reference;
};

// Two sentences of two voices with `pause` seconds before, between and after them.
std::optional<Spoken> twoVoices(const QString &folder, double pause)
{
    const auto first = synthesise(QStringLiteral("en-us"), kMeetingSentences[0], folder);
    const auto second = synthesise(QStringLiteral("en+f3"), kMeetingSentences[1], folder);
    if (!first || !second || first->empty() || second->empty())
        return std::nullopt;
    Spoken spoken;
    const std::size_t gap = std::size_t(pause * 16000);
    spoken.samples.assign(gap, 0.0f);
    for (const auto *turn : {&*first, &*second}) {
        const double start = double(spoken.samples.size()) / 16000;
        spoken.samples.insert(spoken.samples.end(), turn->begin(), turn->end());
        spoken.reference.append({QString::number(spoken.reference.size()), start,
                                 double(spoken.samples.size()) / 16000});
        spoken.samples.resize(spoken.samples.size() + gap, 0.0f);
    }
    return spoken;
}

} // namespace

TEST(SpeechDetection, KeepsTheQuietSoundsOfEveryTurnUnderNoise)
{
    QTemporaryDir folder;
    const std::optional<Spoken> clean = twoVoices(folder.path(), 1.0);
    if (!clean)
        GTEST_SKIP() << "espeak-ng is not available";
    for (const double snr : {40.0, 10.0}) {
        SCOPED_TRACE(snr);
        std::vector<float> samples = clean->samples;
        addPinkNoise(samples, clean->reference, snr);
        const FrameFeatures features = computeFrameFeatures(samples.data(), samples.size());
        const std::vector<SpeechRegion> regions = detectSpeech(features, {});
        int speech = 0, missed = 0, falseAlarm = 0;
        for (int frame = 0; frame < features.frames; ++frame) {
            const double time = double(frame) / kFrameRate;
            const bool inReference = std::any_of(clean->reference.begin(), clean->reference.end(), [&](const auto &turn) {
                return time >= turn.startTime && time < turn.endTime;
            });
            const bool found = std::any_of(regions.begin(), regions.end(), [&](const SpeechRegion &region) {
                return frame >= region.startFrame && frame < region.endFrame;
            });
            speech += inReference;
            missed += inReference && !found;
            falseAlarm += !inReference && found;
        }
        EXPECT_LE(double(missed) / speech, 0.03);
        // The pauses of a second before, between and after the turns stay mostly silence.
        EXPECT_LE(falseAlarm, 3 * int(0.4 * kFrameRate));
        // Each sentence's short pauses between words do not split it.
        EXPECT_LE(regions.size(), 2u);
    }
}

TEST(SpeakerChanges, FoundWhereTwoVoicesMeetWithoutAPause)
{
    QTemporaryDir folder;
    const std::optional<Spoken> spoken = twoVoices(folder.path(), 0.0);
    if (!spoken)
        GTEST_SKIP() << "espeak-ng is not available";
    const FrameFeatures features = computeFrameFeatures(spoken->samples.data(), spoken->samples.size());
    const std::vector<int> changes = findSpeakerChanges(features, {0, features.frames});
    const int junction = int(spoken->reference[1].startTime * kFrameRate);
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [&](int at) { return std::abs(at - junction) <= 30; }))
            << "nearest change " << changes.front() << " vs junction " << junction;

    // Every piece lies on one side of the junction (give or take 0.3 s).
    for (const SpeechPiece &piece : cutPieces(features, {{0, features.frames}}))
        EXPECT_TRUE(piece.endFrame <= junction + 30 || piece.startFrame >= junction - 30)
                << piece.startFrame << ".." << piece.endFrame;
}

// A short reply in the middle of another voice's speech, with no pause on either side: the
// speakers' mixtures take the frames over one by one, so the reply keeps its own speaker and the
// sentences around it stay whole.
TEST(Resegmentation, GivesAShortReplyBetweenTwoSentencesItsOwnSpeaker)
{
    QTemporaryDir folder;
    const auto first = synthesise(QStringLiteral("en-us"), kMeetingSentences[0], folder.path());
    const auto reply = synthesise(QStringLiteral("en+f3"), QStringLiteral("okay, sure"), folder.path());
    const auto second = synthesise(QStringLiteral("en-us"), kMeetingSentences[2], folder.path());
    const auto other = synthesise(QStringLiteral("en+f3"), kMeetingSentences[1], folder.path());
    if (!first || !reply || !second || !other || reply->empty())
        GTEST_SKIP() << "espeak-ng is not available";
    std::vector<float> samples;
    std::vector<std::pair<int, int>> turns; // first frame, end frame
    for (const auto *turn : {&*first, &*reply, &*second, &*other}) {
        const int start = int(samples.size() / kHopSamples);
        samples.insert(samples.end(), turn->begin(), turn->end());
        turns.emplace_back(start, int(samples.size() / kHopSamples));
    }
    const FrameFeatures features = computeFrameFeatures(samples.data(), samples.size());
    std::vector<int> voiceA, voiceB;
    for (int frame = turns[0].first; frame < turns[0].second; ++frame)
        voiceA.push_back(frame);
    for (int frame = turns[3].first; frame < std::min(features.frames, turns[3].second); ++frame)
        voiceB.push_back(frame);
    const std::vector<SpeakerMixture> speakers = {SpeakerMixture(features, voiceA, 8),
                                                  SpeakerMixture(features, voiceB, 8)};
    const std::vector<int> labels = resegmentFrames(features, {{0, features.frames}}, speakers, 40.0);

    const auto share = [&](std::pair<int, int> turn, int speaker) {
        int own = 0;
        for (int frame = turn.first; frame < turn.second; ++frame)
            own += labels[std::size_t(frame)] == speaker;
        return double(own) / (turn.second - turn.first);
    };
    EXPECT_GE(share(turns[1], 1), 0.7) << "reply of " << turns[1].second - turns[1].first << " frames";
    EXPECT_GE(share(turns[0], 0), 0.8);
    EXPECT_GE(share(turns[2], 0), 0.8);
    // A few flickers at most: the change penalty keeps a sentence from breaking into many turns.
    int changes = 0;
    for (int frame = turns[0].first + 1; frame < turns[2].second; ++frame)
        changes += labels[std::size_t(frame)] != labels[std::size_t(frame - 1)];
    EXPECT_LE(changes, 8);
}

// Two voices a quarter of a second apart: the detector bridges the pause into one region, but the
// pause between two speakers is silence in the turns; the pauses inside each sentence stay speech.
TEST(SpeakerTurns, LeaveThePauseBetweenTwoSpeakersOut)
{
    QTemporaryDir folder;
    const std::optional<Spoken> spoken = twoVoices(folder.path(), 0.25);
    if (!spoken)
        GTEST_SKIP() << "espeak-ng is not available";
    const FrameFeatures features = computeFrameFeatures(spoken->samples.data(), spoken->samples.size());
    OfflineDiarizerConfig config;
    config.numSpeakers = 2;
    const std::vector<RawDiarizationSegment> turns = diarizeFeatures(features, config);
    ASSERT_EQ(turns.size(), 2u);
    const double pauseStart = spoken->reference[0].endTime;
    const double pauseEnd = spoken->reference[1].startTime;
    double covered = 0;
    for (const RawDiarizationSegment &turn : turns)
        covered += std::max(0.0, std::min<double>(turn.endTime, pauseEnd) - std::max<double>(turn.startTime, pauseStart));
    EXPECT_LE(covered, 0.08) << "of a " << pauseEnd - pauseStart << " s pause";
    EXPECT_NE(turns[0].speakerLabel, turns[1].speakerLabel);
}

namespace {

// Frames whose cepstra all come from one distribution, so that only the pitch tells two voices apart.
FrameFeatures framesWithPitch(const std::vector<float> &pitchHz)
{
    FrameFeatures features;
    features.frames = int(pitchHz.size());
    features.pitchHz = pitchHz;
    features.energyDb.assign(pitchHz.size(), -20.0f);
    features.bandDb.assign(pitchHz.size() * kSpeechBands, -30.0f);
    features.cepstra.resize(pitchHz.size() * kCepstra);
    std::uint32_t state = 12345;
    for (float &c : features.cepstra) {
        state = state * 1664525u + 1013904223u;
        c = float(state >> 8) / float(1 << 24) * 2.0f - 1.0f;
    }
    return features;
}

std::vector<int> framesBetween(int from, int to)
{
    std::vector<int> frames;
    for (int f = from; f < to; ++f)
        frames.push_back(f);
    return frames;
}

} // namespace

TEST(SpeakerPitch, FitsTheSpeakersOwnPitchAndBoundsOctaveSlips)
{
    // A low voice (about 110 Hz, a few frames slipping an octave up) and a high one (about 210 Hz);
    // every third frame is unvoiced.
    std::vector<float> pitch(600, 0.0f);
    for (int f = 0; f < 600; ++f)
        if (f % 3 != 0)
            pitch[std::size_t(f)] = (f < 300 ? 110.0f : 210.0f) * (1.0f + 0.02f * float(f % 5 - 2));
    for (int f = 1; f < 300; f += 30)
        pitch[std::size_t(f)] = 220.0f;
    const FrameFeatures features = framesWithPitch(pitch);
    const SpeakerMixture low(features, framesBetween(0, 300), 4);
    const SpeakerMixture high(features, framesBetween(300, 600), 4);

    EXPECT_GT(low.pitchLogLikelihood(112.0f), high.pitchLogLikelihood(112.0f) + 3.0);
    EXPECT_GT(high.pitchLogLikelihood(205.0f), low.pitchLogLikelihood(205.0f) + 3.0);
    // An octave slip costs a bounded amount, however far it lands.
    EXPECT_NEAR(low.pitchLogLikelihood(400.0f), low.pitchLogLikelihood(390.0f), 1e-6);
    EXPECT_GT(low.pitchLogLikelihood(400.0f), -6.0);
    // A frame without pitch speaks for nobody.
    EXPECT_EQ(low.pitchLogLikelihood(0.0f), 0.0);
    EXPECT_EQ(high.pitchLogLikelihood(0.0f), 0.0);

    // Too few voiced frames for a pitch model: every pitch is equally unlikely, never preferred.
    const SpeakerMixture unvoiced(features, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, 1);
    EXPECT_EQ(unvoiced.pitchLogLikelihood(110.0f), unvoiced.pitchLogLikelihood(210.0f));
    EXPECT_LT(unvoiced.pitchLogLikelihood(110.0f), low.pitchLogLikelihood(110.0f));
}

// Two voices whose cepstra cannot be told apart: the pitch alone gives a short reply of the high
// voice inside the low voice's speech its own speaker.
TEST(Resegmentation, TellsVoicesApartByPitchWhereTheCepstraAgree)
{
    std::vector<float> pitch(1200, 0.0f);
    for (int f = 0; f < 1200; ++f) {
        const bool high = f >= 900 || (f >= 400 && f < 480);
        if (f % 4 != 0)
            pitch[std::size_t(f)] = (high ? 215.0f : 115.0f) * (1.0f + 0.03f * float(f % 7 - 3) / 3.0f);
    }
    const FrameFeatures features = framesWithPitch(pitch);
    const std::vector<SpeakerMixture> speakers = {SpeakerMixture(features, framesBetween(0, 300), 4),
                                                  SpeakerMixture(features, framesBetween(900, 1200), 4)};
    const std::vector<int> labels = resegmentFrames(features, {{0, features.frames}}, speakers, 40.0);

    int reply = 0, around = 0;
    for (int f = 400; f < 480; ++f)
        reply += labels[std::size_t(f)] == 1;
    for (int f = 0; f < 900; ++f)
        around += (f < 380 || f >= 500) && labels[std::size_t(f)] == 0;
    EXPECT_GE(reply, 64) << "of 80 frames";
    EXPECT_GE(around, 780 - 20) << "of 780 frames";
}

// A pause between two words of the low voice whose frames fit the high voice better (as noise and
// reverb in a pause can): scored by the mixtures it goes to the high voice; told which frames were
// heard, the pause tells no speaker apart and stays with the low voice's turn around it.
TEST(Resegmentation, LeavesAPauseInsideATurnToTheTurnsSpeakerWhenTold)
{
    constexpr int kPauseStart = 400, kPauseEnd = 460;
    std::vector<float> pitch(1200, 0.0f);
    for (int f = 0; f < 1200; ++f) {
        const bool high = f >= 900 || (f >= kPauseStart && f < kPauseEnd);
        if (f % 4 != 0)
            pitch[std::size_t(f)] = (high ? 215.0f : 115.0f) * (1.0f + 0.03f * float(f % 7 - 3) / 3.0f);
    }
    const FrameFeatures features = framesWithPitch(pitch);
    const std::vector<SpeakerMixture> speakers = {SpeakerMixture(features, framesBetween(0, 300), 4),
                                                  SpeakerMixture(features, framesBetween(900, 1200), 4)};
    std::vector<char> heard(1200, 1);
    std::fill(heard.begin() + kPauseStart, heard.begin() + kPauseEnd, 0);

    struct Case
    {
        const char *name;
        const std::vector<char> *heard;
        int pauseSpeaker;
    };
    for (const Case &c : {Case{"scored by the mixtures", nullptr, 1}, Case{"told what was heard", &heard, 0}}) {
        const std::vector<int> labels = resegmentFrames(features, {{0, features.frames}}, speakers, 40.0, c.heard);
        int pause = 0, around = 0;
        for (int f = kPauseStart; f < kPauseEnd; ++f)
            pause += labels[std::size_t(f)] == c.pauseSpeaker;
        for (int f = 0; f < 900; ++f)
            around += (f < kPauseStart - 20 || f >= kPauseEnd + 20) && labels[std::size_t(f)] == 0;
        EXPECT_GE(pause, 48) << c.name << ": of 60 pause frames";
        EXPECT_GE(around, 800 - 20) << c.name << ": of 800 frames";
        EXPECT_TRUE(std::all_of(labels.begin() + 920, labels.end(), [](int l) { return l == 1; })) << c.name;
    }
}

// A region of the low voice whose quiet ends (a recording's room before and after the voice, 25 dB
// below it) fit the high voice better, as the room of one speaker's recordings can fit another's:
// scored by the mixtures the ends go to the high voice; told that they are quiet ends, they tell no
// speaker apart and stay with the region's voice. A quiet stretch between two words inside the
// region is no end and is still scored.
TEST(Resegmentation, LeavesTheQuietEndsOfARegionToItsVoice)
{
    constexpr int kLeadEnd = 50, kTailStart = 550, kRegionEnd = 600, kWordsGap = 280, kWordsGapEnd = 300;
    std::vector<float> pitch(1200, 0.0f);
    for (int f = 0; f < 1200; ++f) {
        const bool high = f >= 700 || f < kLeadEnd || f >= kTailStart || (f >= kWordsGap && f < kWordsGapEnd);
        if (f % 4 != 0 && (f < kRegionEnd || f >= 700))
            pitch[std::size_t(f)] = (high ? 215.0f : 115.0f) * (1.0f + 0.03f * float(f % 7 - 3) / 3.0f);
    }
    FrameFeatures features = framesWithPitch(pitch);
    for (int f = 0; f < 1200; ++f) {
        const bool quiet = f < kLeadEnd || (f >= kTailStart && f < kRegionEnd) || (f >= kWordsGap && f < kWordsGapEnd);
        features.energyDb[std::size_t(f)] = f >= kRegionEnd && f < 700 ? -120.0f : quiet ? -45.0f : -20.0f;
    }
    const std::vector<SpeechRegion> regions = {{0, kRegionEnd}, {700, 1200}};
    std::vector<char> heard(1200, 1);
    std::fill(heard.begin() + kRegionEnd, heard.begin() + 700, 0);
    const std::vector<SpeakerMixture> speakers = {SpeakerMixture(features, framesBetween(100, 250), 4),
                                                  SpeakerMixture(features, framesBetween(800, 1100), 4)};

    const std::vector<char> voice = withoutQuietRegionEnds(features, regions, heard);
    EXPECT_TRUE(std::none_of(voice.begin(), voice.begin() + kLeadEnd, [](char v) { return v; }));
    EXPECT_TRUE(std::none_of(voice.begin() + kTailStart, voice.begin() + 700, [](char v) { return v; }));
    EXPECT_TRUE(std::all_of(voice.begin() + kLeadEnd, voice.begin() + kTailStart, [](char v) { return v; }))
            << "a quiet stretch inside the region is no end";
    EXPECT_TRUE(std::all_of(voice.begin() + 700, voice.end(), [](char v) { return v; }));

    struct Case
    {
        const char *name;
        const std::vector<char> *alike;
        int endsSpeaker;
    };
    for (const Case &c : {Case{"scored by the mixtures", nullptr, 1}, Case{"quiet ends alike", &voice, 0}}) {
        const std::vector<int> labels = resegmentFrames(features, regions, speakers, 40.0, c.alike);
        int ends = 0;
        for (int f = 0; f < kRegionEnd; ++f)
            ends += (f < kLeadEnd || f >= kTailStart) && labels[std::size_t(f)] == c.endsSpeaker;
        EXPECT_GE(ends, 80) << c.name << ": of 100 frames at the region's ends";
        EXPECT_TRUE(std::all_of(labels.begin() + 720, labels.end(), [](int l) { return l == 1; })) << c.name;
    }
}

// A stretch of under 0.3 s of voice that the mixtures gave to the other speaker inside a region
// (the creaky decay of one voice that fits the other's pitch, the room before a clip) goes back to
// the turn beside it; a turn with enough voice, or alone in its region, stays.
TEST(SpeakerTurns, JoinBriefTurnsToTheTurnBesideThem)
{
    struct Run
    {
        int label, frames, voiced; // voiced: how many of its first frames are voice
    };
    struct Case
    {
        const char *name;
        std::vector<std::vector<Run>> regions;
        std::vector<int> expected; // the label of every run afterwards, region after region
    };
    const std::vector<Case> cases = {
            {"a decay at a turn's end", {{{0, 170, 170}, {1, 25, 25}}}, {0, 0}},
            {"the room before a turn", {{{1, 20, 20}, {0, 150, 150}}}, {0, 0}},
            {"0.3 s of voice is a turn", {{{0, 150, 150}, {1, 30, 30}}}, {0, 1}},
            {"quiet frames are no voice", {{{0, 150, 150}, {1, 60, 20}}}, {0, 0}},
            {"between two voices, to the one with more voice", {{{0, 60, 60}, {2, 20, 20}, {1, 150, 150}}}, {0, 1, 1}},
            {"the briefest first", {{{0, 100, 100}, {1, 29, 29}, {0, 10, 10}, {1, 100, 100}}}, {0, 1, 1, 1}},
            {"alone in its region", {{{0, 100, 100}}, {{1, 20, 20}}}, {0, 1}},
    };
    for (const Case &c : cases) {
        std::vector<SpeechRegion> regions;
        std::vector<int> labels;
        std::vector<char> voice;
        std::vector<int> runStarts;
        for (const std::vector<Run> &region : c.regions) {
            labels.resize(labels.size() + 10, -1); // a pause between regions
            voice.resize(voice.size() + 10, 0);
            regions.push_back({int(labels.size()), 0});
            for (const Run &run : region) {
                runStarts.push_back(int(labels.size()));
                for (int f = 0; f < run.frames; ++f) {
                    labels.push_back(run.label);
                    voice.push_back(f < run.voiced);
                }
            }
            regions.back().endFrame = int(labels.size());
        }
        const std::vector<int> before = labels;
        joinBriefTurns(regions, voice, labels);
        std::size_t run = 0;
        for (const std::vector<Run> &region : c.regions)
            for (const Run &r : region) {
                const int start = runStarts[run];
                EXPECT_TRUE(std::all_of(labels.begin() + start, labels.begin() + start + r.frames,
                                        [&](int l) { return l == c.expected[run]; }))
                        << c.name << ": run " << run;
                ++run;
            }
        for (std::size_t f = 0; f < labels.size(); ++f)
            EXPECT_TRUE(before[f] >= 0 || labels[f] == -1) << c.name << ": a pause between regions stays a pause";
    }
}

// A speaker the count check adds must not come from cutting one voice inside its own turns: the
// share of one speaker's turns that the new labels divide between two speakers, by length.
TEST(SpeakerTurns, DividedTurnShareTellsAVoiceCutInTwoFromVoicesTakingTurns)
{
    struct Part
    {
        int label, frames;
    };
    struct Turn
    {
        int label; // in the first labels; -1 is a pause
        std::vector<Part> after; // the same frames in the second labels
    };
    struct Case
    {
        const char *name;
        std::vector<Turn> turns;
        double expected;
    };
    const std::vector<Case> cases = {
            {"a voice cut inside every turn",
             {{0, {{0, 60}, {2, 40}}}, {-1, {{-1, 30}}}, {1, {{1, 100}}}, {-1, {{-1, 30}}}, {0, {{2, 50}, {0, 50}}}},
             1.0},
            {"two alike voices, one change inside a turn",
             {{0, {{0, 100}}}, {-1, {{-1, 30}}}, {0, {{2, 100}}}, {-1, {{-1, 30}}}, {0, {{0, 100}, {2, 100}}},
              {-1, {{-1, 30}}}, {1, {{1, 100}}}},
             0.5},
            {"a quarter divides a turn", {{0, {{0, 75}, {2, 25}}}, {-1, {{-1, 30}}}, {0, {{0, 100}}}}, 0.5},
            {"less than a quarter does not", {{0, {{0, 76}, {2, 24}}}, {-1, {{-1, 30}}}, {0, {{0, 100}}}}, 0.0},
            {"pauses in the new labels are nobody's", {{0, {{0, 30}, {-1, 60}, {2, 10}}}}, 1.0},
            {"the most divided speaker counts", {{0, {{0, 100}}}, {-1, {{-1, 30}}}, {1, {{1, 50}, {3, 50}}}}, 1.0},
            {"no speech", {{-1, {{-1, 50}}}}, 0.0},
    };
    for (const Case &c : cases) {
        std::vector<int> before, after;
        for (const Turn &turn : c.turns)
            for (const Part &part : turn.after) {
                before.insert(before.end(), std::size_t(part.frames), turn.label);
                after.insert(after.end(), std::size_t(part.frames), part.label);
            }
        EXPECT_NEAR(dividedTurnShare(before, after), c.expected, 1e-9) << c.name;
    }
}

namespace {

// Three seconds of frame levels: digital silence but for the stretches given.
struct SoundStretch
{
    int start, end;
    float db;
};
FrameFeatures framesSounding(const std::vector<SoundStretch> &sound)
{
    FrameFeatures features;
    features.frames = 300;
    features.energyDb.assign(300, -120.0f);
    for (const SoundStretch &stretch : sound)
        std::fill(features.energyDb.begin() + stretch.start, features.energyDb.begin() + stretch.end, stretch.db);
    return features;
}

} // namespace

// A turn takes the sound of its recording around its voice (the room, a decay) up to 0.2 s before
// and 0.4 s after, never silence and never another turn's frames.
TEST(SpeakerTurns, WidenIntoTheRoomAroundTheirVoice)
{
    struct Case
    {
        const char *name;
        std::vector<SoundStretch> sound; // everything else is digital silence
        std::vector<FrameSpan> turns;
        std::vector<FrameSpan> expected;
    };
    const std::vector<Case> cases = {
            {"the room after the voice, up to the silence",
             {{50, 100, -20.0f}, {100, 125, -45.0f}},
             {{50, 100}},
             {{50, 125}}},
            {"at most 0.2 s before and 0.4 s after", {{0, 300, -45.0f}, {100, 150, -20.0f}}, {{100, 150}}, {{80, 190}}},
            {"never into the next turn",
             {{0, 300, -45.0f}, {50, 100, -20.0f}, {120, 170, -20.0f}},
             {{50, 100}, {120, 170}},
             {{30, 120}, {120, 210}}},
            {"the lead stops at the silence", {{90, 100, -45.0f}, {100, 150, -20.0f}}, {{100, 150}}, {{90, 150}}},
            {"at the file's ends", {{0, 300, -45.0f}, {5, 290, -20.0f}}, {{5, 290}}, {{0, 300}}},
    };
    for (const Case &c : cases) {
        const FrameFeatures features = framesSounding(c.sound);
        std::vector<FrameSpan> turns = c.turns;
        widenTurnEdges(features, turns);
        ASSERT_EQ(turns.size(), c.expected.size()) << c.name;
        for (std::size_t t = 0; t < turns.size(); ++t) {
            EXPECT_EQ(turns[t].start, c.expected[t].start) << c.name << ": turn " << t;
            EXPECT_EQ(turns[t].end, c.expected[t].end) << c.name << ": turn " << t;
        }
    }
}

// The turns as a diarizer gives them: each reaches the sound of the voice it covers, a turn too
// short for a word (the decay of one voice, the room before the next) goes to the turn beside it,
// and a word-long turn of another voice stays its own.
TEST(SpeakerTurns, ReachTheirSpeechAndTakeInTurnsTooShortForAWord)
{
    struct Case
    {
        const char *name;
        std::vector<SoundStretch> sound; // everything else is digital silence
        std::vector<SpeakerTurn> turns;
        std::vector<SpeakerTurn> expected;
    };
    const std::vector<Case> cases = {
            {"a gap between two turns is the sound of the first voice's end",
             {{50, 140, -45.0f}, {50, 100, -20.0f}, {140, 200, -20.0f}},
             {{0, {50, 100}}, {1, {140, 200}}},
             {{0, {50, 140}}, {1, {140, 200}}}},
            {"a ghost after one voice's turn, touching the next one's, is the next one's",
             {{20, 120, -20.0f}, {156, 300, -20.0f}},
             {{1, {20, 120}}, {1, {156, 165}}, {0, {165, 300}}},
             {{1, {20, 120}}, {0, {156, 300}}}},
            {"a ghost inside one voice's speech joins its two sides",
             {{0, 200, -20.0f}},
             {{0, {0, 100}}, {1, {100, 110}}, {0, {110, 200}}},
             {{0, {0, 200}}}},
            {"a ghost as near to both goes to the longer turn",
             {{0, 50, -20.0f}, {58, 65, -20.0f}, {73, 300, -20.0f}},
             {{0, {0, 50}}, {2, {58, 65}}, {1, {73, 300}}},
             {{0, {0, 50}}, {1, {58, 300}}}},
            {"a word-long turn of another voice stays",
             {{0, 200, -20.0f}},
             {{0, {0, 100}}, {1, {100, 125}}, {0, {125, 200}}},
             {{0, {0, 100}}, {1, {100, 125}}, {0, {125, 200}}}},
            {"a brief turn alone stays", {{100, 110, -20.0f}}, {{0, {100, 110}}}, {{0, {100, 110}}}},
    };
    for (const Case &c : cases) {
        const FrameFeatures features = framesSounding(c.sound);
        const std::vector<SpeakerTurn> turns = finishTurns(features, c.turns, 10);
        ASSERT_EQ(turns.size(), c.expected.size()) << c.name;
        for (std::size_t t = 0; t < turns.size(); ++t) {
            EXPECT_EQ(turns[t].speaker, c.expected[t].speaker) << c.name << ": turn " << t;
            EXPECT_EQ(turns[t].span.start, c.expected[t].span.start) << c.name << ": turn " << t;
            EXPECT_EQ(turns[t].span.end, c.expected[t].span.end) << c.name << ": turn " << t;
        }
    }
}

namespace {

// The turns' quality weighed by their length, and how many speakers they name.
double timeWeightedQuality(const std::vector<RawDiarizationSegment> &segments, int *speakers)
{
    QStringList labels;
    double weighted = 0, total = 0;
    for (const RawDiarizationSegment &segment : segments) {
        if (!labels.contains(segment.speakerLabel))
            labels.append(segment.speakerLabel);
        weighted += double(segment.qualityScore) * (segment.endTime - segment.startTime);
        total += segment.endTime - segment.startTime;
    }
    *speakers = int(labels.size());
    return total > 0 ? weighted / total : 0.0;
}

} // namespace

// Two voices forced into more speakers than they are (as a count that runs away does): each voice
// is split by what is said, the splits share a pitch and a count nobody found, and the scores say
// so; the same speech with the count left free scores well.
TEST(DiarizationQualityScore, FallsWhenTwoVoicesAreSplitIntoMany)
{
    QTemporaryDir folder;
    std::vector<float> samples(8000, 0.0f);
    for (int turn = 0; turn < 12; ++turn) {
        const auto speech = synthesise(turn % 2 ? QStringLiteral("en+f3") : QStringLiteral("en-us"),
                                       kMeetingSentences[turn], folder.path());
        if (!speech || speech->empty())
            GTEST_SKIP() << "espeak-ng is not available";
        samples.insert(samples.end(), speech->begin(), speech->end());
        samples.resize(samples.size() + 8000, 0.0f);
    }
    const FrameFeatures features = computeFrameFeatures(samples.data(), samples.size());
    const auto averageQuality = [&](std::optional<int> minSpeakers, int *speakers) {
        OfflineDiarizerConfig config;
        config.minSpeakers = minSpeakers;
        config.maxSpeakers = 10;
        return timeWeightedQuality(diarizeFeatures(features, config), speakers);
    };
    int free = 0, forced = 0;
    const double right = averageQuality(2, &free);
    const double split = averageQuality(6, &forced);
    EXPECT_EQ(free, 2);
    EXPECT_GE(right, 0.5);
    EXPECT_GE(forced, 6);
    EXPECT_LT(split, 0.5);
}

// One voice heard through two recordings (a muffled one and a thin one, turn by turn) splits by
// the recording when two speakers are asked for, with a clear split of the cepstra; only the pitch,
// which the recording hardly moves, says it is one voice, and the scores fall. Two voices of
// different pitch through the same two recordings score well.
TEST(DiarizationQualityScore, FallsWhenOneVoiceInTwoRecordingsIsSplit)
{
    QTemporaryDir folder;
    const auto averageQuality = [&](const QString &first, const QString &second, int *speakers) {
        std::vector<float> samples(8000, 0.0f);
        for (int turn = 0; turn < 12; ++turn) {
            std::optional<std::vector<float>> speech
                    = synthesise(turn % 2 ? second : first, kMeetingSentences[turn], folder.path());
            if (!speech || speech->empty())
                return -1.0;
            // Muffled: a one-pole low-pass; thin: a first difference.
            float previous = 0;
            for (float &s : *speech) {
                const float x = s;
                s = turn % 2 ? 0.3f * x + 0.7f * previous : x - 0.95f * previous;
                previous = turn % 2 ? s : x;
            }
            samples.insert(samples.end(), speech->begin(), speech->end());
            samples.resize(samples.size() + 8000, 0.0f);
        }
        const FrameFeatures features = computeFrameFeatures(samples.data(), samples.size());
        OfflineDiarizerConfig config;
        config.numSpeakers = 2;
        return timeWeightedQuality(diarizeFeatures(features, config), speakers);
    };
    int oneVoice = 0, twoVoices = 0;
    const double split = averageQuality(QStringLiteral("en-us"), QStringLiteral("en-us"), &oneVoice);
    if (split < 0)
        GTEST_SKIP() << "espeak-ng is not available";
    const double told = averageQuality(QStringLiteral("en-us"), QStringLiteral("en+f3"), &twoVoices);
    EXPECT_EQ(oneVoice, 2);
    EXPECT_LT(split, 0.5);
    EXPECT_EQ(twoVoices, 2);
    EXPECT_GE(told, 0.5);
}

// Three voices, two of them alike, and a few odd pieces far from every voice (a cough, a door):
// merging by centroids alone keeps the two alike voices joined and the odd pieces apart, so
// three clusters must come from the partition whose pieces sit closest to their centroids.
TEST(Clustering, SplitsTwoAlikeVoicesRatherThanKeepingAFewOddPiecesApart)
{
    std::mt19937 random(3);
    std::normal_distribution<float> jitter(0.0f, 0.04f);
    std::vector<float> embeddings;
    const auto add = [&](float x, float y, float z) {
        float v[3] = {x + jitter(random), y + jitter(random), z + jitter(random)};
        const float norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (float c : v)
            embeddings.push_back(c / norm);
    };
    for (int i = 0; i < 60; ++i) {
        add(std::cos(0.35f), std::sin(0.35f), 0); // one male voice
        add(std::cos(0.35f), -std::sin(0.35f), 0); // the other, alike
        add(0, 1, 0); // the female voice
    }
    for (int i = 0; i < 3; ++i)
        add(0, 0, 1);
    const std::vector<int> labels = clusterEmbeddings(embeddings, 3, {.threshold = 0.5f, .exactSpeakers = 3});
    ASSERT_EQ(labels.size(), 183u);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(labels[std::size_t(3 * i)], labels[0]);
        EXPECT_EQ(labels[std::size_t(3 * i + 1)], labels[1]);
        EXPECT_EQ(labels[std::size_t(3 * i + 2)], labels[2]);
    }
    EXPECT_NE(labels[0], labels[1]);
    EXPECT_NE(labels[0], labels[2]);
    EXPECT_NE(labels[1], labels[2]);
}

TEST(Clustering, MeanSilhouetteOfPartitionsOfFourPointsOnALine)
{
    // Points at 0, 1, 4 and 5, their distances apart.
    const float at[4] = {0, 1, 4, 5};
    std::vector<float> distance(16);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            distance[std::size_t(4 * i + j)] = std::fabs(at[i] - at[j]);
    const struct
    {
        std::vector<int> labels;
        double silhouette;
    } cases[] = {
            {{0, 0, 1, 1}, (7.0 / 9 + 5.0 / 7) / 2}, // the two pairs
            {{0, 1, 0, 1}, -0.375}, // each pair cut across
            {{0, 0, 0, 1}, 1.0 / 14}, // the last point alone counts 0
            {{0, 0, 0, 0}, 0.0}, // one cluster
    };
    for (const auto &c : cases)
        EXPECT_NEAR(meanSilhouette(distance, c.labels), c.silhouette, 1e-6) << c.labels[1] << c.labels[2] << c.labels[3];
}
