// Writes that say when the disk took less than all of the bytes. A disk that fills up takes part
// of a write without an error (the file then tells only "Unknown error"), and on Qt 6.4
// QSaveFile::commit() reports success after a flush that failed, leaving the file cut short in
// place of the old one. Every save of ours goes through these, so that a full disk keeps the old
// file and names itself.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace murvane::files {

// Writes all of the bytes to an open file, going on after a short write: the write of the rest
// fails with the system's reason, which the file then holds. False when not all of the bytes could
// be written.
bool writeAll(QFileDevice &file, const QByteArray &bytes);
// Ends an atomic save whose bytes were written: the file takes the place of the old one only when
// all of them reached the disk. On failure nothing is replaced, the reason stays readable
// (writeFailureText) and the caller cancels the save.
bool commitAll(QSaveFile &file);
// An open save file's whole contents, written and committed; on failure the save is cancelled
// (the old file stays as it was) and `error`, when given, holds writeFailureText.
bool saveAll(QSaveFile &file, const QByteArray &bytes, QString *error = nullptr);
// What a failed write or commit of the file tells a person, read before the file is closed or
// cancelled: "The disk is full." for a full disk, else the system's reason, never Qt's "Unknown
// error".
QString writeFailureText(const QFileDevice &file);

} // namespace murvane::files
