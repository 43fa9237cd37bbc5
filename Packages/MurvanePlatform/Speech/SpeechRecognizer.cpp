// pocketsphinx's incremental decoder, cut into utterances the way its own continuous tool does.
#include "SpeechRecognizer.h"

#include "MurvaneLibraries/Libraries.h"

#include <QFile>

#include <mutex>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

namespace murvane::Speech {

namespace {
// The decoder works on 10 ms frames; utterance ends are checked after every block of 2048 samples,
// as pocketsphinx's continuous tool does, so that both cut the same utterances.
constexpr int framesPerSecond = 100;
// Feeds raw samples to pocketsphinx in blocks and turns the decoder's segments into timed words.
// create() loads the model into a Decoder; process() passes blocks to processBlock(), which opens
// an utterance when none is open and closes it once speech gives way to silence. m_utteranceOpen
// tells whether the library has an utterance running, m_inUtterance whether speech was heard in
// it. Times count from the start of the current input, which beginInput() marks after finish() or
// reset(). No method takes a lock, and handlers run on the calling thread.
constexpr size_t blockSamples = 2048;

void silenceLibraryLog()
{
    // A null stream makes sphinxbase drop its log messages. The flag limits this to one call,
    // however many recognizers are made.
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}
} // namespace

struct SpeechRecognizer::Decoder
{
    cmd_ln_t *config = nullptr;
    ps_decoder_t *ps = nullptr;
    // Either pointer may still be null when create() throws partway. The decoder is freed before
    // the configuration it was made from.
    ~Decoder()
    {
        if (ps)
            ps_free(ps);
        if (config)
            cmd_ln_free_r(config);
    }
};

QString spokenWord(const char *token)
{
    if (!token || !*token)
        return {};
    QString word = QString::fromUtf8(token);
    if (word.startsWith(QLatin1Char('<')) || word.startsWith(QLatin1Char('[')) || word.startsWith(QLatin1Char('+')))
        return {};
    const int mark = word.indexOf(QLatin1Char('('));
    // "read(2)" has its mark at 4 and is cut to "read". Requiring a mark above 0 keeps a token
    // that begins with a parenthesis from becoming empty.
    if (mark > 0 && word.endsWith(QLatin1Char(')')))
        word.truncate(mark);
    return word;
}

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::create(const SpeechModel &model, Options options)
{
    // The recognizer's libraries are opened with the first recognizer.
    if (const std::string &missing = libraries::pocketSphinx().open(); !missing.empty())
        throw SpeechRecognizerError(missing);
    silenceLibraryLog();
    if (!isCompleteModel(model))
        throw SpeechRecognizerError("The speech model in " + model.folder.toStdString() + " is incomplete");
    // These arrays need names: constData() points into them, and the pointers must stay valid
    // while cmd_ln_init reads them.
    const QByteArray hmm = QFile::encodeName(model.acousticModel);
    const QByteArray dict = QFile::encodeName(model.dictionary);
    const QByteArray lm = QFile::encodeName(model.languageModel);
    const QByteArray grammar = QFile::encodeName(model.grammar);
    auto decoder = std::make_unique<Decoder>();
    if (!model.grammar.isEmpty())
        decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(),
                                      "-jsgf", grammar.constData(), nullptr);
    else
        decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(),
                                      "-lm", lm.constData(), nullptr);
    if (!decoder->config)
        throw SpeechRecognizerError("The speech model in " + model.folder.toStdString()
                                    + " has an unusable configuration");
    decoder->ps = ps_init(decoder->config);
    if (!decoder->ps)
        throw SpeechRecognizerError("The speech model in " + model.folder.toStdString() + " could not be loaded");
    // std::make_unique can't reach the private constructor, hence the plain new.
    return std::unique_ptr<SpeechRecognizer>(new SpeechRecognizer(model, options, std::move(decoder)));
}

SpeechRecognizer::SpeechRecognizer(SpeechModel model, Options options, std::unique_ptr<Decoder> decoder)
    : m_model(std::move(model))
    , m_options(options)
    , m_decoder(std::move(decoder))
{
}

SpeechRecognizer::~SpeechRecognizer()
{
    // The members are destroyed after this body, so the decoder still exists here.
    if (m_utteranceOpen)
        ps_end_utt(m_decoder->ps);
}

// Clearing m_lastPartial lets a new utterance report a partial that equals the last one of the
// utterance before.
void SpeechRecognizer::startUtterance()
{
    ps_start_utt(m_decoder->ps);
    m_utteranceOpen = true;
    m_inUtterance = false;
    m_lastPartial.clear();
}

void SpeechRecognizer::process(std::span<const int16_t> samples, const ResultHandler &handler)
{
    size_t offset = 0;
    while (offset < samples.size()) {
        // Speech state is checked once per block, so a long buffer has to be cut up for pauses
        // inside it to be noticed. 5000 samples go in as 2048, 2048 and 904.
        const size_t count = std::min(blockSamples, samples.size() - offset);
        processBlock(samples.data() + offset, count, handler);
        offset += count;
    }
}

void SpeechRecognizer::processBlock(const int16_t *samples, size_t count, const ResultHandler &handler)
{
    if (!m_utteranceOpen)
        startUtterance();
    // The two FALSE arguments ask for the search to run now and say that this block is not a whole
    // utterance.
    ps_process_raw(m_decoder->ps, samples, count, FALSE, FALSE);
    m_samplesFed += int64_t(count);
    m_samplesSinceCreation += int64_t(count);
    const bool inSpeech = ps_get_in_speech(m_decoder->ps);
    if (inSpeech && !m_inUtterance)
        m_inUtterance = true;
    if (!inSpeech && m_inUtterance) {
        // Ending the utterance lets the decoder finish its search, so the segments are read only
        // afterwards. The next block then opens a new utterance.
        ps_end_utt(m_decoder->ps);
        m_utteranceOpen = false;
        const RecognitionResult result = currentResult(true);
        if (!result.text.isEmpty() && handler)
            handler(result);
        return;
    }
    if (m_inUtterance && m_options.volatileResults && handler) {
        const char *hyp = ps_get_hyp(m_decoder->ps, nullptr);
        const QString partial = hyp ? QString::fromUtf8(hyp) : QString();
        if (!partial.isEmpty() && partial != m_lastPartial) {
            m_lastPartial = partial;
            const RecognitionResult result = currentResult(false);
            if (!result.text.isEmpty())
                handler(result);
        }
    }
}

RecognitionResult SpeechRecognizer::currentResult(bool isFinal) const
{
    RecognitionResult result;
    result.isFinal = isFinal;
    QStringList texts;
    // ps_seg_next frees the iterator when it reaches the end. Leaving this loop early would
    // require a call to ps_seg_free.
    for (ps_seg_t *segment = ps_seg_iter(m_decoder->ps); segment; segment = ps_seg_next(segment)) {
        const QString word = spokenWord(ps_seg_word(segment));
        if (word.isEmpty())
            continue;
        int startFrame = 0, endFrame = 0;
        ps_seg_frames(segment, &startFrame, &endFrame);
        // Frame numbers count every 10 ms the decoder was fed since it was made, across utterances.
        const double start = double(startFrame - m_inputOriginFrame) / framesPerSecond;
        // endFrame is the word's last frame, hence the + 1. With an origin of 100, frames 150 to
        // 189 give a start of 0.5 s, an end of 0.9 s and a duration of 0.4 s.
        const double end = double(endFrame + 1 - m_inputOriginFrame) / framesPerSecond;
        result.words.append({word, start, std::max(0.0, end - start)});
        texts << word;
    }
    result.text = texts.join(QLatin1Char(' '));
    if (!result.words.isEmpty()) {
        result.rangeStart = result.words.first().start;
        const auto &last = result.words.last();
        result.rangeDuration = std::max(0.0, last.start + last.duration - result.rangeStart);
    } else {
        // Without words the range is empty and sits at the end of the audio fed so far: 32000
        // samples give 2.0 s.
        result.rangeStart = double(m_samplesFed) / sampleRate;
        result.rangeDuration = 0;
    }
    return result;
}

void SpeechRecognizer::finish(const ResultHandler &handler)
{
    if (m_utteranceOpen) {
        ps_end_utt(m_decoder->ps);
        m_utteranceOpen = false;
        // An utterance in which no speech was detected is closed without a result.
        if (m_inUtterance) {
            const RecognitionResult result = currentResult(true);
            if (!result.text.isEmpty() && handler)
                handler(result);
        }
    }
    beginInput();
}

void SpeechRecognizer::beginInput()
{
    m_inUtterance = false;
    m_samplesFed = 0;
    // A frame is 16000 / 100 = 160 samples, so 48000 samples since creation put the origin at
    // frame 300. m_samplesSinceCreation must not be cleared between inputs, because the decoder's
    // frame numbers run on as well.
    m_inputOriginFrame = m_samplesSinceCreation / (sampleRate / framesPerSecond);
}

void SpeechRecognizer::reset()
{
    if (m_utteranceOpen)
        ps_end_utt(m_decoder->ps);
    m_utteranceOpen = false;
    beginInput();
}

} // namespace murvane::Speech
