// Onboarding step screens.
#include "Murvane/Onboarding/OnboardingStepViews.h"

#include "Murvane/AudioInput/MicrophoneService.h"
#include "Murvane/Onboarding/OnboardingStepFrame.h"
#include "Murvane/Permissions/CalendarAccess.h"
#include "Murvane/Permissions/PermissionsView.h"
#include "Murvane/AppServices/RecordingPreferences.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <QVBoxLayout>

namespace murvane {

namespace OnboardingAnalytics {

// Reads the four states at the moment of the call. The permissions step calls it after advance(),
// so it takes everything from the services and nothing from the view.
void trackFinishPermissionsStep()
{
    // Two outcomes only: a permission that was never asked for is reported as denied, the same as
    // a refused one.
    const auto status = [](bool granted) { return granted ? analytics::PermissionStatus::granted : analytics::PermissionStatus::denied; };
    analytics::AppNavigation input{.meta = analytics::Meta{QStringLiteral("Finish Permissions Step"), Version(3, 0, 0)}};
    input.placement = analytics::Placement::onboarding;
    input.action = analytics::UserAction::finish;
    // An empty optional means the state is not known; value_or(false) below then reports
    // notifications as denied.
    const std::optional<bool> notifications = SystemPermissionService::notificationsStatus();
    input.permissionStatuses = {
            {analytics::Permission::microphone, status(MicrophoneService::hasMicrophoneAccess())},
            {analytics::Permission::audio_tap,
             status(RecordingPreferences::systemAudioTapPermission().value())},
            {analytics::Permission::calendar, status(CalendarAccess::hasCalendarAccess())},
            {analytics::Permission::notifications, status(notifications.value_or(false))},
    };
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
}

} // namespace OnboardingAnalytics

// The only way to build a step view, as the constructor is private. The result can be null, so
// callers test it before adding it to a layout, as OnboardingView::showCurrentStep does.
OnboardingStepView *OnboardingStepView::make(OnboardingFlowModel *model, OnboardingStep step, QWidget *parent)
{
    if (step == OnboardingStep::integrations_setup)
        return nullptr;
    return new OnboardingStepView(model, step, parent);
}

// Wraps one OnboardingStepFrame that fills the whole view. Only the permissions step puts content
// above the title; for the other steps `top` and m_permissions stay null.
OnboardingStepView::OnboardingStepView(OnboardingFlowModel *model, OnboardingStep step, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_step(step)
{
    setObjectName(QStringLiteral("onboardingStep_") + OnboardingSteps::rawValue(step));
    QWidget *top = nullptr;
    if (step == OnboardingStep::permissions) {
        // Made without a parent because the frame takes topContent over.
        top = new QWidget;
        auto *topLayout = new QVBoxLayout(top);
        topLayout->setContentsMargins(60, 80, 60, 0);
        m_permissions = new PermissionsView(analytics::Placement::onboarding, PermissionsView::Style::onboarding, top);
        topLayout->addWidget(m_permissions);
    }
    // The callback may hold a bare `this`: the frame is a child of this view and is destroyed with
    // it. contentHeight is not named here, so it keeps its default of 24.
    m_frame = new OnboardingStepFrame({.model = model,
                                       .step = step,
                                       .onContinue = [this] { continuePressed(); },
                                       .showProgressBar = true,
                                       .topContent = top},
                                      this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

// Recording and templates ask for a permission first, permissions finishes the flow, and the
// remaining steps advance at once.
void OnboardingStepView::continuePressed()
{
    if (!m_model || m_requestRunning || m_finished)
        return;
    switch (m_step) {
    case OnboardingStep::recording: requestThenAdvance(true); return;
    case OnboardingStep::templates: requestThenAdvance(false); return;
    case OnboardingStep::permissions: {
        // Set before advance(), so that a press arriving while the flow is ending finds the guard
        // above closed. It is not reset: coming back to the step builds a new view.
        m_finished = true;
        // The end announcement may switch the window away at once: nothing here is touched after it.
        m_model->advance();
        OnboardingAnalytics::trackFinishPermissionsStep();
        return;
    }
    default: m_model->advance(); return;
    }
}

// Asks for the microphone (true) or the calendar (false), then advances whether the answer is a
// grant or a refusal: a refused permission does not hold up onboarding.
void OnboardingStepView::requestThenAdvance(bool microphone)
{
    // Set before the request: an answer given during the call itself would clear the flag first,
    // and setting it afterwards would then block Continue for good.
    m_requestRunning = true;
    // The answer may come after this view was replaced, so the callback holds guarded pointers and
    // its own copy of the step. The model is held apart from the view because advancing needs only
    // the model.
    QPointer<OnboardingStepView> self(this);
    QPointer<OnboardingFlowModel> model = m_model;
    const OnboardingStep asking = m_step;
    SystemPermissionService::requestPermission(
            microphone ? SystemPermission::microphone : SystemPermission::calendar, analytics::Placement::onboarding,
            [self, model, asking, microphone](SystemPermissionService::Result result) {
                if (microphone) {
                    const bool granted = result.has_value();
                    DispatchQueue::runOnMain(0, [granted] { PermissionState::sharedMicrophone().set(granted, !granted); });
                }
                if (self)
                    self->m_requestRunning = false;
                // A late answer does not move a flow that has gone on (or back) meanwhile.
                if (model && model->currentStep() == asking)
                    model->advance();
            });
}

} // namespace murvane
