// Prep notes of calendar events, invitee name candidates and the payloads of push events.
#pragma once

#include "MurvaneAPI/Coding.h"

#include <QVariantMap>

namespace murvane {

namespace Authorized {

struct UpdateCalendarNoteReq
{
    QString eventId;
    QString content;
    QJsonValue encode() const
    {
        return QJsonObject{{QStringLiteral("eventId"), eventId}, {QStringLiteral("content"), content}};
    }
};

namespace InviteeNames {
// A person from a meeting's invitees proposed as the name of a transcript speaker.
struct Candidate
{
    QString label;
    QString name;
    bool needsConfirmation = false;
    friend bool operator==(const Candidate &, const Candidate &) = default;
};
} // namespace InviteeNames

enum class PushEventType { recordingReady, audioSynced, exportComplete, recapReady, meetingReminder };

// The event type of a remote notification's payload ("type"), or nothing.
std::optional<PushEventType> pushEventType(const QVariantMap &payload);
// The recording identifier of a payload ("rid") when it is text.
std::optional<QString> pushRecordingId(const QVariantMap &payload);

} // namespace Authorized

MURVANE_ENUM_TABLE(Authorized::PushEventType, {Authorized::PushEventType::recordingReady, "recording_ready"},
                   {Authorized::PushEventType::audioSynced, "audio_synced"},
                   {Authorized::PushEventType::exportComplete, "export_complete"},
                   {Authorized::PushEventType::recapReady, "recap_ready"},
                   {Authorized::PushEventType::meetingReminder, "meeting_reminder"})

} // namespace murvane
