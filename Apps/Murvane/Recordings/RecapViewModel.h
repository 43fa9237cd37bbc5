// The user's recaps (summaries over a week or a month of recordings): the whole list, one recap for
// the detail panel, and deleting one, with the local cache kept in step and failures as toasts.
#pragma once

#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneLog/Result.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class RecapViewModel : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        Authorized::Client *api = nullptr;
        std::shared_ptr<DataStoreService> dataStore;
        std::shared_ptr<Recordings::ToastPresenter> toasts;
        // Whether a user is signed in now (the session's flag).
        std::function<bool()> isAuthorized;
    };
    using RecapCompletion = std::function<void(Result<Authorized::Recap>)>;

    explicit RecapViewModel(Options options, QObject *parent = nullptr);

    const QList<Authorized::Recap> &recaps() const { return m_recaps; }
    const std::optional<Authorized::Recap> &selectedRecap() const { return m_selectedRecap; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<CommonError> &loadingError() const { return m_loadingError; }

    // The list read from the cache at start: taken when it holds any and no list is here yet (the
    // backend's answer, once it came, stands).
    void restoreCached(QList<Authorized::Recap> cached);
    void fetchRecaps();
    // The completion runs exactly once: with the recap, the failure, or - when the load is not
    // made (another load runs) or its answer comes after sign-out - an error saying so.
    void fetchRecap(const QString &recapId, RecapCompletion completion = {});
    void deleteRecap(const QString &id);

Q_SIGNALS:
    void recapsChanged();
    void selectedRecapChanged();
    void isLoadingChanged();
    void loadingErrorChanged();

private:
    bool authorized() const { return !m_options.isAuthorized || m_options.isAuthorized(); }
    void setLoading(bool loading);
    void setLoadingError(std::optional<CommonError> error);
    void presentFailure(const CommonError &error, const char *titleKey);

    Options m_options;
    QList<Authorized::Recap> m_recaps;
    std::optional<Authorized::Recap> m_selectedRecap;
    bool m_isLoading = false;
    std::optional<CommonError> m_loadingError;
};

} // namespace murvane
