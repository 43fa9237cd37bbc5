// The action-item records and the action-item endpoints of the signed-in client.
#include "MurvaneAPI/Authorized/Authorized.h"

namespace murvane::Authorized {

// Decodes action items from JSON and builds the requests that list and change them.
// ActionItemPatch::encode turns a partial change into a JSON object, which patchActionItem sends
// as its body. The two list calls differ in scope: fetchActionItems puts its filters and page
// cursor in the query, while fetchRecordingActionItems puts the recording's id in the path. The
// client methods are const and build each request from their arguments.
ActionItem ActionItem::decode(const json::Decoder &decoder)
{
    ActionItem item;
    item.id = decoder.required<QString>(QStringLiteral("id"));
    item.recordingId = decoder.required<QString>(QStringLiteral("recordingId"));
    item.blockId = decoder.required<QString>(QStringLiteral("blockId"));
    item.recordingTitle = decoder.optional<QString>(QStringLiteral("recordingTitle"));
    item.recordingTime = requiredDate(decoder, QStringLiteral("recordingTime"));
    item.name = decoder.required<QString>(QStringLiteral("name"));
    // Absent context becomes an empty string, so callers cannot tell the two apart; owner and
    // recordingTitle keep that difference.
    item.context = decoder.optional<QString>(QStringLiteral("context")).value_or(QString());
    item.owner = decoder.optional<QString>(QStringLiteral("owner"));
    item.dueDate = optionalDate(decoder, QStringLiteral("dueDate"));
    item.priority = decoder.optional<QString>(QStringLiteral("priority"));
    item.status = decoder.optional<QString>(QStringLiteral("status"));
    // Missing, null or malformed links read as an empty list, so a bad list does not cost the
    // whole item.
    item.links = decoder.lenient<QList<MurvaneAnalysis::TaskLink>>(QStringLiteral("links"), {});
    item.done = optionalDate(decoder, QStringLiteral("done"));
    item.source = decoder.optional<QString>(QStringLiteral("source"));
    return item;
}

// Fields without a value are left out of the object. The item's id is not part of it either, as
// patchActionItem puts that in the path.
QJsonValue ActionItemPatch::encode() const
{
    QJsonObject object;
    json::put(object, QStringLiteral("done"), done);
    putDate(object, QStringLiteral("dueDate"), dueDate);
    json::put(object, QStringLiteral("priority"), priority);
    json::put(object, QStringLiteral("owner"), owner);
    json::put(object, QStringLiteral("name"), name);
    json::put(object, QStringLiteral("context"), context);
    return object;
}

ApiRequest<QList<ActionItem>> Client::fetchActionItems(std::optional<bool> open, const std::optional<QDateTime> &since,
                                                       std::optional<int> limit,
                                                       const std::optional<QString> &beforeID) const
{
    QueryParams params;
    // Three states: no value sends no parameter, whereas false is sent as open=false and is a
    // filter of its own.
    if (open)
        params.append({QStringLiteral("open"), *open ? QStringLiteral("true") : QStringLiteral("false")});
    // Whole milliseconds since 1970, truncated toward zero.
    if (since)
        params.append({QStringLiteral("since"), QString::number(since->toMSecsSinceEpoch())});
    if (limit)
        params.append({QStringLiteral("limit"), QString::number(*limit)});
    // Needs no check, unlike the values above: a query entry holds an optional, and one without a
    // value is not sent.
    params.append({QStringLiteral("beforeID"), beforeID});
    return standardRequest<QList<ActionItem>>(QStringList{QStringLiteral("task")}, HTTPMethod::get, params);
}

ApiRequest<QList<ActionItem>> Client::fetchRecordingActionItems(const QString &recordingId) const
{
    return standardRequest<QList<ActionItem>>(
            QStringList{QStringLiteral("recording"), recordingId, QStringLiteral("task")}, HTTPMethod::get);
}

ApiRequest<ActionItem> Client::patchActionItem(const QString &id, const ActionItemPatch &patch) const
{
    return standardJSONRequest<ActionItem>(QStringList{QStringLiteral("task"), id}, HTTPMethod::patch, patch.encode());
}

} // namespace murvane::Authorized
