// Microphone users set by the test; `answers` false makes the server silent.
#pragma once

#include "MurvanePlatform/AudioDevices/MicrophoneUsage.h"

#include <mutex>

namespace murvane {

class FakeMicrophoneUsage final : public MicrophoneUsage
{
public:
    void set(QSet<qint32> pids, bool answers = true)
    {
        std::lock_guard lock(m_mutex);
        m_pids = std::move(pids);
        m_answers = answers;
    }
    std::optional<QSet<qint32>> capturingProcessIds() override
    {
        std::lock_guard lock(m_mutex);
        ++queries;
        if (!m_answers)
            return std::nullopt;
        return m_pids;
    }
    int queries = 0;

private:
    std::mutex m_mutex;
    QSet<qint32> m_pids;
    bool m_answers = true;
};

} // namespace murvane
