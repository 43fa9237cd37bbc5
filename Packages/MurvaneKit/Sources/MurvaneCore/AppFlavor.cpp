// Build flavour and client source, decided from the main bundle's identifier.
#include "MurvaneCore/AppFlavor.h"

#include "MurvaneCore/Bundle.h"
#include "MurvaneCore/BuildConstants.h"

#include <cstring>

namespace murvane {

namespace appflavor_detail {
// Development builds carry the debug identifiers; they report `debug` only when the build itself
// was configured as a debug build, and count as release otherwise.
bool isDebugConfigured()
{
    // strcmp returns 0 for equal texts, so only the exact constant "debug" counts; "internal" or
    // "Debug" give false.
    return std::strcmp(BuildConstants::flavor, "debug") == 0;
}
} // namespace appflavor_detail

// fromRaw searches this list, so an enumerator left out of it could be encoded but not read back.
// The array is built on first use and lives until the program ends, so the reference may be kept.
const std::array<AppFlavor, 5> &AppFlavor::allCases()
{
    static const std::array<AppFlavor, 5> cases{debug, internal, release, iOS, test};
    return cases;
}

// The text used for encoding, hashing and the web addresses' parameters, so changing one changes
// stored and sent data. The switch has no default, which lets a compiler warn about a new
// enumerator without a text.
QString AppFlavor::rawValue() const
{
    switch (m_value) {
    case debug: return QStringLiteral("debug");
    case internal: return QStringLiteral("internal");
    case release: return QStringLiteral("release");
    case iOS: return QStringLiteral("ios");
    case test: return QStringLiteral("test");
    }
    return {};
}

// Searches rawValue() instead of keeping a second table, so both directions agree. The match is
// case-sensitive: "ios" gives iOS, while "iOS" gives nothing.
std::optional<AppFlavor> AppFlavor::fromRaw(const QString &raw)
{
    for (AppFlavor flavor : allCases()) {
        if (flavor.rawValue() == raw)
            return flavor;
    }
    return std::nullopt;
}

// Compares whole identifiers, not prefixes: "murvane.ai.macos.internal" is internal, and an
// identifier on none of the lists is test. A bundle without an identifier counts as release.
AppFlavor AppFlavor::current()
{
    const std::optional<QString> identifier = Bundle::main().identifier();
    if (!identifier)
        return release;
    static const QStringList releaseIds{QStringLiteral("murvane.ai.macos"), QStringLiteral("murvane.ai.macos.widget"),
                                        QStringLiteral("ai.murvane.macos"), QStringLiteral("ai.murvane.macos.widget")};
    static const QStringList debugIds{QStringLiteral("murvane.ai.macos.debug"), QStringLiteral("murvane.ai.macos.debug.widget")};
    static const QStringList internalIds{QStringLiteral("murvane.ai.macos.internal"),
                                         QStringLiteral("murvane.ai.macos.internal.widget")};
    if (releaseIds.contains(*identifier))
        return release;
    // The identifier alone does not settle it: an internal build whose main bundle was replaced by
    // one with the debug identifier still reports release.
    if (debugIds.contains(*identifier))
        return appflavor_detail::isDebugConfigured() ? debug : release;
    if (internalIds.contains(*identifier))
        return internal;
    return test;
}

bool AppFlavor::isCurrent(std::initializer_list<AppFlavor> flavors)
{
    // Read once, so every comparison uses the same flavour even if the main bundle is replaced
    // meanwhile. An empty list gives false.
    const AppFlavor now = current();
    for (AppFlavor flavor : flavors) {
        if (flavor == now)
            return true;
    }
    return false;
}

// Release and iOS have no suffix; callers get none, not an empty text.
std::optional<QString> AppFlavor::suffix() const
{
    switch (m_value) {
    case debug:
    case internal:
    case test: return rawValue();
    default: return std::nullopt;
    }
}

QString AppFlavor::appIconName() const
{
    switch (m_value) {
    case debug: return QStringLiteral("AppIcon-Debug");
    case internal: return QStringLiteral("AppIcon-Internal");
    default: return QStringLiteral("AppIcon");
    }
}

namespace appflavor_detail {
// The tail follows the flavour's stem: internal with "-auto-on" gives
// "murvane-internal-logo-auto-on". Test and iOS share the release stem.
QString flavoredName(AppFlavor flavor, const QString &tail)
{
    switch (flavor) {
    case AppFlavor::debug: return QStringLiteral("murvane-debug-logo") + tail;
    case AppFlavor::internal: return QStringLiteral("murvane-internal-logo") + tail;
    default: return QStringLiteral("murvane-logo") + tail;
    }
}
} // namespace appflavor_detail

QString AppFlavor::logoName() const { return appflavor_detail::flavoredName(*this, {}); }
QString AppFlavor::autoRecordingLogoName() const { return appflavor_detail::flavoredName(*this, QStringLiteral("-auto-on")); }
QString AppFlavor::recordingLogoName() const { return appflavor_detail::flavoredName(*this, QStringLiteral("-recording-on")); }

// Spelled out because the debug group ends in "thedebug", which is not the raw value, so it cannot
// be built from suffix().
QString AppFlavor::appGroupIdentifier() const
{
    switch (m_value) {
    case debug: return QStringLiteral("group.recording.status.thedebug");
    case internal: return QStringLiteral("group.recording.status.internal");
    default: return QStringLiteral("group.recording.status");
    }
}

AppFlavor AppFlavor::decode(const json::Decoder &decoder)
{
    const QString raw = decoder.decode<QString>();
    const std::optional<AppFlavor> flavor = fromRaw(raw);
    // The dereference below relies on throwDataCorrupted leaving by exception; if it returned, an
    // empty optional would be read.
    if (!flavor)
        decoder.throwDataCorrupted(QStringLiteral("Cannot initialize AppFlavor from invalid String value %1").arg(raw));
    return *flavor;
}

// ---- AppSource -------------------------------------------------------------------------------------

const std::array<AppSource, 8> &AppSource::allCases()
{
    static const std::array<AppSource, 8> cases{ios, macos, macos_app, web, plugin, admin, system, unknown};
    return cases;
}

QString AppSource::rawValue() const
{
    switch (m_value) {
    case ios: return QStringLiteral("ios");
    case macos: return QStringLiteral("macos");
    case macos_app: return QStringLiteral("macos_app");
    case web: return QStringLiteral("web");
    case plugin: return QStringLiteral("plugin");
    case admin: return QStringLiteral("admin");
    case system: return QStringLiteral("system");
    case unknown: return QStringLiteral("unknown");
    }
    return {};
}

// Same search as AppFlavor::fromRaw: exact and case-sensitive, none for an unlisted text.
std::optional<AppSource> AppSource::fromRaw(const QString &raw)
{
    for (AppSource source : allCases()) {
        if (source.rawValue() == raw)
            return source;
    }
    return std::nullopt;
}

AppSource AppSource::current()
{
    switch (AppFlavor::current()) {
    case AppFlavor::iOS: return ios;
    // Only the exact identifier "ai.murvane.macos" is macos_app; its ".widget" variant is also a
    // release build but reports macos. A missing identifier compares unequal to the text and gives
    // macos as well.
    case AppFlavor::release: return Bundle::main().identifier() == QStringLiteral("ai.murvane.macos") ? macos_app : macos;
    default: return macos;
    }
}

// Sources that are not a user's device or browser (admin, system, unknown) have no name;
// iconName() leaves out the same ones, so the two are present or absent together.
std::optional<QString> AppSource::displayName() const
{
    switch (m_value) {
    case ios: return QStringLiteral("iPhone");
    case macos:
    case macos_app: return QStringLiteral("Mac");
    case web:
    case plugin: return QStringLiteral("Web");
    default: return std::nullopt;
    }
}

std::optional<QString> AppSource::iconName() const
{
    switch (m_value) {
    case ios: return QStringLiteral("iphone");
    case macos:
    case macos_app: return QStringLiteral("laptopcomputer");
    case web:
    case plugin: return QStringLiteral("globe");
    default: return std::nullopt;
    }
}

// Bundle::buildInfo() shows this for flavours without a label of their own. Sources not named here
// fall back to their raw value, so there is text for each enumerator.
QString AppSource::distributionLabel() const
{
    switch (m_value) {
    case ios: return QStringLiteral("appstore");
    // The desktop build (its stored source keeps its name): no store hands it out on Linux.
    case macos: return QStringLiteral("linux");
    case macos_app: return QString::fromUtf8(BuildConstants::webDomain);
    default: return rawValue();
    }
}

AppSource AppSource::decode(const json::Decoder &decoder)
{
    // The original text is not kept: "tablet" decodes as unknown and is encoded again as
    // "unknown".
    return fromRaw(decoder.decode<QString>()).value_or(unknown);
}

} // namespace murvane
