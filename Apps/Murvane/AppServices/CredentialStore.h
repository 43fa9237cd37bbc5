// Where the signed-in user's credentials are kept between runs: the desktop keyring in the program
// (KeychainCredentialStore), in memory for tests and tools.
#pragma once

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneLog/Result.h"

#include <functional>
#include <optional>

namespace murvane {

class CredentialStore
{
public:
    using ReadAnswer = Result<std::optional<UserCredentials>>;

    virtual ~CredentialStore() = default;
    // Nothing stored is not an error: an empty optional.
    [[nodiscard]] virtual ReadAnswer readCredentials() = 0;
    [[nodiscard]] virtual Result<void> saveCredentials(const UserCredentials &credentials) = 0;
    // Where the store has a thread of its own, deleting does not wait for it.
    virtual void deleteCredentials() = 0;

    // The same read and save, answered on the store's own thread where it has one (`done` may run
    // on any thread, and must not need the store); a store without one answers at once.
    virtual void readCredentialsInBackground(std::function<void(ReadAnswer)> done) { done(readCredentials()); }
    virtual void saveCredentialsInBackground(const UserCredentials &credentials, std::function<void(Result<void>)> done)
    {
        done(saveCredentials(credentials));
    }
};

class MemoryCredentialStore final : public CredentialStore
{
public:
    ReadAnswer readCredentials() override { return m_credentials; }
    Result<void> saveCredentials(const UserCredentials &credentials) override
    {
        m_credentials = credentials;
        return {};
    }
    void deleteCredentials() override { m_credentials.reset(); }

private:
    std::optional<UserCredentials> m_credentials;
};

} // namespace murvane
