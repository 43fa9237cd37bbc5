// Settings window root.
#include "Murvane/Settings/SettingsRootView.h"

#include "Murvane/Integrations/IntegrationsPageModel.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Localization/Localization.h"
#include "Murvane/Settings/SettingsIntegrationsPage.h"
#include "Murvane/Settings/SettingsSearch.h"
#include "Murvane/Settings/SettingsSidebar.h"
#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/Bundle.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>
#include <QTimer>

#include <memory>

namespace murvane::Settings {

void RootState::presentAlert(const QString &title, const QString &message)
{
    m_alert = {title, message, true};
    Q_EMIT alertChanged();
}

void RootState::dismissAlert()
{
    if (!m_alert.isPresented)
        return;
    m_alert.isPresented = false;
    Q_EMIT alertChanged();
}

QString RootView::appearanceIdentity()
{
    return murvane::rawValue(FontStore::shared().family()) + u'-'
           + ThemeManager::rawValue(ThemeAppearanceStore::shared().mode()) + u'-'
           + (Theme::effectiveAppearanceIsDark() ? u"dark-" : u"light-")
           + QString::number(PaletteStore::shared().version()) + u'-'
           + murvane::rawValue(FontStore::shared().textSize());
}

CalendarViewModel &RootView::calendarViewModel()
{
    if (!m_calendarViewModel)
        m_calendarViewModel = new CalendarViewModel(m_options.calendarEnvironment, this);
    return *m_calendarViewModel;
}

bool RootView::scrollsInProxy(Category category)
{
    return category != Category::events && category != Category::connections;
}

RootView::RootView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_selectedTab(m_options.selectedTab)
    , m_state(new RootState(this))
    , m_viewModel(new ViewModel(m_options.viewModelEnvironment, this))
{
    setObjectName(QStringLiteral("settingsRoot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 0);
    connect(m_state, &RootState::alertChanged, this, &RootView::showAlert);
    // Colours are set into the widgets as they are made: a new mode or palette builds them anew.
    // A new text size or family only changes fonts: the same widgets take them, re-lay out and
    // repaint (the picker that asked stays, as does what the user was doing on the page).
    auto coloursChanged = [this] {
        if (appearanceIdentity() == m_identity) {
            m_afterDialog->stop();
            return;
        }
        // A page's dialog may be running its own loop (the Obsidian vault's folder to choose): the
        // page and model it returns to must outlive it, so the window is built anew after it.
        if (QThread::currentThread()->loopLevel() > 1) {
            m_afterDialog->start();
            return;
        }
        // Built anew, the page stays where it was scrolled to (the desktop's switch can come
        // while the person is far down a page). The page's scroll area: the page, or one it holds.
        const auto pageScroll = [](QWidget *page) -> QAbstractScrollArea * {
            if (!page)
                return nullptr;
            if (auto *area = qobject_cast<QAbstractScrollArea *>(page))
                return area;
            return page->findChild<QAbstractScrollArea *>(QStringLiteral("settingsPageScroll"));
        };
        m_afterDialog->stop();
        QAbstractScrollArea *scrolled = pageScroll(m_page);
        const int offset = scrolled ? scrolled->verticalScrollBar()->value() : 0;
        // The Connections page stays on the category the person chose: on every category the
        // rows above are others, and the offset would show them.
        const IntegrationsView *integrations = m_page ? m_page->findChild<IntegrationsView *>() : nullptr;
        const auto category = integrations ? std::optional(integrations->model().selectedCategory()) : std::nullopt;
        rebuild();
        if (IntegrationsView *rebuilt = category ? m_page->findChild<IntegrationsView *>() : nullptr)
            rebuilt->model().setSelectedCategory(*category);
        QAbstractScrollArea *area = pageScroll(m_page);
        if (offset <= 0 || !area)
            return;
        // Once the new page is laid out as tall as the old one was.
        QScrollBar *bar = area->verticalScrollBar();
        if (bar->maximum() >= offset) {
            bar->setValue(offset);
            return;
        }
        auto restore = std::make_shared<QMetaObject::Connection>();
        *restore = connect(bar, &QScrollBar::rangeChanged, bar, [bar, offset, restore](int, int maximum) {
            if (maximum < offset)
                return;
            bar->setValue(offset);
            QObject::disconnect(*restore);
        });
    };
    m_afterDialog = new QTimer(this);
    m_afterDialog->setInterval(100);
    connect(m_afterDialog, &QTimer::timeout, this, coloursChanged);
    auto fontsChanged = [this] {
        const QString identity = appearanceIdentity();
        if (identity == m_identity)
            return;
        m_identity = identity;
        refreshAppFonts(this);
        // The search starts afresh, as with a window built anew.
        m_sidebar->resetSearch();
    };
    connect(&FontStore::shared(), &FontStore::familyChanged, this, fontsChanged);
    connect(&FontStore::shared(), &FontStore::textSizeChanged, this, fontsChanged);
    connect(&ThemeAppearanceStore::shared(), &ThemeAppearanceStore::modeChanged, this, coloursChanged);
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, coloursChanged);
    // The look in effect changes without a new mode when the mode follows the desktop and the
    // desktop is switched.
    onThemeChange(this, coloursChanged);
    rebuild();
}

void RootView::rebuild()
{
    m_identity = appearanceIdentity();
    // The old content leaves the layout at once (laid out beside the new one until deleted, it
    // made the window as tall as both).
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *split = new QSplitter(Qt::Horizontal, m_content);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    row->addWidget(split);

    m_sidebar = new Sidebar({.selectedTab = m_selectedTab,
                             .select = [this](Category category) { selectTab(category); },
                             .profileModel = m_options.profileModel,
                             .notificationsPermission = m_options.notificationsPermission,
                             .dismissSheet = m_options.dismissSheet,
                             .showSignOutConfirm = m_options.showSignOutConfirm},
                            split);
    m_sidebar->setMinimumWidth(180);
    split->addWidget(m_sidebar);

    auto *column = new QWidget(split);
    column->setObjectName(QStringLiteral("settingsPageColumn"));
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    m_title = new QLabel(column);
    m_title->setObjectName(QStringLiteral("settingsPageTitle"));
    m_title->setTextFormat(Qt::PlainText);
    setAppFont(m_title, 22, QFont::Bold);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, paletteColor(ColorToken::text));
    m_title->setPalette(titlePalette);
    auto *titleRow = new QVBoxLayout;
    titleRow->setContentsMargins(contentPaddings.left(), contentPaddings.top(), contentPaddings.right(),
                                 contentPaddings.bottom() + 22);
    titleRow->addWidget(m_title);
    columnLayout->addLayout(titleRow);
    auto *divider = new QFrame(column);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, paletteColor(ColorToken::text, 0.2));
    divider->setPalette(dividerPalette);
    columnLayout->addWidget(divider);
    m_pageSlot = new QVBoxLayout;
    m_pageSlot->setContentsMargins(0, 8, 0, 0);
    columnLayout->addLayout(m_pageSlot, 1);
    const QString buildText = m_options.buildText.isEmpty() ? Bundle::main().buildInfo() : m_options.buildText;
    QLabel *build = settingsLabel(buildText, 12, QFont::Normal, column);
    build->setObjectName(QStringLiteral("settingsBuildInfo"));
    QPalette buildPalette = build->palette();
    buildPalette.setColor(QPalette::WindowText, paletteColor(ColorToken::textMuted));
    build->setPalette(buildPalette);
    auto *buildRow = new QVBoxLayout;
    buildRow->setContentsMargins(contentPaddings.left(), 12, contentPaddings.right(), 12);
    buildRow->addWidget(build);
    columnLayout->addLayout(buildRow);
    split->addWidget(column);
    if (QSplitterHandle *handle = split->handle(1)) {
        handle->setAutoFillBackground(true);
        QPalette linePalette = handle->palette();
        linePalette.setColor(QPalette::Window, paletteColor(ColorToken::borderSubtle));
        handle->setPalette(linePalette);
    }
    split->setStretchFactor(1, 1);
    split->setSizes({220, 1000});
    showPage();
}

void RootView::showPage()
{
    m_title->setText(title(m_selectedTab));
    if (m_page)
        m_page->deleteLater();
    QWidget *page = m_options.pages ? m_options.pages(m_selectedTab, *this) : nullptr;
    if (!page)
        page = new QWidget;
    page->setObjectName(QStringLiteral("settingsPage_") + rawValue(m_selectedTab));
    if (scrollsInProxy(m_selectedTab)) {
        // The page's sections and rows reach `highlightBleed` into the column's padding.
        auto *holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(contentPaddings.left() - highlightBleed, 0,
                                         contentPaddings.right() - highlightBleed, contentPaddings.bottom());
        holderLayout->addWidget(page);
        holderLayout->addStretch(1);
        auto *scroll = new SectionScrollProxy(holder);
        m_page = scroll;
    } else {
        m_page = page;
    }
    m_pageSlot->addWidget(m_page);
    if (m_selectedTab == Category::recording && m_options.profileModel)
        m_options.profileModel->fetchUserProfile(false, true);
}

void RootView::selectTab(Category category)
{
    const bool changed = category != m_selectedTab;
    m_selectedTab = category;
    if (m_options.selectedTabChanged)
        m_options.selectedTabChanged(category);
    analytics::AppNavigation input{.meta = analytics::Meta{QStringLiteral("Switch Settings Tab"), Version(3, 0, 0)}};
    input.placement = analytics::Placement::settings;
    input.tab = analyticsTab(category);
    input.action = analytics::UserAction::select;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
    m_viewModel->closeAllPickers();
    if (changed) {
        m_sidebar->setSelectedTab(category);
        showPage();
    }
}

void RootView::setSelectedTabFromHost(Category category)
{
    if (category == m_selectedTab)
        return;
    m_selectedTab = category;
    m_sidebar->setSelectedTab(category);
    showPage();
}

void RootView::showAlert()
{
    const AlertItem &alert = m_state->alertItem();
    if (!alert.isPresented)
        return;
    QPointer<RootState> state(m_state);
    auto *box = new QMessageBox(QMessageBox::NoIcon, alert.title, alert.message, QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setObjectName(QStringLiteral("settingsAlert"));
    box->addButton(localized(QStringLiteral("app.action.ok")), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [state] {
        if (state)
            state->dismissAlert();
    });
    box->open();
}

void RootView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(paletteColor(ColorToken::bg));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

} // namespace murvane::Settings
