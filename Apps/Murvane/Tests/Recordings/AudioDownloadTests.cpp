// Downloading a recording's audio: names that cannot leave the chosen folder, failures that leave
// nothing behind, and replacing only a regular file.
#include "RecordingsTestSupport.h"

#include "Murvane/Recordings/RecordingErrorMapping.h"

#include "MurvaneTestSupport/TinyDisk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace murvane;
using namespace murvane::test;

// Checks how a recording's audio gets from the test server into a chosen folder, first the choice
// of the file name alone, then whole downloads run by a model. The fixture's download() starts one
// transfer and waits for its finished signal, so a test can treat it as a call that gives back a
// path or nothing. That result is then held against what lies on the disk, the last toast and, for
// failures, the error report. Server routes are registered before the download that asks for them,
// and the model is kept across several downloads in some tests.
TEST(AudioDownloadNames, OneSafeComponentAlways)
{
    // A row is URL, recording id and expected name. A plain last path component is taken without
    // its query, so meeting.m4a?sig=1 gives meeting.m4a. A component that is empty, "..", or hides
    // a slash gives way to the id but keeps its extension: ..%2F..%2Fevil.m4a with r1 gives
    // r1.m4a. An id that is empty or holds a path itself, such as ../r, gives way to the word
    // recording.
    const QList<std::tuple<QString, QString, QString>> cases{
            {QStringLiteral("https://cdn.example/a/b/meeting.m4a?sig=1"), QStringLiteral("r1"),
             QStringLiteral("meeting.m4a")},
            {QStringLiteral("https://cdn.example/a/.."), QStringLiteral("r1"), QStringLiteral("r1")},
            {QStringLiteral("https://cdn.example/a/..%2F..%2Fevil.m4a"), QStringLiteral("r1"),
             QStringLiteral("r1.m4a")},
            {QStringLiteral("https://cdn.example/"), QStringLiteral("r1"), QStringLiteral("r1")},
            {QStringLiteral("https://cdn.example/x/%2E%2E"), QStringLiteral("../r"), QStringLiteral("recording")},
            {QStringLiteral("https://cdn.example/x/a%2Fb.mp3"), QStringLiteral(""), QStringLiteral("recording.mp3")},
    };
    // Strict parsing takes the URL as written and repairs nothing, so the encoded dots and slashes
    // reach the function as the row has them.
    for (const auto &[url, id, expected] : cases)
        EXPECT_EQ(Recordings::Model::downloadFileName(QUrl(url, QUrl::StrictMode), id), expected) << url.toStdString();
}

class AudioDownloadTest : public RecordingsBackendTest
{
public:
    // Runs one download to its end and returns the written path, or nullopt after a failure. A
    // wait that times out also returns nullopt, but fails the test through the EXPECT on the wait.
    std::optional<QString> download(Recordings::Model &model, const QString &id, const QString &path,
                                    const QString &folder)
    {
        // The outer optional tells whether the signal has come, the inner one whether a file was
        // written. A failed download is an outer value holding nullopt, which a single optional
        // could not tell from still waiting.
        std::optional<std::optional<QString>> outcome;
        // Connected before the download starts, so that a signal sent from inside downloadAudio()
        // is caught too.
        auto connection = QObject::connect(&model, &Recordings::Model::audioDownloadFinished,
                                           [&](const QString &finishedId, const std::optional<QString> &written) {
                                               if (finishedId == id)
                                                   outcome = written;
                                           });
        model.downloadAudio(id, server.url(path), folder);
        // The call may finish at once; if it has not, the id must already be listed as in
        // progress.
        EXPECT_TRUE(outcome.has_value() || model.downloadsInProgress().value(id));
        EXPECT_TRUE(recordingsWaitUntil([&] { return outcome.has_value(); }));
        // The lambda refers to locals of this function while the model lives on, so the connection
        // must end before the return. Otherwise a later download would write into a dead variable.
        QObject::disconnect(connection);
        EXPECT_FALSE(model.downloadsInProgress().value(id));
        return outcome.value_or(std::nullopt);
    }
};

TEST_F(AudioDownloadTest, Table)
{
    const QByteArray audio(300000, 'x');
    server.on("GET", QStringLiteral("/a/meeting.m4a"), HttpReply::text(200, audio));
    server.on("GET", QStringLiteral("/a/missing.m4a"), HttpReply::json(404, errorBody(1001, "entity_not_found")));
    // The status is 200 here, so nothing but the incomplete body can make this download fail.
    server.on("GET", QStringLiteral("/a/cut.m4a"), HttpReply::closeMidBody(200, audio, 1000));
    // Whatever path the odd names reach, the server answers with audio.
    server.setFallback([audio](const HttpRequest &) { return HttpReply::text(200, audio); });
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto model = makeModel();

    EXPECT_EQ(download(*model, QStringLiteral("r1"), QStringLiteral("/a/meeting.m4a"), folder),
              QDir(folder).filePath(QStringLiteral("meeting.m4a")));
    EXPECT_EQ(toasts->toasts.last().style, Recordings::ToastStyle::success);
    EXPECT_EQ(toasts->toasts.last().message, QStringLiteral("meeting.m4a"));

    EXPECT_FALSE(download(*model, QStringLiteral("r2"), QStringLiteral("/a/missing.m4a"), folder).has_value());
    EXPECT_EQ(toasts->toasts.last().style, Recordings::ToastStyle::failure);
    EXPECT_FALSE(download(*model, QStringLiteral("r3"), QStringLiteral("/a/cut.m4a"), folder).has_value());
    // Hidden and system entries are listed as well, so a temporary or partial file of either
    // failure would show. The one name allowed is that of the first, successful download.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("meeting.m4a")})
            << "failures leave no file behind (" << QFileInfo(QDir(folder).filePath(QStringLiteral("cut.m4a"))).size()
            << " bytes of the cut download kept)";

    // ".." and an encoded "/" name the file after the recording id, inside the folder.
    EXPECT_EQ(download(*model, QStringLiteral("r4"), QStringLiteral("/a/.."), folder),
              QDir(folder).filePath(QStringLiteral("r4")));
    QUrl encoded = server.url(QStringLiteral("/a/"));
    // Tolerant mode reads %2F as an encoded slash. Decoded mode would take the percent sign
    // literally and turn it into %25, and the case would be lost.
    encoded.setPath(QStringLiteral("/a/..%2Fevil.m4a"), QUrl::TolerantMode);
    // download() builds its URL from a path, so this ready-made URL is started and awaited by
    // hand, with the same two-level optional.
    std::optional<std::optional<QString>> encodedOutcome;
    QObject::connect(model.get(), &Recordings::Model::audioDownloadFinished,
                     [&](const QString &id, const std::optional<QString> &path) {
                         if (id == QStringLiteral("r5"))
                             encodedOutcome = path;
                     });
    model->downloadAudio(QStringLiteral("r5"), encoded, folder);
    ASSERT_TRUE(recordingsWaitUntil([&] { return encodedOutcome.has_value(); }));
    // Success is not required here, but a file that was written must lie directly in the chosen
    // folder.
    if (encodedOutcome->has_value()) {
        EXPECT_EQ(QFileInfo(**encodedOutcome).absolutePath(), QFileInfo(folder).absoluteFilePath());
    }
    // The chosen folder is dir/chosen, so a name followed as ../evil.m4a would land here, beside
    // it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("evil.m4a"))));
}

// A failed download is reported with the answer's status (-1 without an answer); an error status
// is the server's word and shows no message, a transfer that broke shows why.
TEST_F(AudioDownloadTest, AFailureIsReportedWithItsStatus)
{
    server.on("GET", QStringLiteral("/a/missing.m4a"), HttpReply::json(404, errorBody(1001, "entity_not_found")));
    server.on("GET", QStringLiteral("/a/dropped.m4a"), HttpReply::closeWithoutAnswer());
    struct Case
    {
        const char *path;
        int status;
        bool message;
    };
    const QList<Case> cases{{"/a/missing.m4a", 404, false}, {"/a/dropped.m4a", -1, true}};
    QTemporaryDir dir;
    auto model = makeModel();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Made before the download so that it is there when the report goes out, and made anew for
        // each case.
        LoopbackErrorReports reports;
        EXPECT_FALSE(download(*model, QStringLiteral("r1"), QString::fromLatin1(c.path), dir.path()).has_value());
        ASSERT_FALSE(toasts->toasts.isEmpty());
        EXPECT_EQ(toasts->toasts.last().style, Recordings::ToastStyle::failure);
        EXPECT_EQ(toasts->toasts.last().title, Recordings::localized("toast.audio.download_failed"));
        EXPECT_EQ(toasts->toasts.last().message.has_value(), c.message)
                << "message seen: " << toasts->toasts.last().message.value_or(QStringLiteral("(none)")).toStdString();
        ASSERT_TRUE(recordingsWaitUntil([&] {
            return reports.reportStartingWith(QStringLiteral("Failed to download audio")).has_value();
        })) << "no report of the failed download";
        const QJsonObject report = *reports.reportStartingWith(QStringLiteral("Failed to download audio"));
        // toInt() gives 0 for a missing value, so a report without a status matches neither 404
        // nor -1.
        EXPECT_EQ(report[QStringLiteral("extra")].toObject()[QStringLiteral("Status")].toVariant().toInt(), c.status)
                << QJsonDocument(report).toJson().constData();
        EXPECT_EQ(report[QStringLiteral("fingerprint")].toArray(),
                  (QJsonArray{QStringLiteral("app"), QStringLiteral("recordings"), QStringLiteral("audio"),
                              QStringLiteral("download")}));
    }
}

TEST_F(AudioDownloadTest, ReplacesARegularFileButNeverAFolder)
{
    const QByteArray audio(5000, 'n');
    server.on("GET", QStringLiteral("/a/meeting.m4a"), HttpReply::text(200, audio));
    QTemporaryDir dir;
    {
        // The inner scope closes the file, so its three bytes are written and the handle is
        // released before the download replaces it.
        QFile old(dir.filePath(QStringLiteral("meeting.m4a")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    auto model = makeModel();
    ASSERT_TRUE(download(*model, QStringLiteral("r1"), QStringLiteral("/a/meeting.m4a"), dir.path()).has_value());
    QFile replaced(dir.filePath(QStringLiteral("meeting.m4a")));
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), audio);

    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkdir(QStringLiteral("meeting.m4a")));
    // A file within the folder shows more than the folder's own survival: emptying or recreating
    // the folder would lose keep.txt.
    QFile inside(QDir(other.filePath(QStringLiteral("meeting.m4a"))).filePath(QStringLiteral("keep.txt")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    EXPECT_FALSE(download(*model, QStringLiteral("r1"), QStringLiteral("/a/meeting.m4a"), other.path()).has_value());
    EXPECT_TRUE(QFileInfo::exists(inside.fileName())) << "a folder of that name is never removed";
}

// A download larger than the free space of the chosen folder's disk: the failure says the disk is
// full (Qt alone tells "Unknown error" after the short write) and leaves no file, nor a cut one.
TEST_F(AudioDownloadTest, AFullDiskSaysSoAndLeavesNothing)
{
    QTemporaryDir dir;
    test::TinyDisk disk(dir.filePath(QStringLiteral("small")));
    // Where the small disk cannot be had, its reason is passed on and the test is skipped instead
    // of failing.
    if (disk.skipReason)
        GTEST_SKIP() << disk.skipReason;
    // The body has to be larger than the free space of that disk, or the download would succeed.
    server.on("GET", QStringLiteral("/a/meeting.m4a"), HttpReply::text(200, QByteArray(300000, 'x')));
    auto model = makeModel();
    EXPECT_FALSE(download(*model, QStringLiteral("r1"), QStringLiteral("/a/meeting.m4a"), disk.path()).has_value());
    ASSERT_FALSE(toasts->toasts.isEmpty());
    EXPECT_EQ(toasts->toasts.last().style, Recordings::ToastStyle::failure);
    EXPECT_EQ(toasts->toasts.last().message, QStringLiteral("The disk is full."));
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

TEST_F(AudioDownloadTest, TwoDownloadsSideBySide)
{
    // The delay holds the first answer back, so the second download runs while the first is still
    // open.
    server.on("GET", QStringLiteral("/a/one.m4a"), HttpReply::text(200, QByteArray(100000, '1')).withDelay(200));
    server.on("GET", QStringLiteral("/a/two.m4a"), HttpReply::text(200, QByteArray(100000, '2')));
    QTemporaryDir dir;
    auto model = makeModel();
    // Keyed by id, so a size of 2 means that both ids have finished; a repeated signal for one id
    // would not raise it.
    QMap<QString, std::optional<QString>> done;
    QObject::connect(model.get(), &Recordings::Model::audioDownloadFinished,
                     [&](const QString &id, const std::optional<QString> &path) { done.insert(id, path); });
    model->downloadAudio(QStringLiteral("one"), server.url(QStringLiteral("/a/one.m4a")), dir.path());
    model->downloadAudio(QStringLiteral("two"), server.url(QStringLiteral("/a/two.m4a")), dir.path());
    // Nothing has been waited for yet, so both calls must have entered their id before returning.
    EXPECT_TRUE(model->downloadsInProgress().value(QStringLiteral("one")));
    EXPECT_TRUE(model->downloadsInProgress().value(QStringLiteral("two")));
    ASSERT_TRUE(recordingsWaitUntil([&] { return done.size() == 2; }));
    EXPECT_TRUE(done.value(QStringLiteral("one")).has_value());
    EXPECT_TRUE(done.value(QStringLiteral("two")).has_value());
    // The full 100000 bytes show that neither transfer cut the other short; the contents are not
    // compared.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("one.m4a"))).size(), 100000);
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("two.m4a"))).size(), 100000);
}

