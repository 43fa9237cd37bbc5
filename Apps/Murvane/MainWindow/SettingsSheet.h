// The settings shown as a window-modal sheet over the signed-in window: the category the router's
// destination names, a close button 20 points from the top trailing corner, a size that follows the
// screen, and the last category chosen remembered.
#pragma once

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

namespace murvane {

class PermissionState;
namespace Profile {
class Model;
}
namespace Settings {
class RootView;
}

class SettingsSheetWrapper : public QDialog
{
    Q_OBJECT

public:
    static inline const QString lastSelectedTabKey = QStringLiteral("settingsLastSelectedTab");
    // The category a destination's name opens (exact, case-sensitive; anything else "general").
    static QString initialCategory(const std::optional<QString> &name);
    // The tool a name opens the Connections page at: "<connections or integrations>.<tool>"
    // ("integrations.obsidian", the tool's raw name), which opens the Connections tab; else none.
    static std::optional<Authorized::IntegrationProvider> initialIntegration(const std::optional<QString> &name);
    // The largest height: the larger of 600 and the screen's available height minus 96, else 624.
    static int maximumSheetHeight(std::optional<int> availableScreenHeight);

    // What the settings pages read beyond the preferences.
    struct Environment
    {
        Profile::Model *profileModel = nullptr;
        PermissionState *notificationsPermission = nullptr;
        // Asks the main window to confirm signing out.
        std::function<void()> showSignOutConfirm;
    };

    SettingsSheetWrapper(const std::optional<QString> &initialTab, std::function<void()> dismiss,
                         QWidget *parent = nullptr);
    SettingsSheetWrapper(const std::optional<QString> &initialTab, std::function<void()> dismiss, Environment environment,
                         QWidget *parent = nullptr);

    QString selectedTab() const { return m_selectedTab; }
    void setSelectedTab(const QString &category);
    QWidget *closeButton() const { return m_close; }

    void reject() override;
    // Shown, the sheet and its frame fit on its screen (its least and largest size bounded by it).
    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The close button keeps to the content's top right (it starts lower while a card lies over it).
    void changeEvent(QEvent *event) override;

private:
    void fitOnScreen();
    // Once the window manager first framed it (its own frame may be larger than the main window's).
    void keepFrameOnScreen();
    void queueFrameCheck();

    QString m_selectedTab;
    std::function<void()> m_dismiss;
    void placeCloseButton();

    QWidget *m_close;
    Settings::RootView *m_root;
    bool m_frameCheckQueued = false;
    bool m_frameFitted = false;
};

} // namespace murvane
