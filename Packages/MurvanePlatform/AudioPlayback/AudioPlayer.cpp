// Playing a decoded sound through a libpulse playback stream on a threaded main loop of its own.
#include "MurvanePlatform/AudioPlayback/AudioPlayer.h"

#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/Clock/Clock.h"

#include "MurvaneLibraries/Libraries.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThreadPool>

#include <pulse/pulseaudio.h>

#include <cstring>
#include <deque>
#include <mutex>

namespace murvane {

namespace audioplayer_detail {

// One connection and one stream for one play; every pulse call happens under the loop's lock.
struct Playback
{
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    bool drained = false;
    bool drainOk = false;

    // The loop thread is stopped first, so no callback can run while the stream and context are
    // released; the loop itself goes last because both were using it. The lock must not be held
    // here, since stopping waits for the loop thread to end.
    ~Playback()
    {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (stream)
            pa_stream_unref(stream);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }
};

// Runs on the loop's thread, which already holds the lock, and wakes the wait in play(). It
// carries no state of its own: the woken side reads the state again.
void signalLoop(void *userdata)
{
    pa_threaded_mainloop_signal(static_cast<Playback *>(userdata)->loop, 0);
}

QString pulseError(pa_context *context)
{
    return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_UNKNOWN));
}

// Plays can end on several threads at once, since playReminderSound() uses the thread pool, so the
// list is touched only with this mutex held.
std::mutex playsMutex;
std::deque<AudioPlayer::Play> plays; // under playsMutex

double nowMs()
{
    return static_cast<double>(Clock::shared().now().toMSecsSinceEpoch());
}

} // namespace audioplayer_detail

tl::expected<std::unique_ptr<AudioPlayer>, QString> AudioPlayer::fromFile(const QString &path)
{
    try {
        MonoAudio audio = readMonoAudioFile(path);
        // An empty sound is an error here, while play() on an empty player simply succeeds without
        // contacting the server.
        if (audio.samples.empty())
            return tl::unexpected(QStringLiteral("The sound file %1 holds no samples").arg(path));
        return std::make_unique<AudioPlayer>(std::move(audio.samples), 1, int(audio.sampleRate));
    } catch (const AudioFileError &error) {
        return tl::unexpected(QString::fromStdString(error.what()));
    }
}

// Channels and rate are raised to at least 1, so a caller's 0 or negative number does not reach
// the sample spec.
AudioPlayer::AudioPlayer(std::vector<float> interleaved, int channels, int sampleRate)
    : m_samples(std::move(interleaved))
    , m_channels(std::max(1, channels))
    , m_sampleRate(std::max(1, sampleRate))
{
}

tl::expected<void, QString> AudioPlayer::play(const QString &sinkName)
{
    using namespace audioplayer_detail;
    if (m_samples.empty())
        return {};
    // The sound server's client library is opened with the first connection.
    if (const std::string &missing = libraries::pulse().open(); !missing.empty())
        return tl::unexpected(QStringLiteral("Cannot reach the sound server: %1").arg(QString::fromStdString(missing)));
    Playback p;
    p.loop = pa_threaded_mainloop_new();
    if (!p.loop)
        return tl::unexpected(QStringLiteral("Cannot create the sound server loop"));
    // Kept in a variable because the context is given a pointer into these bytes.
    const QByteArray appName = QCoreApplication::applicationName().toUtf8();
    p.context
            = pa_context_new(pa_threaded_mainloop_get_api(p.loop), appName.isEmpty() ? "murvane" : appName.constData());
    if (!p.context)
        return tl::unexpected(QStringLiteral("Cannot create the sound server context"));
    pa_context_set_state_callback(
            p.context, [](pa_context *, void *u) { signalLoop(u); }, &p);
    if (pa_context_connect(p.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return tl::unexpected(QStringLiteral("Cannot reach the sound server: %1").arg(pulseError(p.context)));
    // Locked before the loop starts, so no state change can slip in between reading the state and
    // waiting for the next one.
    pa_threaded_mainloop_lock(p.loop);
    if (pa_threaded_mainloop_start(p.loop) < 0) {
        pa_threaded_mainloop_unlock(p.loop);
        return tl::unexpected(QStringLiteral("Cannot start the sound server loop"));
    }
    // For use only with the lock held: the error is read first, then the lock is released, because
    // the destructor of the Playback stops the loop right after the return.
    const auto fail = [&](const QString &what) {
        const QString text = what + QStringLiteral(": ") + pulseError(p.context);
        pa_threaded_mainloop_unlock(p.loop);
        return tl::unexpected(text);
    };
    // A wake-up says only that something changed, so the state is read again each time round.
    // Waiting releases the lock, which lets the callbacks run.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(p.context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return fail(QStringLiteral("Cannot reach the sound server"));
        pa_threaded_mainloop_wait(p.loop);
    }
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(m_sampleRate), uint8_t(m_channels)};
    p.stream = pa_stream_new(p.context, "chime", &spec, nullptr);
    if (!p.stream)
        return fail(QStringLiteral("Cannot create a playback stream"));
    pa_stream_set_state_callback(
            p.stream, [](pa_stream *, void *u) { signalLoop(u); }, &p);
    const QByteArray sink = sinkName.toUtf8();
    // An empty sink name becomes null, which leaves the choice of output to the server.
    if (pa_stream_connect_playback(p.stream, sink.isEmpty() ? nullptr : sink.constData(), nullptr, PA_STREAM_NOFLAGS,
                                   nullptr, nullptr)
        < 0)
        return fail(QStringLiteral("Cannot start playback"));
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(p.stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            return fail(QStringLiteral("Playback stream failed"));
        pa_threaded_mainloop_wait(p.loop);
    }
    // Heard from here until the play ends, however it ends.
    const double startMs = nowMs();
    // Runs on every return below, failures included, so a sound cut short is listed with the time
    // it really ended. The list keeps 64 entries: the 65th pushes out the one at the front.
    const auto recorded = qScopeGuard([startMs] {
        const std::lock_guard lock(playsMutex);
        plays.push_back({startMs, nowMs()});
        if (plays.size() > 64)
            plays.pop_front();
    });
    // The volume is applied to the samples; the copy is small (a chime).
    std::vector<float> scaled(m_samples);
    for (float &sample : scaled)
        sample *= m_volume;
    // Without a free callback libpulse takes its own copy of the data, so the vector need not
    // outlive the call.
    if (pa_stream_write(p.stream, scaled.data(), scaled.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return fail(QStringLiteral("Cannot write the sound"));
    // The drain callback reports once the server has played everything written. It sets the flags
    // under the loop's lock, so the wait below sees them together.
    pa_operation *drain = pa_stream_drain(
            p.stream,
            [](pa_stream *, int success, void *u) {
                auto *playback = static_cast<Playback *>(u);
                playback->drained = true;
                playback->drainOk = success != 0;
                pa_threaded_mainloop_signal(playback->loop, 0);
            },
            &p);
    if (!drain)
        return fail(QStringLiteral("Cannot finish playback"));
    // The stream's state is checked too, because a lost connection may end the drain without its
    // callback and the wait would then never finish.
    while (!p.drained && PA_STREAM_IS_GOOD(pa_stream_get_state(p.stream)))
        pa_threaded_mainloop_wait(p.loop);
    pa_operation_unref(drain);
    pa_stream_disconnect(p.stream);
    // Read before the unlock, while the loop thread cannot change the flags.
    const bool ok = p.drained && p.drainOk;
    pa_threaded_mainloop_unlock(p.loop);
    if (!ok)
        return tl::unexpected(QStringLiteral("Playback ended early"));
    return {};
}

std::vector<AudioPlayer::Play> AudioPlayer::recentPlays()
{
    using namespace audioplayer_detail;
    const std::lock_guard lock(playsMutex);
    return {plays.begin(), plays.end()};
}

std::optional<QString> AudioPlayer::reminderSoundPath()
{
    // Folders are tried before file names: a "bell.oga" in the first folder is chosen over a
    // "message-new-instant.oga" in the second.
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char *file : {"message-new-instant.oga", "message-new-instant.ogg", "message.oga", "bell.oga"}) {
            const QString path = folder + QStringLiteral("/sounds/freedesktop/stereo/") + QString::fromLatin1(file);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return std::nullopt;
}

void AudioPlayer::playReminderSound()
{
    const std::optional<QString> path = reminderSoundPath();
    if (!path)
        return;
    // play() blocks until the sound is over, hence the pool thread. The player lives only inside
    // this task, and a failure to decode or play is silent.
    QThreadPool::globalInstance()->start([path = *path] {
        auto player = AudioPlayer::fromFile(path);
        if (player)
            (void)(*player)->play();
    });
}

} // namespace murvane
