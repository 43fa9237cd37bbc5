/*
 * Passes links and text from the calendar screens to the desktop. Both openers put a link through
 * HelperMenuModel::isOpenableInvitationLink before handing it on, and return false when it is
 * absent or refused.
 */
#include "Murvane/Calendar/CalendarActions.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/MeetingLinks.h"
#include "MurvaneLog/Log.h"
#include "MurvaneMeetingKit/HelperMenuModel.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QClipboard>
#include <QGuiApplication>

namespace murvane::CalendarScreens {

bool openMeeting(const HelperCalendarEvent &event, bool record, analytics::Placement placement)
{
    if (event.conferenceData.isEmpty())
        return false;
    const ConferenceData &conference = event.conferenceData.first();
    if (!HelperMenuModel::isOpenableInvitationLink(conference.joinURL().toString())) {
        // The log names the event by its identifier and leaves the refused link out.
        Log::warning(Log::message("Refused to open a meeting link of event ", event.eventIdentifier),
                     {.domain = Log::Domain::calendar});
        return false;
    }
    // From here the answer is true whatever becomes of the link; openInvitationLink, by contrast,
    // returns what openUrl reports.
    MeetingLinks::open(conference, record, analytics::DeeplinkAnalytics{.placement = placement});
    return true;
}

bool openInvitationLink(const std::optional<QUrl> &url)
{
    if (!url || !HelperMenuModel::isOpenableInvitationLink(url->toString()))
        return false;
    return Workspace::shared().openUrl(*url);
}

void copyPlainText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace murvane::CalendarScreens
