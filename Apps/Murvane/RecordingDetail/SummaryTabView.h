// The summary tab of a recording: the AI notes drawn by the note renderer with the topics column,
// the action bar (regenerate, copy), and every state before or instead of the notes (processing,
// error cards, too short, no notes, reanalysis banners). It follows the recording's change signals.
#pragma once

#include "Murvane/RecordingDetail/DetailSheet.h"
#include "Murvane/RecordingDetail/SummaryBlockLists.h"
#include "Murvane/RecordingDetail/SummaryTabModel.h"

#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace murvane {
class NotificationCenter;
namespace MurvaneModelsUI {
class Recording;
}
namespace NoteRenderer {
class MainView;
}
namespace Recordings {
class Model;
}
} // namespace murvane

namespace murvane::RecordingDetail {

class ChipButton;
class InlineMarkdownView;
class ReanalysisBanner;
class SummaryTopicsRail;

class SummaryTabView : public QWidget
{
    Q_OBJECT
public:
    // Choosing a topic scrolls its block to the top over this (ease in and out).
    static constexpr double topicScrollDuration = 0.25;
    static constexpr double railRevealDuration = 0.25;
    struct Options
    {
        MurvaneModelsUI::Recording *recording = nullptr;
        Recordings::Model *recordingsModel = nullptr;
        std::function<void(double)> onPlayTranscript;
        std::function<void()> onOpenTranscript;
        std::function<void()> onOpenActions;
        // Whether the model's recording session records this recording now.
        std::function<bool()> beingRecordedNow;
        // The templates the redo form offers.
        std::function<QList<Authorized::Template>()> templates;
        // Where the tab shows the redo form as a card over the panel (none: withdraws it).
        std::function<void(QObject *publisher, std::optional<DetailSheetRequest> request)> publishSheet;
    };
    explicit SummaryTabView(Options options, QWidget *parent = nullptr);
    ~SummaryTabView() override;

    SummaryTabModel::Facts facts() const;
    std::optional<SummaryTabModel::Placeholder> placeholder() const { return m_placeholder; }
    bool showsTopicsRail() const { return m_rail->showsTopicsRail(); }
    SummaryTabModel::TopicsRailReveal &rail() { return *m_rail; }
    InlineMarkdownView *errorMessage() const { return m_errorMessage; }

    void setHighlightedBlockId(std::optional<QString> id);
    // The action bar's and the error card's actions.
    void reanalyse();
    void retry();
    void copySummary();
    // The redo form's submit: each value optional.
    void submitRedo(const std::optional<QString> &languageCode, const std::optional<QString> &summaryLength,
                    const std::optional<QString> &summaryType, const std::optional<QString> &templateId,
                    std::optional<Authorized::AIEngine> engine);
    void scrollToTopic(const QString &blockId);

    // Re-reads the recording (called on every change signal).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildErrorCard();
    void fillErrorCard();
    void fillTopics();
    void fillActions();
    void addActionLines(const QList<SummaryActionRow> &rows);
    bool actionsSectionNearView() const;
    void buildPendingActionLines();
    void placeActionBar();
    void openRedoSheet();
    void closeRedoSheet();
    // Shows or hides the topics column; a column that comes fades in over `fade` seconds.
    void applyRail(double fade = 0);
    void track(const QString &info, const QString &version, const QString &action,
               std::optional<QString> metadata = std::nullopt) const;

    Options m_options;
    QPointer<MurvaneModelsUI::Recording> m_recording;
    std::optional<SummaryTabModel::Placeholder> m_placeholder;
    SummaryTabModel::TopicsRailReveal *m_rail;
    ReanalysisBanner *m_banner;
    QWidget *m_topicsColumn;
    SummaryTopicsRail *m_topicsRail;
    QStackedLayout *m_pages;
    QWidget *m_notesPage;
    QWidget *m_processingPage;
    QWidget *m_placeholderPage;
    QWidget *m_transcriptChip = nullptr;
    QLabel *m_transcriptReady = nullptr;
    NoteRenderer::MainView *m_notes = nullptr;
    QWidget *m_notesHeader = nullptr;
    QWidget *m_actionsSection = nullptr;
    QVBoxLayout *m_actionsList = nullptr;
    QWidget *m_actionBar = nullptr;
    ChipButton *m_reanalyse = nullptr;
    ChipButton *m_copy = nullptr;
    // Error card and empty view.
    QWidget *m_errorCard = nullptr;
    QLabel *m_errorTitle = nullptr;
    InlineMarkdownView *m_errorMessage = nullptr;
    ChipButton *m_retry = nullptr;
    QWidget *m_emptyView = nullptr;
    bool m_showRedoOptions = false;
    bool m_appeared = false;
    QString m_actionsSignature;
    // The action list's lines not built yet, and the room kept for them meanwhile.
    QList<SummaryActionRow> m_pendingActionRows;
    QPointer<QWidget> m_pendingActionLines;
    bool m_actionLinesQueued = false;
};

} // namespace murvane::RecordingDetail
