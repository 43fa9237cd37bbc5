// Pieces the team and chat lists share: the row button that also asks for a context menu, a
// wrapped text held to two lines, the scroll area of the rows and the centred empty state.
#pragma once

#include "Murvane/LibraryViews/TemplateEditorWidgets.h"

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QContextMenuEvent;
class QLabel;
class QScrollArea;

namespace murvane::LibraryViews {

// A row of a list whose whole rectangle is the hit area; a secondary click calls `onMenu` with the
// pointer's global position (when there is one) and goes no further.
class MenuBoxButton : public BoxButton
{
    Q_OBJECT
public:
    MenuBoxButton(BoxStyle style, std::function<void(QPoint)> onMenu, QWidget *parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    std::function<void(QPoint)> m_onMenu;
};

// Word-wrapped text shown in two lines at most, cut at the bottom.
void limitToTwoLines(QLabel *label);

// A frameless scroll area that resizes its content to its width and scrolls only up and down.
QScrollArea *makeRowsScrollArea(QWidget *parent);

struct CentredEmptyState
{
    QString symbol;
    QString title;
    QString subtitle;
    QString objectName; // the column's
    int spacing = 12;
    std::optional<QMargins> margins; // the style's when absent
};

// An empty list: the symbol, the title and the wrapped subtitle in a column as wide as the list,
// that column in the middle of all the space.
QWidget *makeCentredEmptyState(const CentredEmptyState &state, QWidget *parent);

} // namespace murvane::LibraryViews
