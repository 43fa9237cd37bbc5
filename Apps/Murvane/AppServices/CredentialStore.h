// Where the signed-in user's credentials are kept between runs. The Secret Service store joins
// later; until then the application keeps them in memory only (a restart signs the user out).
#pragma once

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"
#include "MurvaneLog/Result.h"

#include <optional>

namespace murvane {

class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    // Nothing stored is not an error: an empty optional.
    [[nodiscard]] virtual Result<std::optional<UserCredentials>> readCredentials() = 0;
    [[nodiscard]] virtual Result<void> saveCredentials(const UserCredentials &credentials) = 0;
    virtual void deleteCredentials() = 0;
};

class MemoryCredentialStore final : public CredentialStore
{
public:
    Result<std::optional<UserCredentials>> readCredentials() override { return m_credentials; }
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
