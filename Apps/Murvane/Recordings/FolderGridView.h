// The sheet with which the user picks a folder: the user's folders as cards, a close button, and a
// background card of its own. It hands the picked folder's id to its owner and never closes itself
// after a pick.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedFolders.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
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
    // A new folder; dropped while another creation runs. The completion gets the folder made, or
    // none when it was not (a failure, or dropped).
    virtual void createFolder(const QString &name, const std::optional<QString> &description,
                              std::function<void(std::optional<Authorized::Folder>)> completion) = 0;
    virtual bool isCreatingFolder() const = 0;
    virtual void updateFolder(const QString &id, const QString &name, const QString &description) = 0;
    virtual void deleteFolder(const QString &id, bool showToast, std::function<void()> completion) = 0;

Q_SIGNALS:
    void foldersChanged();
};

namespace Recordings {

// One folder as a card: the folder symbol, its name, its menu (rename, delete) and its description
// in title case. A click opens it; a secondary click offers open, rename and delete.
class FolderCard : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int cardHeight = 66;

    explicit FolderCard(Authorized::Folder folder, QWidget *parent = nullptr);

    const Authorized::Folder &folder() const { return m_folder; }
    // The second line: each word's first letter upper case, its other letters lower case.
    static QString descriptionLine(const std::optional<QString> &description);
    QSize sizeHint() const override;

Q_SIGNALS:
    void renameRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Authorized::Folder m_folder;
    QToolButton *m_menuButton = nullptr;
};

class AddFolderSheet;

// The card grid of the user's folders: a header with the folder count, then cards in adaptive
// columns (244 to 480 points wide, 8 apart, 72-point rows) and last a card that creates a folder.
// Opening a card calls `selectedFolder` with its id; excluded folders are never shown. A card's
// menu renames (through the name sheet) or deletes its folder.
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

    static constexpr int minimumColumnWidth = 244;
    static constexpr int maximumColumnWidth = 480;
    static constexpr int columnSpacing = 8;
    static constexpr int rowSpacing = 8;
    static constexpr int rowHeight = 72;

    explicit FolderCardView(Options options, QWidget *parent = nullptr);

    // Columns and their width for a grid this wide.
    static std::pair<int, int> columnsFor(int width);
    // The name sheet on screen, if any.
    AddFolderSheet *activeSheet() const { return m_sheet; }
    void openCreateSheet();
    void openRenameSheet(const Authorized::Folder &folder);
    void deleteFolder(const Authorized::Folder &folder);
    void closeSheet();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    void rebuild();
    void openSheet(std::optional<Authorized::Folder> renaming);

    Options m_options;
    QLabel *m_title = nullptr;
    QWidget *m_gridArea = nullptr;
    QList<QWidget *> m_cells;
    AddFolderSheet *m_sheet = nullptr;
    // The window the sheet is presented in (it casts the sheet's shadow).
    QPointer<QWidget> m_sheetWindow;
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
