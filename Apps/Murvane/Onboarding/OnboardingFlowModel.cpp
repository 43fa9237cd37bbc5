// Onboarding flow model.
#include "Murvane/Onboarding/OnboardingFlowModel.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/UIKit/SharedStyles.h"

#include "MurvaneOnboarding/WalkthroughStorage.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

namespace murvane {

namespace OnboardingSteps {

// These names go into the translation keys, the clip names, the frames' object names and the
// analytics events, so changing one changes all of those.
QString rawValue(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::recording: return QStringLiteral("recording");
    case OnboardingStep::summary: return QStringLiteral("summary");
    case OnboardingStep::templates: return QStringLiteral("templates");
    case OnboardingStep::integrations: return QStringLiteral("integrations");
    case OnboardingStep::multiplatform: return QStringLiteral("multiplatform");
    case OnboardingStep::reviews: return QStringLiteral("reviews");
    case OnboardingStep::integrations_setup: return QStringLiteral("integrations_setup");
    case OnboardingStep::permissions: return QStringLiteral("permissions");
    }
    // Reached only by a number outside the enum, since each enumerator has its case above.
    return {};
}

// Tries the enumerators from 0 up to permissions, so permissions must stay the last one and the
// values must have no gaps. The match is exact, and an unknown name gives nothing.
std::optional<OnboardingStep> fromRawValue(const QString &raw)
{
    for (int i = 0; i <= int(OnboardingStep::permissions); ++i) {
        if (rawValue(OnboardingStep(i)) == raw)
            return OnboardingStep(i);
    }
    return std::nullopt;
}

// The summary step, for example, gives "onboarding.macos.summary.title".
QString titleKey(OnboardingStep step) { return QStringLiteral("onboarding.macos.%1.title").arg(rawValue(step)); }
QString subtitleKey(OnboardingStep step) { return QStringLiteral("onboarding.macos.%1.subtitle").arg(rawValue(step)); }
QString title(OnboardingStep step) { return localized(titleKey(step)); }
QString subtitle(OnboardingStep step) { return localized(subtitleKey(step)); }

// The two set-up steps share the plain backdrop. A step that falls to the default needs a clip
// registered under "onboarding_" and its raw name.
QString videoName(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::integrations_setup:
    case OnboardingStep::permissions: return QStringLiteral("murvane_background");
    default: return QStringLiteral("onboarding_") + rawValue(step);
    }
}

const QList<OnboardingStep> &standardOrder()
{
    static const QList<OnboardingStep> order{OnboardingStep::recording,     OnboardingStep::summary,
                                             OnboardingStep::integrations,  OnboardingStep::templates,
                                             OnboardingStep::multiplatform, OnboardingStep::reviews,
                                             OnboardingStep::permissions};
    return order;
}

// This differs from the enum's value: templates is 3 here but 2 in the enum, and
// integrations_setup gives -1.
int standardPosition(OnboardingStep step) { return int(standardOrder().indexOf(step)); }

} // namespace OnboardingSteps

// The title is set directly, as nothing can be connected yet. The clip's name keeps its initial
// value, which fits only while recording is the first step.
OnboardingFlowModel::OnboardingFlowModel(AuthorizedViewModel *graph, std::shared_ptr<Authorized::Client> api, QObject *parent)
    : QObject(parent)
    , m_graph(graph)
    , m_api(std::move(api))
    , m_steps(OnboardingSteps::standardOrder())
{
    m_currentStep = m_steps.isEmpty() ? OnboardingStep::recording : m_steps.first();
    m_stepTitle = OnboardingSteps::title(m_currentStep);
}

// The title and the clip are refreshed before currentStepChanged goes out, so its listeners read
// values that match the new step. Setting the same step again still refreshes them, but doesn't
// announce a step change.
void OnboardingFlowModel::setCurrentStep(OnboardingStep step)
{
    const bool changed = step != m_currentStep;
    m_currentStep = step;
    updateTitleAndVideo();
    if (changed)
        Q_EMIT currentStepChanged(step);
}

// Each signal goes out only when its own value differs, so two steps with the same clip don't make
// the video change.
void OnboardingFlowModel::updateTitleAndVideo()
{
    const QString title = OnboardingSteps::title(m_currentStep);
    if (title != m_stepTitle) {
        m_stepTitle = title;
        Q_EMIT stepTitleChanged();
    }
    const QString video = OnboardingSteps::videoName(m_currentStep);
    if (video != m_videoName) {
        m_videoName = video;
        Q_EMIT videoNameChanged();
    }
}

void OnboardingFlowModel::advance()
{
    // A step outside the list gives -1 and ends the flow, as does the last position, 6 of the
    // seven standard steps.
    const auto position = m_steps.indexOf(m_currentStep);
    if (position < 0 || position == m_steps.size() - 1) {
        // The last step stays current until the root state lets the model go.
        complete();
        return;
    }
    setCurrentStep(m_steps.at(position + 1));
}

// Goes by the position passed in, not by the current step: goBack(3) shows the step at 2, which is
// integrations. Position 0 has nothing before it.
void OnboardingFlowModel::goBack(int position)
{
    if (position < 1 || position >= m_steps.size())
        return;
    setCurrentStep(m_steps.at(position - 1));
}

// Both flags and the walkthrough's time are written before the notification is posted, so that
// whoever receives it finds onboarding already marked as done.
void OnboardingFlowModel::complete()
{
    UserDefaultsValue<bool> &completed = GlobalViewModel::onboardingCompleted();
    if (!completed.value())
        completed.setValue(true);
    OnboardingFlags::onboardingCompleted().setValue(true);
    WalkthroughStorage::recordFirstAuthIfNeeded();
    NotificationCenter::defaultCenter().post(GlobalViewModel::onboardingDidCompleteNotification);
}

// The model is made without a QObject parent, so the returned pointer is its only owner. The graph
// is kept as a plain pointer and must outlive the model, while the client is shared.
OnboardingModelFactory OnboardingFlowModel::factory()
{
    return [](AuthorizedViewModel &graph, const std::shared_ptr<Authorized::Client> &api) -> std::unique_ptr<OnboardingViewModel> {
        return std::make_unique<OnboardingFlowModel>(&graph, api);
    };
}

} // namespace murvane
