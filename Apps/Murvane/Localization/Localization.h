// User-visible texts by their dotted key: the active language's table, then English, then the key.
// The active language is stored under "LCLCurrentLanguageKey"; a switch is announced with
// "LCLLanguageChangeNotification". Lookups may come from any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace murvane {

QString localized(const QString &key);
// "%1" … "%9" filled in one pass: what an argument holds is never read as a placeholder.
QString fillArguments(const QString &pattern, const QStringList &arguments);

class Localize
{
public:
    // The languages that have a table.
    static QStringList bundleLanguages(bool excludingBase = false);
    static QString activeLanguage();
    static void switchLanguage(const QString &language);
    static QString preferredLanguage();
    static void resetLanguage();
    static QString languageDisplayName(const QString &language);
    // Forgets the cached languages (tests).
    static void resetCache();
};

} // namespace murvane
