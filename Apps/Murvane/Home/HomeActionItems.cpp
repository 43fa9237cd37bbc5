/*
 * Shows the action items of recent recordings on Home, as a section of at most three rows and as a
 * popup with the whole open list. The model keeps no copy: it reads the items through the
 * completed-action store at each call, and its queued change signal makes the section, the popup
 * and the list rebuild. A click on a box goes to the list's toggle, which writes the store, eases
 * the tick and lets the row linger; a click elsewhere on a row opens the item. Section and popup
 * keep their list across changes while items stay open, because it holds the lingering state.
 */
#include "Murvane/Home/HomeActionItems.h"

#include "Murvane/Home/HomeCards.h"
#include "Murvane/Home/HomeLabels.h"
#include "Murvane/Home/HomeTexts.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/UIKit/KeyedRows.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace murvane::Home {

namespace HomeActionItemsFile {

// Rounds to the nearest whole pixel, halves away from zero: 26 at a text scale of 1.25 is 32.5 and
// becomes 33.
int scaled(double value, double textScale)
{
    return int(std::lround(value * textScale));
}

// The 16-point tick face, in a 28-point area from its top-left corner.
class CheckBox : public QAbstractButton
{
public:
    // The state given here is final for this box. A click only emits clicked; the list makes a new
    // row with a new box once the stored state differs.
    CheckBox(bool completed, QWidget *parent)
        : QAbstractButton(parent)
        , m_completed(completed)
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("homeActionItemCheck"));
    }

protected:
    // The look runs from 0 (empty) to 1 (ticked) and drives all three parts together: at 0.5 the
    // border is mixed halfway towards the success colour, and the fill and the tick are drawn with
    // 0.5 as their opacity.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 2-wide pen is centred on this edge, so the outline covers 0 to 16. A rectangle
        // starting at 0 would lose the outer half of its top and left lines.
        const QRectF face(1, 1, 14, 14);
        // Part-way while a tick eases in or out.
        const double look = std::clamp(m_look ? m_look() : (m_completed ? 1.0 : 0.0), 0.0, 1.0);
        const QColor success = paletteColor(ColorToken::success);
        painter.setPen(QPen(Motion::mixed(paletteColor(ColorToken::border), success, look), 2));
        painter.setBrush(look > 0 ? QBrush(paletteColor(ColorToken::success, look)) : Qt::NoBrush);
        painter.drawRoundedRect(face, 4, 4);
        if (look > 0) {
            QPen tick(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            // Set only after the face is drawn, whose fill already carries the look in its colour;
            // set earlier, it would fade the face twice.
            painter.setOpacity(look);
            painter.setPen(tick);
            painter.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
        }
    }

public:
    // Asked anew at each paint, so whoever animates it only has to call update(). While it is
    // empty the box falls back to the fixed state from its constructor.
    std::function<double()> m_look;

private:
    bool m_completed;
};

// The large form fills the popup's body, with a 28-point icon centred over the text and no
// background of its own. The small form is a single line on a faint fill for the Home section.
QWidget *allDoneCard(bool large, QWidget *parent)
{
    auto *card = new Surface({.fill = ColorToken::text, .fillOpacity = large ? 0.0 : 0.03, .radius = 10}, parent);
    card->setObjectName(QStringLiteral("homeActionItemsAllDone"));
    // The two branches have different pointer types with no conversion between them, so one is
    // cast to the common base and the other then converts to it.
    QBoxLayout *layout = large ? static_cast<QBoxLayout *>(new QVBoxLayout(card)) : new QHBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    auto *icon = new QLabel(card);
    const int side = large ? 28 : 14;
    // The colour is fixed in the pixmap here, so a change of theme needs a new card rather than a
    // repaint.
    icon->setPixmap(QPixmap::fromImage(Symbols::image(QStringLiteral("checkmark.circle.fill"), side,
                                                      paletteColor(ColorToken::success))));
    icon->setFixedSize(side, side);
    QLabel *text = homeLabel(homeText(QStringLiteral("home.actions.empty")), 13, QFont::Normal, ColorToken::textTertiary, card);
    if (large) {
        layout->addStretch(1);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        layout->addWidget(text, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    } else {
        layout->addWidget(icon);
        layout->addWidget(text, 1);
    }
    return card;
}

} // namespace HomeActionItemsFile

using namespace HomeActionItemsFile;

QSize actionItemsPopupSize(double textScale)
{
    return {scaled(620, textScale), scaled(560, textScale)};
}

int actionItemsPopupHeaderHeight(double textScale)
{
    return scaled(48, textScale);
}

int actionItemsPopupCloseSide(double textScale)
{
    return scaled(26, textScale);
}

// ---- Model ------------------------------------------------------------------------------------------

HomeActionItemsModel::HomeActionItemsModel(Recordings::CompletedActionStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store ? store : &Recordings::CompletedActionStore::shared())
{
    // The store speaks before it changes: the views hear of it once the change is made.
    connect(m_store, &Recordings::CompletedActionStore::willChange, this, &HomeActionItemsModel::changed,
            Qt::QueuedConnection);
}

// The window moves with the clock: each call counts lookback seconds back from now. Without a task
// store the answer is empty, which callers can't tell from having no items, and the section hides
// in both cases.
QList<HomeActionItemsModel::Item> HomeActionItemsModel::items() const
{
    TaskStore *tasks = m_store->store();
    if (!tasks)
        return {};
    const QDateTime since = Clock::shared().now().addSecs(-lookback);
    QList<Item> result;
    for (const Authorized::ActionItem &task : tasks->tasks(since, true))
        result.append({task.blockId, task.recordingId, task.name, task.recordingTitle.value_or(QString()),
                       task.recordingTime});
    return result;
}

// Keeps the order of items(). Each item is asked for its state, so one call here may also start
// loads for several recordings.
QList<HomeActionItemsModel::Item> HomeActionItemsModel::openItems() const
{
    QList<Item> open;
    for (const Item &item : items())
        if (!isCompleted(item))
            open.append(item);
    return open;
}

bool HomeActionItemsModel::isCompleted(const Item &item) const
{
    // Starts one load of the recording's items when the store has none yet; answers at once.
    return m_store->isCompleted(item.blockId, item.recordingId);
}

QCoro::Task<void> HomeActionItemsModel::reload()
{
    // The model and the task store can both be destroyed while the refresh is awaited, so both are
    // held through QPointers and checked before they are used again.
    QPointer<HomeActionItemsModel> self(this);
    TaskStore *tasks = m_store->store();
    if (!tasks)
        co_return;
    QPointer<TaskStore> guard(tasks);
    auto refreshing = tasks->refresh(Clock::shared().now().addSecs(-lookback));
    co_await std::move(refreshing);
    // The change is announced only if the refreshed task store is still the current one. It goes
    // out through the completed-action store, so its other listeners hear it too, and this model's
    // own changed signal follows through the queued connection.
    if (self && guard && self->m_store->store() == guard)
        Q_EMIT self->m_store->willChange();
}

// ---- Row --------------------------------------------------------------------------------------------

HomeActionItemRow::HomeActionItemRow(const HomeActionItemsModel::Item &item, bool completed, const QDateTime &now,
                                     std::function<void()> onToggle, std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent)
    , m_completed(completed)
    , m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("homeActionItemRow"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    // No right margin here: the text column brings its own 12.
    row->setContentsMargins(12, 9, 0, 9);
    row->setSpacing(0);
    m_check = new CheckBox(completed, this);
    // Replaces the name set in the box's constructor. The list looks its boxes up by this name to
    // repaint them during an ease.
    m_check->setObjectName(QStringLiteral("checkBox"));
    // A screen reader meets the painted tick as the item's check box.
    m_check->setAccessibleName(item.name);
    NSAccessibility::setAccessibilityRole(m_check, QAccessible::CheckBox);
    NSAccessibility::setAccessibilityChecked(m_check, completed);
    // Called without a check for an empty function, unlike onOpen, so a row must be given a toggle
    // callback.
    connect(m_check, &QAbstractButton::clicked, this, [onToggle] { onToggle(); });
    // The face sits 1 below the row's top; the 28-point area reaches 12 past its edges.
    row->addWidget(m_check, 0, Qt::AlignTop);
    // A click anywhere on the text opens the item.
    auto *textColumn = new QWidget(this);
    // Mouse events fall through to the row, whose release handler opens the item. The check box is
    // not transparent and keeps its clicks, so ticking does not open anything.
    textColumn->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *texts = new QVBoxLayout(textColumn);
    texts->setContentsMargins(0, 0, 12, 0);
    texts->setSpacing(3);
    m_name = homeLabel(item.name, 13, QFont::Normal, completed ? ColorToken::textTertiary : ColorToken::text, textColumn);
    m_name->setObjectName(QStringLiteral("nameLabel"));
    wrapToGivenWidth(m_name);
    // Room for two lines and 2 spare pixels: a line spacing of 17 gives 36. Anything beyond that
    // in a longer name is cut off.
    m_name->setMaximumHeight(QFontMetrics(m_name->font()).lineSpacing() * 2 + 2);
    if (completed) {
        QFont struck = m_name->font();
        struck.setStrikeOut(true);
        m_name->setFont(struck);
    }
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_name);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(0);
    QLabel *title = homeLabel(item.recordingTitle + QStringLiteral(" \u00B7 "), 11, QFont::Normal,
                              ColorToken::textTertiary, textColumn);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    const int offset = dayOffset(item.recordingDate, now);
    // For an open item an offset of 0 or less gives the warning colour, 1 and 2 give danger, and 3
    // or more stays muted. The first two groups are also set in demi-bold; a completed item is
    // muted and plain whatever its date.
    ColorToken colour = ColorToken::textTertiary;
    if (!completed)
        colour = offset <= 0 ? ColorToken::warning : offset <= 2 ? ColorToken::danger : ColorToken::textTertiary;
    const bool strong = !completed && offset <= 2;
    m_date = homeLabel(actionDateLabel(item.recordingDate, now), 11, strong ? QFont::DemiBold : QFont::Normal, colour, textColumn);
    m_date->setAttribute(Qt::WA_TransparentForMouseEvents);
    meta->addWidget(title);
    meta->addWidget(m_date);
    meta->addStretch(1);
    texts->addLayout(meta);
    row->addWidget(textColumn, 1, Qt::AlignTop);
}

// The cast relies on the constructor having made m_check a CheckBox. The function is called from
// later paints, so all it captures must live as long as the row.
void HomeActionItemRow::setTickLook(std::function<double()> look)
{
    static_cast<CheckBox *>(m_check)->m_look = std::move(look);
    m_check->update();
}

void HomeActionItemRow::open()
{
    if (m_onOpen)
        m_onOpen();
}

void HomeActionItemRow::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // The release arrives here even when the pointer has left the row since the press, so the
    // bounds check lets the user drag away to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
}

// Draws only the hover background; at rest the row is transparent and its parent shows through.
void HomeActionItemRow::paintEvent(QPaintEvent *)
{
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paletteColor(ColorToken::text, 0.03));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void HomeActionItemRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void HomeActionItemRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

// ---- List -------------------------------------------------------------------------------------------

HomeActionItemsList::HomeActionItemsList(HomeActionItemsModel *model, std::optional<int> limit,
                                         std::function<void(const HomeActionItemsModel::Item &)> onOpenItem,
                                         QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_limit(limit)
    , m_onOpenItem(std::move(onOpenItem))
    , m_ticks(new TickLooks(tickDuration, this))
{
    setObjectName(QStringLiteral("homeActionItemsList"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_rows = new KeyedRows(m_layout);
    connect(model, &HomeActionItemsModel::changed, this, &HomeActionItemsList::scheduleRebuild);
    // The first build is direct, so the list has its rows when the constructor returns. Later ones
    // go through scheduleRebuild.
    rebuild();
}

// Merges several requests into one rebuild: a tick asks for one itself and the store's change may
// ask again. Waiting for the event loop also means that a row is not replaced while its own click
// is still being handled.
void HomeActionItemsList::scheduleRebuild()
{
    if (std::exchange(m_rebuildQueued, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the rebuild, so that a change arriving during it can queue another.
        m_rebuildQueued = false;
        rebuild();
    }, Qt::QueuedConnection);
}

void HomeActionItemsList::rebuild()
{
    const QDateTime now = Clock::shared().now();
    QList<KeyedRows::Row> rows;
    for (const HomeActionItemsModel::Item &item : m_model->items()) {
        // The limit counts rows kept, lingering ones included. With a limit of 3 and items A to D,
        // a freshly ticked A still holds its slot beside B and C; D moves in when A's linger ends.
        if (m_limit && rows.size() >= *m_limit)
            break;
        const bool completed = m_model->isCompleted(item);
        if (completed && !m_lingering.contains(item.identifier()))
            continue;
        // What the row draws: a row that still draws this stays as it is.
        const QString drawn = QStringList{item.name, item.recordingTitle, item.recordingDate.toString(Qt::ISODateWithMs),
                                          completed ? QStringLiteral("1") : QStringLiteral("0"),
                                          now.toLocalTime().date().toString(Qt::ISODate)}
                                      .join(u'\n');
        // The key says which item a row stands for, the drawn text whether its content still
        // holds. A tick turns the "0" into "1", so the row is made again under the same key.
        // Today's local date is included because the date label depends on it: the first rebuild
        // after midnight renews the rows.
        rows.append({.key = item.identifier(),
                     .make = [this, item, completed, now, drawn] {
                         auto *row = new HomeActionItemRow(
                                 item, completed, now, [this, item] { toggle(item); },
                                 [this, item] {
                                     if (m_onOpenItem)
                                         m_onOpenItem(item);
                                 },
                                 this);
                         row->setProperty("drawn", drawn);
                         // The look is found by identifier in the list's tick state, not kept in
                         // the row, so an ease begun on the old row continues on the one that
                         // replaces it. Capturing the list directly holds because the row is its
                         // child.
                         row->setTickLook([this, id = item.identifier(), completed] { return m_ticks->look(id, completed); });
                         return row;
                     },
                     .isCurrent = [drawn](QWidget *row) { return row->property("drawn").toString() == drawn; }});
    }
    // A ticked row leaves when its linger ends, ease-out over 0.45 s, and the next open item takes
    // its slot the same way; other changes (a reload, a reopened item) are shown at once.
    const double duration = std::exchange(m_lingerEnded, false) ? 0.45 : 0.0;
    m_rows->apply(rows, duration, QEasingCurve::OutQuad);
}

void HomeActionItemsList::toggle(const HomeActionItemsModel::Item &item)
{
    // Read before the write below. From here on it means the state before the click: the new
    // value, the linger and the analytics text all derive from it.
    const bool completed = m_model->isCompleted(item);
    const QString identifier = item.identifier();
    // The state the user chose is written, not a flip: a refresh in between cannot turn it around.
    m_model->store()->setCompleted(item.blockId, item.recordingId, !completed);
    // The box fills (or empties) over 0.18 s on whichever row shows the item.
    QPointer<HomeActionItemsList> ticking(this);
    m_ticks->ease(identifier, !completed, [ticking] {
        // The rebuild may replace the ticked row while the ease runs, so the boxes are looked up
        // at each step instead of one pointer being kept.
        if (ticking)
            for (QWidget *box : ticking->findChildren<QWidget *>(QStringLiteral("checkBox")))
                box->update();
    });
    if (completed) {
        // A reopened item is shown because it is open and needs no linger.
        m_lingering.remove(identifier);
    } else {
        // Must be in the set before the queued rebuild runs; otherwise the item, now completed,
        // would be skipped and its row would vanish at once.
        m_lingering.insert(identifier);
        QPointer<HomeActionItemsList> self(this);
        Scheduler::shared().schedule(HomeActionItemsModel::lingerDuration, [self, identifier] {
            if (!self)
                return;
            self->m_lingering.remove(identifier);
            // Marks the coming rebuild as the one to animate. That rebuild resets the flag as it
            // reads it, so later changes appear at once again.
            self->m_lingerEnded = true;
            self->scheduleRebuild();
        }, this);
    }
    scheduleRebuild();
    analytics::AppRecording input{.meta = analytics::Meta{QStringLiteral("Complete Action Item From Home"), Version(3, 5, 0)}};
    input.feature = analytics::AppFeature::summary_task;
    input.placement = analytics::Placement::home;
    input.action = analytics::UserAction::select;
    input.recordingId = item.recordingId;
    // Names the state after the click: an item that was completed before is now reopened.
    input.metadata = completed ? QStringLiteral("reopened") : QStringLiteral("done");
    // The builder adds the selected microphone's name.
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(input));
}

// ---- Section ----------------------------------------------------------------------------------------

HomeActionItemsSection::HomeActionItemsSection(HomeActionItemsModel *model,
                                               std::function<void(const HomeActionItemsModel::Item &)> onOpenItem,
                                               std::function<void()> onOpenAll, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onOpenItem(std::move(onOpenItem))
    , m_onOpenAll(std::move(onOpenAll))
{
    setObjectName(QStringLiteral("homeActionItemsSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    // Queued separately from the list's own rebuild. This one settles the count in the link and
    // whether a list or the all-done card is shown, while the list looks after its rows.
    connect(model, &HomeActionItemsModel::changed, this, [this] {
        if (std::exchange(m_rebuildQueued, true))
            return;
        QMetaObject::invokeMethod(this, [this] {
            m_rebuildQueued = false;
            rebuild();
        }, Qt::QueuedConnection);
    });
    rebuild();
}

void HomeActionItemsSection::rebuild()
{
    const QList<HomeActionItemsModel::Item> items = m_model->items();
    int open = 0;
    for (const HomeActionItemsModel::Item &item : items)
        open += m_model->isCompleted(item) ? 0 : 1;
    const bool hasItems = !items.isEmpty();
    // With no items at all the whole section hides, header included. With items that are all
    // completed it stays and shows the all-done card.
    setVisible(hasItems);
    // The list keeps its own lingering items: it stays while some item is open.
    if (m_list && open > 0 && m_openCount > 0 && hasItems == m_hasItems) {
        // Going from 5 open items to 4 ends here with a new link text. Going from 1 to 0, or from
        // 0 to 1, falls through and builds the section again.
        m_openCount = open;
        if (m_allLink)
            m_allLink->setText(homeText(QStringLiteral("home.actions.all"), {QLocale().toString(open)}));
        m_allLink->updateGeometry();
        return;
    }
    clearLayoutLater(m_layout);
    // These widgets leave with the cleared layout, so the pointers must not outlast it. A null
    // m_list also sends the next rebuild down the full path until a list exists again.
    m_list = nullptr;
    m_allLink = nullptr;
    m_allDone = nullptr;
    m_openCount = open;
    m_hasItems = hasItems;
    if (!hasItems)
        return;
    std::optional<QString> link;
    // With nothing open the link stays unset and the header gets an empty callback.
    if (open > 0)
        link = homeText(QStringLiteral("home.actions.all"), {QLocale().toString(open)});
    auto *header = new SectionHeader(homeText(QStringLiteral("home.section.action_items")), link,
                                     open > 0 ? m_onOpenAll : std::function<void()>(), this);
    m_allLink = header->linkButton();
    m_layout->addWidget(header);
    if (open == 0) {
        m_allDone = HomeActionItemsFile::allDoneCard(false, this);
        m_layout->addWidget(m_allDone);
        return;
    }
    m_list = new HomeActionItemsList(m_model, 3, m_onOpenItem, this);
    m_layout->addWidget(m_list);
}

// ---- Popup ------------------------------------------------------------------------------------------

HomeActionItemsPopup::HomeActionItemsPopup(HomeActionItemsModel *model,
                                           std::function<void(const HomeActionItemsModel::Item &)> onOpenItem,
                                           std::function<void()> onClose, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_onOpenItem(std::move(onOpenItem))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("homeActionItemsPopup"));
    // Read once: the fixed size, the header height and the close button all use this value, so
    // they keep their proportions for the life of the popup.
    const double scale = FontStore::textScale();
    setFixedSize(actionItemsPopupSize(scale));
    setAutoFillBackground(true);
    setTokenColor(this, QPalette::Window, ColorToken::bg);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    header->setFixedHeight(actionItemsPopupHeaderHeight(scale));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 0, 12, 0);
    QLabel *title = homeLabel(homeText(QStringLiteral("home.section.action_items")), 11, QFont::Medium,
                              ColorToken::textTertiary, header);
    QFont spaced = title->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title->setFont(spaced);
    m_badge = homeLabel(QString(), 11, QFont::DemiBold, ColorToken::textTertiary, header);
    m_badge->setObjectName(QStringLiteral("homeActionItemsCount"));
    m_badge->setContentsMargins(6, 1, 6, 1);
    // Captures the label pointer by value because the theme handler calls this again after the
    // constructor has returned. The style sheet holds plain colour numbers, which don't follow the
    // palette by themselves.
    const auto paintBadge = [badgeLabel = m_badge] {
        const QColor badge = paletteColor(ColorToken::text, 0.06);
        badgeLabel->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); border-radius: 8px;")
                                          .arg(badge.red())
                                          .arg(badge.green())
                                          .arg(badge.blue())
                                          .arg(badge.alpha()));
    };
    paintBadge();
    auto *close = new PillButton(QStringLiteral("\u2715"),
                                 {.fontSize = 11, .weight = QFont::DemiBold, .textColour = ColorToken::textTertiary,
                                  .radius = 4, .horizontalPadding = 0, .height = actionItemsPopupCloseSide(scale)},
                                 header);
    close->setFixedSize(actionItemsPopupCloseSide(scale), actionItemsPopupCloseSide(scale));
    close->setObjectName(QStringLiteral("homeActionItemsClose"));
    close->setToolTip(homeText(QStringLiteral("home.actions.close")));
    // Goes through reject(), as the Escape key does in a QDialog, so both ways out run the close
    // callback.
    connect(close, &QAbstractButton::clicked, this, &HomeActionItemsPopup::reject);
    m_close = close;
    headerRow->addWidget(title);
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headerRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    headerRow->addSpacing(8);
    headerRow->addWidget(close);
    column->addWidget(header);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    setTokenColor(divider, QPalette::Window, ColorToken::borderSubtle);
    column->addWidget(divider);
    // The part that rebuild() empties and fills; the header and divider stay outside it and are
    // made only once.
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);
    connect(model, &HomeActionItemsModel::changed, this, [this] {
        // Queued without merging: two changes run rebuild twice, but with a list in place and
        // items still open each run only sets the badge.
        QMetaObject::invokeMethod(this, &HomeActionItemsPopup::rebuild, Qt::QueuedConnection);
    });
    // At a change of look while the popup shows (the desktop's switch): its header in the new
    // colours and its body made again, as Home makes its sections again.
    onThemeChange(this, [this, paintBadge] {
        paintBadge();
        recolourHomeLabels(this);
        // Without this the early return in rebuild() would keep the list in its old colours. Its
        // lingering rows go with it, so completed items disappear at once.
        m_list = nullptr;
        rebuild();
    });
    rebuild();
}

void HomeActionItemsPopup::rebuild()
{
    // The badge counts open items only, so it can be lower than the number of rows while ticked
    // ones linger.
    const int open = int(m_model->openItems().size());
    m_badge->setText(QString::number(open));
    // The list keeps its lingering rows while some item stays open.
    if (open > 0 && m_list)
        return;
    clearLayoutLater(m_bodyLayout);
    m_list = nullptr;
    // Ticking the last open item swaps the list for the card at the next rebuild, without waiting
    // for the linger to end.
    if (open == 0) {
        m_bodyLayout->addWidget(allDoneCard(true, m_body), 1);
        return;
    }
    auto *scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, which makes long names wrap; sideways scrolling
    // is switched off to match.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto *content = new QWidget;
    auto *padding = new QVBoxLayout(content);
    padding->setContentsMargins(10, 12, 10, 12);
    m_list = new HomeActionItemsList(
            m_model, std::nullopt,
            [this](const HomeActionItemsModel::Item &item) {
                // The popup closes first, then the recording opens.
                reject();
                if (m_onOpenItem)
                    m_onOpenItem(item);
            },
            content);
    padding->addWidget(m_list);
    // Takes up the spare height, so a short list stays at the top.
    padding->addStretch(1);
    scroll->setWidget(content);
    m_bodyLayout->addWidget(scroll, 1);
}

void HomeActionItemsPopup::reject()
{
    // The flag is set before the callback runs, so a callback that calls reject() again does not
    // run twice. It is never reset: one popup object reports its closing once. The callback must
    // not delete the popup directly, since QDialog::reject() and the item click that closed it
    // still use the object afterwards.
    if (!std::exchange(m_closed, true) && m_onClose)
        m_onClose();
    QDialog::reject();
}

} // namespace murvane::Home
