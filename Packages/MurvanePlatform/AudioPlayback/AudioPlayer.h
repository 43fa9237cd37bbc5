// A short sound played on the sound server's default output (libpulse): the audio-player stand-in
// for chimes. The sound is decoded once when the player is made; each play opens a playback stream
// and returns when the server has played it.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

namespace murvane {

class AudioPlayer
{
public:
    // Decodes the whole file (a chime is a fraction of a second). Fails with a readable text.
    [[nodiscard]] static tl::expected<std::unique_ptr<AudioPlayer>, QString> fromFile(const QString &path);
    AudioPlayer(std::vector<float> interleaved, int channels, int sampleRate);

    // The desktop sound theme's reminder sound (the freedesktop theme's "message-new-instant", else
    // its message or bell sound); absent when no such theme is installed.
    static std::optional<QString> reminderSoundPath();
    // Plays it once on a worker thread; nothing plays without the theme.
    static void playReminderSound();

    // 0 to 1, applied to the samples.
    void setVolume(float volume) { m_volume = volume; }

    // Nothing to pre-load beyond the decoded samples; kept for callers that ask for it.
    bool prepareToPlay() { return !m_samples.empty(); }
    // Plays the sound once on the default output (or `sinkName`) and waits until it has been
    // played; fails with a readable text when the sound server cannot be reached.
    [[nodiscard]] tl::expected<void, QString> play(const QString &sinkName = {});

    // When this program's own sounds played: from the moment the sound went to the server to the
    // end of its play, in milliseconds since 1970 on the shared clock, the latest plays (the last
    // 64) in the order they began. What records the computer's output hears them too.
    struct Play
    {
        double startMs = 0, endMs = 0;
    };
    static std::vector<Play> recentPlays();

private:
    std::vector<float> m_samples;
    int m_channels = 1;
    int m_sampleRate = 44100;
    float m_volume = 1.0f;
};

} // namespace murvane
