// Coding of the workspace records and the workspace endpoints of the signed-in client.
#include "MurvaneAPI/Authorized/AuthorizedWorkspaces.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Hashing.h"

namespace murvane::Authorized {

namespace authorizedworkspaces_detail {
// Maps the workspace records to and from JSON and builds the client's workspace requests from
// them. Each client method joins path components with an HTTP method and names the record the
// answer is decoded into; the two that change data through a body pass the request struct's
// encode() result along. A full workspace nests its seats and integration flags, whose own decode
// and encode do that part of the work. The records hold no shared state, so the methods can be
// called in any order.
const QString kWorkspace = QStringLiteral("workspace");
const QString kSeat = QStringLiteral("seat");
} // namespace authorizedworkspaces_detail

using namespace authorizedworkspaces_detail;

// The required fields have to be present for a seat to decode, while uid may be missing and then
// stays unset. Keys are snake_case on the wire and camelCase in the struct, so a renamed member
// must keep its string here and in encode().
WorkspaceSeat WorkspaceSeat::decode(const json::Decoder &decoder)
{
    WorkspaceSeat seat;
    seat.id = decoder.required<QString>(QStringLiteral("id"));
    seat.email = decoder.required<QString>(QStringLiteral("email"));
    seat.uid = decoder.optional<QString>(QStringLiteral("uid"));
    seat.status = decoder.required<QString>(QStringLiteral("status"));
    seat.workspaceId = decoder.required<QString>(QStringLiteral("workspace_id"));
    seat.accessLevel = decoder.required<QString>(QStringLiteral("access_level"));
    seat.createdAt = requiredDate(decoder, QStringLiteral("created_at"));
    return seat;
}

QJsonValue WorkspaceSeat::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("workspace_id"), workspaceId);
    object.insert(QStringLiteral("email"), email);
    // uid goes through json::put because it is optional: an unset one leaves the key out, which
    // decode() reads back as unset. The plain inserts are for members that always have a value.
    json::put(object, QStringLiteral("uid"), uid);
    object.insert(QStringLiteral("status"), status);
    object.insert(QStringLiteral("access_level"), accessLevel);
    object.insert(QStringLiteral("created_at"), encodeDate(createdAt));
    return object;
}

// Hashes the same seven fields that the defaulted operator== compares, so equal seats get equal
// hashes, as QHash and QSet require. A new member joins the comparison by itself but has to be
// added to this list by hand to count in the hash.
size_t qHash(const WorkspaceSeat &seat, size_t seed)
{
    return hashFields(seed, seat.id, seat.workspaceId, seat.email, seat.uid, seat.status, seat.accessLevel,
                      seat.createdAt);
}

WorkspaceIntegrations WorkspaceIntegrations::decode(const json::Decoder &decoder)
{
    WorkspaceIntegrations flags;
    flags.notion = decoder.required<bool>(QStringLiteral("notion"));
    flags.linear = decoder.required<bool>(QStringLiteral("linear"));
    flags.atlassian = decoder.required<bool>(QStringLiteral("atlassian"));
    flags.asana = decoder.required<bool>(QStringLiteral("asana"));
    flags.miro = decoder.required<bool>(QStringLiteral("miro"));
    flags.hasOpenai = decoder.required<bool>(QStringLiteral("has_openai"));
    flags.hasAnthropic = decoder.required<bool>(QStringLiteral("has_anthropic"));
    flags.hasGemini = decoder.required<bool>(QStringLiteral("has_gemini"));
    flags.hasPerplexity = decoder.required<bool>(QStringLiteral("has_perplexity"));
    return flags;
}

// Writes all nine flags, false ones included, because decode() requires every key. Only the four
// flags with a "has" prefix carry it in their key too; the other five use the bare name.
QJsonValue WorkspaceIntegrations::encode() const
{
    return QJsonObject{{QStringLiteral("has_openai"), hasOpenai},
                       {QStringLiteral("has_anthropic"), hasAnthropic},
                       {QStringLiteral("has_gemini"), hasGemini},
                       {QStringLiteral("has_perplexity"), hasPerplexity},
                       {QStringLiteral("notion"), notion},
                       {QStringLiteral("linear"), linear},
                       {QStringLiteral("atlassian"), atlassian},
                       {QStringLiteral("asana"), asana},
                       {QStringLiteral("miro"), miro}};
}

// The argument order shapes the hash value but not its correctness; what matters is that no field
// outside operator== is mixed in, or equal flags could hash differently.
size_t qHash(const WorkspaceIntegrations &flags, size_t seed)
{
    return hashFields(seed, flags.hasOpenai, flags.hasAnthropic, flags.hasGemini, flags.hasPerplexity, flags.notion,
                      flags.linear, flags.atlassian, flags.asana, flags.miro);
}

// Seats and integrations are decoded through their own types from the same document. Only slug and
// logo_url may be missing.
Workspace Workspace::decode(const json::Decoder &decoder)
{
    Workspace workspace;
    workspace.id = decoder.required<QString>(QStringLiteral("id"));
    workspace.name = decoder.required<QString>(QStringLiteral("name"));
    workspace.slug = decoder.optional<QString>(QStringLiteral("slug"));
    workspace.owner = decoder.required<QString>(QStringLiteral("owner"));
    workspace.seats = decoder.required<QList<WorkspaceSeat>>(QStringLiteral("seats"));
    workspace.integrations = decoder.required<WorkspaceIntegrations>(QStringLiteral("integrations"));
    workspace.workspaceType = decoder.required<QString>(QStringLiteral("workspace_type"));
    workspace.logoUrl = decoder.optional<QUrl>(QStringLiteral("logo_url"));
    workspace.seatsLimit = decoder.required<qint64>(QStringLiteral("seats_limit"));
    workspace.createdAt = requiredDate(decoder, QStringLiteral("created_at"));
    return workspace;
}

QJsonValue Workspace::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("workspace_type"), workspaceType);
    object.insert(QStringLiteral("name"), name);
    json::put(object, QStringLiteral("slug"), slug);
    json::put(object, QStringLiteral("logo_url"), logoUrl);
    object.insert(QStringLiteral("owner"), owner);
    json::put(object, QStringLiteral("seats_limit"), seatsLimit);
    object.insert(QStringLiteral("seats"), json::encodeValue(seats));
    // The flags are a single struct, so their encode() is called directly; the seat list above
    // needs json::encodeValue to become an array.
    object.insert(QStringLiteral("integrations"), integrations.encode());
    object.insert(QStringLiteral("created_at"), encodeDate(createdAt));
    return object;
}

// The list entry carries a role and leaves out seats, limits and flags, so it cannot stand in for
// a Workspace; fetchWorkspace() gets the full record by this id.
WorkspaceSummary WorkspaceSummary::decode(const json::Decoder &decoder)
{
    WorkspaceSummary summary;
    summary.id = decoder.required<QString>(QStringLiteral("id"));
    summary.name = decoder.required<QString>(QStringLiteral("name"));
    summary.role = decoder.required<QString>(QStringLiteral("role"));
    summary.workspaceType = decoder.required<QString>(QStringLiteral("workspace_type"));
    return summary;
}

QJsonValue WorkspaceSummary::encode() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("workspace_type"), workspaceType},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("role"), role}};
}

size_t qHash(const WorkspaceSummary &workspace, size_t seed)
{
    return hashFields(seed, workspace.id, workspace.workspaceType, workspace.name, workspace.role);
}

// With only name set the body is an object with that one key, and with nothing set it is an empty
// object. Since an unset member is left out, this type cannot send an explicit null.
QJsonValue UpdateWorkspaceReq::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("name"), name);
    json::put(object, QStringLiteral("slug"), slug);
    json::put(object, QStringLiteral("logo_url"), logoUrl);
    return object;
}

QJsonValue AddWorkspaceSeatReq::encode() const
{
    return QJsonObject{{QStringLiteral("email"), email}};
}

ApiRequest<QList<WorkspaceSummary>> Client::fetchWorkspaces() const
{
    return standardRequest<QList<WorkspaceSummary>>(QStringList{kWorkspace}, HTTPMethod::get);
}

ApiRequest<Workspace> Client::fetchWorkspace(const QString &workspaceId) const
{
    return standardRequest<Workspace>(QStringList{kWorkspace, workspaceId}, HTTPMethod::get);
}

// Uses PUT, yet the body may hold only some of the fields; the answer is decoded as a complete
// Workspace, so the caller receives the record and not just the changed part.
ApiRequest<Workspace> Client::updateWorkspace(const QString &workspaceId, const UpdateWorkspaceReq &request) const
{
    return standardJSONRequest<Workspace>(QStringList{kWorkspace, workspaceId}, HTTPMethod::put, request.encode());
}

ApiRequest<bool> Client::deleteWorkspace(const QString &workspaceId) const
{
    return standardRequest<bool>(QStringList{kWorkspace, workspaceId}, HTTPMethod::delete_);
}

// The seat is addressed by email only; its id comes back in the returned WorkspaceSeat and is what
// removeWorkspaceSeat() takes.
ApiRequest<WorkspaceSeat> Client::addWorkspaceSeat(const QString &workspaceId, const AddWorkspaceSeatReq &request) const
{
    return standardJSONRequest<WorkspaceSeat>(QStringList{kWorkspace, workspaceId, kSeat}, HTTPMethod::post,
                                              request.encode());
}

// Needs the seat's id, not its email or uid. For workspace "w1" and seat "s2" the path components
// are workspace, w1, seat, s2; swapping the two arguments still compiles, as both are strings.
ApiRequest<bool> Client::removeWorkspaceSeat(const QString &workspaceId, const QString &seatId) const
{
    return standardRequest<bool>(QStringList{kWorkspace, workspaceId, kSeat, seatId}, HTTPMethod::delete_);
}

} // namespace murvane::Authorized
