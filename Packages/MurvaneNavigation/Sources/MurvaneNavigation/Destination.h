// The places the main window can show: tabs, pushed details, sheets, full-screen covers, sidebar
// sections and the notes view modes with their stored form.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedFolders.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QString>

#include <optional>
#include <variant>

namespace murvane {

// Defines the value types that say where the application can go, which Router stores, compares and
// opens. Destination wraps one of a tab, a push, a sheet or a full-screen cover, and a push in
// turn wraps one of three details. They are plain aggregates, built through the static factories
// and compared field by field, and Router uses that comparison to signal real changes only. The
// enums are paired with texts, which also serve in preference keys, stored values and log lines.
enum class TabDestination { home, folders, templates, notes, profile };

enum class SidebarSection {
    home,
    notes,
    folders,
    templates,
    recaps,
    calendar,
    chat,
    teamNotes,
    teamFolders,
    teamTemplates,
};

enum class NotesViewMode { list, tiles, timeline };

// Router switches to detail in openFullScreen() and returns to browse when the sidebar section
// changes.
enum class NotesPresentation { browse, detail };

} // namespace murvane

namespace murvane {
// The section texts end up in preference keys and the view mode texts in the stored values.
// Changing one leaves choices saved under the old text unread.
MURVANE_ENUM_TABLE(TabDestination, {TabDestination::home, "home"}, {TabDestination::folders, "folders"},
                   {TabDestination::templates, "templates"}, {TabDestination::notes, "notes"},
                   {TabDestination::profile, "profile"})
MURVANE_ENUM_TABLE(SidebarSection, {SidebarSection::home, "home"}, {SidebarSection::notes, "notes"},
                   {SidebarSection::folders, "folders"}, {SidebarSection::templates, "templates"},
                   {SidebarSection::recaps, "recaps"}, {SidebarSection::calendar, "calendar"},
                   {SidebarSection::chat, "chat"}, {SidebarSection::teamNotes, "teamNotes"},
                   {SidebarSection::teamFolders, "teamFolders"}, {SidebarSection::teamTemplates, "teamTemplates"})
MURVANE_ENUM_TABLE(NotesViewMode, {NotesViewMode::list, "list"}, {NotesViewMode::tiles, "tiles"},
                   {NotesViewMode::timeline, "timeline"})
} // namespace murvane

namespace murvane {

namespace SidebarSections {
// The modes a section offers, in cycling order.
QList<NotesViewMode> supportedViewModes(SidebarSection section);
// The mode itself when the section offers it, else list.
NotesViewMode resolvedViewMode(SidebarSection section, NotesViewMode mode);
} // namespace SidebarSections

namespace NotesViewModes {
// The shared key, only ever read as a fallback.
inline QString storageKey() { return QStringLiteral("app.notes_view_mode"); }
// Read before the shared key, and written when the mode changes other than by a restore.
QString storageKey(SidebarSection section);
QString symbolName(NotesViewMode mode);
QString titleKey(NotesViewMode mode);
} // namespace NotesViewModes

// A detail to show, holding exactly one alternative. Two values are equal when they hold the same
// alternative with equal fields.
struct PushDestination
{
    // Router::navigate() turns this into a selection in the sidebar section and leaves the stack
    // alone; Router::push() appends it like the others.
    struct RecordingDetail
    {
        QString recordingId;
        friend bool operator==(const RecordingDetail &, const RecordingDetail &) = default;
    };
    struct RecapDetail
    {
        QString recapId;
        friend bool operator==(const RecapDetail &, const RecapDetail &) = default;
    };
    // Router::navigate() puts this one on the navigation stack.
    struct GridView
    {
        // Compared field by field: the same folder with another name is another destination.
        Authorized::Folder folder;
        friend bool operator==(const GridView &, const GridView &) = default;
    };

    std::variant<RecordingDetail, RecapDetail, GridView> value;

    static PushDestination recordingDetail(const QString &recordingId) { return {RecordingDetail{recordingId}}; }
    static PushDestination recapDetail(const QString &recapId) { return {RecapDetail{recapId}}; }
    static PushDestination gridView(const Authorized::Folder &folder) { return {GridView{folder}}; }

    QString description() const;
    friend bool operator==(const PushDestination &, const PushDestination &) = default;
};

// Equality includes the category, so settings opened on another tab counts as a new sheet and
// Router signals the change.
struct SheetDestination
{
    enum class Kind { globalChat, settings, permissions, aiConsent };
    Kind kind = Kind::globalChat;
    // The settings tab to open, passed on unchanged (settings only).
    std::optional<QString> category;

    static SheetDestination globalChat() { return {Kind::globalChat, {}}; }
    static SheetDestination settings(std::optional<QString> category = {}) { return {Kind::settings, category}; }
    static SheetDestination permissions() { return {Kind::permissions, {}}; }
    static SheetDestination aiConsent() { return {Kind::aiConsent, {}}; }

    QString id() const;
    QString description() const;
    friend bool operator==(const SheetDestination &, const SheetDestination &) = default;
};

struct FullScreenDestination
{
    enum class Kind { placeholder };
    Kind kind = Kind::placeholder;

    static FullScreenDestination placeholder() { return {}; }
    QString id() const { return QStringLiteral("placeholder"); }
    QString description() const { return QStringLiteral(".placeholder"); }
    friend bool operator==(const FullScreenDestination &, const FullScreenDestination &) = default;
};

// A further alternative needs its own branch in description(), qHash() and Router::navigate(),
// which treat whatever is left after tab, push and sheet as a full-screen cover.
struct Destination
{
    std::variant<TabDestination, PushDestination, SheetDestination, FullScreenDestination> value;

    static Destination tab(TabDestination tab) { return {tab}; }
    // Taken by value and moved, so a temporary from the PushDestination factories is not copied
    // again.
    static Destination push(PushDestination push) { return {std::move(push)}; }
    static Destination sheet(SheetDestination sheet) { return {std::move(sheet)}; }
    static Destination fullScreen(FullScreenDestination cover = {}) { return {cover}; }

    QString description() const;
    friend bool operator==(const Destination &, const Destination &) = default;
};

// Qt's hash containers find these overloads through the argument's namespace, so they must stay in
// the same one as the types. They have to agree with operator==: equal values need equal hashes.
size_t qHash(const PushDestination &destination, size_t seed = 0);
size_t qHash(const SheetDestination &destination, size_t seed = 0);
size_t qHash(const Destination &destination, size_t seed = 0);

} // namespace murvane
