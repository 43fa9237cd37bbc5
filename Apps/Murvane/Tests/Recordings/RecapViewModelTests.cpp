// The recaps' view model against a scripted backend on 127.0.0.1: every single load ends with its
// completion, a failed deletion puts the recap back where it was.
#include "Murvane/Recordings/RecapViewModel.h"

#include "RecordingsTestSupport.h"

namespace murvane::test {
namespace {

// Recaps made here differ in id and title alone; they all cover the same week, from midnight UTC
// on 23 November 2026 to midnight on the 30th.
Authorized::Recap recapNamed(const QString &id)
{
    Authorized::Recap recap;
    recap.id = id;
    recap.title = QStringLiteral("Week ") + id;
    recap.from = QDateTime(QDate(2026, 11, 23), QTime(0, 0), Qt::UTC);
    recap.to = recap.from.addDays(7);
    return recap;
}

class RecapViewModelTest : public RecordingsBackendTest
{
public:
    RecapViewModel viewModel{{.api = &client, .toasts = toasts}};
};

TEST_F(RecapViewModelTest, ASingleLoadMadeWhileAnotherRunsStillEndsWithItsCompletion)
{
    // The delay keeps the first load unanswered while the second is asked for, so the two overlap.
    server.on("GET", QStringLiteral("/api/recap/a"),
              HttpReply::json(200, recordingsEnvelope(recapNamed(QStringLiteral("a")).encode())).withDelay(300));
    // A success adds 1 and a failure 100, so a final value of 1 proves one successful call; a
    // repeated success would give 2.
    int first = 0;
    int second = 0;
    bool secondFailed = false;
    viewModel.fetchRecap(QStringLiteral("a"), [&](Result<Authorized::Recap> result) { first += result ? 1 : 100; });
    viewModel.fetchRecap(QStringLiteral("a"), [&](Result<Authorized::Recap> result) {
        ++second;
        secondFailed = !result;
    });
    // No events have run since the second call, so its failure has to be delivered from inside
    // fetchRecap itself.
    EXPECT_EQ(second, 1) << "the dropped load ends at once";
    EXPECT_TRUE(secondFailed);
    ASSERT_TRUE(recordingsWaitUntil([&] { return first > 0; }));
    EXPECT_EQ(first, 1);
    ASSERT_TRUE(viewModel.selectedRecap());
    EXPECT_EQ(viewModel.selectedRecap()->id, QStringLiteral("a"));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(RecapViewModelTest, AFailedDeletionPutsTheRecapBackAtItsPlace)
{
    QJsonArray list;
    for (const char *id : {"r1", "r2", "r3", "r4", "r5"})
        list.append(recapNamed(QString::fromLatin1(id)).encode());
    server.on("GET", QStringLiteral("/api/recap"), HttpReply::json(200, recordingsEnvelope(list)));
    server.on("DELETE", QStringLiteral("/api/recap/r3"), HttpReply::json(500, errorBody(1000, QStringLiteral("internal"))));
    server.on("DELETE", QStringLiteral("/api/recap/r2"), HttpReply::json(200, recordingsEnvelope(true)));
    viewModel.fetchRecaps();
    ASSERT_TRUE(recordingsWaitUntil([&] { return viewModel.recaps().size() == 5; }));
    // The size of 4 is read before any events run, so the row goes ahead of the backend's answer;
    // the 500 then brings r3 back to index 2.
    viewModel.deleteRecap(QStringLiteral("r3"));
    EXPECT_EQ(viewModel.recaps().size(), 4) << "gone at once";
    ASSERT_TRUE(recordingsWaitUntil([&] { return viewModel.recaps().size() == 5; }));
    EXPECT_EQ(viewModel.recaps().at(2).id, QStringLiteral("r3"));
    ASSERT_FALSE(toasts->toasts.isEmpty());
    EXPECT_EQ(toasts->toasts.last().style, Recordings::ToastStyle::failure);
    viewModel.deleteRecap(QStringLiteral("r2"));
    // The last toast is still r3's failure, so waiting for a success waits for the answer about
    // r2.
    ASSERT_TRUE(recordingsWaitUntil([&] { return toasts->toasts.last().style == Recordings::ToastStyle::success; }));
    EXPECT_EQ(viewModel.recaps().size(), 4);
    // Events are drained before the second count, so that a request sent by mistake would show up
    // in it.
    const int requests = server.requestCount();
    viewModel.deleteRecap(QStringLiteral("unknown"));
    recordingsDrainEvents();
    EXPECT_EQ(server.requestCount(), requests) << "an id not in the list sends nothing";
}

} // namespace
} // namespace murvane::test
