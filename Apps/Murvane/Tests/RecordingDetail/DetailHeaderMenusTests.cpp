// The header's menus and cards without a backend: export options and entries, the export menu's
// sections, the share entries, the redo options, the add-tag form's limit, the sheet host, the
// visibility picker, the chat dock and the topic rail.
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/WindowTestFixture.h"
#include "DetailParts.h"
#include "DetailTestBlocks.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/RecordingDetail/AIChatDock.h"
#include "Murvane/RecordingDetail/AddTagDialog.h"
#include "Murvane/RecordingDetail/DetailHeaderActions.h"
#include "Murvane/RecordingDetail/DetailHeaderItems.h"
#include "Murvane/RecordingDetail/DetailSheet.h"
#include "Murvane/RecordingDetail/RecordingVisibilityControl.h"
#include "Murvane/RecordingDetail/RedoOptionsView.h"
#include "Murvane/RecordingDetail/SummaryActionsSection.h"
#include "Murvane/RecordingDetail/SummaryTopicsRail.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecordingUIModel.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::RecordingDetail;

namespace {

using Kind = ExportOption::Kind;
using V = Authorized::RecordingVisibility;

// Builds an account connector that carries the same features whatever its email, name and status,
// so a test can vary one of these and tie a change in the export options to it. Left out, name is
// empty and status is active.
Authorized::Connector googleAccount(const QString &id, std::optional<QString> email, std::optional<QString> name = {},
                                    Authorized::ConnectorStatus status = Authorized::ConnectorStatus::active)
{
    Authorized::Connector connector;
    connector.id = id;
    connector.provider = QStringLiteral("google");
    connector.kind = Authorized::ConnectorKind::account;
    connector.account = Authorized::ConnectorAccount{email, name};
    connector.status = status;
    // Both services go on the one connector, which is why a single Google account yields a docs
    // entry and a drive entry when the export items are split.
    for (const char *service : {"google_docs", "google_drive"})
        connector.features[QString::fromLatin1(service)] = Authorized::ConnectorFeature{
                true, Authorized::ConnectorFeatureStatus::ok, std::nullopt, std::nullopt};
    return connector;
}

// Leaves the account details unset. The export entry for this connector has the plain id "notion",
// without the account suffix that the Google entries carry.
Authorized::Connector notionAccount()
{
    Authorized::Connector connector;
    connector.id = QStringLiteral("n1");
    connector.provider = QStringLiteral("notion");
    connector.kind = Authorized::ConnectorKind::account;
    connector.status = Authorized::ConnectorStatus::active;
    connector.features[QStringLiteral("notion")]
            = Authorized::ConnectorFeature{true, Authorized::ConnectorFeatureStatus::ok, std::nullopt, std::nullopt};
    return connector;
}

// Keeps the list's order, so comparing the result checks the wording and the sequence of the
// options at once.
QStringList labels(const QList<ExportOption> &options)
{
    QStringList result;
    for (const ExportOption &option : options)
        result << option.displayName;
    return result;
}

QStringList ids(const QList<DetailHeaderActions::Item> &items)
{
    QStringList result;
    for (const auto &item : items)
        result << item.id;
    return result;
}

// Fixture for the tests below. It adds one builder for UI recordings, so a test spells out just
// the server fields it depends on.
class DetailHeaderMenus : public WindowTest
{
protected:
    // The edit runs on the server record before the UI model is built from it, so the model is
    // constructed with the changed fields already in place.
    std::unique_ptr<MurvaneModelsUI::Recording> recording(std::function<void(Authorized::MurvaneRecording &)> edit = {})
    {
        Authorized::MurvaneRecording server
                = makeServerRecording(QStringLiteral("r1"), QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC));
        // The default argument is an empty std::function, and calling an empty one throws
        // std::bad_function_call, so a test that needs no change relies on this check.
        if (edit)
            edit(server);
        return std::make_unique<MurvaneModelsUI::Recording>(server);
    }
};

} // namespace

TEST_F(DetailHeaderMenus, ExportOptionsFollowLinksAccountsAndConnections)
{
    MurvaneModelsUI::Recording::Integrations none;
    // No connector at all: seven options; Craft with an empty saved token counts as connected.
    const QList<ExportOption> bare = exportOptions(none, ConnectionState{.hasCraftToken = true});
    // Google Docs and Google Drive have no "Connect" row here. Without a Docs link or a Google
    // account they are simply absent, while the other services are offered for connecting.
    EXPECT_EQ(
            labels(bare),
            (QStringList{"Connect Notion", "Export to Craft", "Connect Obsidian", "Connect Confluence", "Connect Miro",
                         "Connect Webhook", localized(QStringLiteral("recording.slack.post_title"))}));

    MurvaneModelsUI::Recording::Integrations links;
    links.notionLink = QUrl(QStringLiteral("https://notion.so/page"));
    links.docsLink = QUrl(QStringLiteral("https://docs.google.com/d/1"));
    // The four accounts cover the sources of a label and the status rule: g1 has an email, g2 just
    // a name, g3 neither, so it takes the localized fallback, and g4 has an email but is expired.
    const ConnectionState twoGoogle{.connectors
                                    = {googleAccount(QStringLiteral("g1"), QStringLiteral("ann@example.com")),
                                       googleAccount(QStringLiteral("g2"), std::nullopt, QStringLiteral("Bob")),
                                       googleAccount(QStringLiteral("g3"), std::nullopt),
                                       googleAccount(QStringLiteral("g4"), QStringLiteral("old@example.com"), {},
                                                     Authorized::ConnectorStatus::expired)}};
    const QList<ExportOption> options = exportOptions(links, twoGoogle);
    // A Docs link gives one option without account; Drive gives one per usable account, in order.
    EXPECT_EQ(labels(options).mid(0, 6),
              (QStringList{"Open in Notion", "Open in Google Docs", "Connect Craft", "Connect Obsidian",
                           "Export to Google Drive · ann@example.com", "Export to Google Drive · Bob"}));
    // The link wins over the accounts: three Google accounts are usable, yet there is a single
    // Docs option that opens the stored URL and names no account.
    EXPECT_EQ(options[1].account, std::nullopt);
    EXPECT_EQ(options[1].url, links.docsLink);
    EXPECT_EQ(options[6].displayName,
              QStringLiteral("Export to Google Drive · ")
                      + localized(QStringLiteral("settings.integrations.accounts.fallback")));
    // Confluence at index 7 shows that the expired g4 got no Drive option: four options come
    // before Drive, g1, g2 and g3 take indexes 4 to 6, and the next service follows directly.
    EXPECT_EQ(options[7].kind, Kind::confluence);
}

TEST_F(DetailHeaderMenus, ExportEntriesSplitIntoConnectedAndAddable)
{
    MurvaneModelsUI::Recording::Integrations none;
    // Two accounts of the same provider are needed to see that their entries get different ids,
    // and the vault flag shows that Obsidian counts as connected without a connector.
    const ConnectionState state{.connectors
                                = {notionAccount(), googleAccount(QStringLiteral("g1"), QStringLiteral("a@x.org")),
                                   googleAccount(QStringLiteral("g2"), QStringLiteral("b@x.org"))},
                                .hasObsidianVault = true};
    const QList<ExportOption> options = exportOptions(none, state);
    // The flag picks which half of the same option list is turned into entries. The two calls
    // together cover the eleven options, six connected and five addable, and each half keeps the
    // order of the list.
    const auto connected = exportItems(options, true, state, {});
    const auto addable = exportItems(options, false, state, {});
    // For a service with accounts the id is the service, a colon and the account id, as in
    // "docs:g2". Without that suffix the two Docs rows could not be told apart by id.
    EXPECT_EQ(ids(connected), (QStringList{"notion", "docs:g1", "docs:g2", "obsidian", "drive:g1", "drive:g2"}));
    EXPECT_EQ(connected[1].title, QStringLiteral("Docs · a@x.org"));
    EXPECT_EQ(ids(addable), (QStringList{"craft", "confluence", "miro", "webhook", "slack"}));
    for (const auto &item : connected)
        EXPECT_EQ(item.accessory, DetailHeaderActions::Item::Accessory::connected) << item.id.toStdString();
    for (const auto &item : addable)
        EXPECT_EQ(item.accessory, DetailHeaderActions::Item::Accessory::addable) << item.id.toStdString();

    // An entry's action hands a copy of its option to the export.
    std::optional<ExportOption> performed;
    const auto withAction = exportItems(options, true, state, [&](const ExportOption &option) { performed = option; });
    // Index 2 is "docs:g2", the second account of the second service. An action bound to the wrong
    // option, such as the first Docs account, would show up in the id checked below.
    withAction[2].action();
    // The optional must hold a value before the lines below dereference it, so a missing call ends
    // the test here.
    ASSERT_TRUE(performed);
    EXPECT_EQ(performed->kind, Kind::docs);
    EXPECT_EQ(performed->account->id, QStringLiteral("g2"));
}

TEST_F(DetailHeaderMenus, ExportMenuSections)
{
    using Item = DetailHeaderActions::Item;
    const QList<Item> a{Item{QStringLiteral("notion"), QStringLiteral("Notion")}};
    const QList<Item> b{Item{QStringLiteral("miro"), QStringLiteral("Miro")}};
    // The captions are expected in upper case because the helper below reads the label's actual
    // text, and the menu shows the localized string upper-cased.
    const QString connectedCaption
            = QStringLiteral("caption:") + localized(QStringLiteral("recording.export.connected")).toUpper();
    const QString addCaption = QStringLiteral("caption:") + localized(QStringLiteral("recording.export.add")).toUpper();
    struct Case
    {
        const char *name;
        QList<Item> connected, available, extras;
        QStringList layout;
    };
    // The cases fix where a separator belongs: between the connected and the available section,
    // and ahead of the extras even when nothing precedes them. A section without rows leaves no
    // caption behind, and an empty menu has no parts.
    const QList<Case> cases{
            {"only available", {}, b, {}, {addCaption, "row:miro"}},
            {"connected and available",
             a,
             b,
             {},
             {connectedCaption, "row:notion", "separator", addCaption, "row:miro"}},
            {"only extras", {}, {}, a, {"separator", "row:notion"}},
            {"nothing", {}, {}, {}, {}},
    };
    // The menu from the top down: its captions, its separators and the ids of its rows.
    const auto layoutOf = [](QWidget *menu) {
        QStringList layout;
        for (int i = 0; i < menu->layout()->count(); ++i) {
            // QLayoutItem::widget() returns null for a spacer or a nested layout, and the result
            // is used unchecked, so this helper relies on the menu's top layout holding widgets
            // alone.
            QWidget *part = menu->layout()->itemAt(i)->widget();
            // The cast to QLabel is unchecked and rests on the object name: whatever the menu
            // names "menuCaption" must be a QLabel.
            if (part->objectName() == QStringLiteral("menuCaption"))
                layout << QStringLiteral("caption:") + static_cast<QLabel *>(part)->text();
            else if (part->objectName() == QStringLiteral("menuSeparator"))
                layout << QStringLiteral("separator");
            else if (qobject_cast<DetailHeaderActions::MenuList *>(part)) {
                // A row's object name is a prefix, a colon and the item id. Taking everything from
                // section 1 onwards keeps ids that contain a colon whole, so a row for "docs:g1"
                // would read "row:docs:g1" and not "row:docs".
                for (int row = 0; row < part->layout()->count(); ++row)
                    layout << QStringLiteral("row:")
                                    + part->layout()->itemAt(row)->widget()->objectName().section(u':', 1);
            }
        }
        return layout;
    };
    for (const Case &c : cases) {
        QWidget holder;
        EXPECT_EQ(layoutOf(DetailHeaderActions::makeExportMenu(c.connected, c.available, c.extras, {}, &holder)), c.layout)
                << c.name;
    }
}

TEST_F(DetailHeaderMenus, APickClosesTheMenuFirstAndADisabledRowRunsNothing)
{
    using Item = DetailHeaderActions::Item;
    // The close callback and both actions write to this one list, so it records their relative
    // order as well as whether they ran.
    QStringList order;
    DetailHeaderActions::MenuList list(
            {Item{QStringLiteral("on"), QStringLiteral("On"), QStringLiteral("link"), true, Item::Accessory::none,
                  [&] { order << QStringLiteral("action"); }},
             Item{QStringLiteral("off"), QStringLiteral("Off"), QStringLiteral("link"), false, Item::Accessory::none,
                  [&] { order << QStringLiteral("disabled"); }}},
            [&] { order << QStringLiteral("close"); });
    // The return value tells whether the pick was accepted. For a disabled row neither callback
    // runs, so the menu also stays open.
    EXPECT_FALSE(list.pick(QStringLiteral("off")));
    EXPECT_TRUE(order.isEmpty());
    EXPECT_TRUE(list.pick(QStringLiteral("on")));
    EXPECT_EQ(order, (QStringList{"close", "action"}));
}

// Each click on a menu button bounces its symbol once, opening or closing the menu alike; with
// the desktop's reduced motion the symbol keeps still.
TEST_F(DetailHeaderMenus, AClickOnAMenuButtonBouncesItsSymbol)
{
    // A square of 22 pixels around the symbol, from 4 to 25 on both axes. The click at (15, 15)
    // lands inside it, and comparing this crop alone leaves changes elsewhere on the button out of
    // the result.
    const QRect symbolArea(4, 4, 22, 22);
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "full motion");
        // The setting is static and outlives the button, so it is set before the button is made on
        // each round and put back after the loop.
        SymbolTapEffect::setReduceMotion(reduce);
        QWidget window;
        DetailHeaderActions::MenuButton *share = DetailHeaderActions::makeShareButton({}, &window);
        window.resize(200, 60);
        window.show();
        // The reference image is taken before the first click. Both later comparisons, halfway
        // through and after the effect, are made against this same image.
        const QImage rest = share->grab().toImage().copy(symbolArea);
        // Two clicks on the same button: the first presents the menu and the second dismisses it,
        // which the check on isPresented() after the loop confirms.
        for (const char *click : {"opens", "closes"}) {
            SCOPED_TRACE(click);
            QTest::mouseClick(share, Qt::LeftButton, {}, QPoint(15, 15));
            scheduler.advance(SymbolTapEffect::duration / 2);
            const QImage midway = renderWidget(*share,
                                               QStringLiteral("detail-share-bounce-")
                                                       + (reduce ? QStringLiteral("reduced") : QStringLiteral("full")))
                                          .copy(symbolArea);
            if (reduce)
                EXPECT_EQ(midway, rest) << "the symbol moved with reduced motion";
            else
                EXPECT_NE(midway, rest) << "the symbol did not bounce halfway through the effect";
            // With the half already passed this brings the clock to one and a half durations, well
            // past the end, so a symbol that differs from the resting image now is stuck and not
            // merely late.
            scheduler.advance(SymbolTapEffect::duration);
            EXPECT_EQ(share->grab().toImage().copy(symbolArea), rest) << "the symbol did not come back to rest";
        }
        EXPECT_FALSE(share->isPresented());
    }
    // The checks in the loop are EXPECTs, which do not return on failure, so this reset is still
    // reached and later tests see full motion again.
    SymbolTapEffect::setReduceMotion(false);
}

TEST_F(DetailHeaderMenus, ShareEntriesAreEnabledByLinkAndNotes)
{
    auto plain = recording();
    // The link and the notes are set together, so the two recordings compare having neither with
    // having both.
    auto rich = recording([](Authorized::MurvaneRecording &r) {
        r.webLink = QUrl(QStringLiteral("https://app.example.com/r/r1"));
        Authorized::MurvaneRecording::Summary summary;
        summary.blocks = {detailblocks::text(QStringLiteral("1"))};
        r.summary = summary;
    });
    const auto enabled = [](const QList<DetailHeaderActions::Item> &items) {
        QList<bool> result;
        for (const auto &item : items)
            result << item.isEnabled;
        return result;
    };
    // An entry that cannot be used is switched off, not removed: the plain recording still lists
    // the four entries, with the web link and the email disabled.
    EXPECT_EQ(ids(shareItems(*plain, {})), (QStringList{"web_link", "email", "copy", "system_share"}));
    EXPECT_EQ(enabled(shareItems(*plain, {})), (QList<bool>{false, false, true, true}));
    EXPECT_EQ(enabled(shareItems(*rich, {})), (QList<bool>{true, true, true, true}));
}

TEST_F(DetailHeaderMenus, RedoOptionsStartFromTheAnalysisAndSubmitTheirRawValues)
{
    const QList<Authorized::AIEngine> engines{Authorized::AIEngine::gemini, Authorized::AIEngine::claude};
    auto bare = recording();
    // With the engines {gemini, claude} the selection starts on gemini, and with an empty list it
    // falls back to openai, so the selection holds an engine in both cases.
    const RedoSelection initial = redoInitialValues(*bare, engines);
    EXPECT_EQ(initial.language, QStringLiteral("en"));
    EXPECT_EQ(initial.length, Authorized::SummaryLength::medium);
    EXPECT_EQ(initial.meetingType, Authorized::TemplateKind::default_);
    EXPECT_EQ(initial.templateId, kNoTemplateId);
    EXPECT_EQ(initial.engine, Authorized::AIEngine::gemini);
    EXPECT_EQ(redoInitialValues(*bare, {}).engine, Authorized::AIEngine::openai);

    Authorized::Template withEngine;
    withEngine.id = QStringLiteral("t1");
    withEngine.name = QStringLiteral("Standup");
    withEngine.engine = Authorized::AIEngine::perplexity;
    Authorized::Template noEngine;
    noEngine.id = QStringLiteral("t2");
    noEngine.name = QStringLiteral("Retro");
    Authorized::Template noId;
    noId.name = QStringLiteral("Draft");
    // Declared before the view because the view's callback holds a reference to it. Locals are
    // destroyed in reverse order, so the list outlives the view.
    QList<RedoSubmission> submitted;
    RedoOptionsView view(*bare, {withEngine, noEngine, noId}, engines,
                         [&](const RedoSubmission &submission) { submitted << submission; });
    EXPECT_TRUE(view.hasEngineRow());
    // Submitted before anything is touched, so the first entry records the initial values in the
    // form they are handed on.
    view.submit();
    // Choosing a template that names an engine moves the engine too, here to perplexity, although
    // the list given to the view offers gemini and claude only.
    view.selectTemplate(QStringLiteral("t1"));
    EXPECT_EQ(view.selection().engine, Authorized::AIEngine::perplexity);
    // Neither a template without an engine nor going back to no template undoes the engine that t1
    // brought in. The selection keeps perplexity through both steps, and the second submission
    // carries it.
    view.selectTemplate(QStringLiteral("t2"));
    view.selectTemplate(kNoTemplateId);
    EXPECT_EQ(view.selection().engine, Authorized::AIEngine::perplexity);
    view.submit();
    // A template listed without an identifier counts as no template, never as "templateId=".
    view.selectTemplate(QString());
    view.submit();
    ASSERT_EQ(submitted.size(), 3);
    // The submission holds raw strings, "medium" and "default", where the selection holds enum
    // values, and the no-template identifier becomes an empty optional.
    EXPECT_EQ(submitted[0],
              (RedoSubmission{QStringLiteral("en"), QStringLiteral("medium"), QStringLiteral("default"), std::nullopt,
                              Authorized::AIEngine::gemini}));
    EXPECT_EQ(submitted[1].templateId, std::nullopt);
    EXPECT_EQ(submitted[1].engine, Authorized::AIEngine::perplexity);
    EXPECT_EQ(submitted[2].templateId, std::nullopt);

    // With one engine there is nothing to choose, so the row is left out. The empty callback is
    // fine here because this view is not submitted.
    RedoOptionsView single(*bare, {}, {Authorized::AIEngine::openai}, {});
    EXPECT_FALSE(single.hasEngineRow());
}

TEST_F(DetailHeaderMenus, TheTagFieldKeepsFifteenCharactersAsTheUserSeesThem)
{
    // Each of these emoji is one character to the user but two code points and four UTF-16 units,
    // so a limit counted with QString::size() would cut them far too early.
    const QString flag = QStringLiteral("🇩🇪");
    const QString thumb = QStringLiteral("👍🏽");
    // The helper turns a count of graphemes into a UTF-16 offset and cuts there. For sixteen flags
    // and a count of 15 the offset is 15 × 4 = 60 of 64 units; for the thumb followed by "abc" and
    // a count of 2 it is 4 + 1 = 5.
    const auto firstGraphemes
            = [](const QString &text, int count) { return text.left(Graphemes::offsetAfter(text, count)); };
    EXPECT_EQ(firstGraphemes(QString(20, u'a'), 15), QString(15, u'a'));
    EXPECT_EQ(firstGraphemes(flag.repeated(16), 15), flag.repeated(15));
    EXPECT_EQ(firstGraphemes(thumb + QStringLiteral("abc"), 2), thumb + u'a');

    AddTagFormState form;
    form.setText(QString(40, u'x'));
    int submits = 0;
    // The dialog gets a pointer to the form and a callback that refers to the counter, so both are
    // declared before it and outlive it.
    AddTagDialog dialog({.form = &form, .maxLength = 15, .onSubmit = [&] { ++submits; }});
    // The text held when the dialog opens is not cut; the first edit is.
    EXPECT_EQ(form.text().size(), 40);
    form.setError(QStringLiteral("Already there"));
    // The dialog is not shown in this test, so isVisible() would be false for the label either
    // way. isHidden() reflects the label's own state and tells the two cases apart.
    EXPECT_FALSE(dialog.findChild<QLabel *>(QStringLiteral("addTagError"))->isHidden());
    // QLineEdit::setText() emits textChanged but not textEdited, so the limit must apply to
    // changes made from code as well as to typing. The same change also clears the error that was
    // set above.
    dialog.field()->setText(QString(16, u'y'));
    EXPECT_EQ(form.text(), QString(15, u'y'));
    EXPECT_EQ(form.error(), std::nullopt);
    EXPECT_TRUE(dialog.findChild<QLabel *>(QStringLiteral("addTagError"))->isHidden());

    struct Case
    {
        QString text;
        bool valid;
    };
    // Spaces and tabs alone make the text invalid, but a newline counts as content.
    // QString::trimmed() would strip the newline too, so the rule is narrower than a test for
    // trimmed emptiness. The form and the Add button must agree on every case.
    for (const Case &c : QList<Case>{{QString(), false},
                                     {QStringLiteral(" \t "), false},
                                     {QStringLiteral("\n"), true},
                                     {QStringLiteral(" a "), true}}) {
        dialog.field()->setText(c.text);
        EXPECT_EQ(form.isValid(), c.valid) << c.text.toStdString();
        EXPECT_EQ(dialog.findChild<QPushButton *>(QStringLiteral("addTagAdd"))->isEnabled(), c.valid) << c.text.toStdString();
    }
    dialog.field()->setText(QString());
    // Return reaches onSubmit although the field is empty and the Add button is disabled for that
    // text. The button's state does not gate the key, so the callback can be called with an
    // invalid form.
    QTest::keyClick(dialog.field(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
}

TEST_F(DetailHeaderMenus, SheetHostShowsTheLastRequestAndDismissesOnce)
{
    DetailSheetHost host;
    // The two objects serve only as publisher identities. The host keeps a request per publisher,
    // which is why withdrawing the second one later brings the first one's request back.
    QObject first;
    QObject second;
    int dismissals = 0;
    int builds = 0;
    // Makes requests that differ just in their id and share the two counters, so a repeated id can
    // be seen in the build count and a dismissal from either request is counted.
    const auto request = [&](const QString &id) {
        return DetailSheetRequest{id,
                                  [&](QWidget *parent) {
                                      ++builds;
                                      auto *content = new QLabel(QStringLiteral("card"), parent);
                                      // The fixed size keeps the card well away from the corner:
                                      // 200 by 120 centred in 600 by 400 starts near (200, 140),
                                      // so the later click at (5, 5) falls on the dim layer.
                                      content->setFixedSize(200, 120);
                                      return content;
                                  },
                                  [&] { ++dismissals; }};
    };
    QWidget area;
    area.resize(600, 400);
    DetailSheetOverlay overlay(&host, &area);
    area.show();
    area.activateWindow();
    // Qt gives keyboard focus only within an active window, and the Escape step further down sets
    // the focus on the overlay.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    host.publish(&first, request(QStringLiteral("a")));
    host.publish(&second, request(QStringLiteral("b")));
    EXPECT_EQ(host.current()->id, QStringLiteral("b"));
    host.publish(&second, request(QStringLiteral("b")));
    EXPECT_EQ(builds, 2) << "a request with the shown id keeps the card";
    // An empty optional withdraws the request of that publisher alone. The first publisher's
    // request was covered, not discarded, and becomes current again.
    host.publish(&second, std::nullopt);
    EXPECT_EQ(host.current()->id, QStringLiteral("a"));
    QWidget *card = shownSheetCard(&overlay);
    ASSERT_NE(card, nullptr);
    const QRect cardRect(card->mapTo(&overlay, QPoint(0, 0)), card->size());
    EXPECT_EQ(cardRect.center(), area.rect().center());

    // A click inside the card does not dismiss; one on the dim layer and Escape each do once.
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, cardRect.center());
    EXPECT_EQ(dismissals, 0);
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dismissals, 1);
    overlay.setFocus();
    // The second dismissal works because the first one merely ran the callback. The request stays
    // with the host until its publisher withdraws it, so the card is still there to receive
    // Escape.
    QTest::keyClick(&overlay, Qt::Key_Escape);
    EXPECT_EQ(dismissals, 2);

    // Heights are kept per publisher like the requests. With 40 and 72 published the host reports
    // 72, and it returns to 0 once both publishers have reported 0.
    host.publishComposerHeight(&first, 40);
    host.publishComposerHeight(&second, 72);
    EXPECT_EQ(host.composerHeight(), 72);
    host.publishComposerHeight(&second, 0);
    host.publishComposerHeight(&first, 0);
    EXPECT_EQ(host.composerHeight(), 0);
}

// The card comes in on a spring: the dim strengthens and the card grows from 0.96 of its size as it
// appears; withdrawn, both go the same way, the overlay letting clicks through meanwhile, and then
// it hides.
TEST_F(DetailHeaderMenus, TheSheetComesAndGoesOnASpring)
{
    DetailSheetHost host;
    QObject publisher;
    QWidget area;
    fillWithBackground(area, QSize(600, 400));
    DetailSheetOverlay overlay(&host, &area);
    area.show();
    // The panel without a sheet gives the upper bound for the corner's grey. A lower grey is
    // darker, so the states must order as bare, then partway, then fully shown.
    const QImage bare = renderWidget(area, QStringLiteral("detail-sheet-none"));
    // The corner's grey: the dim over the panel is all of the card's coming and going seen there.
    const auto cornerGrey = [](const QImage &image) { return qGray(image.pixel(5, 5)); };
    host.publish(&publisher,
                 DetailSheetRequest{QStringLiteral("card"),
                                    [](QWidget *parent) {
                                        auto *content = new QLabel(QStringLiteral("A card over the panel"), parent);
                                        content->setAlignment(Qt::AlignCenter);
                                        content->setFixedSize(240, 120);
                                        return content;
                                    },
                                    [] {}});
    ASSERT_TRUE(overlay.isVisible());
    EXPECT_EQ(cornerGrey(renderWidget(area, QStringLiteral("detail-sheet-start"))), cornerGrey(bare))
            << "the card starts out of sight";
    // The scheduler's clock moves only when the test advances it: 0.06 s catches the spring on its
    // way, and another full second lets it settle.
    scheduler.advance(0.06);
    const QImage coming = renderWidget(area, QStringLiteral("detail-sheet-coming"));
    scheduler.advance(1.0);
    const QImage shown = renderWidget(area, QStringLiteral("detail-sheet-shown"));
    // Partway the corner's dim is lighter than at rest, and darker than no dim at all.
    EXPECT_GT(cornerGrey(coming), cornerGrey(shown)) << "the dim did not come in with the card";
    EXPECT_LT(cornerGrey(coming), cornerGrey(bare)) << "the dim came in after the card";
    ASSERT_NE(shownSheetCard(&overlay), nullptr);

    host.publish(&publisher, std::nullopt);
    // The request ends at once while the picture lags behind. From here on the card no longer
    // counts as shown, although the overlay remains visible until the spring has run out.
    EXPECT_EQ(shownSheetCard(&overlay), nullptr) << "a withdrawn card still takes clicks";
    EXPECT_TRUE(overlay.isVisible()) << "the card goes on its spring, not at once";
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents)) << "a leaving card holds no clicks";
    scheduler.advance(0.06);
    const QImage going = renderWidget(area, QStringLiteral("detail-sheet-going"));
    EXPECT_GT(cornerGrey(going), cornerGrey(shown)) << "the dim went at once";
    EXPECT_LT(cornerGrey(going), cornerGrey(bare)) << "the dim stayed at rest";
    scheduler.advance(1.0);
    EXPECT_FALSE(overlay.isVisible());
    // deleteLater() merely posts an event, and no event loop runs here to deliver it. Without this
    // flush the frame would still be found as a child even if it had been released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(overlay.findChildren<QWidget *>(QStringLiteral("detailSheetFrame")).size(), 0)
            << "the leaving card was kept";
}

TEST_F(DetailHeaderMenus, VisibilityPickerReportsAnotherLevelAndRecordsIt)
{
    QList<V> picked;
    RecordingVisibilityControl control(
            V::private_, [&](V value) { picked << value; }, QStringLiteral("r1"),
            RecordingVisibilityControl::headerOptions());
    // Picking the level that is already set is no change, so it neither calls back nor records an
    // event. That is why a single event is expected after the next pick.
    control.pick(V::private_);
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_TRUE(eventsNamed(QStringLiteral("app_recording")).isEmpty());
    control.pick(V::summaryOnly);
    EXPECT_EQ(picked, (QList<V>{V::summaryOnly}));
    // The caller moves the selection, not the picker.
    EXPECT_EQ(control.currentVisibility(), V::private_);
    const auto events = eventsNamed(QStringLiteral("app_recording"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value(QStringLiteral("metadata")).toString(), QStringLiteral("visibility_summary_only"));
    EXPECT_EQ(events[0].value(QStringLiteral("recording_id")).toString(), QStringLiteral("r1"));
    EXPECT_EQ(events[0].value(QStringLiteral("meta.info")).toString(), QStringLiteral("Change Visibility"));

    // Without a callback and without a recording id the pick is still recorded, but the event
    // leaves the recording_id key out instead of storing an empty value.
    RecordingVisibilityControl anonymous(V::team, {}, std::nullopt, RecordingVisibilityControl::headerOptions());
    anonymous.pick(V::private_);
    EXPECT_FALSE(eventsNamed(QStringLiteral("app_recording")).last().contains(QStringLiteral("recording_id")));
    // Three segments, two separators between them.
    const QList<QRect> rects = control.segmentRects();
    ASSERT_EQ(rects.size(), 3);
    // QRect::right() is the last pixel inside the rectangle, not the one after it. A segment
    // covering 0 to 59 is followed by a separator at pixel 60 and the next segment at 61, which is
    // right() + 2.
    EXPECT_EQ(rects[1].left(), rects[0].right() + 2);
    // The control ends directly after the last segment, so no separator trails it.
    EXPECT_EQ(control.width(), rects[2].right() + 1);
}

TEST_F(DetailHeaderMenus, ChatDockOpensByShortcutAndClosesByEscape)
{
    QWidget window;
    window.resize(900, 700);
    AIChatDock dock(QStringLiteral("r1"), &window, &window);
    window.show();
    window.activateWindow();
    // A window shortcut fires only while its window is active, so the key presses below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(dock.shapeSize().height(), AIChatDock::pillHeight);
    EXPECT_GT(dock.measuredPillWidth(), 60);
    EXPECT_TRUE(dock.isSweeping());

    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(dock.isOpen()) << "Escape does nothing while closed";
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(dock.isOpen());
    // The frame grows from the pill to the panel on a spring: part of the way a moment in.
    EXPECT_EQ(dock.shapeSize().height(), AIChatDock::pillHeight) << "the dock opened at once";
    // A short step leaves the spring between its ends, so height and width must both lie strictly
    // between the pill's and the panel's measures.
    scheduler.advance(0.05);
    EXPECT_GT(dock.shapeSize().height(), AIChatDock::pillHeight) << "the dock has not started to open";
    EXPECT_LT(dock.shapeSize().height(), AIChatDock::openHeight) << "the dock opened at once";
    EXPECT_GT(dock.shapeSize().width(), dock.measuredPillWidth());
    EXPECT_LT(dock.shapeSize().width(), AIChatDock::openWidth);
    scheduler.advance(1.0);
    EXPECT_EQ(dock.shapeSize(), QSize(AIChatDock::openWidth, AIChatDock::openHeight));
    // Without a chat view made for it, the dock shows why.
    QWidget *chat = dock.findChild<QWidget *>(QStringLiteral("chatDockPlaceholder"));
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->isVisible());
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // The count is still 1 from the first opening, so a shortcut pressed while the dock is open
    // records no second event.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_chat")).size(), 1) << "the shortcut does nothing while open";
    // The key goes to the placeholder inside the dock, not to the window, so Escape must also
    // close the dock when it arrives at its content.
    QTest::keyClick(chat, Qt::Key_Escape);
    EXPECT_FALSE(dock.isOpen());
    // And back to the pill the same way.
    scheduler.advance(0.05);
    EXPECT_GT(dock.shapeSize().height(), AIChatDock::pillHeight) << "the dock closed at once";
    EXPECT_LT(dock.shapeSize().height(), AIChatDock::openHeight) << "the dock has not started to close";
    scheduler.advance(1.0);
    EXPECT_EQ(dock.shapeSize().height(), AIChatDock::pillHeight);
    // Opened once on this recording: no more sweep, even after closing.
    EXPECT_FALSE(dock.isSweeping());
    EXPECT_TRUE(dock.hasOpenedHere());
    dock.open();
    dock.close();
    // The second event comes from the direct open(). Neither way of closing, by Escape or by
    // close(), adds one.
    EXPECT_EQ(eventsNamed(QStringLiteral("app_chat")).size(), 2);
    const QVariantMap event = eventsNamed(QStringLiteral("app_chat")).first();
    EXPECT_EQ(event.value(QStringLiteral("meta.info")).toString(), QStringLiteral("Open AI Chat Dock"));
    EXPECT_FALSE(event.contains(QStringLiteral("recording_id")));
    EXPECT_FALSE(event.contains(QStringLiteral("feature")));

    // Another recording while closed sweeps again from the left; while open it only follows.
    dock.setRecordingId(QStringLiteral("r2"));
    // Whether the dock was opened is remembered for the current recording, so r2 starts afresh.
    // Switching to r3 with the dock open counts as opened there straight away, since its chat is
    // already in view.
    EXPECT_FALSE(dock.hasOpenedHere());
    EXPECT_TRUE(dock.isSweeping());
    dock.open();
    dock.setRecordingId(QStringLiteral("r3"));
    EXPECT_TRUE(dock.hasOpenedHere());
    EXPECT_EQ(dock.recordingId(), QStringLiteral("r3"));
}

// The closed pill's sheen crosses it three times from the left, each pass eased in and out over
// 1.4 s on the test clock, then rests on the right; under reduced motion it rests there at once.
TEST_F(DetailHeaderMenus, TheSheenCrossesThePillThreeTimesThenRests)
{
    QWidget window;
    window.resize(900, 700);
    AIChatDock dock(QStringLiteral("r1"), &window, &window);
    window.show();
    ASSERT_TRUE(dock.isSweeping());
    EXPECT_EQ(dock.sheenOffset(), AIChatDock::sheenLeft) << "the sweep did not start on the left";
    // The steps below bring the clock to 0.2, 0.5, 1.05 and 3.05 passes: early in the first pass,
    // at its middle, just inside the second and just beyond the third.
    const double pass = AIChatDock::sweepSeconds;
    scheduler.advance(pass * 0.2);
    const double early = dock.sheenOffset();
    EXPECT_GT(early, AIChatDock::sheenLeft);
    // On a straight line from -R to R, where R is sheenRight, a fifth of the pass would reach -R +
    // 0.2 × 2R = -0.6R. Easing in must leave the band further left than that.
    EXPECT_LT(early, -0.6 * AIChatDock::sheenRight) << "an eased pass starts slower than a straight line";
    scheduler.advance(pass * 0.3);
    EXPECT_NEAR(dock.sheenOffset(), 0, 25) << "half a pass brings the band to the pill's middle";
    // The second pass starts from the left again.
    scheduler.advance(pass * 0.55);
    EXPECT_LT(dock.sheenOffset(), -0.6 * AIChatDock::sheenRight) << "the second pass did not start again from the left";
    EXPECT_TRUE(dock.isSweeping());
    scheduler.advance(pass * 2);
    EXPECT_FALSE(dock.isSweeping()) << "more than three passes";
    EXPECT_EQ(dock.sheenOffset(), AIChatDock::sheenRight);

    appearance.setReducedMotion(true);
    // Changing the recording is what would start a new sweep, so the reduced setting has to be in
    // force before this call.
    dock.setRecordingId(QStringLiteral("r2"));
    EXPECT_FALSE(dock.isSweeping());
    EXPECT_EQ(dock.sheenOffset(), AIChatDock::sheenRight) << "under reduced motion the band rests at once";
    appearance.setReducedMotion(false);
}

// Opening, the pill's contents fade out over 0.1 s (ease-out) while the panel fades in after 0.1 s;
// closing, the panel stays where it is and fades out with the same timing while the frame springs
// back and the pill's contents fade in, then goes. Under reduced motion both happen at once.
TEST_F(DetailHeaderMenus, TheChatDocksPillAndPanelCrossOverAsItOpensAndCloses)
{
    QWidget window;
    window.resize(900, 700);
    AIChatDock dock(QStringLiteral("r1"), &window, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Flushes pending deletions before it looks, so a panel released through deleteLater() is not
    // counted as still present. A pointer taken from an earlier call may therefore be dangling
    // after the next one.
    const auto panels = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dock.findChildren<QWidget *>(QStringLiteral("chatDockPanel"));
    };
    const auto panelOpacity = [](QWidget *panel) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(panel->graphicsEffect());
        // A widget without an opacity effect is painted fully opaque, so a panel that carries no
        // effect counts as 1.
        return effect ? effect->opacity() : 1.0;
    };
    ASSERT_EQ(dock.pillPresence(), 1.0);

    dock.open();
    ASSERT_EQ(panels().size(), 1);
    EXPECT_EQ(dock.pillPresence(), 1.0) << "the pill went at once";
    scheduler.advance(0.05);
    // An ease-out covers more than half of its way in half of its time, so at 0.05 s of 0.1 s less
    // than half of the pill's presence may remain.
    EXPECT_LT(dock.pillPresence(), 0.5) << "the pill's fade should ease out: over half way at half time";
    EXPECT_GT(dock.pillPresence(), 0.0) << "the pill went at once";
    EXPECT_EQ(panelOpacity(panels().first()), 0.0) << "the panel should wait 0.1 s before it fades in";
    scheduler.advance(0.15);
    EXPECT_EQ(dock.pillPresence(), 0.0) << "the pill should be gone after 0.1 s";
    scheduler.advance(1.0);
    ASSERT_EQ(panels().size(), 1);
    EXPECT_EQ(panelOpacity(panels().first()), 1.0);

    dock.close();
    ASSERT_EQ(panels().size(), 1) << "the panel went at once instead of fading out";
    QWidget *leaving = panels().first();
    EXPECT_TRUE(leaving->isVisible());
    EXPECT_TRUE(leaving->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a closed panel still takes clicks";
    scheduler.advance(0.05);
    EXPECT_EQ(panelOpacity(leaving), 1.0) << "the panel should wait 0.1 s before it fades out";
    EXPECT_GT(dock.pillPresence(), 0.5) << "the pill's fade in should ease out";
    EXPECT_LT(dock.pillPresence(), 1.0) << "the pill came back at once";
    scheduler.advance(0.13);
    // This must come before the leaving pointer is used again: the lookup releases deleted panels,
    // and if the panel had gone already the next lines would read freed memory. At 0.18 s the fade
    // has begun after its 0.1 s wait but is not over.
    ASSERT_EQ(panels().size(), 1) << "the panel went before its fade ended";
    EXPECT_GT(panelOpacity(leaving), 0.0) << "the panel should be part-way out";
    EXPECT_LT(panelOpacity(leaving), 1.0) << "the panel should be part-way out";
    EXPECT_EQ(dock.pillPresence(), 1.0);
    renderWidget(window, QStringLiteral("chat-dock-closing"));
    scheduler.advance(0.2);
    EXPECT_TRUE(panels().isEmpty()) << "the closed panel stays after its fade";
    scheduler.advance(1.0);
    EXPECT_EQ(dock.shapeSize().height(), AIChatDock::pillHeight);

    // Opening again inside the fade-out drops the old panel at once.
    dock.open();
    scheduler.advance(1.0);
    dock.close();
    // At 0.15 s the old panel is still fading, since it was seen part-way out at 0.18 s above, so
    // this opening does meet a panel that is on its way out.
    scheduler.advance(0.15);
    dock.open();
    EXPECT_EQ(panels().size(), 1) << "the closing panel stays beside the new one";
    scheduler.advance(1.0);

    WindowAdditions::setReducedMotionProvider([] { return true; });
    // A failed ASSERT returns from the test early, so the provider is reset by a guard and not by
    // a last statement. It is static and would otherwise carry over into later tests.
    const auto restore = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    // From here on the clock is not advanced, so the expected end states have to be reached within
    // the calls themselves.
    dock.close();
    EXPECT_TRUE(panels().isEmpty()) << "reduced motion closes the panel at once";
    EXPECT_EQ(dock.pillPresence(), 1.0) << "reduced motion shows the pill at once";
    dock.open();
    EXPECT_EQ(dock.pillPresence(), 0.0) << "reduced motion takes the pill away at once";
    ASSERT_EQ(panels().size(), 1);
    EXPECT_EQ(panelOpacity(panels().first()), 1.0) << "reduced motion shows the panel at once";
}

TEST_F(DetailHeaderMenus, TopicRailFollowsEditedTitlesAndReportsTheTopicId)
{
    using namespace detailblocks;
    QStringList selected;
    SummaryTopicsRail rail(QStringLiteral("r1"),
                           {topic(QStringLiteral("A"), QStringLiteral("Roadmap")), text(QStringLiteral("1")),
                            topic(QStringLiteral("B"), QStringLiteral("Hiring")), text(QStringLiteral("2"))},
                           [&](const QString &id) { selected << id; });
    // Four blocks give two topics, because the text blocks between them get no row in the rail.
    ASSERT_EQ(rail.topics().size(), 2);
    EXPECT_EQ(rail.width(), 164);
    // An edited title with the same count and end ids is shown, not the old one.
    rail.setBlocks(QStringLiteral("r1"),
                   {topic(QStringLiteral("A"), QStringLiteral("Roadmap 2027")), text(QStringLiteral("1")),
                    topic(QStringLiteral("B"), QStringLiteral("Hiring")), text(QStringLiteral("2"))});
    EXPECT_EQ(rail.topics().first().title, QStringLiteral("Roadmap 2027"));
    // Rows are named after the topic's id, not its title, so the row can be found after the title
    // was edited, and the click below reports that same id.
    auto *row = rail.findChild<QWidget *>(QStringLiteral("rail-A"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(selected, (QStringList{"A"}));
    rail.setBlocks(QStringLiteral("r1"), {topic(QStringLiteral("A"), QStringLiteral("Only one"))});
    // A single topic leaves nothing to jump between, so the rail hides itself. The rail is not
    // shown in this test, which is why isHidden() is checked: isVisible() would be false with two
    // topics as well.
    EXPECT_TRUE(rail.isHidden());
}

TEST_F(DetailHeaderMenus, ActionSectionTicksThroughTheCompletedStore)
{
    using namespace detailblocks;
    // The section works on this store through a pointer, so the store is declared first and
    // destroyed last.
    Recordings::CompletedActionStore store;
    int opened = 0;
    SummaryActionsSection section(
            {topic(QStringLiteral("A"), QStringLiteral("Roadmap")),
             task(QStringLiteral("t1"), QStringLiteral("Send the plan"), QStringLiteral("A")),
             task(QStringLiteral("t2"), QStringLiteral("  "), QStringLiteral("A")),
             task(QStringLiteral("t3"), QStringLiteral("Book a room"))},
            QStringLiteral("r-actions"), [&] { ++opened; }, &store);
    // Three tasks give two rows: t2 has nothing but spaces as its title and is left out. The
    // topic's title is looked up through the id given with the task, so t1 shows "Roadmap" and t3,
    // which names no topic, has none.
    ASSERT_EQ(section.rows().size(), 2);
    EXPECT_EQ(section.rows()[0].topic, std::optional<QString>(QStringLiteral("Roadmap")));
    EXPECT_EQ(section.rows()[1].topic, std::nullopt);
    EXPECT_FALSE(section.isCompleted(QStringLiteral("t1")));
    // Toggling goes both ways: the first call marks the task as completed and the second takes the
    // mark back.
    section.toggle(QStringLiteral("t1"));
    EXPECT_TRUE(section.isCompleted(QStringLiteral("t1")));
    section.toggle(QStringLiteral("t1"));
    EXPECT_FALSE(section.isCompleted(QStringLiteral("t1")));
    auto *open = section.findChild<QPushButton *>(QStringLiteral("openActions"));
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(opened, 1);
}
