// Mono float resampling through libswresample.
#include "MurvanePlatform/AudioCapture/AudioResampler.h"

#include "MurvaneLibraries/Libraries.h"

#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace murvane {

// Wraps one libswresample context that converts mono float audio between two fixed rates. create
// checks the rates and opens FFmpeg, and hands out an object only after the context is
// initialised, so convert and flush use it without a check. The context keeps filter state between
// calls, so buffers must arrive in stream order and flush comes last to fetch the tail.
std::unique_ptr<AudioResampler> AudioResampler::create(double sourceRate, double targetRate)
{
    if (!isUsableRate(sourceRate) || !isUsableRate(targetRate))
        return nullptr;
    // Without FFmpeg's libraries there is no converter, as for a rate it cannot convert.
    if (!libraries::ffmpeg().open().empty())
        return nullptr;
    SwrContext *context = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT, int(std::lround(targetRate)), &mono, AV_SAMPLE_FMT_FLT,
                            int(std::lround(sourceRate)), 0, nullptr)
                < 0
        || swr_init(context) < 0) {
        // The context may already be allocated when swr_init fails; swr_free also accepts a null
        // one.
        swr_free(&context);
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique. The new object takes over the
    // context and frees it in its destructor.
    return std::unique_ptr<AudioResampler>(new AudioResampler(sourceRate, targetRate, context));
}

AudioResampler::AudioResampler(double sourceRate, double targetRate, void *context)
    : m_sourceRate(sourceRate)
    , m_targetRate(targetRate)
    , m_context(context)
{
}

AudioResampler::~AudioResampler()
{
    auto *context = static_cast<SwrContext *>(m_context);
    swr_free(&context);
}

std::vector<float> AudioResampler::convert(const float *samples, int count)
{
    auto *context = static_cast<SwrContext *>(m_context);
    // Going from 8000 to 16000 Hz, 480 samples need 960, plus 32 spare. The delay added below
    // makes room for samples held back by earlier calls.
    const int capacity = int(std::ceil(m_targetRate / m_sourceRate * count)) + 32;
    std::vector<float> output(size_t(capacity) + size_t(swr_get_delay(context, int64_t(m_targetRate))));
    uint8_t *out[] = {reinterpret_cast<uint8_t *>(output.data())};
    const uint8_t *in[] = {reinterpret_cast<const uint8_t *>(samples)};
    const int produced = swr_convert(context, out, int(output.size()), in, count);
    if (produced <= 0)
        return {};
    output.resize(size_t(produced));
    return output;
}

std::vector<float> AudioResampler::flush()
{
    auto *context = static_cast<SwrContext *>(m_context);
    std::vector<float> output(size_t(swr_get_delay(context, int64_t(m_targetRate))) + 32);
    uint8_t *out[] = {reinterpret_cast<uint8_t *>(output.data())};
    // Null input with a count of 0 tells swresample that the input has ended, so it releases what
    // its filter was holding for later samples.
    const int produced = swr_convert(context, out, int(output.size()), nullptr, 0);
    if (produced <= 0)
        return {};
    output.resize(size_t(produced));
    return output;
}

} // namespace murvane
