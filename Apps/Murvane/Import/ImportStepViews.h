// The import's passive step views: the processing card (the importer's stages, progress and the
// elapsed time), the uploading card (the upload stage, the audio's progress, cancel) and the model
// status footnote under the option pickers.
#pragma once

#include "Murvane/Import/ImportOptions.h"
#include "Murvane/Import/ImportViewModel.h"
#include "Murvane/Import/ImportWidgets.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneRecording/AudioFileImporter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QProgressBar;

namespace murvane {

namespace Recordings {
class ProcessingProgressBar;
}

class ImportProcessingView : public QWidget
{
    Q_OBJECT
public:
    ImportProcessingView(QString fileName, std::function<void()> onCancel, AudioFileImporter &importer,
                         QWidget *parent = nullptr);
    ~ImportProcessingView() override;

    qint64 elapsedSeconds() const { return m_elapsedSeconds; }
    ImportOptions::StageStatus status(ImportOptions::Stage stage) const;
    // One tick of the once-a-second clock (the timer calls it).
    void tick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Row;
    void refresh();

    QPointer<AudioFileImporter> m_importer;
    std::function<void()> m_onCancel;
    QList<Row *> m_rows;
    ImportUI::RollingText *m_percent = nullptr;
    Recordings::ProcessingProgressBar *m_bar = nullptr;
    ImportUI::Text *m_elapsed = nullptr;
    ImportUI::RowButton *m_cancel = nullptr;
    double m_startTime = 0;
    qint64 m_elapsedSeconds = 0;
    Scheduler::WorkId m_timer = 0;
};

class ImportUploadingView : public QWidget
{
    Q_OBJECT
public:
    // `stage` is read at every refresh: the drop sheet shows "creating" during its review step.
    ImportUploadingView(std::function<ImportViewModel::UploadStage()> stage, ImportViewModel &viewModel,
                        QWidget *parent = nullptr);
    void refresh();

private:
    std::function<ImportViewModel::UploadStage()> m_stage;
    QPointer<ImportViewModel> m_viewModel;
    ImportUI::Text *m_title;
    ImportUI::Text *m_subtitle;
    QWidget *m_progress;
    QProgressBar *m_bar;
    ImportUI::Text *m_percent;
    ImportUI::RowButton *m_cancel;
};

class ImportModelStatusFootnote : public QWidget
{
    Q_OBJECT
public:
    explicit ImportModelStatusFootnote(QWidget *parent = nullptr);
    void show(const ImportOptions::FootnoteLine &line);

private:
    QWidget *m_spinner;
    ImportUI::Symbol *m_symbol;
    ImportUI::Text *m_text;
};

} // namespace murvane
