// Signals between the main application and the menu-bar helper: five exchange notifications and
// nine commands, payload-free, posted system-wide on the user's session bus.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace murvane {

enum class MenuExchangeNotification {
    snapshotUpdated,
    bitsUpdated,
    helperShouldQuit,
    helperReminderShown,
    helperReminderOutcome
};
template<>
struct EnumTable<MenuExchangeNotification>
{
    static constexpr std::array<std::pair<MenuExchangeNotification, const char *>, 5> entries{{
            {MenuExchangeNotification::snapshotUpdated, "ai.murvane.menu.snapshotUpdated"},
            {MenuExchangeNotification::bitsUpdated, "ai.murvane.menu.bitsUpdated"},
            {MenuExchangeNotification::helperShouldQuit, "ai.murvane.menu.helperShouldQuit"},
            {MenuExchangeNotification::helperReminderShown, "ai.murvane.menu.helperReminderShown"},
            {MenuExchangeNotification::helperReminderOutcome, "ai.murvane.menu.helperReminderOutcome"},
    }};
};

enum class MenuCommand {
    startRecording,
    stopRecording,
    startStealthRecording,
    focusCopilot,
    showRecordings,
    openSettings,
    logout,
    quitApp,
    runAdminAction,
};
template<>
struct EnumTable<MenuCommand>
{
    static constexpr std::array<std::pair<MenuCommand, const char *>, 9> entries{{
            {MenuCommand::startRecording, "startRecording"},
            {MenuCommand::stopRecording, "stopRecording"},
            {MenuCommand::startStealthRecording, "startStealthRecording"},
            {MenuCommand::focusCopilot, "focusCopilot"},
            {MenuCommand::showRecordings, "showRecordings"},
            {MenuCommand::openSettings, "openSettings"},
            {MenuCommand::logout, "logout"},
            {MenuCommand::quitApp, "quitApp"},
            {MenuCommand::runAdminAction, "runAdminAction"},
    }};
};

// The two programs that share an exchange.
enum class ExchangeProgram { mainApplication, helper };

// One registration; the handler runs until this object is destroyed.
class MenuExchangeObservation
{
public:
    explicit MenuExchangeObservation(std::unique_ptr<QObject> registration);
    MenuExchangeObservation(MenuExchangeObservation &&) noexcept = default;
    MenuExchangeObservation &operator=(MenuExchangeObservation &&) noexcept = default;
    ~MenuExchangeObservation();

private:
    std::unique_ptr<QObject> m_registration;
};

// Posts and observes the exchange's signals of one app group. A signal only says "read the
// exchange again": before a handler runs, the group's suite is re-read, and a post leaves only after
// every exchange write made before it has reached the disk. Handlers run on the main thread.
//
// Commands are carried out only for our own programs: the sender must be this process, or the
// owner of the other program's bus name running as this user from one of the trusted program
// files. Any other sender's command is refused and logged.
struct MenuExchangeChannel
{
    QString groupId;

    explicit MenuExchangeChannel(QString groupId)
        : groupId(std::move(groupId))
    {
    }

    void post(MenuExchangeNotification notification) const;
    void post(MenuCommand command) const;
    [[nodiscard]] MenuExchangeObservation observe(MenuExchangeNotification notification,
                                                  std::function<void()> block) const;
    [[nodiscard]] MenuExchangeObservation observe(MenuCommand command, std::function<void()> block) const;

    QString darwinName(MenuExchangeNotification notification) const;
    QString darwinName(MenuCommand command) const;

    // ---- The programs on the bus -----------------------------------------------------------
    // The well-known bus name of a program of a group ("ai.murvane.MainApplication.<group>",
    // "ai.murvane.MenuHelper.<group>").
    static QString busName(const QString &groupId, ExchangeProgram program);
    // Takes the program's bus name for this process; false when another process holds it (a
    // running instance) or there is no bus.
    static bool claim(const QString &groupId, ExchangeProgram program);
    static void release(const QString &groupId, ExchangeProgram program);
    // Whether a process holds the program's bus name.
    static bool isRunning(const QString &groupId, ExchangeProgram program);

    struct CommandPolicy
    {
        // Which program this process is; unknown accepts commands from either program's name.
        std::optional<ExchangeProgram> self;
        // The program files allowed to send commands; by default "murvane" and "murvane-menu" in
        // this program's own folder.
        QStringList trustedExecutables;
    };
    static void setCommandPolicy(CommandPolicy policy);
    static CommandPolicy commandPolicy();
};

} // namespace murvane
