// Settings view model.
#include "Murvane/Settings/SettingsViewModel.h"

#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/MeetingDetector/MeetingDetector.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "MurvaneAPI/Authorized/User/API/UserUpdate.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/TranscriberDefaults.h"
#include "MurvaneTranscription/SpeechAnalyzerModelManager.h"

#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace murvane::Settings {

namespace SettingsViewModelDefaults {

// The profile of the signed-in account, or null when the shared view model does not exist yet or
// holds no authorized graph. It is looked up on each call, so the default functions below keep no
// profile pointer between calls; callers must check for null.
Profile::Model *signedInProfile()
{
    if (!GlobalViewModel::hasShared())
        return nullptr;
    AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
    return graph ? graph->profileModel() : nullptr;
}

QString languagePart(const QString &locale)
{
    // QLocale puts either separator into one form, so "pt-BR" becomes "pt_BR" and then "pt". A
    // name it cannot parse becomes the C locale and comes out as "c".
    return QLocale(locale).name().section(u'_', 0, 0).toLower();
}

// The selectable languages (automatic detection excluded) whose code is in the set; all of them
// when the set is empty.
QList<ApiLang> selectableLanguages(const QSet<QString> &codes)
{
    QList<ApiLang> languages = pickerOptionsExcludingUnknown();
    if (codes.isEmpty())
        return languages;
    // Removing in place keeps the picker's order. With {"en", "de"} only the entries with those
    // two codes stay.
    languages.removeIf([&codes](ApiLang language) { return !codes.contains(code(language)); });
    return languages;
}

// Fills in only the functions the caller left empty, so one source can be replaced while the
// others keep their application defaults. Afterwards the functions handled here can be called
// without a check, which the constructor relies on when it asks for the user.
ViewModel::Environment withDefaults(ViewModel::Environment environment)
{
    if (!environment.user) {
        environment.user = []() -> std::optional<Authorized::MurvaneUser> {
            if (Profile::Model *profile = signedInProfile())
                return profile->user();
            return std::nullopt;
        };
    }
    if (!environment.sendTranslationLanguage) {
        environment.sendTranslationLanguage = [](const QString &code) {
            // With nobody signed in the code is dropped: it is neither queued nor sent later.
            if (Profile::Model *profile = signedInProfile()) {
                Authorized::UpdateProfileRequest request;
                request.changeTranslationLanguage = code;
                profile->updateUserReturningResult(request);
            }
        };
    }
    if (!environment.defaultInputName) {
        // updateDeviceNameTitle runs this on a worker thread, so it, or a replacement for it, must
        // not touch the view model or widgets.
        environment.defaultInputName = []() -> std::optional<QString> {
            const std::optional<AudioInput> device = AudioInput::defaultInputDevice();
            if (!device)
                return std::nullopt;
            return device->name();
        };
    }
    if (!environment.systemSpeechLanguageCodes) {
        environment.systemSpeechLanguageCodes = [] {
            QSet<QString> codes;
            for (const QString &locale : Speech::SpeechAssetInventory::shared().supportedLocales()) {
                const QString code = languagePart(locale);
                // "c" is what languagePart gives for an unparsable locale, not a language. The set
                // also merges regions: "en_US" and "en_GB" both end up as "en".
                if (!code.isEmpty() && code != QLatin1String("c"))
                    codes.insert(code);
            }
            return codes;
        };
    }
    if (!environment.speechAnalyzerLanguageCodes) {
        environment.speechAnalyzerLanguageCodes = []() -> QCoro::Task<QSet<QString>> {
            QSet<QString> codes;
            const auto languages = co_await SpeechAnalyzerModelManager::shared().supportedLanguages();
            // The ids go in unchanged, without languagePart, and are later compared with
            // code(language), so both must be written the same way.
            for (const auto &language : languages)
                codes.insert(language.id);
            co_return codes;
        };
    }
    return environment;
}

} // namespace SettingsViewModelDefaults

using namespace SettingsViewModelDefaults;

// The engine that stands for a provider when no engine has been picked explicitly; the constructor
// uses it as that fallback.
ClientTranscriptionEngine ViewModel::derivedEngine(TranscriptionProviderOption provider)
{
    switch (provider) {
    case TranscriptionProviderOption::auto_:
        return ClientTranscriptionEngine::whisperBase;
    case TranscriptionProviderOption::whisper:
        // The picker offers the base model as the Whisper engine: the small one would leave no row
        // marked as chosen.
        return ClientTranscriptionEngine::whisperBase;
    case TranscriptionProviderOption::systemSpeech:
        return ClientTranscriptionEngine::appleDictation;
    case TranscriptionProviderOption::speechAnalyzer:
        return ClientTranscriptionEngine::appleSpeech;
    }
    // Reached only by a value outside the enumerators. The switch has no default case, so a
    // compiler can warn when a new provider is not handled.
    return ClientTranscriptionEngine::whisperBase;
}

ViewModel::ViewModel(QObject *parent)
    : ViewModel(Environment{}, parent)
{
}

ViewModel::ViewModel(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(withDefaults(std::move(environment)))
{
    meetingDetectionCheckBoxState = checkboxState(MeetingDetector::detectionPreference());
    autoRecordingCheckBoxState = checkboxState(Notifications::Defaults::Autorecording::stored().enabled);
    autoStopCheckBoxState = checkboxState(Notifications::Defaults::autoStopRecordingEnabled());
    saveMeetingsLocallyCheckBoxState = checkboxState(RecordingPreferences::saveMeetingsLocally().value());
    loopbackAudioCheckBoxState = checkboxState(RecordingPreferences::enableLoopbackAudio().value());
    enableNotifications = checkboxState(Notifications::Defaults::notificationsEnabled());
    enableNotificationsFinishAnalysis = checkboxState(Notifications::Defaults::finishAnalysis());
    enableNotificationsOngoingEvents = checkboxState(Notifications::Defaults::notificationsEvents());
    transcriptionProvider = TranscriberDefaults::transcriptionProvider();
    // Reads the provider assigned just above, so these two lines must stay in this order.
    transcriptionEngine = TranscriberDefaults::pickedTranscriptionEngine().value_or(derivedEngine(transcriptionProvider));
    whisperModel = WhisperModelManager::shared().selectedVariant();
    diarizationEnabled = checkboxState(TranscriberDefaults::diarizationEnabled());
    // Without a signed-in user the account settings keep their initial values.
    if (const std::optional<Authorized::MurvaneUser> user = m_environment.user()) {
        occupation = user->profile.occupation;
        audioDataRetention = user->settings.audioRecordingRetention;
        summaryLength = user->settings.summaryLength;
        applyTranslationLanguage(*user);
        applyEmailSettings(*user);
    }
    // The constructor does not ask for the device name itself; this observer refreshes it when the
    // audio input changes. The guarded pointer turns a notification that arrives after the view
    // model is gone into a no-op.
    m_audioInputObservation = NotificationCenter::defaultCenter().addObserver(
        RecordingDirectories::audioInputChanged, nullptr, this, [self = QPointer<ViewModel>(this)](const Notification &) {
            if (self)
                self->updateDeviceNameTitle();
        });
}

const QSet<QString> &ViewModel::systemSpeechLanguageCodes()
{
    // Asked once, on first use. The optional is tested rather than the set, so an empty answer is
    // kept too and not asked for again. The returned reference points into this object.
    if (!m_systemSpeechLanguageCodes)
        m_systemSpeechLanguageCodes = m_environment.systemSpeechLanguageCodes();
    return *m_systemSpeechLanguageCodes;
}

// Automatic detection is offered only for the automatic and Whisper providers. The other two leave
// it out, in step with validateLanguageForTranscription, which replaces it with English for them.
QList<ApiLang> ViewModel::availableLanguages()
{
    switch (transcriptionProvider) {
    case TranscriptionProviderOption::auto_:
    case TranscriptionProviderOption::whisper:
        return pickerOptions();
    case TranscriptionProviderOption::systemSpeech:
        return selectableLanguages(systemSpeechLanguageCodes());
    case TranscriptionProviderOption::speechAnalyzer:
        // While this set is empty, every language except automatic detection is offered;
        // loadSpeechAnalyzerLanguages narrows the list later.
        return selectableLanguages(speechAnalyzerLanguageCodes);
    }
    return pickerOptions();
}

// Each picker has its own flag, so a new picker needs a line here or it stays open when the others
// close.
void ViewModel::closeAllPickers()
{
    set(&ViewModel::isAudioDataRetetionSelecting, false, Property::isAudioDataRetetionSelecting);
    set(&ViewModel::isRecordingSummaryLengthSelecting, false, Property::isRecordingSummaryLengthSelecting);
    set(&ViewModel::isOccupationSelecting, false, Property::isOccupationSelecting);
    set(&ViewModel::isCalendarPopUpTimeSelecting, false, Property::isCalendarPopUpTimeSelecting);
    set(&ViewModel::isCalendarDisplayModeSelecting, false, Property::isCalendarDisplayModeSelecting);
    set(&ViewModel::isCalendarEventRangeSelecting, false, Property::isCalendarEventRangeSelecting);
    set(&ViewModel::isTranscriptionProviderSelecting, false, Property::isTranscriptionProviderSelecting);
    set(&ViewModel::isWhisperModelSelecting, false, Property::isWhisperModelSelecting);
}

void ViewModel::applyEmailSettings(const Authorized::MurvaneUser &user)
{
    set(&ViewModel::summaryEmail, checkboxState(user.settings.summaryEmail), Property::summaryEmail);
    set(&ViewModel::participantsEmail, user.settings.participantsEmail, Property::participantsEmail);
    set(&ViewModel::recapsEnabled, checkboxState(user.settings.recapsEnabled), Property::recapsEnabled);
}

void ViewModel::applyTranslationLanguage(const Authorized::MurvaneUser &user)
{
    // A user with no stored language goes through the same lookup as one whose stored value is
    // "unknown". Nothing is sent back or checked against the engine here.
    const QString raw = user.settings.translationLanguage.value_or(QStringLiteral("unknown"));
    // Only an exact raw value names a language; anything else leaves the choice alone.
    const std::optional<ApiLang> language = fromRaw<ApiLang>(raw);
    if (language)
        set(&ViewModel::selectedLanguage, *language, Property::selectedLanguage);
}

void ViewModel::updateDeviceNameTitle()
{
    // The sound server may be slow to answer: ask it off the GUI thread.
    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    // Connected before the future is set, so a quick answer is not missed. The watcher is a child
    // of the view model: if that is destroyed first, this handler does not run.
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher] {
        const std::optional<QString> name = watcher->result();
        watcher->deleteLater();
        // On failure the name shown before stays.
        if (!name) {
            Log::error("Failed to get audio input device from settings");
            return;
        }
        set(&ViewModel::currentlySelectedDeviceName, name, Property::currentlySelectedDeviceName);
    });
    watcher->setFuture(QtConcurrent::run(m_environment.defaultInputName));
}

void ViewModel::sendLanguage(const QString &code)
{
    if (m_environment.sendTranslationLanguage)
        m_environment.sendTranslationLanguage(code);
}

void ViewModel::fallBackToEnglish()
{
    // Must be read before the assignment below, after which it would be false every time. Going
    // from German to English sends "en" and emits the signal; when English is already selected,
    // "en" is still sent but no signal follows.
    const bool replaced = selectedLanguage != ApiLang::en;
    set(&ViewModel::selectedLanguage, ApiLang::en, Property::selectedLanguage);
    sendLanguage(QStringLiteral("en"));
    if (replaced)
        Q_EMIT languageReplacedByEnglish();
}

// Makes the selected language fit the provider first and the engine second, so both must be up to
// date before the call. The first step shows no alert: automatic detection simply becomes English,
// and the second step then checks English.
void ViewModel::validateLanguageForTranscription()
{
    if ((transcriptionProvider == TranscriptionProviderOption::systemSpeech
         || transcriptionProvider == TranscriptionProviderOption::speechAnalyzer)
        && selectedLanguage == ApiLang::unknown)
        fallBackToEnglish();
    const ClientTranscriptionEngines::LanguageSupport support =
        ClientTranscriptionEngines::languageSupport(transcriptionEngine);
    // Null when the engine's support is not a restricted list, in which case no language is
    // refused.
    if (const auto *restricted = std::get_if<ClientTranscriptionEngines::Restricted>(&support)) {
        // Automatic detection passes even with a restricted engine. With codes {"en", "de"} and
        // French selected, the alert is raised and English takes over.
        if (selectedLanguage != ApiLang::unknown && !restricted->codes.contains(code(selectedLanguage))) {
            set(&ViewModel::showLanguageLimitAlert, true, Property::showLanguageLimitAlert);
            fallBackToEnglish();
        }
    }
}

QCoro::Task<void> ViewModel::loadSpeechAnalyzerLanguages()
{
    // The view model may be destroyed while the load is suspended, so after the await it is
    // reached only through this pointer.
    QPointer<ViewModel> self(this);
    // A local copy keeps the function and anything it captured alive until the coroutine finishes,
    // even if the view model goes away.
    auto load = m_environment.speechAnalyzerLanguageCodes;
    const QSet<QString> codes = co_await load();
    // An empty answer is treated as no answer. Storing it would discard the known codes, and the
    // check below would then refuse every concrete language.
    if (!self || codes.isEmpty())
        co_return;
    self->set(&ViewModel::speechAnalyzerLanguageCodes, codes, Property::speechAnalyzerLanguageCodes);
    if (self->selectedLanguage != ApiLang::unknown && !codes.contains(code(self->selectedLanguage))) {
        self->fallBackToEnglish();
        self->set(&ViewModel::showLanguageLimitAlert, true, Property::showLanguageLimitAlert);
    }
}

} // namespace murvane::Settings
