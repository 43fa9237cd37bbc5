// The walkthrough's vocabulary: the elements a step can highlight, the blocks, steps, tooltip
// positions, reported actions and the triggers that make a block due.
#pragma once

#include "MurvanePlatform/Json/EnumTable.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace murvane {

// Defines the values that describe a walkthrough: a block holds steps and one trigger, and a step
// holds its content and perhaps an anchor and a card position. Anchors and blocks have raw string
// values beside their enum values; an anchor's string serves both as its step's id and as the key
// under which the overlay finds the control's bounds. Triggers are plain values that can be nested
// and compared, and are tested against a set of facts gathered beforehand.
enum class WalkthroughAnchorId {
    tabHome,
    tabNotes,
    tabFolders,
    tabTemplates,
    tabSettings,
    sidebarNotes,
    sidebarFolders,
    sidebarTemplates,
    sidebarCalendar,
    toolbarSearch,
    toolbarImport,
    recordingList,
    sidebarRecaps,
    sidebarGlobalChat,
    sidebarSettings,
    toolbarCalendar,
    recordButton,
    summaryTab,
    notesTab,
    prepTab,
    transcriptTab,
    actionItemsTab,
    chatTab,
    detailStar,
    detailShare,
    detailExport,
    detailRegenerate,
    detailMoreMenu,
    globalChatFAB,
    templateTypePicker,
    templateTags,
    templateAIEngine,
    templateLanguage,
    templateFolder,
    templatePrompt,
    templateEvents,
    eventActionButtons,
    eventTemplate,
    eventVideoConference,
    eventDescription,
    eventLocation,
    eventParticipants,
    teamCreateButton,
    teamNotes,
    teamFolders,
    teamTemplates,
    teamConfigGear,
    recordingVisibility,
    teamMembersTab,
    teamRolesTab,
    teamGeneralTab
};

// sfSymbol switches over these values; one added here without a case there gets an empty symbol
// name.
enum class WalkthroughBlockId { gettingStarted, firstRecording, powerFeatures, templateEditor, eventDetail, teamsOverview };
// Where a step leaves its position empty, the overlay's cardGeometry chooses between below and
// above by the free space.
enum class TooltipPosition { above, below, leading, trailing };
enum class WalkthroughAction { show, next, skip, complete };

// Pairs each anchor with its raw string. The strings must stay distinct: two anchors sharing one
// would give steps that compare equal and would look up the same bounds in the overlay. Changing a
// string also changes the id of the step anchored there, so whoever fills the overlay's table has
// to use the same one.
MURVANE_ENUM_TABLE(WalkthroughAnchorId, {WalkthroughAnchorId::tabHome, "tab_home"},
                   {WalkthroughAnchorId::tabNotes, "tab_notes"},
                   {WalkthroughAnchorId::tabFolders, "tab_folders"},
                   {WalkthroughAnchorId::tabTemplates, "tab_templates"},
                   {WalkthroughAnchorId::tabSettings, "tab_settings"},
                   {WalkthroughAnchorId::sidebarNotes, "sidebar_notes"},
                   {WalkthroughAnchorId::sidebarFolders, "sidebar_folders"},
                   {WalkthroughAnchorId::sidebarTemplates, "sidebar_templates"},
                   {WalkthroughAnchorId::sidebarCalendar, "sidebar_calendar"},
                   {WalkthroughAnchorId::toolbarSearch, "toolbar_search"},
                   {WalkthroughAnchorId::toolbarImport, "toolbar_import"},
                   {WalkthroughAnchorId::recordingList, "recording_list"},
                   {WalkthroughAnchorId::sidebarRecaps, "sidebar_recaps"},
                   {WalkthroughAnchorId::sidebarGlobalChat, "sidebar_global_chat"},
                   {WalkthroughAnchorId::sidebarSettings, "sidebar_settings"},
                   {WalkthroughAnchorId::toolbarCalendar, "toolbar_calendar"},
                   {WalkthroughAnchorId::recordButton, "record_button"},
                   {WalkthroughAnchorId::summaryTab, "summary_tab"},
                   {WalkthroughAnchorId::notesTab, "notes_tab"},
                   {WalkthroughAnchorId::prepTab, "prep_tab"},
                   {WalkthroughAnchorId::transcriptTab, "transcript_tab"},
                   {WalkthroughAnchorId::actionItemsTab, "action_items_tab"},
                   {WalkthroughAnchorId::chatTab, "chat_tab"},
                   {WalkthroughAnchorId::detailStar, "detail_star"},
                   {WalkthroughAnchorId::detailShare, "detail_share"},
                   {WalkthroughAnchorId::detailExport, "detail_export"},
                   {WalkthroughAnchorId::detailRegenerate, "detail_regenerate"},
                   {WalkthroughAnchorId::detailMoreMenu, "detail_more_menu"},
                   {WalkthroughAnchorId::globalChatFAB, "global_chat_fab"},
                   {WalkthroughAnchorId::templateTypePicker, "template_type_picker"},
                   {WalkthroughAnchorId::templateTags, "template_tags"},
                   {WalkthroughAnchorId::templateAIEngine, "template_ai_engine"},
                   {WalkthroughAnchorId::templateLanguage, "template_language"},
                   {WalkthroughAnchorId::templateFolder, "template_folder"},
                   {WalkthroughAnchorId::templatePrompt, "template_prompt"},
                   {WalkthroughAnchorId::templateEvents, "template_events"},
                   {WalkthroughAnchorId::eventActionButtons, "event_action_buttons"},
                   {WalkthroughAnchorId::eventTemplate, "event_template"},
                   {WalkthroughAnchorId::eventVideoConference, "event_video_conference"},
                   {WalkthroughAnchorId::eventDescription, "event_description"},
                   {WalkthroughAnchorId::eventLocation, "event_location"},
                   {WalkthroughAnchorId::eventParticipants, "event_participants"},
                   {WalkthroughAnchorId::teamCreateButton, "team_create_button"},
                   {WalkthroughAnchorId::teamNotes, "team_notes"},
                   {WalkthroughAnchorId::teamFolders, "team_folders"},
                   {WalkthroughAnchorId::teamTemplates, "team_templates"},
                   {WalkthroughAnchorId::teamConfigGear, "team_config_gear"},
                   {WalkthroughAnchorId::recordingVisibility, "recording_visibility"},
                   {WalkthroughAnchorId::teamMembersTab, "team_members_tab"},
                   {WalkthroughAnchorId::teamRolesTab, "team_roles_tab"},
                   {WalkthroughAnchorId::teamGeneralTab, "team_general_tab"})
MURVANE_ENUM_TABLE(WalkthroughBlockId, {WalkthroughBlockId::gettingStarted, "getting_started"},
                   {WalkthroughBlockId::firstRecording, "first_recording"},
                   {WalkthroughBlockId::powerFeatures, "power_features"},
                   {WalkthroughBlockId::templateEditor, "template_editor"},
                   {WalkthroughBlockId::eventDetail, "event_detail"},
                   {WalkthroughBlockId::teamsOverview, "teams_overview"})
MURVANE_ENUM_TABLE(TooltipPosition, {TooltipPosition::above, "above"}, {TooltipPosition::below, "below"},
                   {TooltipPosition::leading, "leading"}, {TooltipPosition::trailing, "trailing"})
MURVANE_ENUM_TABLE(WalkthroughAction, {WalkthroughAction::show, "show"}, {WalkthroughAction::next, "next"},
                   {WalkthroughAction::skip, "skip"}, {WalkthroughAction::complete, "complete"})

// The system symbol that stands for a block where blocks are listed for replay.
QString sfSymbol(WalkthroughBlockId block);

// Compared field by field, unlike steps and blocks, so a change to the wording makes two contents
// unequal.
struct TextIconContent
{
    QString title;
    QString body;
    // May be empty; the tooltip card then leaves the symbol out of its header.
    QString sfSymbol;
    friend bool operator==(const TextIconContent &, const TextIconContent &) = default;
};

// Because equality looks at the id alone, two steps on the same anchor are equal even with
// different texts or positions. Compare the content as well to notice a changed text.
struct WalkthroughStep
{
    QString id;
    // Empty for a step without a control, which the second constructor creates.
    std::optional<WalkthroughAnchorId> anchorId;
    TextIconContent content;
    std::optional<TooltipPosition> tooltipPosition;

    // An anchored step: its id is the anchor's raw value.
    WalkthroughStep(WalkthroughAnchorId anchor, TextIconContent content, std::optional<TooltipPosition> position = {});
    // A step shown in the middle of the window.
    WalkthroughStep(QString id, TextIconContent content);

    // Steps are the same step when their ids are.
    friend bool operator==(const WalkthroughStep &a, const WalkthroughStep &b) { return a.id == b.id; }
};

// The facts one evaluation reads once and gives every trigger it tests.
struct WalkthroughFacts
{
    // Used twice: against the threshold in AfterRecordingsOrDays, and as more than zero for
    // afterFirstRecording.
    int completedRecordings = 0;
    // While this is empty, the day half of AfterRecordingsOrDays cannot be met, whatever the
    // number of days asked for.
    std::optional<QDateTime> firstAuthDate;
    QSet<WalkthroughBlockId> completedBlocks;
    bool hasCalendarEvents = false;
    bool hasTeam = false;
    bool homeWelcomeDismissed = false;
    // "Now" for the day count.
    QDateTime now;
};

// A condition held as a value: one of four alternatives, tested by isSatisfied. The static
// functions below name the possible conditions and spare callers the variant. A new simple
// condition needs an enumerator, a function here and a case in isSatisfied, which otherwise
// answers false.
struct WalkthroughTrigger
{
    struct AfterBlockCompleted
    {
        WalkthroughBlockId block;
        friend bool operator==(const AfterBlockCompleted &, const AfterBlockCompleted &) = default;
    };
    // Met by whichever comes first, so (3, 7) is due at the third recording or after seven whole
    // days since the first sign-in.
    struct AfterRecordingsOrDays
    {
        // Zero is already reached with no recordings, so a trigger left at this default is met at
        // once.
        int recordings = 0;
        int days = 0;
        friend bool operator==(const AfterRecordingsOrDays &, const AfterRecordingsOrDays &) = default;
    };
    struct AnyOf
    {
        // The list keeps its elements in separate storage, which lets a trigger contain triggers;
        // a direct member of that type would have no finite size.
        QList<WalkthroughTrigger> triggers;
        // Defined below: the list's comparison needs the whole trigger type (clang checks it here).
        friend bool operator==(const AnyOf &, const AnyOf &);
    };
    enum class Simple { onFirstAuth, afterHomeWelcomeDismissed, afterFirstRecording, afterCalendarEventsAvailable, afterTeamCreated };

    // The first alternative is also the default: a trigger created without a value waits for
    // gettingStarted to be completed.
    std::variant<AfterBlockCompleted, AfterRecordingsOrDays, AnyOf, Simple> value;

    // The braces fill `value` directly, which works because the struct is an aggregate. Giving it
    // a constructor would change what these functions rely on.
    static WalkthroughTrigger afterBlockCompleted(WalkthroughBlockId block) { return {AfterBlockCompleted{block}}; }
    static WalkthroughTrigger afterRecordingsOrDays(int recordings, int days) { return {AfterRecordingsOrDays{recordings, days}}; }
    // Takes the list by value and moves it in, so a caller that passes a temporary pays for no
    // copy.
    static WalkthroughTrigger anyOf(QList<WalkthroughTrigger> triggers) { return {AnyOf{std::move(triggers)}}; }
    // Met by any facts at all: isSatisfied returns true for it without looking at firstAuthDate.
    static WalkthroughTrigger onFirstAuth() { return {Simple::onFirstAuth}; }
    static WalkthroughTrigger afterHomeWelcomeDismissed() { return {Simple::afterHomeWelcomeDismissed}; }
    static WalkthroughTrigger afterFirstRecording() { return {Simple::afterFirstRecording}; }
    static WalkthroughTrigger afterCalendarEventsAvailable() { return {Simple::afterCalendarEventsAvailable}; }
    static WalkthroughTrigger afterTeamCreated() { return {Simple::afterTeamCreated}; }

    bool isSatisfied(const WalkthroughFacts &facts) const;
    // Compares the variants: two triggers are equal when they hold the same alternative with equal
    // contents.
    friend bool operator==(const WalkthroughTrigger &, const WalkthroughTrigger &) = default;
};

inline bool operator==(const WalkthroughTrigger::AnyOf &a, const WalkthroughTrigger::AnyOf &b)
{
    // Lists are compared in order, so anyOf of A and B differs from anyOf of B and A, although
    // both are met by the same facts. Nested lists are compared the same way, down to triggers
    // that hold no list.
    return a.triggers == b.triggers;
}

// Two blocks with the same id are equal even when their steps or triggers differ, so equality
// cannot show that a block's definition has changed.
struct WalkthroughBlock
{
    // The same value is looked up in completedBlocks when another block's trigger waits for this
    // one.
    WalkthroughBlockId id;
    QList<WalkthroughStep> steps;
    WalkthroughTrigger trigger;
    // Started only when its screen is shown or when it is replayed.
    bool requiresNavigation = false;

    // Blocks are the same block when their ids are.
    friend bool operator==(const WalkthroughBlock &a, const WalkthroughBlock &b) { return a.id == b.id; }
};

} // namespace murvane
