// The signed-in object graph: the cache store of the user and the per-user models.
#include "Murvane/Main/AuthorizedViewModel.h"

#include "MurvaneDataStore/DataStoreContainer.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneLog/Log.h"

namespace murvane {

AuthorizedViewModel::AuthorizedViewModel(std::shared_ptr<Authorized::Client> api, const Authorized::MurvaneUser &user,
                                         QObject *parent)
    : QObject(parent), m_api(std::move(api)), m_user(user)
{
    m_dataStore = std::make_shared<NoOpDataStoreService>();
}

AuthorizedViewModel::~AuthorizedViewModel()
{
    m_subscriptions.clear();
    Log::debug("AuthorizedViewModel DEINIT");
}

void AuthorizedViewModel::setUser(const Authorized::MurvaneUser &user)
{
    if (m_user == user)
        return;
    m_user = user;
    Q_EMIT userChanged();
}

void AuthorizedViewModel::setError(const std::optional<CommonError> &error)
{
    m_error = error;
    Q_EMIT errorChanged();
}

void AuthorizedViewModel::restoreCachedData()
{
}

void AuthorizedViewModel::refreshStaleData()
{
}

void AuthorizedViewModel::handleBecameActive()
{
    refreshStaleData();
}

} // namespace murvane
