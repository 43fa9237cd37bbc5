// The meeting types that summary templates follow.
#pragma once

#include "MurvaneAPI/Coding.h"

namespace murvane {
namespace Authorized {
// Gives each meeting type an enumerator, a text name through the enum table, and a line of English
// for display. The table maps enumerators to the names used in coded data, while description()
// maps them to prose, so the two texts can change independently. Hashing goes through rawValue(),
// which lets the kinds serve as keys in Qt's hash containers. A new kind needs an enumerator, a
// table row and a case in description().
enum class TemplateKind {
    // The trailing underscore is needed because default is a C++ keyword; the table pairs this
    // enumerator with the plain text "default".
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

// The one-line description of a meeting type.
QString description(TemplateKind kind);
} // namespace Authorized

// Stands outside namespace Authorized, so the type and its enumerators are written with that
// qualifier. The strings are data rather than labels: renaming one changes what is written and
// which text is recognised, even though the C++ code still compiles. Each enumerator has one row
// and no text occurs twice, so the mapping works in both directions.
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

namespace Authorized {
// The inline keyword lets several source files include this header without producing duplicate
// definitions at link time.
inline QString description(TemplateKind kind)
{
    // There is no default label, so compilers that check switches over enums can warn when a new
    // enumerator lacks a case. Each case returns directly, and nothing falls through.
    switch (kind) {
    case TemplateKind::default_: return QStringLiteral("Summary, discussed topics, highlights, and action items");
    case TemplateKind::one_to_one:
        return QStringLiteral("Regular check-in on progress, challenges, feedback, and next steps");
    case TemplateKind::weekly_meeting: return QStringLiteral("Weekly updates, priority alignment, and coordination");
    case TemplateKind::brainstorm:
        return QStringLiteral("Generate, cluster, and prioritize ideas around a defined problem");
    case TemplateKind::project_kickoff:
        return QStringLiteral("UI Description: Align on goals, scope, roles, timeline, risks, and ways of working");
    case TemplateKind::project_sync:
        return QStringLiteral("Recurring status update: progress, blockers, decisions, next actions");
    case TemplateKind::spring_planning:
        return QStringLiteral("Select backlog items, estimate, prioritize, and commit for the sprint");
    case TemplateKind::stand_up: return QStringLiteral("Daily update: yesterday, today, blockers");
    case TemplateKind::retro:
        // In this narrow literal the escape U+2019 turns into bytes of the execution character
        // set, and fromUtf8 reads those bytes as UTF-8. The two must therefore agree: with UTF-8
        // the bytes E2 80 99 come back as one curly apostrophe.
        return QString::fromUtf8("What went well, what didn\u2019t, and improvements to try next");
    case TemplateKind::account_management:
        return QStringLiteral("Check-in with an existing customer: adoption, satisfaction, upsell, next steps");
    case TemplateKind::customer_discovery:
        return QStringLiteral("First call to uncover problems, needs, stakeholders, budget, and timeline");
    case TemplateKind::customer_existing:
        return QStringLiteral("Health review of an active customer: outcomes, churn risk, opportunities");
    case TemplateKind::pipeline_review:
        return QStringLiteral("Inspect deal pipeline by stage; set priorities, owners, risks, and actions");
    case TemplateKind::advisory:
        return QStringLiteral("Session with advisors on strategy, feedback, intros, and action items");
    case TemplateKind::board_meeting:
        return QStringLiteral("Formal review of metrics, progress, risks, key decisions, and resolutions");
    case TemplateKind::investor_current:
        return QStringLiteral("Update for current investors: KPIs, milestones, runway, asks, next steps");
    case TemplateKind::investor_initial:
        return QStringLiteral("Intro with prospective investors: problem/solution, traction, terms, follow-ups");
    case TemplateKind::product_demo:
        return QStringLiteral("Intro the product to customer needs; capture questions/objections & next steps");
    case TemplateKind::troubleshooting:
        return QStringLiteral("Analyze an issue: symptoms, reproduction, impact, hypotheses, fixes, owners");
    case TemplateKind::user_interview:
        return QStringLiteral("Capture background, behaviors, needs, pain points, quotes, insights, and actions");
    case TemplateKind::customer_onboarding:
        return QStringLiteral("Plan access, training, success criteria, timeline, and responsibilities");
    }
    // Reached only by a value outside the enumerators, such as a cast from 21 when the last one,
    // customer_onboarding, is 20. The caller then gets a null QString, which also tests as empty.
    return {};
}

// Being in the same namespace as TemplateKind, this overload is found by argument-dependent lookup
// when QHash or QSet hashes a kind. Equal kinds have equal raw values and so equal hashes for the
// same seed, as those containers require.
inline size_t qHash(TemplateKind kind, size_t seed = 0)
{
    // The seed is handed on unchanged, so the container's own seeding still affects the result.
    return qHash(rawValue(kind), seed);
}
} // namespace Authorized

} // namespace murvane
