// The credential store over the Secret Service. QtKeychain does the reading and writing; the bus
// is asked directly whether the keyring is there and unlocked, because QtKeychain reports a locked
// collection as a missing entry.
#include "Murvane/SignIn/MurvaneKeychain.h"

#include "MurvaneCore/AppFlavor.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneCore/OSError.h"
#include "MurvaneExtensions/SerialQueue.h"
#include "MurvaneLog/Log.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QStringDecoder>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace murvane {

namespace {

// Stores, reads and deletes items of bytes in the Secret Service, one for each account under a
// service name. The item calls go through keyringCall() to one serial thread, where the matching
// Here method runs a QtKeychain job to its end. A failed job becomes a CommonError whose
// underlying OSError carries a status; status() reads it back, so that callers can tell a missing
// item from a locked keyring. Constructing a keychain also moves items left in the preferences
// into the keyring.
const auto kMigratedKey = QStringLiteral("murvane.keychain.migrated.v1");
// Followed by an account's raw value this is the preferences key of a plain item, for example
// murvane.storage.murvane_credentials_debug.
const auto kStoragePrefix = QStringLiteral("murvane.storage.");
// Found as the stored bytes, this stands for a deleted item: the migration drops it and
// readItemHere() answers itemNotFound.
const QByteArray kDeletedMarker = QByteArrayLiteral("com.murvane.deleted");
const auto kSecretsName = QStringLiteral("org.freedesktop.secrets");
const auto kSecretsPath = QStringLiteral("/org/freedesktop/secrets");

// Not owned; while it is null, shared() uses an instance of its own.
MurvaneKeychain *g_sharedKeychain = nullptr;

// The keyring's thread lives as long as the process: a call that waits out a hung daemon must not
// hold up the program's end.
SerialQueue &keyringQueue()
{
    static SerialQueue *queue = new SerialQueue(QStringLiteral("the keyring"));
    return *queue;
}

// QtKeychain's jobs are asynchronous; the store answers at once, so it waits for the job.
void keychainRunJob(QKeychain::Job &job)
{
    // The callers keep the job on their stack and read its error and data after it finished, so it
    // must not delete itself.
    job.setAutoDelete(false);
    // Never the plain-text settings file: tokens would be written in the clear.
    job.setInsecureFallback(false);
    // Guards against a job that finishes inside start(): quit() does nothing to a loop that is not
    // running yet, and exec() would then wait for a signal that has already passed.
    bool done = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    job.start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// What the keyring itself says when QtKeychain could not read or write: not there, locked, or fine.
std::optional<qint32> keychainServiceState()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kSecretsName).value())
        return MurvaneKeychain::notAvailable;
    QDBusMessage readAlias = QDBusMessage::createMethodCall(kSecretsName, kSecretsPath,
                                                            QStringLiteral("org.freedesktop.Secret.Service"),
                                                            QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    // This call and the one below each give up after 5000 ms; a timeout gives an invalid reply and
    // so counts as notAvailable. The path "/" is the service's way of saying that no collection
    // has the alias.
    const QDBusReply<QDBusObjectPath> alias = bus.call(readAlias, QDBus::Block, 5000);
    if (!alias.isValid() || alias.value().path() == QLatin1String("/"))
        return MurvaneKeychain::notAvailable;
    QDBusMessage locked = QDBusMessage::createMethodCall(kSecretsName, alias.value().path(),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Get"));
    locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusReply<QDBusVariant> reply = bus.call(locked, QDBus::Block, 5000);
    if (!reply.isValid())
        return MurvaneKeychain::notAvailable;
    if (reply.value().variant().toBool())
        return MurvaneKeychain::interactionNotAllowed;
    // Empty means present and unlocked: the keyring's state does not explain the failure, and the
    // caller has to look at the job's own error.
    return std::nullopt;
}

CommonError keychainStatusError(qint32 status, Log::Message reason,
                                std::source_location location = std::source_location::current())
{
    // The reason is copied here and moved only in the next statement, so both errors carry it. The
    // location is handed in so that the error names the place that asked for it and not this
    // helper.
    OSError error(status, reason, {.domain = Log::Domain::data}, location);
    return CommonError(std::move(reason), {.domain = Log::Domain::data, .underlyingError = makeErrorPtr(error)},
                       location);
}

CommonError keychainJobError(const QKeychain::Job &job, std::source_location location = std::source_location::current())
{
    switch (job.error()) {
    case QKeychain::AccessDeniedByUser:
        return keychainStatusError(MurvaneKeychain::userCanceled, "The keyring prompt was dismissed", location);
    case QKeychain::AccessDenied:
        return keychainStatusError(MurvaneKeychain::authorizationFailed, "The keyring denied access", location);
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return keychainStatusError(MurvaneKeychain::notAvailable, "No keyring is available", location);
    default:
        break;
    }
    // The remaining job errors say too little, so the keyring's own state is asked first. A
    // general error with a locked collection becomes interactionNotAllowed; with an unlocked one
    // it falls through to internalComponent.
    if (auto state = keychainServiceState()) {
        if (*state == MurvaneKeychain::interactionNotAllowed)
            return keychainStatusError(*state, "The keyring is locked", location);
        return keychainStatusError(*state, "No keyring is available", location);
    }
    // QtKeychain's own text names only the operation, never the secret.
    return keychainStatusError(MurvaneKeychain::internalComponent,
                               Log::message("The keyring failed: ", job.errorString()), location);
}

// One call on the keyring's thread, waited for.
template<typename T>
Result<T> keyringCall(const std::function<Result<T>()> &call)
{
    std::optional<Result<T>> answer;
    MurvaneKeychain::runOnKeyringThreadAndWait([&] { answer.emplace(call()); });
    // Has to carry a status: KeychainCredentialStore takes an error without one for an item that
    // does not decode, and removes the item.
    if (!answer)
        return failure(keychainStatusError(MurvaneKeychain::internalComponent, "The keyring call did not finish"));
    return std::move(*answer);
}

} // namespace

std::optional<MurvaneKeychain::Account> MurvaneKeychain::Account::fromRaw(const QString &raw)
{
    if (raw.isEmpty())
        return std::nullopt;
    return Account{raw};
}

MurvaneKeychain::Account MurvaneKeychain::Account::current()
{
    // Each flavour has its own item, so a debug build neither reads nor overwrites the credentials
    // of a release build.
    switch (AppFlavor::current()) {
    case AppFlavor::debug:
        return {QStringLiteral("murvane_credentials_debug")};
    case AppFlavor::internal:
        return {QStringLiteral("murvane_credentials_internal")};
    default:
        return {QStringLiteral("murvane_credentials_release")};
    }
}

MurvaneKeychain::Account MurvaneKeychain::Account::guestIdentifier()
{
    // The literal is the key of items already stored, and removeAllItems() repeats it: a change in
    // one place only would leave items behind.
    return {QStringLiteral("muarvane_guest_id")};
}

QString MurvaneKeychain::defaultService()
{
    const Bundle bundle = Bundle::main();
    // The service name is part of how an item is found, so items saved under one name are not seen
    // under another. A missing or empty display name falls back to the executable's file name.
    if (auto name = bundle.displayName(); name && !name->isEmpty())
        return *name;
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

MurvaneKeychain &MurvaneKeychain::shared()
{
    if (g_sharedKeychain)
        return *g_sharedKeychain;
    // Made on the first call that finds no instance set, and its constructor may already write to
    // the keyring through the migration.
    static MurvaneKeychain keychain(defaultService());
    return keychain;
}

void MurvaneKeychain::setShared(MurvaneKeychain *keychain)
{
    // A plain pointer without a lock, read by shared() on whichever thread calls it: set it before
    // calls are queued, and keep the object alive while it is set.
    g_sharedKeychain = keychain;
}

MurvaneKeychain::MurvaneKeychain(QString service, PreferencesStore *defaults)
    : m_service(std::move(service)), m_defaults(defaults)
{
    // Needs both members in place: the migration reads m_defaults through defaults() and saves
    // under m_service.
    migrateFromKeychainIfNeeded();
}

PreferencesStore &MurvaneKeychain::defaults() const
{
    return m_defaults ? *m_defaults : PreferencesStore::standard();
}

void MurvaneKeychain::migrateFromKeychainIfNeeded()
{
    PreferencesStore &store = defaults();
    // The flag is true while items may still lie in the preferences, and is removed once they have
    // been moved. Absent or false, there is nothing to do.
    if (!store.value(kMigratedKey).toBool())
        return;
    bool remaining = false;
    for (const Account &account : {Account::current(), Account::guestIdentifier()}) {
        const QString key = kStoragePrefix + account.rawValue;
        const QVariant plain = store.value(key);
        if (!plain.isValid())
            continue;
        const QByteArray data = plain.toByteArray();
        // A deleted item is only cleared away; written to the keyring, it would replace whatever
        // is stored there.
        if (data == kDeletedMarker) {
            store.removeValue(key);
            continue;
        }
        // The plain copy goes only after the keyring has taken the item, so a failed save loses
        // nothing.
        if (saveItem(data, account)) {
            store.removeValue(key);
            Log::debug(Log::message("Moved the item of ", account.rawValue, " into the keyring"),
                       {.domain = Log::Domain::data});
        } else {
            // Left for the next launch.
            remaining = true;
        }
    }
    // If the credentials are moved but the guest item fails, the flag stays: the next run skips
    // the first key, which is gone by then, and tries the second again.
    if (!remaining)
        store.removeValue(kMigratedKey);
}

void MurvaneKeychain::runOnKeyringThread(std::function<void()> work)
{
    keyringQueue().async(std::move(work));
}

void MurvaneKeychain::runOnKeyringThreadAndWait(const std::function<void()> &work)
{
    // Callers may already be on the keyring's thread, as the credential store's State is when it
    // calls deleteItem(). This relies on sync() running such work in place, since queued behind
    // its own caller it would never start.
    keyringQueue().sync(work);
}

bool MurvaneKeychain::waitForQueuedCalls(int milliseconds)
{
    // On the keyring's own thread the marker queued below could not run until this function
    // returned, so waiting would only use up the time.
    if (keyringQueue().isCurrent())
        return true;
    struct Done
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
    };
    // Shared with the queued marker, because after a timeout this function returns while the
    // marker has still to run and needs the mutex.
    auto done = std::make_shared<Done>();
    keyringQueue().async([done] {
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->wake.notify_all();
    });
    std::unique_lock lock(done->mutex);
    // The queue is serial, so the marker runs after everything queued before it. The predicate is
    // tested before sleeping, so a marker that has already run is not missed; false means the time
    // ran out.
    return done->wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return done->done; });
}

Result<void> MurvaneKeychain::saveItem(const QByteArray &data, const Account &account)
{
    return keyringCall<void>([&] { return saveItemHere(data, account); });
}

Result<QByteArray> MurvaneKeychain::readItem(const Account &account)
{
    return keyringCall<QByteArray>([&] { return readItemHere(account); });
}

Result<void> MurvaneKeychain::deleteItem(const Account &account)
{
    return keyringCall<void>([&] { return deleteItemHere(account); });
}

Result<void> MurvaneKeychain::saveItemHere(const QByteArray &data, const Account &account)
{
    // One job replaces an existing item: the Secret Service stores with "replace" set.
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(account.rawValue);
    job.setBinaryData(data);
    keychainRunJob(job);
    if (job.error() != QKeychain::NoError)
        return failure(keychainJobError(job));
    return {};
}

Result<QByteArray> MurvaneKeychain::readItemHere(const Account &account)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(account.rawValue);
    keychainRunJob(job);
    if (job.error() == QKeychain::EntryNotFound) {
        // A locked collection or a missing service reads as "not found" too: tell them apart, so
        // that a locked keyring never passes for a signed-out user whose item may be removed.
        if (auto state = keychainServiceState()) {
            if (*state == interactionNotAllowed)
                return failure(keychainStatusError(*state, "The keyring is locked"));
            return failure(keychainStatusError(*state, "No keyring is available"));
        }
        return failure(keychainStatusError(itemNotFound, "Cannot find an item in storage"));
    }
    if (job.error() != QKeychain::NoError)
        return failure(keychainJobError(job));
    const QByteArray data = job.binaryData();
    // Gives the same status as a missing item, so callers need no case of their own for it. An
    // empty item, by contrast, is returned as a success with no bytes.
    if (data == kDeletedMarker)
        return failure(keychainStatusError(itemNotFound, "Item was previously deleted"));
    return data;
}

Result<void> MurvaneKeychain::deleteItemHere(const Account &account)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(account.rawValue);
    keychainRunJob(job);
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) {
        // Deleting from a locked keyring also says "not found": then nothing was deleted.
        if (job.error() == QKeychain::EntryNotFound) {
            // With the keyring there and unlocked, "not found" is true, and deleting an absent
            // item counts as a success.
            if (auto state = keychainServiceState())
                return failure(keychainStatusError(*state, *state == interactionNotAllowed ? "The keyring is locked"
                                                                                             : "No keyring is available"));
        }
        return {};
    }
    return failure(keychainJobError(job));
}

Result<void> MurvaneKeychain::removeAllItems()
{
    // The Secret Service can list a service's items, QtKeychain cannot: remove every account the
    // application has ever used.
    Result<void> result;
    for (const auto *raw : {"murvane_credentials_debug", "murvane_credentials_internal", "murvane_credentials_release",
                            "muarvane_guest_id"}) {
        // Goes on after a failure but keeps the first one: if the debug account fails and the
        // guest account fails later, the debug account's error is returned.
        if (auto deleted = deleteItem({QString::fromLatin1(raw)}); !deleted && result)
            result = deleted;
    }
    PreferencesStore &store = defaults();
    // Removes plain items by prefix, whatever their account and even when the keyring deletes
    // failed. The migration flag does not start with this prefix and stays; the next migration
    // finds nothing left and removes it.
    for (const QString &key : store.keys()) {
        if (key.startsWith(kStoragePrefix))
            store.removeValue(key);
    }
    return result;
}

Result<void> MurvaneKeychain::saveString(const QString &value, const Account &account)
{
    // A lone surrogate, half of a pair, has no UTF-8 form: toUtf8() would silently put a
    // replacement in its place, and the string read back would differ from the one saved.
    if (!value.isValidUtf16())
        return failure(CommonError("Cannot present a string as data", {.domain = Log::Domain::data}));
    return saveItem(value.toUtf8(), account);
}

Result<QString> MurvaneKeychain::readString(const Account &account)
{
    auto data = readItem(account);
    if (!data)
        return failure(data.error());
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold the
    // bytes back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be spelled out: decode() returns a proxy that does its work when converted to
    // QString, and with auto hasError() would be asked before anything was decoded.
    QString text = decoder.decode(*data);
    if (decoder.hasError())
        return failure(CommonError("Cannot present data as a string", {.domain = Log::Domain::data}));
    return text;
}

std::optional<qint32> MurvaneKeychain::status(const CommonError &error)
{
    // The cast also gives null when there is no underlying error. Empty therefore means that the
    // failure did not come from the keyring, and State::read() removes the item on that ground, so
    // keyring errors have to be built with keychainStatusError().
    if (const auto *os = dynamic_cast<const OSError *>(error.underlyingError().get()))
        return os->status();
    return std::nullopt;
}

CommonError MurvaneKeychain::decodeFailure(ErrorPtr error)
{
    // The cause is kept as the underlying error; as long as it is not an OSError, status() answers
    // empty for this failure.
    return CommonError("Cannot decode a model from JSON", {.domain = Log::Domain::data, .underlyingError = std::move(error)});
}

} // namespace murvane
