// The credential store: small secret items of the application kept in the desktop keyring (the
// freedesktop Secret Service, through QtKeychain) under the application's name and an account.
// Every keyring call runs on one thread of the store's own, in the order asked, whichever thread
// asks: QtKeychain runs its jobs one at a time on the thread that first used it, and a keyring
// whose daemon hangs answers only after the bus's time-out, which must never fall on the main
// thread unasked.
#pragma once

#include "MurvaneLog/Result.h"
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace murvane {

class PreferencesStore;

class MurvaneKeychain
{
public:
    // The keyring's answers that callers tell apart (the statuses of the error's OSError).
    static constexpr qint32 itemNotFound = -25300;
    static constexpr qint32 authorizationFailed = -25293;
    static constexpr qint32 userCanceled = -128;
    // The keyring is there but locked: nothing can be read or written until the user unlocks it.
    static constexpr qint32 interactionNotAllowed = -25308;
    // No Secret Service answers on the session bus.
    static constexpr qint32 notAvailable = -25291;
    static constexpr qint32 internalComponent = -2070;

    struct Account
    {
        QString rawValue;

        // Nothing for an empty text.
        static std::optional<Account> fromRaw(const QString &raw);
        // The credentials account of the running build flavour.
        static Account current();
        // An item of earlier versions; only the migration touches it.
        static Account guestIdentifier();
        friend bool operator==(const Account &, const Account &) = default;
    };

    // The application's display name, else the process name.
    static QString defaultService();
    static MurvaneKeychain &shared();
    // Tests put their own store in place of the shared one (null: the default again).
    static void setShared(MurvaneKeychain *keychain);

    // Over the standard preferences store unless given; runs the one-time migration.
    explicit MurvaneKeychain(QString service, PreferencesStore *defaults = nullptr);

    const QString &service() const { return m_service; }

    void migrateFromKeychainIfNeeded();

    [[nodiscard]] Result<void> saveItem(const QByteArray &data, const Account &account);
    [[nodiscard]] Result<QByteArray> readItem(const Account &account);
    // A missing item is no error.
    [[nodiscard]] Result<void> deleteItem(const Account &account);
    // Every account this application uses, and the plain items of earlier versions.
    [[nodiscard]] Result<void> removeAllItems();

    template<typename T>
    [[nodiscard]] Result<void> saveObject(const T &value, const Account &account)
    {
        return saveItem(QJsonDocument(value.encode().toObject()).toJson(QJsonDocument::Compact), account);
    }
    template<typename T>
    [[nodiscard]] Result<T> readObject(const Account &account)
    {
        auto data = readItem(account);
        if (!data)
            return failure(data.error());
        try {
            return T::decode(json::Decoder::parse(*data));
        } catch (const json::DecodingError &error) {
            return failure(decodeFailure(makeErrorPtr(error)));
        } catch (const std::exception &error) {
            return failure(decodeFailure(makeErrorPtr(std::runtime_error(error.what()))));
        }
    }
    [[nodiscard]] Result<void> saveString(const QString &value, const Account &account);
    [[nodiscard]] Result<QString> readString(const Account &account);

    // The keyring status behind a failure of this store, if it came from the keyring.
    static std::optional<qint32> status(const CommonError &error);

    // Queues `work` on the keyring's thread, after the calls asked before it, and returns at once.
    static void runOnKeyringThread(std::function<void()> work);
    // Runs `work` on the keyring's thread and waits for it (at once when called there).
    static void runOnKeyringThreadAndWait(const std::function<void()> &work);
    // Waits at most `milliseconds` for the calls queued so far; true when they are done.
    static bool waitForQueuedCalls(int milliseconds);

private:
    Result<void> saveItemHere(const QByteArray &data, const Account &account);
    Result<QByteArray> readItemHere(const Account &account);
    Result<void> deleteItemHere(const Account &account);
    static CommonError decodeFailure(ErrorPtr error);
    PreferencesStore &defaults() const;

    QString m_service;
    PreferencesStore *m_defaults = nullptr;
};

} // namespace murvane
