// The sidebar's teams, below the sections: a heading with the button that creates a team, then one
// row per team of the user. A row opens that team's configuration sheet, the button the form that
// names a new team; one sheet at a time, over the sidebar's window. Main thread only.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedTeams.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace murvane {

class SidebarRow;
class TeamsViewModel;

class SidebarTeamsList : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarTeamsList(TeamsViewModel &teams, QWidget *parent = nullptr);

    // The clicks: the creation form, and the configuration sheet of one team.
    void presentCreateForm();
    void presentConfiguration(const Authorized::TeamSummary &team);

private:
    void rebuild();

    QPointer<TeamsViewModel> m_teams;
    QAbstractButton *m_create = nullptr;
    QWidget *m_rowsHolder = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<SidebarRow *> m_rows;
    QPointer<QWidget> m_sheet;
};

} // namespace murvane
