// The kept chunks' records ("chunk_<index>.json" beside their audio), read again after the program
// was killed: any bytes give a transcript or none, never a failure; a transcript stored into the
// record reads back as itself, and the record's audio facts (index, times, file names) stay as the
// file had them, so the next start still finds and sends the chunk's audio.
#include "FuzzSupport.h"

#include <MurvaneRecording/ChunkTranscripts.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("chunk_0.json"));
    const QByteArray input = fuzz::bytes(data, size);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            std::abort();
    }
    const std::optional<ChunkTranscript> read = ChunkTranscripts::readFile(path);
    const QJsonObject before = QJsonDocument::fromJson(input).object();
    fuzz::check(read.has_value() == ChunkTranscripts::read(before).has_value(),
                "the file and its object hold the same transcript", fuzz::text(data, size));
    if (!read)
        return 0;
    fuzz::check(ChunkTranscripts::store(path, *read), "a record that held a transcript takes it again",
                fuzz::text(data, size));
    const std::optional<ChunkTranscript> again = ChunkTranscripts::readFile(path);
    fuzz::check(again && *again == *read, "a stored transcript reads back as itself", fuzz::text(data, size));
    QFile stored(path);
    if (!stored.open(QIODevice::ReadOnly))
        std::abort();
    const QJsonObject after = QJsonDocument::fromJson(stored.readAll()).object();
    for (const char *key : {"index", "duration", "isFinal", "timestamp", "chunkStartOffset", "totalDuration",
                            "microphone", "loopback", "recordingId", "sessionId"}) {
        const QString name = QString::fromLatin1(key);
        fuzz::check(after.value(name) == before.value(name), "the record's audio facts stay", name);
    }
    return 0;
}
