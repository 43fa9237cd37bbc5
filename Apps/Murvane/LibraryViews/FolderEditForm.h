// The small form that creates a folder or changes one's name, description and emoji. It edits
// local copies, hands a create or an update to the folders model, and reports to its host through
// `onCancel` and `onSave`; closing the sheet is the host's job. The icon popover offers 25 emoji;
// "browse" focuses a field that takes the first character typed or pasted into it (the desktop's
// emoji picker of the input method types there), since the desktop has no character palette to open.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedFolders.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace murvane {
class FoldersViewModelImpl;
class TeamsViewModel;
} // namespace murvane

namespace murvane::LibraryViews {

class FolderEditForm : public QWidget
{
    Q_OBJECT
public:
    // Edit the given folder, or (none) create one.
    using Mode = std::optional<Authorized::Folder>;

    struct Options
    {
        Mode mode;
        std::function<void()> onCancel;
        std::function<void(std::optional<Authorized::Folder>)> onSave;
        FoldersViewModelImpl *folders = nullptr;
        TeamsViewModel *teams = nullptr;
    };

    static const QStringList &folderEmojis();
    static constexpr int formWidth = 360;

    explicit FolderEditForm(Options options, QWidget *parent = nullptr);
    ~FolderEditForm() override;

    bool isCreate() const { return !m_options.mode.has_value(); }
    // Fills the values from the mode (each time the form is shown).
    void populateFromMode();
    void save();

    QString name() const;
    QString description() const;
    const QString &icon() const { return m_icon; }
    void setIcon(const QString &icon);
    const std::optional<QString> &teamId() const { return m_teamId; }
    void setTeamId(const std::optional<QString> &teamId);
    bool showIconPicker() const { return m_showIconPicker; }
    void setShowIconPicker(bool show);
    bool openSystemEmojiPicker() const { return m_openEmojiPicker; }
    // The browse button: closes the popover and, 0.2 s later, focuses the receiving field.
    void browseEmoji();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshOwnerPicker();
    void refreshSaveEnabled();
    void refreshIconPopover();
    void setOpenSystemEmojiPicker(bool open);
    void receiverTextChanged(const QString &text);

    Options m_options;
    QString m_icon;
    std::optional<QString> m_teamId;
    bool m_showIconPicker = false;
    bool m_openEmojiPicker = false;

    QLabel *m_title = nullptr;
    QToolButton *m_iconButton = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_description = nullptr;
    QLineEdit *m_receiver = nullptr;
    QWidget *m_ownerRow = nullptr;
    QComboBox *m_owner = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    QFrame *m_popover = nullptr;
    QList<QToolButton *> m_emojiButtons;
    QToolButton *m_browse = nullptr;
};

} // namespace murvane::LibraryViews
