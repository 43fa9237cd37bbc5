// The appearance and backend group of the signed-in window's toolbar: the appearance toggle (system,
// light, dark), the caller's trailing content and, for staff and in debug builds, the menu that
// switches the backend between production, development and a local server.
#pragma once

#include "Murvane/UIKit/Buttons.h"

#include "MurvaneAPI/API.h"
#include "MurvaneUI/ThemeManager.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QWidget>

namespace murvane {

// One icon button cycling the appearance: system, light, dark, system. A tap applies the next mode
// and tells it in a toast; a mode changed elsewhere is followed without either.
class ThemeToggleButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ThemeToggleButton(QWidget *parent = nullptr);

    static ThemeManager::AppearanceMode next(ThemeManager::AppearanceMode mode);
    static QString symbol(ThemeManager::AppearanceMode mode);
    static QString label(ThemeManager::AppearanceMode mode);
    qint64 tapTick() const { return m_tapTick; }
    // How far the new mode's symbol has replaced the old one (0 … 1, on a spring of 0.25 s and 0.8).
    double symbolSwap() const { return m_swap; }

    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tap();
    void setSelection(ThemeManager::AppearanceMode mode);

    ThemeManager::AppearanceMode m_selection = ThemeManager::AppearanceMode::system;
    qint64 m_tapTick = 0;
    SymbolTapEffect m_effect{SymbolTapEffect::TapEffect::bounce};
    std::optional<ThemeManager::AppearanceMode> m_swappedFrom;
    double m_swap = 1;
};

class MainToolbarView : public QWidget
{
    Q_OBJECT

public:
    // `trailing` (may be null) goes between the toggle and the backend menu.
    explicit MainToolbarView(ServerMode mode, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    ServerMode mode() const { return m_mode; }
    // Stores the choice, then switches the network monitor; the mode already chosen changes nothing.
    void chooseMode(ServerMode mode);
    // Staff (intern or admin) and debug builds see the backend menu.
    static bool showsEnvironmentMenu(bool isStaff, bool isDebugBuild);
    // Re-reads the role (the menu shows or hides).
    void refreshEnvironmentMenu();


protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildEnvironmentMenu();

    ServerMode m_mode;
    ThemeToggleButton *m_toggle;
    QToolButton *m_environment;
};

} // namespace murvane
