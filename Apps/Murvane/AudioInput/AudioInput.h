// The microphones of the sound server: the inputs that record a device (not the monitors of an
// output), the default input, readable names and the stable device UID. Reads come from the
// shared `AudioSystem`; a change of its devices or default becomes "audioInputChanged".
#pragma once

#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

#include <tl/expected.hpp>

namespace murvane {

class AudioSystem;

class AudioInput
{
public:
    explicit AudioInput(quint32 deviceID, std::optional<QString> cachedName = std::nullopt)
        : m_deviceID(deviceID)
        , m_cachedName(std::move(cachedName))
    {
    }
    virtual ~AudioInput() = default;

    // The sound server's index of the source.
    quint32 deviceID() const { return m_deviceID; }
    const std::optional<QString> &cachedName() const { return m_cachedName; }

    // The device's current name, read from the server each time; nothing once it is gone.
    virtual std::optional<QString> lookupName() const;
    // The cached name, else the current one, else "Unnamed – <id>".
    QString name() const;
    // Makes this device the server's default input; a refusal prints one line and changes nothing.
    void setAsDefault() const;

    // The server's default input, without a cached name.
    static std::optional<AudioInput> defaultInputDevice();
    // The inputs that record a device and have a name, in the server's order; when the server
    // cannot be reached, why (its client library missing or broken, no server running), for the
    // person to read.
    static tl::expected<QList<AudioInput>, QString> allInputDevices();
    // The device's UID (the source name on the server).
    static std::optional<QString> deviceUID(quint32 deviceID);

    // One worker thread for every lookup that may wait on the server.
    static QThreadPool &halQueue();
    // The same lookups with names filled in; the completions run on the worker thread.
    static void fetchDefaultInputDevice(std::function<void(std::optional<AudioInput>)> completion);
    static void fetchInputDevices(std::function<void(QList<AudioInput>)> completion);

    // Turns the server's device and default changes into "audioInputChanged" on the main thread.
    // Idempotent; the connection lives as long as the sound system.
    static void listenForChanges(AudioSystem &system);

private:
    quint32 m_deviceID;
    std::optional<QString> m_cachedName;
};

inline constexpr const char *audioInputChangedNotification = "audioInputChanged";

} // namespace murvane
