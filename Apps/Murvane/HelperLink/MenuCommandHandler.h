// Carries out the commands the menu-bar helper posts: recording, copilot, windows, sign-out, quit
// and admin actions. The channel refuses commands from any process but our own programs.
#pragma once

#include "MurvaneMeetingKit/MenuExchangeChannel.h"
#include "MurvaneMeetingKit/MenuState.h"

#include <QObject>

#include <functional>
#include <vector>

namespace murvane {

class MenuExchangeService;

// The action methods that both the status-item menu and the helper's commands call.
class StatusItemMenuActions
{
public:
    virtual ~StatusItemMenuActions() = default;
    virtual void showMainWindow() = 0;
    virtual void focusCopilot() = 0;
    virtual void startCopilot() = 0;
    virtual void startCopilotStealth() = 0;
    virtual void stopCopilot() = 0;
    virtual void openSettings() = 0;
    virtual void logOut() = 0;
    virtual void terminateApp() = 0;
    // The quit confirmation the helper's quit command asks for.
    virtual void confirmQuitFromHelper() = 0;
    virtual bool isRecordingInProgress() const = 0;
};

class MenuCommandHandler : public QObject
{
    Q_OBJECT
public:
    explicit MenuCommandHandler(MenuExchangeService &service, QObject *parent = nullptr);
    ~MenuCommandHandler() override;

    // The delegate's actions; commands arriving without one are dropped with a warning.
    void setActions(StatusItemMenuActions *actions) { m_actions = actions; }
    // What the admin actions run (set by the application; absent actions only log).
    std::function<void(AdminMenuAction)> adminExecutor;

    void start();
    void handle(MenuCommand command);
    void execute(AdminMenuAction action);

private:
    MenuExchangeService &m_service;
    StatusItemMenuActions *m_actions = nullptr;
    bool m_started = false;
    std::vector<MenuExchangeObservation> m_observations;
};

} // namespace murvane
