// Starting the main application at login: an XDG autostart entry for `murvane`.
#pragma once

#include <QObject>
#include <QString>

namespace murvane {

class LoginItemManager : public QObject
{
    Q_OBJECT
public:
    // Reads the entry's state once, at creation.
    explicit LoginItemManager(QObject *parent = nullptr);

    static LoginItemManager &shared();
    // "<config folder>/autostart/murvane.desktop".
    static QString autostartPath();
    // Enabled: the entry exists and is not "Hidden=true".
    static bool isRegistered();

    bool isEnabled() const { return m_isEnabled; }
    // Writes the entry atomically (on) or removes it (off); a failure leaves the real state.
    void setEnabled(bool enabled);

Q_SIGNALS:
    void isEnabledChanged();

private:
    void setIsEnabled(bool enabled);

    bool m_isEnabled = false;
};

} // namespace murvane
