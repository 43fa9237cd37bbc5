// Settings sheet.
#include "Murvane/MainWindow/SettingsSheet.h"

#include "Murvane/Permissions/PermissionsView.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRootView.h"
#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace murvane {

QString SettingsSheetWrapper::initialCategory(const std::optional<QString> &name)
{
    if (!name)
        return QStringLiteral("general");
    static const QHash<QString, QString> table = {
        {QStringLiteral("account"), QStringLiteral("account")},
        {QStringLiteral("recording"), QStringLiteral("recording")},
        {QStringLiteral("summary"), QStringLiteral("recording")},
        {QStringLiteral("storage"), QStringLiteral("storage")},
        {QStringLiteral("calendar"), QStringLiteral("events")},
        {QStringLiteral("events"), QStringLiteral("events")},
        {QStringLiteral("integrations"), QStringLiteral("connections")},
        {QStringLiteral("notifications"), QStringLiteral("notifications")},
        {QStringLiteral("appearance"), QStringLiteral("general")},
        {QStringLiteral("general"), QStringLiteral("general")},
        {QStringLiteral("connections"), QStringLiteral("connections")},
    };
    return table.value(*name, QStringLiteral("general"));
}

int SettingsSheetWrapper::maximumSheetHeight(std::optional<int> availableScreenHeight)
{
    if (!availableScreenHeight)
        return 624;
    return qMax(600, *availableScreenHeight - 96);
}

SettingsSheetWrapper::SettingsSheetWrapper(const std::optional<QString> &initialTab, std::function<void()> dismiss,
                                           QWidget *parent)
    : SettingsSheetWrapper(initialTab, std::move(dismiss), Environment{}, parent)
{
}

SettingsSheetWrapper::SettingsSheetWrapper(const std::optional<QString> &initialTab, std::function<void()> dismiss,
                                           Environment environment, QWidget *parent)
    : QDialog(parent)
    , m_selectedTab(initialCategory(initialTab))
    , m_dismiss(std::move(dismiss))
{
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("settingsSheet"));
    setWindowTitle(WindowTexts::text("app.sidebar.tab.settings"));
    setMinimumSize(900, 600);
    QScreen *screen = QGuiApplication::primaryScreen();
    setMaximumHeight(maximumSheetHeight(screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt));
    // Never larger than the screen: at a larger scale factor a small screen holds less than the
    // sheet's usual least size, and the controls at the rows' right edge were cut off.
    if (screen) {
        const QSize available = screen->availableGeometry().size();
        setMinimumSize(qMin(minimumWidth(), available.width()), qMin(minimumHeight(), available.height()));
        setMaximumHeight(qMin(maximumHeight(), available.height()));
    }
    setAutoFillBackground(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const Settings::Category initial = Settings::categoryFromRawValue(m_selectedTab).value_or(Settings::Category::general);
    QPointer<SettingsSheetWrapper> self(this);
    m_root = new Settings::RootView(
        {.selectedTab = initial,
         .selectedTabChanged =
             [this](Settings::Category category) {
                 const QString name = Settings::rawValue(category);
                 if (name == m_selectedTab)
                     return;
                 m_selectedTab = name;
                 PreferencesStore::standard().setValue(lastSelectedTabKey, name);
             },
         .profileModel = environment.profileModel,
         .notificationsPermission = environment.notificationsPermission,
         .dismissSheet = [self] {
             if (self)
                 self->reject();
         },
         .showSignOutConfirm = environment.showSignOutConfirm,
         .pages = Settings::defaultPages(),
         .permissionRows = [] {
             return new PermissionsView(analytics::Placement::settings, PermissionsView::Style::settings);
         }},
        this);
    layout->addWidget(m_root);

    auto *close = new ButtonStyleNone(
        [](QPainter &painter, const QRect &rect) {
            Symbols::draw(painter, QStringLiteral("xmark"), QRectF(rect).adjusted(14, 9, -14, -9),
                          paletteColor(ColorToken::text));
        },
        this);
    close->setFixedSize(40, 30);
    close->setAccessibleName(WindowTexts::text("app.action.cancel"));
    connect(close, &QAbstractButton::clicked, this, [this] { reject(); });
    m_close = close;
}

void SettingsSheetWrapper::setSelectedTab(const QString &category)
{
    if (m_selectedTab == category)
        return;
    m_selectedTab = category;
    if (const std::optional<Settings::Category> parsed = Settings::categoryFromRawValue(category))
        m_root->setSelectedTabFromHost(*parsed);
    PreferencesStore::standard().setValue(lastSelectedTabKey, category);
}

void SettingsSheetWrapper::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    m_close->move(width() - 20 - m_close->width(), 20);
    m_close->raise();
}

void SettingsSheetWrapper::reject()
{
    // Closing the sheet clears the router's destination; the router's change then hides it.
    if (m_dismiss)
        m_dismiss();
    QDialog::reject();
}

} // namespace murvane
