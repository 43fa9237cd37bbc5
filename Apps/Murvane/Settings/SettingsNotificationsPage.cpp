// The Notifications page: the master switch and the two kinds of notice, dimmed with the
// permission banner above them while the desktop does not let us notify.
#include "Murvane/Settings/SettingsPages.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Permissions/PermissionViews.h"
#include "Murvane/Permissions/SystemPermissionService.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Settings/SettingsRows.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/SystemSettingsDeepLink.h"
#include "MurvanePlatform/NotificationCenter/NotificationQueue.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QPointer>
#include <QVBoxLayout>

namespace murvane::Settings {

namespace NotificationsPageParts {

// Builds the notifications page and keeps three switches, a banner and their dimming in step with
// the view model and the desktop's permission. A click stores the preference, records the event,
// posts the shared notification and then updates the model. The model's change signal runs
// refresh, which draws each switch from the model, so the widgets hold no state of their own that
// matters. The callbacks hold the model and the permission through QPointer, because either may be
// gone when they run.
const QString kPreferencesChanged = QStringLiteral("notificationPreferencesChanged");

// Sends the same kind of event for all three switches; only the text, the configuration item and
// the action differ from one to the next.
void trackToggle(const char *info, analytics::AppConfig item, CheckboxState state)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{QString::fromLatin1(info), Version(3, 0, 0)}};
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::general;
    // Only on counts as enable; any other state is recorded as disable.
    input.action = state == CheckboxState::on ? analytics::UserAction::enable : analytics::UserAction::disable;
    input.appConfig = item;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

} // namespace NotificationsPageParts

using namespace NotificationsPageParts;

QWidget *notificationsPage(RootView &root)
{
    QWidget *page = pageColumn();
    page->setObjectName(QStringLiteral("settingsNotificationsPage"));
    auto *section = new Section(localized(QStringLiteral("settings.general.notifications")));
    page->layout()->addWidget(section);
    ViewModel &model = root.viewModel();
    // May be null, so it is tested before the connection at the end of this method.
    QPointer<PermissionState> permission(root.notificationsPermission());
    // A missing permission object counts as granted: the banner then stays hidden and the master
    // switch stores its value as usual.
    auto granted = [permission] { return !permission || permission->granted(); };

    auto *banner = new NotificationsPermissionBanner(false, {});
    banner->setObjectName(QStringLiteral("settingsNotificationsBanner"));
    auto *bannerHolder = new QWidget;
    auto *bannerLayout = new QVBoxLayout(bannerHolder);
    bannerLayout->setContentsMargins(highlightBleed, 0, highlightBleed, 16);
    bannerLayout->addWidget(banner);
    section->addRow(bannerHolder);

    // The handlers below are kept by the switches and can run when the model no longer exists, so
    // they go through this pointer and not through the reference.
    QPointer<ViewModel> guard(&model);
    auto *master = new SettingToggle(
        localized(QStringLiteral("settings.notifications.enable")),
        localized(QStringLiteral("settings.general.notifications.enable.description")), model.enableNotifications,
        [guard, granted](CheckboxState state) {
            if (!granted()) {
                // Without the desktop's consent nothing is stored: ask, or show where to allow it.
                if (SystemPermissionService::authorizationState(SystemPermission::notifications).deniedOrRestricted)
                    SystemSettingsDeepLink::openNotificationSettings();
                else
                    SystemPermissionService::requestPermission(SystemPermission::notifications, analytics::Placement::settings);
                // Leaves before the preference, the event and the model are touched, so a click
                // without consent changes nothing but the permission request or the settings
                // window it opens.
                return;
            }
            // Stored before the notification is posted, so that whoever reads the preference in
            // response finds the new value.
            Notifications::Defaults::setNotificationsEnabled(isOn(state));
            trackToggle("Toggle Notifications", analytics::AppConfig::all_notifications, state);
            NotificationQueue::postCoalesced(kPreferencesChanged);
            if (guard)
                guard->set(&ViewModel::enableNotifications, state, ViewModel::Property::enableNotifications);
        });
    master->setObjectName(QStringLiteral("settingsNotificationsMaster"));
    section->addRow(master);

    // The two kinds sit in one container so that a single setDimmed call covers both.
    auto *group = new QWidget;
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(0);
    // One kind of notice: its preference, its event and its value in the model.
    auto kindToggle = [guard](const char *titleKey, const char *infoKey, CheckboxState ViewModel::*member,
                              ViewModel::Property property, void (*store)(bool, PreferencesStore *), const char *info,
                              analytics::AppConfig item, const char *name) {
        // The starting value is read through the member pointer at once, while the caller's model
        // reference still holds; only the click handler has to test the guard.
        auto *toggle = new SettingToggle(localized(QString::fromLatin1(titleKey)), localized(QString::fromLatin1(infoKey)),
                                         guard->*member, [guard, member, property, store, info, item](CheckboxState state) {
                                             // The setter comes in as a function pointer, so both
                                             // kinds share this handler and its order: store,
                                             // record, post, then update the model.
                                             store(isOn(state), nullptr);
                                             trackToggle(info, item, state);
                                             NotificationQueue::postCoalesced(kPreferencesChanged);
                                             if (guard)
                                                 guard->set(member, state, property);
                                         });
        toggle->setObjectName(QString::fromLatin1(name));
        return toggle;
    };
    SettingToggle *analysis = kindToggle("settings.notifications.analysis_completion",
                                         "settings.notifications.analysis_completion.info",
                                         &ViewModel::enableNotificationsFinishAnalysis,
                                         ViewModel::Property::enableNotificationsFinishAnalysis,
                                         &Notifications::Defaults::setFinishAnalysis, "Toggle Analysis Notification",
                                         analytics::AppConfig::analysis_completion, "settingsNotificationsAnalysis");
    SettingToggle *events = kindToggle("settings.notifications.ongoing_events", "settings.notifications.ongoing_events.info",
                                       &ViewModel::enableNotificationsOngoingEvents,
                                       ViewModel::Property::enableNotificationsOngoingEvents,
                                       &Notifications::Defaults::setNotificationsEvents, "Toggle Event Notification",
                                       analytics::AppConfig::ongoing_events, "settingsNotificationsEvents");
    groupLayout->addWidget(analysis);
    groupLayout->addWidget(events);
    section->addRow(group);
    // Takes up the free height below the section, which keeps the rows at the top of the page.
    page->layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Redrawn from the model and the permission; never written back from here.
    auto refresh = [guard, granted, bannerHolder, master, group, analysis, events] {
        if (!guard)
            return;
        // Read once for the whole pass, so the banner and both dimmed parts follow the same
        // answer.
        const bool allowed = granted();
        bannerHolder->setVisible(!allowed);
        master->setState(guard->enableNotifications);
        analysis->setState(guard->enableNotificationsFinishAnalysis);
        events->setState(guard->enableNotificationsOngoingEvents);
        setDimmed(master, !allowed);
        // The kinds need both the permission and the master switch. With the permission granted
        // and the master off, the master stays bright and only this group is dimmed.
        setDimmed(group, !(allowed && isOn(guard->enableNotifications)));
    };
    // Run once by hand, because the widgets were built without looking at the permission; the
    // signals below cover later changes.
    refresh();
    // The page is the context object, so the connection ends with it and the raw widget pointers
    // captured by refresh are not used after the page is deleted.
    QObject::connect(&model, &ViewModel::changed, page, refresh);
    if (permission)
        QObject::connect(permission, &PermissionState::changed, page, refresh);
    return page;
}

} // namespace murvane::Settings
