// The shared test entry point: a CTest entry's share of the tests and a developer's own filter
// narrow the run together.
#include "MurvaneTestSupport/HangGuard.h"
#include "MurvaneTestSupport/Printers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Two tests for the filters below to choose from; they are listed, never run for their own sake.
TEST(TestMainShare, first)
{
    GTEST_SKIP() << "listed by TestMain.ShareAndDeveloperFilterNarrowTogether";
}

TEST(TestMainShare, second)
{
    GTEST_SKIP() << "listed by TestMain.ShareAndDeveloperFilterNarrowTogether";
}

// The tests of TestMainShare that this program lists when started with these arguments and
// GTEST_FILTER (none when empty).
QStringList listedShareTests(const QStringList &arguments, const QString &environmentFilter)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GTEST_FILTER"));
    if (!environmentFilter.isEmpty())
        environment.insert(QStringLiteral("GTEST_FILTER"), environmentFilter);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--gtest_list_tests")} + arguments);
    if (!murvane::test::waitForFinished(child) || child.exitCode() != 0)
        return {QStringLiteral("child failed")};
    QStringList listed;
    QString suite;
    for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        if (!line.startsWith(u' '))
            suite = line.trimmed();
        else if (suite == QLatin1String("TestMainShare."))
            listed.append(suite + line.trimmed());
    }
    return listed;
}

TEST(TestMain, ShareAndDeveloperFilterNarrowTogether)
{
    const QString first = QStringLiteral("TestMainShare.first"), second = QStringLiteral("TestMainShare.second");
    struct Case
    {
        const char *name;
        QStringList arguments;
        QString environmentFilter;
        QStringList expected;
    };
    const Case cases[] = {
            {"share alone", {QStringLiteral("--murvane_share=-*.second")}, {}, {first}},
            {"share and filter",
             {QStringLiteral("--murvane_share=TestMainShare.*")},
             QStringLiteral("*.second"),
             {second}},
            {"filter with its own exclusions",
             {QStringLiteral("--murvane_share=TestMainShare.*")},
             QStringLiteral("TestMain*-*.first:Other.*"),
             {second}},
            {"nothing in common",
             {QStringLiteral("--murvane_share=-TestMainShare.*")},
             QStringLiteral("TestMainShare.*"),
             {}},
            {"pattern with a single-character wildcard",
             {QStringLiteral("--murvane_share=TestMainShare.?irst:TestMainShare.sec*")},
             QStringLiteral("*Share.*"),
             {first, second}},
            {"filter alone", {}, QStringLiteral("TestMainShare.first"), {first}},
            // A child process started with its own filter runs exactly that, whatever the environment.
            {"command line over environment", {QStringLiteral("--gtest_filter=TestMainShare.second")}, first, {second}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listedShareTests(c.arguments, c.environmentFilter), c.expected) << c.name;
}

} // namespace
