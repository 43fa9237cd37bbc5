// Small shared pieces of the application's look: gradient-filled content, the bordered glass box,
// the five design gradient colours, the two fonts of attributed chat text and the
// onboarding-completion flag.
#pragma once

#include "MurvaneDefaults/UserDefaults.h"

#include <QColor>
#include <QPainter>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QWidget>

#include <optional>

namespace murvane {

// Content drawn into a layer and then shown only through its own opaque pixels, each carrying the
// gradient at its position (text glyphs filled with a gradient).
QImage gradientFilled(const QImage &content, const QLinearGradient &gradient);

// A card with the palette's surface colour, clipped to radius 12, a 1-point border in the border
// colour inside its edge (whatever line width was asked for), and its content inset by the paddings.
class BorderedBox : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        qreal lineWidth = 1; // requested; the border is always 1 point
        qreal horizontalPadding = 12;
        qreal verticalPadding = 16;
    };
    explicit BorderedBox(Options options, QWidget *parent = nullptr);
    // Places the content inside the paddings.
    void setContent(QWidget *content);
    static constexpr qreal cornerRadius = 12;
    static constexpr qreal borderWidth = 1;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
};

// `bounds` filled as a rounded rectangle (a capsule when the radius is half its height).
void fillRoundedRect(QPainter &painter, const QRectF &bounds, qreal radius, const QColor &fill);

// A rounded rectangle just inside `bounds`, filled and outlined with a 1-point line.
void paintOutlinedRoundedRect(QPainter &painter, const QRectF &bounds, qreal radius, const QColor &fill,
                              const QColor &outline);

// "DSGradient1" to "DSGradient5": our design gradient colours (light and dark variants).
QColor dsGradientColor(int index);

namespace SharedFonts {
// The system font, 18, medium; made once.
const QFont &systemMedium18();
// The application font, 15, regular, with the text size and family of its first use; made once.
const QFont &appRegular15();
} // namespace SharedFonts

namespace OnboardingFlags {
// "onboardingCompleted" (Bool, default false) of the realm "onboarding".
UserDefaultsValue<bool> &onboardingCompleted();
} // namespace OnboardingFlags

} // namespace murvane
