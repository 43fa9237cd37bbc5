// Text lookups of the helper in the main application's installed tables.
#include "MurvaneMenu/Texts/HelperTexts.h"

#include "MurvaneCore/BuildConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <mutex>

namespace murvane::HelperTexts {

namespace {

// Holds the installed texts beside those set by a test; `testing` decides which pair the lookups
// use. A missing table is a normal state and means that callers get their own fallback texts.
struct TextState
{
    std::once_flag once;
    std::optional<QHash<QString, QString>> table;
    std::optional<QString> versionLabel;
    std::optional<QHash<QString, QString>> testTable;
    std::optional<QString> testVersionLabel;
    bool testing = false;
};

// Built on first use, so a lookup doesn't depend on the order in which static objects are
// initialised.
TextState &textState()
{
    static TextState state;
    return state;
}

bool containingAppExists()
{
    const QFileInfo program(QCoreApplication::applicationDirPath() + QStringLiteral("/murvane"));
    return program.isFile() && program.isExecutable();
}

// The first file that opens and holds a JSON object wins, and tables are never merged: a key
// missing from it gets the caller's fallback, not the English table's text. For "pt-BR" the order
// is pt-BR, pt, then any further languages, and en last. Repeated candidates only cost another
// failed attempt.
std::optional<QHash<QString, QString>> loadTable(const QString &folder)
{
    QStringList candidates;
    for (const QString &language : QLocale().uiLanguages()) {
        candidates.append(language);
        candidates.append(language.section(QLatin1Char('-'), 0, 0));
    }
    candidates.append(QStringLiteral("en"));
    for (const QString &language : std::as_const(candidates)) {
        QFile file(folder + QLatin1Char('/') + language + QStringLiteral(".json"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Reads at most 4 MiB. A file cut off inside its object doesn't parse, and the next
        // candidate is tried.
        const QJsonDocument document = QJsonDocument::fromJson(file.read(4 * 1024 * 1024));
        if (!document.isObject())
            continue;
        QHash<QString, QString> table;
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isString())
                table.insert(it.key(), it.value().toString());
        }
        return table;
    }
    return std::nullopt;
}

void loadOnce()
{
    TextState &state = textState();
    // Runs once per process, and finding nothing counts too: an application installed later is not
    // noticed until the helper restarts.
    std::call_once(state.once, [&state] {
        if (!containingAppExists())
            return;
        if (const auto folder = localizationFolder())
            state.table = loadTable(*folder);
        // Needs both version and build, but no table. Version 1.2.3, build 45 and an empty commit
        // give "v1.2.3-45 • dev".
        const QString commit = QString::fromUtf8(BuildConstants::gitCommit);
        const QString version = QString::fromUtf8(BuildConstants::version);
        const QString build = QString::fromUtf8(BuildConstants::buildNumber);
        if (!version.isEmpty() && !build.isEmpty())
            state.versionLabel = QStringLiteral("v") + version + QLatin1Char('-') + build + QStringLiteral(" \u2022 ")
                    + (commit.isEmpty() ? QStringLiteral("dev") : commit);
    });
}

} // namespace

std::optional<QString> localizationFolder()
{
    if (!containingAppExists())
        return std::nullopt;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
}

// Stays in force for the rest of the process. Passing no table makes lookups return their
// fallbacks, whatever is installed.
void setTablesForTesting(std::optional<QHash<QString, QString>> table, std::optional<QString> versionLabel)
{
    TextState &state = textState();
    state.testing = true;
    state.testTable = std::move(table);
    state.testVersionLabel = std::move(versionLabel);
}

QString localized(const QString &key, const QString &fallback)
{
    TextState &state = textState();
    if (state.testing)
        return state.testTable ? state.testTable->value(key, fallback) : fallback;
    loadOnce();
    return state.table ? state.table->value(key, fallback) : fallback;
}

// Without a key the fallback is returned as it stands, its "%@" included. Otherwise every "%@"
// gives way to the argument: "Join %@" with "Standup" becomes "Join Standup".
QString resolved(const HelperMenuLabel &label)
{
    if (label.key.isEmpty())
        return label.fallback;
    const QString text = localized(label.key, label.fallback);
    if (label.argument)
        return QString(text).replace(QStringLiteral("%@"), *label.argument);
    return text;
}

QString reminderSubtitle(const MenuEventSnapshot &event, const QDateTime &now)
{
    // Rounds up: 61 s before the start gives 2 min, and 1 s gives 1 min. "Starting now" therefore
    // appears only at the start time or after it, where the result is 0 or less.
    const double minutes = std::ceil(double(now.msecsTo(event.start)) / 1000.0 / 60.0);
    if (minutes < 1)
        return localized(QStringLiteral("recordings.time.starting_now"), QStringLiteral("Starting now"));
    return localized(QStringLiteral("menubar.event.starting_in"), QStringLiteral("Starting in %d min"))
            .replace(QStringLiteral("%d"), QString::number(qint64(minutes)));
}

std::optional<QString> containingAppVersionLabel()
{
    TextState &state = textState();
    if (state.testing)
        return state.testVersionLabel;
    loadOnce();
    return state.versionLabel;
}

} // namespace murvane::HelperTexts
