// Joining meetings.
#include "MurvaneAnalytics/MeetingLinks.h"

#include "MurvaneCore/DeepLinkRoutes.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/Workspace/Workspace.h"

namespace murvane {

// Joins meetings and builds the link that asks the application to record one. Joining picks the
// meeting link first, then, when a recording is wanted and none runs, hands the built recording
// link to the installed starter at once; the meeting link itself is opened by a scheduled task
// half a second later. The starter is a single process-wide value, so it has to be installed
// before a join that should record; without one the meeting is still opened.
QUrl MeetingLinks::recordingDeeplink(const ConferenceData &conference,
                                     const std::optional<analytics::DeeplinkAnalytics> &analytics)
{
    using AppURLs::DeeplinkParam;
    std::map<DeeplinkParam, QString> params;
    // An item without a value would make the whole link fail the deep-link checks, so the
    // recording would silently not start: absent and empty values are left out instead.
    if (conference.eventId() && !conference.eventId()->isEmpty())
        params.emplace(DeeplinkParam::eventReference, *conference.eventId());
    params.emplace(DeeplinkParam::recordingType, QStringLiteral("calendar"));
    if (analytics && analytics->placement)
        params.emplace(DeeplinkParam::analyticsPlacement, rawValue(*analytics->placement));
    if (analytics && analytics->detectedApp && !analytics->detectedApp->isEmpty())
        params.emplace(DeeplinkParam::analyticsDetectedApps, *analytics->detectedApp);
    return AppURLs::appendingDeeplinkParams(AppURLs::toggleRecordingURL(), params);
}

namespace meeting_links_detail {
// Installed and read on the main thread.
MeetingLinks::RecordingStarter &starter()
{
    // Built on first use with both callbacks empty, the same state that removal puts back.
    static MeetingLinks::RecordingStarter installed;
    return installed;
}
} // namespace meeting_links_detail

void MeetingLinks::installRecordingStarter(RecordingStarter starter)
{
    meeting_links_detail::starter() = std::move(starter);
}

void MeetingLinks::removeRecordingStarter()
{
    meeting_links_detail::starter() = {};
}

void MeetingLinks::open(const ConferenceData &conference, bool record,
                        const std::optional<analytics::DeeplinkAnalytics> &analytics,
                        std::function<void(bool)> completion)
{
    Workspace &workspace = Workspace::shared();
    QUrl link = conference.joinURL();
    // The web link stays unless the workspace names a default application for the native one.
    if (auto native = conference.nativeAppJoinURL(); native && workspace.defaultApplicationId(*native))
        link = *native;
    const RecordingStarter &starter = meeting_links_detail::starter();
    // An empty isRecording counts as no recording running; the check also keeps an empty
    // std::function from being called, which would throw.
    if (record && !(starter.isRecording && starter.isRecording())) {
        const QUrl deeplink = recordingDeeplink(conference, analytics);
        if (!starter.start || !starter.start(deeplink))
            Log::error("Could not start the recording of the meeting: the application did not take its link",
                       {.domain = Log::Domain::analytics});
    }
    // The task runs after this call has returned, so it holds its own copy of the link and the
    // moved completion, not references to the arguments.
    Scheduler::shared().schedule(0.5, [link, completion = std::move(completion)] {
        const bool opened = Workspace::shared().openUrl(link);
        if (completion)
            completion(opened);
    });
}

} // namespace murvane
