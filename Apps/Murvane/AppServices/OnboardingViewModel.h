// What the root state knows of the onboarding flow: the flow's model while a signed-in user goes
// through it, and the factory that makes one. The onboarding flow derives its model from this and
// hands its factory to the root state; without a factory there is no flow to show.
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"

#include <functional>
#include <memory>

namespace murvane {

class AuthorizedViewModel;

class OnboardingViewModel
{
public:
    virtual ~OnboardingViewModel() = default;
};

// Makes the flow's model for a new signed-in graph and its backend client.
using OnboardingModelFactory = std::function<std::unique_ptr<OnboardingViewModel>(
        AuthorizedViewModel &graph, const std::shared_ptr<Authorized::Client> &api)>;

} // namespace murvane
