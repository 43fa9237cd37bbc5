// The profile update body, the Slack channel list and the refresh body.
#include "MurvaneAPI/Authorized/User/API/UserUpdate.h"

namespace murvane::Authorized {

namespace {

// Visits every field with its JSON key, in field order.
template<typename Request, typename Visitor>
void visitProfileFields(Request &r, Visitor &&visit)
{
    // These strings are the JSON keys, and encode, decode and listUpdatedFields all walk this one
    // list. A field added to the struct without a line here would never be sent, read or listed.
    // Request is deduced as const or non-const, so the same list serves both reading and filling.
    visit("name", r.name);
    visit("email", r.email);
    visit("emailAuthCode", r.emailAuthCode);
    visit("occupation", r.occupation);
    visit("recordingSummaryLength", r.recordingSummaryLength);
    visit("audioRecordingRetention", r.audioRecordingRetention);
    visit("changeTranslationLanguage", r.changeTranslationLanguage);
    visit("disconnectIntegration", r.disconnectIntegration);
    visit("openaiToken", r.openaiToken);
    visit("geminiToken", r.geminiToken);
    visit("claudeToken", r.claudeToken);
    visit("perplexityToken", r.perplexityToken);
    visit("elevenlabsToken", r.elevenlabsToken);
    visit("mistralToken", r.mistralToken);
    visit("transcriptionEngine", r.transcriptionEngine);
    visit("webhookUrl", r.webhookUrl);
    visit("webhookSecret", r.webhookSecret);
    visit("webhookSendAudio", r.webhookSendAudio);
    visit("webhookSendTranscript", r.webhookSendTranscript);
    visit("webhookSendSummary", r.webhookSendSummary);
    visit("webhookFormat", r.webhookFormat);
    visit("disableCalendarId", r.disableCalendarId);
    visit("enableCalendarId", r.enableCalendarId);
    visit("notionAutoExport", r.notionAutoExport);
    visit("docsAutoExport", r.docsAutoExport);
    visit("miroAutoExport", r.miroAutoExport);
    visit("confluenceAutoExport", r.confluenceAutoExport);
    visit("webhookAutoExport", r.webhookAutoExport);
    visit("googleTasksAutoExport", r.googleTasksAutoExport);
    visit("todoistAutoExport", r.todoistAutoExport);
    visit("clickupAutoExport", r.clickupAutoExport);
    visit("asanaAutoExport", r.asanaAutoExport);
    visit("slackDefaultChannelId", r.slackDefaultChannelId);
    visit("slackDefaultChannelName", r.slackDefaultChannelName);
    visit("slackDmSelf", r.slackDmSelf);
    visit("slackDmOwners", r.slackDmOwners);
    visit("slackPreMeetingBrief", r.slackPreMeetingBrief);
    visit("discardBanner", r.discardBanner);
    visit("asanaPrimaryWorkspace", r.asanaPrimaryWorkspace);
    visit("linearPrimaryTeam", r.linearPrimaryTeam);
    visit("todoistPrimaryProject", r.todoistPrimaryProject);
    visit("clickupPrimaryList", r.clickupPrimaryList);
    visit("summaryEmail", r.summaryEmail);
    visit("participantsEmail", r.participantsEmail);
    visit("recapsEnabled", r.recapsEnabled);
    visit("deviceToken", r.deviceToken);
}

// Encodes the value inside a set field. An enumeration goes out as its table string, so
// AudioRetention::sevenDays becomes "7_day" and not a number.
template<typename T>
QJsonValue profileFieldValue(const T &value)
{
    // With if constexpr the other branch is not instantiated, so a type needs only the helper for
    // its own branch.
    if constexpr (std::is_enum_v<T>)
        return rawValue(value);
    else
        return json::encodeValue(value);
}

// Reading counterpart of profileFieldValue. T appears in no parameter, so the caller has to name
// it.
template<typename T>
std::optional<T> decodeProfileField(const json::Decoder &decoder, const QString &key)
{
    if constexpr (std::is_enum_v<T>)
        return optionalEnum<T>(decoder, key);
    else
        return decoder.optional<T>(key);
}

} // namespace

QString UpdateProfileRequest::listUpdatedFields() const
{
    QStringList keys;
    visitProfileFields(*this, [&](const char *key, const auto &field) {
        // Tests whether the optional holds a value, not the value itself: a bool set to false is
        // listed too.
        if (field)
            keys.append(QString::fromLatin1(key));
    });
    return QStringLiteral("UpdateProfileRequest - Updated fields: [") + keys.join(QStringLiteral(", ")) + u']';
}

UpdateProfileRequest UpdateProfileRequest::decode(const json::Decoder &decoder)
{
    UpdateProfileRequest request;
    visitProfileFields(request, [&](const char *key, auto &field) {
        using T = typename std::decay_t<decltype(field)>::value_type;
        // T is the type inside the optional, so recordingSummaryLength is read as a SummaryLength
        // through optionalEnum and name as a QString.
        field = decodeProfileField<T>(decoder, QString::fromLatin1(key));
    });
    return request;
}

// A field that is not set gets no key at all, not a null. With only recapsEnabled set to false the
// result is {"recapsEnabled": false}; with nothing set it is an empty object.
QJsonValue UpdateProfileRequest::encode() const
{
    QJsonObject object;
    visitProfileFields(*this, [&](const char *key, const auto &field) {
        // The dereference needs this check, since reading an empty optional is undefined
        // behaviour.
        if (field)
            object.insert(QString::fromLatin1(key), profileFieldValue(*field));
    });
    return object;
}

SlackChannelsResponse SlackChannelsResponse::decode(const json::Decoder &decoder)
{
    // The result is dropped; the call stands here to insist on the key before the nested read
    // below.
    decoder.required<QJsonValue>(QStringLiteral("channels"));
    return {decoder.nested(QStringLiteral("channels")).decodeArray<MurvaneUser::Settings::SlackChannel>()};
}

QJsonValue SlackChannelsResponse::encode() const
{
    return QJsonObject{{QStringLiteral("channels"), json::encodeValue(channels)}};
}

} // namespace murvane::Authorized
