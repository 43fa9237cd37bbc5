// PulseAudio implementation of the sound server: a threaded main loop owns the context; device
// snapshots are refreshed from server events; record streams deliver float samples.
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/AudioDevices/PulseProperties.h"

#include "MurvanePlatform/Clock/Clock.h"

#include "MurvaneLibraries/Libraries.h"

#include <QHash>
#include <QPointer>

#include <atomic>
#include <utility>
#include <exception>
#include <vector>

#include <pulse/pulseaudio.h>

namespace murvane {

namespace {
// Keeps a local picture of the sound server's devices and records from them. A connect builds a
// Core whose loop thread runs the server callbacks; these gather device lists under the loop lock,
// copy them into snapshots under a second mutex and then emit the change signals. Device getters
// read only the snapshots, so they do not wait for the server. Streams and the system object share
// the Core, and a new connect swaps in a fresh one while older streams keep theirs. A connect has
// to succeed before a stream can start.
std::atomic<AudioSystem *> g_sharedAudioSystem{nullptr};

QString pulseText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// What tells one device from another, and what people see of it. The server announces a change of a
// device each time its state moves (a program starting or ending a stream on it, a sound played, a
// volume moved) and may change its rate between streams: none of that is a change of the devices.
bool sameDevices(const QHash<uint32_t, AudioDevice> &a, const QHash<uint32_t, AudioDevice> &b)
{
    // With equal sizes, finding each key of one in the other proves the key sets equal, so one
    // pass is enough. A device that went away and came back under a new index therefore counts as
    // a change even when its name is the same.
    if (a.size() != b.size())
        return false;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend())
            return false;
        const AudioDevice &x = it.value();
        const AudioDevice &y = other.value();
        if (x.uniqueID != y.uniqueID || x.name != y.name || x.modelID != y.modelID || x.manufacturer != y.manufacturer
            || x.transport != y.transport || x.formFactor != y.formFactor || x.activePort != y.activePort
            || x.ownerModule != y.ownerModule || x.masterDevice != y.masterDevice
            || x.monitorSource != y.monitorSource || x.isMonitor != y.isMonitor || x.isConnected != y.isConnected)
            return false;
    }
    return true;
}

// Holds the main-loop lock for a scope unless the caller already runs on the loop's thread.
class PulseLock
{
public:
    // PulseAudio does not allow locking from the loop's own thread, and callbacks already hold the
    // lock there. A null m_loop records that nothing was taken, so the destructor releases just
    // what this object locked.
    explicit PulseLock(pa_threaded_mainloop *loop) : m_loop(pa_threaded_mainloop_in_thread(loop) ? nullptr : loop)
    {
        if (m_loop)
            pa_threaded_mainloop_lock(m_loop);
    }
    ~PulseLock()
    {
        if (m_loop)
            pa_threaded_mainloop_unlock(m_loop);
    }
    PulseLock(const PulseLock &) = delete;
    PulseLock &operator=(const PulseLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};
} // namespace

std::optional<AudioDevice> AudioSystem::inputDevice(const QString &uniqueID) const
{
    if (uniqueID.isEmpty())
        return std::nullopt;
    for (const AudioDevice &device : inputDevices()) {
        if (device.uniqueID == uniqueID)
            return device;
    }
    return std::nullopt;
}

bool AudioSystem::setDefaultInputDevice(const QString &)
{
    return false;
}

std::optional<AudioDevice> AudioSystem::defaultOutputDevice() const
{
    // The id and the list are read one after the other, so a default that changes in between may
    // name a device the list does not hold; the result is then empty.
    const QString uid = defaultOutputUID();
    for (const AudioDevice &device : outputDevices()) {
        if (device.uniqueID == uid)
            return device;
    }
    return std::nullopt;
}

AudioSystem &AudioSystem::shared()
{
    // The acquire pairs with the release in setShared, so a thread that sees the pointer also sees
    // the object behind it built. Without an installed system the PulseAudio one is made at the
    // first call, not yet connected.
    if (AudioSystem *system = g_sharedAudioSystem.load(std::memory_order_acquire))
        return *system;
    static PulseAudioSystem pulse;
    return pulse;
}

// Takes no ownership: the system must outlive its use here. Null brings the PulseAudio one back.
void AudioSystem::setShared(AudioSystem *system)
{
    g_sharedAudioSystem.store(system, std::memory_order_release);
}

// Everything the main loop's thread touches. Shared with the streams, so that a stream that
// outlives its system object still has a loop to talk to.
struct PulseAudioSystem::Core
{
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    bool ready = false;

    // Guarded by the loop lock.
    QHash<uint32_t, QString> modules;
    QHash<uint32_t, AudioDevice> sources;
    QHash<uint32_t, AudioDevice> sinks;
    // The lists being answered, before they replace the two above.
    QHash<uint32_t, AudioDevice> gatheredSources;
    QHash<uint32_t, AudioDevice> gatheredSinks;
    QString defaultSource;
    QString defaultSink;
    std::function<void(int)> notify; // 0 devices, 1 default input, 2 default output

    // Readable from any thread.
    mutable std::mutex snapshotMutex;
    QList<AudioDevice> inputSnapshot;
    QList<AudioDevice> outputSnapshot;
    QString defaultSourceSnapshot;
    QString defaultSinkSnapshot;

    Core() { loop = pa_threaded_mainloop_new(); }

    ~Core()
    {
        // The thread stops first, so no callback can run while the context is taken down; the loop
        // goes last because the context works through its API.
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    AudioError lastError(const char *call) const
    {
        const int code = context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED;
        return {code, QString::fromLatin1(call), QString::fromUtf8(pa_strerror(code))};
    }

    void publish(int change, bool announce = true)
    {
        {
            // The loop lock is already held here and the mutex is taken inside it; snapshot
            // readers take the mutex alone, so the two cannot block each other. It is let go
            // before notify, since a receiver called directly on this thread may read the
            // snapshots, which would otherwise deadlock.
            std::lock_guard lock(snapshotMutex);
            inputSnapshot = sources.values();
            outputSnapshot = sinks.values();
            defaultSourceSnapshot = defaultSource;
            defaultSinkSnapshot = defaultSink;
        }
        if (notify && announce)
            notify(change);
    }

    // One entry of a source or sink list: the device, or nothing at the end of the list. A list is
    // gathered aside and replaces the published one whole at its end, so a lookup made while a
    // refresh is under way (any other program's stream starting sets one off) sees the last full
    // list, never a half-filled one.
    template<typename Info>
    static std::optional<AudioDevice> listEntry(Core *core, const Info *info, int eol,
                                                QHash<uint32_t, AudioDevice> &gathered,
                                                QHash<uint32_t, AudioDevice> &published)
    {
        if (eol) {
            // The snapshot takes the new list in any case (a rate may have moved); only another
            // device, or one that is now told otherwise, is announced.
            const bool changed = !sameDevices(gathered, published);
            // The comparison must come before this, as the exchange overwrites the old list. It
            // also leaves the gathering table empty for the next refresh, so a device that has
            // gone does not linger.
            published = std::exchange(gathered, {});
            core->publish(0, changed);
            pa_threaded_mainloop_signal(core->loop, 0);
            return std::nullopt;
        }
        if (!info)
            return std::nullopt;
        AudioDevice device = pulseDevice(info->name, info->description, info->proplist, info->sample_spec,
                                         info->active_port ? info->active_port->name : nullptr);
        // An owner index not among the known modules gives an empty name, so the device then
        // counts as not echo-cancelling.
        device.ownerModule = core->modules.value(info->owner_module);
        return device;
    }

    static void onSource(pa_context *, const pa_source_info *info, int eol, void *userdata)
    {
        auto *core = static_cast<Core *>(userdata);
        if (std::optional<AudioDevice> device = listEntry(core, info, eol, core->gatheredSources, core->sources)) {
            // The server lists the monitor of an output among the sources; such a source names its
            // sink, while a real input has PA_INVALID_INDEX there.
            device->isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
            device->serverIndex = info->index;
            core->gatheredSources.insert(info->index, *device);
        }
    }

    static void onSink(pa_context *, const pa_sink_info *info, int eol, void *userdata)
    {
        auto *core = static_cast<Core *>(userdata);
        if (std::optional<AudioDevice> device = listEntry(core, info, eol, core->gatheredSinks, core->sinks)) {
            device->monitorSource = pulseText(info->monitor_source_name);
            core->gatheredSinks.insert(info->index, *device);
        }
    }

    static void onModule(pa_context *, const pa_module_info *info, int eol, void *userdata)
    {
        auto *core = static_cast<Core *>(userdata);
        if (!eol && info)
            core->modules.insert(info->index, pulseText(info->name));
        if (eol)
            pa_threaded_mainloop_signal(core->loop, 0);
    }

    static void onServer(pa_context *, const pa_server_info *info, void *userdata)
    {
        auto *core = static_cast<Core *>(userdata);
        if (!info)
            return;
        const QString source = pulseText(info->default_source_name);
        const QString sink = pulseText(info->default_sink_name);
        const bool sourceChanged = source != core->defaultSource;
        const bool sinkChanged = sink != core->defaultSink;
        core->defaultSource = source;
        core->defaultSink = sink;
        // Both names are stored before either change is announced, so a receiver of the first
        // signal already finds the other default up to date.
        if (sourceChanged)
            core->publish(1);
        if (sinkChanged)
            core->publish(2);
        // Signalled even when nothing changed, because connect waits for this answer.
        pa_threaded_mainloop_signal(core->loop, 0);
    }

    void refreshDevices()
    {
        // The server answers in order: the module names arrive before the devices that name them.
        pa_operation_unref(pa_context_get_module_info_list(context, &Core::onModule, this));
        // Unref drops only the handle; the request runs on and its callbacks do the rest. Nothing
        // waits here, since this is called on the loop's thread, which would then block its own
        // answers.
        pa_operation_unref(pa_context_get_source_info_list(context, &Core::onSource, this));
        pa_operation_unref(pa_context_get_sink_info_list(context, &Core::onSink, this));
    }

    static void onEvent(pa_context *, pa_subscription_event_type_t type, uint32_t, void *userdata)
    {
        auto *core = static_cast<Core *>(userdata);
        // The mask strips the kind of event (new, changed, removed), which makes no difference
        // here: a source or sink event reloads the full lists, so removals need no handling of
        // their own.
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER)
            pa_operation_unref(pa_context_get_server_info(core->context, &Core::onServer, core));
        else if (facility == PA_SUBSCRIPTION_EVENT_MODULE)
            pa_operation_unref(pa_context_get_module_info_list(core->context, &Core::onModule, core));
        else
            core->refreshDevices();
    }

    static void onContextState(pa_context *context, void *userdata)
    {
        auto *core = static_cast<Core *>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            pa_threaded_mainloop_signal(core->loop, 0);
            break;
        default:
            break;
        }
    }

    // Waits (loop lock held) for an operation to finish.
    void wait(pa_operation *operation)
    {
        if (!operation)
            return;
        // The signal is shared by the callbacks of this Core, so a wake-up may belong to another
        // request and the state is checked again. The wait lets go of the loop lock while it
        // sleeps, which lets the callback run.
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        pa_operation_unref(operation);
    }

    static void onSuccess(pa_context *, int, void *userdata)
    {
        pa_threaded_mainloop_signal(static_cast<Core *>(userdata)->loop, 0);
    }
};

PulseAudioSystem::PulseAudioSystem(QString serverAddress, QObject *parent)
    : AudioSystem(parent)
    , m_serverAddress(std::move(serverAddress))
{
}

PulseAudioSystem::~PulseAudioSystem()
{
    // A stream may keep the Core alive after this object. Clearing notify under the loop lock
    // waits out a callback that is running and keeps later ones from emitting on a destroyed
    // object.
    if (m_core && m_core->loop) {
        PulseLock lock(m_core->loop);
        m_core->notify = nullptr;
    }
}

tl::expected<void, AudioError> PulseAudioSystem::connect()
{
    // The sound server's client library is opened with the first connection.
    if (const std::string &missing = libraries::pulse().open(); !missing.empty())
        return tl::make_unexpected(AudioError{PA_ERR_NOTSUPPORTED, QStringLiteral("dlopen"), QString::fromStdString(missing)});
    std::lock_guard connecting(m_connectMutex);
    // A finished Core is reused only while its context is still ready; one whose server went away
    // falls through and is replaced by a new connection.
    if (const std::shared_ptr<Core> current = this->core(); current && current->ready) {
        PulseLock lock(current->loop);
        if (pa_context_get_state(current->context) == PA_CONTEXT_READY)
            return {};
    }
    auto core = std::make_shared<Core>();
    if (!core->loop)
        return tl::make_unexpected(AudioError{PA_ERR_INTERNAL, QStringLiteral("pa_threaded_mainloop_new"),
                                              QStringLiteral("Cannot create the sound-server loop")});
    core->context = pa_context_new(pa_threaded_mainloop_get_api(core->loop), "Murvane");
    if (!core->context)
        return tl::make_unexpected(AudioError{PA_ERR_INTERNAL, QStringLiteral("pa_context_new"),
                                              QStringLiteral("Cannot create the sound-server context")});
    pa_context_set_state_callback(core->context, &Core::onContextState, core.get());
    const QByteArray server = m_serverAddress.toUtf8();
    if (pa_context_connect(core->context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr)
        < 0)
        return tl::make_unexpected(core->lastError("pa_context_connect"));
    if (pa_threaded_mainloop_start(core->loop) < 0)
        return tl::make_unexpected(AudioError{PA_ERR_INTERNAL, QStringLiteral("pa_threaded_mainloop_start"),
                                              QStringLiteral("Cannot start the sound-server loop")});
    {
        // Declared after core, so an early return unlocks the loop before the Core is destroyed;
        // stopping the loop with the lock held would deadlock.
        PulseLock lock(core->loop);
        for (;;) {
            // The state is read before the first wait because the loop is already running and may
            // have got there, with its signal gone unheard.
            const pa_context_state_t state = pa_context_get_state(core->context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state))
                return tl::make_unexpected(core->lastError("pa_context_connect"));
            pa_threaded_mainloop_wait(core->loop);
        }
        // Subscribing comes before the lists are read, so a device that appears in between still
        // raises an event and a refresh.
        pa_context_set_subscribe_callback(core->context, &Core::onEvent, core.get());
        core->wait(pa_context_subscribe(
            core->context,
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK
                                   | PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_MODULE),
            &Core::onSuccess, core.get()));
        core->wait(pa_context_get_module_info_list(core->context, &Core::onModule, core.get()));
        core->wait(pa_context_get_source_info_list(core->context, &Core::onSource, core.get()));
        core->wait(pa_context_get_sink_info_list(core->context, &Core::onSink, core.get()));
        core->wait(pa_context_get_server_info(core->context, &Core::onServer, core.get()));
        core->ready = true;
        // notify is set after the first lists are in, so filling them announces nothing. Callers
        // read the snapshots once connect returns.
        QPointer<PulseAudioSystem> self(this);
        core->notify = [self](int change) {
            if (!self)
                return;
            // Emitted on the loop's thread; receivers in other threads get them queued.
            if (change == 0)
                Q_EMIT self->devicesChanged();
            else if (change == 1)
                Q_EMIT self->defaultInputChanged();
            else
                Q_EMIT self->defaultOutputChanged();
        };
    }
    // The connection it replaces (a server that went away) goes once the lock is let go, and
    // only after whoever still reads it (a stream, a snapshot being copied) has let go of it too.
    std::shared_ptr<Core> replaced;
    {
        std::lock_guard lock(m_coreMutex);
        replaced = std::exchange(m_core, std::move(core));
    }
    return {};
}

std::shared_ptr<PulseAudioSystem::Core> PulseAudioSystem::core() const
{
    std::lock_guard lock(m_coreMutex);
    return m_core;
}

bool PulseAudioSystem::isConnected() const
{
    const std::shared_ptr<Core> core = this->core();
    return core && core->ready;
}

QList<AudioDevice> PulseAudioSystem::inputDevices() const
{
    const std::shared_ptr<Core> core = this->core();
    if (!core)
        return {};
    std::lock_guard lock(core->snapshotMutex);
    return core->inputSnapshot;
}

QList<AudioDevice> PulseAudioSystem::outputDevices() const
{
    const std::shared_ptr<Core> core = this->core();
    if (!core)
        return {};
    std::lock_guard lock(core->snapshotMutex);
    return core->outputSnapshot;
}

QString PulseAudioSystem::defaultInputUID() const
{
    const std::shared_ptr<Core> core = this->core();
    if (!core)
        return {};
    std::lock_guard lock(core->snapshotMutex);
    return core->defaultSourceSnapshot;
}

bool PulseAudioSystem::setDefaultInputDevice(const QString &uniqueID)
{
    const std::shared_ptr<Core> core = this->core();
    if (!core || !core->ready || uniqueID.isEmpty() || !inputDevice(uniqueID))
        return false;
    struct Answer
    {
        Core *core;
        int success = 0;
    } answer{core.get()};
    const QByteArray name = uniqueID.toUtf8();
    pa_threaded_mainloop_lock(core->loop);
    // The answer sits on this stack, so the wait must last until the operation has finished. When
    // no operation could be made, wait returns at once and success stays 0, which gives false.
    core->wait(pa_context_set_default_source(
            core->context, name.constData(),
            [](pa_context *, int success, void *userdata) {
                auto *result = static_cast<Answer *>(userdata);
                result->success = success;
                pa_threaded_mainloop_signal(result->core->loop, 0);
            },
            &answer));
    pa_threaded_mainloop_unlock(core->loop);
    return answer.success != 0;
}

QString PulseAudioSystem::defaultOutputUID() const
{
    const std::shared_ptr<Core> core = this->core();
    if (!core)
        return {};
    std::lock_guard lock(core->snapshotMutex);
    return core->defaultSinkSnapshot;
}

namespace {

class PulseInputStream final : public AudioInputStream
{
public:
    explicit PulseInputStream(std::shared_ptr<PulseAudioSystem::Core> core) : m_core(std::move(core)) {}
    ~PulseInputStream() override { stop(); }

    tl::expected<void, AudioError> start(const QString &deviceUID, double sampleRate, int channels,
                                         BufferHandler onBuffer, EndHandler onEnd) override
    {
        stop();
        if (!m_core || !m_core->ready)
            return tl::make_unexpected(AudioError{PA_ERR_CONNECTIONREFUSED, QStringLiteral("pa_context_connect"),
                                                  QStringLiteral("Not connected to the sound server")});
        PulseLock lock(m_core->loop);
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(sampleRate), uint8_t(channels)};
        // Rejects a zero rate or channel count as well, which keeps the frame size and rate used
        // as divisors in onRead above zero.
        if (!pa_sample_spec_valid(&spec))
            return tl::make_unexpected(AudioError{PA_ERR_INVALID, QStringLiteral("pa_stream_new"),
                                                  QStringLiteral("Invalid sample format")});
        m_stream = pa_stream_new(m_core->context, "Murvane recording", &spec, nullptr);
        if (!m_stream)
            return tl::make_unexpected(m_core->lastError("pa_stream_new"));
        m_frameBytes = int(pa_frame_size(&spec));
        m_sampleRate = sampleRate;
        m_channels = channels;
        m_sampleTime = 0;
        m_onBuffer = std::move(onBuffer);
        m_onEnd = std::move(onEnd);
        m_ended = false;
        pa_stream_set_state_callback(m_stream, &PulseInputStream::onState, this);
        pa_stream_set_read_callback(m_stream, &PulseInputStream::onRead, this);
        pa_stream_set_moved_callback(m_stream, &PulseInputStream::onMoved, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        // Asks for 20 ms pieces: at 48000 Hz in stereo, 960 frames of 8 bytes, so 7680 bytes.
        // Shorter ones cost more wake-ups, longer ones delay delivery.
        attributes.fragsize = uint32_t(pa_usec_to_bytes(20000, &spec));
        // A named device is recorded as long as it exists; the default input is followed.
        auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | (deviceUID.isEmpty() ? 0 : PA_STREAM_DONT_MOVE));
        const QByteArray device = deviceUID.toUtf8();
        if (pa_stream_connect_record(m_stream, device.isEmpty() ? nullptr : device.constData(), &attributes, flags) < 0) {
            const AudioError error = m_core->lastError("pa_stream_connect_record");
            release();
            return tl::make_unexpected(error);
        }
        // The wait gives up the loop lock, and onState signals each state change. A refusal by the
        // server shows up here as a bad state, not as a failed connect call.
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state)) {
                const AudioError error = m_core->lastError("pa_stream_connect_record");
                release();
                return tl::make_unexpected(error);
            }
            pa_threaded_mainloop_wait(m_core->loop);
        }
        // Until this is set, ended() stays silent: a failure during the start is told by the
        // return value alone.
        m_running = true;
        return {};
    }

    void stop() override
    {
        if (!m_core)
            return;
        // Callbacks run with the loop lock held, so taking it waits for one in progress; after
        // release() none is left registered.
        PulseLock lock(m_core->loop);
        release();
    }

    bool isRunning() const override
    {
        if (!m_core)
            return false;
        PulseLock lock(m_core->loop);
        return m_running && m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY;
    }

private:
    // Loop lock held.
    void release()
    {
        m_running = false;
        m_onBuffer = nullptr;
        m_onEnd = nullptr;
        if (!m_stream)
            return;
        // Callbacks go before the disconnect, which would itself change the state and could call
        // onState on an object being destroyed.
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    void ended(EndReason reason)
    {
        // Reports at most one end per start: a move followed by a lost server gives just Moved.
        // The handler must not call stop() itself, since release() would clear the function while
        // it runs.
        if (m_ended || !m_running)
            return;
        m_ended = true;
        if (m_onEnd) {
            try {
                m_onEnd(reason);
            } catch (...) {
                // Nothing may unwind through the sound server's callbacks.
            }
        }
    }

    static void onState(pa_stream *stream, void *userdata)
    {
        auto *self = static_cast<PulseInputStream *>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            // A stream fails both when its device goes and when the connection breaks; the
            // context's state tells the two apart.
            const bool serverGone = !PA_CONTEXT_IS_GOOD(pa_context_get_state(self->m_core->context));
            self->ended(serverGone ? EndReason::ServerGone : EndReason::DeviceGone);
        }
        pa_threaded_mainloop_signal(self->m_core->loop, 0);
    }

    static void onMoved(pa_stream *, void *userdata)
    {
        // Concerns a stream that follows the default input, since a named device is opened with
        // PA_STREAM_DONT_MOVE. Buffers can keep coming until stop().
        static_cast<PulseInputStream *>(userdata)->ended(EndReason::Moved);
    }

    static void onRead(pa_stream *stream, size_t, void *userdata)
    {
        auto *self = static_cast<PulseInputStream *>(userdata);
        const void *data = nullptr;
        size_t bytes = 0;
        // Empties the whole queue, as one call may find several pieces waiting. Zero bytes means
        // nothing is left, and then there is nothing to drop.
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            const int64_t frames = int64_t(bytes) / self->m_frameBytes;
            if (!data) {
                // A hole: the server lost these frames; they stay a gap on the frame line.
                self->m_sampleTime += frames;
            } else if (frames > 0 && self->m_onBuffer) {
                CapturedAudio audio;
                audio.samples = static_cast<const float *>(data);
                audio.frames = frames;
                audio.channels = self->m_channels;
                audio.sampleRate = self->m_sampleRate;
                // Pieces of 960 frames start at 0 and 960; if the next 960 frames are lost, the
                // piece after them starts at 2880, so a receiver can see the gap.
                audio.inputSampleTime = self->m_sampleTime;
                // Reckoned back from the present by the length of the piece, 0.02 s for 960 frames
                // at 48000 Hz, to reach its first frame.
                audio.hostTime = Clock::shared().monotonic() - double(frames) / self->m_sampleRate;
                try {
                    self->m_onBuffer(audio);
                } catch (...) {
                    // Nothing may unwind through the sound server's callbacks.
                }
                self->m_sampleTime += frames;
            }
            // Each successful peek needs its drop, for a hole too; without it the next peek would
            // return the same piece again.
            pa_stream_drop(stream);
        }
    }

    std::shared_ptr<PulseAudioSystem::Core> m_core;
    pa_stream *m_stream = nullptr;
    bool m_running = false;
    bool m_ended = false;
    int m_frameBytes = 4;
    double m_sampleRate = 0;
    int m_channels = 0;
    int64_t m_sampleTime = 0;
    BufferHandler m_onBuffer;
    EndHandler m_onEnd;
};

} // namespace

std::unique_ptr<AudioInputStream> PulseAudioSystem::createInputStream()
{
    // The stream stays with the Core in use now. Made before a connect, it holds none and its
    // start fails; after a reconnect, a new stream is needed to reach the new connection.
    return std::make_unique<PulseInputStream>(core());
}

} // namespace murvane
