// File, folder and application icons from the freedesktop icon theme.
#include "MurvaneUI/Images/FileIcon.h"

#include "MurvaneUI/Images/ImageAdditions.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QSettings>

#include <mutex>

namespace murvane::NSWorkspace {

// Finds an icon for a path in the icon theme and paints it into a canvas of the requested size.
// The theme is set up once per process, before the first lookup, because every later fromTheme()
// call depends on its search paths and name. Desktop entries are tried first, then folders, then
// cloud placeholders, and the remaining paths go by MIME type. If even the generic icons are
// missing, a simple page is painted instead.
void ensureIconTheme()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Sealed or minimal sessions may leave the system icon folders out of the data folders.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString &folder : {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")}) {
            if (!paths.contains(folder))
                paths.append(folder);
        }
        QIcon::setThemeSearchPaths(paths);
        // hicolor is the bare base theme that others fall back on, so having only that counts as
        // having no theme.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        if (QIcon::fallbackThemeName().isEmpty())
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    });
}

namespace {

QIcon iconForPath(const QString &path)
{
    ensureIconTheme();
    const QFileInfo info(path);
    if (info.suffix() == QLatin1String("desktop") && info.isFile()) {
        const QSettings entry(path, QSettings::IniFormat);
        const QString name = entry.value(QStringLiteral("Desktop Entry/Icon")).toString();
        if (!name.isEmpty()) {
            // The Icon key may hold a file path or a theme name, and each needs its own way of
            // loading. If it yields nothing, the generic executable icon stands in.
            const QIcon icon = QFileInfo(name).isAbsolute() ? QIcon(name) : QIcon::fromTheme(name);
            if (!icon.isNull())
                return icon;
        }
        return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    }
    if (info.isDir())
        return QIcon::fromTheme(QStringLiteral("folder"));
    static const QMimeDatabase database;
    // A hidden ".name.ext.icloud" placeholder of a file still in the cloud shows the icon of its type.
    if (info.fileName().startsWith(u'.') && info.suffix() == QLatin1String("icloud")) {
        // ".report.pdf.icloud" is cut to ".report.pdf", which matches as a PDF. Only the name is
        // matched, as no file of that name need exist.
        const QString inner = info.fileName().chopped(int(qstrlen(".icloud")));
        const QMimeType type = database.mimeTypeForFile(inner, QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(type.iconName());
        return icon.isNull() ? QIcon::fromTheme(type.genericIconName()) : icon;
    }
    const QMimeType type = info.exists() ? database.mimeTypeForFile(info) : database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    // The fallback goes from the exact type's icon to its broader family and then to plain text,
    // so a sparse theme still gives a related picture.
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    return icon;
}

} // namespace

QImage fileIcon(const QString &path, const QSizeF &size)
{
    QImage canvas = NSImage::makeCanvas(size);
    if (canvas.isNull())
        return canvas;
    const QIcon icon = iconForPath(path);
    QPainter painter(&canvas);
    if (!icon.isNull()) {
        icon.paint(&painter, QRectF(QPointF(0, 0), size).toRect());
    } else {
        // No theme at all: a plain page shape keeps the space recognisable.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        painter.setBrush(QColor(0xF2, 0xF2, 0xF2));
        painter.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(size.width() * 0.2, 1, -size.width() * 0.2, -1), 2, 2);
    }
    return canvas;
}

} // namespace murvane::NSWorkspace
