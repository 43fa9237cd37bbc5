// Room for the helper's reminder card over this program's windows. The helper puts its card at
// the screen's top right, over whatever lies there; every window of ours the card lies over makes
// room below it, in one way: a sheet (a window-modal dialog), or an alert's card, moves down below
// the card as far as its screen lets it, and whatever of it the card still covers (a sheet as tall as the screen, or
// a window of its own) becomes room at the top of its content, which starts 8 below the card. The
// main window keeps its place and its toolbar: its screens start below the card (`MainView`).
// All of it goes back once the card has gone, or with a helper that ended; a window the person
// moved meanwhile stays where they put it. The island's cards (the helper's reminder on the
// island, and this program's: saved, discarded, a reminder, the ending countdown) get no room:
// they lie over the windows until they go.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <optional>

class QMainWindow;

namespace murvane {

class MainView;

class HelperCardRoom : public QObject
{
    Q_OBJECT

public:
    // Watches the helper's card (`MenuExchangeService::shared()`) and the program's windows;
    // `mainWindow` gives its room to `mainView`'s screens.
    HelperCardRoom(QMainWindow *mainWindow, MainView *mainView);

    // How far down the content must start so that a card at `card` covers none of it, with `gap`
    // below the card: nothing when the card lies beside or below the content (both global). Never
    // more than half of the content's height.
    static int roomBelow(const QRect &card, const QRect &content, int gap = 8);

    // Fits every window to the card as it is now.
    void refit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitWindow(QWidget *window, const std::optional<QRect> &card);

    QPointer<QMainWindow> m_mainWindow;
    QPointer<MainView> m_mainView;
    // A window's moves come many at a time (the window manager's placing, a drag): one refit after.
    QTimer m_refit;
    // Whether some window stands moved or with room for the card (to go back once it has gone).
    bool m_roomMade = false;
    // Whether a window waits for the window manager's placing (fitted on a later turn).
    bool m_awaitingPlacement = false;
};

} // namespace murvane
