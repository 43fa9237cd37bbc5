// String styles: plain settings, theme colour names and font styles resolved when produced.
#include "UiTestFixture.h"

#include "MurvaneUI/ControlStyle.h"
#include "MurvaneUI/MurvaneStringStyle.h"

#include <QFontMetricsF>

using namespace murvane;
using namespace murvane::test;

using StringStyle = UiTest;

TEST_F(StringStyle, PlainSettingsAndCopies)
{
    MurvaneStringStyle style;
    EXPECT_EQ(style.attributes().character, QTextCharFormat());
    EXPECT_EQ(style.attributes().paragraph, QTextBlockFormat());

    style.setLetterSpacing(1.5);
    style.setTooltip(QStringLiteral("Hint"));
    EXPECT_EQ(style.letterSpacing(), 1.5);
    EXPECT_DOUBLE_EQ(style.attributes().character.fontLetterSpacing(), 1.5);
    // Clearing has to remove the property itself: hasProperty would still be true for an empty
    // text.
    style.setTooltip(std::nullopt);
    EXPECT_FALSE(style.attributes().character.hasProperty(MurvaneStringStyle::TooltipProperty));

    // The function changes a copy, which with() returns; the style it is called on keeps its empty
    // paragraph format.
    const MurvaneStringStyle copy = style.with([](MurvaneStringStyle &s) { s.paragraphStyle.setLineHeight(5, QTextBlockFormat::FixedHeight); });
    EXPECT_EQ(style.paragraphStyle, QTextBlockFormat());
    EXPECT_NE(copy.paragraphStyle, QTextBlockFormat());

    MurvaneStringStyle a, b;
    a.setLetterSpacing(1);
    a.paragraphStyle.setAlignment(Qt::AlignRight);
    b.setLetterSpacing(2);
    // Where both styles set something, the one merged in wins, so the spacing is 2.
    const MurvaneStringStyle merged = a.merging({b});
    EXPECT_EQ(merged.letterSpacing(), 2);
    EXPECT_EQ(merged.paragraphStyle, QTextBlockFormat()); // b's paragraph style replaces a's whole
}

TEST_F(StringStyle, ThemeSettingsResolveWhenProduced)
{
    appearance.setDark(true);
    Theme::current();
    MurvaneStringStyle style;
    // The style keeps the colour's name, so one object gives a different colour after the
    // appearance changes, without being touched.
    style.foregroundColorName = Theme::ColorName::brand;
    EXPECT_EQ(hexOf(style.attributes().character.foreground().color()), "#FFFF6363");
    appearance.setDark(false);
    EXPECT_EQ(hexOf(style.attributes().character.foreground().color()), "#FFE91F1F");

    style.fontStyleSpec = ThemeFontSpec{Theme::FontStyle::Name::regularText, ThemeFontTraits(ThemeFontTrait::italic)};
    // Only the name is replaced and the italic trait survives; clearing the name drops the whole
    // spec, traits included.
    style.setFontStyleName(Theme::FontStyle::Name::mediumText);
    EXPECT_EQ(style.fontStyleSpec->traits, ThemeFontTraits(ThemeFontTrait::italic));
    style.setFontStyleName(std::nullopt);
    EXPECT_FALSE(style.fontStyleSpec);

    // A control style's string style follows the text size; one that is not size-aware stays medium.
    MurvaneStringStyle secondary = ControlStyle::regularTextSecondary().stringStyle();
    // Changed after the style was made, to show that the size is read when the attributes are
    // produced.
    TextSizeSetting::setCurrent(TextSize::large);
    EXPECT_EQ(secondary.attributes().character.font().pixelSize(), 15);
    secondary.isFontSizeAware = false;
    const auto attributes = secondary.attributes();
    const QFont font = attributes.character.font();
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_DOUBLE_EQ(attributes.character.fontLetterSpacing(), 0.1);
    // Line height 18 over the font's own line height L: offset (18 - L) / 2, multiple 18 / (L + offset).
    const double natural = QFontMetricsF(font).lineSpacing();
    const double offset = (18 - natural) / 2;
    EXPECT_NEAR(attributes.character.doubleProperty(MurvaneStringStyle::BaselineOffsetProperty), offset, 1e-9);
    EXPECT_NEAR(attributes.paragraph.lineHeight(), 18 / (natural + offset) * 100, 1e-9);

    // A style no theme defines leaves the settings as they are.
    MurvaneStringStyle unknown;
    unknown.fontStyleSpec = ThemeFontSpec{{"noSuchStyle"}, {}};
    // The spacing set by hand must come through even though the font style cannot be found.
    unknown.setLetterSpacing(3);
    EXPECT_DOUBLE_EQ(unknown.attributes().character.fontLetterSpacing(), 3);
}

TEST_F(StringStyle, IconSizesFollowTheTextSize)
{
    EXPECT_EQ(IconSizingStyle::small12.current(), 16);
    TextSizeSetting::setCurrent(TextSize::large);
    EXPECT_EQ(IconSizingStyle::small12.current(), 18);
    EXPECT_EQ(IconSizingStyle::small12.currentSize(), QSizeF(18, 18));
    // The size is asked for by name here, so the current setting, still large, has no part in it.
    EXPECT_EQ(IconSizingStyle::fixedLarge20.size(TextSize::small), 16);
}

TEST(BlurMaterialStyle, ReducedTransparencyVariantsApplyOnlyToTheirAppearance)
{
    // The first argument of material() chooses between 1 and 2, and the second asks for the
    // reduced variant of that choice. For 2 there is one, 3; for 1 it is left empty, so 1 itself
    // is used and not the other side's 3.
    const Theme::BlurMaterialStyle style{1, 2, std::nullopt, 3};
    EXPECT_EQ(style.material(true, false), 2);
    EXPECT_EQ(style.material(true, true), 3);
    EXPECT_EQ(style.material(false, true), 1);
    EXPECT_EQ(style.material(false, false), 1);
}
