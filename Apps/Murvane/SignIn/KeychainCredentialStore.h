// The session's credential store on the desktop keyring: the signed-in user's credentials as JSON
// under the build flavour's account. Its calls run on the keyring's thread (MurvaneKeychain), in the
// order asked: a read or save asked after a delete sees the delete done.
#pragma once

#include "Murvane/AppServices/CredentialStore.h"
#include "Murvane/SignIn/MurvaneKeychain.h"

#include <memory>

namespace murvane {

class KeychainCredentialStore final : public CredentialStore
{
public:
    // The shared keyring store unless given (then it must outlive the calls asked of this one).
    explicit KeychainCredentialStore(MurvaneKeychain *keychain = nullptr);
    // Waits a moment for the saves and deletes still queued: a token refreshed just before the end
    // is stored for the next run.
    ~KeychainCredentialStore() override;

    // Nothing stored (or the deleted marker): an empty optional. A keyring that is locked or not
    // there: a failure, and the item stays, so the next run can sign in again. Only an item that was
    // read and does not decode is removed.
    ReadAnswer readCredentials() override;
    Result<void> saveCredentials(const UserCredentials &credentials) override;
    // Queued on the keyring's thread; a failure is logged there.
    void deleteCredentials() override;
    void readCredentialsInBackground(std::function<void(ReadAnswer)> done) override;
    void saveCredentialsInBackground(const UserCredentials &credentials,
                                     std::function<void(Result<void>)> done) override;

    // What the keyring's thread uses, kept while a call queued there needs it (the program may end
    // with a call still waiting for the keyring).
    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace murvane
