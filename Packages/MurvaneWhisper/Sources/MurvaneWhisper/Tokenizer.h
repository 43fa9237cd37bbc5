// The byte-level BPE vocabulary of tokenizer.json, used to turn token ids back into text.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace murvane::whisper {

class Tokenizer
{
public:
    // Reads tokenizer.json (and nothing else) from a model folder; throws ModelDamagedError when the
    // file is missing or malformed.
    static Tokenizer load(const QString &folder);

    int size() const { return static_cast<int>(m_pieces.size()); }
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
    std::vector<QString> m_pieces;
    std::vector<QByteArray> m_bytes;
    std::vector<bool> m_special;
    QHash<QString, int> m_ids;
};

} // namespace murvane::whisper
