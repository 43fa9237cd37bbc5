// Live and file transcription with our streaming recognizer, and the locale reservation before it.
#include "MurvaneTranscription/SpeechAnalyzerProvider.h"

#include "MurvaneTranscription/SpeechAnalyzerModelManager.h"
#include "MurvaneTranscription/SystemSpeechProvider.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLibraries/Libraries.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/AudioCapture/AudioResampler.h"

#include <QFileInfo>

#include <cmath>

namespace murvane {

using Speech::AssetStatus;

// Shared by the channel map and by each job queued for the channel, so it outlives its removal
// from the map in stop() for as long as a job still needs it. The channel and language are set
// before the first job is posted and only read afterwards.
struct SpeechAnalyzerProvider::ChannelState
{
    AudioChannel channel = AudioChannel::microphone;
    QString language;
    // Used only on the channel's worker, which also made it.
    std::unique_ptr<Speech::SpeechRecognizer> recognizer;
    // Made with the first audio that is not at the recognizer's rate, and made anew when the
    // source rate changes.
    std::unique_ptr<AudioResampler> resampler;
};

namespace {
// False for NaN and for both infinities, which would otherwise spread through the sums of
// segment().
bool usable(double value)
{
    return std::isfinite(value);
}
} // namespace

// The model manager may be null; startBackgroundDownload() then uses the shared one.
SpeechAnalyzerProvider::SpeechAnalyzerProvider(Speech::SpeechAssetInventory &inventory,
                                               SpeechAnalyzerModelManager *modelManager)
    : m_inventory(inventory)
    , m_modelManager(modelManager)
{
}

SpeechAnalyzerProvider::~SpeechAnalyzerProvider() = default;

bool SpeechAnalyzerProvider::isAvailable() const
{
    return m_inventory.isTranscriberAvailable();
}

std::optional<QString> SpeechAnalyzerProvider::reservedLocale() const
{
    std::lock_guard lock(m_lock);
    return m_reservedLocale;
}

// Answers yes when it cannot tell: before validateLocale() has filled the cache, and for a
// language without a code. After that the language code alone counts, so with "de-DE" cached,
// "de-AT" is supported and "fr" is not.
bool SpeechAnalyzerProvider::supportsLanguage(const QString &language) const
{
    QSet<QString> cached;
    {
        // Copied under the lock, so that the comparison below runs without holding it.
        std::lock_guard lock(m_cacheLock);
        cached = m_cachedSupportedLocaleIds;
    }
    if (cached.isEmpty())
        return true;
    const QString code = Speech::languageCode(language);
    if (code.isEmpty())
        return true;
    for (const QString &identifier : std::as_const(cached)) {
        if (Speech::languageCode(identifier) == code)
            return true;
    }
    return false;
}

// Finds a locale that can stand for the requested one and returns it reserved; whoever calls this
// owes the inventory a release(). It throws localeNotSupported when no locale of the language
// exists, and providerWarmingUp when there are some but none could be reserved. Along the way it
// may release locales reserved for something else.
QString SpeechAnalyzerProvider::validateLocale(const QString &requested)
{
    const QString requestedId = Speech::bcp47Identifier(requested);
    const auto equivalent = m_inventory.supportedLocale(requestedId);
    Log::debug(Log::message("SpeechAnalyzer supportedLocale(equivalentTo: ", requestedId, ") \u2192 ",
                            equivalent.value_or(QStringLiteral("nil"))));
    const QStringList supported = m_inventory.supportedLocales();
    {
        // Filled before anything below can throw, so supportsLanguage() has a list to go by even
        // after a failed start.
        std::lock_guard lock(m_cacheLock);
        m_cachedSupportedLocaleIds = QSet<QString>(supported.begin(), supported.end());
    }
    // The equivalent comes first, then the other supported locales of the language, each one once.
    QStringList candidates;
    if (equivalent)
        candidates << *equivalent;
    const QString language = Speech::languageCode(requestedId);
    if (!language.isEmpty()) {
        for (const QString &locale : supported) {
            if (Speech::languageCode(locale) == language && !candidates.contains(locale))
                candidates << locale;
        }
    }
    if (candidates.isEmpty())
        throw TranscriberStartError::localeNotSupported(requested);

    const QStringList reservedAtStart = m_inventory.reservedLocales();
    const auto take = [&](const QString &candidate, const QString &line) {
        if (candidate != requestedId)
            Log::info(Log::message("SpeechAnalyzer: using ", candidate, " instead of requested ", requestedId));
        Log::info(Log::message(line, candidate));
        return candidate;
    };
    // Asks the inventory anew on each call, because the loop below releases locales as it goes.
    const auto firstOtherReserved = [&](const QString &candidate) -> std::optional<QString> {
        for (const QString &locale : m_inventory.reservedLocales()) {
            if (locale != candidate)
                return locale;
        }
        return std::nullopt;
    };
    // A reservation: true, false, or the refusal's text.
    const auto reserve = [&](const QString &candidate) -> std::variant<bool, QString> {
        try {
            return m_inventory.reserve(candidate);
        } catch (const std::exception &error) {
            return localizedDescription(error);
        }
    };

    for (const QString &candidate : candidates) {
        // Relies on the order of the AssetStatus values: anything below supported is passed over
        // without trying to reserve it.
        if (m_inventory.status(candidate) < AssetStatus::supported) {
            Log::debug(Log::message("SpeechAnalyzer model not installed for ", candidate, ", trying next..."));
            continue;
        }
        if (reservedAtStart.contains(candidate))
            return take(candidate, QStringLiteral("SpeechAnalyzer locale already reserved: "));

        auto answer = reserve(candidate);
        if (std::holds_alternative<bool>(answer) && std::get<bool>(answer))
            return take(candidate, QStringLiteral("Reserved SpeechAnalyzer locale: "));
        // A plain false is taken as a lack of places: one other locale is released and the
        // reservation tried once more. With no other locale to release, a second try would change
        // nothing.
        if (std::holds_alternative<bool>(answer)) {
            const auto other = firstOtherReserved(candidate);
            if (!other) {
                Log::debug(Log::message("SpeechAnalyzer model installed but reserve still failed for ", candidate));
                continue;
            }
            Log::info(Log::message("SpeechAnalyzer: releasing ", *other, " to make room for ", candidate));
            m_inventory.release(*other);
            answer = reserve(candidate);
            // A second answer of true or false ends this candidate here. A text falls through to
            // the handling of refusals below, so get<QString>() is reached only when the answer
            // does hold a text.
            if (std::holds_alternative<bool>(answer)) {
                if (std::get<bool>(answer))
                    return take(candidate, QStringLiteral("Reserved SpeechAnalyzer locale: "));
                Log::debug(Log::message("SpeechAnalyzer model installed but reserve still failed for ", candidate));
                continue;
            }
        }
        // The reservation was refused with a text.
        const QString description = std::get<QString>(answer);
        // Looked up again, since the locale found above may have been released by now.
        const auto other = firstOtherReserved(candidate);
        // Only a refusal that speaks of a limit is worth a release, and it is recognised by its
        // wording. Any other refusal is logged and the next candidate is tried.
        if ((description.contains(QStringLiteral("Too many")) || description.contains(QStringLiteral("maximum")))
            && other) {
            Log::info(Log::message("SpeechAnalyzer: releasing ", *other, " after reserve error for ", candidate));
            m_inventory.release(*other);
            const auto retry = reserve(candidate);
            if (std::holds_alternative<bool>(retry) && std::get<bool>(retry))
                return take(candidate, QStringLiteral("Reserved SpeechAnalyzer locale: "));
            Log::debug(Log::message("Failed to reserve locale ", candidate, " even after release"));
            continue;
        }
        Log::debug(Log::message("Failed to reserve locale ", candidate, ": ", description));
    }
    // No candidate could be reserved. The download has to be started before the throw, which tells
    // the caller that the provider is warming up.
    startBackgroundDownload();
    throw TranscriberError::providerWarmingUp(displayName());
}

void SpeechAnalyzerProvider::startBackgroundDownload()
{
    // A newer download replaces an older one: the older one ends at its next step.
    const int generation = ++m_downloadGeneration;
    m_downloadRunning = true;
    // Held weakly, so a pending download does not keep the provider alive.
    std::weak_ptr<SpeechAnalyzerProvider> weak = weak_from_this();
    SpeechAnalyzerModelManager *manager = m_modelManager;
    // The model manager lives on the main thread, while this may be called from another one; even
    // the lookup of the shared manager waits until the main thread is reached.
    DispatchQueue::runOnMain(0, [weak, manager, generation] {
        runDetached([weak, manager, generation]() -> QCoro::Task<void> {
            SpeechAnalyzerModelManager &models = manager ? *manager : SpeechAnalyzerModelManager::shared();
            const auto cancelled = [&] {
                auto provider = weak.lock();
                return !provider || provider->m_downloadGeneration.load() != generation;
            };
            // Clears the flag only for the download that is still current. Without the comparison,
            // an older one ending late would mark the newer one as finished.
            const auto finish = [&] {
                if (auto provider = weak.lock(); provider && provider->m_downloadGeneration.load() == generation)
                    provider->m_downloadRunning = false;
            };
            auto refreshing = models.refreshStatus();
            co_await std::move(refreshing);
            // Only a model known to be missing is downloaded; one that is installed, already
            // downloading or not supported needs nothing from here. This is also the one point
            // where a replaced download stops: an install under way runs to its end.
            if (!cancelled() && models.status().kind == SpeechAnalyzerModelManager::ModelStatus::Kind::notInstalled) {
                auto downloading = models.downloadModel();
                co_await std::move(downloading);
            }
            finish();
        });
    });
}

// Reserves a locale, opens a fresh segment stream and checks that recognition can work at all. If
// validateLocale() throws, m_reservedLocale, m_segments and m_isRunning keep their former values.
QCoro::Task<void> SpeechAnalyzerProvider::start(std::optional<QString> language)
{
    const QString requested = language ? *language : Speech::currentLocaleIdentifier();
    const QString locale = validateLocale(requested);
    auto stream = TranscriptSegmentStream::make();
    {
        std::lock_guard lock(m_lock);
        m_reservedLocale = locale;
        m_segments = stream;
    }
    // Set after the locale and the stream are stored, because appendBuffer() looks at this flag
    // first and then needs both.
    m_isRunning = true;

    // A channel's recognizer is loaded with its first audio (each holds about 100 MB): a recording
    // without the system's audio holds one, and a provider that only transcribes files none.
    // What a load can know before it runs is checked here, so that the start fails with its reason
    // rather than each channel later hearing nothing: the model's files, and the recognizer's library.
    std::optional<QString> failure;
    if (const auto model = m_inventory.model(locale); !model || !Speech::isCompleteModel(*model))
        failure = QStringLiteral("The speech model for ") + locale + QStringLiteral(" could not be loaded");
    else if (const std::string &missing = libraries::pocketSphinx().open(); !missing.empty())
        failure = QString::fromStdString(missing);
    if (failure) {
        // Undoes the steps above. The reservation must be returned here, since a later stop()
        // finds m_reservedLocale empty and would not release it.
        m_inventory.release(locale);
        {
            std::lock_guard lock(m_lock);
            m_reservedLocale.reset();
            m_segments = stream; // kept, finished below
        }
        // Ends the stream for a reader that has already taken it from segments().
        stream->finish();
        m_isRunning = false;
        throw TranscriberError::recognitionFailed(makeErrorPtr(CommonError(Log::message(*failure))));
    }
    Log::info(Log::message("SpeechAnalyzerProvider started with locale ", locale));
    // With no co_await in the body, this is what makes start() a coroutine, so the exceptions
    // above reach the caller through the task.
    co_return;
}

// Finds the channel's entry or makes it, all under m_lock, so two first buffers arriving together
// cannot make two recognizers. The entry is returned as a copy of its shared pointers and stays
// usable if stop() empties the map a moment later.
std::optional<SpeechAnalyzerProvider::ChannelEntry> SpeechAnalyzerProvider::channelEntry(AudioChannel channel)
{
    std::lock_guard lock(m_lock);
    if (const auto found = m_channelStates.find(channel); found != m_channelStates.end())
        return found->second;
    // Stopped meanwhile.
    if (!m_reservedLocale)
        return std::nullopt;
    const QString locale = *m_reservedLocale;
    const auto model = m_inventory.model(locale);
    auto state = std::make_shared<ChannelState>();
    auto worker = std::make_shared<ProviderWorker>();
    state->channel = channel;
    // A locale without a language code is labelled as English.
    state->language = Speech::languageCode(locale).isEmpty() ? QStringLiteral("en") : Speech::languageCode(locale);
    // The audio fed meanwhile waits on the channel's worker behind the model load; a model that
    // cannot be loaded leaves the channel without a recognizer, its audio unheard.
    worker->post([state, model] {
        if (!model)
            return;
        try {
            state->recognizer = Speech::SpeechRecognizer::create(*model, {.volatileResults = true});
        } catch (const std::exception &error) {
            Log::error(Log::message("SpeechAnalyzerProvider error (", rawValue(state->channel),
                                    "): ", QString::fromUtf8(error.what())));
        }
    });
    // The load was posted before the entry is stored and the lock released, so it is the first job
    // on this worker and all audio comes after it.
    m_channelStates[channel] = {state, worker};
    return ChannelEntry{state, worker};
}

QCoro::Task<void> SpeechAnalyzerProvider::appendSampleBuffer(AudioSampleBuffer buffer, AudioChannel channel)
{
    if (!m_isRunning)
        co_return;
    // A buffer that cannot be turned into PCM is dropped without an error.
    if (auto pcm = makePCMBuffer(buffer)) {
        auto appending = appendBuffer(std::move(*pcm), channel);
        co_await std::move(appending);
    }
}

QCoro::Task<void> SpeechAnalyzerProvider::appendBuffer(PCMBuffer buffer, AudioChannel channel)
{
    if (!m_isRunning)
        co_return;
    // Converted before the channel is looked up, so a buffer that is empty or not mono never
    // causes a recognizer to be loaded.
    auto converted = int16MonoBuffer(buffer);
    if (!converted || converted->frameLength <= 0)
        co_return;
    const std::optional<ChannelEntry> found = channelEntry(channel);
    if (!found)
        co_return;
    const ChannelEntry &entry = *found;
    std::shared_ptr<TranscriptSegmentStream> stream;
    {
        // The job takes along the stream that is current now. Audio still queued when the provider
        // is stopped and started again does not end up in the new stream.
        std::lock_guard lock(m_lock);
        stream = m_segments;
    }
    // Feeding never blocks the capture path: the audio queues on the channel's worker.
    entry.worker->post([state = entry.state, stream, audio = std::move(*converted)] {
        if (!state->recognizer)
            return;
        const auto *samples = audio.int16ChannelData();
        // Copied into a vector of its own, because the conversion below may replace it with
        // samples at another rate.
        std::vector<int16_t> input(samples, samples + audio.frameLength);
        // Our recognizer hears 16 kHz only; other rates are converted on the way.
        if (std::abs(audio.format.sampleRate - Speech::SpeechRecognizer::sampleRate) >= 1) {
            // The resampler is reused from buffer to buffer while the rate stays the same. A
            // source less than 1 Hz away from the recognizer's rate does not get here and is fed
            // as it is.
            if (!state->resampler || state->resampler->sourceRate() != audio.format.sampleRate)
                state->resampler
                        = AudioResampler::create(audio.format.sampleRate, Speech::SpeechRecognizer::sampleRate);
            // No resampler could be made for this rate, so the buffer is dropped; the next one
            // tries again.
            if (!state->resampler)
                return;
            std::vector<float> floats(input.size());
            // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5, so no sample leaves the
            // range from -1 to 1.
            for (size_t i = 0; i < input.size(); ++i)
                floats[i] = float(input[i]) / 32768.0f;
            input = int16Samples(state->resampler->convert(floats.data(), int(floats.size())));
        }
        state->recognizer->process(input, [&](const Speech::RecognitionResult &result) {
            // The offset is 0 for live audio: the times stay as the recognizer reports them.
            if (stream)
                stream->yield(segment(result, 0, state->channel, state->language));
        });
    });
}

std::shared_ptr<TranscriptSegmentStream> SpeechAnalyzerProvider::segments()
{
    std::lock_guard lock(m_lock);
    // Before the first start() the reader gets a stream that has already ended, so it does not
    // wait for segments that cannot come. After stop() the last stream stays available, finished.
    return m_segments ? m_segments : TranscriptSegmentStream::makeFinished();
}

// Closes the entrance first, then takes the shared state, lets each worker come to its reset, and
// only then ends the stream and returns the reservation. A second call finds no channels and no
// reservation left, so nothing is released twice.
QCoro::Task<void> SpeechAnalyzerProvider::stop()
{
    m_isRunning = false;
    // Makes a background download that is waiting for the model status give up at its next check.
    ++m_downloadGeneration;
    m_downloadRunning = false;
    std::map<AudioChannel, ChannelEntry> states;
    std::shared_ptr<TranscriptSegmentStream> stream;
    std::optional<QString> reserved;
    {
        std::lock_guard lock(m_lock);
        // Emptied together with the reserved locale under one lock: from here on channelEntry()
        // finds neither an entry nor a locale and makes no new one. The lock must be gone before
        // the co_await below, as a mutex must not be held across a suspension.
        states.swap(m_channelStates);
        stream = m_segments;
        reserved = std::exchange(m_reservedLocale, std::nullopt);
    }
    for (auto &[channel, entry] : states) {
        // Behind the audio already queued; what it has not yet heard is dropped.
        auto cancelling = entry.worker->run([state = entry.state] {
            if (state->recognizer)
                state->recognizer->reset();
        });
        // Awaited before the stream is finished, so results from audio queued ahead of the reset
        // can still be delivered.
        co_await std::move(cancelling);
    }
    if (stream)
        stream->finish();
    // Comes after the channels have been reset, so the locale is not given away while they are
    // still working through queued audio.
    if (reserved) {
        m_inventory.release(*reserved);
        Log::info(Log::message("Released SpeechAnalyzer locale: ", *reserved));
    }
    Log::info("SpeechAnalyzerProvider stopped");
}

// Brings mono audio to 16-bit samples. Int16 input is returned as it is, float input is converted,
// and nothing is returned for more than one channel or for float data shorter than its frame count
// claims.
std::optional<PCMBuffer> SpeechAnalyzerProvider::int16MonoBuffer(const PCMBuffer &buffer)
{
    if (buffer.format.channels != 1)
        return std::nullopt;
    if (buffer.format.sampleFormat == SampleFormat::Int16)
        return buffer;
    const float *samples = buffer.floatChannelData();
    // Keeps the loop below from reading past the data: 100 frames need at least 400 bytes.
    if (!samples || buffer.data.size() < qsizetype(buffer.frameLength) * qsizetype(sizeof(float)))
        return std::nullopt;
    PCMBuffer result;
    result.format = {buffer.format.sampleRate, 1, SampleFormat::Int16};
    result.frameLength = buffer.frameLength;
    result.presentationTime = buffer.presentationTime;
    result.data.resize(qsizetype(buffer.frameLength) * qsizetype(sizeof(int16_t)));
    auto *out = reinterpret_cast<int16_t *>(result.data.data());
    for (int64_t i = 0; i < buffer.frameLength; ++i) {
        const float x = samples[i];
        // Values are clamped before the cast and then truncated: 0.5 gives 16383, 1.0 and above
        // give 32767, -1.0 and below give -32767. NaN needs its own test, since it passes through
        // the comparison and the clamp, and casting it to an integer is undefined.
        out[i] = (x >= 1.0f || std::isnan(x)) ? int16_t(32767) : int16_t(std::max(x, -1.0f) * 32767.0f);
    }
    return result;
}

// Builds a segment whose times come from its words where there are any, and from the result's
// range otherwise. The offset moves everything to the caller's timeline: with offset 10 and words
// at 0.5 for 0.4 s and at 1.0 for 0.5 s, the segment runs from 10.5 to 11.5.
TranscriptSegment SpeechAnalyzerProvider::segment(const Speech::RecognitionResult &result, double offset,
                                                  AudioChannel channel, const QString &languageCode)
{
    QList<WordTimingInfo> words;
    for (const auto &word : result.words) {
        // A word without finite times or without visible text is left out, so it cannot set the
        // start or end of the segment.
        if (!usable(word.start) || !usable(word.duration) || word.word.trimmed().isEmpty())
            continue;
        words.append({word.word.trimmed(), word.start + offset, word.start + offset + word.duration, std::nullopt});
    }
    // The fallback when no word is left: with offset 10, a range starting at 2 and lasting 3 gives
    // 12 to 15. A start that is not finite counts as 0.
    const double rangeStart = offset + (usable(result.rangeStart) ? result.rangeStart : 0);
    double start = rangeStart;
    if (!words.isEmpty() && usable(words.first().start))
        start = words.first().start;
    double end = start;
    if (!words.isEmpty() && usable(words.last().end))
        end = words.last().end;
    else if (usable(result.rangeDuration))
        end = rangeStart + result.rangeDuration;
    // Words out of order could put the end before the start; this keeps the duration from going
    // negative.
    end = std::max(start, end);

    TranscriptSegment segment;
    segment.text = result.text;
    segment.timestamp = start;
    segment.duration = end - start;
    segment.isFinal = result.isFinal;
    segment.channel = channel;
    segment.language = languageCode;
    segment.startTime = start;
    segment.endTime = end;
    // Left unset when there are no words, which is different from an empty list.
    if (!words.isEmpty())
        segment.words = words;
    return segment;
}

QCoro::Task<QList<TranscriptSegment>>
SpeechAnalyzerProvider::transcribeAudioFile(QString filePath, AudioChannel channel, double audioStartTime,
                                            ProgressCallback progressCallback, CancellationFlag cancellation)
{
    // Only wraps the reading of the file. The function is called later on the file worker, so the
    // calling thread does not decode, and a reading error comes out of the awaited task.
    std::function<std::vector<float>()> read
            = [filePath] { return readMonoAudioFile(filePath, Speech::SpeechRecognizer::sampleRate).samples; };
    auto work = transcribe(std::move(read), filePath, channel, audioStartTime, std::move(progressCallback),
                           std::move(cancellation));
    QList<TranscriptSegment> segments = co_await std::move(work);
    co_return segments;
}

QCoro::Task<QList<TranscriptSegment>>
SpeechAnalyzerProvider::transcribeAudioSamples(std::vector<float> samples, QString source, AudioChannel channel,
                                               double audioStartTime, ProgressCallback progressCallback,
                                               CancellationFlag cancellation)
{
    // The samples arrive without a rate and are not converted on this path, so both constants must
    // be equal; the build stops if one of them changes alone.
    static_assert(Speech::SpeechRecognizer::sampleRate == samplesRate);
    auto work = transcribe(handedOver(std::move(samples)), source, channel, audioStartTime, std::move(progressCallback),
                           std::move(cancellation));
    QList<TranscriptSegment> segments = co_await std::move(work);
    co_return segments;
}

// The common path of files and ready samples: fetch the audio, convert it to 16 bits, recognize it
// piece by piece, and turn the final results into segments. It needs a locale reserved by start();
// without one the list is empty and samples is never called.
QCoro::Task<QList<TranscriptSegment>> SpeechAnalyzerProvider::transcribe(std::function<std::vector<float>()> samples,
                                                                         QString source, AudioChannel channel,
                                                                         double audioStartTime,
                                                                         ProgressCallback progressCallback,
                                                                         CancellationFlag cancellation)
{
    const auto locale = reservedLocale();
    if (!locale)
        co_return QList<TranscriptSegment>();
    // Looked up before the job is queued, so a stop() while the job waits its turn does not change
    // which model it uses.
    const auto model = m_inventory.model(*locale);
    const QString language
            = Speech::languageCode(*locale).isEmpty() ? QStringLiteral("en") : Speech::languageCode(*locale);
    // Each file gets its own recognizer, so one file's result never depends on another's. Files run
    // one after another on the provider's file worker.
    auto work = m_fileWorker.run(
            [samples, source, channel, audioStartTime, progressCallback, cancellation, model, language] {
                QList<TranscriptSegment> segments;
                if (!model)
                    return segments;
                // Called when the job's turn comes, so a file waiting in the queue has not been
                // read into memory yet.
                const std::vector<float> audio = samples();
                if (audio.empty())
                    return segments;
                PCMBuffer floats;
                floats.format = {double(Speech::SpeechRecognizer::sampleRate), 1, SampleFormat::Float32};
                floats.frameLength = int64_t(audio.size());
                // fromRawData() does not copy, so audio has to stay alive and unchanged while
                // floats is in use. The conversion below writes into a buffer of its own.
                floats.data = QByteArray::fromRawData(reinterpret_cast<const char *>(audio.data()),
                                                      qsizetype(audio.size() * sizeof(float)));
                const auto pcm = int16MonoBuffer(floats);
                if (!pcm)
                    return segments;
                Log::debug(Log::message("SpeechAnalyzerProvider: file ", QFileInfo(source).fileName(), " \u2192 ",
                                        pcm->frameLength, " frames at ",
                                        QString::number(pcm->format.sampleRate, 'f', 1), " Hz int16"));
                std::unique_ptr<Speech::SpeechRecognizer> recognizer;
                try {
                    // Unlike an error during recognition, a recognizer that cannot be created
                    // fails the whole call: there is nothing heard yet that could be kept.
                    recognizer = Speech::SpeechRecognizer::create(*model, {});
                } catch (const Speech::SpeechRecognizerError &error) {
                    throw TranscriberError::recognitionFailed(makeErrorPtr(std::runtime_error(error.what())));
                }
                // From here on samples means this view and hides the function of the same name. It
                // points into pcm, which must outlive it.
                const std::span<const int16_t> samples(pcm->int16ChannelData(), size_t(pcm->frameLength));
                // Division rounded up: with pieces of 10, 25 samples give (25 + 9) / 10 = 3. The
                // number is used for the log only.
                const size_t pieces = (samples.size() + filePieceFrames - 1) / filePieceFrames;
                QList<Speech::RecognitionResult> results;
                try {
                    // The results are collected in a list that lives outside the try, so those
                    // added before an exception survive it. Feeding takes the first half of the
                    // progress, a fed value of 1 being reported as 0.5; the step to 0.75 follows
                    // when recognition has returned.
                    recognizeSamplesInto(results, *recognizer, samples, cancellation, [&](double fed) {
                        if (progressCallback)
                            progressCallback(fed * 0.5);
                    });
                    Log::debug(Log::message("SpeechAnalyzerProvider: fed ", pcm->frameLength, " frames in ",
                                            qint64(pieces), " chunks, finalizing..."));
                    if (progressCallback)
                        progressCallback(0.75);
                } catch (const CancellationError &) {
                    // Has to stand before the general handler, so that a cancelled job ends with
                    // the error and not with a partial list that looks complete.
                    throw;
                } catch (const std::exception &error) {
                    // What was heard before the failure is kept.
                    Log::warning(Log::message("SpeechAnalyzerProvider file transcription error: ",
                                              asPlatformError(error).localizedDescription()));
                }
                for (const auto &result : results) {
                    // Interim results and final ones without text are skipped, so the list holds
                    // just the settled wording.
                    if (result.isFinal && !result.text.isEmpty())
                        segments << segment(result, audioStartTime, channel, language);
                }
                // The length is handed over in seconds: 480000 samples at 16 kHz are 30. The start
                // time goes with it because the segments have already been moved by it.
                keepWithinFile(segments, audioStartTime, double(samples.size()) / Speech::SpeechRecognizer::sampleRate);
                return segments;
            });
    QList<TranscriptSegment> segments = co_await std::move(work);
    co_return segments;
}

} // namespace murvane
