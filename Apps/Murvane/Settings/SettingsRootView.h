// The settings window's content: the category sidebar, a thin line, and the selected category's
// title and page with the build text under it. The view state the pages share lives in `RootState`,
// a QObject that outlives every page and every rebuild, so late work (sizes measured, answers of
// requests) lands there and never in a deleted page.
#pragma once

#include "Murvane/Settings/SettingsCategory.h"
#include "Murvane/Settings/CopilotStyle.h"
#include "Murvane/AppServices/QuitBehavior.h"
#include "Murvane/Settings/SettingsViewModel.h"
#include "Murvane/Calendar/CalendarSettingsViewModel.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/TextSize.h"
#include "MurvaneUI/ThemeManager.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace murvane {
class PermissionState;
namespace Profile {
class Model;
}
} // namespace murvane

namespace murvane::Settings {

class Sidebar;

struct AlertItem
{
    QString title;
    QString message;
    bool isPresented = false;
};

class RootState : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool showDeleteAccountSheet = false;
    QString deleteConfirmationText;
    bool tokenShowCopySuccess = false;
    ThemeManager::AppearanceMode selectedAppearance = ThemeManager::AppearanceMode::system;
    FontFamily selectedFontFamily = FontStore::shared().family();
    TextSize selectedTextSize = FontStore::shared().textSize();
    CmdQBehavior selectedCmdQBehavior = QuitBehavior::stored();
    Copilot::Style selectedCopilotStyle = Copilot::storedStyle();
    std::optional<QString> recordingsFolderSize;
    std::optional<QString> localAudioSize;
    std::optional<QString> cacheSizeDescription;
    bool isDiagnosticsLoading = false;
    bool isContactSupportLoading = false;
    bool showSupportChoice = false;

    const AlertItem &alertItem() const { return m_alert; }
    // Shows the alert over the settings window (title and message as they are).
    void presentAlert(const QString &title, const QString &message);
    void dismissAlert();

Q_SIGNALS:
    void alertChanged();
    // A page's shared value changed: the shown page redraws from the state.
    void changed();

private:
    AlertItem m_alert;
};

class RootView : public QWidget
{
    Q_OBJECT

public:
    // Builds the page of a category from the root (its state and models). Pages of categories that
    // do not scroll by themselves are put into a scroll area that follows search jumps.
    using PageFactory = std::function<QWidget *(Category, RootView &)>;

    struct Options
    {
        Category selectedTab = Category::general;
        // The host's copy of the selection (it stores every new category).
        std::function<void(Category)> selectedTabChanged;
        Profile::Model *profileModel = nullptr;
        PermissionState *notificationsPermission = nullptr;
        std::function<void()> dismissSheet;
        std::function<void()> showSignOutConfirm;
        // What the settings model of this opening reads (the signed-in user's by default).
        ViewModel::Environment viewModelEnvironment;
        PageFactory pages;
        // The permission rows of the General page (the onboarding's rows in their settings style).
        std::function<QWidget *()> permissionRows;
        // The build text under the page (the main bundle's when empty).
        QString buildText;
        // What the calendar model of this opening reads (the application's calendar by default).
        CalendarViewModel::Environment calendarEnvironment;
        // The tool the Connections page opens at: its category, its row in view (the page's
        // first category, "All", at its top without one).
        std::optional<Authorized::IntegrationProvider> integration;
    };

    explicit RootView(Options options, QWidget *parent = nullptr);

    Category selectedTab() const { return m_selectedTab; }
    // The tab selection of the sidebar and the search: records "Switch Settings Tab" (also for the
    // category already shown) and closes open pickers.
    void selectTab(Category category);
    // The host's own change of category: no event.
    void setSelectedTabFromHost(Category category);
    RootState &state() const { return *m_state; }
    // The settings model of this opening: values re-read each time the window opens.
    ViewModel &viewModel() const { return *m_viewModel; }
    Profile::Model *profileModel() const { return m_options.profileModel; }
    // The calendar model of this opening, shared by the events and connections pages (made on
    // first use).
    CalendarViewModel &calendarViewModel();
    PermissionState *notificationsPermission() const { return m_options.notificationsPermission; }
    const std::function<QWidget *()> &permissionRows() const { return m_options.permissionRows; }
    const std::optional<Authorized::IntegrationProvider> &integration() const { return m_options.integration; }
    // Font family, appearance mode, palette version and text size joined by "-".
    static QString appearanceIdentity();

    Sidebar *sidebar() const { return m_sidebar; }
    // Whether the category's page sits in the jump-following scroll area.
    static bool scrollsInProxy(Category category);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void showPage();
    void showAlert();

    Options m_options;
    Category m_selectedTab;
    RootState *m_state;
    ViewModel *m_viewModel;
    QString m_identity;
    QWidget *m_content = nullptr;
    Sidebar *m_sidebar = nullptr;
    QLabel *m_title = nullptr;
    QVBoxLayout *m_pageSlot = nullptr;
    QPointer<QWidget> m_page;
    CalendarViewModel *m_calendarViewModel = nullptr;
    // A change of look that came while a page's dialog ran its own loop, done once it is over.
    QTimer *m_afterDialog = nullptr;
};

} // namespace murvane::Settings
