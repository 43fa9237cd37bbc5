// The team configuration's tab views.
#include "Murvane/Teams/TeamSettingsViews.h"

#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/OutlinedTextField.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "Murvane/Settings/SettingsRows.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvaneUI/Controls/AccessibilityRole.h"
#include "MurvaneUI/Controls/Alert.h"
#include "MurvaneUI/FontStore.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace murvane {

namespace {

// A titled group of settings on a rounded card.
class TeamSettingsSection : public QWidget
{
public:
    // The title stands above the card, and the card's own layout has no margins or spacing, so
    // rows reach its edges and can draw their separators across the full width. Callers add their
    // rows through content() and give them card() as parent.
    TeamSettingsSection(const QString &title, QWidget *parent)
        : QWidget(parent)
        , m_card(new Card(this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new TokenLabel(title, ColorToken::text, appFont(13, QFont::DemiBold), this));
        layout->addWidget(m_card);
        m_content = new QVBoxLayout(m_card);
        m_content->setContentsMargins(0, 0, 0, 0);
        m_content->setSpacing(0);
    }
    QVBoxLayout *content() const { return m_content; }
    QWidget *card() const { return m_card; }

private:
    class Card : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            // Only the card has a fill and an outline; the title above it stands on the sheet's
            // background.
            QPainter painter(this);
            paintOutlinedRoundedRect(painter, rect(), 10, paletteColor(ColorToken::surface),
                                     paletteColor(ColorToken::borderSubtle));
        }
    };
    Card *m_card;
    QVBoxLayout *m_content;
};

// The first character of each word upper case, the rest lower case ("admin" -> "Admin").
QString capitalisedRole(const QString &role)
{
    // Everything is lowered first, so "ADMIN" and "admin" both give "Admin". A word starts after
    // any character that is neither a letter nor a digit: "team-admin" becomes "Team-Admin". A
    // digit ends the word start without being changed, so "2nd" stays "2nd".
    QString result = role.toLower();
    bool wordStart = true;
    for (QChar &c : result) {
        if (wordStart && c.isLetter())
            c = c.toUpper();
        wordStart = !c.isLetterOrNumber();
    }
    return result;
}

// One member: avatar with initials, e-mail (and the pending mark), role badge, then a 1-point line.
class TeamMemberRow : public QWidget
{
public:
    TeamMemberRow(Authorized::TeamMember member, QWidget *parent)
        : QWidget(parent)
        , m_member(std::move(member))
    {
        // 10 points above the 28-point avatar, 10 below it and 1 for the line make 49.
        // paintEvent() and resizeEvent() use the same numbers, so change them together.
        setFixedHeight(10 + 28 + 10 + 1);
        setToolTip(m_member.email);
        // Painted: a screen reader reads the member as an item of the list, as the row shows them.
        QString spoken = m_member.email + QStringLiteral(", ") + capitalisedRole(m_member.role);
        if (m_member.status == QLatin1String("invited"))
            spoken += QStringLiteral(", ") + WindowTexts::text("settings.team.members.pending");
        setAccessibleName(spoken);
        NSAccessibility::setAccessibilityRole(this, QAccessible::ListItem);
    }
    // The management menu's button at the trailing edge; the badge moves in beside it.
    void setMenuButton(QAbstractButton *button)
    {
        // Call this before the row gets its size: the button is placed in resizeEvent() and not
        // here. paintEvent() tests the pointer to decide how far the badge moves in.
        m_menuButton = button;
        button->setParent(this);
        button->setFixedSize(24, 24);
    }
    const Authorized::TeamMember &member() const { return m_member; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The last pixel row belongs to the separator; the content is centred in the 28 points
        // beside the avatar and not in the full height.
        const int lineY = height() - 1;
        const QRectF avatar(12, 10, 28, 28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(ColorToken::surfaceSecondary));
        painter.drawEllipse(avatar);
        painter.setFont(appFont(11, QFont::Medium));
        painter.setPen(paletteColor(ColorToken::textMuted));
        painter.drawText(avatar, Qt::AlignCenter, TeamMembersSettingsView::initials(m_member.email));

        // Role badge on the trailing side.
        const QFont badgeFont = appFont(10, QFont::Medium);
        const QString role = capitalisedRole(m_member.role);
        const QFontMetricsF badgeMetrics(badgeFont);
        const QSizeF badgeSize(badgeMetrics.horizontalAdvance(role) + 16, badgeMetrics.height() + 6);
        // With a menu button the badge ends 46 from the edge: 12 margin, 24 button and 10 gap. In
        // a row 400 wide the button covers x 364 to 388 and the badge ends at 354; without a
        // button it ends at 388.
        const double trailing = m_menuButton ? 12 + 24 + 10 : 12;
        const QRectF badge(width() - trailing - badgeSize.width(), 10 + (28 - badgeSize.height()) / 2, badgeSize.width(),
                           badgeSize.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(ColorToken::surfaceSecondary));
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.setFont(badgeFont);
        painter.setPen(paletteColor(ColorToken::textMuted));
        painter.drawText(badge, Qt::AlignCenter, role);

        // E-mail, and under it the pending mark for an invitation not accepted yet.
        const bool pending = m_member.status == QLatin1String("invited");
        const QFont emailFont = appFont(13, QFont::Normal);
        const QFont pendingFont = appFont(10, QFont::Medium);
        const QFontMetricsF emailMetrics(emailFont);
        const QFontMetricsF pendingMetrics(pendingFont);
        const double textLeft = avatar.right() + 10;
        // The e-mail gets what is left between avatar and badge. In a row 400 wide with a 60-point
        // badge and no button, the badge starts at 328 and the text at 50, which leaves 268. In a
        // very narrow row the width stops at 0 instead of going negative.
        const double textWidth = std::max(0.0, badge.left() - 10 - textLeft);
        // The e-mail and the pending mark are centred as one block. With heights of 16 and 12 the
        // block is 30 high and starts at 10 + (28 - 30) / 2 = 9; the e-mail alone starts at 16.
        const double blockHeight = emailMetrics.height() + (pending ? 2 + pendingMetrics.height() : 0);
        double y = 10 + (28 - blockHeight) / 2;
        painter.setFont(emailFont);
        painter.setPen(paletteColor(ColorToken::text));
        painter.drawText(QRectF(textLeft, y, textWidth, emailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         emailMetrics.elidedText(m_member.email, Qt::ElideRight, textWidth));
        if (pending) {
            y += emailMetrics.height() + 2;
            painter.setFont(pendingFont);
            painter.setPen(paletteColor(ColorToken::textTertiary));
            painter.drawText(QRectF(textLeft, y, textWidth, pendingMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             WindowTexts::text("settings.team.members.pending"));
        }
        painter.fillRect(QRectF(0, lineY, width(), 1), paletteColor(ColorToken::borderSubtle));
    }

    void resizeEvent(QResizeEvent *) override
    {
        // The button is not in a layout, so it has to follow the trailing edge by hand. The 2
        // centres its 24 points on the 28-point avatar.
        if (m_menuButton)
            m_menuButton->move(width() - 12 - 24, 10 + 2);
    }

private:
    Authorized::TeamMember m_member;
    QAbstractButton *m_menuButton = nullptr;
};

// The "ellipsis" that opens a member's menu.
class EllipsisButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Three dots across the middle.
        painter.setPen(Qt::NoPen);
        // The dots sit 5 apart around the centre: at x 7, 12 and 17 in the 24-point button that a
        // member row makes of it.
        painter.setBrush(paletteColor(ColorToken::textTertiary));
        for (int i = -1; i <= 1; ++i)
            painter.drawEllipse(QPointF(width() / 2.0 + i * 5.0, height() / 2.0), 1.6, 1.6);
    }
};

// A pill button in the accent colour with white text (the save button).
class AccentButton : public QAbstractButton
{
public:
    AccentButton(const QString &title, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setFont(appFont(13, QFont::Normal));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // Leaves 20 points on the left and right of the title and 8 above and below.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 40, metrics.height() + 16};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The button paints itself, so the disabled look has to be painted here too.
        painter.setOpacity(isEnabled() ? 1.0 : 0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(ColorToken::accent));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The team events: the account family, "app_configure", the settings screen and tab.
void trackTeam(const char *name, analytics::UserAction action, const char *metadata)
{
    // The name and the metadata are read as Latin-1, so keep them to plain ASCII in the callers.
    // Feature, placement and tab are the same for the events sent through here; callers vary the
    // name, the action and the metadata.
    analytics::AppAccount input{.meta = analytics::Meta{QString::fromLatin1(name), Version(3, 1, 0)}};
    input.feature = analytics::AppFeature::app_configure;
    input.placement = analytics::Placement::settings;
    input.tab = analytics::AppTab::settings;
    input.action = action;
    input.metadata = QString::fromLatin1(metadata);
    AnalyticsTracker::trackEvent(AnalyticsEvent::appAccount(input));
}

// One slot for the whole process, held in a function's static. It is returned by reference, so
// setAlertPresenter() can assign to it and the delete button can read it; while it is empty the
// alert shows itself.
std::function<void(const std::shared_ptr<Alert> &, QWidget *)> &alertPresenter()
{
    static std::function<void(const std::shared_ptr<Alert> &, QWidget *)> presenter;
    return presenter;
}

// The roles matrix: a header row and one row per permission, three 70-point columns each.
class TeamRolesMatrix : public QWidget
{
public:
    TeamRolesMatrix(const QList<TeamRolesSettingsView::Permission> &permissions, QWidget *parent)
        : QWidget(parent)
        , m_permissions(permissions)
    {
        // The height follows from the number of permissions and never changes afterwards. With the
        // fixed vertical policy the layout gives the matrix just this height, so the rows drawn in
        // paintEvent() fit it.
        setMinimumHeight(headerHeight() + rowHeight() * int(m_permissions.size()));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {360, minimumHeight()}; }

    // Width of one role's column. The label's width and columnRect() both use it, so the titles
    // and the marks stay in line.
    static constexpr int column = 70;
    static int headerHeight() { return 8 + QFontMetrics(appFont(12, QFont::Medium)).height() + 8; }
    // The last point is the separator under the row, which is why the cells are drawn with a
    // height of row - 1.
    static int rowHeight() { return 6 + QFontMetrics(appFont(13, QFont::Normal)).height() + 6 + 1; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int header = headerHeight();
        // The card's rounded top stays visible above the header's fill.
        QPainterPath top;
        // The shape reaches 10 points below the header and the clip cuts it off there, so only the
        // top corners look round and the fill ends in a straight edge above the first row.
        top.addRoundedRect(QRectF(0.5, 0.5, width() - 1, header + 10), 10, 10);
        painter.save();
        painter.setClipRect(QRectF(0, 0, width(), header));
        painter.fillPath(top, paletteColor(ColorToken::surfaceSecondary));
        painter.restore();
        // The label takes what the three columns and the margins of 12 leave. At a width of 400
        // that is 400 - 24 - 210 = 166, so it runs from x 12 to 178, where the owner's column
        // starts.
        const double labelWidth = width() - 24 - 3 * column;
        painter.setFont(appFont(12, QFont::Medium));
        painter.setPen(paletteColor(ColorToken::textMuted));
        painter.drawText(QRectF(12, 0, labelWidth, header), Qt::AlignLeft | Qt::AlignVCenter,
                         WindowTexts::text("settings.team.roles.permission"));
        // The order owner, admin, member must match that of allowed below; a column's index is all
        // that ties a title to its marks.
        const char *roleKeys[] = {"settings.team.roles.owner", "settings.team.roles.admin", "settings.team.roles.member"};
        for (int i = 0; i < 3; ++i)
            painter.drawText(columnRect(i, 0, header), Qt::AlignCenter, WindowTexts::text(roleKeys[i]));

        const int row = rowHeight();
        int y = header;
        for (const TeamRolesSettingsView::Permission &permission : m_permissions) {
            painter.setFont(appFont(13, QFont::Normal));
            painter.setPen(paletteColor(ColorToken::text));
            painter.drawText(QRectF(12, y, labelWidth, row - 1), Qt::AlignLeft | Qt::AlignVCenter,
                             WindowTexts::text(permission.key));
            const bool allowed[] = {permission.owner, permission.admin, permission.member};
            for (int i = 0; i < 3; ++i) {
                const QRectF cell = columnRect(i, y, row - 1);
                // The 12-point mark is centred in its cell, under the centred column title.
                const QRectF mark(cell.center().x() - 6, cell.center().y() - 6, 12, 12);
                Symbols::draw(painter, allowed[i] ? QStringLiteral("checkmark") : QStringLiteral("minus"), mark,
                              paletteColor(allowed[i] ? ColorToken::accent : ColorToken::textTertiary));
            }
            painter.fillRect(QRectF(0, y + row - 1, width(), 1), paletteColor(ColorToken::borderSubtle));
            y += row;
        }
    }

private:
    QRectF columnRect(int index, double y, double height) const
    {
        // Counted from the trailing edge, so the columns keep their place there while the label's
        // width varies. At a width of 400 the columns start at 178, 248 and 318, and the last one
        // ends at 388, 12 short of the edge.
        return {double(width() - 12 - (3 - index) * column), y, double(column), height};
    }

    QList<TeamRolesSettingsView::Permission> m_permissions;
};

// A 200-point text field on a rounded surface with a subtle outline, text on the trailing side.
class TeamTextField : public OutlinedTextField
{
public:
    // The 10-point side margins keep the text off the outline that the base class is given room
    // for.
    TeamTextField(const QString &placeholder, QWidget *parent)
        : OutlinedTextField(ColorToken::surface, parent)
    {
        setFixedWidth(200);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextMargins(10, 6, 10, 6);
        setPlaceholderText(placeholder);
        // Turns off the system's own focus ring on macOS; the attribute has no effect on other
        // platforms.
        setAttribute(Qt::WA_MacShowFocusRect, false);
    }
};

// A setting row: its title on the leading side, the control on the trailing side.
QWidget *teamSettingRow(const QString &title, QWidget *control, QWidget *parent)
{
    // The control moves into the row and is deleted with it, whatever parent it was made with. A
    // caller that keeps a pointer to it, as the general tab does for its two fields, may use that
    // pointer only as long as the row lives.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(new TokenLabel(title, ColorToken::text, appFont(13, QFont::Normal), row));
    layout->addStretch(1);
    control->setParent(row);
    layout->addWidget(control);
    return row;
}

} // namespace

// The key is put together from the tab's raw value, so a new tab needs a text under
// "settings.team.tab." plus that value. The strip and the roles section share this title.
QString TeamConfigSheet::title(Tab tab)
{
    return WindowTexts::text(QStringLiteral("settings.team.tab.") + rawValue(tab));
}

// The role handed in wins; the model's list of teams is asked only when that role is empty. An
// empty result means that no role is known, and both canManageMembers() and isOwner() then answer
// no.
QString viewerRole(const TeamsViewModel *teams, const QString &teamId, const QString &teamRole)
{
    if (!teamRole.isEmpty())
        return teamRole;
    if (!teams)
        return {};
    for (const Authorized::TeamSummary &team : teams->teams()) {
        if (team.id == teamId)
            return team.role;
    }
    return {};
}

// ---- Sheet --------------------------------------------------------------------------------------

namespace {

// One tab of the strip: medium text on the selected fill when selected, else muted.
class SheetTabButton : public QAbstractButton
{
public:
    SheetTabButton(TeamConfigSheet::Tab tab, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(TeamConfigSheet::title(tab));
        // A click toggles a checkable button before its handler runs, so the click alone does not
        // settle which tab looks selected; showTab() sets the state of each button afterwards.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("teamSheetTab_") + rawValue(tab));
        // The strip's tabs read as tabs, not as check boxes.
        NSAccessibility::setAccessibilityRole(this, QAccessible::PageTab);
    }
    QSize sizeHint() const override
    {
        // Measured with the medium font even for a tab drawn in the normal one, so the strip does
        // not shift when the selection moves.
        const QFontMetrics metrics(appFont(12, QFont::Medium));
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(paletteColor(ColorToken::surfaceSelected));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        painter.setFont(appFont(12, isChecked() ? QFont::Medium : QFont::Normal));
        painter.setPen(paletteColor(isChecked() ? ColorToken::text : ColorToken::textMuted));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

class CloseMark : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;
    // The cross covers 8 to 20 in both directions, centred in the 28 points, so the clickable area
    // is larger than the mark.
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(painter, QStringLiteral("xmark"), QRectF(8, 8, 12, 12), paletteColor(ColorToken::textMuted));
    }
};

} // namespace

// Builds the header, the tab strip, the divider and the scroll area, and ends with showTab(),
// which fills that area. The strip and the scroll area must exist by then. The sheet keeps its own
// copy of the team's summary, so its name and role here do not change with the model's list.
TeamConfigSheet::TeamConfigSheet(TeamsViewModel &teamsViewModel, Authorized::TeamSummary team,
                                 std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent)
    , m_teams(&teamsViewModel)
    , m_team(std::move(team))
    , m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("teamConfigSheet"));
    setFixedSize(sheetSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 24, 16);
    auto *name = new TokenLabel(m_team.name, ColorToken::text, appFont(22, QFont::Bold), this);
    name->setObjectName(QStringLiteral("teamSheetName"));
    // The team's name is free text, so it is shown as it stands and not read as markup.
    name->setTextFormat(Qt::PlainText);
    header->addWidget(name, 1);
    auto *close = new CloseMark(this);
    close->setObjectName(QStringLiteral("teamSheetClose"));
    close->setAccessibleName(WindowTexts::text("app.action.close"));
    close->setFixedSize(28, 28);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    header->addWidget(close);
    layout->addLayout(header);

    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(24, 0, 24, 12);
    strip->setSpacing(2);
    // The buttons are appended in the order of allCases, and showTab() matches them to the tabs by
    // that index.
    for (Tab tab : allCases<Tab>()) {
        auto *button = new SheetTabButton(tab, this);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        m_tabButtons.append(button);
        strip->addWidget(button);
    }
    strip->addStretch(1);
    layout->addLayout(strip);

    // Only holds a place in the layout; the sheet paints the line at this widget's geometry and
    // finds it by its object name.
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("teamSheetDivider"));
    layout->addWidget(divider);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the background painted by the sheet show through behind the tab's content.
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    // The team's details and members as the sheet appears.
    teamsViewModel.fetchTeamDetail(m_team.id);
    teamsViewModel.fetchMembers(m_team.id);
    showTab();
}

void TeamConfigSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
    // Looked up at each paint, so the line stays where the layout puts the divider. The child
    // paints nothing of its own, and the sheet's colour shows through it.
    if (QWidget *divider = findChild<QWidget *>(QStringLiteral("teamSheetDivider")))
        painter.fillRect(divider->geometry(), paletteColor(ColorToken::borderSubtle));
}

// The selected tab is stored first because showTab() reads it for the strip as well as for the
// content.
void TeamConfigSheet::selectTab(Tab tab)
{
    m_selectedTab = tab;
    showTab();
}

// Replaces the content with a newly made view each time, also when the current tab is clicked
// again. Text typed into the general tab but not saved is therefore lost on leaving it, and a role
// is looked up again on coming back.
void TeamConfigSheet::showTab()
{
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        const bool selected = allCases<Tab>()[i] == m_selectedTab;
        // Set on every button in turn: it clears the old tab and also turns the current one back
        // on after a click has toggled it off.
        static_cast<QAbstractButton *>(m_tabButtons[i])->setChecked(selected);
        NSAccessibility::setAccessibilityChecked(m_tabButtons[i], selected);
    }
    // Without a model there is nothing to build from; the view shown so far stays.
    if (!m_teams)
        return;
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(24, 16, 24, 16);
    holderLayout->setSpacing(0);
    // A tab shown asks for what it shows: the members, or the team's details.
    switch (m_selectedTab) {
    case Tab::members:
        m_teams->fetchMembers(m_team.id);
        m_tabView = new TeamMembersSettingsView(*m_teams, m_team.id, m_team.role, holder);
        break;
    case Tab::roles:
        m_tabView = new TeamRolesSettingsView(TeamRolesSettingsView::standardPermissions(), holder);
        break;
    case Tab::general:
        m_tabView = new TeamGeneralSettingsView(*m_teams, m_team.id, m_team.role, m_dismiss, holder);
        // Asked for after the view is made, because the view fills its fields from
        // selectedTeamChanged and has to be connected before the answer comes.
        m_teams->fetchTeamDetail(m_team.id);
        break;
    }
    holderLayout->addWidget(m_tabView);
    // Takes up the height left over, so a short tab stays at the top instead of being stretched.
    holderLayout->addStretch(1);
    // The previous tab's view goes with its holder.
    delete m_scroll->takeWidget();
    // The holder has its layout and content before it goes in, as QScrollArea expects; the scroll
    // area owns it from here on.
    m_scroll->setWidget(holder);
}

// The returned dialog deletes itself when it closes, so a caller that keeps the pointer should
// hold it in a QPointer.
QDialog *TeamConfigSheet::present(QWidget *window, TeamsViewModel &teamsViewModel, const Authorized::TeamSummary &team)
{
    auto *dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(team.name);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet's dismiss closure can be called from a late callback, such as the end of a
    // deletion, when the dialog may already be gone.
    QPointer<QDialog> guard(dialog);
    layout->addWidget(new TeamConfigSheet(teamsViewModel, team, [guard] {
        if (guard)
            guard->close();
    }, dialog));
    dialog->setFixedSize(sheetSize);
    // Modal to its own window only: the island and the other windows stay usable.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    return dialog;
}

// ---- Members ------------------------------------------------------------------------------------

TeamMembersSettingsView::TeamMembersSettingsView(TeamsViewModel &teamsViewModel, QString teamId, QString teamRole,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_teams(&teamsViewModel)
    , m_teamId(std::move(teamId))
    , m_teamRole(std::move(teamRole))
{
    // Sets up an empty list and leaves its content to rebuild(), which runs now and again at three
    // signals of the model. teamsChanged is among them because the viewer's role may come from the
    // list of teams, and the role decides which rows get a menu.
    setObjectName(QStringLiteral("teamMembersSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *section = new TeamSettingsSection(WindowTexts::text("settings.team.members.list.title"), this);
    layout->addWidget(section);
    m_list = new QWidget(section->card());
    auto *listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    section->content()->addWidget(m_list);
    walkthroughAnchor(this, WalkthroughAnchorId::teamMembersTab);
    connect(&teamsViewModel, &TeamsViewModel::membersChanged, this, &TeamMembersSettingsView::rebuild);
    connect(&teamsViewModel, &TeamsViewModel::isLoadingMembersChanged, this, &TeamMembersSettingsView::rebuild);
    connect(&teamsViewModel, &TeamsViewModel::teamsChanged, this, &TeamMembersSettingsView::rebuild);
    rebuild();
}

// Empties the list and builds it again from the model's present state, so no row has to be kept in
// step. Rows hold copies of their members and do not outlive the next call.
void TeamMembersSettingsView::rebuild()
{
    QLayout *layout = m_list->layout();
    // Deleting a layout item does not delete its widget, so both are deleted here; otherwise the
    // old rows would stay as children of the list.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_teams)
        return;
    // Another team's members (the model holds one list) are never shown as this team's.
    const bool ours = m_teams->membersTeamId() == m_teamId;
    // Loading is shown during a fetch, and also while the model holds another team's members but
    // has an api() to fetch ours with. Without one, no answer can be expected, and the list stays
    // empty instead of showing an endless wait.
    if (m_teams->isLoadingMembers() || (!ours && m_teams->api())) {
        auto *holder = new QWidget(m_list);
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 10, 0, 10);
        auto *loading = new LoadingView({}, std::nullopt, paletteColor(ColorToken::textMuted), holder);
        loading->setObjectName(QStringLiteral("teamMembersLoading"));
        loading->setMinimumHeight(60);
        holderLayout->addWidget(loading);
        layout->addWidget(holder);
        return;
    }
    if (!ours)
        return;
    for (const Authorized::TeamMember &member : m_teams->members()) {
        auto *row = new TeamMemberRow(member, m_list);
        row->setObjectName(QStringLiteral("teamMember"));
        // Judged for each member, so in one list some rows carry a menu and others do not.
        if (offersMenu(member)) {
            auto *button = new EllipsisButton(row);
            button->setObjectName(QStringLiteral("teamMemberMenu"));
            button->setAccessibleName(WindowTexts::text("settings.team.members.menu").arg(member.email));
            button->setCursor(Qt::PointingHandCursor);
            // Done before the row enters the layout, so the button is in place when the row is
            // first sized.
            row->setMenuButton(button);
            connect(button, &QAbstractButton::clicked, this, [this, member, button] {
                QMenu menu(button);
                // The role a member already has is not offered. An admin can only be made a member
                // and a member only an admin; a member with some other role gets both entries.
                if (member.role != QLatin1String("admin"))
                    menu.addAction(WindowTexts::text("settings.team.members.make_admin"), this, [this, member] { makeAdmin(member); });
                if (member.role != QLatin1String("member"))
                    menu.addAction(WindowTexts::text("settings.team.members.make_member"), this, [this, member] { makeMember(member); });
                menu.addSeparator();
                menu.addAction(WindowTexts::text("settings.team.members.remove"), this, [this, member] { remove(member); });
                menu.exec(button->mapToGlobal(QPoint(0, button->height())));
            });
        }
        layout->addWidget(row);
    }
}

QString TeamMembersSettingsView::initials(const QString &email)
{
    // Empty parts are skipped, so a leading or doubled dot does not produce an empty initial.
    const QStringList atParts = email.split(u'@', Qt::SkipEmptyParts);
    const QStringList dotParts =
            atParts.isEmpty() ? QStringList{} : atParts.first().split(u'.', Qt::SkipEmptyParts);
    QString result;
    if (dotParts.size() >= 2)
        result = dotParts[0].left(Graphemes::offsetAfter(dotParts[0], 1))
                 + dotParts[1].left(Graphemes::offsetAfter(dotParts[1], 1));
    else
        result = email.left(Graphemes::offsetAfter(email, 2));
    return result.toUpper();
}

// Owners and admins may manage; an unknown or empty role may not. The comparison is exact, so the
// role has to arrive in lower case.
bool TeamMembersSettingsView::canManageMembers() const
{
    const QString role = viewerRole(m_teams, m_teamId, m_teamRole);
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

bool TeamMembersSettingsView::offersMenu(const Authorized::TeamMember &member) const
{
    // An owner can be neither demoted nor removed from here. A uid is required because the model's
    // calls name the member by it; a member without one gets no menu.
    return canManageMembers() && member.role != QLatin1String("owner") && member.uid && !member.uid->isEmpty();
}

// Sends the new role and tracks the event without waiting for the answer. The row is not changed
// here: it shows the new role once the model reports a change and rebuild() runs.
void TeamMembersSettingsView::makeAdmin(const Authorized::TeamMember &member)
{
    // The uid is optional, and reading an empty optional is undefined, so it is tested here as
    // well as in offersMenu().
    if (m_teams && member.uid)
        m_teams->updateMemberRole(m_teamId, *member.uid, QStringLiteral("admin"));
    trackTeam("Promote to Admin", analytics::UserAction::edit, "team_role_admin");
}

// The counterpart of makeAdmin(), with the same checks and the same wait for the model's signal.
void TeamMembersSettingsView::makeMember(const Authorized::TeamMember &member)
{
    if (m_teams && member.uid)
        m_teams->updateMemberRole(m_teamId, *member.uid, QStringLiteral("member"));
    trackTeam("Demote to Member", analytics::UserAction::edit, "team_role_member");
}

// Runs straight from the menu entry, with no question asked in between. The row goes when the
// model reports the changed list.
void TeamMembersSettingsView::remove(const Authorized::TeamMember &member)
{
    if (m_teams && member.uid)
        m_teams->removeMember(m_teamId, *member.uid);
    trackTeam("Remove Team Member", analytics::UserAction::delete_, "team_member");
}

// ---- Roles --------------------------------------------------------------------------------------

const QList<TeamRolesSettingsView::Permission> &TeamRolesSettingsView::standardPermissions()
{
    // The flags stand in the order owner, admin, member. The first three permissions leave the
    // plain member out, and the other four are open to all three roles. The table is for display:
    // canManageMembers() and isOwner() go by the role's text and do not read it, so a changed rule
    // has to be changed in both places.
    static const QList<Permission> table = {
            {"settings.team.roles.invite_remove", true, true, false},
            {"settings.team.roles.manage_integrations", true, true, false},
            {"settings.team.roles.manage_folders", true, true, false},
            {"settings.team.roles.share_recordings", true, true, true},
            {"settings.team.roles.view_notes", true, true, true},
            {"settings.team.roles.view_insights", true, true, true},
            {"settings.team.roles.use_ai_chat", true, true, true},
    };
    return table;
}

// Shows the list it is given and needs no model, so the matrix is fixed once the view is made.
TeamRolesSettingsView::TeamRolesSettingsView(QList<Permission> permissions, QWidget *parent)
    : QWidget(parent)
    , m_permissions(std::move(permissions))
{
    setObjectName(QStringLiteral("teamRolesSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new TeamSettingsSection(TeamConfigSheet::title(TeamConfigSheet::Tab::roles), this);
    layout->addWidget(section);
    // The matrix gets its own copy of the list, and the card as parent, on which it paints its
    // header and rows.
    section->content()->addWidget(new TeamRolesMatrix(m_permissions, section->card()));
    walkthroughAnchor(section, WalkthroughAnchorId::teamRolesTab);
}

// ---- General ------------------------------------------------------------------------------------

TeamGeneralSettingsView::TeamGeneralSettingsView(TeamsViewModel &teamsViewModel, QString teamId, QString teamRole,
                                                 std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent)
    , m_teams(&teamsViewModel)
    , m_teamId(std::move(teamId))
    , m_teamRole(std::move(teamRole))
    , m_dismiss(std::move(dismiss))
{
    // Builds the name and description fields for every role, and the save row and the danger zone
    // for the owner alone. The fields start empty and are filled by the selectedTeamChanged
    // handler at the end, so the details must be asked for after this constructor has run.
    setObjectName(QStringLiteral("teamGeneralSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *section = new TeamSettingsSection(WindowTexts::text("settings.team.general.info.title"), this);
    layout->addWidget(section);
    // Made with the view as parent, but teamSettingRow() moves both fields into their rows.
    m_name = new TeamTextField(WindowTexts::text("team.create.name_placeholder"), this);
    m_name->setObjectName(QStringLiteral("teamNameField"));
    m_description = new TeamTextField(WindowTexts::text("settings.team.general.description_placeholder"), this);
    m_description->setObjectName(QStringLiteral("teamDescriptionField"));
    section->content()->addWidget(teamSettingRow(WindowTexts::text("settings.team.general.name"), m_name, section->card()));
    section->content()->addWidget(
            teamSettingRow(WindowTexts::text("settings.team.general.description"), m_description, section->card()));
    walkthroughAnchor(this, WalkthroughAnchorId::teamGeneralTab);

    // Decided once, as the view is made. TeamConfigSheet::showTab() makes a new view each time the
    // tab is selected, and the role is looked up again then.
    if (isOwner()) {
        m_saveRow = new QWidget(this);
        m_saveRow->setObjectName(QStringLiteral("teamSaveRow"));
        auto *saveLayout = new QHBoxLayout(m_saveRow);
        saveLayout->setContentsMargins(0, 0, 0, 0);
        saveLayout->addStretch(1);
        auto *save = new AccentButton(WindowTexts::text("app.action.save"), m_saveRow);
        save->setObjectName(QStringLiteral("teamSave"));
        connect(save, &QAbstractButton::clicked, this, &TeamGeneralSettingsView::save);
        saveLayout->addWidget(save);
        layout->addWidget(m_saveRow);

        auto *danger = new TeamSettingsSection(WindowTexts::text("settings.team.general.danger.title"), this);
        m_dangerZone = danger;
        m_dangerZone->setObjectName(QStringLiteral("dangerZone"));
        danger->setObjectName(QStringLiteral("teamDangerZone"));
        auto *remove = new Settings::SettingButton({.title = WindowTexts::text("settings.team.general.delete"),
                                                    .icon = QStringLiteral("trash"),
                                                    .titleColor = Color::Murvane::red(),
                                                    .action =
                                                            [this] {
                                                                // The button only asks; nothing is deleted until the
                                                                // alert's primary action runs confirmDelete(). A
                                                                // presenter that has been set takes over the showing
                                                                // of the alert.
                                                                std::shared_ptr<Alert> alert = deleteConfirmation();
                                                                if (alertPresenter())
                                                                    alertPresenter()(alert, window());
                                                                else
                                                                    alert->show(window());
                                                            }},
                                                   danger->card());
        remove->setObjectName(QStringLiteral("teamDelete"));
        danger->content()->addWidget(remove);
        layout->addWidget(danger);
    }

    // Filled from this team's details when they arrive (the tab asks for them below); another
    // team's details never land here, and the user's typing is never overwritten.
    connect(&teamsViewModel, &TeamsViewModel::selectedTeamChanged, this, [this] {
        if (!m_teams)
            return;
        const std::optional<Authorized::Team> &team = m_teams->selectedTeam();
        // A field counts as modified once the user edits it, and setText() clears that mark. Later
        // details can thus refresh the fields until the user types, and typing in one field holds
        // back both.
        if (!team || team->id != m_teamId || m_name->isModified() || m_description->isModified())
            return;
        m_name->setText(team->name);
        // A team without a description gives an empty field, which also clears what an earlier
        // answer put there.
        m_description->setText(team->description.value_or(QString()));
    });
}

// Stricter than canManageMembers(): an admin manages members but gets neither the save row nor the
// danger zone.
bool TeamGeneralSettingsView::isOwner() const
{
    return viewerRole(m_teams, m_teamId, m_teamRole) == QLatin1String("owner");
}

// Sends both fields as they stand, without trimming and without checking whether they were edited.
void TeamGeneralSettingsView::save()
{
    if (m_teams) {
        const QString name = m_name->text();
        const QString description = m_description->text();
        // An empty field is passed as no value and not as an empty text.
        m_teams->updateTeam(m_teamId, name.isEmpty() ? std::nullopt : std::optional(name),
                            description.isEmpty() ? std::nullopt : std::optional(description));
    }
    trackTeam("Save Team Info", analytics::UserAction::edit, "team_info");
}

// Builds the alert without showing it, so the caller chooses how it is presented.
std::shared_ptr<Alert> TeamGeneralSettingsView::deleteConfirmation()
{
    // The alert is shared and may outlive this view, for example when another tab replaces it; the
    // action then finds a null pointer and deletes nothing.
    QPointer<TeamGeneralSettingsView> self(this);
    return std::make_shared<Alert>(Alert::Options{
            .title = WindowTexts::text("settings.team.general.delete_confirm.title"),
            .message = WindowTexts::text("settings.team.general.delete_confirm.message"),
            .primaryAction = Alert::Action::destructive(WindowTexts::text("settings.team.general.delete"), std::nullopt,
                                                        [self] {
                                                            if (self)
                                                                self->confirmDelete();
                                                        }),
            .dismissAction = Alert::Action::cancel(WindowTexts::text("app.action.cancel"), {})});
}

// Reached only through the alert's primary action. The event is tracked first, so it records the
// user's confirmation and not the outcome of the deletion.
void TeamGeneralSettingsView::confirmDelete()
{
    trackTeam("Delete Team", analytics::UserAction::delete_, "team");
    if (!m_teams)
        return;
    QPointer<TeamGeneralSettingsView> self(this);
    // The sheet is dismissed from the callback and not right after the request, so it stays open
    // while the deletion runs. The view may be gone by the time the answer comes, hence the
    // guarded pointer.
    m_teams->deleteTeam(m_teamId, [self] {
        if (self && self->m_dismiss)
            self->m_dismiss();
    });
}

// Applies to every general tab in the process, including those already open, since the presenter
// is read at the click. An empty function brings back the alert's own way of showing itself.
void TeamGeneralSettingsView::setAlertPresenter(std::function<void(const std::shared_ptr<Alert> &, QWidget *)> presenter)
{
    alertPresenter() = std::move(presenter);
}

} // namespace murvane
