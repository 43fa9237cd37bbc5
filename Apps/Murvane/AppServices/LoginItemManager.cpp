// The autostart entry.
#include "Murvane/AppServices/LoginItemManager.h"

#include "MurvanePlatform/Files/CheckedSave.h"
#include "MurvanePlatform/LoginItems/AutostartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace murvane {

// Keeps a cached on/off flag in step with the autostart file on disk. The flag is read from the
// file at creation, and setEnabled() writes or removes the file before it updates the flag, so
// listeners hear of a change only after the disk was tried.
LoginItemManager::LoginItemManager(QObject *parent) : QObject(parent), m_isEnabled(isRegistered()) {}

LoginItemManager &LoginItemManager::shared()
{
    // Never deleted, so no QObject destructor runs during static destruction.
    static LoginItemManager *instance = new LoginItemManager();
    return *instance;
}

QString LoginItemManager::autostartPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/autostart/murvane.desktop");
}

bool LoginItemManager::isRegistered()
{
    QFile file(autostartPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // The key must match exactly, but the value may have spaces and any case: "Hidden= True"
        // counts as disabled.
        if (line.startsWith("Hidden=") && line.mid(7).trimmed().toLower() == "true")
            return false;
    }
    return true;
}

void LoginItemManager::setEnabled(bool enabled)
{
    bool done = false;
    if (enabled) {
        const QString path = autostartPath();
        // QSaveFile does not create missing folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            const QByteArray text = AutostartEntry::contents(
                    QStringLiteral("Murvane"), QCoreApplication::applicationDirPath() + QStringLiteral("/murvane"));
            done = files::saveAll(file, text);
        }
    } else {
        // An entry that is already gone counts as success.
        done = !QFile::exists(autostartPath()) || QFile::remove(autostartPath());
    }
    // After a failure the disk decides: if removal fails, the entry is still there and the flag
    // stays true.
    setIsEnabled(done ? enabled : isRegistered());
}

void LoginItemManager::setIsEnabled(bool enabled)
{
    if (m_isEnabled == enabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged();
}

} // namespace murvane
