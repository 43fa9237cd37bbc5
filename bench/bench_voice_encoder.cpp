// The voice encoder's stage of the diarizer on one thread, over the windows the program embeds:
// the speech runs the diarizer finds in the samples, cut at its pauses into the pieces its windows
// of 1.2 s every 0.4 s slide over (placed by the diarizer's own stages), each
// piece's samples set to one level and made into its mel, then every window through the network
// (`embedWindows`, the call the diarizer makes), against the same work in numpy
// (bench/voice-encoder-numpy.py: each piece levelled and its mel made, the same windows in batches
// of 32, longest first, float32, OpenBLAS on one thread), on the package's own weights and the same
// samples, in the same run; medians of several runs, the two interleaved.
// The goal: ours at most 0.8x the numpy forward's time. The embeddings of the two are compared too.
// Both run what the machine has, as a user's would: ours its widest kernels (AVX-512 where the
// processor has it), numpy's OpenBLAS its own choice; the header and the verdict name the processor's
// features, both sides' kernels and the OPENBLAS_* variables of the run.
//
//   bench_voice_encoder [runs=5] [seconds=120]
//
// The package (the Resemblyzer wheel, or its pretrained.pt) is named by MURVANE_VOICE_ENCODER
// (scripts/run-bench fetches it as the suite does); without it the goal is missed, not skipped.
#include "BenchEncodedSpeech.h"
#include "BenchMachine.h"
#include "BenchVerdict.h"
#include "MurvaneDiarization/ClassicalDiarizer.h"
#include "MurvaneDiarization/SpectralFeatures.h"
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
    const char *goal = "the voice encoder's stage on the diarizer's windows, one thread, at most 0.8x numpy's time";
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

    // The pieces and windows, placed by the diarizer's own stages on the samples' features.
    whisper::setThreadCount(1);
    const whisper::SamplesInMemory source(audio);
    diarization::FrameFeatureStream stream;
    stream.append(audio.data(), audio.size());
    const diarization::FrameFeatures features = stream.finish();
    const diarization::EncodedSpeech placed = bench::encodeSpeech(*model, features, source, OfflineDiarizerConfig{});
    const std::vector<diarization::SpeechPiece> &pieces = placed.pieces;
    const diarization::VoiceWindows &placedWindows = placed.windows;
    // For numpy: the piece and window counts, each piece's samples, then each window's piece, first
    // mel frame in the piece's mel and length, as the encoder's stage reads them.
    std::vector<qint32> spans{qint32(pieces.size()), qint32(placedWindows.size())};
    std::vector<int> pieceMelFrames;
    for (const diarization::SpeechPiece &piece : pieces) {
        const std::size_t first = std::min(audio.size(), std::size_t(piece.startFrame) * diarization::kHopSamples);
        const std::size_t last = std::min(audio.size(), std::size_t(piece.endFrame) * diarization::kHopSamples);
        spans.insert(spans.end(), {qint32(first), qint32(last)});
        pieceMelFrames.push_back(int(diarization::voiceEncoderMelFrames(last - first)));
    }
    for (std::size_t w = 0; w < placedWindows.size(); ++w) {
        const diarization::FrameSpan &span = placedWindows.spans[w];
        const int p = placedWindows.run[w];
        const diarization::SpeechPiece &piece = pieces[std::size_t(p)];
        const int frames = pieceMelFrames[std::size_t(p)];
        const int start = std::min(span.start - piece.startFrame, std::max(0, frames - 1));
        const bool whole = span.start == piece.startFrame && span.end == piece.endFrame;
        const int length = whole ? frames - start : std::min(span.end - span.start, frames - start);
        spans.insert(spans.end(), {qint32(p), qint32(start), qint32(std::max(1, length))});
    }
    const QString spansPath = scratch.filePath(QStringLiteral("windows.i32"));
    if (!writeValues(spansPath, spans)) {
        std::fprintf(stderr, "could not write the windows\n");
        return 1;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
        environment.insert(QLatin1String(name), QStringLiteral("1"));
    const QString script = QDir(QStringLiteral(MURVANE_SOURCE_DIR)).filePath(QStringLiteral("bench/voice-encoder-numpy.py"));

    std::printf("environment: %s\n", qPrintable(bench::runEnvironment()));
    QString numpyCore = QStringLiteral("unknown");
    std::vector<double> ours, reference;
    std::vector<float> embeddings;
    for (int r = 0; r < runs; ++r) {
        diarization::VoiceWindows windows = placedWindows;
        windows.embeddings.clear();
        const auto start = std::chrono::steady_clock::now();
        diarization::embedWindows(*model, source, pieces, windows);
        ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        embeddings = std::move(windows.embeddings);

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
        const QString printed = QString::fromUtf8(numpy.readAllStandardOutput());
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("forward_ms=([0-9.]+)")).match(printed);
        if (const QRegularExpressionMatch core = QRegularExpression(QStringLiteral("openblas_core=(\\S+)")).match(printed);
            core.hasMatch())
            numpyCore = core.captured(1);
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
            "%d s of audio, %zu windows in %zu pieces, as the diarizer places them, one thread, medians of %d runs: "
            "ours %.1f ms (%.2f ms per second of audio), numpy %.1f ms (%.2f ms per second); embeddings within %.2g "
            "of numpy's\n",
            seconds, embeddings.size() / diarization::kVoiceEncoderDims, pieces.size(), runs, oursMs, oursMs / seconds,
            numpyMs, numpyMs / seconds, largest);
    std::printf("numpy's OpenBLAS: %s\n", qPrintable(numpyCore));
    bench::verdict(oursMs <= 0.8 * numpyMs && largest < 1e-3, goal,
                   "ours %.2f ms, numpy %.2f ms per second of audio, %.2fx; embeddings within %.2g; %s; numpy's "
                   "OpenBLAS %s",
                   oursMs / seconds, numpyMs / seconds, oursMs / numpyMs, largest, qPrintable(bench::runEnvironment()),
                   qPrintable(numpyCore));
    return 0;
}
