// The state the settings pages share while the window is open: which pickers are open, the
// switches, the recording, summary and language values and the input device's name. It mirrors
// values kept elsewhere, read once at creation; its setters store nothing, post nothing and call
// nothing: a page writes the preference or sends the update itself, then assigns the model. Only
// the language operations reach the backend.
#pragma once

#include "Murvane/UIKit/CheckboxList.h"

#include "MurvaneAPI/ApiLang.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneTranscription/ClientTranscriptionEngine.h"
#include "MurvaneTranscription/TranscriptionTypes.h"
#include "MurvaneTranscription/WhisperModelManager.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace murvane::Settings {

class ViewModel : public QObject
{
    Q_OBJECT

public:
    enum class Property {
        isAudioDataRetetionSelecting,
        isRecordingSummaryLengthSelecting,
        isTranscriptionProviderSelecting,
        isWhisperModelSelecting,
        isOccupationSelecting,
        isCalendarPopUpTimeSelecting,
        isCalendarDisplayModeSelecting,
        isCalendarEventRangeSelecting,
        updateScreenRecordingBannerVisibility,
        showLanguageLimitAlert,
        meetingDetectionCheckBoxState,
        autoRecordingCheckBoxState,
        autoStopCheckBoxState,
        saveMeetingsLocallyCheckBoxState,
        loopbackAudioCheckBoxState,
        enableNotifications,
        enableNotificationsFinishAnalysis,
        enableNotificationsOngoingEvents,
        currentlySelectedDeviceName,
        occupation,
        audioDataRetention,
        summaryLength,
        transcriptionProvider,
        transcriptionEngine,
        whisperModel,
        diarizationEnabled,
        summaryEmail,
        participantsEmail,
        recapsEnabled,
        selectedLanguage,
        speechAnalyzerLanguageCodes,
    };

    struct Environment
    {
        // The signed-in user, none while signed out (default: the signed-in graph's profile).
        std::function<std::optional<Authorized::MurvaneUser>()> user;
        // Sends the translation language (default: the signed-in profile model's update).
        std::function<void(const QString &code)> sendTranslationLanguage;
        // The default input device's name, asked off the GUI thread (default: the sound server's).
        std::function<std::optional<QString>()> defaultInputName;
        // The language codes of the installed system speech models (default: the speech inventory's).
        std::function<QSet<QString>()> systemSpeechLanguageCodes;
        // The speech analyzer's languages (default: its model manager's; awaited).
        std::function<QCoro::Task<QSet<QString>>()> speechAnalyzerLanguageCodes;
    };

    explicit ViewModel(QObject *parent = nullptr);
    ViewModel(Environment environment, QObject *parent = nullptr);

    // Picker flags and markers.
    bool isAudioDataRetetionSelecting = false;
    bool isRecordingSummaryLengthSelecting = false;
    bool isTranscriptionProviderSelecting = false;
    bool isWhisperModelSelecting = false;
    bool isOccupationSelecting = false;
    bool isCalendarPopUpTimeSelecting = false;
    bool isCalendarDisplayModeSelecting = false;
    bool isCalendarEventRangeSelecting = false;
    bool updateScreenRecordingBannerVisibility = false;
    bool showLanguageLimitAlert = false;
    // Switches.
    CheckboxState meetingDetectionCheckBoxState = CheckboxState::on;
    CheckboxState autoRecordingCheckBoxState = CheckboxState::on;
    CheckboxState autoStopCheckBoxState = CheckboxState::off;
    CheckboxState saveMeetingsLocallyCheckBoxState = CheckboxState::on;
    CheckboxState loopbackAudioCheckBoxState = CheckboxState::on;
    CheckboxState enableNotifications = CheckboxState::on;
    CheckboxState enableNotificationsFinishAnalysis = CheckboxState::on;
    CheckboxState enableNotificationsOngoingEvents = CheckboxState::on;
    // Values.
    std::optional<QString> currentlySelectedDeviceName;
    std::optional<Authorized::Occupation> occupation;
    std::optional<Authorized::AudioRetention> audioDataRetention;
    std::optional<Authorized::SummaryLength> summaryLength;
    TranscriptionProviderOption transcriptionProvider = TranscriptionProviderOption::auto_;
    ClientTranscriptionEngine transcriptionEngine = ClientTranscriptionEngine::whisperBase;
    WhisperModelManager::ModelVariant whisperModel = WhisperModelManager::ModelVariant::base;
    CheckboxState diarizationEnabled = CheckboxState::on;
    CheckboxState summaryEmail = CheckboxState::off;
    Authorized::ParticipantsEmail participantsEmail = Authorized::ParticipantsEmail::off;
    CheckboxState recapsEnabled = CheckboxState::on;
    ApiLang selectedLanguage = ApiLang::unknown;
    QSet<QString> speechAnalyzerLanguageCodes;

    // Assigns and tells observers, only when the value differs.
    template<typename T>
    void set(T ViewModel::*member, T value, Property property)
    {
        if (this->*member == value)
            return;
        this->*member = std::move(value);
        Q_EMIT changed(property);
    }

    // Read once, on first use.
    const QSet<QString> &systemSpeechLanguageCodes();
    // The engine an unset engine choice stands for.
    static ClientTranscriptionEngine derivedEngine(TranscriptionProviderOption provider);

    QList<ApiLang> availableLanguages();
    void closeAllPickers();
    void applyEmailSettings(const Authorized::MurvaneUser &user);
    void applyTranslationLanguage(const Authorized::MurvaneUser &user);
    // Asks for the default input's name off the GUI thread; none leaves the name as it is.
    void updateDeviceNameTitle();
    void validateLanguageForTranscription();
    QCoro::Task<void> loadSpeechAnalyzerLanguages();
    // Sends the language to the backend while signed in (through this opening's environment);
    // nothing otherwise.
    void saveTranslationLanguage(const QString &code) { sendLanguage(code); }

Q_SIGNALS:
    void changed(Property property);
    // The chosen engine cannot transcribe the chosen language: English took its place (and was
    // sent to the backend).
    void languageReplacedByEnglish();

private:
    void sendLanguage(const QString &code);
    void fallBackToEnglish();

    Environment m_environment;
    std::optional<QSet<QString>> m_systemSpeechLanguageCodes;
    NotificationCenter::Observation m_audioInputObservation;
};

} // namespace murvane::Settings
