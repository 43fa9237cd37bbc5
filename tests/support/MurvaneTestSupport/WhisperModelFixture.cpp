// Writes a random-weights Whisper checkpoint: tensors named and shaped as the hubs publish them.
#include "WhisperModelFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace murvane::test {

namespace {

// Builds a complete small Whisper checkpoint in a folder: tokenizer, configuration, generation
// settings and a safetensors file of random weights. Token ids are dealt out first, because the
// configuration, the generation settings and the embedding shape all depend on them. The tensors
// are then collected as names with shapes and scales, and that one sorted table is walked twice,
// once for the header's offsets and once for the data. The weights come from a seeded generator,
// so equal options give equal values with the same standard library.
const char *const kLanguages[] = {"en", "de", "fr"};

QString byteToUnicode(int b)
{
    int next = 256;
    for (int i = 0; i < 256; ++i) {
        const bool printable = (i >= 33 && i <= 126) || (i >= 161 && i <= 172) || (i >= 174 && i <= 255);
        const int code = printable ? i : next++;
        if (i == b)
            return QString(QChar(code));
    }
    return {};
}

// Converts to IEEE half precision by moving the exponent from bias 127 to bias 15 and cutting the
// mantissa from 23 bits to 10. For 1.0 the exponent field 127 becomes 15 and the mantissa is 0,
// which gives 0x3c00.
uint16_t floatToHalf(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000;
    const int exponent = static_cast<int>((x >> 23) & 0xff) - 127 + 15;
    uint32_t mantissa = x & 0x7fffff;
    if (exponent <= 0)
        return static_cast<uint16_t>(sign); // tiny values flush to zero; weights never need them
    // Magnitudes of 65536 and above, and NaN too, become a signed infinity.
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7c00);
    // This is half of the 13 bits dropped below, so an exact tie rounds away from zero.
    mantissa += 0x1000; // round to nearest
    // Rounding can carry out of the mantissa: 0x7fffff + 0x1000 passes 0x800000, so the value just
    // under 2.0 becomes 2.0, with the next exponent and an empty mantissa. From exponent 30 the
    // same carry yields infinity.
    if (mantissa & 0x800000)
        return static_cast<uint16_t>(sign | ((exponent + 1) << 10));
    return static_cast<uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A short write counts as a failure too, so a full disk does not pass unnoticed here.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

// Writes the model's files into the folder, replacing those of the same name, and returns their
// names. A folder that could not be made shows up as an exception from the first writeFile. Files
// written before a failure stay where they are.
QStringList writeTinyWhisperModel(const QString &folder, const TinyWhisperModel &o)
{
    QDir().mkpath(folder);
    const QDir dir(folder);

    // Vocabulary: bytes, merges (or filler pieces up to the asked size), then the added tokens.
    QJsonObject vocab;
    int next = 0;
    // Bytes are inserted in order, so the id of a byte's piece equals the byte, 0 to 255.
    for (int b = 0; b < 256; ++b)
        vocab.insert(byteToUnicode(b), next++);
    const QStringList merges
            = {QStringLiteral("\u0120t"),     QStringLiteral("he"),          QStringLiteral("\u0120the"),
               QStringLiteral("in"),          QStringLiteral("er"),          QStringLiteral("\u0120a"),
               QStringLiteral("on"),          QStringLiteral("\u0120s"),     QStringLiteral("re"),
               QStringLiteral("at"),          QStringLiteral("en"),          QStringLiteral("\u0120w"),
               QStringLiteral("nd"),          QStringLiteral("\u0120o"),     QStringLiteral("is"),
               QStringLiteral("\u0120hello"), QStringLiteral("\u0120world"), QStringLiteral("it")};
    // The 18 merged pieces take ids 256 to 273. They must be distinct, since inserting a piece
    // twice would replace its id and leave a gap.
    for (const QString &piece : merges)
        vocab.insert(piece, next++);
    // The order of this list fixes the special ids: the end token must come first and the start
    // token second, because eot and sot are computed from those places.
    QStringList addedNames = {QStringLiteral("<|endoftext|>"), QStringLiteral("<|startoftranscript|>")};
    for (const char *language : kLanguages)
        addedNames << QStringLiteral("<|%1|>").arg(QLatin1String(language));
    addedNames << QStringLiteral("<|translate|>") << QStringLiteral("<|transcribe|>") << QStringLiteral("<|startoflm|>")
               << QStringLiteral("<|startofprev|>") << QStringLiteral("<|nospeech|>")
               << QStringLiteral("<|notimestamps|>");
    // One token for each 0.02 s from 0.00 to 30.00, 1501 in all. They directly follow the
    // no-timestamps token, which is where Whisper decoders expect the first timestamp.
    for (int i = 0; i <= 1500; ++i)
        addedNames << QStringLiteral("<|%1|>").arg(i * 0.02, 0, 'f', 2);
    // The asked size covers the added tokens as well. With 1512 of them, a size of 2000 leaves 488
    // ordinary ids, so filler takes 274 to 487. A size of 1786 or less adds no filler, and the
    // vocabulary then holds 1786 tokens whatever was asked. Filler has no merge rules, so it
    // enlarges the embedding without changing how text is split.
    if (o.vocabSize > 0) {
        const int ordinary = o.vocabSize - static_cast<int>(addedNames.size());
        for (int i = 0; next < ordinary; ++i) {
            const QString piece = QStringLiteral("\u0120w%1").arg(i);
            if (!vocab.contains(piece))
                vocab.insert(piece, next++);
        }
    }
    // The first id after the ordinary pieces, 274 when there is no filler.
    const int eot = next;
    QJsonArray added;
    QJsonObject langToId, taskToId;
    for (const QString &name : addedNames) {
        added.append(QJsonObject{{QStringLiteral("id"), next},
                                 {QStringLiteral("content"), name},
                                 {QStringLiteral("single_word"), false},
                                 {QStringLiteral("lstrip"), false},
                                 {QStringLiteral("rstrip"), false},
                                 {QStringLiteral("normalized"), false},
                                 {QStringLiteral("special"), true}});
        // Six characters fit only a two-letter language such as <|en|>, as the timestamps have at
        // least eight. A longer language code in kLanguages would not reach lang_to_id.
        if (name.size() == 6 && name != QLatin1String("<|0.00|>"))
            langToId.insert(name, next);
        if (name == QLatin1String("<|transcribe|>"))
            taskToId.insert(QStringLiteral("transcribe"), next);
        if (name == QLatin1String("<|translate|>"))
            taskToId.insert(QStringLiteral("translate"), next);
        ++next;
    }
    // Counted from the ids really given out, not from the option, so the configuration and the
    // embedding's row count agree.
    const int vocabSize = next;
    const int sot = eot + 1;
    // The list index doubles as the distance from eot, because added ids are consecutive. Without
    // filler this is 274 + 10 = 284, and <|0.00|> is 285.
    const int noTimestamps = eot + static_cast<int>(addedNames.indexOf(QStringLiteral("<|notimestamps|>")));

    QJsonArray mergeArray;
    for (const QString &m : merges) {
        const QString first = m.size() > 2 ? m.left(m.size() - 1) : m.left(1);
        mergeArray.append(QString(first + u' ' + m.mid(first.size())));
    }
    // The ByteLevel steps use the same byte alphabet as byteToUnicode. All 256 bytes are in the
    // vocabulary, so the model can do without an unknown token.
    const QJsonObject tokenizer{{QStringLiteral("version"), QStringLiteral("1.0")},
                                {QStringLiteral("truncation"), QJsonValue::Null},
                                {QStringLiteral("padding"), QJsonValue::Null},
                                {QStringLiteral("added_tokens"), added},
                                {QStringLiteral("normalizer"), QJsonValue::Null},
                                {QStringLiteral("pre_tokenizer"),
                                 QJsonObject{{QStringLiteral("type"), QStringLiteral("ByteLevel")},
                                             {QStringLiteral("add_prefix_space"), false},
                                             {QStringLiteral("trim_offsets"), true},
                                             {QStringLiteral("use_regex"), true}}},
                                {QStringLiteral("post_processor"), QJsonValue::Null},
                                {QStringLiteral("decoder"),
                                 QJsonObject{{QStringLiteral("type"), QStringLiteral("ByteLevel")},
                                             {QStringLiteral("add_prefix_space"), true},
                                             {QStringLiteral("trim_offsets"), true},
                                             {QStringLiteral("use_regex"), true}}},
                                {QStringLiteral("model"),
                                 QJsonObject{{QStringLiteral("type"), QStringLiteral("BPE")},
                                             {QStringLiteral("dropout"), QJsonValue::Null},
                                             {QStringLiteral("unk_token"), QJsonValue::Null},
                                             {QStringLiteral("continuing_subword_prefix"), QString()},
                                             {QStringLiteral("end_of_word_suffix"), QString()},
                                             {QStringLiteral("fuse_unk"), false},
                                             {QStringLiteral("vocab"), vocab},
                                             {QStringLiteral("merges"), mergeArray}}}};
    writeFile(dir.filePath(QStringLiteral("tokenizer.json")), QJsonDocument(tokenizer).toJson(QJsonDocument::Compact));
    writeFile(dir.filePath(QStringLiteral("tokenizer_config.json")),
              QJsonDocument(QJsonObject{{QStringLiteral("tokenizer_class"), QStringLiteral("WhisperTokenizer")},
                                        {QStringLiteral("model_max_length"), 1024},
                                        {QStringLiteral("bos_token"), QStringLiteral("<|endoftext|>")},
                                        {QStringLiteral("eos_token"), QStringLiteral("<|endoftext|>")},
                                        {QStringLiteral("unk_token"), QStringLiteral("<|endoftext|>")}})
                      .toJson());

    // These sizes must match the tensor shapes below, or a loader will refuse the weights. The
    // 1500 source positions are repeated as a literal in the encoder's position embedding, so the
    // two have to change together.
    const QJsonObject config{
            {QStringLiteral("model_type"), QStringLiteral("whisper")},
            {QStringLiteral("architectures"), QJsonArray{QStringLiteral("WhisperForConditionalGeneration")}},
            {QStringLiteral("activation_function"), QStringLiteral("gelu")},
            {QStringLiteral("d_model"), o.dModel},
            {QStringLiteral("encoder_layers"), o.encoderLayers},
            {QStringLiteral("decoder_layers"), o.decoderLayers},
            {QStringLiteral("encoder_attention_heads"), o.heads},
            {QStringLiteral("decoder_attention_heads"), o.heads},
            {QStringLiteral("encoder_ffn_dim"), o.ffnDim},
            {QStringLiteral("decoder_ffn_dim"), o.ffnDim},
            {QStringLiteral("num_mel_bins"), o.melBins},
            {QStringLiteral("max_source_positions"), 1500},
            {QStringLiteral("max_target_positions"), o.maxTargetPositions},
            {QStringLiteral("vocab_size"), vocabSize},
            {QStringLiteral("scale_embedding"), false},
            {QStringLiteral("bos_token_id"), eot},
            {QStringLiteral("eos_token_id"), eot},
            {QStringLiteral("pad_token_id"), eot},
            {QStringLiteral("decoder_start_token_id"), sot},
            {QStringLiteral("torch_dtype"), o.float16 ? QStringLiteral("float16") : QStringLiteral("float32")}};
    writeFile(dir.filePath(QStringLiteral("config.json")), QJsonDocument(config).toJson());
    // Pairs of layer and head that name the cross-attention used for word timing. Every second
    // head of the last decoder layer is listed: 2 layers and 4 heads give [1,0] and [1,2].
    QJsonArray alignmentHeads;
    for (int h = 0; h < o.heads; h += 2)
        alignmentHeads.append(QJsonArray{o.decoderLayers - 1, h});
    const QJsonObject generation{{QStringLiteral("decoder_start_token_id"), sot},
                                 {QStringLiteral("eos_token_id"), eot},
                                 {QStringLiteral("no_timestamps_token_id"), noTimestamps},
                                 {QStringLiteral("is_multilingual"), true},
                                 {QStringLiteral("lang_to_id"), langToId},
                                 {QStringLiteral("task_to_id"), taskToId},
                                 {QStringLiteral("alignment_heads"), alignmentHeads},
                                 {QStringLiteral("begin_suppress_tokens"), QJsonArray{220, eot}},
                                 {QStringLiteral("max_length"), o.maxTargetPositions}};
    writeFile(dir.filePath(QStringLiteral("generation_config.json")), QJsonDocument(generation).toJson());

    // Tensors, in name order as the hub files keep them.
    std::mt19937 random(o.seed);
    // The map's sorted order is what keeps the header's offsets and the data in step, since both
    // loops below walk it.
    std::map<QString, std::pair<std::vector<int64_t>, float>> specs; // shape, scale (<0: layer norm weight)
    const int d = o.dModel;
    const auto add = [&specs](const QString &name, std::vector<int64_t> shape, float scale) {
        specs[name] = {std::move(shape), scale};
    };
    // With d inputs to each output, this scale keeps the variance of the sum near that of one
    // input; d = 64 gives 0.125.
    const float w = 1.0f / std::sqrt(static_cast<float>(d));
    // Adds the four projections of one attention block under a prefix that ends in a dot. The key
    // projection has no bias, as in Whisper. The head count changes no shape, because each matrix
    // serves all heads together.
    const auto attention = [&](const QString &p) {
        for (const char *proj : {"q_proj", "k_proj", "v_proj", "out_proj"}) {
            add(p + QLatin1String(proj) + QStringLiteral(".weight"), {d, d}, w);
            if (std::strcmp(proj, "k_proj") != 0)
                add(p + QLatin1String(proj) + QStringLiteral(".bias"), {d}, 0.02f);
        }
    };
    // Takes its prefix without the final dot, unlike attention and ffn. The negative scale is a
    // marker that makes the weights scatter around 1 instead of 0, so normalised values roughly
    // keep their size.
    const auto norm = [&](const QString &p) {
        add(p + QStringLiteral(".weight"), {d}, -1.0f);
        add(p + QStringLiteral(".bias"), {d}, 0.02f);
    };
    // Weight shapes are outputs first, then inputs. The second layer reads ffnDim values, so its
    // scale comes from that width and not from d.
    const auto ffn = [&](const QString &p) {
        add(p + QStringLiteral("fc1.weight"), {o.ffnDim, d}, w);
        add(p + QStringLiteral("fc1.bias"), {o.ffnDim}, 0.02f);
        add(p + QStringLiteral("fc2.weight"), {d, o.ffnDim}, 1.0f / std::sqrt(static_cast<float>(o.ffnDim)));
        add(p + QStringLiteral("fc2.bias"), {d}, 0.02f);
    };
    // Convolution shapes are outputs, inputs, kernel width. Each output sums 3 * melBins products,
    // so 80 bins give a scale of about 0.065.
    add(QStringLiteral("model.encoder.conv1.weight"), {d, o.melBins, 3}, 1.0f / std::sqrt(3.0f * o.melBins));
    add(QStringLiteral("model.encoder.conv1.bias"), {d}, 0.02f);
    add(QStringLiteral("model.encoder.conv2.weight"), {d, d, 3}, 1.0f / std::sqrt(3.0f * d));
    add(QStringLiteral("model.encoder.conv2.bias"), {d}, 0.02f);
    add(QStringLiteral("model.encoder.embed_positions.weight"), {1500, d}, 0.5f);
    norm(QStringLiteral("model.encoder.layer_norm"));
    for (int i = 0; i < o.encoderLayers; ++i) {
        const QString p = QStringLiteral("model.encoder.layers.%1.").arg(i);
        attention(p + QStringLiteral("self_attn."));
        norm(p + QStringLiteral("self_attn_layer_norm"));
        norm(p + QStringLiteral("final_layer_norm"));
        ffn(p);
    }
    // Whisper ties its output projection to this embedding, so no separate output tensor is added.
    add(QStringLiteral("model.decoder.embed_tokens.weight"), {vocabSize, d}, 1.0f);
    add(QStringLiteral("model.decoder.embed_positions.weight"), {o.maxTargetPositions, d}, 0.5f);
    norm(QStringLiteral("model.decoder.layer_norm"));
    for (int i = 0; i < o.decoderLayers; ++i) {
        const QString p = QStringLiteral("model.decoder.layers.%1.").arg(i);
        attention(p + QStringLiteral("self_attn."));
        norm(p + QStringLiteral("self_attn_layer_norm"));
        // Decoder layers carry a second attention block, with its own norm, that looks at the
        // encoder's output.
        attention(p + QStringLiteral("encoder_attn."));
        norm(p + QStringLiteral("encoder_attn_layer_norm"));
        norm(p + QStringLiteral("final_layer_norm"));
        ffn(p);
    }

    QJsonObject header;
    header.insert(QStringLiteral("__metadata__"), QJsonObject{{QStringLiteral("format"), QStringLiteral("pt")}});
    const int elementSize = o.float16 ? 2 : 4;
    // Offsets count from the start of the data section, not of the file, and each end is the next
    // tensor's start. A first tensor of 448 by 64 in half precision spans 0 to 57344, and the
    // second begins at 57344.
    int64_t offset = 0;
    for (const auto &[name, spec] : specs) {
        int64_t count = 1;
        QJsonArray shape;
        for (int64_t s : spec.first) {
            count *= s;
            shape.append(static_cast<qint64>(s));
        }
        header.insert(name,
                      QJsonObject{{QStringLiteral("dtype"), o.float16 ? QStringLiteral("F16") : QStringLiteral("F32")},
                                  {QStringLiteral("shape"), shape},
                                  {QStringLiteral("data_offsets"),
                                   QJsonArray{static_cast<qint64>(offset),
                                              static_cast<qint64>(offset + count * elementSize)}}});
        offset += count * elementSize;
    }
    QByteArray headerBytes = QJsonDocument(header).toJson(QJsonDocument::Compact);
    // Trailing spaces are harmless to a JSON parser and bring the data section to an 8-byte
    // boundary; 1234 bytes become 1240.
    while (headerBytes.size() % 8 != 0)
        headerBytes.append(' ');
    QFile file(dir.filePath(QStringLiteral("model.safetensors")));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write model.safetensors");
    // Taken after the padding, so a reader that skips this many bytes lands exactly on the first
    // tensor.
    const uint64_t headerSize = static_cast<uint64_t>(headerBytes.size());
    file.write(reinterpret_cast<const char *>(&headerSize), 8);
    file.write(headerBytes);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    // Only one tensor is held in memory at a time. Its byte count must come out as in the header
    // loop, so both use the same shapes and elementSize.
    for (const auto &[name, spec] : specs) {
        int64_t count = 1;
        for (int64_t s : spec.first)
            count *= s;
        QByteArray data(count * elementSize, Qt::Uninitialized);
        for (int64_t i = 0; i < count; ++i) {
            // The draw does not depend on the element type, so one seed gives the same weights in
            // both formats, apart from the rounding to half precision.
            const float value = spec.second < 0 ? 1.0f + 0.1f * normal(random) : spec.second * normal(random);
            if (o.float16) {
                const uint16_t h = floatToHalf(value);
                std::memcpy(data.data() + 2 * i, &h, 2);
            } else {
                std::memcpy(data.data() + 4 * i, &value, 4);
            }
        }
        if (file.write(data) != data.size())
            throw std::runtime_error("cannot write model.safetensors");
    }
    // The names are relative to the folder and listed by hand, so a further output file has to be
    // added here too.
    return {QStringLiteral("config.json"), QStringLiteral("generation_config.json"), QStringLiteral("tokenizer.json"),
            QStringLiteral("tokenizer_config.json"), QStringLiteral("model.safetensors")};
}

} // namespace murvane::test
