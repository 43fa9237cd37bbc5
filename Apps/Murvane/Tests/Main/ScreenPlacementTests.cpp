// Screen lookup, position keys, default window positions and the notes' small formatters.
#include "Murvane/AppServices/NoteFormatting.h"
#include "Murvane/AppServices/ScreenLookup.h"
#include "Murvane/Main/WindowPositions.h"

#include "MurvaneUI/Extensions/ScreenAdditions.h"
#include "MurvaneUI/FontStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace murvane;

TEST(ScreenLookup, FirstFrameHoldingThePoint)
{
    // Two displays of different heights side by side: below the smaller one lies a gap.
    const QList<QRect> frames{QRect(0, 0, 1440, 900), QRect(1440, 0, 1920, 1200)};
    struct Case {
        QPoint point;
        int expected;
    };
    const Case cases[] = {
        {{10, 10}, 0},
        {{1439, 899}, 0},
        {{1440, 0}, 1},
        {{2000, 1100}, 1},
        {{100, 1000}, -1}, // the gap under the smaller display
        {{-5, 10}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenLookup::frameIndexContaining(frames, c.point), c.expected) << c.point.x() << "," << c.point.y();
    // Overlapping frames (mirrored displays): the earlier one wins.
    EXPECT_EQ(ScreenLookup::frameIndexContaining({QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)}, {5, 5}), 0);
    EXPECT_EQ(ScreenLookup::frameIndexContaining({}, {5, 5}), -1);
}

// A frame kept on an area moves the least it must: inside already, it stays; past an edge, it comes
// back to it; larger than the area, its top-left corner lies on the area.
TEST(ScreenLookup, AFrameKeptInsideAnArea)
{
    const QRect area(0, 24, 853, 509);
    struct Case {
        const char *name;
        QRect frame;
        QPoint origin;
    };
    const Case cases[] = {
        {"inside", QRect(100, 100, 640, 400), QPoint(100, 100)},
        {"past the right edge", QRect(365, 32, 640, 460), QPoint(213, 32)},
        {"past the bottom", QRect(10, 300, 640, 460), QPoint(10, 73)},
        {"above and left", QRect(-68, -60, 300, 200), QPoint(0, 24)},
        {"wider and taller than the area", QRect(-68, -60, 988, 745), QPoint(0, 24)},
        {"wider, far right", QRect(400, 30, 988, 300), QPoint(0, 30)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenLookup::keptInside(c.frame, area), c.origin) << c.name;
}

TEST(ScreenLookup, WindowsOnAndOffTheScreen)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect frame = screen->geometry();
    QWidget window;
    window.resize(200, 100);
    window.move(frame.topLeft() + QPoint(30, 40));
    EXPECT_EQ(ScreenLookup::currentScreen(&window), screen);
    EXPECT_EQ(ScreenLookup::screenFor(QRectF(frame.topLeft() + QPoint(10, 10), QSizeF(50, 50))), screen);
    window.move(frame.right() + 500, frame.bottom() + 500);
    EXPECT_EQ(ScreenLookup::currentScreen(&window), nullptr);
    EXPECT_EQ(ScreenAdditions::bestScreen(QRectF(frame.right() + 500, frame.bottom() + 500, 50, 50)), nullptr);
    EXPECT_EQ(ScreenLookup::currentScreen(nullptr), nullptr);
}

TEST(WindowPositions, KeysFollowNameAndGeometry)
{
    struct Case {
        QString name;
        QRectF frame;
        QString expected;
    };
    const Case cases[] = {
        {"DP-1", QRectF(0, 0, 1440, 900), "DP-1(0.0, 0.0, 1440.0, 900.0)"},
        {"", QRectF(0, 0, 1440, 900), "(0.0, 0.0, 1440.0, 900.0)"},
        {"HDMI-2", QRectF(-1920, 0, 1920, 1080), "HDMI-2(-1920.0, 0.0, 1920.0, 1080.0)"},
        {"", QRectF(0.5, 0, 1280.25, 800), "(0.5, 0.0, 1280.25, 800.0)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowPositions::positionKey(c.name, c.frame), c.expected);
    // A new resolution is a new key.
    EXPECT_NE(WindowPositions::positionKey("DP-1", QRectF(0, 0, 1440, 900)),
              WindowPositions::positionKey("DP-1", QRectF(0, 0, 1920, 1080)));
}

TEST(WindowPositions, StoresAndFindsTheOriginPerScreen)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect frame = screen->geometry();
    WindowPositions::PositionCache cache;
    // Another screen's entry stays untouched.
    cache.insert(WindowPositions::positionKey("elsewhere", QRectF(0, 0, 10, 10)), QPointF(1, 2));
    QWidget window;
    window.resize(200, 100);
    window.move(frame.topLeft() + QPoint(120, 80));
    WindowPositions::storeOrigin(&window, cache);
    EXPECT_EQ(WindowPositions::storedOrigin(screen, cache), QPointF(frame.topLeft() + QPoint(120, 80)));
    window.move(frame.topLeft() + QPoint(300, 10));
    WindowPositions::storeOrigin(&window, cache);
    EXPECT_EQ(WindowPositions::storedOrigin(screen, cache), QPointF(frame.topLeft() + QPoint(300, 10)));
    // Off every screen: kept under the primary screen.
    window.move(frame.right() + 800, frame.bottom() + 800);
    WindowPositions::storeOrigin(&window, cache);
    EXPECT_EQ(WindowPositions::storedOrigin(screen, cache), QPointF(frame.right() + 800, frame.bottom() + 800));
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(WindowPositions::storedOrigin(nullptr, cache), std::nullopt);
    EXPECT_EQ(WindowPositions::storedOrigin(screen, {}), std::nullopt);
}

TEST(WindowPositions, DefaultOriginInTheUpperPart)
{
    struct Case {
        QSizeF window;
        QRectF container;
        std::optional<double> nominalHeight;
        QPointF expected;
    };
    const Case cases[] = {
        // 900 is not below 1.8 × 400: the top edge has 27 % of the free 500 above it.
        {{300, 400}, {0, 0, 1000, 900}, std::nullopt, {350, 135}},
        // 600 is below 1.8 × 400: 46 % of the free 200 above, from the container's own top.
        {{200, 400}, {100, 50, 800, 600}, std::nullopt, {400, 142}},
        // A nominal height keeps the top edge where a window of that height would have it.
        {{200, 300}, {0, 0, 1000, 1000}, 500.0, {400, 135}},
        {{200, 500}, {0, 0, 1000, 1000}, 500.0, {400, 135}},
        // Odd room is rounded down.
        {{301, 100}, {0, 0, 1000, 100}, std::nullopt, {349, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowPositions::defaultOrigin(c.window, c.container, c.nominalHeight), c.expected)
                << c.container.height() << " " << c.window.height();
}

TEST(NoteFormatting, MinuteSecondText)
{
    struct Case {
        std::optional<double> seconds;
        QString expected;
    };
    const Case cases[] = {
        {75.9, "01:15"},
        {3600, "60:00"},
        {59.99, "00:59"},
        {0, "00:00"},
        {6001, "100:01"},
        {std::nullopt, ""},
        {std::numeric_limits<double>::infinity(), ""},
        {-std::numeric_limits<double>::infinity(), ""},
        {std::nan(""), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(minuteSecondText(c.seconds), c.expected) << (c.seconds ? *c.seconds : -1);
}

