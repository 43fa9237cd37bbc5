// Shared set-up of the view tests: the theme world of UiTest, a fake clock and a manual scheduler
// (animations and countdowns move only when told), rendering to images kept under the build folder.
#pragma once

#include "UiTestFixture.h"

#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvaneUI/Controls/KeyCombination.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QWidget>

namespace murvane::test {

// A colour of the current theme.
inline QColor themed(const ThemeColorName &name)
{
    return Theme::current().color(name).wrappedColor();
}

// A colour laid over an opaque ground.
inline QColor over(const QColor &colour, const QColor &ground)
{
    const double a = colour.alphaF();
    return QColor::fromRgbF(colour.redF() * a + ground.redF() * (1 - a), colour.greenF() * a + ground.greenF() * (1 - a),
                            colour.blueF() * a + ground.blueF() * (1 - a));
}

inline void expectColour(const QColor &actual, const QColor &expected, int tolerance = 3)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << hexOf(actual) << " vs " << hexOf(expected);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << hexOf(actual) << " vs " << hexOf(expected);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << hexOf(actual) << " vs " << hexOf(expected);
}

class ViewsTest : public UiTest
{
protected:
    ViewsTest()
        : scheduler(&clock), scopedClock(clock), scopedScheduler(scheduler)
    {
    }

    // Renders a widget at scale 1 on a magenta ground and keeps the image as rendered/<name>.png.
    static QImage render(QWidget &widget, const QString &name, qreal scale = 1.0)
    {
        QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::magenta);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        image.save(folder + u'/' + name + QStringLiteral(".png"));
        return image;
    }

    static QColor pixelAt(const QImage &image, QPoint point)
    {
        const qreal scale = image.devicePixelRatio();
        return image.pixelColor(int(point.x() * scale), int(point.y() * scale));
    }

    // The fixed test font: Inter from fonts-inter, in pixels.
    static QFont testFont(int pixelSize)
    {
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(pixelSize);
        return font;
    }

    FakeClock clock;
    ManualScheduler scheduler;
    ScopedClock scopedClock;
    ScopedScheduler scopedScheduler;
};

// Every named shortcut, in the order the presets are declared.
inline const QList<KeyCombination> &everyKeyCombinationPreset()
{
#define MURVANE_LIST_PRESET(name) KeyCombination::name(),
    static const QList<KeyCombination> presets{MURVANE_KEY_COMBINATION_PRESETS(MURVANE_LIST_PRESET)};
#undef MURVANE_LIST_PRESET
    return presets;
}

} // namespace murvane::test
