// Choosing the microphone to record from, its log metadata, and the guard that turns exceptions
// thrown while opening a device into errors.
#pragma once

#include "MurvaneLog/LogMetadata.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"

#include <QVariantMap>

#include <exception>
#include <optional>
#include <typeinfo>

namespace murvane {

// The error domain of exceptions caught while a device is opened.
inline const QString kExceptionErrorDomain = QStringLiteral("ai.murvane.exception");

namespace CaptureDevice {

// The default input device, else the first built-in microphone; throws CommonError
// "No audio input device available".
AudioDevice defaultDevice(AudioSystem &system = AudioSystem::shared());
// The input device to record from, after checking that it can be opened; throws CommonError.
// When system audio is recorded too, a default input that is the default output's own monitor is
// passed over for a microphone (the built-in one first): the system-audio capture records that
// monitor already, and recording it twice gives every word of the meeting twice.
AudioDevice captureDevice(AudioSystem &system = AudioSystem::shared(), bool recordsSystemAudio = false);

// "Device Name", "Device Model ID", "Device Manufacture".
QList<Log::Metadata::Entry> deviceMetadata(const AudioDevice &device);
// The stream-format entries of a device's format.
QList<Log::Metadata::Entry> formatMetadata(const AudioDevice &device);

// A built-in microphone: not a monitor, internal form factor or on the computer's own bus.
bool isBuiltInMicrophone(const AudioDevice &device);
// Whether a device can be recorded from right now: opens a short-lived stream on it.
void checkCanOpen(AudioSystem &system, const AudioDevice &device);

} // namespace CaptureDevice

// Runs a call that may throw. Errors of our own pass unchanged; any other exception becomes a
// PlatformError of the domain "ai.murvane.exception" with "ExceptionName" and "ExceptionReason".
PlatformError exceptionError(const QString &name, const char *reason);

template<typename F>
auto catching(F &&call) -> decltype(call())
{
    try {
        return call();
    } catch (const MurvaneError &) {
        throw;
    } catch (const PlatformError &) {
        throw;
    } catch (const std::exception &error) {
        throw exceptionError(readableTypeName(typeid(error)), error.what());
    }
}

} // namespace murvane
