// The helper's status title and menu, computed from a menu state snapshot: pure functions that read
// the time only from the snapshot.
#pragma once

#include "MurvaneMeetingKit/MenuState.h"

#include <vector>

namespace murvane::HelperMenuModel {

inline constexpr int maxListedEvents = 8;
inline constexpr int menuTitleLimit = 60;
inline constexpr int statusTitleLimit = 20;

// ---- Event selection and the status title --------------------------------------------------
QList<MenuEventSnapshot> visibleEvents(const MenuStateSnapshot &snapshot);
bool isInRange(const QDateTime &start, MenuCalendarRange range, const QDateTime &now);
std::optional<MenuEventSnapshot> titleEvent(const MenuStateSnapshot &snapshot);
HelperStatusDisplay statusDisplay(const MenuStateSnapshot &snapshot);
HelperStatusDisplay calendarTitleDisplay(const MenuStateSnapshot &snapshot);
QString timeText(const MenuEventSnapshot &event, const QDateTime &now, bool withSeparator);
// Trimmed, each whitespace character made a space, and cut to `limit` characters with "…".
QString truncated(const QString &text, int limit);
// The span between two times in abbreviated calendar units (years down to minutes), at most
// `maximumUnits` of them; nothing when `to` lies before `from`.
std::optional<QString> spanText(const QDateTime &from, const QDateTime &to, int maximumUnits);

// ---- The menu ------------------------------------------------------------------------------------
std::vector<HelperMenuEntry> entries(const MenuStateSnapshot &snapshot);
std::vector<HelperMenuEntry> eventEntries(const MenuStateSnapshot &snapshot);
std::vector<HelperMenuEntry> titleEventEntries(const MenuStateSnapshot &snapshot);
std::vector<HelperMenuEntry> recordingOptionsEntries(const MenuStateSnapshot &snapshot);
std::vector<HelperMenuEntry> adminEntries();

// Whether a link from a calendar invitation (a join or calendar address) may be opened: https, or
// the own scheme of a meeting application. Never files, desktop entries or our own deep links.
bool isOpenableInvitationLink(const QString &address);

// The asset name of a conference provider's logo by its type's raw value ("zoom-logo-16").
QString conferenceLogoAssetName(const QString &type);

} // namespace murvane::HelperMenuModel
