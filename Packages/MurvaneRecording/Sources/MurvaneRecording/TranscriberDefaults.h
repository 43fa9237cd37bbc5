// The user's transcription preferences, in the realm "recording" of the standard preferences
// (stored as "recording_<key>"). Every read goes to the store; a value that cannot be read as its
// type reads as the default.
#pragma once

#include "MurvaneTranscription/ClientTranscriptionEngine.h"
#include "MurvaneTranscription/TranscriptionTypes.h"

#include <QLocale>

#include <optional>

namespace murvane::TranscriberDefaults {

inline const QString realm = QStringLiteral("recording");

// "transcriptionProvider": the option's raw value; default auto.
TranscriptionProviderOption transcriptionProvider();
void setTranscriptionProvider(TranscriptionProviderOption option);
// "diarizationEnabled": default true.
bool diarizationEnabled();
void setDiarizationEnabled(bool enabled);
// "speechAnalyzerLocale": a locale identifier; nothing removes it.
std::optional<QString> speechAnalyzerLocale();
void setSpeechAnalyzerLocale(const std::optional<QString> &identifier);
// "pickedTranscriptionEngine": the engine's raw value; nothing removes it.
std::optional<ClientTranscriptionEngine> pickedTranscriptionEngine();
void setPickedTranscriptionEngine(const std::optional<ClientTranscriptionEngine> &engine);
// The stored locale, else the current one.
QLocale resolvedSpeechAnalyzerLocale();

} // namespace murvane::TranscriberDefaults
