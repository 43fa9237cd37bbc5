// What a screen reader reads of the signed-in window on the development backend's sample workspace:
// a recording's detail on each of its tabs and its chat dock, a template, the calendar, a chat and the
// Import sheet, every control named with its role; the transcript's utterances read with their
// speaker, time and words.
#include "../Support/AccessibleTree.h"
#include "../Support/DevBackendProcess.h"
#include "../Support/SignedInAppWindow.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Import/ImportWindow.h"
#include "Murvane/MainWindow/MurvaneApp.h"
#include "Murvane/RecordingDetail/AIChatDock.h"
#include "Murvane/RecordingDetail/DetailPanelTabBar.h"
#include "Murvane/RecordingDetail/RecordingDetailPanelView.h"
#include "Murvane/RecordingDetail/TranscriptTabModel.h"
#include "Murvane/RecordingDetail/TranscriptTabView.h"
#include "Murvane/UIKit/LoadingView.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>

#include <functional>

namespace accessibilitytreedevbackendtests {

using namespace murvane;
using namespace murvane::test;
using RecordingDetail::DetailPanelTab;

// What the window's page still waits for: loading rings (but the audio bar's, which waits for the
// player).
QStringList stillComing(QWidget &window)
{
    QStringList parts;
    for (const LoadingView *ring : window.findChildren<LoadingView *>())
        if (ring->isVisible() && ring->parentWidget()->objectName() != QLatin1String("audioBar"))
            parts << QStringLiteral("a ring in %1 %2")
                             .arg(QLatin1String(ring->parentWidget()->metaObject()->className()),
                                  ring->parentWidget()->objectName());
    return parts;
}

bool pageLoaded(QWidget &window)
{
    return stillComing(window).isEmpty();
}

class AccessibilityTreeDevBackendTest : public SignedInDevBackendTest
{
};

// The sample's design review opened from the notes, its detail once it shows (null when it never does).
RecordingDetail::RecordingDetailPanelView *openDesignReview(SignedInAppWindow &app)
{
    app.model.router().setSelectedSidebarSection(SidebarSection::notes);
    app.model.router().selectRecording(QStringLiteral("rec-design"));
    RecordingDetail::RecordingDetailPanelView *panel = nullptr;
    waitUntil([&] { return (panel = app.window.findChild<RecordingDetail::RecordingDetailPanelView *>()); }, 60000);
    return panel;
}

// Each page as a person opens it: a recording's detail on each of its tabs, the calendar and the
// chat, and the Import sheet over them; every control named by what it does, in its role.
TEST_F(AccessibilityTreeDevBackendTest, EveryControlOfTheDetailTheCalendarTheChatAndTheImportSheetHasAName)
{
    SignedInAppWindow app(dev, client);
    ASSERT_TRUE(app.isSignedIn());
    Router &router = app.model.router();
    const auto detailTab = [&](DetailPanelTab tab) {
        return [&router, &app, tab] {
            router.setSelectedSidebarSection(SidebarSection::notes);
            router.selectRecording(QStringLiteral("rec-design"));
            RecordingDetail::RecordingDetailPanelView *panel = nullptr;
            if (waitUntil([&] { return (panel = app.window.findChild<RecordingDetail::RecordingDetailPanelView *>()); },
                          60000))
                panel->tabBar()->select(tab);
        };
    };
    const struct
    {
        const char *name;
        std::function<void()> open;
    } pages[] = {
            {"the detail's summary", detailTab(DetailPanelTab::summary)},
            {"the detail's notes", detailTab(DetailPanelTab::notes)},
            {"the detail's action items", detailTab(DetailPanelTab::actions)},
            {"the detail's transcript", detailTab(DetailPanelTab::transcript)},
            {"the detail's chat dock, open",
             [&] {
                 detailTab(DetailPanelTab::summary)();
                 RecordingDetail::AIChatDock *dock = nullptr;
                 if (waitUntil([&] { return (dock = app.window.findChild<RecordingDetail::AIChatDock *>()); }, 60000))
                     dock->open();
             }},
            {"a template",
             [&] {
                 router.setSelectedSidebarSection(SidebarSection::templates);
                 waitUntil([&] { return pageLoaded(app.window); }, 60000);
                 router.selectTemplate(QStringLiteral("template-notes"));
             }},
            {"the calendar", [&] { router.setSelectedSidebarSection(SidebarSection::calendar); }},
            {"the chat", [&] { router.setSelectedSidebarSection(SidebarSection::chat); }},
            {"a chat", [&] {
                 router.setSelectedSidebarSection(SidebarSection::chat);
                 waitUntil([&] { return pageLoaded(app.window); }, 60000);
                 router.selectChat(QStringLiteral("chat-design"));
             }}};
    for (const auto &page : pages) {
        SCOPED_TRACE(page.name);
        page.open();
        ASSERT_TRUE(waitUntil([&] { return pageLoaded(app.window); }, 60000))
                << page.name << " never finished loading: " << stillComing(app.window).join(u',').toStdString();
        QCoreApplication::processEvents();
        const QStringList found = unnamedOrFalseControls(app.window);
        EXPECT_TRUE(found.isEmpty()) << page.name << ":\n" << found.join(u'\n').toStdString();
    }

    // The Import sheet, from the toolbar's button.
    QAbstractButton *import = nullptr;
    for (QAbstractButton *button : app.window.findChildren<QAbstractButton *>())
        if (button->isVisible() && button->accessibleName() == QStringLiteral("Import"))
            import = button;
    ASSERT_NE(import, nullptr) << "the toolbar shows no Import button";
    import->click();
    ImportSheetDialog *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = app.window.findChild<ImportSheetDialog *>()) && sheet->isVisible(); }));
    QCoreApplication::processEvents();
    const QStringList found = unnamedOrFalseControls(*sheet);
    EXPECT_TRUE(found.isEmpty()) << "the Import sheet:\n" << found.join(u'\n').toStdString();
    sheet->close();
}

// The detail's Share and Export popovers and the transcript's Speakers popover, opened as a person
// opens them, are windows of the application a screen reader reaches, named by their buttons, with
// every row named in its role.
TEST_F(AccessibilityTreeDevBackendTest, TheDetailsPopoversAreReachedWithEveryRowNamed)
{
    SignedInAppWindow app(dev, client);
    ASSERT_TRUE(app.isSignedIn());
    RecordingDetail::RecordingDetailPanelView *panel = openDesignReview(app);
    ASSERT_NE(panel, nullptr) << "the design review's detail never showed";
    const auto press = [&](const QString &name) {
        for (QWidget *control : app.window.findChildren<QWidget *>())
            if (QAccessibleInterface *read = QAccessible::queryAccessibleInterface(control);
                control->isVisible() && read && read->text(QAccessible::Name) == name && read->actionInterface()) {
                read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                return true;
            }
        return false;
    };
    for (const QString &name : {QStringLiteral("Share"), QStringLiteral("Export"), QStringLiteral("Speakers")}) {
        SCOPED_TRACE(name.toStdString());
        if (name == QStringLiteral("Speakers")) {
            panel->tabBar()->select(DetailPanelTab::transcript);
            ASSERT_TRUE(waitUntil([&] { return pageLoaded(app.window); }, 60000));
        }
        ASSERT_TRUE(waitUntil([&] { return press(name); }, 60000)) << "no control named " << name.toStdString();
        QWidget *popover = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (popover = applicationWindowNamed(name)); }))
                << "the " << name.toStdString() << " popover is not among the application's windows";
        QCoreApplication::processEvents();
        const QStringList found = unnamedOrFalseControls(*popover);
        EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
        int rows = 0;
        walkAccessibleTree(QAccessible::queryAccessibleInterface(popover), [&](QAccessibleInterface *node, const QString &) {
            rows += node->actionInterface() && !node->actionInterface()->actionNames().isEmpty() ? 1 : 0;
        });
        EXPECT_GT(rows, 0) << "the popover shows no control a screen reader can press";
        popover->close();
        ASSERT_TRUE(waitUntil([&] { return !applicationWindowNamed(name); })) << "the closed popover is still listed";
    }
}

// The transcript's utterances are items of a list, each read as its speaker, its time and its words.
TEST_F(AccessibilityTreeDevBackendTest, TheTranscriptsUtterancesReadWithTheirSpeakerTimeAndWords)
{
    SignedInAppWindow app(dev, client);
    ASSERT_TRUE(app.isSignedIn());
    RecordingDetail::RecordingDetailPanelView *panel = openDesignReview(app);
    ASSERT_NE(panel, nullptr) << "the design review's detail never showed";
    panel->tabBar()->select(DetailPanelTab::transcript);
    RecordingDetail::TranscriptTabView *transcript = nullptr;
    ASSERT_TRUE(waitUntil(
            [&] {
                transcript = app.window.findChild<RecordingDetail::TranscriptTabView *>();
                return transcript && transcript->isVisible() && !transcript->derived().entries.isEmpty()
                        && pageLoaded(app.window);
            },
            60000));
    QCoreApplication::processEvents();

    // What a person reads of each utterance shown, as the tab's model has it.
    QStringList expected;
    const auto &derived = transcript->derived();
    for (const auto &entry : derived.entries) {
        const QString speaker = entry.content.speakerId
                ? derived.names.value(*entry.content.speakerId, *entry.content.speakerId)
                : QString();
        expected << (speaker.isEmpty() ? QString() : speaker + QStringLiteral(", "))
                        + RecordingDetail::TranscriptTabModel::timeLabel(entry.content.startTime) + QStringLiteral(": ")
                        + entry.content.text;
    }
    QStringList read;
    walkAccessibleTree(QAccessible::queryAccessibleInterface(transcript),
                       [&](QAccessibleInterface *node, const QString &) {
                           if (node->role() == QAccessible::ListItem)
                               read << node->text(QAccessible::Name);
                       });
    ASSERT_FALSE(read.isEmpty()) << "the transcript shows " << derived.entries.size()
                                 << " utterances, and a screen reader finds these items: "
                                 << read.join(u'|').toStdString();
    for (const QString &item : read)
        EXPECT_TRUE(expected.contains(item))
                << "an utterance reads \"" << item.toStdString() << "\"; the transcript has:\n"
                << expected.mid(0, 4).join(u'\n').toStdString();
    EXPECT_EQ(read.first(), expected.first()) << "the first utterance shown is not the transcript's first";
}

} // namespace accessibilitytreedevbackendtests
