// The application style's frames in the theme's colours: text fields and checkbox and radio boxes
// are outlined in the field border colour, and a focused one (and any focus rectangle) in the
// focus colour, so they keep
// their 3:1 contrast on the themed panels. Everything else is the desktop's style (Fusion where
// nothing else is chosen), which derives its outlines from the window colour and loses them on a
// dark window.
//
// The theme installs it on the application when it first makes a theme current; nothing else
// needs to.
#pragma once

#include <QProxyStyle>

namespace murvane {

class ThemedStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    ThemedStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    // Disabled text is drawn once in its grey: no etched copy in the light colour beneath it, which
    // blurred a disabled menu entry's words (worst in the dark look).
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    // The menu bar's and tool bars' extension arrows are read from the desktop style when first
    // drawn: reading them probes every image format plugin, and a window's menu bar asks for them
    // as it is made (they show only when the menus do not fit).
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

    // Makes it the application's style unless it already is (no-op without a QApplication).
    static void install();
};

} // namespace murvane
