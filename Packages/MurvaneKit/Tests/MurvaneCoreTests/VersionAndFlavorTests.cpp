// Versions, build flavour, client source and bundle information.
#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/Bundle.h"
#include "ScopedMainBundle.h"
#include "MurvaneCore/Version.h"

#include <gtest/gtest.h>

using namespace murvane;

namespace {

// Checks how versions are parsed, ordered and coded, and what is derived from the bundle: flavour,
// source, version and build text. bundleWith() makes a bundle from an identifier and optional
// version entries, and ScopedMainBundle puts it in place of the main one until its block ends, so
// whatever reads the main bundle must be called inside that block. printed() turns a failed parse
// into "none", which lets one table hold both outcomes.
Bundle bundleWith(const std::optional<QString> &identifier, std::optional<QString> version = QStringLiteral("2.5.1"),
                  std::optional<QString> build = QStringLiteral("412"))
{
    QHash<QString, QString> info;
    // An absent value leaves its key out instead of storing an empty text, which is what the
    // fallback cases rely on.
    if (version)
        info.insert(QStringLiteral("CFBundleShortVersionString"), *version);
    if (build)
        info.insert(QStringLiteral("CFBundleVersion"), *build);
    return Bundle(identifier, info);
}

QString printed(const char *text)
{
    const auto version = Version::parse(QString::fromUtf8(text));
    return version ? version->description() : QStringLiteral("none");
}

TEST(VersionTest, ParsesLeniently)
{
    // Parts that are not usable numbers are skipped and the rest move up: "1.x.3" leaves 1 and 3,
    // giving 1.3.0, and a leading space or an overflowing number loses the first part. Fewer than
    // two numbers give no version. In "1.-2.3" the hyphen already ends the numbers, so only the 1
    // is left. Empty identifiers are dropped, as in "a..b".
    const std::pair<const char *, const char *> cases[] = {
        {"2.5", "2.5.0"}, {"7", "none"}, {"", "none"}, {"1.2.3.4", "1.2.0"}, {"1.x.3", "1.3.0"}, {" 1.2.3", "2.3.0"},
        {"99999999999999999999.2.3", "2.3.0"}, {"1.-2.3", "none"}, {"+1.2.3", "none"},
        {"1.0.0-alpha.1+build.5", "1.0.0-alpha.1+build.5"}, {"1.0.0-rc-1", "1.0.0-rc-1"}, {"1.2.3+exp-7", "1.2.3+exp-7"},
        {"1.0.0-", "1.0.0"}, {"1.0.0-a..b", "1.0.0-a.b"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(printed(text), QString::fromUtf8(expected)) << text;
    const Version exp = *Version::parse(QStringLiteral("1.2.3+exp-7"));
    // A hyphen after the plus belongs to the build metadata and does not start a prerelease.
    EXPECT_TRUE(exp.prereleaseIdentifiers.isEmpty());
    EXPECT_EQ(exp.buildMetadataIdentifiers, QStringList{QStringLiteral("exp-7")});
}

TEST(VersionTest, OrdersBySemanticVersioningPrecedence)
{
    // Only neighbours are compared, so the list must stay in ascending order. beta.2 before
    // beta.11 shows that numeric identifiers compare as numbers, not as text.
    const char *ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0"};
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        const Version lower = *Version::parse(QString::fromUtf8(ordered[i]));
        const Version higher = *Version::parse(QString::fromUtf8(ordered[i + 1]));
        EXPECT_TRUE(lower < higher) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_FALSE(higher < lower);
        EXPECT_TRUE(higher >= lower);
    }
    // Ordering and equality differ here: the versions of each pair are unequal, yet neither is
    // less than the other. A sorted set using < would keep only one of them, so test sameness with
    // ==.
    for (const auto &[a, b] : {std::pair{"1.0.0+a", "1.0.0+b"}, std::pair{"1.0.0-01", "1.0.0-1"}}) {
        const Version left = *Version::parse(QString::fromUtf8(a));
        const Version right = *Version::parse(QString::fromUtf8(b));
        EXPECT_NE(left, right);
        EXPECT_FALSE(left < right);
        EXPECT_FALSE(right < left);
    }
}

TEST(VersionTest, CodedAsOneString)
{
    const Version decoded = json::Decoder(QJsonValue(QStringLiteral("2.5.1-412"))).decode<Version>();
    // What follows the hyphen is a prerelease identifier, so the build number 412 lands there and
    // not in the build metadata.
    EXPECT_EQ(decoded, Version(2, 5, 1, {QStringLiteral("412")}));
    try {
        json::Decoder(QJsonValue(QStringLiteral("abc"))).decode<Version>();
        FAIL();
    } catch (const json::DecodingError &error) {
        EXPECT_EQ(error.debugDescription(), QStringLiteral("Invalid semantic version"));
    }
    // The number 2.5 is refused although the text "2.5" would parse: only strings are accepted.
    EXPECT_THROW(json::Decoder(QJsonValue(2.5)).decode<Version>(), json::DecodingError);
    EXPECT_EQ(Version(2, 5, 1).encode(), QJsonValue(QStringLiteral("2.5.1")));
    EXPECT_EQ(Version::parse(QStringLiteral("2.5.1-internal.412+x"))->withoutIdentifiers().description(), QStringLiteral("2.5.1"));
}

TEST(VersionTest, VersionOfTheBundle)
{
    {
        ScopedMainBundle bundle(bundleWith(QStringLiteral("murvane.ai.macos")));
        // The build number becomes the prerelease identifier; an internal build puts its flavour
        // before it, as below.
        EXPECT_EQ(Version::current(), Version(2, 5, 1, {QStringLiteral("412")}));
    }
    {
        ScopedMainBundle bundle(bundleWith(QStringLiteral("murvane.ai.macos.internal")));
        EXPECT_EQ(Version::current().description(), QStringLiteral("2.5.1-internal.412"));
    }
    {
        // A test host without bundle version falls back to the source tree's version.
        ScopedMainBundle bundle(bundleWith(QStringLiteral("test.runner"), std::nullopt, std::nullopt));
        EXPECT_EQ(Version::current(), *Version::projectFileVersion());
    }
}

TEST(AppFlavorTest, FlavourAndSourceFromTheBundleIdentifier)
{
    struct Case { std::optional<QString> identifier; AppFlavor flavor; AppSource source; };
    // No identifier counts as release, an unrelated one as test. The flavour is also found inside
    // a longer identifier, such as the internal widget's, but the source macos_app needs the app's
    // own: the widget's gives plain macos.
    const Case cases[] = {
        {std::nullopt, AppFlavor::release, AppSource::macos},
        {QStringLiteral("ai.murvane.macos"), AppFlavor::release, AppSource::macos_app},
        {QStringLiteral("ai.murvane.macos.widget"), AppFlavor::release, AppSource::macos},
        {QStringLiteral("murvane.ai.macos.internal.widget"), AppFlavor::internal, AppSource::macos},
        {QStringLiteral("org.example.testrunner"), AppFlavor::test, AppSource::macos},
    };
    for (const Case &c : cases) {
        // Created inside the loop so that each case's bundle is taken away before the next is set.
        ScopedMainBundle bundle(Bundle(c.identifier, {}));
        EXPECT_EQ(AppFlavor::current(), c.flavor) << c.identifier.value_or(QStringLiteral("none")).toStdString();
        EXPECT_EQ(AppSource::current(), c.source);
    }
    // An empty list matches no flavour; it does not mean any flavour.
    EXPECT_FALSE(AppFlavor::isCurrent({}));
    EXPECT_EQ(AppFlavor(AppFlavor::debug).appIconName(), QStringLiteral("AppIcon-Debug"));
    EXPECT_EQ(AppFlavor(AppFlavor::internal).recordingLogoName(), QStringLiteral("murvane-internal-logo-recording-on"));
    EXPECT_EQ(AppFlavor(AppFlavor::debug).appGroupIdentifier(), QStringLiteral("group.recording.status.thedebug"));
}

TEST(AppFlavorTest, Coding)
{
    EXPECT_EQ(json::Decoder(QJsonValue(QStringLiteral("web"))).decode<AppSource>(), AppSource::web);
    // An unknown source becomes unknown, while an unknown flavour is an error, as "staging" shows.
    // A source that is not a string is an error too.
    EXPECT_EQ(json::Decoder(QJsonValue(QStringLiteral("tv"))).decode<AppSource>(), AppSource::unknown);
    EXPECT_THROW(json::Decoder(QJsonValue(3)).decode<AppSource>(), json::DecodingError);
    EXPECT_THROW(json::Decoder(QJsonValue(QStringLiteral("staging"))).decode<AppFlavor>(), json::DecodingError);
    EXPECT_EQ(json::Decoder(QJsonValue(QStringLiteral("ios"))).decode<AppFlavor>(), AppFlavor::iOS);
}

TEST(AppFlavorTest, TheDesktopBuildNamesLinuxNotAStore)
{
    // Only the label differs from the raw value; coding and comparison still use macos.
    EXPECT_EQ(AppSource(AppSource::macos).distributionLabel(), QStringLiteral("linux"));
    EXPECT_EQ(AppSource(AppSource::ios).distributionLabel(), QStringLiteral("appstore"));
    EXPECT_EQ(AppSource(AppSource::macos).rawValue(), QStringLiteral("macos")) << "the stored value stays";
}

TEST(BundleTest, BuildInformation)
{
    {
        ScopedMainBundle bundle(bundleWith(QStringLiteral("murvane.ai.macos.internal")));
        EXPECT_EQ(Bundle::main().buildInfo(), QStringLiteral("internal \u2022 v2.5.1-412 \u2022 dev"));
        EXPECT_EQ(Bundle::urlScheme(), QStringLiteral("murvaneinternal"));
        EXPECT_TRUE(Bundle::alternateURLScheme().endsWith(QStringLiteral(".internal")));
    }
    {
        ScopedMainBundle bundle(bundleWith(QStringLiteral("murvane.ai.macos.internal"), std::nullopt, std::nullopt));
        // Missing entries are shown as question marks, so the text keeps its shape.
        // fullVersionString() is stricter and gives nothing when the build number is missing.
        EXPECT_EQ(Bundle::main().buildInfo(), QStringLiteral("internal \u2022 v?-? \u2022 dev"));
    }
    {
        ScopedMainBundle bundle(bundleWith(QStringLiteral("murvane.ai.macos"), QStringLiteral("2.5.1"), std::nullopt));
        EXPECT_FALSE(Bundle::main().fullVersionString());
    }
    // The path alone decides this: one through an AppTranslocation folder counts as translocated.
    EXPECT_TRUE(Bundle(QStringLiteral("x"), {}, QStringLiteral("/private/var/AppTranslocation/X/Murvane.app")).isTranslocated());
    EXPECT_FALSE(Bundle(QStringLiteral("x"), {}, QStringLiteral("/opt/murvane")).isTranslocated());
    // The guards above have ended, so this asks the main bundle without a replacement.
    EXPECT_TRUE(Bundle::main().identifier().has_value()) << "the configured build always has an identifier";
}

} // namespace
