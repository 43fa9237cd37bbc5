// Themes: named sets of colours, contrast colours and font styles, the process-wide registry, the
// current theme and its change notification, and the built-in base, dark and light themes.
//
//   QColor text = Theme::current().color(Theme::ColorName::text);
//   QFont title = Theme::currentFont(Theme::FontStyle::Name::title1Emphasized, TextSizeSetting::current());
#pragma once

#include "MurvaneUI/Theme+Fonts.h"
#include "MurvaneUI/ThemeColor.h"
#include "MurvaneUI/ThemeColorName.h"
#include "MurvaneUI/ThemeProxy.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPalette>
#include <QString>

#include <memory>
#include <optional>

namespace murvane {

class PreferencesStore;

class Theme
{
public:
    using ColorName = ThemeColorName;
    using ColorNameOrColor = ThemeColorNameOrColor;
    using AssetName = ThemeAssetName;
    using BlurMaterialStyle = ThemeBlurMaterialStyle;
    struct FontStyle : ThemeFontStyle
    {
        using Name = ThemeFontStyleName;
        using FontWeight = ThemeFontWeight;
        using Traits = ThemeFontTraits;
        using Spec = ThemeFontSpec;
        using ThemeFontStyle::ThemeFontStyle;
        FontStyle(ThemeFontStyle style) : ThemeFontStyle(std::move(style)) {}
    };

    struct Identity
    {
        enum class Kind { base, inherited };
        Kind kind = Kind::base;
        QString uid;
        QString parent; // inherited themes only

        static Identity base(QString uid) { return {Kind::base, std::move(uid), {}}; }
        static Identity inherited(QString uid, QString parent) { return {Kind::inherited, std::move(uid), std::move(parent)}; }

        friend bool operator==(const Identity &, const Identity &) = default;
        // base(uid: "murvane-base"), inherited(uid: "murvane-dark", parent: "murvane-base").
        QString description() const;
    };

    enum class Appearance { light, dark };

    template<typename Control>
    using Proxy = ThemeProxy<Control>;

    Identity identity;
    QString name;
    Appearance appearance = Appearance::dark;
    QHash<FontStyle::Name, ThemeFontStyle> fontStyles;
    ThemeColorTable colors;
    ThemeColorTable contrastColors;

    Theme(Identity identity, QString name, Appearance appearance, QHash<FontStyle::Name, ThemeFontStyle> fontStyles,
          ThemeColorTable colors, ThemeColorTable contrastColors);
    // An unregistered theme inheriting from `parent`; a later style of the same name wins.
    Theme(QString uid, QString name, std::optional<Appearance> appearance, const QList<ThemeFontStyle> &fontStyles,
          ThemeColorTable colors, ThemeColorTable contrastColors, const Theme &parent);
    // Themes cannot be read from files: always throws PlatformError(NSCocoaErrorDomain, 3328).
    static Theme fromFile(const QString &path);

    // "murvanePreferredTheme" in the standard preferences: the uid of a registered theme.
    static const QString preferredThemeKey;
    // "MurvaneCurrentThemeDidChange", posted on the default centre with no sender.
    static const QString didChangeNotification;

    // Adds a theme under its identity. Throws CommonError for an identity already registered and
    // for a theme whose parent chain leads back to itself; the registry is then unchanged.
    static void registerTheme(const Theme &theme);
    static QList<Theme> registry();

    // The current theme; the first read registers the built-in themes and starts following the
    // preferred theme and the desktop appearance. Main thread.
    static const Theme &current();
    // Makes `theme` current, restyles the application palette and posts the change notification.
    // Animated, the shown windows cross-fade to their new look over `animatedChangeDuration`
    // (at once under reduced motion).
    static constexpr double animatedChangeDuration = 0.33;
    static void setCurrent(const Theme &theme, bool animated = false);
    // Makes current a rebuilt built-in dark or light theme (by the current appearance) whose
    // colours are the built-in table with the overrides laid over it, and posts the change.
    static void applyColorOverrides(const ThemeColorTable &dark, const ThemeColorTable &light);
    static bool isDark();
    // The registered theme named by the store's preferred-theme entry, if any.
    static std::optional<Theme> preferredTheme(PreferencesStore &defaults);

    // The application's own appearance (nothing: follow the desktop) and the appearance in effect.
    static void setApplicationAppearance(std::optional<Appearance> appearance);
    // An appearance a flow forces for a while (onboarding's dark look): it decides the theme over
    // the preferred theme and the desktop, and is never stored. Nothing ends it.
    static std::optional<Appearance> temporaryAppearance();
    static void setTemporaryAppearance(std::optional<Appearance> appearance);
    // Whether the current theme is dark. Safe from any thread.
    static bool effectiveAppearanceIsDark();

    // Lookups along the parent chain; nothing when no theme of the chain defines the name.
    std::optional<QColor> lookupColor(const ColorName &name) const;
    std::optional<QColor> lookupContrastColor(const ColorName &name) const;
    std::optional<ThemeFontStyle> fontStyle(const FontStyle::Name &name) const;
    std::optional<Theme> parentTheme() const;

    // The colour of a name; a name no theme defines gives the fallback colour and is reported once.
    ThemeColor color(const ColorName &name) const;
    // Never fails: a missing style or font gives the 48-pixel bold system font, reported once per
    // style name.
    QFont fontWithSpec(const FontStyle::Spec &spec, TextSize size) const;
    static QFont currentFont(const FontStyle::Spec &spec, TextSize size);
    static QFont currentFont(const FontStyle::Name &name, TextSize size);
    static QFont currentFont(const FontStyle::Name &name, bool textSizeAware);

    // The Qt palette drawn from a theme's colours (window, text, fields, selection, tooltips).
    QPalette palette() const;

    // The built-in themes: each builds, registers (a failure is reported) and returns its theme.
    static Theme murvaneBase();
    static Theme murvaneDark();
    static Theme murvaneLight();
    // The 45 font styles of the base theme.
    static QList<ThemeFontStyle> baseFontStyles();

    // Tests only: forgets the registry, the current theme and the observers.
    static void resetForTesting();
};

inline size_t qHash(const Theme::Identity &identity, size_t seed = 0)
{
    return qHashMulti(seed, int(identity.kind), identity.uid, identity.parent);
}

QString rawValue(Theme::Appearance appearance);
std::optional<Theme::Appearance> themeAppearanceFromRaw(const QString &raw);

} // namespace murvane
