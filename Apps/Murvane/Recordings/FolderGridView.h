// The sheet with which the user picks a folder: the user's folders as cards, a close button, and a
// background card of its own. It hands the picked folder's id to its owner and never closes itself
// after a pick.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedFolders.h"

#include <QAbstractButton>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QScrollArea;
class QToolButton;

namespace murvane {

// What the folder views need of the user's folder list: the folders, a change signal, and a
// fetch that skips itself while the list is fresh.
class FoldersViewModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<Authorized::Folder> folders() const = 0;
    virtual void fetchFolders(bool forceRefresh, std::function<void()> completion) = 0;
    // A new folder; dropped while another creation runs.
    virtual void createFolder(const QString &name, const std::optional<QString> &description,
                              std::function<void()> completion) = 0;
    virtual bool isCreatingFolder() const = 0;
    virtual void updateFolder(const QString &id, const QString &name, const QString &description) = 0;
    virtual void deleteFolder(const QString &id, bool showToast, std::function<void()> completion) = 0;

Q_SIGNALS:
    void foldersChanged();
};

namespace Recordings {

// One folder as a card: its icon, its name and how many recordings it holds.
class FolderCard : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FolderCard(Authorized::Folder folder, bool showTitle, QWidget *parent = nullptr);

    const Authorized::Folder &folder() const { return m_folder; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Authorized::Folder m_folder;
    bool m_showTitle = true;
    bool m_hovered = false;
};

class AddFolderSheet;

// The card grid of the user's folders as a picker shows it: opening a card calls `selectedFolder`
// with its id; excluded folders are never shown. A card's menu renames (through the name sheet) or
// deletes its folder; the last card creates one.
class FolderCardView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        FoldersViewModel *foldersVM = nullptr;
        bool showFolderTitle = true;
        std::function<void(const QString &)> selectedFolder;
        QSet<QString> excludedFolderIds;
    };

    explicit FolderCardView(Options options, QWidget *parent = nullptr);

    // The cards shown now, in order.
    QList<FolderCard *> cards() const;
    QAbstractButton *addFolderCard() const { return m_addCard; }
    // The name sheet on screen, if any.
    AddFolderSheet *activeSheet() const { return m_sheet; }
    void openCreateSheet();
    void openRenameSheet(const Authorized::Folder &folder);
    void deleteFolder(const Authorized::Folder &folder);
    void closeSheet();

private:
    void rebuild();
    void openSheet(std::optional<Authorized::Folder> renaming);

    Options m_options;
    QGridLayout *m_grid = nullptr;
    QAbstractButton *m_addCard = nullptr;
    AddFolderSheet *m_sheet = nullptr;
};

class FolderGridView : public QWidget
{
    Q_OBJECT
public:
    FolderGridView(FoldersViewModel *foldersModel, std::function<void(const QString &)> selectedFolder,
                   QSet<QString> excludedFolderIds, QWidget *parent = nullptr);

    // The tallest the sheet may be: the visible screen height less 160, between 360 and 680;
    // 560 without a screen.
    static int maximumHeightFor(std::optional<int> visibleScreenHeight);

    FolderCardView *cardView() const { return m_cards; }
    QAbstractButton *closeButton() const;

Q_SIGNALS:
    // The close button asks the presenting sheet to close.
    void dismissRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeCloseButton();
    void applyColors();

    FoldersViewModel *m_foldersModel = nullptr;
    QScrollArea *m_scroll = nullptr;
    FolderCardView *m_cards = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace Recordings
} // namespace murvane
