// Font styles and the fonts they give.
#include "Theme+Fonts.h"

#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QJsonObject>

#include <mutex>

namespace murvane {

// Defines the style names from the header's macro list, maps weights to words and to Qt weights,
// and turns a style record into a QFont. ThemeFontStyle::font() brings these together: it reads
// weight and size for the text size, checks the family through ThemeFonts and logs what the
// machine cannot supply. An empty result is for the caller to replace, for which fallbackFont()
// exists. Family lookups are cached in a hash behind a mutex.
#define MURVANE_DEFINE_FONT_STYLE_NAME(name) const ThemeFontStyleName ThemeFontStyleName::name{QStringLiteral(#name)};
// Each raw value is the identifier itself, so mono gets "mono". Renaming an entry also changes
// what encode() writes.
MURVANE_FONT_STYLE_NAMES(MURVANE_DEFINE_FONT_STYLE_NAME)
#undef MURVANE_DEFINE_FONT_STYLE_NAME

ThemeFontStyleName ThemeFontStyleName::decode(const json::Decoder &decoder)
{
    return {decoder.required<QString>(QStringLiteral("rawValue"))};
}

QJsonValue ThemeFontStyleName::encode() const
{
    return QJsonObject{{QStringLiteral("rawValue"), rawValue}};
}

// Returns a reference to a mutable static: assigning through it points the name at another style
// for later readers. It starts as a copy of the fixed name.
ThemeFontStyleName &ThemeFontStyleName::variableFixedMediumTextSmall()
{
    static ThemeFontStyleName name = fixedMediumTextSmall;
    return name;
}

ThemeFontStyleName &ThemeFontStyleName::variableFixedRegularTextSmall()
{
    static ThemeFontStyleName name = fixedRegularTextSmall;
    return name;
}

ThemeFontStyleName &ThemeFontStyleName::variableFixedRegularText()
{
    static ThemeFontStyleName name = fixedRegularText;
    return name;
}

const QList<ThemeFontStyleName> &ThemeFontStyleName::catalog()
{
    // The 45 table names less eight (the body, callout, fixed, HUD title and preferences ones)
    // plus the three variable names make 40. The variable names are copied here, so the list holds
    // what they pointed at on the first call.
    static const QList<ThemeFontStyleName> names{
        title1Emphasized, headingMedium, title2Regular, title2Medium, regularText, regularTextSmall,
        mediumText, mediumTextSmall, title3Emphasized, semiboldTextSmall, semiboldTextTiny, regularInputText,
        mono, monoSmall, inlineMono, tooltipText, listViewText, listViewGroupTitle, listViewGroupTitleSecondary,
        listViewGroupTitleSmall, hotkeyText, commandPaletteListText, navigationBarText, tabText, formLabel,
        formDescription, formDescriptionLink, tokenText, iconText, richTextHeading1, richTextHeading2,
        richTextHeading3, richTextPrimaryText, richTextQuoteText, variableFixedMediumTextSmall(),
        variableFixedRegularTextSmall(), variableFixedRegularText(), markdownSyntaxHeading, markdownSyntaxText,
        markdownSyntaxCode,
    };
    return names;
}

QString rawValue(ThemeFontWeight weight)
{
    switch (weight) {
    case ThemeFontWeight::medium:
        return QStringLiteral("medium");
    case ThemeFontWeight::semibold:
        return QStringLiteral("semibold");
    case ThemeFontWeight::bold:
        return QStringLiteral("bold");
    case ThemeFontWeight::regular:
        break;
    }
    return QStringLiteral("regular");
}

std::optional<ThemeFontWeight> fontWeightFromRaw(const QString &raw)
{
    // A weight missing from this list could be written by rawValue() but not read back. The match
    // is case-sensitive: "Bold" gives nothing.
    for (auto weight : {ThemeFontWeight::regular, ThemeFontWeight::medium, ThemeFontWeight::semibold,
                        ThemeFontWeight::bold}) {
        if (rawValue(weight) == raw)
            return weight;
    }
    return std::nullopt;
}

QFont::Weight qtFontWeight(ThemeFontWeight weight)
{
    switch (weight) {
    case ThemeFontWeight::medium:
        return QFont::Medium;
    case ThemeFontWeight::semibold:
        return QFont::DemiBold;
    case ThemeFontWeight::bold:
        return QFont::Bold;
    case ThemeFontWeight::regular:
        break;
    }
    return QFont::Normal;
}

QString ThemeFontSpec::description() const
{
    QStringList traitNames;
    if (traits & ThemeFontTrait::bold)
        traitNames << QStringLiteral("bold");
    if (traits & ThemeFontTrait::italic)
        traitNames << QStringLiteral("italic");
    // With no traits the text ends in "traits: []".
    return QStringLiteral("Spec(styleName: \"%1\", traits: [%2])").arg(styleName.rawValue, traitNames.join(u", "));
}

namespace ThemeFonts {

const QFont &fallbackFont()
{
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPixelSize(48);
        f.setWeight(QFont::Bold);
        return f;
    }();
    return font;
}

QString systemFamily()
{
    // The family the system font really resolves to ("Sans Serif" is only an alias); asked once.
    static const QString family = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    return family;
}

bool isFamilyAvailable(const QString &family)
{
    // Each family is looked up once per process.
    static std::mutex mutex;
    static QHash<QString, bool> known;
    std::lock_guard lock(mutex);
    auto it = known.constFind(family);
    // The database is listed only for a family not asked about before, so a font installed later
    // goes unseen for a name already in the hash.
    if (it == known.constEnd())
        it = known.insert(family, QFontDatabase::families().contains(family));
    return *it;
}

} // namespace ThemeFonts

// The QFont carries family, size, weight and slant; line height and letter spacing stay in the
// style record.
std::optional<QFont> ThemeFontStyle::font(TextSize size, ThemeFontTraits traits) const
{
    const ThemeFontWeight weight = fontWeight.value(size);
    // The bold trait overrides the style's weight: a semibold heading with the trait asks for
    // QFont::Bold.
    const bool wantsBold = traits.testFlag(ThemeFontTrait::bold) || weight == ThemeFontWeight::bold;
    const bool wantsItalic = isItalic || traits.testFlag(ThemeFontTrait::italic);
    const QString family = fontFamily.value_or(ThemeFonts::systemFamily());

    if (family.isEmpty() || !ThemeFonts::isFamilyAvailable(family)) {
        Log::error(Log::message("Font is not available '", fontFamily.value_or(QStringLiteral("nil")), "'"),
                   {.domain = Log::Domain::ui});
        return std::nullopt;
    }

    // Sizes are in device-independent pixels, as the points of the design are.
    QFont font(family);
    // Qt rejects a pixel size of zero or less, so a size that rounds to 0 becomes 1.
    font.setPixelSize(qMax(1, qRound(fontSize.value(size))));
    font.setWeight(wantsBold ? QFont::Bold : qtFontWeight(weight));
    font.setItalic(wantsItalic);

    // QFontInfo describes the face actually matched, not the one requested. A semibold face is
    // accepted as bold, and an oblique one as italic.
    const QFontInfo info(font);
    if ((wantsBold && info.weight() < QFont::DemiBold) || (wantsItalic && info.style() == QFont::StyleNormal)) {
        QStringList description{fontFamily.value_or(QStringLiteral("-"))};
        if (wantsBold)
            description << QStringLiteral("Bold");
        if (wantsItalic)
            description << QStringLiteral("Italic");
        Log::error(Log::message(u"\u2018" + description.join(u' ') + u"\u2019 is not available"),
                   {.domain = Log::Domain::ui});
    }
    return font;
}

} // namespace murvane
