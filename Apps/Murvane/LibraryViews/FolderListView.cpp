/*
 * Shows the user's folders as tiles or a list, with search, sorting and bulk selection, and starts
 * opening, creating, editing, sharing and deleting them. A new search text, a model or view mode
 * change and entering or leaving selection lead to `refresh`, which rebuilds `m_shown` and brings
 * the bars, the page and the buttons in line with it. Painting, clicks and menus address cards by
 * index into `m_shown`; an index at or past its end means the add-folder row. Card clicks go to
 * `m_clicks`, which calls back to open or edit, or toggle the selection while selecting. Creating
 * and editing run in two separate sheets owned by the window, so this view tracks and deletes them
 * itself.
 */
#include "Murvane/LibraryViews/FolderListView.h"
#include "MurvaneUI/Views/Motion.h"

#include "Murvane/LibraryViews/FolderCard.h"
#include "Murvane/LibraryViews/FolderEditForm.h"
#include "Murvane/LibraryViews/LibraryListParts.h"
#include "Murvane/NotesList/BulkOperationController.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/ToastPresenter.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/Tiles/TileGrid.h"
#include "Murvane/UIKit/MenuItemText.h"
#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace murvane::LibraryViews {

namespace folder_list_view {

// One spelling for the title row and for both place arguments of the tracking calls, so that they
// stay in step.
const QString kFolders = QStringLiteral("folders");

} // namespace folder_list_view

using folder_list_view::kFolders;

// Builds the widgets, then connects the models, and calls `refresh` last, because `refresh` uses
// both bars, the select button, the stack and both card views without null checks. The folders
// model and the router may be null: the view then has no folders to show, or falls back to the
// list.
FolderListView::FolderListView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_clicks([this](const QString &id) {
                   // The callbacks carry an id and look the folder up when they run, so a folder
                   // that has left `m_shown` since the click is ignored. An index kept from the
                   // click could by then point at another card.
                   if (const auto folder = folderWithId(id))
                       openFolder(*folder);
               },
               [this](const QString &id) {
                   if (const auto folder = folderWithId(id))
                       editFolder(*folder, true);
               })
{
    setObjectName(QStringLiteral("folderListView"));
    m_counts = new FolderRecordingCounts(m_options.previews, this);
    m_counts->setObjectName(QStringLiteral("counts"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header: title row and search.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("folderListHeader"));
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    QHBoxLayout *titleRow = makeListTitleRow(listText(QStringLiteral("folders.title")), m_options.router, kFolders, m_header);
    titleRow->setContentsMargins(16, 16, 16, 0);
    m_sortButton = new SymbolButton(QStringLiteral("arrow.up.arrow.down"), 12, ColorToken::textMuted, m_header);
    m_sortButton->setObjectName(QStringLiteral("folderSortButton"));
    m_sortButton->setToolTip(listText(QStringLiteral("folders.sort")));
    m_sortMenu = new QMenu(m_sortButton);
    m_sortMenu->setObjectName(QStringLiteral("sortMenu"));
    m_sortButton->setMenu(m_sortMenu);
    // A plain click opens the menu; the tool button's default mode would ask for a long press. The
    // style sheet below removes the arrow that a button with a menu otherwise draws.
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    m_sortButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // Needs `m_sortMenu`, created just above, and fills it now because the model's signal only
    // announces later changes.
    rebuildSortMenu();
    titleRow->addWidget(m_sortButton);
    m_selectButton = new SymbolButton(QStringLiteral("checklist"), 13, ColorToken::textMuted, m_header);
    m_selectButton->setObjectName(QStringLiteral("folderSelectButton"));
    m_selectButton->setToolTip(listText(QStringLiteral("recording.bulk.select")));
    connect(m_selectButton, &QToolButton::clicked, this, [this] { enterSelectionMode(std::nullopt); });
    titleRow->addWidget(m_selectButton);
    m_addButton = new SymbolButton(QStringLiteral("plus"), 14, ColorToken::textMuted, m_header);
    m_addButton->setObjectName(QStringLiteral("folderAddButton"));
    m_addButton->setToolTip(listText(QStringLiteral("folders.add.new.folder")));
    connect(m_addButton, &QToolButton::clicked, this, &FolderListView::showNewFolderSheet);
    titleRow->addWidget(m_addButton);
    headerColumn->addLayout(titleRow);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 8);
    m_search = new SearchBox(listText(QStringLiteral("folders.search_placeholder")), false, m_header);
    m_search->setObjectName(QStringLiteral("folderSearchBox"));
    connect(m_search->field(), &QLineEdit::textChanged, this, &FolderListView::setSearchText);
    searchRow->addWidget(m_search);
    headerColumn->addLayout(searchRow);
    column->addWidget(m_header);

    // The bulk bar, in the header's place while selecting.
    m_bulkBar = new QWidget(this);
    m_bulkBar->setObjectName(QStringLiteral("folderBulkBar"));
    auto *bulkRow = new QHBoxLayout(m_bulkBar);
    bulkRow->setContentsMargins(16, 16, 16, 4);
    bulkRow->setSpacing(6);
    m_bulkTitle = makeListTitle(QString(), m_bulkBar);
    m_bulkTitle->setObjectName(QStringLiteral("bulkTitle"));
    bulkRow->addWidget(m_bulkTitle);
    bulkRow->addStretch(1);
    m_selectAll = new SymbolButton(QStringLiteral("checkmark.circle"), 13, ColorToken::textMuted, m_bulkBar);
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    m_selectAll->setToolTip(listText(QStringLiteral("recording.bulk.select_all")));
    connect(m_selectAll, &QToolButton::clicked, this, &FolderListView::toggleSelectAll);
    m_bulkDelete = new SymbolButton(QStringLiteral("trash"), 13, ColorToken::textMuted, m_bulkBar);
    m_bulkDelete->setObjectName(QStringLiteral("folderBulkDelete"));
    m_bulkDelete->setToolTip(listText(QStringLiteral("app.action.delete")));
    connect(m_bulkDelete, &QToolButton::clicked, this, &FolderListView::requestBulkDelete);
    m_bulkCancel = new SymbolButton(QStringLiteral("xmark"), 13, ColorToken::textMuted, m_bulkBar);
    m_bulkCancel->setToolTip(listText(QStringLiteral("app.action.cancel")));
    connect(m_bulkCancel, &QToolButton::clicked, this, &FolderListView::exitSelectionMode);
    for (SymbolButton *button : {m_selectAll, m_bulkDelete, m_bulkCancel})
        bulkRow->addWidget(button);
    m_bulkBar->hide();
    column->addWidget(m_bulkBar);

    // The content: empty state, tiles or list.
    m_stack = new QStackedWidget(this);
    auto *empty = new EmptyState(QStringLiteral("folder"), listText(QStringLiteral("folders.empty.title")),
                                 listText(QStringLiteral("folders.empty.subtitle")));
    empty->addButton(listText(QStringLiteral("folders.create")), [this] { showNewFolderSheet(); });
    m_empty = centeredEmptyState(empty, m_stack);
    m_stack->addWidget(m_empty);

    // Shared by the tile grid and the list, so a card looks the same in both. It reads the view's
    // state at paint time, which is why a change of selection or counts needs only a repaint.
    const auto paintCard = [this](QPainter *painter, const QRectF &rect, int index, bool hovered) {
        if (index >= m_shown.size()) {
            // It fades out as the checkboxes come and back in as they go.
            painter->save();
            // Multiplies the opacity already set on the painter: at a presence of 0.25 the row is
            // painted at 75% of it. The save and restore keep this from dimming whatever is
            // painted next.
            painter->setOpacity(painter->opacity() * (1 - checkboxPresence()));
            paintAddFolderRow(*painter, rect, hovered, appearanceIsDark());
            painter->restore();
            return;
        }
        const Authorized::Folder &folder = m_shown.at(index);
        paintFolderCard(*painter, rect, folder,
                        {.recordingCount = recordingCount(folder),
                         .selectionMode = m_isSelectionMode,
                         .bulkSelected = m_selectedIDs.contains(folder.id),
                         .hovered = hovered,
                         .checkboxPresence = checkboxPresence()},
                        appearanceIsDark());
    };
    const auto onClicked = [this](int index) {
        if (index >= m_shown.size()) {
            // The row can still be on screen while it fades out after selection starts, so a click
            // on it then must not open a sheet.
            if (!m_isSelectionMode)
                showNewFolderSheet();
            return;
        }
        clickFolder(m_shown.at(index).id);
    };
    const auto onMenu = [this](int index, QPoint at) {
        // The add-folder row has no folder behind it, so it gets no menu.
        if (index < m_shown.size())
            showMenuAt(m_shown.at(index), at);
    };
    m_tiles = makeCardTileGrid(paintCard, onClicked, onMenu, m_stack);
    m_stack->addWidget(m_tiles);
    // The column asks for its count and heights through callbacks. They test the index against
    // `m_shown` as the painting does, so the extra last row gets its own height.
    m_list = new LibraryCardColumn({.count = [this] { return listCount(); },
                                    .cardHeight = [this](int index, double) {
                                        return index < m_shown.size() ? folderCardHeight : addFolderRowHeight;
                                    },
                                    .paintCard = paintCard,
                                    .onClicked = [onClicked](int index, Qt::MouseButton) { onClicked(index); },
                                    .onContextMenu = onMenu},
                                   m_stack);
    m_list->setObjectName(QStringLiteral("cardList"));
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);

    if (m_options.folders) {
        connect(m_options.folders, &FoldersViewModel::foldersChanged, this, &FolderListView::refresh);
        connect(m_options.folders, &FoldersViewModelImpl::sortOptionChanged, this, &FolderListView::rebuildSortMenu);
    }
    if (m_options.router)
        connect(m_options.router, &Router::viewModeChanged, this, &FolderListView::refresh);
    // New counts change only what the cards paint, not which cards there are, so a repaint
    // replaces a full `refresh`. The viewports are updated because a scroll area paints its
    // content there, not on itself.
    connect(m_counts, &FolderRecordingCounts::changed, this, [this] {
        m_list->viewport()->update();
        m_tiles->viewport()->update();
    });
    // `update` is overloaded, so the version without arguments has to be picked by hand. The
    // background colour is resolved in `paintEvent`, so a repaint is enough to take up a new
    // palette.
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

// The sheets are children of the window, not of this view, and would otherwise stay open after it
// is gone. The guarded pointers are null if the window has already destroyed them, so nothing is
// deleted twice.
FolderListView::~FolderListView()
{
    if (m_createSheet)
        delete m_createSheet.data();
    if (m_editSheet)
        delete m_editSheet.data();
}

void FolderListView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PaletteResolver::resolve(ColorToken::bg, appearanceIsDark()));
}

// ---- State --------------------------------------------------------------------------------------

void FolderListView::setSearchText(const QString &text)
{
    // Ends the loop with the search field: `showText` below can make the field report its text
    // again, and that call finds the text equal and returns. For this `m_searchText` must be set
    // before `showText`.
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_search->showText(text);
    refresh();
}

// Keeps the model's order and returns copies, so `m_shown` stays unchanged until the next
// `refresh` whatever the model does. Without a model the result is empty.
QList<Authorized::Folder> FolderListView::filteredFolders() const
{
    const QList<Authorized::Folder> folders = m_options.folders ? m_options.folders->folders() : QList<Authorized::Folder>();
    // Filtering starts at two visible characters: "a" still shows the whole list, "ab" narrows it.
    // Counting graphemes makes an emoji built from several code units count as one.
    if (Graphemes::count(m_searchText) < 2)
        return folders;
    // Compared composed: a name typed with a separate accent mark is found by its composed spelling.
    const QString query = m_searchText.toLower().normalized(QString::NormalizationForm_C);
    QList<Authorized::Folder> result;
    for (const Authorized::Folder &folder : folders)
        if (folder.name.toLower().normalized(QString::NormalizationForm_C).contains(query))
            result.append(folder);
    return result;
}

FolderListView::Content FolderListView::content() const
{
    // Tested before the view mode, so the empty page wins in both modes. A search without matches
    // ends here too, not only an account without folders.
    if (m_shown.isEmpty())
        return Content::empty;
    if (m_options.router && m_options.router->effectiveViewMode() == NotesViewMode::tiles)
        return Content::tiles;
    return Content::list;
}

// With 5 folders the count is 6. On entering selection it stays 6 while the checkboxes fade in and
// drops to 5 once their presence reaches 1. On leaving, the flag is already false, so it is 6
// again at once and the row can fade back in.
int FolderListView::listCount() const
{
    // The add-folder row follows the cards, except while selecting (until it has faded out).
    return int(m_shown.size()) + (m_isSelectionMode && m_checkboxPresence >= 1 ? 0 : 1);
}

// Compares the sets for equality, not for containment: with a and b selected but only a shown, the
// answer is false. An empty list counts as not selected, although two empty sets would be equal.
bool FolderListView::allVisibleSelected() const
{
    if (m_shown.isEmpty())
        return false;
    QSet<QString> visible;
    for (const Authorized::Folder &folder : m_shown)
        visible.insert(folder.id);
    return m_selectedIDs == visible;
}

qint64 FolderListView::recordingCount(const Authorized::Folder &folder) const
{
    return m_counts->count(folder);
}

// Looks only through the folders now shown, so one hidden by the search is not found. The result
// is a copy and stays valid when `m_shown` is rebuilt.
std::optional<Authorized::Folder> FolderListView::folderWithId(const QString &id) const
{
    for (const Authorized::Folder &folder : m_shown)
        if (folder.id == id)
            return folder;
    return std::nullopt;
}

// Can run repeatedly without restarting a fade: the bars swap only if the wanted one is hidden,
// and the checkboxes animate only if the mode differs from `m_checkboxesShown`. A model change in
// mid-animation therefore just updates the cards.
void FolderListView::refresh()
{
    m_shown = filteredFolders();
    // Entering or leaving selection mode the bars cross-fade over 0.22 s (ease-in-out): the one that
    // comes fades in in the place of the one that goes, which fades out there as a picture.
    QWidget *bar = m_isSelectionMode ? m_bulkBar : m_header;
    QWidget *other = m_isSelectionMode ? m_header : m_bulkBar;
    if (bar->isHidden()) {
        // The picture has to be taken before the bar is hidden on the next line. The real bar then
        // leaves the layout at once and frees its place for the other one.
        QWidget *leaving = Motion::fadeOutPicture(other, this, QStringLiteral("folderBarLeaving"), selectionSeconds,
                                                  QEasingCurve::InOutQuad);
        other->hide();
        // Made fully transparent before it is shown, so that it does not flash at full strength
        // before the fade begins. If the view is not on screen, the fade below takes 0 seconds and
        // goes straight to the end.
        Motion::fade(bar, 0, 0);
        bar->show();
        Motion::fade(bar, 1, isVisible() ? selectionSeconds : 0, QEasingCurve::InOutQuad);
        if (leaving)
            leaving->raise();
    }
    if (m_isSelectionMode != m_checkboxesShown) {
        // The cards' checkboxes grow from their centres fading in, or shrink away fading out, on the
        // bars' clock; a change that turns round starts from where they are.
        m_checkboxesShown = m_isSelectionMode;
        // (The animation ends with this view.)
        const double from = m_checkboxPresence;
        // The start value is fixed here, since `m_checkboxPresence` itself changes during the run.
        // Turning back at 0.4 gives from 0.4 to 0, so halfway through the presence is 0.4 + (0 -
        // 0.4) * 0.5 = 0.2.
        const double to = m_isSelectionMode ? 1.0 : 0.0;
        Motion::animate(this, "cardCheckboxes", isVisible() ? selectionSeconds : 0, QEasingCurve::InOutQuad, [this, from, to](double v) {
            m_checkboxPresence = from + (to - from) * v;
            // Faded out, the add-folder row leaves the list.
            if (v >= 1 && to >= 1)
                m_list->reload();
            // Both views are repainted at each step because `paintCard` reads the presence for the
            // checkboxes and for the add-folder row alike.
            m_list->viewport()->update();
            m_tiles->viewport()->update();
        });
    }
    m_selectButton->setEnabled(!m_shown.isEmpty());
    QStringList ids;
    for (const Authorized::Folder &folder : m_shown)
        ids.append(folder.id);
    const Content shown = content();
    // With no cards left, a click remembered from before has nothing to act on.
    if (shown == Content::empty)
        m_clicks.reset();
    showListPage(shown, {m_stack, m_empty, m_tiles, m_list}, ids, tileHeight);
    // Comes after `m_shown` is rebuilt, because the select-all symbol depends on comparing it with
    // the selection.
    refreshBulkBar();
}

// Kept apart from `refresh` so that toggling a card can update the title and buttons alone; the
// shown folders and the page do not change then.
void FolderListView::refreshBulkBar()
{
    m_bulkTitle->setText(listText(QStringLiteral("folders.bulk.selected"), {QString::number(m_selectedIDs.size())}));
    // The symbol tells what a press will do: with everything shown selected, `toggleSelectAll`
    // clears the selection, so the cross appears.
    m_selectAll->setSymbol(allVisibleSelected() ? QStringLiteral("xmark.circle") : QStringLiteral("checkmark.circle"));
    m_selectAll->setEnabled(!m_shown.isEmpty());
    m_bulkDelete->setEnabled(!m_selectedIDs.isEmpty());
    // The cast cuts 0.95 * 255 = 242.25 down to an alpha of 242. With nothing selected no tint is
    // passed, so the red appears only when the button can be used.
    m_bulkDelete->setTint(m_selectedIDs.isEmpty() ? std::nullopt : std::optional<QColor>(QColor(255, 59, 48, int(0.95 * 255))));
}

// Starts from an empty menu, so repeated calls do not pile up entries, and ticks the model's
// current option. Without a model the tick falls on `dateCreated`.
void FolderListView::rebuildSortMenu()
{
    m_sortMenu->clear();
    const FolderSortOption current = m_options.folders ? m_options.folders->sortOption() : FolderSortOption::dateCreated;
    for (FolderSortOption option : {FolderSortOption::dateCreated, FolderSortOption::name, FolderSortOption::dateCreatedDesc}) {
        QAction *action = m_sortMenu->addAction(menuItemText(listText(folderSortOptionTitle(option))));
        action->setCheckable(true);
        action->setChecked(option == current);
        connect(action, &QAction::triggered, this, [this, option] { changeSort(option); });
    }
}

// ---- Sort, selection and bulk deletion ------------------------------------------------------------

void FolderListView::changeSort(FolderSortOption option)
{
    // The ticks are not touched here; `rebuildSortMenu` listens to the model's `sortOptionChanged`
    // and sets them from the model, so the menu shows what the model holds.
    if (m_options.folders)
        m_options.folders->setSortOption(option);
    trackListNavigation(QStringLiteral("Change Folder Sort"), QStringLiteral("3.1.0"), kFolders, kFolders,
                        QStringLiteral("select"), QStringLiteral("sort"));
}

void FolderListView::enterSelectionMode(const std::optional<QString> &preselecting)
{
    trackListNavigation(QStringLiteral("Enter Bulk Select Folders"), QStringLiteral("3.5.0"), kFolders, kFolders,
                        QStringLiteral("select"), QStringLiteral("bulk_select"));
    // Clears the click state before the mode turns, because from now on `clickFolder` toggles the
    // selection and no longer feeds `m_clicks`.
    m_clicks.reset();
    m_isSelectionMode = true;
    // Replaces the selection with this one folder. Without an id the set is left as it is, which
    // after `exitSelectionMode` means empty.
    if (preselecting)
        m_selectedIDs = {*preselecting};
    refresh();
}

void FolderListView::exitSelectionMode()
{
    // The flag and the selection both change before `refresh`, which reads them to choose the bar
    // and to fill its title and buttons.
    m_isSelectionMode = false;
    m_selectedIDs.clear();
    refresh();
}

void FolderListView::toggleSelection(const QString &id)
{
    // `remove` reports whether the id was there, so one lookup decides the direction: from a and
    // b, toggling b leaves a, while toggling c gives a, b and c.
    if (!m_selectedIDs.remove(id))
        m_selectedIDs.insert(id);
    refreshBulkBar();
    m_list->viewport()->update();
    m_tiles->viewport()->update();
}

void FolderListView::toggleSelectAll()
{
    QSet<QString> visible;
    for (const Authorized::Folder &folder : m_shown)
        visible.insert(folder.id);
    // A partial selection is completed first: with a and b shown and only a selected, one press
    // selects both and the next clears them. The set is replaced, not extended, so ids that are no
    // longer shown drop out.
    m_selectedIDs = m_selectedIDs == visible ? QSet<QString>() : visible;
    refreshBulkBar();
    m_list->viewport()->update();
    m_tiles->viewport()->update();
}

void FolderListView::requestBulkDelete()
{
    // Needs a selection to ask about, and keeps a second alert from opening over the first.
    if (m_selectedIDs.isEmpty() || m_alert)
        return;
    const QString count = QString::number(m_selectedIDs.size());
    auto *alert = new QMessageBox(QMessageBox::Warning, listText(QStringLiteral("folders.bulk.delete_selected")),
                                  listText(QStringLiteral("folders.bulk.delete_selected.permanently"), {count}),
                                  QMessageBox::NoButton, this);
    // Forces plain text, since a message box otherwise guesses the format and may treat the text
    // as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setObjectName(QStringLiteral("folderBulkDeleteAlert"));
    alert->addButton(listText(QStringLiteral("app.action.cancel")), QMessageBox::RejectRole);
    QPushButton *remove = alert->addButton(listText(QStringLiteral("app.action.delete")), QMessageBox::DestructiveRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // `open` below returns at once, so the answer arrives through this signal. Only the delete
    // button acts; cancelling just closes the alert and keeps the selection.
    connect(alert, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *button) {
        if (button == remove)
            deleteSelectedFolders();
    });
    m_alert = alert;
    alert->open();
}

void FolderListView::deleteSelectedFolders()
{
    // The ids are copied out first because `exitSelectionMode` below clears the set they come
    // from. The total is fixed here as well, for the closing message.
    const QStringList ids(m_selectedIDs.begin(), m_selectedIDs.end());
    const int total = int(ids.size());
    if (total == 0)
        return;
    exitSelectionMode();
    NotesList::BulkOperationController *bulk = m_options.bulk;
    if (!bulk)
        return;
    // The callbacks below may run after these objects are gone, so they hold guarded pointers.
    // They do not capture the view, so the run does not depend on it staying alive.
    QPointer<FoldersViewModelImpl> folders(m_options.folders);
    QPointer<NotesList::BulkOperationController> controller(bulk);
    const auto toasts = m_options.toasts;
    bulk->start(
            NotesList::BulkOperationController::Action::remove, ids,
            [folders, controller](const QString &id, std::function<void()> next) {
                // Steps the controller's progress and then asks for the next folder. It is reached
                // on both paths, also when the folders model is gone, because a step that never
                // called `next` would leave the run hanging.
                const auto done = [controller, next] {
                    if (controller)
                        controller->advance();
                    next();
                };
                if (!folders) {
                    done();
                    return;
                }
                folders->deleteFolder(id, false, done);
            },
            [controller, toasts, total] {
                if (!controller || !toasts)
                    return;
                toasts->showToast(Recordings::ToastStyle::success,
                                  listText(QStringLiteral("folders.bulk.deleted_toast"),
                                           {QString::number(controller->current()), QString::number(total)}),
                                  std::nullopt);
            });
}

// ---- Cards --------------------------------------------------------------------------------------

void FolderListView::clickFolder(const QString &id)
{
    // While selecting, a click acts at once and bypasses `m_clicks`, so a quick second click on a
    // card toggles it back and does not open the editor.
    if (m_isSelectionMode) {
        toggleSelection(id);
        return;
    }
    m_clicks.click(id);
}

void FolderListView::openFolder(const Authorized::Folder &folder)
{
    if (m_options.router)
        m_options.router->openFolder(folder.id, SidebarSection::notes, SidebarSection::folders);
    trackListNavigation(QStringLiteral("Open Folder"), QStringLiteral("3.0.0"), kFolders, kFolders, QStringLiteral("select"));
}

void FolderListView::editFolder(const Authorized::Folder &folder, bool fromDoubleClick)
{
    // The sheet is the same for both ways in; `fromDoubleClick` changes only what is tracked.
    presentSheet(folder);
    trackListNavigation(QStringLiteral("Edit Folder"), fromDoubleClick ? QStringLiteral("3.1.0") : QStringLiteral("3.0.0"),
                        kFolders, kFolders, QStringLiteral("edit"));
}

void FolderListView::shareFolder(const Authorized::Folder &folder, const Authorized::TeamSummary &team)
{
    // The team's folders are fetched again only once sharing reports back, as an earlier fetch
    // could miss the new one. The id is copied and the teams model guarded because that callback
    // can outlast this call and its `team` reference.
    if (m_options.folders) {
        QPointer<TeamsViewModel> teams(m_options.teams);
        const QString teamId = team.id;
        m_options.folders->shareFolderWithTeam(folder.id, teamId, [teams, teamId] {
            if (teams)
                teams->fetchTeamFolders(teamId, true);
        });
    }
    trackListNavigation(QStringLiteral("Share Folder With Team"), QStringLiteral("3.1.0"), kFolders, kFolders,
                        QStringLiteral("export"));
}

QMenu *FolderListView::folderContextMenu(const Authorized::Folder &folder)
{
    // No menu while selecting; `showMenuAt` passes this null on as it is.
    if (m_isSelectionMode)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("folderContextMenu"));
    // The entries capture copies of the folder or its id, since `m_shown`, where the reference
    // comes from, can be rebuilt while the menu is open.
    connect(menu->addAction(menuSymbol(QStringLiteral("pencil")),
                            menuItemText(listText(QStringLiteral("folders.edit_title")))),
            &QAction::triggered, this, [this, folder] { editFolder(folder, false); });
    connect(menu->addAction(menuSymbol(QStringLiteral("checklist")),
                            menuItemText(listText(QStringLiteral("recording.bulk.select")))),
            &QAction::triggered, this, [this, id = folder.id] { enterSelectionMode(id); });
    // Without a team the submenu would be empty, so it is left out.
    if (m_options.teams && !m_options.teams->teams().isEmpty()) {
        QMenu *share = menu->addMenu(menuSymbol(QStringLiteral("person.2")),
                                     menuItemText(listText(QStringLiteral("app.action.share_with_team"))));
        for (const Authorized::TeamSummary &team : m_options.teams->teams()) {
            // The team's name is the user's text: shown as it is.
            QAction *item = share->addAction(menuItemText(team.name));
            item->setData(team.id);
            connect(item, &QAction::triggered, this, [this, folder, team] { shareFolder(folder, team); });
        }
    }
    menu->addSeparator();
    QAction *remove = menu->addAction(menuSymbol(QStringLiteral("trash")),
                                      menuItemText(listText(QStringLiteral("app.action.delete"))));
    remove->setProperty("destructive", true);
    QPointer<FoldersViewModelImpl> folders(m_options.folders);
    // Goes straight to the model and leaves `m_shown` alone; the list is rebuilt when the model
    // signals `foldersChanged`.
    connect(remove, &QAction::triggered, this, [folders, id = folder.id] {
        if (folders)
            folders->deleteFolder(id, true);
    });
    return menu;
}

void FolderListView::showMenuAt(const Authorized::Folder &folder, QPoint globalPosition)
{
    popUpMenu(folderContextMenu(folder), globalPosition);
}

// ---- Sheets -------------------------------------------------------------------------------------

void FolderListView::showNewFolderSheet()
{
    presentSheet(std::nullopt);
}

void FolderListView::presentSheet(std::optional<Authorized::Folder> editing)
{
    const bool isEdit = editing.has_value();
    QPointer<QDialog> &slot = isEdit ? m_editSheet : m_createSheet;
    // There is one slot for creating and one for editing, so a sheet of each kind can exist. With
    // folder A being edited, asking for A again keeps the sheet and its unsaved text, while asking
    // for B closes it and goes on.
    if (slot) {
        // One sheet of a kind; editing another folder replaces the sheet.
        if (!isEdit || (m_editingFolder && m_editingFolder->id == editing->id))
            return;
        closeSheet(true);
    }
    // Set after the old sheet is closed, because `closeSheet` resets `m_editingFolder` and would
    // wipe the new value.
    if (isEdit)
        m_editingFolder = editing;
    auto *sheet = new QDialog(window());
    sheet->setObjectName(isEdit ? QStringLiteral("folderEditSheet") : QStringLiteral("folderCreateSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog takes its size from the form and follows it; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QPointer<FolderListView> self(this);
    const auto close = [self, isEdit] {
        if (self)
            self->closeSheet(isEdit);
    };
    // Saving and cancelling both just close the sheet. The saved folder is ignored here, because
    // the list takes its data from the model and not from the form.
    auto *form = new FolderEditForm({.mode = editing,
                                     .onCancel = close,
                                     .onSave = [close](std::optional<Authorized::Folder>) { close(); },
                                     .folders = m_options.folders,
                                     .teams = m_options.teams},
                                    sheet);
    layout->addWidget(form);
    // Closing the sheet by the window's own means closes it the same way.
    connect(sheet, &QDialog::finished, this, [self, isEdit, sheet] {
        if (!self)
            return;
        // Acts only if this sheet still holds its slot. One closed by `closeSheet` or replaced by
        // another has lost it, so a late `finished` cannot close its successor. The captured
        // `sheet` is only compared, not dereferenced.
        QPointer<QDialog> &current = isEdit ? self->m_editSheet : self->m_createSheet;
        if (current == sheet)
            self->closeSheet(isEdit);
    });
    slot = sheet;
    sheet->open();
}

void FolderListView::closeSheet(bool editing)
{
    QPointer<QDialog> &slot = editing ? m_editSheet : m_createSheet;
    if (editing)
        m_editingFolder.reset();
    if (QDialog *sheet = slot.data()) {
        // Emptied before hiding, so that a `finished` signal raised by the closing finds no match
        // and does not come back here. It also lets `presentSheet` fill the slot with a new sheet
        // right away.
        slot = nullptr;
        sheet->hide();
        // Deleted later, not at once: the call can come from the form's own cancel or save
        // callback, and the form, a child of the sheet, must survive until that returns.
        sheet->deleteLater();
    }
}

} // namespace murvane::LibraryViews
