// The sound server as the capture code sees it: input and output devices, the defaults, device
// changes, and input streams that deliver float samples. Linux implementation: PulseAudio (also
// served by PipeWire's pulse server); tests use FakeAudioSystem.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <tl/expected.hpp>

namespace murvane {

struct AudioError
{
    int status = 0;  // the sound server's error code; 0 when it gave none
    QString call;    // the call that failed
    QString message; // readable text

    // Why the sound server could not be asked, as a person reads it: a library that cannot be
    // opened names itself; a server that does not answer is named here.
    QString soundServerReason() const
    {
        if (call == u"dlopen")
            return message;
        return QStringLiteral("The sound server cannot be reached (%1)").arg(message);
    }
};

struct AudioDevice
{
    QString uniqueID;     // stable device name on the server
    QString name;         // the name shown to people
    QString modelID;      // product name or id, empty when unknown
    QString manufacturer; // vendor name, empty when unknown
    QString transport;    // bus: "pci", "usb", "bluetooth", "virtual" ... (empty when unknown)
    QString formFactor;   // "internal", "headset", "headphone", "speaker", ... (empty when unknown)
    QString activePort;   // name of the active port, e.g. "analog-output-headphones"
    QString ownerModule;  // server module that made the device, e.g. "module-echo-cancel"
    QString masterDevice; // for filter devices: the device they process
    QString monitorSource; // outputs only: the source that records what the output plays
    bool isMonitor = false; // inputs only: records an output instead of a microphone
    bool isConnected = true;
    std::optional<quint32> serverIndex; // the server's index of the device, when it has one
    double sampleRate = 0;
    int channels = 0;

    bool isEchoCancelling() const { return ownerModule == QLatin1String("module-echo-cancel"); }
};

// Float samples (interleaved) as the server delivered them, called on the audio thread.
struct CapturedAudio
{
    const float *samples = nullptr;
    int64_t frames = 0;
    int channels = 0;
    double sampleRate = 0;
    int64_t inputSampleTime = 0; // first frame's position on the stream's own frame line (holes counted)
    double hostTime = 0;         // monotonic seconds (Clock::shared()) at which the first frame was captured
};

class AudioInputStream
{
public:
    enum class EndReason { DeviceGone, Moved, ServerGone };
    using BufferHandler = std::function<void(const CapturedAudio &)>;
    using EndHandler = std::function<void(EndReason)>;

    virtual ~AudioInputStream() = default;

    // Records the device with the given unique id (empty: the default input, which the stream then
    // follows) as 32-bit float at the given rate and channel count. Blocks until the server answers;
    // never call it on the GUI thread. Handlers run on the audio thread and must only hand work on.
    [[nodiscard]] virtual tl::expected<void, AudioError> start(const QString &deviceUID, double sampleRate,
                                                               int channels, BufferHandler onBuffer, EndHandler onEnd)
            = 0;
    // Stops delivery; no handler runs after it returns. Safe in any state.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

class AudioSystem : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Connects to the sound server and reads its devices; idempotent. Blocks until the server
    // answers: call it off the GUI thread.
    [[nodiscard]] virtual tl::expected<void, AudioError> connect() = 0;
    virtual bool isConnected() const = 0;

    // Snapshots kept up to date by server events; they never block.
    virtual QList<AudioDevice> inputDevices() const = 0;
    virtual QList<AudioDevice> outputDevices() const = 0;
    virtual QString defaultInputUID() const = 0;
    virtual QString defaultOutputUID() const = 0;

    virtual std::unique_ptr<AudioInputStream> createInputStream() = 0;
    // Makes the input device with this unique id the system's default input. Blocks until the
    // server answers; false when there is no such device or the server refuses.
    virtual bool setDefaultInputDevice(const QString &uniqueID);

    std::optional<AudioDevice> inputDevice(const QString &uniqueID) const;
    std::optional<AudioDevice> defaultInputDevice() const { return inputDevice(defaultInputUID()); }
    std::optional<AudioDevice> defaultOutputDevice() const;

    // The process-wide sound server (PulseAudio); tests put a fake in its place.
    static AudioSystem &shared();
    static void setShared(AudioSystem *system);

Q_SIGNALS:
    void devicesChanged();
    void defaultInputChanged();
    void defaultOutputChanged();
};

class PulseAudioSystem final : public AudioSystem
{
    Q_OBJECT
public:
    // serverAddress empty: the server the environment names (PULSE_SERVER) or the user's default.
    explicit PulseAudioSystem(QString serverAddress = {}, QObject *parent = nullptr);
    ~PulseAudioSystem() override;

    [[nodiscard]] tl::expected<void, AudioError> connect() override;
    bool isConnected() const override;
    QList<AudioDevice> inputDevices() const override;
    QList<AudioDevice> outputDevices() const override;
    QString defaultInputUID() const override;
    QString defaultOutputUID() const override;
    std::unique_ptr<AudioInputStream> createInputStream() override;
    bool setDefaultInputDevice(const QString &uniqueID) override;

    struct Core;

private:
    // The connection now in use; read from any thread, replaced by a connect.
    std::shared_ptr<Core> core() const;

    QString m_serverAddress;
    // One connect at a time: another one waits, then finds the connection the first made.
    std::mutex m_connectMutex;
    mutable std::mutex m_coreMutex; // guards m_core
    std::shared_ptr<Core> m_core;
};

} // namespace murvane
