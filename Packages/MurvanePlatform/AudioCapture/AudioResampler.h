// Sample-rate conversion of mono float audio that keeps its state between buffers (libswresample).
#pragma once

#include <memory>
#include <vector>

namespace murvane {

class AudioResampler
{
public:
    // The rates a conversion takes, 1 kHz to 768 kHz: libswresample's filter grows with the ratio
    // of the rates, and a broken header's rate of hundreds of megahertz takes a gigabyte and
    // seconds to set up.
    static bool isUsableRate(double rate) { return rate >= 1000 && rate <= 768000; }
    // Nothing when the rates are not usable, or FFmpeg's libraries cannot be opened.
    static std::unique_ptr<AudioResampler> create(double sourceRate, double targetRate);
    ~AudioResampler();

    double sourceRate() const { return m_sourceRate; }
    // Converts the samples; samples the converter holds back come out with a later call. Empty on failure.
    std::vector<float> convert(const float *samples, int count);
    // The samples the converter still holds back, at the end of the input.
    std::vector<float> flush();

private:
    AudioResampler(double sourceRate, double targetRate, void *context);
    double m_sourceRate;
    double m_targetRate;
    void *m_context;
};

} // namespace murvane
