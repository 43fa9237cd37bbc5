// The appearance and backend group of the toolbar.
#include "Murvane/MainWindow/MainToolbarItems.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneKit/DebugPreferences.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/ThemeManager.h"
#include "MurvaneUI/Views/Motion.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace murvane {


// ---- Appearance toggle ----------------------------------------------------------------------------

ThemeToggleButton::ThemeToggleButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("themeToggle"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(30, 30);
    // Set directly and not through setSelection, so that building the button neither plays the
    // swap nor applies a mode.
    m_selection = ThemeAppearanceStore::shared().mode();
    setAccessibleName(label(m_selection));
    setToolTip(label(m_selection));
    connect(this, &QAbstractButton::clicked, this, &ThemeToggleButton::tap);
    // A mode changed elsewhere (another window, the settings): follow it without applying it again.
    connect(&ThemeAppearanceStore::shared(), &ThemeAppearanceStore::modeChanged, this,
            [this] { setSelection(ThemeAppearanceStore::shared().mode()); });
}

// The order of the taps: system, light, dark, then system again. The return after the switch
// catches a value outside the three.
ThemeManager::AppearanceMode ThemeToggleButton::next(ThemeManager::AppearanceMode mode)
{
    switch (mode) {
    case ThemeManager::AppearanceMode::system: return ThemeManager::AppearanceMode::light;
    case ThemeManager::AppearanceMode::light: return ThemeManager::AppearanceMode::dark;
    case ThemeManager::AppearanceMode::dark: return ThemeManager::AppearanceMode::system;
    }
    return ThemeManager::AppearanceMode::system;
}

QString ThemeToggleButton::symbol(ThemeManager::AppearanceMode mode)
{
    switch (mode) {
    case ThemeManager::AppearanceMode::system: return QStringLiteral("circle.righthalf.filled");
    case ThemeManager::AppearanceMode::light: return QStringLiteral("sun.max.fill");
    case ThemeManager::AppearanceMode::dark: return QStringLiteral("moon.stars.fill");
    }
    return {};
}

QString ThemeToggleButton::label(ThemeManager::AppearanceMode mode)
{
    switch (mode) {
    case ThemeManager::AppearanceMode::system: return QStringLiteral("System appearance");
    case ThemeManager::AppearanceMode::light: return QStringLiteral("Light mode");
    case ThemeManager::AppearanceMode::dark: return QStringLiteral("Dark mode");
    }
    return {};
}

void ThemeToggleButton::tap()
{
    // The effect is driven by this count: each tap hands it a new number.
    ++m_tapTick;
    m_effect.update(m_tapTick);
    // The ticker is attached only while the effect plays; paintEvent detaches it again once the
    // effect is over.
    if (m_effect.isPlaying())
        DecorationTicker::shared(DecorationTicker::Kind::symbolEffect).attach(this);
    // Worked out from the current selection before setSelection overwrites it. A tap on dark gives
    // system, and the toast then names the mode just chosen, not the one left.
    const ThemeManager::AppearanceMode mode = next(m_selection);
    setSelection(mode);
    ApplicationManager::shared().showToast(Toast::Style::success, label(mode), std::nullopt, window());
}

// Both ways of changing the mode meet here: a tap, and modeChanged from the store.
void ThemeToggleButton::setSelection(ThemeManager::AppearanceMode mode)
{
    // This also ends the round trip of a tap: when the applied mode comes back through
    // modeChanged, m_selection already holds it and nothing is animated or applied twice.
    if (m_selection == mode)
        return;
    // The old mode's symbol gives way to the new one on a spring.
    m_swappedFrom = m_selection;
    // Assigned after m_swappedFrom has taken the old value and before the mode is applied, so that
    // a signal sent during the applying finds the new mode here.
    m_selection = mode;
    // The animation's callback may be called when the button is gone; the guarded pointer turns
    // such a call into nothing.
    QPointer<ThemeToggleButton> self(this);
    Motion::spring(this, "themeSymbolSwap", {.response = 0.25, .damping = 0.8}, [self](double v) {
        if (!self)
            return;
        self->m_swap = v;
        self->update();
    });
    setAccessibleName(label(mode));
    setToolTip(label(mode));
    // Applied once: a mode that came from the store is there already.
    if (ThemeAppearanceStore::shared().mode() != mode)
        ThemeManager::apply(mode);
    update();
}

void ThemeToggleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF symbolRect((width() - 16) / 2.0, (height() - 16) / 2.0, 16, 16);
    const SymbolTapEffect::Frame frame = m_effect.frame();
    // Moves the origin to the symbol's centre, scales there and moves back. Scaling alone would
    // work from the widget's corner and make the symbol slide as it grows.
    painter.translate(symbolRect.center());
    painter.scale(frame.scale, frame.scale);
    painter.translate(-symbolRect.center());
    painter.setOpacity(frame.opacity);
    // Detaching here lets the last frame be painted at rest before the ticks stop.
    if (!m_effect.isPlaying())
        DecorationTicker::shared(DecorationTicker::Kind::symbolEffect).detach(this);
    // A spring can swing past its end value, which would give opacities outside 0 to 1.
    const double swap = std::clamp(m_swap, 0.0, 1.0);
    const double base = painter.opacity();
    // The two symbols cross-fade: at a swap of 0.25 the old one is drawn at 0.75 and the new one
    // at 0.25, each multiplied by the tap effect's opacity. From 1 on, the old one is left out.
    if (m_swappedFrom && swap < 1) {
        painter.setOpacity(base * (1 - swap));
        Symbols::draw(painter, symbol(*m_swappedFrom), symbolRect, paletteColor(ColorToken::text));
    }
    // Until the first change there is no old symbol, so m_swap is ignored and the current symbol
    // is drawn in full.
    painter.setOpacity(base * (m_swappedFrom ? swap : 1.0));
    Symbols::draw(painter, symbol(m_selection), symbolRect, paletteColor(ColorToken::text));
}

// ---- The group ------------------------------------------------------------------------------------

namespace {

// The backend menu's label: the mode's name in a small bordered chip.
class EnvironmentMenuButton final : public QToolButton
{
public:
    using QToolButton::QToolButton;

    // Leaves 8 on each side of the text and 4 above and below. It must measure with the font that
    // paintEvent draws with, or the text would not fit the chip.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(appFont(11, QFont::Medium));
        return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 8};
    }

protected:
    // Replaces the tool button's own drawing altogether, so neither the style's frame nor its menu
    // arrow appears.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF chip = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(chip, 6, 6);
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.05));
        painter.setPen(QPen(paletteColor(ColorToken::borderSubtle), 1));
        painter.drawPath(shape);
        painter.setPen(paletteColor(ColorToken::textTertiary));
        painter.setFont(appFont(11, QFont::Medium));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

MainToolbarView::MainToolbarView(ServerMode mode, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("mainToolbarView"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_toggle = new ThemeToggleButton(this);
    layout->addWidget(m_toggle, 0, Qt::AlignVCenter);
    // The extra widget is optional and sits between the appearance toggle and the backend menu;
    // null leaves no gap.
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    m_environment = new EnvironmentMenuButton(this);
    m_environment->setObjectName(QStringLiteral("environmentMenu"));
    // A press opens the menu at once; the button has no action of its own.
    m_environment->setPopupMode(QToolButton::InstantPopup);
    m_environment->setMenu(new QMenu(m_environment));
    m_environment->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_environment, 0, Qt::AlignVCenter);
    // Must come after setMenu, because it fills the menu that the button returns.
    rebuildEnvironmentMenu();
    // Without a shared model there is nothing to listen to; the check in showEvent still brings
    // the visibility up to date later.
    if (GlobalViewModel::hasShared())
        connect(&GlobalViewModel::shared(), &GlobalViewModel::authorizedViewModelChanged, this,
                &MainToolbarView::refreshEnvironmentMenu);
    refreshEnvironmentMenu();
}

// Either one is enough: a debug build shows the menu to everyone, any other build only to staff.
bool MainToolbarView::showsEnvironmentMenu(bool isStaff, bool isDebugBuild)
{
    return isStaff || isDebugBuild;
}

void MainToolbarView::refreshEnvironmentMenu()
{
    using Role = Authorized::MurvaneProfile::Role;
    // hasShared is asked first, so shared() is not called when there is no model; such a user
    // counts as not staff.
    const bool staff = GlobalViewModel::hasShared() && GlobalViewModel::shared().currentUserRole({Role::intern, Role::admin});
    m_environment->setVisible(showsEnvironmentMenu(staff, FeatureFlags::isDebugBuild()));
}

// Checked again at each showing, since the role may have changed without a signal this view was
// connected to.
void MainToolbarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshEnvironmentMenu();
}

void MainToolbarView::chooseMode(ServerMode mode)
{
    // Choosing the mode already in use neither stores it again nor touches the network.
    if (mode == m_mode)
        return;
    m_mode = mode;
    // The choice is stored first: requests made after the switch, and the next start, use it.
    DebugPreferences::stagingEnvironment().setValue(rawValue(mode));
    NetworkMonitor::shared().setServerMode(mode);
    // Moves the check mark and the button's text to the new mode; m_mode must be set by now.
    rebuildEnvironmentMenu();
}

void MainToolbarView::rebuildEnvironmentMenu()
{
    m_environment->setText(rawValue(m_mode));
    // The mode names differ in length, so the layout has to ask sizeHint again.
    m_environment->updateGeometry();
    QMenu *menu = m_environment->menu();
    menu->clear();
    // The items are built anew each time, which is how the check mark leaves the old mode. The
    // mode's raw value serves as the item's text and object name, and chooseMode stores the same
    // value.
    for (ServerMode mode : {ServerMode::prod, ServerMode::dev, ServerMode::local}) {
        QAction *item = menu->addAction(rawValue(mode));
        item->setObjectName(rawValue(mode));
        if (mode == m_mode)
            item->setIcon(QIcon(QPixmap::fromImage(Symbols::image(QStringLiteral("checkmark"), 16, paletteColor(ColorToken::text)))));
        // The mode is captured by value, as the loop variable is gone by the time an item is
        // chosen.
        connect(item, &QAction::triggered, this, [this, mode] { chooseMode(mode); });
    }
}

} // namespace murvane
