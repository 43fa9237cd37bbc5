// The application's model of the microphone: the input devices, the one selected (the server's
// default input), and whether the application may record from a microphone.
//
// Linux asks no one for microphone access: access is there when the sound server offers a
// usable source (one that records a device, not an output's monitor). The grant flag keeps the
// answer of the last request for the times the server cannot be asked.
#pragma once

#include "Murvane/AudioInput/AudioInput.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

#include <tl/expected.hpp>

namespace murvane {

class MicrophoneService : public QObject
{
    Q_OBJECT
public:
    // The answers of the sound server about microphone access.
    enum class AuthorizationStatus { notDetermined, restricted, denied, authorized };
    struct PermissionError
    {
        AuthorizationStatus status = AuthorizationStatus::denied;
        // Empty when the sound server answered; else why it could not be asked (its client
        // library missing or broken, no server running): no microphone is to blame then.
        QString soundServerError;
    };
    using PermissionResult = tl::expected<AuthorizationStatus, PermissionError>;

    static constexpr const char *grantConfirmedKey = "murvane.permissions.microphoneGrantConfirmed";

    explicit MicrophoneService(QObject *parent = nullptr);
    ~MicrophoneService() override;
    // The application's instance, made on first use (main thread).
    static MicrophoneService &shared();

    const QList<AudioInput> &inputDevices() const { return m_inputDevices; }
    const std::optional<AudioInput> &selectedInputDevice() const { return m_selectedInputDevice; }

    // The server's answer now: authorised with a usable source, else not determined.
    static AuthorizationStatus authorizationStatus();
    // Any thread.
    static bool hasMicrophoneAccess();
    // The same decision for a status read earlier (on the sound server's queue): the stored grant
    // is read here, on the caller's thread, so a worker never holds on to the preferences store
    // while it waits for the server.
    static bool hasMicrophoneAccess(AuthorizationStatus status);
    // `placement` is the analytics placement of the asking screen; the completion runs on the main
    // thread.
    void requestPermission(analytics::Placement placement, std::function<void(PermissionResult)> completion);

Q_SIGNALS:
    void inputDevicesChanged();
    void selectedInputDeviceChanged();

private:
    void refreshDevices();

    QList<AudioInput> m_inputDevices;
    std::optional<AudioInput> m_selectedInputDevice;
    NotificationCenter::Observation m_subscription;
};

} // namespace murvane
