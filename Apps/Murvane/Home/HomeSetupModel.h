// The signed-in user's first-run setup on the Home page: four steps (permissions, a calendar, a
// first recording, an integration) and how the page shows them: the welcome checklist, a compact
// bar naming the next open step, once the setup-complete bar, or nothing. One per sign-in; main
// thread only. It writes nothing but two flags per user.
#pragma once

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace murvane {

namespace Profile {
class Model;
} // namespace Profile

namespace Recordings {
class ViewModel;
} // namespace Recordings

enum class HomeSetupStep { permissions, calendar, firstRecording, integration };

inline constexpr HomeSetupStep allHomeSetupSteps[] = {HomeSetupStep::permissions, HomeSetupStep::calendar,
                                                      HomeSetupStep::firstRecording, HomeSetupStep::integration};

QString rawValue(HomeSetupStep step);
inline size_t qHash(HomeSetupStep step, size_t seed = 0) { return ::qHash(int(step), seed); }

struct HomeSetupPresentation
{
    enum class Kind { bar, welcome, complete, hidden };

    Kind kind = Kind::hidden;
    // The step the bar names.
    HomeSetupStep next = HomeSetupStep::permissions;

    static HomeSetupPresentation bar(HomeSetupStep next) { return {Kind::bar, next}; }
    static HomeSetupPresentation welcome() { return {Kind::welcome}; }
    static HomeSetupPresentation complete() { return {Kind::complete}; }
    static HomeSetupPresentation hidden() { return {Kind::hidden}; }

    friend bool operator==(const HomeSetupPresentation &a, const HomeSetupPresentation &b)
    {
        return a.kind == b.kind && (a.kind != Kind::bar || a.next == b.next);
    }
};

class HomeSetupModel : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *welcomeShownKey = "home_welcome_shown_v1";
    static constexpr const char *completionDismissedKey = "home_completion_dismissed_v1";
    static constexpr const char *welcomeDismissedNotification = "murvane.home.welcomeDismissed";

    // What the four steps are read from. Empty members read the application's own state.
    struct Sources
    {
        // Microphone access, and the system-audio capture permission recorded.
        std::function<bool()> hasMicrophoneAccess;
        std::function<bool()> hasAudioTapPermission;
        // Some calendar source is connected (Google, Outlook, the desktop's calendars).
        std::function<bool()> isCalendarConnected;
    };

    // The models are borrowed: the signed-in graph owns them and this model.
    HomeSetupModel(Profile::Model *profile, Recordings::ViewModel *recordings, Sources sources = {},
                   QObject *parent = nullptr);
    ~HomeSetupModel() override;

    const QSet<HomeSetupStep> &completed() const { return m_completed; }
    const HomeSetupPresentation &presentation() const { return m_presentation; }
    void setPresentation(const HomeSetupPresentation &presentation);
    bool welcomeDismissed() const { return m_welcomeDismissed; }
    bool celebratingCompletion() const { return m_celebratingCompletion; }
    void setCelebratingCompletion(bool celebrating);
    bool completedWithinSession() const { return m_completedWithinSession; }

    // Forced states of the admin test actions.
    const std::optional<HomeSetupPresentation> &debugPresentationOverride() const { return m_debugPresentationOverride; }
    void setDebugPresentationOverride(const std::optional<HomeSetupPresentation> &presentation);
    const std::optional<bool> &debugForceEmpty() const { return m_debugForceEmpty; }
    void setDebugForceEmpty(const std::optional<bool> &forceEmpty);

    void refresh();
    // What the page shows for the current state; changes nothing but a migrated flag.
    HomeSetupPresentation computePresentation();
    // The first open step, in checklist order; none when all four are done.
    std::optional<HomeSetupStep> nextStep() const;
    void markWelcomeShown();
    // The checklist's skip.
    void dismissWelcome();
    // The complete bar's dismissal.
    void dismissCompletion();
    // "2/4" for the sidebar's Home row while the setup is open; none otherwise, and none until the
    // connectors and the recordings that two steps count have loaded.
    std::optional<QString> sidebarProgressText() const;
    // Whether the steps counted are known: the connectors and the recordings have loaded (a
    // recording already in the list, the cached ones among them, settles the recording step).
    // completedChanged announces a change.
    bool isCountKnown() const { return m_countKnown; }
    // A per-user flag; a value stored under the bare key by an earlier version moves to the user.
    bool storedFlag(const QString &key, const QString &userId);
    // The admin reset: both flags of the signed-in user back to false.
    void resetFlags();

Q_SIGNALS:
    void completedChanged();
    void presentationChanged();
    void welcomeDismissedChanged();
    void celebratingCompletionChanged();
    void debugForceEmptyChanged();

private:
    QString userId() const;
    QString flagName(const QString &key, const QString &userId) const;
    void storeFlag(const QString &key, bool value);
    QSet<HomeSetupStep> evaluate() const;
    bool hasQualifyingRecording() const;
    // One refresh in a later turn for any number of changes of the recordings in between.
    void scheduleRefresh();

    Profile::Model *m_profile = nullptr;
    Recordings::ViewModel *m_recordings = nullptr;
    Sources m_sources;

    std::optional<HomeSetupPresentation> m_debugPresentationOverride;
    std::optional<bool> m_debugForceEmpty;
    QSet<HomeSetupStep> m_completed;
    HomeSetupPresentation m_presentation;
    bool m_completedWithinSession = false;
    bool m_welcomeDismissed = false;
    bool m_celebratingCompletion = false;
    bool m_isInitialised = false;
    bool m_countKnown = false;
    bool m_refreshQueued = false;
    std::vector<NotificationCenter::Observation> m_observations;
};

} // namespace murvane
