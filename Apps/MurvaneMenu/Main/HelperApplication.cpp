// The helper program's run: application object, shared services, delegate, quit signals.
#include "MurvaneMenu/Main/HelperApplication.h"

#include "MurvaneCore/ProgramVersion.h"
#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvaneMenu/Main/MenuHelperApp.h"
#include "MurvaneMenu/Main/QuitSignals.h"
#include "MurvanePlatform/X11Desktop/X11Desktop.h"

#include <QApplication>

#include <cstdio>

namespace murvane {

int runHelperApplication(int argc, char **argv)
{
    // Answered before anything else starts: no display, bus or profile is needed.
    if (ProgramVersion::isHelpRequested(argc, argv)) {
        std::fputs("Usage: murvane-menu\n"
                   "       murvane-menu --help | --version\n"
                   "\n"
                   "The menu-bar helper of murvane: the tray icon with the recording's state, reminders of\n"
                   "calendar events and meeting detection while the main window is closed. The application\n"
                   "starts it; it takes commands from the application beside it only.\n"
                   "\n"
                   "Options:\n"
                   "  -h, --help     Print this help and exit.\n"
                   "  --version      Print the version and the application found beside this helper, and exit.\n"
                   "  Qt's own options are taken too (for example -platform wayland or -platform xcb).\n",
                   stdout);
        return 0;
    }
    // The helper and the application sit in one folder, installed or in the build tree.
    if (ProgramVersion::isRequested(argc, argv)) {
        QCoreApplication versionOnly(argc, argv);
        std::fputs(qPrintable(ProgramVersion::text(QStringLiteral("murvane-menu"), QStringLiteral("murvane"),
                                                   QCoreApplication::applicationDirPath() + QStringLiteral("/murvane"))),
                   stdout);
        return 0;
    }
    // Under Wayland with XWayland beside it: on XWayland, where the floating windows can be placed.
    X11Desktop::choosePlatformBeforeStart(argc, argv);
    if (X11Desktop::refuseWithoutDisplay("murvane-menu", argc, argv))
        return 1;
    QApplication app(argc, argv);
    // The product's name, which a person reads: the tray item's title (Qt's status notifier item
    // takes the application name), the sound mixer's name for the reminder sound, the windows'
    // class (as the application's); the program's file name stays their instance name.
    QApplication::setApplicationName(QStringLiteral("Murvane"));
    QApplication::setDesktopFileName(QStringLiteral("murvane"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Commands are taken from the main application only.
    MenuExchangeChannel::CommandPolicy policy = MenuExchangeChannel::commandPolicy();
    policy.self = ExchangeProgram::helper;
    MenuExchangeChannel::setCommandPolicy(policy);

    // Quit signals are caught before the delegate exists and until it is gone, so its teardown is
    // inside the quit deadline too.
    QuitSignals quitSignals;
    MenuHelperApp delegate(HelperConfiguration::fromBuild());
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &delegate,
                     [&delegate](int, std::optional<qint32> sender) { delegate.quitFromSignal(sender); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &MenuHelperApp::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();
    if (delegate.isExitingAsDuplicate())
        return 0;
    return app.exec();
}

} // namespace murvane
