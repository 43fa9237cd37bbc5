// Byte-buffer conveniences.
#include "MurvaneExtensions/DataAdditions.h"

#include "MurvaneExtensions/FileManagerAdditions.h"
#include "MurvaneExtensions/PathStrings.h"
#include "MurvaneLog/MurvaneError.h"

#include "MurvaneLibraries/Libraries.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace murvane::Data {

namespace {

// Reads the file in one go and turns each failure into a POSIX-style error. When opening fails, a
// path that exists is reported as EACCES and a missing one as ENOENT.
QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileManager::posixError(QFileInfo::exists(path) ? EACCES : ENOENT, path);
    QByteArray bytes = file.readAll();
    // readAll has no way to signal failure and returns whatever it got, so the error state must be
    // checked here or a partial read would pass for the whole file.
    if (file.error() != QFileDevice::NoError)
        throw FileManager::posixError(EIO, path);
    return bytes;
}

// With an archive, the text is the archive's latest error. The string belongs to the archive, so
// call this before discarding it. Pass null when opening failed and there is no archive to ask.
PlatformError zipError(zip_t *archive, const QString &path)
{
    const QString description = archive ? QString::fromUtf8(zip_strerror(archive)) : QStringLiteral("Cannot create archive");
    return PlatformError(QStringLiteral("libzip"), 0,
                         {{QStringLiteral("NSLocalizedDescription"), description}, {QStringLiteral("NSFilePath"), path}});
}

// Has to run before the first zip_ call; writeFolderArchive and zipEntry both start with it. An
// empty string from open() means success, any other text becomes the error description.
void openZipLibrary(const QString &archivePath)
{
    // libzip is opened with the first archive.
    if (const std::string &missing = libraries::zip().open(); !missing.empty())
        throw PlatformError(QStringLiteral("libzip"), 0,
                            {{QStringLiteral("NSLocalizedDescription"), QString::fromStdString(missing)},
                             {QStringLiteral("NSFilePath"), archivePath}});
}

// Writes the folder into a zip archive at archivePath, entries under the folder's own name.
void writeFolderArchive(const QString &folder, const QString &archivePath)
{
    openZipLibrary(archivePath);
    int errorCode = 0;
    zip_t *archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive)
        throw zipError(nullptr, archivePath);
    const QString top = String::lastPathComponent(folder);
    const QDir base(folder);
    // The error is built before zip_discard because discarding frees the archive that holds the
    // message. Discarding also drops the pending entries without writing them. The lambda throws,
    // so no code after a call to it runs.
    auto fail = [&]() {
        const PlatformError error = zipError(archive, folder);
        zip_discard(archive);
        throw error;
    };
    // The folder gets an entry of its own, so an empty folder still gives an archive with one
    // entry. libzip leaves no file behind for an archive without entries, and zipping would then
    // have nothing to read.
    if (zip_dir_add(archive, (top + QChar(u'/')).toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
        fail();
    // Hidden and system items are included. Links to directories are listed but not descended
    // into, since FollowSymlinks is not set.
    QDirIterator iterator(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
    QStringList entries;
    while (iterator.hasNext())
        entries.append(iterator.next());
    // Sorting makes the entry order independent of the file system's listing order. A directory's
    // path is a prefix of its children's paths, so it comes before them.
    entries.sort();
    for (const QString &entry : entries) {
        const QFileInfo info(entry);
        // For a folder /a/Notes holding sub/x.txt, the names become Notes/sub and Notes/sub/x.txt;
        // directories get a trailing slash below.
        const QString name = top + QChar(u'/') + base.relativeFilePath(entry);
        if (info.isDir() && !info.isSymLink()) {
            if (zip_dir_add(archive, (name + QChar(u'/')).toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
                fail();
            continue;
        }
        // QFileInfo follows links here, so a link to a file is stored with the target's contents.
        // Links to directories, broken links, sockets and the like are left out.
        if (!info.isFile())
            continue;
        // Start 0 and length 0 mean the whole file. The source is read when zip_close writes the
        // archive, so the files must stay in place until then.
        zip_source_t *source = zip_source_file(archive, QFile::encodeName(entry).constData(), 0, 0);
        if (!source)
            fail();
        // On success the archive owns the source. On failure it is still ours and has to be freed
        // before the archive is discarded.
        if (zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            fail();
        }
    }
    // The compressing and writing happen here. A failed close leaves the archive open, which is
    // why fail() can still read its error and discard it.
    if (zip_close(archive) < 0)
        fail();
}

// Walks maps and lists recursively and stops at the first unsuitable member: a map holding the
// list [1, NaN] is refused because of the NaN. Types outside the cases, such as byte arrays and
// dates, are refused too, even where Qt would convert them to strings.
bool isJsonRepresentable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        // JSON has no NaN or infinity, and Qt would quietly write them as null.
        return std::isfinite(value.toDouble());
    case QMetaType::QVariantMap:
        for (const QVariant &member : value.toMap()) {
            if (!isJsonRepresentable(member))
                return false;
        }
        return true;
    case QMetaType::QVariantList:
        for (const QVariant &member : value.toList()) {
            if (!isJsonRepresentable(member))
                return false;
        }
        return true;
    case QMetaType::QStringList:
        return true;
    default:
        return false;
    }
}

// Reports on standard output and returns an empty object instead of throwing, so callers still
// receive parsable JSON. The flush makes the line appear at once even when the output is
// redirected and buffered.
QString jsonSerializationFailure(const QString &description)
{
    std::fprintf(stdout, "json serialization error: %s\n", description.toUtf8().constData());
    std::fflush(stdout);
    return QStringLiteral("{}");
}

} // namespace

QString hexString(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QString sha256Hex(const QByteArray &data)
{
    return hexString(sha256Digest(data));
}

// The raw 32 bytes; sha256Hex turns them into 64 characters.
QByteArray sha256Digest(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray md5Digest(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// Translates to the standard alphabet, restores the padding and decodes strictly. "_-8" becomes
// "/+8=" and gives the bytes FF EF. Text already in the standard alphabet is accepted as well, and
// empty text gives an empty array, not nothing.
std::optional<QByteArray> fromBase64URLEncoded(const QString &text)
{
    QString standard = text;
    standard.replace(QChar(u'-'), QChar(u'+'));
    standard.replace(QChar(u'_'), QChar(u'/'));
    // Five characters would get three padding signs here and be refused below, as no byte sequence
    // encodes to a length of one over a multiple of four.
    while (standard.size() % 4 != 0)
        standard.append(QChar(u'='));
    for (QChar c : standard) {
        const char16_t u = c.unicode();
        const bool inAlphabet = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
            || u == u'+' || u == u'/' || u == u'=';
        if (!inAlphabet)
            return std::nullopt;
    }
    // Padding only at the end, at most two characters of it.
    const qsizetype firstPad = standard.indexOf(QChar(u'='));
    // The search starts at the first padding sign, so "ab=c" is refused for the data after it.
    if (firstPad >= 0 && (standard.size() - firstPad > 2 || standard.indexOf(QRegularExpression(QStringLiteral("[^=]")), firstPad) >= 0))
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(standard.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

QJsonObject decodeJSONDictionary(const QByteArray &data)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Checked before the type, because a failed parse leaves a null document that would otherwise
    // be reported as being in the wrong format.
    if (parseError.error != QJsonParseError::NoError) {
        throw PlatformError(QStringLiteral("NSCocoaErrorDomain"), 3840,
                            {{QStringLiteral("NSLocalizedDescription"),
                              QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset)}});
    }
    if (document.isObject())
        return document.object();
    // Valid JSON of another type, such as [1,2], is quoted in compact form in the error's help
    // anchor.
    Log::Message anchor("The object is in different format: ");
    anchor.append(Log::Message::Fragment{QString::fromUtf8(document.toJson(QJsonDocument::Compact)), std::nullopt});
    throw CommonError("Failed to decode dictionary from data", {.helpAnchor = anchor});
}

std::optional<QString> imageFileExtension(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    // The cast matters where char is signed: 0xFF would become -1 and match no case. TIFF has two
    // first bytes because it starts with II or MM, depending on its byte order.
    switch (uchar(data.front())) {
    case 0xFF: return QStringLiteral("jpg");
    case 0x89: return QStringLiteral("png");
    case 0x47: return QStringLiteral("gif");
    case 0x49:
    case 0x4D: return QStringLiteral("tiff");
    default: return std::nullopt;
    }
}

QByteArray zipping(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw FileManager::posixError(ENOENT, path);
    QByteArray bytes;
    if (info.isDir()) {
        // The scratch directory is deleted at the end of this block, so the archive is read into
        // memory before that.
        QTemporaryDir scratch;
        if (!scratch.isValid())
            throw FileManager::posixError(EIO, QDir::tempPath());
        const QString archivePath = scratch.filePath(QStringLiteral("archive.zip"));
        writeFolderArchive(path, archivePath);
        bytes = readWholeFile(archivePath);
    } else {
        bytes = readWholeFile(path);
    }
    // An empty file is a valid result and returns no bytes; for a folder, empty output means that
    // archiving failed.
    if (bytes.isEmpty() && info.isDir())
        throw CommonError("No data was generated during the zip process");
    return bytes;
}

namespace {

// Takes over the archive and discards it on every way out. The error code matters when the archive
// is null, meaning that opening it failed.
std::optional<QByteArray> entryOf(zip_t *archive, int errorCode, const QString &archivePath, const QString &entryName,
                                  qint64 mostBytes)
{
    if (!archive) {
        // Without an archive, the message has to come from the bare code. It is copied before
        // zip_error_fini releases it.
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString description = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw PlatformError(QStringLiteral("libzip"), errorCode,
                            {{QStringLiteral("NSLocalizedDescription"), description},
                             {QStringLiteral("NSFilePath"), archivePath}});
    }
    const auto closing = qScopeGuard([&] { zip_discard(archive); });
    // With no flags, the full name inside the archive must match exactly, including case and
    // folders.
    const zip_int64_t index = zip_name_locate(archive, entryName.toUtf8().constData(), 0);
    if (index < 0)
        return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The valid mask tells which fields libzip filled in; without the size bit, stat.size must not
    // be used.
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw zipError(archive, archivePath);
    // Compared before the buffer is allocated, so an oversized entry costs no memory. An entry of
    // exactly mostBytes passes.
    if (stat.size > zip_uint64_t(mostBytes))
        throw CommonError(Log::message("The archive's entry ", entryName, " is larger than ", mostBytes, " bytes"));
    zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file)
        throw zipError(archive, archivePath);
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    // A damaged entry (its checksum or its compressed data) fails here, after what came before the
    // damage, or on closing; the reason is the entry's own, not the archive's (which still reads
    // "No error").
    zip_int64_t read = 0, last = 1;
    // A read may return less than asked for, so the loop goes on from where it stopped: with 10000
    // bytes stated and 8192 read, it asks for 1808 more. Zero is the end of the data and a
    // negative value an error; both end the loop, and the max keeps the error out of the count. An
    // empty entry skips the loop.
    while (read < zip_int64_t(stat.size) && last > 0) {
        last = zip_fread(file, bytes.data() + read, stat.size - zip_uint64_t(read));
        read += std::max<zip_int64_t>(last, 0);
    }
    std::optional<QString> failure;
    if (read != zip_int64_t(stat.size))
        failure = last < 0 ? QString::fromUtf8(zip_file_strerror(file))
                           : QStringLiteral("The entry %1 ends before its stated size").arg(entryName);
    // The entry is closed even after a failed read, but the first failure keeps its message.
    if (const int closed = zip_fclose(file); closed != 0 && !failure) {
        zip_error_t error;
        zip_error_init_with_code(&error, closed);
        failure = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
    }
    if (failure)
        throw PlatformError(QStringLiteral("libzip"), 0,
                            {{QStringLiteral("NSLocalizedDescription"), *failure}, {QStringLiteral("NSFilePath"), archivePath}});
    return bytes;
}

} // namespace

std::optional<QByteArray> zipEntry(int descriptor, const QString &archivePath, const QString &entryName, qint64 mostBytes)
{
    // The duplicate made below shares its file offset with the caller's descriptor, so the
    // caller's read position may move. Close-on-exec keeps the duplicate out of child processes.
    openZipLibrary(archivePath);
    // libzip reads its own copy of the descriptor, from the start, and closes it with the archive.
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        throw FileManager::posixError(errno, archivePath);
    int errorCode = 0;
    zip_t *archive = zip_fdopen(own, 0, &errorCode);
    // libzip takes over the duplicate only on success. After a failure it has to be closed here,
    // before entryOf throws.
    if (!archive)
        ::close(own);
    return entryOf(archive, errorCode, archivePath, entryName, mostBytes);
}

QString jsonString(const QVariant &value)
{
    const int type = value.typeId();
    // A bare string or number is refused even though it could be represented, since the top level
    // must be a dictionary or an array. The message names the type of the outer value, not that of
    // the offending member.
    if ((type != QMetaType::QVariantMap && type != QMetaType::QVariantList && type != QMetaType::QStringList)
        || !isJsonRepresentable(value))
        return jsonSerializationFailure(QStringLiteral("Invalid type in JSON write (%1)").arg(QString::fromLatin1(value.typeName())));
    return jsonString(QJsonValue::fromVariant(value));
}

QString jsonString(const QJsonValue &value)
{
    QJsonDocument document;
    // A QJsonDocument holds an object or an array at its top level, so null, strings, numbers and
    // booleans go to the failure branch.
    if (value.isObject())
        document.setObject(value.toObject());
    else if (value.isArray())
        document.setArray(value.toArray());
    else
        return jsonSerializationFailure(QStringLiteral("Invalid top-level type in JSON write"));
    // The writer leaves slashes unescaped, so nothing needs undoing.
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

} // namespace murvane::Data
