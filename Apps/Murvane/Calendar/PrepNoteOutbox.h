// Prep notes the backend has not confirmed yet: one dictionary per user in the preferences
// ("prepNoteOutbox_" + user id, event id -> markdown). A save records the text first, then sends
// it; an entry goes only once a fetched event carries the same text. At most one prep-note request
// per event is in flight: a newer text waits for it and goes after it, so an older request can
// never land after a newer one.
#pragma once

#include "MurvaneAnalytics/AnalyticsCatalogue.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace murvane {
class PreferencesStore;
struct HelperCalendarEvent;
namespace Authorized {
class Client;
}
} // namespace murvane

namespace murvane::PrepNoteOutbox {

using Outbox = QHash<QString, QString>;

QString key(const QString &userId);
// Empty when the key is absent or its value is not a dictionary of texts, and without a user.
Outbox load(const QString &userId);
// An empty outbox removes the key; nothing is stored without a user.
void save(const Outbox &outbox, const QString &userId);

// The signed-in user's identifier (the session's credentials); tests put their own in its place.
using UserProvider = std::function<std::optional<QString>()>;
std::optional<QString> signedInUserId();
class ScopedUserProvider
{
public:
    explicit ScopedUserProvider(UserProvider provider);
    ~ScopedUserProvider();
    ScopedUserProvider(const ScopedUserProvider &) = delete;
    ScopedUserProvider &operator=(const ScopedUserProvider &) = delete;

private:
    UserProvider m_previous;
};

// The signed-in user's entry, or a named user's (a signed-in graph knows its own user).
std::optional<QString> pendingNote(const QString &eventId);
std::optional<QString> pendingNote(const QString &userId, const QString &eventId);
void remove(const QString &eventId);
void remove(const QString &userId, const QString &eventId);
// Sets the event's entry for the signed-in user (an empty text too); nothing without one.
void record(const QString &eventId, const QString &markdown);

// A writer's save: records the entry, then sends it (also without a signed-in user). A success
// leaves the entry for the next flush to reconcile.
void savePrepNote(const QString &eventId, const QString &markdown, Authorized::Client &api);
// Sends the text through the one-per-event queue; the completion sees the backend's answer of
// this text (or, when a newer text replaced it while waiting, nothing is sent and it gets false).
void send(const QString &eventId, const QString &markdown, Authorized::Client &api,
          std::function<void(bool stored)> completion = {});
bool isInFlight(const QString &eventId);

// Reconciles the outbox with fetched events: an entry whose event carries the same text (after
// trimming) goes; a differing one is sent again unless a request for it is in flight; entries of
// events not in the list stay.
void flush(const QList<HelperCalendarEvent> &events, Authorized::Client &api);

// "Save Prep Note", at most once per event in a run, counted apart for each user signed in.
void trackSavePrepNote(const QString &eventId, analytics::Placement screen);
// A sign-out: the saves counted so far were the leaving user's, so the next user's first save of
// the same event is counted again.
void userSignedOut();

} // namespace murvane::PrepNoteOutbox
