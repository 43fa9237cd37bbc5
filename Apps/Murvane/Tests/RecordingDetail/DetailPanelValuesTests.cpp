// The detail's rules without widgets: speed labels, time texts, seeks, the audio slot, being recorded
// now, tab badges and events, the title commit and the metadata line.
#include "Murvane/RecordingDetail/DetailPanelValues.h"

#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/ScopedTimeZone.h"

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::RecordingDetail;

namespace {

using Status = Authorized::MurvaneRecording::StageStatus;

// The one percentage goes to all three stages, whatever their status, so a case can't tell which
// stage a percentage was read from.
RecordingProgress progressOf(Status recording, Status transcript, Status summary, qint64 pct = 0)
{
    RecordingProgress progress;
    progress.recording.status = recording;
    progress.transcript.status = transcript;
    progress.summary.status = summary;
    progress.recording.pct = progress.transcript.pct = progress.summary.pct = pct;
    return progress;
}

} // namespace

// Whole rates drop their decimals, so 2.0 gives 2x, while 1.25 keeps both digits.
TEST(DetailPanelValues, SpeedLabelsShowTheRateItself)
{
    const std::pair<double, QString> cases[] = {{1.0, "1x"},    {1.25, "1.25x"}, {1.5, "1.5x"},
                                                {1.75, "1.75x"}, {2.0, "2x"},    {2.5, "2.5x"}};
    for (const auto &[rate, label] : cases)
        EXPECT_EQ(speedText(rate), label) << rate;
}

// A total above zero wins: 3725 seconds is 1 h 2 min 5 s, and the recording's 60 is ignored. With
// a total of 0 the recording's 125 seconds give 02:05. A total of 0.6 shows as 00:00, not rounded
// up to 00:01.
TEST(DetailPanelValues, TimeTextPrefersThePlayersDurationThenTheRecordings)
{
    struct Case
    {
        QString playing;
        double total;
        double recording;
        QString expected;
    } cases[] = {
            {"00:00", 0, 0, "00:00 / 00:00"},
            {"00:10", 3725, 60, "00:10 / 01:02:05"},
            {"00:00", 0, 125, "00:00 / 02:05"},
            {"00:00", 0.6, 0, "00:00 / 00:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(playbackTimeText(c.playing, c.total, c.recording), c.expected) << c.total << " " << c.recording;
}

TEST(DetailPanelValues, SkipsAndScrubsStayInsideTheAudio)
{
    EXPECT_EQ(skipTarget(10, -15, 100), 0);
    EXPECT_EQ(skipTarget(90, 15, 100), 100);
    EXPECT_EQ(skipTarget(40, 15, 100), 55);
    // No item loaded: the seek goes to 0.
    EXPECT_EQ(skipTarget(40, 15, 0), 0);
    // The position is scaled from the track's width to the duration: 25 of 100 is a quarter, and a
    // quarter of 200 seconds is 50. Positions off either end, -5 and 150, land on 0 and 200.
    EXPECT_EQ(scrubSeconds(25, 100, 200), 50);
    EXPECT_EQ(scrubSeconds(-5, 100, 200), 0);
    EXPECT_EQ(scrubSeconds(150, 100, 200), 200);
    // A track with no width yet gives 0 rather than a division by zero.
    EXPECT_EQ(scrubSeconds(50, 0, 200), 0);
}

// The cases fix an order of precedence. Being recorded wins even when audio exists, then existing
// audio gives the player even with the upload in flight, and only without either does the progress
// choose between preparing and unavailable.
TEST(DetailPanelValues, AudioSlotFollowsRecordingAudioAndProgress)
{
    struct Case
    {
        const char *name;
        bool live;
        bool audio;
        RecordingProgress progress;
        // Decides the case where every stage is completed but there is no audio: without analysis
        // the slot still says preparing, with it the audio counts as unavailable.
        bool analysis;
        AudioSlot expected;
    } cases[] = {
            {"being recorded, audio exists", true, true, RecordingProgress::allCompleted(), true, AudioSlot::preparing},
            {"audio", false, true, progressOf(Status::inFlight, Status::notStarted, Status::notStarted), false,
             AudioSlot::player},
            {"upload in flight", false, false, progressOf(Status::inFlight, Status::notStarted, Status::notStarted), false,
             AudioSlot::preparing},
            {"recording failed", false, false, progressOf(Status::failed, Status::notStarted, Status::notStarted), false,
             AudioSlot::unavailable},
            {"transcript failed, no summary", false, false, progressOf(Status::completed, Status::failed, Status::failed),
             false, AudioSlot::unavailable},
            {"transcript failed, summary done", false, false,
             progressOf(Status::completed, Status::failed, Status::completed), false, AudioSlot::preparing},
            {"done without analysis", false, false, RecordingProgress::allCompleted(), false, AudioSlot::preparing},
            {"done with analysis", false, false, RecordingProgress::allCompleted(), true, AudioSlot::unavailable},
    };
    for (const Case &c : cases) {
        // Adds the case's name to a failure, since all cases share one expectation line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(audioSlot(c.live, c.audio, isAudioPreparing(c.progress, c.audio, c.analysis)), c.expected);
    }
}

// The search stops at the first session whose flag is true, and only that session's id is
// compared.
TEST(DetailPanelValues, OnlyTheFirstRecordingSessionCounts)
{
    const QString id = QStringLiteral("r1");
    // The r2 session is not recording, so it is passed over and r1 is the first that counts.
    EXPECT_TRUE(isBeingRecordedNow({{false, "r2"}, {true, "r1"}}, id));
    // Here r2 is recording and comes first, so r1 does not match although its own flag is true.
    EXPECT_FALSE(isBeingRecordedNow({{true, "r2"}, {true, "r1"}}, id));
    // A recording session without an id still ends the search; it is not skipped in favour of r1.
    EXPECT_FALSE(isBeingRecordedNow({{true, std::nullopt}, {true, "r1"}}, id));
    EXPECT_FALSE(isBeingRecordedNow({{false, "r1"}}, id));
    EXPECT_FALSE(isBeingRecordedNow({}, id));
}

TEST(DetailPanelValues, ProcessingPercentIsAtLeastFiveWhileInProgress)
{
    // The floor of 5 depends on the last argument: the same progress at 0 percent gives 5 with
    // true and 0 with false.
    EXPECT_EQ(progressPercent(progressOf(Status::inFlight, Status::inFlight, Status::notStarted, 0), true), 5);
    EXPECT_EQ(progressPercent(progressOf(Status::inFlight, Status::inFlight, Status::notStarted, 0), false), 0);
    EXPECT_EQ(progressPercent(RecordingProgress::allCompleted(), true), 100);
}

TEST(DetailPanelValues, TabsBadgesAndEventValues)
{
    // The 4 belongs to the actions tab and the last argument to notes. A notes count of 0 and a
    // missing one both mean no badge, not a badge reading 0.
    EXPECT_EQ(badgeCount(DetailPanelTab::notes, 4, 1), std::optional<int>(1));
    EXPECT_EQ(badgeCount(DetailPanelTab::notes, 4, 0), std::nullopt);
    EXPECT_EQ(badgeCount(DetailPanelTab::notes, 4, std::nullopt), std::nullopt);
    EXPECT_EQ(badgeCount(DetailPanelTab::actions, 4, 1), std::optional<int>(4));
    EXPECT_EQ(badgeCount(DetailPanelTab::summary, 4, 1), std::nullopt);
    EXPECT_EQ(badgeCount(DetailPanelTab::transcript, 4, 1), std::nullopt);
    // The actions tab reports "recordings", unlike the others, whose value matches the enumerator.
    // The strings are spelled out here so that renaming an enumerator can't quietly change the
    // reported value.
    const std::pair<DetailPanelTab, QString> events[] = {{DetailPanelTab::summary, "summary"},
                                                         {DetailPanelTab::notes, "notes"},
                                                         {DetailPanelTab::actions, "recordings"},
                                                         {DetailPanelTab::transcript, "transcript"}};
    for (const auto &[tab, value] : events)
        EXPECT_EQ(analyticsValue(tab), value);
}

// The date is the person's day, not the backend's UTC one: 02:30 UTC on 5 March is still the
// 4th in New York, and already the 5th in Tokyo.
TEST(DetailPanelValues, TheMetadataDateIsTheLocalDay)
{
    test::ScopedTimeZone zone("UTC");
    const QDateTime utc(QDate(2026, 3, 5), QTime(2, 30), Qt::UTC);
    struct Case
    {
        const char *zone;
        QDate day;
    };
    const Case cases[]
            = {{"America/New_York", QDate(2026, 3, 4)}, {"Asia/Tokyo", QDate(2026, 3, 5)}, {"UTC", QDate(2026, 3, 5)}};
    for (const Case &c : cases) {
        zone.set(c.zone);
        // Built from a plain date, which no time zone can shift, and in the system locale, so
        // month names agree on any machine.
        const QString expected = QLocale::system().toString(c.day, QStringLiteral("MMM d, yyyy"));
        const QList<MetadataItem> items = metadataLine(utc, QString(), std::nullopt, std::nullopt);
        // Stops the test here when the list is empty, because first() needs at least one item.
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(items.first().text, expected) << c.zone;
    }
}

TEST(DetailPanelValues, MetadataLineItems)
{
    // No time spec is given, so this is local time and stays on 4 March in whatever zone the test
    // runs.
    const QDateTime date(QDate(2026, 3, 4), QTime(10, 0));
    const QString dateText = QLocale::system().toString(date, QStringLiteral("MMM d, yyyy"));
    // An empty duration, a missing event and the admin source each add nothing, which leaves the
    // date alone.
    EXPECT_EQ(metadataLine(date, QString(), std::nullopt, AppSource(AppSource::admin)),
              (QList<MetadataItem>{{dateText, {}}}));

    Authorized::RecordingEventResponse event;
    event.vc = Authorized::MeetingPlatform::teams;
    event.participants = {"a@example.com", "b@example.com", "c@example.com"};
    // Fixes the order as date, duration, platform, source, participants. Three addresses become
    // 3p, and of these items only the source carries an icon name.
    EXPECT_EQ(metadataLine(date, QStringLiteral("42 min"), event, AppSource(AppSource::web)),
              (QList<MetadataItem>{{dateText, {}}, {"42 min", {}}, {"Teams", {}}, {"Web", "globe"}, {"3p", {}}}));

    // With no participants the count is left out rather than shown as 0p, while the event still
    // supplies its platform.
    event.participants.clear();
    EXPECT_EQ(metadataLine(date, QString(), event, std::nullopt), (QList<MetadataItem>{{dateText, {}}, {"Teams", {}}}));
}
