// The Storage page.
#include "Murvane/Settings/SettingsStoragePage.h"

#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Recordings/LocalFolderCopy.h"
#include "Murvane/Recordings/RecordingsValues.h"
#include "Murvane/Settings/AccountFieldSync.h"
#include "Murvane/AppServices/RecordingPreferences.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRows.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneDataStore/DataStoreContainer.h"
#include "MurvaneDataStore/DataStoreService.h"
#include "MurvaneExtensions/Task+Detached.h"
#include "MurvaneExtensions/UrlAdditions.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneRecording/UploadRecords.h"
#include "MurvaneUI/Controls/Alert.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace murvane::Settings {

namespace StoragePageParts {

// Builds the Storage page and carries out its actions: saving recordings locally, choosing and
// opening their folder, deleting local audio, setting how long the server keeps audio, and
// clearing the cache. Slow folder measurements run on workers and put their texts into RootState,
// whose changed signal makes the page's refresh closure copy them into the rows. Choices go to the
// stored preferences, the view model or the account, and the same closure reads them back. Work
// that ends later holds guarded pointers, because the page and its state can go while it runs.
void track(const char *info, Version introducedIn, std::optional<analytics::UserAction> action,
           std::optional<analytics::AppConfig> config, std::optional<QString> metadata)
{
    analytics::AppConfiguration input{.meta = analytics::Meta{QString::fromLatin1(info), introducedIn}};
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::recording;
    input.action = action;
    input.appConfig = config;
    input.metadata = std::move(metadata);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appConfiguration(input));
}

// Empty when the system names no documents folder. openLocalRecordingsFolder() has already turned
// away an empty path when it compares with this, so an empty result cannot match.
QString defaultFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QString() : QDir(documents).filePath(QStringLiteral("Murvane Recordings"));
}

// Runs `work` on a worker and hands its answer to `done` on the main thread while `context` lives.
template<typename T>
void offMainThread(QObject *context, std::function<T()> work, std::function<void(T)> done)
{
    // As a child of the context, the watcher goes when the context goes, and `done` is then not
    // called. The work itself is not stopped, so it must not depend on the context being alive.
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, done = std::move(done)] {
        done(watcher->result());
        watcher->deleteLater();
    });
    // Started after the signal is connected, so that work which ends at once is still reported.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// Gives the general description when nobody is signed in, as there is no store to measure, and the
// size of that user's store otherwise. The measuring happens on the calling thread.
QString cacheSizeText(Profile::Model *profile)
{
    if (!profile || profile->user().id.isEmpty())
        return localizedKey("settings.cache.clear.description");
    return localizedKey("settings.cache.size").arg(Url::formattedByteCount(DataStoreContainer::storeSize(profile->user().id)));
}

// The guarded pointers are taken by value, since the coroutine goes on after the click handler
// that started it has returned. The store is a plain pointer and has to live until clearAll() is
// done.
QCoro::Task<void> clearCache(QPointer<RootState> state, QPointer<Profile::Model> profile, DataStoreService *store)
{
    co_await store->clearAll();
    // The calculating text stays a moment, so the clear is seen.
    Scheduler::shared().schedule(1.0, [state, profile] {
        if (!state)
            return;
        // Measured again after the clearing, so the row shows what is really left. A profile that
        // has gone meanwhile gives the general description.
        state->cacheSizeDescription = cacheSizeText(profile);
        Q_EMIT state->changed();
        ApplicationManager::shared().showToast(Toast::Style::success, localizedKey("settings.cache.cleared"));
    });
}

} // namespace StoragePageParts

using namespace StoragePageParts;

namespace StoragePage {

std::optional<QString> localRecordingsFolder()
{
    return LocalFolderCopy::resolveLocalRecordingsFolder();
}

// Shortens a path for a row: the home folder becomes "~", and a result of five or more pieces
// keeps its first and last. With the home /home/me, /home/me/Documents/Talks gives
// ~/Documents/Talks, while /home/me/a/b/c/d gives ~/…/d.
QString displayPath(const QString &path, const QString &home)
{
    QString abbreviated = path;
    // The slash after the home path keeps neighbours apart: with the home /home/me, the folder
    // /home/melody/x is not shortened.
    if (!home.isEmpty() && (path == home || path.startsWith(home + u'/')))
        abbreviated = u'~' + path.mid(home.size());
    // Empty pieces are skipped, so leading or doubled slashes do not count towards the five.
    const QStringList pieces = abbreviated.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() < 5)
        return abbreviated;
    return pieces.first() + QStringLiteral("/\u2026/") + QFileInfo(path).fileName();
}

QString localRecordingsFolderDisplayPath()
{
    return displayPath(localRecordingsFolder().value_or(QString()), QDir::homePath());
}

// The path is stored before the notification is posted, so an observer that reads the folder in
// answer gets the new one.
void chooseLocalRecordingsFolder(const QString &path)
{
    RecordingPreferences::localRecordingsFolderPath().setValue(path);
    NotificationCenter::defaultCenter().post(RecordingPreferences::saveFolderPreferencesChanged);
}

// Opens the recordings folder in the desktop's file manager, or through `open` when the caller
// gives one. No folder set and a folder that is not there both count as missing; failed means that
// the folder exists but could not be opened.
OpenOutcome openLocalRecordingsFolder(const std::function<bool(const QUrl &)> &open)
{
    const std::optional<QString> folder = localRecordingsFolder();
    if (!folder || folder->isEmpty())
        return OpenOutcome::missing;
    // Used for the first look alone. QFileInfo remembers what it found, so the check after
    // mkpath() needs a fresh one to notice the new folder.
    const QFileInfo info(*folder);
    if (!info.exists() && *folder == defaultFolder())
        QDir().mkpath(*folder);
    // A chosen folder that is gone stays gone: creating it would fill the mount point of a drive
    // that is not there.
    if (!QFileInfo(*folder).isDir())
        return OpenOutcome::missing;
    const QUrl url = QUrl::fromLocalFile(*folder);
    const bool opened = open ? open(url) : Workspace::shared().openUrl(url);
    return opened ? OpenOutcome::opened : OpenOutcome::failed;
}

// Adds up the files in the folder and all folders below it, which can take long, so storagePage()
// runs it on a worker. A folder that is not set or not there gives the "unknown" text instead of a
// size of zero.
QString recordingsFolderSizeText()
{
    const std::optional<QString> folder = localRecordingsFolder();
    if (!folder || !QFileInfo(*folder).isDir())
        return localizedKey("settings.recording.folder_size_unknown");
    qint64 total = 0;
    // Symbolic links to files are left out, so a file that lies elsewhere does not add to the
    // size. Two files of 3000 and 5000 bytes make 8000.
    QDirIterator it(*folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return localizedKey("settings.recording.folder_size").arg(Url::formattedByteCount(total));
}

QString localAudioSizeText()
{
    return localizedKey("settings.recording.clear_local_audio.size")
            .arg(Url::formattedByteCount(RecordingDirectories::localAudioStorageBytes()));
}

// Collects the local audio that must survive a clearing because something still needs it:
// interrupted sessions, uploads that are waiting, and recordings whose creation is waiting. Each
// is noted by the ids it has and by its file path, as a waiting creation has a session id but no
// recording id here.
RecordingDirectories::KeptLocalAudio keptLocalAudio()
{
    RecordingDirectories::KeptLocalAudio kept;
    for (const Recordings::InterruptedSessionMarker &marker : Recordings::loadInterruptedSessionMarkers()) {
        kept.recordingIds.insert(marker.recordingId);
        // A marker may lack a session; its recording id and path are noted all the same.
        if (marker.sessionId)
            kept.sessionIds.insert(*marker.sessionId);
        if (!marker.fullAudioPath.isEmpty())
            kept.files.insert(marker.fullAudioPath);
    }
    for (const PendingMediaUpload &upload : PendingMediaUploadStore(PreferencesStore::standard()).records()) {
        kept.recordingIds.insert(upload.recordingId);
        if (!upload.audioFilePath.isEmpty())
            kept.files.insert(upload.audioFilePath);
    }
    for (const PendingRecordingCreate &create : PendingRecordingCreateStore(PreferencesStore::standard()).records()) {
        kept.sessionIds.insert(create.sessionId);
        if (!create.audioFilePath.isEmpty())
            kept.files.insert(create.audioFilePath);
    }
    // Markers and uploads add their recording id without a check, so an empty one may have got in.
    // It is taken out so that audio without an id does not count as kept.
    kept.recordingIds.remove(QString());
    return kept;
}

// Deletes the local audio that nothing needs, unless a recording is running, since that
// recording's own file would be at risk. The `recording` hook replaces the application's answer
// when it is given.
void clearLocalAudio(RootState &state, const std::function<bool()> &recording)
{
    // hasShared() is asked first, so this check does not reach for a shared view model that has
    // not been set up; with none there, no recording counts as running.
    const bool running = recording ? recording()
                                   : GlobalViewModel::hasShared() && GlobalViewModel::shared().isRecordingInProgress();
    if (running) {
        ApplicationManager::shared().showToast(Toast::Style::success, localizedKey("settings.recording.clear_local_audio.busy"));
        return;
    }
    QPointer<RootState> guard(&state);
    offMainThread<std::pair<qint64, QString>>(
            &state,
            [] {
                // The kept audio is passed as a function, so the list is put together on the
                // worker during the deletion and not at the moment of the click.
                const qint64 freed = RecordingDirectories::deleteLocalAudioFiles([] { return keptLocalAudio(); });
                // The remaining size is measured in the same job, right after the deletion, so the
                // freed amount in the toast and the new size in the row belong together.
                return std::pair(freed, localAudioSizeText());
            },
            [guard](std::pair<qint64, QString> result) {
                if (!guard)
                    return;
                guard->localAudioSize = result.second;
                Q_EMIT guard->changed();
                ApplicationManager::shared().showToast(
                        Toast::Style::success,
                        localizedKey("settings.recording.clear_local_audio.done").arg(Url::formattedByteCount(result.first)));
                // Recorded when the deletion is over, so neither a refused attempt nor a cancelled
                // confirmation counts as one.
                track("Clear Local Audio", Version(3, 1, 0), analytics::UserAction::delete_, std::nullopt,
                      QStringLiteral("clear_local_audio"));
            });
}

} // namespace StoragePage

namespace StoragePageParts {

using namespace StoragePage;

// Asks before clearLocalAudio() runs. The state is looked at when the button is pressed, because
// it may have gone while the alert was open.
void confirmClearLocalAudio(QPointer<RootState> state)
{
    auto alert = std::make_shared<Alert>(Alert::Options{
            .title = localizedKey("settings.recording.clear_local_audio.confirm_title"),
            .message = localizedKey("settings.recording.clear_local_audio.confirm_message"),
            .primaryAction = Alert::Action::destructive(localizedKey("settings.recording.clear_local_audio.confirm_button"),
                                                        KeyCombination::returnKey(),
                                                        [state] {
                                                            if (state)
                                                                clearLocalAudio(*state);
                                                        }),
            .dismissAction = Alert::Action::cancel(localizedKey("app.action.cancel"), {})});
    // Presented on the next turn, after the click that asked for it has been handled. The closure
    // shares ownership of the alert and so keeps it alive until then.
    Scheduler::shared().schedule(0, [alert] { ApplicationManager::shared().presentAlert(alert); });
}

// Builds a row in the page's common style. The action may be empty: the folder row passes none and
// connects to clicked by itself.
SettingButton *button(const QString &title, const std::optional<QString> &description, bool chevron,
                      std::function<void()> action, const char *name)
{
    auto *row = new SettingButton({.title = title,
                                   .description = description,
                                   .trailingIcon = chevron ? std::optional(QStringLiteral("chevron.right")) : std::nullopt,
                                   .titleColor = paletteColor(ColorToken::text),
                                   .action = std::move(action)});
    row->setObjectName(QString::fromLatin1(name));
    return row;
}

// The current folder is part of the title, so the text is out of date as soon as the folder
// changes; refresh in storagePage() sets it again.
QString folderTitle()
{
    return localizedKey("template.field.folder") + QStringLiteral(":  ") + localRecordingsFolderDisplayPath();
}

// No value means that the measurement has not come back yet, and the row says so.
QString sizeOr(const std::optional<QString> &size)
{
    return size.value_or(localizedKey("settings.recording.folder_size_calculating"));
}

} // namespace StoragePageParts

// Builds the rows once and then keeps them current through the refresh closure near the end. The
// page itself holds no values: they come from the view model, the root's state, the profile and
// the stored preferences.
QWidget *storagePage(RootView &root)
{
    QWidget *page = pageColumn();
    page->setObjectName(QStringLiteral("settingsStoragePage"));
    // The cast is not checked at run time, so pageColumn() has to go on returning a widget with a
    // vertical box layout.
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    layout->setSpacing(16);
    ViewModel &model = root.viewModel();
    QPointer<ViewModel> guard(&model);
    QPointer<RootState> state(&root.state());
    QPointer<Profile::Model> profile(root.profileModel());

    // Local files.
    auto *local = new Section(localizedKey("settings.storage.local_files"));
    auto *saveLocally = new SettingToggle(localizedKey("settings.recordling.local.toggle"), localizedKey("settings.recordling.local.subtitle"),
                                          model.saveMeetingsLocallyCheckBoxState, [guard](CheckboxState value) {
                                              // The preference is written first and does not
                                              // depend on the view model, which is updated after
                                              // it if it still exists.
                                              RecordingPreferences::saveMeetingsLocally().setValue(value == CheckboxState::on);
                                              track("Toggle Save Locally", Version(3, 0, 0), switchAction(value), std::nullopt,
                                                    QStringLiteral("save_locally"));
                                              if (guard)
                                                  guard->set(&ViewModel::saveMeetingsLocallyCheckBoxState, value,
                                                             ViewModel::Property::saveMeetingsLocallyCheckBoxState);
                                          });
    saveLocally->setObjectName(QStringLiteral("settingsSaveLocally"));
    local->addRow(saveLocally);
    SettingButton *folder = button(folderTitle(), localizedKey("settings.recordling.local.info.subtitle"), true, {}, "settingsFolder");
    // The row's title contains the path and changes with it. The search anchor uses the fixed
    // label instead, so a jump from the search finds the row whatever folder is chosen.
    folder->setSearchAnchorTitle(localizedKey("template.field.folder"));
    QObject::connect(folder, &QAbstractButton::clicked, folder, [] {
        const QString chosen = QFileDialog::getExistingDirectory(nullptr, QString(), localRecordingsFolder().value_or(QDir::homePath()),
                                                                 QFileDialog::ShowDirsOnly);
        // A cancelled dialog returns an empty path; the chosen folder then stays as it was.
        if (!chosen.isEmpty())
            chooseLocalRecordingsFolder(chosen);
    });
    local->addRow(folder);
    // This is the order in the picker. A new format has to be added here and in the switch below,
    // or it is not offered or has no name.
    const QList<LocalRecordingNameFormat> formats{LocalRecordingNameFormat::dateTime, LocalRecordingNameFormat::dateTimeTitle,
                                                  LocalRecordingNameFormat::legacy};
    QVariantList formatItems;
    // The picker works with QVariant values, so formats travel as integers and are turned back
    // into the enum in its callbacks.
    for (LocalRecordingNameFormat format : formats)
        formatItems.append(int(format));
    auto *nameFormat = new SettingPicker(
            localizedKey("settings.recording.local_name.title"), localizedKey("settings.recording.local_name.description"),
            int(RecordingPreferences::localRecordingNameFormat()), formatItems,
            [](const QVariant &value) {
                switch (LocalRecordingNameFormat(value.toInt())) {
                case LocalRecordingNameFormat::dateTime: return localizedKey("settings.recording.local_name.date_time");
                case LocalRecordingNameFormat::dateTimeTitle: return localizedKey("settings.recording.local_name.date_time_title");
                case LocalRecordingNameFormat::legacy: return localizedKey("settings.recording.local_name.legacy");
                }
                return QString();
            },
            [](const QVariant &value) { RecordingPreferences::setLocalRecordingNameFormat(LocalRecordingNameFormat(value.toInt())); });
    nameFormat->setObjectName(QStringLiteral("settingsNameFormat"));
    local->addRow(nameFormat);
    SettingButton *showFolder = button(localizedKey("settings.recording.show_folder"),
                                       sizeOr(state->recordingsFolderSize), true, [] {
                                           // Missing and failed lead to the same message, which
                                           // names the folder so that the user can see where the
                                           // application looked.
                                           if (openLocalRecordingsFolder() != OpenOutcome::opened) {
                                               ApplicationManager::shared().showToast(
                                                       Toast::Style::failure, localizedKey("settings.recording.folder_missing"),
                                                       localizedKey("settings.recording.folder_missing.message")
                                                               .arg(localRecordingsFolder().value_or(QString())));
                                           }
                                       }, "settingsShowFolder");
    local->addRow(showFolder);
    SettingButton *clear = button(localizedKey("settings.recording.clear_local_audio"), sizeOr(state->localAudioSize), true,
                                  [state] { confirmClearLocalAudio(state); }, "settingsClearLocalAudio");
    local->addRow(clear);
    layout->addWidget(local);

    // The server's copy.
    auto *cloud = new Section(localizedKey("settings.storage.cloud"));
    QVariantList retentions;
    // Runs through the enum by number, so the values between `local` and `ninetyDays` must have no
    // gaps. An option placed outside these two would not be offered.
    for (int i = int(Authorized::AudioRetention::local); i <= int(Authorized::AudioRetention::ninetyDays); ++i)
        retentions.append(i);
    // The view model's value comes first, then the account's, then seven days. A fresh choice is
    // therefore shown before the account confirms it, and a page without a model or profile still
    // has a valid selection.
    const auto shownRetention = [guard, profile] {
        std::optional<Authorized::AudioRetention> value = guard ? guard->audioDataRetention : std::nullopt;
        if (!value && profile)
            value = profile->user().settings.audioRecordingRetention;
        return int(value.value_or(Authorized::AudioRetention::sevenDays));
    };
    auto *retention = new SettingPicker(
            localizedKey("settings.privacy.audio_retention.title"), localizedKey("settings.privacy.audio_retention.subtitle"),
            shownRetention(), retentions,
            [](const QVariant &value) -> QString {
                const auto retention = Authorized::AudioRetention(value.toInt());
                return Authorized::emoji(retention) + u' ' + Authorized::description(retention);
            },
            [guard, profile](const QVariant &value) {
                const auto chosen = Authorized::AudioRetention(value.toInt());
                if (!guard)
                    return;
                // The choice is put into the view model before the request is sent, so the picker
                // shows it at once; the callback below puts the account's value back when the
                // server refuses.
                guard->set(&ViewModel::audioDataRetention, std::optional(chosen), ViewModel::Property::audioDataRetention);
                if (AccountFieldSync *sync = AccountFieldSync::of(profile)) {
                    Authorized::UpdateProfileRequest request;
                    request.audioRecordingRetention = chosen;
                    // Refused: the account's value again, never "Local Only" shown while the server keeps audio.
                    sync->send(QStringLiteral("audioRecordingRetention"), request, [guard](const Authorized::MurvaneUser &account) {
                        if (guard)
                            guard->set(&ViewModel::audioDataRetention, std::optional(account.settings.audioRecordingRetention),
                                       ViewModel::Property::audioDataRetention);
                    });
                }
                // Recorded for the choice itself, without waiting for the server's answer.
                track("Change Audio Retention", Version(3, 0, 0), std::nullopt, analytics::AppConfig::audio_retention,
                      murvane::rawValue(chosen));
            });
    retention->setObjectName(QStringLiteral("settingsAudioRetention"));
    cloud->addRow(retention);
    layout->addWidget(cloud);

    // The cache.
    auto *cache = new Section(localizedKey("settings.storage.cache"));
    SettingButton *cacheRow = button(localizedKey("settings.cache.clear"),
                                     state->cacheSizeDescription.value_or(localizedKey("settings.cache.size_calculating")), false,
                                     [state, profile] {
                                         if (!state || !GlobalViewModel::hasShared())
                                             return;
                                         // The store belongs to the signed-in part of the
                                         // application. Without it there is nothing to clear, and
                                         // the row keeps its text.
                                         AuthorizedViewModel *graph = GlobalViewModel::shared().authorizedViewModel();
                                         if (!graph)
                                             return;
                                         // Set before the clearing starts and announced at once,
                                         // so the row shows that something is happening until
                                         // clearCache() writes the new size.
                                         state->cacheSizeDescription = localizedKey("settings.cache.size_calculating");
                                         Q_EMIT state->changed();
                                         DataStoreService *store = &graph->dataStore();
                                         // Nothing waits for the task; it reports its end through
                                         // the state and a toast.
                                         runDetached(clearCache(state, profile, store));
                                     }, "settingsClearCache");
    cache->addRow(cacheRow);
    layout->addWidget(cache);
    layout->addStretch(1);

    // The sizes, measured each time the page is shown; they land in the root's state.
    offMainThread<QString>(state, [] { return recordingsFolderSizeText(); }, [state](QString text) {
        if (state) {
            state->recordingsFolderSize = text;
            Q_EMIT state->changed();
        }
    });
    offMainThread<QString>(state, [] { return localAudioSizeText(); }, [state](QString text) {
        if (state) {
            state->localAudioSize = text;
            Q_EMIT state->changed();
        }
    });
    // Measured directly, without a worker, and not announced: the rows are filled by the call of
    // refresh() below. The two worker results arrive later and have to emit changed() themselves.
    if (state) {
        state->cacheSizeDescription = cacheSizeText(profile);
    }

    // Copies the current values into the rows. The rows are held as plain pointers, which works
    // because they belong to the page and the connections below end with the page.
    auto refresh = [guard, state, saveLocally, folder, nameFormat, showFolder, clear, cacheRow, retention, shownRetention] {
        if (!guard || !state)
            return;
        saveLocally->setState(guard->saveMeetingsLocallyCheckBoxState);
        // The folder and the name format matter just while recordings are saved locally, so they
        // are hidden otherwise. The rows for opening the folder and clearing audio stay, as
        // earlier files may still be there.
        const bool on = guard->saveMeetingsLocallyCheckBoxState == CheckboxState::on;
        folder->setVisible(on);
        nameFormat->setVisible(on);
        folder->setTitle(folderTitle());
        showFolder->setDescription(sizeOr(state->recordingsFolderSize));
        clear->setDescription(sizeOr(state->localAudioSize));
        cacheRow->setDescription(state->cacheSizeDescription.value_or(localizedKey("settings.cache.size_calculating")));
        retention->dropdown()->setSelection(shownRetention());
    };
    // Called once by hand, since the signals below bring later changes but not the values the page
    // starts with.
    refresh();
    QObject::connect(&model, &ViewModel::changed, page, refresh);
    QObject::connect(&root.state(), &RootState::changed, page, refresh);
    // Stands for the page's lifetime towards the notification centre: as a child of the page it is
    // destroyed with it, and that ends the observation.
    auto *holder = new QObject(page);
    // A new folder is a stored preference and not a property of the view model. The handler flips
    // a flag, whatever its value, so that each notification becomes a change in the model and
    // refresh() can read the folder's title again.
    auto observation = std::make_shared<NotificationCenter::Observation>(NotificationCenter::defaultCenter().addObserver(
            RecordingPreferences::saveFolderPreferencesChanged, nullptr, holder, [guard](const Notification &) {
                if (guard)
                    guard->set(&ViewModel::updateScreenRecordingBannerVisibility, !guard->updateScreenRecordingBannerVisibility,
                               ViewModel::Property::updateScreenRecordingBannerVisibility);
            }));
    // The closure shares ownership of the observation, which keeps it available for remove() after
    // this function has returned.
    QObject::connect(holder, &QObject::destroyed, [observation] { observation->remove(); });
    return page;
}

} // namespace murvane::Settings
