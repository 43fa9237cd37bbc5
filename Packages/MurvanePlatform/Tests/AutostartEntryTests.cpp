// A login item's autostart entry, read by the desktop's own tools: it validates, GLib starts the
// program from it whatever its path holds, and once the program is gone the entry starts nothing.
#include "MurvanePlatform/LoginItems/AutostartEntry.h"

#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace murvane;

TEST(AutostartEntryTest, TheDesktopStartsTheProgramOnlyWhileItIsInstalled)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Characters that mean something to the entry's quoting and escaping rules (not "%": GLib looks
    // for the program before it reads the field codes, so it would look for "%%" in the name).
    const QString programs = folder.filePath(QStringLiteral("a \"b\" $c \\e"));
    ASSERT_TRUE(QDir().mkpath(programs));
    const QString program = programs + QStringLiteral("/murvane-menu");
    const QString marker = folder.filePath(QStringLiteral("started"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString entryPath = folder.filePath(QStringLiteral("murvane-menu.desktop"));
    QFile entry(entryPath);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(AutostartEntry::contents(QStringLiteral("Murvane Menu"), program));
    entry.close();

    EXPECT_EQ(test::runProgram(QStringLiteral("desktop-file-validate"), {entryPath}), 0);
    ASSERT_EQ(test::runProgram(QStringLiteral("gio"), {QStringLiteral("launch"), entryPath}), 0);
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(marker); }, 5000));

    // Uninstalled: GLib refuses an entry whose TryExec names no program, as a session's autostart does.
    ASSERT_TRUE(QFile::remove(program));
    EXPECT_NE(test::runProgram(QStringLiteral("gio"), {QStringLiteral("launch"), entryPath}), 0);
}
