// The switch that reads participants' names from meeting applications during recordings. Names
// come over the desktop's accessibility interface, so the row explains that interface before it
// asks for it, shows where to switch it on while it is off, and records whether it was switched on
// after asking. It is dimmed while speaker separation is off.
#pragma once

#include "Murvane/Settings/SettingsRows.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMessageBox;

namespace murvane::Settings {

class SpeakerNamesRow : public QWidget
{
    Q_OBJECT

public:
    struct Environment
    {
        // Whether the accessibility interface is on (default: the desktop's answer).
        std::function<bool()> isTrusted;
        // Asks the desktop to switch it on / shows its settings (default: the desktop's).
        std::function<void()> requestTrust;
    };

    explicit SpeakerNamesRow(bool diarizationOn, Environment environment = {}, QWidget *parent = nullptr);

    void setDiarizationOn(bool on);
    // The pre-prompt's two buttons.
    void confirmPrePrompt();
    void cancelPrePrompt();
    // The application became active: the permission is read again.
    void refreshGrant();

private:
    void handleToggle(CheckboxState state);
    void enableSpeakerNames();
    void showPrePrompt();
    void closePrePrompt();
    void refresh();

    Environment m_environment;
    bool m_diarizationOn;
    bool m_granted;
    bool m_awaitingAnswer = false;
    SettingToggle *m_toggle;
    QWidget *m_permissionLine;
    QPointer<QWidget> m_prePrompt;
};

} // namespace murvane::Settings
