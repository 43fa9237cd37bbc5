// The Linux workspace reads the XDG application folders.
#include "MurvanePlatform/Workspace/Workspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

TEST(LinuxWorkspaceTest, ApplicationsFromTheXdgFolders)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QDir(home.path()).mkpath(QStringLiteral("applications"));
    QFile cache(home.filePath(QStringLiteral("applications/mimeinfo.cache")));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("[MIME Cache]\nx-scheme-handler/https=murvane-test-browser.desktop;other.desktop;\ntext/html=murvane-test-browser.desktop;\n");
    cache.close();
    QFile entry(home.filePath(QStringLiteral("applications/murvane-test-browser.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Test\nExec=true %u\n");
    entry.close();

    LinuxWorkspace workspace;
    EXPECT_TRUE(workspace.hasApplication(QStringLiteral("murvane-test-browser.desktop")));
    EXPECT_FALSE(workspace.hasApplication(QStringLiteral("no-such-app.desktop")));
    EXPECT_EQ(workspace.applicationIdsForMimeType(QStringLiteral("x-scheme-handler/https")).mid(0, 2),
              (QStringList{QStringLiteral("murvane-test-browser.desktop"), QStringLiteral("other.desktop")}));
    EXPECT_FALSE(workspace.openUrlWithApplication(QUrl(QStringLiteral("https://x.y")), QStringLiteral("no-such-app.desktop")));
    qputenv("XDG_DATA_HOME", saved);
}

} // namespace
