// Team configuration panel of the teams walkthrough.
#include "Murvane/MainWindow/TeamConfigWalkthroughContent.h"

#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneAPI/API.h"
#include "MurvaneOnboarding/WalkthroughManager.h"
#include "MurvaneUI/FontStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace murvane {

namespace {

// One entry of the tab strip: its title on a rounded fill when it is the selected tab.
class WalkthroughTeamTab : public QWidget
{
public:
    // The fixed size policy holds the tab to exactly sizeHint(), so the fill hugs the title and
    // spare width in the row goes to the stretch after the tabs.
    WalkthroughTeamTab(TeamConfigSheet::Tab tab, QWidget *parent)
        : QWidget(parent)
        , m_tab(tab)
    {
        setObjectName(QStringLiteral("teamTab.") + rawValue(tab));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Changes only the fill and the text colour. The font that belongs to the state is set
    // separately by showTabContent().
    void setSelected(bool selected)
    {
        if (m_selected == selected)
            return;
        m_selected = selected;
        updateGeometry();
        update();
    }
    // Measured with the font set at the moment, with 12 points at each side and 6 above and below:
    // a title 50 wide and 15 high gives 74 by 27.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(TeamConfigSheet::title(m_tab)) + 24, metrics.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(shape, paletteColor(ColorToken::surfaceSelected));
        }
        painter.setFont(font());
        painter.setPen(paletteColor(m_selected ? ColorToken::text : ColorToken::textMuted));
        painter.drawText(rect(), Qt::AlignCenter, TeamConfigSheet::title(m_tab));
    }
    // The selected weight can make the title wider, so the layout has to ask for the size again;
    // otherwise the title would be drawn into its old width.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange)
            updateGeometry();
        QWidget::changeEvent(event);
    }

public:
    QFont fontFor(bool selected) const { return appFont(12, selected ? QFont::Medium : QFont::Normal); }

private:
    TeamConfigSheet::Tab m_tab;
    bool m_selected = false;
};

// A 1-point line in the border colour.
class WalkthroughTeamDivider : public QWidget
{
public:
    explicit WalkthroughTeamDivider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), paletteColor(ColorToken::border));
    }
};

} // namespace

// Builds the parts that stay for the panel's whole life: name, tab strip, divider and an empty
// scroll area. The view model is only pointed to, not owned. Nothing is fetched here; load() waits
// until the panel is shown.
TeamConfigWalkthroughContent::TeamConfigWalkthroughContent(TeamsViewModel &teamsViewModel, Authorized::TeamSummary team,
                                                           std::optional<WalkthroughAnchorId> currentAnchor,
                                                           QWidget *parent)
    : QWidget(parent)
    , m_teams(&teamsViewModel)
    , m_team(std::move(team))
    , m_currentAnchor(currentAnchor)
{
    setObjectName(QStringLiteral("teamConfigWalkthrough"));
    setFixedSize(panelSize);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 24, 16);
    auto *name = new TokenLabel(m_team.name, ColorToken::text, appFont(22, QFont::Bold), this);
    name->setObjectName(QStringLiteral("teamName"));
    header->addWidget(name, 1);
    layout->addLayout(header);

    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(24, 0, 24, 12);
    strip->setSpacing(2);
    // showTabContent() looks a tab up by its enum value as an index into m_tabs, so allCases() has
    // to yield the tabs in the order of their values, counting from zero.
    for (TeamConfigSheet::Tab tab : allCases<TeamConfigSheet::Tab>()) {
        auto *entry = new WalkthroughTeamTab(tab, this);
        m_tabs.append(entry);
        strip->addWidget(entry);
    }
    strip->addStretch(1);
    layout->addLayout(strip);

    auto *divider = new WalkthroughTeamDivider(this);
    divider->setObjectName(QStringLiteral("teamConfigDivider"));
    layout->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width, so content is laid out to fit across and only its
    // height can call for scrolling.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_contentHolder = new QWidget(scroll);
    m_contentHolder->setAutoFillBackground(false);
    auto *content = new QVBoxLayout(m_contentHolder);
    content->setContentsMargins(24, 0, 24, 0);
    content->setSpacing(0);
    // The tab's view sits 16 points below the divider; the space under it takes what is left.
    content->addSpacing(16);
    // The spacing is item 0 and this stretch is item 1 of the layout; showTabContent() inserts the
    // tab's view at index 1 and relies on that order.
    content->addStretch(1);
    scroll->setWidget(m_contentHolder);
    // The panel's rounded background shows through, bottom corners included.
    m_contentHolder->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    // Needs m_tabs and m_contentHolder filled, so it comes last.
    showTabContent();
}

bool TeamConfigWalkthroughContent::isShown(std::optional<WalkthroughBlockId> activeBlock,
                                           const std::optional<WalkthroughStep> &step, bool hasTeam)
{
    // An empty activeBlock compares unequal to the teams block and so gives false as well.
    if (activeBlock != WalkthroughBlockId::teamsOverview || !hasTeam)
        return false;
    // Having no step at all is treated like a step without an anchor. The create button is not one
    // of the three tabs, so both cases give false.
    const WalkthroughAnchorId anchor =
            step && step->anchorId ? *step->anchorId : WalkthroughAnchorId::teamCreateButton;
    return anchor == WalkthroughAnchorId::teamMembersTab || anchor == WalkthroughAnchorId::teamRolesTab
           || anchor == WalkthroughAnchorId::teamGeneralTab;
}

// Reads the manager's present state and passes it to the overload above. A null view model counts
// as having no team.
bool TeamConfigWalkthroughContent::isShown(const WalkthroughManager &manager, const TeamsViewModel *teams)
{
    const std::optional<WalkthroughBlock> &block = manager.activeBlock();
    return isShown(block ? std::optional(block->id) : std::nullopt, manager.currentStep(), teams && teams->hasTeam());
}

// An empty optional equals neither anchor, so it falls through to members. selectedTab() is
// computed from this each time, so there is no stored selection that could disagree with the
// anchor.
TeamConfigSheet::Tab TeamConfigWalkthroughContent::tabFor(std::optional<WalkthroughAnchorId> anchor)
{
    if (anchor == WalkthroughAnchorId::teamRolesTab)
        return TeamConfigSheet::Tab::roles;
    if (anchor == WalkthroughAnchorId::teamGeneralTab)
        return TeamConfigSheet::Tab::general;
    return TeamConfigSheet::Tab::members;
}

// Rebuilds the content only when the tab really changes. Going from teamMembersTab to
// teamCreateButton stays on members, so the existing view and its state are kept.
void TeamConfigWalkthroughContent::setCurrentAnchor(std::optional<WalkthroughAnchorId> anchor)
{
    if (m_currentAnchor == anchor)
        return;
    // Must be read before the assignment, because selectedTab() depends on m_currentAnchor.
    const TeamConfigSheet::Tab before = selectedTab();
    m_currentAnchor = anchor;
    if (selectedTab() != before)
        showTabContent();
}

// Marks the selected tab, then replaces the previous tab's view with a new one. Anything held in
// the old view, such as its scroll position or unsaved input, goes with it.
void TeamConfigWalkthroughContent::showTabContent()
{
    const TeamConfigSheet::Tab selected = selectedTab();
    for (QWidget *widget : m_tabs) {
        // The cast holds because the constructor puts nothing but WalkthroughTeamTab objects in
        // m_tabs.
        auto *entry = static_cast<WalkthroughTeamTab *>(widget);
        // value() gives null for an index out of range, so in that case no tab is marked.
        const bool isSelected = widget == m_tabs.value(int(selected));
        entry->setFont(entry->fontFor(isSelected));
        entry->setSelected(isSelected);
    }
    auto *content = static_cast<QVBoxLayout *>(m_contentHolder->layout());
    // Only the selected tab's view exists.
    delete m_tabContent;
    // Cleared at once because the return below can leave without a new view, and the next call
    // would then delete the same pointer twice. Deleting the widget also takes it out of the
    // layout, which leaves index 1 free again.
    m_tabContent = nullptr;
    // With the view model gone, the tabs stay marked correctly but the area below them remains
    // empty.
    if (!m_teams)
        return;
    switch (selected) {
    case TeamConfigSheet::Tab::members:
        m_tabContent = new TeamMembersSettingsView(*m_teams, m_team.id, m_team.role, m_contentHolder);
        break;
    case TeamConfigSheet::Tab::roles:
        m_tabContent = new TeamRolesSettingsView(TeamRolesSettingsView::standardPermissions(), m_contentHolder);
        break;
    case TeamConfigSheet::Tab::general:
        m_tabContent = new TeamGeneralSettingsView(*m_teams, m_team.id, m_team.role, {}, m_contentHolder);
        break;
    }
    // Between the leading space and the trailing stretch.
    content->insertWidget(1, m_tabContent);
}

// Asks for the team's details and its members separately. Without an API client the details are
// skipped, while the member request is still handed to the view model.
void TeamConfigWalkthroughContent::load()
{
    if (!m_teams)
        return;
    if (Authorized::Client *api = m_teams->api()) {
        // The callback holds a weak pointer to the view model and nothing of the panel. A late
        // result still reaches the model after the panel has closed, and is dropped if the model
        // is gone.
        QPointer<TeamsViewModel> teams = m_teams;
        executeAsync(api->fetchTeam(m_team.id), [teams](Result<Authorized::Team> result) {
            if (teams)
                teams->fetchTeamDetail(std::move(result));
        });
    }
    m_teams->fetchMembers(m_team.id);
}

void TeamConfigWalkthroughContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and do not fetch again. Hiding and showing the panel from code does.
    if (!event->spontaneous())
        load();
}

// Pixels outside the rounded path are left unpainted, so whatever lies behind the panel shows at
// its corners.
void TeamConfigWalkthroughContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, paletteColor(ColorToken::bg));
}

} // namespace murvane
