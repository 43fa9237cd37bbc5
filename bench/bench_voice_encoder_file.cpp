// The memory of reading a file chosen as the voice encoder, against reading the package's own: the
// peak resident size a load adds, in a fresh process per load, for the Resemblyzer wheel and its
// pretrained.pt (the reference: what the settings row and every diarization run read), then for
// files of about the model's size each at one bound of the checkpoint reader (instructions,
// values, a tensor under a thousand names, a thousand views of one storage, a name of 20 MiB, a
// wheel whose entry inflates to 250 MiB; fuzz/make-torch-checkpoint-seeds writes them). The goal:
// no file takes more than 4x the model's file, whatever it holds.
//
//   bench_voice_encoder_file [runs=3] [folder holding Resemblyzer-*.whl]
//
// Without a folder, the wheel MURVANE_VOICE_ENCODER names (scripts/run-bench fetches it), or else
// the package fetched as the suite fetches it (pip download); without a package the goal is missed.
#include "BenchMemory.h"
#include "BenchVerdict.h"
#include "MurvaneDiarization/VoiceEncoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace murvane;

namespace {

// In the child: the peak resident size one load adds, in KiB, on standard output.
int loadOnce(const QString &location)
{
    const long before = bench::residentKiB();
    bool loaded = false;
    try {
        loaded = diarization::VoiceEncoderModel::load(location) != nullptr;
    } catch (const std::exception &) {
    }
    std::printf("%ld %d\n", bench::peakResidentKiBOf(QCoreApplication::applicationPid()) - before, loaded ? 1 : 0);
    return 0;
}

struct Load
{
    double peakMiB = 0;
    bool loaded = false;
};

// The median over `runs` fresh processes.
Load measure(const QString &location, int runs)
{
    std::vector<double> peaks;
    Load load;
    for (int r = 0; r < runs; ++r) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("one"), location});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            std::fprintf(stderr, "the load of %s did not finish\n", qPrintable(location));
            std::exit(1);
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        peaks.push_back(fields.value(0).toDouble() / 1024.0);
        load.loaded = fields.value(1) == "1";
    }
    std::sort(peaks.begin(), peaks.end());
    load.peakMiB = peaks[peaks.size() / 2];
    return load;
}

QString script(const char *relative)
{
    return QDir(QStringLiteral(MURVANE_SOURCE_DIR)).filePath(QString::fromLatin1(relative));
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(900000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QStringLiteral("one"))
        return loadOnce(arguments[1]);
    const int runs = arguments.isEmpty() ? bench::shortOr(3, 1) : std::max(1, arguments[0].toInt());

    QTemporaryDir scratch;
    const char *goal = "any file read as the voice encoder takes at most 4x the model's file";
    QString folder = arguments.value(1);
    if (folder.isEmpty() && qEnvironmentVariable("MURVANE_VOICE_ENCODER").endsWith(QLatin1String(".whl")))
        folder = QFileInfo(qEnvironmentVariable("MURVANE_VOICE_ENCODER")).absolutePath();
    if (folder.isEmpty()) {
        folder = scratch.filePath(QStringLiteral("package"));
        if (!run(QStringLiteral("bash"), {script("Packages/MurvaneDiarization/Tests/fetch-voice-encoder"), folder})
            || QFileInfo::exists(QDir(folder).filePath(QStringLiteral("index-unreachable")))) {
            bench::verdict(false, goal, "the voice encoder's package could not be fetched: nothing measured");
            return 1;
        }
    }
    const QStringList wheels = QDir(folder).entryList({QStringLiteral("Resemblyzer-*.whl")}, QDir::Files);
    if (wheels.isEmpty()) {
        std::fprintf(stderr, "no Resemblyzer wheel in %s\n", qPrintable(folder));
        return 1;
    }
    const QString wheel = QDir(folder).filePath(wheels.first());
    const QString hostile = scratch.filePath(QStringLiteral("hostile"));
    QDir().mkpath(hostile);
    if (!run(QStringLiteral("/usr/bin/python3"), {script("fuzz/make-torch-checkpoint-seeds"), QStringLiteral("large"), hostile})
        || !run(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extract('resemblyzer/pretrained.pt', sys.argv[2])"),
                 wheel, scratch.path()})) {
        std::fprintf(stderr, "the files to read could not be written\n");
        return 1;
    }
    const QString pretrained = scratch.filePath(QStringLiteral("resemblyzer/pretrained.pt"));
    const double modelMiB = double(QFileInfo(pretrained).size()) / (1 << 20);

    std::printf("peak resident size a load adds, median of %d fresh processes; the model's file is %.1f MiB\n", runs, modelMiB);
    std::printf("%-28s %10s %10s %8s\n", "file", "size MiB", "peak MiB", "loaded");
    const auto row = [&](const QString &name, const QString &location) {
        const Load load = measure(location, runs);
        std::printf("%-28s %10.1f %10.1f %8s\n", qPrintable(name), double(QFileInfo(location).size()) / (1 << 20), load.peakMiB,
                    load.loaded ? "yes" : "refused");
        return load;
    };
    const Load reference = row(QStringLiteral("package wheel"), wheel);
    row(QStringLiteral("package pretrained.pt"), pretrained);
    double worst = 0;
    QString worstName;
    for (const QString &name : QDir(hostile).entryList(QDir::Files, QDir::Name)) {
        const Load load = row(name, QDir(hostile).filePath(name));
        if (load.peakMiB > worst) {
            worst = load.peakMiB;
            worstName = name;
        }
    }
    bench::verdict(reference.loaded && worst <= 4 * modelMiB, goal,
                                    "worst %.1f MiB (%s), the package's wheel %.1f MiB, 4x the model %.1f MiB", worst,
                                    qPrintable(worstName), reference.peakMiB, 4 * modelMiB);
    return 0;
}
