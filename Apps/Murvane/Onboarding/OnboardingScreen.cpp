// Onboarding screen choice.
#include "Murvane/Onboarding/OnboardingScreen.h"

#include "Murvane/Onboarding/JourneyOnboardingView.h"
#include "Murvane/Onboarding/OnboardingView.h"

#include "MurvaneFeatureFlags/ClientSettingsValues.h"

#include <QLayout>

namespace murvane {

QWidget *makeOnboardingScreen(OnboardingViewModel *model, QWidget *parent)
{
    // The cast gives null for a null model as well as for another kind, before any widget is made.
    auto *flow = dynamic_cast<OnboardingFlowModel *>(model);
    if (!flow)
        return nullptr;
    QWidget *screen = nullptr;
    if (ClientSettings::isJourneyOnboardingEnabled())
        screen = new JourneyOnboardingView(flow, parent);
    else
        screen = new OnboardingView(flow, parent);
    // A parent without a layout still owns the screen, but its geometry is then the caller's to
    // set. The show() is needed because a child added to a visible parent starts hidden.
    if (parent && parent->layout())
        parent->layout()->addWidget(screen);
    screen->show();
    return screen;
}

} // namespace murvane
