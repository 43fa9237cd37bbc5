// What the setup steps do when the user starts one from the Home page: ask for the permissions (or
// open the desktop's settings where they are granted), open the settings on calendars or
// connections, or start a recording.
#pragma once

#include "Murvane/Home/HomeSetupModel.h"

namespace murvane {
struct HelperCalendarEvent;
enum class AdminMenuAction;
}

namespace murvane {

class AuthorizedViewModel;

namespace Home {

// Records the step's event, then runs it for the signed-in graph.
void performSetupStep(HomeSetupStep step, AuthorizedViewModel *graph);
// The permissions step: microphone first, then the system audio; a permission the application can
// no longer ask for opens the desktop's settings pane. The setup model refreshes afterwards.
void runPermissionsStep(HomeSetupModel *setup);
// The first-recording step and the empty page's quick action; nothing while a recording runs.
void startRecordingFromHome();
// Joins the meeting's first link; with `record` the recording starts in this process first (the
// meeting opens half a second later). A link that is not a meeting invitation opens nothing.
// The admin test actions of the Home page (forced presentations, the reset, the celebration);
// false for an action of another area.
bool runHomeAdminAction(AdminMenuAction action);
bool joinMeetingFromHome(const HelperCalendarEvent &event, bool record);

} // namespace Home
} // namespace murvane
