// The transcript tab of a recording: the header (title, engine, speaker count, reanalyse, manage
// speakers, copy all), the invitee-guess card, the speaker timeline strip and one virtualised row
// per entry that follows the playback; the speaker menu of each row, the speaker alerts and the
// reanalyse and manage-speakers popovers. It derives again only when the transcript or speakers
// change, never on a player tick.
#pragma once

#include "Murvane/RecordingDetail/TranscriptTabModel.h"

#include "MurvaneAPI/Authorized/AuthorizedPrepNotes.h"
#include "MurvaneAPI/Authorized/AuthorizedRecordingIdentifiers.h"
#include "MurvaneAPI/ApiLang.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDialog;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedLayout;

namespace murvane {
class ColorDot;
class ListViewController;
class MurvanePlayerAsync;
class Popover;
class ScrollLiveStateObserver;
namespace MurvaneModelsUI {
class Recording;
}
namespace Recordings {
class Model;
}
} // namespace murvane

namespace murvane {
class TokenLabel;
}

namespace murvane::RecordingDetail {

class ChipButton;
class ReanalysisBanner;
class SpeakerTimelineStrip;
class TokenLabelHolder;

// The speaker strip: one painted segment per speaker run; a tap scrolls to the run and plays it.
class SpeakerTimelineStrip final : public QWidget
{
    Q_OBJECT
public:
    explicit SpeakerTimelineStrip(QWidget *parent = nullptr);
    void setRuns(QList<TranscriptTabModel::SpeakerRun> runs, TranscriptTabModel::Speakers speakers);
    QList<TranscriptTabModel::StripSegment> segments() const;
    std::function<void(const TranscriptTabModel::SpeakerRun &)> onTap;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<TranscriptTabModel::SpeakerRun> m_runs;
    TranscriptTabModel::Speakers m_speakers;
};

// The form that asks for a new transcription; it hands the choices over and closes.
class ReanalyseTranscriptForm final : public QWidget
{
    Q_OBJECT
public:
    struct Choice
    {
        std::optional<ApiLang> language;
        std::optional<Authorized::ReanalysisReason> reason;
        std::optional<int> expectedSpeakers;
    };
    explicit ReanalyseTranscriptForm(std::function<void(const Choice &)> submit, QWidget *parent = nullptr);
    bool isSubmitting() const { return m_isSubmitting; }
    void submit();

private:
    std::function<void(const Choice &)> m_onSubmit;
    QComboBox *m_language;
    QComboBox *m_reason;
    QComboBox *m_speakers;
    ChipButton *m_submit;
    bool m_isSubmitting = false;
};

// A name prompt (new speaker, rename, confirm an invitee): its main button is enabled only while
// the name holds more than spaces and tabs.
class SpeakerNameAlert final : public QWidget
{
    Q_OBJECT
public:
    SpeakerNameAlert(const QString &title, const QString &confirmTitle, const QString &initialName,
                     std::function<void(const QString &)> confirm, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void finish(bool confirmed);
    std::function<void(const QString &)> m_onConfirm;
    QLineEdit *m_field;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
    bool m_finished = false;
};

class TranscriptTabView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        MurvaneModelsUI::Recording *recording = nullptr;
        Recordings::Model *recordingsModel = nullptr;
        MurvanePlayerAsync *player = nullptr;
        std::function<bool()> beingRecordedNow;
    };
    explicit TranscriptTabView(Options options, QWidget *parent = nullptr);
    ~TranscriptTabView() override;

    // The scroll-to-top button comes growing from 80 % as it fades in, and goes back the same way,
    // over this long (seconds), ease-in-out.
    static constexpr double scrollToTopFadeSeconds = 0.35;
    static constexpr double scrollToTopFromScale = 0.8;

    const TranscriptTabModel::Derived &derived() const { return *m_derived; }
    const std::optional<QString> &playingEntryId() const { return m_playingEntryId; }
    bool showsEmptyState() const;
    ListViewController &list() const { return *m_list; }
    QString speakersCountText() const;

    bool isReanalysisBlocked() const;
    // Header actions.
    void copyAll();
    void openReanalyse(bool fromBanner);
    void openManageSpeakers();
    // Row and strip actions.
    void clickEntry(const QString &entryId);
    void tapStrip(const TranscriptTabModel::SpeakerRun &run);
    void seekAndPlay(double seconds);
    // The speaker menu of a row whose entry has a speaker (the caller owns it).
    QMenu *makeSpeakerMenu(const QString &entryId, QWidget *parent);
    // The menu's and the card's handlers.
    void pickInvitee(const QString &speakerId, const Authorized::InviteeNames::Candidate &candidate, const QString &via);
    void requestNewSpeaker(const QString &blockId);
    void answerInviteeGuess(bool yes);
    void renameFromManage(const TranscriptTabModel::SpeakerPtr &speaker);
    // Whether the rows are scrolled away from their top (the header's buttons give way then).
    ScrollLiveStateObserver &scrollState() const { return *m_scrollState; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rederive();
    void refreshState();
    void rebuildRows();
    void updatePlayingEntry();
    void updateInviteeCard();
    void noteGuessCardScroll();
    void trackGuessShown();
    void placeOverlays();
    void showAlert(SpeakerNameAlert *alert);
    void showPopover(QWidget *content, QWidget *anchor);
    void watchAnalysis();
    void track(const QString &info, const QString &version, const QString &feature, const QString &action) const;

    Options m_options;
    QPointer<MurvaneModelsUI::Recording> m_recording;
    QPointer<MurvanePlayerAsync> m_player;
    std::shared_ptr<const TranscriptTabModel::Derived> m_derived;
    std::optional<QString> m_playingEntryId;
    std::shared_ptr<struct TranscriptRowsState> m_rowsState;
    QList<Authorized::InviteeNames::Candidate> m_invitees;

    ReanalysisBanner *m_banner;
    QStackedLayout *m_pages;
    QWidget *m_emptyPage;
    QWidget *m_contentPage;
    ListViewController *m_list;
    QWidget *m_listHeader;
    QWidget *m_headerRow;
    QWidget *m_emptyHeaderRow;
    QWidget *m_inviteeCard;
    ColorDot *m_inviteeDot = nullptr;
    TokenLabel *m_inviteeText = nullptr;
    SpeakerTimelineStrip *m_strip;
    QWidget *m_actions;
    ScrollLiveStateObserver *m_scrollState;
    ChipButton *m_reanalyse;
    ChipButton *m_manage;
    ChipButton *m_copyAll;
    QWidget *m_scrollToTop;
    bool m_scrollToTopShown = false;
    QList<TokenLabel *> m_countLabels;
    QList<QWidget *> m_engineIndicators;

    // Alert and popover state.
    QPointer<SpeakerNameAlert> m_alert;
    std::optional<QString> m_createSpeakerBlockId;
    struct InviteeToConfirm
    {
        QString speakerId;
        QString via;
    };
    std::optional<InviteeToConfirm> m_inviteeToConfirm;
    bool m_inviteeGuessDismissed = false;
    bool m_guessShownReported = false;
    bool m_guessScrolledAway = false;
    std::shared_ptr<Popover> m_popover;
    bool m_appeared = false;
};

} // namespace murvane::RecordingDetail
