// The hub's checkpoint of a Whisper variant installed as the model manager keeps a downloaded one
// (its files linked into a models folder of their own) and chosen in the settings, with a model
// manager over it: a benchmark's program holds its model as the application does.
#pragma once

#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"
#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneTranscription/WhisperModelManager.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace bench {

class InstalledWhisperModel
{
public:
    // `checkpoint`: the folder of the hub's files; `folder`: where the models folder and the hub's
    // cache go (it must outlive this).
    InstalledWhisperModel(const QString &checkpoint, murvane::WhisperModelManager::ModelVariant variant,
                          const QString &folder)
    {
        using murvane::WhisperModelManager;
        const QString models = QDir(folder).filePath(QStringLiteral("WhisperModels"));
        const QString installed = QDir(models).filePath(WhisperModelManager::rawValue(variant));
        QDir().mkpath(installed);
        for (const QString &file : WhisperModelManager::modelFiles())
            QFile::link(QDir(checkpoint).filePath(file), QDir(installed).filePath(file));
        m_preferences.setValue(WhisperModelManager::selectedModelKey, WhisperModelManager::rawValue(variant));
        m_manager = std::make_unique<WhisperModelManager>(
                WhisperModelManager::Options{.modelsDirectory = models,
                                             .hubCacheDirectory = QDir(folder).filePath(QStringLiteral("hub")),
                                             .preferences = &m_preferences,
                                             .notificationCenter = &m_center});
    }

    murvane::WhisperModelManager &manager() { return *m_manager; }

private:
    murvane::MemoryPreferencesStore m_preferences;
    murvane::NotificationCenter m_center;
    std::unique_ptr<murvane::WhisperModelManager> m_manager;
};

} // namespace bench
