// The checkbox: state machine, click band, keys, focus and the painted box, dot and tick.
#include "MurvaneUI/Controls/Checkbox.h"

#include "MurvaneUI/Controls/UIFactory.h"
#include "MurvaneUI/Extensions/PathAdditions.h"

#include "MurvaneUI/Theme.h"
#include "MurvaneUI/Views/Animator.h"

#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvanePlatform/NotificationCenter/NotificationCenter.h"

#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace murvane {

namespace {

constexpr double checkboxBoxSide = 14;
constexpr double checkboxGap = 8;
constexpr double checkboxDotSide = 8;

// Part of a polyline from its start: `fraction` of its length.
QPainterPath checkboxPartialPath(const QList<QPointF> &points, double fraction)
{
    QPainterPath path;
    if (points.isEmpty() || fraction <= 0)
        return path;
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += QLineF(points[i - 1], points[i]).length();
    double left = total * std::min(1.0, fraction);
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size() && left > 0; ++i) {
        const QLineF segment(points[i - 1], points[i]);
        if (segment.length() <= left) {
            path.lineTo(points[i]);
            left -= segment.length();
        } else {
            path.lineTo(segment.pointAt(left / segment.length()));
            left = 0;
        }
    }
    return path;
}

// Draws a view as a template image: its shape (the alpha of what it paints) in one colour.
class TemplateTint final : public QGraphicsEffect
{
public:
    explicit TemplateTint(QObject *parent)
        : QGraphicsEffect(parent)
    {
    }

    void setColor(const QColor &color)
    {
        if (color != m_color) {
            m_color = color;
            update();
        }
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        QPixmap shape = sourcePixmap(Qt::DeviceCoordinates, &offset);
        if (shape.isNull())
            return;
        {
            QPainter tint(&shape);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(QRect(QPoint(0, 0), shape.size()), m_color);
        }
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawPixmap(offset, shape);
        painter->restore();
    }

private:
    QColor m_color;
};

} // namespace

std::optional<Checkbox::State> Checkbox::stateFromRaw(int raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return State(raw);
}

QString Checkbox::debugDescription(State state)
{
    switch (state) {
    case State::on:
        return QStringLiteral("on");
    case State::mixed:
        return QStringLiteral("mixed");
    case State::off:
        break;
    }
    return QStringLiteral("off");
}

Checkbox::Checkbox(QWidget *parent)
    : QWidget(parent), m_titleLabel(new InternalLabel(this))
{
    m_titleLabel->setFontStyleName(m_labelStyle.fontStyleName);
    m_titleLabel->setTextColorName(m_labelStyle.colorName);
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto proxy = Theme::Proxy<InternalLabel>::proxy(m_titleLabel);
    proxy->onThemeChange([this](InternalLabel &) {
        updateGeometry();
        layoutTitle();
        update();
    });
    updateFocusPolicy();
}

Checkbox::Checkbox(const QString &title, State state, QWidget *parent)
    : Checkbox(parent)
{
    setTitle(title);
    m_state = state;
    updateStateAppearance(false);
}

Checkbox::~Checkbox() = default;

void Checkbox::setState(State state)
{
    m_state = state;
    updateStateAppearance(false);
    if (stateChanged)
        stateChanged(state);
}

void Checkbox::setState(State state, bool animated)
{
    if (state == m_state)
        return;
    m_state = state;
    updateStateAppearance(animated);
    if (stateChanged)
        stateChanged(state);
}

void Checkbox::setTitle(const QString &title)
{
    if (title != m_title) {
        m_title = title;
        m_titleLabel->setStringValue(title);
        layoutTitle();
    }
    updateGeometry();
}

void Checkbox::setIndicatorColor(std::optional<QColor> color)
{
    m_indicatorColor = color;
    if (color)
        showColorIndicator();
    else if (m_colorIndicatorImageView)
        m_colorIndicatorImageView->hide();
    layoutTitle();
    updateGeometry();
    update();
}

void Checkbox::setBorderColor(std::optional<QColor> color)
{
    m_borderColor = color;
    m_outlineColorName = std::nullopt;
    update();
}

void Checkbox::setLabelStyle(const ControlStyle &style)
{
    m_labelStyle = style;
    m_titleLabel->setFontStyleName(style.fontStyleName);
    m_titleLabel->setTextColorName(style.colorName);
    updateGeometry();
    layoutTitle();
}

void Checkbox::updateFocusPolicy()
{
    setFocusPolicy(ControlFocus::policy(isEnabled(), m_allowsFocusedState, m_focusOnMouseDown));
}

void Checkbox::setAllowsFocusedState(bool allows)
{
    m_allowsFocusedState = allows;
    updateFocusPolicy();
}

void Checkbox::setFocusOnMouseDown(bool focus)
{
    m_focusOnMouseDown = focus;
    updateFocusPolicy();
}

AnyCancellable Checkbox::observe(bool initial, std::function<void(Checkbox &)> handler)
{
    return m_observers.add(this, initial, std::move(handler));
}

void Checkbox::prepareForReuse()
{
    stateChanged = nullptr;
    setState(State::off);
    setTitle(QString());
    setIndicatorColor(std::nullopt);
}

// Geometry ------------------------------------------------------------------------------------

QRectF Checkbox::boxRect() const
{
    return QRectF(0, (height() - checkboxBoxSide) / 2, checkboxBoxSide, checkboxBoxSide);
}

QRectF Checkbox::clickArea() const
{
    const QRectF box = boxRect();
    const double right = m_title.isEmpty() ? box.right() : m_titleLabel->geometry().right() + 1;
    return QRectF(box.left(), box.top(), std::max(box.width(), right - box.left()), box.height());
}

QSize Checkbox::sizeHint() const
{
    double width = checkboxBoxSide;
    if (!m_title.isEmpty())
        width += checkboxGap + m_titleLabel->sizeHint().width();
    if (m_indicatorColor)
        width += checkboxGap + checkboxDotSide;
    return QSize(int(std::ceil(width)), int(checkboxBoxSide));
}

void Checkbox::showColorIndicator()
{
    // The dot is a template circle, made on first use and tinted with the indicator colour.
    if (!m_colorIndicatorImageView) {
        m_colorIndicatorImageView = UIFactory::dot(std::nullopt, int(checkboxDotSide));
        m_colorIndicatorImageView->setParent(this);
        m_colorIndicatorImageView->setObjectName(QStringLiteral("colorIndicatorImageView"));
        m_colorIndicatorImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_colorIndicatorImageView->setGraphicsEffect(new TemplateTint(m_colorIndicatorImageView));
    }
    static_cast<TemplateTint *>(m_colorIndicatorImageView->graphicsEffect())->setColor(*m_indicatorColor);
    m_colorIndicatorImageView->show();
}

void Checkbox::layoutTitle()
{
    if (m_colorIndicatorImageView) {
        const QRectF box = boxRect();
        m_colorIndicatorImageView->move(int(std::lround(box.right() + checkboxGap)),
                                        int(std::lround((height() - checkboxDotSide) / 2)));
    }
    double left = checkboxBoxSide + checkboxGap;
    if (m_indicatorColor)
        left += checkboxDotSide + checkboxGap;
    const int labelHeight = m_titleLabel->sizeHint().height();
    const int available = std::max(0, width() - int(left));
    m_titleLabel->setGeometry(int(left), (height() - labelHeight) / 2,
                              std::min(available, m_titleLabel->sizeHint().width()), labelHeight);
    m_titleLabel->setVisible(!m_title.isEmpty());
}

void Checkbox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTitle();
}

QList<QPointF> Checkbox::tickPoints(State state)
{
    if (state == State::mixed)
        return {QPointF(4.28, 7), QPointF(6.23, 7), QPointF(9.72, 7)};
    return {QPointF(4.28, 6.77), QPointF(6.23, 9.04), QPointF(9.72, 4.81)};
}

// Input ---------------------------------------------------------------------------------------

void Checkbox::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    if (clickArea().contains(event->position())) {
        setHighlighted(true, true);
        if (m_focusOnMouseDown && m_allowsFocusedState && window()->isVisible() && !hasFocus())
            setFocus(Qt::MouseFocusReason);
    }
}

void Checkbox::mouseMoveEvent(QMouseEvent *event)
{
    if (!isEnabled() || !(event->buttons() & Qt::LeftButton))
        return;
    setHighlighted(clickArea().contains(event->position()), false);
}

void Checkbox::mouseReleaseEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    if (clickArea().contains(event->position()))
        toggle();
    setHighlighted(false, true);
}

void Checkbox::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        performClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Checkbox::performClick()
{
    toggle();
    flashHighlight();
}

void Checkbox::toggle()
{
    m_state = m_state == State::on ? State::off : State::on;
    updateStateAppearance(true);
    if (stateChanged)
        stateChanged(m_state);
    Q_EMIT actionTriggered();
    m_observers.notify(*this);
}

void Checkbox::focusInEvent(QFocusEvent *event)
{
    if (!isEnabled() || !m_allowsFocusedState) {
        clearFocus();
        return;
    }
    QWidget::focusInEvent(event);
    m_outlineColorName = ThemeColorName::fieldBorderFocus;
    update();
    Q_EMIT isFocusedChanged();
}

void Checkbox::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    m_outlineColorName = ThemeColorName::fieldBorder;
    update();
    QPointer<Checkbox> self(this);
    DispatchQueue::runOnMain(0, [self] {
        if (self)
            Q_EMIT self->isFocusedChanged();
    });
}

void Checkbox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        updateFocusPolicy();
        updateEnabledAppearance();
        // A focused checkbox that is disabled passes the focus on.
        if (!isEnabled() && hasFocus())
            focusNextChild();
    }
    QWidget::changeEvent(event);
}

// Appearance ----------------------------------------------------------------------------------

void Checkbox::animateBackground(double to, double duration, std::function<void()> then)
{
    const double from = m_backgroundAlpha;
    QPointer<Checkbox> self(this);
    m_backgroundAnimation = Animator::run({.duration = duration,
                                           .context = this,
                                           .step = [self, from, to](qreal progress) {
                                               if (!self)
                                                   return;
                                               self->m_backgroundAlpha = from + (to - from) * progress;
                                               self->update();
                                           },
                                           .completion = [then = std::move(then)](bool finished) {
                                               if (finished && then)
                                                   then();
                                           }, .reducible = true});
}

void Checkbox::setHighlighted(bool highlighted, bool animated)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    const double target = highlighted ? 0.35 : 0;
    if (animated) {
        animateBackground(target, highlighted ? 0.1 : 0.3);
    } else {
        m_backgroundAnimation.reset();
        m_backgroundAlpha = target;
        update();
    }
}

void Checkbox::flashHighlight()
{
    const State noted = m_state;
    QPointer<Checkbox> self(this);
    animateBackground(0.5, 0.1, [self, noted] {
        if (self && self->m_state == noted)
            self->animateBackground(0, 0.4);
    });
}

void Checkbox::updateStateAppearance(bool animated)
{
    if (!isEnabled())
        updateEnabledAppearance();
    const bool shows = m_state != State::off;
    const double opacity = shows ? 1 : 0;
    const double strokeEnd = shows ? 1 : 0;
    const double scale = shows ? 1.0 : 0.9;
    if (!animated) {
        m_tickOpacityAnimation.reset();
        m_strokeAnimation.reset();
        m_scaleAnimation.reset();
        m_tickOpacity = opacity;
        m_tickStrokeEnd = strokeEnd;
        m_tickScale = scale;
        m_tickShape = m_state;
        m_morph = 1;
        update();
        return;
    }
    const double oldOpacity = m_tickOpacity;
    const State oldShape = m_tickShape;
    const State newShape = m_state;
    QPointer<Checkbox> self(this);
    const auto animate = [this, self](double from, double to, double duration, QEasingCurve easing, double Checkbox::*member,
                                      std::function<void()> then) {
        return Animator::run({.duration = duration,
                              .easing = easing,
                              .context = this,
                              .step = [self, from, to, member](qreal progress) {
                                  if (!self)
                                      return;
                                  self.data()->*member = from + (to - from) * progress;
                                  self->update();
                              },
                              .completion = [then = std::move(then)](bool finished) {
                                  if (finished && then)
                                      then();
                              }, .reducible = true});
    };
    // The tick fades in with its new shape, or fades out in its old one.
    if (opacity > 0)
        m_tickShape = newShape;
    m_tickOpacityAnimation = animate(m_tickOpacity, opacity, shows ? 0.1 : 0.2, QEasingCurve::Linear, &Checkbox::m_tickOpacity,
                                     [self, newShape] {
                                         if (self)
                                             self->m_tickShape = newShape;
                                     });
    // Between on and mixed the tick morphs into the dash and back.
    if (oldOpacity > 0 && opacity > 0 && oldShape != newShape) {
        m_morphFrom = oldShape;
        m_morph = 0;
        m_strokeAnimation = animate(0, 1, 0.2, QEasingCurve::OutCubic, &Checkbox::m_morph, {});
        m_tickStrokeEnd = strokeEnd;
    } else {
        m_strokeAnimation = animate(m_tickStrokeEnd, strokeEnd, shows ? 0.2 : 0.5, shows ? QEasingCurve::OutCubic : QEasingCurve::InCubic,
                                    &Checkbox::m_tickStrokeEnd, {});
    }
    m_scaleAnimation = animate(m_tickScale, scale, shows ? 0.0 : 0.2, QEasingCurve::InCubic, &Checkbox::m_tickScale, {});
}

void Checkbox::updateEnabledAppearance()
{
    if (isEnabled()) {
        m_disabledFill = false;
        m_backgroundAlpha = 0;
        m_titleLabel->setTextColorName(m_labelStyle.colorName);
        m_contentAlpha = 1;
        m_tickAlpha = 1;
    } else {
        m_disabledFill = true;
        // The theme's disabled text colour, not the label's colour at 0.4: that is unreadable in dark.
        m_titleLabel->setTextColorName(ThemeColorName::disabledText);
        const bool checked = m_state != State::off;
        m_contentAlpha = checked ? 1 : 0;
        m_backgroundAlpha = checked ? 0 : 1;
        m_tickAlpha = 0.4;
    }
    update();
}

QColor Checkbox::outlineColor() const
{
    if (m_outlineColorName)
        return Theme::current().color(*m_outlineColorName).wrappedColor();
    return m_borderColor.value_or(Theme::current().color(ThemeColorName::fieldBorder).wrappedColor());
}

void Checkbox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    QPainterPath rounded;
    rounded.addRoundedRect(box, 5, 5);
    if (m_backgroundAlpha > 0) {
        QColor fill = Theme::current()
                              .color(m_disabledFill ? ThemeColorName::fieldBackgroundDisabled : ThemeColorName::fieldBorder)
                              .wrappedColor();
        fill.setAlphaF(fill.alphaF() * m_backgroundAlpha);
        painter.fillPath(rounded, fill);
    }
    if (m_contentAlpha > 0) {
        QColor outline = outlineColor();
        outline.setAlphaF(outline.alphaF() * m_contentAlpha);
        painter.fillPath(PathAdditions::insideBand(box, 5, 1), outline);
    }
    if (m_tickOpacity > 0 && m_tickStrokeEnd > 0) {
        QList<QPointF> points = tickPoints(m_tickShape);
        if (m_morph < 1) {
            const QList<QPointF> from = tickPoints(m_morphFrom);
            for (qsizetype i = 0; i < points.size(); ++i)
                points[i] = from[i] + (points[i] - from[i]) * m_morph;
        }
        painter.save();
        painter.translate(box.center());
        painter.scale(m_tickScale, m_tickScale);
        painter.translate(-checkboxBoxSide / 2, -checkboxBoxSide / 2);
        painter.setOpacity(m_tickOpacity * m_tickAlpha);
        QPen pen(Theme::current().color(ThemeColorName::text).wrappedColor(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(checkboxPartialPath(points, m_tickStrokeEnd));
        painter.restore();
    }
}

} // namespace murvane
