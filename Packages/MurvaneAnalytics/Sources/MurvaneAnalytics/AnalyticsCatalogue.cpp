// The catalogue's builders: each turns its inputs into the shared property block and an event.
#include "MurvaneAnalytics/AnalyticsCatalogue.h"

#include "MurvaneAnalytics/AnalyticsEnvironment.h"
#include "MurvaneDefaults/UserDefaults.h"

namespace murvane {

namespace analyticscatalogue_detail {

using namespace analytics;

// The property map of one event. Only present values are written, so an absent input never
// reaches the service, neither as null nor as empty text.
class Block
{
public:
    // Writes both meta properties without a check, so every block starts with them and a builder
    // only adds to that.
    explicit Block(const Meta &meta)
    {
        m_properties.insert(QStringLiteral("meta.info"), meta.info);
        m_properties.insert(QStringLiteral("meta.introduced_in"), introducedInText(meta.introducedIn));
    }

    // Picked for optional arguments. Template deduction doesn't look through conversions, so a
    // plain value never lands here and goes to the QVariant overload instead.
    template<typename T>
    void set(const QString &key, const std::optional<T> &value)
    {
        // An absent value leaves the map as it is. It does not clear a value that was set earlier
        // under the same key; remove is there for that.
        if (!value)
            return;
        // Enums with a table are stored as their raw text, so the numbering of the enumerators
        // never leaves the program. Other types keep their own type inside the QVariant, so a
        // number stays a number.
        if constexpr (HasEnumTable<T>)
            m_properties.insert(key, rawValue(*value));
        else
            m_properties.insert(key, QVariant::fromValue(*value));
    }
    // Has no presence check and writes what it is given. Callers holding a plain enum pass it
    // through rawValue first, because the conversion to text happens only in the optional
    // overload.
    void set(const QString &key, const QVariant &value) { m_properties.insert(key, value); }

    // One placement fills both "screen" and "placement".
    void placement(const std::optional<Placement> &placement)
    {
        set(QStringLiteral("screen"), placement);
        set(QStringLiteral("placement"), placement);
    }
    // Spreads a failure over up to three keys. The message is written whenever there is a failure;
    // the code and the name only if they are set.
    void failure(const std::optional<AnalyticsFailure> &failure)
    {
        if (!failure)
            return;
        m_properties.insert(QStringLiteral("error"), failure->message);
        // The code is sent as decimal text, so 404 becomes "404".
        if (failure->code)
            m_properties.insert(QStringLiteral("error_code"), QString::number(*failure->code));
        if (failure->name)
            m_properties.insert(QStringLiteral("error_name"), *failure->name);
    }
    void calendarEvent(const std::optional<CalendarEvent> &event)
    {
        if (!event)
            return;
        m_properties.insert(QStringLiteral("calendar_event_id"), event->eventIdentifier);
        // The cast fixes the property's type as int, whatever integer type size() returns.
        m_properties.insert(QStringLiteral("calendar_event_attendees"), int(event->attendees.size()));
        // One entry for each conference, in the event's order and with repeats kept, so two
        // conferences of types a and b give "a|b". Without conferences the key is still written,
        // with an empty string.
        QStringList types;
        for (const auto &conference : event->conferenceData)
            types.append(ConferenceDataTypes::rawValue(conference.type()));
        m_properties.insert(QStringLiteral("calendar_event_conference"), types.join(QLatin1Char('|')));
    }
    // Uses keys of its own, so that the recording's placement can stand beside the "placement"
    // that the builder has already set. The feature held in DeeplinkAnalytics is not written here.
    void deeplink(const std::optional<DeeplinkAnalytics> &analytics)
    {
        if (!analytics)
            return;
        set(QStringLiteral("recording_placement"), analytics->placement);
        set(QStringLiteral("recording_detected_app"), analytics->detectedApp);
    }
    // Stores a count as text, where set would keep it as an int. Zero is a present value and gives
    // "0"; only an empty optional is skipped.
    void decimal(const QString &key, const std::optional<int> &count)
    {
        if (count)
            m_properties.insert(key, QString::number(*count));
    }
    void provider(const std::optional<Authorized::IntegrationProvider> &provider)
    {
        if (provider)
            m_properties.insert(QStringLiteral("provider"), rawValue(*provider));
    }
    // Removing a key that isn't in the map does nothing, so callers needn't test for it.
    void remove(const QString &key) { m_properties.remove(key); }

    // Moves the map out, so this must be the last use of the block. The builders call it while
    // constructing the event, after their last property.
    QVariantMap take() { return std::move(m_properties); }

private:
    // Holds one value per key, so a later insert replaces an earlier one. The order of calls in a
    // builder matters only where two of them write the same key.
    QVariantMap m_properties;
};

// Keys shared by several builders. This text is what ends up in the event, so changing a constant
// renames the property in each builder that uses it.
const QString kFeature = QStringLiteral("feature");
const QString kTab = QStringLiteral("tab");
const QString kAction = QStringLiteral("action");
const QString kRecordingId = QStringLiteral("recording_id");
const QString kMetadata = QStringLiteral("metadata");
const QString kDuration = QStringLiteral("duration");
const QString kAppConfig = QStringLiteral("app_config");
const QString kStealth = QStringLiteral("stealth");

// Adds the microphone to a finished event, after the block has been emptied into it. The calendar,
// menubar and reminder events use it, and of the three appRecording overloads only the one taking
// AppRecording.
AnalyticsEvent withMicrophone(AnalyticsEvent event)
{
    return event.mapProperties([](QVariantMap properties) { return withMicrophoneName(std::move(properties)); });
}

} // namespace analyticscatalogue_detail

using namespace analyticscatalogue_detail;

// Builds the usual semantic version text. Version 1.4.0 with prerelease identifiers beta and 2 and
// build identifier 77 gives "1.4.0-beta.2+77"; with both lists empty it is just "1.4.0", with no
// stray dash or plus.
QString analytics::introducedInText(const Version &version)
{
    QString text = QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
    if (!version.prereleaseIdentifiers.isEmpty())
        text += QLatin1Char('-') + version.prereleaseIdentifiers.join(QLatin1Char('.'));
    if (!version.buildMetadataIdentifiers.isEmpty())
        text += QLatin1Char('+') + version.buildMetadataIdentifiers.join(QLatin1Char('.'));
    return text;
}

analytics::DeeplinkAnalytics
analytics::DeeplinkAnalytics::fromDeeplinkParameters(const std::optional<QString> &placement,
                                                     const std::optional<QString> &feature,
                                                     const std::optional<QString> &detectedApp)
{
    // Starts empty, and each parameter fills only its own field. Placement and feature have to
    // match a raw value of their enum, so unknown text leaves the field empty instead of failing
    // the whole link, while detectedApp is free text and is passed on as it came.
    DeeplinkAnalytics result;
    if (placement)
        result.placement = fromRaw<Placement>(*placement);
    if (feature)
        result.feature = fromRaw<AppFeature>(*feature);
    result.detectedApp = detectedApp;
    return result;
}

QVariantMap analytics::withMicrophoneName(QVariantMap properties)
{
    // The name is asked for each time an event is built, so it reflects the selection at that
    // moment. Without a name, or with an empty one, the map comes back unchanged; otherwise a
    // microphone_name already in it is replaced.
    if (auto name = AnalyticsEnvironment::shared().selectedMicrophoneName(); name && !name->isEmpty())
        properties.insert(QStringLiteral("microphone_name"), *name);
    return properties;
}

QVariantMap analytics::withMicEngine(QVariantMap properties, const QString &engine, const QString &outputRoute)
{
    // Both values are written without a check, even when empty, and replace earlier ones under
    // these keys.
    properties.insert(QStringLiteral("mic_engine"), engine);
    properties.insert(QStringLiteral("output_route"), outputRoute);
    return properties;
}

analytics::PermissionStatuses analytics::permissionStatuses()
{
    const AnalyticsEnvironment &environment = AnalyticsEnvironment::shared();
    // The audio tap is the odd one out: its state is read from a stored setting, while the other
    // three permissions are asked of the environment.
    const UserDefaultsValue<bool> audioTap("systemAudioTapPermission", "recordings", false);
    // The sources answer only yes or no, so a permission that was never requested is reported as
    // denied, just like one that was refused.
    auto status = [](bool granted) { return granted ? PermissionStatus::granted : PermissionStatus::denied; };
    return {
            {Permission::microphone, status(environment.isMicrophoneAuthorized())},
            {Permission::audio_tap, status(audioTap.value())},
            {Permission::calendar, status(environment.hasCalendarAccess())},
            {Permission::notifications, status(environment.areNotificationsAuthorized())},
    };
}

AnalyticsEvent AnalyticsEvent::appAccount(const analytics::AppAccount &input)
{
    // The builders below share this pattern: the block starts from the meta data, each input field
    // is offered to it, and absent ones drop out. A new field therefore needs just one more set
    // call and no test for presence.
    Block block(input.meta);
    block.set(kFeature, input.feature);
    block.placement(input.placement);
    block.set(kTab, input.tab);
    block.set(QStringLiteral("auth_method"), input.authMethod);
    block.set(kAction, input.action);
    block.set(kMetadata, input.metadata);
    block.failure(input.failure);
    // The user goes to the event as a separate argument and not into the property map. Only this
    // builder and appConfiguration pass one.
    return AnalyticsEvent(QStringLiteral("app_account"), block.take(), input.user);
}

AnalyticsEvent AnalyticsEvent::appNavigation(const analytics::AppNavigation &input)
{
    Block block(input.meta);
    block.set(kFeature, input.feature);
    block.placement(input.placement);
    block.set(kTab, input.tab);
    block.set(kAction, input.action);
    block.set(kRecordingId, input.recordingId);
    block.set(QStringLiteral("onboarding_step"), input.onboardingStep);
    block.set(QStringLiteral("onboarding_step_index"), input.onboardingStepIndex);
    block.set(QStringLiteral("quiz_answer"), input.quizAnswer);
    block.set(kMetadata, input.metadata);
    // Adds one property per entry, its key being "permission_" followed by the permission's raw
    // value. An empty map adds nothing, so events that don't report permissions need no special
    // case. Both enums are plain values here, hence the rawValue calls.
    for (const auto &[permission, status] : input.permissionStatuses)
        block.set(QStringLiteral("permission_") + rawValue(permission), rawValue(status));
    return AnalyticsEvent(QStringLiteral("app_navigation"), block.take());
}

AnalyticsEvent AnalyticsEvent::appCalendar(const analytics::AppCalendar &input)
{
    Block block(input.meta);
    block.set(kFeature, input.feature);
    block.placement(input.placement);
    block.set(kAction, input.action);
    block.set(QStringLiteral("message"), input.message);
    // Expands the event into its id, attendee count and conference types; the event object itself
    // is not stored in the map.
    block.calendarEvent(input.calendarEvent);
    return withMicrophone(AnalyticsEvent(QStringLiteral("app_celendar"), block.take()));
}

AnalyticsEvent AnalyticsEvent::appConfiguration(const analytics::AppConfiguration &input)
{
    Block block(input.meta);
    block.placement(input.placement);
    block.set(kTab, input.tab);
    block.set(QStringLiteral("permission"), input.permission);
    block.set(kAppConfig, input.appConfig);
    block.set(kAction, input.action);
    block.provider(input.provider);
    block.set(kMetadata, input.metadata);
    block.failure(input.failure);
    return AnalyticsEvent(QStringLiteral("app_configuration"), block.take(), input.user);
}

AnalyticsEvent AnalyticsEvent::appTemplate(const analytics::AppTemplate &input)
{
    Block block(input.meta);
    block.placement(input.placement);
    block.set(kAction, input.action);
    // These three counts go through decimal and are sent as text, unlike characters and messages
    // in appChat, which keep their own type. Switching between set and decimal changes the type of
    // the property that is sent.
    block.decimal(QStringLiteral("events"), input.events);
    block.decimal(QStringLiteral("words"), input.words);
    block.decimal(QStringLiteral("tags"), input.tags);
    block.failure(input.failure);
    return AnalyticsEvent(QStringLiteral("app_template"), block.take());
}

AnalyticsEvent AnalyticsEvent::appChat(const analytics::AppChat &input)
{
    Block block(input.meta);
    block.set(kFeature, input.feature);
    block.placement(input.placement);
    block.set(kAction, input.action);
    block.set(kRecordingId, input.recordingId);
    block.set(kDuration, input.duration);
    // Adds recording_placement beside the screen and placement set above, so the place of the chat
    // and that of the recording remain separate.
    block.deeplink(input.deeplinkAnalytics);
    block.set(QStringLiteral("collapsed"), input.collapsed);
    block.set(QStringLiteral("characters"), input.characters);
    block.set(QStringLiteral("messages"), input.messages);
    block.set(kMetadata, input.metadata);
    block.failure(input.failure);
    return AnalyticsEvent(QStringLiteral("app_chat"), block.take());
}

AnalyticsEvent AnalyticsEvent::appAnnouncement(const analytics::AppAnnouncement &input)
{
    Block block(input.meta);
    block.placement(input.placement);
    block.set(QStringLiteral("banner"), input.banner);
    block.set(QStringLiteral("banner_id"), input.bannerId);
    block.set(kAction, input.action);
    block.set(kMetadata, input.metadata);
    return AnalyticsEvent(QStringLiteral("app_announcement"), block.take());
}

AnalyticsEvent AnalyticsEvent::appDeeplink(const analytics::AppDeeplink &input)
{
    Block block(input.meta);
    // The kind of link is a plain value and not optional, so this event always has a "deeplink"
    // property.
    block.set(QStringLiteral("deeplink"), rawValue(input.deeplink));
    block.set(kMetadata, input.metadata);
    return AnalyticsEvent(QStringLiteral("app_deeplink"), block.take());
}

AnalyticsEvent AnalyticsEvent::appRecording(const analytics::AppRecording &input)
{
    Block block(input.meta);
    block.set(kFeature, input.feature);
    block.placement(input.placement);
    block.set(kAction, input.action);
    block.set(kRecordingId, input.recordingId);
    // The property is named for the configuration, but its value is the language of a reanalysis,
    // so it is absent when the input has none.
    block.set(QStringLiteral("config_language"), input.reanalysisLanguage);
    block.provider(input.provider);
    block.set(kDuration, input.duration);
    block.set(QStringLiteral("transcriber_engine"), input.transcriptionEngine);
    block.set(QStringLiteral("transcriber_user_selection"), input.transcriberUserSelection);
    block.set(QStringLiteral("latency"), input.latency);
    block.set(kStealth, input.stealth);
    block.set(kMetadata, input.metadata);
    block.failure(input.failure);
    return withMicrophone(AnalyticsEvent(QStringLiteral("app_recording"), block.take()));
}

// Chosen by its input type, and sent under the same event name as the other two overloads. What
// sets it apart is the fixed audio_upload feature, so that line must stay if these events are to
// be told from other recordings. It sets no placement and no microphone name.
AnalyticsEvent AnalyticsEvent::appRecording(const analytics::UploadLoss &input)
{
    Block block(input.meta);
    block.set(kFeature, rawValue(AppFeature::audio_upload));
    block.set(kAction, rawValue(input.action));
    block.set(kRecordingId, input.recordingId);
    block.set(kDuration, input.duration);
    block.failure(input.failure);
    block.set(QStringLiteral("chunks_lost"), input.chunksLost);
    block.set(QStringLiteral("final_chunk_lost"), input.finalChunkLost);
    block.set(QStringLiteral("media_lost"), input.mediaLost);
    block.set(QStringLiteral("pending_uploads"), input.pendingUploads);
    return AnalyticsEvent(QStringLiteral("app_recording"), block.take());
}

AnalyticsEvent AnalyticsEvent::appRecording(const analytics::SpeakerNames &input)
{
    Block block(input.meta);
    block.set(kFeature, rawValue(AppFeature::speaker_names));
    // A fixed placement, which fills both "screen" and "placement" since it goes through the
    // block's helper.
    block.placement(Placement::recording);
    block.set(kAction, rawValue(input.action));
    block.set(kRecordingId, input.recordingId);
    block.set(kMetadata, input.metadata);
    // Has to come last, because the extra properties override what was set above. A key with a
    // value replaces the earlier one, and a key without a value deletes it: an entry "placement"
    // with no value leaves only "screen". Even the meta properties can be changed or dropped this
    // way.
    for (const auto &[key, value] : input.extraProperties) {
        if (value)
            block.set(key, *value);
        else
            block.remove(key);
    }
    return AnalyticsEvent(QStringLiteral("app_recording"), block.take());
}

AnalyticsEvent AnalyticsEvent::appWalkthrough(const analytics::AppWalkthrough &input)
{
    Block block(input.meta);
    block.set(QStringLiteral("walkthrough_block"), input.block);
    block.set(QStringLiteral("walkthrough_step_index"), input.stepIndex);
    block.set(QStringLiteral("walkthrough_anchor"), input.anchor);
    // The action is required for this event, so it is converted here and written without a
    // presence check.
    block.set(kAction, rawValue(input.action));
    return AnalyticsEvent(QStringLiteral("app_walkthrough"), block.take());
}

AnalyticsEvent AnalyticsEvent::appMenubar(const analytics::AppMenubar &input)
{
    Block block(input.meta);
    block.placement(Placement::menubar);
    block.set(QStringLiteral("menubar_item"), input.menubarItem);
    block.set(kAppConfig, input.appConfig);
    block.set(kAction, input.action);
    block.set(kRecordingId, input.recordingId);
    // The text comes from ConferenceDataTypes::rawValue, the same function calendarEvent uses, and
    // not from the rawValue that set calls. That is why presence is tested by hand; the
    // dereference needs the test.
    if (input.vcPlatform)
        block.set(QStringLiteral("vc_platform"), ConferenceDataTypes::rawValue(*input.vcPlatform));
    block.set(kDuration, input.duration);
    block.set(kStealth, input.stealth);
    block.calendarEvent(input.calendarEvent);
    return withMicrophone(AnalyticsEvent(QStringLiteral("app_menubar"), block.take()));
}

AnalyticsEvent AnalyticsEvent::appReminder(const analytics::AppReminder &input)
{
    Block block(input.meta);
    block.set(kFeature, input.feature);
    block.placement(input.placement);
    block.set(kAction, input.action);
    block.set(kDuration, input.duration);
    block.deeplink(input.deeplinkAnalytics);
    block.set(kMetadata, input.metadata);
    // The calendar keys have their own prefix, so they don't collide with the reminder's own
    // properties. The microphone name is then added to the finished event.
    block.calendarEvent(input.calendarEvent);
    return withMicrophone(AnalyticsEvent(QStringLiteral("app_reminder"), block.take()));
}

AnalyticsEvent AnalyticsEvent::apiCalled(const analytics::ApiCall &input)
{
    Block block(input.meta);
    block.set(QStringLiteral("api_method"), input.apiMethod);
    block.set(QStringLiteral("auth_method"), input.authMethod);
    block.set(kRecordingId, input.recordingId);
    block.set(QStringLiteral("vc_platform"), input.vcPlatform);
    block.set(QStringLiteral("recording_last_chunk"), input.isLastChunk);
    block.set(QStringLiteral("latency"), input.latency);
    // Adds the error keys only for a call that failed, so a successful one carries no "error"
    // property at all.
    block.failure(input.failure);
    return AnalyticsEvent(QStringLiteral("api_called"), block.take());
}

void analytics::trackOnboardingScene(const Meta &meta, const QString &step, int index)
{
    // Builds the event and sends it at once through track(), whereas the builders above only
    // return theirs. Fields not named here stay empty and are left out. C++ requires these
    // initialisers in the order the members are declared, so reordering AppNavigation breaks this
    // call. The permissions are read afresh each time, so successive steps can show a permission
    // being granted on the way.
    AnalyticsEvent::appNavigation({.meta = meta,
                                   .placement = Placement::onboarding,
                                   .action = UserAction::show,
                                   .onboardingStep = step,
                                   .onboardingStepIndex = index,
                                   .permissionStatuses = permissionStatuses()})
            .track();
}

} // namespace murvane
