// The named text fonts of the application's views. The app* presets are the interface font: they
// follow the user's font family and text size; the system* presets are the system font at a fixed
// size; lackRegular12 is the "Lack-Regular" typeface (the platform's default font where it is not
// installed). Built on each call, never cached, so a changed preference shows at once.
#pragma once

#include "MurvaneUI/FontStore.h"

#include <QFont>

#include <optional>

namespace murvane::AppFontPresets {

// The interface font of a weight, design and size.
QFont appPreset(QFont::Weight weight, FontDesign design, double size);

// Interface presets: name, size, weight, design.
#define MURVANE_APP_FONT_PRESETS(X) \
    X(app9Bold, 9, QFont::Bold, FontDesign::standard) \
    X(app10Regular, 10, QFont::Normal, FontDesign::standard) \
    X(app10Medium, 10, QFont::Medium, FontDesign::standard) \
    X(app10Semibold, 10, QFont::DemiBold, FontDesign::standard) \
    X(app11Regular, 11, QFont::Normal, FontDesign::standard) \
    X(app11Medium, 11, QFont::Medium, FontDesign::standard) \
    X(app11Semibold, 11, QFont::DemiBold, FontDesign::standard) \
    X(app12Regular, 12, QFont::Normal, FontDesign::standard) \
    X(app12Medium, 12, QFont::Medium, FontDesign::standard) \
    X(app12Semibold, 12, QFont::DemiBold, FontDesign::standard) \
    X(app13Regular, 13, QFont::Normal, FontDesign::standard) \
    X(app13Semibold, 13, QFont::DemiBold, FontDesign::standard) \
    X(app13Bold, 13, QFont::Bold, FontDesign::standard) \
    X(app13Heavy, 13, QFont::ExtraBold, FontDesign::standard) \
    X(app14Regular, 14, QFont::Normal, FontDesign::standard) \
    X(app15Regular, 15, QFont::Normal, FontDesign::standard) \
    X(app15Medium, 15, QFont::Medium, FontDesign::standard) \
    X(app15Semibold, 15, QFont::DemiBold, FontDesign::standard) \
    X(app15Bold, 15, QFont::Bold, FontDesign::standard) \
    X(app17Regular, 17, QFont::Normal, FontDesign::standard) \
    X(app17RoundedMedium, 17, QFont::Medium, FontDesign::rounded) \
    X(app17RoundedSemibold, 17, QFont::DemiBold, FontDesign::rounded) \
    X(app18Regular, 18, QFont::Normal, FontDesign::standard) \
    X(app18Medium, 18, QFont::Medium, FontDesign::standard) \
    X(app18RoundedSemibold, 18, QFont::DemiBold, FontDesign::rounded) \
    X(app20Medium, 20, QFont::Medium, FontDesign::standard) \
    X(app22Regular, 22, QFont::Normal, FontDesign::standard) \
    X(app22Bold, 22, QFont::Bold, FontDesign::standard) \
    X(app26Regular, 26, QFont::Normal, FontDesign::standard) \
    X(app26Semibold, 26, QFont::DemiBold, FontDesign::standard) \
    X(app26Bold, 26, QFont::Bold, FontDesign::standard)

// System presets: name, size, weight (none: the system font's own), design (none given: standard).
#define MURVANE_SYSTEM_FONT_PRESETS(X) \
    X(system9Medium, 9, QFont::Medium, FontDesign::standard) \
    X(system10RoundedMedium, 10, QFont::Medium, FontDesign::rounded) \
    X(system12RoundedMedium, 12, QFont::Medium, FontDesign::rounded) \
    X(system20RoundedMedium, 20, QFont::Medium, FontDesign::rounded) \
    X(system14Semibold, 14, QFont::DemiBold, FontDesign::standard) \
    X(system14, 14, std::nullopt, FontDesign::standard) \
    X(system20Bold, 20, QFont::Bold, FontDesign::standard) \
    X(system22Semibold, 22, QFont::DemiBold, FontDesign::standard)

#define MURVANE_DECLARE_FONT_PRESET(name, size, weight, design) QFont name();
MURVANE_APP_FONT_PRESETS(MURVANE_DECLARE_FONT_PRESET)
MURVANE_SYSTEM_FONT_PRESETS(MURVANE_DECLARE_FONT_PRESET)
#undef MURVANE_DECLARE_FONT_PRESET

// The interface font at any size, regular or semibold.
QFont appRegular(double size);
QFont appSemibold(double size);

// The system font at a fixed size, not scaled by the text size and not following the font family.
QFont systemPreset(double size, std::optional<QFont::Weight> weight, FontDesign design);

QFont lackRegular12();

} // namespace murvane::AppFontPresets
