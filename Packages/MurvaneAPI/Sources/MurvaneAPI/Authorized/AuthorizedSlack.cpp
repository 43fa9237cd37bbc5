// Coding of the Slack sharing records and the Slack sharing endpoints of the signed-in client.
#include "MurvaneAPI/Authorized/AuthorizedSlack.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Hashing.h"

namespace murvane::Authorized {

namespace authorizedslack_detail {
// Reads and writes the Slack sharing records as JSON and builds the two Slack requests of the
// signed-in client. One request lists the people who can receive a recording. The other posts a
// recording to a chosen target, which is first narrowed to a ShareSlackRequest and then encoded as
// the body. Both paths start from this constant, followed by the recording id.
const QString kSlackRecordings = QStringLiteral("account/connectors/slack/recordings");
} // namespace authorizedslack_detail

using namespace authorizedslack_detail;

// The values are matched to the fields by position, and both are QString, so reordering the
// struct's fields would swap id and name without a compile error.
SlackRecipient SlackRecipient::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("id")), decoder.required<QString>(QStringLiteral("name"))};
}

QJsonValue SlackRecipient::encode() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

size_t qHash(const SlackRecipient &recipient, size_t seed)
{
    return hashFields(seed, recipient.id, recipient.name);
}

SlackRecipientsResponse SlackRecipientsResponse::decode(const json::Decoder &decoder)
{
    return {decoder.required<QList<SlackRecipient>>(QStringLiteral("recipients"))};
}

QJsonValue SlackRecipientsResponse::encode() const
{
    return QJsonObject{{QStringLiteral("recipients"), json::encodeValue(recipients)}};
}

// Both alternatives have an id member, so one generic lambda serves them. Its explicit reference
// return type matters: without it the lambda would return a copy and this method a dangling
// reference. The result is valid only while the target lives unchanged.
const QString &SlackShareTarget::id() const
{
    return std::visit([](const auto &target) -> const QString & { return target.id; }, value);
}

const QString &SlackShareTarget::name() const
{
    return std::visit([](const auto &target) -> const QString & { return target.name; }, value);
}

// The variant index goes in first, 0 for a channel and 1 for a person, so two targets that share
// id and name but differ in kind feed different values to the hash, in line with operator==.
size_t qHash(const SlackShareTarget &target, size_t seed)
{
    return hashFields(seed, int(target.value.index()), target.id(), target.name());
}

// Sets exactly one of the two ids and leaves the other absent. A channel with id "C1" gives the
// body {"channel_id": "C1"}; a person with id "U1" gives {"user_id": "U1"}.
ShareSlackRequest::ShareSlackRequest(const SlackShareTarget &target)
{
    if (target.isChannel())
        channel_id = target.id();
    else
        user_id = target.id();
}

QJsonValue ShareSlackRequest::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("channel_id"), channel_id);
    json::put(object, QStringLiteral("user_id"), user_id);
    return object;
}

ApiRequest<SlackRecipientsResponse> Client::fetchSlackRecipients(const QString &recordingId) const
{
    return standardRequest<SlackRecipientsResponse>(
            QStringList{kSlackRecordings, recordingId, QStringLiteral("recipients")}, HTTPMethod::get);
}

ApiRequest<MurvaneRecording> Client::shareToSlack(const QString &recordingId, const SlackShareTarget &target) const
{
    return standardJSONRequest<MurvaneRecording>(QStringList{kSlackRecordings, recordingId, QStringLiteral("share")},
                                                 HTTPMethod::post, ShareSlackRequest(target).encode());
}

} // namespace murvane::Authorized
