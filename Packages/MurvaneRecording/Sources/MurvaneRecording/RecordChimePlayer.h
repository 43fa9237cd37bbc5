// The short sound played when a recording starts. Loading and playing run on the chime's own serial
// queue, so the caller never waits for audio work.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class AudioPlayer;

class RecordChimePlayer : public std::enable_shared_from_this<RecordChimePlayer>
{
public:
    static constexpr float volume = 0.4f;

    // No audio work happens here; `url` absent leaves the player silent.
    [[nodiscard]] static std::shared_ptr<RecordChimePlayer> create(std::optional<QString> url);
    ~RecordChimePlayer();

    // Loads the sound on the chime queue, then calls `completion` (if any) there. Queued work does
    // nothing but the completion once the player is gone.
    void prepare(std::function<void()> completion = {});
    // Plays the loaded sound on the chime queue; silent before a successful preparation.
    void play();

    const std::optional<QString> &url() const { return m_url; }
    // Whether a loaded sound is ready (read on the chime queue).
    [[nodiscard]] bool isLoaded() const;

    // The application's chime "record_sound": a two-note sound of our own, written once as a WAV
    // file into the cache folder. Absent when it cannot be written.
    [[nodiscard]] static std::optional<QString> soundResourceURL();
    // Writes the chime to `path` (atomically); false when that fails.
    [[nodiscard]] static bool writeChimeFile(const QString &path);

private:
    explicit RecordChimePlayer(std::optional<QString> url);

    std::optional<QString> m_url;
    std::unique_ptr<AudioPlayer> m_player; // touched on the chime queue only
};

} // namespace murvane
