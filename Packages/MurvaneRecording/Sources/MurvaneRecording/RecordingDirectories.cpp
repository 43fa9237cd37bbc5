// Recording folders and durable copies.
#include "RecordingDirectories.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneExtensions/FileManagerAdditions.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDir>
#include <QDirIterator>
#include <QLocale>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace murvane::RecordingDirectories {

namespace {

// The folder made (with its parents), or CommonError "Cannot create directory <folder>" with the
// file system's reason (a full disk among them) as its underlying error.
void makeFolder(const QString &folder)
{
    // mkpath also succeeds when the folder already exists.
    if (QDir().mkpath(folder))
        return;
    // mkpath keeps no reason: the first folder of the path that cannot be made gives it.
    int code = EIO;
    QString partial;
    // Goes down from the root: for /a/b/c it tries /a, then /a/b, then /a/b/c. Folders that exist
    // answer EEXIST and are passed over; the first other error is the reason reported.
    for (const QString &piece : QDir::cleanPath(QDir(folder).absolutePath()).split(u'/', Qt::SkipEmptyParts)) {
        partial += u'/' + piece;
        if (::mkdir(QFile::encodeName(partial).constData(), 0777) != 0 && errno != EEXIST) {
            // Stored at once, since later calls may overwrite errno.
            code = errno;
            break;
        }
    }
    throw CommonError(Log::message("Cannot create directory ", folder),
                      {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(FileManager::posixError(code, folder))});
}

} // namespace

// Makes the folder when it is missing, so even callers that only want to list or delete files
// create it. Throws a CommonError when there is no data folder or the folder cannot be made.
QString createRecordingsDirectory()
{
    const std::optional<QString> data = AppURLs::applicationSupportDirectory();
    if (!data)
        throw CommonError("Cannot create directory for recordings", {.domain = Log::Domain::recording});
    const QString folder = QDir(*data).filePath(QStringLiteral("Recordings"));
    if (!QFileInfo::exists(folder)) {
        makeFolder(folder);
        Log::debug(Log::message("Recording directory created at: ", folder), {.domain = Log::Domain::recording});
    }
    return folder;
}

// Gives <recordings>/<yyyy-MM-dd>/<name>, with its parent folders made. Whichever step throws a
// CommonError, it is logged once here and the caller gets a single error with that step's error
// underneath.
QString createRecordingDirectory(const QString &name)
{
    try {
        const QString root = createRecordingsDirectory();
        // The day is the user's local one, so a recording started shortly after local midnight
        // goes under the new day even where UTC is still on the old one.
        const QString day = Clock::shared().now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        const QString folder = QDir(root).filePath(day + QLatin1Char('/') + name);
        // The same name on the same day gives the same folder, which is used again with whatever
        // it holds.
        if (!QFileInfo::exists(folder))
            makeFolder(folder);
        // A folder that exists but takes no file (a data folder mounted read-only) stores nothing.
        if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
            // Taken before the message is built, which could change errno.
            const int code = errno;
            throw CommonError(Log::message("Cannot write to directory ", folder),
                              {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(FileManager::posixError(code, folder))});
        }
        Log::debug("Created new recording directory", {.domain = Log::Domain::recording,
                                                         .configure = [&](Log::Event &event) {
                                                             event.metadata.set(QStringLiteral("Directory"), folder);
                                                         }});
        return folder;
    } catch (const CommonError &error) {
        // No folder of the temporary folder in its place: no start looks there, and what would be
        // recorded into it is never sent nor found again.
        const CommonError failure("Failed to create new recording directory",
                                  {.domain = Log::Domain::recording, .underlyingError = makeErrorPtr(error)});
        Log::error(failure, Log::Submission{"recording", "app", "audio", "file_creation"});
        throw failure;
    }
}

// Absent only when there is no data folder. The result of mkpath is not looked at: if the folder
// could not be made, listing it finds nothing and a copy into it fails.
std::optional<QString> durableAudioDirectory()
{
    const std::optional<QString> data = AppURLs::applicationSupportDirectory();
    if (!data)
        return std::nullopt;
    const QString folder = QDir(*data).filePath(QStringLiteral("Audio"));
    QDir().mkpath(folder);
    return folder;
}

// Only builds the path; the file need not exist. The id and extension are checked joined, as one
// file name, so an id such as "a/b" gives nothing rather than a path in another folder.
std::optional<QString> durableAudioURL(const QString &recordingId, const QString &fileExtension)
{
    const std::optional<QString> folder = durableAudioDirectory();
    if (!folder || !isSafePathComponent(recordingId + QLatin1Char('.') + fileExtension))
        return std::nullopt;
    return QDir(*folder).filePath(recordingId + QLatin1Char('.') + fileExtension);
}

std::optional<QString> durableAudioCopy(const QString &recordingId)
{
    const std::optional<QString> folder = durableAudioDirectory();
    if (!folder)
        return std::nullopt;
    const QFileInfoList entries = QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // completeBaseName drops only the last extension: "abc.m4a" matches the id "abc", but
        // "abc.m4a.partial" gives "abc.m4a" and does not, so a half-written copy is never taken
        // for a finished one.
        if (entry.completeBaseName() == recordingId)
            return entry.filePath();
    }
    return std::nullopt;
}

// True means that a copy exists, whether made now or before. False means no source, an id or
// extension that makes no valid name, no data folder, or a failed copy.
bool writeDurableAudioCopy(const QString &recordingId, const QString &sourcePath)
{
    if (!QFileInfo::exists(sourcePath))
        return false;
    // An earlier copy counts whatever its extension, and is neither compared with the source nor
    // overwritten.
    if (durableAudioCopy(recordingId))
        return true;
    const std::optional<QString> target = durableAudioURL(recordingId, QFileInfo(sourcePath).suffix());
    if (!target)
        return false;
    // Copy beside the target and rename, so a half-written copy never carries the final name.
    const QString partial = *target + QStringLiteral(".partial");
    // QFile::copy does not overwrite, so a partial file left by an interrupted run would make each
    // later copy fail.
    QFile::remove(partial);
    QFile source(sourcePath);
    bool copied = source.copy(partial);
    QString reason = source.errorString();
    bool outOfSpace = false;
    if (copied) {
        // The rename does not overwrite either: if a file with the final name has appeared since
        // the check above, it stays and this copy counts as failed.
        copied = QFile::rename(partial, *target);
        if (!copied)
            reason = QStringLiteral("Cannot rename the copy");
    } else {
        // QFile reports a full disk only through its text; ask the volume directly.
        const std::optional<quint64> free = freeDiskBytes();
        // Three things are needed to call the disk full: a copy error, a known amount of free
        // space, and less of it than the source's size. If the space cannot be read, the failure
        // is logged without the low-disk notice.
        outOfSpace = source.error() != QFileDevice::NoError && free && *free < quint64(QFileInfo(sourcePath).size());
    }
    if (copied)
        return true;
    // Clears what is left of the copy, whether copying or renaming failed.
    QFile::remove(partial);
    Log::warning(Log::message("Failed to write durable audio copy for ", recordingId, ": ", reason),
                 {.domain = Log::Domain::recording});
    if (outOfSpace) {
        // Sent in addition to the false result, and only for a full disk, so an observer can tell
        // this case from other failures.
        NotificationCenter::defaultCenter().post(localAudioSaveFailedLowDisk, nullptr,
                                                 {{QStringLiteral("recordingId"), recordingId}});
    }
    return false;
}

// No copy is not an error: the call then does nothing. A copy that exists but cannot be removed
// throws.
void removeDurableAudioCopy(const QString &recordingId)
{
    if (const std::optional<QString> copy = durableAudioCopy(recordingId)) {
        QFile file(*copy);
        if (!file.remove())
            throw CommonError(Log::message("Cannot remove ", *copy, ": ", file.errorString()), {.domain = Log::Domain::recording});
    }
}

// Lists each file of the durable folder, then those in the recordings tree whose names start with
// "full_". Links are left out, so a file reached through one is not counted here.
QStringList localAudioFiles()
{
    QStringList files;
    if (const std::optional<QString> folder = durableAudioDirectory()) {
        for (const QFileInfo &entry : QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name))
            files.append(entry.filePath());
    }
    try {
        const QString root = createRecordingsDirectory();
        // Goes into subfolders but not through linked folders, as the iterator follows links only
        // when asked to.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName().startsWith(QLatin1String("full_")))
                files.append(path);
        }
    } catch (const std::exception &) {
        // No recordings folder: only the durable copies count.
    }
    return files;
}

// Walks the folders anew on each call, so the cost grows with the number of files. A file that
// vanishes between the listing and this loop adds 0.
qint64 localAudioStorageBytes()
{
    qint64 total = 0;
    for (const QString &path : localAudioFiles())
        total += QFileInfo(path).size();
    return total;
}

namespace LocalAudioClearing {

// A file in the recordings tree is kept in three cases: it is itself listed, it shares a folder
// with a listed file, or its folder is named after a kept recording or session. If
// day/s1/full_a.wav is listed, day/s1/full_b.wav stays too.
bool isKeptFile(const QFileInfo &file, const KeptLocalAudio &kept)
{
    // Both sides are made absolute and cleaned, so "x/../y" equals "y"; links are not resolved.
    const QString path = QDir::cleanPath(file.absoluteFilePath());
    const QString folder = QDir::cleanPath(file.absolutePath());
    for (const QString &keptPath : kept.files) {
        const QFileInfo keptFile(keptPath);
        if (QDir::cleanPath(keptFile.absoluteFilePath()) == path || QDir::cleanPath(keptFile.absolutePath()) == folder)
            return true;
    }
    // Only the folder directly around the file is compared with the ids, not those further up.
    // Letter case is ignored, and empty ids are skipped.
    const QString folderName = QFileInfo(folder).fileName();
    for (const QString &id : kept.recordingIds) {
        if (!id.isEmpty() && folderName.compare(id, Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const QString &id : kept.sessionIds) {
        if (!id.isEmpty() && folderName.compare(id, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns the bytes freed: 0 for a kept file, a link, anything that is not a regular file, and a
// removal that failed. `durable` chooses the rule for what is kept.
qint64 removeUnlessKept(const QFileInfo &file, const KeptLocalAudio &kept, bool durable)
{
    if (file.isSymLink() || !file.isFile())
        return 0;
    if (durable) {
        // The id ends at the first dot, so "abc.m4a.partial" belongs to "abc" too and a copy still
        // being written for a kept recording is left alone.
        const QString recordingId = file.fileName().section(u'.', 0, 0);
        if (kept.recordingIds.contains(recordingId))
            return 0;
        // Only the exact path counts here. The durable copies share one folder, so the folder rule
        // of isKeptFile would keep all of them as soon as one was listed.
        for (const QString &keptPath : kept.files) {
            if (QDir::cleanPath(QFileInfo(keptPath).absoluteFilePath()) == QDir::cleanPath(file.absoluteFilePath()))
                return 0;
        }
    } else if (isKeptFile(file, kept)) {
        return 0;
    }
    // Read before the removal, while there is still a file to measure.
    const qint64 size = file.size();
    return QFile::remove(file.filePath()) ? size : 0;
}

} // namespace LocalAudioClearing

// Removes the durable copies, then the "full_" files of the recordings tree, and returns the bytes
// freed. `kept` is called several times during one run, so it has to give the present state each
// time; an empty function means that nothing is kept.
qint64 deleteLocalAudioFiles(const std::function<KeptLocalAudio()> &kept)
{
    using LocalAudioClearing::removeUnlessKept;
    const auto current = [&kept] { return kept ? kept() : KeptLocalAudio{}; };
    qint64 freed = 0;
    if (const std::optional<QString> folder = durableAudioDirectory()) {
        const KeptLocalAudio keep = current();
        for (const QFileInfo &entry : QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
            freed += removeUnlessKept(entry, keep, true);
    }
    QString root;
    try {
        root = createRecordingsDirectory();
    } catch (const std::exception &) {
        return freed; // no recordings folder: only the durable copies count
    }
    // Folder by folder, links not followed; each folder asks afresh what must stay.
    QStringList folders{root};
    // A queue takes the place of recursion: subfolders found are added at its end, and the walk
    // stops when it is empty.
    while (!folders.isEmpty()) {
        const QString folder = folders.takeFirst();
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        bool hasFullFiles = false;
        for (const QFileInfo &entry : entries) {
            // Must come before isDir(), which looks through a link: a linked folder would
            // otherwise be walked and files outside the tree deleted.
            if (entry.isSymLink())
                continue;
            if (entry.isDir())
                folders.append(entry.filePath());
            else if (entry.fileName().startsWith(QLatin1String("full_")))
                hasFullFiles = true;
        }
        // Without a candidate in this folder there is nothing to protect, so `kept` is not called.
        if (!hasFullFiles)
            continue;
        // Asked after the listing and just before the deletion, so a recording that began while
        // earlier folders were cleared is seen.
        const KeptLocalAudio keep = current();
        for (const QFileInfo &entry : entries) {
            // A folder with such a name also gets this far, but removeUnlessKept leaves it and
            // returns 0.
            if (entry.fileName().startsWith(QLatin1String("full_")))
                freed += removeUnlessKept(entry, keep, false);
        }
    }
    return freed;
}

// Looks for a full disk or an exceeded quota in the error itself and then down its chain of
// underlying errors, so a wrapped one is found at any depth. An error of neither known type gives
// false.
bool isOutOfSpaceError(const std::exception &error)
{
    if (const auto *platform = dynamic_cast<const PlatformError *>(&error)) {
        if ((platform->domain() == QLatin1String("NSPOSIXErrorDomain") && (platform->code() == ENOSPC || platform->code() == EDQUOT))
            || (platform->domain() == QLatin1String("NSCocoaErrorDomain") && platform->code() == 640))
            return true;
        // A platform error can carry several causes; one that means a full disk is enough, and
        // null entries are skipped.
        for (const ErrorPtr &underlying : platform->underlyingErrors()) {
            if (underlying && isOutOfSpaceError(*underlying))
                return true;
        }
        return false;
    }
    if (const auto *ours = dynamic_cast<const MurvaneError *>(&error)) {
        const ErrorPtr underlying = ours->underlyingError();
        return underlying && isOutOfSpaceError(*underlying);
    }
    return false;
}

// Tells whether `name` can stand as one file name: not empty, not a step to this or the parent
// folder, no separator of either kind and no null character.
bool isSafePathComponent(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    // The limit counts bytes, not characters: 128 times "é" is 256 bytes in UTF-8 and is refused.
    return name.toUtf8().size() <= 255;
}

// Measures the volume that holds the home folder. Absent when the system gives no answer, which
// callers must not read as 0.
std::optional<quint64> freeDiskBytes()
{
    struct statvfs info;
    const QByteArray home = QFile::encodeName(QDir::homePath());
    if (::statvfs(home.constData(), &info) != 0)
        return std::nullopt;
    // f_bavail counts the blocks an ordinary user may still fill, without the system's reserve.
    // Both factors are widened first: 2,000,000 blocks of 4,096 bytes make 8,192,000,000, too much
    // for 32 bits.
    return quint64(info.f_bavail) * quint64(info.f_frsize);
}

} // namespace murvane::RecordingDirectories

namespace murvane {

namespace {
// One table serves both directions, so a format's text always reads back as the same format. A new
// format needs a row here.
constexpr std::pair<LocalRecordingNameFormat, const char *> kNameFormats[] = {
        {LocalRecordingNameFormat::dateTime, "dateTime"},
        {LocalRecordingNameFormat::dateTimeTitle, "dateTimeTitle"},
        {LocalRecordingNameFormat::legacy, "legacy"},
};
} // namespace

// A format missing from the table gives a null string.
QString rawValue(LocalRecordingNameFormat format)
{
    for (const auto &[value, raw] : kNameFormats) {
        if (value == format)
            return QString::fromLatin1(raw);
    }
    return {};
}

// The match is exact, letter case included: "DateTime" gives nothing.
std::optional<LocalRecordingNameFormat> localRecordingNameFormatFromRaw(const QString &raw)
{
    for (const auto &[value, text] : kNameFormats) {
        if (raw == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

// Turns a title into text fit for a file name, or nothing if none is left. Each forbidden
// character becomes one space and runs are not merged: "Q3: plan/budget" becomes "Q3  plan
// budget", with two spaces after "Q3".
std::optional<QString> LocalRecordingNaming::sanitizedTitle(const std::optional<QString> &title)
{
    if (!title)
        return std::nullopt;
    static const QString forbidden = QStringLiteral("/\\:?%*|\"<>");
    QString text;
    QString source = *title;
    // Done first, so a Windows line end becomes one space and not two.
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        // A character beyond the basic plane takes two units; both are copied together and the
        // index moves past the second.
        if (c.isHighSurrogate() && i + 1 < source.size() && source.at(i + 1).isLowSurrogate()) {
            text.append(c);
            text.append(source.at(++i));
        } else if (c.isSurrogate()) {
            // Half a pair has no form in a file name.
            text.append(QChar::ReplacementCharacter);
        } else if (forbidden.contains(c))
            text.append(QLatin1Char(' '));
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029))
            text.append(QLatin1Char(' '));
        else
            text.append(c);
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Eighty characters as a reader counts them, never part of one.
    return text.left(Graphemes::offsetAfter(text, 80));
}

QString LocalRecordingNaming::fileName(LocalRecordingNameFormat format, const QDateTime &date,
                                       const std::optional<QString> &title, const QString &fileExtension,
                                       const QString &legacyName)
{
    // The legacy name is returned untouched: no date, title or extension is added.
    if (format == LocalRecordingNameFormat::legacy)
        return legacyName;
    // The C locale keeps the digits plain whatever the user's language, and the time has no
    // colons. Names in this form sort by time.
    QString name = QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd HHmmss"));
    const QString suffix = QLatin1Char('.') + fileExtension;
    if (format == LocalRecordingNameFormat::dateTimeTitle) {
        // A missing or blank title leaves the date and time alone, the same name as the dateTime
        // format gives.
        if (const std::optional<QString> clean = sanitizedTitle(title)) {
            // The whole name fits the file system's limit, with room for the number a copy of
            // the same name gets (" (9999)"); a title of many-byte characters is cut short.
            const qsizetype budget = maximumFileNameBytes - QFile::encodeName(name).size() - 1
                    - QFile::encodeName(suffix).size() - collisionSuffixBytes;
            // The date and time take 17 bytes, the space 1 and ".m4a" 4, so 22 bytes and the
            // collision reserve come off the limit before the title is fitted. It is trimmed again
            // because the cut can fall right after a space.
            const QString fitted = clean->left(Graphemes::offsetFittingFileNameBytes(*clean, budget)).trimmed();
            if (!fitted.isEmpty())
                name += QLatin1Char(' ') + fitted;
        }
    }
    return name + suffix;
}

// Prefers the local file only when asked to and when it exists, then the remote one. The local URL
// is also the last resort, returned unchecked, so a caller may get one whose file is missing.
// Nothing comes back only when both are absent.
std::optional<QUrl> PlaybackSource::resolve(bool preferLocal, const std::optional<QUrl> &localURL,
                                            const std::optional<QUrl> &remoteURL)
{
    // A URL that is not a file URL gives an empty path, which does not exist, so the remote one is
    // tried next.
    if (preferLocal && localURL && QFileInfo::exists(localURL->toLocalFile()))
        return localURL;
    if (remoteURL)
        return remoteURL;
    return localURL;
}

} // namespace murvane
