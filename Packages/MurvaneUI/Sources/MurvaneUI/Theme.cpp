// The theme registry, the current theme and the built-in themes.
#include "Theme.h"

#include "ThemedStyle.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Appearance/AppearanceService.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/ThemeColor.h"
#include "MurvaneUI/Views/Motion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSet>
#include <QWidget>

#include <atomic>
#include <deque>
#include <mutex>
#include <source_location>

namespace murvane {

// Keeps the registered themes and picks, installs and announces the current one. The first
// Theme::current() runs startUp(), which registers the built-in themes, connects the observers of
// preferences and desktop, and installs a theme without announcing it. Later changes pass through
// resolvedTheme() to setCurrent(), which installs the theme and then posts didChangeNotification.
// Colour and font lookups climb from a theme through its registered parents. The shared State has
// no lock, so it belongs to one thread; just the dark flag and the set of reported names are
// guarded for others.
const QString Theme::preferredThemeKey = QStringLiteral("murvanePreferredTheme");
const QString Theme::didChangeNotification = QStringLiteral("MurvaneCurrentThemeDidChange");

namespace themeRegistry {

// Everything the static methods of Theme share. A temporary appearance outranks the application's,
// which outranks the desktop's.
struct State
{
    // Registration order; entries are only added. A deque keeps references stable.
    std::deque<Theme> registry;
    // Empty until start-up; current() hands out a reference to the value held here.
    std::optional<Theme> current;
    // Copies of the built-in themes. resolvedTheme() dereferences them unchecked, so startUp() has
    // to fill both first.
    std::optional<Theme> dark;
    std::optional<Theme> light;
    // Follows the preferred theme's appearance, or is set through setApplicationAppearance();
    // empty leaves the choice to the desktop.
    std::optional<Theme::Appearance> applicationAppearance;
    std::optional<Theme::Appearance> temporaryAppearance;
    // Context object of the signal connections: destroying it disconnects them all.
    std::unique_ptr<QObject> observers;
    // Keeps current() from entering startUp() a second time while it is still running.
    bool startingUp = false;
};

State &state()
{
    static State instance;
    return instance;
}

// Mirrors the current theme's darkness so that effectiveAppearanceIsDark() can answer on another
// thread without touching State.
std::atomic<bool> g_currentIsDark{false};

// Names whose failure was reported already: a bad name is reported once, not at every lookup.
std::mutex g_reportedMutex;
QSet<QString> g_reported;

// True the first time a key is seen, false afterwards. Callers prefix their keys with "loop:" or
// "font:", so a theme uid and a style name that are equal do not silence each other.
bool firstReport(const QString &key)
{
    std::lock_guard lock(g_reportedMutex);
    if (g_reported.contains(key))
        return false;
    g_reported.insert(key);
    return true;
}

// Searches in registration order, so of two entries with the same uid the earlier wins. The
// pointer stays good while the registry only grows; resetForTesting() ends its life.
const Theme *registeredTheme(const QString &uid)
{
    for (const Theme &theme : state().registry) {
        if (theme.identity.uid == uid)
            return &theme;
    }
    return nullptr;
}

// Follows the parent chain from `start` until `table` of a theme holds the name. A chain that
// comes back on itself (only possible through unregistered themes) ends the search.
template<typename Table, typename Key>
const typename Table::mapped_type *findInChain(const Theme &start, Table Theme::*table, const Key &key)
{
    // The result points into the table of the theme that holds the entry, possibly `start` itself,
    // so it must not outlive that theme.
    const Theme *theme = &start;
    size_t hops = 0;
    while (theme) {
        const Table &entries = theme->*table;
        auto it = entries.constFind(key);
        if (it != entries.constEnd())
            return &it.value();
        // A base theme has no parent, which makes a miss there final.
        if (theme->identity.kind != Theme::Identity::Kind::inherited)
            return nullptr;
        theme = registeredTheme(theme->identity.parent);
        // Starting from an unregistered theme, a chain through three registered ones takes three
        // hops; a fourth exceeds the registry's size and ends the search.
        if (++hops > state().registry.size()) {
            if (firstReport(QStringLiteral("loop:") + start.identity.uid))
                Log::error(Log::message("Theme inheritance loops: ", start.identity.description()),
                           {.domain = Log::Domain::ui});
            return nullptr;
        }
    }
    return nullptr;
}

bool isDarkOnDesktop()
{
    return AppearanceService::shared().isDark();
}

bool effectiveIsDark()
{
    const State &s = state();
    if (s.temporaryAppearance)
        return *s.temporaryAppearance == Theme::Appearance::dark;
    if (s.applicationAppearance)
        return *s.applicationAppearance == Theme::Appearance::dark;
    return isDarkOnDesktop();
}

// A temporary appearance picks a built-in theme and hides even the preferred one. With a
// registered dark theme preferred, a temporary light appearance gives Murvane Light, and clearing
// it brings the preferred theme back. With neither, the built-in theme of the effective appearance
// is taken.
Theme resolvedTheme()
{
    const State &s = state();
    if (s.temporaryAppearance)
        return *s.temporaryAppearance == Theme::Appearance::dark ? *s.dark : *s.light;
    if (auto preferred = Theme::preferredTheme(PreferencesStore::standard()))
        return *preferred;
    return effectiveIsDark() ? *s.dark : *s.light;
}

// Installs a theme without telling anyone; setCurrent() adds the notification, and startUp() does
// without it.
void makeCurrent(const Theme &theme)
{
    State &s = state();
    s.current = theme;
    // Pairs with the acquire load in effectiveAppearanceIsDark().
    g_currentIsDark.store(theme.appearance == Theme::Appearance::dark, std::memory_order_release);
    // Without a QApplication, as in a program with just a QCoreApplication, the theme is still
    // recorded and the widget styling is skipped.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        ThemedStyle::install();
        QApplication::setPalette(theme.palette());
        // Qt hands the new palette to the widgets through posted events; deliver them now so the
        // re-styling steps that run on the change notification already see it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
        // A widget with a style sheet was given a palette of its own when the sheet was applied,
        // the application's palette of that moment, and hands it down to its children: applied
        // again, the sheet starts from the new palette.
        for (QWidget *widget : QApplication::allWidgets()) {
            const QString sheet = widget->styleSheet();
            if (sheet.isEmpty())
                continue;
            widget->setStyleSheet(QString());
            widget->setStyleSheet(sheet);
        }
    }
}

// The effective appearance (or what decides the theme) changed: resolve and announce, also when
// the resolved theme is the same as before.
void effectiveAppearanceDidChange()
{
    Theme::setCurrent(resolvedTheme());
}

// A removed preference or a uid with no registered theme gives an empty appearance, which hands
// the choice back to the desktop.
void preferredThemeDidChange()
{
    auto preferred = Theme::preferredTheme(PreferencesStore::standard());
    Theme::setApplicationAppearance(preferred ? std::optional(preferred->appearance) : std::nullopt);
}

// The order matters: themes first, since the preference is resolved against the registry, then the
// connections, then the first resolve.
void startUp()
{
    State &s = state();
    s.startingUp = true;
    Theme::murvaneBase();
    // The builders return their theme even when registering it fails, so dark and light are filled
    // in either case.
    s.dark = Theme::murvaneDark();
    s.light = Theme::murvaneLight();

    s.observers = std::make_unique<QObject>();
    QObject::connect(&PreferencesStore::standard(), &PreferencesStore::valueChanged, s.observers.get(),
                     [](const QString &key) {
                         if (key == Theme::preferredThemeKey)
                             preferredThemeDidChange();
                     });
    QObject::connect(&AppearanceService::shared(), &AppearanceService::appearanceChanged, s.observers.get(), [] {
        // The desktop's appearance counts only while nothing outranks it; otherwise its change
        // would announce a theme that it did not decide.
        if (!state().applicationAppearance && !state().temporaryAppearance)
            effectiveAppearanceDidChange();
    });
    // The desktop's high-contrast setting picks the themes' contrast colours, now and on each change.
    AccessibilityDisplay::setShouldIncreaseContrast(AppearanceService::shared().prefersHighContrast());
    QObject::connect(&AppearanceService::shared(), &AppearanceService::contrastChanged, s.observers.get(), [] {
        AccessibilityDisplay::setShouldIncreaseContrast(AppearanceService::shared().prefersHighContrast());
    });

    // The preferred-theme handler runs once at once: it only sets the application appearance.
    auto preferred = Theme::preferredTheme(PreferencesStore::standard());
    s.applicationAppearance = preferred ? std::optional(preferred->appearance) : std::nullopt;
    makeCurrent(resolvedTheme());
    s.startingUp = false;
}

// Overrides win over entries of the same name. The table is taken by value, so the caller's own
// stays as it was.
ThemeColorTable merged(ThemeColorTable table, const ThemeColorTable &overrides)
{
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        table.insert(it.key(), it.value());
    return table;
}

// Blends a translucent colour onto a backdrop and gives an opaque one: white at alpha 0.5 over
// black gives 0.5 in each channel. The alpha of `bottom` is ignored, so it should be opaque
// already.
QColor over(QColor top, const QColor &bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
}

} // namespace themeRegistry

using namespace themeRegistry;

QString Theme::Identity::description() const
{
    if (kind == Kind::base)
        return QStringLiteral("base(uid: \"%1\")").arg(uid);
    return QStringLiteral("inherited(uid: \"%1\", parent: \"%2\")").arg(uid, parent);
}

QString rawValue(Theme::Appearance appearance)
{
    return appearance == Theme::Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The match is exact and case-sensitive: "Dark" gives nothing.
std::optional<Theme::Appearance> themeAppearanceFromRaw(const QString &raw)
{
    if (raw == u"dark")
        return Theme::Appearance::dark;
    if (raw == u"light")
        return Theme::Appearance::light;
    return std::nullopt;
}

Theme::Theme(Identity identity, QString name, Appearance appearance, QHash<FontStyle::Name, ThemeFontStyle> fontStyles,
             ThemeColorTable colors, ThemeColorTable contrastColors)
    : identity(std::move(identity))
    , name(std::move(name))
    , appearance(appearance)
    , fontStyles(std::move(fontStyles))
    , colors(std::move(colors))
    , contrastColors(std::move(contrastColors))
{
}

// Keeps just the parent's uid, not the parent. Lookups search the registry for that uid, so the
// parent must be registered before a lookup needs it. An absent appearance is taken from the
// parent here, once.
Theme::Theme(QString uid, QString name, std::optional<Appearance> appearance, const QList<ThemeFontStyle> &styles,
             ThemeColorTable colors, ThemeColorTable contrastColors, const Theme &parent)
    : identity(Identity::inherited(std::move(uid), parent.identity.uid))
    , name(std::move(name))
    , appearance(appearance.value_or(parent.appearance))
    , colors(std::move(colors))
    , contrastColors(std::move(contrastColors))
{
    // Of two styles with the same name the later one stays.
    for (const ThemeFontStyle &style : styles)
        fontStyles.insert(style.name, style);
}

Theme Theme::fromFile(const QString &)
{
    throw PlatformError(QStringLiteral("NSCocoaErrorDomain"), 3328);
}

// Makes its checks before touching the registry, so a throw leaves it unchanged. Registering a
// theme does not make it current.
void Theme::registerTheme(const Theme &theme)
{
    State &s = state();
    const QString identityText = theme.identity.description();
    for (const Theme &registered : s.registry) {
        if (registered.identity == theme.identity) {
            Log::error("Theme identity is a duplicate", {.domain = Log::Domain::ui, .configure = [&](Log::Event &event) {
                           event.metadata.set(QStringLiteral("Theme"), theme.name);
                           event.metadata.set(QStringLiteral("Identity"), identityText);
                       }});
            throw CommonError("A theme with the given identity has been registered already",
                              {.helpAnchor = Log::message("Theme identity: ", identityText), .domain = Log::Domain::ui});
        }
    }
    // A chain that leads back to this uid would make every lookup of a missing name loop.
    if (theme.identity.kind == Identity::Kind::inherited) {
        // Climbs the registered ancestors. If y is registered with parent x, registering x with
        // parent y goes from y to x, meets its own uid and throws. The set ends the climb when the
        // ancestors repeat without reaching this uid.
        QSet<QString> seen;
        QString uid = theme.identity.parent;
        while (!seen.contains(uid)) {
            // The uid names this theme only when no registered theme holds it already.
            if (uid == theme.identity.uid && !registeredTheme(uid)) {
                throw Log::error(CommonError("A theme cannot inherit from itself",
                                             {.helpAnchor = Log::message("Theme identity: ", identityText),
                                              .domain = Log::Domain::ui}));
            }
            seen.insert(uid);
            const Theme *parent = registeredTheme(uid);
            // A parent that is not registered yet ends the climb without an error, so a child may
            // be registered before its parent.
            if (!parent || parent->identity.kind != Identity::Kind::inherited)
                break;
            uid = parent->identity.parent;
        }
    }
    s.registry.push_back(theme);
}

QList<Theme> Theme::registry()
{
    return QList<Theme>(state().registry.begin(), state().registry.end());
}

// The reference shows whatever theme is current, so its contents change with the next
// setCurrent(); copy it to keep the old theme.
const Theme &Theme::current()
{
    State &s = state();
    if (!s.current && !s.startingUp)
        startUp();
    if (!s.current) // read during start-up itself
        s.current = murvaneBase();
    return *s.current;
}

void Theme::setCurrent(const Theme &theme, bool animated)
{
    // The theme is installed before the notification goes out, so observers that read current()
    // already get the new one.
    const auto apply = [&theme] {
        makeCurrent(theme);
        NotificationCenter::defaultCenter().post(didChangeNotification);
    };
    // The cross-fade works on the application's windows, so without an application object the
    // change is applied directly.
    if (!animated || !qApp) {
        apply();
        return;
    }
    // The windows cross-fade from their old look to the one the observers give them.
    Motion::crossfade(QApplication::topLevelWidgets(), animatedChangeDuration, apply);
}

// Builds a variant of the built-in theme for the current appearance and uses just the matching
// table. It starts from the built-in colours each time, so successive calls do not add up. The
// variant is not registered and State's dark and light stay as they are, so the next resolve drops
// the overrides.
void Theme::applyColorOverrides(const ThemeColorTable &dark, const ThemeColorTable &light)
{
    if (isDark()) {
        setCurrent(Theme(Identity::inherited(QStringLiteral("murvane-dark"), QStringLiteral("murvane-base")),
                         QStringLiteral("Murvane Dark"), Appearance::dark, {},
                         merged(ThemeColors::darkColors(), dark), ThemeColors::darkContrastColors()));
    } else {
        setCurrent(Theme(Identity::inherited(QStringLiteral("murvane-light"), QStringLiteral("murvane-base")),
                         QStringLiteral("Murvane Light"), Appearance::light, {},
                         merged(ThemeColors::lightColors(), light), {}));
    }
}

// Asks the current theme and so may trigger start-up, unlike effectiveAppearanceIsDark().
bool Theme::isDark()
{
    return current().appearance == Appearance::dark;
}

std::optional<Theme> Theme::preferredTheme(PreferencesStore &defaults)
{
    // The preference holds a theme's uid. A value that is not a string, or a uid that no
    // registered theme has, counts as no preference.
    const QVariant stored = defaults.value(preferredThemeKey);
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    if (const Theme *theme = registeredTheme(stored.toString()))
        return *theme;
    return std::nullopt;
}

void Theme::setApplicationAppearance(std::optional<Appearance> appearance)
{
    State &s = state();
    if (!s.current) {
        s.applicationAppearance = appearance;
        return;
    }
    // Has to be read before the assignment below, which can change the answer.
    const bool wasDark = effectiveIsDark();
    s.applicationAppearance = appearance;
    // The temporary appearance still decides; the new value is kept for when it is cleared.
    if (s.temporaryAppearance)
        return;
    // The second test catches a switch between two dark themes: the darkness stays the same, but
    // the identity differs.
    if (effectiveIsDark() != wasDark || !(resolvedTheme().identity == s.current->identity))
        effectiveAppearanceDidChange();
}

std::optional<Theme::Appearance> Theme::temporaryAppearance()
{
    return state().temporaryAppearance;
}

void Theme::setTemporaryAppearance(std::optional<Appearance> appearance)
{
    State &s = state();
    if (s.temporaryAppearance == appearance)
        return;
    // Makes sure start-up has run, because resolving needs the dark and light themes. It comes
    // before the assignment, so start-up installs the theme that holds without the temporary
    // appearance.
    current();
    s.temporaryAppearance = appearance;
    effectiveAppearanceDidChange();
}

// Gives false until a theme has been made current, since it does not trigger start-up itself.
bool Theme::effectiveAppearanceIsDark()
{
    return g_currentIsDark.load(std::memory_order_acquire);
}

// A miss just gives nothing here, whereas color() logs it and substitutes the fallback colour.
std::optional<QColor> Theme::lookupColor(const ColorName &name) const
{
    const QColor *color = findInChain(*this, &Theme::colors, name);
    return color ? std::optional(*color) : std::nullopt;
}

std::optional<QColor> Theme::lookupContrastColor(const ColorName &name) const
{
    const QColor *color = findInChain(*this, &Theme::contrastColors, name);
    return color ? std::optional(*color) : std::nullopt;
}

std::optional<ThemeFontStyle> Theme::fontStyle(const FontStyle::Name &name) const
{
    const ThemeFontStyle *style = findInChain(*this, &Theme::fontStyles, name);
    return style ? std::optional(*style) : std::nullopt;
}

// Empty both for a base theme and for an inherited one whose parent is not registered.
std::optional<Theme> Theme::parentTheme() const
{
    if (identity.kind != Identity::Kind::inherited)
        return std::nullopt;
    if (const Theme *parent = registeredTheme(identity.parent))
        return *parent;
    return std::nullopt;
}

ThemeColor Theme::color(const ColorName &name) const
{
    const QColor *color = findInChain(*this, &Theme::colors, name);
    if (!color) {
        // Every miss is logged: a name no theme holds is a fault of the caller, seen where it paints.
        Log::error("Missed Color", {.domain = Log::Domain::ui, .configure = [&](Log::Event &event) {
                       event.metadata.set(QStringLiteral("Name"), name.rawValue);
                   }});
        return ThemeColor(ThemeColors::fallbackColor());
    }
    // Searched from this theme again, apart from the plain colour, so the two may come from
    // different themes of the chain.
    const QColor *contrast = findInChain(*this, &Theme::contrastColors, name);
    return ThemeColor(*color, contrast ? std::optional(*contrast) : std::nullopt);
}

// Gives a font in each case: the style's own, or the fallback when the name is unknown or the
// family is missing.
QFont Theme::fontWithSpec(const FontStyle::Spec &spec, TextSize size) const
{
    const ThemeFontStyle *style = findInChain(*this, &Theme::fontStyles, spec.styleName);
    if (!style) {
        // Every miss is logged and reported: a style name no theme holds is a fault of the caller.
        Log::error(
                CommonError("Font style error",
                            {.helpAnchor = Log::message(u"Cannot build \u2018" + spec.styleName.rawValue + u"\u2019"),
                             .domain = Log::Domain::ui}),
                Log::Submission{QStringLiteral("ui"), QStringLiteral("font"), QStringLiteral("sytle"),
                                QStringLiteral("build")});
        return ThemeFonts::fallbackFont();
    }
    if (auto font = style->font(size, spec.traits))
        return *font;
    // A font the machine lacks is logged every time but reported once per style name.
    const bool firstFailure = firstReport(QStringLiteral("font:") + spec.styleName.rawValue);
    Log::error(CommonError("Theme font error",
                           {.helpAnchor = Log::message(u"Cannot build \u2018" + spec.description() + u"\u2019"),
                            .domain = Log::Domain::ui}),
               firstFailure ? Log::Submission{QStringLiteral("ui"), QStringLiteral("font"), QStringLiteral("theme"),
                                              QStringLiteral("build")}
                            : Log::Submission(false),
               [](Log::Event &event) {
                   event.metadata.set(QStringLiteral("Bundle path"), QCoreApplication::applicationDirPath());
               });
    return ThemeFonts::fallbackFont();
}

QFont Theme::currentFont(const FontStyle::Spec &spec, TextSize size)
{
    return current().fontWithSpec(spec, size);
}

QFont Theme::currentFont(const FontStyle::Name &name, TextSize size)
{
    return current().fontWithSpec({name, {}}, size);
}

// Without text-size awareness the font is fixed at the medium size, whatever the user chose.
QFont Theme::currentFont(const FontStyle::Name &name, bool textSizeAware)
{
    return currentFont(name, textSizeAware ? TextSizeSetting::current() : TextSize::medium);
}

QPalette Theme::palette() const
{
    // Theme colours may be translucent, while the surfaces of the palette are made opaque. They
    // are blended onto black for a dark theme and white for a light one; text colours keep their
    // alpha.
    const QColor backdrop = appearance == Appearance::dark ? QColor(Qt::black) : QColor(Qt::white);
    auto solid = [&](const ColorName &name) { return over(color(name).wrappedColor(), backdrop); };
    const QColor window = solid(ColorName::windowBackground);
    const QColor text = color(ColorName::text).wrappedColor();
    const QColor field = solid(ColorName::innerPanelBackground);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, field);
    // Alternate rows lie on the field, so their colour is blended onto the field's and not onto
    // the backdrop.
    palette.setColor(QPalette::AlternateBase, over(color(ColorName::controlBackground).wrappedColor(), field));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, field);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, color(ColorName::errorRedText).wrappedColor());
    palette.setColor(QPalette::PlaceholderText, color(ColorName::placeholderText).wrappedColor());
    palette.setColor(QPalette::Highlight, solid(ColorName::listSelectionBackgroundColored));
    // The selection is a mid blue in both appearances: white keeps 4.5:1 on it.
    palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
    palette.setColor(QPalette::Link, color(ColorName::link).wrappedColor());
    palette.setColor(QPalette::LinkVisited, color(ColorName::link).wrappedColor());
    palette.setColor(QPalette::ToolTipBase, solid(ColorName::tooltipBackground));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Light, solid(ColorName::secondaryBorder));
    palette.setColor(QPalette::Midlight, solid(ColorName::separator));
    palette.setColor(QPalette::Mid, solid(ColorName::fieldBorder));
    palette.setColor(QPalette::Dark, solid(ColorName::fieldBorder));
    palette.setColor(QPalette::Shadow, solid(ColorName::windowBorder));
    // Setting a role without a group fills all groups, so the disabled colours must come after the
    // general ones or be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, color(ColorName::disabledText).wrappedColor());
    return palette;
}

namespace themeRegistry {

// The failure is placed at the builder that registers (`location`), so its report names that builder.
void reportRegistrationFailure(const char *reason, const CommonError &error, std::initializer_list<QString> fingerprint,
                               const std::source_location &location)
{
    // The original error travels along as the underlying one, so its help text is not lost behind
    // the general reason.
    Log::error(CommonError(reason, {.domain = Log::Domain::ui, .underlyingError = makeErrorPtr(error)}, location),
               Log::Submission(fingerprint));
}

// Registers and hands the theme back even if that fails, as start-up cannot go on without it. The
// default `location` is evaluated where the call is written, so it names the builder and not this
// helper.
Theme registerBuiltIn(Theme theme, const char *reason, std::initializer_list<QString> fingerprint,
                      std::source_location location = std::source_location::current())
{
    try {
        Theme::registerTheme(theme);
    } catch (const CommonError &error) {
        reportRegistrationFailure(reason, error, fingerprint, location);
    }
    return theme;
}

} // namespace themeRegistry

// Root of the built-in chain and the one built-in theme with font styles. Each call also tries to
// register, so a repeated call logs a duplicate and still returns the theme.
Theme Theme::murvaneBase()
{
    QHash<FontStyle::Name, ThemeFontStyle> styles;
    for (const ThemeFontStyle &style : baseFontStyles())
        styles.insert(style.name, style);
    return registerBuiltIn(Theme(Identity::base(QStringLiteral("murvane-base")), QStringLiteral("Murvane Base"),
                                 Appearance::dark, std::move(styles), ThemeColors::baseColors(), {}),
                           "Could not register Base theme", {QStringLiteral("ui"), QStringLiteral("theme"),
                                                             QStringLiteral("base"), QStringLiteral("register")});
}

// Holds no font styles, so font lookups go on to "murvane-base".
Theme Theme::murvaneDark()
{
    return registerBuiltIn(Theme(Identity::inherited(QStringLiteral("murvane-dark"), QStringLiteral("murvane-base")),
                                 QStringLiteral("Murvane Dark"), Appearance::dark, {}, ThemeColors::darkColors(),
                                 ThemeColors::darkContrastColors()),
                           "Could not register Dark theme", {QStringLiteral("ui"), QStringLiteral("theme"),
                                                             QStringLiteral("dark"), QStringLiteral("register")});
}

// Neither this theme nor its base has contrast colours, so color() returns its colours without a
// contrast variant.
Theme Theme::murvaneLight()
{
    return registerBuiltIn(Theme(Identity::inherited(QStringLiteral("murvane-light"), QStringLiteral("murvane-base")),
                                 QStringLiteral("Murvane Light"), Appearance::light, {}, ThemeColors::lightColors(), {}),
                           "Could not register Light theme", {QStringLiteral("ui"), QStringLiteral("theme"),
                                                              QStringLiteral("ligth"), QStringLiteral("register")});
}

void Theme::resetForTesting()
{
    State &s = state();
    // Goes first, so that no handler can run on half-cleared state.
    s.observers.reset();
    s.registry.clear();
    // With no current theme, the next current() runs the whole start-up again.
    s.current.reset();
    s.dark.reset();
    s.light.reset();
    s.applicationAppearance.reset();
    s.temporaryAppearance.reset();
    g_currentIsDark.store(false);
    std::lock_guard lock(g_reportedMutex);
    g_reported.clear();
}

} // namespace murvane
