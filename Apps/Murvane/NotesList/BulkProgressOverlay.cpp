/*
 * Shows a running bulk operation as a card or, minimised, as a small pill, and slides the two in
 * and out at the bottom edge. The buttons change nothing here themselves: they call the
 * controller, whose signals lead back to sync(), and sync() derives texts, colours and visibility
 * afresh from the controller's state. When the form to show differs from the one shown,
 * letFormGo() leaves a fading picture of the old one and slideIn() brings in the new one. The
 * overlay outlives the run until that picture is gone.
 */
#include "Murvane/NotesList/BulkProgressOverlay.h"

#include "Murvane/Localization/NotesListTexts.h"
#include "Murvane/NotesList/BulkOperationController.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/Controls/SpinningIndicator.h"
#include "MurvaneUI/Controls/UIFactory.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace murvane::NotesList {

namespace bulk_progress_overlay {

// The alpha is cut to a whole number out of 255: 0.95 becomes 242. Plain text format keeps markup
// in a text from being interpreted.
QLabel *whiteLabel(int pixelSize, QFont::Weight weight, double alpha, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(int(alpha * 255)));
    return label;
}

QPushButton *roundButton(const QString &symbol, double symbolAlpha, double backgroundAlpha, const QString &tooltip,
                         QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFixedSize(22, 22);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("symbol", symbol);
    const qreal scale = parent ? parent->devicePixelRatioF() : 1.0;
    // Drawn at the screen's pixel density: at a ratio of 2 the image is 20 pixels wide, and the
    // ratio set on the pixmap makes it cover 10 points, sharp rather than enlarged. The ratio is
    // the parent's at the time of the call.
    QPixmap pixmap = QPixmap::fromImage(
            Symbols::image(symbol, qRound(10 * scale), QColor(255, 255, 255, int(symbolAlpha * 255))));
    pixmap.setDevicePixelRatio(scale);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(10, 10));
    button->setStyleSheet(
            QStringLiteral("QPushButton { border: none; border-radius: 11px; background: rgba(255,255,255,%1); }")
                    .arg(int(backgroundAlpha * 255)));
    return button;
}

// The small spinner in white, turning while it shows.
SpinningIndicator *whiteSpinner(QWidget *parent)
{
    SpinningIndicator *spinner = UIFactory::spinner();
    spinner->setParent(parent);
    spinner->setObjectName(QStringLiteral("bulkProgressSpinner"));
    spinner->setTint(Qt::white);
    spinner->startAnimation();
    return spinner;
}

// The form's shadow, drawn with the form as transparent as the form is on its way in.
class FadingShadow final : public QGraphicsDropShadowEffect
{
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;
    void setOpacity(double opacity)
    {
        m_opacity = std::clamp(opacity, 0.0, 1.0);
        update();
    }

protected:
    // The base class paints the widget together with its shadow, so lowering the painter's opacity
    // fades both. The opacity is multiplied into the one already set and put back afterwards, as
    // the painter goes on to draw other things.
    void draw(QPainter *painter) override
    {
        const double was = painter->opacity();
        painter->setOpacity(was * m_opacity);
        QGraphicsDropShadowEffect::draw(painter);
        painter->setOpacity(was);
    }

private:
    double m_opacity = 1;
};

// A picture of the form that went, sliding down to the overlay's bottom edge as it fades out.
class LeavingForm final : public QWidget
{
public:
    LeavingForm(QPixmap picture, QWidget *parent) : QWidget(parent), m_picture(std::move(picture))
    {
        setObjectName(QStringLiteral("bulkFormLeaving"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setProgress(double progress, int distance)
    {
        m_progress = progress;
        m_distance = distance;
        update();
    }

protected:
    // Halfway, with a distance of 80, the picture is 40 lower and half transparent. The widget
    // ends at the overlay's bottom edge, which cuts off what slides past it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(1 - m_progress);
        painter.drawPixmap(QPointF(0, m_distance * m_progress), m_picture);
    }

private:
    QPixmap m_picture;
    double m_progress = 0;
    int m_distance = 0;
};

// The blur radius is twice the radius given: 16 for the card becomes 32. The effect becomes the
// widget's graphics effect, where slideIn() looks for it; with another effect in its place the
// form would still slide but not fade.
void dropShadow(QWidget *widget, double alpha, double radius, double offsetY)
{
    auto *shadow = new FadingShadow(widget);
    shadow->setColor(QColor(0, 0, 0, int(alpha * 255)));
    shadow->setBlurRadius(radius * 2);
    shadow->setOffset(0, offsetY);
    widget->setGraphicsEffect(shadow);
}

} // namespace bulk_progress_overlay

using namespace bulk_progress_overlay;

BulkProgressOverlay::BulkProgressOverlay(BulkOperationController *bulk, QWidget *parent)
    : QWidget(parent)
    , m_bulk(bulk)
{
    setObjectName(QStringLiteral("bulkProgressOverlay"));
    auto *layout = new QVBoxLayout(this);
    // Room for the shadow below and beside the card.
    layout->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("bulkProgressCard"));
    m_card->setFixedWidth(240);
    m_card->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(whiteSpinner(m_card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = whiteLabel(12, QFont::DemiBold, 1.0, m_card);
    // The count a little brighter than a faint white: readable on the accent in both looks.
    m_count = whiteLabel(10, QFont::Normal, 0.95, m_card);
    m_count->setObjectName(QStringLiteral("countLabel"));
    texts->addWidget(m_title);
    texts->addWidget(m_count);
    row->addLayout(texts);
    row->addStretch(1);
    m_hide = roundButton(QStringLiteral("chevron.down"), 0.85, 0.12, text(QStringLiteral("app.action.hide")), m_card);
    m_hide->setObjectName(QStringLiteral("hideButton"));
    m_cancel = roundButton(QStringLiteral("xmark"), 1.0, 0.18, text(QStringLiteral("app.action.cancel")), m_card);
    m_cancel->setObjectName(QStringLiteral("bulkProgressCancel"));
    row->addWidget(m_hide);
    row->addWidget(m_cancel);
    dropShadow(m_card, 0.30, 16, 6);
    // Card and pill share the layout. sync() shows at most one of them, and a hidden widget takes
    // no room, so either sits in the bottom right corner.
    layout->addWidget(m_card, 0, Qt::AlignRight | Qt::AlignBottom);

    // Minimised: title and count in one button that opens the card again.
    m_pill = new QPushButton(this);
    m_pill->setObjectName(QStringLiteral("bulkProgressPill"));
    m_pill->setCursor(Qt::PointingHandCursor);
    auto *pillRow = new QHBoxLayout(m_pill);
    pillRow->setContentsMargins(12, 7, 12, 7);
    pillRow->setSpacing(8);
    SpinningIndicator *pillSpinner = whiteSpinner(m_pill);
    // The spinner and the labels lie on top of the button; without this they could take the clicks
    // meant for it.
    pillSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    pillRow->addWidget(pillSpinner);
    m_pillTitle = whiteLabel(11, QFont::DemiBold, 1.0, m_pill);
    m_pillCount = whiteLabel(10, QFont::Normal, 0.95, m_pill);
    m_pillCount->setObjectName(QStringLiteral("pillCountLabel"));
    for (QLabel *label : {m_pillTitle, m_pillCount}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        pillRow->addWidget(label);
    }
    dropShadow(m_pill, 0.25, 10, 4);
    layout->addWidget(m_pill, 0, Qt::AlignRight | Qt::AlignBottom);

    connect(m_hide, &QPushButton::clicked, this, [this] {
        if (m_bulk)
            m_bulk->setMinimized(true);
    });
    // Cancelling only sets the controller's flag, so the card stays up until the item in flight is
    // over and the run ends.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_bulk)
            m_bulk->cancel();
    });
    connect(m_pill, &QPushButton::clicked, this, [this] {
        if (m_bulk)
            m_bulk->setMinimized(false);
    });
    if (bulk) {
        // One loop can connect them all because the signals share one signature and so one pointer
        // type.
        for (auto signal : {&BulkOperationController::isInProgressChanged, &BulkOperationController::isMinimizedChanged,
                            &BulkOperationController::currentChanged, &BulkOperationController::totalChanged,
                            &BulkOperationController::actionChanged})
            connect(bulk, signal, this, &BulkProgressOverlay::sync);
    }
    // The card and pill are in the look's accent: again at a change of look during a run.
    onThemeChange(this, [this] { sync(); });
    sync();
}

// Can be called at any time and as often as needed: the slides start only when the form changes,
// so a new count during a slide does not begin it again.
void BulkProgressOverlay::sync()
{
    const bool running = m_bulk && m_bulk->isInProgress();
    QWidget *form = !running ? nullptr : m_bulk->isMinimized() ? static_cast<QWidget *>(m_pill) : m_card;
    // The form that goes slides down to the bottom edge fading out, drawn as it was, while the
    // other one comes in; the overlay stays for it and takes no clicks meanwhile.
    if (form != m_shownForm && m_shownForm && isVisible() && !Motion::isReduced())
        letFormGo(m_shownForm);
    setAttribute(Qt::WA_TransparentForMouseEvents, !running);
    setVisible(running || m_leaving);
    if (!m_bulk)
        return;
    const QString title = text(m_bulk->action() == BulkOperationController::Action::remove
                                       ? QStringLiteral("recording.bulk.deleting")
                                       : QStringLiteral("recording.bulk.moving"));
    // Reads 0/12 at the start of a run over 12 ids and moves on when the starter counts an item.
    const QString count = QString::number(m_bulk->current()) + u'/' + QString::number(m_bulk->total());
    m_title->setText(title);
    m_count->setText(count);
    m_pillTitle->setText(title);
    m_pillCount->setText(count);
    // A button does not size itself by the row inside it.
    m_pill->setFixedSize(m_pill->layout()->sizeHint());
    const QString accent = PaletteResolver::resolve(ColorToken::accent, Theme::isDark()).name();
    m_card->setStyleSheet(QStringLiteral("#bulkProgressCard { background: %1; border-radius: 12px; }").arg(accent));
    // The corner radius comes from the height fixed above, so the size has to be set first: a pill
    // 28 high gets 14, which rounds its ends fully.
    m_pill->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: %2px; }")
                    .arg(accent)
                    .arg(m_pill->height() / 2));
    m_card->setVisible(form == m_card);
    m_pill->setVisible(form == m_pill);
    if (form != m_shownForm) {
        // Recorded before the slide starts, so the next sync() with the same form leaves it alone.
        m_shownForm = form;
        if (form)
            slideIn(form);
    }
    if (running)
        raise();
}

void BulkProgressOverlay::slideIn(QWidget *form)
{
    // Transparent before the first step of the animation, or the form could flash at its final
    // place. With reduced motion the shadow is left as it is.
    if (auto *shadow = dynamic_cast<FadingShadow *>(form->graphicsEffect()); shadow && !Motion::isReduced())
        shadow->setOpacity(0);
    QPointer<QWidget> target(form);
    QPointer<BulkProgressOverlay> self(this);
    Motion::animate(this, "bulkFormSlide", slideDuration, QEasingCurve::InOutQuad, [self, target](double t) {
        if (!self || !target)
            return;
        // Where the layout puts the form, then as far below it as the bottom edge is, less the
        // way already come.
        self->layout()->invalidate();
        // Puts the form back at its layout position at each step, so the offset is taken from
        // there and does not add up, and a change of size during the slide is followed. In an
        // overlay 120 high with the form's place at 40, the distance is 80: the form is at 120 for
        // t = 0, at 80 for 0.5 and at 40 for 1.
        self->layout()->activate();
        const QPoint place = target->pos();
        const int distance = self->height() - place.y();
        target->move(place.x(), place.y() + int(std::lround((1 - t) * distance)));
        // Fading in as it comes.
        if (auto *shadow = dynamic_cast<FadingShadow *>(target->graphicsEffect()))
            shadow->setOpacity(t);
    });
}

void BulkProgressOverlay::letFormGo(QWidget *form)
{
    // Widened by the margin to take in the shadow, then cut to the overlay, outside which there is
    // nothing to grab.
    const QRect area = form->geometry().adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin) & rect();
    // An earlier picture still on its way goes first, or it would be grabbed into the new one.
    delete m_leaving.data();
    auto *leaving = new LeavingForm(grab(area), this);
    // Reaches from the top of the grabbed area down to the overlay's bottom, leaving the picture
    // room to slide in.
    leaving->setGeometry(QRect(area.topLeft(), QSize(area.width(), height() - area.top())));
    leaving->show();
    leaving->raise();
    // Set before sync() decides on visibility; this keeps the overlay up after the run has ended.
    m_leaving = leaving;
    // Moved by this much, the form's top edge meets the overlay's bottom: a form at 40 in a height
    // of 120 travels 80.
    const int distance = height() - form->y();
    QPointer<LeavingForm> guard(leaving);
    QPointer<BulkProgressOverlay> self(this);
    Motion::animate(leaving, "bulkFormLeave", slideDuration, QEasingCurve::InOutQuad, [guard, self, distance](double t) {
        if (!guard)
            return;
        guard->setProgress(t, distance);
        if (t < 1)
            return;
        guard->hide();
        // Deleted from the event loop and not here, since this callback belongs to an animation
        // started on the picture itself.
        guard->deleteLater();
        // Cleared at once, as the deferred deletion would leave the pointer set for a while and a
        // sync() in between would keep the overlay visible. A run started during the slide keeps
        // the overlay up through the test below.
        if (self && self->m_leaving == guard)
            self->m_leaving = nullptr;
        // The run is over and nothing else is on its way: the overlay goes too.
        if (self && !(self->m_bulk && self->m_bulk->isInProgress()))
            self->hide();
    });
}

} // namespace murvane::NotesList
