// Fonts, flavour tint and icons of the island.
#include "MurvaneUI/Notch/NotchTheme.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneUI/ResourceBundle.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace murvane {

// Supplies the island's fonts and colours and turns icon names into tinted pictures. An icon name
// is mapped through one table to a source, which is either an "own:" path drawn here or an Adwaita
// file found on disk; the picture is then rendered at device resolution and kept. Pixmaps go
// through the same paint routine as direct drawing, while the logo is loaded and cached
// separately. The caches are static and have no lock, so all drawing must stay on one thread.
std::optional<QColor> NotchTheme::Palette::flavorTint(AppFlavor flavor)
{
    if (flavor == AppFlavor::debug)
        return QColor(0xFF, 0x5D, 0x49);
    if (flavor == AppFlavor::internal)
        return QColor(0x6A, 0x7E, 0xF8);
    return std::nullopt;
}

QColor NotchTheme::Palette::fromHex(uint32_t hex)
{
    // 0x4A72CE gives red 74, green 114 and blue 206.
    return QColor((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
}

QFont NotchTheme::Typeface::ui(double size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Pixel sizes are whole numbers, so 13.5 becomes 14.
    font.setPixelSize(qRound(size));
    font.setWeight(weight);
    return font;
}

QFont NotchTheme::Typeface::mono(double size, QFont::Weight weight, double kerning)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The hint steers Qt to another fixed-width family if the system one cannot be matched, so
    // digits keep equal widths.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(qRound(size));
    font.setWeight(weight);
    // Zero leaves the font's own spacing mode untouched.
    if (kerning != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

namespace {

// Our own drawings, in a 16-unit box, for icons Adwaita has no fitting symbol of.
const QHash<QString, QString> &notchOwnIcons()
{
    // Each path is filled with SVG's default nonzero rule, so direction matters: the text lines in
    // messageSquareText run opposite to the bubble's outline and are therefore cut out of it.
    // Drawn the same way round, they would vanish into the fill. The keys must match the sources
    // in the icon table exactly.
    static const QHash<QString, QString> icons{
        {QStringLiteral("own:sparkles"),
         QStringLiteral("M6 1 L7.4 5.6 L12 7 L7.4 8.4 L6 13 L4.6 8.4 L0 7 L4.6 5.6 Z M12.5 9 L13.3 11.2 L15.5 12 L13.3 12.8 L12.5 15 L11.7 12.8 L9.5 12 L11.7 11.2 Z")},
        {QStringLiteral("own:thumbsUp"),
         QStringLiteral("M1 7 H4 V15 H1 Z M5 7 L8 1.5 C9.5 1.5 10 2.5 9.6 4 L9 6.5 H13.5 C14.6 6.5 15.3 7.5 15 8.5 L13.6 13.8 C13.4 14.5 12.8 15 12 15 H5 Z")},
        {QStringLiteral("own:thumbsDown"),
         QStringLiteral("M1 1 H4 V9 H1 Z M5 9 L8 14.5 C9.5 14.5 10 13.5 9.6 12 L9 9.5 H13.5 C14.6 9.5 15.3 8.5 15 7.5 L13.6 2.2 C13.4 1.5 12.8 1 12 1 H5 Z")},
        {QStringLiteral("own:audioLines"),
         QStringLiteral("M1 6 H3 V10 H1 Z M4.5 3 H6.5 V13 H4.5 Z M8 1 H10 V15 H8 Z M11.5 4 H13.5 V12 H11.5 Z M15 6.5 H16 V9.5 H15 Z")},
        {QStringLiteral("own:slidersHorizontal"),
         QStringLiteral("M0 3 H16 V4.5 H0 Z M0 11.5 H16 V13 H0 Z M9 1 H12 V6.5 H9 Z M3 9.5 H6 V15 H3 Z")},
        {QStringLiteral("own:messageSquareText"),
         QStringLiteral("M1 1 H15 V11 H5 L1 15 Z M4 4 V5.5 H12 V4 Z M4 7 V8.5 H10 V7 Z")},
    };
    return icons;
}

struct NotchIconEntry
{
    NotchIconName name;
    // Either a key of the own drawings or an Adwaita file name without its ".svg"; it is read as
    // Latin-1, so keep it ASCII.
    const char *source;
};

// The one table of the island's icons.
constexpr NotchIconEntry notchIconTable[] = {
    {NotchIconName::sparkles, "own:sparkles"},
    {NotchIconName::pencilLine, "document-edit-symbolic"},
    {NotchIconName::listChecks, "view-list-bullet-symbolic"},
    {NotchIconName::mic, "audio-input-microphone-symbolic"},
    {NotchIconName::micOff, "microphone-sensitivity-muted-symbolic"},
    {NotchIconName::chevronDown, "pan-down-symbolic"},
    {NotchIconName::audioLines, "own:audioLines"},
    {NotchIconName::messageSquareText, "own:messageSquareText"},
    {NotchIconName::slidersHorizontal, "own:slidersHorizontal"},
    {NotchIconName::pin, "view-pin-symbolic"},
    {NotchIconName::clock, "alarm-symbolic"},
    {NotchIconName::close, "window-close-symbolic"},
    {NotchIconName::check, "object-select-symbolic"},
    {NotchIconName::trash, "user-trash-symbolic"},
    {NotchIconName::copy, "edit-copy-symbolic"},
    {NotchIconName::thumbsUp, "own:thumbsUp"},
    {NotchIconName::thumbsDown, "own:thumbsDown"},
    {NotchIconName::arrowUp, "go-up-symbolic"},
    {NotchIconName::wifiOff, "network-offline-symbolic"},
    {NotchIconName::squarePen, "document-edit-symbolic"},
    {NotchIconName::list, "view-list-symbolic"},
    {NotchIconName::history, "document-open-recent-symbolic"},
    {NotchIconName::messageCircleQuestion, "help-about-symbolic"},
    {NotchIconName::languages, "preferences-desktop-locale-symbolic"},
    {NotchIconName::fileText, "text-x-generic-symbolic"},
    {NotchIconName::play, "media-playback-start-symbolic"},
    {NotchIconName::pause, "media-playback-pause-symbolic"},
    {NotchIconName::circleAlert, "dialog-error-symbolic"},
    {NotchIconName::triangleAlert, "dialog-warning-symbolic"},
    {NotchIconName::phone, "call-start-symbolic"},
    {NotchIconName::video, "camera-video-symbolic"},
    {NotchIconName::eyeOff, "view-conceal-symbolic"},
};

// The file of an Adwaita symbolic icon, found once per name.
QString notchAdwaitaFile(const QString &name)
{
    // Misses are remembered too, as an empty path, so a missing icon costs one directory search;
    // an icon installed later is not noticed until the program restarts.
    static QHash<QString, QString> found;
    const auto known = found.constFind(name);
    if (known != found.constEnd())
        return *known;
    QString path;
    const QDir scalable(QStringLiteral("/usr/share/icons/Adwaita/scalable"));
    // The icon's context folder is not known from its name, so each one is tried and the first
    // holding the file wins. If the theme is not installed the list is empty and so is the path.
    for (const QString &context : scalable.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString candidate = scalable.filePath(context + QLatin1Char('/') + name + QStringLiteral(".svg"));
        if (QFile::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    found.insert(name, path);
    return path;
}

} // namespace

QString NotchIcon::sourceName(NotchIconName name)
{
    for (const auto &entry : notchIconTable) {
        if (entry.name == name)
            return QString::fromLatin1(entry.source);
    }
    // A name without a table row gives an empty source, so a new icon needs its row as well as its
    // enum value.
    return {};
}

bool NotchIcon::isAvailable(NotchIconName name)
{
    const QString source = sourceName(name);
    // Own drawings are checked first, which spares them the search on disk.
    return notchOwnIcons().contains(source) || !notchAdwaitaFile(source).isEmpty();
}

namespace {

// Rendered icons by picture, pixel size and colour: icons are drawn on every frame of the island,
// their pictures are parsed and rendered once.
QImage notchRenderedIcon(const QString &source, QSize pixels, const QColor &color)
{
    static QHash<QString, QImage> cache;
    // An opaque #DCDEE1 sparkle at 32 by 32 pixels has the key "own:sparkles/32x32/ffdcdee1".
    // Everything that changes the picture must be part of the key, or one caller would get
    // another's icon.
    const QString key = source + u'/' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height()) + u'/'
                        + QString::number(color.rgba(), 16);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished before the image is shared
        // with the cache and the caller.
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        const QRectF target(QPointF(0, 0), QSizeF(pixels));
        const auto own = notchOwnIcons().constFind(source);
        if (own != notchOwnIcons().constEnd()) {
            QSvgRenderer(QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'><path fill='%1' d='%2'/></svg>")
                             .arg(color.name(), *own)
                             .toUtf8())
                    .render(&ip, target);
        } else if (const QString file = notchAdwaitaFile(source); !file.isEmpty()) {
            // Symbolic icons are single-colour drawings: render them, then tint what they cover.
            QSvgRenderer(file).render(&ip, target);
            // SourceIn keeps the coverage already drawn and replaces its colour, so this must
            // follow the rendering; on the still transparent image it would leave nothing.
            ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ip.fillRect(image.rect(), color);
        }
    }
    // Sizes that change during an animation each add an entry, so the cache is emptied whole at
    // 512. Clearing before the insert keeps the new image in it.
    if (cache.size() >= 512)
        cache.clear();
    cache.insert(key, image);
    return image;
}

} // namespace

void NotchIcon::paint(QPainter &painter, NotchIconName name, const QRectF &rect, const QColor &color)
{
    const QString source = sourceName(name);
    // A missing picture draws nothing and leaves the painter untouched.
    if (!notchOwnIcons().contains(source) && notchAdwaitaFile(source).isEmpty())
        return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rendering in device pixels keeps icons sharp: a 16 by 16 rectangle at a ratio of 1.5 is
    // rendered at 24 by 24. The lower bound of one pixel avoids a null image for an empty
    // rectangle.
    const QSize pixels = (rect.size() * ratio).toSize().expandedTo(QSize(1, 1));
    painter.save();
    // Rounded pixel sizes may not fit the rectangle exactly, so the image can be scaled slightly;
    // save and restore keep this hint from the caller's later drawing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, notchRenderedIcon(source, pixels, color));
    painter.restore();
}

QPixmap NotchIcon::pixmap(NotchIconName name, double size, const QColor &color, double devicePixelRatio)
{
    // Rounded up so the icon is not cut off: 15 at a ratio of 1.25 needs 18.75 pixels and gets 19.
    QPixmap pixmap(QSize(qCeil(size * devicePixelRatio), qCeil(size * devicePixelRatio)));
    // Set before the painter is opened, so that paint() can draw in logical units and read the
    // ratio from the device.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, name, QRectF(0, 0, size, size), color);
    return pixmap;
}

QPixmap NotchIcon::logoImage(double size, double devicePixelRatio)
{
    static QHash<QString, QPixmap> logos;
    // Size and ratio both count: 24 at 2 and 48 at 1 have equal pixels but differ in the ratio
    // stored on the pixmap.
    const QString key = QString::number(size) + u'@' + QString::number(devicePixelRatio);
    if (const auto found = logos.constFind(key); found != logos.constEnd())
        return *found;
    // The picture "notch-logo" of the toolkit's bundle, in its "Notch" folder; none without it.
    const QImage picture(ResourceBundle::module().filePath(QStringLiteral("Notch/notch-logo.png")));
    // A failed load is not cached, so the next call tries the file again.
    if (picture.isNull())
        return {};
    const QSize pixels(qCeil(size * devicePixelRatio), qCeil(size * devicePixelRatio));
    // The picture is fitted inside the square, so one that is not square comes out smaller on one
    // side: 200 by 100 in a 48-pixel box becomes 48 by 24. The conversion guarantees an alpha
    // channel for the tinting below.
    QImage image = picture.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Non-release builds show the logo in their flavour's tint.
    if (const std::optional<QColor> tint = NotchTheme::Palette::flavorTint(AppFlavor::current())) {
        QPainter painter(&image);
        // Replaces every colour of the logo by the tint and keeps only its shape and soft edges.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), *tint);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    if (logos.size() >= 16)
        logos.clear();
    logos.insert(key, pixmap);
    return pixmap;
}

} // namespace murvane
