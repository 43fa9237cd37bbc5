/*
 * Shows a team's shared recordings, folders and templates as searchable lists of rows. One frame
 * holds the title, the search field and a content area, and subclasses supply the item count, the
 * searched text, the fetch and the row for an index. Signals from the teams model and the router,
 * and typing in the search field, all end in scheduleRebuild, which queues one rebuild that
 * replaces the whole content area. Coming on screen starts a fetch for the first team. Row
 * handlers hold their own copy of the item and pass actions to the view models.
 */
#include "Murvane/LibraryViews/TeamListViews.h"

#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/LibraryViews/BoxListParts.h"
#include "Murvane/LibraryViews/OwnerBadge.h"
#include "Murvane/LibraryViews/TemplateEditorTexts.h"
#include "Murvane/LibraryViews/TemplateEditorWidgets.h"
#include "Murvane/LibraryViews/TemplatePanelState.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/UIKit/MenuItemText.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace murvane::LibraryViews {

namespace team_list_views {

QString teamText(const char *key)
{
    return editorText(QString::fromUtf8(key));
}

QString menuText(const char *key)
{
    return menuItemText(teamText(key));
}

// The palette colour is painted into the pixmap, so an icon keeps the colour it was made with. The
// row menus build theirs anew at each opening and so pick up the current palette.
QIcon menuIcon(const char *symbol, ColorToken token = ColorToken::text)
{
    return QIcon(QPixmap::fromImage(Symbols::image(QString::fromUtf8(symbol), 16, paletteColor(token))));
}

// A team row: the whole rectangle is the hit area; a secondary click asks for the menu when there is one.
class TeamRow : public MenuBoxButton
{
public:
    TeamRow(BoxStyle style, std::function<void(QPoint)> onMenu, QWidget *parent = nullptr)
        : MenuBoxButton(style, std::move(onMenu), parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The box goes first because the bar is drawn on top of it, and its painting is over
        // before a second painter opens on the same widget.
        BoxButton::paintEvent(event);
        if (m_accentBar) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // The clip follows the row's rounded corners. Without it the 2 pixel bar at the left
            // edge would stick out of them at the top and bottom.
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), style().radius, style().radius);
            painter.setClipPath(clip);
            painter.fillRect(QRectF(0, 0, 2, height()), withOpacity(teamViolet(), 0.4));
        }
    }

public:
    bool m_accentBar = true;
};

void trackFolderEvent(const char *info, analytics::UserAction action, std::optional<QString> metadata = std::nullopt)
{
    AnalyticsEvent::appNavigation({.meta = {QString::fromUtf8(info), Version(3, 1, 0)},
                                   .placement = analytics::Placement::folders,
                                   .tab = analytics::AppTab::folders,
                                   .action = action,
                                   .metadata = std::move(metadata)})
            .track();
}

void trackTemplateEvent(const char *info, analytics::UserAction action)
{
    AnalyticsEvent::appTemplate({.meta = {QString::fromUtf8(info), Version(3, 1, 0)},
                                 .placement = analytics::Placement::templates,
                                 .action = action})
            .track();
}

QString engineTitle(Authorized::AIEngine engine)
{
    return TemplatePanelState::engineName(engine);
}

// The first team in the model's list counts as the current one. Without a model or without teams
// there is no id, and the callers then skip their fetch.
std::optional<QString> currentTeamId(const TeamsViewModel *teams)
{
    if (!teams || teams->teams().isEmpty())
        return std::nullopt;
    return teams->teams().first().id;
}

} // namespace team_list_views

using namespace team_list_views;

// The search narrows the list only from two characters on. They are counted as graphemes, so one
// emoji made of several code units is still one character and filters nothing. Spaces count too,
// as nothing is trimmed.
bool teamSearchMatches(const QString &text, const QString &searchText)
{
    if (Graphemes::count(searchText) < 2)
        return true;
    return text.contains(searchText, Qt::CaseInsensitive);
}

QString teamDurationText(double seconds)
{
    // Not a number or negative reads as nothing recorded; a huge value is held at the largest the
    // conversion can take, instead of the undefined result of converting it.
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("0m");
    // Half the range is used because the largest qint64 has no exact double and would round up to
    // a value just out of range. Half of it rounds to 2^62, which converts back without overflow.
    const double limit = double(std::numeric_limits<qint64>::max() / 2);
    const qint64 whole = qint64(std::min(seconds, limit));
    const qint64 minutes = whole / 60;
    // Fractions of seconds and of minutes are dropped, not rounded: 59.9 gives "0m", 3599 gives
    // "59m", 3600 gives "1h 0m" and 5400 gives "1h 30m". Hours are not split into days.
    if (whole > 3599)
        return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + u'm';
    return QString::number(minutes) + u'm';
}

// Turns the raw value into a title by raising the first letter of each part between underscores,
// so "some_kind" would read "Some Kind". The rest of a part keeps its case, and the check skips
// the empty parts that doubled underscores leave.
QString kindBadgeText(Authorized::TemplateKind kind)
{
    QStringList words = rawValue(kind).split(u'_');
    for (QString &word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1);
    }
    return words.join(u' ');
}

// MARK: Frame

TeamListFrame::TeamListFrame(Texts texts, TeamsViewModel *teams, Router *router, QWidget *parent)
    : QWidget(parent)
    , m_teams(teams)
    , m_router(router)
    , m_texts(std::move(texts))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 16, 16, 12);
    titleRow->addWidget(textLabel(editorText(m_texts.titleKey), 20, QFont::Bold, ColorToken::text, this));
    titleRow->addStretch();
    column->addLayout(titleRow);

    auto *searchBox = new Box({.fill = Paint::of(ColorToken::surfaceSecondary), .stroke = Paint::of(ColorToken::borderSubtle), .radius = 8},
                              this);
    searchBox->setFixedHeight(32);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->setSpacing(6);
    searchRow->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 13, ColorToken::textTertiary, searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("teamListSearch"));
    m_search->setFrame(false);
    m_search->setFont(editorFont(12, QFont::Normal));
    m_search->setPlaceholderText(editorText(m_texts.placeholderKey));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchRow->addWidget(m_search, 1);
    auto *searchWrap = new QHBoxLayout;
    searchWrap->setContentsMargins(16, 0, 16, 10);
    searchWrap->addWidget(searchBox);
    column->addLayout(searchWrap);
    // Only this inner layout changes on a rebuild. The title and the search field stay outside it,
    // so the field keeps its text, cursor and focus while the rows below it are replaced.
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_contentLayout, 1);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchText = text;
        scheduleRebuild();
    });
    if (m_teams) {
        // The rows hand the member list to their owner badges when they are made, so a change of
        // members needs new rows even when the items are the same.
        connect(m_teams, &TeamsViewModel::membersChanged, this, &TeamListFrame::scheduleRebuild);
        connect(m_teams, &TeamsViewModel::teamsChanged, this, &TeamListFrame::scheduleRebuild);
    }
    // Queued rather than called directly: rebuild uses functions that the subclasses override, and
    // while this constructor runs the subclass part does not exist yet. By the time the event loop
    // delivers the call, the whole object is built.
    scheduleRebuild();
}

void TeamListFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Coming on screen, not a minimised window being restored.
    if (event->spontaneous())
        return;
    // Runs each time the list is shown, not just the first time. The subclass decides what to ask
    // for, and without a team nothing is asked.
    if (const std::optional<QString> team = currentTeamId(m_teams))
        fetch(*team);
}

// Folds several changes in one turn of the event loop into a single rebuild. The delay also means
// that a row whose click changes the selection is not replaced while its own click handler is
// still running.
void TeamListFrame::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // With this view as the context object, a call still in the queue is dropped if the view is
    // destroyed first.
    QMetaObject::invokeMethod(this, [this] { refreshNow(); }, Qt::QueuedConnection);
}

void TeamListFrame::refreshNow()
{
    // Cleared before the work starts, so that a change signalled during the rebuild queues another
    // pass instead of being lost.
    m_rebuildPending = false;
    rebuild();
}

// Builds the content from scratch as one of three states: loading, empty or rows. The old widgets
// are never updated in place, so anything a row shows must be read from the models in makeRow.
void TeamListFrame::rebuild()
{
    // Read first, since m_scroll is pointed at a new scroll area further down.
    const int offset = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    if (m_content) {
        // deleteLater frees the old content only when control is back in the event loop. Hiding it
        // now keeps it from taking up room beside its replacement until then.
        m_content->hide();
        m_content->deleteLater();
    }
    // These pointers lead to rows inside the content that is about to be deleted, so they must not
    // outlive this step.
    m_rows.clear();
    // Holds indexes into the model's full list, not positions on screen. With items 0 to 3 and
    // matches at 1 and 3 it is {1, 3}, and makeRow is called with 1 and 3.
    QList<int> shown;
    for (int i = 0; i < itemCount(); ++i) {
        if (teamSearchMatches(searchedText(i), m_searchText))
            shown.append(i);
    }
    // The loading state is only for a list with nothing in it, so fetching again leaves the
    // present rows in place. The count is taken before the search: when items exist but none
    // match, the empty state shows even during a fetch.
    m_showsLoading = isLoading() && itemCount() == 0;
    m_showsEmpty = !m_showsLoading && shown.isEmpty();
    if (m_showsLoading) {
        auto *holder = new QWidget(this);
        holder->setObjectName(QStringLiteral("teamListLoading"));
        auto *centre = new QVBoxLayout(holder);
        auto *indicator = new QProgressBar(holder);
        // An equal minimum and maximum of 0 makes the bar a busy indicator without a percentage.
        indicator->setRange(0, 0);
        indicator->setTextVisible(false);
        indicator->setFixedWidth(120);
        centre->addWidget(indicator, 0, Qt::AlignCenter);
        m_content = holder;
    } else if (m_showsEmpty) {
        m_content = makeCentredEmptyState({.symbol = m_texts.emptySymbol,
                                           .title = editorText(m_texts.emptyTitleKey),
                                           .subtitle = editorText(m_texts.emptySubtitleKey),
                                           .objectName = QStringLiteral("teamListEmpty"),
                                           .spacing = 8,
                                           .margins = QMargins(40, 40, 40, 40)},
                                          this);
    } else {
        m_scroll = makeRowsScrollArea(this);
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("teamListRows"));
        auto *rowsColumn = new QVBoxLayout(body);
        rowsColumn->setContentsMargins(16, 0, 16, 8);
        rowsColumn->setSpacing(m_texts.rowSpacing);
        for (const int index : shown) {
            QWidget *row = makeRow(index);
            rowsColumn->addWidget(row);
            m_rows.append(row);
        }
        // Takes up the height left over, so a few rows stay at the top instead of spreading over
        // the page.
        rowsColumn->addStretch();
        m_scroll->setWidget(body);
        m_content = m_scroll;
    }
    m_contentLayout->addWidget(m_content);
    m_content->show();
    // The loading and empty branches do not assign m_scroll, so being set is not enough: the
    // comparison tells whether the content just built is the scroll area.
    if (m_scroll && m_content == m_scroll)
        m_scroll->verticalScrollBar()->setValue(offset);
}

// MARK: Team notes

TeamRecordingListView::TeamRecordingListView(TeamsViewModel *teams, Router *router, QWidget *parent)
    : TeamListFrame({.titleKey = QStringLiteral("app.sidebar.tab.team_notes"),
                     .placeholderKey = QStringLiteral("app.search.team_notes"),
                     .emptySymbol = QStringLiteral("doc.text"),
                     .emptyTitleKey = QStringLiteral("app.team.no_recordings.title"),
                     .emptySubtitleKey = QStringLiteral("app.team.no_recordings.subtitle"),
                     .rowSpacing = 0},
                    teams, router, parent)
{
    setObjectName(QStringLiteral("teamRecordingList"));
    if (m_teams) {
        connect(m_teams, &TeamsViewModel::teamRecordingsChanged, this, &TeamListFrame::scheduleRebuild);
        connect(m_teams, &TeamsViewModel::isLoadingRecordingsChanged, this, &TeamListFrame::scheduleRebuild);
    }
    // makeRow sets the selected fill once, when the row is built, so moving the selection takes a
    // rebuild.
    if (m_router)
        connect(m_router, &Router::selectedRecordingIdChanged, this, &TeamListFrame::scheduleRebuild);
}

// Gives 0 without a model. The frame asks for texts and rows only at indexes below this count,
// which is why searchedText and makeRow can use m_teams without a check of their own.
int TeamRecordingListView::itemCount() const
{
    return m_teams ? int(m_teams->teamRecordings().size()) : 0;
}

bool TeamRecordingListView::isLoading() const
{
    return m_teams && m_teams->isLoadingRecordings();
}

// A recording without a title is searched as an empty text. It therefore disappears once the
// search has two characters, even if they match the "untitled" label on its row.
QString TeamRecordingListView::searchedText(int index) const
{
    return m_teams->teamRecordings().at(index).title.value_or(QString());
}

void TeamRecordingListView::fetch(const QString &teamId)
{
    if (m_teams)
        m_teams->fetchTeamRecordings(teamId, false);
}

// Builds one row from a copy of the recording. The click handler keeps a copy as well, so it does
// not depend on the index still meaning the same item after the model's list has changed.
QWidget *TeamRecordingListView::makeRow(int index)
{
    const Authorized::RecordingPreview recording = m_teams->teamRecordings().at(index);
    const bool selected = m_router && m_router->selectedRecordingId() == recording.id;
    // The empty second argument means that recording rows have no menu. No parent is given either:
    // the rows layout gives the row its parent when the frame adds it.
    auto *row = new TeamRow({.fill = selected ? Paint::of(ColorToken::surfaceSelected) : Paint{}, .radius = 8}, {});
    row->setObjectName(QStringLiteral("teamRecordingRow"));
    row->setAccessibleName(recording.title.value_or(teamText("app.recording.untitled")));
    row->row()->setSpacing(0);
    auto *texts = new QWidget(row);
    // The texts lie on top of the button. Letting the mouse through them makes a click on the
    // title or the preview count as a click on the row.
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(14, 10, 12, 10);
    column->setSpacing(4);
    auto *title = textLabel(recording.title.value_or(teamText("app.recording.untitled")), 13, QFont::Medium, ColorToken::text, texts);
    // With an ignored width hint a long title cannot force the row to be wider than the list.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(title);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(6);
    // The time is converted to local time before the date is taken, so a recording made near
    // midnight shows the user's own day.
    meta->addWidget(textLabel(QLocale().toString(recording.time.toLocalTime().date(), QLocale::ShortFormat), 11, QFont::Normal,
                              ColorToken::textTertiary, texts));
    auto *duration = textLabel(teamDurationText(recording.duration), 11, QFont::Normal, ColorToken::textTertiary, texts);
    duration->setObjectName(QStringLiteral("teamRecordingDuration"));
    meta->addWidget(duration);
    meta->addStretch();
    column->addLayout(meta);
    if (recording.preview && !recording.preview->isEmpty()) {
        auto *preview = textLabel(*recording.preview, 11, QFont::Normal, ColorToken::textMuted, texts);
        preview->setObjectName(QStringLiteral("teamRecordingPreview"));
        limitToTwoLines(preview);
        column->addWidget(preview);
    }
    row->row()->addWidget(texts, 1);
    auto *badge = new OwnerBadge(recording.owner, m_teams->members(), row);
    row->row()->addWidget(badge);
    row->row()->addSpacing(12);
    connect(row, &QAbstractButton::clicked, this, [this, recording] { select(recording); });
    return row;
}

// The router changes the selection, and its signal then brings the rebuild that highlights the
// row. The event is tracked with or without a router.
void TeamRecordingListView::select(const Authorized::RecordingPreview &recording)
{
    if (m_router)
        m_router->selectRecording(recording.id, false);
    QVariantMap properties{{QStringLiteral("meta.info"), QStringLiteral("Select Team Recording")},
                           {QStringLiteral("meta.introduced_in"), analytics::introducedInText(Version(3, 1, 0))},
                           {QStringLiteral("screen"), QStringLiteral("recordings")},
                           {QStringLiteral("placement"), QStringLiteral("recordings")},
                           {QStringLiteral("action"), QStringLiteral("select")},
                           {QStringLiteral("recording_id"), recording.id}};
    AnalyticsEvent(QStringLiteral("app_recording"), analytics::withMicrophoneName(properties), nullptr).track();
}

// MARK: Team folders

TeamFolderListView::TeamFolderListView(TeamsViewModel *teams, FoldersViewModelImpl *folders, Router *router, QWidget *parent)
    : TeamListFrame({.titleKey = QStringLiteral("app.sidebar.tab.team_folders"),
                     .placeholderKey = QStringLiteral("app.search.team_folders"),
                     .emptySymbol = QStringLiteral("folder"),
                     .emptyTitleKey = QStringLiteral("app.team.no_folders.title"),
                     .emptySubtitleKey = QStringLiteral("app.team.no_folders.subtitle"),
                     .rowSpacing = 4},
                    teams, router, parent)
    , m_folders(folders)
{
    setObjectName(QStringLiteral("teamFolderList"));
    // Unlike the other two lists, this one does not listen to the router's selection, because
    // folder rows have no selected look.
    if (m_teams) {
        connect(m_teams, &TeamsViewModel::teamFoldersChanged, this, &TeamListFrame::scheduleRebuild);
        connect(m_teams, &TeamsViewModel::isLoadingFoldersChanged, this, &TeamListFrame::scheduleRebuild);
    }
}

int TeamFolderListView::itemCount() const
{
    return m_teams ? int(m_teams->teamFolders().size()) : 0;
}

bool TeamFolderListView::isLoading() const
{
    return m_teams && m_teams->isLoadingFolders();
}

QString TeamFolderListView::searchedText(int index) const
{
    return m_teams->teamFolders().at(index).name;
}

void TeamFolderListView::fetch(const QString &teamId)
{
    if (m_teams)
        m_teams->fetchTeamFolders(teamId, false);
}

QWidget *TeamFolderListView::makeRow(int index)
{
    const Authorized::Folder folder = m_teams->teamFolders().at(index);
    // Whether the user may edit the item depends on its owner. If not, onMenu stays empty and the
    // row offers no menu.
    const bool manageable = m_teams->canEditItem(folder.owner);
    std::function<void(QPoint)> onMenu;
    if (manageable) {
        onMenu = [this, folder](QPoint global) {
            // popup returns at once, so the menu has to outlive this handler: it is made on the
            // heap and deletes itself on closing. Its parent is the list and not the row, so a
            // rebuild that removes the row leaves an open menu alone.
            auto *menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            connect(menu->addAction(menuIcon("pencil"), menuText("folders.edit_title")), &QAction::triggered, this,
                    [this, folder] { edit(folder); });
            connect(menu->addAction(menuIcon("person"), menuText("app.action.move_to_personal")), &QAction::triggered, this,
                    [this, folder] { moveToPersonal(folder); });
            menu->addSeparator();
            connect(menu->addAction(menuIcon("trash", ColorToken::danger), menuText("app.action.delete")), &QAction::triggered, this,
                    [this, folder] { remove(folder); });
            menu->popup(global);
        };
    }
    auto *row = new TeamRow({.fill = Paint::of(ColorToken::surfaceSecondary, 0.5), .stroke = Paint::of(ColorToken::borderSubtle), .radius = 12},
                            onMenu);
    row->setObjectName(QStringLiteral("teamFolderRow"));
    row->setProperty("hasMenu", manageable);
    row->setAccessibleName(folder.name);
    row->row()->setContentsMargins(14, 14, 14, 14);
    row->row()->setSpacing(12);
    auto *icon = new Box({.fill = Paint::of(ColorToken::surfaceSecondary), .radius = 8}, row);
    icon->setFixedSize(36, 36);
    auto *iconLayout = new QHBoxLayout(icon);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    // The fallback is for an absent icon only; an icon stored as an empty text gives a blank tile.
    auto *emoji = new QLabel(folder.icon.value_or(QString::fromUtf8("\xF0\x9F\x93\x81")), icon);
    emoji->setObjectName(QStringLiteral("teamFolderIcon"));
    // By default a label guesses from its text whether it is rich text. Plain text shows the
    // folder's icon string literally, whatever it contains.
    emoji->setTextFormat(Qt::PlainText);
    emoji->setFont(editorFont(18, QFont::Normal));
    emoji->setAlignment(Qt::AlignCenter);
    iconLayout->addWidget(emoji);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->row()->addWidget(icon);
    auto *names = new QWidget(row);
    names->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(names);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(textLabel(folder.name, 13, QFont::Medium, ColorToken::text, names));
    if (folder.description && !folder.description->isEmpty()) {
        auto *description = textLabel(*folder.description, 11, QFont::Normal, ColorToken::textTertiary, names);
        description->setObjectName(QStringLiteral("teamFolderDescription"));
        description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(description);
    }
    row->row()->addWidget(names, 1);
    row->row()->addWidget(new OwnerBadge(folder.owner, m_teams->members(), row));
    // An unknown count is shown as 0, not left out.
    auto *count = textLabel(QLocale().toString(folder.recordingCount.value_or(0)), 11, QFont::Normal, ColorToken::textTertiary, row);
    count->setObjectName(QStringLiteral("teamFolderCount"));
    row->row()->addWidget(count);
    connect(row, &QAbstractButton::clicked, this, [this, folder] { open(folder); });
    return row;
}

void TeamFolderListView::open(const Authorized::Folder &folder)
{
    if (m_router)
        m_router->openFolder(folder.id, SidebarSection::teamNotes, SidebarSection::teamFolders);
    trackFolderEvent("Open Team Folder", analytics::UserAction::select);
}

// Fills the form before opening the sheet, because showSheet takes the fields' first texts from
// these members. m_editingFolder marks an edit as under way and tells saveEdit which folder it is
// for.
void TeamFolderListView::edit(const Authorized::Folder &folder)
{
    m_editingFolder = folder;
    folderFormName = folder.name;
    folderFormDescription = folder.description.value_or(QString());
    trackFolderEvent("Edit Team Folder", analytics::UserAction::edit);
    showSheet();
}

// Opens the edit form without blocking. The outcome arrives later through the buttons' signals, so
// nothing after the call may assume that the edit is finished.
void TeamFolderListView::showSheet()
{
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("teamFolderEditSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(360);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(textLabel(teamText("folders.edit_title"), 16, QFont::DemiBold, ColorToken::text, sheet));
    // The colours are written into the style text when the field is made, with their alpha kept by
    // the ARGB form. They stay as they are for as long as the sheet is open.
    const auto field = [sheet](const QString &text, const char *placeholder) {
        auto *edit = new QLineEdit(text, sheet);
        edit->setPlaceholderText(teamText(placeholder));
        edit->setFont(editorFont(13, QFont::Normal));
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 10px; }")
                                    .arg(paletteColor(ColorToken::surfaceSecondary).name(QColor::HexArgb),
                                         paletteColor(ColorToken::borderSubtle).name(QColor::HexArgb)));
        return edit;
    };
    QLineEdit *name = field(folderFormName, "folders.folder.name");
    name->setObjectName(QStringLiteral("teamFolderNameField"));
    QLineEdit *description = field(folderFormDescription, "folders.new.folder.desc");
    description->setObjectName(QStringLiteral("teamFolderDescriptionField"));
    // Each keystroke is copied to the view's form members. saveEdit reads only those and needs no
    // pointer to the fields.
    connect(name, &QLineEdit::textChanged, this, [this](const QString &text) { folderFormName = text; });
    connect(description, &QLineEdit::textChanged, this, [this](const QString &text) { folderFormDescription = text; });
    column->addWidget(name);
    column->addWidget(description);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *cancel = new QPushButton(teamText("app.action.cancel"), sheet);
    auto *save = new QPushButton(teamText("folders.save_changes"), sheet);
    save->setObjectName(QStringLiteral("teamFolderSaveButton"));
    // A button in a dialog is auto-default unless told otherwise, and Return in a text field would
    // then press it. With this off for both buttons, saving or cancelling takes a deliberate
    // press.
    save->setDefault(false);
    save->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(save, 1);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &TeamFolderListView::cancelEdit);
    connect(save, &QPushButton::clicked, this, &TeamFolderListView::saveEdit);
    // The user's own dismissal closes it like Cancel.
    connect(sheet, &QDialog::rejected, this, [this] { m_editingFolder.reset(); });
    m_sheet = sheet;
    sheet->open();
}

void TeamFolderListView::cancelEdit()
{
    // Closing the sheet also emits rejected, whose handler resets the folder again. The second
    // reset does nothing.
    m_editingFolder.reset();
    if (m_sheet)
        m_sheet->close();
}

// Sends the edited values and closes the sheet without waiting for the answer. The list is fetched
// again only if the update reports success.
void TeamFolderListView::saveEdit()
{
    // With an empty name the sheet stays open and nothing is sent. Once a save has gone through,
    // the folder is reset, so a second press ends here too.
    if (!m_editingFolder || folderFormName.isEmpty())
        return;
    // Copied now because the folder is reset below. The team's id is also taken at this point, so
    // the later fetch is for the team that was current when the user saved.
    const QString id = m_editingFolder->id;
    const std::optional<QString> team = currentTeamId(m_teams);
    if (m_folders) {
        // An emptied description is sent as "" so that it is cleared (absent would mean unchanged),
        // and the team's list is asked for again once the backend has the new values.
        QPointer<TeamsViewModel> teams(m_teams);
        // The callback captures a guarded pointer to the teams model and not this view, so it
        // still works when the list is gone and does nothing when the model is.
        m_folders->updateFolder(id, folderFormName, folderFormDescription, std::nullopt, [teams, team](bool success) {
            if (success && teams && team)
                teams->fetchTeamFolders(*team, true);
        });
    }
    m_editingFolder.reset();
    if (m_sheet)
        m_sheet->close();
}

// The folder leaves the team's list only in the callback, in contrast to remove, which takes it
// out straight away. The id is copied into the callback because the reference may be gone by then.
void TeamFolderListView::moveToPersonal(const Authorized::Folder &folder)
{
    if (m_folders) {
        QPointer<TeamsViewModel> teams(m_teams);
        m_folders->unshareFolderFromTeam(folder.id, [teams, id = folder.id] {
            if (teams)
                teams->removeTeamFolder(id);
        });
    }
    trackFolderEvent("Move To Personal", analytics::UserAction::export_, QStringLiteral("move_to_personal"));
}

// Takes the folder out of the team's list right after asking for the deletion, without waiting for
// a result.
void TeamFolderListView::remove(const Authorized::Folder &folder)
{
    if (m_folders)
        m_folders->deleteFolder(folder.id, true);
    if (m_teams)
        m_teams->removeTeamFolder(folder.id);
}

// MARK: Team templates

TeamTemplateListView::TeamTemplateListView(TeamsViewModel *teams, TemplatesViewModel *templates, Router *router, QWidget *parent)
    : TeamListFrame({.titleKey = QStringLiteral("app.sidebar.tab.team_templates"),
                     .placeholderKey = QStringLiteral("app.search.team_templates"),
                     .emptySymbol = QStringLiteral("doc.on.clipboard"),
                     .emptyTitleKey = QStringLiteral("app.team.no_templates.title"),
                     .emptySubtitleKey = QStringLiteral("app.team.no_templates.subtitle"),
                     .rowSpacing = 4},
                    teams, router, parent)
    , m_templates(templates)
{
    setObjectName(QStringLiteral("teamTemplateList"));
    if (m_teams) {
        connect(m_teams, &TeamsViewModel::teamTemplatesChanged, this, &TeamListFrame::scheduleRebuild);
        connect(m_teams, &TeamsViewModel::isLoadingTemplatesChanged, this, &TeamListFrame::scheduleRebuild);
    }
    if (m_router)
        connect(m_router, &Router::selectedTemplateIdChanged, this, &TeamListFrame::scheduleRebuild);
}

int TeamTemplateListView::itemCount() const
{
    return m_teams ? int(m_teams->teamTemplates().size()) : 0;
}

bool TeamTemplateListView::isLoading() const
{
    return m_teams && m_teams->isLoadingTemplates();
}

// Only the name is searched, not the kind, its description or the engine that the row also shows.
QString TeamTemplateListView::searchedText(int index) const
{
    return m_teams->teamTemplates().at(index).name;
}

void TeamTemplateListView::fetch(const QString &teamId)
{
    if (m_teams)
        m_teams->fetchTeamTemplates(teamId, false);
}

QWidget *TeamTemplateListView::makeRow(int index)
{
    const Authorized::Template item = m_teams->teamTemplates().at(index);
    // A template may have no id. Such a row is never drawn as selected, and its click and menu
    // actions return without doing anything.
    const bool selected = m_router && item.id && m_router->selectedTemplateId() == *item.id;
    const bool manageable = m_teams->canEditItem(item.owner);
    std::function<void(QPoint)> onMenu;
    if (manageable) {
        onMenu = [this, item](QPoint global) {
            auto *menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            connect(menu->addAction(menuIcon("pencil"), menuText("app.action.edit")), &QAction::triggered, this,
                    [this, item] { edit(item); });
            connect(menu->addAction(menuIcon("person"), menuText("app.action.move_to_personal")), &QAction::triggered, this,
                    [this, item] { moveToPersonal(item); });
            menu->addSeparator();
            connect(menu->addAction(menuIcon("trash", ColorToken::danger), menuText("app.action.delete")), &QAction::triggered, this,
                    [this, item] { remove(item); });
            menu->popup(global);
        };
    }
    // Selection changes both fill and outline: the selected fill with a violet line at 0.3
    // opacity, in place of the half-transparent surface with the subtle border.
    auto *row = new TeamRow({.fill = selected ? Paint::of(ColorToken::surfaceSelected) : Paint::of(ColorToken::surfaceSecondary, 0.5),
                             .stroke = selected ? Paint::color(teamViolet(), 0.3) : Paint::of(ColorToken::borderSubtle),
                             .radius = 12},
                            onMenu);
    row->setObjectName(QStringLiteral("teamTemplateRow"));
    row->setProperty("hasMenu", manageable);
    row->setAccessibleName(item.name);
    row->row()->setContentsMargins(14, 14, 14, 14);
    auto *content = new QWidget(row);
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    auto *name = textLabel(item.name, 13, QFont::Medium, ColorToken::text, content);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(name, 1);
    auto *badge = new Box({.fill = Paint::color(teamViolet(), 0.12), .radius = 4}, content);
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(6, 2, 6, 2);
    auto *badgeText = fixedColorLabel(kindBadgeText(item.kind), 9, QFont::Bold, teamViolet(), badge);
    badgeText->setObjectName(QStringLiteral("teamTemplateKind"));
    badgeRow->addWidget(badgeText);
    header->addWidget(badge);
    column->addLayout(header);
    auto *description = textLabel(kindDescription(item.kind), 11, QFont::Normal, ColorToken::textTertiary, content);
    limitToTwoLines(description);
    column->addWidget(description);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    if (item.engine) {
        auto *engine = textLabel(engineTitle(*item.engine), 10, QFont::Normal, ColorToken::textTertiary, content);
        engine->setObjectName(QStringLiteral("teamTemplateEngine"));
        footer->addWidget(engine);
    }
    // An absent count and a count of 0 are treated alike: the label appears from the first use on.
    if (item.used && *item.used >= 1) {
        auto *used = textLabel(editorText(QStringLiteral("template.used_count"), {QString::number(*item.used)}), 10, QFont::Normal,
                               ColorToken::textTertiary, content);
        used->setObjectName(QStringLiteral("teamTemplateUsed"));
        footer->addWidget(used);
    }
    footer->addStretch();
    footer->addWidget(new OwnerBadge(item.owner, m_teams->members(), content));
    column->addLayout(footer);
    row->row()->addWidget(content, 1);
    connect(row, &QAbstractButton::clicked, this, [this, item] { select(item); });
    return row;
}

void TeamTemplateListView::select(const Authorized::Template &item)
{
    if (!item.id)
        return;
    if (m_router)
        m_router->selectTemplate(*item.id);
    trackTemplateEvent("Select Team Template", analytics::UserAction::select);
}

// Leads to the same place as a click, by selecting the template in the router. Only the tracked
// event differs.
void TeamTemplateListView::edit(const Authorized::Template &item)
{
    if (!item.id)
        return;
    if (m_router)
        m_router->selectTemplate(*item.id);
    trackTemplateEvent("Edit Team Template", analytics::UserAction::edit);
}

// As with folders, the template leaves the team's list when the callback runs, and the guarded
// pointer covers a teams model that is gone by then. The event is tracked at once, before the
// outcome is known.
void TeamTemplateListView::moveToPersonal(const Authorized::Template &item)
{
    if (!item.id)
        return;
    if (m_templates) {
        QPointer<TeamsViewModel> teams(m_teams);
        m_templates->unshareTemplateFromTeam(*item.id, [teams, id = *item.id] {
            if (teams)
                teams->removeTeamTemplate(id);
        });
    }
    trackTemplateEvent("Move Template To Personal", analytics::UserAction::export_);
}

// The id is checked first since both models need it. The row's template is then dropped from the
// team's list without waiting for the deletion to finish.
void TeamTemplateListView::remove(const Authorized::Template &item)
{
    if (!item.id)
        return;
    if (m_templates)
        m_templates->deleteTemplate(*item.id);
    if (m_teams)
        m_teams->removeTeamTemplate(*item.id);
    trackTemplateEvent("Delete Team Template", analytics::UserAction::delete_);
}

// Makes the list for one of the three team sections, owned by the given parent. Callers must be
// ready for null, which is the answer without a graph and for any other section.
QWidget *makeTeamSectionList(SidebarSection section, AuthorizedViewModel *graph, Router *router, QWidget *parent)
{
    if (!graph)
        return nullptr;
    switch (section) {
    case SidebarSection::teamNotes: return new TeamRecordingListView(graph->teamsViewModel(), router, parent);
    case SidebarSection::teamFolders:
        return new TeamFolderListView(graph->teamsViewModel(), graph->foldersViewModel(), router, parent);
    case SidebarSection::teamTemplates:
        return new TeamTemplateListView(graph->teamsViewModel(), graph->templatesViewModel(), router, parent);
    default: return nullptr;
    }
}

} // namespace murvane::LibraryViews
