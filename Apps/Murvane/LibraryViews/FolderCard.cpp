/*
 * Paints a folder card and the add-folder row straight onto a caller's painter, and counts
 * recordings per folder for the number the card shows. The paint functions keep no state: geometry
 * comes from the rectangle, and hover, selection and animation progress come in as arguments.
 * FolderRecordingCounts works lazily: a change in the recordings list only marks its map stale and
 * emits changed(), and the next count() that needs the map rebuilds it in one pass.
 */
#include "Murvane/LibraryViews/FolderCard.h"

#include "Murvane/LibraryViews/LibraryCardColumn.h"
#include "Murvane/LibraryViews/LibraryListParts.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Tiles/RecordingCards.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"

#include <QLocale>
#include <QPainterPath>

#include <algorithm>

namespace murvane::LibraryViews {

QString folderSecondLine(const Authorized::Folder &folder, qint64 recordingCount)
{
    if (folder.description)
        return *folder.description;
    // Exactly 1 takes the singular key, while 0 and everything above 1 take the other. The number
    // goes in already formatted for the locale.
    return listText(recordingCount == 1 ? QStringLiteral("folders.recordings_count.one") : QStringLiteral("folders.recordings_count"),
                    {QLocale().toString(recordingCount)});
}

void paintFolderCard(QPainter &painter, const QRectF &rect, const Authorized::Folder &folder, const FolderCardState &state,
                     bool dark)
{
    const auto colour = [dark](ColorToken token) { return PaletteResolver::resolve(token, dark); };
    paintSelectableCardFrame(painter, rect, false, state.hovered, dark);

    const QRectF inner = rect.adjusted(14, 14, -14, -14);
    // The icon tile.
    const QRectF tile(inner.left(), rect.center().y() - 18, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(ColorToken::surfaceSecondary));
    painter.drawRoundedRect(tile, 8, 8);
    painter.setFont(appFont(18, QFont::Normal));
    painter.setPen(colour(ColorToken::text));
    painter.drawText(tile, Qt::AlignCenter, folder.icon.value_or(defaultFolderIcon));

    // The trailing end: the checkbox while selecting, else the count. While selection mode comes or
    // goes the checkbox grows from (or shrinks to) its centre fading, and the count fades the other way;
    // the name keeps the room of the end the mode is going to.
    const double box = std::clamp(state.checkboxPresence.value_or(state.selectionMode ? 1.0 : 0.0), 0.0, 1.0);
    double trailing = inner.right();
    const QRectF boxRect(trailing - 16, rect.center().y() - 8, 16, 16);
    // At a presence of 0.25 the checkbox is drawn at a quarter of its size and opacity, and the
    // count below at three quarters of its opacity. At 0 or 1 just one of the two is drawn.
    if (box > 0) {
        painter.save();
        const QPointF centre = boxRect.center();
        // Moving the origin to the centre and back makes the box scale in place; scaling alone
        // would also shift it towards the painter's origin.
        painter.translate(centre);
        painter.scale(box, box);
        painter.translate(-centre);
        painter.setOpacity(painter.opacity() * box);
        Tiles::paintCheckbox(painter, boxRect, state.bulkSelected, dark);
        painter.restore();
    }
    const QFont countFont = appFont(11, QFont::Normal);
    const QString count = QLocale().toString(state.recordingCount);
    const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
    if (box < 1) {
        painter.save();
        painter.setOpacity(painter.opacity() * (1 - box));
        painter.setFont(countFont);
        painter.setPen(colour(ColorToken::textTertiary));
        painter.drawText(QRectF(trailing - countWidth, inner.top(), countWidth, inner.height()),
                         Qt::AlignRight | Qt::AlignVCenter, count);
        painter.restore();
    }
    // Follows the mode and not the animated presence, so the text width changes once and not at
    // every frame. In a card 300 wide starting at 0, selecting gives 270 - 12 = 258; a count 20
    // wide gives 286 - 20 - 12 = 254.
    trailing = state.selectionMode ? boxRect.left() - 12 : trailing - countWidth - 12;

    // The name and the second line, centred together.
    const QFont nameFont = appFont(13, QFont::DemiBold);
    const QFont lineFont = appFont(11, QFont::Normal);
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double lineHeight = QFontMetricsF(lineFont).height();
    const double left = tile.right() + 12;
    // A card too narrow for its fixed parts would give a negative width, so it stops at 0.
    const double width = std::max(0.0, trailing - left);
    const double top = rect.center().y() - (nameHeight + 2 + lineHeight) / 2;
    paintLine(painter, left, top, width, folder.name, nameFont, colour(ColorToken::text));
    paintLine(painter, left, top + nameHeight + 2, width, folderSecondLine(folder, state.recordingCount), lineFont,
              colour(ColorToken::textTertiary));
}

void paintAddFolderRow(QPainter &painter, const QRectF &rect, bool hovered, bool dark)
{
    const QColor tertiary = PaletteResolver::resolve(ColorToken::textTertiary, dark);
    // The half-unit inset keeps the whole of the 1-wide outline inside the rectangle.
    const QRectF frame = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPen pen(PaletteResolver::resolve(ColorToken::borderSubtle, dark), 1);
    // Dash lengths are in units of the pen width, so a wider pen would stretch the dashes too.
    pen.setDashPattern({6, 4});
    painter.setPen(pen);
    painter.setBrush(hovered ? QColor(255, 255, 255, 8) : QColor(Qt::transparent));
    painter.drawRoundedRect(frame, 12, 12);
    const QRectF plus(rect.left() + 14, rect.center().y() - 8, 16, 16);
    Symbols::draw(painter, QStringLiteral("plus"), plus, tertiary);
    paintLine(painter, plus.right() + 6, rect.center().y() - QFontMetricsF(appFont(13, QFont::Normal)).height() / 2,
              rect.right() - 14 - plus.right() - 6, listText(QStringLiteral("folders.add.new.folder")),
              appFont(13, QFont::Normal), tertiary);
}

// ---- Counts -------------------------------------------------------------------------------------

FolderRecordingCounts::FolderRecordingCounts(Recordings::List<Recordings::Preview> *previews, QObject *parent)
    : QObject(parent)
    , m_previews(previews)
{
    // Without a list nothing is connected, the map stays empty, and a folder lacking its own count
    // shows 0.
    if (!m_previews)
        return;
    auto *list = static_cast<QAbstractItemModel *>(m_previews);
    connect(list, &QAbstractItemModel::dataChanged, this, &FolderRecordingCounts::invalidate);
    connect(list, &QAbstractItemModel::rowsInserted, this, &FolderRecordingCounts::invalidate);
    connect(list, &QAbstractItemModel::rowsRemoved, this, &FolderRecordingCounts::invalidate);
    connect(list, &QAbstractItemModel::modelReset, this, &FolderRecordingCounts::invalidate);
    connect(list, &QAbstractItemModel::layoutChanged, this, &FolderRecordingCounts::invalidate);
}

void FolderRecordingCounts::invalidate()
{
    // A burst of changes emits changed() once; it is emitted again only after count() has rebuilt
    // the map. The flag is set before the signal, so a listener that asks for a count at once gets
    // fresh numbers.
    if (!m_dirty) {
        m_dirty = true;
        Q_EMIT changed();
    }
}

void FolderRecordingCounts::rebuild() const
{
    m_dirty = false;
    m_counts.clear();
    if (!m_previews)
        return;
    for (const Recordings::Preview *preview : m_previews->recordings())
        if (const std::optional<QString> &folderId = preview->folderId())
            ++m_counts[*folderId];
}

qint64 FolderRecordingCounts::count(const Authorized::Folder &folder) const
{
    if (folder.recordingCount)
        return *folder.recordingCount;
    if (m_dirty)
        rebuild();
    // A folder with no loaded recordings has no entry, and value() then gives 0 without inserting
    // one.
    return m_counts.value(folder.id);
}

} // namespace murvane::LibraryViews
