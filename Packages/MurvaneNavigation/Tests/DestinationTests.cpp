// Destinations: descriptions, identifiers, equality, view modes offered by each section and the keys
// they are stored under.
#include "MurvaneNavigation/Destination.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace murvane;

namespace {
// Fields not set here keep their defaults, so two folders built by this helper can differ only in
// the id, name and count passed in.
Authorized::Folder folder(const QString &id, const QString &name, qint64 count)
{
    Authorized::Folder f;
    f.id = id;
    f.name = name;
    f.recordingCount = count;
    return f;
}
} // namespace

// Pins the exact text, which also appears in what the router tests expect the tracker to record.
// An absent settings tab prints as nil, and a grid view prints the folder's id, not its name.
TEST(Destination, Descriptions)
{
    const struct
    {
        Destination destination;
        const char16_t *description;
    } cases[] = {
            {Destination::tab(TabDestination::home), u".tab(home)"},
            {Destination::tab(TabDestination::profile), u".tab(profile)"},
            {Destination::push(PushDestination::recordingDetail("42")), u".push(.recordingDetail(42))"},
            {Destination::push(PushDestination::recapDetail("a b")), u".push(.recapDetail(a b))"},
            {Destination::push(PushDestination::gridView(folder("f1", "Work", 3))), u".push(.gridView(f1))"},
            {Destination::sheet(SheetDestination::settings()), u".sheet(.settings(nil))"},
            {Destination::sheet(SheetDestination::settings(QStringLiteral("account"))), u".sheet(.settings(account))"},
            {Destination::sheet(SheetDestination::globalChat()), u".sheet(.globalChat)"},
            {Destination::sheet(SheetDestination::permissions()), u".sheet(.permissions)"},
            {Destination::sheet(SheetDestination::aiConsent()), u".sheet(.aiConsent)"},
            {Destination::fullScreen(), u".fullScreen(.placeholder)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.destination.description(), QString::fromUtf16(c.description));
}

// Equality is finer than the identifier or the description: two destinations may share either and
// still be unequal.
TEST(Destination, IdentifiersAndEquality)
{
    EXPECT_EQ(SheetDestination::settings().id(), u"settings-default");
    EXPECT_EQ(SheetDestination::settings(QStringLiteral("default")).id(), u"settings-default");
    // settings() and settings("default") share the id "settings-default", so code that keys on the
    // id alone cannot tell them apart.
    EXPECT_NE(SheetDestination::settings(), SheetDestination::settings(QStringLiteral("default")));
    EXPECT_EQ(SheetDestination::globalChat().id(), u"globalChat");
    EXPECT_EQ(FullScreenDestination::placeholder().id(), u"placeholder");

    // A folder is compared field by field; its description names only its id.
    const auto a = PushDestination::gridView(folder("f1", "Work", 3));
    // Differs from the first folder only in the count, 4 against 3, which is enough to make the
    // destinations unequal.
    const auto b = PushDestination::gridView(folder("f1", "Work", 4));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.description(), b.description());
    // Three insertions leave two elements, because the repeated one is dropped. This relies on
    // equal destinations having equal hashes.
    QSet<Destination> set{Destination::push(a), Destination::push(a), Destination::push(b)};
    EXPECT_EQ(set.size(), 2);
}

// Raw values match by exact spelling and case; anything else gives no value instead of a default.
TEST(Destination, RawValuesAreExact)
{
    EXPECT_EQ(fromRaw<TabDestination>(QStringLiteral("home")), TabDestination::home);
    EXPECT_FALSE(fromRaw<TabDestination>(QStringLiteral("Home")));
    EXPECT_FALSE(fromRaw<NotesViewMode>(QStringLiteral("grid")));
    EXPECT_EQ(rawValue(SidebarSection::teamFolders), u"teamFolders");
    // Adding or removing a section breaks this count on purpose of the check, so its supported
    // view modes and storage key come up at the same time.
    EXPECT_EQ(allCases<SidebarSection>().size(), 10);
    EXPECT_EQ(allCases<NotesViewMode>(), (QList<NotesViewMode>{NotesViewMode::list, NotesViewMode::tiles, NotesViewMode::timeline}));
}

// A supported mode is kept and an unsupported one becomes list. Folders, for example, keeps tiles
// but turns timeline into list, while home offers list alone and so turns both others into it.
TEST(SidebarSection, SupportedAndResolvedViewModes)
{
    using M = NotesViewMode;
    using S = SidebarSection;
    const struct
    {
        S section;
        M asked;
        M resolved;
    } cases[] = {
            {S::home, M::tiles, M::list},       {S::home, M::timeline, M::list}, {S::folders, M::timeline, M::list},
            {S::folders, M::tiles, M::tiles},   {S::notes, M::timeline, M::timeline},
            {S::teamTemplates, M::timeline, M::list}, {S::chat, M::tiles, M::tiles},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SidebarSections::resolvedViewMode(c.section, c.asked), c.resolved) << rawValue(c.section).toStdString();
    EXPECT_EQ(SidebarSections::supportedViewModes(S::home), QList<M>{M::list});
    EXPECT_EQ(SidebarSections::supportedViewModes(S::recaps), (QList<M>{M::list, M::tiles, M::timeline}));
}

// The per-section key is "app.view_mode." followed by the section's raw value, and the call
// without a section gives the shared key. Saved modes are looked up by these strings, so changing
// one, or renaming a raw value, leaves modes saved earlier unread.
TEST(NotesViewMode, KeysAndSymbols)
{
    EXPECT_EQ(NotesViewModes::storageKey(SidebarSection::teamTemplates), u"app.view_mode.teamTemplates");
    EXPECT_EQ(NotesViewModes::storageKey(SidebarSection::notes), u"app.view_mode.notes");
    EXPECT_EQ(NotesViewModes::storageKey(), u"app.notes_view_mode");
    EXPECT_EQ(NotesViewModes::symbolName(NotesViewMode::tiles), u"square.grid.2x2");
    EXPECT_EQ(NotesViewModes::titleKey(NotesViewMode::timeline), u"notes.view_mode.timeline");
}
