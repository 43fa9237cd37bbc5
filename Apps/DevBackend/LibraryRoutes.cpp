// The library: folders, templates, teams with their members, folders and templates, and
// workspaces with their seats.
#include "DevBackend.h"

#include <QJsonArray>

namespace murvane::dev {

namespace libraryroutes {

// Folders and templates of the user (no team) or of one team, in the order they were made, a
// page before or after the one named.
QJsonArray itemsOf(DevBackend &backend, const QString &kind, const QString &teamId, const Call *call = nullptr)
{
    // The documents are filtered and trimmed first and paged afterwards, so the positions below
    // count only items of this kind and this team.
    QList<QJsonObject> items;
    for (QJsonObject item : backend.store().documents(kind)) {
        // A missing "_teamId" reads as an empty string, so an empty teamId picks exactly the items
        // that carry no team, and a team's items never show in the user's own list.
        if (item.value(QStringLiteral("_teamId")).toString() != teamId)
            continue;
        // The count is worked out at each read and not taken from the stored folder, so it needs
        // no upkeep when recordings move between folders.
        if (kind == u"folder")
            item.insert(QStringLiteral("recordingCount"), backend.store().previewsInFolder(item.value(QStringLiteral("id")).toString()));
        // The team mark is the store's own bookkeeping; the client never receives it.
        item.remove(QStringLiteral("_teamId"));
        items.append(item);
    }
    // The page is the half-open range from `from` up to but not including `to`; without a call it
    // stays the whole list.
    qsizetype from = 0;
    qsizetype to = items.size();
    if (call) {
        // Gives the position of the item with this id, or -1 when the id is absent or not in the
        // filtered list; the two callers below turn that -1 into different results.
        auto indexOf = [&](const std::optional<QString> &id) -> qsizetype {
            for (qsizetype i = 0; id && i < items.size(); ++i) {
                if (items.at(i).value(QStringLiteral("id")).toString() == *id)
                    return i;
            }
            return -1;
        };
        // The named item itself is left out. An id that isn't in the list gives -1, which is
        // raised to 0, so the page is empty.
        if (const std::optional<QString> before = call->query(QStringLiteral("beforeID")); before && !before->isEmpty())
            to = std::max<qsizetype>(0, indexOf(before));
        // The page starts just behind the named item. An id that isn't in the list gives -1 + 1 =
        // 0, so the page starts at the beginning.
        if (const std::optional<QString> after = call->query(QStringLiteral("afterID")); after && !after->isEmpty())
            from = indexOf(after) + 1;
        // Has to come after both ids, since it counts from the final `from`. With items A to E,
        // afterID=B and limit=2, `from` is 2 and `to` becomes min(5, 4) = 4, which gives C and D.
        // A negative limit counts as 0.
        if (const std::optional<int> limit = call->intQuery(QStringLiteral("limit")))
            to = std::min(to, from + std::max(0, *limit));
    }
    QJsonArray result;
    // When beforeID names an item that comes earlier than afterID, `from` lies beyond `to` and the
    // loop adds nothing.
    for (qsizetype i = from; i < to; ++i)
        result.append(items.at(i));
    return result;
}

// Gives a single item the same shape as an entry of itemsOf, for the answers to create and update.
// It works on its own copy, so the item the caller stores keeps its "_teamId"; a field added to
// one of the two functions belongs in the other as well.
QJsonObject answerOf(DevBackend &backend, const QString &kind, QJsonObject item)
{
    if (kind == u"folder")
        item.insert(QStringLiteral("recordingCount"), backend.store().previewsInFolder(item.value(QStringLiteral("id")).toString()));
    item.remove(QStringLiteral("_teamId"));
    return item;
}

// Copies the fields a create or update body may set; false with a message on a bad value.
bool apply(QJsonObject &item, const QJsonObject &body, const QString &kind, QString *error)
{
    // These lists are the only fields a client can set. "id", "owner", "time" and "_teamId" are in
    // neither, so a body that names them changes nothing and an update can't move an item to
    // another team.
    static const QStringList folderKeys{QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("icon"), QStringLiteral("color")};
    static const QStringList templateKeys{QStringLiteral("name"),     QStringLiteral("tags"),   QStringLiteral("context"),
                                          QStringLiteral("eventIds"), QStringLiteral("kind"),   QStringLiteral("folderId"),
                                          QStringLiteral("engine"),   QStringLiteral("language")};
    for (const QString &key : kind == u"folder" ? folderKeys : templateKeys) {
        // A field the body doesn't mention keeps its stored value, which is what makes a partial
        // update work.
        if (!body.contains(key))
            continue;
        // A name that is null or not a string also reads as empty here and is refused. As "name"
        // comes first in both lists, a refusal happens before any field of the item has changed.
        if (key == u"name" && body.value(key).toString().trimmed().isEmpty()) {
            *error = QStringLiteral("The name is empty");
            return false;
        }
        // The value goes in as sent: trimming is only for the test above, so " Plans " passes and
        // keeps its spaces.
        item.insert(key, body.value(key));
    }
    return true;
}

// A team without its member list, which has a route of its own, and without the user's role, which
// the list of teams carries. The stored document keeps both, since the parameter is a copy.
QJsonObject teamAnswer(QJsonObject team)
{
    team.remove(QStringLiteral("members"));
    team.remove(QStringLiteral("role"));
    return team;
}

// The members as the client gets them. The team's id is put into copies on the way out; a team
// without a "members" array gives an empty list.
QJsonArray membersOf(const QJsonObject &team)
{
    QJsonArray members;
    for (const QJsonValue &value : team.value(QStringLiteral("members")).toArray()) {
        QJsonObject member = value.toObject();
        member.insert(QStringLiteral("teamId"), team.value(QStringLiteral("id")));
        members.append(member);
    }
    return members;
}

// The short form for the list of workspaces, without seats. A field the workspace lacks is left
// out of the answer, because a QJsonObject doesn't keep undefined values.
QJsonObject workspaceSummary(const QJsonObject &workspace)
{
    return {{QStringLiteral("id"), workspace.value(QStringLiteral("id"))},
            {QStringLiteral("name"), workspace.value(QStringLiteral("name"))},
            {QStringLiteral("role"), workspace.value(QStringLiteral("role"))},
            {QStringLiteral("workspace_type"), workspace.value(QStringLiteral("workspace_type"))}};
}

// The full form for a single workspace. The role is given only by the summary, and each seat gets
// the workspace's id. "seats" is set even when the stored workspace has none, so the client can
// count on an array.
QJsonObject workspaceAnswer(QJsonObject workspace)
{
    workspace.remove(QStringLiteral("role"));
    QJsonArray seats;
    for (const QJsonValue &value : workspace.value(QStringLiteral("seats")).toArray()) {
        QJsonObject seat = value.toObject();
        seat.insert(QStringLiteral("workspace_id"), workspace.value(QStringLiteral("id")));
        seats.append(seat);
    }
    workspace.insert(QStringLiteral("seats"), seats);
    return workspace;
}

} // namespace libraryroutes

// Registers the handlers with the backend's router. Each handler reads the document from the
// store, changes its copy and puts it back, so a change that isn't followed by putDocument is
// lost.
void addLibraryRoutes(DevBackend &backend)
{
    using namespace libraryroutes;
    // The handlers run long after this function has returned, so they copy this pointer and
    // capture no local by reference. The backend has to stay at its address for as long as its
    // router can call them.
    DevBackend *b = &backend;

    // ---- Folders and templates, the user's and a team's ---------------------------------------------------
    for (const QString &kind : {QStringLiteral("folder"), QStringLiteral("template")}) {
        // The name used in the "not found" answers of the update and delete routes.
        const QString what = kind == u"folder" ? QStringLiteral("Folder") : QStringLiteral("Template");
        // The empty team id picks the user's own items, and passing the call turns on paging.
        // `kind` is captured as a copy because the loop's reference ends with the loop.
        backend.addRoutes("GET", kind, [b, kind](const Call &call) { return dataReply(itemsOf(*b, kind, {}, &call)); });
        // Shared by the two create routes; the plain one passes an empty teamId, the team's one
        // the id from the path.
        auto create = [b, kind](const Call &call, const QString &teamId) {
            // The name is required here, whereas apply checks it only when it is present, as an
            // update may leave it out.
            if (!call.json.isObject() || call.object().value(QStringLiteral("name")).toString().trimmed().isEmpty())
                return badRequest(QStringLiteral("The name is missing"));
            // The fields the server decides. apply can't overwrite them, as none of them is in its
            // lists.
            QJsonObject item{{QStringLiteral("id"), newId(kind)},
                             {QStringLiteral("time"), isoDate(b->now())},
                             {QStringLiteral("owner"), QStringLiteral("sample-user")}};
            // The defaults go in before apply, so a template has both arrays even when the body
            // leaves them out, and values in the body replace them.
            if (kind == u"template") {
                item.insert(QStringLiteral("tags"), QJsonArray());
                item.insert(QStringLiteral("eventIds"), QJsonArray());
            }
            QString error;
            if (!apply(item, call.object(), kind, &error))
                return badRequest(error);
            // The team in the path wins over the one in the body: a POST to team/T1/folder with
            // "teamId": "T2" makes a folder of T1. The body's team counts only on the plain route.
            const QString team = teamId.isEmpty() ? call.object().value(QStringLiteral("teamId")).toString() : teamId;
            if (!team.isEmpty()) {
                if (!b->store().document(QStringLiteral("team"), team))
                    return notFound(QStringLiteral("Team"));
                // Written only for a team's item. The user's own items have no such field, and
                // itemsOf relies on that to tell them apart.
                item.insert(QStringLiteral("_teamId"), team);
            }
            b->store().putDocument(kind, item.value(QStringLiteral("id")).toString(), item);
            return dataReply(answerOf(*b, kind, item));
        };
        backend.addRoutes("POST", kind, [create](const Call &call) { return create(call, {}); });
        // The team is looked up before the body is examined, so an unknown team is answered with
        // "not found" even when the name is missing too.
        backend.addRoutes("POST", QStringLiteral("team/*/") + kind, [b, create](const Call &call) {
            if (!b->store().document(QStringLiteral("team"), call.args.at(0)))
                return notFound(QStringLiteral("Team"));
            return create(call, call.args.at(0));
        });
        // No call is passed to itemsOf, so a team's list comes whole and the paging parameters
        // have no effect on it.
        backend.addRoutes("GET", QStringLiteral("team/*/") + kind, [b, kind](const Call &call) {
            if (!b->store().document(QStringLiteral("team"), call.args.at(0)))
                return notFound(QStringLiteral("Team"));
            return dataReply(itemsOf(*b, kind, call.args.at(0)));
        });
        backend.addRoutes("PUT", kind + QStringLiteral("/*"), [b, kind, what](const Call &call) {
            // The loaded document still holds its "_teamId", and storing it whole below keeps the
            // item in its team.
            std::optional<QJsonObject> item = b->store().document(kind, call.args.at(0));
            if (!item)
                return notFound(what);
            if (!call.json.isObject())
                return badRequest(QStringLiteral("The body must be an object"));
            QString error;
            if (!apply(*item, call.object(), kind, &error))
                return badRequest(error);
            // Set after apply has accepted the body, so a refused update leaves no trace. An empty
            // object is accepted and changes just this time.
            item->insert(QStringLiteral("updatedAt"), isoDate(b->now()));
            b->store().putDocument(kind, call.args.at(0), *item);
            return dataReply(answerOf(*b, kind, *item));
        });
        backend.addRoutes("DELETE", kind + QStringLiteral("/*"), [b, kind, what](const Call &call) {
            // The removal also tells whether the item existed, so recordings are touched only for
            // a folder that was really there.
            if (!b->store().removeDocument(kind, call.args.at(0)))
                return notFound(what);
            // A deleted folder leaves its recordings, outside any folder.
            if (kind == u"folder")
                b->clearFolder(call.args.at(0));
            return dataReply(QJsonValue(true));
        });
    }

    // ---- Teams -------------------------------------------------------------------------------------------------
    backend.addRoutes("GET", QStringLiteral("team"), [b](const Call &) {
        // The role is given here because teamAnswer takes it out of the answers for a single team.
        QJsonArray teams;
        for (const QJsonObject &team : b->store().documents(QStringLiteral("team")))
            teams.append(QJsonObject{{QStringLiteral("id"), team.value(QStringLiteral("id"))},
                                     {QStringLiteral("name"), team.value(QStringLiteral("name"))},
                                     {QStringLiteral("role"), team.value(QStringLiteral("role"))}});
        return dataReply(teams);
    });
    backend.addRoutes("POST", QStringLiteral("team"), [b](const Call &call) {
        // The trimmed name is the one stored, so "  Design " becomes "Design".
        const QString name = call.object().value(QStringLiteral("name")).toString().trimmed();
        if (name.isEmpty())
            return badRequest(QStringLiteral("The name is missing"));
        // The first stored user becomes the owner. With no user stored, value(0) gives an empty
        // object, and the fields taken from it are then missing in the team.
        const QJsonObject user = b->store().documents(QStringLiteral("user")).value(0);
        // The role appears twice: the one on the team is the user's own and decides what the
        // routes below allow, the one in "members" is what the member list shows. Both start as
        // "owner".
        QJsonObject team{{QStringLiteral("id"), newId(QStringLiteral("team"))},
                         {QStringLiteral("name"), name},
                         {QStringLiteral("ownerUid"), user.value(QStringLiteral("id"))},
                         {QStringLiteral("role"), QStringLiteral("owner")},
                         {QStringLiteral("integrations"), QJsonObject()},
                         {QStringLiteral("createdAt"), isoDate(b->now())},
                         {QStringLiteral("members"),
                          QJsonArray{QJsonObject{{QStringLiteral("id"), newId(QStringLiteral("member"))},
                                                 {QStringLiteral("uid"), user.value(QStringLiteral("id"))},
                                                 {QStringLiteral("email"), user.value(QStringLiteral("email"))},
                                                 {QStringLiteral("role"), QStringLiteral("owner")},
                                                 {QStringLiteral("status"), QStringLiteral("active")},
                                                 {QStringLiteral("joinedAt"), isoDate(b->now())},
                                                 {QStringLiteral("createdAt"), isoDate(b->now())}}}}};
        b->store().putDocument(QStringLiteral("team"), team.value(QStringLiteral("id")).toString(), team);
        return dataReply(teamAnswer(team));
    });
    backend.addRoutes("GET", QStringLiteral("team/*"), [b](const Call &call) {
        if (std::optional<QJsonObject> team = b->store().document(QStringLiteral("team"), call.args.at(0)))
            return dataReply(teamAnswer(*team));
        return notFound(QStringLiteral("Team"));
    });
    // Changes to a team and its members are the owner's and admins' only.
    auto mayManage = [](const QJsonObject &team) {
        // Reads the role on the team document, not the entries in "members". A team without a role
        // can't be managed.
        const QString role = team.value(QStringLiteral("role")).toString();
        return role == u"owner" || role == u"admin";
    };
    backend.addRoutes("PUT", QStringLiteral("team/*"), [b, mayManage](const Call &call) {
        std::optional<QJsonObject> team = b->store().document(QStringLiteral("team"), call.args.at(0));
        if (!team)
            return notFound(QStringLiteral("Team"));
        // The checks run in a fixed order: an unknown team gives 404, a missing right 403, and
        // only then is the body judged.
        if (!mayManage(*team))
            return errorReply(403, 1005, QStringLiteral("Only the team's admins change it"));
        const QJsonObject change = call.object();
        if (change.contains(QStringLiteral("name")) && change.value(QStringLiteral("name")).toString().trimmed().isEmpty())
            return badRequest(QStringLiteral("The name is empty"));
        // Role, members and owner are not in this list, so a body can't change them through this
        // route.
        for (const QString &key : {QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("logoUrl")}) {
            if (change.contains(key))
                team->insert(key, change.value(key));
        }
        b->store().putDocument(QStringLiteral("team"), call.args.at(0), *team);
        return dataReply(teamAnswer(*team));
    });
    backend.addRoutes("DELETE", QStringLiteral("team/*"), [b](const Call &call) {
        std::optional<QJsonObject> team = b->store().document(QStringLiteral("team"), call.args.at(0));
        if (!team)
            return notFound(QStringLiteral("Team"));
        // Stricter than mayManage: an admin may change the team but not delete it.
        if (team->value(QStringLiteral("role")).toString() != u"owner")
            return errorReply(403, 1005, QStringLiteral("Only the team's owner deletes it"));
        b->store().removeDocument(QStringLiteral("team"), call.args.at(0));
        return dataReply(QJsonValue(true));
    });
    backend.addRoutes("GET", QStringLiteral("team/*/member"), [b](const Call &call) {
        if (std::optional<QJsonObject> team = b->store().document(QStringLiteral("team"), call.args.at(0)))
            return dataReply(membersOf(*team));
        return notFound(QStringLiteral("Team"));
    });
    backend.addRoutes("PUT", QStringLiteral("team/*/member/*/role"), [b, mayManage](const Call &call) {
        std::optional<QJsonObject> team = b->store().document(QStringLiteral("team"), call.args.at(0));
        if (!team)
            return notFound(QStringLiteral("Team"));
        if (!mayManage(*team))
            return errorReply(403, 1005, QStringLiteral("Only the team's admins change roles"));
        const QString role = call.object().value(QStringLiteral("role")).toString();
        // Checked before the member is searched for, so an unknown role is a bad request even when
        // the member doesn't exist.
        if (role != u"admin" && role != u"member" && role != u"owner")
            return badRequest(QStringLiteral("Unknown role"));
        QJsonArray members = team->value(QStringLiteral("members")).toArray();
        for (qsizetype i = 0; i < members.size(); ++i) {
            QJsonObject member = members.at(i).toObject();
            // The path may name a member by "uid" or by "id"; the first one that matches is taken.
            if (member.value(QStringLiteral("uid")).toString() != call.args.at(1) && member.value(QStringLiteral("id")).toString() != call.args.at(1))
                continue;
            member.insert(QStringLiteral("role"), role);
            // The JSON values are copies, so the change has to travel back up: member into array,
            // array into team, team into the store. Leaving out one step loses it.
            members.replace(i, member);
            team->insert(QStringLiteral("members"), members);
            b->store().putDocument(QStringLiteral("team"), call.args.at(0), *team);
            // Added after storing, so the id goes into the answer alone, in the same shape as
            // membersOf gives.
            member.insert(QStringLiteral("teamId"), call.args.at(0));
            return dataReply(member);
        }
        return notFound(QStringLiteral("Member"));
    });
    backend.addRoutes("DELETE", QStringLiteral("team/*/member/*"), [b, mayManage](const Call &call) {
        std::optional<QJsonObject> team = b->store().document(QStringLiteral("team"), call.args.at(0));
        if (!team)
            return notFound(QStringLiteral("Team"));
        if (!mayManage(*team))
            return errorReply(403, 1005, QStringLiteral("Only the team's admins remove members"));
        QJsonArray members = team->value(QStringLiteral("members")).toArray();
        for (qsizetype i = 0; i < members.size(); ++i) {
            const QJsonObject member = members.at(i).toObject();
            if (member.value(QStringLiteral("uid")).toString() == call.args.at(1) || member.value(QStringLiteral("id")).toString() == call.args.at(1)) {
                // Removing inside the loop is fine only because the handler returns straight
                // after; going on would skip the member that moves into this place.
                members.removeAt(i);
                team->insert(QStringLiteral("members"), members);
                b->store().putDocument(QStringLiteral("team"), call.args.at(0), *team);
                return dataReply(QJsonValue(true));
            }
        }
        return notFound(QStringLiteral("Member"));
    });

    // ---- Workspaces ------------------------------------------------------------------------------------------
    backend.addRoutes("GET", QStringLiteral("workspace"), [b](const Call &) {
        QJsonArray workspaces;
        for (const QJsonObject &workspace : b->store().documents(QStringLiteral("workspace")))
            workspaces.append(workspaceSummary(workspace));
        return dataReply(workspaces);
    });
    backend.addRoutes("GET", QStringLiteral("workspace/*"), [b](const Call &call) {
        if (std::optional<QJsonObject> workspace = b->store().document(QStringLiteral("workspace"), call.args.at(0)))
            return dataReply(workspaceAnswer(*workspace));
        return notFound(QStringLiteral("Workspace"));
    });
    backend.addRoutes("PUT", QStringLiteral("workspace/*"), [b](const Call &call) {
        std::optional<QJsonObject> workspace = b->store().document(QStringLiteral("workspace"), call.args.at(0));
        if (!workspace)
            return notFound(QStringLiteral("Workspace"));
        const QJsonObject change = call.object();
        if (change.contains(QStringLiteral("name")) && change.value(QStringLiteral("name")).toString().trimmed().isEmpty())
            return badRequest(QStringLiteral("The name is empty"));
        // The limit of seats, the seats themselves and the role can't be set through this route.
        for (const QString &key : {QStringLiteral("name"), QStringLiteral("slug"), QStringLiteral("logo_url")}) {
            if (change.contains(key))
                workspace->insert(key, change.value(key));
        }
        b->store().putDocument(QStringLiteral("workspace"), call.args.at(0), *workspace);
        return dataReply(workspaceAnswer(*workspace));
    });
    backend.addRoutes("DELETE", QStringLiteral("workspace/*"), [b](const Call &call) {
        if (!b->store().removeDocument(QStringLiteral("workspace"), call.args.at(0)))
            return notFound(QStringLiteral("Workspace"));
        return dataReply(QJsonValue(true));
    });
    backend.addRoutes("POST", QStringLiteral("workspace/*/seat"), [b](const Call &call) {
        std::optional<QJsonObject> workspace = b->store().document(QStringLiteral("workspace"), call.args.at(0));
        if (!workspace)
            return notFound(QStringLiteral("Workspace"));
        const QString email = call.object().value(QStringLiteral("email")).toString().trimmed();
        // The only test of the address is for an "@"; a missing or non-string value reads as empty
        // and is refused here too.
        if (!email.contains(u'@'))
            return badRequest(QStringLiteral("An e-mail address is needed"));
        QJsonArray seats = workspace->value(QStringLiteral("seats")).toArray();
        // Invited seats count as well, since the whole array is measured. Without a stored limit
        // it is 5: with four seats a fifth is added, with five the answer is 409.
        if (seats.size() >= workspace->value(QStringLiteral("seats_limit")).toInt(5))
            return errorReply(409, 1005, QStringLiteral("No seat left"));
        const QJsonObject seat{{QStringLiteral("id"), newId(QStringLiteral("seat"))},
                               {QStringLiteral("email"), email},
                               {QStringLiteral("status"), QStringLiteral("invited")},
                               {QStringLiteral("access_level"), QStringLiteral("member")},
                               {QStringLiteral("created_at"), isoDate(b->now())}};
        seats.append(seat);
        workspace->insert(QStringLiteral("seats"), seats);
        b->store().putDocument(QStringLiteral("workspace"), call.args.at(0), *workspace);
        // The workspace's id goes into a copy for the answer; the stored seat does without it, as
        // workspaceAnswer adds it at each read.
        QJsonObject answer = seat;
        answer.insert(QStringLiteral("workspace_id"), call.args.at(0));
        return dataReply(answer);
    });
    backend.addRoutes("DELETE", QStringLiteral("workspace/*/seat/*"), [b](const Call &call) {
        std::optional<QJsonObject> workspace = b->store().document(QStringLiteral("workspace"), call.args.at(0));
        if (!workspace)
            return notFound(QStringLiteral("Workspace"));
        QJsonArray seats = workspace->value(QStringLiteral("seats")).toArray();
        for (qsizetype i = 0; i < seats.size(); ++i) {
            // A seat is found by its "id" alone, not by its e-mail address. Taking it out frees a
            // place under the limit for the next invitation.
            if (seats.at(i).toObject().value(QStringLiteral("id")).toString() == call.args.at(1)) {
                seats.removeAt(i);
                workspace->insert(QStringLiteral("seats"), seats);
                b->store().putDocument(QStringLiteral("workspace"), call.args.at(0), *workspace);
                return dataReply(QJsonValue(true));
            }
        }
        return notFound(QStringLiteral("Seat"));
    });
}

} // namespace murvane::dev
