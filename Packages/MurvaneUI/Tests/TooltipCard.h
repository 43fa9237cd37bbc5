// Where a tooltip's card sits on screen, as a person sees it: the card's own view inside the
// tooltip's window, which is larger by the room its shadow takes.
#pragma once

#include "MurvaneUI/Components/Tooltip/Tooltip.h"

#include <QRect>

namespace murvane::test {

inline QRect tooltipCardOnScreen(const TooltipPanel *panel)
{
    const QWidget *card = panel ? panel->tooltipView() : nullptr;
    return card ? QRect(card->mapToGlobal(QPoint(0, 0)), card->size()) : QRect();
}

} // namespace murvane::test
