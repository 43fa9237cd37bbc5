// The window on a real X server: the sign-in screen's field holds the keyboard focus until the user
// is signed in; then Ctrl+Comma opens the settings sheet on the account category, Ctrl+K puts the
// focus into the toolbar's search field, and a real AAC file dropped on the window opens the import
// sheet while a folder named like one does not.
#include "../Support/LiveChild.h"
#include "../Support/WindowTestFixture.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/MainToolbar.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/MainWindow/OnboardingWindowChrome.h"
#include "Murvane/MainWindow/SettingsSheet.h"
#include "Murvane/Onboarding/OnboardingFlowModel.h"
#include "Murvane/SignIn/SignInBrandViews.h"
#include "Murvane/SignIn/SignInView.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"

#include "MurvaneNavigation/Router.h"

#include <QDir>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace murvane;
using namespace murvane::test;

namespace {

QString makeAacFile(const QString &folder)
{
    const QString path = folder + QStringLiteral("/Sample Meeting.m4a");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-c:a"),
                                            QStringLiteral("aac"), path});
    test::waitForFinished(ffmpeg);
    return ffmpeg.exitCode() == 0 ? path : QString();
}

bool dropOn(QWidget *target, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPointF point(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The main window of a model of its own, shown and active on the X server.
struct ShownWindow
{
    SessionManager session;
    GlobalViewModel model{session};
    MurvaneApp window{{.globalModel = &model}};

    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window, test::kHangGuardMs);
    }
};

// The window and its frame as the window manager reports them, in the X server's pixels: the
// window's place on the root window and its _NET_FRAME_EXTENTS (none before it has framed it).
struct ManagedFrame
{
    QRect window;
    QMargins extents;
    QRect screen; // the root window

    QRect frame() const { return window.marginsAdded(extents); }
    // Whether the frame is on the screen; at a fractional scale factor the program places the
    // window in points, and the X server's pixels may round a point's edge one pixel further.
    bool fitsOnScreen(qreal scale) const
    {
        const int rounding = qFuzzyCompare(scale, qreal(qRound(scale))) ? 0 : 1;
        return screen.adjusted(-rounding, -rounding, rounding, rounding).contains(frame());
    }
    std::string describe() const
    {
        const QRect outer = frame();
        return "window " + std::to_string(window.x()) + "," + std::to_string(window.y()) + " "
                + std::to_string(window.width()) + "x" + std::to_string(window.height()) + ", frame extents "
                + std::to_string(extents.left()) + "," + std::to_string(extents.top()) + ","
                + std::to_string(extents.right()) + "," + std::to_string(extents.bottom()) + ", frame "
                + std::to_string(outer.x()) + "," + std::to_string(outer.y()) + " " + std::to_string(outer.width())
                + "x" + std::to_string(outer.height()) + " on " + std::to_string(screen.width()) + "x"
                + std::to_string(screen.height());
    }
};

std::optional<ManagedFrame> managedFrame(QWidget &widget)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !widget.windowHandle())
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    const auto window = xcb_window_t(widget.winId());
    using Reply = std::unique_ptr<void, decltype(&std::free)>;
    static const xcb_atom_t extentsAtom = [connection] {
        const char name[] = "_NET_FRAME_EXTENTS";
        Reply reply(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr),
                    &std::free);
        return reply ? static_cast<xcb_intern_atom_reply_t *>(reply.get())->atom : xcb_atom_t(XCB_NONE);
    }();
    Reply extents(xcb_get_property_reply(
                          connection, xcb_get_property(connection, 0, window, extentsAtom, XCB_ATOM_CARDINAL, 0, 4), nullptr),
                  &std::free);
    Reply geometry(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    if (!extents || !geometry)
        return std::nullopt;
    auto *property = static_cast<xcb_get_property_reply_t *>(extents.get());
    if (property->format != 32 || xcb_get_property_value_length(property) < 16)
        return std::nullopt;
    auto *size = static_cast<xcb_get_geometry_reply_t *>(geometry.get());
    Reply place(xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, size->root, 0, 0),
                                                nullptr),
                &std::free);
    Reply root(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, size->root), nullptr), &std::free);
    if (!place || !root)
        return std::nullopt;
    const auto *origin = static_cast<xcb_translate_coordinates_reply_t *>(place.get());
    const auto *screen = static_cast<xcb_get_geometry_reply_t *>(root.get());
    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    const auto *values = static_cast<const uint32_t *>(xcb_get_property_value(property));
    return ManagedFrame{QRect(origin->dst_x, origin->dst_y, size->width, size->height),
                        QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3])),
                        QRect(0, 0, screen->width, screen->height)};
}

} // namespace

using X11MainWindow = WindowTest;

TEST_F(X11MainWindow, KeyboardCommandsAndFileDrop)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entry";
    ShownWindow shown;
    ASSERT_TRUE(shown.showActive());
    GlobalViewModel &model = shown.model;
    MurvaneApp &window = shown.window;
    // Signed out: the e-mail field takes what the user types.
    QPointer<SignInView> signIn = window.mainView()->signInView();
    ASSERT_TRUE(signIn);
    QLineEdit *email = signIn->findChild<EmailPill *>(QStringLiteral("emailPill"))->field();
    email->setFocus();
    ASSERT_TRUE(waitFor([&] { return email->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("sam@"));
    EXPECT_EQ(signIn->emailField(), QStringLiteral("sam@"));

    // Signed in: the screen and its fields are gone, and no key reaches them.
    Authorized::MurvaneUser user;
    user.name = QStringLiteral("Sam Sample");
    model.sessionDidAuthorize(UserCredentials{.user = user}, nullptr);
    AuthorizedView *view = window.mainView()->authorizedView();
    ASSERT_TRUE(view);
    EXPECT_FALSE(window.mainView()->signInView());
    EXPECT_NE(QApplication::focusWidget(), email);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(signIn.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));

    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return test::liveChild<SettingsSheetWrapper>(view->window(), QString()) != nullptr; }));
    auto *settings = test::liveChild<SettingsSheetWrapper>(view->window(), QString());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->selectedTab(), QStringLiteral("account"));
    settings->reject();
    EXPECT_FALSE(model.router().presentingSheet().has_value());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));

    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    QLineEdit *field = window.findChild<AuthorizedToolbar *>(QStringLiteral("mainToolbar"))
                               ->findChild<QLineEdit *>(QStringLiteral("toolbarSearchField"));
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    EXPECT_TRUE(view->state()->isSearchPresented());
    EXPECT_TRUE(view->state()->toolbarSearchFocused());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(view->state()->isSearchPresented());

    QTemporaryDir dir;
    const QString audio = makeAacFile(dir.path());
    ASSERT_FALSE(audio.isEmpty()) << "ffmpeg made the sample";
    QDir(dir.path()).mkdir(QStringLiteral("Folder.mp3"));
    EXPECT_TRUE(dropOn(view, {QUrl::fromLocalFile(dir.filePath(QStringLiteral("Folder.mp3")))}));
    EXPECT_FALSE(test::liveChild<QDialog>(view->window(), QStringLiteral("importSheet"))) << "a folder is no audio file";
    EXPECT_TRUE(dropOn(view, {QUrl::fromLocalFile(audio)}));
    ASSERT_TRUE(waitFor([&] { return test::liveChild<QDialog>(view->window(), QStringLiteral("importSheet")) != nullptr; }));
    EXPECT_EQ(test::liveChild<QDialog>(view->window(), QStringLiteral("importSheet"))->windowTitle(), QStringLiteral("Sample Meeting.m4a"));
    EXPECT_FALSE(dropOn(view, {QUrl::fromLocalFile(audio)})) << "refused while the sheet is open";
    test::liveChild<QDialog>(view->window(), QStringLiteral("importSheet"))->reject();
    EXPECT_FALSE(view->state()->droppedImportFile().has_value());
}

// Run by its own entry at scale 1.5 too (QT_SCALE_FACTOR), where the 1280 by 800 screen holds less
// than the sheet's usual least size.
using X11ScaledSettingsSheet = WindowTest;

TEST_F(X11ScaledSettingsSheet, TheSheetWithItsFrameFitsOnTheScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entry";
    ShownWindow shown;
    ASSERT_TRUE(shown.showActive());
    Authorized::MurvaneUser user;
    user.name = QStringLiteral("Sam Sample");
    shown.model.sessionDidAuthorize(UserCredentials{.user = user}, nullptr);
    // The window manager's frame around the main window, which the sheet gets too.
    ASSERT_TRUE(waitFor([&] { return shown.window.frameGeometry().top() < shown.window.geometry().top(); }));
    AuthorizedView *view = shown.window.mainView()->authorizedView();
    ASSERT_TRUE(view);

    shown.model.router().presentSheet(SheetDestination::settings(QStringLiteral("account")));
    ASSERT_TRUE(waitFor([&] { return test::liveChild<SettingsSheetWrapper>(view->window(), QString()) != nullptr; }));
    auto *settings = test::liveChild<SettingsSheetWrapper>(view->window(), QString());
    ASSERT_TRUE(settings);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings, test::kHangGuardMs));
    ASSERT_TRUE(waitFor([&] { return settings->frameGeometry().top() < settings->geometry().top(); }));
    const QRect screen = settings->screen()->availableGeometry();
    // Its frame on the screen whole: the bottom rows and Log Out were below the screen's edge.
    waitFor([&] { return screen.contains(settings->frameGeometry()); });
    EXPECT_TRUE(screen.contains(settings->frameGeometry()))
            << "frame " << settings->frameGeometry().x() << "," << settings->frameGeometry().y() << " "
            << settings->frameGeometry().width() << "x" << settings->frameGeometry().height() << " on "
            << screen.width() << "x" << screen.height();
    renderWidget(*settings, QStringLiteral("settings-sheet-on-screen"));
    settings->reject();
    EXPECT_FALSE(shown.model.router().presentingSheet().has_value());
}

// At scale 1.5 the 1280 by 800 screen holds less than the fixed sign-in size (the X11 entry runs it
// at 1 too): the window with the window manager's frame around it is on the screen whole.
using X11ScaledSignInWindow = WindowTest;

TEST_F(X11ScaledSignInWindow, TheSignInWindowWithItsFrameFitsOnTheScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entry";
    ShownWindow shown;
    ASSERT_TRUE(shown.showActive());
    ASSERT_EQ(shown.window.mainView()->screen(), MainView::Screen::signIn);
    ASSERT_TRUE(waitFor([&] { return shown.window.frameGeometry().top() < shown.window.geometry().top(); }));
    const QRect screen = shown.window.screen()->availableGeometry();
    waitFor([&] { return screen.contains(shown.window.frameGeometry()); });
    const QRect frame = shown.window.frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height() << " on " << screen.width() << "x" << screen.height();
    EXPECT_EQ(shown.window.minimumSize(), shown.window.maximumSize()) << "still a fixed size";
    renderWidget(shown.window, QStringLiteral("signin-window-on-screen"));
}

// Signed in before the window shows (the keyring's sign-in at start): at scale 1.5 the window was
// the whole screen and kept that as its least size, and the window manager's frame, counted only
// once the window showed, pushed its bottom off the screen. Once framed it is fitted again: the
// frame on the screen whole, and a least size that leaves room for the frame.
using X11ScaledSignedInWindow = WindowTest;

TEST_F(X11ScaledSignedInWindow, ASignedInStartWithItsFrameFitsOnTheScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entry";
    for (const bool dark : {false, true}) {
        setDark(dark);
        ShownWindow shown;
        Authorized::MurvaneUser user;
        user.name = QStringLiteral("Sam Sample");
        shown.model.sessionDidAuthorize(UserCredentials{.user = user}, nullptr);
        ASSERT_EQ(shown.window.mainView()->screen(), MainView::Screen::signedIn);
        ASSERT_TRUE(shown.showActive());
        MurvaneApp &window = shown.window;
        ASSERT_TRUE(waitFor([&] { return window.frameGeometry().top() < window.geometry().top(); }));
        const QRect screen = window.screen()->availableGeometry();
        waitFor([&] { return screen.contains(window.frameGeometry()); });
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                            << frame.height() << " on " << screen.width() << "x" << screen.height();
        const QSize margins = frame.size() - window.geometry().size();
        EXPECT_LE(window.minimumWidth() + margins.width(), screen.width()) << "the least size leaves room for the frame";
        EXPECT_LE(window.minimumHeight() + margins.height(), screen.height()) << "the least size leaves room for the frame";
        EXPECT_GT(window.maximumHeight(), window.minimumHeight()) << "not a fixed size";
        renderWidget(window, QStringLiteral("signed-in-window-on-screen-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

// A restart finds the signed-in window where the person left it, with the size they gave it: the
// window manager placed it somewhere else each time. At every scale (the three X11 entries).
TEST_F(X11ScaledSignedInWindow, ARestartFindsTheWindowWhereItWasLeft)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entry";
    Authorized::MurvaneUser user;
    user.name = QStringLiteral("Sam Sample");
    QRect left;
    {
        ShownWindow first;
        first.model.sessionDidAuthorize(UserCredentials{.user = user}, nullptr);
        ASSERT_TRUE(first.showActive());
        MurvaneApp &window = first.window;
        ASSERT_TRUE(waitFor([&] { return window.frameGeometry().top() < window.geometry().top(); }))
                << "the window manager never framed the window";
        const QRect screen = window.screen()->availableGeometry();
        // Somewhere the window manager would not put it, its frame on the screen (at 1.5 the least
        // size leaves no room to move it).
        const QSize size = window.minimumSize().expandedTo(screen.size() - QSize(80, 90));
        const QSize room = screen.size() - size - (window.frameGeometry().size() - window.geometry().size());
        const QPoint target = screen.topLeft() + QPoint(std::clamp(room.width(), 0, 23), std::clamp(room.height(), 0, 17));
        window.resize(size);
        window.move(target);
        ASSERT_TRUE(waitFor([&] { return (window.frameGeometry().topLeft() - target).manhattanLength() <= 2; }))
                << "the window manager did not move the window";
        left = window.geometry();
        window.close();
    }
    ShownWindow again;
    again.model.sessionDidAuthorize(UserCredentials{.user = user}, nullptr);
    ASSERT_TRUE(again.showActive());
    MurvaneApp &window = again.window;
    ASSERT_TRUE(waitFor([&] { return window.frameGeometry().top() < window.geometry().top(); }));
    // At a fractional scale a point's edge may round one pixel further.
    const auto near = [](const QRect &a, const QRect &b) {
        return (a.topLeft() - b.topLeft()).manhattanLength() <= 2 && std::abs(a.width() - b.width()) <= 1
               && std::abs(a.height() - b.height()) <= 1;
    };
    waitFor([&] { return near(window.geometry(), left); });
    const QRect found = window.geometry();
    EXPECT_TRUE(near(found, left)) << "the window came back at " << found.x() << "," << found.y() << " " << found.width() << "x"
                           << found.height() << ", left at " << left.x() << "," << left.y() << " " << left.width()
                           << "x" << left.height();
}

// A first start: signed in from the sign-in screen, onboarding frameless edge to edge, then the
// main window. At scale 1.5 the window was fitted to the screen while still frameless, its least
// size the whole screen height; the frame came back around it afterwards, its title bar above the
// screen and nothing to move or close the window by. Run at 1.5 and at 2 (two entries).
using X11ScaledFirstStart = WindowTest;

TEST_F(X11ScaledFirstStart, AfterOnboardingTheWindowWithItsFrameFitsOnTheScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entry";
    GlobalViewModel::onboardingCompleted().setValue(false);
    SessionManager session;
    GlobalViewModel model(session, OnboardingFlowModel::factory());
    MurvaneApp window({.globalModel = &model,
                       .hasOnboardingModel = [&model] { return model.onboardingModel() != nullptr; }});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kHangGuardMs));
    ASSERT_EQ(window.mainView()->screen(), MainView::Screen::signIn);
    // What the window manager reports, and the window's own account of it, which it fits itself
    // by: a frame that went or came back in place (no move, no resize) once stayed unread beside a
    // loaded processor, and the window was fitted with the old one.
    std::optional<ManagedFrame> managed;
    const auto framed = [&] {
        managed = managedFrame(window);
        return managed && managed->extents.top() > 0 && window.frameGeometry().top() < window.geometry().top();
    };
    ASSERT_TRUE(waitFor(framed)) << (managed ? managed->describe() : std::string("never framed"));

    Authorized::MurvaneUser user;
    user.name = QStringLiteral("Sam Sample");
    model.sessionDidAuthorize(UserCredentials{.user = user}, nullptr);
    ASSERT_EQ(window.mainView()->screen(), MainView::Screen::onboarding);
    ASSERT_TRUE(waitFor([&] {
        managed = managedFrame(window);
        return managed && managed->extents.isNull() && window.frameGeometry() == window.geometry();
    })) << "frameless while onboarding: " << (managed ? managed->describe() : std::string("no frame reported"))
        << "; Qt's frame margins " << window.windowHandle()->frameMargins().top() << ", its frame "
        << window.frameGeometry().y() << " over " << window.geometry().y();
    const qreal ratio = window.devicePixelRatioF();
    waitFor([&] { return (managed = managedFrame(window)) && managed->fitsOnScreen(ratio); });
    EXPECT_TRUE(managed->fitsOnScreen(ratio)) << managed->describe();
    renderWidget(window, QStringLiteral("first-start-onboarding-on-screen"));

    model.onboardingDidComplete();
    ASSERT_EQ(window.mainView()->screen(), MainView::Screen::signedIn);
    ASSERT_TRUE(waitFor(framed)) << "framed again: " << (managed ? managed->describe() : std::string("no frame reported"))
                                 << "; the window's frame " << window.frameGeometry().y() << " over "
                                 << window.geometry().y();
    waitFor([&] { return (managed = managedFrame(window)) && managed->fitsOnScreen(ratio); });
    EXPECT_TRUE(managed->fitsOnScreen(ratio)) << managed->describe();
    // The least size leaves room for the frame (in the X server's pixels: the scale factor times points).
    EXPECT_LE(window.minimumWidth() * ratio + managed->extents.left() + managed->extents.right(),
              managed->screen.width() + 1.0)
            << "the least size leaves room for the frame: " << managed->describe();
    EXPECT_LE(window.minimumHeight() * ratio + managed->extents.top() + managed->extents.bottom(),
              managed->screen.height() + 1.0)
            << "the least size leaves room for the frame: " << managed->describe();
    renderWidget(window, QStringLiteral("first-start-main-window-on-screen"));
}

namespace {

// Counts the hides of a window.
struct HideCounter : QObject
{
    int hides = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++hides;
        return false;
    }
};

} // namespace

// Between the sign-in and the onboarding film the window was hidden and shown again (a change of
// its frameless flag hides a shown widget), and for a frame the screen showed nothing where it had
// been: the window system is now told of the flag with the window shown throughout.
using X11OnboardingChrome = WindowTest;

TEST_F(X11OnboardingChrome, TheFrameGoesAndComesBackWithTheWindowShown)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the X11 entry";
    QMainWindow window;
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kHangGuardMs));
    ASSERT_TRUE(waitFor([&] { return window.frameGeometry().top() < window.geometry().top(); }));
    HideCounter counter;
    window.installEventFilter(&counter);
    const WId native = window.winId();
    OnboardingWindowChrome chrome;
    chrome.apply(&window);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowHandle()->flags().testFlag(Qt::FramelessWindowHint)) << "the window system is told";
    QTest::qWait(200);
    renderWidget(window, QStringLiteral("onboarding-chrome-frameless"));
    EXPECT_TRUE(window.isVisible());
    chrome.restore();
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window.windowHandle()->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(counter.hides, 0) << "never hidden";
    EXPECT_EQ(window.winId(), native) << "the same X window throughout";
}
