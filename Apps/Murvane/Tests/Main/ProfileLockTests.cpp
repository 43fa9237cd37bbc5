// The profile's instance lock: only another holder is waited for; a lock that cannot be made is
// refused at once and told in a window that names the link this copy was given.
#include "../Support/WindowTestFixture.h"

#include "Murvane/Main/ProfileLock.h"

#include "MurvaneTestSupport/HangGuard.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

using namespace murvane;
using namespace murvane::test;

namespace {

class ProfileLockTest : public WindowTest
{
};

// The texts of the alert's labels, joined.
QString alertTexts(const QMessageBox &box)
{
    QStringList texts;
    for (const QLabel *label : box.findChildren<QLabel *>())
        texts.append(label->text());
    return texts.join(u'\n');
}

} // namespace

TEST_F(ProfileLockTest, ALockThatCannotBeMadeIsRefusedAtOnceAndTold)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A file where the configuration folder should be: no lock can be made under it, not even by root.
    const QString folder = home.filePath(QStringLiteral("config"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = folder + QStringLiteral("/murvane.instance.lock");
    // A day of waiting allowed: a retry of a lock that cannot be made would hold the test until
    // its entry's time-out.
    const tl::expected<FileLock, FileLock::Refusal> claimed = ProfileLock::claim(path, 24 * 3600 * 1000);
    ASSERT_FALSE(claimed.has_value());
    EXPECT_FALSE(claimed.error().heldByAnother);
    EXPECT_FALSE(claimed.error().reason.isEmpty());

    const std::optional<QUrl> link = QUrl(QStringLiteral("murvane://recording?recording_id=rec-7"));
    const std::unique_ptr<QMessageBox> alert = ProfileLock::refusalAlert(claimed.error(), path, link);
    alert->show();
    QCoreApplication::processEvents();
    renderWidget(*alert, QStringLiteral("profile-lock-unmade"));
    const QString texts = alertTexts(*alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Murvane cannot open your profile"));
    EXPECT_TRUE(texts.contains(path)) << texts.toStdString();
    EXPECT_TRUE(texts.contains(claimed.error().reason)) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("The link murvane://recording?recording_id=rec-7 was not opened.")))
            << texts.toStdString();
    for (const QLabel *label : alert->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
}

TEST_F(ProfileLockTest, AnotherHolderIsWaitedForUntilItLetsGo)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString path = home.filePath(QStringLiteral("murvane.instance.lock"));
    std::optional<FileLock> holder = FileLock::tryTake(path);
    ASSERT_TRUE(holder.has_value());
    // Held by another open of the file: refused as held, after the wait it was given.
    const tl::expected<FileLock, FileLock::Refusal> refused = ProfileLock::claim(path, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().heldByAnother);
    EXPECT_EQ(ProfileLock::refusalTitle(refused.error()), QStringLiteral("Murvane is open in another session"));
    EXPECT_EQ(ProfileLock::refusalText(refused.error(), path, std::nullopt),
              QStringLiteral("Another copy of Murvane uses your profile in another login session on this computer. "
                             "Quit it there, then open Murvane again here."));

    // A holder that lets go while the claim waits: the claim gets the lock.
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.reset();
    });
    const tl::expected<FileLock, FileLock::Refusal> claimed = ProfileLock::claim(path, 24 * 3600 * 1000);
    release.join();
    EXPECT_TRUE(claimed.has_value());
}
