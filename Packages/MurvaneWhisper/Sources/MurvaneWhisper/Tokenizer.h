// The byte-level BPE vocabulary of tokenizer.json, used to turn token ids back into text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>

#include <optional>
#include <vector>

namespace murvane::whisper {

class Tokenizer
{
public:
    // Reads tokenizer.json (and nothing else) from a model folder; throws ModelDamagedError when the
    // file is missing or malformed.
    static Tokenizer load(const QString &folder);

    int size() const { return static_cast<int>(m_spellingEnds.size()); }
    // The id of a token by its text as the vocabulary spells it ("<|en|>", "Ġ"), if any.
    std::optional<int> id(const QString &token) const;
    bool isSpecial(int id) const { return id >= 0 && id < size() && m_special[id]; }
    // The token's text as the vocabulary spells it.
    QString piece(int id) const;
    // The UTF-8 bytes a run of ordinary tokens stands for; special tokens become their own text
    // ("<|endoftext|>") unless skipped.
    QByteArray decodeBytes(const std::vector<int> &ids, bool skipSpecial) const;
    QString decode(const std::vector<int> &ids, bool skipSpecial) const;

private:
    QStringView spelling(int id) const;

    // Every token's spelling and bytes end to end, each token's end at its id: about 1 MB for the
    // 51,865 tokens of Whisper's vocabulary, where a string object for each (and a hash of them)
    // held over 10 MB for as long as the model is loaded.
    QString m_spellings;
    std::vector<uint32_t> m_spellingEnds;
    QByteArray m_bytes;
    std::vector<uint32_t> m_byteEnds;
    std::vector<bool> m_special;
    // The ids in the order of their spellings, for the look-up by spelling.
    std::vector<int> m_bySpelling;
};

} // namespace murvane::whisper
