// The meeting reminder: its link, its texts, the card's countdown and answers, the panel's swipe and
// close button, the island's reminder and result-card answers, the shared slot of the reminder and
// meeting-ended cards, the prep-notes panel, and their pictures in light and dark.
#include "../Support/WindowTestFixture.h"

#include "Murvane/Copilot/ConfettiWindow.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotPanel.h"
#include "Murvane/Copilot/CopilotFrameAutosave.h"
#include "Murvane/Calendar/PrepNoteOutbox.h"
#include "Murvane/Copilot/CopilotPrepNotesPanel.h"
#include "Murvane/Copilot/CopilotReminder.h"
#include "Murvane/Copilot/CopilotReminderCard.h"
#include "Murvane/Copilot/CopilotReminderPanel.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Main/AppDelegate.h"
#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/AudioInput/AudioInput.h"
#include "Murvane/RecordingControl/AutoStopCountdown.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/UIKit/AutoRecordingSnooze.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAnalytics/MeetingLinks.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneTestSupport/AudioFiles.h"
#include "MurvaneTestSupport/OffscreenScreens.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <thread>

using namespace murvane;
using namespace murvane::test;

namespace copilot_reminder_tests {

// The confetti windows on screen (the ones let go of gone first).
QList<Copilot::ConfettiWindow *> shownConfetti()
{
    // A window released with deleteLater() stays in topLevelWidgets() until its DeferredDelete
    // event runs. Sending just that kind of event clears finished windows out of the list without
    // running the rest of the event queue, so a caller counting windows does not count one that is
    // already on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<Copilot::ConfettiWindow *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Copilot::ConfettiWindow *>(widget); window && window->isVisible())
            shown.append(window);
    return shown;
}

// Builds the one event these tests use: the identifier is "event-1" whatever the start, so tests
// can look for it among the stored event ids. The meeting lasts 1800 s, half an hour, and without
// links it carries no conference at all.
HelperCalendarEvent meeting(const QDateTime &start, const QStringList &links = {})
{
    HelperCalendarEvent event;
    event.eventIdentifier = QStringLiteral("event-1");
    event.title = QStringLiteral("Weekly planning");
    event.start = start;
    event.end = start.addSecs(1800);
    for (const QString &link : links) {
        // A link that ConferenceData::make turns down is left out without a word, so the event can
        // end up with fewer conferences than the links passed in.
        if (auto data = ConferenceData::make(ConferenceDataType::google, QUrl(link), std::nullopt, std::nullopt))
            event.conferenceData.append(*data);
    }
    return event;
}

// Every "meetingReminderDismissed" posted while it lives.
struct Outcomes
{
    // The observer's lambda captures this, so an Outcomes must stay where it was built; a copy or
    // a move would leave the lambda appending to the old object. It observes notifications from
    // any sender and keeps their user info in the order they were posted.
    Outcomes()
        : observation(NotificationCenter::defaultCenter().addObserver(
                  Copilot::ReminderOutcome::notification, nullptr, nullptr,
                  [this](const Notification &note) { posted.append(note.userInfo); }))
    {
    }
    // Declared before the observation on purpose: members are destroyed in reverse order, so the
    // observation goes first and no notification can reach a list that is already gone.
    QList<QVariantMap> posted;
    NotificationCenter::Observation observation;
};

} // namespace copilot_reminder_tests

using namespace copilot_reminder_tests;

// Shared ground for the card, panel and island tests. The cards it builds report back by raising
// the counters below, while posted outcomes and recorded events are read separately, so a test can
// tell a card that closed from a card that also reported why.
class CopilotReminderTest : public WindowTest
{
protected:
    // A reminder for a detected app, without title, subtitle or, unless one is given, an event.
    // The app name set here is what comes back under "app" in the posted outcome.
    Copilot::ReminderData data(double duration = 30, std::optional<HelperCalendarEvent> event = std::nullopt)
    {
        Copilot::ReminderData reminder;
        reminder.autoDismissDuration = duration;
        reminder.calendarEvent = std::move(event);
        reminder.analytics.detectedApp = QStringLiteral("zoom");
        return reminder;
    }
    // The caller owns the card. Tests that put it in a ReminderPanel call release() first, because
    // the panel becomes its parent and deletes it. The callbacks count into the fixture, which
    // therefore has to outlive the card. The pop-up option is a constant, so the countdown text
    // does not depend on stored settings.
    std::unique_ptr<Copilot::ReminderCard> card(Copilot::ReminderData reminder)
    {
        return std::make_unique<Copilot::ReminderCard>(
                std::move(reminder), [this] { ++starts; }, [this] { ++closes; },
                Copilot::ReminderCard::Hooks{.openSettings = [this] { ++settings; },
                                             .popUpOption = [] { return QStringLiteral("quoter"); }});
    }
    // Reduces the recorded "app_reminder" events to their "meta.info" names, so a test can compare
    // a whole run of them with one list or look at just the last.
    QStringList infos() const
    {
        QStringList list;
        for (const QVariantMap &event : eventsNamed(QStringLiteral("app_reminder")))
            list.append(event.value(QStringLiteral("meta.info")).toString());
        return list;
    }

    // Raised by a card's start callback, and also by the lambdas that the island tests hand to
    // showReminder(), so it counts requests to record from either surface.
    int starts = 0;
    int closes = 0;
    int settings = 0;
    // GoogleTest builds a new fixture for each test, so this list starts empty every time and its
    // size can be checked exactly.
    Outcomes outcomes;
};

// Each query goes through both stages a real link takes, parseDeeplink() and then fromDeeplink(),
// and the expected duration doubles as the verdict: no value means that no reminder may come out.
TEST(CopilotReminderLink, AReminderNeedsAPositiveDurationAndATitle)
{
    struct Case
    {
        const char *query;
        std::optional<double> duration;
    };
    // The subtitle is optional and fractions of a second are kept, as the 12.5 case shows. Being a
    // number is not enough: 0 and -5 are refused for not being positive, "inf" for not being
    // finite, and 1e9, which is both positive and finite, for being too long.
    const Case cases[] = {
            {"reminder_auto_dismiss=30&reminder_title=Standup", 30.0},
            {"reminder_auto_dismiss=12.5&reminder_title=Standup&reminder_subtitle=Now", 12.5},
            {"reminder_title=Standup", std::nullopt},
            {"reminder_auto_dismiss=30", std::nullopt},
            {"reminder_auto_dismiss=soon&reminder_title=Standup", std::nullopt},
            {"reminder_auto_dismiss=-5&reminder_title=Standup", std::nullopt},
            {"reminder_auto_dismiss=0&reminder_title=Standup", std::nullopt},
            {"reminder_auto_dismiss=inf&reminder_title=Standup", std::nullopt},
            {"reminder_auto_dismiss=1e9&reminder_title=Standup", std::nullopt},
    };
    for (const Case &c : cases) {
        QUrl url = AppURLs::showReminderURL();
        url.setQuery(QString::fromLatin1(c.query));
        const auto link = AppURLs::parseDeeplink(url);
        // The link may already be refused while it is parsed. That is a pass for a query that must
        // give no reminder and a failure for one that must; either way there is nothing left to
        // hand to fromDeeplink().
        if (!link) {
            EXPECT_FALSE(c.duration) << c.query;
            continue;
        }
        const std::optional<Copilot::ReminderData> data = Copilot::ReminderData::fromDeeplink(*link);
        // An ASSERT rather than an EXPECT, because the lines after it dereference the expected
        // duration whenever a reminder came out.
        ASSERT_EQ(data.has_value(), c.duration.has_value()) << c.query;
        if (data) {
            EXPECT_DOUBLE_EQ(data->autoDismissDuration, *c.duration) << c.query;
        }
    }
}

TEST(CopilotReminderLink, OnlyTheHelperAndTheApplicationRaiseAReminder)
{
    using Origin = AppDelegate::LinkOrigin;
    // The route and the last argument are the same in all three calls, so the origin alone makes
    // the difference: a reminder link that comes from the desktop is refused.
    EXPECT_FALSE(AppDelegate::isAllowed(AppURLs::DeeplinkRoute::showReminder, Origin::desktop, true));
    EXPECT_TRUE(AppDelegate::isAllowed(AppURLs::DeeplinkRoute::showReminder, Origin::helper, true));
    EXPECT_TRUE(AppDelegate::isAllowed(AppURLs::DeeplinkRoute::showReminder, Origin::application, true));
}

TEST(CopilotReminderTexts, TenRecommendationsWithoutNumberThree)
{
    // Kept as a reference so that the last check can compare addresses: a second call must hand
    // out the very same list, not an equal one built again.
    const QStringList &texts = Copilot::recordingRecommendations();
    ASSERT_EQ(texts.size(), 10);
    EXPECT_EQ(texts.first(), localized(QStringLiteral("copilot.recording_recommendation_subtitle_1")));
    // The key numbers skip 3, so from the third text on the number is two ahead of the index:
    // index 2 holds number 4 and index 9, the last of the ten, holds number 11.
    EXPECT_EQ(texts.at(2), localized(QStringLiteral("copilot.recording_recommendation_subtitle_4")));
    EXPECT_EQ(texts.last(), localized(QStringLiteral("copilot.recording_recommendation_subtitle_11")));
    // A key without a translation would show up on the card as its own name, which begins with
    // "copilot.", so no text may start that way.
    for (const QString &text : texts)
        EXPECT_FALSE(text.startsWith(QStringLiteral("copilot."))) << qPrintable(text);
    EXPECT_EQ(&Copilot::recordingRecommendations(), &texts);
}

TEST_F(CopilotReminderTest, ACardWithoutTextsShowsTheApplicationAndARecommendation)
{
    auto shown = card(data());
    // With neither a title nor an event to take one from, the card falls back to the application's
    // name. The subtitle is one of the ten recommendations, and since which one is not fixed, the
    // test asks for membership and not for a certain text.
    EXPECT_EQ(shown->titleText(), Copilot::applicationDisplayName());
    EXPECT_TRUE(Copilot::recordingRecommendations().contains(
            shown->findChild<QLabel *>(QStringLiteral("reminderSubtitle"))->text()));
    EXPECT_EQ(shown->primaryTitle(), localized(QStringLiteral("app.action.note.take")));
}

// The reminder card showing while the desktop switches between light and dark: its title and its
// snooze mark take the new look, as a card built in it has (the title stayed near-black on the
// dark card).
TEST_F(CopilotReminderTest, TheShownCardTakesTheDesktopsSwitchAsOneBuiltInTheNewLook)
{
    // Both pictures come from this one recipe: one card is built before the switch and lives
    // through it, the other is built afterwards. The fixed width and the same kind of event keep
    // the layouts alike, so what differs between the pictures is the look.
    const auto shownCard = [this] {
        auto shown = card(data(30, meeting(clock.now())));
        shown->resize(420, shown->sizeHint().height());
        shown->show();
        QCoreApplication::processEvents();
        return shown;
    };
    // Dark comes first and light second, so both directions of the switch are covered.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        const QString name = QStringLiteral("reminder-card-desktop-switched-") + (dark ? u"dark" : u"light");
        const auto [after, fresh] = renderSwitchedAndBuilt(dark, name, [this](bool look) { setDark(look); }, shownCard);
        // The share allowed to differ is below one part in a thousand: enough for stray edge
        // pixels, far too little for a line of text left in the old colour.
        EXPECT_LT(differingShare(after, fresh), 0.001) << name.toStdString();
    }
}

TEST_F(CopilotReminderTest, TheEventsCountdownTextComesAfterASecondAndOnlyChangesWithTheText)
{
    // The event starts 600 s from now. After the first second 599 s remain, which is 9 min 59 s
    // and reads "In 9m", since whole minutes are counted downward.
    Copilot::TimerManager manager(meeting(clock.now().addSecs(600)), [] { return QStringLiteral("quoter"); });
    int changes = 0;
    QObject::connect(&manager, &Copilot::TimerManager::currentTitleChanged, [&] { ++changes; });
    // The manager has no text until its first tick, so a card that shows the countdown gets its
    // final text only after a second has passed.
    EXPECT_TRUE(manager.currentTitle().isEmpty());
    scheduler.advance(1.0);
    EXPECT_EQ(manager.currentTitle(), QStringLiteral("In 9m") + QStringLiteral(" \u2022 "));
    EXPECT_EQ(changes, 1);
    // Six seconds in, 594 s remain and the text is still "In 9m", so no change may be signalled
    // although the timer ticked on. The next 60 s leave 534 s, the minute drops to 8, and the
    // second change is due.
    scheduler.advance(5.0);
    EXPECT_EQ(changes, 1);
    scheduler.advance(60.0);
    EXPECT_EQ(changes, 2);
}

// Follows the countdown from viewed(), which starts it, to its natural end. At 15 of 30 s the
// progress is one half and nothing has closed; at 30 s the card closes by itself, asks for no
// recording, and reports "ignored", the reason that sets a timeout apart from a user's
// "dismissed".
TEST_F(CopilotReminderTest, LeftAloneTheCardDismissesItselfAsIgnored)
{
    auto shown = card(data(30));
    shown->viewed();
    scheduler.advance(15.0);
    EXPECT_NEAR(shown->progress(), 0.5, 0.01);
    EXPECT_EQ(closes, 0);
    scheduler.advance(15.0);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(infos(), (QStringList{QStringLiteral("Meeting Reminder Viewed"), QStringLiteral("Auto Dismiss Reminder")}));
    EXPECT_EQ(eventsNamed(QStringLiteral("app_reminder")).last().value(QStringLiteral("duration")).toDouble(), 30.0);
    ASSERT_EQ(outcomes.posted.size(), 1);
    EXPECT_EQ(outcomes.posted.first().value(QStringLiteral("reason")).toString(), QStringLiteral("ignored"));
    EXPECT_EQ(outcomes.posted.first().value(QStringLiteral("app")).toString(), QStringLiteral("zoom"));
    // Time that passes after the card has finished must not push the progress beyond exactly 1.
    scheduler.advance(0.4);
    EXPECT_DOUBLE_EQ(shown->progress(), 1.0);
    // The bar's hue runs from 0.33, a green of about 119 degrees, at the start to 0, red, when the
    // time is up. Comparing with a colour made by fromHsvF() gives both sides the same rounding
    // inside QColor.
    EXPECT_EQ(Copilot::ReminderCard::progressColor(0).hueF(), QColor::fromHsvF(0.33f, 1, 1).hueF());
    EXPECT_EQ(Copilot::ReminderCard::progressColor(1).hsvHue(), 0);
}

// The bar does not jump with each 0.2 s tick of the countdown: it moves linearly to each new value
// over 0.2 s, and under reduced motion it takes the value at once.
TEST_F(CopilotReminderTest, TheProgressBarMovesSteadilyBetweenTicks)
{
    // The provider is shared by the whole process, so it is put back by a guard, which also runs
    // when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        // A fresh card for each setting, so the second pass starts again from an empty bar and a
        // full countdown.
        auto shown = card(data(30));
        shown->resize(shown->sizeHint());
        shown->show();
        shown->viewed();
        EXPECT_EQ(shown->shownProgress(), 0.0);
        scheduler.advance(0.2);
        // The countdown and the drawn bar are two values: progress() jumps at each tick,
        // shownProgress() follows it. After the first tick the countdown stands at 0.2 / 30, about
        // 0.0067, while the bar has yet to leave 0.
        const double tick = shown->progress();
        ASSERT_NEAR(tick, 0.2 / 30, 1e-3) << "the first tick moves the countdown";
        if (!reduced) {
            EXPECT_EQ(shown->shownProgress(), 0.0) << "the bar starts from where it was drawn";
            // Half of the ease brings the bar to about 0.0033, half of the tick's value. An eased
            // curve could miss that middle, so the tolerance of 5 % of the tick is what checks
            // that the movement is linear.
            scheduler.advance(Copilot::ReminderCard::progressEaseSeconds / 2);
            EXPECT_NEAR(shown->shownProgress(), tick / 2, tick * 0.05)
                    << "half-way through the ease the bar is half-way, linearly";
            renderWidget(*shown, QStringLiteral("reminder-card-progress-part-way"));
            // Paused, no tick follows; the running ease ends on the value of the last tick.
            shown->setInteractionActive(true);
            scheduler.advance(Copilot::ReminderCard::progressEaseSeconds);
        }
        // With reduced motion no time has passed since the tick, so the bar must already stand on
        // the new value; with motion the ease above has just finished.
        EXPECT_DOUBLE_EQ(shown->shownProgress(), shown->progress()) << "the bar ends on the countdown's value";
    }
}

TEST_F(CopilotReminderTest, ThePointerOnThePanelPausesTheCountdown)
{
    auto shown = card(data(30));
    shown->viewed();
    scheduler.advance(10.0);
    // The message goes through the notification centre without a sender, so this checks that the
    // card listens there by itself and needs no direct call to pause.
    NotificationCenter::defaultCenter().post(Copilot::ReminderCard::interactionActiveChanged, nullptr,
                                             {{QStringLiteral("active"), true}});
    EXPECT_TRUE(shown->isInteractionActive());
    const double frozen = shown->progress();
    EXPECT_NEAR(frozen, 1.0 / 3.0, 0.01);
    // Sixty seconds is twice the card's whole duration. If the pause were not honoured, the card
    // would have closed long before the end of this step.
    scheduler.advance(60.0);
    EXPECT_EQ(closes, 0);
    EXPECT_DOUBLE_EQ(shown->progress(), frozen);
    // A missing or wrong value counts as no interaction.
    NotificationCenter::defaultCenter().post(Copilot::ReminderCard::interactionActiveChanged, nullptr,
                                             {{QStringLiteral("active"), QStringLiteral("yes")}});
    EXPECT_FALSE(shown->isInteractionActive());
    // The countdown goes on from where it stopped: 10 s were used before the pause, so 19.8 s more
    // make 29.8 and the card is still up, and another 0.3 s takes it past 30.
    scheduler.advance(19.8);
    EXPECT_EQ(closes, 0);
    scheduler.advance(0.3);
    EXPECT_EQ(closes, 1);
}

TEST_F(CopilotReminderTest, SnoozingPausesAutomaticRecordingMarksTheEventAndReportsNoOutcome)
{
    const QDateTime now = clock.now();
    auto shown = card(data(30, meeting(now.addSecs(300))));
    shown->viewed();
    shown->snoozeTwoHours();
    const std::optional<QDateTime> until = Notifications::Defaults::Autorecording::stored().snoozeDate;
    ASSERT_TRUE(until);
    // Two hours are 7200 s, and the stored date is expected one second beyond that, give or take a
    // second, so anything from 7200 to 7202 s passes.
    EXPECT_NEAR(double(now.msecsTo(*until)) / 1000.0, 7201.0, 1.0);
    EXPECT_EQ(closes, 1);
    // A snooze closes the card without posting an outcome, unlike a start, a dismissal or a
    // timeout. What it leaves behind is the stored snooze date, the event's id and an analytics
    // event.
    EXPECT_TRUE(outcomes.posted.isEmpty());
    EXPECT_EQ(Notifications::Defaults::autorecordingEventIds().last(), QStringLiteral("event-1"));
    const QVariantMap event = eventsNamed(QStringLiteral("app_reminder")).last();
    EXPECT_EQ(event.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Snooze Reminder"));
    EXPECT_EQ(event.value(QStringLiteral("action")).toString(), QStringLiteral("snooze_2h"));
    // A finished card answers nothing more.
    shown->closeCard();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(outcomes.posted.isEmpty());
}

TEST_F(CopilotReminderTest, StartRecordsWithoutAnEventOrALinkAndJoinsTheFirstLink)
{
    QList<QUrl> recordingLinks;
    // Stands in for the recorder for the whole process: it says nothing is being recorded, so a
    // join will ask for a start, and it keeps the link it was given. The lambda refers to the
    // local list, so the starter has to be removed before that list ends.
    MeetingLinks::installRecordingStarter({.isRecording = [] { return false; },
                                           .start = [&](const QUrl &link) {
                                               recordingLinks.append(link);
                                               return true;
                                           }});
    {
        // Without an event the start callback alone is called. The card does not ask to be closed
        // here, in contrast to the join further down, which closes it and leaves the start
        // callback alone.
        auto shown = card(data());
        shown->start();
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(closes, 0);
    }
    {
        // The meeting has no link: the button takes notes rather than close and record nothing.
        auto shown = card(data(30, meeting(clock.now().addSecs(60))));
        EXPECT_EQ(shown->primaryTitle(), localized(QStringLiteral("app.action.note.take")));
        shown->start();
        EXPECT_EQ(starts, 2);
        EXPECT_EQ(closes, 0);
        EXPECT_TRUE(recordingLinks.isEmpty());
    }
    {
        // Two links on one event: the button reads "join", and the first link is the one that gets
        // opened. The start callback stays at 2 because the join asks the installed starter to
        // record instead.
        auto shown = card(data(30, meeting(clock.now().addSecs(60), {QStringLiteral("https://meet.google.com/abc-defg-hij"),
                                                                      QStringLiteral("https://meet.google.com/xyz-abcd-efg")})));
        EXPECT_EQ(shown->primaryTitle(), localized(QStringLiteral("app.action.join")));
        shown->start();
        EXPECT_EQ(starts, 2);
        EXPECT_EQ(closes, 1);
        ASSERT_EQ(recordingLinks.size(), 1);
        // The meeting is opened half a second after the recording was asked for, so nothing can be
        // expected in the workspace before this step.
        scheduler.advance(0.5);
        ASSERT_EQ(workspace.opened().size(), 1);
        EXPECT_EQ(workspace.opened().first().url, QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")));
    }
    MeetingLinks::removeRecordingStarter();
    QStringList reasons;
    for (const QVariantMap &posted : outcomes.posted)
        reasons.append(posted.value(QStringLiteral("reason")).toString());
    // All three ways of starting post the same reason: without an event, with an event that has no
    // link, and with a link to join.
    EXPECT_EQ(reasons, QStringList(3, QStringLiteral("started")));
    // The two cards that had an event each add its id, and the id is not merged with an equal one
    // already there. The card without an event adds nothing.
    EXPECT_EQ(Notifications::Defaults::autorecordingEventIds().count(QStringLiteral("event-1")), 2);
}

TEST_F(CopilotReminderTest, ThePanelsCloseButtonAndSwipeReachTheCard)
{
    // The panel takes over the card as its child, so the unique_ptr lets go of it here. The raw
    // pointer is just for looking at the card while the panel is alive.
    auto *shown = card(data()).release();
    Copilot::ReminderPanel panel(shown, true, [this] { ++closes; });
    shown->viewed();
    panel.closeButtonPressed();
    EXPECT_TRUE(shown->isFinished());
    // Both the card's close callback and the panel's own action raise this counter, so a count of
    // 1 shows that one press does not run both of them.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(infos().last(), QStringLiteral("Close Reminder"));
    EXPECT_EQ(outcomes.posted.last().value(QStringLiteral("reason")).toString(), QStringLiteral("dismissed"));

    // Without a card that closes itself and without an action the button does nothing.
    Copilot::ReminderPanel bare(new QWidget, false, {});
    bare.closeButtonPressed();
}

// Checks the pure decision apart from any window. A distance of 40 % of the width is enough at no
// speed at all: 144.4 of 361 dismisses, 140.79 does not. A shorter swipe needs a speed of 1050,
// and even then some distance: 8 % passes, 5 % does not, and pure speed without distance never
// counts.
TEST(CopilotReminderSwipe, TheDecisionAndTheResistance)
{
    struct Case
    {
        double offsetShare;
        double velocity;
        bool dismisses;
    };
    const Case cases[] = {{0.39, 0, false}, {0.40, 0, true}, {0.08, 1050, true}, {0.05, 1050, false},
                          {0.08, 1049, false}, {0.0, 5000, false}};
    for (const Case &c : cases)
        EXPECT_EQ(Copilot::ReminderPanel::shouldDismiss(c.offsetShare * 361, c.velocity, 361), c.dismisses)
                << c.offsetShare << " " << c.velocity;
    // The points checked here lie on 1 - 0.78 p², with p as the share of the way: p = 0.5 gives 1
    // - 0.195 = 0.805 and p = 1 gives 0.22. The further the card is out, the less it follows the
    // fingers. A negative share counts as 0, where the formula itself would give a value below
    // zero.
    EXPECT_DOUBLE_EQ(Copilot::ReminderPanel::resistance(0), 1.0);
    EXPECT_NEAR(Copilot::ReminderPanel::resistance(0.5), 0.805, 1e-9);
    EXPECT_DOUBLE_EQ(Copilot::ReminderPanel::resistance(1), 0.22);
    EXPECT_DOUBLE_EQ(Copilot::ReminderPanel::resistance(-2), 1.0);
    // The frame lies 16 inside the top-right corner: x is 1920 - 16 - 361 = 1543 and y is 16.
    EXPECT_EQ(Copilot::ReminderPanel::restingFrame(QRect(0, 0, 1920, 1080), QSize(361, 99)), QRect(1543, 16, 361, 99));
}

// The panel rests 16 inside the screen's top-right corner, unless it would cover the control it is
// kept clear of (the main window's record button in its toolbar): then 16 below that control.
TEST(CopilotReminderSwipe, TheRestingCornerLeavesTheKeptClearControlFree)
{
    // On this screen the plain corner is x = 1280 - 16 - 361 = 903, y = 16, which is the answer in
    // four of the five cases below.
    const QRect screen(0, 0, 1280, 800);
    const QSize size(361, 99);
    struct Case
    {
        const char *name;
        std::optional<QRect> keptClear;
        QRect frame;
    };
    // The record button covers y 40 to 71 and lies under the corner frame, so the panel moves to
    // 40 + 32 + 16 = 88. Controls to the left or further down do not overlap it and change
    // nothing. Below the tall control the panel would start at 756 and end at 855, beyond the 800
    // of the screen, so it keeps the corner even though it covers the control.
    const Case cases[] = {
            {"nothing to keep clear", std::nullopt, QRect(903, 16, 361, 99)},
            {"the record button under the corner", QRect(1100, 40, 160, 32), QRect(903, 88, 361, 99)},
            {"a control left of the corner", QRect(400, 40, 160, 32), QRect(903, 16, 361, 99)},
            {"a control below the corner", QRect(1100, 300, 160, 32), QRect(903, 16, 361, 99)},
            {"no room below the control", QRect(1100, 40, 160, 700), QRect(903, 16, 361, 99)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Copilot::ReminderPanel::restingFrame(screen, size, c.keptClear), c.frame) << c.name;
}

// Drives the swipe by hand: each handleSwipeScroll() call gives the distance, whether it goes
// right, the time, and whether the gesture has ended. One panel first goes through a drag that
// snaps back and then through a flick that throws it away, so this also shows that the first swipe
// leaves nothing behind that spoils the second.
TEST_F(CopilotReminderTest, ASwipeFollowsTheFingersEndsOnItsOwnAndThrowsTheCardAway)
{
    int dismissed = 0;
    auto *shown = card(data()).release();
    Copilot::ReminderPanel panel(shown, true, [&] { ++dismissed; });
    shown->viewed();
    const double width = panel.swipeRestingFrame()->width();
    // How far the card has moved right from its place.
    const auto swipeOffset = [&] { return double(panel.x() - panel.swipeRestingFrame()->x()); };
    // Toward the left the card never leaves its place.
    panel.handleSwipeScroll(40, false, 1.0, false);
    EXPECT_DOUBLE_EQ(swipeOffset(), 0);
    // A push to the left moves nothing but still counts as a swipe, and a swipe pauses the card's
    // countdown so that it cannot run out under the user's fingers.
    EXPECT_TRUE(panel.isSwiping());
    EXPECT_TRUE(shown->isInteractionActive());
    // A slow drag to a third: no phase ends it, the pause does, and it snaps back.
    for (int step = 1; step <= 10; ++step)
        panel.handleSwipeScroll(width / 25, true, 1.0 + step * 0.1, false);
    // Ten steps of a twenty-fifth add up to 0.4 of the width, which would be enough to dismiss.
    // The growing resistance keeps the card itself short of that, and so it goes back.
    EXPECT_GT(swipeOffset(), 0.3 * width);
    EXPECT_LT(swipeOffset(), 0.4 * width);
    // A gesture whose end is never announced is ended by a pause in the scrolling. The two steps
    // bracket its length: still swiping at 0.17 s, over by 0.19 s.
    scheduler.advance(0.17);
    EXPECT_TRUE(panel.isSwiping());
    scheduler.advance(0.02);
    EXPECT_FALSE(panel.isSwiping());
    // The end of the swipe also gives the countdown back; otherwise a card that snapped back would
    // stay on screen for good.
    EXPECT_FALSE(shown->isInteractionActive());
    // It slides back to its corner, easing out, and is fully opaque again once there.
    const double thrown = swipeOffset();
    const double dimmed = panel.windowOpacity();
    EXPECT_LT(dimmed, 1.0) << "a card dragged a third out is dimmed";
    scheduler.advance(Copilot::ReminderPanel::snapBackSeconds / 2);
    EXPECT_GT(swipeOffset(), 0) << "half-way back the card is still out";
    EXPECT_LT(swipeOffset(), thrown / 2) << "easing out, the card covers more than half the way in half the time";
    EXPECT_GT(panel.windowOpacity(), dimmed);
    // Together with the half before it this runs past the end of the slide, so the exact end
    // position and full opacity can be checked.
    scheduler.advance(Copilot::ReminderPanel::snapBackSeconds);
    EXPECT_DOUBLE_EQ(swipeOffset(), 0);
    EXPECT_EQ(panel.pos(), panel.swipeRestingFrame()->topLeft());
    EXPECT_DOUBLE_EQ(panel.windowOpacity(), 1.0);
    // A quick flick past 8 % is thrown away: the card reports the swipe, the panel closes later.
    for (int step = 0; step < 3; ++step)
        panel.handleSwipeScroll(20, true, 5.0 + step * 0.01, false);
    // Up to here the flick has covered less ground than the distance rule asks for, so when the
    // last call below ends the gesture, the speed must decide. Steps of 20 every 0.01 are a rate
    // of 2000, well over 1050.
    EXPECT_LT(swipeOffset(), 0.4 * width);
    panel.handleSwipeScroll(20, true, 5.03, true);
    // Not as far as the slow drag that snapped back: its speed throws it away. It slides off the
    // screen's right edge speeding up; the card hears of it once the card is off.
    const int startX = panel.x();
    // QRect::right() is the last column inside the screen, so 1 is added to reach the true edge.
    // The target then lies the panel's own width and 24 more beyond it, which leaves no part of
    // the card in view.
    const int targetX = panel.screen()->geometry().right() + 1 + panel.width() + 24;
    scheduler.advance(Copilot::ReminderPanel::dismissSeconds / 2);
    EXPECT_GT(panel.x(), startX) << "half-way the card has moved right";
    EXPECT_LT(panel.x(), startX + (targetX - startX) / 2) << "easing in, the card covers less than half the way in half the time";
    EXPECT_FALSE(shown->isFinished()) << "the card hears of the swipe only at the end of the slide";
    scheduler.advance(Copilot::ReminderPanel::dismissSeconds);
    EXPECT_EQ(panel.x(), targetX);
    // The card does not fade out completely on its way: it ends at an opacity of 0.88 and
    // disappears by leaving the screen.
    EXPECT_NEAR(panel.windowOpacity(), 0.88, 0.01);
    EXPECT_TRUE(shown->isFinished());
    EXPECT_EQ(infos().last(), QStringLiteral("Swipe Dismiss Reminder"));
    EXPECT_EQ(eventsNamed(QStringLiteral("app_reminder")).last().value(QStringLiteral("metadata")).toString(),
              QStringLiteral("swipe"));
    // The card has reported the swipe by now, but the panel's own action waits for dismissDelay.
    // The two must not be taken for one moment.
    EXPECT_EQ(dismissed, 0);
    scheduler.advance(Copilot::ReminderPanel::dismissDelay);
    EXPECT_EQ(dismissed, 1);
}

// Hovering is set directly, without moving a real pointer, and the fades are read through
// Motion::opacity(). The button counts as visible from the start of the fade in until the end of
// the fade out, so visibility alone does not tell how far a fade has got.
TEST_F(CopilotReminderTest, TheCloseButtonFadesWithThePointerAndTheSwipeMovesAtOnceUnderReducedMotion)
{
    auto *shown = card(data()).release();
    Copilot::ReminderPanel panel(shown, true, [] {});
    panel.show();
    QWidget *close = panel.closeButton();
    EXPECT_FALSE(close->isVisible()) << "the close button shows only with the pointer on the panel";
    panel.setHovering(true);
    EXPECT_TRUE(close->isVisible());
    scheduler.advance(Copilot::ReminderPanel::closeFadeInSeconds / 2);
    EXPECT_GT(Motion::opacity(close), 0.5) << "easing out, the button is more than half in half-way";
    EXPECT_LT(Motion::opacity(close), 1.0);
    scheduler.advance(Copilot::ReminderPanel::closeFadeInSeconds);
    EXPECT_DOUBLE_EQ(Motion::opacity(close), 1.0);
    panel.setHovering(false);
    // The same time that was enough for the whole fade in leaves the button part-way out, which
    // shows that the two durations differ.
    scheduler.advance(Copilot::ReminderPanel::closeFadeInSeconds);
    EXPECT_TRUE(close->isVisible()) << "the fade out is slower than the fade in";
    EXPECT_GT(Motion::opacity(close), 0.0);
    scheduler.advance(Copilot::ReminderPanel::closeFadeOutSeconds);
    EXPECT_FALSE(close->isVisible());

    // The provider is switched with the panel already up, so the setting has to be read when a
    // movement starts and not when the panel is built.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    panel.setHovering(true);
    EXPECT_DOUBLE_EQ(Motion::opacity(close), 1.0) << "under reduced motion the button is there at once";
    // Four steps of 20, the last of which ends the gesture: the same flick as in the swipe test,
    // thrown away for its speed.
    for (int step = 0; step < 4; ++step)
        panel.handleSwipeScroll(20, true, 9.0 + step * 0.01, step == 3);
    EXPECT_EQ(panel.x(), panel.screen()->geometry().right() + 1 + panel.width() + 24)
            << "under reduced motion the thrown card is off the screen at once";
    // No time is advanced here. The card learns of the swipe from work that is already due, so
    // with reduced motion it has no slide to wait for.
    scheduler.runPending();
    EXPECT_TRUE(shown->isFinished());
}

// Calls the island's actions straight from its model, as the buttons would. No panel is made, and
// the view model has no client, so nothing but the host's own handling is at work.
TEST_F(CopilotReminderTest, TheIslandsReminderAnswers)
{
    Copilot::ViewModel model(std::shared_ptr<Authorized::Client>{}, std::nullopt, {});
    Copilot::NotchHost host({.viewModel = &model, .makesPanel = false});
    // Puts up a new reminder and returns its actions by value. The copy belongs to the caller, so
    // an action can be called while the call itself changes the model, for example by hiding the
    // reminder.
    const auto show = [&](std::optional<HelperCalendarEvent> event) {
        host.showReminder(data(30, std::move(event)), [this] { ++starts; });
        EXPECT_EQ(host.model().scenario(), NotchModel::Scenario::reminder);
        return host.model().actions();
    };
    show(std::nullopt).reminderPrimary();
    EXPECT_EQ(starts, 1);
    // A start without an event leaves "metadata" out altogether. With an event the same button
    // reports "record", which sets it apart from the "join" of the second button.
    EXPECT_FALSE(eventsNamed(QStringLiteral("app_reminder")).last().contains(QStringLiteral("metadata")));
    EXPECT_EQ(host.model().scenario(), NotchModel::Scenario::hidden);

    NotchActions withEvent = show(meeting(clock.now().addSecs(60)));
    EXPECT_FALSE(withEvent.reminderSecondary) << "no link, nothing to join";
    withEvent.reminderPrimary();
    EXPECT_EQ(eventsNamed(QStringLiteral("app_reminder")).last().value(QStringLiteral("metadata")).toString(),
              QStringLiteral("record"));

    const QDateTime now = clock.now();
    show(meeting(now.addSecs(60))).reminderSnooze(QStringLiteral("rest_of_day"));
    // The rest of the day ends at its last full second, 23:59:59, whatever the time of the test.
    EXPECT_EQ(Notifications::Defaults::Autorecording::stored().snoozeDate->time(), QTime(23, 59, 59));
    EXPECT_EQ(infos().last(), QStringLiteral("Snooze Rest Of Day"));
    EXPECT_EQ(eventsNamed(QStringLiteral("app_reminder")).last().value(QStringLiteral("action")).toString(),
              QStringLiteral("snooze"));
    // The snooze is stored, so the first one is cleared before the next; the 2 h check below then
    // reads a date that only the second snooze can have written.
    Notifications::Defaults::clearAutoRecordingSnooze();
    show(meeting(now.addSecs(60))).reminderSnooze(QStringLiteral("2h"));
    EXPECT_NEAR(double(now.msecsTo(*Notifications::Defaults::Autorecording::stored().snoozeDate)) / 1000.0, 7201.0, 1.0);
    EXPECT_EQ(infos().last(), QStringLiteral("Snooze Reminder"));

    show(std::nullopt).reminderDismiss();
    show(std::nullopt).reminderExpired();
    QStringList reasons;
    for (const QVariantMap &posted : outcomes.posted)
        reasons.append(posted.value(QStringLiteral("reason")).toString());
    // Six reminders were answered but four reasons posted: two starts, the dismissal and the
    // expiry. The two snoozes in between post none, as with the card.
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("started"), QStringLiteral("started"), QStringLiteral("dismissed"),
                                    QStringLiteral("ignored")}));
}

TEST_F(CopilotReminderTest, TheIslandsReminderIsCountedAsViewedAndJoinsAMeetingLinkFoundInTheEvent)
{
    Copilot::ViewModel model(std::shared_ptr<Authorized::Client>{}, std::nullopt, {});
    Copilot::NotchHost host({.viewModel = &model, .makesPanel = false});
    // The calendar gave no conference, but the event's notes hold a meeting link.
    HelperCalendarEvent event = meeting(clock.now().addSecs(60));
    // The link sits in the middle of a sentence, so it has to be found within the text; the notes
    // as a whole are not an address.
    event.notes = QStringLiteral("Agenda first, then https://meet.google.com/abc-defg-hij for the call");
    Copilot::ReminderData withLink = data(30, event);
    withLink.subtitle = QStringLiteral("Starts soon");
    host.showReminder(withLink, [this] { ++starts; });
    // The test never calls viewed() here, as it does for the card: showing the reminder on the
    // island is what records the event, and it does so once.
    EXPECT_EQ(infos(), QStringList{QStringLiteral("Meeting Reminder Viewed")}) << "the card counts as viewed once shown";
    const QVariantMap viewed = eventsNamed(QStringLiteral("app_reminder")).last();
    EXPECT_EQ(viewed.value(QStringLiteral("action")).toString(), QStringLiteral("show"));
    EXPECT_EQ(viewed.value(QStringLiteral("meta.introduced_in")).toString(), QStringLiteral("3.3.0"));
    EXPECT_DOUBLE_EQ(viewed.value(QStringLiteral("duration")).toDouble(), 30.0);
    ASSERT_TRUE(host.model().reminder());
    EXPECT_EQ(host.model().reminder()->title, QStringLiteral("Weekly planning"));
    EXPECT_EQ(host.model().reminder()->subtitle, QStringLiteral("Starts soon")) << "the reminder's own second line";
    // The second button exists because of the link alone: the title read here and the action
    // checked below are both set, and for an event without a link both are empty.
    EXPECT_EQ(host.model().reminder()->secondaryTitle, std::optional(localized(QStringLiteral("app.action.join"))));
    ASSERT_TRUE(host.model().actions().reminderSecondary) << "a link in the notes can be joined";
    host.model().actions().reminderSecondary();
    // The meeting opens half a second after the recording was asked for.
    scheduler.advance(1.0);
    ASSERT_EQ(workspace.opened().size(), 1) << "the meeting found in the notes is opened";
    EXPECT_EQ(workspace.opened().last().url.host(), QStringLiteral("meet.google.com"));
    EXPECT_EQ(eventsNamed(QStringLiteral("app_reminder")).last().value(QStringLiteral("metadata")).toString(),
              QStringLiteral("join"));

    // No link anywhere: nothing to join, and no second line without one given.
    host.showReminder(data(30, meeting(clock.now().addSecs(60))), [this] { ++starts; });
    EXPECT_FALSE(host.model().actions().reminderSecondary);
    EXPECT_FALSE(host.model().reminder()->secondaryTitle);
    EXPECT_TRUE(host.model().reminder()->subtitle.isEmpty());
}

TEST_F(CopilotReminderTest, TheResultCardsAnswersAreCounted)
{
    Copilot::ViewModel model(std::shared_ptr<Authorized::Client>{}, std::nullopt, {});
    Copilot::NotchHost host({.viewModel = &model, .makesPanel = false});
    int newRecordings = 0;
    // Two levels, because they answer two questions: the outer one tells whether the signal came
    // at all, the inner one is the recording id it carried, which may itself be absent.
    std::optional<std::optional<QString>> summary;
    QObject::connect(&host, &Copilot::NotchHost::newRecordingRequested, [&] { ++newRecordings; });
    QObject::connect(&host, &Copilot::NotchHost::openSummaryRequested,
                     [&](const std::optional<QString> &id) { summary = id; });
    host.model().setMeetingTitle(QStringLiteral("Weekly sync"));
    // The duration 905 s is 15 minutes and 5 seconds, hence the 15:05 in the subtitle, which joins
    // title, clock and the saved text with a middle dot.
    host.showResultCard(true, 905, QStringLiteral("rec-1"));
    const QString dot = QStringLiteral(" \u00B7 ");
    EXPECT_EQ(host.model().stopped()->title, localized(QStringLiteral("copilot.notch.saved.title")));
    EXPECT_EQ(host.model().stopped()->subtitle,
              QStringLiteral("Weekly sync") + dot + QStringLiteral("15:05") + dot
                      + localized(QStringLiteral("copilot.notch.saved.subtitle")));
    // A second saved card while the first shows is the same stop told twice: ignored.
    host.showResultCard(true, 3725, QStringLiteral("rec-2"));
    // The ignored card would have read 01:02:05 for its 3725 s. That the subtitle still holds
    // 15:05, and that the summary opened below is rec-1, shows that neither its clock nor its id
    // got through.
    EXPECT_TRUE(host.model().stopped()->subtitle.contains(QStringLiteral("15:05")));
    host.model().actions().newRecording();
    host.model().actions().openSummary();
    EXPECT_EQ(newRecordings, 1);
    ASSERT_TRUE(summary);
    EXPECT_EQ(*summary, QStringLiteral("rec-1"));
    // A discarded card does replace the saved one that is still up. It has no recording id, which
    // is why its dismissal is later recorded without "recording_id".
    host.showResultCard(false, 0);
    EXPECT_EQ(host.model().stopped()->title, localized(QStringLiteral("copilot.notch.discarded.title")));
    EXPECT_EQ(host.model().stopped()->subtitle, localized(QStringLiteral("copilot.notch.discarded.subtitle")));
    EXPECT_FALSE(host.model().stopped()->subtitle.isEmpty());
    host.model().actions().stoppedDismissed();
    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_recording"));
    QStringList actions;
    for (const QVariantMap &event : events)
        actions.append(event.value(QStringLiteral("action")).toString());
    // Five events for three calls to show a card: the second saved card, being ignored, records no
    // "show" of its own. The ASSERT after this guards the reads by index, which go up to 4.
    EXPECT_EQ(actions, (QStringList{QStringLiteral("show"), QStringLiteral("start"), QStringLiteral("open"),
                                    QStringLiteral("show"), QStringLiteral("dismiss")}));
    ASSERT_EQ(events.size(), 5);
    EXPECT_EQ(events.at(0).value(QStringLiteral("meta.info")).toString(), QStringLiteral("Recording Saved Card"));
    EXPECT_EQ(events.at(0).value(QStringLiteral("duration")).toDouble(), 905.0);
    EXPECT_EQ(events.at(0).value(QStringLiteral("metadata")).toString(), QStringLiteral("saved"));
    EXPECT_EQ(events.at(2).value(QStringLiteral("recording_id")).toString(), QStringLiteral("rec-1"));
    EXPECT_EQ(events.at(4).value(QStringLiteral("metadata")).toString(), QStringLiteral("discarded"));
    EXPECT_FALSE(events.at(4).contains(QStringLiteral("recording_id")));
}

// The saved card says the notes are on their way; held up by the pointer over it, it goes once that
// recording's notes came, and not for another recording's.
TEST_F(CopilotReminderTest, TheSavedCardGoesWhenItsRecordingsNotesCome)
{
    Copilot::ViewModel model(std::shared_ptr<Authorized::Client>{}, std::nullopt, {});
    Copilot::NotchHost host({.viewModel = &model, .makesPanel = false});
    host.showResultCard(true, 905, QStringLiteral("rec-1"));
    ASSERT_EQ(host.model().scenario(), NotchModel::Scenario::stopped);
    // The pointer enters and is not taken away again, so when the card finally goes it is the
    // arriving notes that removed it and not a timer.
    host.model().pointerEntered();
    scheduler.advance(10);
    ASSERT_EQ(host.model().scenario(), NotchModel::Scenario::stopped) << "the pointer over the card holds it";
    host.notesReady(QStringLiteral("rec-2"));
    EXPECT_EQ(host.model().scenario(), NotchModel::Scenario::stopped) << "another recording's notes took the card";
    host.notesReady(QStringLiteral("rec-1"));
    EXPECT_EQ(host.model().scenario(), NotchModel::Scenario::hidden) << "the card still says the notes are on their way";
    // A discarded card is no promise of notes.
    host.showResultCard(false, 0);
    // The id is the one the earlier saved card had. The discarded card must not react to it, so
    // the host may not go by a remembered id alone.
    host.notesReady(QStringLiteral("rec-1"));
    EXPECT_EQ(host.model().scenario(), NotchModel::Scenario::stopped);
}

TEST_F(CopilotReminderTest, TheSavedCardsClockShowsHoursFromTheFirstHourOnAndLeavesOutWhatIsEmpty)
{
    Copilot::ViewModel model(std::shared_ptr<Authorized::Client>{}, std::nullopt, {});
    const QString dot = QStringLiteral(" \u00B7 ");
    const QString saved = localized(QStringLiteral("copilot.notch.saved.subtitle"));
    // 3725 s is 3600 + 2 × 60 + 5, so 01:02:05. Below an hour the hours are left out, and 59 s
    // reads 00:59. An infinite duration cannot be turned into a clock and reads 00:00. An empty
    // title takes its dot with it, so the line does not begin with a separator.
    const struct
    {
        QString title;
        double duration;
        QString subtitle;
    } cases[] = {
            {QStringLiteral("Launch"), 3725, QStringLiteral("Launch") + dot + QStringLiteral("01:02:05") + dot + saved},
            {QString(), 59, QStringLiteral("00:59") + dot + saved},
            {QStringLiteral("Launch"), std::numeric_limits<double>::infinity(),
             QStringLiteral("Launch") + dot + QStringLiteral("00:00") + dot + saved},
    };
    for (const auto &c : cases) {
        // A new host for each case: on a shared one the second saved card would be ignored while
        // the first still shows, and the old subtitle would be compared.
        Copilot::NotchHost host({.viewModel = &model, .makesPanel = false});
        host.model().setMeetingTitle(c.title);
        host.showResultCard(true, c.duration);
        EXPECT_EQ(host.model().stopped()->subtitle, c.subtitle) << c.duration;
    }
}

// The reminder window on screen (one closed waits for its deletion, hidden).
Copilot::ReminderPanel *shownReminderPanel()
{
    Copilot::ReminderPanel *shown = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Closed panels remain in the widget list until they are deleted, so visibility decides.
        // Null is returned when no reminder panel is up, and callers that dereference the result
        // first check that one is visible.
        if (auto *panel = qobject_cast<Copilot::ReminderPanel *>(window); panel && panel->isVisible())
            shown = panel;
    }
    return shown;
}

// Adds the real Windows object on top of the card fixture. It holds the slot that the reminder and
// the meeting-ended countdown share, and it chooses between the classic panel and the island by
// the stored style.
class CopilotReminderSlotTest : public CopilotReminderTest
{
protected:
    CopilotReminderSlotTest()
    {
        // The base address is set to a port on the local machine, and the windows are built after
        // it in the constructor's body, so no request made by these tests goes to a server on the
        // network.
        preferences.setValue(ApiSettings::prodBaseURLKey, QStringLiteral("http://127.0.0.1:9/api/"));
        windows = std::make_unique<Copilot::Windows>(Copilot::Windows::Options{
                .api = client, .openSettings = [this] { ++settings; }});
    }
    std::shared_ptr<Authorized::Client> client = std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
    // Declared after the client, and so destroyed before it and before the fixture's counters that
    // its settings callback writes to.
    std::unique_ptr<Copilot::Windows> windows;
};

TEST_F(CopilotReminderSlotTest, TheStyleChoosesTheIslandOrThePanelAndASecondReminderKeepsTheFirst)
{
    Copilot::setStoredStyle(Copilot::Style::classic);
    Copilot::ReminderData first = data();
    first.title = QStringLiteral("First");
    windows->showReminderWindow(first);
    ASSERT_TRUE(windows->isReminderWindowVisible());
    // The card's address is kept as its identity: finding the same pointer later proves that the
    // first card was left in place and not rebuilt with the same text.
    auto *shownCard = shownReminderPanel()->findChild<Copilot::ReminderCard *>();
    ASSERT_TRUE(shownCard);
    Copilot::ReminderData second = data();
    second.title = QStringLiteral("Second");
    // The style is changed while the first reminder is up, so the second one could go wrong in two
    // ways: by replacing the card in the panel, or by opening on the island beside it. The checks
    // below rule out both.
    Copilot::setStoredStyle(Copilot::Style::notch);
    windows->showReminderWindow(second);
    EXPECT_EQ(shownReminderPanel()->findChild<Copilot::ReminderCard *>(), shownCard);
    EXPECT_EQ(shownCard->titleText(), QStringLiteral("First"));
    EXPECT_EQ(windows->notchHost().model().scenario(), NotchModel::Scenario::hidden);
    windows->hideReminderWindow();
    // Hiding an empty slot must do nothing, since a hide can be asked for more than once for the
    // same reminder.
    windows->hideReminderWindow();
    EXPECT_FALSE(windows->isReminderWindowVisible());
    // With the slot free the stored style is read again and the reminder goes to the island.
    // isReminderWindowVisible() speaks for the panel alone, so it stays false although a reminder
    // is showing.
    windows->showReminderWindow(second);
    EXPECT_FALSE(windows->isReminderWindowVisible());
    EXPECT_EQ(windows->notchHost().model().scenario(), NotchModel::Scenario::reminder);
    EXPECT_EQ(windows->notchHost().model().reminder()->title, QStringLiteral("Second"));
}

// The island chosen in the settings between two meetings: the classic panel of the first meeting
// goes, and the next meeting opens in the island. A change during a meeting leaves its panel.
TEST_F(CopilotReminderSlotTest, AStyleChosenBetweenMeetingsOpensTheNextMeetingInIt)
{
    Copilot::setStoredStyle(Copilot::Style::classic);
    windows->showCopilot();
    ASSERT_TRUE(windows->panel() && windows->panel()->isVisible());
    Copilot::setStoredStyle(Copilot::Style::notch);
    // A second showCopilot() without a hide in between belongs to the same meeting, so the new
    // style is not applied yet. Hiding and showing again is what counts as the next meeting.
    windows->showCopilot();
    ASSERT_TRUE(windows->panel() && windows->panel()->isVisible()) << "the meeting keeps its panel";
    windows->hideCopilotWindow();
    windows->showCopilot();
    // The classic panel is gone altogether, not just hidden, once the island presents the
    // recording, so the two never show the same meeting together.
    EXPECT_FALSE(windows->panel());
    EXPECT_TRUE(windows->islandPresentsRecording());
    windows->hideCopilotWindow();

    // And back: the classic style opens the panel again.
    Copilot::setStoredStyle(Copilot::Style::classic);
    windows->showCopilot();
    EXPECT_TRUE(windows->panel() && windows->panel()->isVisible());
    EXPECT_FALSE(windows->islandPresentsRecording());
}

// A hide asked from another thread (the automatic stop's observers run anywhere) empties the slot
// on the main thread's next turn, not under the caller's feet.
TEST_F(CopilotReminderSlotTest, AHideAskedFromAnotherThreadEmptiesTheSlotOnTheMainThread)
{
    Copilot::setStoredStyle(Copilot::Style::classic);
    windows->showReminderWindow(data());
    ASSERT_TRUE(windows->isReminderWindowVisible());
    std::thread other([this] { windows->hideReminderWindow(); });
    // The join makes sure that the request has been made before the next check. The main thread
    // has not returned to its event loop by then, so the panel must still be up.
    other.join();
    EXPECT_TRUE(windows->isReminderWindowVisible()) << "the other thread hid the panel itself";
    // qWaitFor() runs the event loop, which is where the queued hide is carried out. The time
    // limit is there so that a lost request fails the test and does not hang it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !windows->isReminderWindowVisible(); }, test::kHangGuardMs))
            << "the hide asked from another thread never reached the main thread";
}

TEST_F(CopilotReminderSlotTest, TheCountdownTakesTheSlotAndDecidesExactlyOnce)
{
    Copilot::setStoredStyle(Copilot::Style::classic);
    // A reminder is put in the slot first, so the countdown that follows has to take it over. This
    // is unlike a second reminder, which leaves the first one in place.
    windows->showReminderWindow(data());
    int stops = 0;
    int cancels = 0;
    windows->showAutoStopCountdown(QStringLiteral("Weekly planning"), 20, [&] { ++stops; }, [&] { ++cancels; });
    ASSERT_TRUE(windows->isReminderWindowVisible());
    Copilot::ReminderPanel *panel = shownReminderPanel();
    auto *countdown = panel->findChild<Copilot::AutoStopCountdown *>();
    ASSERT_TRUE(countdown);
    // The user keeps recording with the card's button; closing the panel afterwards changes nothing.
    countdown->findChild<QPushButton *>(QStringLiteral("autoStopCancel"))->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(windows->isReminderWindowVisible());
    // The panel has been hidden but not yet deleted, as no event loop has run since, so the
    // pointer is still good. The press comes after the decision was made and may add neither a
    // stop nor a cancel.
    panel->closeButtonPressed();
    EXPECT_EQ(stops + cancels, 1);

    // A swipe away keeps the recording, once.
    windows->showAutoStopCountdown(std::nullopt, 20, [&] { ++stops; }, [&] { ++cancels; });
    Copilot::ReminderPanel *second = shownReminderPanel();
    // One step as wide as the panel itself, which also ends the gesture, so the swipe is decided
    // at once. The countdown hears of it after the slide and the delay, which is why both are
    // waited out below.
    second->handleSwipeScroll(second->width(), true, 1.0, true);
    scheduler.advance(Copilot::ReminderPanel::dismissSeconds * 1.5);
    scheduler.advance(Copilot::ReminderPanel::dismissDelay);
    // The count rises from 1 to 2: the swipe cancels the automatic stop, as the card's button did,
    // and the stop callback is never called.
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(stops, 0);
    EXPECT_FALSE(windows->isReminderWindowVisible());
}

TEST_F(CopilotReminderSlotTest, TheCountdownOnTheIslandStopsOnceAndShowsTheSavedCard)
{
    int stops = 0;
    int cancels = 0;
    // The island hosts nothing here: the countdown goes to the panel, whose timer decides.
    windows->showAutoStopCountdown(QStringLiteral("Weekly planning"), 20, [&] { ++stops; }, [&] { ++cancels; });
    EXPECT_TRUE(windows->isReminderWindowVisible());
    // From here the test speaks to the island's host directly. The panel's countdown of 20 s is
    // still up, but no time is advanced, so the one stop counted below can come from the island
    // alone.
    Copilot::NotchHost &host = windows->notchHost();
    host.showEndingCard(QStringLiteral("Weekly planning"), [&] { ++stops; }, [&] { ++cancels; }, 20);
    EXPECT_EQ(host.model().scenario(), NotchModel::Scenario::ending);
    EXPECT_EQ(host.model().endingSubtitle(), QStringLiteral("Meeting ended · Weekly planning · Hover to pause"));
    // An absent title and an empty one read the same, without a stray separator. A title that
    // holds the separator itself is passed on as it is, neither split nor cleaned.
    const std::pair<std::optional<QString>, QString> subtitles[]
            = {{std::nullopt, QStringLiteral("Meeting ended · Hover to pause")},
               {QString(), QStringLiteral("Meeting ended · Hover to pause")},
               {QStringLiteral("1:1 · Ana"), QStringLiteral("Meeting ended · 1:1 · Ana · Hover to pause")}};
    for (const auto &[title, subtitle] : subtitles)
        EXPECT_EQ(Copilot::NotchHost::endingSubtitle(title), subtitle)
                << title.value_or(QStringLiteral("(none)")).toStdString();
    host.model().actions().endingStopNow();
    EXPECT_EQ(stops, 1);
    // Stopping on the ending card leads straight to the result card, marked as saved, without a
    // further call from the test.
    EXPECT_EQ(host.model().scenario(), NotchModel::Scenario::stopped);
    EXPECT_TRUE(host.model().stopped()->saved);
}

TEST_F(CopilotReminderSlotTest, TheMeetingEndedCardSaysTheMeetingEndedAndThatHoveringPausesIt)
{
    const struct
    {
        std::optional<QString> meetingTitle;
        QString subtitle;
    } cases[] = {
            {QStringLiteral("Weekly planning"),
             QStringLiteral("Meeting ended \u00B7 Weekly planning \u00B7 Hover to pause")},
            {std::nullopt, QStringLiteral("Meeting ended \u00B7 Hover to pause")},
            {QString(), QStringLiteral("Meeting ended \u00B7 Hover to pause")},
    };
    Copilot::NotchHost &host = windows->notchHost();
    for (const auto &c : cases) {
        // The callbacks are empty because the text alone matters here. They still have to be
        // callable, since one of them is answered at the end of each round.
        host.showEndingCard(
                c.meetingTitle, [] {}, [] {}, 20);
        EXPECT_EQ(host.model().scenario(), NotchModel::Scenario::ending);
        EXPECT_EQ(host.model().endingSubtitle(), c.subtitle)
                << "meeting title: " << c.meetingTitle.value_or(QStringLiteral("(none)")).toStdString();
        // Answers the card before the next case, so each title gets a card of its own and is not
        // compared with one left over.
        host.model().actions().endingKeepRecording();
    }
}

// The event id decides whether the panel can save. Without one it is unlinked: the edit button is
// hidden, setEditing(true) is refused, and a commit does not reach onSave. With one it moves
// between reading and editing, and a commit while editing is passed on.
TEST_F(CopilotReminderTest, APrepNotesPanelWithoutAnEventSavesNothing)
{
    int saves = 0;
    Copilot::PrepNotesPanel unlinked({.eventId = std::nullopt, .markdown = {}, .onSave = [&](const QString &) { ++saves; }});
    EXPECT_EQ(unlinked.state(), Copilot::PrepNotesPanel::State::unlinked);
    EXPECT_TRUE(unlinked.findChild<QToolButton *>(QStringLiteral("editButton"))->isHidden());
    unlinked.setEditing(true);
    EXPECT_FALSE(unlinked.isEditing());
    unlinked.commitMarkdown(QStringLiteral("- [ ] Agenda"));
    EXPECT_EQ(saves, 0);

    QStringList saved;
    // The saves counted so far belong to earlier tests.
    PrepNoteOutbox::userSignedOut();
    Copilot::PrepNotesPanel linked({.eventId = QStringLiteral("event-1"),
                                    .markdown = QStringLiteral("- [ ] Agenda"),
                                    .onSave = [&](const QString &markdown) { saved.append(markdown); }});
    EXPECT_EQ(linked.state(), Copilot::PrepNotesPanel::State::reading);
    // An empty text while reading never wipes the notes.
    linked.commitMarkdown(QString());
    EXPECT_EQ(linked.markdown(), QStringLiteral("- [ ] Agenda"));
    EXPECT_TRUE(saved.isEmpty());
    linked.setEditing(true);
    EXPECT_EQ(linked.state(), Copilot::PrepNotesPanel::State::editing);
    // While editing, the new text is given to onSave in full, and the list shows that it is called
    // once for one commit.
    linked.commitMarkdown(QStringLiteral("- [x] Agenda"));
    EXPECT_EQ(saved, QStringList{QStringLiteral("- [x] Agenda")});
    linked.setEditing(false);
    EXPECT_EQ(linked.state(), Copilot::PrepNotesPanel::State::reading);

    // A save is counted as "Save Prep Note" from the copilot, once for the event; the unlinked
    // panel's refused save counted nothing.
    const auto savesCounted = [this] {
        // Works on a copy, so the filter leaves the recorded events as they were. Other parts
        // record under "app_chat" too, so the name in "meta.info" picks out the saves.
        QList<QVariantMap> counted = eventsNamed(QStringLiteral("app_chat"));
        counted.removeIf([](const QVariantMap &event) {
            return event.value(QStringLiteral("meta.info")).toString() != u"Save Prep Note";
        });
        return counted;
    };
    ASSERT_EQ(savesCounted().size(), 1) << "the first save of the event is counted";
    const QVariantMap counted = savesCounted().first();
    EXPECT_EQ(counted.value(QStringLiteral("placement")).toString(), u"copilot");
    EXPECT_EQ(counted.value(QStringLiteral("feature")).toString(), u"chat_prep_notes");
    EXPECT_EQ(counted.value(QStringLiteral("metadata")).toString(), u"event-1");
    linked.setEditing(true);
    linked.commitMarkdown(QStringLiteral("- [x] Agenda\n- [ ] Budget"));
    EXPECT_EQ(savesCounted().size(), 1) << "later saves of the same event are not counted again";
}

TEST(CopilotPrepNotesPlacement, BesideTheAnchorOrInTheCornerAndAlwaysOnScreen)
{
    const QRect available(0, 0, 1920, 1080);
    const QSize size(300, 380);
    using Panel = Copilot::PrepNotesPanel;
    // Beside an anchor the panel keeps a gap of 12: 800 - 300 - 12 = 488, with its top level with
    // the anchor's. Without an anchor it goes 24 in from the top-left corner.
    EXPECT_EQ(Panel::initialPosition(QRect(800, 8, 640, 460), available, size), QPoint(488, 8));
    EXPECT_EQ(Panel::initialPosition(std::nullopt, available, size), QPoint(24, 24));
    // Here the same sum gives 100 - 312 = -212, off the left edge, so x is brought back to 0 and
    // the panel overlaps the anchor rather than leave the screen.
    EXPECT_EQ(Panel::initialPosition(QRect(100, 8, 640, 460), available, size), QPoint(0, 8));
    // The furthest place that still shows the whole panel is 1920 - 300 = 1620 by 1080 - 380 =
    // 700. A panel larger than the screen cannot fit anywhere and is put at the top-left, so that
    // its upper left part stays in reach.
    EXPECT_EQ(Panel::clampedToVisibleArea(QPoint(1800, 900), size, available), QPoint(1620, 700));
    EXPECT_EQ(Panel::clampedToVisibleArea(QPoint(50, 50), QSize(2000, 1200), available), QPoint(0, 0));
}

// Renders each surface once per theme, with the theme in the picture's name so the two do not
// overwrite each other. The theme is set before anything is built. The body holds no expectation
// of its own; it is there to produce the pictures.
TEST_F(CopilotReminderTest, DrawnInLightAndDark)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            Copilot::ReminderData detected = data(30);
            detected.title = QStringLiteral("Zoom meeting detected");
            detected.subtitle = QStringLiteral("Take notes of this meeting with Murvane");
            Copilot::ReminderPanel panel(card(detected).release(), true, {});
            panel.setHovering(true);
            panel.show();
            // Lets the close button's fade in finish, so the picture shows it fully opaque.
            // Hovering was set above for the same reason, as the button is hidden without it.
            scheduler.advance(10.0);
            QCoreApplication::processEvents();
            renderWidget(panel, QStringLiteral("reminder-detected-%1").arg(theme));
        }
        {
            auto shown = card(data(30, meeting(clock.now().addSecs(300), {QStringLiteral("https://meet.google.com/abc-defg-hij")})));
            shown->show();
            // The event's countdown text is empty until the first second has passed. The size is
            // adjusted after that, so the picture is laid out with the text in place.
            scheduler.advance(1.0);
            shown->adjustSize();
            QCoreApplication::processEvents();
            renderWidget(*shown, QStringLiteral("reminder-event-%1").arg(theme));
        }
        {
            Copilot::AutoStopCountdown *countdown = new Copilot::AutoStopCountdown(QStringLiteral("Weekly planning"), 20, {}, {});
            Copilot::ReminderPanel panel(countdown, false, {});
            panel.show();
            QCoreApplication::processEvents();
            renderWidget(panel, QStringLiteral("reminder-countdown-%1").arg(theme));
        }
        // The same notes in both states: plain text, a done and an open task, and a bare link, so
        // the reading picture shows how each is drawn and the editing picture shows their source.
        for (const bool editing : {false, true}) {
            Copilot::PrepNotesPanel prep({.eventId = QStringLiteral("event-1"),
                                          .markdown = QStringLiteral("Goals\n- [x] Review the beta numbers\n- [ ] Agree the date\n\nhttps://example.com/plan")});
            prep.setEditing(editing);
            prep.show();
            QCoreApplication::processEvents();
            renderWidget(prep, QStringLiteral("prep-notes-%1-%2").arg(editing ? "editing" : "reading", theme));
        }
        {
            Copilot::PrepNotesPanel prep({.eventId = std::nullopt});
            prep.show();
            QCoreApplication::processEvents();
            renderWidget(prep, QStringLiteral("prep-notes-unlinked-%1").arg(theme));
        }
    }
}

TEST_F(CopilotReminderTest, ConfettiBurstsShareTheirScreensWindowUntilTheLastEnds)
{
    // The set of pieces is fixed at 18. The checks sample a circle, a rectangle of 6 by 8 and the
    // last piece's colour, so a change in the order of the list is noticed too.
    const QList<Copilot::Confetti> &pieces = Copilot::Confetti::all();
    ASSERT_EQ(pieces.size(), 18);
    EXPECT_EQ(pieces.at(0).shape, Copilot::Confetti::Shape::circle);
    EXPECT_EQ(pieces.at(6).shape, Copilot::Confetti::Shape::rectangle);
    EXPECT_EQ(pieces.at(17).color, QColor(154, 27, 110));
    EXPECT_EQ(pieces.at(6).path().boundingRect(), QRectF(0, 0, 6, 8));
    const double emission = Copilot::ConfettiView::emissionTime();
    EXPECT_GE(emission, 0.1);
    EXPECT_LE(emission, 0.3);
    // The emission time lies between 0.1 and 0.3 s, and a second call gives the same value, so it
    // is settled once and shared by the bursts.
    EXPECT_EQ(Copilot::ConfettiView::emissionTime(), emission);

    Copilot::ConfettiWindowManager &manager = Copilot::ConfettiWindowManager::shared();
    manager.canShow = [] { return false; };
    manager.showConfetti(QGuiApplication::primaryScreen());
    EXPECT_TRUE(shownConfetti().isEmpty()) << "without compositing nothing is shown";
    // Whether confetti may show normally depends on the desktop. Forcing the answer makes the rest
    // of the test independent of where it runs; the manager is shared by the process, so the hook
    // is cleared again at the end.
    manager.canShow = [] { return true; };
    {
        WindowAdditions::setReducedMotionProvider([] { return true; });
        const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
        manager.showConfetti(QGuiApplication::primaryScreen());
        EXPECT_TRUE(shownConfetti().isEmpty()) << "under reduced motion no pieces fly";
    }
    manager.showConfetti(QGuiApplication::primaryScreen());
    // The second burst starts 0.15 s after the first while the first window is still up. Both go
    // into that window, which then counts two animations to wait for and holds two views.
    scheduler.advance(0.15);
    manager.showConfetti(QGuiApplication::primaryScreen());
    ASSERT_EQ(shownConfetti().size(), 1) << "one window for bursts close together";
    QPointer<Copilot::ConfettiWindow> window = shownConfetti().first();
    EXPECT_EQ(window->pendingAnimations(), 2);
    const QList<Copilot::ConfettiView *> views = window->contentView()->findChildren<Copilot::ConfettiView *>();
    ASSERT_EQ(views.size(), 2);
    // The burst that began last still emits (the first one's emission may already have ended on
    // the test's scheduler, its frames never having run): one step gives it cells.
    views.last()->step(0.05);
    // The image starts fully transparent and the view is rendered with DrawChildren but without
    // the window background flag, so a pixel with any opacity must have been painted by the burst
    // itself.
    QImage drawn(views.last()->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    views.last()->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    bool anyCell = false;
    // Stops at the first painted pixel; one is enough to show that the burst draws at all.
    for (int y = 0; y < drawn.height() && !anyCell; ++y) {
        for (int x = 0; x < drawn.width() && !anyCell; ++x)
            anyCell = qAlpha(drawn.pixel(x, y)) > 0;
    }
    EXPECT_TRUE(anyCell) << "the burst draws no confetti";
    // A second into the burst, for a look.
    for (int frame = 0; frame < 20; ++frame)
        views.last()->step(0.05);
    renderWidget(*views.last(), QStringLiteral("confetti-burst-1s"));
    views.first()->startAnimation();
    EXPECT_TRUE(views.first()->isAnimating());
    // This reaches 0.15 + 4.85 = 5 s since the first burst, which is then over, while the second
    // has 0.15 s to go. Starting the first view again just before has not put off its end.
    scheduler.advance(4.85);
    EXPECT_EQ(window->pendingAnimations(), 1);
    scheduler.advance(0.15);
    // shownConfetti() also sends the pending deletions, and that is what makes the QPointer
    // checked below null. The two checks therefore have to stay in this order.
    EXPECT_TRUE(shownConfetti().isEmpty());
    manager.canShow = {};
    EXPECT_FALSE(window);
}

TEST_F(CopilotReminderTest, TheIslandFollowsTheNetwork)
{
    Copilot::ViewModel model(std::shared_ptr<Authorized::Client>{}, std::nullopt, {});
    // With followsDevices the host listens to the network monitor and can follow the microphones,
    // which the hosts in the other island tests do not ask for.
    Copilot::NotchHost host({.viewModel = &model, .makesPanel = false, .followsDevices = true});
    NetworkMonitor &network = NetworkMonitor::shared();
    // The reachability is fed to the monitor by hand, so the result does not depend on whether the
    // machine running the test is connected.
    network.applyReachability(QNetworkInformation::Reachability::Disconnected);
    EXPECT_TRUE(host.model().isOffline());
    network.applyReachability(QNetworkInformation::Reachability::Online);
    EXPECT_FALSE(host.model().isOffline());
    // An unknown microphone leaves the choice alone.
    const std::optional<QString> before = host.model().selectedMicrophoneID();
    host.selectMicrophone(QStringLiteral("not-a-device"));
    EXPECT_EQ(host.model().selectedMicrophoneID(), before);
}

// The host is made at sign-in: the sound server is asked for its microphones only when the island's
// microphone menu opens (or a recording is hosted), and the menu then lists the server's own.
TEST_F(CopilotReminderTest, TheMicrophoneMenuListsTheSoundServersMicrophonesOnceOpened)
{
    // Without a private sound server the list would depend on the machine's own devices, or there
    // might be none, so the test is skipped rather than failed.
    if (!hasTestSoundServer())
        GTEST_SKIP() << "no private sound server (run through scripts/run-tests)";
    Copilot::ViewModel model(std::shared_ptr<Authorized::Client>{}, std::nullopt, {});
    Copilot::NotchHost host({.viewModel = &model, .makesPanel = false, .followsDevices = true});
    // Not following the microphones yet, the menu lists none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.model().microphones().isEmpty());
    host.model().toggleMenu(NotchModel::Menu::stop);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.model().microphones().isEmpty()) << "another menu asks nothing";
    host.model().toggleMenu(NotchModel::Menu::microphone);
    // A choice's id is the device number written as text, which is of no use for comparing. This
    // turns it into the server's own name for the device, or into an empty string if no device has
    // that number.
    const auto uidOf = [](const QString &id) { return AudioInput::deviceUID(id.toUInt()).value_or(QString()); };
    // The sealed environment's null source, the server's default, listed and chosen; the speakers'
    // monitor is no microphone. The choice and the list may arrive in either order.
    const auto listed = [&] {
        QStringList uids;
        for (const NotchChoice &choice : host.model().microphones())
            uids.append(uidOf(choice.id));
        return uids;
    };
    // The answers come from the sound server at their own pace, so the test waits until both the
    // list and the choice are there. On a timeout the names listed so far are printed.
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<QString> selected = host.model().selectedMicrophoneID();
        return selected && uidOf(*selected) == u"murvane_microphone"
                && listed().contains(QStringLiteral("murvane_microphone"));
    })) << listed().join(u' ').toStdString();
    const QStringList uids = listed();
    EXPECT_TRUE(uids.contains(QStringLiteral("murvane_microphone"))) << uids.join(u' ').toStdString();
    EXPECT_FALSE(uids.contains(QStringLiteral("murvane_speakers.monitor"))) << uids.join(u' ').toStdString();
    // A pick is counted; an id of no device is not.
    const auto changes = [this] {
        // Other events share the "app_chat" name, so just those for a changed microphone are
        // counted, each adding 1.
        qsizetype found = 0;
        for (const QVariantMap &event : eventsNamed(QStringLiteral("app_chat")))
            found += event.value(QStringLiteral("meta.info")).toString() == u"Change Microphone" ? 1 : 0;
        return found;
    };
    // The number belongs to no device, so the pick is dropped before anything is recorded.
    host.selectMicrophone(QStringLiteral("999999"));
    EXPECT_EQ(changes(), 0);
    // Picks the microphone that is already chosen. It counts as a pick all the same, so the event
    // stands for the user's choice and not for a change of device.
    host.selectMicrophone(*host.model().selectedMicrophoneID());
    ASSERT_EQ(changes(), 1);
    for (const QVariantMap &event : eventsNamed(QStringLiteral("app_chat")))
        if (event.value(QStringLiteral("meta.info")).toString() == u"Change Microphone") {
            EXPECT_EQ(event.value(QStringLiteral("meta.introduced_in")).toString(), u"4.0.0");
            EXPECT_EQ(event.value(QStringLiteral("action")).toString(), u"select");
            EXPECT_FALSE(event.contains(QStringLiteral("feature")));
            EXPECT_EQ(event.value(QStringLiteral("placement")).toString(), u"copilot");
        }
}

TEST_F(CopilotReminderTest, TheClassicPanelFollowsTheActiveWindowUnlessTurnedOff)
{
    // Nothing is stored yet, so this is the default: the panel follows. A stored false turns it
    // off, but a text such as "yes" is no boolean and falls back to the default rather than to
    // off.
    EXPECT_TRUE(Copilot::Windows::shouldFollowActiveWindow());
    preferences.setValue(Copilot::Windows::followKey, false);
    EXPECT_FALSE(Copilot::Windows::shouldFollowActiveWindow());
    preferences.setValue(Copilot::Windows::followKey, QStringLiteral("yes"));
    EXPECT_TRUE(Copilot::Windows::shouldFollowActiveWindow()) << "another type reads as the default";
}

TEST_F(CopilotReminderTest, TheIslandsControlsAreCounted)
{
    Copilot::ViewModel model(std::shared_ptr<Authorized::Client>{}, std::nullopt, {});
    Copilot::NotchHost host({.viewModel = &model, .makesPanel = false});
    host.showConfirmation(Copilot::NotchHost::Confirm::discard);
    host.confirmKeepRecording();
    // Opening the prompt and answering it are recorded as two events, "open" and then "cancel":
    // keeping the recording counts as cancelling the discard, under the discard prompt's name.
    QList<QVariantMap> prompts = eventsNamed(QStringLiteral("app_recording"));
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_EQ(prompts.at(0).value(QStringLiteral("action")).toString(), QStringLiteral("open"));
    EXPECT_EQ(prompts.at(1).value(QStringLiteral("action")).toString(), QStringLiteral("cancel"));
    EXPECT_EQ(prompts.at(1).value(QStringLiteral("meta.info")).toString(), QStringLiteral("Discard Recording Prompt"));
    // Without a chat the text stays in the composer, and the send is counted with its length.
    host.send(NotchTab::ask, QStringLiteral("What did we decide?"));
    EXPECT_TRUE(eventsNamed(QStringLiteral("app_chat")).isEmpty()) << "nothing was sent";
}

TEST(CopilotFrameAutosave, ASavedFrameComesBackOnAScreenThatIsThere)
{
    using Copilot::FrameAutosave::ontoScreen;
    // The second screen stands to the right of the first and is smaller: it covers x 1920 to 3199
    // but just 800 rows. The saved and restored frames below are worked out against these two.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 800)};
    // The hanging frame is lifted to 800 - 380 = 420 and keeps its x. The one for a screen that
    // went away lands in the first screen's far corner, 1920 - 300 = 1620 by 1080 - 380 = 700. A
    // frame larger than the first screen is cut down to it, so no edge ends up out of reach.
    const std::pair<QRect, QRect> cases[] = {
            // On a screen: kept.
            {QRect(100, 100, 300, 380), QRect(100, 100, 300, 380)},
            {QRect(2000, 50, 300, 380), QRect(2000, 50, 300, 380)},
            // Hanging over the bottom of the second screen: lifted onto it.
            {QRect(2500, 700, 300, 380), QRect(2500, 420, 300, 380)},
            // Its corner on no screen but the frame over the first: moved onto the first.
            {QRect(-100, 200, 300, 380), QRect(0, 200, 300, 380)},
            // A screen that went away: onto the first, and never larger than it.
            {QRect(5000, 3000, 300, 380), QRect(1620, 700, 300, 380)},
            {QRect(100, 100, 2400, 1400), QRect(0, 0, 1920, 1080)},
    };
    for (const auto &[saved, restored] : cases)
        EXPECT_EQ(ontoScreen(saved, screens), restored) << saved.x() << "," << saved.y();
}

// Each block builds a new panel, as a later session would, so the stored frame is the one thing
// that can carry the place from one to the next. No anchor is given, so without a usable stored
// frame the panel goes to the corner.
TEST_F(CopilotReminderTest, ThePrepNotesPanelComesBackWhereTheUserLeftItAndTheReminderRemembersItsPlace)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        Copilot::PrepNotesPanel prep({.eventId = QStringLiteral("event-1"), .markdown = QStringLiteral("- [ ] Agenda")});
        prep.placeInitially(nullptr);
        EXPECT_EQ(prep.pos(), available.topLeft() + QPoint(24, 24)) << "nothing saved yet: the corner";
        prep.show();
        // Both the position and the size are changed from their defaults, so that the next panel
        // has to bring back each of them and could not pass by chance.
        prep.move(available.topLeft() + QPoint(60, 40));
        prep.resize(320, 400);
        prep.hide();
    }
    EXPECT_TRUE(preferences.value(Copilot::FrameAutosave::key(QStringLiteral("murvane_prep_notes"))).isValid());
    {
        Copilot::PrepNotesPanel prep({.eventId = QStringLiteral("event-1"), .markdown = QStringLiteral("- [ ] Agenda")});
        prep.placeInitially(nullptr);
        EXPECT_EQ(prep.geometry(), QRect(available.topLeft() + QPoint(60, 40), QSize(320, 400)));
    }
    // A place on a screen that is gone comes back on the one that is there.
    preferences.setValue(Copilot::FrameAutosave::key(QStringLiteral("murvane_prep_notes")),
                         QStringLiteral("{{9000, 9000}, {320, 400}}"));
    {
        Copilot::PrepNotesPanel prep({.eventId = QStringLiteral("event-1"), .markdown = QStringLiteral("- [ ] Agenda")});
        prep.placeInitially(nullptr);
        // The stored text is well formed but its place is far off. The test asks for the whole
        // frame to be on the screen and leaves the exact spot to the placement cases above.
        EXPECT_TRUE(available.contains(prep.geometry())) << prep.x() << "," << prep.y();
    }
    // Unreadable: the first placement, and nothing lost.
    preferences.setValue(Copilot::FrameAutosave::key(QStringLiteral("murvane_prep_notes")), QStringLiteral("{{1, 2}}"));
    {
        Copilot::PrepNotesPanel prep({.eventId = QStringLiteral("event-1"), .markdown = QStringLiteral("- [ ] Agenda")});
        prep.placeInitially(nullptr);
        EXPECT_EQ(prep.pos(), available.topLeft() + QPoint(24, 24));
    }

    // The reminder rests in its corner on each showing and keeps that frame under its name.
    Copilot::ReminderPanel panel(card(data()).release(), true, {});
    // The panel has not been shown yet, but its frame is already stored under the reminder's name:
    // the place is settled while the panel is built.
    EXPECT_EQ(Copilot::FrameAutosave::restore(QStringLiteral("murvane_reminder")), panel.geometry());
}

// The prep-notes panel fades in from 10 pt below its place over 0.22 s, again from there when it is
// shown once more, and fades out sinking 8 pt over 0.16 s before it goes; its place is what is
// remembered. With reduced motion it comes and goes at once.
TEST_F(CopilotReminderTest, ThePrepNotesPanelFadesInFromBelowAndOutBeforeItCloses)
{
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint place = available.topLeft() + QPoint(24, 24);
    using Panel = Copilot::PrepNotesPanel;
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        // The first pass leaves a stored frame behind. Removing it lets the second pass start from
        // the corner as well, by the first placement and not by a remembered one.
        preferences.removeValue(Copilot::FrameAutosave::key(QStringLiteral("murvane_prep_notes")));
        Panel prep({.eventId = QStringLiteral("event-1"), .markdown = QStringLiteral("- [ ] Agenda")});
        prep.placeInitially(nullptr);
        ASSERT_EQ(prep.pos(), place);
        // The second round shows a panel that is already up. It starts again at opacity 0 and 10
        // below its place, not from where it stands, and with reduced motion it simply stays.
        for (int showing = 1; showing <= 2; ++showing) {
            SCOPED_TRACE(showing);
            prep.showAnimated();
            EXPECT_TRUE(prep.isVisible());
            if (!reduced) {
                EXPECT_EQ(prep.windowOpacity(), 0.0);
                EXPECT_EQ(prep.pos(), place + QPoint(0, 10)) << "it starts 10 pt below its place";
                // Half-way the test asks just for values strictly between the two ends, so it
                // holds whatever the easing curve. The full duration after that runs past the end,
                // where the exact values can be checked.
                scheduler.advance(Panel::showSeconds / 2);
                EXPECT_GT(prep.windowOpacity(), 0.0);
                EXPECT_LT(prep.windowOpacity(), 1.0);
                EXPECT_GT(prep.y(), place.y());
                EXPECT_LT(prep.y(), place.y() + 10);
                scheduler.advance(Panel::showSeconds);
            }
            EXPECT_EQ(prep.windowOpacity(), 1.0);
            EXPECT_EQ(prep.pos(), place);
        }
        bool closed = false;
        prep.hideAnimated([&] { closed = true; });
        if (!reduced) {
            EXPECT_TRUE(prep.isVisible()) << "it fades out before it goes";
            scheduler.advance(Panel::hideSeconds / 2);
            EXPECT_GT(prep.windowOpacity(), 0.0);
            EXPECT_LT(prep.windowOpacity(), 1.0);
            EXPECT_GT(prep.y(), place.y());
            // The callback must wait for the end of the fade, since a caller may tear the panel
            // down in it.
            EXPECT_FALSE(closed);
            scheduler.advance(Panel::hideSeconds);
        }
        EXPECT_TRUE(closed);
        EXPECT_FALSE(prep.isVisible());
        // The panel was moved during both fades, and none of those moves may be saved, or it would
        // creep a little lower with each showing. If nothing had been stored, the empty rectangle
        // would give (0, 0) and the check would fail.
        EXPECT_EQ(Copilot::FrameAutosave::restore(QStringLiteral("murvane_prep_notes")).value_or(QRect()).topLeft(),
                  place)
                << "the place is remembered, not a point of the way";
    }
}

// With two screens, the reminder's panel and a burst of confetti go to the one under the pointer;
// with the pointer on no screen (between displays of different sizes) they take the primary one.
TEST_F(CopilotReminderTest, TheReminderAndTheConfettiGoToTheScreenUnderThePointer)
{
    const QRect side(800, 0, 1280, 720);
    test::ScopedOffscreenScreens screens({{QStringLiteral("DP-2"), side}});
    ASSERT_TRUE(screens.isActive());
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const QPoint before = QCursor::pos();
    // The guards are declared after the screens and so run before them: the confetti is cleared
    // and the pointer put back while the second screen still exists.
    const auto restore = qScopeGuard([before] { QCursor::setPos(before); });
    Copilot::ConfettiWindowManager &manager = Copilot::ConfettiWindowManager::shared();
    manager.canShow = [] { return true; };
    // Clears up after a case that stopped early, before it could delete its own window. The
    // deletions are sent at once, so no window is left for a later test to find.
    const auto noConfetti = qScopeGuard([&manager] {
        for (Copilot::ConfettiWindow *window : shownConfetti())
            window->deleteLater();
        manager.canShow = {};
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });

    struct Case
    {
        const char *name;
        QPoint pointer;
        QRect screen;
    };
    // The side screen's last row is 719, so this point is at y = 739 and x = 810: below the side
    // screen and, as the next line makes sure, not on the primary one either.
    const QPoint gap(side.x() + 10, side.bottom() + 20);
    ASSERT_FALSE(primary.contains(gap));
    for (const Case &c : {Case{"on the side screen", side.center(), side}, Case{"on the primary screen", QPoint(100, 100), primary},
                          Case{"on no screen", gap, primary}}) {
        SCOPED_TRACE(c.name);
        QCursor::setPos(c.pointer);
        // Some platforms do not let a program move the pointer. Stopping here keeps such a case
        // from being read as a wrong choice of screen.
        ASSERT_EQ(QCursor::pos(), c.pointer);
        // Built anew in each case, after the pointer was moved, because the panel takes its corner
        // when it is created.
        Copilot::ReminderPanel panel(card(data()).release(), true, {});
        EXPECT_EQ(panel.pos(), Copilot::ReminderPanel::restingFrame(c.screen, panel.size()).topLeft())
                << "the reminder is not on the screen under the pointer";

        // Called without a screen, unlike in the burst test, so the manager has to find the one
        // under the pointer itself. The window covers that whole screen, which is why its geometry
        // can be compared directly.
        manager.showConfetti();
        const QList<Copilot::ConfettiWindow *> shown = shownConfetti();
        ASSERT_EQ(shown.size(), 1) << "one window for the burst";
        EXPECT_EQ(shown.first()->geometry(), c.screen) << "the confetti is not on the screen under the pointer";
        delete shown.first(); // the next case asks for a window of its own
    }
}
