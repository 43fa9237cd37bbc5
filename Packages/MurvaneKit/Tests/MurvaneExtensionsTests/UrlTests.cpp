// URL additions and URL requests.
#include "MurvaneExtensions/StringDigests.h"
#include "MurvaneExtensions/UrlAdditions.h"
#include "MurvaneExtensions/WebRequest.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace murvane;
using testfiles::readFile;
using testfiles::writeFile;

namespace {

QUrl url(const char *text)
{
    return QUrl(QString::fromUtf8(text));
}



TEST(UrlAdditions, LiteralsAndSchemes)
{
    EXPECT_EQ(Url::literal(QStringLiteral("https://example.com/a")), url("https://example.com/a"));
    EXPECT_DEATH(Url::literal(QStringLiteral("http://exa mple.com")), "Optional value was nil in .*UrlTests.cpp, at line");

    const auto svg = Url::withoutScheme(url("data:image/svg+xml;base64,PHN2Zz4="));
    ASSERT_TRUE(svg);
    EXPECT_TRUE(svg->toString().startsWith(QStringLiteral("image/svg+xml")));
    EXPECT_EQ(Url::withoutScheme(url("https://example.com/x")), url("example.com/x"));
    EXPECT_EQ(Url::withoutScheme(url("relative/path")), url("relative/path"));

    EXPECT_TRUE(Url::isSVG(url("data:image/svg+xml;base64,PHN2Zz4=")));
    EXPECT_TRUE(Url::isSVG(url("https://example.com/logo.SVG")));
    EXPECT_FALSE(Url::isSVG(url("data:image/png;base64,AAAA")));
    EXPECT_FALSE(Url::isSVG(url("logo.png")));

    EXPECT_EQ(Url::withDefaultHTTPSScheme(url("example.com/a")), url("https://example.com/a"));
    EXPECT_EQ(Url::withDefaultHTTPSScheme(url("http://example.com")), url("http://example.com"));

    EXPECT_EQ(Url::replacingAppScheme(url("murvane-dev://open?x=1"), QStringLiteral("murvane")), url("murvane://open?x=1"));
    EXPECT_EQ(Url::replacingAppScheme(url("https://example.com"), QStringLiteral("murvane")), std::nullopt);
    EXPECT_EQ(Url::replacingAppScheme(url("no-scheme"), QStringLiteral("murvane")), std::nullopt);
}

TEST(UrlAdditions, GoogleMeetLinks)
{
    struct Case
    {
        const char *link;
        bool meet;
    };
    const QList<Case> cases{
        {"https://meet.google.com/abc-defg-hij", true},
        {"https://calendar.google.com/x", true},
        {"https://www.google.com/meet", false},
        {"https://google.com/x", false},
        {"https://g.co/meet/abc", true},
        {"https://g.co/abc", false},
        {"https://meet.g.co/abc", true},
        {"https://example.com/meet", false},
        {"mailto:someone@example.com", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Url::isGoogleMeetURL(url(c.link)), c.meet) << c.link;
}

TEST(UrlAdditions, QueryItems)
{
    const QUrl link = url("https://example.com/p?a=1&b&a=2&e=x%26y%3Dz");
    const QList<Url::QueryItem> items = Url::queryItems(link);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[1], (Url::QueryItem{QStringLiteral("b"), std::nullopt}));
    EXPECT_EQ(items[3].value, QStringLiteral("x&y=z"));
    EXPECT_EQ(Url::queryItem(link, QStringLiteral("a"))->value, QStringLiteral("1"));
    EXPECT_EQ(Url::queryItem(link, QStringLiteral("A")), std::nullopt);
    EXPECT_TRUE(Url::queryItems(url("https://example.com")).isEmpty());
    EXPECT_TRUE(Url::queryItems(url("https://example.com/p?")).isEmpty()) << "an empty query holds no items";
    EXPECT_EQ(Url::queryItem(url("https://example.com/p?"), QString()), std::nullopt);

    const QUrl withQuery = url("https://example.com/p?old=1");
    EXPECT_EQ(Url::settingQueryItems(withQuery, {}), withQuery);
    const auto replaced = Url::settingQueryItems(withQuery, {{QStringLiteral("q"), 5}});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->query(), QStringLiteral("q=5"));
    // A value holding the separators stays one value.
    const auto hostile = Url::settingQueryItems(withQuery, {{QStringLiteral("q"), QStringLiteral("a&admin=1 %26 #x")}});
    ASSERT_TRUE(hostile);
    const QList<Url::QueryItem> decoded = Url::queryItems(*hostile);
    ASSERT_EQ(decoded.size(), 1);
    EXPECT_EQ(decoded[0].value, QStringLiteral("a&admin=1 %26 #x"));
    const auto bom = Url::settingQueryItems(withQuery, {{QStringLiteral("\uFEFFq"), QStringLiteral("\uFEFFv")}});
    ASSERT_TRUE(bom);
    EXPECT_EQ(Url::queryItems(*bom), (QList<Url::QueryItem>{{QStringLiteral("\uFEFFq"), QStringLiteral("\uFEFFv")}}))
            << "a leading byte-order mark is part of the text";
    const auto plus = Url::settingQueryItems(withQuery, {{QStringLiteral("v"), QStringLiteral("2.5+1 b")}});
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->query(QUrl::FullyEncoded), QStringLiteral("v=2.5%2B1%20b")) << "no bare \"+\" for servers to read as a space";
    // Values are written as their usual text: numbers with a fraction keep it, a whole double keeps ".0".
    struct ValueCase
    {
        QVariant value;
        const char *text;
    };
    const QList<ValueCase> valueCases{{5, "5"}, {2.0, "2.0"}, {0.1, "0.1"}, {-1.5, "-1.5"}, {1700000000.0, "1700000000.0"},
                                      {QVariant(2.5f), "2.5"}, {QVariant(3.0f), "3.0"}, {true, "true"}};
    for (const ValueCase &c : valueCases) {
        const auto described = Url::settingQueryItems(withQuery, {{QStringLiteral("v"), c.value}});
        ASSERT_TRUE(described);
        EXPECT_EQ(Url::queryItem(*described, QStringLiteral("v"))->value, QString::fromLatin1(c.text)) << c.text;
    }
    const auto appended = Url::appendingQueryParameters(url("https://example.com"), {{QStringLiteral("k"), QStringLiteral("v")}});
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->query(), QStringLiteral("k=v"));
}

TEST(UrlAdditions, FileLocations)
{
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/data/folder"));
    EXPECT_TRUE(Url::isAncestor(folder, QUrl::fromLocalFile(QStringLiteral("/data/folder/file.txt"))));
    EXPECT_TRUE(Url::isAncestor(QUrl::fromLocalFile(QStringLiteral("/data/folder/")), QUrl::fromLocalFile(QStringLiteral("/data/folder/x"))));
    EXPECT_FALSE(Url::isAncestor(folder, folder));
    EXPECT_FALSE(Url::isAncestor(folder, QUrl::fromLocalFile(QStringLiteral("/data/folder2/x"))));
    EXPECT_TRUE(Url::isAncestor(folder, QUrl::fromLocalFile(QStringLiteral("/data/other/../folder/x"))));
    EXPECT_TRUE(Url::isInSystemApplications(QUrl::fromLocalFile(QStringLiteral("/System/Applications/Notes.app"))));
    EXPECT_FALSE(Url::isInSystemApplications(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Applications/Notes.app"))));
    EXPECT_TRUE(Url::isInCoreServices(QUrl::fromLocalFile(QStringLiteral("/System/Library/CoreServices/Finder.app"))));
    EXPECT_TRUE(Url::isSameFile(QUrl::fromLocalFile(QStringLiteral("/a/b")), QUrl::fromLocalFile(QStringLiteral("/a/b"))));
    EXPECT_FALSE(Url::isSameFile(url("https://x.y/a"), url("https://x.y/a")));
    EXPECT_EQ(Url::canonicalFileURL(url("https://x.y/a")), url("https://x.y/a"));
}

TEST(UrlAdditions, ResourceValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    writeFile(path, QByteArray(1500, 'x'));
    const QUrl file = QUrl::fromLocalFile(path);
    EXPECT_EQ(Url::resourceName(file), QStringLiteral("notes.txt"));
    EXPECT_EQ(Url::typeIdentifier(file), QStringLiteral("text/plain"));
    EXPECT_EQ(Url::fileSize(file), 1500);
    EXPECT_GE(Url::fileAllocatedSize(file).value_or(0), 0);
    EXPECT_EQ(Url::formattedFileSize(file), QStringLiteral("2 KB"));
    EXPECT_FALSE(Url::isDirectory(file));
    EXPECT_TRUE(Url::isDirectory(QUrl::fromLocalFile(dir.path())));
    EXPECT_TRUE(Url::contentModificationDate(file).has_value());
    EXPECT_TRUE(Url::creationDate(file).has_value());
    EXPECT_EQ(Url::resourceValue(file, QStringLiteral("NSURLFileSizeKey")), QVariant(qint64(1500)));

    const QUrl link = QUrl::fromLocalFile(dir.filePath(QStringLiteral("link")));
    ASSERT_TRUE(QFile::link(path, link.toLocalFile()));
    EXPECT_TRUE(Url::isSymbolicLink(link));

    const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(Url::fileSize(missing), std::nullopt);
    EXPECT_EQ(Url::resourceName(missing), std::nullopt);
    EXPECT_FALSE(Url::isDirectory(missing));
    EXPECT_EQ(Url::formattedFileSize(url("https://example.com/notes.txt")), std::nullopt);

    EXPECT_EQ(Url::formattedByteCount(1), QStringLiteral("1 byte"));
    EXPECT_EQ(Url::formattedByteCount(999), QStringLiteral("999 bytes"));
    EXPECT_EQ(Url::formattedByteCount(1'500'000), QStringLiteral("1.5 MB"));
    EXPECT_EQ(Url::formattedByteCount(2'000'000'000), QStringLiteral("2 GB"));
}

TEST(UrlAdditions, CloudStorage)
{
    const QString root = Url::cloudStorageRootPath();
    EXPECT_TRUE(root.endsWith(QStringLiteral("/CloudStorage")));
    EXPECT_TRUE(Url::isInCloudStorage(QUrl::fromLocalFile(root + QStringLiteral("/Drive/a.txt"))));
    EXPECT_FALSE(Url::isInCloudStorage(url("https://example.com/CloudStorage")));
    EXPECT_FALSE(Url::isUbiquitousItem(QUrl::fromLocalFile(root)));
    EXPECT_FALSE(Url::isCloudStorageItemNotDownloaded(QUrl::fromLocalFile(root + QStringLiteral("/a"))));

    EXPECT_EQ(Url::removingICloudPlaceholderExtension(QUrl::fromLocalFile(QStringLiteral("/d/.report.pdf.icloud"))),
              QUrl::fromLocalFile(QStringLiteral("/d/.report.pdf")));
    EXPECT_EQ(Url::removingICloudPlaceholderExtension(QUrl::fromLocalFile(QStringLiteral("/d/report.ICLOUD"))),
              QUrl::fromLocalFile(QStringLiteral("/d/report.ICLOUD")));
}

TEST(UrlAdditions, FileNameDerivations)
{
    FakeClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9), Qt::LocalTime));
    ScopedClock scoped(clock);
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/rec/Meeting.m4a"));
    const QString seconds = QString::number(clock.now().toSecsSinceEpoch()) + QStringLiteral(".0");
    EXPECT_EQ(Url::appendingTimestampToFileName(file), QUrl::fromLocalFile(QStringLiteral("/rec/Meeting-") + seconds + QStringLiteral(".m4a")));
    EXPECT_EQ(Url::appendingTimestampToFileName(QUrl::fromLocalFile(QStringLiteral("/rec/README"))),
              QUrl::fromLocalFile(QStringLiteral("/rec/README-") + seconds));
    EXPECT_EQ(Url::appendingToFileName(file, [] { return QStringLiteral("_v2"); }), QUrl::fromLocalFile(QStringLiteral("/rec/Meeting_v2.m4a")));
    EXPECT_EQ(Url::appendingPathComponent(QUrl::fromLocalFile(QStringLiteral("/rec")), QStringLiteral("Recording.m4a"), true),
              QUrl::fromLocalFile(QStringLiteral("/rec/Recording 2024-03-05 at 14.05.09.m4a")));
    EXPECT_EQ(Url::appendingPathComponent(QUrl::fromLocalFile(QStringLiteral("/rec")), QStringLiteral("Recording.m4a"), false),
              QUrl::fromLocalFile(QStringLiteral("/rec/Recording.m4a")));
    const auto hashed = Url::appendingURLHashToFileName(url("https://cdn.example.com/img/photo.png"));
    ASSERT_TRUE(hashed);
    EXPECT_EQ(hashed->toString(),
              QStringLiteral("https://cdn.example.com/img/photo-") + *String::sha256(QStringLiteral("https://cdn.example.com/img/photo.png")) + QStringLiteral(".png"));
}

TEST(UrlAdditions, CopyWithoutOverwriting)
{
    FakeClock clock;
    ScopedClock scoped(clock);
    QTemporaryDir dir;
    const QUrl source = QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.txt")));
    writeFile(source.toLocalFile(), "same");
    const QUrl target = QUrl::fromLocalFile(dir.filePath(QStringLiteral("out.txt")));

    EXPECT_EQ(Url::copy(source, target), target);
    EXPECT_EQ(readFile(target.toLocalFile()), QByteArray("same"));
    // An identical file is reused; nothing is copied.
    EXPECT_EQ(Url::copy(source, target), target);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    // A different file is kept; the copy gets a timestamped name.
    writeFile(source.toLocalFile(), "changed");
    const QUrl second = Url::copy(source, target);
    EXPECT_EQ(second, Url::appendingTimestampToFileName(target));
    EXPECT_EQ(readFile(target.toLocalFile()), QByteArray("same"));
    EXPECT_EQ(readFile(second.toLocalFile()), QByteArray("changed"));
    EXPECT_THROW(Url::copy(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing"))),
                           QUrl::fromLocalFile(dir.filePath(QStringLiteral("x")))),
                 PlatformError);
}

TEST(WebRequest, Coding)
{
    WebRequest request;
    request.url = url("https://api.example.com/v1/items?x=1");
    request.method = QStringLiteral("POST");
    request.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    request.body = QByteArray("{\"a\":1}");
    const QJsonObject encoded = request.encode().toObject();
    EXPECT_EQ(encoded.value("url").toString(), QStringLiteral("https://api.example.com/v1/items?x=1"));
    EXPECT_EQ(encoded.value("body").toString(), QStringLiteral("eyJhIjoxfQ=="));
    EXPECT_EQ(WebRequest::decode(json::Decoder(encoded)), request);

    const QJsonObject empty = WebRequest().encode().toObject();
    EXPECT_EQ(empty.keys(), (QStringList{"body", "headers", "method", "url"}));
    for (const QString &key : empty.keys())
        EXPECT_TRUE(empty.value(key).isNull()) << key.toStdString();

    const WebRequest lenient = WebRequest::decode(json::Decoder::parse(
        R"({"url":"https://example.com","method":5,"headers":{"a":1},"body":"not base64!"})"));
    EXPECT_EQ(lenient.url, url("https://example.com"));
    EXPECT_EQ(lenient.method, std::nullopt);
    EXPECT_EQ(lenient.httpMethod(), QStringLiteral("GET"));
    EXPECT_TRUE(lenient.headers.isEmpty());
    EXPECT_EQ(lenient.body, std::nullopt);
    EXPECT_EQ(lenient.timeoutInterval, 60);
    EXPECT_EQ(lenient.cachePolicy, 0);

    for (const char *bad : {R"({"method":"GET"})", R"({"url":null})", R"({"url":"ht tp://bad"})", R"({"url":""})"})
        EXPECT_THROW(WebRequest::decode(json::Decoder::parse(bad)), json::DecodingError) << bad;
}

TEST(WebRequest, CurlCommandIsShellSafe)
{
    EXPECT_EQ(WebRequest().curlCommand(), QString());

    WebRequest request;
    request.url = url("https://example.com/a?b='c'");
    request.method = QStringLiteral("POST");
    const QString hostile = QStringLiteral("x'; touch pwned-$(id)`id`\n\nrm -rf ~ #");
    request.headers = {{QStringLiteral("X-Hostile"), hostile},
                       {QStringLiteral("Authorization"), QStringLiteral("Bearer secret-token")},
                       {QStringLiteral("cookie"), QStringLiteral("session=secret")},
                       {QStringLiteral("Cookie"), QStringLiteral("session=secret")}};
    request.body = (QStringLiteral("{\"q\":\"") + hostile + QStringLiteral("\"}")).toUtf8();
    const QString command = request.curlCommand();
    EXPECT_TRUE(command.startsWith(QStringLiteral("curl --location --request 'POST' 'https://example.com/a?b=")));
    EXPECT_FALSE(command.contains(QStringLiteral("secret")));
    EXPECT_TRUE(command.contains(QStringLiteral("-H 'Authorization: ####'")));

    // The shell hands every value to curl unchanged and runs nothing else.
    QTemporaryDir dir;
    const QString fakeCurl = dir.filePath(QStringLiteral("curl"));
    writeFile(fakeCurl, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done\n");
    QFile::setPermissions(fakeCurl, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), dir.path() + QStringLiteral(":/usr/bin:/bin"));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(test::waitForFinished(shell));
    const QList<QByteArray> arguments = shell.readAllStandardOutput().split('\0');
    EXPECT_TRUE(arguments.contains(QByteArray("X-Hostile: ") + hostile.toUtf8()));
    EXPECT_TRUE(arguments.contains(*request.body));
    EXPECT_TRUE(arguments.contains(request.url->toString(QUrl::FullyEncoded).toUtf8()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // nothing was created

    // A body that is not UTF-8 is left out.
    request.body = QByteArray("\xff\xfe");
    EXPECT_FALSE(request.curlCommand().contains(QStringLiteral("-d ")));
}

// Credentials in the URL are a secret like the Authorization header: the password is masked, in
// any letter case of the header names too.
TEST(WebRequest, CurlCommandMasksCredentials)
{
    WebRequest request;
    request.url = url("https://ann:s3cr%27et@example.com/a");
    request.headers = {{QStringLiteral("authorization"), QStringLiteral("Bearer t0ken")},
                       {QStringLiteral("PROXY-AUTHORIZATION"), QStringLiteral("Basic cHJveHk=")}};
    const QString command = request.curlCommand();
    EXPECT_FALSE(command.contains(QStringLiteral("s3cr"))) << command.toStdString();
    EXPECT_FALSE(command.contains(QStringLiteral("t0ken")));
    EXPECT_FALSE(command.contains(QStringLiteral("cHJveHk")));
    EXPECT_TRUE(command.contains(QStringLiteral("'https://ann:####@example.com/a'"))) << command.toStdString();

    request.url = url("https://ann@example.com/a");
    EXPECT_TRUE(request.curlCommand().contains(QStringLiteral("'https://ann@example.com/a'")));
}

} // namespace
