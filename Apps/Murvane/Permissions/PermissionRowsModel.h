// The state behind the permission rows shown in onboarding, the permission centre and the settings:
// which permission is usable, and the request each row's button makes. States are read again when
// the rows are shown, when the application becomes active and when a permission changes. The
// microphone, notification and accessibility answers come from the sound server and the session
// bus: they are read without the GUI thread waiting for them (the sound server on its own queue,
// the notification server by an asynchronous call) and applied here together; answers that do not
// all come within the time-out leave the rows as they were.
#pragma once

#include "Murvane/Permissions/SystemPermissionService.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QList>
#include <QObject>

#include <array>
#include <optional>

namespace murvane {

enum class PermissionRow { microphone, systemAudio, calendar, notifications, speakerNames };

class PermissionRowsModel : public QObject
{
    Q_OBJECT

public:
    enum class Style { onboarding, settings };

    explicit PermissionRowsModel(analytics::Placement placement, QObject *parent = nullptr);

    // The rows in the order shown: the speaker-names row (accessibility) only in the settings style
    // and only while speaker names can be read here.
    static QList<PermissionRow> visibleRows(Style style, bool speakerNamesAvailable);
    static bool speakerNamesAvailable();
    static SystemPermission permission(PermissionRow row);

    bool isGranted(PermissionRow row) const { return m_granted[std::size_t(row)]; }
    bool isRefreshing() const { return m_refreshing; }
    // Reads every state; the slow ones arrive later (`changed`).
    void refreshStates();
    // The row's button: asks the service; a refusal opens the desktop's settings for it.
    void request(PermissionRow row);
    bool isRequesting(PermissionRow row) const { return m_requesting[std::size_t(row)]; }

    // The speaker-names row. Its first use explains the permission in a pre-prompt; once that is
    // confirmed ("speakerNamesAccessibilityAsked"), the button opens the desktop's accessibility
    // settings straight away. The outcome is learnt at the next refresh.
    static const QString accessibilityAskedKey;
    static bool accessibilityAsked();
    // The button: false when the pre-prompt is to be shown first.
    bool requestAccessibility();
    void confirmPrePrompt();
    bool isAwaitingAccessibilityAnswer() const { return m_awaitingAccessibility; }

    // How long a refresh waits for the worker's answers.
    static constexpr int kRefreshTimeoutMs = 3000;

Q_SIGNALS:
    void changed();

private:
    void set(PermissionRow row, bool granted);
    void applySlowState(quint64 generation, PermissionRow row, bool granted);
    void enableSpeakerNames();

    analytics::Placement m_placement;
    std::array<bool, 5> m_granted{};
    std::array<bool, 5> m_requesting{};
    bool m_refreshing = false;
    bool m_awaitingAccessibility = false;
    quint64 m_generation = 0;
    // The slow answers of the current refresh that are in.
    struct SlowStates
    {
        std::optional<bool> microphone;
        std::optional<bool> notifications;
        std::optional<bool> accessibility;
    };
    SlowStates m_slowStates;
    NotificationCenter::Observation m_stateObservation;
};

} // namespace murvane
