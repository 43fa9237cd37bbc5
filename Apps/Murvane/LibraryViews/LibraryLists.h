// The library's lists for the signed-in window's content column: the folder list in the Folders
// section, the template list in Templates and the recap list in Recaps, made from the signed-in
// graph's models.
#pragma once

#include "MurvaneNavigation/Destination.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace murvane {
class AuthorizedViewModel;
class Router;
namespace NotesList {
class BulkOperationController;
}
} // namespace murvane

namespace murvane::LibraryViews {

// Opens a template's editor after the list selected it; empty until the template panel is there.
using OpenTemplateEditor = std::function<void(const QString &templateId, bool edit)>;

// The section's list, or none for a section that is not the library's.
QWidget *makeLibraryList(SidebarSection section, AuthorizedViewModel *graph, Router *router,
                         NotesList::BulkOperationController *bulk, QWidget *parent,
                         OpenTemplateEditor openTemplateEditor = {});

} // namespace murvane::LibraryViews
