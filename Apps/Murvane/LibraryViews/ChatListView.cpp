/*
 * Shows a searchable list of conversations as rows, tiles or a timeline, and passes clicks on to
 * the router and the model. Typed text and the signals of both go through scheduleRebuild(), which
 * queues one rebuild(); that takes a new snapshot into m_shown and replaces the whole content
 * widget. Tiles and timeline rows are painted by paintChatCard() from m_shown by index, while list
 * mode gets one widget per chat from buildRow(). In list mode the last row coming into view asks
 * the model for more chats. Model and router may each be null: without a model the empty state
 * shows, without a router the view stays in list mode.
 */
#include "Murvane/LibraryViews/ChatListView.h"
#include "Murvane/LibraryViews/LibraryListParts.h"

#include "Murvane/Chat/ChatHistoryViewModel.h"
#include "Murvane/GlobalChat/GlobalChatViewModel.h"
#include "Murvane/LibraryViews/BoxListParts.h"
#include "Murvane/LibraryViews/TemplateEditorTexts.h"
#include "Murvane/LibraryViews/TemplateEditorWidgets.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/Tiles/NotesViewModeCycleButton.h"
#include "Murvane/Tiles/TileGrid.h"
#include "Murvane/Tiles/TimelineRail.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSet>
#include <QTextLayout>
#include <QVBoxLayout>

#include <utility>

namespace murvane::LibraryViews {

namespace chat_list_view {

// Sends one chat event at once; the callers differ only in the info text and the action. The text
// is read as UTF-8.
void trackChat(const char *info, analytics::UserAction action)
{
    AnalyticsEvent::appChat({.meta = {QString::fromUtf8(info), Version(3, 0, 0)},
                             .placement = analytics::Placement::chat,
                             .action = action})
            .track();
}

// The names end up in analytics metadata such as "chat.tiles", so they are fixed words and not
// translated. A value outside the enum gives an empty string.
QString modeName(NotesViewMode mode)
{
    switch (mode) {
    case NotesViewMode::list: return QStringLiteral("list");
    case NotesViewMode::tiles: return QStringLiteral("tiles");
    case NotesViewMode::timeline: return QStringLiteral("timeline");
    }
    return {};
}

QString titleOf(const Authorized::ChatPreviewResponse &chat)
{
    // Only an absent title gets the placeholder; a title that is present but empty is returned as
    // it is.
    return chat.title ? *chat.title : editorText(QStringLiteral("chat.untitled_chat"));
}

// The last message as a line of plain text: the answer's Markdown marks (bold, italics, code,
// headings) would show as they stand.
QString plainPreview(const QString &message)
{
    QString text = message;
    // Both expressions are static, so they are compiled once and not for each row. Pairs of
    // asterisks or underscores and single backticks go; a lone asterisk or underscore stays.
    static const QRegularExpression emphasis(QStringLiteral(R"(\*\*|__|`)"));
    // Without the multiline option ^ matches only the start of the whole text, so later headings
    // are found by the newline before them.
    static const QRegularExpression headings(QStringLiteral(R"((^|\n)#{1,6}\s+)"));
    text.remove(emphasis);
    // Putting the captured newline back keeps the words apart: "Buy\n## Plan" becomes "Buy\nPlan"
    // and then "Buy Plan", not "BuyPlan". This has to come before simplified(), which turns the
    // newlines into spaces and would leave later heading marks unrecognised.
    text.replace(headings, QStringLiteral("\\1"));
    return text.simplified();
}

QDateTime updatedDate(const Authorized::ChatPreviewResponse &chat)
{
    // The stored value counts milliseconds since the epoch; the date is made in UTC.
    return QDateTime::fromMSecsSinceEpoch(qint64(chat.updated), Qt::UTC);
}

// Draws one conversation into a tile or a timeline row.
void paintChatCard(QPainter &painter, const QRectF &rect, const Authorized::ChatPreviewResponse &chat, bool selected)
{
    paintBox(painter, rect,
             {.fill = selected ? Paint::of(ColorToken::accent, 0.12) : Paint::of(ColorToken::surface),
              .stroke = selected ? Paint::of(ColorToken::accent, 0.4) : Paint::of(ColorToken::border),
              .radius = 8});
    const QRectF inner = rect.adjusted(12, 12, -12, -12);
    painter.setFont(editorFont(10, QFont::Medium));
    const QString time = abbreviatedRelativeTime(updatedDate(chat), Clock::shared().now());
    // The time is measured first because the title gets what is left of the line. The metrics
    // follow the painter's current font, so each measurement has to come after its setFont().
    const double timeWidth = painter.fontMetrics().horizontalAdvance(time);
    painter.setPen(paletteColor(ColorToken::textTertiary));
    painter.drawText(QRectF(inner.right() - timeWidth, inner.top(), timeWidth, 16), Qt::AlignRight | Qt::AlignVCenter, time);
    painter.setFont(editorFont(13, QFont::DemiBold));
    painter.setPen(paletteColor(ColorToken::text));
    const QRectF titleRect(inner.left(), inner.top(), inner.width() - timeWidth - 8, 16);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(titleOf(chat), Qt::ElideRight, int(titleRect.width())));
    double y = inner.top() + 20;
    if (chat.lastMessage && !chat.lastMessage->isEmpty()) {
        painter.setFont(editorFont(11, QFont::Normal));
        painter.setPen(paletteColor(ColorToken::textTertiary));
        painter.drawText(QRectF(inner.left(), y, inner.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(*chat.lastMessage, Qt::ElideRight, int(inner.width())));
        // Only a message moves the bottom line down; without one the scope and the count move up
        // into its place.
        y += 18;
    }
    double x = inner.left();
    const QString scope = chatScopeLabel(chat.scope);
    if (!scope.isEmpty()) {
        painter.setFont(editorFont(9, QFont::Bold));
        // The 12 extra pixels leave 6 on each side of the centred text.
        const double width = painter.fontMetrics().horizontalAdvance(scope) + 12;
        const QRectF chip(x, y, width, 16);
        paintBox(painter, chip, {.fill = Paint::of(ColorToken::accent, 0.1), .radius = 4});
        painter.setPen(paletteColor(ColorToken::accent));
        painter.drawText(chip, Qt::AlignCenter, scope);
        // The count starts 6 pixels after the chip, or at the left edge when the chat has no
        // scope.
        x += width + 6;
    }
    painter.setFont(editorFont(10, QFont::Medium));
    painter.setPen(paletteColor(ColorToken::textTertiary));
    painter.drawText(QRectF(x, y, inner.right() - x, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     editorText(QStringLiteral("chat.messages_count"), {QString::number(chat.messageCount)}));
}

} // namespace chat_list_view

using namespace chat_list_view;

// Joins two sources: the chats at hand whose title or last message contains the text, in their own
// order, followed by the search results that are not among them yet. Results are taken without a
// text check of their own, so a chat can appear although neither its title nor its preview
// contains the query.
QList<Authorized::ChatPreviewResponse> filteredChats(const QList<Authorized::ChatPreviewResponse> &chats,
                                                     const std::optional<QList<Authorized::ChatPreviewResponse>> &searchResults,
                                                     const QString &searchText)
{
    // Counts characters as the user sees them, not UTF-16 units, so one emoji is still one. Below
    // two, the search results are ignored as well. rowAppeared() uses the same limit and has to
    // change with it.
    if (Graphemes::count(searchText) < 2)
        return chats;
    const QString query = searchText.toLower();
    QList<Authorized::ChatPreviewResponse> result;
    QSet<QString> seen;
    for (const Authorized::ChatPreviewResponse &chat : chats) {
        const bool matches = (chat.title && chat.title->toLower().contains(query))
                             || (chat.lastMessage && chat.lastMessage->toLower().contains(query));
        if (matches) {
            result.append(chat);
            seen.insert(chat.id);
        }
    }
    // An absent result list and an empty one give the same outcome: the local matches alone.
    if (!searchResults)
        return result;
    for (const Authorized::ChatPreviewResponse &chat : *searchResults) {
        if (seen.contains(chat.id))
            continue;
        // Recording the id here also drops repeats within the search results themselves.
        seen.insert(chat.id);
        result.append(chat);
    }
    return result;
}

// No entity gives an empty string, which callers take as "draw no chip"; one gives its type, such
// as "Folder"; three give "3 items", whatever their types.
QString chatScopeLabel(const Authorized::ChatScope &scope)
{
    if (scope.entities.isEmpty())
        return {};
    if (scope.entities.size() > 1)
        return QString::number(scope.entities.size()) + QStringLiteral(" items");
    QString name;
    switch (scope.entities.first().type) {
    case Authorized::ChatScopeType::recording: name = QStringLiteral("recording"); break;
    case Authorized::ChatScopeType::folder: name = QStringLiteral("folder"); break;
    case Authorized::ChatScopeType::tag: name = QStringLiteral("tag"); break;
    case Authorized::ChatScopeType::recap: name = QStringLiteral("recap"); break;
    case Authorized::ChatScopeType::template_: name = QStringLiteral("template"); break;
    }
    // Writes to the first character, so each type in the switch must set a name that is not empty.
    name[0] = name[0].toUpper();
    return name;
}

// Uses the largest unit that fits and rounds down. A date 90000 seconds back gives 90000 / 86400 =
// 1, so "1 day ago"; 13 days back gives "1 wk. ago". Months count as 30 days and years as 365, so
// 364 days back still reads "12 mo. ago".
QString abbreviatedRelativeTime(const QDateTime &date, const QDateTime &now)
{
    // Negative for a date in the past, positive for one in the future.
    const qint64 seconds = now.secsTo(date);
    const qint64 magnitude = std::llabs(seconds);
    struct Unit
    {
        qint64 seconds;
        const char *singular;
        const char *plural;
    };
    // The order matters: the loop stops at the first unit that fits, so larger units must stand
    // before smaller ones.
    static const Unit units[] = {{365 * 86400, "yr.", "yr."}, {30 * 86400, "mo.", "mo."}, {7 * 86400, "wk.", "wk."},
                                 {86400, "day", "days"},        {3600, "hr.", "hr."},     {60, "min.", "min."}};
    QString amount;
    for (const Unit &unit : units) {
        if (magnitude >= unit.seconds) {
            const qint64 count = magnitude / unit.seconds;
            amount = QString::number(count) + u' ' + QString::fromUtf8(count == 1 ? unit.singular : unit.plural);
            break;
        }
    }
    // Reached only below 60 seconds, since a minute is the smallest unit in the table.
    if (amount.isEmpty())
        amount = QString::number(magnitude) + QStringLiteral(" sec.");
    // Zero counts as past, so a chat updated this second reads "0 sec. ago" and not "in 0 sec.".
    return seconds < 0 || magnitude == 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

// Model and router are read from m_options because the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so m_options has to be declared
// before both.
ChatListView::ChatListView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_model(m_options.historyModel)
    , m_router(m_options.router)
{
    setObjectName(QStringLiteral("chatList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 16, 16, 0);
    titleRow->addWidget(textLabel(editorText(QStringLiteral("chat.list_title")), 18, QFont::Medium, ColorToken::text, header));
    // Without a router there is no view mode to switch, so the button is left out.
    if (m_router) {
        titleRow->addWidget(new Tiles::NotesViewModeCycleButton(
                m_router,
                [](NotesViewMode mode) {
                    AnalyticsEvent::appNavigation({.meta = {QStringLiteral("Switch View Mode"), Version(3, 5, 0)},
                                                   .placement = analytics::Placement::chat,
                                                   .action = analytics::UserAction::select,
                                                   .metadata = QStringLiteral("chat.") + modeName(mode)})
                            .track();
                },
                header));
    }
    titleRow->addStretch();
    auto *newChat = new BoxButton({}, header);
    newChat->setObjectName(QStringLiteral("chatListNewButton"));
    newChat->setAccessibleName(editorText(QStringLiteral("chat.new")));
    newChat->row()->addWidget(symbolLabel(QStringLiteral("plus"), 14, ColorToken::textMuted, newChat));
    connect(newChat, &QAbstractButton::clicked, this, &ChatListView::startNewChat);
    titleRow->addWidget(newChat);
    headerColumn->addLayout(titleRow);

    auto *searchBox = new Box({.fill = Paint::of(ColorToken::surfaceSecondary), .radius = 8}, header);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 8, 8, 8);
    searchRow->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 12, ColorToken::textTertiary, searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("chatListSearch"));
    m_search->setFrame(false);
    m_search->setFont(editorFont(13, QFont::Normal));
    m_search->setPlaceholderText(editorText(QStringLiteral("chat.search_placeholder")));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchRow->addWidget(m_search, 1);
    m_searchIndicator = new LoadingView(QString(), std::nullopt, paletteColor(ColorToken::text, 0.75), searchBox);
    m_searchIndicator->setFixedSize(12, 12);
    m_searchIndicator->setVisible(false);
    searchRow->addWidget(m_searchIndicator);
    auto *searchWrap = new QHBoxLayout;
    searchWrap->setContentsMargins(16, 0, 16, 8);
    searchWrap->addWidget(searchBox);
    headerColumn->addLayout(searchWrap);
    column->addWidget(header);

    // Holds the one widget that rebuild() swaps; the header above it stays, so the search field
    // keeps its focus and text while the list changes.
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_contentLayout, 1);

    // Each edit is passed to the model, even an empty or one-character text. The rebuild does not
    // wait for an answer: local matches can show first, and results join them when
    // searchResultsChanged arrives.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchText = text;
        if (m_model)
            m_model->search(text);
        scheduleRebuild();
    });
    if (m_model) {
        connect(m_model, &ChatHistoryViewModel::chatsChanged, this, &ChatListView::scheduleRebuild);
        connect(m_model, &ChatHistoryViewModel::isLoadingChanged, this, &ChatListView::scheduleRebuild);
        connect(m_model, &ChatHistoryViewModel::searchResultsChanged, this, &ChatListView::scheduleRebuild);
        connect(m_model, &ChatHistoryViewModel::isSearchingChanged, this, &ChatListView::scheduleRebuild);
    }
    if (m_router) {
        connect(m_router, &Router::selectedChatIdChanged, this, &ChatListView::scheduleRebuild);
        connect(m_router, &Router::viewModeChanged, this, &ChatListView::scheduleRebuild);
    }
    // The first build runs directly, so the view has content before it is shown.
    rebuild();
}

void ChatListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the list comes on screen; a load already running marks a reload instead. A window
    // restored from the dock or the task bar shows the list again without it coming anew: its
    // pages and scroll position stay.
    if (m_model && !event->spontaneous())
        m_model->loadChats();
}

// Worked out anew on each call, from the model's present state and the typed text. m_shown is the
// copy of it that the visible widgets rely on.
QList<Authorized::ChatPreviewResponse> ChatListView::shownChats() const
{
    return m_model ? filteredChats(m_model->chats(), m_model->searchResults(), m_searchText)
                   : QList<Authorized::ChatPreviewResponse>();
}

// Several changes in one go lead to a single rebuild, as the flag lets only the first one queue
// it. Queuing also matters for clicks: select() changes the router's selection, and a direct
// rebuild would replace the clicked row while its signal is still being handled.
void ChatListView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // With this as the context object, the queued call is dropped if the view is destroyed first.
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void ChatListView::rebuild()
{
    // Cleared before the work starts, so a change reported during the build queues another one.
    m_rebuildPending = false;
    m_searchIndicator->setVisible(m_model && m_model->isSearching());
    // Read before the old content goes, so that a rebuilt list can return to the same position.
    const int offset = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    const bool wasEmpty = std::exchange(m_showsEmpty, false);
    // The empty state fades out as it is replaced (rebuilt as it is, it stays).
    QPointer<QWidget> emptyLeaving;
    if (m_content) {
        // Together with the shownChats() test below, this foretells which branch comes next: the
        // empty state fades out only if the loading indicator or some chats will replace it.
        // m_shown cannot be asked here, as it still holds the previous snapshot.
        const bool loadingFirst = m_model && m_model->isLoading() && m_model->chats().isEmpty();
        if (wasEmpty && (loadingFirst || !shownChats().isEmpty()))
            emptyLeaving = fadeOutEmptyState(m_content);
        // Deletion waits for the event loop, so the old widget is hidden now to keep it from
        // showing beside the new one.
        m_content->hide();
        m_content->deleteLater();
    }
    m_rows.clear();
    // The tile and timeline callbacks look up their index in this list, so it has to be replaced
    // together with the widget.
    m_shown = shownChats();
    const bool loading = m_model && m_model->isLoading();
    // Looks at the model's chats, not the filtered ones: a search without matches during a load
    // shows the empty state, not the large loading indicator.
    const bool empty = !m_model || m_model->chats().isEmpty();
    if (loading && empty) {
        auto *holder = new QWidget(this);
        auto *centre = new QVBoxLayout(holder);
        auto *indicator = new LoadingView(QString(), std::nullopt, paletteColor(ColorToken::text, 0.75), holder);
        indicator->setFixedSize(32, 32);
        centre->addWidget(indicator, 0, Qt::AlignCenter);
        m_content = holder;
    } else if (m_shown.isEmpty()) {
        m_content = makeCentredEmptyState({.symbol = QStringLiteral("bubble.left.and.bubble.right"),
                                           .title = editorText(QStringLiteral("chat.no_conversations")),
                                           .subtitle = editorText(QStringLiteral("chat.empty.subtitle")),
                                           .objectName = QStringLiteral("chatListEmpty")},
                                          this);
        // Rebuilt on every change: it fades in only when it takes the place of something else.
        m_showsEmpty = true;
        if (!wasEmpty)
            fadeInEmptyState(m_content);
    } else {
        const NotesViewMode mode = m_router ? m_router->effectiveViewMode() : NotesViewMode::list;
        const std::optional<QString> selected = m_router ? m_router->selectedChatId() : std::nullopt;
        if (mode == NotesViewMode::tiles) {
            // The callbacks read m_shown and the selected id when they run, not when the grid is
            // built. Each checks its index against the list's size first.
            auto *grid = new Tiles::TileGrid(
                    {.paintTile =
                             [this](QPainter *p, const QRectF &rect, int, int index, const Tiles::TileGrid::TileState &) {
                                 if (index < m_shown.size())
                                     paintChatCard(*p, rect, m_shown[index],
                                                   m_router && m_router->selectedChatId() == m_shown[index].id);
                             },
                     .onTileClicked =
                             [this](int, int index, QPoint, Qt::MouseButton button) {
                                 // Other buttons do not open a chat; the context menu has its own
                                 // callback.
                                 if (index < m_shown.size() && button == Qt::LeftButton)
                                     select(m_shown[index]);
                             },
                     .onTileContextMenu =
                             [this](int, int index, QPoint global) {
                                 if (index < m_shown.size())
                                     showMenu(m_shown[index], global);
                             }},
                    this);
            // All chats form a single group with an empty title, so the index within the group is
            // also the index in m_shown.
            Tiles::TileGridEngine::Group group{QString(), {}};
            for (const auto &chat : m_shown)
                group.ids.append(chat.id);
            grid->setInputs({.groups = {group}, .cardHeight = 88.0});
            m_content = grid;
        } else if (mode == NotesViewMode::timeline) {
            // A row is 82 high with a last message and 64 without, the 18 pixels of difference
            // being the step paintChatCard() takes for the message line.
            auto *rail = new Tiles::TimelineRail(
                    {.newestFirst = true,
                     .restsOnToday = false,
                     .rowHeight = [this](int index, double) { return index < m_shown.size() && m_shown[index].lastMessage
                                                                                      && !m_shown[index].lastMessage->isEmpty()
                                                                              ? 82.0
                                                                              : 64.0; },
                     .paintRow =
                             [this](QPainter *p, const QRectF &rect, int index, bool) {
                                 if (index < m_shown.size())
                                     paintChatCard(*p, rect, m_shown[index],
                                                   m_router && m_router->selectedChatId() == m_shown[index].id);
                             },
                     .onRowClicked =
                             [this](int index, QPoint) {
                                 if (index < m_shown.size())
                                     select(m_shown[index]);
                             },
                     .onRowContextMenu =
                             [this](int index, QPoint global) {
                                 if (index < m_shown.size())
                                     showMenu(m_shown[index], global);
                             }},
                    this);
            QList<Tiles::TimelineRail::Item> items;
            // Items are added in the order of m_shown, which lets the row index serve as an index
            // into it.
            for (const auto &chat : m_shown)
                items.append({chat.id, updatedDate(chat)});
            rail->setItems(std::move(items), {});
            m_content = rail;
        } else {
            m_scroll = makeRowsScrollArea(this);
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("chatListRows"));
            auto *rowsColumn = new QVBoxLayout(body);
            rowsColumn->setContentsMargins(16, 0, 16, 0);
            rowsColumn->setSpacing(2);
            for (const auto &chat : m_shown) {
                QWidget *row = buildRow(chat, false);
                // checkVisibleRows() reads the id back from this property.
                row->setProperty("chatId", chat.id);
                rowsColumn->addWidget(row);
                m_rows.append(row);
            }
            // With chats already there, a running load shows as a small indicator below the rows
            // instead of replacing them.
            if (loading && !empty) {
                auto *footer = new LoadingView(QString(), std::nullopt, paletteColor(ColorToken::text, 0.75), body);
                footer->setFixedSize(20, 20);
                auto *footerRow = new QHBoxLayout;
                footerRow->setContentsMargins(0, 12, 0, 12);
                footerRow->addWidget(footer, 0, Qt::AlignCenter);
                rowsColumn->addLayout(footerRow);
            }
            // The scroll area stretches the body to its own height, so this takes up the spare
            // space and keeps a few rows at the top.
            rowsColumn->addStretch();
            m_scroll->setWidget(body);
            connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatListView::checkVisibleRows);
            m_content = m_scroll;
            Q_UNUSED(selected);
        }
    }
    m_contentLayout->addWidget(m_content);
    m_content->show();
    // The leaving empty state has to lie above the new content, or its fade would be hidden.
    if (emptyLeaving)
        emptyLeaving->raise();
    // m_scroll can be left from an earlier list build, so the comparison makes sure it is the
    // content now shown.
    if (m_scroll && m_content == m_scroll) {
        // The scroll bar clamps a value to its range, so the body needs its size before the old
        // offset can be set again.
        m_scroll->widget()->adjustSize();
        m_scroll->verticalScrollBar()->setValue(offset);
        // Queued so that the rows have their geometry. A list shorter than the viewport never
        // scrolls and so never sends valueChanged; this call is what lets it ask for more.
        QMetaObject::invokeMethod(this, [this] { checkVisibleRows(); }, Qt::QueuedConnection);
    }
}

// Returns a row without a parent; adding it to the rows' layout gives it one. Its handlers hold
// their own copy of the chat, so they do not depend on m_shown.
QWidget *ChatListView::buildRow(const Authorized::ChatPreviewResponse &chat, bool filled)
{
    const bool selected = m_router && m_router->selectedChatId() == chat.id;
    // Selection wins over filled; a row that is neither gets an empty paint for both fill and
    // stroke.
    BoxStyle style{.fill = selected ? Paint::of(ColorToken::accent, 0.12) : filled ? Paint::of(ColorToken::surface) : Paint{},
                   .stroke = selected ? Paint::of(ColorToken::accent, 0.4) : filled ? Paint::of(ColorToken::border) : Paint{},
                   .radius = 8};
    auto *row = new MenuBoxButton(style, [this, chat](QPoint global) { showMenu(chat, global); }, nullptr);
    row->setObjectName(QStringLiteral("chatRow"));
    row->setAccessibleName(titleOf(chat));
    row->row()->setContentsMargins(12, 12, 12, 12);
    auto *stack = new QWidget(row);
    // Lets clicks on the labels pass through to the button, making the whole row the hit area.
    stack->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *first = new QHBoxLayout;
    // One line, ending with an ellipsis when the row is too narrow; the whole title on hover.
    const QString fullTitle = titleOf(chat);
    auto *title = new ElidingTokenLabel(fullTitle, ColorToken::text, editorFont(13, QFont::DemiBold), stack);
    title->setToolTip(fullTitle);
    title->setObjectName(QStringLiteral("chatRowTitle"));
    first->addWidget(title, 1);
    first->addWidget(textLabel(abbreviatedRelativeTime(updatedDate(chat), Clock::shared().now()), 10, QFont::Medium,
                               ColorToken::textTertiary, stack));
    column->addLayout(first);
    if (chat.lastMessage && !chat.lastMessage->isEmpty()) {
        auto *message = textLabel(chat_list_view::plainPreview(*chat.lastMessage), 11, QFont::Normal,
                                  ColorToken::textTertiary, stack);
        message->setObjectName(QStringLiteral("chatRowMessage"));
        limitToTwoLines(message);
        column->addWidget(message);
    }
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    const QString scope = chatScopeLabel(chat.scope);
    if (!scope.isEmpty()) {
        auto *chip = new Box({.fill = Paint::of(ColorToken::accent, 0.1), .radius = 4}, stack);
        chip->setObjectName(QStringLiteral("chatRowScope"));
        auto *chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(6, 2, 6, 2);
        chipRow->addWidget(textLabel(scope, 9, QFont::Bold, ColorToken::accent, chip));
        bottom->addWidget(chip);
    }
    bottom->addWidget(textLabel(editorText(QStringLiteral("chat.messages_count"), {QString::number(chat.messageCount)}), 10,
                                QFont::Medium, ColorToken::textTertiary, stack));
    bottom->addStretch();
    column->addLayout(bottom);
    row->row()->addWidget(stack, 1);
    connect(row, &QAbstractButton::clicked, this, [this, chat] { select(chat); });
    return row;
}

// Compares in the coordinates of the scrolled body. With the bar at 400 and a viewport 300 high,
// 400 to 699 is visible: a last row starting at 720 is not reached yet, but is once the bar stands
// at 421.
void ChatListView::checkVisibleRows()
{
    if (!m_scroll || m_rows.isEmpty())
        return;
    const QRect viewport(QPoint(0, m_scroll->verticalScrollBar()->value()), m_scroll->viewport()->size());
    const QPointer<QWidget> &last = m_rows.last();
    if (last && viewport.intersects(last->geometry()))
        rowAppeared(last->property("chatId").toString());
}

// Loads the next page when the given row is the model's last chat. During a search the last row
// shown is not the end of the model's list, so nothing is loaded then. The empty check protects
// last().
void ChatListView::rowAppeared(const QString &chatId)
{
    if (Graphemes::count(m_searchText) >= 2 || !m_model || m_model->chats().isEmpty())
        return;
    if (chatId == m_model->chats().last().id)
        m_model->loadMore();
}

void ChatListView::select(const Authorized::ChatPreviewResponse &chat)
{
    if (m_router) {
        m_router->selectChat(chat.id);
        // Tiles and timeline open the chat full screen; in list mode selecting it is enough.
        if (m_router->effectiveViewMode() != NotesViewMode::list)
            m_router->openFullScreen();
    }
    trackChat("Select Chat", analytics::UserAction::select);
}

void ChatListView::startNewChat()
{
    if (m_router) {
        // The word "new" takes the place of a chat id; the rest follows the same path as select().
        m_router->selectChat(QStringLiteral("new"));
        if (m_router->effectiveViewMode() != NotesViewMode::list)
            m_router->openFullScreen();
    }
    trackChat("Create New Chat", analytics::UserAction::create);
}

void ChatListView::copyTitle(const Authorized::ChatPreviewResponse &chat)
{
    // A chat without a title leaves the clipboard alone; the placeholder shown in its row is not
    // copied.
    if (chat.title) {
        // A copyText function in the options replaces the system clipboard entirely.
        if (m_options.copyText)
            m_options.copyText(*chat.title);
        else
            QGuiApplication::clipboard()->setText(*chat.title);
    }
    trackChat("Copy Chat Title", analytics::UserAction::copy);
}

// Deletes without asking. The row is not removed here: the list changes when the model signals a
// change.
void ChatListView::deleteChat(const Authorized::ChatPreviewResponse &chat)
{
    if (m_model)
        m_model->deleteChat(chat.id);
    trackChat("Delete Chat", analytics::UserAction::delete_);
}

// popup() returns at once, so the menu lives on the heap and deletes itself on closing. The
// actions hold copies of the chat, because the list may be rebuilt while the menu is open.
void ChatListView::showMenu(const Authorized::ChatPreviewResponse &chat, const QPoint &globalPosition)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A single ampersand in a menu text marks a shortcut letter and is not drawn; doubling it
    // shows it as written.
    QAction *copy = menu->addAction(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("doc.on.clipboard"), 16, paletteColor(ColorToken::text)))),
                                    editorText(QStringLiteral("chat.copy_title")).replace(u'&', QStringLiteral("&&")));
    connect(copy, &QAction::triggered, this, [this, chat] { copyTitle(chat); });
    menu->addSeparator();
    QAction *remove = menu->addAction(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("trash"), 16, paletteColor(ColorToken::danger)))),
                                      editorText(QStringLiteral("app.action.delete")));
    connect(remove, &QAction::triggered, this, [this, chat] { deleteChat(chat); });
    menu->popup(globalPosition);
}

ChatListView *makeChatList(AuthorizedViewModel *graph, Router *router, QWidget *parent)
{
    // Any missing link in the chain gives a null model. The view then shows its empty state, and
    // its button for a new chat still works through the router.
    ChatHistoryViewModel *history = graph && graph->globalChatViewModel() ? graph->globalChatViewModel()->historyModel() : nullptr;
    return new ChatListView({.historyModel = history, .router = router}, parent);
}

} // namespace murvane::LibraryViews
