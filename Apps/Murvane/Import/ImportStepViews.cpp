// The processing card, the uploading card and the model footnote.
#include "Murvane/Import/ImportStepViews.h"

#include "Murvane/Recordings/ProcessingProgressBar.h"
#include "Murvane/UIKit/AnalysingBorder.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/Clock/Clock.h"
#include "MurvaneUI/Controls/SpinningIndicator.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"

#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace murvane {

using namespace ImportUI;
using ImportOptions::Stage;
using ImportOptions::StageStatus;

namespace importStepViews {

// The active stage's dot: an accent dot that pulses between full and 30 % opacity.
class StageIndicator : public QWidget
{
public:
    explicit StageIndicator(QWidget *parent)
        : QWidget(parent)
    {
        // One fixed size for the three looks keeps the row from shifting when a stage moves from
        // ring to dot to tick.
        setFixedSize(16, 16);
    }
    // Called on every refresh of the card, so it may get the same status many times. The pulse
    // starts only when none runs: a second active call finds m_pulse set and adds no second timer.
    void setStatus(StageStatus status)
    {
        m_status = status;
        // Under reduced motion the dot stands still at full opacity.
        if (status == StageStatus::active && !m_pulse && !Motion::isReduced())
            m_pulse = Scheduler::shared().scheduleRepeating(1.0 / 30, [this] { update(); }, this);
        else if (status != StageStatus::active && m_pulse) {
            Scheduler::shared().cancel(m_pulse);
            // Zero stands for no timer. Left at the old id, the dot would not pulse when its stage
            // becomes active again, and the destructor would cancel an id that is already
            // cancelled.
            m_pulse = 0;
        }
        update();
    }
    // The repeating callback holds a bare pointer to this widget, so a running pulse is cancelled
    // before the widget goes.
    ~StageIndicator() override
    {
        if (m_pulse)
            Scheduler::shared().cancel(m_pulse);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        switch (m_status) {
        case StageStatus::pending:
            p.setPen(QPen(paletteColor(ColorToken::textTertiary), 1));
            // The half-pixel inset keeps the whole 1 px stroke inside the widget: an outline from
            // 0.5 to 15.5 paints from 0 to 16.
            p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
            break;
        case StageStatus::active: {
            // 0.8 s from full to 0.3 and 0.8 s back, eased.
            const double t = std::fmod(Clock::shared().monotonic(), 1.6) / 0.8;
            // Folds the 1.6 s cycle into a rise and a fall. At 1.2 s, t is 1.5 and the phase 0.5,
            // which eases to 0.5 and an opacity of 0.65; at 0.8 s the phase is 1 and the opacity
            // 0.3. The time comes from the shared clock, not from a frame count, so late frames do
            // not slow the pulse.
            const double phase = t < 1 ? t : 2 - t;
            // With no timer running the dot must not freeze at a chance point of the cycle, so the
            // easing is 0, which gives full opacity.
            const double eased = m_pulse ? (1 - std::cos(phase * M_PI)) / 2 : 0.0;
            p.setPen(Qt::NoPen);
            p.setBrush(paletteColor(ColorToken::accent, 1 - 0.7 * eased));
            p.drawEllipse(QRectF(4, 4, 8, 8));
            break;
        }
        case StageStatus::done: Symbols::draw(p, QStringLiteral("checkmark.circle.fill"), r, paletteColor(ColorToken::success)); break;
        }
    }

private:
    StageStatus m_status = StageStatus::pending;
    Scheduler::WorkId m_pulse = 0;
};

// Gives the parent its layout, so the parent must not have one yet. Equal stretches above and
// below centre the content; with an extra widget the pair is centred as a group, `below` pixels
// apart, and the card itself sits higher. Adding the card to the layout also makes it a child of
// the parent.
QWidget *centred(QWidget *card, QWidget *parent, int below = 0, QWidget *extra = nullptr)
{
    auto *column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(card, 0, Qt::AlignHCenter);
    if (extra) {
        column->addSpacing(below);
        column->addWidget(extra, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return card;
}

} // namespace importStepViews

// A plain record, not a QObject: the view deletes it in its destructor, while the widgets it
// points to belong to the card.
struct ImportProcessingView::Row
{
    Stage stage;
    importStepViews::StageIndicator *indicator;
    Symbol *icon;
    Text *label;
    StageStatus status = StageStatus::pending;
};

ImportProcessingView::ImportProcessingView(QString fileName, std::function<void()> onCancel, AudioFileImporter &importer,
                                           QWidget *parent)
    : QWidget(parent)
    , m_importer(&importer)
    , m_onCancel(std::move(onCancel))
    , m_startTime(Clock::shared().monotonic())
{
    auto *card = new Surface(glass(16));
    card->setMaximumWidth(420);
    card->setMinimumWidth(360);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(28);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new Symbol(QStringLiteral("waveform"), 14, token(ColorToken::accent)));
    auto *name = new Text(fileName, appFont(15, QFont::Bold), token(ColorToken::text));
    name->setObjectName(QStringLiteral("importProcessingFileName"));
    header->addWidget(name, 1);
    column->addLayout(header);

    auto *stages = new QVBoxLayout;
    stages->setSpacing(16);
    // The order matters: status() uses the stage's numeric value as an index into m_rows, so these
    // entries have to follow the order of the Stage values.
    const std::array<std::tuple<Stage, const char *, const char *>, 4> table{
            {{Stage::preparing, "import.processing.preparing", "waveform.circle"},
             {Stage::transcribing, "import.processing.transcribing", "text.word.spacing"},
             {Stage::diarizing, "import.processing.diarizing", "person.2"},
             {Stage::merging, "import.processing.merging", "arrow.triangle.merge"}}};
    for (const auto &[stage, key, icon] : table) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        auto *row = new Row{stage, new importStepViews::StageIndicator(card),
                            new Symbol(QString::fromLatin1(icon), 12, token(ColorToken::textTertiary)),
                            new Text(importText(QString::fromLatin1(key)), appFont(11, QFont::Normal), token(ColorToken::textTertiary))};
        line->addWidget(row->indicator);
        line->addWidget(row->icon);
        line->addWidget(row->label);
        line->addStretch(1);
        // The only place m_percent is created. refresh() uses it without a check, so the table
        // must keep its transcribing entry.
        if (stage == Stage::transcribing) {
            m_percent = new RollingText(QString(), appFont(10, QFont::Medium), token(ColorToken::accent));
            line->addWidget(m_percent);
        }
        stages->addLayout(line);
        m_rows.append(row);
    }
    column->addLayout(stages);

    m_bar = new Recordings::ProcessingProgressBar(0, 1, card);
    m_bar->setObjectName(QStringLiteral("importProcessingBar"));
    m_bar->setFixedHeight(4);
    column->addWidget(m_bar);

    auto *elapsed = new QHBoxLayout;
    elapsed->setSpacing(6);
    elapsed->addWidget(new Symbol(QStringLiteral("clock"), 10, token(ColorToken::textMuted)));
    m_elapsed = new Text(ImportOptions::elapsedText(0), appFont(10, QFont::Medium), token(ColorToken::textMuted));
    m_elapsed->setObjectName(QStringLiteral("importElapsed"));
    elapsed->addWidget(m_elapsed);
    elapsed->addStretch(1);
    column->addLayout(elapsed);

    m_cancel = new RowButton(QMargins(4, 2, 4, 2), 0);
    m_cancel->setObjectName(QStringLiteral("importProcessingCancel"));
    m_cancel->add(new Text(importText(QStringLiteral("app.action.cancel")), appFont(12, QFont::Medium), token(ColorToken::textMuted)));
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    importStepViews::centred(card, this, 32, m_cancel);
    // The border is the card's sibling, so it is made once the card has its parent.
    auto *border = new AnalysingBorder({.cornerRadius = 16, .lineWidth = 1.5, .cycleDuration = 3,
                                        .borderColor = paletteColor(ColorToken::accent)},
                                       card);
    border->setProcessing(true);

    // Connected first and then refreshed once by hand, so the card shows the state the importer is
    // already in and not just later changes. The refresh needs the rows, percentage and bar built
    // above.
    connect(&importer, &AudioFileImporter::stateChanged, this, &ImportProcessingView::refresh);
    refresh();
}

ImportProcessingView::~ImportProcessingView()
{
    // The rows are outside Qt's parent tree, so nothing else frees them. Their widgets are left to
    // the card.
    for (Row *row : m_rows)
        delete row;
    if (m_timer)
        Scheduler::shared().cancel(m_timer);
}

void ImportProcessingView::refresh()
{
    // The importer is not owned and may go before the view; the card then falls back to a default
    // state.
    const AudioFileImporter::State state = m_importer ? m_importer->state() : AudioFileImporter::State{};
    for (Row *row : m_rows) {
        row->status = ImportOptions::stageStatus(row->stage, state.kind);
        row->indicator->setStatus(row->status);
        const bool pending = row->status == StageStatus::pending;
        row->icon->setColor(token(pending ? ColorToken::textTertiary : ColorToken::textMuted));
        row->label->setColor(token(pending ? ColorToken::textTertiary : ColorToken::text));
    }
    const auto progress = ImportOptions::progressValue(state);
    const bool transcribing = state.kind == AudioFileImporter::State::Kind::transcribing;
    // The number rolls to each new value.
    m_percent->setRolledText(transcribing && progress ? percentText(ImportOptions::percentOf(*progress, false)) : QString());
    // The percentage belongs to transcribing alone, while the bar below shows for any state that
    // has a progress value.
    m_percent->setVisible(transcribing && progress);
    m_bar->setVisible(progress.has_value());
    // A NaN or infinite progress is drawn as 0, so it never reaches the bar.
    if (progress)
        m_bar->setProgress(float(std::isfinite(*progress) ? *progress : 0), 1);
}

// Gives the status stored by the last refresh(), without asking the importer again.
ImportOptions::StageStatus ImportProcessingView::status(Stage stage) const
{
    return m_rows[int(stage)]->status;
}

void ImportProcessingView::tick()
{
    // Measured from the start time, not counted per tick, so a late or missed tick loses nothing.
    // Part seconds are dropped, 61.9 s giving 61, and a negative difference gives 0.
    m_elapsedSeconds = qint64(std::max(0.0, std::trunc(Clock::shared().monotonic() - m_startTime)));
    m_elapsed->setText(ImportOptions::elapsedText(m_elapsedSeconds));
}

void ImportProcessingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every appearance counts from zero again. A minimised window that is restored is no new
    // appearance: the count goes on from where the processing started.
    if (event->spontaneous()) {
        tick();
    } else {
        // The text is reset here as well because the timer's first tick comes only after a second;
        // until then the old count would still show.
        m_startTime = Clock::shared().monotonic();
        m_elapsedSeconds = 0;
        m_elapsed->setText(ImportOptions::elapsedText(0));
    }
    // A timer that still runs from an earlier show is kept, so there is never more than one.
    if (!m_timer)
        m_timer = Scheduler::shared().scheduleRepeating(1, [this] { tick(); }, this);
}

// Stops the ticking but leaves m_startTime alone. If the window is hidden by the system at 10 s
// and comes back 20 s later, showEvent's tick reads 30.
void ImportProcessingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_timer) {
        Scheduler::shared().cancel(m_timer);
        m_timer = 0;
    }
}

// The stage callable must not be empty: refresh() calls it unchecked, the first time at the end of
// this constructor.
ImportUploadingView::ImportUploadingView(std::function<ImportViewModel::UploadStage()> stage, ImportViewModel &viewModel,
                                         QWidget *parent)
    : QWidget(parent)
    , m_stage(std::move(stage))
    , m_viewModel(&viewModel)
{
    auto *card = new Surface(glass(16));
    card->setMinimumWidth(320);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);
    auto *loading = new LoadingView(QString(), std::nullopt, paletteColor(ColorToken::accent));
    loading->setFixedSize(56, 56);
    column->addWidget(loading, 0, Qt::AlignHCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_title = new Text(QString(), appFont(15, QFont::Bold), token(ColorToken::text));
    m_subtitle = new Text(QString(), appFont(11, QFont::Normal), token(ColorToken::textMuted));
    m_title->setObjectName(QStringLiteral("importUploadingTitle"));
    texts->addWidget(m_title, 0, Qt::AlignHCenter);
    texts->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    // Bar and percentage share one container so that they appear and vanish together.
    m_progress = new QWidget;
    m_progress->setObjectName(QStringLiteral("importUploadProgress"));
    auto *progress = new QVBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(4);
    m_bar = new QProgressBar;
    // A thousand steps on a 240 px bar are finer than a pixel, so the bar moves smoothly: a
    // fraction of 0.375 becomes 375.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(240, 6);
    m_percent = new Text(QString(), appFont(10, QFont::Medium), token(ColorToken::textMuted));
    progress->addWidget(m_bar, 0, Qt::AlignHCenter);
    progress->addWidget(m_percent, 0, Qt::AlignHCenter);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_cancel = new RowButton(QMargins(4, 2, 4, 2), 0);
    m_cancel->setObjectName(QStringLiteral("importCancelUpload"));
    m_cancel->add(new Text(importText(QStringLiteral("import.action.cancel_upload")), appFont(11, QFont::Normal),
                           token(ColorToken::textMuted)));
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->cancelUpload();
    });
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    importStepViews::centred(card, this);

    connect(&viewModel, &ImportViewModel::audioUploadProgressChanged, this, &ImportUploadingView::refresh);
    // The stage callable sends no signal of its own. A change of stage shows only when one of
    // these two signals fires or someone calls refresh().
    connect(&viewModel, &ImportViewModel::stepChanged, this, &ImportUploadingView::refresh);
    refresh();
}

void ImportUploadingView::refresh()
{
    using Stage = ImportViewModel::UploadStage;
    const Stage stage = m_stage();
    // Any stage other than creating and audio gets the finalizing text. The chosen key is also the
    // stem of the subtitle's key, so each title needs a matching text, such as
    // import.uploading.audio.subtitle.
    const char *title = stage == Stage::creating ? "import.uploading.creating"
                        : stage == Stage::audio  ? "import.uploading.audio"
                                                 : "import.uploading.finalizing";
    m_title->setText(importText(QString::fromLatin1(title)));
    m_subtitle->setText(importText(QString::fromLatin1(title) + QStringLiteral(".subtitle")));
    const double fraction = m_viewModel ? m_viewModel->audioUploadProgress() : 0;
    // The bar stays hidden until the first progress above 0, and also when the view model is gone,
    // since the fraction is then 0. Values left in the hidden bar are set anew before it shows
    // again.
    const bool shown = stage == Stage::audio && fraction > 0;
    m_progress->setVisible(shown);
    if (shown) {
        // Shown clamped: a report above 1 still reads as a full bar.
        m_bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
        m_percent->setText(percentText(ImportOptions::percentOf(fraction, true)));
    }
}

ImportModelStatusFootnote::ImportModelStatusFootnote(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *spinner = new SpinningIndicator;
    spinner->setFixedSize(10, 10);
    // Started once here; show() only switches the spinner's visibility.
    spinner->startAnimation();
    m_spinner = spinner;
    m_symbol = new Symbol(QStringLiteral("arrow.down.circle"), 10, token(ColorToken::textTertiary));
    m_text = new Text(QString(), appFont(10, QFont::Medium), token(ColorToken::textMuted));
    m_text->setObjectName(QStringLiteral("importFootnoteText"));
    row->addStretch(1);
    row->addWidget(m_spinner);
    row->addWidget(m_symbol);
    row->addWidget(m_text);
    row->addStretch(1);
}

// Takes the name of QWidget::show(), which it hides: on this type a call without arguments does
// not compile, so use setVisible(true) to make the widget itself visible. The spinner and the
// symbol share one place, and exactly one of them is switched on.
void ImportModelStatusFootnote::show(const ImportOptions::FootnoteLine &line)
{
    using Indicator = ImportOptions::FootnoteLine::Indicator;
    m_spinner->setVisible(line.indicator == Indicator::spinner);
    m_symbol->setVisible(line.indicator != Indicator::spinner);
    if (line.indicator == Indicator::warning) {
        m_symbol->setName(QStringLiteral("exclamationmark.triangle"));
        m_symbol->setColor(token(ColorToken::warning));
    } else {
        // Name and colour are set back each time, or the triangle of an earlier warning would stay
        // on the next line shown.
        m_symbol->setName(QStringLiteral("arrow.down.circle"));
        m_symbol->setColor(token(ColorToken::textTertiary));
    }
    m_text->setText(line.text);
}

} // namespace murvane
