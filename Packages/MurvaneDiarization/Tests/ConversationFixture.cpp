// Building test conversations.
#include "ConversationFixture.h"
#include "MurvaneTestSupport/HangGuard.h"

#include "MurvanePlatform/AudioCapture/AudioFileReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <random>

namespace murvane::test {

namespace {

// Builds 16 kHz mono test audio together with the list of who speaks when. Each generated sentence
// is written by an espeak-ng process into the caller's folder, read back, trimmed and appended to
// one growing buffer, whose length before and after the append gives the reference times. The
// finished buffer gets faint seeded noise and is written as 16-bit PCM; two ffmpeg helpers
// re-encode an existing file. Pauses, speaker orders and noise come from seeded generators, so
// repeated runs draw the same values.
std::vector<float> trimSilence(std::vector<float> samples)
{
    // The limit is 1% of full scale, about 328 steps of a 16-bit sample. Only the two ends are
    // cut; quiet stretches inside the speech stay.
    const auto loud = [](float s) { return std::fabs(s) > 0.01f; };
    auto first = std::find_if(samples.begin(), samples.end(), loud);
    // Without this return an all-quiet clip would give a range that starts at the end and stops at
    // the beginning, which no vector can be built from.
    if (first == samples.end())
        return {};
    // base() of the reverse iterator points one past the last loud sample, so that sample is kept:
    // {0, 0.5, 0, 0.2, 0} gives first at index 1 and last at index 4, hence three samples.
    auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return std::vector<float>(first, last);
}

} // namespace

const QStringList kMeetingSentences = {
        QStringLiteral("Good morning everyone and thank you for joining the weekly planning meeting today."),
        QStringLiteral("Thanks for having me. I looked at the numbers from last quarter yesterday evening."),
        QStringLiteral("The support queue grew by almost twenty percent since the new release went out."),
        QStringLiteral("That matches what I heard from the sales team during the customer calls."),
        QStringLiteral("We should move two engineers to the reliability work for the next sprint."),
        QStringLiteral("I agree but we also promised the export feature to three large customers."),
        QStringLiteral("Could we ship a smaller version of the export first and finish it later?"),
        QStringLiteral("Yes that sounds reasonable if the design team can simplify the screens."),
        QStringLiteral("I will talk to them this afternoon and send a short summary to everybody."),
        QStringLiteral("Great. Let us also review the hiring plan before the end of the month."),
        QStringLiteral("The budget allows one more backend position and maybe a designer as well."),
        QStringLiteral("Perfect. Then we are done for today and we meet again next Tuesday."),
};

const QStringList kMemoSentences = {
        QStringLiteral("Good morning. These are my notes from the planning meeting today."),
        QStringLiteral("The support queue grew by almost twenty percent since the new release went out."),
        QStringLiteral("We should move two engineers to the reliability work for the next sprint."),
        QStringLiteral("The export feature was promised to three large customers."),
        QStringLiteral("A smaller version of the export could ship first, and the rest later."),
        QStringLiteral("I will talk to the design team this afternoon and send a short summary."),
};

// The optional can also hold an empty vector, when the voice ran but nothing was louder than the
// trim limit. Callers that need speech test for both.
std::optional<std::vector<float>> synthesise(const QString &voice, const QString &text, const QString &folder)
{
    // The number grows over the whole process, so calls that share a folder do not overwrite each
    // other's files.
    static int counter = 0;
    const QString path = QDir(folder).filePath(QStringLiteral("tts-%1.wav").arg(++counter));
    if (test::runProgram(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), path, text})
        != 0)
        return std::nullopt;
    try {
        // Asking the reader for 16000 matters: the joining code turns sample counts into seconds
        // by dividing by that rate.
        return trimSilence(readMonoAudioFile(path, 16000).samples);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<std::vector<float>> readClip(const QString &path)
{
    // A ".raw" clip carries no header, so its rate and sample format are taken for granted here.
    // The suffix test is case-sensitive; other names go to the audio file reader.
    if (path.endsWith(QLatin1String(".raw"))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray bytes = file.readAll();
        // Two bytes make one sample and an odd last byte is dropped: 5 bytes give 2 samples.
        std::vector<float> samples(std::size_t(bytes.size() / 2));
        // Dividing by 32768 maps the 16-bit range to -1.0 up to just below 1.0; a stored 16384
        // becomes 0.5.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(qFromLittleEndian<qint16>(bytes.constData() + 2 * i)) / 32768.0f;
        return trimSilence(std::move(samples));
    }
    try {
        return trimSilence(readMonoAudioFile(path, 16000).samples);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Reference times are sample positions in the joined buffer, so they match the written audio
// exactly. With a pause of 0.6 the gap is 9600 samples and the lead-in 4800: a single turn of
// 16000 samples runs from 0.3 s to 1.3 s, and the duration is 1.9 s.
Conversation joinTurns(const QList<ConversationTurn> &turns, const QString &path, double pause)
{
    Conversation conversation;
    conversation.path = path;
    std::vector<float> all;
    const std::size_t gap = std::size_t(pause * 16000);
    all.resize(gap / 2, 0.0f);
    for (const ConversationTurn &turn : turns) {
        // Read before the insert, while the buffer still ends where this turn begins.
        const double start = double(all.size()) / 16000;
        all.insert(all.end(), turn.samples.begin(), turn.samples.end());
        conversation.reference.append({turn.speaker, start, double(all.size()) / 16000});
        all.resize(all.size() + gap, 0.0f);
    }
    // Added after all turns are joined, so the pauses carry noise as well as the speech. The
    // deviation of 0.0005 is a twentieth of the trim limit.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.0005f);
    for (float &sample : all)
        sample += noise(random);
    conversation.duration = double(all.size()) / 16000;
    writeWav16(path, all, 16000);
    return conversation;
}

const QStringList kShortLines = {
        QStringLiteral("Hi, can you hear me?"),
        QStringLiteral("Yes, loud and clear."),
        QStringLiteral("Great, let us start."),
        QStringLiteral("Did you see the numbers?"),
        QStringLiteral("Only the first page."),
        QStringLiteral("Sales went up again."),
        QStringLiteral("By how much?"),
        QStringLiteral("About ten percent."),
        QStringLiteral("That is better than we hoped."),
        QStringLiteral("Agreed."),
        QStringLiteral("What about the costs?"),
        QStringLiteral("They stayed flat."),
        QStringLiteral("Good news then."),
        QStringLiteral("Mostly, yes."),
        QStringLiteral("Any risks?"),
        QStringLiteral("The supplier is late."),
        QStringLiteral("How late?"),
        QStringLiteral("Two weeks, maybe three."),
        QStringLiteral("Can we work around it?"),
        QStringLiteral("I think so."),
        QStringLiteral("Then let us plan for that."),
        QStringLiteral("I will write it down."),
        QStringLiteral("Thanks."),
        QStringLiteral("Anything else?"),
        QStringLiteral("The hiring plan."),
        QStringLiteral("Next week?"),
        QStringLiteral("Next week is fine."),
        QStringLiteral("Monday morning?"),
        QStringLiteral("Monday works for me."),
        QStringLiteral("See you then."),
        QStringLiteral("Bye for now."),
};

// One generator draws a pause after each line and then the noise, so adding or removing a line
// also changes the noise samples. The buffer opens and closes with an extra half second (8000
// samples).
std::optional<Conversation> speakLines(const QStringList &voices, const QStringList &lines, const QString &folder,
                                       unsigned seed, const std::vector<int> &order)
{
    std::mt19937 random(seed);
    std::vector<float> all(8000, 0.0f);
    Conversation conversation;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int v = order.empty() ? int(i % voices.size()) : order[std::size_t(i) % order.size()];
        std::optional<std::vector<float>> speech = synthesise(voices[v], lines[i], folder);
        // One line without speech gives up the whole conversation, since an empty clip would leave
        // a reference turn of zero length.
        if (!speech || speech->empty())
            return std::nullopt;
        const double start = double(all.size()) / 16000;
        all.insert(all.end(), speech->begin(), speech->end());
        conversation.reference.append({voices[v], start, double(all.size()) / 16000});
        // The remainder is 0 to 6, so the pause moves in steps of 0.1 s: a remainder of 3 gives
        // 0.6 s, or 9600 samples.
        all.resize(all.size() + std::size_t((0.3 + 0.1 * double(random() % 7)) * 16000), 0.0f);
    }
    all.resize(all.size() + 8000, 0.0f);
    std::normal_distribution<float> floor(0.0f, 0.0005f);
    for (float &sample : all)
        sample += floor(random);
    conversation.duration = double(all.size()) / 16000;
    conversation.path = QDir(folder).filePath(QStringLiteral("speech-16k.wav"));
    writeWav16(conversation.path, all, 16000);
    return conversation;
}

// Voice 0 always starts. At least two voices are needed, because the draw is taken modulo voices -
// 1.
std::vector<int> wanderingOrder(int turns, int voices, unsigned seed)
{
    std::vector<int> order;
    std::mt19937 random(seed);
    int speaker = 0;
    for (int i = 0; i < turns; ++i) {
        order.push_back(speaker);
        // The step lies between 1 and voices - 1, so it can never come back to the same speaker.
        // With three voices, speaker 2 and a remainder of 1: (2 + 1 + 1) % 3 = 1.
        speaker = (speaker + 1 + int(random() % unsigned(voices - 1))) % voices;
    }
    return order;
}

namespace {

bool runFfmpeg(const QStringList &arguments)
{
    QProcess process;
    // The -y lets ffmpeg overwrite an existing output instead of asking, which would stall a test.
    process.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + arguments);
    // Waits without a time limit. A program that never started makes waitForFinished return false,
    // and the exit code means something only after a normal exit, so that is tested first.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

bool writeUserWav(const QString &source, const QString &path)
{
    return runFfmpeg({"-i", source, "-ar", "44100", "-c:a", "pcm_s16le", path});
}

// No container format is passed, so ffmpeg picks it from the extension of the path.
bool writeExportedAac(const QString &source, const QString &path)
{
    return runFfmpeg({"-i", source, "-ar", "44100", "-c:a", "aac", "-b:a", "128k", path});
}

// Voices are reused in rotation: three voices speak four of the twelve sentences each. The list
// must not be empty, as its size is the divisor.
std::optional<Conversation> voiceConversation(const QStringList &voices, const QString &folder, double pause)
{
    QList<ConversationTurn> turns;
    for (qsizetype i = 0; i < kMeetingSentences.size(); ++i) {
        const QString &voice = voices[i % voices.size()];
        std::optional<std::vector<float>> speech = synthesise(voice, kMeetingSentences[i], folder);
        if (!speech || speech->empty())
            return std::nullopt;
        turns.append({voice, std::move(*speech)});
    }
    return joinTurns(turns, QDir(folder).filePath(QStringLiteral("conversation.wav")), pause);
}

// Paul Kellet's filter over seeded white noise.
void addPinkNoise(std::vector<float> &samples, const QList<DiarizationSegment> &reference, double snrDb)
{
    // Only samples inside the reference turns count, so long pauses do not pull the speech level
    // down. Where turns overlap, the shared samples count once per turn.
    double speechPower = 0;
    std::size_t speechSamples = 0;
    for (const DiarizationSegment &turn : reference)
        for (std::size_t i = std::size_t(turn.startTime * 16000); i < std::size_t(turn.endTime * 16000) && i < samples.size();
             ++i, ++speechSamples)
            speechPower += double(samples[i]) * samples[i];
    // The lower bound of 1 avoids dividing by zero. Without any reference samples the power stays
    // 0, the gain becomes 0 and no noise is added.
    speechPower /= double(std::max<std::size_t>(1, speechSamples));
    std::mt19937 random(11);
    std::normal_distribution<double> white(0.0, 1.0);
    // The noise is made in full first, because the gain depends on its measured power.
    std::vector<double> noise(samples.size());
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, power = 0;
    for (double &n : noise) {
        const double w = white(random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        n = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        // Set after n is computed, so that n uses the value left by the previous sample; moving it
        // up would change the filter.
        b6 = w * 0.115926;
        power += n * n;
    }
    power /= double(std::max<std::size_t>(1, noise.size()));
    // The wanted noise power is the speech power divided by 10^(snrDb / 10). Speech power 0.04 at
    // 10 dB asks for 0.004; with a measured noise power of 1 the gain is sqrt(0.004), about 0.063.
    const double gain = std::sqrt(speechPower / std::pow(10.0, snrDb / 10) / std::max(1e-12, power));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] += float(noise[i] * gain);
}

bool writeWav16(const QString &path, const std::vector<float> &samples, int sampleRate)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Two bytes per mono sample. The WAV size fields are 32 bits wide, which bounds the length
    // that can be written.
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray header;
    const auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    // The RIFF size leaves out its own 8 leading bytes: 44 header bytes minus 8, plus the data.
    put32(36 + dataBytes);
    header.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(quint32(sampleRate));
    // Bytes per second for one channel of 2-byte samples: 32000 at 16 kHz.
    put32(quint32(sampleRate * 2));
    put16(2);
    put16(16);
    header.append("data");
    put32(dataBytes);
    file.write(header);
    QByteArray data(qsizetype(dataBytes), Qt::Uninitialized);
    // Clamped before the cast, because converting a float outside the integer's range is
    // undefined. Both ends are symmetric: 1.0 becomes 32767 and -1.0 becomes -32767.
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(qint16(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f), data.data() + 2 * i);
    return file.write(data) == data.size();
}

} // namespace murvane::test
