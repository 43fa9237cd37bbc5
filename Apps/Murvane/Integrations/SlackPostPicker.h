// Posting a meeting to Slack from the export menu: the workspace's channels and the people the
// backend offers for the recording are loaded together, then one drop-down of both is shown in an
// alert, and the chosen target is handed to the recordings model, which posts and reports.
#pragma once

#include "Murvane/Integrations/MeetingExport.h"

#include "MurvaneAPI/Authorized/AuthorizedSlack.h"

#include <QHash>

#include <functional>
#include <memory>

namespace murvane {
class Alert;
class DropdownModel;
} // namespace murvane

namespace murvane::Recordings {

using SlackChannel = Authorized::MurvaneUser::Settings::SlackChannel;

struct SlackPicker
{
    std::shared_ptr<Alert> alert;
    // None when there is nothing to choose.
    std::shared_ptr<DropdownModel> dropdown;
    // By menu item id: "c:" and a channel id, "u:" and a person id.
    QHash<QString, Authorized::SlackShareTarget> targets;
};

// The picker's alert. `channels` is none when their request failed; the default channel is listed
// first when the fetched channels lack it, and preselected. `post` gets the chosen target;
// `noChoice` runs when Post is pressed on the placeholder.
SlackPicker buildSlackPicker(const std::optional<QList<SlackChannel>> &channels,
                             const QList<Authorized::SlackRecipient> &recipients,
                             const std::optional<SlackChannel> &defaultChannel,
                             std::function<void(const Authorized::SlackShareTarget &)> post,
                             std::function<void()> noChoice);

struct SlackPostEnvironment
{
    std::function<void()> openConnectionsSettings;
    // Shows the alert (over the main window on the next turn by default).
    std::function<void(std::shared_ptr<Alert>)> presentAlert;
};

// The export menu's Slack entry for one recording.
void postToSlack(const QString &recordingId, Model &recordings, const IntegrationConnections &connections,
                 SlackPostEnvironment environment);

} // namespace murvane::Recordings
