// The application's root objects over a loopback backend, a fake clock and a manual scheduler.
#pragma once

#include "Murvane/Main/AppDelegate.h"
#include "Murvane/AppServices/AppUpdater.h"
#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/AuthorizedViewModel.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/SessionManager.h"
#include "Murvane/Recordings/RecordingsModel.h"

#include "MurvaneAPI/API.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Fakes/FakeClock.h"
#include "MurvanePlatform/Fakes/ManualScheduler.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneRecording/RecordChimePlayer.h"
#include "MurvaneTestSupport/HttpServer.h"
#include "MurvaneTestSupport/LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThreadPool>
#include <QWidget>

#include <future>

#include <gtest/gtest.h>

namespace murvane::test {

inline QByteArray sampleUserJson(const QString &name = QStringLiteral("Sam Sample"))
{
    Authorized::MurvaneUser user;
    user.id = QStringLiteral("u1");
    user.name = name;
    user.email = QStringLiteral("sam@example.com");
    user.joined = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), user.encode()}}).toJson(QJsonDocument::Compact);
}

class AppFixture : public ::testing::Test
{
protected:
    AppFixture()
        : scheduler(&clock), scopedClock(clock), scopedScheduler(scheduler), scopedPreferences(preferences)
    {
        preferences.setValue(ApiSettings::stagingEnvironmentKey, QStringLiteral("local"));
        preferences.setValue(ApiSettings::localBaseURLKey, backend.url(QStringLiteral("/api/")).toString());
        SessionManager::setShared(session.get());
        ApplicationManager::setShared(manager.get());
        model = std::make_unique<GlobalViewModel>(*session);
        GlobalViewModel::setShared(model.get());
        delegate = std::make_unique<AppDelegate>();
        delegate->updater = &offlineUpdater;
        // A quit's confirmation is answered "quit" unless a test answers it itself.
        manager->runQuitAlert = [](QMessageBox &alert) {
            alert.findChild<QPushButton *>(QStringLiteral("quitConfirmQuit"))->click();
        };
    }
    ~AppFixture() override
    {
        delegate.reset();
        GlobalViewModel::setShared(nullptr);
        model.reset();
        ApplicationManager::setShared(nullptr);
        SessionManager::setShared(nullptr);
        // A chime still playing on its queue, or the reminder's sound on the shared pool, reads the
        // clock as it ends: it ends before this fixture's clock goes (a sound lasts a second or
        // two; the wait gives up only at the suite's hang guard).
        drainChimeQueue();
        QThreadPool::globalInstance()->waitForDone(240'000);
    }

    // Whatever the record chime's queue was given has run once a silent player's preparation
    // completes.
    static void drainChimeQueue()
    {
        std::promise<void> done;
        const std::shared_ptr<RecordChimePlayer> probe = RecordChimePlayer::create(std::nullopt);
        probe->prepare([&] { done.set_value(); });
        done.get_future().wait();
    }

    // A main window as tall as the application's.
    void showMainWindow()
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 720);
        window->show();
        manager->setMainWindow(window.get());
    }

    QStringList toastTitles() const
    {
        QStringList titles;
        if (window) {
            for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("toastTitle")))
                titles << label->text();
        }
        return titles;
    }

    UserCredentials credentials(double accessSecondsLeft, double refreshSecondsLeft = 90 * 86400.0)
    {
        UserCredentials c;
        c.accessToken = {QStringLiteral("access-1"), clock.now().addMSecs(qint64(accessSecondsLeft * 1000))};
        c.refreshToken = {QStringLiteral("refresh-1"), clock.now().addMSecs(qint64(refreshSecondsLeft * 1000))};
        c.user.id = QStringLiteral("u1");
        c.user.name = QStringLiteral("Sam Sample");
        c.user.email = QStringLiteral("sam@example.com");
        c.user.joined = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        return c;
    }

    // A user signed in (the lists load from the loopback backend).
    void signIn()
    {
        const UserCredentials signedIn = credentials(3600);
        model->sessionDidAuthorize(signedIn, std::make_shared<Authorized::Client>(signedIn, nullptr));
        ASSERT_TRUE(model->authorizedViewModel());
    }
    qsizetype recordingSessionCount() const
    {
        AuthorizedViewModel *graph = model->authorizedViewModel();
        return graph ? graph->recordingModel()->recordingSessions().size() : 0;
    }

    LogCapture log;
    FakeClock clock;
    ManualScheduler scheduler;
    ScopedClock scopedClock;
    ScopedScheduler scopedScheduler;
    MemoryPreferencesStore preferences;
    ScopedPreferences scopedPreferences;
    HttpServer backend;
    std::unique_ptr<SessionManager> session = std::make_unique<SessionManager>();
    std::unique_ptr<ApplicationManager> manager = std::make_unique<ApplicationManager>();
    std::unique_ptr<GlobalViewModel> model;
    // No update address: the launch's update check fails at once and asks nothing.
    AppUpdater offlineUpdater{AppUpdater::Options{}};
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QWidget> window;
};

} // namespace murvane::test
