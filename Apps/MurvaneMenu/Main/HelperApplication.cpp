// The helper program's run: application object, shared services, delegate, quit signals.
#include "MurvaneMenu/Main/HelperApplication.h"

#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvaneMenu/Main/MenuHelperApp.h"
#include "MurvaneMenu/Main/QuitSignals.h"

#include <QApplication>

namespace murvane {

int runHelperApplication(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("murvane-menu"));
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
