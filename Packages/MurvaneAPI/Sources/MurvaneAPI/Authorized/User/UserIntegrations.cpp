// Integration and export settings: lenient entries, strict content records.
#include "MurvaneAPI/Authorized/User/UserIntegrations.h"

#include "MurvaneAPI/Hashing.h"

namespace murvane {

namespace {

// An absent or null member gives nullopt, while an empty object gives a map that is present and
// empty. putStringMap keeps that difference: the first writes no key, the second writes {}.
std::optional<QMap<QString, QString>> optionalStringMap(const json::Decoder &decoder, const QString &key)
{
    const json::Decoder child = decoder.nested(key);
    if (child.isNull())
        return std::nullopt;
    return decodeStringMap(child);
}

// Counterpart of optionalStringMap. The test is for presence and not for content, so an empty map
// still writes its key.
void putStringMap(QJsonObject &object, const QString &key, const std::optional<QMap<QString, QString>> &map)
{
    if (map)
        object.insert(key, encodeStringMap(*map));
}

// Content of a service that files work in named places (workspaces, teams, projects), one of them
// primary: "autoExport", the map of places by id and the primary place's id.
template<typename Content>
Content decodePlaces(const json::Decoder &decoder, const QString &placesKey, const QString &primaryKey)
{
    // The members below may all be absent, so a value of the wrong kind is rejected here and not
    // taken for an empty record.
    requireObject(decoder);
    // The braces fill Content by position: the flag, the map, then the primary id. A type used
    // with this template must declare its members in that order. The primary id is not looked up
    // in the map, so it may name a place that the map lacks.
    return {decoder.optional<bool>(QStringLiteral("autoExport")), optionalStringMap(decoder, placesKey),
            decoder.optional<QString>(primaryKey)};
}

// Takes the members one by one because each content type names them differently (workspaces and
// primaryWorkspace, teams and primaryTeam). The two keys must be the ones the type passes to
// decodePlaces, or a saved record would not read back.
QJsonValue encodePlaces(const std::optional<bool> &autoExport, const QString &placesKey,
                        const std::optional<QMap<QString, QString>> &places, const QString &primaryKey,
                        const std::optional<QString> &primary)
{
    QJsonObject object;
    json::put(object, QStringLiteral("autoExport"), autoExport);
    putStringMap(object, placesKey, places);
    json::put(object, primaryKey, primary);
    return object;
}

// A text member with a default when absent or null; any other value fails.
QString textOrDefault(const json::Decoder &decoder, const QString &key, const QString &fallback)
{
    // The fallback stands in for a missing value and not for an empty one: "" is returned as "".
    return decoder.optional<QString>(key).value_or(fallback);
}

} // namespace

// Each fallback is the member's own initial value, read before the member is overwritten, so the
// default texts are kept in the struct alone. Decoding {} gives "default_id", "default_name",
// "default_description" and no icon.
JiraIssue JiraIssue::decode(const json::Decoder &decoder)
{
    requireObject(decoder);
    JiraIssue issue;
    issue.id = textOrDefault(decoder, QStringLiteral("id"), issue.id);
    issue.name = textOrDefault(decoder, QStringLiteral("name"), issue.name);
    issue.description = textOrDefault(decoder, QStringLiteral("description"), issue.description);
    issue.icon = decoder.optional<QUrl>(QStringLiteral("icon_url"));
    return issue;
}

// The three texts are written whatever they hold, defaults included, so {} decoded and encoded
// again comes out with three keys.
QJsonValue JiraIssue::encode() const
{
    QJsonObject object{
            {QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("description"), description}};
    // The key differs from the member name: icon is stored under "icon_url", and left out when
    // there is none.
    json::put(object, QStringLiteral("icon_url"), icon);
    return object;
}

// Uses the same fallback scheme as JiraIssue. One issue type that fails to decode fails the whole
// project, though missing texts inside an issue type are filled in by JiraIssue::decode.
JiraProject JiraProject::decode(const json::Decoder &decoder)
{
    requireObject(decoder);
    JiraProject project;
    project.id = textOrDefault(decoder, QStringLiteral("id"), project.id);
    project.name = textOrDefault(decoder, QStringLiteral("name"), project.name);
    // Absent and null both leave issueTypes as the empty list, because the member is a plain list
    // with no separate state for "not given".
    const json::Decoder issues = decoder.nested(QStringLiteral("issue_types"));
    if (!issues.isNull())
        project.issueTypes = issues.decodeArray<JiraIssue>();
    return project;
}

// "issue_types" is written even for an empty list, so a project that came without the key gains it
// when encoded.
QJsonValue JiraProject::encode() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("issue_types"), json::encodeValue(issueTypes)}};
}

namespace Authorized {

using S = MurvaneUser::Settings;

// With A and B listed, a saved C gives C, A, B, while a saved B gives A, B unchanged. With nothing
// saved the list is returned as it is, and an empty list with a saved channel gives that one
// channel.
QList<S::SlackChannel> S::SlackChannel::options(const QList<SlackChannel> &listed,
                                                const std::optional<SlackChannel> &saved)
{
    if (!saved)
        return listed;
    // The match is by id alone. A channel renamed since it was saved still counts as listed, and
    // the listed name is the one offered.
    for (const SlackChannel &channel : listed) {
        if (channel.id == saved->id)
            return listed;
    }
    return QList<SlackChannel>{*saved} + listed;
}

// Covers the same two fields as operator==, so equal channels get equal hashes. A field added to
// the struct may be added here too, but one that equality ignores must stay out.
size_t qHash(const S::SlackChannel &channel, size_t seed)
{
    return hashFields(seed, channel.id, channel.name);
}

// Both members are required: a channel without a name fails, and with it the SlackContent that
// holds it as defaultChannel.
S::SlackChannel S::SlackChannel::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("id")), decoder.required<QString>(QStringLiteral("name"))};
}

QJsonValue S::SlackChannel::encode() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

// A missing "autoExport" stays nullopt and is not turned into false, so encode leaves the key out
// again.
S::ExportContent S::ExportContent::decode(const json::Decoder &decoder)
{
    requireObject(decoder);
    return {decoder.optional<bool>(QStringLiteral("autoExport"))};
}

QJsonValue S::ExportContent::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("autoExport"), autoExport);
    return object;
}

S::AsanaContent S::AsanaContent::decode(const json::Decoder &decoder)
{
    return decodePlaces<AsanaContent>(decoder, QStringLiteral("workspaces"), QStringLiteral("primaryWorkspace"));
}

QJsonValue S::AsanaContent::encode() const
{
    return encodePlaces(autoExport, QStringLiteral("workspaces"), workspaces, QStringLiteral("primaryWorkspace"), primaryWorkspace);
}

S::LinearContent S::LinearContent::decode(const json::Decoder &decoder)
{
    return decodePlaces<LinearContent>(decoder, QStringLiteral("teams"), QStringLiteral("primaryTeam"));
}

QJsonValue S::LinearContent::encode() const
{
    return encodePlaces(autoExport, QStringLiteral("teams"), teams, QStringLiteral("primaryTeam"), primaryTeam);
}

S::TodoistContent S::TodoistContent::decode(const json::Decoder &decoder)
{
    return decodePlaces<TodoistContent>(decoder, QStringLiteral("projects"), QStringLiteral("primaryProject"));
}

QJsonValue S::TodoistContent::encode() const
{
    return encodePlaces(autoExport, QStringLiteral("projects"), projects, QStringLiteral("primaryProject"), primaryProject);
}

// Has two pairs of map and primary id, spaces and lists, so decodePlaces, which handles one pair,
// does not fit.
S::ClickupContent S::ClickupContent::decode(const json::Decoder &decoder)
{
    requireObject(decoder);
    // The values are matched to members by position. Spaces and lists have the same types, so
    // swapping the two pairs here or in the struct would still compile and would store each under
    // the other's name.
    return {decoder.optional<bool>(QStringLiteral("autoExport")), optionalStringMap(decoder, QStringLiteral("spaces")),
            decoder.optional<QString>(QStringLiteral("primarySpace")),
            optionalStringMap(decoder, QStringLiteral("lists")),
            decoder.optional<QString>(QStringLiteral("primaryList"))};
}

QJsonValue S::ClickupContent::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("autoExport"), autoExport);
    putStringMap(object, QStringLiteral("spaces"), spaces);
    json::put(object, QStringLiteral("primarySpace"), primarySpace);
    putStringMap(object, QStringLiteral("lists"), lists);
    json::put(object, QStringLiteral("primaryList"), primaryList);
    return object;
}

// Projects are decoded strictly: one bad entry fails the list and so this record. Missing projects
// give nullopt, and an empty array gives a list that is present and empty.
S::JiraContent S::JiraContent::decode(const json::Decoder &decoder)
{
    requireObject(decoder);
    return {optionalList<JiraProject>(decoder, QStringLiteral("projects"))};
}

QJsonValue S::JiraContent::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("projects"), projects);
    return object;
}

// The default channel is a nested record with its own required members, so a channel that is
// present but incomplete fails all of the Slack content.
S::SlackContent S::SlackContent::decode(const json::Decoder &decoder)
{
    requireObject(decoder);
    // Again filled by position. The last three members are all optional flags, so a change of
    // order would go unnoticed by the compiler.
    return {decoder.optional<QString>(QStringLiteral("teamName")),
            decoder.optional<SlackChannel>(QStringLiteral("defaultChannel")),
            decoder.optional<bool>(QStringLiteral("dmSelf")), decoder.optional<bool>(QStringLiteral("dmOwners")),
            decoder.optional<bool>(QStringLiteral("preMeetingBrief"))};
}

QJsonValue S::SlackContent::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("teamName"), teamName);
    json::put(object, QStringLiteral("defaultChannel"), defaultChannel);
    json::put(object, QStringLiteral("dmSelf"), dmSelf);
    json::put(object, QStringLiteral("dmOwners"), dmOwners);
    json::put(object, QStringLiteral("preMeetingBrief"), preMeetingBrief);
    return object;
}

// The token is required, since the record has nothing else to carry. Without it decoding fails,
// and OAuth2Integration then keeps its active flag but has no content.
S::AIModelConfig S::AIModelConfig::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("token"))};
}

QJsonValue S::AIModelConfig::encode() const
{
    return QJsonObject{{QStringLiteral("token"), token}};
}

// The address and the three send flags must be present. The false values in the struct serve
// configurations built in code and do not fill gaps in the JSON: {"url": ...} alone fails.
S::WebhookConfig S::WebhookConfig::decode(const json::Decoder &decoder)
{
    WebhookConfig config;
    config.url = decoder.required<QUrl>(QStringLiteral("url"));
    config.secret = decoder.optional<QString>(QStringLiteral("secret"));
    config.sendAudio = decoder.required<bool>(QStringLiteral("sendAudio"));
    config.sendTranscript = decoder.required<bool>(QStringLiteral("sendTranscript"));
    config.sendSummary = decoder.required<bool>(QStringLiteral("sendSummary"));
    config.format = optionalEnum<WebhookFormat>(decoder, QStringLiteral("format"));
    config.autoExport = decoder.optional<bool>(QStringLiteral("autoExport"));
    return config;
}

QJsonValue S::WebhookConfig::encode() const
{
    QJsonObject object;
    // Fully encoded text keeps percent escapes as they are, so a space in the path is written as
    // %20. The default form of toString would decode some of them for display.
    object.insert(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
    json::put(object, QStringLiteral("secret"), secret);
    object.insert(QStringLiteral("sendAudio"), sendAudio);
    object.insert(QStringLiteral("sendTranscript"), sendTranscript);
    object.insert(QStringLiteral("sendSummary"), sendSummary);
    // Writes the text that the enum table gives the format, such as "multipart", and no key when
    // no format is set.
    putRaw(object, QStringLiteral("format"), format);
    json::put(object, QStringLiteral("autoExport"), autoExport);
    return object;
}

S::Integrations S::Integrations::decode(const json::Decoder &decoder)
{
    requireObject(decoder);
    Integrations in;
    // The type to decode comes from the member itself: for slack it is
    // OAuth2Integration<SlackContent>, for webhook it is WebhookConfig. Changing a member's type
    // in the struct therefore changes its decoding without an edit here.
    auto read = [&](auto &entry, const char *key) {
        using Value = typename std::decay_t<decltype(entry)>::value_type;
        // A lenient read keeps one damaged entry from failing the others. That entry is left
        // absent, so encoding the result afterwards writes no key for it.
        entry = decoder.lenient<Value>(QString::fromLatin1(key));
    };
    // Each key is spelled twice, here and in encode. A new tool needs a member in the struct, a
    // read here and a write there; without the write its settings would be lost on the next save.
    read(in.google, "google");
    read(in.googleCalendar, "googleCalendar");
    read(in.microsoftOutlook, "microsoftOutlook");
    read(in.notion, "notion");
    read(in.miro, "miro");
    read(in.googleDocs, "googleDocs");
    read(in.googleDrive, "googleDrive");
    read(in.atlassianConfluence, "atlassianConfluence");
    read(in.slack, "slack");
    read(in.atlassianJira, "atlassianJira");
    read(in.linear, "linear");
    read(in.todoist, "todoist");
    read(in.clickup, "clickup");
    read(in.asana, "asana");
    read(in.googleTasks, "googleTasks");
    read(in.openai, "openai");
    read(in.gemini, "gemini");
    read(in.anthropic, "anthropic");
    read(in.perplexity, "perplexity");
    read(in.elevenlabs, "elevenlabs");
    read(in.mistral, "mistral");
    // The webhook record is read directly, with no active flag or "content" object around it.
    read(in.webhook, "webhook");
    return in;
}

QJsonValue S::Integrations::encode() const
{
    QJsonObject object;
    // An absent entry writes no key at all, whereas an inactive one is written with "active" set
    // to false.
    auto write = [&](const auto &entry, const char *key) { json::put(object, QString::fromLatin1(key), entry); };
    write(google, "google");
    write(googleCalendar, "googleCalendar");
    write(microsoftOutlook, "microsoftOutlook");
    write(notion, "notion");
    write(miro, "miro");
    write(googleDocs, "googleDocs");
    write(googleDrive, "googleDrive");
    write(atlassianConfluence, "atlassianConfluence");
    write(slack, "slack");
    write(atlassianJira, "atlassianJira");
    write(linear, "linear");
    write(todoist, "todoist");
    write(clickup, "clickup");
    write(asana, "asana");
    write(googleTasks, "googleTasks");
    write(openai, "openai");
    write(gemini, "gemini");
    write(anthropic, "anthropic");
    write(perplexity, "perplexity");
    write(elevenlabs, "elevenlabs");
    write(mistral, "mistral");
    write(webhook, "webhook");
    return object;
}

} // namespace Authorized

} // namespace murvane
