// The team configuration shown during the teams walkthrough: the team's name, the three tabs with
// the one the current step is about highlighted, and that tab's view, so the spotlight has real
// controls to point at. The tabs only show which tab is meant; they take no clicks.
#pragma once

#include "Murvane/Teams/TeamSettingsViews.h"
#include "Murvane/Teams/TeamsViewModel.h"

#include "MurvaneOnboarding/Walkthrough.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace murvane {

class WalkthroughManager;

class TeamConfigWalkthroughContent : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize panelSize{500, 520};
    static constexpr double cornerRadius = 12;

    TeamConfigWalkthroughContent(TeamsViewModel &teamsViewModel, Authorized::TeamSummary team,
                                 std::optional<WalkthroughAnchorId> currentAnchor, QWidget *parent = nullptr);

    // Whether the window shows the panel: the teams block is active, its current step points at one
    // of the three team tabs (a step without an anchor counts as the team-create button), and the
    // user has a team.
    static bool isShown(std::optional<WalkthroughBlockId> activeBlock, const std::optional<WalkthroughStep> &step,
                        bool hasTeam);
    static bool isShown(const WalkthroughManager &manager, const TeamsViewModel *teams);
    // The tab a step's anchor is about; members for every other anchor and for none.
    static TeamConfigSheet::Tab tabFor(std::optional<WalkthroughAnchorId> anchor);

    const Authorized::TeamSummary &team() const { return m_team; }
    std::optional<WalkthroughAnchorId> currentAnchor() const { return m_currentAnchor; }
    void setCurrentAnchor(std::optional<WalkthroughAnchorId> anchor);
    TeamConfigSheet::Tab selectedTab() const { return tabFor(m_currentAnchor); }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void load();
    void showTabContent();

    QPointer<TeamsViewModel> m_teams;
    Authorized::TeamSummary m_team;
    std::optional<WalkthroughAnchorId> m_currentAnchor;
    QList<QWidget *> m_tabs;
    QWidget *m_contentHolder = nullptr;
    QWidget *m_tabContent = nullptr;
};

} // namespace murvane
