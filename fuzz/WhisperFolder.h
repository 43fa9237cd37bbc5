// A scratch model folder for the Whisper targets: the input is written into one of its files and
// the engine reads it from there, as it reads a downloaded checkpoint.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace murvane::fuzz {

inline const QString &whisperFolder()
{
    static QTemporaryDir folder;
    static const QString path = folder.path();
    return path;
}

// Writes `contents` to `name` in the folder, replacing what it held.
inline void writeWhisperFile(const QString &name, const QByteArray &contents)
{
    QFile file(QDir(whisperFolder()).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        std::abort();
}

inline void removeWhisperFile(const QString &name)
{
    QFile::remove(QDir(whisperFolder()).filePath(name));
}

} // namespace murvane::fuzz
