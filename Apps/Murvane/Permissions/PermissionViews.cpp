// Permission centre and notifications banner.
#include "Murvane/Permissions/PermissionViews.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Permissions/PermissionsView.h"
#include "Murvane/AppServices/NotificationDefaults.h"
#include "Murvane/Localization/StatusItemTexts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/SystemSettingsDeepLink.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/FontStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

namespace murvane {

namespace {

// Builds the two widgets through which the app asks for permissions: a full sheet with a heading,
// permission rows and an OK button, and a slim notifications banner. The sheet owns no permission
// state; its rows live in a PermissionsView whose model is refreshed on construction and on
// request. Both widgets end by calling the callback they were given, and whoever supplied it
// decides what closing means. User actions are reported to analytics through two small helpers,
// and the system requests themselves go through SystemPermissionService, whose answers arrive
// later.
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

// Takes a finished font, such as one from appFont, where the other overload changes only the size
// and weight of the label's default font. Plain text format keeps markup in a translation from
// being interpreted.
QLabel *permissionLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// Used both when the sheet is shown and when it is confirmed with something still missing, so both
// events share one placement and differ in info and action.
void trackPermissionNavigation(const QString &info, analytics::UserAction action)
{
    analytics::AppNavigation input{.meta = analytics::Meta{info, Version(3, 0, 0)}};
    input.placement = analytics::Placement::permissions;
    input.action = action;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
}

// The version is a parameter here because the banner's events do not share one: the refused case
// sends 3.0.0, the grant and skip cases 3.1.0.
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
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setAutoFillBackground(true);
    setTokenColor(this, QPalette::Window, ColorToken::bg);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 12, 12, 0);
    top->addStretch();
    auto *close = new QPushButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    // The cross says nothing to a screen reader.
    close->setAccessibleName(localized(QStringLiteral("app.action.close")));
    // The flat look, icon and style sheet belong together: the style sheet gives the button its
    // own background, and paintClose below has to renew icon and sheet as a pair.
    close->setFlat(true);
    close->setIconSize(QSize(10, 10));
    const auto paintClose = [close] {
        // Sharp at every scale the sheet is drawn at.
        QIcon cross;
        for (int ratio : {1, 2, 3}) {
            // The image grows with the ratio and the pixmap is then marked with it, so the logical
            // size stays the same. At ratio 3 a 30-pixel image counts as 10 by 10, matching the
            // icon size set above.
            QPixmap pixmap = QPixmap::fromImage(
                    Symbols::image(QStringLiteral("xmark"), 10 * ratio, paletteColor(ColorToken::textMuted)));
            pixmap.setDevicePixelRatio(ratio);
            cross.addPixmap(pixmap);
        }
        close->setIcon(cross);
        // HexArgb keeps the alpha of the token colours; the default name() would drop it and paint
        // a translucent background opaque.
        close->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; padding: 6px; }")
                                     .arg(paletteColor(ColorToken::textMuted).name(QColor::HexArgb),
                                          paletteColor(ColorToken::borderSubtle).name(QColor::HexArgb)));
    };
    paintClose();
    // The colours are baked into the pixmaps and the style sheet text, so neither follows a
    // palette change by itself. The lambda runs once now and again at each theme change.
    onThemeChange(close, paintClose);
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    top->addWidget(close);
    outer->addLayout(top);

    // Everything below the close button scrolls where the sheet is shorter than it.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("permissionCenterScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which lets the word-wrapped labels break
    // their lines. That is also why the horizontal scroll bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("permissionCenterContent"));
    content->setAutoFillBackground(false);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(40, 0, 40, 32);
    stack->setSpacing(24);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(0, 8, 0, 0);
    header->setSpacing(12);
    auto *icon = new QLabel(content);
    icon->setFixedSize(56, 56);
    QPixmap shield(56, 56);
    shield.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before
        // setPixmap hands it to the label.
        QPainter painter(&shield);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QLinearGradient tile(0, 0, 56, 56);
        tile.setColorAt(0, withOpacity(Color::Murvane::blue(), 0.15));
        tile.setColorAt(1, withOpacity(Color::Murvane::blue(), 0.08));
        painter.setBrush(tile);
        painter.drawRoundedRect(QRectF(0, 0, 56, 56), 16, 16);
        // The gradient runs from y 14 to y 43, the top and bottom of the shield path below, so the
        // fade spans exactly the shape. The path is symmetrical about x 28, half of 56, with its
        // sides at 16 and 40. Move the points and the gradient ends have to move too.
        QLinearGradient symbol(0, 14, 0, 43);
        symbol.setColorAt(0, Color::Murvane::blue());
        symbol.setColorAt(1, withOpacity(Color::Murvane::blue(), 0.7));
        painter.setBrush(symbol);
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
    header->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = permissionLabel(statusText(QStringLiteral("onboarding.macos.permissions.title")),
                                  appFont(26, QFont::DemiBold), content);
    title->setObjectName(QStringLiteral("permissionCenterTitle"));
    auto *subtitle = permissionLabel(statusText(QStringLiteral("onboarding.macos.permissions.subtitle")),
                                     appFont(15, QFont::Normal), content);
    subtitle->setObjectName(QStringLiteral("permissionCenterSubtitle"));
    for (auto [label, token] : {std::pair{title, ColorToken::text}, std::pair{subtitle, ColorToken::textTertiary}}) {
        label->setAlignment(Qt::AlignHCenter);
        setTokenColor(label, QPalette::WindowText, token);
        header->addWidget(label);
    }
    stack->addLayout(header);

    // The same rows as onboarding and the settings, in the settings' look.
    m_permissions = new PermissionsView(analytics::Placement::main, PermissionsView::Style::settings, content);
    // The rows report their requests under the main placement, while the sheet's own navigation
    // events use the permissions placement.
    stack->addWidget(m_permissions);

    auto *ok = new QPushButton(statusText(QStringLiteral("app.action.ok")), content);
    ok->setObjectName(QStringLiteral("confirmButton"));
    ok->setFixedHeight(48);
    ok->setFont(appFont(15, QFont::Medium));
    ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; }")
                              .arg(Color::Murvane::blue().name()));
    connect(ok, &QPushButton::clicked, this, &PermissionCenterView::confirm);
    // A shortcut's default context is the window, so the keys work wherever the focus is inside
    // the sheet's window. It ends in the same confirm() as the button.
    auto *shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Right")), this);
    connect(shortcut, &QShortcut::activated, this, &PermissionCenterView::confirm);
    stack->addWidget(ok);
    // Takes up spare height when the sheet is taller than its content, so the button stays right
    // below the rows.
    stack->addStretch(1);
    // The scroll area takes ownership of the content here. QScrollArea needs the content's layout
    // to be in place before this call, hence its position after the stack is filled.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // Comes last because refresh() dereferences m_permissions, which is null until the rows have
    // been created.
    refresh();
}

void PermissionCenterView::refresh()
{
    // Goes to the model and touches no row directly; the rows change when the model emits changed
    // and PermissionsView::sync runs.
    m_permissions->model().refreshStates();
}

void PermissionCenterView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A minimised window restored shows the screen again without its coming on screen anew.
    if (event->spontaneous())
        return;
    // Storing the flag again is harmless, but the event below is sent anew each time the sheet is
    // hidden and shown.
    RecordingPreferences::requestPermissionsViewShown().setValue(true);
    trackPermissionNavigation(QStringLiteral("Show Permissions"), analytics::UserAction::show);
}

// Stops at the first permission that is missing. The speaker-names row is not part of the test, so
// a user can leave it off and still count as complete.
bool PermissionCenterView::allPermissionsGranted()
{
    if (!MicrophoneService::hasMicrophoneAccess())
        return false;
    if (!SystemPermissionService::authorizationState(SystemPermission::calendar).granted)
        return false;
    // An unknown status counts as missing: until the notification server has been asked, this
    // returns false even if the other three are granted.
    if (!SystemPermissionService::notificationsStatus().value_or(false))
        return false;
    return SystemPermissionService::authorizationState(SystemPermission::audioTap).granted;
}

// Missing permissions do not keep the sheet open. They only decide whether the delayed step is
// scheduled; m_onClose runs in both cases.
void PermissionCenterView::confirm()
{
    // A second after the screen closed, the system-audio settings (the desktop asks at each
    // capture, so where it has no such page nothing opens).
    if (!allPermissionsGranted()) {
        // The lambda captures nothing, so it does not depend on this view still existing a second
        // later.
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
    // The stretch of 1 gives the texts the spare width and pushes the buttons to the trailing
    // edge.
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
    // Stored before the status is looked at, so pressing Allow counts as having dealt with the
    // banner whatever the server answers.
    Notifications::Defaults::setNotificationsBannerSkipDate(Clock::shared().now());
    const std::optional<bool> status = SystemPermissionService::notificationsStatus();
    // Three cases meet here. No status yet and a status of true both lead to a request with onDone
    // waiting for its answer; a status of false falls through to the refused branch.
    if (!status || *status) {
        trackNotificationsBanner(QStringLiteral("Grant Notifications Access"), Version(3, 1, 0), analytics::UserAction::grant);
        // The callback is copied because the answer may take seconds and the banner may be gone by
        // then; capturing this would tie the completion to the widget.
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
    // No member is read from here on. Keep it that way, since m_onDone is the owner's code and may
    // already have disposed of the banner.
    trackNotificationsBanner(QStringLiteral("Notifications Already Denied"), Version(3, 0, 0), analytics::UserAction::deny);
    // No completion is passed, as onDone has already run. The answer still reaches the shared
    // notification state, and listeners are told if a server now responds.
    SystemPermissionService::requestPermission(SystemPermission::notifications, analytics::Placement::main);
}

// Stores the same date as allow() but sends no request, so the notification status stays as it
// was. The callback comes last for the same reason as in allow().
void NotificationsPermissionBanner::skip()
{
    Notifications::Defaults::setNotificationsBannerSkipDate(Clock::shared().now());
    trackNotificationsBanner(QStringLiteral("Skip Notifications Banner"), Version(3, 1, 0), analytics::UserAction::dismiss);
    if (m_onDone)
        m_onDone();
}

} // namespace murvane
