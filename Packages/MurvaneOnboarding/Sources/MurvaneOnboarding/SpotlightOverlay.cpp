// The spotlight overlay and its tooltip card.
#include "MurvaneOnboarding/SpotlightOverlay.h"

#include "MurvaneUI/Views/CardShadow.h"
#include "MurvaneUI/Views/Motion.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace murvane {

namespace {
// Draws one walkthrough step over a window and handles its clicks. A new step, new anchors or a
// window resize leads to relayout, which drops the card, looks up the step's control and builds a
// fresh card beside the hole or in the middle. showStep wraps that call: it notes what was drawn
// before, then decides between a glide, a fade and a plain swap. During a glide, m_glide blends
// the old hole and card towards the new ones, and drawnSpotlight feeds that blend to both the mask
// and the painting, so the picture and the clickable hole agree.
QLabel *spotlightLabel(const QString &text, double size, QFont::Weight weight, double opacity, QWidget *parent)
{
    // Plain text keeps markup characters in a title or body as literal characters.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(int(size));
    font.setWeight(weight);
    label->setFont(font);
    // QString::arg writes the number with a decimal point whatever the locale, as the style sheet
    // syntax needs.
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,%1); background: transparent;").arg(opacity));
    return label;
}

// The spotlight's rounded rectangle as a region of whole pixels.
QRegion spotlightHole(const QRectF &spotlight, double cornerRadius)
{
    // The curve is flattened to a polygon and its points rounded to whole pixels, since a widget
    // mask has no partial coverage. The painted hole keeps the exact curve.
    QPainterPath hole;
    hole.addRoundedRect(spotlight, cornerRadius, cornerRadius);
    return QRegion(hole.toFillPolygon().toPolygon(), Qt::WindingFill);
}

// Blends position and size separately; progress 0 gives `from` and 1 gives `to`. A left edge going
// from 100 to 300 stands at 150 when progress is 0.25.
QRectF between(const QRectF &from, const QRectF &to, double progress)
{
    const auto at = [progress](double a, double b) { return a + (b - a) * progress; };
    return QRectF(at(from.left(), to.left()), at(from.top(), to.top()), at(from.width(), to.width()),
                  at(from.height(), to.height()));
}

// The primary button's arrow: a text of its own after the button's word, 6 points apart, in a
// smaller monospaced face at half white, 16 points in from the button's trailing end.
class ArrowButton final : public QPushButton
{
public:
    static constexpr int padding = 16;
    static constexpr int arrowSpacing = 6;

    ArrowButton(const QString &text, QWidget *parent)
        : QPushButton(text, parent)
    {
        m_arrow = spotlightLabel(QStringLiteral("→"), 11, QFont::Medium, 0.5, this);
        // Replaces the face spotlightLabel chose but keeps its half-white colour.
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(11);
        font.setWeight(QFont::Medium);
        m_arrow->setFont(font);
        m_arrow->setObjectName(QStringLiteral("tooltipNextArrow"));
        // Without this the label would take the clicks that land on the arrow instead of the
        // button.
        m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Has to follow the font change: arrowRoom and resizeEvent both rely on the label's final
        // width.
        m_arrow->adjustSize();
    }
    // The room the arrow takes after the word, its spacing included.
    int arrowRoom() const { return arrowSpacing + m_arrow->width(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPushButton::resizeEvent(event);
        // Placed by hand, as no layout holds the arrow. In a button 90 wide with an arrow 7 wide,
        // it starts at 90 - 16 - 7 = 67.
        m_arrow->move(width() - padding - m_arrow->width(), (height() - m_arrow->height()) / 2);
    }

private:
    QLabel *m_arrow;
};

QPushButton *spotlightButton(const QString &text, bool primary, QWidget *parent)
{
    QString label = text;
    // A push button reads a single ampersand as a shortcut mark; doubled, it is drawn as one.
    label.replace(u'&', QStringLiteral("&&"));
    auto *button = primary ? new ArrowButton(label, parent) : new QPushButton(label, parent);
    // Both in the 13-point face: the word semibold on the primary button, medium on Skip.
    QFont font = button->font();
    font.setPixelSize(13);
    font.setWeight(primary ? QFont::DemiBold : QFont::Medium);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    if (!primary) {
        button->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255,255,255,0.7); font-weight: 500;"
                                             " background: transparent; border: none; }"));
        return button;
    }
    // A capsule: the style sheet draws no rounding larger than half the height, so the radius is
    // taken from the padded height.
    const QString primaryStyle
            = QStringLiteral("QPushButton { color: white; font-weight: 600; background: rgba(255,255,255,0.2);"
                             " border: none; padding: 8px %2px 8px %3px; border-radius: %1px; }");
    // The cast holds because this point is reached for the primary button alone. The right padding
    // reserves the arrow's place: an arrow 7 wide gives 16 + 6 + 7 = 29, so the word never runs
    // under it.
    const int trailing = ArrowButton::padding + static_cast<ArrowButton *>(button)->arrowRoom();
    // A first pass with radius 0 puts the padding in force, so that sizeHint measures the final
    // height. A height of 32 then gives radius 16 in the second pass.
    button->setStyleSheet(primaryStyle.arg(0).arg(trailing).arg(ArrowButton::padding));
    const int height = button->sizeHint().height();
    button->setFixedHeight(height);
    button->setStyleSheet(primaryStyle.arg(height / 2).arg(trailing).arg(ArrowButton::padding));
    return button;
}
} // namespace

// Builds the whole card once from its arguments; there are no setters, so a changed step needs a
// new card. stepIndex counts from 0.
TooltipCard::TooltipCard(const TextIconContent &content, qint64 stepIndex, qint64 totalSteps, bool isWelcome,
                         std::function<void()> onNext, std::function<void()> onSkip, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("tooltipCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The fixed width settles where the body wraps, and so how high the card must be.
    setFixedWidth(int(SpotlightOverlay::cardWidth));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    if (symbolImage && !content.sfSymbol.isEmpty()) {
        // The symbol at 20 points in white, drawn for the screen's pixels.
        const qreal ratio = devicePixelRatioF();
        // Rendered at device size, rounded up: a ratio of 1.25 asks for 25 pixels. Setting the
        // same ratio on the image brings it back to 20 points.
        QImage image = symbolImage(content.sfSymbol, int(std::ceil(20 * ratio)), Qt::white);
        if (!image.isNull()) {
            image.setDevicePixelRatio(ratio);
            auto *symbol = new QLabel(this);
            symbol->setObjectName(QStringLiteral("tooltipSymbol"));
            symbol->setPixmap(QPixmap::fromImage(image));
            symbol->setFixedSize(20, 20);
            symbol->setStyleSheet(QStringLiteral("background: transparent;"));
            header->addWidget(symbol, 0, Qt::AlignVCenter);
        }
    }
    auto *title = spotlightLabel(content.title, 15, QFont::DemiBold, 1.0, this);
    title->setObjectName(QStringLiteral("tooltipTitle"));
    header->addWidget(title, 1);
    layout->addLayout(header);
    auto *body = spotlightLabel(content.body, 13, QFont::Normal, 0.85, this);
    body->setObjectName(QStringLiteral("tooltipBody"));
    body->setWordWrap(true);
    layout->addWidget(body);
    auto *footer = new QHBoxLayout;
    // Shown counting from 1, so index 0 of 5 reads 1/5.
    auto *counter = spotlightLabel(QStringLiteral("%1/%2").arg(stepIndex + 1).arg(totalSteps), 11, QFont::Medium, 0.5, this);
    counter->setObjectName(QStringLiteral("tooltipCounter"));
    footer->addWidget(counter);
    footer->addStretch();
    auto *skip = spotlightButton(text(QStringLiteral("walkthrough.button.skip")), false, this);
    skip->setObjectName(QStringLiteral("tooltipSkip"));
    auto *next = spotlightButton(text(primaryButtonKey(stepIndex, totalSteps, isWelcome)), true, this);
    next->setObjectName(QStringLiteral("tooltipNext"));
    // Calling an empty std::function throws, so both callbacks are tested first.
    connect(skip, &QPushButton::clicked, this, [onSkip] { if (onSkip) onSkip(); });
    connect(next, &QPushButton::clicked, this, [onNext] { if (onNext) onNext(); });
    footer->addWidget(skip);
    footer->addWidget(next);
    layout->addLayout(footer);
    adjustSize();
}

// The welcome flag wins even over the last step. Otherwise, of 4 steps, index 2 gives next and
// index 3 gives done; a single step gives done at once.
QString TooltipCard::primaryButtonKey(qint64 stepIndex, qint64 totalSteps, bool isWelcome)
{
    if (isWelcome)
        return QStringLiteral("walkthrough.button.start");
    return stepIndex < totalSteps - 1 ? QStringLiteral("walkthrough.button.next") : QStringLiteral("walkthrough.button.done");
}

QString TooltipCard::text(const QString &key)
{
    // Built on the first call and shared afterwards. An unlisted key comes back unchanged, so a
    // missing text shows up as its key.
    static const QHash<QString, QString> english{{QStringLiteral("walkthrough.button.skip"), QStringLiteral("Skip")},
                                                 {QStringLiteral("walkthrough.button.start"), QStringLiteral("Start")},
                                                 {QStringLiteral("walkthrough.button.next"), QStringLiteral("Next")},
                                                 {QStringLiteral("walkthrough.button.done"), QStringLiteral("Done")}};
    return english.value(key, key);
}

void TooltipCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    // Two layers: black at alpha 191 of 255, then a faint white at alpha 6 that lifts it slightly.
    painter.fillPath(shape, QColor(0, 0, 0, int(255 * 0.75)));
    painter.fillPath(shape, QColor(255, 255, 255, int(255 * 0.3 * 0.08)));
}

// The window must not be null, since its rect is read at once. It becomes the parent and so owns
// the overlay. No card exists until the first relayout.
SpotlightOverlay::SpotlightOverlay(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("spotlightOverlay"));
    setGeometry(window->rect());
    window->installEventFilter(this);
    raise();
}

bool SpotlightOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        relayout();
    }
    // The resize is passed on, so the window still handles it itself.
    return QWidget::eventFilter(watched, event);
}

// Replaces the whole table and rebuilds the card. A control that has just come into view gets its
// hole here, without a fade.
void SpotlightOverlay::setAnchors(const QHash<QString, QRectF> &anchors)
{
    m_anchors = anchors;
    relayout();
}

// Anchor to anchor with both controls in view glides. A change of anchor without a glide fades the
// old card out and any new one in. The same anchor, or two steps without one, swaps the card in
// place.
void SpotlightOverlay::showStep(const Step &step)
{
    // Read before m_step changes, because it is computed from the current step. Taken mid-glide,
    // it gives the position drawn at that moment, so a new glide starts there without a jump.
    const std::optional<QRectF> before = drawnSpotlight();
    const bool hadCard = m_card != nullptr;
    const QRectF cardBefore = hadCard ? QRectF(m_card->geometry()) : QRectF();
    const bool moved = step.anchorId != m_step.anchorId;
    // The card shown so far is kept out of the re-layout: it either gives its place to the gliding
    // card or leaves as it came.
    TooltipCard *const previous = std::exchange(m_card, nullptr);
    m_step = step;
    // Deletes whatever m_card points to, which is why the old card was taken out of it first.
    relayout();
    const std::optional<QRectF> after = spotlight();
    // All of these are needed: a glide requires a start and an end for both the hole and the card.
    const bool glides = moved && before && after && hadCard && m_card;
    if (previous && moved && !glides)
        showCardLeaving(previous);
    else
        delete previous;
    if (glides) {
        m_glideSpotlight = *before;
        m_glideCard = cardBefore;
        // The guarded pointer turns null if the overlay is destroyed while the animation holds the
        // callback.
        QPointer<SpotlightOverlay> self(this);
        Motion::animate(this, "spotlightGlide", glideDuration, QEasingCurve::InOutQuad, [self](double v) {
            if (!self)
                return;
            self->m_glide = v;
            self->applyGlide();
        });
    } else if (m_card && (!hadCard || moved)) {
        showCardAppearing();
    }
}

void SpotlightOverlay::showCardLeaving(TooltipCard *card)
{
    // It shrinks to 95 % as it fades, under the card that comes, and takes no more clicks.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->lower();
    // m_step is already the new step here, so this asks whether the new step's control is out of
    // view.
    const bool masked = m_step.anchorId && !spotlight();
    if (masked)
        setMask(QRegion(card->geometry())); // the overlay lets clicks through: only the card shows
    QPointer<SpotlightOverlay> self(this);
    QPointer<TooltipCard> leaving(card);
    Motion::scaleFade(card, false, cardAppearScale, glideDuration);
    Motion::animate(card, "spotlightCardLeaving", glideDuration, QEasingCurve::Linear, [self, leaving](double v) {
        // Earlier ticks do nothing; the card is removed when progress reaches 1.
        if (v < 1 || !leaving)
            return;
        leaving->deleteLater();
        // Checked again at the end, since another step or new anchors may have arrived during the
        // fade. If a control is in view by then, its mask is left alone.
        if (self && self->m_step.anchorId && !self->spotlight())
            self->setMask(QRegion(0, 0, 1, 1) - QRegion(0, 0, 1, 1));
    });
}

// Needs a card. relayout has already shown it at full size, so it is hidden before the fade brings
// it in.
void SpotlightOverlay::showCardAppearing()
{
    m_card->hide();
    Motion::scaleFade(m_card, true, cardAppearScale, glideDuration);
}

// The end point is looked up afresh on each call, so a control that moves during a glide is still
// met. With a start at left 47, an end at 247 and m_glide 0.5, the hole is drawn at 147.
std::optional<QRectF> SpotlightOverlay::drawnSpotlight() const
{
    const std::optional<QRectF> s = spotlight();
    if (!s || m_glide >= 1)
        return s;
    return between(m_glideSpotlight, *s, m_glide);
}

// Null before the first step and while the step's control is out of view. Each relayout replaces
// the card, so the pointer should not be kept.
QWidget *SpotlightOverlay::card() const
{
    return m_card;
}

// Serves both relayout and the glide's ticks. It does nothing without a card or a hole, as when
// the control leaves the view mid-glide.
void SpotlightOverlay::applyGlide()
{
    const std::optional<QRectF> s = drawnSpotlight();
    if (!m_card || !s)
        return;
    m_card->setGeometry((m_glide >= 1 ? m_cardTarget : between(m_glideCard, m_cardTarget, m_glide)).toRect());
    // Clicks in the hole reach the highlighted control; its rounded corners are dimmed and take
    // clicks like the rest.
    setMask(QRegion(rect()) - spotlightHole(*s, spotlightCornerRadius));
    update();
}

std::optional<QRectF> SpotlightOverlay::spotlight() const
{
    if (!m_step.anchorId)
        return std::nullopt;
    const auto it = m_anchors.constFind(rawValue(*m_step.anchorId));
    if (it == m_anchors.constEnd())
        return std::nullopt;
    // The padding is added before the visibility test and counts in it. In an overlay 800 high, a
    // control with its top at 802 is padded to 799 and counts as visible; one at 805 does not.
    const QRectF s = it->adjusted(-spotlightPadding, -spotlightPadding, spotlightPadding, spotlightPadding);
    const bool visible = s.bottom() > 0 && s.top() < height() && s.right() > 0 && s.left() < width();
    return visible ? std::optional(s) : std::nullopt;
}

QRectF SpotlightOverlay::cardGeometry(const QRectF &s, const QSizeF &bounds, std::optional<TooltipPosition> position,
                                      double topInset, double cardHeight)
{
    const double w = bounds.width();
    const double h = bounds.height();
    // The card's top is kept at least 16 from the overlay's edge, even with a smaller inset.
    const double t = std::max(topInset, 16.0);
    // Below is chosen with 200 free under the hole, or when the space above is short too. At
    // height 800, a hole from 600 to 650 leaves 150 below and 600 above, so the card goes above.
    if (!position)
        position = (h - s.bottom() >= 200 || s.top() < 200) ? TooltipPosition::below : TooltipPosition::above;
    // Centred on the hole, then held 16 from the sides. At width 1000, a centre at 40 gives 16 and
    // a centre at 950 gives 704. Under 312 wide the right margin wins: 300 gives 4.
    const double centredLeft = std::min(w - cardWidth - 16, std::max(16.0, s.center().x() - cardWidth / 2));
    switch (*position) {
    case TooltipPosition::below:
        return QRectF(centredLeft, std::max(t, s.bottom() + 12), cardWidth, cardHeight);
    case TooltipPosition::above:
        // Measured up from the hole, so this case depends on the card's real height.
        return QRectF(centredLeft, s.top() - 12 - cardHeight, cardWidth, cardHeight);
    case TooltipPosition::trailing:
        // Beside the hole, the card's top sits 75 above the hole's centre whatever the card's
        // height: a centre at 400 gives 325.
        return QRectF(s.right() + 12, std::max(t, s.center().y() - 75), cardWidth, cardHeight);
    case TooltipPosition::leading:
        return QRectF(s.left() - 12 - cardWidth, std::max(t, s.center().y() - 75), cardWidth, cardHeight);
    }
    return {};
}

// Remembers just the latest anchor asked for: A then A asks once, while A, B, A asks three times.
void SpotlightOverlay::requestScroll(WalkthroughAnchorId anchor)
{
    if (m_scrollRequestedFor == anchor)
        return;
    // Stored before the call, so a callback that sets new anchors and comes back here through
    // relayout does not ask again.
    m_scrollRequestedFor = anchor;
    if (onScrollToAnchor)
        onScrollToAnchor(anchor);
}

void SpotlightOverlay::relayout()
{
    delete m_card;
    m_card = nullptr;
    clearMask();
    const auto s = spotlight();
    // An anchor missing from the table also ends here, but no scroll is requested for it.
    if (m_step.anchorId && !s) {
        // Nothing dimmed: the control is not on screen; ask once to scroll it into view.
        const bool tagged = m_anchors.contains(rawValue(*m_step.anchorId));
        setMask(QRegion(0, 0, 1, 1) - QRegion(0, 0, 1, 1));
        if (tagged)
            requestScroll(*m_step.anchorId);
        update();
        return;
    }
    const bool welcome = !m_step.anchorId && m_step.stepIndex == 0;
    // The lambdas look up onNext and onSkip at the time of the click, so the callbacks may be set
    // or replaced after the card is built.
    m_card = new TooltipCard(m_step.content, m_step.stepIndex, m_step.totalSteps, welcome, [this] { if (onNext) onNext(); },
                             [this] { if (onSkip) onSkip(); }, this);
    const double cardHeight = m_card->sizeHint().height();
    m_card->show();
    if (s) {
        // This is the resting place; applyGlide puts the card there, or on the way to it if a
        // glide is running.
        m_cardTarget = cardGeometry(*s, size(), m_step.tooltipPosition, tooltipTopInset, cardHeight);
        applyGlide();
    } else {
        // Without a hole there is nothing to glide to, so the state is put at rest.
        m_glide = 1;
        m_card->setGeometry(QRectF((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight).toRect());
    }
    update();
}

void SpotlightOverlay::paintEvent(QPaintEvent *)
{
    const auto s = drawnSpotlight();
    if (m_step.anchorId && !s)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    // With this rule, points inside both the rectangle and the rounded hole stay unfilled, which
    // cuts the hole out of the dimming.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    if (s)
        dim.addRoundedRect(*s, spotlightCornerRadius, spotlightCornerRadius);
    painter.fillPath(dim, QColor(0, 0, 0, int(255 * 0.55)));
    if (!s)
        return;
    // The ring, white at 0.95 and 2 wide on the outline, glowing twice: white at 0.7 blurred over
    // 10 points, then white at 0.4 over 20, both centred on it.
    QPainterPath outline;
    outline.addRoundedRect(*s, spotlightCornerRadius, spotlightCornerRadius);
    QPainterPathStroker stroker;
    // The stroke straddles the outline, 1 inside and 1 outside.
    stroker.setWidth(2);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    const QPainterPath ring = stroker.createStroke(outline);
    constexpr double ringOpacity = 0.95;
    // The wide, faint glow goes down first, at alpha 97, then the tighter one at 170. The sharp
    // ring is filled last so that neither covers it.
    for (const auto &[opacity, radius] : {std::pair{0.4, 20.0}, std::pair{0.7, 10.0}})
        CardShadow::paintBlurred(painter, ring, QColor(255, 255, 255, qRound(255 * opacity * ringOpacity)), radius, {});
    painter.fillPath(ring, QColor(255, 255, 255, qRound(255 * ringOpacity)));
}

} // namespace murvane
