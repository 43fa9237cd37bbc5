// Sharing a recording's notes to Slack: the people who can receive it and the chosen destination.
#pragma once

#include "MurvaneAPI/Authorized/User/UserIntegrations.h"

#include <variant>

namespace murvane::Authorized {

// A person who can receive a recording by direct message.
struct SlackRecipient
{
    QString id;
    QString name;

    static SlackRecipient decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const SlackRecipient &, const SlackRecipient &) = default;
};
size_t qHash(const SlackRecipient &recipient, size_t seed = 0);

struct SlackRecipientsResponse
{
    // One recipient that cannot be read fails the whole answer.
    QList<SlackRecipient> recipients;

    static SlackRecipientsResponse decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const SlackRecipientsResponse &, const SlackRecipientsResponse &) = default;
};

// Where a recording is posted: a channel or one person. A channel and a person with the same id
// and name are different targets.
struct SlackShareTarget
{
    std::variant<MurvaneUser::Settings::SlackChannel, SlackRecipient> value;

    static SlackShareTarget channel(MurvaneUser::Settings::SlackChannel channel) { return {std::move(channel)}; }
    static SlackShareTarget person(SlackRecipient recipient) { return {std::move(recipient)}; }
    bool isChannel() const { return value.index() == 0; }
    const QString &id() const;
    const QString &name() const;

    friend bool operator==(const SlackShareTarget &, const SlackShareTarget &) = default;
};
size_t qHash(const SlackShareTarget &target, size_t seed = 0);

// Names the destination by id only: "channel_id" for a channel, "user_id" for a person.
struct ShareSlackRequest
{
    std::optional<QString> channel_id;
    std::optional<QString> user_id;

    explicit ShareSlackRequest(const SlackShareTarget &target);
    ShareSlackRequest(std::optional<QString> channelId, std::optional<QString> userId)
        : channel_id(std::move(channelId))
        , user_id(std::move(userId))
    {
    }
    QJsonValue encode() const;
    friend bool operator==(const ShareSlackRequest &, const ShareSlackRequest &) = default;
};

} // namespace murvane::Authorized
