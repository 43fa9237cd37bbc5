#include "RecordingCreates.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <cmath>
#include <mutex>
#include <optional>

namespace murvane::RecordingCreates {

namespace {

struct SessionCreates
{
    bool onItsWay = false;
    quint64 generation = 0; // of the create on its way: an abandoned one's late answer is its own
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

// The stored creates without an answer: session id -> the moment the first was sent, in ms since
// the epoch (UTC). Changed under lock().
QJsonObject unanswered()
{
    const QVariant stored = PreferencesStore::standard().value(unansweredKey);
    return stored.typeId() == QMetaType::QByteArray ? QJsonDocument::fromJson(stored.toByteArray()).object()
                                                    : QJsonObject();
}

void storeUnanswered(const QJsonObject &creates)
{
    if (creates.isEmpty())
        PreferencesStore::standard().removeValue(unansweredKey);
    else
        PreferencesStore::standard().setValue(unansweredKey, QJsonDocument(creates).toJson(QJsonDocument::Compact));
}

// Before the request goes: the first unanswered one's moment stays.
void noteSent(const QString &sessionId)
{
    QJsonObject creates = unanswered();
    if (creates.contains(sessionId))
        return;
    creates.insert(sessionId, double(Clock::shared().now().toMSecsSinceEpoch()));
    storeUnanswered(creates);
}

void noteAnswered(const QString &sessionId)
{
    QJsonObject creates = unanswered();
    if (!creates.contains(sessionId))
        return;
    creates.remove(sessionId);
    storeUnanswered(creates);
}

CommonError lostAnswer()
{
    return CommonError("The answer to the recording's create was lost", {.domain = Log::Domain::api});
}

// Ends the create on its way once: with its answer, or with a loss when its completion is dropped
// unanswered.
class OnItsWay
{
public:
    OnItsWay(QString sessionId, quint64 generation, Completion completion)
        : m_sessionId(std::move(sessionId))
        , m_generation(generation)
        , m_completion(std::move(completion))
    {
    }
    ~OnItsWay()
    {
        if (m_completion)
            answer(failure(lostAnswer()), false);
    }
    OnItsWay(const OnItsWay &) = delete;
    OnItsWay &operator=(const OnItsWay &) = delete;

    void watchClient(QMetaObject::Connection gone) { m_clientGone = gone; }

    void answer(const Result<ServerRecordingResult> &result, bool heard = true)
    {
        const Completion completion = std::exchange(m_completion, nullptr);
        if (!completion)
            return;
        QObject::disconnect(m_clientGone);
        QList<Completion> waiting;
        {
            std::lock_guard guard(lock());
            // A completion dropped unanswered heard nothing: the backend may still have made it.
            if (heard)
                noteAnswered(m_sessionId);
            SessionCreates &entry = creates()[m_sessionId];
            if (entry.generation == m_generation) {
                entry.onItsWay = false;
                waiting = std::exchange(entry.waiting, {});
            }
            if (result && result->recordingId && !entry.created)
                entry.created = *result;
        }
        completion(result);
        // A refusal reaches the waiting callers too: each retries on its own terms.
        for (const Completion &next : waiting)
            next(result);
    }

private:
    QString m_sessionId;
    quint64 m_generation;
    Completion m_completion;
    QMetaObject::Connection m_clientGone;
};

} // namespace

void create(const QString &sessionId, const QObject *client, Send send, Completion completion)
{
    std::optional<ServerRecordingResult> created;
    quint64 generation = 0;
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
            generation = ++entry.generation;
            noteSent(sessionId);
        }
    }
    if (created)
        return completion(*created);
    auto onItsWay = std::make_shared<OnItsWay>(sessionId, generation, std::move(completion));
    if (client) {
        // Its answer is read by the client that sent it: once that client is gone, nobody hears
        // it, and the callers waiting for it go on by themselves.
        onItsWay->watchClient(QObject::connect(client, &QObject::destroyed, [sessionId, generation] {
            QList<Completion> waiting;
            {
                std::lock_guard guard(lock());
                SessionCreates &entry = creates()[sessionId];
                if (!entry.onItsWay || entry.generation != generation)
                    return;
                entry.onItsWay = false;
                waiting = std::exchange(entry.waiting, {});
            }
            for (const Completion &next : waiting)
                next(failure(lostAnswer()));
        }));
    }
    send([onItsWay](Result<ServerRecordingResult> result) { onItsWay->answer(result); });
}

std::optional<QDateTime> lostCreate(const QString &sessionId)
{
    std::lock_guard guard(lock());
    const auto entry = creates().constFind(sessionId);
    if (entry != creates().cend() && entry->generation > 0)
        return std::nullopt; // sent in this run: its answer is this run's
    const QJsonValue sent = unanswered().value(sessionId);
    // A moment this program never writes (not a number, or beyond the times a date can hold, whose
    // conversion to whole milliseconds would overflow) is no record of a create.
    constexpr double kLatestMoment = 8.64e15; // ms: 275 760 years either side of 1970
    if (!sent.isDouble() || !std::isfinite(sent.toDouble()) || std::abs(sent.toDouble()) > kLatestMoment)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(sent.toDouble()), Qt::UTC);
}

int callersWaiting(const QString &sessionId)
{
    std::lock_guard guard(lock());
    const auto entry = creates().constFind(sessionId);
    return entry == creates().cend() ? 0 : int(entry->waiting.size());
}

} // namespace murvane::RecordingCreates
