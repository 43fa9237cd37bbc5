// Level meter, AAC rate rule and output-route classification.
#include "MurvaneAudioCapture/AudioConfiguration.h"

#include "MurvaneLog/MurvaneError.h"
#include "MurvanePlatform/Clock/Clock.h"

#include <cmath>
#include <cstring>

namespace murvane {

// Takes the nearer of two rates by absolute distance. 16000 lies 28100 from 44100 and 32000 from
// 48000, so it gives 44100; 96000 gives 48000. At 46050 both distances are 1950, the strict
// comparison fails and the last return decides. NaN fails each comparison and also ends at 48000,
// so the result is one of the two rates whatever the input.
int aacSampleRate(double rate)
{
    if (std::abs(rate - 48000) < 1)
        return 48000;
    if (std::abs(rate - 44100) < 1 || std::abs(rate - 44100) < std::abs(rate - 48000))
        return 44100;
    return 48000;
}

// An empty optional means the buffer could not be measured, while 0 is a measured silence;
// update() folds both into 0. Samples of all channels go into one mean, so a stereo buffer yields
// a single level.
std::optional<float> AudioLevelMeter::level(const AudioSampleBuffer &buffer)
{
    if (!buffer.isValid() || !buffer.format.isLinearPcm())
        return std::nullopt;
    if (buffer.data.isEmpty())
        return std::nullopt;
    double sum = 0;
    int64_t count = 0;
    if (buffer.format.isFloat32()) {
        const int64_t n = buffer.data.size() / 4;
        const float *samples = buffer.floats();
        for (int64_t i = 0; i < n; ++i)
            sum += double(samples[i]) * samples[i];
        count = n;
    } else {
        const int64_t n = buffer.data.size() / 2;
        const auto *samples = reinterpret_cast<const int16_t *>(buffer.data.constData());
        for (int64_t i = 0; i < n; ++i) {
            // The factor is 1/32768, which puts integer samples on the float scale: 16384 becomes
            // 0.5 and -32768 becomes -1. Both branches therefore give comparable levels.
            const double s = samples[i] * 0.000030517578125;
            sum += s * s;
        }
        count = n;
    }
    // The count is 0 when the data is not empty but shorter than one sample; the check keeps that
    // from dividing by zero. For the samples 0.5 and -0.5 the sum is 0.5, the mean 0.25 and the
    // level 0.5.
    return count == 0 ? 0.0f : float(std::sqrt(sum / double(count)));
}

double AudioLevelMeter::uptime()
{
    return Clock::shared().monotonic();
}

// Puts level and time into one 64-bit word, time in the high half and the level's float bits in
// the low half, so that a single atomic store or load keeps the two together without a lock.
uint64_t AudioLevelMeter::pack(float level, double uptime)
{
    // The negated test matters: NaN fails every comparison, so `level <= 0` would let it through.
    if (!(level > 0))
        level = 0; // negative values and NaN
    uint32_t bits = 0;
    std::memcpy(&bits, &level, sizeof bits);
    // Keeps the low 32 bits of the millisecond count, which wrap after about 49.7 days. Going
    // through int64_t first keeps a negative uptime defined, as converting a negative double
    // straight to an unsigned type is not.
    const auto milliseconds = uint32_t(uint64_t(int64_t(uptime * 1000)) & 0xffffffffu);
    return (uint64_t(milliseconds) << 32) | bits;
}

float AudioLevelMeter::current(uint64_t packed, int64_t nowMilliseconds)
{
    if (packed == 0)
        return 0;
    // Unsigned subtraction stays right across the wrap: a stamp of 4294967290 read when the low
    // bits of the clock are 10 gives an age of 16. A stamp later than `now` gives a huge age and
    // so reads as 0.
    const uint32_t age = uint32_t(uint64_t(nowMilliseconds)) - uint32_t(packed >> 32);
    if (age > 300)
        return 0;
    const uint32_t bits = uint32_t(packed & 0xffffffffu);
    float level = 0;
    std::memcpy(&level, &bits, sizeof level);
    return level;
}

// Muting stores a fresh 0 instead of skipping the store, so the meter drops at once rather than
// showing the last loud reading until it expires.
float AudioLevelMeter::update(const AudioSampleBuffer &buffer, Source source, bool muted)
{
    const float value = muted ? 0.0f : level(buffer).value_or(0.0f);
    update(value, uptime(), source);
    return value;
}

// Each source has its own word, so neither overwrites the other. Relaxed order is enough because a
// word carries its own time and no other data is published through it.
void AudioLevelMeter::update(float level, double uptime, Source source)
{
    (source == Source::microphone ? m_microphone : m_system).store(pack(level, uptime), std::memory_order_relaxed);
}

// Each word is loaded once, so the maximum agrees with the two values returned beside it. The two
// loads are separate, though, and an update may fall between them.
std::array<float, 3> AudioLevelMeter::levels(double uptime) const
{
    const auto now = int64_t(uptime * 1000);
    const float microphone = current(m_microphone.load(std::memory_order_relaxed), now);
    const float system = current(m_system.load(std::memory_order_relaxed), now);
    return {std::max(microphone, system), system, microphone};
}

void AudioLevelMeter::reset()
{
    m_microphone.store(0);
    m_system.store(0);
}

QString analyticsValue(AudioOutputRoute route)
{
    switch (route) {
    case AudioOutputRoute::builtInSpeakers:
        return QStringLiteral("built_in_speakers");
    case AudioOutputRoute::headphones:
        return QStringLiteral("headphones");
    case AudioOutputRoute::external:
        return QStringLiteral("external");
    case AudioOutputRoute::unknown:
        // Leaves the switch for the shared return below, which also serves a value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("unknown");
}

namespace AudioOutputRoutes {

// The order of the checks decides: a missing transport wins over any name, and on "pci" a known
// port kind wins over the name. With "usb", a name such as "USB Headset" gives headphones and
// "Desk Audio" gives external.
AudioOutputRoute classify(const QString &transportType, const QString &dataSource, const QString &deviceName)
{
    const QString name = deviceName.toLower();
    const auto containsAny = [&](std::initializer_list<const char *> words) {
        for (const char *word : words) {
            if (name.contains(QLatin1String(word)))
                return true;
        }
        return false;
    };
    const bool headphoneLike = containsAny({"headphone", "headset", "airpods", "earbud", "earphone", "buds"});
    const bool speakerLike = containsAny({"speaker", "soundbar", "sound bar"});
    if (transportType.isEmpty())
        return AudioOutputRoute::unknown;
    // Bluetooth outputs count as headphones unless the name says speaker, the opposite default to
    // the other external transports.
    if (transportType == QLatin1String("bluetooth"))
        return speakerLike ? AudioOutputRoute::external : AudioOutputRoute::headphones;
    if (transportType == QLatin1String("pci")) {
        if (dataSource == QLatin1String("ispk"))
            return AudioOutputRoute::builtInSpeakers;
        if (dataSource == QLatin1String("hdpn"))
            return AudioOutputRoute::headphones;
        return headphoneLike ? AudioOutputRoute::headphones : AudioOutputRoute::builtInSpeakers;
    }
    return headphoneLike ? AudioOutputRoute::headphones : AudioOutputRoute::external;
}

AudioOutputRoute current(const AudioSystem &system)
{
    const std::optional<AudioDevice> output = system.defaultOutputDevice();
    if (!output)
        return AudioOutputRoute::unknown;
    // The active port tells speaker from headphone jack on built-in cards; HDMI ports are external.
    QString transport = output->transport;
    const QString port = output->activePort.toLower();
    // Replacing the transport keeps an HDMI port of a "pci" card out of the built-in branch of
    // classify(), which would otherwise call it built-in speakers.
    if (port.contains(QLatin1String("hdmi")) || port.contains(QLatin1String("iec958")))
        transport = QStringLiteral("hdmi");
    QString dataSource;
    if (port.contains(QLatin1String("headphone")))
        dataSource = QStringLiteral("hdpn");
    else if (port.contains(QLatin1String("speaker")))
        dataSource = QStringLiteral("ispk");
    QString name = output->name;
    // classify() takes no form factor, so it is passed on as a word in the name: "USB Audio"
    // becomes "USB Audio headphone" and matches the headphone list.
    if (output->formFactor == QLatin1String("headset") || output->formFactor == QLatin1String("headphone"))
        name += QStringLiteral(" headphone");
    return classify(transport, dataSource, name);
}

} // namespace AudioOutputRoutes

bool isAVFoundationInterruption(const std::exception &error)
{
    const auto matches = [](const std::exception &e) {
        const PlatformError platform = asPlatformError(e);
        return platform.domain() == QLatin1String("AVFoundationErrorDomain") && platform.code() == -11847;
    };
    // The pointer form of dynamic_cast gives null for other exception types instead of throwing;
    // those are compared directly below.
    if (const auto *murvane = dynamic_cast<const MurvaneError *>(&error)) {
        for (const ErrorPtr &next : murvane->errorChain()) {
            if (matches(*next))
                return true;
        }
        return false;
    }
    return matches(error);
}

} // namespace murvane
