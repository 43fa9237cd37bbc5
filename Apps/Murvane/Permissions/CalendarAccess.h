// Whether the application may read the user's calendars. The calendars are those of the signed-in
// account, reached through the backend connection: no desktop permission can withhold them, so
// the authorisation status the application reads is granted in full. The status is cached and read
// afresh after each activation and each access request; a confirmed-grant flag covers a status
// that reads "not determined" after an earlier grant.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include <tl/expected.hpp>

namespace murvane {

enum class CalendarAuthorizationStatus { notDetermined, restricted, denied, fullAccess, writeOnly };

namespace CalendarAccess {

// "murvane.permissions.calendarGrantConfirmed" of the standard preferences.
inline const QString grantConfirmedKey = QStringLiteral("murvane.permissions.calendarGrantConfirmed");

// Where the status comes from, and how an access request is answered (granted or an error).
struct Source
{
    std::function<CalendarAuthorizationStatus()> status;
    std::function<void(std::function<void(tl::expected<bool, QString>)>)> request;
};
// The default source answers fullAccess and grants every request; tests put their own in place.
void setSource(Source source);
void resetSource();

bool hasCalendarAccess();
// The completion runs on the main thread, with the source's error unchanged or the granted flag.
void requestAccess(std::function<void(tl::expected<bool, QString>)> completion);
// The status as cached now (filled on first read); nothing while the cache is empty.
std::optional<CalendarAuthorizationStatus> cachedAuthorizationStatus();
// Reads the status through the cache.
CalendarAuthorizationStatus authorizationStatus();
// Empties the cache (the application became active again).
void invalidateCache();

// Whether the desktop's own calendars are left out ("calendar_appleCalendarDisconnected" of the
// standard preferences; true until a calendar grant or the calendar sources connect them).
bool isSystemCalendarDisconnected();
void setSystemCalendarDisconnected(bool disconnected);

} // namespace CalendarAccess

} // namespace murvane
