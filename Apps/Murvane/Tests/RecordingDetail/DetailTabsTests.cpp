// The detail's tabs in the panel against a loopback backend through the real recordings model:
// summary states and actions, the transcript's rows, strip, speaker edits and copy, the action
// items' ticks and copy, the chat tab's loading; renders in light and dark (rendered/ under the
// build folder).
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/EventCounter.h"
#include "../Support/ShownPart.h"
#include "../Support/TextContrast.h"
#include "../Support/WindowTestFixture.h"
#include "DetailParts.h"
#include "DetailTestBlocks.h"
#include "Murvane/RecordingDetail/DetailTabTexts.h"

#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/Chat/RecordingChatViewModel.h"
#include "Murvane/Chat/Views/ChatView.h"
#include "Murvane/Integrations/ExportMarkdown.h"
#include "Murvane/Notes/BlockContainerView.h"
#include "Murvane/Notes/NoteRenderer.h"
#include "Murvane/Notes/ScrollLiveState.h"
#include "Murvane/RecordingDetail/AIChatDock.h"
#include "Murvane/RecordingDetail/ActionItemsTabView.h"
#include "Murvane/RecordingDetail/ChatTabView.h"
#include "Murvane/RecordingDetail/DetailPanelTabBar.h"
#include "Murvane/RecordingDetail/DetailSheet.h"
#include "Murvane/RecordingDetail/DetailTabContentHost.h"
#include "Murvane/RecordingDetail/DetailTabWidgets.h"
#include "Murvane/RecordingDetail/RecordingDetailLoader.h"
#include "Murvane/RecordingDetail/RecordingDetailPanelView.h"
#include "Murvane/RecordingDetail/RedoOptionsView.h"
#include "Murvane/RecordingDetail/SummaryActionsSection.h"
#include "Murvane/RecordingDetail/SummaryTabView.h"
#include "Murvane/RecordingDetail/TranscriptTabView.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/UIKit/ColorDot.h"

#include "../../../../Packages/MurvaneAnalytics/Tests/AnalyticsTestSupport.h"

#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/ClientSettingsValues.h"
#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvanePlatform/Analytics/FeatureFlagProvider.h"
#include "MurvanePlatform/AudioPlayback/StreamingAudioPlayer.h"
#include "MurvanePlatform/Fakes/FakeFeatureFlagProvider.h"
#include "MurvaneUI/Components/List/ListViewController.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Views/ScrollView.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

using namespace murvane;
using namespace murvane::test;
using namespace murvane::RecordingDetail;

namespace {

using Status = Authorized::MurvaneRecording::StageStatus;
using Analysis = Authorized::MurvaneAnalysis;
using Block = Analysis::Block;

using detailblocks::utteranceBlock;

// The plain task helper supplies the id and the kind; its content is then replaced as a whole, so
// the name has to be set again beside the context and the owner.
Block ownedTask(const QString &id, const QString &name, const QString &context, const QString &owner)
{
    Block block = detailblocks::task(id, name);
    Analysis::TaskContent content;
    content.name = name;
    content.context = context;
    content.owner = owner;
    block.content.value = Analysis::Content::Task{content};
    return block;
}

// A 16-bit mono WAV of a tone, long enough to seek around in.
QString writeTone(const QString &path, double seconds)
{
    // At 8000 samples a second and two bytes a sample, 30 seconds come to 240000 samples and
    // 480000 bytes.
    const int rate = 8000;
    const int samples = int(seconds * rate);
    QByteArray data;
    data.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        // The amplitude of 8000 stays well inside the range of a 16-bit sample, so the conversion
        // cannot wrap. The two appends below write the low byte first, as WAV data needs on
        // whatever machine the test runs.
        const qint16 value = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        data.append(char(value & 0xff));
        data.append(char((value >> 8) & 0xff));
    }
    QByteArray header;
    // Both helpers append to the header with the low byte first, so the header does not depend on
    // the byte order of the machine either.
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            header.append(char((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](quint16 v) {
        header.append(char(v & 0xff));
        header.append(char(v >> 8));
    };
    header.append("RIFF");
    // The size in a RIFF header counts what comes after it: 36 further header bytes and the
    // samples. The whole header has 44 bytes, of which the tag and this size are the first 8.
    u32(36 + quint32(data.size()));
    header.append("WAVEfmt ");
    // The format chunk has 16 bytes: PCM, one channel, the sample rate, the bytes per second, 2
    // bytes per sample frame and 16 bits per sample. These have to agree with the samples written
    // above, or the tone plays at the wrong speed or not at all.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    header.append("data");
    u32(quint32(data.size()));
    QFile file(path);
    // A failure comes back as an empty path, which the caller has to check before it gives the
    // path to a player.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(header + data);
    // The file object goes out of scope with this return and is flushed and closed by its
    // destructor, so the caller finds the complete tone on disk.
    return path;
}

// Sets up what a detail panel needs to run for real: a loopback server, a signed-in client, the
// recordings model and a player. The member order matters: the model is given the client's address
// and panels get those of the model and the player, so what is pointed to is declared earlier or
// belongs to the fixture and outlives a test's local panels.
class DetailTabsTest : public WindowTest
{
protected:
    DetailTabsTest()
        : activityScope(activity)
    {
        // Points the client at the loopback server. It is written before the model is created, so
        // that no request of the model can go to another address.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        // Created in the body and not in the initialiser list, because the server address has to
        // be in the preferences first.
        model = std::make_unique<Recordings::Model>(Recordings::Model::Options{.api = &client, .toasts = toasts});
        // Sets the shared monitor to online, so the tests do not depend on the network state of
        // the machine they run on.
        NetworkMonitor::shared().applyReachability(QNetworkInformation::Reachability::Online);
        // Answers what has no route of its own with an empty success, so that side requests of the
        // panel do not end in errors that a test would then see as toasts.
        server.setFallback([](const HttpRequest &) { return HttpReply::json(200, recordingsEnvelope(QJsonObject{})); });
    }

    // The standard meeting: two topics with a text each, two owned tasks and three speakers who
    // take turns. Zero utterances give a transcript that is present but empty, which is a
    // different case from a recording without a transcript.
    Authorized::MurvaneRecording meeting(const QString &id = QStringLiteral("r1"), int utterances = 24)
    {
        Authorized::MurvaneRecording recording
                = makeServerRecording(id, QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC));
        recording.title = QStringLiteral("Design review");
        using namespace detailblocks;
        Authorized::MurvaneRecording::Summary summary;
        summary.blocks = {topic(QStringLiteral("A"), QStringLiteral("Sign-in screen")), text(QStringLiteral("1")),
                          topic(QStringLiteral("B"), QStringLiteral("Permissions")), text(QStringLiteral("2")),
                          ownedTask(QStringLiteral("t1"), QStringLiteral("Send the new copy"), QStringLiteral("By Friday"),
                                    QStringLiteral("Priya Raman")),
                          ownedTask(QStringLiteral("t2"), QStringLiteral("Book the usability room"), {},
                                    QStringLiteral("Lee Okafor"))};
        recording.summary = summary;
        Authorized::MurvaneRecording::Transcript transcript;
        // Speakers rotate by position: u0 is sam, u1 is priya, u2 is lee, u3 is sam again. No
        // speaker follows himself, so the number of runs equals the number of utterances.
        const QStringList ids{QStringLiteral("sam"), QStringLiteral("priya"), QStringLiteral("lee")};
        const QStringList lines{QStringLiteral("Let's start with the sign-in screen, since every new user sees it first."),
                                QStringLiteral("The permissions step confuses people; half of them deny the microphone."),
                                QStringLiteral("Then we ask again after the first recording, with a short reason.")};
        for (int i = 0; i < utterances; ++i)
            transcript.blocks.append(utteranceBlock(QStringLiteral("u%1").arg(i), ids[i % 3], i * 5.0, i * 5.0 + 4.5,
                                                    lines[i % 3]));
        transcript.speakers = QList<Analysis::Speaker>{{QStringLiteral("sam"), QStringLiteral("Sam Sample"), {}, {}},
                                                       {QStringLiteral("priya"), QStringLiteral("Priya Raman"), {}, {}},
                                                       {QStringLiteral("lee"), QStringLiteral("Lee Okafor"), {}, {}}};
        transcript.engine = Authorized::MurvaneRecording::Transcript::Engine::server;
        recording.transcript = transcript;
        Authorized::MurvaneRecording::AudioInfo audio;
        // Five seconds for each utterance: 24 of them make two minutes. An utterance lasts 4.5
        // seconds, so half a second of silence separates it from the next, and u2 runs from 10 to
        // 14.5.
        audio.duration = utterances * 5.0;
        recording.audio = audio;
        return recording;
    }

    // Wraps a recording in the envelope in which the backend returns it, for loading as well as
    // for answers to edits.
    static HttpReply ok(const Authorized::MurvaneRecording &recording)
    {
        return HttpReply::json(200, recordingsEnvelope(recording.encode()));
    }

    // Returns a shown panel whose recording has arrived. The wait is an EXPECT, so after a timeout
    // the panel is still returned and the test goes on to fail at its own checks.
    std::unique_ptr<RecordingDetailPanelView> loadPanel(const Authorized::MurvaneRecording &recording)
    {
        // The route has to stand before the panel is made, otherwise the load could be answered by
        // the empty fallback. It is registered by recording id, which is why a test with several
        // panels gives each its own id.
        server.on("GET", QStringLiteral("/api/recording/") + recording.id, ok(recording));
        auto panel = std::make_unique<RecordingDetailPanelView>(RecordingDetailPanelView::Options{
                .recordingId = recording.id, .recordingsModel = model.get(), .player = &player});
        panel->resize(900, 640);
        panel->show();
        EXPECT_TRUE(waitFor([&] {
            // The loaded state alone is not enough: the tabs read the analysis, which may follow
            // later. A recording with neither summary nor transcript has none to wait for, so that
            // condition is dropped for it.
            return panel->state() == RecordingDetailPanelView::State::loaded && panel->loader()->recording() != nullptr
                    && ((!recording.summary && !recording.transcript) || panel->loader()->recording()->analysis() != nullptr);
        }));
        return panel;
    }

    // A meeting with these notes, loaded into a panel of that size that shows its summary tab.
    std::unique_ptr<RecordingDetailPanelView> summaryPanel(const QList<Block> &blocks, QSize size)
    {
        Authorized::MurvaneRecording recording = meeting();
        // Just the notes are exchanged; the transcript and its speakers stay those of the standard
        // meeting.
        recording.summary->blocks = blocks;
        auto panel = loadPanel(recording);
        // loadPanel has already sized the panel to 900 by 640, so the wanted size is applied after
        // it.
        panel->resize(size);
        panel->tabBar()->select(DetailPanelTab::summary);
        return panel;
    }

    DetailTabContentHost *host(RecordingDetailPanelView &panel)
    {
        // Searched below the panel's tab content and without a name; the result may be null, and
        // callers that depend on it check that.
        return panel.tabContent()->findChild<DetailTabContentHost *>();
    }

    // The summary's topics column once its rail is revealed (nullptr when it is not).
    QWidget *revealedTopicsColumn(SummaryTabView &summary)
    {
        auto *column = summary.findChild<QWidget *>(QStringLiteral("topicsColumn"));
        const bool shown = column && waitFor([&] {
            // The column comes after a delay that runs on the test's clock, so each poll moves the
            // clock on by a tenth of a second; waiting in real time alone would never reveal it.
            scheduler.advance(0.1);
            QCoreApplication::processEvents();
            return summary.showsTopicsRail() && column->isVisible();
        });
        return shown ? column : nullptr;
    }

    // Compares the path without its query and keeps the order of arrival, so index 1 is the second
    // request of that kind. Tests use this to show that an edit which should send nothing did not
    // slip in between.
    QList<HttpRequest> requestsTo(const QByteArray &method, const QString &path) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == method && request.path == path)
                found.append(request);
        }
        return found;
    }

    // The first member, and so the last to be destroyed: the client and the model are gone by the
    // time the server stops listening.
    HttpServer server;
    FakeSystemActivity activity;
    // Built from the activity object, which therefore has to be declared before it.
    ScopedSystemActivity activityScope;
    std::shared_ptr<RecordingToastPresenter> toasts = std::make_shared<RecordingToastPresenter>();
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    // Declared after the client whose address it holds, so that it is destroyed before the client.
    std::unique_ptr<Recordings::Model> model;
    MurvanePlayerAsync player;
};

} // namespace

// The count chooses the form: one takes the singular, while zero takes the plural like two. The
// topics text has a count but no form that varies.
TEST(DetailTabTexts, OneOfAThingReadsInTheSingular)
{
    const struct
    {
        const char *key;
        qint64 count;
        const char *text;
    } cases[] = {
            {"recording.detail.transcript.speakers_count", 1, "1 speaker"},
            {"recording.detail.transcript.speakers_count", 2, "2 speakers"},
            {"recording.detail.transcript.speakers_count", 0, "0 speakers"},
            {"recording.reanalyse_transcription.speakers.exact", 1, "1 speaker"},
            {"recording.summary.topics", 1, "Topics · 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RecordingDetail::tabCountText(QString::fromLatin1(c.key), c.count), QString::fromUtf8(c.text))
                << c.key << " " << c.count;
}

// At a scale of 1.5 the detail column is about 366 points wide: the transcript's title and its
// speakers count show clear of the buttons floating at the top-trailing corner (they were drawn
// under "Transcribe again"), over the rows as over the empty transcript; with room, the title
// stays on the buttons' line.
TEST_F(DetailTabsTest, TheTranscriptsTitleStaysClearOfItsButtonsInANarrowColumn)
{
    // The second page has a transcript without entries, and so shows the empty state in place of
    // the list. Its own recording id keeps the two loads on separate routes.
    const struct
    {
        const char *recordingId;
        int utterances;
        const char *page;
    } pages[] = {{"r1", 24, "transcriptListHeader"}, {"r4", 0, "transcriptEmpty"}};
    for (const auto &c : pages) {
        auto panel = loadPanel(meeting(QString::fromLatin1(c.recordingId), c.utterances));
        DetailTabContentHost *tabs = host(*panel);
        ASSERT_NE(tabs, nullptr);
        panel->tabBar()->select(DetailPanelTab::transcript);
        TranscriptTabView *transcript = transcriptTabOf(tabs);
        // One panel goes through both widths, so the check also covers a layout that has to move
        // the title back up when room returns.
        for (const int width : {366, 900}) {
            panel->resize(width, 640);
            // A second round of events lets layout work that the first one caused be done before
            // anything is measured.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            auto *actions = transcript->findChild<QWidget *>(QStringLiteral("transcriptActions"));
            auto *header = transcript->findChild<QWidget *>(QString::fromLatin1(c.page));
            renderWidget(*panel, QStringLiteral("transcript-header-%1-w%2").arg(QLatin1String(c.page)).arg(width));
            ASSERT_TRUE(actions && header) << c.page;
            ASSERT_TRUE(actions->isVisible()) << c.page;
            ASSERT_TRUE(header->isVisible()) << c.page;
            // Buttons and labels have different parents, so both are mapped into the tab before
            // their rectangles are compared.
            const QRect buttons(actions->mapTo(transcript, QPoint(0, 0)), actions->size());
            int labels = 0;
            int top = INT_MAX;
            for (QLabel *label : header->findChildren<QLabel *>()) {
                const QRect place(label->mapTo(transcript, QPoint(0, 0)), label->size());
                // The title's line: the labels in the top band of the tab.
                if (!label->isVisible() || label->text().isEmpty() || place.top() > buttons.bottom() + 60)
                    continue;
                ++labels;
                top = std::min(top, place.top());
                EXPECT_FALSE(place.intersects(buttons))
                        << label->text().toStdString() << " under the buttons at " << width << " (" << c.page << ")";
            }
            // Without a minimum the loop above would pass if it had found no label at all, for
            // instance after a label moved out of the band.
            EXPECT_GE(labels, 2) << "the title and the speakers count (" << c.page << ")";
            if (width >= 900) {
                // The topmost label has to begin above the lower edge of the buttons. This keeps a
                // layout that simply put the title below them at any width from passing.
                EXPECT_LT(top, buttons.bottom()) << "with room the title stays on the buttons' line (" << c.page << ")";
            }
        }
    }
}

TEST_F(DetailTabsTest, TheTabBarShowsEachTab)
{
    auto panel = loadPanel(meeting());
    DetailTabContentHost *tabs = host(*panel);
    ASSERT_NE(tabs, nullptr);
    // The tab shown is the current page of the host's stack.
    const auto currentView = [tabs] { return qobject_cast<QStackedLayout *>(tabs->layout())->currentWidget(); };
    // Nothing has been selected yet, so this is the tab that a freshly loaded panel opens on.
    EXPECT_EQ(currentView(), summaryTabOf(tabs));
    panel->tabBar()->select(DetailPanelTab::transcript);
    EXPECT_EQ(currentView(), transcriptTabOf(tabs));
    EXPECT_EQ(transcriptTabOf(tabs)->derived().entries.size(), 24);
    // The count is of speakers, not of runs: three people share the 24 entries.
    EXPECT_EQ(transcriptTabOf(tabs)->speakersCountText(), "3 speakers");
    panel->tabBar()->select(DetailPanelTab::actions);
    EXPECT_EQ(currentView(), actionsTabOf(tabs));
    EXPECT_EQ(actionsTabOf(tabs)->actionBlocks().size(), 2);
    panel->tabBar()->select(DetailPanelTab::notes);
    EXPECT_EQ(currentView()->objectName(), "notesTab");
    // The notes badge follows a note added after the load.
    MurvaneModelsUI::Analysis *analysis = panel->loader()->recording()->analysis();
    ASSERT_NE(analysis, nullptr);
    // The badge's count is optional; reading none as zero lets the comparison hold whether or not
    // the bar had a badge before.
    const int before = panel->tabBar()->noteCount().value_or(0);
    QList<Block> notes = analysis->notes();
    Block added;
    added.id = QStringLiteral("note-added");
    added.kind = Analysis::BlockKind::note;
    added.content.value = Analysis::Content::Note{{QStringLiteral("Call Dana"), std::nullopt, std::nullopt, std::nullopt}};
    notes.append(added);
    // The note goes straight into the loaded analysis, past the panel, so the badge can only have
    // learned of it from the analysis's own change.
    analysis->setNotes(notes);
    EXPECT_EQ(panel->tabBar()->noteCount().value_or(0), before + 1);
    // The summary's link to the action items switches the bar.
    panel->tabBar()->select(DetailPanelTab::summary);
    // The link is clicked for real, so the assertion covers the path from the summary through the
    // panel to the tab bar.
    summaryTabOf(tabs)->findChild<QAbstractButton *>(QStringLiteral("openActions"))->click();
    EXPECT_EQ(panel->selectedTab(), DetailPanelTab::actions);
}

// Three copies from three tabs, checked on the clipboard and afterwards by their traces: one
// success toast and one analytics event for each.
TEST_F(DetailTabsTest, CopiesPutTheirTextsOnTheClipboard)
{
    auto panel = loadPanel(meeting());
    DetailTabContentHost *tabs = host(*panel);
    summaryTabOf(tabs)->copySummary();
    const QString summary = QApplication::clipboard()->text();
    EXPECT_TRUE(summary.contains(QStringLiteral("Sign-in screen"))) << summary.toStdString();
    // A task stands in the copied notes along with the topics, not just in the list of action
    // items.
    EXPECT_TRUE(summary.contains(QStringLiteral("Send the new copy")));
    // The notes alone: no heading, date, attendees or link of the export's document.
    EXPECT_EQ(summary, MurvaneModelsUI::notesMarkdown(*panel->loader()->recording()));
    EXPECT_FALSE(summary.startsWith(QStringLiteral("# "))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("View on Murvane")));
    panel->tabBar()->select(DetailPanelTab::transcript);
    transcriptTabOf(tabs)->copyAll();
    const QString transcript = QApplication::clipboard()->text();
    // The first utterance belongs to sam and starts at zero, which gives both the label and the
    // name.
    EXPECT_TRUE(transcript.startsWith(QStringLiteral("[00:00] Sam Sample: Let's start"))) << transcript.toStdString();
    EXPECT_TRUE(transcript.endsWith(QStringLiteral("\n\n")));
    panel->tabBar()->select(DetailPanelTab::actions);
    QMenu *menu = actionsTabOf(tabs)->makeContextMenu(
            *ActionItemsTabModel::taskContent(actionsTabOf(tabs)->actionBlocks()[0]), actionsTabOf(tabs));
    // The action is triggered directly, so the menu never has to be opened, which would block the
    // test until someone closed it.
    menu->findChild<QAction *>(QStringLiteral("copyActionItem"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Send the new copy\nBy Friday");
    // The menu was created with the tab as its parent and would live as long as the tab; the test
    // no longer needs it and deletes it here.
    delete menu;
    int copied = 0;
    int events = 0;
    for (const RecordedToast &toast : toasts->toasts)
        copied += toast.style == Recordings::ToastStyle::success ? 1 : 0;
    for (const auto &[name, properties] : analytics->events) {
        const QString info = properties.value(QStringLiteral("meta.info")).toString();
        // Counting three particular texts leaves other events, such as those of switching tabs,
        // out of the sum.
        events += (info == u"Copy Summary" || info == u"Copy All Transcript" || info == u"Copy Action Item") ? 1 : 0;
    }
    EXPECT_EQ(copied, 3);
    EXPECT_EQ(events, 3);
}

// Notes of a single block are copied too (the export's document leaves them out).
TEST_F(DetailTabsTest, TheSummarysCopyTakesNotesOfOneBlock)
{
    Authorized::MurvaneRecording one = meeting();
    // Leaves the first topic as the only block.
    one.summary->blocks.resize(1);
    auto panel = loadPanel(one);
    // The clipboard belongs to the whole application, so text left by an earlier test has to go
    // before the copy can prove anything.
    QApplication::clipboard()->clear();
    summaryTabOf(host(*panel))->copySummary();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_FALSE(copied.isEmpty()) << "one block copied nothing";
    EXPECT_EQ(copied, MurvaneModelsUI::notesMarkdown(*panel->loader()->recording()));
}

// Three kinds of edit against one counted list of PUT requests. As the count is checked after each
// kind, an edit that should have sent nothing would show up as a request too many or in the wrong
// place.
TEST_F(DetailTabsTest, SpeakerEditsSendTheirUpdates)
{
    // The answer is the meeting as it was before the edits, so the changed speakers expected below
    // cannot have come from this reply.
    server.on("PUT", QStringLiteral("/api/recording/r1"), ok(meeting()));
    auto panel = loadPanel(meeting());
    DetailTabContentHost *tabs = host(*panel);
    panel->tabBar()->select(DetailPanelTab::transcript);
    TranscriptTabView *transcript = transcriptTabOf(tabs);
    // Reassign: the menu's other speaker.
    std::unique_ptr<QMenu> menu(transcript->makeSpeakerMenu(QStringLiteral("u0"), transcript));
    ASSERT_TRUE(menu);
    QAction *lee = nullptr;
    QAction *current = nullptr;
    // The menu's actions carry the speaker's id as their data, which finds them without depending
    // on the texts shown.
    for (QAction *action : menu->actions()) {
        if (action->data().toString() == u"lee")
            lee = action;
        if (action->data().toString() == u"sam")
            current = action;
    }
    ASSERT_TRUE(lee && current);
    // u0 is spoken by sam, so his entry has the check mark.
    EXPECT_TRUE(current->isChecked());
    current->trigger(); // the speaker it already has: nothing is sent
    lee->trigger();
    ASSERT_TRUE(waitFor([&] { return requestsTo("PUT", QStringLiteral("/api/recording/r1")).size() == 1; }));
    EXPECT_TRUE(requestsTo("PUT", QStringLiteral("/api/recording/r1"))[0].body.contains("u0"));
    EXPECT_TRUE(requestsTo("PUT", QStringLiteral("/api/recording/r1"))[0].body.contains("lee"));
    // The view must show the new assignment itself, in entry 0, once the request is out.
    EXPECT_EQ(transcript->derived().entries[0].content.speakerId, std::optional<QString>(QStringLiteral("lee")));

    // Create: the alert's button waits for a name; the name goes trimmed.
    transcript->requestNewSpeaker(QStringLiteral("u1"));
    // The alert shown now (one answered waits for its deletion).
    const auto openAlert = [&] { return shownPart<SpeakerNameAlert>(transcript, QString()); };
    SpeakerNameAlert *alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(alert->findChild<QPushButton *>(QStringLiteral("alertConfirm"))->isEnabled());
    // Spaces and a tab are not a name: the button has to judge the trimmed text, not the length of
    // the input.
    alert->field()->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(alert->findChild<QPushButton *>(QStringLiteral("alertConfirm"))->isEnabled());
    alert->field()->setText(QStringLiteral("  Dana Park  "));
    ASSERT_TRUE(alert->findChild<QPushButton *>(QStringLiteral("alertConfirm"))->isEnabled());
    alert->findChild<QPushButton *>(QStringLiteral("alertConfirm"))->click();
    ASSERT_TRUE(waitFor([&] { return requestsTo("PUT", QStringLiteral("/api/recording/r1")).size() == 2; }));
    const QByteArray created = requestsTo("PUT", QStringLiteral("/api/recording/r1"))[1].body;
    // The quotation marks belong to what is searched for: they have to touch the name on both
    // sides, which shows that the surrounding spaces were removed before sending.
    EXPECT_TRUE(created.contains("\"Dana Park\"")) << created.toStdString();
    EXPECT_TRUE(created.contains("u1"));
    // The three speakers of the meeting and the one just created.
    EXPECT_TRUE(waitFor([&] { return transcript->derived().speakers.size() == 4; }));

    // Rename through the manage popover's row: unchanged and blank names send nothing.
    const auto priya = transcript->derived().speakers.value(QStringLiteral("priya"));
    transcript->renameFromManage(priya);
    // The name it already has. Confirming closes the alert but must not count as an edit.
    openAlert()->field()->setText(QStringLiteral("Priya Raman"));
    openAlert()->findChild<QPushButton *>(QStringLiteral("alertConfirm"))->click();
    transcript->renameFromManage(priya);
    // The %1 is deliberate: a name that passes through QString::arg as a template would lose it or
    // have it replaced, so it has to reach both the request and the view unchanged.
    openAlert()->field()->setText(QStringLiteral("Priya R. %1"));
    openAlert()->findChild<QPushButton *>(QStringLiteral("alertConfirm"))->click();
    // Third request in all. Had the unchanged name been sent, that request would stand at index 2
    // and the next line would not find the new name in it.
    ASSERT_TRUE(waitFor([&] { return requestsTo("PUT", QStringLiteral("/api/recording/r1")).size() == 3; }));
    EXPECT_TRUE(requestsTo("PUT", QStringLiteral("/api/recording/r1"))[2].body.contains("Priya R. %1"));
    EXPECT_TRUE(waitFor([&] { return transcript->derived().names.value(QStringLiteral("priya")) == u"Priya R. %1"; }));
}

// The Speakers popover's rows for a speaker the backend sent without a name (no placeholder
// number: its label is its name, empty): its row comes first (an empty label sorts first) with its
// colour dot and no text, its pencil still says what it does to a screen reader, and renaming it
// starts from an empty field and gives it the name typed, in the popover and the transcript.
TEST_F(DetailTabsTest, TheSpeakersPopoverShowsAnUnnamedSpeakersRowAndRenamesIt)
{
    Authorized::MurvaneRecording recording = meeting();
    (*recording.transcript->speakers)[1]
            = {QStringLiteral("priya"), QString(), Analysis::Speaker::NameSource::llm, std::nullopt};
    server.on("PUT", QStringLiteral("/api/recording/r1"), ok(recording));
    auto panel = loadPanel(recording);
    panel->tabBar()->select(DetailPanelTab::transcript);
    TranscriptTabView *transcript = transcriptTabOf(host(*panel));
    // The rows as shown: each one's label and its pencil's name.
    const auto rows = [&] {
        QList<std::pair<QString, QString>> shown;
        QWidget *popover = shownPartAnywhere(QStringLiteral("manageSpeakersPopover"));
        // An empty list while no popover is shown, so that the same function can be polled until
        // it opens.
        if (!popover)
            return shown;
        // Direct children are enough, since the rows hang straight on the popover; the name prefix
        // then drops its other parts, such as a caption.
        for (QWidget *row : popover->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!row->objectName().startsWith(u"manageSpeaker:"))
                continue;
            auto *label = row->findChild<QLabel *>();
            auto *rename = row->findChild<QAbstractButton *>(QStringLiteral("renameSpeaker"));
            EXPECT_NE(row->findChild<ColorDot *>(), nullptr) << qPrintable(row->objectName()) << " has no colour dot";
            // A missing label and an empty one have to be told apart here, because the unnamed
            // speaker's correct text is the empty string. Hence the visible substitutes for parts
            // that are not found.
            shown.append({label ? label->text() : QStringLiteral("<no label>"),
                          rename ? rename->accessibleName() : QStringLiteral("<no rename>")});
        }
        return shown;
    };
    transcript->openManageSpeakers();
    ASSERT_TRUE(waitFor([&] { return !rows().isEmpty(); })) << "the Speakers popover never showed";
    using Rows = QList<std::pair<QString, QString>>;
    // Sorted by label: the empty one, then Lee, then Sam. The unnamed row's button has a name
    // without a colon and without a trailing space.
    EXPECT_EQ(rows(),
              (Rows{{QString(), QStringLiteral("Rename speaker")},
                    {QStringLiteral("Lee Okafor"), QStringLiteral("Rename speaker: Lee Okafor")},
                    {QStringLiteral("Sam Sample"), QStringLiteral("Rename speaker: Sam Sample")}}));
    // Open while the look changes, it takes the new look's surface under its texts.
    for (bool dark : {false, true, false}) {
        // The popover stays open through the three passes, so it has to follow the change to dark
        // and the change back to light.
        setDark(dark);
        QWidget *popover = shownPartAnywhere(QStringLiteral("manageSpeakersPopover"));
        ASSERT_NE(popover, nullptr);
        const QImage image = renderWidget(
                *popover, QStringLiteral("tabs-manage-speakers-unnamed") + (dark ? u"-dark" : u"-light"));
        // A pixel near the upper right corner, 4 points in from both edges, where just the surface
        // is painted.
        EXPECT_EQ(image.pixelColor(popover->width() - 4, 4).rgb(),
                  PaletteResolver::resolve(ColorToken::surface, dark).rgb())
                << (dark ? "dark" : "light");
    }

    auto *unnamedRow = shownPartAnywhere(QStringLiteral("manageSpeaker:priya"));
    ASSERT_NE(unnamedRow, nullptr);
    unnamedRow->findChild<QAbstractButton *>(QStringLiteral("renameSpeaker"))->click();
    SpeakerNameAlert *alert = shownPart<SpeakerNameAlert>(transcript, QString());
    ASSERT_NE(alert, nullptr);
    // The field must be empty; a generated label filled in here would be saved as a real name if
    // the user just confirmed.
    EXPECT_EQ(alert->field()->text(), QString());
    alert->field()->setText(QStringLiteral("  Priya Raman "));
    alert->findChild<QPushButton *>(QStringLiteral("alertConfirm"))->click();
    ASSERT_TRUE(waitFor([&] { return requestsTo("PUT", QStringLiteral("/api/recording/r1")).size() == 1; }));
    EXPECT_TRUE(requestsTo("PUT", QStringLiteral("/api/recording/r1"))[0].body.contains("\"Priya Raman\""));
    EXPECT_TRUE(waitFor([&] { return transcript->derived().names.value(QStringLiteral("priya")) == u"Priya Raman"; }));
    // The popover is asked for again, so that its rows are read after the new name has reached the
    // transcript.
    transcript->openManageSpeakers();
    ASSERT_TRUE(waitFor([&] { return rows().size() == 3; }));
    // With a name the row has moved: Priya now sorts between Lee and Sam, at index 1, and her
    // button names her.
    EXPECT_EQ(rows().at(1),
              std::make_pair(QStringLiteral("Priya Raman"), QStringLiteral("Rename speaker: Priya Raman")));
}

// A refused speaker edit (the backend's 500, a connection closed without an answer) ends in the
// failure toast; nothing is reported as saved.
TEST_F(DetailTabsTest, SpeakerEditsThatFailSaySo)
{
    struct Case
    {
        const char *name;
        QString recordingId;
        HttpReply reply;
    };
    // Each case uses a recording of its own, so neither the PUT route nor the count of requests
    // carries over from one to the other.
    const QList<Case> cases{{"server error", QStringLiteral("r1"), HttpReply::json(500, QByteArrayLiteral("{\"error\":\"boom\"}"))},
                            {"dropped connection", QStringLiteral("r2"), HttpReply::closeWithoutAnswer()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The presenter is shared by both cases; without clearing it, the failure toast of the
        // first would satisfy the second at once.
        toasts->toasts.clear();
        const QString path = QStringLiteral("/api/recording/") + c.recordingId;
        server.on("PUT", path, c.reply);
        auto panel = loadPanel(meeting(c.recordingId));
        panel->tabBar()->select(DetailPanelTab::transcript);
        TranscriptTabView *transcript = transcriptTabOf(host(*panel));
        std::unique_ptr<QMenu> menu(transcript->makeSpeakerMenu(QStringLiteral("u0"), transcript));
        ASSERT_TRUE(menu);
        QAction *lee = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->data().toString() == u"lee")
                lee = action;
        }
        ASSERT_TRUE(lee);
        lee->trigger();
        // The client's own waits between attempts run on the test's clock: move it on while waiting.
        const auto failed = [&] {
            for (const auto &toast : toasts->toasts) {
                if (toast.style == Recordings::ToastStyle::failure)
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(waitFor([&] {
            // Looked at before the clock moves as well, so that a failure reported without another
            // attempt ends the wait immediately.
            if (failed())
                return true;
            // Whole seconds, as the pauses between attempts are scheduled on this clock and would
            // otherwise never end.
            scheduler.advance(1);
            return failed();
        })) << [&] {
            // Runs only if the wait fails: it lists the number of requests and the toasts seen,
            // which shows whether the client was still trying or had given up silently.
            QString seen = QString::number(requestsTo("PUT", path).size()) + u" PUTs;";
            for (const auto &toast : toasts->toasts)
                seen += u' ' + QString::number(int(toast.style)) + u':' + toast.title;
            return seen.toStdString();
        }();
        for (const auto &toast : toasts->toasts)
            EXPECT_NE(toast.style, Recordings::ToastStyle::success);
        // At least one, not exactly one, because the client may have tried several times before it
        // reported the failure.
        EXPECT_GE(requestsTo("PUT", path).size(), 1);
    }
}

// The summary's title row and its action list are part of what scrolls: at the top the title shows
// and the action list is below the fold; at the bottom the action list shows and the title is gone.
TEST_F(DetailTabsTest, TheSummaryTitleAndActionListScrollWithTheNotes)
{
    auto panel = loadPanel(meeting());
    // Small enough that the notes do not fit, without which there would be nothing to scroll.
    panel->resize(640, 420);
    panel->tabBar()->select(DetailPanelTab::summary);
    SummaryTabView *summary = summaryTabOf(host(*panel));
    ASSERT_NE(summary, nullptr);
    QCoreApplication::processEvents();
    ListViewController &list = summary->findChild<NoteRenderer::MainView *>(QStringLiteral("noteRenderer"))->list();
    QWidget *viewport = list.scrollView()->viewport();
    QWidget *title = list.headerView();
    QWidget *actions = summary->findChild<QWidget *>(QStringLiteral("summaryActionsSection"));
    ASSERT_TRUE(title && actions);
    // Both parts are children of the viewport, so their geometry is in its coordinates and changes
    // as the list scrolls. The checks below rely on that: below zero is above the view, beyond its
    // height is below it.
    EXPECT_EQ(title->parentWidget(), viewport);
    EXPECT_EQ(actions->parentWidget(), viewport);
    // The section has no useful position until it has been laid out with a height.
    ASSERT_TRUE(waitFor([&] { return actions->isVisible() && actions->height() > 0; }));
    EXPECT_GE(title->geometry().top(), 0);
    EXPECT_GT(actions->geometry().top(), viewport->height());

    list.scrollToBottom(false);
    // Polled, because rows are measured while they come into view and the end of the list can
    // still move after the scroll.
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return actions->geometry().bottom() <= viewport->height();
    }));
    // The title's lower edge lies above the top of the view, so no part of it remains visible.
    EXPECT_LT(title->geometry().bottom(), 0);
    EXPECT_GE(actions->geometry().top(), 0);
    renderWidget(*panel, QStringLiteral("tabs-summary-scrolled-light"));

    list.scrollToTop(false);
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return title->geometry().top() >= 0;
    }));
}

// Long notes leave the action list below the first screen: its lines are built once the list
// scrolls near them, and then show every action at the bottom of the notes.
TEST_F(DetailTabsTest, ALongSummaryBuildsItsActionLinesWhenTheyComeNear)
{
    QList<Block> blocks;
    // In each ten blocks the first is a topic, the second a task that belongs to it and the other
    // eight are text: 60 topics, 60 tasks and 480 texts in all.
    for (int i = 0; i < 600; ++i) {
        if (i % 10 == 0)
            blocks << detailblocks::topic(QStringLiteral("T%1").arg(i), QStringLiteral("Topic %1").arg(i));
        else if (i % 10 == 1)
            blocks << detailblocks::task(QStringLiteral("a%1").arg(i), QStringLiteral("Follow up %1").arg(i),
                                         QStringLiteral("T%1").arg(i - 1));
        else
            blocks << detailblocks::text(QStringLiteral("x%1").arg(i));
    }
    auto panel = summaryPanel(blocks, QSize(900, 600));
    SummaryTabView *summary = summaryTabOf(host(*panel));
    ASSERT_NE(summary, nullptr);
    QCoreApplication::processEvents();
    ListViewController &list = summary->findChild<NoteRenderer::MainView *>(QStringLiteral("noteRenderer"))->list();
    QWidget *viewport = list.scrollView()->viewport();
    QWidget *actions = summary->findChild<QWidget *>(QStringLiteral("summaryActionsSection"));
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(waitFor([&] { return actions->isVisible() && actions->height() > 0; }));
    // More than two screens down, which makes sure that the section is too far away for its lines
    // to be needed yet.
    EXPECT_GT(actions->geometry().top(), 2 * viewport->height());
    // The section itself exists and has a height, but the first task's tick has not been created.
    EXPECT_EQ(actions->findChild<QWidget *>(QStringLiteral("summaryTick:a1")), nullptr);

    // Scrolled on to the end, as rows measured on the way and the built lines take their room.
    ASSERT_TRUE(waitFor([&] {
        // Scrolling is repeated in the wait, since the end moves away as estimated rows are
        // measured and the action lines take their room; one jump would stop at the old end.
        list.scrollToBottom(false);
        QCoreApplication::processEvents();
        const QWidget *last = actions->findChild<QWidget *>(QStringLiteral("summaryTick:a591"));
        // 61 buttons are the 60 ticks and one further button of the section. The last task has the
        // id a591, as 591 is the last number below 600 that leaves 1 when divided by ten.
        return actions->findChildren<QAbstractButton *>().size() == 61
                && actions->geometry().bottom() <= viewport->height() && last && !last->visibleRegion().isEmpty();
    }));
    renderWidget(*panel, QStringLiteral("tabs-summary-long-actions-light"));
}

// A long list of topics scrolls inside the rail beside the notes: the column is as tall as the tab
// it stands in, and the tab's minimum height is not the topics' (200 topics once needed 5,650 px).
TEST_F(DetailTabsTest, ALongTopicListScrollsInTheRailAndLeavesTheTabsHeightAlone)
{
    QList<Block> blocks;
    for (int i = 0; i < 200; ++i) {
        blocks << detailblocks::topic(QStringLiteral("T%1").arg(i), QStringLiteral("Topic number %1").arg(i))
               << detailblocks::text(QStringLiteral("x%1").arg(i));
    }
    // A width of 1000 is above the minimum for the topics column, so the rail can be revealed.
    auto panel = summaryPanel(blocks, QSize(1000, 600));
    SummaryTabView *summary = summaryTabOf(host(*panel));
    ASSERT_NE(summary, nullptr);
    QWidget *column = revealedTopicsColumn(*summary);
    ASSERT_NE(column, nullptr);
    EXPECT_LE(panel->height(), 600);
    // Far below what 200 rows would need. If the rows counted in the tab's minimum, the panel
    // could not be made smaller than all of them together.
    EXPECT_LT(summary->minimumSizeHint().height(), 400);
    EXPECT_LE(column->geometry().bottom(), summary->height());
    auto *rail = column->findChild<QWidget *>(QStringLiteral("summaryTopicsRail"));
    ASSERT_NE(rail, nullptr);
    auto *caption = rail->findChild<QLabel *>(QStringLiteral("railCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Topics · 200"));
    auto *scroll = rail->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // A maximum above zero means that the rail has more content than room, so its scroll bar does
    // the work and not the tab's height.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The last topic is reached by scrolling the rail, and choosing it scrolls the notes to it.
    QWidget *last = rail->findChild<QWidget *>(QStringLiteral("rail-T199"));
    ASSERT_NE(last, nullptr);
    // To begin with, no part of the last topic is visible; the next step therefore really has to
    // scroll.
    EXPECT_TRUE(last->visibleRegion().isEmpty());
    scroll->ensureWidgetVisible(last, 0, 0);
    QCoreApplication::processEvents();
    // The visible height equals the row's own, so the row is shown whole and not cut at the edge.
    EXPECT_EQ(last->visibleRegion().boundingRect().height(), last->height());
    ScrollView *notes = summary->findChild<NoteRenderer::MainView *>(QStringLiteral("noteRenderer"))->list().scrollView();
    const double before = notes->clipBounds().y();
    QTest::mouseClick(last, Qt::LeftButton);
    // The notes glide to the topic on the test's clock. The position has to change by more than a
    // full tab height, which a small adjustment would not reach.
    EXPECT_TRUE(waitFor([&] {
        scheduler.advance(0.1);
        return notes->clipBounds().y() > before + summary->height();
    })) << notes->clipBounds().y();
    renderWidget(*panel, QStringLiteral("tabs-summary-long-topics-light"));
}

// Notes of 2,000 blocks are placed by estimates and measured as their rows show: a jump to a topic
// near the end (from the rail) lands on that topic's row, and the rows shown there sit one under
// the other at their measured heights, as they do after scrolling back to the top.
TEST_F(DetailTabsTest, AJumpIntoALongSummaryLandsOnItsTopicAtItsMeasuredPlace)
{
    QList<Block> blocks;
    // A topic at each tenth block: b1900 is therefore the heading "Topic 190", with 99 blocks
    // after it.
    for (int i = 0; i < 2000; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        if (i % 10 == 0)
            blocks << detailblocks::topic(id, QStringLiteral("Topic %1").arg(i / 10));
        else
            blocks << detailblocks::text(id);
    }
    auto panel = summaryPanel(blocks, QSize(1000, 640));
    SummaryTabView *summary = summaryTabOf(host(*panel));
    ASSERT_NE(summary, nullptr);
    QWidget *column = revealedTopicsColumn(*summary);
    ASSERT_NE(column, nullptr);
    NoteRenderer::MainView *notesView = summary->findChild<NoteRenderer::MainView *>(QStringLiteral("noteRenderer"));
    ASSERT_NE(notesView, nullptr);
    ListViewController &list = notesView->list();
    ScrollView *notes = list.scrollView();
    // Finds a row by its block's id, or gives -1; the caller's check for a value above zero covers
    // that as well.
    const auto rowOf = [&](const QString &id) {
        const auto &rows = list.rows();
        for (size_t row = 0; row < rows.size(); ++row)
            if (rows[row].item->id() == id)
                return int(row);
        return -1;
    };
    // The rows shown are contiguous and each is as high as its block measures at that width.
    const auto checkShownRows = [&](const char *where) {
        int shown = 0;
        std::optional<QRectF> previous;
        for (int row = 0; row < int(list.rows().size()); ++row) {
            // Not shown means not measured, so such a row may still have its estimate. It also
            // ends the run of neighbours: two shown rows with hidden ones between them need not
            // touch.
            if (!list.itemView(*list.rows()[size_t(row)].item)) { // only shown rows have a row controller
                previous.reset();
                continue;
            }
            ++shown;
            const QRectF rect = list.rectOfRow(row);
            NoteRenderer::BlockContainerView *container = notesView->containerOf(list.rows()[size_t(row)].item->id());
            // An ASSERT inside the lambda leaves the lambda, not the test; the remaining rows of
            // this round are then skipped.
            ASSERT_NE(container, nullptr) << where << " row " << row;
            // The row's height has to be the block's own height at this width and 12 points more.
            // An estimate that was never replaced would differ from it.
            EXPECT_EQ(int(std::round(rect.height())), container->heightForContent(int(rect.width())) + 12)
                    << where << " row " << row << " is placed at its estimate";
            if (previous) {
                // One point of tolerance, as the rectangles are fractional and the heights whole
                // numbers.
                EXPECT_NEAR(previous->bottom(), rect.top(), 1.0) << where << " row " << row;
            }
            previous = rect;
        }
        // If no row were shown, the loop would have compared nothing and passed.
        EXPECT_GT(shown, 0) << where;
    };
    checkShownRows("at the top");
    auto *rail = column->findChild<QWidget *>(QStringLiteral("summaryTopicsRail"));
    ASSERT_NE(rail, nullptr);
    QWidget *target = rail->findChild<QWidget *>(QStringLiteral("rail-b1900"));
    ASSERT_NE(target, nullptr);
    // The topic lies far down in the rail and has to be scrolled into sight before it can be
    // clicked.
    rail->findChild<QScrollArea *>()->ensureWidgetVisible(target, 0, 0);
    QCoreApplication::processEvents();
    QTest::mouseClick(target, Qt::LeftButton);
    // Taken after the click; the index stays valid since the blocks do not change, even though the
    // position of the row does.
    const int row = rowOf(QStringLiteral("b1900"));
    ASSERT_GT(row, 0);
    // The jump has settled once the topic's row is shown and stays where the view is.
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(0.1);
        QCoreApplication::processEvents();
        // While the list is still gliding the row may not have been created; asking again is
        // right, failing is not.
        if (!list.itemView(*list.rows()[size_t(row)].item))
            return false;
        const QRectF rect = list.rectOfRow(row);
        const QRectF view(QPointF(0, 0), QSizeF(list.view()->size()));
        // Shrunk by a point on each side, so that a rounded edge does not count as being out of
        // view.
        return view.contains(rect.adjusted(1, 1, -1, -1));
    })) << "the topic's row is not in view after the jump (row top " << list.rectOfRow(row).top() << ")";
    checkShownRows("after the jump");
    renderWidget(*panel, QStringLiteral("tabs-summary-2000-blocks-jump-light"));
    // The rows at the top were measured before the jump; coming back checks that the heights found
    // on the way have not displaced them.
    list.scrollToTop(false);
    list.layoutRows();
    QCoreApplication::processEvents();
    checkShownRows("back at the top");
    EXPECT_LE(notes->clipBounds().y(), 1.0);
}

// Notes with no topic, or one, have no rail: the title "Summary" stands once, above the notes at
// the top, never alone in an empty column at mid-height.
TEST_F(DetailTabsTest, NotesWithoutTopicsShowTheirTitleAboveThemAtTheTop)
{
    for (const int topics : {0, 1}) {
        SCOPED_TRACE(topics);
        QList<Block> blocks;
        for (int i = 0; i < topics; ++i)
            blocks << detailblocks::topic(QStringLiteral("T%1").arg(i), QStringLiteral("Topic number %1").arg(i));
        blocks << detailblocks::text(QStringLiteral("We agreed to ship on Friday."));
        auto panel = summaryPanel(blocks, QSize(1000, 600));
        SummaryTabView *summary = summaryTabOf(host(*panel));
        ASSERT_NE(summary, nullptr);
        // Time for the rail's reveal, had there been one to reveal.
        for (int step = 0; step < 30; ++step) {
            // Thirty steps of a tenth make three seconds, ten times the delay after which a topics
            // column would come.
            scheduler.advance(0.1);
            QCoreApplication::processEvents();
        }
        // The column exists as a widget even here; what matters is that it stays hidden.
        EXPECT_FALSE(summary->findChild<QWidget *>(QStringLiteral("topicsColumn"))->isVisible());
        QList<QLabel *> titles;
        for (QLabel *label : summary->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == QStringLiteral("Summary"))
                titles << label;
        // Counts the visible labels with this text: two would mean that the column's title and the
        // one over the notes are shown together, none that both were hidden.
        ASSERT_EQ(titles.size(), 1);
        // Measured in the tab, within its first 100 points and so far from the middle of a tab in
        // a 600 point high panel.
        EXPECT_LT(titles.first()->mapTo(summary, QPoint(0, 0)).y(), 100);
        renderWidget(*panel, QStringLiteral("tabs-summary-%1-topics-light").arg(topics));
    }
}

// The first recording's guided tour points at the detail's controls: every anchored step of its
// block finds its control on a loaded meeting, the tab bar's painted segments each where it lies.
TEST_F(DetailTabsTest, TheFirstRecordingTourFindsEveryControlItPointsAt)
{
    auto panel = loadPanel(meeting());
    QCoreApplication::processEvents();
    WalkthroughManager manager;
    // Built on the panel's window after the recording has loaded, because the controls it has to
    // find come with the loaded detail.
    WalkthroughContainer container(panel->window(), manager);
    const QHash<QString, QRectF> anchors = container.anchors();
    for (const char *key : {"summary_tab", "notes_tab", "action_items_tab", "transcript_tab", "chat_tab",
                            "detail_star", "detail_share", "detail_export"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(anchors.contains(QString::fromLatin1(key)))
                << "the tour's step for " << key << " has nothing to point at";
        EXPECT_FALSE(anchors.value(QString::fromLatin1(key)).isEmpty());
    }
    auto *bar = panel->findChild<DetailPanelTabBar *>(QStringLiteral("detailTabBar"));
    ASSERT_NE(bar, nullptr);
    // The tabs are painted by one widget, so a segment has no widget whose rectangle could be
    // taken. The bar supplies it, and it has to be moved into window coordinates to be comparable.
    const QRect transcript = bar->segmentRect(DetailPanelTab::transcript);
    EXPECT_EQ(anchors.value(QStringLiteral("transcript_tab")),
              QRectF(transcript.translated(bar->mapTo(panel->window(), QPoint(0, 0)))))
            << "the spotlight stands on the transcript's segment";
    // Anchors that all used the whole bar would be found too; different rectangles show that each
    // tab has its own.
    EXPECT_NE(anchors.value(QStringLiteral("transcript_tab")), anchors.value(QStringLiteral("summary_tab")));
}

TEST_F(DetailTabsTest, SummaryReanalysisAsksTheRightThing)
{
    // A transcription that found nothing: the transcript is asked for again at once.
    Authorized::MurvaneRecording empty = meeting(QStringLiteral("r2"), 0);
    empty.transcript->blocks.clear();
    empty.summary.reset();
    // The three states belong to recording, transcript and summary in this order: the
    // transcription failed and the summary was never begun.
    empty.progress = recordingsProgress(Status::completed, Status::failed, Status::notStarted, 0);
    // Not marked as retryable, yet the code "no_transcript" is the exception that leaves
    // reanalysis open, this time for the transcript.
    empty.progress.transcript.error = Authorized::MurvaneRecording::StageError{
            QStringLiteral("no_transcript"), QStringLiteral("No speech was found"), false};
    server.on("POST", QStringLiteral("/api/recording/r2/transcription/reanalyse"), ok(empty));
    auto panel = loadPanel(empty);
    SummaryTabView *summary = summaryTabOf(host(*panel));
    ASSERT_TRUE(summary->placeholder().has_value());
    summary->reanalyse();
    EXPECT_TRUE(waitFor([&] { return requestsTo("POST", QStringLiteral("/api/recording/r2/transcription/reanalyse")).size() == 1; }));
    // The choices of the redo form concern the notes, and without a transcript there is nothing to
    // write them from.
    EXPECT_FALSE(panel->sheetHost()->current()) << "no redo form for a transcript asked for again";

    // With notes: the redo form, a card over the whole panel, whose submit sends PATCH with its
    // query items and closes the card.
    server.on("PATCH", QStringLiteral("/api/recording/r1"), ok(meeting()));
    auto notes = loadPanel(meeting());
    SummaryTabView *withNotes = summaryTabOf(host(*notes));
    {
        // The guided tour's regenerate step points at the reanalyse button.
        WalkthroughManager manager;
        // Lives in its own block, so the tour's container is gone before the redo card opens over
        // the same panel.
        WalkthroughContainer container(notes->window(), manager);
        auto *button = withNotes->findChild<QWidget *>(QStringLiteral("summaryReanalyse"));
        ASSERT_NE(button, nullptr);
        const QHash<QString, QRectF> anchors = container.anchors();
        ASSERT_TRUE(anchors.contains(QStringLiteral("detail_regenerate")))
                << "the reanalyse button carries the tour's detail_regenerate anchor";
        // The sizes are compared, which ties the anchor to this button and not to the row around
        // it.
        EXPECT_EQ(anchors.value(QStringLiteral("detail_regenerate")).size(), QSizeF(button->size()));
    }
    // Asks both sides: the host has to name the redo sheet as current, and the overlay has to show
    // a card that takes clicks. A card that is just fading out gives null.
    const auto redoCard = [](RecordingDetailPanelView &shown) -> QWidget * {
        const auto &current = shown.sheetHost()->current();
        if (!current || current->id != QStringLiteral("redoNote"))
            return nullptr;
        QWidget *card = shownSheetCard(shown.findChild<DetailSheetOverlay *>(QStringLiteral("detailSheetOverlay")));
        return card ? card->findChild<RedoOptionsView *>(QStringLiteral("redoOptions")) : nullptr;
    };
    withNotes->reanalyse();
    ASSERT_NE(redoCard(*notes), nullptr);
    // Five choices, two of them left open; the assertions on the query check that the given ones
    // are sent under their own names.
    withNotes->submitRedo(QStringLiteral("de"), QStringLiteral("short"), std::nullopt, QStringLiteral("tpl-1"), std::nullopt);
    EXPECT_FALSE(notes->sheetHost()->current()) << "the submit closes the card";
    ASSERT_TRUE(waitFor([&] { return requestsTo("PATCH", QStringLiteral("/api/recording/r1")).size() == 1; }));
    const QUrlQuery query = requestsTo("PATCH", QStringLiteral("/api/recording/r1"))[0].query;
    EXPECT_EQ(query.queryItemValue(QStringLiteral("lang")), "de");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("summaryLength")), "short");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("templateId")), "tpl-1");
    // A choice left open is missing from the query altogether; it is not sent with an empty value.
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("summaryType")));

    // Dismissed, the card goes; opened again, its own submit button sends the form's values.
    server.on("PATCH", QStringLiteral("/api/recording/r3"), ok(meeting(QStringLiteral("r3"))));
    auto other = loadPanel(meeting(QStringLiteral("r3")));
    SummaryTabView *otherSummary = summaryTabOf(host(*other));
    otherSummary->reanalyse();
    ASSERT_NE(redoCard(*other), nullptr);
    // Closing by the overlay must clear the host's current sheet too, or the next request for the
    // form would find one apparently open.
    other->findChild<DetailSheetOverlay *>(QStringLiteral("detailSheetOverlay"))->dismiss();
    EXPECT_FALSE(other->sheetHost()->current());
    otherSummary->reanalyse();
    // The dismissed card may still be fading out at this point, which is why the helper looks for
    // the card that accepts clicks.
    ASSERT_NE(redoCard(*other), nullptr);
    auto *submit = redoCard(*other)->findChild<QAbstractButton *>(QStringLiteral("redoSubmit"));
    ASSERT_NE(submit, nullptr);
    submit->click();
    EXPECT_FALSE(other->sheetHost()->current());
    ASSERT_TRUE(waitFor([&] { return requestsTo("PATCH", QStringLiteral("/api/recording/r3")).size() == 1; }));
    const QUrlQuery sent = requestsTo("PATCH", QStringLiteral("/api/recording/r3"))[0].query;
    // Sent by its own button, the form includes both its length and its type; contrast the direct
    // call above, which left the type open.
    EXPECT_TRUE(sent.hasQueryItem(QStringLiteral("summaryLength")));
    EXPECT_TRUE(sent.hasQueryItem(QStringLiteral("summaryType")));
}

TEST_F(DetailTabsTest, TheErrorMessageIsTextAndOnlyWebLinksOpen)
{
    Authorized::MurvaneRecording failed = meeting(QStringLiteral("r3"));
    failed.summary.reset();
    failed.progress = recordingsProgress(Status::completed, Status::completed, Status::failed, 0);
    // One message with all four kinds of content: HTML tags, Markdown emphasis, a web link and a
    // link to a local file.
    failed.progress.summary.error = Authorized::MurvaneRecording::StageError{
            QStringLiteral("x"), QStringLiteral("<b>x</b> **bold** [help](https://example.com/h) [run](file:///etc/passwd)"),
            true};
    auto panel = loadPanel(failed);
    InlineMarkdownView *message = summaryTabOf(host(*panel))->errorMessage();
    // The tags have to stand in the text as they were written, which shows that the message is not
    // read as HTML.
    EXPECT_TRUE(message->toPlainText().contains(QStringLiteral("<b>x</b>"))) << message->toPlainText().toStdString();
    EXPECT_TRUE(message->toPlainText().contains(QStringLiteral("bold")));
    // The word has kept its place and its asterisks are gone, so Markdown is applied where HTML is
    // not.
    EXPECT_FALSE(message->toPlainText().contains(QStringLiteral("**")));
    QList<QUrl> opened;
    // Replaces the function that opens links, so the test records the addresses and starts no
    // browser.
    message->openLink = [&](const QUrl &url) { opened.append(url); };
    Q_EMIT message->anchorClicked(QUrl(QStringLiteral("https://example.com/h")));
    Q_EMIT message->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    // Two clicks, one entry: the file link was dropped before it reached the opener.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/h"))});
}

TEST_F(DetailTabsTest, TicksWithoutATaskStoreWriteTheLegacyKeys)
{
    // The store is shared by the whole process; detached, it has no task store behind it and keeps
    // the ticks in the preferences.
    Recordings::CompletedActionStore::shared().detach();
    auto panel = loadPanel(meeting());
    panel->tabBar()->select(DetailPanelTab::actions);
    ActionItemsTabView *actions = actionsTabOf(host(*panel));
    EXPECT_FALSE(actions->isCompleted(QStringLiteral("t1")));
    actions->toggleActionItem(actions->actionBlocks()[0]);
    EXPECT_TRUE(actions->isCompleted(QStringLiteral("t1")));
    // The key ends in the recording's id and its value lists the ids of the finished tasks, so
    // ticks of different recordings do not mix.
    EXPECT_EQ(preferences.value(QStringLiteral("completed_actions_r1")).toStringList(), QStringList{QStringLiteral("t1")});
    // Toggling the same block again has to take its id out of the list.
    actions->toggleActionItem(actions->actionBlocks()[0]);
    EXPECT_FALSE(actions->isCompleted(QStringLiteral("t1")));
}

// A tick eases in over 0.15 s, in the notes' action section and in the actions tab alike: the box
// fills and its mark shows part-way half-way through; an untick goes back the same way; under
// reduced motion each is there at once.
TEST_F(DetailTabsTest, ATickEasesInAndOutOfItsBox)
{
    Recordings::CompletedActionStore::shared().detach();
    auto panel = loadPanel(meeting());
    panel->resize(900, 700);
    panel->tabBar()->select(DetailPanelTab::actions);
    ActionItemsTabView *actions = actionsTabOf(host(*panel));
    using namespace detailblocks;
    // Built by itself with the recording id r9, so its tick is stored apart from those that the
    // actions tab writes for r1.
    SummaryActionsSection section({task(QStringLiteral("t9"), QStringLiteral("Send the plan"))}, QStringLiteral("r9"), {},
                                  &Recordings::CompletedActionStore::shared());
    section.resize(400, 120);
    section.show();
    struct Case
    {
        const char *name;
        // A function and not a pointer, because a tick can rebuild the row; a box remembered from
        // before would then be the old one or already deleted.
        std::function<QWidget *()> box;
        std::function<void()> toggle;
        double duration;
    };
    const Case cases[] = {
        {"actions tab",
         [&] {
             QCoreApplication::sendPostedEvents(); // the tab redraws its rows once the store's change is in
             return actions->row(QStringLiteral("t1"))->findChild<QWidget *>(QStringLiteral("actionTick"));
         },
         [&] { actions->toggleActionItem(actions->actionBlocks()[0]); }, ActionItemsTabView::kTickDuration},
        {"notes' action section",
         [&] {
             // The old row is waiting for its deletion under the same object name. Carrying that
             // out first makes the search find the new row.
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             return section.findChild<QWidget *>(QStringLiteral("actionRow-t9"))->findChild<QWidget *>(QStringLiteral("actionCheckbox"));
         },
         [&] { section.toggle(QStringLiteral("t9")); }, SummaryActionsSection::tickDuration},
    };
    const auto picture = [](QWidget *box) { return box->grab().toImage(); };
    // One frame is added to the second half, so that the last step of the animation lies clearly
    // behind its end and rounding cannot leave it a little short.
    constexpr double frame = 1.0 / 60;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage open = picture(c.box());
        c.toggle();
        // No time has passed since the toggle, so the picture has to be the same as before it.
        EXPECT_EQ(picture(c.box()), open) << "the tick jumped at the start";
        scheduler.advance(c.duration / 2);
        const QImage halfway = picture(c.box());
        scheduler.advance(c.duration / 2 + frame);
        const QImage ticked = picture(c.box());
        EXPECT_NE(halfway, open);
        // Half-way, the picture must differ from both ends. Comparing it with the start alone
        // would accept a box that fills at once.
        EXPECT_NE(halfway, ticked) << "the box filled at once";
        EXPECT_NE(ticked, open);
        c.toggle();
        scheduler.advance(c.duration / 2);
        EXPECT_NE(picture(c.box()), open) << "the untick jumped";
        scheduler.advance(c.duration / 2 + frame);
        // After the untick the box has to match the first picture pixel for pixel, with no rest of
        // the mark.
        EXPECT_EQ(picture(c.box()), open);

        appearance.setReducedMotion(true);
        c.toggle();
        // The clock has not moved since the toggle; the finished picture from above has to be
        // there immediately.
        EXPECT_EQ(picture(c.box()), ticked) << "reduced motion ticks at once";
        c.toggle();
        EXPECT_EQ(picture(c.box()), open);
        // The next case begins with the animated part again and needs full motion for it.
        appearance.setReducedMotion(false);
    }
}

// A flashed action item's tint comes in over 0.25 s (ease in), stays until the flash ends at 1.2 s
// and goes over 0.6 s (ease out).
TEST_F(DetailTabsTest, TheFlashedItemsTintComesAndGoesOrJumpsUnderReducedMotion)
{
    auto panel = loadPanel(meeting());
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        appearance.setReducedMotion(reduced);
        // A new request for each pass, as the tab takes it away when it asks.
        std::optional<QString> request = QStringLiteral("t2");
        ActionItemsTabView tab(ActionItemsTabView::Options{.recording = panel->loader()->recording(),
                                                           .recordingsModel = model.get(),
                                                           .profile = {},
                                                           .takeHighlightBlockId = [&] { return std::exchange(request, std::nullopt); }});
        tab.resize(600, 400);
        tab.show();
        EXPECT_EQ(tab.flashTintedBlockId(), QStringLiteral("t2"));
        // With motion the tint starts from nothing; with reduced motion it has its full strength
        // in the first moment.
        EXPECT_EQ(tab.flashTint(), reduced ? 1.0 : 0.0);
        scheduler.advance(ActionItemsTabView::kFlashInDuration / 2);
        if (!reduced) {
            EXPECT_GT(tab.flashTint(), 0.1);
            // Below one half at the middle of its time: that is what sets an ease-in apart from a
            // linear fade, which would stand at exactly 0.5.
            EXPECT_LT(tab.flashTint(), 0.5) << "the tint eases in: slowly first";
        }
        // Half of the fade-in, 0.125 seconds, has already passed, so this brings the total to the
        // 1.2 seconds at which the flash ends.
        scheduler.advance(ActionItemsTabView::kFlashDuration - ActionItemsTabView::kFlashInDuration / 2);
        // This is the turning point: with motion the tint is still full and about to fade, with
        // reduced motion it is gone with the end of the flash.
        EXPECT_EQ(tab.flashTint(), reduced ? 0.0 : 1.0);
        scheduler.advance(ActionItemsTabView::kFlashOutDuration / 2);
        if (!reduced) {
            EXPECT_GT(tab.flashTint(), 0.1);
            EXPECT_LT(tab.flashTint(), 0.5) << "the tint eases out: quickly first";
        }
        // Half of the fade-out had passed, so a whole further duration lies well behind its end.
        scheduler.advance(ActionItemsTabView::kFlashOutDuration);
        EXPECT_EQ(tab.flashTint(), 0.0);
    }
}

// The strongest ink a part of a row leaves on a transparent image: a dimmed text never reaches full
// cover.
static int strongestInk(QWidget &row, QWidget &part)
{
    QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Drawing the children without the widget's own background leaves the image transparent where
    // there is no ink, so the alpha values measure the text alone.
    row.render(&image, {}, {}, QWidget::DrawChildren);
    const QRect area(part.mapTo(&row, QPoint(0, 0)), part.size());
    int strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
    // The maximum and not an average: edges are softened in any text, but the core of a stroke
    // reaches the opacity at which the text was drawn.
    return strongest;
}

TEST_F(DetailTabsTest, AFinishedItemDimsItsNameAndContext)
{
    Recordings::CompletedActionStore::shared().detach();
    auto panel = loadPanel(meeting());
    panel->resize(900, 700);
    panel->tabBar()->select(DetailPanelTab::actions);
    ActionItemsTabView *actions = actionsTabOf(host(*panel));
    struct Case
    {
        bool completed;
        const char *part;
        double opacity;
    };
    // Finishing an item halves both values, 1.0 to 0.5 for the name and 0.8 to 0.4 for the
    // context, so the context stays the weaker of the two.
    const Case cases[] = {{false, "actionName", 1.0},
                          {false, "actionContext", 0.8},
                          {true, "actionName", 0.5},
                          {true, "actionContext", 0.4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.part) + (c.completed ? " completed" : " open"));
        // Toggles only where the state differs, so the order of the cases does not matter; here it
        // happens once, before the third.
        if (actions->isCompleted(QStringLiteral("t1")) != c.completed)
            actions->toggleActionItem(actions->actionBlocks()[0]);
        QCoreApplication::processEvents();
        // Fetched again in each case, since the row may have been rebuilt after the toggle.
        QWidget *row = actions->row(QStringLiteral("t1"));
        ASSERT_NE(row, nullptr) << "no row for t1";
        auto *label = row->findChild<QWidget *>(QString::fromLatin1(c.part));
        ASSERT_NE(label, nullptr) << "no " << c.part << " in the row";
        const int ink = strongestInk(*row, *label);
        // The expected strengths are 255, 204, 127.5 and 102. A tolerance of 12 allows for
        // rounding and still keeps the closest two, 25.5 apart, from being confused.
        EXPECT_NEAR(ink, 255 * c.opacity, 12) << "expected text at opacity " << c.opacity << ", strongest ink " << ink;
    }
}

TEST_F(DetailTabsTest, TheHighlightRequestFlashesOnce)
{
    auto panel = loadPanel(meeting());
    std::optional<QString> request = QStringLiteral("t2");
    // Counts how often the tab asks, which is needed at the end to interpret the missing second
    // flash.
    int asked = 0;
    ActionItemsTabView tab(ActionItemsTabView::Options{.recording = panel->loader()->recording(),
                            .recordingsModel = model.get(),
                            .profile = {},
                            .takeHighlightBlockId =
                                    [&] {
                                        ++asked;
                                        // Hands the id out once and leaves nothing behind, in the
                                        // way a panel passes on a request that is to be used up.
                                        return std::exchange(request, std::nullopt);
                                    }});
    tab.resize(600, 400);
    tab.show();
    EXPECT_EQ(tab.flashedBlockId(), std::optional<QString>(QStringLiteral("t2")));
    scheduler.advance(ActionItemsTabView::kFlashDuration);
    EXPECT_EQ(tab.flashedBlockId(), std::nullopt);
    tab.hide();
    tab.show();
    EXPECT_EQ(tab.flashedBlockId(), std::nullopt);
    // The tab did ask again when it was shown the second time. Without this, a tab that never
    // asked again would pass too.
    EXPECT_GE(asked, 2);
}

TEST_F(DetailTabsTest, TheInviteeGuessCardIsReportedEachTimeItComesBackIntoView)
{
    // The settings are shared by the process and are reset here and at the end, so this feature
    // does not leak into other tests.
    ClientSettings::Testing::reset();
    FakeFeatureFlagProvider flags;
    ScopedFeatureFlagProvider scopedFlags{flags};
    flags.setPayload(rawValue(ClientSettings::Setting::app_speakers),
                     QJsonObject{{QStringLiteral("any"), QJsonObject{{QStringLiteral("invitees"), true}}}});
    // The user's id has to equal the recording's owner set below, because the guess is tried here
    // on a recording of the user's own.
    model->setUserProvider([]() -> std::optional<Authorized::MurvaneUser> {
        Authorized::MurvaneUser user = Authorized::MurvaneUser::mockUser();
        user.id = QStringLiteral("me");
        return user;
    });
    // Hides the fixture's member of the same name for the rest of this test, so the events below
    // are read from this recorder.
    LoopbackAnalytics analytics;
    // One unnamed speaker and one invitee who is no speaker yet: the tab guesses Ann for Lee's lines.
    Authorized::MurvaneRecording recording = meeting(QStringLiteral("r1"), 60);
    recording.owner = QStringLiteral("me");
    Authorized::RecordingEventResponse event;
    event.id = QStringLiteral("e1");
    event.title = QStringLiteral("Design review");
    // The invitee's name matches none of the three speakers, which leaves her free to be suggested
    // for the one whose name is still a placeholder.
    event.participants = QStringList{QStringLiteral("Ann Lowe")};
    recording.event = event;
    (*recording.transcript->speakers)[2] = {QStringLiteral("lee"), QStringLiteral("Speaker 3"),
                                            Analysis::Speaker::NameSource::placeholder, std::nullopt};
    auto panel = loadPanel(recording);
    panel->tabBar()->select(DetailPanelTab::transcript);
    TranscriptTabView *transcript = transcriptTabOf(host(*panel));
    QWidget *card = transcript->findChild<QWidget *>(QStringLiteral("inviteeGuessCard"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(waitFor([&] { return card->isVisible(); })) << "the invitee guess card never showed";
    const auto shown = [&] { return analytics.withInfo(QStringLiteral("Speaker Invite Guess Shown")).size(); };
    EXPECT_EQ(shown(), 1) << "reported once when it first shows";
    QScrollBar *bar = transcript->list().scrollView()->verticalScrollBar();
    // The reporting depends on the card leaving the view completely, so the scroll range has to
    // exceed its height by a good margin.
    ASSERT_GT(bar->maximum(), card->height() * 4) << "the transcript must scroll far past the card";
    // A small scroll that keeps the card in view is no new showing.
    // The top of the list lies above 0: the header and the card scroll with the rows.
    const int top = bar->minimum();
    bar->setValue(top + 2);
    QCoreApplication::processEvents();
    bar->setValue(top);
    QCoreApplication::processEvents();
    // Two points down and back leave part of the card in view throughout, so the count has to stay
    // at one.
    EXPECT_EQ(shown(), 1) << "the card never left the view";
    // The loop variable is the expected total: one report from the first showing and one for each
    // return, which gives 2 and then 3.
    for (int time = 2; time <= 3; ++time) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        bar->setValue(top);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(), time) << "scrolled away and back " << time - 1 << " time(s)";
    }
    const QList<LoopbackAnalytics::Event> events = analytics.withInfo(QStringLiteral("Speaker Invite Guess Shown"));
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().properties.value("feature").toString(), QStringLiteral("transcript_speaker_invitee"));
    // The report names its feature and the recording, so the showings can be assigned to the right
    // meeting.
    EXPECT_EQ(events.last().properties.value("recording_id").toString(), QStringLiteral("r1"));
    ClientSettings::Testing::reset();
}

// The header's buttons over the transcript give way only after more than 24 pt of travel down
// beyond where the scroll began (past the first 24), fading out over 0.18 s, and come back after
// more than 10 pt up, or near the top.
TEST_F(DetailTabsTest, TheTranscriptsButtonsGiveWayAfterTravelDownAndComeBackAfterTravelUp)
{
    auto panel = loadPanel(meeting(QStringLiteral("r1"), 60));
    panel->tabBar()->select(DetailPanelTab::transcript);
    TranscriptTabView *transcript = transcriptTabOf(host(*panel));
    QWidget *actions = transcript->findChild<QWidget *>(QStringLiteral("transcriptActions"));
    ASSERT_NE(actions, nullptr);
    QScrollBar *bar = transcript->list().scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum() - bar->minimum(), 200) << "the transcript must scroll";
    // The scroll bar's minimum need not be zero, so the steps below are given as distances from
    // it.
    const int top = bar->minimum();
    // A button row at rest may have no effect or a disabled one; both mean that it is drawn at
    // full strength.
    const auto opacity = [actions] {
        const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(actions->graphicsEffect());
        return effect && effect->isEnabled() ? effect->opacity() : 1.0;
    };
    struct Step
    {
        int offset;
        bool away;
    };
    // Down to 20 (near the top), 40 (20 beyond), 50 (30 beyond: away), up to 45 (5 back), 39 (11
    // back: shown), down to 60 (21 beyond the turn), 64 (25 beyond: away), then the top.
    const QList<Step> steps{{20, false}, {40, false}, {50, true}, {45, true},
                            {39, false}, {60, false}, {64, true}, {0, false}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.offset);
        // Remembered so that the half-way check runs only for steps that change the state; in the
        // others nothing is fading.
        const bool before = transcript->scrollState().isScrolledAway();
        bar->setValue(top + step.offset);
        QCoreApplication::processEvents();
        EXPECT_EQ(transcript->scrollState().isScrolledAway(), step.away);
        EXPECT_TRUE(actions->isVisible()) << "the buttons fade, they are not taken away";
        // Faded buttons stay in their place in the layout, so they have to let clicks through to
        // the rows underneath.
        EXPECT_EQ(actions->testAttribute(Qt::WA_TransparentForMouseEvents), step.away);
        if (before != step.away) {
            // Half of 0.18 seconds, at which the opacity has to lie strictly between its two ends
            // in either direction.
            scheduler.advance(HidesWhenScrolledAway::fadeSeconds / 2);
            EXPECT_GT(opacity(), 0.0);
            EXPECT_LT(opacity(), 1.0) << "half way through the fade";
        }
        // A full duration, also for steps without a change: the opacity must then still be the one
        // that belongs to the state.
        scheduler.advance(HidesWhenScrolledAway::fadeSeconds);
        EXPECT_EQ(opacity(), step.away ? 0.0 : 1.0);
    }
}

// The summary's action buttons and the transcript's scroll-to-top button cast soft shadows: the
// action button's black at 8 % blurred over 6 points, 2 down; the round button's black at 15 %
// blurred over 4 points, 2 down, so it shows beside the circle too.
TEST_F(DetailTabsTest, TheActionAndScrollToTopButtonsCastBlurredShadows)
{
    // Paints the widget on plain white and returns that image at its original size; the saved copy
    // is enlarged four times so that a shadow can be judged by eye.
    const auto onWhite = [](QWidget &widget, const QString &name) {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
        QDir().mkpath(folder);
        image.scaled(image.size() * 4).save(folder + u'/' + name + QStringLiteral(".png"));
        return image;
    };
    // White gives 0 and a black of 8 per cent on white gives 0.08, so the result can be compared
    // directly with a shadow's strength.
    const auto darkening = [](const QImage &image, int x, int y) { return 1.0 - image.pixelColor(x, y).valueF(); };
    ChipButton chip(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"),
                    {.foreground = ColorToken::textMuted,
                     .outline = ColorToken::borderSubtle,
                     .fill = ColorToken::bg,
                     .shadow = true,
                     .height = 26});
    chip.resize(chip.sizeHint());
    const QImage chipImage = onWhite(chip, QStringLiteral("tabs-action-button-shadow"));
    // The first row below the button's outline, in the middle.
    const double belowChip = darkening(chipImage, chip.width() / 2, 24);
    EXPECT_GT(belowChip, 0.01) << "no shadow below the action button";
    // An unblurred shadow would show its full 0.08 here. Blurring spreads it, so the value
    // directly below the button has to stay under 0.065 but above nothing.
    EXPECT_LT(belowChip, 0.065) << "the action button's shadow is a hard copy of its shape: " << belowChip;

    auto panel = loadPanel(meeting(QStringLiteral("r1"), 60));
    panel->tabBar()->select(DetailPanelTab::transcript);
    QWidget *button = transcriptTabOf(host(*panel))->findChild<QWidget *>(QStringLiteral("scrollToTop"));
    ASSERT_NE(button, nullptr);
    const QImage round = onWhite(*button, QStringLiteral("tabs-scroll-to-top-shadow"));
    // Beside the circle (its left edge at 2), level with its middle: only a blurred shadow reaches.
    const double beside = darkening(round, 1, 21);
    EXPECT_GT(beside, 0.02) << "the round button's shadow does not spread beside it";
    // Full strength would be 0.15, and beside the circle the blur must have weakened it.
    EXPECT_LT(beside, 0.15);
}

// Once the header has scrolled out of sight the scroll-to-top button comes, growing from 80 % as it
// fades in over 0.35 s; back at the top it goes the same way. Under reduced motion at once.
TEST_F(DetailTabsTest, TheScrollToTopButtonGrowsInAsTheHeaderGoesAndShrinksAwayAtTheTop)
{
    // Resets the shared provider when the test ends, also when an ASSERT leaves it early.
    auto reset = qScopeGuard([] { WindowAdditions::setReducedMotionProvider(nullptr); });
    auto panel = loadPanel(meeting(QStringLiteral("r1"), 60));
    panel->tabBar()->select(DetailPanelTab::transcript);
    TranscriptTabView *transcript = transcriptTabOf(host(*panel));
    QWidget *button = transcript->findChild<QWidget *>(QStringLiteral("scrollToTop"));
    ASSERT_NE(button, nullptr);
    QScrollBar *bar = transcript->list().scrollView()->verticalScrollBar();
    ASSERT_GT(bar->maximum() - bar->minimum(), 200) << "the transcript must scroll";
    const double half = TranscriptTabView::scrollToTopFadeSeconds / 2;
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        // The value is captured by copy, as the provider stays installed beyond the loop's
        // variable.
        WindowAdditions::setReducedMotionProvider([reduced] { return reduced; });
        for (const bool down : {true, false}) {
            SCOPED_TRACE(down ? "header scrolled away" : "back at the top");
            bar->setValue(down ? bar->maximum() : bar->minimum());
            QCoreApplication::processEvents();
            if (!reduced) {
                EXPECT_TRUE(button->isVisible()) << "the button is not on its way";
                // On the way in the button has to start out nearly invisible. On the way out it
                // starts at full strength, so the bound of 1.0 sets no real limit there.
                EXPECT_LE(Motion::opacity(button), down ? 0.05 : 1.0);
                scheduler.advance(half);
                EXPECT_TRUE(button->isVisible()) << "the button went before its time";
                EXPECT_GT(Motion::opacity(button), 0.05) << "half-way the button is faintly there";
                EXPECT_LT(Motion::opacity(button), 0.95) << "half-way the button is not all there";
                // Slightly more than the second half, so the animation has certainly reached its
                // end.
                scheduler.advance(half + 0.02);
            }
            // Under reduced motion this is reached without the clock having moved.
            EXPECT_EQ(button->isVisible(), down) << "the button did not end where the header says";
            if (down) {
                // The opacity effect has to be removed after the fade, not just set to 1.0, so
                // that the button is painted directly again.
                EXPECT_EQ(button->graphicsEffect(), nullptr) << "a button at rest is drawn through its fade";
            }
        }
    }
}

TEST_F(DetailTabsTest, ARowClickSeeksAndPlaysAndTheRowFollows)
{
    // The directory and the tone in it are removed when the test ends.
    QTemporaryDir dir;
    // Six utterances of five seconds each need 30 seconds of sound, so that every row's start can
    // be reached.
    const QString path = writeTone(dir.filePath(QStringLiteral("tone.wav")), 30);
    ASSERT_FALSE(path.isEmpty());
    auto panel = loadPanel(meeting(QStringLiteral("r1"), 6));
    DetailTabContentHost *tabs = host(*panel);
    panel->tabBar()->select(DetailPanelTab::transcript);
    TranscriptTabView *transcript = transcriptTabOf(tabs);
    // Not ready: a click changes nothing.
    transcript->clickEntry(QStringLiteral("u2"));
    // The player has no file yet. The click must not be kept for later either, since it would then
    // start as soon as the tone is loaded.
    EXPECT_FALSE(player.isPlaying());
    player.setUrl(QUrl::fromLocalFile(path));
    ASSERT_TRUE(waitFor([&] { scheduler.advance(0.1); return player.isReady(); }));
    // Read after loading, so the comparison further down covers just the time in which the player
    // is moving.
    const int derivations = TranscriptTabModel::derivationCount();
    transcript->clickEntry(QStringLiteral("u2"));
    EXPECT_TRUE(waitFor([&] { scheduler.advance(0.1); return player.isPlaying(); }));
    // u2 starts at second 10. The row is found from the player's own position, which shows that
    // the seek arrived and not just that playing began.
    EXPECT_TRUE(waitFor([&] { scheduler.advance(0.1); return transcript->playingEntryId() == std::optional<QString>(QStringLiteral("u2")); }));
    // A tap on the strip's last segment plays the last run.
    const auto segments = transcript->findChild<SpeakerTimelineStrip *>(QStringLiteral("speakerStrip"))->segments();
    ASSERT_FALSE(segments.isEmpty());
    // Neighbouring utterances have different speakers, so the six of them make six runs and the
    // last one begins with u5.
    transcript->tapStrip(segments.last().run);
    EXPECT_TRUE(waitFor([&] { scheduler.advance(0.1); return transcript->playingEntryId() == std::optional<QString>(QStringLiteral("u5")); }));
    // The player's ticks never derived the transcript again.
    EXPECT_EQ(TranscriptTabModel::derivationCount(), derivations);
    player.togglePlay();
    EXPECT_TRUE(waitFor([&] { scheduler.advance(0.1); return !player.isPlaying(); }));
    // A paused player marks no row, although its position still lies in one.
    EXPECT_EQ(transcript->playingEntryId(), std::nullopt);
}

TEST_F(DetailTabsTest, AFailedReanalysisBannerKeepsItsReasonToThreeLines)
{
    // Twelve repetitions are far more than three lines at a width of 420.
    const QString reason = QStringLiteral("Transcription failed again — ")
            + QStringLiteral("the audio of this recording could not be read by the transcription service. ")
                      .repeated(12);
    ReanalysisBanner banner;
    banner.resize(420, 40);
    banner.show(ReanalysisBanner::Kind::failed, reason);
    banner.adjustSize();
    // The height for a width can be reported as negative when the layout does not support it; the
    // size hint then stands in.
    banner.resize(420, banner.heightForWidth(420) > 0 ? banner.heightForWidth(420) : banner.sizeHint().height());
    QCoreApplication::processEvents();
    auto *text = banner.findChild<QWidget *>(QStringLiteral("bannerText"));
    ASSERT_NE(text, nullptr);
    const int line = QFontMetrics(text->font()).lineSpacing();
    // Two points more than three lines are allowed for, as a text widget may add a little to the
    // pure line height.
    EXPECT_LE(text->heightForWidth(text->width()), 3 * line + 2)
            << "the failure text takes at most " << ReanalysisBanner::failedTextLines << " lines";
    EXPECT_GT(text->heightForWidth(text->width()), 2 * line) << "a long reason still fills its three lines";
    // Shortening concerns the display alone; the text that the banner reports remains complete.
    EXPECT_EQ(banner.text(), reason) << "the banner keeps the whole text";
    renderWidget(banner, QStringLiteral("tabs-transcript-failed-banner-long"));
    // The in-progress banner is not cut.
    banner.show(ReanalysisBanner::Kind::progress, reason);
    QCoreApplication::processEvents();
    // The same reason in a progress banner has to exceed three lines, which shows that the limit
    // belongs to the failed kind and is lifted when the kind changes.
    EXPECT_GT(text->heightForWidth(text->width()), 3 * line + 2);
}

TEST_F(DetailTabsTest, TheReanalyseFormsRowsCarryTheirSymbolsAndSubmitOnce)
{
    int submits = 0;
    ReanalyseTranscriptForm::Choice sent;
    // Receives the choice in place of the request, so the form is tested without a model or a
    // server.
    ReanalyseTranscriptForm form([&](const ReanalyseTranscriptForm::Choice &choice) {
        ++submits;
        sent = choice;
    });
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.width(), 340);
    QStringList symbols;
    for (SymbolCircle *glyph : form.findChildren<SymbolCircle *>(QStringLiteral("reanalyseRowSymbol")))
        symbols.append(glyph->symbol());
    // Compared as a list, so the order of the rows is fixed as well as their symbols.
    EXPECT_EQ(symbols,
              (QStringList{QStringLiteral("globe"), QStringLiteral("bubble.left"), QStringLiteral("person.2.fill")}))
            << "language, reason and speakers, each with its symbol";
    QWidget *warning = form.findChild<QWidget *>(QStringLiteral("reanalyseWarning"));
    ASSERT_NE(warning, nullptr);
    EXPECT_NE(warning->findChild<WarningGlyph *>(), nullptr) << "the warning shows its triangle";
    renderWidget(form, QStringLiteral("tabs-reanalyse-form"));
    // Untouched pickers ask for automatic detection, no reason and an automatic speaker count.
    form.submit();
    // The second call stands for a double click: the form has not been shown anew, so a further
    // transcription must not be requested.
    form.submit();
    EXPECT_EQ(submits, 1) << "a second submit during the same presentation does nothing";
    // The three values are left unset instead of carrying some word for "automatic", so the
    // receiver can tell untouched pickers from a choice.
    EXPECT_FALSE(sent.language.has_value());
    EXPECT_FALSE(sent.reason.has_value());
    EXPECT_FALSE(sent.expectedSpeakers.has_value());
}

TEST_F(DetailTabsTest, TheEmptyTranscriptCaptionShowsEveryLine)
{
    Authorized::MurvaneRecording silent = meeting(QStringLiteral("n1"), 0);
    // Removes the transcript itself. With zero utterances alone there would still be an empty one.
    silent.transcript.reset();
    auto panel = loadPanel(silent);
    panel->tabBar()->select(DetailPanelTab::transcript);
    QCoreApplication::processEvents();
    QWidget *empty = transcriptTabOf(host(*panel))->findChild<QWidget *>(QStringLiteral("transcriptEmpty"));
    ASSERT_NE(empty, nullptr);
    auto *symbol = empty->findChild<SymbolCircle *>(QStringLiteral("transcriptEmptySymbol"));
    ASSERT_NE(symbol, nullptr) << "the empty state's circle carries its symbol";
    EXPECT_EQ(symbol->symbol(), QStringLiteral("waveform.slash"));
    EXPECT_EQ(symbol->size(), QSize(40, 40));
    QLabel *caption = nullptr;
    for (QLabel *label : empty->findChildren<QLabel *>()) {
        // Searched for by the beginning of its text, as the other labels of the empty state are
        // labels too.
        if (label->text().startsWith(QStringLiteral("This recording has no transcript")))
            caption = label;
    }
    ASSERT_NE(caption, nullptr);
    ASSERT_TRUE(caption->isVisible());
    // It wraps, and it is given the height of all its lines.
    EXPECT_GT(caption->heightForWidth(caption->width()), caption->fontMetrics().lineSpacing() * 3 / 2);
    // A label that was laid out at its one-line height would cut off the rest of its text; the
    // height it got has to cover all the lines at its actual width.
    EXPECT_GE(caption->height(), caption->heightForWidth(caption->width()));
    renderWidget(*panel, QStringLiteral("tabs-transcript-empty-caption"));
}

namespace {

// A signed-in backend client that no server answers: the chat tab's answers stream on, unfinished.
std::shared_ptr<Authorized::Client> chatTabClient()
{
    // Handed out as a shared pointer, since more than one view model is made with the same client
    // during a test.
    return std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
}

} // namespace

TEST_F(DetailTabsTest, ChatTabShowsLoadingAndMakesANewChatPerShowing)
{
    // Counts the view models made, which tells a new chat from one that is shown again.
    int made = 0;
    auto api = chatTabClient();
    ChatTabView chat({.recordingId = QStringLiteral("r1"), .makeViewModel = [&](const QString &id) {
                          ++made;
                          return std::make_unique<Chat::RecordingViewModel>(api, id);
                      }});
    // Has no way to make a chat, which is the state of a tab whose chat is not available yet.
    ChatTabView waiting({.recordingId = QStringLiteral("r1")});
    const auto showsLoading = [](ChatTabView &tab) {
        auto *indicator = tab.findChild<QWidget *>(QStringLiteral("chatLoading"));
        // Asks for visibility relative to the tab, so the answer does not depend on whether the
        // tab itself is on screen.
        return indicator && indicator->isVisibleTo(&tab);
    };
    waiting.resize(400, 300);
    waiting.show();
    EXPECT_TRUE(showsLoading(waiting)) << "no chat yet: the indicator stays";
    EXPECT_FALSE(waiting.findChild<Chat::ChatView *>(QStringLiteral("chatTabView")));
    renderWidget(waiting, QStringLiteral("tabs-chat-loading-light"));

    chat.resize(400, 300);
    chat.show();
    EXPECT_FALSE(showsLoading(chat));
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(chat.findChild<Chat::ChatView *>(QStringLiteral("chatTabView")));
    // The view and the tab have to share one view model; otherwise messages would go to a chat
    // that is not displayed.
    EXPECT_EQ(chat.findChild<Chat::ChatView *>(QStringLiteral("chatTabView"))->viewModel(), chat.chatViewModel());
    chat.hide();
    chat.show();
    // Hiding and showing the tab again within the application counts as coming back to it, and
    // brings a second view model.
    EXPECT_EQ(made, 2);
    ASSERT_TRUE(chat.findChild<Chat::ChatView *>(QStringLiteral("chatTabView")));
    EXPECT_EQ(chat.findChild<Chat::ChatView *>(QStringLiteral("chatTabView"))->viewModel(), chat.chatViewModel()) << "the view follows the new chat";
    // Looks for the event by its info, its recording and the number of characters; the check uses
    // the length of the message and not its words.
    const auto recordedWith = [&](int characters) {
        for (const auto &[name, properties] : analytics->events) {
            if (properties.value(QStringLiteral("meta.info")).toString() == u"Send Recording Chat Message"
                && properties.value(QStringLiteral("characters")).toInt() == characters
                && properties.value(QStringLiteral("recording_id")).toString() == u"r1")
                return true;
        }
        return false;
    };
    // Sent from the tab's own input bar.
    Chat::ChatInputBar *bar = chat.findChild<Chat::ChatView *>(QStringLiteral("chatTabView"))->findChild<Chat::ChatInputBar *>();
    bar->setText(QStringLiteral("hello there!"));
    bar->submit();
    // "hello there!" has 12 characters, counting the space and the exclamation mark.
    EXPECT_TRUE(recordedWith(12));
    EXPECT_EQ(chat.chatViewModel()->messages().size(), 2) << "the question and its placeholder";
    // The input bar's stop, pressed while the answer comes, ends its stream.
    ASSERT_TRUE(chat.chatViewModel()->streamingService()->isStreaming()) << "the answer came before the stop";
    // The same button that sends a message serves to stop while an answer is streaming, hence its
    // name.
    bar->findChild<QAbstractButton *>(QStringLiteral("sendButton"))->click();
    EXPECT_FALSE(chat.chatViewModel()->streamingService()->isStreaming());
}

// Minimising the window and restoring it shows the tab again without the user coming back to it:
// the chat stays, with the answer still streaming into it.
TEST_F(DetailTabsTest, ARestoredWindowKeepsTheChatAndItsStreamingAnswer)
{
    int made = 0;
    auto api = chatTabClient();
    // The tab sits inside a window of its own, because minimising and restoring concern the window
    // and reach the tab from outside.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *chat = new ChatTabView({.recordingId = QStringLiteral("r1"),
                                  .makeViewModel =
                                          [&](const QString &id) {
                                              ++made;
                                              return std::make_unique<Chat::RecordingViewModel>(api, id);
                                          }},
                                 &window);
    layout->addWidget(chat);
    int restoredShows = 0;
    // Counts the show events that come from the window system. That is the mark by which a
    // restored window differs from a tab the user has switched back to.
    EventCounter counter(chat, [&](QEvent *event) {
        if (event->type() == QEvent::Show && event->spontaneous())
            ++restoredShows;
    });
    window.resize(400, 300);
    window.show();
    ASSERT_EQ(made, 1);
    // Kept for comparison: after the restore the tab has to hold this very object, not an equal
    // one.
    Chat::RecordingViewModel *shown = chat->chatViewModel();
    Chat::ChatInputBar *bar
            = chat->findChild<Chat::ChatView *>(QStringLiteral("chatTabView"))->findChild<Chat::ChatInputBar *>();
    bar->setText(QStringLiteral("what did we decide?"));
    bar->submit();
    ASSERT_TRUE(shown->streamingService()->isStreaming()) << "the answer is on its way";

    window.setWindowState(Qt::WindowMinimized);
    window.setWindowState(Qt::WindowNoState);
    // If the platform delivered no such event, the checks below would pass without having tested
    // anything.
    ASSERT_GE(restoredShows, 1) << "restoring the window shows the tab again";
    EXPECT_EQ(made, 1) << "a restored window makes no new chat and fetches no history";
    EXPECT_EQ(chat->chatViewModel(), shown);
    EXPECT_TRUE(shown->streamingService()->isStreaming()) << "the answer goes on streaming";
    EXPECT_EQ(shown->messages().size(), 2) << "the question and its answer stay on screen";
    // Ends the stream that nobody will answer, so it is not still running while the window is
    // taken down.
    shown->streamingService()->cancel();
}

// Draws the states side by side in both looks for viewing, and checks the few things that can be
// judged by colour: the background at the corner and the legibility of the transcript.
TEST_F(DetailTabsTest, RendersInLightAndDark)
{
    auto panel = loadPanel(meeting());
    Authorized::MurvaneRecording processing = meeting(QStringLiteral("p1"));
    processing.summary.reset();
    processing.progress = recordingsProgress(Status::completed, Status::completed, Status::inFlight, 40);
    Authorized::MurvaneRecording tooShort = meeting(QStringLiteral("s1"), 0);
    tooShort.summary.reset();
    tooShort.transcript.reset();
    // Five seconds, under the limit of ten, together with the failed recording stage: this is what
    // brings up the message about a recording that is too short.
    tooShort.audio->duration = 5;
    tooShort.progress = recordingsProgress(Status::failed, Status::skipped, Status::skipped, 0);
    Authorized::MurvaneRecording summaryError = meeting(QStringLiteral("e1"));
    summaryError.progress.summary.error = Authorized::MurvaneRecording::StageError{
            QStringLiteral("llm"), QStringLiteral("The notes could not be written. **Try again** in a minute."), true};
    // Adds a running reanalysis of the transcript to the summary's error, so this panel shows the
    // banner and the error message together.
    summaryError.progress.transcript.reanalysis = Authorized::MurvaneRecording::ReanalysisState{Status::inFlight};
    // The four panels exist at the same time and are redrawn in each look, so they also have to
    // follow a change of colours while open.
    auto processingPanel = loadPanel(processing);
    auto shortPanel = loadPanel(tooShort);
    auto errorPanel = loadPanel(summaryError);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // The previous pass ended on the actions tab, so the second one has to return to the
        // summary first.
        panel->tabBar()->select(DetailPanelTab::summary);
        panel->resize(1100, 700);
        // A second is more than the delay of 0.3 after which the topics column appears in the wide
        // panel.
        scheduler.advance(1);
        QCoreApplication::processEvents();
        renderWidget(*panel, QStringLiteral("tabs-summary-rail") + suffix);
        // Now narrower than the column needs, so the second picture shows the notes by themselves.
        panel->resize(640, 700);
        QCoreApplication::processEvents();
        const QImage narrow = renderWidget(*panel, QStringLiteral("tabs-summary") + suffix);
        EXPECT_EQ(narrow.pixelColor(panel->width() - 3, panel->height() - 3), PaletteResolver::resolve(ColorToken::bg, dark));
        renderWidget(*processingPanel, QStringLiteral("tabs-summary-processing") + suffix);
        renderWidget(*shortPanel, QStringLiteral("tabs-summary-too-short") + suffix);
        renderWidget(*errorPanel, QStringLiteral("tabs-summary-error-banner") + suffix);
        panel->resize(900, 700);
        panel->tabBar()->select(DetailPanelTab::transcript);
        TranscriptTabView *transcript = transcriptTabOf(host(*panel));
        QCoreApplication::processEvents();
        // The timestamps and the speakers' names (each in its speaker's colour) read in both looks.
        const QImage transcriptImage = renderWidget(*panel, QStringLiteral("tabs-transcript") + suffix);
        // The message is built from a second evaluation only if the check fails, and then names
        // the texts that are hard to read.
        EXPECT_TRUE(unreadableTexts(*panel, transcriptImage).empty())
                << "tabs-transcript" << suffix.toStdString() << ".png:" << describe(unreadableTexts(*panel, transcriptImage));
        transcript->requestNewSpeaker(QStringLiteral("u3"));
        const auto openAlert = [&] { return shownPart<SpeakerNameAlert>(transcript, QString()); };
        openAlert()->field()->setText(QStringLiteral("Dana"));
        renderWidget(*panel, QStringLiteral("tabs-transcript-new-speaker") + suffix);
        // Cancelled, so the alert does not lie over the pictures that follow.
        openAlert()->findChild<QPushButton *>(QStringLiteral("alertCancel"))->click();
        shortPanel->tabBar()->select(DetailPanelTab::transcript);
        renderWidget(*shortPanel, QStringLiteral("tabs-transcript-empty") + suffix);
        transcript->openReanalyse(false);
        if (QWidget *form = shownPartAnywhere(QStringLiteral("reanalyseTranscriptForm")))
            renderWidget(*form, QStringLiteral("tabs-reanalyse-popover") + suffix);
        transcript->openManageSpeakers();
        if (QWidget *manage = shownPartAnywhere(QStringLiteral("manageSpeakersPopover")))
            renderWidget(*manage, QStringLiteral("tabs-manage-speakers") + suffix);
        panel->tabBar()->select(DetailPanelTab::actions);
        ActionItemsTabView *actions = actionsTabOf(host(*panel));
        Recordings::CompletedActionStore::shared().detach();
        // In the dark pass the item is already finished from the light one; toggling without
        // asking would clear its tick again.
        if (!actions->isCompleted(QStringLiteral("t2")))
            actions->toggleActionItem(actions->actionBlocks()[1]);
        QCoreApplication::processEvents();
        renderWidget(*panel, QStringLiteral("tabs-actions") + suffix);
    }
}

TEST_F(DetailTabsTest, TheChatDockKeepsClearOfTheNoteComposerAndInsideAShortPanel)
{
    auto panel = loadPanel(meeting());
    AIChatDock *dock = panel->findChild<AIChatDock *>();
    ASSERT_NE(dock, nullptr);
    const auto dockShape = [&] {
        // The dock's widget is larger than what it paints, by a margin on each side. Comparing the
        // widget's own rectangle would report an overlap where nothing is visible.
        return QRect(dock->mapTo(panel.get(), QPoint(AIChatDock::margin, AIChatDock::margin)), dock->shapeSize());
    };
    // The resting place on the summary, needed at the end to check that the dock returns to
    // exactly this point.
    const int summaryBottom = dockShape().bottom();
    panel->tabBar()->select(DetailPanelTab::notes);
    auto *composer = panel->findChild<QWidget *>(QStringLiteral("notesComposerArea"));
    ASSERT_NE(composer, nullptr);
    ASSERT_TRUE(waitFor([&] { return composer->isVisible() && composer->height() > 0; }));
    // The pill rises above the composer on a spring (its Add button stays free): part of the way
    // a moment in, then all of it.
    const QRect composerRect(composer->mapTo(panel.get(), QPoint(0, 0)), composer->size());
    // The dock acts on the height that the composer reports to the sheet host, so that report has
    // to arrive before the movement can be observed.
    ASSERT_TRUE(waitFor([&] { return panel->sheetHost()->composerHeight() > 0; }));
    // Where the dock's bottom rests: unchanged for half a second of its spring.
    const auto settledBottom = [&] {
        int last = dockShape().bottom();
        // Ten equal readings at steps of 0.05 make the half second. The limit of 400 steps, 20
        // seconds of the test's clock, ends the loop if the dock never comes to rest.
        for (int same = 0, step = 0; same < 10 && step < 400; ++step) {
            scheduler.advance(0.05);
            const int bottom = dockShape().bottom();
            same = bottom == last ? same + 1 : 0;
            last = bottom;
        }
        return last;
    };
    scheduler.advance(0.05);
    const int risingBottom = dockShape().bottom();
    // Coordinates grow downwards, so a smaller bottom means that the dock has risen.
    EXPECT_LT(risingBottom, summaryBottom) << "the dock has not started to rise";
    const int restBottom = settledBottom();
    // A moment after the start it has to be between the two resting places; a dock that jumped
    // would already be at the upper one.
    EXPECT_GT(risingBottom, restBottom) << "the dock jumped up at once";
    QCoreApplication::processEvents();
    EXPECT_LT(dockShape().bottom(), composerRect.top());
    EXPECT_FALSE(dockShape().intersects(composerRect));
    renderWidget(*panel, QStringLiteral("detail-dock-over-notes"));
    // Back on the summary it comes down, again on its spring, to the corner.
    panel->tabBar()->select(DetailPanelTab::summary);
    ASSERT_TRUE(waitFor([&] { return panel->sheetHost()->composerHeight() == 0; }));
    scheduler.advance(0.05);
    // The same pair of checks for the way down: no longer at the upper place and not yet at the
    // lower one.
    EXPECT_LT(dockShape().bottom(), summaryBottom) << "the dock fell at once";
    EXPECT_GT(dockShape().bottom(), restBottom) << "the dock has not started to fall";
    ASSERT_TRUE(waitFor([&] {
        // Polled in steps of the test's clock until the dock stands exactly where it began, and
        // not merely near it.
        scheduler.advance(0.05);
        return dockShape().bottom() == summaryBottom;
    }));

    // In a panel shorter than the open dock, its header stays inside the panel.
    panel->resize(900, 420);
    dock->open();
    scheduler.advance(1.0); // the frame's spring comes to rest
    // The lower edge is anchored, so a dock that kept its full height would push its header out
    // over the top edge of the short panel.
    ASSERT_TRUE(waitFor([&] { return dockShape().top() >= 0; }));
    EXPECT_LE(dockShape().bottom(), panel->height());
    // It has to have given up height; moving down instead would have taken its lower edge out of
    // the panel.
    EXPECT_LT(dock->shapeSize().height(), AIChatDock::openHeight);
    renderWidget(*panel, QStringLiteral("detail-dock-open-short"));
    dock->close();
    scheduler.advance(1.0); // the frame's spring comes to rest
    // Closing has to bring back the pill's normal height, with no trace of the shortened one.
    EXPECT_EQ(dock->shapeSize().height(), AIChatDock::pillHeight);
}
