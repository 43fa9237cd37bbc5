// What the calendar screens hand to the desktop: meeting links (with a recording or without),
// the event's calendar page and map, and copied text. Links from invitations are opened only when
// the link rules accept them (https or a meeting application's own scheme).
#pragma once

#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace murvane::CalendarScreens {

// The first conference link of the event, recorded as opened from `placement`; false when there is
// none or the rules refuse it.
bool openMeeting(const HelperCalendarEvent &event, bool record,
                 analytics::Placement placement = analytics::Placement::calendar);
bool openInvitationLink(const std::optional<QUrl> &url);
void copyPlainText(const QString &text);

} // namespace murvane::CalendarScreens
