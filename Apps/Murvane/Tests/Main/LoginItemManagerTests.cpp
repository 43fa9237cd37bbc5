// Launch at login: the autostart entry's state is read once and follows setEnabled().
#include "Murvane/AppServices/LoginItemManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;

namespace {
// Points XDG_CONFIG_HOME at a fresh temporary directory for each test, so the autostart entry is
// written there and not in the user's own configuration.
class LoginItemManagerTest : public ::testing::Test
{
protected:
    LoginItemManagerTest() : previous(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); }
    // The variable is restored before the member config is destroyed, so it never names a removed
    // directory.
    ~LoginItemManagerTest() override { qputenv("XDG_CONFIG_HOME", previous); }

    void writeEntry(const QByteArray &text)
    {
        // The temporary directory starts out empty, so the folder for the entry has to be made
        // before the file can be opened.
        QDir().mkpath(QFileInfo(LoginItemManager::autostartPath()).absolutePath());
        QFile file(LoginItemManager::autostartPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir config;
    QByteArray previous;
};
} // namespace

TEST_F(LoginItemManagerTest, AutostartEntryToggles)
{
    EXPECT_TRUE(LoginItemManager::autostartPath().startsWith(config.path()));
    LoginItemManager manager;
    EXPECT_FALSE(manager.isEnabled());
    QSignalSpy spy(&manager, &LoginItemManager::isEnabledChanged);
    manager.setEnabled(true);
    EXPECT_TRUE(manager.isEnabled());
    EXPECT_TRUE(LoginItemManager::isRegistered());
    QFile file(LoginItemManager::autostartPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("/murvane\"\n"));
    // The program path ends in a quote on the line checked above, but TryExec carries the full
    // path without quotes.
    EXPECT_TRUE(text.contains(QByteArray(QByteArray("\nTryExec=") + QCoreApplication::applicationDirPath().toUtf8() + "/murvane\n")));
    file.close();
    manager.setEnabled(false);
    EXPECT_FALSE(manager.isEnabled());
    EXPECT_FALSE(QFile::exists(LoginItemManager::autostartPath()));
    // One signal for switching on and one for switching off.
    EXPECT_EQ(spy.count(), 2);
    // Switching off what is already gone stays off.
    manager.setEnabled(false);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(LoginItemManagerTest, StateIsReadOnceAtCreation)
{
    writeEntry("[Desktop Entry]\nType=Application\nHidden=true\nExec=murvane\n");
    // An entry with Hidden=true counts as switched off although the file exists.
    EXPECT_FALSE(LoginItemManager().isEnabled());
    writeEntry("[Desktop Entry]\nType=Application\nExec=murvane\n");
    LoginItemManager manager;
    EXPECT_TRUE(manager.isEnabled());
    QFile::remove(LoginItemManager::autostartPath());
    // The manager keeps the state it read when created, so removing the file behind its back goes
    // unnoticed.
    EXPECT_TRUE(manager.isEnabled());
}
