// Byte-level BPE decoding: each vocabulary character stands for one byte of UTF-8 text.
#include "Tokenizer.h"

#include "WhisperError.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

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
    // While reading: a string for each id and the spellings' ids, made compact at the end.
    std::vector<QString> pieces;
    std::vector<bool> special;
    QHash<QString, int> ids;
    pieces.reserve(listed);
    special.reserve(listed);
    ids.reserve(listed);
    const auto put = [&, listed](int id, const QString &text, bool isSpecial) {
        if (id < 0 || id >= listed)
            failDamaged(QStringLiteral("The model file tokenizer.json is corrupted: token id %1 is beyond its "
                                       "vocabulary of %2 tokens")
                                .arg(id)
                                .arg(listed));
        if (static_cast<size_t>(id) >= pieces.size()) {
            pieces.resize(id + 1);
            special.resize(id + 1, false);
        }
        // An added token repeats its vocabulary entry; one id with two spellings would make a lookup
        // by spelling answer a token spelled otherwise.
        if (!pieces[id].isEmpty() && pieces[id] != text)
            failDamaged(QStringLiteral("The model file tokenizer.json is corrupted: token id %1 has two spellings")
                                .arg(id));
        pieces[id] = text;
        special[id] = isSpecial;
        ids.insert(text, id);
    };
    for (auto it = vocab.begin(); it != vocab.end(); ++it)
        put(it.value().toInt(-1), it.key(), false);
    for (const QJsonValue &value : addedTokens) {
        const QJsonObject added = value.toObject();
        put(added.value(QLatin1String("id")).toInt(-1), added.value(QLatin1String("content")).toString(),
            added.value(QLatin1String("special")).toBool(true));
    }

    Tokenizer t;
    qsizetype spelled = 0;
    for (const QString &piece : pieces)
        spelled += piece.size();
    t.m_spellings.reserve(spelled);
    t.m_bytes.reserve(spelled);
    t.m_spellingEnds.reserve(pieces.size());
    t.m_byteEnds.reserve(pieces.size());
    static const QHash<char16_t, uchar> decoder = byteDecoder();
    for (size_t id = 0; id < pieces.size(); ++id) {
        const QString &piece = pieces[id];
        t.m_spellings.append(piece);
        t.m_spellingEnds.push_back(static_cast<uint32_t>(t.m_spellings.size()));
        const qsizetype start = t.m_bytes.size();
        if (special[id]) {
            t.m_bytes.append(piece.toUtf8());
        } else {
            for (QChar c : piece) {
                const auto it = decoder.constFind(c.unicode());
                // Added tokens that are not special are plain text.
                if (it == decoder.cend()) {
                    t.m_bytes.truncate(start);
                    t.m_bytes.append(piece.toUtf8());
                    break;
                }
                t.m_bytes.append(static_cast<char>(*it));
            }
        }
        t.m_byteEnds.push_back(static_cast<uint32_t>(t.m_bytes.size()));
    }
    t.m_special = std::move(special);
    t.m_special.shrink_to_fit();
    t.m_bySpelling.reserve(ids.size());
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        t.m_bySpelling.push_back(it.value());
    std::sort(t.m_bySpelling.begin(), t.m_bySpelling.end(),
              [&t](int a, int b) { return t.spelling(a).compare(t.spelling(b)) < 0; });
    return t;
}

QStringView Tokenizer::spelling(int id) const
{
    const uint32_t begin = id == 0 ? 0 : m_spellingEnds[id - 1];
    return QStringView(m_spellings).mid(begin, m_spellingEnds[id] - begin);
}

std::optional<int> Tokenizer::id(const QString &token) const
{
    const auto it = std::lower_bound(m_bySpelling.begin(), m_bySpelling.end(), QStringView(token),
                                     [this](int id, QStringView wanted) { return spelling(id).compare(wanted) < 0; });
    if (it == m_bySpelling.end() || spelling(*it) != token)
        return std::nullopt;
    return *it;
}

QString Tokenizer::piece(int id) const
{
    return id >= 0 && id < size() ? spelling(id).toString() : QString();
}

QByteArray Tokenizer::decodeBytes(const std::vector<int> &ids, bool skipSpecial) const
{
    QByteArray out;
    for (int id : ids) {
        if (id < 0 || id >= size() || (skipSpecial && m_special[id]))
            continue;
        const uint32_t begin = id == 0 ? 0 : m_byteEnds[id - 1];
        out.append(m_bytes.constData() + begin, m_byteEnds[id] - begin);
    }
    return out;
}

QString Tokenizer::decode(const std::vector<int> &ids, bool skipSpecial) const
{
    return QString::fromUtf8(decodeBytes(ids, skipSpecial));
}

} // namespace murvane::whisper
