// Folders of recordings: the folder record and the bodies that create and change a folder.
#pragma once

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Coding.h"

#include <QDateTime>

#include <optional>

namespace murvane::Authorized {

struct Folder
{
    QString id;
    QString name;
    QDateTime time;
    std::optional<QString> description;
    // Shown as the folder's icon; the folder form offers emoji.
    std::optional<QString> icon;
    std::optional<QString> color;
    std::optional<qint64> recordingCount;
    // Id of the owning user.
    std::optional<QString> owner;
    std::optional<QDateTime> updatedAt;

    static Folder decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    // All fields: two copies of one folder with another count are different values (compare `id`
    // to ask whether they name one folder).
    friend bool operator==(const Folder &, const Folder &) = default;
};
size_t qHash(const Folder &folder, size_t seed = 0);

struct CreateFolderReq
{
    QString name;
    std::optional<QString> description;
    std::optional<QString> icon;
    std::optional<QString> color;
    // The owning team; absent for a personal folder.
    std::optional<QString> teamId;

    static CreateFolderReq decode(const json::Decoder &decoder);
    QJsonValue encode() const;
    friend bool operator==(const CreateFolderReq &, const CreateFolderReq &) = default;
};

// A partial change: absent fields are not sent and keep their value on the backend.
struct UpdateFolderReq
{
    // Names the folder in the path; never part of the body.
    QString id;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> icon;
    std::optional<QString> color;
    std::optional<QString> teamId;

    QJsonValue encode() const;
};

// The page query of the folder and template lists: "beforeID", "afterID" and "limit", each only
// when given.
QueryParams pageQuery(std::optional<int> limit, const std::optional<QString> &beforeID,
                      const std::optional<QString> &afterID);

} // namespace murvane::Authorized
