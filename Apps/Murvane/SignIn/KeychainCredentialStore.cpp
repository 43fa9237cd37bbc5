// The session's credentials on the desktop keyring.
#include "Murvane/SignIn/KeychainCredentialStore.h"

#include "MurvaneLog/Log.h"

#include <atomic>

namespace murvane {

// Puts each credential call on the keyring's thread, where this State does the work: the plain
// read and save wait for their answer, while the delete and the background calls return at once.
// Queued work holds State and not the store, so it may outlive the store. read() sorts failures
// three ways: no item counts as signed out, an item that does not decode is removed, and other
// keyring failures keep the item and are passed on.
struct KeychainCredentialStore::State
{
    MurvaneKeychain *keychain = nullptr;
    std::atomic<bool> reportedReadFailure = false;

    // On the keyring's thread only: the shared store is made there on first use.
    MurvaneKeychain &store() const { return keychain ? *keychain : MurvaneKeychain::shared(); }

    ReadAnswer read()
    {
        const MurvaneKeychain::Account account = MurvaneKeychain::Account::current();
        auto credentials = store().readObject<UserCredentials>(account);
        if (credentials)
            return std::optional<UserCredentials>(*credentials);
        // An error that carries no status leaves this empty, and an empty optional equals no
        // number, so a decode failure passes the next test by and is handled by the one after it.
        const std::optional<qint32> status = MurvaneKeychain::status(credentials.error());
        if (status == MurvaneKeychain::itemNotFound) {
            Log::debug("No Murvane Account credentials found in Keychain", {.domain = Log::Domain::app});
            return std::optional<UserCredentials>();
        }
        if (!status) {
            // Read, but not credentials: it can never sign anyone in, so it goes.
            Log::warning(Log::message("Cannot read Murvane Account credentials: they do not decode; removing them: ",
                                      credentials.error().failureReason()),
                         {.domain = Log::Domain::auth,
                          .submit = Log::Submission{QStringLiteral("data"), QStringLiteral("account"),
                                                    QStringLiteral("credentials"), QStringLiteral("read")}});
            remove();
            return std::optional<UserCredentials>();
        }
        // Locked, dismissed, no keyring: signed out for this run only; the item stays.
        if (!reportedReadFailure.exchange(true)) {
            Log::error(Log::message("Cannot read the stored credentials (status ", *status,
                                    "): ", credentials.error().failureReason()),
                       {.domain = Log::Domain::auth});
        }
        // A failure and not an empty answer, so the caller can tell a locked keyring from nothing
        // stored. The exchange above lets only the first such failure of this State reach the log.
        return failure(credentials.error());
    }

    Result<void> save(const UserCredentials &credentials)
    {
        return store().saveObject(credentials, MurvaneKeychain::Account::current());
    }

    void remove()
    {
        if (auto deleted = store().deleteItem(MurvaneKeychain::Account::current()); !deleted)
            Log::error(Log::message("Cannot remove the stored credentials: ", deleted.error().failureReason()),
                       {.domain = Log::Domain::auth});
    }
};

KeychainCredentialStore::KeychainCredentialStore(MurvaneKeychain *keychain)
    : m_state(std::make_shared<State>())
{
    // Not owned: sharing State keeps State alive for queued work, but not the keychain it points
    // to.
    m_state->keychain = keychain;
}

KeychainCredentialStore::~KeychainCredentialStore()
{
    // Not longer: a keyring that does not answer must not hold up the program's end.
    (void)MurvaneKeychain::waitForQueuedCalls(3000);
}

CredentialStore::ReadAnswer KeychainCredentialStore::readCredentials()
{
    // Stays empty if the work never ran, which the test below turns into a failure. Capturing by
    // reference works because the call waits.
    std::optional<ReadAnswer> answer;
    MurvaneKeychain::runOnKeyringThreadAndWait([&] { answer.emplace(m_state->read()); });
    if (!answer)
        return failure(CommonError("The keyring read did not finish", {.domain = Log::Domain::auth}));
    return std::move(*answer);
}

Result<void> KeychainCredentialStore::saveCredentials(const UserCredentials &credentials)
{
    std::optional<Result<void>> saved;
    MurvaneKeychain::runOnKeyringThreadAndWait([&] { saved.emplace(m_state->save(credentials)); });
    if (!saved)
        return failure(CommonError("The keyring write did not finish", {.domain = Log::Domain::auth}));
    return std::move(*saved);
}

void KeychainCredentialStore::deleteCredentials()
{
    // The captured copy of m_state keeps State alive should the store be destroyed first.
    MurvaneKeychain::runOnKeyringThread([state = m_state] { state->remove(); });
}

void KeychainCredentialStore::readCredentialsInBackground(std::function<void(ReadAnswer)> done)
{
    // done runs on the keyring's thread, not the caller's: a callback that touches the GUI has to
    // hop there itself, and a slow one holds up the keyring calls queued behind it.
    MurvaneKeychain::runOnKeyringThread([state = m_state, done = std::move(done)] { done(state->read()); });
}

void KeychainCredentialStore::saveCredentialsInBackground(const UserCredentials &credentials,
                                                          std::function<void(Result<void>)> done)
{
    // The credentials are copied into the closure, since the caller's object may be gone when the
    // queue gets to it. Here too done runs on the keyring's thread.
    MurvaneKeychain::runOnKeyringThread(
            [state = m_state, credentials, done = std::move(done)] { done(state->save(credentials)); });
}

} // namespace murvane
