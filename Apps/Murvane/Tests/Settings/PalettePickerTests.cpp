// The palette picker: browsing either half of the catalogue, and what a card changes.
#include "SettingsTestSupport.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Settings/PalettePicker.h"

#include <QTest>

namespace murvane::test {
namespace {

using namespace Settings;

class PalettePickerTest : public SettingsTest
{
protected:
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
    ThemeManager::apply(ThemeManager::AppearanceMode::dark);
    PalettePickerView picker;
    picker.resize(560, 200);
    picker.show();
    EXPECT_EQ(picker.effectiveAppearance(), ColorPalette::Appearance::dark);
    EXPECT_EQ(ids(picker), (QStringList{"graphite*", "basalt", "umber", "onyx"}));
    renderWidget(picker, QStringLiteral("settings-palette-picker-dark"));

    const int versionBefore = PaletteStore::shared().version();
    const QString light = localized(QStringLiteral("settings.category.appearance.theme_light"));
    QAbstractButton *lightSegment = nullptr;
    for (QAbstractButton *button : picker.findChildren<QAbstractButton *>())
        if (button->accessibleName() == light)
            lightSegment = button;
    ASSERT_NE(lightSegment, nullptr) << "a segment named " << light.toStdString();
    QTest::mouseClick(lightSegment, Qt::LeftButton);
    EXPECT_EQ(ids(picker), (QStringList{"paper*", "limestone", "vellum", "alabaster"}));
    EXPECT_EQ(PaletteStore::shared().version(), versionBefore);
    EXPECT_EQ(ThemeAppearanceStore::shared().mode(), ThemeManager::AppearanceMode::dark);

    QTest::mouseClick(picker.cards().at(2), Qt::LeftButton);
    EXPECT_EQ(PaletteStore::shared().selectedLightPaletteId(), QStringLiteral("vellum"));
    EXPECT_EQ(ThemeAppearanceStore::shared().mode(), ThemeManager::AppearanceMode::light) << "its appearance is forced";
    const QList<QVariantMap> changed = configuration(QStringLiteral("Palette Changed"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().value(QStringLiteral("metadata")), QStringLiteral("light:vellum"));
    EXPECT_EQ(ids(picker), (QStringList{"paper", "limestone", "vellum*", "alabaster"}));
    renderWidget(picker, QStringLiteral("settings-palette-picker-light"));

    // A card of the appearance already shown: selection and event, no second switch of the mode.
    const qsizetype themeEvents = configuration(QStringLiteral("Theme Changed")).size();
    QTest::mouseClick(picker.cards().at(0), Qt::LeftButton);
    EXPECT_EQ(PaletteStore::shared().selectedLightPaletteId(), QStringLiteral("paper"));
    EXPECT_EQ(configuration(QStringLiteral("Theme Changed")).size(), themeEvents);
    EXPECT_EQ(configuration(QStringLiteral("Palette Changed")).size(), 2);
}

} // namespace
} // namespace murvane::test
