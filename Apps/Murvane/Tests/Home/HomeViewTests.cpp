// The Home page: the greeting and its texts, the welcome checklist and the setup bars as the setup
// model moves, the clock that waits while the window is not active, and renders in light and dark.
#include "../Support/LiveChild.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Home/HomeSetupBars.h"
#include "Murvane/Home/HomeTexts.h"
#include "Murvane/Home/HomeView.h"
#include "Murvane/Home/HomeWelcomeChecklist.h"
#include "Murvane/Localization/Localization.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

// The checklist's step rows, top to bottom (the rows it let go of gone first).
QList<Home::SetupStepRow *> stepRows(const QWidget *checklist)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return checklist ? checklist->findChildren<Home::SetupStepRow *>() : QList<Home::SetupStepRow *>();
}

TEST(HomeTexts, GreetingByHourAndFirstName)
{
    const struct
    {
        int hour;
        const char *key;
    } hours[] = {{0, "home.greeting.evening"},   {4, "home.greeting.evening"},   {5, "home.greeting.morning"},
                 {11, "home.greeting.morning"},  {12, "home.greeting.afternoon"}, {17, "home.greeting.afternoon"},
                 {18, "home.greeting.evening"},  {23, "home.greeting.evening"}};
    for (const auto &entry : hours)
        EXPECT_EQ(Home::greetingKey(entry.hour), QString::fromUtf8(entry.key)) << entry.hour;

    EXPECT_EQ(Home::firstName(QStringLiteral(" Ana   Lima")), QStringLiteral("Ana"));
    EXPECT_EQ(Home::firstName(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(Home::firstName(QStringLiteral("    ")), std::nullopt);
    const QDateTime morning(QDate(2026, 3, 2), QTime(9, 0));
    EXPECT_EQ(Home::greeting(morning, QString()), localized(QStringLiteral("home.greeting.morning")));
    EXPECT_EQ(Home::greeting(morning, QStringLiteral("Ana Lima")),
              localized(QStringLiteral("home.greeting.named"))
                      .arg(localized(QStringLiteral("home.greeting.morning")), QStringLiteral("Ana")));
    // A name that looks like a placeholder stays as written.
    EXPECT_TRUE(Home::greeting(morning, QStringLiteral("%1 Smith")).endsWith(QStringLiteral("%1")));
}

TEST(HomeTexts, MetadataAndTheRoomForTheAskDock)
{
    EXPECT_EQ(Home::openHomeMetadata(false, HomeSetupPresentation::bar(HomeSetupStep::calendar)),
              QStringLiteral("populated/pending"));
    EXPECT_EQ(Home::openHomeMetadata(true, HomeSetupPresentation::complete()), QStringLiteral("empty/done"));
    EXPECT_EQ(Home::openHomeMetadata(true, HomeSetupPresentation::welcome()), QStringLiteral("empty/welcome"));
    EXPECT_EQ(Home::bottomSpacerHeight(1.15), 77);
    EXPECT_EQ(Home::bottomSpacerHeight(1.0), 70);
    EXPECT_EQ(Home::bottomSpacerHeight(0.85), 63);
    EXPECT_EQ(Home::progressRingArc(0), 0.001);
    EXPECT_EQ(Home::progressRingArc(1.4), 1.0);
}

class HomeViewTest : public WindowTest
{
protected:
    std::unique_ptr<HomeSetupModel> makeSetup()
    {
        return std::make_unique<HomeSetupModel>(
                nullptr, nullptr,
                HomeSetupModel::Sources{.hasMicrophoneAccess = [this] { return microphone; },
                                        .hasAudioTapPermission = [this] { return audioTap; },
                                        .isCalendarConnected = [this] { return calendar; }});
    }

    std::unique_ptr<Home::HomeView> makeView(HomeSetupModel *setup)
    {
        auto view = std::make_unique<Home::HomeView>(Home::HomeView::Options{
                .setupModel = setup, .performSetupStep = [this](HomeSetupStep step) { started.append(step); }});
        view->resize(900, 760);
        return view;
    }

    bool microphone = false;
    bool audioTap = false;
    bool calendar = false;
    QList<HomeSetupStep> started;
};

TEST_F(HomeViewTest, ChecklistRowsFollowTheSteps)
{
    calendar = true;
    auto setup = makeSetup();
    auto view = makeView(setup.get());
    ASSERT_TRUE(test::liveChild<Home::WelcomeChecklist>(view.get(), QStringLiteral("homeWelcomeChecklist")));
    const QList<Home::SetupStepRow *> rows
            = stepRows(test::liveChild<Home::WelcomeChecklist>(view.get(), QStringLiteral("homeWelcomeChecklist")));
    ASSERT_EQ(rows.size(), 4);
    using State = Home::SetupStepRow::State;
    EXPECT_EQ(rows[0]->state(), State::next);
    EXPECT_EQ(rows[1]->state(), State::done);
    EXPECT_EQ(rows[2]->state(), State::pending);
    EXPECT_EQ(test::liveChild<Home::WelcomeChecklist>(view.get(), QStringLiteral("homeWelcomeChecklist"))->progress(), 0.25);
    view->show();
    QCoreApplication::processEvents();
    // Each row gets the height its texts and button need (a wrapped subtitle's lines at the row's width).
    for (Home::SetupStepRow *row : rows)
        EXPECT_GE(row->height(), row->hasHeightForWidth() ? row->heightForWidth(row->width()) : row->sizeHint().height())
                << row->objectName().toStdString();
    const auto actionOf = [](Home::SetupStepRow *row) {
        return row->findChild<QAbstractButton *>(QStringLiteral("setupStepAction"));
    };
    ASSERT_TRUE(actionOf(rows[0]));
    EXPECT_EQ(actionOf(rows[0])->text(), localized(QStringLiteral("app.action.allow")));
    EXPECT_FALSE(actionOf(rows[1]));

    // The permissions granted elsewhere: the first-recording row becomes the next one.
    microphone = audioTap = true;
    setup->refresh();
    const QList<Home::SetupStepRow *> after
            = stepRows(test::liveChild<Home::WelcomeChecklist>(view.get(), QStringLiteral("homeWelcomeChecklist")));
    EXPECT_EQ(after[2]->state(), State::next);
    QTest::mouseClick(actionOf(after[2]), Qt::LeftButton);
    EXPECT_EQ(started, QList{HomeSetupStep::firstRecording});
}

// The page made again with the welcome still its content keeps the checklist, which follows the
// steps itself (a start made it twice before its first frame); another look makes it again.
TEST_F(HomeViewTest, TheChecklistStaysWhenThePageIsMadeAgain)
{
    auto setup = makeSetup();
    auto view = makeView(setup.get());
    view->show();
    QCoreApplication::processEvents();
    const auto checklist = [&view] {
        return test::liveChild<Home::WelcomeChecklist>(view.get(), QStringLiteral("homeWelcomeChecklist"));
    };
    ASSERT_TRUE(checklist());
    checklist()->setProperty("madeFirst", true);

    // A step done: Home is made again in a later turn, the checklist with it only in its rows.
    microphone = audioTap = true;
    setup->refresh();
    QCoreApplication::processEvents();
    ASSERT_TRUE(checklist());
    EXPECT_TRUE(checklist()->property("madeFirst").toBool()) << "the checklist was made again";
    EXPECT_TRUE(checklist()->isVisible());
    EXPECT_EQ(checklist()->progress(), 0.25);
    const QList<Home::SetupStepRow *> rows = stepRows(checklist());
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]->state(), Home::SetupStepRow::State::done);
    EXPECT_EQ(rows[1]->state(), Home::SetupStepRow::State::next);

    setDark(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(checklist());
    EXPECT_FALSE(checklist()->property("madeFirst").toBool()) << "the dark look kept the light checklist";
    EXPECT_EQ(stepRows(checklist()).size(), 4);
}

// A step's subtitle wraps at 420 at most and its row grows by its lines: in a narrow window (the
// main window at a scale factor of 1.5) every word shows, none is cut off or replaced by an ellipsis,
// and the rows do not overlap.
TEST_F(HomeViewTest, ANarrowChecklistWrapsItsSubtitles)
{
    auto setup = makeSetup();
    auto view = makeView(setup.get());
    ASSERT_TRUE(test::liveChild<Home::WelcomeChecklist>(view.get(), QStringLiteral("homeWelcomeChecklist")));
    const QString full = localized(QStringLiteral("home.setup.step.permissions.subtitle"));
    for (const int width : {480, 1400}) {
        view->resize(width, 700);
        view->show();
        QCoreApplication::processEvents();
        renderWidget(*view, QStringLiteral("home-checklist-%1").arg(width));
        const QList<Home::SetupStepRow *> rows
                = stepRows(test::liveChild<Home::WelcomeChecklist>(view.get(), QStringLiteral("homeWelcomeChecklist")));
        ASSERT_EQ(rows.size(), 4);
        auto *subtitle = rows[0]->findChild<QLabel *>(QStringLiteral("setupStepSubtitle"));
        ASSERT_TRUE(subtitle);
        EXPECT_EQ(subtitle->text(), full) << width;
        EXPECT_TRUE(subtitle->wordWrap());
        EXPECT_LE(subtitle->width(), 420) << width;
        ASSERT_GT(subtitle->fontMetrics().horizontalAdvance(full), subtitle->width()) << "the text takes two lines";
        EXPECT_GE(subtitle->height(), 2 * subtitle->fontMetrics().lineSpacing()) << width;
        EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width())) << width;
        // The lines end inside the row's padding, and each row ends before the next begins.
        EXPECT_LE(subtitle->mapTo(rows[0], QPoint(0, subtitle->height())).y(), rows[0]->height() - 16) << width;
        for (int index = 1; index < rows.size(); ++index)
            EXPECT_LT(rows[index - 1]->geometry().bottom(), rows[index]->geometry().top()) << width;
        // Every row's texts start at its title's leading edge, past the badge.
        for (Home::SetupStepRow *row : rows) {
            auto *title = row->findChild<QLabel *>(QStringLiteral("setupStepTitle"));
            ASSERT_TRUE(title);
            EXPECT_EQ(title->x(), 16 + 22 + 14) << row->objectName().toStdString() << " at " << width;
            EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("setupStepSubtitle"))->x(), title->x())
                    << row->objectName().toStdString() << " at " << width;
        }
    }
    // Wide, the subtitle takes its full 420.
    const QList<Home::SetupStepRow *> rows
            = stepRows(test::liveChild<Home::WelcomeChecklist>(view.get(), QStringLiteral("homeWelcomeChecklist")));
    EXPECT_EQ(rows[0]->findChild<QLabel *>(QStringLiteral("setupStepSubtitle"))->width(), 420);
}

// The welcome's first line is the program's own icon, 52 points square above the title: it took
// the desktop's window icon, which nothing sets on Linux, and left an empty square.
TEST_F(HomeViewTest, TheWelcomeShowsTheProgramsIconAboveItsTitle)
{
    auto setup = makeSetup();
    auto view = makeView(setup.get());
    auto *checklist = test::liveChild<Home::WelcomeChecklist>(view.get(), QStringLiteral("homeWelcomeChecklist"));
    ASSERT_TRUE(checklist);
    view->show();
    QCoreApplication::processEvents();
    const QImage image = renderWidget(*checklist, QStringLiteral("home-welcome-icon"), 2);
    // The page's background, right of the icon in the title's free end.
    const QColor background = image.pixelColor(image.width() - 2, 2);
    const auto differs = [&](int x, int y) {
        const QColor pixel = image.pixelColor(x, y);
        return std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green())
                + std::abs(pixel.blue() - background.blue()) > 30;
    };
    int painted = 0;
    for (int y = 0; y < 52 * 2; ++y) {
        for (int x = 0; x < 52 * 2; ++x)
            painted += differs(x, y) ? 1 : 0;
    }
    EXPECT_GT(painted, 52 * 2 * 52 * 2 / 2) << "the icon's square is mostly empty (rendered/home-welcome-icon.png)";
    // Its rounded corners show the page.
    EXPECT_FALSE(differs(1, 1)) << "the icon's corner is not rounded";
}

TEST_F(HomeViewTest, SkipShowsTheHeaderWithTheBarAndRecordsTheCount)
{
    calendar = true;
    microphone = audioTap = true;
    auto setup = makeSetup();
    auto view = makeView(setup.get());
    view->show();
    analytics->events.clear();
    QTest::mouseClick(test::liveChild<QAbstractButton>(view.get(), QStringLiteral("homeWelcomeSkip")), Qt::LeftButton);
    EXPECT_EQ(setup->presentation(), HomeSetupPresentation::bar(HomeSetupStep::firstRecording));
    EXPECT_FALSE(test::liveChild<Home::WelcomeChecklist>(view.get(), QStringLiteral("homeWelcomeChecklist")));
    ASSERT_TRUE(test::liveChild<QLabel>(view.get(), QStringLiteral("homeGreeting")));
    EXPECT_EQ(test::liveChild<QLabel>(view.get(), QStringLiteral("homeGreeting"))->textFormat(), Qt::PlainText);
    auto *bar = view->column()->findChild<Home::SetupBar *>();
    ASSERT_TRUE(bar);
    QTest::mouseClick(bar->findChild<QAbstractButton *>(QStringLiteral("homeSetupBarAction")), Qt::LeftButton);
    EXPECT_EQ(started, QList{HomeSetupStep::firstRecording});
    const QList<QVariantMap> skips = eventsNamed(QStringLiteral("app_navigation"));
    ASSERT_FALSE(skips.isEmpty());
    EXPECT_EQ(skips.first().value(QStringLiteral("meta.info")), QStringLiteral("Skip Home Welcome"));
    EXPECT_EQ(skips.first().value(QStringLiteral("metadata")), QStringLiteral("2/4"));
}

// In a window as narrow as a scale of 1.5 leaves the Home column, the setup bar's next step and the
// completion bar's subtitle keep one line and end with an ellipsis (a plain label cut them
// mid-letter), the count keeps its whole text, and the separator is a small circle, no glyph.
TEST_F(HomeViewTest, TheBarsEndTheirTextsWithAnEllipsisWhenNarrow)
{
    microphone = audioTap = true;
    auto setup = makeSetup();
    setup->dismissWelcome();
    ASSERT_EQ(setup->presentation(), HomeSetupPresentation::bar(HomeSetupStep::calendar));
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {300, 760}) {
            Home::SetupBar bar(setup.get(), HomeSetupStep::calendar, {});
            Home::SetupCompleteBar complete(setup.get());
            for (QWidget *shown : {static_cast<QWidget *>(&bar), static_cast<QWidget *>(&complete)}) {
                shown->resize(width, 48);
                shown->show();
            }
            QCoreApplication::processEvents();
            renderWidget(bar, QStringLiteral("home-setup-bar-%1-%2").arg(width).arg(theme));
            renderWidget(complete, QStringLiteral("home-setup-complete-bar-%1-%2").arg(width).arg(theme));
            const struct
            {
                QWidget *bar;
                const char *name;
                const char *key;
            } texts[] = {{&bar, "homeSetupNextText", "home.setup.next.calendar"},
                         {&complete, "homeSetupCompleteSubtitle", "home.setup.complete.subtitle"}};
            for (const auto &text : texts) {
                SCOPED_TRACE(std::string(text.name) + " at " + std::to_string(width));
                auto *label = text.bar->findChild<QLabel *>(QString::fromUtf8(text.name));
                ASSERT_TRUE(label);
                const QString full = localized(QString::fromUtf8(text.key));
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
                EXPECT_LE(label->geometry().right(), text.bar->width() - 14) << "ends inside the bar";
                if (width < 400) {
                    ASSERT_GT(label->fontMetrics().horizontalAdvance(full), label->width()) << "the text is cut";
                    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
                    EXPECT_TRUE(full.startsWith(label->text().chopped(1))) << label->text().toStdString();
                } else {
                    EXPECT_EQ(label->text(), full) << "with room the whole text";
                }
            }
            const QString count = localized(QStringLiteral("home.setup.count")).arg(1).arg(4);
            QLabel *countLabel = nullptr;
            for (QLabel *label : bar.findChildren<QLabel *>())
                if (label->text() == count)
                    countLabel = label;
            ASSERT_TRUE(countLabel) << "the count shows whole at " << width;
            EXPECT_GE(countLabel->width(), countLabel->fontMetrics().horizontalAdvance(count));
            for (QLabel *label : bar.findChildren<QLabel *>())
                EXPECT_FALSE(label->text().contains(QChar(0x00B7))) << "no separator glyph";
            auto *dot = bar.findChild<QWidget *>(QStringLiteral("homeSetupDot"));
            ASSERT_TRUE(dot);
            EXPECT_EQ(dot->size(), QSize(3, 3));
        }
    }
}

TEST_F(HomeViewTest, ClockWaitsWhileTheWindowIsHidden)
{
    auto setup = makeSetup();
    setup->dismissWelcome();
    auto view = makeView(setup.get());
    view->show();
    QApplication::setActiveWindow(view.get());
    const QDateTime shown = view->now();
    view->hide();
    clock.advance(600);
    scheduler.advance(Home::HomeView::clockInterval);
    EXPECT_EQ(view->now(), shown);
    view->show();
    QApplication::setActiveWindow(view.get());
    EXPECT_EQ(view->now(), clock.now());
    clock.advance(60);
    scheduler.advance(Home::HomeView::clockInterval);
    EXPECT_EQ(view->now(), clock.now());
}

// The clock also stands still while another window is the active one (another application's, or
// one of ours); it catches up when the Home window is active again. A dialog of its own keeps the
// window active.
TEST_F(HomeViewTest, ClockStandsStillWhileAnotherWindowIsActive)
{
    auto setup = makeSetup();
    setup->dismissWelcome();
    auto view = makeView(setup.get());
    view->show();
    QWidget other;
    other.resize(200, 100);
    other.show();
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(&other);
    ASSERT_EQ(QApplication::activeWindow(), &other);
    const QDateTime before = view->now();
    clock.advance(600);
    scheduler.advance(Home::HomeView::clockInterval);
    EXPECT_EQ(view->now(), before) << "the clock moved while another window was active";
    QApplication::setActiveWindow(view.get());
    EXPECT_EQ(view->now(), clock.now()) << "the clock did not catch up when the window became active";

    QWidget dialog(view.get(), Qt::Dialog);
    dialog.resize(200, 100);
    dialog.show();
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(&dialog);
    clock.advance(60);
    scheduler.advance(Home::HomeView::clockInterval);
    EXPECT_EQ(view->now(), clock.now()) << "a dialog of the window's own stopped its clock";
}

// Each time the page comes on screen it records "Open Home"; a window restored from minimised
// shows the same page again and records nothing.
TEST_F(HomeViewTest, EachAppearanceRecordsOpenHomeButARestoreDoesNot)
{
    auto setup = makeSetup();
    setup->dismissWelcome();
    auto view = makeView(setup.get());
    const auto opens = [this] {
        int count = 0;
        for (const QVariantMap &event : eventsNamed(QStringLiteral("app_navigation")))
            count += event.value(QStringLiteral("meta.info")) == QStringLiteral("Open Home") ? 1 : 0;
        return count;
    };
    view->show();
    EXPECT_EQ(opens(), 1);
    view->hide();
    view->show();
    EXPECT_EQ(opens(), 2) << "a second appearance was not recorded";
    view->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    view->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_EQ(opens(), 2) << "restoring the minimised window counted as opening Home";
}

TEST_F(HomeViewTest, Renders)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        struct Shot
        {
            const char *name;
            bool microphone, calendar;
            std::function<void(HomeSetupModel &)> prepare;
        };
        const Shot shots[] = {
                {"welcome-0", false, false, [](HomeSetupModel &) {}},
                {"welcome-2", true, true, [](HomeSetupModel &) {}},
                {"bar", true, false, [](HomeSetupModel &model) { model.dismissWelcome(); }},
                {"complete", false, false,
                 [](HomeSetupModel &model) { model.setDebugPresentationOverride(HomeSetupPresentation::complete()); }},
        };
        for (const Shot &shot : shots) {
            for (const QString &key : preferences.keys())
                preferences.removeValue(key);
            microphone = audioTap = shot.microphone;
            calendar = shot.calendar;
            auto setup = makeSetup();
            shot.prepare(*setup);
            auto view = makeView(setup.get());
            view->show();
            QCoreApplication::processEvents();
            renderWidget(*view, QStringLiteral("home-%1-%2").arg(QString::fromUtf8(shot.name), theme));
        }
    }
}

} // namespace
