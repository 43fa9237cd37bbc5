// One clickable option of the template editor's settings lists: the caller's content inset 8 on the
// sides, at least 28 high, on a rounded fill that shows hover (surfaceHover) over selection
// (surfaceSelected). The row draws no mark of its own.
#pragma once

#include "Murvane/LibraryViews/TemplateEditorWidgets.h"

#include <functional>

namespace murvane::LibraryViews {

class DropdownRow : public BoxButton
{
    Q_OBJECT
public:
    DropdownRow(bool isSelected, std::function<void()> action, QWidget *content, QWidget *parent = nullptr);

    bool isSelected() const { return m_isSelected; }
    // The row's fill for a hover and selection state.
    static Paint fillFor(bool hovered, bool selected);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isSelected;
};

} // namespace murvane::LibraryViews
