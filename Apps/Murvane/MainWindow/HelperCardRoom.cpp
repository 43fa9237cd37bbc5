#include "Murvane/MainWindow/HelperCardRoom.h"

#include "Murvane/HelperLink/MenuExchangeService.h"
#include "Murvane/MainWindow/AuthorizedView.h"
#include "Murvane/MainWindow/MainView.h"
#include "Murvane/Root/NavigationSidebarView.h"

#include "MurvaneUI/Controls/Alert.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace murvane {

namespace {

// Where a window stood before it moved for the card, where it was moved to, and the room it was
// given at the top of its content.
const char *const originProperty = "murvaneHelperCardOrigin";
const char *const movedToProperty = "murvaneHelperCardMovedTo";
const char *const roomProperty = "murvaneHelperCardRoom";
const char *const sizeProperty = "murvaneHelperCardSize";
const char *const exposedSinceProperty = "murvaneHelperCardExposedSince";

// How long a shown window without a frame waits for one before it counts as placed as it stands
// (a window manager that frames nothing gives none; a framing one, beside a busy machine, well
// within this).
constexpr qint64 unframedPlacementWaitMs = 2000;

// The windows a person reads and works in: the window manager frames them. Popups, tool tips and
// the program's own frameless panels lie over other windows themselves.
bool makesRoom(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet)
        return false;
    return !window->windowFlags().testAnyFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
}

// Whether the window's layout makes the window as large as its content's least size (a window
// whose least size is its own, or fixed, keeps its size and its layout shares out what there is).
bool growsForItsContent(const QWidget *window)
{
    const QLayout *layout = window->layout();
    if (!layout || window->minimumHeight() == window->maximumHeight())
        return false;
    switch (layout->sizeConstraint()) {
    case QLayout::SetNoConstraint:
    case QLayout::SetMaximumSize: return false;
    // The layout sets the window's least size unless the window set one of its own.
    case QLayout::SetDefaultConstraint: return window->minimumHeight() == layout->totalMinimumSize().height();
    default: return true;
    }
}

// The helper's card over the windows. The island's cards (its reminders, the ending countdown,
// saved or discarded) hang from the screen's top for a few seconds and lie over the windows: a
// window does not give up its content's top to them.
std::optional<QRect> cardsFrame()
{
    return MenuExchangeService::shared().helperCardFrame();
}

// A window's frame as the window manager gives it now: a widget learns its window's frame only at
// the window's next move, the window itself as soon as the frame comes.
QRect frameOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameGeometry() : window->frameGeometry();
}

// Whether the window manager has placed a shown window: it is on screen and its frame has come
// around it. The frame comes some time after the window shows and moves the window's content by
// the frame's width, which would read as the person's own move: the window's place from before is
// not the place it stands in.
bool isPlaced(QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    if (!handle || !handle->isExposed())
        return false;
    if (frameOf(window) != window->geometry())
        return true;
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    const QVariant since = window->property(exposedSinceProperty);
    if (!since.isValid()) {
        window->setProperty(exposedSinceProperty, clock.elapsed());
        return false;
    }
    return clock.elapsed() - since.toLongLong() >= unframedPlacementWaitMs;
}

void setTopRoom(QWidget *window, int room)
{
    const int given = window->property(roomProperty).toInt();
    if (room == given)
        return;
    QMargins margins = window->contentsMargins();
    margins.setTop(std::max(0, margins.top() - given + room));
    window->setProperty(roomProperty, room > 0 ? QVariant(room) : QVariant());
    window->setContentsMargins(margins);
}

} // namespace

HelperCardRoom::HelperCardRoom(QMainWindow *mainWindow, MainView *mainView)
    : QObject(mainWindow)
    , m_mainWindow(mainWindow)
    , m_mainView(mainView)
{
    m_refit.setSingleShot(true);
    m_refit.setInterval(0);
    connect(&m_refit, &QTimer::timeout, this, &HelperCardRoom::refit);
    connect(&MenuExchangeService::shared(), &MenuExchangeService::helperCardFrameChanged, this, &HelperCardRoom::refit);
    // A window that opens, moves, resizes or goes while the card shows (a sheet is placed by the
    // window manager after it opens).
    qApp->installEventFilter(this);
}

int HelperCardRoom::roomBelow(const QRect &card, const QRect &content, int gap)
{
    if (card.isEmpty() || content.isEmpty() || card.right() < content.left() || card.left() > content.right()
        || card.bottom() < content.top() || card.top() > content.bottom())
        return 0;
    return std::clamp(card.bottom() + 1 + gap - content.top(), 0, content.height() / 2);
}

bool HelperCardRoom::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow() && (m_roomMade || cardsFrame()))
            m_refit.start();
        break;
    default:
        break;
    }
    return false;
}

void HelperCardRoom::refit()
{
    m_refit.stop();
    const std::optional<QRect> card = cardsFrame();
    if (!card && !m_roomMade)
        return;
    m_roomMade = false;
    m_awaitingPlacement = false;
    for (QWidget *window : QApplication::topLevelWidgets())
        fitWindow(window, card);
    if (m_awaitingPlacement)
        QTimer::singleShot(50, this, &HelperCardRoom::refit);
}

void HelperCardRoom::fitWindow(QWidget *window, const std::optional<QRect> &card)
{
    if (window == m_mainWindow) {
        if (!m_mainView)
            return;
        int room = 0;
        int sidebarRoom = 0;
        if (card && window->isVisible() && !window->isMinimized()) {
            // The content as it lies without room (the room is inside it).
            const QRect content(m_mainView->mapToGlobal(QPoint(0, 0)), m_mainView->size());
            room = roomBelow(*card, content);
            if (const AuthorizedView *view = m_mainView->authorizedView()) {
                const QWidget *sidebar = view->sidebar();
                const QRect column(sidebar->mapToGlobal(QPoint(0, 0)).x(), content.top(), sidebar->width(), content.height());
                sidebarRoom = roomBelow(*card, column);
            }
        }
        m_mainView->setTopRoom(room, sidebarRoom);
        m_roomMade = m_roomMade || room > 0;
        return;
    }
    // An alert's card is a window of its own over its window, placed by itself: it stands below
    // the card (as far as its screen lets it).
    if (auto *alert = qobject_cast<AlertWindow *>(window)) {
        int drop = 0;
        if (card && alert->isVisible())
            drop = roomBelow(*card, QRect(alert->homePlace(0), alert->sizeHint()));
        alert->setDrop(drop);
        m_roomMade = m_roomMade || drop > 0;
        return;
    }
    // Another main window gives its room itself.
    if (qobject_cast<QMainWindow *>(window) || !makesRoom(window))
        return;
    const bool shown = card && window->isVisible() && !window->isMinimized();
    if (!window->isVisible())
        window->setProperty(exposedSinceProperty, QVariant());
    // A window the window manager has not placed yet is fitted once it shows with its frame: its
    // placing moves it (and its frame comes around it), which would read as the person's own move.
    if (shown && !isPlaced(window)) {
        m_awaitingPlacement = true;
        return;
    }

    // Where the window stands of its own: where it was before it moved for the card, unless it
    // moved since (the person dragged it, or the window manager placed it anew). Its place is its
    // content's, not its frame's: the window manager's frame comes around a window some time after
    // it shows (and a late placement may change it), which moves the frame's corner but not the
    // window, and would otherwise read as the person's own move.
    const QPoint place = window->geometry().topLeft();
    const QVariant movedTo = window->property(movedToProperty);
    QPoint origin = place;
    if (movedTo.isValid() && movedTo.toPoint() == place)
        origin = window->property(originProperty).toPoint();
    const QPoint shift = origin - place;
    const QRect frame = frameOf(window).translated(shift);
    // Moves the window's content to `to`, placed as content, not by its frame's corner: the frame
    // the window manager gives is learnt by the program only at the window's next move, and a
    // corner reckoned from a frame not yet learnt lands the window that frame's width off.
    const auto moveTo = [window, place](const QPoint &to) {
        if (to != place)
            window->setGeometry(QRect(to, window->size()));
    };

    // A sheet moves down below the card, as far as its screen lets it.
    int down = 0;
    if (shown && window->parentWidget()) {
        down = roomBelow(*card, frame);
        if (down > 0 && window->screen())
            down = std::min(down, std::max(0, window->screen()->availableGeometry().bottom() - frame.bottom()));
    }
    if (down > 0) {
        window->setProperty(originProperty, origin);
        window->setProperty(movedToProperty, origin + QPoint(0, down));
        moveTo(origin + QPoint(0, down));
        m_roomMade = true;
    } else {
        if (movedTo.isValid())
            moveTo(origin);
        window->setProperty(originProperty, QVariant());
        window->setProperty(movedToProperty, QVariant());
    }

    // What the card still covers of it: its content starts below the card.
    const QRect inside = window->geometry().translated(origin + QPoint(0, down) - place);
    int room = shown ? roomBelow(*card, inside) : 0;
    // Its height before it gave room (the room is measured against it, not against a window that
    // grew meanwhile).
    const QVariant before = window->property(sizeProperty);
    if (room > 0 && growsForItsContent(window)) {
        // No more than its content can give up: the window never grows for the card (a window
        // that grows goes past the screen's bottom, and stays that tall once the card has gone).
        const QMargins margins = window->contentsMargins();
        const int own = margins.top() - window->property(roomProperty).toInt() + margins.bottom();
        const int height = before.isValid() ? before.toSize().height() : inside.height();
        room = std::min(room, std::max(0, height - own - window->layout()->minimumSize().height()));
    }
    if (room > 0 && !before.isValid())
        window->setProperty(sizeProperty, window->size());
    setTopRoom(window, room);
    if (room == 0 && before.isValid()) {
        window->setProperty(sizeProperty, QVariant());
        if (window->size() != before.toSize())
            window->resize(before.toSize());
    }
    m_roomMade = m_roomMade || room > 0;
}

} // namespace murvane
