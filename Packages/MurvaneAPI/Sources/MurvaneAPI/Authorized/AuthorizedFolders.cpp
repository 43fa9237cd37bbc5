// Coding of the folder records and the folder endpoints of the signed-in client.
#include "MurvaneAPI/Authorized/AuthorizedFolders.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Hashing.h"

namespace murvane::Authorized {

namespace authorizedfolders_detail {
// Converts folder records to and from JSON and builds the requests that list, create, change and
// delete folders. Each change call encodes its request record for the body, and the server's
// answer is decoded into a Folder. Listing gets its paging parameters from pageQuery, which is a
// free function so that other lists can share it.
const QString kFolder = QStringLiteral("folder");
} // namespace authorizedfolders_detail

using namespace authorizedfolders_detail;

Folder Folder::decode(const json::Decoder &decoder)
{
    Folder folder;
    folder.id = decoder.required<QString>(QStringLiteral("id"));
    folder.name = decoder.required<QString>(QStringLiteral("name"));
    folder.time = requiredDate(decoder, QStringLiteral("time"));
    folder.description = decoder.optional<QString>(QStringLiteral("description"));
    folder.icon = decoder.optional<QString>(QStringLiteral("icon"));
    folder.color = decoder.optional<QString>(QStringLiteral("color"));
    // No value means the count was not given, which is different from a folder with 0 recordings.
    folder.recordingCount = decoder.optional<qint64>(QStringLiteral("recordingCount"));
    folder.owner = decoder.optional<QString>(QStringLiteral("owner"));
    folder.updatedAt = optionalDate(decoder, QStringLiteral("updatedAt"));
    return folder;
}

// Uses the same keys as decode, so the two must change together or a folder written here will not
// read back whole.
QJsonValue Folder::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("time"), encodeDate(time));
    json::put(object, QStringLiteral("description"), description);
    json::put(object, QStringLiteral("icon"), icon);
    json::put(object, QStringLiteral("color"), color);
    json::put(object, QStringLiteral("recordingCount"), recordingCount);
    json::put(object, QStringLiteral("owner"), owner);
    putDate(object, QStringLiteral("updatedAt"), updatedAt);
    return object;
}

// Covers the fields that the defaulted operator== compares. Equality picks up a new member by
// itself, but this list must be extended by hand. A folder whose recordingCount changes hashes
// differently, so it is no longer found under its old key.
size_t qHash(const Folder &folder, size_t seed)
{
    return hashFields(seed, folder.id, folder.name, folder.time, folder.description, folder.icon, folder.color,
                      folder.recordingCount, folder.owner, folder.updatedAt);
}

CreateFolderReq CreateFolderReq::decode(const json::Decoder &decoder)
{
    CreateFolderReq request;
    request.name = decoder.required<QString>(QStringLiteral("name"));
    request.description = decoder.optional<QString>(QStringLiteral("description"));
    request.icon = decoder.optional<QString>(QStringLiteral("icon"));
    request.color = decoder.optional<QString>(QStringLiteral("color"));
    request.teamId = decoder.optional<QString>(QStringLiteral("teamId"));
    return request;
}

QJsonValue CreateFolderReq::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), name);
    json::put(object, QStringLiteral("description"), description);
    json::put(object, QStringLiteral("icon"), icon);
    json::put(object, QStringLiteral("color"), color);
    json::put(object, QStringLiteral("teamId"), teamId);
    return object;
}

// Leaves out the id, which updateFolder puts in the path. An absent field means no change, so it
// cannot be used to clear a value.
QJsonValue UpdateFolderReq::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("name"), name);
    json::put(object, QStringLiteral("description"), description);
    json::put(object, QStringLiteral("icon"), icon);
    json::put(object, QStringLiteral("color"), color);
    json::put(object, QStringLiteral("teamId"), teamId);
    return object;
}

QueryParams pageQuery(std::optional<int> limit, const std::optional<QString> &beforeID,
                      const std::optional<QString> &afterID)
{
    // The number is wrapped in an optional because both branches of the conditional need a common
    // type with nullopt. With limit 20, no beforeID and afterID f7, the list holds three entries,
    // of which afterID=f7 and limit=20 are sent.
    return {{QStringLiteral("beforeID"), beforeID},
            {QStringLiteral("afterID"), afterID},
            {QStringLiteral("limit"), limit ? std::optional(QString::number(*limit)) : std::nullopt}};
}

ApiRequest<QList<Folder>> Client::fetchFolders(std::optional<int> limit, const std::optional<QString> &beforeID,
                                               const std::optional<QString> &afterID) const
{
    return standardRequest<QList<Folder>>(QStringList{kFolder}, HTTPMethod::get, pageQuery(limit, beforeID, afterID));
}

ApiRequest<Folder> Client::createFolder(const CreateFolderReq &request) const
{
    return standardJSONRequest<Folder>(QStringList{kFolder}, HTTPMethod::post, request.encode());
}

ApiRequest<Folder> Client::updateFolder(const UpdateFolderReq &request) const
{
    return standardJSONRequest<Folder>(QStringList{kFolder, request.id}, HTTPMethod::put, request.encode());
}

// The id is the last path segment; without it the path would be that of the whole folder list.
ApiRequest<bool> Client::deleteFolder(const QString &id) const
{
    return standardRequest<bool>(QStringList{kFolder, id}, HTTPMethod::delete_);
}

} // namespace murvane::Authorized
