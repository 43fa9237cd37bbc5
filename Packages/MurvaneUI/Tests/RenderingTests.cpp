// Themed widgets rendered offscreen in light and dark at scale 1 and 2: a theme change reaches an
// open window through its proxies and the application palette. The images are kept under the
// build folder ("rendered/") for a person to look at.
#include "UiTestFixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace murvane;
using namespace murvane::test;

namespace {

// A panel that keeps colour names and resolves them when the theme changes.
class SwatchPanel final : public QWidget, public ThemedControl
{
public:
    explicit SwatchPanel(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // The sample points used by the test, (5, 5) and (30, 30), hold only while the panel keeps
        // this fixed size and the layout cannot stretch it.
        setFixedSize(120, 60);
        adoptCurrentTheme();
    }

    // The theme is asked for colours here and not in paintEvent, so a theme change shows only
    // after this has run again. update() then schedules the repaint; without it the panel would
    // keep its old picture until something else caused a paint.
    void adoptCurrentTheme() override
    {
        m_background = Theme::current().color(Theme::ColorName::innerPanelBackground).wrappedColor();
        m_accent = Theme::current().color(Theme::ColorName::brand).wrappedColor();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        // The square covers 20 to 39 on both axes, so (30, 30) falls on the accent and (5, 5) on
        // the background.
        painter.fillRect(QRect(20, 20, 20, 20), m_accent);
    }

private:
    QColor m_background;
    QColor m_accent;
};

// The layout makes root the parent of both widgets, so root deletes them and the two raw pointers
// are valid only as long as the Window lives.
struct Window
{
    Window()
    {
        auto *layout = new QVBoxLayout(&root);
        // The margin leaves a 10-point band that no child covers, which is where (3, 3) reads the
        // window's own background.
        layout->setContentsMargins(10, 10, 10, 10);
        panel = new SwatchPanel;
        label = new QLabel(QStringLiteral("Murvane"));
        layout->addWidget(panel);
        layout->addWidget(label);
        auto proxy = Theme::Proxy<SwatchPanel>::proxy(panel);
        // The handler is empty because the panel's colours are set in adoptCurrentTheme.
        proxy->onThemeChange([](SwatchPanel &) {});
        auto labelProxy = Theme::Proxy<QLabel>::proxy(label);
        // The font is looked up inside the handler, so each run takes it from the theme in force
        // at that moment.
        labelProxy->onThemeChange([](QLabel &label) {
            label.setFont(Theme::currentFont(Theme::FontStyle::Name::title2Medium, true));
        });
        root.resize(140, 120);
        root.show();
    }

    QImage render(qreal scale, const QString &name)
    {
        // The image has scale times as many pixels each way, and the device pixel ratio lets the
        // painter go on using widget coordinates: 140 × 120 at scale 2 gives 280 × 240 pixels.
        QImage image(root.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // Anything the window leaves unpainted stays magenta, which is far from every expected
        // colour.
        image.fill(Qt::magenta);
        root.render(&image);
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        image.save(folder + u'/' + name + QStringLiteral(".png"));
        return image;
    }

    QWidget root;
    SwatchPanel *panel = nullptr;
    QLabel *label = nullptr;
};

// The colour at a point given in widget coordinates.
QColor pixel(const QImage &image, QPoint point)
{
    const qreal scale = image.devicePixelRatio();
    // pixelColor counts device pixels, so the point is scaled first. Half a scale step then leads
    // to the middle of the point's block: at scale 2, x = 15 gives 30 + 1 = 31, and at scale 1 it
    // gives 15.5, cut to 15.
    return image.pixelColor(int(point.x() * scale + scale / 2), int(point.y() * scale + scale / 2));
}

// One step of difference per channel is allowed, since blending and premultiplied alpha can round
// either way. Alpha is not compared.
void expectNear(const QColor &actual, const QColor &expected)
{
    EXPECT_NEAR(actual.red(), expected.red(), 1) << hexOf(actual) << " vs " << hexOf(expected);
    EXPECT_NEAR(actual.green(), expected.green(), 1) << hexOf(actual) << " vs " << hexOf(expected);
    EXPECT_NEAR(actual.blue(), expected.blue(), 1) << hexOf(actual) << " vs " << hexOf(expected);
}

} // namespace

using Rendering = UiTest;

TEST_F(Rendering, OpenWindowsFollowLightAndDarkAtScaleOneAndTwo)
{
    appearance.setDark(false);
    Theme::current();
    Window window;

    struct Expectation
    {
        bool dark;
        QColor panel;
        QColor accent;
        QColor window; // windowBackground laid on white (light) or black (dark)
    };
    const Expectation looks[] = {
        {false, QColor(0xF9, 0xF6, 0xF2), QColor(0xE9, 0x1F, 0x1F), QColor(254, 252, 250)},
        {true, QColor(0x1A, 0x16, 0x13), QColor(0xFF, 0x63, 0x63), QColor(11, 9, 8)},
    };
    for (const Expectation &look : looks) {
        appearance.setDark(look.dark); // no restart: the same widgets re-style themselves
        for (qreal scale : {1.0, 2.0}) {
            const QString name = QStringLiteral("themed-window-%1@%2x").arg(look.dark ? "dark" : "light").arg(int(scale));
            SCOPED_TRACE(name.toStdString());
            const QImage image = window.render(scale, name);
            // The panel's place is asked for after rendering and not assumed, because the layout
            // decides it.
            const QPoint panelOrigin = window.panel->mapTo(&window.root, QPoint(0, 0));
            expectNear(pixel(image, panelOrigin + QPoint(5, 5)), look.panel);
            expectNear(pixel(image, panelOrigin + QPoint(30, 30)), look.accent);
            expectNear(pixel(image, QPoint(3, 3)), look.window);
            // The label draws its text in the theme's text colour through the application palette.
            EXPECT_EQ(window.label->palette().color(QPalette::WindowText),
                      Theme::current().color(Theme::ColorName::text).wrappedColor());
            EXPECT_EQ(window.label->font().pixelSize(), 17);
        }
    }
}

TEST_F(Rendering, IncreasedContrastRedrawsWithTheContrastColours)
{
    appearance.setDark(true);
    Theme::current();
    QLabel label(QStringLiteral("Secondary"));
    auto proxy = Theme::Proxy<QLabel>::proxy(&label);
    proxy->onThemeChange([](QLabel &label) {
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, Theme::current().color(Theme::ColorName::secondaryText).wrappedColor());
        label.setPalette(palette);
    });
    // No theme change happens between the registration and this check, so onThemeChange has to run
    // the handler once by itself when it is given.
    EXPECT_EQ(hexOf(label.palette().color(QPalette::WindowText)), "#FF928E8B");
    // Only the contrast setting changes here; the dark appearance stays, and the same handler has
    // to bring the new colour to the label.
    AccessibilityDisplay::setShouldIncreaseContrast(true);
    EXPECT_EQ(hexOf(label.palette().color(QPalette::WindowText)), "#FFC2C2C2");
}
