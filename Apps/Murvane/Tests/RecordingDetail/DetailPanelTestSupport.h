// The recording detail's test fixture: a loopback backend, the real recordings model, the router
// and a player of the test's own.
#pragma once

#include "../Recordings/RecordingsTestSupport.h"
#include "../Support/WindowTestFixture.h"
#include "DetailTestBlocks.h"

#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/RecordingDetail/RecordingDetailLoader.h"
#include "Murvane/RecordingDetail/RecordingDetailPanelView.h"
#include "Murvane/Recordings/RecordingUIModel.h"

#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/AudioPlayback/StreamingAudioPlayer.h"

#include <QNetworkAccessManager>

namespace murvane::test {

using RecordingDetail::RecordingDetailPanelView;

using Status = Authorized::MurvaneRecording::StageStatus;

// Shared set-up for panel tests: the constructor body runs once every member exists, writes the
// base URL first and then builds the model. Panels from makePanel hold raw pointers to the model,
// router and player declared here, so a test must let go of its panel before the fixture is torn
// down.
class RecordingDetailPanelTest : public WindowTest
{
protected:
    RecordingDetailPanelTest()
        : activityScope(activity)
    {
        // The base URL ends in /api/, which is why the routes registered on the server start with
        // /api/ too.
        preferences.setValue(ApiSettings::prodBaseURLKey, server.url(QStringLiteral("/api/")).toString());
        model = std::make_unique<Recordings::Model>(Recordings::Model::Options{.api = &client, .toasts = toasts});
        // The monitor is reached through a shared accessor rather than owned by the fixture, so
        // its state is set again for each test.
        NetworkMonitor::shared().applyReachability(QNetworkInformation::Reachability::Online);
    }

    // The title holds an ampersand and tags, so a view that read it as rich text would show
    // something other than this string.
    Authorized::MurvaneRecording serverRecording(const QString &id = QStringLiteral("r1"))
    {
        Authorized::MurvaneRecording recording
                = makeServerRecording(id, QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC));
        recording.title = QStringLiteral("Weekly planning & <b>review</b>");
        using namespace detailblocks;
        Authorized::MurvaneRecording::Summary summary;
        // Both tasks name topic A in their last argument, so a test that changes the topic's id
        // must change it there as well.
        summary.blocks = {topic(QStringLiteral("A"), QStringLiteral("Roadmap")), text(QStringLiteral("1")),
                          task(QStringLiteral("t1"), QStringLiteral("Send the plan"), QStringLiteral("A")),
                          task(QStringLiteral("t2"), QStringLiteral("Book the room"), QStringLiteral("A"))};
        recording.summary = summary;
        return recording;
    }

    static HttpReply ok(const Authorized::MurvaneRecording &recording)
    {
        return HttpReply::json(200, recordingsEnvelope(recording.encode()));
    }

    // The panel comes back sized but not shown, so a test can register its routes before calling
    // show().
    std::unique_ptr<RecordingDetailPanelView> makePanel(const QString &id = QStringLiteral("r1"))
    {
        auto panel = std::make_unique<RecordingDetailPanelView>(RecordingDetailPanelView::Options{
                .recordingId = id, .recordingsModel = model.get(), .router = &router, .player = &player});
        panel->resize(820, 560);
        return panel;
    }

    // A shown panel of a recording still being processed (its transcript in flight at `percent`),
    // once loaded; none when it did not load.
    std::unique_ptr<RecordingDetailPanelView> shownProcessingPanel(qint64 percent)
    {
        Authorized::MurvaneRecording processing = serverRecording();
        processing.progress = recordingsProgress(Status::completed, Status::inFlight, Status::notStarted, percent);
        // serverRecording always fills in a summary, which would contradict the notStarted stage
        // set above.
        processing.summary.reset();
        server.on("GET", QStringLiteral("/api/recording/r1"), ok(processing));
        auto panel = makePanel();
        panel->show();
        // The recording is looked at only after the loaded state is reached. Callers must check
        // for null before using the panel.
        if (!waitFor([&] { return panel->state() == RecordingDetailPanelView::State::loaded; })
            || !panel->loader()->recording())
            return nullptr;
        return panel;
    }

    // Lets the failed answer arrive and schedule its retry, then moves the clock to it.
    int requestsTo(const QByteArray &method, const QString &path) const
    {
        // Method and path must both match exactly, and the result covers everything the server
        // lists so far.
        int count = 0;
        for (const HttpRequest &request : server.requests()) {
            if (request.method == method && request.path == path)
                ++count;
        }
        return count;
    }

    HttpServer server;
    FakeSystemActivity activity;
    // Must stay below activity: members are built in declaration order and this one takes activity
    // in its constructor.
    ScopedSystemActivity activityScope;
    std::shared_ptr<RecordingToastPresenter> toasts = std::make_shared<RecordingToastPresenter>();
    Authorized::Client client{{{QStringLiteral("a"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               {QStringLiteral("r"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)},
                               Authorized::MurvaneUser::mockUser()},
                              nullptr};
    // Declared after client, so it is destroyed first and its pointer to the client never dangles.
    std::unique_ptr<Recordings::Model> model;
    Router router;
    MurvanePlayerAsync player;
};

} // namespace murvane::test
