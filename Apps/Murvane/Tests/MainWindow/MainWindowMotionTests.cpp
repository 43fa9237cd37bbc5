// The signed-in window's own motion, driven by the test clock: the sidebar collapsing and expanding,
// and the file-drop highlight fading in and out; both at once while the desktop asks for reduced
// motion.
#include "../Support/WindowTestFixture.h"

#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/ImportDropOverlay.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/Root/NavigationSidebarView.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"

#include "MurvaneUI/Views/Motion.h"

#include <QEasingCurve>

using namespace murvane;

namespace {

// Fixture with a signed-in window of 1200 by 760 whose motion the tests step through with the
// scheduler. A test changes one piece of state, looks before any time has passed, advances part of
// the duration and looks again, then checks the resting state; switching on reduced motion
// afterwards must give the same end states with no time passing.
class MainWindowMotion : public test::WindowTest
{
protected:
    MainWindowMotion()
        : model(session)
        , window({.globalModel = &model})
    {
        // The window is shown and its pending events are handled while still signed out, so its
        // first activation does not reach a signed-in view whose client was made with a null
        // second argument.
        window.show();
        QCoreApplication::processEvents();
        Authorized::MurvaneUser user;
        user.name = QStringLiteral("Kira Holm");
        const UserCredentials credentials{.user = user};
        model.sessionDidAuthorize(credentials, std::make_shared<Authorized::Client>(credentials, nullptr));
        window.resize(1200, 760);
        QCoreApplication::processEvents();
        // The view exists only after the sign-in above. A constructor cannot use GoogleTest's
        // ASSERT macros, so each test checks this pointer first.
        view = window.mainView()->authorizedView();
    }

    // The order of these members matters: the model is built on the session and the window is
    // given the model's address, and destruction runs the other way round, window first.
    SessionManager session;
    GlobalViewModel model;
    MurvaneApp window;
    AuthorizedView *view = nullptr;
};

// Compares the width with an InOutQuad curve at each quarter. Collapsing from 200 to 52, a quarter
// of the time gives a progress of 0.125 and so 181.5, half gives 126 and three quarters give 70.5;
// the tolerance of 1 allows for widths being whole pixels.
TEST_F(MainWindowMotion, TheSidebarEasesBetweenItsWidthsOrJumpsUnderReducedMotion)
{
    ASSERT_TRUE(view);
    ASSERT_EQ(view->sidebar()->width(), 200);
    const QEasingCurve ease(QEasingCurve::InOutQuad);
    const double d = AuthorizedView::sidebarDuration;
    struct Case
    {
        bool collapse;
        int from, to;
    };
    // The second case starts at the width the first one ended on, so the two cannot be swapped.
    for (const auto &[collapse, from, to] : {Case{true, 200, 52}, Case{false, 52, 200}}) {
        view->state()->setSidebarCollapsed(collapse);
        EXPECT_EQ(view->sidebar()->width(), from) << "the width jumped at the start";
        for (double part : {0.25, 0.5, 0.75}) {
            scheduler.advance(d / 4);
            EXPECT_NEAR(view->sidebar()->width(), from + (to - from) * ease.valueForProgress(part), 1.0)
                    << (collapse ? "collapsing" : "expanding") << " at " << part;
        }
        scheduler.advance(d / 4);
        EXPECT_EQ(view->sidebar()->width(), to);
    }
    appearance.setReducedMotion(true);
    view->state()->setSidebarCollapsed(true);
    EXPECT_EQ(view->sidebar()->width(), 52) << "reduced motion collapses at once";
    view->state()->setSidebarCollapsed(false);
    EXPECT_EQ(view->sidebar()->width(), 200);
}

// The connection-lost strip comes down from the window's top edge with a fade, the columns below
// moving down with it, and goes back up fading out, over 0.25 s; at once under reduced motion.
TEST_F(MainWindowMotion, TheConnectionLostStripComesDownFromTheTopEdgeWithAFade)
{
    ASSERT_TRUE(view);
    auto *slot = view->findChild<QWidget *>(QStringLiteral("connectionLostBanner"));
    ASSERT_TRUE(slot);
    ASSERT_TRUE(slot->isHidden()) << "connected: no strip";
    // The named widget is only the slot; the strip that moves and fades is its direct child. On an
    // empty list value(0) gives null, which the next check catches.
    QWidget *strip = slot->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).value(0);
    ASSERT_TRUE(strip);
    const double d = AuthorizedView::connectionBannerDuration;
    constexpr double frame = 1.0 / 60;
    // Pending events are handled first so that a queued layout is applied before the position is
    // read.
    const auto bodyTop = [&] {
        QCoreApplication::processEvents();
        return view->findChild<QWidget *>(QStringLiteral("bodyRow"))->mapTo(view, QPoint(0, 0)).y();
    };
    const int restingTop = bodyTop();
    view->setConnected(false);
    EXPECT_EQ(view->connectionBannerPresence(), 0.0) << "the strip jumped in";
    scheduler.advance(d / 2);
    // The bounds are loose: they prove the strip is under way without fixing the curve or the
    // exact frame.
    EXPECT_GT(view->connectionBannerPresence(), 0.25);
    EXPECT_LT(view->connectionBannerPresence(), 0.75);
    EXPECT_GT(Motion::opacity(strip), 0.25) << "it fades in as it comes";
    EXPECT_LT(Motion::opacity(strip), 0.75);
    EXPECT_LT(strip->y(), 0) << "part of it is still above the top edge";
    const int halfway = bodyTop();
    // One frame more than the second half, so that the motion is past its end when the exact
    // values are compared.
    scheduler.advance(d / 2 + frame);
    EXPECT_EQ(view->connectionBannerPresence(), 1.0);
    EXPECT_EQ(Motion::opacity(strip), 1.0);
    EXPECT_EQ(strip->y(), 0);
    const int fullTop = bodyTop();
    EXPECT_GT(halfway, restingTop) << "the columns move down with it";
    EXPECT_LT(halfway, fullTop);
    // The columns give way by exactly the strip's height, leaving neither a gap nor an overlap.
    EXPECT_EQ(fullTop - restingTop, strip->height());
    test::renderWidget(window, QStringLiteral("main-window-connection-lost"));

    view->setConnected(true);
    scheduler.advance(d / 2);
    EXPECT_TRUE(slot->isVisible()) << "the strip left before its way up";
    EXPECT_LT(Motion::opacity(strip), 0.75);
    scheduler.advance(d / 2 + frame);
    EXPECT_TRUE(slot->isHidden());
    EXPECT_EQ(bodyTop(), restingTop);

    appearance.setReducedMotion(true);
    view->setConnected(false);
    EXPECT_EQ(view->connectionBannerPresence(), 1.0) << "reduced motion shows the strip at once";
    view->setConnected(true);
    EXPECT_TRUE(slot->isHidden());
}

TEST_F(MainWindowMotion, TheDropHighlightFadesInAndOutOrComesAndGoesAtOnce)
{
    ASSERT_TRUE(view);
    auto *overlay = view->findChild<ImportDropOverlay *>();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(overlay->isHidden());
    const double d = AuthorizedView::dropOverlayFadeDuration;
    // The overlay has to be visible and fully transparent at once; visible at full opacity would
    // be a flash before the fade.
    view->state()->setImportDropTargeted(true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(Motion::opacity(overlay), 0.0) << "the highlight flashed in before its fade";
    // Half-way (to the scheduler's frame) the highlight is partly there.
    scheduler.advance(d / 2);
    EXPECT_GT(Motion::opacity(overlay), 0.25);
    EXPECT_LT(Motion::opacity(overlay), 0.75);
    scheduler.advance(d / 2);
    EXPECT_EQ(Motion::opacity(overlay), 1.0);

    // On the way out the overlay stays visible until the fade has ended, and only then is it
    // hidden.
    view->state()->setImportDropTargeted(false);
    scheduler.advance(d / 2);
    EXPECT_TRUE(overlay->isVisible()) << "the highlight left before its fade";
    EXPECT_GT(Motion::opacity(overlay), 0.25);
    EXPECT_LT(Motion::opacity(overlay), 0.75);
    scheduler.advance(d / 2);
    EXPECT_TRUE(overlay->isHidden());

    appearance.setReducedMotion(true);
    view->state()->setImportDropTargeted(true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(Motion::opacity(overlay), 1.0) << "reduced motion shows the highlight at once";
    view->state()->setImportDropTargeted(false);
    EXPECT_TRUE(overlay->isHidden()) << "reduced motion hides the highlight at once";
}

} // namespace
