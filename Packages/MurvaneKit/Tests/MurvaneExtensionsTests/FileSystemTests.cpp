// Path strings, file-system operations and the firmlink table, on real files in a temporary folder.
#include "MurvaneExtensions/FileManagerAdditions.h"
#include "MurvaneExtensions/PathStrings.h"
#include "MurvaneLog/MurvaneError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace murvane;
using testfiles::readFile;
using testfiles::writeFile;

namespace {


TEST(PathStrings, JoinsWithExactlyOneSlash)
{
    // Slashes on both sides of the joint collapse into one. The slash is added even when a side is
    // empty, so an empty base turns "b" into the absolute path "/b".
    EXPECT_EQ(String::appendingPathComponent(QStringLiteral("a//"), QStringLiteral("//b")), QStringLiteral("a/b"));
    EXPECT_EQ(String::appendingPathComponent(QStringLiteral("a"), QString()), QStringLiteral("a/"));
    EXPECT_EQ(String::appendingPathComponent(QString(), QStringLiteral("b")), QStringLiteral("/b"));
}

TEST(PathStrings, Tilde)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(String::expandingTildeInPath(QStringLiteral("~")), home);
    EXPECT_EQ(String::expandingTildeInPath(QStringLiteral("~/x")), home + QStringLiteral("/x"));
    EXPECT_EQ(String::expandingTildeInPath(QStringLiteral("file://~/x")), QStringLiteral("file://") + home + QStringLiteral("/x"));
    EXPECT_EQ(String::expandingTildeInPath(QStringLiteral("/a/~/b")), QStringLiteral("/a/~/b"));
    EXPECT_EQ(String::expandingTildeInPath(QString()), QString());

    EXPECT_EQ(String::abbreviatingWithTildeInPath(home), QStringLiteral("~"));
    EXPECT_EQ(String::abbreviatingWithTildeInPath(QStringLiteral("file://") + home + QStringLiteral("/a")), QStringLiteral("~/a"));
    // A plain text prefix: a sibling whose name extends the home folder's name is abbreviated too.
    EXPECT_EQ(String::abbreviatingWithTildeInPath(home + QStringLiteral("-old/x")), QStringLiteral("~-old/x"));
    EXPECT_EQ(String::abbreviatingWithTildeInPath(QStringLiteral("file:///elsewhere")), QStringLiteral("/elsewhere"));
}

TEST(PathStrings, TrailingSlashAndComponents)
{
    EXPECT_EQ(String::removingTrailingSlash(QStringLiteral("/")), QStringLiteral("/"));
    // Removes a single slash, so "/a//" keeps one; the root stays as it is, since it would
    // otherwise become empty.
    EXPECT_EQ(String::removingTrailingSlash(QStringLiteral("/a//")), QStringLiteral("/a/"));
    EXPECT_EQ(String::removingTrailingSlash(QStringLiteral("/a")), QStringLiteral("/a"));

    // The root counts as a component of its own, which keeps absolute and relative paths apart.
    EXPECT_EQ(String::pathComponents(QStringLiteral("/tmp/scratch")), (QStringList{"/", "tmp", "scratch"}));
    EXPECT_EQ(String::pathComponents(QStringLiteral("tmp/scratch")), (QStringList{"tmp", "scratch"}));
    EXPECT_EQ(String::lastPathComponent(QStringLiteral("/tmp/scratch.tiff")), QStringLiteral("scratch.tiff"));
    // A trailing slash does not produce an empty last component, and the root is its own last
    // component.
    EXPECT_EQ(String::lastPathComponent(QStringLiteral("/tmp/")), QStringLiteral("tmp"));
    EXPECT_EQ(String::lastPathComponent(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(String::deletingLastPathComponent(QStringLiteral("/tmp/scratch.tiff")), QStringLiteral("/tmp"));
    // The parent of a top-level entry is the root, while a lone relative name has an empty parent.
    EXPECT_EQ(String::deletingLastPathComponent(QStringLiteral("/tmp")), QStringLiteral("/"));
    EXPECT_EQ(String::deletingLastPathComponent(QStringLiteral("scratch")), QString());
    // Only the last suffix counts as the extension. A leading dot marks a hidden file and starts
    // no extension, so such a name is not cut either.
    EXPECT_EQ(String::pathExtension(QStringLiteral("/tmp/a.tar.gz")), QStringLiteral("gz"));
    EXPECT_EQ(String::pathExtension(QStringLiteral("/tmp/.hidden")), QString());
    EXPECT_EQ(String::deletingPathExtension(QStringLiteral("/tmp/scratch.tiff")), QStringLiteral("/tmp/scratch"));
    EXPECT_EQ(String::deletingPathExtension(QStringLiteral("/tmp/.hidden")), QStringLiteral("/tmp/.hidden"));
}

TEST(PathStrings, SymlinksAndSamePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("real"));
    QDir().mkpath(real);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    // The temporary folder may itself be reached through a link, so the expected path is the
    // canonical one.
    const QString canonicalReal = QFileInfo(real).canonicalFilePath();
    // The last part does not exist, and Qt's canonicalFilePath() gives an empty string for such a
    // path. The existing part is resolved and the missing rest kept.
    EXPECT_EQ(String::resolvingSymlinksInPath(link + QStringLiteral("/missing.txt")), canonicalReal + QStringLiteral("/missing.txt"));
    EXPECT_EQ(String::resolvingSymlinksInPath(QStringLiteral("relative/path")), QStringLiteral("relative/path"));
    EXPECT_TRUE(String::isSamePath(link, real));
    EXPECT_FALSE(String::isSamePath(link, dir.path()));
}

TEST(FileManager, MakeExecutable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tool.sh"));
    ASSERT_TRUE(writeFile(path, "#!/bin/sh\n"));
    ::chmod(QFile::encodeName(path).constData(), 0600);
    FileManager::makeExecutable(path);
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mode becomes 0755 outright: adding just the execute bits to 0600 would have given 0711.
    // The mask strips the file-type bits that stat() also returns.
    EXPECT_EQ(info.st_mode & 0777, 0755u);

    try {
        FileManager::makeExecutable(dir.filePath(QStringLiteral("missing")));
        // FAIL() leaves the test, so a call that does not throw cannot slip past the checks in the
        // handler.
        FAIL() << "expected an error";
    } catch (const CommonError &error) {
        EXPECT_EQ(error.failureReason().plainText(), QStringLiteral("Unable to make file executable"));
        ASSERT_TRUE(error.helpAnchor());
        // The path is masked in everything that leaves the process.
        EXPECT_EQ(error.helpAnchor()->redactedText(), QStringLiteral("Inaccessible path at ####"));
        // The cast gives null for any other kind of error, and the assertion stops the test before
        // it is followed. The system's errno value survives as the code.
        const auto underlying = std::dynamic_pointer_cast<const PlatformError>(error.underlyingError());
        ASSERT_TRUE(underlying);
        EXPECT_EQ(underlying->code(), ENOENT);
    }
}

TEST(FileManager, Sizes)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    EXPECT_EQ(FileManager::fileSize(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    EXPECT_EQ(FileManager::folderSize(folder), std::nullopt); // empty folder: nothing, not 0
    EXPECT_EQ(FileManager::folderSize(dir.filePath(QStringLiteral("missing"))), std::nullopt);

    writeFile(folder + QStringLiteral("/a.bin"), QByteArray(100, 'a'));
    // The test does not create "sub" itself, so writeFile has to; the size lookup below
    // dereferences its result and needs that folder to exist.
    writeFile(folder + QStringLiteral("/sub/b.bin"), QByteArray(50, 'b'));
    EXPECT_EQ(FileManager::fileSize(folder + QStringLiteral("/a.bin")), 150 - 50);
    // A folder's own entry has a size that differs between file systems, so it is measured. The
    // total is 100 + 50 plus the entry of "sub"; that of the top folder is not counted.
    const qint64 subFolderEntry = *FileManager::fileSize(folder + QStringLiteral("/sub"));
    EXPECT_EQ(FileManager::folderSize(folder), 150 + subFolderEntry);
    // size() takes either kind of path and gives the folder total or the file size accordingly.
    EXPECT_EQ(FileManager::size(folder), FileManager::folderSize(folder));
    EXPECT_EQ(FileManager::size(folder + QStringLiteral("/a.bin")), 100);
}

TEST(FileManager, FoldersAndReplacement)
{
    // Nothing removes this folder automatically, unlike a QTemporaryDir, so the test ends by
    // removing it.
    const QUrl temporary = FileManager::createTemporaryDirectory();
    EXPECT_TRUE(FileManager::directoryExists(temporary));
    EXPECT_TRUE(QDir(temporary.toLocalFile()).isEmpty());
    // Comparing the name with its own upper-case form checks that it holds no lower-case letters,
    // whatever the name is.
    EXPECT_EQ(QFileInfo(temporary.toLocalFile()).fileName(), QFileInfo(temporary.toLocalFile()).fileName().toUpper());

    const QString file = temporary.toLocalFile() + QStringLiteral("/file.txt");
    writeFile(file, "x");
    EXPECT_FALSE(FileManager::directoryExists(file));
    FileManager::removeDirectoryIfExists(QUrl::fromLocalFile(file)); // a file is left alone
    EXPECT_TRUE(QFileInfo::exists(file));

    const QUrl destination = QUrl::fromLocalFile(temporary.toLocalFile() + QStringLiteral("/new/deeper/copy.txt"));
    // The result tells whether something was replaced: false the first time, as the destination
    // was new, and true the second. The missing parent folders are created on the way.
    EXPECT_FALSE(FileManager::replaceItem(destination, QUrl::fromLocalFile(file)));
    writeFile(file, "changed");
    EXPECT_TRUE(FileManager::replaceItem(destination, QUrl::fromLocalFile(file)));
    QFile copy(destination.toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("changed"));
    // A missing source is an error and throws; it is not reported through the false result.
    EXPECT_THROW(FileManager::replaceItem(destination, QUrl::fromLocalFile(temporary.toLocalFile() + QStringLiteral("/none"))),
                 PlatformError);

    // The folder still holds files and subfolders, so the removal has to be recursive.
    FileManager::removeDirectoryIfExists(temporary);
    EXPECT_FALSE(QFileInfo::exists(temporary.toLocalFile()));
}

TEST(FileManager, UniqueNames)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a.txt")), "");
    writeFile(dir.filePath(QStringLiteral("a-1.txt")), "");
    // The number goes before the extension and counts up past names already taken: a.txt and
    // a-1.txt exist, so a-2.txt is next. A free path comes back unchanged, and a name without
    // extension gets the number at its end.
    EXPECT_EQ(FileManager::uniquePath(dir.filePath(QStringLiteral("a.txt"))), dir.filePath(QStringLiteral("a-2.txt")));
    EXPECT_EQ(FileManager::uniquePath(dir.filePath(QStringLiteral("b.txt"))), dir.filePath(QStringLiteral("b.txt")));
    writeFile(dir.filePath(QStringLiteral("notes")), "");
    EXPECT_EQ(FileManager::uniquePath(dir.filePath(QStringLiteral("notes"))), dir.filePath(QStringLiteral("notes-1")));
}

TEST(FileManager, StandardFolders)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(FileManager::downloadsDirectory().toLocalFile(), home + QStringLiteral("/Downloads"));
    EXPECT_TRUE(FileManager::desktopDirectory().toLocalFile().startsWith(home));
    const auto standard = FileManager::url(FileManager::SearchPathDirectory::documents, FileManager::SearchPathType::standard);
    // Makes sure there is a location, so that the comparison below cannot pass on two empty
    // optionals.
    ASSERT_TRUE(standard);
    // Without a firmlink table (as on Linux) the firmlink form is the same location.
    EXPECT_TRUE(FileManager::firmlinks().isEmpty());
    EXPECT_EQ(FileManager::url(FileManager::SearchPathDirectory::documents, FileManager::SearchPathType::firmlink), standard);
}

TEST(Firmlinks, TableAndTranslations)
{
    // Each usable line holds a source and a destination separated by one tab. Blanks and the
    // carriage return around the fields are trimmed; the empty line, the line without a tab and
    // the one with three fields are dropped, which leaves three entries.
    const QList<FileManager::Firmlink> table = FileManager::parseFirmlinks(
        QStringLiteral("/Users\tUsers\r\n\n  /Applications \t Applications \nbroken line\n/a\tb\tc\n/Library/\t/Library\n"));
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(table[0].source, QStringLiteral("/Users"));
    // The second column is relative to the data volume, whose path is put in front. A slash
    // already at its start, as in the last entry, is not doubled.
    EXPECT_EQ(table[0].destination, QStringLiteral("/System/Volumes/Data/Users"));
    EXPECT_EQ(table[0].sourceComponents, (QStringList{"/", "Users"}));
    EXPECT_EQ(table[0].destinationComponents, (QStringList{"/", "System", "Volumes", "Data", "Users"}));
    EXPECT_EQ(table[1].source, QStringLiteral("/Applications"));
    EXPECT_EQ(table[2].destination, QStringLiteral("/System/Volumes/Data/Library"));

    EXPECT_EQ(FileManager::firmlinkPath(QStringLiteral("/Users"), table), QStringLiteral("/System/Volumes/Data/Users"));
    EXPECT_EQ(FileManager::firmlinkPath(QStringLiteral("/Users/x"), table), QStringLiteral("/System/Volumes/Data/Users/x"));
    // Matching goes by whole components: "/Usersx" begins with the same letters as "/Users" but is
    // a different folder, so it stays unchanged. The way back follows the same rule.
    EXPECT_EQ(FileManager::firmlinkPath(QStringLiteral("/Usersx"), table), QStringLiteral("/Usersx"));
    EXPECT_EQ(FileManager::standardPath(QStringLiteral("/System/Volumes/Data/Users/x"), table), QStringLiteral("/Users/x"));
    EXPECT_EQ(FileManager::standardPath(QStringLiteral("/System/Volumes/Data/Usersx"), table),
              QStringLiteral("/System/Volumes/Data/Usersx"));
    // Only the leading occurrence is translated.
    EXPECT_EQ(FileManager::standardPath(QStringLiteral("/System/Volumes/Data/Users/a/System/Volumes/Data/Users"), table),
              QStringLiteral("/Users/a/System/Volumes/Data/Users"));

    // The path of this URL looks like a table entry, but the URL is not a local file, so both
    // directions return it unchanged.
    const QUrl web(QStringLiteral("https://example.com/Users"));
    EXPECT_EQ(FileManager::firmlinkURL(web), web);
    EXPECT_EQ(FileManager::standardURL(web), web);
}

} // namespace
