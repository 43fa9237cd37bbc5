// The palette picker: browsing either half of the catalogue, and what a card changes.
#include "SettingsTestSupport.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Settings/PalettePicker.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QTest>

namespace murvane::test {
namespace {

using namespace Settings;

class PalettePickerTest : public SettingsTest
{
protected:
    // The palette ids in the order the cards are shown, with a star after the selected one, so a
    // single comparison checks content, order and selection.
    QStringList ids(const PalettePickerView &picker) const
    {
        QStringList found;
        for (PalettePreviewCard *card : picker.cards())
            found.append(card->palette().id + (card->isSelected() ? QStringLiteral("*") : QString()));
        return found;
    }
};

TEST_F(PalettePickerTest, BrowsingTheOtherHalfChangesNothingAndACardForcesItsAppearance)
{
    // Set before the picker is built, so that it opens on the dark half.
    ThemeManager::apply(ThemeManager::AppearanceMode::dark);
    PalettePickerView picker;
    picker.resize(560, 200);
    picker.show();
    EXPECT_EQ(picker.effectiveAppearance(), ColorPalette::Appearance::dark);
    EXPECT_EQ(ids(picker), (QStringList{"graphite*", "basalt", "umber", "onyx"}));
    renderWidget(picker, QStringLiteral("settings-palette-picker-dark"));

    // Read before the click; an unchanged version afterwards shows that browsing wrote nothing to
    // the store.
    const int versionBefore = PaletteStore::shared().version();
    const QString light = localized(QStringLiteral("settings.category.appearance.theme_light"));
    QAbstractButton *lightSegment = nullptr;
    for (QAbstractButton *button : picker.findChildren<QAbstractButton *>())
        if (button->accessibleName() == light)
            lightSegment = button;
    ASSERT_NE(lightSegment, nullptr) << "a segment named " << light.toStdString();
    QTest::mouseClick(lightSegment, Qt::LeftButton);
    // Paper is starred although the app is still dark: each half keeps its own selection.
    EXPECT_EQ(ids(picker), (QStringList{"paper*", "limestone", "vellum", "alabaster"}));
    EXPECT_EQ(PaletteStore::shared().version(), versionBefore);
    EXPECT_EQ(ThemeAppearanceStore::shared().mode(), ThemeManager::AppearanceMode::dark);

    // Index 2 is vellum in the order just checked. This one click both selects the palette and
    // switches the mode from dark to light.
    QTest::mouseClick(picker.cards().at(2), Qt::LeftButton);
    EXPECT_EQ(PaletteStore::shared().selectedLightPaletteId(), QStringLiteral("vellum"));
    EXPECT_EQ(ThemeAppearanceStore::shared().mode(), ThemeManager::AppearanceMode::light) << "its appearance is forced";
    const QList<QVariantMap> changed = configuration(QStringLiteral("Palette Changed"));
    ASSERT_EQ(changed.size(), 1);
    // The metadata joins the half and the palette id with a colon.
    EXPECT_EQ(changed.first().value(QStringLiteral("metadata")), QStringLiteral("light:vellum"));
    EXPECT_EQ(ids(picker), (QStringList{"paper", "limestone", "vellum*", "alabaster"}));
    renderWidget(picker, QStringLiteral("settings-palette-picker-light"));

    // A card of the appearance already shown: selection and event, no second switch of the mode.
    const qsizetype themeEvents = configuration(QStringLiteral("Theme Changed")).size();
    // Index 0 is paper, so the selection moves back from vellum while the mode is already light.
    QTest::mouseClick(picker.cards().at(0), Qt::LeftButton);
    EXPECT_EQ(PaletteStore::shared().selectedLightPaletteId(), QStringLiteral("paper"));
    EXPECT_EQ(configuration(QStringLiteral("Theme Changed")).size(), themeEvents);
    EXPECT_EQ(configuration(QStringLiteral("Palette Changed")).size(), 2);
}

// Choosing the other half eases the segments' choice over from one to the other and fades its cards
// in, ease-in-out over 0.2 s on the test clock; under reduced motion both are there at once.
TEST_F(PalettePickerTest, SwitchingHalvesEasesTheSegmentsAndFadesTheCardsIn)
{
    ThemeManager::apply(ThemeManager::AppearanceMode::dark);
    PalettePickerView picker;
    picker.resize(560, 200);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker, test::kHangGuardMs));
    // The share runs from 0, the dark segment chosen, to 1, the light one.
    ASSERT_EQ(picker.lightSegmentShare(), 0) << "the dark half is browsed in the dark appearance";
    const double half = PalettePickerView::switchSeconds / 2;
    // One extra frame carries the clock past the end: 0.1 + 0.1 + 0.017 s is more than the 0.2 s
    // of the switch, so the last step is surely taken.
    const double frame = 1.0 / 60;

    picker.setPreviewAppearance(ColorPalette::Appearance::light);
    // The cards are swapped before the clock moves; only their opacity and the segments' choice
    // take time.
    EXPECT_EQ(ids(picker), (QStringList{"paper*", "limestone", "vellum", "alabaster"}))
            << "the light cards come at once";
    EXPECT_EQ(Motion::opacity(picker.cards().first()), 0) << "and start unseen";
    // The animation follows the test clock, so half-way does not depend on how fast the machine
    // is. The checks ask only for values strictly between the ends, not for a point on the curve.
    scheduler.advance(half);
    EXPECT_GT(picker.lightSegmentShare(), 0);
    EXPECT_LT(picker.lightSegmentShare(), 1) << "half-way the choice is between the segments";
    EXPECT_GT(Motion::opacity(picker.cards().first()), 0);
    EXPECT_LT(Motion::opacity(picker.cards().first()), 1) << "half-way the cards are faint";
    QCoreApplication::processEvents();
    renderWidget(picker, QStringLiteral("settings-palette-picker-switching"));
    scheduler.advance(half + frame);
    EXPECT_EQ(picker.lightSegmentShare(), 1);
    for (PalettePreviewCard *card : picker.cards())
        EXPECT_EQ(Motion::opacity(card), 1) << card->palette().id.toStdString() << " did not fade in fully";

    // The clock is not advanced after this call, so a fade started again would show as opacity 0.
    picker.setPreviewAppearance(ColorPalette::Appearance::light);
    EXPECT_EQ(Motion::opacity(picker.cards().first()), 1) << "the half already browsed does not fade again";

    // The provider is global. It is replaced just for the one switch and reset before the checks,
    // so that a failing check cannot leave reduced motion on for later tests.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    picker.setPreviewAppearance(ColorPalette::Appearance::dark);
    WindowAdditions::setReducedMotionProvider(nullptr);
    // No advance() comes between the switch and these checks, so the end values must already be
    // set by the call itself.
    EXPECT_EQ(picker.lightSegmentShare(), 0) << "under reduced motion the choice moves at once";
    EXPECT_EQ(Motion::opacity(picker.cards().first()), 1) << "and the cards are there at once";
}

} // namespace
} // namespace murvane::test
