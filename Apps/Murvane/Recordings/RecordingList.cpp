// The list model part shared by every recordings list.
#include "Murvane/Recordings/RecordingList.h"

namespace murvane::Recordings {

QHash<int, QByteArray> ListModel::roleNames() const
{
    QHash<int, QByteArray> roles = QAbstractListModel::roleNames();
    roles.insert(IdRole, "id");
    roles.insert(DateRole, "date");
    roles.insert(StarredRole, "starred");
    roles.insert(FolderIdRole, "folderId");
    roles.insert(ObjectRole, "object");
    return roles;
}

void ListModel::itemsChanged(int newCount)
{
    // Raised on every call, even when the count stays the same: a regrouping started under an
    // older version is recognised by it and dropped. Replacing one item in three signals the
    // version only.
    ++m_version;
    Q_EMIT versionChanged();
    if (m_count != newCount) {
        m_count = newCount;
        Q_EMIT countChanged();
    }
    scheduleRegroup();
}

} // namespace murvane::Recordings
