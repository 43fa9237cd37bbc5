// The Recording page.
#include "Murvane/Settings/SettingsRecordingPage.h"

#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/MeetingDetector/MeetingDetector.h"
#include "Murvane/RecordingControl/SpeakerNamesController.h"
#include "Murvane/UIKit/Banners.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Settings/AccountFieldSync.h"
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/Settings/SettingsModelRows.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRows.h"
#include "Murvane/Settings/SettingsSpeakerNamesRow.h"
#include "Murvane/Settings/SettingsVoiceEncoderRow.h"

#include "MurvaneAPI/Authorized/ConnectorRow.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/UserProperties.h"
#include "MurvaneDefaults/UserDefaults.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneRecording/TranscriberDefaults.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace murvane::Settings {

namespace RecordingPageParts {

using Property = ViewModel::Property;

// Builds the recording page from the capture, transcription, automation and summary sections. A
// click updates the view model, stores the choice or sends it to the account, and is reported
// through track. The view model is the shared state: each section redraws from it on
// ViewModel::changed, so a change made elsewhere shows up like a click. Preferences changed
// outside a section come back through PageObservations, and account refusals through
// sendAccountField. Callbacks hold QPointer guards, since a click, a download or a reply can
// arrive after the root or the model is gone.
struct Event
{
    // The callers fill this struct with designated initialisers, and C++ wants those in
    // declaration order. Moving a field here breaks the calls that name it in the present order.
    const char *info;
    // Applies when a caller names no version. Auto-stop passes 3.5.0, recaps 3.3.0 and the
    // participants' e-mail 4.0.0.
    Version introducedIn = Version(3, 0, 0);
    // The optional fields may stay empty and are handed on that way. The diarization event, for
    // example, has an action and metadata but no configuration item.
    std::optional<analytics::AppConfig> config;
    std::optional<analytics::UserAction> action;
    std::optional<QString> metadata;
    // The signed-in user whose properties the event carries; none for the transcription settings.
    QPointer<Profile::Model> signedIn;
};

// Turns an Event into a configuration event placed in the settings on the recording tab. User
// properties are added only while signedIn still points to a profile.
void track(const Event &event)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{QString::fromLatin1(event.info), event.introducedIn}};
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::recording;
    input.action = event.action;
    input.appConfig = event.config;
    input.metadata = event.metadata;
    // Declared outside the if because input.user is a plain pointer into it. Inside the block the
    // object would be destroyed before trackEvent is called and the pointer would dangle.
    std::optional<TrackableMurvaneUser> user;
    if (event.signedIn) {
        user.emplace(event.signedIn->user());
        input.user = &*user;
    }
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

UserDefaultsValue<bool> &meetingDetectionPreference()
{
    // Built on the first call and then reused, so each click on the detection switch works on the
    // same object.
    static UserDefaultsValue<bool> value(UserDefaultsKey(QStringLiteral("meetingDetection")),
                                         UserDefaultsRealm(QStringLiteral("meetings")), true);
    return value;
}

QString summaryLengthTitle(Authorized::SummaryLength length)
{
    return Authorized::emoji(length) + u' ' + Authorized::description(length);
}

QString participantsTitle(Authorized::ParticipantsEmail value)
{
    switch (value) {
    case Authorized::ParticipantsEmail::off: return localizedKey("settings.recording.participants_email.off");
    case Authorized::ParticipantsEmail::internal: return localizedKey("settings.recording.participants_email.internal");
    case Authorized::ParticipantsEmail::everyone: return localizedKey("settings.recording.participants_email.everyone");
    }
    // An integer from the picker that matches no enumerator ends here and gives an empty title.
    return {};
}

// Sends one account field through its queue; a refusal shows the account's value again.
void sendAccountField(RootView &root, const QString &field, const Authorized::UpdateProfileRequest &request,
                      std::function<void(ViewModel &, const Authorized::MurvaneUser &)> restore)
{
    // Without a sync object nothing is sent and restore is never called, so the model keeps the
    // value the user has just chosen.
    AccountFieldSync *sync = AccountFieldSync::of(root.profileModel());
    if (!sync)
        return;
    QPointer<ViewModel> model(&root.viewModel());
    // The answer can come after the settings are closed, so the model is held weakly. An empty
    // restore is allowed: engineSelected passes one to keep the local engine even when the account
    // refuses it.
    sync->send(field, request, [model, restore](const Authorized::MurvaneUser &account) {
        if (model && restore)
            restore(*model, account);
    });
}

// A switch's row with its section's content margins.
SettingToggle *toggle(const char *title, const char *description, CheckboxState state,
                      std::function<void(CheckboxState)> action, const char *name)
{
    auto *row = new SettingToggle(localizedKey(title), localizedKey(description), state, std::move(action));
    // The name serves only to find the widget; the visible texts come from the two localization
    // keys.
    row->setObjectName(QString::fromLatin1(name));
    return row;
}

// The download of a variant and the record of its outcome; its values live in the coroutine.
QCoro::Task<void> downloadAndRecord(QPointer<WhisperModelManager> manager, WhisperModelManager::ModelVariant variant, QString folder,
                                    std::function<void()> onInstalled)
{
    // Tested once, before the download starts. The parameters are taken by value because the
    // caller does not wait for the end, and references to its arguments would dangle after it
    // returns.
    if (!manager)
        co_return;
    // Has three cases: true, false, or still empty when the callback never ran. In the empty case
    // neither onInstalled nor the completion event follows.
    std::optional<bool> outcome;
    // The reference to outcome holds because the local lives in the coroutine frame, which stays
    // in place while the download is awaited.
    co_await manager->downloadModel(variant, [&outcome](bool success) { outcome = success; });
    if (!outcome)
        co_return;
    // Runs before the completion event, so a selection made by onInstalled is recorded ahead of
    // it.
    if (*outcome && onInstalled)
        onInstalled();
    // A failed download is reported as cancel with the prefix failed_, a successful one as finish
    // with downloaded_. The same folder name follows the prefix as in the start event, so the two
    // can be matched.
    track({.info = "Whisper Download Complete", .config = analytics::AppConfig::whisper_model,
           .action = *outcome ? analytics::UserAction::finish : analytics::UserAction::cancel,
           .metadata = (*outcome ? QStringLiteral("downloaded_") : QStringLiteral("failed_")) + folder});
}

QCoro::Task<void> loadAnalyzerLanguages(QPointer<ViewModel> model)
{
    // The pointer is held by the coroutine itself; if the model is already gone, the task ends
    // without loading anything.
    if (model)
        co_await model->loadSpeechAnalyzerLanguages();
}

} // namespace RecordingPageParts

using namespace RecordingPageParts;

namespace RecordingPage {

// Puts the emoji and two spaces before the name and raises the first letter of its words.
QString languageTitle(ApiLang language)
{
    QString name = title(language);
    bool start = true;
    for (QChar &c : name) {
        // start is true at the beginning and directly after a space. "french canadian" becomes
        // "French Canadian", but "french (canadian)" becomes "French (canadian)", because the
        // bracket takes the place after the space and clears start.
        if (start && c.isLetter())
            c = c.toUpper();
        start = c.isSpace();
    }
    return emoji(language) + QStringLiteral("  ") + name;
}

// Gives the languages the menu offers for the model's current engine. An unrestricted engine gets
// the model's list as it is; a restricted one gets the languages whose codes it supports, in the
// same order.
QList<ApiLang> languageChoices(ViewModel &model)
{
    QList<ApiLang> list = model.availableLanguages();
    const ClientTranscriptionEngines::LanguageSupport support = ClientTranscriptionEngines::languageSupport(model.transcriptionEngine);
    // get_if returns null when the variant holds anything other than Restricted, which here means
    // that no narrowing is needed.
    const auto *restricted = std::get_if<ClientTranscriptionEngines::Restricted>(&support);
    if (!restricted)
        return list;
    QList<ApiLang> narrowed;
    for (ApiLang language : list) {
        // With the list unknown, en, fr and the codes en and de, only en remains. The unknown
        // entry is dropped on this path even if its code were supported; the unrestricted list
        // above keeps it.
        if (language != ApiLang::unknown && restricted->codes.contains(code(language)))
            narrowed.append(language);
    }
    // When no language matches, for instance because the set of codes is empty, the menu would
    // have nothing to choose from, so the general options take its place.
    if (narrowed.isEmpty())
        return pickerOptions();
    return narrowed;
}

// Reduces the account's connectors to the set of providers with a working key. The engine picker
// compares its engines with this set to show the key badge.
QSet<Authorized::IntegrationProvider> providerKeys(const QList<Authorized::Connector> &connectors)
{
    using P = Authorized::IntegrationProvider;
    QSet<P> keys;
    for (P provider : {P::openai, P::elevenlabs, P::mistral}) {
        // Both tests are needed: make can return nothing for a provider, and a row that exists may
        // still be unconnected.
        const std::optional<Authorized::ConnectorRow> row = Authorized::ConnectorRow::make(provider, connectors);
        if (row && row->connected)
            keys.insert(provider);
    }
    return keys;
}

// Maps an engine to the coarser provider option. The four Whisper sizes share one option and the
// three key providers share auto_, so the option alone cannot tell which engine was picked. None
// and unknown have no option, and engineSelected then skips the provider and the account.
std::optional<TranscriptionProviderOption> providerOption(ClientTranscriptionEngine engine)
{
    using E = ClientTranscriptionEngine;
    switch (engine) {
    case E::whisperTiny:
    case E::whisperBase:
    case E::whisperSmall:
    case E::whisperMedium: return TranscriptionProviderOption::whisper;
    case E::appleSpeech: return TranscriptionProviderOption::speechAnalyzer;
    case E::appleDictation: return TranscriptionProviderOption::systemSpeech;
    case E::openai:
    case E::elevenlabs:
    case E::mistral: return TranscriptionProviderOption::auto_;
    case E::none:
    case E::unknown: return std::nullopt;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return std::nullopt;
}

// Maps an engine to the value the account stores. The engines of the three providers keep their
// identity, while Whisper, speech and dictation all become local.
std::optional<Authorized::ServerTranscriptionEngine> accountEngine(ClientTranscriptionEngine engine)
{
    using E = ClientTranscriptionEngine;
    using S = Authorized::ServerTranscriptionEngine;
    switch (engine) {
    case E::openai: return S::openai;
    case E::elevenlabs: return S::elevenlabs;
    case E::mistral: return S::mistral;
    case E::none:
    case E::unknown: return std::nullopt;
    // A new enumerator would land here and be sent as local unless it gets a case of its own.
    default: return S::local;
    }
}

// Applies a pick to the model, the local defaults and the account, then checks the language and
// records the event. For none and unknown the engine is still stored and the language checked, but
// the provider and the account stay as they were.
void engineSelected(RootView &root, ClientTranscriptionEngine engine)
{
    ViewModel &model = root.viewModel();
    model.set(&ViewModel::transcriptionEngine, engine, Property::transcriptionEngine);
    TranscriberDefaults::setPickedTranscriptionEngine(engine);
    // providerOption and accountEngine give nothing for the same two enumerators, none and
    // unknown, so a request built in this block carries an engine.
    if (const std::optional<TranscriptionProviderOption> option = providerOption(engine)) {
        model.set(&ViewModel::transcriptionProvider, *option, Property::transcriptionProvider);
        TranscriberDefaults::setTranscriptionProvider(*option);
        // The desktop's speech engine needs no permission; its languages come from its models.
        if (engine == ClientTranscriptionEngine::appleSpeech) {
            // Detached, so the pick does not wait for the list. When the model reports new
            // speechAnalyzerLanguageCodes, the refresh in transcriptionSection fills the language
            // menu again.
            runDetached(loadAnalyzerLanguages(&model));
        }
        Authorized::UpdateProfileRequest request;
        request.transcriptionEngine = accountEngine(engine);
        // The engine stays the local choice the recorder uses, also when the account refuses it.
        sendAccountField(root, QStringLiteral("transcriptionEngine"), request, {});
    }
    // Comes after the engine and the provider are set, because the language has to suit the new
    // engine; called earlier it would be checked against the previous one.
    model.validateLanguageForTranscription();
    track({.info = "Change Transcription Engine", .config = analytics::AppConfig::transcription_provider,
           .metadata = murvane::rawValue(engine)});
}

void providerTokenRequested(RootView &root, Authorized::IntegrationProvider provider)
{
    // Next turn: the switch replaces the page whose row was just clicked.
    QPointer<RootView> guard(&root);
    // The root is the timer's context as well, so the call is dropped if the root is destroyed
    // first. The event below is recorded at once, before the page changes.
    QTimer::singleShot(0, &root, [guard] {
        if (guard)
            guard->setSelectedTabFromHost(Category::connections);
    });
    track({.info = "Request BYOK Token", .config = analytics::AppConfig::transcription_provider,
           .action = analytics::UserAction::select, .metadata = murvane::rawValue(provider)});
}

void whisperModelSelected(RootView &root, WhisperModelManager::ModelVariant variant)
{
    // The model goes first. The manager's selectedVariantChanged runs a refresh of the
    // transcription section, and the model list asks the model for its selection, so the new
    // variant should already be there.
    root.viewModel().set(&ViewModel::whisperModel, variant, Property::whisperModel);
    // isSelectedModelDownloaded answers for the manager's own selection, so without this call
    // shownEngine and the model area would still go by the earlier variant.
    WhisperModelManager::shared().setSelectedVariant(variant);
    track({.info = "Select Whisper Model", .config = analytics::AppConfig::whisper_model,
           .metadata = WhisperModelManager::rawValue(variant)});
}

void downloadWhisperModel(WhisperModelManager &manager, WhisperModelManager::ModelVariant variant,
                          std::function<void()> onInstalled)
{
    // Used by both the start event here and the completion event in downloadAndRecord, to which it
    // is passed by value.
    const QString folder = WhisperModelManager::rawValue(variant);
    track({.info = "Download Whisper Model", .config = analytics::AppConfig::whisper_model,
           .action = analytics::UserAction::start, .metadata = QStringLiteral("download_") + folder});
    // Started after the start event is recorded, so the two events keep their order even if the
    // download ends at once. onInstalled is moved into the coroutine because this method returns
    // without waiting.
    runDetached(RecordingPageParts::downloadAndRecord(&manager, variant, folder, std::move(onInstalled)));
}

// Gives the engine to mark in the list, which can differ from the stored one. With whisperBase
// stored and the selected model not downloaded it gives appleSpeech; the model keeps whisperBase,
// so the mark moves back once the file is there.
ClientTranscriptionEngine shownEngine(ClientTranscriptionEngine engine, const WhisperModelManager &manager)
{
    // For none and unknown the option is empty, and an empty optional never equals whisper, so
    // both pass through unchanged.
    if (providerOption(engine) == TranscriptionProviderOption::whisper && !manager.isSelectedModelDownloaded())
        return ClientTranscriptionEngine::appleSpeech;
    return engine;
}

void languageChanged(RootView &root, ApiLang language)
{
    // Handles only a choice from the menu. The switch to English for an unsupported language is
    // recorded through languageReplacedByEnglish and does not pass through here.
    root.viewModel().set(&ViewModel::selectedLanguage, language, Property::selectedLanguage);
    root.viewModel().saveTranslationLanguage(code(language));
    track({.info = "Change Language", .config = analytics::AppConfig::translation, .action = analytics::UserAction::select,
           .metadata = code(language)});
}

} // namespace RecordingPage

namespace RecordingPageParts {

// Keeps observations of the default centre for as long as its page lives.
class PageObservations : public QObject
{
public:
    using QObject::QObject;
    void observe(const QString &name, std::function<void()> handler)
    {
        // The returned observation is kept in the vector so that it lives as long as this object,
        // which recordingPage makes a child of the page. The handler takes no argument and has to
        // read the current value itself.
        m_observations.push_back(NotificationCenter::defaultCenter().addObserver(
                name, nullptr, this, [handler = std::move(handler)](const Notification &) { handler(); }));
    }

private:
    std::vector<NotificationCenter::Observation> m_observations;
};

// Builds the loopback switch and the banner that asks for the system audio permission. The switch
// depends on two sources, the permission and the model, which refresh brings together.
QWidget *captureSection(RootView &root, PageObservations *observations)
{
    ViewModel &model = root.viewModel();
    QPointer<ViewModel> guard(&model);
    QPointer<Profile::Model> profile(root.profileModel());
    auto *section = new Section(localizedKey("settings.recording.capture"));
    section->setObjectName(QStringLiteral("settingsCaptureSection"));
    auto *bannerHolder = new QWidget;
    auto *bannerLayout = new QVBoxLayout(bannerHolder);
    bannerLayout->setContentsMargins(highlightBleed, 0, highlightBleed, 12);
    bannerLayout->addWidget(new SystemAudioPermissionView(SystemBannerStyle::small));
    bannerHolder->setObjectName(QStringLiteral("settingsSystemAudioBanner"));
    section->addRow(bannerHolder);
    SettingToggle *loopback = toggle(
            "settings.recording.looback_audio.title", "settings.recording.looback_audio.subtitle",
            model.loopbackAudioCheckBoxState,
            [guard, profile](CheckboxState state) {
                // Stored before the notification goes out, because the observer at the end of this
                // method reads the preference back into the model. In the reverse order it could
                // pick up the old value.
                RecordingPreferences::enableLoopbackAudio().setValue(isOn(state));
                RecordingPreferences::postLoopbackAudioPreferencesChanged();
                track({.info = "Toggle Loopback Audio",
                       .config = analytics::AppConfig::loopback,
                       .action = switchAction(state),
                       .signedIn = profile});
                if (guard)
                    guard->set(&ViewModel::loopbackAudioCheckBoxState, state, Property::loopbackAudioCheckBoxState);
            },
            "settingsLoopback");
    section->addRow(loopback);
    auto refresh = [guard, bannerHolder, loopback] {
        if (!guard)
            return;
        // Read again on each pass, so a permission given while the page is open takes effect at
        // the next change of the model.
        const bool permitted = RecordingPreferences::systemAudioTapPermission().value();
        bannerHolder->setVisible(!permitted);
        // Without the permission the switch shows off even when the model says on. Neither the
        // model nor the preference is changed, so the earlier choice shows again once the
        // permission is there.
        loopback->setState(permitted ? guard->loopbackAudioCheckBoxState : CheckboxState::off);
        setDimmed(loopback, !permitted);
    };
    // The switch was built from the model alone, so this first pass adds the effect of the
    // permission.
    refresh();
    // The section is the context object: the connection ends with it, and with it the use of the
    // raw pointers to its rows.
    QObject::connect(&model, &ViewModel::changed, section, refresh);
    // Follows changes of the preference made outside this switch. It goes through the model, not
    // the widget, so refresh stays the only place that draws the row.
    observations->observe(RecordingPreferences::loopbackAudioPreferencesChanged, [guard] {
        if (guard)
            guard->set(&ViewModel::loopbackAudioCheckBoxState, checkboxState(RecordingPreferences::enableLoopbackAudio().value()),
                       Property::loopbackAudioCheckBoxState);
    });
    return section;
}

// Builds the language menu, the engine list, an area for the chosen engine's model and, behind a
// flag, the diarization rows. One refresh ties them together; it is told which property changed so
// that the costlier or one-time steps run only for the right ones.
QWidget *transcriptionSection(RootView &root)
{
    ViewModel &model = root.viewModel();
    QPointer<ViewModel> guard(&model);
    QPointer<RootView> rootGuard(&root);
    QPointer<Profile::Model> profile(root.profileModel());
    auto *section = new Section(localizedKey("settings.recording.transcription"));
    section->setObjectName(QStringLiteral("settingsTranscriptionSection"));

    // Languages pass through the picker as integers and are cast back in its callbacks, so the
    // items and each selection have to be given as int.
    QVariantList languages;
    for (ApiLang language : RecordingPage::languageChoices(model))
        languages.append(QVariant::fromValue(int(language)));
    auto *languageRow = new SettingPicker(
            localizedKey("settings.summary.preferred_language.title"), localizedKey("settings.summary.preferred_language.subtitle"),
            int(model.selectedLanguage), languages,
            [](const QVariant &value) { return RecordingPage::languageTitle(ApiLang(value.toInt())); },
            [rootGuard](const QVariant &value) {
                // The menu's choice is recorded first, then the change it makes.
                track({.info = "Select Translation Language", .config = analytics::AppConfig::translation,
                       .action = analytics::UserAction::select});
                if (rootGuard)
                    RecordingPage::languageChanged(*rootGuard, ApiLang(value.toInt()));
            });
    languageRow->setObjectName(QStringLiteral("settingsLanguage"));
    section->addRow(languageRow);
    // A language the engine cannot transcribe gives way to English: a change of language as much
    // as one made in the menu.
    QObject::connect(&model, &ViewModel::languageReplacedByEnglish, section, [] {
        // Only records the event; the menu itself picks up the new language in refresh, which sets
        // the selection from the model.
        track({.info = "Change Language", .config = analytics::AppConfig::translation,
               .action = analytics::UserAction::select, .metadata = code(ApiLang::en)});
    });
    section->addRow(new SettingRow(localizedKey("settings.recording.transcription_provider.title"), std::nullopt, nullptr));

    // The picker gets shownEngine and not the stored engine. Without a profile the key set is
    // empty, so each engine that needs a key shows its badge.
    auto *picker = new TranscriptionEnginePicker(
            {.selection = RecordingPage::shownEngine(model.transcriptionEngine, WhisperModelManager::shared()),
             .keys = profile ? RecordingPage::providerKeys(profile->connectors()) : QSet<Authorized::IntegrationProvider>{},
             .onSelect = [rootGuard](ClientTranscriptionEngine engine) {
                 if (rootGuard)
                     RecordingPage::engineSelected(*rootGuard, engine);
             },
             .onAddToken = [rootGuard](Authorized::IntegrationProvider provider) {
                 if (rootGuard)
                     RecordingPage::providerTokenRequested(*rootGuard, provider);
             }});
    picker->setObjectName(QStringLiteral("settingsEnginePicker"));
    section->addRow(picker);
    // When the list comes on screen: the speech languages and the account's e-mail settings.
    if (model.transcriptionEngine == ClientTranscriptionEngine::appleSpeech) {
        runDetached(loadAnalyzerLanguages(guard));
    }
    // Runs before summarySection is built, because recordingPage adds that section later and its
    // e-mail rows take their starting values from the model.
    if (profile)
        model.applyEmailSettings(profile->user());

    auto *modelArea = new QWidget;
    modelArea->setObjectName(QStringLiteral("settingsModelArea"));
    auto *modelLayout = new QVBoxLayout(modelArea);
    modelLayout->setContentsMargins(0, 0, 0, 0);
    section->addRow(modelArea);
    // Remembers which kind of area is on screen. It is shared because rebuildModelArea is copied
    // into refresh, and refresh into several connections; with a plain value each copy would
    // remember its own kind. It starts empty, so the first call builds the area even for kind 0.
    auto shownArea = std::make_shared<std::optional<int>>();
    auto rebuildModelArea = [guard, rootGuard, modelLayout, shownArea] {
        if (!guard)
            return;
        const ClientTranscriptionEngine engine = guard->transcriptionEngine;
        const bool whisper = RecordingPage::providerOption(engine) == TranscriptionProviderOption::whisper;
        // Whisper chosen without its model: the list offers the download under a line that says
        // what transcribes meanwhile.
        const bool whisperMissing = whisper && !WhisperModelManager::shared().isSelectedModelDownloaded();
        // Kind 0 is an empty area, 1 the Whisper list, 2 the speech model row and 3 the Whisper
        // list under the notice. With whisperSmall chosen, the kind is 3 while the selected model
        // is not downloaded and 1 afterwards.
        const int kind = whisperMissing ? 3 : whisper ? 1 : engine == ClientTranscriptionEngine::appleSpeech ? 2 : 0;
        // Refresh runs on each model change, so an area of the same kind is left standing and its
        // rows are not rebuilt under the user. Only the speech row, if there is one, needs the new
        // language; the Whisper list follows its manager by itself.
        if (*shownArea == kind) {
            if (auto *speech = modelLayout->parentWidget()->findChild<SpeechAnalyzerModelRow *>())
                speech->setLanguageId(code(guard->selectedLanguage));
            return;
        }
        *shownArea = kind;
        // The call can come from a click on a row inside this area. clearLayout takes the rows out
        // now but deletes them on a later turn, so the running click handler keeps its widget, and
        // findChild above no longer meets the old row.
        clearLayout(modelLayout);
        if (kind == 1 || kind == 3) {
            WhisperModelManager &manager = WhisperModelManager::shared();
            if (kind == 3) {
                auto *missing = new QLabel(localizedKey("settings.recording.whisper.not_installed"));
                missing->setObjectName(QStringLiteral("settingsWhisperMissing"));
                missing->setTextFormat(Qt::PlainText);
                missing->setWordWrap(true);
                missing->setContentsMargins(12, 4, 12, 4);
                modelLayout->addWidget(missing);
            }
            // selected is a function so that the list asks for the current variant at each redraw;
            // a plain value would freeze the mark at the variant chosen when the area was built.
            modelLayout->addWidget(new WhisperModelList(
                    {.manager = &manager,
                     .selected = [guard] { return guard ? guard->whisperModel : WhisperModelManager::ModelVariant::base; },
                     .recommended = WhisperModelManager::recommended(),
                     .onSelect = [rootGuard](WhisperModelManager::ModelVariant variant) {
                         if (rootGuard)
                             RecordingPage::whisperModelSelected(*rootGuard, variant);
                     },
                     .onDownload = [rootGuard](WhisperModelManager::ModelVariant variant) {
                         // A first model is taken into use at once: the selection may name a
                         // variant that was never installed (nothing is bundled).
                         RecordingPage::downloadWhisperModel(WhisperModelManager::shared(), variant, [rootGuard, variant] {
                             // Checked when the download ends, not when it starts. With base
                             // selected but never installed, a finished small becomes the
                             // selection; with base installed, small is only added and base stays
                             // in use.
                             if (rootGuard && !WhisperModelManager::shared().isSelectedModelDownloaded())
                                 RecordingPage::whisperModelSelected(*rootGuard, variant);
                         });
                     },
                     .onDelete = [](WhisperModelManager::ModelVariant variant) {
                         WhisperModelManager::shared().deleteModel(variant);
                     }}));
        } else if (kind == 2) {
            // This hands over the starting language only. Later ones go through setLanguageId
            // above, because the kind stays 2 and this line is not reached again.
            modelLayout->addWidget(new SpeechAnalyzerModelRow(SpeechAnalyzerModelManager::shared(), code(guard->selectedLanguage)));
        }
    };
    rebuildModelArea();

    // Both pointers stay null when the diarization flag is off, and speakerNames also when there
    // is no configuration for it. Refresh has to test them before use.
    SettingToggle *diarization = nullptr;
    SpeakerNamesRow *speakerNames = nullptr;
    if (FeatureFlags::isDiarizationEnabled()) {
        diarization = toggle("settings.recording.diarization.title", "settings.recording.diarization.subtitle",
                             model.diarizationEnabled, [guard](CheckboxState state) {
                                 // The handler does not touch the speaker names row: refresh
                                 // passes the new state on to it after the model has changed.
                                 TranscriberDefaults::setDiarizationEnabled(isOn(state));
                                 track({.info = "Toggle Diarization", .action = switchAction(state),
                                        .metadata = QStringLiteral("diarization")});
                                 if (guard)
                                     guard->set(&ViewModel::diarizationEnabled, state, Property::diarizationEnabled);
                             }, "settingsDiarization");
        section->addRow(diarization);
        section->addRow(new VoiceEncoderRow);
        if (SpeakerNamesController::availableConfiguration()) {
            speakerNames = new SpeakerNamesRow(isOn(model.diarizationEnabled));
            section->addRow(speakerNames);
        }
    }

    // The lambda copies the pointers and the guards, and the connections below use the section as
    // their context, so refresh does not run once the rows are gone.
    auto refresh = [guard, profile, languageRow, picker, rebuildModelArea, diarization, speakerNames, rootGuard](Property property) {
        if (!guard)
            return;
        // The choices depend on the engine and on the loaded language codes, so the menu is
        // refilled only for these properties and keeps its items on any other change.
        if (property == Property::transcriptionEngine || property == Property::transcriptionProvider
            || property == Property::speechAnalyzerLanguageCodes) {
            QVariantList items;
            for (ApiLang language : RecordingPage::languageChoices(*guard))
                items.append(QVariant::fromValue(int(language)));
            languageRow->dropdown()->setItems(items);
        }
        // Comes after setItems, so that the selection is looked up in the new list and not in the
        // one just replaced.
        languageRow->dropdown()->setSelection(int(guard->selectedLanguage));
        picker->setSelection(RecordingPage::shownEngine(guard->transcriptionEngine, WhisperModelManager::shared()));
        if (profile)
            picker->setKeys(RecordingPage::providerKeys(profile->connectors()));
        // Called for each property, since the engine, the installed model and the language all
        // matter to the area; it returns early when the kind is the same.
        rebuildModelArea();
        if (diarization)
            diarization->setState(guard->diarizationEnabled);
        if (speakerNames)
            speakerNames->setDiarizationOn(isOn(guard->diarizationEnabled));
        // Tests the property as well as the flag. With the flag alone, any other change made while
        // the alert is open would present it again; with the property alone, clearing the flag
        // would open it.
        if (property == Property::showLanguageLimitAlert && guard->showLanguageLimitAlert && rootGuard) {
            rootGuard->state().presentAlert(localizedKey("settings.recording.language_limit.title"),
                                            localizedKey("settings.recording.language_limit.message"));
        }
    };
    QObject::connect(&model, &ViewModel::changed, section, refresh);
    QObject::connect(&root.state(), &RootState::alertChanged, section, [guard, rootGuard] {
        // Clears the flag once no alert is presented, so that the next language limit starts from
        // false. The resulting change passes refresh without an alert because the flag is then
        // false.
        if (guard && rootGuard && !rootGuard->state().alertItem().isPresented)
            guard->set(&ViewModel::showLanguageLimitAlert, false, Property::showLanguageLimitAlert);
    });
    // Passes transcriptionEngine as the property, so that the language choices are worked out
    // again along with the keys.
    if (profile)
        QObject::connect(profile, &Profile::Model::connectorsChanged, section, [refresh] { refresh(Property::transcriptionEngine); });
    // A model installed, deleted or selected changes which engine really runs.
    QObject::connect(&WhisperModelManager::shared(), &WhisperModelManager::downloadStatesChanged, section,
                     [refresh] { refresh(Property::whisperModel); });
    // The property only steers the branches in refresh. With whisperModel the language menu keeps
    // its items, while the engine mark and the model area are checked again, for example from kind
    // 3 to kind 1 once the selected model is installed.
    QObject::connect(&WhisperModelManager::shared(), &WhisperModelManager::selectedVariantChanged, section,
                     [refresh] { refresh(Property::whisperModel); });
    return section;
}

// Builds the auto-start switch and, where the client settings allow them, the auto-stop and
// meeting detection switches. The settings are read while the section is built, so a later change
// of them adds or removes no row here.
QWidget *automationSection(RootView &root, PageObservations *observations)
{
    ViewModel &model = root.viewModel();
    QPointer<ViewModel> guard(&model);
    QPointer<Profile::Model> profile(root.profileModel());
    auto *section = new Section(localizedKey("settings.recording.automation"));
    section->setObjectName(QStringLiteral("settingsAutomationSection"));
    SettingToggle *autoStart = toggle(
            "settings.recording.autostart.title", "settings.recording.autostart.subtitle",
            model.autoRecordingCheckBoxState,
            [guard, profile](CheckboxState state) {
                // The whole stored record is read and written back with one field changed, so its
                // other values are kept.
                Notifications::Defaults::Autorecording stored = Notifications::Defaults::Autorecording::stored();
                stored.enabled = isOn(state);
                Notifications::Defaults::Autorecording::store(stored);
                // Posted after the record is stored, because the observer below reads the record
                // and not a value carried by the notification.
                Notifications::postAutoRecordingPreferencesChanged();
                track({.info = "Toggle Auto-Recording",
                       .config = analytics::AppConfig::autorecording,
                       .action = switchAction(state),
                       .signedIn = profile});
                if (guard)
                    guard->set(&ViewModel::autoRecordingCheckBoxState, state, Property::autoRecordingCheckBoxState);
            },
            "settingsAutoStart");
    section->addRow(autoStart);
    observations->observe(Notifications::autoRecordingPreferencesChanged, [guard] {
        if (guard)
            guard->set(&ViewModel::autoRecordingCheckBoxState, checkboxState(Notifications::Defaults::Autorecording::stored().enabled),
                       Property::autoRecordingCheckBoxState);
    });
    // Stays null when the setting is off; the redraw below depends on that to skip the row.
    SettingToggle *autoStop = nullptr;
    if (ClientSettings::isAutoStopRecordingEnabled()) {
        autoStop = toggle(
                "settings.recording.autostop.title", "settings.recording.autostop.subtitle",
                model.autoStopCheckBoxState,
                [guard, profile](CheckboxState state) {
                    Notifications::Defaults::setAutoStopRecordingEnabled(isOn(state));
                    track({.info = "Toggle Auto-Stop",
                           .introducedIn = Version(3, 5, 0),
                           .config = analytics::AppConfig::autorecording,
                           .action = switchAction(state),
                           .signedIn = profile});
                    if (guard)
                        guard->set(&ViewModel::autoStopCheckBoxState, state, Property::autoStopCheckBoxState);
                },
                "settingsAutoStop");
        section->addRow(autoStop);
    }
    SettingToggle *detection = nullptr;
    // The row and its observer exist only when there is a detection configuration; without one,
    // detection stays null.
    if (ClientSettings::meetingDetectionConfig()) {
        detection = toggle(
                "settings.recording.meeting_detection.title", "settings.recording.meeting_detection.subtitle",
                model.meetingDetectionCheckBoxState,
                [guard, profile](CheckboxState state) {
                    // Stored first, so that the detector and the observer below find the new value
                    // when the change is announced.
                    meetingDetectionPreference().setValue(isOn(state));
                    MeetingDetector::notifyPreferencesChanged();
                    track({.info = "Toggle Meeting Detection",
                           .config = analytics::AppConfig::meeting_detection,
                           .action = switchAction(state),
                           .signedIn = profile});
                    if (guard)
                        guard->set(&ViewModel::meetingDetectionCheckBoxState, state,
                                   Property::meetingDetectionCheckBoxState);
                },
                "settingsMeetingDetection");
        section->addRow(detection);
        // Takes the value from the detector, so the switch also follows a change made outside this
        // page.
        observations->observe(QStringLiteral("meetingDetectionPreferencesChanged"), [guard] {
            if (guard)
                guard->set(&ViewModel::meetingDetectionCheckBoxState, checkboxState(MeetingDetector::detectionPreference()),
                           Property::meetingDetectionCheckBoxState);
        });
    }
    // One handler redraws all the switches on any change, without looking at the property.
    // Auto-start exists in each case; the other two are tested because their rows are optional.
    QObject::connect(&model, &ViewModel::changed, section, [guard, autoStart, autoStop, detection] {
        if (!guard)
            return;
        autoStart->setState(guard->autoRecordingCheckBoxState);
        if (autoStop)
            autoStop->setState(guard->autoStopCheckBoxState);
        if (detection)
            detection->setState(guard->meetingDetectionCheckBoxState);
    });
    return section;
}

// Builds the rows whose values belong to the account. Each follows the same steps: set the model
// at once so the row responds, send the single field, record the event, and on a refusal write the
// account's value back into the model.
QWidget *summarySection(RootView &root)
{
    ViewModel &model = root.viewModel();
    QPointer<ViewModel> guard(&model);
    QPointer<RootView> rootGuard(&root);
    QPointer<Profile::Model> profile(root.profileModel());
    auto *section = new Section(localizedKey("settings.recording.summary"));
    section->setObjectName(QStringLiteral("settingsSummarySection"));
    // Looks in the model first, then in the signed-in user's settings, and falls back to short_. A
    // model without a value and an account set to medium show medium; with no profile either, the
    // row shows short.
    const auto shownLength = [guard, profile] {
        std::optional<Authorized::SummaryLength> length = guard ? guard->summaryLength : std::nullopt;
        if (!length && profile)
            length = profile->user().settings.summaryLength;
        // Returned as int because the picker compares its selection with items given as int.
        return int(length.value_or(Authorized::SummaryLength::short_));
    };
    using L = Authorized::SummaryLength;
    auto *length = new SettingPicker(
            localizedKey("settings.summary.length.title"), localizedKey("settings.summary.length.subtitle"), shownLength(),
            {int(L::short_), int(L::medium), int(L::long_)},
            [](const QVariant &value) { return summaryLengthTitle(L(value.toInt())); },
            [rootGuard](const QVariant &value) {
                if (!rootGuard)
                    return;
                const L chosen = L(value.toInt());
                rootGuard->viewModel().set(&ViewModel::summaryLength, std::optional(chosen), Property::summaryLength);
                // Only the changed field is filled in, which matches the field name that
                // sendAccountField uses for its queue.
                Authorized::UpdateProfileRequest request;
                request.recordingSummaryLength = chosen;
                sendAccountField(*rootGuard, QStringLiteral("recordingSummaryLength"), request,
                                 [](ViewModel &model, const Authorized::MurvaneUser &account) {
                                     // Restores what the account holds, not what the row showed
                                     // before the click; the two can differ if the setting was
                                     // changed elsewhere.
                                     model.set(&ViewModel::summaryLength, account.settings.summaryLength, Property::summaryLength);
                                 });
                track({.info = "Change Summary Length",
                       .config = analytics::AppConfig::summary_length,
                       .metadata = murvane::rawValue(chosen),
                       .signedIn = rootGuard->profileModel()});
            });
    length->setObjectName(QStringLiteral("settingsSummaryLength"));
    section->addRow(length);

    SettingToggle *email = toggle("settings.summary.private_summary_email.title", "settings.summary.private_summary_email.subtitle",
                                  model.summaryEmail, [rootGuard](CheckboxState state) {
                                      if (!rootGuard)
                                          return;
                                      // Set before the request, so the switch does not wait for
                                      // the account. The redraw at the end of this method reads
                                      // the model, and without this line it could turn the switch
                                      // back.
                                      rootGuard->viewModel().set(&ViewModel::summaryEmail, state, Property::summaryEmail);
                                      Authorized::UpdateProfileRequest request;
                                      request.summaryEmail = isOn(state);
                                      sendAccountField(*rootGuard, QStringLiteral("summaryEmail"), request,
                                                       [](ViewModel &model, const Authorized::MurvaneUser &account) {
                                                           // The account holds a bool and the model a
                                                           // CheckboxState, so the value is converted here, the
                                                           // opposite way to isOn in the request above.
                                                           model.set(&ViewModel::summaryEmail, checkboxState(account.settings.summaryEmail),
                                                                     Property::summaryEmail);
                                                       });
                                      track({.info = "Toggle Summary Email",
                                             .config = analytics::AppConfig::summary_email,
                                             .action = switchAction(state),
                                             .signedIn = rootGuard->profileModel()});
                                  }, "settingsSummaryEmail");
    section->addRow(email);

    using P = Authorized::ParticipantsEmail;
    auto *participants = new SettingPicker(
            localizedKey("settings.recording.participants_email.title"), localizedKey("settings.recording.participants_email.hint"),
            int(model.participantsEmail), {int(P::off), int(P::internal), int(P::everyone)},
            [](const QVariant &value) { return participantsTitle(P(value.toInt())); },
            [rootGuard](const QVariant &value) {
                if (!rootGuard)
                    return;
                const P chosen = P(value.toInt());
                // Choosing the value that is already set ends here, with no request and no event.
                // The test has to come before the model is changed, or it would match each time.
                if (chosen == rootGuard->viewModel().participantsEmail)
                    return;
                rootGuard->viewModel().set(&ViewModel::participantsEmail, chosen, Property::participantsEmail);
                Authorized::UpdateProfileRequest request;
                request.participantsEmail = chosen;
                sendAccountField(*rootGuard, QStringLiteral("participantsEmail"), request,
                                 [](ViewModel &model, const Authorized::MurvaneUser &account) {
                                     // Goes through the model, so the menu follows by the redraw
                                     // below and needs no pointer in this callback.
                                     model.set(&ViewModel::participantsEmail, account.settings.participantsEmail,
                                               Property::participantsEmail);
                                 });
                track({.info = "Change Participants Email",
                       .introducedIn = Version(4, 0, 0),
                       .config = analytics::AppConfig::participants_summary_email,
                       .metadata = murvane::rawValue(chosen), // "none" for off
                       .signedIn = rootGuard->profileModel()});
            });
    participants->setObjectName(QStringLiteral("settingsParticipantsEmail"));
    section->addRow(participants);

    SettingToggle *recaps = toggle("settings.summary.recaps.title", "settings.summary.recaps.subtitle", model.recapsEnabled,
                                   [rootGuard](CheckboxState state) {
                                       if (!rootGuard)
                                           return;
                                       // The same order as for the summary e-mail: the model
                                       // first, then the account, then the event.
                                       rootGuard->viewModel().set(&ViewModel::recapsEnabled, state, Property::recapsEnabled);
                                       Authorized::UpdateProfileRequest request;
                                       request.recapsEnabled = isOn(state);
                                       sendAccountField(*rootGuard, QStringLiteral("recapsEnabled"), request,
                                                        [](ViewModel &model, const Authorized::MurvaneUser &account) {
                                                            model.set(&ViewModel::recapsEnabled, checkboxState(account.settings.recapsEnabled),
                                                                      Property::recapsEnabled);
                                                        });
                                       track({.info = "Toggle Recaps",
                                              .introducedIn = Version(3, 3, 0),
                                              .config = analytics::AppConfig::recaps,
                                              .action = switchAction(state),
                                              .signedIn = rootGuard->profileModel()});
                                   }, "settingsRecaps");
    section->addRow(recaps);

    // The section owns the rows and is the context of the connection, so the raw pointers captured
    // here are not used after it is deleted.
    QObject::connect(&model, &ViewModel::changed, section, [guard, length, shownLength, email, participants, recaps] {
        if (!guard)
            return;
        // Uses the same lookup as when the row was built, so a length missing from the model still
        // shows the account's value after each change.
        length->dropdown()->setSelection(shownLength());
        email->setState(guard->summaryEmail);
        participants->dropdown()->setSelection(int(guard->participantsEmail));
        recaps->setState(guard->recapsEnabled);
    });
    return section;
}

} // namespace RecordingPageParts

// Stacks the four sections in their order on screen. Transcription has to stay ahead of summary,
// because it loads the account's e-mail settings into the model that summary starts from.
QWidget *recordingPage(RootView &root)
{
    QWidget *page = pageColumn();
    page->setObjectName(QStringLiteral("settingsRecordingPage"));
    // A child of the page, so the observations end together with it. It is created before the
    // sections because two of them register with it while they are built.
    auto *observations = new PageObservations(page);
    // The cast relies on pageColumn giving its page a QVBoxLayout; another layout type there would
    // make it invalid.
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    // Replaces the spacing of 0 set by pageColumn with a gap of 16 between the sections.
    layout->setSpacing(16);
    layout->addWidget(captureSection(root, observations));
    layout->addWidget(transcriptionSection(root));
    layout->addWidget(automationSection(root, observations));
    layout->addWidget(summarySection(root));
    // Takes the height left over, so the sections stay together at the top of the page.
    layout->addStretch(1);
    return page;
}

} // namespace murvane::Settings
