// Windowed decoding with timestamps, temperature fallback, segment scores and word times.
#include "WhisperRecognizer.h"

#include "Kernels.h"

#include "LogMel.h"
#include "WhisperError.h"

#include <QtCore/qbytearray.h>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace murvane::whisper {

namespace {

constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();
constexpr float kSecondsPerTimestamp = 0.02f;
constexpr int kFramesPerTimestamp = 2; // mel frames per timestamp step
constexpr float kSecondsPerFrame = 0.01f;
constexpr int kFramesPerSecond = 100;
constexpr int kRecognizerSourcePositions = 1500;

// log(sum(e^logits)): a token's log-probability is its logit less this.
float logSumExp(const std::vector<float> &logits)
{
    const float maximum = kernels::maximum(logits.data(), static_cast<int>(logits.size()));
    if (maximum == kNegativeInfinity)
        return kNegativeInfinity;
    const double sum = kernels::sumOfExponentials(logits.data(), static_cast<int>(logits.size()), maximum);
    return maximum + static_cast<float>(std::log(sum));
}

// Where the largest logit is, the first of equals (as std::max_element finds it, a step's
// vocabulary read at vector speed).
int firstLargest(const std::vector<float> &logits)
{
    const float largest = kernels::maximum(logits.data(), static_cast<int>(logits.size()));
    const auto at = std::find(logits.begin(), logits.end(), largest);
    return at == logits.end() ? 0 : static_cast<int>(at - logits.begin());
}

// Median of `width` neighbours along each row, edges reflected.
void medianFilter(std::vector<float> &matrix, int rows, int columns, int width)
{
    if (columns < width)
        return;
    const int half = width / 2;
    std::vector<float> row(columns), window(width);
    for (int r = 0; r < rows; ++r) {
        float *data = matrix.data() + static_cast<size_t>(r) * columns;
        std::copy_n(data, columns, row.begin());
        for (int c = 0; c < columns; ++c) {
            for (int k = -half; k <= half; ++k) {
                int i = c + k;
                if (i < 0)
                    i = -i;
                if (i >= columns)
                    i = 2 * columns - 2 - i;
                window[k + half] = row[i];
            }
            std::nth_element(window.begin(), window.begin() + half, window.end());
            data[c] = window[half];
        }
    }
}

// The monotonic path through `cost` ([rows][columns]) of least total cost; for each row the first
// column the path reaches in it.
std::vector<int> dynamicTimeWarp(const std::vector<float> &cost, int rows, int columns)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> total(static_cast<size_t>(rows + 1) * (columns + 1), inf);
    std::vector<uint8_t> step(total.size(), 0);
    const auto at = [columns](int i, int j) { return static_cast<size_t>(i) * (columns + 1) + j; };
    total[at(0, 0)] = 0;
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j) {
            const float diagonal = total[at(i - 1, j - 1)], up = total[at(i - 1, j)], left = total[at(i, j - 1)];
            float best = diagonal;
            uint8_t from = 0;
            if (up < best) {
                best = up;
                from = 1;
            }
            if (left < best) {
                best = left;
                from = 2;
            }
            total[at(i, j)] = cost[static_cast<size_t>(i - 1) * columns + (j - 1)] + best;
            step[at(i, j)] = from;
        }
    }
    std::vector<int> firstColumn(rows, 0);
    int i = rows, j = columns;
    while (i > 0 && j > 0) {
        firstColumn[i - 1] = j - 1;
        switch (step[at(i, j)]) {
        case 0:
            --i;
            --j;
            break;
        case 1: --i; break;
        default: --j; break;
        }
    }
    return firstColumn;
}

// The seconds [from, to) of the samples in frames of 30 ms, from the first (`backward`: from the
// last); where the first frame without voice starts (`backward`: ends). None when every frame has
// voice or no voice filter is given.
std::optional<float> voicelessFrame(const SampleSource &samples, float from, float to, bool backward,
                                    const DecodingOptions &options)
{
    if (!options.hearsVoice)
        return std::nullopt;
    constexpr size_t frame = 480; // 30 ms
    const auto at = [&](float seconds) {
        return std::min(samples.size(), static_cast<size_t>(std::max(0.0f, seconds) * kSampleRate));
    };
    const size_t first = at(from);
    const std::vector<float> heard = samples.range(first, at(to));
    const size_t frames = heard.size() / frame;
    for (size_t n = 0; n < frames; ++n) {
        const size_t begin = backward ? heard.size() - (n + 1) * frame : n * frame;
        if (!options.hearsVoice(std::span<const float>(heard.data() + begin, frame)))
            return static_cast<float>(first + begin + (backward ? frame : 0)) / kSampleRate;
    }
    return std::nullopt;
}

// The first stretch without voice within `horizon` seconds after `end`, not past `limit`; none when
// the voice goes on longer or no voice filter is given.
std::optional<float> pauseAfter(const SampleSource &samples, float end, float horizon, float limit,
                                const DecodingOptions &options)
{
    const std::optional<float> pause = voicelessFrame(samples, end, end + horizon, false, options);
    return pause ? std::optional(std::clamp(*pause, end, std::max(end, limit))) : std::nullopt;
}

// The last stretch without voice within `horizon` seconds before `start`, not before `limit`: where
// the voice that goes on to `start` begins. None when the voice goes on longer or no voice filter is
// given.
std::optional<float> pauseBefore(const SampleSource &samples, float start, float horizon, float limit,
                                 const DecodingOptions &options)
{
    const std::optional<float> pause = voicelessFrame(samples, std::max(limit, start - horizon), start, true, options);
    return pause ? std::optional(std::clamp(*pause, std::min(limit, start), start)) : std::nullopt;
}

// Where a word cut short at `end` really ends: at the first stretch without voice within 0.3 s
// after `end` (not past `limit`); none when its voice goes on longer (the word's end is then not
// known) or no voice filter is given. Words start late in the alignment, so the short cut may fall
// inside the word's last sound, and the next window must not begin there.
std::optional<float> voiceEnd(const SampleSource &samples, float end, float limit, const DecodingOptions &options)
{
    return pauseAfter(samples, end, 0.3f, limit, options);
}

} // namespace

LongWordEnd longWordEnd(const SampleSource &samples, float start, float longest, float limit,
                        const DecodingOptions &options)
{
    const float cut = start + longest;
    if (const std::optional<float> end = voiceEnd(samples, cut, limit, options))
        return {*end, false};
    if (!options.hearsVoice)
        return {cut, false};
    // The voice heard at the cut goes on: it is the word's own only where no pause lies between
    // the word's voice and the cut. After one (0.4 s or more, longer than a comma's), the voice at
    // the cut is a later word's, the next turn's "Good point." after a short answer, and the word
    // ended where the pause began; resuming at the cut began the next window inside that turn.
    constexpr size_t frame = 480; // 30 ms
    constexpr size_t pauseFrames = 14; // 0.42 s
    const auto at = [&](float seconds) {
        return std::min(samples.size(), static_cast<size_t>(std::max(0.0f, seconds) * kSampleRate));
    };
    const size_t first = at(start);
    const std::vector<float> heard = samples.range(first, at(cut));
    bool voiced = false;
    size_t quiet = 0;
    for (size_t n = 0; (n + 1) * frame <= heard.size(); ++n) {
        if (options.hearsVoice(std::span<const float>(heard.data() + n * frame, frame))) {
            if (voiced && quiet >= pauseFrames)
                return {static_cast<float>(first + (n - quiet) * frame) / kSampleRate, false};
            voiced = true;
            quiet = 0;
        } else if (voiced) {
            ++quiet;
        }
    }
    return {cut, true};
}

bool isOnlySoundDescription(const QString &text)
{
    static const QRegularExpression descriptions(
            QStringLiteral(
                    "^(?:[\\s.,;:!?-]*(?:\\*[^*\\w]*\\w[^*]*\\*|\\[[^\\]]*\\]|\\([^)]*\\)|[\\x{2669}-\\x{266C}]))+"
                    "[\\s.,;:!?-]*$"),
            QRegularExpression::UseUnicodePropertiesOption);
    return descriptions.match(text).hasMatch();
}

bool wordTimesCollapsed(const std::vector<WordTiming> &words, float segmentStart, float segmentEnd)
{
    constexpr size_t fewestWords = 3;
    if (words.size() < fewestWords || segmentEnd <= segmentStart)
        return false;
    // Within a timestamp step of either end.
    const auto atAnEnd = [&](float time) {
        return std::abs(time - segmentStart) <= kSecondsPerTimestamp
                || std::abs(time - segmentEnd) <= kSecondsPerTimestamp;
    };
    return std::all_of(words.begin(), words.end(),
                       [&](const WordTiming &word) { return atAnEnd(word.start) && atAnEnd(word.end); });
}

namespace {

// A word's letters and digits in lower case: how a word heard again is told from another.
QString wordKey(const QString &word)
{
    static const QRegularExpression other(QStringLiteral("[^\\w']+"), QRegularExpression::UseUnicodePropertiesOption);
    return word.toLower().remove(other);
}

// Whether `run` says the end of `kept` again: its edit distance to the closest end of `kept` (any
// of its suffixes) is at most a quarter of its length (a digit misheard in one of the hearings).
bool saysTheEndAgain(const QString &run, const QString &kept)
{
    if (run.isEmpty() || kept.isEmpty())
        return false;
    const qsizetype n = run.size(), m = kept.size();
    // distance[j]: `run`'s first i characters against the end of kept's first j, free where it starts.
    std::vector<qsizetype> distance(size_t(m) + 1, 0), next(distance.size());
    for (qsizetype i = 1; i <= n; ++i) {
        next[0] = i;
        for (qsizetype j = 1; j <= m; ++j)
            next[size_t(j)] = std::min({distance[size_t(j - 1)] + (run[i - 1] == kept[j - 1] ? 0 : 1),
                                        distance[size_t(j)] + 1, next[size_t(j - 1)] + 1});
        std::swap(distance, next);
    }
    return distance[size_t(m)] <= n / 4;
}

// A word of a window's text: its letters and digits in lower case, the text tokens it spans, and
// whether a sentence ends with it (its punctuation) or its run of text does (a timestamp follows).
struct HeardWord
{
    QString key;
    size_t from = 0, to = 0;
    bool endsSentence = false, endsRun = false;
};

std::vector<HeardWord> heardWords(const std::vector<int> &tokens, int timestampBegin, const Tokenizer &tokenizer)
{
    static const QRegularExpression closers(QStringLiteral("[\"')\\]\\s]+$"));
    std::vector<HeardWord> words;
    std::vector<QByteArray> bytes;
    bool open = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] >= timestampBegin) {
            if (!words.empty())
                words.back().endsRun = true;
            open = false;
            continue;
        }
        const QByteArray piece = tokenizer.decodeBytes({tokens[i]}, true);
        if (!open || piece.startsWith(' ')) {
            words.push_back({{}, i, i + 1});
            bytes.emplace_back();
            open = true;
        }
        words.back().to = i + 1;
        bytes.back().append(piece);
    }
    for (size_t w = 0; w < words.size(); ++w) {
        const QString text = QString::fromUtf8(bytes[w]).remove(closers);
        words[w].endsSentence = !text.isEmpty() && QStringLiteral(".!?\u3002\uff01\uff1f\u2026").contains(text.back());
        words[w].key = wordKey(text);
    }
    return words;
}

// The sentences of `words` (cut at each sentence's end and each timestamp): the keys of their
// words and the words they span.
struct HeardSentence
{
    QStringList keys;
    size_t firstWord = 0, lastWord = 0;
};

std::vector<HeardSentence> heardSentences(const std::vector<HeardWord> &words)
{
    std::vector<HeardSentence> sentences;
    bool open = false;
    for (size_t w = 0; w < words.size(); ++w) {
        if (!open) {
            sentences.push_back({{}, w, w});
            open = true;
        }
        HeardSentence &sentence = sentences.back();
        sentence.lastWord = w;
        if (!words[w].key.isEmpty())
            sentence.keys << words[w].key;
        open = !(words[w].endsSentence || words[w].endsRun);
    }
    return sentences;
}

// A decoding loop is judged by the decoding alone: a run of words said over and over with nothing
// between the copies, or one sentence said three times in a row. People say a thing twice (an
// instruction read back, "thank you, thank you") and say again what they said a minute before;
// neither is a loop. The loops the model makes go on for as long as the window lets them.
constexpr int kLoopCopies = 3;
// A run of this many words said three times over is a loop; a shorter run ("the earth and") once
// its copies make `kLoopWords` words.
constexpr int kLoopRunWords = 4;
constexpr int kLoopWords = 12;

// Whether sentence `b` says `a` again: the same words, but for one word at the front of the
// shorter ("And we learned how..." after "...we learned how..."), four words at least.
bool saysAgain(const QStringList &a, const QStringList &b)
{
    qsizetype same = 0;
    while (same < a.size() && same < b.size() && a[a.size() - 1 - same] == b[b.size() - 1 - same])
        ++same;
    return same >= kLoopRunWords && same >= std::min(a.size(), b.size()) - 1;
}

// The text tokens of `tokens` ([from, to) ranges) that a loop added: every copy after the first of
// a run of words said `kLoopCopies` times or more back to back, and every sentence after the first
// of `kLoopCopies` or more in a row that each say the one before again. Empty when nothing loops.
std::vector<std::pair<size_t, size_t>> repeatedSpans(const std::vector<int> &tokens, int timestampBegin,
                                                     const Tokenizer &tokenizer)
{
    const std::vector<HeardWord> words = heardWords(tokens, timestampBegin, tokenizer);
    std::vector<bool> repeated(words.size(), false);
    std::vector<size_t> spoken; // words with letters
    std::vector<int> ids; // their keys as numbers, for the comparisons
    QHash<QString, int> idOf;
    for (size_t w = 0; w < words.size(); ++w) {
        if (words[w].key.isEmpty())
            continue;
        spoken.push_back(w);
        QHash<QString, int>::const_iterator id = idOf.constFind(words[w].key);
        if (id == idOf.constEnd())
            id = idOf.insert(words[w].key, static_cast<int>(idOf.size()));
        ids.push_back(*id);
    }
    // Runs of `period` words said again right after themselves: [first, end) of `spoken` matches
    // itself `period` words on.
    const size_t n = spoken.size();
    for (size_t period = 1; period * kLoopCopies <= n; ++period) {
        size_t k = 0;
        while (k + period < n) {
            if (ids[k] != ids[k + period]) {
                ++k;
                continue;
            }
            const size_t first = k;
            while (k + period < n && ids[k] == ids[k + period])
                ++k;
            const size_t end = k + period, copies = (end - first) / period;
            if (copies >= static_cast<size_t>(kLoopCopies)
                && (period >= static_cast<size_t>(kLoopRunWords) || copies * period >= static_cast<size_t>(kLoopWords)))
                for (size_t i = first + period; i < end; ++i)
                    repeated[spoken[i]] = true;
        }
    }
    std::vector<HeardSentence> sentences = heardSentences(words);
    std::erase_if(sentences, [](const HeardSentence &sentence) { return sentence.keys.isEmpty(); });
    for (size_t chainStart = 0, i = 1; i <= sentences.size(); ++i) {
        if (i < sentences.size() && saysAgain(sentences[i - 1].keys, sentences[i].keys))
            continue;
        if (i - chainStart >= static_cast<size_t>(kLoopCopies))
            for (size_t c = chainStart + 1; c < i; ++c)
                std::fill(repeated.begin() + std::ptrdiff_t(sentences[c].firstWord),
                          repeated.begin() + std::ptrdiff_t(sentences[c].lastWord + 1), true);
        chainStart = i;
    }
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t w = 0; w < words.size(); ++w) {
        if (!repeated[w])
            continue;
        if (!spans.empty() && spans.back().second == words[w].from)
            spans.back().second = words[w].to;
        else
            spans.emplace_back(words[w].from, words[w].to);
    }
    return spans;
}

// A run of text faster than this many words a second did not move on with the audio: its timestamps
// stopped advancing (people say four or five at most).
constexpr float kMostWordsPerSecond = 8.0f;

// The spans of `candidates` (repeated text, [from, to) of the decoding's tokens) that the decoder
// itself shows to be a loop: the same tokens produced again over the same audio, which a decoding
// shows by running on until the window's tokens run out (this one, or an earlier attempt at the
// same window: `windowLooped`), by timestamps that stop advancing (the run of text holding the copy
// spans no time, or less than its words take), or by a low average log-probability (of the window,
// or of the copy's own tokens). Copies said at the pace of speech and heard with confidence over a
// window the decoder did not loop on are what people said: a count said three times, one sentence
// said by three people in turn.
std::vector<std::pair<size_t, size_t>> loopedSpans(const WindowDecoding &decoding,
                                                   const std::vector<std::pair<size_t, size_t>> &candidates,
                                                   const DecodingOptions &options, bool windowLooped,
                                                   int timestampBegin, const Tokenizer &tokenizer)
{
    if (candidates.empty())
        return {};
    const std::vector<int> &tokens = decoding.tokens;
    const bool ranOut = !decoding.endLogprob;
    const float lowest = options.logProbThreshold.value_or(-1.0f);
    if (windowLooped || ranOut || decoding.avgLogprob < lowest)
        return candidates;
    // Each token's run of text: the timestamps around it (none where the run is not closed).
    std::vector<int> opening(tokens.size(), -1), closing(tokens.size(), -1);
    for (size_t i = 0, runStart = 0; i <= tokens.size(); ++i) {
        if (i < tokens.size() && tokens[i] < timestampBegin)
            continue;
        const int open = runStart > 0 && tokens[runStart - 1] >= timestampBegin ? tokens[runStart - 1] : -1;
        const int close = i < tokens.size() ? tokens[i] : -1;
        for (size_t t = runStart; t < i; ++t) {
            opening[t] = open;
            closing[t] = close;
        }
        runStart = i + 1;
    }
    const auto wordsOf = [&](size_t from, size_t to) {
        int words = 0;
        for (size_t i = from; i < to; ++i)
            words += tokens[i] < timestampBegin
                    && (i == from || tokenizer.decodeBytes({tokens[i]}, true).startsWith(' '));
        return words;
    };
    std::vector<std::pair<size_t, size_t>> loops;
    for (const auto &[from, to] : candidates) {
        float sum = 0;
        for (size_t i = from; i < to && i < decoding.tokenLogprobs.size(); ++i)
            sum += decoding.tokenLogprobs[i];
        bool looped = sum / static_cast<float>(std::max<size_t>(1, to - from)) < lowest;
        if (!looped && opening[from] >= 0 && closing[from] >= 0) {
            // The whole run of text the copy lies in, and the time its timestamps give it.
            size_t runFrom = from, runTo = to;
            while (runFrom > 0 && tokens[runFrom - 1] < timestampBegin)
                --runFrom;
            while (runTo < tokens.size() && tokens[runTo] < timestampBegin)
                ++runTo;
            const float seconds = (closing[from] - opening[from]) * kSecondsPerTimestamp;
            looped = static_cast<float>(wordsOf(runFrom, runTo)) > kMostWordsPerSecond * seconds;
        }
        if (looped)
            loops.emplace_back(from, to);
    }
    return loops;
}

// Whether the text of one of the decoding's segments (a run of text between timestamps) compresses
// better than `threshold`: a loop inside a segment that the rest of the window's text dilutes.
bool aSegmentCompressesTooWell(const std::vector<int> &tokens, int timestampBegin, const Tokenizer &tokenizer,
                               float threshold)
{
    std::vector<int> run;
    for (size_t i = 0; i <= tokens.size(); ++i) {
        if (i < tokens.size() && tokens[i] < timestampBegin) {
            run.push_back(tokens[i]);
            continue;
        }
        if (!run.empty() && WhisperRecognizer::compressionRatio(tokenizer.decodeBytes(run, true)) > threshold)
            return true;
        run.clear();
    }
    return false;
}

// The decoding without the text tokens of `spans`, with their scores and alignment rows.
void removeTokens(WindowDecoding &decoding, const std::vector<std::pair<size_t, size_t>> &spans, size_t promptSize,
                  size_t rowSize, int timestampBegin)
{
    std::vector<bool> drop(decoding.tokens.size(), false);
    for (const auto &[from, to] : spans)
        for (size_t i = from; i < std::min(to, drop.size()); ++i)
            drop[i] = decoding.tokens[i] < timestampBegin;
    // Token i was predicted by the step that fed the one before it: its row is promptSize - 1 + i.
    const size_t steps = rowSize > 0 ? decoding.alignment.size() / rowSize : 0;
    std::vector<int> tokens;
    std::vector<float> logprobs, probabilities, alignment;
    for (size_t step = 0; step < steps; ++step) {
        const size_t token = step + 1 - promptSize;
        if (step + 1 >= promptSize && token < drop.size() && drop[token])
            continue;
        alignment.insert(alignment.end(), decoding.alignment.begin() + std::ptrdiff_t(step * rowSize),
                         decoding.alignment.begin() + std::ptrdiff_t((step + 1) * rowSize));
    }
    for (size_t i = 0; i < decoding.tokens.size(); ++i) {
        if (drop[i])
            continue;
        tokens.push_back(decoding.tokens[i]);
        logprobs.push_back(decoding.tokenLogprobs[i]);
        probabilities.push_back(decoding.tokenProbabilities[i]);
    }
    decoding.tokens = std::move(tokens);
    decoding.tokenLogprobs = std::move(logprobs);
    decoding.tokenProbabilities = std::move(probabilities);
    if (rowSize > 0)
        decoding.alignment = std::move(alignment);
}

} // namespace

std::shared_ptr<WhisperRecognizer> WhisperRecognizer::create(const Configuration &configuration)
{
    return std::make_shared<WhisperRecognizer>(
            WhisperModel::load(configuration.modelFolder, configuration.expectedDimensions, configuration.modelName));
}

WhisperRecognizer::WhisperRecognizer(std::shared_ptr<const WhisperModel> model)
    : m_model(std::move(model))
{
    const ModelConfig &c = m_model->config();
    const Tokenizer &t = m_model->tokenizer();
    m_eot = c.eosTokenId;
    m_sot = c.decoderStartTokenId;
    m_noTimestamps = c.noTimestampsTokenId ? c.noTimestampsTokenId : t.id(QStringLiteral("<|notimestamps|>"));
    m_timestampBegin = t.id(QStringLiteral("<|0.00|>")).value_or(m_noTimestamps ? *m_noTimestamps + 1 : c.vocabSize);
    m_noSpeech = t.id(QStringLiteral("<|nospeech|>"));
    if (!m_noSpeech)
        m_noSpeech = t.id(QStringLiteral("<|nocaptions|>"));
    m_space = t.id(QStringLiteral("\u0120"));
    for (int id = 0; id < std::min(c.vocabSize, m_timestampBegin); ++id)
        if (id != m_eot && t.isSpecial(id))
            m_controlTokens.push_back(id);
}

float WhisperRecognizer::compressionRatio(const QByteArray &text)
{
    if (text.isEmpty())
        return 0.0f;
    // qCompress is a zlib stream behind a four-byte length.
    const qsizetype compressed = qCompress(text, -1).size() - 4;
    return compressed > 0 ? static_cast<float>(text.size()) / static_cast<float>(compressed) : 0.0f;
}

std::vector<int> WhisperRecognizer::prompt(const DecodingOptions &options, std::optional<int> languageToken) const
{
    std::vector<int> tokens{m_sot};
    if (!options.usePrefillPrompt)
        return tokens;
    const ModelConfig &c = m_model->config();
    if (languageToken)
        tokens.push_back(*languageToken);
    const QString task = options.task == DecodingOptions::Task::translate ? QStringLiteral("translate")
                                                                          : QStringLiteral("transcribe");
    if (c.taskToId.contains(task))
        tokens.push_back(c.taskToId.value(task));
    if (options.withoutTimestamps && m_noTimestamps)
        tokens.push_back(*m_noTimestamps);
    return tokens;
}

int WhisperRecognizer::detectLanguage(const std::vector<float> &encoderStates) const
{
    const ModelConfig &c = m_model->config();
    WhisperModel::DecoderState state = m_model->startDecoder(encoderStates, 1);
    const std::vector<float> logits = m_model->decode(state, {m_sot});
    int best = -1;
    for (int id : c.languageToId)
        if (best < 0 || logits[id] > logits[best])
            best = id;
    return best;
}

void WhisperRecognizer::suppress(std::vector<float> &logits, const std::vector<int> &sampled,
                                 const DecodingOptions &options) const
{
    const int vocab = static_cast<int>(logits.size());
    // Control tokens never appear inside a transcript.
    for (int id : m_controlTokens)
        if (id < vocab)
            logits[id] = kNegativeInfinity;
    for (int id : options.suppressTokens)
        if (id >= 0 && id < vocab)
            logits[id] = kNegativeInfinity;
    if (sampled.empty() && options.suppressBlank) {
        logits[m_eot] = kNegativeInfinity;
        if (m_space)
            logits[*m_space] = kNegativeInfinity;
    }
    if (options.withoutTimestamps || m_timestampBegin >= vocab) {
        for (int id = m_timestampBegin; id < vocab; ++id)
            logits[id] = kNegativeInfinity;
        return;
    }

    // Timestamps come in pairs around each text run and never go back.
    const bool lastWasTimestamp = !sampled.empty() && sampled.back() >= m_timestampBegin;
    const bool penultimateWasTimestamp = sampled.size() < 2 || sampled[sampled.size() - 2] >= m_timestampBegin;
    if (lastWasTimestamp) {
        if (penultimateWasTimestamp) {
            for (int id = m_timestampBegin; id < vocab; ++id)
                logits[id] = kNegativeInfinity;
        } else {
            for (int id = 0; id < m_eot; ++id)
                logits[id] = kNegativeInfinity;
        }
    }
    int lastTimestamp = -1;
    for (auto it = sampled.rbegin(); it != sampled.rend(); ++it)
        if (*it >= m_timestampBegin) {
            lastTimestamp = *it;
            break;
        }
    if (lastTimestamp >= 0) {
        // A closing timestamp may repeat the opening one; a new opening one must move on.
        const int lowest = lastWasTimestamp && !penultimateWasTimestamp ? lastTimestamp : lastTimestamp + 1;
        for (int id = m_timestampBegin; id < std::min(lowest, vocab); ++id)
            logits[id] = kNegativeInfinity;
    }
    if (sampled.empty()) {
        for (int id = 0; id < m_timestampBegin; ++id)
            logits[id] = kNegativeInfinity;
        if (options.maxInitialTimestamp) {
            const int last = m_timestampBegin
                    + static_cast<int>(std::round(*options.maxInitialTimestamp / kSecondsPerTimestamp));
            for (int id = last + 1; id < vocab; ++id)
                logits[id] = kNegativeInfinity;
        }
    }
    // When a timestamp is more likely than any single text token, take a timestamp. Both sides are
    // log-probabilities with the same normaliser, so the logits compare as they are.
    const float maxText = m_timestampBegin > 0
            ? kernels::maximum(logits.data(), std::min(m_timestampBegin, vocab))
            : kNegativeInfinity;
    const float maxTimestamp = kernels::maximum(logits.data() + m_timestampBegin, vocab - m_timestampBegin);
    if (maxTimestamp != kNegativeInfinity) {
        const double sum = kernels::sumOfExponentials(logits.data() + m_timestampBegin, vocab - m_timestampBegin,
                                                      maxTimestamp);
        const float timestampMass = maxTimestamp + static_cast<float>(std::log(sum));
        if (timestampMass > maxText)
            for (int id = 0; id < m_timestampBegin; ++id)
                logits[id] = kNegativeInfinity;
    }
}

WindowDecoding WhisperRecognizer::decodeWindow(WhisperModel::DecoderState &state, const std::vector<int> &prompt,
                                               const DecodingOptions &options, float temperature, unsigned seed,
                                               const WindowDecoding *continued, bool stateHoldsContinued) const
{
    const ModelConfig &c = m_model->config();
    WindowDecoding result;
    result.temperature = temperature;
    std::vector<float> *alignment = options.wordTimestamps ? &result.alignment : nullptr;
    int first = 0; // the first token this decoding picks
    if (continued) {
        // The earlier decoding's tokens, with its scores (its end of text left out).
        result.tokens = continued->tokens;
        result.tokenLogprobs = continued->tokenLogprobs;
        result.tokenProbabilities = continued->tokenProbabilities;
        result.sumLogprob = std::accumulate(continued->tokenLogprobs.begin(), continued->tokenLogprobs.end(), 0.0f);
        result.firstLogprob = continued->firstLogprob;
        first = static_cast<int>(continued->tokens.size());
    }
    std::vector<float> logits;
    if (continued && stateHoldsContinued && !continued->tokens.empty()) {
        // The state holds what the earlier decoding fed: its last token is fed again for the
        // step that ended the text (one step, where feeding them all again cost as many).
        result.noSpeechProb = continued->noSpeechProb;
        const size_t row = m_model->alignmentHeads().size() * static_cast<size_t>(kRecognizerSourcePositions);
        if (alignment && continued->alignment.size() >= row)
            result.alignment.assign(continued->alignment.begin(), continued->alignment.end() - std::ptrdiff_t(row));
        state.length = static_cast<int>(prompt.size() + continued->tokens.size()) - 1;
        logits = m_model->decode(state, {continued->tokens.back()}, alignment);
    } else {
        // The self-attention cache is written before it is read, position by position.
        state.length = 0;
        // The no-speech probability is read where the start token predicts what follows, over exact
        // logits. A greedy pick needs its candidates' logits exact only (the others' sum is close).
        state.pickOnly = false;
        logits = m_model->decode(state, {prompt.front()}, alignment);
        if (m_noSpeech && *m_noSpeech < c.vocabSize)
            result.noSpeechProb = std::exp(logits[*m_noSpeech] - logSumExp(logits));
        state.pickOnly = temperature <= 0.0f;
        state.neverPicked = options.suppressTokens;
        if (m_space)
            state.neverPicked.push_back(*m_space);
        std::vector<int> fed(prompt.begin() + 1, prompt.end());
        if (continued)
            fed.insert(fed.end(), continued->tokens.begin(), continued->tokens.end());
        if (!fed.empty())
            logits = m_model->decode(state, fed, alignment);
    }

    std::mt19937 random(seed);
    const int limit = std::min(options.sampleLength, c.maxTargetPositions - static_cast<int>(prompt.size()));
    for (int i = first; i < limit; ++i) {
        if (options.shouldStop && options.shouldStop())
            throw CancellationError();
        suppress(logits, result.tokens, options);
        if (continued && i == first)
            logits[m_eot] = kNegativeInfinity;
        const float logSum = logSumExp(logits);
        int pick = 0;
        if (temperature <= 0.0f) {
            pick = firstLargest(logits);
        } else {
            std::vector<int> order(logits.size());
            std::iota(order.begin(), order.end(), 0);
            const int k = std::clamp(options.topK, 1, static_cast<int>(order.size()));
            std::partial_sort(order.begin(), order.begin() + k, order.end(),
                              [&](int a, int b) { return logits[a] > logits[b]; });
            std::vector<double> weights;
            for (int j = 0; j < k; ++j)
                weights.push_back(
                        logits[order[j]] == kNegativeInfinity
                                ? 0.0
                                : std::exp(static_cast<double>(logits[order[j]] - logits[order[0]]) / temperature));
            pick = order[std::discrete_distribution<int>(weights.begin(), weights.end())(random)];
        }
        const float logprob = logits[pick] - logSum;
        result.sumLogprob += logprob;
        if (i == 0)
            result.firstLogprob = logprob;
        if (pick == m_eot) {
            result.endLogprob = logprob;
            break;
        }
        result.tokens.push_back(pick);
        result.tokenLogprobs.push_back(logprob);
        result.tokenProbabilities.push_back(std::exp(logprob));
        if (i + 1 == limit)
            break;
        logits = m_model->decode(state, {pick}, alignment);
    }
    result.avgLogprob = result.sumLogprob / static_cast<float>(result.tokens.size() + 1);
    result.compressionRatio = compressionRatio(m_model->tokenizer().decodeBytes(result.tokens, true));
    return result;
}

float WhisperRecognizer::noSpeechProbability(const std::vector<float> &samples, float start, float end) const
{
    return noSpeechProbability(SamplesInMemory(samples), start, end);
}

float WhisperRecognizer::noSpeechProbability(const SampleSource &samples, float start, float end) const
{
    if (!m_noSpeech)
        return 0.0f;
    const auto at = [&](float seconds) {
        return std::clamp<size_t>(static_cast<size_t>(std::max(0.0f, seconds) * kSampleRate), 0, samples.size());
    };
    const size_t from = at(start), to = std::max(from, std::min(at(end), from + static_cast<size_t>(kWindowSamples)));
    const ModelConfig &c = m_model->config();
    const std::vector<float> stretch = samples.range(from, to);
    const LogMel mel = LogMel::compute(stretch.data(), static_cast<int>(stretch.size()), c.numMelBins);
    const std::vector<float> states = m_model->encode(mel.window(0).data());
    WhisperModel::DecoderState state = m_model->startDecoder(states, 1);
    const std::vector<float> logits = m_model->decode(state, {m_sot});
    return *m_noSpeech < static_cast<int>(logits.size()) ? std::exp(logits[*m_noSpeech] - logSumExp(logits)) : 0.0f;
}

WhisperRecognizer::WindowCut WhisperRecognizer::cutWindow(const std::vector<int> &tokens, int windowFrames,
                                                          bool lastWindow, bool textEnded) const
{
    // Cut the window's tokens into segments at each closing-opening timestamp pair.
    const auto isTimestamp = [this](int token) { return token >= m_timestampBegin; };
    WindowCut cut;
    std::vector<std::pair<size_t, size_t>> &ranges = cut.segments;
    int &advance = cut.advance;
    bool &resumesAfterASegment = cut.resumesAfterASegment, &closedEarly = cut.closedEarly;
    advance = windowFrames;
    size_t begin = 0;
    for (size_t i = 1; i < tokens.size(); ++i) {
        if (isTimestamp(tokens[i]) && isTimestamp(tokens[i - 1])) {
            ranges.emplace_back(begin, i);
            begin = i;
        }
    }
    const bool endsWithSingleTimestamp
            = tokens.size() >= 2 && isTimestamp(tokens.back()) && !isTimestamp(tokens[tokens.size() - 2]);
    if (!ranges.empty()) {
        if (endsWithSingleTimestamp || begin < tokens.size())
            ranges.emplace_back(begin, tokens.size());
        const auto [from, to] = ranges.back();
        const bool text = std::any_of(tokens.begin() + std::ptrdiff_t(from), tokens.begin() + std::ptrdiff_t(to),
                                      [&](int token) { return !isTimestamp(token); });
        if (!endsWithSingleTimestamp && !(lastWindow && textEnded && text)) {
            // Resume after the last complete segment; the rest is decoded again in the next window.
            // Not where the audio's end cuts it and the model ended its text there: no window would
            // hear more of it.
            const int lastTimestamp = tokens[ranges[ranges.size() - 1].first] - m_timestampBegin;
            ranges.pop_back();
            advance = std::clamp(lastTimestamp * kFramesPerTimestamp, 1, windowFrames);
            resumesAfterASegment = true;
        }
    } else {
        ranges.emplace_back(0, tokens.size());
    }
    // A last segment closed without a sentence's end is a sentence the model left open ("...it
    // would be almost"): resumed at its closing timestamp, the next window begins inside the
    // sentence and skips its rest. Where the model said nothing after it, it is heard again from
    // its opening instead, and kept from there (unless it opens the window: heard again from there,
    // it would be the same).
    const auto leftOpen = [&](std::pair<size_t, size_t> range) {
        const auto [from, to] = range;
        const std::vector<HeardWord> words
                = heardWords(std::vector<int>(tokens.begin() + std::ptrdiff_t(from), tokens.begin() + std::ptrdiff_t(to)),
                             m_timestampBegin, m_model->tokenizer());
        const int opening = isTimestamp(tokens[from]) ? (tokens[from] - m_timestampBegin) * kFramesPerTimestamp : 0;
        return !words.empty() && !words.back().endsSentence && opening >= kFramesPerSecond ? opening : 0;
    };
    // The model closed its segment and opened the next, then ended the text: nothing after it.
    const bool nothingAfter = resumesAfterASegment && !ranges.empty() && tokens.size() >= 2
            && isTimestamp(tokens.back()) && isTimestamp(tokens[tokens.size() - 2]);
    if (nothingAfter) {
        if (const int opening = leftOpen(ranges.back())) {
            ranges.pop_back();
            advance = opening;
        } else if (lastWindow && windowFrames - advance < kFramesPerSecond) {
            // At the end of the audio, a tail of less than a second after it is not heard again: a
            // window of its own for the last 0.6 s of a file cost a whole encode and was judged
            // silent. A longer one is: base closed a segment 2 s before a file's end and said no
            // more, and those 2 s heard alone gave the sentence it had left unsaid.
            advance = windowFrames;
            resumesAfterASegment = false;
        }
    }
    if (endsWithSingleTimestamp) {
        // The model closed its last segment and said no more: it hears no speech right after,
        // which is not to say there is none later in the window (a turn after a stretch of
        // music or silence, a word the window's end cuts). Resume where the last segment closed;
        // what follows is heard again in a window of its own (a second on at least, so that a
        // model closing at once cannot walk the audio in steps of a few frames). At the end of
        // the file, only a tail long enough to hold a turn is heard again.
        const int closing = (tokens.back() - m_timestampBegin) * kFramesPerTimestamp;
        if (closing < windowFrames && (!lastWindow || windowFrames - closing >= 3 * kFramesPerSecond)) {
            advance = std::max(closing, 1);
            resumesAfterASegment = true;
            closedEarly = true;
            if (const int opening = leftOpen(ranges.back())) {
                ranges.pop_back();
                advance = opening;
            }
        }
    }
    return cut;
}

std::vector<std::pair<size_t, size_t>> WhisperRecognizer::repeatedText(const std::vector<int> &tokens) const
{
    return repeatedSpans(tokens, m_timestampBegin, m_model->tokenizer());
}

std::vector<std::pair<size_t, size_t>>
WhisperRecognizer::loopedText(const WindowDecoding &decoding, const DecodingOptions &options, bool windowLooped) const
{
    if (!options.loopGuard)
        return {};
    return loopedSpans(decoding, repeatedText(decoding.tokens), options, windowLooped, m_timestampBegin,
                       m_model->tokenizer());
}

std::vector<TranscriptionResult>
WhisperRecognizer::transcribe(const std::vector<float> &samples, const DecodingOptions &options,
                              const std::function<bool(const TranscriptionProgress &)> &progress) const
{
    return transcribe(SamplesInMemory(samples), options, progress);
}

std::vector<TranscriptionResult>
WhisperRecognizer::transcribe(const SampleSource &samples, const DecodingOptions &options,
                              const std::function<bool(const TranscriptionProgress &)> &progress) const
{
    const ModelConfig &c = m_model->config();
    const Tokenizer &tokenizer = m_model->tokenizer();
    // Window by window: an hour's frames held at once cost more than the model.
    const LogMelWindows mel(samples, c.numMelBins);

    TranscriptionResult result;
    std::optional<int> languageToken;
    if (options.language) {
        const QString code = options.language->section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        if (c.languageToId.contains(code)) {
            languageToken = c.languageToId.value(code);
            result.language = code;
        }
    }
    const int windowCount = std::max(1, (mel.frames() + kWindowFrames - 1) / kWindowFrames);
    int seek = 0, windowId = 0;
    // The words the last window kept last (their letters and digits, run together), and where the
    // audio they were heard from ends.
    struct KeptEnd
    {
        QString key;
        float until = kNegativeInfinity;
    } keptEnd;
    while (seek < mel.frames()) {
        const int windowFrames = std::min(kWindowFrames, mel.frames() - seek);
        if ((progress && !progress({windowId, windowCount})) || (options.shouldStop && options.shouldStop()))
            throw CancellationError();
        // Every window is encoded whole, as the network learned, the end of the audio too: a memo
        // or a chunk shorter than a window heard on its own positions only lost or changed words,
        // and a chunk's last 18 s on the positions they reach (and 5 s more) skipped a whole
        // sentence that the same audio heard in a whole window gave.
        std::vector<float> states = m_model->encode(mel.window(seek).data());
        if (!languageToken && options.detectLanguage && !c.languageToId.isEmpty()) {
            languageToken = detectLanguage(states);
            result.language = c.languageToId.key(*languageToken);
        }
        const std::vector<int> windowPrompt = prompt(options, languageToken);

        // Decode greedily, then warmer while the output looks like a loop or a guess.
        // When every attempt falls back, the best of them is kept, not the warmest: the one with
        // the highest average log-probability among those that do not loop (a window that began
        // inside a word gave its words greedily at -1.1 and three garbled ones at temperature 1).
        // A decoding loops when its text, or one of its segments' texts, compresses too well, or
        // when it says a run of words or a sentence over and over and shows it looped (`loopedText`).
        WindowDecoding decoding;
        std::optional<WindowDecoding> best;
        // Whether an attempt at this window already looped: ran until its tokens ran out, or
        // compressed too well.
        bool windowLooped = false;
        const auto compressesTooWell = [&](const WindowDecoding &d) {
            return options.compressionRatioThreshold
                    && (d.compressionRatio > *options.compressionRatioThreshold
                        || aSegmentCompressesTooWell(d.tokens, m_timestampBegin, tokenizer,
                                                     *options.compressionRatioThreshold));
        };
        const auto loops = [&](const WindowDecoding &d) {
            return compressesTooWell(d) || !loopedText(d, options, windowLooped).empty();
        };
        const auto better = [&](const WindowDecoding &a, const WindowDecoding &b) {
            return loops(a) != loops(b) ? !loops(a) : a.avgLogprob > b.avgLogprob;
        };
        const int attempts = 1 + std::max(0, options.temperatureFallbackCount);
        // The encoder's keys and values once for all the attempts (each start costs a tenth of an
        // encoder pass).
        // Room for the prompt and the most a window picks, not for the model's every position.
        WhisperModel::DecoderState decoderState = m_model->startDecoder(
                states, static_cast<int>(windowPrompt.size()) + std::max(0, options.sampleLength));
        // The state holds what the decoder reads of them.
        states = {};
        // A window is no speech where the start token says so (its no-speech probability above the
        // threshold) and the text is not sure of itself (its average log-probability below that
        // threshold), or where the model only describes what it hears ("[BEEP]", "(soft music)",
        // "[BLANK_AUDIO]"): no words, and no warmer attempt, which would only guess again (six
        // attempts at a 0.6 s tone each described it otherwise).
        bool silent = false, accepted = false, soundsOnly = false;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const float temperature = options.temperature + attempt * options.temperatureIncrementOnFallback;
            decoding = decodeWindow(decoderState, windowPrompt, options, temperature,
                                    1234u + 7919u * attempt + 31u * windowId);
            const bool lowLogprob = options.logProbThreshold && decoding.avgLogprob < *options.logProbThreshold;
            silent = options.noSpeechThreshold && decoding.noSpeechProb > *options.noSpeechThreshold && lowLogprob;
            std::vector<int> text;
            std::copy_if(decoding.tokens.begin(), decoding.tokens.end(), std::back_inserter(text),
                         [&](int token) { return token < m_timestampBegin; });
            soundsOnly = !text.empty() && isOnlySoundDescription(tokenizer.decode(text, true));
            if (silent || soundsOnly)
                break;
            bool fallback = false;
            if (loops(decoding))
                fallback = true;
            windowLooped = windowLooped || !decoding.endLogprob || compressesTooWell(decoding);
            if (lowLogprob)
                fallback = true;
            if (options.firstTokenLogProbThreshold && decoding.firstLogprob < *options.firstTokenLogProbThreshold)
                fallback = true;
            if (!fallback) {
                accepted = true;
                break;
            }
            if (!best || better(decoding, *best))
                best = decoding;
        }
        if (!silent && !accepted && best)
            decoding = std::move(*best);
        ++windowId;
        const float windowStart = seek * kSecondsPerFrame;
        if (silent) {
            seek += windowFrames;
            continue;
        }
        if (soundsOnly) {
            // On from where the description ends, as after a segment (at least a second on): what
            // follows it in the window may be speech.
            const WindowCut cut = cutWindow(decoding.tokens, windowFrames, seek + windowFrames >= mel.frames(),
                                            decoding.endLogprob.has_value());
            keptEnd = {};
            seek += std::max(cut.advance, std::min(kFramesPerSecond, windowFrames));
            continue;
        }
        // Whether the decoder state was last fed the decoding kept (the attempt accepted, as it is).
        bool stateHolds = accepted;
        // What a loop still added to the decoding kept is not kept: its first copy is.
        if (const auto spans = loopedText(decoding, options, windowLooped); !spans.empty()) {
            removeTokens(decoding, spans, windowPrompt.size(),
                         m_model->alignmentHeads().size() * static_cast<size_t>(kRecognizerSourcePositions),
                         m_timestampBegin);
            stateHolds = false;
        }

        const auto isTimestamp = [this](int token) { return token >= m_timestampBegin; };
        const bool lastWindow = seek + windowFrames >= mel.frames();
        WindowCut cut = cutWindow(decoding.tokens, windowFrames, lastWindow, decoding.endLogprob.has_value());
        // In the audio's last window, where the model closed a segment, opened the next and ended
        // its text with voice still to come, the rest is decoded on from there over this window's
        // encoding, not heard again in a window of its own (a whole encoder pass for the last 2 s);
        // only where what it says is refused (a loop, or below the log-probability threshold) is
        // that stretch heard again. Each time the model stops so, for as long as its segments move on.
        for (int decodedTo = -1; lastWindow && decoding.endLogprob && cut.advance > decodedTo;) {
            const std::vector<int> &t = decoding.tokens;
            if (t.size() < 2 || !isTimestamp(t.back()) || !isTimestamp(t[t.size() - 2])
                || cut.advance != (t.back() - m_timestampBegin) * kFramesPerTimestamp || cut.advance >= windowFrames)
                break;
            decodedTo = cut.advance;
            const size_t from = std::min(samples.size(), static_cast<size_t>(seek + cut.advance) * kHopLength);
            const size_t to = std::min(samples.size(), static_cast<size_t>(seek + windowFrames) * kHopLength);
            if (from < to && (!options.hearsVoice || options.hearsVoice(samples.range(from, to)))) {
                WindowDecoding more = decodeWindow(decoderState, windowPrompt, options, decoding.temperature,
                                                   4321u + 31u * windowId, &decoding, stateHolds);
                float added = std::accumulate(more.tokenLogprobs.begin() + std::ptrdiff_t(t.size()),
                                              more.tokenLogprobs.end(), 0.0f);
                size_t counted = more.tokens.size() - t.size();
                if (more.endLogprob) {
                    added += *more.endLogprob;
                    ++counted;
                }
                const bool said = std::any_of(more.tokens.begin() + std::ptrdiff_t(t.size()), more.tokens.end(),
                                              [&](int token) { return !isTimestamp(token); });
                if (!said || loops(more)
                    || (options.logProbThreshold && added / static_cast<float>(counted) < *options.logProbThreshold))
                    break;
                decoding = std::move(more);
                stateHolds = true;
                cut = cutWindow(decoding.tokens, windowFrames, lastWindow, decoding.endLogprob.has_value());
            }
        }
        const std::vector<int> &tokens = decoding.tokens;
        const std::vector<std::pair<size_t, size_t>> &ranges = cut.segments;
        int advance = cut.advance;
        const bool resumesAfterASegment = cut.resumesAfterASegment, closedEarly = cut.closedEarly;

        // A segment's text and its own scores from the window's tokens it holds (`held`, in order):
        // a window that holds a sure sentence and a guess gives each its figure.
        const auto describe = [&](TranscriptionSegment &segment, const std::vector<size_t> &held) {
            segment.tokens.clear();
            float sum = 0;
            for (size_t i : held) {
                segment.tokens.push_back(tokens[i]);
                sum += decoding.tokenLogprobs[i];
            }
            size_t counted = held.size();
            const bool endsWindow = !held.empty() && held.back() + 1 == tokens.size();
            std::vector<int> shown = segment.tokens;
            if (endsWindow && !options.skipSpecialTokens)
                shown.push_back(m_eot);
            segment.text = tokenizer.decode(shown, options.skipSpecialTokens);
            if (endsWindow && decoding.endLogprob) {
                sum += *decoding.endLogprob;
                ++counted;
            }
            segment.avgLogprob = sum / static_cast<float>(std::max<size_t>(counted, 1));
            segment.compressionRatio = compressionRatio(tokenizer.decodeBytes(segment.tokens, true));
        };
        const size_t firstSegment = result.segments.size();
        std::vector<std::pair<size_t, size_t>> segmentRanges; // the tokens of each segment kept
        for (const auto &[from, to] : ranges) {
            std::vector<int> segmentTokens(tokens.begin() + from, tokens.begin() + to);
            bool hasText = false;
            for (int token : segmentTokens)
                hasText = hasText || !isTimestamp(token);
            if (!hasText)
                continue;
            segmentRanges.emplace_back(from, to);
            TranscriptionSegment segment;
            segment.id = static_cast<int>(result.segments.size());
            segment.seek = seek;
            const bool opens = !segmentTokens.empty() && isTimestamp(segmentTokens.front());
            const bool closes = segmentTokens.size() > 1 && isTimestamp(segmentTokens.back());
            segment.start
                    = windowStart + (opens ? (segmentTokens.front() - m_timestampBegin) * kSecondsPerTimestamp : 0.0f);
            segment.end = windowStart
                    + (closes ? (segmentTokens.back() - m_timestampBegin) * kSecondsPerTimestamp
                              : windowFrames * kSecondsPerFrame);
            // The model may name times past the audio in a window's silent tail.
            const float windowEnd = windowStart + windowFrames * kSecondsPerFrame;
            segment.start = std::min(segment.start, windowEnd);
            segment.end = std::clamp(segment.end, segment.start, windowEnd);
            std::vector<size_t> held(to - from);
            std::iota(held.begin(), held.end(), from);
            describe(segment, held);
            segment.temperature = decoding.temperature;
            segment.noSpeechProb = decoding.noSpeechProb;
            result.segments.push_back(std::move(segment));
        }

        // The window's tokens of each word of each segment kept ([from, to) in `tokens`).
        std::vector<std::vector<std::pair<size_t, size_t>>> wordTokens(result.segments.size() - firstSegment);
        bool lastWordSounds = false; // the voice of the window's last word goes on where it was cut short
        if (options.wordTimestamps && !decoding.alignment.empty()) {
            // Rows of the alignment: each text token of the window, and after each run of text the
            // token that closed it (its closing timestamp, or the end of text), with the
            // cross-attention of the step that predicted it. The closing row is where the run's
            // last word ends: without it that word would end at the closing timestamp, or at the
            // next segment's first word, wherever speech stopped.
            const size_t heads = m_model->alignmentHeads().size();
            const size_t steps = decoding.alignment.size() / (heads * kRecognizerSourcePositions);
            const int columns = std::clamp(windowFrames / 2, 1, kRecognizerSourcePositions);
            std::vector<int> rowToken; // position in `tokens`; tokens.size() for the end of text
            for (size_t i = 0; i <= tokens.size(); ++i) {
                const bool text = i < tokens.size() && !isTimestamp(tokens[i]);
                const bool closesText = i > 0 && !isTimestamp(tokens[i - 1]) && !text;
                if ((text || closesText) && windowPrompt.size() - 1 + i < steps)
                    rowToken.push_back(static_cast<int>(i));
            }
            const int rows = static_cast<int>(rowToken.size());
            if (rows > 0) {
                std::vector<float> matrix(static_cast<size_t>(rows) * columns, 0.0f);
                std::vector<float> head(static_cast<size_t>(rows) * columns);
                for (size_t h = 0; h < heads; ++h) {
                    for (int r = 0; r < rows; ++r) {
                        const size_t fed = windowPrompt.size() - 1 + rowToken[r];
                        const float *weights = decoding.alignment.data() + (fed * heads + h) * kRecognizerSourcePositions;
                        std::copy_n(weights, columns, head.begin() + static_cast<size_t>(r) * columns);
                    }
                    // Standardise each frame across the tokens, then smooth along time.
                    for (int col = 0; col < columns; ++col) {
                        double mean = 0, square = 0;
                        for (int r = 0; r < rows; ++r)
                            mean += head[static_cast<size_t>(r) * columns + col];
                        mean /= rows;
                        for (int r = 0; r < rows; ++r) {
                            const double delta = head[static_cast<size_t>(r) * columns + col] - mean;
                            square += delta * delta;
                        }
                        const double deviation = std::sqrt(square / rows) + 1e-10;
                        for (int r = 0; r < rows; ++r) {
                            float &v = head[static_cast<size_t>(r) * columns + col];
                            v = static_cast<float>((v - mean) / deviation);
                        }
                    }
                    medianFilter(head, rows, columns, 7);
                    for (size_t i = 0; i < matrix.size(); ++i)
                        matrix[i] -= head[i] / static_cast<float>(heads);
                }
                const std::vector<int> firstColumn = dynamicTimeWarp(matrix, rows, columns);
                const auto rowTime = [&](int r) { return windowStart + firstColumn[r] * kSecondsPerTimestamp; };
                for (size_t s = firstSegment; s < result.segments.size(); ++s) {
                    TranscriptionSegment &segment = result.segments[s];
                    const auto [from, to] = segmentRanges[s - firstSegment];
                    std::vector<WordTiming> words;
                    std::vector<float> probabilities;
                    QByteArray bytes;
                    float wordStart = 0;
                    size_t wordFrom = 0, wordTo = 0;
                    const auto flush = [&](float end) {
                        if (bytes.isEmpty())
                            return;
                        const float mean = std::accumulate(probabilities.begin(), probabilities.end(), 0.0f)
                                / static_cast<float>(probabilities.size());
                        words.push_back({QString::fromUtf8(bytes), std::clamp(wordStart, segment.start, segment.end),
                                         std::clamp(end, segment.start, segment.end), mean});
                        wordTokens[s - firstSegment].emplace_back(wordFrom, wordTo);
                        bytes.clear();
                        probabilities.clear();
                    };
                    // The rows of the segment's text tokens, then the one after them (its closing row,
                    // or the next segment's first token where the closing step was not aligned).
                    const auto first = std::lower_bound(rowToken.begin(), rowToken.end(), static_cast<int>(from));
                    int r = static_cast<int>(first - rowToken.begin());
                    for (; r < rows && rowToken[r] < static_cast<int>(to); ++r) {
                        const int token = rowToken[r] < static_cast<int>(tokens.size()) ? tokens[rowToken[r]] : m_eot;
                        if (isTimestamp(token) || token == m_eot)
                            break;
                        const QByteArray piece = tokenizer.decodeBytes({token}, false);
                        const float time = rowTime(r);
                        // A leading space starts a new word; other pieces continue the current one.
                        if (piece.startsWith(' ') || bytes.isEmpty()) {
                            flush(time);
                            wordStart = time;
                            wordFrom = static_cast<size_t>(rowToken[r]);
                        }
                        wordTo = static_cast<size_t>(rowToken[r]) + 1;
                        bytes.append(piece);
                        probabilities.push_back(decoding.tokenProbabilities[rowToken[r]]);
                    }
                    flush(r < rows ? rowTime(r) : segment.end);
                    if (!words.empty())
                        segment.words = std::move(words);
                }
                // A segment whose words the alignment put all at its ends was invented over a sound
                // that holds no speech ("I don't want to go out there..." over a tone, every word at
                // its start or end): not kept.
                for (size_t s = firstSegment; s < result.segments.size();) {
                    const TranscriptionSegment &segment = result.segments[s];
                    if (!segment.words || !wordTimesCollapsed(*segment.words, segment.start, segment.end)) {
                        ++s;
                        continue;
                    }
                    result.segments.erase(result.segments.begin() + std::ptrdiff_t(s));
                    segmentRanges.erase(segmentRanges.begin() + std::ptrdiff_t(s - firstSegment));
                    wordTokens.erase(wordTokens.begin() + std::ptrdiff_t(s - firstSegment));
                }
                for (size_t s = firstSegment; s < result.segments.size(); ++s)
                    result.segments[s].id = static_cast<int>(s);
                // The word before a pause takes the pause in the alignment (a sentence's last word
                // ran from 2.3 s to the closing timestamp at 5.0 s; its speech ended at 2.6 s): a
                // segment's last word, and one that ends a sentence, lasts at most twice the
                // window's median word (itself taken as 0.7 s at most), or to where its voice stops
                // soon after that.
                std::vector<float> durations;
                for (size_t s = firstSegment; s < result.segments.size(); ++s)
                    for (const WordTiming &word : result.segments[s].words.value_or(std::vector<WordTiming>()))
                        durations.push_back(word.end - word.start);
                if (!durations.empty()) {
                    std::nth_element(durations.begin(), durations.begin() + durations.size() / 2, durations.end());
                    const float longest = 2 * std::min(0.7f, durations[durations.size() / 2]);
                    for (size_t s = firstSegment; s < result.segments.size(); ++s) {
                        TranscriptionSegment &segment = result.segments[s];
                        if (!segment.words)
                            continue;
                        // The word after a pause takes the pause too, in front of it (a window's
                        // first word timed from the window's start, 0.7 s before its voice, its
                        // middle in the turn before): a segment's first word of several lasts at
                        // most as long, or from where its voice starts shortly before that (0.3 s
                        // at most).
                        if (WordTiming &first = segment.words->front();
                            segment.words->size() > 1 && first.end - first.start > longest) {
                            const std::optional<float> start
                                    = pauseBefore(samples, first.end - longest, 0.3f, first.start, options);
                            first.start = start.value_or(std::max(first.start, first.end - longest - 0.3f));
                            segment.start = std::max(segment.start, first.start);
                        }
                        for (size_t w = 0; w < segment.words->size(); ++w) {
                            WordTiming &word = (*segment.words)[w];
                            const QString text = word.word.trimmed();
                            const bool endsSentence = !text.isEmpty() && QStringLiteral(".!?").contains(text.back());
                            if ((endsSentence || w + 1 == segment.words->size()) && word.end - word.start > longest) {
                                const LongWordEnd end = longWordEnd(samples, word.start, longest, segment.end, options);
                                word.end = end.end;
                                if (s + 1 == result.segments.size() && w + 1 == segment.words->size())
                                    lastWordSounds = end.voiceGoesOn;
                            }
                        }
                        // A segment the model did not close ends where its last word does.
                        const auto [from, to] = segmentRanges[s - firstSegment];
                        if (!isTimestamp(tokens[to - 1]))
                            segment.end = std::max(segment.start, segment.words->back().end);
                    }
                }
                // A window that resumed inside the stretch the one before kept (where that one's
                // last word was cut short, or where its end was known too early) hears the rest of
                // that stretch again: its first words that start before the stretch ends and say
                // the end of what was kept again are words already kept, and are not kept twice.
                if (windowStart < keptEnd.until) {
                    QStringList keys;
                    for (size_t s = firstSegment; s < result.segments.size(); ++s) {
                        const std::vector<WordTiming> &words = result.segments[s].words.value_or(std::vector<WordTiming>());
                        const auto later = std::find_if(words.begin(), words.end(), [&](const WordTiming &word) {
                            return word.start >= keptEnd.until;
                        });
                        for (auto word = words.begin(); word != later; ++word)
                            keys << wordKey(word->word);
                        if (later != words.end() || words.empty())
                            break;
                    }
                    qsizetype copies = keys.size();
                    while (copies > 0 && !saysTheEndAgain(keys.mid(0, copies).join(QString()), keptEnd.key))
                        --copies;
                    for (size_t s = firstSegment; copies > 0 && s < result.segments.size();) {
                        TranscriptionSegment &segment = result.segments[s];
                        std::vector<std::pair<size_t, size_t>> &spans = wordTokens[s - firstSegment];
                        if (!segment.words)
                            break;
                        const size_t words = segment.words->size();
                        if (static_cast<size_t>(copies) >= words) {
                            copies -= static_cast<qsizetype>(words);
                            result.segments.erase(result.segments.begin() + std::ptrdiff_t(s));
                            segmentRanges.erase(segmentRanges.begin() + std::ptrdiff_t(s - firstSegment));
                            wordTokens.erase(wordTokens.begin() + std::ptrdiff_t(s - firstSegment));
                            continue;
                        }
                        const auto dropped = static_cast<std::ptrdiff_t>(copies);
                        const auto [from, to] = segmentRanges[s - firstSegment];
                        std::vector<size_t> held;
                        for (size_t i = from; i < to; ++i)
                            if (i < spans.front().first || i >= spans[size_t(dropped) - 1].second)
                                held.push_back(i);
                        describe(segment, held);
                        segment.words->erase(segment.words->begin(), segment.words->begin() + dropped);
                        spans.erase(spans.begin(), spans.begin() + dropped);
                        segment.start = std::max(segment.start, segment.words->front().start);
                        copies = 0;
                    }
                    for (size_t s = firstSegment; s < result.segments.size(); ++s)
                        result.segments[s].id = static_cast<int>(s);
                }
            }
        }
        // The closing timestamp can lie past the start of the next turn after a short pause, and
        // the next window would begin inside its first word: resume where the last word ended.
        // A window that stops before its end (no closing timestamp, or one at the window's end)
        // while voice follows its last word decoded less than it heard: the rest is heard again
        // from that word's end, not skipped (at the end of the file, a tail that can hold a turn).
        bool heardAgain = false;
        if (result.segments.size() > firstSegment) {
            TranscriptionSegment &last = result.segments.back();
            if (last.words && !last.words->empty()) {
                const int wordEnd = static_cast<int>(std::lround(last.words->back().end / kSecondsPerFrame)) - seek;
                if (wordEnd > 0 && wordEnd < advance) {
                    if (resumesAfterASegment) {
                        // Not for a few frames: a word's end may fall a little inside its last
                        // sound, and the next window would begin there.
                        // Nor where the word's voice goes on where its end was cut short: where it
                        // ends is not known, and the closing timestamp holds it (a number said over
                        // four seconds was aligned to half of one, and heard again from there).
                        if (advance - wordEnd > 3 * kFramesPerSecond / 10 && !lastWordSounds)
                            advance = wordEnd;
                    } else if (!lastWindow || windowFrames - wordEnd >= 3 * kFramesPerSecond) {
                        const size_t from = std::min(samples.size(), static_cast<size_t>(seek + wordEnd) * kHopLength);
                        const size_t to = std::min(samples.size(), static_cast<size_t>(seek + windowFrames) * kHopLength);
                        if (from < to && (!options.hearsVoice || options.hearsVoice(samples.range(from, to)))) {
                            advance = wordEnd;
                            heardAgain = true;
                            last.end = std::clamp(last.words->back().end, last.start, last.end);
                        }
                    }
                }
            }
        }
        if (closedEarly || heardAgain)
            advance = std::max(advance, std::min(kFramesPerSecond, windowFrames));
        // What this window kept last, and to where its audio reaches (its closing timestamp, or the
        // window's end where it has none, and on through the voice heard there), for the words the
        // next window may hear again: only where no pause after its last word says where it ended
        // (after one, the next window's first words are the next turn's, a read-back too).
        keptEnd = {};
        if (result.segments.size() > firstSegment && result.segments.back().words
            && !pauseAfter(samples, result.segments.back().words->back().end, 0.3f,
                           result.segments.back().words->back().end + 0.3f, options)) {
            for (const WordTiming &word : *result.segments.back().words)
                keptEnd.key += wordKey(word.word);
            const auto [from, to] = segmentRanges.back();
            const float heard = windowStart
                    + (to - from > 1 && isTimestamp(tokens[to - 1])
                               ? (tokens[to - 1] - m_timestampBegin) * kSecondsPerTimestamp
                               : windowFrames * kSecondsPerFrame);
            keptEnd.until = pauseAfter(samples, heard, 1.0f, heard + 1.0f, options).value_or(heard);
        }
        seek += advance;
    }
    for (const TranscriptionSegment &segment : result.segments)
        result.text += tokenizer.decode(segment.tokens, true);
    return {result};
}

} // namespace murvane::whisper
