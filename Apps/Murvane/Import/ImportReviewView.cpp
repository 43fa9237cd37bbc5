// The import's transcript review.
#include "Murvane/Import/ImportReviewView.h"

#include "Murvane/Import/ImportOptions.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneUI/FontStore.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace murvane {

using namespace ImportUI;

namespace importReviewView {

// These paddings place the chip, text and bin, and sizeHint adds the vertical one to the row's
// height. Painting, hit testing and measuring each apply them on their own, so a change has to
// reach every place that uses them.
constexpr int kRowPadH = 10;
constexpr int kRowPadV = 6;
// Both the start of the time column and the cap on a chip's width: times begin 110 + 4 = 114 from
// the row's left, so a long speaker name is elided instead of running into them.
constexpr int kChipColumn = 110;
constexpr int kTimeColumn = 72;
constexpr int kListPadH = 16;
// Room around the copied notice for its shadow (blur 8 each way, 4 down).
const QMargins kNoticeShadowMargins(8, 4, 8, 12);

QFont chipFont()
{
    return appFont(10, QFont::Medium);
}

// Shared by sizeHint, paint and the label from createEditor. If one of them used another font, the
// lines would wrap differently from the height the row was given.
QFont segmentFont()
{
    return appFont(13, QFont::Normal);
}

// Drawn at twice the size for sharp edges on dense screens: a side of 8 gives a 16 by 16 pixmap
// that still measures 8 by 8. The ratio is set before the painter starts, so the ellipse is given
// in the logical size. A new pixmap holds undefined pixels, hence the transparent fill.
QPixmap speakerDot(const QColor &color, int side)
{
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, side, side));
    return pixmap;
}

// A line edit without a frame or background, in palette colours that follow the theme.
QLineEdit *plainField(const QFont &font, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    field->setFont(font);
    QPalette p = field->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(p);
    setTokenColor(field, QPalette::Text, ColorToken::text);
    setTokenColor(field, QPalette::PlaceholderText, ColorToken::textTertiary);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    return field;
}

} // namespace importReviewView

using namespace importReviewView;

namespace {

// Whether there is a speaker depends on the id role being valid, not on the name, so a speaker
// with an empty name does not get the "no speaker" wording.
QString chipLabel(const QModelIndex &index)
{
    return index.data(ImportReviewListModel::SpeakerIdRole).isValid()
                   ? index.data(ImportReviewListModel::SpeakerNameRole).toString()
                   : importText(QStringLiteral("import.segment.no_speaker"));
}

} // namespace

// The chip hugs its label up to the column's width. A name 40.3 wide with a speaker dot gives 8 +
// 10 + 41 + 1 + 4 + 7 + 8 = 79; without the dot it would be 69. Painting and click testing both
// use this rectangle, and both must pass an option whose gap has been taken off.
QRectF ImportSegmentDelegate::chipRect(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QRectF row = QRectF(option.rect).adjusted(kListPadH + kRowPadH, kRowPadV, -(kListPadH + kRowPadH), -kRowPadV);
    const QFontMetricsF metrics(chipFont());
    const bool hasSpeaker = index.data(ImportReviewListModel::SpeakerIdRole).isValid();
    // Whole pixels and one to spare: a name measured to the last fraction is elided when drawn.
    double width = 8 + (hasSpeaker ? 6 + 4 : 0) + std::ceil(metrics.horizontalAdvance(chipLabel(index))) + 1 + 4 + 7 + 8;
    width = std::min(width, double(kChipColumn));
    return QRectF(row.left(), row.top(), width, metrics.height() + 8);
}

// The room left for the name once the dot, the chevron and the paddings are taken off. A chip at
// its full 110 leaves 110 - 18 - 19 = 73 with a dot; the 79 wide chip leaves 42 for a name of 41,
// which is the spare pixel from chipRect.
QString ImportSegmentDelegate::chipText(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QRectF chip = chipRect(option, index);
    const double left = chip.left() + 8 + (index.data(ImportReviewListModel::SpeakerIdRole).isValid() ? 10 : 0);
    const double width = std::max(0.0, chip.right() - 8 - 7 - 4 - left);
    return QFontMetricsF(chipFont()).elidedText(chipLabel(index), Qt::ElideRight, width);
}

// A 24 by 24 square at the row's top right corner. It is the click area as well as the place of
// the bin, whose symbol is drawn smaller inside it.
QRectF ImportSegmentDelegate::deleteRect(const QStyleOptionViewItem &option)
{
    const QRectF row = QRectF(option.rect).adjusted(kListPadH + kRowPadH, kRowPadV, -(kListPadH + kRowPadH), -kRowPadV);
    return QRectF(row.right() - 24, row.top(), 24, 24);
}

// Takes the row after its paddings, not the item's rectangle. The text starts 110 + 4 + 72 + 8 =
// 194 from the left and leaves 28 on the right for the bin: a row 600 wide has 378 for text. The
// width stops at 0 in a very narrow list.
QRectF ImportSegmentDelegate::textRect(const QRectF &row)
{
    return QRectF(row.left() + kChipColumn + 4 + kTimeColumn + 8, row.top(),
                  std::max(0.0, row.width() - (kChipColumn + 4 + kTimeColumn + 8) - 4 - 24), row.height());
}

// Wraps the text at the width it will be painted with: an item 700 wide has a row of 648 and text
// of 426. The height is the tallest of text, bin (24) and chip, plus the paddings and the 1 that
// paint leaves free at the bottom. With text 17 high and a chip of 20, the bin decides: 24 + 12 +
// 1 = 37. The row next to a deleted one also carries the closing gap.
QSize ImportSegmentDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRectF row = QRectF(option.rect).adjusted(kListPadH + kRowPadH, 0, -(kListPadH + kRowPadH), 0);
    const double textWidth = std::max(80.0, textRect(QRectF(row.left(), 0, std::max(row.width(), 400.0), 0)).width());
    const QFontMetrics metrics(segmentFont());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, int(textWidth), 100000), Qt::TextWordWrap,
                                              index.data(ImportReviewListModel::TextRole).toString());
    const int content = std::max({bounds.height(), 24, QFontMetrics(chipFont()).height() + 8});
    return QSize(int(row.width()), content + 2 * kRowPadV + 1 + (index.row() == gapRow ? gap : 0));
}

// The view knows one rectangle per item, gap included, so each user of the item's geometry passes
// through here first. With a gap of 30 the top moves down by 30 if the gap is above, otherwise the
// bottom moves up by 30; other rows come back unchanged.
QStyleOptionViewItem ImportSegmentDelegate::withoutGap(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem own(option);
    if (index.row() == gapRow && gap > 0)
        own.rect.adjust(0, gapAbove ? gap : 0, 0, gapAbove ? 0 : -gap);
    return own;
}

void ImportSegmentDelegate::paint(QPainter *painter, const QStyleOptionViewItem &withGap, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The deleted row's picture is painted by its neighbour, inside the gap that neighbour
    // carries. The clip cuts the picture from below as the gap shrinks, since it stays pinned to
    // the gap's top left.
    if (index.row() == gapRow && gap > 0 && !ghost.isNull()) {
        // QRect::bottom() is the last row of pixels inside, hence the + 1: an item from 100 with
        // height 67 has its bottom at 166, and a gap of 30 below starts at 137.
        const QRect room(withGap.rect.left(), gapAbove ? withGap.rect.top() : withGap.rect.bottom() + 1 - gap,
                         withGap.rect.width(), gap);
        painter->save();
        painter->setClipRect(room);
        painter->setOpacity(ghostOpacity);
        painter->drawPixmap(room.topLeft(), ghost);
        painter->restore();
    }
    // From here on the item is handled as if it had no gap, so its contents keep their size while
    // the gap closes.
    const QStyleOptionViewItem option = withoutGap(withGap, index);
    // Together with the paddings below this gives the same left and top as chipRect works out for
    // itself: 26 in and 6 down.
    const QRectF outer = QRectF(option.rect).adjusted(kListPadH, 0, -kListPadH, -1);
    const bool hovered = index.row() == hoveredRow;
    if (hovered) {
        QPainterPath path;
        path.addRoundedRect(outer, 6, 6);
        painter->fillPath(path, paletteColor(ColorToken::surface, 0.3));
    }
    const QRectF row = outer.adjusted(kRowPadH, kRowPadV, -kRowPadH, -kRowPadV);

    // Speaker chip.
    const bool hasSpeaker = index.data(ImportReviewListModel::SpeakerIdRole).isValid();
    const QColor speakerColor = index.data(ImportReviewListModel::SpeakerColorRole).value<QColor>();
    const QRectF chip = chipRect(option, index);
    QPainterPath capsule;
    capsule.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
    painter->fillPath(capsule, withOpacity(hasSpeaker ? speakerColor : paletteColor(ColorToken::textTertiary), 0.1));
    double x = chip.left() + 8;
    const double mid = chip.center().y();
    if (hasSpeaker) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(speakerColor);
        painter->drawEllipse(QRectF(x, mid - 3, 6, 6));
        x += 10;
    }
    painter->setFont(chipFont());
    // The same tint as the capsule's fill above. The colours of the name and the chevron are
    // worked out against it, so the two opacities have to change together.
    const QColor chipTint = withOpacity(hasSpeaker ? speakerColor : paletteColor(ColorToken::textTertiary), 0.1);
    painter->setPen(readableOnPage(hasSpeaker ? speakerColor : paletteColor(ColorToken::textTertiary), 4.5, chipTint));
    const QRectF nameRect(x, chip.top(), std::max(0.0, chip.right() - 8 - 7 - 4 - x), chip.height());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, chipText(option, index));
    Symbols::draw(*painter, QStringLiteral("chevron.down"), QRectF(chip.right() - 8 - 7, mid - 3.5, 7, 7),
                  readableOnPage(paletteColor(ColorToken::textTertiary, 0.6), 3.0, chipTint));

    // Times.
    painter->setFont(appFont(10, QFont::Medium));
    painter->setPen(paletteColor(ColorToken::textTertiary));
    painter->drawText(QRectF(row.left() + kChipColumn + 4, row.top() + 2, kTimeColumn, row.height()),
                      Qt::AlignLeft | Qt::AlignTop, index.data(ImportReviewListModel::TimeRangeRole).toString());

    // Text (the selectable label draws it on the row under the pointer).
    if (index.row() != selectableRow) {
        // Font, wrapping, alignment and rectangle match the label that takes over on the
        // selectable row, so the words keep their place when the pointer enters or leaves.
        painter->setFont(segmentFont());
        painter->setPen(paletteColor(ColorToken::text));
        painter->drawText(textRect(row), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          index.data(ImportReviewListModel::TextRole).toString());
    }

    // Up to two rows show a bin at once: the hovered one fading in and the one just left fading
    // out. The inset of 6.5 leaves a symbol of 11 in the 24 wide click area.
    if (const double bin = binOpacity(index.row()); bin > 0)
        Symbols::draw(*painter, QStringLiteral("trash"), deleteRect(option).adjusted(6.5, 6.5, -6.5, -6.5),
                      paletteColor(ColorToken::danger, 0.7 * bin));
    painter->restore();
}

// Also read by setHoveredRow as the starting point of the next fade. The check for negative rows
// comes first because hoveredRow and binLeavingRow are -1 when there is none, and row -1 would
// otherwise match them.
double ImportSegmentDelegate::binOpacity(int row) const
{
    if (row < 0)
        return 0;
    if (row == hoveredRow)
        return binComing;
    if (row == binLeavingRow)
        return binLeaving;
    return 0;
}

// The "editor" changes nothing: it is a label whose text can be selected, opened by setHoveredRow
// as a persistent editor on one row at a time.
QWidget *ImportSegmentDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("importSegmentText"));
    // Left to itself a QLabel guesses the format and would render transcript text that looks like
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(segmentFont());
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    setTokenColor(label, QPalette::WindowText, ColorToken::text);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

void ImportSegmentDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *label = qobject_cast<QLabel *>(editor))
        label->setText(index.data(ImportReviewListModel::TextRole).toString());
}

// The label covers the text column alone, clear of the gap, the chip and the bin. toAlignedRect
// rounds outwards, so a fractional edge does not cut into the text.
void ImportSegmentDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &withGap,
                                                 const QModelIndex &index) const
{
    const QStyleOptionViewItem option = withoutGap(withGap, index);
    const QRectF outer = QRectF(option.rect).adjusted(kListPadH, 0, -kListPadH, -1);
    editor->setGeometry(textRect(outer.adjusted(kRowPadH, kRowPadV, -kRowPadH, -kRowPadV)).toAlignedRect());
}

// Answers the chip and the bin on release of the left button; true means the click is used up. It
// is reached by way of the view, and from the review's eventFilter for the row that holds the
// label.
bool ImportSegmentDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &withGap,
                                        const QModelIndex &index)
{
    const QStyleOptionViewItem option = withoutGap(withGap, index);
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPointF at = mouse->position();
    if (chipRect(option, index).contains(at)) {
        Q_EMIT chipClicked(index.row(), mouse->globalPosition().toPoint());
        return true;
    }
    // The bin is tested against the hovered row as well: a click in that corner of another row,
    // where no bin is offered or one is fading out, deletes nothing.
    if (index.row() == hoveredRow && deleteRect(option).contains(at)) {
        Q_EMIT deleteClicked(index.row());
        return true;
    }
    return false;
}

// The list model takes its pointer from m_editor, because the parameter is empty once it has been
// moved from. That makes the member order in the class matter: m_editor has to be declared before
// m_rows.
ImportTranscriptReviewView::ImportTranscriptReviewView(std::shared_ptr<ImportTranscriptEditorModel> editor,
                                                       Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_editor(std::move(editor))
    , m_actions(std::move(actions))
    , m_rows(new ImportReviewListModel(m_editor.get(), this))
    , m_delegate(new ImportSegmentDelegate(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QVBoxLayout;
    header->setContentsMargins(24, 20, 24, 12);
    header->setSpacing(14);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // The sheet's close button sits in the corner beside the title (24 points, 16 from the edge):
    // the title's pencil stays clear of it.
    titleRow->setContentsMargins(0, 0, 24, 0);
    m_title = plainField(appFont(18, QFont::Medium), this);
    m_title->setObjectName(QStringLiteral("importReviewTitle"));
    m_title->setPlaceholderText(importText(QStringLiteral("import.review.title")));
    m_title->setText(m_editor->title());
    // textEdited reports typing but not setText, so a title that comes from the model is not sent
    // back to it.
    connect(m_title, &QLineEdit::textEdited, m_editor.get(), &ImportTranscriptEditorModel::setTitle);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(new Symbol(QStringLiteral("pencil"), 14, token(ColorToken::textTertiary)));
    header->addLayout(titleRow);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    m_speakerBar = new QWidget;
    m_speakerBar->setAutoFillBackground(false);
    auto *bar = new QHBoxLayout(m_speakerBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    scroll->setWidget(m_speakerBar);
    m_speakerScroll = scroll;
    m_speakerScroll->setObjectName(QStringLiteral("speakerBarArea"));
    header->addWidget(scroll);
    column->addLayout(header);

    auto divider = [] {
        auto *line = new Surface([](QPainter &p, const QRectF &r, const QWidget &) { p.fillRect(r, paletteColor(ColorToken::border)); });
        line->setFixedHeight(1);
        return line;
    };
    column->addWidget(divider());

    // Segments.
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("importReviewList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // No click or key opens an editor. The selectable label is opened from setHoveredRow alone,
    // which keeps selectableRow in step with the view.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows that move take the selectable label's row number with them: it is given up first.
    // A bin still fading would go out on whichever row takes that place: it goes at once.
    const auto rowsMove = [this] {
        // This call turns the hovered row into the one whose bin is leaving, so the reset below
        // has to follow it. The reset also covers the case where nothing is hovered and the call
        // returns early.
        setHoveredRow(-1);
        m_delegate->binLeavingRow = -1;
    };
    // The "about to" signals are the right moment: the old row numbers still hold, so the label
    // can be closed on the row that has it.
    for (const auto signal : {&QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsAboutToBeInserted})
        connect(m_rows, signal, this, rowsMove);
    connect(m_rows, &QAbstractItemModel::modelAboutToBeReset, this, rowsMove);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    // Lays out 200 rows at a time and returns to the event loop in between, so a long transcript
    // does not hold up the window.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    m_list->setSpacing(0);
    // Without tracking, a move with no button pressed sends nothing, and neither `entered` nor the
    // MouseMove in eventFilter would set the hovered row.
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setContentsMargins(0, 8, 0, 8);
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QAbstractItemView::entered, this, [this](const QModelIndex &index) { setHoveredRow(index.row()); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The space below the last row has no index and gets no menu.
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid())
            contextMenu(index.row())->exec(m_list->viewport()->mapToGlobal(at));
    });
    // The menu is a temporary owned by the expression: exec blocks until it closes, then it is
    // deleted. Showing it without blocking would destroy it at once.
    connect(m_delegate, &ImportSegmentDelegate::chipClicked, this,
            [this](int row, QPoint at) { speakerMenu(row)->exec(at); });
    connect(m_delegate, &ImportSegmentDelegate::deleteClicked, this, &ImportTranscriptReviewView::deleteSegment);
    column->addWidget(m_list, 1);
    column->addWidget(divider());

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 12, 24, 12);
    footer->setSpacing(12);
    m_count = new Text(QString(), appFont(10, QFont::Medium), token(ColorToken::textTertiary));
    m_count->setObjectName(QStringLiteral("importSegmentCount"));
    footer->addWidget(m_count);
    footer->addStretch(1);
    m_copy = new RowButton(QMargins(12, 7, 12, 7), 5);
    m_copy->setObjectName(QStringLiteral("importCopyMarkdown"));
    m_copy->add(new Symbol(QStringLiteral("doc.on.doc"), 11, token(ColorToken::textMuted)));
    m_copy->add(new Text(importText(QStringLiteral("import.review.copy_markdown")), appFont(12, QFont::Medium), token(ColorToken::textMuted)));
    m_copy->setBackground(glass(8));
    connect(m_copy, &QAbstractButton::clicked, this, &ImportTranscriptReviewView::copy);
    footer->addWidget(m_copy);
    m_cancel = new RowButton(QMargins(16, 8, 16, 8), 0);
    m_cancel->setObjectName(QStringLiteral("importReviewCancel"));
    m_cancel->add(new Text(importText(QStringLiteral("app.action.cancel")), appFont(12, QFont::Medium), token(ColorToken::textMuted)));
    // Calling an empty std::function throws, so an action that was not supplied makes the button
    // do nothing.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onCancel)
            m_actions.onCancel();
    });
    footer->addWidget(m_cancel);
    m_upload = new RowButton(QMargins(20, 8, 20, 8), 6);
    m_upload->setObjectName(QStringLiteral("importUpload"));
    m_upload->add(new Symbol(QStringLiteral("arrow.up.circle.fill"), 14, fixed(Qt::white)));
    m_upload->add(new Text(importText(QStringLiteral("import.review.upload")), appFont(12, QFont::Medium), fixed(Qt::white)));
    m_upload->setBackground(roundedFill(8, token(ColorToken::accent)));
    connect(m_upload, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onUpload)
            m_actions.onUpload();
    });
    footer->addWidget(m_upload);
    column->addLayout(footer);

    // The copied notice, over the top edge. Its holder leaves room around it for its shadow and
    // carries the fade, the notice its shadow.
    auto *holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("importCopiedNotice"));
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *holderLayout = new QVBoxLayout(holder);
    // The shadow reaches 8 each way and is moved down by 4, so it needs 8 - 4 = 4 above and 8 + 4
    // = 12 below. placeNotice takes these margins off again when it positions the notice.
    holderLayout->setContentsMargins(kNoticeShadowMargins);
    auto *notice = new RowButton(QMargins(14, 8, 14, 8), 6, holder);
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->add(new Symbol(QStringLiteral("checkmark"), 10, token(ColorToken::text)));
    notice->add(new Text(importText(QStringLiteral("app.action.copied_to_clipboard")), appFont(12, QFont::Medium), token(ColorToken::text)));
    notice->setBackground(glass(8));
    auto *shadow = new QGraphicsDropShadowEffect(notice);
    shadow->setColor(QColor(0, 0, 0, int(255 * 0.15)));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    // A widget holds one graphics effect at a time, and setting another deletes the first. A
    // second effect has to go on another widget, such as the holder.
    notice->setGraphicsEffect(shadow);
    holderLayout->addWidget(notice);
    // Hidden explicitly, or it would appear together with the view when that is first shown.
    holder->hide();
    m_notice = holder;

    // The editor model is shared and can outlive this view; with `this` as the receiver the
    // connections end when the view is destroyed.
    connect(m_editor.get(), &ImportTranscriptEditorModel::speakersChanged, this, &ImportTranscriptReviewView::rebuildSpeakerBar);
    connect(m_editor.get(), &ImportTranscriptEditorModel::segmentRemoved, this, &ImportTranscriptReviewView::refreshFooter);
    connect(m_editor.get(), &ImportTranscriptEditorModel::titleChanged, this, [this] {
        // setText moves the cursor to the end. Without the comparison, each letter typed in the
        // middle of the title would throw the cursor there once the model reports the change.
        if (m_title->text() != m_editor->title())
            m_title->setText(m_editor->title());
    });
    rebuildSpeakerBar();
    refreshFooter();
}

ImportTranscriptReviewView::~ImportTranscriptReviewView() = default;

void ImportTranscriptReviewView::setUploading(bool uploading)
{
    m_uploading = uploading;
    refreshFooter();
}

// Turns the delegate's -1 for "no row" into an empty optional.
std::optional<int> ImportTranscriptReviewView::hoveredSegmentIndex() const
{
    return m_delegate->hoveredRow >= 0 ? std::optional<int>(m_delegate->hoveredRow) : std::nullopt;
}

// Throws away every chip and builds the bar again from the speakers, with a name field in place of
// the one being renamed. What is being typed lives in m_renamingText rather than in the field, so
// it survives a rebuild.
void ImportTranscriptReviewView::rebuildSpeakerBar()
{
    auto *bar = static_cast<QHBoxLayout *>(m_speakerBar->layout());
    while (QLayoutItem *item = bar->takeAt(0)) {
        // A rebuild can start from a click on a chip or Return in the name field. deleteLater
        // keeps that widget alive until its signal has been handled. Deleting the layout item does
        // not delete its widget, and the stretch at the end has none.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const auto &speaker : m_editor->speakers()) {
        const QColor color = speaker.color;
        if (m_renamingSpeakerId == speaker.id) {
            auto *editorChip = new Surface(capsule(fixed(withOpacity(color, 0.12)), fixed(withOpacity(color, 0.3)), 1));
            auto *row = new QHBoxLayout(editorChip);
            row->setContentsMargins(10, 5, 10, 5);
            row->setSpacing(4);
            auto *dot = new QLabel;
            dot->setPixmap(speakerDot(readableOnPage(color, 3.0, withOpacity(color, 0.24)), 8));
            row->addWidget(dot);
            auto *field = plainField(appFont(11, QFont::Normal), editorChip);
            field->setObjectName(QStringLiteral("importSpeakerNameField"));
            field->setAccessibleName(importText(QStringLiteral("import.review.speaker_name")));
            field->setFixedWidth(100);
            field->setText(m_renamingText);
            connect(field, &QLineEdit::textEdited, this, [this](const QString &text) { m_renamingText = text; });
            connect(field, &QLineEdit::returnPressed, this, &ImportTranscriptReviewView::commitRenaming);
            row->addWidget(field);
            bar->addWidget(editorChip);
            field->setFocus();
            continue;
        }
        auto *chip = new RowButton(QMargins(10, 5, 10, 5), 5);
        chip->setObjectName(QStringLiteral("importSpeakerChip"));
        chip->setProperty("speakerId", speaker.id);
        auto *dot = new QLabel;
        // The dot in the speaker's colour as far as it stands out of the chip's tint of it (the
        // tint twice as strong under the pointer).
        dot->setPixmap(speakerDot(readableOnPage(color, 3.0, withOpacity(color, 0.2)), 8));
        chip->add(dot);
        chip->add(new Text(speaker.displayName, appFont(12, QFont::Medium), token(ColorToken::text)));
        chip->add(new Symbol(QStringLiteral("pencil"), 9, token(ColorToken::textTertiary)));
        chip->setBackground(capsule(fixed(withOpacity(color, 0.1))));
        // Copied for the click handler, which runs long after this loop's speaker is gone.
        const QString id = speaker.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { startRenaming(id); });
        bar->addWidget(chip);
    }
    // Keeps the chips to the left at their own width.
    bar->addStretch(1);
    m_speakerScroll->setVisible(!m_editor->speakers().isEmpty());
    // Chips made while the review is on screen are shown only later, and until then the bar's own
    // size hint leaves them out: its height comes from the chips themselves.
    int height = 0;
    // The stretch has no widget and is skipped; with no speakers the height stays 0 and the area
    // is hidden.
    for (int i = 0; i < bar->count(); ++i)
        if (QWidget *w = bar->itemAt(i)->widget())
            height = std::max(height, w->sizeHint().height());
    m_speakerScroll->setFixedHeight(height);
}

// An id the model has no name for is ignored. The field starts with the current name, and starting
// on another chip replaces a rename under way without committing it.
void ImportTranscriptReviewView::startRenaming(const QString &speakerId)
{
    const auto name = m_editor->displayName(speakerId);
    if (!name)
        return;
    m_renamingSpeakerId = speakerId;
    m_renamingText = *name;
    rebuildSpeakerBar();
}

void ImportTranscriptReviewView::commitRenaming()
{
    if (!m_renamingSpeakerId)
        return;
    const QString id = *m_renamingSpeakerId;
    // Cleared before the model is told: renaming rebuilds the bar, which would otherwise show the
    // name field again.
    m_renamingSpeakerId.reset();
    if (!m_renamingText.isEmpty())
        m_editor->renameSpeaker(id, m_renamingText); // rebuilds the bar
    // An empty name leaves the speaker as it was and triggers no change in the model, so this
    // rebuild is what brings the chip back.
    rebuildSpeakerBar();
}

void ImportTranscriptReviewView::refreshFooter()
{
    // A count of 1 has its own wording; 0 takes the general one. The number is written the way the
    // locale does, so 1234 may read 1,234.
    const qsizetype count = m_editor->segments().size();
    m_count->setText(importText(count == 1 ? QStringLiteral("import.review.segment_count.one")
                                           : QStringLiteral("import.review.segment_count"))
                             .arg(QLocale().toString(count)));
    // Upload needs at least one segment and no upload under way. Both deleteSegment and
    // setUploading lead here, so the condition stays in one place.
    const bool enabled = count > 0 && !m_uploading;
    m_upload->setEnabled(enabled);
    m_upload->setDrawOpacity(enabled ? 1 : 0.4);
}

// Moves the hover, the bins' fades and the selectable label from one row to another; -1 means no
// row. A call with the current row returns early, so repeated mouse moves do not restart the fade.
void ImportTranscriptReviewView::setHoveredRow(int row)
{
    if (m_delegate->hoveredRow == row)
        return;
    // Read before the rows are reassigned below, since binOpacity depends on them. If the pointer
    // goes from row 3 to row 4 and back halfway through, row 3 stands at 0.5 and fades in from
    // there instead of jumping to 0. Just one leaving row is kept, so an older bin still fading
    // disappears at once.
    const double comingFrom = m_delegate->binOpacity(row);
    const double leavingFrom = m_delegate->binOpacity(m_delegate->hoveredRow);
    m_delegate->binLeavingRow = m_delegate->hoveredRow;
    m_delegate->hoveredRow = row;
    m_delegate->binComing = comingFrom;
    m_delegate->binLeaving = leavingFrom;
    QPointer<ImportTranscriptReviewView> self(this);
    Motion::animate(this, "binFade", ImportSegmentDelegate::binFadeSeconds, QEasingCurve::InOutQuad,
                    [self, comingFrom, leavingFrom](double progress) {
                        if (!self)
                            return;
                        self->m_delegate->binComing = comingFrom + (1 - comingFrom) * progress;
                        self->m_delegate->binLeaving = leavingFrom * (1 - progress);
                        self->m_list->viewport()->update();
                    });
    // The text of the row under the pointer becomes selectable; the row left keeps it drawn.
    if (m_delegate->selectableRow >= 0) {
        const QModelIndex left = m_rows->index(m_delegate->selectableRow, 0);
        // Reset before the label closes, so that paint draws the text of the row again.
        m_delegate->selectableRow = -1;
        if (left.isValid())
            m_list->closePersistentEditor(left);
    }
    // Opening the label makes the view call createEditor, setEditorData and updateEditorGeometry.
    // selectableRow is set first, or the row could be painted with its text under the label.
    if (const QModelIndex entered = m_rows->index(row, 0); row >= 0 && entered.isValid()) {
        m_delegate->selectableRow = row;
        m_list->openPersistentEditor(entered);
    }
    m_list->viewport()->update();
}

void ImportTranscriptReviewView::addSpeakerActions(QMenu &menu, int row)
{
    for (const auto &speaker : m_editor->speakers()) {
        const QString id = speaker.id;
        QString text = speaker.displayName;
        // A single & in a menu text marks the shortcut letter and is not shown; "A & B" has to be
        // passed as "A && B".
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        menu.addAction(QIcon(speakerDot(speaker.color, 8)), text, this, [this, row, id] { m_editor->reassignSegment(row, id); });
    }
}

// The menu a click on a chip opens. The caller owns it and must keep it until exec returns.
std::unique_ptr<QMenu> ImportTranscriptReviewView::speakerMenu(int row)
{
    auto menu = std::make_unique<QMenu>(this);
    addSpeakerActions(*menu, row);
    menu->addSeparator();
    menu->addAction(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("plus.circle"), 16, paletteColor(ColorToken::text)))),
                    importText(QStringLiteral("import.segment.add_speaker")), this, [this, row] {
                        m_editor->addSpeaker();
                        // The speaker just added is taken to be the last in the list. last() must
                        // not be called on an empty list, hence the check.
                        if (!m_editor->speakers().isEmpty())
                            m_editor->reassignSegment(row, m_editor->speakers().last().id);
                    });
    return menu;
}

std::unique_ptr<QMenu> ImportTranscriptReviewView::contextMenu(int row)
{
    auto menu = std::make_unique<QMenu>(this);
    // With no speakers there is nothing to reassign to, so the submenu is left out rather than
    // shown empty.
    if (!m_editor->speakers().isEmpty()) {
        QMenu *reassign = menu->addMenu(importText(QStringLiteral("import.speaker.reassign")));
        addSpeakerActions(*reassign, row);
    }
    menu->addSeparator();
    menu->addAction(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("trash"), 16, paletteColor(ColorToken::danger)))),
                    importText(QStringLiteral("app.action.delete")), this, [this, row] { deleteSegment(row); });
    return menu;
}

// The order matters: picture the row, delete the segment, then give the neighbouring row a gap of
// the same height that shrinks while the picture fades in it. A row outside the transcript is
// ignored.
void ImportTranscriptReviewView::deleteSegment(int row)
{
    if (row < 0 || row >= m_editor->segments().size())
        return;
    // The segment goes from the transcript at once; only its row's picture stays a moment.
    QStyleOptionViewItem shown;
    shown.rect = m_list->visualRect(m_rows->index(row, 0));
    // This row may itself still carry the gap of an earlier delete; its picture and height must
    // leave that out.
    const QRect drawn = m_delegate->withoutGap(shown, m_rows->index(row, 0)).rect;
    const bool animated = isVisible() && !Motion::isReduced() && drawn.isValid() && drawn.height() > 0;
    // Taken before the deletion, while the row is still on screen. grab includes child widgets, so
    // the selectable label's text is in the picture.
    const QPixmap ghost = animated ? m_list->viewport()->grab(drawn) : QPixmap();
    m_editor->deleteSegment(row);
    const int count = int(m_editor->segments().size());
    // A new height means a new size hint, and the signal makes the list lay its rows out again.
    // The range check is needed because gapRow may date from before the deletion, when there was
    // one row more.
    const auto setGap = [this](int height, double opacity) {
        m_delegate->gap = height;
        m_delegate->ghostOpacity = opacity;
        if (m_delegate->gapRow >= 0 && m_delegate->gapRow < m_rows->rowCount())
            Q_EMIT m_delegate->sizeHintChanged(m_rows->index(m_delegate->gapRow, 0));
        m_list->viewport()->update();
    };
    // The gap is closed while gapRow still names its row, so that row's size is reported;
    // resetting gapRow first would leave the list with the old height.
    if (!animated || count == 0) {
        setGap(0, 0);
        m_delegate->gapRow = -1;
        m_delegate->ghost = {};
        Motion::stop(this, "segmentDelete");
        return;
    }
    // A row still closing from an earlier delete closes at once.
    setGap(0, 0);
    // The next row has moved into the deleted one's number and carries the gap above it. Deleting
    // row 2 of 5 leaves 4, so the gap is above the new row 2. Deleting row 4 leaves nothing below,
    // so row 3 carries the gap underneath.
    m_delegate->gapAbove = row < count;
    m_delegate->gapRow = row < count ? row : count - 1;
    m_delegate->ghost = ghost;
    const int height = drawn.height();
    // Opened to the full height first, so the remaining rows stand where they did before they
    // start to close up.
    setGap(height, 1);
    QPointer<ImportTranscriptReviewView> self(this);
    Motion::animate(this, "segmentDelete", ImportSegmentDelegate::deleteSeconds, QEasingCurve::InOutQuad,
                    [self, height, setGap](double v) {
                        if (!self)
                            return;
                        // With a height of 40, a quarter of the way leaves a gap of 30 and an
                        // opacity of 0.75. gapRow is released after the last step has reported a
                        // gap of 0.
                        setGap(int(std::lround(height * (1 - v))), 1 - v);
                        if (v >= 1) {
                            self->m_delegate->gapRow = -1;
                            self->m_delegate->ghost = {};
                        }
                    });
}

void ImportTranscriptReviewView::copy()
{
    if (m_actions.onCopyMarkdown)
        m_actions.onCopyMarkdown();
    // Has no effect while the notice is already up. With copies at 0 s and 1 s it hides at 1.5 s,
    // and the second hide at 2.5 s finds nothing to do.
    setNoticeShown(true);
    // Every copy hides the notice 1.5 s after it; a later copy does not push an earlier hide back.
    Scheduler::shared().schedule(
            1.5,
            [this] { setNoticeShown(false); },
            this);
}

void ImportTranscriptReviewView::setNoticeShown(bool shown)
{
    if (shown == m_noticeShown)
        return;
    m_noticeShown = shown;
    // Brings it in front of its sibling widgets.
    if (shown)
        m_notice->raise();
    // It comes down from above the top edge as it fades in, and goes back up as it fades out.
    const double from = m_noticeDrop;
    // 1 is resting and 0 is out of sight. The slide begins at the current drop, so a change of
    // direction halfway goes on from 0.5 without a jump.
    const double to = shown ? 1.0 : 0.0;
    QPointer<ImportTranscriptReviewView> self(this);
    Motion::animate(this, "copiedNoticeSlide", noticeSeconds, QEasingCurve::InOutQuad, [self, from, to](double v) {
        if (!self)
            return;
        self->m_noticeDrop = from + (to - from) * v;
        self->placeNotice();
    });
    Motion::fadeVisible(m_notice, shown, noticeSeconds);
}

void ImportTranscriptReviewView::placeNotice()
{
    const QSize size = m_notice->sizeHint();
    // Resting, the notice itself stands 8 below the top edge; gone, it is just above it.
    const double rest = 8 - kNoticeShadowMargins.top();
    // Here the bottom of the notice itself, not of its holder, meets the top edge. A holder 46
    // high goes from -34 to 4, and at half the drop it stands at -15.
    const double away = -size.height() + kNoticeShadowMargins.bottom();
    m_notice->setGeometry((width() - size.width()) / 2, int(std::lround(away + (rest - away) * m_noticeDrop)),
                          size.width(), size.height());
}

// No layout holds the notice, so it has to be centred again whenever the width changes.
void ImportTranscriptReviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNotice();
}

// Watches the list's viewport for what the view's `entered` signal does not report: leaving the
// list and moving onto empty space below the rows. Events go on to the view unless a click was
// used up here.
bool ImportTranscriptReviewView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::Leave)
            setHoveredRow(-1);
        else if (event->type() == QEvent::MouseMove) {
            const QModelIndex index = m_list->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            setHoveredRow(index.isValid() ? index.row() : -1);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The row under the pointer holds its selectable text's editor, and a view gives the
            // clicks on a row with an editor to the editor alone: its chip and its bin are
            // answered here.
            const QModelIndex index = m_list->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            if (index.isValid() && index.row() == m_delegate->selectableRow) {
                // Built by hand in place of the option the view would pass. Its rectangle includes
                // any gap, as editorEvent expects, since it takes the gap off itself.
                QStyleOptionViewItem option;
                option.initFrom(m_list->viewport());
                option.rect = m_list->visualRect(index);
                if (m_delegate->editorEvent(event, m_rows, option, index))
                    return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace murvane
