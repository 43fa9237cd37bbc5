// The user's connected integration accounts (connectors): account, status, features, settings and
// errors; the list every connector endpoint answers with; the update request with its changes.
#pragma once

#include "MurvaneAPI/Authorized/User/UserIntegrations.h"
#include "MurvaneAPI/Coding.h"

#include <QDateTime>

#include <map>

namespace murvane::Authorized {

enum class ConnectorPicker;

// Statuses read every unlisted value (or a value that is no text) as `unknown`, never failing.
// Each hashes as its raw value.
enum class ConnectorKind { account, api_key, webhook, unknown };
enum class ConnectorStatus { active, needs_reauth, expired, unknown };
enum class ConnectorFeatureStatus { ok, no_access, not_granted, unknown };
size_t qHash(ConnectorKind kind, size_t seed = 0);
size_t qHash(ConnectorStatus status, size_t seed = 0);
size_t qHash(ConnectorFeatureStatus status, size_t seed = 0);

struct ConnectorError
{
    QString code;
    QString message;
    QDateTime at;

    static ConnectorError decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const ConnectorError &, const ConnectorError &) = default;
};

struct ConnectorFeature
{
    bool enabled = false;
    ConnectorFeatureStatus status = ConnectorFeatureStatus::unknown;
    std::optional<bool> autoExport; // absent for a feature without automatic export
    std::optional<ConnectorError> lastError;

    static ConnectorFeature decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const ConnectorFeature &, const ConnectorFeature &) = default;
};

// One selectable item of a picker; items nest to any depth.
struct ConnectorChoice
{
    QString id;
    QString name;
    std::optional<QList<ConnectorChoice>> choices;

    static ConnectorChoice decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const ConnectorChoice &, const ConnectorChoice &);
};

struct ConnectorPick
{
    std::optional<QString> value; // the selection, absent when nothing is selected
    QList<ConnectorChoice> choices;

    static ConnectorPick decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const ConnectorPick &, const ConnectorPick &) = default;
};

struct ConnectorAccount
{
    std::optional<QString> email;
    std::optional<QString> name;

    static ConnectorAccount decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const ConnectorAccount &, const ConnectorAccount &) = default;
};

struct ConnectorSettings
{
    std::optional<QString> databaseId;
    std::optional<MurvaneUser::Settings::SlackChannel> defaultChannel;
    std::optional<bool> dmSelf;
    std::optional<bool> dmOwners;
    std::optional<bool> preMeetingBrief;
    std::optional<ConnectorPick> jiraProject;
    std::optional<ConnectorPick> jiraIssueType;
    std::optional<ConnectorPick> confluenceSpace;
    std::optional<ConnectorPick> team;
    std::optional<ConnectorPick> workspace;
    std::optional<ConnectorPick> project;
    std::optional<ConnectorPick> space;
    std::optional<ConnectorPick> list;
    std::optional<QString> url;
    std::optional<bool> sendAudio;
    std::optional<bool> sendTranscript;
    std::optional<bool> sendSummary;
    std::optional<QString> format;

    // The picker field of that name (ConnectorRow.h).
    std::optional<ConnectorPick> pick(ConnectorPicker picker) const;

    static ConnectorSettings decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const ConnectorSettings &, const ConnectorSettings &) = default;
};

struct Connector
{
    QString id;
    QString provider; // "google", "microsoft", "atlassian", "anthropic", ...
    ConnectorKind kind = ConnectorKind::unknown;
    QString owner;
    std::optional<ConnectorAccount> account;
    ConnectorStatus status = ConnectorStatus::unknown;
    std::optional<QDateTime> connectedAt;
    // Keyed by the raw value of an IntegrationProvider; other keys are kept and written back.
    std::map<QString, ConnectorFeature> features;
    ConnectorSettings settings;
    std::optional<QString> keyHint;
    std::optional<ConnectorError> authError;

    // The feature of that service can be used now: an active connector, enabled and "ok".
    bool isFeatureActive(IntegrationProvider service) const;
    // The feature of that service needs the account connected again (never when "not_granted").
    bool needsReconnect(IntegrationProvider service) const;
    std::optional<ConnectorFeature> feature(IntegrationProvider service) const;
    // A Google or Microsoft connector: one of several accounts of its provider.
    bool isMultiAccount() const;
    static int googleAndMicrosoft(const QList<Connector> &connectors);

    static Connector decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const Connector &, const Connector &) = default;
};

struct ConnectorsResponse
{
    QList<Connector> connectors;

    static ConnectorsResponse decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

struct UpdateConnectorRequest
{
    struct FeatureChange
    {
        std::optional<bool> autoExport;
        QJsonValue encode() const;
        friend bool operator==(const FeatureChange &, const FeatureChange &) = default;
    };

    // A partial change of settings: only the fields that are set are written.
    struct SettingsChange
    {
        std::optional<MurvaneUser::Settings::SlackChannel> defaultChannel;
        std::optional<bool> dmSelf;
        std::optional<bool> dmOwners;
        std::optional<bool> preMeetingBrief;
        std::optional<QString> jiraProject;
        std::optional<QString> jiraIssueType;
        std::optional<QString> confluenceSpace;
        std::optional<QString> team;
        std::optional<QString> workspace;
        std::optional<QString> project;
        std::optional<QString> space;
        std::optional<QString> list;
        std::optional<QString> url;
        std::optional<QString> secret;
        std::optional<bool> sendAudio;
        std::optional<bool> sendTranscript;
        std::optional<bool> sendSummary;
        std::optional<QString> format;
        std::optional<QString> key;

        // Sets the picker field of that name; none makes it absent again (ConnectorRow.h).
        void setValue(const std::optional<QString> &value, ConnectorPicker picker);
        QJsonValue encode() const;
        friend bool operator==(const SettingsChange &, const SettingsChange &) = default;
    };

    std::optional<std::map<QString, FeatureChange>> features;
    std::optional<SettingsChange> settings;

    // Switches that service's automatic export, and nothing else.
    static UpdateConnectorRequest autoExport(IntegrationProvider service, bool enabled);
    // Changes settings only: the fields that `edit` sets.
    static UpdateConnectorRequest settingsChange(const std::function<void(SettingsChange &)> &edit);

    QJsonValue encode() const;
    friend bool operator==(const UpdateConnectorRequest &, const UpdateConnectorRequest &) = default;
};

// The text as one URL path segment: ASCII letters and digits and ! $ & ' ( ) * + , - . : = @ _ ~
// stay, every other byte of its UTF-8 form is written as %XX ("/" becomes %2F, " " %20).
QString escapedPathSegment(const QString &text);

// Hashes over every field in declaration order (the features map whatever the order of its
// entries), as equality compares them.
size_t qHash(const ConnectorError &value, size_t seed = 0);
size_t qHash(const ConnectorFeature &value, size_t seed = 0);
size_t qHash(const ConnectorChoice &value, size_t seed = 0);
size_t qHash(const ConnectorPick &value, size_t seed = 0);
size_t qHash(const ConnectorAccount &value, size_t seed = 0);
size_t qHash(const ConnectorSettings &value, size_t seed = 0);
size_t qHash(const Connector &value, size_t seed = 0);

} // namespace murvane::Authorized

namespace murvane {
MURVANE_ENUM_TABLE(Authorized::ConnectorKind, {Authorized::ConnectorKind::account, "account"},
                   {Authorized::ConnectorKind::api_key, "api_key"}, {Authorized::ConnectorKind::webhook, "webhook"},
                   {Authorized::ConnectorKind::unknown, "unknown"})
MURVANE_ENUM_TABLE(Authorized::ConnectorStatus, {Authorized::ConnectorStatus::active, "active"},
                   {Authorized::ConnectorStatus::needs_reauth, "needs_reauth"},
                   {Authorized::ConnectorStatus::expired, "expired"}, {Authorized::ConnectorStatus::unknown, "unknown"})
MURVANE_ENUM_TABLE(Authorized::ConnectorFeatureStatus, {Authorized::ConnectorFeatureStatus::ok, "ok"},
                   {Authorized::ConnectorFeatureStatus::no_access, "no_access"},
                   {Authorized::ConnectorFeatureStatus::not_granted, "not_granted"},
                   {Authorized::ConnectorFeatureStatus::unknown, "unknown"})
} // namespace murvane
