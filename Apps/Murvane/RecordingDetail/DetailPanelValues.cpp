/*
 * Pure rules that turn a recording's state into what the detail panel shows: tab names and badges,
 * the audio slot, times, seeks and the metadata line. The functions keep no state and touch no
 * widget, so a result follows from the arguments alone, except in metadataLine, which also reads
 * the system's locale and time zone. isBeingRecordedNow and isAudioPreparing answer the kind of
 * questions whose results audioSlot then ranks.
 */
#include "Murvane/RecordingDetail/DetailPanelValues.h"

#include "Murvane/RecordingDetail/DetailTexts.h"

#include "MurvanePlatform/AudioPlayback/StreamingAudioPlayer.h"

#include "MurvanePlatform/Json/EnumTable.h"
#include <QNetworkAccessManager>

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace murvane::RecordingDetail {

QString rawValue(DetailPanelTab tab)
{
    switch (tab) {
    case DetailPanelTab::summary: return QStringLiteral("Summary");
    case DetailPanelTab::notes: return QStringLiteral("Notes");
    case DetailPanelTab::actions: return QStringLiteral("Actions");
    case DetailPanelTab::transcript: return QStringLiteral("Transcript");
    }
    return {};
}

QString titleKey(DetailPanelTab tab)
{
    // Built from the raw value, so notes gives "recording.detail.tab.notes". Changing a raw value
    // changes this key too, and the analytics value of each tab but actions.
    return QStringLiteral("recording.detail.tab.") + rawValue(tab).toLower();
}

QString analyticsValue(DetailPanelTab tab)
{
    return tab == DetailPanelTab::actions ? QStringLiteral("recordings") : rawValue(tab).toLower();
}

std::optional<int> badgeCount(DetailPanelTab tab, std::optional<int> actionItemCount, std::optional<int> noteCount)
{
    std::optional<int> count;
    if (tab == DetailPanelTab::actions)
        count = actionItemCount;
    else if (tab == DetailPanelTab::notes)
        count = noteCount;
    // A count of 0 ends like an absent one: notes with 0 gives no badge, with 3 gives 3. For
    // summary and transcript the count was never set.
    if (count && *count >= 1)
        return count;
    return std::nullopt;
}

bool isBeingRecordedNow(const QList<SessionInfo> &sessions, const QString &recordingId)
{
    const auto first
            = std::find_if(sessions.begin(), sessions.end(), [](const SessionInfo &s) { return s.isRecording; });
    // end() must be ruled out before the dereference, and a session that records without an id
    // matches no recording.
    return first != sessions.end() && first->recordingId && *first->recordingId == recordingId;
}

int progressPercent(const RecordingProgress &progress, bool isInProgress)
{
    // Clamped while still 64 bits wide, so an oversized percent becomes 100 before the cast to int
    // could cut it off.
    const int pct = int(std::clamp<qint64>(progress.pct(), 0, 100));
    // In progress, 2 is raised to 5 and 40 stays 40; otherwise 2 stays 2.
    return isInProgress ? std::max(5, pct) : pct;
}

bool isAudioPreparing(const RecordingProgress &progress, bool hasAudio, bool hasAnalysis)
{
    using Status = Authorized::MurvaneRecording::StageStatus;
    if (hasAudio)
        return false;
    // Failures are tested before running stages: a failed recording stage ends the wait even while
    // the summary is in flight. A failed transcript does so only if the summary has not completed.
    if (progress.recording.status == Status::failed
        || (progress.transcript.status == Status::failed && progress.summary.status != Status::completed))
        return false;
    if (progress.recording.status == Status::inFlight || progress.transcript.status == Status::inFlight
        || progress.summary.status == Status::inFlight)
        return true;
    // No decisive failure and nothing running: the audio still counts as on its way until there is
    // an analysis.
    return !hasAnalysis;
}

AudioSlot audioSlot(bool beingRecordedNow, bool hasAudio, bool audioPreparing)
{
    // A live recording outranks existing audio: with both flags true the slot is preparing, not
    // player.
    if (beingRecordedNow)
        return AudioSlot::preparing;
    if (hasAudio)
        return AudioSlot::player;
    return audioPreparing ? AudioSlot::preparing : AudioSlot::unavailable;
}

QString speedText(double rate)
{
    // Two decimals at most, trailing zeros dropped: 1.25 reads "1.25x", never "1.2x".
    QString text = QString::number(rate, 'f', 2);
    // The test for the point protects the zeros of whole numbers: "2.50" becomes "2.5" and "10.00"
    // stops at "10" instead of shrinking to "1".
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text + u'x';
}

QString playbackTimeText(const QString &playingTime, double totalDuration, double recordingDuration)
{
    QString total = QStringLiteral("00:00");
    // A duration of 0 or below counts as unknown; if both are, the total stays "00:00".
    if (totalDuration > 0)
        total = MurvanePlayerAsync::formatTime(totalDuration);
    else if (recordingDuration > 0)
        total = MurvanePlayerAsync::formatTime(recordingDuration);
    return playingTime + QStringLiteral(" / ") + total;
}

double skipTarget(double current, double delta, double duration)
{
    // At 5 s a skip of -15 gives 0; at 95 s of 100 a skip of 15 gives 100. With a duration of 0
    // the target is 0 whatever the skip.
    const double target = std::max(0.0, current + delta);
    return std::min(target, std::max(0.0, duration));
}

double scrubSeconds(double x, double width, double duration)
{
    // A scrubber that has no width would make the division below meaningless, so it seeks to the
    // start.
    if (width <= 0)
        return 0;
    // In a width of 200 with 80 s of audio, x = 50 gives 20 s, and a drag out to x = 250 is held
    // at 80 s.
    return std::clamp(x / width, 0.0, 1.0) * std::max(0.0, duration);
}

QList<MetadataItem> metadataLine(const QDateTime &date, const QString &durationText,
                                 const std::optional<Authorized::RecordingEventResponse> &event,
                                 const std::optional<AppSource> &source)
{
    // The day where the person is: the backend's dates come in UTC.
    QList<MetadataItem> items{
            {QLocale::system().toString(date.toLocalTime().date(), QStringLiteral("MMM d, yyyy")), {}}};
    if (!durationText.isEmpty())
        items.append({durationText, {}});
    if (event) {
        QString platform = murvane::rawValue(event->vc);
        // Skipping empty parts is what allows word[0] below: a doubled or trailing space would
        // otherwise yield an empty word.
        QStringList words = platform.split(u' ', Qt::SkipEmptyParts);
        for (QString &word : words)
            word[0] = word[0].toUpper();
        items.append({words.join(u' '), {}});
    }
    if (source) {
        // A source outside the listed cases adds no badge, and the line simply goes on with the
        // participants.
        switch (AppSource::Value(*source)) {
        case AppSource::ios: items.append({QStringLiteral("iPhone"), QStringLiteral("iphone")}); break;
        case AppSource::macos:
        case AppSource::macos_app: items.append({QStringLiteral("Mac"), QStringLiteral("laptopcomputer")}); break;
        case AppSource::web:
        case AppSource::plugin: items.append({QStringLiteral("Web"), QStringLiteral("globe")}); break;
        default: break;
        }
    }
    if (event && !event->participants.isEmpty())
        items.append({detailCountText(QStringLiteral("%lldp"), event->participants.size()), {}});
    return items;
}

QString bannerStateName(RecordingProgress::BannerState state)
{
    using B = RecordingProgress::BannerState;
    switch (state) {
    case B::uploading: return QStringLiteral("uploading");
    case B::uploadFailed: return QStringLiteral("uploadFailed");
    case B::transcribing: return QStringLiteral("transcribing");
    case B::analysing: return QStringLiteral("analysing");
    case B::processing: return QStringLiteral("processing");
    case B::failed: return QStringLiteral("failed");
    case B::done: return QStringLiteral("done");
    }
    return {};
}

} // namespace murvane::RecordingDetail
