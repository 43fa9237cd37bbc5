// The session's credential store on the desktop keyring: the signed-in user's credentials as JSON
// under the build flavour's account.
#pragma once

#include "Murvane/AppServices/CredentialStore.h"
#include "Murvane/SignIn/MurvaneKeychain.h"

namespace murvane {

class KeychainCredentialStore final : public CredentialStore
{
public:
    // The shared keyring store unless given.
    explicit KeychainCredentialStore(MurvaneKeychain *keychain = nullptr);

    // Nothing stored (or the deleted marker): an empty optional. A keyring that is locked or not
    // there: a failure, and the item stays, so the next run can sign in again. Only an item that was
    // read and does not decode is removed.
    Result<std::optional<UserCredentials>> readCredentials() override;
    Result<void> saveCredentials(const UserCredentials &credentials) override;
    void deleteCredentials() override;

private:
    MurvaneKeychain &keychain() const;

    MurvaneKeychain *m_keychain = nullptr;
    bool m_reportedReadFailure = false;
};

} // namespace murvane
