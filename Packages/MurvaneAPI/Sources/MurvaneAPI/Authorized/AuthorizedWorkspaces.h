// Workspaces: the workspace with its seats and integration flags, its list entry, and the bodies
// that change a workspace and add a seat. Type, role, status and access level are kept as received.
#pragma once

#include "MurvaneAPI/Coding.h"

#include <QDateTime>
#include <QUrl>

#include <optional>

namespace murvane::Authorized {

struct WorkspaceSeat
{
    QString id;
    QString workspaceId;
    QString email;
    std::optional<QString> uid;
    QString status;
    QString accessLevel;
    QDateTime createdAt;

    static WorkspaceSeat decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const WorkspaceSeat &, const WorkspaceSeat &) = default;
};
size_t qHash(const WorkspaceSeat &seat, size_t seed = 0);

// Every flag is required: a missing one fails the workspace rather than reading as false.
struct WorkspaceIntegrations
{
    bool hasOpenai = false;
    bool hasAnthropic = false;
    bool hasGemini = false;
    bool hasPerplexity = false;
    bool notion = false;
    bool linear = false;
    bool atlassian = false;
    bool asana = false;
    bool miro = false;

    static WorkspaceIntegrations decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const WorkspaceIntegrations &, const WorkspaceIntegrations &) = default;
};
size_t qHash(const WorkspaceIntegrations &integrations, size_t seed = 0);

struct Workspace
{
    QString id;
    QString workspaceType;
    QString name;
    std::optional<QString> slug;
    // A present text that is no URL (an empty one included) fails the workspace.
    std::optional<QUrl> logoUrl;
    QString owner;
    qint64 seatsLimit = 0;
    QList<WorkspaceSeat> seats;
    WorkspaceIntegrations integrations;
    QDateTime createdAt;

    static Workspace decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

struct WorkspaceSummary
{
    QString id;
    QString workspaceType;
    QString name;
    QString role;

    static WorkspaceSummary decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const WorkspaceSummary &, const WorkspaceSummary &) = default;
};
size_t qHash(const WorkspaceSummary &workspace, size_t seed = 0);

// A partial change: absent fields are not sent.
struct UpdateWorkspaceReq
{
    std::optional<QString> name;
    std::optional<QString> slug;
    // Sent as given, not checked for URL form.
    std::optional<QString> logoUrl;
    QJsonValue encode() const;
};

struct AddWorkspaceSeatReq
{
    QString email;
    QJsonValue encode() const;
};

} // namespace murvane::Authorized
