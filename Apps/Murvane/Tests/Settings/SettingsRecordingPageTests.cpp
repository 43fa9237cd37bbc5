// The Recording page against the loopback backend: the engine choice with its languages and
// account updates, account fields one at a time, switches that follow changes made elsewhere, the
// engine list's keys, the Whisper rows per state and a download from a loopback model hub, the
// speaker-names row, and the page rendered light and dark.
#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"
#include "../Support/LiveChild.h"
#include "SettingsBackendSupport.h"

#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/Settings/SettingsModelRows.h"
#include "Murvane/Settings/SettingsRecordingPage.h"
#include "Murvane/Settings/SettingsRows.h"
#include "Murvane/Settings/SettingsSpeakerNamesRow.h"

#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneMeetingKit/SpeakerNames/SpeakerNamesSessions.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneRecording/TranscriberDefaults.h"
#include "MurvaneTestSupport/DownloadedWhisperModel.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTestSupport/WhisperModelFixture.h"
#include "MurvaneTranscription/WhisperProvider.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace murvane::test {
namespace {

using namespace Settings;
using Engine = ClientTranscriptionEngine;
using Variant = WhisperModelManager::ModelVariant;
using State = WhisperModelManager::DownloadState;

// A click on the engine's row of the picker, where a person clicks it.
void clickEngine(TranscriptionEnginePicker &picker, Engine engine)
{
    // Rows are found by "settingsEngine_" plus the engine's raw value. The fatal assertion below
    // returns from this helper only, so the calling test goes on to its own checks.
    auto *row = test::liveChild<QWidget>(&picker, QStringLiteral("settingsEngine_") + murvane::rawValue(engine));
    ASSERT_TRUE(row) << murvane::rawValue(engine).toStdString();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
}

// The texts at the end of a model's row (its state, size or action).
QString trailingText(const WhisperModelRow &row)
{
    const auto *trailing = row.findChild<QWidget *>(QStringLiteral("whisperModelTrailing"));
    // A missing area gives a readable text instead of a null access, so a comparison in a test
    // fails with a message that says why.
    if (!trailing)
        return QStringLiteral("(no trailing area)");
    // Labels are collected before buttons, whatever their place on screen, and empty texts are
    // skipped. A failed row with the label "The hub refused" and the button "Retry" therefore
    // reads "The hub refused Retry".
    QStringList texts;
    for (const QLabel *label : trailing->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    for (const QAbstractButton *button : trailing->findChildren<QAbstractButton *>())
        if (!button->text().isEmpty())
            texts.append(button->text());
    return texts.join(QLatin1Char(' '));
}

// The button at the end of a model's row (download, retry or delete), none when it shows a text.
QAbstractButton *trailingButton(const WhisperModelRow &row)
{
    const auto *trailing = row.findChild<QWidget *>(QStringLiteral("whisperModelTrailing"));
    // Null means either no trailing area or no button in it. Tests that click the result must know
    // that the row's state offers a button.
    return trailing ? trailing->findChild<QAbstractButton *>() : nullptr;
}

// Opens the Recording page for a signed-in user with a known starting point. Tests call
// openRecording() themselves rather than in SetUp, because preferences, flags or the theme often
// have to be in place before the page is built.
class SettingsRecordingPageTest : public SettingsBackendTest
{
protected:
    void openRecording(ApiLang language = ApiLang::en)
    {
        Authorized::MurvaneUser signedIn = Authorized::MurvaneUser::mockUser();
        // The page takes its selected language from this account field, so the argument decides
        // the language each test starts with.
        signedIn.settings.translationLanguage = code(language);
        // The summary email starts off, so the first click on its switch turns it on.
        signedIn.settings.summaryEmail = false;
        answerUpdates();
        // The installed speech languages are fixed here instead of being read from the machine. Of
        // "en", "de" and "eo", dictation offers only the first two, which shows that an installed
        // language outside the engine's own set is dropped.
        open(Category::recording, signedIn,
             {.systemSpeechLanguageCodes = [] { return QSet<QString>{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("eo")}; }});
    }
    QStringList languageCodes()
    {
        QStringList codes;
        // The choices are computed from the view model at the time of the call, so the same helper
        // can be used again after each change of engine.
        for (ApiLang language : RecordingPage::languageChoices(root->viewModel()))
            codes.append(code(language));
        return codes;
    }
};

TEST_F(SettingsRecordingPageTest, EachEngineOffersItsLanguagesAndTellsTheAccount)
{
    // Japanese is picked because Mistral does not offer it. Choosing that engine then has to
    // replace the language, raise the alert and send a second account update.
    openRecording(ApiLang::ja);
    ASSERT_EQ(root->viewModel().selectedLanguage, ApiLang::ja);
    EXPECT_NE(root->findChild<WhisperModelList *>(), nullptr) << "the Whisper models below the Whisper engine";
    RecordingPage::engineSelected(*root, Engine::mistral);
    EXPECT_EQ(root->viewModel().selectedLanguage, ApiLang::en);
    EXPECT_TRUE(root->viewModel().showLanguageLimitAlert);
    EXPECT_EQ(languageCodes(), (QStringList{"en", "es", "hi", "fr", "de", "pt", "it", "nl"})) << "Arabic is no language of ours";
    EXPECT_EQ(TranscriberDefaults::pickedTranscriptionEngine(), Engine::mistral);
    EXPECT_EQ(TranscriberDefaults::transcriptionProvider(), TranscriptionProviderOption::auto_);
    // One choice changes two account fields, the engine and the language, and they go out as two
    // requests.
    ASSERT_TRUE(waitFor([&] { return accountUpdates().size() == 2; }));
    QStringList fields;
    // Each body becomes "keys=first value". A body with two fields would read "a,b=value", so
    // finding exactly "transcriptionEngine=mistral" also proves that the engine travelled alone.
    // The order of the two requests is left open.
    for (const QJsonObject &body : accountUpdates())
        fields.append(body.keys().join(u',') + u'=' + body.begin()->toString());
    EXPECT_TRUE(fields.contains(QStringLiteral("transcriptionEngine=mistral"))) << fields.join(u' ').toStdString();
    EXPECT_EQ(configuration(QStringLiteral("Change Transcription Engine")).value(0).value(QStringLiteral("metadata")),
              QStringLiteral("mistral"));
    // The engine put English in place of Japanese: recorded as a change of language.
    const QList<QVariantMap> languageChanges = configuration(QStringLiteral("Change Language"));
    // The language was replaced by the engine and not by the user, yet it is recorded once, with
    // the new language as its metadata.
    ASSERT_EQ(languageChanges.size(), 1);
    EXPECT_EQ(languageChanges.first().value(QStringLiteral("metadata")), QStringLiteral("en"));

    // The desktop's dictation engine: the installed models' languages within its own set.
    RecordingPage::engineSelected(*root, Engine::appleDictation);
    EXPECT_EQ(root->viewModel().transcriptionProvider, TranscriptionProviderOption::systemSpeech);
    EXPECT_EQ(languageCodes(), (QStringList{"en", "de"}));
    EXPECT_EQ(root->findChild<WhisperModelList *>(), nullptr) << "no model area for dictation";
    // A server engine again: every language, automatic detection first.
    RecordingPage::engineSelected(*root, Engine::openai);
    EXPECT_EQ(root->viewModel().transcriptionProvider, TranscriptionProviderOption::auto_);
    // Comparing the count with the full list of options shows that the limits of the two earlier
    // engines are gone. The first code, "unknown", stands for automatic detection.
    EXPECT_EQ(languageCodes().size(), pickerOptions().size());
    EXPECT_EQ(languageCodes().first(), QStringLiteral("unknown"));
}

TEST_F(SettingsRecordingPageTest, ALanguageChosenFromTheMenuIsRecordedThenChanged)
{
    LoopbackAnalytics analytics;
    openRecording(ApiLang::en);
    auto *row = root->findChild<SettingPicker *>(QStringLiteral("settingsLanguage"));
    ASSERT_TRUE(row);
    // Drops what opening the page has sent, so the events counted below come from the choice
    // alone.
    analytics.clear();
    row->dropdown()->choose(QVariant::fromValue(int(ApiLang::fr)));
    EXPECT_EQ(root->viewModel().selectedLanguage, ApiLang::fr);
    QList<LoopbackAnalytics::Event> sent;
    for (const LoopbackAnalytics::Event &event : analytics.events())
        if (event.name == QLatin1String("app_configuration"))
            sent.append(event);
    // Order matters here: the selection in the menu is reported first and the change of language
    // second. Events with other names were filtered out above, so they do not disturb the count.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].info(), QStringLiteral("Select Translation Language"));
    EXPECT_EQ(sent[1].info(), QStringLiteral("Change Language"));
    EXPECT_EQ(sent[1].properties.value(QStringLiteral("metadata")).toString(), QStringLiteral("fr"));
    for (const LoopbackAnalytics::Event &event : sent) {
        EXPECT_EQ(event.properties.value(QStringLiteral("action")).toString(), QStringLiteral("select"));
        EXPECT_EQ(event.properties.value(QStringLiteral("placement")).toString(), QStringLiteral("settings"));
        EXPECT_EQ(event.properties.value(QStringLiteral("meta.introduced_in")).toString(), QStringLiteral("3.0.0"));
    }
}

TEST_F(SettingsRecordingPageTest, DictationWithAutomaticLanguageBecomesEnglishWithoutTheAlert)
{
    // Automatic detection is not among dictation's choices, so the language falls back to English
    // as it does for Japanese with Mistral. No named language is lost this time, so the alert
    // stays away, but the change is still recorded.
    openRecording(ApiLang::unknown);
    RecordingPage::engineSelected(*root, Engine::appleDictation);
    EXPECT_EQ(root->viewModel().selectedLanguage, ApiLang::en);
    EXPECT_FALSE(root->viewModel().showLanguageLimitAlert);
    EXPECT_EQ(configuration(QStringLiteral("Change Language")).size(), 1);
}

TEST_F(SettingsRecordingPageTest, AccountFieldsGoOneAtATimeAndARefusalShowsTheAccountsValue)
{
    openRecording();
    auto *email = find<SettingToggle>("settingsSummaryEmail");
    ASSERT_NE(email, nullptr);
    // The delay of 50 ms keeps the first request under way while the next two clicks happen. The
    // clicks ask for true, false and true. The first is sent, the false waits, and the last true
    // takes its place, which leaves two requests that both carry true.
    server.on("PUT", "/api/account", HttpReply::json(200, libraryOne(user.encode())).withDelay(50));
    email->findChild<Settings::SettingsSwitch *>()->click(); // on
    email->findChild<Settings::SettingsSwitch *>()->click(); // off, while the first is on its way
    email->findChild<Settings::SettingsSwitch *>()->click(); // on again: replaces the waiting one
    ASSERT_TRUE(waitFor([&] { return accountUpdates().size() == 2; }));
    EXPECT_EQ(accountUpdates().at(0).value(QStringLiteral("summaryEmail")), true);
    EXPECT_EQ(accountUpdates().at(1).value(QStringLiteral("summaryEmail")), true) << "the newest choice goes last";
    // Analytics follows the clicks and not the requests: three clicks give three events although
    // two updates were sent.
    EXPECT_EQ(configuration(QStringLiteral("Toggle Summary Email")).size(), 3);

    // Refused: the switch shows what the account holds again.
    server.on("PUT", "/api/account", HttpReply::json(500, R"({"message":"down"})"));
    auto *recaps = find<SettingToggle>("settingsRecaps");
    // The switch has to start on, so that the click turns it off and the return to on can be told
    // apart from no change.
    ASSERT_EQ(recaps->state(), CheckboxState::on);
    recaps->findChild<Settings::SettingsSwitch *>()->click();
    // The page shows the new value at once, before the server has answered. Only when the refusal
    // arrives does it go back, hence the direct check here and the wait on the next line.
    EXPECT_EQ(root->viewModel().recapsEnabled, CheckboxState::off);
    ASSERT_TRUE(waitFor([&] { return root->viewModel().recapsEnabled == CheckboxState::on; }));
    EXPECT_EQ(recaps->state(), CheckboxState::on);

    // A dropped connection is a refusal too.
    server.on("PUT", "/api/account", HttpReply::closeWithoutAnswer());
    auto *length = find<SettingPicker>("settingsSummaryLength");
    length->dropdown()->choose(int(Authorized::SummaryLength::long_));
    // Same pattern as with the recaps: the choice is shown immediately and then replaced by the
    // length the account holds, although no status code ever arrives.
    EXPECT_EQ(root->viewModel().summaryLength, Authorized::SummaryLength::long_);
    ASSERT_TRUE(waitFor([&] { return root->viewModel().summaryLength == user.settings.summaryLength; }));
}

// The capture, automation and summary settings carry the signed-in user's properties; the
// transcription settings do not.
TEST_F(SettingsRecordingPageTest, RecordingSettingsEventsCarryTheSignedInUser)
{
    // Stored before the page opens, because the loopback switch is disabled without this
    // permission and the click below would have no effect.
    preferences.setValue(QStringLiteral("recordings_systemAudioTapPermission"), true);
    openRecording();
    for (const char *name : {"settingsLoopback", "settingsAutoStart", "settingsSummaryEmail", "settingsRecaps"}) {
        auto *toggle = find<SettingToggle>(name);
        ASSERT_NE(toggle, nullptr) << name;
        toggle->findChild<Settings::SettingsSwitch *>()->click();
    }
    find<SettingPicker>("settingsSummaryLength")->dropdown()->choose(int(Authorized::SummaryLength::long_));
    find<SettingPicker>("settingsParticipantsEmail")->dropdown()->choose(int(Authorized::ParticipantsEmail::everyone));
    for (const char *info : {"Toggle Loopback Audio", "Toggle Auto-Recording", "Toggle Summary Email", "Toggle Recaps",
                             "Change Summary Length", "Change Participants Email"}) {
        const QList<QVariantMap> events = configuration(QString::fromLatin1(info));
        // Each control was operated once, so each title must appear exactly once. The assertion
        // also guards the call to first() below, which needs a list that is not empty.
        ASSERT_EQ(events.size(), 1) << info;
        EXPECT_EQ(events.first().value(QStringLiteral("user_id")).toString(), user.id)
                << info << ": no user properties";
        EXPECT_EQ(events.first().value(QStringLiteral("user_email")).toString(), user.email) << info;
    }
    RecordingPage::engineSelected(*root, Engine::openai);
    const QList<QVariantMap> engine = configuration(QStringLiteral("Change Transcription Engine"));
    ASSERT_EQ(engine.size(), 1);
    EXPECT_FALSE(engine.first().contains(QStringLiteral("user_id"))) << "the transcription settings carry no user";
}

TEST_F(SettingsRecordingPageTest, SwitchesFollowChangesMadeElsewhereWithoutWritingBack)
{
    preferences.setValue(QStringLiteral("recordings_systemAudioTapPermission"), false);
    // Stored as on, so that the later change to off is a visible move of the switch. The snooze
    // date is there to see whether a write from the page keeps it.
    Notifications::Defaults::Autorecording::store({.enabled = true, .snoozeDate = QDateTime(QDate(2030, 5, 1), QTime(9, 0), Qt::UTC)});
    openRecording();
    auto *loopback = find<SettingToggle>("settingsLoopback");
    ASSERT_NE(loopback, nullptr);
    EXPECT_EQ(loopback->state(), CheckboxState::off) << "no system audio without the permission";
    EXPECT_FALSE(loopback->isEnabled());
    EXPECT_TRUE(find<QWidget>("settingsSystemAudioBanner")->isVisibleTo(root.get()));

    // The tray menu turns automatic recording off: the switch moves, nothing is written or recorded.
    auto *autoStart = find<SettingToggle>("settingsAutoStart");
    Notifications::Defaults::Autorecording::store({.enabled = false, .snoozeDate = std::nullopt});
    // The state is checked directly after the post, without a wait, so the page has to follow the
    // notification within the call.
    NotificationCenter::defaultCenter().post(Notifications::autoRecordingPreferencesChanged);
    EXPECT_EQ(autoStart->state(), CheckboxState::off);
    // Moving the switch from code must not take the path of a user's click. That path would store
    // the value again and record a choice nobody made on this page.
    EXPECT_TRUE(configuration(QStringLiteral("Toggle Auto-Recording")).isEmpty());

    // The user turns it on and off: the snooze date stays.
    Notifications::Defaults::Autorecording::store({.enabled = true, .snoozeDate = QDateTime(QDate(2030, 5, 1), QTime(9, 0), Qt::UTC)});
    NotificationCenter::defaultCenter().post(Notifications::autoRecordingPreferencesChanged);
    // The store takes the whole record, switch and snooze date together. The page therefore has to
    // carry the stored date along when it changes the switch, or turning automatic recording off
    // would erase it.
    autoStart->findChild<Settings::SettingsSwitch *>()->click();
    EXPECT_FALSE(Notifications::Defaults::Autorecording::stored().enabled);
    EXPECT_EQ(Notifications::Defaults::Autorecording::stored().snoozeDate, QDateTime(QDate(2030, 5, 1), QTime(9, 0), Qt::UTC));
    // The switch has moved three times by now, twice through notifications and once by a click.
    // Only the click is recorded.
    EXPECT_EQ(configuration(QStringLiteral("Toggle Auto-Recording")).size(), 1);

    // With the permission the switch shows the stored value and writes and announces it.
    preferences.setValue(QStringLiteral("recordings_systemAudioTapPermission"), true);
    // The new permission value is in the preferences, and this property change makes the open page
    // catch up with it. The switch then goes from the forced off to the stored on.
    root->viewModel().set(&ViewModel::updateScreenRecordingBannerVisibility, true, ViewModel::Property::updateScreenRecordingBannerVisibility);
    EXPECT_EQ(loopback->state(), CheckboxState::on);
    int announced = 0;
    // The observation is kept in a local for the rest of the test. It is declared after the
    // counter its callback refers to, so it is destroyed before it.
    auto observation = NotificationCenter::defaultCenter().addObserver(RecordingPreferences::loopbackAudioPreferencesChanged, nullptr,
                                                                       nullptr, [&](const Notification &) { ++announced; });
    loopback->findChild<Settings::SettingsSwitch *>()->click();
    EXPECT_FALSE(RecordingPreferences::enableLoopbackAudio().value());
    // The value is stored at once, while the announcement is waited for. The switch must still be
    // off once it has arrived.
    ASSERT_TRUE(waitFor([&] { return announced == 1; }));
    EXPECT_EQ(loopback->state(), CheckboxState::off);
}

TEST_F(SettingsRecordingPageTest, ServerEnginesWithoutTheirKeyAskForItOnTheConnectionsPage)
{
    openRecording();
    auto *picker = find<TranscriptionEnginePicker>("settingsEnginePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(ClientTranscriptionEngines::selectableCases().size(), 5);
    EXPECT_NE(root->findChild<QLabel *>(QStringLiteral("settingsEngineKeyBadge")), nullptr);
    // There is no key for this engine, so the click does not select it. It records a request for
    // the token and leads to the Connections page, whose tab is waited for.
    clickEngine(*picker, Engine::elevenlabs);
    EXPECT_EQ(root->viewModel().transcriptionEngine, Engine::whisperBase) << "the engine stays";
    EXPECT_EQ(configuration(QStringLiteral("Request BYOK Token")).value(0).value(QStringLiteral("metadata")), QStringLiteral("elevenlabs"));
    ASSERT_TRUE(waitFor([&] { return root->selectedTab() == Category::connections; }));

    // With its key the row is usable.
    EXPECT_EQ(TranscriptionEnginePicker::requiredKeyProvider(Engine::elevenlabs, {Authorized::IntegrationProvider::elevenlabs}),
              std::nullopt);
    // A key counts for its own provider only: with just the ElevenLabs key, Mistral still names
    // Mistral as the provider to ask for.
    EXPECT_EQ(TranscriptionEnginePicker::requiredKeyProvider(Engine::mistral, {Authorized::IntegrationProvider::elevenlabs}),
              Authorized::IntegrationProvider::mistral);
    std::optional<Engine> chosen;
    // A picker on its own, without a page, so the callbacks can be watched directly. It starts on
    // Mistral, which makes both clicks below real changes. Asking for a token fails the test,
    // since ElevenLabs has its key and Whisper needs none.
    TranscriptionEnginePicker keyed({.selection = Engine::mistral,
                                     .keys = {Authorized::IntegrationProvider::elevenlabs},
                                     .onSelect = [&](Engine engine) { chosen = engine; },
                                     .onAddToken = [](Authorized::IntegrationProvider) { ADD_FAILURE(); }});
    clickEngine(keyed, Engine::elevenlabs);
    EXPECT_EQ(chosen, Engine::elevenlabs);
    clickEngine(keyed, Engine::whisperBase);
    EXPECT_EQ(chosen, Engine::whisperBase);
}

TEST(SettingsWhisperRows, EachStateOffersWhatItAllows)
{
    // One line per state: the text expected at the row's end, whether a click on the row selects
    // the model, and whether there is a button. Downloading rows show progress only, with neither
    // selection nor button.
    const struct
    {
        Variant variant;
        State state;
        QString text;
        bool selects;
        bool hasButton;
    } cases[] = {
        {Variant::tiny, State::notDownloaded(), QStringLiteral("Download"), false, true},
        {Variant::tiny, State::downloaded(), QStringLiteral("Downloaded"), true, true},
        {Variant::small, State::downloading(0.999), QStringLiteral("99%"), false, false},
        {Variant::small, State::downloading(0.5), QStringLiteral("50%"), false, false},
        {Variant::medium, State::failed(QStringLiteral("The hub refused")), QStringLiteral("The hub refused Retry"), false, true},
        // No model ships here: the base model downloads like the others, yet always selects.
        {Variant::base, State::notDownloaded(), QStringLiteral("Download"), true, true},
    };
    for (const auto &c : cases) {
        // Declared inside the loop, so each case counts its own calls from zero.
        int selected = 0, downloads = 0;
        WhisperModelRow row({.variant = c.variant,
                             .state = c.state,
                             .onSelect = [&] { ++selected; },
                             .onDownload = [&] { ++downloads; },
                             .onDelete = [] {}});
        // The percentage is cut and not rounded: 0.999 reads "99%", so a download that is still
        // running does not show "100%".
        EXPECT_EQ(trailingText(row), c.text) << WhisperModelManager::caseName(c.variant).toStdString();
        row.click();
        EXPECT_EQ(selected, c.selects ? 1 : 0) << c.text.toStdString();
        EXPECT_EQ(trailingButton(row) != nullptr, c.hasButton) << c.text.toStdString();
        // In these two states the button starts a download. A downloaded row has a button too, but
        // that one deletes, so it is left out here.
        if (c.state.kind == State::Kind::failed || c.state.kind == State::Kind::notDownloaded) {
            trailingButton(row)->click();
            EXPECT_EQ(downloads, 1) << "download and retry";
        }
    }
}

// A downloaded model's delete is a target a pointer hits: a click near its edge, away from the small
// trash symbol, deletes.
TEST(SettingsWhisperRows, ADownloadedModelsDeleteIsATargetAPointerHits)
{
    int deletes = 0;
    WhisperModelRow row({.variant = Variant::tiny, .state = State::downloaded(), .onDelete = [&] { ++deletes; }});
    // The row is given a size, shown and laid out by the event loop first. Until then the button
    // has no real geometry, and the width and height checked below would mean nothing.
    row.resize(420, row.sizeHint().height());
    row.show();
    QCoreApplication::processEvents();
    auto *remove = row.findChild<QAbstractButton *>(QStringLiteral("settingsWhisperDelete"));
    ASSERT_TRUE(remove) << "a downloaded model offers its delete";
    EXPECT_GE(remove->width(), 24) << "the delete is " << remove->width() << "x" << remove->height() << " points";
    EXPECT_GE(remove->height(), 24) << "the delete is " << remove->width() << "x" << remove->height() << " points";
    // (The delete, the window's first control, shows its focus frame.)
    for (const qreal scale : {1.0, 2.0})
        renderWidget(row, QStringLiteral("settings-whisper-row-downloaded-%1x").arg(scale), scale);
    // The point is in the button's own coordinates, two pixels in from its top left corner, so the
    // hit depends on the button's area and not on the symbol drawn in it.
    QTest::mouseClick(remove, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(deletes, 1) << "a click near the delete's corner does not delete";
}

// Runs real downloads against a loopback hub that is separate from the account server.
// Preferences, notification center and folders belong to the fixture, so the managers made here do
// not use the program's shared one.
class SettingsWhisperDownloadTest : public SettingsBackendTest
{
protected:
    // The hub serves a tiny checkpoint as the Tiny variant.
    void SetUp() override
    {
        SettingsBackendTest::SetUp();
        // These sizes must agree with the ones makeManager() expects: width 32, one encoder layer,
        // two decoder layers, two heads. Change both places together, or the manager is told to
        // expect another shape than the hub serves.
        const TinyWhisperModel model{.dModel = 32, .encoderLayers = 1, .decoderLayers = 2, .heads = 2, .ffnDim = 64};
        writeTinyWhisperModel(source.filePath(QStringLiteral("model")), model);
        for (const QString &name : WhisperModelManager::modelFiles()) {
            QFile file(source.filePath(QStringLiteral("model/") + name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            HttpReply reply = HttpReply::text(200, bytes);
            // The weights are served with their SHA-256 in hex between quotes, computed from the
            // very bytes in the reply, so header and content agree. The other files go without
            // this header.
            if (name == QLatin1String("model.safetensors"))
                reply.withHeader("X-Linked-ETag",
                                 '"' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '"');
            hub.on("GET",
                   QStringLiteral("/hub/") + WhisperModelManager::repository(Variant::tiny)
                           + QStringLiteral("/resolve/main/") + name,
                   reply);
        }
        // The base address ends in "/hub", the same prefix as the paths registered above. If one
        // changes without the other, the requests find no reply.
        managerPreferences.setValue(WhisperModelManager::hubBaseURLKey,
                                    QString(hub.url().toString() + QStringLiteral("/hub")));
    }

    // A manager over the test's folders, as each start of the program makes one.
    std::unique_ptr<WhisperModelManager> makeManager()
    {
        // Calling this twice gives two managers over the same folders and preferences, which is
        // how a test plays a restart. They hold pointers to the fixture's members and so must not
        // outlive it. The tests keep them in locals, which are gone before the fixture is.
        return std::make_unique<WhisperModelManager>(WhisperModelManager::Options{
                .modelsDirectory = support.filePath(QStringLiteral("WhisperModels")),
                .hubCacheDirectory = support.filePath(QStringLiteral("WhisperHubCache")),
                .preferences = &managerPreferences,
                .notificationCenter = &center,
                .expectedDimensions = [](Variant) {
                    // The expected shape is the same for each variant asked about, because the
                    // served model is far smaller than a real one.
                    return whisper::ExpectedDimensions{
                            .dModel = 32, .encoderLayers = 1, .decoderLayers = 2, .heads = 2, .numMelBins = 80};
                }});
    }

    QTemporaryDir source, support;
    HttpServer hub;
    MemoryPreferencesStore managerPreferences;
    NotificationCenter center;
};

TEST_F(SettingsWhisperDownloadTest, ARowDownloadsItsModelFromTheHubAndThenSelectsIt)
{
    const std::unique_ptr<WhisperModelManager> made = makeManager();
    WhisperModelManager &manager = *made;
    std::optional<Variant> selected;
    // The list is told that the base model is selected as long as nothing was chosen, while the
    // variable itself stays empty. That lets the test tell "no choice made" from "base chosen".
    WhisperModelList list({.manager = &manager,
                           .selected = [&] { return selected.value_or(Variant::base); },
                           .recommended = WhisperModelManager::recommended(16LL << 30),
                           .onSelect = [&](Variant variant) { selected = variant; },
                           .onDownload = [&](Variant variant) { RecordingPage::downloadWhisperModel(manager, variant); },
                           .onDelete = [&](Variant variant) { manager.deleteModel(variant); }});
    // For the value 16LL << 30 the recommendation is the small model. Its row carries the label
    // and the base row does not.
    EXPECT_NE(list.row(Variant::small)->findChild<QLabel *>(QStringLiteral("settingsWhisperRecommended")), nullptr);
    EXPECT_EQ(list.row(Variant::base)->findChild<QLabel *>(QStringLiteral("settingsWhisperRecommended")), nullptr);
    list.row(Variant::tiny)->click();
    EXPECT_FALSE(selected) << "not downloaded yet";
    // The list hands the download to RecordingPage::downloadWhisperModel and not straight to the
    // manager. The start and completion events checked below are expected from that path.
    trailingButton(*list.row(Variant::tiny))->click();
    // The row is looked up again on each poll instead of being kept, so no pointer to a row from
    // before the download is used.
    ASSERT_TRUE(waitFor([&] { return list.row(Variant::tiny) && trailingText(*list.row(Variant::tiny)) == QLatin1String("Downloaded"); }));
    list.row(Variant::tiny)->click();
    EXPECT_EQ(selected, Variant::tiny);
    EXPECT_EQ(configuration(QStringLiteral("Download Whisper Model")).value(0).value(QStringLiteral("metadata")),
              QStringLiteral("download_openai_whisper-tiny"));
    // The row may already read "Downloaded" before the completion event is recorded, so the event
    // gets its own wait.
    ASSERT_TRUE(waitFor([&] { return !configuration(QStringLiteral("Whisper Download Complete")).isEmpty(); }));
    EXPECT_EQ(configuration(QStringLiteral("Whisper Download Complete")).first().value(QStringLiteral("metadata")),
              QStringLiteral("downloaded_openai_whisper-tiny"));

    // Deleted: the download button again, the selection kept.
    trailingButton(*list.row(Variant::tiny))->click();
    ASSERT_TRUE(waitFor([&] { return trailingText(*list.row(Variant::tiny)) == QLatin1String("Download"); }));
    EXPECT_EQ(selected, Variant::tiny);
}

// A model installed and then damaged on disk: its first load finds it so, and its row says it is
// damaged and offers the download again, now and at the next start; downloaded again, it is
// "Downloaded" and the engine counts on it.
TEST_F(SettingsWhisperDownloadTest, ADamagedModelsRowSaysSoAndOffersTheDownloadAgain)
{
    std::unique_ptr<WhisperModelManager> manager = makeManager();
    // With base selected, the fresh tiny model is not loaded right away. Its first load then
    // happens after the file has been damaged, which is the case under test.
    manager->setSelectedVariant(Variant::base); // not loaded at its download
    std::optional<bool> installed;
    runTask(manager->downloadModel(Variant::tiny, [&](bool ok) { installed = ok; }), std::chrono::seconds(60));
    // An empty optional would mean that the callback never ran, and false that the download
    // failed. Both stop the test here, before the damage is done.
    ASSERT_EQ(installed, std::optional(true));
    ASSERT_EQ(manager->downloadStates().value(Variant::tiny), State::downloaded());
    {
        // Cuts the weights to half their length, while the file stays in its place under its name.
        // The inner scope ends the file object before the model is loaded.
        QFile weights(*manager->modelFolderPath(Variant::tiny) + QStringLiteral("/model.safetensors"));
        ASSERT_TRUE(weights.resize(weights.size() / 2));
    }
    // Selecting the variant is what triggers the load. The health status turns to false once the
    // load has failed, so it is waited for.
    manager->setSelectedVariant(Variant::tiny);
    ASSERT_TRUE(waitFor([&] { return manager->healthStatus(Variant::tiny) == std::optional(false); }));
    // Builds a list the way the page does, bound to the given manager. The list and its callbacks
    // refer to that manager, so a list has to be dropped before its manager is replaced.
    const auto listOf = [&](WhisperModelManager &m) {
        return std::make_unique<WhisperModelList>(WhisperModelList::Options{
                .manager = &m,
                .selected = [] { return Variant::tiny; },
                .recommended = Variant::base,
                .onSelect = [](Variant) {},
                .onDownload = [&m](Variant variant) { RecordingPage::downloadWhisperModel(m, variant); },
                .onDelete = [&m](Variant variant) { m.deleteModel(variant); }});
    };
    // Labels first, then buttons.
    const QString damaged
            = QStringLiteral("The installed model is damaged and cannot be loaded. Download it again. Retry");
    auto list = listOf(*manager);
    EXPECT_EQ(trailingText(*list->row(Variant::tiny)), damaged);
    EXPECT_FALSE(WhisperProvider(*manager).isAvailable());
    // The next start over the same folder.
    list.reset();
    // The new manager is built before the assignment destroys the old one. The list over the old
    // one was released just above, so nothing still points to it.
    manager = makeManager();
    list = listOf(*manager);
    // Compared without a wait: a new manager has to know about the damage from its start, or the
    // row would first claim that the model is ready.
    EXPECT_EQ(trailingText(*list->row(Variant::tiny)), damaged);
    ASSERT_NE(trailingButton(*list->row(Variant::tiny)), nullptr);
    trailingButton(*list->row(Variant::tiny))->click();
    ASSERT_TRUE(waitFor([&] { return trailingText(*list->row(Variant::tiny)) == QLatin1String("Downloaded"); }));
    // Asks for "not known as damaged" and not for "healthy", because the new copy may not have
    // been loaded yet. The next line waits for the recognizer itself.
    EXPECT_NE(manager->healthStatus(Variant::tiny), std::optional(false));
    ASSERT_TRUE(waitFor([&] { return manager->currentRecognizer() != nullptr; })) << "the new copy loads";
    EXPECT_TRUE(WhisperProvider(*manager).isAvailable());
}

TEST_F(SettingsRecordingPageTest, SpeakerNamesAskOnceAndRecordTheAnswerAtTheNextActivation)
{
    // The trust check and the request are replaced by this flag and a counter. The callbacks refer
    // to both variables, so changing the flag later changes what the row sees at its next refresh.
    bool trusted = false;
    int requests = 0;
    // Starts from off, so the first click asks for on and opens the explanation.
    SpeakerNamesDefaults::setSpeakerNamesFromApps(false);
    SpeakerNamesRow row(true, {.isTrusted = [&] { return trusted; }, .requestTrust = [&] { ++requests; }});
    row.show();
    row.findChild<SettingToggle *>()->findChild<Settings::SettingsSwitch *>()->click();
    EXPECT_TRUE(test::liveChild<QMessageBox>(&row, QStringLiteral("settingsSpeakerNamesPrePrompt")));
    // Turning the switch on stores nothing yet. Only confirming the explanation writes the
    // setting, so cancelling has nothing to take back except the position of the switch.
    EXPECT_FALSE(SpeakerNamesDefaults::speakerNamesFromApps()) << "nothing stored behind the explanation";
    row.cancelPrePrompt();
    EXPECT_EQ(row.findChild<SettingToggle *>()->state(), CheckboxState::off);
    // A cancelled attempt is not recorded as a toggle.
    EXPECT_TRUE(configuration(QStringLiteral("Toggle Speaker Names")).isEmpty());

    row.findChild<SettingToggle *>()->findChild<Settings::SettingsSwitch *>()->click();
    row.confirmPrePrompt();
    EXPECT_TRUE(SpeakerNamesDefaults::speakerNamesFromApps());
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(row.findChild<QWidget *>(QStringLiteral("settingsSpeakerNamesPermission"))->isVisibleTo(&row));
    // Stands in for the return to the program after the system's question. Trust is still missing
    // at this point, so the answer is recorded as "deny".
    row.refreshGrant();
    ASSERT_EQ(configuration(QStringLiteral("Accessibility Permission Result")).size(), 1);
    EXPECT_EQ(configuration(QStringLiteral("Accessibility Permission Result")).first().value(QStringLiteral("action")),
              QStringLiteral("deny"));
    // A later grant hides the permission note, but the recorded answer remains the first one: one
    // request leads to one result.
    trusted = true;
    row.refreshGrant();
    EXPECT_EQ(configuration(QStringLiteral("Accessibility Permission Result")).size(), 1) << "recorded once";
    EXPECT_FALSE(row.findChild<QWidget *>(QStringLiteral("settingsSpeakerNamesPermission"))->isVisibleTo(&row));

    // Without speaker separation the switch is disabled, while its state stays on, so the choice
    // is still there when separation returns.
    row.setDiarizationOn(false);
    EXPECT_FALSE(row.findChild<SettingToggle *>()->isEnabled());
    EXPECT_EQ(row.findChild<SettingToggle *>()->state(), CheckboxState::on) << "dimmed, not changed";
}

TEST_F(SettingsRecordingPageTest, RendersLightAndDark)
{
    preferences.setValue(QStringLiteral("recordings_systemAudioTapPermission"), false);
    Notifications::Defaults::Autorecording::store({});
    openRecording();
    root->resize(900, 1500);
    QCoreApplication::processEvents();
    const QImage light = renderWidget(*root, QStringLiteral("settings-recording-light"));
    // The light page is destroyed before the theme changes, so the dark picture comes from a page
    // built in the dark theme and not from one that was restyled.
    root.reset();
    setDark(true);
    openRecording();
    root->resize(900, 1500);
    QCoreApplication::processEvents();
    const QImage dark = renderWidget(*root, QStringLiteral("settings-recording-dark"));
    // Two equal pictures would mean that the theme never reached the page.
    EXPECT_NE(light, dark);
    EXPECT_NE(root->findChild<TranscriptionEnginePicker *>(), nullptr);
    EXPECT_NE(root->findChild<WhisperModelList *>(), nullptr);
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

// The rows a remote setting opens: speaker separation, auto-stop and meeting detection show with
// the flags the development backend answers and are gone without them (auto-stop is on unless the
// flag says otherwise).
TEST_F(SettingsRecordingPageTest, RemoteSettingsOpenTheirRows)
{
    // Declared before the scope that installs it, so it is destroyed after that scope has ended.
    FakeFeatureFlagProvider provider;
    ScopedFeatureFlagProvider scoped(provider);
    const QJsonObject detection{
            {QStringLiteral("global"), QJsonObject{{QStringLiteral("tracking_cooldown"), 30},
                                                   {QStringLiteral("tracking_duration"), 5},
                                                   {QStringLiteral("reminder_cooldown"), 15}}},
            {QStringLiteral("applications"), QJsonObject{{QStringLiteral("zoom"), QJsonObject{{QStringLiteral("tracking_cooldown"), 30},
                                                                                             {QStringLiteral("tracking_duration"), 5},
                                                                                             {QStringLiteral("reminder_cooldown"), 15}}}}}};
    // The first two fields are the flags sent, the last three the rows expected. In the first case
    // nothing is sent and only auto-stop shows. In the third, auto-stop is switched off explicitly
    // and is the only one missing.
    const struct
    {
        bool flags;
        bool autoStopOff;
        bool diarization, autoStop, meetingDetection;
    } cases[] = {
            {false, false, false, true, false},
            {true, false, true, true, true},
            {true, true, true, false, true},
    };
    for (const auto &c : cases) {
        // Each case starts without settings or payloads. Otherwise the flags of one case would
        // still be set in the next.
        ClientSettings::Testing::reset();
        for (const char *name : {"app_diarization", "app_meeting_detection", "app_auto_stop_recording"})
            provider.removePayload(QString::fromLatin1(name));
        if (c.flags) {
            provider.setPayload(QStringLiteral("app_diarization"), QJsonObject{{QStringLiteral("any"), true}});
            provider.setPayload(QStringLiteral("app_meeting_detection"), QJsonObject{{QStringLiteral("any"), detection}});
        }
        if (c.autoStopOff)
            provider.setPayload(QStringLiteral("app_auto_stop_recording"), QJsonObject{{QStringLiteral("any"), false}});
        // Flags are delivered before the page opens, because the test looks at the rows the page
        // is built with.
        provider.deliverFlags();
        openRecording();
        // Names the case in a failure message: "10" means flags on and auto-stop not switched off.
        const std::string label = std::to_string(c.flags) + std::to_string(c.autoStopOff);
        EXPECT_EQ(find<SettingToggle>("settingsDiarization") != nullptr, c.diarization) << label;
        EXPECT_EQ(find<SettingToggle>("settingsAutoStop") != nullptr, c.autoStop) << label;
        EXPECT_EQ(find<SettingToggle>("settingsMeetingDetection") != nullptr, c.meetingDetection) << label;
        for (const char *name : {"settingsDiarization", "settingsAutoStop", "settingsMeetingDetection"}) {
            // Only rows that are present are measured. The height check catches a row that exists
            // but is collapsed to almost nothing.
            if (auto *row = find<SettingToggle>(name)) {
                EXPECT_TRUE(row->isVisibleTo(root.get())) << name;
                EXPECT_GT(row->height(), 20) << name;
            }
        }
        // This is the one case in which all three rows show, so it is the one worth a picture.
        if (c.flags && !c.autoStopOff) {
            root->resize(900, 2600);
            QCoreApplication::processEvents();
            renderWidget(*root, QStringLiteral("settings-recording-remote-rows"));
        }
        root.reset();
    }
    // The settings are shared by the whole process, so they are cleared again for the tests that
    // follow.
    ClientSettings::Testing::reset();
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

// What a new user meets with no Whisper model installed: the engine that really runs is marked, and
// the Whisper list below offers the download with a line that says so.
TEST_F(SettingsRecordingPageTest, WithoutAWhisperModelTheSpeechEngineIsMarkedAndADownloadOffered)
{
    // The test relies on the shared manager having no usable selected model. If an earlier test
    // left one behind, it stops here with a clear cause.
    ASSERT_FALSE(WhisperModelManager::shared().isSelectedModelDownloaded());
    openRecording();
    auto *picker = root->findChild<TranscriptionEnginePicker *>();
    ASSERT_NE(picker, nullptr);
    // Two values are kept apart: the view model holds what the user chose, the picker marks the
    // engine that would run. Here they differ, Whisper chosen and the speech engine marked.
    EXPECT_EQ(root->viewModel().transcriptionEngine, Engine::whisperBase) << "the choice itself is kept";
    EXPECT_EQ(picker->selection(), Engine::appleSpeech);
    EXPECT_EQ(ClientTranscriptionEngines::displayName(picker->selection()), QString::fromUtf8("On-device — PocketSphinx"));
    EXPECT_NE(root->findChild<QLabel *>(QStringLiteral("settingsWhisperMissing")), nullptr);
    auto *list = root->findChild<WhisperModelList *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(trailingText(*list->row(Variant::tiny)), QStringLiteral("Download"));
    // Choosing Whisper again changes nothing of that until a model is there.
    RecordingPage::engineSelected(*root, Engine::whisperBase);
    // Choosing Whisper anew does not move the mark, since the mark depends on a model being there
    // and not on the click.
    EXPECT_EQ(picker->selection(), Engine::appleSpeech);
    root->resize(900, 1500);
    QCoreApplication::processEvents();
    renderWidget(*root, QStringLiteral("settings-recording-no-whisper-model"));
}

// The download a user starts in Settings, from the model hub: the model is taken into use and the
// Whisper engine is marked once it is there.
TEST_F(SettingsRecordingPageTest, RealWhisperDownloadedInSettingsIsTheEngineThatRuns)
{
    MURVANE_REQUIRE_DOWNLOADED_WHISPER_TINY(); // the hub answered the suite's own download
    // A hub address from the environment is passed on through the preferences before the download
    // starts. Without the variable the preference is left alone.
    if (const QString endpoint = qEnvironmentVariable("HF_ENDPOINT"); !endpoint.isEmpty())
        preferences.setValue(WhisperModelManager::hubBaseURLKey, endpoint);
    WhisperModelManager &manager = WhisperModelManager::shared();
    ASSERT_FALSE(manager.isSelectedModelDownloaded());
    // The shared models folder lies in the suite's home, which every entry shares: the model goes
    // again after the test, or the entries that run later would meet a downloaded tiny.
    const auto removeDownload = qScopeGuard([&manager] { manager.deleteModel(Variant::tiny); });
    openRecording();
    auto *picker = root->findChild<TranscriptionEnginePicker *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selection(), Engine::appleSpeech);
    auto *list = root->findChild<WhisperModelList *>();
    ASSERT_NE(list, nullptr);
    trailingButton(*list->row(Variant::tiny))->click();
    // The state may still be "not downloaded" right after the click, so both that and
    // "downloading" are waited out. The wait also ends on a failure, and the next assertion then
    // prints the manager's error instead of a mere timeout.
    ASSERT_TRUE(waitFor([&] { return manager.downloadStates().value(Variant::tiny).kind != State::Kind::downloading
                                     && manager.downloadStates().value(Variant::tiny).kind != State::Kind::notDownloaded; }));
    ASSERT_EQ(manager.downloadStates().value(Variant::tiny), State::downloaded())
            << manager.downloadStates().value(Variant::tiny).error.toStdString();
    // Being selected is a step of its own after the download, so it is waited for separately
    // before the page is checked.
    ASSERT_TRUE(waitFor([&] { return manager.selectedVariant() == Variant::tiny; }));
    EXPECT_EQ(root->viewModel().whisperModel, Variant::tiny);
    // The user's choice was Whisper all along. The mark moves by itself as soon as the selected
    // model is there, and the line about the missing model disappears with it.
    EXPECT_EQ(picker->selection(), Engine::whisperBase);
    EXPECT_EQ(root->findChild<QLabel *>(QStringLiteral("settingsWhisperMissing")), nullptr);
    ASSERT_TRUE(waitFor([&] { return manager.currentRecognizer() != nullptr; })) << "the model is loaded for recordings";
    root->resize(900, 1500);
    QCoreApplication::processEvents();
    renderWidget(*root, QStringLiteral("settings-recording-whisper-tiny"));
}

} // namespace
} // namespace murvane::test
