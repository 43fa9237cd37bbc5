// Coding of the team records and the team endpoints of the signed-in client.
#include "MurvaneAPI/Authorized/AuthorizedTeams.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Hashing.h"

namespace murvane::Authorized {

namespace authorizedteams_detail {
// Reads and writes the team records as JSON and builds the requests on teams, their members and
// their shared content. Reads name the record type the answer is decoded into, while creating and
// changing calls also encode a request struct as the JSON body. The paths grow from these two
// words, as in team, team id, member, user id. The methods keep no state of their own and pass ids
// on as given.
const QString kTeam = QStringLiteral("team");
const QString kMember = QStringLiteral("member");
} // namespace authorizedteams_detail

using namespace authorizedteams_detail;

// A missing required field fails the whole team, while slug, logoUrl and description may be absent
// and then stay unset in the result.
Team Team::decode(const json::Decoder &decoder)
{
    Team team;
    team.id = decoder.required<QString>(QStringLiteral("id"));
    team.name = decoder.required<QString>(QStringLiteral("name"));
    team.slug = decoder.optional<QString>(QStringLiteral("slug"));
    team.logoUrl = decoder.optional<QUrl>(QStringLiteral("logoUrl"));
    team.description = decoder.optional<QString>(QStringLiteral("description"));
    team.ownerUid = decoder.required<QString>(QStringLiteral("ownerUid"));
    team.integrations = decoder.required<MurvaneUser::Settings::Integrations>(QStringLiteral("integrations"));
    team.createdAt = requiredDate(decoder, QStringLiteral("createdAt"));
    return team;
}

// Mirrors decode under the same keys. Required fields are inserted directly; the optional ones go
// through json::put, which leaves out the key when there is no value. A team without a slug
// therefore encodes with no "slug" key, and decode reads it back as absent.
QJsonValue Team::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    json::put(object, QStringLiteral("slug"), slug);
    json::put(object, QStringLiteral("logoUrl"), logoUrl);
    json::put(object, QStringLiteral("description"), description);
    object.insert(QStringLiteral("ownerUid"), ownerUid);
    object.insert(QStringLiteral("integrations"), integrations.encode());
    object.insert(QStringLiteral("createdAt"), encodeDate(createdAt));
    return object;
}

// Fills the fields by position in the order id, name, role. All three are QString, so a changed
// order in the struct would mix them up without a compile error.
TeamSummary TeamSummary::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("id")), decoder.required<QString>(QStringLiteral("name")),
            decoder.required<QString>(QStringLiteral("role"))};
}

QJsonValue TeamSummary::encode() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("role"), role}};
}

// Covers the same three fields as the defaulted operator==, so equal rows hash alike. A field left
// out of the comparison must not be added here.
size_t qHash(const TeamSummary &team, size_t seed)
{
    return hashFields(seed, team.id, team.name, team.role);
}

// uid and joinedAt are the only optional fields, so a pending invitation, which has no user id
// yet, still reads as a member. The email is required in either case.
TeamMember TeamMember::decode(const json::Decoder &decoder)
{
    TeamMember member;
    member.id = decoder.required<QString>(QStringLiteral("id"));
    member.teamId = decoder.required<QString>(QStringLiteral("teamId"));
    member.uid = decoder.optional<QString>(QStringLiteral("uid"));
    member.email = decoder.required<QString>(QStringLiteral("email"));
    member.role = decoder.required<QString>(QStringLiteral("role"));
    member.status = decoder.required<QString>(QStringLiteral("status"));
    member.joinedAt = optionalDate(decoder, QStringLiteral("joinedAt"));
    member.createdAt = requiredDate(decoder, QStringLiteral("createdAt"));
    return member;
}

// The two dates take different routes: joinedAt may be absent and goes through putDate, while
// createdAt is always present and is encoded directly.
QJsonValue TeamMember::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("teamId"), teamId);
    json::put(object, QStringLiteral("uid"), uid);
    object.insert(QStringLiteral("email"), email);
    object.insert(QStringLiteral("role"), role);
    object.insert(QStringLiteral("status"), status);
    putDate(object, QStringLiteral("joinedAt"), joinedAt);
    object.insert(QStringLiteral("createdAt"), encodeDate(createdAt));
    return object;
}

// Takes in all eight fields that operator== compares, so a member whose role or status changed
// counts as a different key in a hash container. Lookups with the earlier value will not find it.
size_t qHash(const TeamMember &member, size_t seed)
{
    return hashFields(seed, member.id, member.teamId, member.uid, member.email, member.role, member.status,
                      member.joinedAt, member.createdAt);
}

QJsonValue CreateTeamReq::encode() const
{
    return QJsonObject{{QStringLiteral("name"), name}};
}

// Only the fields that are set reach the body: a request with just the name "Ops" encodes as
// {"name": "Ops"}. With nothing set the body is an empty object. logoUrl is sent as plain text
// here, although Team reads it back as a URL.
QJsonValue UpdateTeamReq::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("name"), name);
    json::put(object, QStringLiteral("description"), description);
    json::put(object, QStringLiteral("logoUrl"), logoUrl);
    json::put(object, QStringLiteral("disconnectIntegration"), disconnectIntegration);
    return object;
}

QJsonValue UpdateRoleReq::encode() const
{
    return QJsonObject{{QStringLiteral("role"), role}};
}

// Answers with the short list rows, not full teams; the settings, owner and dates of a team come
// from fetchTeam.
ApiRequest<QList<TeamSummary>> Client::fetchTeams() const
{
    return standardRequest<QList<TeamSummary>>(QStringList{kTeam}, HTTPMethod::get);
}

ApiRequest<Team> Client::createTeam(const CreateTeamReq &request) const
{
    return standardJSONRequest<Team>(QStringList{kTeam}, HTTPMethod::post, request.encode());
}

ApiRequest<Team> Client::fetchTeam(const QString &teamId) const
{
    return standardRequest<Team>(QStringList{kTeam, teamId}, HTTPMethod::get);
}

// Uses PUT although the body may hold only some of the fields. The answer is decoded as a complete
// Team, so the caller gets the fields it did not send as well.
ApiRequest<Team> Client::updateTeam(const QString &teamId, const UpdateTeamReq &request) const
{
    return standardJSONRequest<Team>(QStringList{kTeam, teamId}, HTTPMethod::put, request.encode());
}

ApiRequest<bool> Client::deleteTeam(const QString &teamId) const
{
    return standardRequest<bool>(QStringList{kTeam, teamId}, HTTPMethod::delete_);
}

ApiRequest<QList<TeamMember>> Client::fetchTeamMembers(const QString &teamId) const
{
    return standardRequest<QList<TeamMember>>(QStringList{kTeam, teamId, kMember}, HTTPMethod::get);
}

// userId is the member's uid, not the id of the membership record. A member whose uid is still
// absent has no value to pass here. The answer is the one changed membership, not the whole member
// list.
ApiRequest<TeamMember> Client::updateTeamMemberRole(const QString &teamId, const QString &userId,
                                                    const UpdateRoleReq &request) const
{
    return standardJSONRequest<TeamMember>(QStringList{kTeam, teamId, kMember, userId, QStringLiteral("role")},
                                           HTTPMethod::put, request.encode());
}

// Takes the member's uid, as updateTeamMemberRole does, and uses the same path without the
// trailing "role".
ApiRequest<bool> Client::removeTeamMember(const QString &teamId, const QString &userId) const
{
    return standardRequest<bool>(QStringList{kTeam, teamId, kMember, userId}, HTTPMethod::delete_);
}

// Fetches previews of a team's recordings, optionally narrowed to a folder and to a page. The
// paging here has beforeID but no counterpart for the other direction, so the parameters are put
// together in place.
ApiRequest<QList<RecordingPreview>> Client::fetchTeamRecordingPreviews(const QString &teamId, std::optional<int> limit,
                                                                       const std::optional<QString> &beforeID,
                                                                       const std::optional<QString> &folderID) const
{
    // Query values are optional texts, so the number is converted first: a limit of 20 becomes
    // "20", and no limit stays nullopt. The explicit std::optional around the text gives both
    // branches of the conditional a common type; a bare QString and std::nullopt would not
    // compile. The limit's range is not checked.
    const QueryParams params{{QStringLiteral("beforeID"), beforeID},
                             {QStringLiteral("folderID"), folderID},
                             {QStringLiteral("limit"), limit ? std::optional(QString::number(*limit)) : std::nullopt}};
    // The last element holds two path parts in one string, so its slash has to stay a separator
    // when the path is put together.
    return standardRequest<QList<RecordingPreview>>(QStringList{kTeam, teamId, QStringLiteral("recording/preview")},
                                                    HTTPMethod::get, params);
}

ApiRequest<QList<Folder>> Client::fetchTeamFolders(const QString &teamId) const
{
    return standardRequest<QList<Folder>>(QStringList{kTeam, teamId, QStringLiteral("folder")}, HTTPMethod::get);
}

ApiRequest<QList<Template>> Client::fetchTeamTemplates(const QString &teamId) const
{
    return standardRequest<QList<Template>>(QStringList{kTeam, teamId, QStringLiteral("template")}, HTTPMethod::get);
}

// Posts to the path that fetchTeamFolders reads, with the team taken from the argument.
ApiRequest<Folder> Client::createTeamFolder(const QString &teamId, const CreateFolderReq &request) const
{
    return standardJSONRequest<Folder>(QStringList{kTeam, teamId, QStringLiteral("folder")}, HTTPMethod::post,
                                       request.encode());
}

// Shares the body type with the personal Client::createTemplate; the difference lies in the path,
// which names the team from teamId. The request's own teamId field is encoded independently of
// that argument, and the two are not compared here.
ApiRequest<Template> Client::createTeamTemplate(const QString &teamId, const CreateTemplateReq &request) const
{
    return standardJSONRequest<Template>(QStringList{kTeam, teamId, QStringLiteral("template")}, HTTPMethod::post,
                                         request.encode());
}

} // namespace murvane::Authorized
