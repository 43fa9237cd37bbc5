// Speaker embeddings from a Whisper encoder's hidden states: pooling, the disagreement of a split
// with the voices, and the diarizer that uses them, with and without a model that loads.
#include "VoiceExperiments/VoiceEmbeddings.h"

#include "ConversationFixture.h"
#include "MurvaneTestSupport/WhisperModelFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace murvane;
using namespace murvane::diarization;

namespace {

// Two voices, one after the other, each 10 s: six dimensions carry the voice (a small offset), one
// dimension carries what is said (a large value that changes every 0.3 s), one is constant.
VoiceStates twoVoiceStates()
{
    VoiceStates states;
    // The layout is row by row: each pass of the loop must push exactly `dims` values (six of
    // voice, one word, one constant), or all later rows shift against their dimensions.
    states.dims = 8;
    // A fixed seed makes a failure repeatable. The standard fixes the engine's numbers but not how
    // normal_distribution uses them, so the values can differ between standard libraries.
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::normal_distribution<float> words(0.0f, 100.0f);
    const int rows = 20 * kVoiceStatesPerSecond;
    float word = 0;
    for (int r = 0; r < rows; ++r) {
        const float voice = r < rows / 2 ? 1.0f : -1.0f;
        // Row 0 passes this test too, so a word is drawn before the first one is stored. The words
        // take no notice of the voices: at 50 rows a second the change of voice is at row 500,
        // inside the word of rows 495 to 509.
        if (r % 15 == 0)
            word = words(random);
        for (int k = 0; k < 6; ++k)
            states.rows.push_back(voice + noise(random));
        states.rows.push_back(word);
        // A dimension without any spread: dividing by its deviation when standardising would give
        // NaN, and the unit-length check below fails on NaN.
        states.rows.push_back(42.0f);
    }
    return states;
}

// The meeting's sentences in a male and a female voice, taking turns.
std::optional<test::Conversation> twoVoices(const QTemporaryDir &folder)
{
    // The folder is deleted with the caller's QTemporaryDir, which therefore has to outlive every
    // use of the conversation's path. The result is empty when espeak-ng is not available, and
    // callers skip then.
    return test::voiceConversation({QStringLiteral("en-us"), QStringLiteral("en+f3")}, folder.path());
}

// Covers the frames from 0 to `total` without gaps, the last piece cut short where needed: 100 and
// 250 give 0-100, 100-200 and 200-250. `frames` must be positive, or the loop never ends.
std::vector<SpeechPiece> piecesEvery(int frames, int total)
{
    std::vector<SpeechPiece> pieces;
    for (int from = 0; from < total; from += frames)
        pieces.push_back({from, std::min(total, from + frames), 0, frames});
    return pieces;
}

} // namespace

TEST(VoiceEmbeddings, PooledPiecesAreUnitLengthAndTheVoiceOutweighsTheWords)
{
    const VoiceStates states = twoVoiceStates();
    // Twenty pieces of one second. The voice changes at 10 s, which is a border between pieces, so
    // no piece holds both voices.
    const std::vector<SpeechPiece> pieces = piecesEvery(100, 20 * kFrameRate);
    for (const VoicePooling pooling : {VoicePooling::mean, VoicePooling::meanAndSpread}) {
        SCOPED_TRACE(int(pooling));
        const int dims = pooledDims(states, pooling);
        EXPECT_EQ(dims, pooling == VoicePooling::mean ? 8 : 16);
        const std::vector<float> embeddings = poolVoiceStates(states, pieces, pooling);
        // An assertion and not an expectation, because the loops below index by piece and
        // dimension.
        ASSERT_EQ(embeddings.size(), pieces.size() * std::size_t(dims));
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            double norm = 0;
            for (int k = 0; k < dims; ++k)
                norm += double(embeddings[p * std::size_t(dims) + std::size_t(k)])
                        * embeddings[p * std::size_t(dims) + std::size_t(k)];
            EXPECT_NEAR(norm, 1.0, 1e-4);
        }
        // Left as they are, the words' large dimension would set the directions; standardised, the
        // two voices are the two clusters.
        const std::vector<int> labels = clusterEmbeddings(embeddings, dims, {.exactSpeakers = 2});
        // Cluster numbers are arbitrary, so each piece is compared with piece 0: the ten pieces
        // that end by 10 s must share its label, the ten after them must not.
        for (std::size_t p = 0; p < pieces.size(); ++p)
            EXPECT_EQ(labels[p] == labels[0], pieces[p].endFrame <= 10 * kFrameRate) << p;
    }
}

TEST(VoiceEmbeddings, DisagreementFollowsWhetherTheSplitIsTheVoices)
{
    const VoiceStates states = twoVoiceStates();
    const std::vector<SpeechPiece> pieces = piecesEvery(100, 20 * kFrameRate);
    const std::vector<float> embeddings = poolVoiceStates(states, pieces, VoicePooling::meanAndSpread);
    const int dims = pooledDims(states, VoicePooling::meanAndSpread);
    // A way to assign speakers, by a piece's time or by its index, and the inclusive bounds for
    // the disagreement it should give.
    struct Case
    {
        const char *split;
        std::function<int(const SpeechPiece &, std::size_t)> speaker;
        double least, most;
    };
    // Bounds of 0.0 and 0.0 demand exactly zero. Alternating gives each speaker five pieces of
    // either voice, a split that says nothing about the voices; with one speaker there is no split
    // to disagree with.
    const Case cases[] = {
            {"the voices",
             [](const SpeechPiece &piece, std::size_t) { return piece.endFrame <= 10 * kFrameRate ? 0 : 1; }, 0.0, 0.0},
            {"one speaker", [](const SpeechPiece &, std::size_t) { return 0; }, 0.0, 0.0},
            {"every other piece", [](const SpeechPiece &, std::size_t p) { return int(p % 2); }, 0.3, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.split);
        // Parallel to `pieces`: entry p is the speaker of piece p.
        std::vector<int> speakers;
        for (std::size_t p = 0; p < pieces.size(); ++p)
            speakers.push_back(c.speaker(pieces[p], p));
        const double disagreement = voiceDisagreement(embeddings, dims, pieces, speakers);
        EXPECT_GE(disagreement, c.least);
        EXPECT_LE(disagreement, c.most);
    }
}

TEST(VoiceEmbeddings, TurnsAreCutIntoPiecesOfAtMostASecondAndAHalf)
{
    // Filled by piecesOfSegments with one number for each piece it returns.
    std::vector<int> speakers;
    const std::vector<SpeechPiece> pieces = piecesOfSegments(
            {{QStringLiteral("S2"), 1.0f, 5.0f, 1.0f}, {QStringLiteral("S1"), 6.0f, 7.6f, 1.0f}}, speakers);
    // 4 s: 1.5 + 1.5 + 1.0; 1.6 s: one piece (a rest under half a second joins the piece before it).
    ASSERT_EQ(pieces.size(), 4u);
    // Segments are in seconds, pieces in frames of 10 ms: the turn from 1.0 s starts at frame 100,
    // its second piece at 2.5 s, frame 250.
    EXPECT_EQ(pieces[0].startFrame, 100);
    EXPECT_EQ(pieces[1].startFrame, 250);
    EXPECT_EQ(pieces[2].endFrame, 500);
    EXPECT_EQ(pieces[3].startFrame, 600);
    // 7.6f lies slightly below 7.6, so a product taken in double and then truncated would give 759
    // here.
    EXPECT_EQ(pieces[3].endFrame, 760);
    // Numbers follow the order in which speakers first appear, not their names: S2 speaks first
    // and is 0.
    EXPECT_EQ(speakers, (std::vector<int>{0, 0, 0, 1}));
}

TEST(WhisperVoiceDiarizer, WithoutAModelThatLoadsTheRunIsTheClassicalOne)
{
    QTemporaryDir folder;
    const std::optional<test::Conversation> conversation = twoVoices(folder);
    if (!conversation)
        GTEST_SKIP() << "espeak-ng is not available";
    ClassicalDiarizerToolkit classical;
    // The reference for both cases below. They are compared for exact equality, so the fallback
    // must give the very same segments, not just similar ones.
    const std::vector<RawDiarizationSegment> expected = classical.run({}, {}, conversation->path, {});
    // No folder, and a folder whose checkpoint is damaged.
    const QString broken = QDir(folder.path()).filePath(QStringLiteral("broken"));
    // A whole model is written first and then only its weights are overwritten, so the rest of the
    // folder is as for a model that loads.
    test::writeTinyWhisperModel(broken);
    QFile weights(QDir(broken).filePath(QStringLiteral("model.safetensors")));
    ASSERT_TRUE(weights.open(QIODevice::WriteOnly | QIODevice::Truncate));
    weights.write("not a checkpoint");
    // Closing flushes the text to disk before a toolkit opens the file.
    weights.close();
    for (const std::optional<QString> &modelFolder : {std::optional<QString>(), std::optional<QString>(broken)}) {
        SCOPED_TRACE(modelFolder.value_or(QStringLiteral("none")).toStdString());
        // A new toolkit for each case, so nothing remembered from one folder can affect the other.
        WhisperVoiceDiarizerToolkit toolkit([modelFolder] { return modelFolder; }, {});
        EXPECT_EQ(toolkit.run({}, {}, conversation->path, {}), expected);
    }
}

TEST(WhisperVoiceDiarizer, ClustersByTheEncodersStatesWhenTheModelLoads)
{
    QTemporaryDir folder;
    const std::optional<test::Conversation> conversation = twoVoices(folder);
    if (!conversation)
        GTEST_SKIP() << "espeak-ng is not available";
    const QString model = QDir(folder.path()).filePath(QStringLiteral("model"));
    test::writeTinyWhisperModel(model);
    WhisperVoiceDiarizerToolkit toolkit([model] { return std::optional(model); }, {.layer = 1});
    const std::vector<RawDiarizationSegment> segments = toolkit.run({}, {}, conversation->path, {});
    // Without this, an empty result would pass the loop below unchecked.
    ASSERT_FALSE(segments.empty());
    for (const RawDiarizationSegment &segment : segments) {
        EXPECT_LT(segment.startTime, segment.endTime);
        EXPECT_GE(segment.qualityScore, 0.0f);
        EXPECT_LE(segment.qualityScore, 1.0f);
    }
    // Read after the run, whose result it describes. Only ranges are checked, not who speaks when.
    const WhisperVoiceDiarizerToolkit::Check check = toolkit.lastCheck();
    EXPECT_GE(check.found, 1);
    EXPECT_GE(check.disagreement, 0.0);
    EXPECT_LE(check.disagreement, 1.0);
    EXPECT_GE(check.disagreementAbove, 0.0);
}
