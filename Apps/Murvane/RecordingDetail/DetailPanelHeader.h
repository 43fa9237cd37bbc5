// The top block of a recording's detail: the folder breadcrumb, the title (or the processing status)
// with in-place editing, the debug button and popover, the star, the share, export and more menus,
// the metadata line, the tags with the add-tag card, the audio slot and, for team members, the
// visibility picker.
#pragma once

#include "Murvane/RecordingDetail/DetailHeaderItems.h"
#include "Murvane/RecordingDetail/DetailPanelValues.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAPI/Authorized/AuthorizedRecordingRequests.h"

#include <QSet>

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace murvane {
class MurvanePlayerAsync;
class Popover;
} // namespace murvane
namespace murvane::MurvaneModelsUI {
class Recording;
}

namespace murvane::RecordingDetail {

class AddTagFormState;
class AudioBar;
class DetailSheetHost;
class RecordingVisibilityControl;
namespace DetailHeaderActions {
class MenuButton;
}

class DetailPanelHeader : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        MurvaneModelsUI::Recording *recording = nullptr;
        MurvanePlayerAsync *player = nullptr;
        // Absent: the more menu has no delete row.
        std::function<void()> onDelete;
        std::function<void()> onMoveToFolder;
        // The recordings model's edits.
        std::function<void(const QString &id, const QString &title)> updateTitle;
        std::function<void(const QString &id, bool starred)> toggleStar;
        std::function<void(const QString &id, const QUrl &link, const QString &directory)> downloadAudio;
        // The sessions of the recordings model, first first.
        std::function<QList<SessionInfo>()> sessions;
        // Whether the user belongs to a team (the visibility row's place).
        std::function<bool()> belongsToTeam;
        // A folder's name; none when no loaded folder has the id.
        std::function<std::optional<QString>(const QString &folderId)> folderName;
        std::function<void(const QString &folderId)> openFolder;
        // Puts the identifier on the clipboard and confirms it.
        std::function<void(const QString &id)> copyIdentifier;
        // Where the add-tag card is published.
        DetailSheetHost *sheetHost = nullptr;
        std::function<void(const QString &id, const std::optional<QString> &addTag,
                           const std::optional<QString> &removeTag)>
                updateTags;
        // The first team's id; none without a team.
        std::function<std::optional<QString>()> firstTeamId;
        // Sends a visibility change; the completion gets the answer's level, or none after a failure.
        std::function<void(const Authorized::UpdateRecordingRequest &,
                           std::function<void(bool ok, std::optional<Authorized::RecordingVisibility>)>)>
                sendVisibility;
        Recordings::ToastPresenter *toasts = nullptr;
        std::function<ConnectionState()> connectionState;
        // Runs one export; `finished` once its work is over.
        std::function<void(const ExportOption &, std::function<void()> finished)> runExport;
        // Staff and debug builds see the backend's debug values.
        std::function<bool()> showsServerDebug;
    };
    static constexpr int maxTagLength = 15;
    // How long the processing percentage counts to a new value.
    static constexpr double percentSeconds = 0.4;

    explicit DetailPanelHeader(Options options, QWidget *parent = nullptr);

    // Rebuilds the slots from the recording and the sessions.
    void refresh();

    bool isEditing() const { return m_isEditing; }
    void startEditing();
    // Return in the field: a title blank after trimming is not sent and the old one stays.
    void commitEditing();
    void toggleStarred();
    bool isAudioPreparing() const;
    AudioSlot audioSlot() const;
    bool beingRecordedNow() const;
    // The more menu's rows (their texts), as they would show now.
    QStringList moreMenuRows() const;
    // The more menu's rows; `close` closes the popover that shows them.
    QWidget *buildMoreMenu(std::function<void()> close);
    void toggleMoreMenu();
    bool isMoreMenuShown() const;
    // The popover of the debug button: client rows, the server's values for staff, the copy button.
    QWidget *buildDebugPopover();
    void toggleDebugPopover();
    bool isDebugPopoverShown() const;

    // The more menu's rows.
    void startTitleEditing();
    void requestMoveToFolder();
    void toggleStarFromMenu();

    // Share and export (the menus' entries and what they run).
    QList<DetailHeaderActions::Item> shareItems();
    QList<ExportOption> exportOptions() const;
    QList<DetailHeaderActions::Item> exportItems(bool connected);
    void performExport(const ExportOption &option);
    void copyWebLink();
    void emailSummary();
    void copyContent();
    void shareRecording();
    // The desktop's stand-in for a share sheet: mail the link, copy the link.
    QMenu *buildShareViaMenu();

    // Tags.
    AddTagFormState *tagForm() const { return m_tagForm; }
    void showAddTag();
    void submitTag();
    void cancelTagEntry();
    void removeTag(const QString &tag);

    // Visibility.
    Authorized::RecordingVisibility currentVisibility() const { return m_currentVisibility; }
    void updateVisibility(Authorized::RecordingVisibility visibility);
    RecordingVisibilityControl *visibilityControl() const { return m_visibility; }

    AudioBar *audioBar() const { return m_audioBar; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildBreadcrumb();
    QWidget *buildTitleRow();
    QWidget *buildMetadataLine();
    QWidget *buildTagRow();
    QWidget *buildAudioSlot();
    QWidget *buildVisibilityRow();
    void clearSlots();
    void publishAddTag();
    void track(const QString &info, const QString &version, const QString &feature, const QString &action,
               const QVariantMap &extra);
    void showToast(Recordings::ToastStyle style, const QString &title, const std::optional<QString> &message);

    Options m_options;
    QPointer<MurvaneModelsUI::Recording> m_recording;
    QVBoxLayout *m_layout = nullptr;
    // The processing percentage as it is shown (between two values while it counts).
    std::optional<double> m_shownPercent;
    bool m_isEditing = false;
    QString m_editedTitle;
    QLineEdit *m_titleField = nullptr;
    QLabel *m_titleLabel = nullptr;
    AudioBar *m_audioBar = nullptr;
    QWidget *m_moreButton = nullptr;
    QWidget *m_debugButton = nullptr;
    RecordingVisibilityControl *m_visibility = nullptr;
    AddTagFormState *m_tagForm;
    bool m_showAddTag = false;
    Authorized::RecordingVisibility m_currentVisibility = Authorized::RecordingVisibility::private_;
    // A visibility change sent and not answered yet: its number, so an older answer is not applied.
    int m_visibilityChange = 0;
    QSet<QString> m_runningExports;
    std::shared_ptr<Popover> m_morePopover;
    std::shared_ptr<Popover> m_debugPopover;
};

} // namespace murvane::RecordingDetail
