// The template list and the recap list over their models against the loopback backend: filters,
// the draft, the automatic selection, full-screen opening, the cards' texts and context menus,
// and the recap link.
#include "LibraryViewsTestSupport.h"

#include "Murvane/Detail/RecapText.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/LibraryViews/LibraryListParts.h"
#include "Murvane/LibraryViews/RecapListView.h"
#include "Murvane/LibraryViews/TemplateCard.h"
#include "Murvane/LibraryViews/TemplateListView.h"
#include "Murvane/Recordings/RecapViewModel.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QJsonDocument>
#include <QStackedWidget>

namespace murvane::test::template_and_recap_list_tests {

using LibraryViews::RecapListView;
using LibraryViews::TemplateListView;
using Kind = Authorized::TemplateKind;
using Block = Authorized::MurvaneAnalysis::Block;
using BlockKind = Authorized::MurvaneAnalysis::BlockKind;

// Drives the template and recap lists as a user would, through search, filter chips, menus and
// selection, and reads the outcome from the view, the shared router, the captured analytics, the
// toasts and the clipboard. A fixture helper registers a canned answer, builds the model over the
// loopback client and, for templates and teams, waits until the list has arrived; a view is then
// laid over that model. The recap helper does not wait, so tests can watch loading or fetch when
// they choose. Animations run on the fake scheduler and move when a test advances it. The helpers
// that produce card and period texts are tested directly, without a server.
QJsonObject templateObject(const QString &id, const QString &name, const QString &kind = QStringLiteral("default"),
                           const QStringList &tags = {}, const QString &context = {})
{
    return {{"id", id},
            {"name", name},
            {"time", "2026-03-01T09:00:00Z"},
            {"kind", kind},
            {"tags", QJsonArray::fromStringList(tags)},
            {"context", context}};
}

// The helpers return owning pointers while the views take raw ones, so a test must declare a model
// before the views over it; it is then destroyed after them.
class ListsTest : public LibraryViewsTest
{
protected:
    std::unique_ptr<TemplatesViewModel> makeTemplates(const QList<QJsonObject> &list)
    {
        // Registered before the model is built, because the model starts loading without being
        // asked.
        server.on("GET", "/api/template", HttpReply::json(200, libraryList(list)));
        auto model = std::make_unique<TemplatesViewModel>(TemplatesViewModel::Options{.api = &client, .toasts = toasts});
        // An EXPECT, since an ASSERT returns without a value and cannot be used in a function that
        // returns one. A failed load is therefore reported and the test goes on.
        EXPECT_TRUE(waitFor([&] { return !model->isLoading() && model->templates().size() == list.size(); }));
        return model;
    }

    // Unlike the template model, this one is told to fetch. A fixed user id stands for the
    // signed-in user.
    std::unique_ptr<TeamsViewModel> makeTeams(const QList<QJsonObject> &teams)
    {
        server.on("GET", "/api/team", HttpReply::json(200, libraryList(teams)));
        // The model wants a shared pointer, but the client is a member of the fixture. The empty
        // deleter keeps the last owner from deleting it.
        auto model = std::make_unique<TeamsViewModel>(TeamsViewModel::Options{
                .api = std::shared_ptr<Authorized::Client>(&client, [](Authorized::Client *) {}),
                .toasts = toasts,
                .signedInUserId = [] { return std::optional<QString>(QStringLiteral("u1")); }});
        model->fetchTeams(true);
        EXPECT_TRUE(waitFor([&] { return !model->isLoadingTeams() && model->teams().size() == teams.size(); }));
        return model;
    }

    // Keeps the order of the list, so comparing names checks the order as well as the choice.
    static QStringList names(const QList<Authorized::Template> &templates)
    {
        QStringList result;
        for (const auto &templ : templates)
            result << templ.name;
        return result;
    }
};

// ---- Templates ----------------------------------------------------------------------------------

TEST_F(ListsTest, TemplateFiltersAsATable)
{
    // The third template has "ab" in its context but not in its name, so a search that also read
    // the context would return it.
    auto templates = makeTemplates({templateObject("1", "Abc", "retro", {"ab-tag"}), templateObject("2", "Sprint plan", "spring_planning"),
                                    templateObject("3", "One on one", "one_to_one", {}, "about ab"),
                                    templateObject("4", "Board deck", "board_meeting")});
    TemplateListView view({.router = &router, .templates = templates.get()});
    struct Case
    {
        std::optional<Kind> kind;
        QString query;
        QStringList names;
    };
    // "One on one" has no "a", so its presence in the second row shows that a single letter does
    // not filter. "AN" finds "Sprint plan" whatever the case. The last row combines a kind with a
    // query that fails.
    const QList<Case> cases{
            {std::nullopt, "", {"Abc", "Sprint plan", "One on one", "Board deck"}},
            {std::nullopt, "a", {"Abc", "Sprint plan", "One on one", "Board deck"}}, // one character filters nothing
            {std::nullopt, "ab", {"Abc"}}, // not the description nor the tag
            {std::nullopt, "AN", {"Sprint plan"}},
            {Kind::retro, "", {"Abc"}}, // the sprint chip: retrospectives, not sprint planning
            {Kind::one_to_one, "", {"One on one"}},
            {Kind::board_meeting, "zz", {}},
    };
    for (const Case &c : cases) {
        // One view serves the whole table, so kind and query are both set for each row; otherwise
        // the previous row's filter would leak into this one.
        view.applyKindFilter(c.kind);
        view.setSearchText(c.query);
        EXPECT_EQ(names(view.filteredTemplates()), c.names) << c.query.toStdString();
        EXPECT_EQ(view.content() == TemplateListView::Content::empty, c.names.isEmpty());
    }
    // The chips: all, 1:1, sprint (retro), sales, board; the selected one is marked.
    view.findChildren<LibraryViews::FilterChip *>().at(2)->click();
    // The loop left the board meeting filter on, so retro here can come only from the click.
    EXPECT_EQ(view.selectedKindFilter(), std::optional<Kind>(Kind::retro));
    // Marked in the accent colour: the only chip with coloured pixels.
    const auto colouredPixels = [](QWidget *chip) {
        // Counts pixels with a saturation above 60 of 255. Black, white and grey have none, so
        // plain text and background do not count, and slight tints from smoothing stay below the
        // limit.
        const QImage image = chip->grab().toImage();
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                coloured += image.pixelColor(x, y).hsvSaturation() > 60 ? 1 : 0;
        return coloured;
    };
    const QList<LibraryViews::FilterChip *> chips = view.findChildren<LibraryViews::FilterChip *>();
    EXPECT_GT(colouredPixels(chips.at(2)), 0) << "the selected chip is not marked";
    EXPECT_EQ(colouredPixels(chips.at(1)), 0) << "a chip not selected is marked";
    view.findChildren<LibraryViews::FilterChip *>().at(2)->click();
    EXPECT_EQ(view.selectedKindFilter(), std::optional<Kind>(Kind::retro)) << "the selected chip again keeps it";
    EXPECT_EQ(eventsNamed("app_navigation").last().value("meta.info").toString(), QStringLiteral("Filter Templates"));
    // Asks whether the key is there at all, which an empty value would not satisfy.
    EXPECT_FALSE(eventsNamed("app_navigation").last().contains("tab"));
}

// In a column as narrow as the notes browser's at a scale of 1.5, every filter chip shows whole
// (in a scroller without indicators "Board" was cut at the column's edge, and a mouse wheel never
// scrolled it into view); with room they keep one row.
TEST_F(ListsTest, TheFilterChipsShowWholeInANarrowColumn)
{
    auto templates = makeTemplates({templateObject("1", "Abc", "retro")});
    for (const bool dark : {false, true}) {
        setDark(dark);
        // A new view is built for each width, so the chips are laid out from scratch and not
        // squeezed down from an earlier size.
        for (const int width : {240, 600}) {
            TemplateListView view({.router = &router, .templates = templates.get()});
            view.resize(width, 400);
            view.show();
            // Layout happens as events are handled; before this the chips' geometry would not be
            // final.
            QCoreApplication::processEvents();
            renderWidget(view, QStringLiteral("template-list-chips-%1-%2").arg(width).arg(dark ? "dark" : "light"));
            const QList<LibraryViews::FilterChip *> chips = view.findChildren<LibraryViews::FilterChip *>();
            ASSERT_EQ(chips.size(), 5);
            for (LibraryViews::FilterChip *chip : chips) {
                // A chip's own position is relative to its parent, so it is mapped into the view
                // before being compared with the view's rectangle.
                const QRect shown(chip->mapTo(&view, QPoint(0, 0)), chip->size());
                EXPECT_TRUE(view.rect().contains(shown)) << chip->text().toStdString() << " at " << width;
                // Lying inside the view is not enough: a chip squeezed to fit would pass that and
                // still cut its text, so it must also get its preferred width.
                EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString() << " at " << width;
            }
            for (qsizetype index = 1; index < chips.size(); ++index)
                EXPECT_FALSE(chips[index - 1]->geometry().intersects(chips[index]->geometry()));
            // The first and last chip share a top edge only if the row did not wrap. At 240
            // wrapping is allowed.
            if (width >= 600) {
                EXPECT_EQ(chips.first()->y(), chips.last()->y()) << "one row with room";
            }
        }
    }
}

TEST_F(ListsTest, TheDraftComesFirstAndIsNeverFilteredAway)
{
    auto templates = makeTemplates({templateObject("1", "Abc")});
    TemplateListView view({.router = &router, .templates = templates.get()});
    // "Abc" does not contain "zz", so the list is empty before the draft exists and what appears
    // afterwards is the draft alone.
    view.setSearchText(QStringLiteral("zz"));
    EXPECT_EQ(view.content(), TemplateListView::Content::empty);
    view.createNewTemplate();
    ASSERT_TRUE(templates->draftTemplate());
    EXPECT_EQ(router.selectedTemplateId(), std::optional<QString>(QStringLiteral("draft-new-template")));
    EXPECT_EQ(router.presentation(), NotesPresentation::browse) << "in list mode only the selection changes";
    EXPECT_EQ(view.content(), TemplateListView::Content::list);
    // The search is still on: "Abc" stays filtered out and the draft is the one entry.
    ASSERT_EQ(view.displayedTemplates().size(), 1);
    EXPECT_TRUE(view.displayedTemplates().first().draft);

    // In tiles the draft's tile is still the draft: its menu acts on nothing of the backend.
    router.setSelectedSidebarSection(SidebarSection::templates);
    router.setViewMode(NotesViewMode::tiles);
    // Without the search "Abc" is back, which makes two entries with the draft in front.
    view.setSearchText(QString());
    ASSERT_EQ(view.content(), TemplateListView::Content::tiles);
    ASSERT_EQ(view.displayedTemplates().size(), 2);
    EXPECT_TRUE(view.displayedTemplates().first().draft);
    // The draft and a saved template need different identities, or the tiles could not tell them
    // apart.
    EXPECT_NE(view.displayedTemplates().at(0).identity, view.displayedTemplates().at(1).identity);
    auto teams = makeTeams({teamSummaryObject("t1", "Sales")});
    // A second view over the same model and router, this time with teams. It shows the draft too,
    // since the draft is kept in the model.
    TemplateListView withTeams({.router = &router, .templates = templates.get(), .teams = teams.get()});
    // The menu comes back as a plain pointer that the caller must delete, hence the owning pointer
    // around it.
    std::unique_ptr<QMenu> draftMenu(withTeams.templateContextMenu(withTeams.displayedTemplates().first()));
    EXPECT_EQ(menuTable(draftMenu.get()), (QStringList{"Edit", "-"}));
    std::unique_ptr<QMenu> menu(withTeams.templateContextMenu(withTeams.displayedTemplates().at(1)));
    // The indented row is the submenu's entry. A saved template offers sharing and deleting, which
    // the draft's menu above leaves out.
    EXPECT_EQ(menuTable(menu.get()), (QStringList{"Edit", "Share with Team >", "  Sales", "-", "Delete"}));

    // Creating in tiles opens the detail full screen.
    withTeams.createNewTemplate();
    // The same call left the router browsing earlier in list mode; the tiles mode makes the
    // difference.
    EXPECT_EQ(router.presentation(), NotesPresentation::detail);
}

TEST_F(ListsTest, TheEmptyStateFadesInAndOutAsItTakesAndGivesBackTheListsPlace)
{
    auto templates = makeTemplates({templateObject("1", "Abc")});
    TemplateListView view({.router = &router, .templates = templates.get()});
    view.resize(380, 420);
    view.show();
    auto *stack = view.findChild<QStackedWidget *>();
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(view.content(), TemplateListView::Content::list);
    view.setSearchText(QStringLiteral("zz"));
    ASSERT_EQ(view.content(), TemplateListView::Content::empty);
    // Taken while the empty state is current and used to the end of the test, as the stack shows
    // this same widget again each time the list runs empty.
    QWidget *empty = stack->currentWidget();
    // The fade follows the fake scheduler, so nothing has moved yet and exactly 0.0 can be
    // expected.
    EXPECT_EQ(Motion::opacity(empty), 0.0) << "the empty state comes in from transparent";
    scheduler.advance(0.1);
    EXPECT_GT(Motion::opacity(empty), 0.0);
    EXPECT_LT(Motion::opacity(empty), 1.0) << "half way through its 0.2 s fade";
    // 0.1 and 0.11 make 0.21, just past the 0.2 s of the fade, so the end does not hang on
    // rounding.
    scheduler.advance(0.11);
    EXPECT_EQ(Motion::opacity(empty), 1.0);
    view.setSearchText(QStringLiteral("zzz"));
    EXPECT_EQ(Motion::opacity(empty), 1.0) << "a change that keeps the list empty does not fade it again";
    view.setSearchText(QString());
    ASSERT_EQ(view.content(), TemplateListView::Content::list);
    view.setSearchText(QStringLiteral("zz"));
    EXPECT_EQ(Motion::opacity(empty), 0.0) << "coming back, it fades in again";
    scheduler.advance(0.21);
    EXPECT_EQ(Motion::opacity(empty), 1.0);

    // When the list comes back the empty state fades out over it in 0.2 s, ease-in-out, as a
    // picture that takes no clicks; under reduced motion it goes at once.
    view.setSearchText(QString());
    // Finishes the fade that clearing the search has just started, so the loop below begins with
    // no leaving picture.
    scheduler.advance(0.21);
    // Objects given to deleteLater() go when their deferred delete event is handled, and advancing
    // the fake scheduler does not do that. Sending those events here removes the old picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto leaving = [&]() -> QWidget * {
        // Searches the stack's direct children only. A picture that is hidden but not yet deleted
        // counts as gone.
        QWidget *picture = stack->findChild<QWidget *>(QStringLiteral("emptyStateLeaving"), Qt::FindDirectChildrenOnly);
        return picture && !picture->isHidden() ? picture : nullptr;
    };
    const auto opacityOf = [](QWidget *widget) {
        // A widget without an opacity effect is drawn opaque, so it reads as 1.0.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        // The provider is global. The guard puts the default back on each way out of the round,
        // the continue and a failed ASSERT included, so later tests do not inherit it.
        const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
        view.setSearchText(QStringLiteral("zz"));
        ASSERT_EQ(view.content(), TemplateListView::Content::empty);
        // Longer than the fade in, so the empty state is fully opaque before it has to leave and
        // the picture starts from 1.0.
        scheduler.advance(0.25);
        view.setSearchText(QString());
        ASSERT_EQ(view.content(), TemplateListView::Content::list);
        if (reduced) {
            EXPECT_EQ(leaving(), nullptr) << "under reduced motion the empty state goes at once";
            // With reduced motion there is no picture to follow, so the fade checks below are
            // skipped.
            continue;
        }
        QWidget *picture = leaving();
        ASSERT_NE(picture, nullptr) << "the empty state stays as it fades out";
        EXPECT_EQ(picture->geometry(), empty->geometry()) << "it fades where it was";
        EXPECT_TRUE(picture->testAttribute(Qt::WA_TransparentForMouseEvents)) << "and takes no clicks";
        EXPECT_EQ(opacityOf(picture), 1.0) << "it starts opaque";
        EXPECT_NE(stack->currentWidget(), empty) << "the list is there under it";
        scheduler.advance(0.1);
        renderWidget(view, QStringLiteral("library-templates-empty-state-leaving"));
        // Still the same widget half way, so the fade has not been restarted with a new picture.
        ASSERT_EQ(leaving(), picture);
        // An ease-in-out curve passes 0.5 at half time. The wide limits of 0.2 and 0.8 show that
        // it is under way without fixing the exact curve.
        EXPECT_GT(opacityOf(picture), 0.2) << "half way through its 0.2 s fade";
        EXPECT_LT(opacityOf(picture), 0.8) << "half way through its 0.2 s fade";
        scheduler.advance(0.11);
        // The picture may merely be waiting for deletion when its fade ends, so the deferred
        // deletes are handled before looking for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(leaving(), nullptr) << "after 0.2 s the empty state is gone";
    }
}

TEST_F(ListsTest, TheTemplateListSelectsByItselfOnce)
{
    auto templates = makeTemplates({templateObject("1", "First"), templateObject("2", "Second")});
    {
        // Selected before the view exists, so the view finds a choice it must respect. The inner
        // scope destroys this view before the next one starts on the same router.
        router.selectTemplate(QStringLiteral("2"));
        TemplateListView view({.router = &router, .templates = templates.get()});
        view.show();
        recordingsDrainEvents();
        EXPECT_EQ(router.selectedTemplateId(), std::optional<QString>(QStringLiteral("2")));
        EXPECT_FALSE(view.hasAutoSelected()) << "a selection already there is kept";
    }
    // The router still holds "2"; without clearing it the second view would have no reason to
    // select.
    router.clearSelection();
    TemplateListView view({.router = &router, .templates = templates.get()});
    view.show();
    recordingsDrainEvents();
    EXPECT_EQ(router.selectedTemplateId(), std::optional<QString>(QStringLiteral("1")));
    EXPECT_TRUE(view.hasAutoSelected());
    EXPECT_TRUE(eventsNamed("app_template").isEmpty()) << "the automatic selection records nothing";
    router.clearSelection();
    // Neither template is a retro, so the list runs empty and fills again, and then the view is
    // hidden and shown. Either could prompt another selection, and with nothing selected a second
    // one would be noticed.
    view.applyKindFilter(Kind::retro);
    view.applyKindFilter(std::nullopt);
    view.hide();
    view.show();
    recordingsDrainEvents();
    EXPECT_FALSE(router.selectedTemplateId()) << "never a second time";
}

TEST_F(ListsTest, DeletingAndSharingFromACard)
{
    auto templates = makeTemplates({templateObject("1", "First")});
    auto teams = makeTeams({teamSummaryObject("t1", "Sales")});
    // The answer must be in place before the menu entry is triggered, as that sends the request.
    server.on("DELETE", "/api/template/1", HttpReply::json(200, libraryOne(true)));
    TemplateListView view({.router = &router, .templates = templates.get(), .teams = teams.get()});
    std::unique_ptr<QMenu> menu(view.templateContextMenu(view.displayedTemplates().first()));
    menuAction(menu.get(), QStringLiteral("Delete"))->trigger();
    // Checked straight after the trigger, with no wait between, so the model removes the template
    // before the server has answered.
    EXPECT_TRUE(templates->templates().isEmpty()) << "removed at once";
    QStringList versions;
    for (const QVariantMap &event : eventsNamed("app_template"))
        if (event.value("meta.info") == QStringLiteral("Delete Template"))
            versions << event.value("meta.introduced_in").toString();
    // One deletion records two events that differ in version. Sorting keeps the check from
    // depending on which comes first.
    versions.sort();
    EXPECT_EQ(versions, (QStringList{"3.0.0", "3.1.0"}));
    ASSERT_TRUE(waitFor([&] { return !requestsOf("DELETE").isEmpty(); }));

    // A template without id does nothing at all.
    Authorized::Template local;
    local.name = QStringLiteral("local");
    // Taken after the deletion above, so its events are part of the baseline and any new one would
    // come from the three calls below.
    const int events = int(analytics->events.size());
    view.openTemplate(local, QStringLiteral("Select Template"), false);
    view.deleteTemplate(local);
    // A real team is passed, so the missing id is the one thing that can stop the sharing.
    view.shareTemplate(local, teams->teams().first());
    EXPECT_EQ(analytics->events.size(), events);
}

TEST_F(ListsTest, TemplateCardTexts)
{
    struct Case
    {
        Kind kind;
        const char *key;
        QColor colour;
    };
    // The fractions are 234, 179 and 8 out of 255. The colour for one to one below is written the
    // same way: 52, 211 and 153.
    const QColor gold = QColor::fromRgbF(0.9176470588235294f, 0.7019607843137254f, 0.03137254901960784f);
    const QList<Case> cases{
            {Kind::default_, "template.kind.short.default", QColor(0, 122, 255)},
            {Kind::one_to_one, "template.kind.short.one_on_one", QColor::fromRgbF(0.20392156862745098f, 0.8274509803921568f, 0.6f)},
            {Kind::brainstorm, "template.kind.short.brainstorm", QColor(175, 82, 222)},
            {Kind::spring_planning, "template.kind.short.sprint", QColor(255, 149, 0)},
            {Kind::pipeline_review, "template.kind.short.pipeline", QColor(255, 59, 48)},
            {Kind::investor_initial, "template.kind.short.pitch", gold},
            {Kind::troubleshooting, "template.kind.short.support", QColor(0, 122, 255)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LibraryViews::shortKindLabelKey(c.kind), QString::fromUtf8(c.key));
        EXPECT_EQ(LibraryViews::kindLabelColor(c.kind), c.colour) << c.key;
        // A label equal to its own key would mean that no text was found for it.
        EXPECT_NE(LibraryViews::shortKindLabel(c.kind), QString::fromUtf8(c.key)) << "every short title has a text";
    }
    EXPECT_EQ(LibraryViews::engineBadgeName(Authorized::AIEngine::openai), QStringLiteral("GPT"));
    Authorized::Template templ;
    templ.name = QStringLiteral("x");
    // A tile has a fixed height of 150. The list cards measured below grow with their text.
    EXPECT_EQ(LibraryViews::templateCardHeight(templ, {.tiles = true}, 300), 150);
    // The height without a description, as the baseline for the one with text.
    const double short_ = LibraryViews::templateCardHeight(templ, {}, 300);
    templ.context = QString(400, QLatin1Char('w')) + QStringLiteral(" end");
    EXPECT_GT(LibraryViews::templateCardHeight(templ, {}, 300), short_);
    templ.context = QString(4000, QLatin1Char('w'));
    const double twoLines = LibraryViews::templateCardHeight(templ, {}, 300);
    templ.context = QString(8000, QLatin1Char('w'));
    // Both texts are far too long for two lines at a width of 300, so doubling the length must not
    // change the height.
    EXPECT_EQ(LibraryViews::templateCardHeight(templ, {}, 300), twoLines) << "the description stops at two lines";
}

// ---- Recaps -------------------------------------------------------------------------------------

Block textBlock(BlockKind kind, const QString &text)
{
    Block block;
    // The text doubles as the id, so blocks with the same text, such as two empty ones, share an
    // id.
    block.id = text;
    block.kind = kind;
    const QList<Authorized::MurvaneAnalysis::RichTextSegment> segments{{text, std::nullopt}};
    // A header wraps its segments in a content type of its own; any other kind passed here is
    // stored as rich text.
    if (kind == BlockKind::header) {
        Authorized::MurvaneAnalysis::HeaderContent content;
        content.segments = segments;
        block.content.value = Authorized::MurvaneAnalysis::Content::Header{content};
    } else {
        block.content.value = Authorized::MurvaneAnalysis::Content::RichText{segments};
    }
    return block;
}

// By default the recordings key is left out, which differs from an empty list: a recap without the
// list has no count line, an empty one says "0 recordings".
QJsonObject recapObject(const QString &id, const QString &kind, const QString &from, const QString &to, bool recordings = false)
{
    QJsonObject recap{{"id", id}, {"title", QString("Recap " + id)}, {"from", from}, {"to", to}, {"kind", kind}};
    if (recordings)
        recap.insert("recordings", QJsonArray());
    return recap;
}

TEST(RecapSummaryTexts, PeriodsAsATable)
{
    // Month names and their order follow the default locale, which the fixtures set but a plain
    // test must set for itself.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        QDate from;
        QDate to;
        QString text;
    };
    // The end is exclusive, so the day before it is shown: March 10 gives Mar 9. The year stands
    // once at the end unless the two days fall in different years. For equal dates the day before
    // would be March 2, so the start is used instead.
    const QList<Case> cases{
            {{2025, 3, 3}, {2025, 3, 10}, QStringLiteral("Mar 3 \u2013 Mar 9, 2025")},
            {{2025, 12, 29}, {2026, 1, 5}, QStringLiteral("Dec 29, 2025 \u2013 Jan 4, 2026")},
            {{2025, 3, 3}, {2025, 3, 4}, QStringLiteral("Mar 3 \u2013 Mar 3, 2025")}, // one day apart
            {{2025, 3, 3}, {2025, 3, 3}, QStringLiteral("Mar 3 \u2013 Mar 3, 2025")},
            {{2025, 3, 3}, {2025, 2, 1}, QStringLiteral("Mar 3 \u2013 Mar 3, 2025")}, // the end never before the start
    };
    for (const Case &c : cases)
        EXPECT_EQ(Detail::recapPeriodText(QDateTime(c.from, QTime(0, 0)), QDateTime(c.to, QTime(0, 0))), c.text);
    // Back to the C locale, as the fixture's destructor leaves it.
    QLocale::setDefault(QLocale::c());
}

TEST(RecapSummaryTexts, PreviewTopicsAndCount)
{
    // One recap is filled step by step, so each check builds on the fields set before it.
    Authorized::Recap recap;
    recap.id = QStringLiteral("r");
    EXPECT_FALSE(LibraryViews::recapCardPreview(recap));
    EXPECT_TRUE(LibraryViews::recapCardTopics(recap).isEmpty());
    EXPECT_FALSE(LibraryViews::recapCardCountLine(recap)) << "no list, no count line";
    recap.recordings = QList<Authorized::Recap::Recording>();
    EXPECT_EQ(LibraryViews::recapCardCountLine(recap), std::optional<QString>(QStringLiteral("0 recordings")));
    recap.recordings->append(Authorized::Recap::Recording());
    EXPECT_EQ(LibraryViews::recapCardCountLine(recap), std::optional<QString>(QStringLiteral("1 recording")));
    recap.recordings->append(Authorized::Recap::Recording());
    EXPECT_EQ(LibraryViews::recapCardCountLine(recap), std::optional<QString>(QStringLiteral("2 recordings")));
    recap.preview = QString();
    // The preview should skip the empty text and the "Budget" header and settle on "We met". The
    // topics come from the headers, without the empty one.
    recap.blocks = QList<Block>{textBlock(BlockKind::rich_text, QString()), textBlock(BlockKind::header, QStringLiteral("Budget")),
                                textBlock(BlockKind::header, QString()), textBlock(BlockKind::rich_text, QStringLiteral("We met")),
                                textBlock(BlockKind::header, QStringLiteral("Hiring"))};
    EXPECT_EQ(LibraryViews::recapCardPreview(recap), std::optional<QString>(QStringLiteral("We met"))) << "an empty preview falls back";
    EXPECT_EQ(LibraryViews::recapCardTopics(recap), (QStringList{"Budget", "Hiring"}));
    // Tags take precedence over headers: five topics now, where the blocks alone gave two.
    recap.tags = QStringList{"a", "b", "c", "d", "e"};
    EXPECT_EQ(LibraryViews::recapCardTopics(recap).size(), 5) << "the card paints the first three";
    // With no preview and just an empty text block there is nothing to fall back on, so the result
    // is absent and not an empty string.
    recap.blocks = QList<Block>{textBlock(BlockKind::rich_text, QString())};
    recap.preview.reset();
    EXPECT_FALSE(LibraryViews::recapCardPreview(recap));
}

TEST(RecapSummaryTexts, OnlyIdsWithMoreThanDotsBecomeLinks)
{
    // As path segments "." and ".." are resolved away in a URL, so they cannot name a recap; the
    // rule covers dots of any number. One other character is enough, and "%2e%2e" is judged as
    // written, without decoding.
    const QList<std::pair<QString, bool>> cases{{"", false}, {".", false}, {"..", false}, {"....", false},
                                                {"a.b", true}, {"..x", true}, {"rc1", true}, {"%2e%2e", true}};
    for (const auto &[id, linkable] : cases)
        EXPECT_EQ(LibraryViews::isLinkableRecapId(id), linkable) << id.toStdString();
}

class RecapListTest : public ListsTest
{
protected:
    // Neither fetches nor waits, unlike the template helper. A delay holds the answer back so that
    // a test can observe the loading state.
    std::unique_ptr<RecapViewModel> makeRecaps(const QList<QJsonObject> &list, int delay = 0)
    {
        server.on("GET", "/api/recap", HttpReply::json(200, libraryList(list)).withDelay(delay));
        return std::make_unique<RecapViewModel>(RecapViewModel::Options{.api = &client, .toasts = toasts});
    }
};

TEST_F(RecapListTest, LoadingThenTheNewestIsSelected)
{
    // The older recap comes first in the answer, so finding "new" in front shows that the view
    // sorts them itself.
    auto recaps = makeRecaps({recapObject("old", "weekly", "2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z"),
                              recapObject("new", "weekly", "2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z")},
                             200);
    RecapListView view({.router = &router, .recaps = recaps.get(), .toasts = toasts});
    view.show();
    // The delayed answer keeps the model loading long enough for this wait and the check after it.
    ASSERT_TRUE(waitFor([&] { return recaps->isLoading(); }));
    EXPECT_EQ(view.content(), RecapListView::Content::loading);
    ASSERT_TRUE(waitFor([&] { return recaps->recaps().size() == 2; }));
    EXPECT_EQ(view.content(), RecapListView::Content::list);
    EXPECT_EQ(view.sortedRecaps().first().id, QStringLiteral("new"));
    // The automatic choice is the first in sorted order, and the router goes on browsing: the
    // detail does not open full screen.
    EXPECT_EQ(router.selectedRecapId(), std::optional<QString>(QStringLiteral("new")));
    EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("recapFilterBar"))->isHidden()) << "one kind: no filter bar";
    EXPECT_EQ(router.presentation(), NotesPresentation::browse);
}

TEST_F(RecapListTest, TheFilterFollowsTheKindsThatRemain)
{
    auto recaps = makeRecaps({recapObject("w", "weekly", "2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z"),
                              recapObject("m", "monthly", "2026-02-01T00:00:00Z", "2026-03-01T00:00:00Z")});
    server.on("DELETE", "/api/recap/m", HttpReply::json(200, libraryOne(true)));
    recaps->fetchRecaps();
    ASSERT_TRUE(waitFor([&] { return recaps->recaps().size() == 2; }));
    // Selected before the view is built, so the view does not choose for itself, which the last
    // check of this test relies on.
    router.selectRecap(QStringLiteral("w"));
    RecapListView view({.router = &router, .recaps = recaps.get(), .toasts = toasts});
    ASSERT_FALSE(view.findChild<QWidget *>(QStringLiteral("recapFilterBar"))->isHidden());
    ASSERT_EQ(view.findChildren<LibraryViews::FilterChip *>().size(), 3);
    // The three chips are all, weekly and monthly, so index 2 is the monthly one.
    view.findChildren<LibraryViews::FilterChip *>().at(2)->click();
    EXPECT_EQ(view.selectedKindFilter(), std::optional<Authorized::Recap::Kind>(Authorized::Recap::Kind::monthly));
    EXPECT_EQ(view.sortedRecaps().size(), 1);
    std::unique_ptr<QMenu> menu(view.recapContextMenu(view.sortedRecaps().first()));
    EXPECT_EQ(menuTable(menu.get()), (QStringList{"Copy Link", "-", "Delete"}));
    menuAction(menu.get(), QStringLiteral("Delete"))->trigger();
    // The model drops the recap at once and the view follows without a wait. A filter kept on
    // monthly would show an empty list with its bar hidden, leaving no chip to undo it.
    EXPECT_FALSE(view.selectedKindFilter()) << "the last monthly recap went: all kinds again";
    EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("recapFilterBar"))->isHidden());
    EXPECT_EQ(view.sortedRecaps().size(), 1);
    EXPECT_FALSE(view.hasAutoSelected());
}

TEST_F(RecapListTest, SelectingCopyingAndTheEmptyState)
{
    // "rc1" covers the later week, so it sorts first and the recap whose id is two dots comes
    // second.
    auto recaps = makeRecaps({recapObject("rc1", "weekly", "2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z", true),
                              recapObject("..", "weekly", "2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z")});
    recaps->fetchRecaps();
    ASSERT_TRUE(waitFor([&] { return recaps->recaps().size() == 2; }));
    RecapListView view({.router = &router, .recaps = recaps.get(), .toasts = toasts});
    router.setSelectedSidebarSection(SidebarSection::recaps);
    router.setViewMode(NotesViewMode::timeline);
    EXPECT_EQ(view.content(), RecapListView::Content::timeline);
    view.selectRecap(view.sortedRecaps().first());
    EXPECT_EQ(router.presentation(), NotesPresentation::detail) << "outside the list the detail opens full screen";

    // A known text in the clipboard tells a copy that was refused from one that wrote something or
    // cleared it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view.copyLink(view.sortedRecaps().at(1));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << "an id of dots is no link";
    EXPECT_TRUE(toastTitles().isEmpty());
    view.copyLink(view.sortedRecaps().first());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("/recaps/rc1")));
    // Exactly one toast: the refused copy before it showed none.
    EXPECT_EQ(toastTitles(), QStringList{"Copied"});
    // The whole map is compared, so an extra or missing key fails as well as a wrong value.
    EXPECT_EQ(eventsNamed("app_navigation").last(),
              (QVariantMap{{"meta.info", "Copy Recap Link"}, {"meta.introduced_in", "3.0.0"}, {"screen", "recaps"},
                           {"placement", "recaps"}, {"action", "copy"}}));

    // This model is never told to fetch and its view is never shown, so the empty state must hold
    // from construction.
    auto none = makeRecaps({});
    RecapListView empty({.router = &router, .recaps = none.get()});
    EXPECT_EQ(empty.content(), RecapListView::Content::empty);
    EXPECT_TRUE(empty.findChild<QWidget *>(QStringLiteral("recapFilterBar"))->isHidden());
}

} // namespace murvane::test::template_and_recap_list_tests
