// The bodies and answers that only the account endpoints use.
#pragma once

#include "MurvaneAPI/Authorized/User/UserIntegrations.h"

namespace murvane::Authorized {

// The body of the profile and settings update: only the fields that are set are sent.
struct UpdateProfileRequest
{
    // Each member must stay a std::optional: visitProfileFields hands them to lambdas that test
    // them, dereference them and take their value_type.
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<QString> emailAuthCode;
    std::optional<Occupation> occupation;
    std::optional<SummaryLength> recordingSummaryLength;
    std::optional<AudioRetention> audioRecordingRetention;
    std::optional<QString> changeTranslationLanguage;
    // Holds one provider, so one request can name one service. It is written as the provider's own
    // name, google_tasks as "google_tasks", not as the shared "google" of connectorProvider.
    std::optional<IntegrationProvider> disconnectIntegration;
    std::optional<QString> openaiToken;
    std::optional<QString> geminiToken;
    std::optional<QString> claudeToken;
    std::optional<QString> perplexityToken;
    std::optional<QString> elevenlabsToken;
    std::optional<QString> mistralToken;
    std::optional<ServerTranscriptionEngine> transcriptionEngine;
    std::optional<QString> webhookUrl;
    std::optional<QString> webhookSecret;
    // Three states for such flags: not set leaves the key out, while true and false are both sent.
    std::optional<bool> webhookSendAudio;
    std::optional<bool> webhookSendTranscript;
    std::optional<bool> webhookSendSummary;
    std::optional<WebhookFormat> webhookFormat;
    // Calendars are named by a single id per request, while the settings that come back hold a
    // list, disabledCalendars.
    std::optional<QString> disableCalendarId;
    std::optional<QString> enableCalendarId;
    std::optional<bool> notionAutoExport;
    std::optional<bool> docsAutoExport;
    std::optional<bool> miroAutoExport;
    std::optional<bool> confluenceAutoExport;
    std::optional<bool> webhookAutoExport;
    std::optional<bool> googleTasksAutoExport;
    std::optional<bool> todoistAutoExport;
    std::optional<bool> clickupAutoExport;
    std::optional<bool> asanaAutoExport;
    // Id and name are independent here: setting one sends that one alone.
    std::optional<QString> slackDefaultChannelId;
    std::optional<QString> slackDefaultChannelName;
    std::optional<bool> slackDmSelf;
    std::optional<bool> slackDmOwners;
    std::optional<bool> slackPreMeetingBrief;
    std::optional<QString> discardBanner;
    std::optional<QString> asanaPrimaryWorkspace;
    std::optional<QString> linearPrimaryTeam;
    std::optional<QString> todoistPrimaryProject;
    std::optional<QString> clickupPrimaryList;
    std::optional<bool> summaryEmail;
    std::optional<ParticipantsEmail> participantsEmail;
    std::optional<bool> recapsEnabled;
    std::optional<QString> deviceToken;

    // "UpdateProfileRequest - Updated fields: [key, key]": key names only, never values (the
    // request can carry the user's API keys and webhook secret).
    QString listUpdatedFields() const;

    // Reads the keys that encode writes, so a request can be turned into JSON and back.
    static UpdateProfileRequest decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

// Answer of Client::slackChannels: an object whose "channels" key holds the list.
struct SlackChannelsResponse
{
    QList<MurvaneUser::Settings::SlackChannel> channels;
    static SlackChannelsResponse decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

// Body that Client::refreshToken posts: an object with the single key "token".
struct RefreshTokenRequest
{
    QString token;
    static RefreshTokenRequest decode(const json::Decoder &decoder)
    {
        // An object without "token" does not decode, since required is used and not optional.
        return {decoder.required<QString>(QStringLiteral("token"))};
    }
    QJsonValue encode() const { return QJsonObject{{QStringLiteral("token"), token}}; }
};

} // namespace murvane::Authorized
