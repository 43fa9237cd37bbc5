// The Recording page: capture, transcription (language, engine, model, speaker separation and
// names), automation and summary. What its rows do is here, apart from the widgets, so the page
// and the tests use one path.
#pragma once

#include "Murvane/Settings/SettingsRootView.h"

#include "MurvaneAPI/ApiLang.h"
#include "MurvaneAPI/Authorized/Connector.h"
#include "MurvaneTranscription/ClientTranscriptionEngine.h"
#include "MurvaneTranscription/WhisperModelManager.h"

#include <QSet>

namespace murvane::Settings::RecordingPage {

// The languages the language row offers for the model's provider and engine.
QList<ApiLang> languageChoices(ViewModel &model);
// The flag, two spaces and the name with each word capitalised.
QString languageTitle(ApiLang language);
// The AI providers of the engine list whose key the user has connected.
QSet<Authorized::IntegrationProvider> providerKeys(const QList<Authorized::Connector> &connectors);
// The provider option an engine's choice writes; none for `none` and `unknown`.
std::optional<TranscriptionProviderOption> providerOption(ClientTranscriptionEngine engine);
// The engine the account is told; none for `none` and `unknown`.
std::optional<Authorized::ServerTranscriptionEngine> accountEngine(ClientTranscriptionEngine engine);

// The engine list's choice: the model, the two stored preferences, the account's engine, the
// language check and the event. Choosing the engine already chosen repeats all of it.
void engineSelected(RootView &root, ClientTranscriptionEngine engine);
// A server engine without its key: the window moves to the connections category.
void providerTokenRequested(RootView &root, Authorized::IntegrationProvider provider);
// The Whisper rows.
void whisperModelSelected(RootView &root, WhisperModelManager::ModelVariant variant);
// `onInstalled` runs once the variant is installed.
void downloadWhisperModel(WhisperModelManager &manager, WhisperModelManager::ModelVariant variant,
                          std::function<void()> onInstalled = {});
// The engine the engine list marks: the choice, except a Whisper choice whose selected model is not
// installed, which the on-device speech engine serves until a model is downloaded.
ClientTranscriptionEngine shownEngine(ClientTranscriptionEngine engine, const WhisperModelManager &manager);
// The user's choice of language (the language row).
void languageChanged(RootView &root, ApiLang language);

} // namespace murvane::Settings::RecordingPage
