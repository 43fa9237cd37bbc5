// The island's views rendered offscreen: every presentation and row, the menus, the assistant panel
// and the morph at fixed points. Pictures are kept under the build folder ("rendered/notch-*.png",
// each over a light and a dark desktop) for a person to look at; the checks are on behaviour.
#include "../TestPeers.h"
#include "MurvaneExtensions/Markdown.h"
#include "MurvaneTestSupport/Contrast.h"
#include "MurvaneTestSupport/DrawnText.h"
#include "MurvaneUI/Notch/NotchControls.h"
#include "MurvaneUI/Notch/NotchExpandedPanel.h"
#include "MurvaneUI/Notch/NotchLayout.h"
#include "MurvaneUI/Notch/NotchMenuView.h"
#include "MurvaneUI/Notch/NotchPrepMapping.h"
#include "MurvaneUI/Notch/NotchRootView.h"
#include "MurvaneUI/Notch/NotchRows.h"
#include "MurvaneUI/Notch/NotchTheme.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>

namespace murvane {
namespace {

using P = NotchLayout::Presentation;

// The colour a chevron button paints at the centre of its leading mark (a logo 14 points wide or a
// dot of 8), which sits 6 points before the title it draws.
QColor leadingMarkColour(NotchChevronButton &button, double markWidth)
{
    const QList<test::DrawnText> texts = test::drawnTexts(button);
    if (texts.isEmpty())
        return {};
    const QImage shot = button.grab().toImage();
    const QPointF centre(texts.first().position.x() - 6 - markWidth / 2, button.height() / 2.0);
    return shot.pixelColor((centre * shot.devicePixelRatio()).toPoint());
}

bool coloursNear(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
}

class SteadyLevel final : public NotchAudioLevelProviding
{
public:
    float currentLevel() override
    {
        ++calls;
        return level;
    }
    float level = 0;
    int calls = 0;
};

class NotchViewTest : public testing::Test
{
protected:
    NotchViewTest()
        : model(NotchStrings(), NotchActions(), std::make_shared<NotchMainScheduler>(&clock))
        , layout(NotchScreenMetrics(QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 876)))
        , view(&model, &layout, &level)
    {
        model.setMeetingTitle(QStringLiteral("Weekly product sync & planning <b>not bold</b>"));
        model.setElapsed(754);
        view.show();
    }

    // Lets every morph, fade and delayed check finish.
    void settle() { clock.advance(1.2); }

    // The expanded panel showing one answer ("Ship on March 3.") with the follow-up "Who signs off?".
    void showOneAnswer(const std::function<void()> &before = {})
    {
        model.showLive();
        model.expand();
        model.setMessages({{QStringLiteral("a1"),
                            NotchChatMessage::Role::assistant,
                            QStringLiteral("Ship on March 3."),
                            {},
                            {QStringLiteral("Who signs off?")},
                            QStringLiteral("10:03")}});
        if (before)
            before();
        settle();
        QApplication::processEvents();
    }

    // The panel's button with this accessible name or text.
    static QAbstractButton *panelButton(const QWidget *panel, const QString &name)
    {
        for (QAbstractButton *candidate : panel->findChildren<QAbstractButton *>())
            if (candidate->accessibleName() == name || candidate->text() == name)
                return candidate;
        return nullptr;
    }

    // The live island expanded, the answers to its short-stop question counted.
    void expandCountingAnswers(int &kept, int &discarded)
    {
        NotchActions actions;
        actions.confirmKeepRecording = [&kept] { ++kept; };
        actions.confirmDiscard = [&discarded] { ++discarded; };
        model.setActions(actions);
        model.showLive();
        model.expand();
        settle();
    }

    // The expanded panel on the prep tab with one open and one ticked item (ids "0" and "1").
    void showPrepChecklist()
    {
        model.showLive();
        model.expand();
        model.setHasPrep(true);
        model.setTab(NotchTab::prep);
        model.setPrepLines(NotchPrepMapping::lines(QStringLiteral("- [ ] Bring the numbers\n- [x] Read last notes")));
        settle();
        QApplication::processEvents();
    }

    // The expanded live island with its microphone menu just opened.
    NotchMenuView *openMicrophoneMenu()
    {
        fillChoices();
        model.showLive();
        model.expand();
        settle();
        model.toggleMenu(NotchModel::Menu::microphone);
        QApplication::processEvents();
        return view.menuView();
    }

    void fillChoices()
    {
        model.setMicrophones({{QStringLiteral("builtin"), QStringLiteral("Built-in microphone"), {}, {}, {}},
                              {QStringLiteral("usb"), QStringLiteral("USB headset"), {}, {}, {}}});
        model.setSelectedMicrophoneID(QStringLiteral("usb"));
        model.setTemplates({{QStringLiteral("general"), QStringLiteral("General meeting"), QStringLiteral("from event"), {}, {}},
                            {QStringLiteral("standup"), QStringLiteral("Stand-up"), {}, {}, {}}});
        model.setSelectedTemplateID(QStringLiteral("general"));
        model.setLanguages({{QStringLiteral("en"), QStringLiteral("English"), {}, {}, {}},
                            {QStringLiteral("de"), QStringLiteral("Deutsch"), {}, {}, {}}});
        model.setSelectedLanguageID(QStringLiteral("en"));
        model.setModels({{QStringLiteral("openai"), QStringLiteral("OpenAI"), {}, 0x4A9C74, {}},
                         {QStringLiteral("gemini"), QStringLiteral("Gemini"), {}, 0x4A72CE, {}},
                         {QStringLiteral("claude"), QStringLiteral("Claude"), {}, 0xD9825B, {}}});
        model.setSelectedModelID(QStringLiteral("claude"));
    }

    // Renders the panel over a light and a dark backdrop and keeps both pictures.
    QImage render(const QString &name)
    {
        QImage island(view.size(), QImage::Format_ARGB32_Premultiplied);
        island.fill(Qt::transparent);
        view.render(&island, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        for (const auto &[suffix, backdrop] : {std::pair{QStringLiteral("light"), QColor(0xE8, 0xEA, 0xEE)},
                                               std::pair{QStringLiteral("dark"), QColor(0x30, 0x33, 0x3A)}}) {
            QImage picture(view.size(), QImage::Format_RGB32);
            picture.fill(backdrop);
            QPainter p(&picture);
            p.fillRect(QRect(0, 0, picture.width(), 24), backdrop.darker(115)); // the desktop's top bar
            p.drawImage(0, 0, island);
            p.end();
            picture.save(folder + QStringLiteral("/notch-") + name + u'-' + suffix + QStringLiteral(".png"));
        }
        return island;
    }

    // The live island expanded and at rest; its panel.
    NotchExpandedPanel *showExpanded()
    {
        model.showLive();
        model.expand();
        settle();
        QApplication::processEvents();
        return view.findChild<NotchExpandedPanel *>();
    }

    // A conversation of `count` messages, a question first and answers between, each `pattern` with its number.
    static QList<NotchChatMessage> conversation(int count, const QString &pattern)
    {
        QList<NotchChatMessage> messages;
        for (int i = 0; i < count; ++i) {
            NotchChatMessage message;
            message.id = QString::number(i);
            message.role = i % 2 ? NotchChatMessage::Role::assistant : NotchChatMessage::Role::user;
            message.text = pattern.arg(i);
            message.time = QStringLiteral("10:0%1").arg(i % 10);
            messages.append(message);
        }
        return messages;
    }

    static int opaquePixels(const QImage &image, const QRect &area)
    {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += qAlpha(image.pixel(x, y)) > 200;
        return count;
    }

    // The island's time is the shared clock's: the manual scheduler moves it.
    FakeClock fakeClock;
    ScopedClock scopedClock{fakeClock};
    ManualScheduler clock{&fakeClock};
    SteadyLevel level;
    NotchModel model;
    NotchPanelLayout layout;
    NotchRootView view;
};

TEST_F(NotchViewTest, EveryPresentationAndRowRenders)
{
    fillChoices();
    struct Case
    {
        QString name;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {QStringLiteral("collapsed"), [&] { model.showLive(); }},
        {QStringLiteral("collapsed-over-an-hour"), [&] { model.setElapsed(3 * 3600 + 62); }},
        {QStringLiteral("collapsed-unseen-answer"), [&] { model.setElapsed(754), model.setHasUnseenAnswer(true); }},
        {QStringLiteral("collapsed-alert"), [&] { model.setAlert(NotchAlert{QStringLiteral("No audio from the microphone"), QStringLiteral("Fix")}); }},
        {QStringLiteral("hover-alert"), [&] { model.pointerEntered(), clock.advance(0.2); }},
        {QStringLiteral("hover"), [&] { model.setAlert(std::nullopt), model.setHasUnseenAnswer(false); }},
        {QStringLiteral("minimized"), [&] {
             model.pointerExited();
             model.setMinimizesWhenIdle(true);
             clock.advance(10.5);
         }},
        {QStringLiteral("reminder"), [&] {
             NotchActions actions;
             actions.reminderSnooze = [](const QString &) {};
             model.setActions(actions);
             model.showReminder(NotchReminder{QStringLiteral("Design review with the whole team"), QStringLiteral("Starts in 2 min · Zoom"),
                                              QStringLiteral("Record"), NotchReminder::Action::record, QStringLiteral("Join"), 60});
             clock.advance(20);
         }},
        {QStringLiteral("reminder-join-no-snooze"), [&] {
             model.setActions({});
             model.showReminder(NotchReminder{QStringLiteral("1:1 with Sam"), QStringLiteral("Now"), QStringLiteral("Join"),
                                              NotchReminder::Action::join, {}, 60});
             clock.advance(1);
         }},
        {QStringLiteral("ending"), [&] {
             model.showEnding(QStringLiteral("Meeting ended · Weekly product sync · Hover to pause"), 20);
             clock.advance(7.05);
         }},
        {QStringLiteral("saved"), [&] {
             NotchActions actions;
             actions.newRecording = [] {};
             model.setActions(actions);
             model.showStopped(NotchStopped{true, QStringLiteral("Recording saved"),
                                            QStringLiteral("Your summary is being written and will be ready in a minute or two. We will let you know.")});
             clock.advance(1);
         }},
        {QStringLiteral("saved-meeting"), [&] {
             NotchActions actions;
             actions.newRecording = [] {};
             actions.openSummary = [] {};
             model.setActions(actions);
             model.showStopped(NotchStopped{true, QStringLiteral("Recording saved"),
                                            QStringLiteral("Weekly product sync \u00B7 42:10 \u00B7 Notes are on their way")});
             clock.advance(1);
         }},
        {QStringLiteral("discarded"), [&] {
             model.setActions({});
             model.showStopped(NotchStopped{false, QStringLiteral("Recording discarded"), QStringLiteral("Nothing was kept")});
             clock.advance(1);
         }},
    };
    for (const Case &c : cases) {
        c.setUp();
        settle();
        const QImage image = render(c.name);
        EXPECT_GT(opaquePixels(image, view.islandRect(model.presentation()).toAlignedRect().intersected(image.rect())), 100)
                << c.name.toStdString();
    }
}

// A subtitle that needs two lines leaves no word alone on the second: it breaks before the part
// that reads whole there, or where the two lines come out even.
TEST_F(NotchViewTest, ATwoLineSubtitleBreaksWhereAPersonReadsIt)
{
    const QFont font = NotchTheme::Typeface::ui(12);
    const QFontMetricsF metrics(font);
    const QString parts = QStringLiteral("Weekly product sync \u00B7 42:10 \u00B7 Notes are on their way");
    const QString sentence = QStringLiteral("Your summary is being written and will be ready in a minute or two.");
    struct Case
    {
        QString text;
        double width;
        QStringList lines;
    };
    const Case cases[] = {
        {parts, metrics.horizontalAdvance(parts) + 1, {parts}},
        {parts, metrics.horizontalAdvance(parts) - 4,
         {QStringLiteral("Weekly product sync \u00B7 42:10"), QStringLiteral("Notes are on their way")}},
        {sentence, metrics.horizontalAdvance(sentence) - 4,
         {QStringLiteral("Your summary is being written and"), QStringLiteral("will be ready in a minute or two.")}},
    };
    for (const Case &c : cases) {
        const QStringList lines = NotchRows::subtitleLines(c.text, font, c.width);
        EXPECT_EQ(lines, c.lines) << "at " << c.width << ": " << lines.join(QStringLiteral(" | ")).toStdString();
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
    }
    // Too narrow for any whole word: one line, cut.
    EXPECT_EQ(NotchRows::subtitleLines(sentence, font, metrics.horizontalAdvance(QStringLiteral("Yo"))).size(), 1);
}

TEST_F(NotchViewTest, ExpandedPanelInEachTabAndWithTheConfirmation)
{
    fillChoices();
    NotchActions actions;
    actions.rateMessage = [](const QString &, std::optional<bool>) {};
    model.setActions(actions);
    model.showLive();
    model.expand();
    model.setMessages({
        {QStringLiteral("q1"), NotchChatMessage::Role::user, QStringLiteral("What did we decide about the <i>launch</i> date?"), {}, {}, QStringLiteral("10:02")},
        {QStringLiteral("a1"), NotchChatMessage::Role::assistant,
         QStringLiteral("We agreed to ship on **March 3**. See [the plan](https://example.com/plan) and [stop](murvane://recording/stop)."),
         {QStringLiteral("QA signs off by Feb 28"), QStringLiteral("Marketing needs the final build")},
         {QStringLiteral("Who owns QA?"), QStringLiteral("Summarise risks")}, QStringLiteral("10:02")},
    });
    model.rate(QStringLiteral("a1"), true);
    model.setThinking(true);
    settle();
    QApplication::processEvents();
    render(QStringLiteral("expanded-ask"));

    model.setThinking(false);
    model.setMessages({});
    QApplication::processEvents();
    const QImage empty = render(QStringLiteral("expanded-ask-empty"));
    // The hint under the tabs reads over the island's black (its faint grey stood at 3.7:1).
    {
        NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
        ASSERT_NE(panel, nullptr);
        const NotchStrings strings;
        bool found = false;
        for (const test::DrawnText &line : test::drawnTexts(*panel)) {
            if (!line.text.startsWith(strings.hintAsk.left(12)))
                continue;
            found = true;
            const QRect area = QRectF(line.position.x(), line.position.y() - 11, line.width, 14)
                                       .toAlignedRect()
                                       .translated(panel->mapTo(&view, QPoint(0, 0)));
            const test::contrast::Measurement hint = test::contrast::measure(empty, area);
            EXPECT_GE(hint.ratio, test::contrast::bodyText) << "the hint reads " << hint.describe();
        }
        EXPECT_TRUE(found) << "the Ask tab shows its hint";
    }

    model.setTab(NotchTab::notes);
    model.setNotes({{QStringLiteral("n1"), QStringLiteral("03:12"), QStringLiteral("Follow up with legal about the contract wording"), false},
                    {QStringLiteral("n2"), QStringLiteral("07:40"), QStringLiteral("Budget is capped at 40k"), true}});
    QApplication::processEvents();
    render(QStringLiteral("expanded-notes"));

    model.setHasPrep(true);
    model.setTab(NotchTab::prep);
    model.setPrepLines(NotchPrepMapping::lines(QStringLiteral("## Goals\nAgree on **launch** date\n- [x] Read last notes\n- [ ] Bring ~~old~~ new numbers")));
    model.setOffline(true);
    QApplication::processEvents();
    render(QStringLiteral("expanded-prep-offline"));

    model.setOffline(false);
    model.setTab(NotchTab::ask);
    model.confirmShortStop();
    settle();
    QApplication::processEvents();
    render(QStringLiteral("short-stop-confirmation"));
    EXPECT_EQ(model.presentation(), P::expanded);
}

// The island's shadow fades smoothly from its edge: drawn as five rings of 8 points, it showed as
// stripes of grey around the expanded panel over a light window (at a scale factor of 2, bands of
// 16 pixels).
TEST_F(NotchViewTest, TheShadowFadesWithoutSteps)
{
    model.showLive();
    model.expand();
    settle();
    QApplication::processEvents();
    const QImage island = render(QStringLiteral("expanded-shadow"));
    // Along the row through the panel's middle, from the panel's left edge outwards.
    const int y = island.height() / 2;
    int edge = -1;
    for (int x = 0; x < island.width() / 2; ++x) {
        if (qAlpha(island.pixel(x, y)) == 255) {
            edge = x;
            break;
        }
    }
    ASSERT_GT(edge, 16) << "no shadow room left of the panel on row " << y;
    int steepest = 0;
    int reach = 0;
    for (int x = edge - 2; x > 0; --x) {
        const int here = qAlpha(island.pixel(x, y));
        steepest = std::max(steepest, std::abs(here - qAlpha(island.pixel(x - 1, y))));
        if (here > 0)
            reach = edge - x;
    }
    EXPECT_GE(reach, 14) << "the shadow reaches " << reach << " points beyond the panel";
    EXPECT_LE(steepest, 8) << "the shadow falls by " << steepest
                           << " of 255 between two neighbouring points (rendered/notch-expanded-shadow-light.png)";
}

// Below the island its shadow is its outline in black at 45 %, blurred over 20 points (a Gaussian
// of 10 points' deviation) and moved 14 down: under the middle of the expanded panel, half of 45 %
// 14 points below its edge, and what a Gaussian gives 10 points above and below that.
TEST_F(NotchViewTest, TheIslandCastsABlurredShadow)
{
    model.showLive();
    model.expand();
    settle();
    QApplication::processEvents();
    const QImage island = render(QStringLiteral("expanded-shadow-blurred"));
    const int x = qRound(layout.centerX());
    int bottom = -1;
    for (int y = 40; y < island.height(); ++y) {
        if (qAlpha(island.pixel(x, y)) < 250) {
            bottom = y;
            break;
        }
    }
    ASSERT_GT(bottom, 100) << "no bottom edge found under the expanded panel";
    const double edge = bottom + 14;
    for (const double d : {-10.0, 0.0, 10.0, 20.0}) {
        const double expected = 0.45 * 0.5 * std::erfc(d / (10 * std::sqrt(2.0)));
        const double seen = qAlpha(island.pixel(x, qRound(edge + d))) / 255.0;
        EXPECT_NEAR(seen, expected, 0.03)
                << "the shadow " << d << " points from its edge (rendered/notch-expanded-shadow-blurred-light.png)";
    }
}

TEST_F(NotchViewTest, EachMenuRendersWithItsEntries)
{
    fillChoices();
    NotchActions actions;
    actions.reminderSnooze = [](const QString &) {};
    actions.hideUntilRecordingEnds = [] {};
    model.setActions(actions);
    model.showLive();
    model.expand();
    settle();
    for (auto [menu, name] : {std::pair{NotchModel::Menu::microphone, "microphone"}, std::pair{NotchModel::Menu::stop, "stop"},
                              std::pair{NotchModel::Menu::model, "model"}, std::pair{NotchModel::Menu::settings, "settings"}}) {
        model.toggleMenu(menu);
        settle();
        QApplication::processEvents();
        render(QStringLiteral("menu-") + QLatin1String(name));
        ASSERT_TRUE(view.menuView()->isVisible()) << name;
        EXPECT_TRUE(view.rect().contains(view.menuView()->geometry())) << name;
    }
    model.dismissMenu();
    model.showReminder(NotchReminder{QStringLiteral("Design review"), QStringLiteral("In 2 min"), QStringLiteral("Record"),
                                     NotchReminder::Action::record, {}, 60});
    settle();
    model.toggleMenu(NotchModel::Menu::snooze);
    settle();
    QApplication::processEvents();
    render(QStringLiteral("menu-snooze"));
    EXPECT_TRUE(view.menuView()->isVisible());
}

// An open menu reaches a screen reader as a popup menu in the island's tree whose painted items are
// menu items named by their titles, the chosen one checked, lying where they are painted; a press
// picks the item as a click does.
TEST_F(NotchViewTest, AnOpenMenusItemsAreMenuItemsAScreenReaderCanPick)
{
    fillChoices();
    QString picked;
    NotchActions actions;
    actions.selectMicrophone = [&picked](const QString &id) { picked = id; };
    model.setActions(actions);
    model.showLive();
    model.expand();
    settle();
    model.toggleMenu(NotchModel::Menu::microphone);
    settle();
    QApplication::processEvents();
    ASSERT_TRUE(view.menuView()->isVisible());
    QAccessibleInterface *menu = nullptr;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&view);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (QAccessibleInterface *child = root->child(i); child && child->role() == QAccessible::PopupMenu)
            menu = child;
    ASSERT_NE(menu, nullptr) << "the open menu is not in the island's tree";
    QStringList read;
    QAccessibleInterface *builtin = nullptr;
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface *item = menu->child(i);
        ASSERT_EQ(item->role(), QAccessible::MenuItem);
        EXPECT_FALSE(item->state().invisible);
        EXPECT_TRUE(QRect(view.menuView()->mapToGlobal(QPoint(0, 0)), view.menuView()->size()).intersects(item->rect()))
                << item->text(QAccessible::Name).toStdString() << " lies outside the menu";
        read << item->text(QAccessible::Name) + (item->state().checked ? QStringLiteral(" (checked)") : QString());
        if (item->text(QAccessible::Name) == QStringLiteral("Built-in microphone"))
            builtin = item;
    }
    EXPECT_TRUE(read.contains(QStringLiteral("USB headset (checked)"))) << read.join(u", ").toStdString();
    ASSERT_NE(builtin, nullptr) << read.join(u", ").toStdString();
    ASSERT_TRUE(builtin->actionInterface());
    builtin->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picked, QStringLiteral("builtin"));
    EXPECT_FALSE(model.openMenu().has_value()) << "the pick left the menu open";
}

TEST_F(NotchViewTest, MorphAtFixedPointsAndFramesOnlyWhileItRuns)
{
    // emerge: hidden -> collapsed; grow: collapsed -> hover; shrink: hover -> collapsed; retract: -> hidden.
    struct Step
    {
        QString name;
        std::function<void()> change;
        NotchTransition::Kind kind;
    };
    const Step steps[] = {
        {QStringLiteral("emerge"), [&] { model.showLive(); }, NotchTransition::Kind::emerge},
        {QStringLiteral("grow"), [&] { model.expand(); }, NotchTransition::Kind::grow},
        {QStringLiteral("shrink"), [&] { model.collapse(); }, NotchTransition::Kind::shrink},
        {QStringLiteral("retract"), [&] { model.hide(); }, NotchTransition::Kind::retract},
    };
    for (const Step &step : steps) {
        settle();
        EXPECT_FALSE(view.isAnimating()) << "no frames at rest before " << step.name.toStdString();
        const NotchMorph before = view.currentMorph();
        step.change();
        ASSERT_TRUE(view.morph().timeline);
        EXPECT_TRUE(view.isAnimating());
        EXPECT_EQ(view.currentMorph(), before) << "a morph starts from what is on screen";
        for (double at : {0.08, 0.2, 0.45}) {
            clock.advance(at - (fakeClock.monotonic() - view.morph().startedAt));
            render(QStringLiteral("morph-%1-%2ms").arg(step.name).arg(qRound(at * 1000)));
        }
        settle();
        EXPECT_EQ(view.currentMorph(), view.morph().target) << step.name.toStdString();
        EXPECT_FALSE(view.isAnimating()) << step.name.toStdString();
    }
}

TEST_F(NotchViewTest, AnInterruptedMorphContinuesFromTheValueOnScreen)
{
    model.showLive();
    settle();
    model.expand();
    clock.advance(0.1);
    const NotchMorph midway = view.currentMorph();
    const int epoch = view.morphEpoch();
    model.collapse();
    EXPECT_EQ(view.currentMorph(), midway);
    settle();
    EXPECT_EQ(view.morphEpoch(), epoch + 2) << "the first morph's late check found a newer epoch";
}

TEST_F(NotchViewTest, FadeHeightFollowsTheTransition)
{
    model.showLive();
    EXPECT_EQ(view.fadeHeight(), 10.0) << "emerging: min(new height, 10)";
    settle();
    model.setMinimizesWhenIdle(true);
    clock.advance(10);
    EXPECT_EQ(model.presentation(), P::minimized);
    EXPECT_EQ(view.fadeHeight(), std::nullopt) << "minimising retracts without fade";
    EXPECT_EQ(view.lastShown().presentation, P::collapsed) << "hidden and minimized never overwrite the last shown";
    model.setRelocating(true);
    EXPECT_EQ(view.fadeHeight(), 10.0) << "retracting to hidden fades from the old height";
}

// Content that fades out blurs over up to 5 points while it shrinks to 88 %, and content that comes
// back sharpens from that blur, both on the fade's ease-in over 0.32 s; under reduced motion it only
// fades. Seen in the steepest step of light between two neighbouring points of the top row's clock,
// against what its opacity alone would leave of it.
TEST_F(NotchViewTest, FadingContentBlurs)
{
    const QRect band = QRectF(layout.centerX() - 60, 0, 120, 22).toAlignedRect();
    const auto steepest = [&](const QString &name) {
        const QImage image = render(name);
        int most = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x < band.right(); ++x)
                most = std::max(most, std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + 1, y))));
        return double(most);
    };
    model.showLive();
    settle();
    const double sharp = steepest(QStringLiteral("fade-blur-rest"));
    ASSERT_GT(sharp, 100) << "the collapsed island's clock should draw sharp edges";
    // Fading out, 0.256 s in: opacity 1 - 0.8², blurred over 5 × 0.8².
    model.setRelocating(true);
    clock.advance(0.256);
    const double leaving = steepest(QStringLiteral("fade-blur-leaving")) / (1 - 0.64);
    EXPECT_LT(leaving, 0.5 * sharp) << "fading out, the clock is as sharp as " << leaving << " of " << sharp;
    settle();
    // Coming back, 0.16 s in: opacity 0.5², blurred over 5 × (1 - 0.5²).
    model.setRelocating(false);
    clock.advance(0.16);
    const double coming = steepest(QStringLiteral("fade-blur-coming")) / 0.25;
    EXPECT_LT(coming, 0.5 * sharp) << "coming back, the clock is as sharp as " << coming << " of " << sharp;
    settle();

    view.setReduceMotion(true);
    model.setRelocating(true);
    settle();
    model.setRelocating(false);
    clock.advance(0.16);
    const double reduced = steepest(QStringLiteral("fade-blur-reduced")) / 0.25;
    EXPECT_GT(reduced, 0.7 * sharp) << "under reduced motion the content only fades: " << reduced << " of " << sharp;
}

TEST_F(NotchViewTest, TheHandleFadesOutWhenTheMinimisedPillRestores)
{
    model.showLive();
    settle();
    model.setMinimizesWhenIdle(true);
    clock.advance(10);
    ASSERT_EQ(model.presentation(), P::minimized);
    settle();
    // The handle's band: the minimised island's top 16 points, where its clock is drawn in light ink.
    const QSizeF small = NotchLayout::size(P::minimized, layout.metrics(), false);
    const QRect band = QRectF(layout.centerX() - small.width() / 2, 0, small.width(), 16).toAlignedRect();
    const auto ink = [&](const QString &name) {
        const QImage image = render(name);
        double sum = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                sum += c.alphaF() * c.lightnessF();
            }
        return sum;
    };
    const double shown = ink(QStringLiteral("handle-shown"));
    model.pointerEntered();
    clock.advance(0.2);
    ASSERT_NE(model.presentation(), P::minimized) << "the hover delay restores the pill";
    const double leaving = ink(QStringLiteral("handle-leaving"));
    clock.advance(0.05);
    const double halfway = ink(QStringLiteral("handle-halfway"));
    clock.advance(0.1);
    const double gone = ink(QStringLiteral("handle-gone"));
    EXPECT_GT(shown, 0) << "the handle draws its clock";
    EXPECT_GT(leaving, gone + 0.8 * (shown - gone))
            << "at the restore the handle is still there: " << leaving << " of " << shown;
    EXPECT_LT(halfway, leaving) << "half-way through its fade it is fainter";
    EXPECT_GT(halfway, gone) << "but not gone yet";
}

TEST_F(NotchViewTest, SilentMeterIsLookedAtSeldomAndPaintsNothing)
{
    model.showLive();
    settle();
    clock.advance(1);
    QApplication::processEvents();
    // In silence the bars rest: five looks a second, and no frame is painted for them.
    const int painted = NotchRootViewTestPeer::framesPainted(view);
    level.calls = 0;
    clock.advance(2);
    EXPECT_NEAR(level.calls, 10, 1);
    QApplication::processEvents();
    EXPECT_EQ(NotchRootViewTestPeer::framesPainted(view), painted) << "bars at rest are not drawn again";
    // The first sound brings back thirty looks a second, and the bars move.
    level.level = 0.1f;
    clock.advance(0.2);
    level.calls = 0;
    clock.advance(1);
    EXPECT_NEAR(level.calls, 30, 1);
    EXPECT_GT(NotchRootViewTestPeer::topMeter(view).level, 0.5);
    QApplication::processEvents();
    EXPECT_GT(NotchRootViewTestPeer::framesPainted(view), painted);
    // Silence again: once the bars have come to rest the looks slow down again.
    level.level = 0;
    clock.advance(5);
    level.calls = 0;
    clock.advance(1);
    EXPECT_NEAR(level.calls, 5, 1);
}

TEST_F(NotchViewTest, MeterRunsOnlyWhileLiveAndSettlesOnTheLevel)
{
    EXPECT_FALSE(NotchRootViewTestPeer::isMeterRunning(view));
    model.showLive();
    settle();
    EXPECT_TRUE(NotchRootViewTestPeer::isMeterRunning(view));
    const std::pair<float, const char *> levels[] = {{0, "silence"}, {0.1f, "minus-20-dbfs"}, {1, "full-scale"}};
    for (auto [amplitude, name] : levels) {
        level.level = amplitude;
        clock.advance(2);
        EXPECT_NEAR(NotchRootViewTestPeer::topMeter(view).level, NotchWaveMeter::normalized(amplitude), 0.01) << name;
        render(QStringLiteral("meter-") + QLatin1String(name));
    }
    // A corrupt buffer: the meter counts it as silence and follows real levels again.
    level.level = std::numeric_limits<float>::quiet_NaN();
    clock.advance(0.2);
    EXPECT_FALSE(std::isnan(NotchRootViewTestPeer::topMeter(view).level));
    level.level = 1;
    clock.advance(1);
    EXPECT_NEAR(NotchRootViewTestPeer::topMeter(view).level, 1, 0.01);
    model.hide();
    settle();
    EXPECT_FALSE(NotchRootViewTestPeer::isMeterRunning(view));
    EXPECT_FALSE(view.isAnimating());
}

TEST_F(NotchViewTest, ClicksReachTheRowsControls)
{
    int stops = 0;
    NotchActions actions;
    actions.stop = [&] { ++stops; };
    model.setActions(actions);
    model.showLive();
    model.pointerEntered();
    clock.advance(0.2);
    settle();
    render(QStringLiteral("hover-controls"));
    ASSERT_FALSE(view.controls().isEmpty());
    // The panel button opens the panel; it is the control whose action expands the island.
    const auto clickAt = [&](const QPointF &point) { QTest::mouseClick(&view, Qt::LeftButton, {}, point.toPoint()); };
    const QList<NotchControl> controls = view.controls();
    bool opened = false;
    for (const NotchControl &control : controls) {
        if (model.liveView() == NotchModel::LiveView::expanded)
            break;
        if (control.tooltip.isEmpty() && control.rect.width() > 60) {
            clickAt(control.rect.center());
            opened = model.liveView() == NotchModel::LiveView::expanded;
        }
    }
    EXPECT_TRUE(opened || stops > 0);
    // With a menu open any click outside it closes the menu.
    model.toggleMenu(NotchModel::Menu::stop);
    QApplication::processEvents();
    clickAt(QPointF(5, 5));
    EXPECT_EQ(model.openMenu(), std::nullopt);
}

// A row's button eases to its hover look over 0.12 s, easing out, as the pointer comes onto it,
// and back as it leaves; under reduced motion the look changes at once.
TEST_F(NotchViewTest, ARowButtonEasesToItsHoverLook)
{
    model.showLive();
    model.pointerEntered();
    clock.advance(0.2);
    settle();
    QApplication::processEvents();
    std::optional<NotchControl> button;
    for (const NotchControl &control : view.controls())
        if (!control.tooltip.isEmpty() && std::abs(control.rect.width() - control.rect.height()) < 1)
            button = control;
    ASSERT_TRUE(button) << "the hover card shows a round button with a tooltip";
    // A point of the button's fill, clear of its icon.
    const QPoint fill = (button->rect.center() + QPointF(button->rect.width() * 0.36, 0)).toPoint();
    const auto sample = [&](const QString &name) { return render(name).pixelColor(fill); };
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const auto movePointer = [&](const QPointF &to) {
        QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QApplication::processEvents();
    };
    const QPointF away = button->rect.topLeft() - QPointF(40, 0);
    movePointer(away);
    settle();
    const QColor rest = sample(QStringLiteral("row-button-rest"));
    movePointer(button->rect.center());
    EXPECT_LT(distance(sample(QStringLiteral("row-button-hover-start")), rest), 4) << "the hover look should not jump in";
    clock.advance(0.03);
    QApplication::processEvents();
    const QColor partWay = sample(QStringLiteral("row-button-hover-middle"));
    clock.advance(0.12);
    QApplication::processEvents();
    const QColor hovered = sample(QStringLiteral("row-button-hover"));
    ASSERT_GT(distance(hovered, rest), 6) << "the hover look should differ from the resting one";
    EXPECT_GT(distance(partWay, rest), 0) << "part-way the look has started to change";
    EXPECT_GT(distance(partWay, hovered), 0) << "part-way the look is not yet the hover one";
    movePointer(away);
    clock.advance(0.2);
    QApplication::processEvents();
    EXPECT_LT(distance(sample(QStringLiteral("row-button-left")), rest), 4) << "leaving, the look eases back";

    view.setReduceMotion(true);
    movePointer(button->rect.center());
    EXPECT_LT(distance(sample(QStringLiteral("row-button-hover-reduced")), hovered), 4)
            << "under reduced motion the hover look is there at once";
}

// An island button shows pressed at 82 % of its opacity while the pointer is down on it, and acts
// when the pointer comes up on it; let go elsewhere, it does nothing.
TEST_F(NotchViewTest, ARowButtonDimsWhilePressedAndActsOnRelease)
{
    model.showLive();
    model.pointerEntered();
    clock.advance(0.2);
    settle();
    QApplication::processEvents();
    const QString label = model.strings().templateAndLanguage;
    std::optional<NotchControl> button;
    for (const NotchControl &control : view.controls())
        if (control.tooltip == label)
            button = control;
    ASSERT_TRUE(button) << "the hover card shows the template and language button";
    // A point of the button's fill, clear of its icon.
    const QPoint fill = (button->rect.center() + QPointF(button->rect.width() * 0.36, 0)).toPoint();
    const QPoint centre = button->rect.center().toPoint();
    const auto send = [&](QEvent::Type type, const QPoint &at, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), view.mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        QApplication::processEvents();
    };
    send(QEvent::MouseMove, centre, Qt::NoButton);
    settle();
    const QColor rest = render(QStringLiteral("row-button-unpressed")).pixelColor(fill);
    send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    EXPECT_EQ(model.openMenu(), std::nullopt) << "the button acted as the pointer went down";
    const QColor pressed = render(QStringLiteral("row-button-pressed")).pixelColor(fill);
    for (const auto &[name, was, now] :
         {std::tuple{"red", rest.redF(), pressed.redF()}, std::tuple{"green", rest.greenF(), pressed.greenF()},
          std::tuple{"blue", rest.blueF(), pressed.blueF()}})
        EXPECT_NEAR(now, was * 0.82, 0.01)
                << "pressed, the fill's " << name << " is not at 82 % over the island's black";
    send(QEvent::MouseButtonRelease, centre, Qt::NoButton);
    EXPECT_EQ(model.openMenu(), NotchModel::Menu::settings) << "released on the button, it opens its menu";
    model.dismissMenu();
    settle();
    EXPECT_LT(std::abs(render(QStringLiteral("row-button-released")).pixelColor(fill).red() - rest.red()), 3)
            << "released, the button is no longer dimmed";

    // Pressed, then let go after moving off it: no menu.
    send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    const QPoint away = (button->rect.topLeft() - QPointF(60, 0)).toPoint();
    send(QEvent::MouseMove, away, Qt::LeftButton);
    EXPECT_LT(std::abs(render(QStringLiteral("row-button-pressed-away")).pixelColor(fill).red() - rest.red()), 3)
            << "with the pointer off it, a held button does not show pressed";
    send(QEvent::MouseButtonRelease, away, Qt::NoButton);
    EXPECT_EQ(model.openMenu(), std::nullopt) << "let go off the button, it acted";
}

// The live row's chevrons are the down-pointing symbol; opening their menu turns one half a turn
// over 0.18 s, easing out, and closing turns it back; under reduced motion it turns at once.
TEST_F(NotchViewTest, TheLiveRowsChevronTurnsOverItsMenuOpening)
{
    model.showLive();
    model.pointerEntered();
    clock.advance(0.2);
    settle();
    QApplication::processEvents();
    std::optional<NotchControl> chevron;
    for (const NotchControl &control : view.controls())
        if (control.name == model.strings().moreStopOptions)
            chevron = control;
    ASSERT_TRUE(chevron) << "the live row shows the stop options chevron";
    // The chevron's box, without the menu's window over it.
    const auto picture = [&](const QString &name) {
        QImage island(view.size(), QImage::Format_ARGB32_Premultiplied);
        island.fill(Qt::transparent);
        view.render(&island, QPoint(), QRegion(), {});
        island.save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/notch-") + name
                    + QStringLiteral(".png"));
        const QRect box(QPoint(qRound(chevron->rect.left() + 7), qRound(chevron->rect.center().y() - 7)),
                        QSize(14, 14));
        return island.copy(box);
    };
    // How far two pictures of the box differ, summed over their pixels.
    const auto difference = [](const QImage &a, const QImage &b) {
        long total = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                total += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return total;
    };
    const QImage closed = picture(QStringLiteral("chevron-closed"));
    model.toggleMenu(NotchModel::Menu::stop);
    QApplication::processEvents();
    EXPECT_LT(difference(picture(QStringLiteral("chevron-opening")), closed), 200)
            << "the chevron jumped as the menu opened";
    clock.advance(0.06);
    QApplication::processEvents();
    const QImage turning = picture(QStringLiteral("chevron-turning"));
    clock.advance(0.2);
    QApplication::processEvents();
    const QImage open = picture(QStringLiteral("chevron-open"));
    ASSERT_GT(difference(open, closed), 1500) << "open, the chevron should point up";
    EXPECT_LT(difference(open, closed.mirrored(false, true)), 600) << "open, the chevron is the closed one turned over";
    EXPECT_GT(difference(turning, closed), 400) << "0.06 s in, the chevron has not started turning";
    EXPECT_GT(difference(turning, open), 400) << "0.06 s in, the chevron has already turned";
    model.dismissMenu();
    QApplication::processEvents();
    EXPECT_LT(difference(picture(QStringLiteral("chevron-closing")), open), 200)
            << "the chevron jumped as the menu closed";
    clock.advance(0.2);
    QApplication::processEvents();
    EXPECT_LT(difference(picture(QStringLiteral("chevron-closed-again")), closed), 200) << "closing, it turns back";

    view.setReduceMotion(true);
    model.toggleMenu(NotchModel::Menu::stop);
    QApplication::processEvents();
    EXPECT_LT(difference(picture(QStringLiteral("chevron-open-reduced")), open), 200)
            << "under reduced motion the chevron turns at once";
}

TEST_F(NotchViewTest, TheShortStopQuestionsButtonsTakeClicksOverTheExpandedPanel)
{
    int kept = 0;
    int discarded = 0;
    expandCountingAnswers(kept, discarded);
    for (int *answer : {&kept, &discarded}) {
        model.confirmShortStop();
        settle();
        QApplication::processEvents();
        // The two buttons are the only controls while the question shows: keep, then discard.
        ASSERT_EQ(view.controls().size(), 2);
        const QRectF button = view.controls().at(answer == &kept ? 0 : 1).rect;
        // A real press: it lands on the expanded panel's widget, which lies under the question.
        QWidget *under = view.childAt(button.center().toPoint());
        QTest::mouseClick(under ? under : &view, Qt::LeftButton, {},
                          under ? under->mapFrom(&view, button.center().toPoint()) : button.center().toPoint());
        EXPECT_EQ(*answer, 1);
        model.dismissShortStop();
        settle();
    }
}

// The question fades in over the panel, easing out over 0.18 s, its card growing from 94 %, and
// takes no answer until it is all there (a click meant for the panel must not discard a recording).
TEST_F(NotchViewTest, TheShortStopQuestionFadesInAndOutAndTakesAnswersOnlyOnceThere)
{
    int kept = 0;
    int discarded = 0;
    expandCountingAnswers(kept, discarded);
    const auto panelShows = [&] {
        const auto lists = view.findChildren<QScrollArea *>();
        return std::any_of(lists.begin(), lists.end(), [](QScrollArea *list) { return list->isVisible(); });
    };
    ASSERT_TRUE(panelShows()) << "the expanded panel shows its list";
    model.confirmShortStop();
    EXPECT_EQ(NotchRootViewTestPeer::confirmationShown(view), 0) << "the question starts unseen";
    clock.advance(0.05);
    const double part = NotchRootViewTestPeer::confirmationShown(view);
    EXPECT_GT(part, 0.3) << "easing out, more than a third in after 0.05 of 0.18 s: " << part;
    EXPECT_LT(part, 0.8) << "but not all there: " << part;
    render(QStringLiteral("short-stop-coming"));
    EXPECT_TRUE(view.controls().isEmpty()) << "a question on its way takes no answer";
    clock.advance(0.14);
    EXPECT_EQ(NotchRootViewTestPeer::confirmationShown(view), 1);
    render(QStringLiteral("short-stop-shown"));
    ASSERT_EQ(view.controls().size(), 2) << "once there its two buttons answer";

    model.dismissShortStop();
    clock.advance(0.05);
    const double leaving = NotchRootViewTestPeer::confirmationShown(view);
    EXPECT_GT(leaving, 0.2) << "0.05 s after the answer the question is still fading: " << leaving;
    EXPECT_LT(leaving, 0.7);
    render(QStringLiteral("short-stop-leaving"));
    EXPECT_FALSE(panelShows()) << "the panel's widgets stay under the fading question";
    EXPECT_TRUE(view.controls().isEmpty());
    clock.advance(0.14);
    QApplication::processEvents();
    EXPECT_EQ(NotchRootViewTestPeer::confirmationShown(view), 0);
    EXPECT_TRUE(panelShows()) << "the panel is back once the question has gone";
    EXPECT_EQ(kept + discarded, 0);

    // Reduced motion: it comes and goes at once.
    view.setReduceMotion(true);
    model.confirmShortStop();
    EXPECT_EQ(NotchRootViewTestPeer::confirmationShown(view), 1) << "under reduced motion the question shows at once";
    render(QStringLiteral("short-stop-reduced"));
    EXPECT_EQ(view.controls().size(), 2);
    model.dismissShortStop();
    QApplication::processEvents();
    EXPECT_EQ(NotchRootViewTestPeer::confirmationShown(view), 0);
    EXPECT_TRUE(panelShows());
}

// The question's card on white: its message lines stand 18 points apart (12 x 1.5, the room its
// box is sized for), and its shadow is soft, black at 40 % blurred over 10 points and 6 down: light
// right beside the card and faint a few points out, not rings as dark as a third of black.
TEST_F(NotchViewTest, TheShortStopCardSpacesItsLinesAndCastsASoftShadow)
{
    NotchStrings strings = model.strings();
    strings.confirmText
            = QStringLiteral("It is under thirty seconds long, which is much too short for the assistant to write "
                             "a useful summary of what was said in it.");
    model.setStrings(strings);
    QImage picture(600, 420, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QList<NotchControl> controls;
    {
        QPainter painter(&picture);
        NotchRowContext context{painter, model, controls};
        NotchRows::paintShortStopConfirm(context, QRectF(picture.rect()));
    }
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    picture.save(folder + QStringLiteral("/notch-short-stop-card-on-white.png"));
    ASSERT_EQ(controls.size(), 2);
    const QRectF keep = controls.at(0).rect;
    const QRectF card(keep.left() - 21, 0, 362, keep.bottom() + 21); // only its left and bottom edges are used
    // The message: rows holding its grey below the title's light ones, grouped into lines (rows a
    // line's letters leave blank, between a dot and its stem, are no gap between lines), each
    // line's place the middle of its ink.
    const auto inkedIn = [&](int y, const QColor &colour) {
        int inked = 0;
        for (int x = int(card.left()) + 21; x < int(card.left()) + 341; ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            inked += std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                                    + std::abs(pixel.blue() - colour.blue())
                            < 30
                    ? 1
                    : 0;
        }
        return inked;
    };
    int y = int(keep.top()) - 16;
    while (y > 0 && inkedIn(y, NotchTheme::Palette::text) < 3)
        --y;
    QList<double> lineMiddles;
    double weighted = 0;
    int weight = 0;
    int previous = -10;
    for (++y; y < int(keep.top()) - 16; ++y) {
        const int inked = inkedIn(y, NotchTheme::Palette::textDim);
        if (inked < 3)
            continue;
        if (y > previous + 3 && weight) {
            lineMiddles.append(weighted / weight);
            weighted = 0;
            weight = 0;
        }
        weighted += double(y) * inked;
        weight += inked;
        previous = y;
    }
    if (weight)
        lineMiddles.append(weighted / weight);
    ASSERT_GE(lineMiddles.size(), 2) << "the message should take at least two lines";
    for (int i = 1; i < lineMiddles.size(); ++i)
        EXPECT_NEAR(lineMiddles[i] - lineMiddles[i - 1], 18, 2)
                << "line " << i << " stands apart by " << lineMiddles[i] - lineMiddles[i - 1];
    // The shadow beside the card's left edge, halfway down, against the scrim well away from it.
    y = int(keep.top()) - 30;
    const auto darkening = [&](int x) {
        return double(picture.pixelColor(int(card.left()) - 60, y).red() - picture.pixelColor(x, y).red())
                / picture.pixelColor(int(card.left()) - 60, y).red();
    };
    const double close = darkening(int(std::floor(card.left())) - 2);
    const double out = darkening(int(std::floor(card.left())) - 6);
    EXPECT_GT(close, 0.06) << "no shadow beside the card";
    EXPECT_LT(close, 0.25) << "the shadow beside the card is as dark as " << close;
    EXPECT_LT(out, 0.1) << "6 points out the shadow is still as dark as " << out;
    EXPECT_GT(out, 0.005) << "the shadow ends short of 6 points";
}

// The question as a screen reader meets it: a group named "Discard this recording?" whose two
// buttons are named, have the button role and a press action that answers; they lie over the
// painted ones. (The question was paint alone: nothing of it reached the accessibility tree.)
TEST_F(NotchViewTest, TheShortStopQuestionIsAGroupOfTwoNamedButtons)
{
    int kept = 0;
    int discarded = 0;
    expandCountingAnswers(kept, discarded);
    EXPECT_FALSE(view.shortStopQuestion()->isVisible()) << "the question's controls before it is asked";
    struct Answer
    {
        QString name;
        int *count;
        int control;
    };
    for (const Answer &answer : {Answer{QStringLiteral("Keep recording"), &kept, 0}, Answer{QStringLiteral("Discard"), &discarded, 1}}) {
        SCOPED_TRACE(answer.name.toStdString());
        model.confirmShortStop();
        settle();
        QApplication::processEvents();
        ASSERT_TRUE(view.shortStopQuestion()->isVisible());
        QAccessibleInterface *group = QAccessible::queryAccessibleInterface(view.shortStopQuestion());
        ASSERT_TRUE(group);
        EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Discard this recording?"));
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&view);
        ASSERT_TRUE(root);
        EXPECT_GE(root->indexOfChild(group), 0) << "the question is not in the island's tree";
        QAccessibleInterface *button = nullptr;
        QStringList names;
        for (int i = 0; i < group->childCount(); ++i) {
            QAccessibleInterface *child = group->child(i);
            names << child->text(QAccessible::Name);
            if (child->text(QAccessible::Name) == answer.name)
                button = child;
        }
        ASSERT_TRUE(button) << "the question's children: " << names.join(u", ").toStdString();
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_FALSE(button->state().invisible);
        // Where the island paints it.
        const QRect painted = view.controls().at(answer.control).rect.toAlignedRect();
        EXPECT_EQ(button->rect(), QRect(view.mapToGlobal(painted.topLeft()), painted.size()));
        ASSERT_TRUE(button->actionInterface());
        EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A press action clicks the button as a person's press does (it shows pressed first).
        EXPECT_TRUE(QTest::qWaitFor([&] { return *answer.count == 1; }, 10000)) << "the press action did not answer";
        model.dismissShortStop();
        settle();
        QApplication::processEvents();
        EXPECT_FALSE(view.shortStopQuestion()->isVisible()) << "the question's controls after it was answered";
    }
}

// What the island says reaches a screen reader as the island's name (its lines are painted): the
// meeting and its time while live, the reminder's meeting and when it starts, the countdown, what
// became of the recording; and its painted buttons are named buttons beside it.
TEST_F(NotchViewTest, TheIslandIsNamedByWhatItSays)
{
    const auto nameShown = [&] {
        settle();
        QApplication::processEvents();
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&view);
        return root ? root->text(QAccessible::Name) : QStringLiteral("(no interface)");
    };
    const auto buttons = [&] {
        QStringList names;
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&view);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (QAccessibleInterface *child = root->child(i); child && child->role() == QAccessible::Button
                && !child->state().invisible)
                names << child->text(QAccessible::Name);
        return names;
    };
    model.showLive();
    EXPECT_EQ(nameShown(), QStringLiteral("Weekly product sync & planning <b>not bold</b>, 12:34"));
    model.setAlert(NotchAlert{QStringLiteral("Microphone is silent"), {}});
    EXPECT_EQ(nameShown(), QStringLiteral("Microphone is silent, 12:34")) << "the alert stands in the title's place";
    model.setAlert(std::nullopt);

    model.showReminder(NotchReminder{QStringLiteral("Design review"), QStringLiteral("Starts in 2 min · Zoom"),
                                     QStringLiteral("Record"), NotchReminder::Action::record, QStringLiteral("Join"), 60});
    EXPECT_EQ(nameShown(), QStringLiteral("Design review, Starts in 2 min · Zoom"));
    EXPECT_TRUE(buttons().contains(QStringLiteral("Record"))) << buttons().join(u", ").toStdString();
    EXPECT_TRUE(buttons().contains(QStringLiteral("Join"))) << buttons().join(u", ").toStdString();

    model.showEnding(QStringLiteral("Meeting ended"), 20);
    EXPECT_TRUE(nameShown().endsWith(QStringLiteral(", Meeting ended"))) << nameShown().toStdString();
    EXPECT_TRUE(nameShown().startsWith(NotchStrings().stoppingIn(model.endingSecondsRemaining())))
            << nameShown().toStdString();

    model.showStopped(NotchStopped{true, QStringLiteral("Recording saved"), QStringLiteral("Weekly sync · 12 min")});
    EXPECT_EQ(nameShown(), QStringLiteral("Recording saved, Weekly sync · 12 min"));
}

TEST_F(NotchViewTest, MenuEntriesPerMenu)
{
    fillChoices();
    const auto ids = [&](NotchModel::Menu menu) {
        QStringList out;
        for (const NotchMenuEntry &entry : NotchMenuView::entries(menu, model))
            out << entry.id();
        return out;
    };
    model.setMicrophones({});
    EXPECT_EQ(ids(NotchModel::Menu::microphone), (QStringList{"h-Microphone", "d-0", "i-mute"}));
    EXPECT_EQ(ids(NotchModel::Menu::stop), (QStringList{"i-summarize", "i-discard"}));
    EXPECT_EQ(ids(NotchModel::Menu::snooze), (QStringList{"i-2h", "i-rest"}));
    NotchActions actions;
    QStringList calls;
    actions.hideUntilRecordingEnds = [&] { calls << "hide"; };
    actions.reminderSettings = [&] { calls << "settings"; };
    actions.stop = [&] { calls << "stop"; };
    actions.selectTemplate = [&](const QString &id) { calls << "template:" + id; };
    actions.selectLanguage = [&](const QString &id) { calls << "language:" + id; };
    model.setActions(actions);
    EXPECT_EQ(ids(NotchModel::Menu::stop), (QStringList{"i-summarize", "i-discard", "d-0", "i-hide"}));
    EXPECT_EQ(ids(NotchModel::Menu::snooze), (QStringList{"i-2h", "i-rest", "d-0", "i-settings"}));
    model.setLanguages({{QStringLiteral("general"), QStringLiteral("Same id"), {}, {}, {}}});
    model.setSelectedLanguageID(QStringLiteral("general"));
    const auto settings = NotchMenuView::entries(NotchModel::Menu::settings, model);
    int checked = 0;
    for (const NotchMenuEntry &entry : settings) {
        checked += entry.item.isChecked;
        if (entry.kind == NotchMenuEntry::Kind::item && entry.item.id.endsWith(QStringLiteral("general")))
            entry.item.action();
    }
    EXPECT_EQ(checked, 2) << "a template and a language with the same id are both marked";
    EXPECT_EQ(calls, (QStringList{"template:general", "language:general"})) << "callbacks receive the plain id";
    model.toggleMenu(NotchModel::Menu::stop);
    NotchMenuView::entries(NotchModel::Menu::stop, model).first().item.action();
    EXPECT_EQ(calls.last(), QStringLiteral("stop"));
    EXPECT_EQ(model.openMenu(), std::nullopt);
}

TEST(NotchRichText, OnlyWebLinksOpen)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://example.com/plan", true}, {"http://example.com", true},       {"HTTPS://example.com", true},
        {"murvane://recording/stop", false}, {"murvaned://logout", false},     {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},      {"https:relative-without-host", false}, {"mailto:a@example.com", false},
    };
    const NotchRichText answer;
    for (auto [link, openable] : cases)
        EXPECT_EQ(answer.opens(QUrl(QString::fromLatin1(link))), openable) << link;
}

TEST(NotchRichText, AnswersAreBuiltFromMarkdownNotHtml)
{
    NotchRichText text;
    text.setAttributed(Markdown::attributedString(QStringLiteral("**Bold** <img src=x onerror=y> [site](https://example.com)")),
                       NotchTheme::Typeface::ui(13), NotchTheme::Palette::text, 1.5);
    const QString shown = text.toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("<img src=x onerror=y>"))) << "markup outside Markdown stays literal text";
    EXPECT_FALSE(shown.contains(QStringLiteral("**")));
    EXPECT_TRUE(text.toHtml().contains(QStringLiteral("https://example.com")));
}

TEST_F(NotchViewTest, ComposerSendsOnReturnAndEscapeGoesToTheModel)
{
    QStringList sent;
    NotchActions actions;
    actions.send = [&](NotchTab tab, const QString &text) { sent << NotchTabs::rawValue(tab) + u':' + text; };
    model.setActions(actions);
    model.showLive();
    model.expand();
    settle();
    view.show();
    QApplication::processEvents();
    QPlainTextEdit *field = view.findChild<QWidget *>(QStringLiteral("notchComposer"))->findChild<QPlainTextEdit *>();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("  when is the launch?"));
    EXPECT_EQ(model.draft(), QStringLiteral("  when is the launch?"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sent, QStringList{QStringLiteral("ask:when is the launch?")});
    EXPECT_TRUE(model.draft().isEmpty());
    EXPECT_TRUE(field->toPlainText().isEmpty());
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(model.showsCommands());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(model.showsCommands());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(model.liveView(), NotchModel::LiveView::collapsed);
    view.hide();
}

// The banner's progress line fades in with the banner on the presentation's spring and out when
// the banner goes; under reduced motion over the reduced 0.2 s ease.
TEST_F(NotchViewTest, TheBannersProgressLineFadesInAndOutWithTheBanner)
{
    const QColor ending = NotchTheme::Palette::ending;
    const auto endingInk = [&](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += std::abs(c.red() - ending.red()) + std::abs(c.green() - ending.green())
                                 + std::abs(c.blue() - ending.blue()) < 30;
            }
        return count;
    };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        view.setReduceMotion(reduced);
        model.showLive();
        settle();
        model.showEnding(QStringLiteral("Meeting ended · Weekly product sync"), 20);
        QApplication::processEvents();
        const auto change = [&] { return view.presentationChange(fakeClock.monotonic()); };
        EXPECT_EQ(change(), 0.0) << "the line starts out of sight";
        const int before = endingInk(render(QStringLiteral("banner-line-start")));
        clock.advance(reduced ? 0.1 : 0.12);
        QApplication::processEvents();
        EXPECT_GT(change(), 0.1) << "part-way the line is coming in";
        EXPECT_LT(change(), 0.95) << "part-way the line is not all there";
        render(QStringLiteral("banner-line-middle"));
        settle();
        EXPECT_EQ(change(), 1.0);
        const int shown = endingInk(render(QStringLiteral("banner-line-shown")));
        EXPECT_GT(shown, before + 20) << "the ending's line shows once the banner is there";
        // Leaving the banner, the line goes out over the same change.
        model.showLive();
        QApplication::processEvents();
        EXPECT_EQ(change(), 0.0);
        settle();
        EXPECT_EQ(change(), 1.0);
    }
}

// Each step of the banner's progress moves the line's fill linearly over 0.1 s; under reduced
// motion the fill is at the step at once.
TEST_F(NotchViewTest, TheProgressLineFillMovesLinearlyToEachStep)
{
    model.showEnding(QStringLiteral("Meeting ended · Weekly product sync"), 20);
    settle();
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        view.setReduceMotion(reduced);
        // Step the clock until the model's progress takes its next step.
        const double before = model.progress();
        while (model.progress() == before)
            clock.advance(0.01);
        const double step = model.progress();
        const auto shown = [&] { return view.progressLineShown(fakeClock.monotonic()); };
        if (reduced) {
            EXPECT_DOUBLE_EQ(shown(), step) << "under reduced motion the fill is at the step at once";
            continue;
        }
        // The pointer on the island holds the countdown: no further step comes while the fill moves.
        model.pointerEntered();
        ASSERT_EQ(model.progress(), step) << "the fixture holds the progress";
        EXPECT_NEAR(shown(), before, std::abs(step - before) * 0.2) << "the fill starts from the step before";
        EXPECT_NE(shown(), step) << "the fill should not jump to the step";
        clock.advance(0.045);
        EXPECT_NEAR(shown(), (before + step) / 2, std::abs(step - before) * 0.3) << "half way the fill is half way, linearly";
        clock.advance(0.1);
        ASSERT_EQ(model.progress(), step) << "the fixture holds the progress";
        EXPECT_DOUBLE_EQ(shown(), step) << "after 0.1 s the fill is at the step";
        model.pointerExited();
        settle();
    }
}

TEST_F(NotchViewTest, EndingCountdownRollsItsDigitsDownEachSecond)
{
    model.showEnding(QStringLiteral("Meeting ended · Weekly product sync"), 20);
    settle();
    // Step the countdown's ticks until the next whole second begins.
    const int shown = model.endingSecondsRemaining();
    while (model.endingSecondsRemaining() == shown)
        clock.advance(0.1);
    EXPECT_LT(view.countdownRoll(fakeClock.monotonic()), 0.2) << "a new second starts its roll";
    EXPECT_TRUE(view.isAnimating()) << "frames are painted while the digits roll";
    for (double at : {0.05, 0.12, 0.3}) {
        clock.advance(0.05);
        EXPECT_GT(view.countdownRoll(fakeClock.monotonic()), 0);
        render(QStringLiteral("ending-roll-%1").arg(qRound(at * 1000)));
    }
    // The pointer on the island holds the countdown: the roll ends and so do the frames.
    model.pointerEntered();
    clock.advance(1.5);
    EXPECT_EQ(view.countdownRoll(fakeClock.monotonic()), 1.0);
    EXPECT_FALSE(view.isAnimating());
    const int held = model.endingSecondsRemaining();
    clock.advance(2);
    EXPECT_EQ(model.endingSecondsRemaining(), held);
    EXPECT_FALSE(view.isAnimating());
}

TEST(NotchRollingText, OnlyTheDigitsThatChangeRoll)
{
    using R = NotchRows::RollingParts;
    const std::tuple<const char *, const char *, R> cases[] = {
        {"Stopping recording in 20s", "Stopping recording in 19s",
         R{QStringLiteral("Stopping recording in "), QStringLiteral("20"), QStringLiteral("19"), QStringLiteral("s")}},
        {"in 13s", "in 12s", R{QStringLiteral("in 1"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("s")}},
        {"in 10s", "in 9s", R{QStringLiteral("in "), QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("s")}},
        {"11", "10", R{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"), QString()}},
        {"Stopping soon", "Stopping soon", R{QStringLiteral("Stopping soon"), QString(), QString(), QString()}},
    };
    for (const auto &[from, to, parts] : cases)
        EXPECT_EQ(NotchRows::rollingParts(QString::fromUtf8(from), QString::fromUtf8(to)), parts) << from << " -> " << to;
}

TEST(NotchThinkingDots, EachDotRisesFallsAndRestsBehindTheOneBefore)
{
    const std::tuple<int, double, double> cases[] = {
        {0, 0.0, 0.25},  {0, 0.24, 0.625}, {0, 0.48, 1.0},  {0, 0.72, 0.625}, {0, 0.96, 0.25},
        {0, 1.1, 0.25},  {0, 1.2, 0.25},   {0, 1.44, 0.625}, {1, 0.15, 0.25},  {1, 0.63, 1.0},
        {2, 0.78, 1.0},  {1, 0.0, 0.25},   {2, 0.0, 0.34375}, // the third dot is still falling
    };
    for (const auto &[index, t, expected] : cases)
        EXPECT_NEAR(NotchThinkingDots::opacity(index, t), expected, 1e-9) << "dot " << index << " at " << t;
}

TEST_F(NotchViewTest, ThinkingDotsAnimateWhileAnAnswerIsOnItsWay)
{
    model.showLive();
    model.expand();
    settle();
    model.setThinking(true);
    QApplication::processEvents();
    const auto dots = view.findChild<NotchExpandedPanel *>()->findChildren<NotchThinkingDots *>();
    ASSERT_EQ(dots.size(), 1);
    ASSERT_TRUE(dots.first()->isVisible());
    EXPECT_TRUE(NotchThinkingDotsTestPeer::isTicking(*dots.first()));
    const auto firstDotAlpha = [&] {
        QImage image(dots.first()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        dots.first()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return qAlpha(image.pixel(2, 2));
    };
    const int resting = firstDotAlpha();
    // The clock alone moves (no scheduled work runs): the dots were shown at this instant.
    fakeClock.advance(0.48);
    EXPECT_GT(firstDotAlpha(), resting + 100) << "the first dot is at full strength 0.48 s in";
    render(QStringLiteral("expanded-thinking"));
    model.setThinking(false);
    QApplication::processEvents();
    EXPECT_TRUE(view.findChild<NotchExpandedPanel *>()->findChildren<NotchThinkingDots *>().isEmpty()
                || !view.findChild<NotchExpandedPanel *>()->findChildren<NotchThinkingDots *>().first()->isVisible());
}

TEST_F(NotchViewTest, ComposerButtonsShowTheModelsMarkAndTurnTheirChevrons)
{
    model.setModels({{QStringLiteral("openai"), QStringLiteral("OpenAI"), {}, 0x4A9C74, QStringLiteral("openai-logo16")},
                     {QStringLiteral("plain"), QStringLiteral("Plain"), {}, {}, {}},
                     {QStringLiteral("claude"), QStringLiteral("Claude"), {}, 0xD9825B, {}}});
    model.showLive();
    model.expand();
    settle();
    view.show();
    QApplication::processEvents();
    const auto buttons = view.findChild<NotchExpandedPanel *>()->findChildren<NotchChevronButton *>();
    ASSERT_EQ(buttons.size(), 2);
    // The commands button is the one that reads the commands title.
    NotchChevronButton *commands
            = test::drawnStrings(*buttons.at(0)).contains(model.strings().commands) ? buttons.at(0) : buttons.at(1);
    NotchChevronButton *modelButton = commands == buttons.at(0) ? buttons.at(1) : buttons.at(0);

    struct Case
    {
        std::optional<QString> selected;
        bool shown;
        std::optional<QString> logo;
        std::optional<QColor> dot;
    };
    const Case cases[] = {
        {QStringLiteral("openai"), true, QStringLiteral("openai-logo16"), std::nullopt}, // a logo wins over the colour
        {QStringLiteral("claude"), true, std::nullopt, NotchTheme::Palette::fromHex(0xD9825B)},
        {QStringLiteral("plain"), true, std::nullopt, NotchTheme::Palette::textDim},
        {QStringLiteral("gone"), false, std::nullopt, std::nullopt},
        {std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        model.setSelectedModelID(c.selected);
        QApplication::processEvents();
        const std::string name = c.selected.value_or(QStringLiteral("none")).toStdString();
        EXPECT_EQ(modelButton->isVisible(), c.shown) << name;
        if (!c.shown)
            continue;
        const QColor mark = leadingMarkColour(*modelButton, c.logo ? 14 : 8);
        const QColor ground = modelButton->grab().toImage().pixelColor(2, modelButton->height() / 2);
        if (c.dot) {
            EXPECT_TRUE(coloursNear(mark, *c.dot, 3)) << name << ": the mark is " << mark.name().toStdString()
                                                      << ", not the dot " << c.dot->name().toStdString();
        } else {
            // The logo, not the model's colour and not the bare button.
            EXPECT_FALSE(coloursNear(mark, NotchTheme::Palette::fromHex(0x4A9C74), 12))
                    << name << ": a dot in the model's colour";
            EXPECT_FALSE(coloursNear(mark, ground, 12)) << name << ": no mark before the title";
        }
    }
    model.setSelectedModelID(QStringLiteral("claude"));
    QApplication::processEvents();
    render(QStringLiteral("expanded-composer-buttons"));

    // The commands chevron points up while the list is hidden and turns down when it opens, half a
    // turn over 0.18 s easing out (over half way at half time); at once under reduced motion.
    const double turn = NotchChevronButton::chevronTurnSeconds;
    ScopedScheduler motionClock(clock);
    EXPECT_EQ(NotchChevronButtonTestPeer::chevronAngle(*commands), 180.0);
    model.toggleCommands();
    QApplication::processEvents();
    EXPECT_EQ(NotchChevronButtonTestPeer::chevronAngle(*commands), 180.0) << "the chevron turned at once";
    clock.advance(turn / 2);
    EXPECT_LT(NotchChevronButtonTestPeer::chevronAngle(*commands), 90.0) << "the turn should ease out";
    EXPECT_GT(NotchChevronButtonTestPeer::chevronAngle(*commands), 0.0) << "the turn should be part-way";
    clock.advance(turn / 2 + 1.0 / 60);
    EXPECT_EQ(NotchChevronButtonTestPeer::chevronAngle(*commands), 0.0);
    EXPECT_EQ(NotchChevronButtonTestPeer::chevronAngle(*modelButton), 0.0);
    model.toggleMenu(NotchModel::Menu::model);
    QApplication::processEvents();
    clock.advance(turn + 1.0 / 60);
    EXPECT_EQ(NotchChevronButtonTestPeer::chevronAngle(*modelButton), 180.0);
    WindowAdditions::setReducedMotionProvider([] { return true; });
    model.toggleMenu(NotchModel::Menu::model);
    QApplication::processEvents();
    EXPECT_EQ(NotchChevronButtonTestPeer::chevronAngle(*modelButton), 0.0) << "reduced motion turns the chevron at once";
    WindowAdditions::setReducedMotionProvider(nullptr);
    view.hide();
}

TEST(NotchCarousel, StepsEveryOneAndAHalfSecondsAndHoldsBetween)
{
    const double c = 7; // any whole cycle
    const std::tuple<double, int, bool, double> cases[] = {
        {1.5 * c + 0.275, 3, false, std::fmod(c + 0.5, 3)}, // half-way through a move
        {1.5 * c + 0.55, 3, false, std::fmod(c + 1, 3)},    // the move has ended
        {1.5 * c + 1.4, 3, false, std::fmod(c + 1, 3)},     // and holds until the next step
        {1.5 * c, 2, false, std::fmod(c, 2)},
        {1.5 * c + 0.275, 3, true, 0},                      // reduced motion: the first icon stays in front
        {1.5 * c + 0.275, 1, false, 0},                     // one icon never moves
    };
    for (const auto &[t, count, reduce, phase] : cases)
        EXPECT_NEAR(NotchRows::carouselPhase(t, count, reduce), phase, 1e-9) << t << " " << count << " " << reduce;
    EXPECT_TRUE(NotchRows::carouselMoves(1.5 * c + 0.3));
    EXPECT_FALSE(NotchRows::carouselMoves(1.5 * c + 0.6));
}

TEST_F(NotchViewTest, PanelButtonTurnsOnlyOnTheHoverCard)
{
    model.showLive();
    settle();
    EXPECT_FALSE(NotchRootViewTestPeer::isCarouselTurning(view));
    model.pointerEntered();
    clock.advance(0.2);
    ASSERT_EQ(model.presentation(), P::hover);
    EXPECT_TRUE(NotchRootViewTestPeer::isCarouselTurning(view));
    settle();
    // Render half-way through a step of the icons.
    clock.advance(1.5 - std::fmod(fakeClock.monotonic(), 1.5) + 0.275);
    render(QStringLiteral("hover-carousel-turning"));
    const auto panelButton = std::find_if(view.controls().begin(), view.controls().end(), [&](const NotchControl &control) {
        return control.tooltip == model.strings().openChat;
    });
    ASSERT_NE(panelButton, view.controls().end());
    EXPECT_EQ(panelButton->rect.size(), QSizeF(32, 32));
    panelButton->action();
    EXPECT_EQ(model.presentation(), P::expanded);
    EXPECT_FALSE(NotchRootViewTestPeer::isCarouselTurning(view)) << "the open panel has no panel button";
    view.setReduceMotion(true);
    model.collapse();
    model.pointerExited();
    model.pointerEntered();
    clock.advance(0.2);
    EXPECT_EQ(model.presentation(), P::hover);
    EXPECT_FALSE(NotchRootViewTestPeer::isCarouselTurning(view)) << "reduced motion keeps the icons still";
}

TEST_F(NotchViewTest, RowsComeInAfterAShortDelayAndTheOldOnesFadeOut)
{
    model.showLive();
    settle();
    model.pointerEntered();
    clock.advance(0.2);
    ASSERT_EQ(model.presentation(), P::hover);
    const double changed = fakeClock.monotonic();
    EXPECT_EQ(view.materializeProgress(changed + 0.05), 0) << "the live row waits 0.07 s";
    EXPECT_GT(view.materializeProgress(changed + 0.2), 0.3);
    EXPECT_LT(view.materializeProgress(changed + 0.2), 1);
    clock.advance(0.15);
    render(QStringLiteral("hover-rows-coming-in"));
    settle();
    EXPECT_EQ(view.materializeProgress(fakeClock.monotonic()), 1);
    EXPECT_FALSE(view.isAnimating());
    // The card's live row leaves while the panel's comes in.
    model.expand();
    clock.advance(0.04);
    render(QStringLiteral("expand-rows-changing"));
    EXPECT_EQ(view.materializeProgress(fakeClock.monotonic()), 0);
    settle();
    EXPECT_EQ(view.materializeProgress(fakeClock.monotonic()), 1);
}

// Rows coming in sharpen from a blur of 6 as they drop into place: early in the spring the hover
// card's controls have soft edges (their steepest step between neighbouring pixels is a small share of
// their contrast, whatever the opacity), at rest they are crisp; under reduced motion nothing blurs.
TEST_F(NotchViewTest, RowsComingInSharpenFromABlur)
{
    for (const auto &[progress, blur] : {std::pair{0.0, 6.0}, {0.5, 3.0}, {1.0, 0.0}, {1.04, 0.0}})
        EXPECT_DOUBLE_EQ(NotchRootView::materializeBlur(progress), blur) << "at " << progress;
    // The steepest step across two still controls of the card, inside the outline even while it
    // grows, against the contrast there.
    const QStringList still{QStringLiteral("Template & language"), QStringLiteral("Mute microphone")};
    const auto crispness = [&](const QImage &image) {
        double steepest = 0, darkest = 255, lightest = 0;
        for (const NotchControl &control : view.controls()) {
            if (!still.contains(control.name))
                continue;
            const QRect area = control.rect.adjusted(-3, -3, 3, 3).toAlignedRect() & image.rect();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x < area.right(); ++x) {
                    const double here = qGray(image.pixel(x, y)), next = qGray(image.pixel(x + 1, y));
                    steepest = std::max(steepest, std::abs(here - next));
                    darkest = std::min(darkest, here);
                    lightest = std::max(lightest, here);
                }
        }
        return lightest > darkest ? steepest / (lightest - darkest) : 0.0;
    };
    const auto comingIn = [&](bool reduced, const QString &name) {
        view.setReduceMotion(reduced);
        model.showLive();
        settle();
        model.pointerEntered();
        clock.advance(0.2);
        EXPECT_EQ(model.presentation(), P::hover);
        for (int step = 0; step < 100 && view.materializeProgress(fakeClock.monotonic()) < 0.35; ++step)
            clock.advance(0.005);
        const double in = view.materializeProgress(fakeClock.monotonic());
        const double early = crispness(render(name));
        settle();
        const double rest = crispness(render(name + QStringLiteral("-at-rest")));
        model.pointerExited();
        settle();
        return std::tuple{in, early, rest};
    };
    const auto [in, early, rest] = comingIn(false, QStringLiteral("hover-rows-blurred-coming-in"));
    EXPECT_LT(in, 0.6);
    EXPECT_GT(rest, 0.3) << "the rows at rest are not crisp";
    EXPECT_LT(early, rest * 0.5) << "rows " << in << " of the way in are as crisp as at rest";
    const auto [reducedIn, reducedEarly, reducedRest] = comingIn(true, QStringLiteral("hover-rows-reduced-coming-in"));
    EXPECT_LT(reducedIn, 1);
    EXPECT_GT(reducedEarly, reducedRest * 0.8) << "rows blurred under reduced motion";
}

// The attention icon is drawn in warm ink (orange or amber) in the top row's leading slot; the logo is not.
TEST_F(NotchViewTest, TheTopRowsAttentionIconGrowsInOnASpringWhereTheLogoFades)
{
    const auto inkOf = [&](const QString &name) {
        const QImage image = render(name);
        const QSizeF size = NotchLayout::size(P::collapsed, layout.metrics(), false);
        const double left = layout.centerX() + NotchLayout::centerOffset(P::collapsed, layout.metrics(), false) - size.width() / 2;
        const double band = layout.metrics().bandHeight();
        const QRect slot = QRectF(left + 14, band / 2 - 12, 24, 24).toAlignedRect();
        double warm = 0;
        for (int y = slot.top(); y <= slot.bottom(); ++y)
            for (int x = slot.left(); x <= slot.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                warm += std::max(0.0, c.redF() - c.blueF() - 0.05) * c.alphaF();
            }
        return warm;
    };
    model.showLive();
    settle();
    ASSERT_EQ(model.presentation(), P::collapsed);
    const double logo = inkOf(QStringLiteral("top-row-logo"));
    EXPECT_EQ(NotchRootViewTestPeer::attentionShown(view), 0) << "a quiet island shows its logo";
    model.setHasUnseenAnswer(true);
    EXPECT_EQ(NotchRootViewTestPeer::attentionShown(view), 0) << "the change starts from the logo";
    clock.advance(0.04);
    const double early = NotchRootViewTestPeer::attentionShown(view);
    const double earlyInk = inkOf(QStringLiteral("top-row-attention-coming"));
    EXPECT_GT(early, 0.05) << "part-way the icon is on its way";
    EXPECT_LT(early, 0.9) << "but not there yet: " << early;
    // A lively spring (damping 0.6) passes its mark before it rests.
    double highest = early;
    for (int i = 0; i < 40; ++i) {
        clock.advance(0.02);
        highest = std::max(highest, NotchRootViewTestPeer::attentionShown(view));
    }
    EXPECT_GT(highest, 1.02) << "the icon grows a little past its size and settles back";
    clock.advance(9); // past the icon's shakes too
    EXPECT_DOUBLE_EQ(NotchRootViewTestPeer::attentionShown(view), 1);
    const double full = inkOf(QStringLiteral("top-row-attention"));
    EXPECT_GT(full, logo + 5) << "the attention icon is drawn in warm ink: " << full << " against " << logo;
    EXPECT_GT(earlyInk, logo) << "the coming icon already shows part-way";
    EXPECT_LT(earlyInk, full) << "but fainter than at rest";

    // Back, interrupted half-way: the new change starts where the icon is.
    model.setHasUnseenAnswer(false);
    clock.advance(0.04);
    const double leaving = NotchRootViewTestPeer::attentionShown(view);
    EXPECT_LT(leaving, 1);
    model.setHasUnseenAnswer(true);
    EXPECT_DOUBLE_EQ(NotchRootViewTestPeer::attentionShown(view), leaving) << "no jump when a change turns round";
    settle();

    // Reduced motion: the icons change places at once.
    view.setReduceMotion(true);
    model.setHasUnseenAnswer(false);
    EXPECT_EQ(NotchRootViewTestPeer::attentionShown(view), 0) << "under reduced motion the logo is back at once";
    EXPECT_NEAR(inkOf(QStringLiteral("top-row-logo-reduced")), logo, 1);
    EXPECT_FALSE(view.isAnimating()) << "and no frames are asked for";
}

TEST_F(NotchViewTest, TheTopRowsTimerFadesAfterADelayAndTheMeterSlidesInFromTheLeft)
{
    model.showLive();
    settle();
    ASSERT_EQ(model.presentation(), P::collapsed);
    EXPECT_EQ(NotchRootViewTestPeer::timerShown(view), 1) << "the collapsed live island shows its timer";
    // The hover card takes the timer into its live row: out over 0.06 s.
    model.pointerEntered();
    for (int i = 0; i < 100 && model.presentation() != P::hover; ++i)
        clock.advance(0.01);
    ASSERT_EQ(model.presentation(), P::hover);
    EXPECT_GT(NotchRootViewTestPeer::timerShown(view), 0.5) << "as the card comes the timer is still there";
    clock.advance(0.03);
    const double halfway = NotchRootViewTestPeer::timerShown(view);
    EXPECT_GT(halfway, 0) << "0.03 s later it is fading";
    EXPECT_LT(halfway, 0.5) << "easing out: past half-way already, shows " << halfway;
    clock.advance(0.03);
    EXPECT_EQ(NotchRootViewTestPeer::timerShown(view), 0) << "0.06 s after the card came the top row's timer is gone";
    model.pointerExited();
    for (int i = 0; i < 200 && model.presentation() != P::collapsed; ++i)
        clock.advance(0.01);
    ASSERT_EQ(model.presentation(), P::collapsed);
    // Back in after 0.12 s, easing out over 0.2 s.
    struct Step
    {
        double at; // seconds since the change
        double least;
        double most;
    };
    double since = 0;
    for (const Step step : {Step{0.1, 0, 0}, Step{0.17, 0.2, 0.8}, Step{0.32, 1, 1}}) {
        clock.advance(step.at - since);
        since = step.at;
        const double shown = NotchRootViewTestPeer::timerShown(view);
        EXPECT_GE(shown, step.least - 1e-9) << step.at << " s after the card went the timer shows " << shown;
        EXPECT_LE(shown, step.most + 1e-9) << step.at << " s after the card went the timer shows " << shown;
    }

    // The meter goes with the live scenario and comes back with it, from 30 points to the left.
    model.showStopped(NotchStopped{true, QStringLiteral("Weekly sync"), QStringLiteral("Saved")});
    clock.advance(0.1);
    const double going = NotchRootViewTestPeer::meterShown(view);
    EXPECT_GT(going, 0) << "0.1 s after the meeting stopped the meter is still leaving";
    EXPECT_LT(going, 1);
    settle();
    EXPECT_EQ(NotchRootViewTestPeer::meterShown(view), 0);
    model.showLive();
    clock.advance(0.1);
    const double coming = NotchRootViewTestPeer::meterShown(view);
    EXPECT_GT(coming, 0.1) << "0.1 s into the live island the meter is on its way";
    EXPECT_LT(coming, 1);
    render(QStringLiteral("top-row-meter-coming"));
    settle();
    EXPECT_NEAR(NotchRootViewTestPeer::meterShown(view), 1, 1e-3);

    // Reduced motion: the timer and the meter come and go at once.
    view.setReduceMotion(true);
    model.pointerEntered();
    clock.advance(0.2);
    ASSERT_EQ(model.presentation(), P::hover);
    EXPECT_EQ(NotchRootViewTestPeer::timerShown(view), 0);
    model.showStopped(NotchStopped{true, QStringLiteral("Weekly sync"), QStringLiteral("Saved")});
    EXPECT_EQ(NotchRootViewTestPeer::meterShown(view), 0) << "under reduced motion the meter goes at once";
    model.showLive();
    EXPECT_EQ(NotchRootViewTestPeer::meterShown(view), 1) << "and comes at once";
}

// The menu casts its shadow around itself, from a view just below it: black at 45 %, blurred over
// 15 and falling 12, so it is deepest below the menu and reaches a little to its sides; it fades in
// with the menu and goes with it.
TEST_F(NotchViewTest, TheMenuCastsItsShadowBelowIt)
{
    NotchMenuView *menu = openMicrophoneMenu();
    QWidget *shadow = menu->shadowView();
    ASSERT_TRUE(shadow);
    // The shadow as its view draws it, and how opaque it is at a point of the panel.
    const auto picture = [&] {
        QImage image(shadow->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        shadow->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const auto alpha = [&](const QImage &image, QPoint at) { return image.pixelColor(at - shadow->pos()).alphaF(); };
    clock.advance(0.06);
    ASSERT_LT(menu->appearance(), 0.9);
    const QImage opening = picture();
    settle();
    ASSERT_TRUE(shadow->isVisible());
    const QRect m = menu->geometry();
    EXPECT_TRUE(shadow->geometry().contains(m.adjusted(-20, -2, 20, 30))) << "no room around the menu for its shadow";
    EXPECT_LT(view.children().indexOf(shadow), view.children().indexOf(menu)) << "the shadow is not below the menu";
    const QImage open = picture();
    open.save(QCoreApplication::applicationDirPath() + QStringLiteral("/rendered/notch-menu-shadow-alone.png"));
    render(QStringLiteral("menu-shadow"));
    const QPoint below(m.center().x(), m.bottom() + 8), beside(m.left() - 6, m.center().y()),
            far(m.center().x(), m.bottom() + 33);
    // Black at 45 %, spread by the blur: about a third of that just below the menu's edge.
    EXPECT_GT(alpha(open, below), 0.15) << "no shadow below the menu";
    EXPECT_LT(alpha(open, below), 0.45);
    EXPECT_GT(alpha(open, beside), 0.01) << "no shadow beside the menu";
    EXPECT_LT(alpha(open, beside), alpha(open, below)) << "the shadow does not fall downwards";
    EXPECT_LT(alpha(open, far), 0.02) << "the shadow reaches too far";
    EXPECT_EQ(open.pixelColor(below - shadow->pos()).red(), 0) << "the shadow is not black";
    EXPECT_LT(alpha(opening, below), alpha(open, below)) << "the shadow did not fade in with the menu";
    model.dismissMenu();
    settle();
    QApplication::processEvents();
    EXPECT_FALSE(shadow->isVisible()) << "the shadow stayed after the menu";
}

TEST_F(NotchViewTest, MenuOpensAndClosesWithAFadeFromNinetySixPercent)
{
    NotchMenuView *menu = openMicrophoneMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->appearance(), 0.0);
    const QImage closed = render(QStringLiteral("menu-opening-start"));
    clock.advance(0.06);
    const double middle = menu->appearance();
    EXPECT_GT(middle, 0.1);
    EXPECT_LT(middle, 0.99);
    render(QStringLiteral("menu-opening-middle"));
    settle();
    EXPECT_EQ(menu->appearance(), 1.0);
    const QImage open = render(QStringLiteral("menu-opening-end"));
    // Nothing of the menu shows at the start; at rest its top-trailing corner sits where it hangs.
    const QRect corner(menu->geometry().right() - 20, menu->geometry().top() + 2, 16, 16);
    EXPECT_NE(closed.copy(corner), open.copy(corner));

    // Switching to another menu while one is open does not start the animation again.
    model.toggleMenu(NotchModel::Menu::stop);
    QApplication::processEvents();
    EXPECT_EQ(menu->appearance(), 1.0);
    // Closing fades it back the way it came; clicks pass through it meanwhile.
    model.dismissMenu();
    QApplication::processEvents();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->testAttribute(Qt::WA_TransparentForMouseEvents));
    clock.advance(0.06);
    EXPECT_GT(menu->appearance(), 0.01);
    EXPECT_LT(menu->appearance(), 0.9);
    render(QStringLiteral("menu-closing-middle"));
    // Opened again halfway, it comes back from where it is and takes clicks again.
    const double halfway = menu->appearance();
    model.toggleMenu(NotchModel::Menu::stop);
    QApplication::processEvents();
    EXPECT_EQ(menu->appearance(), halfway);
    EXPECT_FALSE(menu->testAttribute(Qt::WA_TransparentForMouseEvents));
    settle();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->appearance(), 1.0);
    // Closed for good, it is hidden once the fade is over, and the next opening starts from nothing.
    model.dismissMenu();
    settle();
    QApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
    model.toggleMenu(NotchModel::Menu::stop);
    QApplication::processEvents();
    EXPECT_EQ(menu->appearance(), 0.0);
    settle();
    EXPECT_EQ(menu->appearance(), 1.0);
}

TEST_F(NotchViewTest, SendButtonFadesBetweenGreyAndBlue)
{
    model.showLive();
    model.expand();
    settle();
    NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
    EXPECT_EQ(panel->sendFill(), NotchTheme::Palette::activeFill);
    model.setDraft(QStringLiteral("w"));
    QApplication::processEvents();
    EXPECT_EQ(panel->sendFill(), NotchTheme::Palette::activeFill) << "the change starts from the colour on screen";
    clock.advance(0.05);
    const QColor middle = panel->sendFill();
    EXPECT_GT(middle.blue(), NotchTheme::Palette::activeFill.blue());
    EXPECT_LT(middle.blue(), NotchTheme::Palette::accent.blue());
    clock.advance(0.15);
    EXPECT_EQ(panel->sendFill(), NotchTheme::Palette::accent);
    const std::size_t idle = clock.pendingCount();
    // Spaces alone cannot be sent: back to grey.
    model.setDraft(QStringLiteral("  "));
    QApplication::processEvents();
    EXPECT_GT(clock.pendingCount(), idle) << "frames are asked for while it fades";
    clock.advance(0.2);
    EXPECT_EQ(panel->sendFill(), NotchTheme::Palette::activeFill);
    EXPECT_EQ(clock.pendingCount(), idle) << "and no longer once it is done";
}

TEST_F(NotchViewTest, ThinkingRowFadesInAndTabsEaseBetweenSelections)
{
    model.showLive();
    model.expand();
    settle();
    NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
    // The opacity the thinking row is painted at (0 while no row shows).
    const auto thinkingOpacity = [&] {
        auto *row = panel->findChild<QWidget *>(QStringLiteral("notchThinkingRow"));
        auto *effect = row ? qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect()) : nullptr;
        return effect ? effect->opacity() : 0.0;
    };
    EXPECT_EQ(thinkingOpacity(), 0.0);
    model.setThinking(true);
    QApplication::processEvents();
    EXPECT_EQ(thinkingOpacity(), 0.0);
    clock.advance(0.05);
    EXPECT_GT(thinkingOpacity(), 0.1);
    EXPECT_LT(thinkingOpacity(), 1.0);
    render(QStringLiteral("thinking-fading-in"));
    settle();
    EXPECT_EQ(thinkingOpacity(), 1.0);
    // A new message while the answer is on its way keeps the row as it is.
    NotchChatMessage question;
    question.id = QStringLiteral("q1");
    question.text = QStringLiteral("When is the launch?");
    model.setMessages({question});
    QApplication::processEvents();
    EXPECT_EQ(thinkingOpacity(), 1.0);
    settle(); // the new question's row comes in, and the list eases to it

    struct Step
    {
        double at;
        double ask, notes; // how selected each tab looks: exact, or -1 for "between"
    };
    const std::size_t idle = clock.pendingCount();
    model.setTab(NotchTab::notes);
    QApplication::processEvents();
    EXPECT_GT(clock.pendingCount(), idle);
    const Step steps[] = {{0, 1, 0}, {0.05, -1, -1}, {0.2, 0, 1}};
    double elapsed = 0;
    for (const Step &step : steps) {
        clock.advance(step.at - elapsed);
        elapsed = step.at;
        for (auto [tab, want] : {std::pair{NotchTab::ask, step.ask}, std::pair{NotchTab::notes, step.notes}}) {
            const double got = panel->tabSelection(tab);
            if (want >= 0) {
                EXPECT_EQ(got, want) << step.at;
            } else {
                EXPECT_GT(got, 0.05) << step.at;
                EXPECT_LT(got, 0.95) << step.at;
            }
        }
        if (step.at == 0.05)
            render(QStringLiteral("tab-changing"));
    }
    EXPECT_EQ(panel->tabSelection(NotchTab::prep), 0.0);
    // The other tab's list eases to its end over 0.2 s too; its last frame comes just after.
    clock.advance(0.05);
    EXPECT_EQ(clock.pendingCount(), idle) << "no frames once the tabs and the list are at rest";

}

TEST_F(NotchViewTest, TickingAPrepItemEasesItsLook)
{
    showPrepChecklist();
    NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
    // Items shown for the first time appear at once.
    EXPECT_EQ(NotchExpandedPanelTestPeer::prepItemTick(*panel, QStringLiteral("0")), 0.0);
    EXPECT_EQ(NotchExpandedPanelTestPeer::prepItemTick(*panel, QStringLiteral("1")), 1.0);

    const std::size_t idle = clock.pendingCount();
    model.setPrepLines(NotchPrepMapping::lines(QStringLiteral("- [x] Bring the numbers\n- [ ] Read last notes")));
    QApplication::processEvents();
    struct Step
    {
        double at;
        double first, second; // -1: between
    };
    const Step steps[] = {{0, 0, 1}, {0.04, -1, -1}, {0.2, 1, 0}};
    double elapsed = 0;
    for (const Step &step : steps) {
        clock.advance(step.at - elapsed);
        elapsed = step.at;
        for (auto [id, want] : {std::pair{QStringLiteral("0"), step.first}, std::pair{QStringLiteral("1"), step.second}}) {
            const double got = NotchExpandedPanelTestPeer::prepItemTick(*panel, id);
            if (want >= 0) {
                EXPECT_EQ(got, want) << id.toStdString() << " at " << step.at;
            } else {
                EXPECT_GT(got, 0.05) << id.toStdString() << " at " << step.at;
                EXPECT_LT(got, 0.95) << id.toStdString() << " at " << step.at;
            }
        }
        if (step.at == 0.04)
            render(QStringLiteral("prep-ticking"));
    }
    EXPECT_EQ(clock.pendingCount(), idle) << "no frames once the items are at rest";
    render(QStringLiteral("prep-ticked"));
}

// Reduced motion reaches the panel and the menus: a tick, a menu's coming and going are made at
// once, and a change on its way when the setting turns on gets there at once.
TEST_F(NotchViewTest, UnderReducedMotionThePanelAndItsMenusChangeAtOnce)
{
    showPrepChecklist();
    fillChoices();
    NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
    ASSERT_NE(panel, nullptr);
    model.setPrepLines(NotchPrepMapping::lines(QStringLiteral("- [x] Bring the numbers\n- [ ] Read last notes")));
    QApplication::processEvents();
    clock.advance(0.04);
    const double moving = NotchExpandedPanelTestPeer::prepItemTick(*panel, QStringLiteral("0"));
    ASSERT_GT(moving, 0.05) << "with full motion the tick eases";
    ASSERT_LT(moving, 0.95) << "with full motion the tick eases";
    view.setReduceMotion(true);
    EXPECT_EQ(NotchExpandedPanelTestPeer::prepItemTick(*panel, QStringLiteral("0")), 1.0)
            << "a tick on its way gets there when motion is reduced";
    EXPECT_EQ(NotchExpandedPanelTestPeer::prepItemTick(*panel, QStringLiteral("1")), 0.0);

    model.setPrepLines(NotchPrepMapping::lines(QStringLiteral("- [ ] Bring the numbers\n- [x] Read last notes")));
    QApplication::processEvents();
    EXPECT_EQ(NotchExpandedPanelTestPeer::prepItemTick(*panel, QStringLiteral("0")), 0.0) << "unticked at once";
    EXPECT_EQ(NotchExpandedPanelTestPeer::prepItemTick(*panel, QStringLiteral("1")), 1.0) << "ticked at once";

    model.toggleMenu(NotchModel::Menu::microphone);
    QApplication::processEvents();
    NotchMenuView *menu = view.menuView();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->appearance(), 1.0) << "the menu is there at once";
    render(QStringLiteral("menu-reduced-motion"));
    model.dismissMenu();
    QApplication::processEvents();
    EXPECT_FALSE(menu->isVisible()) << "and gone at once";
}

TEST_F(NotchViewTest, APrepItemsTextTakesTheClickLikeItsBox)
{
    QStringList toggled;
    NotchActions actions;
    actions.togglePrepItem = [&toggled](const QString &id) { toggled.append(id); };
    model.setActions(actions);
    showPrepChecklist();
    NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
    ASSERT_NE(panel, nullptr);
    const auto item = [&](const QString &text) -> QAbstractButton * {
        for (QAbstractButton *button : panel->findChildren<QAbstractButton *>())
            if (button->accessibleName() == text)
                return button;
        return nullptr;
    };
    struct Case
    {
        const char *text;
        bool editable;
        QStringList want;
    };
    const Case cases[] = {
            {"Bring the numbers", true, {QStringLiteral("0")}},
            {"Read last notes", true, {QStringLiteral("1")}},
            {"Bring the numbers", false, {}},
    };
    for (const Case &c : cases) {
        toggled.clear();
        model.setPrepEditable(c.editable);
        QApplication::processEvents();
        QAbstractButton *row = item(QString::fromUtf8(c.text));
        ASSERT_NE(row, nullptr) << "no checklist item reads " << c.text;
        // Clicked where the words are, far right of the box, through the window as a person clicks.
        NotchRichText *words = row->findChild<NotchRichText *>();
        ASSERT_NE(words, nullptr);
        QWidget *window = view.window();
        const QPoint at = words->mapTo(window, QPoint(words->width() / 2, words->height() / 2));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        EXPECT_EQ(toggled, c.want) << c.text << (c.editable ? " editable" : " read-only");
        // The tick stays the owner's: a click changes nothing until the lines come back changed.
        EXPECT_EQ(row->isChecked(), QString::fromUtf8(c.text) == QStringLiteral("Read last notes")) << c.text;
    }
}

// The brightest colour a pixmap draws (its icon's ink).
QColor inkOf(const QIcon &icon)
{
    const QImage image = icon.pixmap(QSize(12, 12)).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > best.alpha())
                best = QColor::fromRgba(image.pixel(x, y));
    best.setAlpha(255);
    return best;
}

TEST_F(NotchViewTest, AnswerActionsLightOnHoverAndTheRatingReadsAsSelected)
{
    NotchActions actions;
    actions.rateMessage = [](const QString &, std::optional<bool>) {};
    model.setActions(actions);
    showOneAnswer([&] { model.setRatings({{QStringLiteral("a1"), true}}); });
    NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
    ASSERT_NE(panel, nullptr);
    const auto button = [&](const QString &name) { return panelButton(panel, name); };
    const NotchStrings strings;
    struct Case
    {
        QString name;
        bool checkable, checked;
        QColor ink, hoverInk;
    };
    const Case cases[] = {
            {strings.copy, false, false, NotchTheme::Palette::textFaint, NotchTheme::Palette::text},
            {strings.goodAnswer, true, true, NotchTheme::Palette::accent, NotchTheme::Palette::accent},
            {strings.badAnswer, true, false, NotchTheme::Palette::textFaint, NotchTheme::Palette::text},
    };
    const auto near = [](const QColor &a, const QColor &b, int tolerance = 24) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue())
                < tolerance;
    };
    for (const Case &c : cases) {
        QAbstractButton *found = button(c.name);
        ASSERT_NE(found, nullptr) << "no button named " << c.name.toStdString();
        EXPECT_EQ(found->isCheckable(), c.checkable) << c.name.toStdString();
        EXPECT_EQ(found->isChecked(), c.checked)
                << c.name.toStdString() << " reads as selected only for the stored rating";
        EXPECT_TRUE(near(inkOf(found->icon()), c.ink))
                << c.name.toStdString() << " at rest: " << inkOf(found->icon()).name().toStdString();
        QEnterEvent enter(QPointF(11, 11), QPointF(11, 11), QPointF(11, 11));
        QApplication::sendEvent(found, &enter);
        EXPECT_TRUE(near(inkOf(found->icon()), c.hoverInk))
                << c.name.toStdString() << " hovered: " << inkOf(found->icon()).name().toStdString();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(found, &leave);
        EXPECT_TRUE(near(inkOf(found->icon()), c.ink)) << c.name.toStdString() << " after the pointer left";
    }
    // A follow-up chip lies on the field colour, without an icon.
    QAbstractButton *chip = button(QStringLiteral("Who signs off?"));
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->icon().isNull());
    const QImage face = chip->grab().toImage();
    const QColor fill = face.pixelColor(face.width() / 2, 3);
    EXPECT_TRUE(near(fill, NotchTheme::Palette::fieldFill, 6)) << "chip fill " << fill.name().toStdString();
}

// The panel's own buttons (an answer's actions, its follow-up chips) ease to their hover fill as the
// pointer comes, 0.12 s ease-out, and back as it goes; under reduced motion the fill switches at once.
TEST_F(NotchViewTest, PanelButtonsEaseToTheirHoverFillAndBack)
{
    showOneAnswer();
    NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
    ASSERT_NE(panel, nullptr);
    const auto named = [&](const QString &name) { return panelButton(panel, name); };
    // The button as it shows over the island's black (the panel itself draws no background).
    const auto faceOf = [&](QAbstractButton *button) {
        const QPixmap grabbed = panel->grab(QRect(button->mapTo(panel, QPoint(0, 0)), button->size()));
        QImage face(grabbed.size(), QImage::Format_RGB32);
        face.setDevicePixelRatio(grabbed.devicePixelRatio());
        face.fill(NotchTheme::Palette::black);
        QPainter painter(&face);
        painter.drawPixmap(0, 0, grabbed);
        return face;
    };
    // How far the drawn fill has come from the rest colour to the hover colour (by its distance).
    const auto fillAmount = [&](QAbstractButton *button, const QColor &rest, const QColor &hover) {
        const QImage face = faceOf(button);
        const QColor fill = face.pixelColor(4, face.height() / 2);
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        const double whole = distance(rest, hover);
        return whole > 0 ? 1.0 - distance(fill, hover) / whole : 1.0;
    };
    // The icon button lies on the panel's background, its rest fill transparent.
    const QColor panelBackground = faceOf(named(NotchStrings().copy)).pixelColor(4, 11);
    struct Case
    {
        QString name;
        QColor rest;
    };
    const Case cases[] = {{NotchStrings().copy, panelBackground}, {QStringLiteral("Who signs off?"), NotchTheme::Palette::fieldFill}};
    const QColor hover = NotchTheme::Palette::buttonFill;
    for (const bool reduced : {false, true}) {
        view.setReduceMotion(reduced);
        for (const Case &c : cases) {
            QAbstractButton *button = named(c.name);
            ASSERT_NE(button, nullptr) << "no button named " << c.name.toStdString();
            const std::string what = c.name.toStdString() + (reduced ? " (reduced motion)" : "");
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
            QApplication::sendEvent(button, &enter);
            if (!reduced) {
                EXPECT_LT(fillAmount(button, c.rest, hover), 0.15) << what << ": the fill starts at rest";
                clock.advance(0.04);
                const double partWay = fillAmount(button, c.rest, hover);
                EXPECT_GT(partWay, 0.25) << what << ": easing out, the fill is well on its way after a third";
                EXPECT_LT(partWay, 0.95) << what << ": but not there yet";
                clock.advance(0.1);
            }
            EXPECT_GT(fillAmount(button, c.rest, hover), 0.9) << what << ": hovered, the button shows the hover fill";
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
            if (!reduced) {
                EXPECT_GT(fillAmount(button, c.rest, hover), 0.85) << what << ": the fill goes back from where it was";
                clock.advance(0.14);
            }
            EXPECT_LT(fillAmount(button, c.rest, hover), 0.1) << what << ": back at rest once the pointer left";
        }
    }
    render(QStringLiteral("panel-buttons-at-rest"));
}

TEST_F(NotchViewTest, CommandListComesInFromBelowWithAFade)
{
    model.setCommands({{QStringLiteral("summary"), QStringLiteral("Summarise so far"), NotchIconName::sparkles},
                       {QStringLiteral("actions"), QStringLiteral("List action items"), NotchIconName::listChecks}});
    model.showLive();
    model.expand();
    settle();
    QApplication::processEvents();
    NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
    // How far the command list has come in, as painted: its fade, or whole once at rest.
    const auto commandsArrival = [&] {
        auto *list = panel->findChild<QWidget *>(QStringLiteral("notchCommands"));
        auto *effect = list ? qobject_cast<QGraphicsOpacityEffect *>(list->graphicsEffect()) : nullptr;
        return effect && effect->isEnabled() ? effect->opacity() : 1.0;
    };
    const std::size_t idle = clock.pendingCount();
    model.toggleCommands();
    QApplication::processEvents();
    EXPECT_EQ(commandsArrival(), 0.0);
    clock.advance(0.06);
    QApplication::processEvents();
    EXPECT_GT(commandsArrival(), 0.05);
    EXPECT_LT(commandsArrival(), 0.95);
    render(QStringLiteral("commands-arriving"));
    settle();
    QApplication::processEvents();
    EXPECT_EQ(commandsArrival(), 1.0);
    EXPECT_EQ(clock.pendingCount(), idle) << "no frames once the list is in place";
    render(QStringLiteral("commands-shown"));
    // A change of draft while the list shows does not start it again.
    model.setDraft(QStringLiteral("x"));
    QApplication::processEvents();
    EXPECT_EQ(commandsArrival(), 1.0);
}

// A text view's shown lines, and its height per line.
int shownLines(const NotchRichText &text)
{
    int lines = 0;
    for (QTextBlock block = text.document()->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

// A question shows whole in its bubble, a short one on one line, a long one on as many lines as it
// needs (the chat list gives its rows the height they ask for, not the height their width needs);
// its lines, like those of an empty tab's text, stand 1.45 times the font's size apart, half the
// extra room above the first line and half below the last.
TEST_F(NotchViewTest, QuestionBubblesAndEmptyTextsShowWholeWithTheirLineHeight)
{
    model.showLive();
    model.expand();
    settle();
    QApplication::processEvents();
    render(QStringLiteral("empty-ask"));
    const NotchStrings &strings = model.strings();
    const auto findText = [&](const QString &shown) -> NotchRichText * {
        for (NotchRichText *text : view.findChild<NotchExpandedPanel *>()->findChildren<NotchRichText *>())
            if (text->toPlainText() == shown)
                return text;
        return nullptr;
    };
    const auto checkSpacing = [](const NotchRichText &text, double fontSize, const std::string &what,
                                 double multiple = 1.45) {
        const int lines = shownLines(text);
        const double pitch = fontSize * multiple;
        ASSERT_GE(pitch, NotchLineHeight::naturalLineHeight(fontSize)) << "the font's own lines are closer";
        EXPECT_NEAR(text.document()->size().height(), lines * pitch, 1.0)
                << what << ": " << lines << " lines " << pitch << " apart";
        EXPECT_GE(text.height(), qCeil(text.document()->size().height())) << what << " shows whole";
        // The first line starts half the extra room down.
        const QRectF first = text.document()->documentLayout()->blockBoundingRect(text.document()->begin());
        EXPECT_NEAR(first.top(), NotchLineHeight::extra(fontSize, multiple) / 2, 0.5) << what;
    };
    NotchRichText *empty = findText(strings.emptyAskText);
    ASSERT_NE(empty, nullptr) << "the ask tab's empty text";
    checkSpacing(*empty, 12, "empty text");
    EXPECT_LE(empty->width(), 300) << "wrapped within 300";
    EXPECT_FALSE(empty->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(empty->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    const QStringList questions = {
        QStringLiteral("What is the marketing budget?"),
        QStringLiteral("Who said they would finish the pricing page, and is that still on track for Friday "
                       "given the budget we agreed on for marketing last week?"),
    };
    QList<NotchChatMessage> messages;
    for (const QString &text : questions) {
        NotchChatMessage question;
        question.id = QString::number(messages.size());
        question.text = text;
        question.time = QStringLiteral("13:29");
        messages.append(question);
    }
    const auto showMessages = [&](const QString &picture) {
        model.setMessages(messages);
        settle();
        QApplication::processEvents();
        render(picture);
    };
    showMessages(QStringLiteral("questions"));
    for (const QString &text : questions) {
        NotchRichText *bubbleText = findText(text);
        ASSERT_NE(bubbleText, nullptr) << text.toStdString();
        checkSpacing(*bubbleText, 13, text.toStdString());
        EXPECT_TRUE(bubbleText->textInteractionFlags() & Qt::TextSelectableByMouse) << "questions are selectable";
        QWidget *bubble = bubbleText->parentWidget();
        EXPECT_EQ(bubble->objectName(), QStringLiteral("notchQuestionBubble"));
        EXPECT_EQ(bubble->width(), bubbleText->width() + 24) << "12 each side";
        EXPECT_EQ(bubble->height(), bubbleText->height() + 16) << "8 above and below";
        EXPECT_LE(bubble->width(), 436.8) << "wraps before 436.8";
        if (text == questions.first())
            EXPECT_EQ(shownLines(*bubbleText), 1) << "a short question stays on one line";
        else
            EXPECT_GT(shownLines(*bubbleText), 1) << "a long one wraps";
    }

    // An answer's text stands 1.5 apart, its bullets 1.45.
    NotchChatMessage answer;
    answer.id = QStringLiteral("a");
    answer.role = NotchChatMessage::Role::assistant;
    answer.text = QStringLiteral("The budget is **$40k** for the quarter, split between paid search, the launch event "
                                 "and the agency retainer that was renewed in March.");
    answer.bullets = {QStringLiteral("Paid search takes half of it")};
    answer.time = QStringLiteral("13:30");
    messages.append(answer);
    showMessages(QStringLiteral("answer-lines"));
    NotchRichText *answerText
            = findText(QStringLiteral("The budget is $40k for the quarter, split between paid search, "
                                      "the launch event and the agency retainer that was renewed in "
                                      "March."));
    ASSERT_NE(answerText, nullptr);
    checkSpacing(*answerText, 13, "answer", 1.5);
    NotchRichText *bullet = findText(answer.bullets.first());
    ASSERT_NE(bullet, nullptr);
    checkSpacing(*bullet, 13, "bullet", 1.45);
}

// On a screen too low for the whole panel (1280 by 800 at a scale of 1.5) the body is shortened and
// the conversation scrolls: its bar is the island's own thin light thumb over the black island,
// under a light desktop palette as under a dark one, never the desktop style's light bar.
TEST(NotchScroller, TheShortenedBodysScrollBarIsTheIslandsOwnUnderALightAndADarkDesktop)
{
    const QPalette desktop = QApplication::palette();
    QPalette dark(QColor(0x2B, 0x2D, 0x31));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1F, 0x22));
    dark.setColor(QPalette::Text, QColor(0xE6, 0xE6, 0xE6));
    dark.setColor(QPalette::WindowText, QColor(0xE6, 0xE6, 0xE6));
    for (const auto &[look, palette] : {std::pair{QStringLiteral("light"), QApplication::style()->standardPalette()},
                                        std::pair{QStringLiteral("dark"), dark}}) {
        SCOPED_TRACE(look.toStdString());
        QApplication::setPalette(palette);
        FakeClock fakeClock;
        ScopedClock scopedClock(fakeClock);
        ManualScheduler clock(&fakeClock);
        NotchModel model(NotchStrings(), NotchActions(), std::make_shared<NotchMainScheduler>(&clock));
        const NotchScreenMetrics low(QRectF(0, 0, 853, 533), QRectF(0, 0, 853, 509));
        ASSERT_LT(NotchLayout::expandedBodyHeight(low), NotchTheme::Metrics::expandedBodyHeight);
        NotchPanelLayout layout(low);
        NotchRootView view(&model, &layout, nullptr);
        view.show();
        model.showLive();
        model.expand();
        QList<NotchChatMessage> messages;
        for (int i = 0; i < 8; ++i) {
            messages.append({QString::number(2 * i), NotchChatMessage::Role::user,
                             QStringLiteral("What did we decide about the launch date, the budget and the owners?"), {}, {},
                             QStringLiteral("10:02")});
            messages.append({QString::number(2 * i + 1), NotchChatMessage::Role::assistant,
                             QStringLiteral("We agreed to ship on **March 3**, with QA signing off by February 28."),
                             {QStringLiteral("Marketing needs the final build")}, {}, QStringLiteral("10:03")});
        }
        model.setMessages(messages);
        clock.advance(1.2);
        QApplication::processEvents();
        auto *scroll = view.findChild<NotchExpandedPanel *>()->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        QScrollBar *bar = scroll->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible()) << "the shortened body scrolls";

        QImage island(view.size(), QImage::Format_ARGB32_Premultiplied);
        island.fill(Qt::transparent);
        view.render(&island, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage picture(view.size(), QImage::Format_RGB32);
        picture.fill(look == QLatin1String("light") ? QColor(0xE8, 0xEA, 0xEE) : QColor(0x30, 0x33, 0x3A));
        QPainter(&picture).drawImage(0, 0, island);
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        picture.save(folder + QStringLiteral("/notch-short-body-scroller-") + look + QStringLiteral(".png"));

        const QRect area(bar->mapTo(&view, QPoint(0, 0)), bar->size());
        int thumb = 0;
        int brightest = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                brightest = std::max(brightest, pixel.lightness());
                thumb += pixel.lightness() > 40;
            }
        }
        EXPECT_LE(brightest, 110) << "no light track or arrows on the dark island";
        EXPECT_GT(thumb, 20) << "the thumb shows";
    }
    QApplication::setPalette(desktop);
}

// The painted tabs tell their hint and the pin what pressing it does, as a tooltip; the pin is a
// button named the same way for assistive technology.
TEST_F(NotchViewTest, TabsAndPinExplainThemselves)
{
    model.setHasPrep(true);
    model.showLive();
    model.expand();
    settle();
    QApplication::processEvents();
    NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
    ASSERT_NE(panel, nullptr);
    const NotchStrings strings;
    const auto tipAt = [&](const QPointF &point) {
        QHelpEvent help(QEvent::ToolTip, point.toPoint(), panel->mapToGlobal(point.toPoint()));
        QApplication::sendEvent(panel, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QList<QRectF> tabs = panel->tabRects();
    ASSERT_EQ(tabs.size(), 3);
    const QString hints[] = {strings.hintAsk, strings.hintNotes, strings.hintPrep};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tipAt(tabs.at(i).center()), hints[i]) << "tab " << i;
    const auto pinButton = [&]() -> QString {
        for (int i = 0; i < QAccessible::queryAccessibleInterface(panel)->childCount(); ++i) {
            QAccessibleInterface *child = QAccessible::queryAccessibleInterface(panel)->child(i);
            if (child && child->role() == QAccessible::Button
                && child->rect().contains(panel->mapToGlobal(panel->pinRect().center().toPoint())))
                return child->text(QAccessible::Name);
        }
        return QStringLiteral("<no button over the pin>");
    };
    for (bool pinned : {false, true}) {
        if (model.isPinned() != pinned)
            model.togglePin();
        QApplication::processEvents();
        const QString want = pinned ? strings.unpin : strings.pin;
        EXPECT_EQ(tipAt(panel->pinRect().center()), want) << "pinned " << pinned;
        EXPECT_EQ(pinButton(), want) << "pinned " << pinned;
    }
    QToolTip::hideText();
}

// The painted tabs reach a screen reader as page tabs named by their titles, over the painted ones,
// the shown one selected; the prep tab only while the meeting has prep; a press shows its tab.
TEST_F(NotchViewTest, ThePanelsTabsArePageTabsAScreenReaderCanPress)
{
    model.showLive();
    model.expand();
    settle();
    QApplication::processEvents();
    NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
    ASSERT_NE(panel, nullptr);
    const NotchStrings strings;
    const auto pageTabs = [&] {
        QList<QAccessibleInterface *> found;
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(panel);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (QAccessibleInterface *child = root->child(i);
                child && child->role() == QAccessible::PageTab && !child->state().invisible)
                found << child;
        return found;
    };
    const auto read = [&] {
        QStringList names;
        for (QAccessibleInterface *tab : pageTabs())
            names << tab->text(QAccessible::Name) + (tab->state().selected ? QStringLiteral(" (selected)") : QString());
        return names.join(u", ");
    };
    EXPECT_EQ(read(), strings.tabAsk + QStringLiteral(" (selected), ") + strings.tabNotes);
    model.setHasPrep(true);
    QApplication::processEvents();
    EXPECT_EQ(read(), strings.tabAsk + QStringLiteral(" (selected), ") + strings.tabNotes + QStringLiteral(", ")
                      + strings.tabPrep);
    const QList<QRectF> painted = panel->tabRects();
    const QList<QAccessibleInterface *> tabs = pageTabs();
    ASSERT_EQ(tabs.size(), painted.size());
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(tabs.at(i)->rect(), QRect(panel->mapToGlobal(painted.at(i).toRect().topLeft()), painted.at(i).toRect().size()))
                << "tab " << i << " lies elsewhere than its painted one";
    ASSERT_TRUE(tabs.at(1)->actionInterface());
    tabs.at(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_EQ(model.activeTab(), NotchTab::notes) << "the press did not show the notes";
    auto *field = panel->findChild<QPlainTextEdit *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), strings.placeholderNotes)
            << "the composer is not named by what it asks for";
    EXPECT_EQ(read(), strings.tabAsk + QStringLiteral(", ") + strings.tabNotes + QStringLiteral(" (selected), ")
                      + strings.tabPrep);
}

// The offline banner carries the offline mark before its notice and keeps 8 from the composer.
TEST_F(NotchViewTest, TheOfflineBannerShowsItsMarkAboveTheComposer)
{
    model.showLive();
    model.expand();
    model.setOffline(true);
    settle();
    QApplication::processEvents();
    NotchExpandedPanel *panel = view.findChild<NotchExpandedPanel *>();
    auto *banner = panel->findChild<QWidget *>(QStringLiteral("notchOffline"));
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    const QList<QLabel *> labels = banner->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_FALSE(labels.at(0)->pixmap().isNull()) << "the mark comes first";
    EXPECT_EQ(labels.at(1)->text(), NotchStrings().offline);
    EXPECT_LT(labels.at(0)->geometry().right(), labels.at(1)->geometry().left());
    auto *composer = panel->findChild<QWidget *>(QStringLiteral("notchComposer"));
    const int bannerBottom = banner->mapTo(panel, QPoint(0, banner->height())).y();
    EXPECT_EQ(composer->mapTo(panel, QPoint()).y() - bannerBottom, 8);
    render(QStringLiteral("offline-banner"));
}

// A new message brings the end of the conversation back into view, easing over 0.2 s from where the
// person had scrolled; the first showing is at once, and an answer growing in place does not scroll.
TEST_F(NotchViewTest, NewRowsEaseTheListToItsEnd)
{
    QList<NotchChatMessage> messages = conversation(12, QStringLiteral("Line %1 of a conversation long enough to scroll the panel's list"));
    model.setMessages(messages);
    model.showLive();
    model.expand();
    settle();
    QApplication::processEvents();
    QScrollBar *bar = view.findChild<NotchExpandedPanel *>()->findChild<QScrollArea *>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the fixture must scroll";
    EXPECT_EQ(bar->value(), bar->maximum()) << "shown at its end";

    bar->setValue(0);
    NotchChatMessage next;
    next.id = QStringLiteral("new");
    next.text = QStringLiteral("And one more question");
    messages.append(next);
    model.setMessages(messages);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "the scroll starts where the person left the list";
    // Frame by frame, the event loop laying the list out between them.
    for (int frame = 0; frame < 3; ++frame) {
        clock.advance(1.0 / 60);
        QApplication::processEvents();
    }
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), bar->maximum());
    clock.advance(0.2);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0);
    messages.last().text += QStringLiteral(", grown");
    model.setMessages(messages);
    settle();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "a row changing in place leaves the scroll alone";
}

// A new answer or question comes up from its bottom edge with a fade over 0.2 s, easing out; the
// rows already there stay as they are, a list shown afresh is there at once, and under reduced
// motion a new row is there at once.
TEST_F(NotchViewTest, NewRowsComeUpFromTheirBottomEdgeWithAFade)
{
    QList<NotchChatMessage> messages = conversation(2, QStringLiteral("Row %1"));
    model.setMessages(messages);
    NotchExpandedPanel *panel = showExpanded();
    ASSERT_NE(panel, nullptr);
    const auto rowEffects = [&] {
        int count = 0;
        for (QWidget *row : panel->findChildren<QScrollArea *>().first()->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            count += row->graphicsEffect() && row->graphicsEffect()->isEnabled() && !qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        return count;
    };
    EXPECT_EQ(rowEffects(), 0) << "a list shown afresh is there at once";

    NotchChatMessage answer;
    answer.id = QStringLiteral("new");
    answer.role = NotchChatMessage::Role::assistant;
    answer.text = QStringLiteral("A new answer, coming up from below");
    messages.append(answer);
    model.setMessages(messages);
    QApplication::processEvents();
    EXPECT_EQ(rowEffects(), 1) << "only the new row comes in";
    const QImage start = render(QStringLiteral("panel-row-arriving-start"));
    clock.advance(0.06);
    QApplication::processEvents();
    render(QStringLiteral("panel-row-arriving-middle"));
    clock.advance(0.2);
    QApplication::processEvents();
    const QImage end = render(QStringLiteral("panel-row-arriving-end"));
    // The new row's text sits below the two rows: there is light ink there at the end, none at the start.
    const QRect list = panel->findChildren<QScrollArea *>().first()->geometry().translated(panel->pos());
    const auto lightInk = [&](const QImage &image) {
        int count = 0;
        for (int y = list.top(); y <= list.bottom(); ++y)
            for (int x = list.left(); x <= list.right(); ++x)
                count += qGray(image.pixel(x, y)) > 150 && qAlpha(image.pixel(x, y)) > 200;
        return count;
    };
    EXPECT_LT(lightInk(start), lightInk(end)) << "the new answer is not yet seen as it starts coming in";

    // Reduced motion: the next row is there at once.
    view.setReduceMotion(true);
    answer.id = QStringLiteral("newer");
    messages.append(answer);
    model.setMessages(messages);
    QApplication::processEvents();
    EXPECT_EQ(rowEffects(), 0) << "under reduced motion a new row is there at once";
}

// Once its answer is there the thinking row fades out where it was over 0.2 s, easing out, taking no
// clicks; under reduced motion it goes at once.
TEST_F(NotchViewTest, TheThinkingRowFadesOutWhereItWasWhenTheAnswerComes)
{
    QList<NotchChatMessage> messages = conversation(1, QStringLiteral("Question %1"));
    model.setMessages(messages);
    NotchExpandedPanel *panel = showExpanded();
    ASSERT_NE(panel, nullptr);
    const auto leavingOpacity = [&]() -> std::optional<double> {
        auto *row = panel->findChild<QWidget *>(QStringLiteral("notchThinkingLeaving"));
        if (!row)
            return std::nullopt;
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    for (const bool reduced : {false, true}) {
        view.setReduceMotion(reduced);
        model.setThinking(true);
        settle();
        QApplication::processEvents();
        auto *thinking = panel->findChild<QWidget *>(QStringLiteral("notchThinkingRow"));
        ASSERT_NE(thinking, nullptr);
        const QRect place = thinking->geometry();
        messages = conversation(int(messages.size()) + 1, QStringLiteral("Message %1"));
        model.setMessages(messages);
        model.setThinking(false);
        QApplication::processEvents();
        if (reduced) {
            EXPECT_FALSE(leavingOpacity()) << "under reduced motion the thinking row goes at once";
            continue;
        }
        ASSERT_TRUE(leavingOpacity()) << "the thinking row stays as it fades";
        auto *leaving = panel->findChild<QWidget *>(QStringLiteral("notchThinkingLeaving"));
        EXPECT_EQ(leaving->geometry(), place) << "it fades where it was";
        EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents)) << "and takes no clicks";
        EXPECT_DOUBLE_EQ(*leavingOpacity(), 1.0) << "it starts opaque";
        clock.advance(0.06);
        QApplication::processEvents();
        render(QStringLiteral("thinking-fading-out"));
        ASSERT_TRUE(leavingOpacity());
        EXPECT_GT(*leavingOpacity(), 0.05) << "part-way it is fading: " << *leavingOpacity();
        EXPECT_LT(*leavingOpacity(), 0.6) << "easing out, more than half gone after 0.06 of 0.2 s: " << *leavingOpacity();
        clock.advance(0.2);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(leavingOpacity()) << "after 0.2 s it is gone";
    }
}

// A row leaving the list it is shown in goes down towards its bottom edge fading out over 0.2 s,
// easing out, as a picture where it was that takes no clicks: an answer taken back, and the notes
// cleared at a meeting's end. Under reduced motion rows go at once.
TEST_F(NotchViewTest, LeavingRowsGoDownToTheirBottomEdgeFading)
{
    struct Case
    {
        const char *name;
        NotchTab tab;
        int leaving;
    };
    const QList<NotchNote> notes{{QStringLiteral("n1"), QStringLiteral("03:12"), QStringLiteral("Ask legal"), false},
                                 {QStringLiteral("n2"), QStringLiteral("03:40"), QStringLiteral("Send the deck"), false}};
    NotchExpandedPanel *panel = showExpanded();
    ASSERT_NE(panel, nullptr);
    QWidget *viewport = panel->findChildren<QScrollArea *>().first()->viewport();
    const auto leavingRows = [&] {
        QList<QWidget *> rows;
        for (QWidget *row : viewport->findChildren<QWidget *>(QStringLiteral("notchRowLeaving"), Qt::FindDirectChildrenOnly))
            if (!row->isHidden())
                rows.append(row);
        return rows;
    };
    const auto opacityOf = [](QWidget *row) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    for (const Case &c : {Case{"an answer taken back", NotchTab::ask, 1}, Case{"the notes cleared", NotchTab::notes, 2}}) {
        for (const bool reduced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (reduced ? ", reduced motion" : ""));
            view.setReduceMotion(reduced);
            model.setTab(c.tab);
            model.setMessages(conversation(3, QStringLiteral("Message %1")));
            model.setNotes(notes);
            settle();
            QApplication::processEvents();
            // Where the rows to go are seen.
            QList<QRect> places;
            for (QWidget *row : panel->findChildren<QScrollArea *>().first()->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (row->property("notchRowId").isValid() && (c.tab == NotchTab::notes || row->property("notchRowId") == QStringLiteral("2")))
                    places.append(QRect(row->mapTo(viewport, QPoint()), row->size()));
            ASSERT_EQ(places.size(), c.leaving) << "the fixture shows the rows that are to leave";
            if (c.tab == NotchTab::ask)
                model.setMessages(conversation(2, QStringLiteral("Message %1")));
            else
                model.setNotes({});
            QApplication::processEvents();
            if (reduced) {
                EXPECT_TRUE(leavingRows().isEmpty()) << "under reduced motion rows go at once";
                continue;
            }
            QList<QWidget *> rows = leavingRows();
            ASSERT_EQ(rows.size(), c.leaving) << "each leaving row stays as it goes";
            for (int i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(rows[i]->geometry(), places[i]) << "a row starts leaving where it was seen";
                EXPECT_TRUE(rows[i]->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a leaving row takes no clicks";
                EXPECT_DOUBLE_EQ(opacityOf(rows[i]), 1.0) << "a leaving row starts opaque";
            }
            clock.advance(0.06);
            QApplication::processEvents();
            render(QStringLiteral("panel-row-leaving-") + (c.tab == NotchTab::ask ? QStringLiteral("ask") : QStringLiteral("notes")));
            rows = leavingRows();
            ASSERT_EQ(rows.size(), c.leaving) << "part-way the rows are still going";
            for (int i = 0; i < rows.size(); ++i) {
                EXPECT_GT(opacityOf(rows[i]), 0.05) << "part-way a row is fading: " << opacityOf(rows[i]);
                EXPECT_LT(opacityOf(rows[i]), 0.6) << "easing out, more than half gone after 0.06 of 0.2 s: " << opacityOf(rows[i]);
                EXPECT_GT(rows[i]->y(), places[i].y()) << "part-way a row has moved down";
                EXPECT_LT(rows[i]->y(), places[i].bottom() + 1) << "and not yet by its whole height";
            }
            clock.advance(0.2);
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(leavingRows().isEmpty()) << "after 0.2 s the rows are gone";
        }
    }
}

// A note card shows the note as typed, its wrapped lines 1.45 times the font's size apart, selectable.
TEST_F(NotchViewTest, NoteCardsShowTheNoteAsTypedWithTheirLineSpacing)
{
    model.showLive();
    model.expand();
    model.setTab(NotchTab::notes);
    const QString typed
            = QStringLiteral("Ask **legal** about <b>clause 4</b> and the contract wording before Friday's review");
    model.setNotes({{QStringLiteral("n1"), QStringLiteral("03:12"), typed, false}});
    settle();
    QApplication::processEvents();
    auto *card = view.findChild<NotchExpandedPanel *>()->findChild<QWidget *>(QStringLiteral("notchNote"));
    ASSERT_NE(card, nullptr);
    auto *text = card->findChild<NotchRichText *>();
    ASSERT_NE(text, nullptr) << "the note's text is the panel's rich text view";
    EXPECT_EQ(text->toPlainText(), typed) << "no markup is interpreted";
    // Lines 1.45 times the font's 13 apart: the text is that high per line.
    const int lines = shownLines(*text);
    EXPECT_NEAR(text->document()->size().height(), lines * 13 * 1.45, 1.0) << lines << " lines";
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    render(QStringLiteral("note-card"));
}

} // namespace
} // namespace murvane
