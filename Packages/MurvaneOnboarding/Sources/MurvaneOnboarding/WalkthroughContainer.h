// Tagging controls for the walkthrough and the container over the main window that shows the
// manager's current step in a spotlight overlay and gives the walkthrough the keyboard.
#pragma once

#include "MurvaneOnboarding/SpotlightOverlay.h"
#include "MurvaneOnboarding/WalkthroughManager.h"

#include <QList>
#include <QObject>
#include <QRect>

#include <utility>
#include <QPointer>

class QWidget;

namespace murvane {

// Tags a control: its bounds become the spotlight of the steps that explain it.
void walkthroughAnchor(QWidget *widget, WalkthroughAnchorId anchor);

// A control whose parts are painted rather than widgets of their own (a segmented tab bar) names
// each tagged part's bounds, in its own coordinates, when the spotlight looks for it.
class WalkthroughAnchorAreas
{
public:
    virtual ~WalkthroughAnchorAreas() = default;
    virtual QList<std::pair<WalkthroughAnchorId, QRect>> walkthroughAnchorAreas() const = 0;
};

class WalkthroughContainer : public QObject
{
    Q_OBJECT
public:
    WalkthroughContainer(QWidget *window, WalkthroughManager &manager);

    // The bounds of the tagged, shown controls below the window, by raw value; later widgets in
    // the tree win over earlier ones with the same tag.
    QHash<QString, QRectF> anchors() const;
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSet<QString> visibleAnchorKeys() const;

    QPointer<QWidget> m_window;
    WalkthroughManager &m_manager;
    QPointer<SpotlightOverlay> m_overlay;
};

} // namespace murvane
