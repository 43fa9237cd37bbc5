// The registry, the current theme, colours with inheritance and contrast, and fonts.
#include "UiTestFixture.h"

#include "MurvaneUI/ControlStyle.h"

#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"
#include "MurvanePlatform/Fakes/FakeErrorReportTransport.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QFontInfo>
#include <QJsonDocument>

using namespace murvane;
using namespace murvane::test;

using ThemeRegistry = UiTest;

// Each pass starts from a reset theme world, so the first Theme::current() has to choose by the
// desktop's look: murvane-dark when it is dark, murvane-light otherwise. The counter is made after
// setDark, so it would catch an announcement made by that first read, and none is expected.
TEST_F(ThemeRegistry, FirstReadFollowsTheDesktopWithoutAnnouncing)
{
    for (bool dark : {true, false}) {
        resetThemeWorld();
        appearance.setDark(dark);
        ChangeCounter changes;
        EXPECT_EQ(Theme::current().identity.uid, dark ? "murvane-dark" : "murvane-light");
        EXPECT_EQ(Theme::isDark(), dark);
        EXPECT_EQ(Theme::effectiveAppearanceIsDark(), dark);
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(Theme::registry().size(), 3);
    }
}

// A stored uid counts when a registered theme has it. murvane-nonexistent matches nothing, so the
// choice falls back to the desktop's look as if no preference were stored.
TEST_F(ThemeRegistry, PreferredThemeWinsAndUnknownUidsAreIgnored)
{
    store.setValue(Theme::preferredThemeKey, QStringLiteral("murvane-base"));
    EXPECT_EQ(Theme::current().identity, Theme::Identity::base("murvane-base"));
    // The base theme is dark, and so is the application while it is preferred, whatever the desktop's look.
    appearance.setDark(false);
    EXPECT_TRUE(Theme::isDark());

    // The world is reset between the two halves so that the second stored uid meets a first read
    // again, not a theme that is already current.
    resetThemeWorld();
    store.setValue(Theme::preferredThemeKey, QStringLiteral("murvane-nonexistent"));
    EXPECT_EQ(Theme::current().identity.uid, "murvane-light");
    // Without a preferred theme the application follows the desktop.
    appearance.setDark(true);
    EXPECT_TRUE(Theme::isDark());
    appearance.setDark(false);
    EXPECT_FALSE(Theme::isDark());
}

TEST_F(ThemeRegistry, DesktopAndPreferenceChangesSwitchAndAnnounceTheTheme)
{
    // The first read comes before the counter is made, so the counts below belong to the desktop
    // and preference changes alone.
    Theme::current();
    ChangeCounter changes;
    appearance.setDark(true);
    EXPECT_EQ(Theme::current().identity.uid, "murvane-dark");
    EXPECT_EQ(changes.count(), 1);
    // Every report of the desktop announces, also when the theme stays the same.
    Q_EMIT appearance.appearanceChanged();
    EXPECT_EQ(changes.count(), 2);

    store.setValue(Theme::preferredThemeKey, QStringLiteral("murvane-light"));
    EXPECT_EQ(Theme::current().identity.uid, "murvane-light");
    EXPECT_EQ(changes.count(), 3);
    // The user's choice holds while the desktop changes.
    appearance.setDark(false);
    // The desktop goes light and back to dark while murvane-light is preferred. It has to end
    // dark: once the preference is removed, murvane-dark can then come from the desktop and not
    // from the old preference.
    appearance.setDark(true);
    EXPECT_EQ(Theme::current().identity.uid, "murvane-light");
    store.removeValue(Theme::preferredThemeKey);
    EXPECT_EQ(Theme::current().identity.uid, "murvane-dark");
}

TEST_F(ThemeRegistry, RefusesDuplicateIdentitiesButNotTheSameUidOfAnotherKind)
{
    Theme::current();
    // Name and appearance differ from the registered base theme and just the identity is equal, so
    // the refusal has to rest on the identity.
    const Theme duplicate(Theme::Identity::base("murvane-base"), "Copy", Theme::Appearance::light, {}, {}, {});
    try {
        Theme::registerTheme(duplicate);
        // FAIL records the failure and returns from the test without throwing a CommonError, so
        // the handler below can't swallow it.
        FAIL() << "registered a duplicate";
    } catch (const CommonError &error) {
        EXPECT_EQ(error.failureReason().plainText(), "A theme with the given identity has been registered already");
        EXPECT_EQ(error.helpAnchor()->plainText(), "Theme identity: base(uid: \"murvane-base\")");
    }
    // The log is counted before the builder runs again further down, since that second
    // registration is refused as well.
    EXPECT_EQ(logged("Theme identity is a duplicate"), 1);
    EXPECT_EQ(Theme::registry().size(), 3);

    // The uid is taken but the kind is inherited and not base, which makes a different identity.
    // The registry grows from the three built-in themes to four.
    Theme::registerTheme(Theme(Theme::Identity::inherited("murvane-base", "murvane-dark"), "Other",
                               Theme::Appearance::light, {}, {}, {}));
    EXPECT_EQ(Theme::registry().size(), 4);

    // A second run of a builder reports and still gives a usable theme.
    const Theme dark = Theme::murvaneDark();
    EXPECT_EQ(dark.name, "Murvane Dark");
    EXPECT_EQ(logged("Could not register Dark theme"), 1);
}

// A builder run a second time reports its failure from the builder itself: the report's code
// location names the builder, with its fingerprint.
TEST_F(ThemeRegistry, ARefusedBuiltInThemeIsReportedFromItsBuilder)
{
    // The client and the test share the transport, so the test can read the payloads that the
    // client sent.
    auto transport = std::make_shared<errorreport::FakeTransport>();
    errorreport::ErrorReportClient client(transport);
    errorreport::ScopedErrorReportClient scopedClient(client);
    // Declared after the scoped client, this guard is destroyed before it, so error reporting is
    // reset while the client and its transport still exist.
    struct ReportingReset
    {
        ~ReportingReset() { Log::testing::resetErrorReporting(); }
    } reportingReset; // also when a check below ends the test early
    Log::setUp(Log::SentryConfiguration(QStringLiteral("http://key@127.0.0.1:1/1"), QStringLiteral("1.0 (1)"),
                                        {QStringLiteral("u1"), QStringLiteral("ana"), {}}));
    // This read puts the built-in themes in the registry first. Without it the builders below
    // could register their themes and would have nothing to report.
    Theme::current();
    struct Case
    {
        Theme (*build)();
        const char *reason;
        const char *function;
        QJsonArray fingerprint;
    };
    const Case cases[] = {
            {&Theme::murvaneBase, "Could not register Base theme", "murvaneBase", {"ui", "theme", "base", "register"}},
            {&Theme::murvaneDark, "Could not register Dark theme", "murvaneDark", {"ui", "theme", "dark", "register"}},
            {&Theme::murvaneLight,
             "Could not register Light theme",
             "murvaneLight",
             {"ui", "theme", "ligth", "register"}},
    };
    for (const Case &c : cases) {
        // The count is taken anew for each builder. Exactly one more payload means that last() is
        // this builder's report, and the ASSERT keeps last() from being called on an empty list.
        const qsizetype before = transport->payloads().size();
        c.build();
        ASSERT_EQ(transport->payloads().size(), before + 1) << c.reason;
        const QJsonObject report = transport->payloads().last();
        EXPECT_EQ(report["message"].toObject()["formatted"].toString(), c.reason);
        EXPECT_EQ(report["fingerprint"].toArray(), c.fingerprint) << c.reason;
        const QString location = report["extra"].toObject()["Code location"].toString();
        // Just the start of the location and the function's name are compared, so the check
        // doesn't depend on the file's extension or on where in the file the builder stands.
        EXPECT_TRUE(location.startsWith(QStringLiteral("MurvaneUI/Theme."))) << qPrintable(location);
        EXPECT_TRUE(location.contains(QLatin1String(c.function))) << "the report names " << qPrintable(location);
    }
    // Three refused registrations leave the registry as it was, with its three built-in themes.
    EXPECT_EQ(Theme::registry().size(), 3);
}

TEST_F(ThemeRegistry, RefusesThemesThatInheritFromThemselves)
{
    Theme::current();
    // The shortest loop: the theme's own uid is also its parent's uid.
    EXPECT_THROW(Theme::registerTheme(Theme(Theme::Identity::inherited("loop", "loop"), "Self",
                                            Theme::Appearance::dark, {}, {}, {})),
                 CommonError);
    // A parent that isn't registered yet is accepted, so a can name b. Registering b with a as its
    // parent would then close the loop a, b, a, and it is this second step that must throw.
    Theme::registerTheme(Theme(Theme::Identity::inherited("a", "b"), "A", Theme::Appearance::dark, {}, {}, {}));
    EXPECT_THROW(Theme::registerTheme(Theme(Theme::Identity::inherited("b", "a"), "B", Theme::Appearance::dark, {}, {}, {})),
                 CommonError);
    // An unregistered theme naming a looping chain still ends its lookups.
    const Theme orphan(Theme::Identity::inherited("c", "a"), "C", Theme::Appearance::dark, {}, {}, {});
    EXPECT_FALSE(orphan.lookupColor(Theme::ColorName::brand));
    // The three built-in themes and a make four. The themes loop and b were refused, and the
    // orphan was never registered.
    EXPECT_EQ(Theme::registry().size(), 4);
}

// The error's domain and code are both pinned, so a caller can tell this failure apart by them. An
// exception of another type would not be caught here and would fail the test.
TEST_F(ThemeRegistry, FileThemesAreUnsupported)
{
    try {
        Theme::fromFile("/tmp/theme.json");
        FAIL();
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(error.code(), 3328);
    }
}

using ThemeColour = UiTest;

TEST_F(ThemeColour, ResolveThroughInheritanceAndOverrides)
{
    // The desktop is set dark before the theme is read, so the reference below is to the dark
    // theme and the counter further down doesn't see this switch.
    appearance.setDark(true);
    const Theme &dark = Theme::current();
    // hexOf puts the alpha first, so an opaque colour starts with FF.
    EXPECT_EQ(hexOf(dark.color(Theme::ColorName::link)), "#FF5685FF");
    EXPECT_EQ(hexOf(dark.color(Theme::ColorName::brand)), "#FFFF6363");
    EXPECT_EQ(hexOf(Theme::murvaneLight().color(Theme::ColorName::brand)), "#FFE91F1F");
    EXPECT_EQ(dark.parentTheme()->identity.uid, "murvane-base");
    // The catalogue's 100 names: the eight base colours and the light/dark pairs, no name in both.
    const ThemeColorTable base = ThemeColors::baseColors(), light = ThemeColors::lightColors();
    // With the eight base colours, 92 names remain for the light table. The dark table must have
    // as many names, and the loop below shows that no base name is also in the light table;
    // together that gives 100 distinct names.
    EXPECT_EQ(base.size() + light.size(), 100);
    EXPECT_EQ(ThemeColors::darkColors().keys().size(), light.size());
    for (auto name = base.keyBegin(); name != base.keyEnd(); ++name)
        EXPECT_FALSE(light.contains(*name)) << "a base colour also in the pair table: " << name->rawValue.toStdString();

    ChangeCounter changes;
    // Just the text colour is overridden. It must change at once with a single announcement, while
    // the link colour and the regular text style still resolve as before.
    Theme::applyColorOverrides({{Theme::ColorName::text, QColor(0x11, 0x22, 0x33)}}, {});
    EXPECT_EQ(changes.count(), 1);
    // The theme is read again through Theme::current(), so the check sees what is current after
    // the overrides.
    EXPECT_EQ(hexOf(Theme::current().color(Theme::ColorName::text)), "#FF112233");
    EXPECT_EQ(hexOf(Theme::current().color(Theme::ColorName::link)), "#FF5685FF");
    EXPECT_TRUE(Theme::current().fontStyle(Theme::FontStyle::Name::regularText));
    // The registry still holds the built-in theme; empty overrides restore its colours.
    Theme::applyColorOverrides({}, {});
    EXPECT_EQ(hexOf(Theme::current().color(Theme::ColorName::text)), "#FFD6D2CF");
}

TEST_F(ThemeColour, ContrastColourFollowsTheOptionWithoutBeingRemade)
{
    appearance.setDark(true);
    // Both colours are fetched while the contrast option is off and kept. The same objects must
    // give other values once it is on: for the dark theme's secondary text #FF928E8B becomes
    // #FFC2C2C2.
    const ThemeColor secondary = Theme::current().color(Theme::ColorName::secondaryText);
    // The light theme is a temporary that is gone after this statement, so the colour must keep
    // working without the theme it came from.
    const ThemeColor lightSecondary = Theme::murvaneLight().color(Theme::ColorName::secondaryText);
    EXPECT_EQ(hexOf(secondary), "#FF928E8B");
    AccessibilityDisplay::setShouldIncreaseContrast(true);
    EXPECT_EQ(hexOf(secondary), "#FFC2C2C2");
    EXPECT_EQ(hexOf(lightSecondary), "#FF5F5B56");
    // A colour fetched before the option changed still equals one fetched after it, though the
    // value it resolves to has changed.
    EXPECT_TRUE(secondary == Theme::current().color(Theme::ColorName::secondaryText));
}

TEST_F(ThemeColour, MissingNameGivesTheFallbackAndIsLoggedEachTime)
{
    const Theme &theme = Theme::current();
    const QColor first = theme.color({"noLongerThere"});
    const QColor second = theme.color({"noLongerThere"});
    EXPECT_EQ(first, second);
    // The fallback is fixed and doesn't depend on the name. A hue of 0.49 is about 176 degrees, a
    // strong turquoise.
    EXPECT_EQ(first, QColor::fromHsvF(0.49f, 0.74f, 0.99f));
    // The same name is asked for twice and must be logged twice, so a missing name is not
    // remembered as already reported.
    EXPECT_EQ(logged("Missed Color"), 2) << "each miss is logged";
}

// A name is coded as an object with a rawValue key, not as a bare string. The round trip pins the
// accepted form and the three failures pin what is refused.
TEST_F(ThemeColour, NamesAndControlStylesCodeAsKeyedRecords)
{
    const ControlStyle style{Theme::FontStyle::Name::regularText, Theme::ColorName::text};
    const QByteArray encoded = QJsonDocument(style.encode().toObject()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(json::Decoder::parse(encoded).decode<ControlStyle>(), style);
    // The colour name is missing here, and decoding must throw instead of filling in a default.
    EXPECT_THROW(json::Decoder::parse(R"({"fontStyleName": {"rawValue": "regularText"}})").decode<ControlStyle>(),
                 json::DecodingError);
    // The colour name is well formed, so the error has to come from the font style name, which is
    // given as a bare string.
    EXPECT_THROW(json::Decoder::parse(R"({"fontStyleName": "regularText", "colorName": {"rawValue": "text"}})")
                         .decode<ControlStyle>(),
                 json::DecodingError);
    // A bare string is refused for a name that stands alone too, not just for one inside a control
    // style.
    EXPECT_THROW(json::Decoder::parseValue(R"("brand")").decode<Theme::ColorName>(), json::DecodingError);
}

using ThemeFont = UiTest;

TEST_F(ThemeFont, StylesGiveFontsBySizeWeightAndTraits)
{
    const Theme &theme = Theme::current();
    struct Case
    {
        Theme::FontStyle::Name name;
        Theme::FontStyle::Traits traits;
        TextSize size;
        int pixels;
        bool bold;
        bool italic;
    };
    // The rows vary one thing at a time from regular text at medium size: the bold trait alone
    // changes the weight, and the large size alone takes 13 pixels to 15. The last two get bold or
    // italic from the style itself, with no traits asked for.
    const Case cases[] = {
        {Theme::FontStyle::Name::regularText, {}, TextSize::medium, 13, false, false},
        {Theme::FontStyle::Name::regularText, Theme::FontStyle::Traits(ThemeFontTrait::bold), TextSize::medium, 13, true, false},
        {Theme::FontStyle::Name::regularText, {}, TextSize::large, 15, false, false},
        {Theme::FontStyle::Name::title1Emphasized, {}, TextSize::small, 22, true, false},
        {Theme::FontStyle::Name::richTextQuoteText, {}, TextSize::medium, 14, false, true},
    };
    for (const Case &c : cases) {
        const QFont font = theme.fontWithSpec({c.name, c.traits}, c.size);
        SCOPED_TRACE(c.name.rawValue.toStdString());
        EXPECT_EQ(font.pixelSize(), c.pixels);
        // Weights heavier than Bold count as bold too, so a style may use them without failing
        // here.
        EXPECT_EQ(font.weight() >= QFont::Bold, c.bold);
        EXPECT_EQ(font.italic(), c.italic);
    }
    // The mono styles keep a fixed-width face.
    EXPECT_TRUE(QFontInfo(theme.fontWithSpec({Theme::FontStyle::Name::mono, {}}, TextSize::medium)).fixedPitch());
}

// Every failure is logged: a missing style each time, an unbuildable font each time too (its error
// report goes out once per style name).
TEST_F(ThemeFont, MissingStylesAndFamiliesFallBackAndAreLoggedEachTime)
{
    const Theme &theme = Theme::current();
    for (int i = 0; i < 3; ++i) {
        // An unknown style name still gives a usable font: the fallback of 48 pixels in bold,
        // whatever size was asked for.
        const QFont font = theme.fontWithSpec({{"noSuchStyle"}, {}}, TextSize::medium);
        EXPECT_EQ(font.pixelSize(), 48);
        EXPECT_EQ(font.weight(), QFont::Bold);
    }
    EXPECT_EQ(logged("Font style error"), 3) << "each of the three misses must be logged";

    ThemeFontStyle missing;
    missing.name = {"custom"};
    missing.fontFamily = QStringLiteral("No Such Family 1234");
    // Asked directly, the style returns nothing when its family isn't installed. This failure
    // isn't counted as a Theme font error: the count of two at the end comes from the two
    // fontWithSpec calls.
    EXPECT_FALSE(missing.font(TextSize::medium));
    // The custom theme has the current theme as its parent and brings one style that can't be
    // built. The name is found, so the fallback below comes from the failed font and not from a
    // missing style.
    Theme::registerTheme(Theme("custom-theme", "Custom", std::nullopt, {missing}, {}, {}, theme));
    // The list is held in a variable because begin() and end() must come from the same list.
    const QList<Theme> registry = Theme::registry();
    // The result is dereferenced without comparing it with end(), which relies on the registration
    // just above having succeeded.
    const Theme custom = *std::find_if(registry.begin(), registry.end(),
                                       [](const Theme &t) { return t.identity.uid == "custom-theme"; });
    EXPECT_EQ(custom.fontWithSpec({{"custom"}, {}}, TextSize::small).pixelSize(), 48);
    EXPECT_EQ(custom.fontWithSpec({{"custom"}, {}}, TextSize::small).pixelSize(), 48);
    EXPECT_EQ(logged("Theme font error"), 2) << "each of the two failed builds must be logged";
}
