// The desktop's dark and light switch flipped while the real program runs, as a person flips it: the
// desktop's settings portal (a stand-in on the program's own session bus) announces the change, and
// the window is painted in the new look at once, without a restart. The window as it looked in each
// is saved under the build folder.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/SettingsPortal.h"
#include "Support/X11Recording.h"

#include <QColor>
#include <QDir>

class X11DesktopAppearance : public x11record::ProgramTest
{
};

namespace {

// How light the window is as a whole: the mean lightness of a grid of its pixels.
int meanLightness(const QImage &image)
{
    qint64 sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7, ++count)
            sum += QColor(image.pixel(x, y)).lightness();
    return count ? int(sum / count) : -1;
}

QString shotPath(const QString &name)
{
    const QString shots = QString::fromLocal8Bit(qgetenv("MURVANE_PROGRAM_DIR")) + QStringLiteral("/../screenshots");
    QDir().mkpath(shots);
    return shots + u'/' + name;
}

} // namespace

TEST_F(X11DesktopAppearance, TheWindowFollowsTheDesktopsSwitchWhileRunning)
{
    using namespace x11record;
    DevProgram program(profile.path());
    ASSERT_TRUE(program.started());
    std::optional<WId> id;
    std::optional<QPoint> dot;
    ASSERT_TRUE(waitForRecordButton(backendLog(), id, dot)) << readText(backendLog()).toStdString();
    // No portal answered at the start: light.
    ASSERT_GT(meanLightness(grab(*id)), 160) << "the window did not start light";

    // The desktop's portal comes up on the program's bus and the person turns the desktop dark.
    const QString bus = readText(profile.path() + QStringLiteral("/session-bus")).trimmed();
    ASSERT_FALSE(bus.isEmpty());
    murvane::test::SettingsPortal portal(0, bus);
    ASSERT_TRUE(portal.isRegistered());
    portal.change(1);
    int lightness = -1;
    EXPECT_TRUE(murvane::test::waitUntil([&] { return (lightness = meanLightness(grab(*id))) < 90; }, 20000))
            << "the window stayed light after the desktop's switch to dark (mean lightness " << lightness << ")";
    grab(*id).save(shotPath(QStringLiteral("desktop-switch-dark.png")));

    // And back to light.
    portal.change(2);
    EXPECT_TRUE(murvane::test::waitUntil([&] { return (lightness = meanLightness(grab(*id))) > 160; }, 20000))
            << "the window stayed dark after the desktop's switch to light (mean lightness " << lightness << ")";
    grab(*id).save(shotPath(QStringLiteral("desktop-switch-light.png")));
}
