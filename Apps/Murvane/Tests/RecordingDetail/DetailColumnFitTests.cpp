// The detail column as a crowded window leaves it (as narrow and short as a scale factor of 1.5
// makes it, and at scale 1), with its three banners showing over a recording that is still
// processing: the heading shows whole below the banners, and the chat dock fits the column with
// its empty text wrapped; the summary's buttons whole over finished notes. Rendered under the build
// folder ("rendered/detail-column-*.png", "rendered/detail-summary-buttons-*.png").
#include "../Detail/DetailPanelParts.h"
#include "../Support/TextContrast.h"
#include "DetailPanelTestSupport.h"
#include "DetailParts.h"

#include "Murvane/Chat/RecordingChatViewModel.h"
#include "Murvane/Chat/Views/ChatMessagesList.h"
#include "Murvane/Detail/DetailPanelView.h"
#include "Murvane/Detail/GlobalChatSelection.h"
#include "Murvane/GlobalChat/GlobalChatView.h"
#include "Murvane/GlobalChat/GlobalChatViewModel.h"
#include "Murvane/Library/ProfileBanner.h"
#include "Murvane/Notes/MarkdownNoteInput.h"
#include "Murvane/RecordingDetail/AIChatDock.h"
#include "Murvane/RecordingDetail/ChatTabView.h"
#include "Murvane/RecordingDetail/DetailHeaderActions.h"
#include "Murvane/RecordingDetail/DetailPanelHeader.h"
#include "Murvane/RecordingDetail/DetailPanelShell.h"
#include "Murvane/RecordingDetail/DetailPanelTabBar.h"
#include "Murvane/RecordingDetail/DetailSheet.h"

#include "MurvaneUI/FontStore.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleHints>
#include <QTest>
#include <QTextEdit>

namespace murvane::test::detail_column_fit_tests {

// The column's sizes: at scale 1.5 on a 1280x800 screen (narrow and short), and at scale 1.
struct ColumnSize
{
    const char *name;
    QSize size;
};
const QList<ColumnSize> kColumnSizes = {{"x1.5", QSize(366, 470)}, {"x1", QSize(790, 720)}};

class DetailColumnFitTest : public RecordingDetailPanelTest
{
protected:
    // The check run on the column of each size, in light and in dark, once its recording loaded.
    template<typename Check>
    void inEachColumn(const QList<ColumnSize> &sizes, Check check)
    {
        for (const ColumnSize &size : sizes) {
            for (const bool dark : {false, true}) {
                SCOPED_TRACE(std::string(size.name) + (dark ? " dark" : " light"));
                setDark(dark);
                QWidget host;
                Detail::DetailPanelView *view = column(host, size.size);
                RecordingDetailPanelView *detail = loadedDetail(*view);
                ASSERT_NE(detail, nullptr);
                check(size, dark, host, view, detail);
            }
        }
    }

    // The column for the router's selection, in a host without a layout so that it gets exactly
    // the size given, with the banners of the development run.
    Detail::DetailPanelView *column(QWidget &host, QSize size, Detail::ChatSelection *chats = nullptr,
                                    std::function<QWidget *(const QString &, QWidget *)> makeChatView = {})
    {
        // Made from the announcement as the program makes it (the development backend's, which
        // gives no colours of its own).
        Authorized::MurvaneUser::Announcement announcement;
        announcement.id = QStringLiteral("templates");
        announcement.title = QStringLiteral("Templates for every meeting");
        announcement.description = QStringLiteral("Pick a template before a meeting and the notes follow its sections.");
        announcement.buttonTitle = QStringLiteral("See templates");
        announcement.buttonUrl = QUrl(QStringLiteral("https://example.com/murvane/templates"));
        announcement.hideOnClick = true;
        const Profile::BannerModel banner = *Profile::serverBanner(announcement, std::nullopt, paletteColor(ColorToken::bg));
        host.resize(size);
        auto *view = new Detail::DetailPanelView(
                {.router = &router,
                 .recording = {.recordingsModel = model.get(), .router = &router, .player = &player},
                 .serverBanner = [banner] { return std::optional(banner); },
                 .systemAnnouncement =
                         [] {
                             return std::optional(ClientSettings::SystemAnnouncement{
                                     QStringLiteral("Scheduled maintenance on Saturday"),
                                     QStringLiteral("Uploads pause for about ten minutes from 06:00 UTC; recordings "
                                                    "wait and go up afterwards."),
                                     QUrl(QStringLiteral("https://murvane.example/status")),
                                     QStringLiteral("Status page")});
                         },
                 .updateInfo =
                         [] {
                             return std::optional(ClientSettings::UpdateInfo{
                                     Version(99, 0, 0), QUrl(QStringLiteral("https://murvane.example/download")),
                                     false});
                         },
                 .currentVersion = Version(3, 0, 0),
                 .chatSelection = chats,
                 .makeChatView = std::move(makeChatView)},
                &host);
        view->setGeometry(host.rect());
        host.show();
        return view;
    }

    RecordingDetailPanelView *loadedDetail(Detail::DetailPanelView &view)
    {
        auto *shell = qobject_cast<RecordingDetail::DetailPanelShell *>(view.content());
        if (!shell)
            return nullptr;
        const bool loaded = waitFor([&] {
            return detailOf(&*shell) && detailOf(&*shell)->state() == RecordingDetailPanelView::State::loaded;
        });
        QCoreApplication::processEvents();
        return loaded ? detailOf(&*shell) : nullptr;
    }

    // The recording selected, with a transcript of that many lines of one speaker.
    void selectTranscribed(int utterances)
    {
        Authorized::MurvaneRecording recording = serverRecording();
        Authorized::MurvaneRecording::Transcript transcript;
        for (int i = 0; i < utterances; ++i)
            transcript.blocks.append(detailblocks::utteranceBlock(QStringLiteral("u%1").arg(i), QStringLiteral("sam"),
                                                                  i * 5.0, i * 5.0 + 4.5,
                                                                  QStringLiteral("We go through the plan for the week.")));
        transcript.speakers = QList<Authorized::MurvaneAnalysis::Speaker>{
                {QStringLiteral("sam"), QStringLiteral("Sam Sample"), {}, {}}};
        recording.transcript = transcript;
        server.on("GET", QStringLiteral("/api/recording/r1"), ok(recording));
        router.selectRecording(QStringLiteral("r1"));
    }

    // Where a widget is in the column.
    static QRect placed(QWidget *widget, QWidget *column)
    {
        return {widget->mapTo(column, QPoint(0, 0)), widget->size()};
    }

    // Where the closed dock's pill is in the column (the dock without its margin).
    static QRect pillShape(QWidget *dock, QWidget *column)
    {
        const int margin = RecordingDetail::AIChatDock::margin;
        return placed(dock, column).adjusted(margin, margin, -margin, -margin);
    }
};

TEST_F(DetailColumnFitTest, TheProcessingHeadingShowsWholeBelowTheBanners)
{
    Authorized::MurvaneRecording processing = serverRecording();
    processing.title = QStringLiteral("Partner check-in");
    processing.progress = recordingsProgress(Status::completed, Status::inFlight, Status::notStarted, 26);
    processing.summary.reset();
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(processing));
    router.selectRecording(QStringLiteral("r1"));
    inEachColumn(
            kColumnSizes,
            [&](const ColumnSize &size, bool dark, QWidget &host, Detail::DetailPanelView *view,
                RecordingDetailPanelView *detail) {
                renderWidget(host,
                             QStringLiteral("detail-column-processing-%1-%2").arg(size.name, dark ? "dark" : "light"));

                ASSERT_EQ(shownBanners(view).size(), 3);
                int bannersBottom = 0;
                for (Detail::DetailBannerStrip *banner : shownBanners(view)) {
                    // Each banner keeps the height its wrapped lines need.
                    EXPECT_GE(banner->height(), banner->heightForWidth(banner->width()))
                            << qPrintable(banner->objectName());
                    bannersBottom = std::max(bannersBottom, placed(banner, view).bottom());
                    // Its texts and its button's read over what is drawn behind them.
                    const QImage strip = renderWidget(*banner, QStringLiteral("detail-banner-%1-%2-%3")
                                                                       .arg(banner->objectName(), size.name,
                                                                            dark ? "dark" : "light"));
                    const std::vector<UnreadableText> faint = unreadableTexts(*banner, strip);
                    EXPECT_TRUE(faint.empty()) << "a banner's text is too faint to read:" << describe(faint);
                }
                auto *heading = detail->findChild<QWidget *>(QStringLiteral("processingStatus"));
                ASSERT_NE(heading, nullptr);
                const QRect rect = placed(heading, view);
                EXPECT_GT(rect.top(), bannersBottom) << "the heading is under a banner";
                EXPECT_LE(rect.bottom(), view->height() - 1) << "the heading is below the column";
                // Whole: as tall as its line, and nothing clips it.
                EXPECT_GE(heading->height(), heading->minimumSizeHint().height());
                EXPECT_EQ(heading->visibleRegion().boundingRect(), heading->rect());
                for (auto *label : heading->findChildren<QLabel *>()) {
                    EXPECT_GE(label->height(), label->minimumSizeHint().height()) << qPrintable(label->text());
                    EXPECT_GE(label->width(), label->minimumSizeHint().width()) << qPrintable(label->text()) << " cut";
                    EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect()) << qPrintable(label->text());
                }
                // The rest of the header is not pressed either: each row as tall as it needs, and the
                // buttons beside or below the heading, never over it.
                for (const char *name : {"titleRow", "metadataLine", "tagRow"}) {
                    auto *row = headerOf(&*detail)->findChild<QWidget *>(QLatin1String(name));
                    ASSERT_NE(row, nullptr) << name;
                    const int needed = row->hasHeightForWidth() ? row->heightForWidth(row->width())
                                                                : row->minimumSizeHint().height();
                    EXPECT_GE(row->height(), needed) << name;
                }
                auto *buttons = headerOf(&*detail)->findChild<QWidget *>(QStringLiteral("titleActions"));
                ASSERT_NE(buttons, nullptr);
                EXPECT_FALSE(placed(buttons, view).intersects(rect)) << "the buttons are over the heading";
                EXPECT_LE(placed(buttons, view).right(), view->width() - 1)
                        << "the buttons are cut at the column's edge";
                // Where the column is short the page scrolls to the tab; where it is not, nothing
                // scrolls and the tab reaches the column's bottom.
                QScrollArea *page = detail->findChild<QScrollArea *>(QStringLiteral("pageScroll"));
                ASSERT_NE(page, nullptr);
                if (size.size.height() >= 700) {
                    EXPECT_EQ(page->verticalScrollBar()->maximum(), 0);
                    EXPECT_EQ(placed(detail->tabContent(), view).bottom(), view->height() - 1);
                } else {
                    EXPECT_GT(page->verticalScrollBar()->maximum(), 0);
                    EXPECT_GE(detail->tabContent()->height(), RecordingDetailPanelView::leastTabHeight);
                }
            });
}

// A finished recording's title that wraps in the narrow column: the buttons go on a line below it,
// whole, and the line under them is not drawn over them; also when the column showed a recording
// with a shorter title before, and with its audio (the audio bar is wider than the narrow column:
// the header's height was measured at the bar's width, where the title takes one line less).
TEST_F(DetailColumnFitTest, TheHeadersButtonsShowWholeBelowATitleThatWraps)
{
    const QStringList titles{QStringLiteral("Team stand-up"), QStringLiteral("Design review: onboarding"),
                             QStringLiteral("Quarterly planning with the design and research teams")};
    QStringList ids;
    for (const QString &title : titles) {
        Authorized::MurvaneRecording recording = serverRecording();
        recording.id = QStringLiteral("titled-%1").arg(title.size());
        recording.title = title;
        // In a folder: the breadcrumb above the title names it and the title again.
        recording.folderId = QStringLiteral("f-product");
        recording.audio = Authorized::MurvaneRecording::AudioInfo{
                .link = QUrl(QStringLiteral("https://media.example.com/%1.m4a").arg(recording.id)), .duration = 638};
        server.on("GET", QStringLiteral("/api/recording/") + recording.id, ok(recording));
        ids.append(recording.id);
    }
    router.selectRecording(ids.first());
    inEachColumn({kColumnSizes.first()}, [&](const ColumnSize &size, bool dark, QWidget &host,
                                             Detail::DetailPanelView *view, RecordingDetailPanelView *) {
        for (qsizetype i = 0; i < titles.size(); ++i) {
            SCOPED_TRACE(titles[i].toStdString());
            router.selectRecording(ids[i]);
            auto *shell = qobject_cast<RecordingDetail::DetailPanelShell *>(view->content());
            ASSERT_TRUE(shell);
            ASSERT_TRUE(waitFor([&] {
                auto *detail = detailOf(&*shell);
                if (!detail || detail->state() != RecordingDetailPanelView::State::loaded || !headerOf(&*detail))
                    return false;
                auto *label = headerOf(&*detail)->findChild<QLabel *>(QStringLiteral("title"));
                return label && label->text() == titles[i];
            }));
            QCoreApplication::processEvents();
            RecordingDetailPanelView *detail = detailOf(&*shell);
            renderWidget(host, QStringLiteral("detail-column-title-%1-%2-%3")
                                       .arg(size.name, dark ? "dark" : "light")
                                       .arg(titles[i].size()));
            auto *row = headerOf(&*detail)->findChild<QWidget *>(QStringLiteral("titleRow"));
            auto *buttons = headerOf(&*detail)->findChild<QWidget *>(QStringLiteral("titleActions"));
            auto *meta = headerOf(&*detail)->findChild<QWidget *>(QStringLiteral("metadataLine"));
            ASSERT_TRUE(row && buttons && meta);
            EXPECT_GE(row->height(), row->heightForWidth(row->width()));
            EXPECT_LE(placed(buttons, view).bottom(), placed(row, view).bottom()) << "the buttons reach out of their row";
            EXPECT_LT(placed(buttons, view).bottom(), placed(meta, view).top()) << "the line below is over the buttons";
        }
    });
}

// The notes as the development backend sends them back for a meeting it took the words of: the
// title as a heading, a line, one topic and the first sentences quoted; the transcript by speaker.
QJsonObject processedMeeting(const QString &id, const QString &title, const QList<std::pair<QString, QString>> &turns)
{
    const auto segments = [](const QString &text) { return QJsonArray{QJsonObject{{QStringLiteral("text"), text}}}; };
    const auto block = [&](const QString &blockId, const QString &kind, const QString &text) {
        return QJsonObject{{QStringLiteral("id"), blockId}, {QStringLiteral("kind"), kind}, {QStringLiteral("content"), segments(text)}};
    };
    QJsonObject heading = block(QStringLiteral("n-title"), QStringLiteral("header"), title);
    heading.insert(QStringLiteral("properties"), QJsonObject{{QStringLiteral("text_size"), QStringLiteral("h2")}});
    QJsonArray transcript;
    QJsonArray speakers;
    QStringList names;
    QStringList sentences;
    double start = 0;
    for (const auto &[speaker, text] : turns) {
        if (!names.contains(speaker)) {
            names.append(speaker);
            speakers.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("spk-%1").arg(names.size())},
                                        {QStringLiteral("name"), speaker}});
        }
        transcript.append(QJsonObject{
                {QStringLiteral("id"), QStringLiteral("t-%1").arg(transcript.size() + 1)},
                {QStringLiteral("kind"), QStringLiteral("transcript")},
                {QStringLiteral("content"), QJsonObject{{QStringLiteral("speaker_id"), QStringLiteral("spk-%1").arg(names.indexOf(speaker) + 1)},
                                                        {QStringLiteral("start_time"), start},
                                                        {QStringLiteral("end_time"), start + 4},
                                                        {QStringLiteral("text"), text}}}});
        start += 5.5;
        if (sentences.size() < 3)
            sentences.append(text);
    }
    const QJsonArray notes{heading,
                           block(QStringLiteral("n-sample"), QStringLiteral("rich_text"),
                                 QStringLiteral("Sample notes of the development backend: no summary is made here.")),
                           block(QStringLiteral("n-topic"), QStringLiteral("topic"), QStringLiteral("What was said")),
                           block(QStringLiteral("n-words"), QStringLiteral("quote"), sentences.join(u' '))};
    const QJsonObject done{{QStringLiteral("status"), QStringLiteral("completed")}, {QStringLiteral("pct"), 100}};
    return {{QStringLiteral("id"), id},
            {QStringLiteral("version"), 1},
            {QStringLiteral("time"), QStringLiteral("2026-03-04T10:00:00Z")},
            {QStringLiteral("title"), title},
            {QStringLiteral("owner"), QStringLiteral("sample-user")},
            {QStringLiteral("progress"), QJsonObject{{QStringLiteral("recording"), done},
                                                     {QStringLiteral("transcript"), done},
                                                     {QStringLiteral("summary"), done}}},
            {QStringLiteral("audio"), QJsonObject{{QStringLiteral("duration"), start}}},
            {QStringLiteral("transcript"), QJsonObject{{QStringLiteral("blocks"), transcript},
                                                       {QStringLiteral("speakers"), speakers},
                                                       {QStringLiteral("engine"), QStringLiteral("local")}}},
            {QStringLiteral("summary"), QJsonObject{{QStringLiteral("blocks"), notes}, {QStringLiteral("kind"), QStringLiteral("default")}}}};
}

// The summary's Regenerate and Copy show whole at the top of the notes, in the column a 1280x800
// window gives the detail, for a recorded meeting and for an imported one of two voices alike.
TEST_F(DetailColumnFitTest, TheSummaryButtonsShowWholeOverRecordedAndImportedNotes)
{
    const struct
    {
        const char *name;
        QJsonObject meeting;
    } meetings[] = {
            {"recorded", processedMeeting(QStringLiteral("recorded"), QStringLiteral("Recorded meeting"),
                                          {{QStringLiteral("Sam Sample"), QStringLiteral("Good morning everyone.")},
                                           {QStringLiteral("Speaker 2"), QStringLiteral("Morning, shall we start?")}})},
            {"imported", processedMeeting(QStringLiteral("imported"), QStringLiteral("Team sync"),
                                          {{QStringLiteral("Speaker 1"), QStringLiteral("Good morning everyone. Today we plan the launch of the new import window.")},
                                           {QStringLiteral("Speaker 2"), QStringLiteral("Thanks. I will write the release notes and send them by Friday.")},
                                           {QStringLiteral("Speaker 1"), QStringLiteral("Great. Then we test the upload on Monday and ship on Wednesday.")}})},
    };
    for (const auto &meeting : meetings) {
        SCOPED_TRACE(meeting.name);
        const QString id = meeting.meeting.value(QStringLiteral("id")).toString();
        server.on("GET", QStringLiteral("/api/recording/") + id, HttpReply::json(200, recordingsEnvelope(meeting.meeting)));
        router.selectRecording(id);
        inEachColumn({{"x1", QSize(790, 720)}}, [&](const ColumnSize &, bool dark, QWidget &host, Detail::DetailPanelView *view,
                                                   RecordingDetailPanelView *detail) {
            auto *bar = detail->findChild<QWidget *>(QStringLiteral("summaryActionBar"));
            ASSERT_NE(bar, nullptr);
            ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }));
            QCoreApplication::processEvents();
            renderWidget(host, QStringLiteral("detail-summary-buttons-%1-%2").arg(meeting.name, dark ? "dark" : "light"));
            for (const char *name : {"summaryReanalyse", "summaryCopy"}) {
                auto *button = bar->findChild<QAbstractButton *>(QLatin1String(name));
                ASSERT_NE(button, nullptr) << name;
                EXPECT_TRUE(button->isVisible()) << name;
                EXPECT_GE(button->width(), button->sizeHint().width()) << name << " pressed";
                EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << name << " clipped";
                EXPECT_LE(placed(button, view).right(), view->width() - 1) << name << " past the column";
            }
        });
    }
}

// In a column narrower than the row of tabs (a scale factor of 1.5 and a crowded window) the
// tabs wrap onto a second row in their order: every tab inside the bar and its whole title inside
// its tab, the bar as tall as its rows; at scale 1 they keep one row.
TEST_F(DetailColumnFitTest, EveryTabShowsItsWholeTitleInANarrowColumn)
{
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(serverRecording()));
    router.selectRecording(QStringLiteral("r1"));
    const QList<ColumnSize> sizes = {{"w280", QSize(280, 470)},
                                     {"w330", QSize(330, 470)},
                                     {"w366", QSize(366, 470)},
                                     {"x1", QSize(790, 720)}};
    inEachColumn(sizes, [&](const ColumnSize &size, bool dark, QWidget &host, Detail::DetailPanelView *view,
                            RecordingDetailPanelView *detail) {
        RecordingDetail::DetailPanelTabBar *bar = detail->tabBar();
        // The action items selected: its title is the widest, in the heavier weight.
        bar->select(RecordingDetail::DetailPanelTab::actions);
        QCoreApplication::processEvents();
        // The page turned to the tabs (clear of the dock's pill), so the image shows them.
        detail->findChild<QScrollArea *>(QStringLiteral("pageScroll"))->verticalScrollBar()->setValue(bar->y());
        QCoreApplication::processEvents();
        renderWidget(host, QStringLiteral("detail-column-tabs-%1-%2").arg(size.name, dark ? "dark" : "light"));

        EXPECT_LE(placed(bar, view).right(), view->width() - 1) << "the bar reaches past the column";
        EXPECT_GE(bar->height(), bar->heightForWidth(bar->width()));
        QList<QRect> rects;
        for (const RecordingDetail::DetailPanelTab tab : RecordingDetail::allDetailPanelTabs) {
            const QString title = bar->tabTitle(tab);
            const QRect rect = bar->segmentRect(tab);
            EXPECT_TRUE(bar->rect().contains(rect)) << qPrintable(title) << " cut by the bar's edge";
            const bool selected = tab == bar->selectedTab();
            const int titleWidth
                    = QFontMetrics(appFont(12, selected ? QFont::DemiBold : QFont::Medium)).horizontalAdvance(title);
            EXPECT_GE(rect.width(), titleWidth + 20) << qPrintable(title) << " cut in its tab";
            for (const QRect &before : rects)
                EXPECT_FALSE(before.intersects(rect)) << qPrintable(title) << " over another tab";
            // Reading order: right of the tab before on its row, or on a row below.
            if (!rects.isEmpty()) {
                EXPECT_TRUE(rect.top() > rects.last().bottom()
                            || (rect.top() == rects.last().top() && rect.left() > rects.last().right()))
                        << qPrintable(title) << " out of order";
            }
            rects.append(rect);
        }
        // From the column of scale 1.5 up the titles keep to one row ("Transcript" wrapped to a
        // second row at 1.5).
        if (size.size.width() >= 366) {
            int tabsWidth = 0;
            for (const QRect &rect : rects)
                tabsWidth += rect.width();
            EXPECT_EQ(rects.first().top(), rects.last().top())
                    << "the tabs, " << tabsWidth << " wide together, wrap in a bar " << bar->width()
                    << " wide, with room for one row";
        }
    });
}

// The dock opened in the narrowest column: as wide as the column leaves it (never out over the
// column's leading edge), its empty text wrapped whole inside it. In a short column it grows over
// the banners: its empty state and its composer show whole, nothing to scroll.
TEST_F(DetailColumnFitTest, TheOpenChatDockFitsTheColumnWithItsEmptyTextWrapped)
{
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(serverRecording()));
    // The recording's chat has no messages yet.
    server.on("GET", QStringLiteral("/api/recording/r1/chat"),
              HttpReply::json(200,
                              QJsonDocument(QJsonObject{{QStringLiteral("data"),
                                                         QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")},
                                                                     {QStringLiteral("messages"), QJsonArray()},
                                                                     {QStringLiteral("created"), 1},
                                                                     {QStringLiteral("updated"), 1}}}})
                                      .toJson()));
    auto api = std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
    RecordingDetail::setChatViewFactory([api](const QString &recordingId, QWidget *parent) -> QWidget * {
        return new RecordingDetail::ChatTabView(
                {.recordingId = recordingId,
                 .makeViewModel
                 = [api](const QString &id) { return std::make_unique<Chat::RecordingViewModel>(api, id); }},
                parent);
    });
    router.selectRecording(QStringLiteral("r1"));
    // The column at scale 1.5 under the banners (short), as narrow and tall, narrower still, and
    // at scale 1.
    const QList<ColumnSize> sizes = {{"x1.5", QSize(366, 470)},
                                     {"x1.5-tall", QSize(366, 760)},
                                     {"narrow-tall", QSize(320, 760)},
                                     {"x1", QSize(790, 720)}};
    inEachColumn(
            sizes,
            [&](const ColumnSize &size, bool dark, QWidget &host, Detail::DetailPanelView *view,
                RecordingDetailPanelView *detail) {
                RecordingDetail::AIChatDock *dock = detail->findChild<RecordingDetail::AIChatDock *>();
                dock->open();
                scheduler.advance(1.0); // the frame's spring comes to rest
                auto *chat = dock->findChild<RecordingDetail::ChatTabView *>();
                ASSERT_NE(chat, nullptr);
                ASSERT_TRUE(waitFor([&] { return !chat->findChild<QWidget *>(QStringLiteral("chatLoading"))->isVisibleTo(chat); }));
                QCoreApplication::processEvents();
                renderWidget(host,
                             QStringLiteral("detail-column-chat-dock-%1-%2").arg(size.name, dark ? "dark" : "light"));

                const QRect shape = placed(dock, view)
                                            .adjusted(RecordingDetail::AIChatDock::margin, 0,
                                                      -RecordingDetail::AIChatDock::margin, 0);
                EXPECT_GE(shape.left(), 0) << "the dock reaches out over the column's leading edge";
                EXPECT_LE(shape.right(), view->width() - 1);
                const QRect whole = placed(dock, view).adjusted(0, RecordingDetail::AIChatDock::margin, 0,
                                                                -RecordingDetail::AIChatDock::margin);
                EXPECT_GE(whole.top(), 0) << "the dock reaches out over the column's top";
                EXPECT_LE(whole.bottom(), view->height() - 1);
                auto *empty = dock->findChild<QScrollArea *>(QStringLiteral("chatEmptyState"));
                ASSERT_NE(empty, nullptr);
                ASSERT_TRUE(waitFor([&] { return empty->isVisibleTo(dock); }));
                QCoreApplication::processEvents();
                renderWidget(host,
                             QStringLiteral("detail-column-chat-dock-%1-%2").arg(size.name, dark ? "dark" : "light"));
                int texts = 0;
                for (auto *label : empty->findChildren<QLabel *>()) {
                    if (label->text().isEmpty() || !label->isVisibleTo(dock))
                        continue;
                    ++texts;
                    const QRect rect = placed(label, view);
                    EXPECT_GE(rect.left(), shape.left()) << qPrintable(label->text()) << " out of the dock";
                    EXPECT_LE(rect.right(), shape.right()) << qPrintable(label->text()) << " out of the dock";
                    // It reads without scrolling, under the banners too.
                    EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect()) << qPrintable(label->text());
                    // Whole: as wide as its longest word and as tall as its wrapped lines, and with room
                    // for a few words on each line.
                    EXPECT_GE(label->width(), label->minimumSizeHint().width()) << qPrintable(label->text()) << " cut";
                    if (label->wordWrap()) {
                        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << qPrintable(label->text());
                    }
                    EXPECT_GE(label->width(), std::min(label->sizeHint().width(), 200))
                            << qPrintable(label->text()) << " cramped";
                }
                EXPECT_EQ(texts, 2);
                EXPECT_EQ(empty->verticalScrollBar()->maximum(), 0) << "the empty state scrolls";
                // The composer below it shows whole, over anything the column has there.
                auto *composer = dock->findChild<QWidget *>(QStringLiteral("chatInputBar"));
                ASSERT_NE(composer, nullptr);
                ASSERT_TRUE(composer->isVisibleTo(dock));
                EXPECT_EQ(composer->visibleRegion().boundingRect(), composer->rect()) << "the composer is cut";
                const QRect field = placed(composer, view);
                EXPECT_TRUE(whole.contains(field)) << "the composer is out of the dock";
                // Nothing of the column (a banner) lies over the dock's chat.
                for (const QPoint point : {field.center(), placed(empty, view).center(), whole.topLeft() + QPoint(40, 20)})
                    EXPECT_TRUE(dock->isAncestorOf(view->childAt(point))) << "under another widget at " << point.x()
                                                                         << "," << point.y();
                dock->close();
                scheduler.advance(1.0); // the frame's spring comes to rest
            });
    RecordingDetail::setChatViewFactory({});
}

// A new chat in the short column under the three banners: each banner shows its whole text (the
// chat's least height pressed the maintenance banner's last line away), and the answers keep a
// good part of the column.
TEST_F(DetailColumnFitTest, TheBannersStayWholeAboveAChatThatKeepsRoomForItsAnswers)
{
    auto api = std::make_shared<Authorized::Client>(
            UserCredentials{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                            Authorized::MurvaneUser::mockUser()},
            nullptr);
    GlobalChat::ViewModel chats(api, nullptr);
    Detail::GlobalChatSelection selection(&chats);
    router.selectChat(QStringLiteral("new"));
    // And the column a crowded window leaves at scale 2 on that screen, very short.
    for (const ColumnSize &size :
         QList<ColumnSize>{{"x1.5", QSize(366, 470)}, {"x1.5-wide", QSize(520, 470)}, {"x2", QSize(300, 330)}}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(size.name) + (dark ? " dark" : " light"));
            setDark(dark);
            QWidget host;
            Detail::DetailPanelView *view = column(host, size.size, &selection, Detail::makeChatView({.viewModel = &chats}));
            auto *chat = view->findChild<GlobalChat::MainView *>();
            ASSERT_NE(chat, nullptr);
            QCoreApplication::processEvents();
            ASSERT_EQ(shownBanners(view).size(), 3);
            // Where the banners are too tall for the column beside the chat they scroll: each shows
            // whole once scrolled to.
            auto *area = view->findChild<QScrollArea *>(QStringLiteral("detailBannerArea"));
            ASSERT_NE(area, nullptr);
            int bannersBottom = 0;
            for (Detail::DetailBannerStrip *banner : shownBanners(view)) {
                area->ensureWidgetVisible(banner, 0, 0);
                QCoreApplication::processEvents();
                EXPECT_GE(banner->height(), banner->heightForWidth(banner->width())) << qPrintable(banner->objectName());
                for (QLabel *label : {test::liveChild<QLabel>(banner, QStringLiteral("bannerTitle")),
                                      test::liveChild<QLabel>(banner, QStringLiteral("bannerDescription"))}) {
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                            << qPrintable(label->text()) << " loses its last lines";
                    EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect()) << qPrintable(label->text());
                }
                bannersBottom = std::max(bannersBottom, (placed(banner, view) & placed(area->viewport(), view)).bottom());
            }
            area->verticalScrollBar()->setValue(0);
            QCoreApplication::processEvents();
            renderWidget(host, QStringLiteral("detail-column-chat-%1-%2").arg(size.name, dark ? "dark" : "light"));
            // The chat lies below the banners and reaches the column's bottom, its answers in a
            // place at least a quarter of the column tall.
            const QRect placedChat = placed(chat, view);
            EXPECT_GT(placedChat.top(), bannersBottom) << "the chat is under a banner";
            EXPECT_EQ(placedChat.bottom(), view->height() - 1) << "the chat is cut at the column's bottom";
            QWidget *answers = chat->messagesList();
            ASSERT_NE(answers, nullptr);
            EXPECT_GE(answers->height(), view->height() / 4)
                    << "the answers keep " << answers->height() << " of the column's " << view->height();
        }
    }
}

// A recording without notes of its own: the notes tab's empty state shows its texts whole, and the
// closed dock's Ask AI pill in the tab's corner lies over none of them (it lay over the end of "Notes
// you add to this recording appear here." in a short column).
TEST_F(DetailColumnFitTest, TheAskAIPillLeavesTheNotesEmptyTextFree)
{
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(serverRecording()));
    router.selectRecording(QStringLiteral("r1"));
    const QList<ColumnSize> sizes = {{"x1.5", QSize(366, 470)}, {"x1.5-wide", QSize(520, 470)}, {"x1", QSize(790, 720)}};
    inEachColumn(sizes, [&](const ColumnSize &size, bool dark, QWidget &host, Detail::DetailPanelView *view,
                            RecordingDetailPanelView *detail) {
        detail->tabBar()->select(RecordingDetail::DetailPanelTab::notes);
        QCoreApplication::processEvents();
        auto *empty = detail->findChild<QWidget *>(QStringLiteral("notesEmpty"));
        ASSERT_NE(empty, nullptr);
        ASSERT_TRUE(waitFor([&] { return empty->isVisible(); })) << "the notes tab shows no empty state";
        // The page scrolled to its end, where the tab's corner shows.
        QScrollBar *pageBar = detail->findChild<QScrollArea *>(QStringLiteral("pageScroll"))->verticalScrollBar();
        pageBar->setValue(pageBar->maximum());
        QCoreApplication::processEvents();
        RecordingDetail::AIChatDock *dock = detail->findChild<RecordingDetail::AIChatDock *>();
        ASSERT_TRUE(dock && dock->isVisible() && !dock->isOpen());
        renderWidget(host, QStringLiteral("detail-column-notes-empty-%1-%2").arg(size.name, dark ? "dark" : "light"));
        const QRect pill = pillShape(dock, view);
        int texts = 0;
        for (QLabel *label : empty->findChildren<QLabel *>()) {
            if (label->text().isEmpty() || !label->isVisible())
                continue;
            ++texts;
            EXPECT_FALSE(label->visibleRegion().isEmpty()) << qPrintable(label->text()) << " out of sight";
            const QRect rect = placed(label, view);
            // Where the wrapped text is, not the label's whole row.
            const QRect text = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                                   label->fontMetrics()
                                                           .boundingRect(rect, Qt::TextWordWrap | Qt::AlignCenter, label->text())
                                                           .size(),
                                                   rect);
            EXPECT_FALSE(text.intersects(pill)) << qPrintable(label->text()) << " at " << text.x() << "," << text.y() << " "
                                                << text.width() << "x" << text.height() << " under the pill at " << pill.x()
                                                << "," << pill.y() << " " << pill.width() << "x" << pill.height();
        }
        EXPECT_EQ(texts, 2);
    });
}

// A long summary and a long list of action items, each scrolled to its end in the short column: the
// closed dock's Ask AI pill in the tab's corner lies over none of the last lines (the tab keeps
// room below them for the pill).
TEST_F(DetailColumnFitTest, TheAskAIPillLeavesTheLastLinesOfEachTabFree)
{
    Authorized::MurvaneRecording recording = serverRecording();
    {
        using namespace detailblocks;
        Authorized::MurvaneRecording::Summary summary;
        summary.blocks = {topic(QStringLiteral("A"), QStringLiteral("Roadmap"))};
        for (int i = 0; i < 14; ++i) {
            summary.blocks.append(text(QStringLiteral("p%1").arg(i)));
            summary.blocks.append(task(QStringLiteral("t%1").arg(i), QStringLiteral("Follow-up number %1").arg(i + 1),
                                       QStringLiteral("A")));
        }
        recording.summary = summary;
    }
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(recording));
    router.selectRecording(QStringLiteral("r1"));
    const QList<ColumnSize> sizes = {{"x1.5", QSize(366, 470)}, {"x1", QSize(790, 720)}};
    inEachColumn(sizes, [&](const ColumnSize &size, bool dark, QWidget &host, Detail::DetailPanelView *view,
                            RecordingDetailPanelView *detail) {
        for (const auto tab : {RecordingDetail::DetailPanelTab::summary, RecordingDetail::DetailPanelTab::actions}) {
            SCOPED_TRACE(qPrintable(detail->tabBar()->tabTitle(tab)));
            detail->tabBar()->select(tab);
            QCoreApplication::processEvents();
            // Every bar of the page and of the tab at its end (a list builds its rows as they near).
            for (int round = 0; round < 6; ++round) {
                for (QScrollBar *bar : detail->findChildren<QScrollBar *>())
                    bar->setValue(bar->maximum());
                QCoreApplication::processEvents();
            }
            RecordingDetail::AIChatDock *dock = detail->findChild<RecordingDetail::AIChatDock *>();
            ASSERT_TRUE(dock && dock->isVisible() && !dock->isOpen());
            renderWidget(host, QStringLiteral("detail-column-tab-end-%1-%2-%3")
                                       .arg(int(tab))
                                       .arg(size.name, dark ? "dark" : "light"));
            const QRect pill = pillShape(dock, view);
            int seen = 0;
            for (QLabel *label : detail->tabContent()->findChildren<QLabel *>()) {
                if (label->text().isEmpty() || !label->isVisible() || label->visibleRegion().isEmpty())
                    continue;
                // What shows of it in the column.
                const QRect shown = placed(label, view) & QRect(QPoint(0, 0), view->size());
                if (shown.isEmpty())
                    continue;
                ++seen;
                EXPECT_FALSE(shown.intersects(pill)) << qPrintable(label->text()) << " under the pill";
            }
            EXPECT_GT(seen, 0) << "nothing of the tab shows";
        }
    });
}

// The short column under the banners, its page scrolled from the header to the tab, on each tab
// (the notes tab's composer lifts the pill): the closed dock's Ask AI pill lies over the tab only,
// never over the header's lines, the tab row or the buttons over the tab's top corner (it lay over
// the tab row, and over the date and tags, while little of the tab showed; then over "Manage
// speakers" of the transcript's "Transcribe again" row).
TEST_F(DetailColumnFitTest, TheAskAIPillStandsClearOfTheHeaderAndTheTabRow)
{
    selectTranscribed(6);
    const QList<ColumnSize> sizes = {{"x1.5", QSize(366, 470)}, {"x2", QSize(300, 330)}, {"x1", QSize(790, 720)}};
    inEachColumn(sizes, [&](const ColumnSize &size, bool dark, QWidget &host, Detail::DetailPanelView *view,
                            RecordingDetailPanelView *detail) {
        QScrollBar *pageBar = detail->findChild<QScrollArea *>(QStringLiteral("pageScroll"))->verticalScrollBar();
        RecordingDetail::AIChatDock *dock = detail->findChild<RecordingDetail::AIChatDock *>();
        ASSERT_NE(dock, nullptr);
        for (const auto tab : {RecordingDetail::DetailPanelTab::summary, RecordingDetail::DetailPanelTab::notes,
                               RecordingDetail::DetailPanelTab::transcript}) {
            detail->tabBar()->select(tab);
            QCoreApplication::processEvents();
            // The buttons the tab floats over its top corner.
            QList<QWidget *> buttons;
            for (const char *name : {"summaryReanalyse", "summaryCopy", "transcriptReanalyse", "manageSpeakers",
                                     "copyAllTranscript"}) {
                if (auto *button = detail->tabContent()->findChild<QWidget *>(QLatin1String(name)); button && button->isVisible())
                    buttons.append(button);
            }
            if (tab != RecordingDetail::DetailPanelTab::notes) {
                EXPECT_FALSE(buttons.isEmpty()) << "the tab shows no buttons over its corner";
            }
            const int steps = 4;
            for (int step = 0; step <= steps; ++step) {
                pageBar->setValue(pageBar->maximum() * step / steps);
                QCoreApplication::processEvents();
                SCOPED_TRACE(qPrintable(QStringLiteral("%1, page at %2 of %3")
                                                .arg(detail->tabBar()->tabTitle(tab))
                                                .arg(pageBar->value())
                                                .arg(pageBar->maximum())));
                // At the header, and part-way (the tab's top in sight with its buttons).
                if (step == 0 || step == steps / 2)
                    renderWidget(host, QStringLiteral("detail-column-pill-%1-%2-%3-at-%4")
                                               .arg(int(tab))
                                               .arg(size.name, dark ? "dark" : "light")
                                               .arg(step));
                ASSERT_TRUE(!dock->isOpen() && dock->isVisibleTo(detail));
                // The pill where it shows in the column.
                const QRect pill = pillShape(dock, view)
                        & placed(dock->parentWidget(), view);
                if (pill.isEmpty())
                    continue;
                QList<QWidget *> above{detail->tabBar()};
                for (const char *name : {"titleRow", "metadataLine", "tagRow"})
                    above.append(headerOf(&*detail)->findChild<QWidget *>(QLatin1String(name)));
                above.append(buttons);
                for (QWidget *widget : above) {
                    ASSERT_NE(widget, nullptr);
                    const QRect shown = widget->visibleRegion().boundingRect().translated(widget->mapTo(view, QPoint()));
                    EXPECT_FALSE(shown.intersects(pill))
                            << (widget == detail->tabBar() ? "the tab row" : qPrintable(widget->objectName()))
                            << " under the pill at " << pill.x() << "," << pill.y();
                }
                EXPECT_GE(pill.top(), placed(detail->tabContent(), view).top()) << "the pill is above the tab";
            }
        }
    });
}

// A long transcript scrolled past its header in the short columns of scales 1.5 and 2 and at scale
// 1, the page scrolled a step at a time from its top to its end: the scroll-to-top button stands
// clear of the Ask AI pill, both in the corner of what shows of the tab (it stood against the
// tab's bottom edge, below the page's sight, and lay under the pill as the page came to its end).
TEST_F(DetailColumnFitTest, TheScrollToTopButtonStandsClearOfTheAskAIPill)
{
    selectTranscribed(40);
    const QList<ColumnSize> sizes = {{"x1.5", QSize(366, 470)}, {"x2", QSize(300, 330)}, {"x1", QSize(790, 720)}};
    inEachColumn(sizes, [&](const ColumnSize &size, bool dark, QWidget &host, Detail::DetailPanelView *view,
                            RecordingDetailPanelView *detail) {
        auto *pageScroll = detail->findChild<QScrollArea *>(QStringLiteral("pageScroll"));
        QScrollBar *pageBar = pageScroll->verticalScrollBar();
        auto *dock = detail->findChild<RecordingDetail::AIChatDock *>();
        ASSERT_NE(dock, nullptr);
        detail->tabBar()->select(RecordingDetail::DetailPanelTab::transcript);
        QCoreApplication::processEvents();
        auto *toTop = detail->tabContent()->findChild<QWidget *>(QStringLiteral("scrollToTop"));
        ASSERT_NE(toTop, nullptr);
        // The rows scrolled well past their header (the list builds its rows as they near).
        QScrollBar *rowsBar = nullptr;
        for (QScrollBar *bar : detail->tabContent()->findChildren<QScrollBar *>()) {
            if (bar->orientation() == Qt::Vertical && bar->maximum() > 0)
                rowsBar = bar;
        }
        ASSERT_NE(rowsBar, nullptr) << "the transcript has no scroll bar";
        for (int round = 0; round < 4; ++round) {
            rowsBar->setValue(rowsBar->maximum() / 2);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(waitFor([&] { return toTop->isVisible(); })) << "the scroll-to-top button does not show";
        scheduler.advance(1.0); // its fade in comes to its end
        QCoreApplication::processEvents();
        ASSERT_EQ(toTop->graphicsEffect(), nullptr) << "the scroll-to-top button is still fading in";
        const int steps = 8;
        for (int step = 0; step <= steps; ++step) {
            pageBar->setValue(pageBar->maximum() * step / steps);
            QCoreApplication::processEvents();
            SCOPED_TRACE(qPrintable(QStringLiteral("page at %1 of %2").arg(pageBar->value()).arg(pageBar->maximum())));
            if (step == steps)
                renderWidget(host, QStringLiteral("detail-column-scroll-to-top-%1-%2").arg(size.name, dark ? "dark" : "light"));
            ASSERT_TRUE(!dock->isOpen() && dock->isVisibleTo(detail));
            const QRect sight = placed(pageScroll->viewport(), view);
            const QRect pill = pillShape(dock, view) & placed(dock->parentWidget(), view);
            const QRect button = placed(toTop, view);
            EXPECT_FALSE(button.intersects(pill)) << "the scroll-to-top button at " << button.x() << "," << button.y()
                                                  << " under the pill at " << pill.x() << "," << pill.y() << " "
                                                  << pill.width() << "x" << pill.height();
            // Once the tab's corner shows, the button shows whole above the pill.
            if (step == steps) {
                EXPECT_TRUE(sight.contains(button)) << "the scroll-to-top button at " << button.x() << "," << button.y()
                                                    << " out of the page's sight";
                EXPECT_LE(button.bottom(), pill.top()) << "the button is not above the pill";
            }
        }
    });
}

// The notes tab with a note typed, in the column the default 1100 x 739 window leaves under the
// three banners at scale 1, and the short ones of 1.5 and 2, the page scrolled a step at a time from
// its top to its end: wherever "Add note" shows, a click at its centre reaches it (the closed pill
// was lifted by the composer only once the whole composer showed, and lay over Add note in the
// page's last steps: the click did nothing or opened Ask AI).
TEST_F(DetailColumnFitTest, AddNoteTakesAClickAtItsCentreWhereverThePageIsScrolled)
{
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(serverRecording()));
    router.selectRecording(QStringLiteral("r1"));
    // At scale 1 also as short as a recording with a player and a line of tags leaves the page.
    const QList<ColumnSize> sizes = {
            {"x1", QSize(614, 680)}, {"x1-short", QSize(614, 560)}, {"x1.5", QSize(366, 470)}, {"x2", QSize(300, 330)}};
    inEachColumn(sizes,
                 [&](const ColumnSize &size, bool dark, QWidget &host, Detail::DetailPanelView *,
                     RecordingDetailPanelView *detail) {
                     detail->tabBar()->select(RecordingDetail::DetailPanelTab::notes);
                     QCoreApplication::processEvents();
                     auto *editor = detail->findChild<QTextEdit *>(QStringLiteral("noteComposerEditor"));
                     auto *send = detail->findChild<QAbstractButton *>(QStringLiteral("noteComposerSend"));
                     RecordingDetail::AIChatDock *dock = detail->findChild<RecordingDetail::AIChatDock *>();
                     ASSERT_TRUE(editor && send && dock);
                     QTest::keyClicks(editor, QStringLiteral("Ask Lena about the budget"));
                     scheduler.advance(1.0); // the dock's rise over the composer comes to rest
                     QScrollBar *pageBar
                             = detail->findChild<QScrollArea *>(QStringLiteral("pageScroll"))->verticalScrollBar();
                     int clicks = 0;
                     const int steps = 12;
                     for (int step = 0; step <= steps; ++step) {
                         pageBar->setValue(pageBar->maximum() * step / steps);
                         QCoreApplication::processEvents();
                         const QRect shown = send->visibleRegion().boundingRect();
                         if (shown.height() < send->height() / 2)
                             continue;
                         SCOPED_TRACE(qPrintable(
                                 QStringLiteral("page at %1 of %2").arg(pageBar->value()).arg(pageBar->maximum())));
                         const QPoint centre = send->mapTo(&host, shown.center());
                         QWidget *hit = host.childAt(centre);
                         if (hit != send || step == steps)
                             renderWidget(host,
                                          QStringLiteral("detail-column-add-note-%1-%2-at-%3")
                                                  .arg(QLatin1String(size.name), dark ? "dark" : "light")
                                                  .arg(pageBar->value()));
                         EXPECT_EQ(hit, send)
                                 << "a click at Add note's centre (" << centre.x() << "," << centre.y() << ") reaches "
                                 << (hit ? qPrintable(hit->objectName()) : "nothing")
                                 << (hit && (hit == dock || dock->isAncestorOf(hit)) ? " (the Ask AI pill)" : "");
                         // The click itself, as the window's own (the backend refuses the note: the composer keeps it).
                         QSignalSpy clicked(send, &QAbstractButton::clicked);
                         QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, centre,
                                           QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
                         EXPECT_EQ(clicked.count(), 1) << "the click did not reach Add note";
                         EXPECT_FALSE(dock->isOpen()) << "the click opened Ask AI";
                         if (dock->isOpen())
                             dock->close();
                         ++clicks;
                         ASSERT_TRUE(waitFor([&] { return send->isEnabled(); })) << "Add note stays disabled";
                     }
                     EXPECT_GT(clicks, 0) << "Add note never showed";
                 });
}

// The notes tab's composer in the short columns of scales 1.5 and 2 and at scale 1, the page
// scrolled to its end: empty it is one line high; it grows with the note typed into it to show
// every line, as tall at each scale, with its buttons whole below it in sight (it stayed one line
// high at 1.5 and 2, its text scrolled away); a long note stops it at its greatest height and
// scrolls.
TEST_F(DetailColumnFitTest, TheNoteComposerGrowsWithItsNoteInAShortColumn)
{
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(serverRecording()));
    router.selectRecording(QStringLiteral("r1"));
    const QList<ColumnSize> sizes = {{"x1.5", QSize(366, 470)}, {"x2", QSize(300, 330)}, {"x1", QSize(790, 720)}};
    QMap<int, int> heightsAtOne;
    // Scale 1 first: the heights the short columns must match.
    for (const ColumnSize &size : QList<ColumnSize>{sizes.last(), sizes[0], sizes[1]}) {
        inEachColumn({size},
                     [&](const ColumnSize &, bool dark, QWidget &host, Detail::DetailPanelView *view,
                         RecordingDetailPanelView *detail) {
                         detail->tabBar()->select(RecordingDetail::DetailPanelTab::notes);
                         QCoreApplication::processEvents();
                         auto *editor = detail->findChild<QTextEdit *>(QStringLiteral("noteComposerEditor"));
                         auto *send = detail->findChild<QWidget *>(QStringLiteral("noteComposerSend"));
                         auto *area = detail->findChild<QWidget *>(QStringLiteral("notesComposerArea"));
                         ASSERT_TRUE(editor && send && area);
                         QScrollBar *pageBar
                                 = detail->findChild<QScrollArea *>(QStringLiteral("pageScroll"))->verticalScrollBar();
                         pageBar->setValue(pageBar->maximum());
                         QCoreApplication::processEvents();
                         editor->setFocus();
                         const int line = editor->fontMetrics().lineSpacing();
                         for (const int lines : {0, 1, 4, 12}) {
                             SCOPED_TRACE(lines);
                             editor->clear();
                             for (int i = 0; i < lines; ++i) {
                                 if (i > 0)
                                     QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
                                 QTest::keyClicks(editor, QStringLiteral("line %1").arg(i + 1));
                             }
                             // The layouts of the tab, the place and the page each take a turn.
                             // Where the page shows less than the composer (scale 2 under the banners), the
                             // editor's last lines and the buttons show; elsewhere the whole composer does.
                             QWidget *page = detail->findChild<QScrollArea *>(QStringLiteral("pageScroll"))->viewport();
                             const auto editorShows = [&] {
                                 const QRect shown = editor->visibleRegion().boundingRect();
                                 return page->height() >= area->height() ? shown == editor->rect()
                                                                         : shown.bottom() == editor->rect().bottom();
                             };
                             const auto settled = [&] {
                                 return placed(send, view).top() > placed(editor, view).bottom()
                                         && send->visibleRegion().boundingRect() == send->rect() && editorShows();
                             };
                             waitFor([&] {
                                 QCoreApplication::processEvents();
                                 return settled();
                             });
                             renderWidget(host,
                                          QStringLiteral("detail-column-composer-%1-%2-%3")
                                                  .arg(lines)
                                                  .arg(QString::fromLatin1(size.name), dark ? "dark" : "light"));
                             EXPECT_GE(editor->height(), line) << "less than a line high";
                             EXPECT_GT(placed(send, view).top(), placed(editor, view).bottom())
                                     << "the buttons are over the text";
                             EXPECT_EQ(send->visibleRegion().boundingRect(), send->rect())
                                     << "the buttons are cut or out of sight";
                             EXPECT_TRUE(editorShows())
                                     << "the composer is cut: " << editor->visibleRegion().boundingRect().height()
                                     << " of its " << editor->height() << " show";
                             if (lines < 12) {
                                 EXPECT_EQ(editor->verticalScrollBar()->maximum(), 0)
                                         << "the note scrolls in a composer of " << editor->height();
                                 EXPECT_LT(editor->height(), MarkdownNoteInput::greatestEditorHeight);
                             } else {
                                 EXPECT_EQ(editor->height(), MarkdownNoteInput::greatestEditorHeight);
                                 EXPECT_GT(editor->verticalScrollBar()->maximum(), 0);
                             }
                             if (size.size.width() == sizes.last().size.width())
                                 heightsAtOne[lines] = editor->height();
                             else
                                 EXPECT_EQ(editor->height(), heightsAtOne.value(lines)) << "not as tall as at scale 1";
                         }
                     });
    }
}

// The dock open over the banners goes back into the panel while a card shows, so the card and its
// dim lie over it; closed, and after the card, it is where it was. A new recording takes it away.
TEST_F(DetailColumnFitTest, ACardLiesOverTheDockOpenOverTheBanners)
{
    server.on("GET", QStringLiteral("/api/recording/r1"), ok(serverRecording()));
    server.on("GET", QStringLiteral("/api/recording/r2"), ok(serverRecording(QStringLiteral("r2"))));
    router.selectRecording(QStringLiteral("r1"));
    inEachColumn({{"x1.5", QSize(366, 470)}}, [&](const ColumnSize &, bool, QWidget &, Detail::DetailPanelView *view,
                                                  RecordingDetailPanelView *detail) {
        QPointer<RecordingDetail::AIChatDock> dock = detail->findChild<RecordingDetail::AIChatDock *>();
        dock->open();
        scheduler.advance(1.0); // the frame's spring comes to rest
        QCoreApplication::processEvents();
        EXPECT_LT(placed(dock, view).top() + RecordingDetail::AIChatDock::margin,
                  placed(detail, view).top()) << "the open dock stays below the banners";
        const QPoint middle = placed(dock, view).center();
        EXPECT_TRUE(dock->isAncestorOf(view->childAt(middle)));

        QObject publisher;
        detail->sheetHost()->publish(&publisher, RecordingDetail::DetailSheetRequest{
                                                         .id = QStringLiteral("card"),
                                                         .content = [](QWidget *parent) { return new QWidget(parent); },
                                                         .dismiss = [] {}});
        QCoreApplication::processEvents();
        ASSERT_TRUE(detail->findChild<murvane::RecordingDetail::DetailSheetOverlay *>(QStringLiteral("detailSheetOverlay"))->isVisible());
        EXPECT_TRUE(dock->isVisible());
        EXPECT_TRUE(detail->isAncestorOf(dock)) << "the dock is out of the panel under its card";
        const QPoint shownMiddle = placed(dock, view).center();
        QWidget *top = view->childAt(shownMiddle);
        EXPECT_TRUE(top == detail->findChild<murvane::RecordingDetail::DetailSheetOverlay *>(QStringLiteral("detailSheetOverlay")) || detail->findChild<murvane::RecordingDetail::DetailSheetOverlay *>(QStringLiteral("detailSheetOverlay"))->isAncestorOf(top))
                << "the dock lies over the card's dim";
        detail->sheetHost()->publish(&publisher, std::nullopt);
        scheduler.advance(1.0);
        QCoreApplication::processEvents();
        EXPECT_FALSE(detail->findChild<murvane::RecordingDetail::DetailSheetOverlay *>(QStringLiteral("detailSheetOverlay"))->isVisible());
        EXPECT_EQ(placed(dock, view).center(), middle) << "the dock is not back over the banners";

        // The recording's panel goes, its dock with it (it was not the panel's child).
        router.selectRecording(detail->recordingId() == QStringLiteral("r1") ? QStringLiteral("r2") : QStringLiteral("r1"));
        EXPECT_TRUE(waitFor([&] { return !dock || !dock->isVisible(); })) << "the old recording's dock still shows";
        EXPECT_TRUE(waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return dock.isNull();
        })) << "the old recording's dock is left over the column";
    });
}

// The painted tabs are page tabs to assistive technology (and to the tours, which click them by
// name at any scale): each with its title, where it is painted, and the selected one marked; the
// painted menu buttons have their titles as names.
TEST_F(DetailColumnFitTest, TheTabsArePageTabsWithTheirTitlesAndPlaces)
{
    RecordingDetail::DetailPanelTabBar bar;
    bar.setCounts(3, 2);
    bar.resize(bar.sizeHint());
    bar.show();
    bar.setSelectedTab(RecordingDetail::DetailPanelTab::actions);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    ASSERT_EQ(list->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const RecordingDetail::DetailPanelTab tab = RecordingDetail::allDetailPanelTabs[i];
        QAccessibleInterface *segment = list->child(i);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->role(), QAccessible::PageTab);
        EXPECT_EQ(segment->text(QAccessible::Name), bar.tabTitle(tab));
        EXPECT_EQ(segment->rect(), QRect(bar.mapToGlobal(bar.segmentRect(tab).topLeft()), bar.segmentRect(tab).size()));
        EXPECT_EQ(segment->state().selected, tab == RecordingDetail::DetailPanelTab::actions);
        EXPECT_FALSE(segment->state().invisible);
        EXPECT_EQ(list->indexOfChild(segment), i);
        EXPECT_EQ(segment->parent(), list);
    }
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), QStringLiteral("Notes"));
    // The header's painted menu buttons say their titles too.
    std::unique_ptr<RecordingDetail::DetailHeaderActions::MenuButton> share(
            RecordingDetail::DetailHeaderActions::makeShareButton({}, nullptr));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(share.get())->text(QAccessible::Name), QStringLiteral("Share"));
}

} // namespace murvane::test::detail_column_fit_tests
