// The Home tab: the centred column, the choice between the welcome checklist and the page, the
// header and the setup bars, and the minute clock.
#include "Murvane/Home/HomeView.h"

#include "Murvane/Home/HomeLabels.h"
#include "Murvane/Home/HomeSetupBars.h"
#include "Murvane/Home/HomeTexts.h"
#include "Murvane/Home/HomeWelcomeChecklist.h"
#include "Murvane/Library/ProfileModel.h"
#include "Murvane/Recordings/RecordingList.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsViewModel.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>

namespace murvane::Home {

namespace HomeViewFile {

QLabel *headerLabel(double size, QFont::Weight weight, ColorToken colour, QWidget *parent)
{
    QLabel *label = homeLabel(QString(), size, weight, colour, parent);
    if (size <= 10) {
        QFont font = label->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        label->setFont(font);
    }
    return label;
}

} // namespace HomeViewFile

using namespace HomeViewFile;

HomeView::HomeView(Options options, QWidget *parent)
    : QScrollArea(parent)
    , m_options(std::move(options))
    , m_now(Clock::shared().now())
{
    setObjectName(QStringLiteral("homeView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("homePage"));
    m_page->setAutoFillBackground(true);
    QPalette background = m_page->palette();
    background.setColor(QPalette::Window, paletteColor(ColorToken::bg));
    m_page->setPalette(background);
    auto *row = new QHBoxLayout(m_page);
    // The page never gets less than its content needs: the scroll view scrolls instead.
    row->setSizeConstraint(QLayout::SetMinimumSize);
    row->setContentsMargins(32, 40, 32, 32);
    row->addStretch(1);
    m_column = new QWidget(m_page);
    m_column->setObjectName(QStringLiteral("homeColumn"));
    m_column->setMaximumWidth(columnWidth);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_column, 100);
    row->addStretch(1);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(28);
    setWidget(m_page);

    if (m_options.setupModel) {
        connect(m_options.setupModel, &HomeSetupModel::presentationChanged, this, &HomeView::rebuild);
        connect(m_options.setupModel, &HomeSetupModel::completedChanged, this, [this] {
            // The bar shows the count: it follows every refresh.
            if (m_options.setupModel->presentation().kind == HomeSetupPresentation::Kind::bar)
                rebuild();
        });
    }
    if (m_options.profile)
        connect(m_options.profile, &Profile::Model::userChanged, this, &HomeView::updateHeader);
    m_clock = Scheduler::shared().scheduleRepeating(clockInterval, [this] { tick(); }, this);
    rebuild();
}

HomeView::~HomeView()
{
    if (m_clock)
        Scheduler::shared().cancel(*m_clock);
}

bool HomeView::isWindowShown() const
{
    const QWidget *window = this->window();
    if (!window || !window->isVisible())
        return false;
    return !(window->windowState() & Qt::WindowMinimized);
}

void HomeView::tick()
{
    // A Home beside another application keeps its time; only a hidden or minimised window waits.
    if (!isWindowShown())
        return;
    m_now = Clock::shared().now();
    updateHeader();
}

bool HomeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow
        && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show))
        tick();
    return QScrollArea::eventFilter(watched, event);
}

bool HomeView::isHomeEmpty() const
{
    if (m_options.setupModel && m_options.setupModel->debugForceEmpty())
        return *m_options.setupModel->debugForceEmpty();
    const Recordings::List<Recordings::Preview> *previews
            = m_options.recordings ? m_options.recordings->previews() : nullptr;
    return !previews || previews->recordings().isEmpty();
}

void HomeView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (QWidget *window = this->window(); window != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window;
        window->installEventFilter(this);
    }
    tick();
    if (!m_options.setupModel)
        return;
    m_options.setupModel->refresh();
    analytics::AppNavigation input{.meta = analytics::Meta{QStringLiteral("Open Home"), Version(3, 5, 0)}};
    input.feature = analytics::AppFeature::home;
    input.placement = analytics::Placement::home;
    input.tab = analytics::AppTab::home;
    input.action = analytics::UserAction::open;
    input.metadata = openHomeMetadata(isHomeEmpty(), m_options.setupModel->presentation());
    AnalyticsTracker::trackEvent(AnalyticsEvent::appNavigation(input));
}

void HomeView::updateHeader()
{
    if (m_date)
        m_date->setText(dateLine(m_now));
    if (m_greeting)
        m_greeting->setText(greeting(m_now, m_options.profile ? m_options.profile->user().name : QString()));
}

void HomeView::rebuild()
{
    // Old pieces go in a later turn: a button of theirs may be what changed the presentation.
    while (QLayoutItem *item = m_columnLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_checklist = nullptr;
    m_date = nullptr;
    m_greeting = nullptr;
    HomeSetupModel *setup = m_options.setupModel;
    const HomeSetupPresentation presentation = setup ? setup->presentation() : HomeSetupPresentation::hidden();
    if (presentation.kind == HomeSetupPresentation::Kind::welcome) {
        m_checklist = new WelcomeChecklist(setup, m_options.performSetupStep, m_column);
        m_columnLayout->addWidget(m_checklist);
        m_columnLayout->addStretch(1);
        return;
    }

    auto *header = new QWidget(m_column);
    header->setObjectName(QStringLiteral("homeHeader"));
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    m_date = headerLabel(10, QFont::Medium, ColorToken::textTertiary, header);
    m_greeting = headerLabel(22, QFont::Bold, ColorToken::text, header);
    headerLayout->addWidget(m_date);
    headerLayout->addWidget(m_greeting);
    m_columnLayout->addWidget(header);
    updateHeader();

    if (presentation.kind == HomeSetupPresentation::Kind::bar)
        m_columnLayout->addWidget(new SetupBar(setup, presentation.next, m_options.performSetupStep, m_column));
    else if (presentation.kind == HomeSetupPresentation::Kind::complete)
        m_columnLayout->addWidget(new SetupCompleteBar(setup, m_column));
    m_columnLayout->addStretch(1);
}

} // namespace murvane::Home
