// The Linux workspace reads the XDG application folders; links from outside reach the desktop
// only as web pages (and mail addresses where allowed).
#include "MurvanePlatform/Workspace/Workspace.h"

#include "MurvanePlatform/Fakes/FakeWorkspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Tests the workspace from two sides. The first test writes a small applications folder into a
// temporary XDG data home and checks that the Linux workspace finds its entry and its handlers
// there. The second runs a table of links through the fake workspace under both link kinds, and
// compares the verdict, the returned value and what was really opened.
TEST(LinuxWorkspaceTest, ApplicationsFromTheXdgFolders)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // QStandardPaths looks in this folder before the system ones, so the test's entries come first
    // in each lookup.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QDir(home.path()).mkpath(QStringLiteral("applications"));
    QFile cache(home.filePath(QStringLiteral("applications/mimeinfo.cache")));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write("[MIME Cache]\nx-scheme-handler/https=murvane-test-browser.desktop;other.desktop;\ntext/html=murvane-test-browser.desktop;\n");
    // Closing flushes the text to disk; the workspace opens the file by itself and would miss what
    // is still buffered.
    cache.close();
    QFile entry(home.filePath(QStringLiteral("applications/murvane-test-browser.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Test\nExec=true %u\n");
    entry.close();

    LinuxWorkspace workspace;
    EXPECT_TRUE(workspace.hasApplication(QStringLiteral("murvane-test-browser.desktop")));
    EXPECT_FALSE(workspace.hasApplication(QStringLiteral("no-such-app.desktop")));
    // Just the first two ids are compared, since the machine's own application folders are read
    // afterwards and may add more.
    EXPECT_EQ(workspace.applicationIdsForMimeType(QStringLiteral("x-scheme-handler/https")).mid(0, 2),
              (QStringList{QStringLiteral("murvane-test-browser.desktop"), QStringLiteral("other.desktop")}));
    // The entry is not found, so the call returns before any program is launched.
    EXPECT_FALSE(workspace.openUrlWithApplication(QUrl(QStringLiteral("https://x.y")), QStringLiteral("no-such-app.desktop")));
    qputenv("XDG_DATA_HOME", saved);
}

TEST(OutsideLinkTest, OnlyWebPagesAndAllowedMailAddressesReachTheDesktop)
{
    struct Case
    {
        const char *link;
        bool asWebPage;
        bool asWebPageOrMail;
    };
    const Case cases[] = {
            {"https://example.com/notes?id=1#top", true, true},
            {"HTTP://EXAMPLE.COM", true, true},
            {"http:///no-host", false, false},
            {"file:///etc/passwd", false, false},
            {"/etc/passwd", false, false},
            {"murvane://toggle-recording", false, false},
            {"javascript:alert(1)", false, false},
            {"smb://host/share", false, false},
            {"data:text/html,<b>x</b>", false, false},
            {"mailto:team@example.com", false, true},
            {"mailto:", false, false},
            {"", false, false},
    };
    for (const Case &c : cases) {
        for (const OutsideLinkKind kind : {OutsideLinkKind::webPage, OutsideLinkKind::webPageOrMail}) {
            // A new fake for each combination keeps the count of opened links at 0 or 1.
            FakeWorkspace workspace;
            const QUrl url(QString::fromUtf8(c.link));
            const bool expected = kind == OutsideLinkKind::webPage ? c.asWebPage : c.asWebPageOrMail;
            EXPECT_EQ(workspace.openOutsideLink(url, kind), expected) << c.link;
            EXPECT_EQ(workspace.opened().size(), expected ? 1 : 0) << c.link;
            EXPECT_EQ(Workspace::isOpenableOutsideLink(url, kind), expected) << c.link;
        }
    }
}

} // namespace
