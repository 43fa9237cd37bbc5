// The calendars kept on this computer: their events, recurrences expanded for a window, and a
// signal when they change.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QFile;
class QFileSystemWatcher;
class QIODevice;

namespace murvane {

struct LocalCalendar
{
    QString identifier;
    QString title;
    // The account the calendar belongs to.
    QString sourceIdentifier;
    QString sourceTitle;
    // "#RRGGBB" as the calendar stores it; empty when it has none.
    QString color;
    // The e-mail address of the account the calendar belongs to, when its account has one.
    std::optional<QString> accountEmailAddress;

    friend bool operator==(const LocalCalendar &, const LocalCalendar &) = default;
};

struct LocalCalendarParticipant
{
    enum class Status {
        unknown = 0,
        pending = 1,
        accepted = 2,
        declined = 3,
        tentative = 4,
        delegated = 5,
        completed = 6,
        inProcess = 7
    };

    std::optional<QString> name;
    std::optional<QString> email;
    Status status = Status::unknown;
    // Its e-mail is the current user's.
    bool isCurrentUser = false;

    friend bool operator==(const LocalCalendarParticipant &, const LocalCalendarParticipant &) = default;
};

// One occurrence of an event.
struct LocalCalendarEvent
{
    enum class Status { none = 0, confirmed = 1, tentative = 2, canceled = 3 };

    // "<calendar>:<UID>", the same for every occurrence of a series.
    QString identifier;
    // The event's UID.
    QString externalIdentifier;
    QString calendarIdentifier;
    std::optional<QString> title;
    // Invalid when the event has none.
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    Status status = Status::none;
    std::optional<QString> notes;
    std::optional<QString> location;
    std::optional<QString> url;
    // The geographic position (GEO).
    std::optional<std::pair<double, double>> latitudeLongitude;
    std::optional<LocalCalendarParticipant> organizer;
    QList<LocalCalendarParticipant> attendees;
    bool hasRecurrenceRules = false;
    // The identifier of the start's time zone ("Europe/Berlin"); empty for floating and all-day times.
    QString timeZone;

    friend bool operator==(const LocalCalendarEvent &, const LocalCalendarEvent &) = default;
};

// The text of a calendar file as it is parsed, and what of the file was left out.
struct CalendarText
{
    QByteArray text;
    // Content lines (with their folded continuations) longer than IcsCalendarStore::maxLineBytes.
    int linesLeftOut = 0;
    // More events fell on the days asked for than are kept: those farthest from today were left out.
    bool cut = false;
    // Time zones past IcsCalendarStore::maxZoneBytes and the calendar's own lines past
    // IcsCalendarStore::maxHeaderBytes, left out.
    int zonesAndPropertiesLeftOut = 0;
    // Events longer than IcsCalendarStore::maxKeptBytes or IcsCalendarStore::maxEventLines, left
    // out whole.
    int eventsTooLarge = 0;
};

// Reads are safe from any thread, and so is the last release of a shared store; `changed` comes
// on the thread that made the store.
class LocalCalendarStore : public QObject
{
    Q_OBJECT

public:
    virtual QList<LocalCalendar> calendars() const = 0;
    // The occurrences that overlap [from, to) in the calendars named (every calendar when empty),
    // in the order of the files.
    virtual QList<LocalCalendarEvent> events(const QDateTime &from, const QDateTime &to,
                                             const QStringList &calendarIdentifiers = {}) const = 0;
    // The event with this identifier (its first occurrence for a series); nothing when unknown.
    virtual std::optional<LocalCalendarEvent> event(const QString &identifier) const = 0;
    using QObject::event;
    // Empty while the events can be read; else why none can (the library that reads the files is
    // missing or broken), for the person to be told: the reads then answer no events.
    virtual QString readError() const { return {}; }

    // Participants with this e-mail (any case) are the current user.
    void setCurrentUserEmail(const std::optional<QString> &email);
    std::optional<QString> currentUserEmail() const;

Q_SIGNALS:
    void changed();

private:
    mutable std::mutex m_mutex;
    std::optional<QString> m_currentUserEmail;
};

// The local calendars of Evolution Data Server (the desktop's calendar service): one
// "calendar.ics" per calendar under $XDG_DATA_HOME/evolution/calendar/<calendar>/, its name and
// colour in $XDG_CONFIG_HOME/evolution/sources/<calendar>.source. Network calendars that the desktop
// only caches are not read. Every read of a window reads the files afresh, so a change is seen at
// once; a lookup by identifier reads only its event's lines, found by where the last read saw them
// (in a file changed since, by the bytes of its UID).
class IcsCalendarStore final : public LocalCalendarStore
{
    Q_OBJECT

public:
    struct Options
    {
        // Empty: the XDG folders of the user.
        QString calendarsFolder;
        QString sourcesFolder;
    };

    IcsCalendarStore();
    explicit IcsCalendarStore(Options options);
    ~IcsCalendarStore() override;

    QList<LocalCalendar> calendars() const override;
    QList<LocalCalendarEvent> events(const QDateTime &from, const QDateTime &to,
                                     const QStringList &calendarIdentifiers = {}) const override;
    std::optional<LocalCalendarEvent> event(const QString &identifier) const override;
    using LocalCalendarStore::event;
    // libical's reason when it cannot be opened (it is opened here, if not yet).
    QString readError() const override;

    // A series gives at most this many occurrences to one read, the first of the window, and the
    // series of one file at most `maxOccurrencesPerFile` together (single events are all read): a
    // rule that repeats every second would otherwise make 604,800 meetings of a week. A series'
    // rules are followed for at most `maxRecurrenceSteps` dates (from the window's start, or from
    // the first date when the rule counts them: a daily series of 54 years, an hourly one of two),
    // the series of one file for `maxRecurrenceStepsPerFile` together. libical looks at more dates
    // than it gives (a rule of every minute in February walks the other months minute by minute):
    // one rule is followed only as far as `maxRecurrenceWalk` dates of its frequency and parts
    // reach (every second: 28 hours; every minute: 69 days; hourly: 11 years), the rules of one
    // file `maxRecurrenceWalkPerFile` together. A rule whose days never exist (30 February) gives
    // nothing and walks nothing.
    static constexpr int maxOccurrencesPerSeries = 1000;
    static constexpr int maxOccurrencesPerFile = 10000;
    static constexpr int maxRecurrenceSteps = 20000;
    static constexpr int maxRecurrenceStepsPerFile = 200000;
    static constexpr qint64 maxRecurrenceWalk = 100000;
    static constexpr qint64 maxRecurrenceWalkPerFile = 1000000;

    // A file is read whole as far as the size it had when opened (a file that keeps growing is
    // read to there), a MiB at a time, and only what a read needs goes to libical (50 MB of
    // events take it 700 MiB): the calendar's own properties, the time zones the kept events name,
    // and the events that may have an occurrence on the days of the window (a series from its
    // first date to the last its UNTIL or COUNT allows, a changed occurrence on its own days and
    // on those of the occurrence it replaces), at most `maxKeptBytes` of them (where more would
    // be, those farthest from today are left out). A content line longer than `maxLineBytes`
    // (libical reads one line in time that grows with its square) is left out, the rest of its
    // event kept. Without a window every event is kept, as far as the bound. The time zones are
    // kept as far as `maxZoneBytes` (a zone is a few KiB; a calendar uses a handful) and the
    // calendar's own lines as far as `maxHeaderBytes`; an event longer than `maxKeptBytes` or of
    // more than `maxEventLines` content lines (libical holds about 700 bytes a line) is left out
    // whole, and the lines of components no read uses (to-dos, journals) are not held.
    static constexpr qint64 maxKeptBytes = 16 << 20;
    static constexpr qint64 maxLineBytes = 256 << 10;
    static constexpr qint64 maxZoneBytes = 1 << 20;
    static constexpr qint64 maxHeaderBytes = 64 << 10;
    static constexpr qint64 maxEventLines = 20000;
    // A lookup in a file changed since it was last read looks at no more lines than this that
    // begin as its UID does.
    static constexpr int maxLookupLines = 1000;
    struct FileIndex;
    [[nodiscard]] static CalendarText boundedText(QIODevice &device, const QDateTime &from = {},
                                                  const QDateTime &to = {}, FileIndex *index = nullptr);
    [[nodiscard]] static CalendarText boundedText(const QByteArray &ics, const QDateTime &from = {},
                                                  const QDateTime &to = {});
    // The events of one iCalendar text in a window (tests and the fuzz target read files this way).
    [[nodiscard]] static QList<LocalCalendarEvent> parse(const QByteArray &ics, const QString &calendarIdentifier,
                                                         const QDateTime &from, const QDateTime &to,
                                                         const std::optional<QString> &currentUserEmail = {});

private:
    void watch();
    QString calendarFile(const QString &identifier) const;
    // The bounded text of a calendar file for a window (the bounds it met logged once), its index
    // kept; nothing when it cannot be opened.
    std::optional<QByteArray> readCalendarFile(const QString &path, const QDateTime &from, const QDateTime &to) const;
    // The index the last read made of the open file, when it is of this version of it.
    std::shared_ptr<const FileIndex> indexOf(const QString &path, QFile &file) const;

    Options m_options;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    mutable std::mutex m_indexLock;
    mutable std::map<QString, std::shared_ptr<const FileIndex>> m_indexes;
};

} // namespace murvane
