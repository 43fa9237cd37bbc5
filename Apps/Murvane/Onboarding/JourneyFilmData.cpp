// Onboarding film: the later scenes' demo records.
#include "Murvane/Onboarding/JourneyFilmData.h"

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvanePlatform/Json/EnumTable.h"

namespace murvane::JourneyFilm {

// Supplies the fixed demo records for the film's later scenes, plus one number worked out from the
// list of integration providers. The lists are function-local statics: the first call builds them,
// and later calls return a reference to the same constant list, valid until the program's statics
// are destroyed. Rows are filled by position, so the values in a row must follow the field order
// of its struct in the header. exportIntegrationCount reads the provider enum and not the
// destinations list, so a change to one does not alter the other.
const QList<Surface> &surfaces()
{
    // The rows are not in order of appearance: by their first value the third row comes first at
    // 35.7, then the second at 36.0, the fourth at 36.1 and the first at 36.3. Sorting them by
    // time would change the positions that layers rely on. The last value is an optional text key,
    // set for the fourth row alone, so it has to be tested before it is used.
    static const QList<Surface> list{
            {36.3, QStringLiteral("Web"), QStringLiteral("surface_web"), QSizeF(209, 142), 10, 274, -20, 0.94, std::nullopt},
            {36.0, QStringLiteral("iOS"), QStringLiteral("surface_ios"), QSizeF(112, 242), 15, -256, 46, 0.92, std::nullopt},
            {35.7, QStringLiteral("macOS"), QStringLiteral("surface_macos"), QSizeF(352, 266), 12, -12, 0, 1.0, std::nullopt},
            {36.1, QStringLiteral("Chrome"), QStringLiteral("surface_chrome"), QSizeF(122, 150), 10, 409, 32, 0.9,
             QStringLiteral("onboarding.journey.surface.extension")},
    };
    return list;
}

// Nineteen rows, at positions 0 to 18. A row added in the middle moves the position of the rows
// after it. The names and descriptions are literal English text and not keys, unlike the badge in
// surfaces().
const QList<PickerRow> &pickerRows()
{
    static const QList<PickerRow> list{
            {QStringLiteral("Default"), QStringLiteral("📝"), QStringLiteral("Summary, discussed topics, highlights, and action items")},
            {QStringLiteral("Project Sync"), QStringLiteral("🧭"), QStringLiteral("Progress, blockers, decisions, next actions")},
            {QStringLiteral("1:1"), QStringLiteral("🤝"), QStringLiteral("Progress, challenges, feedback, and next steps")},
            {QStringLiteral("Stand-up"), QStringLiteral("⏱"), QStringLiteral("Yesterday, today, blockers")},
            {QStringLiteral("Weekly Meeting"), QStringLiteral("🗓"), QStringLiteral("Weekly updates and priority alignment")},
            {QStringLiteral("Retro"), QStringLiteral("🔁"), QStringLiteral("What went well, what didn't, improvements")},
            {QStringLiteral("Brainstorm"), QStringLiteral("💡"), QStringLiteral("Generate, cluster, and prioritize ideas")},
            {QStringLiteral("Project Kickoff"), QStringLiteral("🚀"), QStringLiteral("Goals, scope, roles, timeline, risks")},
            {QStringLiteral("Sprint Planning"), QStringLiteral("📊"), QStringLiteral("Select, estimate, prioritize, commit")},
            {QStringLiteral("Customer Discovery"), QStringLiteral("🔍"), QStringLiteral("Problems, needs, stakeholders, budget")},
            {QStringLiteral("User Interview"), QStringLiteral("🎧"), QStringLiteral("Behaviors, pain points, quotes, insights")},
            {QStringLiteral("Product Demo"), QStringLiteral("🖥"), QStringLiteral("Questions, objections, next steps")},
            {QStringLiteral("Pipeline Review"), QStringLiteral("💼"), QStringLiteral("Deals by stage, priorities, owners, risks")},
            {QStringLiteral("Account Management"), QStringLiteral("🤲"), QStringLiteral("Adoption, satisfaction, upsell, next steps")},
            {QStringLiteral("Customer Onboarding"), QStringLiteral("🎯"), QStringLiteral("Access, training, success criteria, timeline")},
            {QStringLiteral("Board Meeting"), QStringLiteral("🏛"), QStringLiteral("Metrics, progress, risks, resolutions")},
            {QStringLiteral("Investor Update"), QStringLiteral("📈"), QStringLiteral("KPIs, milestones, runway, asks")},
            {QStringLiteral("Advisory"), QStringLiteral("🧠"), QStringLiteral("Strategy, feedback, intros, action items")},
            {QStringLiteral("Troubleshooting"), QStringLiteral("🔧"), QStringLiteral("Symptoms, impact, hypotheses, fixes, owners")},
    };
    return list;
}

// Five heading and detail pairs in literal text. The details differ in length, so the space a
// point takes depends on how its text wraps at the width it is given.
const QList<PrepItem> &prepItems()
{
    static const QList<PrepItem> list{
            {QStringLiteral("Open with the number"),
             QStringLiteral("11% of new accounts never make a single recording — day three is where they go.")},
            {QStringLiteral("Argue for the uninstall form first"),
             QStringLiteral("We are guessing at reasons. One week of answers beats a quarter of theories.")},
            {QStringLiteral("Ask Selka about the cohort split"),
             QStringLiteral("Paid and trial behave differently; a blended number hides both.")},
            {QStringLiteral("Raise the legal dependency early"),
             QStringLiteral("Survey copy needs sign-off, and that has taken two weeks before.")},
            {QStringLiteral("Propose moving the report to Monday"),
             QStringLiteral("Friday numbers arrive after everyone has planned their week.")},
    };
    return list;
}

// The notes run in ascending order of their time. That time is a label of minutes and seconds
// within the demo meeting, kept as text, and has nothing to do with film time: 11:47 lies far
// beyond the film's 39.2 s.
const QList<LiveNote> &liveNotes()
{
    static const QList<LiveNote> list{
            {QStringLiteral("02:41"), QStringLiteral("Day-three drop is 11%, worse than the week before")},
            {QStringLiteral("04:12"), QStringLiteral("Ask analytics for the day-three funnel")},
            {QStringLiteral("06:05"), QStringLiteral("Uninstall form ships before welcome-back")},
            {QStringLiteral("07:38"), QStringLiteral("Legal review — who signs off?")},
            {QStringLiteral("09:20"), QStringLiteral("Split the cohort by paid and trial before Wednesday")},
            {QStringLiteral("11:47"), QStringLiteral("Retention report moves to Monday morning")},
    };
    return list;
}

// The four connected destinations come first and the eight unconnected ones follow. Logo names are
// written out in full because they share no single pattern: most end in "-logo", two in "-32".
// Colours repeat between rows, so a colour does not identify a destination.
const QList<Destination> &destinations()
{
    static const QList<Destination> list{
            {QStringLiteral("Notion"), QStringLiteral("notion-logo"), QColor(41, 45, 53), true},
            {QStringLiteral("Linear"), QStringLiteral("linear-logo"), QColor(139, 92, 246), true},
            {QStringLiteral("Google Docs"), QStringLiteral("googledocs-logo"), QColor(47, 111, 208), true},
            {QStringLiteral("Todoist"), QStringLiteral("todoist-logo"), QColor(228, 67, 50), true},
            {QStringLiteral("Asana"), QStringLiteral("asana-32"), QColor(244, 114, 182), false},
            {QStringLiteral("Jira"), QStringLiteral("jira-32"), QColor(47, 111, 208), false},
            {QStringLiteral("Confluence"), QStringLiteral("confluence-logo"), QColor(96, 165, 250), false},
            {QStringLiteral("Obsidian"), QStringLiteral("obsidian-logo"), QColor(124, 58, 237), false},
            {QStringLiteral("Craft"), QStringLiteral("craft-logo"), QColor(251, 191, 36), false},
            {QStringLiteral("Miro"), QStringLiteral("miro-logo"), QColor(251, 191, 36), false},
            {QStringLiteral("ClickUp"), QStringLiteral("clickup-logo"), QColor(123, 104, 238), false},
            {QStringLiteral("Google Tasks"), QStringLiteral("googletasks-logo"), QColor(47, 111, 208), false},
    };
    return list;
}

// Counts by exclusion: the nine providers named in the switch are left out and the rest are
// counted. With 30 providers in the enum the result would be 21.
int exportIntegrationCount()
{
    // The lambda runs once, on the first call, and its result is kept, since the enum cannot
    // change while the program runs.
    static const int count = [] {
        using Authorized::IntegrationProvider;
        int n = 0;
        for (IntegrationProvider provider : allCases<IntegrationProvider>()) {
            switch (provider) {
            case IntegrationProvider::google_calendar:
            case IntegrationProvider::microsoft_outlook:
            case IntegrationProvider::apple_calendar:
            case IntegrationProvider::openai:
            case IntegrationProvider::perplexity:
            case IntegrationProvider::gemini:
            case IntegrationProvider::claude:
            case IntegrationProvider::elevenlabs:
            case IntegrationProvider::mistral:
                break;
            // A provider newly added to the enum lands here and raises the count without a change
            // to this code. One that is no export target has to be added to the cases above.
            default:
                ++n;
            }
        }
        return n;
    }();
    return count;
}

} // namespace murvane::JourneyFilm
