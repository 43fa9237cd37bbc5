// The filter chips of the recordings list: which recordings the list shows, by day, calendar week
// or star. The open folder always shows all of its recordings.
#pragma once

#include "Murvane/Recordings/RecordingsViewModel.h"

#include <QDateTime>

#include <array>
#include <optional>

namespace murvane::NotesList {

enum class ListFilter { all, today, thisWeek, starred };

inline constexpr std::array<ListFilter, 4> allListFilters{ListFilter::all, ListFilter::today, ListFilter::thisWeek,
                                                         ListFilter::starred};

// "All", "Today", "This Week", "Starred".
QString rawValue(ListFilter filter);
// The chip's title in the user's language.
QString title(ListFilter filter);

// Whether `date` passes the filter at `now` (local time), calendar weeks starting on `firstWeekday`.
bool passes(ListFilter filter, const QDateTime &date, bool starred, const QDateTime &now, Qt::DayOfWeek firstWeekday);

// The groups with only the previews that pass; groups left empty are dropped. In folder mode the
// groups come back unchanged. Entries the list dropped meanwhile (null) are left out.
Recordings::PreviewGroups filteredGroups(const Recordings::PreviewGroups &groups, ListFilter filter, bool folderMode,
                                         const QDateTime &now, Qt::DayOfWeek firstWeekday);
// The same at the shared clock's now with the user's first weekday.
Recordings::PreviewGroups filteredGroups(const Recordings::PreviewGroups &groups, ListFilter filter, bool folderMode);

} // namespace murvane::NotesList
