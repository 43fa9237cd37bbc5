// The copilot's screen choice over a real exchange with two more screens: the status item lists
// screens by their display's UUID, a choice stored by an output's name (as before) is renamed to
// that screen's UUID in the exchange, and the island finds the chosen screen either way.
#include "HelperLinkTestSupport.h"

#include "Murvane/Copilot/CopilotNotchHost.h"
#include "Murvane/Copilot/CopilotViewModel.h"
#include "Murvane/StatusItem/StatusItemMenu.h"
#include "MurvaneMeetingKit/AppGroupExchange.h"
#include "MurvaneTestSupport/OffscreenScreens.h"
#include "MurvaneUI/Notch/NotchPanelController.h"
#include "MurvaneUI/Notch/NotchScreenMetrics.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>

using namespace murvane;
using namespace murvane::test;

namespace {

class CopilotScreenChoiceTest : public HelperLinkFixture
{
protected:
    static QScreen *screenNamed(const QString &name)
    {
        for (QScreen *screen : QGuiApplication::screens()) {
            if (screen->name() == name)
                return screen;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(CopilotScreenChoiceTest, AChoiceStoredByTheOutputsNameIsRenamedByTheDisplaysUUID)
{
    ScopedOffscreenScreens screens({{QStringLiteral("DP-2"), QRect(800, 0, 1280, 720)},
                                    {QStringLiteral("HDMI-1"), QRect(2080, 0, 1920, 1080)}});
    ASSERT_TRUE(screens.isActive());
    auto service = makeService();
    MenuExchangeService::setShared(service.get());
    const auto unshare = qScopeGuard([] { MenuExchangeService::setShared(nullptr); });
    QScreen *side = screenNamed(QStringLiteral("DP-2"));
    QScreen *hdmi = screenNamed(QStringLiteral("HDMI-1"));
    ASSERT_TRUE(side && hdmi);
    const QString sideId = displayUUID(side).value_or(QString());
    const QString hdmiId = displayUUID(hdmi).value_or(QString());
    EXPECT_NE(sideId, hdmiId);
    EXPECT_NE(hdmiId, QStringLiteral("HDMI-1"));

    // The status item offers the screens by their UUID (a screen that names nothing is left out).
    StatusMenuState state = StatusMenuState::current();
    EXPECT_TRUE(state.screenIds.contains(sideId));
    EXPECT_TRUE(state.screenIds.contains(hdmiId));
    EXPECT_FALSE(state.screenIds.contains(QStringLiteral("HDMI-1")));
    EXPECT_FALSE(state.copilotScreenId.has_value());

    // A choice saved by an older version names the output: the menu shows it chosen, and the
    // exchange (its file, as the helper reads it) now holds the UUID.
    service->exchange().setCopilotScreenID(QStringLiteral("HDMI-1"));
    state = StatusMenuState::current();
    EXPECT_EQ(state.copilotScreenId, std::optional(hdmiId));
    EXPECT_EQ(AppGroupExchange(group).copilotScreenID(), std::optional(hdmiId));

    // The island's lookup takes the UUID, and renames an old choice on its own too.
    Copilot::ViewModel::Environment environment;
    environment.publishVisibility = [](bool) {};
    Copilot::ViewModel model(nullptr, std::nullopt, environment);
    Copilot::NotchHost host({.viewModel = &model, .makesPanel = true, .followsDevices = false});
    ASSERT_NE(host.controller(), nullptr);
    EXPECT_EQ(host.controller()->chosenScreen(), hdmi);
    service->exchange().setCopilotScreenID(QStringLiteral("DP-2"));
    EXPECT_EQ(host.controller()->chosenScreen(), side);
    EXPECT_EQ(AppGroupExchange(group).copilotScreenID(), std::optional(sideId));

    // A name no connected screen has stays as it is (its display may come back), and chooses none.
    service->exchange().setCopilotScreenID(QStringLiteral("DP-9"));
    EXPECT_EQ(host.controller()->chosenScreen(), nullptr);
    EXPECT_EQ(AppGroupExchange(group).copilotScreenID(), std::optional(QStringLiteral("DP-9")));
}
