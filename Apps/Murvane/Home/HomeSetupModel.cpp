// The first-run setup of the Home page: the four steps' rules, the presentation, the per-user flags.
#include "Murvane/Home/HomeSetupModel.h"

#include "Murvane/AppServices/LaunchHold.h"
#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "MurvaneDefaults/UserDefaults.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QPointer>

namespace murvane {

namespace HomeSetupModelFile {

// Part of the name of the stored flags: with another value the flags already saved would not be
// found.
const QString kRealm = QStringLiteral("home");
// Recordings with this tag do not count as the user's first one.
const QString kOnboardingTag = QStringLiteral("onboarding");

bool storedAudioTapPermission()
{
    return RecordingPreferences::systemAudioTapPermission().value();
}

} // namespace HomeSetupModelFile

using namespace HomeSetupModelFile;

QString rawValue(HomeSetupStep step)
{
    switch (step) {
    case HomeSetupStep::permissions: return QStringLiteral("permissions");
    case HomeSetupStep::calendar: return QStringLiteral("calendar");
    case HomeSetupStep::firstRecording: return QStringLiteral("firstRecording");
    case HomeSetupStep::integration: return QStringLiteral("integration");
    }
    return {};
}

// Fills in the sources the caller left empty, takes a first count and then subscribes to changes.
// The sources must be complete before the refresh, because evaluate calls them without a check.
HomeSetupModel::HomeSetupModel(Profile::Model *profile, Recordings::ViewModel *recordings, Sources sources,
                               QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_recordings(recordings)
    , m_sources(std::move(sources))
{
    if (!m_sources.hasMicrophoneAccess) {
        // Made at sign-in: until the start's first frame the sound server is not asked, and the
        // answer of the last request stands in; the server's own follows the frame.
        m_sources.hasMicrophoneAccess = [] {
            return LaunchHold::isHeld()
                    ? MicrophoneService::hasMicrophoneAccess(MicrophoneService::AuthorizationStatus::notDetermined)
                    : MicrophoneService::hasMicrophoneAccess();
        };
        if (LaunchHold::isHeld())
            LaunchHold::afterFirstFrame([self = QPointer<HomeSetupModel>(this)] {
                // The first frame may come after the model is gone.
                if (self)
                    self->refresh();
            });
    }
    if (!m_sources.hasAudioTapPermission)
        m_sources.hasAudioTapPermission = storedAudioTapPermission;
    if (!m_sources.isCalendarConnected) {
        QPointer<Profile::Model> model(profile);
        // Either connected provider is enough; failing both, a readable local calendar store
        // completes the step, also without a profile.
        m_sources.isCalendarConnected = [model] {
            if (model
                && (model->isConnected(Authorized::IntegrationProvider::google_calendar)
                    || model->isConnected(Authorized::IntegrationProvider::microsoft_outlook)))
                return true;
            return CalendarService::shared().readableLocalStore() != nullptr;
        };
    }

    // Read before the refresh, since markWelcomeShown may run inside it and compares with this
    // value to decide on its signal.
    m_welcomeDismissed = storedFlag(QString::fromUtf8(welcomeShownKey), userId());
    refresh();

    // These changes reach the model by notification and not by a signal of the profile or the
    // recordings.
    for (const char *name : {"murvane_systemPermissionStateChanged", "calendarPreferencesChanged",
                             "integrationCompleted", "recordingStateChanges"}) {
        m_observations.push_back(NotificationCenter::defaultCenter().addObserver(
                QString::fromUtf8(name), nullptr, this, [this](const Notification &) { refresh(); },
                NotificationCenter::Delivery::Queued));
    }
    if (m_profile) {
        connect(m_profile, &Profile::Model::userChanged, this, &HomeSetupModel::refresh);
        connect(m_profile, &Profile::Model::connectorsChanged, this, &HomeSetupModel::refresh);
        connect(m_profile, &Profile::Model::connectorsLoadedChanged, this, &HomeSetupModel::refresh);
    }
    if (m_recordings) {
        // The recordings can change many times in a row, so their signals go through the queued
        // refresh, while the profile's refresh directly.
        connect(m_recordings, &Recordings::ViewModel::isLoadedRecordingsChanged, this, &HomeSetupModel::scheduleRefresh);
        if (Recordings::List<Recordings::Preview> *previews = m_recordings->previews())
            connect(previews, &Recordings::ListModel::versionChanged, this, &HomeSetupModel::scheduleRefresh);
    }
}

HomeSetupModel::~HomeSetupModel() = default;

// Merges a burst of changes: ten calls before the main queue gets to the block give one refresh.
void HomeSetupModel::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QPointer<HomeSetupModel> self(this);
    DispatchQueue::runOnMain(0, [self] {
        if (!self)
            return;
        // Cleared before the refresh, so a change signalled during it queues another one instead
        // of being lost.
        self->m_refreshQueued = false;
        self->refresh();
    });
}

QString HomeSetupModel::userId() const
{
    // Without a profile the id is empty, and the flags are kept under a name that ends in the
    // underscore.
    return m_profile ? m_profile->user().id : QString();
}

// For a user u1 the name is the realm's key followed by _u1, which keeps the flags of several
// users apart in one store.
QString HomeSetupModel::flagName(const QString &key, const QString &userId) const
{
    return UserDefaultsRealm(kRealm).key(UserDefaultsKey(key)) + QLatin1Char('_') + userId;
}

// Reading can also write: it moves the old shared flag over to this user. That is why
// computePresentation is not const.
bool HomeSetupModel::storedFlag(const QString &key, const QString &id)
{
    PreferencesStore &store = PreferencesStore::standard();
    const QVariant own = store.value(flagName(key, id));
    // A stored false counts as an answer and ends the search; a missing value or one of another
    // type goes on to the shared flag.
    if (own.typeId() == QMetaType::Bool)
        return own.toBool();
    // Earlier versions kept one flag for everybody: the first user read after the upgrade takes it.
    const QString legacyName = UserDefaultsRealm(kRealm).key(UserDefaultsKey(key));
    const QVariant legacy = store.value(legacyName);
    if (legacy.isValid()) {
        const bool value = legacy.toBool();
        store.setValue(flagName(key, id), value);
        // Removed after the user's own flag is written, so the value is not without a place in
        // between. The next user finds no shared flag and gets false.
        store.removeValue(legacyName);
        return value;
    }
    return false;
}

// Just writes the store for the current user; signals and the presentation are left to the caller.
void HomeSetupModel::storeFlag(const QString &key, bool value)
{
    PreferencesStore::standard().setValue(flagName(key, userId()), value);
}

bool HomeSetupModel::hasQualifyingRecording() const
{
    // The list may hold the cached recordings before the backend's first answer: one of them is
    // as good a proof as the answer's.
    if (!m_recordings || !m_recordings->previews())
        return false;
    for (const Recordings::Preview *preview : m_recordings->previews()->recordings()) {
        // A recording without a tag list qualifies, as does one with other tags; one tagged
        // onboarding does not.
        const std::optional<QStringList> &tags = preview->tags();
        if (!tags || !tags->contains(kOnboardingTag))
            return true;
    }
    return false;
}

// Asks each source anew and changes nothing, so refresh can compare the result with the previous
// set.
QSet<HomeSetupStep> HomeSetupModel::evaluate() const
{
    QSet<HomeSetupStep> steps;
    if (m_sources.hasMicrophoneAccess() && m_sources.hasAudioTapPermission())
        steps.insert(HomeSetupStep::permissions);
    if (m_sources.isCalendarConnected())
        steps.insert(HomeSetupStep::calendar);
    if (hasQualifyingRecording())
        steps.insert(HomeSetupStep::firstRecording);
    if (m_profile && m_profile->hasConnectedIntegrations())
        steps.insert(HomeSetupStep::integration);
    return steps;
}

// The one place where the completed steps are updated. The comparisons with the old set come
// before it is overwritten, and the presentation is computed from the new one.
void HomeSetupModel::refresh()
{
    const QSet<HomeSetupStep> steps = evaluate();
    const bool allDone = steps.size() == 4;
    // Going from three steps to four while running sets this and allows the completion bar. Four
    // steps found at the first count do not, so a restart does not bring the bar back.
    if (allDone && m_completed.size() != 4 && m_isInitialised)
        m_completedWithinSession = true;
    // After a restart the first count came before the connectors and the recordings had loaded,
    // and the sidebar showed "0/4" for a moment: the count is known once both have.
    const bool known = (!m_profile || m_profile->connectorsLoaded())
                       && (!m_recordings || m_recordings->isLoadedRecordings()
                           || steps.contains(HomeSetupStep::firstRecording));
    // Announced only when a step or the count's being known changed: every change to the
    // recordings asks again.
    const bool changed = steps != m_completed || !m_isInitialised || known != m_countKnown;
    // Both values are stored before the signal, so a slot that asks for the sidebar text gets the
    // new count.
    m_countKnown = known;
    m_completed = steps;
    if (changed)
        Q_EMIT completedChanged();
    // Finishing the last step while the welcome is still up starts the celebration. If the first
    // count already finds four steps, the welcome is quietly marked as shown instead.
    if (allDone && !storedFlag(QString::fromUtf8(welcomeShownKey), userId()) && !m_celebratingCompletion) {
        if (m_isInitialised)
            setCelebratingCompletion(true);
        else
            markWelcomeShown();
    }
    setPresentation(computePresentation());
    // Set last, so the whole first pass is treated as the starting state and not as progress.
    m_isInitialised = true;
}

// The first rule that applies wins: debug override, celebration, welcome, next step's bar, and
// with four steps done the completion bar or nothing. With the welcome dismissed and two steps
// done, the result is the bar for the first open step.
HomeSetupPresentation HomeSetupModel::computePresentation()
{
    if (m_debugPresentationOverride)
        return *m_debugPresentationOverride;
    if (m_celebratingCompletion)
        return HomeSetupPresentation::welcome();
    const bool allDone = m_completed.size() == 4;
    if (!storedFlag(QString::fromUtf8(welcomeShownKey), userId()) && !allDone)
        return HomeSetupPresentation::welcome();
    if (!allDone) {
        const std::optional<HomeSetupStep> next = nextStep();
        return next ? HomeSetupPresentation::bar(*next) : HomeSetupPresentation::hidden();
    }
    if (!m_completedWithinSession)
        return HomeSetupPresentation::hidden();
    return storedFlag(QString::fromUtf8(completionDismissedKey), userId()) ? HomeSetupPresentation::hidden()
                                                                           : HomeSetupPresentation::complete();
}

// The order of the list decides, not the order of completion: a later step done early does not
// move the user past an earlier open one.
std::optional<HomeSetupStep> HomeSetupModel::nextStep() const
{
    for (HomeSetupStep step : allHomeSetupSteps)
        if (!m_completed.contains(step))
            return step;
    return std::nullopt;
}

// Stores the value before the signal and stays silent when it is equal, so callers may recompute
// freely.
void HomeSetupModel::setPresentation(const HomeSetupPresentation &presentation)
{
    const bool changed = !(presentation == m_presentation);
    m_presentation = presentation;
    if (changed)
        Q_EMIT presentationChanged();
}

// Changes the flag and signals, but leaves the presentation to the caller. With four steps done,
// the welcome must be marked as shown before this is turned off, or the next refresh starts the
// celebration again.
void HomeSetupModel::setCelebratingCompletion(bool celebrating)
{
    if (m_celebratingCompletion == celebrating)
        return;
    m_celebratingCompletion = celebrating;
    Q_EMIT celebratingCompletionChanged();
}

// Takes effect at once without a refresh; nullopt returns to the computed presentation.
void HomeSetupModel::setDebugPresentationOverride(const std::optional<HomeSetupPresentation> &presentation)
{
    m_debugPresentationOverride = presentation;
    setPresentation(computePresentation());
}

// Plays no part in computePresentation, so a change is just signalled.
void HomeSetupModel::setDebugForceEmpty(const std::optional<bool> &forceEmpty)
{
    if (m_debugForceEmpty == forceEmpty)
        return;
    m_debugForceEmpty = forceEmpty;
    Q_EMIT debugForceEmptyChanged();
}

void HomeSetupModel::markWelcomeShown()
{
    // Stored first, because computePresentation reads the stored flag and not m_welcomeDismissed.
    storeFlag(QString::fromUtf8(welcomeShownKey), true);
    if (!m_welcomeDismissed) {
        m_welcomeDismissed = true;
        Q_EMIT welcomeDismissedChanged();
    }
    setPresentation(computePresentation());
    // Posted last, so observers find the flag and the presentation already updated.
    NotificationCenter::defaultCenter().post(QString::fromUtf8(welcomeDismissedNotification));
}

void HomeSetupModel::dismissWelcome()
{
    if (!storedFlag(QString::fromUtf8(welcomeShownKey), userId()))
        markWelcomeShown();
    // Needed when the flag was stored before: the welcome may still be up from a celebration that
    // has since been turned off.
    setPresentation(computePresentation());
}

void HomeSetupModel::dismissCompletion()
{
    // The session's own mark stays set; this stored flag is what hides the bar from now on.
    storeFlag(QString::fromUtf8(completionDismissedKey), true);
    setPresentation(computePresentation());
}

// Gives a text such as 2/4 while the welcome or the next step's bar is up, and nothing before the
// count is known or once it is complete.
std::optional<QString> HomeSetupModel::sidebarProgressText() const
{
    if (!m_countKnown || m_completed.size() == 4 || m_presentation.kind == HomeSetupPresentation::Kind::complete
        || m_presentation.kind == HomeSetupPresentation::Kind::hidden)
        return std::nullopt;
    return QString::number(m_completed.size()) + QStringLiteral("/4");
}

void HomeSetupModel::resetFlags()
{
    // Stores false instead of removing the value, so storedFlag stops at it and does not look for
    // the shared flag. The presentation stays as it was until the caller refreshes.
    storeFlag(QString::fromUtf8(welcomeShownKey), false);
    storeFlag(QString::fromUtf8(completionDismissedKey), false);
    if (m_welcomeDismissed) {
        m_welcomeDismissed = false;
        Q_EMIT welcomeDismissedChanged();
    }
}

} // namespace murvane
