// The signed-in user as the backend describes it: profile, account settings, banner, and the
// enumerations that the settings, the profile update and the recording summary share.
#pragma once

#include "MurvaneAPI/Coding.h"
#include "MurvaneFeatureFlags/Authorized/CopilotMode.h"

namespace murvane {

namespace Authorized {

// Declares the user record and the enumerations around it, and ties each enumerator to its JSON
// string. MurvaneUser owns a MurvaneProfile, a Settings and perhaps an Announcement as plain
// values; each has a decode that builds it from JSON, an encode that writes it and a comparison.
// The order matters: Connector and the integration records are only declared here and are
// completed through the include at the very end, since the nested records can be defined only once
// Settings itself is. Code placed before that include cannot use the members of these types.
enum class Occupation { product, engineering, design, executive, marketing, sales, other };
enum class AudioRetention { local, processOnly, oneDay, threeDays, sevenDays, forteenDays, thirtyDays, ninetyDays };
// The trailing underscores avoid the C++ keywords short and long; the JSON strings are "short" and
// "long".
enum class SummaryLength { short_, medium, long_ };
enum class ParticipantsEmail { off, internal, everyone };
// default_ is a choice of its own, written as "default"; the fallback when nothing is set is
// local.
enum class ServerTranscriptionEngine { local, default_, openai, elevenlabs, mistral };
// A new provider also needs a table entry below and a case in displayName, and a look at
// connectorProvider and the grouping helpers, which still compile without it.
enum class IntegrationProvider {
    notion,
    craft,
    obsidian,
    miro,
    atlassian_confluence,
    google_drive,
    google_docs,
    webhook,
    slack,
    google_calendar,
    microsoft_outlook,
    apple_calendar,
    asana,
    atlassian_jira,
    linear,
    todoist,
    clickup,
    google_tasks,
    openai,
    perplexity,
    gemini,
    claude,
    elevenlabs,
    mistral
};

// Overloads are picked by the enumeration type; the scoped enumerations do not convert to one
// another, so a wrong one cannot slip in.
QString description(Occupation value);
QString emoji(Occupation value);
QString description(AudioRetention value);
QString emoji(AudioRetention value);
bool shouldUploadAudio(AudioRetention value);
QString description(SummaryLength value);
QString emoji(SummaryLength value);

bool isTaskExportIntegration(IntegrationProvider provider);
bool isAccountService(IntegrationProvider provider);
bool isLocalIntegration(IntegrationProvider provider);
// Empty for the local integrations craft, obsidian and apple_calendar; test before use.
std::optional<QString> connectorProvider(IntegrationProvider provider);
QList<IntegrationProvider> taskExportOptions();
// Includes what taskExportOptions returns, so joining the two lists would give duplicates.
QList<IntegrationProvider> exportDestinations();

// Defined in Connector.h, which needs the user's settings records and is included at the end.
struct Connector;

struct MurvaneProfile
{
    enum class Role { user, intern, admin };

    // Empty stands for a JSON null, which is accepted and written back as null.
    std::optional<Role> role;
    Occupation occupation = Occupation::other;
    std::optional<QString> photo_base64;

    static MurvaneProfile decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const MurvaneProfile &, const MurvaneProfile &) = default;
};

// Holds its parts by value, so copying a user copies the settings and the announcement with it.
struct MurvaneUser
{
    using CopilotMode = Authorized::CopilotMode;

    struct Settings
    {
        // Records of the integration settings live in this namespace (UserIntegrations.h).
        struct Integrations;
        // Only declared here, so that other declarations can name these types; creating one needs
        // the full definition from the include at the end.
        struct SlackChannel;
        struct WebhookConfig;
        struct AIModelConfig;
        struct EmptyContent;
        struct ExportContent;
        struct AsanaContent;
        struct LinearContent;
        struct TodoistContent;
        struct ClickupContent;
        struct JiraContent;
        struct SlackContent;
        template<typename Content>
        struct OAuth2Integration;

        // The defaults here and the fallbacks in decode say the same: seven days, local engine, no
        // summary mail, off, recaps on. Change both together, or a fresh Settings and one read
        // from an empty object differ.
        AudioRetention audioRecordingRetention = AudioRetention::sevenDays;
        std::optional<SummaryLength> summaryLength;
        // An empty optional and an empty list are different values, also for the comparison.
        std::optional<QStringList> disabledCalendars;
        std::optional<QString> translationLanguage;
        ServerTranscriptionEngine transcriptionEngine = ServerTranscriptionEngine::local;
        bool summaryEmail = false;
        ParticipantsEmail participantsEmail = ParticipantsEmail::off;
        bool recapsEnabled = true;
        // Connector is still incomplete at this line, so inline code in this struct must not touch
        // the elements.
        std::optional<QList<Connector>> connectors;

        static Settings decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        // Defined where Connector is complete: a defaulted comparison here would need it (clang
        // refuses to compare a list of an incomplete type).
        friend bool operator==(const Settings &, const Settings &);
    };

    // Nothing in a banner is guaranteed, not even the id, so check each field before use.
    struct Announcement
    {
        std::optional<QString> id;
        std::optional<QString> title;
        std::optional<QString> description;
        std::optional<QString> buttonTitle;
        std::optional<QUrl> buttonUrl;
        std::optional<QString> buttonImage;
        std::optional<QStringList> primaryColors;
        std::optional<QStringList> secondaryColors;
        std::optional<bool> hideOnClick;
        std::optional<QString> customIcon;
        std::optional<QString> customImage;

        static Announcement decode(const json::Decoder &decoder);
        QJsonValue encode() const;
        friend bool operator==(const Announcement &, const Announcement &) = default;
    };

    QString id;
    QString name;
    std::optional<QUrl> imageURL;
    QString email;
    // JSON keeps whole seconds, so a time with milliseconds does not compare equal after a round
    // trip.
    QDateTime joined;
    MurvaneProfile profile;
    Settings settings;
    std::optional<Announcement> announcement;

    static MurvaneUser decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    // A sample user for previews.
    static MurvaneUser mockUser();
    // Compares member by member; for settings this calls the handwritten comparison declared
    // above.
    friend bool operator==(const MurvaneUser &, const MurvaneUser &) = default;
};

} // namespace Authorized

// Ties enumerators to the strings used in JSON, which need not match the C++ names: forteenDays is
// "14_day", processOnly is "process_only", off is "none". Stored users hold these strings, so an
// enumerator can be renamed freely but its string cannot.
MURVANE_ENUM_TABLE(Authorized::Occupation, {Authorized::Occupation::product, "product"},
                   {Authorized::Occupation::engineering, "engineering"}, {Authorized::Occupation::design, "design"},
                   {Authorized::Occupation::executive, "executive"}, {Authorized::Occupation::marketing, "marketing"},
                   {Authorized::Occupation::sales, "sales"}, {Authorized::Occupation::other, "other"})
MURVANE_ENUM_TABLE(Authorized::AudioRetention, {Authorized::AudioRetention::local, "local"},
                   {Authorized::AudioRetention::processOnly, "process_only"},
                   {Authorized::AudioRetention::oneDay, "1_day"}, {Authorized::AudioRetention::threeDays, "3_day"},
                   {Authorized::AudioRetention::sevenDays, "7_day"},
                   {Authorized::AudioRetention::forteenDays, "14_day"},
                   {Authorized::AudioRetention::thirtyDays, "30_day"},
                   {Authorized::AudioRetention::ninetyDays, "90_day"})
MURVANE_ENUM_TABLE(Authorized::SummaryLength, {Authorized::SummaryLength::short_, "short"},
                   {Authorized::SummaryLength::medium, "medium"}, {Authorized::SummaryLength::long_, "long"})
MURVANE_ENUM_TABLE(Authorized::ParticipantsEmail, {Authorized::ParticipantsEmail::off, "none"},
                   {Authorized::ParticipantsEmail::internal, "internal"},
                   {Authorized::ParticipantsEmail::everyone, "everyone"})
MURVANE_ENUM_TABLE(Authorized::ServerTranscriptionEngine, {Authorized::ServerTranscriptionEngine::local, "local"},
                   {Authorized::ServerTranscriptionEngine::default_, "default"},
                   {Authorized::ServerTranscriptionEngine::openai, "openai"},
                   {Authorized::ServerTranscriptionEngine::elevenlabs, "elevenlabs"},
                   {Authorized::ServerTranscriptionEngine::mistral, "mistral"})
MURVANE_ENUM_TABLE(Authorized::MurvaneProfile::Role, {Authorized::MurvaneProfile::Role::user, "user"},
                   {Authorized::MurvaneProfile::Role::intern, "intern"},
                   {Authorized::MurvaneProfile::Role::admin, "admin"})
MURVANE_ENUM_TABLE(
        Authorized::IntegrationProvider, {Authorized::IntegrationProvider::notion, "notion"},
        {Authorized::IntegrationProvider::craft, "craft"}, {Authorized::IntegrationProvider::obsidian, "obsidian"},
        {Authorized::IntegrationProvider::miro, "miro"},
        {Authorized::IntegrationProvider::atlassian_confluence, "atlassian_confluence"},
        {Authorized::IntegrationProvider::google_drive, "google_drive"},
        {Authorized::IntegrationProvider::google_docs, "google_docs"},
        {Authorized::IntegrationProvider::webhook, "webhook"}, {Authorized::IntegrationProvider::slack, "slack"},
        {Authorized::IntegrationProvider::google_calendar, "google_calendar"},
        {Authorized::IntegrationProvider::microsoft_outlook, "microsoft_outlook"},
        {Authorized::IntegrationProvider::apple_calendar, "apple_calendar"},
        {Authorized::IntegrationProvider::asana, "asana"},
        {Authorized::IntegrationProvider::atlassian_jira, "atlassian_jira"},
        {Authorized::IntegrationProvider::linear, "linear"}, {Authorized::IntegrationProvider::todoist, "todoist"},
        {Authorized::IntegrationProvider::clickup, "clickup"},
        {Authorized::IntegrationProvider::google_tasks, "google_tasks"},
        {Authorized::IntegrationProvider::openai, "openai"},
        {Authorized::IntegrationProvider::perplexity, "perplexity"},
        {Authorized::IntegrationProvider::gemini, "gemini"}, {Authorized::IntegrationProvider::claude, "claude"},
        {Authorized::IntegrationProvider::elevenlabs, "elevenlabs"},
        {Authorized::IntegrationProvider::mistral, "mistral"})

} // namespace murvane

// The integration records and the connector record complete the user's settings.
#include "MurvaneAPI/Authorized/User/UserIntegrations.h"
