// JSON decoding with coding paths.
#include "MurvanePlatform/Json/JsonCoding.h"

#include <QJsonParseError>

#include <cmath>

namespace murvane::json {

DecodingError::DecodingError(Kind kind, QStringList codingPath, QString debugDescription)
    : m_kind(kind), m_codingPath(std::move(codingPath)), m_debugDescription(std::move(debugDescription))
{
    m_what = description().toUtf8();
}

QString DecodingError::description() const
{
    QString text = kindName(m_kind);
    if (!m_codingPath.isEmpty())
        text += QStringLiteral(" at ") + m_codingPath.join(u'.');
    return text + QStringLiteral(": ") + m_debugDescription;
}

QString kindName(DecodingError::Kind kind)
{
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
    : m_value(std::move(value)), m_codingPath(std::move(codingPath))
{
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
    const QJsonDocument document = QJsonDocument::fromJson("[" + data + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {}, QStringLiteral("The given data was not valid JSON."));
    return Decoder(document.array().at(0));
}

bool Decoder::contains(const QString &key) const
{
    return m_value.isObject() && m_value.toObject().contains(key);
}

Decoder Decoder::nested(const QString &key) const
{
    QStringList path = m_codingPath;
    path.append(key);
    return Decoder(m_value.isObject() ? m_value.toObject().value(key) : QJsonValue(QJsonValue::Undefined), path);
}

QList<Decoder> Decoder::elements() const
{
    requireValue(QStringLiteral("array"));
    if (!m_value.isArray())
        throwTypeMismatch(QStringLiteral("array"));
    const QJsonArray array = m_value.toArray();
    QList<Decoder> result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        QStringList path = m_codingPath;
        path.append(QStringLiteral("Index %1").arg(i));
        result.append(Decoder(array.at(i), path));
    }
    return result;
}

QStringList Decoder::keys() const
{
    requireObject();
    return m_value.toObject().keys();
}

void Decoder::throwTypeMismatch(const QString &expected) const
{
    throw DecodingError(DecodingError::Kind::typeMismatch, m_codingPath,
                        QStringLiteral("Expected to decode %1 but found another type instead.").arg(expected));
}

void Decoder::throwDataCorrupted(const QString &description) const
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, m_codingPath, description);
}

void Decoder::requireValue(const QString &expected) const
{
    if (isNull())
        throw DecodingError(DecodingError::Kind::valueNotFound, m_codingPath,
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
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(format);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(format);
    // Scalars: wrap and unwrap to get their JSON text.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace murvane::json
