// The platform the programs start on: under a Wayland session with XWayland beside it, on XWayland,
// where the island, the recording pill and the reminders can be placed at their edge; a platform
// the person chose, or a session without an X server, is kept as it is.
#include "MurvanePlatform/X11Desktop/X11Desktop.h"

#include <gtest/gtest.h>

using namespace murvane;

TEST(X11DesktopStart, WaylandWithAnXServerBesideItStartsOnXWayland)
{
    const struct
    {
        const char *wayland, *display, *platform;
        QList<QByteArray> arguments;
        bool xcb;
    } cases[] = {
            {"wayland-0", ":0", "", {}, true},
            {"wayland-0", ":0", "", {"murvane://settings"}, true},
            {"wayland-0", "", "", {}, false},                            // Wayland alone: native
            {"", ":0", "", {}, false},                                   // X11 alone: as it is
            {"wayland-0", ":0", "wayland", {}, false},                   // the person's choice
            {"wayland-0", ":0", "offscreen", {}, false},
            {"wayland-0", ":0", "", {"-platform", "wayland"}, false},
            {"wayland-0", ":0", "", {"--platform=wayland"}, false},
            {"wayland-0", ":0", "", {"-platform=wayland"}, false},
    };
    for (const auto &c : cases) {
        const auto chosen = X11Desktop::platformForFloatingWindows(
                {.waylandDisplay = c.wayland, .display = c.display, .qpaPlatform = c.platform, .arguments = c.arguments});
        EXPECT_EQ(chosen.has_value(), c.xcb) << c.wayland << " " << c.display << " " << c.platform;
        if (chosen) {
            EXPECT_EQ(*chosen, QByteArrayLiteral("xcb"));
        }
    }
}

TEST(X11DesktopStart, NoDisplayIsToldOnlyWhereNothingCanShowAWindow)
{
    const struct
    {
        const char *wayland, *display, *platform;
        QList<QByteArray> arguments;
        bool none;
    } cases[] = {
            {"", "", "", {}, true},                                      // a console, ssh, a chroot
            {"", "", "", {"murvane://settings"}, true},
            {"", ":0", "", {}, false},
            {"wayland-0", "", "", {}, false},
            {"", "", "offscreen", {}, false},                            // the person's choice
            {"", "", "", {"-platform", "vnc"}, false},
            {"", "", "", {"--platform=offscreen"}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(X11Desktop::hasNoDisplay(
                          {.waylandDisplay = c.wayland, .display = c.display, .qpaPlatform = c.platform, .arguments = c.arguments}),
                  c.none)
                << "WAYLAND_DISPLAY=" << c.wayland << " DISPLAY=" << c.display << " QT_QPA_PLATFORM=" << c.platform;
    }
}

// A display that is set but answers nobody is no display; a platform named for one display needs
// that one to answer.
TEST(X11DesktopStart, ADisplayThatDoesNotAnswerIsNoDisplay)
{
    const struct
    {
        const char *wayland, *display, *platform;
        bool xAnswers, waylandAnswers;
        bool none;
        const char *floating; // the platform chosen for the floating windows, "" for none
    } cases[] = {
            {"", ":55", "", false, true, true, ""},                       // a stale DISPLAY, sudo
            {"wayland-0", ":0", "", false, true, false, "wayland"},       // XWayland gone, the compositor there
            {"wayland-9", ":0", "", true, false, false, "xcb"},
            {"wayland-9", ":55", "", false, false, true, ""},
            {"", ":55", "xcb", false, true, true, ""},                    // chosen, and gone
            {"wayland-0", ":55", "wayland", false, true, false, ""},
            {"wayland-9", ":0", "wayland", true, false, true, ""},
            {"", ":55", "offscreen", false, true, false, ""},             // needs no display
    };
    for (const auto &c : cases) {
        const X11Desktop::StartEnvironment start{.waylandDisplay = c.wayland,
                                                 .display = c.display,
                                                 .qpaPlatform = c.platform,
                                                 .xServerAnswers = c.xAnswers,
                                                 .waylandAnswers = c.waylandAnswers};
        const std::string where = std::string("WAYLAND_DISPLAY=") + c.wayland + (c.waylandAnswers ? "" : " (gone)")
                                  + " DISPLAY=" + c.display + (c.xAnswers ? "" : " (gone)")
                                  + " QT_QPA_PLATFORM=" + c.platform;
        EXPECT_EQ(X11Desktop::hasNoDisplay(start), c.none) << where;
        EXPECT_EQ(X11Desktop::platformForFloatingWindows(start).value_or(QByteArray()), QByteArray(c.floating)) << where;
    }
}
