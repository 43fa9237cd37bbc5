// What the transcription benchmarks share: pocketsphinx's own pocketsphinx_continuous on one file in
// a process of its own (the reference a user would otherwise run), word errors scored by sctk's
// sclite, medians.
#pragma once

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace bench {

inline const QString kPocketSphinxModel = QStringLiteral("/usr/share/pocketsphinx/model/en-us/");

inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// pocketsphinx_continuous on one 16 kHz 16-bit WAV file in its own process; its words. The peak
// resident size of the process goes into maxRssKiB.
inline QString runContinuous(const QString &wav, long &maxRssKiB)
{
    QTemporaryDir dir;
    const std::string out = dir.filePath("hyp.txt").toStdString();
    const std::string in = wav.toStdString();
    const std::string hmm = QString(kPocketSphinxModel + "en-us").toStdString();
    const std::string lm = QString(kPocketSphinxModel + "en-us.lm.bin").toStdString();
    const std::string dict = QString(kPocketSphinxModel + "cmudict-en-us.dict").toStdString();
    const char *argv[] = {"pocketsphinx_continuous", "-infile", in.c_str(), "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                          "-dict", dict.c_str(), "-logfn", "/dev/null", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pocketsphinx_continuous", &actions, nullptr, const_cast<char **>(argv), environ) != 0) {
        std::fprintf(stderr, "pocketsphinx_continuous cannot start (install the pocketsphinx package)\n");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    maxRssKiB = std::max(maxRssKiB, long(usage.ru_maxrss));
    QFile file(dir.filePath("hyp.txt"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll()).simplified();
}

// Word error rate in percent of the hypotheses against the references (one utterance each, named
// by ids) as sctk's sclite scores it; -1 when sclite gives no summary.
inline double sclite(const QStringList &ids, const QStringList &references, const QStringList &hypotheses)
{
    QTemporaryDir dir;
    QFile ref(dir.filePath("ref.trn")), hyp(dir.filePath("hyp.trn"));
    ref.open(QIODevice::WriteOnly);
    hyp.open(QIODevice::WriteOnly);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        ref.write((references.value(i).toLower() + " (" + ids[i] + ")\n").toUtf8());
        hyp.write((hypotheses.value(i).toLower() + " (" + ids[i] + ")\n").toUtf8());
    }
    ref.close();
    hyp.close();
    QProcess process;
    process.start(QStringLiteral("/usr/lib/sctk/bin/sclite"),
                  {"-r", ref.fileName(), "trn", "-h", hyp.fileName(), "trn", "-i", "rm", "-o", "sum", "stdout"});
    process.waitForFinished(60000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // "| Sum/Avg|    5     71 | 69.0   25.4    5.6    4.2   35.2   80.0 |": the fifth figure is Err.
    static const QRegularExpression sum(QStringLiteral(
            "Sum/Avg\\s*\\|\\s*\\d+\\s+\\d+\\s*\\|\\s*([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)"));
    const auto match = sum.match(output);
    return match.hasMatch() ? match.captured(5).toDouble() : -1;
}

inline const char *const kOnes[] = {"zero",     "one",     "two",     "three",     "four",     "five",    "six",
                                    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
                                    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
inline const char *const kTens[]
        = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// Lower case, no punctuation, numbers below a hundred in words and "%" as "percent": what the
// script says, whichever way an engine writes it.
inline QString normalised(const QString &text)
{
    QString t = text.toLower();
    t.remove(QRegularExpression(QStringLiteral("<\\|[^|]*\\|>"))); // timestamps and other markers
    t.replace(u'%', QStringLiteral(" percent "));
    t.replace(QRegularExpression(QStringLiteral("[^a-z0-9' ]")), QStringLiteral(" "));
    QStringList words;
    for (const QString &word : t.split(u' ', Qt::SkipEmptyParts)) {
        bool number = false;
        const int n = word.toInt(&number);
        if (number && n >= 0 && n < 100)
            words << (n < 20 ? QString::fromLatin1(kOnes[n])
                             : QString::fromLatin1(kTens[n / 10])
                                      + (n % 10 ? u' ' + QString::fromLatin1(kOnes[n % 10]) : QString()));
        else
            words << word;
    }
    return words.join(u' ');
}

// Word error rate in percent of one hypothesis against its reference, both normalised.
inline double wordErrorRate(const QString &reference, const QString &hypothesis)
{
    return sclite({QStringLiteral("u")}, {normalised(reference)}, {normalised(hypothesis)});
}

} // namespace bench
