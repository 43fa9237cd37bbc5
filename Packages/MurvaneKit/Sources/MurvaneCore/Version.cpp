// Semantic versions.
#include "MurvaneCore/Version.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneCore/BuildConstants.h"
#include "MurvaneLog/Log.h"

namespace murvane {

namespace version_detail {
// Turns text into versions, orders them, and finds the version of a bundle. Parsing cuts the text
// into core, prerelease and metadata at the first dash and plus, and the strict digit helpers
// decide which pieces count as numbers. Ordering uses the signed helper to tell numeric prerelease
// identifiers from textual ones. Bundle lookup and JSON decoding both go through the same parser,
// but bundle lookup falls back to 0.0.0 where decoding reports corrupt data.
std::optional<qint64> coreNumber(QStringView piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    // The conversion below would also accept a sign or surrounding spaces, so the digits are
    // checked first.
    for (QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok);
    // Digits too large for 64 bits, such as 9223372036854775808, give nothing.
    return ok ? std::optional(value) : std::nullopt;
}

// A signed decimal that fits 64 bits: optional sign, then ASCII digits only.
std::optional<qint64> numericIdentifier(const QString &identifier)
{
    QStringView digits(identifier);
    // The sign is skipped only for the digit check; the conversion reads the whole identifier, so
    // "-5" gives -5 and a lone "-" gives nothing.
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = identifier.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}
} // namespace version_detail

Version::Version(qint64 major, qint64 minor, qint64 patch, QStringList prereleaseIdentifiers,
                 QStringList buildMetadataIdentifiers)
    : major(major)
    , minor(minor)
    , patch(patch)
    , prereleaseIdentifiers(std::move(prereleaseIdentifiers))
    , buildMetadataIdentifiers(std::move(buildMetadataIdentifiers))
{
    // Parsed numbers meet this, as core pieces can't carry a sign; callers passing numbers
    // directly must see to it themselves.
    Q_ASSERT(major >= 0 && minor >= 0 && patch >= 0);
}

std::optional<Version> Version::parse(const QString &text)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    qsizetype coreEnd = text.size();
    // The core ends at whichever mark comes first: "1.2.3-beta.4+77" has the core "1.2.3".
    if (dash >= 0)
        coreEnd = dash;
    if (plus >= 0 && plus < coreEnd)
        coreEnd = plus;
    const QStringView core = QStringView(text).left(coreEnd);

    // At most two splits: the third piece keeps any further dots.
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (int split = 0; split < 2; ++split) {
        const qsizetype dot = core.indexOf(QLatin1Char('.'), start);
        if (dot < 0)
            break;
        pieces.append(core.mid(start, dot - start));
        start = dot + 1;
    }
    pieces.append(core.mid(start));

    QList<qint64> numbers;
    for (QStringView piece : pieces) {
        if (auto number = version_detail::coreNumber(piece))
            numbers.append(*number);
    }
    if (numbers.size() < 2)
        return std::nullopt;

    QStringList prerelease;
    // A dash after the plus belongs to the metadata: "1.2.3+a-b" has no prerelease and the
    // metadata "a-b".
    if (dash >= 0 && (plus < 0 || dash < plus)) {
        const qsizetype end = plus >= 0 ? plus : text.size();
        prerelease = text.mid(dash + 1, end - dash - 1).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    }
    QStringList metadata;
    if (plus >= 0)
        metadata = text.mid(plus + 1).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // A missing patch counts as zero, so "1.2" is read as 1.2.0 and printed that way.
    return Version(numbers[0], numbers[1], numbers.size() > 2 ? numbers[2] : 0, prerelease, metadata);
}

QString Version::description() const
{
    QString text = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    if (!prereleaseIdentifiers.isEmpty())
        text += QLatin1Char('-') + prereleaseIdentifiers.join(QLatin1Char('.'));
    if (!buildMetadataIdentifiers.isEmpty())
        text += QLatin1Char('+') + buildMetadataIdentifiers.join(QLatin1Char('.'));
    return text;
}

bool operator<(const Version &lhs, const Version &rhs)
{
    if (lhs.major != rhs.major)
        return lhs.major < rhs.major;
    if (lhs.minor != rhs.minor)
        return lhs.minor < rhs.minor;
    if (lhs.patch != rhs.patch)
        return lhs.patch < rhs.patch;
    // With equal cores a release is never less, whether the other side is a release or a
    // prerelease. Build metadata plays no part in the order, though equality does compare it.
    if (lhs.prereleaseIdentifiers.isEmpty())
        return false;
    if (rhs.prereleaseIdentifiers.isEmpty())
        return true;
    const qsizetype count = std::min(lhs.prereleaseIdentifiers.size(), rhs.prereleaseIdentifiers.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString &left = lhs.prereleaseIdentifiers[i];
        const QString &right = rhs.prereleaseIdentifiers[i];
        if (left == right)
            continue;
        const auto leftNumber = version_detail::numericIdentifier(left);
        const auto rightNumber = version_detail::numericIdentifier(right);
        // Numbers compare by value, so "beta.2" comes before "beta.10".
        if (leftNumber && rightNumber)
            return *leftNumber < *rightNumber; // equal values that differ as text: neither is less
        // Compares by code point; UTF-16 order would put characters beyond U+FFFF before those
        // from U+E000 to U+FFFF.
        if (!leftNumber && !rightNumber)
            return left.toUcs4() < right.toUcs4();
        // A numeric identifier ranks below a textual one.
        return leftNumber.has_value();
    }
    // When all shared identifiers match, the shorter list is less: "alpha" comes before "alpha.1".
    return lhs.prereleaseIdentifiers.size() < rhs.prereleaseIdentifiers.size();
}

Version Version::current()
{
    return fromBundle(Bundle::main());
}

Version Version::fromBundle(const Bundle &bundle)
{
    if (const auto text = bundle.fullVersionString()) {
        // Text that doesn't parse is treated like missing text and falls through to the next
        // source.
        if (auto version = parse(*text))
            return *version;
    }
    if (AppFlavor::current() == AppFlavor::test) {
        if (auto version = projectFileVersion())
            return *version;
    }
    // A build always carries its version; without one the build itself is broken.
    Log::error(Log::message("Cannot read version for bundle"), {.submit = true});
    return Version(0, 0, 0);
}

std::optional<Version> Version::projectFileVersion()
{
    return parse(QString::fromUtf8(BuildConstants::version));
}

Version Version::decode(const json::Decoder &decoder)
{
    const auto version = parse(decoder.decode<QString>());
    // The dereference below relies on this call leaving by exception.
    if (!version)
        decoder.throwDataCorrupted(QStringLiteral("Invalid semantic version"));
    return *version;
}

std::optional<Version> shortSemanticVersion(const Bundle &bundle)
{
    const auto text = bundle.shortVersion();
    return text ? Version::parse(*text) : std::nullopt;
}

} // namespace murvane
