// Font presets.
#include "Murvane/Main/AppFontPresets.h"

#include <QFontDatabase>

namespace murvane::AppFontPresets {

QFont appPreset(QFont::Weight weight, FontDesign design, double size)
{
    return appFont(size, weight, design);
}

// Of the designs, only monospaced picks another family here; rounded gets the same general font as
// standard.
QFont systemPreset(double size, std::optional<QFont::Weight> weight, FontDesign design)
{
    QFont font = QFontDatabase::systemFont(design == FontDesign::monospaced ? QFontDatabase::FixedFont
                                                                              : QFontDatabase::GeneralFont);
    // Qt refuses a pixel size of zero or below, so 0.4, which rounds to 0, becomes 1; 12.5 becomes
    // 13.
    font.setPixelSize(qMax(1, qRound(size)));
    // Without a weight, as in system14, the system font keeps its own.
    if (weight)
        font.setWeight(*weight);
    return font;
}

// The header's list drives both declarations and these bodies, so a new row needs no edit here:
// app9Bold returns appPreset(QFont::Bold, FontDesign::standard, 9).
#define MURVANE_DEFINE_APP_FONT_PRESET(name, size, weight, design) \
    QFont name() { return appPreset(weight, design, size); }
MURVANE_APP_FONT_PRESETS(MURVANE_DEFINE_APP_FONT_PRESET)
#undef MURVANE_DEFINE_APP_FONT_PRESET

#define MURVANE_DEFINE_SYSTEM_FONT_PRESET(name, size, weight, design) \
    QFont name() { return systemPreset(size, weight, design); }
MURVANE_SYSTEM_FONT_PRESETS(MURVANE_DEFINE_SYSTEM_FONT_PRESET)
#undef MURVANE_DEFINE_SYSTEM_FONT_PRESET

QFont appRegular(double size)
{
    return appPreset(QFont::Normal, FontDesign::standard, size);
}

QFont appSemibold(double size)
{
    return appPreset(QFont::DemiBold, FontDesign::standard, size);
}

QFont lackRegular12()
{
    QFont font(QStringLiteral("Lack-Regular"));
    // Set directly rather than through appFont, so it stays at 12 pixels.
    font.setPixelSize(12);
    return font;
}

} // namespace murvane::AppFontPresets
