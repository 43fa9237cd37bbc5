// The microphone model over the sound server.
#include "Murvane/AudioInput/MicrophoneService.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/AudioDevices/AudioSystem.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace murvane {

namespace {

// Hands work to the main thread while the service lives.
void micServiceOnMain(QPointer<MicrophoneService> service, std::function<void(MicrophoneService &)> work)
{
    QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [service, work = std::move(work)] {
                // The check is made when the queued call runs, not when it is queued, so work for
                // a service destroyed in the meantime is dropped.
                if (service)
                    work(*service);
            },
            Qt::QueuedConnection);
}

void micServiceTrackResult(analytics::Placement placement, bool granted)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{QStringLiteral("Microphone Permission Result"), Version(3, 0, 0)}};
    input.placement = placement;
    input.permission = analytics::Permission::microphone;
    input.action = granted ? analytics::UserAction::grant : analytics::UserAction::deny;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

} // namespace

MicrophoneService::MicrophoneService(QObject *parent)
    : QObject(parent)
{
    // Listening and observing are set up before the first fetches, so a device change during those
    // fetches still leads to a refresh.
    AudioInput::listenForChanges(AudioSystem::shared());
    QPointer<MicrophoneService> self(this);
    m_subscription = NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(audioInputChangedNotification), nullptr, this, [self](const Notification &) {
                Log::debug("Device input has changed");
                if (self)
                    self->refreshDevices();
            });
    // Both first fetches share the one worker thread, so the default device arrives before the
    // list: the first selectedInputDeviceChanged can come while inputDevices() is still empty.
    AudioInput::fetchDefaultInputDevice([self](std::optional<AudioInput> device) {
        micServiceOnMain(self, [device](MicrophoneService &service) {
            service.m_selectedInputDevice = device;
            Q_EMIT service.selectedInputDeviceChanged();
        });
    });
    AudioInput::fetchInputDevices([self](QList<AudioInput> devices) {
        micServiceOnMain(self, [devices](MicrophoneService &service) {
            service.m_inputDevices = devices;
            Q_EMIT service.inputDevicesChanged();
        });
        QStringList names;
        // This runs on the worker after the list has been handed over. The devices carry cached
        // names, so name() normally needs no further lookup.
        for (const AudioInput &device : devices)
            names.append(device.name());
        Log::debug("Device names", {.configure = [names](Log::Event &event) {
                                       event.metadata.set(QStringLiteral("Inputs"), names.join(QStringLiteral(", ")));
                                   }});
    });
}

MicrophoneService::~MicrophoneService() = default;

MicrophoneService &MicrophoneService::shared()
{
    // The application object becomes the parent and deletes the service at shutdown. It is read
    // once, on the first call, so that call belongs after the application object has been created.
    static MicrophoneService *service = new MicrophoneService(QCoreApplication::instance());
    return *service;
}

// Fetches the list, then the default device, and applies both in a single step on the main thread,
// so no other event is handled between the two updates.
void MicrophoneService::refreshDevices()
{
    QPointer<MicrophoneService> self(this);
    AudioInput::fetchInputDevices([self](QList<AudioInput> devices) {
        if (!self)
            return;
        // Called from the worker itself; this only queues the second lookup, which starts once the
        // current one returns, so the single thread does not wait for itself.
        AudioInput::fetchDefaultInputDevice([self, devices](std::optional<AudioInput> device) {
            micServiceOnMain(self, [devices, device](MicrophoneService &service) {
                service.m_selectedInputDevice = device;
                Q_EMIT service.selectedInputDeviceChanged();
                service.m_inputDevices = devices;
                // Emitted last, when both the selection and the list are new; a listener that
                // needs the two together can rely on this signal.
                Q_EMIT service.inputDevicesChanged();
            });
        });
    });
}

// An unreachable server and one without a microphone both give notDetermined, not denied, which
// lets hasMicrophoneAccess fall back on the stored grant. The server is asked on the calling
// thread, so the call may wait.
MicrophoneService::AuthorizationStatus MicrophoneService::authorizationStatus()
{
    const tl::expected<QList<AudioInput>, QString> inputs = AudioInput::allInputDevices();
    return inputs && !inputs->isEmpty() ? AuthorizationStatus::authorized : AuthorizationStatus::notDetermined;
}

bool MicrophoneService::hasMicrophoneAccess()
{
    return hasMicrophoneAccess(authorizationStatus());
}

// A definite status decides and updates the stored grant; notDetermined leaves the store alone and
// answers from it. With a stored true and the server down, the status is notDetermined and the
// answer is still true.
bool MicrophoneService::hasMicrophoneAccess(AuthorizationStatus status)
{
    PreferencesStore &defaults = PreferencesStore::standard();
    switch (status) {
    case AuthorizationStatus::authorized:
        // Kept as the answer that stands in while the sound server is not asked (a start's first
        // frame): without it a restart painted the microphone step as still to do.
        if (defaults.value(QString::fromLatin1(grantConfirmedKey)) != QVariant(true))
            defaults.setValue(QString::fromLatin1(grantConfirmedKey), true);
        return true;
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied: defaults.setValue(QString::fromLatin1(grantConfirmedKey), false); return false;
    case AuthorizationStatus::notDetermined: break;
    }
    const QVariant flag = defaults.value(QString::fromLatin1(grantConfirmedKey));
    // Demands a real boolean: a missing value or the text "true", which toBool alone would accept,
    // counts as no grant.
    return flag.metaType().id() == QMetaType::Bool && flag.toBool();
}

// The server is asked on the worker, then tracking, the stored grant and the completion follow on
// the main thread. The completion runs whether or not the service still exists, so it must look
// after whatever it captures.
void MicrophoneService::requestPermission(analytics::Placement placement, std::function<void(PermissionResult)> completion)
{
    QPointer<MicrophoneService> self(this);
    AudioInput::halQueue().start([self, placement, completion = std::move(completion)] {
        const tl::expected<QList<AudioInput>, QString> inputs = AudioInput::allInputDevices();
        const bool granted = inputs && !inputs->isEmpty();
        const QString soundServerError = inputs ? QString() : inputs.error();
        QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [placement, completion, granted, soundServerError] {
                    micServiceTrackResult(placement, granted);
                    if (!granted) {
                        // Both causes are reported as denied and differ in the text: with the
                        // server reached but no microphone it is empty, otherwise it holds the
                        // connection error.
                        completion(tl::make_unexpected(PermissionError{AuthorizationStatus::denied, soundServerError}));
                        return;
                    }
                    // Stored before the completion runs, so a screen that calls
                    // hasMicrophoneAccess from there already finds the grant.
                    PreferencesStore::standard().setValue(QString::fromLatin1(grantConfirmedKey), true);
                    completion(AuthorizationStatus::authorized);
                },
                Qt::QueuedConnection);
    });
}

} // namespace murvane
