// How the recordings list looks, rendered offscreen in light and dark under the build folder
// ("rendered/notes-list-*.png"): cards in each state, the toolbar and chips, the selection bar, the
// folder header; and what a card's context menu offers.
#include "../Support/PreviewFixtures.h"
#include "../Support/ShownPart.h"
#include "../Support/WindowTestFixture.h"
#include <MurvaneTestSupport/DrawnText.h>

#include "Murvane/Localization/NotesListTexts.h"
#include "Murvane/NotesList/ContentListView.h"
#include "Murvane/NotesList/RecordingListView.h"
#include "Murvane/Recordings/FolderGridView.h"
#include "Murvane/Tiles/RecordingRowContextMenu.h"
#include "Murvane/Tiles/TileGrid.h"
#include "Murvane/Tiles/TimelineRail.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/FontStore.h"

#include "MurvaneAPI/API.h"
#include "MurvaneAnalytics/AnalyticsEnvironment.h"
#include "MurvaneAPI/Authorized/Authorized.h"
#include <MurvaneTestSupport/HttpServer.h>

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

namespace murvane::test {
namespace {

using namespace murvane::NotesList;
using Status = Authorized::MurvaneRecording::StageStatus;

// A folder model held in memory. Fetching finishes on the spot, while a creation is parked until
// the test answers it, so a test can look at the sheet between asking and answering. Renaming and
// deleting do nothing.
class ListFolders final : public FoldersViewModel
{
public:
    QList<Authorized::Folder> folders() const override { return list; }
    // The completion runs before the call returns. It is checked first because calling an empty
    // std::function throws.
    void fetchFolders(bool, std::function<void()> completion) override
    {
        if (completion)
            completion();
    }
    // Notes the name and keeps the completion for the test to call, with a folder for success or
    // nullopt for failure. A second creation replaces the completion kept from the first.
    void createFolder(const QString &name, const std::optional<QString> &,
                      std::function<void(std::optional<Authorized::Folder>)> completion) override
    {
        createdNames.append(name);
        pendingCreation = std::move(completion);
    }
    bool isCreatingFolder() const override { return false; }
    void updateFolder(const QString &, const QString &, const QString &) override {}
    void deleteFolder(const QString &, bool, std::function<void()>) override {}
    QList<Authorized::Folder> list;
    QStringList createdNames;
    std::function<void(std::optional<Authorized::Folder>)> pendingCreation;
};

// Seeds five recordings, each in a different state and known by a one-letter id, and a view model
// over them. Tests pick the id whose state they need and may add further previews to the list
// before making a view.
class RecordingListRenderTest : public WindowTest
{
protected:
    RecordingListRenderTest()
    {
        // Dates and numbers in the cards follow the default locale, so it is fixed here to keep
        // texts and pictures the same on different machines.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Older pages come from a local backend that has no more.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        server.on("GET", QStringLiteral("/api/recording/preview"), HttpReply::json(200, R"({"data":[]})"));
        // Ages are counted back from the test clock, so "yesterday" or "nine days ago" holds
        // whenever the tests run.
        const QDateTime now = clock.now();
        auto add = [&](Authorized::RecordingPreview v) { previews.upsert(v); };
        // This is the newest of the five at ten minutes old, which makes it the first row and so
        // the one a fresh list selects by itself.
        Authorized::RecordingPreview analysing
                = completedPreview(QStringLiteral("a"), now.addSecs(-600), QStringLiteral("Design review"));
        // The summary is the one stage changed to in flight, which makes the recording count as
        // being analysed; its menu therefore lacks editing, linking and deleting.
        analysing.progress.summary.status = Status::inFlight;
        analysing.progress.summary.updatedAt = now;
        add(analysing);
        Authorized::RecordingPreview failed
                = completedPreview(QStringLiteral("e"), now.addSecs(-7200), QStringLiteral("Broken upload"));
        failed.progress.recording.status = Status::failed;
        add(failed);
        Authorized::RecordingPreview empty
                = completedPreview(QStringLiteral("m"), now.addDays(-1), QStringLiteral("Quiet call"));
        add(empty);
        // Title and tags carry tags and an ampersand on purpose: a place that reads backend text
        // as markup or as a shortcut key would show it wrongly. This one is also starred and has a
        // platform, a language and both counts, so it exercises the fullest card.
        Authorized::RecordingPreview counts
                = completedPreview(QStringLiteral("c"), now.addDays(-2), QStringLiteral("<b>Plan</b> & R&D"));
        counts.topics = 4;
        counts.tasks = 2;
        counts.platform = Authorized::MeetingPlatform::google;
        counts.source = AppSource(AppSource::macos);
        counts.tags = QStringList{QStringLiteral("sales"), QStringLiteral("q3"), QStringLiteral("<i>x</i>")};
        counts.lang = ApiLang::en;
        counts.starred = true;
        add(counts);
        // With five tags the card has more than the three it shows, so the remainder text comes
        // into play. No language is set here, which the merge test relies on.
        Authorized::RecordingPreview five
                = completedPreview(QStringLiteral("t"), now.addDays(-9), QStringLiteral("Five tags"));
        five.tags = QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                                QStringLiteral("four"), QStringLiteral("five")};
        five.topics = 1;
        add(five);
        // The view model works on the fixture's client and list through pointers, so both have to
        // live longer than it does.
        vm = std::make_unique<Recordings::ViewModel>(Recordings::ViewModel::Options{.api = &client, .previews = &previews});
        // Groups the seeded previews right away, so a view made afterwards has rows without
        // waiting for a fetch.
        vm->updateWindowedGroupedRecordings();
        // The first folder's name has an ampersand, which Qt menus and buttons would otherwise
        // take as the mark of a shortcut key.
        folders.list = {folder(QStringLiteral("f1"), QStringLiteral("R&D")), folder(QStringLiteral("f2"), QStringLiteral("Sales"))};
    }
    // The default locale belongs to the whole process, so it is put back to the C locale for the
    // tests that follow.
    ~RecordingListRenderTest() override { QLocale::setDefault(QLocale::c()); }

    static Authorized::Folder folder(const QString &id, const QString &name)
    {
        Authorized::Folder f;
        f.id = id;
        f.name = name;
        return f;
    }

    // Without a folder id the view shows the whole list; with one it shows that folder, with its
    // header in place of the filter chips. The view uses the fixture's view model, folders and
    // bulk controller through pointers, so it must be gone before the fixture is.
    std::unique_ptr<RecordingListView> makeView(std::optional<QString> folderId = std::nullopt)
    {
        RecordingListView::Options options;
        options.viewModel = vm.get();
        options.folders = &folders;
        options.bulk = &bulk;
        options.folderId = std::move(folderId);
        auto view = std::make_unique<RecordingListView>(std::move(options));
        view->resize(340, 720);
        view->show();
        // Lets the show and layout events arrive, so that the caller can ask for visibility and
        // sizes at once.
        QCoreApplication::processEvents();
        return view;
    }

    HttpServer server;
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    // Declared before the view model because members are destroyed in reverse order: the model
    // goes first and its pointer to this list stays valid until then.
    Recordings::List<Recordings::Preview> previews;
    std::unique_ptr<Recordings::ViewModel> vm;
    ListFolders folders;
    BulkOperationController bulk;

    // The menu of a recording, with the fixture's folders.
    std::unique_ptr<QMenu> contextMenu(const QString &id)
    {
        // The builder is a local that ends with this call; the finished menu has no parent, so the
        // returned pointer is its owner.
        RecordingRowContextMenu menu;
        menu.folders = folders.list;
        menu.preview = previews.item(id);
        return std::unique_ptr<QMenu>(menu.build(nullptr));
    }
};

// Paints the cards one below the other into a single picture per palette, straight through the
// delegate and without a view, then samples one pixel of a plain card.
TEST_F(RecordingListRenderTest, CardsInEachStateInLightAndDark)
{
    struct Row
    {
        QString id;
        RecordingRowDelegate::RowFlags flags;
    };
    // Some recordings come back with flags set, so the picture shows the same card plain,
    // selected, hovered and in selection mode, with and without its tick.
    const QList<Row> rows{
            {QStringLiteral("a"), {}},
            {QStringLiteral("e"), {}},
            {QStringLiteral("m"), {}},
            {QStringLiteral("c"), {}},
            {QStringLiteral("t"), {}},
            {QStringLiteral("c"), {.selected = true}},
            {QStringLiteral("m"), {.hovered = true}},
            {QStringLiteral("c"), {.selectionMode = true, .bulkSelected = true}},
            {QStringLiteral("m"), {.selectionMode = true}},
    };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        // Card heights depend on the recording, so they are added up first: the image needs its
        // full height before anything is painted.
        int height = 0;
        for (const Row &row : rows)
            height += RecordingRowDelegate::rowHeight(*previews.item(row.id));
        QImage image(320, height, QImage::Format_ARGB32_Premultiplied);
        const QColor bg = PaletteResolver::resolve(ColorToken::bg, dark);
        image.fill(bg);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        int y = 0;
        for (const Row &row : rows) {
            const Recordings::Preview &preview = *previews.item(row.id);
            // The height comes from the same function as in the sum above, so the last card ends
            // exactly at the bottom of the image.
            const QRect rect(0, y, 320, RecordingRowDelegate::rowHeight(preview));
            RecordingRowDelegate::paintCard(&painter, rect, preview, row.flags, dark);
            y += rect.height();
        }
        // Painting is ended explicitly because the image is saved and read while the painter is
        // still in scope.
        painter.end();
        const QString folderPath = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        // Creates missing parent folders and is content when the folder is already there, so the
        // second palette passes through here as well.
        QDir().mkpath(folderPath);
        image.save(folderPath + (dark ? QStringLiteral("/notes-list-cards-dark.png") : QStringLiteral("/notes-list-cards-light.png")));
        // A plain card is drawn in the card colour, the bulk-selected one in the accent's tint.
        const QRect first = RecordingRowDelegate::cardRect(QRect(0, 0, 320, RecordingRowDelegate::rowHeight(*previews.item(QStringLiteral("a")))));
        // The first row starts at y 0, so its card rectangle can be used directly as image
        // coordinates. The sample lies 3 px above the card's bottom edge, in its padding.
        EXPECT_EQ(image.pixelColor(first.center().x(), first.bottom() - 3), PaletteResolver::resolve(ColorToken::surfaceSecondary, dark));
    }
}

// A card's texts are set in the interface font at the user's text size: the same title drawn
// wider at the large size than at the small one.
TEST_F(RecordingListRenderTest, CardsFollowTheInterfaceTextSize)
{
    // The delegate paints onto a painter, while drawnTexts() reads what a widget draws, so this
    // small widget stands between them. It keeps a reference to the preview, which has to outlive
    // it.
    class CardWidget : public QWidget
    {
    public:
        explicit CardWidget(const Recordings::Preview &preview)
            : m_preview(preview)
        {
            // The row height is taken at construction, so the text size must be set before the
            // widget is made.
            resize(320, RecordingRowDelegate::rowHeight(preview));
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            RecordingRowDelegate::paintCard(&painter, rect(), m_preview, {}, false);
        }

    private:
        const Recordings::Preview &m_preview;
    };
    // The text size and the font caches are shared by the whole process. The guard puts them back
    // also when the test leaves early.
    const auto restore = qScopeGuard([] {
        TextSizeSetting::setCurrent(TextSize::medium);
        FontStore::shared().setTextSize(TextSize::medium);
        FontStore::resetCaches();
    });
    const Recordings::Preview &preview = *previews.item(QStringLiteral("a"));
    // Sets the size in the setting and in the font store and drops the cached fonts before
    // measuring; fonts kept from the previous size would give the same width twice. It returns the
    // width of the drawn line that equals the title.
    const auto titleWidth = [&](TextSize size) {
        TextSizeSetting::setCurrent(size);
        FontStore::shared().setTextSize(size);
        FontStore::resetCaches();
        CardWidget card(preview);
        for (const test::DrawnText &line : test::drawnTexts(card))
            if (line.text == preview.title())
                return line.width;
        // A title that is not found fails here by name, since the zero returned next would be a
        // puzzling number in the comparison.
        ADD_FAILURE() << "the title was not drawn";
        return qreal(0);
    };
    const qreal small = titleWidth(TextSize::small);
    const qreal large = titleWidth(TextSize::large);
    // The factor asks for a clear difference and not a rounding effect: a title 100 wide at the
    // small size has to exceed 120 at the large one.
    EXPECT_GT(large, small * 1.2) << "the card's title does not follow the text size (" << small << " and " << large
                                  << " wide)";
}

// Walks one view from browsing into selection mode, then makes a second one inside a folder, and
// saves a picture of each in both palettes.
TEST_F(RecordingListRenderTest, ScreenToolbarChipsSelectionBarAndFolderHeader)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        auto view = makeView();
        EXPECT_TRUE(view->toolbar()->isVisible());
        EXPECT_TRUE(view->findChild<QWidget *>(QStringLiteral("filterChips"))->isVisible());
        EXPECT_FALSE(view->folderHeader()->isVisible());
        renderWidget(*view, dark ? QStringLiteral("notes-list-screen-dark") : QStringLiteral("notes-list-screen-light"));
        // Entering with an id selects that recording at once, which is why the delete button is
        // already enabled without a further click.
        view->state()->enterSelectionMode(QStringLiteral("c"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->selectionBar()->isVisible());
        EXPECT_TRUE(view->findChild<QPushButton *>(QStringLiteral("bulkDeleteButton"))->isEnabled());
        renderWidget(*view, dark ? QStringLiteral("notes-list-selecting-dark") : QStringLiteral("notes-list-selecting-light"));

        // The folder view shares its view model with the list view, which is still open. The two
        // headings trade places: the folder's header shows and the filter chips do not.
        auto inFolder = makeView(QStringLiteral("f1"));
        EXPECT_TRUE(inFolder->folderHeader()->isVisible());
        EXPECT_FALSE(inFolder->findChild<QWidget *>(QStringLiteral("filterChips"))->isVisible());
        renderWidget(*inFolder, dark ? QStringLiteral("notes-list-folder-dark") : QStringLiteral("notes-list-folder-light"));
    }
}

TEST_F(RecordingListRenderTest, BackendTextIsPlainInLabelsAndMenus)
{
    auto view = makeView(QStringLiteral("f1"));
    // The folder header names "R&D" as typed.
    const QList<QAbstractButton *> buttons = view->folderHeader()->findChildren<QAbstractButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    // The button keeps the name with a single ampersand, unlike the menu entry for the same
    // folder, which doubles it.
    EXPECT_EQ(buttons.first()->text(), QStringLiteral("R&D"));
    // QLabel's default format guesses from the text, so a title such as "<b>Plan</b>" would turn
    // bold. With the plain format set, the characters show as they are.
    for (QLabel *label : view->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

// Separators appear as a dash, so one comparison covers the entries, their order and the places
// where groups are divided. The texts come back raw, with a doubled ampersand still doubled.
QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// The menu depends on the recording's state and on what its caller offers, and the table varies
// the two separately.
TEST_F(RecordingListRenderTest, ContextMenuContentsByState)
{
    struct Case
    {
        const char *name;
        QString id;
        bool selectionMode;
        bool offersSelect;
        QStringList expected;
    };
    // This is the fullest menu. The entry for selecting and the separator under it come first, so
    // mid(2) gives the same menu without them.
    const QStringList full{QStringLiteral("Select"), QStringLiteral("—"), QStringLiteral("Edit Title"),
                           QStringLiteral("Move to Folder"), QStringLiteral("Unstar"), QStringLiteral("—"),
                           QStringLiteral("Copy Link"), QStringLiteral("—"), QStringLiteral("Delete")};
    // In selection mode the select entry is missing although its callback is set, and without the
    // callback it is missing outside that mode too. The recording under analysis loses editing,
    // linking and deleting, and its last entry reads "Star" because it is not starred.
    const Case cases[] = {
            {"starred, list", QStringLiteral("c"), false, true, full},
            {"in selection mode", QStringLiteral("c"), true, true, full.mid(2)},
            {"no select offered", QStringLiteral("c"), false, false, full.mid(2)},
            {"analysing", QStringLiteral("a"), false, true,
             {QStringLiteral("Select"), QStringLiteral("—"), QStringLiteral("Move to Folder"), QStringLiteral("Star")}},
            // Kept on this computer: no backend folder to move it to, no web page to link to.
            {"not uploaded", QStringLiteral("local_id_5f0c"), false, true,
             {QStringLiteral("Select"), QStringLiteral("—"), QStringLiteral("Edit Title"), QStringLiteral("Star"),
              QStringLiteral("—"), QStringLiteral("Delete")}},
    };
    Authorized::RecordingPreview kept
            = completedPreview(QStringLiteral("local_id_5f0c"), clock.now().addSecs(-60), QStringLiteral("Kept"));
    // A failed recording stage alone does not take the title entry or the delete entry away, as
    // the last row of the table shows.
    kept.progress.recording.status = Status::failed;
    previews.upsert(kept);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRowContextMenu menu;
        menu.folders = folders.list;
        menu.preview = previews.item(c.id);
        menu.isSelectionMode = c.selectionMode;
        // Whether selecting is offered is told by the callback being set; there is no flag for it.
        if (c.offersSelect)
            menu.onEnterSelectionMode = [] {};
        // Set for each row, so where "Edit Title" is missing, the recording's state is the reason
        // and not a missing callback.
        menu.onEditTitle = [] {};
        std::unique_ptr<QMenu> built(menu.build(nullptr));
        EXPECT_EQ(menuTexts(built.get()), c.expected);
    }
    // Folder names show as typed: "R&D" is not "RD" with D as its key.
    std::unique_ptr<QMenu> built = contextMenu(QStringLiteral("c"));
    auto *move = built->findChild<QMenu *>(QStringLiteral("moveToFolderMenu"));
    ASSERT_TRUE(move);
    // A doubled ampersand is Qt's way of writing a literal one in a menu, so "R&&D" here is what
    // appears as "R&D". The first entry takes the recording out of its folder and is set apart
    // from the folders by a separator.
    EXPECT_EQ(menuTexts(move), (QStringList{QStringLiteral("No Folder"), QStringLiteral("—"), QStringLiteral("R&&D"),
                                            QStringLiteral("Sales")}));
}

// Each item of a recording's menu leads with its symbol; the folders of the move submenu are
// plain names.
TEST_F(RecordingListRenderTest, TheMenusItemsCarryTheirSymbols)
{
    // Compares the icon's pixels with the symbol drawn at the same size and colour. Both are
    // brought to one format first, because QImage's comparison needs equal formats and not just
    // equal colours.
    const auto sameImage = [](const QIcon &icon, const QString &symbol, ColorToken token) {
        const QImage drawn = icon.pixmap(QSize(14, 14)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return !icon.isNull()
                && drawn
                == Symbols::image(symbol, 14, paletteColor(token)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    struct Case
    {
        QString id;
        QList<std::pair<QString, QString>> symbols; // item text, symbol
    };
    // The starred recording gets the filled star with "Unstar"; the second case is there for the
    // other half, the outline star with "Star".
    const Case cases[] = {
            {QStringLiteral("c"),
             {{QStringLiteral("Select"), QStringLiteral("checkmark.circle")},
              {QStringLiteral("Edit Title"), QStringLiteral("pencil")},
              {QStringLiteral("Move to Folder"), QStringLiteral("folder")},
              {QStringLiteral("Unstar"), QStringLiteral("star.fill")},
              {QStringLiteral("Copy Link"), QStringLiteral("link")},
              {QStringLiteral("Delete"), QStringLiteral("trash")}}},
            {QStringLiteral("m"), {{QStringLiteral("Star"), QStringLiteral("star")}}},
    };
    for (const Case &c : cases) {
        RecordingRowContextMenu menu;
        menu.folders = folders.list;
        menu.preview = previews.item(c.id);
        menu.onEnterSelectionMode = [] {};
        menu.onEditTitle = [] {};
        std::unique_ptr<QMenu> built(menu.build(nullptr));
        for (const auto &[text, symbol] : c.symbols) {
            SCOPED_TRACE(text.toStdString());
            // Looks the entry up by its text, so the check does not depend on positions, which
            // another test covers.
            QAction *item = nullptr;
            for (QAction *action : built->actions())
                if (action->text() == text)
                    item = action;
            // Stops here when the text is not in the menu, before the pointer is used.
            ASSERT_TRUE(item) << "no such item";
            // Deleting has the danger colour while the other entries tested are muted, so a right
            // symbol in the wrong colour fails as well.
            EXPECT_TRUE(sameImage(item->icon(), symbol, text == u"Delete" ? ColorToken::danger : ColorToken::textMuted))
                    << "the item does not show \"" << symbol.toStdString() << "\"";
        }
        auto *move = built->findChild<QMenu *>(QStringLiteral("moveToFolderMenu"));
        ASSERT_TRUE(move);
        for (QAction *action : move->actions())
            EXPECT_TRUE(action->icon().isNull()) << action->text().toStdString() << " carries a symbol";
        // One picture is enough, and the starred recording has the longer menu.
        if (c.id == u"c") {
            built->adjustSize();
            renderWidget(*built, QStringLiteral("recording-card-menu-light"));
        }
    }
}

// Triggers three entries in a known order and checks that the recorded events come in that order
// and carry the microphone's name.
TEST_F(RecordingListRenderTest, TheMenusEventsNameTheMicrophoneInUse)
{
    struct Microphone final : AnalyticsEnvironment
    {
        std::optional<QString> selectedMicrophoneName() const override { return QStringLiteral("USB Desk Mic"); }
    } microphone;
    // The shared environment is a plain pointer to a local object. The guard below is declared
    // after that object and so clears the pointer before the object is destroyed.
    AnalyticsEnvironment::setShared(&microphone);
    const auto restore = qScopeGuard([] { AnalyticsEnvironment::setShared(nullptr); });
    std::unique_ptr<QMenu> built = contextMenu(QStringLiteral("c"));
    auto *move = built->findChild<QMenu *>(QStringLiteral("moveToFolderMenu"));
    ASSERT_TRUE(move);
    const QList<QAction *> moves = move->actions();
    // Position 0 is the entry for no folder, 1 the separator and 2 the first folder, so three
    // actions have to exist before they are addressed by position.
    ASSERT_GE(moves.size(), 3);
    moves.first()->trigger(); // no folder
    moves.at(2)->trigger(); // the first folder
    for (QAction *action : built->actions())
        if (action->text() == QStringLiteral("Copy Link"))
            action->trigger();
    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_recording"));
    ASSERT_EQ(events.size(), 3) << "expected the remove, move and copy-link events";
    const QStringList expected{QStringLiteral("Remove From Folder"), QStringLiteral("Move To Folder"),
                               QStringLiteral("Copy Recording Link")};
    // The names follow the order of the clicks above: out of the folder, into a folder, link
    // copied.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events.at(i).value(QStringLiteral("meta.info")).toString(), expected.at(i));
        EXPECT_EQ(events.at(i).value(QStringLiteral("microphone_name")).toString(), QStringLiteral("USB Desk Mic"))
                << expected.at(i).toStdString() << " does not name the microphone";
    }
}

// Covers both answers to the question, since the asking must not depend on what is answered.
TEST_F(RecordingListRenderTest, DeleteFromTheMenuAsksFirst)
{
    for (bool agreed : {false, true}) {
        int asked = 0;
        RecordingRowContextMenu menu;
        // Just the preview and the question are given to the menu; no folders and no other
        // callbacks are needed for the delete entry to appear.
        menu.preview = previews.item(QStringLiteral("m"));
        menu.confirmDelete = [&] {
            ++asked;
            return agreed;
        };
        std::unique_ptr<QMenu> built(menu.build(nullptr));
        // Found by object name and not by its text, so the wording can change without touching
        // this test.
        QAction *remove = built->findChild<QAction *>(QStringLiteral("deleteRecording"));
        ASSERT_TRUE(remove);
        remove->trigger(); // without a model nothing is removed; the question comes first either way
        // One click asks once: neither a missing question nor a repeated one passes.
        EXPECT_EQ(asked, 1);
    }
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

// A folder model without folders that notes how it is asked to fetch. It does not call any
// completion, so code that waits for one would stand still.
class CountingFolders final : public FoldersViewModel
{
public:
    QList<Authorized::Folder> folders() const override { return {}; }
    // The stored value is the force flag, so a test sees both how often a fetch was asked for and
    // whether it was forced.
    void fetchFolders(bool force, std::function<void()>) override { fetches.append(force); }
    void createFolder(const QString &, const std::optional<QString> &,
                      std::function<void(std::optional<Authorized::Folder>)>) override {}
    bool isCreatingFolder() const override { return false; }
    void updateFolder(const QString &, const QString &, const QString &) override {}
    void deleteFolder(const QString &, bool, std::function<void()>) override {}
    QList<bool> fetches;
};

// Drives the column through notes, folders, calendar and back to notes, checking at each change
// what is refreshed, what is forgotten and whether the recordings list exists.
TEST_F(RecordingListRenderTest, TheColumnMakesTheSectionsListAfreshAndForgetsTheScrollPlaceItLeaves)
{
    Router router;
    router.setSelectedSidebarSection(SidebarSection::notes);
    CountingFolders counting;
    QList<SidebarSection> refreshed;
    int calendarForgotten = 0;
    NotesList::ContentListView::Options options;
    options.router = &router;
    options.recordings.viewModel = vm.get();
    options.recordings.folders = &counting;
    options.recordings.bulk = &bulk;
    // Sections other than the recordings get an empty label. The parent passed in owns it, so
    // nothing has to be deleted here.
    options.makeSectionList = [](SidebarSection, QWidget *parent) { return new QLabel(parent); };
    options.refreshSection = [&](SidebarSection section) { refreshed.append(section); };
    options.forgetCalendarScrollDay = [&] { ++calendarForgotten; };
    NotesList::ContentListView column(options);
    // QPointer turns null once the widget is destroyed, which is how the test learns later that
    // the old list is really gone.
    QPointer<RecordingListView> first = column.recordingList();
    ASSERT_TRUE(first);
    EXPECT_TRUE(refreshed.isEmpty()) << "no refresh at first appearance";
    // Changes something in the view's own state and something in the view model, which outlives
    // the view. On return both have to be fresh, each by its own route.
    first->state()->selectFilter(ListFilter::starred);
    vm->setSavedScrollTargetID(QStringLiteral("c"));

    router.setSelectedSidebarSection(SidebarSection::folders);
    // The saved scroll place lives in the shared view model and would survive the view, so leaving
    // the section has to clear it.
    EXPECT_EQ(vm->savedScrollTargetID(), std::nullopt);
    // Entering the folders section asks for its data once, without force.
    EXPECT_EQ(counting.fetches, QList<bool>{false});
    EXPECT_EQ(column.recordingList(), nullptr);
    router.setSelectedSidebarSection(SidebarSection::calendar);
    // The list holds the calendar alone: the visit to the folders before it went through the
    // folder model and not through this callback.
    EXPECT_EQ(refreshed, QList<SidebarSection>{SidebarSection::calendar});
    router.setSelectedSidebarSection(SidebarSection::notes);
    // The calendar's scroll day is dropped on leaving the calendar, and once only, although the
    // section changed three times.
    EXPECT_EQ(calendarForgotten, 1);
    // The old list goes a little after the change of section, so the test waits for it before
    // looking at the new one.
    waitFor([&] { return first.isNull(); });
    ASSERT_TRUE(column.recordingList());
    EXPECT_EQ(column.recordingList()->state()->selectedFilter(), ListFilter::all) << "fresh state on each visit";
}

} // namespace
} // namespace murvane::test

#include "Murvane/NotesList/MoveToFolderSheet.h"
#include "Murvane/Recordings/FolderNameSheet.h"

#include <QLineEdit>

namespace murvane::test {
namespace {

// The sheet's rows as they are listed, top to bottom: the folders' rows between the one that takes
// the recordings out of their folder and the one that makes a new folder.
QList<QAbstractButton *> rowsOf(const NotesList::MoveToFolderSheet &sheet)
{
    // Rows replaced after a search are removed by deferred deletion, which processEvents() does
    // not carry out here, so these deletions are sent explicitly before the rows are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QAbstractButton *> rows;
    auto *create = sheet.findChild<QAbstractButton *>(QStringLiteral("createFolderRow"));
    // The sheet has no creation row in its empty state. An empty result therefore means that no
    // list is shown, which the test for a model without folders uses.
    if (!create)
        return rows;
    // Goes through the layout and not through the child widgets, because the layout's order is the
    // order on screen, while children are kept in order of creation.
    QLayout *list = create->parentWidget()->layout();
    for (int i = 0; i < list->count(); ++i) {
        // Layout items that hold no widget, such as spacers, give null here and are passed over
        // together with widgets that are not buttons.
        if (auto *row = qobject_cast<QAbstractButton *>(list->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

// The texts a view paints, for a failure's message.
std::string drawnLine(QWidget &view)
{
    return drawnStrings(view).join(QStringLiteral(" | ")).toStdString();
}

// A folder's row has the folder's id as its object name; the two fixed rows are called "noFolder"
// and "createFolderRow".
QStringList rowIds(const NotesList::MoveToFolderSheet &sheet)
{
    QStringList ids;
    for (QAbstractButton *row : rowsOf(sheet))
        ids.append(row->objectName());
    return ids;
}

// One sheet goes through a table of searches and then through clicks, and ends with the empty
// state of a sheet without folders.
TEST_F(RecordingListRenderTest, MoveSheetSearchesFolderNamesAndReportsThePick)
{
    folders.list.append(folder(QStringLiteral("f3"), QStringLiteral("Design")));
    struct Case
    {
        const char *search;
        QStringList ids;
    };
    // Filtering starts at two characters: "s" still lists "R&D", which has no s in it. From there
    // on a match may be anywhere in the name and ignores case, so "DES" finds "Design", while the
    // leading space of " sales" is kept and finds nothing.
    const Case cases[] = {
            {"", {QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")}},
            {"s", {QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3")}}, // one character does not filter
            {"r&", {QStringLiteral("f1")}},
            {"DES", {QStringLiteral("f3")}},
            {" sales", {}}, // not trimmed
    };
    // A pick of nullopt is a real answer, meaning no folder, so it is stored like the ids and not
    // skipped.
    QList<std::optional<QString>> picks;
    int cancels = 0;
    NotesList::MoveToFolderSheet sheet({.folders = &folders,
                                        .allowNoFolder = true,
                                        .onPick = [&](std::optional<QString> id) { picks.append(id); },
                                        .onCancel = [&] { ++cancels; }});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search);
        sheet.searchField()->setText(QString::fromUtf8(c.search));
        // The rows for no folder and for a new folder stay whatever is typed; the search narrows
        // just the rows between them.
        EXPECT_EQ(rowIds(sheet), QStringList{QStringLiteral("noFolder")} + c.ids + QStringList{QStringLiteral("createFolderRow")});
    }
    // The clicks below go by position, so the full list has to be back first.
    sheet.searchField()->clear();
    sheet.resize(420, 480);
    sheet.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(rowsOf(sheet).at(1)->findChild<QLabel *>(QStringLiteral("rowTitle"))->text(), QStringLiteral("R&D"))
            << "shown as typed";
    // With the no-folder row at 0, position 2 is the second folder, "f2". The sheet reports the
    // click and does not close itself, which is why a second row can be clicked right after.
    rowsOf(sheet).at(2)->click();
    rowsOf(sheet).at(0)->click();
    // Rejecting reports the cancel once and adds no pick.
    sheet.reject();
    EXPECT_EQ(picks, (QList<std::optional<QString>>{QStringLiteral("f2"), std::nullopt}));
    EXPECT_EQ(cancels, 1);

    for (bool dark : {false, true}) {
        setDark(dark);
        // The light picture shows the full list, the dark one a search that leaves "Design" alone.
        sheet.searchField()->setText(dark ? QStringLiteral("de") : QString());
        sheet.resize(360, 320);
        // Shown again because the rejection above hid the sheet.
        sheet.show();
        QCoreApplication::processEvents();
        renderWidget(sheet, dark ? QStringLiteral("notes-list-move-sheet-search-dark")
                                 : QStringLiteral("notes-list-move-sheet-light"));
    }
    // Allowing no folder does not bring the row back when there are no folders: the empty state
    // replaces the list as a whole.
    ListFolders none;
    NotesList::MoveToFolderSheet empty({.folders = &none, .allowNoFolder = true});
    EXPECT_TRUE(rowsOf(empty).isEmpty()) << "no folders: the empty state, without the no-folder row";
    ASSERT_TRUE(shownPart<QLabel>(&empty, QStringLiteral("emptyStateTitle")));
    // The expected text comes from the same lookup with the key spelled as the sheet has to ask
    // for it, so the test follows the wording of the translation.
    EXPECT_EQ(shownPart<QLabel>(&empty, QStringLiteral("emptyStateTitle"))->text(),
              NotesList::text(QStringLiteral("folders.empty_listt.folders")));
    EXPECT_EQ(shownPart<QLabel>(&empty, QStringLiteral("emptyStateDescription"))->text(),
              NotesList::text(QStringLiteral("folders.empty_list.description")));
    ASSERT_TRUE(shownPart<QAbstractButton>(&empty, QStringLiteral("emptyStateCreate")));
    // Text keys are dotted names, so a dot in the button would mean that the key itself is
    // displayed because its text was not found.
    EXPECT_FALSE(shownPart<QAbstractButton>(&empty, QStringLiteral("emptyStateCreate"))->text().contains(u'.'))
            << "the create button's key has its text";
    // isVisibleTo() tells whether the field would show along with the sheet, and so works although
    // this sheet has not been shown yet.
    EXPECT_FALSE(empty.searchField()->isVisibleTo(&empty));
    empty.resize(360, 320);
    renderWidget(empty, QStringLiteral("notes-list-move-sheet-empty-light"));
}

// Each folder row: its icon (or a folder), its name, the description (else the count) under it, and the
// count at the end; the no-folder row has neither second line nor count.
TEST_F(RecordingListRenderTest, MoveSheetRowsShowIconNameSecondLineAndCount)
{
    // The first three values go into the folder and the last three are what its row has to show.
    struct Case
    {
        QString id;
        std::optional<QString> icon;
        std::optional<QString> description;
        std::optional<qint64> count;
        QString shownIcon;
        QString secondLine;
        QString trailing;
    };
    // A missing icon becomes the folder sign and a missing count reads as 0 in both places. A
    // description takes over the second line while the number at the end stays, so "Weekly calls"
    // still has its 3. A count of 1 is worded in the singular.
    const QList<Case> cases{
            {QStringLiteral("bare"),
             {},
             {},
             {},
             QStringLiteral("📁"),
             QStringLiteral("0 recordings"),
             QStringLiteral("0")},
            {QStringLiteral("one"),
             QStringLiteral("🎯"),
             {},
             1,
             QStringLiteral("🎯"),
             QStringLiteral("1 recording"),
             QStringLiteral("1")},
            {QStringLiteral("emptyDescription"),
             {},
             QString(),
             7,
             QStringLiteral("📁"),
             QStringLiteral("7 recordings"),
             QStringLiteral("7")},
            {QStringLiteral("described"),
             {},
             QStringLiteral("Weekly calls"),
             3,
             QStringLiteral("📁"),
             QStringLiteral("Weekly calls"),
             QStringLiteral("3")},
    };
    // The fixture's folders are removed so that case i is found in row i + 1, right after the
    // no-folder row.
    folders.list.clear();
    for (const Case &c : cases) {
        Authorized::Folder f = folder(c.id, c.id);
        f.icon = c.icon;
        f.description = c.description;
        f.recordingCount = c.count;
        folders.list.append(f);
    }
    NotesList::MoveToFolderSheet sheet({.folders = &folders, .allowNoFolder = true});
    sheet.resize(420, 480);
    sheet.show();
    QCoreApplication::processEvents();
    const QList<QAbstractButton *> rows = rowsOf(sheet);
    // The two extra rows are the one for no folder and the one for a new folder. Unless this
    // holds, the positions used below are wrong.
    ASSERT_EQ(rows.size(), cases.size() + 2);
    EXPECT_FALSE(rows.first()->findChild<QLabel *>(QStringLiteral("rowSecondLine")));
    EXPECT_FALSE(rows.first()->findChild<QLabel *>(QStringLiteral("rowCount")));
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases.at(i);
        SCOPED_TRACE(c.id.toStdString());
        QAbstractButton *row = rows.at(i + 1);
        // The icon is looked for among all the label texts of the row, while the second line and
        // the count are addressed by their names.
        QStringList texts;
        for (QLabel *label : row->findChildren<QLabel *>())
            texts.append(label->text());
        EXPECT_TRUE(texts.contains(c.shownIcon)) << texts.join(u'|').toStdString();
        // Asserted before use, as a row without a second line would otherwise be read through a
        // null pointer.
        ASSERT_TRUE(row->findChild<QLabel *>(QStringLiteral("rowSecondLine")));
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("rowSecondLine"))->text(), c.secondLine);
        ASSERT_TRUE(row->findChild<QLabel *>(QStringLiteral("rowCount")));
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("rowCount"))->text(), c.trailing);
    }
    renderWidget(sheet, QStringLiteral("notes-list-move-sheet-rows-light"));
}

// A dialog commonly presses its default button on Return. Here that would close the sheet or pick
// a folder while somebody is still typing, so both the search field and the name field are tried.
TEST_F(RecordingListRenderTest, ReturnInTheMoveSheetsFieldsNeitherClosesNorPicks)
{
    QList<std::optional<QString>> picks;
    int cancels = 0;
    NotesList::MoveToFolderSheet sheet({.folders = &folders,
                                        .onPick = [&](std::optional<QString> id) { picks.append(id); },
                                        .onCancel = [&] { ++cancels; }});
    sheet.resize(360, 320);
    sheet.show();
    sheet.activateWindow();
    sheet.searchField()->setFocus();
    // The text leaves "Sales" as the single match, the situation in which Return would most
    // plausibly pick it.
    QTest::keyClicks(sheet.searchField(), QStringLiteral("sa"));
    // Both keys are sent because the main Return key and the keypad's Enter arrive as different
    // key codes.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(sheet.searchField(), key);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.searchField()->text(), QStringLiteral("sa"));

    // Opens the name form inside the same sheet, the second place with a text field.
    shownPart<QAbstractButton>(&sheet, QStringLiteral("createFolderRow"))->click();
    ASSERT_TRUE(sheet.findChild<Recordings::AddFolderSheet *>(QStringLiteral("inlineFolderForm")));
    QTest::keyClicks(sheet.findChild<Recordings::AddFolderSheet *>(QStringLiteral("inlineFolderForm"))->findChild<QLineEdit *>(QStringLiteral("nameField")), QStringLiteral("Board"));
    QTest::keyClick(sheet.findChild<Recordings::AddFolderSheet *>(QStringLiteral("inlineFolderForm"))->findChild<QLineEdit *>(QStringLiteral("nameField")), Qt::Key_Return);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(sheet.isVisible());
    // Return in the name field does not leave the form; the name typed so far stays there for
    // further editing.
    ASSERT_TRUE(sheet.isCreatingInline());
    EXPECT_EQ(sheet.findChild<Recordings::AddFolderSheet *>(QStringLiteral("inlineFolderForm"))->findChild<QLineEdit *>(QStringLiteral("nameField"))->text(), QStringLiteral("Board")) << "the typed name stays";
    // Escape is still the close button.
    QTest::keyClick(sheet.findChild<Recordings::AddFolderSheet *>(QStringLiteral("inlineFolderForm"))->findChild<QLineEdit *>(QStringLiteral("nameField")), Qt::Key_Escape);
    // Escape in the nested form cancels the whole sheet, not just the form, and reports that once.
    EXPECT_EQ(cancels, 1);
}

// Takes one sheet through a creation that is given up, one that succeeds and one that fails. It
// checks that just the successful one leads to a pick.
TEST_F(RecordingListRenderTest, AFolderCreatedInTheMoveSheetIsPickedOnceAfterTheListIsBack)
{
    QList<std::optional<QString>> picks;
    // Notes at the moment of the pick whether the form was still open. Looking afterwards could
    // not tell which of the two came first.
    QList<bool> creatingWhenPicked;
    // Declared empty before it is filled, so that the callback given to the constructor can refer
    // to the sheet.
    std::unique_ptr<NotesList::MoveToFolderSheet> sheet;
    sheet = std::make_unique<NotesList::MoveToFolderSheet>(NotesList::MoveToFolderSheet::Options{
            .folders = &folders, .onPick = [&](std::optional<QString> id) {
                picks.append(id);
                creatingWhenPicked.append(sheet->isCreatingInline());
            }});
    sheet->resize(360, 320);
    sheet->show();
    // A search is left in the field so that the way back from the form can be checked for keeping
    // it.
    sheet->searchField()->setText(QStringLiteral("sa"));
    ASSERT_TRUE(shownPart<QAbstractButton>(sheet.get(), QStringLiteral("createFolderRow")));
    shownPart<QAbstractButton>(sheet.get(), QStringLiteral("createFolderRow"))->click();
    ASSERT_TRUE(sheet->isCreatingInline());
    ASSERT_TRUE(sheet->findChild<Recordings::AddFolderSheet *>(QStringLiteral("inlineFolderForm")));
    // The form replaces the list together with its search field.
    EXPECT_FALSE(sheet->searchField()->isVisibleTo(sheet.get()));
    for (bool dark : {false, true}) {
        setDark(dark);
        QCoreApplication::processEvents();
        renderWidget(*sheet, dark ? QStringLiteral("notes-list-move-sheet-create-dark")
                                  : QStringLiteral("notes-list-move-sheet-create-light"));
    }

    // Cancelling returns to the list with the search as it was.
    sheet->setCreatingInline(false);
    // The field is hidden and not cleared while the form is open, so the list returns under the
    // same search.
    EXPECT_EQ(sheet->searchField()->text(), QStringLiteral("sa"));
    EXPECT_TRUE(picks.isEmpty());

    // Saving a folder picks it once, after the form is gone.
    shownPart<QAbstractButton>(sheet.get(), QStringLiteral("createFolderRow"))->click();
    // The blanks around the name are there to be removed: the model is asked for "Board".
    sheet->findChild<Recordings::AddFolderSheet *>(QStringLiteral("inlineFolderForm"))->findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("  Board  "));
    // Confirming calls the model, which parks the completion. The form therefore still waits until
    // the test answers below.
    sheet->findChild<Recordings::AddFolderSheet *>(QStringLiteral("inlineFolderForm"))->confirm();
    EXPECT_EQ(folders.createdNames, QStringList{QStringLiteral("Board")});
    // Without a parked completion the call below would throw, so the test stops here instead.
    ASSERT_TRUE(folders.pendingCreation);
    Authorized::Folder made = folder(QStringLiteral("f9"), QStringLiteral("Board"));
    // The folder returned is not in the model's list, so the pick has to come from the answer and
    // not from looking the name up.
    folders.pendingCreation(made);
    EXPECT_EQ(picks, QList<std::optional<QString>>{QStringLiteral("f9")});
    // False means that the form was already closed when the pick was reported, so a receiver that
    // closes the sheet finds it back in its list state.
    EXPECT_EQ(creatingWhenPicked, QList<bool>{false});

    // A creation that fails returns to the list and picks nothing.
    shownPart<QAbstractButton>(sheet.get(), QStringLiteral("createFolderRow"))->click();
    sheet->findChild<Recordings::AddFolderSheet *>(QStringLiteral("inlineFolderForm"))->findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Other"));
    sheet->findChild<Recordings::AddFolderSheet *>(QStringLiteral("inlineFolderForm"))->confirm();
    // nullopt is how the model reports a failed creation.
    folders.pendingCreation(std::nullopt);
    EXPECT_FALSE(sheet->isCreatingInline());
    // The count is still the one from the success above: neither giving up nor failing adds a
    // pick.
    EXPECT_EQ(picks.size(), 1);

    // The empty state's button opens the same form.
    ListFolders none;
    NotesList::MoveToFolderSheet empty({.folders = &none});
    // The sheet is not shown and has no callbacks here; opening the form needs neither.
    empty.findChild<QAbstractButton *>(QStringLiteral("emptyStateCreate"))->click();
    EXPECT_TRUE(empty.isCreatingInline());
}

} // namespace
} // namespace murvane::test

#include "Murvane/NotesList/BulkProgressOverlay.h"
#include "MurvaneUI/Controls/SpinningIndicator.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QScopeGuard>

#include <algorithm>

namespace murvane::test {
namespace {

// Holds a run at its first item and switches between card and pill in both palettes, then cancels
// and waits until nothing is left to animate.
TEST_F(RecordingListRenderTest, ProgressCardAndPillFollowTheRun)
{
    NotesList::BulkProgressOverlay overlay(&bulk);
    EXPECT_FALSE(overlay.isVisibleTo(nullptr) && overlay.isVisible());
    std::function<void()> next;
    // The step keeps the continuation and does not answer, so the run stays on its first item for
    // as long as the test needs it.
    ASSERT_TRUE(bulk.start(NotesList::BulkOperationController::Action::remove,
                           {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                           [&](const QString &, std::function<void()> continuation) { next = continuation; }, [] {}));
    // Counting an item does not move the run on. The display reads 1/3 from here to the end, while
    // the first item is still open.
    bulk.advance();
    for (bool dark : {false, true}) {
        setDark(dark);
        // The palette before ended with the pill, so the card is brought back before it is
        // checked.
        bulk.setMinimized(false);
        overlay.show();
        // The overlay stands alone here with no window to place it, so it is given the size it
        // asks for.
        overlay.resize(overlay.sizeHint());
        EXPECT_TRUE(overlay.findChild<QWidget *>(QStringLiteral("bulkProgressCard"))->isVisible());
        EXPECT_FALSE(overlay.findChild<QPushButton *>(QStringLiteral("bulkProgressPill"))->isVisible());
        EXPECT_EQ(overlay.findChild<QLabel *>(QStringLiteral("countLabel"))->text(), QStringLiteral("1/3"));
        // The symbol is read from a property of the button, which is simpler to compare than its
        // drawn picture.
        EXPECT_EQ(overlay.findChild<QPushButton *>(QStringLiteral("hideButton"))->property("symbol").toString(),
                  QStringLiteral("chevron.down"));
        EXPECT_EQ(overlay.findChild<QPushButton *>(QStringLiteral("bulkProgressCancel"))->property("symbol").toString(),
                  QStringLiteral("xmark"));
        const auto spinners = overlay.findChildren<SpinningIndicator *>(QStringLiteral("bulkProgressSpinner"));
        ASSERT_EQ(spinners.size(), 2) << "a spinner in the card and one in the pill";
        // The pill's spinner is running even while the pill is hidden, so it is already turning
        // when the pill comes up.
        EXPECT_TRUE(std::ranges::all_of(spinners, [](const SpinningIndicator *s) { return s->isAnimating(); }));
        EXPECT_TRUE(overlay.findChild<QWidget *>(QStringLiteral("bulkProgressCard"))
                            ->findChild<SpinningIndicator *>()
                            ->isVisible());
        renderWidget(overlay, dark ? QStringLiteral("notes-list-progress-card-dark") : QStringLiteral("notes-list-progress-card-light"));
        overlay.findChild<QPushButton *>(QStringLiteral("hideButton"))->click();
        // The button changes the controller and not just the overlay, so the minimised state
        // belongs to the run.
        EXPECT_TRUE(bulk.isMinimized());
        auto *pill = overlay.findChild<QPushButton *>(QStringLiteral("bulkProgressPill"));
        EXPECT_TRUE(pill->isVisible());
        // The pill keeps the title and the count, in their own fonts.
        auto *pillCount = pill->findChild<QLabel *>(QStringLiteral("pillCountLabel"));
        ASSERT_NE(pillCount, nullptr);
        EXPECT_EQ(pillCount->text(), QStringLiteral("1/3"));
        EXPECT_EQ(pillCount->font().pixelSize(), 10);
        // The label's right edge must lie within the pill; a pill sized from its own button text
        // alone could cut the row off.
        EXPECT_GE(pill->width(), pillCount->geometry().right()) << "the pill is as wide as its row";
        overlay.resize(overlay.sizeHint());
        renderWidget(overlay, dark ? QStringLiteral("notes-list-progress-pill-dark") : QStringLiteral("notes-list-progress-pill-light"));
    }
    overlay.findChild<QPushButton *>(QStringLiteral("bulkProgressPill"))->click();
    EXPECT_FALSE(bulk.isMinimized());
    // The cancel button sets the flag and no more. The run is over once the open item has
    // answered, which happens in the next two steps.
    overlay.findChild<QPushButton *>(QStringLiteral("bulkProgressCancel"))->click();
    EXPECT_TRUE(bulk.isCancelled());
    next();
    scheduler.runPending();
    EXPECT_FALSE(bulk.isInProgress());
    // Once the card has slid away.
    scheduler.advance(NotesList::BulkProgressOverlay::slideDuration + 1.0 / 60);
    // The extra frame in the advance carries the clock past the end of the slide, where the
    // overlay hides itself.
    EXPECT_FALSE(overlay.isVisible());
    // Hidden with the overlay, the spinners ask for no more frames once their turn is over.
    scheduler.advance(1.5);
    // A spinner that went on asking for frames would leave an entry in the scheduler, so an empty
    // queue shows that both have stopped.
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "nothing keeps the clock busy after the run";
}

// The card and the pill each slide in from the overlay's bottom edge, ease-in-out over 0.18 s; with
// reduced motion they stand in place at once.
TEST_F(RecordingListRenderTest, TheCardAndThePillSlideInFromTheBottomEdge)
{
    // The provider is shared by the process, so it is reset however the test ends.
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    NotesList::BulkProgressOverlay overlay(&bulk);
    overlay.resize(300, 120);
    overlay.show();
    // The step ignores its continuation, so the run does not finish and the overlay stays up for
    // both passes.
    ASSERT_TRUE(bulk.start(
            NotesList::BulkOperationController::Action::remove, {QStringLiteral("a"), QStringLiteral("b")},
            [](const QString &, std::function<void()>) {}, [] {}));
    auto *pill = overlay.findChild<QPushButton *>(QStringLiteral("bulkProgressPill"));
    // A second is far longer than the slide, so the position read next is where the card rests. It
    // serves as the reference for both passes.
    scheduler.advance(1);
    const int cardRest = overlay.findChild<QWidget *>(QStringLiteral("bulkProgressCard"))->y();
    // The pass with motion comes first, then the same switches are repeated with reduced motion.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        bulk.setMinimized(true);
        // Read before the clock moves, so this is the place where the pill begins and not a point
        // along its way.
        const int pillStart = pill->y();
        scheduler.advance(NotesList::BulkProgressOverlay::slideDuration / 2);
        const int pillHalfway = pill->y();
        // With the half before it, one and a half durations have passed, so the slide is over
        // whatever the length of its last frame.
        scheduler.advance(NotesList::BulkProgressOverlay::slideDuration);
        const int pillRest = pill->y();
        // The pill's shadow needs room, so at rest its lower edge stays the shadow margin above
        // the overlay's bottom edge.
        EXPECT_EQ(pillRest, overlay.height() - NotesList::BulkProgressOverlay::shadowMargin - pill->height())
                << "at rest in the bottom corner";
        if (reduced) {
            EXPECT_EQ(pillStart, pillRest) << "in place at once";
        } else {
            EXPECT_GE(pillStart, overlay.height() - 1) << "it starts at the bottom edge";
            // y grows downwards: a pill on its way up lies below its resting place and above its
            // start, so halfway has to fall between the two.
            EXPECT_GT(pillHalfway, pillRest);
            EXPECT_LT(pillHalfway, pillStart);
        }
        bulk.setMinimized(false);
        if (!reduced) {
            EXPECT_GT(overlay.findChild<QWidget *>(QStringLiteral("bulkProgressCard"))->y(), cardRest)
                    << "the card comes back from below";
        }
        // The card has to end at the same place as before the switch, in both passes.
        scheduler.advance(NotesList::BulkProgressOverlay::slideDuration * 2);
        EXPECT_EQ(overlay.findChild<QWidget *>(QStringLiteral("bulkProgressCard"))->y(), cardRest);
    }
}

// The card and the pill fade in as they slide up, and the one that goes slides back down to the
// bottom edge fading out, also when the run ends (the overlay stays until it is gone and takes no
// clicks meanwhile); under reduced motion they come and go at once.
TEST_F(RecordingListRenderTest, TheCardAndThePillFadeAsTheyComeAndGo)
{
    // The provider is replaced near the end of this test; the guard resets it for the tests that
    // follow.
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    NotesList::BulkProgressOverlay overlay(&bulk);
    overlay.resize(300, 120);
    overlay.show();
    std::function<void()> next;
    // Starts the same run twice in the test, once with motion and once without. The latest
    // continuation is kept, so the test decides when the open item ends.
    const auto start = [&] {
        return bulk.start(
                NotesList::BulkOperationController::Action::remove, {QStringLiteral("a"), QStringLiteral("b")},
                [&](const QString &, std::function<void()> continuation) { next = continuation; }, [] {});
    };
    // Looked up once, because the same card widget serves both runs; it is hidden and shown, not
    // made anew.
    auto *card = overlay.findChild<QWidget *>(QStringLiteral("bulkProgressCard"));
    const double d = NotesList::BulkProgressOverlay::slideDuration;
    constexpr double frame = 1.0 / 60;
    // A point of the card's fill (inside its padding, clear of the corner), where the card is now.
    const auto cardFill = [&] {
        // The sample point is counted from the card's current position, so it stays on the same
        // spot of the card while the card slides.
        const QImage image = renderedImage(overlay);
        return image.pixelColor(card->x() + 6, card->y() + card->height() / 2);
    };
    // What leaves is a separate widget under its own name, removed by deferred deletion. The
    // deletions are carried out first, so a result of null means that the picture has really gone.
    const auto leaving = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return overlay.findChild<QWidget *>(QStringLiteral("bulkFormLeaving"));
    };
    ASSERT_TRUE(start());
    scheduler.advance(d / 2);
    const QColor comingIn = cardFill();
    renderWidget(overlay, QStringLiteral("notes-list-progress-card-coming"));
    // The second half and one frame more put the clock just past the end, so the colour read next
    // is that of the finished card.
    scheduler.advance(d / 2 + frame);
    const QColor full = cardFill();
    EXPECT_NE(comingIn, full) << "the card should be part-way faded in at half time";
    // The half-way colour must be neither the bare magenta ground nor the finished fill, which
    // leaves a mixture of the two.
    EXPECT_NE(comingIn, QColor(Qt::magenta)) << "the card should be part-way faded in at half time";
    // Magenta has full red, so ground shining through a darker card raises the red value.
    EXPECT_GT(comingIn.red(), full.red()) << "half-way the card should still show the ground through it";

    // Minimised: the card's picture slides down fading while the pill comes.
    bulk.setMinimized(true);
    ASSERT_TRUE(leaving()) << "the card went at once";
    // The card itself is hidden at once and its picture does the sliding, so the pill can take
    // over while the picture is still on its way.
    EXPECT_FALSE(card->isVisible()) << "the real card should give way to its picture";
    scheduler.advance(d / 2);
    EXPECT_TRUE(leaving());
    renderWidget(overlay, QStringLiteral("notes-list-progress-card-leaving"));
    scheduler.advance(d / 2 + frame);
    EXPECT_FALSE(leaving()) << "the card's picture stays after its slide";

    // The run ends: the pill leaves the same way, the overlay with it once it is gone.
    bulk.cancel();
    // A cancelled run still waits for its open item, so the continuation is called, and the
    // scheduler then lets the run come to its end.
    next();
    scheduler.runPending();
    ASSERT_FALSE(bulk.isInProgress());
    // The run is over and the overlay is still visible, so the end of the run and the end of the
    // display are two different moments.
    EXPECT_TRUE(overlay.isVisible()) << "the overlay went before the pill had left";
    EXPECT_TRUE(leaving()) << "the pill went at once";
    // For the length of the slide the overlay lies over the list with nothing left to press, so
    // clicks have to pass through to what is beneath it.
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents)) << "a finished run's overlay takes clicks";
    scheduler.advance(d + frame);
    EXPECT_FALSE(leaving());
    EXPECT_FALSE(overlay.isVisible()) << "the overlay stays after the run";

    // Turned on between two runs, so the second run has reduced motion from its first frame.
    WindowAdditions::setReducedMotionProvider([] { return true; });
    ASSERT_TRUE(start());
    EXPECT_TRUE(overlay.isVisible());
    // The colour equals the finished fill without the clock having moved, so there was no fade at
    // all.
    EXPECT_EQ(cardFill(), full) << "reduced motion shows the card at once";
    bulk.setMinimized(true);
    EXPECT_FALSE(leaving()) << "reduced motion takes the card away at once";
    bulk.cancel();
    next();
    // No time is added after this call, so the overlay has to be hidden in the same step that ends
    // the run.
    scheduler.runPending();
    EXPECT_FALSE(overlay.isVisible()) << "reduced motion takes the overlay away at once";
}

} // namespace
} // namespace murvane::test

#include "Murvane/NotesList/MergeDialog.h"

#include <QCheckBox>

namespace murvane::test {
namespace {

// First a merge that is allowed but deserves both warnings, then one that has become impossible
// while its dialog was open.
TEST_F(RecordingListRenderTest, MergeDialogWarnsAndRefusesWhatCannotBeMerged)
{
    // "t" (9 days ago) and "c" (2 days ago): days apart, English and no language.
    Authorized::RecordingPreview french
            = completedPreview(QStringLiteral("fr"), clock.now().addDays(-1), QStringLiteral("Réunion"));
    french.lang = ApiLang::fr;
    previews.upsert(french);
    // Each entry pairs the merged ids with the choice to delete the sources afterwards.
    QList<std::pair<QStringList, bool>> merges;
    int cancels = 0;
    for (bool dark : {false, true}) {
        setDark(dark);
        // The sources are handed over from oldest to newest: nine days, two days and one day old.
        // That gives pauses of about seven days and one day, far above the hour that counts as
        // large.
        NotesList::MergeDialog dialog({.sources = {previews.item(QStringLiteral("t")), previews.item(QStringLiteral("c")),
                                                   previews.item(QStringLiteral("fr"))},
                                       .onMerge = [&](const QStringList &ids, bool del) { merges.append({ids, del}); },
                                       .onCancel = [&] { ++cancels; }});
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.findChild<QLabel *>(QStringLiteral("largeGapWarning"))->isVisible());
        // The first source has no language and is left out; the warning comes from English against
        // French.
        EXPECT_TRUE(dialog.findChild<QLabel *>(QStringLiteral("languageWarning"))->isVisible());
        // A line stands between neighbours, so three sources give two.
        EXPECT_EQ(dialog.findChildren<QLabel *>(QStringLiteral("gapLine")).size(), 2);
        renderWidget(dialog, dark ? QStringLiteral("notes-list-merge-dark") : QStringLiteral("notes-list-merge-light"));
        // Ticked before merging, so the flag in the callback has to come from the box and not from
        // a default.
        dialog.deleteSources()->setChecked(true);
        EXPECT_TRUE(dialog.runMerge());
        // The merge did not report a cancel; this rejection does, which makes one cancel for each
        // palette.
        dialog.reject();
    }
    ASSERT_EQ(merges.size(), 2);
    EXPECT_EQ(merges.first().first, (QStringList{QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("fr")}));
    EXPECT_TRUE(merges.first().second);
    EXPECT_EQ(cancels, 2);

    // A transcript still being made: the merge is refused and the dialog stays.
    NotesList::MergeDialog refused({.sources = {previews.item(QStringLiteral("a")), previews.item(QStringLiteral("m"))},
                                    .onMerge = [&](const QStringList &ids, bool del) { merges.append({ids, del}); }});
    Authorized::RecordingPreview inFlight
            = completedPreview(QStringLiteral("a"), clock.now().addSecs(-600), QStringLiteral("Design review"));
    // The change arrives after the dialog was made from the earlier state, so a refusal shows that
    // the sources are checked when the merge is run and not just on opening.
    inFlight.progress.transcript.status = Status::inFlight;
    inFlight.version = 2;
    previews.upsert(inFlight);
    EXPECT_FALSE(refused.runMerge());
    // The count still stands at the two merges from above: a refused merge does not reach the
    // callback.
    EXPECT_EQ(merges.size(), 2);
}

} // namespace
} // namespace murvane::test

#include "Murvane/NotesList/JoinFromEventBanner.h"
#include "Murvane/NotesList/CalendarBanner.h"
#include "Murvane/Calendar/CalendarService.h"
#include "Murvane/Calendar/CalendarQuery.h"
#include "Murvane/Calendar/HelperCalendar.h"
#include "MurvaneAnalytics/MeetingLinks.h"
#include "MurvaneNavigation/Router.h"

namespace murvane::test {
namespace {

// Two rules without any widget: which event the banner offers, and how the time until its start is
// worded. Both take now as an argument.
TEST(JoinBannerRules, ChoiceAndTimeText)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    // The id serves as the title too, and negative seconds give a meeting that has already
    // started.
    auto at = [&](qint64 seconds, const char *id) {
        return NotesList::UpcomingEvent{QString::fromUtf8(id), QString::fromUtf8(id), now.addSecs(seconds), true};
    };
    struct Case
    {
        const char *name;
        QList<NotesList::UpcomingEvent> events;
        std::optional<QString> chosen;
    };
    // An event qualifies when it starts after now and less than 30 minutes ahead: 1799 s is in,
    // 1800 s is out, and a start at this very second is out as well. Among several the earliest
    // wins, even when it is listed second, and equal starts leave the first one in front.
    const Case cases[] = {
            {"none", {}, std::nullopt},
            {"started already", {at(0, "now"), at(-60, "past")}, std::nullopt},
            {"29:59 ahead", {at(1799, "soon")}, QStringLiteral("soon")},
            {"30:00 ahead", {at(1800, "late")}, std::nullopt},
            {"earliest wins", {at(900, "b"), at(300, "a")}, QStringLiteral("a")},
            {"equal starts keep their order", {at(300, "first"), at(300, "second")}, QStringLiteral("first")},
    };
    for (const Case &c : cases) {
        const std::optional<NotesList::UpcomingEvent> chosen = NotesList::upcomingEvent(c.events, now);
        // Comparing optional ids lets one line cover both outcomes, an event and none.
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->eventIdentifier) : std::nullopt, c.chosen) << c.name;
    }
    // The reminder's count: minutes rounded up, "Starting now" once the meeting has begun (the list
    // said "Starting now" while the reminder beside it said "Starting in 1 min").
    EXPECT_EQ(NotesList::startsInText(now.addSecs(1799), now), QStringLiteral("In 30 min"));
    // Two full minutes stay two, 119 s round up to two and 30 s to one, so the text does not reach
    // zero before the start itself, where the wording changes.
    EXPECT_EQ(NotesList::startsInText(now.addSecs(120), now), QStringLiteral("In 2 min"));
    EXPECT_EQ(NotesList::startsInText(now.addSecs(119), now), QStringLiteral("In 2 min"));
    EXPECT_EQ(NotesList::startsInText(now.addSecs(30), now), QStringLiteral("In 1 min"));
    EXPECT_EQ(NotesList::startsInText(now, now), QStringLiteral("Starting now"));
}

// One banner is given two events in turn, one with a conference and one without, and a click has
// to take a different callback for each.
TEST_F(RecordingListRenderTest, BannerJoinsAndRecordsInProcessOrShowsTheCalendar)
{
    QStringList joined;
    QStringList shown;
    NotesList::JoinFromEventBanner banner(
            {.joinAndRecord = [&](const NotesList::UpcomingEvent &e) { joined.append(e.eventIdentifier); },
             .showInCalendar = [&](const NotesList::UpcomingEvent &e) { shown.append(e.eventIdentifier); }});
    const QDateTime now = clock.now();
    for (bool dark : {false, true}) {
        setDark(dark);
        // The title has markup and an ampersand, so the picture shows whether it is drawn as
        // typed.
        banner.setEvent(NotesList::UpcomingEvent{QStringLiteral("e1"), QStringLiteral("<b>Board</b> & review"),
                                                 now.addSecs(600), true},
                        now);
        // The width is that of a narrow list, and the height is what the banner asks for with this
        // event.
        banner.resize(340, banner.sizeHint().height());
        renderWidget(banner, dark ? QStringLiteral("notes-list-banner-dark") : QStringLiteral("notes-list-banner-light"));
    }
    // 600 seconds ahead gives ten minutes; the banner was last set with the same now.
    EXPECT_TRUE(drawnStrings(banner).contains(QStringLiteral("In 10 min"))) << drawnLine(banner);
    banner.click();
    // The last field says that there is no conference to join, so the click leads to the calendar.
    // It also shows that a new event replaces the old one for clicks.
    banner.setEvent(NotesList::UpcomingEvent{QStringLiteral("e2"), QStringLiteral("Lunch"), now.addSecs(60), false}, now);
    banner.click();
    EXPECT_EQ(joined, QStringList{QStringLiteral("e1")});
    EXPECT_EQ(shown, QStringList{QStringLiteral("e2")});
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

// The banner's events come from the calendar service (each occurrence once, with its meeting
// links), and joining records in this process before the meeting opens.
TEST_F(RecordingListRenderTest, TheCalendarsNextMeetingIsJoinedWithItsRecordingStartedHere)
{
    // The service is filled by hand below, so no real calendar is read.
    CalendarService service(CalendarService::Options{});
    HelperCalendarEvent zoom;
    zoom.eventIdentifier = QStringLiteral("z1");
    zoom.title = QStringLiteral("Planning");
    zoom.start = clock.now().addSecs(20 * 60);
    zoom.end = zoom.start.addSecs(1800);
    // The link sits in the event's own address field. It is what makes this event one with a
    // conference, while the lunch has none.
    zoom.url = QUrl(QStringLiteral("https://zoom.us/j/123"));
    HelperCalendarEvent lunch;
    lunch.eventIdentifier = QStringLiteral("l1");
    lunch.title = QStringLiteral("Lunch");
    lunch.start = clock.now().addSecs(40 * 60);
    lunch.end = lunch.start.addSecs(1800);
    service.eventsOfToday().setValue(QList<HelperCalendarEvent>{zoom, lunch});
    // The meeting is in both of the service's lists, today and the coming month, and still may
    // appear just once among the three entries.
    service.eventsOfNextMonth().setValue(QList<HelperCalendarEvent>{zoom});
    const QList<NotesList::UpcomingEvent> events = NotesList::upcomingCalendarEvents(service);
    ASSERT_EQ(events.size(), 2) << "one entry per occurrence";
    EXPECT_TRUE(events.at(0).hasConference);
    EXPECT_FALSE(events.at(1).hasConference);

    QList<QUrl> started;
    // Replaces the starter for the whole process with one that notes the link. It says that
    // nothing is being recorded, so the join goes on to ask for a start.
    MeetingLinks::installRecordingStarter({.isRecording = [] { return false; },
                                           .start = [&](const QUrl &link) {
                                               started.append(link);
                                               return true;
                                           }});
    NotesList::joinEventAndRecord(events.at(0));
    ASSERT_EQ(started.size(), 1);
    // The recording is asked for through a link whose host names the action, handed to the starter
    // in this process and not opened by the system.
    EXPECT_EQ(started.first().host(), QStringLiteral("toggle_recording"));
    EXPECT_TRUE(workspace.opened().isEmpty()) << "the meeting opens after the recording was asked for";
    // The meeting is opened by a later step of the scheduler. Half a second on the test clock is
    // enough for it.
    scheduler.advance(0.5);
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened().first().url.host(), QStringLiteral("zoom.us"));
    // The event's name has to match letter for letter, so it is spelled here as the code sends it.
    const QList<QVariantMap> joined = eventsNamed(QStringLiteral("app_celendar"));
    ASSERT_EQ(joined.size(), 1);
    EXPECT_EQ(joined.first().value(QStringLiteral("meta.info")), QStringLiteral("Join From Event Banner"));
    // The starter refers to a local list of this test, so it has to be removed before that list
    // goes away.
    MeetingLinks::removeRecordingStarter();

    Router router;
    NotesList::showEventInCalendar(router, events.at(1));
    EXPECT_EQ(router.selectedSidebarSection(), SidebarSection::calendar);
}

// One meeting 20 minutes ahead is watched until it starts, while the clock moves on and the window
// becomes active.
TEST_F(RecordingListRenderTest, TheListOffersTheNextMeetingAndLooksAgainEachMinute)
{
    const QDateTime meeting = clock.now().addSecs(20 * 60);
    RecordingListView::Options options;
    options.viewModel = vm.get();
    // The callback returns the same meeting whenever it is asked; deciding whether it is still
    // worth offering is left to the view.
    options.upcomingEvents = [&] {
        return QList<NotesList::UpcomingEvent>{{QStringLiteral("e"), QStringLiteral("Sync"), meeting, true}};
    };
    bool active = false;
    // Captured by reference, so the test can change the window's state while the view is running.
    options.isWindowActive = [&] { return active; };
    RecordingListView view(std::move(options));
    view.resize(340, 600);
    view.show();
    auto *banner = view.findChild<NotesList::JoinFromEventBanner *>(QStringLiteral("joinFromEventBanner"));
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->event());
    EXPECT_TRUE(drawnStrings(*banner).contains(QStringLiteral("In 20 min"))) << drawnLine(*banner);
    // In an inactive window the minute passes without the banner being redone.
    scheduler.advance(60);
    EXPECT_TRUE(drawnStrings(*banner).contains(QStringLiteral("In 20 min"))) << drawnLine(*banner);
    active = true;
    scheduler.advance(60);
    // Two minutes have passed in all, so the text jumps from 20 to 18. The minute skipped while
    // inactive is not shown late; the time is worked out from now.
    EXPECT_TRUE(drawnStrings(*banner).contains(QStringLiteral("In 18 min"))) << drawnLine(*banner);
    scheduler.advance(60 * 17);
    // 2 and 17 minutes make 19 of the 20, which leaves one.
    EXPECT_TRUE(drawnStrings(*banner).contains(QStringLiteral("In 1 min"))) << drawnLine(*banner);
    scheduler.advance(60);
    // At the full 20 minutes the start equals now, and a meeting that has begun is no longer
    // chosen, so the banner has no event.
    EXPECT_FALSE(banner->event()) << "started: no longer offered";
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

// A list selects its first recording by itself when the router has none. The table covers both
// starting points, and the steps after it show that this happens once.
TEST_F(RecordingListRenderTest, TheFirstRecordingIsSelectedOncePerVisitUnlessOneIsOpen)
{
    struct Case
    {
        const char *name;
        std::optional<QString> open;
        std::optional<QString> expected;
    };
    // "a" is the newest recording and so the first row. With "t" already open, the list leaves the
    // choice alone although it is further down.
    const Case cases[] = {
            {"nothing open", std::nullopt, QStringLiteral("a")},
            {"one open already", QStringLiteral("t"), QStringLiteral("t")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Router router;
        if (c.open)
            router.selectRecording(*c.open, false);
        RecordingListView::Options options;
        options.viewModel = vm.get();
        options.router = &router;
        // The view is not shown: making it with a filled view model is enough for the first
        // selection.
        RecordingListView view(std::move(options));
        EXPECT_EQ(router.selectedRecordingId(), c.expected);
        // A later change of the first row selects nothing again on this visit.
        router.selectRecording(QStringLiteral("m"), false);
        // Groups the recordings again, as new data would, which gives the view an occasion to
        // select its first row once more.
        vm->updateWindowedGroupedRecordings();
        EXPECT_EQ(router.selectedRecordingId(), QStringLiteral("m"));
    }
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

// The events are checked right after real clicks on the controls, so the link from control to
// event is covered too.
TEST_F(RecordingListRenderTest, ChipsAndImportRecordTheirEvents)
{
    int imports = 0;
    RecordingListView::Options options;
    options.viewModel = vm.get();
    options.openImport = [&] { ++imports; };
    RecordingListView view(std::move(options));
    view.chip(ListFilter::thisWeek)->click();
    // The filter does not change with this click, so the event belongs to the click and not to the
    // change.
    view.chip(ListFilter::thisWeek)->click(); // the same chip again still counts
    const QList<QVariantMap> navigation = eventsNamed(QStringLiteral("app_navigation"));
    ASSERT_EQ(navigation.size(), 2);
    // The metadata joins "filter_" with the raw value of the filter, space included.
    EXPECT_EQ(navigation.first().value(QStringLiteral("metadata")).toString(), QStringLiteral("filter_This Week"));
    EXPECT_EQ(navigation.first().value(QStringLiteral("meta.info")).toString(), QStringLiteral("Filter Recordings"));
    // The import's event names the microphone in use, as every import event does.
    struct Microphone final : AnalyticsEnvironment
    {
        std::optional<QString> selectedMicrophoneName() const override { return QStringLiteral("USB Desk Mic"); }
    } microphone;
    // Installed after the chips were clicked; just the import event below is checked for the
    // microphone. The guard clears the pointer before the local object goes.
    AnalyticsEnvironment::setShared(&microphone);
    const auto restore = qScopeGuard([] { AnalyticsEnvironment::setShared(nullptr); });
    view.findChild<QToolButton *>(QStringLiteral("importButton"))->click();
    // The click does both things: it calls the opener once and records one event.
    EXPECT_EQ(imports, 1);
    const QList<QVariantMap> recording = eventsNamed(QStringLiteral("app_recording"));
    ASSERT_EQ(recording.size(), 1);
    EXPECT_EQ(recording.first().value(QStringLiteral("meta.info")).toString(), QStringLiteral("Open Import Sheet"));
    EXPECT_EQ(recording.first().value(QStringLiteral("microphone_name")).toString(), QStringLiteral("USB Desk Mic"));
}

// The refresh arrow turns while the list loads and eases back upright when the answer is in.
TEST_F(RecordingListRenderTest, TheRefreshArrowTurnsWhileTheListLoads)
{
    // Keeps the server's answer back until release(), which gives the test a loading state that
    // lasts as long as it needs.
    auto hold = std::make_shared<HttpHold>();
    // Registered again for the path that the fixture answers at once, so that this reply is used
    // from here on.
    server.on("GET", QStringLiteral("/api/recording/preview"), HttpReply::json(200, R"({"data":[]})").heldBy(hold));
    RecordingListView::Options options;
    options.viewModel = vm.get();
    RecordingListView view(std::move(options));
    view.resize(640, 480);
    view.show();
    RefreshArrowButton *arrow = view.findChild<RefreshArrowButton *>(QStringLiteral("refreshButton"));
    ASSERT_NE(arrow, nullptr);
    // Showing the list does not start a load by itself here, so the turning below comes from the
    // click.
    EXPECT_FALSE(arrow->isSpinning());
    arrow->click();
    // The request goes through a real local server, so this waits in real time for up to 5000 ms.
    // The arrow's turning follows the test clock instead.
    ASSERT_TRUE(test::waitUntil([&] { return vm->isLoading(); }, 5000));
    EXPECT_TRUE(arrow->isSpinning());
    // While a load is running the button takes no clicks, so a second request cannot be started
    // with it.
    EXPECT_FALSE(arrow->isEnabled());
    scheduler.advance(RefreshArrowButton::turnDuration / 8);
    // An eighth of the turn's duration is an eighth of 360 degrees, which is 45.
    EXPECT_NEAR(arrow->angle(), 45, 0.5) << "the arrow does not turn on the clock";
    renderWidget(view, QStringLiteral("notes-list-refreshing"));
    hold->release();
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 5000));
    EXPECT_FALSE(arrow->isSpinning());
    EXPECT_TRUE(arrow->isEnabled());
    // The arrow stops spinning at once but still eases upright, so the rest duration and one frame
    // have to pass before the angle is exactly 0.
    scheduler.advance(RefreshArrowButton::restDuration + 1.0 / 60);
    EXPECT_EQ(arrow->angle(), 0) << "the arrow stays at " << arrow->angle() << " once the list is in";
}

// The arrow turns once every 0.8 s on the clock, round and round, eases back upright over 0.35 s,
// and turns on from where it stands when loading starts again on its way back. Under reduced motion
// it stays upright.
TEST_F(RecordingListRenderTest, TheRefreshArrowTurnsOnTheClockAndStaysUprightUnderReducedMotion)
{
    // Added after an ease, so that its last step has been taken before an exact angle is expected.
    constexpr double frame = 1.0 / 60; // the ease steps at sixty frames a second
    const double turn = RefreshArrowButton::turnDuration;
    const double rest = RefreshArrowButton::restDuration;
    RefreshArrowButton arrow;
    arrow.resize(64, 64);
    QFont big = arrow.font();
    // A large sign makes the turned and the upright picture differ by more than a few pixels.
    big.setPixelSize(40);
    arrow.setFont(big);
    arrow.show();
    arrow.setSpinning(true);
    EXPECT_NEAR(arrow.angle(), 0, 0.5) << "the turn starts upright";
    // A quarter of 0.8 s is 0.2 s, hence 90 degrees. The steps add up from here: 0.6 s gives 270,
    // and 1.0 s gives 450, which is 90 again after one whole turn.
    scheduler.advance(turn / 4);
    EXPECT_NEAR(arrow.angle(), 90, 0.5) << "a quarter turn a fifth of a second in";
    const QImage quarter = renderWidget(arrow, QStringLiteral("notes-list-refresh-arrow-quarter-turn"));
    scheduler.advance(turn / 2);
    EXPECT_NEAR(arrow.angle(), 270, 0.5) << "three quarters at 0.6 s, at an even pace";
    scheduler.advance(turn / 2);
    EXPECT_NEAR(arrow.angle(), 90, 0.5) << "past a whole turn it goes round again";

    arrow.setSpinning(false);
    EXPECT_NEAR(arrow.angle(), 90, 0.5) << "the way back starts where the arrow stood";
    scheduler.advance(rest / 2);
    // Half of the way back from 90 would be about 45. The wide limits leave room for the shape of
    // the ease and still rule out an arrow that stands still or jumps.
    EXPECT_GT(arrow.angle(), 20) << "half-way back: still turned";
    EXPECT_LT(arrow.angle(), 70) << "half-way back: well on the way";
    const double partWay = arrow.angle();
    // Spinning starts again in the middle of the way back, where a turn that began at 0 would be
    // seen as a jump.
    arrow.setSpinning(true);
    EXPECT_NEAR(arrow.angle(), partWay, 0.5) << "loading again turns on from where the arrow stands";
    // Stopped at once, so this way back begins at the part-way angle and again has to end upright.
    arrow.setSpinning(false);
    scheduler.advance(rest + frame);
    EXPECT_EQ(arrow.angle(), 0) << "upright once the ease is over";
    const QImage upright = renderWidget(arrow, QStringLiteral("notes-list-refresh-arrow-upright"));
    // The angle alone could be right while the painting ignores it, so the two pictures are
    // compared as well.
    EXPECT_NE(quarter, upright) << "the turned arrow is drawn turned";

    WindowAdditions::setReducedMotionProvider([] { return true; });
    // Placed right after the change, so the provider is reset even if a later check ends the test.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    arrow.setSpinning(true);
    scheduler.advance(turn / 4);
    EXPECT_EQ(arrow.angle(), 0) << "under reduced motion the arrow does not turn";
    arrow.setSpinning(false);
    // No time passes between stopping and this check, since an arrow that did not turn needs no
    // way back.
    EXPECT_EQ(arrow.angle(), 0) << "and has nothing to ease back";
}

// Each switch of the view-mode button is one event naming the new mode; a section with one mode
// shows no button.
TEST_F(RecordingListRenderTest, TheViewModeButtonRecordsEachSwitch)
{
    Router router;
    router.setSelectedSidebarSection(SidebarSection::notes);
    // Starts from a known mode, so the order of the three clicks is fixed whatever mode was stored
    // before.
    router.setViewMode(NotesViewMode::list);
    RecordingListView::Options options;
    options.viewModel = vm.get();
    options.router = &router;
    RecordingListView view(std::move(options));
    auto *button = view.findChild<QToolButton *>(QStringLiteral("notesViewModeCycle"));
    ASSERT_NE(button, nullptr);
    QStringList seen;
    // Three clicks go once round and end at the mode they began with, so each of the switches is
    // seen once.
    for (int click = 0; click < 3; ++click) {
        button->click();
        seen.append(rawValue(router.effectiveViewMode()));
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("tiles"), QStringLiteral("timeline"), QStringLiteral("list")}));
    const QList<QVariantMap> switches = eventsNamed(QStringLiteral("app_navigation"));
    ASSERT_EQ(switches.size(), 3);
    QStringList metadata;
    // Just the metadata differs between the three events; the other fields have to be the same
    // each time.
    for (const QVariantMap &event : switches) {
        EXPECT_EQ(event.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Switch View Mode"));
        EXPECT_EQ(event.value(QStringLiteral("meta.introduced_in")).toString(), QStringLiteral("3.5.0"));
        EXPECT_EQ(event.value(QStringLiteral("screen")).toString(), QStringLiteral("recordings"));
        EXPECT_EQ(event.value(QStringLiteral("action")).toString(), QStringLiteral("select"));
        metadata.append(event.value(QStringLiteral("metadata")).toString());
    }
    EXPECT_EQ(metadata, (QStringList{QStringLiteral("notes.tiles"), QStringLiteral("notes.timeline"),
                                     QStringLiteral("notes.list")}));
    // The button follows the screen's title, the select, refresh and import buttons sit at the far end.
    view.resize(640, 480);
    view.show();
    QCoreApplication::processEvents();
    // The title is found by its text, looked up under the same key as in the view.
    QLabel *title = nullptr;
    for (QLabel *label : view.findChildren<QLabel *>())
        if (label->text() == NotesList::text(QStringLiteral("app.sidebar.tab.notes.short")))
            title = label;
    ASSERT_NE(title, nullptr);
    // Both points are mapped into the view's coordinates first, because the title and the button
    // may have different parents. The gap runs from the title's right edge to the button's left
    // edge.
    const int gap = button->mapTo(&view, QPoint(0, 0)).x() - title->mapTo(&view, QPoint(title->width(), 0)).x();
    EXPECT_LE(gap, 16) << "the view-mode button sits " << gap << " px after the title";
    // The view is 640 wide, so anything beyond 500 lies at the far end of the toolbar.
    EXPECT_GT(view.findChild<QToolButton *>(QStringLiteral("importButton"))->mapTo(&view, QPoint(0, 0)).x(), 500);
    renderWidget(view, QStringLiteral("notes-list-toolbar"));
    router.setSelectedSidebarSection(SidebarSection::home);
    // isHidden() is asked because it tells whether the button itself was hidden, apart from the
    // state of its parents.
    EXPECT_TRUE(button->isHidden());
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

// Tiles and timeline have no detail beside them: a click on a recording there opens it full screen
// (the list mode only selects it, beside the list).
TEST_F(RecordingListRenderTest, AClickOnATileOrATimelineRowOpensTheRecordingFullScreen)
{
    for (const NotesViewMode mode : {NotesViewMode::tiles, NotesViewMode::timeline}) {
        // The number of events is checked below for one mode at a time, so those of the mode
        // before are dropped.
        analytics->events.clear();
        Router router;
        router.setSelectedSidebarSection(SidebarSection::notes);
        router.setViewMode(mode);
        RecordingListView::Options options;
        options.viewModel = vm.get();
        options.router = &router;
        RecordingListView view(std::move(options));
        view.resize(1000, 720);
        view.show();
        QCoreApplication::processEvents();
        // The list has selected its first recording on opening. Clearing that returns the router
        // to browsing, so that what follows is the work of the click.
        router.clearSelection();
        ASSERT_EQ(router.presentation(), NotesPresentation::browse);
        // The two widgets have different classes, so both are cast to the shared base to give the
        // expression one type.
        QAbstractScrollArea *area = mode == NotesViewMode::tiles
                ? static_cast<QAbstractScrollArea *>(view.findChild<Tiles::TileGrid *>())
                : static_cast<QAbstractScrollArea *>(view.findChild<Tiles::TimelineRail *>());
        ASSERT_NE(area, nullptr) << rawValue(mode).toStdString();
        // The layout needs a moment. Searching for a recording in a viewport without height would
        // find nothing.
        ASSERT_TRUE(waitFor([&] { return area->isVisible() && area->viewport()->height() > 100; }));
        // The middle of the first recording drawn, away from its star.
        std::optional<QPoint> at;
        // Searches downwards in steps of 2 px, a quarter of the width in, until a recording is
        // hit. This avoids fixed positions, which headings and spacing would upset.
        for (int y = 0; y < area->viewport()->height() && !at; y += 2) {
            const QPoint point(area->viewport()->width() / 4, y);
            const bool onOne = mode == NotesViewMode::tiles
                    ? static_cast<Tiles::TileGrid *>(area)->tileAt(point).has_value()
                    : static_cast<Tiles::TimelineRail *>(area)->rowAt(point).has_value();
            // The first hit is the recording's upper edge, so the click goes 16 px further down,
            // well inside it.
            if (onOne)
                at = point + QPoint(0, 16);
        }
        ASSERT_TRUE(at.has_value()) << rawValue(mode).toStdString();
        // A scroll area takes its mouse events on the viewport, so the click is sent there and not
        // to the area itself.
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, *at);
        ASSERT_TRUE(router.selectedRecordingId().has_value()) << rawValue(mode).toStdString();
        // Selecting alone would leave the router browsing; the presentation has to change to the
        // detail as well.
        EXPECT_EQ(router.presentation(), NotesPresentation::detail) << rawValue(mode).toStdString();
        const QList<QVariantMap> opened = eventsNamed(QStringLiteral("app_recording"));
        ASSERT_EQ(opened.size(), 1) << rawValue(mode).toStdString();
        EXPECT_EQ(opened.first().value(QStringLiteral("meta.info")).toString(), QStringLiteral("Select Recording"));
        EXPECT_EQ(opened.first().value(QStringLiteral("meta.introduced_in")).toString(), QStringLiteral("3.4.0"));
        // The event has to name the recording that the router selected, not just some recording.
        EXPECT_EQ(opened.first().value(QStringLiteral("recording_id")).toString(), *router.selectedRecordingId());
    }
}

} // namespace
} // namespace murvane::test

namespace murvane::test {
namespace {

// The first page fails and nothing is cached: the list says so in place of staying blank (a toast
// alone is gone a few seconds later).
TEST_F(RecordingListRenderTest, AFailedFirstPageSaysSoInTheEmptyList)
{
    // Replaces the fixture's empty page with a server error on the same path.
    server.on("GET", QStringLiteral("/api/recording/preview"), HttpReply::json(500, R"({"error":"boom"})"));
    // The fixture's list has five previews and would never look empty, so this test has a list and
    // a view model of its own.
    Recordings::List<Recordings::Preview> nothing;
    Recordings::ViewModel failing(Recordings::ViewModel::Options{.api = &client, .previews = &nothing});
    RecordingListView::Options options;
    options.viewModel = &failing;
    RecordingListView view(std::move(options));
    view.resize(340, 520);
    view.show();
    bool done = false;
    failing.fetchRecordingsIfNeeded(false, [&] { done = true; });
    // Both the completion and the stored error are waited for, as the text in the list depends on
    // the error.
    ASSERT_TRUE(waitFor([&] { return done && failing.loadingRecordingsError().has_value(); }));
    QCoreApplication::processEvents();
    auto *empty = view.findChild<QLabel *>(QStringLiteral("recordingListEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), NotesList::text(QStringLiteral("recordings.load_failed")));
    // If the text were missing, the lookup could hand back the key on both sides of the comparison
    // above. This check makes sure that real words are shown.
    EXPECT_NE(empty->text(), QStringLiteral("recordings.load_failed"));
    renderWidget(view, QStringLiteral("notes-list-first-page-failed"));
}

} // namespace
} // namespace murvane::test
