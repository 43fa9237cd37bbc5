/*
 * Decides which recordings pass a filter chip and rebuilds the grouped list from those that do.
 * The longer filteredGroups takes the time and the first weekday as arguments, so its day and week
 * tests can be run for a chosen moment; the shorter one fills them in from the shared clock and
 * the locale.
 */
#include "Murvane/NotesList/ListFilter.h"

#include "Murvane/Localization/NotesListTexts.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <QLocale>

namespace murvane::NotesList {

namespace list_filter {

QDate startOfWeek(const QDate &day, Qt::DayOfWeek firstWeekday)
{
    // Adding 7 keeps the remainder from going negative. For a Wednesday (3) in weeks that start on
    // Sunday (7), (3 - 7 + 7) % 7 = 3 days back.
    const int back = (day.dayOfWeek() - int(firstWeekday) + 7) % 7;
    return day.addDays(-back);
}

} // namespace list_filter

QString rawValue(ListFilter filter)
{
    switch (filter) {
    case ListFilter::all: return QStringLiteral("All");
    case ListFilter::today: return QStringLiteral("Today");
    case ListFilter::thisWeek: return QStringLiteral("This Week");
    case ListFilter::starred: return QStringLiteral("Starred");
    }
    return {};
}

QString title(ListFilter filter)
{
    switch (filter) {
    case ListFilter::all: return text(QStringLiteral("recordings.filter.all"));
    case ListFilter::today: return text(QStringLiteral("recordings.filter.today"));
    case ListFilter::thisWeek: return text(QStringLiteral("recordings.filter.this_week"));
    case ListFilter::starred: return text(QStringLiteral("recordings.filter.starred"));
    }
    return {};
}

bool passes(ListFilter filter, const QDateTime &date, bool starred, const QDateTime &now, Qt::DayOfWeek firstWeekday)
{
    // Both moments are turned to local time before the date is taken, so a recording made around
    // midnight counts for the user's day and not the UTC one.
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    switch (filter) {
    case ListFilter::all: return true;
    case ListFilter::today: return date.isValid() && day == today;
    // Comparing the first days of the weeks, not week numbers, also holds across New Year. A
    // recording without a valid date passes neither this filter nor today's.
    case ListFilter::thisWeek:
        return date.isValid()
               && list_filter::startOfWeek(day, firstWeekday) == list_filter::startOfWeek(today, firstWeekday);
    case ListFilter::starred: return starred;
    }
    return false;
}

Recordings::PreviewGroups filteredGroups(const Recordings::PreviewGroups &groups, ListFilter filter, bool folderMode,
                                         const QDateTime &now, Qt::DayOfWeek firstWeekday)
{
    // This way out comes before the null check below, so null entries stay in the groups it
    // returns.
    if (folderMode || filter == ListFilter::all)
        return groups;
    Recordings::PreviewGroups result;
    for (const auto &[category, entries] : groups) {
        Recordings::PreviewEntries kept;
        for (const QPointer<Recordings::Preview> &entry : entries) {
            if (entry && passes(filter, entry->date(), entry->starred(), now, firstWeekday))
                kept.append(entry);
        }
        // Groups and their entries keep their order.
        if (!kept.isEmpty())
            result.append({category, std::move(kept)});
    }
    return result;
}

Recordings::PreviewGroups filteredGroups(const Recordings::PreviewGroups &groups, ListFilter filter, bool folderMode)
{
    // The time is read once, so the whole list is judged against the same day.
    return filteredGroups(groups, filter, folderMode, Clock::shared().now(), QLocale().firstDayOfWeek());
}

} // namespace murvane::NotesList
