// Preferences files: any bytes decode or are refused, and what decodes is written and read back to
// the very same file contents (types, dates and all), so no later write loses a value.
#include "FuzzSupport.h"

#include "MurvanePlatform/Preferences/FilePreferencesStore.h"

using namespace murvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariantMap> values = FilePreferencesStore::decode(fuzz::bytes(data, size));
    if (!values)
        return 0;
    const QByteArray written = FilePreferencesStore::encode(*values);
    const std::optional<QVariantMap> again = FilePreferencesStore::decode(written);
    fuzz::check(again.has_value(), "a written file reads back", QString::fromUtf8(written));
    fuzz::check(again->keys() == values->keys(), "every value is written", QString::fromUtf8(written));
    fuzz::check(FilePreferencesStore::encode(*again) == written, "a written file reads back the same",
                QString::fromUtf8(written));
    for (auto it = values->cbegin(); it != values->cend(); ++it)
        fuzz::check(normalizedPreferenceValue(it.value()).has_value(), "a value read is one setValue takes", it.key());
    return 0;
}
