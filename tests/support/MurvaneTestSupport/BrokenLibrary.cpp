// Running a test of this program again with a broken library first on the library path.
#include "MurvaneTestSupport/BrokenLibrary.h"

#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <link.h>

namespace murvane::test {

namespace {

// Where the loader finds `soname` for this process (the real library); empty when it cannot.
QString realLibraryPath(const char *soname)
{
    // Asks the loader itself, so the result follows the search order of this process. RTLD_LOCAL
    // keeps the library's symbols out of later lookups. The name belongs to the loader's link map
    // and is converted to a QString before `dlclose` can release it.
    void *handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        return {};
    link_map *map = nullptr;
    QString path;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
        path = QFile::decodeName(map->l_name);
    dlclose(handle);
    return path;
}

// The empty kind needs no real library. For the others a library the loader cannot find gives an
// empty path, the open fails and the result is false.
bool writeBrokenLibrary(const QString &path, const QString &soname, BrokenLibrary kind)
{
    QByteArray bytes;
    if (kind != BrokenLibrary::empty) {
        QFile real(realLibraryPath(kind == BrokenLibrary::foreign ? "libz.so.1" : soname.toLocal8Bit().constData()));
        if (!real.open(QIODevice::ReadOnly))
            return false;
        bytes = kind == BrokenLibrary::truncated ? real.read(4096) : real.readAll();
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

const char *brokenLibraryName(BrokenLibrary kind)
{
    switch (kind) {
    case BrokenLibrary::empty:
        return "empty";
    case BrokenLibrary::truncated:
        return "truncated";
    case BrokenLibrary::foreign:
        return "foreign";
    }
    return "";
}

// When the broken file cannot be written no child starts: `ended` stays false, `exitCode` stays -1
// and `output` holds the reason.
BrokenLibraryRun runWithBrokenLibrary(const QString &soname, BrokenLibrary kind, const QString &test)
{
    BrokenLibraryRun run;
    QTemporaryDir folder;
    if (!folder.isValid() || !writeBrokenLibrary(folder.filePath(soname), soname, kind)) {
        run.output = QStringLiteral("cannot write the broken %1").arg(soname);
        return run;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString path = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
    // The loader searches from left to right, so the broken file wins over the real one. With no
    // earlier path the colon is left out, because an empty entry would mean the current directory.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), path.isEmpty() ? folder.path() : folder.path() + u':' + path);
    environment.insert(QStringLiteral("MURVANE_BROKEN_LIBRARY"), soname);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    run.ended = waitForFinished(child);
    // Waiting after the kill collects the child, so its status and output are final when read
    // below. A killed child also reads as crashed; `ended` tells a hang from a crash.
    if (!run.ended) {
        child.kill();
        child.waitForFinished();
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    // Exit code 0 is not enough: GoogleTest also returns it when the filter matches no test or the
    // test skips itself. The count in the summary line rules out the first and the SKIPPED check
    // the second.
    run.passed = run.ended && !run.crashed && run.exitCode == 0 && run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))
            && !run.output.contains(QStringLiteral("[  SKIPPED ]"));
    return run;
}

QString brokenLibrary()
{
    return qEnvironmentVariable("MURVANE_BROKEN_LIBRARY");
}

} // namespace murvane::test
