/*
 * Creates the scroll area for vertically scrolling pages and leaves its background to the host.
 */
#include "Murvane/UIKit/PageScrollArea.h"

#include <QScrollArea>

namespace murvane {

QScrollArea *pageScrollArea(const QString &objectName, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizes the page with the viewport, so its content wraps instead of running off sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

} // namespace murvane
