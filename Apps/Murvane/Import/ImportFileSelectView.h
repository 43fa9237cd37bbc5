// The import's choices before a file is processed and the first screen: the three option menus
// (language, engine with its model download, speakers), and the file selection with its header,
// speaker help, drop zone and browse button, gated by the chosen engine's readiness.
#pragma once

#include "Murvane/Import/ImportOptions.h"
#include "Murvane/Import/ImportStepViews.h"
#include "Murvane/Import/ImportViewModel.h"
#include "Murvane/Import/ImportWidgets.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

namespace murvane {

// The system speech engines' language codes: those of the installed recognizer models.
QSet<QString> systemSpeechLanguageCodes();
// The readiness test of the view model's current choices with the shared model managers.
bool isImportEngineReady(const ImportViewModel &viewModel, const ImportOptions::SpeechAnalyzerUIState &state);
ImportOptions::FootnoteLine importFootnoteLine(const ImportViewModel &viewModel,
                                               const ImportOptions::SpeechAnalyzerUIState &state);

class ImportOptionsPickers : public QWidget
{
    Q_OBJECT
public:
    // The state record belongs to the host and outlives the pickers.
    ImportOptionsPickers(ImportViewModel &viewModel, ImportOptions::SpeechAnalyzerUIState &state,
                         QWidget *parent = nullptr);

    std::unique_ptr<QMenu> languageMenu();
    std::unique_ptr<QMenu> engineMenu();
    std::unique_ptr<QMenu> speakerMenu();

    void selectLanguage(ApiLang language);
    void selectWhisperVariant(WhisperModelManager::ModelVariant variant);
    void selectSpeechAnalyzer();
    // Reads the speech engine's languages and their states into the record.
    void loadSpeechAnalyzerState();

Q_SIGNALS:
    // The record or a selection changed: hosts re-run their readiness test.
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void writeState(const std::function<void(ImportOptions::SpeechAnalyzerUIState &)> &change);

    QPointer<ImportViewModel> m_viewModel;
    ImportOptions::SpeechAnalyzerUIState &m_state;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    ImportUI::RowButton *m_language;
    ImportUI::RowButton *m_engine;
    ImportUI::RowButton *m_speakers;
    ImportUI::Text *m_languageText;
    ImportUI::Text *m_languageFlag;
    ImportUI::Text *m_engineText;
    ImportUI::Text *m_speakerText;
};

class ImportFileSelectView : public QWidget
{
    Q_OBJECT
public:
    ImportFileSelectView(ImportViewModel &viewModel, std::function<void(const QString &path)> onFileSelected,
                         QWidget *parent = nullptr);

    bool isEngineReady() const;
    bool isDragOver() const { return m_isDragOver; }
    const ImportOptions::SpeechAnalyzerUIState &speechAnalyzerState() const { return m_state; }

    // The browse dialog's name filters (MIME types of the importer's formats).
    static QStringList acceptedMimeTypes();
    // The open dialog's filters: all supported audio first (the one chosen), then each format.
    static QStringList nameFilters();
    void browseForFile();
    // A drop's URLs: the first one only, handed over when it is a regular, readable local file of
    // a supported format. Returns whether the drop was taken.
    bool handleDrop(const QList<QUrl> &urls);
    // Replaces the browse dialog (tests): returns the chosen path or an empty string.
    std::function<QString(QWidget *parent, const QStringList &mimeTypes)> runOpenDialog;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refresh();
    void setDragOver(bool over);

    QPointer<ImportViewModel> m_viewModel;
    std::function<void(const QString &)> m_onFileSelected;
    ImportOptions::SpeechAnalyzerUIState m_state;
    ImportOptionsPickers *m_pickers;
    ImportUI::Surface *m_dropZone;
    ImportUI::Symbol *m_dropIcon;
    ImportUI::RowButton *m_browse;
    ImportUI::Text *m_formats;
    ImportModelStatusFootnote *m_footnote;
    bool m_isDragOver = false;
    // How far the drop zone shows the drag-over look: 0 at rest, 1 with a file over it.
    double m_dragLook = 0;
    static constexpr double dragLookSeconds = 0.15;
};

} // namespace murvane
