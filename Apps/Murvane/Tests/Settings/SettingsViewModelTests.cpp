// The settings model: what it reads at creation, the languages it offers and how it keeps the
// chosen language within what the engine can do.
#include "../Support/WindowTestFixture.h"

#include "Murvane/Settings/SettingsViewModel.h"

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneRecording/RecordingDirectories.h"
#include "MurvaneRecording/TranscriberDefaults.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/RunTask.h"

#include <QFutureWatcher>

namespace murvane::test {
namespace {

using Settings::ViewModel;

// Builds models whose surroundings are plain functions answering from this fixture. The tests set
// the user or the stored preferences first and create the model afterwards, because it reads them
// at creation. Whatever the model sends as the translation language ends up in one list, so a test
// can check both that something was sent and that nothing was.
class SettingsViewModelTest : public WindowTest
{
protected:
    std::optional<Authorized::MurvaneUser> user;
    QStringList sent;

    // The user is looked up through the fixture at each call, while the analyzer codes are copied
    // in and stay fixed for that environment. Without an argument the analyzer reports no
    // languages.
    ViewModel::Environment environment(QSet<QString> analyzerCodes = {})
    {
        return {.user = [this] { return user; },
                .sendTranslationLanguage = [this](const QString &code) { sent.append(code); },
                .defaultInputName = [] { return std::optional<QString>(QStringLiteral("Built-in Microphone")); },
                .systemSpeechLanguageCodes = [] { return QSet<QString>{QStringLiteral("en"), QStringLiteral("de")}; },
                .speechAnalyzerLanguageCodes = [analyzerCodes]() -> QCoro::Task<QSet<QString>> { co_return analyzerCodes; }};
    }
};

TEST_F(SettingsViewModelTest, SignedOutItStartsFromTheDefaults)
{
    // Stored before the model exists, since the model reads it at creation. Loopback audio is left
    // unset and therefore shows its default, on.
    preferences.setValue(QStringLiteral("recordings_saveMeetingsLocally"), false);
    ViewModel model(environment());
    EXPECT_EQ(model.occupation, std::nullopt);
    // Without a user there is no server value to show, and an empty optional keeps that apart from
    // a real choice.
    EXPECT_EQ(model.audioDataRetention, std::nullopt);
    EXPECT_EQ(model.summaryLength, std::nullopt);
    EXPECT_EQ(model.summaryEmail, CheckboxState::off);
    EXPECT_EQ(model.participantsEmail, Authorized::ParticipantsEmail::off);
    EXPECT_EQ(model.recapsEnabled, CheckboxState::on);
    EXPECT_EQ(model.selectedLanguage, ApiLang::unknown);
    EXPECT_EQ(model.saveMeetingsLocallyCheckBoxState, CheckboxState::off);
    EXPECT_EQ(model.loopbackAudioCheckBoxState, CheckboxState::on);
    EXPECT_EQ(model.currentlySelectedDeviceName, std::nullopt) << "not read until the input changes";
}

TEST_F(SettingsViewModelTest, TheUsersProfileAndLanguageAreMirrored)
{
    // A stored code has to match a raw value exactly, case included: "fr" is taken, while "FR"
    // leaves the model at unknown, just as a missing value does.
    const struct
    {
        std::optional<QString> stored;
        ApiLang expected;
    } cases[] = {
        {std::nullopt, ApiLang::unknown},
        {QStringLiteral("fr"), ApiLang::fr},
        // Not a raw value: the choice stays as it was.
        {QStringLiteral("FR"), ApiLang::unknown},
        {QStringLiteral("xx"), ApiLang::unknown},
    };
    for (const auto &c : cases) {
        Authorized::MurvaneUser signedIn = Authorized::MurvaneUser::mockUser();
        signedIn.settings.translationLanguage = c.stored;
        // These values are the opposite of the signed-out defaults: email goes from off to on and
        // recaps from on to off. A field that was not copied from the user would therefore fail
        // its check.
        signedIn.settings.summaryEmail = true;
        signedIn.settings.participantsEmail = Authorized::ParticipantsEmail::everyone;
        signedIn.settings.recapsEnabled = false;
        signedIn.settings.audioRecordingRetention = Authorized::AudioRetention::local;
        user = signedIn;
        // A new model for each case, so that no language carries over from the one before.
        ViewModel model(environment());
        EXPECT_EQ(model.selectedLanguage, c.expected) << c.stored.value_or(QStringLiteral("none")).toStdString();
        EXPECT_EQ(model.summaryEmail, CheckboxState::on);
        EXPECT_EQ(model.participantsEmail, Authorized::ParticipantsEmail::everyone);
        EXPECT_EQ(model.recapsEnabled, CheckboxState::off);
        EXPECT_EQ(model.audioDataRetention, Authorized::AudioRetention::local);
    }
    EXPECT_TRUE(sent.isEmpty()) << "reading sends nothing";
}

TEST_F(SettingsViewModelTest, LanguagesFollowTheProviderAndValidationKeepsThemWithinTheEngine)
{
    ViewModel model(environment());
    model.transcriptionProvider = TranscriptionProviderOption::whisper;
    const QList<ApiLang> all = model.availableLanguages();
    // The 46 entries include unknown, which comes first. The analyzer's list below has one entry
    // fewer.
    ASSERT_EQ(all.size(), 46);
    EXPECT_EQ(all.first(), ApiLang::unknown);
    model.transcriptionProvider = TranscriptionProviderOption::speechAnalyzer;
    EXPECT_EQ(model.availableLanguages().size(), 45) << "nothing loaded yet: every selectable language";
    model.transcriptionProvider = TranscriptionProviderOption::systemSpeech;
    // The codes come from an unordered set, yet the result has a fixed order, so the order is the
    // model's own and not the engine's.
    EXPECT_EQ(model.availableLanguages(), (QList<ApiLang>{ApiLang::en, ApiLang::de}));

    // A system engine cannot detect the language: English, sent, no alert.
    model.transcriptionEngine = ClientTranscriptionEngine::appleSpeech;
    // The selection is still unknown here, because nobody is signed in. No chosen language is lost
    // by replacing it, hence no alert.
    model.validateLanguageForTranscription();
    EXPECT_EQ(model.selectedLanguage, ApiLang::en);
    EXPECT_EQ(sent, QStringList{QStringLiteral("en")});
    EXPECT_FALSE(model.showLanguageLimitAlert);

    // Dictation handles a fixed set: a language outside it falls back with the alert.
    model.transcriptionEngine = ClientTranscriptionEngine::appleDictation;
    // Assigning the field directly sends nothing. The second entry in the sent list therefore
    // comes from the validation falling back to English.
    model.selectedLanguage = ApiLang::sw;
    model.validateLanguageForTranscription();
    EXPECT_TRUE(model.showLanguageLimitAlert);
    EXPECT_EQ(model.selectedLanguage, ApiLang::en);
    EXPECT_EQ(sent.size(), 2);

    // Whisper's engines take every language.
    model.showLanguageLimitAlert = false;
    // Validation for the previous engine left the flag set. It is cleared by hand so that the last
    // check can tell whether a new alert was raised.
    model.transcriptionProvider = TranscriptionProviderOption::whisper;
    model.transcriptionEngine = ClientTranscriptionEngine::whisperBase;
    model.selectedLanguage = ApiLang::sw;
    model.validateLanguageForTranscription();
    // The same language that dictation replaced is kept here, so the fallback depends on the
    // engine and not on the language alone.
    EXPECT_EQ(model.selectedLanguage, ApiLang::sw);
    EXPECT_FALSE(model.showLanguageLimitAlert);
}

TEST_F(SettingsViewModelTest, AnalyzerLanguagesLoadedLaterNarrowTheChoice)
{
    ViewModel model(environment({QStringLiteral("en"), QStringLiteral("fr")}));
    model.transcriptionProvider = TranscriptionProviderOption::speechAnalyzer;
    // German is acceptable as long as no analyzer list is loaded. It falls outside the choice only
    // once the list turns out to be English and French.
    model.selectedLanguage = ApiLang::de;
    // Loading also validates: without a further call the selection falls back to English, the
    // alert is raised and the new code is sent.
    runTask(model.loadSpeechAnalyzerLanguages());
    EXPECT_EQ(model.availableLanguages(), (QList<ApiLang>{ApiLang::en, ApiLang::fr}));
    EXPECT_EQ(model.selectedLanguage, ApiLang::en);
    EXPECT_TRUE(model.showLanguageLimitAlert);
    EXPECT_EQ(sent, QStringList{QStringLiteral("en")});

    // Uses a second model because the first already holds a loaded list. An empty answer is not
    // read as "no language is supported", which would throw away the user's choice.
    ViewModel empty(environment());
    empty.selectedLanguage = ApiLang::de;
    runTask(empty.loadSpeechAnalyzerLanguages());
    EXPECT_EQ(empty.selectedLanguage, ApiLang::de) << "an empty list changes nothing";
}

TEST_F(SettingsViewModelTest, ObserversHearOnlyOfRealChanges)
{
    ViewModel model(environment());
    QList<ViewModel::Property> heard;
    QObject::connect(&model, &ViewModel::changed, [&](ViewModel::Property p) { heard.append(p); });
    model.closeAllPickers();
    EXPECT_TRUE(heard.isEmpty()) << "no picker was open";
    // set() changes the field and announces the property. A direct assignment, as in the other
    // tests, would leave the observers unaware.
    model.set(&ViewModel::isOccupationSelecting, true, ViewModel::Property::isOccupationSelecting);
    model.closeAllPickers();
    // The first entry comes from opening the picker, the second from closing it. The earlier
    // closeAllPickers() added none, because nothing was open.
    EXPECT_EQ(heard, (QList<ViewModel::Property>{ViewModel::Property::isOccupationSelecting,
                                                 ViewModel::Property::isOccupationSelecting}));
    heard.clear();

    // Two changes with the same default device: the name is set once.
    NotificationCenter::defaultCenter().post(RecordingDirectories::audioInputChanged);
    NotificationCenter::defaultCenter().post(RecordingDirectories::audioInputChanged);
    // Waits for the device lookups to end, not for the name to appear. The name is there after the
    // first lookup, while the second could still announce a change that the count below would
    // miss.
    ASSERT_TRUE(waitUntil([&] { return model.findChildren<QFutureWatcherBase *>().isEmpty(); }));
    EXPECT_EQ(model.currentlySelectedDeviceName, QStringLiteral("Built-in Microphone"));
    EXPECT_EQ(heard.count(ViewModel::Property::currentlySelectedDeviceName), 1);
}

TEST_F(SettingsViewModelTest, AnUnsetEngineChoiceFollowsTheProvider)
{
    // With auto_ the engine is the same as with whisper, so leaving the provider undecided still
    // gives a usable engine.
    EXPECT_EQ(ViewModel::derivedEngine(TranscriptionProviderOption::auto_), ClientTranscriptionEngine::whisperBase);
    EXPECT_EQ(ViewModel::derivedEngine(TranscriptionProviderOption::whisper), ClientTranscriptionEngine::whisperBase);
    EXPECT_EQ(ViewModel::derivedEngine(TranscriptionProviderOption::systemSpeech), ClientTranscriptionEngine::appleDictation);
    EXPECT_EQ(ViewModel::derivedEngine(TranscriptionProviderOption::speechAnalyzer), ClientTranscriptionEngine::appleSpeech);
    TranscriberDefaults::setTranscriptionProvider(TranscriptionProviderOption::systemSpeech);
    // No engine has been picked yet, so it is derived from the stored provider. Each check builds
    // its own model, as the engine is settled at creation.
    EXPECT_EQ(ViewModel(environment()).transcriptionEngine, ClientTranscriptionEngine::appleDictation);
    TranscriberDefaults::setPickedTranscriptionEngine(ClientTranscriptionEngine::whisperSmall);
    // The provider is still systemSpeech, which alone would give appleDictation. A picked engine
    // takes precedence over it.
    EXPECT_EQ(ViewModel(environment()).transcriptionEngine, ClientTranscriptionEngine::whisperSmall);
}

} // namespace
} // namespace murvane::test

#include "Murvane/AppServices/RecordingPreferences.h"

namespace murvane::test {
namespace {

using RecordingPreferencesTest = WindowTest;

TEST_F(RecordingPreferencesTest, AutomaticallyStartedRecordingsAreRememberedOnceAndOnlyTheLastTwenty)
{
    namespace RP = RecordingPreferences;
    // Two more than the limit, so r1 and r2 are pushed out and the list runs from r3 to r22.
    for (int i = 1; i <= 22; ++i)
        RP::rememberAutoRecorded(QStringLiteral("r%1").arg(i));
    // An id that is already in the list must not be added again. A second r22 would push out r3,
    // and the list would begin with r4.
    RP::rememberAutoRecorded(QStringLiteral("r22"));
    const QStringList pending = RP::autoRecordedPendingIds().value();
    ASSERT_EQ(pending.size(), 20);
    EXPECT_EQ(pending.first(), QStringLiteral("r3"));
    EXPECT_EQ(pending.last(), QStringLiteral("r22"));
    // The stored list has the same content and order as the one returned, so the limit applies to
    // what is saved and not just to what is read.
    EXPECT_EQ(preferences.value(QStringLiteral("recordings_autoRecordedPendingIds")).toStringList(), pending);
}

TEST_F(RecordingPreferencesTest, FreshDefaultsStoredKeysAndOneAnnouncementPerTurn)
{
    namespace RP = RecordingPreferences;
    // These checks come before any write in this test, so they see the defaults and not stored
    // values.
    EXPECT_EQ(QuitBehavior::stored(), CmdQBehavior::ask);
    EXPECT_TRUE(RP::enableLoopbackAudio().value());
    EXPECT_TRUE(RP::saveMeetingsLocally().value());
    EXPECT_TRUE(RP::isFoldersCollapsed().value());
    EXPECT_EQ(RP::localRecordingNameFormat(), LocalRecordingNameFormat::dateTime);
    EXPECT_EQ(RP::manualRecordingCount().value(), 0);
    EXPECT_TRUE(RP::autoRecordedPendingIds().value().isEmpty());
    EXPECT_EQ(RP::localRecordingsFolderPath().value(), std::nullopt);

    RP::enableLoopbackAudio().setValue(false);
    EXPECT_EQ(preferences.value(QStringLiteral("recordings_enableLoopbackAudio")), QVariant(false));
    RP::localRecordingsFolderPath().setValue(QStringLiteral("/home/sam/Meetings"));
    // Only the presence of the key is checked, not the form in which the path is stored.
    EXPECT_TRUE(preferences.value(QStringLiteral("recordings_localRecordingsFolderPath")).isValid());
    RP::localRecordingsFolderPath().setValue(std::nullopt);
    EXPECT_FALSE(preferences.value(QStringLiteral("recordings_localRecordingsFolderPath")).isValid()) << "nothing removes the key";
    // A stored word that names no known behavior is treated like a missing one: the answer is ask,
    // not an error.
    preferences.setValue(QStringLiteral("recordings_cmdQBehavior"), QStringLiteral("sometimes"));
    EXPECT_EQ(QuitBehavior::stored(), CmdQBehavior::ask);
    preferences.setValue(QStringLiteral("recordings_localRecordingNameFormat"), QStringLiteral("dateTimeTitle"));
    EXPECT_EQ(RP::localRecordingNameFormat(), LocalRecordingNameFormat::dateTimeTitle);

    int heard = 0;
    auto observation = NotificationCenter::defaultCenter().addObserver(RP::loopbackAudioPreferencesChanged, nullptr, nullptr,
                                                                       [&](const Notification &) { ++heard; });
    // Two posts in the same turn of the event loop are merged into one announcement, so observers
    // do their work once.
    RP::postLoopbackAudioPreferencesChanged();
    RP::postLoopbackAudioPreferencesChanged();
    ASSERT_TRUE(waitFor([&] { return heard > 0; }));
    // Gives a second announcement the chance to arrive. The wait above ends at the first one, so
    // without this step the count could be one merely because it was read too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 1);
}

} // namespace
} // namespace murvane::test
