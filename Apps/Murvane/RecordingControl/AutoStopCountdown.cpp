// The auto-stop countdown card.
#include "Murvane/RecordingControl/AutoStopCountdown.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace murvane::Copilot {

namespace {

// Draws a floating card that counts down to one of two callbacks: the stop action when the time
// runs out, or the cancel action from the button or Escape. Showing the card starts the countdown;
// the pointer pauses it on entering and resumes it on leaving. A single-shot timer decides the
// end, while a second timer refreshes the bar. The bar and the pause measure against m_deadline, a
// point on m_clock, and m_remaining carries the time left over a pause. m_isFinished is set before
// either callback runs and blocks a second one.
constexpr int countdownCardWidth = 360;
constexpr int countdownBarHeight = 3;

class CountdownCancelButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    // Replaces the style's whole painting, so the states have to be drawn here: focus and pressing
    // share one look, a text-coloured layer of 8% over the base.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, paletteColor(ColorToken::surfaceHover));
        if (hasFocus() || isDown())
            painter.fillPath(shape, paletteColor(ColorToken::text, 0.08));
        painter.setPen(paletteColor(ColorToken::text));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

AutoStopCountdown::AutoStopCountdown(std::optional<QString> meetingTitle, double duration,
                                     std::function<void()> onStop, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent)
    , m_meetingTitle(std::move(meetingTitle))
    , m_duration(duration)
    , m_onStop(std::move(onStop))
    , m_onCancel(std::move(onCancel))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setFixedWidth(countdownCardWidth);
    setFocusPolicy(Qt::StrongFocus);
    m_clock.start();
    m_stopTimer.setSingleShot(true);
    connect(&m_stopTimer, &QTimer::timeout, this, [this] { fireStop(); });
    m_tickTimer.setInterval(200);
    connect(&m_tickTimer, &QTimer::timeout, this, [this] { updateProgress(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, countdownBarHeight);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    // The left margin of 46 keeps free the 22-pixel icon that paintEvent draws itself at x = 12; a
    // change there has to be made here and in applyColours too.
    row->setContentsMargins(12 + 22 + 12, 12, 12, 12);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(appFont(13, QFont::DemiBold));
    m_title->setMinimumWidth(1);
    // With the Ignored policy a long text cannot push the cancel button out of the fixed width.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The meeting's title is the calendar's text: plain, on one line, cut with an ellipsis.
    m_subtitle = new QLabel(this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(appFont(11, QFont::Normal));
    m_subtitle->setMinimumWidth(1);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_cancel = new CountdownCancelButton(localized(QStringLiteral("app.action.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("autoStopCancel"));
    m_cancel->setFont(appFont(12, QFont::Medium));
    m_cancel->setFixedHeight(28);
    // Measured after setFont, since the metrics depend on it; the 24 leave 12 pixels on either
    // side of the text.
    m_cancel->setFixedWidth(m_cancel->fontMetrics().horizontalAdvance(m_cancel->text()) + 24);
    m_cancel->setCursor(Qt::PointingHandCursor);
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelCountdown(); });
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // Comes after the button has its width, because the labels are cut to the space that width
    // leaves.
    applyColours();
    m_paletteObserver = NotificationCenter::defaultCenter().addObserver(PaletteStore::paletteDidChange, nullptr, this,
                                                                        [this](const Notification &) {
                                                                            applyColours();
                                                                            update();
                                                                        });
}

AutoStopCountdown::~AutoStopCountdown() = default;

void AutoStopCountdown::applyColours()
{
    const auto colourLabel = [](QLabel *label, ColorToken token) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, paletteColor(token));
        label->setPalette(palette);
    };
    colourLabel(m_title, ColorToken::text);
    colourLabel(m_subtitle, ColorToken::textTertiary);
    const QString subtitle = m_meetingTitle && !m_meetingTitle->isEmpty()
            ? *m_meetingTitle
            : localized(QStringLiteral("recording.auto_stop.subtitle.generic"));
    const QString oneLine = QString(subtitle).replace(u'\n', u' ');
    // Width left for the labels: 360 - 46 - 12 - 12 = 290 less the button, so a button of 70
    // leaves 220. The floor of 40 holds for a button with a very long caption.
    const int available = std::max(40, countdownCardWidth - (12 + 22 + 12) - 12 - 12 - m_cancel->width());
    m_title->setText(m_title->fontMetrics().elidedText(localized(QStringLiteral("recording.auto_stop.title")),
                                                       Qt::ElideRight, available));
    m_subtitle->setText(m_subtitle->fontMetrics().elidedText(oneLine, Qt::ElideRight, available));
    m_subtitle->setToolTip(oneLine);
}

void AutoStopCountdown::startCountdown()
{
    if (m_isFinished)
        return;
    invalidateTimers();
    // m_remaining is empty until a pause has stored it, so the first start counts the full
    // m_duration.
    const double left = m_remaining.value_or(m_duration);
    // Written as a negation so that NaN, like zero and negative values, stops at once instead of
    // reaching llround.
    if (!(left > 0)) {
        fireStop();
        return;
    }
    m_deadline = m_clock.elapsed() + qint64(std::llround(left * 1000));
    m_stopTimer.start(int(std::llround(left * 1000)));
    m_tickTimer.start();
}

// Falls below zero once the deadline has passed; both callers clamp the result or what they derive
// from it.
double AutoStopCountdown::secondsToDeadline() const
{
    return m_deadline ? double(*m_deadline - m_clock.elapsed()) / 1000.0 : 0.0;
}

void AutoStopCountdown::pauseCountdown()
{
    if (!m_deadline)
        return;
    // With a duration of 10 s and 4 s gone this keeps 6; the next start sets the deadline 6000 ms
    // ahead, and the bar goes on from 0.4. A stored 0 makes that start fire the stop at once.
    m_remaining = std::max(0.0, secondsToDeadline());
    invalidateTimers();
}

void AutoStopCountdown::handleHover(bool hovered)
{
    m_isHovered = hovered;
    if (hovered)
        pauseCountdown();
    else
        startCountdown();
}

void AutoStopCountdown::invalidateTimers()
{
    m_stopTimer.stop();
    m_tickTimer.stop();
}

void AutoStopCountdown::fireStop()
{
    if (m_isFinished)
        return;
    // Set before the callback, so that hiding, hovering or cancelling from inside it cannot start
    // the timers or run the other action.
    m_isFinished = true;
    invalidateTimers();
    m_progress = 1;
    update();
    if (m_onStop)
        m_onStop();
}

void AutoStopCountdown::cancelCountdown()
{
    if (m_isFinished)
        return;
    m_isFinished = true;
    invalidateTimers();
    if (m_onCancel)
        m_onCancel();
}

void AutoStopCountdown::updateProgress()
{
    if (!m_deadline) {
        m_tickTimer.stop();
        return;
    }
    // The whole duration divides also after a pause: the bar goes on from where it stood.
    const double share = m_duration > 0 ? 1.0 - secondsToDeadline() / m_duration : 1.0;
    // With 7.5 s of 10 left the share is 0.25. A tick later than the deadline would give more than
    // 1, hence the clamp.
    m_progress = std::clamp(share, 0.0, 1.0);
    update();
}

void AutoStopCountdown::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so the 1-pixel border lies wholly inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    painter.fillPath(shape, paletteColor(ColorToken::bg, 0.85));
    painter.save();
    // The clip cuts the bar to the rounded lower corners; it is undone before the border is drawn,
    // or the outer half of that line would be lost.
    painter.setClipPath(shape);
    const QRectF bar(0, height() - countdownBarHeight, width(), countdownBarHeight);
    painter.fillRect(bar, paletteColor(ColorToken::border));
    painter.fillRect(QRectF(bar.left(), bar.top(), bar.width() * m_progress, bar.height()),
                     paletteColor(ColorToken::danger));
    painter.restore();
    painter.setPen(QPen(paletteColor(ColorToken::border), 1));
    painter.drawPath(shape);
    // Centres the icon in the height above the bar: a card 62 high gives (62 - 3 - 22) / 2 = 18.5.
    const double iconTop = (height() - countdownBarHeight - 22) / 2.0;
    // A filled stop circle: the square cut out of the disc.
    QPainterPath stopIcon;
    stopIcon.addEllipse(QRectF(12, iconTop, 22, 22));
    QPainterPath square;
    square.addRoundedRect(QRectF(12 + 7, iconTop + 7, 8, 8), 1.5, 1.5);
    painter.fillPath(stopIcon.subtracted(square), paletteColor(ColorToken::danger));
}

void AutoStopCountdown::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startCountdown();
}

// m_isFinished stays as it was, so showing an unfinished card again starts the countdown again.
void AutoStopCountdown::hideEvent(QHideEvent *event)
{
    // Gone from the screen: the timers stop and neither action runs.
    invalidateTimers();
    QWidget::hideEvent(event);
}

void AutoStopCountdown::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    handleHover(true);
}

void AutoStopCountdown::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    handleHover(false);
}

void AutoStopCountdown::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelCountdown();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AutoStopCountdown::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // paintEvent looks its colours up afresh, so a repaint is enough; the label colours come from
    // applyColours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
}

} // namespace murvane::Copilot
