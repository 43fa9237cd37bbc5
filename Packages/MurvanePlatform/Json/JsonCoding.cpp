// JSON decoding with coding paths.
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QJsonParseError>

#include <algorithm>
#include <cmath>

namespace murvane::json {

DecodingError::DecodingError(Kind kind, QStringList codingPath, QString debugDescription)
    : m_kind(kind), m_codingPath(std::move(codingPath)), m_debugDescription(std::move(debugDescription))
{
    // The text is built once here because what() is noexcept and only hands out a pointer, so the
    // bytes must live as long as the exception. The initializer list has already set the kind,
    // path and message that description() reads.
    m_what = description().toUtf8();
}

EncodingError::EncodingError(QString valueDescription, QStringList codingPath, QString debugDescription)
    : m_valueDescription(std::move(valueDescription))
    , m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription))
{
    m_what = QStringLiteral("invalidValue at %1: %2").arg(m_codingPath.join(u'.'), m_debugDescription).toUtf8();
}

namespace {
// Walks the tree depth first with one path list shared by the whole recursion. A level appends its
// step before descending and removes it on return, so a throw copies exactly the steps to the bad
// number: {"a": [1, inf]} reports "a", "Index 1". An append without its matching removeLast would
// shift the path of later siblings.
void requireEncodable(const QJsonValue &value, QStringList &path)
{
    // QJsonValue can hold infinity and NaN, but JSON text has no form for them.
    if (value.isDouble() && !std::isfinite(value.toDouble()))
        throw EncodingError(QString::number(value.toDouble()), path,
                            QStringLiteral("Unable to encode %1 directly in JSON.").arg(value.toDouble()));
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            path.append(QStringLiteral("Index %1").arg(i));
            requireEncodable(array.at(i), path);
            path.removeLast();
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            path.append(it.key());
            requireEncodable(it.value(), path);
            path.removeLast();
        }
    }
}
} // namespace

// Starts from an empty path, so reported positions are relative to the value passed in. toBytes()
// does not run this check itself; a caller that wants non-finite numbers refused calls this first.
void requireEncodable(const QJsonValue &value)
{
    QStringList path;
    requireEncodable(value, path);
}

QString DecodingError::description() const
{
    QString text = kindName(m_kind);
    // An error at the root has no path, so " at " is left out and the text reads "dataCorrupted:
    // ...".
    if (!m_codingPath.isEmpty())
        text += QStringLiteral(" at ") + m_codingPath.join(u'.');
    return text + QStringLiteral(": ") + m_debugDescription;
}

QString kindName(DecodingError::Kind kind)
{
    // There is no default label, so a compiler can warn when a new Kind has no case here.
    switch (kind) {
    case DecodingError::Kind::typeMismatch:
        return QStringLiteral("typeMismatch");
    case DecodingError::Kind::valueNotFound:
        return QStringLiteral("valueNotFound");
    case DecodingError::Kind::keyNotFound:
        return QStringLiteral("keyNotFound");
    case DecodingError::Kind::dataCorrupted:
        return QStringLiteral("dataCorrupted");
    }
    return QString();
}

Decoder::Decoder(QJsonValue value, QStringList codingPath)
    : m_value(std::move(value))
{
    // With no path this is a root: m_hasStep stays false and codingPath() returns an empty list.
    if (codingPath.isEmpty())
        return;
    // The last entry names this value; the earlier ones become a chain from the root down. For
    // {"data", "items"}, m_key is "items" and m_parent is the step "data", whose own parent is
    // null. The index -1 marks them all as text, so an entry such as "Index 2" prints unchanged.
    m_key = codingPath.takeLast();
    m_hasStep = true;
    for (QString &key : codingPath)
        m_parent = std::make_shared<const PathStep>(PathStep{m_parent, std::move(key), -1});
}

// Used for children only. m_hasStep, not the key text, marks a value as non-root, since JSON
// allows an empty key.
Decoder::Decoder(QJsonValue value, std::shared_ptr<const PathStep> parent, QString key, qsizetype index)
    : m_value(std::move(value)), m_parent(std::move(parent)), m_key(std::move(key)), m_index(index), m_hasStep(true)
{
}

std::shared_ptr<const Decoder::PathStep> Decoder::pathStep() const
{
    // The step is made on first request and cached in a mutable member without a lock. nested(),
    // elements() and element() all come through here, so threads must not make those calls on one
    // decoder at the same time. A root returns null, which ends the chain for its children.
    if (m_hasStep && !m_step)
        m_step = std::make_shared<const PathStep>(PathStep{m_parent, m_key, m_index});
    return m_step;
}

QStringList Decoder::codingPath() const
{
    QStringList path;
    if (!m_hasStep)
        return path;
    const auto stepText = [](const QString &key, qsizetype index) {
        return index >= 0 ? QStringLiteral("Index %1").arg(index) : key;
    };
    // Parent links lead only upwards, so the steps are gathered from this value to the root and
    // then reversed: "id", "Index 2", "items" becomes items, Index 2, id.
    path.append(stepText(m_key, m_index));
    for (const PathStep *step = m_parent.get(); step; step = step->parent.get())
        path.append(stepText(step->key, step->index));
    std::reverse(path.begin(), path.end());
    return path;
}

Decoder Decoder::parse(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("The given data was not valid JSON (%1 at offset %2).")
                                .arg(error.errorString())
                                .arg(error.offset));
    if (document.isArray())
        return Decoder(document.array());
    if (document.isObject())
        return Decoder(document.object());
    throw DecodingError(DecodingError::Kind::dataCorrupted, {}, QStringLiteral("The given data was not valid JSON."));
}

Decoder Decoder::parseValue(const QByteArray &data)
{
    // Wrapping the text in an array lets a lone scalar through the parser; anything that is not
    // exactly one JSON value (nothing, two values, a stray bracket) stays invalid.
    QJsonParseError error;
    // The size check does the counting: 5 becomes [5] and passes, blank input becomes [] with size
    // 0, and 1,2 becomes [1,2] with size 2; the last two throw.
    const QJsonDocument document = QJsonDocument::fromJson("[" + data + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {}, QStringLiteral("The given data was not valid JSON."));
    return Decoder(document.array().at(0));
}

bool Decoder::contains(const QString &key) const
{
    // A key whose value is null counts as contained, although optional() treats it like a missing
    // one. A value that is not an object contains nothing.
    return m_value.isObject() && m_value.toObject().contains(key);
}

Decoder Decoder::nested(const QString &key) const
{
    // Does not throw, even when this value is no object. The child keeps Undefined distinct from
    // null, which lets required() report keyNotFound for a missing key and valueNotFound for a
    // null one.
    return Decoder(m_value.isObject() ? m_value.toObject().value(key) : QJsonValue(QJsonValue::Undefined), pathStep(),
                   key, -1);
}

QList<Decoder> Decoder::elements() const
{
    // The null check comes first so that null reports valueNotFound; the array test alone would
    // call it a typeMismatch. requireObject() and the scalar decoders keep the same order.
    requireValue(QStringLiteral("array"));
    if (!m_value.isArray())
        throwTypeMismatch(QStringLiteral("array"));
    const QJsonArray array = m_value.toArray();
    // Fetched once before the loop, so the elements share a single parent step.
    const std::shared_ptr<const PathStep> step = pathStep();
    QList<Decoder> result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        result.append(Decoder(array.at(i), step, QString(), i));
    return result;
}

Decoder Decoder::element(QJsonValue value, qsizetype index) const
{
    // Nothing checks that the index matches the array. It must be 0 or more, because a negative
    // one makes the path print the key instead.
    return Decoder(std::move(value), pathStep(), QString(), index);
}

QStringList Decoder::keys() const
{
    requireObject();
    return m_value.toObject().keys();
}

void Decoder::throwTypeMismatch(const QString &expected) const
{
    throw DecodingError(DecodingError::Kind::typeMismatch, codingPath(),
                        QStringLiteral("Expected to decode %1 but found another type instead.").arg(expected));
}

void Decoder::throwDataCorrupted(const QString &description) const
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, codingPath(), description);
}

void Decoder::requireValue(const QString &expected) const
{
    // isNull() also covers Undefined, so a missing value that gets this far is reported as null
    // too.
    if (isNull())
        throw DecodingError(DecodingError::Kind::valueNotFound, codingPath(),
                            QStringLiteral("Expected %1 value but found null instead.").arg(expected));
}

void Decoder::requireObject() const
{
    requireValue(QStringLiteral("object"));
    if (!m_value.isObject())
        throwTypeMismatch(QStringLiteral("object"));
}

bool decodeBool(const Decoder &decoder)
{
    decoder.requireValue(QStringLiteral("Bool"));
    if (!decoder.m_value.isBool())
        decoder.throwTypeMismatch(QStringLiteral("Bool"));
    return decoder.m_value.toBool();
}

qint64 decodeInteger(const Decoder &decoder)
{
    decoder.requireValue(QStringLiteral("Int"));
    if (!decoder.m_value.isDouble())
        decoder.throwTypeMismatch(QStringLiteral("Int"));
    const double number = decoder.m_value.toDouble();
    // Must run before the cast, since converting an out-of-range double to qint64 is undefined.
    // 2.0 passes and 1.5 does not; the bound is 2^53, itself accepted. Narrower integer types get
    // a further range check in Decoder::decode().
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        decoder.throwDataCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit in Int.").arg(number));
    return qint64(number);
}

double decodeDouble(const Decoder &decoder)
{
    decoder.requireValue(QStringLiteral("Double"));
    if (!decoder.m_value.isDouble())
        decoder.throwTypeMismatch(QStringLiteral("Double"));
    return decoder.m_value.toDouble();
}

QString decodeString(const Decoder &decoder)
{
    decoder.requireValue(QStringLiteral("String"));
    if (!decoder.m_value.isString())
        decoder.throwTypeMismatch(QStringLiteral("String"));
    return decoder.m_value.toString();
}

QByteArray toBytes(const QJsonValue &value, QJsonDocument::JsonFormat format)
{
    // The format applies to arrays and objects only; a scalar has a single spelling.
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(format);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(format);
    // Scalars: wrap and unwrap to get their JSON text.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Relies on the compact form, which puts exactly one bracket on each side: ["a"] is 5 bytes,
    // and mid(1, 3) leaves "a" with its quotes.
    return text.mid(1, text.size() - 2);
}

} // namespace murvane::json
