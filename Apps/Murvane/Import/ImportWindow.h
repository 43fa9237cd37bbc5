// The import window (one whole import, step by step, with its error and low-confidence banners
// and the close or minimise control), the compact drop sheet for one dropped file, and the sheet
// dialog that hosts either over the main window.
#pragma once

#include "Murvane/Import/ImportFileSelectView.h"
#include "Murvane/Import/ImportReviewView.h"
#include "Murvane/Import/ImportStepViews.h"
#include "Murvane/Import/ImportViewModel.h"

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace murvane {

namespace Motion {
class TopEdgeSlot;
}

// What the import window and the drop sheet share: the corner control, the busy refusal, taking
// the import into the foreground and handing it to the background when they go.
class ImportSheetContent : public QWidget
{
    Q_OBJECT
public:
    // A new step fades in over the one; an error message comes and goes over the other.
    static constexpr double stepDuration = 0.25;
    static constexpr double errorDuration = 0.2;

    ImportSheetContent(std::shared_ptr<ImportViewModel> viewModel, std::function<void()> dismiss, QWidget *parent);
    ~ImportSheetContent() override;

    const std::shared_ptr<ImportViewModel> &viewModel() const { return m_viewModel; }
    // The sheet came on screen: false when another import runs in the background (the sheet is
    // dismissed and the busy toast shown).
    bool appear();
    // The sheet goes (every way of closing).
    void disappear();
    static void showBusyToast();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void placeCorner();
    void setCornerMinimize(bool minimize);
    virtual void closePressed();
    // The drop sheet takes no import back from the background.
    virtual bool takesBackFromBackground() const { return true; }
    void dismiss();

    std::shared_ptr<ImportViewModel> m_viewModel;
    std::function<void()> m_dismiss;
    ImportUI::RowButton *m_corner = nullptr;
    ImportUI::RowButton *m_close = nullptr;
    ImportUI::RowButton *m_minimize = nullptr;
    bool m_refused = false;
    bool m_appeared = false;
    bool m_disappeared = false;
};

class ImportView : public ImportSheetContent
{
    Q_OBJECT
public:
    ImportView(std::shared_ptr<ImportViewModel> viewModel, std::function<void()> dismiss, QWidget *parent = nullptr);

    // The window's largest height: the screen's visible height less 48 (752 without a screen),
    // capped by the main window's height less 96, never below 600.
    static int availableHeight(std::optional<int> visibleScreenHeight, std::optional<int> mainWindowHeight);
    // The least and the largest height it takes: 600 and availableHeight, but on a screen whose
    // visible height less 48 is shorter (a small screen, a large scale factor) half of that height
    // and that height (the window opens at it, so the window's buttons stay on the screen; its step
    // scrolls when it is shorter).
    static std::pair<int, int> heightRange(std::optional<int> visibleScreenHeight, std::optional<int> mainWindowHeight);
    // The least width it takes: 780, but on a screen whose visible width less 16 is narrower (a
    // small screen, a large scale factor) that width, so that the whole window stays on the
    // screen (its step scrolls sideways where it needs more).
    static int leastWidth(std::optional<int> visibleScreenWidth);

    QSize sizeHint() const override { return {minimumWidth(), std::min(600, maximumHeight())}; }

protected:
    void closePressed() override;

private:
    void showStep();
    void refreshBanner();

    ImportViewModel::Step::Kind m_shownKind;
    bool m_hasShown = false;
    QWidget *m_errorBanner;
    Motion::TopEdgeSlot *m_errorSlot;
    ImportUI::Text *m_errorText;
    QWidget *m_stepHost;
    QWidget *m_stepView = nullptr;
    QWidget *m_lowConfidence = nullptr;
};

class ImportDropSheet : public ImportSheetContent
{
    Q_OBJECT
public:
    ImportDropSheet(QString filePath, std::shared_ptr<ImportViewModel> viewModel, std::function<void()> dismiss,
                    QWidget *parent = nullptr);

    ImportView *fullImport() const { return m_full; }
    bool isEngineReady() const;
    // The done button's action.
    void done();

protected:
    bool takesBackFromBackground() const override { return false; }

private:
    void showStep();
    void onStepChanged();
    void refreshReadiness();
    void switchToFullImport();

    QString m_filePath;
    ImportOptions::SpeechAnalyzerUIState m_state;
    QWidget *m_stepHost;
    QWidget *m_stepView = nullptr;
    QAbstractButton *m_done = nullptr;
    ImportModelStatusFootnote *m_footnote = nullptr;
    ImportView *m_full = nullptr;
    ImportViewModel::Step m_previousStep;
    // The processed result the sheet uploaded by itself: each result is uploaded once.
    std::weak_ptr<ImportTranscriptEditorModel> m_uploadedResult;
};

// The window-modal dialog that shows an import window or a drop sheet over the main window.
class ImportSheetDialog : public QDialog
{
    Q_OBJECT
public:
    // `content` is made with the dialog's dismiss; `onClosed` runs once when the dialog has gone.
    ImportSheetDialog(const std::function<ImportSheetContent *(std::function<void()> dismiss)> &makeContent,
                      std::function<void()> onClosed, QWidget *parent);
    ~ImportSheetDialog() override;
    ImportSheetContent *content() const { return m_content; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void finish();

    ImportSheetContent *m_content = nullptr;
    std::function<void()> m_onClosed;
    bool m_finished = false;
};

} // namespace murvane
