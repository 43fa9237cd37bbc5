// How the connected tools of a user or team are configured: one optional entry per tool, the
// content record of each, Slack channels, Jira projects and the webhook settings.
#pragma once

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

namespace murvane {

namespace Authorized {
// The namespace is closed again right after the enum because the table below is set up in murvane
// and names the type from there.
enum class WebhookFormat { json, multipart };
} // namespace Authorized
// These texts are the stored form of the format, used by optionalEnum and putRaw in WebhookConfig.
// Changing one would leave settings saved earlier unreadable, and a new enumerator needs a row of
// its own.
MURVANE_ENUM_TABLE(Authorized::WebhookFormat, {Authorized::WebhookFormat::json, "json"},
                   {Authorized::WebhookFormat::multipart, "multipart"})

struct JiraIssue
{
    // These initial values are also what decode falls back on, so editing one changes how
    // incomplete records from the backend are read.
    QString id = QStringLiteral("default_id");
    QString name = QStringLiteral("default_name");
    QString description = QStringLiteral("default_description");
    // Has no placeholder: a missing icon stays absent and is left out when written.
    std::optional<QUrl> icon;

    static JiraIssue decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const JiraIssue &, const JiraIssue &) = default;
};

struct JiraProject
{
    QString id = QStringLiteral("default_id");
    QString name = QStringLiteral("default_name");
    // Empty both when the key was missing and when the list had no elements; the two cannot be
    // told apart afterwards.
    QList<JiraIssue> issueTypes;

    static JiraProject decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const JiraProject &, const JiraProject &) = default;
};

namespace Authorized {

using Settings = MurvaneUser::Settings;

// Defined outside the class it is nested in, as are the other records here. Code that needs the
// members, and not just the name, has to include this header.
struct MurvaneUser::Settings::SlackChannel
{
    // Identifies the channel in options, whereas equality and the hash take the name into account
    // as well.
    QString id;
    QString name;

    // The channels to offer: the listed ones, with the saved one first when it is not listed.
    static QList<SlackChannel> options(const QList<SlackChannel> &listed, const std::optional<SlackChannel> &saved);

    static SlackChannel decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const SlackChannel &, const SlackChannel &) = default;
};
// Stands in the namespace that encloses the class, where argument-dependent lookup finds it when
// the channel is a key in QSet or QHash.
size_t qHash(const MurvaneUser::Settings::SlackChannel &channel, size_t seed = 0);

// Content for tools that have nothing to configure. Decoding ignores the value, so it accepts
// every kind of input, and members found there are dropped: {"x": 1} is written back as {}. Two
// instances are equal in every case.
struct MurvaneUser::Settings::EmptyContent
{
    static EmptyContent decode(const json::Decoder &) { return {}; }
    QJsonValue encode() const { return QJsonObject(); }
    friend bool operator==(const EmptyContent &, const EmptyContent &) = default;
};

struct MurvaneUser::Settings::ExportContent
{
    // Has three states: true, false and not given. A reader has to choose what not given means, as
    // no default is set here.
    std::optional<bool> autoExport;
    static ExportContent decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const ExportContent &, const ExportContent &) = default;
};

struct MurvaneUser::Settings::AsanaContent
{
    std::optional<bool> autoExport;
    // Keyed by the id of the place. Nullopt means the map was not given, which differs from a map
    // without entries.
    std::optional<QMap<QString, QString>> workspaces;
    // Holds an id that is expected among the keys above, though decoding does not check it, so a
    // lookup may find nothing.
    std::optional<QString> primaryWorkspace;
    static AsanaContent decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const AsanaContent &, const AsanaContent &) = default;
};

struct MurvaneUser::Settings::LinearContent
{
    std::optional<bool> autoExport;
    std::optional<QMap<QString, QString>> teams;
    std::optional<QString> primaryTeam;
    static LinearContent decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const LinearContent &, const LinearContent &) = default;
};

struct MurvaneUser::Settings::TodoistContent
{
    std::optional<bool> autoExport;
    std::optional<QMap<QString, QString>> projects;
    std::optional<QString> primaryProject;
    static TodoistContent decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const TodoistContent &, const TodoistContent &) = default;
};

// Filled by position like the records above, but with two pairs of map and primary id: spaces
// first, then lists.
struct MurvaneUser::Settings::ClickupContent
{
    std::optional<bool> autoExport;
    std::optional<QMap<QString, QString>> spaces;
    std::optional<QString> primarySpace;
    std::optional<QMap<QString, QString>> lists;
    std::optional<QString> primaryList;
    static ClickupContent decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const ClickupContent &, const ClickupContent &) = default;
};

struct MurvaneUser::Settings::JiraContent
{
    // Nullopt when the projects were not given, an empty list when they were given and there are
    // none.
    std::optional<QList<JiraProject>> projects;
    static JiraContent decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const JiraContent &, const JiraContent &) = default;
};

struct MurvaneUser::Settings::SlackContent
{
    std::optional<QString> teamName;
    // Kept as id and name together, so that SlackChannel::options can offer it even when the
    // channel is missing from the fetched list.
    std::optional<SlackChannel> defaultChannel;
    std::optional<bool> dmSelf;
    std::optional<bool> dmOwners;
    std::optional<bool> preMeetingBrief;
    static SlackContent decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const SlackContent &, const SlackContent &) = default;
};

// The API key that the user supplied for an AI provider.
struct MurvaneUser::Settings::AIModelConfig
{
    QString token;
    static AIModelConfig decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const AIModelConfig &, const AIModelConfig &) = default;
};

// Wraps the content of one tool with its active flag. Content needs decode, encode and equality; a
// failure in its decode is contained here.
template<typename Content>
struct MurvaneUser::Settings::OAuth2Integration
{
    bool active = false;
    std::optional<Content> content;

    static OAuth2Integration decode(const json::Decoder &decoder)
    {
        // Only a value that is not an object fails the entry as a whole.
        requireObject(decoder);
        OAuth2Integration integration;
        // The two members are read independently. For an AI provider, {"active": true, "content":
        // {}} gives an active entry without content, because the token is missing. Code that uses
        // an active entry must therefore still test content.
        integration.active = decoder.lenient<bool>(QStringLiteral("active"), false);
        integration.content = decoder.lenient<Content>(QStringLiteral("content"));
        return integration;
    }
    QJsonValue encode() const
    {
        QJsonObject object;
        // The flag is written even when false, so an entry that exists keeps its key.
        object.insert(QStringLiteral("active"), active);
        if (content)
            object.insert(QStringLiteral("content"), content->encode());
        return object;
    }
    friend bool operator==(const OAuth2Integration &, const OAuth2Integration &) = default;
};

struct MurvaneUser::Settings::WebhookConfig
{
    QUrl url;
    std::optional<QString> secret;
    // These start as false for a configuration made in code; decode requires all three from the
    // JSON.
    bool sendAudio = false;
    bool sendTranscript = false;
    bool sendSummary = false;
    // Nullopt records that no format was chosen and is kept apart from an explicit json.
    std::optional<WebhookFormat> format;
    std::optional<bool> autoExport;

    static WebhookConfig decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const WebhookConfig &, const WebhookConfig &) = default;
};

struct MurvaneUser::Settings::Integrations
{
    // Two levels can be empty: the entry itself, for a tool with no record, and the content inside
    // it. Both need a test before the settings are reached.
    template<typename C>
    using Entry = std::optional<OAuth2Integration<C>>;

    // Each member's content type selects the decoder for its key, so the type here has to fit the
    // JSON that the tool stores.
    Entry<EmptyContent> google;
    Entry<EmptyContent> googleCalendar;
    Entry<EmptyContent> microsoftOutlook;
    Entry<ExportContent> notion;
    Entry<ExportContent> miro;
    Entry<ExportContent> googleDocs;
    Entry<ExportContent> googleDrive;
    Entry<ExportContent> atlassianConfluence;
    Entry<SlackContent> slack;
    Entry<JiraContent> atlassianJira;
    Entry<LinearContent> linear;
    Entry<TodoistContent> todoist;
    Entry<ClickupContent> clickup;
    Entry<AsanaContent> asana;
    Entry<ExportContent> googleTasks;
    Entry<AIModelConfig> openai;
    Entry<AIModelConfig> gemini;
    Entry<AIModelConfig> anthropic;
    Entry<AIModelConfig> perplexity;
    Entry<AIModelConfig> elevenlabs;
    Entry<AIModelConfig> mistral;
    // Stored without the OAuth2Integration wrapper, so its presence is the sole sign that a
    // webhook is configured.
    std::optional<WebhookConfig> webhook;

    static Integrations decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const Integrations &, const Integrations &) = default;
};

} // namespace Authorized

} // namespace murvane

// Connectors carry the Slack channel defined here.
#include "MurvaneAPI/Authorized/Connector.h"
