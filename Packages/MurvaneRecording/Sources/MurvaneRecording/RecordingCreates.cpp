#include "RecordingCreates.h"

#include <QHash>
#include <QList>

#include <mutex>
#include <optional>

namespace murvane::RecordingCreates {

namespace {

struct SessionCreates
{
    bool onItsWay = false;
    QList<Completion> waiting; // callers that asked while it was
    std::optional<ServerRecordingResult> created;
};

std::mutex &lock()
{
    static std::mutex mutex;
    return mutex;
}

// Kept for the program's life: one entry per session that asked for a create, a few a day.
QHash<QString, SessionCreates> &creates()
{
    static QHash<QString, SessionCreates> table;
    return table;
}

} // namespace

void create(const QString &sessionId, Send send, Completion completion)
{
    std::optional<ServerRecordingResult> created;
    {
        std::lock_guard guard(lock());
        SessionCreates &entry = creates()[sessionId];
        if (entry.created) {
            created = entry.created;
        } else if (entry.onItsWay) {
            entry.waiting.append(std::move(completion));
            return;
        } else {
            entry.onItsWay = true;
        }
    }
    if (created)
        return completion(*created);
    send([sessionId, completion = std::move(completion)](Result<ServerRecordingResult> result) {
        QList<Completion> waiting;
        {
            std::lock_guard guard(lock());
            SessionCreates &entry = creates()[sessionId];
            entry.onItsWay = false;
            waiting = std::exchange(entry.waiting, {});
            if (result && result->recordingId)
                entry.created = *result;
        }
        completion(result);
        // A refusal reaches the waiting callers too: each retries on its own terms.
        for (const Completion &next : waiting)
            next(result);
    });
}

int callersWaiting(const QString &sessionId)
{
    std::lock_guard guard(lock());
    const auto entry = creates().constFind(sessionId);
    return entry == creates().cend() ? 0 : int(entry->waiting.size());
}

} // namespace murvane::RecordingCreates
