// The sign-in screen against a loopback backend: the e-mail link and its countdown, the password
// form, the browser sign-in and its pending callback, failure messages; rendered for a person.
#include "../Main/AppTestSupport.h"
#include "../Support/PaintCounter.h"

#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "Murvane/SignIn/SignInTexts.h"
#include "Murvane/SignIn/PendingSignIn.h"
#include "Murvane/SignIn/SignInBrandViews.h"
#include "Murvane/SignIn/SignInView.h"

#include "MurvaneAPI/Network/URLSession.h"
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/Printers.h"
#include "MurvaneUI/ThemeManager.h"
#include "MurvaneUI/Windows/WindowAdditions.h"
#include "MurvaneUI/Views/Motion.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace murvane::test {
namespace {

// Drives the sign-in view through its public methods and simulated clicks, then checks its stage,
// its messages and its drawn pixels. The backend answers with replies registered beforehand, so a
// test registers the reply, acts, and waits for the view to leave its busy state. Countdowns,
// fades and the waveform move when a test advances the scheduler, which makes half-way states
// exact. PendingSignIn, the theme store and the reduced-motion provider are shared by the whole
// process, so tests that change them put them back. Several tests also save pictures under a
// "rendered" folder for a person to look at.
class SignInScreen : public AppFixture
{
protected:
    SignInScreen()
    {
        // The pending sign-in is one object for the process. One left by an earlier test would let
        // consume() succeed before this test has started any.
        PendingSignIn::shared().reset();
        view = std::make_unique<SignInView>(SignInView::Options{
                .session = session.get(),
                .openURL =
                        [this](const QUrl &url) {
                            // Records the address instead of opening a browser, and answers true
                            // so the view goes on as if one had opened.
                            opened << url;
                            return true;
                        },
        });
        // Tests that sample pixels or save pictures count on a known size.
        view->resize(988, 720);
    }
    ~SignInScreen() override { PendingSignIn::shared().reset(); }

    template<typename Condition>
    void waitUntil(Condition condition)
    {
        // The qualified name matters: a plain waitUntil would find this member and call itself. A
        // timeout ends this helper but not the test, so callers check the state they waited for.
        ASSERT_TRUE(test::waitUntil(condition));
    }

    // As a member of the derived class the view is destroyed before the fixture's own members,
    // among them the session it was given.
    std::unique_ptr<SignInView> view;
    QList<QUrl> opened;
};

TEST_F(SignInScreen, EmailLinkSentWithTrimmedAddressAndCountdown)
{
    backend.on("POST", "/api/sign-in/email/request", HttpReply::json(200, R"({"data":{}})"));
    view->setEmailField(QStringLiteral("  sam@example.com\t"));
    EXPECT_TRUE(view->findChild<EmailPill *>(QStringLiteral("emailPill"))->isSendable());
    view->sendMagicLink();
    // The stage changes within the call, before any answer can arrive, so the loop below has a
    // state to wait on.
    EXPECT_EQ(view->stage(), SignInView::Stage::sending);
    waitUntil([&] { return view->stage() != SignInView::Stage::sending; });
    ASSERT_EQ(view->stage(), SignInView::Stage::sent);
    EXPECT_EQ(view->sentEmail(), "sam@example.com");
    // Trimming applies to the address that is sent and shown as sent. The field keeps the spaces
    // and the tab as typed.
    EXPECT_EQ(view->emailField(), "  sam@example.com\t");
    EXPECT_TRUE(QJsonDocument::fromJson(backend.requests().last().body)[QStringLiteral("email")] == QStringLiteral("sam@example.com"));
    EXPECT_TRUE(PendingSignIn::shared().isPending());
    EXPECT_EQ(view->resendCooldown(), 60);
    EXPECT_FALSE(view->findChild<QPushButton *>(QStringLiteral("resendButton"))->isEnabled());

    // The cooldown's tick is the view's one pending work of the scheduler until the count reaches
    // zero (work of others, such as answers to earlier requests, comes and goes beside it).
    EXPECT_EQ(scheduler.pendingCount(view.get()), 1u);
    // Goes second by second: after 1 the count is 59 with a tick pending, after 59 it is 1 with a
    // tick pending, after 60 it is 0 with none. More than one pending would mean that ticks pile
    // up.
    for (int second = 1; second <= 60; ++second) {
        scheduler.advance(1.0);
        waitUntil([&] { return view->resendCooldown() == std::max(0, 60 - second); });
        EXPECT_EQ(scheduler.pendingCount(view.get()), second < 60 ? 1u : 0u) << "after " << second << " s";
    }
    EXPECT_TRUE(view->findChild<QPushButton *>(QStringLiteral("resendButton"))->isEnabled());
    EXPECT_EQ(view->findChild<QPushButton *>(QStringLiteral("resendButton"))->text(), signInLocalized(QStringLiteral("auth.signin.sent.resend")));

    // Returns to the start with an empty field, so the old address is not offered again.
    view->useDifferentEmail();
    EXPECT_EQ(view->stage(), SignInView::Stage::picker);
    EXPECT_TRUE(view->emailField().isEmpty());
}

// The address pill's chrome eases to its active look over 0.15 s (ease out) when the field takes the
// focus and back when it loses it with nothing typed; typing switches it at once.
TEST(EmailPillChrome, EasesWithTheFocusAndSwitchesAtOnceWithText)
{
    // This test has no fixture and installs its own time. Locals go in reverse order, so the
    // window is destroyed while the fakes are still installed, and the clock outlives the
    // scheduler that points to it.
    FakeClock clock;
    ScopedClock scopedClock(clock);
    ManualScheduler scheduler(&clock);
    ScopedScheduler scopedScheduler(scheduler);
    QWidget window;
    auto *pill = new EmailPill(&window);
    // A second field gives the focus somewhere to go when the pill has to lose it.
    auto *other = new QLineEdit(&window);
    other->move(0, 60);
    window.resize(400, 120);
    pill->resize(360, 44);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget has the keyboard focus only in the active window, so setFocus() below would not
    // count before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The glow in the band 6 points around the pill: how far its pixels are from the window's own
    // colour, summed (the glow is faint: purple at 10 % of what the pill itself draws).
    window.setAutoFillBackground(true);
    pill->move(20, 20);
    other->move(0, 90);
    const auto glow = [&] {
        const QImage image = window.grab().toImage();
        // The pill's columns end at 379 and its top is at 20, so the pixel at (395, 5) shows plain
        // window background to compare with.
        const QColor bare = image.pixelColor(395, 5);
        int sum = 0;
        for (int x = 20; x < 380; ++x) {
            for (int y : {14, 15, 16, 17, 18, 19, 60, 61, 62, 63, 64, 65}) {
                const QColor at = image.pixelColor(x, y);
                // Absolute differences per channel, so that a tint which raises one channel and
                // lowers another does not cancel out.
                sum += std::abs(at.red() - bare.red()) + std::abs(at.green() - bare.green()) + std::abs(at.blue() - bare.blue());
            }
        }
        return sum;
    };
    const int noGlow = glow();
    EXPECT_EQ(noGlow, 0) << "no glow around the pill while it is not active";
    pill->field()->setFocus();
    ASSERT_TRUE(pill->field()->hasFocus());
    // Taking the focus starts the ease but must not jump: until the clock moves, the look is still
    // at its start.
    EXPECT_EQ(pill->activeLook(), 0.0);
    // Half of 0.15 s. A linear change would stand at exactly 0.5 here, so a value above it shows
    // the ease-out.
    scheduler.advance(EmailPill::chromeDuration / 2);
    EXPECT_GT(pill->activeLook(), 0.5) << "the chrome eases out: most of the way in its first half";
    EXPECT_LT(pill->activeLook(), 1.0);
    const int halfGlow = glow();
    // One frame more than the remaining half, so that the frame which sets the final value has
    // run.
    scheduler.advance(EmailPill::chromeDuration / 2 + 1.0 / 60);
    EXPECT_EQ(pill->activeLook(), 1.0);
    const int fullGlow = glow();
    // The sum covers 360 columns by 12 rows, 4320 pixels, so 200 asks for less than a twentieth of
    // a colour step per pixel on average.
    EXPECT_GT(fullGlow, 200) << "the active pill casts a faint purple glow beyond its edge";
    EXPECT_LE(halfGlow, fullGlow) << "the glow grows with the chrome";
    window.grab().save(QDir::current().filePath(QStringLiteral("rendered/SignIn/signin-email-pill-focused.png")));
    other->setFocus();
    // The field is still empty, so losing the focus takes the look all the way back.
    scheduler.advance(EmailPill::chromeDuration + 1.0 / 60);
    EXPECT_EQ(pill->activeLook(), 0.0);
    EXPECT_EQ(glow(), 0) << "the glow is gone with the focus";
    // The focus is elsewhere and the clock is not advanced, so the text alone must switch the
    // look.
    pill->field()->setText(QStringLiteral("sam@example.com"));
    EXPECT_EQ(pill->activeLook(), 1.0) << "typed text switches the chrome at once";
}

TEST_F(SignInScreen, InvalidAddressSendsNothing)
{
    view->setEmailField(QStringLiteral("sam@"));
    EXPECT_FALSE(view->findChild<EmailPill *>(QStringLiteral("emailPill"))->isSendable());
    // Called directly, not through the disabled pill, so the method's own check of the address is
    // what keeps the request back.
    view->sendMagicLink();
    EXPECT_EQ(view->stage(), SignInView::Stage::picker);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(SignInScreen, EmailLinkFailureMessages)
{
    // The three ways to fail differ in what the user can be told: the server's own words, a text
    // chosen by the status 429, or the network text when no answer came.
    struct Case
    {
        const char *name;
        HttpReply reply;
        QString expected;
    };
    const QList<Case> cases{
            {"backend message shown as it came",
             HttpReply::json(429, R"({"error":{"code":1000,"error":"limit","message":"Wait <b>a</b> minute"}})"),
             QStringLiteral("Wait <b>a</b> minute")},
            {"backend body without message", HttpReply::json(429, R"({"error":{"code":1000,"error":"limit"}})"),
             signInLocalized(QStringLiteral("auth.signin.error.rate_limited"))},
            {"connection dropped", HttpReply::closeWithoutAnswer(), signInLocalized(QStringLiteral("auth.signin.error.network"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Registered anew in each round, so the one route gives the reply of the current case.
        backend.on("POST", "/api/sign-in/email/request", c.reply);
        view->setEmailField(QStringLiteral("sam@example.com"));
        view->sendMagicLink();
        waitUntil([&] { return view->stage() != SignInView::Stage::sending; });
        // A failure leads back to the picker, which also lets the next round send from the same
        // view.
        EXPECT_EQ(view->stage(), SignInView::Stage::picker);
        EXPECT_EQ(view->errorMessage(), c.expected);
        // The view's message and the banner's are compared separately: the first could be right
        // while the banner still shows the case before.
        EXPECT_EQ(view->findChild<ErrorBanner *>(QStringLiteral("errorBanner"))->message(), c.expected);
        EXPECT_FALSE(view->findChild<ErrorBanner *>(QStringLiteral("errorBanner"))->isHidden());
    }
}

TEST_F(SignInScreen, SignInFailureMessagesFollowTheErrorChain)
{
    using Object = ServerError::ErrorObject;
    // The timeout lies two levels down, under "outer" and "inner", so looking at the first
    // underlying error alone would miss it.
    const CommonError nestedNetwork(
            "outer", {.underlyingError = makeErrorPtr(CommonError(
                              "inner", {.underlyingError = makeErrorPtr(URLError::make(URLError::timedOut))}))});
    // A backend error whose message is empty. The empty text is used as it is and does not fall
    // back to the generic one.
    const CommonError emptyMessage(
            "server", {.underlyingError = makeErrorPtr(Object(Object::ApiErrorCode::invalid_access_token, "x", QString()))});
    // Used twice: in the table it gives the network text, while the e-mail link's rule at the end
    // gives the generic text for the same error.
    const CommonError authRequired("auth", {.underlyingError = makeErrorPtr(URLError::make(-1013))});
    struct Case
    {
        const char *name;
        CommonError error;
        QString expected;
    };
    const QList<Case> cases{
            {"network under two wrappers", nestedNetwork, signInLocalized(QStringLiteral("auth.signin.error.network"))},
            {"empty backend message hides the banner", emptyMessage, QString()},
            {"authentication required counts as network", authRequired, signInLocalized(QStringLiteral("auth.signin.error.network"))},
            {"missing tokens", CommonError("Missing tokens"), signInLocalized(QStringLiteral("auth.signin.error.generic"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the view into its busy state first. Otherwise the check that the failure ends it
        // would pass without any work.
        view->beginSigningIn();
        view->handleSignInFailure(SignInMethod::google, c.error);
        EXPECT_FALSE(view->signingIn());
        EXPECT_EQ(view->errorMessage(), c.expected);
        // One comparison covers both directions. The second case comes after a visible banner and
        // must hide it, and the third must bring it back.
        EXPECT_EQ(view->findChild<ErrorBanner *>(QStringLiteral("errorBanner"))->isHidden(), c.expected.isEmpty());
    }
    // The e-mail link's own rule skips the network text for "authentication required".
    EXPECT_EQ(SignInView::magicLinkFailureMessage(authRequired), signInLocalized(QStringLiteral("auth.signin.error.generic")));
}

TEST_F(SignInScreen, PasswordFormSucceedsAndFails)
{
    view->toggleInternalEmailLogin();
    EXPECT_FALSE(view->findChild<QPushButton *>(QStringLiteral("internalSignIn"))->isEnabled());
    // A single space is enough to enable the button: the form asks that both fields are not empty
    // and does not trim them.
    view->setEmailField(QStringLiteral(" "));
    view->setPasswordField(QStringLiteral(" "));
    EXPECT_TRUE(view->findChild<QPushButton *>(QStringLiteral("internalSignIn"))->isEnabled());

    // The body carries a code but no message, so the view has to choose its own text, here the
    // generic one.
    backend.on("POST", "/api/auth/signin", HttpReply::json(401, R"({"error":{"code":1000,"error":"bad"}})"));
    view->setEmailField(QStringLiteral("sam@example.com"));
    view->setPasswordField(QStringLiteral("wrong"));
    view->submitPasswordLogin();
    // Busy at once, before the answer, so the wait below cannot end early.
    EXPECT_TRUE(view->signingIn());
    waitUntil([&] { return !view->signingIn(); });
    EXPECT_EQ(view->errorMessage(), signInLocalized(QStringLiteral("auth.signin.error.generic")));
    // The refused password must leave the app without a signed-in model.
    EXPECT_EQ(model->authorizedViewModel(), nullptr);
}

TEST_F(SignInScreen, BrowserSignInWaitsForItsOwnCallbackOnce)
{
    // With no browser sign-in started, a callback has nothing to claim.
    EXPECT_FALSE(PendingSignIn::shared().consume());
    view->startWebSignIn(SignInMethod::google);
    // The address is handed over within the call, so no wait is needed.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().path().endsWith(QStringLiteral("sign-in/oauth2/google")));
    EXPECT_TRUE(view->signingIn());
    EXPECT_FALSE(view->findChild<AuthPillButton *>(QStringLiteral("googlePill"))->isEnabled());
    // The first callback takes the pending sign-in and the second finds none, so a repeated
    // callback is refused.
    EXPECT_TRUE(PendingSignIn::shared().consume());
    EXPECT_FALSE(PendingSignIn::shared().consume());

    // Ends the busy state of the first attempt before another provider is tried.
    view->endSigningIn();
    view->startAppleSignIn();
    EXPECT_TRUE(opened.last().path().endsWith(QStringLiteral("sign-in/oauth2/apple")));
    // One second past the lifetime. This sign-in was not consumed before, so its age is the reason
    // for the refusal.
    clock.advance(PendingSignIn::lifetime + 1);
    EXPECT_FALSE(PendingSignIn::shared().consume());
}

TEST_F(SignInScreen, FiveLogoClicksToggleTheInternalForm)
{
    view->show();
    QWidget *logo = view->findChild<BrandCanvas *>(QStringLiteral("brandCanvas"))
                            ->findChild<QWidget *>(QStringLiteral("brandLogo"));
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(logo, Qt::LeftButton);
    // Four clicks change nothing. The fifth switches the form, and the count starts over, since
    // five more switch it back.
    EXPECT_FALSE(view->showInternalEmailLogin());
    QTest::mouseClick(logo, Qt::LeftButton);
    EXPECT_TRUE(view->showInternalEmailLogin());
    // isHidden() tells about the pill's own flag, isVisibleTo() also about a hidden parent between
    // it and the view. Either way of hiding the pill is accepted.
    EXPECT_TRUE(view->findChild<EmailPill *>(QStringLiteral("emailPill"))->isHidden() || !view->findChild<EmailPill *>(QStringLiteral("emailPill"))->isVisibleTo(view.get()));
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(logo, Qt::LeftButton);
    EXPECT_FALSE(view->showInternalEmailLogin());
}

// Showing the internal form fades the form's old look away over 0.35 s above the new one, which is
// there at once and takes the clicks; under reduced motion the new look is all there is.
TEST_F(SignInScreen, ChangingTheFormFadesFromItsOldLook)
{
    // The provider is static, and a failed ASSERT leaves the test early. The guard clears it on
    // that path too, so later tests keep their motion.
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    view->show();
    QCoreApplication::processEvents();
    QWidget *logo = view->findChild<BrandCanvas *>(QStringLiteral("brandCanvas"))
                            ->findChild<QWidget *>(QStringLiteral("brandLogo"));
    const auto oldLook = [&]() -> QWidget * {
        // Hidden pictures do not count, so a picture that is no longer shown is treated as gone
        // even while the object still exists.
        for (QWidget *picture : view->findChildren<QWidget *>(QStringLiteral("crossfadePicture"))) {
            if (!picture->isHidden())
                return picture;
        }
        return nullptr;
    };
    const QString folder = QDir::current().filePath(QStringLiteral("rendered/SignIn"));
    QDir().mkpath(folder);
    const auto saveLook = [&](const QString &name) { view->grab().save(folder + u'/' + name + QStringLiteral(".png")); };
    const auto settle = [&] {
        // Goes a little past the end of the fade, then delivers the deferred deletes itself, as
        // processEvents() does not promise to do so here.
        scheduler.advance(SignInView::defaultAnimationSeconds + 0.05);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        // The form is open after the first round, so the second round closes it. Comparing with
        // the value before works in both directions.
        const bool internalBefore = view->showInternalEmailLogin();
        for (int i = 0; i < 5; ++i)
            QTest::mouseClick(logo, Qt::LeftButton);
        ASSERT_NE(view->showInternalEmailLogin(), internalBefore) << "five clicks switch the form";
        if (reduced) {
            EXPECT_EQ(oldLook(), nullptr) << "no fading picture under reduced motion";
            // Without a fading picture there is no opacity to follow.
            continue;
        }
        QWidget *picture = oldLook();
        ASSERT_NE(picture, nullptr) << "the old look lies over the form as it fades";
        EXPECT_TRUE(picture->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the new form takes the clicks";
        // Checked before the clock moves. A lower value would show as a jump at the first frame.
        EXPECT_EQ(Motion::opacity(picture), 1.0) << "the fade starts from the old look";
        saveLook(QStringLiteral("signin-form-fade-start"));
        scheduler.advance(SignInView::defaultAnimationSeconds / 2);
        // A wide band, because an eased fade need not stand at exactly 0.5 after half its time.
        EXPECT_GT(Motion::opacity(picture), 0.2) << "half way the old look is part-faded";
        EXPECT_LT(Motion::opacity(picture), 0.8) << "half way the old look is part-faded";
        saveLook(QStringLiteral("signin-form-fade-half-way"));
        settle();
        EXPECT_EQ(oldLook(), nullptr) << "the old look is gone once the 0.35 s are over";
        saveLook(QStringLiteral("signin-form-fade-end"));
    }
}

// The provider buttons cast a soft black shadow that falls 4 points below them.
TEST_F(SignInScreen, TheProviderButtonsCastTheirShadowBelowThem)
{
    view->show();
    QCoreApplication::processEvents();
    const QImage image = view->grab().toImage();
    for (const char *name : {"googlePill", "applePill"}) {
        SCOPED_TRACE(name);
        auto *button = view->findChild<AuthPillButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        // The button's place in the coordinates of the view, since the picture was taken of the
        // whole view.
        const QRect at(button->mapTo(view.get(), QPoint(0, 0)), button->size());
        // Just below the middle of the button, and as low but well to the left of it.
        const QColor under = image.pixelColor(at.center().x(), at.bottom() + 3);
        // Taken from the same row as the pixel under the button, 30 points left of its edge, so
        // the shadow is what sets them apart. The margin of 3 gray steps ignores tiny differences.
        const QColor beside = image.pixelColor(at.left() - 30, at.bottom() + 3);
        EXPECT_LT(qGray(under.rgb()), qGray(beside.rgb()) - 3)
                << "the shadow darkens the form below the button: " << qPrintable(under.name()) << " against "
                << qPrintable(beside.name());
        const QColor above = image.pixelColor(at.center().x(), at.top() - 6);
        EXPECT_GT(qGray(above.rgb()), qGray(under.rgb())) << "the shadow falls downward";
    }
}

TEST(SignInWaveform, TriangleWaveBetweenThirtyAndFullPercent)
{
    // At t = 0.06 * i the phase is zero: 30 % of the base; 1.2 s later the full base.
    EXPECT_NEAR(Waveform::barHeight(6, 0.36), 70 * 0.3, 1e-9);
    // Bar 6 starts 0.36 s late and rises for 1.2 s, so it peaks at 1.56 s.
    EXPECT_NEAR(Waveform::barHeight(6, 1.56), 70.0, 1e-9);
    // Bar 0 has no delay: after 2.4 s it has risen for 1.2 s and fallen for 1.2 s, and is back at
    // 30 % of 38, which is 11.4.
    EXPECT_NEAR(Waveform::barHeight(0, 2.4), 38 * 0.3, 1e-9);
}

// The waveform moves on the shared clock, 30 frames a second while shown, and stands still under
// reduced motion; hidden it asks for no frames.
TEST_F(SignInScreen, TheWaveformMovesOnTheSharedClockAndStandsStillUnderReducedMotion)
{
    Waveform waveform;
    waveform.resize(200, Waveform::rowHeight);
    waveform.show();
    const double start = waveform.frameTime();
    scheduler.advance(0.5);
    const double moved = waveform.frameTime();
    // The time moves in whole frames, so it may be up to one frame of 1/30 s away from the half
    // second.
    EXPECT_NEAR(moved - start, 0.5, 1.0 / 30 + 1e-6) << "the bars follow the clock, frame by frame";
    WindowAdditions::setReducedMotionProvider([] { return true; });
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    scheduler.advance(0.5);
    // Compared exactly: the clock went on by half a second, but the bars keep the time of their
    // last frame.
    EXPECT_EQ(waveform.frameTime(), moved) << "under reduced motion the bars stand still";
    WindowAdditions::setReducedMotionProvider(nullptr);
    scheduler.advance(0.5);
    EXPECT_GT(waveform.frameTime(), moved) << "the bars move again once reduced motion is off";
    waveform.hide();
    // A tick left behind would go on waking the app for a widget nobody sees.
    EXPECT_EQ(scheduler.pendingCount(&waveform), 0u) << "a hidden waveform asks for no frames";
}

TEST_F(SignInScreen, RendersLightAndDarkForAPerson)
{
    const QString folder = QDir::current().filePath(QStringLiteral("rendered/SignIn"));
    QDir().mkpath(folder);
    view->show();
    // Holds the bars still, so the saved pictures do not depend on when they are taken.
    view->findChild<BrandCanvas *>(QStringLiteral("brandCanvas"))->findChild<Waveform *>(QStringLiteral("waveform"))->setFixedTime(820000000.0);
    for (auto mode : {ThemeManager::AppearanceMode::light, ThemeManager::AppearanceMode::dark}) {
        ThemeAppearanceStore::shared().setMode(mode);
        // Lets the change of theme reach the widgets before they are drawn.
        QCoreApplication::processEvents();
        for (double scale : {1.0, 2.0}) {
            // At scale 2 the 988 by 720 view gets 1976 by 1440 pixels. With the ratio set, the
            // view still draws in its own points, only finer.
            QPixmap pixmap(view->size() * scale);
            pixmap.setDevicePixelRatio(scale);
            view->render(&pixmap);
            const QString name = QStringLiteral("%1/signin-%2@%3x.png")
                                         .arg(folder, mode == ThemeManager::AppearanceMode::light ? "light" : "dark")
                                         .arg(int(scale));
            ASSERT_TRUE(pixmap.save(name));
            // The form column's background follows the look.
            const QColor background = pixmap.toImage().pixelColor(int(view->width() * 0.95 * scale), int(view->height() * 0.5 * scale));
            EXPECT_EQ(background.lightnessF() > 0.5, mode == ThemeManager::AppearanceMode::light);
        }
    }
    // The store is shared, so without this the dark look would stay on for the tests that follow.
    ThemeAppearanceStore::resetForTesting();
}

// The waveform sits in a 54-high slot; bar 6 (base 70) at its full height reaches 8 beyond the slot
// above and below, and is drawn there, not cut off at the slot's edges.
TEST_F(SignInScreen, TheTallestBarReachesBeyondItsSlotUnclipped)
{
    view->show();
    QCoreApplication::processEvents();
    auto *canvas = view->findChild<BrandCanvas *>(QStringLiteral("brandCanvas"));
    auto *waveform = canvas->findChild<Waveform *>(QStringLiteral("waveform"));
    const QWidget *slot = canvas->findChild<QWidget *>(QStringLiteral("waveformSlot"));
    ASSERT_NE(slot, nullptr) << "the waveform's 54-high slot";
    EXPECT_EQ(slot->height(), 54);
    // 1.56 s puts bar 6 at its peak, 70 high.
    waveform->setFixedTime(1.56);
    // Has as many pixels as the canvas has points, so positions from mapTo() can be used as pixel
    // positions directly.
    QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    canvas->render(&image);
    const QString folder = QDir::current().filePath(QStringLiteral("rendered/SignIn"));
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/signin-waveform-peak.png"));
    const QPoint slotTop = slot->mapTo(canvas, QPoint(0, 0));
    // Bars stand 6 points apart, so bar 6 begins at 36, and one point more lies inside it.
    const int barX = waveform->mapTo(canvas, QPoint(0, 0)).x() + 6 * 6 + 1;
    // 40 points from the waveform's left edge, while bar 7 begins at 42.
    const int gapX = barX + 3; // between bars 6 and 7
    // The fourth row above the slot and the fourth below it, about half way into the 8 points by
    // which the bar stands out. Both ends are checked, as one could be cut off alone.
    for (int y : {slotTop.y() - 4, slotTop.y() + slot->height() + 3}) {
        const int bar = qGray(image.pixel(barX, y));
        const int gap = qGray(image.pixel(gapX, y));
        // The gap is read in the same row, so the difference measures the bar against the
        // background right beside it.
        EXPECT_GT(bar - gap, 40) << "at y " << y << " outside the slot (" << slotTop.y() << " to "
                                 << slotTop.y() + slot->height() << "): bar gray " << bar << ", background " << gap;
    }
}

// On screen the waveform is drawn again on the shared clock, its bars where the clock's time puts
// them; off screen nothing runs for it.
TEST_F(SignInScreen, TheWaveformRedrawsOnTheClockOnlyWhileOnScreen)
{
    auto *waveform = view->findChild<Waveform *>(QStringLiteral("waveform"));
    ASSERT_NE(waveform, nullptr);
    // The view is built but not shown yet, so building it must not start the tick.
    EXPECT_EQ(scheduler.pendingCount(waveform), 0u) << "no frames before the waveform is on screen";
    view->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(scheduler.pendingCount(waveform), 1u) << "one repeating frame tick while on screen";
    PaintCounter counter;
    waveform->installEventFilter(&counter);
    // A reference, so reading it later gives the current count, whereas "still" keeps the value of
    // one moment.
    const int &paints = counter.paints;
    QCoreApplication::processEvents();
    const int still = paints;
    EXPECT_EQ(paints, still) << "without the clock moving the waveform is not drawn again";
    const QImage before = waveform->grab().toImage();
    // Nine frames of 1/30 s, 0.3 s in all.
    scheduler.advance(Waveform::frameInterval * 9);
    QCoreApplication::processEvents();
    EXPECT_GT(paints, still) << "drawn again once frames of the clock went by";
    EXPECT_NE(waveform->grab().toImage(), before) << "the bars moved with 0.3 s of the clock";
    view->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(scheduler.pendingCount(waveform), 0u) << "the frame tick stops with the waveform off screen";
    view->show();
    QCoreApplication::processEvents();
    // Two pending here would mean that showing the view starts a second tick beside an old one.
    EXPECT_EQ(scheduler.pendingCount(waveform), 1u) << "and comes back, once, when it is shown again";
}

// A 1280 by 800 screen at a scale of 1.5 holds a sign-in window of about 853 by 510 points: the
// brand column's texts show whole (its feature strip was cut off at "100+ LANGUAG").
TEST_F(SignInScreen, TheBrandColumnsTextsShowWholeInASmallWindow)
{
    const QString folder = QDir::current().filePath(QStringLiteral("rendered/SignIn"));
    QDir().mkpath(folder);
    // The size the fixture uses, the small window described above, and one that is narrower but
    // taller.
    for (QSize size : {QSize(988, 720), QSize(853, 510), QSize(796, 741)}) {
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
        view->grab().save(QStringLiteral("%1/signin-%2x%3.png").arg(folder).arg(size.width()).arg(size.height()));
        const QWidget *canvas = view->findChild<BrandCanvas *>(QStringLiteral("brandCanvas"));
        for (const QLabel *label : canvas->findChildren<QLabel *>()) {
            // A wrapping label may be narrower than its preferred width and still show all its
            // text, so the width check would not fit it.
            if (!label->isVisible() || label->text().isEmpty() || label->wordWrap())
                continue;
            const QRect place(label->mapTo(canvas, QPoint(0, 0)), label->size());
            // At least the preferred width means the text is not cut within its label. The next
            // check is needed as well, since a wide enough label can still hang over the column's
            // edge.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString() << " at " << size.width();
            EXPECT_TRUE(canvas->rect().contains(place)) << label->text().toStdString() << " at " << size.width();
        }
    }
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

// The error banner's information mark is a drawn symbol, not the "ⓘ" glyph that no installed font
// has (it drew as an empty box): its place holds red strokes, and no text.
TEST(SignInErrorBanner, TheInformationMarkIsADrawnSymbol)
{
    ErrorBanner banner;
    banner.setMessage(QStringLiteral("The password is wrong"));
    banner.resize(360, 60);
    banner.show();
    QCoreApplication::processEvents();
    auto *icon = banner.findChild<QLabel *>(QStringLiteral("errorIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->text().isEmpty());
    // An empty text alone would also fit a label that shows nothing at all.
    ASSERT_FALSE(icon->pixmap().isNull());
    QImage image(banner.size(), QImage::Format_ARGB32_Premultiplied);
    // A new image has undefined content. White has equal channels, so the background adds nothing
    // to the count of red pixels.
    image.fill(Qt::white);
    banner.render(&image);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/signin-error-banner.png"));
    int red = 0;
    const QRect mark = icon->geometry();
    for (int y = mark.top(); y <= mark.bottom(); ++y)
        for (int x = mark.left(); x <= mark.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds one when red leads both green and blue by more than 60. White and grays have
            // equal channels and do not count, while a pixel of 220, 60, 60 does.
            red += c.red() > c.green() + 60 && c.red() > c.blue() + 60;
        }
    // Asks for more than 10 such pixels, so a few tinted ones at an edge do not pass for a mark.
    EXPECT_GT(red, 10) << "the mark is drawn in the banner's red";
}

} // namespace
} // namespace murvane::test
