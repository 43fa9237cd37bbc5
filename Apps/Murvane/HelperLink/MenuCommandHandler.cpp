// The helper's commands.
#include "Murvane/HelperLink/MenuCommandHandler.h"

#include "Murvane/HelperLink/MenuExchangeService.h"

#include "MurvaneLog/Log.h"

#include <QPointer>

namespace murvane {

MenuCommandHandler::MenuCommandHandler(MenuExchangeService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

MenuCommandHandler::~MenuCommandHandler() = default;

void MenuCommandHandler::start()
{
    // Without this check a second call would register another observer for each command, and one
    // posted command would then run twice.
    if (m_started)
        return;
    m_started = true;
    QPointer<MenuCommandHandler> self(this);
    // Observing every case of the enumeration means a command added to MenuCommand arrives here by
    // itself; it still needs its own case in handle() to have an effect.
    for (MenuCommand command : allCases<MenuCommand>()) {
        m_observations.push_back(m_service.channel().observe(command, [self, command] {
            if (self)
                self->handle(command);
        }));
    }
}

void MenuCommandHandler::handle(MenuCommand command)
{
    const QString raw = rawValue(command);
    // The check comes before the switch, so without a delegate even runAdminAction is dropped, and
    // its pending action stays in the exchange.
    if (!m_actions) {
        Log::warning(Log::message("MenuCommandHandler: no StatusItemMenuActions delegate — dropped ", raw),
                     {.domain = Log::Domain::menuBar});
        return;
    }
    Log::info(Log::message("MenuCommandHandler: executing ", raw), {.domain = Log::Domain::menuBar});
    switch (command) {
    case MenuCommand::startRecording: m_actions->startCopilot(); break;
    case MenuCommand::stopRecording: m_actions->stopCopilot(); break;
    case MenuCommand::startStealthRecording: m_actions->startCopilotStealth(); break;
    // Focusing has a meaning only during a recording; otherwise the command is logged and nothing
    // happens.
    case MenuCommand::focusCopilot:
        if (m_actions->isRecordingInProgress())
            m_actions->focusCopilot();
        break;
    case MenuCommand::showRecordings: m_actions->showMainWindow(); break;
    case MenuCommand::openSettings: m_actions->openSettings(); break;
    case MenuCommand::logout: m_actions->logOut(); break;
    case MenuCommand::quitApp: m_actions->confirmQuitFromHelper(); break;
    // The command carries no argument. The service takes the pending action from the exchange,
    // drops an unknown name or a user who is not an admin, and calls back only for what remains.
    case MenuCommand::runAdminAction: {
        QPointer<MenuCommandHandler> self(this);
        m_service.drainPendingAdminAction([self](AdminMenuAction action) {
            if (self)
                self->execute(action);
        });
        break;
    }
    }
}

void MenuCommandHandler::execute(AdminMenuAction action)
{
    Log::info(Log::message("MenuCommandHandler: admin action ", rawValue(action)), {.domain = Log::Domain::menuBar});
    if (adminExecutor)
        adminExecutor(action);
}

} // namespace murvane
