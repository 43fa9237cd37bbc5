// Microphone selection and opening checks.
#include "MurvaneAudioCapture/CaptureDevice.h"

#include "MurvaneLog/Log.h"

namespace murvane {

// `reason` may be null, which is treated like an empty text: the description then falls back to
// the exception's name and the "ExceptionReason" key is left out, so a reader of the info can tell
// a missing reason from a given one.
PlatformError exceptionError(const QString &exceptionName, const char *reason)
{
    const QString exceptionReason = reason ? QString::fromUtf8(reason) : QString();
    QVariantMap info;
    info.insert(QStringLiteral("NSLocalizedDescription"), exceptionReason.isEmpty() ? exceptionName : exceptionReason);
    info.insert(QStringLiteral("ExceptionName"), exceptionName);
    if (!exceptionReason.isEmpty())
        info.insert(QStringLiteral("ExceptionReason"), exceptionReason);
    return PlatformError(kExceptionErrorDomain, 0, info);
}

namespace CaptureDevice {

namespace {
// Takes the first match in the order in which the system lists its inputs; with several built-in
// ones, that order decides.
std::optional<AudioDevice> firstBuiltInMicrophone(const AudioSystem &system)
{
    for (const AudioDevice &device : system.inputDevices()) {
        if (isBuiltInMicrophone(device))
            return device;
    }
    return std::nullopt;
}

// Connects on demand, which is why it needs a non-const system. A failed connection and a missing
// default device both come back as an empty optional, so callers handle them alike.
std::optional<AudioDevice> systemDefault(AudioSystem &system)
{
    if (!system.isConnected() && !system.connect())
        return std::nullopt;
    return system.defaultInputDevice();
}

// A microphone other than the default output's monitor: the built-in one, else the first input
// that records no output.
std::optional<AudioDevice> microphoneBesideTheOutputMonitor(const AudioSystem &system)
{
    if (auto device = firstBuiltInMicrophone(system))
        return device;
    // Reached when no input counts as built in, for example with only a USB microphone that
    // reports another form factor. Skipping monitors here keeps one monitor from being replaced by
    // another.
    for (const AudioDevice &device : system.inputDevices()) {
        if (!device.isMonitor)
            return device;
    }
    return std::nullopt;
}

bool isDefaultOutputMonitor(const AudioSystem &system, const AudioDevice &device)
{
    if (!device.isMonitor)
        return false;
    const std::optional<AudioDevice> output = system.defaultOutputDevice();
    // Only the monitor of the current default output matches; the monitor of a second output does
    // not. The empty check keeps an output without a monitor source from matching a device whose
    // ID is empty too.
    return output && !output->monitorSource.isEmpty() && output->monitorSource == device.uniqueID;
}
} // namespace

// Monitors are ruled out first because the transport alone would let the monitor of a "pci" card
// pass. The form factor "microphone" is accepted on any transport, so a USB device reporting it
// counts as well.
bool isBuiltInMicrophone(const AudioDevice &device)
{
    return !device.isMonitor
           && (device.formFactor == QLatin1String("internal") || device.formFactor == QLatin1String("microphone")
               || device.transport == QLatin1String("pci"));
}

QList<Log::Metadata::Entry> deviceMetadata(const AudioDevice &device)
{
    return {{QStringLiteral("Device Name"), device.name},
            {QStringLiteral("Device Model ID"), device.modelID},
            {QStringLiteral("Device Manufacture"), device.manufacturer}};
}

QList<Log::Metadata::Entry> formatMetadata(const AudioDevice &device)
{
    // The sound server delivers interleaved 32-bit float to us whatever the device's own format.
    const int channels = device.channels;
    // A packet is one frame, so both byte counts are 4 bytes times the channels: 8 for a stereo
    // device. Only the sample rate and the channel count come from the device; the other values
    // are fixed.
    return {{QStringLiteral("Sample rate"), QString(QString::number(device.sampleRate, 'f', 0) + QStringLiteral(" Hz"))},
            {QStringLiteral("Channels"), QString::number(channels)},
            {QStringLiteral("Bits per Channel"), QStringLiteral("32")},
            {QStringLiteral("Bytes per Packet"), QString::number(4 * channels)},
            {QStringLiteral("Bytes per Frame"), QString::number(4 * channels)},
            {QStringLiteral("Frames per Packet"), QStringLiteral("1")},
            {QStringLiteral("Format ID"), QString::number(0x6c70636du)}, // 'lpcm'
            {QStringLiteral("Format Flags"), QString::number(9u)}};     // float, packed
}

// Tries the device by really starting a stream on it and throws when that fails. The samples are
// discarded, and the rate and the single channel are fixed, whatever the device reports.
void checkCanOpen(AudioSystem &system, const AudioDevice &device)
{
    auto stream = system.createInputStream();
    auto started = stream->start(device.uniqueID, 44100, 1, [](const CapturedAudio &) {}, nullptr);
    // Stopping before the result is looked at means that the throw below cannot leave the trial
    // stream running. The error details live in `started`, not in the stream.
    stream->stop();
    if (!started)
        throw PlatformError(QStringLiteral("murvane.audio"), started.error().status,
                            {{QStringLiteral("NSLocalizedDescription"), started.error().message},
                             {QStringLiteral("Call"), started.error().call}});
}

// Unlike captureDevice(), this neither tries to open the device nor avoids the default output's
// monitor; it only answers which device would come first.
AudioDevice defaultDevice(AudioSystem &system)
{
    if (auto device = systemDefault(system))
        return *device;
    if (auto device = firstBuiltInMicrophone(system))
        return *device;
    throw CommonError("No audio input device available", {.domain = Log::Domain::recording});
}

// Chooses in steps: the system default, a swap away from the output's monitor, the built-in
// microphone when there is no default, and last a trial opening of the choice. A device that fails
// the trial is not replaced by another; the call throws.
AudioDevice captureDevice(AudioSystem &system, bool recordsSystemAudio)
{
    std::optional<AudioDevice> device = systemDefault(system);
    // The swap applies only when system audio is recorded too, since the same sound would then
    // arrive by both paths. Otherwise a monitor chosen as the default input is respected, and it
    // also stays when no other microphone is found.
    if (device && recordsSystemAudio && isDefaultOutputMonitor(system, *device)) {
        if (auto microphone = microphoneBesideTheOutputMonitor(system)) {
            Log::warning("The default input is the speakers' own monitor, which the system audio records already. "
                         "Using a microphone instead",
                         {.domain = Log::Domain::recording, .configure = [&](Log::Event &event) {
                              event.metadata.merge(deviceMetadata(*device), Log::Metadata::PreferredSource::last);
                          }});
            // Must follow the warning: its metadata reads `device` by reference and would name the
            // replacement if the order were reversed.
            device = microphone;
        }
    }
    // Reached when connecting failed or no default input is set; the swap above never empties
    // `device`. The warning is logged even if no built-in microphone turns up and the throw
    // follows.
    if (!device) {
        device = firstBuiltInMicrophone(system);
        Log::warning("Preffered audio device is busy and cannot be used. Using Default instead",
                     {.domain = Log::Domain::recording});
        if (!device)
            throw CommonError("Failed to get audio device input", {.domain = Log::Domain::recording});
    }
    // Device and format are logged before the trial opening, so the log already describes the
    // device when that opening fails.
    Log::info("Device Info", {.domain = Log::Domain::recording, .configure = [&](Log::Event &event) {
                                  event.metadata.merge(deviceMetadata(*device), Log::Metadata::PreferredSource::last);
                              }});
    // The sound server exposes one format per device: the one in use.
    Log::info("==== Audio Stream Basic Description (ACTIVE) ====",
              {.domain = Log::Domain::recording, .configure = [&](Log::Event &event) {
                   event.metadata.merge(formatMetadata(*device), Log::Metadata::PreferredSource::last);
               }});
    try {
        catching([&] {
            checkCanOpen(system, *device);
            return true;
        });
    } catch (const std::exception &error) {
        // Wraps whatever was thrown in an error of the recording domain and keeps the cause as the
        // underlying error, so code that walks the chain still finds the original status.
        throw CommonError("Failed to create audio device input",
                          {.domain = Log::Domain::recording, .underlyingError = std::make_shared<PlatformError>(asPlatformError(error))});
    }
    // The trial stream has been stopped by now: the caller gets a description of the device, not
    // an open one, and has to start its own stream.
    return *device;
}

} // namespace CaptureDevice
} // namespace murvane
