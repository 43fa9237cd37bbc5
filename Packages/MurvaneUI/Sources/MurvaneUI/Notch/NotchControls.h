// Small animated controls of the island's assistant panel: the thinking dots, and the composer's
// buttons with a leading mark and a turning chevron.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace murvane {

// Three dots that brighten one after another while an answer or a list is on its way.
class NotchThinkingDots : public QWidget
{
    Q_OBJECT
    friend struct NotchThinkingDotsTestPeer;

public:
    explicit NotchThinkingDots(QWidget *parent = nullptr);

    // Opacity of dot `index` (0 to 2) at `t` seconds after the dots were first shown: each rises
    // from 0.25 to 1 over 0.48 s, falls back over 0.48 s and rests 0.24 s, 0.15 s behind the one
    // before it.
    static double opacity(int index, double t);
    // The opacity of every dot while reduced motion holds them still.
    static constexpr double stillOpacity = 0.625;

    // Seconds since the dots were first shown (0 before that).
    double elapsed() const;
    QSize sizeHint() const override { return QSize(3 * 5 + 2 * 3, 5); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void frame();

    std::optional<double> m_start;
    quint64 m_frames = 0;
    bool m_still = false;
};

// A composer button: a rounded capsule with an optional leading mark (a dot, or a logo), a title and
// a chevron that turns half a turn in 0.18 s (ease-out) when its open state changes, at once under
// reduced motion.
class NotchChevronButton : public QAbstractButton
{
    Q_OBJECT
    friend struct NotchChevronButtonTestPeer;

public:
    explicit NotchChevronButton(QWidget *parent = nullptr);

    struct Look
    {
        QString title;
        QFont font;
        QColor titleColor;
        QColor chevronColor;
        double chevronSize = 10;
        QColor background;
        double leadingPadding = 9;
        double trailingPadding = 9;
        double spacing = 4;
        // The leading mark: a logo by image name wins over a dot.
        std::optional<QString> logoName;
        std::optional<QColor> dot;
        friend bool operator==(const Look &, const Look &) = default;
    };
    void setLook(const Look &look);
    // Points up when open; the change animates.
    void setChevronOpen(bool open);
    static constexpr double chevronTurnSeconds = 0.18;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    bool m_open = false;
    double m_angle = 0;
};

// Lines of text `multiple` times the font size apart: the extra room over the font's own line
// height goes between the lines, and half of it above the first line and half below the last.
namespace NotchLineHeight {
// The line height the text layout gives the island's font of that size (measured once per size).
double naturalLineHeight(double fontSize);
// The points added between lines: never negative.
double extra(double fontSize, double multiple);
} // namespace NotchLineHeight

// A choice's logo by image name, fitted into `rect`; a neutral disc where no such picture exists.
void paintNotchChoiceLogo(QPainter &painter, const QString &imageName, const QRectF &rect);

} // namespace murvane
