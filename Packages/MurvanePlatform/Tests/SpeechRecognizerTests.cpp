// The speech model inventory over model folders, the pocketsphinx recognizer and whole-file decoding.
#include "MurvanePlatform/AudioCapture/AudioFileReader.h"
#include "MurvanePlatform/Speech/SpeechAssetInventory.h"
#include "MurvanePlatform/Speech/SpeechRecognizer.h"
#include "MurvaneTestSupport/HangGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace murvane;
using namespace murvane::Speech;

namespace {

// Checks how speech models are found in folders, how samples become recognised words and how audio
// files become mono samples. The inventory test builds folders of placeholder files, while the
// recognizer tests take a model from the installed pocketsphinx folders. Recordings pass through
// the file reader as floats, are converted to 16-bit samples and go to the recognizer, first
// through process and then through finish. The reader tests make most of their input themselves,
// one of them with ffmpeg.
const QString packagedModels = QStringLiteral("/usr/share/pocketsphinx/model");
const QString librivox = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");

// Creates missing parent folders first. The default content is one byte rather than none because
// the inventory rejects an empty dictionary; that case is made by passing an empty content.
void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
}

// Writes the files that let a folder count as an acoustic model. Their content is a placeholder,
// which is enough for the inventory's scan but not for decoding.
void touchAcousticModel(const QString &folder)
{
    for (const char *part : {"mdef", "means", "variances", "transition_matrices", "sendump"})
        touch(folder + "/" + part);
}

std::vector<int16_t> toInt16(const std::vector<float> &samples)
{
    std::vector<int16_t> result(samples.size());
    // Clamping comes before the cast because converting a float outside the 16-bit range is
    // undefined. So 1.5 becomes 32767, -1.0 becomes -32767 and 0.5 is cut to 16383.
    for (size_t i = 0; i < samples.size(); ++i)
        result[i] = int16_t(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
    return result;
}

// Feeds all samples in one call and then ends the input. Both steps share one handler, so the list
// holds volatile and final results in the order they were delivered.
QList<RecognitionResult> recognize(SpeechRecognizer &recognizer, const std::vector<int16_t> &samples)
{
    QList<RecognitionResult> results;
    const auto handler = [&](const RecognitionResult &result) { results << result; };
    recognizer.process(samples, handler);
    recognizer.finish(handler);
    return results;
}

} // namespace

TEST(SpeechLocales, IdentifiersAndLanguageCodes)
{
    // Underscores become hyphens, an encoding suffix is dropped, and the case follows the part:
    // language lower, script capitalised, region upper, as in zh_hans_cn to zh-Hans-CN.
    const std::pair<QString, QString> forms[] = {{"en-us", "en-US"}, {"en_US.UTF-8", "en-US"},
                                                 {"de", "de"},       {"zh_hans_cn", "zh-Hans-CN"},
                                                 {"C", "C"},         {"", ""}};
    for (const auto &[in, out] : forms)
        EXPECT_EQ(bcp47Identifier(in), out) << in.toStdString();
    EXPECT_EQ(languageCode("en-GB"), "en");
    EXPECT_EQ(languageCode("yue"), "yue");
    // "C" passes through the identifier function unchanged, yet it is no language, so the code
    // comes back empty, as it does for digits.
    EXPECT_EQ(languageCode("C"), "");
    EXPECT_EQ(languageCode("1234"), "");
}

TEST(PocketSphinxAssetInventory, ServesCompleteModelFoldersOnly)
{
    QTemporaryDir root;
    // Complete: acoustic model, dictionary and language model (the phone model is no word model).
    touchAcousticModel(root.filePath("en-us/en-us"));
    touch(root.filePath("en-us/cmudict-en-us.dict"));
    touch(root.filePath("en-us/en-us-phone.lm.bin"));
    touch(root.filePath("en-us/en-us.lm.bin"));
    // Complete with a grammar in place of a language model.
    touchAcousticModel(root.filePath("de-de/acoustic"));
    touch(root.filePath("de-de/words.dic"));
    touch(root.filePath("de-de/commands.gram"));
    // Incomplete: no language model or grammar; and a folder that names no locale.
    touchAcousticModel(root.filePath("fr-fr/acoustic"));
    touch(root.filePath("fr-fr/fr.dict"));
    touchAcousticModel(root.filePath("voices/acoustic"));
    // Incomplete: an empty dictionary.
    touchAcousticModel(root.filePath("it-it/acoustic"));
    touch(root.filePath("it-it/it.dict"), "");
    touch(root.filePath("it-it/it.lm.bin"));

    // The second argument is the maximum number of reserved locales, kept at one so that a second
    // locale exceeds it below.
    PocketSphinxAssetInventory inventory({root.path()}, 1);
    // Folder names are normalised, de-de to de-DE, and the list is in alphabetical order.
    EXPECT_EQ(inventory.supportedLocales(), (QStringList{"de-DE", "en-US"}));
    EXPECT_TRUE(inventory.isTranscriberAvailable());
    // The phone model lies in the same folder and must not be picked in place of this file.
    EXPECT_EQ(inventory.model("en-US")->languageModel, root.filePath("en-us/en-us.lm.bin"));
    EXPECT_EQ(inventory.model("de-DE")->grammar, root.filePath("de-de/commands.gram"));
    EXPECT_EQ(inventory.status("en-US"), AssetStatus::installed);
    EXPECT_EQ(inventory.status("fr-FR"), AssetStatus::unsupported);
    EXPECT_EQ(inventory.supportedLocale("en_us"), QString("en-US"));
    // Sharing the language is not enough: en-US does not stand in for en-GB.
    EXPECT_FALSE(inventory.supportedLocale("en-GB"));
    EXPECT_FALSE(inventory.assetInstallationRequest("fr-FR"));

    // Reservations: only installed locales, up to the maximum.
    EXPECT_FALSE(inventory.reserve("fr-FR"));
    EXPECT_TRUE(inventory.reserve("en-US"));
    // Reserving a locale that is already held succeeds and takes no further place, even at the
    // maximum of one.
    EXPECT_TRUE(inventory.reserve("en-US"));
    try {
        // Going over the maximum throws, whereas a locale without an installed model just returns
        // false.
        inventory.reserve("de-DE");
        FAIL();
    } catch (const SpeechAssetError &error) {
        EXPECT_NE(std::string(error.what()).find("Too many allocated locales"), std::string::npos);
    }
    // Frees the only place, so the reservation that threw above now succeeds.
    EXPECT_TRUE(inventory.release("en-US"));
    EXPECT_TRUE(inventory.reserve("de-DE"));
    EXPECT_EQ(inventory.reservedLocales(), QStringList{"de-DE"});

    // A root folder that does not exist gives an inventory without models, not an error.
    PocketSphinxAssetInventory empty({root.filePath("missing")});
    EXPECT_FALSE(empty.isTranscriberAvailable());
}

TEST(SpeechRecognizer, RecognisesReadSpeechWithWordTimes)
{
    PocketSphinxAssetInventory inventory({packagedModels});
    const auto model = inventory.model("en-US");
    ASSERT_TRUE(model) << "pocketsphinx-en-us is not installed";
    // Without volatile results each run is expected to deliver exactly one result, the final one.
    auto recognizer = SpeechRecognizer::create(*model, {});
    const auto audio = readMonoAudioFile(librivox + "sense_and_sensibility_01_austen_64kb-0880.wav", 16000);
    // Three seconds of silence in front move every word by three seconds.
    std::vector<float> padded(3 * 16000, 0.0f);
    padded.insert(padded.end(), audio.samples.begin(), audio.samples.end());

    // The same recognizer serves both runs, so finish must leave it ready for new input with times
    // starting at zero. Otherwise the shift measured below would also contain the length of the
    // first recording.
    const auto plain = recognize(*recognizer, toInt16(audio.samples));
    const auto shifted = recognize(*recognizer, toInt16(padded));
    ASSERT_EQ(plain.size(), 1);
    ASSERT_EQ(shifted.size(), 1);
    EXPECT_TRUE(plain.first().isFinal);
    EXPECT_TRUE(plain.first().text.startsWith("he was not an")) << plain.first().text.toStdString();
    // The silence in front changes the decoder's running normalisation, so later words may differ.
    EXPECT_EQ(plain.first().words.first().word, shifted.first().words.first().word);
    const auto &words = plain.first().words;
    ASSERT_FALSE(words.isEmpty());
    // Neighbouring words may share a start time, but none may start before the one in front of it.
    for (qsizetype i = 1; i < words.size(); ++i)
        EXPECT_GE(words[i].start, words[i - 1].start);
    EXPECT_GT(words.first().start, 0.0);
    // The last word has to end within the recording, with 50 ms of slack.
    EXPECT_LT(words.last().start + words.last().duration, double(audio.samples.size()) / audio.sampleRate + 0.05);
    EXPECT_NEAR(shifted.first().words.first().start - words.first().start, 3.0, 0.15);
    EXPECT_NEAR(shifted.first().rangeStart - plain.first().rangeStart, 3.0, 0.15);
}

TEST(SpeechRecognizer, VolatileResultsPrecedeTheFinalOne)
{
    PocketSphinxAssetInventory inventory({packagedModels});
    const auto model = inventory.model("en-US");
    ASSERT_TRUE(model);
    auto recognizer = SpeechRecognizer::create(*model, {.volatileResults = true});
    const auto audio = readMonoAudioFile(librivox + "sense_and_sensibility_01_austen_64kb-0930.wav", 16000);
    const auto results = recognize(*recognizer, toInt16(audio.samples));
    // At least one volatile result has to come before the final one, hence two or more.
    ASSERT_GE(results.size(), 2);
    EXPECT_FALSE(results.first().isFinal);
    EXPECT_TRUE(results.last().isFinal);
    for (qsizetype i = 0; i + 1 < results.size(); ++i)
        EXPECT_FALSE(results[i].isFinal);
}

TEST(SpeechRecognizer, SilenceGivesNothingAndABrokenModelFails)
{
    PocketSphinxAssetInventory inventory({packagedModels});
    const auto model = inventory.model("en-US");
    ASSERT_TRUE(model);
    auto recognizer = SpeechRecognizer::create(*model, {});
    // Five seconds of zeros give an empty list, not a final result with empty text.
    EXPECT_TRUE(recognize(*recognizer, std::vector<int16_t>(5 * 16000, 0)).isEmpty());

    // A model whose files went missing after the scan fails cleanly instead of ending the process.
    SpeechModel broken = *model;
    // Only the copy is changed, and only its acoustic model path. That alone must make create
    // throw, before any samples are processed.
    broken.acousticModel = QStringLiteral("/nonexistent");
    EXPECT_THROW((void)SpeechRecognizer::create(broken, {}), SpeechRecognizerError);
}

// Markers in angle brackets, square brackets or plus signs stand for silence and noise and give an
// empty word. A number in parentheses marks an alternative pronunciation in the dictionary and is
// cut off, so read(2) counts as read.
TEST(SpeechRecognizer, SpokenWordsLeaveFillersOut)
{
    EXPECT_EQ(spokenWord("<s>"), "");
    EXPECT_EQ(spokenWord("<sil>"), "");
    EXPECT_EQ(spokenWord("[NOISE]"), "");
    EXPECT_EQ(spokenWord("+breath+"), "");
    EXPECT_EQ(spokenWord("read(2)"), "read");
    EXPECT_EQ(spokenWord("dashwood"), "dashwood");
}

TEST(AudioFileReader, MixesDownResamplesAndReportsBrokenFiles)
{
    QTemporaryDir dir;
    const QString stereo = dir.filePath("stereo.m4a");
    // One second of stereo AAC at 48000 Hz makes a single file exercise decoding, mixing down and
    // resampling.
    ASSERT_EQ(test::runProgram("ffmpeg",
                                {"-loglevel", "error", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=1:sample_rate=48000", "-ac", "2", "-c:a", "aac", stereo}),
              0);
    const auto audio = readMonoAudioFile(stereo, 16000);
    EXPECT_EQ(audio.sampleRate, 16000);
    EXPECT_EQ(audio.sourceSampleRate, 48000);
    EXPECT_EQ(audio.sourceChannels, 2);
    // One second at 16000 Hz is 16000 samples; the 40 allowed either way are 2.5 ms.
    EXPECT_NEAR(double(audio.samples.size()), 16000, 40);

    const auto native = readMonoAudioFile(librivox + "sense_and_sensibility_01_austen_64kb-0880.wav");
    // Without a target rate the file keeps its own, so the sample count can be compared exactly.
    EXPECT_EQ(native.samples.size(), 47840u);

    const QString garbage = dir.filePath("garbage.m4a");
    QFile file(garbage);
    // The write is checked so that the error expected below comes from the content and not from an
    // empty or absent file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'x')) == 4096)
            << "could not write " << garbage.toStdString() << ": " << file.errorString().toStdString();
    // Puts the buffered bytes on disk before the reader opens the file by its path.
    file.close();
    EXPECT_THROW((void)readMonoAudioFile(garbage, 16000), AudioFileError);
    try {
        (void)readMonoAudioFile(dir.filePath("missing.m4a"), 16000);
        FAIL();
    } catch (const AudioFileError &error) {
        EXPECT_EQ(error.kind(), AudioFileError::Kind::cannotOpen);
    }
}

TEST(AudioFileReader, ASampleRateNoConversionTakesIsABrokenFile)
{
    // A WAV header's rate is any 32-bit number: hundreds of megahertz made the converter take
    // gigabytes and minutes to set up before the first sample.
    QTemporaryDir dir;
    const auto wav = [&](quint32 rate) {
        // The length is given explicitly because the zero bytes of the size field would otherwise
        // end the string after "RIFF".
        QByteArray bytes("RIFF\0\0\0\0WAVEfmt ", 16);
        // Appends the lowest byte first, as WAV requires: 8000 is 0x1f40, so four bytes come out
        // as 40 1f 00 00.
        const auto add = [&](quint32 value, int size) {
            for (int i = 0; i < size; ++i)
                bytes.append(char((value >> (8 * i)) & 0xff));
        };
        add(16, 4);
        add(1, 2); // PCM
        add(1, 2); // mono
        add(rate, 4);
        // Bytes per second: one channel of two-byte samples gives twice the rate. The next two
        // fields are the bytes per frame and the bits per sample, and all three have to agree.
        add(rate * 2, 4);
        add(2, 2);
        add(16, 2);
        bytes.append("data", 4);
        // 2000 bytes of two-byte samples are 1000 samples, the count expected when nothing is
        // converted.
        add(2000, 4);
        bytes.append(QByteArray(2000, '\x10'));
        const QString path = dir.filePath(QStringLiteral("rate-%1.wav").arg(rate));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    // The refused rates lie on both sides of the usable range: two are too high and one is too
    // low.
    for (const quint32 rate : {892485632u, 800000u, 999u}) {
        try {
            (void)readMonoAudioFile(wav(rate), 16000);
            // Records the failure without leaving the test, so the remaining rates are still
            // tried.
            ADD_FAILURE() << rate << " Hz was converted";
        } catch (const AudioFileError &error) {
            EXPECT_EQ(error.kind(), AudioFileError::Kind::cannotDecode) << rate;
        }
    }
    // Kept at its own rate, nothing is converted; 8 kHz is converted as ever.
    EXPECT_EQ(readMonoAudioFile(wav(800000)).samples.size(), 1000u);
    // 1000 samples at 8000 Hz last 0.125 s, which is 2000 samples at 16000 Hz. The source rate
    // still reports what the header said.
    const MonoAudio telephone = readMonoAudioFile(wav(8000), 16000);
    EXPECT_EQ(telephone.sourceSampleRate, 8000);
    EXPECT_NEAR(double(telephone.samples.size()), 2000, 40);
}
