// The Whisper provider: audio in, the shared recognizer on a worker thread, filtered segments out.
#include "MurvaneTranscription/WhisperProvider.h"

#include "MurvaneTranscription/BackgroundWork.h"
#include "MurvaneTranscription/DecodedSampleFile.h"
#include "MurvaneTranscription/WhisperModelManager.h"

#include <MurvaneCore/AppURLs.h>
#include <MurvaneExtensions/Task+Detached.h>
#include <MurvaneLog/Log.h>
#include <MurvaneLog/MurvaneError.h>
#include <MurvanePlatform/AudioCapture/AudioFileReader.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <atomic>
#include <cmath>
#include <mutex>

#include <unistd.h>

namespace murvane {

namespace {

// Turns audio into transcript segments with the recognizer that the model manager shares. `start`
// takes hold of the loaded recognizer or sets off a prewarm and throws; `stop` lets go of it.
// Files and ready samples meet in `transcribeWith`, which passes them through the voice filter,
// the installed speech finder and a memory check before recognition and filtering run in the
// background. Each running transcription keeps its own hold on the recognizer, so `stop` can come
// in the middle of one. The manager frees the recognizer by who still holds it, so where holds are
// dropped matters throughout.
std::optional<qint64> readResidentSize()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    bool ok = false;
    // The second field of statm counts resident pages. A missing field reads as an empty array,
    // which fails to parse and ends in nullopt like an unreadable file. With 4096-byte pages,
    // 25600 pages give 104857600 bytes, 100 MiB.
    const qint64 pages = fields.value(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return pages * static_cast<qint64>(sysconf(_SC_PAGE_SIZE));
}

// Samples that a caller handed over, kept by their source.
class OwnSamples final : public whisper::SampleSource
{
public:
    // Takes the vector by value and moves it in, so a caller that moves its samples here pays for
    // no copy.
    explicit OwnSamples(std::vector<float> samples)
        : m_samples(std::move(samples))
    {
    }
    size_t size() const override { return m_samples.size(); }
    void read(size_t from, std::span<float> out) const override { whisper::SamplesInMemory(m_samples).read(from, out); }

private:
    std::vector<float> m_samples;
};

// The voice filter over the whole of a source, read a stretch at a time (a whole number of the
// filter's frames, so that its frames are the ones it finds in one piece).
bool containsSpeech(const whisper::SampleSource &samples, const VADFilter &filter)
{
    constexpr size_t stretch = VADFilter::frameLength * 2000; // 60 s
    // Stops at the first stretch with voice, so audio that is silent throughout is the case that
    // gets read to its end. The last range is asked for past `size()` unless the length is a
    // multiple of the stretch.
    for (size_t from = 0; from < samples.size(); from += stretch)
        if (filter.containsSpeech(samples.range(from, from + stretch)))
            return true;
    return false;
}

// A stretch [from, to) of another source, read in place.
class SourcePart final : public whisper::SampleSource
{
public:
    // Expects from <= to, as the size is an unsigned difference. Sharing ownership of the whole
    // keeps it alive for as long as the part is.
    SourcePart(std::shared_ptr<const whisper::SampleSource> whole, size_t from, size_t to)
        : m_whole(std::move(whole))
        , m_from(from)
        , m_size(to - from)
    {
    }
    size_t size() const override { return m_size; }
    void read(size_t from, std::span<float> out) const override
    {
        // Positions count from the start of the part, and nothing is read beyond its end. For the
        // part [100, 160), a read of 20 samples from 50 takes 10 samples from 150 of the whole and
        // leaves the other 10 places of `out` untouched.
        if (from < m_size)
            m_whole->read(m_from + from, out.first(std::min(out.size(), m_size - from)));
    }

private:
    std::shared_ptr<const whisper::SampleSource> m_whole;
    size_t m_from;
    size_t m_size;
};

// Guards the installed finder, which can be replaced while a transcription on another thread asks
// for it.
std::mutex speechFinderLock;
WhisperProvider::SpeechFinder &installedSpeechFinder()
{
    // Starts out empty, and an empty finder makes `transcribeWith` decode the whole audio as one
    // stretch.
    static WhisperProvider::SpeechFinder finder;
    return finder;
}

} // namespace

void WhisperProvider::setSpeechFinder(SpeechFinder finder)
{
    std::lock_guard lock(speechFinderLock);
    installedSpeechFinder() = std::move(finder);
}

WhisperProvider::SpeechFinder WhisperProvider::speechFinder()
{
    std::lock_guard lock(speechFinderLock);
    // The copy is made while the lock is held; the finder itself then runs outside it, so a long
    // search does not block a replacement.
    return installedSpeechFinder();
}

// Widens each speech range by the margin, then joins ranges less than a window apart. Takes
// `speech` in ascending order: a join moves only the end, so an earlier start that came later
// would be lost. With margin 2, window 30 and size 200, the ranges (20,40), (60,70), (150,190)
// become (18,42), then (18,72) as 58 < 42 + 30, then a separate (148,192); the first is finally
// drawn to 0, giving (0,72) and (148,192).
std::vector<std::pair<size_t, size_t>> WhisperProvider::decodedStretches(const std::vector<std::pair<size_t, size_t>> &speech,
                                                                         size_t size)
{
    const auto margin = static_cast<size_t>(speechMarginSeconds * sampleRate);
    const auto window = static_cast<size_t>(progressWindowSeconds * sampleRate);
    std::vector<std::pair<size_t, size_t>> stretches;
    for (const auto &[speechFrom, speechTo] : speech) {
        // Empty or reversed ranges, and those starting at or after the end of the audio, are
        // dropped.
        if (speechFrom >= speechTo || speechFrom >= size)
            continue;
        // Tested before subtracting, because an unsigned difference below zero would wrap to a
        // huge position.
        const size_t from = speechFrom > margin ? speechFrom - margin : 0;
        const size_t to = std::min(size, speechTo + margin);
        // The larger end is kept because a range may lie wholly inside the one before it.
        if (!stretches.empty() && from < stretches.back().second + window)
            stretches.back().second = std::max(stretches.back().second, to);
        else
            stretches.emplace_back(from, to);
    }
    // A start within the first window is moved to 0, so a short lead-in is decoded along with the
    // speech.
    if (!stretches.empty() && stretches.front().first < window)
        stretches.front().first = 0;
    return stretches;
}

// Hands out a changeable reference to one process-wide pair of functions; `isAvailable` and the
// memory check in `transcribeWith` both read through it, so replacing a function affects both.
WhisperProvider::MemoryReadings &WhisperProvider::MemoryReadings::current()
{
    static MemoryReadings readings{
            [] { return static_cast<qint64>(sysconf(_SC_PHYS_PAGES)) * static_cast<qint64>(sysconf(_SC_PAGE_SIZE)); },
            readResidentSize};
    return readings;
}

// The manager is kept by reference and has to outlive the provider.
WhisperProvider::WhisperProvider(WhisperModelManager &modelManager)
    : m_modelManager(modelManager)
    , m_vadFilter(vadConfig())
{
}

// One configuration serves the first silence check, the `hearsVoice` test while decoding and the
// filtering of results, so a change here shifts all three. By the 60 s for 2000 frames above, a
// frame is 30 ms, which makes the onset 90 ms and the hangover 150 ms.
VADFilter::Config WhisperProvider::vadConfig()
{
    return {.minRMS = 0.005f,
            .adaptiveMultiplier = 3.0f,
            .onsetFrames = 3,
            .hangoverFrames = 5,
            .backgroundSmoothing = 0.05f};
}

bool WhisperProvider::isAvailable() const
{
    // Only an explicit unhealthy verdict rules the model out; a model without a verdict yet counts
    // as available. The memory must exceed the limit, not just equal it.
    return m_modelManager.isSelectedModelDownloaded()
            && m_modelManager.healthStatus(m_modelManager.selectedVariant()) != std::optional<bool>(false)
            && MemoryReadings::current().physicalMemory() > availabilityMemoryBytes;
}

bool WhisperProvider::isWarmingUp() const
{
    return m_modelManager.isPrewarming();
}

QString WhisperProvider::displayName() const
{
    return QStringLiteral("Whisper \u00b7 ") + WhisperModelManager::displayName(m_modelManager.selectedVariant());
}

std::optional<QString> WhisperProvider::engineIdentifier() const
{
    return WhisperModelManager::engineIdentifier(m_modelManager.selectedVariant());
}

// Returns normally only when a recognizer is already loaded; otherwise it throws at once and does
// not wait for the load. After `providerWarmingUp` the provider holds nothing, and a later `start`
// has to pick up the recognizer.
QCoro::Task<void> WhisperProvider::start(std::optional<QString> language)
{
    // Set before any of the throws, so the hint stays even when the start fails; `stop` clears it.
    m_languageHint = language;
    if (!m_modelManager.isSelectedModelDownloaded())
        throw TranscriberError::modelNotDownloaded();
    if (std::shared_ptr<whisper::WhisperRecognizer> recognizer = m_modelManager.currentRecognizer()) {
        // This hold marks the recognizer as used: the manager frees it only where nothing else
        // holds it.
        m_loadedRecognizer = std::move(recognizer);
        Log::info(Log::message("WhisperProvider started (model: ",
                               WhisperModelManager::displayName(m_modelManager.selectedVariant()), ", cached)"));
        co_return;
    }
    // Asked before the prewarm below is launched, so that a start during a running prewarm does
    // not request another.
    if (m_modelManager.isPrewarming()) {
        Log::info("WhisperProvider: prewarm in progress, no cached instance \u2014 signalling warming up for bridge");
        throw TranscriberError::providerWarmingUp(displayName());
    }
    Log::info("WhisperProvider: no cached instance, triggering background prewarm for bridge");
    // Needs the provider to be owned by a shared_ptr; without one the weak pointer is empty and no
    // prewarm follows.
    std::weak_ptr<WhisperProvider> weak = weak_from_this();
    WhisperModelManager *manager = &m_modelManager;
    // The lock is only a test that the provider still exists. Its temporary is gone before the
    // await, so the load does not keep the provider alive, and only the manager is used from
    // there.
    runDetached([weak, manager]() -> QCoro::Task<void> {
        if (weak.lock())
            co_await manager->prewarm();
    });
    throw TranscriberError::providerWarmingUp(displayName());
}

QCoro::Task<void> WhisperProvider::stop()
{
    // The hold is dropped before the manager is told, and a stop without a loaded recognizer
    // leaves the quiet spell as it is. A transcription still running has its own hold and starts
    // the spell again at its end.
    if (m_loadedRecognizer) {
        m_loadedRecognizer.reset();
        m_modelManager.releaseWhenQuiet();
    }
    m_languageHint.reset();
    Log::info("WhisperProvider stopped");
    co_return;
}

void WhisperProvider::releaseModelIfUnused()
{
    // Does nothing while the provider is started. After a stop, a late transcription may still
    // hold the recognizer, and the manager then keeps it.
    if (!m_loadedRecognizer)
        m_modelManager.releaseNowIfUnused();
}

whisper::DecodingOptions WhisperProvider::decodingOptions() const
{
    whisper::DecodingOptions options;
    options.task = whisper::DecodingOptions::Task::transcribe;
    options.language = m_languageHint;
    // Detection is on exactly when there is no hint, so the two never compete.
    options.detectLanguage = !m_languageHint.has_value();
    options.temperature = 0.0f;
    // Five fallbacks in steps of 0.2 take the temperature from 0.0 up to 1.0.
    options.temperatureIncrementOnFallback = 0.2f;
    options.temperatureFallbackCount = 5;
    options.sampleLength = 224;
    options.topK = 5;
    options.usePrefillPrompt = true;
    options.skipSpecialTokens = false;
    options.withoutTimestamps = false;
    options.wordTimestamps = true;
    options.maxInitialTimestamp.reset();
    options.suppressBlank = true;
    options.suppressTokens.clear();
    options.compressionRatioThreshold = 2.4f;
    options.logProbThreshold = -1.0f;
    options.firstTokenLogProbThreshold = -1.5f;
    options.noSpeechThreshold = 0.6f;
    // A window that stops early is heard again from its last word only where this filter hears voice.
    options.hearsVoice = [filter = m_vadFilter](std::span<const float> samples) { return filter.containsSpeech(samples); };
    return options;
}

QString WhisperProvider::sampleFolder()
{
    // Falls back to the system's temporary folder when there is no cache directory.
    return QDir(AppURLs::cacheDirectory().value_or(QDir::tempPath())).filePath(QStringLiteral("Transcription"));
}

// Static and free of provider state, so the background read needs only the path. Failures here
// reach the caller as exceptions, unlike failures in recognition, which end in an empty list.
std::shared_ptr<const whisper::SampleSource> WhisperProvider::openAudioSamples(const QString &filePath,
                                                                               const QString &folder)
{
    try {
        return DecodedSampleFile::decode(filePath, sampleRate, folder);
    } catch (const DamagedAudioFileError &error) {
        // Said as it is, not as a file that cannot be converted at all.
        throw TranscriberError::recognitionFailed(makeErrorPtr(error));
    } catch (const AudioFileError &error) {
        if (error.kind() == AudioFileError::Kind::cannotDecode)
            throw TranscriberError::audioConversionFailed();
        // Other kinds of audio file error go on unchanged, so the caller can still tell them
        // apart.
        throw;
    } catch (const SampleFileError &error) {
        throw TranscriberError::recognitionFailed(makeErrorPtr(error));
    }
}

QCoro::Task<QList<TranscriptSegment>> WhisperProvider::transcribeAudioFile(QString filePath, AudioChannel channel,
                                                                           double audioStartTime,
                                                                           ProgressCallback progressCallback,
                                                                           CancellationFlag cancellation)
{
    // The recognizer of the start, even if the provider stops while the file is read.
    std::shared_ptr<whisper::WhisperRecognizer> recognizer = m_loadedRecognizer;
    std::shared_ptr<const whisper::SampleSource> samples;
    // Without a recognizer the file is not decoded at all; `transcribeWith` then logs the reason
    // and returns no segments.
    if (recognizer) {
        // Named tasks, not temporaries: g++ 12 mishandles temporaries inside a co_await expression.
        std::function<std::shared_ptr<const whisper::SampleSource>()> read
                = [filePath] { return openAudioSamples(filePath, sampleFolder()); };
        QCoro::Task<std::shared_ptr<const whisper::SampleSource>> reading = runInBackground(std::move(read));
        samples = co_await std::move(reading);
    }
    // The recognizer is moved on, so this waiting coroutine keeps no hold of its own that would
    // make it look used.
    auto transcribing = transcribeWith(std::move(recognizer), std::move(samples), filePath, channel, audioStartTime,
                                       std::move(progressCallback), std::move(cancellation));
    QList<TranscriptSegment> segments = co_await std::move(transcribing);
    co_return segments;
}

QCoro::Task<QList<TranscriptSegment>> WhisperProvider::transcribeAudioSamples(std::vector<float> samples,
                                                                              QString source, AudioChannel channel,
                                                                              double audioStartTime,
                                                                              ProgressCallback progressCallback,
                                                                              CancellationFlag cancellation)
{
    // `source` only names the samples for the log and the result filter; nothing is opened under
    // that name.
    auto transcribing
            = transcribeWith(m_loadedRecognizer, std::make_shared<const OwnSamples>(std::move(samples)), source,
                             channel, audioStartTime, std::move(progressCallback), std::move(cancellation));
    QList<TranscriptSegment> segments = co_await std::move(transcribing);
    co_return segments;
}

// The checks run from cheap to costly, and each one that fails ends in an empty list. An exception
// for cancellation leaves only when the caller's own flag is set. The provider must live until the
// task ends, as its members are used after the awaits.
QCoro::Task<QList<TranscriptSegment>>
WhisperProvider::transcribeWith(std::shared_ptr<whisper::WhisperRecognizer> recognizer,
                                std::shared_ptr<const whisper::SampleSource> audio, QString source,
                                AudioChannel channel, double audioStartTime, ProgressCallback progressCallback,
                                CancellationFlag cancellation)
{
    if (!recognizer) {
        Log::warning("WhisperProvider: the Whisper recognizer is not loaded, returning no segments");
        co_return {};
    }
    // Its end starts the manager's quiet spell again: a stopped provider's last chunk may end late.
    const auto restartQuietSpell = qScopeGuard([this] { m_modelManager.releaseWhenQuiet(); });
    const QString fileName = QFileInfo(source).fileName();
    if (!audio || audio->size() == 0) {
        Log::warning(Log::message("WhisperProvider.transcribeAudioFile: loaded 0 samples from ", fileName));
        co_return {};
    }
    const double seconds = static_cast<double>(audio->size()) / sampleRate;
    Log::debug(Log::message("WhisperProvider.transcribeAudioFile: loaded ", static_cast<qint64>(audio->size()),
                            " samples (", QString::asprintf("%.1f", seconds), "s) from ", fileName));
    if (!containsSpeech(*audio, m_vadFilter)) {
        Log::debug(Log::message("WhisperProvider: VAD rejected chunk as silence (", rawValue(channel), ", ", fileName,
                                ")"));
        co_return {};
    }
    // Only where there is speech: the rest is silence or noise, which Whisper hears as words.
    std::vector<std::pair<size_t, size_t>> stretches{{0, audio->size()}};
    if (const SpeechFinder finder = speechFinder()) {
        // Capturing the shared pointer keeps the audio alive for the worker.
        std::function<std::vector<std::pair<size_t, size_t>>()> find = [finder, audio] { return finder(*audio); };
        QCoro::Task<std::vector<std::pair<size_t, size_t>>> finding = runInBackground(std::move(find));
        const std::vector<std::pair<size_t, size_t>> speech = co_await std::move(finding);
        stretches = decodedStretches(speech, audio->size());
        if (stretches.empty()) {
            Log::debug(Log::message("WhisperProvider: no speech heard, nothing decoded (", rawValue(channel), ", ",
                                    fileName, ")"));
            co_return {};
        }
    }
    // An estimate for the progress fraction, at least one per stretch so the divisor is never
    // zero. If a window is 30 s, stretches of 70 s and 12 s count as 3 + 1 = 4.
    int windows = 0;
    for (const auto &[from, to] : stretches)
        windows += std::max(1, static_cast<int>(std::ceil(static_cast<double>(to - from) / sampleRate
                                                          / progressWindowSeconds)));
    // When the resident size cannot be read the check is skipped and the transcription goes ahead.
    // The figure compared is the machine's memory less this process's own share.
    if (const std::optional<qint64> resident = MemoryReadings::current().residentSize()) {
        const qint64 left = MemoryReadings::current().physicalMemory() - *resident;
        if (left <= memoryFloorBytes) {
            Log::warning(
                    Log::message("Insufficient memory for transcription (", left / 1048576, " MB available), skipping"),
                    {.domain = Log::Domain::recording});
            co_return {};
        }
    }

    // Progress is reported once per window, in order; a cancelled caller stops the next window.
    auto lastWindow = std::make_shared<std::atomic<int>>(-1);
    whisper::DecodingOptions options = decodingOptions();
    // A caller that stopped waiting (a chunk's time-out) frees the processor now, not after the window.
    if (cancellation)
        options.shouldStop = [cancellation] { return cancellation->isCancelled(); };
    const auto progress
            = [lastWindow, windows, progressCallback, cancellation](const whisper::TranscriptionProgress &p) {
                  // Repeated or earlier window numbers are not reported again. The fraction is
                  // capped because the recognizer may use more windows than estimated. The
                  // callback is called from the background work here, while the closing 1.0 comes
                  // from the coroutine.
                  if (p.windowId > lastWindow->load()) {
                      lastWindow->store(p.windowId);
                      if (progressCallback)
                          progressCallback(std::min(static_cast<double>(p.windowId + 1) / windows, 1.0));
                  }
                  return !(cancellation && cancellation->isCancelled());
              };
    // Each stretch heard on its own, its windows counted on from the stretch before.
    using Heard = std::vector<std::pair<std::shared_ptr<const whisper::SampleSource>, std::vector<whisper::TranscriptionResult>>>;
    Heard heard;
    try {
        // The work's hold on the recognizer ends with the work, on its worker, not whenever the
        // pool lets go of the task: the model manager, asked next, must see who still uses it.
        std::function<Heard()> recognize = [recognizer, audio, stretches, options, progress]() mutable {
            const std::shared_ptr<whisper::WhisperRecognizer> held = std::move(recognizer);
            Heard all;
            int windowsBefore = 0;
            for (const auto &[from, to] : stretches) {
                // Audio that is decoded whole is passed on as it is, without a wrapper. The part
                // is stored beside its results because the filter needs its samples and length
                // again.
                std::shared_ptr<const whisper::SampleSource> part
                        = from == 0 && to == audio->size() ? audio : std::make_shared<const SourcePart>(audio, from, to);
                int windowsHere = 0;
                const auto counted = [&](const whisper::TranscriptionProgress &p) {
                    // The recognizer numbers windows from 0 in each stretch. If the first stretch
                    // reports 0 to 2, the next one's window 0 goes on as 3; without the shift it
                    // would not exceed the last number and its progress would be dropped.
                    windowsHere = std::max(windowsHere, p.windowId + 1);
                    return progress({windowsBefore + p.windowId, p.windowCount});
                };
                all.emplace_back(part, held->transcribe(*part, options, counted));
                // A stretch that reported no window still counts as one, in line with the estimate
                // above.
                windowsBefore += std::max(1, windowsHere);
            }
            return all;
        };
        QCoro::Task<Heard> recognizing = runInBackground(std::move(recognize));
        heard = co_await std::move(recognizing);
    } catch (const CancellationError &) {
        Log::info(Log::message("WhisperProvider: transcription cancelled (", rawValue(channel), ")"));
        // The caller that set its flag is told so; the contract turns it into CancellationError.
        if (cancellation && cancellation->isCancelled())
            throw;
        // A cancellation the caller did not ask for ends like silence, with no segments.
        co_return {};
    } catch (const std::exception &error) {
        // Any other failure is logged and not passed on; only the text of the error is kept as the
        // underlying cause.
        Log::error(CommonError(Log::message("Whisper transcription failed"),
                               {.domain = Log::Domain::recording,
                                .underlyingError = makeErrorPtr(std::runtime_error(error.what()))}),
                   Log::Submission{QStringLiteral("app"), QStringLiteral("recording"), QStringLiteral("whisper"),
                                   QStringLiteral("transcribe")});
        co_return {};
    }
    // The estimate can be higher than the windows really used: 3 reported out of 4 would leave
    // progress at 0.75. This comes before the filtering, so 1.0 does not yet mean that the
    // segments are ready.
    if (progressCallback)
        progressCallback(1.0);
    // In the background too: for a segment that is only a stock phrase the filter has the
    // recognizer hear its stretch alone.
    // The last use: the recognizer goes with it (as above).
    std::function<QList<TranscriptSegment>()> filter
            = [this, recognizer = std::move(recognizer), &heard, &stretches, channel, audioStartTime, fileName]() mutable {
                  // `heard` and `stretches` are captured by reference, which holds because they
                  // live in the coroutine that awaits this work.
                  const std::shared_ptr<whisper::WhisperRecognizer> held = std::move(recognizer);
                  QList<TranscriptSegment> all;
                  // The two lists match by index, since recognition adds one entry per stretch in
                  // the same order.
                  for (size_t i = 0; i < heard.size(); ++i) {
                      const auto &[part, results] = heard[i];
                      // Times in the results count from the start of their part, so the stretch's
                      // own offset is added: for audio starting at 600 s, a stretch that begins
                      // 148 s in is based at 748 s.
                      all.append(filterResults(results, channel,
                                               audioStartTime + static_cast<double>(stretches[i].first) / sampleRate,
                                               fileName, static_cast<qint64>(part->size()),
                                               speechUnder(*held, part, m_vadFilter)));
                  }
                  return all;
              };
    QCoro::Task<QList<TranscriptSegment>> filtering = runInBackground(std::move(filter));
    QList<TranscriptSegment> segments = co_await std::move(filtering);
    // Given the length of the whole audio, not of a stretch, because the segments' times are on
    // the caller's timeline by now.
    keepWithinFile(segments, audioStartTime, seconds);
    co_return segments;
}

} // namespace murvane
