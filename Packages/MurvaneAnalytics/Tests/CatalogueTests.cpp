// The catalogue's builders, the API-call event and the meeting-link actions.
#include "AnalyticsTestSupport.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/FakeWorkspace.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEnvironment.h"
#include "MurvaneAnalytics/ApiTracker.h"
#include "MurvaneAnalytics/MeetingLinks.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneCore/DeepLinkRoutes.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::analytics;
using namespace murvane::test;

namespace {

class Environment final : public AnalyticsEnvironment
{
public:
    // Unset stands for no selected input; a test can change it while the environment is installed.
    std::optional<QString> microphone;
    std::optional<QString> selectedMicrophoneName() const override { return microphone; }
    bool isMicrophoneAuthorized() const override { return true; }
};

QVariantMap props(const AnalyticsEvent &event)
{
    return event.propertyMap();
}

// The same reference goes into the event and into the conferences made from its links, so either
// source gives "evt-1" as the event's id.
CalendarEvent calendarEvent(QList<QUrl> links, QStringList attendees)
{
    return {QStringLiteral("evt-1"), ConferenceDataTypes::conferences(links, std::nullopt, QStringLiteral("evt-1")),
            std::move(attendees), false};
}

// Shared by most of the events here; its version is expected back as the text "3.5.0".
const Meta kMeta{QStringLiteral("Select Sidebar Section"), Version(3, 5, 0)};

} // namespace

// Whole property maps are compared, so a key too many fails a case just as a missing or wrong one
// does. A new property in a builder therefore needs its entry in the matching case.
TEST(AnalyticsCatalogue, BuildersWriteExactlyTheirKeys)
{
    // The microphone stays unset, which is why no expected map below holds a microphone_name.
    Environment environment;
    ScopedService<AnalyticsEnvironment> scoped(environment);
    struct Case
    {
        const char *label;
        AnalyticsEvent event;
        QString name;
        QVariantMap expected;
    };
    const QVariantMap meta{{QStringLiteral("meta.info"), kMeta.info},
                           {QStringLiteral("meta.introduced_in"), QStringLiteral("3.5.0")}};
    // Works on a copy of the two meta entries, so one case's keys do not leak into the next. A key
    // given again in the extra map would replace the meta entry.
    auto with = [&](QVariantMap extra) {
        QVariantMap map = meta;
        map.insert(extra);
        return map;
    };
    // Value types matter as well as keys: the template's word count is the text "0", while
    // chunks_lost is the number 2 and final_chunk_lost a boolean. In the speaker names case the
    // builder is given a recording id, and the extra entry without a value takes it out again. The
    // walkthrough's six properties are its four own and the two meta entries. An empty attendee
    // list still gives a count of 0, and the two conferences are joined in link order as
    // "zoom|google".
    const Case cases[] = {
            {"navigation with placement, tab and action",
             AnalyticsEvent::appNavigation(
                     {.meta = kMeta, .placement = Placement::main, .tab = AppTab::home, .action = UserAction::select}),
             QStringLiteral("app_navigation"),
             with({{QStringLiteral("screen"), QStringLiteral("main")},
                   {QStringLiteral("placement"), QStringLiteral("main")},
                   {QStringLiteral("tab"), QStringLiteral("home")},
                   {QStringLiteral("action"), QStringLiteral("select")}})},
            {"configuration never carries a feature",
             AnalyticsEvent::appConfiguration(
                     {.meta = kMeta, .action = UserAction::enable, .appConfig = AppConfig::theme}),
             QStringLiteral("app_configuration"),
             with({{QStringLiteral("action"), QStringLiteral("enable")},
                   {QStringLiteral("app_config"), QStringLiteral("theme")}})},
            {"menu bar always has its placement",
             AnalyticsEvent::appMenubar({.meta = kMeta, .menubarItem = MenubarItem::quit}),
             QStringLiteral("app_menubar"),
             with({{QStringLiteral("screen"), QStringLiteral("menubar")},
                   {QStringLiteral("placement"), QStringLiteral("menubar")},
                   {QStringLiteral("menubar_item"), QStringLiteral("quit")}})},
            {"template counts are decimal text", AnalyticsEvent::appTemplate({.meta = kMeta, .words = 0}),
             QStringLiteral("app_template"), with({{QStringLiteral("words"), QStringLiteral("0")}})},
            {"failure with a message only",
             AnalyticsEvent::appAccount({.meta = kMeta, .failure = AnalyticsFailure("Sign in failed")}),
             QStringLiteral("app_account"), with({{QStringLiteral("error"), QStringLiteral("Sign in failed")}})},
            {"upload health has no placement and a fixed feature",
             AnalyticsEvent::appRecording(UploadLoss{.meta = kMeta,
                                                     .action = UserAction::finish,
                                                     .recordingId = QStringLiteral("r1"),
                                                     .chunksLost = 2,
                                                     .finalChunkLost = false}),
             QStringLiteral("app_recording"),
             with({{QStringLiteral("feature"), QStringLiteral("audio_upload")},
                   {QStringLiteral("action"), QStringLiteral("finish")},
                   {QStringLiteral("recording_id"), QStringLiteral("r1")},
                   {QStringLiteral("chunks_lost"), 2},
                   {QStringLiteral("final_chunk_lost"), false}})},
            {"speaker names: an extra key without value removes the key",
             AnalyticsEvent::appRecording(
                     SpeakerNames{.meta = kMeta,
                                  .action = UserAction::finish,
                                  .recordingId = QStringLiteral("r"),
                                  .extraProperties = {{QStringLiteral("recording_id"), std::nullopt},
                                                      {QStringLiteral("names"), QVariant(3)}}}),
             QStringLiteral("app_recording"),
             with({{QStringLiteral("feature"), QStringLiteral("speaker_names")},
                   {QStringLiteral("screen"), QStringLiteral("recording")},
                   {QStringLiteral("placement"), QStringLiteral("recording")},
                   {QStringLiteral("action"), QStringLiteral("finish")},
                   {QStringLiteral("names"), 3}})},
            {"walkthrough has exactly six properties",
             AnalyticsEvent::appWalkthrough({.meta = kMeta,
                                             .block = QStringLiteral("home"),
                                             .stepIndex = 2,
                                             .anchor = QStringLiteral("sidebar"),
                                             .action = WalkthroughAction::next}),
             QStringLiteral("app_walkthrough"),
             with({{QStringLiteral("walkthrough_block"), QStringLiteral("home")},
                   {QStringLiteral("walkthrough_step_index"), 2},
                   {QStringLiteral("walkthrough_anchor"), QStringLiteral("sidebar")},
                   {QStringLiteral("action"), QStringLiteral("next")}})},
            {"calendar event: conference types joined, attendee count",
             AnalyticsEvent::appCalendar(
                     {.meta = kMeta,
                      .calendarEvent = calendarEvent({QUrl(QStringLiteral("https://acme.zoom.us/j/123")),
                                                      QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"))},
                                                     {})}),
             QStringLiteral("app_celendar"),
             with({{QStringLiteral("calendar_event_id"), QStringLiteral("evt-1")},
                   {QStringLiteral("calendar_event_attendees"), 0},
                   {QStringLiteral("calendar_event_conference"), QStringLiteral("zoom|google")}})},
    };
    for (const Case &c : cases) {
        // These checks do not stop the loop, so one run shows all failing cases, each named by its
        // label.
        EXPECT_EQ(c.event.name(), c.name) << c.label;
        EXPECT_EQ(props(c.event), c.expected) << c.label;
    }
}

TEST(AnalyticsCatalogue, MicrophoneNameOnlyWhenAnInputIsSelected)
{
    Environment environment;
    ScopedService<AnalyticsEnvironment> scoped(environment);
    EXPECT_FALSE(props(AnalyticsEvent::appReminder({.meta = kMeta})).contains(QStringLiteral("microphone_name")));
    // The installed environment is changed in place. The next event must show the new name, so the
    // selection has to be looked up again and not remembered from the first event.
    environment.microphone = QStringLiteral("USB Mic");
    EXPECT_EQ(props(AnalyticsEvent::appReminder({.meta = kMeta})).value(QStringLiteral("microphone_name")).toString(),
              QStringLiteral("USB Mic"));
}

TEST(AnalyticsCatalogue, VersionsAndDeeplinkAnalyticsReadAsWritten)
{
    // Pre-release parts follow a hyphen and are joined by dots; build metadata follows a plus
    // sign. The parts beta and 2 give "-beta.2", and 42 alone gives "+42".
    EXPECT_EQ(introducedInText(Version(3, 5, 0, {QStringLiteral("beta"), QStringLiteral("2")})),
              QStringLiteral("3.5.0-beta.2"));
    EXPECT_EQ(introducedInText(Version(3, 5, 0, {}, {QStringLiteral("42")})), QStringLiteral("3.5.0+42"));
    // The placement "nowhere" is not a known one. It has to end up absent without spoiling the
    // feature and the detected application read beside it.
    const auto analytics = DeeplinkAnalytics::fromDeeplinkParameters(QStringLiteral("nowhere"), QStringLiteral("home"),
                                                                     QStringLiteral("Zoom"));
    EXPECT_FALSE(analytics.placement.has_value());
    EXPECT_EQ(analytics.feature, AppFeature::home);
    const auto chat = props(AnalyticsEvent::appChat({.meta = kMeta, .deeplinkAnalytics = analytics}));
    // An absent placement leaves no key at all, not an empty one, while the application from the
    // same analytics is still written.
    EXPECT_FALSE(chat.contains(QStringLiteral("recording_placement")));
    EXPECT_EQ(chat.value(QStringLiteral("recording_detected_app")).toString(), QStringLiteral("Zoom"));
}

TEST(AnalyticsCatalogue, OnboardingSceneCarriesThePermissionStatuses)
{
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences(preferences);
    // The stored key is the group, an underscore and the name. The value has to be in the store
    // before the scene is tracked, because the event takes its status from there.
    preferences.setValue(QStringLiteral("recordings_systemAudioTapPermission"), false);
    Environment environment;
    ScopedService<AnalyticsEnvironment> scoped(environment);
    ScopedRecordingTracker tracker;
    trackOnboardingScene({QStringLiteral("Onboarding Step Appear"), Version(3, 0, 0)}, QStringLiteral("welcome"), 0);
    const auto calls = tracker.tool->calls();
    // Stops the test on a wrong count, as the next line takes the first call.
    ASSERT_EQ(calls.size(), 1u);
    const QVariantMap p = calls[0].properties;
    EXPECT_EQ(p.value(QStringLiteral("onboarding_step_index")), QVariant(0)) << "a number, not text";
    // The environment above says the microphone is authorized, which reads as granted; the stored
    // false for the audio tap reads as denied.
    EXPECT_EQ(p.value(QStringLiteral("permission_microphone")).toString(), QStringLiteral("granted"));
    EXPECT_EQ(p.value(QStringLiteral("permission_audio_tap")).toString(), QStringLiteral("denied"));
    EXPECT_FALSE(p.contains(QStringLiteral("permission_accessibility")));
}

TEST(ApiTracker, ReportsOnlyTrackedFinishedCallsThatAreNotOffline)
{
    FakeClock clock;
    ScopedClock scopedClock(clock);
    ScopedRecordingTracker tracker;
    // Taken before the clock moves on, so each call below appears to have lasted 1.5 seconds.
    const QDateTime start = clock.now();
    clock.advance(1.5);
    using ClientSettings::ApiMethod;
    const auto tracked = ClientSettings::trackedApiMethods();
    // Both methods must be on the tracked list. If they were not, the check for no calls further
    // down would pass without proving anything about offline errors or unfinished uploads.
    ASSERT_TRUE(tracked.contains(QStringLiteral("upload_last_chunk")));
    ASSERT_TRUE(tracked.contains(QStringLiteral("signin")));

    const PlatformError offline(PlatformError::urlErrorDomain, -1009);
    ApiTracker::track(start, ApiMethod::signin, SignInMethod::apple, {}, {}, {}, &offline);
    // The false marks a chunk that is not the last one, so the upload is still going on and
    // nothing may be reported.
    ApiTracker::track(start, ApiMethod::upload_last_chunk, {}, QStringLiteral("r"), {}, false);
    // Covers both calls above: the sign-in that failed offline and the unfinished upload.
    EXPECT_TRUE(tracker.tool->calls().empty());

    // Differs from the silent upload only in its last argument, so that argument alone decides
    // whether the call is reported.
    ApiTracker::track(start, ApiMethod::upload_last_chunk, {}, QStringLiteral("r"), {}, true);
    auto body = std::make_shared<ServerError::ErrorObject>(ServerError::ErrorObject::ApiErrorCode::entity_not_found,
                                                           QStringLiteral("Not found"));
    // The server's error sits inside a general one. The event has to draw on both: code and name
    // from the inner error, the message from the outer.
    const CommonError failed(QStringLiteral("Sign in failed"), {.underlyingError = body});
    ApiTracker::track(start, ApiMethod::signin, SignInMethod::apple, {}, {}, {}, &failed);
    const auto calls = tracker.tool->calls();
    ASSERT_EQ(calls.size(), 2u);
    const QVariantMap chunk = calls[0].properties;
    EXPECT_EQ(calls[0].name, QStringLiteral("api_called"));
    EXPECT_EQ(chunk.value(QStringLiteral("recording_last_chunk")), QVariant(true));
    EXPECT_DOUBLE_EQ(chunk.value(QStringLiteral("latency")).toDouble(), 1.5);
    // A call without an error writes no error key, and one without a sign-in method no
    // auth_method, instead of empty values.
    EXPECT_FALSE(chunk.contains(QStringLiteral("error")));
    EXPECT_FALSE(chunk.contains(QStringLiteral("auth_method")));
    const QVariantMap signin = calls[1].properties;
    EXPECT_EQ(signin.value(QStringLiteral("auth_method")).toString(), QStringLiteral("apple"));
    EXPECT_EQ(signin.value(QStringLiteral("error_code")).toString(), QStringLiteral("1001"));
    EXPECT_EQ(signin.value(QStringLiteral("error_name")).toString(), QStringLiteral("Not found"));
    // The expected text comes from the same conversion to a platform error, so this holds whatever
    // wording that conversion gives.
    EXPECT_EQ(signin.value(QStringLiteral("error")).toString(), asPlatformError(failed).localizedDescription());
    EXPECT_EQ(signin.value(QStringLiteral("meta.info")).toString(), QStringLiteral("API Call Tracked"));
}

TEST(ConferenceLinks, RecognisesProvidersAndTheirApplicationLinks)
{
    struct Case
    {
        const char *url;
        std::optional<ConferenceDataType> type;
        const char *nativeLink; // nullptr: none
    };
    // A numbered Zoom link turns into a join link with confno=123456 and keeps its password, while
    // a personal one without a number keeps its web address. A Teams link wrapped in another
    // address is taken from the url parameter, without the data parameter behind it; the same text
    // in a data parameter is not recognised. Google and Webex links have a type but no native
    // link.
    const Case cases[] = {
            {"https://acme.zoom.us/j/123456?pwd=abc", ConferenceDataType::zoom,
             "zoommtg://acme.zoom.us/join?confno=123456&pwd=abc"},
            {"https://zoom.us/my/alice", ConferenceDataType::zoom, "https://zoom.us/my/alice"},
            {"https://teams.microsoft.com/l/meetup-join/19%3ameeting", ConferenceDataType::teams,
             "msteams://teams.microsoft.com/l/meetup-join/19%3ameeting"},
            {"https://safelinks.example.com/?url=https://teams.microsoft.com/meet/42&data=1", ConferenceDataType::teams,
             "msteams://teams.microsoft.com/meet/42"},
            {"https://safelinks.example.com/?data=teams.microsoft.com/meet/1", std::nullopt, nullptr},
            {"https://meet.google.com/abc-defg-hij", ConferenceDataType::google, nullptr},
            {"https://acme.webex.co/meet/x", ConferenceDataType::webex, nullptr},
            {"https://join.skype.com/AbCdEf", ConferenceDataType::skype, "skype://AbCdEf"},
            {"https://example.com/meeting", std::nullopt, nullptr},
    };
    for (const Case &c : cases) {
        const auto found
                = ConferenceDataTypes::conferences({QUrl(QString::fromLatin1(c.url))}, std::nullopt, std::nullopt);
        if (!c.type) {
            EXPECT_TRUE(found.isEmpty()) << c.url;
            // Nothing was found, so there is no first conference to look at below.
            continue;
        }
        ASSERT_EQ(found.size(), 1) << c.url;
        EXPECT_EQ(found[0].type(), *c.type) << c.url;
        const auto native = found[0].nativeAppJoinURL();
        if (c.nativeLink)
            EXPECT_EQ(native.value_or(QUrl()), QUrl(QString::fromLatin1(c.nativeLink))) << c.url;
        else
            EXPECT_FALSE(native.has_value()) << c.url;
    }
    // The second argument is the account to join with; for Google Meet it ends up in the web link
    // as authuser.
    const auto meet = ConferenceDataTypes::conferences({QUrl(QStringLiteral("https://meet.google.com/abc"))},
                                                       QStringLiteral("ada@example.com"), std::nullopt);
    EXPECT_EQ(meet[0].joinURL().toString(), QStringLiteral("https://meet.google.com/abc?authuser=ada@example.com"));
}

TEST(MeetingLinks, JoinAndRecordStartsARecordingThatTheDeeplinkCheckAccepts)
{
    // With a fake clock and a scheduler moved by hand, the half second before the meeting opens
    // passes without waiting, and the fake workspace notes links in place of opening them.
    FakeClock clock;
    ScopedClock scopedClock(clock);
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);
    FakeWorkspace workspace;
    ScopedWorkspace scopedWorkspace(workspace);

    const auto conference = ConferenceDataTypes::conferences({QUrl(QStringLiteral("https://acme.zoom.us/j/987"))},
                                                             std::nullopt, QStringLiteral("evt-9"))
                                    .first();
    // No analytics at all: the deep link must still pass the application's own checks.
    const QUrl deeplink = MeetingLinks::recordingDeeplink(conference, std::nullopt);
    const auto parsed = AppURLs::parseDeeplink(deeplink);
    // Has to stop the test on failure, since the parsed values are read through the optional from
    // here on.
    ASSERT_TRUE(parsed.has_value()) << deeplink.toString().toStdString();
    EXPECT_EQ(parsed->value(AppURLs::DeeplinkParam::eventReference), QStringLiteral("evt-9"));
    EXPECT_EQ(parsed->value(AppURLs::DeeplinkParam::recordingType), QStringLiteral("calendar"));
    EXPECT_FALSE(parsed->value(AppURLs::DeeplinkParam::analyticsPlacement).has_value());

    const auto withAnalytics = AppURLs::parseDeeplink(MeetingLinks::recordingDeeplink(
            conference, DeeplinkAnalytics{.placement = Placement::calendar, .detectedApp = QStringLiteral("zoom")}));
    ASSERT_TRUE(withAnalytics.has_value());
    EXPECT_EQ(withAnalytics->value(AppURLs::DeeplinkParam::analyticsPlacement), QStringLiteral("calendar"));

    // The event reference is an item only with a value, as every other absent value.
    const std::pair<std::optional<QString>, bool> references[]
            = {{std::nullopt, false}, {QString(), false}, {QStringLiteral(""), false}, {QStringLiteral("e"), true}};
    for (const auto &[reference, present] : references) {
        const auto found = ConferenceDataTypes::conferences({QUrl(QStringLiteral("https://acme.zoom.us/j/987"))},
                                                            std::nullopt, reference);
        ASSERT_EQ(found.size(), 1);
        const QUrl link = MeetingLinks::recordingDeeplink(found.first(), std::nullopt);
        EXPECT_EQ(QUrlQuery(link).hasQueryItem(QStringLiteral("event_reference")), present)
                << link.toString().toStdString();
        // Leaving the reference out must not cost the link its validity: it has to parse in all
        // four cases.
        EXPECT_TRUE(AppURLs::parseDeeplink(link).has_value()) << link.toString().toStdString();
    }

    // The recording starts in the application's own process (its link never goes to the desktop,
    // which would hand it back as an outside link); the web link opens half a second later, as the
    // native application is not installed.
    QList<QUrl> started;
    // The starter below holds this flag and the list by reference and is process-wide, so both
    // must outlive it; it is removed before the test ends.
    bool recording = false;
    MeetingLinks::installRecordingStarter({.isRecording = [&] { return recording; },
                                           .start = [&](const QUrl &link) {
                                               started.append(link);
                                               return true;
                                           }});
    // Tells three states apart: not called yet, called with false and called with true.
    std::optional<bool> opened;
    MeetingLinks::open(conference, true, std::nullopt, [&](bool ok) { opened = ok; });
    // No time has passed yet, so the starter must have run inside the call to open, before the
    // meeting link is even due.
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0], deeplink);
    EXPECT_TRUE(workspace.opened().isEmpty());
    // One hundredth short of the delay, so the completion must not have run; the next step reaches
    // 0.50 and releases it.
    scheduler.advance(0.49);
    EXPECT_FALSE(opened.has_value());
    scheduler.advance(0.01);
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened()[0].url, conference.joinURL());
    EXPECT_EQ(opened, true);

    // Also joins without a completion, which the scheduled task has to cope with.
    MeetingLinks::open(conference, false, std::nullopt);
    scheduler.advance(0.5);
    // The workspace keeps its list through the whole test, so each join adds one to the count: two
    // here, then three and four.
    EXPECT_EQ(workspace.opened().size(), 2);
    EXPECT_EQ(started.size(), 1) << "no recording asked for";

    // While a recording runs, joining only joins.
    recording = true;
    MeetingLinks::open(conference, true, std::nullopt);
    scheduler.advance(0.5);
    EXPECT_EQ(workspace.opened().size(), 3);
    // The starter is still installed, so the unchanged count shows that the running recording held
    // it back.
    EXPECT_EQ(started.size(), 1);

    // Without a starter nothing records, the failure is logged, and the meeting still opens.
    MeetingLinks::removeRecordingStarter();
    // Has to exist before the call, as the failure is logged inside open and not in the scheduled
    // task.
    LogCapture log;
    MeetingLinks::open(conference, true, std::nullopt);
    scheduler.advance(0.5);
    EXPECT_EQ(workspace.opened().size(), 4);
    // Looks back over all four joins: none of the links given to the workspace may have the
    // recording link's scheme.
    for (const FakeWorkspace::Opened &open : workspace.opened())
        EXPECT_NE(open.url.scheme(), deeplink.scheme());
    EXPECT_TRUE(log.texts().join(u'\n').contains(QStringLiteral("Could not start the recording")));
}
