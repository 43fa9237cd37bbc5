// The top block of a recording's detail: the folder breadcrumb, the title (or the processing status)
// with in-place editing, the copy-identifier button, the star, the more menu, the metadata line, the
// tags and the audio slot.
#pragma once

#include "Murvane/RecordingDetail/DetailPanelValues.h"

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
}
namespace murvane::MurvaneModelsUI {
class Recording;
}

namespace murvane::RecordingDetail {

class AudioBar;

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
    };

    explicit DetailPanelHeader(Options options, QWidget *parent = nullptr);

    // Rebuilds the slots from the recording and the sessions.
    void refresh();

    bool isEditing() const { return m_isEditing; }
    void startEditing();
    // Return in the field: a title blank after trimming is not sent and the old one stays.
    void commitEditing();
    // Escape: editing ends, the old title stays.
    void cancelEditing();
    void toggleStarred();
    bool isAudioPreparing() const;
    AudioSlot audioSlot() const;
    bool beingRecordedNow() const;
    // The more menu's rows (their texts), as they would show now.
    QStringList moreMenuRows() const;
    QMenu *buildMoreMenu();

    QLineEdit *titleField() const { return m_titleField; }
    QLabel *titleLabel() const { return m_titleLabel; }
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
    void clearSlots();

    Options m_options;
    QPointer<MurvaneModelsUI::Recording> m_recording;
    QVBoxLayout *m_layout = nullptr;
    bool m_isEditing = false;
    QString m_editedTitle;
    QLineEdit *m_titleField = nullptr;
    QLabel *m_titleLabel = nullptr;
    AudioBar *m_audioBar = nullptr;
};

} // namespace murvane::RecordingDetail
