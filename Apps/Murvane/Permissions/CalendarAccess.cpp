// The calendar access check and its cache.
#include "Murvane/Permissions/CalendarAccess.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QGuiApplication>

#include <mutex>

namespace murvane::CalendarAccess {

namespace {

// The state shared by the whole process. The mutex guards every other field; `cached` is empty
// until a first read, and empty functions in `source` stand for the default source.
struct CalendarAccessState
{
    std::mutex mutex;
    std::optional<CalendarAuthorizationStatus> cached;
    Source source;
    bool observingActivation = false;
};

// A function-local static: built on first use, with initialisation that is safe when several
// threads arrive together.
CalendarAccessState &calendarAccessState()
{
    static CalendarAccessState state;
    return state;
}

Source defaultCalendarSource()
{
    return {[] { return CalendarAuthorizationStatus::fullAccess; },
            [](std::function<void(tl::expected<bool, QString>)> answer) { answer(true); }};
}

// Activation empties the cache, so a change made while the application was in the background is
// read on the next check. Installed once per process, on the main thread.
void observeActivationOnce()
{
    CalendarAccessState &state = calendarAccessState();
    {
        std::lock_guard lock(state.mutex);
        // Without an application object there is nothing to connect to, and the flag stays false
        // so that a later call tries again.
        if (state.observingActivation || !qApp)
            return;
        // Set under the lock before the connection is made, so two threads arriving together
        // cannot both install it.
        state.observingActivation = true;
    }
    DispatchQueue::runOnMain([] {
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [](Qt::ApplicationState appState) {
            if (appState == Qt::ApplicationActive)
                invalidateCache();
        });
    });
}

} // namespace

// The cached status belongs to the source that gave it, so both change under one lock.
void setSource(Source source)
{
    CalendarAccessState &state = calendarAccessState();
    std::lock_guard lock(state.mutex);
    state.source = std::move(source);
    state.cached.reset();
}

void resetSource()
{
    // Empty functions make the next read and the next request fall back to the default source.
    setSource({});
}

// Returns the cached status, or reads the source and fills the cache. Callable from several
// threads, as the state is only touched under the lock.
CalendarAuthorizationStatus authorizationStatus()
{
    observeActivationOnce();
    CalendarAccessState &state = calendarAccessState();
    std::function<CalendarAuthorizationStatus()> read;
    {
        std::lock_guard lock(state.mutex);
        if (state.cached)
            return *state.cached;
        // Copied while locked, so setSource can replace the source while this copy is still being
        // called.
        read = state.source.status ? state.source.status : defaultCalendarSource().status;
    }
    // Read outside the lock: a source may take its time.
    const CalendarAuthorizationStatus status = read();
    std::lock_guard lock(state.mutex);
    // Another caller may have filled the cache during the read. Its value is kept and returned, so
    // both callers see the same status.
    if (!state.cached)
        state.cached = status;
    return *state.cached;
}

std::optional<CalendarAuthorizationStatus> cachedAuthorizationStatus()
{
    CalendarAccessState &state = calendarAccessState();
    std::lock_guard lock(state.mutex);
    return state.cached;
}

void invalidateCache()
{
    CalendarAccessState &state = calendarAccessState();
    std::lock_guard lock(state.mutex);
    state.cached.reset();
}

// A refusal also clears the confirmed-grant flag. So after a grant, notDetermined gives true, but
// once denied has been read, a later notDetermined gives false until access is granted again.
bool hasCalendarAccess()
{
    switch (authorizationStatus()) {
    case CalendarAuthorizationStatus::restricted:
    case CalendarAuthorizationStatus::denied:
        PreferencesStore::standard().setValue(grantConfirmedKey, false);
        return false;
    case CalendarAuthorizationStatus::fullAccess:
    case CalendarAuthorizationStatus::writeOnly: return true;
    case CalendarAuthorizationStatus::notDetermined:
        return PreferencesStore::standard().value(grantConfirmedKey).toBool();
    }
    return false;
}

void requestAccess(std::function<void(tl::expected<bool, QString>)> completion)
{
    std::function<void(std::function<void(tl::expected<bool, QString>)>)> request;
    {
        CalendarAccessState &state = calendarAccessState();
        std::lock_guard lock(state.mutex);
        // Copied under the lock and called after it is released: the mutex is not recursive, so a
        // source that called back into these functions would otherwise block on itself.
        request = state.source.request ? state.source.request : defaultCalendarSource().request;
    }
    request([completion = std::move(completion)](tl::expected<bool, QString> answer) {
        DispatchQueue::runOnMain([completion, answer] {
            // Emptied before the completion runs, so a completion that checks access reads a fresh
            // status.
            invalidateCache();
            // Needs both a value and true in it. An error or a false answer leaves an earlier
            // confirmation as it was.
            if (answer && *answer)
                PreferencesStore::standard().setValue(grantConfirmedKey, true);
            if (completion)
                completion(answer);
        });
    });
}

namespace {

const QString systemCalendarDisconnectedKey = QStringLiteral("calendar_appleCalendarDisconnected");

} // namespace

bool isSystemCalendarDisconnected()
{
    const QVariant value = PreferencesStore::standard().value(systemCalendarDisconnectedKey);
    // A missing key gives an invalid QVariant, which is not a Bool, so the answer is true. Any
    // stored value of another type also counts as disconnected.
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

void setSystemCalendarDisconnected(bool disconnected)
{
    PreferencesStore::standard().setValue(systemCalendarDisconnectedKey, disconnected);
}

} // namespace murvane::CalendarAccess
