// Application folders under the XDG locations and the product's web pages.
#include "MurvaneCore/AppURLs.h"
#include "MurvaneCore/Bundle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace murvane;
using namespace murvane::AppURLs;

namespace {

Bundle bundleWith(const QString &identifier)
{
    return Bundle(identifier, {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.5.1")},
                               {QStringLiteral("CFBundleVersion"), QStringLiteral("412")}});
}

class AppURLsTest : public ::testing::Test
{
protected:
    AppURLsTest()
    {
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

    QTemporaryDir m_home;
    QByteArray m_savedData;
    QByteArray m_savedCache;
};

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
    configure({Environment::staging});
    EXPECT_EQ(environment(), Environment::production);
    const auto support = applicationSupportDirectory();
    ASSERT_TRUE(support);
    EXPECT_EQ(*support, m_home.filePath(QStringLiteral("data/murvane.ai.macos")));
    EXPECT_TRUE(QDir(*support).exists());
    EXPECT_EQ(*cacheDirectory(), m_home.filePath(QStringLiteral("cache/murvane.ai.macos")));
    EXPECT_EQ(configDirectoryName(), QStringLiteral("murvane"));
}

TEST_F(AppURLsTest, StagingFoldersInInternalBuilds)
{
    use(QStringLiteral("murvane.ai.macos.internal"));
    configure({Environment::staging});
    EXPECT_EQ(*applicationSupportDirectory(), m_home.filePath(QStringLiteral("data/murvane.ai.macos.internal-staging")));
    EXPECT_EQ(configDirectoryName(), QStringLiteral("murvane-internal-staging"));
}

TEST_F(AppURLsTest, AFolderThatCannotBeCreatedGivesNothingAndIsTriedAgain)
{
    use(QStringLiteral("murvane.ai.macos"));
    QFile blocker(m_home.filePath(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(applicationSupportDirectory());
    ASSERT_TRUE(blocker.remove());
    EXPECT_TRUE(applicationSupportDirectory());
}

TEST_F(AppURLsTest, WebPagesCarryTheTrackingParameters)
{
    use(QStringLiteral("murvane.ai.macos.internal"));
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
    EXPECT_EQ(queryNames(support), (QStringList{QStringLiteral("source"), QStringLiteral("version"), QStringLiteral("flavor")}));
    EXPECT_EQ(QUrlQuery(support).queryItemValue(QStringLiteral("version")), QStringLiteral("2.5.1-412"));
    EXPECT_FALSE(support.toString().contains(QStringLiteral("token")));
}

TEST_F(AppURLsTest, ReferralsAndIdentifiers)
{
    EXPECT_EQ(websiteURL(Reference{QStringLiteral("gmail")}).query(), QStringLiteral("ref=signatureGmail"));
    EXPECT_EQ(websiteURL(std::nullopt), website());
    EXPECT_TRUE(noteWebURL(QStringLiteral("abc")).toString().endsWith(QStringLiteral("/notes/abc")));
    const QUrl hostile = recapURL(QStringLiteral("../../admin?x=1#y"));
    EXPECT_TRUE(hostile.path(QUrl::FullyEncoded).endsWith(QStringLiteral("/recaps/..%2F..%2Fadmin%3Fx%3D1%23y")))
        << hostile.toString().toStdString();
    EXPECT_FALSE(hostile.hasQuery());
    EXPECT_FALSE(hostile.hasFragment());
}

} // namespace
