// Microphone users read from the sound server's source outputs.
#include "MurvanePlatform/AudioDevices/MicrophoneUsage.h"
#include "MurvanePlatform/AudioDevices/PulseProperties.h"

#include "MurvaneLibraries/Libraries.h"

#include <QElapsedTimer>

#include <pulse/pulseaudio.h>
#include <unistd.h>

namespace murvane {

namespace microphone_usage_detail {
// Asks the sound server, once per call, which processes record from a real input, over a
// connection that lives only as long as the call. The calling thread drives a private main loop
// itself, so the two list callbacks run inside that loop and fill a query on the stack without
// locks. When both lists have ended, streams on monitor sources and streams of this process are
// dropped and the remaining process ids are returned. Failure or time-out gives no value, which
// differs from an empty set.
SharedService<MicrophoneUsage> installed;
} // namespace microphone_usage_detail

MicrophoneUsage &MicrophoneUsage::shared()
{
    return microphone_usage_detail::installed.get<PulseMicrophoneUsage>();
}

void MicrophoneUsage::setShared(MicrophoneUsage *usage)
{
    microphone_usage_detail::installed.install(usage);
}

PulseMicrophoneUsage::PulseMicrophoneUsage(QString serverAddress, int timeoutMs)
    : m_serverAddress(std::move(serverAddress))
    , m_timeoutMs(timeoutMs)
{
}

namespace {

struct MicQuery
{
    QSet<uint32_t> monitorSources;
    struct Stream
    {
        uint32_t source;
        qint32 pid;
    };
    QList<Stream> streams;
    // Lists still unanswered: set to 2 when both are requested and lowered at the end of each.
    int pending = 0;
    bool failed = false;
};

void onSourceInfo(pa_context *, const pa_source_info *info, int eol, void *data)
{
    auto *query = static_cast<MicQuery *>(data);
    if (eol < 0)
        query->failed = true;
    // An error ends a list just as its normal end does, so the count must drop in both cases;
    // otherwise the loop would run on to the time-out.
    if (eol != 0) {
        --query->pending;
        return;
    }
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        query->monitorSources.insert(info->index);
}

void onSourceOutputInfo(pa_context *, const pa_source_output_info *info, int eol, void *data)
{
    auto *query = static_cast<MicQuery *>(data);
    if (eol < 0)
        query->failed = true;
    if (eol != 0) {
        --query->pending;
        return;
    }
    // A corked (paused) stream records nothing.
    if (info->corked)
        return;
    query->streams.append({info->source, pulseStreamProcessId(info->proplist)});
}

} // namespace

std::optional<QSet<qint32>> PulseMicrophoneUsage::capturingProcessIds()
{
    // Without the sound server's client library (opened with the first query) nothing is known.
    if (!libraries::pulse().open().empty())
        return std::nullopt;
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return std::nullopt;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Murvane microphone usage");
    std::optional<QSet<qint32>> result;
    const QByteArray server = m_serverAddress.toUtf8();
    if (context
        && pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
                   >= 0) {
        QElapsedTimer elapsed;
        elapsed.start();
        MicQuery query;
        bool asked = false;
        while (elapsed.elapsed() < m_timeoutMs) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !asked) {
                asked = true;
                query.pending = 2;
                pa_operation_unref(pa_context_get_source_info_list(context, &onSourceInfo, &query));
                pa_operation_unref(pa_context_get_source_output_info_list(context, &onSourceOutputInfo, &query));
            }
            if (asked && query.pending == 0) {
                if (!query.failed) {
                    const qint32 self = qint32(::getpid());
                    QSet<qint32> ids;
                    // Filtered only now that both lists are whole. With sources 0 (microphone) and
                    // 1 (monitor) and streams of process 500 on 0 and 600 on 1, the set holds just
                    // 500.
                    for (const auto &stream : std::as_const(query.streams)) {
                        if (!query.monitorSources.contains(stream.source) && stream.pid != self)
                            ids.insert(stream.pid);
                    }
                    result = ids;
                }
                break;
            }
            // Wakes at least every 100 ms to check the time-out.
            pa_mainloop_prepare(loop, 100 * 1000);
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
        // Disconnects while the query is still in scope, because operations still open after a
        // time-out hold a pointer to it.
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return result;
}

} // namespace murvane
