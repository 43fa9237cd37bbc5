// The walkthrough's tours, built afresh on each call so that their texts follow the language.
#include "Murvane/Library/WalkthroughContent.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Localization/Localization.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/Version.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

namespace murvane {

namespace WalkthroughContentFile {

using A = WalkthroughAnchorId;
using P = TooltipPosition;
using B = WalkthroughBlockId;

// Describes the tours as data and keeps the small records around them. Each block joins an id, a
// list of steps, a trigger and a flag; content() turns a key stem into the localised texts of a
// step, and anchored() and free() wrap them into steps with or without an anchor. build() puts the
// blocks together for both forms of blocks(), which differ in where the outro goes and whether the
// team steps are included. The rest sends step events to analytics and reads and writes the
// onboarding state in the preferences.
TextIconContent content(const char *stem, const char *symbol)
{
    const QString key = QString::fromUtf8(stem);
    return {localized(key + QStringLiteral(".title")), localized(key + QStringLiteral(".body")),
            QString::fromUtf8(symbol)};
}

// The stem "walkthrough.tips.import" becomes the keys "walkthrough.tips.import.title" and
// "walkthrough.tips.import.body", so a new step needs both texts in the localisation.
WalkthroughStep anchored(A anchor, const char *symbol, P position, const char *stem)
{
    return WalkthroughStep(anchor, content(stem, symbol), position);
}

// A step tied to no anchor, known by a text id instead. All three parameters are plain strings, so
// the compiler does not notice arguments in the wrong order; the key stem comes last, as in
// anchored().
WalkthroughStep free(const char *id, const char *symbol, const char *stem)
{
    return WalkthroughStep(QString::fromUtf8(id), content(stem, symbol));
}

// Opens with the shared welcome step, then goes through the sidebar before the toolbar search and
// the record button. firstRecording names this block's completion as one of its triggers.
WalkthroughBlock gettingStarted()
{
    return {B::gettingStarted,
            {WalkthroughContent::welcomeStep(),
             anchored(A::sidebarNotes, "doc.text.fill", P::trailing, "walkthrough.getting_started.notes"),
             anchored(A::sidebarFolders, "folder.fill", P::trailing, "walkthrough.getting_started.folders"),
             anchored(A::sidebarTemplates, "square.grid.2x2.fill", P::trailing, "walkthrough.getting_started.templates"),
             anchored(A::sidebarCalendar, "calendar", P::trailing, "walkthrough.getting_started.calendar"),
             anchored(A::toolbarSearch, "magnifyingglass", P::below, "walkthrough.getting_started.search"),
             anchored(A::recordButton, "record.circle", P::below, "walkthrough.getting_started.record")},
            WalkthroughTrigger::afterHomeWelcomeDismissed(),
            false};
}

// Either condition is enough: the end of gettingStarted or a first recording, so someone who never
// finishes the first tour can still get this one.
WalkthroughBlock firstRecording()
{
    return {B::firstRecording,
            {free("recording_intro", "play.rectangle.fill", "walkthrough.first_recording.intro"),
             anchored(A::summaryTab, "text.document.fill", P::below, "walkthrough.first_recording.summary"),
             anchored(A::transcriptTab, "text.quote", P::below, "walkthrough.first_recording.transcript"),
             anchored(A::actionItemsTab, "checklist", P::below, "walkthrough.first_recording.actions"),
             anchored(A::chatTab, "sparkles", P::above, "walkthrough.first_recording.chat"),
             anchored(A::detailShare, "square.and.arrow.up", P::below, "walkthrough.first_recording.share"),
             anchored(A::detailExport, "arrow.down.doc", P::below, "walkthrough.first_recording.export"),
             anchored(A::detailRegenerate, "arrow.clockwise", P::below, "walkthrough.first_recording.regenerate"),
             anchored(A::detailStar, "star.fill", P::below, "walkthrough.first_recording.star")},
            WalkthroughTrigger::anyOf({WalkthroughTrigger::afterBlockCompleted(B::gettingStarted),
                                       WalkthroughTrigger::afterFirstRecording()}),
            true};
}

// Its trigger depends on no other block, while templateEditor accepts the completion of this one.
// Dropping this block would leave templateEditor with its other condition alone.
WalkthroughBlock powerFeatures()
{
    return {B::powerFeatures,
            {anchored(A::sidebarSettings, "gearshape.2.fill", P::above, "walkthrough.tips.settings"),
             anchored(A::sidebarRecaps, "calendar.badge.checkmark", P::trailing, "walkthrough.tips.recaps"),
             anchored(A::sidebarGlobalChat, "bubble.left.and.text.bubble.right.fill", P::trailing,
                      "walkthrough.tips.global_chat"),
             anchored(A::toolbarImport, "square.and.arrow.down", P::below, "walkthrough.tips.import"),
             free("tips_shortcuts", "command", "walkthrough.tips.shortcuts")},
            WalkthroughTrigger::afterRecordingsOrDays(2, 5),
            false};
}

// Chained to powerFeatures through anyOf, with a condition of its own beside it, so the chain is a
// shortcut and not a requirement.
WalkthroughBlock templateEditor()
{
    return {B::templateEditor,
            {free("template_intro", "doc.richtext", "walkthrough.template.intro"),
             anchored(A::templateTypePicker, "rectangle.grid.2x2", P::below, "walkthrough.template.types"),
             anchored(A::templateAIEngine, "cpu", P::below, "walkthrough.template.ai_engine"),
             anchored(A::templateLanguage, "globe", P::below, "walkthrough.template.language"),
             anchored(A::templateFolder, "folder.fill", P::below, "walkthrough.template.folder"),
             anchored(A::templateTags, "tag.fill", P::below, "walkthrough.template.tags"),
             anchored(A::templatePrompt, "text.bubble.fill", P::above, "walkthrough.template.prompt"),
             anchored(A::templateEvents, "calendar.badge.plus", P::above, "walkthrough.template.events")},
            WalkthroughTrigger::anyOf({WalkthroughTrigger::afterBlockCompleted(B::powerFeatures),
                                       WalkthroughTrigger::afterRecordingsOrDays(3, 1)}),
            true};
}

// Six steps, or seven with the outro. The trigger names no other block, so this tour does not wait
// for an earlier one.
WalkthroughBlock eventDetail(bool withOutro)
{
    WalkthroughBlock block{
            B::eventDetail,
            {free("event_intro", "calendar", "walkthrough.event_detail.intro"),
             anchored(A::eventActionButtons, "play.circle.fill", P::below, "walkthrough.event_detail.actions"),
             anchored(A::eventTemplate, "doc.richtext", P::below, "walkthrough.event_detail.template"),
             anchored(A::eventVideoConference, "video.fill", P::below, "walkthrough.event_detail.video_conference"),
             anchored(A::eventParticipants, "person.2.fill", P::above, "walkthrough.event_detail.participants"),
             anchored(A::eventDescription, "doc.text", P::above, "walkthrough.event_detail.description")},
            WalkthroughTrigger::anyOf({WalkthroughTrigger::afterCalendarEventsAvailable(),
                                       WalkthroughTrigger::afterRecordingsOrDays(5, 2)}),
            true};
    // Appended after the block is built so that the farewell stays last, whatever steps are added
    // to the list above.
    if (withOutro)
        block.steps.append(WalkthroughContent::outroStep());
    return block;
}

// Gives the blocks in a fixed order, with the teams block last when there is one. The first flag
// affects eventDetail only, the second the teams block only.
QList<WalkthroughBlock> build(bool eventOutro, bool includeTeamSteps)
{
    QList<WalkthroughBlock> list{gettingStarted(), firstRecording(), powerFeatures(), templateEditor(),
                                 eventDetail(eventOutro)};
    // Read on each call, so the list has five blocks or six depending on the flag at that moment.
    // With teams disabled, includeTeamSteps has no effect.
    if (FeatureFlags::isTeamsEnabled())
        list.append(WalkthroughContent::teamsOverviewBlock(includeTeamSteps));
    return list;
}

} // namespace WalkthroughContentFile

using namespace WalkthroughContentFile;

// Shared with callers outside this namespace, so that the greeting has one id and one pair of
// texts wherever it is used.
WalkthroughStep WalkthroughContent::welcomeStep()
{
    return free("welcome", "hand.wave.fill", "walkthrough.welcome");
}

WalkthroughStep WalkthroughContent::outroStep()
{
    return free("outro", "checkmark.seal.fill", "walkthrough.outro");
}

// The intro and the create button are there in either case, and the outro closes the block: 3
// steps without the team steps, 11 with them.
WalkthroughBlock WalkthroughContent::teamsOverviewBlock(bool includeTeamSteps)
{
    WalkthroughBlock block{B::teamsOverview,
                           {free("teams_intro", "person.3.fill", "walkthrough.teams.intro"),
                            anchored(A::teamCreateButton, "plus.circle.fill", P::trailing, "walkthrough.teams.create")},
                           WalkthroughTrigger::afterTeamCreated(),
                           false};
    if (includeTeamSteps) {
        // These eight point at a team's own sections, tabs and settings, so blocks(bool) includes
        // them only when its caller reports a team.
        block.steps << anchored(A::teamNotes, "doc.text.fill", P::trailing, "walkthrough.teams.notes")
                    << anchored(A::teamFolders, "folder.fill", P::trailing, "walkthrough.teams.folders")
                    << anchored(A::teamTemplates, "doc.richtext.fill", P::trailing, "walkthrough.teams.templates")
                    << anchored(A::teamConfigGear, "gearshape.fill", P::trailing, "walkthrough.teams.config")
                    << anchored(A::teamMembersTab, "person.badge.plus", P::leading, "walkthrough.teams.members")
                    << anchored(A::teamRolesTab, "lock.shield.fill", P::leading, "walkthrough.teams.roles")
                    << anchored(A::teamGeneralTab, "slider.horizontal.3", P::leading, "walkthrough.teams.general")
                    << anchored(A::recordingVisibility, "eye.fill", P::below, "walkthrough.teams.visibility");
    }
    // Has to follow the optional steps, or the farewell would come before them.
    block.steps.append(outroStep());
    return block;
}

// The fullest form: the team steps are included without asking for a team, and eventDetail ends
// with the outro.
QList<WalkthroughBlock> WalkthroughContent::blocks()
{
    return build(true, true);
}

// Leaves the outro out of eventDetail, so here it comes only from the teams block. hasTeam decides
// between the short and the long form of that block.
QList<WalkthroughBlock> WalkthroughContent::blocks(bool hasTeam)
{
    return build(false, hasTeam);
}

std::shared_ptr<WalkthroughAnalyticsAdapter> WalkthroughAnalyticsAdapter::shared()
{
    // Never released: the manager holds its delegate weakly.
    static const auto adapter = std::make_shared<WalkthroughAnalyticsAdapter>();
    return adapter;
}

void WalkthroughAnalyticsAdapter::trackStep(WalkthroughBlockId blockId, int stepIndex,
                                            std::optional<WalkthroughAnchorId> anchorId, WalkthroughAction action)
{
    // The two enumerations are matched by raw value, not by position. An action whose raw value
    // has no counterpart in analytics is reported as show, so a raw value changed on one side
    // alone would go unnoticed.
    const auto eventAction = fromRaw<analytics::WalkthroughAction>(rawValue(action));
    // A step without an anchor is reported under the anchor "welcome", whichever step it is; the
    // block and the step index tell such steps apart.
    AnalyticsEvent::appWalkthrough({.meta = {QStringLiteral("Walkthrough Step"), Version(3, 0, 0)},
                                    .block = rawValue(blockId),
                                    .stepIndex = stepIndex,
                                    .anchor = anchorId ? rawValue(*anchorId) : QStringLiteral("welcome"),
                                    .action = eventAction.value_or(analytics::WalkthroughAction::show)})
            .track();
}

namespace OnboardingPreferences {

namespace {
// Kept as a list of texts under the realm's key. (The typed entry of a string list recurses in the
// preferences bridge, so the store is used directly.)
const QString completedTasksKey = QStringLiteral("onboarding_completedTaskIdentifiers");
} // namespace

// Takes the stored value apart by hand and answers with an empty set when the key is absent or
// holds something other than a list.
QSet<QString> completedTaskIdentifiers()
{
    QSet<QString> identifiers;
    const QVariant stored = PreferencesStore::standard().value(completedTasksKey);
    // Both list types are accepted, because toList() can read either one. An absent key gives an
    // invalid variant, which matches neither.
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList)
        return identifiers;
    // Entries that are not texts are skipped and duplicates merge: a stored list of "a", 3 and "a"
    // gives a set holding just "a".
    for (const QVariant &item : stored.toList()) {
        if (item.typeId() == QMetaType::QString)
            identifiers.insert(item.toString());
    }
    return identifiers;
}

// Replaces the whole stored set. To add one task, a caller has to read the set, insert the
// identifier and pass the result back.
void setCompletedTaskIdentifiers(const QSet<QString> &identifiers)
{
    // Compares with the filtered reading, so a stored "a" and 3 equals a set of "a" and is not
    // rewritten. An empty set over an absent key writes nothing either; over a filled one it
    // stores an empty list.
    if (identifiers == completedTaskIdentifiers())
        return;
    QVariantList list;
    // A set has no fixed order, so the stored order can differ between writes. The reader builds a
    // set again and does not depend on it.
    for (const QString &identifier : identifiers)
        list.append(identifier);
    PreferencesStore::standard().setValue(completedTasksKey, list);
}

// Hands out the entry that GlobalViewModel owns instead of making a second one for the same
// setting.
UserDefaultsValue<bool> &onboardingCompleted()
{
    return GlobalViewModel::onboardingCompleted();
}

UserDefaultsValue<bool> &onboardingOccupationChanged()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and all callers share one entry.
    static UserDefaultsValue<bool> entry(UserDefaultsKey(QStringLiteral("onboardingOccupationChanged")),
                                         UserDefaultsRealm(QStringLiteral("onboarding")), false);
    return entry;
}

} // namespace OnboardingPreferences

} // namespace murvane
