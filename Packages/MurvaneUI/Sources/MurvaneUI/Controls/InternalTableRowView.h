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

    // Corners of the selection shape (unflipped: 5 the top pair, 10 the bottom pair) and whether
    // its top separator shows.
    Corners selectionCorners() const { return m_corners; }
    bool drawsTopSeparator() const { return m_drawsTopSeparator; }
    double highlightOpacity() const { return m_highlightOpacity; }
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

} // namespace murvane
