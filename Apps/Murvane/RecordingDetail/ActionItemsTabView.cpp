/*
 * Draws the list of task rows for one recording and rebuilds it when the notes or the ticks
 * change. Changes lead to refresh, which reads the blocks anew, compares them with a text
 * signature of what is drawn and, on a difference, replaces all rows through makeRow. Rows come
 * and go, so later work such as tick easing and the flash finds its row by block id instead of
 * keeping a pointer. A highlight request is taken while the list is on screen, either by showEvent
 * or by the refresh that brings the items.
 */
#include "Murvane/RecordingDetail/ActionItemsTabView.h"

#include "Murvane/Integrations/TaskExport.h"
#include "Murvane/RecordingDetail/AIChatDock.h"
#include "Murvane/RecordingDetail/DetailTabTexts.h"
#include "Murvane/RecordingDetail/DetailTabWidgets.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace murvane::RecordingDetail {

using namespace ActionItemsTabModel;

namespace ActionItemsTabViewFile {

// A click does not change the box itself: makeRow connects it to toggleActionItem, and the new
// state arrives with the row that the next refresh builds.
class CompletionBox final : public QAbstractButton
{
public:
    explicit CompletionBox(QWidget *parent)
        : QAbstractButton(parent)
    {
        // A 30 pt hit area whose top-left corner holds the 18 pt box.
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
    }
    // The state at the time the row was built; set before the first paint.
    bool completed = false;
    // Asked on each paint, so a repaint is enough to show the next step of an easing. Left unset,
    // the box is painted from `completed` alone.
    std::function<double()> look;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The mark is inset by 4 on each side: the 16 × 16 box at (1, 2) leaves an 8 × 8 mark at
        // (5, 6). The 1 pt to the left leaves room for half of the 2 pt line.
        const QRectF box(1, 2, 16, 16);
        paintTickBox(painter, {.box = box,
                               .mark = box.adjusted(4, 4, -4, -4),
                               .lineWidth = 2,
                               .ticked = completed,
                               .look = look ? std::optional(look()) : std::nullopt});
    }
};

// Initials and colour are worked out once from the name, so another owner needs a new badge. "ana
// maria lopez" gives "AM", drawn in the owner's full colour over a disc of the same colour at 20
// %.
class OwnerBadge final : public QWidget
{
public:
    OwnerBadge(const QString &owner, QWidget *parent)
        : QWidget(parent)
        , m_initials(ownerInitials(owner))
        , m_color(ownerColor(owner))
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(0.2f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        painter.setFont(appFont(8, QFont::Bold));
        painter.setPen(m_color);
        painter.drawText(rect(), Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
    QColor m_color;
};

// A row: transparent, or tinted while it flashes; its context menu copies the item.
class ItemRow final : public QWidget
{
public:
    // Keeps its own copy of the task, because the block list it came from is a local of refresh
    // and is gone before the context menu can be asked for.
    ItemRow(QString blockId, ActionItemsTabView *tab, TaskContent task, QWidget *parent)
        : QWidget(parent)
        , m_blockId(std::move(blockId))
        , m_tab(tab)
        , m_task(std::move(task))
    {
        // ActionItemsTabView::row finds a row by this exact name; the prefix must stay the same in
        // both places.
        setObjectName(QStringLiteral("actionItem:") + m_blockId);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The tab holds the flash state and the row merely reads it, so a row rebuilt in the
        // middle of a flash picks up the tint where it stands. At a tint of 0.5 the accent is
        // drawn at 0.12 × 0.5 = 6 %.
        if (m_tab && m_tab->flashTintedBlockId() == m_blockId && m_tab->flashTint() > 0) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(path, paletteColor(ColorToken::accent, 0.12 * m_tab->flashTint()));
        }
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        if (!m_tab)
            return;
        // popup returns at once, so the menu has to outlive this call: it deletes itself on
        // closing, or goes with the row, its parent, if a refresh removes that first.
        QMenu *menu = m_tab->makeContextMenu(m_task, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    QString m_blockId;
    QPointer<ActionItemsTabView> m_tab;
    TaskContent m_task;
};

} // namespace ActionItemsTabViewFile

// `options` has been moved from by the time m_recording is set, so that reads m_options instead;
// this relies on m_options being declared before m_recording.
ActionItemsTabView::ActionItemsTabView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_recording(m_options.recording)
    , m_ticks(new TickLooks(kTickDuration, this))
{
    setObjectName(QStringLiteral("actionItemsTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // As wide as the tab, centred in it.
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("actionItemsEmpty"));
    empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(12);
    class Glyph final : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            Symbols::draw(painter, QStringLiteral("checklist"), rect(), paletteColor(ColorToken::textTertiary));
        }
    };
    auto *glyph = new Glyph(empty);
    glyph->setFixedSize(32, 32);
    emptyLayout->addWidget(glyph, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(new TokenLabel(tabText(QStringLiteral("recording.detail.actions.empty.title")),
                                          ColorToken::textMuted, appFont(14, QFont::Medium), empty),
                           0, Qt::AlignHCenter);
    auto *subtitle = new TokenLabel(tabText(QStringLiteral("recording.detail.actions.empty.subtitle")),
                                    ColorToken::textTertiary, appFont(12, QFont::Normal), empty);
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(subtitle);
    m_empty = centeredEmptyState(empty, this);
    layout->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("actionItemsList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_listContent = new QWidget;
    m_listContent->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_listContent);
    // The last item keeps clear of the Ask AI pill in the tab's corner.
    m_listLayout->setContentsMargins(24, 20, 24, AIChatDock::pillRoom);
    m_listLayout->setSpacing(4);
    // The stretch holds the rows at the top and must stay the last item: refresh clears down to a
    // count of one and inserts new rows before it.
    m_listLayout->addStretch(1);
    // The content gets its layout before it is handed over, as QScrollArea requires; with a layout
    // set afterwards the content would not show.
    m_scroll->setWidget(m_listContent);
    layout->addWidget(m_scroll);

    if (m_recording) {
        // A recording may get its analysis after the tab is made, so the notes are connected here
        // as well as below. The unique connection keeps an analysis that is announced again from
        // calling refresh twice per change.
        connect(m_recording, &MurvaneModelsUI::Recording::analysisChanged, this, [this] {
            if (m_recording && m_recording->analysis())
                connect(m_recording->analysis(), &MurvaneModelsUI::Analysis::aiNotesChanged, this,
                        &ActionItemsTabView::refresh, Qt::UniqueConnection);
            refresh();
        });
        if (m_recording->analysis())
            connect(m_recording->analysis(), &MurvaneModelsUI::Analysis::aiNotesChanged, this,
                    &ActionItemsTabView::refresh, Qt::UniqueConnection);
    }
    // The store announces before it changes: redraw once the change is in.
    connect(&Recordings::CompletedActionStore::shared(), &Recordings::CompletedActionStore::willChange, this, [this] {
        // Clearing the signature makes the queued refresh rebuild the rows. The queue matters for
        // a second reason: the change can start from a click on a box, and refresh deletes that
        // box with its row, which must not happen while the click is still being handled.
        m_signature.clear();
        QMetaObject::invokeMethod(this, &ActionItemsTabView::refresh, Qt::QueuedConnection);
    });
    // The tab is not visible yet, so this fills the list without taking the highlight request;
    // showEvent does that later.
    refresh();
}

// Read from the notes on each call and not cached. A recording that is gone, or one without an
// analysis, counts as having no items.
QList<Block> ActionItemsTabView::actionBlocks() const
{
    if (!m_recording || !m_recording->analysis())
        return {};
    // The namespace is needed: the bare name would find this member, which takes no argument.
    return ActionItemsTabModel::actionBlocks(m_recording->analysis()->aiNotes());
}

bool ActionItemsTabView::showsEmptyState() const
{
    return actionBlocks().isEmpty();
}

// Without a recording nothing counts as completed.
bool ActionItemsTabView::isCompleted(const QString &blockId) const
{
    if (!m_recording)
        return false;
    // The shared store asks the task store to load the recording's items at most once per showing
    // of a recording, and after a failed load not again within a minute.
    return Recordings::CompletedActionStore::shared().isCompleted(blockId, m_recording->id());
}

// Searches the content widget by object name, so the answer holds until the next rebuild; look the
// row up again instead of keeping it.
QWidget *ActionItemsTabView::row(const QString &blockId) const
{
    return m_listContent->findChild<QWidget *>(QStringLiteral("actionItem:") + blockId);
}

// May be called at any time and often: with an unchanged signature the rows stay as they are.
// Otherwise all rows are deleted and made again, so no pointer to a row or its children survives
// this call.
void ActionItemsTabView::refresh()
{
    const QList<Block> blocks = actionBlocks();
    QString signature;
    for (const Block &block : blocks) {
        signature += block.id + QChar(0x1f);
        // Each field that should cause a redraw has to be part of the signature. An open item with
        // id "a", name "Call", no context, owner or links gives "a", "Call" and an empty context,
        // each closed by the unit separator, then "00" for no links and not completed, then the
        // record separator.
        if (const TaskContent *task = taskContent(block))
            signature += task->name + QChar(0x1f) + task->context + QChar(0x1f) + task->owner.value_or(QString())
                    + QString::number(task->links.size()) + (isCompleted(block.id) ? u'1' : u'0');
        signature += QChar(0x1e);
    }
    const bool empty = blocks.isEmpty();
    // Set before the early return: on the first call without tasks both signatures are empty, and
    // the empty state still has to be shown.
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    if (signature == m_signature)
        return;
    m_signature = signature;
    // Taking an item out of the layout leaves its widget alive under the content, so widget and
    // item are deleted separately. The last item, the stretch, stays.
    while (m_listLayout->count() > 1) {
        QLayoutItem *item = m_listLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Counts rows, not blocks: a block of kind task whose content is another case gets no row and
    // must leave no gap in the positions.
    int index = 0;
    for (const Block &block : blocks) {
        if (const TaskContent *task = taskContent(block)) {
            QWidget *line = makeRow(block, *task);
            m_listLayout->insertWidget(index++, line);
            // A widget made under a parent that is already visible starts hidden.
            line->show();
        }
    }
    // Taking the request uses it up, so it is left alone while the tab is hidden or has no items;
    // the next showing or filling of the list can then still flash it.
    if (!empty && isVisible())
        flashRequestedItem();
}

// The look of a row is fixed here from the completion at this moment; a later tick reaches the
// name, its strike-through and the opacities through a rebuild. The handlers capture blocks and
// tasks by value, since both parameters refer into refresh's local list.
QWidget *ActionItemsTabView::makeRow(const Block &block, const TaskContent &task)
{
    using namespace ActionItemsTabViewFile;
    const bool completed = isCompleted(block.id);
    auto *row = new ItemRow(block.id, this, task, m_listContent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    auto *box = new CompletionBox(row);
    box->setObjectName(QStringLiteral("actionTick"));
    box->setAccessibleName(task.name);
    box->completed = completed;
    // The easing is kept in m_ticks under the block id, not in the box, so it goes on when a
    // refresh replaces the row halfway through.
    box->look = [this, id = block.id, completed] { return m_ticks->look(id, completed); };
    connect(box, &QAbstractButton::clicked, this, [this, block] { toggleActionItem(block); });
    layout->addWidget(box, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *titleLine = new QHBoxLayout;
    auto *name = new TokenLabel(task.name, completed ? ColorToken::textTertiary : ColorToken::text,
                                appFont(13, QFont::Normal), row);
    name->setObjectName(QStringLiteral("actionName"));
    name->setWordWrap(true);
    QFont nameFont = name->font();
    nameFont.setStrikeOut(completed);
    name->setFont(nameFont);
    name->setOpacity(completed ? 0.5 : 1);
    titleLine->addWidget(name, 1);
    titleLine->addSpacing(4);
    auto *exportButton = new QToolButton(row);
    exportButton->setObjectName(QStringLiteral("actionExport"));
    exportButton->setToolTip(tabText(QStringLiteral("recording.action_items.export")));
    exportButton->setAutoRaise(true);
    exportButton->setFixedSize(22, 22);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    exportButton->setIcon(QIcon(QPixmap::fromImage(
            Symbols::image(QStringLiteral("arrow.up.forward.square"), 10, paletteColor(ColorToken::text, 0.28)))));
    auto *menu = new QMenu(exportButton);
    for (const Recordings::TaskExportOption &option : exportOptions(task)) {
        // A single ampersand in a menu text marks the shortcut letter and is not shown: "R&D" has
        // to be passed as "R&&D" to read as "R&D". The replacement works on a copy, so the option
        // keeps its name.
        QAction *action = menu->addAction(QString(option.displayName).replace(u'&', QStringLiteral("&&")));
        action->setData(option.id());
        connect(action, &QAction::triggered, this, [this, block, task, option] { exportActionItem(block, task, option); });
    }
    exportButton->setMenu(menu);
    titleLine->addWidget(exportButton, 0, Qt::AlignTop);
    column->addLayout(titleLine);
    if (!task.context.isEmpty()) {
        auto *context = new TokenLabel(task.context, ColorToken::textTertiary, appFont(11, QFont::Normal), row);
        context->setObjectName(QStringLiteral("actionContext"));
        context->setOpacity(completed ? 0.4 : 0.8);
        context->setWordWrap(true);
        // Room for two lines of context and 2 px more: a line spacing of 13 gives a maximum of 28.
        context->setMaximumHeight(QFontMetrics(context->font()).lineSpacing() * 2 + 2);
        column->addWidget(context);
    }
    // An owner that is set but empty gets no chip, the same as no owner.
    if (task.owner && !task.owner->isEmpty()) {
        auto *chip = new QHBoxLayout;
        chip->setSpacing(4);
        auto *badge = new OwnerBadge(*task.owner, row);
        badge->setObjectName(QStringLiteral("ownerBadge"));
        chip->addWidget(badge);
        chip->addWidget(new TokenLabel(*task.owner, ColorToken::textTertiary, appFont(11, QFont::Normal), row));
        chip->addStretch(1);
        column->addLayout(chip);
    }
    layout->addLayout(column, 1);
    return row;
}

// Flattens the sections into one list, keeping their order and the order within each. The profile
// is asked for on each call; with no accessor set, or nobody signed in, the options are worked out
// from a null profile.
QList<Recordings::TaskExportOption> ActionItemsTabView::exportOptions(const TaskContent &task) const
{
    QList<Recordings::TaskExportOption> all;
    Recordings::IntegrationConnections *profile = m_options.profile ? m_options.profile() : nullptr;
    for (const auto &section : Recordings::TaskExportOption::options(task, profile))
        all.append(section.options);
    return all;
}

// Returns the menu without showing it, so the caller decides when it opens and when it is deleted.
// The copy action holds the task by value and does not depend on the row.
QMenu *ActionItemsTabView::makeContextMenu(const TaskContent &task, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("actionItemMenu"));
    QAction *copy = menu->addAction(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("doc.on.doc"), 14,
                                                                            paletteColor(ColorToken::text)))),
                                    tabText(QStringLiteral("app.action.copy")).replace(u'&', QStringLiteral("&&")));
    copy->setObjectName(QStringLiteral("copyActionItem"));
    connect(copy, &QAction::triggered, this, [this, task] { copyActionItem(task); });
    return menu;
}

void ActionItemsTabView::toggleActionItem(const Block &block)
{
    if (!m_recording)
        return;
    // The store announces the change itself, then answers with the new tick; the box eases there
    // over 0.15 s on whichever row shows the item by then.
    const bool ticked = !isCompleted(block.id);
    Recordings::CompletedActionStore::shared().toggle(block.id, m_recording->id());
    QPointer<ActionItemsTabView> self(this);
    m_ticks->ease(block.id, ticked, [self, id = block.id] {
        // Looked up on each step, since the refresh that follows the toggle replaces the row and
        // its box while the easing runs.
        if (QWidget *row = self ? self->row(id) : nullptr)
            if (auto *box = row->findChild<QWidget *>(QStringLiteral("actionTick")))
                box->update();
    });
}

// Copying does not need a recording: the event then carries an empty id. The toast appears if the
// host gave a recordings model.
void ActionItemsTabView::copyActionItem(const TaskContent &task)
{
    Pasteboard::general().write([&](Pasteboard &board) { board.setString(copyText(task), QStringLiteral("text/plain")); });
    AnalyticsTracker::trackEvent(AnalyticsEvent(
            QStringLiteral("app_recording"),
            {{QStringLiteral("meta.info"), QStringLiteral("Copy Action Item")},
             {QStringLiteral("meta.introduced_in"), QStringLiteral("3.2.0")},
             {QStringLiteral("feature"), QStringLiteral("recording_copy")},
             {QStringLiteral("screen"), QStringLiteral("recording")},
             {QStringLiteral("placement"), QStringLiteral("recording")},
             {QStringLiteral("action"), QStringLiteral("copy")},
             {QStringLiteral("recording_id"), m_recording ? m_recording->id() : QString()},
             {QStringLiteral("metadata"), QStringLiteral("action_item")}}));
    if (m_options.recordingsModel)
        m_options.recordingsModel->toasts().showToast(Recordings::ToastStyle::success,
                                                      tabText(QStringLiteral("app.action.copied")), std::nullopt);
}

// Does nothing without both a recording and a recordings model. The model is held as a plain
// pointer, so the host has to keep it alive for as long as the tab can export.
void ActionItemsTabView::exportActionItem(const Block &block, const TaskContent &task,
                                          const Recordings::TaskExportOption &option)
{
    if (!m_recording || !m_options.recordingsModel)
        return;
    Recordings::TaskExporter exporter(m_recording->id(), *m_options.recordingsModel,
                                      m_options.profile ? m_options.profile() : nullptr);
    exporter.exportTask(block.id, task, option);
}

// The tint rises over 0.25 s, stays full until 1.2 s and is gone at 1.8 s. Two ids are kept:
// m_flashedBlockId ends at 1.2 s, while m_flashTinted stays so that the row can still paint its
// fade-out.
void ActionItemsTabView::flashRequestedItem()
{
    if (!m_options.takeHighlightBlockId)
        return;
    // Asking uses the request up, even if the id turns out to have no row.
    const std::optional<QString> id = m_options.takeHighlightBlockId();
    if (!id)
        return;
    if (QWidget *target = row(*id)) {
        // A margin of half the viewport's height brings the row near the middle instead of just
        // inside the edge: 200 px above and below in a viewport 400 px high, as far as the scroll
        // range allows.
        m_scroll->ensureWidgetVisible(target, 0, m_scroll->viewport()->height() / 2);
        target->update();
    }
    m_flashedBlockId = id;
    // When the flash moves to another item, the old row is repainted without its tint and the new
    // one starts from 0. The same item asked for again keeps its present tint and rises from
    // there, without a jump.
    if (m_flashTinted != *id) {
        if (QWidget *before = row(m_flashTinted))
            before->update();
        m_flashTint = 0;
        m_flashTinted = *id;
    }
    easeFlashTint(1, kFlashInDuration, QEasingCurve::InQuad);
    QPointer<ActionItemsTabView> self(this);
    // The reset does not look at which item flashes by then.
    Scheduler::shared().schedule(
            kFlashDuration,
            [self] {
                if (!self)
                    return;
                // The exchange clears the id and tells whether it was still set; if an earlier
                // reset has cleared it already, no second fade starts.
                if (std::exchange(self->m_flashedBlockId, std::nullopt))
                    self->easeFlashTint(0, kFlashOutDuration, QEasingCurve::OutQuad);
            },
            this);
}

// Starts from the tint as it stands, so a fade that begins before the last one has finished goes
// on smoothly. From 1 to 0, a progress of 0.25 gives 1 + (0 − 1) × 0.25 = 0.75.
void ActionItemsTabView::easeFlashTint(double to, double duration, const QEasingCurve &easing)
{
    const double from = m_flashTint;
    QPointer<ActionItemsTabView> self(this);
    Motion::animate(this, "flashTint", duration, easing, [self, from, to](double v) {
        if (!self)
            return;
        self->m_flashTint = from + (to - from) * v;
        // The row is found anew on each step, because a refresh may have replaced it since the
        // last one.
        if (QWidget *target = self->row(self->m_flashTinted))
            target->update();
    });
}

// An empty list leaves the request untouched, so the item can still flash when the notes arrive
// and refresh fills the list.
void ActionItemsTabView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!showsEmptyState())
        flashRequestedItem();
}

void ActionItemsTabView::paintEvent(QPaintEvent *)
{
    // The colour is looked up on each paint, so a changed palette shows with the next repaint.
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

} // namespace murvane::RecordingDetail
