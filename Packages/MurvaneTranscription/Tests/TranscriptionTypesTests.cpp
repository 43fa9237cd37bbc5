// The transcript model, the provider choices, the engines and the error texts.
#include "FakeProvider.h"

#include "MurvaneTestSupport/Printers.h"
#include "MurvaneTestSupport/RunTask.h"
#include "MurvaneTranscription/ClientTranscriptionEngine.h"
#include "MurvaneTranscription/TranscriptionProvider.h"
#include "MurvaneTranscription/TranscriptionTypes.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

using namespace murvane;

namespace {
// Encodes a value and decodes the result again. Comparing the outcome with the original shows a
// dropped field only if the sample gives that field something other than its default, so samples
// should be filled with distinctive values.
template<typename T>
T roundTrip(const T &value)
{
    return json::Decoder(value.encode()).decode<T>();
}
// Text that does not parse gives an empty object instead of an error. A literal used in a throwing
// case therefore has to be valid JSON, or the decoder would throw over missing keys and not over
// the value under test.
QJsonObject object(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}
} // namespace

TEST(TranscriptSegment, MinimalSegmentEncodesExactlyFiveKeysAndRoundTrips)
{
    const TranscriptSegment segment{"hello", 1.5, 0.5, true, AudioChannel::system};
    const QJsonObject encoded = segment.encode().toObject();
    // QJsonObject lists its keys sorted, so the expected list is alphabetical and not in field
    // order. Matching the whole list also proves that unset optionals leave no key behind, not
    // even one holding null.
    EXPECT_EQ(encoded.keys(), (QStringList{"channel", "duration", "isFinal", "text", "timestamp"}));
    EXPECT_EQ(encoded.value("channel").toString(), "system");
    EXPECT_EQ(roundTrip(segment), segment);
}

TEST(TranscriptSegment, FullSegmentRoundTripsAndUnknownKeysAreIgnored)
{
    // All optionals are set here, and the two words cover both forms of a timing, with and without
    // confidence. The confidence 0.5 is exact in float and in double, so plain equality holds
    // after the trip through JSON numbers.
    TranscriptSegment segment{"two words",
                              3,
                              1,
                              false,
                              AudioChannel::microphone,
                              "en",
                              3,
                              4,
                              QList<WordTimingInfo>{{"two", 3, 3.4, 0.5f}, {"words", 3.5, 4, std::nullopt}}};
    EXPECT_EQ(roundTrip(segment), segment);

    QJsonObject encoded = segment.encode().toObject();
    encoded.insert("speaker", "A");
    EXPECT_EQ(json::Decoder(encoded).decode<TranscriptSegment>(), segment);
}

TEST(TranscriptSegment, NullOptionalsReadAsAbsentAndBadValuesFail)
{
    const auto decoded = json::Decoder(object(R"({"text":"a","timestamp":0,"duration":1,"isFinal":true,
        "channel":"microphone","language":null,"words":null})"))
                                 .decode<TranscriptSegment>();
    EXPECT_FALSE(decoded.language);
    EXPECT_FALSE(decoded.words);

    // In order: an unknown channel, a known channel in the wrong letter case, a missing isFinal, a
    // number given as a string, and a word without its end. The last shows that one bad list
    // element fails the whole segment instead of being skipped.
    const char *bad[] = {
            R"({"text":"a","timestamp":0,"duration":1,"isFinal":true,"channel":"speaker"})",
            R"({"text":"a","timestamp":0,"duration":1,"isFinal":true,"channel":"Microphone"})",
            R"({"text":"a","timestamp":0,"duration":1,"channel":"system"})",
            R"({"text":"a","timestamp":"0","duration":1,"isFinal":true,"channel":"system"})",
            R"({"text":"a","timestamp":0,"duration":1,"isFinal":true,"channel":"system","words":[{"word":"x","start":0}]})",
    };
    for (const char *text : bad)
        EXPECT_THROW(json::Decoder(object(text)).decode<TranscriptSegment>(), json::DecodingError) << text;
}

TEST(WordTimingInfo, ConfidenceIsLeftOutWhenAbsentAndNullReadsAsAbsent)
{
    const WordTimingInfo word{"hi", 1, 2, std::nullopt};
    EXPECT_FALSE(word.encode().toObject().contains("confidence"));
    const auto decoded
            = json::Decoder(object(R"({"word":"hi","start":1,"end":2,"confidence":null})")).decode<WordTimingInfo>();
    EXPECT_EQ(decoded, word);
}

TEST(TranscriptionTier, RawValuesAndOrder)
{
    // Raw values outside the range give nothing; they are not clamped to the nearest tier.
    EXPECT_FALSE(TranscriptionTiers::fromRaw(0));
    EXPECT_FALSE(TranscriptionTiers::fromRaw(4));
    EXPECT_EQ(TranscriptionTiers::fromRaw(2), TranscriptionTier::localWhisper);
    // The tiers are compared with <, so their order is part of the contract: system, then
    // localWhisper, then serverStreaming.
    EXPECT_LT(TranscriptionTier::system, TranscriptionTier::localWhisper);
    EXPECT_LT(TranscriptionTier::localWhisper, TranscriptionTier::serverStreaming);
}

TEST(TranscriptionProviderOption, RawValuesAndSelectableList)
{
    EXPECT_EQ(fromRaw<TranscriptionProviderOption>("system_speech"), TranscriptionProviderOption::systemSpeech);
    // The raw value is the snake-case text, not the enumerator's name.
    EXPECT_FALSE(fromRaw<TranscriptionProviderOption>("systemSpeech"));
    // The underscore in auto_ exists because auto is a C++ keyword; it must not leak into the raw
    // value.
    EXPECT_EQ(rawValue(TranscriptionProviderOption::auto_), "auto");
    // List equality checks the order too. systemSpeech can be read from its raw value, as above,
    // yet is not offered for selection.
    EXPECT_EQ(TranscriptionProviderOptions::selectableOptions(),
              (QList{TranscriptionProviderOption::auto_, TranscriptionProviderOption::whisper,
                     TranscriptionProviderOption::speechAnalyzer}));
    EXPECT_EQ(TranscriptionProviderOptions::engine(TranscriptionProviderOption::whisper),
              ClientTranscriptionEngine::whisperBase);
}

TEST(TranscriberError, DescriptionsEmbedTheCarriedValuesUnchanged)
{
    EXPECT_EQ(TranscriberError::providerWarmingUp("Whisper · base").localizedDescription(),
              QString("Provider 'Whisper · base' is still warming up"));
    // An empty name keeps its quotes and gets no substitute text.
    EXPECT_EQ(TranscriberError::providerWarmingUp("").localizedDescription(), "Provider '' is still warming up");
    // what() returns a C string, so the characters have to be compared and not the pointers.
    EXPECT_STREQ(TranscriberError::providerWarmingUp("x").what(), "Provider 'x' is still warming up");
    // The inner error's own description is appended after the colon, so the cause stays readable
    // through the wrapping.
    EXPECT_EQ(TranscriberError::recognitionFailed(makeErrorPtr(TranscriberError::audioConversionFailed()))
                      .localizedDescription(),
              "Speech recognition failed: Failed to convert audio to required format");
    EXPECT_EQ(TranscriberError::providerUnavailable().localizedDescription(), "No transcription provider is available");
    EXPECT_EQ(TranscriberStartError::localeNotSupported("de-AT").localizedDescription(),
              "Locale 'de-AT' not supported for on-device transcription");
    // The hyphen in de-AT and the underscore in en_US both come through as given: the identifier
    // is not normalised.
    EXPECT_EQ(TranscriberStartError::modelNotInstalled("en_US").localizedDescription(),
              "Speech model for 'en_US' not installed");
}

TEST(ClientTranscriptionEngine, IdentifiersNamesAndLanguages)
{
    using namespace ClientTranscriptionEngines;
    EXPECT_EQ(engineForIdentifier(QString("whisper_base")), ClientTranscriptionEngine::whisperBase);
    EXPECT_EQ(displayName(ClientTranscriptionEngine::whisperBase), QString::fromUtf8("On-device — Whisper"));
    // The speech engines keep their stored values and name what serves them here.
    EXPECT_EQ(displayName(ClientTranscriptionEngine::appleSpeech), QString::fromUtf8("On-device — PocketSphinx"));
    EXPECT_EQ(rawValue(ClientTranscriptionEngine::appleSpeech), QStringLiteral("apple_speech"));
    EXPECT_FALSE(displayName(ClientTranscriptionEngine::appleDictation).contains(QStringLiteral("Apple")));
    EXPECT_FALSE(subtitle(ClientTranscriptionEngine::appleDictation).contains(QStringLiteral("Apple")));
    EXPECT_FALSE(fromRaw<ClientTranscriptionEngine>("whisper_large"));
    // Two lookups treat the same unknown text differently: fromRaw gives nothing, while
    // engineForIdentifier falls back to unknown, as it does for an absent identifier.
    EXPECT_EQ(engineForIdentifier(QString("whisper_large")), ClientTranscriptionEngine::unknown);
    EXPECT_EQ(engineForIdentifier(std::nullopt), ClientTranscriptionEngine::unknown);
    EXPECT_EQ(subtitle(ClientTranscriptionEngine::none), "");
    EXPECT_EQ(subtitle(ClientTranscriptionEngine::unknown), "");
    // Adding or removing an engine changes this count and has to be matched here.
    EXPECT_EQ(allCases().size(), 11);
    EXPECT_EQ(selectableCases().first(), ClientTranscriptionEngine::whisperBase);

    // std::get throws if the engine's support is not the Restricted alternative, so this line also
    // checks the kind of support.
    const auto dictation = std::get<Restricted>(languageSupport(ClientTranscriptionEngine::appleDictation)).codes;
    EXPECT_EQ(dictation.size(), 33);
    // The codes are bare languages: zh is listed, its regional form zh-CN is not.
    EXPECT_TRUE(dictation.contains("yue") && dictation.contains("zh") && !dictation.contains("zh-CN"));
    EXPECT_EQ(std::get<Restricted>(languageSupport(ClientTranscriptionEngine::mistral)).codes.size(), 9);
    EXPECT_TRUE(std::holds_alternative<Wide>(languageSupport(ClientTranscriptionEngine::openai)));
    EXPECT_TRUE(std::holds_alternative<Dynamic>(languageSupport(ClientTranscriptionEngine::appleSpeech)));
    EXPECT_EQ(integrationIdentifier(ClientTranscriptionEngine::mistral), QString("mistral"));
    EXPECT_FALSE(integrationIdentifier(ClientTranscriptionEngine::appleSpeech));
    EXPECT_EQ(toAuthorized(ClientTranscriptionEngine::appleDictation),
              Authorized::ClientTranscriptionEngine::appleDictation);

    EXPECT_EQ(decode(json::Decoder(QJsonValue("apple_speech"))), ClientTranscriptionEngine::appleSpeech);
    // Decoding is strict where engineForIdentifier is lenient: unrecognised text throws and does
    // not become unknown.
    EXPECT_THROW((void)decode(json::Decoder(QJsonValue("Apple Speech"))), json::DecodingError);
}

TEST(MakePCMBuffer, OnlyMonoBuffersWithSamples)
{
    const float samples[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const auto mono = makePCMBuffer(AudioSampleBuffer::fromFloats(samples, 4, 1, 16000, MediaTime(0, 16000)));
    // This has to stop the test on failure, because the next lines dereference the buffer.
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->frameLength, 4);
    EXPECT_FLOAT_EQ(mono->floatChannelData()[3], 0.4f);
    // The same four floats read as two frames of two channels: there are samples enough, so the
    // channel count is what gets the buffer refused.
    EXPECT_FALSE(makePCMBuffer(AudioSampleBuffer::fromFloats(samples, 2, 2, 16000, MediaTime(0, 16000))));
    EXPECT_FALSE(makePCMBuffer(AudioSampleBuffer::fromFloats(samples, 0, 1, 16000, MediaTime(0, 16000))));
}

TEST(TranscriptionProvider, ProviderWithoutLiveRecognitionHasAnEndedStream)
{
    test::FakeProvider provider("file only");
    auto stream = provider.segments();
    // The stream has already ended, so next() completes with nothing instead of waiting for a
    // segment.
    EXPECT_FALSE(test::runTask(stream->next()));
}

TEST(TranscriptSegmentStream, ReaderWaitsAcrossThreadsAndSeesTheEnd)
{
    auto stream = TranscriptSegmentStream::make();
    // The lambda copies the handle, so the producer thread and the reader below work on the same
    // stream.
    std::thread producer([stream] {
        for (int i = 0; i < 3; ++i)
            stream->yield(TranscriptSegment{QString::number(i), double(i), 1, i == 2, AudioChannel::microphone});
        // Ends the reader's loop. Without it, next() would go on waiting after the third segment.
        stream->finish();
    });
    QStringList texts;
    while (auto segment = test::runTask(stream->next()))
        texts << segment->text;
    producer.join();
    EXPECT_EQ(texts, (QStringList{"0", "1", "2"}));
    // A segment yielded after finish() is dropped: the following read reports the end again, not
    // "late".
    stream->yield(TranscriptSegment{"late"});
    EXPECT_FALSE(test::runTask(stream->next()));
}
