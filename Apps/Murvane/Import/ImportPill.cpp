// The background pill and the minimise flight.
#include "Murvane/Import/ImportPill.h"

#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Import/ImportOptions.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/Controls/SpinningIndicator.h"
#include "MurvaneUI/FontStore.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainterPath>

namespace murvane {

using namespace ImportUI;

// Shows a running import as a small pill in a container's top right corner and animates the import
// card shrinking into it. The host follows the shared GlobalViewModel: whenever the background
// import or the import to expand changes, its sync creates, replaces or removes the pill and the
// flight, then places them. The pill listens to its import's step, upload progress and importer
// state and passes a text and an optional percentage to its content row. A click hands the import
// back to GlobalViewModel as the one to expand, which the host answers by dropping the pill and
// calling its expand callback.
ImportPillContent::ImportPillContent(QWidget *parent)
    : QWidget(parent)
{
    // The row lies on top of the button, so it lets the mouse through; otherwise it would take the
    // hover and clicks meant for the pill.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *spinner = new SpinningIndicator;
    spinner->setFixedSize(14, 14);
    spinner->startAnimation();
    row->addWidget(spinner);
    m_stage = new Text(QString(), appFont(12, QFont::Medium), token(ColorToken::text));
    m_stage->setObjectName(QStringLiteral("importPillStage"));
    m_stage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_stage);
    m_percent = new Text(QString(), appFont(11, QFont::Normal), token(ColorToken::textTertiary));
    m_percent->setObjectName(QStringLiteral("importPillPercent"));
    row->addWidget(m_percent);
    row->addWidget(new Symbol(QStringLiteral("arrow.up.left.and.arrow.down.right"), 9, token(ColorToken::textTertiary)));
}

// Sizes are settled from the inside out: first the labels, then this row, then the enclosing pill.
// An empty percentage hides its label, so the row closes up without a gap.
void ImportPillContent::set(const QString &stageText, std::optional<int> percent)
{
    m_stage->setText(stageText);
    // The stage line is never cut: the row grows to fit it.
    m_stage->setMinimumWidth(m_stage->fontMetrics().horizontalAdvance(stageText) + 2);
    m_percent->setVisible(percent.has_value());
    m_percent->setText(percent ? percentText(*percent) : QString());
    // Recomputes the layout now rather than at the next layout event, so that adjustSize already
    // measures the new texts.
    layout()->activate();
    adjustSize();
    if (QWidget *pill = parentWidget()) {
        if (pill->layout())
            pill->layout()->activate();
        pill->adjustSize();
    }
}

// The view model is kept as a weak reference, so the pill does not keep an import alive. A null
// view model is accepted: nothing is connected and the row stays without texts.
ImportBackgroundPill::ImportBackgroundPill(std::shared_ptr<ImportViewModel> viewModel, std::function<void()> onExpand, QWidget *parent)
    : RowButton(QMargins(12, 0, 12, 0), 0, parent)
    , m_viewModel(viewModel)
    , m_content(new ImportPillContent)
{
    setObjectName(QStringLiteral("importBackgroundPill"));
    setFixedHeight(32);
    add(m_content);
    setToolTip(importText(QStringLiteral("import.toast.expand")));
    setBackground([](QPainter &p, const QRectF &r, const QWidget &w) {
        // The hover state is read at each paint. The cast holds only because this painter is
        // installed on the pill itself; it must not be reused for another widget.
        const bool hovered = static_cast<const ImportBackgroundPill &>(w).isHovered();
        capsule(token(hovered ? ColorToken::surfaceSecondary : ColorToken::surface), token(ColorToken::border), 1)(p, r, w);
    });
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(255 * 0.25)));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    // The widget takes ownership of the effect and deletes it together with itself.
    setGraphicsEffect(shadow);
    connect(this, &QAbstractButton::clicked, this, [onExpand = std::move(onExpand)] {
        if (onExpand)
            onExpand();
    });
    if (viewModel) {
        // The shown line depends on three sources: the step, the audio upload's progress and the
        // importer's own state. Without any one of these connections the pill would keep an
        // outdated text or number.
        connect(viewModel.get(), &ImportViewModel::stepChanged, this, &ImportBackgroundPill::refresh);
        connect(viewModel.get(), &ImportViewModel::audioUploadProgressChanged, this, &ImportBackgroundPill::refresh);
        connect(&viewModel->importer(), &AudioFileImporter::stateChanged, this, &ImportBackgroundPill::refresh);
    }
    refresh();
}

// The locked pointer keeps the import alive while its state is read by reference below. Once the
// import is gone, the pill keeps its last text.
void ImportBackgroundPill::refresh()
{
    const auto model = m_viewModel.lock();
    if (!model)
        return;
    const auto &state = model->importer().state();
    m_content->set(ImportOptions::pillStageText(model->step(), state),
                   ImportOptions::pillPercent(model->step(), state, model->audioUploadProgress()));
    adjustSize();
}

// Covers the whole container, so the card can be drawn anywhere between the centre and the target.
// Mouse events pass through to what lies beneath.
ImportMinimizeFlight::ImportMinimizeFlight(QRectF targetFrame, std::function<void()> onFinished, QWidget *container)
    : QWidget(container)
    , m_target(targetFrame)
    , m_onFinished(std::move(onFinished))
{
    setObjectName(QStringLiteral("importMinimizeFlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (container)
        setGeometry(container->rect());
    // The animation and the timer both hold this guarded pointer, so a step that arrives after the
    // widget's deletion does nothing.
    QPointer<ImportMinimizeFlight> self(this);
    // The card springs into the pill's shape (and lands at once with reduced motion).
    Motion::spring(this, "importFlight", {.response = 0.45, .damping = 0.86}, [self](double t) {
        if (self) {
            self->m_t = t;
            self->update();
        }
    });
    // The end comes 0.5 s after the start whatever the animation's state.
    Scheduler::shared().schedule(
            0.5,
            [self] {
                if (self && self->m_onFinished)
                    self->m_onFinished();
            },
            this);
}

ImportMinimizeFlight::~ImportMinimizeFlight() = default;

// Stands in for a pill that has not been measured yet, with the same 16 pixel right margin, 12
// pixel top margin and height of 32 as ImportPillHost::place. A container 1000 wide gives x = 784.
QRectF ImportMinimizeFlight::defaultTarget(QSizeF container)
{
    return QRectF(container.width() - 16 - 200, 12, 200, 32);
}

// Mixes position and size linearly: t = 0 gives the start card centred in the container, t = 1
// exactly the target. The spring's easing is already contained in t.
QRectF ImportMinimizeFlight::cardRect(QSizeF container, const QRectF &target, double t)
{
    const QRectF start((container.width() - startSize.width()) / 2, (container.height() - startSize.height()) / 2,
                       startSize.width(), startSize.height());
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QRectF(mix(start.x(), target.x()), mix(start.y(), target.y()), mix(start.width(), target.width()),
                  mix(start.height(), target.height()));
}

void ImportMinimizeFlight::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_t;
    const QRectF card = cardRect(QSizeF(size()), m_target, t);
    // Shadow: a few soft layers, from the start card's to the pill's.
    const double shadowOpacity = 0.3 + (0.25 - 0.3) * t;
    const double offset = 8 + (4 - 8) * t;
    // Three layers reach 6, 4 and 2 pixels past the card, the largest first. They overlap, so the
    // shadow darkens towards the card; at the start each has an alpha of 12 (255 * 0.3 / 6, cut
    // off).
    for (int i = 3; i >= 1; --i) {
        QPainterPath shade;
        const QRectF r = card.translated(0, offset).adjusted(-i * 2, -i * 2, i * 2, i * 2);
        shade.addRoundedRect(r, 16 + i * 2, 16 + i * 2);
        p.fillPath(shade, QColor(0, 0, 0, int(255 * shadowOpacity / 6)));
    }
    // Half the height is the limit, so a card 32 high gets a radius of 16 and ends as a full
    // capsule.
    const double radius = std::min(16.0, card.height() / 2);
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    QColor fill = paletteColor(ColorToken::bg);
    const QColor landed = paletteColor(ColorToken::surface);
    fill = QColor::fromRgbF(fill.redF() + (landed.redF() - fill.redF()) * t, fill.greenF() + (landed.greenF() - fill.greenF()) * t,
                            fill.blueF() + (landed.blueF() - fill.blueF()) * t);
    p.fillPath(path, fill);
    p.setPen(QPen(paletteColor(ColorToken::border), 1));
    p.drawPath(path);
    p.save();
    // Keeps the icon and text inside the shrinking card. The restore at the end lifts the clip and
    // the opacity again.
    p.setClipPath(path);
    // The start card's face fades out as the pill's row fades in.
    p.setOpacity(1 - t);
    const QString transcribing = importText(QStringLiteral("import.toast.transcribing"));
    Symbols::draw(p, QStringLiteral("waveform"), QRectF(card.center().x() - 15, card.center().y() - 30, 30, 30),
                  paletteColor(ColorToken::accent));
    p.setFont(appFont(13, QFont::Medium));
    p.setPen(paletteColor(ColorToken::textMuted));
    p.drawText(QRectF(card.left(), card.center().y() + 14, card.width(), 20), Qt::AlignHCenter | Qt::AlignTop, transcribing);
    p.setOpacity(t);
    p.setFont(appFont(12, QFont::Medium));
    p.setPen(paletteColor(ColorToken::text));
    // The left inset matches the real pill's row: 12 of padding, then 14 for the spinner and 8 of
    // spacing. The text therefore lands where the pill's label stands.
    p.drawText(card.adjusted(12 + 22, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, transcribing);
    p.restore();
}

} // namespace murvane


namespace murvane {

// The host is a child of the container and filters its events to follow its size. Without a shared
// GlobalViewModel at this moment nothing is connected, and the pill never appears. The last sync
// picks up an import that is already in the background.
ImportPillHost::ImportPillHost(QWidget *container, std::function<void()> onExpandRequested, Flight flight)
    : QObject(container)
    , m_container(container)
    , m_onExpandRequested(std::move(onExpandRequested))
    , m_flightState(std::move(flight))
{
    container->installEventFilter(this);
    if (GlobalViewModel::hasShared()) {
        auto &global = GlobalViewModel::shared();
        connect(&global, &GlobalViewModel::backgroundImportChanged, this, &ImportPillHost::sync);
        connect(&global, &GlobalViewModel::importToExpandChanged, this, [this] {
            // Runs before the callback, so the pill is already hidden when the host's owner opens
            // the import.
            sync();
            if (GlobalViewModel::shared().importToExpand() && m_onExpandRequested)
                m_onExpandRequested();
        });
    }
    sync();
}

// Compares what should be shown with what exists, so it can be called repeatedly and changes only
// what differs. The pill is settled first, then the flight, and the geometry last.
void ImportPillHost::sync()
{
    if (!GlobalViewModel::hasShared())
        return;
    auto &global = GlobalViewModel::shared();
    const auto &background = global.backgroundImport();
    // An import waiting to be expanded shows no pill, although it is still the background import.
    const bool wanted = background && !global.importToExpand();
    // The property holds the address of the import the pill was built for. A different address
    // means another import took its place, and since a pill stays tied to one view model, it is
    // rebuilt.
    if (m_pill && (!wanted || !m_pill->property("import").isValid()
                   || m_pill->property("import").value<quintptr>() != quintptr(background.get()))) {
        // This can run inside the pill's own click, so deletion waits for the event loop; hiding
        // makes the pill vanish at once.
        m_pill->hide();
        m_pill->deleteLater();
        m_pill = nullptr;
    }
    if (wanted && !m_pill) {
        m_pill = new ImportBackgroundPill(background, [] {
            // Asks for the import at click time instead of capturing it, so the pill's callback
            // does not keep it alive.
            auto &g = GlobalViewModel::shared();
            if (g.backgroundImport())
                g.setImportToExpand(g.backgroundImport());
        },
                                          m_container);
        m_pill->setProperty("import", QVariant::fromValue(quintptr(background.get())));
    }
    const bool flying = wanted && m_flightState.isFlying && m_flightState.isFlying();
    if (flying && !m_flight) {
        // Uses the last measured pill frame, which outlives the pill itself. On the first flight
        // nothing has been measured, as place runs only at the end, so the default frame is used.
        const QRectF target = m_measuredPill ? *m_measuredPill : ImportMinimizeFlight::defaultTarget(QSizeF(m_container->size()));
        QPointer<ImportPillHost> self(this);
        m_flight = new ImportMinimizeFlight(target, [self] {
            if (self && self->m_flightState.onLanded)
                self->m_flightState.onLanded();
        },
                                            m_container);
        m_flight->show();
        m_flight->raise();
    } else if (!flying && m_flight) {
        // The landing callback may lead back here while the flight is still running it, hence the
        // deferred deletion.
        m_flight->hide();
        m_flight->deleteLater();
        m_flight = nullptr;
    }
    // The pill shows once the flight has landed.
    if (m_pill)
        m_pill->setVisible(!flying);
    place();
}

// The pill is anchored at the right edge, so a longer text makes it grow to the left. Its frame is
// stored even while it is hidden, as a target for the next flight. The flight is raised last and
// so lies above the pill.
void ImportPillHost::place()
{
    if (m_pill) {
        m_pill->adjustSize();
        const QSize size = m_pill->sizeHint();
        m_pill->setGeometry(m_container->width() - 16 - size.width(), 12, size.width(), 32);
        m_measuredPill = QRectF(m_pill->geometry());
        m_pill->raise();
    }
    if (m_flight) {
        m_flight->setGeometry(m_container->rect());
        m_flight->raise();
    }
}

bool ImportPillHost::eventFilter(QObject *watched, QEvent *event)
{
    // A resize moves the right edge, and a layout request may mean that the pill's contents
    // changed size. The event is only observed and still reaches the container.
    if (watched == m_container && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace murvane
