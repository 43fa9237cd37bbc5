// String styles.
#include "MurvaneStringStyle.h"

#include "ControlStyle.h"

#include <QFontMetricsF>

namespace murvane {

// Keeps plain Qt formats beside optional theme settings and joins them when attributes() is
// called. That call copies the plain formats, lays the theme colours over them and lets
// applyFontStyle write font, spacing and line height last, so a resolved theme setting wins over a
// plain one. The letter spacing, link and tooltip accessors work on the stored character format
// alone and don't see what the theme would supply. merge() stacks other styles on this one without
// resolving anything, so the result still follows later theme changes.
MurvaneStringStyle::MurvaneStringStyle(QTextCharFormat stringAttributes, QTextBlockFormat paragraphStyle)
    : stringAttributes(std::move(stringAttributes)), paragraphStyle(std::move(paragraphStyle))
{
}

MurvaneStringStyle MurvaneStringStyle::fromControlStyle(const ControlStyle &style)
{
    MurvaneStringStyle result;
    result.foregroundColorName = style.colorName;
    // The spec starts with empty traits, and the background and underline colours stay unset.
    result.fontStyleSpec = ThemeFontSpec{style.fontStyleName, {}};
    return result;
}

std::optional<ThemeFontStyleName> MurvaneStringStyle::fontStyleName() const
{
    return fontStyleSpec ? std::optional(fontStyleSpec->styleName) : std::nullopt;
}

// An absent name drops the whole spec, traits included, so setting a name afterwards starts from
// default traits. Changing from one name to another carries the traits over.
void MurvaneStringStyle::setFontStyleName(const std::optional<ThemeFontStyleName> &name)
{
    if (!name) {
        fontStyleSpec.reset();
        return;
    }
    fontStyleSpec = ThemeFontSpec{*name, fontStyleSpec ? fontStyleSpec->traits : ThemeFontTraits()};
}

std::optional<double> MurvaneStringStyle::letterSpacing() const
{
    if (!stringAttributes.hasProperty(QTextFormat::FontLetterSpacing))
        return std::nullopt;
    return stringAttributes.fontLetterSpacing();
}

// A spacing set here shows up in attributes() as long as no font style resolves: applyFontStyle
// replaces it with the style's spacing, or clears it when the style has none.
void MurvaneStringStyle::setLetterSpacing(std::optional<double> spacing)
{
    if (!spacing) {
        // Both keys must go. letterSpacing() tests the first, and a leftover type would still be
        // copied into other styles by merge().
        stringAttributes.clearProperty(QTextFormat::FontLetterSpacing);
        stringAttributes.clearProperty(QTextFormat::FontLetterSpacingType);
        return;
    }
    stringAttributes.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    stringAttributes.setFontLetterSpacing(*spacing);
}

std::optional<QUrl> MurvaneStringStyle::link() const
{
    if (!stringAttributes.isAnchor())
        return std::nullopt;
    return QUrl(stringAttributes.anchorHref());
}

// Removing a link stores the anchor flag as false rather than dropping the key. Merging such a
// style over a linked one therefore turns the link off, while a style whose link was never set
// leaves it alone.
void MurvaneStringStyle::setLink(const std::optional<QUrl> &link)
{
    stringAttributes.setAnchor(link.has_value());
    if (link)
        stringAttributes.setAnchorHref(link->toString(QUrl::FullyEncoded));
    else
        stringAttributes.clearProperty(QTextFormat::AnchorHref);
}

std::optional<QString> MurvaneStringStyle::tooltip() const
{
    if (!stringAttributes.hasProperty(TooltipProperty))
        return std::nullopt;
    return stringAttributes.stringProperty(TooltipProperty);
}

// Unlike the link, a removed tooltip leaves no key behind, so merging this style over another
// keeps the other's tooltip.
void MurvaneStringStyle::setTooltip(const std::optional<QString> &tooltip)
{
    if (tooltip)
        stringAttributes.setProperty(TooltipProperty, *tooltip);
    else
        stringAttributes.clearProperty(TooltipProperty);
}

// The caller must have checked that fontStyleSpec is set, because it is dereferenced at once. If
// the theme doesn't know the style, both formats stay as they came in.
void MurvaneStringStyle::applyFontStyle(QTextCharFormat &character, QTextBlockFormat &paragraph) const
{
    const auto style = Theme::current().fontStyle(fontStyleSpec->styleName);
    if (!style)
        return;
    const TextSize size = isFontSizeAware ? TextSizeSetting::current() : TextSize::medium;
    auto applyLetterSpacing = [&] {
        if (style->letterSpacing) {
            character.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            character.setFontLetterSpacing(style->letterSpacing->value(size));
        } else {
            character.clearProperty(QTextFormat::FontLetterSpacing);
            character.clearProperty(QTextFormat::FontLetterSpacingType);
        }
    };
    // Done before the font lookup so that the style's spacing applies even when no font is found
    // and the method returns early.
    applyLetterSpacing();
    const auto font = style->font(size, fontStyleSpec->traits);
    if (!font)
        return;
    character.setFont(*font);
    character.setProperty(QTextFormat::FontPixelSize, font->pixelSize());
    applyLetterSpacing(); // setting the font resets the spacing
    if (style->lineHeight) {
        const QFontMetricsF metrics(*font);
        const double wanted = style->lineHeight->value(size);
        const double natural = metrics.lineSpacing();
        // Half the extra height goes to the baseline offset. With a wanted height of 24 and a
        // natural one of 20 the offset is 2, and an ascent of 16 puts the first baseline at 18. A
        // wanted height below the natural one gives a negative offset.
        const double offset = (wanted - natural) * 0.5;
        character.setProperty(BaselineOffsetProperty, offset);
        character.setProperty(FirstBaselineOffsetFromTopProperty, offset + metrics.ascent());
        // Qt takes a percentage here, not a height: the same numbers give 24 / (20 + 2) * 100,
        // about 109.
        paragraph.setLineHeight(wanted / (natural + offset) * 100.0, QTextBlockFormat::ProportionalHeight);
    }
}

MurvaneStringStyle::Attributes MurvaneStringStyle::attributes() const
{
    Attributes result{stringAttributes, paragraphStyle};
    const Theme &theme = Theme::current();
    if (foregroundColorName)
        result.character.setForeground(theme.color(*foregroundColorName).wrappedColor());
    if (backgroundColorName)
        result.character.setBackground(theme.color(*backgroundColorName).wrappedColor());
    // This sets the colour alone; whether and how the text is underlined has to come from
    // stringAttributes.
    if (underlineColorName)
        result.character.setUnderlineColor(theme.color(*underlineColorName).wrappedColor());
    if (fontStyleSpec)
        applyFontStyle(result.character, result.paragraph);
    return result;
}

// Feeding a style its own attributes() freezes the present look: the resolved colours and font
// become plain settings that no longer follow the theme. isFontSizeAware is left as it was.
void MurvaneStringStyle::setAttributes(const Attributes &attributes)
{
    stringAttributes = attributes.character;
    paragraphStyle = attributes.paragraph;
    foregroundColorName.reset();
    backgroundColorName.reset();
    underlineColorName.reset();
    fontStyleSpec.reset();
}

// The change works on a copy, so this style stays as it is. An empty function throws when called.
MurvaneStringStyle MurvaneStringStyle::with(const std::function<void(MurvaneStringStyle &)> &change) const
{
    MurvaneStringStyle copy = *this;
    change(copy);
    return copy;
}

MurvaneStringStyle MurvaneStringStyle::merging(const QList<MurvaneStringStyle> &styles) const
{
    MurvaneStringStyle result = *this;
    result.merge(styles);
    return result;
}

void MurvaneStringStyle::merge(const QList<MurvaneStringStyle> &styles)
{
    for (const MurvaneStringStyle &style : styles) {
        stringAttributes.merge(style.stringAttributes);
        // Taken even if that style never touched its paragraph format, in which case earlier
        // paragraph settings fall back to defaults.
        paragraphStyle = style.paragraphStyle;
        if (style.foregroundColorName)
            foregroundColorName = style.foregroundColorName;
        if (style.backgroundColorName)
            backgroundColorName = style.backgroundColorName;
        if (style.underlineColorName)
            underlineColorName = style.underlineColorName;
        // The spec is replaced as a unit, so the traits of the earlier spec are not combined with
        // the new ones.
        if (style.fontStyleSpec)
            fontStyleSpec = style.fontStyleSpec;
    }
}

} // namespace murvane
