/*
 * Holds one list widget at a time and swaps it when the router's section changes. sectionChanged
 * clears what the old section remembered, has showList replace the widget, then asks for the new
 * section's data. A folder change goes to the recordings list already shown, without a rebuild.
 */
#include "Murvane/NotesList/ContentListView.h"

#include "Murvane/Recordings/FolderGridView.h"
#include "MurvaneNavigation/Router.h"

#include <QVBoxLayout>

namespace murvane::NotesList {

ContentListView::ContentListView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("contentList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without a router the section stays home, for which showList makes no list.
    if (Router *router = m_options.router) {
        m_section = router->selectedSidebarSection();
        connect(router, &Router::selectedSidebarSectionChanged, this, &ContentListView::sectionChanged);
        connect(router, &Router::selectedFolderIdChanged, this, [this] {
            // Null while another section is shown. The change is not lost, as showList reads the
            // folder again when it makes the list.
            if (RecordingListView *list = recordingList())
                list->setFolderId(m_options.router->selectedFolderId());
        });
    }
    showList();
}

void ContentListView::sectionChanged()
{
    const SidebarSection old = m_section;
    const SidebarSection now = m_options.router->selectedSidebarSection();
    // Going on with an unchanged section would throw away the list in use and build it again.
    if (old == now)
        return;
    m_section = now;
    if (old == SidebarSection::calendar) {
        if (m_options.forgetCalendarScrollDay)
            m_options.forgetCalendarScrollDay();
    } else if (old == SidebarSection::notes && m_options.recordings.viewModel) {
        m_options.recordings.viewModel->setSavedScrollTargetID(std::nullopt);
    }
    showList();
    // Folders without a model fall through to refreshSection; home and notes ask for no refresh
    // here.
    if (now == SidebarSection::folders && m_options.recordings.folders)
        m_options.recordings.folders->fetchFolders(false, {});
    else if (now != SidebarSection::home && now != SidebarSection::notes && m_options.refreshSection)
        m_options.refreshSection(now);
}

void ContentListView::showList()
{
    // Hidden at once so that the old and new lists never show together, but deleted later, since
    // the section change may come from one of the old list's own handlers. Clearing m_current
    // stops recordingList() from returning the dying list.
    if (m_current) {
        m_current->hide();
        m_current->deleteLater();
        m_current = nullptr;
    }
    QWidget *list = nullptr;
    if (m_section == SidebarSection::notes) {
        // A copy, so that the stored options can still build the next list after this one is moved
        // from.
        RecordingListView::Options options = m_options.recordings;
        options.router = m_options.router;
        options.folderId = m_options.router ? m_options.router->selectedFolderId() : std::nullopt;
        list = new RecordingListView(std::move(options), this);
    } else if (m_section != SidebarSection::home && m_options.makeSectionList) {
        list = m_options.makeSectionList(m_section, this);
    }
    m_current = list;
    if (list) {
        layout()->addWidget(list);
        list->show();
    }
}

} // namespace murvane::NotesList
