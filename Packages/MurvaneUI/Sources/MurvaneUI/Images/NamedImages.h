// The typed names of the interface's images, and lookups that always give an image: asset names
// and system-symbol names both resolve through one table (NamedImageTable.cpp).
#pragma once

#include "MurvaneCore/ImageResource.h"

#include <QImage>
#include <QList>
#include <QString>

namespace murvane::NSImage {

class MurvaneName
{
public:
    MurvaneName() = default;
    explicit MurvaneName(QString rawValue) : rawValue(std::move(rawValue)) {}
    MurvaneName(const char *literal) : rawValue(QString::fromUtf8(literal)) {}

    // One of the nine team placeholders, chosen by the text's UTF-8 byte sum modulo 9.
    static MurvaneName teamPlaceholder(const QString &text);

    QString rawValue;
    friend bool operator==(const MurvaneName &, const MurvaneName &) = default;
};

inline size_t qHash(const MurvaneName &name, size_t seed = 0)
{
    return qHash(name.rawValue, seed);
}

// What draws one name.
struct NamedImageEntry
{
    enum class Kind {
        themeIcon, // a symbolic icon of the icon theme, drawn in the theme's text colour
        systemSymbol, // the same, for the system-symbol names
        monogram, // our own tile with one or two characters: a brand's stand-in
        drawing, // our own line drawing of a shape or object, in the theme's text colour
        glyph, // characters in an outlined square, in the theme's text colour
        windowLayout, // our own screen diagram with the named region filled
        teamPlaceholder, // our own disc in one of nine neutral hues
    };
    const char *name;
    Kind kind;
    const char *value; // the icon name, the monogram text, the drawing, the characters, the layout or the placeholder number
};

// Every name of the catalogue, in declaration order.
const QList<NamedImageEntry> &namedImageTable();
const NamedImageEntry *namedImageEntry(const QString &name);

// The artwork of an asset name; an empty image when the catalogue has no such name.
QImage named(const MurvaneName &name);
// A system symbol, drawn in the theme's text colour; an empty image for an unknown symbol.
QImage systemSymbol(const MurvaneName &name);

} // namespace murvane::NSImage

namespace murvane::ImageResources {
MurvaneImageResource named(const NSImage::MurvaneName &name);
MurvaneImageResource systemSymbol(const NSImage::MurvaneName &name);
} // namespace murvane::ImageResources
