// The classic copilot panel: the collapsed pill, the expanded messenger with each tab, the
// short-recording prompt, the panel's size limits, and its pictures in light and dark.
#include "../Support/ErrorScopeCapture.h"
#include "../Support/WindowTestFixture.h"
#include <MurvaneTestSupport/DrawnText.h>

#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"
#include "../../../../Packages/MurvaneKit/Tests/MurvaneCoreTests/ScopedMainBundle.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/ScreenLookup.h"
#include "Murvane/Chat/CopilotChatViewModel.h"
#include "Murvane/Chat/Views/ChatInputBar.h"
#include "Murvane/Copilot/CopilotFilledChip.h"
#include "Murvane/Copilot/CopilotGradientGlow.h"
#include "Murvane/Copilot/CopilotLiveControls.h"
#include "Murvane/Copilot/CopilotMainView.h"
#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotPanel.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/Copilot/CopilotWindows.h"
#include "Murvane/Copilot/DebugIconView.h"
#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/RecordingControl/SpeakerNamesController.h"
#include "Murvane/Settings/CopilotStyle.h"
#include "Murvane/UIKit/KeyedRows.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include "Murvane/Chat/Views/CommandChips.h"
#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneTestSupport/LogCapture.h"
#include "MurvaneTestSupport/OffscreenScreens.h"
#include "MurvaneUI/Views/AttributedTextView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidgetAction>

#include <tuple>
#include <QWheelEvent>

using namespace murvane;
using namespace murvane::test;

// The glow's copy of what lies beneath it (a child of the glow).
const DecorationBackdrop *backdropOf(const QObject *glow)
{
    // Looks at the glow's direct children and finds the backdrop by its C++ type, so it needs no
    // object name. Null means that the glow has no backdrop, and the caller has to check for it.
    for (QObject *child : glow->children()) {
        if (auto *backdrop = dynamic_cast<const DecorationBackdrop *>(child))
            return backdrop;
    }
    return nullptr;
}

// The copilot's composer, as the user types into it.
Chat::ChatInputBar *composerOf(QWidget *view)
{
    // The composer is found by its object name anywhere below the view. Most callers use the
    // result without a null check, so renaming the widget would break them at once.
    return view->findChild<Chat::ChatInputBar *>(QStringLiteral("copilotComposer"));
}

namespace {
// Declared ahead because the fixture below builds an attachment with it, while the definition
// stands with the other chip helpers further down. Both are in the file's unnamed namespace and so
// name the same function.
Authorized::Message::Attachment commandAttachment(Authorized::Message::ContentKind content);
} // namespace

// Gives each test a copilot model with its live controls and builds views or panels over them on
// request. Time is the scheduler's: nothing that waits or animates on it moves until a test
// advances it, so a test can stop an animation at a chosen moment. The views hold plain pointers
// to the model and the controls, so a test's views have to be gone before the fixture is, which
// locals of the test body are.
class CopilotPanelTest : public WindowTest
{
protected:
    CopilotPanelTest()
    {
        // Points the API at the loopback interface, so the tests neither need a backend nor reach
        // one.
        preferences.setValue(ApiSettings::prodBaseURLKey, QStringLiteral("http://127.0.0.1:9/api/"));
        Copilot::ViewModel::Environment environment;
        // The model asks for the recording's start through this callback, so a test can move the
        // start after the model is built; setElapsed relies on that.
        environment.recordingEpoch = [this] { return epoch; };
        environment.publishVisibility = [](bool) {};
        environment.isLaptopUnlocked = [] { return true; };
        environment.pollBaseInterval = [] { return 30.0; };
        // The model is built in the constructor's body because its environment has to be filled in
        // first. The controls come after it, since they take a pointer to it.
        model = std::make_unique<Copilot::ViewModel>(client, std::nullopt, environment);
        controls = std::make_unique<Copilot::LiveControls>(Copilot::LiveControls::Options{.viewModel = model.get()});
    }

    std::unique_ptr<Copilot::MainView> makeView()
    {
        auto view = std::make_unique<Copilot::MainView>(model.get(), controls.get());
        // The view asks the fixture each time instead of taking a copy, so a test can change
        // meetingHasPrepNote and have the view see it the next time it asks, for example when it
        // is shown again.
        view->setPrepNoteKeySource([this] { return meetingHasPrepNote; });
        return view;
    }
    // The expanded panel of a recording, on screen at its least size.
    std::unique_ptr<Copilot::MainView> showExpandedView()
    {
        // A started session shows the collapsed pill; the toggle makes it the expanded panel. The
        // view is made afterwards and so starts out expanded, without an opening animation to wait
        // for.
        model->start(QUuid::createUuid());
        model->toggleViewMode();
        auto view = makeView();
        view->resize(640, 460);
        view->show();
        return view;
    }
    // The collapsed pill of a recording, on screen, with the pointer away from it (wherever an
    // earlier test left the pointer: on the pill, then away).
    std::unique_ptr<Copilot::MainView> showRecordingPill()
    {
        model->start(QUuid::createUuid());
        auto pill = makeView();
        pill->resize(125, 48);
        pill->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pill.get(), test::kHangGuardMs));
        // Setting the pointer on the pill and then off it gives the view a real change to "away".
        // Setting only the second could be no change at all and leave behind whatever the true
        // pointer had caused.
        pill->setHovering(true);
        pill->setHovering(false);
        return pill;
    }
    // The panel of the expanded recording, opened on screen over a chat longer than its view (24
    // answers) that offers one command, "Tag".
    std::unique_ptr<Copilot::MainView> showLongChatWithACommand()
    {
        Chat::CopilotViewModel *chat = model->copilotChatModel();
        // An EXPECT with an early return, because ASSERT needs a function that returns nothing.
        // The callers assert that the returned view is not null.
        EXPECT_TRUE(chat) << "a recording has its copilot chat";
        if (!chat)
            return nullptr;
        // Twenty-four answers with the ids m0 to m23. Distinct ids let a later message be appended
        // without any of these being taken for it.
        QList<std::shared_ptr<Chat::ChatMessage>> messages;
        for (int i = 0; i < 24; ++i)
            messages.append(std::make_shared<Chat::AssistantMessage>(QStringLiteral("m%1").arg(i), QStringLiteral("Answer %1").arg(i),
                                                                      QDateTime::currentDateTimeUtc(), std::nullopt));
        chat->setMessages(messages);
        Authorized::ChatResponse status;
        // The command reaches the view the way a server's would, through a chat status applied to
        // the chat model, so the commands panel has exactly one chip to show.
        status.commands = {commandAttachment({Authorized::CopilotCommand{.name = QStringLiteral("Tag"), .command = QStringLiteral("/tag")}})};
        chat->applyChatStatus(status);
        auto view = makeView();
        view->resize(640, 460);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
        finishOpening();
        return view;
    }
    // The opening's staged header and messenger at their end, for a picture of the open panel.
    void finishOpening()
    {
        // Advances to the later of the two ends. The panel's stage takes 0.3 s, while the header
        // starts back at 0.3 s and needs 0.15 s more, so 0.45 s decides. The extra frame makes
        // sure that a tick falls at or after the end rather than just short of it.
        scheduler.advance(std::max(Copilot::CopilotPanel::stageSeconds,
                                   Copilot::MainView::headerBackDelay + Copilot::MainView::expandFadeSeconds)
                          + 1.0 / 60);
    }
    void setElapsed(double seconds)
    {
        // Puts the start of the recording the wanted number of seconds back and then lets a little
        // over one second run, so that the pill's one-second clock ticks and lays itself out. The
        // time shown is therefore a second further on: 3600 gives 01:00:01.
        epoch = clock.now().addMSecs(qint64(-seconds * 1000));
        scheduler.advance(1.01);
    }

    // Shared, because the tests of the copilot's windows hand the same client to their own set of
    // windows. Being declared first, it exists before the model that is built from it.
    std::shared_ptr<Authorized::Client> client = std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
    // Empty until setElapsed is called, which stands for a recording whose start is not known. It
    // is declared before the model, so it outlives the callback in the model that reads it.
    std::optional<QDateTime> epoch;
    // The meeting was started from a calendar event, so it keeps a prep note.
    bool meetingHasPrepNote = true;
    // Declared before the controls on purpose. Members are destroyed in reverse order, so the
    // controls go first and never hold a pointer to a model that is gone.
    std::unique_ptr<Copilot::ViewModel> model;
    std::unique_ptr<Copilot::LiveControls> controls;
};

// Width and height are limited independently of each other, to 640 through 700 and 460 through
// 600.
TEST(CopilotPanelSize, TheExpandedPanelIsClampedToItsLimits)
{
    using Copilot::CopilotPanel;
    // The last pair goes wrong in both directions at once: a width of 639 is one too small and
    // becomes 640, while a height of 601 is one too large and becomes 600. The second pair lies
    // inside the limits and comes back unchanged.
    const std::pair<QSize, QSize> cases[] = {
            {{100, 100}, {640, 460}}, {{660, 500}, {660, 500}}, {{900, 900}, {700, 600}}, {{639, 601}, {640, 600}}};
    for (const auto &[asked, clamped] : cases)
        EXPECT_EQ(CopilotPanel::clampExpanded(asked), clamped) << asked.width() << "x" << asked.height();
}

// Without a remembered place the panel is centred, its top edge 30 points and the top panel's
// thickness below the top of the free area.
TEST(CopilotPanelSize, TheDefaultPlaceIsCentredBelowTheTopPanel)
{
    using Copilot::CopilotPanel;
    // One screen arrangement: the free area, the window to place, the thickness of a panel along
    // the top, and the top left corner that must come out.
    struct Case
    {
        QRect available;
        QSize size;
        int topPanel;
        QPoint expected;
    };
    // The first case centres 125 in 1920, (1920 - 125) / 2 = 897.5, cut to 897. In the second the
    // free area starts at 32, and the top panel's 32 and the gap of 30 are added: 94. The third
    // screen starts at 1920, so the panel stands at 1920 + (1280 - 640) / 2 = 2240.
    for (const Case &c :
         {Case{{0, 0, 1920, 1080}, {125, 48}, 0, {897, 30}}, Case{{0, 32, 1920, 1048}, {125, 48}, 32, {897, 94}},
          Case{{1920, 0, 1280, 800}, {640, 460}, 0, {2240, 30}}}) {
        EXPECT_EQ(CopilotPanel::defaultPosition(c.available, c.size, c.topPanel), c.expected)
                << "free area " << c.available.x() << "," << c.available.y() << " top panel " << c.topPanel;
    }
}

// This panel is never shown, so it takes each new stage's size at once and the sizes can be read
// without advancing the scheduler. The easing between stages has its own test on a shown panel.
TEST_F(CopilotPanelTest, TheStageFollowsTheStatusAndThePillWidensAfterAnHour)
{
    model->start(QUuid::createUuid());
    // The view is released from its unique pointer because the panel takes it over as its content.
    // The test must not delete it and reaches it through the panel from here on.
    Copilot::CopilotPanel panel(makeView().release());
    EXPECT_EQ(panel.stage(), Copilot::CopilotPanel::Stage::collapsed);
    EXPECT_EQ(panel.size(), QSize(125, 48));
    model->toggleViewMode();
    EXPECT_EQ(panel.stage(), Copilot::CopilotPanel::Stage::expanded);
    EXPECT_EQ(panel.size(), QSize(640, 460));
    model->toggleViewMode();
    // The toggle before this folded the panel again, since the wider size belongs to the pill.
    // From one hour on the clock reads hours as well, and the pill grows from 125 to 155 to hold
    // them.
    setElapsed(3600);
    EXPECT_EQ(panel.size(), QSize(155, 48));
    // The clock's label has no name to look it up by, so any label in the panel that shows the
    // expected text will do.
    bool shown = false;
    for (const QLabel *label : panel.findChildren<QLabel *>())
        shown = shown || label->text() == QStringLiteral("01:00:01");
    EXPECT_TRUE(shown);
}

// On screen the panel eases between its stages over 0.3 s: its frame from the pill's to the open
// panel's and its corners from the pill's 24 to the panel's 22; under reduced motion it takes its
// new stage at once.
TEST_F(CopilotPanelTest, ThePanelEasesBetweenItsStagesAndTheirCorners)
{
    using Copilot::CopilotPanel;
    constexpr double frame = 1.0 / 60;
    model->start(QUuid::createUuid());
    CopilotPanel panel(makeView().release());
    panel.show();
    // The panel eases only while it is on screen, so the window has to be exposed before the first
    // toggle. Without that the sizes would jump and the checks half-way would fail.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, test::kHangGuardMs));
    // The panel owns the view, and this pointer stays good for as long as the panel lives.
    Copilot::MainView *view = panel.content();
    ASSERT_EQ(panel.size(), QSize(125, 48));
    EXPECT_EQ(view->cornerRadius(), 24);
    model->toggleViewMode();
    EXPECT_EQ(panel.stage(), CopilotPanel::Stage::expanded) << "the stage changes at once";
    EXPECT_EQ(panel.size(), QSize(125, 48)) << "the frame starts from the pill's";
    // Half-way the test checks only that each value lies strictly between its two ends. That shows
    // that something is moving without tying the test to the shape of the curve.
    scheduler.advance(CopilotPanel::stageSeconds / 2);
    EXPECT_GT(panel.width(), 125);
    EXPECT_LT(panel.width(), 640);
    EXPECT_GT(panel.height(), 48);
    EXPECT_LT(panel.height(), 460);
    EXPECT_GT(view->cornerRadius(), 22);
    EXPECT_LT(view->cornerRadius(), 24);
    // Lets the resized window lay itself out before its picture is taken.
    QCoreApplication::processEvents();
    renderWidget(panel, QStringLiteral("copilot-panel-opening"));
    // The second half and one frame more, so that the final values are set exactly and can be
    // compared for equality.
    scheduler.advance(CopilotPanel::stageSeconds / 2 + frame);
    EXPECT_EQ(panel.size(), QSize(640, 460));
    EXPECT_EQ(view->cornerRadius(), 22);
    EXPECT_EQ(panel.maximumSize(), CopilotPanel::expandedMaximumContentSize) << "the open panel can be resized again";
    // The window manager's late answers to the sizes on the way are no resize of the user's.
    QCoreApplication::processEvents();
    // The pin has no state to ask for here, so its accessible name is read instead: a pinned
    // panel's button offers to unpin.
    EXPECT_FALSE(view->pinButton()->accessibleName() == localized(QStringLiteral("copilot.unpin")));
    // The resizes of the animation arrive as ordinary resize events. If they were taken for the
    // user's, the pin would appear once this settling delay had passed, so the check is repeated
    // after it.
    scheduler.advance(CopilotPanel::liveResizeSettleDelay + frame);
    EXPECT_FALSE(view->pinButton()->accessibleName() == localized(QStringLiteral("copilot.unpin")))
            << "the panel's own easing pinned it as if the user had resized it";

    // The way back is checked in the middle as well, because folding could jump even though
    // opening eases.
    model->toggleViewMode();
    scheduler.advance(CopilotPanel::stageSeconds / 2);
    EXPECT_GT(panel.height(), 48) << "it folds back on the clock too";
    EXPECT_LT(panel.height(), 460);
    // (A pointer resting where the pill comes to stand widens it, on the same clock.)
    scheduler.advance(1);
    EXPECT_EQ(panel.size(), QSize(view->pillWidth(), 48));
    EXPECT_EQ(view->cornerRadius(), 24);

    // From here the same toggles must reach their final size with no scheduler step in between,
    // which is what tells an immediate change from a very fast one.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    model->toggleViewMode();
    EXPECT_EQ(panel.size(), QSize(640, 460)) << "reduced motion opens the panel at once";
    EXPECT_EQ(view->cornerRadius(), 22);
    model->toggleViewMode();
    EXPECT_EQ(panel.size(), QSize(125, 48));
    // The provider is global to the program. Left in place it would switch the animations off for
    // the tests that run after this one.
    WindowAdditions::setReducedMotionProvider(nullptr);
}

// Opening on screen, the header hides while the panel grows, the messenger fades in from 0.15 s
// and the header comes back from 0.3 s, each over 0.15 s. Folding brings the header back and takes
// the messenger away at once, also when it folds before the messenger's moment; under reduced
// motion the open panel has both at once.
TEST_F(CopilotPanelTest, OpeningHidesTheHeaderWhileTheMessengerFadesIn)
{
    using Copilot::MainView;
    constexpr double frame = 1.0 / 60;
    model->start(QUuid::createUuid());
    Copilot::CopilotPanel panel(makeView().release());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, test::kHangGuardMs));
    MainView *view = panel.content();
    // Both parts are looked up once by name. They stay the same widgets through each opening and
    // folding below, where visibility and opacity are what change.
    auto *header = view->findChild<QWidget *>(QStringLiteral("copilotHeader"));
    auto *messenger = view->findChild<QWidget *>(QStringLiteral("copilotMessenger"));
    ASSERT_TRUE(header && messenger) << "the header and the messenger are named for their tests";
    // Compares the whole status, live and expanded, so a session that had ended would not pass for
    // an open panel.
    const auto open = [&] { return model->status() == Copilot::Status::live(Copilot::ViewMode::expanded); };

    model->toggleViewMode();
    EXPECT_TRUE(view->isExpandingPanel());
    EXPECT_EQ(Motion::opacity(header), 0) << "the header hides as soon as the panel starts growing";
    EXPECT_FALSE(messenger->isVisible()) << "the messenger waits while the panel grows";
    // 0.15 + 0.075 = 0.225 s after the toggle: the messenger is half-way through its fade, and the
    // header is not due before 0.3 s.
    const double partWayIn = MainView::messengerInDelay + MainView::expandFadeSeconds / 2;
    scheduler.advance(partWayIn);
    EXPECT_TRUE(messenger->isVisible()) << "the messenger comes in from 0.15 s";
    EXPECT_GT(Motion::opacity(messenger), 0);
    EXPECT_LT(Motion::opacity(messenger), 1) << "half-way through its fade the messenger is still faint";
    EXPECT_EQ(Motion::opacity(header), 0) << "the header stays hidden until 0.3 s";
    // 0.3 + 0.075 = 0.375 s after the toggle. The scheduler has already run 0.225 s, so the next
    // step advances by the difference, 0.15 s.
    const double partWayBack = MainView::headerBackDelay + MainView::expandFadeSeconds / 2;
    scheduler.advance(partWayBack - partWayIn);
    EXPECT_FALSE(view->isExpandingPanel());
    EXPECT_EQ(Motion::opacity(messenger), 1) << "the messenger's fade has ended by 0.3 s";
    EXPECT_GT(Motion::opacity(header), 0);
    EXPECT_LT(Motion::opacity(header), 1) << "the header fades back in over 0.15 s";
    // Lets the widgets repaint at this opacity before the picture is taken.
    QCoreApplication::processEvents();
    renderWidget(panel, QStringLiteral("copilot-panel-header-returning"));
    // Runs what is left of the header's fade, 0.075 s, and one frame more to land on exactly 1.
    scheduler.advance(MainView::expandFadeSeconds / 2 + frame);
    EXPECT_EQ(Motion::opacity(header), 1);
    ASSERT_TRUE(open());

    model->toggleViewMode();
    EXPECT_FALSE(messenger->isVisible()) << "folding takes the messenger away at once";
    EXPECT_EQ(Motion::opacity(header), 1);

    // Folded again before the messenger's moment: the late steps leave the pill as it is.
    model->toggleViewMode();
    // Half of the messenger's delay, so the opening has begun but its first delayed step is still
    // to come when the panel folds again.
    scheduler.advance(MainView::messengerInDelay / 2);
    model->toggleViewMode();
    EXPECT_FALSE(view->isExpandingPanel()) << "a folded panel is not growing";
    EXPECT_EQ(Motion::opacity(header), 1) << "the pill's header shows at once when it folds mid-opening";
    // Runs well past the moments at which the abandoned opening would have shown the messenger and
    // brought the header back. A step that was not called off would act now.
    scheduler.advance(MainView::headerBackDelay + MainView::expandFadeSeconds + frame);
    EXPECT_FALSE(messenger->isVisible()) << "the opening's late step showed the messenger in the folded pill";

    WindowAdditions::setReducedMotionProvider([] { return true; });
    // The guard takes the provider away again even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    // Nothing is advanced after this toggle, so whatever the checks see was set by the toggle
    // itself.
    model->toggleViewMode();
    EXPECT_FALSE(view->isExpandingPanel());
    EXPECT_TRUE(messenger->isVisible()) << "under reduced motion the messenger is there at once";
    EXPECT_EQ(Motion::opacity(messenger), 1);
    EXPECT_EQ(Motion::opacity(header), 1) << "under reduced motion the header never hides";
}

// Each presentation starts unmoved, so the panel follows the user's work again until moved; and
// the panel losing the keyboard to another window keeps where it stands on its screen.
TEST_F(CopilotPanelTest, APresentationStartsUnmovedAndLosingTheKeyboardKeepsThePlace)
{
    using Copilot::CopilotPanel;
    model->start(QUuid::createUuid());
    CopilotPanel panel(makeView().release());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, test::kHangGuardMs));
    // A move relative to the present place is sure to be a change. The move event is delivered
    // while the queue is processed below, and that is what marks the panel as moved.
    panel.move(panel.pos() + QPoint(40, 30));
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel.userHasRepositioned()) << "a move of the shown panel is the user's";
    // Presenting must clear the mark with either value of the flag. The panel is moved again in
    // each round, because the round before has already cleared it.
    for (const bool reset : {false, true}) {
        panel.move(panel.pos() + QPoint(5, 5));
        QCoreApplication::processEvents();
        panel.prepareForPresentation(reset);
        EXPECT_FALSE(panel.userHasRepositioned())
                << "presented again (reset " << reset << ") the panel still counted as moved by the user";
    }

    // Removed so that the entry found at the end can only have been written when the panel lost
    // the keyboard, not by the moves above.
    PreferencesStore::standard().removeValue(CopilotPanel::positionCacheKey);
    panel.activateWindow();
    // The panel has to hold the keyboard before it can lose it, so the test waits until it is the
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel, test::kHangGuardMs));
    // A plain second window whose one purpose is to take the activation away from the panel.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, test::kHangGuardMs));
    // The store holds a map, and one screen gives one entry. The place is written as text in the
    // form "{x, y}" and is compared with where the panel stands now.
    const QVariantMap cache = PreferencesStore::standard().value(CopilotPanel::positionCacheKey).toMap();
    ASSERT_EQ(cache.size(), 1) << "the panel that lost the keyboard kept no place";
    EXPECT_EQ(cache.first().toString(), QStringLiteral("{%1, %2}").arg(panel.x()).arg(panel.y()));
}

// Once the user has resized the open panel it stays open when the pointer leaves; the panel
// folding itself up, or opening again at its own size, pins nothing.
TEST_F(CopilotPanelTest, AResizedPanelNoLongerFoldsWhenThePointerLeaves)
{
    model->start(QUuid::createUuid());
    Copilot::CopilotPanel panel(makeView().release());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, test::kHangGuardMs));
    auto *view = panel.content();
    const auto expanded = [&] { return model->status() == Copilot::Status::live(Copilot::ViewMode::expanded); };
    // One visit of the pointer: on, off, and then a full second, which is longer than the 0.3 s
    // after which a panel nobody holds folds up.
    const auto leave = [&] {
        view->setHovering(true);
        view->setHovering(false);
        scheduler.advance(1);
    };

    // Opened and left at its own size: it folds.
    model->toggleViewMode();
    scheduler.advance(Copilot::CopilotPanel::stageSeconds + 1.0 / 60);
    ASSERT_EQ(panel.size(), QSize(640, 460));
    // Lets a settling delay started by late resize events run out before the pointer's visit. If
    // the opening had pinned the panel by mistake, it would show in the checks that follow.
    scheduler.advance(1);
    leave();
    EXPECT_FALSE(expanded()) << "a panel nobody resized stayed open";
    EXPECT_FALSE(view->pinButton()->accessibleName() == localized(QStringLiteral("copilot.unpin")));

    // Resized by the user (the window manager's run of resizes), then left: it stays open.
    model->toggleViewMode();
    scheduler.advance(Copilot::CopilotPanel::stageSeconds + 1.0 / 60);
    // Two sizes in quick succession, as a window manager sends them while an edge is being
    // dragged. The panel should react once, after the last one.
    panel.resize(660, 480);
    panel.resize(680, 500);
    // Shorter than the settling delay. The pin must wait for the resizing to end and not appear
    // while the user still drags.
    scheduler.advance(0.1);
    EXPECT_FALSE(view->pinButton()->accessibleName() == localized(QStringLiteral("copilot.unpin")))
            << "pinned before the resizing ended";
    // Together with the 0.1 s above, this is past the settling delay counted from the last resize,
    // so the panel is pinned now.
    scheduler.advance(Copilot::CopilotPanel::liveResizeSettleDelay);
    EXPECT_TRUE(view->pinButton()->accessibleName() == localized(QStringLiteral("copilot.unpin")));
    // The same visit that folded the panel before. The pin makes the difference, and the size the
    // user chose is kept.
    leave();
    EXPECT_TRUE(expanded()) << "the resized panel folded when the pointer left";
    EXPECT_EQ(panel.size(), QSize(680, 500));
}

// A pill resting near the screen's right edge (at a scale of 1.5 the centred pill on a 1280 by 800
// screen is one) opens into a panel that runs no further than the screen: its stop, its pin and
// the short-stop answers stay within reach.
TEST_F(CopilotPanelTest, ThePanelOpenedNearTheScreensEdgeStaysOnTheScreen)
{
    model->start(QUuid::createUuid());
    Copilot::CopilotPanel panel(makeView().release());
    // The free area of the panel's own screen, in the same coordinates as the panel's position.
    const QRect available = ScreenLookup::flippedVisibleFrame(panel.screen());
    // QRect::right() is the last column inside the area, so one is added to get the edge itself.
    // The pill then ends 40 short of that edge, where a panel 640 wide has no room to open to the
    // right.
    panel.move(available.right() + 1 - panel.width() - 40, available.top() + 8);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, test::kHangGuardMs));
    // Kept to show afterwards that the panel moved sideways and not down.
    const QPoint pill = panel.pos();

    model->toggleViewMode();
    ASSERT_EQ(panel.stage(), Copilot::CopilotPanel::Stage::expanded);
    scheduler.advance(Copilot::CopilotPanel::stageSeconds + 1.0 / 60);
    EXPECT_TRUE(available.contains(panel.geometry())) << panel.x() << "," << panel.y() << " " << panel.width();
    // Both sides are QRect's inclusive right columns, so their difference is the gap itself with
    // nothing to add.
    EXPECT_EQ(panel.geometry().right(), available.right() - Copilot::CopilotPanel::screenEdgeGap)
            << "moved in no further than to its gap from the edge (flush with it before)";
    EXPECT_EQ(panel.y(), pill.y()) << "the top edge stays";
    EXPECT_FALSE(panel.userHasRepositioned()) << "the program moved it, not the user";
}

// Where a frame that runs past the screen stands: moved in along the edge it passes only, to the
// default place's gap from that edge, or as near as the screen has room for.
TEST(CopilotPanelPlace, AFramePastTheScreensEdgeComesInToItsGapFromThatEdge)
{
    // The cases use the constant instead of a number, so they hold if the gap is changed. The
    // centred case needs it to be more than 20, because there only 40 is left over.
    const int gap = Copilot::CopilotPanel::screenEdgeGap;
    const QRect screen(0, 0, 960, 540);
    // What is asked, and where it stands.
    const std::tuple<const char *, QRect, QPoint> cases[] = {
            {"inside: stays", QRect(100, 50, 640, 460), QPoint(100, 50)},
            {"flush with the right edge but inside: stays", QRect(320, 40, 640, 460), QPoint(320, 40)},
            {"past the right edge: in to the gap", QRect(400, 40, 640, 460), QPoint(960 - 640 - gap, 40)},
            {"past the right edge at the top edge: the top stays", QRect(400, 0, 640, 460), QPoint(960 - 640 - gap, 0)},
            {"past the bottom: up to the gap", QRect(100, 300, 640, 460), QPoint(100, 540 - 460 - gap)},
            {"past the left edge: in to the gap", QRect(-50, 40, 640, 460), QPoint(gap, 40)},
            {"a screen with less room than two gaps: centred", QRect(100, 40, 920, 300), QPoint(20, 40)},
            {"wider than the screen: at its left edge", QRect(100, 40, 1000, 300), QPoint(0, 40)},
    };
    for (const auto &[name, frame, expected] : cases) {
        SCOPED_TRACE(name);
        // The function needs a frame and an area and no window, so the arithmetic can be tested
        // without a screen.
        const QPoint at = Copilot::CopilotPanel::keptOnScreen(frame, screen);
        EXPECT_EQ(at, expected) << "a frame at " << frame.x() << "," << frame.y() << " of " << frame.width() << " by "
                                << frame.height() << " stands at " << at.x() << "," << at.y();
    }
}

// Follows a stop that is asked for too early down both paths: the view's own request, and the
// request another part of the program leaves in the model.
TEST_F(CopilotPanelTest, AStopUnderThirtySecondsAsksAndKeepRecordingCarriesOn)
{
    model->start(QUuid::createUuid());
    auto view = makeView();
    view->resize(640, 460);
    // No session is recording (nothing has lasted 30 s): the prompt. The stop is logged either way.
    const LogCapture log;
    // The capture above has to exist before this call, since the one line counted below is logged
    // during it.
    view->requestStop();
    EXPECT_EQ(log.texts().filter(QStringLiteral("Stopped from copilot")).size(), 1)
            << log.texts().join(u'\n').toStdString();
    EXPECT_TRUE(view->isShowingStopPrompt());
    view->cancelStopPrompt();
    EXPECT_FALSE(view->isShowingStopPrompt());
    // Cancelling the prompt must leave the session alone: the prompt goes, the recording stays.
    EXPECT_FALSE(model->status().isIdle());
    // The recordings model's stop request reaches the panel through the model.
    model->setPendingShortStop(true);
    EXPECT_TRUE(view->isShowingStopPrompt());
    // The view takes the request off the model as it shows the prompt, so one request asks once
    // and is not repeated when another view appears.
    EXPECT_FALSE(model->pendingShortStop());
}

// The stop prompt comes in growing from 96 % as it fades in over 0.18 s, and goes the same way back,
// taking no clicks while it goes; under reduced motion it comes and goes at once.
TEST_F(CopilotPanelTest, TheStopPromptGrowsInAndShrinksAwayWithAFade)
{
    model->start(QUuid::createUuid());
    auto view = makeView();
    view->resize(640, 460);
    view->show();
    // The prompt exists, hidden, before it is first needed, so the same pointer serves for its
    // coming and its going.
    auto *prompt = view->findChild<QWidget *>(QStringLiteral("stopPrompt"));
    ASSERT_TRUE(prompt);
    const double d = Copilot::MainView::stopPromptDuration;
    constexpr double frame = 1.0 / 60;
    // Works out the drawn scale from the effect's presence, which runs from 0 to 1: at 0 it is
    // 0.96, half-way 0.96 + 0.04 * 0.5 = 0.98, at 1 it is 1. Without an effect the widget is drawn
    // at its natural size, hence 1.0.
    const auto scaleOf = [&] {
        auto *effect = dynamic_cast<Motion::ScaleFadeEffect *>(prompt->graphicsEffect());
        return effect ? Copilot::MainView::stopPromptScale + (1 - Copilot::MainView::stopPromptScale) * effect->presence() : 1.0;
    };
    view->requestStop();
    ASSERT_TRUE(view->isShowingStopPrompt());
    EXPECT_TRUE(prompt->isVisible());
    // Nothing has been advanced yet, so this is the first frame: already on screen, but fully
    // transparent and at its smallest.
    EXPECT_EQ(Motion::opacity(prompt), 0.0);
    EXPECT_DOUBLE_EQ(scaleOf(), 0.96);
    scheduler.advance(d / 2);
    // Wide limits around the middle, so the test fails on a jump but not on another easing curve.
    EXPECT_GT(Motion::opacity(prompt), 0.2);
    EXPECT_LT(Motion::opacity(prompt), 0.8);
    EXPECT_GT(scaleOf(), 0.96);
    EXPECT_LT(scaleOf(), 1.0);
    scheduler.advance(d / 2 + frame);
    EXPECT_EQ(Motion::opacity(prompt), 1.0);
    // The effect is taken off once the motion is over. While a widget has a graphics effect, Qt
    // draws it through an intermediate picture on each repaint.
    EXPECT_FALSE(prompt->graphicsEffect()) << "the prompt at rest is drawn as it is";
    EXPECT_FALSE(prompt->testAttribute(Qt::WA_TransparentForMouseEvents));

    view->cancelStopPrompt();
    // The state changes at once while the widget remains for its fade. Code that asks whether the
    // prompt is up gets the answer the user has already given.
    EXPECT_FALSE(view->isShowingStopPrompt());
    EXPECT_TRUE(prompt->isVisible()) << "the prompt left without its fade";
    // During the fade the prompt's buttons are still drawn under the pointer, so a second click
    // would answer a question that is closed. Letting the mouse through prevents that.
    EXPECT_TRUE(prompt->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a going prompt still takes clicks";
    scheduler.advance(d / 2);
    EXPECT_GT(Motion::opacity(prompt), 0.2);
    EXPECT_LT(Motion::opacity(prompt), 0.8);
    scheduler.advance(d / 2 + frame);
    // The end of the fade has to hide the widget and not just leave it transparent, or it would go
    // on lying over the panel.
    EXPECT_TRUE(prompt->isHidden());

    // Switched on while the prompt is at rest, so that both changes below are made entirely
    // without motion.
    appearance.setReducedMotion(true);
    view->requestStop();
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(Motion::opacity(prompt), 1.0) << "reduced motion shows the prompt at once";
    view->cancelStopPrompt();
    EXPECT_TRUE(prompt->isHidden()) << "reduced motion hides the prompt at once";
}

// Runs the stop from the pill to each of its two answers and then compares the whole sequence of
// recorded events, in order.
TEST_F(CopilotPanelTest, AShortStopFromTheCollapsedPillExpandsThePanelAndRecordsThePromptsAnswers)
{
    model->start(QUuid::createUuid());
    Copilot::CopilotPanel panel(makeView().release());
    panel.show();
    // The panel is asked for the view it took over, since the test's own pointer was released into
    // it.
    auto *view = panel.findChild<Copilot::MainView *>();
    ASSERT_TRUE(view);
    ASSERT_EQ(panel.stage(), Copilot::CopilotPanel::Stage::collapsed);
    // Returns the action of each recorded prompt event in order and, on the way, checks the
    // properties they have in common. These are EXPECTs because a lambda with a return value
    // cannot use ASSERT. No recording is known here, so the events must carry no recording id.
    const auto actions = [this] {
        QStringList found;
        for (const QVariantMap &event : eventsNamed(QStringLiteral("app_recording"))) {
            EXPECT_EQ(event.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Short Recording Stop Prompt"));
            EXPECT_EQ(event.value(QStringLiteral("meta.introduced_in")).toString(), QStringLiteral("3.1.0"));
            EXPECT_EQ(event.value(QStringLiteral("feature")).toString(), QStringLiteral("recording_stop"));
            EXPECT_FALSE(event.contains(QStringLiteral("recording_id")));
            found.append(event.value(QStringLiteral("action")).toString());
        }
        return found;
    };
    // The recordings model's stop: the pill becomes the expanded panel, and the prompt fills it.
    model->setPendingShortStop(true);
    EXPECT_FALSE(model->pendingShortStop());
    EXPECT_EQ(model->status(), Copilot::Status::live(Copilot::ViewMode::expanded));
    EXPECT_EQ(panel.stage(), Copilot::CopilotPanel::Stage::expanded);
    // The prompt fades in (while the panel opens).
    ASSERT_TRUE(view->findChild<QWidget *>(QStringLiteral("stopPrompt")));
    // The prompt begins its fade while the panel is still growing, so at this moment it must not
    // be fully opaque.
    EXPECT_LT(Motion::opacity(view->findChild<QWidget *>(QStringLiteral("stopPrompt"))), 1.0);
    // Runs the panel's growth to its end. The layout may need turns of the event loop as well,
    // which is why the test then waits for the view's full height.
    scheduler.advance(Copilot::CopilotPanel::stageSeconds + 1.0 / 60);
    ASSERT_TRUE(waitFor([&] { return view->isShowingStopPrompt() && view->height() >= 460; }));
    auto *card = view->findChild<QWidget *>(QStringLiteral("stopPromptCard"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isVisible());
    // Centred in the panel, as wide as it allows up to 360.
    EXPECT_EQ(card->width(), 360);
    // The card's centre is mapped into the view before the two are compared, since the card's own
    // coordinates start at its parent.
    EXPECT_EQ(card->mapTo(view, card->rect().center()).x(), view->rect().center().x());
    // A button narrower than its text would cut the text off. The width of the text comes from the
    // button's own font, so this holds for whatever the label says.
    for (auto *button : card->findChildren<QPushButton *>())
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << qPrintable(button->text());
    // Long enough for the prompt's 0.18 s fade, so the picture below shows it at rest.
    scheduler.advance(0.5);
    EXPECT_EQ(Motion::opacity(view->findChild<QWidget *>(QStringLiteral("stopPrompt"))), 1.0);
    renderWidget(panel, QStringLiteral("copilot-short-stop-from-pill"));
    // The pointer leaving does not fold the panel up under the prompt.
    view->setHovering(true);
    view->setHovering(false);
    scheduler.advance(1.0);
    EXPECT_EQ(panel.stage(), Copilot::CopilotPanel::Stage::expanded);
    // The cancel button: the recording runs on in the expanded panel.
    QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("keepRecording")), Qt::LeftButton);
    EXPECT_FALSE(view->isShowingStopPrompt());
    EXPECT_EQ(model->status(), Copilot::Status::live(Copilot::ViewMode::expanded));
    // The stop button asks again; the discard answer is recorded as well, and once the stop it
    // queued has run the main window lets go of its sheet.
    int sheetCloses = 0;
    // Counts the notifications that tell the main window to let go. It is registered before the
    // stop is asked for, so none can be missed.
    const NotificationCenter::Observation closes = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("closeCopilotWindowShowMain"), nullptr, nullptr,
            [&sheetCloses](const Notification &) { ++sheetCloses; });
    view->requestStop();
    ASSERT_TRUE(view->isShowingStopPrompt());
    QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("discardRecording")), Qt::LeftButton);
    EXPECT_FALSE(view->isShowingStopPrompt());
    // The click only queues the stop. The main window is told after it has run, so at this point
    // the count is still 0.
    EXPECT_EQ(sheetCloses, 0) << "told before the queued stop ran";
    ASSERT_TRUE(waitFor([&] { return sheetCloses == 1; })) << "the discard did not go back to the main window";
    // Two questions and their answers: the model's request opened the prompt and it was cancelled,
    // then the stop button opened it again and it was submitted.
    EXPECT_EQ(actions(), (QStringList{QStringLiteral("open"), QStringLiteral("cancel"), QStringLiteral("open"),
                                      QStringLiteral("submit")}));
    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_recording"));
    // The stop button counts a recording it knows nothing of as 0 s; the model's request reports
    // a duration only when the model has one.
    EXPECT_EQ(events.at(2).value(QStringLiteral("duration")).toDouble(), 0.0);
}

// The request is made before there is any view to show it. The view has to look for a waiting
// request as it appears, and not just react to later changes.
TEST_F(CopilotPanelTest, ARequestWaitingWhenThePanelIsShownAsksAtOnce)
{
    model->start(QUuid::createUuid());
    model->setPendingShortStop(true);
    auto view = makeView();
    view->resize(640, 460);
    view->show();
    EXPECT_TRUE(view->isShowingStopPrompt());
    EXPECT_FALSE(model->pendingShortStop());
    // One event, so the request was not taken up twice, once as a change and once on showing.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_recording")).size(), 1);
}

// Follows the shake along the scheduler's time. The first one starts at 0; two more empty messages
// at 0.31 s have to wait until a second has passed since the first, and together give one more
// shake.
TEST_F(CopilotPanelTest, AnEmptyMessageShakesThePanelAtMostOncePerSecond)
{
    // Motion is allowed explicitly, because the shake is the thing under test. The guard puts the
    // provider back whichever way the test ends.
    WindowAdditions::setReducedMotionProvider([] { return false; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider({}); });
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    Copilot::CopilotPanel panel(makeView().release());
    panel.show();
    auto *view = panel.findChild<Copilot::MainView *>();
    ASSERT_TRUE(view);
    // Spaces and a line break count as nothing to send, so this text is treated like an empty
    // composer.
    composerOf(&*view)->setText(QStringLiteral("  \n "));
    composerOf(&*view)->submit();
    // Advancing by nothing still runs the work that is due at this very moment, and the shake
    // starts in it.
    scheduler.advance(0.0);
    EXPECT_TRUE(WindowAdditions::isShaking(&panel));
    // Just longer than one shake, so the window is at rest again.
    scheduler.advance(0.31);
    EXPECT_FALSE(WindowAdditions::isShaking(&panel));
    // Two more within the second: one shake, once the second has passed.
    composerOf(&*view)->submit();
    composerOf(&*view)->submit();
    // The time is now 0.81 s, which is within the second after the first shake, so the window must
    // keep still.
    scheduler.advance(0.5);
    EXPECT_FALSE(WindowAdditions::isShaking(&panel));
    // Now 1.36 s: the second is over and the delayed shake is running.
    scheduler.advance(0.55);
    EXPECT_TRUE(WindowAdditions::isShaking(&panel));
    scheduler.advance(0.31);
    EXPECT_FALSE(WindowAdditions::isShaking(&panel));
    // Two more seconds without a message. If the two submits had each queued a shake, the second
    // would come in this time.
    scheduler.advance(2.0);
    EXPECT_FALSE(WindowAdditions::isShaking(&panel));
    // Each of the three empty submits is recorded, although the window shook only twice. The limit
    // applies to the motion and not to the events.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_chat")).size(), 3);
}

// Tests the limit of 2000 from both sides, first with plain letters and then with characters that
// take several code units each.
TEST_F(CopilotPanelTest, ATooLongMessageStaysInTheComposerAndOneOfTheLimitIsSent)
{
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    auto view = makeView();
    composerOf(&*view)->setText(QString(2001, u'x'));
    composerOf(&*view)->submit();
    // A refused message must not be lost: the text stays where the user can shorten it, and
    // nothing is queued for sending.
    EXPECT_EQ(view->composerText().size(), 2001);
    EXPECT_TRUE(model->copilotChatModel()->pendingMessages().isEmpty());
    composerOf(&*view)->setText(QString(2000, u'y'));
    composerOf(&*view)->submit();
    EXPECT_TRUE(view->composerText().isEmpty());
    // The sent message waits in the chat model as pending, so its count shows what was accepted
    // without needing a server's reply.
    EXPECT_EQ(model->copilotChatModel()->pendingMessages().size(), 1);
    // Characters as the user sees them: 2000 emoji are within the limit, 2001 are not.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB");
    composerOf(&*view)->setText(emoji.repeated(2001));
    composerOf(&*view)->submit();
    EXPECT_FALSE(view->composerText().isEmpty());
    composerOf(&*view)->setText(emoji.repeated(2000));
    composerOf(&*view)->submit();
    EXPECT_TRUE(view->composerText().isEmpty());
    // Two in all: the 2000 letters and the 2000 emoji. The two messages of 2001 added nothing.
    EXPECT_EQ(model->copilotChatModel()->pendingMessages().size(), 2);
    // The drafts are the model's: the notes tab has its own.
    view->setTab(NotchTab::notes);
    // Typed into the same composer widget but while the notes tab is chosen. Changing the tab must
    // put this text aside under its own mode and bring back the other draft, which is empty
    // because its message was sent.
    composerOf(&*view)->setText(QStringLiteral("Budget agreed"));
    view->setTab(NotchTab::ask);
    EXPECT_EQ(model->noteTakerDraft(), QStringLiteral("Budget agreed"));
    EXPECT_TRUE(view->composerText().isEmpty());
}

// Mostly makes pictures to look at; its few checks guard against pictures of the wrong state. Each
// theme gets a session of its own.
TEST_F(CopilotPanelTest, DrawnInLightAndDark)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        model->start(QUuid::createUuid());
        // 905 seconds is a little over 15 minutes, so the pill's clock shows minutes and seconds
        // with two digits each.
        setElapsed(905);
        {
            auto pill = makeView();
            pill->resize(125, 48);
            pill->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(pill.get(), test::kHangGuardMs));
            // Wherever the pointer is (an earlier test may have moved it): on the pill, then away;
            // the glow shows.
            pill->setHovering(true);
            pill->setHovering(false);
            // Asks whether the glow was hidden on purpose, which does not depend on the windows
            // above it being visible.
            EXPECT_TRUE(!pill->findChild<Copilot::GradientGlow *>()->isHidden());
            const QImage image = renderWidget(*pill, QStringLiteral("copilot-collapsed-%1").arg(theme));
            EXPECT_FALSE(image.isNull());
        }
        // The pill's view was destroyed at the end of its block, so the toggle finds no view on
        // screen that would have to animate.
        model->toggleViewMode();
        Chat::CopilotViewModel *chat = model->copilotChatModel();
        chat->addMessage(Chat::UserMessage::typed(QStringLiteral("What did we decide about the launch date?"),
                                                  QStringLiteral("ask_ai")));
        chat->addMessage(Chat::AssistantMessage::notice(
                QStringLiteral("You agreed to move the launch to 14 May, once the beta feedback is in. <b>Ana</b> "
                               "will send the plan.")));
        // Each tab gets a new view, so nothing of the tab drawn before, such as rows still fading
        // out, can show in the picture.
        for (const NotchTab tab : {NotchTab::ask, NotchTab::notes, NotchTab::prep}) {
            auto view = makeView();
            view->setTab(tab);
            if (tab == NotchTab::prep)
                view->setPrepNote(QStringLiteral("Goals for today\n- [x] Review the beta numbers\n- [ ] Agree the date"));
            view->resize(640, 460);
            view->show();
            QCoreApplication::processEvents();
            renderWidget(*view, QStringLiteral("copilot-expanded-%1-%2").arg(Copilot::NotchHost::modeId(tab), theme));
        }
        {
            auto view = makeView();
            view->resize(640, 460);
            view->show();
            // Asked on a shown view, so the prompt animates. The half second after it covers its
            // fade of 0.18 s.
            view->requestStop();
            scheduler.advance(0.5);
            QCoreApplication::processEvents();
            renderWidget(*view, QStringLiteral("copilot-short-stop-%1").arg(theme));
        }
        // Ends the session, so that the second theme does not start on top of the first one's
        // messages.
        model->sessionStopped();
    }
}

// A mode shows a question asked in it together with the answers up to the next question. Messages
// before the first question and exchanges without a mode appear in each mode tested, and the
// system message in none.
TEST(CopilotPanelMessages, EachModeShowsItsOwnExchangesAndQuestionsWithoutAMode)
{
    using namespace Chat;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Uses the text as the id too, which gives each answer an id of its own.
    const auto answer = [&](const char *text) {
        return std::make_shared<AssistantMessage>(QString::fromLatin1(text), QString::fromLatin1(text), now, std::nullopt);
    };
    const ChatMessagePtr welcome = answer("welcome");
    const ChatMessagePtr system = std::make_shared<SystemMessage>(QStringLiteral("s"), QStringLiteral("s"), now, std::nullopt);
    const ChatMessagePtr ask = UserMessage::typed(QStringLiteral("q1"), QStringLiteral("ask_ai"));
    const ChatMessagePtr askAnswer = answer("a1");
    const ChatMessagePtr note = UserMessage::typed(QStringLiteral("q2"), QStringLiteral("note_taker"));
    const ChatMessagePtr noteAnswer = answer("a2");
    // Typed without a mode. Its exchange has to appear in both modes and in prep as well, where no
    // question of its own was asked.
    const ChatMessagePtr plain = UserMessage::typed(QStringLiteral("q3"));
    const ChatMessagePtr plainAnswer = answer("a3");
    // The order carries meaning: an answer does not name its question, it belongs to the last one
    // before it. Moving "a1" behind "q2" would move it into the other mode.
    const QList<ChatMessagePtr> chat{welcome, system, ask, askAnswer, note, noteAnswer, plain, plainAnswer};
    using Copilot::MainView;
    EXPECT_EQ(MainView::visibleMessages(chat, QStringLiteral("ask_ai")),
              (QList<ChatMessagePtr>{welcome, ask, askAnswer, plain, plainAnswer}));
    EXPECT_EQ(MainView::visibleMessages(chat, QStringLiteral("note_taker")),
              (QList<ChatMessagePtr>{welcome, note, noteAnswer, plain, plainAnswer}));
    // No question was asked in prep, so what remains is what belongs to no mode: the welcome and
    // the plain exchange.
    EXPECT_EQ(MainView::visibleMessages(chat, QStringLiteral("prep")), (QList<ChatMessagePtr>{welcome, plain, plainAnswer}));
    EXPECT_TRUE(MainView::visibleMessages({system}, QStringLiteral("ask_ai")).isEmpty());
}

// An answer's chips: the app font at 11, each led by its button's symbol unless its title carries
// an emoji of its own.
TEST_F(CopilotPanelTest, AnAnswersChipsShowTheirSymbolUnlessTheTitleHasAnEmoji)
{
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    // The three buttons cover the three possibilities: a symbol and a plain title, a symbol and a
    // title with an emoji, and no symbol at all.
    Chat::Button plain{
            .id = QStringLiteral("/summary"), .kind = Chat::Button::Kind::command, .title = QStringLiteral("Summary")};
    plain.imageName = QStringLiteral("sparkles");
    Chat::Button emoji{.id = QStringLiteral("/email"),
                       .kind = Chat::Button::Kind::command,
                       .title = QStringLiteral("✉️ Email")};
    // The same symbol as the first button, so a missing icon on this chip can only be due to the
    // emoji in its title.
    emoji.imageName = QStringLiteral("sparkles");
    Chat::Button bare{
            .id = QStringLiteral("/tasks"), .kind = Chat::Button::Kind::command, .title = QStringLiteral("Tasks")};
    auto answer = std::make_shared<Chat::AssistantMessage>(QStringLiteral("m1"), QStringLiteral("Pick a command"),
                                                           QDateTime::currentDateTimeUtc(),
                                                           Chat::MessageData::withButtons({plain, emoji, bare}));
    model->copilotChatModel()->addMessage(answer);
    auto view = makeView();
    // Rows that were replaced are deleted later, by a posted event. Delivering those events now
    // keeps old chips out of the search below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Keyed by the title, because the order in which findChildren returns the chips is not what
    // matters here. Three distinct titles must give three entries.
    QHash<QString, QPushButton *> chips;
    for (QPushButton *chip : view->findChildren<QPushButton *>(QStringLiteral("copilotChip")))
        chips.insert(chip->text(), chip);
    ASSERT_EQ(chips.size(), 3);
    const struct
    {
        const char *title;
        bool hasSymbol;
    } cases[] = {{"Summary", true}, {"✉️ Email", false}, {"Tasks", false}};
    for (const auto &c : cases) {
        QPushButton *chip = chips.value(QString::fromUtf8(c.title));
        ASSERT_TRUE(chip) << c.title;
        EXPECT_EQ(!chip->icon().isNull(), c.hasSymbol) << c.title;
        // QFont gives -1 for whichever of point and pixel size was not set, so the larger of the
        // two is the size really in use.
        EXPECT_EQ(std::max(chip->font().pointSizeF(), qreal(chip->font().pixelSize())), 11) << c.title;
        EXPECT_EQ(chip->font().weight(), QFont::Normal) << c.title;
    }
}

// A category chip carries its children with it. Clicking it shows them in place of the first
// level, without asking the server.
TEST_F(CopilotPanelTest, AnAnswersChipsOpenTheirCategoryAndComeBack)
{
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    // The ampersand is there on purpose. A button takes a single one as the mark of a shortcut
    // letter and does not draw it, so the chip has to double it.
    Chat::Button summary{.id = QStringLiteral("/summary"), .kind = Chat::Button::Kind::command, .title = QStringLiteral("Summary & next steps")};
    Chat::Button category{.id = QStringLiteral("Write"), .kind = Chat::Button::Kind::category, .title = QStringLiteral("Write")};
    category.children = {summary};
    auto answer = std::make_shared<Chat::AssistantMessage>(QStringLiteral("m1"), QStringLiteral("Pick a command"),
                                                           QDateTime::currentDateTimeUtc(),
                                                           Chat::MessageData::withButtons({category}));
    model->copilotChatModel()->addMessage(answer);
    auto view = makeView();
    // Leaves hidden chips out, so the list is what the user could click at that moment.
    const auto chipTitles = [&] {
        QStringList titles;
        for (QPushButton *chip : view->findChildren<QPushButton *>(QStringLiteral("copilotChip")))
            if (!chip->isHidden())
                titles.append(chip->text());
        return titles;
    };
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(chipTitles(), QStringList{QStringLiteral("Write")});
    view->findChildren<QPushButton *>(QStringLiteral("copilotChip")).first()->click();
    // The chips of the level just left are deleted through posted events; they are cleared here
    // before the new level is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Checks that the child is among the chips and not that it is alone, so other chips on the
    // opened level do not matter.
    EXPECT_TRUE(chipTitles().contains(QStringLiteral("Summary && next steps"))) << qPrintable(chipTitles().join(u','));
}

// The chat's messages: the user's in a box on the right, the assistant's open on the left with its
// Markdown drawn, a streaming answer without text yet as the thinking indicator; the pointer over a
// message that is not streaming shows its copy button (which copies the text as it came) and its time.
TEST_F(CopilotPanelTest, ChatBubblesDrawMarkdownAndOfferCopyAndTimeUnderThePointer)
{
    model->start(QUuid::createUuid());
    // The toggle would fold a panel that is already expanded, so it is made only when it is
    // needed.
    if (model->status() != Copilot::Status::live(Copilot::ViewMode::expanded))
        model->toggleViewMode();
    Chat::CopilotViewModel *chat = model->copilotChatModel();
    // Two minutes back, so the time shown under the message is that of an older message and not of
    // one just sent.
    const QDateTime sent = QDateTime::currentDateTime().addSecs(-120);
    // The question and the answer both hold Markdown marks. Only the answer's may be turned into
    // formatting, and the pair shows the difference.
    auto question
            = std::make_shared<Chat::UserMessage>(QStringLiteral("u1"), QStringLiteral("What was **agreed**?"), sent);
    auto reply = std::make_shared<Chat::AssistantMessage>(QStringLiteral("a1"),
                                                          QStringLiteral("The **budget** passed."), sent, std::nullopt);
    auto streaming = std::make_shared<Chat::StreamingMessage>(QStringLiteral("s1"), sent);
    chat->setMessages({question, reply, streaming});
    auto view = makeView();
    view->setTab(NotchTab::ask);
    view->resize(640, 460);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
    // One bubble for each message. The list comes in no promised order, so the bubbles are told
    // apart by what they hold.
    const QList<QWidget *> bubbles = view->findChildren<QWidget *>(QStringLiteral("copilotChatBubble"));
    ASSERT_EQ(bubbles.size(), 3);
    // Gives an empty string when the bubble has no text view or keeps it hidden, which is how a
    // streaming answer without any text looks.
    const auto textOf = [](QWidget *bubble) {
        auto *text = bubble->findChild<AttributedTextView *>(QStringLiteral("copilotBubbleText"));
        return text && text->isVisibleTo(bubble) ? text->toPlainText() : QString();
    };
    QWidget *mine = nullptr;
    QWidget *answer = nullptr;
    QWidget *pending = nullptr;
    // The user's bubble is known by its box. Of the other two, the one without visible text is the
    // answer still streaming. This sorting has to happen before the streaming message gets text,
    // or it would no longer be told from the finished one.
    for (QWidget *bubble : bubbles) {
        if (bubble->findChild<QWidget *>(QStringLiteral("copilotUserBox")))
            mine = bubble;
        else if (textOf(bubble).isEmpty())
            pending = bubble;
        else
            answer = bubble;
    }
    ASSERT_TRUE(mine && answer && pending);
    EXPECT_EQ(textOf(mine), QStringLiteral("What was **agreed**?")) << "the user's text is shown as written";
    EXPECT_EQ(textOf(answer), QStringLiteral("The budget passed.")) << "the answer's Markdown is not drawn";
    auto *thinking = pending->findChild<Chat::ThinkingIndicator *>();
    ASSERT_TRUE(thinking);
    EXPECT_TRUE(thinking->isVisibleTo(pending)) << "a streaming answer without text shows no thinking indicator";
    EXPECT_FALSE(mine->findChild<Chat::ThinkingIndicator *>());
    // The message is changed and not replaced, so the same bubble has to follow: the indicator
    // goes and the text appears, with its Markdown drawn although more is still to come.
    streaming->update(QStringLiteral("The *first* words"));
    EXPECT_FALSE(thinking->isVisibleTo(pending));
    EXPECT_EQ(textOf(pending), QStringLiteral("The first words"));
    QCoreApplication::processEvents();
    // Lets the bubbles finish coming in, so the picture and the opacities below start from rest.
    scheduler.advance(1);
    renderWidget(*view, QStringLiteral("copilot-chat-bubbles"));

    // The pointer over the answer: its copy button and its time; away: gone.
    auto *actions = answer->findChild<QWidget *>(QStringLiteral("copilotBubbleActions"));
    ASSERT_TRUE(actions);
    QEvent away(QEvent::Leave);
    // Sent first because the real pointer may happen to rest where the answer was laid out. The
    // test then starts from a bubble without the pointer.
    QCoreApplication::sendEvent(answer, &away);
    EXPECT_FALSE(actions->isVisibleTo(answer));
    // The same spot in the widget's, the window's and the screen's coordinates, as Qt's enter
    // event asks for them. The events are sent directly and the real pointer is not moved.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), answer->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(answer, &enter);
    EXPECT_TRUE(actions->isVisibleTo(answer));
    const double rowFade = Copilot::MainView::hoverRowFadeSeconds;
    // Half of 0.12 s, so the row is visible and half-way through its fade.
    scheduler.advance(rowFade / 2);
    EXPECT_GT(Motion::opacity(actions), 0);
    EXPECT_LT(Motion::opacity(actions), 1) << "the row fades in over 0.12 s";
    scheduler.advance(rowFade / 2 + 1.0 / 60);
    EXPECT_EQ(Motion::opacity(actions), 1);
    auto *time = answer->findChild<QLabel *>(QStringLiteral("copilotBubbleTime"));
    ASSERT_TRUE(time);
    // Formatted against the shared clock, the one the view's timestamps are measured by here, so
    // the expected text does not depend on how long the test took.
    EXPECT_EQ(time->text(), Date::smartTimestamp(sent, Clock::shared().now()));
    // Known text in the clipboard first. Without it, a copy button that did nothing could pass on
    // the remains of an earlier copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    answer->findChild<QPushButton *>(QStringLiteral("copilotBubbleCopy"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("The **budget** passed."))
            << "not the text as it came";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(answer, &leave);
    scheduler.advance(rowFade / 2);
    // The row is caught in the middle of going. It must still be there, or the return of the
    // pointer below would test nothing.
    EXPECT_TRUE(actions->isVisibleTo(answer)) << "the row fades out rather than vanishing";
    EXPECT_LT(Motion::opacity(actions), 1);
    // Back before it has gone: it comes back, and stays.
    QCoreApplication::sendEvent(answer, &enter);
    // Long enough for the abandoned fade-out to have ended. If its end were not called off, it
    // would hide the row now, under the pointer.
    scheduler.advance(rowFade + 1.0 / 60);
    EXPECT_TRUE(actions->isVisibleTo(answer)) << "the pointer came back, the row went anyway";
    EXPECT_EQ(Motion::opacity(actions), 1);
    QCoreApplication::sendEvent(answer, &leave);
    // This time the fade-out is left to run and has to hide the row in the end.
    scheduler.advance(rowFade + 1.0 / 60);
    EXPECT_FALSE(actions->isVisibleTo(answer));
    // Replaced in the middle of the test, so the remaining enter and leave must act without any
    // step of the scheduler.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    QCoreApplication::sendEvent(answer, &enter);
    EXPECT_EQ(Motion::opacity(actions), 1) << "under reduced motion the row is there at once";
    QCoreApplication::sendEvent(answer, &leave);
    EXPECT_FALSE(actions->isVisibleTo(answer)) << "and gone at once";
    WindowAdditions::setReducedMotionProvider(nullptr);
    // A streaming answer offers nothing under the pointer.
    QEnterEvent enterPending(QPointF(5, 5), QPointF(5, 5), pending->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(pending, &enterPending);
    // The row exists in this bubble as in the others and merely stays hidden. Its text is still
    // growing, so there is nothing finished to copy.
    EXPECT_FALSE(pending->findChild<QWidget *>(QStringLiteral("copilotBubbleActions"))->isVisibleTo(pending));
    view->hide();
}

// An answer's chips are part of its message: under its text, 4 below it, and the pointer's row
// (copy and time) under the chips; an answer without chips has no room kept for them.
TEST_F(CopilotPanelTest, AnAnswersChipsStandUnderItsTextAboveThePointersRow)
{
    model->start(QUuid::createUuid());
    if (model->status() != Copilot::Status::live(Copilot::ViewMode::expanded))
        model->toggleViewMode();
    // One chip is enough, since the test is about where the chips stand and not how they are
    // arranged.
    Chat::Button summary{
            .id = QStringLiteral("/summary"), .kind = Chat::Button::Kind::command, .title = QStringLiteral("Summary")};
    const QDateTime sent = QDateTime::currentDateTimeUtc();
    auto withChips = std::make_shared<Chat::AssistantMessage>(QStringLiteral("a1"), QStringLiteral("Pick one"), sent,
                                                              Chat::MessageData::withButtons({summary}));
    // This answer has message data, but its list of buttons is empty. That must look the same as
    // having no data: no container for the chips and no gap.
    auto noChips = std::make_shared<Chat::AssistantMessage>(QStringLiteral("a2"), QStringLiteral("Plain answer"), sent,
                                                            Chat::MessageData::withButtons({}));
    model->copilotChatModel()->setMessages({withChips, noChips});
    auto view = makeView();
    view->setTab(NotchTab::ask);
    view->resize(640, 460);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
    QCoreApplication::processEvents();
    scheduler.advance(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *first = nullptr;
    QWidget *second = nullptr;
    // Bubbles that are not visible are skipped, so a row that is on its way out is not taken for
    // one of the two.
    for (QWidget *bubble : view->findChildren<QWidget *>(QStringLiteral("copilotChatBubble"))) {
        if (!bubble->isVisibleTo(view.get()))
            continue;
        const QString text
                = bubble->findChild<AttributedTextView *>(QStringLiteral("copilotBubbleText"))->toPlainText();
        (text == QStringLiteral("Pick one") ? first : second) = bubble;
    }
    ASSERT_TRUE(first && second);
    // The missing container is what proves that no room is kept, as an empty one could still add
    // its spacing to the layout.
    EXPECT_FALSE(second->findChild<QWidget *>(QStringLiteral("copilotBubbleChips"))) << "room kept for no chips";

    QPushButton *chip = first->findChild<QPushButton *>(QStringLiteral("copilotChip"));
    ASSERT_TRUE(chip) << "the chips are not in their message's row";
    // Puts the pointer on the message so that the row of actions takes its place in the layout;
    // hidden, it would have no position to compare.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), first->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(first, &enter);
    auto *actions = first->findChild<QWidget *>(QStringLiteral("copilotBubbleActions"));
    ASSERT_TRUE(actions && actions->isVisibleTo(first));
    // Makes the layout place its children now. Otherwise the positions read below could still be
    // those from before the row appeared.
    first->layout()->activate();
    auto *text = first->findChild<AttributedTextView *>(QStringLiteral("copilotBubbleText"));
    // All edges are mapped into the bubble, because the text, the chip and the row of actions may
    // have different parents.
    const int textBottom = text->mapTo(first, QPoint(0, text->height())).y();
    const int chipTop = chip->mapTo(first, QPoint(0, 0)).y();
    const int chipBottom = chip->mapTo(first, QPoint(0, chip->height())).y();
    const int actionsTop = actions->mapTo(first, QPoint(0, 0)).y();
    // The 8 has two parts, as the message says, so a change to either the chips' margin or the
    // stack's spacing shows up here.
    EXPECT_EQ(chipTop - textBottom, 8) << "the chips stand 4 plus the stack's 4 under the text";
    EXPECT_GE(actionsTop, chipBottom) << "the pointer's row is above the chips";
    renderWidget(*view, QStringLiteral("copilot-chat-chips"));
    view->hide();
}

// Adds a message and then removes another, once with motion and once without. A row that stays
// must remain the very same widget, and a row that goes must really be destroyed.
TEST_F(CopilotPanelTest, MessagesFadeInAndOutWhileTheRowsThatStayAreKept)
{
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    const auto answer = [](const char *id, const char *text) {
        return std::make_shared<Chat::AssistantMessage>(QString::fromUtf8(id), QString::fromUtf8(text),
                                                        QDateTime::currentDateTimeUtc(), std::nullopt);
    };
    // The chat model is the same in both rounds, so each begins by setting its messages back to
    // the single first answer.
    for (const bool reduced : {false, true}) {
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        Chat::CopilotViewModel *chat = model->copilotChatModel();
        chat->setMessages({answer("m1", "First answer")});
        auto view = makeView();
        view->resize(640, 400);
        view->show();
        // The row that shows a text (its bubble's parent), not one on its way out (which lets the
        // clicks through).
        const auto row = [&](const QString &text) -> QWidget * {
            // A row on its way out keeps its text for a moment, so the text alone would find it.
            // Its letting the mouse through marks it as leaving, and it is passed over.
            for (QWidget *bubble : view->findChildren<QWidget *>(QStringLiteral("copilotChatBubble"))) {
                auto *shown = bubble->findChild<AttributedTextView *>(QStringLiteral("copilotBubbleText"));
                if (shown && shown->toPlainText() == text && !shown->isHidden()
                    && !bubble->testAttribute(Qt::WA_TransparentForMouseEvents))
                    return bubble;
            }
            return nullptr;
        };
        // The panel opens with its messages in place.
        QPointer<QWidget> first = row(QStringLiteral("First answer"));
        ASSERT_TRUE(first);
        EXPECT_EQ(Motion::opacity(first), 1.0);
        // Without a limit on its height the row is not in the middle of opening: what is there
        // when the panel appears does not animate.
        EXPECT_EQ(first->maximumHeight(), QWIDGETSIZE_MAX);
        // Kept in a variable because the same message is handed in again when the first one is
        // removed, and the view has to recognise it.
        const auto m2 = answer("m2", "Second answer");
        chat->addMessage(m2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The same widget as before and not a new one with the same text. Building the rows again
        // would lose their state and make them all fade in.
        EXPECT_EQ(row(QStringLiteral("First answer")), first.data());
        QWidget *second = row(QStringLiteral("Second answer"));
        ASSERT_TRUE(second);
        if (reduced) {
            EXPECT_EQ(Motion::opacity(second), 1.0);
        } else {
            // Some way into the fade; with the 0.1 s that follows, 0.16 s have passed and the row
            // has to be fully there.
            scheduler.advance(0.06);
            EXPECT_GT(Motion::opacity(second), 0.0);
            EXPECT_LT(Motion::opacity(second), 1.0);
            scheduler.advance(0.1);
            EXPECT_EQ(Motion::opacity(second), 1.0);
        }
        // The first answer is missing from this list, so its row leaves while the second one's
        // stays.
        chat->setMessages({m2});
        EXPECT_EQ(row(QStringLiteral("Second answer")), second);
        if (!reduced) {
            ASSERT_TRUE(first);
            // The leaving row still lies in the list, so it has to let clicks through to whatever
            // is moving into its place.
            EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents)) << "on its way out";
            scheduler.advance(0.06);
            EXPECT_LT(Motion::opacity(first), 1.0);
            scheduler.advance(0.1);
        }
        // The finished fade deletes the row through a posted event. It has to be delivered before
        // the pointer can be seen to be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(first);
    }
    WindowAdditions::setReducedMotionProvider(nullptr);
}

// Checks how the items of a prep note are shown, and then that a tick rewrites just its own mark
// in the Markdown and leaves the other lines as they are.
TEST_F(CopilotPanelTest, TickingAPrepItemEditsTheMeetingsNote)
{
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    auto view = makeView();
    view->setTab(NotchTab::prep);
    // A heading, an item without text, an open item and a done one. The blank item is not in the
    // list below, but it still takes a place in the numbering.
    view->setPrepNote(QStringLiteral("Goals\n- [ ] \n- [ ] Review the numbers\n- [x] Agree the date"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A ticked item reads as done: muted and struck through.
    for (const auto &[text, done] : {std::pair{"Review the numbers", false}, std::pair{"Agree the date", true}}) {
        // The checkboxes carry no names, so each is found by its text. The loop keeps the match
        // and passes over the others.
        QCheckBox *box = nullptr;
        for (QCheckBox *candidate : view->findChildren<QCheckBox *>())
            box = candidate->text() == QString::fromLatin1(text) ? candidate : box;
        ASSERT_TRUE(box) << text;
        EXPECT_EQ(box->isChecked(), done) << text;
        // The strike and the muted colour are read from the font and palette of the box itself, so
        // each has to be set for this item and not for the whole list.
        EXPECT_EQ(box->font().strikeOut(), done) << text;
        EXPECT_EQ(box->palette().color(QPalette::WindowText),
                  paletteColor(done ? ColorToken::textMuted : ColorToken::text))
                << text;
    }
    // Records the full text sent with each edit, since the note is saved as a whole.
    QStringList edits;
    QObject::connect(view.get(), &Copilot::MainView::prepNoteEdited, [&](const QString &markdown) { edits.append(markdown); });
    // The blank item counts: "Review the numbers" is item 1.
    view->togglePrepItem(1);
    // Item 2 is the one already ticked, so this takes its tick away. The expected text holds both
    // edits, which shows that the second was made on the result of the first.
    view->togglePrepItem(2);
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits.last(), QStringLiteral("Goals\n- [ ] \n- [x] Review the numbers\n- [ ] Agree the date"));
    EXPECT_EQ(view->prepNote(), edits.last());
    // There are three items, 0 to 2. A number beyond them is ignored: no edit is sent and the note
    // is left alone.
    view->togglePrepItem(7);
    EXPECT_EQ(edits.size(), 2);
}

// Tests the glow's arithmetic without a window: its colour stops, its angle at a given time, and
// in which states it shows with which corner radius.
TEST(CopilotGlow, ItsStopsItsTurnAndWhenItShows)
{
    using Copilot::GradientGlow;
    const QGradientStops &stops = GradientGlow::gradientStops();
    ASSERT_EQ(stops.size(), 11);
    EXPECT_DOUBLE_EQ(stops.first().first, 0.0);
    EXPECT_DOUBLE_EQ(stops.last().first, 1.0);
    EXPECT_EQ(stops.at(2).second, QColor::fromRgbF(0.35f, 0.5f, 1.0f));
    EXPECT_NEAR(stops.at(7).second.alphaF(), 1.0, 1e-6);
    // Two neighbouring stops, one faint and one opaque, so the ring has a rise here and not an
    // even band.
    EXPECT_NEAR(stops.at(6).second.alphaF(), 0.3, 0.01);
    // The positions must grow strictly, because a gradient is built from stops in order and two at
    // one place would make a hard edge.
    for (qsizetype index = 1; index < stops.size(); ++index)
        EXPECT_GT(stops.at(index).first, stops.at(index - 1).first);
    // A full turn takes 4 s, so one second is 90 degrees and 3.5 s are 315. At 4 s and at 8 s the
    // angle is 0 again and not 360 or 720, so it does not grow with the running time.
    const std::pair<double, double> angles[] = {{0, 0}, {4, 0}, {8, 0}, {1, 90}, {3.5, 315}};
    for (const auto &[seconds, degrees] : angles)
        EXPECT_NEAR(GradientGlow::angle(seconds), degrees, 1e-9) << seconds;
    const Copilot::Status collapsed = Copilot::Status::live(Copilot::ViewMode::collapsed);
    const Copilot::Status expanded = Copilot::Status::live(Copilot::ViewMode::expanded);
    // A status made without any values is the idle one.
    const Copilot::Status idle{};
    EXPECT_FALSE(GradientGlow::isShown(expanded, false, false));
    EXPECT_EQ(GradientGlow::cornerRadius(expanded), 22);
    EXPECT_TRUE(GradientGlow::isShown(collapsed, false, false));
    EXPECT_EQ(GradientGlow::cornerRadius(collapsed), 24);
    EXPECT_TRUE(GradientGlow::isShown(idle, false, false));
    EXPECT_EQ(GradientGlow::cornerRadius(idle), 24);
    // Either of the two flags is enough to hide the glow around a collapsed pill, although the
    // status alone would show it.
    EXPECT_FALSE(GradientGlow::isShown(collapsed, true, false));
    EXPECT_FALSE(GradientGlow::isShown(collapsed, false, true));
}

// On screen the gradient runs clockwise from its start, and the start turns clockwise: a quarter
// turn after the clock's origin the blue lobe has moved from the lower right to the lower left.
TEST(CopilotGlow, ItsLobesRunAndTurnClockwise)
{
    struct Case
    {
        double seconds;
        double blueDegrees; // where the blue lobe peaks, clockwise from the right
        double violetDegrees; // where the violet lobe peaks
    };
    // Each case adds 90 degrees per second to the resting peaks. After 3.5 s that is 315: 64.8 +
    // 315 = 379.8, or 19.8 after a full turn, and 244.8 + 315 = 559.8, or 199.8.
    const Case cases[] = {{0, 64.8, 244.8}, {1, 154.8, 334.8}, {3.5, 19.8, 199.8}};
    for (const Case &c : cases) {
        // An odd size, so that there is a middle pixel and the gradient's centre at 100.5 lies in
        // the middle of it.
        QImage image(201, 201, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            // The painter lives in a block of its own, because it has to have finished before the
            // pixels are read.
            QPainter painter(&image);
            painter.fillRect(image.rect(), Copilot::GradientGlow::frameGradient(QPointF(100.5, 100.5), c.seconds));
        }
        // Reads the pixel at an angle, 80 out from the centre. The y axis of an image points down,
        // so with plain sine and cosine a growing angle runs clockwise on the screen.
        const auto sample = [&image](double degrees) {
            const double radians = degrees * M_PI / 180.0;
            return image.pixelColor(QPoint(int(100.5 + 80 * std::cos(radians)), int(100.5 + 80 * std::sin(radians))));
        };
        const QColor blue = sample(c.blueDegrees);
        const QColor violet = sample(c.violetDegrees);
        EXPECT_GT(blue.alphaF(), 0.9) << "blue peak at " << c.blueDegrees << " degrees after " << c.seconds << " s";
        // Compares two channels and not exact colours: blue has more green than red in it and
        // violet the other way round, which holds in spite of rounding in the gradient.
        EXPECT_GT(blue.greenF(), blue.redF()) << "expected the blue lobe after " << c.seconds << " s";
        EXPECT_GT(violet.alphaF(), 0.9) << "violet peak at " << c.violetDegrees << " degrees after " << c.seconds
                                        << " s";
        EXPECT_GT(violet.redF(), violet.greenF()) << "expected the violet lobe after " << c.seconds << " s";
        // Mirrored (anticlockwise) the peak would sit across the horizontal axis, in a clear gap.
        EXPECT_LT(sample(-c.blueDegrees).alphaF(), 0.5)
                << "the blue lobe also shows mirrored after " << c.seconds << " s";
    }
}

// Follows the glow through what hides it, the pointer and the expanded panel, and then looks at
// the shape it keeps while hidden.
TEST_F(CopilotPanelTest, TheCollapsedPillGlowsUntilThePointerIsOnIt)
{
    auto pill = showRecordingPill();
    ASSERT_TRUE(pill->findChild<Copilot::GradientGlow *>());
    EXPECT_TRUE(!pill->findChild<Copilot::GradientGlow *>()->isHidden());
    // The glow lies over the pill and its buttons. If it did not let the mouse through, nothing on
    // the pill could be clicked.
    EXPECT_TRUE(pill->findChild<Copilot::GradientGlow *>()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Hiding is a fade: the glow is gone once it has run.
    pill->setHovering(true);
    scheduler.advance(Copilot::GradientGlow::fadeSeconds);
    EXPECT_FALSE(!pill->findChild<Copilot::GradientGlow *>()->isHidden());
    pill->setHovering(false);
    // Coming back has no delay: the glow counts as shown as soon as the pointer leaves, and fades
    // in from there.
    EXPECT_TRUE(!pill->findChild<Copilot::GradientGlow *>()->isHidden());
    model->toggleViewMode();
    scheduler.advance(Copilot::GradientGlow::fadeSeconds);
    EXPECT_FALSE(!pill->findChild<Copilot::GradientGlow *>()->isHidden());
    // The ring the glow cuts its window to follows the expanded panel's corners.
    const auto ringOf = [&](double radius) {
        Copilot::GradientGlow reference;
        reference.resize(pill->findChild<Copilot::GradientGlow *>()->size());
        reference.setGlow(radius == 24 ? 22 : 24, false);
        reference.setGlow(radius, false);
        return reference.mask();
    };
    // The mask is read while the glow is hidden. It has to have followed the change to the
    // expanded panel all the same.
    const QRegion ring = pill->findChild<Copilot::GradientGlow *>()->mask();
    EXPECT_FALSE(ring.isEmpty()) << "the glow keeps a ring to draw in";
    EXPECT_EQ(ring, ringOf(22)) << "the ring has the expanded panel's 22-point corners";
    EXPECT_NE(ring, ringOf(24)) << "the ring has not kept the collapsed pill's 24-point corners";
}

// The glow fades out over 0.4 s when the pointer comes on the pill, and is gone only then; it
// shows again at once, fading in, when the pointer leaves.
TEST_F(CopilotPanelTest, TheGlowFadesOutAndIn)
{
    // The fades are the subject here, so motion is allowed whatever the system's setting is.
    WindowAdditions::setReducedMotionProvider([] { return false; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider({}); });
    auto pill = showRecordingPill();
    // Lets the fade-in from showing the pill run out, so the fade-out below starts from the full
    // glow and takes its whole 0.4 s.
    scheduler.advance(Copilot::GradientGlow::fadeSeconds + 0.1);
    Copilot::GradientGlow *glow = pill->findChild<Copilot::GradientGlow *>();
    ASSERT_TRUE(glow && !glow->isHidden()) << "expected the glow to show around the pill";
    pill->setHovering(true);
    EXPECT_FALSE(glow->isHidden()) << "expected the glow to fade out, not vanish";
    // 0.3 s is still inside the fade. The 0.15 s that follow make 0.45 s, which is past its end.
    scheduler.advance(0.3);
    EXPECT_FALSE(glow->isHidden()) << "expected the glow still fading 0.3 s after the pointer came";
    scheduler.advance(0.15);
    EXPECT_TRUE(glow->isHidden()) << "expected the glow gone once its 0.4 s fade ended";
    pill->setHovering(false);
    EXPECT_FALSE(glow->isHidden()) << "expected the glow to fade in as the pointer left";
}

// The glow's frames repaint the glow alone, in its band, over a copy of the pill beneath it: the
// pill and its buttons are not painted again at every frame.
TEST_F(CopilotPanelTest, TheGlowsFramesRepaintTheGlowAlone)
{
    auto pill = showRecordingPill();
    Copilot::GradientGlow *glow = pill->findChild<Copilot::GradientGlow *>();
    ASSERT_TRUE(glow && !glow->isHidden());
    // The pill is 125 by 48, so this rectangle is the pill less 2 on each side. The band has to
    // reach around the whole outline, while the next check wants the middle left open.
    EXPECT_TRUE(glow->mask().boundingRect().contains(QRect(QPoint(2, 2), QSize(121, 44))));
    EXPECT_FALSE(glow->mask().contains(pill->rect().center()));
    // Without the copy of what lies beneath, a frame of the glow could not cover the last one
    // without the pill painting itself again.
    const DecorationBackdrop *backdrop = backdropOf(glow);
    ASSERT_NE(backdrop, nullptr);
    // The glow's frames come from the shared clock: run them one by one until `done` holds.
    const auto framesUntil = [&](const std::function<bool()> &done) {
        for (int frame = 0; frame < 120 && !done(); ++frame) {
            scheduler.advance(1.0 / Copilot::GradientGlow::framesPerSecond);
            QCoreApplication::processEvents();
        }
        return done();
    };
    // Once the copy is taken the glow paints it whole: it is an opaque widget from then on.
    ASSERT_TRUE(framesUntil([&] { return glow->testAttribute(Qt::WA_OpaquePaintEvent); }));
    // Counts the paint events that pass and returns false, so each still reaches its widget and
    // the drawing goes on as usual.
    struct Counter final : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } beneath, drawn;
    // One counter for the pill and its other descendants together, and a separate one for the
    // glow. They are installed after the copy was taken, since taking it paints the pill.
    pill->installEventFilter(&beneath);
    for (QWidget *child : pill->findChildren<QWidget *>()) {
        if (child != glow)
            child->installEventFilter(&beneath);
    }
    glow->installEventFilter(&drawn);
    // A copy taken again would paint the pill and its buttons into it.
    ASSERT_TRUE(framesUntil([&] { return drawn.paints >= 10; }));
    EXPECT_TRUE(glow->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(beneath.paints, 0);

    // Under reduced motion the ring stands still: its frames draw nothing new.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider({}); });
    // (A repaint already asked for may still come with the first frame.)
    scheduler.advance(1.0 / Copilot::GradientGlow::framesPerSecond);
    QCoreApplication::processEvents();
    // Taken after one more frame, so that a repaint left over from the turning glow is not counted
    // against reduced motion.
    const int before = drawn.paints;
    for (int frame = 0; frame < 10; ++frame) {
        scheduler.advance(1.0 / Copilot::GradientGlow::framesPerSecond);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(drawn.paints, before) << "under reduced motion the glow should not turn";
    WindowAdditions::setReducedMotionProvider({});
    // The frames go on arriving while the glow stands still, so turning needs nothing but the
    // setting to change back.
    EXPECT_TRUE(framesUntil([&] { return drawn.paints > before; })) << "the glow turns again once reduced motion is off";
}

// An event locks a template through its own id or through the id of the series it belongs to. If
// several templates are linked, the first in the list wins.
TEST(CopilotPanelPickers, TheMeetingsEventLocksTheFirstLinkedTemplate)
{
    Authorized::Template standup;
    standup.id = QStringLiteral("t1");
    standup.name = QStringLiteral("Standup");
    standup.eventIds = {QStringLiteral("series-1")};
    // A copy, so it is linked to the same series as the first one and differs in its id alone.
    // That the answer is t1 shows that the order of the list decides.
    Authorized::Template second = standup;
    second.id = QStringLiteral("t2");
    Authorized::Template other;
    other.id = QStringLiteral("t3");
    other.eventIds = {QStringLiteral("single-1")};
    HelperCalendarEvent occurrence;
    occurrence.eventIdentifier = QStringLiteral("occurrence-7");
    // The occurrence has an id of its own that no template knows. It is found by the id of its
    // series.
    occurrence.recurringEventIdentifier = QStringLiteral("series-1");
    HelperCalendarEvent single;
    single.eventIdentifier = QStringLiteral("single-1");
    HelperCalendarEvent unlinked;
    unlinked.eventIdentifier = QStringLiteral("nothing");
    using Copilot::MainView;
    const QList<Authorized::Template> templates{standup, second, other};
    EXPECT_EQ(MainView::lockedTemplateId(templates, occurrence), std::optional(QStringLiteral("t1")));
    EXPECT_EQ(MainView::lockedTemplateId(templates, single), std::optional(QStringLiteral("t3")));
    EXPECT_FALSE(MainView::lockedTemplateId(templates, unlinked));
    // A meeting without a calendar event locks nothing, however many templates there are.
    EXPECT_FALSE(MainView::lockedTemplateId(templates, std::nullopt));
}

// A template linked to the meeting's event but without an id has nothing to lock: the default row
// stays enabled, without the locked subtitle, and chosen while nothing else is.
TEST_F(CopilotPanelTest, ALinkedTemplateWithoutAnIdLeavesTheDefaultRowEnabled)
{
    model->start(QUuid::createUuid());
    auto view = makeView();
    // The id is left unset, as with a template that has not been stored yet. The link to the event
    // is there, so the missing id is the one thing that stands in the way.
    Authorized::Template unsaved;
    unsaved.name = QStringLiteral("Unsaved");
    unsaved.eventIds = {QStringLiteral("e1")};
    HelperCalendarEvent event;
    event.eventIdentifier = QStringLiteral("e1");
    EXPECT_FALSE(Copilot::MainView::lockedTemplateId({unsaved}, event));
    view->setTemplates({unsaved}, event);
    QMenu *settings = view->settingsPicker();
    QAction *fallback = nullptr;
    // Looks for the words within the text and does not compare it whole, so an emoji before the
    // words does not matter.
    for (QAction *action : settings->actions())
        if (action->text().contains(localized(QStringLiteral("copilot.config.default_template"))))
            fallback = action;
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->isEnabled()) << "a template without an id locks the default row";
    // The picker's rows are widgets placed in the menu, so the subtitle is not in the action's
    // text. It has to be looked for in what the row draws.
    QWidget *row = qobject_cast<QWidgetAction *>(fallback)->defaultWidget();
    // Gives the row the size it asks for, since it has not been laid out in an open menu and a row
    // that is too small could leave out text.
    row->resize(row->sizeHint());
    EXPECT_FALSE(drawnStrings(*row).contains(localized(QStringLiteral("copilot.config.default_template.event_locked"))))
            << "the row says it is locked";
    EXPECT_TRUE(fallback->isChecked());
    // The default row stands for "no template chosen", so triggering it leaves the model without
    // an id.
    fallback->trigger();
    EXPECT_FALSE(model->selectedTemplateId());
}

// Uses the menus' actions without opening them, which tests what a choice does and leaves the look
// of the rows to the next tests.
TEST_F(CopilotPanelTest, ThePickersChooseTemplateLanguageAndModel)
{
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    auto view = makeView();
    Authorized::Template standup;
    standup.id = QStringLiteral("t1");
    // The ampersand has to be doubled in the menu, or Qt would take it as the mark of a shortcut
    // letter and not show it.
    standup.name = QStringLiteral("Standup & review");
    standup.eventIds = {QStringLiteral("e1")};
    HelperCalendarEvent event;
    event.eventIdentifier = QStringLiteral("e1");
    view->setTemplates({standup}, event);
    QMenu *settings = view->settingsPicker();
    // Read once, because the same actions are triggered several times below and their marks are
    // expected to follow.
    const QList<QAction *> actions = settings->actions();
    const auto find = [&](const QString &text) -> QAction * {
        for (QAction *action : actions)
            if (action->text().contains(text))
                return action;
        return nullptr;
    };
    QAction *fallback = find(localized(QStringLiteral("copilot.config.default_template")));
    ASSERT_TRUE(fallback);
    EXPECT_FALSE(fallback->isEnabled()) << "the event's template is locked";
    QAction *locked = find(QStringLiteral("Standup && review"));
    ASSERT_TRUE(locked);
    // Marked although the user has chosen nothing: the meeting's event chooses this template.
    EXPECT_TRUE(locked->isChecked());
    locked->trigger();
    // Triggering the row that is already marked makes it an explicit choice, and the id is now in
    // the model.
    EXPECT_EQ(model->selectedTemplateId(), QStringLiteral("t1"));
    QAction *detect = find(localized(QStringLiteral("copilot.config.auto_language")));
    ASSERT_TRUE(detect);
    EXPECT_TRUE(detect->isChecked());
    QAction *german = find(title(ApiLang::de));
    ASSERT_TRUE(german);
    german->trigger();
    EXPECT_EQ(model->selectedLanguage(), ApiLang::de);
    // Automatic detection is the absence of a language, so choosing it again clears the one chosen
    // before.
    detect->trigger();
    EXPECT_FALSE(model->selectedLanguage());

    QMenu *models = view->modelPicker();
    ASSERT_FALSE(models->actions().isEmpty());
    models->actions().first()->trigger();
    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_chat"));
    ASSERT_FALSE(events.isEmpty());
    // The event names the choice by the text of the row, the one thing the test compares, so it
    // works for whichever model comes first.
    EXPECT_EQ(events.last().value(QStringLiteral("meta.info")).toString(), QStringLiteral("Select AI Model"));
    EXPECT_EQ(events.last().value(QStringLiteral("metadata")).toString(), models->actions().first()->text());
}

// The settings picker's rows lead with their emoji (a template's is its kind's) and mark the chosen
// one; a click chooses and leaves the picker open with the mark moved, and the default row that
// the meeting's event locks is dimmed and does nothing.
TEST_F(CopilotPanelTest, TheSettingsPickerKeepsItsRowsOpenAsTheUserChooses)
{
    model->start(QUuid::createUuid());
    if (model->status() != Copilot::Status::live(Copilot::ViewMode::expanded))
        model->toggleViewMode();
    auto view = makeView();
    Authorized::Template standup;
    standup.id = QStringLiteral("t1");
    standup.name = QStringLiteral("Standup");
    // The template's kind decides the emoji its row leads with, so the two templates here show
    // different cases.
    standup.kind = Authorized::TemplateKind::one_to_one;
    standup.eventIds = {QStringLiteral("e1")};
    Authorized::Template review;
    review.id = QStringLiteral("t2");
    review.name = QStringLiteral("Review");
    HelperCalendarEvent event;
    event.eventIdentifier = QStringLiteral("e1");
    view->setTemplates({standup, review}, event);
    view->setTab(NotchTab::ask);
    view->resize(640, 460);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
    auto *button = view->findChild<QPushButton *>(QStringLiteral("copilotSettingsButton"));
    ASSERT_TRUE(button);
    button->click();
    QMenu *picker = nullptr;
    // The menu is looked up anew in each round, because it may not exist before the click has been
    // handled.
    ASSERT_TRUE(waitUntil(
            [&] {
                picker = view->findChild<QMenu *>(QStringLiteral("copilotSettingsPicker"));
                return picker && picker->isVisible();
            },
            10000))
            << "the settings button opens no picker";
    const QList<QWidget *> rows = picker->findChildren<QWidget *>(QStringLiteral("copilotSettingsRow"));
    // The languages are counted from the same list the picker is filled from, so a new language
    // does not break the test.
    ASSERT_EQ(rows.size(), 1 + 2 + pickerOptions().size()) << "the default row, two templates, every language";
    // Rows are found by their accessible name, which is the plain name without the emoji before
    // it.
    const auto rowNamed = [&](const QString &name) -> QWidget * {
        for (QWidget *row : rows)
            if (row->accessibleName() == name)
                return row;
        return nullptr;
    };
    // Reads the mark from the menu's action with this exact text. A name that is not found is
    // reported as a failure, so a misspelt one cannot pass for "not checked".
    const auto checked = [&](const QString &name) {
        for (QAction *action : picker->actions())
            if (action->text() == name)
                return action->isChecked();
        ADD_FAILURE() << "no row " << name.toStdString();
        return false;
    };
    const QString automatic = localized(QStringLiteral("copilot.config.auto_language"));
    QWidget *fallback = rowNamed(localized(QStringLiteral("copilot.config.default_template")));
    QWidget *german = rowNamed(title(ApiLang::de));
    QWidget *second = rowNamed(QStringLiteral("Review"));
    ASSERT_TRUE(fallback && german && second);
    EXPECT_TRUE(checked(QStringLiteral("Standup"))) << "the event's template is the chosen one";
    EXPECT_TRUE(checked(automatic));
    renderWidget(*picker, QStringLiteral("copilot-settings-picker"));

    // A click on the row's widget and not on the action, since keeping the menu open depends on
    // how the row itself handles the mouse. A triggered action would not show that.
    QTest::mouseClick(german, Qt::LeftButton, {}, german->rect().center());
    EXPECT_EQ(model->selectedLanguage(), ApiLang::de);
    EXPECT_TRUE(picker->isVisible()) << "a choice closed the picker";
    EXPECT_TRUE(checked(title(ApiLang::de)));
    EXPECT_FALSE(checked(automatic)) << "the mark stayed on the old language";
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    EXPECT_EQ(model->selectedTemplateId(), QStringLiteral("t2"));
    EXPECT_TRUE(checked(QStringLiteral("Review")));
    EXPECT_FALSE(checked(QStringLiteral("Standup")));
    // The click lands on a row that is locked by the event. The template chosen just before must
    // survive it.
    QTest::mouseClick(fallback, Qt::LeftButton, {}, fallback->rect().center());
    EXPECT_EQ(model->selectedTemplateId(), QStringLiteral("t2")) << "the locked default row chose";
    // The locked row has a second line saying why, so it has to be taller than a row with a name
    // alone.
    EXPECT_GT(fallback->height(), german->height()) << "the locked default row shows no subtitle";
    picker->close();
    view->hide();
}

// How many pixels of an area of an image are the engines' logo tile's grey.
int logoPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    // Cut to the image, since the callers compute their areas from widget positions and a pixel
    // outside the image must not be read.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The comparison counts as 1 or 0. Each channel may be off by up to 11, which takes in
            // the softened edges of the tile but not the colours around it.
            count += std::abs(pixel.red() - 0x6E) < 12 && std::abs(pixel.green() - 0x77) < 12 && std::abs(pixel.blue() - 0x81) < 12;
        }
    return count;
}

// The AI model badge shows the chosen engine's logo before its name, and the picker it opens leads
// every engine's row with its logo, the chosen row alone with the check mark; choosing a row
// names the new engine on the badge. In light and dark.
TEST_F(CopilotPanelTest, TheModelBadgeAndThePickersRowsShowTheEnginesLogos)
{
    // The list of engines comes from a feature flag, so the test supplies its own and gets three
    // rows whatever the defaults are.
    FakeFeatureFlagProvider flags;
    ScopedFeatureFlagProvider scopedFlags{flags};
    // Forgets settings read earlier, so the payload set below is the one that is used. The guard
    // does the same at the end for the tests that follow.
    ClientSettings::Testing::reset();
    flags.setPayload(rawValue(ClientSettings::Setting::app_supported_ai_providers),
                     QJsonObject{{QStringLiteral("any"), QJsonArray{QStringLiteral("claude"), QStringLiteral("gemini"),
                                                                     QStringLiteral("openai")}}});
    const auto resetSettings = qScopeGuard([] { ClientSettings::Testing::reset(); });
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        model->start(QUuid::createUuid());
        if (model->status() != Copilot::Status::live(Copilot::ViewMode::expanded))
            model->toggleViewMode();
        // Chosen before the view is made, and set again for each theme, since the round before
        // ended on another engine.
        model->copilotChatModel()->setSelectedAiProvider(Authorized::AIEngine::claude);
        auto view = makeView();
        view->setTab(NotchTab::ask);
        view->resize(640, 460);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
        auto *badge = view->findChild<QPushButton *>(QStringLiteral("copilotModelBadge"));
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->text(), QStringLiteral("Claude"));
        const QImage panel = renderWidget(*view, QStringLiteral("copilot-model-badge-%1").arg(theme));
        // The badge's place in the picture of the whole view, used to look at the same spot before
        // and after the picker opens.
        const QRect badgeArea(badge->mapTo(view.get(), QPoint(0, 0)), badge->size());
        // The logo's 13 points before the name, not the name alone.
        EXPECT_GT(logoPixels(panel, QRect(badgeArea.topLeft() + QPoint(7, 6), QSize(13, 14))), 40)
                << "the badge shows no logo";

        badge->click();
        QMenu *picker = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            picker = view->findChild<QMenu *>(QStringLiteral("copilotModelPicker"));
            return picker && picker->isVisible();
        }, 10000)) << "the badge opens no picker";
        const QList<QWidget *> rows = picker->findChildren<QWidget *>(QStringLiteral("copilotModelRow"));
        ASSERT_EQ(rows.size(), 3);
        // Lets the menu finish painting before its picture is taken.
        QCoreApplication::processEvents();
        const QImage menu = renderWidget(*picker, QStringLiteral("copilot-model-picker-%1").arg(theme));
        const QImage withBadgeOpen = renderWidget(*view, QStringLiteral("copilot-model-badge-open-%1").arg(theme));
        // The same area of two pictures of the same view. What has changed between them is that
        // the picker is open.
        EXPECT_NE(withBadgeOpen.copy(badgeArea), panel.copy(badgeArea)) << "the badge is not highlighted while its picker shows";
        const QColor accent = paletteColor(ColorToken::accent);
        for (int i = 0; i < rows.size(); ++i) {
            QWidget *row = rows[i];
            SCOPED_TRACE(i);
            // The row's place within the menu, because the picture was taken of the menu as a
            // whole.
            const QRect area(row->mapTo(picker, QPoint(0, 0)), row->size());
            EXPECT_GT(logoPixels(menu, QRect(area.left() + 8, area.top(), 14, area.height())), 40) << "the row has no logo";
            int checkPixels = 0;
            // The last 20 columns of the row, where the check mark stands. The name and the logo
            // lie further left and are not counted.
            const QRect check(area.right() - 20, area.top(), 20, area.height());
            for (int y = check.top(); y <= check.bottom(); ++y)
                for (int x = check.left(); x <= check.right(); ++x) {
                    // A pixel counts when its three channels together differ from the accent
                    // colour by less than 60, so the soft edges of the mark are taken in as well.
                    const QColor pixel = menu.pixelColor(x, y);
                    checkPixels += std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green())
                                           + std::abs(pixel.blue() - accent.blue())
                                   < 60;
                }
            // The engines in the setting's order: claude, gemini, openai; claude is chosen.
            if (i == 0)
                EXPECT_GT(checkPixels, 4) << "the chosen row shows no check mark";
            else
                EXPECT_EQ(checkPixels, 0) << "a row not chosen shows a check mark";
        }
        // Chosen with the keys: the second row.
        QTest::keyClick(picker, Qt::Key_Down);
        // The first press goes to the first row and this one to the second, which is gemini in the
        // order of the setting.
        QTest::keyClick(picker, Qt::Key_Down);
        renderWidget(*picker, QStringLiteral("copilot-model-picker-keys-%1").arg(theme));
        QTest::keyClick(picker, Qt::Key_Return);
        EXPECT_EQ(model->copilotChatModel()->selectedAiProvider(), Authorized::AIEngine::gemini);
        // The menu may go away a little after the key, so the test waits for it. The badge is read
        // afterwards.
        EXPECT_TRUE(waitUntil([&] { return !picker || !picker->isVisible(); }, 10000)) << "the picker stays open";
        EXPECT_EQ(badge->text(), QStringLiteral("Gemini"));
        // And with the pointer, in the picker opened again: the third.
        badge->click();
        // Opened a second time, so the menu and its rows are looked up again and the earlier
        // pointers are not used.
        ASSERT_TRUE(waitUntil([&] {
            picker = view->findChild<QMenu *>(QStringLiteral("copilotModelPicker"));
            return picker && picker->isVisible();
        }, 10000));
        // value() gives null when there is no third row, which the check below reports, where an
        // index would go out of bounds.
        QWidget *openai = picker->findChildren<QWidget *>(QStringLiteral("copilotModelRow")).value(2);
        ASSERT_NE(openai, nullptr);
        QTest::mouseClick(openai, Qt::LeftButton, {}, openai->rect().center());
        EXPECT_EQ(model->copilotChatModel()->selectedAiProvider(), Authorized::AIEngine::openai);
        EXPECT_TRUE(waitUntil([&] { return !picker || !picker->isVisible(); }, 10000)) << "the picker stays open";
        EXPECT_EQ(badge->text(), QStringLiteral("OpenAI"));
        view->hide();
    }
}

// Walks through the delays one hundredth at a time: widening begins at 0.2 s and the controls
// appear at 0.5 s. A pointer that only passes over must start neither.
TEST_F(CopilotPanelTest, ARestingPointerWidensThePillAndShowsItsControls)
{
    model->start(QUuid::createUuid());
    Copilot::CopilotPanel panel(makeView().release());
    Copilot::MainView *view = panel.content();
    panel.show();
    QCoreApplication::processEvents();
    // Brings the pill to rest in case the real pointer lies where the window was shown.
    view->setHovering(false);
    ASSERT_EQ(panel.width(), 125);
    EXPECT_FALSE(view->stopButton()->isVisibleTo(view)) << "the resting pill holds the logo and the clock";

    // A pointer that passes over the pill never widens it.
    view->setHovering(true);
    // 0.1 s is less than the 0.2 s a pointer has to rest. The full second after it has left shows
    // that the pending widening was called off.
    scheduler.advance(0.1);
    view->setHovering(false);
    scheduler.advance(1);
    EXPECT_EQ(panel.width(), 125);
    EXPECT_FALSE(view->isHoverExpanded());

    // One that rests: widening from 0.2 s over the panel's 0.3 s, the controls at 0.5 s, and back
    // when it leaves.
    view->setHovering(true);
    scheduler.advance(0.19);
    EXPECT_EQ(panel.width(), 125);
    // Now 0.2 + 0.15 = 0.35 s after the pointer came, half-way through the widening.
    scheduler.advance(0.01 + Copilot::CopilotPanel::stageSeconds / 2);
    EXPECT_GT(panel.width(), 125) << "part-way wider";
    EXPECT_LT(panel.width(), Copilot::MainView::hoverWidth);
    EXPECT_FALSE(view->isHoverExpanded());
    // Adds 0.29 - 0.15 = 0.14 s and so reaches 0.49 s, a hundredth before the controls are due.
    scheduler.advance(0.29 - Copilot::CopilotPanel::stageSeconds / 2);
    EXPECT_FALSE(view->isHoverExpanded());
    scheduler.advance(0.01);
    EXPECT_TRUE(view->isHoverExpanded());
    // The widening also ends at 0.5 s. One more frame makes sure that its last step has set the
    // full width.
    scheduler.advance(1.0 / 60);
    EXPECT_EQ(panel.width(), Copilot::MainView::hoverWidth);
    EXPECT_TRUE(view->stopButton()->isVisibleTo(view));
    EXPECT_TRUE(view->muteButton()->isVisibleTo(view));
    EXPECT_FALSE(view->findChild<QPushButton *>(QStringLiteral("prepNotesLauncher"))->isVisibleTo(view)) << "the meeting has no prep note";
    // The pin belongs to the expanded panel. A widened pill is still collapsed and does not offer
    // it.
    EXPECT_FALSE(view->pinButton()->isVisibleTo(view));

    // Past an hour a widened pill keeps its width until the pointer leaves.
    setElapsed(3600);
    // At an hour the resting pill becomes 155 wide. The widened one already has room for the
    // longer clock, so it must not jump under the pointer.
    EXPECT_EQ(panel.width(), Copilot::MainView::hoverWidth);
    view->setHovering(false);
    scheduler.advance(Copilot::CopilotPanel::stageSeconds + 1.0 / 60);
    // The pill goes back to the width its clock needs now and not to the 125 it started from.
    EXPECT_EQ(panel.width(), 155);
    EXPECT_FALSE(view->isHoverExpanded());
    EXPECT_FALSE(view->stopButton()->isVisibleTo(view));
}

// As the resting pointer widens the pill, its logo cross-fades into a speech bubble and mute and
// stop fade in, over 0.25 s each way; under reduced motion they change at once.
TEST_F(CopilotPanelTest, TheWideningPillsLogoCrossFadesAndItsControlsFadeIn)
{
    // Takes the prep note away, so no launcher for it can join the controls that this test
    // measures.
    meetingHasPrepNote = false;
    auto pill = showRecordingPill();
    QWidget *logo = pill->findChild<QWidget *>(QStringLiteral("logoButton"));
    ASSERT_TRUE(logo);
    constexpr double frame = 1.0 / 60;
    const double d = Copilot::MainView::logoSwapSeconds;
    // The sum of the differences of all channels over the area both pictures share. 0 means that
    // they are equal there, and anything more that something was drawn differently.
    const auto distance = [](const QImage &a, const QImage &b) {
        qint64 sum = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
            }
        return sum;
    };
    // The sharp logo at rest. The later pictures are compared with this one and with that of the
    // bubble.
    const QImage logoDrawn = logo->grab().toImage();
    pill->setHovering(true);
    // Exactly the two delays, 0.2 + 0.3 s, so the controls have just been revealed and their fades
    // are at the very start.
    scheduler.advance(Copilot::MainView::hoverWidenDelay + Copilot::MainView::hoverRevealDelay);
    ASSERT_TRUE(pill->isHoverExpanded());
    EXPECT_TRUE(pill->stopButton()->isVisible());
    EXPECT_EQ(Motion::opacity(pill->stopButton()), 0.0) << "stop jumped in";
    EXPECT_EQ(Motion::opacity(pill->muteButton()), 0.0);
    scheduler.advance(d / 2);
    EXPECT_GT(Motion::opacity(pill->stopButton()), 0.2);
    EXPECT_LT(Motion::opacity(pill->stopButton()), 0.8);
    // Both glyphs are in this picture at once. It is taken from the button alone, so the growing
    // pill around it does not count.
    const QImage crossing = logo->grab().toImage();
    renderWidget(*pill, QStringLiteral("copilot-pill-logo-crossing"));
    scheduler.advance(d / 2 + frame);
    EXPECT_EQ(Motion::opacity(pill->stopButton()), 1.0);
    EXPECT_EQ(Motion::opacity(pill->muteButton()), 1.0);
    const QImage bubbleDrawn = logo->grab().toImage();
    const qint64 apart = distance(logoDrawn, bubbleDrawn);
    // If the two glyphs looked alike, the comparisons that follow would show nothing, so this has
    // to hold first.
    ASSERT_GT(apart, 0) << "the widened pill shows the bubble";
    EXPECT_GT(distance(crossing, logoDrawn), 0);
    EXPECT_GT(distance(crossing, bubbleDrawn), 0) << "half-way both glyphs show, neither whole";
    // Half-way both are blurred: ink spreads where neither sharp glyph has any (a cross-fade
    // alone would leave those pixels as they are).
    int spread = 0;
    for (int y = 0; y < std::min(crossing.height(), logoDrawn.height()); ++y)
        for (int x = 0; x < std::min(crossing.width(), logoDrawn.width()); ++x) {
            const QColor ground = logoDrawn.pixelColor(x, y);
            // Looks only at pixels that are the same in both sharp pictures. Mixing two equal
            // colours gives the same colour, so a mere cross-fade leaves them alone and a change
            // there has to come from the blur.
            if (ground != bubbleDrawn.pixelColor(x, y))
                continue;
            const QColor seen = crossing.pixelColor(x, y);
            // Differences of up to 6 over the three channels are put down to rounding and not
            // counted as ink.
            if (std::abs(seen.red() - ground.red()) + std::abs(seen.green() - ground.green())
                        + std::abs(seen.blue() - ground.blue())
                > 6)
                ++spread;
        }
    EXPECT_GT(spread, 4) << "half-way the crossing glyphs should be blurred, their ink spreading beyond both";

    pill->setHovering(false);
    EXPECT_FALSE(pill->isHoverExpanded());
    EXPECT_FALSE(pill->stopButton()->isVisibleTo(pill.get())) << "the controls vanish at once when the pointer leaves";
    EXPECT_FALSE(pill->muteButton()->isVisibleTo(pill.get()));
    // The delay before the pill folds, the swap back and one frame. After that the logo must match
    // its first picture to the pixel.
    scheduler.advance(Copilot::MainView::hoverCollapseDelay + d + frame);
    EXPECT_EQ(distance(logo->grab().toImage(), logoDrawn), 0) << "the logo is back";

    appearance.setReducedMotion(true);
    pill->setHovering(true);
    scheduler.advance(Copilot::MainView::hoverWidenDelay + Copilot::MainView::hoverRevealDelay);
    ASSERT_TRUE(pill->isHoverExpanded());
    // The delays before the reveal still apply under reduced motion. What is left out are the
    // fades after it.
    EXPECT_EQ(Motion::opacity(pill->stopButton()), 1.0) << "reduced motion shows the controls at once";
    EXPECT_EQ(distance(logo->grab().toImage(), bubbleDrawn), 0) << "and the bubble";
    appearance.setReducedMotion(false);
}

// The pin turns from its tilt to upright as the panel is pinned, and back, ease-in-out over 0.2 s;
// under reduced motion it stands at its new angle at once.
TEST_F(CopilotPanelTest, ThePinTurnsBetweenItsTiltAndUpright)
{
    auto view = showExpandedView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
    QPushButton *pin = view->pinButton();
    ASSERT_TRUE(pin->isVisible());
    constexpr double frame = 1.0 / 60;
    const double d = Copilot::MainView::pinTurnSeconds;
    // The button is drawn into a picture each time, as its angle is not something the test can ask
    // for.
    const auto drawn = [&] { return pin->grab().toImage(); };
    // The two pictures at rest are made under reduced motion, where a toggle reaches its final
    // angle at once. They are what the turning pin is measured against.
    appearance.setReducedMotion(true);
    view->togglePin();
    const QImage upright = drawn();
    view->togglePin();
    const QImage tilted = drawn();
    // The rest of the test tells the two angles apart by these pictures, so they must not be the
    // same.
    ASSERT_NE(upright, tilted);
    appearance.setReducedMotion(false);

    view->togglePin();
    EXPECT_NE(drawn(), upright) << "the pin stood up at once";
    scheduler.advance(d / 2);
    // Half-way the pin matches neither picture. A jump to either end would.
    const QImage turning = drawn();
    EXPECT_NE(turning, upright);
    EXPECT_NE(turning, tilted);
    scheduler.advance(d / 2 + frame);
    EXPECT_EQ(drawn(), upright);
    view->togglePin();
    scheduler.advance(d / 2);
    EXPECT_NE(drawn(), tilted) << "the pin tilted at once";
    scheduler.advance(d / 2 + frame);
    EXPECT_EQ(drawn(), tilted);
}

// The launcher on the pill only asks for the prep notes to be shown or hidden. The window itself
// belongs to someone else, whom the test plays here.
TEST_F(CopilotPanelTest, TheWidenedPillOffersTheMeetingsPrepNotes)
{
    model->start(QUuid::createUuid());
    auto view = makeView();
    bool hasNote = true;
    bool windowOpen = false;
    // The first function says whether the meeting has a note, the second whether the notes' window
    // is open. Both are asked when needed, so changing the two variables is enough.
    view->setPrepNotesAccess([&] { return hasNote; }, [&] { return windowOpen; });
    int toggles = 0;
    // Flips the window's state as its owner would, so the second click finds it open and asks for
    // the opposite.
    QObject::connect(view.get(), &Copilot::MainView::prepNotesToggleRequested, [&] {
        ++toggles;
        windowOpen = !windowOpen;
    });
    view->setHovering(true);
    // The time at which a resting pointer reveals the controls, the launcher among them.
    scheduler.advance(0.5);
    ASSERT_TRUE(view->isHoverExpanded());
    EXPECT_TRUE(view->findChild<QPushButton *>(QStringLiteral("prepNotesLauncher"))->isVisibleTo(view.get()));
    view->findChild<QPushButton *>(QStringLiteral("prepNotesLauncher"))->click();
    view->findChild<QPushButton *>(QStringLiteral("prepNotesLauncher"))->click();
    EXPECT_EQ(toggles, 2);
    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_chat"));
    ASSERT_EQ(events.size(), 2);
    for (const QVariantMap &event : events) {
        EXPECT_EQ(event.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Toggle Prep Notes"));
        // Says from where the notes were asked for. The button on the prep tab records the same
        // event with another value.
        EXPECT_EQ(event.value(QStringLiteral("metadata")).toString(), QStringLiteral("capsule"));
        EXPECT_EQ(event.value(QStringLiteral("feature")).toString(), QStringLiteral("chat_prep_notes"));
    }
    // The note is asked again each time the pointer comes back.
    hasNote = false;
    // Away and back without waiting in between. The new visit has to begin anew and ask for the
    // note again.
    view->setHovering(false);
    view->setHovering(true);
    scheduler.advance(0.5);
    EXPECT_FALSE(view->findChild<QPushButton *>(QStringLiteral("prepNotesLauncher"))->isVisibleTo(view.get()));
}

// The expanded panel folds 0.3 s after the pointer has left. The pointer's return, the pin and the
// stop prompt each keep it open.
TEST_F(CopilotPanelTest, TheExpandedPanelCollapsesAfterThePointerLeftUnlessSomethingHoldsIt)
{
    model->start(QUuid::createUuid());
    auto view = makeView();
    view->resize(640, 460);
    const auto expanded = [&] { return model->status() == Copilot::Status::live(Copilot::ViewMode::expanded); };
    model->toggleViewMode();
    ASSERT_TRUE(expanded());

    // The pointer has to have been on the panel before its leaving counts as a change.
    view->setHovering(true);
    view->setHovering(false);
    // A hundredth before the delay is over, and then exactly at it, which pins the delay down from
    // both sides.
    scheduler.advance(0.29);
    EXPECT_TRUE(expanded());
    scheduler.advance(0.01);
    EXPECT_FALSE(expanded());

    // Coming back within 0.3 s keeps it open.
    model->toggleViewMode();
    view->setHovering(true);
    view->setHovering(false);
    // Still within the delay. The return has to call the folding off, and the long wait after it
    // would show one that was merely put back.
    scheduler.advance(0.2);
    view->setHovering(true);
    scheduler.advance(1);
    EXPECT_TRUE(expanded());

    // Pinned, or with the stop prompt asking, it stays open.
    view->togglePin();
    view->setHovering(false);
    scheduler.advance(1);
    EXPECT_TRUE(expanded());
    // Takes the pin off again and brings the pointer back, so the prompt alone is what holds the
    // panel in the last part.
    view->togglePin();
    view->setHovering(true);
    view->requestStop();
    ASSERT_TRUE(view->isShowingStopPrompt());
    view->setHovering(false);
    scheduler.advance(1);
    EXPECT_TRUE(expanded());
}

// The pin is also a preference: a pinned panel no longer follows the user's active window. Others
// hear of the change through a notification, sent once however often the pin is toggled in one
// turn of the event loop.
TEST_F(CopilotPanelTest, ThePinStopsFollowingAndAnnouncesItOncePerTurn)
{
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    auto view = makeView();
    int announced = 0;
    QObject context;
    // Registered with a context object of the test's own. The counter lives in the test, so it has
    // to outlast the events processed below.
    auto observation = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("copilotPreferencesChanged"), nullptr, &context, [&](const Notification &) { ++announced; });

    EXPECT_TRUE(view->pinButton()->isVisibleTo(view.get()));
    view->pinButton()->click();
    EXPECT_TRUE(view->pinButton()->accessibleName() == localized(QStringLiteral("copilot.unpin")));
    // Compared as a stored value and not through a getter, so an unset preference would not pass
    // for "false".
    EXPECT_EQ(preferences.value(QStringLiteral("notifications_shouldFollowActiveWindow")), QVariant(false));
    EXPECT_FALSE(Copilot::Windows::shouldFollowActiveWindow());
    EXPECT_EQ(announced, 0) << "announced at the end of the turn";
    // The announcement is queued and goes out here, which is what lets several toggles in a row
    // share one.
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 1);

    // Two toggles in one turn: one announcement, and following is back on.
    view->togglePin();
    view->togglePin();
    // The panel was pinned by the click, so after these three toggles it is not pinned. They add
    // one announcement, which makes two altogether.
    view->togglePin();
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 2);
    EXPECT_FALSE(view->pinButton()->accessibleName() == localized(QStringLiteral("copilot.unpin")));
    EXPECT_EQ(preferences.value(QStringLiteral("notifications_shouldFollowActiveWindow")), QVariant(true));

    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_chat"));
    // Events are not gathered the way the announcements are: the click and the three toggles give
    // four, alternating between pin and unpin.
    ASSERT_EQ(events.size(), 4);
    const QStringList features = {QStringLiteral("chat_pin"), QStringLiteral("chat_unpin"), QStringLiteral("chat_pin"),
                                  QStringLiteral("chat_unpin")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].value(QStringLiteral("meta.info")).toString(), QStringLiteral("Toggle Pin Copilot"));
        EXPECT_EQ(events[i].value(QStringLiteral("feature")).toString(), features[i]) << i;
        EXPECT_EQ(events[i].value(QStringLiteral("meta.introduced_in")).toString(), QStringLiteral("3.0.0"));
        // These events tell the two directions apart by their feature, so no action is expected on
        // them.
        EXPECT_FALSE(events[i].contains(QStringLiteral("action")));
    }
    // Collapsed, the pin and its shortcut are gone.
    model->toggleViewMode();
    // Asked of a view that was never shown, so the check is whether the button would be visible in
    // it.
    EXPECT_FALSE(view->pinButton()->isVisibleTo(view.get()));
}

// Takes the widened pill and the pinned panel in both themes. The checks make sure that the
// animations are over, as a picture taken in the middle of one would differ from run to run.
TEST_F(CopilotPanelTest, TheWidenedPillDrawnInLightAndDark)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        model->start(QUuid::createUuid());
        setElapsed(905);
        Copilot::CopilotPanel panel(makeView().release());
        // Gives the meeting a note whose window is closed, so the launcher for the prep notes is
        // in the picture with the other controls.
        panel.content()->setPrepNotesAccess([] { return true; }, [] { return false; });
        panel.show();
        QCoreApplication::processEvents();
        // Off and on again, so the visit starts here whatever the real pointer has done since the
        // panel was shown.
        panel.content()->setHovering(false);
        panel.content()->setHovering(true);
        scheduler.advance(0.5);
        // The controls fade in once the pill is revealed: the picture shows them in.
        scheduler.advance(Copilot::MainView::logoSwapSeconds + 1.0 / 60);
        QCoreApplication::processEvents();
        ASSERT_EQ(panel.width(), Copilot::MainView::hoverWidth);
        ASSERT_EQ(Motion::opacity(panel.content()->stopButton()), 1.0)
                << "the picture would show the controls half-faded";
        renderWidget(panel, QStringLiteral("copilot-widened-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        model->toggleViewMode();
        finishOpening();
        // Pinned after the opening is finished. The picture is then taken of the content alone,
        // where the pin stands in the header.
        panel.content()->togglePin();
        QCoreApplication::processEvents();
        renderWidget(*panel.content(), QStringLiteral("copilot-pinned-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        // The next theme begins with a session of its own.
        model->sessionStopped();
    }
}

// The window's own actions as the analytics service receives them: the window appearing, a
// tapped chip and an empty send.
TEST_F(CopilotPanelTest, FocusCopilotBringsTheClosedClassicPanelBackExpanded)
{
    // The style is set before the windows are made, so they come up as the classic panel and not
    // in another form.
    preferences.setValue(Copilot::styleKey, QStringLiteral("classic"));
    Copilot::Windows windows({.api = client, .makesIslandPanel = false});
    // Nothing recording: nothing to bring forward.
    windows.focusCopilot();
    EXPECT_TRUE(windows.viewModel().status().isIdle());
    EXPECT_FALSE(windows.panel());

    windows.viewModel().start(QUuid::createUuid());
    ASSERT_TRUE(windows.panel());
    ASSERT_EQ(windows.panel()->stage(), Copilot::CopilotPanel::Stage::collapsed);
    // The user has closed the panel while the recording goes on. The session still exists, and
    // this is the state the request has to recover from.
    windows.panel()->hide();
    windows.focusCopilot();
    EXPECT_TRUE(windows.panel()->isVisible());
    EXPECT_EQ(windows.viewModel().status(), Copilot::Status::live(Copilot::ViewMode::expanded));
    EXPECT_EQ(windows.panel()->stage(), Copilot::CopilotPanel::Stage::expanded);
    // Wherever the person had left it, it comes back in the middle of the screen under the pointer.
    windows.panel()->move(3, 3);
    windows.focusCopilot();
    // Follows the same rule as the panel is expected to: the screen under the pointer, or the
    // primary one when the pointer is on none.
    QScreen *screen = ScreenLookup::withMouse() ? ScreenLookup::withMouse() : QGuiApplication::primaryScreen();
    const QRect available = ScreenLookup::flippedVisibleFrame(screen);
    // Halving sizes to whole pixels can move the centre by one in each direction, so a distance of
    // up to 2 over both axes is accepted.
    EXPECT_LE((windows.panel()->geometry().center() - available.center()).manhattanLength(), 2)
            << "panel at " << windows.panel()->geometry().x() << "," << windows.panel()->geometry().y() << " "
            << windows.panel()->width() << "x" << windows.panel()->height() << ", screen's free area centre "
            << available.center().x() << "," << available.center().y();
    EXPECT_GE(windows.panel()->width(), Copilot::CopilotPanel::expandedMinimumContentSize.width());
    // Closes the panel while the windows object still exists, so the next test does not find it on
    // screen.
    windows.hideCopilotWindow();
}

// The helper's menu offers "Focus Copilot" while the copilot is shown: the application tells it
// when the copilot comes up and when it goes.
TEST_F(CopilotPanelTest, TheHelperIsToldWhileTheCopilotIsShown)
{
    // A group name of its own for each run, so that nothing an earlier run or another process has
    // left behind can be read.
    const QString group = QStringLiteral("group.test.") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // The service is told that no helper process is running. What the helper would see is read
    // directly from the group instead.
    MenuExchangeService service(group, {.isHelperProcessRunning = [] { return false; }});
    MenuExchangeService::setShared(&service);
    // Declared after the service, so it runs before the service is destroyed and the shared
    // pointer never points at one that is gone.
    const auto unset = qScopeGuard([] { MenuExchangeService::setShared(nullptr); });
    // The helper's side of the same group. The state passes through what the two share and not
    // through a common object.
    AppGroupExchange helper(group);
    preferences.setValue(Copilot::styleKey, QStringLiteral("classic"));
    Copilot::Windows windows({.api = client, .makesIslandPanel = false});
    // The starting state has to be known, or the change to "available" below could have been there
    // all along.
    ASSERT_FALSE(helper.copilotWindowAvailable());
    windows.viewModel().start(QUuid::createUuid());
    ASSERT_TRUE(windows.panel() && windows.panel()->isVisible());
    EXPECT_TRUE(helper.copilotWindowAvailable()) << "the helper was not told that the copilot is shown";
    windows.hideCopilotWindow();
    EXPECT_FALSE(helper.copilotWindowAvailable()) << "the helper still offers a copilot that is gone";
}

// The events are read from what arrives at an analytics server on the loopback interface, so their
// names and properties are tested as they are sent.
TEST_F(CopilotPanelTest, TheWindowsAppearanceChipsAndEmptySendsAreRecorded)
{
    // Made before the windows, because the first event is recorded as soon as the copilot is
    // shown.
    LoopbackAnalytics analytics;
    preferences.setValue(Copilot::styleKey, QStringLiteral("classic"));
    Copilot::Windows windows({.api = client, .makesIslandPanel = false});
    windows.showCopilot();
    QCoreApplication::processEvents();

    // The fixture's own model, not the one of the windows above. The chips and the messages below
    // belong to the view made from it.
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    // The category has to be tapped and not its child: the event expected below carries the name
    // "Write".
    Chat::Button category{
            .id = QStringLiteral("Write"), .kind = Chat::Button::Kind::category, .title = QStringLiteral("Write")};
    category.children = {Chat::Button{
            .id = QStringLiteral("/summary"), .kind = Chat::Button::Kind::command, .title = QStringLiteral("Summary")}};
    model->copilotChatModel()->addMessage(std::make_shared<Chat::AssistantMessage>(
            QStringLiteral("m1"), QStringLiteral("Pick a command"), QDateTime::currentDateTimeUtc(),
            Chat::MessageData::withButtons({category})));
    auto view = makeView();
    // Removes chips that were replaced while the view was being built, so the first one found is
    // one on screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QPushButton *> chips = view->findChildren<QPushButton *>(QStringLiteral("copilotChip"));
    ASSERT_FALSE(chips.isEmpty());
    chips.first()->click();
    view->composer()->setPlainText(QStringLiteral("  \n "));
    composerOf(&*view)->submit();

    // Each event becomes one line: name, info, placement, and then the metadata and the number of
    // characters joined together. The empty send has no metadata, so its line ends in 0, and the
    // window's has neither and ends in a space.
    QStringList seen;
    for (const LoopbackAnalytics::Event &event : analytics.events())
        seen << event.name + u' ' + event.info() + u' ' + event.properties.value("placement").toString() + u' '
                        + event.properties.value("metadata").toString()
                        + event.properties.value("characters").toVariant().toString();
    EXPECT_TRUE(seen.contains(QStringLiteral("app_navigation Copilot Window Appear copilot ")))
            << seen.join(u'\n').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("app_chat Tap Copilot Button copilot Write")))
            << seen.join(u'\n').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("app_chat Send Empty Copilot Message copilot 0")))
            << seen.join(u'\n').toStdString();

    // A sent message counts its characters as the user sees them; one over the limit stays in the
    // composer and is counted as -1.
    const struct
    {
        // The first text is "Budget" and a space, 7 characters, and a letter with a combining
        // accent, which the user sees as one more: 8. QString counts 9. The second is one over the
        // limit.
        QString text;
        const char *info;
        int characters;
        bool staysInComposer;
    } sends[] = {
            {QString::fromUtf8("Budget e\xCC\x81"), "Send Copilot Message", 8, false},
            {QString(2001, u'a'), "Send Long Copilot Message", -1, true},
    };
    for (const auto &send : sends) {
        SCOPED_TRACE(send.info);
        // Remembers how many events there were, so only those of this submit are looked at.
        const qsizetype before = analytics.events().size();
        view->composer()->setPlainText(send.text);
        composerOf(&*view)->submit();
        QList<LoopbackAnalytics::Event> events = analytics.events().mid(before);
        // Other events may arrive in the meantime. They are dropped, so that the count of one is
        // about the chat alone.
        events.removeIf([](const LoopbackAnalytics::Event &event) { return event.name != u"app_chat"; });
        ASSERT_EQ(events.size(), 1) << "one send event per submit";
        EXPECT_EQ(events.first().info(), QString::fromLatin1(send.info));
        EXPECT_EQ(events.first().properties.value("characters").toInt(), send.characters);
        EXPECT_EQ(events.first().properties.value("action").toString(), u"send");
        EXPECT_EQ(events.first().properties.value("feature").toString(), u"chat_message");
        // A property that is missing would also read as false here, so this check only rules out
        // that the event says "collapsed".
        EXPECT_EQ(events.first().properties.value("collapsed").toBool(), false) << "sent from the expanded panel";
        EXPECT_EQ(view->composer()->toPlainText().isEmpty(), !send.staysInComposer);
    }
    windows.hideCopilotWindow();
}

// The ladybug sits beside the pin of the expanded panel on internal builds only; its popup lists
// the meeting's recording and session, and its copy puts the recording's identifier on the
// clipboard (and leaves the clipboard alone while no recording is known).
TEST_F(CopilotPanelTest, InternalBuildsShowTheDebugIconWithTheMeetingsRecording)
{
    // A bundle identifier and whether its build shows the icon. The two identifiers differ in
    // their ending.
    struct Case
    {
        const char *identifier;
        bool shown;
    };
    // The copy's toast goes to the test's own application manager.
    ApplicationManager manager;
    ApplicationManager::setShared(&manager);
    const auto unshare = qScopeGuard([] {
        // Delivers what is still queued for the manager before it is taken away, since a copy
        // shows a toast through it.
        QCoreApplication::processEvents();
        ApplicationManager::setShared(nullptr);
    });
    for (const Case c : {Case{"murvane.ai.macos.internal", true}, Case{"murvane.ai.macos", false}}) {
        SCOPED_TRACE(c.identifier);
        ScopedMainBundle bundle(Bundle(QString::fromLatin1(c.identifier), {}));
        // The build flags are kept once they have been read. They are dropped after the bundle is
        // replaced, so that they are worked out again from the new identifier.
        FeatureFlags::Testing::resetBuildFlags();
        const auto restore = qScopeGuard([] { FeatureFlags::Testing::resetBuildFlags(); });
        // Kept, because the recording below is reported for this session and the popup shows the
        // session's id as well.
        const QUuid session = QUuid::createUuid();
        model->start(session);
        auto view = makeView();
        view->resize(640, 460);
        view->show();
        if (!c.shown) {
            EXPECT_EQ(view->findChild<DebugIconView *>(QStringLiteral("debugIcon")), nullptr);
            // Searched by type too, so that an icon under another name would not slip through.
            EXPECT_EQ(view->findChild<DebugIconView *>(), nullptr);
            model->reset();
            continue;
        }
        ASSERT_NE(view->findChild<DebugIconView *>(QStringLiteral("debugIcon")), nullptr);
        DebugIconView *icon = view->findChild<DebugIconView *>(QStringLiteral("debugIcon"));
        // The icon exists from the start and is only hidden in the pill. It belongs to the
        // expanded header.
        EXPECT_FALSE(icon->isVisibleTo(view.get())) << "the collapsed pill shows the ladybug";
        model->toggleViewMode();
        finishOpening();
        EXPECT_TRUE(icon->isVisibleTo(view.get()));
        // The icon's right edge must not go past the pin's left one. They are compared within the
        // header, where both have their places.
        EXPECT_EQ(icon->x() + icon->width() <= view->pinButton()->x(), true) << "the ladybug is not before the pin";

        // No recording yet: nothing to copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        icon->togglePopover();
        ASSERT_TRUE(icon->isPopoverShown());
        // This label is read again after the recording is known. It has to change in the open
        // popup, without being closed and opened again.
        auto *text = icon->popover()->findChild<QLabel *>(QStringLiteral("debugText"));
        EXPECT_EQ(text->text(), u"No Debug Values");
        icon->popover()->findChild<QAbstractButton *>(QStringLiteral("debugCopyRecording"))->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before");

        // The recording the session created shows at once in the open popup, with the backend's
        // diagnostics of it, and is copied.
        model->recordingCreated(session, QStringLiteral("rec-42"),
                                QMap<QString, QString>{{QStringLiteral("Worker"), QStringLiteral("w-3")}});
        // One line for each value: the recording, the session in capitals without braces, and then
        // each diagnostic as its key and its value.
        EXPECT_EQ(text->text(),
                  QStringLiteral("Recording: rec-42\nSession: ") + session.toString(QUuid::WithoutBraces).toUpper()
                          + QStringLiteral("\nWorker: w-3"));
        renderWidget(*view, QStringLiteral("copilot-debug-icon"));
        renderWidget(*icon->popover(), QStringLiteral("copilot-debug-popover"));
        icon->popover()->findChild<QAbstractButton *>(QStringLiteral("debugCopyRecording"))->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), u"rec-42");
        icon->togglePopover();
        // The next case starts with neither a session nor a recording.
        model->reset();
    }
}

// With two screens the panel opens on the one under the pointer, in its default place there, and
// on the primary one while the pointer is on neither.
TEST_F(CopilotPanelTest, ThePanelOpensOnTheScreenUnderThePointer)
{
    // A second screen beside the first, larger than it, so a position worked out for the wrong
    // screen comes out different.
    const QRect side(800, 0, 1280, 720);
    test::ScopedOffscreenScreens screens({{QStringLiteral("DP-2"), side}});
    // The other checks make sense only with two screens, so the test stops here if they could not
    // be set up.
    ASSERT_TRUE(screens.isActive());
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint before = QCursor::pos();
    // The pointer is shared by all tests, so it goes back to where it was, even after a failure.
    const auto restore = qScopeGuard([before] { QCursor::setPos(before); });
    model->start(QUuid::createUuid());
    Copilot::CopilotPanel panel(makeView().release());
    struct Case
    {
        const char *name;
        QPoint pointer;
        QRect screen;
    };
    // The third point lies below the side screen's bottom edge, in an area that neither screen
    // covers. Such a gap exists whenever screens differ in height.
    for (const Case &c : {Case{"on the side screen", side.center(), side}, Case{"on the primary screen", QPoint(100, 100), primary},
                          Case{"on no screen", QPoint(side.x() + 10, side.bottom() + 20), primary}}) {
        SCOPED_TRACE(c.name);
        QCursor::setPos(c.pointer);
        // Asks for a fresh presentation with the reset, so a place remembered for either screen
        // does not come before the default one.
        panel.prepareForPresentation(true);
        const QScreen *screen = QGuiApplication::screenAt(c.screen.center());
        // The expected place comes from the function whose arithmetic has its own test above. What
        // is checked here is which screen it is applied to.
        EXPECT_EQ(panel.pos(),
                  Copilot::CopilotPanel::defaultPosition(c.screen, panel.size(),
                                                         Copilot::CopilotPanel::topPanelThickness(screen)));
    }
}

namespace {

Authorized::Message::Attachment commandAttachment(Authorized::Message::ContentKind content)
{
    // Only the content is filled in. The other fields keep their defaults, which is enough for the
    // chips.
    Authorized::Message::Attachment attachment;
    attachment.content = std::move(content);
    return attachment;
}

QStringList commandChipNames(QWidget &view)
{
    // The titles of the chips a user could press, in the order of the widgets. Chips marked as
    // removed may still exist while they leave and are passed over. Visibility is asked relative
    // to the parent, so the answer does not depend on the panel itself being open.
    QStringList names;
    for (QPushButton *chip : view.findChildren<QPushButton *>(QStringLiteral("copilotCommandChip")))
        if (!chip->property("removed").toBool() && chip->parentWidget() && chip->isVisibleTo(chip->parentWidget()))
            names.append(chip->text());
    return names;
}

int orangePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A fixed range for orange: much red, a middling green and little blue. The caller
            // wants 0 without the dot and more than 4 with it, which leaves room for its softened
            // edge.
            count += pixel.red() > 220 && pixel.green() > 130 && pixel.green() < 180 && pixel.blue() < 60;
        }
    return count;
}

} // namespace

// The first column at or right of `from` where the chip's drawing differs from its inside (read in
// the middle of its top padding), between the top and bottom padding; -1 when there is none.
int firstInkColumn(const QImage &image, int from, int padding)
{
    // The reference colour is taken from the chip itself, in the middle of its width and half-way
    // down the top padding, where neither outline nor text is drawn. The search therefore works in
    // both themes.
    const QColor backdrop = image.pixelColor(image.width() / 2, padding / 2);
    // Goes column by column and not row by row, so the first hit is the leftmost ink whatever its
    // height.
    for (int x = from; x < image.width(); ++x)
        for (int y = padding; y < image.height() - padding; ++y) {
            // The three channels together must differ by more than 60. The faint edge of a
            // softened letter does not count yet, which can put the result a pixel further in.
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - backdrop.red()) + std::abs(pixel.green() - backdrop.green())
                        + std::abs(pixel.blue() - backdrop.blue())
                > 60)
                return x;
        }
    return -1;
}

// A command chip: 14 in from its outline the icon (a symbol 12 wide), 6 further on the name,
// 14 after it and 10 above and below; a chip without icon starts its name where the icon would.
// Neighbours stand 8 apart.
TEST_F(CopilotPanelTest, ACommandChipSetsItsNameSixFromItsIcon)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        auto view = showExpandedView();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
        Chat::CopilotViewModel *chat = model->copilotChatModel();
        ASSERT_TRUE(chat);
        Authorized::ChatResponse status;
        // Two commands with the same name, one with an icon and one without. Whatever differs
        // between the two chips is then due to the icon.
        status.commands = {commandAttachment({Authorized::CopilotCommand{.name = QStringLiteral("Tag"),
                                                                         .command = QStringLiteral("/tag"),
                                                                         .customIcon = QStringLiteral("tag")}}),
                           commandAttachment({Authorized::CopilotCommand{.name = QStringLiteral("Tag"),
                                                                         .command = QStringLiteral("/plain")}})};
        chat->applyChatStatus(status);
        view->toggleCommands();
        ASSERT_TRUE(waitUntil([&] { return commandChipNames(*view).size() == 2; }));
        QList<QPushButton *> chips;
        ASSERT_TRUE(waitUntil([&] {
            // Gathered anew in each round, since the chips may be replaced while the panel opens.
            // The second chip stands at more than 0 only once the row has been laid out.
            chips.clear();
            for (QPushButton *chip : view->findChildren<QPushButton *>(QStringLiteral("copilotCommandChip")))
                if (chip->isVisibleTo(view.get()))
                    chips.append(chip);
            return chips.size() == 2 && chips.last()->x() > 0;
        }));
        QPushButton *withIcon = chips.first();
        QPushButton *plain = chips.last();
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        renderWidget(*view->findChild<QWidget *>(QStringLiteral("copilotCommands")),
                     QStringLiteral("copilot-command-chips-%1").arg(look));

        // Measured with the chip's own font, so the expected sizes hold on systems with different
        // fonts.
        const int nameWidth = QFontMetrics(plain->font()).horizontalAdvance(QStringLiteral("Tag"));
        // The line is as high as the taller of the icon's 12 and the font, so the two chips have
        // the same height.
        const int lineHeight = std::max(12, QFontMetrics(plain->font()).height());
        EXPECT_EQ(plain->size(), QSize(14 + nameWidth + 14, 10 + lineHeight + 10));
        EXPECT_EQ(withIcon->size(), QSize(14 + 12 + 6 + nameWidth + 14, 10 + lineHeight + 10));
        // QRect::right() is the last column inside the chip, hence the further 1: it turns the
        // difference into the number of free columns.
        EXPECT_EQ(plain->x() - withIcon->geometry().right() - 1, 8) << "the chips' spacing";

        const QImage iconImage = renderWidget(*withIcon, QStringLiteral("copilot-command-chip-icon-%1").arg(look));
        const QImage plainImage = renderWidget(*plain, QStringLiteral("copilot-command-chip-plain-%1").arg(look));
        // Past the capsule's curve beside the padding band.
        const int icon = firstInkColumn(iconImage, 5, 10);
        const int plainName = firstInkColumn(plainImage, 5, 10);
        // Starts behind the icon, at 14 + 12 = 26, so the next ink is the first letter of the
        // name.
        const int name = firstInkColumn(iconImage, 14 + 12, 10);
        EXPECT_GE(icon, 14) << "the icon starts inside the padding";
        EXPECT_LT(icon, 14 + 12) << "no icon drawn";
        EXPECT_GE(plainName, 14) << "the name starts inside the padding";
        EXPECT_LE(plainName, 16) << "the name starts 14 in (and its letter's own bearing)";
        // Both names begin with the same letter, so its own margin cancels out and the difference
        // is exactly the icon's 12 and the gap of 6.
        EXPECT_EQ(name - plainName, 12 + 6) << "the icon and the gap before the name: icon at " << icon << ", name at "
                                            << name << ", alone at " << plainName;
        // Destroyed before the next round sets the other theme and starts a new session.
        view.reset();
    }
}

// Many commands stay on one line that scrolls sideways (the wheel scrolls it) inside the panel's
// least width; a level opened and closed again starts at its first chip.
TEST_F(CopilotPanelTest, ALongRowOfCommandsScrollsSidewaysInsideThePanel)
{
    auto view = showExpandedView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
    Chat::CopilotViewModel *chat = model->copilotChatModel();
    ASSERT_TRUE(chat);
    Authorized::ChatResponse status;
    QList<Authorized::Message::Attachment> commands;
    // Twenty commands with long names, far wider together than 640, and a category behind them: 21
    // chips, with the category at index 20.
    for (int index = 0; index < 20; ++index)
        commands.append(
                commandAttachment({Authorized::CopilotCommand{.name = QStringLiteral("Command number %1").arg(index),
                                                              .command = QStringLiteral("/c%1").arg(index)}}));
    commands.append(
            commandAttachment({Authorized::CopilotCategory{.name = QStringLiteral("More"), .attachments = {}}}));
    status.commands = commands;
    chat->applyChatStatus(status);
    view->toggleCommands();
    ASSERT_TRUE(waitUntil([&] { return commandChipNames(*view).size() == 21; }));
    // Laid out once the row has shown.
    waitUntil([&] {
        // A row that has just been filled has its chips at 0 until the layout has run. The last
        // one having moved away from there shows that it has.
        const QList<QPushButton *> laidOut = view->findChildren<QPushButton *>(QStringLiteral("copilotCommandChip"));
        return !laidOut.isEmpty() && laidOut.last()->isVisibleTo(view.get()) && laidOut.last()->x() > 0;
    });

    // The row must not pass its width on to the panel. If it did, the window could no longer be
    // made as small as 640.
    EXPECT_LE(view->minimumSizeHint().width(), 640) << "the chips widen the panel past its least width";
    QList<QPushButton *> chips;
    for (QPushButton *chip : view->findChildren<QPushButton *>(QStringLiteral("copilotCommandChip")))
        if (chip->isVisibleTo(view.get()))
            chips.append(chip);
    ASSERT_EQ(chips.size(), 21);
    for (QPushButton *chip : std::as_const(chips)) {
        // The same height for each chip means one line. The width is checked beside it, because
        // chips could also be forced into one line by squeezing them.
        EXPECT_EQ(chip->y(), chips.first()->y()) << "the row wraps at " << qPrintable(chip->text());
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << "squeezed: " << qPrintable(chip->text());
    }
    // The row on screen (the one it replaced may still wait to be deleted).
    const auto shownRow = [&]() -> QScrollArea * {
        // An old row waiting for its deletion has the same name, so the visible one is picked.
        for (QScrollArea *candidate : view->findChildren<QScrollArea *>(QStringLiteral("copilotCommandsRow")))
            if (candidate->isVisibleTo(view.get()))
                return candidate;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return shownRow() != nullptr; }));
    QScrollArea *row = shownRow();
    EXPECT_LE(row->mapTo(view.get(), QPoint(row->width(), 0)).x(), view->width());
    QCoreApplication::processEvents();
    renderWidget(*view, QStringLiteral("copilot-commands-long-row"));
    // A turn of two notches downward, 120 each, with no sideways part. An ordinary wheel sends
    // just this, and the row has to turn it into a sideways scroll.
    QWheelEvent wheel(QPointF(10, 10), row->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(row->viewport(), &wheel);
    EXPECT_GT(row->horizontalScrollBar()->value(), 0) << "the wheel did not scroll the row";

    // Opens the category. It has no commands in it, so the list of names is empty once its level
    // is shown.
    view->pressCommandChip(20);
    ASSERT_TRUE(waitUntil([&] { return commandChipNames(*view).isEmpty(); }));
    view->commandsBack();
    ASSERT_TRUE(waitUntil([&] { return commandChipNames(*view).size() == 21; }));
    ASSERT_TRUE(waitUntil([&] { return shownRow() != nullptr; }));
    // Looked up again, because going back built a new row. The earlier pointer belongs to the one
    // that was scrolled.
    row = shownRow();
    EXPECT_EQ(row->horizontalScrollBar()->value(), 0) << "the level came back scrolled";
}

// Goes through the life of the commands chip: its dot, how it gives way to typing, the panel it
// opens with its levels, and the tab that has no composer.
TEST_F(CopilotPanelTest, TheComposerIsTheChatInputBarWithTheCommandsChipAndItsNewCommandsDot)
{
    auto view = showExpandedView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
    Chat::CopilotViewModel *chat = model->copilotChatModel();
    ASSERT_TRUE(chat);
    Chat::ChatInputBar *bar = view->findChild<Chat::ChatInputBar *>(QStringLiteral("copilotComposer"));
    ASSERT_TRUE(bar);
    // The view's composer is the editor inside the bar and not a second one, so text set through
    // either is the same text.
    EXPECT_EQ(view->composer(), bar->editor());
    QAbstractButton *chip = bar->findChild<QAbstractButton *>(QStringLiteral("commandsChip"));
    ASSERT_TRUE(chip) << "the commands chip after the editor";
    EXPECT_TRUE(chip->isVisible());

    // The dot follows the chat model's flag.
    const auto chipImage = [&](const QString &name) {
        // Drawn on a transparent ground, so nothing behind the chip can add orange pixels to the
        // count.
        QImage image(chip->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        chip->render(&image);
        image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/") + name + QStringLiteral(".png"));
        return image;
    };
    // The folder is made before the first picture is saved, since saving an image does not create
    // it.
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered"));
    // Without new commands there must be no orange at all. This also shows that the chip's own
    // colours do not fall into the range that is counted.
    EXPECT_EQ(orangePixels(chipImage(QStringLiteral("copilot-commands-chip"))), 0);
    chat->setShowNewCommandsBadge(true);
    EXPECT_GT(orangePixels(chipImage(QStringLiteral("copilot-commands-chip-new"))), 4) << "the orange dot";
    renderWidget(*view, QStringLiteral("copilot-composer-commands-dot"));
    // Typing hides the chip (after its fade); the dot goes with it.
    composerOf(&*view)->setText(QStringLiteral("hello"));
    // The chip fades while the composer fills and is hidden when the fade has ended.
    scheduler.advance(Chat::ChatInputBar::emptinessDuration + 1.0 / 60);
    EXPECT_FALSE(chip->isVisible());
    composerOf(&*view)->setText(QString());
    // Emptied again, the chip is visible at once; if it fades in, it does so from a visible state.
    EXPECT_TRUE(chip->isVisible());

    // The chip opens the commands panel: a command, a category with a link inside it.
    Authorized::ChatResponse status;
    // The last attachment has no content. It must not become a chip, so the names below are two
    // and not three.
    status.commands = QList<Authorized::Message::Attachment>{
            commandAttachment({Authorized::CopilotCommand{.name = QStringLiteral("Summarise"), .command = QStringLiteral("/summary")}}),
            commandAttachment({Authorized::CopilotCategory{
                    .name = QStringLiteral("More"),
                    .attachments = {commandAttachment({Authorized::CopilotLink{.name = QStringLiteral("Docs"),
                                                                               .link = QUrl(QStringLiteral("https://example.com/docs"))}})}}}),
            Authorized::Message::Attachment{}};
    chat->applyChatStatus(status);
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("copilotCommands"))->isVisible());
    chip->click();
    EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("copilotCommands"))->isVisible());
    // The names come in the order of the status, and that order is what pressCommandChip counts
    // by.
    EXPECT_EQ(commandChipNames(*view), (QStringList{QStringLiteral("Summarise"), QStringLiteral("More")}));
    renderWidget(*view, QStringLiteral("copilot-commands-panel"));
    view->pressCommandChip(1);
    // The levels change over a moment, so the test waits for the new names and not for a fixed
    // time.
    EXPECT_TRUE(waitUntil([&] { return commandChipNames(*view) == QStringList{QStringLiteral("Docs")}; }));
    EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("copilotCommands"))->findChild<QPushButton *>(QStringLiteral("copilotCommandsBack")));
    view->commandsBack();
    EXPECT_TRUE(waitUntil([&] { return commandChipNames(*view).size() == 2; }));

    // A command closes the panel and then runs in the chat (without a recording it answers with
    // the chat's notice).
    const qsizetype before = chat->messages().size();
    view->pressCommandChip(0);
    // The panel closes at once, before the command has had any effect in the chat.
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("copilotCommands"))->isVisible());
    EXPECT_TRUE(waitUntil([&] { return chat->messages().size() > before; }));

    // The prep tab has no composer, so neither chip nor dot.
    view->setTab(NotchTab::prep);
    EXPECT_FALSE(bar->isVisible());
    view->setTab(NotchTab::ask);
    EXPECT_TRUE(bar->isVisible());
}

// While the participants' names of the meeting application are read, the logo carries the badge
// and its tooltip names the application; both go when the reading stops, and nothing else of the
// header changes.
TEST_F(CopilotPanelTest, TheLogoSaysWhichApplicationsNamesAreRead)
{
    // One status for the whole program. The guard clears it, so that a test failing half-way does
    // not leave other logos with a badge.
    SpeakerNamesLiveStatus &status = SpeakerNamesLiveStatus::shared();
    const auto stopReading = qScopeGuard([&status] { status.setReadingAppName(std::nullopt); });
    auto pill = showRecordingPill();
    EXPECT_TRUE(pill->findChild<QPushButton *>(QStringLiteral("logoButton"))->toolTip().isEmpty());
    // The logo without the badge. At the end the same button has to give exactly this picture
    // again.
    const QImage before = pill->findChild<QPushButton *>(QStringLiteral("logoButton"))->grab().toImage();

    status.setReadingAppName(QStringLiteral("Zoom"));
    EXPECT_EQ(pill->findChild<QPushButton *>(QStringLiteral("logoButton"))->toolTip(), QStringLiteral("Reading names from Zoom"));
    const QImage reading = renderWidget(*pill, QStringLiteral("copilot-collapsed-reading-names"));
    // Compares the button alone, so a change elsewhere in the header could not pass for the badge.
    EXPECT_NE(pill->findChild<QPushButton *>(QStringLiteral("logoButton"))->grab().toImage(), before) << "the badge does not show";
    EXPECT_FALSE(reading.isNull());

    status.setReadingAppName(std::nullopt);
    EXPECT_TRUE(pill->findChild<QPushButton *>(QStringLiteral("logoButton"))->toolTip().isEmpty());
    // Equal to the pixel: nothing of the badge remains, and the logo has not moved to make room
    // for it.
    EXPECT_EQ(pill->findChild<QPushButton *>(QStringLiteral("logoButton"))->grab().toImage(), before);
}

// The logo opens a collapsed pill once, marks the chat seen and says so in one event; on the open
// panel it changes nothing, and it holds off the collapse the pointer's leaving had set going.
TEST_F(CopilotPanelTest, TheLogoOpensTheCollapsedPillAndNeverFoldsTheOpenPanel)
{
    auto pill = showRecordingPill();
    auto *logo = pill->findChild<QPushButton *>(QStringLiteral("logoButton"));
    ASSERT_TRUE(logo);
    const auto expanded = [&] { return model->status() == Copilot::Status::live(Copilot::ViewMode::expanded); };
    // Set back to unseen, so that "seen" below can only come from the click.
    model->setSeenChatNotifications(false);
    // Picks out the events of this one kind, since others are recorded under the same name.
    const auto toggles = [this] {
        QList<QVariantMap> found;
        for (const QVariantMap &event : eventsNamed(QStringLiteral("app_chat"))) {
            if (event.value(QStringLiteral("meta.info")).toString() == QStringLiteral("Toggle Copilot View Mode"))
                found.append(event);
        }
        return found;
    };

    // A plain click on the pill, with none of the scheduler's time passing, so the expansion
    // cannot come from a resting pointer.
    logo->click();
    EXPECT_TRUE(expanded());
    EXPECT_TRUE(model->seenChatNotifications());
    ASSERT_EQ(toggles().size(), 1);
    const QVariantMap event = toggles().first();
    const QVariantMap expected{{QStringLiteral("meta.info"), QStringLiteral("Toggle Copilot View Mode")},
                               {QStringLiteral("meta.introduced_in"), QStringLiteral("3.1.0")},
                               {QStringLiteral("feature"), QStringLiteral("chat_resize")},
                               {QStringLiteral("screen"), QStringLiteral("copilot")},
                               {QStringLiteral("placement"), QStringLiteral("copilot")},
                               {QStringLiteral("action"), QStringLiteral("open")}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(event.value(it.key()).toString(), it.value().toString()) << qPrintable(it.key());
    // The keys of a QVariantMap are sorted, so two equal lists mean the same set of properties:
    // none missing and none added.
    EXPECT_EQ(QStringList(event.keys()), QStringList(expected.keys())) << "the event carries other properties";

    // The pointer left the open panel, then the logo is clicked before it folds: it stays open.
    pill->setHovering(true);
    pill->setHovering(false);
    // Within the 0.3 s before the panel folds, so the folding is still to come when the logo is
    // clicked.
    scheduler.advance(0.1);
    logo->click();
    // Long past the moment of folding. The click has to have called it off, although it changed
    // nothing that could be seen.
    scheduler.advance(1);
    EXPECT_TRUE(expanded()) << "the logo let the panel fold";
    EXPECT_EQ(toggles().size(), 1) << "a click on the open panel was recorded";
}

// The mode bar offers prep notes only for a meeting with a prep note; a remembered prep choice
// gives way to asking the AI without being forgotten; each tab says what it is for, and the error
// reports carry the mode and status while the panel is on screen.
TEST_F(CopilotPanelTest, TheModeBarOffersTheMeetingsModesAndTheErrorReportsNameTheOneShown)
{
    // What a meeting and the remembered choice lead to: the modes offered and the one shown. An
    // empty stored value means that the key does not exist.
    struct Case
    {
        const char *name;
        bool prepNote;
        std::optional<QString> stored;
        QList<NotchTab> offered;
        NotchTab shown;
    };
    const QList<NotchTab> two{NotchTab::ask, NotchTab::notes};
    const QList<NotchTab> three{NotchTab::ask, NotchTab::notes, NotchTab::prep};
    // The ids are compared exactly: "PREP" is not the id of a mode and falls back to asking, even
    // though the meeting has a prep note. The second case stores a proper id, but its mode is not
    // offered.
    const Case cases[] = {
            {"a fresh installation", false, std::nullopt, two, NotchTab::ask},
            {"prep chosen last, no prep note", false, QStringLiteral("prep"), two, NotchTab::ask},
            {"prep chosen last, a prep note", true, QStringLiteral("prep"), three, NotchTab::prep},
            {"prep in capitals", true, QStringLiteral("PREP"), three, NotchTab::ask},
            {"notes chosen last", false, QStringLiteral("note_taker"), two, NotchTab::notes},
    };
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    for (const Case &c : cases) {
        // A new capture for each case, so the tags found are the ones this case's view has set.
        ErrorScopeCapture scope;
        meetingHasPrepNote = c.prepNote;
        // Written before the view is made, since the view reads the remembered mode as it starts.
        if (c.stored)
            preferences.setValue(Copilot::NotchHost::lastModeKey, *c.stored);
        else
            preferences.removeValue(Copilot::NotchHost::lastModeKey);
        auto view = makeView();
        view->resize(640, 460);
        view->show();
        EXPECT_EQ(view->availableModes(), c.offered) << c.name;
        EXPECT_EQ(view->tab(), c.shown) << c.name;
        // Each mode has its button in each case; one that is not offered is hidden and not left
        // out.
        for (const NotchTab tab : three) {
            QPushButton *button
                    = view->findChild<QPushButton *>(QStringLiteral("modeTab-") + Copilot::NotchHost::modeId(tab));
            ASSERT_TRUE(button) << c.name;
            EXPECT_EQ(button->isVisible(), c.offered.contains(tab))
                    << c.name << " " << Copilot::NotchHost::modeId(tab).toStdString();
        }
        // Falling back must not write the fallback down. Otherwise the next meeting with a prep
        // note would no longer open in prep.
        EXPECT_EQ(preferences.value(Copilot::NotchHost::lastModeKey).toString(), c.stored.value_or(QString()))
                << c.name << ": a mode given way to is still remembered";
        EXPECT_EQ(scope.tags.value("copilot_mode"), Copilot::NotchHost::modeId(c.shown)) << c.name;
        EXPECT_EQ(scope.tags.value("copilot_status"), u"expanded") << c.name;
        EXPECT_EQ(scope.state().value("copilot_mode").toString(), Copilot::NotchHost::modeId(c.shown)) << c.name;
        // Folds and opens once, to see that the status tag is kept up to date while the view is
        // shown and not written just at the start.
        model->toggleViewMode();
        EXPECT_EQ(scope.tags.value("copilot_status"), u"collapsed") << c.name << ": the status follows";
        model->toggleViewMode();
        // Puts in the values a running chat would have left. Hiding the view has to set them back,
        // and with the defaults in place that could not be seen.
        scope.tags.insert("streaming_active", "true");
        scope.tags.insert("chat_messages_bucket", "6-20");
        view->hide();
        EXPECT_EQ(scope.tags.value("copilot_mode"), u"none") << c.name;
        EXPECT_EQ(scope.tags.value("copilot_status"), u"hidden") << c.name;
        EXPECT_EQ(scope.tags.value("streaming_active"), u"false") << c.name;
        EXPECT_EQ(scope.tags.value("chat_messages_bucket"), u"0") << c.name;
        // The tags get values that say "nothing shown", while the mode in the state is removed
        // altogether.
        EXPECT_FALSE(scope.state().contains("copilot_mode")) << c.name;
    }
    const std::pair<NotchTab, const char *> hints[] = {{NotchTab::ask, "copilot.tab.ask_ai.hint"},
                                                       {NotchTab::notes, "copilot.tab.notes.hint"},
                                                       {NotchTab::prep, "copilot.tab.prep.hint"}};
    // The tooltips are there from the start, so this view does not have to be shown.
    auto view = makeView();
    for (const auto &[tab, key] : hints)
        EXPECT_EQ(
                view->findChild<QPushButton *>(QStringLiteral("modeTab-") + Copilot::NotchHost::modeId(tab))->toolTip(),
                localized(QString::fromLatin1(key)))
                << key;
    EXPECT_EQ(view->findChild<QPushButton *>(QStringLiteral("modeTab-") + Copilot::NotchHost::modeId(NotchTab::ask))
                      ->text(),
              localized(QStringLiteral("copilot.tab.ask_ai")));
}

// A tab counts what its mode holds: the notes sent in note-taking mode and the prep note's
// checklist items (a blank one is not shown, so not counted); choosing a tab remembers it and
// records it once; the next recording's copilot opens in the mode chosen last.
TEST_F(CopilotPanelTest, ModeTabsCountTheirNotesAndAChosenTabIsRemembered)
{
    // Captures the error scope from before the view appears, so the tag with the chosen mode can
    // be followed.
    ErrorScopeCapture scope;
    auto view = showExpandedView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
    Chat::CopilotViewModel *chat = model->copilotChatModel();
    const QString note_taker = QStringLiteral("note_taker");
    // Three messages sent in the notes mode. The question added after them belongs to the other
    // mode and must not be counted.
    for (const char *text : {"Budget agreed", "Ana sends the plan", "Launch on 14 May"})
        chat->addMessage(Chat::UserMessage::typed(QString::fromLatin1(text), note_taker));
    chat->addMessage(Chat::UserMessage::typed(QStringLiteral("What did we decide?"), QStringLiteral("ask_ai")));
    // One item with text, one blank item and three ordinary lines. Only the first counts, so the
    // tab shows 1.
    view->setPrepNote(QStringLiteral("- [ ] Review the numbers\n- [ ] \nGoals\nRisks\nOwners"));
    const std::pair<NotchTab, std::optional<int>> counts[]
            = {{NotchTab::ask, std::nullopt}, {NotchTab::notes, 3}, {NotchTab::prep, 1}};
    for (const auto &[tab, count] : counts)
        EXPECT_EQ(view->tabCount(tab), count) << Copilot::NotchHost::modeId(tab).toStdString();
    view->setPrepNote(QStringLiteral("Goals only"));
    // A note without checklist items gives no number, where 0 would be a badge that says nothing.
    EXPECT_EQ(view->tabCount(NotchTab::prep), std::nullopt) << "no zero is shown";
    view->setPrepNote(QStringLiteral("- [x] Review the numbers\n- [ ] Agree the date"));
    QCoreApplication::processEvents();
    renderWidget(*view, QStringLiteral("copilot-mode-tabs-counted"));

    // Only the events after this point are examined, so the messages above cannot be mistaken for
    // the choice.
    const qsizetype before = eventsNamed(QStringLiteral("app_chat")).size();
    QTest::mouseClick(
            view->findChild<QPushButton *>(QStringLiteral("modeTab-") + Copilot::NotchHost::modeId(NotchTab::notes)),
            Qt::LeftButton);
    EXPECT_EQ(view->tab(), NotchTab::notes);
    // The choice is stored under the id of the mode, the same id that the next view reads at its
    // start.
    EXPECT_EQ(preferences.value(Copilot::NotchHost::lastModeKey).toString(), note_taker);
    const QList<QVariantMap> chosen = eventsNamed(QStringLiteral("app_chat")).mid(before);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().value("meta.info").toString(), u"Select Copilot Mode");
    EXPECT_EQ(chosen.first().value("metadata").toString(), note_taker);
    EXPECT_EQ(scope.tags.value("copilot_mode"), note_taker);
    // The rows of the other mode have faded out.
    scheduler.advance(0.5);
    // Delivers the deletions of the rows that have faded out, so they are not in the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    renderWidget(*view, QStringLiteral("copilot-mode-tabs-notes"));

    // The settings button names its picker and opens it.
    auto *settings = view->findChild<QPushButton *>(QStringLiteral("copilotSettingsButton"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->toolTip(), localized(QStringLiteral("copilot.settings.template")));
    QTest::mouseClick(settings, Qt::LeftButton);
    QMenu *picker = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // A menu opens as a window of its own, so it is looked for among the program's top-level
        // windows and not inside the view.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *menu = qobject_cast<QMenu *>(window); menu && menu->isVisible())
                picker = menu;
        }
        return picker != nullptr;
    })) << "the template and language picker opens";
    renderWidget(*view, QStringLiteral("copilot-settings-open"));
    picker->close();

    // The island chose prep for the next meeting; this panel opens in it then.
    model->sessionStopped();
    // Written past the view, as another part of the program would do it. The view does not watch
    // the preference; it reads it when the next session starts, so the session has to end and
    // begin again.
    preferences.setValue(Copilot::NotchHost::lastModeKey, QStringLiteral("prep"));
    model->start(QUuid::createUuid());
    EXPECT_EQ(view->tab(), NotchTab::prep);
}

// With nothing to show, a mode shows its title over what it is for, and the composer asks in the
// mode's own words; the prep tab leads to the meeting's prep-notes window, under the note or in
// place of one.
TEST_F(CopilotPanelTest, AnEmptyModeSaysWhatItIsForAndThePrepTabLeadsToThePrepNotes)
{
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    // A tab, its note, and the texts expected there. A case without a title is one of the prep
    // tab, where the launcher is checked in place of the heading. A missing subtitle there means
    // that no hint may show.
    struct Case
    {
        NotchTab tab;
        std::optional<QString> note;
        const char *title;
        const char *subtitle;
        const char *placeholder;
    };
    // The fourth case has a note that holds nothing but a blank item and spaces. It must be
    // treated like no note, so the hint appears.
    const Case cases[] = {
            {NotchTab::ask, std::nullopt, "copilot.mode.ask_ai.title", "copilot.mode.ask_ai.description",
             "copilot.placeholder.ask_ai"},
            {NotchTab::notes, std::nullopt, "copilot.mode.note_taker.title", "copilot.mode.note_taker.description",
             "copilot.placeholder.note_taker"},
            {NotchTab::prep, std::nullopt, nullptr, "copilot.tab.prep.hint", nullptr},
            {NotchTab::prep, QStringLiteral("- [ ] \n   \n"), nullptr, "copilot.tab.prep.hint", nullptr},
            {NotchTab::prep, QStringLiteral("Goals\n- [ ] Agree the date"), nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // Names the case in the messages of a failure. It tells a present note from a missing one,
        // and the blank note counts as present here.
        const std::string name = Copilot::NotchHost::modeId(c.tab).toStdString() + (c.note ? " with a note" : "");
        auto view = makeView();
        view->setTab(c.tab);
        // Set before the view is shown, so that the first layout already has the note or the hint.
        view->setPrepNote(c.note);
        view->resize(640, 460);
        view->show();
        // The rows of the list drawn before are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        auto *title = view->findChild<QLabel *>(QStringLiteral("copilotEmptyTitle"));
        auto *subtitle = view->findChild<QLabel *>(QStringLiteral("copilotEmptySubtitle"));
        if (c.title) {
            ASSERT_TRUE(title && subtitle) << name;
            EXPECT_EQ(title->text(), localized(QString::fromLatin1(c.title))) << name;
            EXPECT_EQ(subtitle->text(), localized(QString::fromLatin1(c.subtitle))) << name;
            // One of the two sizes is -1, depending on how the font was set. The larger is the
            // size in use.
            EXPECT_EQ(std::max(title->font().pointSizeF(), qreal(title->font().pixelSize())), 22) << name;
            EXPECT_EQ(title->font().weight(), QFont::Bold) << name;
            auto *editor = view->findChild<Chat::ChatInputEditor *>();
            ASSERT_TRUE(editor) << name;
            // Asks for the placeholder as it is shown, which has to be the one of this mode and
            // not a text common to all.
            EXPECT_EQ(editor->shownPlaceholder(), localized(QString::fromLatin1(c.placeholder))) << name;
            // The modes with a title have no launcher, so the rest of the loop is for the prep tab
            // alone.
            continue;
        }
        auto *launcher = view->findChild<QPushButton *>(QStringLiteral("prepTabLauncher"));
        ASSERT_TRUE(launcher) << name;
        EXPECT_EQ(launcher->text(), localized(QStringLiteral("calendar.prepnotes.launcher"))) << name;
        // The hint's label is found by its text, among the visible ones only: a hidden label with
        // the same text does not count.
        bool hintShown = false;
        for (const QLabel *label : view->findChildren<QLabel *>())
            hintShown = hintShown
                    || (label->isVisible() && label->text() == localized(QStringLiteral("copilot.tab.prep.hint")));
        EXPECT_EQ(hintShown, c.subtitle != nullptr) << name << ": the hint shows only without a note";
        renderWidget(*view,
                     QStringLiteral("copilot-prep-%1")
                             .arg(QString::fromLatin1(c.note ? (c.subtitle ? "blank" : "note") : "none")));
        int requested = 0;
        QObject::connect(view.get(), &Copilot::MainView::prepNotesWindowRequested, [&] { ++requested; });
        const qsizetype before = eventsNamed(QStringLiteral("app_chat")).size();
        QTest::mouseClick(launcher, Qt::LeftButton);
        // The view asks for the window through a signal and does not open it. One click gives one
        // request.
        EXPECT_EQ(requested, 1) << name;
        const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_chat")).mid(before);
        ASSERT_EQ(events.size(), 1) << name;
        EXPECT_EQ(events.first().value("meta.info").toString(), u"Toggle Prep Notes") << name;
        // The same event as from the launcher on the pill, told apart by where it was pressed.
        EXPECT_EQ(events.first().value("metadata").toString(), u"prep_tab") << name;
    }
    auto view = makeView();
    view->resize(640, 460);
    view->show();
    QCoreApplication::processEvents();
    renderWidget(*view, QStringLiteral("copilot-empty-ask"));
}

namespace {

// The chip alone on magenta, without the background it stands on.
QImage chipImage(QWidget &chip)
{
    // The flags leave out the window's background, so wherever the chip paints nothing the magenta
    // stays. No colour of the interface comes near it, which makes the chip's own pixels easy to
    // find.
    QImage image(chip.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    chip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The first column from the left, on the middle row, that the chip covers more than half.
int chipLeftEdge(const QImage &image)
{
    // The middle row is where the rounded end of the chip reaches furthest to the left. On any
    // other row the curve would add to the distance.
    const int y = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (std::abs(pixel.red() - 255) + pixel.green() + std::abs(pixel.blue() - 255) > 3 * 128 / 2)
            return x;
    }
    // A chip that painted nothing on this row gives the full width, which no expected edge comes
    // near, so the comparison fails as it should.
    return image.width();
}

// The lightness of a title's fullest ink: of the pixel in the area furthest from the chip's fill.
int titleInk(const QImage &image, const QRect &area)
{
    // Starts from the fill's own lightness, so an area without ink gives that value back. Looking
    // for the greatest difference works for dark text on light and for light on dark alike.
    const int fill = paletteColor(ColorToken::surfaceSecondary).lightness();
    int furthest = fill;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const int l = image.pixelColor(x, y).lightness(); std::abs(l - fill) > std::abs(furthest - fill))
                furthest = l;
    return furthest;
}

// Where the chip's left edge stands at `scale` of its size about its centre.
double scaledLeftEdge(const QWidget &chip, double scale)
{
    // Scaling about the centre moves the edge inward by half of what the width loses. For a chip
    // 400 wide at 0.96 it stands at 200 - 199.75 * 0.96 = 8.24, and at full size at 0.25.
    const double centre = chip.width() / 2.0;
    return centre - (centre - 0.25) * scale;
}

void sendMouse(QWidget &widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    // The left button is the one the event is about, while the last argument says which buttons
    // are down after it: the left for a press or a drag, none for a release.
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

// An answer's chip gives under the mouse button: it eases out to 0.96 of its size about its centre
// over 0.1 s, stays so while the pointer is dragged off, and comes back when the button is up;
// released away from it, it runs nothing.
TEST_F(CopilotPanelTest, AnAnswersChipShrinksWhileTheMouseButtonIsDownOnIt)
{
    WindowAdditions::setReducedMotionProvider([] { return false; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    Chat::Button button{.id = QStringLiteral("/summary"),
                        .kind = Chat::Button::Kind::command,
                        .title = QStringLiteral("Summarise the meeting, its decisions and everyone's next steps")};
    // Inside a view, as under an answer (a window of its own would paint a window's background).
    QWidget host;
    // The host owns the chip, so it is made with new and never deleted here. The reference just
    // saves writing the arrow.
    Copilot::FilledChip &chip = *new Copilot::FilledChip(button, &host);
    chip.resize(chip.sizeHint());
    // At 0.96 each side moves in by 2 % of the width. From 300 on that is at least 6 pixels, well
    // beyond the tolerance of 1 used below.
    ASSERT_GT(chip.width(), 300) << "the chip is too narrow to tell the scales apart";
    int clicks = 0;
    QObject::connect(&chip, &QPushButton::clicked, [&clicks] { ++clicks; });
    const QPointF centre = QRectF(chip.rect()).center();
    EXPECT_NEAR(chipLeftEdge(chipImage(chip)), scaledLeftEdge(chip, 1), 1.0) << "at rest";

    // No time has passed since the press, so the second check wants the chip still at its full
    // size. A press without easing would fail it.
    sendMouse(chip, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    EXPECT_NEAR(chipLeftEdge(chipImage(chip)), scaledLeftEdge(chip, 1), 1.0) << "the press jumped";
    // Half its time in, an ease-out has come three quarters of the way (a linear one half).
    scheduler.advance(Copilot::FilledChip::pressSeconds / 2);
    // Three quarters of the 0.04 is 0.03, so the chip stands at 0.97 of its size here. A linear
    // motion would be at 0.98.
    EXPECT_NEAR(chipLeftEdge(chipImage(chip)), scaledLeftEdge(chip, 1 - 0.04 * 0.75), 1.0) << "half way in";
    scheduler.advance(Copilot::FilledChip::pressSeconds);
    EXPECT_NEAR(chipLeftEdge(chipImage(chip)), scaledLeftEdge(chip, 0.96), 1.0) << "pressed";
    renderWidget(chip, QStringLiteral("copilot-chip-pressed"));

    // Dragged off the chip, the press stays until the button comes up.
    sendMouse(chip, QEvent::MouseMove, QPointF(chip.width() + 40, -30), Qt::LeftButton);
    scheduler.advance(1);
    EXPECT_NEAR(chipLeftEdge(chipImage(chip)), scaledLeftEdge(chip, 0.96), 1.0) << "dragged off";
    // The release comes to the chip although the pointer is elsewhere, as it does to a widget that
    // took the press. The chip must grow back but not count it as a click.
    sendMouse(chip, QEvent::MouseButtonRelease, QPointF(chip.width() + 40, -30), Qt::NoButton);
    scheduler.advance(1);
    EXPECT_NEAR(chipLeftEdge(chipImage(chip)), scaledLeftEdge(chip, 1), 1.0) << "after the release";
    EXPECT_EQ(clicks, 0) << "released away from the chip, it ran its command";

    // Press and release follow each other with no time between them. A quick click has to work
    // even though the chip has not begun to shrink visibly.
    sendMouse(chip, QEvent::MouseButtonPress, centre, Qt::LeftButton);
    sendMouse(chip, QEvent::MouseButtonRelease, centre, Qt::NoButton);
    EXPECT_EQ(clicks, 1) << "the press feedback kept the chip from running its command";
}

// Under the pointer the chip's title turns from the muted to the full text colour and its outline
// strengthens, easing out over 0.15 s; with reduced motion both the press and the light are there
// at once.
TEST_F(CopilotPanelTest, AnAnswersChipLightsUpUnderThePointerAndSkipsTheMotionWhenAskedTo)
{
    // The same steps with and without motion. Under reduced motion the scheduler is left alone, so
    // each check sees what the event did at once.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
        // Broad letters with much ink, so that some pixels have the full colour of the text and
        // not merely its softened edge.
        Chat::Button button{
                .id = QStringLiteral("/tasks"), .kind = Chat::Button::Kind::command, .title = QStringLiteral("WWWWWW")};
        QWidget host;
        Copilot::FilledChip &chip = *new Copilot::FilledChip(button, &host);
        chip.resize(chip.sizeHint());
        // The chip without its padding. The outline lies outside this area and cannot be taken for
        // the title's ink.
        const QRect title
                = chip.rect().adjusted(Copilot::FilledChip::horizontalPadding, Copilot::FilledChip::verticalPadding,
                                       -Copilot::FilledChip::horizontalPadding, -Copilot::FilledChip::verticalPadding);
        const int muted = paletteColor(ColorToken::textMuted).lightness();
        const int lit = paletteColor(ColorToken::text).lightness();
        // If the palette made the two colours nearly the same, a title that never changed would
        // pass, so their distance is checked first.
        ASSERT_GT(std::abs(muted - lit), 40) << "the palette's two text colours look alike";
        // The outline's top edge, over the chip's own fill colour.
        const auto outline = [&chip] {
            QImage image(chip.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(paletteColor(ColorToken::surfaceSecondary));
            chip.render(&image);
            return image.pixelColor(chip.width() / 2, 0).lightness();
        };
        // Taken before the pointer comes, as the measure for the stronger outline later.
        const int restingOutline = outline();
        EXPECT_NEAR(titleInk(renderedImage(chip), title), muted, 12) << "the resting title";

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), chip.mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(&chip, &enter);
        if (!reduced) {
            EXPECT_NEAR(titleInk(renderedImage(chip), title), muted, 12) << "the light jumped";
            scheduler.advance(Copilot::FilledChip::hoverSeconds / 2);
            const int halfway = titleInk(renderedImage(chip), title);
            // Three quarters of the way from the muted to the full colour, which is how far an
            // ease-out has come at half its time. The formula holds whether the text gets darker
            // or lighter.
            EXPECT_NEAR(halfway, muted + (lit - muted) * 0.75, 16) << "half way, not eased out";
            scheduler.advance(Copilot::FilledChip::hoverSeconds);
        }
        const QImage hovered
                = renderWidget(chip, QStringLiteral("copilot-chip-hovered%1").arg(reduced ? "-reduced" : ""));
        EXPECT_NEAR(titleInk(hovered, title), lit, 12) << "the hovered title";
        // Compares distances from the fill and not the lightness itself, because a stronger
        // outline is darker on a light chip and lighter on a dark one.
        EXPECT_GT(std::abs(outline() - paletteColor(ColorToken::surfaceSecondary).lightness()),
                  std::abs(restingOutline - paletteColor(ColorToken::surfaceSecondary).lightness()))
                << "the outline did not strengthen";

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&chip, &leave);
        if (!reduced)
            scheduler.advance(1);
        EXPECT_NEAR(titleInk(renderedImage(chip), title), muted, 12) << "after the pointer left";

        // The press is tested as well, since it is a motion of its own and has to keep to the same
        // setting.
        sendMouse(chip, QEvent::MouseButtonPress, QRectF(chip.rect()).center(), Qt::LeftButton);
        if (reduced) {
            EXPECT_NEAR(chipLeftEdge(chipImage(chip)), scaledLeftEdge(chip, 0.96), 1.0) << "the press was animated";
        }
        // Gives the press back, so the chip is not destroyed while the button still counts as down
        // on it.
        sendMouse(chip, QEvent::MouseButtonRelease, QRectF(chip.rect()).center(), Qt::NoButton);
    }
}

// The back chip of an opened level: the muted chevron, 8 in from the outline's sides and 10 from
// its top and bottom, inside a capsule outline of 1 in the muted text colour.
TEST_F(CopilotPanelTest, TheCommandsBackChipIsAMutedChevronInAMutedCapsule)
{
    auto view = showExpandedView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
    Chat::CopilotViewModel *chat = model->copilotChatModel();
    Authorized::ChatResponse status;
    // One category with one command inside. Opening it is the shortest way to a level that has a
    // back chip.
    status.commands = QList<Authorized::Message::Attachment>{commandAttachment({Authorized::CopilotCategory{
            .name = QStringLiteral("More"),
            .attachments = {commandAttachment({Authorized::CopilotCommand{.name = QStringLiteral("Summarise"),
                                                                          .command = QStringLiteral("/summary")}})}}})};
    chat->applyChatStatus(status);
    view->toggleCommands();
    view->pressCommandChip(0);
    // Levels that were left may still be waiting for their deletion with a back chip of the same
    // name, so the visible one is taken.
    const auto backChip = [&]() -> QPushButton * {
        for (QPushButton *back : view->findChildren<QPushButton *>(QStringLiteral("copilotCommandsBack")))
            if (back->isVisibleTo(view.get()))
                return back;
        return nullptr;
    };
    // The chip appears before it is laid out, so the wait also asks for a width. An image of a
    // chip without size would be empty.
    ASSERT_TRUE(waitUntil([&] { return backChip() && backChip()->width() > 0; })) << "no back chip on the opened level";
    QPushButton *back = backChip();
    renderWidget(*view, QStringLiteral("copilot-commands-back"));
    const QImage image = chipImage(*back);
    renderWidget(*back, QStringLiteral("copilot-commands-back-chip"), 4);

    // The chevron and the outline are both measured against this one colour from the palette.
    const QColor muted = paletteColor(ColorToken::textMuted);
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The outline: the leftmost painted pixel of the middle row is the muted colour.
    const int middle = image.height() / 2;
    const int outlineX = chipLeftEdge(image);
    // If the leftmost painted pixel were further in, it would belong to the chevron, and what
    // follows would measure the wrong thing.
    ASSERT_LT(outlineX, 3) << "the outline is not at the chip's edge";
    EXPECT_LT(distance(image.pixelColor(outlineX, middle), muted), 60)
            << "outline " << qPrintable(image.pixelColor(outlineX, middle).name()) << ", muted text "
            << qPrintable(muted.name());
    // The chevron's ink: what differs from magenta and is not joined to the outline.
    const auto painted = [&](int x, int y) { return distance(image.pixelColor(x, y), QColor(Qt::magenta)) > 60; };
    // Marks the pixels that belong to the outline. Starting from one of them, the loop goes on to
    // each painted neighbour, diagonal ones too, until there are no more. The chevron does not
    // touch the outline and so stays unmarked.
    QVector<bool> outline(image.width() * image.height(), false);
    QList<QPoint> pending{QPoint(outlineX, middle)};
    while (!pending.isEmpty()) {
        const QPoint at = pending.takeLast();
        // The bounds are tested first, because the index into the list is worked out from the
        // point. A marked point is not visited again, and that is what ends the loop.
        if (!image.rect().contains(at) || outline[at.y() * image.width() + at.x()] || !painted(at.x(), at.y()))
            continue;
        outline[at.y() * image.width() + at.x()] = true;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                pending.append(at + QPoint(dx, dy));
    }
    // Grows to hold each painted pixel that the outline did not claim. In the end it is the box of
    // the chevron's ink.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (painted(x, y) && !outline[y * image.width() + x])
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty()) << "no chevron drawn";
    // Holds the pixel that comes closest to the muted colour. Thin strokes are mostly softened, so
    // the best match shows the colour they were drawn in.
    QColor darkest = Qt::white;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            if (const QColor pixel = image.pixelColor(x, y); distance(pixel, muted) < distance(darkest, muted))
                darkest = pixel;
    EXPECT_LT(distance(darkest, muted), 30)
            << "chevron " << qPrintable(darkest.name()) << ", muted text " << qPrintable(muted.name());
    // The padding: the chevron's ink stands at least 8 in from the sides and 10 from top and bottom
    // (its glyph's own margins add a little), and its box is centred.
    const int left = ink.left(), right = image.width() - 1 - ink.right();
    const int top = ink.top(), bottom = image.height() - 1 - ink.bottom();
    EXPECT_GE(left, 8) << "left " << left;
    EXPECT_LE(left, 12) << "left " << left;
    // Left and right may differ by one pixel, which is what centring an odd width in an even one
    // costs.
    EXPECT_NEAR(left, right, 1) << "left " << left << ", right " << right;
    EXPECT_GE(top, 10) << "top " << top;
    EXPECT_LE(top, 13) << "top " << top;
    EXPECT_NEAR(top, bottom, 1) << "top " << top << ", bottom " << bottom;
}

// Choosing a mode, its tab takes the underline and the title's and count's strong colours while
// the tab given up loses them, easing over 0.15 s from where they stand; at once under reduced
// motion. A mode set otherwise (not chosen on its tab) changes the look at once.
TEST_F(CopilotPanelTest, AChosenModesTabTakesTheUnderlineOverAMoment)
{
    auto view = showExpandedView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), test::kHangGuardMs));
    // The opening must be over before the underlines are read, since a header still fading in
    // would give other greys.
    finishOpening();
    // The test does not rely on which mode the panel opens in; it takes the shown one and another
    // beside it.
    const NotchTab first = view->tab();
    const NotchTab other = first == NotchTab::ask ? NotchTab::notes : NotchTab::ask;
    const auto tabOf = [&](NotchTab tab) {
        return view->findChild<QPushButton *>(QStringLiteral("modeTab-") + Copilot::NotchHost::modeId(tab));
    };
    ASSERT_TRUE(tabOf(first) && tabOf(other));
    // The grey of the underline's middle, drawn as the tab shows.
    const auto underline = [&](NotchTab tab) {
        // The underline is the last row of the tab. One pixel in the middle of it is enough, and
        // its grey value makes the two states one number each.
        QPushButton *button = tabOf(tab);
        const QImage image = renderedImage(*button);
        return qGray(image.pixel(image.width() / 2, image.height() - 1));
    };
    const int on = underline(first);
    const int off = underline(other);
    // The underline is darker than the ground here, so the chosen tab has the smaller value. The
    // steps below need room between the two, at least 60.
    ASSERT_GT(off - on, 60) << "the selected tab's underline stands out: " << on << " against " << off;
    const double frame = 1.0 / 60;

    QTest::mouseClick(tabOf(other), Qt::LeftButton);
    ASSERT_EQ(view->tab(), other);
    // Nothing has been advanced since the click. The mode has changed already, while the look has
    // yet to leave its starting point.
    EXPECT_EQ(underline(first), on) << "the look starts where it was";
    EXPECT_EQ(underline(other), off) << "the look starts where it was";
    scheduler.advance(Copilot::MainView::modeSwitchSeconds / 2);
    // Both tabs are read at the same moment, as the one loses its line while the other gets it.
    // Each must be clear of both ends by more than 10.
    const int leaving = underline(first);
    const int coming = underline(other);
    QCoreApplication::processEvents(); // the tabs laid out for their new weights
    renderWidget(*view, QStringLiteral("copilot-mode-tabs-switching"));
    EXPECT_GT(leaving, on + 10) << "half way the old underline is fading: " << leaving << " between " << on << " and " << off;
    EXPECT_LT(leaving, off - 10) << "half way the old underline is fading: " << leaving << " between " << on << " and " << off;
    EXPECT_GT(coming, on + 10) << "half way the new underline is coming: " << coming << " between " << on << " and " << off;
    EXPECT_LT(coming, off - 10) << "half way the new underline is coming: " << coming << " between " << on << " and " << off;
    scheduler.advance(Copilot::MainView::modeSwitchSeconds / 2 + frame);
    EXPECT_EQ(underline(first), off) << "the tab given up has lost its underline";
    EXPECT_EQ(underline(other), on) << "the chosen tab has its underline";
    QCoreApplication::processEvents(); // the tabs laid out for their new weights
    renderWidget(*view, QStringLiteral("copilot-mode-tabs-switched"));

    // Turning round half way: back from where it stands, not from the end.
    QTest::mouseClick(tabOf(first), Qt::LeftButton);
    // Stops the change half-way, with the line of the tab given up partly faded.
    scheduler.advance(Copilot::MainView::modeSwitchSeconds / 2);
    QTest::mouseClick(tabOf(other), Qt::LeftButton);
    // Still partly drawn right after the click back. Had the turn begun from the end of the first
    // change, the line would have been gone and this value would equal the one of a tab not
    // chosen.
    EXPECT_LT(underline(other), off - 10) << "the turn starts where the look stood";
    scheduler.advance(Copilot::MainView::modeSwitchSeconds + frame);
    EXPECT_EQ(underline(other), on);

    appearance.setReducedMotion(true);
    // The look is read with no time in between, so any easing would leave it at the old values.
    QTest::mouseClick(tabOf(first), Qt::LeftButton);
    EXPECT_EQ(underline(first), on) << "reduced motion: the chosen tab is underlined at once";
    EXPECT_EQ(underline(other), off) << "reduced motion: the other tab loses its underline at once";
    appearance.setReducedMotion(false);

    // A mode that is given way to (the meeting has no prep note any more when the panel shows
    // again) changes the look at once.
    view->selectMode(NotchTab::prep);
    scheduler.advance(Copilot::MainView::modeSwitchSeconds + frame);
    ASSERT_EQ(view->tab(), NotchTab::prep);
    meetingHasPrepNote = false;
    // The view asks for the prep note again when it is shown. Changing the variable alone would
    // have no effect on it.
    view->hide();
    view->show();
    ASSERT_EQ(view->tab(), NotchTab::ask);
    EXPECT_EQ(underline(NotchTab::ask), on) << "a mode not chosen on its tab is underlined at once";
}

// Opening the commands panel brings the end of the chat into view: 0.05 s later it scrolls there
// easing out over 0.2 s (reaching the end as it stands then); under reduced motion it is there once
// the wait is over.
TEST_F(CopilotPanelTest, OpeningTheCommandsScrollsToTheChatsEndEasingOut)
{
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    const double frame = 1.0 / 60;
    for (const bool reduced : {false, true}) {
        appearance.setReducedMotion(reduced);
        // The helper makes its view over the expanded session started above, so the test can use
        // it once for each setting without starting another.
        auto view = showLongChatWithACommand();
        ASSERT_TRUE(view);
        auto *scroll = view->findChild<QScrollArea *>(QStringLiteral("copilotChatScroll"));
        ASSERT_TRUE(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        // The length is known once the answers have been laid out. Without something to scroll,
        // the checks below would compare 0 with 0.
        ASSERT_TRUE(waitFor([&] { return bar->maximum() > 200; })) << "the chat is longer than its view: " << bar->maximum();
        bar->setValue(0); // the reader went back to the top
        view->toggleCommands();
        // The chip is there, so the panel has opened and the wait before the scroll has begun.
        ASSERT_TRUE(waitFor([&] { return commandChipNames(*view).size() == 1; }));
        EXPECT_EQ(bar->value(), 0) << "the scroll waits a moment";
        if (!reduced) {
            // 0.05 s of waiting and half of the 0.2 s of scrolling, 0.15 s in all.
            scheduler.advance(Copilot::MainView::commandsScrollDelay + Copilot::MainView::commandsScrollSeconds / 2);
            const int partWay = bar->value();
            EXPECT_GT(partWay, 0) << "part-way it is on its way";
            EXPECT_LT(partWay, bar->maximum()) << "part-way it is not there yet";
            // Easing out: past half the way at half the time.
            EXPECT_GT(partWay, bar->maximum() / 2) << partWay << " of " << bar->maximum();
            scheduler.advance(Copilot::MainView::commandsScrollSeconds / 2 + frame);
        } else {
            // Nothing but the wait and one frame: the scroll itself takes no time under reduced
            // motion.
            scheduler.advance(Copilot::MainView::commandsScrollDelay + frame);
        }
        // Compared with the bar's present maximum, which the opened panel has made larger by
        // taking room from the chat.
        EXPECT_EQ(bar->value(), bar->maximum()) << (reduced ? "reduced motion: at the end once the wait is over" : "at the end");
    }
    appearance.setReducedMotion(false);
}

// The commands button fades the panel in and out over 0.15 s; a message more eases the chat to its
// end 0.05 s later over 0.2 s instead of jumping there, and the model asking for the end eases it
// there at once. Under reduced motion each is at once (the message's scroll once its wait is over).
TEST_F(CopilotPanelTest, TheCommandsPanelFadesAndTheChatEasesToItsEndOnANewMessage)
{
    model->start(QUuid::createUuid());
    model->toggleViewMode();
    const double frame = 1.0 / 60;
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        appearance.setReducedMotion(reduced);
        auto view = showLongChatWithACommand();
        ASSERT_TRUE(view);
        Chat::CopilotViewModel *chat = model->copilotChatModel();
        auto *panel = view->findChild<QWidget *>(QStringLiteral("copilotCommands"));
        ASSERT_TRUE(panel);
        // Opens and then closes with the same button. The expected values just change places, so
        // both directions go through the same checks.
        for (const bool open : {true, false}) {
            SCOPED_TRACE(open ? "opening the commands" : "closing the commands");
            view->toggleCommands();
            if (!reduced) {
                // The value before any time has passed: an opening panel starts from nothing and a
                // closing one from full.
                EXPECT_EQ(Motion::opacity(panel), open ? 0.0 : 1.0) << "the fade starts where the panel was";
                scheduler.advance(Copilot::MainView::commandsFadeSeconds / 2);
                EXPECT_GT(Motion::opacity(panel), 0.0) << "half-way the panel is fading";
                EXPECT_LT(Motion::opacity(panel), 1.0) << "half-way the panel is fading";
                if (open)
                    renderWidget(*view, QStringLiteral("copilot-commands-fading-in"));
                // A full fade on top of the half already run, which is past its end without having
                // to count frames.
                scheduler.advance(Copilot::MainView::commandsFadeSeconds);
            }
            EXPECT_EQ(Motion::opacity(panel), open ? 1.0 : 0.0);
            // A closed panel has to be hidden and not just transparent, or it would go on taking
            // room and clicks.
            EXPECT_EQ(panel->isVisible(), open) << "the panel is there exactly while open";
            // Lets the scroll that opening starts run to its end, so it cannot interfere with the
            // scrolling tested further down.
            scheduler.advance(Copilot::MainView::commandsScrollDelay + Copilot::MainView::commandsScrollSeconds + frame);
        }

        auto *scroll = view->findChild<QScrollArea *>(QStringLiteral("copilotChatScroll"));
        ASSERT_TRUE(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        ASSERT_TRUE(waitFor([&] { return bar->maximum() > 200; })) << "the chat is longer than its view: " << bar->maximum();
        bar->setValue(0); // the reader went back to the top
        // The messages already there with one more behind them. Their ids have not changed, so the
        // view sees a single new message and not a new chat.
        QList<std::shared_ptr<Chat::ChatMessage>> more = chat->messages();
        more.append(std::make_shared<Chat::AssistantMessage>(QStringLiteral("m-new"), QStringLiteral("A new answer"),
                                                              QDateTime::currentDateTimeUtc(), std::nullopt));
        chat->setMessages(more);
        EXPECT_EQ(bar->value(), 0) << "a new message: the scroll waits a moment";
        if (!reduced) {
            // The same two constants as for the opened commands: a new message waits and scrolls
            // in the same way.
            scheduler.advance(Copilot::MainView::commandsScrollDelay + Copilot::MainView::commandsScrollSeconds / 2);
            const int partWay = bar->value();
            EXPECT_GT(partWay, 0) << "part-way it is on its way";
            EXPECT_LT(partWay, bar->maximum()) << "part-way it is not there yet";
            renderWidget(*view, QStringLiteral("copilot-chat-new-message-scrolling"));
            scheduler.advance(Copilot::MainView::commandsScrollSeconds / 2 + frame);
        } else {
            scheduler.advance(Copilot::MainView::commandsScrollDelay + frame);
        }
        EXPECT_EQ(bar->value(), bar->maximum()) << "a new message ends with the chat at its end";

        bar->setValue(0);
        // The flag is turned over and not set to a value. The change is what asks for the scroll,
        // so this works from either state and in both rounds.
        chat->setShouldScrollToBottom(!chat->shouldScrollToBottom());
        QCoreApplication::processEvents(); // the ask is taken on the next turn of the loop
        if (!reduced) {
            // Half of the scrolling with no wait before it. That the chat has moved by now, and
            // has not arrived, tells this path from the one of a new message.
            scheduler.advance(Copilot::MainView::commandsScrollSeconds / 2);
            EXPECT_GT(bar->value(), 0) << "the model's ask starts the chat on its way at once";
            EXPECT_LT(bar->value(), bar->maximum()) << "the model's ask eases the chat there";
            scheduler.advance(Copilot::MainView::commandsScrollSeconds / 2 + frame);
        }
        EXPECT_EQ(bar->value(), bar->maximum()) << "the model's ask ends with the chat at its end";
    }
    // Gives motion back once both rounds are done, as the last one ended with it switched off.
    appearance.setReducedMotion(false);
}
