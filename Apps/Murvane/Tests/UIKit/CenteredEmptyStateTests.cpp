// Every list's and detail tab's empty state, shown with nothing to list, sits in the middle of the
// space below the view's own rows, with every line of its texts whole.
#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/WindowTestFixture.h"

#include "Murvane/CalendarViews/CalendarEventListView.h"
#include "Murvane/LibraryViews/ChatListView.h"
#include "Murvane/LibraryViews/FolderListView.h"
#include "Murvane/LibraryViews/RecapListView.h"
#include "Murvane/LibraryViews/TemplateListView.h"
#include "Murvane/Notes/NotesTabView.h"
#include "Murvane/NotesList/RecordingListView.h"
#include "Murvane/RecordingDetail/ActionItemsTabView.h"
#include "Murvane/RecordingDetail/TranscriptTabView.h"
#include "Murvane/Recordings/RecordingUIModel.h"

#include "MurvaneNavigation/Router.h"

#include <QLabel>

#include <functional>
#include <memory>

namespace murvane::test {
namespace {

using CenteredEmptyStates = WindowTest;

// The label that shows `text`, on screen.
QLabel *shownLabel(QWidget &view, const QString &text)
{
    for (QLabel *label : view.findChildren<QLabel *>()) {
        if (label->isVisible() && label->text() == text)
            return label;
    }
    return nullptr;
}

// Builds a view the way its screen does, with the options given.
template<typename View>
std::function<std::unique_ptr<QWidget>()> make(typename View::Options options)
{
    return [options] { return std::make_unique<View>(options); };
}

// Where the painted content of the empty state lies in `view`: every shown widget beside the title,
// the title's own column holding them.
QRect paintedContent(QWidget &view, QLabel *title)
{
    QRect content;
    for (QWidget *part : title->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (part->isVisible())
            content |= QRect(part->mapTo(&view, QPoint(0, 0)), part->size());
    }
    return content;
}

TEST_F(CenteredEmptyStates, EachViewCentresItsEmptyStateBelowItsOwnRows)
{
    Router router;
    router.setSelectedSidebarSection(SidebarSection::calendar);
    MurvaneModelsUI::Recording recording(
            makeServerRecording(QStringLiteral("r1"), QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC)));
    const struct
    {
        const char *name;
        const char *title;
        std::function<std::unique_ptr<QWidget>()> make;
        // Room the view keeps free under the empty state (the notes tab's floating Ask AI pill).
        int roomBelow = 0;
        NotesViewMode mode = NotesViewMode::list;
    } cases[] = {
            {"notes-list", "No recordings yet", make<NotesList::RecordingListView>({})},
            {"folders", "No folders yet", make<LibraryViews::FolderListView>({.router = &router})},
            {"templates", "No templates", make<LibraryViews::TemplateListView>({.router = &router})},
            {"recaps", "No recaps yet", make<LibraryViews::RecapListView>({.router = &router})},
            {"chats", "No conversations yet", make<LibraryViews::ChatListView>({.router = &router})},
            {"calendar-agenda", "No upcoming events",
             make<CalendarScreens::CalendarEventListView>({.router = &router})},
            // Without any event the tiles and the timeline show the same empty state.
            {"calendar-agenda-tiles", "No upcoming events",
             make<CalendarScreens::CalendarEventListView>({.router = &router}), 0, NotesViewMode::tiles},
            {"calendar-agenda-timeline", "No upcoming events",
             make<CalendarScreens::CalendarEventListView>({.router = &router}), 0, NotesViewMode::timeline},
            {"transcript-tab", "No transcript", make<RecordingDetail::TranscriptTabView>({.recording = &recording})},
            {"action-items-tab", "No action items",
             make<RecordingDetail::ActionItemsTabView>({.recording = &recording})},
            {"notes-tab", "No notes yet", make<NotesTabView>({.recording = &recording}), 34 + 2 * 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        router.setViewMode(c.mode);
        std::unique_ptr<QWidget> view = c.make();
        for (const QSize size : {QSize(420, 640), QSize(280, 420)}) {
            view->resize(size);
            view->show();
            ASSERT_TRUE(waitFor([&] { return shownLabel(*view, QString::fromUtf8(c.title)); }))
                    << c.name << " shows no empty state at " << size.width() << "x" << size.height();
            // A view that rebuilds its content on a queued call replaces the label found first.
            QCoreApplication::processEvents();
            QLabel *title = shownLabel(*view, QString::fromUtf8(c.title));
            ASSERT_NE(title, nullptr);
            renderWidget(*view, QStringLiteral("empty-state-%1-%2").arg(QString::fromUtf8(c.name)).arg(size.width()));
            // The space the empty state has: all of the view's width and all its height below the
            // view's own rows, down to the view's bottom or to what the view shows under it.
            QWidget *space = title;
            while (space && space->objectName() != QStringLiteral("centeredEmptyState"))
                space = space->parentWidget();
            ASSERT_NE(space, nullptr) << "the empty state is not in the shared holder";
            const QRect spaceRect(space->mapTo(view.get(), QPoint(0, 0)), space->size());
            const QRect content = paintedContent(*view, title);
            EXPECT_GE(spaceRect.width(), view->width() - 2 * 24) << "the empty state has the view's width";
            EXPECT_NEAR(content.center().x(), spaceRect.center().x(), 2) << "centred across";
            const int freeHeight = spaceRect.height() - c.roomBelow;
            EXPECT_NEAR(content.center().y(), spaceRect.top() + freeHeight / 2, 2) << "centred from top to bottom";
            // Every text is shown whole: each line, and the whole width of each line.
            for (QLabel *label : title->parentWidget()->findChildren<QLabel *>()) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                EXPECT_GE(label->height(),
                          label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                     : label->sizeHint().height())
                        << label->text().toStdString() << " loses its last lines";
                EXPECT_GE(QRect(label->mapTo(view.get(), QPoint(0, 0)), label->size()).left(), 0)
                        << label->text().toStdString();
            }
        }
    }
}

} // namespace
} // namespace murvane::test
