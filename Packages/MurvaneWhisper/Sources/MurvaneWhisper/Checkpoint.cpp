// Reading config.json, generation_config.json and model.safetensors of a Whisper checkpoint.
#include "Checkpoint.h"

#include "Kernels.h"
#include "Parallel.h"
#include "WhisperError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace murvane::whisper {

namespace {

// An absent optional file gives an empty object, which the caller reads as "no keys set". An
// optional file that exists but can't be opened or parsed still fails, just as a required one
// does.
QJsonObject readJsonObject(const QString &path, bool required)
{
    QFile file(path);
    if (!file.exists()) {
        if (required)
            failDamaged(QStringLiteral("The model file %1 is missing").arg(QFileInfo(path).fileName()));
        return {};
    }
    if (!file.open(QIODevice::ReadOnly))
        failDamaged(QStringLiteral("The model file %1 cannot be read: %2 (permission?)")
                            .arg(QFileInfo(path).fileName(), file.errorString()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        failDamaged(QStringLiteral("The model file %1 is corrupted: %2")
                            .arg(QFileInfo(path).fileName(), error.errorString()));
    return document.object();
}

// Zero is accepted here; load() rejects it afterwards for the dimensions that can't be zero. A
// null value counts as a missing key, and the fallback is returned only when the key isn't
// required.
int positiveInt(const QJsonObject &object, const char *key, const QString &file, bool required = true, int fallback = 0)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        if (required)
            failDamaged(
                    QStringLiteral("The model file %1 is corrupted: \"%2\" is missing").arg(file, QLatin1String(key)));
        return fallback;
    }
    const double number = value.toDouble(-1);
    // The range tests come before the cast because converting a double outside int's range is
    // undefined. The last test refuses fractions: 80.5 casts to 80, which differs. A string such
    // as "80" fails isDouble().
    if (!value.isDouble() || number < 0 || number > (1 << 24) || number != static_cast<int>(number))
        failDamaged(QStringLiteral("The model file %1 is corrupted: \"%2\" is not a valid count")
                            .arg(file, QLatin1String(key)));
    return static_cast<int>(number);
}


} // namespace

ModelConfig ModelConfig::load(const QString &folder)
{
    const QDir dir(folder);
    const QString configName = QStringLiteral("config.json");
    const QJsonObject config = readJsonObject(dir.filePath(configName), true);
    const QJsonObject generation = readJsonObject(dir.filePath(QStringLiteral("generation_config.json")), false);

    ModelConfig c;
    c.dModel = positiveInt(config, "d_model", configName);
    c.encoderLayers = positiveInt(config, "encoder_layers", configName);
    c.decoderLayers = positiveInt(config, "decoder_layers", configName);
    c.encoderHeads = positiveInt(config, "encoder_attention_heads", configName);
    c.decoderHeads = positiveInt(config, "decoder_attention_heads", configName);
    c.encoderFfnDim = positiveInt(config, "encoder_ffn_dim", configName);
    c.decoderFfnDim = positiveInt(config, "decoder_ffn_dim", configName);
    c.numMelBins = positiveInt(config, "num_mel_bins", configName);
    c.maxSourcePositions = positiveInt(config, "max_source_positions", configName);
    c.maxTargetPositions = positiveInt(config, "max_target_positions", configName);
    c.vocabSize = positiveInt(config, "vocab_size", configName);
    c.decoderStartTokenId = positiveInt(config, "decoder_start_token_id", configName);
    c.eosTokenId = positiveInt(config, "eos_token_id", configName);

    // The checks below rely on failDamaged() throwing: none of them returns after calling bad().
    const auto bad = [&](const char *what) {
        failDamaged(QStringLiteral("The model file config.json is corrupted: %1").arg(QLatin1String(what)));
    };
    // This must stay ahead of the head-count check, which would otherwise divide by zero. The two
    // position counts aren't listed because their own checks below already exclude zero.
    if (c.dModel == 0 || c.encoderLayers == 0 || c.decoderLayers == 0 || c.encoderHeads == 0 || c.decoderHeads == 0
        || c.encoderFfnDim == 0 || c.decoderFfnDim == 0 || c.numMelBins == 0 || c.vocabSize == 0)
        bad("a dimension is zero");
    if (c.dModel % c.encoderHeads != 0 || c.dModel % c.decoderHeads != 0)
        bad("the width is not a multiple of the head count");
    // The encoder sees 30 s windows of 3000 mel frames, halved by its strided convolution.
    if (c.maxSourcePositions != 1500)
        bad("max_source_positions must be 1500 for 30 s windows");
    if (c.maxTargetPositions < 8)
        bad("max_target_positions is too small");
    // Token ids run from 0 to vocabSize - 1, so an id equal to vocabSize is already outside.
    if (c.decoderStartTokenId >= c.vocabSize || c.eosTokenId >= c.vocabSize)
        bad("a special token lies outside the vocabulary");

    const QString generationName = QStringLiteral("generation_config.json");
    // Without the key, or without the whole file, the optional stays empty. Once the key is there
    // it has to be valid: a null or an id beyond the vocabulary fails the load.
    if (generation.contains(QLatin1String("no_timestamps_token_id"))) {
        c.noTimestampsTokenId = positiveInt(generation, "no_timestamps_token_id", generationName);
        if (*c.noTimestampsTokenId >= c.vocabSize)
            failDamaged(
                    QStringLiteral("The model file generation_config.json is corrupted: no_timestamps_token_id lies "
                                   "outside the vocabulary"));
    }
    const QJsonObject langs = generation.value(QLatin1String("lang_to_id")).toObject();
    for (auto it = langs.begin(); it != langs.end(); ++it) {
        // Keys are stored without their markers: "<|en|>" has 6 characters, so mid(2, 2) leaves
        // "en". A key without both markers is kept as it is.
        QString code = it.key();
        if (code.startsWith(QLatin1String("<|")) && code.endsWith(QLatin1String("|>")))
            code = code.mid(2, code.size() - 4);
        // toInt(-1) turns anything that isn't an integer into -1. Unlike the timestamps token, a
        // bad entry here is dropped and the load goes on; the tasks, alignment heads and
        // suppressed tokens below are treated the same way.
        const int id = it.value().toInt(-1);
        if (id >= 0 && id < c.vocabSize)
            c.languageToId.insert(code, id);
    }
    const QJsonObject tasks = generation.value(QLatin1String("task_to_id")).toObject();
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        const int id = it.value().toInt(-1);
        if (id >= 0 && id < c.vocabSize)
            c.taskToId.insert(it.key(), id);
    }
    for (const QJsonValue &pair : generation.value(QLatin1String("alignment_heads")).toArray()) {
        const QJsonArray p = pair.toArray();
        // Reading past the end of a QJsonArray gives an undefined value, hence -1, so a short pair
        // is refused by the tests below. Those tests also keep each stored pair inside the
        // decoder's layers and heads, so it can be used as an index.
        const int layer = p.at(0).toInt(-1), head = p.at(1).toInt(-1);
        if (p.size() == 2 && layer >= 0 && layer < c.decoderLayers && head >= 0 && head < c.decoderHeads)
            c.alignmentHeads.emplace_back(layer, head);
    }
    for (const QJsonValue &id : generation.value(QLatin1String("begin_suppress_tokens")).toArray()) {
        if (id.toInt(-1) >= 0 && id.toInt() < c.vocabSize)
            c.beginSuppressTokens.push_back(id.toInt());
    }
    return c;
}

void checkDimensions(const ModelConfig &config, const ExpectedDimensions &expected, const QString &variantName)
{
    // The family has a single head count, so the encoder and the decoder must both equal it. The
    // feed-forward widths, the vocabulary and the position counts aren't compared.
    if (config.dModel != expected.dModel || config.encoderLayers != expected.encoderLayers
        || config.decoderLayers != expected.decoderLayers || config.encoderHeads != expected.heads
        || config.decoderHeads != expected.heads || config.numMelBins != expected.numMelBins) {
        // Each arg() fills the lowest-numbered marker still left, so the calls have to stay in the
        // order of the markers %1 to %11.
        failDamaged(
                QStringLiteral("The checkpoint (width %1, %2+%3 layers, %4 heads, %5 mel bins) does not match the %6 "
                               "variant (width %7, %8+%9 layers, %10 heads, %11 mel bins)")
                        .arg(config.dModel)
                        .arg(config.encoderLayers)
                        .arg(config.decoderLayers)
                        .arg(config.encoderHeads)
                        .arg(config.numMelBins)
                        .arg(variantName)
                        .arg(expected.dModel)
                        .arg(expected.encoderLayers)
                        .arg(expected.decoderLayers)
                        .arg(expected.heads)
                        .arg(expected.numMelBins));
    }
}

// Maps the file, parses its JSON header and records for each tensor where its bytes lie. No weight
// is read here; tensor(), halfTensor() and HalfRows::read() do that on demand. Every entry is
// checked against the file's size now, so those methods can use its offset and count without
// testing them again.
SafeTensors::SafeTensors(const QString &path)
    : m_file(path)
{
    const QString name = QFileInfo(path).fileName();
    const auto corrupted = [&](const QString &why) {
        failDamaged(QStringLiteral("The model file %1 is corrupted: %2").arg(name, why));
    };
    if (!m_file.exists())
        failDamaged(QStringLiteral("The model file %1 is missing").arg(name));
    if (!m_file.open(QIODevice::ReadOnly))
        failDamaged(
                QStringLiteral("The model file %1 cannot be read: %2 (permission?)").arg(name, m_file.errorString()));
    m_size = m_file.size();
    // The header length takes the first 8 bytes. This test also keeps m_size - 8 below from going
    // negative, which would become a huge number once cast to unsigned.
    if (m_size < 8)
        corrupted(QStringLiteral("it is shorter than its header"));
    // If a later check throws, the destructor doesn't run, but QFile removes its own mappings when
    // the member is destroyed.
    m_map = m_file.map(0, m_size);
    if (!m_map)
        fail(QStringLiteral("The model file %1 cannot be mapped: %2").arg(name, m_file.errorString()));

    uint64_t headerSize = 0;
    std::memcpy(&headerSize, m_map, 8); // little-endian on every platform we build for
    // The length comes from the file, so it is bounded by the bytes that follow it and by 100 MiB
    // before anything is parsed.
    if (headerSize > static_cast<uint64_t>(m_size - 8) || headerSize > (100u << 20))
        corrupted(QStringLiteral("its header runs past the end of the file"));
    QJsonParseError parseError;
    // fromRawData() doesn't copy: the parser reads straight from the mapping, which has to stay in
    // place until it returns.
    const QJsonDocument header = QJsonDocument::fromJson(
            QByteArray::fromRawData(reinterpret_cast<const char *>(m_map + 8), static_cast<qsizetype>(headerSize)),
            &parseError);
    if (parseError.error != QJsonParseError::NoError || !header.isObject())
        corrupted(QStringLiteral("its header is not valid JSON"));
    // The data offsets in the header count from here, not from the start of the file. A header of
    // 1000 bytes puts the data at byte 1008.
    const uint64_t dataStart = 8 + headerSize;
    const uint64_t dataSize = static_cast<uint64_t>(m_size) - dataStart;

    const QJsonObject tensors = header.object();
    for (auto it = tensors.begin(); it != tensors.end(); ++it) {
        // The format's free-form metadata entry has no dtype, so without this skip it would be
        // refused as an unsupported tensor.
        if (it.key() == QLatin1String("__metadata__"))
            continue;
        const QJsonObject info = it.value().toObject();
        const QString dtype = info.value(QLatin1String("dtype")).toString();
        const QJsonArray shapeArray = info.value(QLatin1String("shape")).toArray();
        const QJsonArray offsets = info.value(QLatin1String("data_offsets")).toArray();
        // An unsupported type fails the whole file, even if that tensor would never be asked for.
        int elementSize = 0;
        if (dtype == QLatin1String("F32"))
            elementSize = 4;
        else if (dtype == QLatin1String("F16") || dtype == QLatin1String("BF16"))
            elementSize = 2;
        else
            corrupted(QStringLiteral("tensor %1 has the unsupported type \"%2\"").arg(it.key(), dtype));
        Tensor tensor;
        // Starting from 1 gives a scalar, whose shape is empty, one element.
        uint64_t count = 1;
        for (const QJsonValue &d : shapeArray) {
            const double v = d.toDouble(-1);
            if (v < 0 || v > 1e9)
                corrupted(QStringLiteral("tensor %1 has an invalid shape").arg(it.key()));
            tensor.shape.push_back(static_cast<int64_t>(v));
            count *= static_cast<uint64_t>(v);
            if (count > (uint64_t(1) << 40))
                corrupted(QStringLiteral("tensor %1 has an invalid shape").arg(it.key()));
        }
        // A missing offset reads as -1 and is refused below. The byte range must match the shape
        // exactly: F32 with shape [2, 3] needs end - begin = 6 * 4 = 24.
        const double begin = offsets.at(0).toDouble(-1), end = offsets.at(1).toDouble(-1);
        if (offsets.size() != 2 || begin < 0 || end < begin || end > static_cast<double>(dataSize)
            || static_cast<uint64_t>(end - begin) != count * elementSize)
            corrupted(QStringLiteral("tensor %1 lies outside the file or has the wrong size").arg(it.key()));
        tensor.source = m_map + dataStart + static_cast<uint64_t>(begin);
        tensor.count = count;
        tensor.elementSize = elementSize;
        tensor.brain = dtype == QLatin1String("BF16");
        m_tensors.insert(it.key(), std::move(tensor));
    }
}

// Ends the life of every pointer handed out: the halves read in place go with the mapping, the
// converted ones with the owned buffers. A HalfRows must not be read after this either, since it
// keeps a plain pointer to this object.
SafeTensors::~SafeTensors()
{
    if (m_map)
        m_file.unmap(const_cast<uchar *>(m_map));
}

// Shapes must agree in rank and order: [384, 1500] matches neither [1500, 384] nor [1, 384, 1500].
// The methods that look a tensor up call this first, which is why they use the result of find()
// without testing it.
void SafeTensors::checkShape(const QString &name, const std::vector<int64_t> &shape) const
{
    const auto it = m_tensors.constFind(name);
    if (it == m_tensors.cend())
        failDamaged(QStringLiteral("The model file model.safetensors is corrupted: tensor %1 is missing").arg(name));
    if (it->shape != shape) {
        QStringList got, want;
        for (int64_t d : it->shape)
            got << QString::number(d);
        for (int64_t d : shape)
            want << QString::number(d);
        failDamaged(
                QStringLiteral("The model file model.safetensors does not match config.json: tensor %1 has shape [%2], "
                               "expected [%3]")
                        .arg(name, got.join(u','), want.join(u',')));
    }
}

// The first call fills the entry's data pointer and later calls return the same one. This changes
// the mutable members without a lock, so calls to tensor() and halfTensor() on one object must not
// overlap.
const float *SafeTensors::tensor(const QString &name, const std::vector<int64_t> &shape) const
{
    checkShape(name, shape);
    const auto it = m_tensors.find(name);
    if (!it->data) {
        // Read on first use through the descriptor, widened where it is in half precision: a
        // weight read only through halfTensor() stays in the file. The mapping is not touched: the
        // system maps a file's pages in folios of up to 2 MB, so a bias read in place kept the
        // neighbouring weights' pages in this process too (60 MB of tiny's file after its load).
        auto owned = std::make_unique<float[]>(it->count);
        // The mapping starts at byte 0 of the file, so the distance from its start is also the
        // file offset.
        const qint64 at = static_cast<qint64>(it->source - m_map);
        if (it->elementSize == 4) {
            readBytes(owned.get(), at, it->count * 4);
        } else {
            std::vector<uint16_t> raw(it->count);
            readBytes(raw.data(), at, it->count * 2);
            for (uint64_t i = 0; i < it->count; ++i) {
                const uint16_t h = raw[i];
                if (it->brain) {
                    // A bfloat16 is the upper half of a float32: 0x3F80 becomes 0x3F800000, which
                    // is 1.0. The bits go over with memcpy because reading an integer through a
                    // float pointer is undefined.
                    const uint32_t bits = uint32_t(h) << 16;
                    std::memcpy(&owned[i], &bits, 4);
                } else {
                    owned[i] = kernels::halfToFloat(h);
                }
            }
        }
        it->data = owned.get();
        // Moving the unique_ptr, or a later growth of the vector, doesn't move the array itself,
        // so pointers already returned stay valid.
        m_owned.push_back(std::move(owned));
    }
    return it->data;
}

const uint16_t *SafeTensors::halfTensor(const QString &name, const std::vector<int64_t> &shape) const
{
    checkShape(name, shape);
    const Tensor &t = m_tensors.find(name).value();
    // Only aligned float16 data can be used in place. The data starts at 8 + header length, so an
    // odd header length puts it at an odd address; such a tensor goes through the conversion below
    // like the other types.
    if (t.elementSize == 2 && !t.brain && reinterpret_cast<uintptr_t>(t.source) % alignof(uint16_t) == 0)
        return reinterpret_cast<const uint16_t *>(t.source);
    if (const auto known = m_halves.constFind(name); known != m_halves.cend())
        return *known;

    // The hub's checkpoints are float32: every matrix is kept in halves, half the memory and, for
    // the decoder, which reads each of its weights once per token, nearly half the time. Rounded
    // once here in pieces over the workers, each piece read through the descriptor (not the
    // mapping, whose pages would stay in this process): loading never holds a tensor's floats (the
    // token embedding's are 80 MB for tiny) beside its halves.
    auto owned = std::unique_ptr<uint16_t[]>(new uint16_t[t.count]);
    // The piece count is rounded up: 40000 values make (40000 + 16383) / 16384 = 3 pieces, the
    // last starting at 32768 and holding 7232. An empty tensor makes none.
    constexpr uint64_t kPiece = 1 << 14;
    const qint64 at = static_cast<qint64>(t.source - m_map);
    parallelFor(
            static_cast<int>((t.count + kPiece - 1) / kPiece),
            [&](int begin, int end) {
                // These two buffers take 96 KB of stack in each worker call, which limits how far
                // kPiece can grow.
                float widened[kPiece];
                uint16_t raw[kPiece];
                for (int piece = begin; piece < end; ++piece) {
                    const uint64_t first = static_cast<uint64_t>(piece) * kPiece;
                    const uint64_t n = std::min(kPiece, t.count - first);
                    const float *floats = widened;
                    // If tensor() has already widened this tensor, its floats are used and the
                    // file isn't read again.
                    if (t.data) {
                        floats = t.data + first;
                    } else if (t.elementSize == 4) {
                        readBytes(widened, at + static_cast<qint64>(4 * first), 4 * n);
                    } else {
                        readBytes(raw, at + static_cast<qint64>(2 * first), 2 * n);
                        for (uint64_t i = 0; i < n; ++i) {
                            const uint32_t bits = t.brain ? uint32_t(raw[i]) << 16 : 0;
                            if (t.brain)
                                std::memcpy(&widened[i], &bits, 4);
                            else
                                widened[i] = kernels::halfToFloat(raw[i]);
                        }
                    }
                    // Each piece writes only its own range of the result, so the workers need no
                    // lock.
                    kernels::toHalves(floats, n, owned.get() + first);
                }
            },
            4);
    // Counts the size of the result, two bytes a value. A tensor is counted once, since later
    // calls return from the cache above, and one read in place isn't counted.
    m_convertedBytes += static_cast<qint64>(t.count * 2);
    // Taken before the move, after which `owned` is empty.
    const uint16_t *rounded = owned.get();
    m_ownedHalves.push_back(std::move(owned));
    m_halves.insert(name, rounded);
    return rounded;
}

// pread() takes its offset as an argument and leaves the file position alone, so several threads
// can share the descriptor. The method either fills the whole buffer or throws.
void SafeTensors::readBytes(void *into, qint64 at, size_t bytes) const
{
    auto *to = static_cast<char *>(into);
    while (bytes > 0) {
        const ssize_t got = ::pread(m_file.handle(), to, bytes, static_cast<off_t>(at));
        // A signal that interrupts the call before any byte arrives isn't an error; the same read
        // is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file, reached while bytes are still wanted, for instance when
        // the file was cut short after it was opened.
        if (got <= 0)
            failDamaged(QStringLiteral("The model file model.safetensors cannot be read at byte %1: %2")
                                .arg(at)
                                .arg(got < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                             : QStringLiteral("it ends there")));
        // A read may return less than asked. If 65536 bytes are wanted at 1000 and 4096 arrive,
        // the next turn asks for 61440 at 5096.
        to += got, at += got, bytes -= static_cast<size_t>(got);
    }
}

// Only records where the rows lie; nothing is read or cached until HalfRows::read().
SafeTensors::HalfRows SafeTensors::halfRows(const QString &name, const std::vector<int64_t> &shape) const
{
    checkShape(name, shape);
    const Tensor &t = m_tensors.find(name).value();
    HalfRows rows;
    rows.m_file = this;
    rows.m_offset = static_cast<qint64>(t.source - m_map);
    rows.m_elementSize = t.elementSize;
    rows.m_brain = t.brain;
    rows.m_rows = shape.empty() ? 0 : shape.front();
    // The first dimension counts the rows and the others are folded into the row length: [10, 3,
    // 4] gives 10 rows of 12. The test for zero rows avoids a division by zero.
    rows.m_rowLength = shape.empty() || rows.m_rows == 0 ? 0 : static_cast<int64_t>(t.count) / rows.m_rows;
    return rows;
}

// Nothing is kept between calls, so the same rows are read from the file again each time. The
// buffers are local and the object isn't changed, which is what lets several threads read at once.
void SafeTensors::HalfRows::read(int64_t first, int64_t count, uint16_t *out) const
{
    // A count of 0 is accepted, even at first == m_rows, and reads nothing.
    if (first < 0 || count < 0 || first + count > m_rows)
        fail(QStringLiteral("Rows %1 to %2 lie outside a tensor of %3 rows").arg(first).arg(first + count).arg(m_rows));
    // Through the descriptor, a stretch at a time (a float32 stretch rounded as it comes).
    constexpr int64_t kStretch = 1 << 14;
    float widened[kStretch];
    uint16_t raw[kStretch];
    const int64_t total = count * m_rowLength;
    // For float32 rows of 384 values, row 10 starts 10 * 384 * 4 = 15360 bytes after the first.
    const qint64 start = m_offset + first * m_rowLength * m_elementSize;
    for (int64_t done = 0; done < total; done += kStretch) {
        const int64_t n = std::min(kStretch, total - done);
        const qint64 at = start + done * m_elementSize;
        // Float16 goes straight into the caller's buffer with no conversion, so its alignment in
        // the file doesn't matter here.
        if (m_elementSize == 2 && !m_brain) {
            m_file->readBytes(out + done, at, static_cast<size_t>(n) * 2);
            continue;
        }
        if (m_elementSize == 4) {
            m_file->readBytes(widened, at, static_cast<size_t>(n) * 4);
        } else {
            m_file->readBytes(raw, at, static_cast<size_t>(n) * 2);
            for (int64_t i = 0; i < n; ++i) {
                // Float16 has already been dealt with above, so two-byte values that get here are
                // bfloat16.
                const uint32_t bits = uint32_t(raw[i]) << 16;
                std::memcpy(&widened[i], &bits, 4);
            }
        }
        kernels::toHalves(widened, static_cast<size_t>(n), out + done);
    }
}

} // namespace murvane::whisper
