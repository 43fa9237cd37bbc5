// Colour texts (CSS forms, hex, names): any text parses or is refused, and a parsed colour's hex
// form reads back as the same hex form.
#include "FuzzSupport.h"

#include "MurvaneExtensions/ColorCss.h"

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ColorDetectionOptions options
            = size > 0 && data[0] % 2 ? ColorDetectionOption::strict : ColorDetectionOptions();
    const QString input = fuzz::text(data, size);
    const std::optional<QColor> color = NSColor::fromString(input, options);
    fuzz::check(!color || isColor(input, options), "a colour read is one the detector finds", input);
    if (!color)
        return 0;
    fuzz::check(color->isValid(), "a parsed colour is valid", input);
    const QString hex = NSColor::hexStringWithAlpha(*color);
    fuzz::check(hex.size() == 9 && hex.startsWith(QLatin1Char('#')), "#RRGGBBAA has eight digits", hex);
    const std::optional<QColor> again = NSColor::fromString(hex, ColorDetectionOption::strict);
    fuzz::check(again && NSColor::hexStringWithAlpha(*again) == hex, "the hex form reads back", input + " " + hex);
    // The other printers work on any parsed colour.
    (void)NSColor::rgbaString(*color);
    (void)NSColor::hslaString(*color);
    return 0;
}
