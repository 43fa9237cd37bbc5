// Named images: lookups through the one table, and the drawings of our own behind it.
#include "MurvaneUI/Images/NamedImages.h"

#include "MurvaneUI/Images/DrawnImages.h"
#include "MurvaneUI/Images/FileIcon.h"
#include "MurvaneUI/Images/ImageAdditions.h"
#include "MurvaneUI/Images/Pictograms.h"
#include "MurvaneUI/Theme.h"

#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <mutex>

namespace murvane::NSImage {

namespace namedimages_detail {

// The artwork's size in points: the number its name ends with, else 16.
qreal pointSizeOf(const QString &name)
{
    // Only digits after the last hyphen at the very end count: a name ending in "-24" gives 24,
    // while "-5" and "-1000" fall outside 8 to 512 and give 16. A number too large for int
    // converts to 0 and so also ends at 16.
    static const QRegularExpression trailingNumber(QStringLiteral("-(\\d+)$"));
    const auto match = trailingNumber.match(name);
    const int value = match.hasMatch() ? match.captured(1).toInt() : 16;
    return value >= 8 && value <= 512 ? value : 16;
}

// Scales the whole drawing onto a square canvas. Empty or unparsable SVG gives an empty image,
// which is how an unknown pictogram key travels back to the caller.
QImage renderSvg(const QByteArray &svg, qreal side)
{
    QImage canvas = makeCanvas(QSizeF(side, side));
    QSvgRenderer renderer(svg);
    if (canvas.isNull() || !renderer.isValid())
        return {};
    QPainter painter(&canvas);
    renderer.render(&painter, QRectF(0, 0, side, side));
    return canvas;
}

QByteArray monogramSvg(const QString &text)
{
    // Escaping keeps characters such as '&' from breaking the XML. The font size below is chosen
    // from the unescaped text, so "&" still counts as one character and gets size 9.
    const QByteArray escaped = text.toHtmlEscaped().toUtf8();
    const int fontSize = text.size() > 1 ? 7 : 9;
    return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'>"
           "<rect x='0.5' y='0.5' width='15' height='15' rx='3.5' fill='#6E7781'/>"
           "<text x='8' y='11.2' font-family='sans-serif' font-weight='600' font-size='"
            + QByteArray::number(fontSize) + "' text-anchor='middle' fill='#FFFFFF'>" + escaped + "</text></svg>";
}

// The filled part of the screen for a window-layout name ("left-half", "top-right", ...).
QRectF layoutRegion(const QString &layout)
{
    // Starts from the full screen in fractions of 1 and narrows it word by word. "top-right" gets
    // w 0.5 from "right", h 0.5 from "top" and x 0.5, the upper right quarter.
    double x = 0, y = 0, w = 1, h = 1;
    const QStringList words = layout.split(u'-');
    // Compares whole words between hyphens, so "thirds" does not count as "third".
    auto has = [&](const char *word) { return words.contains(QLatin1String(word)); };
    if (has("third"))
        w = has("two") ? 2.0 / 3 : 1.0 / 3;
    else if (has("fourth"))
        w = has("three") ? 0.75 : 0.25;
    else if (has("sixth"))
        w = 1.0 / 3;
    else if (has("half") || has("left") || has("right"))
        w = 0.5;
    if (has("top") || has("bottom"))
        h = 0.5;
    if ((has("left") || has("right")) && has("half"))
        h = 1;
    // A plain "top-half" was given w 0.5 by the "half" branch above; it spans the whole width, so
    // w goes back to 1.
    if ((has("top") || has("bottom")) && has("half") && !has("left") && !has("right"))
        w = 1;
    // The offset depends on the final width, so this has to follow every change of w:
    // "last-fourth" gives 0.75, "center-third" gives 1/3.
    if (has("right") || has("last"))
        x = 1 - w;
    else if (has("center"))
        x = (1 - w) / 2;
    else if (has("second"))
        x = 0.25;
    else if (has("third") && has("fourth"))
        x = 0.5;
    if (has("bottom"))
        y = 1 - h;
    // Comes last because it replaces whatever was worked out before with a centred region that
    // leaves 15% on each side.
    if (has("smaller") || has("almost") || has("reasonable"))
        x = 0.15, y = 0.15, w = 0.7, h = 0.7;
    return QRectF(x, y, w, h);
}

QByteArray windowLayoutSvg(const QString &layout)
{
    // Maps the fractions onto an 11 by 9 area starting at 2.5, 3.5, one unit inside the screen's
    // outline. For "right-half", x is 2.5 + 11 * 0.5 = 8.00 and the width 5.50.
    const QRectF region = layoutRegion(layout);
    const auto n = [](double v) { return QByteArray::number(v, 'f', 2); };
    return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'>"
           "<rect x='1.5' y='2.5' width='13' height='11' rx='1.5' fill='none' stroke='#6E7781'/>"
           "<rect x='" + n(2.5 + 11 * region.x()) + "' y='" + n(3.5 + 9 * region.y()) + "' width='" + n(11 * region.width())
            + "' height='" + n(9 * region.height()) + "' rx='0.5' fill='#6E7781'/></svg>";
}

QImage teamPlaceholder(int number, qreal side)
{
    static const QRgb hues[] = {0x8E9AAF, 0x9DB4C0, 0xA3B18A, 0xC9ADA7, 0xB8B8D1, 0xA9C5A0, 0xD4C5A9, 0x9FB7B9, 0xBFA7C9};
    // Clamping keeps the index inside the nine hues; a value that is no number arrives as 0 and
    // takes the first. Number 3 reads index 2 and gives "#a3b18a".
    const QByteArray colour = QColor::fromRgb(hues[std::clamp(number, 1, 9) - 1]).name().toLatin1();
    return renderSvg("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><circle cx='8' cy='8' r='8' fill='" + colour
                             + "'/><circle cx='8' cy='6.5' r='2.5' fill='#FFFFFF' fill-opacity='0.85'/>"
                               "<path d='M3.5 13.2a4.5 4 0 0 1 9 0z' fill='#FFFFFF' fill-opacity='0.85'/></svg>",
                     side);
}

// Symbolic drawings are shapes: they take the theme's text colour, and stay templates.
QImage asSymbol(const QImage &shape)
{
    if (shape.isNull())
        return {};
    QImage result = tinted(shape, QColor(Theme::current().color(Theme::ColorName::text)));
    setTemplate(result, true);
    return result;
}

// Prefers the "-symbolic" variant and falls back to the plain name. Both results pass through
// asSymbol.
QImage themeIcon(const QString &iconName, qreal side)
{
    NSWorkspace::ensureIconTheme();
    QIcon icon = QIcon::fromTheme(iconName + QStringLiteral("-symbolic"));
    if (icon.isNull())
        icon = QIcon::fromTheme(iconName);
    if (icon.isNull())
        return {};
    QImage canvas = makeCanvas(QSizeF(side, side));
    {
        // The painter has to end before asSymbol reads the canvas, hence the inner scope.
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(0, 0, int(side), int(side)));
    }
    return asSymbol(canvas);
}

QImage draw(const NamedImageEntry &entry)
{
    const QString name = QString::fromUtf8(entry.name);
    const QString value = QString::fromUtf8(entry.value);
    const qreal side = pointSizeOf(name);
    // Monograms, window layouts and team placeholders keep the colours written in their SVG; the
    // other kinds go through asSymbol.
    switch (entry.kind) {
    case NamedImageEntry::Kind::themeIcon:
    case NamedImageEntry::Kind::systemSymbol:
        return themeIcon(value, side);
    case NamedImageEntry::Kind::monogram:
        return renderSvg(monogramSvg(value), side);
    case NamedImageEntry::Kind::drawing:
        return asSymbol(renderSvg(pictograms::svg(value), side));
    case NamedImageEntry::Kind::glyph:
        return asSymbol(renderSvg(pictograms::glyphSvg(value), side));
    case NamedImageEntry::Kind::windowLayout:
        return renderSvg(windowLayoutSvg(value), side);
    case NamedImageEntry::Kind::teamPlaceholder:
        return teamPlaceholder(value.toInt(), side);
    }
    return {};
}

// False for a name outside the table too, so named() passes unknown names to lookup, which gives
// the empty image.
bool isSymbolName(const QString &name)
{
    const NamedImageEntry *entry = namedImageEntry(name);
    return entry && entry->kind == NamedImageEntry::Kind::systemSymbol;
}

// Drawn images per name and text colour: a lookup hands back the same image (one cache key) until
// the theme's text colour changes.
QImage lookup(const QString &name)
{
    const NamedImageEntry *entry = namedImageEntry(name);
    if (!entry)
        return QImage();
    static std::mutex mutex;
    static QHash<QString, QImage> drawn;
    // With the colour in the key, a theme change leads to a new drawing, while entries for earlier
    // colours stay in the hash.
    const QString key = name + u'|' + QColor(Theme::current().color(Theme::ColorName::text)).name(QColor::HexArgb);
    {
        std::lock_guard lock(mutex);
        if (const auto it = drawn.constFind(key); it != drawn.constEnd())
            return *it;
    }
    // Drawn without the lock, so a slow drawing does not hold up other lookups. An empty result is
    // stored as well and not tried again for this key.
    const QImage image = draw(*entry);
    std::lock_guard lock(mutex);
    return *drawn.insert(key, image);
}

} // namespace namedimages_detail

using namespace namedimages_detail;

MurvaneName MurvaneName::teamPlaceholder(const QString &text)
{
    // The remainder 0 to 8 becomes 1 to 9. "ab" sums to 97 + 98 = 195, remainder 6, so placeholder
    // 7; "ba" gets the same one, as order does not matter.
    return MurvaneName(QStringLiteral("team-placeholder-") + QString::number(String::utf8ByteSum(text) % 9 + 1));
}

const NamedImageEntry *namedImageEntry(const QString &name)
{
    // Holds pointers into the list that namedImageTable() returns, so that list must stay in place
    // and unchanged for the life of the process. If a name occurs twice, the later entry wins.
    static const QHash<QString, const NamedImageEntry *> index = [] {
        QHash<QString, const NamedImageEntry *> entries;
        for (const NamedImageEntry &entry : namedImageTable())
            entries.insert(QString::fromUtf8(entry.name), &entry);
        return entries;
    }();
    return index.value(name, nullptr);
}

QImage named(const MurvaneName &name)
{
    return isSymbolName(name.rawValue) ? QImage() : lookup(name.rawValue);
}

QImage systemSymbol(const MurvaneName &name)
{
    return isSymbolName(name.rawValue) ? lookup(name.rawValue) : QImage();
}

} // namespace murvane::NSImage

namespace murvane::ImageResources {

MurvaneImageResource named(const NSImage::MurvaneName &name)
{
    // The image is resolved at this call, in the text colour current now; after a theme change the
    // resource has to be requested again.
    return MurvaneImageResource::image(NSImage::named(name));
}

MurvaneImageResource systemSymbol(const NSImage::MurvaneName &name)
{
    return MurvaneImageResource::image(NSImage::systemSymbol(name));
}

} // namespace murvane::ImageResources
