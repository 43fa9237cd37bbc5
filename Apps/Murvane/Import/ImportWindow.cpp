// The import window, the drop sheet and their dialog.
#include "Murvane/Import/ImportWindow.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/Toast.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace murvane {

using namespace ImportUI;
using StepKind = ImportViewModel::Step::Kind;

namespace importWindow {

// Builds the round 24 by 24 corner button. Its frame has no margins and the symbol is centred by
// hand, because the fixed size and not the content sets the geometry.
RowButton *closeButton(QWidget *parent)
{
    auto *button = new RowButton(QMargins(0, 0, 0, 0), 0, parent);
    button->setObjectName(QStringLiteral("importClose"));
    button->setAccessibleName(importText(QStringLiteral("app.action.close")));
    button->setFixedSize(24, 24);
    auto *icon = button->add(new Symbol(QStringLiteral("xmark"), 12, token(ColorToken::textMuted)));
    button->content()->setAlignment(icon, Qt::AlignCenter);
    // The circle is inset by 0.25, half of the 0.5 pen, so the outline lies wholly inside the
    // button's rectangle and isn't clipped at its edges.
    button->setBackground([](QPainter &p, const QRectF &r, const QWidget &) {
        p.setPen(QPen(paletteColor(ColorToken::border), 0.5));
        p.setBrush(paletteColor(ColorToken::surface));
        p.drawEllipse(r.adjusted(0.25, 0.25, -0.25, -0.25));
    });
    return button;
}

// Builds the capsule shown in the corner while an import is processed or uploaded. Its height is
// fixed but its width follows the translated label, so placeCorner() takes the width from the size
// hint.
RowButton *minimizeButton(QWidget *parent)
{
    auto *button = new RowButton(QMargins(10, 0, 10, 0), 6, parent);
    button->setObjectName(QStringLiteral("importMinimize"));
    button->setFixedHeight(24);
    button->add(new Symbol(QStringLiteral("arrow.down.right.and.arrow.up.left"), 10, token(ColorToken::textMuted)));
    button->add(new Text(importText(QStringLiteral("import.action.minimize")), appFont(11, QFont::Normal), token(ColorToken::textMuted)));
    button->setBackground(capsule(token(ColorToken::surface), token(ColorToken::border), 0.5));
    button->setToolTip(importText(QStringLiteral("import.action.continue_background")));
    return button;
}

// The orange-marked banner look of the error and low-confidence notices.
QWidget *banner(const QString &symbol, QLayout *texts, Qt::Alignment rowAlignment, QWidget *parent)
{
    auto *box = new Surface(roundedFill(8, token(ColorToken::warning, 0.08), token(ColorToken::warning, 0.2), 1), parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(new Symbol(symbol, 14, fixed(Color::Murvane::orange())), 0, rowAlignment);
    // The caller passes a layout that has no parent yet; adding it here gives it to the row, and
    // the widgets in it become children of the box.
    row->addLayout(texts, 1);
    return box;
}

// Tells whether closing has running work to cancel. Kinds that aren't listed, including one added
// later, count as not working, so a new working state has to be listed here or
// ImportView::closePressed() will leave it running.
bool importerIsWorking(const AudioFileImporter &importer)
{
    using Kind = AudioFileImporter::State::Kind;
    switch (importer.state().kind) {
    case Kind::validating:
    case Kind::extractingAudio:
    case Kind::transcribing:
    case Kind::diarizing:
    case Kind::merging: return true;
    default: return false;
    }
}

// Swaps the step widget inside host, whose layout must be a QVBoxLayout because the cast isn't
// checked. `current` is a reference to the caller's member, so it points at the new step on
// return. A null `next` just empties the host.
void replaceStep(QWidget *host, QWidget *&current, QWidget *next)
{
    auto *layout = static_cast<QVBoxLayout *>(host->layout());
    if (current) {
        layout->removeWidget(current);
        current->hide();
        // Deleted later and not at once: the swap is often set off by a signal or click from
        // inside the old step, which must outlive its own handler.
        current->deleteLater();
    }
    const bool change = current != nullptr;
    current = next;
    if (!next)
        return;
    // A new step fades in, ease in and out over 0.25 s; the first one is there at once.
    if (change)
        next->hide();
    // When a step is being replaced, the new one was hidden before it joins the layout, so it
    // doesn't flash at full strength before the fade starts.
    layout->addWidget(next, 1);
    if (change)
        Motion::fadeVisible(next, true, ImportSheetContent::stepDuration);
}

} // namespace importWindow

using namespace importWindow;

// Makes both corner buttons up front and shows one of them at a time. The close click goes through
// the virtual closePressed(), which lets ImportView cancel work first, while the minimise click
// hands the import to the background before dismissing.
ImportSheetContent::ImportSheetContent(std::shared_ptr<ImportViewModel> viewModel, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(std::move(viewModel))
    , m_dismiss(std::move(dismiss))
{
    setAutoFillBackground(true);
    m_close = closeButton(this);
    m_minimize = minimizeButton(this);
    connect(m_close, &QAbstractButton::clicked, this, [this] { closePressed(); });
    connect(m_minimize, &QAbstractButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->continueInBackground();
        // Written with `this->` because the constructor's parameter of the same name hides the
        // method, and that parameter has already been moved into m_dismiss.
        this->dismiss();
    });
    // Gives m_corner its first value. placeCorner() uses it without a check, so this has to happen
    // before the first resize event.
    setCornerMinimize(false);
}

ImportSheetContent::~ImportSheetContent() = default;

// Only asks the owner to close; the cleanup is in disappear(), which the dialog calls when it
// finishes.
void ImportSheetContent::dismiss()
{
    if (m_dismiss)
        m_dismiss();
}

void ImportSheetContent::closePressed()
{
    dismiss();
}

// Sets m_corner before placing it, since placeCorner() and the later raise() calls work on that
// button alone; the other one stays hidden wherever it last was.
void ImportSheetContent::setCornerMinimize(bool minimize)
{
    m_corner = minimize ? m_minimize : m_close;
    m_close->setVisible(!minimize);
    m_minimize->setVisible(minimize);
    placeCorner();
}

// Anchors the visible corner button 16 px from the top and right edges. In a sheet 780 wide the 24
// px close button gets x = 780 - 16 - 24 = 740; the minimise button starts further left by as much
// as its label needs.
void ImportSheetContent::placeCorner()
{
    const QSize size = m_corner->sizeHint().expandedTo(m_corner->minimumSize());
    const int w = std::max(size.width(), m_corner->width() > 0 && m_corner == m_close ? 24 : size.width());
    m_corner->setGeometry(width() - 16 - w, 16, w, m_corner == m_close ? 24 : 24);
    // The corner button isn't in a layout and overlaps the step, so it has to be lifted over its
    // siblings.
    m_corner->raise();
}

void ImportSheetContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCorner();
}

// The toast outlives the sheet that was refused, so its action captures nothing and looks up the
// shared state again when pressed. By then the background import may have ended, in which case
// there is nothing to expand.
void ImportSheetContent::showBusyToast()
{
    Toast toast;
    toast.style = Toast::Style::failure;
    toast.title = importText(QStringLiteral("import.toast.busy"));
    toast.primaryAction = Toast::Action{importText(QStringLiteral("import.toast.expand")), true, [] {
                                            DispatchQueue::runOnMain(0, [] {
                                                if (!GlobalViewModel::hasShared())
                                                    return;
                                                auto &global = GlobalViewModel::shared();
                                                if (global.backgroundImport())
                                                    global.setImportToExpand(global.backgroundImport());
                                            });
                                        }};
    ApplicationManager::shared().presentToast(toast, nullptr);
}

// Takes effect once; a later call just repeats the first answer, so the dialog may call it on
// every show. The busy check comes before anything is registered, which means a refused sheet
// neither marks the import UI as active nor sets the upload handler.
bool ImportSheetContent::appear()
{
    if (m_appeared)
        return !m_refused;
    m_appeared = true;
    if (!GlobalViewModel::hasShared())
        return true;
    auto &global = GlobalViewModel::shared();
    // Compares view models by pointer: reopening the very import that runs in the background
    // passes, and a different one is refused.
    if (global.backgroundImport() && global.backgroundImport() != m_viewModel) {
        m_refused = true;
        dismiss();
        showBusyToast();
        return false;
    }
    global.setImportUIActive(true);
    if (takesBackFromBackground())
        m_viewModel->endBackgroundMode();
    // The handler is stored on the view model, which is shared and can outlive the sheet. The
    // QPointer turns null when the sheet is gone; the recording is still opened then, without a
    // dismiss.
    QPointer<ImportSheetContent> self(this);
    m_viewModel->onUploadComplete = [self](const QString &recordingId) {
        if (self)
            self->dismiss();
        // The recording opens in the notes, wherever the main window was (Home shows no selection).
        if (GlobalViewModel::hasShared()) {
            Router &router = GlobalViewModel::shared().router();
            router.setSelectedSidebarSection(SidebarSection::notes);
            router.selectRecording(recordingId, false);
        }
    };
    return true;
}

// Counterpart of appear(), also effective once. Whatever the view model is still doing is passed
// to the background here, so work that should stop must be cancelled before this runs.
void ImportSheetContent::disappear()
{
    if (m_disappeared)
        return;
    m_disappeared = true;
    if (GlobalViewModel::hasShared())
        GlobalViewModel::shared().setImportUIActive(false);
    if (m_viewModel)
        m_viewModel->continueInBackground();
}

// Example: a visible height of 1080 gives 1032, and a main window 800 high lowers that to 704.
// With a main window of 640 the cap would be 544, so the floor of 600 wins.
int ImportView::availableHeight(std::optional<int> visibleScreenHeight, std::optional<int> mainWindowHeight)
{
    int height = visibleScreenHeight ? *visibleScreenHeight - 48 : 752;
    if (mainWindowHeight)
        height = std::min(height, *mainWindowHeight - 96);
    return std::max(height, 600);
}

namespace {

// Uses the primary screen's available area, which leaves out space reserved by the system such as
// a taskbar or dock. An empty result means there is no screen, and the size rules then fall back
// to their fixed values.
std::optional<QSize> visibleScreenSize()
{
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary->availableGeometry().size();
    return std::nullopt;
}

std::optional<int> visibleScreenHeight()
{
    if (const std::optional<QSize> size = visibleScreenSize())
        return size->height();
    return std::nullopt;
}

std::optional<int> visibleScreenWidth()
{
    if (const std::optional<QSize> size = visibleScreenSize())
        return size->width();
    return std::nullopt;
}

// Measures the main window with its frame and title bar; empty when there is no main window, which
// drops that cap from availableHeight().
std::optional<int> mainWindowHeight()
{
    if (QWidget *window = ApplicationManager::shared().findMainWindow())
        return window->frameGeometry().height();
    return std::nullopt;
}

} // namespace

std::pair<int, int> ImportView::heightRange(std::optional<int> visibleScreenHeight, std::optional<int> mainWindowHeight)
{
    constexpr int kLeastHeight = 600;
    int least = kLeastHeight;
    int largest = availableHeight(visibleScreenHeight, mainWindowHeight);
    // Example: a visible height of 600 leaves 552, below 600, so the range becomes 276 to 552. The
    // main window's height plays no part in this branch. The lower bound of 1 keeps both values
    // positive on an extremely short screen.
    if (visibleScreenHeight && *visibleScreenHeight - 48 < kLeastHeight) {
        // A short screen (a small one, a large scale factor): the window opens as tall as the
        // screen lets it, and may be half of that (its step scrolls), so that it can give room at
        // its top, to the helper's card over it.
        largest = std::max(*visibleScreenHeight - 48, 1);
        least = std::max(largest / 2, 1);
    }
    return {least, largest};
}

// Example: a visible width of 700 gives 684, while 1366 leaves the usual 780. Without a screen the
// result is 780 too.
int ImportView::leastWidth(std::optional<int> visibleScreenWidth)
{
    constexpr int kLeastWidth = 780;
    // The window's frame and a little room beside it.
    if (visibleScreenWidth && *visibleScreenWidth - 16 < kLeastWidth)
        return std::max(*visibleScreenWidth - 16, 1);
    return kLeastWidth;
}

// Builds a fixed frame of error slot above and scrolling step area below, then follows the view
// model: showStep() swaps what is in m_stepHost, refreshBanner() opens and closes the slot. Only
// the step is replaced; the frame stays for the life of the window.
ImportView::ImportView(std::shared_ptr<ImportViewModel> viewModel, std::function<void()> dismiss, QWidget *parent)
    : ImportSheetContent(std::move(viewModel), std::move(dismiss), parent)
    , m_shownKind(StepKind::selectFile)
{
    setObjectName(QStringLiteral("importWindow"));
    const auto [least, largest] = heightRange(visibleScreenHeight(), mainWindowHeight());
    setMinimumSize(leastWidth(visibleScreenWidth()), least);
    setMaximumHeight(largest);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *errorTexts = new QVBoxLayout;
    m_errorText = new Text(QString(), appFont(11, QFont::Normal), token(ColorToken::text));
    m_errorText->setObjectName(QStringLiteral("importErrorText"));
    m_errorText->setWordWrap(true);
    // Room for two lines plus 2 px: with a line spacing of 14 that makes 30. Longer messages are
    // cut off so the banner can't push the step far down.
    m_errorText->setMaximumHeight(QFontMetrics(m_errorText->font()).lineSpacing() * 2 + 2);
    errorTexts->addWidget(m_errorText);
    m_errorBanner = new QWidget;
    m_errorBanner->setObjectName(QStringLiteral("importErrorBanner"));
    auto *errorOuter = new QVBoxLayout(m_errorBanner);
    // The extra 40 on the right keeps the banner clear of the close button, which covers the strip
    // from 16 to 40 px off that edge; the banner ends at 56.
    errorOuter->setContentsMargins(16, 16, 16 + 40, 8);
    errorOuter->addWidget(banner(QStringLiteral("exclamationmark.triangle.fill"), errorTexts, Qt::AlignVCenter, m_errorBanner));
    m_errorSlot = new Motion::TopEdgeSlot(m_errorBanner);
    column->addWidget(m_errorSlot);

    m_stepHost = new QWidget;
    m_stepHost->setAutoFillBackground(false);
    auto *stepLayout = new QVBoxLayout(m_stepHost);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    stepLayout->setSpacing(0);
    // A window shorter or narrower than its step needs (a small screen, a large scale factor, room
    // given to a card over it) scrolls the step instead of pressing its parts into each other or
    // cutting them off.
    auto *stepArea = new QScrollArea;
    stepArea->setObjectName(QStringLiteral("importStepArea"));
    stepArea->setFrameShape(QFrame::NoFrame);
    // Lets the step host grow with the area and keeps it from shrinking below its own minimum
    // size; scroll bars appear once the area is smaller than that.
    stepArea->setWidgetResizable(true);
    stepArea->viewport()->setAutoFillBackground(false);
    stepArea->setWidget(m_stepHost);
    column->addWidget(stepArea, 1);

    connect(m_viewModel.get(), &ImportViewModel::stepChanged, this, &ImportView::showStep);
    // The review is built around the editor model, so a model that arrives or changes during
    // review needs a new view. In other steps the change is ignored.
    connect(m_viewModel.get(), &ImportViewModel::editorModelChanged, this, [this] {
        if (m_viewModel->step().kind == StepKind::review)
            showStep();
    });
    connect(m_viewModel.get(), &ImportViewModel::errorMessageChanged, this, &ImportView::refreshBanner);
    // Signals report later changes only, and the view model may already be in the middle of an
    // import or hold an error, so the current state is shown by hand once.
    refreshBanner();
    showStep();
    m_corner->raise();
}

// The text is left alone when the message is cleared, so the old words stay readable while the
// banner moves out.
void ImportView::refreshBanner()
{
    const auto &message = m_viewModel->errorMessage();
    // The message comes down from the top edge with a fade and goes back up fading out, over
    // 0.2 s (ease in and out); the step below moves with it.
    if (message)
        m_errorText->setText(*message);
    m_errorSlot->setShown(message.has_value(), errorDuration);
}

// Cancels before dismissing, because disappear() would otherwise pass the running work to the
// background. Closing in a state that isn't working cancels nothing.
void ImportView::closePressed()
{
    if (importerIsWorking(m_viewModel->importer()))
        m_viewModel->cancelProcessing();
    dismiss();
}

// Runs on every step change, but builds a view just when the kind differs or the step is review.
// m_hasShown is needed because m_shownKind starts as selectFile: without it an import that begins
// there would count as already shown and the window would stay empty.
void ImportView::showStep()
{
    const ImportViewModel::Step step = m_viewModel->step();
    setCornerMinimize(step.kind == StepKind::processing || step.kind == StepKind::uploading);
    // The uploading view follows its stage by itself; a new step kind gets a new view.
    if (m_hasShown && step.kind == m_shownKind && step.kind != StepKind::review)
        return;
    m_hasShown = true;
    m_shownKind = step.kind;
    m_lowConfidence = nullptr;
    QWidget *next = nullptr;
    // The step callbacks hold the view model weakly, so a view waiting for deletion doesn't keep
    // the import alive, and a late click does nothing once the model is gone.
    std::weak_ptr<ImportViewModel> weak = m_viewModel;
    switch (step.kind) {
    case StepKind::selectFile:
        next = new ImportFileSelectView(*m_viewModel, [weak](const QString &path) {
            if (auto model = weak.lock())
                model->selectFile(path);
        });
        break;
    case StepKind::processing: {
        // The title is read once, when the view is made; a later change of the editor's title
        // doesn't reach a processing view already on screen.
        const auto &editor = m_viewModel->editorModel();
        next = new ImportProcessingView(editor ? editor->title() : importText(QStringLiteral("import.default_filename")),
                                        [weak] {
                                            if (auto model = weak.lock())
                                                model->cancelProcessing();
                                        },
                                        m_viewModel->importer());
        break;
    }
    case StepKind::review: {
        next = new QWidget;
        auto *column = new QVBoxLayout(next);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const auto &result = m_viewModel->importResult();
        // The signal is optional at both levels, result and quality, and the notice needs it
        // present as well as marked low.
        if (result && result->diarizationQualitySignal && result->diarizationQualitySignal->lowConfidence) {
            const auto &signal = *result->diarizationQualitySignal;
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(new Text(importText(QStringLiteral("import.diarization_low_confidence.title")), appFont(11, QFont::Medium),
                                      token(ColorToken::text)));
            // The requested number of speakers comes first, the number found is the fallback.
            // Example: 3 requested and 2 found says 3; nothing requested and 1 found picks the
            // singular text.
            const int named = signal.requestedSpeakers.value_or(signal.achievedSpeakers);
            auto *detail
                    = new Text(importText(named == 1 ? QStringLiteral("import.diarization_low_confidence.detail.one")
                                                     : QStringLiteral("import.diarization_low_confidence.detail"))
                                       .arg(named),
                               appFont(10, QFont::Medium), token(ColorToken::textMuted));
            detail->setObjectName(QStringLiteral("importLowConfidenceDetail"));
            detail->setWordWrap(true);
            texts->addWidget(detail);
            m_lowConfidence = new QWidget;
            auto *outer = new QVBoxLayout(m_lowConfidence);
            outer->setContentsMargins(16, 12, 16, 4);
            outer->addWidget(banner(QStringLiteral("person.2.wave.2.fill"), texts, Qt::AlignTop, m_lowConfidence));
            column->addWidget(m_lowConfidence);
        }
        // Review can be entered without an editor model. The stretch holds the space until
        // editorModelChanged has the step built again.
        if (const auto &editor = m_viewModel->editorModel()) {
            auto *review = new ImportTranscriptReviewView(editor, {.onUpload = [weak] {
                                                                       if (auto model = weak.lock())
                                                                           model->upload();
                                                                   },
                                                                   .onCancel = [this] { dismiss(); },
                                                                   .onCopyMarkdown = [weak] {
                                                                       if (auto model = weak.lock())
                                                                           model->copyTranscriptMarkdown();
                                                                   }});
            review->setUploading(step.isUploading());
            column->addWidget(review, 1);
        } else {
            column->addStretch(1);
        }
        break;
    }
    case StepKind::uploading:
        // Passes a function instead of a stage value, so the view can read the current stage again
        // as the upload moves on, although showStep() returns early for a repeated uploading step.
        next = new ImportUploadingView([weak] {
            auto model = weak.lock();
            return model ? model->step().stage : ImportViewModel::UploadStage::creating;
        },
                                       *m_viewModel);
        break;
    }
    replaceStep(m_stepHost, m_stepView, next);
    m_corner->raise();
}

// A compact flow for one known file: options, processing, then upload without a review.
// m_previousStep is read from the member and not from the parameter, which has been moved into the
// base class by then.
ImportDropSheet::ImportDropSheet(QString filePath, std::shared_ptr<ImportViewModel> viewModel, std::function<void()> dismiss,
                                 QWidget *parent)
    : ImportSheetContent(std::move(viewModel), std::move(dismiss), parent)
    , m_filePath(std::move(filePath))
    , m_previousStep(m_viewModel->step())
{
    setObjectName(QStringLiteral("importDropSheet"));
    setFixedWidth(520);
    m_stepHost = new QWidget(this);
    auto *stepLayout = new QVBoxLayout(m_stepHost);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stepHost);
    connect(m_viewModel.get(), &ImportViewModel::stepChanged, this, &ImportDropSheet::onStepChanged);
    // The sheet has no place for an error message, so the first error turns it into the full
    // import window, which has the banner. A cleared message changes nothing.
    connect(m_viewModel.get(), &ImportViewModel::errorMessageChanged, this, [this] {
        if (m_viewModel->errorMessage())
            switchToFullImport();
    });
    showStep();
}

bool ImportDropSheet::isEngineReady() const
{
    return isImportEngineReady(*m_viewModel, m_state);
}

// m_done and m_footnote exist only in the file step and are set and cleared together, so the one
// check covers both. In the other steps this does nothing.
void ImportDropSheet::refreshReadiness()
{
    if (!m_done)
        return;
    const bool ready = isEngineReady();
    m_done->setEnabled(ready);
    // The member has the general button type, but showStep() stores nothing except a RowButton in
    // it, which is what makes the unchecked cast valid.
    static_cast<RowButton *>(m_done)->setDrawOpacity(ready ? 1 : 0.5);
    m_footnote->setVisible(!ready);
    if (!ready)
        m_footnote->show(importFootnoteLine(*m_viewModel, m_state));
}

// Asks for readiness again because the button's enabled state dates from the last refresh. The
// next view isn't shown from here: it follows from the view model's signals, through
// onStepChanged() or the switch to the full import.
void ImportDropSheet::done()
{
    if (!isEngineReady())
        return;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording({.meta = {QStringLiteral("Import Drop Done"), Version(3, 4, 0)},
                                                              .feature = analytics::AppFeature::audio_import,
                                                              .placement = analytics::Placement::main,
                                                              .action = analytics::UserAction::submit,
                                                              .metadata = QStringLiteral("drop_streamlined")}));
    m_viewModel->selectFile(m_filePath);
}

void ImportDropSheet::onStepChanged()
{
    const ImportViewModel::Step step = m_viewModel->step();
    // The previous step is replaced before any early return, so the next change is compared with
    // the step that really came before it.
    const ImportViewModel::Step previous = std::exchange(m_previousStep, step);
    if (m_full)
        return;
    // A processed transcript goes straight to upload, once: the review that a finished or cancelled
    // upload returns to uploads nothing again.
    if (previous.kind == StepKind::processing && step.kind == StepKind::review && !m_viewModel->errorMessage()) {
        const auto &editor = m_viewModel->editorModel();
        if (editor && m_uploadedResult.lock() != editor) {
            // Remembered before upload() is called, since upload() may change the step at once and
            // enter this method again; the nested call then finds the result already taken.
            // Holding it weakly doesn't keep the transcript alive.
            m_uploadedResult = editor;
            m_viewModel->upload();
            if (m_full || m_viewModel->step().kind != StepKind::review)
                return; // the upload has moved the step on and shown it
        }
    }
    showStep();
}

// One way and once: from here m_full handles the steps, and onStepChanged() merely keeps
// m_previousStep up to date. Closing the inner window is forwarded to this sheet, which asks the
// dialog to close.
void ImportDropSheet::switchToFullImport()
{
    if (m_full)
        return;
    QPointer<ImportDropSheet> self(this);
    m_full = new ImportView(m_viewModel, [self] {
        if (self)
            self->dismiss();
    });
    replaceStep(m_stepHost, m_stepView, m_full);
    // setFixedWidth(520) had set both the minimum and the maximum width, so both have to be
    // replaced before the sheet can widen for the full import.
    setMinimumSize(m_full->minimumSize());
    setMaximumWidth(QWIDGETSIZE_MAX);
    m_close->hide();
    m_minimize->hide();
    // The dialog calls appear() on its direct content only, so the inner window needs its own
    // call. That also puts its upload handler in place of the one this sheet had set.
    m_full->appear();
    // Grows the dialog and doesn't shrink it: 520 by 640 with a minimum of 780 by 600 becomes 780
    // by 640.
    if (QWidget *dialog = window(); dialog && dialog != this)
        dialog->resize(dialog->size().expandedTo(m_full->minimumSize()));
}

// Builds a new view at each call, with no check for a repeated kind as in ImportView::showStep().
void ImportDropSheet::showStep()
{
    const ImportViewModel::Step step = m_viewModel->step();
    setCornerMinimize(step.kind == StepKind::processing || step.kind == StepKind::uploading);
    std::weak_ptr<ImportViewModel> weak = m_viewModel;
    QWidget *next = nullptr;
    // Cleared before the old step goes, so the refresh at the end can't touch its deleted button;
    // the file step sets both again.
    m_done = nullptr;
    m_footnote = nullptr;
    switch (step.kind) {
    case StepKind::selectFile: {
        next = new QWidget;
        auto *column = new QVBoxLayout(next);
        column->setContentsMargins(32, 32, 32, 24);
        column->setSpacing(20);
        auto *header = new QVBoxLayout;
        header->setSpacing(8);
        header->addWidget(new Symbol(QStringLiteral("waveform.badge.plus"), 28, token(ColorToken::accent)), 0, Qt::AlignHCenter);
        header->addWidget(new Text(importText(QStringLiteral("import.drop_sheet.title")), appFont(18, QFont::Medium), token(ColorToken::text)),
                          0, Qt::AlignHCenter);
        column->addLayout(header);
        auto *file = new Surface(roundedFill(8, token(ColorToken::surface, 0.6), token(ColorToken::border), 0.5));
        auto *fileRow = new QHBoxLayout(file);
        fileRow->setContentsMargins(12, 8, 12, 8);
        fileRow->setSpacing(8);
        fileRow->addWidget(new Symbol(QStringLiteral("waveform"), 12, token(ColorToken::accent)));
        const QString name = QFileInfo(m_filePath).fileName();
        auto *nameText = new Text(QString(), appFont(11, QFont::Normal), token(ColorToken::text));
        nameText->setObjectName(QStringLiteral("importDropFileName"));
        // Shortened in the middle to 380 px, so the start of the name and its extension stay
        // visible; the tooltip carries the whole name.
        nameText->setText(QFontMetrics(nameText->font()).elidedText(name, Qt::ElideMiddle, 380));
        nameText->setToolTip(name);
        fileRow->addWidget(nameText);
        column->addWidget(file, 0, Qt::AlignHCenter);
        auto *pickers = new ImportOptionsPickers(*m_viewModel, m_state);
        column->addWidget(pickers);
        m_footnote = new ImportModelStatusFootnote;
        column->addWidget(m_footnote, 0, Qt::AlignHCenter);
        auto *doneButton = new RowButton(QMargins(32, 10, 32, 10), 0);
        doneButton->setObjectName(QStringLiteral("importDropDone"));
        doneButton->add(new Text(importText(QStringLiteral("import.drop_sheet.done")), appFont(12, QFont::Medium), token(ColorToken::text)));
        doneButton->setBackground(glass(100));
        connect(doneButton, &QAbstractButton::clicked, this, &ImportDropSheet::done);
        column->addWidget(doneButton, 0, Qt::AlignHCenter);
        m_done = doneButton;
        connect(pickers, &ImportOptionsPickers::stateChanged, this, &ImportDropSheet::refreshReadiness);
        break;
    }
    case StepKind::processing:
        next = new ImportProcessingView(QFileInfo(m_filePath).completeBaseName(),
                                        [weak] {
                                            if (auto model = weak.lock())
                                                model->cancelProcessing();
                                        },
                                        m_viewModel->importer());
        next->setFixedHeight(420);
        break;
    // This sheet offers no review, so both kinds get the upload view. During review there is no
    // upload stage to read, and the function reports `creating` instead.
    case StepKind::review:
    case StepKind::uploading:
        next = new ImportUploadingView([weak] {
            auto model = weak.lock();
            return model && model->step().isUploading() ? model->step().stage : ImportViewModel::UploadStage::creating;
        },
                                       *m_viewModel);
        next->setFixedHeight(320);
        break;
    }
    replaceStep(m_stepHost, m_stepView, next);
    // Gives a newly built done button and footnote their first state; without it they would wait
    // for a change in the pickers.
    refreshReadiness();
    m_corner->raise();
    // The steps differ in height, 420 for processing and 320 for uploading, so the sheet is fitted
    // to the new one.
    adjustSize();
}

// The content is made here by the caller's function, which receives the way to close the dialog.
// The guard pointer covers the case where the dialog is deleted before the queued close gets its
// turn.
ImportSheetDialog::ImportSheetDialog(const std::function<ImportSheetContent *(std::function<void()>)> &makeContent,
                                     std::function<void()> onClosed, QWidget *parent)
    : QDialog(parent)
    , m_onClosed(std::move(onClosed))
{
    setObjectName(QStringLiteral("importSheet"));
    setWindowModality(Qt::WindowModal);
    // In the look in effect, and in the new one after a change of look while the sheet is open.
    setTokenColor(this, QPalette::Window, ColorToken::bg);
    setTokenColor(this, QPalette::WindowText, ColorToken::text);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Holds the dialog at or above its content's minimum size, also after a drop sheet has taken
    // on the larger minimum of the full import.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    QPointer<ImportSheetDialog> self(this);
    m_content = makeContent([self] {
        // Closing from inside a click handler: the dialog goes on the next turn.
        DispatchQueue::runOnMain(0, [self] {
            if (self)
                self->reject();
        });
    });
    layout->addWidget(m_content);
    // It opens at its content's size: a window's own first sizing keeps it to two thirds of the
    // screen, which on a short screen leaves the import's step scrolled below a blank band.
    resize(sizeHint());
}

// Covers a dialog deleted without being closed. The content is still alive here, since child
// widgets are destroyed after this body has run.
ImportSheetDialog::~ImportSheetDialog()
{
    finish();
}

// If appear() refuses the import, its dismiss is queued, so the dialog isn't closed in the middle
// of its own show event.
void ImportSheetDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_content->appear();
}

// Accepting and rejecting both come through here, and so do Escape and the window's close button.
// The base call goes first, so the dialog is already hidden when onClosed runs.
void ImportSheetDialog::done(int result)
{
    QDialog::done(result);
    finish();
}

void ImportSheetDialog::finish()
{
    if (m_finished)
        return;
    // Set before the callbacks, because done() and the destructor both lead here; if onClosed
    // deletes the dialog, the second pass returns at once.
    m_finished = true;
    // A full import inside a drop sheet had its own appear(), so it gets its own disappear(),
    // ahead of the sheet that holds it.
    if (auto *drop = qobject_cast<ImportDropSheet *>(m_content); drop && drop->fullImport())
        drop->fullImport()->disappear();
    m_content->disappear();
    if (m_onClosed)
        m_onClosed();
}

} // namespace murvane
