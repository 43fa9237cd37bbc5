// The settings window's frame: search index and jumps, sections and rows, the sidebar, the root.
#include "../Support/AccessibleTree.h"
#include "../Support/DevBackendProcess.h"
#include "../Support/LiveChild.h"
#include "SettingsTestSupport.h"

#include "Murvane/Integrations/ObsidianExport.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/SidebarList.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRootView.h"
#include "Murvane/Settings/SettingsRows.h"
#include "Murvane/Settings/SettingsSearch.h"
#include "Murvane/Settings/SettingsSidebar.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneKit/ColorPalette.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace murvane::test {
namespace {

using namespace Settings;

// Reduces entries to their title keys in the order given, so that one list comparison catches a
// missing, extra, repeated or misplaced entry.
QStringList titleKeys(const QList<SearchEntry> &entries)
{
    QStringList keys;
    for (const SearchEntry &entry : entries)
        keys.append(entry.titleKey);
    return keys;
}

// Adds to the settings fixture a record of the jumps posted and a lookup of the navigation events.
// GoogleTest builds a new fixture object for each test, so the record starts empty every time.
class SettingsWindowTest : public SettingsTest
{
protected:
    // The jump keys posted on the default centre, in order.
    QStringList postedJumps;
    // Declared after postedJumps on purpose: members are destroyed in reverse order, so the list
    // the lambda writes to outlives this observation. The lambda captures this, so the observation
    // must stay a member and not be moved out of the fixture.
    NotificationCenter::Observation jumps = NotificationCenter::defaultCenter().addObserver(
        scrollToSectionNotification, nullptr, nullptr, [this](const Notification &notification) {
            postedJumps.append(jumpKey(notification).value_or(QStringLiteral("<none>")));
        });

    // The recorded app_navigation events that carry exactly this info text. The tests look at the
    // number of them, since a selection recorded twice is as wrong as one not recorded.
    QList<QVariantMap> navigation(const QString &info) const
    {
        return eventsWithInfo(QStringLiteral("app_navigation"), info);
    }
};

TEST_F(SettingsWindowTest, SearchMatchesTitlesDescriptionsAndSynonymsOnceInIndexOrder)
{
    // Each expected list is compared whole and in index order. A query of nothing but blanks finds
    // nothing, while blanks around a word are ignored: "  cache " finds what "cache" finds.
    const struct
    {
        const char *query;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        // The synonym "cmd q", whatever the letter case of the query.
        {"CMD Q", {"settings.general.cmdq.title"}},
        // Title, description and synonyms of the cache rows all contain "cache": each listed once.
        {"  cache ", {"settings.storage.cache", "settings.cache.clear"}},
        // A description alone ("...how detailed the AI notes are").
        {"how detailed", {"settings.summary.length.title"}},
        {"zzz-no-such-setting", {}},
        // The General page's update button, found as the page shows it on this build.
        {"new version", {"settings.general.check_updates"}},
    };
    for (const auto &c : cases) {
        // The query goes along as the failure message, since the cases share this one line and the
        // title keys alone would not tell which of them failed.
        EXPECT_EQ(titleKeys(SearchEntry::matching(QString::fromUtf8(c.query))), c.expected) << c.query;
    }
    // Accents are not folded: the plain word does not find an accented text and the other way round.
    EXPECT_TRUE(SearchEntry::matching(QStringLiteral("cäche")).isEmpty());
}

TEST_F(SettingsWindowTest, IndexEntriesHaveDistinctIdentitiesAndAnchorsNamedAfterTheirTexts)
{
    // An id joins the category and the title key, as in "general|settings.general.font" below, so
    // a set of the ids seen so far shows the first entry that is listed twice.
    QSet<QString> ids;
    for (const SearchEntry &entry : SearchEntry::all()) {
        EXPECT_FALSE(ids.contains(entry.id())) << entry.id().toStdString();
        ids.insert(entry.id());
        // A lookup that hands back the key itself counts as a missing text, because the user would
        // then read the raw key in the search results.
        EXPECT_NE(localized(entry.titleKey), entry.titleKey) << "no English text for " << entry.titleKey.toStdString();
    }
    // There is no cloud copy of recordings here, so its switch is not in the index.
    EXPECT_FALSE(titleKeys(SearchEntry::all()).contains(QStringLiteral("settings.recording.save_to_icloud.title")));
    // Finds an entry by its title key and returns a copy. A key that is not in the index gives a
    // default-constructed entry, which leaves it to the comparisons below to report the mismatch.
    auto entry = [](const char *key) {
        for (const SearchEntry &e : SearchEntry::all()) {
            if (e.titleKey == QLatin1String(key))
                return e;
        }
        return SearchEntry{};
    };
    // The anchor comes from the text on the page and not from the title key, and its prefix tells
    // a section from a row. A reworded title therefore changes the key a jump must carry.
    EXPECT_EQ(entry("settings.storage.cache").anchorKey(), QStringLiteral("section:cache"));
    EXPECT_EQ(entry("settings.cache.clear").anchorKey(), QStringLiteral("row:clear the cache"));
    EXPECT_EQ(entry("settings.general.font").id(), QStringLiteral("general|settings.general.font"));
    // Blanks and tabs at both ends are trimmed and the rest is lower-cased, so " \tLocal Files \t"
    // becomes "local files" behind the prefix. The blank between the words stays.
    EXPECT_EQ(sectionAnchorId(QStringLiteral(" \tLocal Files \t")), QStringLiteral("section:local files"));
    EXPECT_EQ(rowAnchorId(QStringLiteral("Line\n")), QStringLiteral("row:line\n")) << "line breaks are kept";
}

TEST_F(SettingsWindowTest, CategoriesMatchTheirTitlesOrKeywords)
{
    // The expected categories are compared in order too. One letter is enough to match, and
    // capitals do not matter: "CAL" is found inside both "calendar" and "local".
    const struct
    {
        const char *query;
        QList<Category> expected;
    } cases[] = {
        {"Cmd q", {Category::general}},
        // "calendar" of the events, and "local" of the storage.
        {"CAL", {Category::storage, Category::events}},
        {"   ", {}},
        {"o", {Category::general, Category::notifications, Category::recording, Category::storage, Category::events,
               Category::connections, Category::account}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Sidebar::matchingTabs(QString::fromUtf8(c.query)), c.expected) << c.query;
    // Raw values are stricter than the search: they must match exactly. "Events" with a capital
    // gives nothing, and neither does "calendar", although the search takes it as a keyword of
    // this category.
    EXPECT_EQ(categoryFromRawValue(QStringLiteral("events")), Category::events);
    EXPECT_EQ(categoryFromRawValue(QStringLiteral("Events")), std::nullopt);
    EXPECT_EQ(categoryFromRawValue(QStringLiteral("calendar")), std::nullopt);
}

TEST_F(SettingsWindowTest, SectionsAndRowsLightUpForTheirOwnKeyWhileShownAndGoOutAfterTheFirstJump)
{
    // The page is on the stack and owns the sections and the row through its layout, so they go
    // with it at the end of the test and must not be deleted by hand.
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    // The title has blanks around it and capitals, its twin below has neither. Both come down to
    // the key "section:local files", which is how two sections can answer to one jump.
    auto *section = new Section(QStringLiteral("  Local Files "), QStringLiteral("Copies on this computer"));
    auto *twin = new Section(QStringLiteral("local files"));
    auto *row = new SettingRow(QStringLiteral("Open the folder"), std::nullopt, nullptr);
    section->addRow(row);
    layout->addWidget(section);
    layout->addWidget(twin);
    page.resize(600, 300);
    // The page has to be shown before any jump is posted, because a section or row on a hidden
    // page ignores its key, as the end of this test checks.
    page.show();

    // Not text, no key, another case, the row's key for the section: nothing.
    NotificationCenter::defaultCenter().post(scrollToSectionNotification, nullptr, {{jumpKeyInfo, 42}});
    // A notification with no information at all must be ignored just as the one above it, whose
    // key is a number instead of text.
    NotificationCenter::defaultCenter().post(scrollToSectionNotification);
    postScrollToSection(QStringLiteral("Section:local files"));
    postScrollToSection(QStringLiteral("row:local files"));
    EXPECT_FALSE(section->isSearchHighlighted());
    EXPECT_FALSE(twin->isSearchHighlighted());
    EXPECT_FALSE(row->isSearchHighlighted());

    // Only the sections answer to this key. The row inside the first section stays dark, as a jump
    // to a section does not spread to its rows.
    postScrollToSection(QStringLiteral("section:local files"));
    EXPECT_TRUE(section->isSearchHighlighted());
    EXPECT_TRUE(twin->isSearchHighlighted()) << "both sections of one title light up";
    EXPECT_FALSE(row->isSearchHighlighted());
    // The clock by its numbers: the first jump is at 0 s and its turn-off is due at 1.8 s. The
    // second jump comes at 1.0 s, the section is still lit at 1.79 s and dark at 1.81 s.
    scheduler.advance(1.0);
    postScrollToSection(QStringLiteral("section:local files"));
    scheduler.advance(0.79);
    EXPECT_TRUE(section->isSearchHighlighted());
    scheduler.advance(0.02);
    EXPECT_FALSE(section->isSearchHighlighted()) << "the first jump's turn-off is not cancelled by the second";
    // This takes the clock to 2.81 s, past 2.8 s, where the second jump's own turn-off falls due.
    // That late turn-off must find the section dark and leave it so.
    scheduler.advance(1.0);
    EXPECT_FALSE(section->isSearchHighlighted());

    // A row is lit by its own prefix and its lower-cased title, and goes out after the same 1.8 s
    // as a section.
    postScrollToSection(QStringLiteral("row:open the folder"));
    EXPECT_TRUE(row->isSearchHighlighted());
    scheduler.advance(1.8);
    EXPECT_FALSE(row->isSearchHighlighted());

    // A page that is not shown does not light up, neither then nor when it is shown later.
    page.hide();
    // Posted while the page is hidden. The section must drop the jump and not remember it, or it
    // would light up at the next show without anybody having asked for it.
    postScrollToSection(QStringLiteral("section:local files"));
    page.show();
    EXPECT_FALSE(section->isSearchHighlighted());
}

TEST_F(SettingsWindowTest, AJumpsHighlightComesInAfterTheScrollAndFadesOut)
{
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *section = new Section(QStringLiteral("Local files"));
    auto *row = new SettingRow(QStringLiteral("Open the folder"), std::nullopt, nullptr);
    section->addRow(row);
    layout->addWidget(section);
    page.resize(600, 300);
    page.show();
    // A point of the section's highlight above its title, and one of the row's beside its text:
    // how far each is from what the widget draws without a highlight.
    const QPoint sectionPoint(section->width() / 2, 4);
    // Four pixels in from the right edge at half height, so that the point lies on the row's
    // background. On top of the text the highlight could not be told from the letters.
    const QPoint rowPoint(row->width() - 4, row->height() / 2);
    // Adds up the differences of red, green and blue at one pixel between the widget now and its
    // plain picture. Zero means that nothing of the highlight shows there, and a larger sum means
    // a stronger highlight.
    auto distance = [](QWidget &widget, QPoint point, const QImage &base) {
        const QColor seen = renderedImage(widget).pixelColor(point);
        const QColor plain = base.pixelColor(point);
        return std::abs(seen.red() - plain.red()) + std::abs(seen.green() - plain.green())
                + std::abs(seen.blue() - plain.blue());
    };
    // Both plain pictures have to be taken before the first jump, since every later distance is
    // measured against them.
    const QImage sectionBase = renderedImage(*section);
    const QImage rowBase = renderedImage(*row);

    // The section and the row go through the same steps, each with its own key, point and plain
    // picture. The pictures are held by pointer, so they must outlive the loop.
    const struct
    {
        QWidget *target;
        const char *key;
        QPoint point;
        const QImage *base;
    } targets[] = {{section, "section:local files", sectionPoint, &sectionBase},
                   {row, "row:open the folder", rowPoint, &rowBase}};
    // The second target starts on a clean picture because the steps for the first one run until
    // its highlight has gone completely.
    for (const auto &t : targets) {
        SCOPED_TRACE(t.key);
        postScrollToSection(QString::fromLatin1(t.key));
        EXPECT_EQ(distance(*t.target, t.point, *t.base), 0) << "nothing drawn at the jump: the page scrolls first";
        // The steps add up to times since the jump: 0.29 s, then 0.40 s, then 0.51 s. The
        // highlight starts between the first two and has reached its full strength by the third.
        scheduler.advance(0.29);
        EXPECT_EQ(distance(*t.target, t.point, *t.base), 0) << "still nothing 0.29 s after the jump";
        scheduler.advance(0.11);
        const int coming = distance(*t.target, t.point, *t.base);
        scheduler.advance(0.11);
        // The full strength is measured here and not written down as a number, so the test keeps
        // holding when the highlight's colour changes. It is the yardstick for both the way in and
        // the way out.
        const int full = distance(*t.target, t.point, *t.base);
        EXPECT_GT(coming, 0) << "coming in 0.4 s after the jump";
        EXPECT_LT(coming, full) << "coming in, not yet full, 0.4 s after the jump";
        renderWidget(*t.target,
                     QStringLiteral("settings-jump-highlight-") + QString::fromLatin1(t.key).section(u':', 0, 0));
        // The clock stands at 0.51 s, so 1.8 - 0.51 - 0.01 = 1.28 s takes it to 1.79 s, just short
        // of the turn-off at 1.8 s.
        scheduler.advance(1.8 - 0.51 - 0.01);
        EXPECT_EQ(distance(*t.target, t.point, *t.base), full) << "fully shown until the turn-off";
        // From 1.79 s to 2.10 s, which is 0.3 s into the fade. The next step of 0.31 s reaches
        // 2.41 s, 0.61 s after the turn-off, when nothing may be left.
        scheduler.advance(0.31);
        const int going = distance(*t.target, t.point, *t.base);
        EXPECT_GT(going, 0) << "still fading 0.3 s into the turn-off";
        EXPECT_LT(going, full) << "fading 0.3 s into the turn-off";
        scheduler.advance(0.31);
        EXPECT_EQ(distance(*t.target, t.point, *t.base), 0) << "gone 0.6 s after the turn-off";
    }
}

TEST_F(SettingsWindowTest, TheSwitchsKnobSlidesToItsNewEnd)
{
    // The last argument is the action called on a user's change. It is left empty here, so the
    // click below must also work when nobody listens.
    SettingToggle toggle(QStringLiteral("Save recordings locally"), std::nullopt, CheckboxState::off, {});
    toggle.resize(500, 50);
    toggle.show();
    // The row is wider than its switch, so the test takes out the switch itself to click and draw
    // it. Points used on it are then in the switch's own coordinates.
    auto *control = toggle.findChild<Settings::SettingsSwitch *>();
    ASSERT_NE(control, nullptr);
    // Whether the knob (white) covers a point near the off end and one near the on end.
    auto knobAt = [&](int x) { return renderedImage(*control).pixelColor(x, 11) == QColor(Qt::white); };
    // Both ends are looked at each time, since a knob drawn at the two ends at once, or at
    // neither, would pass a check of one point.
    EXPECT_TRUE(knobAt(5)) << "off from the start, without a slide";
    EXPECT_FALSE(knobAt(33));

    QTest::mouseClick(control, Qt::LeftButton);
    // The state turns at the click and only the drawing lags behind. Code that reads isOn during
    // the slide already gets the new value.
    ASSERT_TRUE(control->isOn());
    EXPECT_TRUE(knobAt(5)) << "the knob leaves the off end over its slide, not at once";
    // 0.075 s is half of the 0.15 s slide, when the knob has left one point and not yet reached
    // the other. The 0.08 s after it make 0.155 s, just past the end.
    scheduler.advance(0.075);
    EXPECT_FALSE(knobAt(5)) << "half way";
    EXPECT_FALSE(knobAt(33)) << "half way";
    scheduler.advance(0.08);
    EXPECT_TRUE(knobAt(33)) << "at the on end after 0.15 s";
    renderWidget(*control, QStringLiteral("settings-switch-on"));

    // A value from the model slides the same way while the row is shown.
    toggle.setState(CheckboxState::off);
    // The new state has been set, but the clock has not moved, so the knob is still drawn at the
    // on end. 0.16 s later it has passed the end of its slide.
    EXPECT_TRUE(knobAt(33));
    scheduler.advance(0.16);
    EXPECT_TRUE(knobAt(5));
}

TEST_F(SettingsWindowTest, ControlsReportOnlyWhatTheUserDoes)
{
    QList<CheckboxState> actions;
    // The action writes to the list declared above it, so every call is kept with its state and a
    // call too many is seen as well as a missing one.
    SettingToggle toggle(QStringLiteral("Save recordings locally"), std::nullopt, CheckboxState::off,
                         [&](CheckboxState state) { actions.append(state); });
    toggle.resize(500, 50);
    toggle.show();
    EXPECT_TRUE(actions.isEmpty()) << "showing the row calls nothing";
    // This also prepares the click below: the switch is now on, so the user's click turns it off,
    // and off is the one value the action may report.
    toggle.setState(CheckboxState::on);
    EXPECT_TRUE(actions.isEmpty()) << "a value from the model is shown, not written back";
    EXPECT_EQ(toggle.state(), CheckboxState::on);
    QTest::mouseClick(toggle.findChild<Settings::SettingsSwitch *>(), Qt::LeftButton);
    EXPECT_EQ(actions, QList<CheckboxState>{CheckboxState::off});
    // The title is not part of the switch.
    QTest::mouseClick(toggle.findChild<QLabel *>(QStringLiteral("settingRowTitle")), Qt::LeftButton);
    EXPECT_EQ(actions.size(), 1);

    QVariantList changes;
    // The picker takes the current value, the items, a function that makes the shown text from an
    // item, and the action for a change. Upper case as the shown text lets the test tell a title
    // from the stored value.
    SettingPicker picker(QStringLiteral("Summary length"), QStringLiteral("How detailed"), QStringLiteral("medium"),
                         {QStringLiteral("short"), QStringLiteral("medium"), QStringLiteral("long")},
                         [](const QVariant &item) { return item.toString().toUpper(); },
                         [&](const QVariant &item) { changes.append(item); });
    // The test uses two ways into the drop-down: choose acts as the user's pick and reports a
    // change, while setSelection brings a value from the model and reports nothing.
    picker.dropdown()->choose(QStringLiteral("medium"));
    EXPECT_TRUE(changes.isEmpty()) << "the current item again changes nothing";
    picker.dropdown()->setSelection(QStringLiteral("long"));
    EXPECT_TRUE(changes.isEmpty());
    // The selection is "long" by now, set from the model, so "short" is a real change. It is the
    // first one reported, and the list holds the item itself and not its upper-case title.
    picker.dropdown()->choose(QStringLiteral("short"));
    EXPECT_EQ(changes, QVariantList{QStringLiteral("short")});
    // A stored value may not be among the items offered. It is shown through the same title
    // function, so "custom" reads "CUSTOM", and the drop-down does not fall back to another item.
    picker.dropdown()->setSelection(QStringLiteral("custom"));
    EXPECT_EQ(picker.dropdown()->selectionTitle(), QStringLiteral("CUSTOM")) << "a value not among the items still shows";
    EXPECT_EQ(picker.dropdown()->size(), QSize(200, 32));

    int clicks = 0;
    SettingButton button({.title = QStringLiteral("Delete account"),
                          .titleColor = Color::Murvane::red(),
                          .action = [&] { ++clicks; }});
    button.resize(500, 40);
    button.show();
    // The row is 500 wide, so x = 490 lies near its right edge, far from the title. The whole row
    // has to act as the button.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(490, 20));
    EXPECT_EQ(clicks, 1) << "a click anywhere in the row";
    // Qt does not hand mouse clicks to a disabled widget, so the count must stay at 1 although the
    // second click is near the title.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
}

TEST_F(SettingsWindowTest, SidebarShowsResultsForATrimmedQueryAndJumpsAfterTheDelay)
{
    // Stays empty until the sidebar asks for a category, so the check after the click also proves
    // that the callback was called.
    std::optional<Category> selected;
    Sidebar sidebar({.selectedTab = Category::general, .select = [&](Category c) { selected = c; }});
    sidebar.resize(220, 600);
    sidebar.show();

    sidebar.searchField()->setText(QStringLiteral("   "));
    // isVisibleTo asks whether the results are hidden within the sidebar, whatever the state of
    // the window around it. The field holds three blanks here, which count as no query but can
    // still be cleared.
    EXPECT_FALSE(sidebar.findChild<QWidget *>(QStringLiteral("settingsSearchResults"))->isVisibleTo(&sidebar)) << "blanks show the categories";
    EXPECT_TRUE(sidebar.findChild<QAbstractButton *>(QStringLiteral("clearButton"))->isVisible()) << "but the clear button too";

    sidebar.searchField()->setText(QStringLiteral("zzz-nothing"));
    EXPECT_TRUE(sidebar.findChild<QWidget *>(QStringLiteral("settingsSearchResults"))->isVisibleTo(&sidebar));
    EXPECT_TRUE((test::liveChild<QLabel>(&sidebar, QStringLiteral("settingsSearchNoMatches")) != nullptr));
    // Only direct children are counted, because each result is a row placed straight into the
    // results widget. The text for no matches must stand there without any row beside it.
    EXPECT_TRUE(sidebar.findChild<QWidget *>(QStringLiteral("settingsSearchResults"))->findChildren<SearchResultRow *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());

    // Only a category's keyword: the sections group without the no-match text.
    sidebar.searchField()->setText(QStringLiteral("outlook"));
    EXPECT_FALSE((test::liveChild<QLabel>(&sidebar, QStringLiteral("settingsSearchNoMatches")) != nullptr));
    QList<SearchResultRow *> rows = sidebar.findChild<QWidget *>(QStringLiteral("settingsSearchResults"))->findChildren<SearchResultRow *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(rows.isEmpty());
    // The match on a category comes last in the list, below any settings found, and is named by
    // the category's title alone.
    EXPECT_EQ(rows.last()->accessibleName(), title(Category::events));
    EXPECT_EQ(rows.last()->accessibleDescription(), QString()) << "a category row has no second line";

    sidebar.searchField()->setText(QStringLiteral("clear the cache"));
    rows = sidebar.findChild<QWidget *>(QStringLiteral("settingsSearchResults"))->findChildren<SearchResultRow *>(QString(), Qt::FindDirectChildrenOnly);
    // The size is asserted and not merely expected, since the lines below take the first row and
    // click it.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->accessibleDescription(), title(Category::storage));
    // One click does two things at different times: the category is selected and recorded at once,
    // and the jump is posted only after a delay. The section to jump to belongs to a page that may
    // have to be built first.
    rows.first()->click();
    EXPECT_EQ(selected, Category::storage);
    EXPECT_EQ(navigation(QStringLiteral("Settings Search Jump")).size(), 1);
    EXPECT_TRUE(postedJumps.isEmpty()) << "the page is shown first";
    // 0.079 s is just short of the delay, and the 0.002 s after it bring the clock to 0.081 s. The
    // jump is therefore due in between, and one post is expected, not two.
    scheduler.advance(0.079);
    EXPECT_TRUE(postedJumps.isEmpty());
    scheduler.advance(0.002);
    EXPECT_EQ(postedJumps, QStringList{QStringLiteral("row:clear the cache")});
    EXPECT_TRUE(sidebar.findChild<QWidget *>(QStringLiteral("settingsSearchResults"))->isVisibleTo(&sidebar)) << "choosing a result keeps the results";

    // Clearing the field takes the results away and leaves the categories, the same state as
    // before the first query.
    sidebar.findChild<QAbstractButton *>(QStringLiteral("clearButton"))->click();
    EXPECT_FALSE(sidebar.findChild<QWidget *>(QStringLiteral("settingsSearchResults"))->isVisibleTo(&sidebar));
}

TEST_F(SettingsWindowTest, LogOutClosesTheSheetThenAsksForConfirmation)
{
    // The two callbacks write into one list, so the comparison checks their order as well as the
    // number of calls.
    QStringList steps;
    Authorized::MurvaneUser signedIn = Authorized::MurvaneUser::mockUser();
    signedIn.imageURL.reset(); // the avatar is drawn from the initials: no image to load
    Profile::Model profile(Profile::Model::Options{.user = signedIn});
    // Allocated with new because the test has to delete the sidebar before the delayed step comes
    // due. The profile is a local variable declared earlier and outlives it.
    auto *sidebar = new Sidebar({.profileModel = &profile,
                                 .dismissSheet = [&] { steps.append(QStringLiteral("dismiss")); },
                                 .showSignOutConfirm = [&] { steps.append(QStringLiteral("confirm")); }});
    sidebar->logOut();
    // Done between the two steps on purpose: the confirmation is still to come when the sidebar is
    // gone, so the delayed call must not depend on the sidebar being alive.
    delete sidebar; // closing the sheet takes the sidebar with it
    EXPECT_EQ(steps, QStringList{QStringLiteral("dismiss")});
    // Only the clock moves here. The confirmation follows within 0.1 s, after the sheet has been
    // told to close, so the two are not asked for in the same moment.
    scheduler.advance(0.1);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("dismiss"), QStringLiteral("confirm")}));
    // The log out is recorded once, although it runs in two steps.
    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_account"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().value(QStringLiteral("meta.info")), QStringLiteral("Log Out"));
    EXPECT_EQ(events.first().value(QStringLiteral("user_id")).toString(), signedIn.id)
            << "the event carries the signed-in user";
}

TEST_F(SettingsWindowTest, RootRecordsEveryTabSelectionButNotTheHostsAndScrollsToJumps)
{
    // Collects what the root tells its host. Only selections made in the window may arrive here,
    // since echoing the host's own change back to it would be a pointless round trip.
    QList<Category> hostCopies;
    RootView root({.selectedTab = Category::account,
                   .selectedTabChanged = [&](Category c) { hostCopies.append(c); },
                   .viewModelEnvironment = {.user = [] { return std::optional<Authorized::MurvaneUser>(); }},
                   .pages =
                       [](Category category, RootView &) -> QWidget * {
                           QWidget *page = pageColumn();
                           // Only the storage page gets content: 8 sections of 5 rows each make 40
                           // rows, more than a window 600 high can show, so this page has
                           // something to scroll.
                           if (category == Category::storage) {
                               for (int i = 0; i < 8; ++i) {
                                   auto *section = new Section(QStringLiteral("Section %1").arg(i));
                                   for (int r = 0; r < 5; ++r)
                                       section->addRow(new SettingRow(QStringLiteral("Row %1.%2").arg(i).arg(r), std::nullopt, nullptr));
                                   page->layout()->addWidget(section);
                               }
                           }
                           return page;
                       },
                   .buildText = QStringLiteral("test • v1")});
    root.resize(900, 600);
    root.show();
    EXPECT_EQ(root.findChild<QLabel *>(QStringLiteral("settingsPageTitle"))->text(), title(Category::account));
    EXPECT_TRUE(navigation(QStringLiteral("Switch Settings Tab")).isEmpty());

    // Set by hand to see who resets it. The host's change must leave it alone, and the user's
    // selection two steps later must clear it, even though that category is already shown.
    root.viewModel().isWhisperModelSelecting = true;
    root.setSelectedTabFromHost(Category::general);
    EXPECT_TRUE(navigation(QStringLiteral("Switch Settings Tab")).isEmpty()) << "the host's own change";
    EXPECT_TRUE(root.viewModel().isWhisperModelSelecting);
    root.selectTab(Category::general);
    EXPECT_EQ(navigation(QStringLiteral("Switch Settings Tab")).size(), 1) << "the category already shown counts too";
    EXPECT_FALSE(root.viewModel().isWhisperModelSelecting) << "open pickers close";
    root.selectTab(Category::storage);
    // The first entry is the user's repeated choice of the general page. The host's own change to
    // the same category a moment earlier is not in the list.
    EXPECT_EQ(hostCopies, (QList<Category>{Category::general, Category::storage}));
    EXPECT_EQ(root.findChild<QLabel *>(QStringLiteral("settingsPageTitle"))->text(), title(Category::storage));
    // The sidebar's list knows a category by its raw value, so the selected tab is compared as the
    // text "storage" and not as the enum.
    EXPECT_EQ(root.sidebar()->findChild<SidebarList::List *>(QStringLiteral("categoryList"))->selectedTab(), QStringLiteral("storage"));

    auto *scroll = test::liveChild<SectionScrollProxy>(&root, QString());
    ASSERT_NE(scroll, nullptr);
    // The scroll bar has no range until the page has been laid out. A jump before that would stay
    // at 0 for the wrong reason, so the test waits for a range first.
    ASSERT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    // A key that no section or row answers to leaves the page where it is, instead of taking it to
    // the top or the end.
    postScrollToSection(QStringLiteral("row:no such row"));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    // The target is asked from the proxy and not written down, as it depends on fonts and row
    // heights. It is empty for an unknown anchor, and a value above 0 shows that the section has
    // its place in the layout.
    std::optional<int> target;
    ASSERT_TRUE(waitFor([&] {
        target = scroll->targetPosition(QStringLiteral("section:section 4"));
        return target && *target > 0;
    }));
    // The jump eases the page there over 0.3 s on the test clock; under reduced motion it is there at once.
    QScrollBar *bar = scroll->verticalScrollBar();
    postScrollToSection(QStringLiteral("section:section 4"));
    EXPECT_EQ(bar->value(), 0) << "the jump starts from where the page stands";
    scheduler.advance(SectionScrollProxy::jumpSeconds / 2);
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), *target) << "half-way through the jump the page is on its way";
    // The second half of the jump and one frame more at 60 per second, so that the last step of
    // the movement falls past its end and not just before it.
    scheduler.advance(SectionScrollProxy::jumpSeconds / 2 + 1.0 / 60);
    EXPECT_EQ(bar->value(), *target) << "the jump ends with the section at the top";
    bar->setValue(0);
    // The setting is replaced only around the post and put back at once, so it has to be read at
    // the moment of the jump. The clock does not move either, so the page must already be at its
    // target.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    postScrollToSection(QStringLiteral("section:section 4"));
    WindowAdditions::setReducedMotionProvider(nullptr);
    EXPECT_EQ(bar->value(), *target) << "under reduced motion the page jumps at once";

    // The pages that scroll by themselves are not put into the proxy.
    root.selectTab(Category::events);
    // Looks for the proxy by its type. After the switch of category there must be none in the
    // window, so this page gets its scrolling from elsewhere.
    EXPECT_EQ(test::liveChild<SectionScrollProxy>(&root, QString()), nullptr);
}

TEST_F(SettingsWindowTest, AppearanceChangesRebuildTheWindowAndKeepTheCategoryAndState)
{
    RootView root({.selectedTab = Category::recording, .buildText = QStringLiteral("test • v1")});
    root.resize(900, 600);
    root.show();
    // A value that only lives in the window's state. If the rebuild made a new state, this text
    // would be lost along with the old page.
    root.state().recordingsFolderSize = QStringLiteral("12 MB");
    // Kept only to be compared with the later sidebar. It must not be used after the change of
    // look, because the rebuild replaces the sidebar it points to.
    Sidebar *before = root.sidebar();
    before->searchField()->setText(QStringLiteral("cache"));
    // Taken before the change. The identity sums up the look as a text, and a different text is
    // the sign that the window has to be built anew.
    const QString identity = RootView::appearanceIdentity();
    ThemeAppearanceStore::shared().setMode(ThemeManager::AppearanceMode::dark);
    EXPECT_NE(RootView::appearanceIdentity(), identity);
    EXPECT_TRUE(identity.endsWith(QStringLiteral("-medium")));
    EXPECT_NE(root.sidebar(), before);
    EXPECT_TRUE(root.sidebar()->searchField()->text().isEmpty()) << "the search starts afresh";
    // What the user chose and what was measured survive the rebuild, while the search text does
    // not. The category comes from the root and not from the old sidebar.
    EXPECT_EQ(root.selectedTab(), Category::recording);
    EXPECT_EQ(root.state().recordingsFolderSize, QStringLiteral("12 MB"));
    // The look is kept in a shared store that outlives this test, so it is put back for the tests
    // that run after it in the same process.
    ThemeAppearanceStore::shared().setMode(ThemeManager::AppearanceMode::system);
}

// The desktop's dark/light switch while the settings follow it (no look of their own): the window
// looks as one built in the new look does (the account page kept its titles and the sidebar its
// account card and search field in the old look's colours).
TEST_F(SettingsWindowTest, TheDesktopsSwitchRestylesTheOpenWindowAsABuildInTheNewLookWould)
{
    // Both directions are tried, since a colour left over from dark and one left over from light
    // come from different places.
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        // The window is first built in the opposite look, so that the switch below is a real
        // change in both rounds.
        setDark(!dark);
        auto root = makeRoot(Category::account);
        root->resize(900, 600);
        QCoreApplication::processEvents();
        setDark(dark);
        // The old content goes once deleted (while both are laid out, the window is as tall as both).
        QCoreApplication::processEvents();
        // Deletions asked for with deleteLater are not carried out by processEvents while no event
        // loop runs around the test, so they are sent by hand. Without this step the old content
        // would still take part in the layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // Resized again because the window may have grown while both contents were laid out. The
        // pictures can only be compared at the same size.
        root->resize(900, 600);
        QCoreApplication::processEvents();
        EXPECT_EQ(root->size(), QSize(900, 600)) << "minimum " << root->minimumSizeHint().height();
        // The caret and the focus frame of the field would show up as differences that have
        // nothing to do with colours, so both windows give up the focus before they are drawn.
        root->sidebar()->searchField()->clearFocus();
        auto fresh = makeRoot(Category::account);
        fresh->resize(900, 600);
        QCoreApplication::processEvents();
        fresh->sidebar()->searchField()->clearFocus();
        const QString name = QStringLiteral("settings-desktop-switched-") + (dark ? u"dark" : u"light");
        const QImage switched = renderWidget(*root, name);
        const QImage built = renderWidget(*fresh, name + QStringLiteral("-built"));
        // A share below 0.001, less than a thousandth of the picture, may differ. A title or a
        // card left in the old colours would cover more than that.
        EXPECT_LT(differingShare(switched, built), 0.001) << name.toStdString();
    }
}

// The desktop's switch while the person is far down a page: the page, built anew in the new look,
// stays where it was scrolled to (it went back to its top, and what the person was looking at
// went with it).
TEST_F(SettingsWindowTest, TheDesktopsSwitchKeepsWhereThePageWasScrolledTo)
{
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        setDark(!dark);
        auto root = makeRoot(Category::connections);
        root->resize(900, 500);
        root->show();
        QCoreApplication::processEvents();
        // A QPointer turns null when the scroll area is destroyed. This is how the test knows
        // further down that it looks at a new page and not at the old one restyled.
        const QPointer<QScrollArea> before = root->findChild<QScrollArea *>(QStringLiteral("settingsPageScroll"));
        ASSERT_TRUE(before);
        // A scroll bar cuts a value down to its maximum. On a shorter page, 200 would silently
        // become less, and the comparison at the end would fail for the wrong reason.
        ASSERT_GT(before->verticalScrollBar()->maximum(), 200) << "the page is taller than the window";
        before->verticalScrollBar()->setValue(200);
        setDark(dark);
        QCoreApplication::processEvents();
        // The old page has to be gone before the next lookup by name, because the old and the new
        // scroll area carry the same name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        auto *after = root->findChild<QScrollArea *>(QStringLiteral("settingsPageScroll"));
        ASSERT_TRUE(after);
        EXPECT_TRUE(before.isNull()) << "the page is built anew in the new look";
        EXPECT_EQ(after->verticalScrollBar()->value(), 200);
        renderWidget(*root, QStringLiteral("settings-scrolled-desktop-switched-") + (dark ? u"dark" : u"light"));
    }
}

// The desktop's switch while the Obsidian vault's folder dialog is open (its own loop, inside the
// program's): the person picks the folder, and the page that asked is still there to take it; the
// window then takes the new look.
TEST_F(SettingsWindowTest, TheDesktopsSwitchWhileTheVaultDialogIsOpenKeepsThePageThatAsked)
{
    setDark(false);
    auto root = makeRoot(Category::connections);
    QCoreApplication::processEvents();
    // Held by a QPointer since its end is part of the test: the page has to live while the dialog
    // is open and be replaced once the dialog is closed.
    const QPointer<QWidget> page = liveChild<QWidget>(root.get(), QStringLiteral("settingsIntegrationsPage"));
    auto *row = liveChild<QWidget>(root.get(), QStringLiteral("integrationRow-obsidian"));
    ASSERT_TRUE(page && row);
    // The button has no name of its own used here, so it is found by its text in the current
    // language, within the Obsidian row only. Other rows may offer the same text.
    QAbstractButton *connect = nullptr;
    for (QAbstractButton *button : row->findChildren<QAbstractButton *>())
        if (button->text() == localized(QStringLiteral("settings.integrations.connect")))
            connect = button;
    ASSERT_TRUE(connect) << "the Obsidian row has its Connect button";
    QTemporaryDir vault;
    bool chosen = false;
    // Stands in for the program's main loop. The dialog then runs a second loop inside it, and
    // deletions asked for in the inner loop are what could take the page away too early.
    QEventLoop program;
    QTimer::singleShot(0, &program, [&] {
        // The dialog's loop: the switch, its page's deletions, then the folder chosen.
        QTimer::singleShot(0, [&] {
            // Queued before the click, but run only once the dialog's loop takes over, because the
            // click does not return until the dialog is closed.
            setDark(true);
            // The 200 ms pass in the dialog's loop, so that whatever the switch has put off gets
            // its chance to run before the folder is chosen.
            QTimer::singleShot(200, [&] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                ASSERT_TRUE(dialog) << "the vault's folder dialog is open";
                dialog->setDirectory(vault.path());
                // QFileDialog makes done protected, while it is public in QDialog. The cast
                // reaches the same virtual function and closes the dialog as if a folder had been
                // accepted.
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
                chosen = true;
            });
        });
        QTest::mouseClick(connect, Qt::LeftButton);
        // Reached only after the dialog has closed and the click has been handled. It ends the
        // outer loop, and the test goes on below.
        program.quit();
    });
    program.exec();
    // The assertion inside the timer's function only leaves that function, so this flag carries
    // the result out to the test itself.
    ASSERT_TRUE(chosen);
    // The path is cleaned before the comparison, so that a doubled or trailing slash in the
    // temporary folder's path makes no difference.
    EXPECT_EQ(Integrations::obsidianVaultPath().value(), QDir::cleanPath(vault.path()));
    // The rebuild is only put off by the dialog, not dropped. Each try sends the pending deletions
    // by hand until the old page has gone.
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull();
    })) << "the window is built anew in the new look once the dialog is closed";
    EXPECT_EQ(root->findChild<QLabel *>(QStringLiteral("settingsPageTitle"))->palette().color(QPalette::WindowText),
              paletteColor(ColorToken::text));
}

// The settings window signed in to the development backend, with its sample connectors.
class SettingsWindowDevBackendTest : public SettingsWindowTest
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so the tests below may count on a
        // started backend and a profile.
        if (!DevBackendProcess::isBuilt())
            GTEST_SKIP() << "murvane-dev-backend is not built";
        // The order matters: the backend must be running before a client is made for it, and the
        // client must exist before the profile takes its pointer.
        ASSERT_TRUE(dev.start(preferences));
        client = dev.makeClient();
        profile = std::make_unique<Profile::Model>(
                Profile::Model::Options{.api = client.get(), .user = Authorized::MurvaneUser::mockUser()});
    }

    // The order of these three members is part of the design. They are destroyed from the last to
    // the first, so the profile goes before the client whose raw pointer it was given, and the
    // backend goes last.
    DevBackendProcess dev;
    std::shared_ptr<Authorized::Client> client;
    std::unique_ptr<Profile::Model> profile;
};

// Where a row of the shown Connections page sits below the top of the page's viewport, if shown.
std::optional<int> rowBelowTop(RootView &root, const QString &name)
{
    // Looked up anew at each call, since a change of look replaces the scroll area and an old
    // pointer would lead to the old page.
    auto *area = liveChild<QScrollArea>(&root, QStringLiteral("settingsPageScroll"));
    QWidget *row = area ? area->findChild<QWidget *>(name) : nullptr;
    // A row that is missing and a row that is hidden, for example by the chosen category, both
    // give no value.
    if (!row || !row->isVisibleTo(area))
        return std::nullopt;
    // Measured from the visible part and not from the page. A row 30 pixels below the upper edge
    // gives 30, and one scrolled out above it gives a negative number.
    return row->mapTo(area->viewport(), QPoint(0, 0)).y();
}

// The Connections page on its notes category, scrolled down to the webhook's row: after the
// desktop's switch the same rows are at the same places, on the same category, once the rebuilt
// page has laid out (the page of every category is much taller above that row).
TEST_F(SettingsWindowDevBackendTest, TheDesktopsSwitchKeepsTheConnectionsCategoryAndItsRowsInPlace)
{
    const QString webhook = QStringLiteral("integrationRow-webhook");
    const QString notesChip = QStringLiteral("chip-exportNotes");
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        setDark(!dark);
        auto root = std::make_unique<RootView>(RootView::Options{
                .selectedTab = Category::connections,
                .profileModel = profile.get(),
                .viewModelEnvironment = {.user = [] { return std::optional(Authorized::MurvaneUser::mockUser()); }},
                .pages = defaultPages(),
                .buildText = QStringLiteral("test • v1")});
        // Low enough for the page to need scrolling even when only the notes category is shown.
        root->resize(900, 420);
        root->show();
        // The rows depend on the connectors the backend hands out, which arrive some time after
        // the window is shown, so the test waits for one instead of expecting it at once.
        ASSERT_TRUE(waitFor([&] { return rowBelowTop(*root, webhook).has_value(); })) << "the sample's webhook row never showed";
        auto *chip = liveChild<QAbstractButton>(root.get(), notesChip);
        ASSERT_TRUE(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        // The calendar sources belong to the page of every category and not to the notes. Whether
        // they are shown therefore tells which of the two the page is on.
        const auto calendarSourcesShown = [&] {
            const QWidget *sources = liveChild<QWidget>(root.get(), QStringLiteral("settingsCalendarSources"));
            return sources && sources->isVisibleTo(root.get());
        };
        // Both halves are needed: the calendar part must be gone, and the webhook's row must still
        // be there. A page that is empty for a moment would satisfy the first half alone.
        ASSERT_TRUE(waitFor([&] { return !calendarSourcesShown() && rowBelowTop(*root, webhook).has_value(); }))
                << "the notes category never showed alone";
        const QPointer<QScrollArea> area = liveChild<QScrollArea>(root.get(), QStringLiteral("settingsPageScroll"));
        QScrollBar *bar = area->verticalScrollBar();
        // Down to the end, as far as the wheel goes: Miro at the top, the webhook and Slack below.
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        // The place to be kept is remembered before the switch. It has to lie within the view, or
        // the test would compare places that nobody sees.
        const std::optional<int> shown = rowBelowTop(*root, webhook);
        ASSERT_TRUE(shown && *shown > 0 && *shown < area->viewport()->height())
                << "the webhook's row is in view below the top (at " << shown.value_or(-1) << ")";
        renderWidget(*root, QStringLiteral("settings-integrations-row-before-switch-") + (dark ? u"dark" : u"light"));

        setDark(dark);
        // The old page gone, then the new one's rebuilds and layouts done (nothing is fetched).
        ASSERT_TRUE(waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return area.isNull();
        })) << "the page is built anew in the new look";
        // A rebuild can post new layout requests and deletions while the earlier ones are being
        // handled. Several rounds let such a chain run out before the places are compared.
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        // Both sides are optional values, so a row that is missing after the switch fails here
        // just as a row that has moved.
        EXPECT_EQ(rowBelowTop(*root, webhook), shown) << "the webhook's row moved in the page's view";
        EXPECT_FALSE(calendarSourcesShown()) << "the page is back on every category";
        renderWidget(*root, QStringLiteral("settings-integrations-row-after-switch-") + (dark ? u"dark" : u"light"));
    }
}

TEST_F(SettingsWindowTest, ATextSizeChangeRestylesTheSameWidgetsAsABuildAtThatSizeWould)
{
    // The General page as the user changes its text size: the same page and sidebar take the new
    // fonts, and look as a window built at that size does.
    auto root = makeRoot(Category::general);
    QCoreApplication::processEvents();
    // Both are QPointers, so a sidebar or page that was destroyed reads as null instead of as an
    // old address that a new widget might have been given.
    const QPointer<Sidebar> sidebar = root->sidebar();
    const QPointer<QWidget> shown = test::liveChild<QWidget>(root.get(), QStringLiteral("settingsPage_general"));
    ASSERT_TRUE(shown);
    sidebar->searchField()->setText(QStringLiteral("cache"));
    // One size up and one size down. The second round goes straight from large to small, so fonts
    // left over from the first round would show as well.
    for (const TextSize size : {TextSize::large, TextSize::small}) {
        auto *picker = root->findChild<SettingPicker *>(QStringLiteral("settingsTextSize"));
        ASSERT_TRUE(picker);
        const auto &sizes = allTextSizes();
        // The items of this drop-down are positions in the list of sizes and not the sizes
        // themselves, so the place of the wanted size is looked up and passed as a number.
        picker->dropdown()->choose(int(std::find(sizes.begin(), sizes.end(), size) - sizes.begin()));
        // Stops the test if the choice did not reach the font store, since two windows at an
        // unchanged size would look alike and prove nothing.
        ASSERT_EQ(FontStore::shared().textSize(), size);
        QCoreApplication::processEvents();
        EXPECT_EQ(root->sidebar(), sidebar.data());
        EXPECT_EQ(test::liveChild<QWidget>(root.get(), QStringLiteral("settingsPage_general")), shown.data()) << "the page is not built anew";
        EXPECT_TRUE(root->sidebar()->searchField()->text().isEmpty()) << "the search starts afresh";
        // Built after the change, so everything in it has the new size from the start. It is the
        // model the restyled window is measured against.
        auto fresh = makeRoot(Category::general);
        QCoreApplication::processEvents();
        // A new window's search field gives back the focus the window gave it as it appeared.
        fresh->sidebar()->searchField()->clearFocus();
        const QString name = QStringLiteral("settings-text-size-") + rawValue(size);
        const QImage restyled = renderWidget(*root, name);
        const QImage built = renderWidget(*fresh, name + QStringLiteral("-built"));
        // The pictures must be equal to the last pixel. Here the old widgets are restyled in
        // place, so a label that kept its old font or height shows up at once.
        EXPECT_EQ(restyled, built) << name.toStdString();
    }
    // The size is shared by the whole process, so the stored setting, the cached fonts and the
    // live store are all put back to medium for the tests that follow.
    TextSizeSetting::setCurrent(TextSize::medium);
    FontStore::resetCaches();
    FontStore::shared().setTextSize(TextSize::medium);
}

TEST_F(SettingsWindowTest, RendersTheFrameWithSectionsRowsAndSearchResults)
{
    for (bool dark : {false, true}) {
        setDark(dark);
        RootView root({.selectedTab = Category::storage,
                       .pages =
                           [](Category, RootView &) -> QWidget * {
                               // The page is put together by hand from the kinds of row the
                               // settings use, so the pictures do not depend on what the real
                               // storage page holds.
                               QWidget *page = pageColumn();
                               auto *local = new Section(localized(QStringLiteral("settings.storage.local_files")));
                               local->addRow(new SettingToggle(localized(QStringLiteral("settings.recordling.local.toggle")),
                                                               localized(QStringLiteral("settings.recordling.local.subtitle")),
                                                               CheckboxState::on, {}));
                               local->addRow(new SettingPicker(localized(QStringLiteral("settings.recording.local_name.title")),
                                                               localized(QStringLiteral("settings.recording.local_name.description")),
                                                               QStringLiteral("Date and title"),
                                                               {QStringLiteral("Date and title")}, {}, {}));
                               local->addRow(new SettingButton({.title = localized(QStringLiteral("settings.recording.show_folder")),
                                                                .trailingIcon = QStringLiteral("chevron.right"),
                                                                .titleColor = paletteColor(ColorToken::text)}));
                               page->layout()->addWidget(local);
                               auto *danger = new Section(localized(QStringLiteral("settings.profile.danger_zone")),
                                                          QStringLiteral("Cannot be undone."));
                               danger->addRow(new SettingButton({.title = localized(QStringLiteral("settings.profile.delete_account")),
                                                                 .icon = QStringLiteral("trash"),
                                                                 .titleColor = Color::Murvane::red()}));
                               page->layout()->addWidget(danger);
                               return page;
                           },
                       .buildText = QStringLiteral("internal • v3.4.0-1 • dev")});
        root.resize(900, 600);
        root.show();
        // The key is built as the row builds its own, from the lower-cased text in the current
        // language. The clock is not moved afterwards, so the picture shows the page before any
        // highlight comes in.
        postScrollToSection(QStringLiteral("row:") + localized(QStringLiteral("settings.recording.show_folder")).toLower());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QCoreApplication::processEvents();
        renderWidget(root, QStringLiteral("settings-root-storage-") + suffix);
        // The query turns the sidebar from categories to results, which makes the second picture
        // of the same window.
        root.sidebar()->searchField()->setText(QStringLiteral("calendar"));
        QCoreApplication::processEvents();
        const QImage image = renderWidget(root, QStringLiteral("settings-root-search-") + suffix);
        // Checks only that a picture was made. What the pictures look like is for a person to
        // judge.
        EXPECT_FALSE(image.isNull());
    }
}

// What of a page reaches past the right edge of its scroll area's view, where nothing scrolls
// sideways: the controls a person cannot reach.
QStringList cutOffAtTheRight(QScrollArea &scroll)
{
    QStringList cut;
    // The width of the visible part, in the same coordinates the children are mapped to below. A
    // child that ends exactly here still fits.
    const int right = scroll.viewport()->width();
    for (QWidget *child : scroll.widget()->findChildren<QWidget *>()) {
        // Hidden children and those without a width cannot be seen, so they cannot be cut off
        // either, wherever the layout has left them.
        if (!child->isVisibleTo(&scroll) || child->width() <= 0)
            continue;
        // Maps the child's right edge into the view. A child that starts at 600 and is 260 wide
        // ends at 860, so in a view 850 wide it is listed with "860 > 850".
        const int childRight = child->mapTo(scroll.viewport(), QPoint(child->width(), 0)).x();
        if (childRight > right)
            cut.append(QStringLiteral("%1 %2 (%3 > %4)")
                               .arg(QString::fromLatin1(child->metaObject()->className()), child->objectName())
                               .arg(childRight)
                               .arg(right));
    }
    // An empty list means that everything fits. The texts name the class, the object and both
    // numbers, so a failed comparison already says which widget is too wide.
    return cut;
}

TEST_F(SettingsWindowTest, EveryCategoryFitsTheSheetAsSmallAsTheScreenMakesIt)
{
    // The room of the sheet on a 1280 by 800 screen at scale 1.5 (853 by 533 points, less the
    // window's frame): no row wider than the page shows, in either look.
    for (bool dark : {false, true}) {
        setDark(dark);
        for (Category category : allCategories()) {
            auto root = makeRoot(category);
            // 1280 / 1.5 gives 853 for the width. 800 / 1.5 gives 533 for the height, and 20 less
            // for the frame makes 513.
            root->resize(853, 513);
            QCoreApplication::processEvents();
            const QString name = QStringLiteral("settings-narrow-%1-%2").arg(rawValue(category), dark ? "dark" : "light");
            renderWidget(*root, name);
            auto *scroll = root->findChild<QScrollArea *>(QStringLiteral("settingsPageScroll"));
            // A category whose page scrolls by itself may have no scroll area of this name. There
            // is nothing to measure then, but its picture has been drawn all the same.
            if (!scroll)
                continue;
            // Two separate checks: the page itself may be no wider than the view, and no child may
            // stick out of it. A page of the right width can still hold a row that is too long.
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << name.toStdString();
            EXPECT_EQ(cutOffAtTheRight(*scroll), QStringList()) << name.toStdString();
        }
    }
}

// Every category as a screen reader reads it: each control named by what it does (a drop-down by
// what it chooses, a model's buttons by their model), the transcription engines and the models as
// radio buttons, one of them chosen.
TEST_F(SettingsWindowTest, EveryControlOfEveryCategoryHasANameAndTheEnginesAreRadioButtons)
{
    // Called before the first window is built, so that it is in force for each category the loop
    // goes through.
    NSAccessibility::nameControlsByTheirHelp();
    for (Category category : allCategories()) {
        SCOPED_TRACE(rawValue(category).toStdString());
        auto root = makeRoot(category);
        root->resize(900, 700);
        root->show();
        QCoreApplication::processEvents();
        const QStringList found = unnamedOrFalseControls(*root);
        EXPECT_TRUE(found.isEmpty()) << rawValue(category).toStdString() << ":\n" << found.join(u'\n').toStdString();
        QStringList dropDowns;
        int radios = 0;
        int chosen = 0;
        // Walks the tree that a screen reader gets and not the tree of widgets, so a control that
        // is drawn but not offered to the reader is not counted.
        walkAccessibleTree(QAccessible::queryAccessibleInterface(root.get()),
                           [&](QAccessibleInterface *node, const QString &) {
                               // Some nodes stand for no object of their own. The cast gives null
                               // for them, so they are passed over without a separate check.
                               if (qobject_cast<SettingDropdown *>(node->object()))
                                   dropDowns << node->text(QAccessible::Name);
                               if (node->role() == QAccessible::RadioButton) {
                                   ++radios;
                                   chosen += node->state().checked ? 1 : 0;
                               }
                           });
        // The name must hold what the drop-down chooses, then a colon and its value, as "Summary
        // length: MEDIUM" would. The value alone does not tell a listener what it is the value of.
        for (const QString &name : dropDowns)
            EXPECT_TRUE(name.contains(QStringLiteral(": ")))
                    << "a drop-down is named only by its value: " << name.toStdString();
        // Only this category offers engines and models. At least one chosen button is asked for
        // and not exactly one, since the engines and the models can each have their own choice.
        if (category == Category::recording) {
            EXPECT_GE(radios, 2) << "the transcription engines are no radio buttons";
            EXPECT_GE(chosen, 1) << "no engine reads as the chosen one";
        }
    }
}

} // namespace
} // namespace murvane::test
