// Settings sheet.
#include "Murvane/MainWindow/SettingsSheet.h"

#include "Murvane/MainWindow/SidebarList.h"
#include "Murvane/MainWindow/WindowTexts.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>

namespace murvane {

const QStringList &SettingsSheetWrapper::categories()
{
    static const QStringList names = {QStringLiteral("general"),  QStringLiteral("notifications"),
                                      QStringLiteral("recording"), QStringLiteral("storage"),
                                      QStringLiteral("events"),   QStringLiteral("connections"),
                                      QStringLiteral("account")};
    return names;
}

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
    setAutoFillBackground(true);

    // The settings pages join here; until then the category sidebar alone.
    QList<SidebarList::Tab> tabs;
    const QHash<QString, QString> icons = {
        {QStringLiteral("general"), QStringLiteral("gearshape")},      {QStringLiteral("notifications"), QStringLiteral("envelope")},
        {QStringLiteral("recording"), QStringLiteral("doc.text")},     {QStringLiteral("storage"), QStringLiteral("folder")},
        {QStringLiteral("events"), QStringLiteral("calendar")},        {QStringLiteral("connections"), QStringLiteral("person.3")},
        {QStringLiteral("account"), QStringLiteral("person.crop.circle")},
    };
    for (const QString &category : categories())
        tabs.append({category, WindowTexts::text(QStringLiteral("settings.category.") + category), icons.value(category)});
    m_categories = new SidebarList::List({.tabs = tabs, .selectedTab = m_selectedTab}, this);
    m_categories->setFixedWidth(220);
    connect(m_categories, &SidebarList::List::selectedTabChanged, this, &SettingsSheetWrapper::setSelectedTab);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 20);
    layout->addWidget(m_categories);
    layout->addStretch(1);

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
    m_categories->setSelectedTab(category);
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
