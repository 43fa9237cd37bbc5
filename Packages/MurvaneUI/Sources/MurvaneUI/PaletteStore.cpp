// Palette selection and the token resolver.
#include "PaletteStore.h"

#include "Theme.h"

#include "MurvaneKit/DynamicColor.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace murvane {

namespace paletteStore {
// Keeps the selected dark and light palette in the preferences and turns colour tokens into
// colours of those palettes. The store writes a selection to the preferences, then has the
// resolver rebuild its tables, which are read from the preferences and not from the store. Colour
// lookups go through atomic pointers to immutable snapshots; one mutex guards filling and
// replacing them. Two counters drive the caches: the resolver's own for token colours and the
// store's version for the backgrounds derived from the bg token.
std::unique_ptr<PaletteStore> g_shared;

// A missing value and one of another type both come back empty, which build() takes as a request
// for the default.
QString storedString(const QString &key)
{
    const QVariant value = PreferencesStore::standard().value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
} // namespace paletteStore

// The palettes named on the right must exist in the registry: storedPaletteId() stores and returns
// them without looking them up again.
const QHash<QString, QString> &PaletteStore::legacyPaletteIds()
{
    static const QHash<QString, QString> ids{
        {QStringLiteral("murvane-dark"), QStringLiteral("graphite")},
        {QStringLiteral("pure-graphite"), QStringLiteral("graphite")},
        {QStringLiteral("royal-purple"), QStringLiteral("graphite")},
        {QStringLiteral("rose-garden"), QStringLiteral("graphite")},
        {QStringLiteral("ruby-red"), QStringLiteral("graphite")},
        {QStringLiteral("emerald-forest"), QStringLiteral("graphite")},
        {QStringLiteral("deep-ocean"), QStringLiteral("basalt")},
        {QStringLiteral("cyan-wave"), QStringLiteral("basalt")},
        {QStringLiteral("sunset-orange"), QStringLiteral("umber")},
        {QStringLiteral("chocolate"), QStringLiteral("umber")},
        {QStringLiteral("golden-amber"), QStringLiteral("umber")},
        {QStringLiteral("murvane-light"), QStringLiteral("paper")},
        {QStringLiteral("pure-snow"), QStringLiteral("paper")},
        {QStringLiteral("lavender-dream"), QStringLiteral("paper")},
        {QStringLiteral("sky-blue"), QStringLiteral("limestone")},
        {QStringLiteral("aqua-light"), QStringLiteral("limestone")},
        {QStringLiteral("mint-fresh"), QStringLiteral("limestone")},
        {QStringLiteral("peach-blossom"), QStringLiteral("vellum")},
        {QStringLiteral("honey-gold"), QStringLiteral("vellum")},
        {QStringLiteral("lemon-zest"), QStringLiteral("vellum")},
        {QStringLiteral("cherry-blossom"), QStringLiteral("vellum")},
        {QStringLiteral("coral-reef"), QStringLiteral("vellum")},
    };
    return ids;
}

PaletteStore &PaletteStore::shared()
{
    // The constructor is private, so std::make_unique could not call it.
    if (!paletteStore::g_shared)
        paletteStore::g_shared.reset(new PaletteStore);
    return *paletteStore::g_shared;
}

void PaletteStore::resetForTesting()
{
    // References taken from shared() earlier end here. The resolver's tables stay as they are;
    // PaletteResolver::resetForTesting() clears those.
    paletteStore::g_shared.reset();
}

// Building the store can write to the preferences, because each initialiser repairs an id that is
// not valid.
PaletteStore::PaletteStore()
    : m_selectedDarkPaletteId(storedPaletteId(darkPaletteKey, PaletteRegistry::defaultDarkID))
    , m_selectedLightPaletteId(storedPaletteId(lightPaletteKey, PaletteRegistry::defaultLightID))
{
}

QString PaletteStore::storedPaletteId(const QString &key, const QString &defaultId)
{
    const QVariant stored = PreferencesStore::standard().value(key);
    // With nothing stored the default is returned but not written, so the key stays absent until a
    // selection or a repair.
    if (!stored.isValid())
        return defaultId;
    // A value of another type is damaged: it is repaired like an unknown id.
    const QString id = stored.typeId() == QMetaType::QString ? stored.toString() : QString();
    if (!id.isEmpty() && PaletteRegistry::palette(id))
        return id;
    // A stored "deep-ocean" that the registry does not know becomes "basalt". An empty id, which
    // also stands for a value of another type, is not in the map and gives the default.
    const QString repaired = legacyPaletteIds().value(id, defaultId);
    PreferencesStore::standard().setValue(key, repaired);
    return repaired;
}

void PaletteStore::select(const ColorPalette &palette)
{
    if (palette.appearance == ColorPalette::Appearance::dark) {
        m_selectedDarkPaletteId = palette.id;
        // Slots connected directly run before the reload below, so a colour they resolve still
        // comes from the previous tables. Code that needs the new colours should wait for
        // versionChanged or paletteDidChange.
        Q_EMIT selectedDarkPaletteIdChanged();
        PreferencesStore::standard().setValue(darkPaletteKey, palette.id);
    } else {
        m_selectedLightPaletteId = palette.id;
        Q_EMIT selectedLightPaletteIdChanged();
        PreferencesStore::standard().setValue(lightPaletteKey, palette.id);
    }
    // Must follow setValue(), because build() reads the ids from the preferences. It must also
    // precede the version step and the notification, so that whoever reacts to those finds the new
    // tables.
    PaletteResolver::reload();
    ++m_version;
    Q_EMIT versionChanged();
    NotificationCenter::defaultCenter().post(paletteDidChange);
}

namespace PaletteResolver {

namespace {

// indexOf() uses the token's enum value as an array index without a check, so the values have to
// run from 0 to 16. A new token means raising this number.
constexpr size_t kTokenCount = 17;

struct Tables
{
    std::array<ColorPalette::TokenValue, kTokenCount> dark;
    std::array<ColorPalette::TokenValue, kTokenCount> light;
};

// Tables are replaced whole: readers outside the lock see the old or the new snapshot. Replaced
// snapshots stay alive (a few hundred bytes per palette change) so a reader never sees one freed.
std::atomic<const Tables *> g_tables{nullptr};
// An entry in g_cache counts as a hit only while its version equals this number, so adding one
// retires all cached colours without touching the slots.
std::atomic<int> g_cacheVersion{0};

// One cache slot per token: an immutable (version, colour) pair published through an atomic
// pointer, so a hit reads it without the lock. Replaced slots stay alive like the table snapshots.
struct CacheEntry
{
    int version = -1;
    Color color;
};

std::array<std::atomic<const CacheEntry *>, kTokenCount> g_cache{};

// The one mutex and the owners of everything the atomic pointers refer to. Objects are held by
// unique_ptr so that their addresses survive the growth of a vector; nothing may be erased, since
// a reader may still hold a raw pointer.
struct Guarded
{
    std::mutex lock;
    std::vector<std::unique_ptr<CacheEntry>> entries;
    std::vector<std::unique_ptr<Tables>> snapshots;
};

Guarded &guarded()
{
    // Made on first use, so it does not depend on the order in which globals of different source
    // files are initialised.
    static Guarded instance;
    return instance;
}

size_t indexOf(ColorToken token)
{
    return size_t(token);
}

// Reads the preferences directly, so colours resolve even before a PaletteStore exists. A missing
// id and an id the registry does not know both end at the default palette.
std::unique_ptr<Tables> build()
{
    auto idOr = [](const QString &key, const QString &fallback) {
        const QString id = paletteStore::storedString(key);
        return id.isEmpty() ? fallback : id;
    };
    const ColorPalette dark = PaletteRegistry::palette(idOr(PaletteStore::darkPaletteKey, PaletteRegistry::defaultDarkID))
                                      .value_or(PaletteRegistry::defaultDark());
    const ColorPalette light = PaletteRegistry::palette(idOr(PaletteStore::lightPaletteKey, PaletteRegistry::defaultLightID))
                                       .value_or(PaletteRegistry::defaultLight());
    auto tables = std::make_unique<Tables>();
    for (ColorToken token : allColorTokens()) {
        tables->dark[indexOf(token)] = dark.tokenValue(token);
        tables->light[indexOf(token)] = light.tokenValue(token);
    }
    return tables;
}

// With the lock held.
void install(std::unique_ptr<Tables> tables)
{
    // The release store comes after the tables are filled, so a reader that loads the pointer with
    // acquire sees them complete. Moving the unique_ptr afterwards changes the owner, not the
    // address.
    g_tables.store(tables.get(), std::memory_order_release);
    guarded().snapshots.push_back(std::move(tables));
}

// With the lock held.
const Tables &filledTables()
{
    // Check and install happen under the caller's lock, so two threads that arrive first together
    // do not both build.
    if (!g_tables.load(std::memory_order_acquire))
        install(build());
    return *g_tables.load(std::memory_order_acquire);
}

const ColorPalette::TokenValue &valueIn(const Tables &tables, ColorToken token, bool isDark)
{
    return (isDark ? tables.dark : tables.light)[indexOf(token)];
}

struct Derived
{
    int version = -1;
    Color color;
};

// Remakes the cached colour when the store's version has moved on. It takes no lock, so it belongs
// on the main thread, like PaletteStore::shared().
Color derived(Derived &cache, double amount)
{
    const int version = PaletteStore::shared().version();
    if (!cache.color || cache.version != version) {
        // The appearance is asked when the colour is used, so one object serves dark and light.
        cache.color = std::make_shared<DynamicColor>(
                [amount] { return backgroundMix(amount, Theme::effectiveAppearanceIsDark()); });
        cache.version = version;
    }
    return cache.color;
}

Derived g_elevated, g_toolbar, g_gradientTop, g_gradientBottom;

} // namespace

QColor toColor(const ColorPalette::TokenValue &value)
{
    // For 0xFF8000 the channels are 255 / 255 = 1, 128 / 255 = about 0.5 and 0.
    return QColor::fromRgbF(float(((value.hex >> 16) & 0xFF) / 255.0), float(((value.hex >> 8) & 0xFF) / 255.0),
                            float((value.hex & 0xFF) / 255.0), float(value.alpha));
}

QColor resolve(ColorToken token, bool isDark)
{
    // Once the tables exist this path takes no lock; the first use goes through nsColor(), which
    // fills them.
    if (const Tables *tables = g_tables.load(std::memory_order_acquire))
        return toColor(valueIn(*tables, token, isDark));
    return nsColor(token, isDark);
}

QColor nsColor(ColorToken token, bool isDark)
{
    // std::mutex is not recursive: nothing that already holds this lock may call nsColor(), or
    // resolve() while the tables are empty.
    std::lock_guard lock(guarded().lock);
    return toColor(valueIn(filledTables(), token, isDark));
}

Color color(ColorToken token)
{
    // Read before the colour is made. If a reload comes in between, the entry is stored under the
    // old version and the next call treats it as a miss.
    const int version = g_cacheVersion.load(std::memory_order_acquire);
    std::atomic<const CacheEntry *> &slot = g_cache[indexOf(token)];
    if (const CacheEntry *entry = slot.load(std::memory_order_acquire); entry && entry->version == version)
        return entry->color;
    // The lambda looks in the tables each time it runs, so a colour object handed out before a
    // reload finds the new palette when it runs again.
    Color made = std::make_shared<DynamicColor>([token] { return resolve(token, Theme::effectiveAppearanceIsDark()); });
    Guarded &g = guarded();
    std::lock_guard lock(g.lock);
    const CacheEntry *current = slot.load(std::memory_order_acquire);
    // Two callers that missed together each made a colour: the later store wins, an older
    // version never replaces a newer one.
    if (!current || current->version <= version) {
        g.entries.push_back(std::make_unique<CacheEntry>(CacheEntry{version, made}));
        slot.store(g.entries.back().get(), std::memory_order_release);
    }
    return made;
}

void reload()
{
    // Built before the lock is taken, so reading the preferences does not hold up threads waiting
    // for a colour.
    auto tables = build();
    std::lock_guard lock(guarded().lock);
    install(std::move(tables));
    // Counted up after the install: a thread that sees the new version also sees the new tables.
    g_cacheVersion.fetch_add(1, std::memory_order_acq_rel);
}

int cacheVersion()
{
    return g_cacheVersion.load(std::memory_order_acquire);
}

QColor backgroundMix(double amount, bool isDark)
{
    const QColor base = nsColor(ColorToken::bg, isDark).toRgb();
    // A positive amount moves towards white in dark and towards black in light; a negative one
    // does the opposite. With 0.10, a dark channel of 0.2 becomes 0.2 + 0.1 * 0.8 = 0.28 and a
    // light one of 0.9 becomes 0.81.
    const double target = (isDark ? amount : -amount) >= 0 ? 1.0 : 0.0;
    const double a = std::abs(amount);
    auto mix = [&](float c) { return float(c + a * (target - c)); };
    return QColor::fromRgbF(mix(base.redF()), mix(base.greenF()), mix(base.blueF()), base.alphaF());
}

QColor accentText(bool isDark)
{
    return accentTextOver(resolve(ColorToken::surface, isDark), isDark);
}

QColor accentTextOver(const QColor &background, bool isDark)
{
    const QColor accent = resolve(ColorToken::accent, isDark).toRgb();
    const QColor text = resolve(ColorToken::text, isDark).toRgb();
    const double behind = relativeLuminance(background);
    const auto ratio = [behind](const QColor &ink) {
        const double lit = relativeLuminance(ink);
        // The WCAG contrast ratio; max and min make it independent of which colour is lighter.
        // White on black gives 1.05 / 0.05 = 21.
        return (std::max(lit, behind) + 0.05) / (std::min(lit, behind) + 0.05);
    };
    // Goes from the pure accent to the pure text colour in steps of 2 % and takes the first mix
    // that passes, which keeps as much of the accent as possible. If none passes, the text colour
    // is returned whatever its contrast.
    for (int step = 0; step <= 50; ++step) {
        const double t = step / 50.0;
        const QColor mixed = QColor::fromRgbF(float(accent.redF() + t * (text.redF() - accent.redF())),
                                              float(accent.greenF() + t * (text.greenF() - accent.greenF())),
                                              float(accent.blueF() + t * (text.blueF() - accent.blueF())));
        if (ratio(mixed) >= 4.5)
            return mixed;
    }
    return text;
}

namespace {

QColor searchReadableOver(const QColor &ink, const QColor &background, double ratio);

} // namespace

// Views ask this of each text at each paint, with a handful of colour pairs: the answers are kept
// (per thread, a few hundred of them) rather than searched again.
QColor readableOver(const QColor &ink, const QColor &background, double ratio)
{
    // All inputs that can change the answer. The ratio is compared exactly, so two nearly equal
    // ratios are searched separately.
    struct Key
    {
        quint64 ink, background;
        int spec; // the ink itself may be the answer, in its own spec
        double ratio;
        bool operator==(const Key &) const = default;
    };
    struct Hash
    {
        size_t operator()(const Key &k) const
        {
            return std::hash<quint64>()(k.ink * 0x9E3779B97F4A7C15ull ^ k.background) ^ std::hash<double>()(k.ratio)
                    ^ size_t(k.spec);
        }
    };
    thread_local std::unordered_map<Key, QColor, Hash> answers;
    const Key key{ink.rgba64(), background.rgba64(), int(ink.spec()), ratio};
    if (const auto found = answers.find(key); found != answers.end())
        return found->second;
    // The whole map is dropped when full, which bounds its size without tracking use; colours
    // still needed are searched once more.
    if (answers.size() >= 512)
        answers.clear();
    const QColor answer = searchReadableOver(ink, background, ratio);
    answers.emplace(key, answer);
    return answer;
}

namespace {

QColor searchReadableOver(const QColor &ink, const QColor &background, double ratio)
{
    const QColor behind = background.toRgb();
    const QColor source = ink.toRgb();
    const double alpha = source.alphaF();
    // Blends the ink over the background first, because contrast depends on what is seen: white at
    // alpha 0.5 over black counts as 0.5 grey. The mixes are therefore opaque.
    const auto over = [&](double c, double b) { return float(c * alpha + b * (1 - alpha)); };
    const QColor shown = QColor::fromRgbF(over(source.redF(), behind.redF()), over(source.greenF(), behind.greenF()),
                                          over(source.blueF(), behind.blueF()));
    const double lit = relativeLuminance(behind);
    const auto contrast = [lit](const QColor &c) {
        const double l = relativeLuminance(c);
        return (std::max(l, lit) + 0.05) / (std::min(l, lit) + 0.05);
    };
    // At a background luminance of 0.18, white gives 1.05 / 0.23 = 4.57 and black 0.23 / 0.05 =
    // 4.6, so black is the target.
    const float target = contrast(Qt::white) > contrast(Qt::black) ? 1.0f : 0.0f;
    for (int step = 0; step <= 100; ++step) {
        const float t = float(step / 100.0);
        const QColor mixed = QColor::fromRgbF(shown.redF() + t * (target - shown.redF()),
                                              shown.greenF() + t * (target - shown.greenF()),
                                              shown.blueF() + t * (target - shown.blueF()));
        // At step 0 an opaque ink is returned untouched, with its own colour spec; a translucent
        // one is returned as its opaque blend.
        if (contrast(mixed) >= ratio)
            return step == 0 && alpha >= 1.0 ? ink : mixed;
    }
    // Reached when even pure black or white falls short of the ratio asked for; it is the
    // strongest contrast available.
    return target > 0.5f ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace

Color elevatedBackground()
{
    return derived(g_elevated, 0.10);
}

Color toolbarBackground()
{
    return derived(g_toolbar, 0.05);
}

LinearGradient windowBackgroundGradient()
{
    // The negative amount moves the bottom away from the top: towards black in dark appearance,
    // towards white in light.
    return {derived(g_gradientTop, 0.05), derived(g_gradientBottom, -0.05)};
}

void resetForTesting()
{
    // The vectors are left alone, so snapshots and entries that a reader may still hold stay
    // alive.
    Guarded &g = guarded();
    std::lock_guard lock(g.lock);
    g_tables.store(nullptr, std::memory_order_release);
    for (auto &slot : g_cache)
        slot.store(nullptr, std::memory_order_release);
    g_cacheVersion.store(0);
    // Needed because a new PaletteStore starts again at version 0, which a colour kept from before
    // could match.
    g_elevated = g_toolbar = g_gradientTop = g_gradientBottom = {};
}

} // namespace PaletteResolver

} // namespace murvane
