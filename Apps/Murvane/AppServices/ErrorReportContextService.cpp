// Error-report context.
#include "Murvane/AppServices/ErrorReportContextService.h"

#include "Murvane/AppServices/NavigationTrackingService.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/Version.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvaneLog/LogSentry.h"

#include <cmath>

namespace murvane {

// Builds the context and the tags that describe the application in error reports, and passes them
// on through two replaceable sinks. Owners write the public fields, then refreshContext() rebuilds
// the whole dictionary from them. The current screen is not among those fields: it is read from
// NavigationTrackingService, which therefore has to be updated before a refresh.
// trackScreenAppear() keeps that order, setting the tracker first, then handing the tag and the
// refresh to the main queue, and last logging the change and sending the analytics event.
ErrorReportContextService::ErrorReportContextService()
    : tagSink([](const QString &value, const QString &key) { Log::setTag(value, key); })
    , contextSink([](const QVariantMap &context, const QString &key) { Log::setContext(context, key); })
{
}

ErrorReportContextService &ErrorReportContextService::shared()
{
    static ErrorReportContextService instance;
    return instance;
}

QVariantMap ErrorReportContextService::contextDictionary() const
{
    // The lookup below uses at(), which throws for a flavor without an entry, so a new flavor has
    // to be added here too.
    static const std::map<AppFlavor::Value, const char *> flavors{{AppFlavor::debug, "debug"},
                                                                 {AppFlavor::internal, "internal"},
                                                                 {AppFlavor::release, "release"},
                                                                 {AppFlavor::iOS, "ios"},
                                                                 {AppFlavor::test, "test"}};
    QVariantMap context{
            {QStringLiteral("current_screen"), NavigationTrackingService::shared()->currentScreen()},
            {QStringLiteral("app_state"), isBackground ? QStringLiteral("background") : QStringLiteral("foreground")},
            {QStringLiteral("recording_active"), isRecordingActive},
            {QStringLiteral("app_version"), Version::current().description()},
            {QStringLiteral("app_flavor"), QString::fromLatin1(flavors.at(AppFlavor::current()))},
            {QStringLiteral("streaming_active"), isStreaming},
            {QStringLiteral("chat_messages_count"), chatMessagesCount},
    };
    // An unset value leaves its key out of the context altogether, while a value that is set but
    // empty still goes in as an empty string.
    const auto putText = [&context](const char *key, const std::optional<QString> &value) {
        if (value)
            context.insert(QString::fromLatin1(key), *value);
    };
    putText("recording_id", recordingId);
    // NaN and infinity have no integer value and converting them is undefined, so they are left
    // out like an unset duration. Fractions are cut off, not rounded: 12.9 is reported as 12.
    if (recordingDuration && std::isfinite(*recordingDuration))
        context.insert(QStringLiteral("recording_duration"), qint64(std::trunc(*recordingDuration)));
    putText("recording_type", recordingType);
    putText("transcriber_engine", transcriberEngine);
    putText("transcriber_user_selection", transcriberUserSelection);
    putText("copilot_mode", copilotMode);
    putText("copilot_status", copilotStatus);
    return context;
}

void ErrorReportContextService::refreshContext()
{
    // Calling an empty std::function throws, so a sink that was cleared turns the refresh into a
    // no-op.
    if (contextSink)
        contextSink(contextDictionary(), QStringLiteral("murvane_state"));
}

void ErrorReportContextService::setTag(const QString &value, const QString &key)
{
    if (tagSink)
        tagSink(value, key);
}

// The argument reaches only the tag. The context's "current_screen" comes from the navigation
// tracker, so a caller that has not set the tracker first gets a tag and a context that disagree.
void ErrorReportContextService::setCurrentScreen(const QString &screen)
{
    setTag(screen, QStringLiteral("current_screen"));
    refreshContext();
}

void ErrorReportContextService::updateChatState(bool streaming, int messagesCount)
{
    // Both fields are written before the refresh, which reads them. The tag carries the range and
    // the context the exact number: 12 messages give the tag "6-20" and the context value 12.
    isStreaming = streaming;
    chatMessagesCount = messagesCount;
    setTag(streaming ? QStringLiteral("true") : QStringLiteral("false"), QStringLiteral("streaming_active"));
    setTag(chatMessagesBucket(messagesCount), QStringLiteral("chat_messages_bucket"));
    refreshContext();
}

QString ErrorReportContextService::chatMessagesBucket(int count)
{
    // The tests go upwards, so each needs only its upper bound: 5 gives "1-5", 6 gives "6-20", 50
    // gives "21-50" and 51 gives "50+". Negative counts fall into "0".
    if (count <= 0)
        return QStringLiteral("0");
    if (count <= 5)
        return QStringLiteral("1-5");
    if (count <= 20)
        return QStringLiteral("6-20");
    if (count <= 50)
        return QStringLiteral("21-50");
    return QStringLiteral("50+");
}

QString trackedScreenName(analytics::Placement placement, const std::optional<analytics::AppTab> &tab)
{
    QString name = rawValue(placement);
    if (tab)
        name += u'/' + rawValue(*tab);
    return name;
}

void trackScreenAppear(const analytics::Meta &meta, analytics::Placement placement,
                       const std::optional<analytics::AppTab> &tab, const std::optional<QString> &recordingId)
{
    const QString screen = trackedScreenName(placement, tab);
    NavigationTrackingService &tracking = *NavigationTrackingService::shared();
    // Read before the tracker changes; afterwards the log would show a move from the new screen to
    // itself.
    const QString previous = tracking.currentScreen();
    tracking.setCurrentScreen(screen);
    // The lambda holds its own copy of the name, so it does not depend on this function's locals
    // when it runs.
    DispatchQueue::runOnMain(0, [screen] { ErrorReportContextService::shared().setCurrentScreen(screen); });
    Log::Event::Kind kind{Log::Event::Kind::Navigation{previous, screen}};
    Log::debug(Log::Message(QStringLiteral("Screen appear: ") + screen),
               {.domain = Log::Domain::windowSwitcher, .type = kind});
    // Both "screen" and "placement" carry the bare placement; the name joined with the tab goes
    // only to the tracker, the error reports and the log.
    QVariantMap properties{{QStringLiteral("meta.info"), meta.info},
                           {QStringLiteral("meta.introduced_in"), meta.introducedIn.description()},
                           {QStringLiteral("screen"), rawValue(placement)},
                           {QStringLiteral("placement"), rawValue(placement)},
                           {QStringLiteral("action"), QStringLiteral("open")}};
    if (tab)
        properties.insert(QStringLiteral("tab"), rawValue(*tab));
    if (recordingId)
        properties.insert(QStringLiteral("recording_id"), *recordingId);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_navigation"), properties));
}

} // namespace murvane
