// Application folders under the XDG locations and the product's web pages.
#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::AppURLs;

namespace {

// Checks where the application folders land under the XDG locations and what the web links carry.
// The main bundle's identifier selects the flavour and configure() the environment, so a test sets
// these before it asks for a path or link. The fixture points both XDG variables into a temporary
// directory and resets the shared state afterwards. The version 2.5.1 and build 412 given here
// come back in the support link.
Bundle bundleWith(const QString &identifier)
{
    return Bundle(identifier, {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.5.1")},
                               {QStringLiteral("CFBundleVersion"), QStringLiteral("412")}});
}

// Environment variables, the main bundle and the configuration are shared by the whole process.
// Whatever a test changes there has to be put back here, or it would leak into the tests that run
// after it.
class AppURLsTest : public ::testing::Test
{
protected:
    AppURLsTest()
    {
        // The old values must be read before the lines below overwrite them.
        m_savedData = qgetenv("XDG_DATA_HOME");
        m_savedCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("cache"))));
    }
    ~AppURLsTest() override
    {
        configure({Environment::production});
        Bundle::setMainForTesting(std::nullopt);
        qputenv("XDG_DATA_HOME", m_savedData);
        qputenv("XDG_CACHE_HOME", m_savedCache);
    }
    void use(const QString &identifier) { Bundle::setMainForTesting(bundleWith(identifier)); }

    // Each test gets its own directory, which QTemporaryDir removes when the fixture is destroyed.
    QTemporaryDir m_home;
    QByteArray m_savedData;
    QByteArray m_savedCache;
};

// Names come back in query order, so comparing the whole list also catches an extra or misplaced
// parameter.
QStringList queryNames(const QUrl &url)
{
    QStringList names;
    for (const auto &item : QUrlQuery(url).queryItems())
        names.append(item.first);
    return names;
}

TEST_F(AppURLsTest, ReleaseFoldersIgnoreTheConfiguredEnvironment)
{
    use(QStringLiteral("murvane.ai.macos"));
    // Staging is asked for, but under the release identifier the environment still reads as
    // production and the folder names carry no suffix.
    configure({Environment::staging});
    EXPECT_EQ(environment(), Environment::production);
    const auto support = applicationSupportDirectory();
    ASSERT_TRUE(support);
    EXPECT_EQ(*support, m_home.filePath(QStringLiteral("data/murvane")));
    EXPECT_TRUE(QDir(*support).exists());
    EXPECT_EQ(*cacheDirectory(), m_home.filePath(QStringLiteral("cache/murvane")));
    EXPECT_EQ(configDirectoryName(), QStringLiteral("murvane"));
}

TEST_F(AppURLsTest, StagingFoldersInInternalBuilds)
{
    use(QStringLiteral("murvane.ai.macos.internal"));
    configure({Environment::staging});
    // With the internal identifier the staging setting does count, so the folder name gains both
    // the flavour and the environment.
    EXPECT_EQ(*applicationSupportDirectory(), m_home.filePath(QStringLiteral("data/murvane-internal-staging")));
    EXPECT_EQ(configDirectoryName(), QStringLiteral("murvane-internal-staging"));
}

// Earlier versions named the folders after the bundle identifier: what they hold (recordings among
// it) is found under the new name, moved whole; a folder of the new name already in use is kept.
TEST_F(AppURLsTest, AnEarlierVersionsFoldersMoveToTheNewNames)
{
    use(QStringLiteral("murvane.ai.macos"));
    // Creates the parent folders first, as QFile does not, and reports success only if every byte
    // was written.
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QString earlierData = m_home.filePath(QStringLiteral("data/murvane.ai.macos"));
    // The file sits several levels down, so finding it later shows that the whole tree came along.
    ASSERT_TRUE(put(earlierData + QStringLiteral("/Recordings/a/chunk_0.m4a"), "audio"));
    // An empty folder of the new name, as another program of ours may have made: replaced.
    ASSERT_TRUE(QDir().mkpath(m_home.filePath(QStringLiteral("data/murvane"))));
    const auto support = applicationSupportDirectory();
    ASSERT_TRUE(support);
    QFile moved(*support + QStringLiteral("/Recordings/a/chunk_0.m4a"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "audio");
    // The earlier path must be gone, which tells a move from a copy.
    EXPECT_FALSE(QFileInfo::exists(earlierData));

    // Both in use: the new one stays the one, the earlier one is left untouched.
    const QString earlierCache = m_home.filePath(QStringLiteral("cache/murvane.ai.macos"));
    // Both folders need a file in them: an empty folder of the new name would be replaced, as in
    // the first half.
    ASSERT_TRUE(put(earlierCache + QStringLiteral("/old"), "1"));
    ASSERT_TRUE(put(m_home.filePath(QStringLiteral("cache/murvane/new")), "2"));
    EXPECT_EQ(*cacheDirectory(), m_home.filePath(QStringLiteral("cache/murvane")));
    EXPECT_TRUE(QFileInfo::exists(earlierCache + QStringLiteral("/old")));
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("cache/murvane/old"))));
}

TEST_F(AppURLsTest, AFolderThatCannotBeCreatedGivesNothingAndIsTriedAgain)
{
    use(QStringLiteral("murvane.ai.macos"));
    // A plain file where the data folder belongs makes it impossible to create anything beneath
    // it.
    QFile blocker(m_home.filePath(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(applicationSupportDirectory());
    ASSERT_TRUE(blocker.remove());
    // Same call, same process: the earlier failure must not have been remembered.
    EXPECT_TRUE(applicationSupportDirectory());
}

TEST_F(AppURLsTest, WebPagesCarryTheTrackingParameters)
{
    use(QStringLiteral("murvane.ai.macos.internal"));
    // The medium parameter follows the flavour, internal here and release after the second use()
    // below.
    QUrlQuery query(updatesURL());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("utm_medium")), QStringLiteral("internal"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("utm_source")), QStringLiteral("macos"));
    EXPECT_TRUE(updatesURL().path().endsWith(QStringLiteral("/updates")));
    use(QStringLiteral("murvane.ai.macos"));
    EXPECT_EQ(QUrlQuery(updatesURL()).queryItemValue(QStringLiteral("utm_medium")), QStringLiteral("release"));
}

TEST_F(AppURLsTest, TheSupportPageCarriesTheClientButNoTokens)
{
    use(QStringLiteral("murvane.ai.macos"));
    const QUrl support = supportURL();
    // The exact list leaves no room for further parameters, so adding one to the link means
    // changing this line on purpose.
    EXPECT_EQ(queryNames(support), (QStringList{QStringLiteral("source"), QStringLiteral("version"), QStringLiteral("flavor")}));
    // Version and build are joined with a hyphen: 2.5.1 and 412 give 2.5.1-412.
    EXPECT_EQ(QUrlQuery(support).queryItemValue(QStringLiteral("version")), QStringLiteral("2.5.1-412"));
    EXPECT_FALSE(support.toString().contains(QStringLiteral("token")));
}

TEST_F(AppURLsTest, ReferralsAndIdentifiers)
{
    // The reference is capitalised and put behind the word signature to form the ref value.
    EXPECT_EQ(websiteURL(Reference{QStringLiteral("gmail")}).query(), QStringLiteral("ref=signatureGmail"));
    EXPECT_EQ(websiteURL(std::nullopt), website());
    EXPECT_TRUE(noteWebURL(QStringLiteral("abc")).toString().endsWith(QStringLiteral("/notes/abc")));
    // An identifier must stay one path segment: each slash becomes %2F, the question mark %3F and
    // the hash %23. Left as they are, they would add path levels or start a query or fragment,
    // which the last two checks rule out.
    const QUrl hostile = recapURL(QStringLiteral("../../admin?x=1#y"));
    EXPECT_TRUE(hostile.path(QUrl::FullyEncoded).endsWith(QStringLiteral("/recaps/..%2F..%2Fadmin%3Fx%3D1%23y")))
        << hostile.toString().toStdString();
    EXPECT_FALSE(hostile.hasQuery());
    EXPECT_FALSE(hostile.hasFragment());
}

} // namespace
