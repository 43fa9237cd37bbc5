/*
 * Lays out a content widget and an optional rail side by side, and derives the rail's visibility
 * from the owner's wish and the measured width. Resizes and setters all end in the same sync step.
 */
#include "Murvane/Tiles/SideRailHost.h"

#include <QHBoxLayout>
#include <QResizeEvent>

namespace murvane::Tiles {

SideRailHost::SideRailHost(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sideRailHost"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void SideRailHost::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    // Index 0 keeps the content before the rail, whichever was set first; the stretch of 1 gives
    // it the spare width.
    if (content)
        static_cast<QHBoxLayout *>(layout())->insertWidget(0, content, 1);
    sync();
}

void SideRailHost::setRail(QWidget *rail)
{
    if (m_rail == rail)
        return;
    delete m_rail;
    m_rail = rail;
    if (rail)
        layout()->addWidget(rail);
    sync();
}

void SideRailHost::setRailVisible(bool visible)
{
    m_wanted = visible;
    sync();
}

void SideRailHost::evaluateFit(int width)
{
    const bool fits = width >= fitWidth;
    // m_fits starts true, so without m_hasReported a first width of 900 would go unreported.
    if (fits == m_fits && m_hasReported)
        return;
    m_fits = fits;
    m_hasReported = true;
    if (m_onFitsChange)
        m_onFitsChange(fits);
    sync();
}

void SideRailHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_hasReported || event->size().width() != event->oldSize().width())
        evaluateFit(event->size().width());
}

void SideRailHost::sync()
{
    if (m_rail)
        m_rail->setVisible(showsRail());
}

} // namespace murvane::Tiles
