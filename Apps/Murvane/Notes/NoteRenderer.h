// One AI-notes document drawn block by block: the top-level blocks are the rows of a virtualised
// list, each in a frame with hover, highlight and an action menu (copy the text, delete the
// block). The host passes blocks and speakers in and hears the user's actions through callbacks.
#pragma once

#include "Murvane/Notes/NoteRendererActions.h"
#include "MurvaneUI/Components/List/ListModel.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class ListViewController;
class ScrollLiveStateObserver;

namespace NoteRenderer {

class BlockContainerView;
class MainView;
struct BlockContext;
struct RowCache;
class RowCacheStore;

// Where a row found its cache entry last, and which entry it was (see RowCacheStore::entry).
struct RowCacheMemo
{
    quint64 generation = 0;
    RowCache *entry = nullptr;
    quint64 serial = 0;
};

// A top-level row: the block and what decides whether its row is drawn again.
class BlockListItem final : public ListItem
{
public:
    BlockListItem(Block block, int paletteVersion, bool isHighlighted, bool isActionMenuActive, QStringList speakerIds);

    QString id() const override { return m_block.id; }
    ListItemViewType viewType() const override;
    // The measured height of the block's row, else an estimate (its view is built once it shows).
    std::optional<qreal> heightWithoutView(qreal width) const override;

    const Block &block() const { return m_block; }
    bool isHighlighted() const { return m_isHighlighted; }
    bool isActionMenuActive() const { return m_isActionMenuActive; }
    // Equal rows are not drawn again: same palette version, block, highlight, open menu and the
    // same speaker ids (their names and colours do not count).
    bool sameRow(const BlockListItem &other) const;
    void setOwner(MainView *owner) { m_owner = owner; }
    bool isOwnerShown() const;
    // The renderer's kept view and height of this block (none without a renderer).
    RowCache *cache() const;
    // The block's view: the kept one while the block and palette are unchanged, else a new one.
    QWidget *buildContent() const;
    QPointer<NoteRendererActions> actions() const;

private:
    QPointer<MainView> m_owner;
    mutable RowCacheMemo m_cacheMemo;
    Block m_block;
    int m_paletteVersion = 0;
    bool m_isHighlighted = false;
    bool m_isActionMenuActive = false;
    QStringList m_speakerIds;
};

// "id:name" of every speaker, sorted and joined with "|": a change of a name, or a speaker added
// or removed, changes it.
QString speakersSignature(const Speakers &speakers);

class MainView : public QWidget
{
    Q_OBJECT

public:
    explicit MainView(QList<Block> blocks, Speakers speakers, QWidget *parent = nullptr);
    ~MainView() override;

    NoteRendererActions &document() { return *m_document; }
    ListViewController &list() { return *m_list; }
    ScrollLiveStateObserver &scrollState() { return *m_scrollState; }

    // New input from the host: the working copy changes only when the blocks differ, the speakers
    // only when their signature differs.
    void setExternalBlocks(const QList<Block> &blocks);
    void setExternalSpeakers(const Speakers &speakers);
    void setHighlightedBlockId(std::optional<QString> id);
    const std::optional<QString> &highlightedBlockId() const { return m_highlightedBlockId; }

    // The host's callbacks, copied into the document.
    std::function<void(const QString &)> onBlockDelete;
    std::function<void(const QString &, const Authorized::MurvaneAnalysis::TaskContent &, const TaskExportOption &)> onTaskExport;
    std::function<void()> onRegenerateSummary;
    std::function<void(double)> onPlayTranscript;
    std::function<void(const QString &, const QString &)> onChangeSpeakerExternal;
    std::function<void(const MurvaneModelsUI::Speaker &)> onRenameSpeakerExternal;
    std::function<void(const MurvaneModelsUI::Speaker &, const QString &)> onCreateSpeakerExternal;
    std::function<QList<TaskExportOption>(const Authorized::MurvaneAnalysis::TaskContent &)> taskExportOptions;

    // Rebuilds the rows from the document (also done on every change of it).
    void reload();
    // How many block views were built since the view was made (each build of a row counts).
    static int &blockViewBuildCount();

    // The shown frame of a top-level block, for tests and hosts.
    BlockContainerView *containerOf(const QString &blockId) const;
    RowCacheStore &rowCache() { return *m_rowCache; }
    BlockContext blockContext() const;
    // Which host actions the block views offer now: regenerate (1), task export (2).
    int offers() const;

private:
    void copyCallbacks();
    // The open action menu follows the document's active id.
    void syncActionMenu();

    // What the shown rows were made from (the blocks by their shared list: an edit detaches it).
    struct RowsSource
    {
        QList<Block> blocks;
        int paletteVersion = 0;
        std::optional<QString> highlightedBlockId;
        std::optional<QString> activeActionMenuBlockId;
        QStringList speakerIds;
        int offers = 0;
        bool isSameAs(const RowsSource &other) const
        {
            return blocks.isSharedWith(other.blocks) && blocks.size() == other.blocks.size()
                && paletteVersion == other.paletteVersion && highlightedBlockId == other.highlightedBlockId
                && activeActionMenuBlockId == other.activeActionMenuBlockId && speakerIds == other.speakerIds
                && offers == other.offers;
        }
    };

    std::unique_ptr<RowCacheStore> m_rowCache;
    std::optional<RowsSource> m_rowsSource;
    NoteRendererActions *m_document = nullptr;
    ListViewController *m_list = nullptr;
    ScrollLiveStateObserver *m_scrollState = nullptr;
    std::optional<QString> m_highlightedBlockId;
    QPointer<QMenu> m_menu;
    QString m_menuBlockId;
    QString m_speakersSignature;
    QList<Block> m_externalBlocks;
};

} // namespace NoteRenderer
} // namespace murvane
