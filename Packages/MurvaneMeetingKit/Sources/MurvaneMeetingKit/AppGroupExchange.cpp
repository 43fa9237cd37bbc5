// The exchange store: typed keys over the shared suite, compound requests as transactions, and the
// container files.
#include "MurvaneMeetingKit/AppGroupExchange.h"

#include "MurvaneLog/Log.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneMeetingKit/EventIdentity.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Json/IsoDate.h"
#include "MurvanePlatform/Preferences/FilePreferencesStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

namespace murvane {

namespace exchange_detail {

// Keeps state that two programs exchange through a per-group preferences suite and a few files in
// a private container folder. Typed getters and setters turn single keys into values and back
// through read() and write(), while changes that span several keys edit a value map inside
// transaction(). Larger documents go through writeFile() and readFile(), which swap in complete
// files. Stores are shared within the process through a registry guarded by registryLock. Without
// a store or container, reads give their fallbacks and writes do nothing.
const QString heartbeatFileName = QStringLiteral("helper-heartbeat");
constexpr auto privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString key(AppGroupExchange::Key key)
{
    return rawValue(key);
}

// Guards both suites() and cleanedContainers(). The mutex is not recursive, so code that holds it
// must not call openSuite() or sharedSuite().
std::mutex registryLock;
// One store per app group for the whole process, so that all exchanges opened by id see the same
// values. The function-local static is built on first use, which avoids depending on the order of
// global initialisation.
std::map<QString, std::shared_ptr<PreferencesStore>> &suites()
{
    static std::map<QString, std::shared_ptr<PreferencesStore>> registry;
    return registry;
}
// Containers already swept in this process. The caller must hold registryLock, as for suites().
QSet<QString> &cleanedContainers()
{
    static QSet<QString> cleaned;
    return cleaned;
}

// Permissions are set on each call, so a folder that already existed with wider access is narrowed
// to its owner too.
void makePrivateFolder(const QString &path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, privateFolder);
}

// Temporary copies left by a writer that died mid-write; ones younger than a minute may belong to
// a write still in progress in the other program.
void removeLeftovers(const QString &container)
{
    // Mirrors the temporary names that writeFile() builds: a dot, the file name, a dot, a unique
    // part and ".tmp". A change there, or a new exchange file, needs a matching change here, or
    // its leftovers stay behind.
    static const QRegularExpression temporary(
            QStringLiteral("^\\.(events-snapshot|detection-config)\\.json\\..+\\.tmp$"));
    const QDateTime cutOff = QDateTime::currentDateTimeUtc().addSecs(-60);
    // The temporary names begin with a dot, so without the Hidden filter the listing would skip
    // them.
    const QFileInfoList entries = QDir(container).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (temporary.match(entry.fileName()).hasMatch() && entry.lastModified().toUTC() < cutOff)
            QFile::remove(entry.absoluteFilePath());
    }
}

// Typed reads of stored values, shared by the properties and the transactions.
bool boolFrom(const QVariant &value, bool fallback)
{
    // Besides real booleans, the numbers 0 and 1 are accepted. A stored 2, a text such as "true"
    // or an absent value gives the fallback.
    switch (value.metaType().id()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Double:
        if (value.toDouble() == 0 || value.toDouble() == 1)
            return value.toDouble() == 1;
        return fallback;
    default: return fallback;
    }
}

// The suite's integer read: numbers (fractions cut off), booleans and numeric texts; else 0.
qint64 intFrom(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // The bound lies just under the largest 64-bit value, about 9.22e18, because converting a
        // larger double would be undefined. So 3.9 gives 3, -3.9 gives -3, and 1e19 or NaN gives
        // 0.
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(d) : 0;
    }
    case QMetaType::Bool: return value.toBool() ? 1 : 0;
    // Surrounding blanks are tolerated, so " 42 " gives 42, while "4x" fails to convert and gives
    // 0.
    case QMetaType::QString: return value.toString().trimmed().toLongLong();
    default: return 0;
    }
}

// Accepts real date values and does not parse text. Results are in UTC whatever zone the value was
// stored with.
std::optional<QDateTime> dateFrom(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime().toUTC();
    return std::nullopt;
}

std::optional<QString> stringFrom(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

// Accepts both list forms a store may return. One element that is not a string discards the whole
// list, so "a" followed by the number 5 gives an empty list rather than a partial one.
QStringList stringListFrom(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList();
    if (value.metaType().id() != QMetaType::QVariantList)
        return {};
    QStringList list;
    for (const QVariant &element : value.toList()) {
        if (element.metaType().id() != QMetaType::QString)
            return {};
        list.append(element.toString());
    }
    return list;
}

// Lists lie in the suite as property-list arrays, whatever store holds them.
QVariant listValue(const QStringList &list)
{
    return QVariantList(list.cbegin(), list.cend());
}

// No date becomes an invalid variant, which put() and write() take as an order to remove the key.
QVariant dateValue(const std::optional<QDateTime> &date)
{
    return date ? QVariant(*date) : QVariant();
}

// The counterpart of write() for use inside a transaction: it changes the map it is given and
// follows the same rule that an invalid value removes the key.
void put(QVariantMap &values, AppGroupExchange::Key name, const QVariant &value)
{
    if (value.isValid())
        values.insert(key(name), value);
    else
        values.remove(key(name));
}

// A pending helper request takes precedence over the stored snooze date, even when the request has
// no end. With a request made at 10:00 without an end and a stored snooze until 11:00, the result
// is empty, not 11:00.
std::optional<QDateTime> effectiveSnooze(const QVariantMap &values)
{
    using Key = AppGroupExchange::Key;
    if (dateFrom(values.value(key(Key::helperSnoozeRequestedAt))))
        return dateFrom(values.value(key(Key::helperSnoozeRequestUntil)));
    return dateFrom(values.value(key(Key::autoRecordingSnoozeDate)));
}

// The request time decides whether a request exists at all. An end date without it is ignored, and
// a request without an end date is an open one.
std::optional<HelperSnoozeRequest> snoozeRequest(const QVariantMap &values)
{
    using Key = AppGroupExchange::Key;
    const auto requestedAt = dateFrom(values.value(key(Key::helperSnoozeRequestedAt)));
    if (!requestedAt)
        return std::nullopt;
    const QVariant dropFirst = values.value(key(Key::helperSnoozeDropFirst));
    // The flag has to be a stored boolean here. A numeric 1, which boolFrom() would accept, counts
    // as false.
    return HelperSnoozeRequest{
            .until = dateFrom(values.value(key(Key::helperSnoozeRequestUntil))),
            .requestedAt = *requestedAt,
            .dropFirst = dropFirst.metaType().id() == QMetaType::Bool && dropFirst.toBool(),
    };
}

// Removing the request time is what ends the request. The end date goes with it so that a later
// open request cannot inherit it, and the flag returns to false for the next one.
void clearSnoozeRequest(QVariantMap &values)
{
    using Key = AppGroupExchange::Key;
    values.remove(key(Key::helperSnoozeRequestedAt));
    values.remove(key(Key::helperSnoozeRequestUntil));
    values.insert(key(Key::helperSnoozeDropFirst), false);
}

// The three keys describe one event and are removed together, so no start or end is left without
// its id.
void clearAutostart(QVariantMap &values)
{
    using Key = AppGroupExchange::Key;
    for (Key name : {Key::pendingAutostartEventId, Key::pendingAutostartEventStart, Key::pendingAutostartEventEnd})
        values.remove(key(name));
}

// Entries run from oldest to newest, each as the ISO date, a space and the text. A stored value
// that is not a list of strings reads as empty, so the history starts afresh with this entry.
void appendEntry(QVariantMap &values, AppGroupExchange::Key name, const QString &text, const QDateTime &at)
{
    QStringList list = stringListFrom(values.value(key(name)));
    list.append(formatIsoDate(at) + u' ' + text);
    // A loop rather than one removal, because a list written whole by a setter may already be
    // several entries over the limit.
    while (list.size() > AppGroupExchange::historyLimit)
        list.removeFirst();
    values.insert(key(name), listValue(list));
}

} // namespace exchange_detail

using namespace exchange_detail;

// ---- Construction ------------------------------------------------------------------------------

std::optional<QString> AppGroupExchange::containerPath(const QString &appGroupId)
{
    // Used here purely as a check of the id: the path it returns is not kept, and an id it rejects
    // has no container either.
    if (!FilePreferencesStore::pathForSuite(appGroupId))
        return std::nullopt;
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path is ignored as if the variable were unset, as the XDG base directory rules
    // ask.
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        const QString home = QDir::homePath();
        // A home of "/" is taken as no home at all, so no state folder is placed under the root.
        if (home.isEmpty() || home == QLatin1String("/"))
            return std::nullopt;
        state = home + QStringLiteral("/.local/state");
    }
    // With the variable unset and the home /home/u, the result is
    // /home/u/.local/state/murvane/app-groups/ followed by the id. Nothing is created at this
    // point.
    return QDir::cleanPath(state) + QStringLiteral("/murvane/app-groups/") + appGroupId;
}

// Looks up a store that is already open and returns null otherwise. Unlike sharedSuite(), it
// neither creates a store nor touches the disk.
std::shared_ptr<PreferencesStore> AppGroupExchange::openSuite(const QString &appGroupId)
{
    std::lock_guard guard(registryLock);
    auto found = suites().find(appGroupId);
    return found == suites().end() ? nullptr : found->second;
}

// Returns the process-wide store for the group, creating it on first use. An id without a
// container path gives null.
std::shared_ptr<PreferencesStore> AppGroupExchange::sharedSuite(const QString &appGroupId)
{
    const auto container = containerPath(appGroupId);
    if (!container)
        return nullptr;
    // Held through the creation as well, so two threads asking for the same new group cannot each
    // build a store over the same file.
    std::lock_guard guard(registryLock);
    // A reference into the map, so the assignment below registers the new store. An id seen for
    // the first time starts with an empty slot.
    auto &slot = suites()[appGroupId];
    if (!slot) {
        const QString folder = *container + QStringLiteral("/Preferences");
        // The container is made private before the folder inside it, since creating the inner path
        // alone would leave the outer one with default permissions.
        makePrivateFolder(*container);
        makePrivateFolder(folder);
        auto store = std::make_shared<FilePreferencesStore>(folder + u'/' + appGroupId + QStringLiteral(".json"));
        store->setFilePermissions(privateFile);
        // A set value may therefore reach the file later than the call that set it. Code that
        // cannot wait calls synchronize().
        store->setDeferredWrites(true);
        slot = store;
        // Pending writes reach the disk while the application still exists.
        static bool registered = false;
        // The routine is registered once for all suites, and just when an application object
        // exists, because Qt runs such routines while that object is being destroyed.
        if (!registered && QCoreApplication::instance()) {
            registered = true;
            qAddPostRoutine([] {
                // The stores are moved out under the lock but released after the inner block has
                // ended, so their destructors run without registryLock held. Stores still held by
                // an exchange live on until that exchange lets go.
                std::map<QString, std::shared_ptr<PreferencesStore>> released;
                {
                    std::lock_guard inner(registryLock);
                    released.swap(suites());
                }
            });
        }
    }
    return slot;
}

// Opens the exchange for an app group. The order matters: the container is made private and swept
// before the suite is opened inside it. A failure is logged but leaves a usable object whose reads
// give fallbacks.
AppGroupExchange::AppGroupExchange(const QString &appGroupId)
{
    m_containerURL = containerPath(appGroupId);
    if (m_containerURL) {
        makePrivateFolder(*m_containerURL);
        {
            // The block releases the lock before sharedSuite() takes it again below; holding it
            // across that call would deadlock.
            std::lock_guard guard(registryLock);
            // The sweep runs once per container and process, so further exchanges for the same
            // group skip the directory listing.
            if (!cleanedContainers().contains(*m_containerURL)) {
                cleanedContainers().insert(*m_containerURL);
                removeLeftovers(*m_containerURL);
            }
        }
        // Must name the same file that sharedSuite() gives its store, because
        // helperHeartbeatFromSuiteFile() reads it directly.
        m_suitePlistURL = *m_containerURL + QStringLiteral("/Preferences/") + appGroupId + QStringLiteral(".json");
        m_defaults = sharedSuite(appGroupId);
    }
    // An id without a container fails here and at the next check as well, so it logs both
    // warnings.
    if (!m_defaults)
        Log::warning(Log::message("AppGroupExchange: no UserDefaults suite for app group ", appGroupId),
                     {.domain = Log::Domain::menuBar});
    if (!m_containerURL)
        Log::warning(Log::message("AppGroupExchange: no container URL for app group ", appGroupId),
                     {.domain = Log::Domain::menuBar});
}

// Takes the store and paths as given, without creating folders, sweeping leftovers or logging.
// Each absent part switches off just the methods that need it.
AppGroupExchange::AppGroupExchange(Locations locations)
    : m_defaults(std::move(locations.defaults))
    , m_containerURL(std::move(locations.containerURL))
    , m_suitePlistURL(std::move(locations.suitePlistURL))
{
}

void AppGroupExchange::synchronize()
{
    if (m_defaults)
        m_defaults->synchronize();
}

// ---- Typed access --------------------------------------------------------------------------------

QVariant AppGroupExchange::read(Key name) const
{
    // Without a store the result is an invalid variant, the same as for an absent key, so the
    // typed reads need no separate check.
    return m_defaults ? m_defaults->value(key(name)) : QVariant();
}

// An invalid value removes the key instead of storing an empty entry. The setters for optional
// values rely on this to clear a key with nullopt.
void AppGroupExchange::write(Key name, const QVariant &value)
{
    if (!m_defaults)
        return;
    if (value.isValid())
        m_defaults->setValue(key(name), value);
    else
        m_defaults->removeValue(key(name));
}

// Without a store the body does not run and the result is false. Callers that report through a
// captured variable therefore give it its "nothing done" value beforehand.
bool AppGroupExchange::transaction(const std::function<void(QVariantMap &values)> &body)
{
    if (!m_defaults)
        return false;
    return m_defaults->transaction(body);
}

bool AppGroupExchange::readBool(Key name, bool fallback) const
{
    return boolFrom(read(name), fallback);
}

qint64 AppGroupExchange::readInt(Key name) const
{
    return intFrom(read(name));
}

// Stricter than readInt(): just stored numbers count, and a boolean or a numeric text gives 0.
double AppGroupExchange::readDouble(Key name) const
{
    const QVariant value = read(name);
    const int type = value.metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::Double ? value.toDouble() : 0;
}

std::optional<QDateTime> AppGroupExchange::readDate(Key name) const
{
    return dateFrom(read(name));
}

std::optional<QString> AppGroupExchange::readString(Key name) const
{
    return stringFrom(read(name));
}

QStringList AppGroupExchange::readStringList(Key name) const
{
    return stringListFrom(read(name));
}

// All or nothing, like the string lists: one entry that is not a boolean empties the whole result,
// and a number 1 is not accepted in its place.
QMap<QString, bool> AppGroupExchange::readBoolMap(Key name) const
{
    const QVariant value = read(name);
    if (value.metaType().id() != QMetaType::QVariantMap)
        return {};
    QMap<QString, bool> map;
    const QVariantMap stored = value.toMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it.value().metaType().id() != QMetaType::Bool)
            return {};
        map.insert(it.key(), it.value().toBool());
    }
    return map;
}

QVariant AppGroupExchange::boolMapValue(const QMap<QString, bool> &map)
{
    QVariantMap stored;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        stored.insert(it.key(), it.value());
    return stored;
}

// Both an absent key and a text that names no known state read as idle, so a value this program
// does not know is not an error.
MenuRecordingState AppGroupExchange::readRecordingState() const
{
    const auto text = readString(Key::recordingState);
    return text ? fromRaw<MenuRecordingState>(*text).value_or(MenuRecordingState::idle) : MenuRecordingState::idle;
}

// An unknown text reads as nothing, just like an absent key, so a caller cannot tell the two
// apart.
std::optional<MenuPermissionState> AppGroupExchange::readPermission() const
{
    const auto text = readString(Key::audioTapPermission);
    return text ? fromRaw<MenuPermissionState>(*text) : std::nullopt;
}

// The default of 15 applies just when the key is absent. A stored value that is no number goes
// through intFrom() and gives 0, not 15.
qint64 AppGroupExchange::readLeadMinutes() const
{
    const QVariant value = read(Key::calendarTitleLeadMinutes);
    return value.isValid() ? intFrom(value) : 15;
}

// Records are stored as encoded JSON bytes. Any other type, including an absent key, gives nothing
// silently, while bytes that fail to decode are also logged.
std::optional<MenuHelperReminderRecord> AppGroupExchange::readRecord(Key name) const
{
    const QVariant value = read(name);
    if (value.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    try {
        return json::decode<MenuHelperReminderRecord>(value.toByteArray());
    } catch (const json::DecodingError &error) {
        Log::warning(Log::message("AppGroupExchange failed to read ", key(name), ": ", error.description()),
                     {.domain = Log::Domain::menuBar});
        return std::nullopt;
    }
}

// Storing no record removes the key, so the next readRecord() returns nothing without a warning.
void AppGroupExchange::writeRecord(Key name, const std::optional<MenuHelperReminderRecord> &record)
{
    write(name, record ? QVariant(encodeDocument(*record)) : QVariant());
}

// This and the following accessors handle one key per call, so another change can fall between two
// of them. Values that must change together belong in a transaction.
bool AppGroupExchange::isRecording() const
{
    return readBool(Key::isRecording, false);
}

void AppGroupExchange::setIsRecording(bool value)
{
    write(Key::isRecording, value);
}

MenuRecordingState AppGroupExchange::recordingState() const
{
    return readRecordingState();
}

// Stored as the raw text that readRecordingState() parses, so renaming a raw value makes states
// already stored read as idle.
void AppGroupExchange::setRecordingState(MenuRecordingState value)
{
    write(Key::recordingState, rawValue(value));
}

std::optional<QDateTime> AppGroupExchange::recordingStartedAt() const
{
    return readDate(Key::recordingStartedAt);
}

// Passing nullopt removes the key, and the getter then returns nothing. The other optional setters
// work the same way.
void AppGroupExchange::setRecordingStartedAt(const std::optional<QDateTime> &value)
{
    write(Key::recordingStartedAt, value ? QVariant(*value) : QVariant());
}

double AppGroupExchange::recordingPausedAccumulated() const
{
    return readDouble(Key::recordingPausedAccumulated);
}

void AppGroupExchange::setRecordingPausedAccumulated(double value)
{
    write(Key::recordingPausedAccumulated, value);
}

bool AppGroupExchange::stealthModeActive() const
{
    return readBool(Key::stealthModeActive, false);
}

void AppGroupExchange::setStealthModeActive(bool value)
{
    write(Key::stealthModeActive, value);
}

// Defaults to true, so the setting counts as on until false is stored. hasStoredLoopbackEnabled()
// tells that default from a stored choice.
bool AppGroupExchange::loopbackEnabled() const
{
    return readBool(Key::loopbackEnabled, true);
}

void AppGroupExchange::setLoopbackEnabled(bool value)
{
    write(Key::loopbackEnabled, value);
}

std::optional<QString> AppGroupExchange::currentInputDeviceUID() const
{
    return readString(Key::currentInputDeviceUID);
}

void AppGroupExchange::setCurrentInputDeviceUID(const std::optional<QString> &value)
{
    write(Key::currentInputDeviceUID, value ? QVariant(*value) : QVariant());
}

std::optional<MenuPermissionState> AppGroupExchange::audioTapPermission() const
{
    return readPermission();
}

void AppGroupExchange::setAudioTapPermission(const std::optional<MenuPermissionState> &value)
{
    write(Key::audioTapPermission, value ? QVariant(rawValue(*value)) : QVariant());
}

// Reads as on while nothing is stored. Use hasStoredDetectionEnabled() where it matters whether a
// value was written.
bool AppGroupExchange::detectionEnabled() const
{
    return readBool(Key::detectionEnabled, true);
}

void AppGroupExchange::setDetectionEnabled(bool value)
{
    write(Key::detectionEnabled, value);
}

bool AppGroupExchange::autoRecordingEnabled() const
{
    return readBool(Key::autoRecordingEnabled, true);
}

void AppGroupExchange::setAutoRecordingEnabled(bool value)
{
    write(Key::autoRecordingEnabled, value);
}

bool AppGroupExchange::helperOwnsDetection() const
{
    return readBool(Key::helperOwnsDetection, false);
}

void AppGroupExchange::setHelperOwnsDetection(bool value)
{
    write(Key::helperOwnsDetection, value);
}

// The stored date alone. A pending helper request can override it, so code that needs the snooze
// in force should ask effectiveAutoRecordingSnoozeUntil().
std::optional<QDateTime> AppGroupExchange::autoRecordingSnoozeDate() const
{
    return readDate(Key::autoRecordingSnoozeDate);
}

void AppGroupExchange::setAutoRecordingSnoozeDate(const std::optional<QDateTime> &value)
{
    write(Key::autoRecordingSnoozeDate, value ? QVariant(*value) : QVariant());
}

QStringList AppGroupExchange::autorecordingEventIds() const
{
    return readStringList(Key::autorecordingEventIds);
}

// Replaces the whole list. An empty one is stored as an empty array, so the key stays present.
void AppGroupExchange::setAutorecordingEventIds(const QStringList &value)
{
    write(Key::autorecordingEventIds, listValue(value));
}

QMap<QString, bool> AppGroupExchange::autoRecordOverrides() const
{
    return readBoolMap(Key::autoRecordOverrides);
}

// Replaces the whole map, so an override left out of the new map is gone.
void AppGroupExchange::setAutoRecordOverrides(const QMap<QString, bool> &value)
{
    write(Key::autoRecordOverrides, boolMapValue(value));
}

bool AppGroupExchange::isAuthorized() const
{
    return readBool(Key::isAuthorized, false);
}

void AppGroupExchange::setIsAuthorized(bool value)
{
    write(Key::isAuthorized, value);
}

std::optional<QDateTime> AppGroupExchange::gatingResetRequestedAt() const
{
    return readDate(Key::gatingResetRequestedAt);
}

void AppGroupExchange::setGatingResetRequestedAt(const std::optional<QDateTime> &value)
{
    write(Key::gatingResetRequestedAt, value ? QVariant(*value) : QVariant());
}

// Leaves the request in place, past or not. consumeDetectionQuietRequest() is the call that takes
// it out.
std::optional<QDateTime> AppGroupExchange::detectionQuietRequestedUntil() const
{
    return readDate(Key::detectionQuietRequestedUntil);
}

void AppGroupExchange::setDetectionQuietRequestedUntil(const std::optional<QDateTime> &value)
{
    write(Key::detectionQuietRequestedUntil, value ? QVariant(*value) : QVariant());
}

bool AppGroupExchange::notificationsEnabled() const
{
    return readBool(Key::notificationsEnabled, true);
}

void AppGroupExchange::setNotificationsEnabled(bool value)
{
    write(Key::notificationsEnabled, value);
}

bool AppGroupExchange::eventNotificationsEnabled() const
{
    return readBool(Key::eventNotificationsEnabled, true);
}

void AppGroupExchange::setEventNotificationsEnabled(bool value)
{
    write(Key::eventNotificationsEnabled, value);
}

QStringList AppGroupExchange::notifiedEventIds() const
{
    return readStringList(Key::notifiedEventIds);
}

void AppGroupExchange::setNotifiedEventIds(const QStringList &value)
{
    write(Key::notifiedEventIds, listValue(value));
}

QStringList AppGroupExchange::helperDismissedEventIds() const
{
    return readStringList(Key::helperDismissedEventIds);
}

// Writes the list as given, without a check for duplicates or length. markHelperDismissed() adds a
// single id under those rules.
void AppGroupExchange::setHelperDismissedEventIds(const QStringList &value)
{
    write(Key::helperDismissedEventIds, listValue(value));
}

std::optional<MenuHelperReminderRecord> AppGroupExchange::lastHelperReminder() const
{
    return readRecord(Key::lastHelperReminder);
}

void AppGroupExchange::setLastHelperReminder(const std::optional<MenuHelperReminderRecord> &value)
{
    writeRecord(Key::lastHelperReminder, value);
}

std::optional<MenuHelperReminderRecord> AppGroupExchange::lastHelperReminderOutcome() const
{
    return readRecord(Key::lastHelperReminderOutcome);
}

void AppGroupExchange::setLastHelperReminderOutcome(const std::optional<MenuHelperReminderRecord> &value)
{
    writeRecord(Key::lastHelperReminderOutcome, value);
}

std::optional<QDateTime> AppGroupExchange::reminderCountDate() const
{
    return readDate(Key::reminderCountDate);
}

void AppGroupExchange::setReminderCountDate(const std::optional<QDateTime> &value)
{
    write(Key::reminderCountDate, value ? QVariant(*value) : QVariant());
}

// Returns the count as stored, without comparing reminderCountDate(). An absent count is 0.
qint64 AppGroupExchange::reminderCountToday() const
{
    return readInt(Key::reminderCountToday);
}

void AppGroupExchange::setReminderCountToday(qint64 value)
{
    write(Key::reminderCountToday, value);
}

qint64 AppGroupExchange::consecutiveCloseCount() const
{
    return readInt(Key::consecutiveCloseCount);
}

void AppGroupExchange::setConsecutiveCloseCount(qint64 value)
{
    write(Key::consecutiveCloseCount, value);
}

std::optional<QDateTime> AppGroupExchange::reminderBackoffUntil() const
{
    return readDate(Key::reminderBackoffUntil);
}

void AppGroupExchange::setReminderBackoffUntil(const std::optional<QDateTime> &value)
{
    write(Key::reminderBackoffUntil, value ? QVariant(*value) : QVariant());
}

std::optional<QString> AppGroupExchange::helperExitReason() const
{
    return readString(Key::helperExitReason);
}

// Changes just the reason. recordHelperExit() also sets the time and adds a history entry.
void AppGroupExchange::setHelperExitReason(const std::optional<QString> &value)
{
    write(Key::helperExitReason, value ? QVariant(*value) : QVariant());
}

std::optional<QDateTime> AppGroupExchange::helperExitAt() const
{
    return readDate(Key::helperExitAt);
}

void AppGroupExchange::setHelperExitAt(const std::optional<QDateTime> &value)
{
    write(Key::helperExitAt, value ? QVariant(*value) : QVariant());
}

QStringList AppGroupExchange::helperExitHistory() const
{
    return readStringList(Key::helperExitHistory);
}

// Stores the list untrimmed. The limit takes effect at the next appended entry.
void AppGroupExchange::setHelperExitHistory(const QStringList &value)
{
    write(Key::helperExitHistory, listValue(value));
}

QStringList AppGroupExchange::watchdogDecisionHistory() const
{
    return readStringList(Key::watchdogDecisionHistory);
}

void AppGroupExchange::setWatchdogDecisionHistory(const QStringList &value)
{
    write(Key::watchdogDecisionHistory, listValue(value));
}

std::optional<QDateTime> AppGroupExchange::mainAppAlive() const
{
    return readDate(Key::mainAppAlive);
}

void AppGroupExchange::setMainAppAlive(const std::optional<QDateTime> &value)
{
    write(Key::mainAppAlive, value ? QVariant(*value) : QVariant());
}

bool AppGroupExchange::quitCompletelyRequested() const
{
    return readBool(Key::quitCompletelyRequested, false);
}

// Synchronizes at once, so the request does not wait for a deferred write. The other plain setters
// leave that to the store.
void AppGroupExchange::setQuitCompletelyRequested(bool value)
{
    write(Key::quitCompletelyRequested, value);
    if (m_defaults)
        m_defaults->synchronize();
}

std::optional<QDateTime> AppGroupExchange::quitRequestedAt() const
{
    return readDate(Key::quitRequestedAt);
}

void AppGroupExchange::setQuitRequestedAt(const std::optional<QDateTime> &value)
{
    write(Key::quitRequestedAt, value ? QVariant(*value) : QVariant());
}

std::optional<QString> AppGroupExchange::mainAppURLScheme() const
{
    return readString(Key::mainAppURLScheme);
}

void AppGroupExchange::setMainAppURLScheme(const std::optional<QString> &value)
{
    write(Key::mainAppURLScheme, value ? QVariant(*value) : QVariant());
}

std::optional<QString> AppGroupExchange::mainAppSource() const
{
    return readString(Key::mainAppSource);
}

void AppGroupExchange::setMainAppSource(const std::optional<QString> &value)
{
    write(Key::mainAppSource, value ? QVariant(*value) : QVariant());
}

bool AppGroupExchange::onboardingInProgress() const
{
    return readBool(Key::onboardingInProgress, false);
}

void AppGroupExchange::setOnboardingInProgress(bool value)
{
    write(Key::onboardingInProgress, value);
}

bool AppGroupExchange::calendarAlwaysShown() const
{
    return readBool(Key::calendarAlwaysShown, false);
}

void AppGroupExchange::setCalendarAlwaysShown(bool value)
{
    write(Key::calendarAlwaysShown, value);
}

// Gives 15 while nothing is stored. Neither this nor the setter limits the range, so zero and
// negative values pass through.
qint64 AppGroupExchange::calendarTitleLeadMinutes() const
{
    return readLeadMinutes();
}

void AppGroupExchange::setCalendarTitleLeadMinutes(qint64 value)
{
    write(Key::calendarTitleLeadMinutes, value);
}

bool AppGroupExchange::hadEventsToday() const
{
    return readBool(Key::hadEventsToday, false);
}

void AppGroupExchange::setHadEventsToday(bool value)
{
    write(Key::hadEventsToday, value);
}

std::optional<QString> AppGroupExchange::calendarEventRange() const
{
    return readString(Key::calendarEventRange);
}

void AppGroupExchange::setCalendarEventRange(const std::optional<QString> &value)
{
    write(Key::calendarEventRange, value ? QVariant(*value) : QVariant());
}

std::optional<QString> AppGroupExchange::calendarDisplayMode() const
{
    return readString(Key::calendarDisplayMode);
}

void AppGroupExchange::setCalendarDisplayMode(const std::optional<QString> &value)
{
    write(Key::calendarDisplayMode, value ? QVariant(*value) : QVariant());
}

bool AppGroupExchange::calendarTitleSuppressed() const
{
    return readBool(Key::calendarTitleSuppressed, false);
}

void AppGroupExchange::setCalendarTitleSuppressed(bool value)
{
    write(Key::calendarTitleSuppressed, value);
}

bool AppGroupExchange::showAllDayEvents() const
{
    return readBool(Key::showAllDayEvents, false);
}

void AppGroupExchange::setShowAllDayEvents(bool value)
{
    write(Key::showAllDayEvents, value);
}

bool AppGroupExchange::isCopilotVisible() const
{
    return readBool(Key::isCopilotVisible, false);
}

void AppGroupExchange::setIsCopilotVisible(bool value)
{
    write(Key::isCopilotVisible, value);
}

bool AppGroupExchange::copilotWindowAvailable() const
{
    return readBool(Key::copilotWindowAvailable, false);
}

void AppGroupExchange::setCopilotWindowAvailable(bool value)
{
    write(Key::copilotWindowAvailable, value);
}

// Unlike the neighbouring flags, this one is on until false is stored.
bool AppGroupExchange::notchCopilot() const
{
    return readBool(Key::notchCopilot, true);
}

void AppGroupExchange::setNotchCopilot(bool value)
{
    write(Key::notchCopilot, value);
}

bool AppGroupExchange::notchIslandHidden() const
{
    return readBool(Key::notchIslandHidden, false);
}

void AppGroupExchange::setNotchIslandHidden(bool value)
{
    write(Key::notchIslandHidden, value);
}

std::optional<QString> AppGroupExchange::copilotScreenID() const
{
    return readString(Key::copilotScreenID);
}

void AppGroupExchange::setCopilotScreenID(const std::optional<QString> &value)
{
    write(Key::copilotScreenID, value ? QVariant(*value) : QVariant());
}

namespace {

// A frame on the screen as "x,y,width,height"; nothing for text that is not four whole numbers or
// for an empty frame.
std::optional<QRect> exchangeFrameFromText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Empty parts are kept, so "1,2,,4" still has four parts and is rejected by the number check
    // rather than read with a part shifted.
    const QStringList parts = text->split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Blanks around a number are accepted, so "10, 20, 300, 40" reads the same as the text
        // without them. A fraction such as "10.5" fails.
        numbers[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect frame(numbers[0], numbers[1], numbers[2], numbers[3]);
    // The position may be negative, as it is for a screen left of the primary one, but the size
    // must be positive: "-50,20,300,40" is a frame and "10,20,0,40" is not.
    if (frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    return frame;
}

QVariant exchangeFrameText(const std::optional<QRect> &value)
{
    // No frame and an empty frame both give an invalid variant, so write() removes the key and the
    // next read finds nothing. A frame at 10,20 of size 300 by 40 is stored as "10,20,300,40".
    if (!value || value->isEmpty())
        return QVariant();
    return QStringLiteral("%1,%2,%3,%4").arg(value->x()).arg(value->y()).arg(value->width()).arg(value->height());
}

} // namespace

std::optional<QRect> AppGroupExchange::mainRecordControlFrame() const
{
    return exchangeFrameFromText(readString(Key::mainRecordControlFrame));
}

// Clears the stored frame for nullopt and for an empty rectangle alike, so an old position does
// not linger.
void AppGroupExchange::setMainRecordControlFrame(const std::optional<QRect> &value)
{
    write(Key::mainRecordControlFrame, exchangeFrameText(value));
}

std::optional<QRect> AppGroupExchange::reminderCardFrame() const
{
    return exchangeFrameFromText(readString(Key::reminderCardFrame));
}

void AppGroupExchange::setReminderCardFrame(const std::optional<QRect> &value)
{
    write(Key::reminderCardFrame, exchangeFrameText(value));
}

bool AppGroupExchange::updateNeeded() const
{
    return readBool(Key::updateNeeded, false);
}

void AppGroupExchange::setUpdateNeeded(bool value)
{
    write(Key::updateNeeded, value);
}

std::optional<QString> AppGroupExchange::updateVersion() const
{
    return readString(Key::updateVersion);
}

void AppGroupExchange::setUpdateVersion(const std::optional<QString> &value)
{
    write(Key::updateVersion, value ? QVariant(*value) : QVariant());
}

bool AppGroupExchange::isAdminUser() const
{
    return readBool(Key::isAdminUser, false);
}

void AppGroupExchange::setIsAdminUser(bool value)
{
    write(Key::isAdminUser, value);
}

std::optional<QString> AppGroupExchange::pendingDeeplink() const
{
    return readString(Key::pendingDeeplink);
}

void AppGroupExchange::setPendingDeeplink(const std::optional<QString> &value)
{
    write(Key::pendingDeeplink, value ? QVariant(*value) : QVariant());
}

std::optional<QDateTime> AppGroupExchange::pendingStealthStartAt() const
{
    return readDate(Key::pendingStealthStartAt);
}

void AppGroupExchange::setPendingStealthStartAt(const std::optional<QDateTime> &value)
{
    write(Key::pendingStealthStartAt, value ? QVariant(*value) : QVariant());
}

std::optional<QString> AppGroupExchange::pendingAdminAction() const
{
    return readString(Key::pendingAdminAction);
}

void AppGroupExchange::setPendingAdminAction(const std::optional<QString> &value)
{
    write(Key::pendingAdminAction, value ? QVariant(*value) : QVariant());
}

// The id as stored, whether or not its event is running. activePendingAutostartEventId() adds the
// check against the event's times.
std::optional<QString> AppGroupExchange::pendingAutostartEventId() const
{
    return readString(Key::pendingAutostartEventId);
}

// Changes the id alone and leaves the stored times as they were. setPendingAutostart() replaces
// all three together.
void AppGroupExchange::setPendingAutostartEventId(const std::optional<QString> &value)
{
    write(Key::pendingAutostartEventId, value ? QVariant(*value) : QVariant());
}

std::optional<QDateTime> AppGroupExchange::pendingAutostartEventStart() const
{
    return readDate(Key::pendingAutostartEventStart);
}

void AppGroupExchange::setPendingAutostartEventStart(const std::optional<QDateTime> &value)
{
    write(Key::pendingAutostartEventStart, value ? QVariant(*value) : QVariant());
}

std::optional<QDateTime> AppGroupExchange::pendingAutostartEventEnd() const
{
    return readDate(Key::pendingAutostartEventEnd);
}

void AppGroupExchange::setPendingAutostartEventEnd(const std::optional<QDateTime> &value)
{
    write(Key::pendingAutostartEventEnd, value ? QVariant(*value) : QVariant());
}

// This date marks a snooze request as pending; the end date and the flag mean nothing to
// snoozeRequest() without it.
std::optional<QDateTime> AppGroupExchange::helperSnoozeRequestedAt() const
{
    return readDate(Key::helperSnoozeRequestedAt);
}

void AppGroupExchange::setHelperSnoozeRequestedAt(const std::optional<QDateTime> &value)
{
    write(Key::helperSnoozeRequestedAt, value ? QVariant(*value) : QVariant());
}

// Nothing here can mean either no request or an open one. helperSnoozeRequest() tells them apart.
std::optional<QDateTime> AppGroupExchange::helperSnoozeRequestUntil() const
{
    return readDate(Key::helperSnoozeRequestUntil);
}

void AppGroupExchange::setHelperSnoozeRequestUntil(const std::optional<QDateTime> &value)
{
    write(Key::helperSnoozeRequestUntil, value ? QVariant(*value) : QVariant());
}

bool AppGroupExchange::helperSnoozeDropFirst() const
{
    return readBool(Key::helperSnoozeDropFirst, false);
}

void AppGroupExchange::setHelperSnoozeDropFirst(bool value)
{
    write(Key::helperSnoozeDropFirst, value);
}

// ---- Heartbeat -------------------------------------------------------------------------------------

std::optional<QDateTime> AppGroupExchange::helperHeartbeat() const
{
    return readDate(Key::helperHeartbeat);
}

// Leaves the beat in two places, the suite and the marker file's modification date, so that
// latestHelperHeartbeat() can still find one when the other is stale. Passing nullopt removes the
// suite value but still touches the marker.
void AppGroupExchange::setHelperHeartbeat(const std::optional<QDateTime> &value)
{
    write(Key::helperHeartbeat, dateValue(value));
    if (!m_containerURL)
        return;
    // Truncating the empty marker is enough to move its modification date; nothing waits for the
    // disk. Failures are ignored: the suite value still carries the beat.
    QFile marker(*m_containerURL + u'/' + heartbeatFileName);
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        marker.setPermissions(privateFile);
        marker.close();
    }
}

// Decodes the suite's file directly instead of asking the open store, so it sees what is on disk
// at this moment. A file that is absent, unreadable or malformed gives nothing.
std::optional<QDateTime> AppGroupExchange::helperHeartbeatFromSuiteFile() const
{
    if (!m_suitePlistURL)
        return std::nullopt;
    QFile file(*m_suitePlistURL);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto values = FilePreferencesStore::decode(file.readAll());
    if (!values)
        return std::nullopt;
    return dateFrom(values->value(key(Key::helperHeartbeat)));
}

// Just the modification date of the marker counts, not its contents. It is turned to UTC to match
// the other two readings.
std::optional<QDateTime> AppGroupExchange::helperHeartbeatFileDate() const
{
    if (!m_containerURL)
        return std::nullopt;
    const QFileInfo marker(*m_containerURL + u'/' + heartbeatFileName);
    if (!marker.exists())
        return std::nullopt;
    const QDateTime modified = marker.lastModified();
    return modified.isValid() ? std::optional(modified.toUTC()) : std::nullopt;
}

// Picks the newest of the three readings, leaving out those a second or more ahead of now. At
// 12:00:00, readings of 11:59:50, 12:00:00.4 and 12:05:00 give 12:00:00.4. Were the last one not
// skipped, a wrong future date would hide the real beats.
std::optional<QDateTime> AppGroupExchange::latestHelperHeartbeat(const QDateTime &now) const
{
    std::optional<QDateTime> best;
    for (const auto &reading : {helperHeartbeat(), helperHeartbeatFromSuiteFile(), helperHeartbeatFileDate()}) {
        if (reading && reading->msecsTo(now) > -1000 && (!best || *reading > *best))
            best = reading;
    }
    return best;
}

std::optional<QDateTime> AppGroupExchange::latestHelperHeartbeat() const
{
    return latestHelperHeartbeat(Clock::shared().now());
}

bool AppGroupExchange::isRecent(const std::optional<QDateTime> &date, const QDateTime &now, double maxAge)
{
    if (!date)
        return false;
    // A second of slack for readings taken with coarser clocks (file dates).
    const double age = double(date->msecsTo(now)) / 1000.0;
    return age > -1.0 && age < maxAge;
}

// The same moment is used to choose the reading and to judge its age, so the two steps cannot
// disagree about a reading close to a limit.
bool AppGroupExchange::isHelperHeartbeatFresh(const QDateTime &now, double maxAge) const
{
    return isRecent(latestHelperHeartbeat(now), now, maxAge);
}

// ---- Exit and watchdog records ---------------------------------------------------------------------

void AppGroupExchange::appendHistory(Key name, const QString &text, const QDateTime &at)
{
    // Reading, appending and trimming happen in one transaction, so the list is not written back
    // from a copy read earlier.
    transaction([&](QVariantMap &values) { appendEntry(values, name, text, at); });
}

// Stores the reason, the time and the history entry in one transaction, so a reader does not find
// a new reason beside an old time.
void AppGroupExchange::recordHelperExit(const QString &reason, const QDateTime &at)
{
    transaction([&](QVariantMap &values) {
        values.insert(key(Key::helperExitReason), reason);
        values.insert(key(Key::helperExitAt), at);
        // An empty reason still replaces the stored reason and time but adds no line to the
        // history.
        if (!reason.isEmpty())
            appendEntry(values, Key::helperExitHistory, reason, at);
    });
    // Asked for at once because the record concerns a program that is ending and may have no later
    // chance to write it.
    synchronize();
}

// Adds to the history without touching the stored reason or time, and ignores an empty text.
void AppGroupExchange::appendHelperExitHistory(const QString &text, const QDateTime &at)
{
    if (text.isEmpty())
        return;
    appendHistory(Key::helperExitHistory, text, at);
    synchronize();
}

// Unlike the exit history, this one accepts an empty text and does not synchronize, so an entry
// reaches the disk with the store's next write.
void AppGroupExchange::appendWatchdogDecision(const QString &text, const QDateTime &at)
{
    appendHistory(Key::watchdogDecisionHistory, text, at);
}

// ---- Snooze and quiet requests -----------------------------------------------------------------------

std::optional<QDateTime> AppGroupExchange::effectiveAutoRecordingSnoozeUntil() const
{
    // Gathers the keys into a map so that effectiveSnooze() can apply the same rule here as inside
    // a transaction. Absent keys go in as invalid values, which it treats as missing.
    QVariantMap values;
    for (Key name : {Key::helperSnoozeRequestedAt, Key::helperSnoozeRequestUntil, Key::autoRecordingSnoozeDate})
        values.insert(key(name), read(name));
    return effectiveSnooze(values);
}

// A snooze that ends exactly now is over. An open request has no end date, so it gives false here;
// helperSnoozeRequest() is the way to see it.
bool AppGroupExchange::isAutoRecordingSnoozed() const
{
    const auto until = effectiveAutoRecordingSnoozeUntil();
    return until && *until > Clock::shared().now();
}

// Returns the request without removing it. Once it is handled, pass the same value to
// clearHelperSnoozeRequest() to take it out.
std::optional<HelperSnoozeRequest> AppGroupExchange::helperSnoozeRequest() const
{
    QVariantMap values;
    for (Key name : {Key::helperSnoozeRequestedAt, Key::helperSnoozeRequestUntil, Key::helperSnoozeDropFirst})
        values.insert(key(name), read(name));
    return snoozeRequest(values);
}

void AppGroupExchange::requestHelperSnooze(const QDateTime &until)
{
    const QDateTime now = Clock::shared().now();
    transaction([&](QVariantMap &values) {
        // Must be read before the keys below are changed, since it looks at the same ones. A timed
        // request that replaces an open one sets the flag, so the earlier request leaves a trace.
        const auto pending = snoozeRequest(values);
        if (pending && !pending->until)
            values.insert(key(Key::helperSnoozeDropFirst), true);
        // A request never shortens the snooze in force or already asked for.
        const auto current = effectiveSnooze(values);
        // With a snooze in force until 11:00, asking for 10:30 keeps 11:00 and asking for 11:30
        // gives 11:30. While an open request is pending there is no current end, so the date asked
        // for is used as it is.
        const QDateTime end = current && *current >= until ? *current : until;
        values.insert(key(Key::helperSnoozeRequestUntil), end);
        values.insert(key(Key::helperSnoozeRequestedAt), now);
    });
}

// Asks for a snooze without an end. The flag that marks a dropped first request is left as it was.
void AppGroupExchange::requestOpenHelperSnooze()
{
    const QDateTime now = Clock::shared().now();
    transaction([&](QVariantMap &values) {
        // The absent end date is what makes the request open. Left in place, the end of an earlier
        // request would turn this one into a timed one.
        values.remove(key(Key::helperSnoozeRequestUntil));
        values.insert(key(Key::helperSnoozeRequestedAt), now);
    });
}

void AppGroupExchange::clearHelperSnoozeRequest()
{
    transaction(clearSnoozeRequest);
}

// Clears the request just when it still equals the one the caller handled. A newer request stored
// in the meantime differs, for example in its request time, and stays for the next round. The
// result tells whether anything was cleared.
bool AppGroupExchange::clearHelperSnoozeRequest(const HelperSnoozeRequest &ifEqualTo)
{
    bool cleared = false;
    transaction([&](QVariantMap &values) {
        const auto pending = snoozeRequest(values);
        if (pending && *pending == ifEqualTo) {
            clearSnoozeRequest(values);
            cleared = true;
        }
    });
    return cleared;
}

// Takes the request out and returns the seconds that remain. At 12:00:00 a request until 12:05:00
// gives 300.
std::optional<double> AppGroupExchange::consumeDetectionQuietRequest(const QDateTime &now)
{
    std::optional<double> remaining;
    transaction([&](QVariantMap &values) {
        const auto until = dateFrom(values.value(key(Key::detectionQuietRequestedUntil)));
        if (!until)
            return;
        // Removed before its date is looked at, so a request that has already passed is cleared
        // too and simply returns nothing.
        values.remove(key(Key::detectionQuietRequestedUntil));
        const double seconds = double(now.msecsTo(*until)) / 1000.0;
        if (seconds > 0)
            remaining = seconds;
    });
    return remaining;
}

// ---- Pending automatic start --------------------------------------------------------------------------

void AppGroupExchange::setPendingAutostart(const MenuEventSnapshot &event)
{
    // The id and both times change in one transaction, so the new id is not paired with the times
    // of the previous event.
    transaction([&](QVariantMap &values) {
        values.insert(key(Key::pendingAutostartEventId), event.id);
        // An invalid start or end removes the old key rather than leaving the previous event's
        // time there. Without both times, activePendingAutostartEventId() returns nothing for the
        // event.
        put(values, Key::pendingAutostartEventStart,
            dateValue(event.start.isValid() ? std::optional(event.start) : std::nullopt));
        put(values, Key::pendingAutostartEventEnd,
            dateValue(event.end.isValid() ? std::optional(event.end) : std::nullopt));
    });
}

// The start is included and the end is not: for an event from 10:00 to 11:00 the id is returned at
// 10:00 but no longer at 11:00. If the id or either time is absent, nothing is returned.
std::optional<QString> AppGroupExchange::activePendingAutostartEventId(const QDateTime &at) const
{
    const auto id = pendingAutostartEventId();
    const auto start = pendingAutostartEventStart();
    const auto end = pendingAutostartEventEnd();
    if (id && start && end && *start <= at && at < *end)
        return id;
    return std::nullopt;
}

// Uses the same boundary as the active check, so the event is expired from its end onward. Without
// a stored end it never expires.
bool AppGroupExchange::isPendingAutostartExpired(const QDateTime &at) const
{
    const auto end = pendingAutostartEventEnd();
    return end && at >= *end;
}

void AppGroupExchange::clearPendingAutostart()
{
    transaction(clearAutostart);
}

// Clears the pending start just when it belongs to the given event. One event can be known under
// several ids, so a single shared alias is enough and equal texts are not required. Returns false
// when nothing is stored or nothing matches.
bool AppGroupExchange::clearPendingAutostart(const QString &matching)
{
    bool cleared = false;
    transaction([&](QVariantMap &values) {
        const auto stored = stringFrom(values.value(key(Key::pendingAutostartEventId)));
        if (!stored)
            return;
        const QStringList storedAliases = EventReminderPlanner::eventIdAliases(*stored);
        const QStringList aliases = EventReminderPlanner::eventIdAliases(matching);
        if (std::none_of(aliases.cbegin(), aliases.cend(),
                         [&](const QString &alias) { return storedAliases.contains(alias); }))
            return;
        clearAutostart(values);
        cleared = true;
    });
    return cleared;
}

// ---- Other requests ---------------------------------------------------------------------------------------

void AppGroupExchange::markHelperDismissed(const QString &eventId)
{
    // The check for a duplicate and the append share one transaction, so the id is not added twice
    // from an outdated copy of the list.
    transaction([&](QVariantMap &values) {
        QStringList list = stringListFrom(values.value(key(Key::helperDismissedEventIds)));
        // A known id keeps its old place, so dismissing it again does not delay its removal.
        if (list.contains(eventId))
            return;
        list.append(eventId);
        // The list is trimmed from the front, so the ids dismissed longest ago are forgotten
        // first.
        while (list.size() > dismissedEventLimit)
            list.removeFirst();
        values.insert(key(Key::helperDismissedEventIds), listValue(list));
    });
}

// detectionEnabled() gives true both for a stored true and for an absent key; this tells them
// apart. Any stored value counts, even one of the wrong type.
bool AppGroupExchange::hasStoredDetectionEnabled() const
{
    return read(Key::detectionEnabled).isValid();
}

// The same distinction for autoRecordingEnabled(), whose default is also true.
bool AppGroupExchange::hasStoredAutoRecordingEnabled() const
{
    return read(Key::autoRecordingEnabled).isValid();
}

bool AppGroupExchange::hasStoredLoopbackEnabled() const
{
    return read(Key::loopbackEnabled).isValid();
}

// ---- Container files ----------------------------------------------------------------------------------------

bool AppGroupExchange::writeFile(ExchangeFile file, const QByteArray &contents)
{
    // Returns false without logging, since a missing container was already reported by the
    // constructor that looks it up.
    if (!m_containerURL)
        return false;
    const QString name = rawValue(file);
    const QString destination = *m_containerURL + u'/' + name;
    // Kept in the destination's folder because a rename is atomic just within one file system. The
    // fresh UUID stops two writers from sharing a temporary file, and the leading dot and ".tmp"
    // let removeLeftovers() find it after a crash.
    const QString temporary = *m_containerURL + QStringLiteral("/.") + name + u'.'
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");
    // Repeated before each write, so a container deleted while the program runs is created again.
    makePrivateFolder(*m_containerURL);
    QFile out(temporary);
    QString problem;
    // NewOnly refuses an existing file, so this write cannot end up in one that someone else has
    // open.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        problem = out.errorString();
    } else {
        // Set while the file is still empty, so the contents are never readable under the wider
        // default permissions.
        out.setPermissions(privateFile);
        // A short write, as on a full disk, counts as a failure just like an error does. It
        // prevents the rename, so an incomplete file cannot replace a good one.
        if (out.write(contents) != contents.size() || !out.flush())
            problem = out.errorString();
        out.close();
        // The replace is atomic: a reader sees the previous or the new complete file.
        if (problem.isEmpty()
            && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) != 0)
            problem = QString::fromLocal8Bit(strerror(errno));
    }
    if (problem.isEmpty())
        return true;
    // After any failure the previous destination file is still in place, and just the temporary
    // copy has to go.
    QFile::remove(temporary);
    // The outer error names the file and the inner one carries the system's text for the cause.
    Log::logError(Log::Level::error,
                  CommonError(Log::message("AppGroupExchange failed to write ", name),
                              {.domain = Log::Domain::menuBar,
                               .underlyingError
                               = makeErrorPtr(CommonError(Log::message(problem), {.domain = Log::Domain::menuBar}))}),
                  false, {});
    return false;
}

std::optional<QByteArray> AppGroupExchange::readFile(ExchangeFile file) const
{
    if (!m_containerURL)
        return std::nullopt;
    QFile in(*m_containerURL + u'/' + rawValue(file));
    // An absent file is a normal state and stays silent, while a file that exists but cannot be
    // opened is logged. An empty file gives empty bytes, not nothing, and is left to the caller's
    // decoder.
    if (!in.exists())
        return std::nullopt;
    if (!in.open(QIODevice::ReadOnly)) {
        Log::warning(Log::message("AppGroupExchange failed to read ", rawValue(file), ": ", in.errorString()),
                     {.domain = Log::Domain::menuBar});
        return std::nullopt;
    }
    return in.readAll();
}

// Replaces the whole snapshot, and an empty list is written as an empty array. The result is not
// passed on, because writeFile() logs its own failures.
void AppGroupExchange::writeEventsSnapshot(const QList<MenuEventSnapshot> &events)
{
    QJsonArray array;
    for (const MenuEventSnapshot &event : events)
        array.append(event.encode());
    writeFile(ExchangeFile::eventsSnapshot, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<MenuEventSnapshot> AppGroupExchange::readEventsSnapshot() const
{
    const auto contents = readFile(ExchangeFile::eventsSnapshot);
    if (!contents)
        return {};
    const QString name = rawValue(ExchangeFile::eventsSnapshot);
    QList<MenuEventSnapshot> events;
    try {
        const json::Decoder document = json::Decoder::parse(*contents);
        // A valid document of another kind, such as an object, is thrown as a mismatch so that the
        // outer handler logs it like a syntax error.
        if (!document.value().isArray())
            document.throwTypeMismatch(QStringLiteral("Array"));
        // A malformed event costs only itself.
        for (const json::Decoder &element : document.elements()) {
            // The inner handler catches the error inside the loop, so with three events and a bad
            // second one the first and third are still returned.
            try {
                events.append(element.decode<MenuEventSnapshot>());
            } catch (const json::DecodingError &error) {
                Log::warning(
                        Log::message("AppGroupExchange failed to read an event of ", name, ": ", error.description()),
                        {.domain = Log::Domain::menuBar});
            }
        }
    } catch (const json::DecodingError &error) {
        Log::warning(Log::message("AppGroupExchange failed to read ", name, ": ", error.description()),
                     {.domain = Log::Domain::menuBar});
        // A broken document and an absent file both give an empty list, so callers cannot tell
        // either from a day without events.
        return {};
    }
    return events;
}

void AppGroupExchange::writeDetectionConfig(const MenuDetectionConfigSnapshot &config)
{
    writeFile(ExchangeFile::detectionConfig, encodeDocument(config));
}

// Returns nothing for an absent, unreadable or malformed file. Unlike the events, the
// configuration is one value, so an error in it discards the whole.
std::optional<MenuDetectionConfigSnapshot> AppGroupExchange::readDetectionConfig() const
{
    const auto contents = readFile(ExchangeFile::detectionConfig);
    if (!contents)
        return std::nullopt;
    try {
        return json::decode<MenuDetectionConfigSnapshot>(*contents);
    } catch (const json::DecodingError &error) {
        Log::warning(Log::message("AppGroupExchange failed to read ", rawValue(ExchangeFile::detectionConfig), ": ",
                                  error.description()),
                     {.domain = Log::Domain::menuBar});
        return std::nullopt;
    }
}

// After this, readDetectionConfig() returns nothing. Removing a file that is not there has no
// effect, and the outcome is not reported.
void AppGroupExchange::removeDetectionConfig()
{
    if (m_containerURL)
        QFile::remove(*m_containerURL + u'/' + rawValue(ExchangeFile::detectionConfig));
}

} // namespace murvane
