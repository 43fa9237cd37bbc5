// Sending an action item to a task tracker against the loopback backend: which link the toast
// offers, what its actions do, and the failure toast.
#include "RecordingsTestSupport.h"

#include "MurvanePlatform/Fakes/FakeWorkspace.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace murvane;
using namespace murvane::test;

namespace {

// Follows an action item from the export call to the tracker link in the outcome toast. The
// helpers build the recording the server answers with, and the link is searched for in that
// answer: the block with the exported id, then the first link of the chosen tracker. The first
// toast in the list reports progress and later turns into the success or failure, so the tests
// wait for its style to change before reading it. Its actions open the link through the fake
// workspace or copy it to the clipboard, and opening is limited to web links.
const QDateTime exportBase(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);

using Provider = Authorized::IntegrationProvider;
using ExportBlock = Authorized::MurvaneAnalysis::Block;

// The task name holds markup characters, so the toast check shows that the text is passed on
// unescaped and unchanged. Links keep the given order, on which the choice of the first one
// depends.
ExportBlock exportTaskBlock(const QString &id, const QList<std::pair<Provider, QString>> &links)
{
    ExportBlock block;
    block.id = id;
    block.kind = Authorized::MurvaneAnalysis::BlockKind::task;
    Authorized::MurvaneAnalysis::TaskContent task;
    task.name = QStringLiteral("Send the <b>budget</b> & plan");
    task.context = QStringLiteral("ctx");
    for (const auto &[provider, link] : links)
        task.links.append({provider, QUrl(link)});
    block.content.value = Authorized::MurvaneAnalysis::Content::Task{task};
    return block;
}

// Gives a block that can carry the exported id without being a task, so a lookup by id alone would
// not be enough.
ExportBlock exportNoteBlock(const QString &id)
{
    ExportBlock block;
    block.id = id;
    block.kind = Authorized::MurvaneAnalysis::BlockKind::note;
    block.content.value = Authorized::MurvaneAnalysis::Content::Note{{QStringLiteral("n"), {}, {}, {}}};
    return block;
}

// An empty block list still produces a summary, one with no blocks in it. The 3 is the version
// that the test later finds on the stored recording, which shows that the answer was merged.
QByteArray exportAnswer(const QList<ExportBlock> &summaryBlocks)
{
    Authorized::MurvaneRecording recording = makeServerRecording(QStringLiteral("r1"), exportBase, 3);
    Authorized::MurvaneRecording::Summary summary;
    summary.blocks = summaryBlocks;
    recording.summary = summary;
    return recordingsEnvelope(recording.encode());
}

} // namespace

class TaskExportTest : public RecordingsBackendTest
{
public:
    // Looks at the first toast, as the progress toast is replaced in place. Toasts added later,
    // such as the one for copying, stand behind it and do not affect the wait.
    bool waitForOutcome()
    {
        return recordingsWaitUntil([&] {
            return !toasts->toasts.isEmpty() && toasts->toasts.constFirst().style != Recordings::ToastStyle::animate;
        });
    }

    FakeWorkspace workspace;
    ScopedWorkspace scopedWorkspace{workspace};
};

TEST_F(TaskExportTest, TheToastOffersTheFirstLinkOfTheExportedTrackerOrSaysItWasNotFound)
{
    struct Case
    {
        const char *name;
        QList<ExportBlock> blocks;
        std::optional<QString> link; // nothing: the not-found failure
    };
    // The export goes to asana for t1. In the first row the linear link comes earlier but belongs
    // to another tracker, so the result is asana's "first" and not "second". The remaining rows
    // each break one step of the lookup: tracker, block kind, block id, or having blocks at all.
    const QList<Case> cases{
            {"two links of the tracker: the first",
             {exportNoteBlock(QStringLiteral("other")),
              exportTaskBlock(QStringLiteral("t1"),
                              {{Provider::linear, QStringLiteral("https://linear.example/other")},
                               {Provider::asana, QStringLiteral("https://asana.example/first")},
                               {Provider::asana, QStringLiteral("https://asana.example/second")}})},
             QStringLiteral("https://asana.example/first")},
            {"another tracker's link only",
             {exportTaskBlock(QStringLiteral("t1"), {{Provider::linear, QStringLiteral("https://linear.example/x")}})},
             std::nullopt},
            {"the block is not a task", {exportNoteBlock(QStringLiteral("t1"))}, std::nullopt},
            {"no block with the id",
             {exportTaskBlock(QStringLiteral("t2"), {{Provider::asana, QStringLiteral("https://asana.example/2")}})},
             std::nullopt},
            {"no summary", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the fixture's toasts and server, and the checks below read the first
        // toast and the first request, so both lists have to start empty.
        toasts->toasts.clear();
        server.clearRequests();
        const QByteArray answer = exportAnswer(c.blocks);
        server.setFallback([answer](const HttpRequest &) { return HttpReply::json(200, answer); });
        auto model = makeModel();
        model->exportTask(QStringLiteral("r1"), Provider::asana,
                          Authorized::ExportTaskReq(QStringLiteral("asana"), QStringLiteral("t1")));
        // Checked straight after the call, before waiting: the progress toast is up while the
        // answer is still on its way.
        ASSERT_EQ(toasts->toasts.size(), 1);
        EXPECT_EQ(toasts->toasts.constFirst().title, QStringLiteral("Exporting the task…"));
        ASSERT_TRUE(waitForOutcome());
        // Takes a copy, because the copy action below appends another toast to the same list and
        // the checks go on using this one.
        const RecordedToast toast = toasts->toasts.constFirst();
        ASSERT_TRUE(server.waitForRequests(1));
        const HttpRequest request = server.requests().constFirst();
        EXPECT_EQ(request.method, QByteArray("PATCH"));
        EXPECT_TRUE(request.path.endsWith(QStringLiteral("/recording/r1/task"))) << request.path.toStdString();
        // The answer is merged whatever the toast says.
        EXPECT_EQ(model->recordingList()->item(QStringLiteral("r1"))->version(), 3);
        // The request itself succeeded, so this failure has a message but no error attached, and
        // the row ends before the actions are examined.
        if (!c.link) {
            EXPECT_EQ(toast.style, Recordings::ToastStyle::failure);
            EXPECT_EQ(toast.title, QStringLiteral("Could not export the task"));
            EXPECT_EQ(toast.message, QStringLiteral("The task was exported but its link was not found."));
            EXPECT_FALSE(toast.error.has_value());
            continue;
        }
        EXPECT_EQ(toast.style, Recordings::ToastStyle::success);
        EXPECT_EQ(toast.title, QStringLiteral("Task exported"));
        EXPECT_EQ(toast.message, QStringLiteral("Send the <b>budget</b> & plan"));
        ASSERT_TRUE(toast.primaryAction && toast.secondaryAction);
        EXPECT_EQ(toast.primaryAction->title, QStringLiteral("Open Task"));
        EXPECT_EQ(toast.secondaryAction->title, QStringLiteral("Copy Link"));

        toast.primaryAction->handler();
        // The open request is waited for, since it need not reach the workspace within the handler
        // call.
        ASSERT_TRUE(recordingsWaitUntil([&] { return !workspace.opened().isEmpty(); }));
        EXPECT_EQ(workspace.opened().constLast().url, QUrl(*c.link));

        toast.secondaryAction->handler();
        const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(clipboard, nullptr);
        EXPECT_EQ(clipboard->text(), *c.link);
        // The clipboard carries the link both as text and as a URL, so it can be pasted into a
        // text field or into a target that takes links.
        EXPECT_EQ(clipboard->urls(), QList<QUrl>{QUrl(*c.link)});
        ASSERT_TRUE(recordingsWaitUntil([&] { return toasts->toasts.size() == 2; }));
        EXPECT_EQ(toasts->toasts.at(1).style, Recordings::ToastStyle::success);
        EXPECT_EQ(toasts->toasts.at(1).title, QStringLiteral("Copied"));
    }
}

TEST_F(TaskExportTest, ARefusedExportShowsTheFailureWithItsError)
{
    // The development server (the loopback one): the failure toast and no error report.
    server.setFallback([](const HttpRequest &) {
        return HttpReply::json(400, errorBody(1002, "invalid_request", "Tracker not connected"));
    });
    auto model = makeModel();
    // Shares its title with the link-not-found failure, but here the server refused the request,
    // so the toast has an error and its message contains the server's own text.
    model->exportTask(QStringLiteral("r1"), Provider::linear,
                      Authorized::ExportTaskReq(QStringLiteral("linear"), QStringLiteral("t1")));
    ASSERT_TRUE(waitForOutcome());
    const RecordedToast toast = toasts->toasts.constFirst();
    EXPECT_EQ(toast.style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toast.title, QStringLiteral("Could not export the task"));
    ASSERT_TRUE(toast.error.has_value());
    EXPECT_TRUE(toast.message->contains(QStringLiteral("Tracker not connected"))) << toast.message->toStdString();
}

TEST_F(TaskExportTest, OnlyWebLinksAreHandedToTheDesktop)
{
    // A local file, a script and an app link stand for schemes that must not be opened. They go
    // first, so that the web link after them acts as a marker: once it arrives, the earlier calls
    // have had their turn.
    for (const QString &link : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                                QStringLiteral("murvane://logout")})
        Recordings::Model::openExportedTaskLink(QUrl(link));
    Recordings::Model::openExportedTaskLink(QUrl(QStringLiteral("https://tracker.example/t/1")));
    ASSERT_TRUE(recordingsWaitUntil([&] { return !workspace.opened().isEmpty(); }));
    // Gives a late open request the chance to show up before the count, otherwise a refused link
    // could arrive after the check and pass unnoticed.
    recordingsDrainEvents();
    ASSERT_EQ(workspace.opened().size(), 1);
    EXPECT_EQ(workspace.opened().constFirst().url, QUrl(QStringLiteral("https://tracker.example/t/1")));
}
