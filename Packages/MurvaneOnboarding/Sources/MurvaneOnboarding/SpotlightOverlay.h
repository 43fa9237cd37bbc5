// One walkthrough step over the main window: the window dimmed except a rounded hole around the
// explained control, a glowing ring round the hole and the tooltip card beside it; a step without a
// control shows the card centred over the dimmed window.
#pragma once

#include "MurvaneOnboarding/Walkthrough.h"

#include <QColor>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane {

// The step's card: symbol and title, body, step counter, Skip and the primary button.
class TooltipCard : public QFrame
{
    Q_OBJECT
public:
    TooltipCard(const TextIconContent &content, qint64 stepIndex, qint64 totalSteps, bool isWelcome,
                std::function<void()> onNext, std::function<void()> onSkip, QWidget *parent = nullptr);

    // "walkthrough.button.start" on a welcome card, else next until the last step, then done.
    static QString primaryButtonKey(qint64 stepIndex, qint64 totalSteps, bool isWelcome);
    // The walkthrough's texts: our table, else the key.
    static QString text(const QString &key);
    // How the application draws a system symbol ("sparkles") in a colour, `side` pixels square; the
    // card's header shows the step's symbol with it. Without it the header has no symbol.
    static inline std::function<QImage(const QString &symbol, int side, const QColor &color)> symbolImage;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class SpotlightOverlay : public QWidget
{
    Q_OBJECT
public:
    struct Step
    {
        std::optional<WalkthroughAnchorId> anchorId;
        std::optional<TooltipPosition> tooltipPosition;
        TextIconContent content;
        qint64 stepIndex = 0;
        qint64 totalSteps = 1;
    };
    static constexpr double cardWidth = 280;
    // Moving to another control, hole, ring and card glide there (ease in and out); a card that
    // comes grows from 95 % as it fades in, and one that goes shrinks back as it fades out, over the
    // same time.
    static constexpr double glideDuration = 0.3;
    static constexpr double cardAppearScale = 0.95;

    // Covers `window` and follows its size.
    explicit SpotlightOverlay(QWidget *window);

    // Bounds of the tagged controls in the overlay's coordinates, by the anchor's raw value.
    void setAnchors(const QHash<QString, QRectF> &anchors);
    void showStep(const Step &step);

    std::function<void()> onNext;
    std::function<void()> onSkip;
    std::function<void(WalkthroughAnchorId)> onScrollToAnchor;
    double spotlightPadding = 3;
    double spotlightCornerRadius = 12;
    double tooltipTopInset = 56;

    // The spotlight of the current step, when its control is on screen.
    std::optional<QRectF> spotlight() const;
    // The spotlight as drawn now: on its way from the last control's while it glides.
    std::optional<QRectF> drawnSpotlight() const;
    QWidget *card() const;
    // Where the card of height `cardHeight` goes beside spotlight `s` in a `bounds`-sized overlay.
    static QRectF cardGeometry(const QRectF &s, const QSizeF &bounds, std::optional<TooltipPosition> position,
                               double topInset, double cardHeight);
    void requestScroll(WalkthroughAnchorId anchor);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    // Places the card and the hole where the glide stands now.
    void applyGlide();
    void showCardAppearing();
    // The card of the last step leaving: it shrinks back to 95 % as it fades out, then goes.
    void showCardLeaving(TooltipCard *card);

    Step m_step;
    QHash<QString, QRectF> m_anchors;
    TooltipCard *m_card = nullptr;
    // Where a glide started, and how far it has come (1: at rest).
    QRectF m_glideSpotlight;
    QRectF m_glideCard;
    double m_glide = 1;
    QRectF m_cardTarget;
    std::optional<WalkthroughAnchorId> m_scrollRequestedFor;
};

} // namespace murvane
