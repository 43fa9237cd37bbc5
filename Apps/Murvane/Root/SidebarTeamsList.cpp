// The sidebar's teams: the heading with the create button, the team rows, and the sheets they open.
#include "Murvane/Root/SidebarTeamsList.h"

#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/Root/SidebarRow.h"
#include "Murvane/Teams/TeamCreateForm.h"
#include "Murvane/Teams/TeamSettingsViews.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvaneUI/FontStore.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace murvane {

namespace {

// A symbol centred in the button, in the token's colour of the appearance in effect.
ButtonStyleNone *symbolButton(const QString &symbol, int side, QWidget *parent,
                              ColorToken token = ColorToken::textTertiary)
{
    // The token is captured, not a colour: paletteColor is asked at each paint, so a repaint is
    // enough to pick up a changed palette.
    return new ButtonStyleNone(
            [symbol, side, token](QPainter &painter, const QRect &rect) {
                // QRect::center() is a whole pixel, and the added 0.5 moves to that pixel's
                // middle. In a button 18 wide the centre is 8, so a symbol of 12 runs from 2.5 to
                // 14.5.
                const QRectF frame(rect.center().x() - side / 2.0 + 0.5, rect.center().y() - side / 2.0 + 0.5, side,
                                   side);
                Symbols::draw(painter, symbol, frame, paletteColor(token));
            },
            parent);
}

// A symbol that only marks (a team's row is pressed whole, and named by the team): drawn as the
// buttons' are, and no button for a screen reader to meet without a name.
class SymbolMark final : public QWidget
{
public:
    SymbolMark(const QString &symbol, int side, ColorToken token, QWidget *parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_side(side)
        , m_token(token)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect area = rect();
        // The same placement as in symbolButton: a mark of 13 in a 22 × 18 area starts at 4, 2.
        const QRectF frame(area.center().x() - m_side / 2.0 + 0.5, area.center().y() - m_side / 2.0 + 0.5, m_side, m_side);
        Symbols::draw(painter, m_symbol, frame, paletteColor(m_token));
    }

private:
    QString m_symbol;
    int m_side;
    ColorToken m_token;
};

} // namespace

// Builds the heading once and leaves the rows to rebuild(). The model comes as a reference, so it
// must exist here, but is kept in a QPointer that turns null if it is destroyed first; the methods
// that use it later test for that.
SidebarTeamsList::SidebarTeamsList(TeamsViewModel &teams, QWidget *parent)
    : QWidget(parent)
    , m_teams(&teams)
{
    setObjectName(QStringLiteral("sidebarTeams"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(2);

    auto *heading = new QWidget(this);
    auto *headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(8, 0, 4, 2);
    headingLayout->setSpacing(4);
    headingLayout->addWidget(new TokenLabel(WindowTexts::text("app.sidebar.teams"), ColorToken::textTertiary,
                                            appFont(11, QFont::Medium), heading),
                             1);
    auto *create = symbolButton(QStringLiteral("plus"), 12, heading);
    create->setObjectName(QStringLiteral("sidebarCreateTeam"));
    create->setFixedSize(18, 18);
    create->setToolTip(WindowTexts::text("team.create.title"));
    // The button shows only a symbol, so a screen reader needs this name. It is copied once and
    // does not follow a later change of the tooltip.
    create->setAccessibleName(create->toolTip());
    connect(create, &QAbstractButton::clicked, this, &SidebarTeamsList::presentCreateForm);
    walkthroughAnchor(create, WalkthroughAnchorId::teamCreateButton);
    headingLayout->addWidget(create);
    m_create = create;
    layout->addWidget(heading);

    // The rows get a holder of their own, so replacing them never touches the heading or the
    // create button.
    m_rowsHolder = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsHolder);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    layout->addWidget(m_rowsHolder);

    connect(&teams, &TeamsViewModel::teamsChanged, this, &SidebarTeamsList::rebuild);
    // The signal only reports later changes; this call lists the teams the model already has.
    rebuild();
}

// Replaces every row instead of comparing old and new teams, so pointers to rows or their children
// do not survive a teamsChanged signal.
void SidebarTeamsList::rebuild()
{
    // Deleting a row deletes its label, symbols and name too, and Qt takes it out of the layout.
    // The list is cleared before the model is tested, so no dangling pointers remain when the
    // model is gone.
    qDeleteAll(m_rows);
    m_rows.clear();
    if (!m_teams)
        return;
    for (const Authorized::TeamSummary &team : m_teams->teams()) {
        auto *label = new QWidget(m_rowsHolder);
        auto *layout = new QHBoxLayout(label);
        layout->setContentsMargins(8, 0, 0, 0);
        layout->setSpacing(8);
        auto *icon = new SymbolMark(QStringLiteral("person.3"), 13, ColorToken::textMuted, label);
        icon->setFixedSize(22, 18);
        auto *name = new ElidingTokenLabel(team.name, ColorToken::text, appFont(13, QFont::Normal), label);
        // The gear says what a click on the row does: the team's settings.
        auto *gear = new SymbolMark(QStringLiteral("gearshape"), 11, ColorToken::textTertiary, label);
        gear->setFixedSize(16, 16);
        layout->addWidget(icon);
        // The stretch gives the name all the spare width, which keeps the gear at the trailing
        // edge and makes a long name elide.
        layout->addWidget(name, 1);
        layout->addWidget(gear);
        // The list is still empty only for the first team, as rows are appended at the end of the
        // loop. One gear therefore carries the walkthrough anchor, and each rebuild sets it on the
        // new first row.
        if (m_rows.isEmpty())
            walkthroughAnchor(gear, WalkthroughAnchorId::teamConfigGear);
        // The summary is captured by value, so the click does not depend on the model's list still
        // holding it. Padding of 6 above and below the 18-high icon makes the row at least 30
        // high.
        auto *row = new SidebarRow(label, 6, [this, team] { presentConfiguration(team); }, m_rowsHolder);
        row->setObjectName(QStringLiteral("sidebarTeam"));
        row->setAccessibleName(team.name);
        row->setToolTip(WindowTexts::text("app.sidebar.team.configure"));
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

void SidebarTeamsList::presentCreateForm()
{
    // m_sheet becomes null by itself when the sheet is deleted, so nothing has to reset it. Until
    // then another click is ignored, even if the sheet is merely hidden.
    if (!m_teams || m_sheet)
        return;
    m_sheet = TeamCreateFormView::present(window(), *m_teams);
}

void SidebarTeamsList::presentConfiguration(const Authorized::TeamSummary &team)
{
    // Shares m_sheet with the creation form, so an open form blocks this sheet and the other way
    // round.
    if (!m_teams || m_sheet)
        return;
    m_sheet = TeamConfigSheet::present(window(), *m_teams, team);
}

} // namespace murvane
