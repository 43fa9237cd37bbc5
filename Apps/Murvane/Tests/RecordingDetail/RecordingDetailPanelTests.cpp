// The recording detail against a loopback backend through the real recordings model: loads with
// their retries, a dropped connection and the network's return, the title edit and the star as
// requests, pending tab requests, the detail shell following the router, and renders in light and
// dark (rendered/ under the build folder).
#include "../Support/ShownPart.h"
#include "DetailPanelTestSupport.h"
#include "DetailParts.h"

#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/RecordingDetail/ActionItemsTabView.h"
#include "Murvane/RecordingDetail/AudioBar.h"
#include "Murvane/RecordingDetail/DetailPanelHeader.h"
#include "Murvane/RecordingDetail/DetailPanelShell.h"
#include "Murvane/RecordingDetail/DetailTabContentHost.h"
#include "Murvane/RecordingDetail/DetailPanelTabBar.h"
#include "Murvane/RecordingDetail/EmptyDetailView.h"
#include "Murvane/RecordingDetail/RecordingDetailLoader.h"
#include "Murvane/RecordingDetail/RecordingDetailPanelView.h"
#include "Murvane/RecordingDetail/SummaryTabView.h"
#include "Murvane/RecordingDetail/TranscriptTabView.h"
#include "Murvane/Recordings/RecordingUIModel.h"

#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/AudioPlayback/StreamingAudioPlayer.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <QToolButton>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::RecordingDetail;


TEST_F(RecordingDetailPanelTest, ThreeServerErrorsThenTheRecording)
{
    server.on("GET", QStringLiteral("/api/recording/r1"),
              QList<HttpReply>{HttpReply::json(500, errorBody(1000, "internal_server_error")),
                               HttpReply::json(500, errorBody(1000, "internal_server_error")),
                               HttpReply::json(500, errorBody(1000, "internal_server_error")), ok(serverRecording())});
    auto panel = makePanel();
    EXPECT_EQ(panel->state(), RecordingDetailPanelView::State::loading);
    // The clock runs on until each retry has gone out (other work of the process may be on it too,
    // so that something is pending says nothing of the retry).
    for (int asked = 1; asked <= 3; ++asked) {
        EXPECT_EQ(panel->state(), RecordingDetailPanelView::State::loading);
        ASSERT_TRUE(waitFor([&] {
            scheduler.advance(0.25);
            return requestsTo("GET", QStringLiteral("/api/recording/r1")) > asked;
        })) << "no retry after " << asked << " answers";
    }
    ASSERT_TRUE(waitFor([&] { return panel->state() == RecordingDetailPanelView::State::loaded; }));
    EXPECT_EQ(requestsTo("GET", QStringLiteral("/api/recording/r1")), 4);
    // Backend text is shown as it is, never as markup.
    ASSERT_NE(titleLabelOf(headerOf(&*panel)), nullptr);
    EXPECT_EQ(titleLabelOf(headerOf(&*panel))->textFormat(), Qt::PlainText);
    EXPECT_EQ(titleLabelOf(headerOf(&*panel))->text(), QStringLiteral("Weekly planning & <b>review</b>"));
}

TEST_F(RecordingDetailPanelTest, ADroppedConnectionShowsTheErrorAtOnceAndTheNetworksReturnReloads)
{
    // The connection drops until the network is back (the client's own attempts included).
    bool online = false;
    const HttpReply loaded = ok(serverRecording());
    server.on("GET", QStringLiteral("/api/recording/r1"),
              [&](const HttpRequest &) { return online ? loaded : HttpReply::closeWithoutAnswer(); });
    auto panel = makePanel();
    // The backend client may space its own attempts on the clock; the detail adds none of its own.
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(0.25);
        return panel->state() == RecordingDetailPanelView::State::error;
    }));
    EXPECT_EQ(panel->loader()->loadAttempt(), 0);
    const int failed = requestsTo("GET", QStringLiteral("/api/recording/r1"));
    online = true;
    NetworkMonitor::shared().applyReachability(QNetworkInformation::Reachability::Disconnected);
    NetworkMonitor::shared().applyReachability(QNetworkInformation::Reachability::Online);
    ASSERT_TRUE(waitFor([&] { return panel->state() == RecordingDetailPanelView::State::loaded; }));
    EXPECT_GT(requestsTo("GET", QStringLiteral("/api/recording/r1")), failed);
}

TEST_F(RecordingDetailPanelTest, ReturnSendsTheTitleAsTypedAndNothingElseEndsEditing)
{
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(serverRecording()));
    Authorized::MurvaneRecording renamed = serverRecording();
    renamed.title = QStringLiteral("Renamed");
    renamed.version = 2;
    server.on("PUT", QStringLiteral("/api/recording/r1"), ok(renamed));
    auto panel = makePanel();
    panel->show();
    ASSERT_TRUE(waitFor([&] { return panel->state() == RecordingDetailPanelView::State::loaded; }));
    DetailPanelHeader *header = headerOf(&*panel);
    const auto lastSentTitle = [&]() -> QJsonValue {
        for (qsizetype i = server.requests().size() - 1; i >= 0; --i)
            if (server.requests()[i].method == "PUT")
                return QJsonDocument::fromJson(server.requests()[i].body).object().value(QStringLiteral("title"));
        return QJsonValue::Undefined;
    };

    // Escape and a lost focus leave the field as it is: only Return ends editing.
    ASSERT_NE(titleLabelOf(header), nullptr);
    QTest::mouseDClick(titleLabelOf(header), Qt::LeftButton);
    ASSERT_TRUE(header->isEditing());
    QLineEdit *field = shownPart<QLineEdit>(header, QStringLiteral("titleField"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral(" more"));
    QTest::keyClick(field, Qt::Key_Escape);
    field->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(header->isEditing()) << "editing ended without Return";
    EXPECT_EQ(requestsTo("PUT", QStringLiteral("/api/recording/r1")), 0);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(header->isEditing());
    ASSERT_TRUE(waitFor([&] { return requestsTo("PUT", QStringLiteral("/api/recording/r1")) == 1; }));
    EXPECT_EQ(lastSentTitle(), QJsonValue(QStringLiteral("Weekly planning & <b>review</b> more")));

    // Neither trimmed nor compared with the title shown: an empty, a blank and an unchanged title go too.
    struct Case
    {
        const char *name;
        QString typed;
    } cases[] = {
            {"empty", QString()},
            {"blank", QStringLiteral("   ")},
            {"a new title", QStringLiteral("Renamed")},
            {"unchanged", QStringLiteral("Renamed")},
    };
    int puts = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitFor([&] { return titleLabelOf(header) != nullptr; }));
        QTest::mouseDClick(titleLabelOf(header), Qt::LeftButton);
        ASSERT_TRUE(header->isEditing());
        field = shownPart<QLineEdit>(header, QStringLiteral("titleField"));
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(header->isEditing());
        ++puts;
        ASSERT_TRUE(waitFor([&] { return requestsTo("PUT", QStringLiteral("/api/recording/r1")) == puts; }))
                << "expected " << puts << " title updates, saw "
                << requestsTo("PUT", QStringLiteral("/api/recording/r1"));
        EXPECT_EQ(lastSentTitle(), QJsonValue(c.typed));
    }
    ASSERT_TRUE(waitFor([&] { return titleLabelOf(header) && titleLabelOf(header)->text() == "Renamed"; }));
}

TEST_F(RecordingDetailPanelTest, StarAndMoreMenuFollowTheRecordingsState)
{
    Authorized::MurvaneRecording recording = serverRecording();
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(recording));
    Authorized::MurvaneRecording starred = recording;
    starred.starred = true;
    starred.version = 2;
    server.on("PUT", QStringLiteral("/api/recording/r1"), ok(starred));
    auto panel = makePanel();
    ASSERT_TRUE(waitFor([&] { return panel->state() == RecordingDetailPanelView::State::loaded; }));
    DetailPanelHeader *header = headerOf(&*panel);
    EXPECT_EQ(header->moreMenuRows(), (QStringList{"recording.menu.edit_title", "recording.menu.move_to_folder",
                                                   "recording.menu.star", "app.action.delete"}));
    header->toggleStarred();
    EXPECT_TRUE(panel->loader()->recording()->starred());
    ASSERT_TRUE(waitFor([&] { return requestsTo("PUT", QStringLiteral("/api/recording/r1")) == 1; }));
    EXPECT_EQ(header->moreMenuRows().at(2), QStringLiteral("recording.menu.unstar"));
}

TEST_F(RecordingDetailPanelTest, PendingTabRequestsOpenTheirTab)
{
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(serverRecording()));
    router.setPendingTranscriptRecordingId(QStringLiteral("other"));
    router.setPendingActionsRecordingId(QStringLiteral("r1"));
    router.setPendingActionsBlockId(QStringLiteral("task-7"));
    auto panel = makePanel();
    ASSERT_TRUE(waitFor([&] { return panel->state() == RecordingDetailPanelView::State::loaded; }));
    EXPECT_EQ(panel->tabBar()->selectedTab(), DetailPanelTab::actions);
    EXPECT_EQ(panel->actionsHighlightBlockId(), std::optional<QString>("task-7"));
    EXPECT_EQ(router.pendingActionsRecordingId(), std::nullopt);
    EXPECT_EQ(router.pendingActionsBlockId(), std::nullopt);
    // A transcript request for another recording stays; one for this recording opens the transcript.
    EXPECT_EQ(router.pendingTranscriptRecordingId(), std::optional<QString>("other"));
    router.setPendingTranscriptRecordingId(QStringLiteral("r1"));
    EXPECT_EQ(panel->tabBar()->selectedTab(), DetailPanelTab::transcript);
    EXPECT_EQ(router.pendingTranscriptRecordingId(), std::nullopt);
    // An actions request left while the detail shows waits until the detail is shown again.
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    router.setPendingActionsRecordingId(QStringLiteral("r1"));
    router.setPendingActionsBlockId(QStringLiteral("task-9"));
    EXPECT_EQ(panel->tabBar()->selectedTab(), DetailPanelTab::transcript);
    EXPECT_EQ(router.pendingActionsRecordingId(), std::optional<QString>("r1"));
    panel->hide();
    panel->show();
    EXPECT_EQ(panel->tabBar()->selectedTab(), DetailPanelTab::actions);
    EXPECT_EQ(panel->actionsHighlightBlockId(), std::optional<QString>("task-9"));
    EXPECT_EQ(router.pendingActionsRecordingId(), std::nullopt);
    EXPECT_EQ(router.pendingActionsBlockId(), std::nullopt);
}

// The recording the detail shows changes in place: the processing strip eases to the new percent
// and new audio becomes the player's source, while the same audio leaves the player alone.
TEST_F(RecordingDetailPanelTest, TheStripAndThePlayerFollowTheShownRecording)
{
    auto panel = shownProcessingPanel(20);
    ASSERT_TRUE(panel) << "the recording being processed did not load";
    MurvaneModelsUI::Recording *recording = panel->loader()->recording();
    const std::optional<int> first = panel->progressStripPercent();
    ASSERT_TRUE(first);
    QWidget *strip = panel->findChild<QWidget *>(QStringLiteral("progressStrip"));
    ASSERT_NE(strip, nullptr);
    // How far the accent part reaches, in pixels of the strip's width.
    const auto accentWidth = [&] {
        const QImage image = strip->grab().toImage();
        const QColor accent = paletteColor(ColorToken::accent);
        int width = 0;
        while (width < image.width() && image.pixelColor(width, image.height() / 2) == accent)
            ++width;
        return width;
    };
    const int before = accentWidth();
    ASSERT_GT(before, 0);
    recording->setProgress(recordingsProgress(Status::completed, Status::inFlight, Status::notStarted, 80));
    const std::optional<int> next = panel->progressStripPercent();
    ASSERT_TRUE(next && *next > *first + 20) << next.value_or(-1) << " after " << *first;
    const int target = strip->width() * *next / 100;
    scheduler.advance(0.2);
    const int midway = accentWidth();
    EXPECT_GT(midway, before) << "the strip did not move";
    EXPECT_LT(midway, target - 2) << "the strip jumped instead of easing";
    scheduler.advance(0.3);
    EXPECT_NEAR(accentWidth(), target, 1);

    Authorized::MurvaneRecording::AudioInfo audio;
    audio.link = server.url(QStringLiteral("/a/r1.m4a"));
    audio.duration = 1800;
    recording->setAudioInfo(audio);
    EXPECT_EQ(panel->player()->url(), std::optional<QUrl>(audio.link));
}

// The header's processing percentage counts to a new value over 0.4 s, ease-in-out: it starts
// from the value shown, is between the two part-way and ends on the new one; under reduced motion
// the new value shows at once.
TEST_F(RecordingDetailPanelTest, TheProcessingPercentageCountsToItsNewValue)
{
    auto panel = shownProcessingPanel(20);
    ASSERT_TRUE(panel) << "the recording being processed did not load";
    MurvaneModelsUI::Recording *recording = panel->loader()->recording();
    const auto shown = [&]() -> int {
        // The header rebuilds on the next turn, and its new slot is shown on the turn after.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The header's slots built before wait hidden for their deletion: the shown one counts.
        for (QLabel *label : panel->findChildren<QLabel *>(QStringLiteral("processingPercent"))) {
            if (label->isVisible())
                return label->text().chopped(1).toInt();
        }
        return -1;
    };
    ASSERT_EQ(shown(), 20) << "the first value shows at once";
    recording->setProgress(recordingsProgress(Status::completed, Status::inFlight, Status::notStarted, 80));
    EXPECT_EQ(shown(), 20) << "the new value jumped without counting";
    scheduler.advance(DetailPanelHeader::percentSeconds / 2);
    const int midway = shown();
    EXPECT_GT(midway, 30);
    EXPECT_LT(midway, 70);
    scheduler.advance(DetailPanelHeader::percentSeconds / 2 + 0.05);
    EXPECT_EQ(shown(), 80) << "the count did not end on the new value";

    appearance.setReducedMotion(true);
    recording->setProgress(recordingsProgress(Status::completed, Status::inFlight, Status::notStarted, 90));
    EXPECT_EQ(shown(), 90) << "under reduced motion the new value shows at once";
    appearance.setReducedMotion(false);
}

// A detail opened on its transcript or its action items makes only that tab's view: the summary,
// the costliest to build, waits until it is selected.
TEST_F(RecordingDetailPanelTest, APendingTabIsTheOnlyTabBuiltAtTheLoad)
{
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(serverRecording()));
    for (const DetailPanelTab tab : {DetailPanelTab::transcript, DetailPanelTab::actions}) {
        if (tab == DetailPanelTab::transcript)
            router.setPendingTranscriptRecordingId(QStringLiteral("r1"));
        else
            router.setPendingActionsRecordingId(QStringLiteral("r1"));
        auto panel = makePanel();
        ASSERT_TRUE(waitFor([&] { return panel->state() == RecordingDetailPanelView::State::loaded; }));
        auto *host = panel->findChild<DetailTabContentHost *>();
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(panel->tabBar()->selectedTab(), tab);
        EXPECT_EQ(host->tab(), tab);
        EXPECT_EQ(summaryTabOf(host), nullptr) << "the summary tab was built for a detail opened on another tab";
        const QWidget *shown = tab == DetailPanelTab::transcript ? static_cast<QWidget *>(transcriptTabOf(host))
                                                                 : static_cast<QWidget *>(actionsTabOf(host));
        ASSERT_NE(shown, nullptr);
        // The tab shown is the current page of the host's stack.
        const auto currentView = [host] { return qobject_cast<QStackedLayout *>(host->layout())->currentWidget(); };
        EXPECT_EQ(currentView(), shown);
        // The summary is made once it is asked for.
        panel->tabBar()->select(DetailPanelTab::summary);
        ASSERT_NE(summaryTabOf(host), nullptr);
        EXPECT_EQ(currentView(), summaryTabOf(host));
    }
}

TEST_F(RecordingDetailPanelTest, TabBarClicksSelectAndRecordTheSwitch)
{
    DetailPanelTabBar bar;
    bar.setCounts(3, 0);
    bar.resize(bar.sizeHint());
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.segmentRect(DetailPanelTab::actions).center());
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.segmentRect(DetailPanelTab::actions).center());
    EXPECT_EQ(bar.selectedTab(), DetailPanelTab::actions);
    const QList<QVariantMap> events = eventsNamed(QStringLiteral("app_navigation"));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].value(QStringLiteral("tab")).toString(), QStringLiteral("recordings"));
    EXPECT_FALSE(events[0].contains(QStringLiteral("feature")));
    EXPECT_FALSE(events[0].contains(QStringLiteral("recording_id")));
}

TEST_F(RecordingDetailPanelTest, ShellFollowsTheRoutersSelection)
{
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(serverRecording()));
    server.on("GET", QStringLiteral("/api/recording/r2"), ok(serverRecording(QStringLiteral("r2"))));
    DetailPanelShell shell({.recordingsModel = model.get(), .router = &router});
    EXPECT_EQ(detailOf(&shell), nullptr);
    EXPECT_FALSE(shell.findChild<EmptyDetailView *>()->isHidden());
    router.selectRecording(QStringLiteral("r1"));
    ASSERT_NE(detailOf(&shell), nullptr);
    QPointer<RecordingDetailPanelView> first = detailOf(&shell);
    router.selectRecording(QStringLiteral("r2"));
    // A new selection starts a new detail in its loading state.
    EXPECT_EQ(detailOf(&shell)->recordingId(), QStringLiteral("r2"));
    EXPECT_EQ(detailOf(&shell)->state(), RecordingDetailPanelView::State::loading);
    ASSERT_TRUE(waitFor([&] { return first.isNull(); }));
    ASSERT_TRUE(waitFor([&] { return detailOf(&shell)->state() == RecordingDetailPanelView::State::loaded; }));
    EXPECT_EQ(detailOf(&shell)->loader()->recording()->id(), QStringLiteral("r2"));
    router.clearSelection();
    EXPECT_EQ(detailOf(&shell), nullptr);
    EXPECT_FALSE(shell.findChild<EmptyDetailView *>()->isHidden());
}

TEST_F(RecordingDetailPanelTest, RendersInLightAndDark)
{
    Authorized::MurvaneRecording done = serverRecording();
    done.folderId = QStringLiteral("f1");
    done.tags = QStringList{QStringLiteral("planning"), QStringLiteral("<i>team</i>")};
    Authorized::MurvaneRecording::AudioInfo audio;
    audio.link = server.url(QStringLiteral("/a/r1.m4a"));
    audio.duration = 1800;
    done.audio = audio;
    Authorized::MurvaneRecording processing = serverRecording(QStringLiteral("r2"));
    processing.progress = recordingsProgress(Status::completed, Status::inFlight, Status::notStarted, 2);
    processing.summary.reset();
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(done));
    server.on("GET", QStringLiteral("/api/recording/r2"), ok(processing));
    server.on("PUT", QStringLiteral("/api/recording/r1"), ok(done));
    auto normal = makePanel();
    auto inProgress = makePanel(QStringLiteral("r2"));
    // Shown, as in the window: the page's scroll area lays its page out at the panel's size.
    normal->show();
    inProgress->show();
    ASSERT_TRUE(waitFor([&] {
        return normal->state() == RecordingDetailPanelView::State::loaded
                && inProgress->state() == RecordingDetailPanelView::State::loaded;
    }));
    EXPECT_EQ(inProgress->progressStripPercent(), std::optional<int>(5));
    EXPECT_EQ(normal->progressStripPercent(), std::nullopt);
    EXPECT_EQ(headerOf(&*inProgress)->moreMenuRows(),
              (QStringList{"recording.menu.move_to_folder", "recording.menu.star", "app.action.delete"}));
    EmptyDetailView empty;
    empty.resize(600, 400);
    DetailPanelTabBar bar;
    bar.setCounts(4, 2);
    bar.resize(bar.sizeHint());
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        headerOf(&*normal)->refresh();
        headerOf(&*inProgress)->refresh();
        QCoreApplication::processEvents();
        const QImage image = renderWidget(*normal, QStringLiteral("detail-normal") + suffix);
        EXPECT_EQ(image.pixelColor(normal->width() - 3, normal->height() - 3), PaletteResolver::resolve(ColorToken::bg, dark));
        renderWidget(*inProgress, QStringLiteral("detail-processing") + suffix);
        headerOf(&*normal)->startEditing();
        renderWidget(*normal, QStringLiteral("detail-editing") + suffix);
        // Return is the only way out of editing; the unchanged title is sent.
        QTest::keyClick(shownPart<QLineEdit>(headerOf(&*normal), QStringLiteral("titleField")), Qt::Key_Return);
        renderWidget(empty, QStringLiteral("detail-empty") + suffix);
        renderWidget(bar, QStringLiteral("detail-tabbar") + suffix);
    }
}

// The player's row as wide as the detail gives it on the tours' screens: 268 points at a scale
// factor of 1.5 (1280 by 800), 376 at 2 (1920 by 1080), 710 at 1. The speed button is its label
// with 5 points of room on each side and its 1 point outline, and the scrubber takes every point
// the other controls and the gaps leave: at 1.5 the speed button was a QToolButton 14 points wider
// (it adds two spaces to its text), and the scrubber was left 28 points (42 pixels).
using AudioBarScaleTest = WindowTest;
TEST_F(AudioBarScaleTest, TheScrubberTakesWhatTheControlsLeaveAtEveryScale)
{
    struct Case
    {
        qreal scale;
        int width;
        int leastScrubber;
    } cases[] = {{1, 710, 400}, {1.5, 268, 40}, {2, 376, 100}};
    for (const bool dark : {false, true}) {
        setDark(dark);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << c.scale << (dark ? " dark" : " light"));
            QWidget column;
            column.resize(c.width, 28);
            AudioBar bar({.recordingId = QStringLiteral("rec-scale"),
                          .recordingDuration = 199,
                          .audioLink = QUrl(QStringLiteral("https://media.example/rec-scale.m4a"))},
                         &column);
            bar.setGeometry(0, 0, c.width, 28);
            fillWithBackground(column, column.size());
            column.show();
            QTRY_VERIFY(bar.isVisible());
            QCoreApplication::processEvents();
            const QImage image = renderWidget(column,
                                              QStringLiteral("audio-bar-x%1-%2")
                                                      .arg(c.scale)
                                                      .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")),
                                              c.scale);
            auto *speed = bar.findChild<QToolButton *>(QStringLiteral("audioSpeed"));
            auto *scrubber = bar.findChild<QWidget *>(QStringLiteral("audioScrubber"));
            ASSERT_NE(speed, nullptr);
            ASSERT_NE(scrubber, nullptr);
            EXPECT_EQ(speed->text(), QStringLiteral("1x"));
            EXPECT_EQ(speed->width(), speed->fontMetrics().horizontalAdvance(speed->text()) + 12)
                    << "the speed button is not its label, its room and its outline";
            int others = 0;
            int shown = 0;
            for (QWidget *child : bar.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!child->isVisible())
                    continue;
                ++shown;
                if (child != scrubber)
                    others += child->width();
            }
            const int gaps = (shown - 1) * bar.layout()->spacing();
            EXPECT_EQ(scrubber->width(), bar.width() - others - gaps) << "the scrubber leaves room unused";
            EXPECT_GE(scrubber->width(), c.leastScrubber);
            // The played track is drawn across the scrubber's whole width.
            const QPoint trackEnd = scrubber->mapTo(&column, QPoint(scrubber->width() - 3, scrubber->height() / 2));
            EXPECT_EQ(image.pixelColor(trackEnd * c.scale).rgb(), paletteColor(ColorToken::borderSubtle).rgb());
        }
    }
}

// The player's row in a narrow column (the detail beside the list at a scale factor of 1.5: 267
// points inside its box): the scrubber and the gaps give way first, and the time, the skip and
// speed buttons and the download keep their widths side by side. The row used to fall short of
// them: the time was drawn over the scrubber and cut ("00:00 /").
TEST(AudioBarTest, InANarrowColumnTheControlsKeepTheirWidthsSideBySide)
{
    for (const int width : {360, 267}) {
        // Inside a column as the header holds it: the column's width is given, whatever the row would
        // like (a window of its own would grow to the row's least width).
        QWidget column;
        column.resize(width, 28);
        AudioBar bar({.recordingId = QStringLiteral("rec-narrow"),
                      .recordingDuration = 192,
                      .audioLink = QUrl(QStringLiteral("https://media.example/rec-narrow.m4a"))},
                     &column);
        bar.setGeometry(0, 0, width, 28);
        fillWithBackground(column, column.size());
        column.show();
        QTRY_VERIFY(bar.isVisible());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        renderWidget(column, QStringLiteral("audio-bar-%1").arg(width), 2);
        auto *time = bar.findChild<QLabel *>(QStringLiteral("audioTime"));
        ASSERT_NE(time, nullptr);
        EXPECT_GE(time->width(), time->fontMetrics().horizontalAdvance(time->text()))
                << "at " << width << " the time is cut: " << qPrintable(time->text());
        QList<QWidget *> shown;
        for (QWidget *child : bar.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                shown.append(child);
        }
        std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        ASSERT_GE(shown.size(), 6) << "at " << width;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const QWidget *control = shown[i];
            EXPECT_GE(control->width(), std::max(control->minimumWidth(), control->minimumSizeHint().width()))
                    << "at " << width << ", " << qPrintable(control->objectName()) << " is squeezed";
            EXPECT_LE(control->geometry().right(), bar.width() - 1)
                    << "at " << width << ", " << qPrintable(control->objectName()) << " runs past the row";
            if (i > 0) {
                EXPECT_LT(shown[i - 1]->geometry().right(), control->x())
                        << "at " << width << ", " << qPrintable(shown[i - 1]->objectName()) << " overlaps "
                        << qPrintable(control->objectName());
            }
        }
    }
}
