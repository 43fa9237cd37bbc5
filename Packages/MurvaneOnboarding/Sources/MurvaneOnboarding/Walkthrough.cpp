// The walkthrough's values and triggers.
#include "MurvaneOnboarding/Walkthrough.h"

#include <QCalendar>

namespace murvane {

// Gives blocks their symbols, builds steps with or without an anchor, and decides whether a
// trigger is met. The decision reads nothing but the facts passed in, so the same facts give the
// same answer.
QString sfSymbol(WalkthroughBlockId block)
{
    switch (block) {
    case WalkthroughBlockId::gettingStarted:
        return QStringLiteral("hand.wave.fill");
    case WalkthroughBlockId::firstRecording:
        return QStringLiteral("text.document.fill");
    case WalkthroughBlockId::powerFeatures:
        return QStringLiteral("sparkles");
    case WalkthroughBlockId::templateEditor:
        return QStringLiteral("doc.richtext");
    case WalkthroughBlockId::eventDetail:
        return QStringLiteral("calendar");
    case WalkthroughBlockId::teamsOverview:
        return QStringLiteral("person.3.fill");
    }
    return {};
}

// The id comes from the anchor, so tabHome gives "tab_home".
WalkthroughStep::WalkthroughStep(WalkthroughAnchorId anchor, TextIconContent content, std::optional<TooltipPosition> position)
    : id(rawValue(anchor)), anchorId(anchor), content(std::move(content)), tooltipPosition(position)
{
}

WalkthroughStep::WalkthroughStep(QString id, TextIconContent content) : id(std::move(id)), content(std::move(content)) {}

bool WalkthroughTrigger::isSatisfied(const WalkthroughFacts &facts) const
{
    if (auto *after = std::get_if<AfterBlockCompleted>(&value))
        return facts.completedBlocks.contains(after->block);
    if (auto *threshold = std::get_if<AfterRecordingsOrDays>(&value)) {
        // Either half is enough; the day count matters only while recordings fall short.
        if (facts.completedRecordings >= threshold->recordings)
            return true;
        if (!facts.firstAuthDate)
            return false;
        // Whole days in the local calendar from the first sign-in to now.
        const QDateTime from = facts.firstAuthDate->toLocalTime();
        const QDateTime to = facts.now.toLocalTime();
        // A day counts once its clock time is reached: from the 1st at 18:00 to the 4th at 09:00
        // is 3 dates apart but 2 whole days.
        qint64 days = from.date().daysTo(to.date());
        if (days > 0 && to.time() < from.time())
            --days;
        return days >= threshold->days;
    }
    if (auto *any = std::get_if<AnyOf>(&value)) {
        // Recurses into nested triggers and stops at the first one met; an empty list is never
        // met.
        for (const WalkthroughTrigger &trigger : any->triggers) {
            if (trigger.isSatisfied(facts))
                return true;
        }
        return false;
    }
    // The three other alternatives have returned by now, so this get cannot throw.
    switch (std::get<Simple>(value)) {
    case Simple::onFirstAuth:
        return true;
    case Simple::afterHomeWelcomeDismissed:
        return facts.homeWelcomeDismissed;
    case Simple::afterFirstRecording:
        return facts.completedRecordings > 0;
    case Simple::afterCalendarEventsAvailable:
        return facts.hasCalendarEvents;
    case Simple::afterTeamCreated:
        return facts.hasTeam;
    }
    return false;
}

} // namespace murvane
