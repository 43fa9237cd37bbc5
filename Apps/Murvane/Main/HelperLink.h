// The main application's link to the menu-bar helper, as the program starts it: the exchange
// service, the command handler carrying out the helper's commands through the application's
// actions, the shared recording flag, the status item, and the helper itself kept running.
#pragma once

#include "Murvane/HelperLink/MenuCommandHandler.h"

#include <QObject>

#include <memory>

namespace murvane {

class GlobalViewModel;
class MenuExchangeService;
class StatusItemController;

// The application's actions, shared by the status item's menu and the helper's commands.
class AppStatusItemActions final : public StatusItemMenuActions
{
public:
    void showMainWindow() override;
    void focusCopilot() override;
    void startCopilot() override;
    void startCopilotStealth() override;
    void stopCopilot() override;
    void openSettings() override;
    void logOut() override;
    void terminateApp() override;
    void confirmQuitFromHelper() override;
    bool isRecordingInProgress() const override;
};

class HelperLink : public QObject
{
    Q_OBJECT
public:
    explicit HelperLink(QObject *parent = nullptr);
    ~HelperLink() override;

    // Launch: the status item (made by start() when not made before), then the exchange and the
    // commands, then the helper.
    void makeStatusItem();
    void start();
    // Before the process ends.
    void stop();

    // What the status item's event rows, join and dismiss items do in the application.
    static void setUpEventActions(StatusItemController &statusItem);
    // The copilot-screen choice and the Admin rows of the status item's menu.
    static void setUpMenuActions(StatusItemController &statusItem);
    // The item's timer follows the running recording's time in the signed-in user's copilot, for
    // as long as the item lives.
    static void followRecordingDuration(StatusItemController &statusItem, GlobalViewModel &model);
    // What the helper's admin actions run.
    static void setUpAdminActions(MenuCommandHandler &commands);

private:
    void followRecordings();

    AppStatusItemActions m_actions;
    std::unique_ptr<MenuCommandHandler> m_commands;
    std::unique_ptr<StatusItemController> m_statusItem;
    QMetaObject::Connection m_recordingsConnection;
};

} // namespace murvane
