// Feature-flag answers of the analytics service: any body gives payloads or none, never a failure;
// no payload is null, and the payloads, sent again as the service sends them (each as JSON text),
// read back as themselves, so a flag means the same after the next reload.
#include "FuzzSupport.h"

#include "MurvanePlatform/Analytics/ProductAnalyticsClient.h"

#include <cmath>

using namespace murvane;

namespace {

// Numbers JSON cannot write (infinities from an overlong exponent) have no text to send again.
bool writableFlagValue(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            if (!writableFlagValue(item))
                return false;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!writableFlagValue(it.value()))
                return false;
    }
    return true;
}

QByteArray flagAnswer(const std::map<QString, QJsonValue> &payloads)
{
    QJsonObject texts;
    for (const auto &[name, value] : payloads) {
        QJsonArray wrapped{value};
        QByteArray text = QJsonDocument(wrapped).toJson(QJsonDocument::Compact);
        text = text.mid(1, text.size() - 2); // the value alone, as its JSON text
        texts.insert(name, QString::fromUtf8(text));
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("featureFlagPayloads"), texts}}).toJson(QJsonDocument::Compact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const std::optional<std::map<QString, QJsonValue>> payloads = decodeFeatureFlagPayloads(fuzz::bytes(data, size));
    if (!payloads)
        return 0;
    for (const auto &[name, value] : *payloads) {
        fuzz::check(!value.isNull() && !value.isUndefined(), "no payload is null", name);
        if (!writableFlagValue(value))
            return 0;
    }
    const QByteArray again = flagAnswer(*payloads);
    const std::optional<std::map<QString, QJsonValue>> back = decodeFeatureFlagPayloads(again);
    fuzz::check(back.has_value(), "payloads sent again are an answer", QString::fromUtf8(again));
    fuzz::check(*back == *payloads, "payloads sent again read as themselves", QString::fromUtf8(again));
    return 0;
}
