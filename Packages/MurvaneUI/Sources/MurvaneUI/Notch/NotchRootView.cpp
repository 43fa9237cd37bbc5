// The island's root view: target and morph, rows of the presentation, fading content, the menu and Escape.
#include "MurvaneUI/Notch/NotchRootView.h"
#include "MurvaneUI/Extensions/PlainText.h"

#include "MurvaneUI/Notch/NotchAccessibility.h"
#include "MurvaneUI/Notch/NotchExpandedPanel.h"
#include "MurvaneUI/Notch/NotchLayout.h"
#include "MurvaneUI/Notch/NotchMenuView.h"
#include "MurvaneUI/Notch/NotchTheme.h"
#include "MurvaneUI/Notch/NotchTween.h"
#include "MurvaneUI/Views/CardShadow.h"
#include "MurvaneUI/Views/Motion.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QHash>
#include <QPainterPath>
#include <QTimeZone>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QAbstractButton>
#include <QToolTip>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace murvane {

using P = NotchLayout::Presentation;

namespace {

constexpr double rootFadeDuration = 0.32;
constexpr double rootShadowRadius = 20;
constexpr double rootShadowOffset = 14;
constexpr double rootHandleExit = 0.1;
constexpr double rootShakeSpan = 8.44; // three shakes, 4 s apart, 0.44 s each
constexpr double rootBarTolerance = 0.1 / 16;
constexpr double rootRestingMeterInterval = 0.2;
constexpr double rootRowsEnterDelay = 0.07;
constexpr double rootRowsLeaveDuration = 0.1;
// What a presentation change takes under reduced motion, eased in and out.
constexpr double rootReducedDuration = 0.2;
constexpr double rootProgressLineSeconds = 0.1;

NotchMorph rootResting(const NotchRootView::MorphTarget &target)
{
    return NotchMorph::resting(target.size.width(), target.size.height(), target.radius, target.offset);
}

// The island's frame geometry with its sides on whole device pixels: its straight sides then cover
// whole pixels, and all but the curved top and bottom of the outline is a plain rectangle.
NotchIslandGeometry rootSnapped(NotchIslandGeometry geometry, double ratio)
{
    const double left = std::round((geometry.centerX - geometry.width / 2) * ratio) / ratio;
    const double right = std::round((geometry.centerX + geometry.width / 2) * ratio) / ratio;
    geometry.centerX = (left + right) / 2;
    geometry.width = right - left;
    return geometry;
}

// The island below `top` (logical, on a whole device pixel) as a picture whose top-left lies at
// `origin` (device pixels): per device column, four samples of the outline's lower edge give each
// pixel's coverage; the pixels are black, or the picture's.
QImage rootBottomStrip(const NotchIslandGeometry &g, double top, double ratio, const QImage &picture, QPoint &origin)
{
    constexpr int samples = 4;
    const int x0 = int(std::floor((g.centerX - g.width / 2) * ratio));
    const int x1 = int(std::ceil((g.centerX + g.width / 2) * ratio));
    const int y0 = int(std::round(top * ratio));
    const int columns = x1 - x0;
    origin = QPoint(x0, y0);
    if (columns <= 0)
        return {};
    static std::vector<double> edges;
    edges.assign(size_t(columns) * samples, -1);
    double lowest = y0;
    for (int c = 0; c < columns; ++c) {
        for (int k = 0; k < samples; ++k) {
            const double e = NotchIslandShape::bottomEdge(g, (x0 + c + (k + 0.5) / samples) / ratio);
            if (std::isfinite(e)) {
                edges[size_t(c) * samples + k] = e * ratio;
                lowest = std::max(lowest, e * ratio);
            }
        }
    }
    const int y1 = int(std::ceil(lowest));
    if (y1 <= y0)
        return {};
    QImage strip(columns, y1 - y0, QImage::Format_ARGB32_Premultiplied);
    for (int y = y0; y < y1; ++y) {
        auto *line = reinterpret_cast<QRgb *>(strip.scanLine(y - y0));
        const QRgb *source = !picture.isNull() && y >= 0 && y < picture.height()
                                     ? reinterpret_cast<const QRgb *>(picture.constScanLine(y))
                                     : nullptr;
        for (int c = 0; c < columns; ++c) {
            double covered = 0;
            for (int k = 0; k < samples; ++k)
                covered += std::clamp(edges[size_t(c) * samples + k] - y, 0.0, 1.0);
            const int alpha = int(std::lround(255 * covered / samples));
            const int x = x0 + c;
            if (source && x >= 0 && x < picture.width()) {
                const QRgb pixel = source[x];
                line[c] = qRgba(qRed(pixel) * alpha / 255, qGreen(pixel) * alpha / 255, qBlue(pixel) * alpha / 255, alpha);
            } else {
                line[c] = qRgba(0, 0, 0, alpha);
            }
        }
    }
    strip.setDevicePixelRatio(ratio);
    return strip;
}

// The part of the outline that is a rectangle on whole device pixels (logical coordinates).
QRectF rootInnerRect(const NotchIslandGeometry &g, double ratio)
{
    const double r = std::max(0.0, std::min({g.bottomRadius, g.width / 2, g.height}));
    const double dip = 16 * std::max(0.0, -g.bulge) + g.ripple;
    // Between the shoulders the outline runs along the top edge: the rectangle starts there.
    const double top = 0;
    const double bottom = std::floor((g.height - r - dip) * ratio) / ratio;
    const QRectF inner(g.centerX - g.width / 2, top, g.width, bottom - top);
    return inner.width() > 0 && inner.height() > 0 ? inner : QRectF();
}

} // namespace

namespace {

// A button of the short-stop question: the island paints it (NotchRows), this one gives it its name,
// role, press action, keyboard focus and its clicks, and paints nothing of its own.
class NotchQuestionButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        // The keyboard's place: a ring around the painted button.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(NotchTheme::Palette::accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
};

// A control the island paints (stop, mute, the menus' chevrons, a card's buttons) as a screen
// reader meets it: a push button with its name, where it is painted, pressed by its action.
class NotchControlAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    NotchControlAccessible(NotchRootView *view, int index)
        : m_view(view)
        , m_index(index)
    {
    }
    bool isValid() const override { return control() != nullptr; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        const NotchControl *shown = control();
        if (!shown)
            return {};
        if (kind == QAccessible::Name)
            return shown->name;
        return kind == QAccessible::Description && shown->tooltip != shown->name ? shown->tooltip : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const NotchControl *shown = control();
        if (!shown)
            return {};
        const QRect inView = shown->rect.toAlignedRect();
        return {m_view->mapToGlobal(inView.topLeft()), inView.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !control() || !m_view->isVisible();
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        const NotchControl *shown = control();
        if (name != pressAction() || !shown || !shown->action)
            return;
        // A copy: the action may repaint the island, which makes its controls again.
        const std::function<void()> action = shown->action;
        action();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const NotchControl *control() const
    {
        return m_view && m_index < m_view->controls().size() ? &m_view->controls().at(m_index) : nullptr;
    }

    QPointer<NotchRootView> m_view;
    int m_index;
};

// The island with its painted controls after its own child widgets (the open menu, the panel);
// while the short-stop question shows, its real buttons stand for the painted ones.
class NotchRootViewAccessible final : public QAccessibleWidget
{
public:
    explicit NotchRootViewAccessible(NotchRootView *view)
        : QAccessibleWidget(view)
        , m_controls([this](int index) {
            return new NotchControlAccessible(static_cast<NotchRootView *>(widget()), index);
        })
    {
    }
    // What the island says as it shows (its lines are painted): the meeting and its time, the
    // reminder's meeting and when it starts, the countdown, or what became of the recording.
    QString text(QAccessible::Text kind) const override
    {
        auto *view = static_cast<NotchRootView *>(widget());
        NotchModel *model = view ? view->model() : nullptr;
        if (kind != QAccessible::Name || !model || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(kind);
        const auto lines = [](const QString &first, const QString &second) {
            return second.isEmpty() ? first : first.isEmpty() ? second : first + QStringLiteral(", ") + second;
        };
        switch (model->scenario()) {
        case NotchModel::Scenario::hidden: return {};
        case NotchModel::Scenario::live:
            return lines(model->alert() ? model->alert()->message : model->meetingTitle(), elapsedText(model->elapsed()));
        case NotchModel::Scenario::reminder:
            return model->reminder() ? lines(model->reminder()->title, model->reminder()->subtitle) : QString();
        case NotchModel::Scenario::ending:
            return lines(model->strings().stoppingIn(model->endingSecondsRemaining()), model->endingSubtitle());
        case NotchModel::Scenario::stopped:
            return model->stopped() ? lines(model->stopped()->title, model->stopped()->subtitle) : QString();
        }
        return {};
    }
    int childCount() const override { return QAccessibleWidget::childCount() + int(paintedControls()); }
    QAccessibleInterface *child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        const int painted = index - widgets;
        if (painted < 0 || painted >= paintedControls())
            return nullptr;
        return m_controls.at(painted);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (const int i = m_controls.indexOf(child); i >= 0)
            return i < paintedControls() ? QAccessibleWidget::childCount() + i : -1;
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    qsizetype paintedControls() const
    {
        auto *view = static_cast<NotchRootView *>(widget());
        if (!view || (view->shortStopQuestion() && view->shortStopQuestion()->isVisible()))
            return 0;
        return view->controls().size();
    }

    NotchPaintedAccessibles m_controls;
};

QAccessibleInterface *notchRootViewAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("murvane::NotchRootView") && object && object->isWidgetType())
        return new NotchRootViewAccessible(static_cast<NotchRootView *>(object));
    return nullptr;
}

} // namespace

NotchRootView::NotchRootView(NotchModel *model, NotchPanelLayout *layout, NotchAudioLevelProviding *levelProvider, QWidget *parent)
    : QWidget(parent), m_model(model), m_layout(layout), m_levelProvider(levelProvider)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setFixedSize(layout->panelSize().toSize());
    // Its controls are painted: screen readers are told about them here.
    static const bool accessible = [] {
        QAccessible::installFactory(notchRootViewAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    m_target = computeTarget();
    const P presentation = model->presentation();
    if (presentation != P::hidden && presentation != P::minimized)
        m_lastShown = Shown{presentation, model->scenario()};
    m_fadingOut = presentation == P::hidden || presentation == P::minimized;
    m_handleShown = presentation == P::minimized;

    m_expanded = new NotchExpandedPanel(model, this);
    m_expanded->hide();
    m_menu = new NotchMenuView(model, this);
    m_menu->hide();
    m_question = new QWidget(this);
    m_question->setObjectName(QStringLiteral("notchShortStopQuestion"));
    m_question->setAttribute(Qt::WA_TranslucentBackground);
    m_question->hide();
    m_keepButton = new NotchQuestionButton(m_question);
    m_keepButton->setObjectName(QStringLiteral("notchKeepRecording"));
    m_discardButton = new NotchQuestionButton(m_question);
    m_discardButton->setObjectName(QStringLiteral("notchDiscardRecording"));
    QPointer<NotchModel> weakModel(model);
    connect(m_keepButton, &QAbstractButton::clicked, this, [weakModel] {
        if (weakModel && weakModel->actions().confirmKeepRecording)
            weakModel->actions().confirmKeepRecording();
    });
    connect(m_discardButton, &QAbstractButton::clicked, this, [weakModel] {
        if (weakModel && weakModel->actions().confirmDiscard)
            weakModel->actions().confirmDiscard();
    });

    connect(model, &NotchModel::changed, this, [this](NotchModel::Property property) {
        // The clock ticks every second: only the island's own rectangle shows it.
        if (property == NotchModel::Property::elapsed && computeTarget() == m_target) {
            update(islandRect(m_model->presentation()).toAlignedRect().intersected(rect()));
            return;
        }
        refresh();
    });
    connect(layout, &NotchPanelLayout::changed, this, [this] {
        setFixedSize(m_layout->panelSize().toSize());
        refresh();
    });
    syncChildren();
    updateTickers();
}

NotchRootView::~NotchRootView()
{
    if (m_frameTicker)
        m_frameTicker->cancel();
    if (m_meterTicker)
        m_meterTicker->cancel();
    if (m_carouselTicker)
        m_carouselTicker->cancel();
}

double NotchRootView::now() const
{
    return notchMonotonicSeconds();
}

bool NotchRootView::showsHours() const
{
    return m_model && m_model->elapsed() >= 3600;
}

NotchRootView::MorphTarget NotchRootView::computeTarget() const
{
    if (!m_model || !m_layout)
        return {};
    const P presentation = m_model->presentation();
    const NotchScreenMetrics &metrics = m_layout->metrics();
    return MorphTarget{presentation, NotchLayout::size(presentation, metrics, showsHours()),
                       NotchLayout::cornerRadius(presentation, metrics),
                       NotchLayout::centerOffset(presentation, metrics, showsHours())};
}

NotchMorph NotchRootView::currentMorph() const
{
    return m_hasMorph ? m_morph.value(now()) : rootResting(m_target);
}

QRectF NotchRootView::islandRect(P presentation) const
{
    const NotchScreenMetrics &metrics = m_layout->metrics();
    const QSizeF size = NotchLayout::size(presentation, metrics, showsHours());
    const double offset = NotchLayout::centerOffset(presentation, metrics, showsHours());
    return QRectF(m_layout->centerX() + offset - size.width() / 2, 0, size.width(), size.height());
}

void NotchRootView::refresh()
{
    if (!m_model || !m_layout)
        return;
    const MorphTarget target = computeTarget();
    if (!(target == m_target)) {
        const MorphTarget old = m_target;
        m_target = target;
        startMorph(old, target);
    }
    const P presentation = m_model->presentation();
    if (presentation != P::hidden && presentation != P::minimized) {
        const Shown shown{presentation, m_model->scenario()};
        if (!(shown == m_lastShown)) {
            // Other rows: the old ones leave, the new ones come in.
            m_rowsLeaving = m_lastShown;
            m_rowsChangedAt = now();
        }
        m_lastShown = shown;
    }
    const bool handle = presentation == P::minimized;
    if (m_handleShown && !handle)
        m_handleLeftAt = now();
    m_handleShown = handle;
    const bool fading = presentation == P::hidden || presentation == P::minimized;
    if (fading != m_fadingOut) {
        m_fadingOut = fading;
        m_fadeChangedAt = now();
    }
    const bool attention = NotchRows::showsAttention(*m_model);
    const bool isAlert = m_model->alert().has_value();
    if (attention && (!m_attentionShown || isAlert != m_attentionWasAlert))
        m_attentionStartedAt = now();
    m_attentionShown = attention;
    m_attentionWasAlert = isAlert;
    // The top row's pieces: at first as they stand, then each change moves from where it is.
    const auto scenario = m_model->scenario();
    const bool timer = scenario == NotchModel::Scenario::live && m_model->liveView() == NotchModel::LiveView::collapsed;
    const bool meter = scenario == NotchModel::Scenario::live || scenario == NotchModel::Scenario::ending;
    const double t = now();
    const std::pair<TopRowChange *, std::pair<TopPiece, bool>> pieces[] = {
            {&m_leadingChange, {TopPiece::attention, attention}},
            {&m_timerChange, {TopPiece::timer, timer}},
            {&m_meterChange, {TopPiece::meter, meter}}};
    for (const auto &[change, wanted] : pieces) {
        const double to = wanted.second ? 1 : 0;
        if (!m_topRowPrimed)
            *change = TopRowChange{to, to, -1e9};
        else if (change->to != to)
            *change = TopRowChange{topRowShown(wanted.first, t), to, t};
    }
    m_topRowPrimed = true;
    // The ending countdown rolls its digits at each new second.
    if (m_model->scenario() == NotchModel::Scenario::ending) {
        const int seconds = m_model->endingSecondsRemaining();
        if (m_countdownShown && *m_countdownShown != seconds) {
            m_countdownFrom = m_countdownShown;
            m_countdownChangedAt = now();
        }
        m_countdownShown = seconds;
    } else {
        m_countdownShown.reset();
        m_countdownFrom.reset();
    }
    // The banner's progress line moves its fill linearly over 0.1 s to each new step of the model.
    if (m_model->progress() != m_progressLine.to) {
        m_progressLine = {progressLineShown(t), m_model->progress(), t};
    }
    // The short-stop question: the panel is kept as a picture under it, as it was when it was asked.
    const bool confirming = m_model->presentation() == P::expanded && m_model->isConfirmingShortStop();
    if (confirming != m_confirming) {
        m_confirmFrom = confirmationShown(t);
        if (confirming && !m_panelCovered && m_expanded->isVisible())
            m_confirmBackdrop = m_expanded->grab();
        m_confirming = confirming;
        m_confirmChangedAt = t;
    }
    syncChildren();
    updateTickers();
    update();
}

void NotchRootView::startMorph(const MorphTarget &from, const MorphTarget &to)
{
    const NotchTransition transition(m_morphEpoch + 1, from.presentation, to.presentation, from.size, to.size);
    using K = NotchTransition::Kind;
    if (from.presentation == P::hidden && to.presentation != P::hidden)
        m_fadeHeight = std::min(to.size.height(), 10.0);
    else if (to.presentation == P::minimized)
        m_fadeHeight.reset();
    else if (to.presentation == P::hidden)
        m_fadeHeight = std::min(from.size.height(), 10.0);
    else
        m_fadeHeight.reset();
    Q_UNUSED(K::none);

    const double t = now();
    const NotchMorph start = m_hasMorph ? m_morph.value(t) : rootResting(from);
    const NotchMorph resting = rootResting(to);
    m_morph = NotchMorphAnimation{resting, NotchMorphKeyframes::keyframes(start, resting, transition.kind, m_reduceMotion), t};
    m_hasMorph = true;
    const int epoch = ++m_morphEpoch;
    QPointer<NotchRootView> self(this);
    if (m_model) {
        m_model->scheduler().after(m_morph.timeline->duration() + 0.05, [self, epoch] {
            if (self && self->m_morphEpoch == epoch) {
                ++self->m_morphEpoch;
                self->syncChildren();
                self->updateTickers();
                self->update();
            }
        });
    }
}

void NotchRootView::setReduceMotion(bool on)
{
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    m_expanded->setReduceMotion(on);
    m_menu->setReduceMotion(on);
    updateTickers();
    update();
}

void NotchRootView::updateTickers()
{
    if (!m_model)
        return;
    const double t = now();
    const bool morphing = m_hasMorph && m_morph.isRunning(t);
    const bool fading = t - m_fadeChangedAt < rootFadeDuration + 0.45 + 0.25;
    const bool shaking = m_attentionShown && !m_reduceMotion && t - m_attentionStartedAt < rootShakeSpan;
    const bool rowsMoving = countdownRoll(t) < 1 || materializeProgress(t) < 1 || presentationChange(t) < 1
                            || (!m_reduceMotion && t - m_progressLine.at < rootProgressLineSeconds);
    const bool handleLeaving = t - m_handleLeftAt < rootHandleExit;
    const bool needsFrames = morphing || fading || shaking || rowsMoving || handleLeaving || topRowMoving(t);
    QPointer<NotchRootView> self(this);
    if (needsFrames && !m_frameTicker) {
        m_frameTicker = m_model->scheduler().repeating(1.0 / 60, [self] {
            if (self)
                self->onFrame();
        });
    } else if (!needsFrames && m_frameTicker) {
        m_frameTicker->cancel();
        m_frameTicker.reset();
    }
    const auto scenario = m_model->scenario();
    const bool meter = (scenario == NotchModel::Scenario::live || scenario == NotchModel::Scenario::ending)
                       && m_model->presentation() != P::hidden;
    // In silence, with the bars at rest, the level is looked at five times a second rather than
    // thirty: the island then wakes the program seldom, and bars start moving at the first sound.
    const double interval = m_meterResting ? rootRestingMeterInterval : 1.0 / 30;
    if (m_meterTicker && (!meter || interval != m_meterInterval)) {
        m_meterTicker->cancel();
        m_meterTicker.reset();
    }
    // The panel button's carousel turns while the hover card shows it.
    const bool carousel = m_model->presentation() == P::hover && !m_reduceMotion;
    if (carousel && !m_carouselTicker) {
        m_carouselTicker = m_model->scheduler().repeating(1.0 / 30, [self] {
            if (self)
                self->onCarouselTick();
        });
    } else if (!carousel && m_carouselTicker) {
        m_carouselTicker->cancel();
        m_carouselTicker.reset();
    }
    if (meter && !m_meterTicker) {
        m_meterTime = t;
        m_meterInterval = interval;
        m_meterTicker = m_model->scheduler().repeating(interval, [self] {
            if (self)
                self->onMeterTick();
        });
    }
}

void NotchRootView::onFrame()
{
    if ((!m_expandedPicture.isNull() && !m_morph.isRunning(now())) || m_panelCovered != panelUnderConfirmation())
        syncChildren();
    update();
    updateTickers();
}

void NotchRootView::onCarouselTick()
{
    // Only the button is drawn again, and only while its icons move (and once more as they stop).
    const bool moves = NotchRows::carouselMoves(now());
    if ((moves || m_carouselWasMoving) && !m_carouselRect.isEmpty())
        update(m_carouselRect.toAlignedRect().adjusted(-1, -1, 1, 1));
    m_carouselWasMoving = moves;
}

void NotchRootView::onMeterTick()
{
    if (!m_model)
        return;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(now() * 1000)), Qt::UTC);
    // Bars are drawn again only when one of them moved visibly (a tenth of a point of the tallest
    // bar): bars at rest in silence cost no frames. Only the band of the bars is redrawn.
    const auto moved = [](const std::array<double, 5> &drawn, const std::array<double, 5> &now) {
        for (size_t i = 0; i < drawn.size(); ++i)
            if (std::abs(drawn[i] - now[i]) > rootBarTolerance)
                return true;
        return false;
    };
    const double band = m_layout->metrics().bandHeight();
    if (NotchRows::topMeterActive(*m_model)) {
        const auto levels = NotchWaveform::levels(m_topMeter, m_levelProvider, date, m_reduceMotion);
        if (moved(m_topLevels, levels)) {
            m_topLevels = levels;
            const QRectF island = islandRect(m_model->presentation());
            update(QRectF(island.left() - 2, 0, island.width() + 4, band).toAlignedRect().intersected(rect()));
        }
    }
    if (m_model->presentation() == P::minimized) {
        const auto levels = NotchWaveform::levels(m_handleMeter, m_levelProvider, date, m_reduceMotion);
        if (moved(m_handleLevels, levels)) {
            m_handleLevels = levels;
            update(islandRect(P::minimized).adjusted(-2, 0, 2, 2).toAlignedRect().intersected(rect()));
        }
    }
    // At rest: no bar of a sampled meter can move by a visible amount at its level.
    double sampled = 0;
    if (NotchRows::topMeterActive(*m_model))
        sampled = std::max(sampled, m_topMeter.level);
    if (m_model->presentation() == P::minimized)
        sampled = std::max(sampled, m_handleMeter.level);
    const bool resting = 0.75 * sampled < rootBarTolerance;
    if (resting != m_meterResting) {
        m_meterResting = resting;
        updateTickers();
    }
}

double NotchRootView::countdownRoll(double t) const
{
    static const NotchSpring spring{0.5, 0.85};
    if (!m_countdownFrom || m_reduceMotion || t - m_countdownChangedAt >= spring.settleTime())
        return 1;
    return spring.progress(t - m_countdownChangedAt);
}

double NotchRootView::contentOpacity(double t) const
{
    const double x = std::clamp((t - m_fadeChangedAt) / rootFadeDuration, 0.0, 1.0);
    const double eased = x * x; // ease-in
    return m_fadingOut ? 1 - eased : std::max(eased, t - m_fadeChangedAt > rootFadeDuration ? 1.0 : eased);
}

namespace {

// The leading slot's icons change places on a lively spring; the meter moves with the island's
// presentation, on its spring.
const NotchSpring rootLeadingSpring{0.3, 0.6};
const NotchSpring rootPresentationSpring{0.42, 0.8};
// The timer fades in, easing out, over 0.2 s after 0.12 s, and out, easing out, over 0.06 s.
constexpr double rootTimerInDelay = 0.12;
constexpr double rootTimerInDuration = 0.2;
constexpr double rootTimerOutDuration = 0.06;
// The short-stop question fades in and out, easing out, over 0.18 s.
constexpr double rootConfirmFade = 0.18;

double rootEaseOut(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return 1 - (1 - x) * (1 - x);
}

} // namespace

double NotchRootView::progressLineShown(double t) const
{
    const double x = m_reduceMotion ? 1 : std::clamp((t - m_progressLine.at) / rootProgressLineSeconds, 0.0, 1.0);
    return m_progressLine.from + (m_progressLine.to - m_progressLine.from) * x;
}

double NotchRootView::presentationChange(double t) const
{
    const double since = t - m_rowsChangedAt;
    if (since <= 0)
        return 0;
    if (m_reduceMotion)
        return since >= rootReducedDuration ? 1 : QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(since / rootReducedDuration);
    return since >= rootPresentationSpring.settleTime() ? 1 : std::clamp(rootPresentationSpring.progress(since), 0.0, 1.0);
}

double NotchRootView::topRowShown(TopPiece piece, double t) const
{
    const TopRowChange &change = piece == TopPiece::attention ? m_leadingChange
                                 : piece == TopPiece::timer   ? m_timerChange
                                                              : m_meterChange;
    const double since = t - change.at;
    if (m_reduceMotion || since < 0)
        return m_reduceMotion ? change.to : change.from;
    double progress = 1;
    switch (piece) {
    case TopPiece::attention:
        progress = since >= rootLeadingSpring.settleTime() ? 1 : rootLeadingSpring.progress(since);
        break;
    case TopPiece::meter:
        progress = since >= rootPresentationSpring.settleTime() ? 1 : rootPresentationSpring.progress(since);
        break;
    case TopPiece::timer:
        progress = change.to > change.from ? rootEaseOut((since - rootTimerInDelay) / rootTimerInDuration)
                                           : rootEaseOut(since / rootTimerOutDuration);
        break;
    }
    return change.from + (change.to - change.from) * progress;
}

double NotchRootView::confirmationShown(double t) const
{
    const double to = m_confirming ? 1 : 0;
    const double since = t - m_confirmChangedAt;
    if (m_reduceMotion || since >= rootConfirmFade)
        return to;
    return m_confirmFrom + (to - m_confirmFrom) * rootEaseOut(since / rootConfirmFade);
}

bool NotchRootView::panelUnderConfirmation() const
{
    return m_model && m_model->presentation() == P::expanded && (m_confirming || confirmationShown(now()) > 0);
}

bool NotchRootView::topRowMoving(double t) const
{
    if (m_reduceMotion)
        return false;
    return t - m_leadingChange.at < rootLeadingSpring.settleTime() || t - m_confirmChangedAt < rootConfirmFade
           || t - m_meterChange.at < rootPresentationSpring.settleTime()
           || t - m_timerChange.at < rootTimerInDelay + rootTimerInDuration;
}

void NotchRootView::syncChildren()
{
    if (!m_model || !m_layout)
        return;
    const P presentation = m_model->presentation();
    const QRectF island = islandRect(P::expanded);
    const double band = m_layout->metrics().bandHeight();
    const bool expanded = presentation == P::expanded;
    // The short-stop confirmation lies over the panel, also while it fades: the panel is then drawn
    // from its picture under it, and its widgets take nothing.
    m_panelCovered = expanded && panelUnderConfirmation();
    if (expanded) {
        m_expanded->setGeometry(
                QRectF(island.left(), band + 52, island.width(), NotchLayout::expandedBodyHeight(m_layout->metrics())).toRect());
        if (m_panelCovered && !m_confirmBackdrop.isNull()) {
            m_expandedPicture = QImage();
            if (m_expanded->isVisible())
                m_expanded->hide();
            m_panelHeldUnderQuestion = true;
        } else if (!m_expanded->isVisible() && m_hasMorph && m_morph.isRunning(now())) {
            // While the island grows the panel is drawn from one picture, inside the outline, rather
            // than its widgets being painted on every frame.
            if (m_expandedPicture.isNull()) {
                // The island's fill: black, with the panel where it will be.
                const double ratio = devicePixelRatioF();
                // Opaque, so each frame copies its lines rather than blending them.
                m_expandedPicture = QImage(size() * ratio, QImage::Format_RGB32);
                m_expandedPicture.fill(Qt::black);
                QPainter picture(&m_expandedPicture);
                picture.scale(ratio, ratio);
                m_expanded->render(&picture, m_expanded->geometry().topLeft(), QRegion(), QWidget::DrawChildren);
            }
        } else {
            m_expandedPicture = QImage();
            if (!m_expanded->isVisible())
                m_expanded->show();
            m_panelHeldUnderQuestion = false;
            m_expanded->raise();
        }
    } else {
        m_expandedPicture = QImage();
        if (m_expanded->isVisible() || m_panelHeldUnderQuestion) {
            m_expanded->hide();
            m_expanded->panelRemoved();
        }
        m_panelHeldUnderQuestion = false;
    }
    m_expanded->setCoveredByConfirmation(m_panelCovered);
    if (!m_panelCovered)
        m_confirmBackdrop = QPixmap();

    if (const auto menu = m_model->openMenu()) {
        m_menu->showMenu(*menu, band, m_layout->centerX() + m_target.offset + m_target.size.width() / 2, m_layout->panelSize());
        m_menu->raise();
    } else if (m_menu->isVisible()) {
        m_menu->closeMenu();
    }
}

void NotchRootView::paintIsland(QPainter &p, const NotchMorph &morph)
{
    const NotchIslandGeometry geometry = rootSnapped(morph.geometry(m_layout->centerX()), devicePixelRatioF());
    if (geometry.isEmpty())
        return;
    const QPainterPath path = NotchIslandShape::path(geometry);
    const double resting = NotchLayout::size(P::hidden, m_layout->metrics(), false).height();
    p.save();
    if (resting == 0 && m_fadeHeight && *m_fadeHeight > 0)
        p.setOpacity(std::min(geometry.height / *m_fadeHeight, 1.0));
    const double strength = std::min(std::max((geometry.height - resting) / 2, 0.0), 1.0) * std::min(geometry.height / 24, 1.0);
    p.setRenderHint(QPainter::Antialiasing);
    if (strength > 0) {
        // A soft drop shadow: the outline in black at 45 %, blurred over 20 points, 14 below.
        p.save();
        // Under the opaque island's straight part nothing of it shows: it is not drawn there.
        const QRectF inner = rootInnerRect(geometry, devicePixelRatioF());
        if (p.opacity() >= 1 && !inner.isEmpty()) {
            const QRect hidden(QPoint(int(std::ceil(inner.left())), 0),
                               QPoint(int(std::floor(inner.right())) - 1, int(std::floor(inner.bottom())) - 1));
            const QRect around = path.boundingRect().adjusted(-40, -40, 40, 40 + rootShadowOffset).toAlignedRect();
            p.setClipRegion(QRegion(around).subtracted(QRegion(hidden)));
        }
        p.setOpacity(p.opacity() * strength);
        CardShadow::paintBlurred(p, path, QColor::fromRgbF(0, 0, 0, 0.45f), rootShadowRadius,
                                 QPointF(0, rootShadowOffset));
        p.restore();
    }
    p.setPen(Qt::NoPen);
    const double ratio = devicePixelRatioF();
    QBrush fill(Qt::black);
    if (!m_expandedPicture.isNull()) {
        // While the island grows to the assistant panel, its fill carries the panel's picture.
        fill = QBrush(m_expandedPicture);
        fill.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    }
    // The rectangle inside the outline is filled or copied directly; only the curved rest goes
    // through the outline's rasteriser (few lines, so painting stays on this thread).
    const QRectF inner = rootInnerRect(geometry, ratio);
    p.setBrush(fill);
    if (inner.isEmpty()) {
        p.drawPath(path);
        p.restore();
        return;
    }
    if (m_expandedPicture.isNull())
        p.fillRect(inner, Qt::black);
    else
        p.drawImage(inner, m_expandedPicture, QRectF(inner.topLeft() * ratio, inner.size() * ratio));
    // The flared shoulders beside the top edge: a few short lines.
    if (geometry.shoulder > 0) {
        p.save();
        const QRect bounds = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
        const QRect shoulders(bounds.left(), bounds.top(), bounds.width(), qCeil(std::min(geometry.shoulder, geometry.height)) + 2);
        p.setClipRegion(QRegion(shoulders) - QRegion(inner.toRect()), Qt::IntersectClip);
        p.drawPath(path);
        p.restore();
    }
    // The curved bottom: its coverage is worked out column by column into a small picture that is
    // then copied. Filled as a path, its many antialiased spans went to Qt's thread pool, and on a
    // busy machine the wait for those threads was most of a frame.
    // An island at rest keeps its strip from frame to frame (the meter's and the clock's).
    const bool black = m_expandedPicture.isNull();
    if (!black || !(geometry == m_bottomGeometry) || inner.bottom() != m_bottomTop || ratio != m_bottomRatio) {
        m_bottomStrip = rootBottomStrip(geometry, inner.bottom(), ratio, m_expandedPicture, m_bottomOrigin);
        m_bottomGeometry = black ? geometry : NotchIslandGeometry{};
        m_bottomTop = inner.bottom();
        m_bottomRatio = ratio;
    }
    if (!m_bottomStrip.isNull())
        p.drawImage(QPointF(m_bottomOrigin) / ratio, m_bottomStrip);
    p.restore();
}

void NotchRootView::paintRows(NotchRowContext &context, const Shown &shown, const QRectF &below)
{
    switch (shown.presentation) {
    case P::hover:
    case P::expanded:
        NotchRows::paintLiveRow(context, below);
        break;
    case P::banner:
        if (shown.scenario == NotchModel::Scenario::ending)
            NotchRows::paintEndingRow(context, below);
        else if (const auto &reminder = m_model->reminder())
            NotchRows::paintReminderRow(context, below, *reminder);
        break;
    case P::stopped:
        if (const auto &stopped = m_model->stopped())
            NotchRows::paintStoppedRow(context, below, *stopped);
        break;
    default:
        break;
    }
}

double NotchRootView::materializeBlur(double progress)
{
    // A spring that overshoots is sharp past its end.
    return 6 * std::clamp(1 - progress, 0.0, 1.0);
}

double NotchRootView::materializeProgress(double t) const
{
    static const NotchSpring spring{0.38, 0.86};
    const double since = t - m_rowsChangedAt - rootRowsEnterDelay;
    // Reduced motion trades the spring for a plain ease in and out.
    if (m_reduceMotion)
        return since >= rootReducedDuration ? 1
               : since <= 0                 ? 0
                                            : QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(since / rootReducedDuration);
    if (since >= spring.settleTime())
        return 1;
    return since <= 0 ? 0 : spring.progress(since);
}

void NotchRootView::paintEvent(QPaintEvent *)
{
    if (!m_model || !m_layout)
        return;
    ++m_framesPainted;
    QPainter p(this);
    const double t = now();
    const NotchMorph morph = currentMorph();
    paintIsland(p, morph);
    m_controls.clear();

    const NotchScreenMetrics &metrics = m_layout->metrics();
    const double band = metrics.bandHeight();
    const P presentation = m_model->presentation();
    const bool fading = presentation == P::hidden || presentation == P::minimized;
    const P content = fading ? m_lastShown.presentation : presentation;
    const NotchModel::Scenario contentScenario = fading ? m_lastShown.scenario : m_model->scenario();
    const QSizeF contentSize = NotchLayout::size(content, metrics, showsHours());
    const double contentOffset = NotchLayout::centerOffset(content, metrics, showsHours());
    const QRectF box(m_layout->centerX() + contentOffset - contentSize.width() / 2, 0, contentSize.width(), contentSize.height());

    const NotchIslandGeometry geometry = rootSnapped(morph.geometry(m_layout->centerX()), devicePixelRatioF());
    const QPainterPath clip = NotchIslandShape::path(geometry);
    const double opacity = contentOpacity(t);
    QList<NotchControl> controls;
    if (!geometry.isEmpty() && opacity > 0.001) {
        p.save();
        // The rows are clipped to the outline; a rectangle does when they lie above its rounded and
        // bent bottom, which spares rasterising the outline once more.
        const double straightBottom = geometry.height - geometry.bottomRadius - 16 * std::max(0.0, -geometry.bulge) - geometry.ripple;
        const double rowsBottom = content == P::expanded ? band + 52 : box.bottom();
        if (rowsBottom <= straightBottom)
            p.setClipRect(QRectF(geometry.centerX - geometry.width / 2, 0, geometry.width, geometry.height));
        else
            p.setClipPath(clip);
        p.setOpacity(opacity);
        // How far the content stands at its faded end (scaled to 88 % about its top centre and
        // blurred over 5 points), on the same ease-in as its opacity, both ways; under reduced motion
        // it only fades.
        const double faded = m_reduceMotion ? 0 : 1 - opacity;
        if (faded > 0) {
            const double scale = 1 - 0.12 * faded;
            p.translate(box.center().x(), 0);
            p.scale(scale, scale);
            p.translate(-box.center().x(), 0);
        }
        const auto paintContent = [&](QPainter &p) {
            NotchRowContext context{p, *m_model, controls, m_pointer, m_topLevels, m_handleLevels,
                                    NotchRows::shakeAngle(std::fmod(std::max(t - m_attentionStartedAt, 0.0), 4.0))};
            context.hoverAmount = [this](const QRectF &rect, const QString &key) { return hoverAmount(rect, key); };
            context.turnAmount = [this](const QString &key, bool isOpen) { return turnAmount(key, isOpen); };
            context.pressed = m_pressed;
            if (m_reduceMotion || t - m_attentionStartedAt > rootShakeSpan)
                context.attentionAngle = 0;
            context.countdownFrom = m_countdownFrom;
            context.countdownRoll = countdownRoll(t);
            context.carouselTime = t;
            context.reduceMotion = m_reduceMotion;
            context.attentionShown = topRowShown(TopPiece::attention, t);
            context.timerShown = topRowShown(TopPiece::timer, t);
            context.meterShown = topRowShown(TopPiece::meter, t);
            NotchRows::paintTopRow(context, QRectF(box.left(), 0, box.width(), band), !metrics.hasNotch());
            // Rows that were replaced fade out over 0.1 s; their controls take no clicks.
            const double leaving = t - m_rowsChangedAt;
            if (m_rowsLeaving && leaving < rootRowsLeaveDuration && !m_reduceMotion) {
                p.save();
                const double x = std::clamp(leaving / rootRowsLeaveDuration, 0.0, 1.0);
                p.setOpacity(p.opacity() * (1 - x) * (1 - x)); // ease-out to nothing
                QList<NotchControl> none;
                NotchRowContext gone{p, *m_model, none, QPointF(-1, -1), m_topLevels, m_handleLevels};
                const QSizeF size = NotchLayout::size(m_rowsLeaving->presentation, metrics, showsHours());
                const double offset = NotchLayout::centerOffset(m_rowsLeaving->presentation, metrics, showsHours());
                const QRectF oldBox(m_layout->centerX() + offset - size.width() / 2, 0, size.width(), size.height());
                paintRows(gone, *m_rowsLeaving, QRectF(oldBox.left(), band, oldBox.width(), oldBox.height() - band));
                p.restore();
            }
            // The rows of the presentation come in: after 0.07 s they drop 4 points into place while
            // they sharpen from a blur of 6, grow from 97 % and become opaque, on a spring.
            const double in = materializeProgress(t);
            const QRectF below(box.left(), band, box.width(), box.height() - band);
            p.save();
            double blur = 0;
            if (in < 1) {
                p.setOpacity(p.opacity() * std::clamp(in, 0.0, 1.0));
                if (!m_reduceMotion) {
                    blur = materializeBlur(in);
                    const double scale = 0.97 + 0.03 * in;
                    p.translate(below.center().x(), below.top() - 4 * (1 - in));
                    p.scale(scale, scale);
                    p.translate(-below.center().x(), -below.top());
                }
            }
            if (blur < 0.3) {
                paintRows(context, Shown{content, contentScenario}, below);
            } else {
                // Drawn into a picture with room for the blur to spread, softened, and put back.
                const QTransform device = p.deviceTransform();
                const double ratio = std::max(0.25, std::hypot(device.m11(), device.m12()));
                const double room = std::ceil(3 * blur);
                const QRectF area = below.adjusted(-room, -room, room, room);
                QImage picture((area.size() * ratio).toSize().expandedTo(QSize(1, 1)),
                               QImage::Format_ARGB32_Premultiplied);
                picture.fill(Qt::transparent);
                QPainter inside(&picture);
                inside.setRenderHints(p.renderHints());
                inside.scale(ratio, ratio);
                inside.translate(-area.topLeft());
                NotchRowContext soft{inside,
                                     context.model,
                                     context.controls,
                                     context.pointer,
                                     context.topLevels,
                                     context.handleLevels,
                                     context.attentionAngle,
                                     context.countdownFrom,
                                     context.countdownRoll,
                                     context.carouselTime,
                                     context.reduceMotion,
                                     context.attentionShown,
                                     context.timerShown,
                                     context.meterShown,
                                     context.carouselRect,
                                     context.hoverAmount,
                                     context.turnAmount,
                                     context.pressed};
                paintRows(soft, Shown{content, contentScenario}, below);
                inside.end();
                context.carouselRect = soft.carouselRect;
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(area, Motion::blurred(picture, blur * ratio));
            }
            p.restore();
            // The banner's progress line fades in and out with the change of presentation.
            const double changed = presentationChange(t);
            const bool wasBanner = m_rowsLeaving && m_rowsLeaving->presentation == P::banner;
            const auto progressColour = [](NotchModel::Scenario scenario) {
                return scenario == NotchModel::Scenario::ending ? NotchTheme::Palette::ending : NotchTheme::Palette::accent;
            };
            if (content == P::banner) {
                p.save();
                if (!wasBanner)
                    p.setOpacity(p.opacity() * changed);
                NotchRows::paintProgressLine(p, QRectF(box.left(), box.bottom() - 3, box.width(), 3), progressLineShown(t),
                                             progressColour(contentScenario));
                p.restore();
            } else if (wasBanner && changed < 1) {
                const QSizeF size = NotchLayout::size(P::banner, metrics, showsHours());
                const double offset = NotchLayout::centerOffset(P::banner, metrics, showsHours());
                const QRectF oldBox(m_layout->centerX() + offset - size.width() / 2, 0, size.width(), size.height());
                p.save();
                p.setOpacity(p.opacity() * (1 - changed));
                NotchRows::paintProgressLine(p, QRectF(oldBox.left(), oldBox.bottom() - 3, oldBox.width(), 3),
                                             progressLineShown(t), progressColour(m_rowsLeaving->scenario));
                p.restore();
            }
            m_carouselRect = context.carouselRect;
        };
        const double blur = 5 * faded;
        if (blur < 0.3) {
            paintContent(p);
        } else {
            // Fading content blurs: drawn into a picture with room for the blur to spread, softened
            // and put back.
            const double ratio = devicePixelRatioF();
            const double room = std::ceil(3 * blur);
            const QRectF area = box.adjusted(-room, -room, room, room);
            QImage picture((area.size() * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter inside(&picture);
            inside.setRenderHint(QPainter::Antialiasing);
            inside.scale(ratio, ratio);
            inside.translate(-area.topLeft());
            paintContent(inside);
            inside.end();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(area, Motion::blurred(picture, blur * ratio));
        }
        p.restore();
    }
    if (presentation == P::minimized || t - m_handleLeftAt < rootHandleExit) {
        // The handle fades in 0.45 s after the island minimised, easing out over 0.25 s, and out,
        // easing out, over 0.1 s once it restores.
        const double in = std::clamp((t - m_fadeChangedAt - 0.45) / 0.25, 0.0, 1.0);
        const double out = std::clamp((t - m_handleLeftAt) / rootHandleExit, 0.0, 1.0);
        p.save();
        p.setClipPath(clip);
        if (presentation == P::minimized)
            p.setOpacity(m_reduceMotion ? 1.0 : 1 - (1 - in) * (1 - in));
        else
            p.setOpacity(m_reduceMotion ? 0.0 : (1 - out) * (1 - out));
        QList<NotchControl> none;
        NotchRowContext context{p, *m_model, none, m_pointer, m_topLevels, m_handleLevels};
        NotchRows::paintHandleRow(context, islandRect(P::minimized));
        p.restore();
    }
    // Controls of fading content take no clicks.
    m_controls = fading ? QList<NotchControl>() : controls;
    m_carouselRect = fading ? QRectF() : m_carouselRect;
    // The question fades in and out over the panel's picture; it takes its answers once it is all there.
    const double asked = fading || content != P::expanded ? 0 : confirmationShown(t);
    if (asked > 0.001) {
        p.save();
        p.setClipPath(clip);
        if (m_panelCovered && !m_confirmBackdrop.isNull())
            p.drawPixmap(m_expanded->geometry().topLeft(), m_confirmBackdrop);
        p.setOpacity(asked);
        m_controls.clear();
        QList<NotchControl> none;
        NotchRowContext context{p, *m_model, m_confirming && asked >= 1 ? m_controls : none, m_pointer};
        context.hoverAmount = [this](const QRectF &rect, const QString &key) { return hoverAmount(rect, key); };
        context.pressed = m_pressed;
        NotchRows::paintShortStopConfirm(context, box, asked);
        p.restore();
    }
    syncQuestion();
}

void NotchRootView::syncQuestion()
{
    // The painted question's two buttons are its only controls, keep then discard.
    const bool asking = m_model && m_model->isConfirmingShortStop() && m_controls.size() == 2;
    if (!asking) {
        if (m_question->isVisible())
            m_question->hide();
        return;
    }
    const NotchStrings &strings = m_model->strings();
    m_question->setAccessibleName(strings.confirmTitle);
    m_question->setAccessibleDescription(strings.confirmText);
    m_keepButton->setText(strings.keepRecording);
    m_discardButton->setText(strings.discard);
    const QRect keep = m_controls.at(0).rect.toAlignedRect();
    const QRect discard = m_controls.at(1).rect.toAlignedRect();
    const QRect group = keep.united(discard);
    if (m_question->geometry() != group)
        m_question->setGeometry(group);
    const QRect keepInside = keep.translated(-group.topLeft());
    const QRect discardInside = discard.translated(-group.topLeft());
    if (m_keepButton->geometry() != keepInside)
        m_keepButton->setGeometry(keepInside);
    if (m_discardButton->geometry() != discardInside)
        m_discardButton->setGeometry(discardInside);
    if (!m_question->isVisible()) {
        m_question->show();
        m_question->raise();
    }
}

void NotchRootView::mousePressEvent(QMouseEvent *event)
{
    if (!m_model)
        return;
    const QPointF position = event->position();
    if (m_model->openMenu()) {
        // A tap anywhere outside the menu, the island included, closes it.
        if (!m_menu->geometry().contains(position.toPoint()))
            m_model->dismissMenu();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        for (const NotchControl &control : std::as_const(m_controls)) {
            if (control.rect.contains(position)) {
                // A button shows pressed while the pointer is down on it and acts when it comes up.
                m_pressed = control.name;
                m_pointer = position;
                update();
                return;
            }
        }
    }
    QWidget::mousePressEvent(event);
}

void NotchRootView::mouseReleaseEvent(QMouseEvent *event)
{
    const std::optional<QString> pressed = std::exchange(m_pressed, std::nullopt);
    if (!pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    update();
    // Released off the button (dragged away), nothing happens.
    for (const NotchControl &control : std::as_const(m_controls)) {
        if (control.name == *pressed && control.rect.contains(event->position())) {
            const auto action = control.action;
            if (action)
                action();
            return;
        }
    }
}

double NotchRootView::easedAmount(QHash<QString, std::shared_ptr<NotchTween>> &looks, const QString &key, double target,
                                  double duration)
{
    std::shared_ptr<NotchTween> &look = looks[key];
    if (!look) {
        // A control seen for the first time shows as it stands.
        look = std::make_shared<NotchTween>(NotchTween::Curve{duration, {}}, target);
        look->attach(notchMonotonicSeconds, m_model ? &m_model->scheduler() : nullptr, [this] { update(); });
    } else if (look->target() != target) {
        look->moveTo(target, !m_reduceMotion);
    }
    return m_reduceMotion ? target : look->value();
}

double NotchRootView::hoverAmount(const QRectF &rect, const QString &key)
{
    return easedAmount(m_hoverLooks, key, rect.contains(m_pointer) ? 1 : 0, 0.12);
}

double NotchRootView::turnAmount(const QString &key, bool isOpen)
{
    return easedAmount(m_chevronTurns, key, isOpen ? 1 : 0, 0.18);
}

void NotchRootView::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->position();
    update();
}

void NotchRootView::leaveEvent(QEvent *)
{
    m_pointer = QPointF(-1, -1);
    update();
}

void NotchRootView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_model) {
        m_model->handleEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool NotchRootView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (const NotchControl &control : std::as_const(m_controls)) {
            if (control.rect.contains(help->pos()) && !control.tooltip.isEmpty()) {
                QToolTip::showText(help->globalPos(), PlainText::forGuessedFormat(control.tooltip), this);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace murvane
