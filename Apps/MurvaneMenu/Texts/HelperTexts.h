// The helper's texts: looked up in the main application's text tables installed beside the programs,
// each with its English fallback; the labels of the menu model, the reminders' "Starting in"
// subtitle and the main application's version label.
#pragma once

#include "MurvaneMeetingKit/ExchangeRecords.h"
#include "MurvaneMeetingKit/MenuState.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace murvane::HelperTexts {

// The text of a key in the active language's table, or the fallback.
QString localized(const QString &key, const QString &fallback);
QString resolved(const HelperMenuLabel &label);
QString reminderSubtitle(const MenuEventSnapshot &event, const QDateTime &now);
// "v<version>-<build> • <commit or dev>" of the main application beside the helper; absent
// without one.
std::optional<QString> containingAppVersionLabel();

// The folder of the text tables ("<program folder>/translations", one "<language>.json" object of
// key to text each); absent when the main application is not beside the helper.
std::optional<QString> localizationFolder();
// Puts other tables in place (tests); nothing restores the installed ones.
void setTablesForTesting(std::optional<QHash<QString, QString>> table, std::optional<QString> versionLabel);

} // namespace murvane::HelperTexts
