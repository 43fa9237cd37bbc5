// The step-by-step onboarding: its steps, the step shown with its title and background clip, and
// its end. Finishing marks onboarding as done on this device, starts the guided walkthrough's clock
// and announces "onboarding_didCompleteOnboarding"; the root state then shows the main window.
#pragma once

#include "Murvane/AppServices/OnboardingViewModel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace murvane {

enum class OnboardingStep { recording, summary, templates, integrations, multiplatform, reviews, integrations_setup, permissions };

namespace OnboardingSteps {
QString rawValue(OnboardingStep step);
std::optional<OnboardingStep> fromRawValue(const QString &raw);
QString titleKey(OnboardingStep step);
QString subtitleKey(OnboardingStep step);
QString title(OnboardingStep step);
QString subtitle(OnboardingStep step);
QString videoName(OnboardingStep step);
// The order a new run goes through (integrations before templates; no integrations set-up).
const QList<OnboardingStep> &standardOrder();
// Position in the standard order, or -1.
int standardPosition(OnboardingStep step);
} // namespace OnboardingSteps

class OnboardingFlowModel final : public QObject, public OnboardingViewModel
{
    Q_OBJECT

public:
    // The profile graph and the backend client are kept for the flow's lifetime; no step uses them.
    OnboardingFlowModel(AuthorizedViewModel *graph, std::shared_ptr<Authorized::Client> api, QObject *parent = nullptr);

    const QList<OnboardingStep> &steps() const { return m_steps; }
    OnboardingStep currentStep() const { return m_currentStep; }
    // Every assignment refreshes the title and the clip.
    void setCurrentStep(OnboardingStep step);
    const QString &stepTitle() const { return m_stepTitle; }
    const QString &videoName() const { return m_videoName; }

    // The next step, or the end after the last one (or from a step outside the list).
    void advance();
    // The step before `position` (counted from 0); a position without one changes nothing.
    void goBack(int position);
    void updateTitleAndVideo();

    // Finishing onboarding, shared with the film: the flag, the walkthrough's first sign-in time and
    // the announcement.
    static void complete();
    // The flow's factory for the root state.
    static OnboardingModelFactory factory();

Q_SIGNALS:
    void currentStepChanged(OnboardingStep step);
    void stepTitleChanged();
    void videoNameChanged();

private:
    AuthorizedViewModel *m_graph;
    std::shared_ptr<Authorized::Client> m_api;
    QList<OnboardingStep> m_steps;
    OnboardingStep m_currentStep = OnboardingStep::recording;
    QString m_stepTitle;
    QString m_videoName = QStringLiteral("onboarding_recording");
};

} // namespace murvane
