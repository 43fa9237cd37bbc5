// The recap records and the recap endpoints of the signed-in client.
#include "MurvaneAPI/Authorized/Authorized.h"

namespace murvane::Authorized {

namespace authorizedrecaps_detail {
// Converts recaps and their nested recordings to and from JSON, and builds the requests that list,
// read, rename and delete recaps. Decoding is strict about identity, title, dates and kind but
// forgiving about the preview and the lists. Encoding keeps absent values out of the object, so a
// recap stored without its lists can be told from one whose lists are empty.
const QString kRecap = QStringLiteral("recap");
} // namespace authorizedrecaps_detail

using namespace authorizedrecaps_detail;

Recap::Recording Recap::Recording::decode(const json::Decoder &decoder)
{
    // Filled by position, so the order must match the member declarations. rid and title are both
    // text, and swapping them would still compile.
    return {decoder.required<QString>(QStringLiteral("rid")), requiredDate(decoder, QStringLiteral("time")),
            decoder.required<double>(QStringLiteral("duration")), decoder.required<QString>(QStringLiteral("title"))};
}

QJsonValue Recap::Recording::encode() const
{
    return QJsonObject{{QStringLiteral("rid"), rid},
                       {QStringLiteral("time"), encodeDate(time)},
                       {QStringLiteral("duration"), duration},
                       {QStringLiteral("title"), title}};
}

Recap Recap::decode(const json::Decoder &decoder)
{
    Recap recap;
    recap.id = decoder.required<QString>(QStringLiteral("id"));
    recap.title = decoder.required<QString>(QStringLiteral("title"));
    // No fallback is given here, unlike for the lists below, so an unusable preview stays absent
    // instead of becoming empty text.
    recap.preview = decoder.lenient<QString>(QStringLiteral("preview"));
    // A missing, null or malformed list reads as an empty one: a decoded recap always holds its lists
    // (only one rebuilt from the cache leaves them out).
    recap.tags = decoder.lenient<QStringList>(QStringLiteral("tags"), {});
    recap.from = requiredDate(decoder, QStringLiteral("from"));
    recap.to = requiredDate(decoder, QStringLiteral("to"));
    // Read as a required value, so kind has no default to fall back on.
    recap.kind = requiredEnum<Kind>(decoder, QStringLiteral("kind"));
    recap.recordings = decoder.lenient<QList<Recording>>(QStringLiteral("recordings"), {});
    recap.blocks = decoder.lenient<QList<MurvaneAnalysis::Block>>(QStringLiteral("blocks"), {});
    return recap;
}

QJsonValue Recap::encode() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("from"), encodeDate(from)},
                       {QStringLiteral("to"), encodeDate(to)},
                       {QStringLiteral("kind"), rawValue(kind)}};
    // These four may be absent, so they go through put, while the keys above are written every
    // time.
    json::put(object, QStringLiteral("preview"), preview);
    json::put(object, QStringLiteral("tags"), tags);
    json::put(object, QStringLiteral("recordings"), recordings);
    json::put(object, QStringLiteral("blocks"), blocks);
    return object;
}

// Title is the one field a recap update can carry; without it the body is an empty object.
QJsonValue UpdateRecapReq::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("title"), title);
    return object;
}

ApiRequest<QList<Recap>> Client::fetchRecaps(std::optional<int> limit, const std::optional<QString> &beforeRID,
                                             const std::optional<QString> &afterRID) const
{
    // Both cursors go in unchecked, as entries without a value are not sent. The limit is a number
    // and has to be turned into text first, hence its own test.
    QueryParams params{{QStringLiteral("beforeRID"), beforeRID}, {QStringLiteral("afterRID"), afterRID}};
    if (limit)
        params.append({QStringLiteral("limit"), QString::number(*limit)});
    return standardRequest<QList<Recap>>(QStringList{kRecap}, HTTPMethod::get, params);
}

ApiRequest<Recap> Client::fetchRecap(const QString &recapId) const
{
    return standardRequest<Recap>(QStringList{kRecap, recapId}, HTTPMethod::get);
}

// The id goes in the path and the new title in the body; the reply is decoded as a full recap.
ApiRequest<Recap> Client::updateRecap(const QString &recapId, const UpdateRecapReq &request) const
{
    return standardJSONRequest<Recap>(QStringList{kRecap, recapId}, HTTPMethod::put, request.encode());
}

ApiRequest<bool> Client::deleteRecap(const QString &recapId) const
{
    return standardRequest<bool>(QStringList{kRecap, recapId}, HTTPMethod::delete_);
}

} // namespace murvane::Authorized
