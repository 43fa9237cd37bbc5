// A Whisper checkpoint folder in the public hub layout: its configuration and its memory-mapped tensors.
#pragma once

#include <QFile>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace murvane::whisper {

// The dimensions and token ids a checkpoint declares in config.json and generation_config.json.
struct ModelConfig
{
    int dModel = 0;
    int encoderLayers = 0;
    int decoderLayers = 0;
    int encoderHeads = 0;
    int decoderHeads = 0;
    int encoderFfnDim = 0;
    int decoderFfnDim = 0;
    int numMelBins = 0;
    int maxSourcePositions = 0;
    int maxTargetPositions = 0;
    int vocabSize = 0;
    int decoderStartTokenId = 0; // <|startoftranscript|>
    int eosTokenId = 0; // <|endoftext|>
    std::optional<int> noTimestampsTokenId;
    QHash<QString, int> languageToId; // "en" -> id of <|en|>
    QHash<QString, int> taskToId; // "transcribe", "translate"
    std::vector<std::pair<int, int>> alignmentHeads; // (decoder layer, head)
    std::vector<int> beginSuppressTokens;

    // Reads both files of a folder; throws ModelDamagedError naming the file and the fault.
    static ModelConfig load(const QString &folder);
};

// The shape every variant of a family must have; checked against a checkpoint before it is used.
struct ExpectedDimensions
{
    int dModel = 0;
    int encoderLayers = 0;
    int decoderLayers = 0;
    int heads = 0;
    int numMelBins = 0;
};

// Throws ModelDamagedError ("... does not match ...") when config differs from the expected shape.
void checkDimensions(const ModelConfig &config, const ExpectedDimensions &expected, const QString &variantName);

// The tensors of model.safetensors, memory-mapped for their header and for float16 halves read in
// place. Asked for as floats, a tensor is read through the file's descriptor into owned storage
// (widened where it is in half precision); asked for as halves, a float16 tensor is read in place and
// any other is read and rounded once into owned storage: the file itself is never changed.
class SafeTensors
{
public:
    struct Tensor
    {
        std::vector<int64_t> shape;
        const float *data = nullptr; // the floats, once there are any
        const uchar *source = nullptr; // in the mapped file
        uint64_t count = 0;
        int elementSize = 4;
        bool brain = false; // bfloat16
    };

    // Throws ModelDamagedError ("... is corrupted: ...") for a file that is truncated or malformed.
    explicit SafeTensors(const QString &path);
    ~SafeTensors();
    SafeTensors(const SafeTensors &) = delete;
    SafeTensors &operator=(const SafeTensors &) = delete;

    bool contains(const QString &name) const { return m_tensors.contains(name); }
    // Throws ModelDamagedError when the tensor is missing or has another shape.
    const float *tensor(const QString &name, const std::vector<int64_t> &shape) const;
    // The tensor in half precision: a float16 tensor's halves in the mapped file, a float32 or
    // bfloat16 one read through the descriptor and rounded to nearest even into owned storage.
    // Throws like tensor() when it is missing or has another shape.
    const uint16_t *halfTensor(const QString &name, const std::vector<int64_t> &shape) const;
    // A matrix's rows read through the file on demand, in half precision as halfTensor() gives them
    // (a float32 or bfloat16 tensor rounded the same way), without keeping them in this process's
    // memory: the pages of a read are the system's file cache, not this process's. Valid while the
    // SafeTensors lives; reads from several threads at once.
    class HalfRows
    {
    public:
        // Rows [first, first + count) into `out` (count x rowLength halves). Throws
        // ModelDamagedError when the file cannot be read there (cut short since it was opened).
        void read(int64_t first, int64_t count, uint16_t *out) const;

    private:
        friend class SafeTensors;
        const SafeTensors *m_file = nullptr;
        qint64 m_offset = 0; // of the first row in the file
        int m_elementSize = 2;
        bool m_brain = false;
        int64_t m_rows = 0, m_rowLength = 0;
    };
    // The rows of a matrix of `shape` (rows x row length). Throws like tensor().
    HalfRows halfRows(const QString &name, const std::vector<int64_t> &shape) const;
    qint64 fileSize() const { return m_size; }
    // Bytes of halves rounded from other types so far.
    qint64 convertedBytes() const { return m_convertedBytes; }

private:
    void checkShape(const QString &name, const std::vector<int64_t> &shape) const;
    // `bytes` of the file from `at`, through its descriptor; throws ModelDamagedError where it ends
    // or cannot be read.
    void readBytes(void *into, qint64 at, size_t bytes) const;

    QFile m_file;
    const uchar *m_map = nullptr;
    qint64 m_size = 0;
    // Filled in as tensors are widened, while the model loads.
    mutable QHash<QString, Tensor> m_tensors;
    mutable std::vector<std::unique_ptr<float[]>> m_owned;
    mutable QHash<QString, const uint16_t *> m_halves;
    mutable std::vector<std::unique_ptr<uint16_t[]>> m_ownedHalves;
    mutable qint64 m_convertedBytes = 0;
};

} // namespace murvane::whisper
