// The calendar sources section.
#include "Murvane/Settings/SettingsCalendarSources.h"

#include "Murvane/Calendar/CalendarAPIService.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/CalendarSettingsViewModel.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Permissions/CalendarAccess.h"
#include "Murvane/Recordings/ToastPresenter.h"
#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAPI/Authorized/User/IntegrationProviderNames.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/CalendarStore/LocalCalendarStore.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/FontStore.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace murvane::Settings {

namespace CalendarSourcesParts {

using Authorized::IntegrationProvider;

// A small pill with a title: accent for the main action, a quiet surface for the others.
class SourceButton : public QAbstractButton
{
public:
    SourceButton(const QString &title, bool prominent, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_prominent(prominent)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setAppFont(this, 12, QFont::Medium);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 10};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.5);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(m_prominent ? Qt::NoPen : QPen(paletteColor(ColorToken::borderSubtle), 1));
        painter.setBrush(m_prominent ? paletteColor(ColorToken::accent) : paletteColor(ColorToken::surface));
        painter.drawRoundedRect(box, 7, 7);
        painter.setPen(m_prominent ? QColor(Qt::white) : paletteColor(ColorToken::text));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_prominent;
};

void setTextColor(QLabel *label, ColorToken token)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, paletteColor(token));
    label->setPalette(p);
}

// A text in the application font and a palette colour (plain text, as the backend sends it).
QLabel *tokenText(const QString &text, double size, QFont::Weight weight, ColorToken token, QWidget *parent)
{
    QLabel *label = settingsLabel(text, size, weight, parent);
    setTextColor(label, token);
    return label;
}

QWidget *separator(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, paletteColor(ColorToken::borderSubtle));
    line->setPalette(p);
    return line;
}

QString providerText(const char *key, IntegrationProvider service)
{
    // One pass: the display name is never read as a further format.
    return localized(QString::fromLatin1(key)).arg(Authorized::displayName(service));
}

void trackAccount(const char *name, IntegrationProvider service, analytics::UserAction action,
                  std::optional<QString> metadata)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{QString::fromLatin1(name), Version(4, 0, 0)}};
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::integrations;
    input.action = action;
    input.appConfig = analytics::AppConfig::integration;
    input.provider = service;
    input.metadata = std::move(metadata);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

// The accounts of a provider's row: every Google connector for Google Calendar, every Microsoft one
// for Outlook.
Authorized::ConnectorRow calendarRow(IntegrationProvider service, const QList<Authorized::Connector> &connectors)
{
    const QString provider = service == IntegrationProvider::google_calendar ? QStringLiteral("google")
                                                                              : QStringLiteral("microsoft");
    Authorized::ConnectorRow row;
    row.service = service;
    row.multiAccount = true;
    for (const Authorized::Connector &connector : connectors) {
        if (connector.provider != provider)
            continue;
        row.accounts.append(Authorized::ConnectorRowAccount{connector, connector.feature(service)});
    }
    row.connected = !row.accounts.isEmpty();
    return row;
}

// The row of one source: name and state on the leading side, its buttons (or the busy mark) on the
// trailing side.
struct SourceRowParts
{
    QWidget *row = nullptr;
    QLabel *state = nullptr;
    QHBoxLayout *trailing = nullptr;
};

SourceRowParts sourceRow(IntegrationProvider service, bool connected, bool processing, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("calendarSource_") + murvane::rawValue(service));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(highlightBleed + 4, 10, highlightBleed + 4, 10);
    layout->setSpacing(10);
    auto *icon = new QLabel(row);
    icon->setFixedSize(22, 22);
    QPixmap glyph(QSize(44, 44));
    glyph.setDevicePixelRatio(2);
    glyph.fill(Qt::transparent);
    {
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(painter, QStringLiteral("calendar"), QRectF(2, 2, 18, 18),
                      paletteColor(connected ? ColorToken::accent : ColorToken::textMuted));
    }
    icon->setPixmap(glyph);
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(tokenText(Authorized::displayName(service), 13, QFont::Medium, ColorToken::text, row));
    QLabel *state = tokenText(processing ? localized(QStringLiteral("settings.integrations.state.working"))
                                      : connected ? localized(QStringLiteral("settings.integrations.state.connected"))
                                                  : localized(QStringLiteral("settings.integrations.state.not_connected")),
                              11, QFont::Normal, connected ? ColorToken::accent : ColorToken::textTertiary, row);
    state->setObjectName(QStringLiteral("calendarSourceState"));
    texts->addWidget(state);
    layout->addLayout(texts, 1);
    auto *trailing = new QHBoxLayout;
    trailing->setSpacing(6);
    layout->addLayout(trailing);
    return {row, state, trailing};
}

} // namespace CalendarSourcesParts

using namespace CalendarSourcesParts;

CalendarSourcesSection::CalendarSourcesSection(Profile::Model *profile, CalendarViewModel *calendarViewModel,
                                               QWidget *parent)
    : CalendarSourcesSection(profile, calendarViewModel, Environment{}, parent)
{
}

CalendarSourcesSection::CalendarSourcesSection(Profile::Model *profile, CalendarViewModel *calendarViewModel,
                                               Environment environment, QWidget *parent)
    : Section(localizedKey("settings.events.sources"), localizedKey("settings.events.sources.description"), parent)
    , m_profile(profile)
    , m_calendar(calendarViewModel)
    , m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("settingsCalendarSources"));
    m_rows = new QWidget(this);
    auto *rowsLayout = new QVBoxLayout(m_rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    addRow(m_rows);

    QPointer<CalendarSourcesSection> self(this);
    m_observations.push_back(NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("integrationCompleted"), nullptr, this, [self](const Notification &) {
                if (self) {
                    self->recomputeAppleCalendar();
                    self->rebuild();
                }
            }));
    if (m_calendar)
        connect(m_calendar, &CalendarViewModel::localCalendarsErrorChanged, this, &CalendarSourcesSection::rebuild);
    if (m_profile) {
        connect(m_profile, &Profile::Model::connectorsChanged, this, &CalendarSourcesSection::rebuild);
        connect(m_profile, &Profile::Model::connectorsLoadedChanged, this, &CalendarSourcesSection::rebuild);
        m_profile->refreshConnectors();
    }
    recomputeAppleCalendar();
    rebuild();
}

CalendarSourcesSection::~CalendarSourcesSection()
{
    disconnect(m_storeChange);
}

CalendarService &CalendarSourcesSection::service() const
{
    return m_environment.service ? *m_environment.service : CalendarService::shared();
}

CalendarAPIService &CalendarSourcesSection::api() const
{
    return m_environment.api ? *m_environment.api : CalendarAPIService::shared();
}

Recordings::ToastPresenter *CalendarSourcesSection::toasts() const
{
    if (m_environment.toasts)
        return m_environment.toasts.get();
    AuthorizedViewModel *graph = GlobalViewModel::hasShared() ? GlobalViewModel::shared().authorizedViewModel() : nullptr;
    return graph ? graph->toasts().get() : nullptr;
}

bool CalendarSourcesSection::systemCalendarConnected(CalendarService &service)
{
    return PreferencesStore::standard().value(CalendarAccess::grantConfirmedKey).toBool()
           && !service.isAppleCalendarDisconnected();
}

void CalendarSourcesSection::recomputeAppleCalendar()
{
    m_appleCalendarConnected = systemCalendarConnected(service());
}

bool CalendarSourcesSection::addAccountDisabled() const
{
    return m_profile && Authorized::Connector::googleAndMicrosoft(m_profile->connectors()) >= maximumAccounts;
}

void CalendarSourcesSection::setProcessing(Authorized::IntegrationProvider service, bool processing)
{
    if (processing)
        m_processing.insert(service);
    else
        m_processing.remove(service);
    rebuild();
}

void CalendarSourcesSection::reloadCalendars()
{
    QPointer<CalendarViewModel> calendar(m_calendar);
    api().fetchCalendars([calendar] {
        if (calendar)
            calendar->reloadSections();
    });
}

void CalendarSourcesSection::rebuild()
{
    QLayout *layout = m_rows->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The desktop calendar.
    {
        const bool busy = m_processing.contains(IntegrationProvider::apple_calendar);
        SourceRowParts parts = sourceRow(IntegrationProvider::apple_calendar, m_appleCalendarConnected, busy, m_rows);
        // Connected, yet no event can be read (libical missing or broken): the row says why.
        const QString unreadable
                = m_appleCalendarConnected && m_calendar ? m_calendar->localCalendarsError() : QString();
        if (!busy && !unreadable.isEmpty()) {
            parts.state->setText(unreadable);
            parts.state->setWordWrap(true);
            setTextColor(parts.state, ColorToken::textMuted);
        }
        auto *button = new SourceButton(localized(m_appleCalendarConnected ? QStringLiteral("settings.integrations.disconnect")
                                                                          : QStringLiteral("settings.integrations.connect")),
                                        !m_appleCalendarConnected, parts.row);
        button->setObjectName(QStringLiteral("calendarSourceAction"));
        button->setEnabled(!busy);
        const bool connected = m_appleCalendarConnected;
        connect(button, &QAbstractButton::clicked, this, [this, connected] {
            if (connected)
                confirmDisconnectSystemCalendar();
            else
                grantSystemCalendar();
        });
        parts.trailing->addWidget(button);
        layout->addWidget(parts.row);
        layout->addWidget(separator(m_rows));
    }
    if (!m_profile || !m_profile->connectorsLoaded())
        return;
    for (IntegrationProvider service : {IntegrationProvider::google_calendar, IntegrationProvider::microsoft_outlook}) {
        const Authorized::ConnectorRow row = calendarRow(service, m_profile->connectors());
        const bool busy = m_processing.contains(service);
        const bool connected = !row.accounts.isEmpty();
        SourceRowParts parts = sourceRow(service, connected, busy, m_rows);
        auto *add = new SourceButton(localized(connected ? QStringLiteral("settings.integrations.add_account")
                                                         : QStringLiteral("settings.integrations.connect")),
                                     !connected, parts.row);
        add->setObjectName(QStringLiteral("calendarSourceAction"));
        add->setEnabled(!busy && !addAccountDisabled());
        connect(add, &QAbstractButton::clicked, this, [this, service] { connectAccount(service, std::nullopt); });
        parts.trailing->addWidget(add);
        layout->addWidget(parts.row);
        if (!connected) {
            layout->addWidget(separator(m_rows));
            continue;
        }
        // One line per account: its address, its state, and reconnect or remove.
        for (const Authorized::ConnectorRowAccount &account : row.accounts) {
            auto *line = new QWidget(m_rows);
            line->setObjectName(QStringLiteral("calendarSourceAccount"));
            auto *lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(highlightBleed + 36, 4, highlightBleed + 4, 8);
            lineLayout->setSpacing(8);
            const QString address = account.connector.account
                                            ? account.connector.account->email.value_or(account.connector.account->name.value_or(QString()))
                                            : QString();
            lineLayout->addWidget(tokenText(address, 12, QFont::Normal, ColorToken::text, line), 1);
            if (account.action() == Authorized::ConnectorRowAccount::Action::reconnect) {
                lineLayout->addWidget(tokenText(localized(QStringLiteral("settings.integrations.state.needs_reconnect")), 11,
                                                QFont::Medium, ColorToken::textMuted, line));
                auto *reconnect = new SourceButton(localized(QStringLiteral("settings.integrations.reconnect")), true, line);
                reconnect->setObjectName(QStringLiteral("calendarSourceReconnect"));
                reconnect->setEnabled(!busy);
                const Authorized::Connector connector = account.connector;
                connect(reconnect, &QAbstractButton::clicked, this,
                        [this, service, connector] { connectAccount(service, connector); });
                lineLayout->addWidget(reconnect);
            }
            auto *remove = new SourceButton(localized(QStringLiteral("settings.integrations.remove")), false, line);
            remove->setObjectName(QStringLiteral("calendarSourceRemove"));
            remove->setEnabled(!busy);
            const Authorized::Connector connector = account.connector;
            connect(remove, &QAbstractButton::clicked, this, [this, service, connector, remove] {
                // Whole account, or only its calendar; the choice is confirmed before anything goes.
                QMenu menu(remove);
                QAction *product = menu.addAction(providerText("settings.integrations.remove_product", service).replace(u'&', QStringLiteral("&&")));
                menu.addAction(localized(QStringLiteral("settings.integrations.remove_account")));
                QAction *chosen = menu.exec(remove->mapToGlobal(QPoint(0, remove->height())));
                if (!chosen)
                    return;
                const Authorized::ConnectorRow::Removal removal = chosen == product
                                                                          ? Authorized::ConnectorRow::Removal::product(service)
                                                                          : Authorized::ConnectorRow::Removal::account();
                QPointer<CalendarSourcesSection> self(this);
                auto alert = std::make_shared<Alert>(Alert::Options{
                        .title = providerText("settings.integrations.disconnect.title", service),
                        .message = providerText("settings.integrations.disconnect.message", service),
                        .primaryAction = Alert::Action::destructive(
                                localized(QStringLiteral("settings.integrations.disconnect.confirm")),
                                KeyCombination::returnKey(),
                                [self, service, connector, removal] {
                                    if (self)
                                        self->removeAccount(service, connector, removal);
                                }),
                        .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})});
                if (m_environment.presentAlert)
                    m_environment.presentAlert(alert);
                else
                    ApplicationManager::shared().presentAlert(alert);
            });
            lineLayout->addWidget(remove);
            layout->addWidget(line);
        }
        layout->addWidget(separator(m_rows));
    }
}

void CalendarSourcesSection::grantSystemCalendar()
{
    QPointer<CalendarSourcesSection> self(this);
    auto request = m_environment.requestAccess ? m_environment.requestAccess
                                               : std::function(&CalendarAccess::requestAccess);
    request([self](tl::expected<bool, QString> result) {
        if (!self)
            return;
        if (!result || !*result) {
            self->m_appleCalendarConnected = false;
            self->rebuild();
            return;
        }
        PreferencesStore::standard().setValue(CalendarAccess::grantConfirmedKey, true);
        CalendarService &service = self->service();
        service.setAppleCalendarDisconnected(false);
        self->m_appleCalendarConnected = true;
        if (self->m_calendar)
            self->m_calendar->reloadLocalCalendarsError();
        self->rebuild();
        // The calendars are switched on once the desktop's store reports them, which it does after
        // the grant took effect.
        if (std::shared_ptr<LocalCalendarStore> store = service.localStore()) {
            disconnect(self->m_storeChange);
            QPointer<CalendarService> guardService(&service);
            self->m_storeChange = connect(store.get(), &LocalCalendarStore::changed, self, [self, guardService] {
                if (!self || !guardService)
                    return;
                disconnect(self->m_storeChange);
                for (const LocalCalendar &calendar : guardService->eventCalendars())
                    guardService->setCalendarEnabled(calendar.identifier, true);
                guardService->setAppleCalendarDisconnected(false);
                CalendarService::postCalendarPreferencesChanged();
                guardService->reloadEnabledCalendars();
                if (self->m_profile)
                    self->m_profile->fetchUserProfile(false, true);
                self->reloadCalendars();
            });
        }
    });
}

void CalendarSourcesSection::confirmDisconnectSystemCalendar()
{
    const IntegrationProvider service = IntegrationProvider::apple_calendar;
    QPointer<CalendarSourcesSection> self(this);
    auto alert = std::make_shared<Alert>(Alert::Options{
            .title = providerText("settings.integrations.disconnect.title", service),
            .message = providerText("settings.integrations.disconnect.message", service),
            .primaryAction = Alert::Action::destructive(localized(QStringLiteral("settings.integrations.disconnect.confirm")),
                                                        KeyCombination::returnKey(),
                                                        [self] {
                                                            if (self)
                                                                self->disconnectSystemCalendar();
                                                        }),
            .dismissAction = Alert::Action::cancel(QStringLiteral("Cancel"), {})});
    if (m_environment.presentAlert)
        m_environment.presentAlert(alert);
    else
        ApplicationManager::shared().presentAlert(alert);
}

void CalendarSourcesSection::disconnectSystemCalendar()
{
    CalendarService &service = this->service();
    const QList<LocalCalendar> calendars = service.eventCalendars();
    service.setAppleCalendarDisconnected(true);
    m_appleCalendarConnected = false;
    for (const LocalCalendar &calendar : calendars)
        service.setCalendarEnabled(calendar.identifier, false);
    service.reloadEnabledCalendars();
    service.eventsOfToday().clear();
    service.eventsOfNextMonth().clear();
    reloadCalendars();
    CalendarService::postCalendarPreferencesChanged();
    if (m_profile)
        m_profile->fetchUserProfile(false, true);
    rebuild();
}

void CalendarSourcesSection::connectAccount(Authorized::IntegrationProvider service,
                                            const std::optional<Authorized::Connector> &account)
{
    if (!m_profile)
        return;
    const int count = Authorized::Connector::googleAndMicrosoft(m_profile->connectors());
    // A new account beyond the limit is refused here too, not only by the disabled button.
    if (!account && count >= maximumAccounts)
        return;
    trackAccount(account ? "Reconnect Account" : "Add Account", service, analytics::UserAction::submit,
                 QString::number(count));
    setProcessing(service, true);
    std::optional<QString> hint;
    if (account && account->account && account->account->email && !account->account->email->isEmpty())
        hint = account->account->email;
    QPointer<CalendarSourcesSection> self(this);
    m_profile->connectIntegration(service, hint, [self, service](bool success) {
        if (!self)
            return;
        self->setProcessing(service, false);
        if (!success) {
            if (Recordings::ToastPresenter *toasts = self->toasts())
                toasts->showToast(Recordings::ToastStyle::failure, localized(QStringLiteral("toast.integration.connect_failed")),
                                  std::nullopt);
        }
        self->reloadCalendars();
    });
}

void CalendarSourcesSection::removeAccount(Authorized::IntegrationProvider service, const Authorized::Connector &connector,
                                           const Authorized::ConnectorRow::Removal &removal)
{
    if (!m_profile)
        return;
    const bool whole = removal.kind == Authorized::ConnectorRow::Removal::Kind::account;
    const int count = Authorized::Connector::googleAndMicrosoft(m_profile->connectors());
    trackAccount(whole ? "Remove Account" : "Remove Account Product", service, analytics::UserAction::disable,
                 whole ? std::optional<QString>(QString::number(count - 1)) : std::nullopt);
    Authorized::Client *client = m_profile->api();
    if (!client)
        return;
    setProcessing(service, true);
    QPointer<CalendarSourcesSection> self(this);
    QPointer<Profile::Model> profile(m_profile);
    executeAsync(client->removeConnectorFeature(connector.id, whole ? std::nullopt : removal.service),
                 [self, profile, service](Result<Authorized::ConnectorsResponse> result) {
                     auto finish = [self, service](const Result<Authorized::ConnectorsResponse> &answer) {
                         if (!self)
                             return;
                         self->setProcessing(service, false);
                         if (!answer) {
                             if (!isCancellation(answer.error())) {
                                 if (Recordings::ToastPresenter *toasts = self->toasts())
                                     toasts->presentFailureToast(answer.error(),
                                                                 localized(QStringLiteral("toast.integration.disconnect_failed")),
                                                                 std::nullopt);
                             }
                             return;
                         }
                         self->api().setCalendars(std::nullopt);
                         self->api().allEnabledCalendars.clear();
                         self->reloadCalendars();
                     };
                     if (!profile) {
                         finish(result);
                         return;
                     }
                     profile->handleConnectorsResponse(result, true,
                                                       [finish](const Result<Authorized::ConnectorsResponse> &answer) {
                                                           finish(answer);
                                                       });
                 });
}

} // namespace murvane::Settings
