// The voice encoder's forward on one thread over the windows the diarizer encodes (the mel of the
// samples, then the first pass's windows of 1.2 s every 0.4 s and, in a second call, the short
// windows of 0.8 s every 0.2 s around each change, here one every 3.8 s: the 42 % of the short
// windows' grid the program embeds over the recorded meetings), against the same forward in numpy
// (bench/voice-encoder-numpy.py: float32, the same windows in the same two calls, each in batches of
// 32, longest first, OpenBLAS on one thread), on the package's own weights and the same samples, in
// the same run; medians of several runs, the two interleaved.
// The goal: ours at most the numpy forward's time. The embeddings of the two are compared too.
//
//   bench_voice_encoder [runs=5] [seconds=120]
//
// The package (the Resemblyzer wheel, or its pretrained.pt) is named by MURVANE_VOICE_ENCODER
// (scripts/run-bench fetches it as the suite does); without it the goal is missed, not skipped.
#include "BenchVerdict.h"
#include "MurvaneDiarization/VoiceEncoder.h"
#include "MurvaneDiarization/VoiceEncoderDiarizer.h"
#include "SpeechLikeAudio.h"
#include <MurvaneWhisper/WhisperModel.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace murvane;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? std::nan("") : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::shortOr(5, 3);
    const int seconds = argc > 2 ? std::max(2, std::atoi(argv[2])) : bench::shortOr(120, 60);
    const char *goal = "the voice encoder's forward on one thread at most the numpy forward's time";
    const QString location = qEnvironmentVariable("MURVANE_VOICE_ENCODER");
    std::shared_ptr<const diarization::VoiceEncoderModel> model;
    try {
        if (!location.isEmpty())
            model = diarization::VoiceEncoderModel::load(location);
    } catch (const std::exception &e) {
        std::printf("the voice encoder at %s could not be read: %s\n", qPrintable(location), e.what());
    }
    if (!model) {
        bench::verdict(false, goal, "no voice encoder to measure (MURVANE_VOICE_ENCODER: \"%s\")", qPrintable(location));
        return 1;
    }

    QTemporaryDir scratch;
    const std::vector<float> audio = bench::speechLikeAudio(std::size_t(seconds) * 16000);
    const QString samplesPath = scratch.filePath(QStringLiteral("samples.f32"));
    const QString embeddingsPath = scratch.filePath(QStringLiteral("embeddings.f32"));
    // Writes the values as they lie in memory, for the numpy forward to read.
    const auto writeValues = [](const QString &path, const auto &values) {
        QFile file(path);
        const qint64 bytes = qint64(values.size() * sizeof(values[0]));
        return file.open(QIODevice::WriteOnly)
                && file.write(reinterpret_cast<const char *>(values.data()), bytes) == bytes;
    };
    if (!writeValues(samplesPath, audio)) {
        std::fprintf(stderr, "could not write the samples\n");
        return 1;
    }

    // The windows, placed by the diarizer's own stages on the audio as one run of speech.
    const int frames = int(diarization::voiceEncoderMelFrames(audio.size()));
    const std::vector<diarization::SpeechPiece> speech{{0, frames, 0, frames}};
    std::vector<int> changes;
    for (int f = 190; f < frames; f += 380)
        changes.push_back(f);
    const diarization::FrameRefinement refinement;
    const diarization::VoiceWindows firstPass = diarization::placeWindows(speech, changes);
    const diarization::VoiceWindows shortPass = diarization::placeShortWindows(
            speech,
            diarization::refinementRegions(speech, std::vector<int>(std::size_t(frames), 0), changes,
                                           refinement.reachFrames),
            refinement.windowFrames, refinement.stepFrames);
    // For numpy: each call's window count, then every window's first frame and length.
    std::vector<qint32> spans{qint32(firstPass.size()), qint32(shortPass.size())};
    for (const diarization::VoiceWindows *pass : {&firstPass, &shortPass})
        for (const diarization::FrameSpan &span : pass->spans)
            spans.insert(spans.end(), {span.start, span.end - span.start});
    const QString spansPath = scratch.filePath(QStringLiteral("windows.i32"));
    if (!writeValues(spansPath, spans)) {
        std::fprintf(stderr, "could not write the windows\n");
        return 1;
    }

    whisper::setThreadCount(1);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
        environment.insert(QLatin1String(name), QStringLiteral("1"));
    const QString script = QDir(QStringLiteral(MURVANE_SOURCE_DIR)).filePath(QStringLiteral("bench/voice-encoder-numpy.py"));

    std::vector<double> ours, reference;
    std::vector<float> embeddings;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<float> mel = diarization::voiceEncoderMel(audio.data(), audio.size());
        embeddings.clear();
        for (const diarization::VoiceWindows *pass : {&firstPass, &shortPass}) {
            std::vector<diarization::VoiceEncoderModel::Window> windows;
            for (const diarization::FrameSpan &span : pass->spans)
                windows.push_back({mel.data() + std::size_t(span.start) * diarization::kVoiceEncoderMelBands,
                                   span.end - span.start});
            const std::vector<float> own = model->embedWindows(windows);
            embeddings.insert(embeddings.end(), own.begin(), own.end());
        }
        ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());

        // One numpy run per round, so that the two share the machine's moments alike.
        QProcess numpy;
        numpy.setProcessEnvironment(environment);
        numpy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        numpy.start(QStringLiteral("/usr/bin/python3"),
                    {script, location, samplesPath, QStringLiteral("1"), embeddingsPath, spansPath});
        if (!numpy.waitForFinished(600000) || numpy.exitStatus() != QProcess::NormalExit || numpy.exitCode() != 0) {
            bench::verdict(false, goal, "the numpy forward failed");
            return 1;
        }
        const QRegularExpressionMatch match
                = QRegularExpression(QStringLiteral("forward_ms=([0-9.]+)")).match(QString::fromUtf8(numpy.readAllStandardOutput()));
        if (!match.hasMatch()) {
            bench::verdict(false, goal, "the numpy forward printed no time");
            return 1;
        }
        reference.push_back(match.captured(1).toDouble());
    }
    QFile written(embeddingsPath);
    double largest = 0;
    if (written.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = written.readAll();
        if (std::size_t(bytes.size()) != embeddings.size() * sizeof(float)) {
            bench::verdict(false, goal, "the numpy forward gave %lld embedding values, ours %zu",
                           static_cast<long long>(bytes.size() / 4), embeddings.size());
            return 1;
        }
        const float *theirs = reinterpret_cast<const float *>(bytes.constData());
        for (std::size_t i = 0; i < embeddings.size(); ++i)
            largest = std::max(largest, double(std::abs(embeddings[i] - theirs[i])));
    }
    const double oursMs = median(ours), numpyMs = median(reference);
    std::printf(
            "%d s of audio, %zu windows (%zu of 1.2 s, %zu short), one thread, medians of %d runs: ours %.1f ms "
            "(%.2f ms per second of audio), numpy %.1f ms (%.2f ms per second); embeddings within %.2g of numpy's\n",
            seconds, embeddings.size() / diarization::kVoiceEncoderDims, firstPass.size(), shortPass.size(), runs,
            oursMs, oursMs / seconds, numpyMs, numpyMs / seconds, largest);
    const bool met = bench::verdict(oursMs <= numpyMs && largest < 1e-3, goal,
                                    "ours %.2f ms, numpy %.2f ms per second of audio, %.2fx; embeddings within %.2g",
                                    oursMs / seconds, numpyMs / seconds, oursMs / numpyMs, largest);
    return met ? 0 : 1;
}
