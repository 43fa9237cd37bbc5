// One folder as a card of the Folders section: its emoji, name, second line (description, else the
// recording count) and the count or the bulk checkbox at the trailing end. Painted, so the list
// and the tile grid draw it the same way; and the recording counts of all folders, kept as one map.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedFolders.h"

#include <QHash>
#include <QObject>
#include <QPainter>
#include <QRectF>

#include <optional>

namespace murvane::Recordings {
template<typename T>
class List;
class Preview;
} // namespace murvane::Recordings

namespace murvane::LibraryViews {

// The file-folder emoji, shown for a folder without an icon.
inline const QString defaultFolderIcon = QString::fromUtf8("\xF0\x9F\x93\x81");

struct FolderCardState
{
    qint64 recordingCount = 0;
    bool selectionMode = false;
    bool bulkSelected = false;
    bool hovered = false;
    // How far the checkbox is in (0 … 1) while selection mode comes or goes: it grows from its
    // centre as it fades in, and the count fades the other way. Absent: as selection mode says.
    std::optional<double> checkboxPresence;
};

// 14 around a 36-point icon tile.
constexpr double folderCardHeight = 64;

// The second line: the description when the folder has one (an empty one stays empty), else the
// formatted recording count.
QString folderSecondLine(const Authorized::Folder &folder, qint64 recordingCount);
void paintFolderCard(QPainter &painter, const QRectF &rect, const Authorized::Folder &folder, const FolderCardState &state,
                     bool dark);
// The dashed add-folder row at the end of the list.
constexpr double addFolderRowHeight = 14 + 18 + 14;
void paintAddFolderRow(QPainter &painter, const QRectF &rect, bool hovered, bool dark);

// The number of loaded recordings per folder id, rebuilt once per change of the recordings list
// (not by every card scanning every recording).
class FolderRecordingCounts : public QObject
{
    Q_OBJECT
public:
    explicit FolderRecordingCounts(Recordings::List<Recordings::Preview> *previews, QObject *parent = nullptr);

    // The folder's own count when the backend sent one (0 included), else the loaded recordings
    // that carry its id.
    qint64 count(const Authorized::Folder &folder) const;

Q_SIGNALS:
    void changed();

private:
    void invalidate();
    void rebuild() const;

    Recordings::List<Recordings::Preview> *m_previews;
    mutable QHash<QString, qint64> m_counts;
    mutable bool m_dirty = true;
};

} // namespace murvane::LibraryViews
