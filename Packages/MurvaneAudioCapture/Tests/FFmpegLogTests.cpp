// FFmpeg's own messages reach our log with a matching level, and never standard error.
#include "MurvaneAudioCapture/FFmpegLog.h"

#include "MurvaneTestSupport/LogCapture.h"

#include "MurvanePlatform/AudioCapture/AudioFileWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

// Provokes FFmpeg messages while standard error is diverted to a file, then checks both that file
// and the captured log. One test makes the AAC encoder speak by writing a real audio file; the
// other calls av_log inside the shared library directly, which gives it control over level and
// line breaks. Both install the routing and create the log capture before the work runs, and
// search the captured entries afterwards.
#define FFMPEG_LOG_TEST_STRINGIFY_(x) #x
// The extra step expands the argument before # turns it into text. With a major version of 59 this
// gives "59"; the inner macro alone would give the text "LIBAVUTIL_VERSION_MAJOR".
#define FFMPEG_LOG_TEST_STRINGIFY(x) FFMPEG_LOG_TEST_STRINGIFY_(x)

using namespace murvane;

namespace {

// FFmpeg's own av_log, as the codecs call it inside the library (the program calls none of it).
using AvLog = void (*)(void *, int, const char *, ...);
AvLog libraryAvLog()
{
    // Adjacent literals join into one name, such as "libavutil.so.59", so the library opened has
    // the major version of the headers. The handle stays open, which keeps the returned function
    // pointer valid.
    void *library = dlopen("libavutil.so." FFMPEG_LOG_TEST_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW);
    return library ? reinterpret_cast<AvLog>(dlsym(library, "av_log")) : nullptr;
}

// What `work` writes to standard error (file descriptor 2), which is sent to a file meanwhile.
QByteArray standardErrorDuring(const std::function<void()> &work)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("stderr.txt")));
    // Text buffered earlier must leave before the switch, or it would be counted as output of the
    // work.
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    ::close(file);
    work();
    // Flushed while descriptor 2 still leads to the file; after the restore, buffered text would
    // go to the real standard error and be missed here.
    std::fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    QFile written(QString::fromLocal8Bit(path));
    // The placeholder is not empty, so a file that can't be read fails a check for empty output.
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray("<unreadable>");
}

// The result points into the caller's vector, so that vector must outlive it; both tests keep the
// entries in a local for this.
const FakeSystemLog::Entry *findEntry(const std::vector<FakeSystemLog::Entry> &entries, const QString &text)
{
    for (const auto &entry : entries) {
        if (entry.text.contains(text))
            return &entry;
    }
    return nullptr;
}

} // namespace

TEST(FFmpegLogRouting, EncoderStatisticsGoToTheLogAndNotToStandardError)
{
    FFmpegLog::install();
    test::LogCapture log;
    QTemporaryDir dir;
    // Stays false when the writer can't be created, so the early return inside the lambda still
    // fails the test.
    bool finished = false;
    const QByteArray standardError = standardErrorDuring([&] {
        auto created = createAacFileWriter(dir.filePath(QStringLiteral("tone.m4a")), {48000, 1, 64000, 0});
        if (!created)
            return;
        AudioFileWriter &writer = **created;
        writer.startWriting();
        writer.startSession(MediaTime(0, 48000));
        std::vector<float> tone(48000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.3 * std::sin(double(i) * 0.05));
        writer.append(AudioSampleBuffer::fromFloats(tone.data(), int64_t(tone.size()), 1, 48000, MediaTime(0, 48000)));
        finished = writer.finishWriting();
        created->reset(); // the encoder prints its statistics when it is freed
    });
    ASSERT_TRUE(finished);
    EXPECT_FALSE(standardError.contains("Qavg")) << standardError.constData();
    const std::vector<FakeSystemLog::Entry> entries = log.entries();
    const auto *entry = findEntry(entries, QStringLiteral("Qavg: "));
    ASSERT_NE(entry, nullptr) << log.texts().join(u'\n').toStdString();
    EXPECT_TRUE(entry->text.startsWith(QStringLiteral("[aac @ "))) << entry->text.toStdString();
    EXPECT_EQ(entry->type, SystemLogger::Type::standard);
}

TEST(FFmpegLogRouting, PiecesMakeOneEntryAndLevelsAreKept)
{
    FFmpegLog::install();
    test::LogCapture log;
    const AvLog av_log = libraryAvLog();
    ASSERT_NE(av_log, nullptr) << "libavutil's av_log: " << dlerror();
    const QByteArray standardError = standardErrorDuring([av_log] {
        // No line break ends this piece, so the next call continues it and one entry must hold
        // both.
        av_log(nullptr, AV_LOG_WARNING, "first half, ");
        av_log(nullptr, AV_LOG_WARNING, "second half %d\n", 2);
        av_log(nullptr, AV_LOG_ERROR, "broken packet %s\n", "7");
        av_log(nullptr, AV_LOG_VERBOSE, "chatter\n");
        av_log(nullptr, AV_LOG_DEBUG, "more chatter\n");
    });
    EXPECT_TRUE(standardError.isEmpty()) << standardError.constData();
    const auto entries = log.entries();
    const auto *warning = findEntry(entries, QStringLiteral("first half, second half 2"));
    ASSERT_NE(warning, nullptr) << log.texts().join(u'\n').toStdString();
    EXPECT_EQ(warning->type, SystemLogger::Type::standard);
    const auto *error = findEntry(entries, QStringLiteral("broken packet 7"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->type, SystemLogger::Type::error);
    // "more chatter" contains the same word, so this one search covers both the verbose and the
    // debug message.
    EXPECT_EQ(findEntry(entries, QStringLiteral("chatter")), nullptr);
}
