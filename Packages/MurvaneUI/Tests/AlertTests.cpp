// Alerts: the card's rules offscreen, and the presentation over a real window under Xvfb and
// openbox (the MurvaneUI.X11 entry): attached above the window, keys routed to the card, a second
// alert replacing the first, the cover swallowing clicks, an alert raised from a worker thread, and
// the card's place on the screen as the X server has it.
#include "ViewsTestFixture.h"
#include "TestPeers.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/DrawnText.h"

#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Controls/Button.h"
#include "MurvaneUI/Controls/ButtonAdditions.h"
#include "MurvaneUI/Controls/InternalLabel.h"
#include "MurvaneUI/Controls/TextField.h"
#include "MurvaneUI/Views/SmallViews.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

using namespace murvane;
using namespace murvane::test;

namespace {

std::shared_ptr<Alert> makeAlert(QString title, QStringList *log, Alert::Options extra = {})
{
    extra.title = std::move(title);
    if (!extra.primaryAction)
        extra.primaryAction = Alert::Action::destructive(QStringLiteral("Delete"), KeyCombination::commandReturn(),
                                                         [log] { log->append(QStringLiteral("primary")); });
    if (!extra.dismissAction)
        extra.dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), [log] { log->append(QStringLiteral("dismiss")); });
    return std::make_shared<Alert>(std::move(extra));
}

using AlertCardTest = ViewsTest;

TEST_F(AlertCardTest, ActionsKeysAndCheckboxesFollowTheCardsRules)
{
    QStringList log;
    auto first = std::make_shared<CheckboxModel>(QStringLiteral("Keep audio"), Checkbox::State::off);
    auto second = std::make_shared<CheckboxModel>(QStringLiteral("Keep notes"), Checkbox::State::on, QStringLiteral("Notes stay"));
    auto alert = makeAlert(QStringLiteral("Delete <img src=x> recording?"), &log,
                           {.message = QString(), .checkboxModels = {first, second}, .showsCloseButton = true});
    AlertViewController card(alert);
    EXPECT_EQ(card.width(), 336);
    EXPECT_EQ(card.titleLabel()->stringValue(), QStringLiteral("Delete <img src=x> recording?")); // plain text
    EXPECT_FALSE(card.messageLabel()->isVisibleTo(&card));
    ASSERT_EQ(card.checkboxes().size(), 2);
    card.checkboxes()[1]->performClick();
    card.checkboxes()[1]->performClick();
    card.checkboxes()[1]->performClick();
    EXPECT_EQ(second->state, Checkbox::State::off);
    EXPECT_EQ(first->state, Checkbox::State::off);

    // Escape closes a card with a close button without running an action; Ctrl+W runs cancel.
    EXPECT_TRUE(card.handleKeyCombination(KeyCombination::escape()));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(card.handleKeyCombination(KeyCombination::commandW()));
    EXPECT_EQ(log, QStringList{QStringLiteral("dismiss")});
    EXPECT_TRUE(card.handleKeyCombination(KeyCombination::commandReturn()));
    EXPECT_EQ(log.last(), QStringLiteral("primary"));
    // Return: the primary action has a shortcut, so no beep; not handled.
    EXPECT_FALSE(card.handleKeyCombination(KeyCombination::returnKey()));
    EXPECT_EQ(AlertViewControllerTestPeer::beepCount(card), 0);
    EXPECT_EQ(card.primaryButton()->textColorName(), ThemeColorName::errorRedText);
    EXPECT_EQ(card.primaryButton()->fontStyleName(), ThemeFontStyleName::mediumTextSmall);
    EXPECT_EQ(card.dismissButton()->fontStyleName(), ThemeFontStyleName::regularTextSmall);
}

// Shown over a window, the card fades in as it comes down the last 5 points to its place and the
// window's content dims under the cover, all over 0.15 s; under reduced motion it is there at once.
TEST_F(AlertCardTest, TheCardFadesAndSlidesInOverItsDimmingWindow)
{
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangGuardMs));
    const double frame = 1.0 / 60;
    QStringList log;
    const auto present = [&](const QString &title) -> AlertWindow * {
        makeAlert(title, &log)->show(&window, [] { return true; });
        // The card is put on screen on the next turn of the event loop.
        const bool shown = QTest::qWaitFor([&] {
            scheduler.advance(0);
            const AlertWindow *panel = AlertWindow::attachedTo(&window);
            return panel && panel->isVisible();
        }, kHangGuardMs);
        EXPECT_TRUE(shown) << "the alert \"" << title.toStdString() << "\" should come on screen";
        return AlertWindow::attachedTo(&window);
    };
    const auto coverAlpha = [](AlertWindow *panel) {
        const QPointer<BlockingView> cover = panel->alertViewController()->blockingView;
        return cover && cover->backgroundColor() ? cover->backgroundColor()->alphaF() : -1.0;
    };

    AlertWindow *panel = present(QStringLiteral("Stop recording?"));
    ASSERT_TRUE(panel && panel->isVisible()) << "the card is on screen";
    const QPoint home = panel->homePlace();
    EXPECT_EQ(panel->windowOpacity(), 0) << "the card starts transparent";
    EXPECT_EQ(panel->pos().y(), home.y() - 5) << "the card starts 5 points above its place";
    EXPECT_NEAR(coverAlpha(panel), 0, 0.01) << "the window is not dimmed yet";
    scheduler.advance(0.075);
    EXPECT_GT(panel->windowOpacity(), 0.2) << "half way, the card shows";
    EXPECT_LT(panel->windowOpacity(), 1) << "half way, the card is not opaque yet";
    EXPECT_GT(coverAlpha(panel), 0.05) << "half way, the window dims";
    EXPECT_LT(coverAlpha(panel), 0.39) << "half way, the window is not fully dimmed";
    render(window, QStringLiteral("alert-window-dimming"));
    scheduler.advance(0.075 + frame);
    EXPECT_EQ(panel->windowOpacity(), 1) << "after 0.15 s the card is opaque";
    EXPECT_EQ(panel->pos(), home) << "after 0.15 s the card is in its place";
    EXPECT_NEAR(coverAlpha(panel), 0.4, 0.01) << "after 0.15 s the window is dimmed to 0.4 black";
    panel->alertViewController()->dismiss();

    appearance.setReducedMotion(true);
    panel = present(QStringLiteral("Delete recording?"));
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(panel->windowOpacity(), 1) << "reduced motion: the card is opaque at once";
    EXPECT_EQ(panel->pos(), panel->homePlace()) << "reduced motion: the card is in its place at once";
    EXPECT_NEAR(coverAlpha(panel), 0.4, 0.01) << "reduced motion: the window is dimmed at once";
    panel->alertViewController()->dismiss();
    appearance.setReducedMotion(false);
}

TEST_F(AlertCardTest, ALoneDismissButtonAndTheTextInput)
{
    QStringList log;
    QString typed = QStringLiteral("unset");
    auto submit = Alert::Action::submit(QStringLiteral("Rename"), std::nullopt, [&](const QString &text) { typed = text; });
    auto alert = std::make_shared<Alert>(Alert::Options{.title = QStringLiteral("Rename"),
                                                        .textViewModel = Alert::TextViewModel{QStringLiteral("New title")},
                                                        .dismissAction = submit});
    AlertViewController card(alert);
    EXPECT_TRUE(card.primaryButton()->isHidden());
    EXPECT_FALSE(card.handleKeyCombination(KeyCombination::returnKey()));
    EXPECT_EQ(AlertViewControllerTestPeer::beepCount(card), 1); // nobody takes Return
    ASSERT_NE(card.textField(), nullptr);
    EXPECT_EQ(card.textField()->placeholderText(), QStringLiteral("New title"));
    card.textField()->setText(QStringLiteral("Standup"));
    NSButton::actionHandler(card.dismissButton())();
    EXPECT_EQ(typed, QStringLiteral("Standup"));

    // A text action in an alert without a text input only closes.
    typed = QStringLiteral("unset");
    AlertViewController plain(std::make_shared<Alert>(Alert::Options{.title = QStringLiteral("x"), .dismissAction = submit}));
    NSButton::actionHandler(plain.dismissButton())();
    EXPECT_EQ(typed, QStringLiteral("unset"));
    EXPECT_EQ(Alert::Action::cancel(QStringLiteral("c"), {})->shortcuts,
              (QList{KeyCombination::escape(), KeyCombination::commandW()}));
    EXPECT_FALSE(Alert::Action::defaultAction(QStringLiteral("d"), std::nullopt, {})->shortcuts.has_value());
}

// Waits in real time for the window system.
template<typename Condition>
bool waitForAlert(Condition condition)
{
    return waitUntil(condition, 20000);
}

class X11Alerts : public UiTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server (run by the MurvaneUI.X11 test entry)";
        window.resize(600, 400);
        window.move(100, 100);
        behind = new QPushButton(QStringLiteral("Behind"), &window);
        behind->setGeometry(10, 10, 100, 30);
        QObject::connect(behind, &QPushButton::clicked, [this] { ++behindClicks; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangGuardMs));
        ASSERT_TRUE(waitForAlert([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    }

    QWidget window;
    QPushButton *behind = nullptr;
    int behindClicks = 0;
};

TEST_F(X11Alerts, AttachedAboveTheWindowWithKeysRoutedToTheCard)
{
    QStringList log;
    makeAlert(QStringLiteral("Stop recording?"), &log)->show(&window);
    AlertWindow *panel = nullptr;
    const bool shown = waitForAlert([&] { return (panel = AlertWindow::attachedTo(&window)) && panel->isVisible() && panel->windowOpacity() > 0.99; });
    ASSERT_TRUE(shown) << (panel ? panel->isVisible() : -1) << " " << (panel ? panel->windowOpacity() : -1.0);
    EXPECT_EQ(WindowAdditions::parentWindow(panel), &window);
    const QPoint panelCentre = panel->frameGeometry().center();
    const QPoint windowCentre = window.frameGeometry().center();
    EXPECT_NEAR(panelCentre.x(), windowCentre.x(), 2);
    EXPECT_NEAR(panelCentre.y(), windowCentre.y() - 15, 2); // 15 above the centre

    // The cover swallows clicks on what is under it.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(50, 25));
    QTest::mouseClick(window.childAt(50, 25), Qt::LeftButton);
    EXPECT_EQ(behindClicks, 0);
    EXPECT_NE(qobject_cast<BlockingView *>(window.childAt(50, 25)), nullptr);

    // A key press in the window reaches the card: Escape runs the cancel action.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(log, QStringList{QStringLiteral("dismiss")});
    ASSERT_TRUE(waitForAlert([&] { return !AlertWindow::attachedTo(&window); }));
    EXPECT_TRUE(waitForAlert([&] { return qobject_cast<BlockingView *>(window.childAt(50, 25)) == nullptr; }));
    QTest::mouseClick(behind, Qt::LeftButton);
    EXPECT_EQ(behindClicks, 1);
}

// The card's window takes no focus: what is typed in the window below goes into the card's field,
// and Return still submits it.
TEST_F(X11Alerts, TypingInTheWindowFillsTheCardsField)
{
    QString submitted = QStringLiteral("unset");
    auto alert = std::make_shared<Alert>(Alert::Options{
            .title = QStringLiteral("Rename"),
            .textViewModel = Alert::TextViewModel{QStringLiteral("New title")},
            .primaryAction = Alert::Action::submit(QStringLiteral("Save"), KeyCombination::returnKey(),
                                                   [&](const QString &text) { submitted = text; }),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})});
    alert->show(&window);
    AlertWindow *panel = nullptr;
    ASSERT_TRUE(waitForAlert([&] { return (panel = AlertWindow::attachedTo(&window)) && panel->isVisible(); }));
    QTest::keyClicks(&window, QStringLiteral("Standupx"));
    QTest::keyClick(&window, Qt::Key_Backspace);
    EXPECT_EQ(panel->alertViewController()->textField()->text(), QStringLiteral("Standup"));
    // A code copied from a mail is pasted over what was typed.
    QGuiApplication::clipboard()->setText(QStringLiteral("AB12CD"));
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(panel->alertViewController()->textField()->text(), QStringLiteral("AB12CD"));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(submitted, QStringLiteral("AB12CD"));
    ASSERT_TRUE(waitForAlert([&] { return !AlertWindow::attachedTo(&window); }));
}

TEST_F(X11Alerts, ASecondAlertReplacesTheFirstAndTheSameOneIsNotShownTwice)
{
    QStringList log;
    makeAlert(QStringLiteral("First"), &log)->show(&window);
    makeAlert(QStringLiteral("Second"), &log)->show(&window); // same turn: the later one wins
    ASSERT_TRUE(waitForAlert([&] { return AlertWindow::attachedTo(&window) && AlertWindow::attachedTo(&window)->isVisible(); }));
    QTest::qWait(300);
    EXPECT_EQ(AlertWindow::attachedTo(&window)->alertViewController()->alert()->title, QStringLiteral("Second"));
    EXPECT_EQ(window.findChildren<BlockingView *>().size(), 1);
    EXPECT_EQ(window.findChildren<AlertWindow *>().size(), 1);

    makeAlert(QStringLiteral("Second"), &log)->show(&window); // the same text: nothing
    makeAlert(QStringLiteral("Third"), &log)->show(&window);  // replaces, running no action
    ASSERT_TRUE(waitForAlert([&] {
        auto *panel = AlertWindow::attachedTo(&window);
        return panel && panel->isVisible() && panel->alertViewController()->alert()->title == QStringLiteral("Third");
    }));
    QTest::qWait(300);
    EXPECT_EQ(window.findChildren<BlockingView *>().size(), 1);
    EXPECT_TRUE(log.isEmpty());
    AlertWindow::attachedTo(&window)->alertViewController()->dismiss();
}

// Where the X server has the card's window (the window manager may have placed it elsewhere than
// the toolkit asked): its top left on the screen and its size.
QRect serverPlace(QWidget *widget)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || !widget->windowHandle())
        return {};
    const xcb_window_t window = xcb_window_t(widget->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_geometry_reply_t *geometry
            = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    QRect place;
    if (geometry && origin)
        place = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return place;
}

// Where the card belongs over the window: centred over its frame, 15 above the centre.
QPoint centredOver(const QWidget &window, const QSize &card)
{
    const QPoint centre = window.frameGeometry().center();
    return {centre.x() - card.width() / 2, centre.y() - card.height() / 2 - 15};
}

// The window manager placing the card's window its own way after it mapped it (the race an alert
// once lost, opening half off the screen's top-left corner): the card goes back over its window.
TEST_F(X11Alerts, TheCardGoesBackOverItsWindowWhenTheWindowManagerPlacesItElsewhere)
{
    QStringList log;
    makeAlert(QStringLiteral("Stop recording?"), &log)->show(&window);
    AlertWindow *panel = nullptr;
    ASSERT_TRUE(waitForAlert([&] {
        return (panel = AlertWindow::attachedTo(&window)) && panel->isVisible() && panel->windowOpacity() > 0.99;
    }));
    const QPoint home = centredOver(window, panel->size());
    ASSERT_TRUE(waitForAlert([&] { return serverPlace(panel).topLeft() == home; }))
            << serverPlace(panel).x() << "," << serverPlace(panel).y() << " instead of " << home.x() << "," << home.y();

    // Moved behind the toolkit's back, as a window manager's own placement would.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const uint32_t corner[] = {uint32_t(-120), uint32_t(-60)};
    xcb_configure_window(x11->connection(), xcb_window_t(panel->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         corner);
    xcb_flush(x11->connection());
    EXPECT_TRUE(waitForAlert([&] { return serverPlace(panel).topLeft() == home; }))
            << serverPlace(panel).x() << "," << serverPlace(panel).y() << " instead of " << home.x() << "," << home.y();
    panel->alertViewController()->dismiss();
}

// Over a small window in the screen's corner, the card centred over it would reach off the screen:
// it is kept inside the screen's free area, as near the centre as that allows.
TEST_F(X11Alerts, TheCardStaysOnTheScreenOverASmallWindowInItsCorner)
{
    window.resize(200, 120);
    window.move(0, 0);
    ASSERT_TRUE(
            waitForAlert([&] { return window.frameGeometry().topLeft() == QPoint(0, 0) && window.width() == 200; }));
    QStringList log;
    makeAlert(QStringLiteral("Discard the recording?"), &log)->show(&window);
    AlertWindow *panel = nullptr;
    ASSERT_TRUE(waitForAlert([&] {
        return (panel = AlertWindow::attachedTo(&window)) && panel->isVisible() && panel->windowOpacity() > 0.99;
    }));
    const QRect room = window.screen()->availableGeometry();
    ASSERT_LT(centredOver(window, panel->size()).x(), room.left()) << "the card would reach off the screen";
    EXPECT_TRUE(waitForAlert([&] { return room.contains(serverPlace(panel)); }))
            << serverPlace(panel).x() << "," << serverPlace(panel).y() << " " << serverPlace(panel).width() << "x"
            << serverPlace(panel).height();
    EXPECT_EQ(serverPlace(panel).left(), room.left()) << "as near the window's centre as the screen allows";
    panel->alertViewController()->dismiss();
}

TEST_F(X11Alerts, AnAlertRaisedOnAWorkerThreadAppears)
{
    QStringList log;
    QPointer<QWidget> target(&window);
    QThread *worker = QThread::create([target, &log] {
        // No other reference is kept: the alert must survive the hop to the main thread.
        makeAlert(QStringLiteral("From a worker"), &log)->show(target.data());
    });
    worker->start();
    ASSERT_TRUE(waitForAlert([&] { return worker->isFinished(); }));
    delete worker;
    ASSERT_TRUE(waitForAlert([&] { return AlertWindow::attachedTo(&window) && AlertWindow::attachedTo(&window)->isVisible(); }));
    EXPECT_EQ(AlertWindow::attachedTo(&window)->alertViewController()->alert()->title, QStringLiteral("From a worker"));
    AlertWindow::attachedTo(&window)->alertViewController()->dismiss();
}

} // namespace

namespace {

TEST_F(AlertCardTest, CardDrawsOnTheWindowBackgroundInLightAndDark)
{
    QApplication::setFont(testFont(13));
    QStringList log;
    auto alert = makeAlert(QStringLiteral("Delete this recording?"), &log,
                           {.message = QStringLiteral("The audio and its notes go for good."),
                            .checkboxModels = {std::make_shared<CheckboxModel>(QStringLiteral("Also delete the transcript"), Checkbox::State::on)},
                            .textViewModel = Alert::TextViewModel{QStringLiteral("Type DELETE")},
                            .showsCloseButton = true});
    for (bool dark : {false, true}) {
        appearance.setDark(dark);
        AlertViewController card(alert);
        card.show();
        const QImage image = render(card, QStringLiteral("alert-card-%1@2x").arg(dark ? "dark" : "light"), 2);
        QColor background = Theme::current().color(ThemeColorName::windowBackground).wrappedColor();
        background.setAlphaF(1);
        const QColor corner = pixelAt(image, QPoint(3, card.height() - 3));
        EXPECT_NEAR(corner.red(), background.red(), 2);
        EXPECT_NEAR(corner.blue(), background.blue(), 2);
        EXPECT_EQ(card.primaryButton()->width(), 140);
        EXPECT_EQ(card.dismissButton()->width(), 140);
        EXPECT_EQ(card.closeButton()->geometry(), QRect(336 - 32, 12, 20, 20));
    }
}

} // namespace

TEST_F(AlertCardTest, TheMessageShowsEveryLineItWrapsInto)
{
    // The message wraps at the label's own width: one that fits the card's wider column on a line
    // but not the label's lost its second line ("... to your new" without "address.").
    for (const char *message : {"Enter the code we sent to your new address.",
                                "Enter your new e-mail address. We send a code to it.", "Short."}) {
        auto alert = std::make_shared<Alert>(Alert::Options{
                .title = QStringLiteral("Verification code"),
                .message = QString::fromUtf8(message),
                .textViewModel = Alert::TextViewModel{QStringLiteral("Code")},
                .primaryAction = Alert::Action::submit(QStringLiteral("Verify"), std::nullopt, [](const QString &) {}),
                .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})});
        AlertViewController card(alert);
        card.show();
        QCoreApplication::processEvents();
        InternalLabel *label = card.messageLabel();
        const int lines = label->fontMetrics().lineSpacing();
        const int needed = lines * int(drawnStrings(*label).size());
        EXPECT_GE(label->height(), needed) << message;
        render(card, QStringLiteral("alert-message-%1").arg(QString::fromUtf8(message).size()), 1);
    }
}
