// How the folder, template and recap lists, their cards and the folder form look, rendered
// offscreen in light and dark under the build folder ("rendered/library-*.png"); and that the card
// list paints only the cards on screen.
#include "../Support/TextContrast.h"
#include "LibraryViewsTestSupport.h"

#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/LibraryViews/FolderEditForm.h"
#include "Murvane/LibraryViews/FolderListView.h"
#include "Murvane/LibraryViews/LibraryCardColumn.h"
#include "Murvane/LibraryViews/RecapListView.h"
#include "Murvane/LibraryViews/TemplateListView.h"
#include "Murvane/Recordings/RecapViewModel.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/Tiles/TileGrid.h"

namespace murvane::test::library_lists_render_tests {

using namespace murvane::LibraryViews;

// Renders the folder, template and recap lists from canned backend answers and saves a picture of
// each state, then counts the cards one paint touches. The fixture registers the answers before a
// model exists, so the models built over the client find them waiting. The first test fills its
// three models once and then walks fresh views through their modes in light and dark. Models and
// router outlive the single views, so what one step leaves in them, a draft or a selection, has to
// be undone before the next pass. The second test needs no backend data: it feeds a bare card
// column through callbacks.
class LibraryRenderTest : public LibraryViewsTest
{
protected:
    LibraryRenderTest()
    {
        // Each folder strains the card differently: markup, an ampersand and an icon in the first,
        // a recording count in the second, an overlong name in the third. The ampersand and the
        // tags should appear literally in the picture.
        QJsonObject described = libraryFolderJson("f1", "Customer calls & R&D");
        described.insert("description", "every customer call, <b>not bold</b>");
        described.insert("icon", QString::fromUtf8("\xF0\x9F\x92\xBC"));
        QJsonObject counted = libraryFolderJson("f2", "Hiring");
        counted.insert("recordingCount", 12);
        QJsonObject plain = libraryFolderJson("f3", "A folder with a very long name that does not fit on one line of the card");
        server.on("GET", "/api/folder", HttpReply::json(200, libraryList({described, counted, plain})));
        // The three templates cover a card with five tags and a long context, one with neither,
        // and one with a single tag and events.
        server.on("GET", "/api/template",
                  HttpReply::json(200, libraryList({templateObject("t1", "Weekly sync", "weekly_meeting", {"team", "sync", "status", "q3", "extra"},
                                                                   "Summarise decisions, owners and dates for the weekly status meeting of the team, in "
                                                                   "short bullet points, and list the open risks at the end."),
                                                    templateObject("t2", "Retro", "retro", {}, ""),
                                                    templateObject("t3", "Board update", "board_meeting", {"board"}, "Numbers first.", true)})));
        // The first recap has a preview and four tags, the second has neither, so both card shapes
        // appear in one picture. Both carry an empty recordings array.
        server.on("GET", "/api/recap",
                  HttpReply::json(200, libraryList({recapObject("r1", "weekly", "2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z",
                                                                "Launch prep, hiring and the budget review took most of the week.",
                                                                {"launch", "hiring", "budget", "extra"}),
                                                    recapObject("r2", "monthly", "2026-02-01T00:00:00Z", "2026-03-01T00:00:00Z",
                                                                std::nullopt, {})})));
    }

    // The id also picks the engine: "t2" gets a different one from the rest, so one picture shows
    // two engine badges. The event ids are left out unless asked for.
    static QJsonObject templateObject(const QString &id, const QString &name, const QString &kind, const QStringList &tags,
                                      const QString &context, bool events = false)
    {
        QJsonObject object{{"id", id},
                           {"name", name},
                           {"time", "2026-03-01T09:00:00Z"},
                           {"kind", kind},
                           {"tags", QJsonArray::fromStringList(tags)},
                           {"context", context},
                           {"engine", id == "t2" ? "claude" : "openai"}};
        if (events)
            object.insert("eventIds", QJsonArray{"e1", "e2"});
        return object;
    }

    // A missing preview or an empty tag list leaves its key out of the object, which is how the
    // absent case reaches the parser.
    static QJsonObject recapObject(const QString &id, const QString &kind, const QString &from, const QString &to,
                                   std::optional<QString> preview, const QStringList &tags)
    {
        QJsonObject object{{"id", id}, {"title", QString("Recap of " + id)}, {"from", from}, {"to", to}, {"kind", kind},
                           {"recordings", QJsonArray()}};
        if (preview)
            object.insert("preview", *preview);
        if (!tags.isEmpty())
            object.insert("tags", QJsonArray::fromStringList(tags));
        return object;
    }

    // Works for a model with templates(). It waits for the exact count, so an answer with fewer or
    // more entries does not pass.
    template<typename Model>
    bool loaded(Model &model, qsizetype count)
    {
        return waitFor([&] { return model.templates().size() == count; });
    }
};

TEST_F(LibraryRenderTest, EveryListLightAndDark)
{
    FoldersViewModelImpl folders({.api = &client, .toasts = toasts});
    bool fetched = false;
    // The callback takes a result that may be a failure, so its arrival proves little; the wait
    // also demands the three folders.
    folders.fetchFolders(true, [&](const Result<QList<Authorized::Folder>> &) { fetched = true; });
    ASSERT_TRUE(waitFor([&] { return fetched && folders.folders().size() == 3; }));
    TemplatesViewModel templates({.api = &client, .toasts = toasts});
    // No fetch is asked for here: the wait relies on the template model loading by itself, while
    // the recap model below is told to fetch.
    ASSERT_TRUE(loaded(templates, 3));
    RecapViewModel recaps({.api = &client, .toasts = toasts});
    recaps.fetchRecaps();
    ASSERT_TRUE(waitFor([&] { return recaps.recaps().size() == 2; }));

    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before the views are built, so each one is created in the appearance it is saved in.
        setDark(dark);
        // The light pass ends with a recap selected and the timeline on; clearing the selection
        // and setting section and mode gives the dark pass the same start.
        router.clearSelection();
        router.setSelectedSidebarSection(SidebarSection::folders);
        router.setViewMode(NotesViewMode::list);
        {
            FolderListView view({.router = &router, .folders = &folders});
            view.resize(420, 420);
            save(view, QStringLiteral("folders-list"), dark);
            const LibraryCardColumn *cards = view.findChild<LibraryCardColumn *>(QStringLiteral("cardList"));
            // Indices count from zero: 0 to 2 are the folders, 3 is the add row, and 4 lies past
            // the end and gives an empty rectangle.
            EXPECT_FALSE(cards->cardRect(3).isEmpty()) << "three folders and the add row";
            EXPECT_TRUE(cards->cardRect(4).isEmpty()) << "three folders and the add row";
            view.enterSelectionMode(QStringLiteral("f2"));
            save(view, QStringLiteral("folders-selecting"), dark);
            view.exitSelectionMode();
            router.setViewMode(NotesViewMode::tiles);
            save(view, QStringLiteral("folders-tiles"), dark);
            // The tiles may be spread over several groups, so their ids are summed. The total is
            // 3, not 4: the add row of the list is not among them.
            qsizetype shown = 0;
            for (const auto &group : view.findChild<Tiles::TileGrid *>(QStringLiteral("tileGrid"))->engine()->inputs().groups)
                shown += group.ids.size();
            EXPECT_EQ(shown, 3);
            // None of the folder names contains "zz", so the view falls to its empty state.
            view.setSearchText(QStringLiteral("zz"));
            save(view, QStringLiteral("folders-empty"), dark);
        }
        {
            // A folder passed as the mode makes the form edit it; default options make it create
            // one. Neither form is given a size, so adjustSize() fits it to its content.
            FolderEditForm form({.mode = folders.folders().first()});
            form.adjustSize();
            save(form, QStringLiteral("folder-form-edit"), dark);
            FolderEditForm create({});
            create.adjustSize();
            save(create, QStringLiteral("folder-form-create"), dark);
            create.setShowIconPicker(true);
            // Lets the popover's pending layout and show events run before it is rendered.
            QCoreApplication::processEvents();
            renderWidget(*create.findChild<QFrame *>(QStringLiteral("folderIconPopover")), QStringLiteral("library-folder-icons-") + (dark ? "dark" : "light"));
            create.setShowIconPicker(false);
        }
        router.setSelectedSidebarSection(SidebarSection::templates);
        router.setViewMode(NotesViewMode::list);
        {
            templates.startDraftTemplate();
            TemplateListView view({.router = &router, .templates = &templates});
            view.resize(460, 560);
            router.selectTemplate(QStringLiteral("t1"));
            save(view, QStringLiteral("templates-list"), dark);
            // Every card's texts read, the selected one's tags and each meeting type's label among them.
            const QImage list
                    = renderWidget(view, QStringLiteral("library-templates-list-") + (dark ? "dark" : "light"));
            // save() hands back no image, so the view was rendered again for its pixels. The check
            // compares them with the live widgets, so it must run before the switch to tiles.
            const std::vector<UnreadableText> faint = unreadableTexts(view, list);
            EXPECT_TRUE(faint.empty()) << "library-templates-list-" << (dark ? "dark" : "light")
                                       << ".png has texts too faint to read:" << describe(faint);
            router.setViewMode(NotesViewMode::tiles);
            save(view, QStringLiteral("templates-tiles"), dark);
            // The draft lives in the model, not in the view, so it is taken out here; the dark
            // pass starts its own.
            templates.setDraftTemplate(std::nullopt);
        }
        router.setSelectedSidebarSection(SidebarSection::recaps);
        // A new view is built for each mode and the mode goes into the file name, so the two
        // passes leave six recap pictures.
        for (NotesViewMode mode : {NotesViewMode::list, NotesViewMode::tiles, NotesViewMode::timeline}) {
            router.setViewMode(mode);
            RecapListView view({.router = &router, .recaps = &recaps});
            view.resize(460, 520);
            router.selectRecap(QStringLiteral("r1"));
            save(view, QStringLiteral("recaps-") + rawValue(mode), dark);
        }
    }
}

TEST_F(LibraryRenderTest, TheCardListPaintsOnlyWhatIsOnScreen)
{
    int count = 5000;
    int painted = 0;
    // Even cards are 90 high and odd ones 64, so a column that assumed one height would miss the
    // positions checked below. The paint callback counts its calls.
    LibraryCardColumn column({.count = [&] { return count; },
                              .cardHeight = [](int index, double) { return index % 2 ? 64.0 : 90.0; },
                              .paintCard = [&](QPainter *p, const QRectF &rect, int, bool) {
                                  ++painted;
                                  p->drawRect(rect);
                              }});
    column.resize(400, 600);
    column.show();
    QImage image(column.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // Showing the column may already have painted, so the count restarts and covers the one render
    // below.
    painted = 0;
    column.viewport()->render(&image);
    EXPECT_GT(painted, 0);
    // With gaps of 4, two cards take 162, so 600 holds three pairs (486) and parts of two more
    // cards: 8 in all, with 10 as a loose limit. The check above rules out painting nothing.
    EXPECT_LE(painted, 10);
    EXPECT_EQ(column.cardAt(QPoint(100, 10)), std::optional<int>(0));
    // The first card takes 0 to 90 and the gap ends at 94, where the second begins, so 92 hits
    // neither card and 100 hits the second.
    EXPECT_EQ(column.cardAt(QPoint(100, 92)), std::nullopt) << "the gap between two cards";
    EXPECT_EQ(column.cardAt(QPoint(100, 100)), std::optional<int>(1));
    EXPECT_EQ(column.cardAt(QPoint(4, 100)), std::nullopt) << "the margin";
    // That is 225000 + 160000 for the cards, 19996 for the 4999 gaps between them and 8 of
    // padding: 405004.
    EXPECT_DOUBLE_EQ(column.contentHeight(), 2500 * 90 + 2500 * 64 + 4999 * 4 + 8);
}

} // namespace murvane::test::library_lists_render_tests
