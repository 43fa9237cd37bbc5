// Every key the program looks its texts up by has a text: a key without one would be shown as it
// stands ("toast.folder.created" in a toast). Read from the program's own sources.
#include "Murvane/Localization/Localization.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace murvane::test {
namespace {

// The keys looked up with localized(…) in the application's sources (its tests left out). A key is
// dotted lower case; the stems that code completes at run time ("settings.general.font_size.")
// are left to the tests of their own views.
QSet<QString> keysLookedUp()
{
    const QString sources = QDir(qEnvironmentVariable("MURVANE_TEST_DATA") + QStringLiteral("/..")).absolutePath();
    static const QRegularExpression call(QStringLiteral(
            R"re(\blocalized\(\s*(?:QStringLiteral|QString::fromLatin1|QLatin1String)?\(?\s*"([^"]+)")re"));
    static const QRegularExpression key(QStringLiteral(R"(^[a-z][a-z0-9_]*(\.[a-z0-9_]+)+$)"));
    QSet<QString> keys;
    QDirIterator files(sources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QStringLiteral("/Tests/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = call.globalMatch(text); match.hasNext();) {
            const QString found = match.next().captured(1);
            if (key.match(found).hasMatch() && !found.endsWith(u'_'))
                keys.insert(found);
        }
    }
    return keys;
}

TEST(ShownTextKeys, EveryKeyTheProgramLooksUpHasItsText)
{
    const QSet<QString> keys = keysLookedUp();
    // The folder and template toasts among them, which showed as their keys.
    for (const char *expected : {"toast.folder.created", "templates.loading.failed", "folders.sort.name"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(expected))) << expected << " is looked up";
    ASSERT_GT(keys.size(), 100) << "the sources were found";
    QStringList missing;
    for (const QString &each : keys) {
        if (localized(each) == each)
            missing.append(each);
    }
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.size()
                                   << " keys have no text: " << missing.join(QStringLiteral(", ")).toStdString();
}

} // namespace
} // namespace murvane::test
