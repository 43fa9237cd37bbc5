// The folder picker sheet: its height limit, the folders it offers, what a pick and the close button
// do, and how it looks in light and dark (rendered under the build folder, "rendered/").
#include "../Support/ShownPart.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/FolderGridView.h"
#include "Murvane/Recordings/FolderNameSheet.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneUI/Extensions/PlainText.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPushButton>
#include <QTextDocument>

#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

// Tests the folder picker, its grid of cards and the sheet that names a folder, over an in-memory
// folder model that records calls instead of reaching a backend. A test fills the model's list,
// drives the widgets by clicks, keys or direct calls, and then reads what was recorded. The model
// announces nothing by itself, so a test that changes the list emits foldersChanged() to bring the
// views up to date. Rendering tests run once in light and once in dark and sample single pixels,
// and fades move with the test's scheduler instead of real time.
class PickerFolders final : public FoldersViewModel
{
public:
    QList<Authorized::Folder> folders() const override { return list; }
    // Completes within the call and records whether the refresh was forced, so a fetch can be
    // checked directly after the step that caused it.
    void fetchFolders(bool forceRefresh, std::function<void()> completion) override
    {
        fetches.append(forceRefresh);
        if (completion)
            completion();
    }

    // The completion is not called and the creating flag stays set, so a creation runs for as long
    // as a test wants; the test ends it by clearing the flag.
    void createFolder(const QString &name, const std::optional<QString> &description,
                      std::function<void(std::optional<Authorized::Folder>)>) override
    {
        // A creation while one runs is dropped, as the folders' model does.
        if (creating)
            return;
        creating = true;
        created.append({name, description});
    }
    bool isCreatingFolder() const override { return creating; }
    void updateFolder(const QString &id, const QString &name, const QString &description) override
    {
        updated.append({id, name, description});
    }
    // Records the call but leaves the list as it is, so a deleted folder's card stays usable in
    // the test.
    void deleteFolder(const QString &id, bool showToast, std::function<void()>) override
    {
        deleted.append({id, showToast});
    }

    QList<Authorized::Folder> list;
    QList<bool> fetches;
    bool creating = false;
    QList<std::pair<QString, std::optional<QString>>> created;
    QList<std::tuple<QString, QString, QString>> updated;
    QList<std::pair<QString, bool>> deleted;
};

// An icon or count left out stays an empty optional, which is a different case from an empty text
// or a count of 0.
Authorized::Folder pickerFolder(const QString &id, const QString &name, std::optional<QString> icon = {},
                                std::optional<qint64> count = {})
{
    Authorized::Folder folder;
    folder.id = id;
    folder.name = name;
    folder.icon = std::move(icon);
    folder.recordingCount = count;
    return folder;
}

// The folder cards shown, in their order (the cards of a rebuilt grid wait for their deletion, hidden).
QList<Recordings::FolderCard *> shownCards(QWidget &view)
{
    return shownParts<Recordings::FolderCard>(&view);
}

// Gives the ids in the order shown, so one comparison covers which folders are offered and how
// they are sorted.
QStringList pickerCardIds(QWidget &view)
{
    QStringList ids;
    for (const Recordings::FolderCard *card : shownCards(view))
        ids.append(card->folder().id);
    return ids;
}

} // namespace

TEST(FolderGridHeight, FollowsTheVisibleScreenHeight)
{
    // The height is the visible height less 160, kept between 360 and 680: 700 gives 540, 400
    // would give 240 and is raised to 360, 1000 would give 840 and is lowered to 680. 520 and 840
    // land exactly on the two limits. With no known screen height the result is 560.
    const QList<std::pair<std::optional<int>, int>> cases{{400, 360}, {1000, 680}, {700, 540},
                                                          {520, 360}, {840, 680},  {std::nullopt, 560}};
    for (const auto &[visible, height] : cases) {
        // The trace shows -1 for the case without a screen height.
        SCOPED_TRACE(visible.value_or(-1));
        EXPECT_EQ(Recordings::FolderGridView::maximumHeightFor(visible), height);
    }
}

class FolderGridViewTest : public WindowTest
{
protected:
    FolderGridViewTest()
    {
        // Tests below rely on this order and content: f3 is at index 2, f2 is the folder they
        // exclude, and f4 has neither icon nor count.
        folders.list = {pickerFolder(QStringLiteral("f1"), QStringLiteral("Customers"), QStringLiteral("🤝"), 12),
                        pickerFolder(QStringLiteral("f2"), QStringLiteral("Hiring & <b>Interviews</b>"), {}, 1),
                        pickerFolder(QStringLiteral("f3"), QStringLiteral("Weekly team sync notes from the whole year"),
                                     QStringLiteral("📅"), 52),
                        pickerFolder(QStringLiteral("f4"), QStringLiteral("Archive"))};
    }

    PickerFolders folders;
};

TEST_F(FolderGridViewTest, OffersEveryFolderButTheExcludedOnesAndFetchesOnShow)
{
    QStringList picked;
    Recordings::FolderGridView grid(&folders, [&](const QString &id) { picked.append(id); }, {QStringLiteral("f2")});
    EXPECT_GE(grid.minimumWidth(), 520);
    EXPECT_EQ(pickerCardIds(*grid.findChild<Recordings::FolderCardView *>()),
              (QStringList{QStringLiteral("f1"), QStringLiteral("f3"), QStringLiteral("f4")}));
    // The cards above came from the list the model already held; building the picker asks for
    // nothing, showing it does.
    EXPECT_TRUE(folders.fetches.isEmpty());
    grid.show();
    EXPECT_EQ(folders.fetches, QList<bool>{false}) << "one fetch, not forced";

    // A changed list is shown again, still without the excluded folder.
    folders.list.append(pickerFolder(QStringLiteral("f5"), QStringLiteral("New")));
    // Without this signal the picker could not know that the list has grown.
    Q_EMIT folders.foldersChanged();
    EXPECT_EQ(pickerCardIds(*grid.findChild<Recordings::FolderCardView *>()),
              (QStringList{QStringLiteral("f1"), QStringLiteral("f3"), QStringLiteral("f4"), QStringLiteral("f5")}));
    EXPECT_TRUE(picked.isEmpty());
}

TEST_F(FolderGridViewTest, APickReportsTheIdOnceAndTheCloseButtonOnlyAsksToClose)
{
    QStringList picked;
    Recordings::FolderGridView grid(&folders, [&](const QString &id) { picked.append(id); }, {});
    grid.resize(560, 420);
    grid.show();
    QSignalSpy dismissed(&grid, &Recordings::FolderGridView::dismissRequested);
    const QList<Recordings::FolderCard *> cards = shownCards(*grid.findChild<Recordings::FolderCardView *>());
    ASSERT_EQ(cards.size(), 4);
    // Nothing is excluded here, so index 2 is the third folder, f3.
    QTest::mouseClick(cards.at(2), Qt::LeftButton);
    EXPECT_EQ(picked, QStringList{QStringLiteral("f3")});
    EXPECT_TRUE(grid.isVisible()) << "the owner decides when the sheet closes";
    EXPECT_EQ(dismissed.count(), 0);

    QAbstractButton *close = grid.closeButton();
    EXPECT_EQ(close->size(), QSize(28, 28));
    EXPECT_EQ(close->geometry().top(), 20);
    // QRect::right() is left + width - 1, so one more has to come off to get the real gap. In a
    // sheet 560 wide, a button 28 wide starting at 512 has right() 539, and 560 - 539 - 1 = 20.
    EXPECT_EQ(grid.width() - close->geometry().right() - 1, 20);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(dismissed.count(), 1);
    // The list still holds the one earlier pick, so closing reports no folder.
    EXPECT_EQ(picked, QStringList{QStringLiteral("f3")});
}

TEST_F(FolderGridViewTest, RendersInLightAndDark)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        // Built anew after setDark(), so no colour of the previous scheme can be left over in the
        // widget.
        Recordings::FolderGridView grid(&folders, [](const QString &) {}, {});
        // Tall enough for the five rows of one column (four folders and the create card).
        grid.resize(560, 600);
        grid.show();
        QCoreApplication::processEvents();
        const QImage image = renderWidget(
                grid, dark ? QStringLiteral("folder-picker-dark") : QStringLiteral("folder-picker-light"));
        // The rounded corner stays clear; below the cards the sheet shows its own card in the
        // palette's background colour.
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::magenta));
        // Six points above the bottom edge, in the middle, lies below the last card, so the
        // sheet's own ground is sampled.
        const QColor background = image.pixelColor(grid.width() / 2, grid.height() - 6);
        EXPECT_EQ(background, PaletteResolver::resolve(ColorToken::bg, dark));
        // Card text stands out from the card.
        EXPECT_GT(contrastRatio(PaletteResolver::resolve(ColorToken::text, dark),
                                PaletteResolver::resolve(ColorToken::surface, dark)),
                  4.5);
    }
}

namespace {

using Recordings::AddFolderSheet;

TEST_F(FolderGridViewTest, TheNameSheetChecksLengthsAsTheUserSeesThem)
{
    AddFolderSheet sheet({});
    struct Case
    {
        QString name;
        QString description;
        bool nameLimit;
        bool descriptionLimit;
        bool enabled;
    };
    const QString accent = QStringLiteral("e\u0301"); // one letter, two code points
    // Up to 30 letters for the name and 250 for the description are within the limits. Going over
    // shows a message but leaves the button enabled; a name of blanks disables it. The accent row
    // holds 60 and 500 QChars yet counts as 30 and 250 letters, so counting by size() would report
    // both limits.
    const QList<Case> cases{
            {QString(30, QLatin1Char('n')), QString(250, QLatin1Char('d')), false, false, true},
            {QString(31, QLatin1Char('n')), QString(), true, false, true},
            {QStringLiteral("ok"), QString(251, QLatin1Char('d')), false, true, true},
            {accent.repeated(30), accent.repeated(250), false, false, true},
            {QStringLiteral("   "), QString(), false, false, false},
    };
    for (const Case &c : cases) {
        // One sheet serves all rows, so a message raised by one row must also go away again in the
        // next.
        sheet.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(c.name);
        sheet.findChild<QLineEdit *>(QStringLiteral("descriptionField"))->setText(c.description);
        EXPECT_EQ(sheet.isNameLimit(), c.nameLimit) << c.name.size();
        // The label exists in either state; its accessible name is empty while the description is
        // within its limit, and that is what is read.
        EXPECT_EQ(!sheet.findChild<QLabel *>(QStringLiteral("descriptionLimit"))->accessibleName().isEmpty(), c.descriptionLimit)
                << c.description.size();
        EXPECT_EQ(sheet.findChild<QPushButton *>(QStringLiteral("confirmButton"))->isEnabled(), c.enabled);
    }
    // The message is chosen by the field's own length.
    sheet.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QString(201, QLatin1Char('n')));
    // A name of 201 letters brings up the description's message, one of 31 the name's own, though
    // both were typed into the same field.
    EXPECT_EQ(sheet.nameLimitMessage(), localized(QStringLiteral("folders.folder.description.limit")));
    sheet.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QString(31, QLatin1Char('n')));
    EXPECT_EQ(sheet.nameLimitMessage(), localized(QStringLiteral("folders.folder.name.limit")));
}

// Return in either field of the name sheet confirms nothing: only its button creates the folder.
TEST_F(FolderGridViewTest, ReturnInTheNameSheetsFieldsCreatesNoFolder)
{
    QStringList created;
    AddFolderSheet sheet({.onCreate = [&created](const QString &name, const std::optional<QString> &) { created.append(name); }});
    sheet.show();
    QTest::keyClicks(sheet.findChild<QLineEdit *>(QStringLiteral("nameField")), QStringLiteral("Customers"));
    QTest::keyClick(sheet.findChild<QLineEdit *>(QStringLiteral("nameField")), Qt::Key_Return);
    QTest::keyClicks(sheet.findChild<QLineEdit *>(QStringLiteral("descriptionField")), QStringLiteral("Calls with customers"));
    QTest::keyClick(sheet.findChild<QLineEdit *>(QStringLiteral("descriptionField")), Qt::Key_Return);
    // Key_Return is the main key and Key_Enter the one on the keypad; Qt reports them as different
    // keys, so both are tried.
    QTest::keyClick(sheet.findChild<QLineEdit *>(QStringLiteral("descriptionField")), Qt::Key_Enter);
    EXPECT_TRUE(created.isEmpty()) << "Return in a field confirms nothing";
    // The form could have been confirmed all along, so the empty list above is due to the keys
    // being ignored and not to a disabled button.
    ASSERT_TRUE(sheet.findChild<QPushButton *>(QStringLiteral("confirmButton"))->isEnabled());
    sheet.findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
    EXPECT_EQ(created, QStringList{QStringLiteral("Customers")});
}

TEST_F(FolderGridViewTest, TheLimitMessageFadesInAndOutInPlaceAndAtOnceWithReducedMotion)
{
    for (const bool reduced : {false, true}) {
        // The provider is a static setting and not part of one sheet. It is set before the sheet
        // is made and cleared at the end of the test, so that later tests do not inherit it.
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        AddFolderSheet sheet({});
        sheet.show();
        QLabel *message = nullptr;
        sheet.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QString(31, QLatin1Char('n')));
        // The label is looked up by its text, so the name that is too long has to be set first. If
        // no label matches, the pointer stays null and the assert below stops the test.
        for (QLabel *label : sheet.findChildren<QLabel *>()) {
            if (label->text() == localized(QStringLiteral("folders.folder.name.limit")))
                message = label;
        }
        ASSERT_NE(message, nullptr);
        // The message's line is there before and after: the fields below do not move.
        EXPECT_TRUE(message->isVisible());
        // With motion the message is still partly transparent right after the change, and
        // advancing the scheduler by 0.5 ends the fade. With reduced motion no time passes here,
        // so the opacity must already be final.
        if (!reduced) {
            EXPECT_LT(Motion::opacity(message), 1.0);
            scheduler.advance(0.5);
        }
        EXPECT_EQ(Motion::opacity(message), 1.0);
        sheet.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Customers"));
        // The same holds for the way out: time is advanced for the animated case alone.
        if (!reduced)
            scheduler.advance(0.5);
        EXPECT_EQ(Motion::opacity(message), 0.0);
        EXPECT_TRUE(message->isVisible());
    }
    WindowAdditions::setReducedMotionProvider(nullptr);
}

TEST_F(FolderGridViewTest, ARenameOpensWithTheWholeNameAndConfirmSendsItTrimmed)
{
    // 28 and 240 letters fit the limits of 30 and 250 but are longer than 25 and 200, so a sheet
    // that shortened the stored values to those lengths would be noticed.
    Authorized::Folder folder = pickerFolder(QStringLiteral("f1"), QString(28, QLatin1Char('n')));
    folder.description = QString(240, QLatin1Char('d'));
    folders.list = {folder};
    Recordings::FolderCardView view({.foldersVM = &folders});
    view.openRenameSheet(folder);
    ASSERT_TRUE(view.activeSheet());
    EXPECT_EQ(view.activeSheet()->findChild<QLineEdit *>(QStringLiteral("nameField"))->text(), folder.name) << "not cut to 25";
    EXPECT_EQ(view.activeSheet()->findChild<QLineEdit *>(QStringLiteral("descriptionField"))->text(), *folder.description) << "not cut to 200";
    view.activeSheet()->findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("  Plans  "));
    view.activeSheet()->findChild<QLineEdit *>(QStringLiteral("descriptionField"))->setText(QStringLiteral(" \n "));
    // Confirming trims both fields, so "  Plans  " becomes Plans and a description of blanks
    // becomes empty, then closes the sheet.
    view.activeSheet()->confirm();
    ASSERT_EQ(folders.updated.size(), 1);
    // A rename passes a cleared description as an empty string; a creation passes nullopt instead,
    // as ConfirmWaitsWhileACreationRuns checks.
    EXPECT_EQ(folders.updated.first(), std::make_tuple(QStringLiteral("f1"), QStringLiteral("Plans"), QString()));
    EXPECT_FALSE(view.activeSheet());
}

// The grid presents the name sheet in a window of its own that draws the sheet's shadow: the
// background colour at 35 % under the card's bottom edge (it falls 12 points down), fainter above
// the card, gone 24 points out; the sheet's own card is untouched.
TEST_F(FolderGridViewTest, ThePresentedNameSheetCastsItsShadowBelowIt)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        QWidget owner;
        owner.resize(900, 700);
        // Owned by the owner widget, which deletes it at the end of each round.
        auto *view = new Recordings::FolderCardView({.foldersVM = &folders}, &owner);
        owner.show();
        view->openCreateSheet();
        AddFolderSheet *sheet = view->activeSheet();
        ASSERT_TRUE(sheet);
        QWidget *presented = sheet->window();
        ASSERT_NE(presented, sheet) << "the sheet is presented in a window that draws its shadow";
        QCoreApplication::processEvents();
        QImage shot(presented->size(), QImage::Format_ARGB32);
        // On a transparent image the alpha of a pixel is the strength of the shadow itself. Any
        // opaque ground would be mixed into it and the opacity could not be read back.
        shot.fill(Qt::transparent);
        presented->render(&shot);
        // This second rendering makes the picture to look at; the measurements below use shot.
        renderWidget(*presented,
                     dark ? QStringLiteral("folder-sheet-shadow-dark") : QStringLiteral("folder-sheet-shadow-light"));
        // The card's place inside the presented window, so its edges serve as pixel positions in
        // shot.
        const QRect card = sheet->geometry();
        const int x = card.center().x();
        // Both samples lie 4 points outside the card in the same column, so their difference comes
        // from the shadow's downward offset alone.
        const QColor under = shot.pixelColor(x, card.bottom() + 4);
        const QColor above = shot.pixelColor(x, card.top() - 4);
        EXPECT_NEAR(under.alphaF(), 0.35, 0.04) << "under the card's bottom edge";
        EXPECT_GT(above.alphaF(), 0.0) << "a softer shadow above the card";
        EXPECT_LT(above.alphaF(), under.alphaF() - 0.1) << "the shadow falls below the card";
        // The window's last row, where the shadow must have run out; otherwise the window edge
        // would cut it off visibly.
        EXPECT_LT(shot.pixelColor(x, presented->height() - 1).alphaF(), 0.03) << "faded out 24 points past the card";
        const QColor bg = PaletteResolver::resolve(ColorToken::bg, dark);
        // Painting with partial alpha rounds the colour channels, so a small difference from the
        // exact colour is allowed.
        EXPECT_NEAR(under.red(), bg.red(), 3) << "in the background's colour";
        EXPECT_NEAR(under.blue(), bg.blue(), 3);
        EXPECT_EQ(shot.pixelColor(card.center()), bg) << "the card itself is not darkened";
        view->closeSheet();
        EXPECT_FALSE(view->activeSheet());
    }
}

TEST_F(FolderGridViewTest, ConfirmWaitsWhileACreationRuns)
{
    Recordings::FolderCardView view({.foldersVM = &folders});
    ASSERT_TRUE(shownPart<QAbstractButton>(&view, QStringLiteral("addFolderCard")));
    QTest::mouseClick(shownPart<QAbstractButton>(&view, QStringLiteral("addFolderCard")), Qt::LeftButton);
    ASSERT_TRUE(view.activeSheet());
    view.activeSheet()->findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Plans"));
    // Calls createFolder() on the fake, which records the name and keeps its creating flag set.
    // The creation therefore still runs when the second sheet opens.
    view.activeSheet()->confirm();
    ASSERT_EQ(folders.created.size(), 1);
    EXPECT_EQ(folders.created.first().second, std::nullopt) << "an empty description is none";
    view.openCreateSheet();
    view.activeSheet()->findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Again"));
    // The name Again is valid, so the running creation is the one thing that can disable the
    // button.
    EXPECT_FALSE(view.activeSheet()->findChild<QPushButton *>(QStringLiteral("confirmButton"))->isEnabled());
    folders.creating = false;
    // The fake sends no signal when the flag changes, so the sheet has to be told to look again.
    view.activeSheet()->refreshConfirm();
    EXPECT_TRUE(view.activeSheet()->findChild<QPushButton *>(QStringLiteral("confirmButton"))->isEnabled());
}

TEST_F(FolderGridViewTest, AFolderNameIsNeverReadAsMarkup)
{
    const QString name = QStringLiteral("<b>Q&A</b> <img src=x>");
    Recordings::FolderCard card(pickerFolder(QStringLiteral("f1"), name));
    // The tooltip holds the name as written; the kit's plain-text default shows it so.
    EXPECT_EQ(card.toolTip(), name);
    QTextDocument shown;
    // The converted text goes through a real HTML reader and must come back as the original. Read
    // as markup, the name would lose its tags and the image, and toPlainText() would not match.
    shown.setHtml(PlainText::forGuessedFormat(card.toolTip()));
    EXPECT_EQ(shown.toPlainText(), name);
}

TEST_F(FolderGridViewTest, TheNameSheetRendersInLightAndDark)
{
    Authorized::Folder folder = pickerFolder(QStringLiteral("f1"), QStringLiteral("Weekly planning"));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        AddFolderSheet sheet({.mode = {folder}});
        // 34 letters are over the limit of 30, so the limit message belongs to the picture; the
        // folder's own name is replaced here.
        sheet.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QString(34, QLatin1Char('x')));
        sheet.resize(460, 360);
        sheet.show();
        scheduler.advance(0.5); // the limit message has faded in
        QCoreApplication::processEvents();
        const QImage image = renderWidget(sheet, dark ? QStringLiteral("folder-sheet-dark") : QStringLiteral("folder-sheet-light"));
        // Four points above the bottom edge, in the middle, is the sheet's plain ground.
        EXPECT_EQ(image.pixelColor(sheet.width() / 2, sheet.height() - 4), PaletteResolver::resolve(ColorToken::bg, dark));
        // The confirm button is a capsule in the muted text colour.
        const QPushButton *confirm = sheet.findChild<QPushButton *>(QStringLiteral("confirmButton"));
        // A point 14 from the button's left edge at half its height, mapped into the sheet because
        // the picture covers the whole sheet.
        const QPoint inCapsule = confirm->mapTo(&sheet, QPoint(14, confirm->height() / 2));
        EXPECT_EQ(image.pixelColor(inCapsule), PaletteResolver::resolve(ColorToken::textMuted, dark))
                << "the confirm button is not drawn as the muted capsule";
    }
}

TEST(FolderCardGrid, ColumnsAreBetween244And480PointsWide)
{
    struct Case
    {
        int width;
        int columns;
        int columnWidth;
    };
    // Columns are 8 apart, and as many of at least 244 as fit share the width. 496 is exactly 2 *
    // 244 + 8, while 490 is too narrow for two, so its one column stops at 480. 1300 holds five,
    // as 5 * 244 + 4 * 8 = 1252, and (1300 - 32) / 5 is 253 rounded down. Below 244 a single
    // column takes the width there is.
    const Case cases[] = {{235, 1, 235}, {243, 1, 243}, {496, 2, 244}, {600, 2, 296},
                          {490, 1, 480}, {1000, 4, 244}, {1300, 5, 253}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(Recordings::FolderCardView::columnsFor(c.width), std::make_pair(c.columns, c.columnWidth));
    }
}

TEST(FolderCardGrid, DescriptionsAreShownInTitleCase)
{
    // The first letter of a word is raised and the others lowered, so ALL becomes All. Leading and
    // double spaces stay as they are, and a missing description gives an empty line.
    const std::pair<std::optional<QString>, QString> cases[] = {
            {std::nullopt, QString()},
            {QStringLiteral("weekly planning with the team"), QStringLiteral("Weekly Planning With The Team")},
            {QStringLiteral("ALL CUSTOMER CALLS"), QStringLiteral("All Customer Calls")},
            {QStringLiteral("  two  spaces"), QStringLiteral("  Two  Spaces")},
    };
    for (const auto &[description, shown] : cases)
        EXPECT_EQ(Recordings::FolderCard::descriptionLine(description), shown);
}

TEST_F(FolderGridViewTest, TheGridCountsEveryFolderAndLaysCardsOutInRowsWithTheCreateCardLast)
{
    Recordings::FolderCardView view({.foldersVM = &folders, .showFolderTitle = true, .excludedFolderIds = {"f2"}});
    // The height is asked of the view for the same width, so the rows have the room they need when
    // the geometry is read.
    view.resize(600, view.heightForWidth(600));
    view.show();
    QCoreApplication::processEvents();
    // The title counts the excluded folder too.
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("foldersTitle"))->text(), QStringLiteral("Folders (4)"));
    const QList<Recordings::FolderCard *> cards = shownCards(view);
    // f2 is left out of the cards although the title above counts it.
    ASSERT_EQ(cards.size(), 3);
    // Two columns of 296: f1 f3 / f4 +.
    EXPECT_EQ(cards.at(0)->geometry(), QRect(0, 3, 296, 66));
    // The second column starts at 296 + 8 = 304.
    EXPECT_EQ(cards.at(1)->geometry(), QRect(304, 3, 296, 66));
    // The second row starts at 3 + 66 + 14 = 83: the top margin, one card and the gap between
    // rows.
    EXPECT_EQ(cards.at(2)->geometry(), QRect(0, 83, 296, 66));
    // The create card takes the next free cell but is 102 wide instead of filling its column.
    EXPECT_EQ(shownPart<QAbstractButton>(&view, QStringLiteral("addFolderCard"))->geometry(), QRect(304, 83, 102, 66));

    // Rename and delete from the card's own menu.
    QMenu *menu = cards.at(1)->findChild<QToolButton *>(QStringLiteral("folderCardMenu"))->menu();
    ASSERT_EQ(menu->actions().size(), 3);
    // Index 2 deletes and asks for a toast, index 0 opens the name sheet. The card at index 1 is
    // f3 because f2 is excluded.
    menu->actions().at(2)->trigger();
    ASSERT_EQ(folders.deleted.size(), 1);
    EXPECT_EQ(folders.deleted.first(), std::make_pair(QStringLiteral("f3"), true));
    menu->actions().at(0)->trigger();
    ASSERT_TRUE(view.activeSheet());
    view.closeSheet();
}

TEST_F(FolderGridViewTest, ThePickerCardsRenderInLightAndDark)
{
    // One description is all lower case and one all upper case, so the pictures show both turned
    // into title case.
    folders.list[0].description = QStringLiteral("every customer call");
    folders.list[3].description = QStringLiteral("OLD MEETINGS KEPT FOR REFERENCE");
    QStringList opened;
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        Recordings::FolderCardView view({.foldersVM = &folders,
                                         .showFolderTitle = true,
                                         .selectedFolder = [&](const QString &id) { opened.append(id); }});
        view.resize(640, view.heightForWidth(640));
        view.show();
        QCoreApplication::processEvents();
        renderWidget(view, dark ? QStringLiteral("folder-cards-dark") : QStringLiteral("folder-cards-light"));
        // No folder is excluded here, so index 1 is f2, and one click in each of the two rounds
        // gives f2 twice. The click point is given explicitly so that it lands on the card's left
        // part.
        QTest::mouseClick(shownCards(view).at(1), Qt::LeftButton, {}, QPoint(40, 30));
    }
    EXPECT_EQ(opened, (QStringList{"f2", "f2"}));
}

} // namespace
