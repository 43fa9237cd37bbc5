// Permission centre and notifications banner.
#include "Murvane/Permissions/PermissionViews.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Permissions/PermissionsView.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Localization/StatusItemTexts.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/SystemSettingsDeepLink.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace murvane {

namespace {

QLabel *permissionLabel(const QString &text, int pointSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

void trackPermissionNavigation(const QString &info, analytics::UserAction action)
{
    analytics::AppNavigation input{.meta = analytics::Meta{info, Version(3, 0, 0)}};
    input.placement = analytics::Placement::permissions;
    input.action = action;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
}

void trackNotificationsBanner(const QString &info, Version version, analytics::UserAction action)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{info, version}};
    input.placement = analytics::Placement::main;
    input.permission = analytics::Permission::notifications;
    input.action = action;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}


} // namespace

PermissionCenterView::PermissionCenterView(std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("permissionCenter"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 12, 40, 32);
    outer->setSpacing(24);

    auto *top = new QHBoxLayout;
    top->addStretch();
    auto *close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // The cross says nothing to a screen reader.
    close->setAccessibleName(localized(QStringLiteral("app.action.close")));
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    top->addWidget(close);
    outer->addLayout(top);

    auto *icon = new QLabel(this);
    icon->setFixedSize(56, 56);
    QPixmap shield(56, 56);
    shield.fill(Qt::transparent);
    {
        QPainter painter(&shield);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(59, 110, 245, 38));
        painter.drawRoundedRect(QRectF(0, 0, 56, 56), 16, 16);
        painter.setBrush(QColor(59, 110, 245));
        QPainterPath path;
        path.moveTo(28, 14);
        path.lineTo(40, 19);
        path.lineTo(40, 29);
        path.cubicTo(40, 36, 34, 41, 28, 43);
        path.cubicTo(22, 41, 16, 36, 16, 29);
        path.lineTo(16, 19);
        path.closeSubpath();
        painter.drawPath(path);
    }
    icon->setPixmap(shield);
    outer->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = permissionLabel(statusText(QStringLiteral("onboarding.macos.permissions.title")), 20, QFont::DemiBold, this);
    title->setAlignment(Qt::AlignHCenter);
    outer->addWidget(title);
    auto *subtitle = permissionLabel(statusText(QStringLiteral("onboarding.macos.permissions.subtitle")), 11, QFont::Normal, this);
    subtitle->setAlignment(Qt::AlignHCenter);
    outer->addWidget(subtitle);

    // The same rows as onboarding and the settings, in the settings' look.
    m_permissions = new PermissionsView(analytics::Placement::main, PermissionsView::Style::settings, this);
    outer->addWidget(m_permissions);

    auto *ok = new QPushButton(statusText(QStringLiteral("app.action.ok")), this);
    ok->setObjectName(QStringLiteral("confirmButton"));
    ok->setMinimumHeight(48);
    ok->setStyleSheet(QStringLiteral("QPushButton { background: #3B6EF5; color: white; border-radius: 10px; font-weight: 500; }"));
    connect(ok, &QPushButton::clicked, this, &PermissionCenterView::confirm);
    auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Right")), this);
    connect(shortcut, &QShortcut::activated, this, &PermissionCenterView::confirm);
    outer->addWidget(ok);
    refresh();
}

void PermissionCenterView::refresh()
{
    m_permissions->model().refreshStates();
}

void PermissionCenterView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A minimised window restored shows the screen again without its coming on screen anew.
    if (event->spontaneous())
        return;
    RecordingPreferences::requestPermissionsViewShown().setValue(true);
    trackPermissionNavigation(QStringLiteral("Show Permissions"), analytics::UserAction::show);
}

bool PermissionCenterView::allPermissionsGranted()
{
    if (!MicrophoneService::hasMicrophoneAccess())
        return false;
    if (!SystemPermissionService::authorizationState(SystemPermission::calendar).granted)
        return false;
    if (!SystemPermissionService::notificationsStatus().value_or(false))
        return false;
    return SystemPermissionService::authorizationState(SystemPermission::audioTap).granted;
}

void PermissionCenterView::confirm()
{
    // A second after the screen closed, the system-audio settings (the desktop asks at each
    // capture, so where it has no such page nothing opens).
    if (!allPermissionsGranted()) {
        DispatchQueue::runOnMain(1.0, [] {
            trackPermissionNavigation(QStringLiteral("Confirm Permissions"), analytics::UserAction::ok);
            SystemSettingsDeepLink::openScreenCapturePrivacy();
        });
    }
    if (m_onClose)
        m_onClose();
}

NotificationsPermissionBanner::NotificationsPermissionBanner(bool showsSkip, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_onDone(std::move(onDone))
{
    setObjectName(QStringLiteral("notificationsBanner"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *texts = new QVBoxLayout;
    texts->addWidget(permissionLabel(statusText(QStringLiteral("app.banner.notifications.title")), 12, QFont::DemiBold, this));
    texts->addWidget(permissionLabel(statusText(QStringLiteral("app.banner.notifications.message")), 11, QFont::Normal, this));
    layout->addLayout(texts, 1);
    if (showsSkip) {
        auto *skipButton = new QPushButton(QStringLiteral("Skip"), this);
        skipButton->setObjectName(QStringLiteral("skipButton"));
        connect(skipButton, &QPushButton::clicked, this, &NotificationsPermissionBanner::skip);
        layout->addWidget(skipButton);
    }
    auto *allowButton = new QPushButton(statusText(QStringLiteral("app.action.allow")), this);
    allowButton->setObjectName(QStringLiteral("allowButton"));
    connect(allowButton, &QPushButton::clicked, this, &NotificationsPermissionBanner::allow);
    layout->addWidget(allowButton);
    setAutoFillBackground(true);
}

void NotificationsPermissionBanner::allow()
{
    Notifications::Defaults::setNotificationsBannerSkipDate(Clock::shared().now());
    const std::optional<bool> status = SystemPermissionService::notificationsStatus();
    if (!status || *status) {
        trackNotificationsBanner(QStringLiteral("Grant Notifications Access"), Version(3, 1, 0), analytics::UserAction::grant);
        const auto done = m_onDone;
        SystemPermissionService::requestPermission(SystemPermission::notifications, analytics::Placement::main,
                                                   [done](SystemPermissionService::Result) {
                                                       if (done)
                                                           done();
                                                   });
        return;
    }
    // Refused before (no notification server): Linux has no settings page to open; ask the bus again.
    if (m_onDone)
        m_onDone();
    trackNotificationsBanner(QStringLiteral("Notifications Already Denied"), Version(3, 0, 0), analytics::UserAction::deny);
    SystemPermissionService::requestPermission(SystemPermission::notifications, analytics::Placement::main);
}

void NotificationsPermissionBanner::skip()
{
    Notifications::Defaults::setNotificationsBannerSkipDate(Clock::shared().now());
    trackNotificationsBanner(QStringLiteral("Skip Notifications Banner"), Version(3, 1, 0), analytics::UserAction::dismiss);
    if (m_onDone)
        m_onDone();
}

} // namespace murvane
