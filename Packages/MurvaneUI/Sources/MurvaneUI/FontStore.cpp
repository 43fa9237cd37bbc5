// The font family and text size choice and the interface font.
#include "FontStore.h"

#include "Theme.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

#include <cmath>
#include <mutex>
#include <utility>

namespace murvane {

namespace fontStore {

// Builds the interface font from the stored family and text size, and holds the user's choice for
// observers. appFont registers the bundled font files on first use, scales the size, and takes the
// chosen family or, if it is missing, the system font. The family and scale it uses are cached
// from the preferences apart from the FontStore object's members, so a changed preference takes
// effect after resetCaches. setFamily and the theme notification both call that.
struct FamilyInfo
{
    FontFamily family;
    // The spelling kept in the preferences; changing one would make choices stored earlier
    // unknown.
    const char *raw;
    const char *qtFamily;  // the family as the font database lists it
    const char *key;
};

// The rows must stand in the order of the enumerator values, because info() uses the value as an
// index. A new family also needs room in allFontFamilies and in the flags of reportUnavailable.
constexpr FamilyInfo kFamilies[] = {
    {FontFamily::system, "system", "", "settings.general.font.system"},
    {FontFamily::dmSans, "dmSans", "DM Sans", "settings.general.font.dm_sans"},
    {FontFamily::inter, "inter", "Inter", "settings.general.font.inter"},
    {FontFamily::geist, "geist", "Geist", "settings.general.font.geist"},
    {FontFamily::plusJakartaSans, "plusJakartaSans", "Plus Jakarta Sans",
     "settings.general.font.plus_jakarta_sans"},
};

const FamilyInfo &info(FontFamily family)
{
    return kFamilies[int(family)];
}

std::unique_ptr<FontStore> g_shared;
// An empty optional means that the preference has to be read again.
std::optional<double> g_textScale;
std::optional<FontFamily> g_family;
std::once_flag g_registration;
NotificationCenter::Observation g_themeObservation;

QString storedString(const QString &key)
{
    const QVariant value = PreferencesStore::standard().value(key);
    // A value of another type is not converted but treated like a missing one.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

FontFamily storedFamily()
{
    return fontFamilyFromRaw(storedString(FontStore::familyKey)).value_or(FontFamily::system);
}

// Once per process: follow theme and text-size changes, and make the program's own font files
// known to the font database.
void registerFonts()
{
    // The application object must exist before the first call, as the folder is derived from
    // applicationDirPath() and the block does not run a second time. A program in bin finds its
    // fonts in share/murvane/fonts beside bin.
    std::call_once(g_registration, [] {
        g_themeObservation = NotificationCenter::defaultCenter().addObserver(
                Theme::didChangeNotification, nullptr, nullptr, [](const Notification &) { FontStore::resetCaches(); });
        FontStore::registerFontFiles(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/murvane/fonts"));
    });
}

// A chosen family whose faces are missing is said once per family and process, not at every font.
void reportUnavailable(FontFamily family)
{
    static std::array<bool, 5> reported{};
    // exchange() returns the old flag while setting it, so the first call logs and later ones for
    // the family return here.
    if (std::exchange(reported[size_t(family)], true))
        return;
    Log::warning(Log::message("Font family '", QString::fromLatin1(info(family).qtFamily),
                              "' is not installed; the system font is used"),
                 {.domain = Log::Domain::ui});
}

// Gives the index into classWeights in appFont: Light and Normal give 0 (Normal), Medium 1, and
// DemiBold up to Black 2 (Bold).
int weightClass(QFont::Weight weight)
{
    if (weight == QFont::Medium)
        return 1;
    if (weight == QFont::DemiBold || weight == QFont::Bold || weight == QFont::ExtraBold || weight == QFont::Black)
        return 2;
    return 0;
}

} // namespace fontStore

using namespace fontStore;

QString rawValue(FontFamily family)
{
    return QString::fromLatin1(info(family).raw);
}

std::optional<FontFamily> fontFamilyFromRaw(const QString &raw)
{
    for (const FamilyInfo &entry : kFamilies) {
        // The comparison is case-sensitive: "inter" is found, "Inter" is not.
        if (raw == QLatin1String(entry.raw))
            return entry.family;
    }
    return std::nullopt;
}

const std::array<FontFamily, 5> &allFontFamilies()
{
    static const std::array<FontFamily, 5> families{FontFamily::system, FontFamily::dmSans, FontFamily::inter,
                                                    FontFamily::geist, FontFamily::plusJakartaSans};
    return families;
}

QString displayNameKey(FontFamily family)
{
    return QString::fromLatin1(info(family).key);
}

FontStore &FontStore::shared()
{
    if (!g_shared)
        g_shared.reset(new FontStore);
    return *g_shared;
}

FontStore::FontStore()
    : m_family(storedFamily()), m_textSize(TextSizeSetting::current())
{
}

void FontStore::setFamily(FontFamily family)
{
    // Choosing the family already chosen is announced too: observers rebuild with it. They are told
    // last, so the fonts they ask for while rebuilding are already in the new family.
    m_family = family;
    // Written before the caches are dropped, because appFont gets the family through
    // currentFamily(), which reads the preference and not m_family.
    PreferencesStore::standard().setValue(familyKey, rawValue(family));
    resetCaches();
    Q_EMIT familyChanged();
}

void FontStore::setTextSize(TextSize size)
{
    // Unlike setFamily, an unchanged value is not announced. The scale of fonts comes from the
    // stored preference through textScale(), not from this member.
    if (size == m_textSize)
        return;
    m_textSize = size;
    Q_EMIT textSizeChanged();
}

double FontStore::textScale()
{
    if (!g_textScale) {
        const QString stored = storedString(TextSizeSetting::preferenceKey);
        // A missing or unknown size counts as 1.0. With "small", a size of 14 becomes 11.9, which
        // appFont rounds to 12.
        g_textScale = stored == u"small" ? 0.85 : stored == u"large" ? 1.15 : 1.0;
    }
    return *g_textScale;
}

FontFamily FontStore::currentFamily()
{
    if (!g_family)
        g_family = storedFamily();
    return *g_family;
}

QStringList FontStore::registerFontFiles(const QString &folder)
{
    QStringList failed;
    const QDir fonts(folder);
    for (const char *pattern : {"*.ttf", "*.otf"}) {
        // A missing folder lists no files and so gives an empty result, not a failure.
        for (const QString &file : fonts.entryList({QString::fromLatin1(pattern)}, QDir::Files, QDir::Name)) {
            // The id returned is -1 on failure, and 0 is a valid id.
            if (QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0)
                continue;
            failed.append(file);
            Log::error(Log::message("Font file could not be loaded: ", fonts.filePath(file)),
                       {.domain = Log::Domain::ui});
        }
    }
    return failed;
}

bool FontStore::isAvailable(FontFamily family)
{
    // Registration has to come first, or the bundled families would be missing from the database
    // list.
    registerFonts();
    return family == FontFamily::system
        || QFontDatabase::families().contains(QString::fromLatin1(info(family).qtFamily));
}

void FontStore::resetCaches()
{
    g_textScale.reset();
    g_family.reset();
}

void FontStore::resetForTesting()
{
    // References obtained from shared() before this call dangle afterwards. The fonts and the
    // theme observer stay registered.
    g_shared.reset();
    resetCaches();
}

QFont appFont(double size, QFont::Weight weight, FontDesign design)
{
    registerFonts();
    const double scaled = std::round(size * FontStore::textScale());
    const FontFamily family = FontStore::currentFamily();
    // QFont does not accept a pixel size of 0 or less: a size of 0.4 rounds to 0 and is raised to
    // 1.
    const int pixels = qMax(1, int(scaled));

    // An installed chosen family is used whatever the design, so monospaced takes effect just on
    // the system path below.
    if (family != FontFamily::system) {
        const QString qtFamily = QString::fromLatin1(info(family).qtFamily);
        // Checked by name because QFont silently substitutes another font for an unknown family.
        if (QFontDatabase::families().contains(qtFamily)) {
            static const QFont::Weight classWeights[] = {QFont::Normal, QFont::Medium, QFont::Bold};
            QFont font(qtFamily);
            font.setPixelSize(pixels);
            font.setWeight(classWeights[weightClass(weight)]);
            return font;
        }
        reportUnavailable(family);
    }
    QFont font = QFontDatabase::systemFont(design == FontDesign::monospaced ? QFontDatabase::FixedFont
                                                                              : QFontDatabase::GeneralFont);
    font.setPixelSize(pixels);
    // The system font gets the weight as asked, without the reduction to classes: DemiBold stays
    // DemiBold here but becomes Bold in a chosen family.
    font.setWeight(weight);
    return font;
}

} // namespace murvane
