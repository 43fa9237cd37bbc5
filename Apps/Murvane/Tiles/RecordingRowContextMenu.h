// The menu of one recording's card: select, edit the title, move to a folder, star, copy its web
// link, delete. Shared by every view mode that shows recordings as cards.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedFolders.h"

#include <QList>
#include <QPointer>

#include <functional>

class QMenu;
class QWidget;

namespace murvane::Recordings {
class Model;
class Preview;
class ToastPresenter;
} // namespace murvane::Recordings

namespace murvane::NotesList {

struct RecordingRowContextMenu
{
    Recordings::Model *recordingsModel = nullptr;
    QList<Authorized::Folder> folders;
    Recordings::Preview *preview = nullptr;
    bool isSelectionMode = false;
    std::function<void()> onEnterSelectionMode; // absent: no "Select" item
    std::function<void()> onEditTitle;
    // Asks before the deletion; true to delete.
    std::function<bool()> confirmDelete;
    Recordings::ToastPresenter *toasts = nullptr;

    // A menu holding the items that apply; backend names are shown as typed ("R&D" stays R&D).
    QMenu *build(QWidget *parent) const;
};

} // namespace murvane::NotesList
