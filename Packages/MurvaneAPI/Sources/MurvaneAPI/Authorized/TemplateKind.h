// The meeting types that summary templates follow.
#pragma once

#include "MurvaneAPI/Coding.h"

namespace murvane {
namespace Authorized {
enum class TemplateKind {
    default_,
    one_to_one,
    weekly_meeting,
    brainstorm,
    project_kickoff,
    project_sync,
    spring_planning,
    stand_up,
    retro,
    account_management,
    customer_discovery,
    customer_existing,
    pipeline_review,
    advisory,
    board_meeting,
    investor_current,
    investor_initial,
    product_demo,
    troubleshooting,
    user_interview,
    customer_onboarding
};
} // namespace Authorized

MURVANE_ENUM_TABLE(Authorized::TemplateKind, {Authorized::TemplateKind::default_, "default"},
                   {Authorized::TemplateKind::one_to_one, "one_to_one"},
                   {Authorized::TemplateKind::weekly_meeting, "weekly_meeting"},
                   {Authorized::TemplateKind::brainstorm, "brainstorm"},
                   {Authorized::TemplateKind::project_kickoff, "project_kickoff"},
                   {Authorized::TemplateKind::project_sync, "project_sync"},
                   {Authorized::TemplateKind::spring_planning, "spring_planning"},
                   {Authorized::TemplateKind::stand_up, "stand_up"}, {Authorized::TemplateKind::retro, "retro"},
                   {Authorized::TemplateKind::account_management, "account_management"},
                   {Authorized::TemplateKind::customer_discovery, "customer_discovery"},
                   {Authorized::TemplateKind::customer_existing, "customer_existing"},
                   {Authorized::TemplateKind::pipeline_review, "pipeline_review"},
                   {Authorized::TemplateKind::advisory, "advisory"},
                   {Authorized::TemplateKind::board_meeting, "board_meeting"},
                   {Authorized::TemplateKind::investor_current, "investor_current"},
                   {Authorized::TemplateKind::investor_initial, "investor_initial"},
                   {Authorized::TemplateKind::product_demo, "product_demo"},
                   {Authorized::TemplateKind::troubleshooting, "troubleshooting"},
                   {Authorized::TemplateKind::user_interview, "user_interview"},
                   {Authorized::TemplateKind::customer_onboarding, "customer_onboarding"})
} // namespace murvane
