// Microphones of the sound server.
#include "Murvane/AudioInput/AudioInput.h"

#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <cstdio>

namespace murvane {

namespace {

// allInputDevices dereferences the server index of each device accepted here, so the index check
// has to stay part of this test.
bool audioInputIsMicrophone(const AudioDevice &device)
{
    return !device.isMonitor && device.serverIndex.has_value();
}

// Searches the current inputs one by one. A device without a server index holds an empty optional,
// which equals no number, so it cannot match even for ID 0. Monitors are not filtered out here.
std::optional<AudioDevice> audioInputDevice(quint32 deviceID)
{
    for (const AudioDevice &device : AudioSystem::shared().inputDevices()) {
        if (device.serverIndex == deviceID)
            return device;
    }
    return std::nullopt;
}

// Connects once; a failure leaves the snapshots empty and says why.
tl::expected<void, QString> audioInputConnect()
{
    AudioSystem &system = AudioSystem::shared();
    if (system.isConnected())
        return {};
    const tl::expected<void, AudioError> connected = system.connect();
    if (connected)
        return {};
    return tl::make_unexpected(connected.error().soundServerReason());
}

} // namespace

// Does not connect by itself: it reads the inputs the shared system has now, so the connection has
// to be made beforehand.
std::optional<QString> AudioInput::lookupName() const
{
    if (std::optional<AudioDevice> device = audioInputDevice(m_deviceID))
        return device->name;
    return std::nullopt;
}

// A cached name wins even if the device has since been renamed or removed; without one, each call
// searches the inputs again.
QString AudioInput::name() const
{
    if (m_cachedName)
        return *m_cachedName;
    if (std::optional<QString> looked = lookupName())
        return *looked;
    return QStringLiteral("Unnamed – %1").arg(m_deviceID);
}

void AudioInput::setAsDefault() const
{
    // The server index is first turned into the UID that setDefaultInputDevice takes. Without a
    // UID the condition stops there and the system is not asked.
    const std::optional<QString> uid = deviceUID(m_deviceID);
    if (!uid || !AudioSystem::shared().setDefaultInputDevice(*uid)) {
        const QString shown = m_cachedName ? *m_cachedName : lookupName().value_or(QStringLiteral("unknown"));
        std::printf("Could not set %s as the default device.\n", qPrintable(shown));
        // Output to a pipe or file is buffered in blocks, so without the flush the line could
        // appear much later.
        std::fflush(stdout);
    }
}

std::optional<AudioInput> AudioInput::defaultInputDevice()
{
    if (!audioInputConnect())
        return std::nullopt;
    const std::optional<AudioDevice> device = AudioSystem::shared().defaultInputDevice();
    // An AudioInput is identified by its server index, so a default device without one counts as
    // no default.
    if (!device || !device->serverIndex)
        return std::nullopt;
    return AudioInput(*device->serverIndex);
}

tl::expected<QList<AudioInput>, QString> AudioInput::allInputDevices()
{
    if (const tl::expected<void, QString> connected = audioInputConnect(); !connected)
        return tl::make_unexpected(connected.error());
    QList<AudioInput> inputs;
    for (const AudioDevice &device : AudioSystem::shared().inputDevices()) {
        // With sources 4 "Desk", 5 a monitor and 6 without a name, only 4 is listed.
        if (audioInputIsMicrophone(device) && !device.name.isEmpty())
            inputs.append(AudioInput(*device.serverIndex));
    }
    return inputs;
}

std::optional<QString> AudioInput::deviceUID(quint32 deviceID)
{
    if (std::optional<AudioDevice> device = audioInputDevice(deviceID); device && !device->uniqueID.isEmpty())
        return device->uniqueID;
    return std::nullopt;
}

// With a single thread, lookups run one after another in the order they were queued. The pool is
// created on first use and is not destroyed, so exit does not wait in its destructor for a lookup
// that still hangs on the server.
QThreadPool &AudioInput::halQueue()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setObjectName(QStringLiteral("ai.murvane.audioInput.hal"));
        return created;
    }();
    return *pool;
}

void AudioInput::fetchDefaultInputDevice(std::function<void(std::optional<AudioInput>)> completion)
{
    halQueue().start([completion = std::move(completion)] {
        std::optional<AudioInput> device = defaultInputDevice();
        if (!device) {
            completion(std::nullopt);
            return;
        }
        // The name is looked up here, on the worker, so that a later name() on another thread
        // finds it cached. If the device vanished in between, the cached name stays empty and
        // name() searches again.
        completion(AudioInput(device->deviceID(), device->lookupName()));
    });
}

void AudioInput::fetchInputDevices(std::function<void(QList<AudioInput>)> completion)
{
    halQueue().start([completion = std::move(completion)] {
        // An unreachable server gives an empty list here and its reason is dropped; a caller that
        // needs the reason has to use allInputDevices.
        const QList<AudioInput> devices = allInputDevices().value_or(QList<AudioInput>{});
        QList<AudioInput> named;
        named.reserve(devices.size());
        for (const AudioInput &device : devices)
            named.append(AudioInput(device.deviceID(), device.lookupName()));
        completion(named);
    });
}

void AudioInput::listenForChanges(AudioSystem &system)
{
    // The mark is kept on the system object itself, so a second call for the same system adds no
    // second pair of connections, which would double each notification.
    if (system.property("murvaneAudioInputListening").toBool())
        return;
    system.setProperty("murvaneAudioInputListening", true);
    const auto post = [] {
        QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] { NotificationCenter::defaultCenter().post(QString::fromLatin1(audioInputChangedNotification)); },
                Qt::QueuedConnection);
    };
    // The direct connection runs `post` on whichever thread emits the signal; `post` merely queues
    // a call to the application object, so observers are notified later from the main event loop.
    QObject::connect(&system, &AudioSystem::devicesChanged, &system, post, Qt::DirectConnection);
    QObject::connect(&system, &AudioSystem::defaultInputChanged, &system, post, Qt::DirectConnection);
}

} // namespace murvane
