// Destinations: descriptions, identifiers, supported view modes and storage keys.
#include "MurvaneNavigation/Destination.h"

namespace murvane {

// Supplies the fixed facts and texts about destinations that Router and hash containers rely on.
// The view mode functions limit a mode to what a section offers and build the preference keys. The
// description() methods nest, each outer one wrapping the text of the value it holds, and Router
// writes the results to its log. The qHash() overloads follow the same nesting and pass the seed
// inwards.
QList<NotesViewMode> SidebarSections::supportedViewModes(SidebarSection section)
{
    switch (section) {
    case SidebarSection::home:
        return {NotesViewMode::list};
    case SidebarSection::notes:
    case SidebarSection::recaps:
    case SidebarSection::calendar:
    case SidebarSection::chat:
    case SidebarSection::teamNotes:
        return {NotesViewMode::list, NotesViewMode::tiles, NotesViewMode::timeline};
    case SidebarSection::folders:
    case SidebarSection::templates:
    case SidebarSection::teamFolders:
    case SidebarSection::teamTemplates:
        return {NotesViewMode::list, NotesViewMode::tiles};
    }
    // Reached for a value outside the enumerators. As the switch has no default label, compilers
    // can warn when a new section is not handled.
    return {NotesViewMode::list};
}

// Timeline in folders gives list, while tiles in folders stays tiles.
NotesViewMode SidebarSections::resolvedViewMode(SidebarSection section, NotesViewMode mode)
{
    return supportedViewModes(section).contains(mode) ? mode : NotesViewMode::list;
}

// For notes the key is app.view_mode.notes, so each section remembers its own mode.
QString NotesViewModes::storageKey(SidebarSection section)
{
    return QStringLiteral("app.view_mode.") + rawValue(section);
}

QString NotesViewModes::symbolName(NotesViewMode mode)
{
    switch (mode) {
    case NotesViewMode::list:
        return QStringLiteral("list.bullet");
    case NotesViewMode::tiles:
        return QStringLiteral("square.grid.2x2");
    case NotesViewMode::timeline:
        return QStringLiteral("chart.bar.doc.horizontal");
    }
    return {};
}

QString NotesViewModes::titleKey(NotesViewMode mode)
{
    return QStringLiteral("notes.view_mode.") + rawValue(mode);
}

QString PushDestination::description() const
{
    if (auto *recording = std::get_if<RecordingDetail>(&value))
        return QStringLiteral(".recordingDetail(") + recording->recordingId + u')';
    if (auto *recap = std::get_if<RecapDetail>(&value))
        return QStringLiteral(".recapDetail(") + recap->recapId + u')';
    // Grid view is the one alternative left here. A fourth alternative without its own branch
    // would make std::get throw.
    return QStringLiteral(".gridView(") + std::get<GridView>(value).folder.id + u')';
}

QString SheetDestination::id() const
{
    switch (kind) {
    case Kind::settings:
        // The category is part of the identifier: settings with general gives settings-general,
        // without one settings-default.
        return QStringLiteral("settings-") + category.value_or(QStringLiteral("default"));
    case Kind::globalChat:
        return QStringLiteral("globalChat");
    case Kind::permissions:
        return QStringLiteral("permissions");
    case Kind::aiConsent:
        return QStringLiteral("aiConsent");
    }
    return {};
}

QString SheetDestination::description() const
{
    switch (kind) {
    case Kind::settings:
        return QStringLiteral(".settings(") + category.value_or(QStringLiteral("nil")) + u')';
    case Kind::globalChat:
        return QStringLiteral(".globalChat");
    case Kind::permissions:
        return QStringLiteral(".permissions");
    case Kind::aiConsent:
        return QStringLiteral(".aiConsent");
    }
    return {};
}

QString Destination::description() const
{
    if (auto *tab = std::get_if<TabDestination>(&value))
        return QStringLiteral(".tab(") + rawValue(*tab) + u')';
    if (auto *push = std::get_if<PushDestination>(&value))
        return QStringLiteral(".push(") + push->description() + u')';
    if (auto *sheet = std::get_if<SheetDestination>(&value))
        return QStringLiteral(".sheet(") + sheet->description() + u')';
    return QStringLiteral(".fullScreen(.placeholder)");
}

size_t qHash(const PushDestination &destination, size_t seed)
{
    // Mixing in the alternative first makes a recording and a recap with the same id start from
    // different seeds. The leading :: is needed because the overloads in this namespace hide Qt's
    // global ones for plain integers.
    seed = ::qHash(destination.value.index(), seed);
    if (auto *recording = std::get_if<PushDestination::RecordingDetail>(&destination.value))
        return ::qHash(recording->recordingId, seed);
    if (auto *recap = std::get_if<PushDestination::RecapDetail>(&destination.value))
        return ::qHash(recap->recapId, seed);
    return Authorized::qHash(std::get<PushDestination::GridView>(destination.value).folder, seed);
}

size_t qHash(const SheetDestination &destination, size_t seed)
{
    seed = ::qHash(int(destination.kind), seed);
    // An empty category adds nothing, so equal sheets still get equal hashes.
    return destination.category ? ::qHash(*destination.category, seed) : seed;
}

size_t qHash(const Destination &destination, size_t seed)
{
    seed = ::qHash(destination.value.index(), seed);
    if (auto *tab = std::get_if<TabDestination>(&destination.value))
        return ::qHash(int(*tab), seed);
    if (auto *push = std::get_if<PushDestination>(&destination.value))
        return qHash(*push, seed);
    if (auto *sheet = std::get_if<SheetDestination>(&destination.value))
        return qHash(*sheet, seed);
    // A full-screen cover has a single kind, so the index mixed in above is enough.
    return seed;
}

} // namespace murvane
