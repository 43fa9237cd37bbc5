// Font presets: the interface presets follow the text size, the system presets keep their size.
#include "Murvane/Main/AppFontPresets.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/TextSize.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace murvane;

namespace {

// Calls each preset's font function and compares the pixel size and weight with the values in the
// preset lists. The row tables are expanded from the lists' own macros, so a preset added there is
// tested without a change here. FontPresetsTextSize sets the text size for one pass of the loop,
// and both tables are read while it is in scope.
struct FontPresetRow {
    const char *name;
    QFont (*font)();
    double size;
    // Empty for a system preset that names no weight; its weight check is then skipped.
    std::optional<QFont::Weight> weight;
};

const QList<FontPresetRow> &fontPresetAppRows()
{
// The list macro calls this once per preset: the name becomes both the label in failure messages
// and the function's address, while design is dropped because nothing here checks it.
#define MURVANE_APP_ROW(name, size, weight, design) FontPresetRow{#name, &AppFontPresets::name, size, weight},
    static const QList<FontPresetRow> rows{MURVANE_APP_FONT_PRESETS(MURVANE_APP_ROW)};
#undef MURVANE_APP_ROW
    return rows;
}

const QList<FontPresetRow> &fontPresetSystemRows()
{
#define MURVANE_SYSTEM_ROW(name, size, weight, design) FontPresetRow{#name, &AppFontPresets::name, size, weight},
    static const QList<FontPresetRow> rows{MURVANE_SYSTEM_FONT_PRESETS(MURVANE_SYSTEM_ROW)};
#undef MURVANE_SYSTEM_ROW
    return rows;
}

// Holds a text size preference for one scope. The font caches are cleared on entry and on exit,
// since a font cached under one size would otherwise be returned under the next.
class FontPresetsTextSize
{
public:
    explicit FontPresetsTextSize(const QString &size)
    {
        PreferencesStore::standard().setValue(TextSizeSetting::preferenceKey, size);
        FontStore::resetCaches();
    }
    ~FontPresetsTextSize()
    {
        PreferencesStore::standard().removeValue(TextSizeSetting::preferenceKey);
        FontStore::resetCaches();
    }
};

} // namespace

TEST(AppFontPresets, InterfacePresetsFollowTheTextSize)
{
    const struct {
        QString size;
        double scale;
    } sizes[] = {{"small", 0.85}, {"medium", 1.0}, {"large", 1.15}};
    for (const auto &textSize : sizes) {
        FontPresetsTextSize chosen(textSize.size);
        for (const FontPresetRow &row : fontPresetAppRows()) {
            const QFont font = row.font();
            // Sizes are rounded, not cut off: 13 at 1.15 is 14.95 and gives 15.
            EXPECT_EQ(font.pixelSize(), int(std::round(row.size * textSize.scale))) << row.name << " " << textSize.size.toStdString();
            EXPECT_EQ(font.weight(), *row.weight) << row.name;
        }
        EXPECT_EQ(AppFontPresets::appRegular(40).pixelSize(), int(std::round(40 * textSize.scale)));
        EXPECT_EQ(AppFontPresets::appSemibold(40).weight(), QFont::DemiBold);
        // The system presets and the typeface keep their sizes whatever the preference.
        for (const FontPresetRow &row : fontPresetSystemRows()) {
            const QFont font = row.font();
            EXPECT_EQ(font.pixelSize(), int(row.size)) << row.name;
            if (row.weight) {
                EXPECT_EQ(font.weight(), *row.weight) << row.name;
            }
        }
        EXPECT_EQ(AppFontPresets::lackRegular12().pixelSize(), 12);
    }
}
