// The creates of one session's recording in this program go out one at a time, and none after
// one succeeded. A session's own create and the later create of its kept audio can be due at
// once: a session torn down while its create was on its way (a sign-out) is answered after the
// next sign-in already sends the kept audio's create, or a session outlives the model that kept
// its audio. Two requests would make two recordings of one meeting in the user's workspace.
#pragma once

#include "UploadRecords.h"

#include "MurvaneLog/Result.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace murvane::RecordingCreates {

using Completion = std::function<void(Result<ServerRecordingResult>)>;
using Send = std::function<void(Completion)>;

// Any thread. Calls `send` when no create of this session is on its way and none made its
// recording in this program; otherwise `completion` gets the answer of the one on its way, or
// the recording made, without a request. `send`'s completion may be called from any thread, at
// most once; `completion` is called on that thread. A create is on its way until it is answered,
// its completion is dropped unanswered, or `client` (the object that reads its answer, when
// given) is destroyed: then the callers waiting for it get a failure and try by themselves.
void create(const QString &sessionId, const QObject *client, Send send, Completion completion);

// A create goes out only after the moment it was sent is stored in the standard preferences
// (`unansweredKey`), and that record goes when it is answered. A record left at the next start is a
// create whose answer was lost (the program was killed while it was on its way): the backend may
// hold a recording of it that nothing of ours names. The backend's create takes no key of ours, so
// it cannot be asked which.
inline const QString unansweredKey = QStringLiteral("murvane.recordings.unansweredCreates");

// When this session's create was sent by an earlier run of the program that never heard its answer;
// nothing while a create of it is on its way in this run, or once one was answered.
std::optional<QDateTime> lostCreate(const QString &sessionId);

// How many callers wait now for the answer of this session's create on its way.
int callersWaiting(const QString &sessionId);

} // namespace murvane::RecordingCreates
