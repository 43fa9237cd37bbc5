// The session's credentials on the desktop keyring.
#include "Murvane/SignIn/KeychainCredentialStore.h"

#include "MurvaneLog/Log.h"

namespace murvane {

KeychainCredentialStore::KeychainCredentialStore(MurvaneKeychain *keychain) : m_keychain(keychain) {}

MurvaneKeychain &KeychainCredentialStore::keychain() const
{
    return m_keychain ? *m_keychain : MurvaneKeychain::shared();
}

Result<std::optional<UserCredentials>> KeychainCredentialStore::readCredentials()
{
    const MurvaneKeychain::Account account = MurvaneKeychain::Account::current();
    auto credentials = keychain().readObject<UserCredentials>(account);
    if (credentials)
        return std::optional<UserCredentials>(*credentials);
    const std::optional<qint32> status = MurvaneKeychain::status(credentials.error());
    if (status == MurvaneKeychain::itemNotFound) {
        Log::debug("No stored credentials", {.domain = Log::Domain::auth});
        return std::optional<UserCredentials>();
    }
    if (!status) {
        // Read, but not credentials: it can never sign anyone in, so it goes.
        Log::error(Log::message("Stored credentials do not decode; removing them: ",
                                credentials.error().failureReason()),
                   {.domain = Log::Domain::auth});
        if (auto deleted = keychain().deleteItem(account); !deleted)
            Log::error(Log::message("Cannot remove the stored credentials: ", deleted.error().failureReason()),
                       {.domain = Log::Domain::auth});
        return std::optional<UserCredentials>();
    }
    // Locked, dismissed, no keyring: signed out for this run only; the item stays.
    if (!m_reportedReadFailure) {
        m_reportedReadFailure = true;
        Log::error(Log::message("Cannot read the stored credentials (status ", *status,
                                "): ", credentials.error().failureReason()),
                   {.domain = Log::Domain::auth});
    }
    return failure(credentials.error());
}

Result<void> KeychainCredentialStore::saveCredentials(const UserCredentials &credentials)
{
    return keychain().saveObject(credentials, MurvaneKeychain::Account::current());
}

void KeychainCredentialStore::deleteCredentials()
{
    if (auto deleted = keychain().deleteItem(MurvaneKeychain::Account::current()); !deleted)
        Log::error(Log::message("Cannot remove the stored credentials: ", deleted.error().failureReason()),
                   {.domain = Log::Domain::auth});
}

} // namespace murvane
