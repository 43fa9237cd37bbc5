// The signed-in user's folders in the order the user chose, with their create, change, share and
// delete operations. Main thread only.
#pragma once

#include "Murvane/Recordings/FolderGridView.h"
#include "Murvane/Recordings/ToastPresenter.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneLog/MurvaneError.h"
#include "MurvaneLog/Result.h"
#include "MurvanePlatform/Json/EnumTable.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class DataStoreService;

enum class FolderSortOption { dateCreated, name, dateCreatedDesc };

template<>
struct EnumTable<FolderSortOption>
{
    static constexpr std::pair<FolderSortOption, const char *> entries[] = {
            {FolderSortOption::dateCreated, "date_created"},
            {FolderSortOption::name, "name"},
            {FolderSortOption::dateCreatedDesc, "date_created_desc"},
    };
};

// The option's title, localised.
QString folderSortOptionTitle(FolderSortOption option);

class FoldersViewModelImpl final : public FoldersViewModel
{
    Q_OBJECT
public:
    // Where the chosen order is kept, in the standard preferences.
    static constexpr const char *sortOptionKey = "app.folder_sort";
    // How long a fetched list counts as fresh, and how long a fetch may stay in flight.
    static constexpr double freshSeconds = 30;
    static constexpr double watchdogSeconds = 30;

    struct Options
    {
        Authorized::Client *api = nullptr;
        std::shared_ptr<DataStoreService> dataStore;
        std::shared_ptr<Recordings::ToastPresenter> toasts;
    };

    explicit FoldersViewModelImpl(Options options, QObject *parent = nullptr);
    ~FoldersViewModelImpl() override;

    QList<Authorized::Folder> folders() const override { return m_folders; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<CommonError> &error() const { return m_error; }
    FolderSortOption sortOption() const { return m_sortOption; }
    // Stores the choice (also when unchanged) and sorts again.
    void setSortOption(FolderSortOption option);

    // The list read from the cache at start: taken when it holds any and no list is here yet (the
    // backend's answer, once it came, stands).
    void restoreCached(QList<Authorized::Folder> cached);
    using FoldersViewModel::fetchFolders;
    void fetchFolders(bool forceRefresh, std::function<void()> completion) override;
    // The completion gets the answer in the backend's order; a fresh list or a fetch already in
    // flight answers at once with the current list.
    void fetchFolders(bool forceRefresh, std::function<void(Result<QList<Authorized::Folder>>)> completion);
    void cancelInFlightFetch();

    void createFolder(const QString &name, const std::optional<QString> &description,
                      const std::optional<QString> &icon, const std::optional<QString> &teamId,
                      std::function<void(std::optional<Authorized::Folder>)> completion = {});
    // The completion hears whether the backend took the change (not called without a backend client).
    void updateFolder(const QString &id, const QString &name, const std::optional<QString> &description,
                      const std::optional<QString> &icon, std::function<void(bool)> completion = {});
    void shareFolderWithTeam(const QString &folderId, const QString &teamId, std::function<void()> onComplete = {});
    void unshareFolderFromTeam(const QString &folderId, std::function<void()> onComplete = {});
    void deleteFolder(const QString &id, bool showToast, std::function<void()> completion = {}) override;

    // The folder grid's and sheet's forms of the operations above.
    void createFolder(const QString &name, const std::optional<QString> &description,
                      std::function<void(std::optional<Authorized::Folder>)> completion) override
    {
        createFolder(name, description, std::nullopt, std::nullopt, std::move(completion));
    }
    bool isCreatingFolder() const override { return m_isCreatingFolder; }
    // An emptied description is sent as "" (cleared), never as absent (unchanged).
    void updateFolder(const QString &id, const QString &name, const QString &description) override
    {
        updateFolder(id, name, std::optional<QString>(description), std::nullopt);
    }

    // The "folderContentsChanged" refresh: a forced fetch whose answer nobody waits for.
    void handleFolderContentsChanged();

Q_SIGNALS:
    void isLoadingChanged();
    void errorChanged();
    void sortOptionChanged();

private:
    void scheduleFetchWatchdog(quint64 fetchId);
    void resetFetchState();
    void applySort();
    void setFolders(QList<Authorized::Folder> folders);
    void setLoading(bool loading);
    void setError(const CommonError &error);
    // A change made here that a list fetched before it does not hold yet.
    void noteLocalChange();
    void invalidateCache();
    void changeTeam(const QString &folderId, const QString &teamId, bool sharing, std::function<void()> onComplete);

    Authorized::Client *m_api = nullptr;
    std::shared_ptr<DataStoreService> m_dataStore;
    std::shared_ptr<Recordings::ToastPresenter> m_toasts;

    QList<Authorized::Folder> m_folders;
    QList<Authorized::Folder> m_unsortedFolders;
    bool m_isLoading = false;
    std::optional<CommonError> m_error;
    FolderSortOption m_sortOption = FolderSortOption::dateCreated;
    std::optional<QDateTime> m_lastFetchTime;
    bool m_isFetchingFolders = false;
    std::optional<QDateTime> m_fetchStartedAt;
    std::optional<Scheduler::WorkId> m_fetchWatchdog;
    bool m_isCreatingFolder = false;
    // Each fetch sent gets the next number; only the answer of the newest one applies its list.
    quint64 m_lastFetchId = 0;
    quint64 m_inFlightFetchId = 0;
    // Counts the local changes, so that an answer can tell whether one came after it was asked.
    quint64 m_localChanges = 0;
};

} // namespace murvane
