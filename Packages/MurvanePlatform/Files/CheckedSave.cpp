// Checked writes and atomic saves.
#include "MurvanePlatform/Files/CheckedSave.h"

namespace murvane::files {

bool writeAll(QFileDevice &file, const QByteArray &bytes)
{
    qint64 written = 0;
    // With 100 bytes and a first write that takes 60, the second pass offers the 40 from offset
    // 60. Empty input succeeds without a write.
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        // Zero counts as failure too, since a write that makes no progress would keep the loop
        // going forever.
        if (step <= 0)
            return false;
        written += step;
    }
    return true;
}

bool commitAll(QSaveFile &file)
{
    // Written bytes may still sit in the file's buffer, so they are flushed while a failure can
    // still prevent the commit.
    if (!file.isOpen() || file.error() != QFileDevice::NoError || !file.flush())
        return false;
    return file.commit() && file.error() == QFileDevice::NoError;
}

bool saveAll(QSaveFile &file, const QByteArray &bytes, QString *error)
{
    if (writeAll(file, bytes) && commitAll(file))
        return true;
    // Read before cancelWriting(), which puts an error of its own on the file.
    if (error)
        *error = writeFailureText(file);
    file.cancelWriting();
    return false;
}

QString writeFailureText(const QFileDevice &file)
{
    // Qt names a write that found no space a resource error.
    if (file.error() == QFileDevice::ResourceError)
        return QStringLiteral("The disk is full.");
    if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty())
        return file.errorString();
    return QStringLiteral("The file could not be written.");
}

} // namespace murvane::files
