// Races of our own code on Qt's value types, through Qt's event loop (our call run by it, our
// object released by it), in the callbacks the system's libraries run (GLib's main loop, a
// PulseAudio main loop's thread, libdbus releasing what we attached) and in memory of ours one of
// them writes (PulseAudio formatting into our text), one per run, for
// check-tsan-probe: each must still be reported with tests/sanitizers/tsan.supp in force. An entry
// of that file that matched a frame of ours (Qt's inline code compiled into our objects, or a
// function of Qt, GLib, PulseAudio or libdbus our code runs under) would hide them.
//
// Each race is real: one thread writes while the other reads, with nothing between them but a
// relaxed flag, which orders nothing.
#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <dbus/dbus.h>
#include <glib.h>
#include <pulse/channelmap.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

std::atomic<bool> written{false};
// Set by the side that wrote second, where the first must not go on until it has (relaxed too).
std::atomic<bool> raced{false};

void awaitWrite()
{
    while (!written.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

// A QString assigned on a worker (Qt's inline move assignment) and copied on the main thread.
[[gnu::noinline]] void raceOnAString()
{
    QString shared = QStringLiteral("before");
    std::thread worker([&shared] {
        shared = QString::number(42);
        written.store(true, std::memory_order_relaxed);
    });
    awaitWrite();
    const QString copy = shared;
    std::printf("copied %d characters\n", int(copy.size()));
    worker.join();
}

// A counter written by a worker and by a call the main thread's event loop runs (a queued call,
// delivered by Qt's posted-event dispatch).
[[gnu::noinline]] int raceInAQueuedCall(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int counter = 0;
    std::thread worker([&counter] {
        counter = 1;
        written.store(true, std::memory_order_relaxed);
    });
    QMetaObject::invokeMethod(
            &app,
            [&counter, &app] {
                awaitWrite();
                counter = 2;
                app.quit();
            },
            Qt::QueuedConnection);
    const int status = app.exec();
    worker.join();
    std::printf("counter %d\n", counter);
    return status;
}

// What a queued call holds, released by Qt as it deletes the call's event after running it: its
// destructor (ours) writes the counter a worker writes too.
struct WritesAsItGoes
{
    int *counter;
    ~WritesAsItGoes()
    {
        awaitWrite();
        *counter = 3;
    }
};

[[gnu::noinline]] int raceInAReleasedCapture(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int counter = 0;
    auto held = std::make_shared<WritesAsItGoes>(&counter);
    std::thread worker([&counter] {
        counter = 1;
        written.store(true, std::memory_order_relaxed);
    });
    QMetaObject::invokeMethod(
            &app, [held = std::move(held), &app] { app.quit(); }, Qt::QueuedConnection);
    const int status = app.exec();
    worker.join();
    std::printf("counter %d\n", counter);
    return status;
}

// A counter written by a worker and by a callback GLib's main loop runs on the main thread (its
// dispatch, with no Qt between).
[[gnu::noinline]] int raceInAGLibCallback()
{
    int counter = 0;
    GMainLoop *loop = g_main_loop_new(nullptr, false);
    struct Call
    {
        int *counter;
        GMainLoop *loop;
    } call{&counter, loop};
    std::thread worker([&counter] {
        counter = 1;
        written.store(true, std::memory_order_relaxed);
    });
    g_idle_add(
            [](gpointer data) -> gboolean {
                auto *call = static_cast<Call *>(data);
                awaitWrite();
                *call->counter = 2;
                g_main_loop_quit(call->loop);
                return G_SOURCE_REMOVE;
            },
            &call);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    worker.join();
    std::printf("counter %d\n", counter);
    return 0;
}

// A counter written by the main thread and by a callback run on a PulseAudio main loop's own thread
// (a deferred event: no sound server needed).
[[gnu::noinline]] int raceInAPulseAudioCallback()
{
    int counter = 0;
    pa_threaded_mainloop *mainloop = pa_threaded_mainloop_new();
    pa_mainloop_api *api = pa_threaded_mainloop_get_api(mainloop);
    api->defer_new(
            api,
            [](pa_mainloop_api *api, pa_defer_event *event, void *data) {
                api->defer_enable(event, 0);
                awaitWrite();
                *static_cast<int *>(data) = 2;
                raced.store(true, std::memory_order_relaxed);
            },
            &counter);
    if (pa_threaded_mainloop_start(mainloop) < 0) {
        std::fprintf(stderr, "the PulseAudio main loop did not start\n");
        return 1;
    }
    counter = 1;
    written.store(true, std::memory_order_relaxed);
    // A stop asked for before the loop ran its first iteration would end it without the callback.
    while (!raced.load(std::memory_order_relaxed))
        std::this_thread::yield();
    // Stopping joins the loop's thread: the counter is read after the race.
    pa_threaded_mainloop_stop(mainloop);
    pa_threaded_mainloop_free(mainloop);
    std::printf("counter %d\n", counter);
    return 0;
}

// A text of ours that PulseAudio writes (its common library formats into it) while a worker
// writes it too: handing PulseAudio memory another thread still uses.
[[gnu::noinline]] int raceInAPulseAudioCopy()
{
    char text[PA_CHANNEL_MAP_SNPRINT_MAX] = {};
    std::thread worker([&text] {
        text[0] = 'x';
        written.store(true, std::memory_order_relaxed);
    });
    awaitWrite();
    pa_channel_map stereo;
    pa_channel_map_init_stereo(&stereo);
    pa_channel_map_snprint(text, sizeof text, &stereo);
    worker.join();
    std::printf("channels %s\n", text);
    return 0;
}

// What we attach to a libdbus message, released by libdbus (our free function, run as the message
// goes) while a worker writes the counter that release writes too.
[[gnu::noinline]] int raceInALibDBusRelease()
{
    int counter = 0;
    dbus_int32_t slot = -1;
    if (!dbus_message_allocate_data_slot(&slot)) {
        std::fprintf(stderr, "no libdbus data slot\n");
        return 1;
    }
    DBusMessage *message = dbus_message_new_signal("/probe", "org.example.Probe", "Raced");
    dbus_message_set_data(message, slot, &counter, [](void *data) {
        awaitWrite();
        *static_cast<int *>(data) = 2;
    });
    std::thread worker([&counter] {
        counter = 1;
        written.store(true, std::memory_order_relaxed);
    });
    dbus_message_unref(message);
    worker.join();
    dbus_message_free_data_slot(&slot);
    std::printf("counter %d\n", counter);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const char *which = argc > 1 ? argv[1] : "";
    if (std::strcmp(which, "qstring") == 0) {
        raceOnAString();
        return 0;
    }
    if (std::strcmp(which, "queued") == 0)
        return raceInAQueuedCall(argc, argv);
    if (std::strcmp(which, "released") == 0)
        return raceInAReleasedCapture(argc, argv);
    if (std::strcmp(which, "glib") == 0)
        return raceInAGLibCallback();
    if (std::strcmp(which, "pulse") == 0)
        return raceInAPulseAudioCallback();
    if (std::strcmp(which, "pulse-copy") == 0)
        return raceInAPulseAudioCopy();
    if (std::strcmp(which, "dbus") == 0)
        return raceInALibDBusRelease();
    std::fprintf(stderr, "usage: %s qstring|queued|released|glib|pulse|pulse-copy|dbus\n", argv[0]);
    return 2;
}
