// The rows of the transcription section that are not plain settings rows: the engine list, the
// Whisper model rows and the speech model row, with the download label, progress and failure area
// they share. They keep no state: each draws what it is given (or its manager's published state)
// and reports clicks through callbacks.
#pragma once

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"
#include "MurvaneTranscription/ClientTranscriptionEngine.h"
#include "MurvaneTranscription/SpeechAnalyzerModelManager.h"
#include "MurvaneTranscription/WhisperModelManager.h"

#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QLayout;
class QProgressBar;
class QVBoxLayout;

namespace murvane::Settings {

// Takes a widget out of its parent now and deletes it on a later turn (its own click may be running).
void retire(QWidget *widget);
// Retires every widget of the layout and empties it.
void clearLayout(QLayout *layout);

// "50%": the whole percent (truncated), then the sign.
QString downloadPercentText(double progress);

// A box drawn on `textMuted` at 5 % in a rounded rectangle of radius 8.
class GroupedBox : public QWidget
{
    Q_OBJECT

public:
    explicit GroupedBox(QWidget *parent = nullptr);
    QVBoxLayout *rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
};

// A whole row that takes clicks anywhere in it.
class ClickableRow : public QWidget
{
    Q_OBJECT

public:
    explicit ClickableRow(std::function<void()> clicked, QWidget *parent = nullptr);
    void click() const
    {
        if (m_clicked)
            m_clicked();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_clicked;
};

// The engine list: one row per engine with its mark, name, description and the key badge while the
// engine's key is missing. A usable row reports its engine, a row without its key the provider.
class TranscriptionEnginePicker : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        ClientTranscriptionEngine selection = ClientTranscriptionEngine::whisperBase;
        QSet<Authorized::IntegrationProvider> keys;
        std::function<void(ClientTranscriptionEngine)> onSelect;
        std::function<void(Authorized::IntegrationProvider)> onAddToken;
    };

    static QString description(ClientTranscriptionEngine engine);
    // The provider whose key the engine still needs, none when it needs none or the key is there.
    static std::optional<Authorized::IntegrationProvider>
    requiredKeyProvider(ClientTranscriptionEngine engine, const QSet<Authorized::IntegrationProvider> &keys);

    explicit TranscriptionEnginePicker(Options options, QWidget *parent = nullptr);
    void setSelection(ClientTranscriptionEngine selection);
    void setKeys(const QSet<Authorized::IntegrationProvider> &keys);
    ClientTranscriptionEngine selection() const { return m_options.selection; }

private:
    void rebuild();

    Options m_options;
    QVBoxLayout *m_list;
    QList<QPointer<ClickableRow>> m_rows;
};

// One Whisper variant: its name and size, the recommended badge, the selected mark and what its
// download state allows.
class WhisperModelRow : public ClickableRow
{
    Q_OBJECT

public:
    struct Options
    {
        WhisperModelManager::ModelVariant variant = WhisperModelManager::ModelVariant::base;
        bool isSelected = false;
        bool isRecommended = false;
        WhisperModelManager::DownloadState state;
        std::function<void()> onSelect;
        std::function<void()> onDownload;
        std::function<void()> onDelete;
    };

    explicit WhisperModelRow(Options options, QWidget *parent = nullptr);

private:
    Options m_options;
    QWidget *m_trailing = nullptr;
};

// The hint and the box of the four Whisper rows, redrawn whenever the manager publishes a state.
class WhisperModelList : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        WhisperModelManager *manager = nullptr;
        std::function<WhisperModelManager::ModelVariant()> selected;
        WhisperModelManager::ModelVariant recommended = WhisperModelManager::ModelVariant::base;
        std::function<void(WhisperModelManager::ModelVariant)> onSelect;
        std::function<void(WhisperModelManager::ModelVariant)> onDownload;
        std::function<void(WhisperModelManager::ModelVariant)> onDelete;
    };

    explicit WhisperModelList(Options options, QWidget *parent = nullptr);
    void refresh();
    WhisperModelRow *row(WhisperModelManager::ModelVariant variant) const;

private:
    Options m_options;
    GroupedBox *m_box;
};

// The speech model of the recording language: its name, and installed, not available, progress,
// failure with retry, or the download button. A missing model installs when the row appears and
// when the language changes.
class SpeechAnalyzerModelRow : public QWidget
{
    Q_OBJECT

public:
    SpeechAnalyzerModelRow(SpeechAnalyzerModelManager &manager, QString languageId, QWidget *parent = nullptr);
    void setLanguageId(const QString &languageId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void selectLocale();
    void checkAndInstall();
    void refresh();

    QPointer<SpeechAnalyzerModelManager> m_manager;
    QString m_languageId;
    QLabel *m_languageName;
    QHBoxLayout *m_statusSlot;
    QWidget *m_status = nullptr;
    QAbstractButton *m_action = nullptr;
    bool m_appeared = false;
};

} // namespace murvane::Settings
