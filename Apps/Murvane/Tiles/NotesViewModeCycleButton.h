// The toolbar button that steps a browsing list through the modes its sidebar section offers (list,
// tiles, timeline): the icon shows the mode in force, the tooltip names the next. Hidden where the
// section offers one mode.
#pragma once

#include "Murvane/UIKit/Buttons.h"

#include "MurvaneNavigation/Destination.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"

#include <QPointer>
#include <QToolButton>

#include <functional>

namespace murvane {
class Router;
}

namespace murvane::Tiles {

class NotesViewModeCycleButton : public QToolButton
{
    Q_OBJECT
public:
    NotesViewModeCycleButton(Router *router, std::function<void(NotesViewMode)> onChange, QWidget *parent = nullptr);

    // The mode after `effective` among `modes` (the first when it is not among them).
    static NotesViewMode nextMode(const QList<NotesViewMode> &modes, NotesViewMode effective);
    NotesViewMode nextMode() const;
    QString tooltipText() const;
    qint64 tapTick() const { return m_tapTick; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void cycle();
    void sync();

    QPointer<Router> m_router;
    std::function<void(NotesViewMode)> m_onChange;
    qint64 m_tapTick = 0;
    TapEffectPlayer m_tap{SymbolTapEffect::TapEffect::bounce};
};

} // namespace murvane::Tiles
