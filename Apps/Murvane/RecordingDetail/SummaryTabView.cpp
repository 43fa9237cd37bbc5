/*
 * Shows the summary of one recording as one of three stacked pages: the notes, a processing row or
 * a placeholder. Signals of the recording, its analysis and the recordings model lead to
 * refresh(), which gathers facts(), lets SummaryTabModel decide and then updates banner, page,
 * action bar and topics column. The action list in the notes' footer is also refilled when ticks
 * change, and for long notes its lines are built late, set off by eventFilter(). A new summary is
 * asked for through a sheet that openRedoSheet() publishes and whose choices come back to
 * submitRedo().
 */
#include "Murvane/RecordingDetail/SummaryTabView.h"

#include "Murvane/Integrations/ExportMarkdown.h"
#include "Murvane/Notes/NoteRenderer.h"
#include "Murvane/Notes/ScrollLiveState.h"
#include "Murvane/RecordingDetail/AIChatDock.h"
#include "Murvane/RecordingDetail/DetailTabTexts.h"
#include "Murvane/RecordingDetail/DetailTabWidgets.h"
#include "Murvane/RecordingDetail/RedoOptionsView.h"
#include "Murvane/RecordingDetail/SummaryBlockLists.h"
#include "Murvane/RecordingDetail/SummaryTopicsRail.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsValues.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvaneUI/Components/List/ListViewController.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"
#include "MurvaneUI/Views/ScrollView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace murvane::RecordingDetail {

namespace SummaryTabViewFile {

using namespace SummaryTabModel;

// The accent-tinted rounded frame of the processing row.
class ProcessingRow final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintOutlinedRoundedRect(painter, QRectF(rect()), 8, paletteColor(ColorToken::accent, 0.08),
                                 paletteColor(ColorToken::accent, 0.2));
    }
};

// A tick box of the summary's action list.
class TickBox final : public QAbstractButton
{
public:
    // Being checkable, the button flips its own look on a click, ahead of the refill that the
    // store's signal brings.
    explicit TickBox(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCheckable(true);
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Of the 18 × 18 widget this leaves a box from 1 to 17. The pen of width 2 is centred on
        // that edge and so reaches from 0 to 18 without being cut off; the checkmark gets the
        // inner 10 × 10.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        if (isChecked())
            painter.fillPath(path, paletteColor(ColorToken::accent));
        painter.setPen(QPen(paletteColor(isChecked() ? ColorToken::accent : ColorToken::border), 2));
        painter.drawPath(path);
        if (isChecked())
            Symbols::draw(painter, QStringLiteral("checkmark"), box.adjusted(3, 3, -3, -3), Qt::white);
    }
};

// Notes of more blocks than this start the action list below any screen's first view.
constexpr qsizetype kEagerActionLineBlocks = 400;

// The room of action lines not built yet: a line per action, a caption where the topic changes.
int estimatedActionLinesHeight(const QList<SummaryActionRow> &rows, int spacing)
{
    // 18 is the fixed height of a TickBox, which sets the line's height when the font is lower.
    const int line = std::max(18, QFontMetrics(appFont(13, QFont::Normal)).height());
    const int caption = QFontMetrics(appFont(11, QFont::Medium)).height();
    int height = 0;
    std::optional<QString> lastTopic;
    bool first = true;
    for (const SummaryActionRow &row : rows) {
        if (first || row.topic != lastTopic) {
            height += caption + spacing;
            lastTopic = row.topic;
            first = false;
        }
        height += line + spacing;
    }
    return std::max(0, height - spacing);
}

// The analysis holds pointers to speakers, the renderer takes them by value. Entries with a null
// pointer are left out, as there is nothing to copy from them.
NoteRenderer::Speakers rendererSpeakers(const MurvaneModelsUI::Analysis::Speakers &speakers)
{
    NoteRenderer::Speakers result;
    for (auto it = speakers.begin(); it != speakers.end(); ++it) {
        if (it.value())
            result.emplace(it.key(), *it.value());
    }
    return result;
}


} // namespace SummaryTabViewFile

// m_recording is taken from m_options, since the parameter has been moved from by then; this
// relies on m_options being declared ahead of it. The widgets of the three pages are built once
// here, apart from the error card, and the signals are connected after them, because refresh() at
// the end reaches into nearly every one of them.
SummaryTabView::SummaryTabView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_recording(m_options.recording)
    , m_rail(new SummaryTabModel::TopicsRailReveal(this))
{
    using namespace SummaryTabViewFile;
    setObjectName(QStringLiteral("summaryTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_banner = new ReanalysisBanner(this);
    layout->addWidget(m_banner);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    layout->addLayout(row, 1);

    // Topics column: the title over the rail, which scrolls its topics itself, so a long list sets
    // neither the tab's height nor its minimum.
    m_topicsColumn = new QWidget(this);
    m_topicsColumn->setObjectName(QStringLiteral("topicsColumn"));
    m_topicsColumn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *topicsLayout = new QVBoxLayout(m_topicsColumn);
    topicsLayout->setContentsMargins(24, 20, 0, 0);
    topicsLayout->setSpacing(12);
    topicsLayout->addWidget(new TokenLabel(tabText(QStringLiteral("recording.detail.summary.title")), ColorToken::text,
                                           appFont(12, QFont::DemiBold), m_topicsColumn));
    m_topicsRail = new SummaryTopicsRail(
            m_recording ? m_recording->id() : QString(), {}, [this](const QString &id) { scrollToTopic(id); },
            m_topicsColumn);
    topicsLayout->addWidget(m_topicsRail, 1, Qt::AlignLeft);
    m_topicsColumn->hide();
    row->addWidget(m_topicsColumn);

    // The stack shows one page at a time; refresh() picks it. The topics column stands beside the
    // stack, not in it, so applyRail() has to hide it for the other two pages.
    auto *main = new QWidget(this);
    m_pages = new QStackedLayout(main);
    row->addWidget(main, 1);

    // Notes page: the renderer with a title above and the action list below its blocks.
    m_notesPage = new QWidget(main);
    m_notesPage->setObjectName(QStringLiteral("summaryNotes"));
    auto *notesLayout = new QVBoxLayout(m_notesPage);
    notesLayout->setContentsMargins(24, 0, 0, 0);
    notesLayout->setSpacing(0);
    QList<Authorized::MurvaneAnalysis::Block> blocks;
    MurvaneModelsUI::Analysis::Speakers speakers;
    if (m_recording && m_recording->analysis()) {
        blocks = m_recording->analysis()->aiNotes();
        speakers = m_recording->analysis()->speakers();
    }
    m_notes = new NoteRenderer::MainView(blocks, rendererSpeakers(speakers), m_notesPage);
    // The callbacks below keep a guarded pointer to the model and their own copy of the
    // recording's id. An edit made after the model is gone is then dropped instead of reaching a
    // dead object.
    QPointer<Recordings::Model> model(m_options.recordingsModel);
    const QString id = m_recording ? m_recording->id() : QString();
    m_notes->onBlockDelete = [model, id](const QString &blockId) {
        if (model)
            model->deleteBlock(id, blockId);
    };
    m_notes->onPlayTranscript = m_options.onPlayTranscript;
    m_notes->onChangeSpeakerExternal = [model, id](const QString &chunkId, const QString &speakerId) {
        if (model)
            model->changeSpeaker(id, {chunkId, speakerId});
    };
    // The new name is set on the very Speaker object the analysis holds, so whoever shares that
    // pointer sees it before the model is told. A speaker the analysis does not know yet gets an
    // object of its own from the renderer's copy.
    m_notes->onRenameSpeakerExternal = [this, model, id](const MurvaneModelsUI::Speaker &speaker) {
        if (!model || !m_recording || !m_recording->analysis())
            return;
        auto shared = m_recording->analysis()->speakers().value(speaker.id);
        if (!shared)
            shared = std::make_shared<MurvaneModelsUI::Speaker>(speaker);
        shared->name = speaker.name;
        model->renameSpeaker(id, shared);
    };
    m_notes->onCreateSpeakerExternal = [model, id](const MurvaneModelsUI::Speaker &speaker, const QString &chunkId) {
        if (model)
            model->createSpeaker(id, std::make_shared<MurvaneModelsUI::Speaker>(speaker), chunkId);
    };
    m_notes->reload();
    m_notesHeader = new QWidget;
    auto *headerLayout = new QHBoxLayout(m_notesHeader);
    headerLayout->setContentsMargins(0, SummaryTabModel::contentTopInset({.hasNotes = true}), 24, 16);
    headerLayout->setSpacing(8);
    // This label has to stay the first item of the header layout: applyRail() fetches it by index
    // 0 to hide it while the topics column shows the same title.
    headerLayout->addWidget(new TokenLabel(tabText(QStringLiteral("recording.detail.summary.title")), ColorToken::text,
                                           appFont(12, QFont::DemiBold), m_notesHeader));
    headerLayout->addStretch(1);
    // The title row and the action list scroll with the notes.
    m_notes->list().setHeaderAndFooterScroll(true);
    m_notes->list().setHeaderView(m_notesHeader);
    m_actionsSection = new QWidget;
    m_actionsSection->setObjectName(QStringLiteral("summaryActionsSection"));
    m_actionsList = new QVBoxLayout(m_actionsSection);
    // The last line keeps clear of the Ask AI pill in the tab's corner.
    m_actionsList->setContentsMargins(0, 8, 24, AIChatDock::pillRoom);
    m_actionsList->setSpacing(6);
    m_notes->list().setFooterView(m_actionsSection);
    // Moves and resizes of the footer tell eventFilter() when action lines that were put off have
    // come close to the visible part.
    m_actionsSection->installEventFilter(this);
    notesLayout->addWidget(m_notes);
    m_pages->addWidget(m_notesPage);

    // The action bar floats over the notes' top-trailing corner.
    m_actionBar = new QWidget(m_notesPage);
    m_actionBar->setObjectName(QStringLiteral("summaryActionBar"));
    AIChatDock::keepPillBelow(m_actionBar);
    auto *barLayout = new QHBoxLayout(m_actionBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(6);
    const ChipButton::Style barStyle{.foreground = ColorToken::textMuted,
                                     .outline = ColorToken::borderSubtle,
                                     .fill = ColorToken::bg,
                                     .shadow = true,
                                     .height = 26};
    m_reanalyse = new ChipButton(QStringLiteral("arrow.trianglehead.2.counterclockwise"),
                                 tabText(QStringLiteral("recording.detail.summary.reanalyse")), barStyle, m_actionBar);
    m_reanalyse->setObjectName(QStringLiteral("summaryReanalyse"));
    walkthroughAnchor(m_reanalyse, WalkthroughAnchorId::detailRegenerate);
    m_copy = new ChipButton(QStringLiteral("doc.on.doc"), tabText(QStringLiteral("app.action.copy")), barStyle,
                            m_actionBar);
    m_copy->setObjectName(QStringLiteral("summaryCopy"));
    barLayout->addWidget(m_reanalyse);
    barLayout->addWidget(m_copy);
    connect(m_reanalyse, &QAbstractButton::clicked, this, &SummaryTabView::reanalyse);
    connect(m_copy, &QAbstractButton::clicked, this, &SummaryTabView::copySummary);
    // The bar gives way while the notes are scrolled away from their top.
    new HidesWhenScrolledAway(m_actionBar, &m_notes->scrollState());
    // It keeps to the notes' trailing edge whenever their width changes, also when the topics
    // column beside them comes or goes without the tab changing size.
    m_notesPage->installEventFilter(this);

    // Processing page.
    m_processingPage = new QWidget(main);
    m_processingPage->setObjectName(QStringLiteral("summaryProcessing"));
    auto *processingLayout = new QVBoxLayout(m_processingPage);
    processingLayout->setContentsMargins(24, 20, 24, 24);
    auto *processing = new ProcessingRow(m_processingPage);
    processing->setObjectName(QStringLiteral("processingRow"));
    auto *processingRow = new QHBoxLayout(processing);
    processingRow->setContentsMargins(12, 10, 12, 10);
    processingRow->setSpacing(10);
    processingRow->addWidget(new BusyIndicator(14, processing));
    processingRow->addWidget(new TokenLabel(tabText(QStringLiteral("recording.detail.summary.analysing")),
                                            ColorToken::text, appFont(13, QFont::Medium), processing));
    m_transcriptReady = new TokenLabel(tabText(QStringLiteral("recording.detail.summary.transcript_ready")),
                                       ColorToken::textTertiary, appFont(12, QFont::Normal), processing);
    processingRow->addWidget(m_transcriptReady);
    processingRow->addStretch(1);
    auto *chip = new ChipButton({}, tabText(QStringLiteral("recording.detail.tab.transcript")),
                                {.foreground = ColorToken::textMuted, .outline = ColorToken::borderSubtle}, processing);
    chip->setObjectName(QStringLiteral("openTranscriptChip"));
    // The callback is looked up at the time of the click. refresh() keeps the chip hidden when
    // there is none.
    connect(chip, &QAbstractButton::clicked, this, [this] {
        if (m_options.onOpenTranscript)
            m_options.onOpenTranscript();
    });
    m_transcriptChip = chip;
    processingRow->addWidget(chip);
    processingLayout->addWidget(processing);
    processingLayout->addStretch(1);
    m_pages->addWidget(m_processingPage);

    // Placeholder page: the error card (made when there is an error to show) or the empty view.
    m_placeholderPage = new QWidget(main);
    m_placeholderPage->setObjectName(QStringLiteral("summaryPlaceholder"));
    auto *placeholderLayout = new QVBoxLayout(m_placeholderPage);
    placeholderLayout->setContentsMargins(24, 0, 24, 0);
    m_emptyView = new QWidget(m_placeholderPage);
    m_emptyView->setObjectName(QStringLiteral("summaryEmpty"));
    auto *emptyLayout = new QVBoxLayout(m_emptyView);
    emptyLayout->setContentsMargins(0, 40, 0, 0);
    emptyLayout->setSpacing(12);
    emptyLayout->addWidget(new SymbolCircle(QStringLiteral("doc.text"), 36, 32, ColorToken::bg, 0, ColorToken::textTertiary,
                                            m_emptyView),
                           0, Qt::AlignHCenter);
    emptyLayout->addWidget(new TokenLabel(tabText(QStringLiteral("recording.detail.summary.empty")), ColorToken::textMuted,
                                          appFont(14, QFont::Medium), m_emptyView),
                           0, Qt::AlignHCenter);
    placeholderLayout->addWidget(m_emptyView);
    placeholderLayout->addStretch(1);
    m_pages->addWidget(m_placeholderPage);

    // The column comes in with an ease-out fade of 0.25 s and goes at once.
    connect(m_rail, &SummaryTabModel::TopicsRailReveal::showsTopicsRailChanged, this,
            [this](bool shows) { applyRail(shows ? railRevealDuration : 0); });
    connect(&FontStore::shared(), &FontStore::textSizeChanged, this,
            [this] { m_rail->textSizeChanged(FontStore::shared().textSize()); });
    if (m_recording) {
        auto *recording = m_recording.data();
        connect(recording, &MurvaneModelsUI::Recording::progressChanged, this, &SummaryTabView::refresh);
        connect(recording, &MurvaneModelsUI::Recording::durationChanged, this, &SummaryTabView::refresh);
        // A recording can get its analysis after the tab was built, or get another one, so the
        // connections are made again for whichever it has now. The signal may also come for the
        // same analysis, and the unique connection keeps refresh() from running several times per
        // change then.
        connect(recording, &MurvaneModelsUI::Recording::analysisChanged, this, [this] {
            if (m_recording && m_recording->analysis()) {
                MurvaneModelsUI::Analysis *analysis = m_recording->analysis();
                connect(analysis, &MurvaneModelsUI::Analysis::aiNotesChanged, this, &SummaryTabView::refresh,
                        Qt::UniqueConnection);
                connect(analysis, &MurvaneModelsUI::Analysis::speakersChanged, this, &SummaryTabView::refresh,
                        Qt::UniqueConnection);
                connect(analysis, &MurvaneModelsUI::Analysis::transcriptChanged, this, &SummaryTabView::refresh,
                        Qt::UniqueConnection);
            }
            refresh();
        });
        if (MurvaneModelsUI::Analysis *analysis = recording->analysis()) {
            connect(analysis, &MurvaneModelsUI::Analysis::aiNotesChanged, this, &SummaryTabView::refresh,
                    Qt::UniqueConnection);
            connect(analysis, &MurvaneModelsUI::Analysis::speakersChanged, this, &SummaryTabView::refresh,
                    Qt::UniqueConnection);
            connect(analysis, &MurvaneModelsUI::Analysis::transcriptChanged, this, &SummaryTabView::refresh,
                    Qt::UniqueConnection);
        }
    }
    // Whether this recording is being recorded right now is among the facts, and it blocks
    // reanalysis, so a change of the sessions has to refresh the tab too.
    if (Recordings::Model *recordingsModel = m_options.recordingsModel)
        connect(recordingsModel, &Recordings::Model::recordingSessionsChanged, this, &SummaryTabView::refresh);
    // Queued for two reasons: the store then holds the new ticks when fillActions() reads them,
    // and the tick box whose click caused the signal is not deleted inside its own handler.
    // Clearing the signature makes a list with rows pass the comparison and be built again, even
    // if its text comes out as before.
    connect(&Recordings::CompletedActionStore::shared(), &Recordings::CompletedActionStore::willChange, this, [this] {
        m_actionsSignature.clear();
        QMetaObject::invokeMethod(this, &SummaryTabView::fillActions, Qt::QueuedConnection);
    });
    refresh();
}

// Withdraws a sheet that is still open, so that the host does not keep showing a card whose tab is
// gone.
SummaryTabView::~SummaryTabView()
{
    closeRedoSheet();
}

// Called by fillErrorCard() for the first error, so m_errorCard and m_retry are null until then
// and users of them have to check. The card goes to index 0, above the empty view and the stretch.
void SummaryTabView::buildErrorCard()
{
    using namespace SummaryTabViewFile;
    m_errorCard = new QWidget(m_placeholderPage);
    m_errorCard->setObjectName(QStringLiteral("summaryErrorCard"));
    auto *layout = new QVBoxLayout(m_errorCard);
    layout->setContentsMargins(16, 40, 16, 0);
    layout->setSpacing(12);
    layout->addWidget(new SymbolCircle(QStringLiteral("exclamationmark.triangle"), 40, 16, ColorToken::danger, 0.1,
                                       ColorToken::danger, m_errorCard),
                      0, Qt::AlignHCenter);
    m_errorTitle = new TokenLabel({}, ColorToken::text, appFont(15, QFont::DemiBold), m_errorCard);
    m_errorTitle->setObjectName(QStringLiteral("errorTitle"));
    m_errorTitle->setAlignment(Qt::AlignHCenter);
    m_errorTitle->setWordWrap(true);
    layout->addWidget(m_errorTitle);
    m_errorMessage = new InlineMarkdownView(m_errorCard);
    m_errorMessage->setFixedWidth(360);
    layout->addWidget(m_errorMessage, 0, Qt::AlignHCenter);
    m_retry = new ChipButton({}, tabText(QStringLiteral("recording.action.retry")),
                             {.foreground = ColorToken::text,
                              .outline = ColorToken::border,
                              .fill = ColorToken::surfaceHover,
                              .radius = 7,
                              .fontSize = 12,
                              .height = 28},
                             m_errorCard);
    m_retry->setObjectName(QStringLiteral("summaryRetry"));
    connect(m_retry, &QAbstractButton::clicked, this, &SummaryTabView::retry);
    layout->addSpacing(2);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    static_cast<QVBoxLayout *>(m_placeholderPage->layout())->insertWidget(0, m_errorCard);
    // A child made under a parent that is already visible does not appear with it; under a hidden
    // page the card comes up together with that page.
    if (m_placeholderPage->isVisible())
        m_errorCard->show();
}

// A fresh snapshot at every call. Without a recording the defaults are returned, which
// isReanalysisUnavailable() answers with true because there is no analysis. beingRecordedNow is an
// optional callback, and its absence counts as not recording.
SummaryTabModel::Facts SummaryTabView::facts() const
{
    SummaryTabModel::Facts facts;
    if (!m_recording)
        return facts;
    facts.isInProgress = m_recording->isInProgress();
    facts.progress = m_recording->progress();
    facts.duration = m_recording->duration();
    if (MurvaneModelsUI::Analysis *analysis = m_recording->analysis()) {
        facts.hasAnalysis = true;
        facts.hasNotes = !analysis->aiNotes().isEmpty();
        facts.hasTranscriptBlocks = !analysis->transcript().isEmpty();
    }
    facts.beingRecordedNow = m_options.beingRecordedNow && m_options.beingRecordedNow();
    facts.isNotUploaded = Recordings::isUncreatedRecordingId(m_recording->id());
    return facts;
}

// The order matters towards the end. fillErrorCard() may create the retry button whose visibility
// is set below, fillTopics() settles whether the rail has anything to show before applyRail()
// asks, and placeActionBar() measures the bar after the button's text has changed.
void SummaryTabView::refresh()
{
    if (!m_recording)
        return;
    const SummaryTabModel::Facts f = facts();
    m_placeholder = SummaryTabModel::placeholder(f);
    // Banner.
    switch (SummaryTabModel::banner(f.progress)) {
    case SummaryTabModel::BannerKind::transcriptReanalysis:
        m_banner->show(ReanalysisBanner::Kind::progress,
                       tabText(QStringLiteral("recording.reanalyse_transcription.in_progress_banner")));
        break;
    case SummaryTabModel::BannerKind::summaryReanalysis:
        m_banner->show(ReanalysisBanner::Kind::progress,
                       tabText(QStringLiteral("recording.reanalyse_summary.in_progress_banner")));
        break;
    case SummaryTabModel::BannerKind::none:
        m_banner->hide();
        break;
    }
    // Main column.
    if (m_placeholder) {
        fillErrorCard();
        m_pages->setCurrentWidget(m_placeholderPage);
    } else if (f.isInProgress) {
        // The row offers the transcript as soon as that stage is done, while the summary is still
        // being made. The chip further needs a callback to call.
        const bool transcriptDone = f.progress.transcript.status == Authorized::MurvaneRecording::StageStatus::completed;
        m_transcriptReady->setVisible(transcriptDone);
        m_transcriptChip->setVisible(transcriptDone && bool(m_options.onOpenTranscript));
        m_pages->setCurrentWidget(m_processingPage);
    } else {
        // Reached with neither a placeholder nor work in progress, which by the rules of
        // placeholder() means that there are notes.
        if (MurvaneModelsUI::Analysis *analysis = m_recording->analysis()) {
            m_notes->setExternalBlocks(analysis->aiNotes());
            m_notes->setExternalSpeakers(SummaryTabViewFile::rendererSpeakers(analysis->speakers()));
        }
        fillActions();
        // The action bar sits in the space above the notes' title.
        m_notesHeader->layout()->setContentsMargins(0, SummaryTabModel::contentTopInset(f), 24, 16);
        m_pages->setCurrentWidget(m_notesPage);
    }
    // Action bar.
    const bool transcriptReanalysing = f.progress.transcript.reanalysis
            && f.progress.transcript.reanalysis->status == Authorized::MurvaneRecording::StageStatus::inFlight;
    const bool summaryReanalysing = f.progress.summary.reanalysis
            && f.progress.summary.reanalysis->status == Authorized::MurvaneRecording::StageStatus::inFlight;
    // The same precedence as banner(): when both are running, the transcription names the state,
    // so the button and the banner agree.
    if (transcriptReanalysing)
        m_reanalyse->setContent({}, tabText(QStringLiteral("recording.reanalyse_transcription.in_progress_label")), true);
    else if (summaryReanalysing)
        m_reanalyse->setContent({}, tabText(QStringLiteral("recording.reanalyse_summary.in_progress_label")), true);
    else
        m_reanalyse->setContent(QStringLiteral("arrow.trianglehead.2.counterclockwise"),
                                tabText(QStringLiteral("recording.detail.summary.reanalyse")), false);
    m_reanalyse->setEnabled(!SummaryTabModel::isReanalysisUnavailable(f));
    m_copy->setEnabled(f.hasNotes);
    // The button exists from the first error card on. It is hidden rather than disabled while
    // reanalysis is not possible.
    if (m_retry)
        m_retry->setVisible(!SummaryTabModel::isReanalysisUnavailable(f));
    fillTopics();
    applyRail();
    placeActionBar();
}

// Needs m_placeholder to be set, as refresh() sees to. The empty view and the error card exclude
// each other, and for the empty view the function ends before a card is built that nobody would
// see.
void SummaryTabView::fillErrorCard()
{
    using Kind = SummaryTabModel::Placeholder::Kind;
    const bool isEmpty = m_placeholder->kind == Kind::noSummary;
    m_emptyView->setVisible(isEmpty);
    if (m_errorCard)
        m_errorCard->setVisible(!isEmpty);
    if (isEmpty)
        return;
    if (!m_errorCard)
        buildErrorCard();
    QString title;
    QString message;
    if (m_placeholder->kind == Kind::transcribeError) {
        title = tabText(QStringLiteral("recording.detail.summary.transcription_error"));
        message = m_placeholder->message;
    } else {
        const auto &kind = m_placeholder->errorKind;
        switch (kind.kind) {
        case SummaryTabModel::SummaryErrorKind::Kind::serverProvided:
            title = tabText(kind.titleKey);
            message = kind.message;
            break;
        case SummaryTabModel::SummaryErrorKind::Kind::recordingTooShort:
            title = tabText(QStringLiteral("recording.detail.summary.too_short.title"));
            message = tabText(QStringLiteral("recording.detail.summary.too_short.message"));
            break;
        case SummaryTabModel::SummaryErrorKind::Kind::notUploaded:
            title = tabText(QStringLiteral("recording.detail.summary.not_uploaded.title"));
            message = tabText(QStringLiteral("recording.detail.summary.not_uploaded.message"));
            break;
        case SummaryTabModel::SummaryErrorKind::Kind::generic:
            // The generic kind has a title but no message, so the message view is hidden below
            // instead of leaving an empty line above the button.
            title = tabText(QStringLiteral("recording.detail.summary.summarization_error"));
            break;
        }
    }
    m_errorTitle->setText(title);
    m_errorMessage->setVisible(!message.isEmpty());
    m_errorMessage->setMarkdown(message, appFont(13, QFont::Normal), ColorToken::textMuted, Qt::AlignHCenter);
}

// A recording without an analysis hands over an empty list, which clears topics left from an
// earlier state.
void SummaryTabView::fillTopics()
{
    QList<Authorized::MurvaneAnalysis::Block> blocks;
    if (m_recording && m_recording->analysis())
        blocks = m_recording->analysis()->aiNotes();
    m_topicsRail->setBlocks(m_recording ? m_recording->id() : QString(), blocks);
}

// refresh() comes here for many changes that do not concern the tasks. A signature of what the
// list shows is therefore compared first, and the lines are torn down just when it differs; this
// also spares lines that have not been built yet.
void SummaryTabView::fillActions()
{
    if (!m_recording)
        return;
    QList<Authorized::MurvaneAnalysis::Block> blocks;
    if (m_recording->analysis())
        blocks = m_recording->analysis()->aiNotes();
    const QString recordingId = m_recording->id();
    const QList<SummaryActionRow> rows = summaryActionRows(recordingId, blocks);
    auto &ticks = Recordings::CompletedActionStore::shared();
    QString signature;
    // Id, name and topic are split by the control character 0x1f, so that text moving from one
    // field to the next changes the signature. The digit at the end carries the tick: an open task
    // "a" named "Call" without a topic ends in 0 and, once ticked, in 1.
    for (const SummaryActionRow &row : rows)
        signature += row.id + QChar(0x1f) + row.name + QChar(0x1f) + row.topic.value_or(QString())
                + (ticks.isCompleted(row.id, recordingId) ? u'1' : u'0');
    if (signature == m_actionsSignature)
        return;
    m_actionsSignature = signature;
    // Deletes the old widgets at once, the title row included. That is why a change of the store
    // reaches this function through the event loop and not from within a click on one of these
    // boxes.
    while (QLayoutItem *item = m_actionsList->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    if (rows.isEmpty()) {
        m_actionsSection->hide();
        return;
    }
    m_actionsSection->show();
    auto *title = new QWidget(m_actionsSection);
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 8, 0, 4);
    titleRow->addWidget(new TokenLabel(tabCountText(QStringLiteral("recording.summary.actions"), rows.size()), ColorToken::text,
                                       appFont(13, QFont::DemiBold), title));
    titleRow->addStretch(1);
    auto *open = new ChipButton({}, tabText(QStringLiteral("recording.summary.actions.open")),
                                {.foreground = ColorToken::textMuted, .outline = ColorToken::borderSubtle}, title);
    open->setObjectName(QStringLiteral("openActions"));
    connect(open, &QAbstractButton::clicked, this, [this] {
        if (m_options.onOpenActions)
            m_options.onOpenActions();
    });
    titleRow->addWidget(open);
    m_actionsList->addWidget(title);
    m_pendingActionRows.clear();
    // Long notes put the list far below the first screen: its lines are built once it comes near.
    if (blocks.size() > SummaryTabViewFile::kEagerActionLineBlocks && !actionsSectionNearView()) {
        m_pendingActionRows = rows;
        m_pendingActionLines = new QWidget(m_actionsSection);
        // The placeholder takes about the room of the lines to come, so the scroll range does not
        // jump much when they are put in.
        m_pendingActionLines->setFixedHeight(SummaryTabViewFile::estimatedActionLinesHeight(rows, m_actionsList->spacing()));
        m_actionsList->addWidget(m_pendingActionLines);
    } else {
        addActionLines(rows);
    }
    m_notes->list().layoutRows();
}

// Appends the lines to what the list holds already, with a caption wherever the topic differs from
// the row before. Captions follow the order of the rows, not a grouping: topics A, B, A give three
// captions.
void SummaryTabView::addActionLines(const QList<SummaryActionRow> &rows)
{
    if (!m_recording)
        return;
    const QString recordingId = m_recording->id();
    auto &ticks = Recordings::CompletedActionStore::shared();
    std::optional<QString> lastTopic;
    bool first = true;
    for (const SummaryActionRow &row : rows) {
        // `first` is needed because lastTopic starts out absent: without it, a list that opens
        // with tasks lacking a topic would get no caption for them.
        if (first || row.topic != lastTopic) {
            m_actionsList->addWidget(new TokenLabel(
                    row.topic.value_or(tabText(QStringLiteral("recording.summary.actions.no_topic"))),
                    ColorToken::textTertiary, appFont(11, QFont::Medium), m_actionsSection));
            lastTopic = row.topic;
            first = false;
        }
        auto *line = new QWidget(m_actionsSection);
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(8);
        auto *box = new SummaryTabViewFile::TickBox(line);
        box->setObjectName(QStringLiteral("summaryTick:") + row.id);
        box->setAccessibleName(row.name);
        box->setChecked(ticks.isCompleted(row.id, recordingId));
        const QString actionId = row.id;
        // The click goes to the store alone. Its signal then leads back to fillActions(), which
        // gives the name its new colour by building the line again.
        connect(box, &QAbstractButton::clicked, this, [actionId, recordingId] {
            Recordings::CompletedActionStore::shared().toggle(actionId, recordingId);
        });
        lineLayout->addWidget(box, 0, Qt::AlignTop);
        auto *name = new TokenLabel(row.name, box->isChecked() ? ColorToken::textTertiary : ColorToken::text,
                                    appFont(13, QFont::Normal), line);
        name->setWordWrap(true);
        lineLayout->addWidget(name, 1);
        m_actionsList->addWidget(line);
    }
}

// The footer's position is relative to its parent, taken here as the visible area, so it shrinks
// as the user scrolls down. Near means within two heights of that area: at a height of 600 a top
// of 1199 is near and 1200 is not.
bool SummaryTabView::actionsSectionNearView() const
{
    const QWidget *viewport = m_actionsSection->parentWidget();
    if (!viewport || !m_actionsSection->isVisible() || viewport->height() <= 0)
        return false;
    return m_actionsSection->geometry().top() < 2 * viewport->height();
}

// Runs from the event loop, so the conditions are checked anew: the list may have been refilled or
// scrolled away since the call was queued. The queued mark is taken back before that check, so
// that a later move can try again.
void SummaryTabView::buildPendingActionLines()
{
    m_actionLinesQueued = false;
    if (!m_pendingActionLines || !actionsSectionNearView())
        return;
    delete m_pendingActionLines;
    m_pendingActionLines = nullptr;
    // The exchange leaves the stored rows empty, so the same lines cannot be added a second time.
    addActionLines(std::exchange(m_pendingActionRows, {}));
    m_notes->list().layoutRows();
}

// Works out the column's visibility from the state of now, so it may be called at any time; `fade`
// is how long the change takes. The rail is asked for isHidden() and not for isVisible(), because
// inside a hidden column the latter is false even for a rail with topics, and the column could
// then never appear.
void SummaryTabView::applyRail(double fade)
{
    const bool hasNotes = m_recording && m_recording->analysis() && !m_recording->analysis()->aiNotes().isEmpty();
    const bool inProgress = m_recording && m_recording->isInProgress();
    // Notes with fewer than two topics have no rail: the column would hold only its title, which
    // then took the column's whole height and stood at its middle.
    const bool column = m_rail->showsTopicsRail() && hasNotes && !inProgress && !m_topicsRail->isHidden();
    // The rail is asked for its rows just when the column is to show, ahead of the fade, so it
    // does not come in empty.
    if (column)
        m_topicsRail->ensureRows();
    Motion::fadeVisible(m_topicsColumn, column, fade, QEasingCurve::OutQuad);
    // The title row above the notes stands in for the column's title while the column is hidden.
    if (auto *title = m_notesHeader->layout()->itemAt(0)->widget())
        title->setVisible(!column);
}

// Shown under the same conditions as the notes themselves. The bar takes the size of its current
// texts first, as its left edge depends on it: on a page 800 wide a bar of 180 goes to x = 800 -
// 180 - 20 = 600. With buttons 26 high it ends at 38, inside the inset of 46 above the title. It
// is raised because it overlaps the list.
void SummaryTabView::placeActionBar()
{
    const bool shown = m_placeholder == std::nullopt && m_recording && !m_recording->isInProgress()
            && m_recording->analysis() && !m_recording->analysis()->aiNotes().isEmpty();
    m_actionBar->setVisible(shown);
    m_actionBar->adjustSize();
    m_actionBar->move(m_notesPage->width() - m_actionBar->width() - 20, 12);
    m_actionBar->raise();
}

// Observes without consuming: the events go on to their widgets. The late lines are queued instead
// of built here, since adding them while the list is still placing its footer would change the
// layout under it. The queued mark turns a burst of moves during a scroll into one call.
bool SummaryTabView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_notesPage && event->type() == QEvent::Resize)
        placeActionBar();
    // The list places its footer on every scroll: lines waiting to be built are built once it is near.
    if (watched == m_actionsSection && m_pendingActionLines && !m_actionLinesQueued
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && actionsSectionNearView()) {
        m_actionLinesQueued = true;
        QMetaObject::invokeMethod(this, &SummaryTabView::buildPendingActionLines, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Sizes given before the first show do not reach the rail. They would count as growth and bring
// the column in after the delay, whereas a tab that opens wide should have it at once by way of
// showEvent().
void SummaryTabView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_appeared)
        m_rail->widthChanged(width(), FontStore::shared().textSize());
    placeActionBar();
}

// appeared() is for the first show alone. When the tab is shown again, the rail keeps its state
// and goes on following resizeEvent().
void SummaryTabView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        m_rail->appeared(width(), FontStore::shared().textSize());
    }
    placeActionBar();
}

void SummaryTabView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

void SummaryTabView::setHighlightedBlockId(std::optional<QString> id)
{
    m_notes->setHighlightedBlockId(std::move(id));
}

// `info` also picks the feature: exactly "Copy Summary" is reported as copying, any other text as
// reanalysing. A new caller with a third purpose has to extend that choice. Metadata is left out
// of the event when absent, not sent empty.
void SummaryTabView::track(const QString &info, const QString &version, const QString &action,
                           std::optional<QString> metadata) const
{
    QVariantMap properties{{QStringLiteral("meta.info"), info},
                           {QStringLiteral("meta.introduced_in"), version},
                           {QStringLiteral("feature"), info == u"Copy Summary" ? QStringLiteral("recording_copy")
                                                                               : QStringLiteral("recording_reanalyse")},
                           {QStringLiteral("screen"), QStringLiteral("recording")},
                           {QStringLiteral("placement"), QStringLiteral("recording")},
                           {QStringLiteral("action"), action},
                           {QStringLiteral("recording_id"), m_recording ? m_recording->id() : QString()}};
    if (metadata)
        properties.insert(QStringLiteral("metadata"), *metadata);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_recording"), properties));
}

// The facts are taken again at the click, as they may have changed since the button was last
// updated. A recording whose transcription found nothing has no text to summarise, so it is
// transcribed again right away without asking for summary options.
void SummaryTabView::reanalyse()
{
    const SummaryTabModel::Facts f = facts();
    if (!m_recording || SummaryTabModel::isReanalysisUnavailable(f))
        return;
    if (SummaryTabModel::isNoTranscriptError(f)) {
        track(QStringLiteral("Reanalyse Transcription"), QStringLiteral("3.1.1"), QStringLiteral("submit"));
        if (m_options.recordingsModel)
            m_options.recordingsModel->reanalyseTranscription(m_recording->id());
        return;
    }
    track(QStringLiteral("Open Reanalyse"), QStringLiteral("3.0.0"), QStringLiteral("open"));
    openRedoSheet();
}

// Has no check of its own for whether reanalysis is possible; refresh() decides that by showing or
// hiding the button.
void SummaryTabView::retry()
{
    track(QStringLiteral("Reanalyse From Error"), QStringLiteral("3.5.0"), QStringLiteral("open"));
    openRedoSheet();
}

// Without notes nothing happens, neither the copy nor the toast nor the event. A missing model
// costs just the toast.
void SummaryTabView::copySummary()
{
    if (!m_recording || !m_recording->analysis() || m_recording->analysis()->aiNotes().isEmpty())
        return;
    // The AI notes alone, block after block: what the tab shows, not the export's document.
    copyToClipboard(MurvaneModelsUI::notesMarkdown(*m_recording));
    if (m_options.recordingsModel)
        m_options.recordingsModel->toasts().showToast(Recordings::ToastStyle::success,
                                                      tabText(QStringLiteral("app.action.copied")), std::nullopt);
    track(QStringLiteral("Copy Summary"), QStringLiteral("3.2.0"), QStringLiteral("copy"), QStringLiteral("summary"));
}

// m_showRedoOptions allows one sheet at a time and stays false when nobody is there to publish to,
// so a later close has nothing to withdraw. It is set before publishing, which lets a dismissal
// that comes back during the call find an open sheet to close.
void SummaryTabView::openRedoSheet()
{
    if (m_showRedoOptions || !m_recording || !m_options.publishSheet)
        return;
    m_showRedoOptions = true;
    // Both callbacks are kept by the sheet, which may outlive this tab; with the guarded pointer
    // they then do nothing.
    QPointer<SummaryTabView> self(this);
    m_options.publishSheet(this, redoOptionsRequest(
                                         m_recording, m_options.templates,
                                         [self](const RedoSubmission &submission) {
                                             if (!self)
                                                 return;
                                             self->submitRedo(submission.language, submission.summaryLength,
                                                              submission.summaryType, submission.templateId,
                                                              submission.engine);
                                         },
                                         [self] {
                                             if (self)
                                                 self->closeRedoSheet();
                                         }));
}

// Safe to call twice, as the destructor and submitRedo() do without asking first. The flag falls
// before the host is told, so a dismissal sent back by the host during that call ends at the check
// above. An empty request stands for taking the sheet away.
void SummaryTabView::closeRedoSheet()
{
    if (!m_showRedoOptions)
        return;
    m_showRedoOptions = false;
    if (m_options.publishSheet)
        m_options.publishSheet(this, std::nullopt);
}

// The sheet closes first, even if the recording or the model has gone in the meantime and no
// request can follow. From the sheet the template id may be absent, namely for the entry without a
// template; it is passed on that way.
void SummaryTabView::submitRedo(const std::optional<QString> &languageCode, const std::optional<QString> &summaryLength,
                                const std::optional<QString> &summaryType, const std::optional<QString> &templateId,
                                std::optional<Authorized::AIEngine> engine)
{
    closeRedoSheet();
    if (!m_recording || !m_options.recordingsModel)
        return;
    m_options.recordingsModel->reanalyseRecording(m_recording->id(), asApiLang(languageCode), summaryLength,
                                                  summaryType, templateId, engine);
}

// Looks through the rows now in the list, so an id that is no longer among the notes does nothing.
// The duration has to be set before the scroll it is meant for.
void SummaryTabView::scrollToTopic(const QString &blockId)
{
    for (const auto &row : m_notes->list().rows()) {
        if (row.item && row.item->id() == blockId) {
            // The block comes to the top eased in and out over 0.25 s.
            if (ScrollView *scroll = m_notes->list().scrollView())
                scroll->setScrollAnimationDuration(topicScrollDuration);
            m_notes->list().scrollToItem(*row.item, false, true);
            return;
        }
    }
}

} // namespace murvane::RecordingDetail
