// One AI-notes document drawn block by block.
#include "Murvane/Notes/NoteRenderer.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Notes/BlockContainerView.h"
#include "Murvane/Notes/NoteBlockViews.h"
#include "Murvane/Notes/ScrollLiveState.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvaneUI/Components/List/ListViewController.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/ScrollView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEnterEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <unordered_map>

namespace murvane::NoteRenderer {

namespace note_renderer {

constexpr int kRowSpacing = 12;
constexpr qreal kBottomInset = 6;
// Built block views kept beyond the shown rows, so rows that come back are not built again.
constexpr qsizetype kKeptBlockViews = 256;

// A block's height before its view exists, from its text at the body size and each kind's own
// room; rows are measured exactly once they show, so this only places the rows off screen.
constexpr int kEstimatedLine = 20;
constexpr int kEstimatedCharWidth = 7;

int estimatedLines(const QString &text, int width)
{
    const int perLine = std::max(1, width / kEstimatedCharWidth);
    int lines = 0;
    for (const QStringView paragraph : QStringView(text).split(u'\n'))
        lines += std::max<int>(1, int((paragraph.size() + perLine - 1) / perLine));
    return std::max(1, lines);
}

QString joinedSegments(const QList<Authorized::MurvaneAnalysis::RichTextSegment> &segments)
{
    return Authorized::MurvaneAnalysis::RichTextSegment::joinedText(segments);
}

int estimatedBlockHeight(const Block &block, int width, int depth)
{
    using C = Authorized::MurvaneAnalysis::Content;
    const auto &value = block.content.value;
    width = std::max(width, 40);
    if (depth > 32)
        return kEstimatedLine;
    const auto children = [&](const QList<Block> &blocks, int childWidth) {
        int sum = 0;
        for (const Block &child : blocks)
            sum += estimatedBlockHeight(child, childWidth, depth + 1) + 4;
        return sum;
    };
    if (const auto *header = std::get_if<C::Header>(&value))
        return estimatedLines(joinedSegments(header->value.segments), width / 2) * 28 + 8;
    if (const auto *topic = std::get_if<C::Topic>(&value))
        return estimatedLines(joinedSegments(topic->value.segments), width / 2) * 26 + 12;
    if (const auto *text = std::get_if<C::RichText>(&value))
        return estimatedLines(joinedSegments(text->value), width) * kEstimatedLine;
    if (const auto *quote = std::get_if<C::Quote>(&value))
        return estimatedLines(joinedSegments(quote->value), width - 16) * kEstimatedLine + 8;
    if (const auto *list = std::get_if<C::List>(&value)) {
        int sum = 0;
        for (const auto &element : list->value)
            sum += std::max(children(element.blocks, width - 24), kEstimatedLine) + 4;
        return sum;
    }
    if (const auto *callout = std::get_if<C::Callout>(&value))
        return children(callout->value.blocks, width - 48) + 24;
    if (const auto *columns = std::get_if<C::Column>(&value)) {
        const int count = std::max(1, int(columns->value.blocks.size()));
        const int columnWidth = (width - 16 * (count - 1)) / count;
        int tallest = 0;
        for (const QList<Block> &column : columns->value.blocks)
            tallest = std::max(tallest, children(column, columnWidth));
        return tallest;
    }
    if (const auto *task = std::get_if<C::Task>(&value)) {
        const int contextLines = task->value.context.isEmpty() ? 0 : estimatedLines(task->value.context, width - 48);
        return 32 + estimatedLines(task->value.name + task->value.owner.value_or(QString()), width - 48) * kEstimatedLine
                + contextLines * 18;
    }
    if (const auto *note = std::get_if<C::Note>(&value))
        return 36 + estimatedLines(note->value.text, width - 32) * kEstimatedLine;
    if (const auto *utterance = std::get_if<C::Transcript>(&value))
        return 8 + estimatedLines(utterance->value.text, width - 60) * kEstimatedLine;
    return kEstimatedLine;
}

} // namespace note_renderer

using namespace note_renderer;

namespace note_renderer {
// The block views resolve their colours once, when they are built, so the "palette version" a row
// is built for is the palette selection's version and the appearance in effect together: a switch
// between light and dark moves no palette version, and rows built in one look would keep its text
// colours in the other.
int colourVersion()
{
    return PaletteStore::shared().version() * 2 + (Theme::effectiveAppearanceIsDark() ? 1 : 0);
}
} // namespace note_renderer

// What the renderer keeps per block between reloads: the built view and its measured height,
// valid while the block and the palette version (with the appearance) stay the same.
struct RowCache
{
    Block block;
    int paletteVersion = 0;
    // Which of the host's actions were offered when the view was built (a button or an export
    // control comes and goes with them).
    int offers = 0;
    bool built = false;
    QPointer<QWidget> view;
    int measuredWidth = -1;
    int measuredHeight = 0;
    // The height guessed for a row not shown yet (its view is built only once it shows).
    int estimatedWidth = -1;
    int estimatedHeight = 0;
    quint64 lastUsed = 0;
    // Renewed with the block: a row that found this entry before knows it is still its own.
    quint64 serial = 0;
};

class RowCacheStore
{
public:
    // `context` runs the trim of the kept views (the renderer; the store lives as long as it).
    explicit RowCacheStore(QObject *context)
        : m_context(context)
    {
    }

    ~RowCacheStore()
    {
        for (auto &[id, entry] : m_entries)
            delete entry.view.data();
    }

    // The block's entry. A row asks for it at every placing of the rows: `memo` (the row's own)
    // finds it again without its id's lookup or a comparison of the whole block, as long as the
    // entry has not been renewed since (entries keep their place until the store is cleared).
    RowCache &entry(const Block &block, int paletteVersion, int offers, RowCacheMemo *memo = nullptr)
    {
        if (memo && memo->entry && memo->generation == m_generation && memo->entry->serial == memo->serial
            && memo->entry->paletteVersion == paletteVersion && memo->entry->offers == offers) {
            memo->entry->lastUsed = ++m_clock;
            return *memo->entry;
        }
        RowCache &found = m_entries[block.id];
        if (found.paletteVersion != paletteVersion || found.offers != offers || !(found.block == block) || found.lastUsed == 0) {
            // Later: the view may be the one whose action changed the block.
            retire(found.view);
            found = RowCache{block, paletteVersion, offers};
            found.serial = ++m_serials;
        }
        found.lastUsed = ++m_clock;
        if (memo)
            *memo = {m_generation, &found, found.serial};
        return found;
    }

    // Builds the block's view when it has none.
    QWidget *view(RowCache &entry, const BlockContext &context)
    {
        if (!entry.built) {
            entry.built = true;
            entry.view = makeBlockView(entry.block, context);
            ++MainView::blockViewBuildCount();
            // Once the rows of this pass are placed, not for every view built: a row built while
            // the rows are being shown is not idle, and every trim reads every block's entry.
            if (++m_builtViews > kKeptBlockViews && !m_trimPending) {
                m_trimPending = true;
                QMetaObject::invokeMethod(
                        m_context, [this] { trim(); }, Qt::QueuedConnection);
            }
        }
        return entry.view;
    }

    void reserve(qsizetype blocks) { m_entries.reserve(blocks); }

    void clear()
    {
        for (auto &[id, entry] : m_entries)
            delete entry.view.data();
        m_entries.clear();
        ++m_generation;
        m_builtViews = 0;
    }

private:
    static void retire(QPointer<QWidget> &view)
    {
        if (!view)
            return;
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
        view = nullptr;
    }

    // Built views not shown in a row, oldest first, beyond the limit are let go (every block has an
    // entry, built or not).
    void trim()
    {
        m_trimPending = false;
        qsizetype builtViews = 0;
        QList<std::pair<quint64, QString>> idle;
        for (const auto &[id, entry] : m_entries) {
            if (!entry.view)
                continue;
            ++builtViews;
            if (!entry.view->parentWidget() || !entry.view->parentWidget()->isVisible())
                idle.append({entry.lastUsed, id});
        }
        m_builtViews = builtViews;
        if (builtViews <= kKeptBlockViews)
            return;
        std::sort(idle.begin(), idle.end());
        for (qsizetype i = 0; i < idle.size() && builtViews > kKeptBlockViews; ++i, --builtViews) {
            RowCache &entry = m_entries[idle[i].second];
            retire(entry.view);
            entry.view = nullptr;
            entry.built = false;
        }
        m_builtViews = builtViews;
    }

    QPointer<QObject> m_context;
    // Node-based: an entry keeps its address while others are added (the rows' memos point at it).
    std::unordered_map<QString, RowCache> m_entries;
    quint64 m_clock = 0;
    quint64 m_serials = 0;
    quint64 m_generation = 1;
    // Views built since the last count (at least as many as are alive) and whether a trim waits.
    qsizetype m_builtViews = 0;
    bool m_trimPending = false;
};


// The row controller of a top-level block.
class BlockRowController final : public TypedListItemViewController<BlockListItem>
{
public:
    ListItemViewHeight height(qreal width, const QVariant &) override
    {
        const auto &item = representedListItem();
        if (!item)
            return ListItemViewHeight::uncached(0);
        RowCache *cache = item->cache();
        const int w = int(width);
        if (cache && cache->measuredWidth == w)
            return ListItemViewHeight::uncached(cache->measuredHeight + kRowSpacing);
        bindContent(*item);
        const int height = container()->heightForContent(w);
        if (cache) {
            cache->measuredWidth = w;
            cache->measuredHeight = height;
        }
        return ListItemViewHeight::uncached(height + kRowSpacing);
    }

    // A row placed by its estimate builds its block's view and measures it once it shows.
    std::optional<qreal> heightOnceShown(qreal width) override
    {
        const auto &item = representedListItem();
        RowCache *cache = item ? item->cache() : nullptr;
        // A renderer not shown yet (a detail being built) keeps the estimates: its width is not
        // the one it will show at, and its rows are measured as they show.
        if (!cache || !item->isOwnerShown())
            return std::nullopt;
        const int w = int(width);
        if (cache->measuredWidth != w) {
            // The kept view, or a new one when the block's entry was renewed (its old view is gone).
            bindContent(*item);
            cache->measuredHeight = container()->heightForContent(w);
            cache->measuredWidth = w;
        }
        return cache->measuredHeight + kRowSpacing;
    }

    BlockContainerView *container() { return static_cast<BlockContainerView *>(view()->findChild<QWidget *>(QStringLiteral("noteBlockContainer"))); }

protected:
    void loadView() override
    {
        auto *row = new QWidget;
        auto *frame = new BlockContainerView(row);
        auto *layout = new QVBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, kRowSpacing);
        layout->addWidget(frame);
        setView(row);
    }

    bool shouldUpdate(const std::shared_ptr<BlockListItem> &old, const std::shared_ptr<BlockListItem> &next) override
    {
        return !old || !next || !old->sameRow(*next) || container()->block().id != next->id();
    }

    void update(const BlockListItem &item) override
    {
        m_contentBound = false;
        // The block's own view is built when the row is shown or measured, never for a reload
        // that only moves rows.
        container()->release();
        if (view()->isVisible())
            bindContent(item);
        else
            container()->bind(item.block(), item.isHighlighted(), item.isActionMenuActive(), nullptr, item.actions());
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == view() && event->type() == QEvent::Show && !m_contentBound && representedListItem())
            bindContent(*representedListItem());
        return TypedListItemViewController<BlockListItem>::eventFilter(watched, event);
    }

private:
    void bindContent(const BlockListItem &item)
    {
        if (!m_filterInstalled) {
            view()->installEventFilter(this);
            m_filterInstalled = true;
        }
        QWidget *content = item.buildContent();
        container()->bind(item.block(), item.isHighlighted(), item.isActionMenuActive(), content, item.actions());
        m_contentBound = true;
    }

    bool m_contentBound = false;
    bool m_filterInstalled = false;
};

BlockListItem::BlockListItem(Block block, int paletteVersion, bool isHighlighted, bool isActionMenuActive, QStringList speakerIds)
    : m_block(std::move(block))
    , m_paletteVersion(paletteVersion)
    , m_isHighlighted(isHighlighted)
    , m_isActionMenuActive(isActionMenuActive)
    , m_speakerIds(std::move(speakerIds))
{
}

ListItemViewType BlockListItem::viewType() const
{
    return ListItemViewType::of<BlockRowController>();
}

bool BlockListItem::sameRow(const BlockListItem &other) const
{
    return m_paletteVersion == other.m_paletteVersion && m_block == other.m_block && m_isHighlighted == other.m_isHighlighted
        && m_isActionMenuActive == other.m_isActionMenuActive && m_speakerIds == other.m_speakerIds;
}

std::optional<qreal> BlockListItem::heightWithoutView(qreal width) const
{
    RowCache *entry = cache();
    if (!entry)
        return std::nullopt;
    const int w = int(width);
    if (entry->measuredWidth == w)
        return entry->measuredHeight + kRowSpacing;
    if (entry->estimatedWidth != w) {
        // Inside the row's frame: its padding and the menu button's column.
        entry->estimatedHeight = estimatedBlockHeight(m_block, w - 48, 0) + 16;
        entry->estimatedWidth = w;
    }
    return entry->estimatedHeight + kRowSpacing;
}

bool BlockListItem::isOwnerShown() const
{
    return m_owner && m_owner->isVisible();
}

RowCache *BlockListItem::cache() const
{
    return m_owner ? &m_owner->rowCache().entry(m_block, m_paletteVersion, m_owner->offers(), &m_cacheMemo) : nullptr;
}

QWidget *BlockListItem::buildContent() const
{
    if (!m_owner)
        return nullptr;
    RowCache &entry = m_owner->rowCache().entry(m_block, m_paletteVersion, m_owner->offers(), &m_cacheMemo);
    return m_owner->rowCache().view(entry, m_owner->blockContext());
}

QPointer<NoteRendererActions> BlockListItem::actions() const
{
    return m_owner ? QPointer<NoteRendererActions>(&m_owner->document()) : nullptr;
}

QString speakersSignature(const Speakers &speakers)
{
    QStringList parts;
    for (const auto &[id, speaker] : speakers)
        parts.append(id + u':' + speaker.name);
    std::sort(parts.begin(), parts.end());
    return parts.join(u'|');
}

namespace note_renderer {
// Keeps the block's menu open when its copy item is chosen (by a click or Return): a copy leaves
// the menu where it is, for the next action.
class KeepOpenOnCopy final : public QObject
{
public:
    KeepOpenOnCopy(QMenu *menu, QAction *copy)
        : QObject(menu)
        , m_menu(menu)
        , m_copy(copy)
    {
        menu->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_menu || !m_copy)
            return false;
        QAction *chosen = nullptr;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton)
                chosen = m_menu->actionAt(mouse->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                chosen = m_menu->activeAction();
        }
        if (chosen != m_copy)
            return false;
        m_copy->trigger();
        return true;
    }

private:
    QMenu *m_menu;
    QPointer<QAction> m_copy;
};

class BlockSection final : public ListSection
{
public:
    explicit BlockSection(QList<ListItemPtr> items)
        : m_items(std::move(items))
    {
    }
    QString id() const override { return QStringLiteral("noteBlocks"); }
    QList<ListItemPtr> items() const override { return m_items; }

private:
    QList<ListItemPtr> m_items;
};
} // namespace note_renderer

int &MainView::blockViewBuildCount()
{
    static int count = 0;
    return count;
}

MainView::MainView(QList<Block> blocks, Speakers speakers, QWidget *parent)
    : QWidget(parent)
    , m_rowCache(std::make_unique<RowCacheStore>(this))
{
    setObjectName(QStringLiteral("noteRenderer"));
    m_externalBlocks = blocks;
    m_speakersSignature = speakersSignature(speakers);
    m_document = new NoteRendererActions(std::move(blocks), std::move(speakers), this);
    m_list = new ListViewController(this);
    m_list->setSelectionMode(ListViewController::SelectionMode::regular);
    m_list->setAllowsEmptySelection(true);
    m_list->setContentInsets(EdgeInsets{0, 0, kBottomInset, 0});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list->view());
    // The rows' hover waits for scrolling of the document to settle.
    m_scrollState = new ScrollLiveStateObserver(this);
    m_scrollState->attach(m_list->scrollView());
    connect(m_document, &NoteRendererActions::blocksChanged, this, &MainView::reload);
    connect(m_document, &NoteRendererActions::speakersChanged, this, &MainView::reload);
    connect(m_document, &NoteRendererActions::activeActionMenuBlockIdChanged, this, &MainView::reload);
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, &MainView::reload);
    // A change of appearance: the rows are built again with its colours.
    onThemeChange(this, [this] { reload(); });
    reload();
}

MainView::~MainView()
{
    // The rows give their block views back before the cache deletes them.
    delete m_list;
    m_list = nullptr;
}

BlockContext MainView::blockContext() const
{
    return BlockContext{&m_document->speakers(), m_document, 0};
}

int MainView::offers() const
{
    return (m_document->onRegenerateSummary ? 1 : 0) | (m_document->onTaskExport ? 2 : 0);
}

void MainView::copyCallbacks()
{
    m_document->onBlockDelete = onBlockDelete;
    m_document->onTaskExport = onTaskExport;
    m_document->onRegenerateSummary = onRegenerateSummary;
    m_document->onPlayTranscript = onPlayTranscript;
    m_document->onChangeSpeakerExternal = onChangeSpeakerExternal;
    m_document->onRenameSpeakerExternal = onRenameSpeakerExternal;
    m_document->onCreateSpeakerExternal = onCreateSpeakerExternal;
    m_document->taskExportOptions = taskExportOptions;
}

void MainView::reload()
{
    if (!m_list)
        return;
    copyCallbacks();
    const int paletteVersion = colourVersion();
    QStringList speakerIds;
    for (const auto &[id, speaker] : m_document->speakers())
        speakerIds.append(id);
    // The same document, palette, highlight, menu, speakers and offers make the same rows: a host
    // that only hands its callbacks over keeps the rows it has.
    const QList<Block> &blocks = m_document->blocks();
    RowsSource source{blocks, paletteVersion, m_highlightedBlockId, m_document->activeActionMenuBlockId(), speakerIds,
                      offers()};
    if (m_rowsSource && m_rowsSource->isSameAs(source)) {
        syncActionMenu();
        return;
    }
    m_rowsSource = std::move(source);
    m_rowCache->reserve(blocks.size());
    QList<ListItemPtr> items;
    items.reserve(blocks.size());
    // Every block but the dividers is a row, in order.
    for (const Block &block : blocks) {
        if (block.kind == Authorized::MurvaneAnalysis::BlockKind::divider)
            continue;
        auto item = std::make_shared<BlockListItem>(block, paletteVersion, m_highlightedBlockId && *m_highlightedBlockId == block.id,
                                                    m_document->activeActionMenuBlockId() == block.id, speakerIds);
        item->setOwner(this);
        items.append(item);
    }
    m_list->setSections({std::make_shared<note_renderer::BlockSection>(std::move(items))});
    syncActionMenu();
}

void MainView::syncActionMenu()
{
    const std::optional<QString> &active = m_document->activeActionMenuBlockId();
    if (m_menu && (!active || m_menuBlockId != *active)) {
        QMenu *closing = m_menu;
        m_menu = nullptr;
        closing->close();
        closing->deleteLater();
    }
    if (!active || m_menu)
        return;
    const auto found = std::find_if(m_document->blocks().cbegin(), m_document->blocks().cend(),
                                    [&](const Block &block) { return block.id == *active; });
    if (found == m_document->blocks().cend())
        return;
    const Block block = *found;
    m_menuBlockId = block.id;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("noteBlockActionMenu"));
    m_menu->setMinimumWidth(200);
    const QColor iconColor = palette().color(QPalette::Text);
    if (const std::optional<QString> text = block.plainText()) {
        const QString copied = *text;
        QAction *copy = m_menu->addAction(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("doc.on.doc"), 16, iconColor))),
                          noteText(QStringLiteral("app.action.copy.text")), this, [copied] {
                              block_container_view::trackSummary(QStringLiteral("Copy Summary Text"),
                                                                 analytics::AppFeature::summary_copy_text, analytics::UserAction::copy);
                              copyToClipboard(copied);
                              // The confirmation comes on the next turn; the menu stays open.
                              QMetaObject::invokeMethod(
                                      qApp,
                                      [] {
                                          ApplicationManager::shared().showToast(
                                                  Toast::Style::success,
                                                  localized(QStringLiteral("app.action.copied")));
                                      },
                                      Qt::QueuedConnection);
                          });
        new note_renderer::KeepOpenOnCopy(m_menu, copy);
    }
    if (m_document->onBlockDelete) {
        const QString id = block.id;
        m_menu->addAction(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("trash"), 16, iconColor))),
                          noteText(QStringLiteral("app.action.delete")), this, [this, id] {
                              block_container_view::trackSummary(QStringLiteral("Delete Summary Block"),
                                                                 analytics::AppFeature::recording_delete, analytics::UserAction::delete_);
                              if (m_document->onBlockDelete)
                                  m_document->deleteBlock(id, m_document->onBlockDelete);
                          });
    }
    QPointer<QMenu> menu = m_menu;
    connect(m_menu, &QMenu::aboutToHide, this, [this, menu] {
        // Closing the menu (a click outside, Escape, an item) ends it; a replaced menu says nothing.
        if (menu && menu == m_menu) {
            m_menu = nullptr;
            menu->deleteLater();
            m_document->setActiveActionMenuBlockId(std::nullopt);
        }
    });
    QPoint anchor = mapToGlobal(QPoint(width(), 0));
    if (BlockContainerView *row = containerOf(block.id))
        anchor = row->menuButton()->mapToGlobal(QPoint(row->menuButton()->width(), 0));
    m_menu->popup(anchor);
}

void MainView::setExternalBlocks(const QList<Block> &blocks)
{
    m_externalBlocks = blocks;
    if (m_document->blocks() != blocks)
        m_document->setBlocks(blocks);
}

void MainView::setExternalSpeakers(const Speakers &speakers)
{
    const QString signature = speakersSignature(speakers);
    if (signature == m_speakersSignature)
        return;
    m_speakersSignature = signature;
    m_document->setSpeakers(speakers);
}

void MainView::setHighlightedBlockId(std::optional<QString> id)
{
    if (id == m_highlightedBlockId)
        return;
    m_highlightedBlockId = std::move(id);
    reload();
}

BlockContainerView *MainView::containerOf(const QString &blockId) const
{
    for (auto *container : findChildren<BlockContainerView *>()) {
        if (container->block().id == blockId && container->isVisible())
            return container;
    }
    return nullptr;
}

} // namespace murvane::NoteRenderer
