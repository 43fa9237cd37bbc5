// One screen per onboarding step, each the step frame with what its Continue does: the recording
// step asks for the microphone and the templates step for the calendars before moving on; the
// permissions step shows the permission rows and finishes onboarding.
//
// Continue acts once per press: while a step's permission request runs, further presses (or a held
// Ctrl+Right) are ignored, and the request's answer moves the flow on only while the step that
// asked is still the one shown. The permissions step finishes once.
#pragma once

#include "Murvane/Onboarding/OnboardingFlowModel.h"

#include <QPointer>
#include <QWidget>

namespace murvane {

class OnboardingStepFrame;
class PermissionsView;

namespace OnboardingAnalytics {
// "Finish Permissions Step" with the four permission states as they stand.
void trackFinishPermissionsStep();
} // namespace OnboardingAnalytics

class OnboardingStepView : public QWidget
{
    Q_OBJECT

public:
    // Nothing for the integrations set-up step, which has no screen.
    static OnboardingStepView *make(OnboardingFlowModel *model, OnboardingStep step, QWidget *parent = nullptr);

    // Continue of the frame (the button, its shortcut).
    void continuePressed();

private:
    OnboardingStepView(OnboardingFlowModel *model, OnboardingStep step, QWidget *parent);
    void requestThenAdvance(bool microphone);

    QPointer<OnboardingFlowModel> m_model;
    OnboardingStep m_step;
    OnboardingStepFrame *m_frame = nullptr;
    PermissionsView *m_permissions = nullptr;
    bool m_requestRunning = false;
    bool m_finished = false;
};

} // namespace murvane
