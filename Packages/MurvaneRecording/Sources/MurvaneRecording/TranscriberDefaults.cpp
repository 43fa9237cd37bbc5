// The transcription preferences.
#include "TranscriberDefaults.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"

namespace murvane::TranscriberDefaults {

namespace {
QString storedKey(const char *key)
{
    return realm + QLatin1Char('_') + QLatin1String(key);
}

// Checks the stored type instead of converting: a number 5 under the key reads as nothing, where
// toString alone would give "5".
std::optional<QString> storedText(const char *key)
{
    const QVariant value = PreferencesStore::standard().value(storedKey(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Nothing removes the key, so that the next storedText finds no value and the getters fall back to
// their defaults.
void storeText(const char *key, const std::optional<QString> &text)
{
    if (text)
        PreferencesStore::standard().setValue(storedKey(key), *text);
    else
        PreferencesStore::standard().removeValue(storedKey(key));
}
} // namespace

TranscriptionProviderOption transcriptionProvider()
{
    if (auto raw = storedText("transcriptionProvider")) {
        // A raw value that matches no option falls through to auto, the same as an absent one.
        if (auto option = fromRaw<TranscriptionProviderOption>(*raw))
            return *option;
    }
    return TranscriptionProviderOption::auto_;
}

void setTranscriptionProvider(TranscriptionProviderOption option)
{
    storeText("transcriptionProvider", rawValue(option));
}

bool diarizationEnabled()
{
    const QVariant value = PreferencesStore::standard().value(storedKey("diarizationEnabled"));
    // Only a value that comes back as a bool counts; an absent one, or a number 0, gives true.
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

void setDiarizationEnabled(bool enabled)
{
    PreferencesStore::standard().setValue(storedKey("diarizationEnabled"), enabled);
}

std::optional<QString> speechAnalyzerLocale()
{
    return storedText("speechAnalyzerLocale");
}

void setSpeechAnalyzerLocale(const std::optional<QString> &identifier)
{
    storeText("speechAnalyzerLocale", identifier);
}

std::optional<ClientTranscriptionEngine> pickedTranscriptionEngine()
{
    // Unlike the provider, an engine name that fromRaw does not know has no default: it reads as
    // nothing, just like no pick at all.
    if (auto raw = storedText("pickedTranscriptionEngine"))
        return fromRaw<ClientTranscriptionEngine>(*raw);
    return std::nullopt;
}

void setPickedTranscriptionEngine(const std::optional<ClientTranscriptionEngine> &engine)
{
    storeText("pickedTranscriptionEngine", engine ? std::optional(rawValue(*engine)) : std::nullopt);
}

QLocale resolvedSpeechAnalyzerLocale()
{
    if (auto identifier = speechAnalyzerLocale())
        return QLocale(*identifier);
    // The default-constructed QLocale is the application's default locale: the system's, unless
    // QLocale::setDefault has changed it.
    return QLocale();
}

} // namespace murvane::TranscriberDefaults
