// The copy of a finished recording's full audio into the user's local recordings folder.
#include "Murvane/Recordings/LocalFolderCopy.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneRecording/RecordingDirectories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>

namespace murvane::LocalFolderCopy {

// An empty stored path counts as no choice, so it falls through to the documents folder. The
// result is only a path: nothing here checks or creates it, and `copy` makes the folder when it
// needs it. Nothing is returned only when there is neither a choice nor a documents location.
std::optional<QString> resolveLocalRecordingsFolder()
{
    const QString chosen = RecordingPreferences::localRecordingsFolderPath().value().value_or(QString());
    if (!chosen.isEmpty())
        return chosen;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return std::nullopt;
    return QDir(documents).filePath(QStringLiteral("Murvane Recordings"));
}

std::optional<QString> safeTitle(const std::optional<QString> &title)
{
    std::optional<QString> cleaned = LocalRecordingNaming::sanitizedTitle(title);
    if (!cleaned)
        return std::nullopt;
    QString text;
    // Replaced by a space rather than removed, so words on either side stay apart: "Plan\tB"
    // becomes "Plan B".
    for (const QChar c : *cleaned)
        text.append(c.category() == QChar::Other_Control || c == QChar(0) ? QChar(u' ') : c);
    // Dots and spaces go in one loop because they can alternate: ". .notes" ends as "notes", while
    // stripping dots alone would stop at the first space.
    while (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    text = text.trimmed();
    // Eighty characters as the user sees them: a cut inside an emoji would leave half a character.
    text.truncate(Graphemes::offsetAfter(text, 80));
    // A title of many-byte characters is cut, not dropped; the name it goes into fits it further.
    text.truncate(Graphemes::offsetFittingFileNameBytes(text, LocalRecordingNaming::maximumFileNameBytes));
    // Checked last, since the stripping and both cuts above can change what is left; a title of
    // dots alone ends up empty here.
    if (text.isEmpty() || !RecordingDirectories::isSafePathComponent(text))
        return std::nullopt;
    return text;
}

// `copy` does not read this preference itself; a caller that wants the stored naming passes it as
// `format`.
LocalRecordingNameFormat storedNameFormat()
{
    return RecordingPreferences::localRecordingNameFormat();
}

Outcome copy(const QString &audioFilePath, const QString &folder, const QDateTime &date,
             const std::optional<QString> &meetingTitle, std::optional<LocalRecordingNameFormat> format)
{
    Outcome outcome;
    const QFileInfo source(audioFilePath);
    const QString extension = source.suffix();
    const std::optional<QString> title = safeTitle(meetingTitle);
    const LocalRecordingNameFormat naming
            = format.value_or(title ? LocalRecordingNameFormat::dateTimeTitle : LocalRecordingNameFormat::dateTime);
    const QString name = LocalRecordingNaming::fileName(naming, date, title, extension, source.fileName());
    if (!QDir().mkpath(folder)) {
        outcome.error = QStringLiteral("Cannot create the folder ") + folder;
        return outcome;
    }
    const QString first = QDir(folder).filePath(name);
    // The canonical path of a missing file is empty, so two missing files would compare equal;
    // `source.exists()` rules that out. Canonical paths also recognise the source when it is
    // reached through a symbolic link.
    if (QFileInfo(first).canonicalFilePath() == source.canonicalFilePath() && source.exists()) {
        outcome.skipped = true;
        outcome.destination = first;
        return outcome;
    }
    QFile input(audioFilePath);
    if (!input.open(QIODevice::ReadOnly)) {
        outcome.error = input.errorString();
        return outcome;
    }
    // Only the last suffix is taken off, so "Call v1.2.m4a" gives the base "Call v1.2" and its
    // second copy is "Call v1.2 (2).m4a".
    const QString base = QFileInfo(name).completeBaseName();
    QFile output;
    for (int n = 1; n < 10000; ++n) {
        const QString candidate
                = n == 1 ? name : base + QStringLiteral(" (") + QString::number(n) + QStringLiteral(").") + extension;
        output.setFileName(QDir(folder).filePath(candidate));
        // Exclusive creation: a name another copy took in the meantime is never shared.
        if (output.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        // An existing file means the name is taken and the next number is tried. Otherwise the
        // open failed for another reason, such as a folder that cannot be written, and more names
        // would not help.
        if (!QFileInfo::exists(output.fileName())) {
            outcome.error = output.errorString();
            return outcome;
        }
    }
    // Reached with no open file only when all 9999 candidates were taken.
    if (!output.isOpen()) {
        outcome.error = QStringLiteral("No free file name in ") + folder;
        return outcome;
    }
    QByteArray block;
    while (!input.atEnd()) {
        // One mebibyte at a time (1 << 20 is 1048576 bytes), so a long recording is never held
        // whole in memory.
        block = input.read(1 << 20);
        if (block.isEmpty() && input.error() != QFileDevice::NoError)
            break;
        if (output.write(block) != block.size()) {
            // `errno` is read before the close and remove below, which could overwrite it.
            outcome.outOfSpace = errno == ENOSPC || errno == EDQUOT;
            outcome.error = output.errorString();
            output.close();
            output.remove();
            return outcome;
        }
    }
    // `QFile` buffers its writes, so a full disk may show only at this flush; without it a cut
    // copy could be reported as made.
    if (input.error() != QFileDevice::NoError || !output.flush()) {
        outcome.outOfSpace = errno == ENOSPC || errno == EDQUOT;
        outcome.error = output.errorString().isEmpty() ? input.errorString() : output.errorString();
        output.close();
        output.remove();
        return outcome;
    }
    output.close();
    outcome.destination = output.fileName();
    return outcome;
}

void logOutcome(const Outcome &outcome)
{
    // A skipped copy has a destination too, so a missing destination alone marks a failure.
    if (!outcome.destination) {
        Log::warning(Log::message("Failed to copy full audio to local folder: ", outcome.error),
                     {.domain = Log::Domain::recording});
        return;
    }
    const QString name = QFileInfo(*outcome.destination).fileName();
    if (outcome.skipped)
        Log::debug(Log::message("Source audio already in local folder, skipping copy: ", name),
                   {.domain = Log::Domain::recording});
    else
        Log::debug(Log::message("Copied full audio to local folder: ", name), {.domain = Log::Domain::recording});
}

Outcome replace(const QString &audioFilePath, const QString &destination)
{
    Outcome outcome;
    QFile input(audioFilePath);
    if (!input.open(QIODevice::ReadOnly)) {
        outcome.error = input.errorString();
        return outcome;
    }
    // `QSaveFile` writes to a temporary file and puts it in place of `destination` only at
    // `commit`, so each early return leaves the earlier copy as it was.
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly)) {
        outcome.error = output.errorString();
        return outcome;
    }
    while (!input.atEnd()) {
        const QByteArray block = input.read(1 << 20);
        if (block.isEmpty() && input.error() != QFileDevice::NoError)
            break;
        if (output.write(block) != block.size()) {
            outcome.outOfSpace = errno == ENOSPC || errno == EDQUOT;
            outcome.error = output.errorString();
            output.cancelWriting();
            return outcome;
        }
    }
    // Must come before the commit: a read that broke off halfway would otherwise replace a whole
    // copy with a cut one.
    if (input.error() != QFileDevice::NoError) {
        outcome.error = input.errorString();
        output.cancelWriting();
        return outcome;
    }
    // Data still buffered is written here, so running out of space can surface this late.
    if (!output.commit()) {
        outcome.outOfSpace = errno == ENOSPC || errno == EDQUOT;
        outcome.error = output.errorString();
        return outcome;
    }
    outcome.destination = destination;
    return outcome;
}

} // namespace murvane::LocalFolderCopy
