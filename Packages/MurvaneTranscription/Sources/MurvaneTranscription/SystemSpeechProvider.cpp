// File recognition with pocketsphinx, punctuation-aware word alignment and sentence grouping.
#include "MurvaneTranscription/SystemSpeechProvider.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace murvane {

namespace {
// At 16 kHz a piece is 4096 / 16000 = 0.256 s of audio. This is also the most audio fed between
// two looks at the cancellation flag, so a larger piece makes cancelling slower to take hold.
constexpr size_t pieceFrames = 4096;

} // namespace

// std::function needs a copyable callable, so the samples sit behind a shared pointer and copies
// of the function share one vector. The first call moves the samples out for all copies; whoever
// calls it must keep the result, as `transcribe` does.
std::function<std::vector<float>()> handedOver(std::vector<float> samples)
{
    auto audio = std::make_shared<std::vector<float>>(std::move(samples));
    return [audio] { return std::move(*audio); };
}

std::vector<int16_t> int16Samples(const std::vector<float> &samples)
{
    // Decoders give 16-bit sources as x / 32768: scaling back by 32768 restores them exactly.
    std::vector<int16_t> result(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // Rounding to the nearest integer undoes small float errors that a plain cast, which cuts
        // towards zero, would turn into a step of one.
        const float scaled = std::nearbyint(samples[i] * 32768.0f);
        // NaN is tested first because converting it to an integer is undefined. The clamp handles
        // full scale: 1.0 becomes 32768 and is held at 32767, while -1.0 becomes -32768 and fits
        // as it is.
        result[i] = std::isnan(scaled) ? int16_t(0) : int16_t(std::clamp(scaled, -32768.0f, 32767.0f));
    }
    return result;
}

// The list is local, so a cancellation or any other exception loses what was heard up to then. A
// caller that wants to keep it passes its own list to `recognizeSamplesInto`.
QList<Speech::RecognitionResult> recognizeSamples(Speech::SpeechRecognizer &recognizer,
                                                  std::span<const int16_t> samples,
                                                  const CancellationFlag &cancellation,
                                                  const std::function<void(double)> &fedFraction)
{
    QList<Speech::RecognitionResult> results;
    recognizeSamplesInto(results, recognizer, samples, cancellation, fedFraction);
    return results;
}

// Results are appended; what `results` already holds stays. With empty samples the loop does not
// run and no fraction is reported, but the recognizer is still reset and finished.
void recognizeSamplesInto(QList<Speech::RecognitionResult> &results, Speech::SpeechRecognizer &recognizer,
                          std::span<const int16_t> samples, const CancellationFlag &cancellation,
                          const std::function<void(double)> &fedFraction)
{
    const auto handler = [&results](const Speech::RecognitionResult &result) { results << result; };
    // The recognizer may be a cached one that has heard another file, so each run starts by
    // resetting it.
    recognizer.reset();
    for (size_t fed = 0; fed < samples.size();) {
        if (cancellation && cancellation->isCancelled()) {
            // Reset again before leaving, so that the half-fed file does not stay in a recognizer
            // the next file will share.
            recognizer.reset();
            throw CancellationError();
        }
        // The last piece is whatever remains: 10000 samples go in as 4096, 4096 and 1808.
        const size_t count = std::min(pieceFrames, samples.size() - fed);
        recognizer.process(samples.subspan(fed, count), handler);
        fed += count;
        // The fraction reaches 1.0 after the last piece but before `finish`, so 1.0 means all
        // audio is fed, not that all results are in.
        if (fedFraction)
            fedFraction(double(fed) / double(samples.size()));
    }
    // The same handler is passed here, so results that come only at the end of the audio land in
    // the list after the earlier ones.
    recognizer.finish(handler);
}

SystemSpeechProvider::SystemSpeechProvider(Speech::SpeechAssetInventory &inventory)
    : m_inventory(inventory)
{
}

SystemSpeechProvider::~SystemSpeechProvider() = default;

bool SystemSpeechProvider::isAvailable() const
{
    // There is no speech-recognition permission on this platform: the recognizer is usable when a
    // model is installed.
    return m_inventory.isTranscriberAvailable();
}

// An exact match for the locale wins. Otherwise a model of the same language for another region
// will do, so a request for en-GB can be served by an installed en-US model.
std::optional<Speech::SpeechModel> SystemSpeechProvider::modelFor(const QString &locale) const
{
    if (auto exact = m_inventory.model(Speech::bcp47Identifier(locale)))
        return exact;
    const QString language = Speech::languageCode(locale);
    if (language.isEmpty())
        return std::nullopt;
    // The first match in the inventory's order is taken. The comparison is `>=`, so a status
    // ranked above `installed` counts as well.
    for (const QString &supported : m_inventory.supportedLocales()) {
        if (Speech::languageCode(supported) == language
            && m_inventory.status(supported) >= Speech::AssetStatus::installed)
            return m_inventory.model(supported);
    }
    return std::nullopt;
}

// This uses the same lookup as `start`, so a language accepted here is one `start` finds a model
// for as long as the inventory does not change in between.
bool SystemSpeechProvider::supportsLanguage(const QString &language) const
{
    return modelFor(language).has_value();
}

// A missing model and a model that fails to load both end in `providerUnavailable`, and the
// members are set only after a successful load, so a failed start leaves them as they were.
QCoro::Task<void> SystemSpeechProvider::start(std::optional<QString> language)
{
    // Without a language the system's locale picks the model, but `m_language` below stays empty,
    // so the segments carry no language.
    const QString locale = language ? *language : Speech::currentLocaleIdentifier();
    const auto model = modelFor(locale);
    if (!model)
        throw TranscriberError::providerUnavailable();
    // Loading the model takes a moment: it happens here, on the worker, so the first chunk does
    // not pay for it.
    // (No co_await inside a try block: g++ 12 mishandles the temporaries of such awaits.)
    auto loading = m_worker.run([model = *model]() -> std::shared_ptr<Speech::SpeechRecognizer> {
        try {
            return Speech::SpeechRecognizer::create(model, {});
        } catch (const Speech::SpeechRecognizerError &error) {
            // The cause is logged here because the caller only learns of it as a null recognizer,
            // which becomes the general `providerUnavailable`.
            Log::warning(Log::message("SystemSpeechProvider: ", QString::fromStdString(error.what())));
            return nullptr;
        }
    });
    const std::shared_ptr<Speech::SpeechRecognizer> recognizer = co_await std::move(loading);
    if (!recognizer)
        throw TranscriberError::providerUnavailable();
    {
        // The lock is taken after the await and not held across it: the worker takes it too in
        // `fileRecognizer`, and a mutex must be unlocked by the thread that locked it.
        std::lock_guard lock(m_lock);
        m_language = language;
        m_recognizer = recognizer;
        // Stored under the same locale string `transcribe` works out, so the first file finds it
        // in the cache and loads nothing.
        m_cachedFileRecognizer = recognizer;
        m_cachedFileRecognizerLocale = locale;
    }
    Log::info(Log::message("SystemSpeechProvider started (locale: ", locale, ", file-based only, pre-warmed)"));
}

// Only this object's references are dropped. A file being heard on the worker holds its own shared
// pointer, so its recognizer lives until that file is done.
QCoro::Task<void> SystemSpeechProvider::stop()
{
    {
        std::lock_guard lock(m_lock);
        m_recognizer.reset();
        m_language.reset();
        m_cachedFileRecognizer.reset();
        m_cachedFileRecognizerLocale.reset();
    }
    m_hasCompletedFirstTranscription = false;
    Log::info("SystemSpeechProvider stopped");
    co_return;
}

// Called from the worker by `transcribe`. It gives a usable recognizer, or null when there is
// none, or the old recognizer whose model folder is gone; the caller must therefore check the
// folder as well as the pointer.
std::shared_ptr<Speech::SpeechRecognizer> SystemSpeechProvider::fileRecognizer(const QString &locale)
{
    std::shared_ptr<Speech::SpeechRecognizer> removed;
    {
        std::lock_guard lock(m_lock);
        if (m_cachedFileRecognizer && m_cachedFileRecognizerLocale == locale) {
            // Kept while its model is where it was loaded from; a model since removed (or put
            // elsewhere) is looked for again.
            if (QFileInfo(m_cachedFileRecognizer->model().folder).isDir())
                return m_cachedFileRecognizer;
            removed = m_cachedFileRecognizer;
            m_cachedFileRecognizer.reset();
            m_cachedFileRecognizerLocale.reset();
        }
    }
    // The lookup and the load run without the lock, so a slow load does not hold up `start` or
    // `stop` on another thread.
    const auto model = modelFor(locale);
    if (!model || !QFileInfo(model->folder).isDir())
        return removed; // told apart by its missing folder: no longer available
    std::shared_ptr<Speech::SpeechRecognizer> recognizer;
    try {
        recognizer = Speech::SpeechRecognizer::create(*model, {});
    } catch (const Speech::SpeechRecognizerError &error) {
        Log::warning(Log::message("SystemSpeechProvider: ", QString::fromStdString(error.what())));
        // Nothing is cached after a failed load, so the next file tries again.
        return nullptr;
    }
    std::lock_guard lock(m_lock);
    m_cachedFileRecognizer = recognizer;
    m_cachedFileRecognizerLocale = locale;
    return recognizer;
}

QCoro::Task<QList<TranscriptSegment>> SystemSpeechProvider::transcribeAudioFile(QString filePath, AudioChannel channel,
                                                                                double audioStartTime,
                                                                                ProgressCallback progressCallback,
                                                                                CancellationFlag cancellation)
{
    // No progress is reported: the recognizer gives the whole file's result at once.
    Q_UNUSED(progressCallback);
    // Reading is put off until the worker calls this, and the path is captured by value because
    // the function outlives this expression.
    std::function<std::vector<float>()> read
            = [filePath] { return readMonoAudioFile(filePath, Speech::SpeechRecognizer::sampleRate).samples; };
    auto work = transcribe(std::move(read), filePath, channel, audioStartTime, std::move(cancellation));
    QList<TranscriptSegment> segments = co_await std::move(work);
    co_return segments;
}

QCoro::Task<QList<TranscriptSegment>> SystemSpeechProvider::transcribeAudioSamples(std::vector<float> samples,
                                                                                   QString source, AudioChannel channel,
                                                                                   double audioStartTime,
                                                                                   ProgressCallback progressCallback,
                                                                                   CancellationFlag cancellation)
{
    // The samples are fed without resampling, so differing rates must stop the build; otherwise
    // times and recognition would both be off.
    static_assert(Speech::SpeechRecognizer::sampleRate == samplesRate);
    Q_UNUSED(progressCallback);
    auto work = transcribe(handedOver(std::move(samples)), source, channel, audioStartTime, std::move(cancellation));
    QList<TranscriptSegment> segments = co_await std::move(work);
    co_return segments;
}

// The work is one closure, `hear`, run on the worker once or, for an empty first file, twice.
// Everything after each await, including the flag for the first transcription, is handled back in
// this coroutine.
QCoro::Task<QList<TranscriptSegment>> SystemSpeechProvider::transcribe(std::function<std::vector<float>()> samples,
                                                                       QString source, AudioChannel channel,
                                                                       double audioStartTime,
                                                                       CancellationFlag cancellation)
{
    std::optional<QString> language;
    {
        // The language is copied once, so a `start` or `stop` during the file cannot give its two
        // hearings different locales or tags.
        std::lock_guard lock(m_lock);
        language = m_language;
    }
    const QString locale = language ? *language : Speech::currentLocaleIdentifier();
    struct Heard
    {
        QList<TranscriptSegment> segments;
        // Together with `recognized` this tells silence from a missing recognizer: both give no
        // segments, but only silence is worth a second hearing.
        bool hadWords = false;
        bool recognized = false;
    };
    // The audio is read once; an empty first file is heard again from the same samples.
    auto audio = std::make_shared<std::optional<std::vector<float>>>();
    // The worker runs one file at a time, so the cached recognizer is never used twice at once.
    const auto hear = [this, samples, source, channel, audioStartTime, cancellation, language, locale, audio] {
        Heard heard;
        const auto recognizer = fileRecognizer(locale);
        if (!recognizer) {
            Log::warning(Log::message("SystemSpeechProvider: no file recognizer for locale=", locale,
                                      " \u2014 returning 0 segments"));
            return heard;
        }
        // A recognizer kept from an earlier file whose model has since been removed from the disk
        // (its package uninstalled) and not found anywhere else: no longer available.
        if (!QFileInfo(recognizer->model().folder).isDir()) {
            Log::warning(Log::message("SystemSpeechProvider: recognizer not available for locale=", locale,
                                      " \u2014 returning 0 segments"));
            return heard;
        }
        Log::debug(Log::message("SystemSpeechProvider: transcribing ", QFileInfo(source).fileName(),
                                " (locale=", recognizer->model().locale, ")"));
        // `samples` may give its audio only once, so the result is kept in the shared optional,
        // which the copies of this closure have in common. The second hearing then skips the read.
        if (!*audio)
            *audio = samples();
        const auto results = recognizeSamples(*recognizer, int16Samples(**audio), cancellation);
        Transcription transcription;
        QStringList texts;
        for (const auto &result : results) {
            // Texts and words are gathered in the same order; `wordTimings` searches the joined
            // text forwards only and depends on it.
            texts << result.text;
            for (const auto &word : result.words)
                transcription.segments.append({word.word, word.start, word.duration});
        }
        transcription.formattedString = texts.join(QLatin1Char(' '));
        heard.segments = buildSegments(transcription, channel, language, audioStartTime);
        // The count is made a double before dividing, so the file's length keeps its fraction:
        // 24000 samples give 1.5 s, not 1.
        keepWithinFile(heard.segments, audioStartTime, double((*audio)->size()) / Speech::SpeechRecognizer::sampleRate);
        heard.hadWords = !transcription.segments.isEmpty();
        heard.recognized = true;
        return heard;
    };
    auto first = m_worker.run(hear);
    Heard heard = co_await std::move(first);
    if (heard.recognized && !heard.hadWords && !m_hasCompletedFirstTranscription) {
        Log::info("SystemSpeechProvider: cold-start retry \u2014 first transcription returned 0 segments, retrying "
                  "after 2s");
        co_await SchedulerSleep{coldStartRetrySeconds};
        // The flag is not passed to the sleep, so a cancellation during the pause is noticed here,
        // before the file is queued again.
        if (cancellation && cancellation->isCancelled())
            throw CancellationError();
        auto again = m_worker.run(hear);
        heard = co_await std::move(again);
    }
    // Set even when the second hearing was empty too, so later silent files do not each cost the
    // pause. Without a recognizer it stays false, and the first file really heard still gets its
    // second chance.
    if (heard.recognized)
        m_hasCompletedFirstTranscription = true;
    co_return heard.segments;
}

// Each word is looked for from where the previous one ended, so in "the the" the second word finds
// the second place. With the text "Hello, world." and an offset of 60, "world" at 1.5 s lasting
// 0.4 s becomes "world." from 61.5 to 61.9.
QList<SystemSpeechProvider::TimedWord>
SystemSpeechProvider::wordTimings(const QString &text, const QList<RecognizerSegment> &segments, double offset)
{
    static const QString quotes = QStringLiteral("\u2018\u2019\"\u201C\u201D");
    QList<TimedWord> words;
    qsizetype position = 0;
    for (const RecognizerSegment &segment : segments) {
        QString word = segment.substring;
        // An empty substring is ruled out because `indexOf` would find it at once. A word not
        // found keeps its own text and leaves `position` alone, so the words after it can still
        // match.
        const qsizetype found = segment.substring.isEmpty() ? -1 : text.indexOf(segment.substring, position);
        if (found >= 0) {
            qsizetype end = found + segment.substring.size();
            while (end < text.size() && (text.at(end).isPunct() || quotes.contains(text.at(end))))
                ++end;
            word = text.mid(found, end - found);
            position = end;
        }
        words.append({word, offset + segment.timestamp, offset + segment.timestamp + segment.duration});
    }
    return words;
}

// Each word goes into exactly one segment, in order. A segment runs from its first word's start to
// its last word's end, so the silence between two segments belongs to neither.
QList<TranscriptSegment> SystemSpeechProvider::buildSegments(const Transcription &transcription, AudioChannel channel,
                                                             const std::optional<QString> &language,
                                                             double audioStartTime)
{
    if (transcription.segments.isEmpty() || transcription.formattedString.isEmpty())
        return {};
    const QList<TimedWord> words = wordTimings(transcription.formattedString, transcription.segments, audioStartTime);
    static const QString sentenceEnds = QStringLiteral(".!?;");

    QList<TranscriptSegment> segments;
    QStringList texts;
    QList<WordTimingInfo> groupWords;
    double groupStart = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const TimedWord &word = words[i];
        if (texts.isEmpty())
            groupStart = word.start;
        texts << word.text;
        groupWords.append({word.text, word.start, word.end, std::nullopt});
        const bool endsSentence = !word.text.isEmpty() && sentenceEnds.contains(word.text.back());
        bool pause = false, capital = false;
        const bool last = i + 1 == words.size();
        if (!last) {
            const TimedWord &next = words[i + 1];
            // Overlapping words make the gap negative, which counts as neither a pause nor a
            // capital cut. A gap of 0.7 s cuts before "Then" but not before "then", which needs
            // 1.5 s.
            const double gap = next.start - word.end;
            pause = gap >= pauseSeconds;
            capital = gap >= capitalPauseSeconds && !next.text.isEmpty() && next.text.front().isUpper();
        }
        const double span = word.end - groupStart;
        // From a start at 10.0, "yes." ending at 12.5 spans 2.5 s and does not cut, while "done."
        // ending at 13.2 spans 3.2 s and does. The upper limit is tested after the word is added,
        // so a segment may pass it by part of a word: words ending at 19.8 and 20.4 give 20.4 s.
        if (last || (span >= minimumEarlyEndSeconds && (endsSentence || pause || capital))
            || span >= longestSegmentSeconds) {
            TranscriptSegment segment;
            segment.text = texts.join(QLatin1Char(' '));
            segment.timestamp = groupStart;
            segment.startTime = groupStart;
            segment.duration = span;
            segment.endTime = word.end;
            segment.isFinal = true;
            segment.channel = channel;
            segment.language = language;
            segment.words = groupWords;
            segments << segment;
            // The empty list is also the sign for the next word to set a new `groupStart`. The
            // segment keeps its own copy of the words, so clearing both lists does not touch it.
            texts.clear();
            groupWords.clear();
        }
    }
    return segments;
}

} // namespace murvane
