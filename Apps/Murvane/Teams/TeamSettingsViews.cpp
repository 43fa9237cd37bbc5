// The team configuration's tab views.
#include "Murvane/Teams/TeamSettingsViews.h"

#include "Murvane/MainWindow/WindowTexts.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvaneUI/FontStore.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace murvane {

namespace {

// A titled group of settings on a rounded card.
class TeamSettingsSection : public QWidget
{
public:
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
        setFixedHeight(10 + 28 + 10 + 1);
        setToolTip(m_member.email);
    }
    const Authorized::TeamMember &member() const { return m_member; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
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
        const QRectF badge(width() - 12 - badgeSize.width(), 10 + (28 - badgeSize.height()) / 2, badgeSize.width(),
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
        const double textWidth = std::max(0.0, badge.left() - 10 - textLeft);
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

private:
    Authorized::TeamMember m_member;
};

// The roles matrix: a header row and one row per permission, three 70-point columns each.
class TeamRolesMatrix : public QWidget
{
public:
    TeamRolesMatrix(const QList<TeamRolesSettingsView::Permission> &permissions, QWidget *parent)
        : QWidget(parent)
        , m_permissions(permissions)
    {
        setMinimumHeight(headerHeight() + rowHeight() * int(m_permissions.size()));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {360, minimumHeight()}; }

    static constexpr int column = 70;
    static int headerHeight() { return 8 + QFontMetrics(appFont(12, QFont::Medium)).height() + 8; }
    static int rowHeight() { return 6 + QFontMetrics(appFont(13, QFont::Normal)).height() + 6 + 1; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int header = headerHeight();
        // The card's rounded top stays visible above the header's fill.
        QPainterPath top;
        top.addRoundedRect(QRectF(0.5, 0.5, width() - 1, header + 10), 10, 10);
        painter.save();
        painter.setClipRect(QRectF(0, 0, width(), header));
        painter.fillPath(top, paletteColor(ColorToken::surfaceSecondary));
        painter.restore();
        const double labelWidth = width() - 24 - 3 * column;
        painter.setFont(appFont(12, QFont::Medium));
        painter.setPen(paletteColor(ColorToken::textMuted));
        painter.drawText(QRectF(12, 0, labelWidth, header), Qt::AlignLeft | Qt::AlignVCenter,
                         WindowTexts::text("settings.team.roles.permission"));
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
        return {double(width() - 12 - (3 - index) * column), y, double(column), height};
    }

    QList<TeamRolesSettingsView::Permission> m_permissions;
};

// A 200-point text field on a rounded surface with a subtle outline, text on the trailing side.
class TeamTextField : public QLineEdit
{
public:
    TeamTextField(const QString &placeholder, QWidget *parent)
        : QLineEdit(parent)
    {
        setFrame(false);
        setFixedWidth(200);
        setFont(appFont(13, QFont::Normal));
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextMargins(10, 6, 10, 6);
        setPlaceholderText(placeholder);
        setAttribute(Qt::WA_MacShowFocusRect, false);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, paletteColor(ColorToken::text));
        p.setColor(QPalette::PlaceholderText, paletteColor(ColorToken::textTertiary));
        if (p != palette())
            setPalette(p);
        {
            QPainter painter(this);
            paintOutlinedRoundedRect(painter, rect(), 8, paletteColor(ColorToken::surface),
                                     paletteColor(ColorToken::borderSubtle));
        }
        QLineEdit::paintEvent(event);
    }
};

// A setting row: its title on the leading side, the control on the trailing side.
QWidget *teamSettingRow(const QString &title, QWidget *control, QWidget *parent)
{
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

QString TeamConfigSheet::title(Tab tab)
{
    return WindowTexts::text(QStringLiteral("settings.team.tab.") + rawValue(tab));
}

// ---- Members ------------------------------------------------------------------------------------

TeamMembersSettingsView::TeamMembersSettingsView(TeamsViewModel &teamsViewModel, QString teamId, QString teamRole,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_teams(&teamsViewModel)
    , m_teamId(std::move(teamId))
    , m_teamRole(std::move(teamRole))
{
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
    rebuild();
}

void TeamMembersSettingsView::rebuild()
{
    QLayout *layout = m_list->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_teams)
        return;
    if (m_teams->isLoadingMembers()) {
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
    for (const Authorized::TeamMember &member : m_teams->members()) {
        auto *row = new TeamMemberRow(member, m_list);
        row->setObjectName(QStringLiteral("teamMember"));
        layout->addWidget(row);
    }
}

QString TeamMembersSettingsView::initials(const QString &email)
{
    const QStringList atParts = email.split(u'@', Qt::SkipEmptyParts);
    const QStringList dotParts =
            atParts.isEmpty() ? QStringList{} : atParts.first().split(u'.', Qt::SkipEmptyParts);
    QString result;
    if (dotParts.size() >= 2)
        result = dotParts[0].left(1) + dotParts[1].left(1);
    else
        result = email.left(2);
    return result.toUpper();
}

bool TeamMembersSettingsView::canManageMembers() const
{
    QString role = m_teamRole;
    if (role.isEmpty()) {
        if (!m_teams || m_teams->teams().isEmpty())
            return false;
        role = m_teams->teams().first().role;
    }
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

// ---- Roles --------------------------------------------------------------------------------------

const QList<TeamRolesSettingsView::Permission> &TeamRolesSettingsView::standardPermissions()
{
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

TeamRolesSettingsView::TeamRolesSettingsView(QList<Permission> permissions, QWidget *parent)
    : QWidget(parent)
    , m_permissions(std::move(permissions))
{
    setObjectName(QStringLiteral("teamRolesSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new TeamSettingsSection(TeamConfigSheet::title(TeamConfigSheet::Tab::roles), this);
    layout->addWidget(section);
    section->content()->addWidget(new TeamRolesMatrix(m_permissions, section->card()));
    walkthroughAnchor(section, WalkthroughAnchorId::teamRolesTab);
}

// ---- General ------------------------------------------------------------------------------------

TeamGeneralSettingsView::TeamGeneralSettingsView(TeamsViewModel &teamsViewModel, QString teamId, QString teamRole,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_teams(&teamsViewModel)
    , m_teamId(std::move(teamId))
    , m_teamRole(std::move(teamRole))
{
    setObjectName(QStringLiteral("teamGeneralSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *section = new TeamSettingsSection(WindowTexts::text("settings.team.general.info.title"), this);
    layout->addWidget(section);
    m_name = new TeamTextField(WindowTexts::text("team.create.name_placeholder"), this);
    m_name->setObjectName(QStringLiteral("teamNameField"));
    m_description = new TeamTextField(WindowTexts::text("settings.team.general.description_placeholder"), this);
    m_description->setObjectName(QStringLiteral("teamDescriptionField"));
    section->content()->addWidget(teamSettingRow(WindowTexts::text("settings.team.general.name"), m_name, section->card()));
    section->content()->addWidget(
            teamSettingRow(WindowTexts::text("settings.team.general.description"), m_description, section->card()));
    walkthroughAnchor(this, WalkthroughAnchorId::teamGeneralTab);

    // Filled when another team becomes the selected one, not from the one selected at the start.
    if (teamsViewModel.selectedTeam())
        m_shownTeamId = teamsViewModel.selectedTeam()->id;
    connect(&teamsViewModel, &TeamsViewModel::selectedTeamChanged, this, [this] {
        if (!m_teams)
            return;
        const std::optional<Authorized::Team> &team = m_teams->selectedTeam();
        const QString id = team ? team->id : QString();
        if (id == m_shownTeamId)
            return;
        m_shownTeamId = id;
        if (!team)
            return;
        m_name->setText(team->name);
        m_description->setText(team->description.value_or(QString()));
    });
}

} // namespace murvane
