// The vertical card list of the library's lists (folders, templates, recaps): cards of varying
// height one under another in a scroller, painted by the owner, only those on screen. The layout
// is arithmetic (the owner gives each card's height for the width), so thousands of cards cost
// nothing until they scroll into view. A click resolver tells single from double clicks for lists
// where a double click means something else.
#pragma once

#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace murvane::LibraryViews {

class LibraryCardColumn : public QAbstractScrollArea
{
    Q_OBJECT
public:
    struct Options
    {
        // Space around the column and between cards.
        double horizontalMargin = 16;
        double topMargin = 0;
        double bottomMargin = 8;
        double spacing = 4;
        std::function<int()> count;
        std::function<double(int index, double width)> cardHeight;
        std::function<void(QPainter *, const QRectF &rect, int index, bool hovered)> paintCard;
        std::function<void(int index, Qt::MouseButton button)> onClicked;
        std::function<void(int index, QPoint globalPosition)> onContextMenu;
    };

    explicit LibraryCardColumn(Options options, QWidget *parent = nullptr);

    // The cards changed (number, heights or content): lays out again and repaints.
    void reload();
    // Card geometry in content coordinates, and the card under a viewport position.
    QRectF cardRect(int index) const;
    std::optional<int> cardAt(QPoint viewportPosition) const;
    double contentHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void relayout();

    Options m_options;
    QList<double> m_tops;    // each card's top
    QList<double> m_heights; // each card's height
    std::optional<int> m_hovered;
};

// Tells a single click from the first click of a double click: a click waits the desktop's
// double-click interval on the shared scheduler, and a second click on the same card within it
// is a double click instead.
class ClickResolver
{
public:
    ClickResolver(std::function<void(const QString &id)> onSingle, std::function<void(const QString &id)> onDouble);
    ~ClickResolver();

    void click(const QString &id);
    // Forgets a waiting click (the list changed mode, the card went away).
    void reset();
    static double intervalSeconds();

private:
    std::function<void(const QString &)> m_onSingle;
    std::function<void(const QString &)> m_onDouble;
    std::optional<QString> m_pendingId;
    std::optional<Scheduler::WorkId> m_pending;
};

// Painting helpers the cards share. Texts are the user's or the backend's: painted as they are.
// The height of `text` wrapped at `width` in at most `maxLines` lines (0: no limit).
double wrappedTextHeight(const QString &text, const QFont &font, double width, int maxLines);
// Paints `text` wrapped into `rect`'s width from its top, at most `maxLines` lines, the last one
// elided; `extraLineSpacing` is added between lines. Returns the height used.
double paintWrappedText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                        const QColor &colour, int maxLines, double extraLineSpacing = 0);
// One line, elided at `width`, its top at `top`; returns the width used.
double paintLine(QPainter &painter, double left, double top, double width, const QString &text, const QFont &font,
                 const QColor &colour);
// Tags are the tiles' chips (Tiles::paintTag), 18 points high.
constexpr double tagChipHeight = 18;
// A rounded card background with its outline; `dashed` outlines with 5 on, 3 off.
void paintCardFrame(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &outline, double radius,
                    bool dashed = false);

} // namespace murvane::LibraryViews
