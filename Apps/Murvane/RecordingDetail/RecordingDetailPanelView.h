// The detail of one recording in the detail column: a loading state, an error with a retry, or the
// loaded detail (processing strip, header, tab bar and the selected tab's place with the chat dock
// over its corner). It owns the recording's audio player, the delete confirmation, the folder picker
// and the cards shown over the whole panel.
#pragma once

#include "Murvane/RecordingDetail/DetailPanelValues.h"

#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace murvane {
class FoldersViewModel;
class PreferencesStore;
class MurvanePlayerAsync;
class Router;
class TeamsViewModel;
namespace Profile {
class Model;
}
namespace Recordings {
class Model;
}
} // namespace murvane

namespace murvane::RecordingDetail {

class AIChatDock;
class DetailConnections;
class DetailPanelHeader;
class DetailPanelTabBar;
class DetailSheetHost;
class DetailSheetOverlay;
class RecordingDetailLoader;

class RecordingDetailPanelView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString recordingId;
        Recordings::Model *recordingsModel = nullptr;
        Router *router = nullptr;
        TeamsViewModel *teams = nullptr;
        FoldersViewModel *folders = nullptr;
        // The shared player's stand-in for tests (borrowed); the panel makes its own otherwise.
        MurvanePlayerAsync *player = nullptr;
        // Puts the identifier on the clipboard and confirms with a toast.
        std::function<void(const QString &)> copyIdentifier;
        // The account's integration connectors (the export menu); borrowed.
        DetailConnections *connections = nullptr;
        // Where the Craft token and the Obsidian vault are read (the standard preferences when none).
        PreferencesStore *preferences = nullptr;
        // Opens the integrations settings at a tool that is not set up (an export to it).
        std::function<void(Authorized::IntegrationProvider)> openConnectionsSettings;
        // The signed-in profile: its connectors and its connect flow back the export menu (the
        // shell makes `connections` from it when none is given).
        Profile::Model *profile = nullptr;
        // The summary templates the redo form offers.
        std::function<QList<Authorized::Template>()> templates;
        // The Slack post picker of the export menu.
        std::function<void()> postToSlack;
        std::function<bool()> showsServerDebug;
        // The area the open chat dock may grow over (the detail column with its banners); the
        // loaded page when none. The closed dock and a dock under a card stay in the page.
        QPointer<QWidget> chatDockRoom;
    };
    enum class State { loading, error, loaded };
    // The least height of the selected tab's place when the column is short: below it the header,
    // the tab bar and the tab scroll together.
    static constexpr int leastTabHeight = 200;

    explicit RecordingDetailPanelView(Options options, QWidget *parent = nullptr);
    ~RecordingDetailPanelView() override;

    const QString &recordingId() const { return m_options.recordingId; }
    const Options &options() const { return m_options; }
    State state() const;
    RecordingDetailLoader *loader() const { return m_loader; }
    MurvanePlayerAsync *player() const { return m_player; }
    DetailPanelTabBar *tabBar() const { return m_tabBar; }
    QWidget *tabContent() const { return m_tabContent; }
    // What scrolls the header, the tab bar and the tab together.
    DetailPanelTab selectedTab() const { return m_selectedTab; }
    const std::optional<QString> &actionsHighlightBlockId() const { return m_actionsHighlightBlockId; }
    // The action items' highlight request, handed over once.
    std::optional<QString> takeActionsHighlightBlockId() { return std::exchange(m_actionsHighlightBlockId, std::nullopt); }
    // The strip's percent while it shows; none otherwise.
    std::optional<int> progressStripPercent() const;

    // The summary's "play from here": nothing before the player is ready; otherwise seek, then play
    // when paused.
    void playTranscript(double seconds);
    // Cards over the whole panel, and the composer heights of the tab views.
    DetailSheetHost *sheetHost() const { return m_sheetHost; }
    void confirmDelete();
    void moveToFolder(const QString &folderId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void showLoaded();
    std::optional<QUrl> playableAudioURL() const;
    void updatePlayerSource();
    void updateProgressStrip();
    void consumePendingTabs(bool includingActions);
    void askDelete();
    void showFolderPicker();
    // Whether the focus is in the notes composer inside the page.
    bool isTypingANote() const;
    void placeChatDock();
    // Where the dock lies: over the room while open (and no card shows), else in the page.
    QWidget *chatDockHost() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    Options m_options;
    RecordingDetailLoader *m_loader;
    std::unique_ptr<MurvanePlayerAsync> m_ownPlayer;
    MurvanePlayerAsync *m_player;
    QStackedLayout *m_stack;
    QWidget *m_loadingPage;
    QWidget *m_errorPage;
    QWidget *m_loadedPage;
    QPushButton *m_retry;
    QWidget *m_strip = nullptr;
    QScrollArea *m_pageScroll = nullptr;
    // The page is scrolled to its end (and scrolls at all): it stays there as the tab grows.
    bool m_pageAtEnd = false;
    QVBoxLayout *m_pageLayout = nullptr;
    DetailPanelHeader *m_header = nullptr;
    DetailPanelTabBar *m_tabBar = nullptr;
    QWidget *m_tabContent = nullptr;
    QPointer<QWidget> m_deleteConfirmation;
    QPointer<QWidget> m_folderPicker;
    DetailPanelTab m_selectedTab = DetailPanelTab::summary;
    std::optional<QString> m_actionsHighlightBlockId;
    QPointer<QObject> m_shownRecording;
    std::optional<Authorized::MurvaneRecording::AudioInfo> m_audioInfo;
    bool m_loadedShown = false;
    DetailSheetHost *m_sheetHost = nullptr;
    // The composer height the dock keeps clear of now, on its way to the host's.
    double m_shownComposerHeight = 0;
    DetailSheetOverlay *m_sheetOverlay = nullptr;
    // In the page, or over the room while open: gone with either.
    QPointer<AIChatDock> m_chatDock;
};

} // namespace murvane::RecordingDetail
