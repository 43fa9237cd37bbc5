// The audio of the seeded meetings, made when first needed: each transcript block spoken by
// espeak-ng (a voice per speaker) where it is installed, else a tone per turn, written as AAC in
// an MPEG-4 file by the project's own writer.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QSet>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace murvane::dev {

class SampleAudio
{
public:
    SampleAudio() = default;
    ~SampleAudio();
    SampleAudio(const SampleAudio &) = delete;
    SampleAudio &operator=(const SampleAudio &) = delete;

    // Writes the recording's audio to `path` unless it is there already; safe from any thread.
    bool synthesise(const QJsonObject &recording, const QString &path, QString *error);
    // The same for each (recording, path), one after the other on a thread of its own.
    void synthesiseInBackground(QList<std::pair<QJsonObject, QString>> meetings);

private:
    bool make(const QJsonObject &recording, const QString &path, QString *error);

    // The files being made now: a second caller for one of them waits for it, callers for other
    // files make theirs at the same time.
    std::mutex m_mutex;
    std::condition_variable m_made;
    QSet<QString> m_busy;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_speech = true;
};

} // namespace murvane::dev
