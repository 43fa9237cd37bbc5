// One connected integration account of the user, as the account settings list it. Decoding needs
// a text "id" and "provider"; the whole object is kept and written back unchanged.
#pragma once

#include "MurvaneAPI/Coding.h"

namespace murvane::Authorized {

struct Connector
{
    QString id;
    QString provider;
    QJsonObject object;

    static Connector decode(const json::Decoder &decoder)
    {
        return {decoder.required<QString>(QStringLiteral("id")), decoder.required<QString>(QStringLiteral("provider")),
                decoder.decode<QJsonObject>()};
    }
    QJsonValue encode() const { return object; }
    friend bool operator==(const Connector &, const Connector &) = default;
};

} // namespace murvane::Authorized
