// Symbols from the symbolic icon theme.
#include "Murvane/UIKit/Symbols.h"

#include "Murvane/UIKit/SymbolArtStore.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <mutex>
#include <optional>
#include <utility>

namespace murvane::Symbols {

namespace {

// Turns a symbol name, a pixel size and a tint into an image, and resolves palette colours for
// widgets. draw picks the pixel size and asks image, which answers from memory or lets
// renderSymbol tint a coverage mask taken from the stored artwork or drawn from the icon theme.
// One cache and its mutex serve this whole path, and new masks are written to disk later from the
// application's event loop. The theme has to be set up before the stored artwork is read, because
// the stamp contains the theme names.
void ensureSymbolTheme()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QStringList paths = QIcon::themeSearchPaths();
        if (!paths.contains(QStringLiteral("/usr/share/icons")))
            paths.append(QStringLiteral("/usr/share/icons"));
        QIcon::setThemeSearchPaths(paths);
        // hicolor is the bare base theme that others fall back on, so it is treated like no theme
        // at all; a theme that is really set is kept.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        if (QIcon::fallbackThemeName().isEmpty())
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    });
}

const QHash<QString, QString> &symbolTable()
{
    // Built at the first call and shared from then on. Several symbols may map to one icon, as
    // star.fill and gift both do to starred; they then share one stored mask, since masks are
    // keyed by the theme icon name.
    static const QHash<QString, QString> table = {
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear")},
        {QStringLiteral("xmark.circle"), QStringLiteral("edit-clear")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("object-select")},
        {QStringLiteral("arrow.triangle.merge"), QStringLiteral("media-playlist-consecutive")},
        {QStringLiteral("sidebar.leading"), QStringLiteral("sidebar-show")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("avatar-default")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("avatar-default")},
        {QStringLiteral("wifi.slash"), QStringLiteral("network-wireless-disabled")},
        {QStringLiteral("arrow.down.doc"), QStringLiteral("document-save")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("folder-download")},
        {QStringLiteral("lifepreserver"), QStringLiteral("help-browser")},
        {QStringLiteral("safari"), QStringLiteral("web-browser")},
        {QStringLiteral("envelope"), QStringLiteral("mail-unread")},
        {QStringLiteral("gift"), QStringLiteral("starred")},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("application-exit")},
        {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("user-available")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("go-down")},
        {QStringLiteral("house"), QStringLiteral("go-home")},
        {QStringLiteral("doc.text"), QStringLiteral("document-open-recent")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("calendar"), QStringLiteral("x-office-calendar")},
        {QStringLiteral("person.3"), QStringLiteral("system-users")},
        {QStringLiteral("app"), QStringLiteral("application-x-executable")},
        {QStringLiteral("book"), QStringLiteral("accessories-dictionary")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select")},
        {QStringLiteral("minus"), QStringLiteral("list-remove")},
        {QStringLiteral("sparkles"), QStringLiteral("starred")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("view-paged")},
        {QStringLiteral("text.bubble"), QStringLiteral("user-available")},
        {QStringLiteral("doc.richtext"), QStringLiteral("format-justify-left")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("alarm")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("brain.head.profile.fill"), QStringLiteral("dialog-information")},
        {QStringLiteral("waveform.badge.mic"), QStringLiteral("audio-input-microphone")},
        {QStringLiteral("server.rack"), QStringLiteral("network-server")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("circle.righthalf.filled"), QStringLiteral("preferences-desktop-display")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("weather-clear")},
        {QStringLiteral("moon.stars.fill"), QStringLiteral("weather-clear-night")},
        {QStringLiteral("ladybug"), QStringLiteral("applications-engineering")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        // Notes tab and prep notes.
        {QStringLiteral("pencil"), QStringLiteral("document-edit")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("note.text"), QStringLiteral("text-x-generic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok")},
        // The settings window.
        {QStringLiteral("gearshape.fill"), QStringLiteral("emblem-system")},
        {QStringLiteral("bell"), QStringLiteral("preferences-system-notifications")},
        {QStringLiteral("bell.badge.fill"), QStringLiteral("preferences-system-notifications")},
        {QStringLiteral("waveform"), QStringLiteral("audio-speakers")},
        {QStringLiteral("mic.fill"), QStringLiteral("audio-input-microphone")},
        {QStringLiteral("externaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("puzzlepiece.extension.fill"), QStringLiteral("application-x-addon")},
        {QStringLiteral("person.fill"), QStringLiteral("avatar-default")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("pan-down")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("go-jump")},
        {QStringLiteral("person.text.rectangle"), QStringLiteral("contact-new")},
        // The calendar screens.
        {QStringLiteral("video"), QStringLiteral("camera-video")},
        {QStringLiteral("video.fill"), QStringLiteral("camera-video")},
        {QStringLiteral("person.2"), QStringLiteral("system-users")},
        {QStringLiteral("mappin.and.ellipse"), QStringLiteral("mark-location")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("list.bullet"), QStringLiteral("view-list-bullet")},
        {QStringLiteral("list.number"), QStringLiteral("view-list-ordered")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid")},
        {QStringLiteral("calendar.day.timeline.left"), QStringLiteral("view-continuous")},
        {QStringLiteral("sidebar.right"), QStringLiteral("sidebar-show-right")},
        {QStringLiteral("arrow.up"), QStringLiteral("go-up")},
        {QStringLiteral("arrow.down"), QStringLiteral("go-down")},
        {QStringLiteral("calendar.badge.exclamationmark"), QStringLiteral("dialog-warning")},
        {QStringLiteral("arrow.up.forward.square"), QStringLiteral("send-to")},
        // The recording detail's header, menus and cards.
        {QStringLiteral("ellipsis.vertical"), QStringLiteral("view-more")},
        {QStringLiteral("star"), QStringLiteral("non-starred")},
        {QStringLiteral("star.fill"), QStringLiteral("starred")},
        {QStringLiteral("lock"), QStringLiteral("changes-prevent")},
        {QStringLiteral("eye"), QStringLiteral("view-reveal")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("link"), QStringLiteral("insert-link")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("send-to")},
        {QStringLiteral("globe"), QStringLiteral("web-browser")},
        {QStringLiteral("iphone"), QStringLiteral("phone")},
        {QStringLiteral("laptopcomputer"), QStringLiteral("computer")},
        {QStringLiteral("cpu"), QStringLiteral("applications-engineering")},
        {QStringLiteral("text.alignleft"), QStringLiteral("format-justify-left")},
        {QStringLiteral("chevron.down"), QStringLiteral("pan-down")},
        {QStringLiteral("chevron.right"), QStringLiteral("pan-end")},
        {QStringLiteral("ant"), QStringLiteral("applications-engineering")},
        {QStringLiteral("waveform.slash"), QStringLiteral("audio-volume-muted")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("gobackward.15"), QStringLiteral("media-seek-backward")},
        {QStringLiteral("goforward.15"), QStringLiteral("media-seek-forward")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("folder-download")},
        // The chat's bubbles, chips, input bar and header.
        {QStringLiteral("hand.thumbsup"), QStringLiteral("face-smile")},
        {QStringLiteral("hand.thumbsup.fill"), QStringLiteral("face-smile")},
        // The library lists.
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("view-sort-ascending")},
        {QStringLiteral("checklist"), QStringLiteral("selection-mode")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("edit-select-all")},
        {QStringLiteral("xmark.circle"), QStringLiteral("process-stop")},
        {QStringLiteral("face.smiling"), QStringLiteral("face-smile")},
        {QStringLiteral("hand.thumbsdown"), QStringLiteral("face-sad")},
        {QStringLiteral("hand.thumbsdown.fill"), QStringLiteral("face-sad")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("edit-undo")},
        {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("insert-link")},
        {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop")},
        {QStringLiteral("bubble.left"), QStringLiteral("chat-message-new")},
        {QStringLiteral("doc.plaintext"), QStringLiteral("text-x-generic")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("tag"), QStringLiteral("bookmark-new")},
        // The meeting reminder and the prep-notes panel.
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("alarm")},
        {QStringLiteral("record.circle.fill"), QStringLiteral("media-record")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("document-edit")},
        // The copilot's template and language picker.
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("open-menu")},
        // The import window: its header, stages, notices and corner.
        {QStringLiteral("waveform.badge.plus"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("waveform.circle"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("text.word.spacing"), QStringLiteral("format-justify-fill")},
        {QStringLiteral("person.2.fill"), QStringLiteral("system-users")},
        {QStringLiteral("clock"), QStringLiteral("preferences-system-time")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("go-up")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("view-restore")},
        {QStringLiteral("plus.circle"), QStringLiteral("list-add")},
        // The notes' timeline mode, the copilot's back chip, copying a chat, the regenerate chips.
        {QStringLiteral("chart.bar.doc.horizontal"), QStringLiteral("view-continuous")},
        {QStringLiteral("chevron.backward"), QStringLiteral("go-previous")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("edit-paste")},
        {QStringLiteral("circle.grid.3x3.fill"), QStringLiteral("view-app-grid")},
        {QStringLiteral("arrow.trianglehead.2.counterclockwise"), QStringLiteral("view-refresh")},
        // The empty recordings list, the recurring series card and the event's template row.
        {QStringLiteral("mic.slash"), QStringLiteral("microphone-sensitivity-muted")},
        {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("view-list")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("view-refresh")},
        {QStringLiteral("plus.circle.fill"), QStringLiteral("list-add")},
        // A server transcript's mark, an event's action items, a note's export, a team's menu.
        {QStringLiteral("cloud"), QStringLiteral("weather-overcast")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("checkbox-checked")},
        {QStringLiteral("square"), QStringLiteral("checkbox")},
        {QStringLiteral("circle"), QStringLiteral("radio")},
        {QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("document-save")},
        {QStringLiteral("person"), QStringLiteral("avatar-default")},
    };
    return table;
}

} // namespace

// Returns an empty string for a symbol that is not in the table; renderSymbol relies on this to
// draw the ring and keep it out of the stored artwork.
QString themeIconName(const QString &symbol)
{
    return symbolTable().value(symbol);
}

namespace {

// Finished symbols by name, size and tint: the theme's artwork is parsed and drawn once per
// variant, not on every paint of every control that shows it. Beneath them, the artwork's
// coverage by theme icon and size, kept between runs (ArtStore): a start draws the symbols it
// drew before without the theme's lookups or its SVG files.
struct SymbolCache
{
    // Guards every field below. It is not recursive, so a function that takes it must not be
    // called while it is held.
    std::mutex mutex;
    // Tinted images for this run only; the key is made by symbolCacheKey and image limits the
    // number.
    QHash<QString, QImage> images;
    // Untinted masks, one for each theme icon and size, from which any tint can be made.
    ArtStore art;
    // Set at the first attempt to read the file, whether or not that succeeds.
    bool artLoaded = false;
    // True from the moment a write is queued until it runs, so that many new symbols share one
    // write.
    bool artSaveScheduled = false;
    // True while the store may hold masks that have not been written yet.
    bool artChanged = false;
    // Stays empty when there is no cache folder, and that turns off both scheduling and writing.
    QString artPath;
    // Taken once, when the file is read, and reused for writing, so the file carries the stamp of
    // the theme found at that point.
    QString artStamp;
};

SymbolCache &symbolCache()
{
    // A function-local static is created at first use, and the language makes that initialisation
    // happen once even with several threads.
    static SymbolCache cache;
    return cache;
}

QString symbolCacheKey(const QString &symbol, int side, const QColor &color)
{
    // The colour goes in as hexadecimal ARGB, so opaque black at 18 pixels gives star/18/ff000000.
    // Tints that differ by less than one step of an 8-bit channel share an entry.
    return symbol + u'/' + QString::number(side) + u'/' + QString::number(color.rgba(), 16);
}

// With the cache's lock held: the stored artwork, read once per run.
void loadStoredArt(SymbolCache &cache)
{
    // The flag is set before anything can fail, so a missing folder or an unreadable file is not
    // tried again at every symbol.
    if (std::exchange(cache.artLoaded, true))
        return;
    const std::optional<QString> folder = AppURLs::cacheDirectory();
    if (!folder)
        return;
    cache.artPath = QDir(*folder).filePath(QStringLiteral("symbols.cache"));
    // Relies on ensureSymbolTheme having run already; a stamp taken earlier could name another
    // theme than the one the symbols are drawn from.
    cache.artStamp = ArtStore::currentThemeStamp();
    // A missing, damaged or stale file leaves the store empty: the symbols are drawn from the theme.
    (void)cache.art.load(cache.artPath, cache.artStamp);
}

// With the cache's lock held: writes what was drawn since the last write.
void saveArt(SymbolCache &cache)
{
    // The flag is cleared before the write, so the timer and the quit handler do not both write
    // the same artwork.
    if (!std::exchange(cache.artChanged, false) || cache.artPath.isEmpty())
        return;
    (void)cache.art.save(cache.artPath, cache.artStamp);
}

// With the cache's lock held: artwork drawn this run is written a few seconds later, once for
// all the symbols drawn by then (a start draws a few dozen in its first frames), or as the
// application quits before that.
void scheduleArtSave(SymbolCache &cache)
{
    // Set even when a write is already queued: that write will then include this artwork too.
    cache.artChanged = true;
    QCoreApplication *application = QCoreApplication::instance();
    if (cache.artPath.isEmpty() || std::exchange(cache.artSaveScheduled, true) || !application)
        return;
    // Symbols may be drawn on another thread, while the timer has to start on the application's
    // own thread; the queued call moves the work there. It also returns at once, which matters
    // because the caller still holds the lock.
    QMetaObject::invokeMethod(application, [application] {
        const auto save = [] {
            SymbolCache &cache = symbolCache();
            // Runs from the event loop or at quit, outside any caller's lock, and so takes the
            // lock itself.
            std::lock_guard lock(cache.mutex);
            // Cleared under the same lock as the write, so artwork drawn afterwards queues a new
            // one.
            cache.artSaveScheduled = false;
            saveArt(cache);
        };
        QTimer::singleShot(3000, application, save);
        // Needs no lock, as this code runs only on the application's thread. It connects the quit
        // handler once, however many writes are scheduled.
        static bool quitWatched = false;
        if (!std::exchange(quitWatched, true))
            QObject::connect(application, &QCoreApplication::aboutToQuit, application, save);
    }, Qt::QueuedConnection);
}

// The symbol's artwork from the theme, as coverage (Format_Alpha8).
QImage drawCoverage(const QString &name, int side)
{
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and whatever the icon leaves uncovered must end up with
    // zero coverage.
    canvas.fill(Qt::transparent);
    // The symbolic variant is tried first because its flat shape suits tinting; the plain icon of
    // the same name is the second choice.
    QIcon icon = name.isEmpty() ? QIcon() : QIcon::fromTheme(name + QStringLiteral("-symbolic"));
    if (icon.isNull() && !name.isEmpty())
        icon = QIcon::fromTheme(name);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!icon.isNull()) {
        painter.drawPixmap(0, 0, icon.pixmap(side, side));
    } else {
        // The fallback ring scales with the side: at 20 pixels the pen is 2 wide and the circle
        // runs from 3 to 17. The pen never gets thinner than 1, so small sizes stay visible.
        painter.setPen(QPen(Qt::black, qMax(1.0, side / 10.0)));
        painter.drawEllipse(QRectF(side * 0.15, side * 0.15, side * 0.7, side * 0.7));
    }
    // Painting has to be finished before the canvas is converted.
    painter.end();
    // Only the alpha channel survives, so the colours of the artwork, and the black of the ring,
    // do not matter.
    return canvas.convertToFormat(QImage::Format_Alpha8);
}

// Takes the cache's lock itself, in two short stretches, so the caller must not hold it.
QImage renderSymbol(const QString &symbol, int side, const QColor &color)
{
    // Comes before loadStoredArt and drawCoverage, which both depend on the theme names and search
    // paths set here.
    ensureSymbolTheme();
    // A size of zero or less gives a null image and touches neither the theme's icons nor the
    // store.
    if (side <= 0) {
        QImage empty(qMax(side, 0), qMax(side, 0), QImage::Format_ARGB32_Premultiplied);
        return empty;
    }
    const QString name = themeIconName(symbol);
    SymbolCache &cache = symbolCache();
    // A symbol the table does not know is the plain ring: not stored.
    const QString artKey = name.isEmpty() ? QString() : ArtStore::key(name, side);
    std::optional<QImage> coverage;
    if (!artKey.isEmpty()) {
        std::lock_guard lock(cache.mutex);
        loadStoredArt(cache);
        coverage = cache.art.find(artKey);
    }
    // Drawn without the lock, so a slow theme lookup does not block other threads. Two threads may
    // draw the same mask at once; the second insert then just replaces the first with the same
    // artwork.
    if (!coverage) {
        coverage = drawCoverage(name, side);
        if (!artKey.isEmpty()) {
            std::lock_guard lock(cache.mutex);
            // The store turns down sides over 1024 and anything beyond its entry limit; such a
            // mask is still used here, but is drawn again next time.
            cache.art.insert(artKey, *coverage);
            scheduleArtSave(cache);
        }
    }
    // A template image: the artwork's coverage in the tint colour.
    QImage canvas = coverage->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    // SourceIn keeps the fill only where the canvas already has alpha and multiplies the two: a
    // pixel half covered, filled with a tint of alpha 0.5, ends at about 0.25.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(canvas.rect(), color);
    painter.end();
    return canvas;
}

} // namespace

// Looks up the finished variant and renders it on a miss. The images share their pixels with the
// cache until somebody changes them, so a hit costs no pixel copy.
QImage image(const QString &symbol, int side, const QColor &color)
{
    const QString key = symbolCacheKey(symbol, side, color);
    SymbolCache &cache = symbolCache();
    {
        // The block releases the lock before renderSymbol, which locks the same mutex; holding it
        // across that call would deadlock.
        std::lock_guard lock(cache.mutex);
        const auto found = cache.images.constFind(key);
        if (found != cache.images.constEnd())
            return *found;
    }
    const QImage made = renderSymbol(symbol, side, color);
    std::lock_guard lock(cache.mutex);
    // A few hundred variants at most are in use; a run that makes more starts the cache afresh.
    if (cache.images.size() >= 512)
        cache.images.clear();
    // Another thread may have added this key in the meantime; replacing its image with an equal
    // one does no harm.
    cache.images.insert(key, made);
    return made;
}

void draw(QPainter &painter, const QString &symbol, const QRectF &rect, const QColor &color)
{
    // Reads the ratio from the device being painted on, so an off-screen layer with its own ratio
    // gets art at its own resolution.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal side = qMin(rect.width(), rect.height());
    // An empty or inverted rectangle draws nothing.
    if (side <= 0)
        return;
    // Side 18 at a ratio of 2 asks for 36 pixels. A tiny symbol whose size rounds to 0 still gets
    // one pixel, so the request never reaches the empty case of renderSymbol.
    QImage art = image(symbol, qMax(1, qRound(side * ratio)), color);
    // This detaches the local image from the cached one, whose ratio stays untouched.
    art.setDevicePixelRatio(ratio);
    // The symbol stays square and centred: in a rectangle of 24 by 18 at the origin it is drawn
    // from x = 3, 18 wide.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawImage(target, art);
}

} // namespace murvane::Symbols

namespace murvane {

// Looks up the appearance at every call, so a colour kept by the caller goes stale when the theme
// changes; ask again in paintEvent or register with onThemeChange.
QColor paletteColor(ColorToken token)
{
    return PaletteResolver::resolve(token, Theme::effectiveAppearanceIsDark());
}

QColor paletteColor(ColorToken token, double opacity)
{
    return withOpacity(paletteColor(token), opacity);
}

// Adjusts the ink for the three page colours in turn, each step starting from the colour the one
// before returned, so the order of the pages can affect the result.
QColor readableOnPage(const QColor &ink, double ratio, const QColor &tint)
{
    QColor readable = ink;
    for (ColorToken page : {ColorToken::bg, ColorToken::surface, ColorToken::surfaceSecondary}) {
        // The tint laid over the page: what the ink is drawn on.
        const QColor under = paletteColor(page);
        // Ordinary source-over mixing by channel: a tint of 1.0 at alpha 0.1 over a page of 0.5
        // gives 0.1 + 0.45 = 0.55. A fully transparent tint leaves the page colour itself.
        const double a = tint.alphaF();
        const QColor behind = QColor::fromRgbF(float(tint.redF() * a + under.redF() * (1 - a)),
                                               float(tint.greenF() * a + under.greenF() * (1 - a)),
                                               float(tint.blueF() * a + under.blueF() * (1 - a)));
        // A hair above the ratio: what the render shows is rounded to whole steps of each channel.
        readable = PaletteResolver::readableOver(readable, behind, ratio + 0.03);
    }
    return readable;
}

QColor systemGray(double opacity)
{
    return withOpacity(QColor(142, 142, 147), opacity);
}

// Runs restyle on theme changes but not for the handler's first call, so the caller has to apply
// its initial style itself.
void onThemeChange(QWidget *view, std::function<void()> restyle)
{
    // The flag lives inside the handler, hence the mutable lambda: the first call only sets it,
    // and restyle runs from the second call on. Each registration has a flag of its own.
    Theme::Proxy<QWidget>::proxy(view)->onThemeChange([built = false, restyle = std::move(restyle)](QWidget &) mutable {
        if (std::exchange(built, true))
            restyle();
    });
}

// Ties one palette role of a widget to a token, now and after later theme changes.
void setTokenColor(QWidget *widget, QPalette::ColorRole role, ColorToken token, double opacity)
{
    // Captures the token and not a finished colour, so each run resolves it against the appearance
    // of that moment.
    const auto paint = [widget, role, token, opacity] {
        // Works on a copy of the current palette, so roles set elsewhere keep their colours; the
        // role itself changes in all colour groups.
        QPalette palette = widget->palette();
        palette.setColor(role, paletteColor(token, opacity));
        widget->setPalette(palette);
    };
    // Needed because onThemeChange passes over its first call; without it the widget would keep
    // its old colour until the theme changes.
    paint();
    onThemeChange(widget, paint);
}

QColor withOpacity(QColor color, double opacity)
{
    // The bound keeps an opacity above 1 or below 0 from leaving the range that setAlphaF accepts.
    color.setAlphaF(qBound(0.0, color.alphaF() * opacity, 1.0));
    return color;
}

} // namespace murvane
