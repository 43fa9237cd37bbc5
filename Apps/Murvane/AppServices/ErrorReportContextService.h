// What the application was doing, for error reports: one context dictionary ("murvane_state") on
// the error-reporting scope, rebuilt from the fields below on every refresh, plus searchable tags.
// The owners of the values (delegate, recording, copilot, chat) write the fields, set their tags
// and refresh. Main thread only.
#pragma once

#include "MurvaneAnalytics/AnalyticsCatalogue.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace murvane {

class ErrorReportContextService
{
public:
    static ErrorReportContextService &shared();

    bool isRecordingActive = false;
    std::optional<QString> recordingId;
    std::optional<double> recordingDuration;
    std::optional<QString> recordingType;
    std::optional<QString> transcriberEngine;
    std::optional<QString> transcriberUserSelection;
    bool isBackground = false;
    std::optional<QString> copilotMode;
    std::optional<QString> copilotStatus;
    bool isStreaming = false;
    int chatMessagesCount = 0;

    // The dictionary as refreshContext() hands it over.
    QVariantMap contextDictionary() const;
    void refreshContext();
    void setCurrentScreen(const QString &screen);
    void updateChatState(bool streaming, int messagesCount);
    // The error-reporting tag of a field's owner (nothing reaches a scope before reporting is set up).
    void setTag(const QString &value, const QString &key);

    // "0", "1-5", "6-20", "21-50" or "50+".
    static QString chatMessagesBucket(int count);

    // Where tags and the context go: the error-reporting scope unless a test replaces them.
    std::function<void(const QString &value, const QString &key)> tagSink;
    std::function<void(const QVariantMap &context, const QString &key)> contextSink;

private:
    ErrorReportContextService();
};

// A screen comes on screen: it becomes the current screen, the error reports name it and the
// "app_navigation" event records the view. `recordingId` is the recording shown, if any.
void trackScreenAppear(const analytics::Meta &meta, analytics::Placement placement,
                       const std::optional<analytics::AppTab> &tab, const std::optional<QString> &recordingId);
// The screen name of a placement and optional tab: "settings/account".
QString trackedScreenName(analytics::Placement placement, const std::optional<analytics::AppTab> &tab);

} // namespace murvane
