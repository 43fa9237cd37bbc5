/*
 * Builds and paints the two bars of the setup, one for the next step and one for its completion.
 * Both take their content in the constructor and follow no later change of the model, so a new
 * count or step needs a new bar. The first bar reports its click through the callback it was
 * given, the second calls the model, which recomputes the presentation. The painting code looks
 * its colours up at each paint, so a repaint picks up a changed palette.
 */
#include "Murvane/Home/HomeSetupBars.h"

#include "Murvane/Home/HomeAnalytics.h"
#include "Murvane/Home/HomeLabels.h"
#include "Murvane/Home/HomeWelcomeChecklist.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/UIKit/ColorDot.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneUI/FontStore.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace murvane::Home {

namespace HomeSetupBarsFile {

const char *nextStepKey(HomeSetupStep step)
{
    switch (step) {
    case HomeSetupStep::permissions: return "home.setup.next.permissions";
    case HomeSetupStep::calendar: return "home.setup.next.calendar";
    case HomeSetupStep::firstRecording: return "home.setup.next.recording";
    case HomeSetupStep::integration: return "home.setup.next.integration";
    }
    // Reached just by a value outside the enumeration.
    return "";
}

void trackCompleteBar(const char *info, analytics::UserAction action)
{
    trackHomeNavigation({info, analytics::AppFeature::home_setup, action});
}

// Draws a full circle as the track and the progress arc over it. The fraction is fixed at
// construction.
class Ring : public QWidget
{
public:
    Ring(double fraction, QWidget *parent)
        : QWidget(parent)
        , m_fraction(fraction)
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(paletteColor(ColorToken::surfaceHover), 3));
        // Inset by half of the 3 wide pen, so the stroke stays inside the 22 by 22 widget instead
        // of being cut at its edges.
        painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        // The round caps turn the tiny arc of an empty ring into a visible dot.
        QPen arc(paletteColor(ColorToken::accent), 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        painter.setPen(arc);
        // Clockwise from the top.
        const int span = -int(std::lround(progressRingArc(m_fraction) * 360 * 16));
        // Qt counts angles in sixteenths of a degree from three o'clock, positive
        // counterclockwise: 90 * 16 is the top and a negative span runs clockwise. Two of four
        // steps give -2880, half the circle; none gives -6. The minimum with -1 keeps a span that
        // rounds to zero from drawing nothing.
        painter.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16, std::min(span, -1));
    }

private:
    double m_fraction;
};

// A button that is just text. QAbstractButton has no look of its own, so both the size and the
// painting are supplied here.
class DismissButton : public QAbstractButton
{
public:
    DismissButton(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setFont(appFont(11, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
    }
    // Leaves 6 free on the left and right of the text and 4 above and below, which also widens the
    // area that takes the click.
    QSize sizeHint() const override { return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(12, 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(paletteColor(ColorToken::textTertiary));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// One line of the bar's muted text, ended with an ellipsis where the bar has no more room (a
// plain label cut it mid-letter).
QLabel *tailLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new ElidingTokenLabel(text, ColorToken::textMuted, appFont(12, QFont::Normal), parent);
    label->setObjectName(QString::fromUtf8(name));
    return label;
}

// The rounded background shared by both bars. Its painter ends on return, so a caller may then
// open its own on the same widget.
void paintBar(QWidget *widget, const QColor &background, const QColor &stroke)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(background);
    // Half a pixel inwards puts the 1 wide stroke on whole pixels and inside the widget.
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace HomeSetupBarsFile

using namespace HomeSetupBarsFile;

// Limits the fraction at both ends: 0 becomes 0.001, 0.75 stays, 1.25 becomes 1.
double progressRingArc(double fraction)
{
    return std::max(std::min(fraction, 1.0), 0.001);
}

// The caller chooses `next`; the bar does not check it against the model, which is read here and
// so must not be null.
SetupBar::SetupBar(HomeSetupModel *model, HomeSetupStep next, std::function<void(HomeSetupStep)> onAction,
                   QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("homeSetupBar"));
    setFixedHeight(48);
    const int done = int(model->completed().size());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);
    // The division must be in floating point: 3 / 4.0 is 0.75, while whole numbers would give 0
    // for it.
    row->addWidget(new Ring(done / 4.0, this));
    row->addWidget(homeLabel(localized(QStringLiteral("home.setup.count")).arg(done).arg(4), 12, QFont::DemiBold,
                            ColorToken::text, this));
    // The small half-opaque circle between the count and the next step's text.
    auto *dot = new TokenDot(3, ColorToken::textTertiary, 0.5, this);
    dot->setObjectName(QStringLiteral("homeSetupDot"));
    row->addWidget(dot);
    // The stretch of 1 gives this text the spare width, and it is the part that shortens with an
    // ellipsis when the bar is narrow.
    row->addWidget(tailLabel(localized(QString::fromUtf8(nextStepKey(next))), "homeSetupNextText", this), 1);
    // The spacer of at least 8 between the text and the button, with the stack's spacing on both sides.
    row->addSpacing(8 + row->spacing());
    m_button = new AccentButton(localized(QString::fromUtf8(stepTexts(next).action)), this);
    m_button->setObjectName(QStringLiteral("homeSetupBarAction"));
    m_button->setFixedHeight(28);
    connect(m_button, &QAbstractButton::clicked, this, [onAction = std::move(onAction), next] {
        // Calling an empty std::function throws, so a bar made without a callback ignores the
        // click.
        if (onAction)
            onAction(next);
    });
    row->addWidget(m_button);
}

void SetupBar::paintEvent(QPaintEvent *)
{
    paintBar(this, paletteColor(ColorToken::surface), paletteColor(ColorToken::border));
}

SetupCompleteBar::SetupCompleteBar(HomeSetupModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("homeSetupCompleteBar"));
    setFixedHeight(48);
    auto *row = new QHBoxLayout(this);
    // The badge is painted and not part of the layout, so the left margin keeps its place: 14 to
    // the edge, 20 for the badge and 12 for the gap, 46 in all.
    row->setContentsMargins(14 + 20 + 12, 0, 14, 0);
    row->setSpacing(12);
    row->addWidget(homeLabel(localized(QStringLiteral("home.setup.complete.title")), 12, QFont::DemiBold, ColorToken::text, this));
    row->addWidget(tailLabel(localized(QStringLiteral("home.setup.complete.subtitle")), "homeSetupCompleteSubtitle", this),
                   1);
    // The spacer of at least 8 between the text and the button, with the stack's spacing on both sides.
    row->addSpacing(8 + row->spacing());
    m_dismiss = new DismissButton(localized(QStringLiteral("home.setup.complete.dismiss")), this);
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] {
        trackCompleteBar("Dismiss Home Setup Complete", analytics::UserAction::dismiss);
        // The model may be gone before the bar; the click is recorded even then.
        if (m_model)
            m_model->dismissCompletion();
    });
    row->addWidget(m_dismiss);
}

void SetupCompleteBar::paintEvent(QPaintEvent *)
{
    // Painted before the painter below opens, since a widget takes one active painter at a time.
    paintBar(this, paletteColor(ColorToken::success, 0.06), paletteColor(ColorToken::success, 0.3));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred in the height of 48, the badge reaches from 14 to 34 both across and down.
    const QRectF badge(14, (height() - 20) / 2.0, 20, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paletteColor(ColorToken::success));
    painter.drawRoundedRect(badge, 6, 6);
    QPainterPath tick;
    // With that badge the tick runs from (20, 24) down to (22.8, 26.8) and up to (28.5, 20.8).
    tick.moveTo(badge.left() + 6, badge.center().y());
    tick.lineTo(badge.left() + 8.8, badge.center().y() + 2.8);
    tick.lineTo(badge.right() - 5.5, badge.center().y() - 3.2);
    painter.setPen(QPen(paletteColor(ColorToken::textInverse), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With a brush set, drawPath would also fill the triangle between the three points.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

// Recorded on showing and not in the constructor, so a bar that is built but not displayed leaves
// no event. Showing it again records another.
void SetupCompleteBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    trackCompleteBar("Show Home Setup Complete", analytics::UserAction::open);
}

} // namespace murvane::Home
