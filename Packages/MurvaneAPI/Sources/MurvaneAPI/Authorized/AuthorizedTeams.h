// Teams: the team, its list row, its members and roles, and the bodies that create and change them.
#pragma once

#include "MurvaneAPI/Authorized/User/UserIntegrations.h"

#include <QDateTime>
#include <QUrl>

#include <optional>

namespace murvane {

namespace Authorized {

// One team with its settings.
struct Team
{
    QString id;
    QString name;
    std::optional<QString> slug;
    // A present text that is no URL (an empty one included) fails the team.
    std::optional<QUrl> logoUrl;
    std::optional<QString> description;
    // The user id of the team's owner.
    QString ownerUid;
    // Required, but every entry inside may be absent.
    MurvaneUser::Settings::Integrations integrations;
    QDateTime createdAt;

    static Team decode(const json::Decoder &decoder);
    QJsonValue encode() const;
};

// One row of the team list.
struct TeamSummary
{
    QString id;
    QString name;
    // The signed-in user's role, kept as received.
    QString role;

    static TeamSummary decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const TeamSummary &, const TeamSummary &) = default;
};
size_t qHash(const TeamSummary &team, size_t seed = 0);

// One membership of a team. Role and status are kept as received, so unknown words still read.
struct TeamMember
{
    QString id;
    QString teamId;
    // Addresses the member in the role and removal operations; absent until an invitation is accepted.
    std::optional<QString> uid;
    QString email;
    QString role;
    // "invited" marks an invitation not accepted yet.
    QString status;
    std::optional<QDateTime> joinedAt;
    QDateTime createdAt;

    static TeamMember decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const TeamMember &, const TeamMember &) = default;
};
size_t qHash(const TeamMember &member, size_t seed = 0);

enum class TeamRole { OWNER, ADMIN, MEMBER };
inline size_t qHash(TeamRole role, size_t seed = 0);

struct CreateTeamReq
{
    QString name;
    QJsonValue encode() const;
};

// A partial change: absent fields are not sent.
struct UpdateTeamReq
{
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> logoUrl;
    // Names a team integration to disconnect.
    std::optional<QString> disconnectIntegration;
    QJsonValue encode() const;
};

struct UpdateRoleReq
{
    // "admin" promotes, "member" demotes.
    QString role;
    QJsonValue encode() const;
};

} // namespace Authorized

MURVANE_ENUM_TABLE(Authorized::TeamRole, {Authorized::TeamRole::OWNER, "owner"}, {Authorized::TeamRole::ADMIN, "admin"},
                   {Authorized::TeamRole::MEMBER, "member"})

namespace Authorized {
inline size_t qHash(TeamRole role, size_t seed)
{
    return qHash(rawValue(role), seed);
}
} // namespace Authorized

} // namespace murvane
