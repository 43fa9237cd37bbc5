// The background of a list row: a selection shape whose corners round by whether the neighbouring
// rows are selected too (a run of selected rows reads as one block, with 1-point separators inside),
// and a hover highlight that shows at once and fades out.
#pragma once

#include "MurvaneUI/Controls/Geometry.h"
#include "MurvaneUI/ThemeColorName.h"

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

// The table the toolkit's lists lay their rows out on: it never takes keyboard focus (the list's
// owner keeps it), it reports a clicked row only when it is the selected row, and its visible
// rectangle can reach into the enclosing toolkit scroll view's content insets. The list gives it
// its rows and its selection.
class InternalTableView : public QWidget
{
    Q_OBJECT
public:
    explicit InternalTableView(QWidget *parent = nullptr);

    bool shouldExtendtVisibleRectByContentInsets() const { return m_shouldExtendVisibleRect; }
    void setShouldExtendtVisibleRectByContentInsets(bool extend) { m_shouldExtendVisibleRect = extend; }

    // The row under the pointer at a global point (where a click happened) when it is the
    // selected row, else -1.
    int clickedRow(QPointF globalPos) const;
    // The part of the table shown now (its own coordinates: the scroll view's clip bounds when it
    // is that view's document), grown by the enclosing scroll view's content insets when asked to.
    QRectF visibleRect() const;

protected:
    // The row under a point of the table (-1 for none), and the selected row (-1 for none).
    virtual int rowAtPoint(QPointF point) const = 0;
    virtual int selectedRow() const = 0;

private:
    bool m_shouldExtendVisibleRect = false;
};

} // namespace murvane
