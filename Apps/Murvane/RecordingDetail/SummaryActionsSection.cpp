/*
 * Builds the block of action items under a summary: a divider, a caption with the count, and a row
 * with tick box, name and topic for every task that summaryActionRows() yields. Rows are not
 * patched in place: rebuild() discards the layout's content and makes it anew on construction,
 * after a tick made here and when the store announces a change. The completion state lives in the
 * store, while the TickLooks object outlives the rows and carries a running ease from a replaced
 * row to its successor. Without a store the rows still show, unticked, and a click changes
 * nothing.
 */
#include "Murvane/RecordingDetail/SummaryActionsSection.h"

#include "Murvane/RecordingDetail/DetailTabWidgets.h"
#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneUI/FontStore.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvane::RecordingDetail {

namespace SummaryActionsSectionFile {

// A divider one pixel high. The colour is looked up from the token at each paint instead of being
// stored.
class Line final : public QWidget
{
public:
    Line(ColorToken token, QWidget *parent)
        : QWidget(parent)
        , m_token(token)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), paletteColor(m_token));
    }

private:
    ColorToken m_token;
};

// The tick box; its clickable area is 28 × 28 from the box's top-left corner.
class Checkbox final : public QWidget
{
public:
    // `ticked` stays as given for the life of the box; a toggle leads to a new box made by
    // rebuild(). `look` is asked again at every paint, so a running ease needs no more than
    // update() on the box.
    Checkbox(bool ticked, std::function<double()> look, std::function<void()> onToggle, QWidget *parent)
        : QWidget(parent)
        , m_ticked(ticked)
        , m_look(std::move(look))
        , m_onToggle(std::move(onToggle))
    {
        setObjectName(QStringLiteral("actionCheckbox"));
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Half of the 1.5 line is 0.75, so a stroke centred on the box's edge runs from 0 to 15
        // and is not cut off at the widget's border. Box and mark share the centre 7.5: 0.75 +
        // 13.5 / 2 and 3.5 + 8 / 2.
        paintTickBox(painter,
                     {.box = QRectF(0.75, 0.75, 13.5, 13.5),
                      .mark = QRectF(3.5, 3.5, 8, 8),
                      .lineWidth = 1.5,
                      .ticked = m_ticked,
                      .look = m_look()});
    }
    // Qt sends the release to the widget that got the press, even when the pointer has left it.
    // The check against rect() therefore lets the user drag off the box to call the click off.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onToggle)
            m_onToggle();
    }

private:
    bool m_ticked;
    std::function<double()> m_look;
    std::function<void()> m_onToggle;
};

// The row's container, which paints its own separator along its last pixel line; the row layout's
// bottom margin of 9 keeps the texts off it.
class RowBottomLine final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), paletteColor(ColorToken::borderSubtle));
    }
};

} // namespace SummaryActionsSectionFile

// The layout and m_ticks must exist before the closing rebuild(), which casts layout() to
// QVBoxLayout and hands m_ticks to the boxes. The blocks are kept as given here, so later rebuilds
// differ in ticks, not in rows.
SummaryActionsSection::SummaryActionsSection(QList<Block> blocks, QString recordingId,
                                             std::function<void()> onOpenActions,
                                             Recordings::CompletedActionStore *completedStore, QWidget *parent)
    : QWidget(parent)
    , m_blocks(std::move(blocks))
    , m_recordingId(std::move(recordingId))
    , m_onOpenActions(std::move(onOpenActions))
    , m_store(completedStore)
    , m_ticks(new TickLooks(tickDuration, this))
{
    setObjectName(QStringLiteral("summaryActionsSection"));
    new QVBoxLayout(this);
    // Queued, so that rebuild() runs from the event loop after the emitting call has returned and
    // isCompleted() reads the state as it is after the change.
    if (m_store)
        connect(m_store, &Recordings::CompletedActionStore::willChange, this, &SummaryActionsSection::rebuild,
                Qt::QueuedConnection);
    rebuild();
}

bool SummaryActionsSection::isCompleted(const QString &actionId) const
{
    return m_store && m_store->isCompleted(actionId, m_recordingId);
}

// The new state is read before the store changes, because isCompleted() would give the opposite
// afterwards. The rows are rebuilt before the ease starts, so its callback finds the new row under
// the item's name.
void SummaryActionsSection::toggle(const QString &actionId)
{
    if (!m_store)
        return;
    const bool ticked = !isCompleted(actionId);
    m_store->toggle(actionId, m_recordingId);
    rebuild();
    // The box fills and the mark shows (or go) over 0.15 s, on whichever row shows the item then.
    QPointer<SummaryActionsSection> self(this);
    m_ticks->ease(actionId, ticked, [self, actionId] {
        if (!self)
            return;
        // (rows being replaced wait for their deletion under the same name)
        for (QWidget *row : self->findChildren<QWidget *>(QStringLiteral("actionRow-") + actionId))
            if (auto *box = row->findChild<QWidget *>(QStringLiteral("actionCheckbox")))
                box->update();
    });
}

// Can run inside the mouse handler of a box it is about to replace (Checkbox, toggle(),
// rebuild()), hence the deferred clearing: deleting that box at once would pull it away under its
// own event. Without rows the whole section hides, divider included, and a later call with rows
// shows it again.
void SummaryActionsSection::rebuild()
{
    using namespace SummaryActionsSectionFile;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    clearLayoutLater(layout);
    m_rows = summaryActionRows(m_recordingId, m_blocks);
    if (m_rows.isEmpty()) {
        hide();
        return;
    }
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new Line(ColorToken::border, this));
    layout->addSpacing(18);

    auto *captionRow = new QWidget(this);
    auto *captionLayout = new QHBoxLayout(captionRow);
    captionLayout->setContentsMargins(0, 0, 0, 0);
    QFont captionFont = appFont(10, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    // The text's "%@" takes the row count in the user's number format, and upper-casing comes last
    // so that it covers the finished caption.
    auto *caption = new TokenLabel(detailText(QStringLiteral("recording.summary.actions"))
                                           .replace(QStringLiteral("%@"), QLocale().toString(m_rows.size()))
                                           .toUpper(),
                                   ColorToken::textTertiary, captionFont, captionRow);
    caption->setObjectName(QStringLiteral("actionsCaption"));
    captionLayout->addWidget(caption);
    captionLayout->addStretch(1);
    if (m_onOpenActions) {
        // A button reads a single '&' as the mark of a shortcut letter and would swallow it;
        // doubled, it shows as one.
        auto *open = new QPushButton(
                detailText(QStringLiteral("recording.summary.actions.open")).replace(u'&', QStringLiteral("&&"))
                        + QStringLiteral(" ↑"),
                captionRow);
        open->setObjectName(QStringLiteral("openActions"));
        open->setToolTip(detailText(QStringLiteral("recording.summary.actions.open.hint")));
        open->setFont(appFont(11, QFont::Medium));
        open->setCursor(Qt::PointingHandCursor);
        open->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px;"
                                           " padding: 3px 8px; }")
                                    .arg(paletteColor(ColorToken::accent).name(QColor::HexArgb),
                                         paletteColor(ColorToken::accent, 0.10).name(QColor::HexArgb)));
        connect(open, &QPushButton::clicked, this, [this] {
            if (m_onOpenActions)
                m_onOpenActions();
        });
        captionLayout->addWidget(open);
    }
    layout->addWidget(captionRow);
    layout->addSpacing(6);

    for (const SummaryActionRow &row : m_rows) {
        const bool ticked = isCompleted(row.id);
        auto *line = new RowBottomLine(this);
        // toggle() looks rows up by this name, so the prefix here and there must stay the same.
        line->setObjectName(QStringLiteral("actionRow-") + row.id);
        auto *rowLayout = new QHBoxLayout(line);
        rowLayout->setContentsMargins(0, 9, 0, 9);
        rowLayout->setSpacing(10);
        const QString id = row.id;
        // The box captures the item's id by value, not the row, since the loop variable is gone by
        // the time it is painted or clicked.
        rowLayout->addWidget(new Checkbox(
                                     ticked, [this, id, ticked] { return m_ticks->look(id, ticked); },
                                     [this, id] { toggle(id); }, line),
                             0, Qt::AlignTop);
        QFont nameFont = appFont(13, QFont::Normal);
        nameFont.setStrikeOut(ticked);
        auto *name = new TokenLabel(row.name, ticked ? ColorToken::textTertiary : ColorToken::text, nameFont, line);
        name->setWordWrap(true);
        rowLayout->addWidget(name, 1, Qt::AlignTop);
        rowLayout->addSpacing(12);
        auto *topic
                = new TokenLabel(row.topic.value_or(detailText(QStringLiteral("recording.summary.actions.no_topic"))),
                                 ColorToken::textTertiary, appFont(11, QFont::Normal), line);
        topic->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        topic->setAlignment(Qt::AlignRight | Qt::AlignTop);
        rowLayout->addWidget(topic, 0, Qt::AlignTop);
        layout->addWidget(line);
    }
    show();
}

} // namespace murvane::RecordingDetail
