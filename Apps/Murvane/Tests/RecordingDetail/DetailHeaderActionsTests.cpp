// The header's actions against a loopback backend through the real recordings model: tags through
// the add-tag card and the chips, the visibility picker (a refused change restores the level), the
// share actions' copies, an export picked twice, and renders of the header, its menus and cards in
// light and dark (rendered/ under the build folder).
#include "../Support/ShownPart.h"
#include "DetailPanelTestSupport.h"
#include "DetailParts.h"

#include "Murvane/Integrations/ExportMarkdown.h"
#include "Murvane/Integrations/ObsidianExport.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/RecordingDetail/AIChatDock.h"
#include "Murvane/RecordingDetail/AddTagDialog.h"
#include "Murvane/RecordingDetail/DetailHeaderActions.h"
#include "Murvane/RecordingDetail/DetailHeaderItems.h"
#include "Murvane/RecordingDetail/DetailPanelHeader.h"
#include "Murvane/RecordingDetail/DetailSheet.h"
#include "Murvane/RecordingDetail/RecordingDetailLoader.h"
#include "Murvane/RecordingDetail/RecordingVisibilityControl.h"
#include "Murvane/RecordingDetail/RedoOptionsView.h"
#include "Murvane/RecordingDetail/SummaryTopicsRail.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/Tiles/RowPresentation.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"
#include "MurvanePlatform/Fakes/FakeWorkspace.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::RecordingDetail;

namespace {

using V = Authorized::RecordingVisibility;

class DetailHeaderActionsTest : public RecordingDetailPanelTest
{
protected:
    DetailHeaderActionsTest()
    {
        teams.setTeams({Authorized::TeamSummary{QStringLiteral("team-product"), QStringLiteral("Product"),
                                                QStringLiteral("member")}});
    }

    Authorized::MurvaneRecording richRecording()
    {
        Authorized::MurvaneRecording recording = serverRecording();
        recording.folderId = QStringLiteral("f1");
        recording.tags = QStringList{QStringLiteral("planning")};
        recording.webLink = QUrl(QStringLiteral("https://app.example.com/r/r1"));
        recording.visibility = V::team;
        recording.debugValues = QMap<QString, QString>{{QStringLiteral("b"), QStringLiteral("2")},
                                                       {QStringLiteral("a"), QStringLiteral("1")}};
        return recording;
    }

    std::unique_ptr<RecordingDetailPanelView> openPanel(const Authorized::MurvaneRecording &recording,
                                                        bool withTeam = true)
    {
        server.on("GET", QStringLiteral("/api/recording/") + recording.id, ok(recording));
        auto panel = std::make_unique<RecordingDetailPanelView>(
                RecordingDetailPanelView::Options{.recordingId = recording.id,
                                                  .recordingsModel = model.get(),
                                                  .router = &router,
                                                  .teams = withTeam ? &teams : nullptr,
                                                  .player = &player,
                                                  .copyIdentifier = [this](const QString &id) { copiedIds << id; },
                                                  .connections = &connections,
                                                  .preferences = &preferences,
                                                  .showsServerDebug = [] { return true; }});
        panel->resize(860, 620);
        EXPECT_TRUE(waitFor([&] { return panel->state() == RecordingDetailPanelView::State::loaded; }));
        return panel;
    }

    QList<QJsonObject> putBodies() const
    {
        QList<QJsonObject> bodies;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == "PUT" && request.path == QStringLiteral("/api/recording/r1"))
                bodies << QJsonDocument::fromJson(request.body).object();
        }
        return bodies;
    }

    TeamsViewModel teams{TeamsViewModel::Options{}};
    DetailConnections connections{nullptr};
    QStringList copiedIds;
};

// A menu's or card's content on the surface it is shown on.
std::unique_ptr<QWidget> onCard(QWidget *content, int width = 0)
{
    auto card = std::make_unique<QWidget>();
    card->setAutoFillBackground(true);
    QPalette p = card->palette();
    p.setColor(QPalette::Window, paletteColor(ColorToken::surface));
    card->setPalette(p);
    auto *layout = new QVBoxLayout(card.get());
    layout->setContentsMargins(6, 6, 6, 6);
    content->setParent(card.get());
    layout->addWidget(content);
    if (width > 0)
        card->setFixedWidth(width);
    card->adjustSize();
    return card;
}

} // namespace

// A tag chip's delete badge fades in over 0.1 s as the pointer comes onto the chip and out as it
// leaves; under reduced motion it is there and gone at once.
TEST_F(DetailHeaderActionsTest, ATagsDeleteBadgeFadesWithThePointer)
{
    auto panel = openPanel(richRecording());
    QWidget *chip = panel->findChild<QWidget *>(QStringLiteral("tagChip"));
    ASSERT_TRUE(chip) << "the recording's tag is shown";
    constexpr double frame = 1.0 / 60;
    const auto badge = [&] {
        // The badge's corner of the chip, as drawn.
        return chip->grab(QRect(chip->width() - 12, 0, 12, 12)).toImage();
    };
    const auto distance = [](const QImage &a, const QImage &b) {
        qint64 sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue())
                        + std::abs(p.alpha() - q.alpha());
            }
        return sum;
    };
    const auto enter = [&] {
        QEnterEvent event(QPointF(chip->width() - 6, 6), QPointF(chip->width() - 6, 6), chip->mapToGlobal(QPointF(6, 6)));
        QCoreApplication::sendEvent(chip, &event);
    };
    const auto leave = [&] {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(chip, &event);
    };
    const QImage without = badge();
    enter();
    EXPECT_EQ(badge(), without) << "the badge jumped in";
    scheduler.advance(0.05);
    const QImage halfway = badge();
    scheduler.advance(0.05 + frame);
    const QImage with = badge();
    const qint64 apart = distance(without, with);
    ASSERT_GT(apart, 0) << "the badge shows over the hovered chip";
    EXPECT_GT(distance(halfway, without), 0);
    EXPECT_LT(distance(halfway, without), apart) << "half-way the badge is part-way in";
    leave();
    scheduler.advance(0.05);
    EXPECT_GT(distance(badge(), without), 0) << "the badge left without its fade";
    scheduler.advance(0.05 + frame);
    EXPECT_EQ(badge(), without);

    appearance.setReducedMotion(true);
    enter();
    EXPECT_EQ(badge(), with) << "reduced motion shows the badge at once";
    leave();
    EXPECT_EQ(badge(), without);
    appearance.setReducedMotion(false);
}

TEST_F(DetailHeaderActionsTest, TagsGoToTheBackendTrimmedAndWithinTheLimit)
{
    server.on("PUT", QStringLiteral("/api/recording/r1"), ok(richRecording()));
    auto panel = openPanel(richRecording());
    DetailPanelHeader *header = headerOf(&*panel);
    const auto addTagShown = [&] {
        return panel->sheetHost()->current() && panel->sheetHost()->current()->id == QStringLiteral("addTag");
    };
    // Sixteen characters after trimming (the text the card opens with is not cut) are not sent, and
    // the card stays open with the text.
    header->tagForm()->setText(QStringLiteral(" ") + QString(16, u'x'));
    header->showAddTag();
    ASSERT_TRUE(panel->sheetHost()->current());
    EXPECT_EQ(panel->sheetHost()->current()->id, QStringLiteral("addTag"));
    ASSERT_NE(shownSheetCard(panel->findChild<murvane::RecordingDetail::DetailSheetOverlay *>(
                      QStringLiteral("detailSheetOverlay"))),
              nullptr);
    auto *dialog = shownSheetCard(panel->findChild<murvane::RecordingDetail::DetailSheetOverlay *>(
                                          QStringLiteral("detailSheetOverlay")))
                           ->findChild<AddTagDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->text().size(), 17);
    header->submitTag();
    EXPECT_TRUE(addTagShown());
    EXPECT_EQ(header->tagForm()->text().size(), 17);
    header->tagForm()->setText(QStringLiteral("  launch\n"));
    header->submitTag();
    EXPECT_FALSE(addTagShown());
    EXPECT_FALSE(panel->sheetHost()->current());
    EXPECT_TRUE(header->tagForm()->text().isEmpty());
    ASSERT_TRUE(waitFor([&] { return putBodies().size() == 1; }));
    EXPECT_EQ(putBodies()[0].value(QStringLiteral("addTag")).toString(), QStringLiteral("launch"));

    // Dismissing the card another way keeps the typed text for the next opening.
    header->showAddTag();
    header->tagForm()->setText(QStringLiteral("draft"));
    panel->findChild<murvane::RecordingDetail::DetailSheetOverlay *>(QStringLiteral("detailSheetOverlay"))->dismiss();
    EXPECT_FALSE(addTagShown());
    EXPECT_EQ(header->tagForm()->text(), QStringLiteral("draft"));

    headerOf(&*panel)->removeTag(QStringLiteral("planning"));
    ASSERT_TRUE(waitFor([&] { return putBodies().size() == 2; }));
    EXPECT_EQ(putBodies()[1].value(QStringLiteral("removeTag")).toString(), QStringLiteral("planning"));
    const auto events = eventsNamed(QStringLiteral("app_recording"));
    QStringList infos;
    for (const QVariantMap &event : events)
        infos << event.value(QStringLiteral("meta.info")).toString();
    EXPECT_EQ(infos.count(QStringLiteral("Add Tag")), 1);
    EXPECT_EQ(infos.count(QStringLiteral("Remove Tag")), 1);
}

TEST_F(DetailHeaderActionsTest, ARefusedVisibilityChangeShowsTheLevelTheBackendKept)
{
    Authorized::MurvaneRecording answered = richRecording();
    answered.visibility = V::summaryOnly;
    server.on("PUT", QStringLiteral("/api/recording/r1"),
              QList<HttpReply>{HttpReply::json(500, errorBody(1000, "internal_server_error")),
                               HttpReply::json(500, errorBody(1000, "internal_server_error")),
                               HttpReply::json(500, errorBody(1000, "internal_server_error")), ok(answered)});
    auto panel = openPanel(richRecording());
    DetailPanelHeader *header = headerOf(&*panel);
    ASSERT_NE(header->visibilityControl(), nullptr);
    EXPECT_EQ(header->currentVisibility(), V::team);

    header->visibilityControl()->pick(V::private_);
    EXPECT_EQ(header->visibilityControl()->currentVisibility(), V::private_) << "shown at once";
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(0.25);
        return std::any_of(toasts->toasts.begin(), toasts->toasts.end(), [](const RecordedToast &toast) {
            return toast.title == localized(QStringLiteral("toast.visibility.update_failed"));
        });
    }));
    EXPECT_EQ(header->currentVisibility(), V::team);
    EXPECT_EQ(header->visibilityControl()->currentVisibility(), V::team);
    ASSERT_FALSE(putBodies().isEmpty());
    EXPECT_FALSE(putBodies()[0].value(QStringLiteral("visibility")).toObject().contains(QStringLiteral("teamId")));

    const int before = int(putBodies().size());
    header->visibilityControl()->pick(V::summaryOnly);
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(0.25);
        return header->currentVisibility() == V::summaryOnly && int(putBodies().size()) > before
                && server.requests().size() > 0;
    }));
    const QJsonObject sent = putBodies().last().value(QStringLiteral("visibility")).toObject();
    EXPECT_EQ(sent.value(QStringLiteral("visibility")).toString(), QStringLiteral("summary_only"));
    EXPECT_EQ(sent.value(QStringLiteral("teamId")).toString(), QStringLiteral("team-product"));
}

TEST_F(DetailHeaderActionsTest, ShareActionsCopyAndConfirm)
{
    Authorized::MurvaneRecording withoutLink = richRecording();
    withoutLink.id = QStringLiteral("r2");
    withoutLink.webLink.reset();
    auto panel = openPanel(richRecording());
    DetailPanelHeader *header = headerOf(&*panel);
    header->copyWebLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://app.example.com/r/r1"));
    ASSERT_FALSE(toasts->toasts.isEmpty());
    EXPECT_EQ(toasts->toasts.last().message, std::optional<QString>(QStringLiteral("https://app.example.com/r/r1")));

    // The desktop's share menu mails the link through a mailto: address, or copies it. The mail
    // carries the title and the link alone, each percent-encoded, to the desktop's mail program.
    FakeWorkspace desktop;
    ScopedWorkspace scopedDesktop{desktop};
    QMenu *menu = header->buildShareViaMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions().first()->trigger();
    delete menu;
    ASSERT_EQ(desktop.opened().size(), 1) << "the mail action opens one address";
    const QUrl mailto = desktop.opened().first().url;
    EXPECT_EQ(mailto.scheme(), QStringLiteral("mailto"));
    const QUrlQuery mail(mailto);
    EXPECT_EQ(mail.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Weekly planning & <b>review</b>"));
    EXPECT_EQ(mail.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QStringLiteral("https://app.example.com/r/r1"));

    panel.reset();
    auto bare = openPanel(withoutLink);
    QGuiApplication::clipboard()->clear();
    headerOf(&*bare)->shareRecording();
    EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("# Weekly planning")));
    QStringList infos;
    for (const QVariantMap &event : eventsNamed(QStringLiteral("app_recording")))
        infos << event.value(QStringLiteral("meta.info")).toString();
    EXPECT_EQ(infos.count(QStringLiteral("Copy Web Link")), 1);
    EXPECT_EQ(infos.count(QStringLiteral("Share Recording")), 1);
}

TEST_F(DetailHeaderActionsTest, AnExportPickedTwiceWhileItRunsStartsOnce)
{
    Authorized::Connector notion;
    notion.id = QStringLiteral("n1");
    notion.provider = QStringLiteral("notion");
    notion.kind = Authorized::ConnectorKind::account;
    notion.status = Authorized::ConnectorStatus::active;
    notion.features[QStringLiteral("notion")]
            = Authorized::ConnectorFeature{true, Authorized::ConnectorFeatureStatus::ok, std::nullopt, std::nullopt};
    connections.setConnectors({notion});
    server.on("PATCH", QStringLiteral("/api/recording/r1/notion"), ok(serverRecording()));
    auto panel = openPanel(serverRecording());
    DetailPanelHeader *header = headerOf(&*panel);
    const QList<DetailHeaderActions::Item> connected = header->exportItems(true);
    ASSERT_FALSE(connected.isEmpty());
    ASSERT_EQ(connected.first().id, QStringLiteral("notion"));
    const auto exportToasts = [&] {
        QList<RecordedToast> found;
        for (const RecordedToast &toast : toasts->toasts) {
            if (toast.title.contains(QStringLiteral("Notion")))
                found << toast;
        }
        return found;
    };
    connected.first().action();
    connected.first().action();
    ASSERT_TRUE(waitFor([&] {
        const auto shown = exportToasts();
        return !shown.isEmpty() && shown.last().style == Recordings::ToastStyle::success;
    })) << "the export ends with its success toast";
    EXPECT_EQ(exportToasts().size(), 1) << "the second pick started no export of its own";
    EXPECT_EQ(requestsTo("PATCH", QStringLiteral("/api/recording/r1/notion")), 1);
    // Once the export has finished, a pick starts the next one.
    ASSERT_TRUE(waitFor([&] {
        if (requestsTo("PATCH", QStringLiteral("/api/recording/r1/notion")) == 1)
            connected.first().action();
        return requestsTo("PATCH", QStringLiteral("/api/recording/r1/notion")) == 2;
    }));
}

// The export menu's entries of tools that are not connected yet go through the signed-in profile's
// browser flow (the export runs once the browser's answer came back); a tool set up on this computer
// opens the integrations settings.
TEST_F(DetailHeaderActionsTest, UnconnectedToolsConnectThroughTheProfileOrOpenTheSettings)
{
    server.on("GET", "/api/account/connectors",
              HttpReply::json(200, recordingsEnvelope(QJsonObject{{QStringLiteral("connectors"), QJsonArray()}})));
    Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
    user.id = QStringLiteral("user-1");
    user.settings.connectors.reset();
    server.on("GET", "/api/account", HttpReply::json(200, recordingsEnvelope(user.encode())));
    server.on("GET", "/api/oauth2/notion",
              HttpReply::empty(302).withHeader("Location", "https://notion.example/authorize?state=1"));
    server.on("PATCH", QStringLiteral("/api/recording/r1/notion"), ok(serverRecording()));
    QList<QUrl> opened;
    Profile::Model profile({.api = &client,
                            .user = user,
                            .toasts = toasts,
                            .environment = {.credentials = [] { return std::optional<UserCredentials>(); },
                                            .saveCredentials = [](const UserCredentials &) {},
                                            .logout = [] {},
                                            .openInBrowser =
                                                    [&opened](const QUrl &url) {
                                                        opened << url;
                                                        return true;
                                                    },
                                            .isProductionServer = [] { return false; },
                                            .bannerBackground = [] { return QColor(Qt::white); },
                                            .identify = [](const Authorized::MurvaneUser &) {}}});
    DetailConnections profileConnections(&profile, nullptr);
    int settingsOpened = 0;
    std::optional<Authorized::IntegrationProvider> settingsAt;
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(serverRecording()));
    RecordingDetailPanelView panel({.recordingId = QStringLiteral("r1"),
                                    .recordingsModel = model.get(),
                                    .router = &router,
                                    .player = &player,
                                    .connections = &profileConnections,
                                    .preferences = &preferences,
                                    .openConnectionsSettings =
                                            [&](Authorized::IntegrationProvider provider) {
                                                ++settingsOpened;
                                                settingsAt = provider;
                                            },
                                    .profile = &profile});
    ASSERT_TRUE(waitFor([&] { return panel.state() == RecordingDetailPanelView::State::loaded; }));
    const auto entry = [&](const QString &id) -> std::optional<DetailHeaderActions::Item> {
        for (const DetailHeaderActions::Item &item : headerOf(&panel)->exportItems(false)) {
            if (item.id == id)
                return item;
        }
        return std::nullopt;
    };

    const std::optional<DetailHeaderActions::Item> notion = entry(QStringLiteral("notion"));
    ASSERT_TRUE(notion);
    notion->action();
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://notion.example/authorize?state=1")));
    EXPECT_EQ(requestsTo("PATCH", QStringLiteral("/api/recording/r1/notion")), 0);
    NotificationCenter::defaultCenter().post(QStringLiteral("integrationCompleted"));
    ASSERT_TRUE(waitFor([&] { return requestsTo("PATCH", QStringLiteral("/api/recording/r1/notion")) == 1; }));

    const std::optional<DetailHeaderActions::Item> craft = entry(QStringLiteral("craft"));
    ASSERT_TRUE(craft);
    craft->action();
    ASSERT_TRUE(waitFor([&] { return settingsOpened == 1; }));
    EXPECT_EQ(settingsAt, Authorized::IntegrationProvider::craft);

    // Obsidian without a vault: the settings open at Obsidian.
    const std::optional<DetailHeaderActions::Item> obsidian = entry(QStringLiteral("obsidian"));
    ASSERT_TRUE(obsidian);
    obsidian->action();
    ASSERT_TRUE(waitFor([&] { return settingsOpened == 2; }));
    EXPECT_EQ(settingsAt, Authorized::IntegrationProvider::obsidian);
}

// The export menu is made each time it opens: Obsidian connected in the settings while a note is
// open shows among the connected services at the next opening, without another recording picked.
TEST_F(DetailHeaderActionsTest, TheExportMenuShowsAServiceConnectedMeanwhileAtItsNextOpening)
{
    Integrations::obsidianVaultPath(&preferences).setValue(std::nullopt);
    auto panel = openPanel(serverRecording());
    auto *button = panel->findChild<DetailHeaderActions::MenuButton *>(QStringLiteral("exportButton"));
    ASSERT_NE(button, nullptr);
    // The menu as read top to bottom: its captions and the titles of its rows.
    const auto shownMenu = [button] {
        button->setPresented(true);
        QStringList shown;
        if (QWidget *content = shownPartAnywhere(QStringLiteral("menuPopoverContent"))) {
            for (QWidget *child : content->findChildren<QWidget *>()) {
                if (child->objectName() == QStringLiteral("menuCaption"))
                    shown << QStringLiteral("caption:") + static_cast<QLabel *>(child)->text();
                else if (qobject_cast<DetailHeaderActions::MenuList *>(child->parentWidget()))
                    shown << QStringLiteral("row:") + child->toolTip();
            }
        }
        button->setPresented(false);
        return shown;
    };
    const QString addCaption = QStringLiteral("caption:") + localized(QStringLiteral("recording.export.add")).toUpper();
    const QStringList before = shownMenu();
    ASSERT_TRUE(before.contains(addCaption)) << before.join(u'|').toStdString();
    EXPECT_GT(before.indexOf(QStringLiteral("row:Obsidian")), before.indexOf(addCaption))
            << before.join(u'|').toStdString();

    Integrations::obsidianVaultPath(&preferences).setValue(QStringLiteral("/tmp/vault"));
    const QStringList after = shownMenu();
    const qsizetype obsidian = after.indexOf(QStringLiteral("row:Obsidian"));
    ASSERT_GE(obsidian, 0) << after.join(u'|').toStdString();
    EXPECT_TRUE(after.indexOf(addCaption) < 0 || obsidian < after.indexOf(addCaption))
            << after.join(u'|').toStdString();
    Integrations::obsidianVaultPath(&preferences).setValue(std::nullopt);
}

// Every integration of the export menu, connected or to add, shows its own logo tile (a filled tile
// with its letters), never the thin ring a missing picture leaves, in light and dark.
TEST_F(DetailHeaderActionsTest, TheExportMenuDrawsEachIntegrationsOwnLogo)
{
    const ConnectionState state{.hasCraftToken = true, .hasObsidianVault = true};
    const QList<ExportOption> options = exportOptions({}, state);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        auto menu = onCard(DetailHeaderActions::makeExportMenu(exportItems(options, true, state, {}),
                                                               exportItems(options, false, state, {}), {}, {}, nullptr),
                           242);
        const QImage shown = renderWidget(*menu,
                                          QStringLiteral("detail-export-menu-logos")
                                                  + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
        QStringList tools;
        for (QWidget *row : menu->findChildren<QWidget *>()) {
            const QString id = row->objectName().section(u':', 1, 1);
            const std::optional<ExportOption::Kind> kind = ExportOption::kindFromRawValue(id);
            if (!row->objectName().startsWith(QStringLiteral("menuRow:")) || !kind || !ExportOption::isTool(*kind))
                continue;
            SCOPED_TRACE(id.toStdString());
            tools << id;
            // The icon's box on the row, and the row's own surface beside it.
            const QPoint origin = row->mapTo(menu.get(), QPoint(8, 7));
            const QColor surface = shown.pixelColor(row->mapTo(menu.get(), QPoint(2, 2)));
            int covered = 0, tile = 0, letters = 0;
            for (int y = 0; y < 14; ++y) {
                for (int x = 0; x < 14; ++x) {
                    const QColor pixel = shown.pixelColor(origin + QPoint(x, y));
                    covered += std::abs(pixel.red() - surface.red()) + std::abs(pixel.green() - surface.green())
                                    + std::abs(pixel.blue() - surface.blue())
                            > 30;
                    // The middle of the box: the tile's grey around its light letters.
                    if (x >= 3 && x < 11 && y >= 3 && y < 11) {
                        tile += pixel.lightness() < 150;
                        letters += pixel.lightness() > 170;
                    }
                }
            }
            EXPECT_GT(covered, 14 * 14 * 6 / 10) << "a tile fills the icon's box; a ring leaves most of it empty";
            EXPECT_GT(tile, 8) << "the tile's grey";
            EXPECT_GT(letters, 2) << "the tile carries its letters";
        }
        for (const char *tool : {"notion", "craft", "obsidian", "miro", "confluence", "webhook", "slack"})
            EXPECT_TRUE(tools.contains(QLatin1String(tool))) << tool << " in " << tools.join(u',').toStdString();
    }
}

TEST_F(DetailHeaderActionsTest, RendersTheHeaderMenusAndCardsInLightAndDark)
{
    using namespace detailblocks;
    auto panel = openPanel(richRecording());
    auto noTeam = openPanel(richRecording(), false);
    DetailPanelHeader *header = headerOf(&*panel);
    const QList<Block> blocks{topic(QStringLiteral("A"), QStringLiteral("Roadmap")), text(QStringLiteral("1")),
                              text(QStringLiteral("2")),
                              topic(QStringLiteral("B"), QStringLiteral("Hiring and onboarding for the new team")),
                              text(QStringLiteral("3"))};
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        header->refresh();
        headerOf(&*noTeam)->refresh();
        QCoreApplication::processEvents();
        renderWidget(*panel, QStringLiteral("detail-header-team") + suffix);
        renderWidget(*noTeam, QStringLiteral("detail-header-noteam") + suffix);

        auto share = onCard(new DetailHeaderActions::MenuList(header->shareItems(), {}), 242);
        renderWidget(*share, QStringLiteral("detail-share-menu") + suffix);
        const ConnectionState state{.hasCraftToken = true};
        const QList<ExportOption> options = exportOptions({}, state);
        auto exportMenu
                = onCard(DetailHeaderActions::makeExportMenu(exportItems(options, true, state, {}),
                                                             exportItems(options, false, state, {}), {}, {}, nullptr),
                         242);
        renderWidget(*exportMenu, QStringLiteral("detail-export-menu") + suffix);
        auto more = onCard(header->buildMoreMenu({}));
        renderWidget(*more, QStringLiteral("detail-more-menu") + suffix);
        auto debug = onCard(header->buildDebugPopover());
        renderWidget(*debug, QStringLiteral("detail-debug-popover") + suffix);

        header->showAddTag();
        header->tagForm()->setText(QStringLiteral("planning"));
        header->tagForm()->setError(QStringLiteral("This recording already has that tag"));
        QCoreApplication::processEvents();
        const QImage withCard = renderWidget(*panel, QStringLiteral("detail-add-tag") + suffix);
        panel->findChild<murvane::RecordingDetail::DetailSheetOverlay *>(QStringLiteral("detailSheetOverlay"))->dismiss();
        EXPECT_FALSE(panel->sheetHost()->current());

        const DetailSheetRequest redo = redoOptionsRequest(panel->loader()->recording(), {}, {}, {});
        panel->sheetHost()->publish(&teams, redo);
        QCoreApplication::processEvents();
        renderWidget(*panel, QStringLiteral("detail-redo-options") + suffix);
        panel->sheetHost()->publish(&teams, std::nullopt);

        SummaryTopicsRail rail(QStringLiteral("r1"), blocks, {});
        rail.resize(rail.width(), 160);
        renderWidget(rail, QStringLiteral("detail-topic-rail") + suffix);

        AIChatDock *dock = panel->findChild<AIChatDock *>();
        ASSERT_NE(dock, nullptr);
        renderWidget(*dock, QStringLiteral("detail-dock-closed") + suffix);
        QEnterEvent enter(QPointF(40, 30), QPointF(40, 30), QPointF(40, 30));
        QApplication::sendEvent(dock, &enter);
        EXPECT_TRUE(dock->isHovered());
        renderWidget(*dock, QStringLiteral("detail-dock-hovered") + suffix);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(dock, &leave);
        dock->open();
        scheduler.advance(1.0); // the frame's spring comes to rest
        renderWidget(*panel, QStringLiteral("detail-dock-open") + suffix);
        dock->close();
        scheduler.advance(1.0); // the frame's spring comes to rest
    }
}

// The desktop turns dark while the person is renaming the recording: the title being edited takes
// the dark look's text colour at once (it kept the light look's near-black on the dark header).
TEST_F(DetailHeaderActionsTest, TheTitleBeingEditedTakesALookChangedMeanwhile)
{
    auto panel = openPanel(richRecording());
    panel->show();
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        setDark(!dark);
        headerOf(&*panel)->startEditing();
        QCoreApplication::processEvents();
        auto *field = panel->findChild<QLineEdit *>(QStringLiteral("titleField"));
        ASSERT_NE(field, nullptr);
        field->setText(QStringLiteral("Design review, renamed"));
        const int before = paletteColor(ColorToken::text).lightness();
        setDark(dark);
        const QImage image = renderWidget(*panel, dark ? QStringLiteral("detail-title-editing-switched-dark")
                                                       : QStringLiteral("detail-title-editing-switched-light"));
        const QRect box(field->mapTo(panel.get(), QPoint(0, 0)), field->size());
        expectTextInTheNewLook(image, box, before, "the title's text");
    }
}

// A meeting just recorded is known before its audio is uploaded: opened again once the audio is
// there, its header shows the length its row in the list shows, and so does a header still open.
TEST_F(DetailHeaderActionsTest, TheHeaderOfAMeetingOpenedBeforeItsAudioCameShowsItsLength)
{
    QLocale::setDefault(QLocale::c());
    const auto shownOn = [](RecordingDetailPanelView &panel) {
        QStringList shown;
        if (auto *line = headerOf(&panel)->findChild<QWidget *>(QStringLiteral("metadataLine")))
            for (const TokenLabel *label : line->findChildren<TokenLabel *>())
                shown << label->text();
        return shown.join(QStringLiteral(" | "));
    };
    Authorized::MurvaneRecording recorded = serverRecording();
    recorded.audio = Authorized::MurvaneRecording::AudioInfo{std::nullopt, 0};
    auto first = openPanel(recorded);
    EXPECT_FALSE(shownOn(*first).contains(QStringLiteral("min"))) << shownOn(*first).toStdString();

    recorded.version += 1;
    recorded.audio = Authorized::MurvaneRecording::AudioInfo{QUrl(QStringLiteral("https://cdn.example/a.m4a")), 754};
    auto again = openPanel(recorded);
    EXPECT_TRUE(shownOn(*again).contains(QStringLiteral("13 min"))) << shownOn(*again).toStdString();
    EXPECT_TRUE(waitFor([&] { return shownOn(*first).contains(QStringLiteral("13 min")); }))
            << shownOn(*first).toStdString();
}

// One recording, one length: the header of its notes says what its row in the list says, the
// minutes rounded to the nearest (10:38 reads 11 min in both; 1:56 reads 2 min).
TEST_F(DetailHeaderActionsTest, TheHeaderAndTheListRowGiveOneLength)
{
    QLocale::setDefault(QLocale::c());
    struct Case {
        double seconds;
        QString header;
        QString row;
    };
    const QList<Case> cases{
            {59, QStringLiteral("59 sec"), QStringLiteral("59 sec")},
            {116, QStringLiteral("2 min"), QStringLiteral("2 min")},
            {629, QStringLiteral("10 min"), QStringLiteral("10 min")},
            {630, QStringLiteral("11 min"), QStringLiteral("11 min")},
            {638, QStringLiteral("11 min"), QStringLiteral("11 min")},
            {3599, QStringLiteral("60 min"), QStringLiteral("60 min")},
            {3600, QStringLiteral("1 hr"), QStringLiteral("1 hr")},
    };
    for (const Case &c : cases) {
        Authorized::MurvaneRecording recording = serverRecording(QStringLiteral("r-%1").arg(c.seconds));
        recording.audio = Authorized::MurvaneRecording::AudioInfo{QUrl(QStringLiteral("https://cdn.example/a.m4a")), c.seconds};
        auto panel = openPanel(recording);
        auto *line = headerOf(&*panel)->findChild<QWidget *>(QStringLiteral("metadataLine"));
        ASSERT_NE(line, nullptr);
        QStringList shown;
        for (const TokenLabel *label : line->findChildren<TokenLabel *>())
            shown << label->text();
        EXPECT_TRUE(shown.contains(c.header)) << c.seconds << ": " << shown.join(QStringLiteral(" | ")).toStdString();

        Authorized::RecordingPreview entry;
        entry.id = recording.id;
        entry.time = recording.time;
        entry.duration = c.seconds;
        const Recordings::Preview preview(entry);
        EXPECT_EQ(NotesList::metaLine(preview).duration, c.row) << c.seconds;
    }
}
