// The event catalogue: the shared property block, the vocabularies whose raw values the analytics
// service receives, and the inputs of each family's builder (AnalyticsEvent::appAccount and the
// others). Absent inputs leave their keys out; nothing is ever sent as null or empty text.
#pragma once

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/AnalyticsFailure.h"
#include "MurvaneCore/ConferenceData.h"
#include "MurvaneCore/Version.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QHash>

#include <map>
#include <optional>

namespace murvane::analytics {

// Where in the app something happened, as opposed to AppTab, which several builder inputs carry
// beside it. The two share names such as home, recording and settings, and the scoped enums stop
// one being passed for the other. Values are numbered by position, home 0 to recaps 17, so
// inserting one in the middle renumbers those after it. The text is paired by name in the table at
// the end of the header and does not move with the numbers.
enum class Placement : int {
    home,
    onboarding,
    main,
    recordings,
    templates,
    recording,
    calendar,
    settings,
    menubar,
    chat,
    copilot,
    reminder,
    notification,
    widget,
    permissions,
    general_chat,
    folders,
    recaps
};

// Each enumerator needs its own entry in the AppTab table below, since the text is written there
// by hand and not taken from the name. "recordings" and "recording" are separate tabs that differ
// by one letter, and the same pair exists in Placement, so check which of the two a call site
// means.
enum class AppTab : int {
    home,
    recordings,
    recording,
    events,
    templates,
    settings,
    profile,
    handbook,
    updates,
    join_community,
    contact_support,
    account,
    calendar,
    notifications,
    integrations,
    appearance,
    connections,
    summary,
    notes,
    transcript,
    chat,
    general,
    folders,
    recaps,
    storage
};

// export_, continue_ and delete_ end in an underscore because the bare words are C++ keywords.
// Their table entries drop it, so the text is "export", "continue" and "delete". Near synonyms are
// distinct values here: start and begin, stop and finish, or close, dismiss and cancel are not
// interchangeable, and swapping one for another changes the text that stands for the action.
enum class UserAction : int {
    open,
    close,
    copy,
    export_,
    start,
    stop,
    begin,
    finish,
    submit,
    dismiss,
    success,
    fail,
    ok,
    continue_,
    enable,
    disable,
    show,
    forward,
    backward,
    skip,
    grant,
    deny,
    select,
    cancel,
    convert,
    track,
    create,
    delete_,
    edit,
    send,
    long_tap,
    hover,
    join,
    keep,
    snooze,
    snooze_2h
};

// Some opposites are two features, such as chat_mute and chat_unmute, chat_pin and chat_unpin, or
// audio_play and audio_pause. Others, such as autorecording and meeting_detection, have one name,
// so their direction has to come from a separate UserAction like enable or disable. template_
// carries the underscore because template is a keyword, and its text is "template". These texts
// are also what a deep link's feature parameter is matched against, so renaming one affects
// incoming links as well as outgoing events.
enum class AppFeature : int {
    login,
    logout,
    quit,
    delete_account,
    copy_token,
    copy_uid,
    app_review,
    tracking,
    app_configure,
    permissions,
    recording_mark_seen,
    recording_search,
    recording_start,
    recording_stop,
    recording_add_tag,
    recording_export,
    recording_delete,
    recording_share,
    recording_edit,
    recording_reanalyse,
    recording_merge,
    recording_copy,
    recording_copy_text,
    transcript_copy,
    transcript_copy_all,
    transcript_speaker_create,
    transcript_speaker_change,
    transcript_speaker_rename,
    transcript_speaker_invitee,
    summary_category,
    summary_topic,
    summary_task,
    summary_copy,
    summary_copy_text,
    summary_task_export,
    template_,
    audio_play,
    audio_pause,
    audio_forward,
    audio_backward,
    audio_drag_slider,
    audio_download,
    audio_delete,
    audio_retention,
    audio_upload,
    chat_join_meeting,
    chat_mute,
    chat_unmute,
    chat_pace,
    chat_volume,
    chat_minutes,
    chat_resize,
    chat_pin,
    chat_unpin,
    chat_message,
    chat_keyboard,
    chat_reset,
    chat_command,
    chat_category,
    chat_mode,
    chat_model,
    chat_link,
    chat_prep_notes,
    copilot_notch,
    meeting_detection,
    autorecording,
    diarization,
    audio_import,
    speaker_names,
    home,
    home_setup,
    home_tip,
    home_ask
};

// The order declared here is also the iteration order of PermissionStatuses, because std::map
// sorts its keys by the enum's numeric value: microphone first, accessibility last.
enum class Permission : int { microphone, audio_tap, calendar, notifications, accessibility };
// granted is the zero value, so indexing a PermissionStatuses map with operator[] for a permission
// it does not hold inserts that permission as granted. Read such a map with find or at, and treat
// a permission that is not in it as unknown and not as denied.
enum class PermissionStatus : int { granted, denied };

// The setting an event is about, used by both AppConfiguration and AppMenubar. The enum names the
// setting only; the value chosen for it has no place here and must travel in another field.
// autorecording, meeting_detection and loopback also exist in MenubarItem, where they name the
// menu entry and not the setting.
enum class AppConfig : int {
    user_occupation,
    autorecording,
    meeting_detection,
    loopback,
    recording_while_locked,
    summary_length,
    audio_retention,
    translation,
    copilot_mode,
    summary_email,
    participants_summary_email,
    recaps,
    transcription_provider,
    whisper_model,
    copilot_style,
    transcription_engine_used,
    menubar_events,
    events_appearance,
    merge_events,
    event_name_length,
    events_range,
    include_allday_events,
    specific_calendar,
    all_notifications,
    analysis_completion,
    ongoing_events,
    integration,
    ai_assistant,
    theme,
    palette,
    font_family,
    font_size,
    check_for_updates,
    beta_updates,
    launch_at_login
};

// The menu bar's own vocabulary, which AppMenubar uses in place of AppFeature. The wording differs
// between the two: starting a recording is start_recording here but recording_start in AppFeature,
// so the same act has different text depending on the family that reports it.
// start_recording_stealth is an entry of its own, beside the separate stealth flag in AppMenubar.
enum class MenubarItem : int {
    open_app,
    focus_copilot,
    open_settings,
    logout,
    quit,
    restart_onboarding,
    start_recording,
    join_meeting,
    start_recording_stealth,
    stop_recording,
    toggle_stealth_mode,
    open_event,
    dismiss_event,
    open_event_calendar,
    open_event_maps,
    screen_recording_permission,
    community,
    linkedin,
    twitter,
    instagram,
    about,
    handbook,
    update,
    autorecording,
    meeting_detection,
    loopback,
    change_microphone,
    drop_snooze,
    copilot_screen
};

// The category of a banner only. Which banner it was goes in AppAnnouncement's bannerId, so two
// banners of one kind can still be told apart.
enum class BannerKind : int { marketing, system, permission, update };
// AppDeeplink holds this directly and not in an optional, so there is no value for an unknown
// link. A new kind of link needs an enumerator and a table entry before it can be reported.
enum class DeeplinkKind : int { toggle_recording, reminder };
// Separate from UserAction although show and skip occur in both: next and complete exist only
// here, and the nearest UserAction words are forward and finish. The underlying type is int even
// without being written, as for any scoped enum.
enum class WalkthroughAction { show, next, skip, complete };

// Every event's shared block: the readable action text and the version that introduced it.
struct Meta
{
    // Free text with no vocabulary behind it. Two call sites that word the same action differently
    // produce different values, and the compiler cannot notice.
    QString info;
    // Kept as a Version and turned into text by introducedInText. With its documented format,
    // version 1.2.3 with prerelease "beta" and build "45" reads "1.2.3-beta+45". It belongs to the
    // event and not to the running app, so it stays as it is when the app's own version goes up.
    Version introducedIn;
};

// Where a flow started from outside the main window began.
struct DeeplinkAnalytics
{
    // Each of the three fields can be absent on its own, so one unknown value does not discard the
    // others. For example, placement "widget" with feature "sidebar" leaves Placement::widget set
    // and the feature absent, because "sidebar" is not in the AppFeature table.
    std::optional<Placement> placement;
    // Matching goes by the table text and not the C++ name, so a link has to say "template" to
    // reach AppFeature::template_.
    std::optional<AppFeature> feature;
    // Unlike the two fields above, this has no vocabulary to be checked against and stays plain
    // text. The deep link parameter behind it is plural, yet it is held here as one string and not
    // as a list.
    std::optional<QString> detectedApp;

    // From the deep link's "analytics_placement", "analytics_feature" and "analytics_detected_apps";
    // a value outside the vocabulary leaves its field absent.
    static DeeplinkAnalytics fromDeeplinkParameters(const std::optional<QString> &placement,
                                                    const std::optional<QString> &feature,
                                                    const std::optional<QString> &detectedApp);
};

using PermissionStatuses = std::map<Permission, PermissionStatus>;

// The text form of "meta.introduced_in": major.minor.patch, "-" prerelease, "+" build identifiers.
QString introducedInText(const Version &version);

// Adds "microphone_name" when an input is selected and has a name.
QVariantMap withMicrophoneName(QVariantMap properties);
// Sets "mic_engine" and "output_route".
QVariantMap withMicEngine(QVariantMap properties, const QString &engine, const QString &outputRoute);
// Microphone, calendar, notifications and capture of the computer's audio, granted or denied now.
PermissionStatuses permissionStatuses();

// ---- Builder inputs (every field but meta optional unless noted) ---------------------------------

struct AppAccount
{
    // meta is the first member and not an optional in every builder input, so each event has a
    // text and a version. These structs are aggregates: positional and designated initialisers
    // both follow declaration order, so moving a field can break call sites or, between neighbours
    // of the same type, quietly swap their values.
    Meta meta;
    std::optional<AppFeature> feature;
    // SignInMethod comes from one of the included API headers. Its texts are not among the tables
    // below, so a change to them has to be made where the type is declared.
    std::optional<SignInMethod> authMethod;
    std::optional<Placement> placement;
    std::optional<AppTab> tab;
    std::optional<UserAction> action;
    // Setting a failure does not set the action, nor the reverse. A caller reporting a failed
    // sign-in fills both, with UserAction::fail as the action.
    std::optional<AnalyticsFailure> failure;
    std::optional<QString> metadata;
    // A plain pointer that this struct neither owns nor deletes. The user must stay alive until
    // the builder has finished with the struct, and copying the struct copies only the pointer.
    // nullptr means the event has no user to describe.
    const TrackableUser *user = nullptr;
};

// The widest of the interface families: besides the usual placement, tab and action it carries the
// onboarding step, a quiz answer and the permission statuses. The fields are independent, and the
// type does not force, say, a step and its index to be set together.
struct AppNavigation
{
    Meta meta;
    std::optional<AppFeature> feature;
    std::optional<Placement> placement;
    std::optional<AppTab> tab;
    std::optional<UserAction> action;
    std::optional<QString> recordingId;
    std::optional<QString> onboardingStep;
    // An index of 0 is a present value and not an absent one. Test it with has_value and not by
    // comparing with zero, or a step with index 0 would lose its index.
    std::optional<int> onboardingStepIndex;
    // An empty map held in the optional still counts as present, so leave the optional itself
    // unset when there is no answer.
    std::optional<QVariantMap> quizAnswer;
    std::optional<QString> metadata;
    // Not an optional: an empty map is how this input says that no statuses were collected. It has
    // the same name as the free function permissionStatuses(), which takes the current reading.
    // Nothing here calls that function by default, so the caller must assign its result.
    PermissionStatuses permissionStatuses;
};

// The family has no failure field; an explanation can only go in message, as plain text. It also
// has no tab, so the place is given by placement alone.
struct AppCalendar
{
    Meta meta;
    std::optional<AppFeature> feature;
    std::optional<Placement> placement;
    std::optional<UserAction> action;
    // The whole CalendarEvent is held by value, so the input does not depend on the caller's event
    // staying alive.
    std::optional<CalendarEvent> calendarEvent;
    std::optional<QString> message;
};

// One input serves both permissions and settings: permission, appConfig and provider are separate
// optionals, and the struct accepts any combination of them. The call site decides which of them
// describe the event.
struct AppConfiguration
{
    Meta meta;
    std::optional<Placement> placement;
    std::optional<AppTab> tab;
    std::optional<Permission> permission;
    std::optional<UserAction> action;
    std::optional<AppConfig> appConfig;
    std::optional<Authorized::IntegrationProvider> provider;
    // appConfig says which setting the event concerns but has no room for its value. Of the fields
    // here, this free text is the one that can hold an arbitrary value.
    std::optional<QString> metadata;
    std::optional<AnalyticsFailure> failure;
    // Same contract as in AppAccount: borrowed, not owned, and nullptr when there is no user to
    // describe.
    const TrackableUser *user = nullptr;
};

// There is no feature field, since the family itself already says that a template is concerned.
struct AppTemplate
{
    Meta meta;
    std::optional<Placement> placement;
    std::optional<UserAction> action;
    // For this and the two integers below, 0 is a real value and differs from absent. Set 0 when
    // the number is known to be zero, and leave the optional empty when it is not known.
    std::optional<int> events;
    std::optional<int> words;
    std::optional<int> tags;
    std::optional<AnalyticsFailure> failure;
};

// Chat events can start outside the main window, so this input has room for a deep link's origin
// beside its own placement and feature. The two sets are held apart and neither overwrites the
// other here.
struct AppChat
{
    Meta meta;
    std::optional<AppFeature> feature;
    std::optional<Placement> placement;
    std::optional<UserAction> action;
    std::optional<double> duration;
    // An optional bool has three states. Writing "if (collapsed)" asks whether it was set, so a
    // stored false passes that test; read the flag itself with *collapsed once presence is known.
    std::optional<bool> collapsed;
    std::optional<QString> recordingId;
    std::optional<int> characters;
    std::optional<int> messages;
    std::optional<QString> metadata;
    // Absence exists on two levels: the whole block can be absent, or present with all three of
    // its fields empty. fromDeeplinkParameters returns a block and not an optional, so assigning
    // its result makes the block present even when no parameter was recognised.
    std::optional<DeeplinkAnalytics> deeplinkAnalytics;
    std::optional<AnalyticsFailure> failure;
};

struct AppAnnouncement
{
    Meta meta;
    std::optional<Placement> placement;
    std::optional<BannerKind> banner;
    std::optional<UserAction> action;
    std::optional<QString> metadata;
    // Identifies the single banner, while banner gives only its kind. Each can be set without the
    // other.
    std::optional<QString> bannerId;
};

struct AppDeeplink
{
    Meta meta;
    // With no absent state, a braced initialiser that leaves this out yields the first enumerator,
    // toggle_recording, which cannot be told from a deliberate choice. Set it at every call site.
    DeeplinkKind deeplink; // required
    std::optional<QString> metadata;
};

// Covers the recording, transcript, summary and audio features of AppFeature, which is why it has
// the most fields of the builder inputs. A typical call fills only the few that fit its feature.
struct AppRecording
{
    Meta meta;
    std::optional<AppFeature> feature;
    std::optional<Placement> placement;
    std::optional<UserAction> action;
    std::optional<QString> recordingId;
    std::optional<double> duration;
    // IntegrationProvider is declared in the authorized API and its text is not in the tables
    // below.
    std::optional<Authorized::IntegrationProvider> provider;
    std::optional<QString> reanalysisLanguage;
    // Absent means that the event says nothing about stealth, which differs from false, a
    // recording known not to be stealthy.
    std::optional<bool> stealth;
    std::optional<QString> transcriptionEngine;
    // Held apart from transcriptionEngine so that one event can carry both, including when the two
    // differ.
    std::optional<QString> transcriberUserSelection;
    // Optional here, so 0 and "not measured" stay distinct, unlike the plain latency of ApiCall.
    std::optional<double> latency;
    std::optional<QString> metadata;
    std::optional<AnalyticsFailure> failure;
};

// Reports what an upload lost. Unlike AppRecording it insists on the action and the recording's
// id, because a loss that cannot be tied to a recording says little. The losses are separate
// fields, so lost chunks, a lost final chunk and lost media can be reported in any combination.
struct UploadLoss
{
    Meta meta;
    UserAction action; // required
    QString recordingId; // required
    std::optional<double> duration;
    // A count, where finalChunkLost below is a separate yes or no: the number alone does not tell
    // whether the last chunk was among those lost.
    std::optional<int> chunksLost;
    std::optional<bool> finalChunkLost;
    std::optional<bool> mediaLost;
    std::optional<int> pendingUploads;
    std::optional<AnalyticsFailure> failure;
};

// The one input that can alter the finished event. Because extraProperties is applied last, it can
// replace or remove a key that the builder itself set. A pair with an absent value is an
// instruction to remove, so it is not the same as leaving the pair out of the list, which keeps
// the key as built.
struct SpeakerNames
{
    Meta meta;
    UserAction action; // required
    std::optional<QString> recordingId;
    std::optional<QString> metadata;
    // Applied after the event is built: a value sets its key, an absent value removes it.
    QList<std::pair<QString, std::optional<QVariant>>> extraProperties;
};

// No field here is optional: block, stepIndex and anchor describe the step, and action says what
// happened to it. An index left at its default of 0 therefore looks the same as step index 0 set
// on purpose.
struct AppWalkthrough
{
    Meta meta;
    QString block;
    int stepIndex = 0;
    QString anchor;
    // Has no default initialiser, unlike stepIndex, so each call site must choose it.
    WalkthroughAction action;
};

// Has no placement or AppFeature field: the menu bar is the place, and menubarItem takes the role
// of the feature.
struct AppMenubar
{
    Meta meta;
    std::optional<MenubarItem> menubarItem;
    std::optional<AppConfig> appConfig;
    std::optional<UserAction> action;
    std::optional<QString> recordingId;
    std::optional<CalendarEvent> calendarEvent;
    std::optional<double> duration;
    std::optional<bool> stealth;
    // A ConferenceDataType here but plain text in ApiCall, so a value cannot be passed from one
    // struct to the other without conversion.
    std::optional<ConferenceDataType> vcPlatform;
};

// A reminder can describe both the calendar event it is about and the deep link that led to it, so
// the two are independent optionals.
struct AppReminder
{
    Meta meta;
    std::optional<AppFeature> feature;
    std::optional<Placement> placement;
    std::optional<UserAction> action;
    std::optional<double> duration;
    std::optional<CalendarEvent> calendarEvent;
    std::optional<DeeplinkAnalytics> deeplinkAnalytics;
    std::optional<QString> metadata;
};

// The block of the API-call event.
struct ApiCall
{
    Meta meta;
    // Plain text and not an optional, so an ApiCall built without it holds an empty string. Fill
    // it for each call, as it is the field that tells one API call from another.
    QString apiMethod;
    std::optional<SignInMethod> authMethod;
    std::optional<QString> recordingId;
    std::optional<QString> vcPlatform;
    // An explicit false, a chunk that is known not to be the last, differs from absent, which
    // suits calls that upload no chunk.
    std::optional<bool> isLastChunk;
    // Starts at 0 and has no absent state, so an unmeasured call reads the same as one that took
    // no time. Set it before the event is built.
    double latency = 0;
    std::optional<AnalyticsFailure> failure;
};

// Builds and sends the onboarding step event (placement "onboarding", action "show", the step, its
// index and the current permission statuses).
void trackOnboardingScene(const Meta &meta, const QString &step, int index);

} // namespace murvane::analytics

namespace murvane {
// The tables hold the text for each enumerator above, and every enumerator has an entry. The text
// equals the C++ name except for export_, continue_, delete_ and template_, which lose the
// underscore. Add an entry together with a new enumerator. Changing an existing text splits the
// service's data between the old and the new word, while renaming only the C++ name does not. The
// tables stand in murvane, after analytics is closed, hence the analytics:: prefix throughout.
MURVANE_ENUM_TABLE(analytics::Placement, {analytics::Placement::home, "home"},
                   {analytics::Placement::onboarding, "onboarding"}, {analytics::Placement::main, "main"},
                   {analytics::Placement::recordings, "recordings"}, {analytics::Placement::templates, "templates"},
                   {analytics::Placement::recording, "recording"}, {analytics::Placement::calendar, "calendar"},
                   {analytics::Placement::settings, "settings"}, {analytics::Placement::menubar, "menubar"},
                   {analytics::Placement::chat, "chat"}, {analytics::Placement::copilot, "copilot"},
                   {analytics::Placement::reminder, "reminder"}, {analytics::Placement::notification, "notification"},
                   {analytics::Placement::widget, "widget"}, {analytics::Placement::permissions, "permissions"},
                   {analytics::Placement::general_chat, "general_chat"}, {analytics::Placement::folders, "folders"},
                   {analytics::Placement::recaps, "recaps"})
MURVANE_ENUM_TABLE(analytics::AppTab, {analytics::AppTab::home, "home"}, {analytics::AppTab::recordings, "recordings"},
                   {analytics::AppTab::recording, "recording"}, {analytics::AppTab::events, "events"},
                   {analytics::AppTab::templates, "templates"}, {analytics::AppTab::settings, "settings"},
                   {analytics::AppTab::profile, "profile"}, {analytics::AppTab::handbook, "handbook"},
                   {analytics::AppTab::updates, "updates"}, {analytics::AppTab::join_community, "join_community"},
                   {analytics::AppTab::contact_support, "contact_support"}, {analytics::AppTab::account, "account"},
                   {analytics::AppTab::calendar, "calendar"}, {analytics::AppTab::notifications, "notifications"},
                   {analytics::AppTab::integrations, "integrations"}, {analytics::AppTab::appearance, "appearance"},
                   {analytics::AppTab::connections, "connections"}, {analytics::AppTab::summary, "summary"},
                   {analytics::AppTab::notes, "notes"}, {analytics::AppTab::transcript, "transcript"},
                   {analytics::AppTab::chat, "chat"}, {analytics::AppTab::general, "general"},
                   {analytics::AppTab::folders, "folders"}, {analytics::AppTab::recaps, "recaps"},
                   {analytics::AppTab::storage, "storage"})
MURVANE_ENUM_TABLE(analytics::UserAction, {analytics::UserAction::open, "open"},
                   {analytics::UserAction::close, "close"}, {analytics::UserAction::copy, "copy"},
                   {analytics::UserAction::export_, "export"}, {analytics::UserAction::start, "start"},
                   {analytics::UserAction::stop, "stop"}, {analytics::UserAction::begin, "begin"},
                   {analytics::UserAction::finish, "finish"}, {analytics::UserAction::submit, "submit"},
                   {analytics::UserAction::dismiss, "dismiss"}, {analytics::UserAction::success, "success"},
                   {analytics::UserAction::fail, "fail"}, {analytics::UserAction::ok, "ok"},
                   {analytics::UserAction::continue_, "continue"}, {analytics::UserAction::enable, "enable"},
                   {analytics::UserAction::disable, "disable"}, {analytics::UserAction::show, "show"},
                   {analytics::UserAction::forward, "forward"}, {analytics::UserAction::backward, "backward"},
                   {analytics::UserAction::skip, "skip"}, {analytics::UserAction::grant, "grant"},
                   {analytics::UserAction::deny, "deny"}, {analytics::UserAction::select, "select"},
                   {analytics::UserAction::cancel, "cancel"}, {analytics::UserAction::convert, "convert"},
                   {analytics::UserAction::track, "track"}, {analytics::UserAction::create, "create"},
                   {analytics::UserAction::delete_, "delete"}, {analytics::UserAction::edit, "edit"},
                   {analytics::UserAction::send, "send"}, {analytics::UserAction::long_tap, "long_tap"},
                   {analytics::UserAction::hover, "hover"}, {analytics::UserAction::join, "join"},
                   {analytics::UserAction::keep, "keep"}, {analytics::UserAction::snooze, "snooze"},
                   {analytics::UserAction::snooze_2h, "snooze_2h"})
MURVANE_ENUM_TABLE(
        analytics::AppFeature, {analytics::AppFeature::login, "login"}, {analytics::AppFeature::logout, "logout"},
        {analytics::AppFeature::quit, "quit"}, {analytics::AppFeature::delete_account, "delete_account"},
        {analytics::AppFeature::copy_token, "copy_token"}, {analytics::AppFeature::copy_uid, "copy_uid"},
        {analytics::AppFeature::app_review, "app_review"}, {analytics::AppFeature::tracking, "tracking"},
        {analytics::AppFeature::app_configure, "app_configure"}, {analytics::AppFeature::permissions, "permissions"},
        {analytics::AppFeature::recording_mark_seen, "recording_mark_seen"},
        {analytics::AppFeature::recording_search, "recording_search"},
        {analytics::AppFeature::recording_start, "recording_start"},
        {analytics::AppFeature::recording_stop, "recording_stop"},
        {analytics::AppFeature::recording_add_tag, "recording_add_tag"},
        {analytics::AppFeature::recording_export, "recording_export"},
        {analytics::AppFeature::recording_delete, "recording_delete"},
        {analytics::AppFeature::recording_share, "recording_share"},
        {analytics::AppFeature::recording_edit, "recording_edit"},
        {analytics::AppFeature::recording_reanalyse, "recording_reanalyse"},
        {analytics::AppFeature::recording_merge, "recording_merge"},
        {analytics::AppFeature::recording_copy, "recording_copy"},
        {analytics::AppFeature::recording_copy_text, "recording_copy_text"},
        {analytics::AppFeature::transcript_copy, "transcript_copy"},
        {analytics::AppFeature::transcript_copy_all, "transcript_copy_all"},
        {analytics::AppFeature::transcript_speaker_create, "transcript_speaker_create"},
        {analytics::AppFeature::transcript_speaker_change, "transcript_speaker_change"},
        {analytics::AppFeature::transcript_speaker_rename, "transcript_speaker_rename"},
        {analytics::AppFeature::transcript_speaker_invitee, "transcript_speaker_invitee"},
        {analytics::AppFeature::summary_category, "summary_category"},
        {analytics::AppFeature::summary_topic, "summary_topic"}, {analytics::AppFeature::summary_task, "summary_task"},
        {analytics::AppFeature::summary_copy, "summary_copy"},
        {analytics::AppFeature::summary_copy_text, "summary_copy_text"},
        {analytics::AppFeature::summary_task_export, "summary_task_export"},
        {analytics::AppFeature::template_, "template"}, {analytics::AppFeature::audio_play, "audio_play"},
        {analytics::AppFeature::audio_pause, "audio_pause"}, {analytics::AppFeature::audio_forward, "audio_forward"},
        {analytics::AppFeature::audio_backward, "audio_backward"},
        {analytics::AppFeature::audio_drag_slider, "audio_drag_slider"},
        {analytics::AppFeature::audio_download, "audio_download"},
        {analytics::AppFeature::audio_delete, "audio_delete"},
        {analytics::AppFeature::audio_retention, "audio_retention"},
        {analytics::AppFeature::audio_upload, "audio_upload"},
        {analytics::AppFeature::chat_join_meeting, "chat_join_meeting"},
        {analytics::AppFeature::chat_mute, "chat_mute"}, {analytics::AppFeature::chat_unmute, "chat_unmute"},
        {analytics::AppFeature::chat_pace, "chat_pace"}, {analytics::AppFeature::chat_volume, "chat_volume"},
        {analytics::AppFeature::chat_minutes, "chat_minutes"}, {analytics::AppFeature::chat_resize, "chat_resize"},
        {analytics::AppFeature::chat_pin, "chat_pin"}, {analytics::AppFeature::chat_unpin, "chat_unpin"},
        {analytics::AppFeature::chat_message, "chat_message"}, {analytics::AppFeature::chat_keyboard, "chat_keyboard"},
        {analytics::AppFeature::chat_reset, "chat_reset"}, {analytics::AppFeature::chat_command, "chat_command"},
        {analytics::AppFeature::chat_category, "chat_category"}, {analytics::AppFeature::chat_mode, "chat_mode"},
        {analytics::AppFeature::chat_model, "chat_model"}, {analytics::AppFeature::chat_link, "chat_link"},
        {analytics::AppFeature::chat_prep_notes, "chat_prep_notes"},
        {analytics::AppFeature::copilot_notch, "copilot_notch"},
        {analytics::AppFeature::meeting_detection, "meeting_detection"},
        {analytics::AppFeature::autorecording, "autorecording"}, {analytics::AppFeature::diarization, "diarization"},
        {analytics::AppFeature::audio_import, "audio_import"}, {analytics::AppFeature::speaker_names, "speaker_names"},
        {analytics::AppFeature::home, "home"}, {analytics::AppFeature::home_setup, "home_setup"},
        {analytics::AppFeature::home_tip, "home_tip"}, {analytics::AppFeature::home_ask, "home_ask"})
MURVANE_ENUM_TABLE(analytics::Permission, {analytics::Permission::microphone, "microphone"},
                   {analytics::Permission::audio_tap, "audio_tap"}, {analytics::Permission::calendar, "calendar"},
                   {analytics::Permission::notifications, "notifications"},
                   {analytics::Permission::accessibility, "accessibility"})
MURVANE_ENUM_TABLE(analytics::PermissionStatus, {analytics::PermissionStatus::granted, "granted"},
                   {analytics::PermissionStatus::denied, "denied"})
MURVANE_ENUM_TABLE(
        analytics::AppConfig, {analytics::AppConfig::user_occupation, "user_occupation"},
        {analytics::AppConfig::autorecording, "autorecording"},
        {analytics::AppConfig::meeting_detection, "meeting_detection"}, {analytics::AppConfig::loopback, "loopback"},
        {analytics::AppConfig::recording_while_locked, "recording_while_locked"},
        {analytics::AppConfig::summary_length, "summary_length"},
        {analytics::AppConfig::audio_retention, "audio_retention"}, {analytics::AppConfig::translation, "translation"},
        {analytics::AppConfig::copilot_mode, "copilot_mode"}, {analytics::AppConfig::summary_email, "summary_email"},
        {analytics::AppConfig::participants_summary_email, "participants_summary_email"},
        {analytics::AppConfig::recaps, "recaps"},
        {analytics::AppConfig::transcription_provider, "transcription_provider"},
        {analytics::AppConfig::whisper_model, "whisper_model"}, {analytics::AppConfig::copilot_style, "copilot_style"},
        {analytics::AppConfig::transcription_engine_used, "transcription_engine_used"},
        {analytics::AppConfig::menubar_events, "menubar_events"},
        {analytics::AppConfig::events_appearance, "events_appearance"},
        {analytics::AppConfig::merge_events, "merge_events"},
        {analytics::AppConfig::event_name_length, "event_name_length"},
        {analytics::AppConfig::events_range, "events_range"},
        {analytics::AppConfig::include_allday_events, "include_allday_events"},
        {analytics::AppConfig::specific_calendar, "specific_calendar"},
        {analytics::AppConfig::all_notifications, "all_notifications"},
        {analytics::AppConfig::analysis_completion, "analysis_completion"},
        {analytics::AppConfig::ongoing_events, "ongoing_events"}, {analytics::AppConfig::integration, "integration"},
        {analytics::AppConfig::ai_assistant, "ai_assistant"}, {analytics::AppConfig::theme, "theme"},
        {analytics::AppConfig::palette, "palette"}, {analytics::AppConfig::font_family, "font_family"},
        {analytics::AppConfig::font_size, "font_size"}, {analytics::AppConfig::check_for_updates, "check_for_updates"},
        {analytics::AppConfig::beta_updates, "beta_updates"},
        {analytics::AppConfig::launch_at_login, "launch_at_login"})
MURVANE_ENUM_TABLE(analytics::MenubarItem, {analytics::MenubarItem::open_app, "open_app"},
                   {analytics::MenubarItem::focus_copilot, "focus_copilot"},
                   {analytics::MenubarItem::open_settings, "open_settings"}, {analytics::MenubarItem::logout, "logout"},
                   {analytics::MenubarItem::quit, "quit"},
                   {analytics::MenubarItem::restart_onboarding, "restart_onboarding"},
                   {analytics::MenubarItem::start_recording, "start_recording"},
                   {analytics::MenubarItem::join_meeting, "join_meeting"},
                   {analytics::MenubarItem::start_recording_stealth, "start_recording_stealth"},
                   {analytics::MenubarItem::stop_recording, "stop_recording"},
                   {analytics::MenubarItem::toggle_stealth_mode, "toggle_stealth_mode"},
                   {analytics::MenubarItem::open_event, "open_event"},
                   {analytics::MenubarItem::dismiss_event, "dismiss_event"},
                   {analytics::MenubarItem::open_event_calendar, "open_event_calendar"},
                   {analytics::MenubarItem::open_event_maps, "open_event_maps"},
                   {analytics::MenubarItem::screen_recording_permission, "screen_recording_permission"},
                   {analytics::MenubarItem::community, "community"}, {analytics::MenubarItem::linkedin, "linkedin"},
                   {analytics::MenubarItem::twitter, "twitter"}, {analytics::MenubarItem::instagram, "instagram"},
                   {analytics::MenubarItem::about, "about"}, {analytics::MenubarItem::handbook, "handbook"},
                   {analytics::MenubarItem::update, "update"}, {analytics::MenubarItem::autorecording, "autorecording"},
                   {analytics::MenubarItem::meeting_detection, "meeting_detection"},
                   {analytics::MenubarItem::loopback, "loopback"},
                   {analytics::MenubarItem::change_microphone, "change_microphone"},
                   {analytics::MenubarItem::drop_snooze, "drop_snooze"},
                   {analytics::MenubarItem::copilot_screen, "copilot_screen"})
MURVANE_ENUM_TABLE(analytics::BannerKind, {analytics::BannerKind::marketing, "marketing"},
                   {analytics::BannerKind::system, "system"}, {analytics::BannerKind::permission, "permission"},
                   {analytics::BannerKind::update, "update"})
MURVANE_ENUM_TABLE(analytics::DeeplinkKind, {analytics::DeeplinkKind::toggle_recording, "toggle_recording"},
                   {analytics::DeeplinkKind::reminder, "reminder"})
MURVANE_ENUM_TABLE(analytics::WalkthroughAction, {analytics::WalkthroughAction::show, "show"},
                   {analytics::WalkthroughAction::next, "next"}, {analytics::WalkthroughAction::skip, "skip"},
                   {analytics::WalkthroughAction::complete, "complete"})
} // namespace murvane
