// The signed-in window against the development backend: a background import flies into its pill
// when it starts (the one already running when the window opens does not), and the window's
// background follows the application manager's tint.
#include "../Support/LiveChild.h"
#include "../Support/DevBackendProcess.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Import/ImportViewModel.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/NotesList/RecordingListView.h"
#include "Murvane/UIKit/WindowAccessors.h"

#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneTestSupport/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QToolButton>
#include <QUuid>

#include <algorithm>

namespace mainwindowbindingsdevbackendtests {

using namespace murvane;
using namespace murvane::test;

namespace {

class MainWindowBindingsDevBackendTest : public SignedInDevBackendTest
{
protected:
    // Shows the window, signs the model in against the development backend and waits for the
    // signed-in view.
    AuthorizedView *signIn(MurvaneApp &window, GlobalViewModel &model)
    {
        window.resize(1200, 760);
        window.show();
        model.sessionDidAuthorize(dev.credentials(), client);
        AuthorizedView *view = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (view = window.findChild<AuthorizedView *>()) != nullptr; }, 60000));
        return view;
    }
};

QString renderedFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    return folder;
}

// One of the widgets of that name is on screen (a replaced one may wait for its deletion).
bool isShown(const QWidget *root, const char *name)
{
    const QList<QWidget *> widgets = root->findChildren<QWidget *>(QString::fromLatin1(name));
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget *widget) { return widget->isVisible(); });
}

} // namespace

TEST_F(MainWindowBindingsDevBackendTest, ABackgroundImportFliesIntoItsPillOnlyWhenItStarts)
{
    SessionManager session;
    GlobalViewModel model(session);
    GlobalViewModel::setShared(&model);
    const auto unshare = qScopeGuard([] { GlobalViewModel::setShared(nullptr); });
    // An import already in the background when the window opens shows its pill at once.
    model.setBackgroundImport(ImportViewModel::create(ImportViewModel::Dependencies{}));
    MurvaneApp window({.globalModel = &model});
    AuthorizedView *view = signIn(window, model);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return isShown(view, "importBackgroundPill"); }, 10000))
            << "the running import shows no pill";
    EXPECT_FALSE(view->state()->importFlight());
    EXPECT_FALSE(isShown(view, "importMinimizeFlight")) << "the import running at opening flew";

    // A new import, once the old one has ended, flies first; the pill shows when it has landed.
    model.setBackgroundImport(nullptr);
    EXPECT_FALSE(isShown(view, "importBackgroundPill"));
    model.setBackgroundImport(ImportViewModel::create(ImportViewModel::Dependencies{}));
    EXPECT_TRUE(view->state()->importFlight()) << "a starting import did not start the flight";
    EXPECT_TRUE(isShown(view, "importMinimizeFlight"));
    EXPECT_FALSE(isShown(view, "importBackgroundPill")) << "the pill shows before the flight has landed";
    window.grab().save(renderedFolder() + QStringLiteral("/import-flight.png"));
    ASSERT_TRUE(waitUntil([&] { return !view->state()->importFlight(); }, 10000)) << "the flight never landed";
    EXPECT_TRUE(isShown(view, "importBackgroundPill"));
    EXPECT_FALSE(isShown(view, "importMinimizeFlight"));
    window.grab().save(renderedFolder() + QStringLiteral("/import-pill-landed.png"));

    // One import replacing another is no start: no second flight.
    model.setBackgroundImport(ImportViewModel::create(ImportViewModel::Dependencies{}));
    EXPECT_FALSE(view->state()->importFlight());
    EXPECT_TRUE(isShown(view, "importBackgroundPill"));
    model.setBackgroundImport(nullptr);
}

TEST_F(MainWindowBindingsDevBackendTest, TheWindowsBackgroundFollowsTheApplicationsTint)
{
    ApplicationManager &manager = ApplicationManager::shared();
    struct Untint
    {
        ApplicationManager &manager;
        ~Untint() { manager.setIsMainViewTinted(false); }
    } untint{manager};
    manager.setIsMainViewTinted(true);
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    AuthorizedView *view = signIn(window, model);
    ASSERT_NE(view, nullptr);

    // Tinted from the start, as the manager was when the window was made.
    EXPECT_TRUE(view->state()->isTinted());
    const QImage tinted = view->grab().toImage();
    tinted.save(renderedFolder() + QStringLiteral("/main-window-tinted.png"));

    // And followed afterwards, both ways.
    manager.setIsMainViewTinted(false);
    EXPECT_FALSE(view->state()->isTinted());
    const QImage plain = view->grab().toImage();
    plain.save(renderedFolder() + QStringLiteral("/main-window-untinted.png"));
    EXPECT_NE(tinted, plain) << "the tint does not show on the window";
    manager.setIsMainViewTinted(true);
    EXPECT_TRUE(view->state()->isTinted());
}

// The notes list's "+" opens the window's import sheet, and the window's full-screen state is
// followed from its first showing on.
TEST_F(MainWindowBindingsDevBackendTest, TheNotesListsImportButtonOpensTheImportSheet)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    AuthorizedView *view = signIn(window, model);
    ASSERT_NE(view, nullptr);
    model.router().setSelectedSidebarSection(SidebarSection::notes);
    NotesList::RecordingListView *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = view->findChild<NotesList::RecordingListView *>()) != nullptr; }, 10000));
    ASSERT_FALSE(view->state()->showImportSheet());
    list->findChild<QToolButton *>(QStringLiteral("importButton"))->click();
    EXPECT_TRUE(view->state()->showImportSheet());
    ASSERT_TRUE(waitUntil([&] { return test::liveChild<QDialog>(view->window(), QStringLiteral("importSheet")) != nullptr; }, 10000)) << "no import sheet shows";
    test::liveChild<QDialog>(view->window(), QStringLiteral("importSheet"))->grab().save(renderedFolder() + QStringLiteral("/notes-list-import-sheet.png"));

    FullScreenStateObserver *fullScreen = view->fullScreenObserver();
    EXPECT_FALSE(fullScreen->isFullScreen());
    window.setWindowState(window.windowState() | Qt::WindowFullScreen);
    EXPECT_TRUE(waitUntil([&] { return fullScreen->isFullScreen(); }, 10000)) << "the window's full screen is not seen";
    window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
    EXPECT_TRUE(waitUntil([&] { return !fullScreen->isFullScreen(); }, 10000));
}

// The pixels of an image in one colour.
int pixelsOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    const QImage plain = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            count += plain.pixel(x, y) == colour.rgb();
    return count;
}

// The window painted in the palette's background behind its content from its first showing, and
// the signed-in view re-rendering on each change of full screen: what was painted over the
// window's background meanwhile (magenta here) is gone from the window drawn full screen and
// back.
TEST_F(MainWindowBindingsDevBackendTest, TheSignedInViewReRendersOnEnteringAndLeavingFullScreen)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    AuthorizedView *view = signIn(window, model);
    ASSERT_NE(view, nullptr);
    auto *fullScreen = view->findChild<FullScreenStateObserver *>(QStringLiteral("fullScreenStateObserver"));
    ASSERT_NE(fullScreen, nullptr);
    const auto background = [&] { return window.palette().color(QPalette::Window); };
    const QColor bg = PaletteResolver::resolve(ColorToken::bg, Theme::effectiveAppearanceIsDark());
    EXPECT_TRUE(waitUntil([&] { return background() == bg; }, 10000))
            << "the window's background is " << background().name().toStdString() << ", not the palette's";
    EXPECT_TRUE(TransparentTitlebarAccessor::hasSpacer(&window));
    EXPECT_FALSE(fullScreen->isFullScreen());

    const QColor over(Qt::magenta);
    const auto paintOver = [&] {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, over);
        window.setPalette(palette);
    };
    // What the window would show without a re-render: the menu bar and the toolbar in magenta.
    paintOver();
    ASSERT_GT(pixelsOf(window.grab().toImage(), over), 1000) << "the stand-in colour does not show on the window";

    for (const bool entering : {true, false}) {
        SCOPED_TRACE(entering ? "entering full screen" : "leaving full screen");
        paintOver();
        const QSize before = window.size();
        window.setWindowState(entering ? window.windowState() | Qt::WindowFullScreen
                                       : window.windowState() & ~Qt::WindowFullScreen);
        EXPECT_TRUE(waitUntil([&] { return fullScreen->isFullScreen() == entering; }, 10000))
                << "the window's full screen is not seen";
        EXPECT_TRUE(waitUntil([&] { return background() == bg && window.size() != before; }, 10000))
                << "the view did not re-render: the window's background is " << background().name().toStdString();
        QCoreApplication::sendPostedEvents();
        const QImage shown = window.grab().toImage();
        shown.save(renderedFolder()
                   + QStringLiteral("/main-window-%1.png").arg(QLatin1String(entering ? "full-screen" : "left-full-screen")));
        EXPECT_EQ(pixelsOf(shown, over), 0) << "the window still shows what was painted over its background";
    }
}

// Opening the templates section asks for the templates anew: one made on another device meanwhile
// is listed.
TEST_F(MainWindowBindingsDevBackendTest, EnteringASectionFetchesItsContentAnew)
{
    SessionManager session;
    GlobalViewModel model(session);
    MurvaneApp window({.globalModel = &model});
    AuthorizedView *view = signIn(window, model);
    ASSERT_NE(view, nullptr);
    TemplatesViewModel *templates = model.authorizedViewModel()->templatesViewModel();
    ASSERT_TRUE(waitUntil([&] { return !templates->isLoading() && !templates->templates().isEmpty(); }, 60000));

    const QString elsewhere = QStringLiteral("Made on another device ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Authorized::CreateTemplateReq made;
    made.name = elsewhere;
    made.context = QStringLiteral("Agenda, decisions, owners.");
    ASSERT_TRUE(runTask(execute(client->createTemplate(made)), std::chrono::seconds(30)));
    const auto listed = [&] {
        const QList<Authorized::Template> &all = templates->templates();
        return std::any_of(all.begin(), all.end(), [&](const Authorized::Template &t) { return t.name == elsewhere; });
    };
    ASSERT_FALSE(listed());
    model.router().setSelectedSidebarSection(SidebarSection::templates);
    EXPECT_TRUE(waitUntil(listed, 60000)) << "the templates section showed the templates it had";
}

} // namespace mainwindowbindingsdevbackendtests
