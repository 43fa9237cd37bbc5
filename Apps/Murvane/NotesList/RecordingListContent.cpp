/*
 * Flattens grouped recordings into one list of rows and paints each row by hand. setContent turns
 * the groups into entries of four kinds and fills a map from target id to row, and data hands the
 * entries out by role. The delegate reads the kind first, for the height as well as for the
 * drawing; for a recording it then fetches the preview and asks a callback for the row's flags.
 * The line heights are shared by rowHeight and paintCard, which have to change together.
 * Recordings are held by weak pointers, so a row can outlive its recording and must cope with
 * null.
 */
#include "Murvane/UIKit/CrtShutdownEffect.h"
#include "Murvane/NotesList/RecordingListContent.h"

#include "Murvane/NotesList/PaginationFooter.h"

#include "Murvane/Tiles/RowPresentation.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Motion.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace murvane::NotesList {

namespace recording_list_content {

constexpr int kHeaderHeight = 30;
constexpr int kCardMarginX = 12;
constexpr int kCardMarginY = 3;
constexpr int kPadding = 12;
// These three sums are the height of the text and the gap below it. paintCard draws in the first
// part and moves down by the whole sum; the status line is last and has no gap.
constexpr int kTitleLine = 18 + 4;
constexpr int kMetaLine = 14 + 6;
constexpr int kTagLine = 18 + 6;
constexpr int kStatusLine = 14;

// The theme is passed in, so one painting takes all its colours from a single reading of it.
QColor token(ColorToken t, bool dark)
{
    return PaletteResolver::resolve(t, dark);
}

// Replaces the alpha of the colour and does not multiply it, so a transparency the token already
// has is lost.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Fixed colours, the same in light and dark, unlike those that come from tokens.
const QColor kAmber = QColor::fromRgbF(0.961f, 0.62f, 0.043f);
const QColor kErrorRed = QColor::fromRgbF(0.937f, 0.267f, 0.267f);
const QColor kStarGold = QColor::fromRgbF(0.984f, 0.749f, 0.141f);

// Draws `text` from `x` on the baseline row `rect`, returns the x after it.
int drawText(QPainter *p, int x, const QRect &line, const QString &text, const QFont &font, const QColor &color)
{
    p->setFont(font);
    p->setPen(color);
    // The rectangle below is one pixel wider than the measured text, so that rounding does not
    // clip the last glyph; the returned position leaves that pixel out.
    const int width = QFontMetrics(font).horizontalAdvance(text);
    p->drawText(QRect(x, line.top(), width + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    return x + width;
}

// Takes 14 px: 6 free, the 2 px dot and 6 free. From x = 100 the dot covers 106 to 108 and the
// next text starts at 114. The width sum in paintCard counts on the same 14.
int drawDot(QPainter *p, int x, const QRect &line, bool dark)
{
    const int y = line.center().y();
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(token(ColorToken::text, dark), 0.28));
    p->drawEllipse(QRectF(x + 6, y - 1, 2, 2));
    return x + 14;
}

} // namespace recording_list_content

using namespace recording_list_content;

RecordingListContent::RecordingListContent(QObject *parent)
    : QAbstractListModel(parent)
{
}

void RecordingListContent::setContent(const Recordings::PreviewGroups &groups, bool showsTrigger, qint64 windowGrowth,
                                      bool loadingBottom)
{
    // The whole content is replaced as a model reset, so indexes a view holds from before are no
    // longer valid.
    beginResetModel();
    m_entries.clear();
    m_rowOfTarget.clear();
    // The 2 stands for the trigger and the loading row, and each group adds its header. Groups of
    // 3 and 5 recordings give 2 + 4 + 6 = 12, an upper bound, as deleted recordings are skipped
    // below.
    qsizetype count = 2;
    for (const auto &group : groups)
        count += 1 + group.second.size();
    m_entries.reserve(count);
    m_rowOfTarget.reserve(count);
    bool first = true;
    for (const auto &[category, previews] : groups) {
        Entry header{Kind::header, category.title(), {}, {}};
        // The first header has a fixed id whatever its title, so the top of the list can be found
        // without knowing which group leads it.
        header.targetId = first ? QStringLiteral("list-top") : QStringLiteral("section-") + header.title;
        first = false;
        // The size before the append is the row the entry is about to get, so the map has to be
        // filled first.
        m_rowOfTarget.insert(header.targetId, int(m_entries.size()));
        m_entries.append(header);
        for (const QPointer<Recordings::Preview> &preview : previews) {
            // A recording deleted since the groups were made gets no row. Its header stays, even
            // when no other recording follows it.
            if (!preview)
                continue;
            m_rowOfTarget.insert(preview->id(), int(m_entries.size()));
            m_entries.append(Entry{Kind::row, {}, preview, preview->id()});
        }
    }
    if (showsTrigger) {
        const QString id = PaginationFooter::triggerIdFor(windowGrowth);
        m_rowOfTarget.insert(id, int(m_entries.size()));
        m_entries.append(Entry{Kind::trigger, {}, {}, id});
    }
    // The loading row has an id but is not put in the map, so rowOfTarget does not find it.
    if (loadingBottom)
        m_entries.append(Entry{Kind::loading, {}, {}, QStringLiteral("pagination-loading")});
    endResetModel();
}

// Gives -1 for an id that is not in the current content; rows change with each setContent, so a
// result should not be kept across one.
int RecordingListContent::rowOfTarget(const QString &targetId) const
{
    return m_rowOfTarget.value(targetId, -1);
}

int RecordingListContent::rowCount(const QModelIndex &parent) const
{
    // A flat list: an item has no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant RecordingListContent::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The trigger, the loading row and a row whose recording is gone all give an empty string.
        return entry.kind == Kind::header ? entry.title : entry.preview ? entry.preview->title() : QString();
    case KindRole: return int(entry.kind);
    // Handed out as a plain QObject pointer, which the delegate casts back. It is null for the
    // other kinds and for a deleted recording.
    case PreviewRole: return QVariant::fromValue(static_cast<QObject *>(entry.preview.data()));
    case TargetIdRole: return entry.targetId;
    default: return {};
    }
}

RecordingRowDelegate::RecordingRowDelegate(FlagsFor flags, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_flags(std::move(flags))
{
}

// Adds up the lines paintCard draws: 6 + 24 + 22 + 20 + 14 = 86 px without tags and 110 px with
// them. A line added there has to be added here, or it runs out of the card.
int RecordingRowDelegate::rowHeight(const Recordings::Preview &preview)
{
    const bool tags = preview.tags() && !preview.tags()->isEmpty();
    return 2 * kCardMarginY + 2 * kPadding + kTitleLine + kMetaLine + (tags ? kTagLine : 0) + kStatusLine;
}

QSize RecordingRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = RecordingListContent::Kind(index.data(RecordingListContent::KindRole).toInt());
    const int width = option.rect.width();
    switch (kind) {
    case RecordingListContent::Kind::header: return {width, kHeaderHeight};
    case RecordingListContent::Kind::trigger: return {width, 1};
    case RecordingListContent::Kind::loading: return {width, 64};
    case RecordingListContent::Kind::row: break;
    }
    auto *preview = qobject_cast<Recordings::Preview *>(index.data(RecordingListContent::PreviewRole).value<QObject *>());
    // A row whose recording has been deleted shrinks to 1 px, and paint draws nothing in it.
    return {width, preview ? rowHeight(*preview) : 1};
}

QRect RecordingRowDelegate::cardRect(const QRect &rowRect)
{
    return rowRect.adjusted(kCardMarginX, kCardMarginY, -kCardMarginX, -kCardMarginY);
}

// The square for both the star and the checkbox. For a row of 300 x 86 at the origin the card runs
// from x = 12 to 287, so the mark starts at 287 - 12 - 16 = 259 and y = 3 + 12 + 1 = 16.
QRect RecordingRowDelegate::starRect(const QRect &rowRect)
{
    const QRect card = cardRect(rowRect);
    return {card.right() - kPadding - 16, card.top() + kPadding + 1, 16, 16};
}

void RecordingRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool dark = Theme::isDark();
    const auto kind = RecordingListContent::Kind(index.data(RecordingListContent::KindRole).toInt());
    // The view uses one painter for many rows, so the opacity and the scaling set below must be
    // undone before the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case RecordingListContent::Kind::header: {
        const QRect line = option.rect.adjusted(kCardMarginX + 4, 8, -kCardMarginX, -4);
        drawText(painter, line.left(), line, index.data(Qt::DisplayRole).toString(), appFont(11, QFont::DemiBold),
                 token(ColorToken::textMuted, dark));
        break;
    }
    case RecordingListContent::Kind::trigger: break;
    case RecordingListContent::Kind::loading: {
        // Six dots, the loading indicator's resting form.
        const QPoint centre = option.rect.center();
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(token(ColorToken::text, dark), 0.5));
        // The centres lie at -15, -9, -3, 3, 9 and 15 from the middle, so the group is symmetric
        // around it.
        for (int i = 0; i < 6; ++i)
            painter->drawEllipse(QPointF(centre.x() - 15 + i * 6, centre.y()), 2, 2);
        break;
    }
    case RecordingListContent::Kind::row: {
        auto *preview =
                qobject_cast<Recordings::Preview *>(index.data(RecordingListContent::PreviewRole).value<QObject *>());
        if (preview) {
            // Without a callback the row is drawn with the default flags.
            const RowFlags flags = m_flags ? m_flags(*preview) : RowFlags{};
            // An arriving row fades in and grows at once: at a presence of 0.5 it is half opaque
            // and its scale is halfway between arrivalScale and 1. The two translations make it
            // grow around its centre and not from the view's corner.
            if (flags.presence < 1) {
                const QPointF centre = QRectF(option.rect).center();
                const double scale = arrivalScale + (1 - arrivalScale) * std::clamp(flags.presence, 0.0, 1.0);
                painter->setOpacity(std::clamp(flags.presence, 0.0, 1.0));
                painter->translate(centre);
                painter->scale(scale, scale);
                painter->translate(-centre);
            }
            // The card folded towards its middle line and shrunk away while it collapses.
            CrtShutdownEffect::drawPainted(*painter, QRectF(option.rect), flags.collapse,
                                           [&](QPainter &p) { paintCard(&p, option.rect, *preview, flags, dark); });
        }
        break;
    }
    }
    painter->restore();
}

// Draws from top to bottom with y as the running position: title, metadata, tags, status. Each
// part moves y on for the next, so their order and their steps have to match rowHeight.
void RecordingRowDelegate::paintCard(QPainter *p, const QRect &rowRect, const Recordings::Preview &preview,
                                     const RowFlags &flags, bool dark)
{
    const QRect card = cardRect(rowRect);
    const QColor accent = token(ColorToken::accent, dark);
    // An animated value, when there is one, wins over the plain flag; without it the look jumps
    // between 0 and 1.
    const double hover = flags.hoverLook.value_or(flags.hovered ? 1.0 : 0.0);
    const double selected = flags.selectedLook.value_or(flags.selected ? 1.0 : 0.0);
    const QColor resting = Motion::mixed(token(ColorToken::surfaceSecondary, dark), token(ColorToken::surfaceHover, dark), hover);
    // Hover first mixes the two surface colours, and the selection then mixes the result towards a
    // faint accent. A bulk selection replaces both, so hovering does not change its background.
    const QColor background = flags.bulkSelected ? withAlpha(accent, 0.16) : Motion::mixed(resting, withAlpha(accent, 0.12), selected);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->fillPath(shape, background);
    // The processing outline comes before the selection's, so a selected card that is being
    // processed shows its selection in the background alone.
    if (preview.isEffectivelyProcessing()) {
        p->strokePath(shape, QPen(kAmber, 1.5));
    } else if (flags.bulkSelected || selected > 0) {
        p->strokePath(shape, QPen(withAlpha(accent, flags.bulkSelected ? 0.5 : 0.3 * selected), 1));
    }

    const int left = card.left() + kPadding;
    const int right = card.right() - kPadding;
    int y = card.top() + kPadding;

    // Title, star or checkbox. Backend text is drawn as it is: a painter never reads markup.
    const QRect titleLine(left, y, right - left, 18);
    const QFont titleFont = appFont(13, QFont::DemiBold);
    p->setFont(titleFont);
    p->setPen(token(ColorToken::text, dark));
    // The 28 px are the 16 px mark and a 12 px gap. They are kept free even when no star is drawn,
    // so the title does not change its cut when the card is hovered.
    const QString title = QFontMetrics(titleFont).elidedText(preview.title(), Qt::ElideRight, titleLine.width() - 28);
    p->drawText(titleLine, Qt::AlignLeft | Qt::AlignVCenter, title);
    const QRect mark = starRect(rowRect);
    // Runs from 0 to 1 as the checkbox takes the star's place. At 0.25 the box has a quarter of
    // its size and opacity while a starred card's star is still at 0.75.
    const double box = std::clamp(flags.checkboxPresence.value_or(flags.selectionMode ? 1.0 : 0.0), 0.0, 1.0);
    if (box > 0) {
        p->save();
        const QPointF centre = QRectF(mark).center();
        p->translate(centre);
        p->scale(box, box);
        p->translate(-centre);
        // setOpacity replaces the value, so it is multiplied by the current one; otherwise a card
        // that is still fading in would show its mark too strongly.
        p->setOpacity(p->opacity() * box);
        p->setPen(QPen(flags.bulkSelected ? accent : token(ColorToken::textTertiary, dark), 1.2));
        p->setBrush(flags.bulkSelected ? accent : Qt::transparent);
        p->drawEllipse(QRectF(mark).adjusted(1, 1, -1, -1));
        if (flags.bulkSelected) {
            p->setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = QRectF(mark).center();
            p->drawPolyline(QPolygonF{{c.x() - 3.5, c.y()}, {c.x() - 1, c.y() + 2.5}, {c.x() + 3.5, c.y() - 2.5}});
        }
        p->restore();
    }
    if (box < 1 && (preview.starred() || hover > 0 || selected > 0)) {
        // An unstarred star shows on the hovered or selected card, easing in with its look.
        p->save();
        p->setOpacity(p->opacity() * (1 - box));
        if (!preview.starred())
            p->setOpacity(p->opacity() * std::max(hover, selected));
        p->setFont(appFont(13, QFont::Normal));
        p->setPen(preview.starred() ? kStarGold : withAlpha(token(ColorToken::text, dark), 0.28));
        p->drawText(mark, Qt::AlignCenter, preview.starred() ? QStringLiteral("★") : QStringLiteral("☆"));
        p->restore();
    }
    y += kTitleLine;

    // Metadata: the source goes first when the line is too narrow.
    const MetaLine meta = metaLine(preview);
    const QFont metaFont = appFont(11, QFont::Normal);
    const QColor tertiary = token(ColorToken::textTertiary, dark);
    const QRect metaRect(left, y, right - left, 14);
    QStringList pieces{meta.date};
    if (!meta.duration.isEmpty())
        pieces.append(meta.duration);
    if (meta.platform)
        pieces.append(*meta.platform);
    const QFontMetrics metaMetrics(metaFont);
    // Counts 14 px after each piece for the dot that follows it, including the one before the
    // source. Pieces of 60 and 40 px give 74 + 54 = 128; a source text of 50 px then needs 128 +
    // 12 + 50 = 190 px.
    auto widthOf = [&](const QStringList &list) {
        int w = 0;
        for (const QString &piece : list)
            w += metaMetrics.horizontalAdvance(piece) + 14;
        return w;
    };
    // The source is its symbol (9 points), 3 points, then its text.
    constexpr int kSourceSymbol = 9 + 3;
    // The source is tested for presence first, since the width check reads its text.
    const bool showSource = meta.source
            && widthOf(pieces) + kSourceSymbol + metaMetrics.horizontalAdvance(*meta.source) <= metaRect.width();
    if (showSource)
        pieces.append(*meta.source);
    int x = left;
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            x = drawDot(p, x, metaRect, dark);
        // The source was appended last, so the last index identifies it; a piece added after it
        // would get the symbol instead.
        if (showSource && i == pieces.size() - 1) {
            Symbols::draw(*p, meta.sourceSymbol, QRectF(x, metaRect.center().y() - 4.0, 9, 9), tertiary);
            x += kSourceSymbol;
        }
        x = drawText(p, x, metaRect, pieces.at(i), metaFont, tertiary);
    }
    y += kMetaLine;

    // Tags: three chips and "+N".
    const TagLine tags = tagLine(preview.tags());
    // y moves on just when there are chips, so a card without tags has its status right under the
    // metadata, as rowHeight expects.
    if (!tags.shown.isEmpty()) {
        const QFont tagFont = appFont(10, QFont::DemiBold);
        const QFontMetrics tagMetrics(tagFont);
        int tx = left;
        for (const QString &tag : tags.shown) {
            // A chip is as wide as its text and 14 px, up to a third of the line less 8 px. With
            // 251 px inside the card the limit is 83 - 8 = 75, so three full chips with their gaps
            // take 237 px and leave 14 for the "+N". The limit never falls below 24.
            const int w = std::min(tagMetrics.horizontalAdvance(tag) + 14, std::max(24, (right - left) / 3 - 8));
            const QRect chip(tx, y, w, 18);
            QPainterPath chipShape;
            chipShape.addRoundedRect(QRectF(chip), 4, 4);
            p->fillPath(chipShape, withAlpha(token(ColorToken::accent, dark), 0.12));
            p->setFont(tagFont);
            p->setPen(token(ColorToken::accent, dark));
            p->drawText(chip.adjusted(5, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        tagMetrics.elidedText(tag, Qt::ElideRight, chip.width() - 10));
            tx += w + 4;
        }
        if (!tags.more.isEmpty())
            drawText(p, tx, QRect(tx, y, right - tx, 18), tags.more, appFont(10, QFont::Medium), tertiary);
        y += kTagLine;
    }

    // Status and language.
    const QRect statusRect(left, y, right - left, kStatusLine);
    const StatusCell status = statusCell(preview);
    const QFont statusFont = appFont(10, QFont::Medium);
    switch (status.kind) {
    case StatusKind::recording: {
        p->setPen(Qt::NoPen);
        p->setBrush(kErrorRed);
        p->drawEllipse(QRectF(left + 2, y + 2, 8, 8));
        drawText(p, left + 16, statusRect, status.text, statusFont, kErrorRed);
        break;
    }
    case StatusKind::analysing: {
        p->setPen(QPen(kAmber, 1.5));
        p->setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at the top and runs 270 degrees, which leaves the upper right quarter
        // open.
        p->drawArc(QRectF(left + 1, y + 1, 10, 10), 90 * 16, 270 * 16);
        drawText(p, left + 16, statusRect, status.text, statusFont, kAmber);
        break;
    }
    case StatusKind::error: {
        // The sign has a font of its own, so the text starts from its measured end and not from a
        // fixed offset as beside the two round marks above.
        const int after = drawText(p, left, statusRect, QStringLiteral("⚠"), appFont(10, QFont::Normal), kErrorRed);
        drawText(p, after + 4, statusRect, status.text, statusFont, kErrorRed);
        break;
    }
    case StatusKind::empty: drawText(p, left, statusRect, status.text, statusFont, tertiary); break;
    case StatusKind::counts: {
        int sx = left;
        if (!status.topicsText.isEmpty())
            sx = drawText(p, sx, statusRect, status.topicsText, statusFont, tertiary);
        // The dot separates two texts; when there are only actions they start at the left edge
        // without one.
        if (!status.actionsText.isEmpty()) {
            if (!status.topicsText.isEmpty())
                sx = drawDot(p, sx, statusRect, dark);
            drawText(p, sx, statusRect, status.actionsText, statusFont, tertiary);
        }
        break;
    }
    case StatusKind::none: break;
    }
    // Drawn on the status line whatever the status is, and set from the right edge: a badge 20 px
    // wide on a line that ends at 275 starts at 255. An empty badge text draws no frame either.
    const QString badge = languageBadge(preview.lang());
    if (!badge.isEmpty()) {
        const QFont badgeFont = appFont(9, QFont::Bold);
        const int w = QFontMetrics(badgeFont).horizontalAdvance(badge) + 8;
        const QRect badgeRect(right - w, y, w, kStatusLine);
        p->setPen(QPen(QColor(255, 255, 255, 20), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(badgeRect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p->setFont(badgeFont);
        p->setPen(withAlpha(token(ColorToken::text, dark), 0.28));
        p->drawText(badgeRect, Qt::AlignCenter, badge);
    }
}

} // namespace murvane::NotesList
