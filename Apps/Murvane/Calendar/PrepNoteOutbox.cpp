// The prep-note outbox and its one-request-per-event queue.
#include "Murvane/Calendar/PrepNoteOutbox.h"

#include "Murvane/Calendar/HelperCalendar.h"
#include "Murvane/AppServices/SessionManager.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QPointer>
#include <QSet>

namespace murvane::PrepNoteOutbox {

namespace prep_note_outbox {

// Function-local statics like this one are created on first use and handed out by reference, so
// ScopedUserProvider can swap the stored function in place. An empty provider means signedInUserId
// asks the session.
UserProvider &userProvider()
{
    static UserProvider provider;
    return provider;
}

// The backend's answer to one text; none when the text was never sent (a newer one replaced it
// while it waited, or its session's client is gone).
using Answer = std::function<void(const std::optional<Result<bool>> &answer)>;

// A text waiting behind the request on the way, with the client of the session that saved it: a
// user signed in meanwhile sends through their own client, never through the one before.
struct WaitingText
{
    // Sent as it was when queued; the outbox is not read again when its turn comes.
    QString markdown;
    // Turns null when the client is destroyed, which the answer callback in start tests before
    // using it.
    QPointer<Authorized::Client> api;
    Answer completion;
};

// Events with a request on the way, and the newest text waiting behind each.
struct SendQueue
{
    // An id is in this set from start until its request is answered.
    QSet<QString> inFlight;
    // sendText adds an entry only while the event is in inFlight, and there is at most one per
    // event. The answer to the running request takes it out.
    QHash<QString, WaitingText> waiting;
};

SendQueue &sendQueue()
{
    static SendQueue queue;
    return queue;
}

// Holds event ids without a user, which is why a sign-out has to empty it. It lives in memory
// only.
QSet<QString> &trackedEventIds()
{
    static QSet<QString> ids;
    return ids;
}

// Sends one text and, when its answer arrives, starts the text waiting for the same event, so a
// chain of saves runs one request at a time. The caller makes sure that no request for the event
// is on the way and that the client is alive, since it is used here without a test.
void start(const QString &eventId, const QString &markdown, QPointer<Authorized::Client> api, Answer completion)
{
    sendQueue().inFlight.insert(eventId);
    executeAsync(api->updateCalendarEventNote(eventId, markdown),
                 [eventId, api, completion = std::move(completion)](Result<bool> result) {
                     SendQueue &queue = sendQueue();
                     // Cleared before the completion runs, so isInFlight already answers false
                     // inside it.
                     queue.inFlight.remove(eventId);
                     // The answer is passed on unchanged, failure included; a failed request does
                     // not hold back the text behind it.
                     if (completion)
                         completion(result);
                     auto next = queue.waiting.find(eventId);
                     if (next == queue.waiting.end())
                         return;
                     // Moved out before the erase, which would otherwise destroy the text and its
                     // completion.
                     WaitingText waiting = std::move(next.value());
                     queue.waiting.erase(next);
                     // With the client gone the chain ends here. The event is no longer in flight,
                     // so the next sendText for it starts at once.
                     if (!waiting.api) {
                         if (waiting.completion)
                             waiting.completion(std::nullopt);
                         return;
                     }
                     start(eventId, waiting.markdown, waiting.api, std::move(waiting.completion));
                 });
}

// Sends the text through the one-per-event queue (below).
void sendText(const QString &eventId, const QString &markdown, Authorized::Client &api, Answer completion);

} // namespace prep_note_outbox

using namespace prep_note_outbox;

QString key(const QString &userId)
{
    return QStringLiteral("prepNoteOutbox_") + userId;
}

Outbox load(const QString &userId)
{
    if (userId.isEmpty())
        return {};
    const QVariant stored = PreferencesStore::standard().value(key(userId));
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    Outbox outbox;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // One value that is not a string rejects the whole dictionary, not just that entry.
        if (it.value().typeId() != QMetaType::QString)
            return {};
        outbox.insert(it.key(), it.value().toString());
    }
    return outbox;
}

void save(const Outbox &outbox, const QString &userId)
{
    if (userId.isEmpty())
        return;
    if (outbox.isEmpty()) {
        PreferencesStore::standard().removeValue(key(userId));
        return;
    }
    QVariantMap map;
    for (auto it = outbox.begin(); it != outbox.end(); ++it)
        map.insert(it.key(), it.value());
    PreferencesStore::standard().setValue(key(userId), map);
}

std::optional<QString> signedInUserId()
{
    // A provider that is set has the last word: when it returns nothing there is no user, and the
    // session is not asked.
    if (const UserProvider &provider = userProvider())
        return provider();
    if (const std::optional<UserCredentials> credentials = SessionManager::shared().credentials())
        return credentials->user.id;
    return std::nullopt;
}

// Keeps the provider it replaces and puts it back on destruction, so nested scopes must end in
// reverse order.
ScopedUserProvider::ScopedUserProvider(UserProvider provider)
    : m_previous(std::exchange(userProvider(), std::move(provider)))
{
}

ScopedUserProvider::~ScopedUserProvider()
{
    userProvider() = std::move(m_previous);
}

// An entry with an empty text comes back as a set optional holding "", which is different from no
// entry: it stands for a cleared note still to be confirmed.
std::optional<QString> pendingNote(const QString &userId, const QString &eventId)
{
    const Outbox outbox = load(userId);
    const auto it = outbox.constFind(eventId);
    if (it == outbox.constEnd())
        return std::nullopt;
    return *it;
}

void remove(const QString &userId, const QString &eventId)
{
    Outbox outbox = load(userId);
    // Writes only if something was removed. Removing the last entry makes save delete the key.
    if (outbox.remove(eventId) > 0)
        save(outbox, userId);
}

std::optional<QString> pendingNote(const QString &eventId)
{
    const std::optional<QString> user = signedInUserId();
    return user ? pendingNote(*user, eventId) : std::nullopt;
}

void remove(const QString &eventId)
{
    if (const std::optional<QString> user = signedInUserId())
        remove(*user, eventId);
}

void record(const QString &eventId, const QString &markdown)
{
    const std::optional<QString> user = signedInUserId();
    if (!user)
        return;
    Outbox outbox = load(*user);
    const auto it = outbox.constFind(eventId);
    // Looks for the entry itself instead of comparing with a default value, so an empty text for
    // an event without an entry is still recorded.
    if (it != outbox.constEnd() && *it == markdown)
        return;
    outbox.insert(eventId, markdown);
    save(outbox, *user);
}

void savePrepNote(const QString &eventId, const QString &markdown, Authorized::Client &api)
{
    record(eventId, markdown);
    // The user hears nothing either way: the entry stays for the next flush.
    sendText(eventId, markdown, api, [](const std::optional<Result<bool>> &answer) {
        // No answer means this text was never sent, so there is no failure to log.
        if (!answer)
            return;
        if (!*answer)
            Log::error(CommonError("Failed to save meeting prep note",
                                   {.domain = Log::Domain::calendar, .underlyingError = makeErrorPtr(answer->error())}),
                       true);
        else if (!**answer)
            Log::error(CommonError("Meeting prep note not saved: event not synced", {.domain = Log::Domain::calendar}),
                       true);
    });
}

void send(const QString &eventId, const QString &markdown, Authorized::Client &api,
          std::function<void(bool stored)> completion)
{
    // Folds the outcomes into one bool: true only if the request succeeded and the backend
    // answered true. A replaced text, a lost client, an error and an answer of false all give
    // false.
    sendText(eventId, markdown, api, [completion = std::move(completion)](const std::optional<Result<bool>> &answer) {
        if (completion)
            completion(answer && *answer && **answer);
    });
}

void prep_note_outbox::sendText(const QString &eventId, const QString &markdown, Authorized::Client &api,
                                Answer completion)
{
    // For texts A, B and C saved quickly for one event, A is sent, B waits, and C takes B's place
    // while B's completion gets no answer. Once A is answered, C goes out.
    SendQueue &queue = sendQueue();
    if (queue.inFlight.contains(eventId)) {
        // Only the newest text goes after the request on the way; a text it replaces was never sent.
        auto previous = queue.waiting.find(eventId);
        if (previous != queue.waiting.end()) {
            Answer replaced = std::move(previous->completion);
            queue.waiting.erase(previous);
            if (replaced)
                replaced(std::nullopt);
        }
        queue.waiting.insert(eventId, {markdown, QPointer<Authorized::Client>(&api), std::move(completion)});
        return;
    }
    start(eventId, markdown, QPointer<Authorized::Client>(&api), std::move(completion));
}

bool isInFlight(const QString &eventId)
{
    return sendQueue().inFlight.contains(eventId);
}

void flush(const QList<HelperCalendarEvent> &events, Authorized::Client &api)
{
    const std::optional<QString> user = signedInUserId();
    if (!user)
        return;
    const Outbox outbox = load(*user);
    if (outbox.isEmpty())
        return;
    // Points into the caller's list, so it is good only during this call. If several events share
    // an identifier, the first one is compared.
    QHash<QString, const HelperCalendarEvent *> index;
    for (const HelperCalendarEvent &event : events) {
        if (!index.contains(event.eventIdentifier))
            index.insert(event.eventIdentifier, &event);
    }
    // Walks the copy loaded above, so saving the outbox inside the loop does not disturb the
    // iteration.
    for (auto it = outbox.begin(); it != outbox.end(); ++it) {
        const auto found = index.constFind(it.key());
        if (found == index.constEnd())
            continue;
        // An event without a note counts as an empty text, so a pending "" is confirmed by it. A
        // pending "Plan " is confirmed by "Plan" as well.
        const QString stored = (*found)->prepNote.value_or(QString());
        if (it.value() == stored || it.value().trimmed() == stored.trimmed()) {
            // A text sent meanwhile may differ from what this event shows; its answer decides.
            if (isInFlight(it.key()))
                continue;
            const std::optional<QString> current = signedInUserId();
            if (!current)
                continue;
            // Loaded again for each removal: writing back the copy from the start of the flush
            // would restore entries this loop has already removed.
            Outbox fresh = load(*current);
            // Only the entry this flush compared goes; a newer text written meanwhile stays.
            if (fresh.value(it.key()) == it.value() && fresh.remove(it.key()) > 0)
                save(fresh, *current);
            continue;
        }
        // Sending now would take the waiting slot and turn away the completion of a text already
        // there. The entry stays and a later flush compares it again.
        if (isInFlight(it.key()))
            continue;
        send(it.key(), it.value(), api);
    }
}

void userSignedOut()
{
    trackedEventIds().clear();
}

void trackSavePrepNote(const QString &eventId, analytics::Placement screen)
{
    if (trackedEventIds().contains(eventId))
        return;
    // Marked before the event is tracked; later saves of the same event return above, whatever
    // screen they come from.
    trackedEventIds().insert(eventId);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appChat(analytics::AppChat{
            .meta = {QStringLiteral("Save Prep Note"), Version(3, 2, 0)},
            .feature = analytics::AppFeature::chat_prep_notes,
            .placement = screen,
            .action = analytics::UserAction::edit,
            .metadata = eventId,
    }));
}

} // namespace murvane::PrepNoteOutbox
