// The rules of the recording detail that do not depend on widgets: tabs and their badges, the audio
// slot, the audio bar's texts and seeks, the title edit's commit, the processing percent and whether
// the shown recording is being recorded now.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedRecordingModel.h"
#include "MurvaneCore/AppFlavor.h"

#include <QDateTime>

#include <QList>
#include <QString>

#include <optional>

namespace murvane::RecordingDetail {

enum class DetailPanelTab { summary, notes, actions, transcript };

inline constexpr DetailPanelTab allDetailPanelTabs[]
        = {DetailPanelTab::summary, DetailPanelTab::notes, DetailPanelTab::actions, DetailPanelTab::transcript};

QString rawValue(DetailPanelTab tab);
QString titleKey(DetailPanelTab tab);
// The value of the "tab" property of the tab switch's event ("recordings" for action items).
QString analyticsValue(DetailPanelTab tab);
// The badge of a segment: notes and actions only, for a count of at least 1.
std::optional<int> badgeCount(DetailPanelTab tab, std::optional<int> actionItemCount, std::optional<int> noteCount);

// A recording session as far as the detail cares: whether it records and for which recording.
struct SessionInfo
{
    bool isRecording = false;
    std::optional<QString> recordingId;
};
// Only the first session that records is compared.
bool isBeingRecordedNow(const QList<SessionInfo> &sessions, const QString &recordingId);

using RecordingProgress = Authorized::MurvaneRecording::RecordingProgress;

// The strip's and the header's percent: at least 5 while the recording is in progress.
int progressPercent(const RecordingProgress &progress, bool isInProgress);

bool isAudioPreparing(const RecordingProgress &progress, bool hasAudio, bool hasAnalysis);

enum class AudioSlot { preparing, player, unavailable };
AudioSlot audioSlot(bool beingRecordedNow, bool hasAudio, bool audioPreparing);

// The speed button's label: the rate as it is, without trailing zeros ("1x", "1.25x", "2.5x").
QString speedText(double rate);
// "<playing time> / <total>": the player's duration when known, else the recording's.
QString playbackTimeText(const QString &playingTime, double totalDuration, double recordingDuration);
// The seek of a 15 s skip, kept between 0 and the audio's duration.
double skipTarget(double current, double delta, double duration);
// The seek of a click or drag at `x` in a scrubber `width` wide.
double scrubSeconds(double x, double width, double duration);

// One item of the header's metadata line; items after the first are preceded by a dot.
struct MetadataItem
{
    QString text;
    // The source badge's symbol; empty for a plain text item.
    QString symbol;
    friend bool operator==(const MetadataItem &, const MetadataItem &) = default;
};
// Date ("MMM d, yyyy"), duration, the meeting platform ("Zoom"), the source badge and the
// participant count ("%lldp").
QList<MetadataItem> metadataLine(const QDateTime &date, const QString &durationText,
                                 const std::optional<Authorized::RecordingEventResponse> &event,
                                 const std::optional<AppSource> &source);

// The case name of a banner state ("uploadFailed"), as the debug popover lists it.
QString bannerStateName(RecordingProgress::BannerState state);

} // namespace murvane::RecordingDetail
