// The symbols' artwork as drawn from the icon theme, kept between runs: each symbol's coverage at
// each size it was drawn at, in one file under the cache folder. A start finds the artwork of the
// symbols it drew before without looking them up in the theme or parsing their SVG files; the
// file names the theme and the time its index was written, and a file of another theme (or a
// theme installed again) is set aside and drawn afresh.
#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <optional>

namespace murvane::Symbols {

class ArtStore
{
public:
    // A stored symbol's key: its theme icon name and its side in pixels.
    static QString key(const QString &themeIconName, int side);
    // What the stored artwork was drawn from: the icon theme in use, its fallback and when each
    // of their index files (and hicolor's) on the theme search path was last written.
    static QString currentThemeStamp();

    // Reads the file; false (and nothing kept) when it is missing, damaged or of another stamp.
    bool load(const QString &path, const QString &stamp);
    // Writes every entry under `stamp`, whole or not at all.
    bool save(const QString &path, const QString &stamp) const;

    // The coverage (Format_Alpha8, `side` square) stored under the key.
    std::optional<QImage> find(const QString &key) const;
    void insert(const QString &key, const QImage &coverage);
    qsizetype size() const { return m_entries.size(); }

private:
    QHash<QString, QImage> m_entries;
};

} // namespace murvane::Symbols
