// What the Integrations settings page does, apart from its widgets: the page's state (requests in
// flight, the chosen category, the Craft and Obsidian rows), the connector rows derived from the
// profile's connector list, the browser connect flow and its answer, removals, the automatic-export
// switches, the destination, Slack and webhook sheets, the AI provider keys, Craft's space id and
// Obsidian's vault. Main thread only; alerts and toasts go through the environment.
#pragma once

#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAPI/Authorized/ConnectorRow.h"
#include "MurvaneAPI/Authorized/User/IntegrationProviderNames.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneCore/Version.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {
class Alert;
class CheckboxModel;
class DropdownModel;
class PreferencesStore;
} // namespace murvane

namespace murvane::Integrations {

using Authorized::IntegrationProvider;
using SlackChannel = Authorized::MurvaneUser::Settings::SlackChannel;

// The texts and logo of a provider's row: the message keys are looked up on every call.
QString activeMessageKey(IntegrationProvider provider);
QString inactiveMessageKey(IntegrationProvider provider);
QString activeMessage(IntegrationProvider provider);
QString inactiveMessage(IntegrationProvider provider);
QString rowIconName(IntegrationProvider provider);

// A webhook address: https with a host (trimmed; letter case kept). None when refused.
std::optional<QString> acceptedWebhookAddress(const QString &typed);
// A webhook secret: trimmed, at least 10 characters (grapheme clusters). None when refused.
std::optional<QString> acceptedWebhookSecret(const QString &typed);

// The AI key providers of the page, in their order, with their rules.
struct AIKeyProvider
{
    IntegrationProvider provider;
    const char *promptKey;
    const char *linkTitle;
    const char *linkAddress;
    const char *prefix; // empty when the rule asks for none
    int minimumLength;
};
const AIKeyProvider *aiKeyProvider(IntegrationProvider provider);
// The placeholder of the key field: the prefix (or its stand-in) followed by "...".
QString keyPlaceholder(const AIKeyProvider &provider);
bool isValidKey(const AIKeyProvider &provider, const QString &trimmedKey);
// The connector id of a key's requests: "anthropic" for Claude, else the raw value.
QString keyServiceName(IntegrationProvider provider);
// The key hint as shown: whole below 51 characters, else 40, "..." and the last 5.
QString shortenedKeyHint(const QString &hint);

// Craft: the first space id written in the text ("spaceId=" or "/d/" before it, or bare).
std::optional<QString> craftSpaceIdInText(const QString &text);

// The home folder written as "~" at the start of a path.
QString abbreviatedHomePath(const QString &path);

class IntegrationsPageModel : public QObject
{
    Q_OBJECT
public:
    enum class Category { all, calendars, exportNotes, exportTasks, aiModels };
    static QString rawValue(Category category);
    static QString titleKey(Category category);
    static const QList<Category> &categories();

    struct Environment
    {
        // Shows an alert over the settings (the main window by default, on the next turn).
        std::function<void(std::shared_ptr<Alert>)> presentAlert;
        std::shared_ptr<Recordings::ToastPresenter> toasts;
        PreferencesStore *storage = nullptr;
        // Chooses the Obsidian vault folder; none when cancelled (a folder dialog by default).
        std::function<std::optional<QString>()> chooseVaultFolder;
        // Resolves a link to the address it ends on after redirects (one HEAD request by default).
        std::function<void(const QUrl &, std::function<void(std::optional<QUrl>)>)> resolveFinalAddress;
        // Opens a web page (the AI assistants' set-up).
        std::function<bool(const QUrl &)> openInBrowser;
        // Loads the calendars again after an identity account (or its calendar) was removed.
        std::function<void()> reloadCalendars;
    };

    IntegrationsPageModel(Profile::Model *profile, Environment environment, QObject *parent = nullptr);
    ~IntegrationsPageModel() override;

    const Environment &environment() const { return m_environment; }

    // Page state.
    Category selectedCategory() const { return m_category; }
    void setSelectedCategory(Category category);
    bool isProcessing(IntegrationProvider provider) const;
    const QString &webhookSetupUrl() const { return m_webhookSetupUrl; }
    bool obsidianIntegrationActive() const { return m_obsidianActive; }
    bool obsidianAutoExport() const { return m_obsidianAutoExport; }
    bool craftIntegrationActive() const { return m_craftActive; }
    bool craftAutoExport() const { return m_craftAutoExport; }
    bool craftResolving() const { return m_craftResolving; }
    std::optional<QString> craftSpaceId() const;
    std::optional<QString> obsidianVaultPath() const;

    // The page came on screen: the connectors once, the Craft state from its preference.
    void appeared();

    // Connector rows.
    bool connectorsLoaded() const;
    QList<Authorized::Connector> connectors() const;
    std::optional<Authorized::ConnectorRow> connectorRow(IntegrationProvider provider) const;
    bool hasConnectorSettings(IntegrationProvider provider, const std::optional<Authorized::Connector> &connector) const;
    std::optional<QString> statusNote(const Authorized::ConnectorRow &row) const;
    int identityAccounts() const;

    // Connecting in the browser; a reconnect names the account's connector.
    void connect(IntegrationProvider provider, const std::optional<Authorized::Connector> &connector = std::nullopt);
    void addAccount(IntegrationProvider provider);
    void disconnect(IntegrationProvider provider);
    void presentDisconnectConfirmation(IntegrationProvider provider, std::function<void()> onConfirm);
    void removeConnector(const Authorized::Connector &connector, std::optional<IntegrationProvider> product,
                         IntegrationProvider service);
    // The remove confirmation of one account of a multi-account row.
    void confirmAccountRemoval(const Authorized::ConnectorRow &row, const Authorized::ConnectorRowAccount &account);
    void setServerAutoExport(bool enabled, IntegrationProvider service, const Authorized::Connector &connector);
    void configureConnector(IntegrationProvider provider);

    // Destination settings and Slack settings sheets.
    void presentConnectorSettings(IntegrationProvider provider, const Authorized::Connector &connector);
    // One picker's choice of a sheet: none when nothing (or the placeholder) is selected.
    struct PickerSelection
    {
        Authorized::ConnectorPicker picker;
        std::optional<QString> id;
    };
    void saveConnectorSettings(IntegrationProvider provider, const Authorized::Connector &connector,
                               std::optional<bool> autoExport, const QList<PickerSelection> &selections);
    void presentSlackSettings(const Authorized::Connector &connector,
                              const std::optional<QList<SlackChannel>> &channels);
    struct SlackToggles
    {
        bool dmSelf = false;
        bool dmOwners = false;
        bool preMeetingBrief = false;
    };
    void saveSlackSettings(const Authorized::Connector &connector,
                           const std::optional<SlackChannel> &chosenChannel,
                           const SlackToggles &toggles);

    // Webhook.
    std::optional<Authorized::Connector> webhookConnector() const;
    void presentWebhookUrlPrompt();
    void handleWebhookUrl(const QString &typed);
    void handleWebhookSecret(const QString &typed);
    void presentWebhookConfiguration();
    struct WebhookChoices
    {
        bool sendAudio = true;
        bool sendTranscript = true;
        bool sendSummary = true;
        bool json = false;
        bool autoExport = true;
    };
    void saveWebhookConfiguration(const Authorized::ConnectorSettings &settings, const WebhookChoices &choices,
                                  bool startingAutoExport);

    // AI provider keys.
    void presentApiKeyPrompt(IntegrationProvider provider);
    void handleApiKeyInput(IntegrationProvider provider, const QString &typed);
    void confirmApiKeyRemoval(IntegrationProvider provider);

    // Craft.
    void presentCraftConnectAlert();
    void submitCraftLink(const QString &typed);
    void presentCraftDisconnect();
    void setCraftAutoExport(bool enabled);

    // Obsidian.
    void presentObsidianVaultPicker();
    void presentObsidianDisconnect();
    void setObsidianAutoExport(bool enabled);

    // The AI assistants' set-up page.
    QUrl assistantsSetupAddress() const;
    void openAssistantsSetup();

    // A configuration event of the page ("app_configuration", tab "integrations").
    void track(const char *info, Version introduced, analytics::UserAction action,
               std::optional<IntegrationProvider> provider, std::optional<QString> metadata = std::nullopt,
               analytics::AppConfig config = analytics::AppConfig::integration) const;

Q_SIGNALS:
    // The page's state or the connector list changed: the page draws again.
    void changed();

private:
    void setProcessing(IntegrationProvider provider, bool processing);
    void connectFinished(bool succeeded, IntegrationProvider provider);
    void integrationCompleted(const std::optional<IntegrationProvider> &provider);
    void connectorUpdateFailed(const CommonError &error, IntegrationProvider provider,
                               const Authorized::Connector &connector);
    void saveWebhookConnector(const Authorized::UpdateConnectorRequest &request);
    void failureToast(const CommonError &error, const QString &titleKey);
    void toast(Recordings::ToastStyle style, const QString &titleKey);
    void present(std::shared_ptr<Alert> alert);
    void messageAlert(const char *titleKey, const QString &message);

    QPointer<Profile::Model> m_profile;
    Environment m_environment;
    Category m_category = Category::all;
    QSet<IntegrationProvider> m_processing;
    bool m_slackChannelsLoading = false;
    QString m_webhookSetupUrl;
    bool m_obsidianActive = false;
    bool m_obsidianAutoExport = false;
    bool m_craftActive = false;
    bool m_craftAutoExport = true;
    bool m_craftResolving = false;
    std::optional<NotificationCenter::Observation> m_completionObservation;
};

} // namespace murvane::Integrations
