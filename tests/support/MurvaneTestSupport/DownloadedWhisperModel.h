// The real whisper-tiny that the suite downloads from the model hub once per run: the entry
// `<module>.WhisperDownload` fetches it into MURVANE_TEST_WHISPER_MODELS, and the tests of the
// entries `<module>.Whisper` use the folder it left there.
#pragma once

#include "MurvaneTestSupport/RunTask.h"

#include <MurvanePlatform/NotificationCenter/NotificationCenter.h>
#include <MurvanePlatform/Preferences/PreferencesStore.h>
#include <MurvaneTranscription/WhisperModelManager.h>
#include <MurvaneWhisper/WhisperModel.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace murvane::test {

// The folder the download fills; empty outside the suite's entries.
inline QString downloadedWhisperRoot()
{
    return qEnvironmentVariable("MURVANE_TEST_WHISPER_MODELS");
}

// The models folder (one folder per variant, as the application keeps them).
inline QString downloadedWhisperModels()
{
    return QDir(downloadedWhisperRoot()).filePath(QStringLiteral("WhisperModels"));
}

// Written by the download when the hub cannot be reached at all, with the reason.
inline QString whisperHubUnreachableMarker()
{
    return QDir(downloadedWhisperRoot()).filePath(QStringLiteral("hub-unreachable"));
}

inline QString readWhisperMarker(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// A model manager over the downloaded models with tiny selected (the folder is shared and only
// read); `load()` prewarms it as the application does at launch.
class DownloadedWhisperTiny
{
public:
    explicit DownloadedWhisperTiny(NotificationCenter &center = NotificationCenter::defaultCenter())
    {
        m_preferences.setValue(WhisperModelManager::selectedModelKey,
                               WhisperModelManager::rawValue(WhisperModelManager::ModelVariant::tiny));
        m_manager = std::make_unique<WhisperModelManager>(WhisperModelManager::Options{
                .modelsDirectory = downloadedWhisperModels(),
                .hubCacheDirectory = m_hubCache.path(),
                .preferences = &m_preferences,
                .notificationCenter = &center});
    }
    WhisperModelManager &manager() { return *m_manager; }
    bool load()
    {
        auto prewarm = m_manager->prewarm();
        runTask(std::move(prewarm), std::chrono::minutes(5));
        return m_manager->currentRecognizer() != nullptr;
    }
    // The tiny model's files loaded once more, apart from the manager: a test runs a window's
    // steps (the encoder, the decoder, the tokenizer) on it one by one.
    std::shared_ptr<const whisper::WhisperModel> loadModel() const
    {
        const auto variant = WhisperModelManager::ModelVariant::tiny;
        return whisper::WhisperModel::load(m_manager->modelFolderPath(variant).value_or(QString()), std::nullopt,
                                           WhisperModelManager::rawValue(variant));
    }

private:
    QTemporaryDir m_hubCache;
    MemoryPreferencesStore m_preferences;
    std::unique_ptr<WhisperModelManager> m_manager;
};

} // namespace murvane::test

// In a test: skips unless the downloaded tiny model is there; skips when the hub could not be
// reached and fails when the download ran and left nothing.
#define MURVANE_REQUIRE_DOWNLOADED_WHISPER_TINY()                                                                \
    do {                                                                                                       \
        if (::murvane::test::downloadedWhisperRoot().isEmpty())                                                \
            GTEST_SKIP() << "needs the whisper-tiny download of the suite (scripts/run-tests)";                \
        if (QFileInfo::exists(::murvane::test::whisperHubUnreachableMarker()))                                 \
            GTEST_SKIP() << "the model hub cannot be reached: "                                                \
                         << ::murvane::test::readWhisperMarker(::murvane::test::whisperHubUnreachableMarker()) \
                                    .toStdString();                                                            \
        ASSERT_TRUE(QFileInfo::exists(QDir(::murvane::test::downloadedWhisperModels())                         \
                                              .filePath(QStringLiteral("openai_whisper-tiny/model.safetensors")))) \
                << "whisper-tiny was not downloaded into " << ::murvane::test::downloadedWhisperModels().toStdString() \
                << " (see the entry WhisperDownload)";                                                         \
    } while (false)
