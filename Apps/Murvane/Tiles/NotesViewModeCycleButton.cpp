/*
 * Steps the router's view mode on each click and draws itself from the router's state. It stores
 * no mode of its own: sync reads the tooltip and visibility from the router and paintEvent the
 * icon, so a change made elsewhere shows here too. Once the router is gone the mode reads as list
 * and a click does nothing.
 */
#include "Murvane/Tiles/NotesViewModeCycleButton.h"

#include "Murvane/Tiles/TilesTexts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneNavigation/Router.h"

#include <QPainter>

namespace murvane::Tiles {

NotesViewModeCycleButton::NotesViewModeCycleButton(Router *router, std::function<void(NotesViewMode)> onChange,
                                                   QWidget *parent)
    : QToolButton(parent)
    , m_router(router)
    , m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("notesViewModeCycle"));
    setFixedSize(24, 24);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &NotesViewModeCycleButton::cycle);
    if (m_router) {
        connect(m_router, &Router::viewModeChanged, this, &NotesViewModeCycleButton::sync);
        // The section decides which modes are offered, so a new one can change the tooltip and
        // hide or show the button even if the mode stays.
        connect(m_router, &Router::selectedSidebarSectionChanged, this, &NotesViewModeCycleButton::sync);
    }
    sync();
}

NotesViewMode NotesViewModeCycleButton::nextMode(const QList<NotesViewMode> &modes, NotesViewMode effective)
{
    if (modes.isEmpty())
        return NotesViewMode::list;
    const qsizetype at = modes.indexOf(effective);
    // With list, tiles and timeline, tiles at 1 leads to timeline, and timeline at 2 wraps to (2 +
    // 1) % 3 = 0, list. A single mode leads back to itself.
    return at < 0 ? modes.first() : modes.at((at + 1) % modes.size());
}

NotesViewMode NotesViewModeCycleButton::nextMode() const
{
    if (!m_router)
        return NotesViewMode::list;
    return nextMode(SidebarSections::supportedViewModes(m_router->selectedSidebarSection()), m_router->effectiveViewMode());
}

QString NotesViewModeCycleButton::tooltipText() const
{
    return Tiles::text(QStringLiteral("notes.view_mode.switch_to"), {Tiles::text(NotesViewModes::titleKey(nextMode()))});
}

void NotesViewModeCycleButton::sync()
{
    const bool offered = m_router && SidebarSections::supportedViewModes(m_router->selectedSidebarSection()).size() >= 2;
    setVisible(offered);
    const QString tip = tooltipText();
    setToolTip(tip);
    setAccessibleName(tip);
    update();
}

void NotesViewModeCycleButton::cycle()
{
    if (!m_router)
        return;
    m_tap.tap(this, ++m_tapTick);
    // Both modes are read before setViewMode; read afterwards, the effective mode could already be
    // the new one and nextMode would step once too far.
    const NotesViewMode before = m_router->effectiveViewMode();
    const NotesViewMode next = nextMode();
    m_router->setViewMode(next);
    m_router->closeFullScreenDetail();
    // Told only of a real switch (a section with one mode has nothing to tell).
    if (m_onChange && next != before)
        m_onChange(next);
    sync();
}

void NotesViewModeCycleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const NotesViewMode mode = m_router ? m_router->effectiveViewMode() : NotesViewMode::list;
    const SymbolTapEffect::Frame frame = m_tap.frame();
    const double side = 12 * frame.scale;
    // Centred on the button, so the icon grows and shrinks about its middle: at scale 1.5 the side
    // is 18 and the square starts at 12 - 9 = 3.
    const QRectF rect(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    p.setOpacity(frame.opacity);
    Symbols::draw(p, NotesViewModes::symbolName(mode), rect, paletteColor(ColorToken::textMuted));
}

} // namespace murvane::Tiles
