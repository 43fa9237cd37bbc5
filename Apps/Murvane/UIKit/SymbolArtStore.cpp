// The symbols' artwork kept between runs.
#include "Murvane/UIKit/SymbolArtStore.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSaveFile>

#include <cstring>

namespace murvane::Symbols {

namespace {

// Keeps square alpha masks of symbols in a hash and moves them to and from one binary file. The
// file holds a magic number, a version, a stamp and a count, then key, side and raw bytes for each
// entry. load accepts a file only if all of it checks out, and save replaces the old file only
// once the new one is complete. insert applies the same limits that load checks, so what the store
// writes it can read back.
constexpr quint32 kArtFileMagic = 0x4d565359; // "MVSY"
// Raise this when the layout of the file changes; load refuses any other version, and the symbols
// are then drawn again.
constexpr quint32 kArtFileVersion = 1;
// More entries than any run draws: a file over it is not ours or is damaged.
constexpr quint32 kMostArtEntries = 4096;
constexpr qint32 kLargestArtSide = 1024;

} // namespace

QString ArtStore::key(const QString &themeIconName, int side)
{
    return themeIconName + u'/' + QString::number(side);
}

QString ArtStore::currentThemeStamp()
{
    QStringList themes{QIcon::themeName(), QIcon::fallbackThemeName(), QStringLiteral("hicolor")};
    themes.removeDuplicates();
    QString stamp = themes.join(u',');
    for (const QString &folder : QIcon::themeSearchPaths()) {
        for (const QString &theme : themes) {
            // An index file that does not exist adds nothing, so installing a theme later changes
            // the stamp just as rewriting its index does.
            const QFileInfo index(QDir(folder).filePath(theme + QStringLiteral("/index.theme")));
            if (index.exists())
                stamp += u'|' + index.filePath() + u'@'
                         + QString::number(index.lastModified().toMSecsSinceEpoch());
        }
    }
    return stamp;
}

bool ArtStore::load(const QString &path, const QString &stamp)
{
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    // Must match the version set in save, as it fixes how strings and byte arrays are encoded.
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, version = 0, count = 0;
    QString storedStamp;
    in >> magic >> version >> storedStamp >> count;
    // The count is checked before memory is reserved for it, so a damaged number cannot ask for a
    // huge hash.
    if (in.status() != QDataStream::Ok || magic != kArtFileMagic || version != kArtFileVersion || storedStamp != stamp
        || count > kMostArtEntries)
        return false;
    // Entries gather in a local hash and move over only after the last check, so a failure halfway
    // leaves the store empty.
    QHash<QString, QImage> entries;
    entries.reserve(count);
    for (quint32 index = 0; index < count; ++index) {
        QString key;
        qint32 side = 0;
        QByteArray coverage;
        in >> key >> side >> coverage;
        if (in.status() != QDataStream::Ok || side <= 0 || side > kLargestArtSide
            || coverage.size() != qsizetype(side) * side)
            return false;
        QImage image(side, side, QImage::Format_Alpha8);
        // Copied row by row because QImage pads its lines to four bytes: a side of 18 takes 20
        // bytes per line in the image but 18 in the file.
        for (int row = 0; row < side; ++row)
            std::memcpy(image.scanLine(row), coverage.constData() + qsizetype(row) * side, size_t(side));
        entries.insert(key, image);
    }
    if (!in.atEnd())
        return false;
    m_entries = std::move(entries);
    return true;
}

bool ArtStore::save(const QString &path, const QString &stamp) const
{
    // Writes to a temporary file that commit renames into place; a failure before that leaves the
    // earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    out << kArtFileMagic << kArtFileVersion << stamp << quint32(m_entries.size());
    for (auto entry = m_entries.constBegin(); entry != m_entries.constEnd(); ++entry) {
        const QImage &image = entry.value();
        // The width alone gives the size, as insert and load admit only square images.
        const int side = image.width();
        QByteArray coverage(qsizetype(side) * side, Qt::Uninitialized);
        for (int row = 0; row < side; ++row)
            std::memcpy(coverage.data() + qsizetype(row) * side, image.constScanLine(row), size_t(side));
        out << entry.key() << qint32(side) << coverage;
    }
    if (out.status() != QDataStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QImage> ArtStore::find(const QString &key) const
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd())
        return std::nullopt;
    return *found;
}

void ArtStore::insert(const QString &key, const QImage &coverage)
{
    // A full store turns down every insert, even one for a key it already holds.
    if (coverage.isNull() || coverage.width() != coverage.height() || coverage.width() > kLargestArtSide
        || m_entries.size() >= qsizetype(kMostArtEntries))
        return;
    m_entries.insert(key, coverage.format() == QImage::Format_Alpha8 ? coverage
                                                                      : coverage.convertToFormat(QImage::Format_Alpha8));
}

} // namespace murvane::Symbols
