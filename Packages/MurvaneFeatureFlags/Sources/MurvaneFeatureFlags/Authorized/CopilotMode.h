// An assistant mode of the copilot, as the backend and the client settings describe it.
#pragma once

#include "MurvanePlatform/Json/JsonCoding.h"

#include <QHash>
#include <QString>

// The backend client names it `Authorized::MurvaneUser::CopilotMode` (an alias inside its user record).
namespace murvane::Authorized {

struct CopilotMode
{
    QString id;
    QString name;
    QString emoji;
    QString description;
    QString imageName;

    friend bool operator==(const CopilotMode &, const CopilotMode &) = default;

    static CopilotMode decode(const json::Decoder &decoder)
    {
        return {decoder.required<QString>(QStringLiteral("id")), decoder.required<QString>(QStringLiteral("name")),
                decoder.required<QString>(QStringLiteral("emoji")),
                decoder.required<QString>(QStringLiteral("description")),
                decoder.required<QString>(QStringLiteral("imageName"))};
    }
    QJsonValue encode() const
    {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("emoji"), emoji},
                           {QStringLiteral("description"), description},
                           {QStringLiteral("imageName"), imageName}};
    }
};

inline size_t qHash(const CopilotMode &mode, size_t seed = 0)
{
    return qHashMulti(seed, mode.id, mode.name, mode.emoji, mode.description, mode.imageName);
}

} // namespace murvane::Authorized
