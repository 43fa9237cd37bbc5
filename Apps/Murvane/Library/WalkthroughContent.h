// What the main window puts into the guided walkthrough: the tours with their steps and triggers,
// the adapter that records each step as an analytics event, and the onboarding preferences.
#pragma once

#include "MurvaneDefaults/UserDefaults.h"
#include "MurvaneOnboarding/Walkthrough.h"
#include "MurvaneOnboarding/WalkthroughManager.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace murvane {

namespace WalkthroughContent {

// The first configuration: the event-detail tour ends with the outro, and the teams tour (when
// teams are enabled) has all its team steps.
QList<WalkthroughBlock> blocks();
// What the manager asks for when it reconfigures: no outro after the event detail, the team
// steps only when the user has a team.
QList<WalkthroughBlock> blocks(bool hasTeam);
WalkthroughBlock teamsOverviewBlock(bool includeTeamSteps);
WalkthroughStep welcomeStep();
WalkthroughStep outroStep();

} // namespace WalkthroughContent

// Records each walkthrough step as an "app_walkthrough" event; one shared instance serves the run.
class WalkthroughAnalyticsAdapter final : public WalkthroughAnalyticsDelegate
{
public:
    static std::shared_ptr<WalkthroughAnalyticsAdapter> shared();
    void trackStep(WalkthroughBlockId blockId, int stepIndex, std::optional<WalkthroughAnchorId> anchorId,
                   WalkthroughAction action) override;
};

namespace OnboardingPreferences {

inline const QString didCompleteOnboarding = QStringLiteral("onboarding_didCompleteOnboarding");

QSet<QString> completedTaskIdentifiers();
// Writes only when the set differs from the stored one.
void setCompletedTaskIdentifiers(const QSet<QString> &identifiers);
UserDefaultsValue<bool> &onboardingCompleted();
UserDefaultsValue<bool> &onboardingOccupationChanged();

} // namespace OnboardingPreferences

} // namespace murvane
