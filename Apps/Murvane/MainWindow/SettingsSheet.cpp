// Settings sheet.
#include "Murvane/MainWindow/SettingsSheet.h"

#include "Murvane/AppServices/ScreenLookup.h"

#include "Murvane/Permissions/PermissionsView.h"
#include "Murvane/Settings/SettingsPages.h"
#include "Murvane/Settings/SettingsRootView.h"
#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvanePlatform/Preferences/PreferencesStore.h"
#include "MurvaneUI/Windows/WindowAdditions.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMargins>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <utility>

namespace murvane {

// Turns the name a caller asks for into one of the sheet's categories: "calendar" opens "events"
// and "summary" opens "recording". No name or an unknown one gives "general".
QString SettingsSheetWrapper::initialCategory(const std::optional<QString> &name)
{
    if (!name)
        return QStringLiteral("general");
    static const QHash<QString, QString> table = {
        {QStringLiteral("account"), QStringLiteral("account")},
        {QStringLiteral("recording"), QStringLiteral("recording")},
        {QStringLiteral("summary"), QStringLiteral("recording")},
        {QStringLiteral("storage"), QStringLiteral("storage")},
        {QStringLiteral("calendar"), QStringLiteral("events")},
        {QStringLiteral("events"), QStringLiteral("events")},
        {QStringLiteral("integrations"), QStringLiteral("connections")},
        {QStringLiteral("notifications"), QStringLiteral("notifications")},
        {QStringLiteral("appearance"), QStringLiteral("general")},
        {QStringLiteral("general"), QStringLiteral("general")},
        {QStringLiteral("connections"), QStringLiteral("connections")},
    };
    // A dotted name has no entry in the table, so it is tried first; if its provider isn't
    // recognised, the lookup below falls back to "general".
    if (initialIntegration(name))
        return QStringLiteral("connections");
    return table.value(*name, QStringLiteral("general"));
}

// Accepts "integrations." or "connections." followed by a provider's raw value; other forms give
// nothing.
std::optional<Authorized::IntegrationProvider> SettingsSheetWrapper::initialIntegration(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    const qsizetype dot = name->indexOf(u'.');
    // Without a dot, indexOf gives -1 and left(-1) returns the whole name, so the check below for
    // a negative dot is what rejects a plain "integrations".
    const QString tab = name->left(dot);
    if (dot < 0 || (tab != QStringLiteral("integrations") && tab != QStringLiteral("connections")))
        return std::nullopt;
    return fromRaw<Authorized::IntegrationProvider>(name->mid(dot + 1));
}

// Leaves 96 of the available height free but never goes below 600: 1080 gives 984, while 680 gives
// 600 rather than 584. fitOnScreen may lower the result further.
int SettingsSheetWrapper::maximumSheetHeight(std::optional<int> availableScreenHeight)
{
    if (!availableScreenHeight)
        return 624;
    return qMax(600, *availableScreenHeight - 96);
}

SettingsSheetWrapper::SettingsSheetWrapper(const std::optional<QString> &initialTab, std::function<void()> dismiss,
                                           QWidget *parent)
    : SettingsSheetWrapper(initialTab, std::move(dismiss), Environment{}, parent)
{
}

SettingsSheetWrapper::SettingsSheetWrapper(const std::optional<QString> &initialTab, std::function<void()> dismiss,
                                           Environment environment, QWidget *parent)
    : QDialog(parent)
    , m_selectedTab(initialCategory(initialTab))
    , m_dismiss(std::move(dismiss))
{
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("settingsSheet"));
    setWindowTitle(WindowTexts::text("app.sidebar.tab.settings"));
    fitOnScreen();
    setAutoFillBackground(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const Settings::Category initial = Settings::categoryFromRawValue(m_selectedTab).value_or(Settings::Category::general);
    // The root view's dismiss callback may be called when the sheet is already gone.
    QPointer<SettingsSheetWrapper> self(this);
    m_root = new Settings::RootView(
        {.selectedTab = initial,
         .selectedTabChanged =
             [this](Settings::Category category) {
                 const QString name = Settings::rawValue(category);
                 // Also ends the round trip from setSelectedTab, which has noted the name before
                 // the root reports it back.
                 if (name == m_selectedTab)
                     return;
                 m_selectedTab = name;
                 PreferencesStore::standard().setValue(lastSelectedTabKey, name);
             },
         .profileModel = environment.profileModel,
         .notificationsPermission = environment.notificationsPermission,
         .dismissSheet = [self] {
             if (self)
                 self->reject();
         },
         .showSignOutConfirm = environment.showSignOutConfirm,
         .pages = Settings::defaultPages(),
         .permissionRows = [] {
             return new PermissionsView(analytics::Placement::settings, PermissionsView::Style::settings);
         },
         .integration = initialIntegration(initialTab)},
        this);
    layout->addWidget(m_root);

    auto *close = new ButtonStyleNone(
        [](QPainter &painter, const QRect &rect) {
            // The margins leave a 12 × 12 cross in the 40 × 30 button, so the clickable area is
            // larger than the glyph.
            Symbols::draw(painter, QStringLiteral("xmark"), QRectF(rect).adjusted(14, 9, -14, -9),
                          paletteColor(ColorToken::text));
        },
        this);
    close->setFixedSize(40, 30);
    close->setAccessibleName(WindowTexts::text("app.action.cancel"));
    connect(close, &QAbstractButton::clicked, this, [this] { reject(); });
    m_close = close;
}

void SettingsSheetWrapper::setSelectedTab(const QString &category)
{
    if (m_selectedTab == category)
        return;
    // Noted before the root is told, so that its change callback sees the same name and returns.
    m_selectedTab = category;
    if (const std::optional<Settings::Category> parsed = Settings::categoryFromRawValue(category))
        m_root->setSelectedTabFromHost(*parsed);
    PreferencesStore::standard().setValue(lastSelectedTabKey, category);
}

// Sets the usual limits first and then cuts them to the room, so a sheet once shrunk for a small
// screen gets its limits back on a larger one. With 800 × 580 available and a frame taking 4
// across and 34 down, the room is 796 × 546: the least size drops from 900 × 600 to that, and the
// greatest height from 600 to 546.
void SettingsSheetWrapper::fitOnScreen()
{
    QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *screen = host && host->screen() ? host->screen() : QGuiApplication::primaryScreen();
    setMinimumSize(900, 600);
    setMaximumHeight(maximumSheetHeight(screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt));
    if (!screen)
        return;
    // Never larger than the screen: at a larger scale factor a small screen holds less than the
    // sheet's usual least size, and the controls at the rows' right edge were cut off. The frame
    // the window manager puts around the main window goes around the sheet too: a sheet as tall
    // as the screen had its bottom rows (and Log Out) below the screen's edge.
    const QMargins frame = host && host->isVisible() ? WindowAdditions::frameMargins(host) : QMargins();
    // A frame larger than the free area would make the size negative; it stops at zero.
    const QSize room = screen->availableGeometry().size().shrunkBy(frame).expandedTo(QSize(0, 0));
    // The least size has to drop before the resize below, which Qt would otherwise hold at the old
    // minimum.
    setMinimumSize(minimumSize().boundedTo(room));
    setMaximumHeight(qMin(maximumHeight(), room.height()));
    if (width() > room.width() || height() > room.height())
        resize(size().boundedTo(room));
}

void SettingsSheetWrapper::setVisible(bool visible)
{
    // Each new showing measures the screen again before the sheet appears and allows one new frame
    // check. A call on a sheet already visible changes neither.
    if (visible && !isVisible()) {
        fitOnScreen();
        m_frameFitted = false;
    }
    QDialog::setVisible(visible);
}

// Runs from the event loop after moves and resizes until it has once seen the sheet with its
// frame. Equal outer and inner rectangles mean there is no frame yet, so a later event tries
// again.
void SettingsSheetWrapper::keepFrameOnScreen()
{
    m_frameCheckQueued = false;
    QScreen *screen = this->screen();
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    // Not framed yet; once framed, checked that once (where the person moves it later is theirs).
    if (m_frameFitted || !isVisible() || !screen || outer == inner)
        return;
    // Set before the resize and move below, whose own events queue this check again; it then
    // returns early.
    m_frameFitted = true;
    const QRect room = screen->availableGeometry();
    if (room.contains(outer))
        return;
    // The window manager framed the sheet more than the main window: the inside shrinks by what
    // its own frame takes, and the frame goes back inside the screen.
    const QMargins frame = WindowAdditions::frameMargins(this);
    // In a room 768 high, a frame taking 31 leaves 737 for the inside, so a sheet 760 high shrinks
    // to 737.
    const QSize inside = room.size().shrunkBy(frame).expandedTo(QSize(0, 0));
    if (width() > inside.width() || height() > inside.height()) {
        setMinimumSize(minimumSize().boundedTo(inside));
        setMaximumHeight(qMin(maximumHeight(), inside.height()));
        resize(size().boundedTo(inside));
    }
    // The outer rectangle was read before the shrink, so the one to place is built from the new
    // size plus the frame. move() takes the frame's corner too, hence the comparison with
    // outer.topLeft().
    const QPoint origin = ScreenLookup::keptInside(QRect(outer.topLeft(), size().grownBy(frame)), room);
    if (origin != outer.topLeft())
        move(origin);
}

// A burst of moves and resizes leads to a single check. The flag is cleared as the check starts,
// so events caused by the check itself can queue another.
void SettingsSheetWrapper::queueFrameCheck()
{
    if (std::exchange(m_frameCheckQueued, true))
        return;
    // Queued, so the geometry isn't changed from inside the move or resize event being handled.
    QMetaObject::invokeMethod(this, &SettingsSheetWrapper::keepFrameOnScreen, Qt::QueuedConnection);
}

void SettingsSheetWrapper::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    queueFrameCheck();
}

void SettingsSheetWrapper::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeCloseButton();
    queueFrameCheck();
}

void SettingsSheetWrapper::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The button's top is measured from the contents rectangle, which can change without a resize.
    if (event->type() == QEvent::ContentsRectChange)
        placeCloseButton();
}

// Uses m_close without a check, so the button must exist before the first resize event. In a sheet
// 900 wide its left edge is at 900 - 20 - 40 = 840.
void SettingsSheetWrapper::placeCloseButton()
{
    m_close->move(width() - 20 - m_close->width(), contentsRect().top() + 20);
    // The root view fills the layout; raised, the button stays above it and receives the clicks.
    m_close->raise();
}

// The cross, the root view's dismiss callback, Escape and the window's own close all come through
// here, so the owner is told whichever way the sheet is closed.
void SettingsSheetWrapper::reject()
{
    // Closing the sheet clears the router's destination; the router's change then hides it.
    if (m_dismiss)
        m_dismiss();
    QDialog::reject();
}

} // namespace murvane
