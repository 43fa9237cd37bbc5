// Fetching, updating and deleting the signed-in user's account.
#include "MurvaneAPI/Authorized/Authorized.h"

namespace murvane::Authorized {

// Builds the three requests on the "account" path, told apart by HTTP method: get and put both
// yield a MurvaneUser, delete yields a bool, and the update alone carries a JSON body.
ApiRequest<MurvaneUser> Client::fetchUserProfile() const
{
    return standardRequest<MurvaneUser>(QStringList{QStringLiteral("account")}, HTTPMethod::get);
}

ApiRequest<MurvaneUser> Client::updateUserProfile(const UpdateProfileRequest &data) const
{
    return standardJSONRequest<MurvaneUser>(QStringList{QStringLiteral("account")}, HTTPMethod::put, data.encode());
}

ApiRequest<bool> Client::deleteUser() const
{
    return standardRequest<bool>(QStringList{QStringLiteral("account")}, HTTPMethod::delete_);
}

} // namespace murvane::Authorized
