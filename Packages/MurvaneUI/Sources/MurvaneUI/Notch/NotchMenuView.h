// The island's drop-down menus: their entries per menu, and the painted menu that shows them.
#pragma once

#include "MurvaneUI/Notch/NotchModel.h"
#include "MurvaneUI/Notch/NotchTween.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace murvane {

struct NotchMenuItem
{
    QString id;
    QString title;
    std::optional<QString> note;
    std::optional<uint32_t> dotColorHex;
    std::optional<QString> imageName;
    bool isChecked = false;
    QColor color;
    std::function<void()> action;
};

struct NotchMenuEntry
{
    enum class Kind { header, divider, item };
    Kind kind = Kind::item;
    QString title;   // header
    int number = 0;  // divider
    NotchMenuItem item;

    QString id() const;
};

class NotchMenuView : public QWidget
{
    Q_OBJECT

public:
    explicit NotchMenuView(NotchModel *model, QWidget *parent = nullptr);

    // The entries of a menu; each item's action ends with the model's dismissMenu().
    static QList<NotchMenuEntry> entries(NotchModel::Menu menu, NotchModel &model);

    // Shows the menu hanging from the top of the panel, its right edge `trailing inset` left of the
    // island's right edge.
    void showMenu(NotchModel::Menu menu, double bandHeight, double islandRight, const QSizeF &panelSize);
    // Hides the menu the way it came: a fade while it shrinks back to 96 %.
    void closeMenu();
    // Under reduced motion the menu comes and goes at once.
    void setReduceMotion(bool on) { m_reduceMotion = on; }
    void setReduceTransparency(bool on) { m_reduceTransparency = on; }
    // The clock the opening animation runs on (the island's).
    // How far the menu has opened: 0 just shown (faded out, at 96 % of its size), 1 at rest.
    double appearance() const { return m_appear.value(); }

    bool isScrolling() const { return m_contentHeight > m_visibleHeight; }

    // The shadow the menu casts, a view of its own just below it (the menu has no room outside itself).
    QWidget *shadowView() const { return m_shadow; }

    // The menu's items (not its headers and dividers) where they lie now, in the view's coordinates
    // (scrolled): what assistive technology is told of the painted menu.
    struct ShownItem
    {
        QRectF rect;
        NotchMenuItem item;
    };
    QList<ShownItem> shownItems() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Row
    {
        QRectF rect;
        int entry;
    };
    void relayout(double maxHeight);
    void placeShadow();

    QPointer<NotchModel> m_model;
    QList<NotchMenuEntry> m_entries;
    QList<Row> m_rows;
    double m_columnWidth = 230;
    double m_contentHeight = 0;
    double m_visibleHeight = 0;
    double m_scroll = 0;
    QPointF m_pointer{-1, -1};
    bool m_reduceTransparency = false;
    NotchTween m_appear;
    bool m_reduceMotion = false;
    bool m_closing = false;
    QPointer<QWidget> m_shadow;
};

} // namespace murvane
