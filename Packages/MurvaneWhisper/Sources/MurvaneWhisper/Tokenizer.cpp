// Byte-level BPE decoding: each vocabulary character stands for one byte of UTF-8 text.
#include "Tokenizer.h"

#include "WhisperError.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace murvane::whisper {

namespace {

// The byte-level alphabet: printable Latin-1 bytes stand for themselves, the other bytes take the
// code points from 256 upwards in byte order.
QHash<char16_t, uchar> byteDecoder()
{
    QHash<char16_t, uchar> table;
    int next = 256;
    for (int b = 0; b < 256; ++b) {
        const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
        table.insert(static_cast<char16_t>(printable ? b : next++), static_cast<uchar>(b));
    }
    return table;
}

} // namespace

Tokenizer Tokenizer::load(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("tokenizer.json")));
    if (!file.exists())
        failDamaged(QStringLiteral("The model file tokenizer.json is missing"));
    if (!file.open(QIODevice::ReadOnly))
        failDamaged(QStringLiteral("The model file tokenizer.json cannot be read: %1 (permission?)")
                            .arg(file.errorString()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject vocab
            = document.object().value(QLatin1String("model")).toObject().value(QLatin1String("vocab")).toObject();
    if (error.error != QJsonParseError::NoError || vocab.isEmpty())
        failDamaged(QStringLiteral("The model file tokenizer.json is corrupted: %1")
                            .arg(error.error != QJsonParseError::NoError ? error.errorString()
                                                                         : QStringLiteral("it has no vocabulary")));

    // The tables are as long as the highest id: a vocabulary's ids lie below the number of tokens
    // the file lists (an added token may repeat a vocabulary entry's id, never leave a gap that
    // large). A file with a higher id would size the tables by it, not by what it holds.
    const QJsonArray addedTokens = document.object().value(QLatin1String("added_tokens")).toArray();
    const qsizetype listed = vocab.size() + addedTokens.size();
    Tokenizer t;
    const auto put = [&t, listed](int id, const QString &text, bool special) {
        if (id < 0 || id >= listed)
            failDamaged(QStringLiteral("The model file tokenizer.json is corrupted: token id %1 is beyond its "
                                       "vocabulary of %2 tokens")
                                .arg(id)
                                .arg(listed));
        if (static_cast<size_t>(id) >= t.m_pieces.size()) {
            t.m_pieces.resize(id + 1);
            t.m_bytes.resize(id + 1);
            t.m_special.resize(id + 1, false);
        }
        // An added token repeats its vocabulary entry; one id with two spellings would make a lookup
        // by spelling answer a token spelled otherwise.
        if (!t.m_pieces[id].isEmpty() && t.m_pieces[id] != text)
            failDamaged(QStringLiteral("The model file tokenizer.json is corrupted: token id %1 has two spellings")
                                .arg(id));
        t.m_pieces[id] = text;
        t.m_special[id] = special;
        t.m_ids.insert(text, id);
    };
    for (auto it = vocab.begin(); it != vocab.end(); ++it)
        put(it.value().toInt(-1), it.key(), false);
    for (const QJsonValue &value : addedTokens) {
        const QJsonObject added = value.toObject();
        put(added.value(QLatin1String("id")).toInt(-1), added.value(QLatin1String("content")).toString(),
            added.value(QLatin1String("special")).toBool(true));
    }

    static const QHash<char16_t, uchar> decoder = byteDecoder();
    for (size_t id = 0; id < t.m_pieces.size(); ++id) {
        if (t.m_special[id]) {
            t.m_bytes[id] = t.m_pieces[id].toUtf8();
            continue;
        }
        QByteArray bytes;
        for (QChar c : t.m_pieces[id]) {
            const auto it = decoder.constFind(c.unicode());
            // Added tokens that are not special are plain text.
            if (it == decoder.cend()) {
                bytes = t.m_pieces[id].toUtf8();
                break;
            }
            bytes.append(static_cast<char>(*it));
        }
        t.m_bytes[id] = bytes;
    }
    return t;
}

std::optional<int> Tokenizer::id(const QString &token) const
{
    const auto it = m_ids.constFind(token);
    if (it == m_ids.cend())
        return std::nullopt;
    return *it;
}

QString Tokenizer::piece(int id) const
{
    return id >= 0 && id < size() ? m_pieces[id] : QString();
}

QByteArray Tokenizer::decodeBytes(const std::vector<int> &ids, bool skipSpecial) const
{
    QByteArray out;
    for (int id : ids) {
        if (id < 0 || id >= size() || (skipSpecial && m_special[id]))
            continue;
        out.append(m_bytes[id]);
    }
    return out;
}

QString Tokenizer::decode(const std::vector<int> &ids, bool skipSpecial) const
{
    return QString::fromUtf8(decodeBytes(ids, skipSpecial));
}

} // namespace murvane::whisper
