// Dynamic colours and the contrast-adjusted colour.
#include "MurvaneKit/DynamicColor.h"

#include "MurvaneExtensions/ColorCss.h"
#include "MurvanePlatform/Appearance/AppearanceService.h"

#include <QCache>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace murvane {

namespace dynamicColor {

bool isDark()
{
    return AppearanceService::shared().isDark();
}

double linearised(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Lab
{
    double l, a, b;
};

std::optional<Lab> lab(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    const QColor rgb = color.toRgb();
    const double r = linearised(rgb.redF()), g = linearised(rgb.greenF()), b = linearised(rgb.blueF());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) * 100;
    const double y = (0.2126729 * r + 0.7151522 * g + 0.072175 * b) * 100;
    const double z = (0.0193339 * r + 0.119192 * g + 0.9503041 * b) * 100;
    auto f = [](double t) { return t > 0.008856451679035631 ? std::cbrt(t) : t / 0.12841854934601665 + 0.13793103448275862; };
    const double fx = f(x / 95.047), fy = f(y / 100.0), fz = f(z / 108.883);
    return Lab{116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

QColor nearestAccent(const QColor &source, const QList<QColor> &accents)
{
    if (accents.isEmpty())
        return source;
    QList<QColor> sorted = accents;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QColor &a, const QColor &b) {
        return colorDistance(source, a) < colorDistance(source, b);
    });
    return sorted.first();
}

// Source colours by value: their QColor::Spec and their exact components.
struct ColorKey
{
    int spec;
    float red, green, blue, alpha;
    friend bool operator==(const ColorKey &, const ColorKey &) = default;
};
size_t qHash(const ColorKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.spec, key.red, key.green, key.blue, key.alpha);
}
ColorKey keyOf(const QColor &color)
{
    return {int(color.spec()), color.redF(), color.greenF(), color.blueF(), color.alphaF()};
}

// One cache per appearance, guarded by one lock held only for a look-up or an insertion.
struct ContrastCaches
{
    std::mutex lock;
    QCache<ColorKey, QColor> dark{256};
    QCache<ColorKey, QColor> light{256};
};
ContrastCaches &caches()
{
    static ContrastCaches shared;
    return shared;
}

QColor adjusted(const QColor &source)
{
    const bool dark = isDark();
    ContrastCaches &all = caches();
    QCache<ColorKey, QColor> &cache = dark ? all.dark : all.light;
    const ColorKey key = keyOf(source);
    {
        std::lock_guard guard(all.lock);
        if (const QColor *hit = cache.object(key))
            return *hit;
    }
    const QColor background = NSColor::fromHex(dark ? 0x141416 : 0xF5F5F4);
    const double lb = relativeLuminance(background), ls = relativeLuminance(source);
    const double ratio = (std::max(lb, ls) + 0.05) / (std::min(lb, ls) + 0.05);
    const QColor result = ratio < 3.0 ? nearestAccent(source, dark ? DynamicColor::darkAccentColors() : DynamicColor::lightAccentColors())
                                      : source;
    {
        std::lock_guard guard(all.lock);
        cache.insert(key, new QColor(result));
    }
    return result;
}

QList<QColor> fromHexList(std::initializer_list<quint32> hexes)
{
    QList<QColor> colors;
    for (quint32 hex : hexes)
        colors.append(NSColor::fromHex(hex));
    return colors;
}

} // namespace dynamicColor

QColor WrappedColor::wrappedColor() const
{
    qFatal("Template method");
}

DynamicColor::DynamicColor(std::function<QColor()> colorProvider) : m_colorProvider(std::move(colorProvider))
{
    if (!m_colorProvider)
        qFatal("Denied");
}

const QList<QColor> &DynamicColor::lightAccentColors()
{
    static const QList<QColor> colors = dynamicColor::fromHexList(
        {0xD72A2A, 0xB92485, 0x6A3DEC, 0x138AF2, 0x119673, 0xF8A300, 0xE87A00, 0x90420F, 0x70777D, 0x404549});
    return colors;
}

const QList<QColor> &DynamicColor::darkAccentColors()
{
    static const QList<QColor> colors = dynamicColor::fromHexList(
        {0xFF6363, 0xCF2F98, 0xA485FF, 0x56C2FF, 0x59D4B4, 0xFFC531, 0xFF9217, 0x884112, 0x70777D, 0x4E575F});
    return colors;
}

QList<QColor> DynamicColor::currentAccentColors()
{
    return dynamicColor::isDark() ? darkAccentColors() : lightAccentColors();
}

QColor ThemedColor::current() const
{
    return color(dynamicColor::isDark() ? ColorPalette::Appearance::dark : ColorPalette::Appearance::light);
}

const ThemedColor &ThemedColor::neutralGray()
{
    static const ThemedColor color{NSColor::fromHex(0x696969, 0.6), NSColor::fromHex(0x696969)};
    return color;
}

const ThemedColor &ThemedColor::red()
{
    static const ThemedColor color{NSColor::fromHex(0xFF453A), NSColor::fromHex(0xFF453A)};
    return color;
}

std::shared_ptr<DynamicColor> contrastAdjusted(const QColor &source)
{
    return std::make_shared<DynamicColor>([source] { return dynamicColor::adjusted(source); });
}

double relativeLuminance(const QColor &color)
{
    if (!color.isValid())
        return 0;
    const QColor rgb = color.toRgb();
    return 0.2126729 * dynamicColor::linearised(rgb.redF()) + 0.7151522 * dynamicColor::linearised(rgb.greenF())
           + 0.072175 * dynamicColor::linearised(rgb.blueF());
}

double colorDistance(const QColor &a, const QColor &b)
{
    const auto la = dynamicColor::lab(a), lb = dynamicColor::lab(b);
    if (!la || !lb)
        return 0;
    return std::sqrt(std::pow(la->l - lb->l, 2) + std::pow(la->a - lb->a, 2) + std::pow(la->b - lb->b, 2));
}

} // namespace murvane
