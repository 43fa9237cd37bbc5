// Damaged and mismatched checkpoints give clear errors, never a crash.
#include <MurvaneWhisper/Checkpoint.h>
#include <MurvaneWhisper/WhisperRecognizer.h>

#include <MurvaneTestSupport/WhisperModelFixture.h>

#include <MurvaneLog/MurvaneError.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

using namespace murvane;
using namespace murvane::whisper;

namespace {

// Hands the whole file to the change as one buffer and writes the result back. The helper returns
// void because ASSERT_TRUE needs that, and a failed open leaves only this helper: the calling test
// is marked failed but goes on.
void rewrite(const QString &path, const std::function<void(QByteArray &)> &change)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    change(bytes);
    // The file is emptied first because a change may shorten the bytes: after a cut to 5 bytes,
    // the old tail would otherwise still follow them and the file would keep its full length.
    file.resize(0);
    file.seek(0);
    file.write(bytes);
}

// One way to spoil a good checkpoint. The name becomes part of the test's name, so it must be
// unique and made of letters, digits and underscores.
struct DamageCase
{
    const char *name;
    const char *file;
    // Empty means that the file is deleted instead of changed.
    std::function<void(QByteArray &)> damage;
    const char *expected; // part of the error text
};

class DamagedCheckpoint : public ::testing::TestWithParam<DamageCase>
{
};

// Writes a good model, spoils one file of it and expects the load to throw a CommonError whose
// text holds the expected words, in upper or lower case. The directory is new for each case, so no
// damage carries over into the next.
TEST_P(DamagedCheckpoint, IsRefusedWithItsReason)
{
    const DamageCase &param = GetParam();
    QTemporaryDir dir;
    test::writeTinyWhisperModel(dir.path(),
                                {.dModel = 32, .encoderLayers = 1, .decoderLayers = 1, .heads = 2, .ffnDim = 64});
    const QString path = dir.filePath(QString::fromLatin1(param.file));
    // A case built with nullptr holds an empty std::function, which tests false here.
    if (param.damage)
        rewrite(path, param.damage);
    else
        QFile::remove(path);
    try {
        WhisperModel::load(dir.path());
        // Reached only when the load throws nothing. An exception of another type passes the
        // handler below, and the test framework reports it as a failure.
        FAIL() << "loaded a damaged checkpoint";
    } catch (const CommonError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String(param.expected), Qt::CaseInsensitive))
                << QString::fromUtf8(error.what()).toStdString();
    }
}

// The weights file starts with an 8-byte little-endian header length, then the JSON header. Five
// bytes cannot hold that length, byte 7 is its highest byte, so 0x7f there makes it enormous, and
// byte 9 is the second character of the JSON. The cases that replace text need the exact spelling
// the fixture writes, spaces included: if nothing matches, the file stays good, the load succeeds
// and the case fails.
INSTANTIATE_TEST_SUITE_P(
        Files, DamagedCheckpoint,
        ::testing::Values(
                DamageCase{"TruncatedWeights", "model.safetensors", [](QByteArray &b) { b.truncate(b.size() / 2); },
                           "corrupted"},
                DamageCase{"TinyWeightsFile", "model.safetensors", [](QByteArray &b) { b.truncate(5); }, "corrupted"},
                DamageCase{"HeaderPastEnd", "model.safetensors", [](QByteArray &b) { b[7] = 0x7f; }, "corrupted"},
                DamageCase{"GarbledHeader", "model.safetensors", [](QByteArray &b) { b[9] = '#'; }, "corrupted"},
                DamageCase{"MissingTensor", "model.safetensors",
                           [](QByteArray &b) {
                               // The new name is as long as the old one, so the header length and
                               // the data offsets still hold and only the tensor's name is wrong.
                               b.replace("model.decoder.layer_norm.bias", "model.decoder.layer_norm.bia_");
                           },
                           "corrupted"},
                DamageCase{"WeightsMissing", "model.safetensors", nullptr, "missing"},
                DamageCase{"ConfigNotJson", "config.json", [](QByteArray &b) { b = "{\"d_model\": "; }, "corrupted"},
                DamageCase{"ConfigMissing", "config.json", nullptr, "missing"},
                DamageCase{"ConfigWidthDiffers", "config.json",
                           [](QByteArray &b) { b.replace("\"d_model\": 32", "\"d_model\": 48"); }, "does not match"},
                DamageCase{"ConfigNegativeCount", "config.json",
                           [](QByteArray &b) { b.replace("\"encoder_layers\": 1", "\"encoder_layers\": -3"); },
                           "corrupted"},
                DamageCase{"NoTimestampsTokenOutsideVocabulary", "generation_config.json",
                           [](QByteArray &b) {
                               // The whole file becomes this one key, so the id is the only thing
                               // left in it to object to.
                               b = QJsonDocument(QJsonObject{{"no_timestamps_token_id", 900000}}).toJson();
                           },
                           "corrupted"},
                DamageCase{"TokenizerNotJson", "tokenizer.json", [](QByteArray &b) { b.truncate(100); }, "corrupted"},
                DamageCase{"TokenizerMissing", "tokenizer.json", nullptr, "missing"}),
        [](const auto &info) { return std::string(info.param.name); });

// The weights are read through the file's descriptor, not its mapping: a file cut short after it
// was opened (a download replaced in place, a full disk's copy) refuses the tensors past its new
// end by the place it ends, where reading them in place would end the program.
TEST(DamagedCheckpoint, AFileCutShortAfterItsOpeningIsRefusedWhereItEnds)
{
    QTemporaryDir dir;
    test::writeTinyWhisperModel(dir.path(),
                                {.dModel = 32, .encoderLayers = 1, .decoderLayers = 1, .heads = 2, .ffnDim = 64});
    const QString path = dir.filePath(QStringLiteral("model.safetensors"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    quint64 headerSize = 0;
    // The length is read in the machine's own byte order, which fits the file's on a little-endian
    // processor.
    std::memcpy(&headerSize, bytes.constData(), 8);
    const QJsonObject header = QJsonDocument::fromJson(bytes.mid(8, qsizetype(headerSize))).object();
    // The weights must be opened before the cut below, while the file is whole; opened after it,
    // they would test the opening and not the later reads.
    const SafeTensors weights(path);
    // Cuts the tensor data in half and keeps the header whole. With a header of 1000 bytes in a
    // file of 9008, the data is 8000 bytes and the new size is 8 + 1000 + 4000 = 5008.
    ASSERT_TRUE(file.resize(8 + qint64(headerSize) + (bytes.size() - 8 - qint64(headerSize)) / 2));
    int refused = 0, read = 0;
    for (auto it = header.begin(); it != header.end(); ++it) {
        // This header entry holds free-form strings about the file, not a tensor with a shape.
        if (it.key() == QLatin1String("__metadata__"))
            continue;
        // The shape comes from the file's own header, so a refusal cannot be blamed on a wrong
        // shape.
        std::vector<int64_t> shape;
        for (const QJsonValue &d : it.value().toObject().value(QLatin1String("shape")).toArray())
            shape.push_back(d.toInteger());
        try {
            // Both ways of reading are covered: tensors of two or more dimensions as halves, the
            // others through tensor(). The values are dropped, since only whether the call throws
            // counts.
            if (shape.size() >= 2)
                (void)weights.halfTensor(it.key(), shape);
            else
                (void)weights.tensor(it.key(), shape);
            ++read;
        } catch (const CommonError &error) {
            ++refused;
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("cannot be read at byte")))
                    << error.what();
        }
    }
    // Both counts are needed: a reader that refused everything would pass the first check alone,
    // and one that noticed no cut would pass the second.
    EXPECT_GT(refused, 0) << "every tensor read from a file cut in half";
    EXPECT_GT(read, 0) << "the tensors before the cut are as they were";
}

// The files agree with each other here, so only the dimensions handed to load can cause the
// refusal. The mel count is 80 in both sets; the width, layers and heads are what differ.
TEST(CheckpointDimensions, ACheckpointOfAnotherVariantIsRefused)
{
    QTemporaryDir dir;
    test::writeTinyWhisperModel(dir.path(),
                                {.dModel = 32, .encoderLayers = 1, .decoderLayers = 1, .heads = 2, .ffnDim = 64});
    const ExpectedDimensions base{.dModel = 512, .encoderLayers = 6, .decoderLayers = 6, .heads = 8, .numMelBins = 80};
    try {
        WhisperModel::load(dir.path(), base, QStringLiteral("Base"));
        FAIL() << "loaded a checkpoint of the wrong shape";
    } catch (const CommonError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("does not match the Base variant")))
                << QString::fromUtf8(error.what()).toStdString();
    }
    // The same directory loads once the dimensions fit, which shows that the refusal above was not
    // due to the files.
    const ExpectedDimensions same{.dModel = 32, .encoderLayers = 1, .decoderLayers = 1, .heads = 2, .numMelBins = 80};
    EXPECT_NO_THROW(WhisperModel::load(dir.path(), same, QStringLiteral("Tiny")));
}

TEST(Tokenizer, DecodesByteLevelPiecesIntoUtf8)
{
    QTemporaryDir dir;
    test::writeTinyWhisperModel(dir.path(),
                                {.dModel = 32, .encoderLayers = 1, .decoderLayers = 1, .heads = 2, .ffnDim = 64});
    const Tokenizer tokenizer = Tokenizer::load(dir.path());
    // U+0120 stands for the space byte in the byte alphabet, which is why the decoded text below
    // has a plain space before each word.
    const int hello = *tokenizer.id(QStringLiteral("\u0120hello"));
    const int world = *tokenizer.id(QStringLiteral("\u0120world"));
    // "é" is the two bytes C3 A9, each its own byte token ("Ã" and "©" in the byte alphabet).
    const int c3 = *tokenizer.id(QStringLiteral("\u00c3"));
    const int a9 = *tokenizer.id(QStringLiteral("\u00a9"));
    const int eot = *tokenizer.id(QStringLiteral("<|endoftext|>"));
    const int stamp = *tokenizer.id(QStringLiteral("<|1.50|>"));
    // With true, the timestamp and the end token are left out. The bytes of neighbouring tokens
    // must be joined before they are read as UTF-8, because neither C3 nor A9 is a valid character
    // alone.
    EXPECT_EQ(tokenizer.decode({stamp, hello, c3, a9, world, eot}, true), QStringLiteral(" hello\u00e9 world"));
    EXPECT_EQ(tokenizer.decode({stamp, hello, eot}, false), QStringLiteral("<|1.50|> hello<|endoftext|>"));
    EXPECT_TRUE(tokenizer.isSpecial(eot));
    EXPECT_FALSE(tokenizer.isSpecial(hello));
}

// A few bytes that name an id far beyond the tokens they list: refused at once, the tables never
// sized by that id (4 million entries of three tables each).
TEST(Tokenizer, AnIdBeyondTheVocabularyIsRefused)
{
    struct Case
    {
        const char *json;
        bool loads;
    };
    // The first file lists one token but names id 4000000. The second lists three, enough for ids
    // 0 to 2, so id 3 is already one too many. The third has three different spellings on ids 0 to
    // 2 and loads.
    for (const Case &c :
         {Case{R"({"model":{"vocab":{"a":4000000}}})", false},
          Case{R"({"model":{"vocab":{"a":0,"b":1}},"added_tokens":[{"id":3,"content":"<|x|>"}]})", false},
          // Added tokens that repeat a vocabulary entry leave room for one more id.
          Case{R"({"model":{"vocab":{"a":0,"<|e|>":1}},"added_tokens":[{"id":1,"content":"<|e|>"},)"
               R"({"id":2,"content":"<|x|>"}]})",
               true}}) {
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath(QStringLiteral("tokenizer.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.json);
        // Closing flushes the buffered write; without it the load could find an empty file.
        file.close();
        try {
            const Tokenizer tokenizer = Tokenizer::load(dir.path());
            EXPECT_TRUE(c.loads) << c.json << " loaded " << tokenizer.size() << " ids";
        } catch (const CommonError &error) {
            EXPECT_FALSE(c.loads) << c.json << ": " << error.what();
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("beyond its vocabulary")))
                    << error.what();
        }
    }
}

// Spellings that are prefixes of each other, an id the file leaves out, and an added token that
// repeats its vocabulary entry: each spelling finds its own id, and nothing else finds one.
TEST(Tokenizer, EachSpellingFindsItsOwnIdAndNoOther)
{
    QTemporaryDir dir;
    QFile file(QDir(dir.path()).filePath(QStringLiteral("tokenizer.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"model":{"vocab":{"ab":2,"a":0,"abc":3,"b":4,"\u0120hi":5,"<|e|>":6}},)"
               R"("added_tokens":[{"id":6,"content":"<|e|>"},{"id":7,"content":"<|x|>"}]})");
    file.close();
    const Tokenizer tokenizer = Tokenizer::load(dir.path());
    // Seven different ids are listed, but the highest is 7, so the size is 8 with the gap at 1
    // counted.
    ASSERT_EQ(tokenizer.size(), 8) << "the ids run to the highest listed";
    struct Case
    {
        QString spelling;
        std::optional<int> id;
    };
    // The misses go one character past a known spelling, branch off after its first letter, or
    // differ only in case.
    for (const Case &c : {Case{QStringLiteral("a"), 0}, Case{QStringLiteral("ab"), 2}, Case{QStringLiteral("abc"), 3},
                          Case{QStringLiteral("b"), 4}, Case{QStringLiteral("\u0120hi"), 5},
                          Case{QStringLiteral("<|e|>"), 6}, Case{QStringLiteral("<|x|>"), 7},
                          Case{QStringLiteral("abcd"), std::nullopt}, Case{QStringLiteral("ac"), std::nullopt},
                          Case{QStringLiteral("A"), std::nullopt}, Case{QString(), std::nullopt}}) {
        // Compares optionals, so a miss equals only nullopt: a lookup that answered 0 for an
        // unknown spelling would fail.
        EXPECT_EQ(tokenizer.id(c.spelling), c.id) << "the id of \"" << c.spelling.toStdString() << "\"";
        if (c.id) {
            EXPECT_EQ(tokenizer.piece(*c.id), c.spelling) << "the spelling of id " << *c.id;
        }
    }
    // Id 1 is listed by nothing: no spelling, no bytes.
    EXPECT_EQ(tokenizer.piece(1), QString());
    // Id 0 gives "a", 1 nothing, 3 "abc", 5 " hi", and 7 is special and skipped.
    EXPECT_EQ(tokenizer.decode({0, 1, 3, 5, 7}, true), QStringLiteral("aabc hi"));
    EXPECT_EQ(tokenizer.decode({3, 6, 0}, false), QStringLiteral("abc<|e|>a"));
    // Id 7 is listed only among the added tokens and id 5 only in the vocabulary.
    EXPECT_TRUE(tokenizer.isSpecial(7));
    EXPECT_FALSE(tokenizer.isSpecial(5));
}

TEST(CompressionRatio, RepetitionCompressesFarBetterThanProse)
{
    // The phrase is 16 bytes, so 20 copies make 320 bytes of pure repetition. The prose below is
    // held against the same limit from the other side.
    EXPECT_GT(WhisperRecognizer::compressionRatio(QByteArray(" the the the the").repeated(20)), 2.4f);
    EXPECT_LT(WhisperRecognizer::compressionRatio(" So what did you decide about the budget for next quarter?"), 2.4f);
    // Empty input has a defined result, exactly zero, and so stays under the limit.
    EXPECT_EQ(WhisperRecognizer::compressionRatio({}), 0.0f);
}

} // namespace
