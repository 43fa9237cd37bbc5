// Connects the guided walkthrough to the main window: each time the signed-in screen shows it sets
// up the window's manager (analytics, blocks, when it may interrupt, its callbacks), navigates the
// router to the screen a block needs, starts a block once its screen is shown, follows the teams
// block step by step, and evaluates the triggers again when the welcome card is dismissed and when
// the start-up grace period has passed.
#pragma once

#include "MurvaneNavigation/Router.h"
#include "MurvaneOnboarding/WalkthroughManager.h"

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace murvane {

class MainWindowWalkthrough : public QObject
{
    Q_OBJECT

public:
    // What the first-recording block may pick from, in the list's order.
    struct RecordingCandidate
    {
        QString id;
        bool ready = false; // done, with a summary
        int topics = 0;
        int tasks = 0;
    };
    struct UpcomingEvent
    {
        QString eventIdentifier;
        QDateTime start;
        QDateTime end;
    };

    // What the set-up reads from the signed-in user's models. Unset: the blocks read as none, and
    // the team, the recordings and the events are the signed-in user's (signedIn...() below).
    struct Sources
    {
        std::function<QList<WalkthroughBlock>(bool hasTeam)> blocks;
        std::function<bool()> hasTeam;
        std::function<QList<RecordingCandidate>()> recordings;
        std::function<QList<UpcomingEvent>()> events;
        std::function<void()> startDraftTemplate;
    };

    explicit MainWindowWalkthrough(Router &router, QObject *parent = nullptr);
    ~MainWindowWalkthrough() override;

    WalkthroughManager &manager() { return m_manager; }
    Sources sources;

    // Runs each time the signed-in screen is shown.
    void setUp();
    void navigateToBlock(WalkthroughBlockId block);

    static std::optional<QString> chooseRecording(const QList<RecordingCandidate> &recordings);
    static std::optional<UpcomingEvent> chooseEvent(const QList<UpcomingEvent> &events, const QDateTime &now);
    // The signed-in user's previews, as candidates (the list's own order).
    static QList<RecordingCandidate> signedInRecordings();
    // Whether the signed-in user belongs to a team; false when signed out.
    static bool signedInHasTeam();
    // The events of the signed-in user's calendar schedule; none when signed out.
    static QList<UpcomingEvent> signedInEvents();

private:
    void followRouter();
    void stepChanged();
    QList<RecordingCandidate> recordings() const;
    bool hasTeam() const;
    QList<UpcomingEvent> events() const;

    Router &m_router;
    WalkthroughManager m_manager;
    std::optional<NotificationCenter::Observation> m_welcomeObserver;
    bool m_followingRouter = false;
};

} // namespace murvane
