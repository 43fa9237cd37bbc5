// In-memory cache, link detection and list building.
#include "MurvaneCore/InMemoryCache.h"
#include "MurvaneCore/LinkDetection.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace murvane;

namespace {

// Checks link detection on short and long texts, then a keyed cache and a helper that flattens
// values into a list. Detection is tried in two forms: one returns links as they were written, the
// other returns usable URLs with their place in the text. The cache tests cover removal through an
// empty optional and changes that call back into the cache. Work on other threads is waited for
// with a time limit, so a hang shows as a failure.
TEST(LinkDetectionTest, FindsLinksInText)
{
    const QString text = QStringLiteral("Join https://zoom.us/j/123?pwd=x, or meet.google.com/abc-defg-hij (backup www.example.org).");
    const auto found = LinkDetection::urls(text);
    ASSERT_EQ(found.size(), 3);
    // The comma after the address isn't part of the link, and neither are the bracket and full
    // stop after the last one.
    EXPECT_EQ(found[0].toString(), QStringLiteral("https://zoom.us/j/123?pwd=x"));
    EXPECT_EQ(found[1].toString(), QStringLiteral("meet.google.com/abc-defg-hij"));
    EXPECT_TRUE(found[1].scheme().isEmpty());
    EXPECT_EQ(found[2].toString(), QStringLiteral("www.example.org"));

    const auto ranged = LinkDetection::links(text);
    ASSERT_EQ(ranged.size(), 3);
    // Here the bare host gains a scheme, which urls() leaves empty.
    EXPECT_EQ(ranged[1].first.scheme(), QStringLiteral("http"));
    // The range is a start and a length in the original text, so it covers the text as written,
    // without the added scheme.
    EXPECT_EQ(text.mid(ranged[1].second.first, ranged[1].second.second), QStringLiteral("meet.google.com/abc-defg-hij"));
}

TEST(LinkDetectionTest, WholeLinksAndEmptyTexts)
{
    EXPECT_TRUE(LinkDetection::isLink(QStringLiteral("https://example.com/a")));
    // The link has to cover the whole text, so words before it or a second link make this false.
    EXPECT_FALSE(LinkDetection::isLink(QStringLiteral("see https://example.com/a")));
    EXPECT_FALSE(LinkDetection::isLink(QStringLiteral("https://a.com https://b.com")));
    EXPECT_FALSE(LinkDetection::containsLink(QString()));
    EXPECT_FALSE(LinkDetection::containsLink(QStringLiteral("e.g. nothing here, file.txt")));
}

TEST(LinkDetectionTest, AWholeLinkIsComparedAsWrittenNotAsNormalised)
{
    // Escapes, upper-case schemes and hosts and a bare host stay links when they are the whole text.
    for (const QString &text : {QStringLiteral("https://example.com/a%20b"), QStringLiteral("https://example.com/path?q=%7E"),
                                QStringLiteral("HTTPS://Example.com/a"), QStringLiteral("www.example.com/x")})
        EXPECT_TRUE(LinkDetection::isLink(text)) << text.toStdString();
    // The final full stop is left out of the detected link, which therefore no longer covers the
    // whole text.
    EXPECT_FALSE(LinkDetection::isLink(QStringLiteral("https://example.com/a%20b.")));
}

TEST(LinkDetectionTest, OnlyTheFirstCharactersAreSearched)
{
    QString text(6000, QLatin1Char('a'));
    // The replacement is as long as the 19 characters it replaces, so the text stays 6000 long and
    // the link starts at 5501, past the part that is searched.
    text.replace(5500, 19, QStringLiteral(" https://late.com/x"));
    EXPECT_TRUE(LinkDetection::urls(text).isEmpty());
    EXPECT_TRUE(LinkDetection::links(text).isEmpty());
}

TEST(LinkDetectionTest, PrewarmCallsBackOnTheMainThread)
{
    bool called = false;
    QThread *thread = nullptr;
    // The thread is recorded inside the callback, since that is the one place where it shows who
    // made the call.
    LinkDetection::prewarm({QStringLiteral("https://warm.example.com")}, [&] {
        called = true;
        thread = QThread::currentThread();
    });
    EXPECT_TRUE(murvane::test::waitUntil([&] { return called; }));
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(InMemoryCacheTest, InsertReplaceRemove)
{
    InMemoryCache<QString, int> cache;
    cache.insert(1, QStringLiteral("a"));
    // The value comes first and the key second; a second insert under the same key replaces the
    // first.
    cache.insert(2, QStringLiteral("a"));
    EXPECT_EQ(cache.value(QStringLiteral("a")), 2);
    // Setting an empty optional removes the entry.
    cache.set(QStringLiteral("a"), std::nullopt);
    EXPECT_FALSE(cache.value(QStringLiteral("a")));
    // A missing key reaches the change as an empty optional, so this starts from 0 and stores 5.
    cache.modify(QStringLiteral("b"), [](std::optional<int> &value) { value = value.value_or(0) + 5; });
    EXPECT_EQ(cache.value(QStringLiteral("b")), 5);
    cache.removeAll();
    EXPECT_FALSE(cache.value(QStringLiteral("b")));
}

TEST(InMemoryCacheTest, ModifyMayUseTheCacheInsideItsChange)
{
    // The change runs without the cache's lock: reading or writing other keys from it must not
    // hang. Run on a thread of its own so that a hang fails the test instead of blocking it.
    auto cache = std::make_shared<InMemoryCache<QString, int>>();
    cache->insert(2, QStringLiteral("base"));
    // The flag and the cache are shared pointers copied into the thread, because the detached
    // thread may outlive this test if it hangs.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([cache, done] {
        cache->modify(QStringLiteral("sum"), [&](std::optional<int> &value) {
            value = cache->value(QStringLiteral("base")).value_or(0) + 1;
            cache->insert(9, QStringLiteral("other"));
        });
        done->store(true);
    }).detach();
    // Waits at most 200 times 10 ms, about two seconds.
    for (int i = 0; i < 200 && !done->load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // This has to stop the test: the reads below could block as well if the lock were still held.
    ASSERT_TRUE(done->load()) << "modify() held the cache's lock while calling its change";
    EXPECT_EQ(cache->value(QStringLiteral("sum")), 3);
    EXPECT_EQ(cache->value(QStringLiteral("other")), 9);
}

TEST(InMemoryCacheTest, BuildList)
{
    const std::optional<int> absent;
    const QList<int> tail{7, 8};
    // Absent optionals are skipped and a list is spliced in item by item, with the order of the
    // arguments kept.
    EXPECT_EQ((buildList<int>(1, absent, std::optional<int>(3), tail)), (QList<int>{1, 3, 7, 8}));
}

} // namespace
