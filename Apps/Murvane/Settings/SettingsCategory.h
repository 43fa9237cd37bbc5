// The seven categories of the settings window, in sidebar order; the raw values are the names.
#pragma once

#include "MurvaneAnalytics/AnalyticsCatalogue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace murvane::Settings {

enum class Category { general, notifications, recording, storage, events, connections, account };

const QList<Category> &allCategories();
QString rawValue(Category category);
// Exactly one of the seven names, else none.
std::optional<Category> categoryFromRawValue(const QString &raw);
QString titleKey(Category category);
QString title(Category category);
QString icon(Category category);
analytics::AppTab analyticsTab(Category category);
// Fixed English keywords the sidebar search also matches (lower case, not localised).
const QStringList &searchKeywords(Category category);

} // namespace murvane::Settings
