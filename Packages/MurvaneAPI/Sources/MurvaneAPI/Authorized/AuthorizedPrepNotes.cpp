// Prep notes of calendar events and push event payloads.
#include "MurvaneAPI/Authorized/AuthorizedPrepNotes.h"

#include "MurvaneAPI/Authorized/Authorized.h"

namespace murvane::Authorized {

// Reads typed values out of push payloads and builds the request that stores a calendar event's
// note.
std::optional<PushEventType> pushEventType(const QVariantMap &payload)
{
    const QVariant type = payload.value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString)
        return std::nullopt;
    return fromRaw<PushEventType>(type.toString());
}

std::optional<QString> pushRecordingId(const QVariantMap &payload)
{
    const QVariant rid = payload.value(QStringLiteral("rid"));
    // Checked before reading because toString would also turn a number into text. A missing key
    // gives an invalid variant and ends here too; an empty string passes.
    if (rid.typeId() != QMetaType::QString)
        return std::nullopt;
    return rid.toString();
}

ApiRequest<bool> Client::updateCalendarEventNote(const QString &eventId, const QString &content) const
{
    // The event id travels in the body, as the path is fixed.
    return standardJSONRequest<bool>(QStringList{QStringLiteral("account/calendar/notes")}, HTTPMethod::put,
                                     UpdateCalendarNoteReq{eventId, content}.encode());
}

} // namespace murvane::Authorized
