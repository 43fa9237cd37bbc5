/*
 * Tells the speakers of a recording apart by the hidden states of a speech model, and measures how
 * well the split fits the voices. The toolkit's run reads features and samples together, encodes
 * the samples into rows of states, and hands the stages a function that pools those rows over each
 * piece. The segments found are cut into pieces again, pooled and scored against the speakers'
 * centres, and the score is kept under a mutex for lastCheck. Without a model folder, or when the
 * model fails, the classical split is returned and no score is stored.
 */
#include "VoiceExperiments/VoiceEmbeddings.h"

#include "VoiceExperiments/Wav2Vec2Voice.h"

#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"
#include <MurvaneWhisper/LogMel.h>
#include <MurvaneWhisper/WhisperModel.h>

#include <algorithm>
#include <cmath>

namespace murvane {

namespace diarization {

// Encodes window by window and joins the rows, so that row r stands for the 20 ms starting at r *
// 20 ms. An empty `cancelled` is allowed; a true answer throws, and the rows so far are lost.
VoiceStates encodeVoiceStates(const whisper::WhisperModel &model, const std::vector<float> &samples, int layers,
                              const std::function<bool()> &cancelled)
{
    const int melBins = model.config().numMelBins;
    const whisper::LogMel mel = whisper::LogMel::compute(samples.data(), int(samples.size()), melBins);
    VoiceStates states;
    states.dims = model.config().dModel;
    // Two mel frames (10 ms each) to one encoder position.
    const std::size_t wanted = std::size_t(mel.frames + 1) / 2;
    states.rows.reserve(wanted * std::size_t(states.dims));
    for (int start = 0; start < mel.frames; start += whisper::kWindowFrames) {
        if (cancelled && cancelled())
            throw CancellationError();
        const std::vector<float> window = mel.window(start);
        const std::vector<float> hidden = model.encode(window.data(), whisper::WhisperModel::kSourcePositions, layers);
        // Rows past the end of the audio are dropped from the last window. With 7 mel frames
        // `wanted` is (7 + 1) / 2 = 4, and only the first 4 rows are kept.
        const std::size_t rows = std::min<std::size_t>(whisper::kWindowFrames / 2, wanted - states.count());
        states.rows.insert(states.rows.end(), hidden.begin(),
                           hidden.begin() + std::ptrdiff_t(rows * std::size_t(states.dims)));
    }
    return states;
}

int pooledDims(const VoiceStates &states, VoicePooling pooling)
{
    return pooling == VoicePooling::meanAndSpread ? 2 * states.dims : states.dims;
}

// One row per piece, in the order of the pieces: the mean of its states, followed under
// meanAndSpread by their standard deviation. The rows are standardised over the pieces given, so
// those of two separate calls are not on one scale. Without states they stay zero.
std::vector<float> poolVoiceStates(const VoiceStates &states, const std::vector<SpeechPiece> &pieces,
                                   VoicePooling pooling)
{
    const int d = states.dims;
    const int dims = pooledDims(states, pooling);
    const std::size_t rows = states.count();
    std::vector<float> embeddings(pieces.size() * std::size_t(dims), 0.0f);
    if (rows == 0)
        return embeddings;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        // Multiplied before dividing, since these are whole numbers. A piece that starts past the
        // last row takes that row, and `last` is at least first + 1, so n is never 0.
        const std::size_t first
                = std::min(rows - 1, std::size_t(pieces[p].startFrame) * kVoiceStatesPerSecond / kFrameRate);
        const std::size_t last
                = std::clamp(std::size_t(pieces[p].endFrame) * kVoiceStatesPerSecond / kFrameRate, first + 1, rows);
        float *e = embeddings.data() + p * std::size_t(dims);
        const double n = double(last - first);
        for (int k = 0; k < d; ++k) {
            double sum = 0, squares = 0;
            for (std::size_t r = first; r < last; ++r) {
                const double v = states.rows[r * std::size_t(d) + std::size_t(k)];
                sum += v;
                squares += v * v;
            }
            // The variance is the mean square less the squared mean: states 1 and 3 give 10 / 2 -
            // 2 * 2 = 1, a spread of 1. Rounding can leave it slightly below 0 for equal states,
            // hence the max before the root.
            const double mean = sum / n;
            e[k] = float(mean);
            if (pooling == VoicePooling::meanAndSpread)
                e[d + k] = float(std::sqrt(std::max(0.0, squares / n - mean * mean)));
        }
    }
    // What every piece shares (the recording, the language, the model's own offsets) is taken away,
    // and each dimension is standardised over the pieces: a few of the encoder's dimensions are
    // far larger than the rest, and left as they are they, not the voice, set every direction.
    standardiseRows(embeddings, dims);
    return embeddings;
}

// Cuts segments into pieces of 150 frames, a rest under 50 joining the piece before it: 340 frames
// give 150 and 190, 370 give 150, 150 and 70. Speakers are numbered by the first appearance of
// their label. `speakerOfPiece` is appended to, so it must come in empty to line up with the
// pieces returned.
std::vector<SpeechPiece> piecesOfSegments(const std::vector<RawDiarizationSegment> &segments,
                                          std::vector<int> &speakerOfPiece)
{
    constexpr int kPieceFrames = 150, kShortestRest = 50;
    std::vector<SpeechPiece> pieces;
    std::vector<QString> names;
    for (const RawDiarizationSegment &segment : segments) {
        auto name = std::find(names.begin(), names.end(), segment.speakerLabel);
        if (name == names.end())
            name = names.insert(names.end(), segment.speakerLabel);
        const int speaker = int(name - names.begin());
        const int start = int(std::lround(segment.startTime * kFrameRate));
        const int end = int(std::lround(segment.endTime * kFrameRate));
        for (int from = start; from < end;) {
            int to = std::min(end, from + kPieceFrames);
            if (end - to < kShortestRest)
                to = end;
            pieces.push_back({from, to, 0, end - start});
            speakerOfPiece.push_back(speaker);
            from = to;
        }
    }
    return pieces;
}

// The share of speech, by frames, whose piece is not nearest to its own speaker's centre. Pieces
// of 150 and 50 frames with only the second misplaced give 50 / 200 = 0.25. Fewer than two
// speakers leave nothing to compare and give 0.
double voiceDisagreement(const std::vector<float> &embeddings, int dims, const std::vector<SpeechPiece> &pieces,
                         const std::vector<int> &speakerOfPiece)
{
    const int speakers
            = speakerOfPiece.empty() ? 0 : *std::max_element(speakerOfPiece.begin(), speakerOfPiece.end()) + 1;
    if (speakers < 2)
        return 0;
    // Sums serve as centres without dividing by the number of pieces, as the similarity below
    // ignores their length.
    std::vector<double> sums(std::size_t(speakers) * std::size_t(dims), 0.0);
    for (std::size_t p = 0; p < pieces.size(); ++p)
        for (int k = 0; k < dims; ++k)
            sums[std::size_t(speakerOfPiece[p]) * std::size_t(dims) + std::size_t(k)]
                    += embeddings[p * std::size_t(dims) + std::size_t(k)];
    double wrong = 0, all = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const float *e = embeddings.data() + p * std::size_t(dims);
        int nearest = -1;
        double best = -2;
        for (int c = 0; c < speakers; ++c) {
            double dotted = 0, norm = 0;
            for (int k = 0; k < dims; ++k) {
                double v = sums[std::size_t(c) * std::size_t(dims) + std::size_t(k)];
                // The piece is taken out of its own speaker's sum, or it would draw that centre
                // towards itself and look better placed than it is.
                if (c == speakerOfPiece[p])
                    v -= e[k];
                dotted += v * e[k];
                norm += v * v;
            }
            // The length of e is left out, being the same for each centre. An empty sum gets -2,
            // which cannot beat the starting `best`, so a speaker's only piece counts as
            // misplaced.
            const double similarity = norm > 1e-20 ? dotted / std::sqrt(norm) : -2;
            if (similarity > best) {
                best = similarity;
                nearest = c;
            }
        }
        const double length = pieces[p].endFrame - pieces[p].startFrame;
        wrong += nearest != speakerOfPiece[p] ? length : 0;
        all += length;
    }
    return all > 0 ? wrong / all : 0;
}

} // namespace diarization

WhisperVoiceDiarizerToolkit::WhisperVoiceDiarizerToolkit(std::function<std::optional<QString>()> modelFolder,
                                                         Options options)
    : m_modelFolder(std::move(modelFolder))
    , m_options(options)
{
}

std::vector<RawDiarizationSegment> WhisperVoiceDiarizerToolkit::run(const OfflineDiarizerConfig &config,
                                                                    const OfflineDiarizerModels &models,
                                                                    const QString &audioFilePath,
                                                                    const CancellationFlag &cancellation)
{
    // Asked anew on each run, so a changed folder counts from the next run on.
    const std::optional<QString> folder = m_modelFolder ? m_modelFolder() : std::nullopt;
    if (!folder)
        return ClassicalDiarizerToolkit::run(config, models, audioFilePath, cancellation);
    std::vector<float> samples;
    const diarization::FrameFeatures features = readFrameFeatures(
            config, audioFilePath, cancellation,
            [&samples](std::span<const float> block) { samples.insert(samples.end(), block.begin(), block.end()); });
    diarization::VoiceStates states;
    try {
        // Loaded for this run only: the model's memory goes back when the states are taken.
        const auto cancelled = [&] { return cancellation && cancellation->isCancelled(); };
        if (m_options.encoder == Encoder::wav2vec2) {
            states = diarization::Wav2Vec2VoiceModel::load(*folder, m_options.layer)->encode(samples, cancelled);
        } else {
            const std::shared_ptr<const whisper::WhisperModel> model = whisper::WhisperModel::load(*folder);
            states = diarization::encodeVoiceStates(*model, samples, m_options.layer, cancelled);
        }
    } catch (const CancellationError &) {
        // A cancelled run must end as cancelled, not pass for a failed model and go on to a
        // classical result.
        throw;
    } catch (const std::exception &error) {
        // Other failures cost only the voice model: the features are already read, so the
        // classical stages go on from them.
        Log::warning(Log::message("The voice model could not be used; the speakers are told apart without it: ",
                                  QString::fromUtf8(error.what())),
                     {.domain = Log::Domain::recording});
        return diarization::diarizeFeatures(features, config);
    }
    // Emptying a vector may keep its capacity, so the memory is asked back separately before the
    // stages run.
    samples = {};
    samples.shrink_to_fit();
    if (cancellation && cancellation->isCancelled())
        throw CancellationError();
    // The split found, and the split at one speaker more, each measured against the voices.
    const auto disagreement = [&](const std::vector<RawDiarizationSegment> &segments) {
        // Scored by the learned states alone, even when the clustering also used the cepstra.
        std::vector<int> speakerOfPiece;
        const std::vector<diarization::SpeechPiece> pieces = diarization::piecesOfSegments(segments, speakerOfPiece);
        return diarization::voiceDisagreement(diarization::poolVoiceStates(states, pieces, m_options.pooling),
                                              diarization::pooledDims(states, m_options.pooling), pieces,
                                              speakerOfPiece);
    };
    const int learnedDims = diarization::pooledDims(states, m_options.pooling);
    // Captures the states and features by reference, so it must not be used after this run
    // returns.
    const auto embed = [&](const std::vector<diarization::SpeechPiece> &pieces) {
        std::vector<float> pooled = diarization::poolVoiceStates(states, pieces, m_options.pooling);
        if (!m_options.besideClassical)
            return pooled;
        // Both unit length, each weighed by 1/sqrt(2): the pair is unit length too.
        const std::vector<float> cepstral = diarization::embedPieces(features, pieces);
        const int dims = diarization::kEmbeddingDims + learnedDims;
        const float half = float(std::sqrt(0.5));
        std::vector<float> joined(pieces.size() * std::size_t(dims));
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            float *row = joined.data() + p * std::size_t(dims);
            for (int k = 0; k < diarization::kEmbeddingDims; ++k)
                row[k] = half * cepstral[p * std::size_t(diarization::kEmbeddingDims) + std::size_t(k)];
            for (int k = 0; k < learnedDims; ++k)
                row[diarization::kEmbeddingDims + k] = half * pooled[p * std::size_t(learnedDims) + std::size_t(k)];
        }
        return joined;
    };
    // The size given here must equal the length of the rows `embed` returns.
    const diarization::PieceEmbedding learned{
            embed, m_options.besideClassical ? diarization::kEmbeddingDims + learnedDims : learnedDims};
    std::vector<RawDiarizationSegment> found = diarization::diarizeFeaturesLearned(features, config, learned);
    Check check;
    QStringList speakers;
    for (const RawDiarizationSegment &segment : found)
        if (!speakers.contains(segment.speakerLabel))
            speakers.append(segment.speakerLabel);
    check.found = int(speakers.size());
    check.disagreement = disagreement(found);
    // Only when the number of speakers was left open: 2 found means a second split at 3, which is
    // measured but never returned.
    if (!config.numSpeakers) {
        OfflineDiarizerConfig above = config;
        above.numSpeakers = check.found + 1;
        check.disagreementAbove = disagreement(diarization::diarizeFeaturesLearned(features, above, learned));
    }
    {
        // Locked just for the copy, so lastCheck does not wait for a whole run.
        const std::lock_guard lock(m_mutex);
        m_lastCheck = check;
    }
    return found;
}

// The check of the latest run that got through with the voice model; a run that falls back or is
// cancelled leaves it as it was.
WhisperVoiceDiarizerToolkit::Check WhisperVoiceDiarizerToolkit::lastCheck() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastCheck;
}

} // namespace murvane
