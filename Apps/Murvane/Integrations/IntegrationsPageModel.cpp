// The Integrations settings page's state and operations.
#include "Murvane/Integrations/IntegrationsPageModel.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/Integrations/AutoExport.h"
#include "Murvane/Integrations/CraftExport.h"
#include "Murvane/Integrations/ObsidianExport.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/UIKit/FileDialogFolder.h"

#include "MurvaneAPI/APIDecoder.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneAnalytics/UserProperties.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Json/EnumTable.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/Controls/Dropdown.h"
#include "MurvaneUI/Menus/MenuItem.h"
#include "MurvaneUI/Menus/MenuModel.h"

#include <QDir>
#include <QFileDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

namespace murvane::Integrations {

namespace IntegrationsPageModelParts {

using P = IntegrationProvider;

struct RowTexts
{
    P provider;
    const char *segment; // the provider's part of its message keys
    const char *logo;
};

// Indexed by the provider's case; the key segments are not always the raw values.
constexpr RowTexts rowTexts[] = {
        {P::notion, "notion", "notion-logo-16"},
        {P::craft, "craft", "craft-logo-16"},
        {P::obsidian, "obsidian", "obsidian-logo-16"},
        {P::miro, "miro", "miro-logo-16"},
        {P::atlassian_confluence, "confluence", "confluence-logo"},
        {P::google_drive, "googleDrive", "googledrive-logo32"},
        {P::google_docs, "googleDocs", "googledocs-logo"},
        {P::webhook, "webhook", "webhook-logo"},
        {P::slack, "slack", "slack-16"},
        {P::google_calendar, "googleCalendar", "googlecalendar-logo"},
        {P::microsoft_outlook, "outlook", "outlook-logo"},
        {P::apple_calendar, "apple_calendar", "apple-logo"},
        {P::asana, "asana", "asana-20"},
        {P::atlassian_jira, "jira", "jira-20"},
        {P::linear, "linear", "linear-logo-16"},
        {P::todoist, "todoist", "todoist-logo-16"},
        {P::clickup, "clickup", "clickup-logo-16"},
        {P::google_tasks, "googleTasks", "googletasks-logo"},
        {P::openai, "openai", "openai-logo16"},
        {P::perplexity, "perplexity", "perplexity-logo16"},
        {P::gemini, "gemini", "gemini-logo16"},
        {P::claude, "claude", "claude-logo16"},
        {P::elevenlabs, "elevenlabs", "elevenlabs-logo"},
        {P::mistral, "mistral", "mistral-logo"},
};

const RowTexts &texts(P provider)
{
    for (const RowTexts &entry : rowTexts) {
        if (entry.provider == provider)
            return entry;
    }
    return rowTexts[0];
}

const QList<AIKeyProvider> keyProviders = {
        {P::openai, "settings.integrations.ai.openai_prompt", "Get API key at OpenAI Platform",
         "https://platform.openai.com/api-keys", "sk-", 40},
        {P::perplexity, "settings.integrations.ai.perplexity_prompt", "Get API key at Perplexity",
         "https://www.perplexity.ai/settings/api", "pplx-", 25},
        {P::claude, "settings.integrations.ai.anthropic_prompt", "Get API key at Anthropic Console",
         "https://console.anthropic.com/settings/keys", "sk-ant-", 40},
        {P::gemini, "settings.integrations.ai.gemini_prompt", "Get API key at Google AI Studio",
         "https://aistudio.google.com/app/apikey", "", 20},
        {P::elevenlabs, "settings.integrations.ai.elevenlabs_prompt", "Get API key at ElevenLabs",
         "https://elevenlabs.io/app/settings/api-keys", "", 20},
        {P::mistral, "settings.integrations.ai.mistral_prompt", "Get API key at Mistral Console",
         "https://console.mistral.ai/api-keys", "", 20},
};

// The placeholders' prefixes of the providers whose rule asks for no prefix.
QString placeholderPrefix(P provider)
{
    switch (provider) {
    case P::gemini: return QStringLiteral("AIza");
    case P::elevenlabs: return QStringLiteral("sk_");
    case P::mistral: return QStringLiteral("ms-");
    default: return {};
    }
}

QString text(const char *key)
{
    return localized(QString::fromLatin1(key));
}

QString formatted(const char *key, const QString &argument)
{
    return localized(QString::fromLatin1(key)).arg(argument);
}

std::shared_ptr<MenuItem> plainItem(const QString &id, const QString &title)
{
    return MenuItem::create({.id = id, .title = title, .action = MenuItem::Execute{[] {}}});
}

const char *pickerKey(Authorized::ConnectorPicker picker)
{
    using CP = Authorized::ConnectorPicker;
    switch (picker) {
    case CP::project:
    case CP::jiraProject: return "settings.integrations.dropdown.project";
    case CP::team: return "settings.integrations.dropdown.team";
    case CP::workspace: return "settings.integrations.dropdown.workspace";
    case CP::space:
    case CP::confluenceSpace: return "settings.integrations.dropdown.space";
    case CP::list: return "settings.integrations.dropdown.list";
    case CP::jiraIssueType: return "settings.integrations.dropdown.issue_type";
    }
    return "settings.integrations.dropdown.project";
}

bool isOn(const std::shared_ptr<CheckboxModel> &checkbox)
{
    return checkbox && checkbox->state == Checkbox::State::on;
}

Checkbox::State state(bool on)
{
    return on ? Checkbox::State::on : Checkbox::State::off;
}

analytics::UserAction onOff(bool on)
{
    return on ? analytics::UserAction::enable : analytics::UserAction::disable;
}

// The selected id of a sheet's drop-down: none for no selection and for the placeholder.
std::optional<QString> selectedId(const std::shared_ptr<DropdownModel> &dropdown)
{
    if (!dropdown)
        return std::nullopt;
    const std::optional<QString> id = dropdown->selectedItemId();
    if (!id || *id == DropdownModel::noSelectionItemId)
        return std::nullopt;
    return id;
}

const QRegularExpression &spaceIdPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
            "(spaceId=|/d/)?([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})"));
    return pattern;
}

// One HEAD request; the address it ends on after redirects, or none.
void headFinalAddress(const QUrl &address, std::function<void(std::optional<QUrl>)> completion)
{
    auto *network = new QNetworkAccessManager;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60 * 1000);
    QNetworkReply *reply = network->head(request);
    QObject::connect(reply, &QNetworkReply::finished, network, [network, reply, completion] {
        std::optional<QUrl> final;
        if (reply->error() == QNetworkReply::NoError || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            final = reply->url();
        reply->deleteLater();
        network->deleteLater();
        completion(final);
    });
}

} // namespace IntegrationsPageModelParts

using namespace IntegrationsPageModelParts;

QString activeMessageKey(IntegrationProvider provider)
{
    return QStringLiteral("settings.integrations.%1.active_message").arg(QLatin1String(texts(provider).segment));
}

QString inactiveMessageKey(IntegrationProvider provider)
{
    return QStringLiteral("settings.integrations.%1.inactive_message").arg(QLatin1String(texts(provider).segment));
}

QString activeMessage(IntegrationProvider provider)
{
    return localized(activeMessageKey(provider));
}

QString inactiveMessage(IntegrationProvider provider)
{
    return localized(inactiveMessageKey(provider));
}

QString rowIconName(IntegrationProvider provider)
{
    return QString::fromLatin1(texts(provider).logo);
}

std::optional<QString> acceptedWebhookAddress(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (!trimmed.toLower().startsWith(QLatin1String("https://")))
        return std::nullopt;
    // The backend posts to it: a scheme alone ("https://") or a malformed address is no address.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> acceptedWebhookSecret(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (Graphemes::count(trimmed) < 10)
        return std::nullopt;
    return trimmed;
}

const AIKeyProvider *aiKeyProvider(IntegrationProvider provider)
{
    for (const AIKeyProvider &entry : keyProviders) {
        if (entry.provider == provider)
            return &entry;
    }
    return nullptr;
}

QString keyPlaceholder(const AIKeyProvider &provider)
{
    const QString prefix = *provider.prefix ? QString::fromLatin1(provider.prefix) : placeholderPrefix(provider.provider);
    return prefix + QStringLiteral("...");
}

bool isValidKey(const AIKeyProvider &provider, const QString &trimmedKey)
{
    if (trimmedKey.isEmpty() || !trimmedKey.startsWith(QLatin1String(provider.prefix)))
        return false;
    return Graphemes::count(trimmedKey) >= provider.minimumLength;
}

QString keyServiceName(IntegrationProvider provider)
{
    return provider == P::claude ? QStringLiteral("anthropic") : rawValue(provider);
}

QString shortenedKeyHint(const QString &hint)
{
    // Cut at character boundaries so no emoji or accent is split.
    const QList<qsizetype> boundaries = Graphemes::boundaries(hint);
    if (boundaries.size() - 1 < 51)
        return hint;
    const qsizetype head = boundaries.at(40);
    const qsizetype tail = boundaries.at(boundaries.size() - 1 - 5);
    return hint.left(head) + QStringLiteral("...") + hint.mid(tail);
}

std::optional<QString> craftSpaceIdInText(const QString &text)
{
    const QRegularExpression &pattern = spaceIdPattern();
    if (!pattern.isValid()) {
        Log::error("Invalid regex pattern", {.domain = Log::Domain::integrations});
        return std::nullopt;
    }
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2);
}

QString abbreviatedHomePath(const QString &path)
{
    const QString home = QDir::homePath();
    if (!home.isEmpty() && (path == home || path.startsWith(home + u'/')))
        return u'~' + path.mid(home.size());
    return path;
}

// ---- The page's model -----------------------------------------------------------------------------

QString IntegrationsPageModel::rawValue(Category category)
{
    switch (category) {
    case Category::all: return QStringLiteral("all");
    case Category::calendars: return QStringLiteral("calendars");
    case Category::exportNotes: return QStringLiteral("exportNotes");
    case Category::exportTasks: return QStringLiteral("exportTasks");
    case Category::aiModels: return QStringLiteral("aiModels");
    }
    return {};
}

QString IntegrationsPageModel::titleKey(Category category)
{
    switch (category) {
    case Category::all: return QStringLiteral("recordings.filter.all");
    case Category::calendars: return QStringLiteral("settings.integrations.category.calendars");
    case Category::exportNotes: return QStringLiteral("settings.integrations.category.export_notes");
    case Category::exportTasks: return QStringLiteral("settings.integrations.category.export_tasks");
    case Category::aiModels: return QStringLiteral("settings.integrations.category.ai_models_short");
    }
    return {};
}

const QList<IntegrationsPageModel::Category> &IntegrationsPageModel::categories()
{
    static const QList<Category> all{Category::all, Category::calendars, Category::exportNotes, Category::exportTasks,
                                     Category::aiModels};
    return all;
}

IntegrationsPageModel::IntegrationsPageModel(Profile::Model *profile, Environment environment, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_environment(std::move(environment))
{
    if (!m_environment.presentAlert) {
        // Over the window the page is in (the settings window, which may cover the main window
        // whole): the card and its dim over the main window behind it were out of sight, and
        // its keys went to the settings window.
        m_environment.presentAlert = [](std::shared_ptr<Alert> alert) {
            Scheduler::shared().schedule(0, [alert] { ApplicationManager::shared().presentAlert(alert); });
        };
    }
    if (!m_environment.toasts && profile)
        m_environment.toasts = profile->toasts();
    if (!m_environment.chooseVaultFolder) {
        m_environment.chooseVaultFolder = []() -> std::optional<QString> {
            QFileDialog dialog(nullptr, text("settings.integrations.obsidian.picker_message"));
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            dialog.setLabelText(QFileDialog::Accept, text("settings.integrations.obsidian.picker_prompt"));
            FileDialogFolder::follow(dialog);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return std::nullopt;
            return dialog.selectedFiles().constFirst();
        };
    }
    if (!m_environment.resolveFinalAddress)
        m_environment.resolveFinalAddress = headFinalAddress;
    if (!m_environment.openInBrowser)
        m_environment.openInBrowser = [](const QUrl &url) { return Workspace::shared().openUrl(url); };

    m_obsidianActive = obsidianVaultPath().has_value();
    m_obsidianAutoExport = RecordingExporter::autoExportToObsidian(m_environment.storage).value();
    m_craftActive = craftSpaceId().has_value();
    m_craftAutoExport = RecordingExporter::autoExportToCraft(m_environment.storage).value();

    if (profile) {
        QObject::connect(profile, &Profile::Model::connectorsChanged, this, &IntegrationsPageModel::changed);
        QObject::connect(profile, &Profile::Model::connectorsLoadedChanged, this, &IntegrationsPageModel::changed);
    }
    QPointer<IntegrationsPageModel> self(this);
    m_completionObservation = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("integrationCompleted"), nullptr, this, [self](const Notification &notification) {
                if (!self)
                    return;
                const QVariant name = notification.userInfo.value(QStringLiteral("provider"));
                std::optional<IntegrationProvider> provider;
                if (name.typeId() == QMetaType::QString)
                    provider = fromRaw<IntegrationProvider>(name.toString());
                self->integrationCompleted(provider);
            });
}

IntegrationsPageModel::~IntegrationsPageModel() = default;

void IntegrationsPageModel::setSelectedCategory(Category category)
{
    if (m_category == category)
        return;
    m_category = category;
    Q_EMIT changed();
}

bool IntegrationsPageModel::isProcessing(IntegrationProvider provider) const
{
    return m_processing.contains(provider) || (provider == P::slack && m_slackChannelsLoading);
}

void IntegrationsPageModel::setProcessing(IntegrationProvider provider, bool processing)
{
    if (processing)
        m_processing.insert(provider);
    else
        m_processing.remove(provider);
    Q_EMIT changed();
}

std::optional<QString> IntegrationsPageModel::craftSpaceId() const
{
    std::optional<QString> id = craftToken(m_environment.storage).value();
    if (id && id->isEmpty())
        return std::nullopt;
    return id;
}

std::optional<QString> IntegrationsPageModel::obsidianVaultPath() const
{
    std::optional<QString> path = Integrations::obsidianVaultPath(m_environment.storage).value();
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

void IntegrationsPageModel::appeared()
{
    if (m_profile)
        m_profile->refreshConnectors();
    m_craftActive = craftSpaceId().has_value();
    Q_EMIT changed();
}

bool IntegrationsPageModel::connectorsLoaded() const
{
    return m_profile && m_profile->connectorsLoaded();
}

QList<Authorized::Connector> IntegrationsPageModel::connectors() const
{
    return m_profile ? m_profile->connectors() : QList<Authorized::Connector>();
}

std::optional<Authorized::ConnectorRow> IntegrationsPageModel::connectorRow(IntegrationProvider provider) const
{
    if (!connectorsLoaded())
        return std::nullopt;
    return Authorized::ConnectorRow::make(provider, connectors());
}

bool IntegrationsPageModel::hasConnectorSettings(IntegrationProvider provider,
                                                 const std::optional<Authorized::Connector> &connector) const
{
    if (provider == P::slack)
        return true;
    if (connector) {
        const std::optional<Authorized::ConnectorFeature> feature = connector->feature(provider);
        if (feature && feature->autoExport)
            return true;
    }
    return !Authorized::pickers(provider).isEmpty();
}

std::optional<QString> IntegrationsPageModel::statusNote(const Authorized::ConnectorRow &row) const
{
    if (row.reconnect && !row.connected) {
        if (row.authError)
            return formatted("settings.integrations.reconnect_reason", row.authError->message);
        return text("settings.integrations.reconnect_needed");
    }
    if (row.lastError)
        return formatted("settings.integrations.last_error", row.lastError->message);
    return std::nullopt;
}

int IntegrationsPageModel::identityAccounts() const
{
    return Authorized::Connector::googleAndMicrosoft(connectors());
}

void IntegrationsPageModel::track(const char *info, Version introduced, analytics::UserAction action,
                                  std::optional<IntegrationProvider> provider, std::optional<QString> metadata,
                                  analytics::AppConfig config) const
{
    analytics::AppConfiguration input{.meta = analytics::Meta{QString::fromLatin1(info), std::move(introduced)}};
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::integrations;
    input.action = action;
    input.appConfig = config;
    input.provider = provider;
    input.metadata = std::move(metadata);
    std::optional<TrackableMurvaneUser> user;
    if (m_profile) {
        user.emplace(m_profile->user());
        input.user = &*user;
    }
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

void IntegrationsPageModel::present(std::shared_ptr<Alert> alert)
{
    if (m_environment.presentAlert)
        m_environment.presentAlert(std::move(alert));
}

void IntegrationsPageModel::messageAlert(const char *titleKey, const QString &message)
{
    present(std::make_shared<Alert>(Alert::Options{
            .title = text(titleKey),
            .message = message,
            .dismissAction = Alert::Action::defaultAction(text("app.action.ok"), KeyCombination::returnKey(), {})}));
}

void IntegrationsPageModel::toast(Recordings::ToastStyle style, const QString &titleKey)
{
    if (m_environment.toasts)
        m_environment.toasts->showToast(style, localized(titleKey), std::nullopt);
}

void IntegrationsPageModel::failureToast(const CommonError &error, const QString &titleKey)
{
    if (m_environment.toasts)
        m_environment.toasts->presentFailureToast(error, localized(titleKey), std::nullopt);
}

// ---- Connecting in the browser --------------------------------------------------------------------

void IntegrationsPageModel::connect(IntegrationProvider provider, const std::optional<Authorized::Connector> &connector)
{
    track(connector ? "Reconnect Account" : "Connect Integration", Version(4, 0, 0), analytics::UserAction::submit,
          provider);
    setProcessing(provider, true);
    std::optional<QString> loginHint;
    if (connector && connector->account)
        loginHint = connector->account->email;
    if (!m_profile) {
        connectFinished(false, provider);
        return;
    }
    QPointer<IntegrationsPageModel> self(this);
    m_profile->connectIntegration(provider, loginHint, [self, provider](bool succeeded) {
        if (self)
            self->connectFinished(succeeded, provider);
    });
}

void IntegrationsPageModel::connectFinished(bool succeeded, IntegrationProvider provider)
{
    // Also the end of a wait that timed out or that a newer connect replaced: the row stops
    // spinning and says the connection did not happen.
    setProcessing(provider, false);
    if (!succeeded)
        toast(Recordings::ToastStyle::failure, QStringLiteral("toast.integration.connect_failed"));
}

void IntegrationsPageModel::integrationCompleted(const std::optional<IntegrationProvider> &provider)
{
    if (provider) {
        m_processing.remove(*provider);
        track("Integration Connected", Version(3, 3, 1), analytics::UserAction::enable, provider);
    } else {
        m_processing.clear();
    }
    Q_EMIT changed();
    QPointer<IntegrationsPageModel> self(this);
    DispatchQueue::runOnMain(0.15, [self, provider] {
        if (!self || !self->m_profile)
            return;
        // "Connected" only once the reloaded list says the named tool is connected: a link from
        // another page, or a flow that failed on the provider's side, is not a connection.
        self->m_profile->reloadConnectors([self, provider](const Result<Authorized::ConnectorsResponse> &result) {
            if (!self)
                return;
            const bool connected =
                    result && provider && Authorized::ConnectorRow::isConnected(*provider, result->connectors);
            self->toast(connected ? Recordings::ToastStyle::success : Recordings::ToastStyle::failure,
                        connected ? QStringLiteral("settings.integrations.connected")
                                  : QStringLiteral("toast.integration.connect_failed"));
        });
    });
}

void IntegrationsPageModel::addAccount(IntegrationProvider provider)
{
    track("Add Account", Version(4, 0, 0), analytics::UserAction::open, provider, QString::number(identityAccounts()));
    connect(provider);
}

// ---- Removal, disconnection, automatic export ------------------------------------------------------

void IntegrationsPageModel::disconnect(IntegrationProvider provider)
{
    const std::optional<Authorized::ConnectorRow> row = connectorRow(provider);
    const std::optional<Authorized::Connector> connector = row ? row->connector() : std::nullopt;
    if (!connector)
        return;
    QPointer<IntegrationsPageModel> self(this);
    presentDisconnectConfirmation(provider, [self, provider, connector = *connector] {
        if (!self)
            return;
        self->track("Disconnect Integration", Version(3, 3, 1), analytics::UserAction::disable, provider);
        self->removeConnector(connector, std::nullopt, provider);
    });
}

void IntegrationsPageModel::presentDisconnectConfirmation(IntegrationProvider provider, std::function<void()> onConfirm)
{
    const QString name = displayName(provider);
    present(std::make_shared<Alert>(Alert::Options{
            .title = formatted("settings.integrations.disconnect.title", name),
            .message = formatted("settings.integrations.disconnect.message", name),
            .primaryAction = Alert::Action::destructive(text("settings.integrations.disconnect.confirm"),
                                                        KeyCombination::returnKey(),
                                                        [onConfirm] { DispatchQueue::runOnMain(0, onConfirm); }),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})}));
}

void IntegrationsPageModel::removeConnector(const Authorized::Connector &connector,
                                            std::optional<IntegrationProvider> product, IntegrationProvider service)
{
    const bool identity = connector.isMultiAccount();
    if (!product && identity)
        track("Remove Account", Version(4, 0, 0), analytics::UserAction::disable, service,
              QString::number(identityAccounts() - 1));
    else if (product)
        track("Remove Account Product", Version(4, 0, 0), analytics::UserAction::disable, service);
    const bool reloadCalendars = identity && (!product || *product == P::google_calendar);
    setProcessing(service, true);
    if (!m_profile) {
        setProcessing(service, false);
        return;
    }
    QPointer<IntegrationsPageModel> self(this);
    m_profile->removeConnectorFeature(
            connector.id, product, [self, service, reloadCalendars](const Result<Authorized::ConnectorsResponse> &result) {
                if (!self)
                    return;
                self->setProcessing(service, false);
                if (!result) {
                    self->failureToast(result.error(), QStringLiteral("toast.integration.disconnect_failed"));
                    return;
                }
                if (reloadCalendars && self->m_environment.reloadCalendars)
                    self->m_environment.reloadCalendars();
            });
}

void IntegrationsPageModel::confirmAccountRemoval(const Authorized::ConnectorRow &row,
                                                  const Authorized::ConnectorRowAccount &account)
{
    const std::optional<Authorized::ConnectorRow::Removal> removal = row.removal(account);
    if (!removal)
        return;
    const Authorized::Connector &connector = account.connector;
    QString label = text("settings.integrations.accounts.fallback");
    if (connector.account && connector.account->email && !connector.account->email->isEmpty())
        label = *connector.account->email;
    else if (connector.account && connector.account->name && !connector.account->name->isEmpty())
        label = *connector.account->name;
    QString title;
    QString message;
    std::optional<IntegrationProvider> product;
    if (removal->kind == Authorized::ConnectorRow::Removal::Kind::account) {
        title = formatted("settings.integrations.accounts.remove.title", label);
        message = text(connector.provider == u"google" ? "settings.integrations.accounts.remove.google"
                                                       : "settings.integrations.accounts.remove.microsoft");
    } else {
        product = removal->service;
        const QString productName = displayName(*removal->service);
        title = localized(QStringLiteral("settings.integrations.accounts.remove_product.title")).arg(productName, label);
        message = formatted("settings.integrations.accounts.remove_product.google", productName);
    }
    QPointer<IntegrationsPageModel> self(this);
    const IntegrationProvider service = row.service;
    present(std::make_shared<Alert>(Alert::Options{
            .title = title,
            .message = message,
            .primaryAction = Alert::Action::destructive(text("settings.integrations.accounts.remove"),
                                                        KeyCombination::returnKey(),
                                                        [self, connector, product, service] {
                                                            DispatchQueue::runOnMain(0, [self, connector, product, service] {
                                                                if (self)
                                                                    self->removeConnector(connector, product, service);
                                                            });
                                                        }),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})}));
}

void IntegrationsPageModel::setServerAutoExport(bool enabled, IntegrationProvider service,
                                                const Authorized::Connector &connector)
{
    if (!m_profile)
        return;
    QPointer<IntegrationsPageModel> self(this);
    m_profile->updateConnector(connector.id, Authorized::UpdateConnectorRequest::autoExport(service, enabled),
                               [self, service, connector](const Result<Authorized::ConnectorsResponse> &result) {
                                   if (self && !result)
                                       self->connectorUpdateFailed(result.error(), service, connector);
                               });
    track("Toggle Server Auto-Export", Version(3, 3, 1), onOff(enabled), service, QStringLiteral("auto_export"));
}

void IntegrationsPageModel::connectorUpdateFailed(const CommonError &error, IntegrationProvider provider,
                                                  const Authorized::Connector &connector)
{
    // The backend asks for the access to be granted again: the browser flow for that account.
    const auto server = error.underlyingErrorOfType<ServerError::ErrorObject>();
    if (server && server->reason == ServerError::ErrorObject::Reason::needsConsent) {
        connect(provider, connector);
        return;
    }
    failureToast(error, QStringLiteral("toast.settings.save_failed"));
}

// ---- The configure action and the settings sheets ------------------------------------------------

void IntegrationsPageModel::configureConnector(IntegrationProvider provider)
{
    const std::optional<Authorized::ConnectorRow> row = connectorRow(provider);
    const std::optional<Authorized::Connector> connector = row ? row->connector() : std::nullopt;
    if (!connector || !m_profile)
        return;
    QPointer<IntegrationsPageModel> self(this);
    if (provider == P::slack) {
        if (m_slackChannelsLoading)
            return;
        m_slackChannelsLoading = true;
        Q_EMIT changed();
        m_profile->fetchSlackChannels([self, connector = *connector](const Result<Authorized::SlackChannelsResponse> &result) {
            if (!self)
                return;
            self->m_slackChannelsLoading = false;
            Q_EMIT self->changed();
            self->presentSlackSettings(connector, result ? std::optional(result->channels) : std::nullopt);
        });
        return;
    }
    if (Authorized::pickers(provider).isEmpty()) {
        presentConnectorSettings(provider, *connector);
        return;
    }
    setProcessing(provider, true);
    m_profile->refreshConnector(connector->id, [self, provider, fallback = *connector](
                                                       const Result<Authorized::ConnectorsResponse> &result) {
        if (!self)
            return;
        self->setProcessing(provider, false);
        if (!result)
            self->toast(Recordings::ToastStyle::failure, QStringLiteral("settings.integrations.refresh_failed"));
        const std::optional<Authorized::ConnectorRow> row = self->connectorRow(provider);
        const std::optional<Authorized::Connector> fresh = row ? row->connector() : std::nullopt;
        self->presentConnectorSettings(provider, fresh.value_or(fallback));
    });
}

void IntegrationsPageModel::presentConnectorSettings(IntegrationProvider provider, const Authorized::Connector &connector)
{
    std::shared_ptr<CheckboxModel> autoExportBox;
    const std::optional<Authorized::ConnectorFeature> feature = connector.feature(provider);
    if (feature && feature->autoExport)
        autoExportBox = std::make_shared<CheckboxModel>(text("settings.integrations.auto_export"), state(*feature->autoExport));
    QList<Alert::DropdownItem> dropdowns;
    QList<Authorized::ConnectorPicker> shownPickers;
    for (Authorized::ConnectorPicker picker : Authorized::pickers(provider)) {
        const std::optional<Authorized::ConnectorPick> pick = connector.settings.pick(picker);
        if (!pick || pick->choices.isEmpty())
            continue;
        QList<std::shared_ptr<MenuItem>> items;
        for (const Authorized::ConnectorChoice &choice : pick->choices)
            items.append(plainItem(choice.id, choice.name));
        auto menu = MenuModel::create(items);
        std::shared_ptr<DropdownModel> dropdown;
        if (pick->value)
            dropdown = std::make_shared<DropdownModel>(menu, menu->itemWithId(*pick->value));
        else
            dropdown = std::make_shared<DropdownModel>(menu, nullptr,
                                                       DropdownModel::NoSelectionItem{text(pickerKey(picker)), std::nullopt, {}});
        dropdowns.append({text(pickerKey(picker)), dropdown});
        shownPickers.append(picker);
    }
    if (!autoExportBox && dropdowns.isEmpty())
        return;
    QList<std::shared_ptr<CheckboxModel>> checkboxes;
    if (autoExportBox)
        checkboxes.append(autoExportBox);
    QPointer<IntegrationsPageModel> self(this);
    auto save = [self, provider, connector, autoExportBox, dropdowns, shownPickers] {
        DispatchQueue::runOnMain(0, [self, provider, connector, autoExportBox, dropdowns, shownPickers] {
            if (!self)
                return;
            QList<PickerSelection> selections;
            for (qsizetype i = 0; i < dropdowns.size(); ++i)
                selections.append({shownPickers.at(i), selectedId(dropdowns.at(i).dropdownModel)});
            self->saveConnectorSettings(provider, connector,
                                        autoExportBox ? std::optional(isOn(autoExportBox)) : std::nullopt, selections);
        });
    };
    present(std::make_shared<Alert>(Alert::Options{
            .title = displayName(provider),
            .checkboxModels = checkboxes,
            .dropdowns = dropdowns,
            .primaryAction = Alert::Action::defaultAction(text("app.action.save"), KeyCombination::returnKey(), save),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})}));
}

void IntegrationsPageModel::saveConnectorSettings(IntegrationProvider provider, const Authorized::Connector &connector,
                                                  std::optional<bool> autoExport, const QList<PickerSelection> &selections)
{
    Authorized::UpdateConnectorRequest::SettingsChange change;
    QList<Authorized::ConnectorPicker> changed;
    for (const PickerSelection &selection : selections) {
        if (!selection.id)
            continue;
        const std::optional<Authorized::ConnectorPick> pick = connector.settings.pick(selection.picker);
        if (pick && pick->value && *pick->value == *selection.id)
            continue;
        change.setValue(selection.id, selection.picker);
        changed.append(selection.picker);
    }
    Authorized::UpdateConnectorRequest request;
    if (autoExport) {
        const std::optional<Authorized::ConnectorFeature> feature = connector.feature(provider);
        if (!(feature && feature->autoExport && *feature->autoExport == *autoExport))
            request.features = std::map<QString, Authorized::UpdateConnectorRequest::FeatureChange>{
                    {murvane::rawValue(provider), {*autoExport}}};
    }
    if (!changed.isEmpty())
        request.settings = change;
    if (!request.features && !request.settings)
        return;
    if (m_profile) {
        QPointer<IntegrationsPageModel> self(this);
        m_profile->updateConnector(connector.id, request,
                                   [self, provider, connector](const Result<Authorized::ConnectorsResponse> &result) {
                                       if (self && !result)
                                           self->connectorUpdateFailed(result.error(), provider, connector);
                                   });
    }
    if (request.features)
        track("Toggle Server Auto-Export", Version(3, 3, 1), onOff(*autoExport), provider, QStringLiteral("auto_export"));
    for (Authorized::ConnectorPicker picker : changed)
        track("Set Export Destination", Version(4, 0, 0), analytics::UserAction::submit, provider, murvane::rawValue(picker));
}

void IntegrationsPageModel::presentSlackSettings(const Authorized::Connector &connector,
                                                 const std::optional<QList<SlackChannel>> &channels)
{
    const Authorized::ConnectorSettings &settings = connector.settings;
    const QList<SlackChannel> list =
            SlackChannel::options(channels.value_or(QList<SlackChannel>()), settings.defaultChannel);
    std::shared_ptr<DropdownModel> dropdown;
    if (!list.isEmpty()) {
        QList<std::shared_ptr<MenuItem>> items;
        for (const SlackChannel &channel : list)
            items.append(plainItem(channel.id, u'#' + channel.name));
        auto menu = MenuModel::create(items);
        if (settings.defaultChannel)
            dropdown = std::make_shared<DropdownModel>(menu, menu->itemWithId(settings.defaultChannel->id));
        else
            dropdown = std::make_shared<DropdownModel>(
                    menu, nullptr,
                    DropdownModel::NoSelectionItem{text("settings.integrations.slack.pick_channel"), std::nullopt, {}});
    }
    QStringList lines;
    if (connector.account && connector.account->name && !connector.account->name->isEmpty())
        lines << formatted("settings.integrations.slack.workspace", *connector.account->name);
    lines << text(channels ? "settings.integrations.slack.config_message" : "settings.integrations.slack.channels_failed");
    const auto dmSelf = std::make_shared<CheckboxModel>(text("settings.integrations.slack.dm_self"),
                                                        state(settings.dmSelf.value_or(false)));
    const auto dmOwners = std::make_shared<CheckboxModel>(text("settings.integrations.slack.dm_owners"),
                                                          state(settings.dmOwners.value_or(false)));
    const auto brief = std::make_shared<CheckboxModel>(text("settings.integrations.slack.pre_meeting_brief"),
                                                       state(settings.preMeetingBrief.value_or(false)));
    QPointer<IntegrationsPageModel> self(this);
    auto save = [self, connector, list, dropdown, dmSelf, dmOwners, brief] {
        DispatchQueue::runOnMain(0, [self, connector, list, dropdown, dmSelf, dmOwners, brief] {
            if (!self)
                return;
            std::optional<SlackChannel> chosen;
            if (const std::optional<QString> id = selectedId(dropdown)) {
                for (const SlackChannel &channel : list) {
                    if (channel.id == *id) {
                        chosen = channel;
                        break;
                    }
                }
            }
            self->saveSlackSettings(connector, chosen, {isOn(dmSelf), isOn(dmOwners), isOn(brief)});
        });
    };
    std::optional<QList<Alert::DropdownItem>> dropdowns;
    if (dropdown)
        dropdowns = QList<Alert::DropdownItem>{{text("settings.integrations.slack.default_channel"), dropdown}};
    present(std::make_shared<Alert>(Alert::Options{
            .title = QStringLiteral("Slack"),
            .message = lines.join(QStringLiteral("\n\n")),
            .checkboxModels = {dmSelf, dmOwners, brief},
            .dropdowns = dropdowns,
            .primaryAction = Alert::Action::defaultAction(text("app.action.save"), KeyCombination::returnKey(), save),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})}));
}

void IntegrationsPageModel::saveSlackSettings(const Authorized::Connector &connector,
                                              const std::optional<SlackChannel> &chosenChannel, const SlackToggles &toggles)
{
    const Authorized::ConnectorSettings &settings = connector.settings;
    std::optional<SlackChannel> channel = chosenChannel;
    if (channel && settings.defaultChannel && *settings.defaultChannel == *channel)
        channel.reset();
    struct Toggle
    {
        const char *key;
        bool before;
        bool after;
    };
    const Toggle all[] = {{"dm_self", settings.dmSelf.value_or(false), toggles.dmSelf},
                          {"dm_owners", settings.dmOwners.value_or(false), toggles.dmOwners},
                          {"pre_meeting_brief", settings.preMeetingBrief.value_or(false), toggles.preMeetingBrief}};
    QList<Toggle> changed;
    for (const Toggle &toggle : all) {
        if (toggle.before != toggle.after)
            changed.append(toggle);
    }
    if (!channel && changed.isEmpty())
        return;
    const Authorized::UpdateConnectorRequest request =
            Authorized::UpdateConnectorRequest::settingsChange([&](Authorized::UpdateConnectorRequest::SettingsChange &change) {
                change.defaultChannel = channel;
                for (const Toggle &toggle : changed) {
                    if (qstrcmp(toggle.key, "dm_self") == 0)
                        change.dmSelf = toggle.after;
                    else if (qstrcmp(toggle.key, "dm_owners") == 0)
                        change.dmOwners = toggle.after;
                    else
                        change.preMeetingBrief = toggle.after;
                }
            });
    if (m_profile) {
        QPointer<IntegrationsPageModel> self(this);
        m_profile->updateConnector(connector.id, request, [self](const Result<Authorized::ConnectorsResponse> &result) {
            if (self && !result)
                self->failureToast(result.error(), QStringLiteral("toast.settings.save_failed"));
        });
    }
    if (channel)
        track("Set Slack Default Channel", Version(3, 5, 3), analytics::UserAction::submit, P::slack,
              QStringLiteral("default_channel"));
    for (const Toggle &toggle : changed)
        track("Toggle Slack Setting", Version(3, 5, 3), onOff(toggle.after), P::slack, QString::fromLatin1(toggle.key));
}

// ---- Webhook ---------------------------------------------------------------------------------------

std::optional<Authorized::Connector> IntegrationsPageModel::webhookConnector() const
{
    const std::optional<Authorized::ConnectorRow> row = connectorRow(P::webhook);
    return row ? row->connector() : std::nullopt;
}

void IntegrationsPageModel::presentWebhookUrlPrompt()
{
    QPointer<IntegrationsPageModel> self(this);
    present(std::make_shared<Alert>(Alert::Options{
            .title = QStringLiteral("Webhook"),
            .message = text("settings.integrations.webhook.url_prompt"),
            .textViewModel = Alert::TextViewModel{QStringLiteral("https://...")},
            .primaryAction = Alert::Action::submit(text("app.action.continue"), KeyCombination::returnKey(),
                                                   [self](const QString &typed) {
                                                       DispatchQueue::runOnMain(0, [self, typed] {
                                                           if (self)
                                                               self->handleWebhookUrl(typed);
                                                       });
                                                   }),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})}));
}

void IntegrationsPageModel::handleWebhookUrl(const QString &typed)
{
    const std::optional<QString> address = acceptedWebhookAddress(typed);
    if (!address) {
        messageAlert("settings.integrations.webhook.invalid_url", text("settings.integrations.webhook.invalid_url.message"));
        return;
    }
    m_webhookSetupUrl = *address;
    QPointer<IntegrationsPageModel> self(this);
    present(std::make_shared<Alert>(Alert::Options{
            .title = text("settings.integrations.webhook.secret_title"),
            .message = text("settings.integrations.webhook.secret_prompt"),
            // The secret is typed into a field that shows dots, never the text.
            .textViewModel = Alert::TextViewModel{text("settings.integrations.webhook.secret_placeholder"), true},
            .primaryAction = Alert::Action::submit(text("app.action.connect"), KeyCombination::returnKey(),
                                                   [self](const QString &typed) {
                                                       DispatchQueue::runOnMain(0, [self, typed] {
                                                           if (self)
                                                               self->handleWebhookSecret(typed);
                                                       });
                                                   }),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})}));
}

void IntegrationsPageModel::handleWebhookSecret(const QString &typed)
{
    const std::optional<QString> secret = acceptedWebhookSecret(typed);
    if (!secret) {
        messageAlert("settings.integrations.webhook.invalid_secret",
                     text("settings.integrations.webhook.invalid_secret.message"));
        return;
    }
    const QString url = m_webhookSetupUrl;
    saveWebhookConnector(Authorized::UpdateConnectorRequest::settingsChange(
            [&](Authorized::UpdateConnectorRequest::SettingsChange &change) {
                change.url = url;
                change.secret = *secret;
                change.sendAudio = true;
                change.sendTranscript = true;
                change.sendSummary = true;
                change.format = QStringLiteral("multipart");
            }));
    track("Connect Webhook", Version(3, 0, 0), analytics::UserAction::enable, P::webhook);
}

void IntegrationsPageModel::presentWebhookConfiguration()
{
    const std::optional<Authorized::Connector> connector = webhookConnector();
    if (!connector)
        return;
    const Authorized::ConnectorSettings settings = connector->settings;
    const std::optional<Authorized::ConnectorFeature> feature = connector->feature(P::webhook);
    const bool startingAutoExport = !feature || feature->autoExport.value_or(true);
    QList<std::shared_ptr<CheckboxModel>> boxes{
            std::make_shared<CheckboxModel>(text("settings.integrations.webhook.toggle_audio"),
                                            state(settings.sendAudio.value_or(true))),
            std::make_shared<CheckboxModel>(text("settings.integrations.webhook.toggle_transcript"),
                                            state(settings.sendTranscript.value_or(true))),
            std::make_shared<CheckboxModel>(text("settings.integrations.webhook.toggle_summary"),
                                            state(settings.sendSummary.value_or(true))),
            std::make_shared<CheckboxModel>(text("settings.integrations.webhook.toggle_json_format"),
                                            state(settings.format == QStringLiteral("json"))),
            std::make_shared<CheckboxModel>(text("settings.integrations.auto_export"), state(startingAutoExport))};
    QPointer<IntegrationsPageModel> self(this);
    auto save = [self, settings, boxes, startingAutoExport] {
        DispatchQueue::runOnMain(0, [self, settings, boxes, startingAutoExport] {
            if (self)
                self->saveWebhookConfiguration(settings,
                                               {isOn(boxes.at(0)), isOn(boxes.at(1)), isOn(boxes.at(2)), isOn(boxes.at(3)),
                                                isOn(boxes.at(4))},
                                               startingAutoExport);
        });
    };
    present(std::make_shared<Alert>(Alert::Options{
            .title = text("settings.integrations.webhook.config_title"),
            .message = text("settings.integrations.webhook.config_message"),
            .checkboxModels = boxes,
            .primaryAction = Alert::Action::defaultAction(text("app.action.save"), KeyCombination::returnKey(), save),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})}));
}

void IntegrationsPageModel::saveWebhookConfiguration(const Authorized::ConnectorSettings &settings,
                                                     const WebhookChoices &choices, bool startingAutoExport)
{
    Authorized::UpdateConnectorRequest request = Authorized::UpdateConnectorRequest::settingsChange(
            [&](Authorized::UpdateConnectorRequest::SettingsChange &change) {
                change.url = settings.url;
                change.sendAudio = choices.sendAudio;
                change.sendTranscript = choices.sendTranscript;
                change.sendSummary = choices.sendSummary;
                change.format = choices.json ? QStringLiteral("json") : QStringLiteral("multipart");
            });
    if (choices.autoExport != startingAutoExport)
        request.features = std::map<QString, Authorized::UpdateConnectorRequest::FeatureChange>{
                {QStringLiteral("webhook"), {choices.autoExport}}};
    saveWebhookConnector(request);
}

void IntegrationsPageModel::saveWebhookConnector(const Authorized::UpdateConnectorRequest &request)
{
    setProcessing(P::webhook, true);
    if (!m_profile) {
        setProcessing(P::webhook, false);
        return;
    }
    QPointer<IntegrationsPageModel> self(this);
    m_profile->updateConnector(QStringLiteral("webhook"), request,
                               [self](const Result<Authorized::ConnectorsResponse> &result) {
                                   if (!self)
                                       return;
                                   self->setProcessing(P::webhook, false);
                                   if (!result)
                                       self->failureToast(result.error(), QStringLiteral("toast.settings.save_failed"));
                               });
}

// ---- AI provider keys ------------------------------------------------------------------------------

void IntegrationsPageModel::presentApiKeyPrompt(IntegrationProvider provider)
{
    const AIKeyProvider *entry = aiKeyProvider(provider);
    if (!entry)
        return;
    QPointer<IntegrationsPageModel> self(this);
    present(std::make_shared<Alert>(Alert::Options{
            .title = displayName(provider),
            .message = text(entry->promptKey),
            // A key is a secret: the field echoes dots.
            .textViewModel = Alert::TextViewModel{keyPlaceholder(*entry), true},
            .link = Alert::LinkModel{QString::fromLatin1(entry->linkTitle), QUrl(QString::fromLatin1(entry->linkAddress)),
                                     std::nullopt},
            .primaryAction = Alert::Action::submit(text("app.action.save"), KeyCombination::returnKey(),
                                                   [self, provider](const QString &typed) {
                                                       if (self)
                                                           self->handleApiKeyInput(provider, typed);
                                                   }),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})}));
}

void IntegrationsPageModel::handleApiKeyInput(IntegrationProvider provider, const QString &typed)
{
    const AIKeyProvider *entry = aiKeyProvider(provider);
    if (!entry)
        return;
    const QString key = typed.trimmed();
    QPointer<IntegrationsPageModel> self(this);
    if (!isValidKey(*entry, key)) {
        DispatchQueue::runOnMain(0, [self, provider] {
            if (self)
                self->messageAlert("settings.integrations.invalid_token",
                                   formatted("settings.integrations.invalid_token.message", displayName(provider)));
        });
        return;
    }
    DispatchQueue::runOnMain(0, [self, provider, key] {
        if (!self || !self->m_profile)
            return;
        self->setProcessing(provider, true);
        self->m_profile->updateConnector(
                keyServiceName(provider),
                Authorized::UpdateConnectorRequest::settingsChange(
                        [&](Authorized::UpdateConnectorRequest::SettingsChange &change) { change.key = key; }),
                [self, provider](const Result<Authorized::ConnectorsResponse> &result) {
                    if (!self)
                        return;
                    self->setProcessing(provider, false);
                    if (!result)
                        self->failureToast(result.error(), QStringLiteral("toast.settings.save_failed"));
                    else
                        self->toast(Recordings::ToastStyle::success, QStringLiteral("toast.integration.key_saved"));
                });
        self->track("Save BYOK Token", Version(3, 3, 1), analytics::UserAction::submit, provider);
    });
}

void IntegrationsPageModel::confirmApiKeyRemoval(IntegrationProvider provider)
{
    QPointer<IntegrationsPageModel> self(this);
    presentDisconnectConfirmation(provider, [self, provider] {
        if (!self)
            return;
        const std::optional<Authorized::ConnectorRow> row = self->connectorRow(provider);
        if (const std::optional<Authorized::Connector> connector = row ? row->connector() : std::nullopt)
            self->removeConnector(*connector, std::nullopt, provider);
        self->track("Disconnect BYOK Token", Version(3, 3, 1), analytics::UserAction::disable, provider);
    });
}

// ---- Craft -----------------------------------------------------------------------------------------

void IntegrationsPageModel::presentCraftConnectAlert()
{
    QPointer<IntegrationsPageModel> self(this);
    present(std::make_shared<Alert>(Alert::Options{
            .title = QStringLiteral("Craft"),
            .message = text("settings.integrations.craft.message"),
            .textViewModel = Alert::TextViewModel{text("settings.integrations.craft.placeholder")},
            .primaryAction = Alert::Action::submit(text("app.action.save"), KeyCombination::returnKey(),
                                                   [self](const QString &typed) {
                                                       if (self)
                                                           self->submitCraftLink(typed);
                                                   }),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})}));
}

void IntegrationsPageModel::submitCraftLink(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return;
    m_craftResolving = true;
    Q_EMIT changed();
    QPointer<IntegrationsPageModel> self(this);
    auto finish = [self](std::optional<QString> spaceId) {
        DispatchQueue::runOnMain(0, [self, spaceId] {
            if (!self)
                return;
            self->m_craftResolving = false;
            if (spaceId) {
                craftToken(self->m_environment.storage).setValue(*spaceId);
                self->m_craftActive = true;
                self->toast(Recordings::ToastStyle::success, QStringLiteral("settings.integrations.craft.connected"));
                self->track("Connect Craft", Version(3, 0, 0), analytics::UserAction::submit, P::craft);
            } else {
                self->messageAlert("settings.integrations.invalid_token",
                                   text("settings.integrations.craft.invalid_url"));
            }
            Q_EMIT self->changed();
        });
    };
    if (const std::optional<QString> id = craftSpaceIdInText(trimmed)) {
        finish(id);
        return;
    }
    // A short share link: the address it leads to names the space. Only web links are followed.
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty()) {
        Log::debug("Invalid URL for Craft space ID extraction", {.domain = Log::Domain::integrations});
        finish(std::nullopt);
        return;
    }
    m_environment.resolveFinalAddress(url, [finish](std::optional<QUrl> final) {
        finish(final ? craftSpaceIdInText(final->toString()) : std::nullopt);
    });
}

void IntegrationsPageModel::presentCraftDisconnect()
{
    QPointer<IntegrationsPageModel> self(this);
    presentDisconnectConfirmation(P::craft, [self] {
        if (!self)
            return;
        craftToken(self->m_environment.storage).setValue(std::nullopt);
        self->m_craftActive = false;
        self->track("Disconnect Craft", Version(3, 0, 0), analytics::UserAction::disable, P::craft);
        Q_EMIT self->changed();
    });
}

void IntegrationsPageModel::setCraftAutoExport(bool enabled)
{
    m_craftAutoExport = enabled;
    RecordingExporter::autoExportToCraft(m_environment.storage).setValue(enabled);
    track("Toggle Craft Auto-Export", Version(3, 0, 0), onOff(enabled), P::craft);
    Q_EMIT changed();
}

// ---- Obsidian --------------------------------------------------------------------------------------

void IntegrationsPageModel::presentObsidianVaultPicker()
{
    const std::optional<QString> folder = m_environment.chooseVaultFolder();
    if (!folder || folder->isEmpty())
        return;
    // The vault is its folder's path: exports need it to exist and never create it.
    Integrations::obsidianVaultPath(m_environment.storage).setValue(QDir::cleanPath(*folder));
    QPointer<IntegrationsPageModel> self(this);
    DispatchQueue::runOnMain(0, [self] {
        if (!self)
            return;
        self->m_obsidianActive = true;
        self->track("Connect Obsidian", Version(3, 0, 0), analytics::UserAction::enable, P::obsidian);
        Q_EMIT self->changed();
    });
}

void IntegrationsPageModel::presentObsidianDisconnect()
{
    QPointer<IntegrationsPageModel> self(this);
    presentDisconnectConfirmation(P::obsidian, [self] {
        if (!self)
            return;
        Integrations::obsidianVaultPath(self->m_environment.storage).setValue(std::nullopt);
        self->m_obsidianActive = false;
        self->track("Disconnect Obsidian", Version(3, 0, 0), analytics::UserAction::disable, P::obsidian);
        Q_EMIT self->changed();
    });
}

void IntegrationsPageModel::setObsidianAutoExport(bool enabled)
{
    m_obsidianAutoExport = enabled;
    RecordingExporter::autoExportToObsidian(m_environment.storage).setValue(enabled);
    track("Toggle Obsidian Auto-Export", Version(3, 0, 0), onOff(enabled), P::obsidian);
    Q_EMIT changed();
}

// ---- AI assistants ---------------------------------------------------------------------------------

QUrl IntegrationsPageModel::assistantsSetupAddress() const
{
    QUrl url(productWebsite(m_environment.storage).value());
    url.setPath(QStringLiteral("/account/settings"));
    url.setQuery(QStringLiteral("utm_source=murvane-apps"));
    url.setFragment(QStringLiteral("assistants"));
    return url;
}

void IntegrationsPageModel::openAssistantsSetup()
{
    track("AI Assistants Setup Opened", Version(3, 5, 2), analytics::UserAction::open, std::nullopt, std::nullopt,
          analytics::AppConfig::ai_assistant);
    m_environment.openInBrowser(assistantsSetupAddress());
}

} // namespace murvane::Integrations
