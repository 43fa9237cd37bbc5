// The object graph of one signed-in user: the backend client, the user, the local cache store and
// the per-user models the signed-in window reads.
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneCore/AnyCancellable.h"
#include "MurvaneLog/MurvaneError.h"

#include <QObject>

#include <memory>
#include <optional>

namespace murvane {

class CalendarScheduleViewModel;
class DataStoreService;
class FoldersViewModelImpl;
class HomeSetupModel;
class TemplatesViewModel;
class RecapViewModel;
class TeamsViewModel;
namespace GlobalChat {
class ViewModel;
}

namespace Profile {
class Model;
} // namespace Profile
namespace Copilot {
class Windows;
}

namespace Recordings {
class Model;
class RecordingController;
class ToastPresenter;
class ViewModel;
} // namespace Recordings

class AuthorizedViewModel : public QObject
{
    Q_OBJECT
public:
    AuthorizedViewModel(std::shared_ptr<Authorized::Client> api, const Authorized::MurvaneUser &user,
                        QObject *parent = nullptr);
    ~AuthorizedViewModel() override;

    const std::shared_ptr<Authorized::Client> &api() const { return m_api; }
    const Authorized::MurvaneUser &user() const { return m_user; }
    void setUser(const Authorized::MurvaneUser &user);
    DataStoreService &dataStore() const { return *m_dataStore; }
    // A failure of the graph itself to show; none so far: the loads started here report their
    // failures in their own models.
    const std::optional<CommonError> &error() const { return m_error; }

    // The recordings model and the control of its recordings; both live as long as this graph.
    Recordings::Model *recordingModel() const { return m_recordingModel.get(); }
    Recordings::RecordingController *recordingController() const { return m_recordingController.get(); }
    // The paged, windowed list of the user's recordings that the notes list shows.
    Recordings::ViewModel *recordingsViewModel() const { return m_recordingsViewModel.get(); }
    const std::shared_ptr<Recordings::ToastPresenter> &toasts() const { return m_toasts; }
    // The user's teams; lives as long as this graph.
    TeamsViewModel *teamsViewModel() const { return m_teamsViewModel.get(); }
    // The user's folders; lives as long as this graph.
    FoldersViewModelImpl *foldersViewModel() const { return m_foldersViewModel.get(); }
    // The user's summary templates; lives as long as this graph.
    TemplatesViewModel *templatesViewModel() const { return m_templatesViewModel.get(); }
    // The user's recaps: the recaps list and the detail share it; lives as long as this graph.
    RecapViewModel *recapViewModel() const { return m_recapViewModel.get(); }
    // The user's account, banner and connected integrations; lives as long as this graph.
    Profile::Model *profileModel() const { return m_profileModel.get(); }
    // The first-run setup the Home page shows; lives as long as this graph.
    HomeSetupModel *homeSetupModel() const { return m_homeSetupModel.get(); }

    // The live copilot of this user's recordings.
    Copilot::Windows *copilot() const { return m_copilot.get(); }
    // Stops the recording that runs; a short one asks first, in the copilot.
    void requestStopActiveRecording(const QString &placement);

    // The user's calendar schedule (the calendar screens'), made on first use; lives as long as
    // this graph.
    CalendarScheduleViewModel *calendarScheduleViewModel();
    // The global chat every surface shares (chat sheet, ask dock, chat detail); lives as long as this graph.
    GlobalChat::ViewModel *globalChatViewModel() const { return m_globalChatViewModel.get(); }

    void restoreCachedData();
    void refreshStaleData();

Q_SIGNALS:
    void userChanged();

private:
    void handleBecameActive();
    void reloadAfterActivation();

    std::optional<CommonError> m_error;
    // An activation's reload waits for the start's first frame (one at most).
    bool m_reloadAfterFirstFrame = false;
    std::shared_ptr<Authorized::Client> m_api;
    Authorized::MurvaneUser m_user;
    std::shared_ptr<DataStoreService> m_dataStore;
    std::unique_ptr<Recordings::Model> m_recordingModel;
    std::shared_ptr<Recordings::RecordingController> m_recordingController;
    std::shared_ptr<Recordings::ToastPresenter> m_toasts;
    std::unique_ptr<Recordings::ViewModel> m_recordingsViewModel;
    std::unique_ptr<TeamsViewModel> m_teamsViewModel;
    std::unique_ptr<FoldersViewModelImpl> m_foldersViewModel;
    std::unique_ptr<TemplatesViewModel> m_templatesViewModel;
    std::unique_ptr<RecapViewModel> m_recapViewModel;
    std::unique_ptr<Profile::Model> m_profileModel;
    std::unique_ptr<HomeSetupModel> m_homeSetupModel;
    std::unique_ptr<GlobalChat::ViewModel> m_globalChatViewModel;
    QList<AnyCancellable> m_subscriptions;
    std::unique_ptr<Copilot::Windows> m_copilot;
    std::unique_ptr<CalendarScheduleViewModel> m_calendarSchedule;
};

} // namespace murvane
