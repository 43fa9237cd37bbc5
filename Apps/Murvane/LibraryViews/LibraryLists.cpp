/*
 * Maps a sidebar section to a newly built list widget and fills that list's options with the
 * models it needs from the signed-in graph. A null result means there is no list to show, either
 * because there is no graph or because the section has none here.
 */
#include "Murvane/LibraryViews/LibraryLists.h"

#include "Murvane/Library/FoldersViewModel.h"
#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/LibraryViews/FolderListView.h"
#include "Murvane/LibraryViews/RecapListView.h"
#include "Murvane/LibraryViews/TemplateListView.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/Recordings/RecapViewModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"

namespace murvane::LibraryViews {

QWidget *makeLibraryList(SidebarSection section, AuthorizedViewModel *graph, Router *router,
                         NotesList::BulkOperationController *bulk, QWidget *parent, OpenTemplateEditor openTemplateEditor)
{
    if (!graph)
        return nullptr;
    switch (section) {
    case SidebarSection::folders:
        // The previews hang off the recordings model, so that model is checked before it is asked
        // for them; the other models are handed on as they come, null or not.
        return new FolderListView({.router = router,
                                   .folders = graph->foldersViewModel(),
                                   .teams = graph->teamsViewModel(),
                                   .previews = graph->recordingsViewModel() ? graph->recordingsViewModel()->previews() : nullptr,
                                   .bulk = bulk,
                                   .toasts = graph->toasts()},
                                  parent);
    case SidebarSection::templates:
        // The callback is moved into the options, and an empty one is passed on as it is.
        return new TemplateListView({.router = router,
                                     .templates = graph->templatesViewModel(),
                                     .teams = graph->teamsViewModel(),
                                     .openEditor = std::move(openTemplateEditor)},
                                    parent);
    case SidebarSection::recaps:
        return new RecapListView({.router = router, .recaps = graph->recapViewModel(), .toasts = graph->toasts()}, parent);
    default:
        return nullptr;
    }
}

} // namespace murvane::LibraryViews
