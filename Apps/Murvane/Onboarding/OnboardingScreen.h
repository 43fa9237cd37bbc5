// The onboarding screen the main window shows: the film, unless the remote setting
// "app_journey_onboarding" is present and false, then the step-by-step flow.
#pragma once

class QWidget;

namespace murvane {

class OnboardingViewModel;

// Nothing when `model` is not the onboarding flow's.
QWidget *makeOnboardingScreen(OnboardingViewModel *model, QWidget *parent);

} // namespace murvane
