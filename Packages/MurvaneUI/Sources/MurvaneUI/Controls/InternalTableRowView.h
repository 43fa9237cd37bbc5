// The background of a list row: a selection shape whose corners round by whether the neighbouring
// rows are selected too (a run of selected rows reads as one block, with 1-point separators inside),
// and a hover highlight that shows at once and fades out.
#pragma once

#include "MurvaneUI/Controls/Geometry.h"
#include "MurvaneUI/ThemeColorName.h"

#include <QTableView>
#include <QWidget>

#include <memory>

namespace murvane {

class Animator;

class InternalTableRowView : public QWidget
{
    Q_OBJECT
    friend struct InternalTableRowViewTestPeer;
public:
    explicit InternalTableRowView(QWidget *parent = nullptr);
    ~InternalTableRowView() override;

    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    void setPreviousRowSelected(bool selected);
    void setNextRowSelected(bool selected);
    bool isHighlighted() const { return m_isHighlighted; }
    // Shows at once; hides at once or fading over the duration.
    void setHighlighted(bool highlighted, double animationDuration);
    double selectionHorizontalInset() const { return m_inset; }
    void setSelectionHorizontalInset(double inset);
    // Back to no hover, at once.
    void prepareForReuse() { setHighlighted(false, 0); }

    // Whether the selection's top separator shows.
    bool drawsTopSeparator() const { return m_drawsTopSeparator; }
    QRectF selectionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateSelectionShape();

    bool m_isSelected = false;
    bool m_previousSelected = false;
    bool m_nextSelected = false;
    bool m_isHighlighted = false;
    bool m_drawsTopSeparator = false;
    Corners m_corners = Corners::all;
    double m_inset = 0;
    double m_highlightOpacity = 0;
    std::shared_ptr<Animator> m_fade;
};

// The table under the toolkit's lists: it never takes keyboard focus (the list's owner keeps it), it
// reports a clicked row only while the pointer is over the selected row, and its visible rectangle
// can reach into the enclosing toolkit scroll view's content insets.
class InternalTableView : public QTableView
{
    Q_OBJECT
public:
    explicit InternalTableView(QWidget *parent = nullptr);

    bool shouldExtendtVisibleRectByContentInsets() const { return m_shouldExtendVisibleRect; }
    void setShouldExtendtVisibleRectByContentInsets(bool extend) { m_shouldExtendVisibleRect = extend; }

    // The row under the pointer when it is the selected row, else -1. Outside a window: the row of
    // the last click (-1 before one).
    int clickedRow() const;
    // The part of the content shown now (content coordinates), grown by the enclosing scroll view's
    // content insets when asked to.
    QRect visibleRect() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    int selectedRow() const;

    bool m_shouldExtendVisibleRect = false;
    int m_lastClickedRow = -1;
};

} // namespace murvane
