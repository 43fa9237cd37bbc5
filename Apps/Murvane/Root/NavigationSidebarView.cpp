// The navigation sidebar: its two forms, the footer, the offline notice and the clicks.
#include "Murvane/Root/NavigationSidebarView.h"

#include "Murvane/AppServices/NetworkMonitor.h"
#include "Murvane/AppServices/AuthorizedViewState.h"
#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/Root/SidebarRow.h"
#include "Murvane/Root/SidebarTeamsList.h"
#include "Murvane/UIKit/DefaultAvatar.h"
#include "Murvane/UIKit/ImageViews.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneFeatureFlags/ClientSettings.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneOnboarding/WalkthroughContainer.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Animator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace murvane {

namespace {

// One fixed row, described once for both forms. The symbol and the title key are string literals,
// turned into QString when a row is built; an empty anchor means that the walkthrough has no stop
// at that row.
struct SidebarEntry
{
    SidebarSection section;
    const char *symbol;
    const char *titleKey;
    std::optional<WalkthroughAnchorId> anchor;
};

// Entries 1 to 6 of both forms; the chat entry follows them.
const QList<SidebarEntry> &sidebarEntries()
{
    // Built on the first call and shared afterwards. The order here is the order of the rows in
    // the expanded list and in the rail. The folders entry must keep its anchor, because
    // buildExpanded dereferences it without a test.
    static const QList<SidebarEntry> entries = {
            {SidebarSection::home, "house", "app.sidebar.tab.home", std::nullopt},
            {SidebarSection::notes, "doc.text", "app.sidebar.tab.notes.short", WalkthroughAnchorId::sidebarNotes},
            {SidebarSection::folders, "folder", "folders.title", WalkthroughAnchorId::sidebarFolders},
            {SidebarSection::templates, "doc.richtext", "app.sidebar.tab.templates",
             WalkthroughAnchorId::sidebarTemplates},
            {SidebarSection::calendar, "calendar", "app.sidebar.tab.calendar.short",
             WalkthroughAnchorId::sidebarCalendar},
            {SidebarSection::recaps, "calendar.badge.clock", "app.sidebar.tab.recaps",
             WalkthroughAnchorId::sidebarRecaps},
    };
    return entries;
}

const QString chatSymbol = QStringLiteral("bubble.left.and.bubble.right");

QLabel *sidebarLabel(const QString &text, double size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The user's name goes through this helper too. With QLabel's automatic format a name that
    // holds tags would be laid out as rich text; plain text shows it letter for letter.
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, weight));
    return label;
}

// The palette receives the resolved colour, not the token, so a label keeps its old colour after a
// change of theme until this runs again. sync() calls it again for the labels it colours.
void setLabelColor(QLabel *label, ColorToken token)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, paletteColor(token));
    label->setPalette(palette);
}

class SidebarDividerLine final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The colour is looked up at each paint, so a repaint is enough after a change of theme.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), paletteColor(ColorToken::borderSubtle)); }
};

// The margins belong to the holder and add to the line's height: vertical 8 takes 8 + 1 + 8 = 17
// in the column, vertical 0 takes just 1.
QWidget *sidebarDivider(QWidget *parent, int horizontal, int vertical)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    // A line to see, not a control: a screen reader met it as a button.
    auto *line = new SidebarDividerLine(holder);
    line->setFixedHeight(1);
    layout->addWidget(line);
    return holder;
}

// The red dot with a ring of the sidebar's background, over the avatar's top-trailing corner.
class UnseenUpdatesDot : public QWidget
{
public:
    explicit UnseenUpdatesDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(9, 9);
        // The dot lies over a clickable card or button; without this a click on the dot would not
        // reach it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 1 leaves room for the ring. Its pen is 1.5 wide and centred on the circle's
        // edge, so it reaches 0.75 beyond it: from 0.25 to 8.75, within the 9 of the widget.
        const QRectF dot(1, 1, 7, 7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 59, 48));
        painter.drawEllipse(dot);
        // The ring is drawn after the fill, since its inner half covers the edge of the red: of
        // the 7 across, 5.5 stay red.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(paletteColor(ColorToken::bg), 1.5));
        painter.drawEllipse(dot);
    }
};

} // namespace

// Builds both forms and both footers once, then connects the sources of change and ends with a
// first sync(). The initialisers of m_router and m_network read m_options, so m_options must stay
// declared before them in the class: members are initialised in the order of declaration, not in
// the order of this list.
NavigationSidebarView::NavigationSidebarView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_router(m_options.router)
    , m_network(m_options.networkMonitor ? m_options.networkMonitor : &NetworkMonitor::shared())
{
    setObjectName(QStringLiteral("navigationSidebar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the list inside it fill no background of their own, so what lies behind
    // them shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto *lists = new QWidget(scroll);
    lists->setAutoFillBackground(false);
    auto *listsLayout = new QVBoxLayout(lists);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    listsLayout->setSpacing(0);
    // Both forms exist for the life of the sidebar, and sync() shows one and hides the other.
    // Collapsing therefore rebuilds nothing, and the maps of rows and icons stay valid.
    m_expandedList = new QWidget(lists);
    m_rail = new QWidget(lists);
    buildExpanded(m_expandedList);
    buildRail(m_rail);
    listsLayout->addWidget(m_expandedList);
    listsLayout->addWidget(m_rail);
    // The stretch takes the spare height, so the rows stay at the top when the window is taller
    // than the list.
    listsLayout->addStretch(1);
    scroll->setWidget(lists);
    outer->addWidget(scroll, 1);

    // The offline notice: a red dot and the text, above the footer while the sidebar is expanded.
    m_offlineNotice = new QWidget(this);
    m_offlineNotice->setObjectName(QStringLiteral("offlineNotice"));
    auto *notice = new QHBoxLayout(m_offlineNotice);
    notice->setContentsMargins(16, 0, 16, 8);
    notice->setSpacing(6);
    auto *redDot = new ButtonStyleNone(
            [](QPainter &painter, const QRect &rect) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromRgbF(0.94f, 0.27f, 0.27f));
                painter.drawEllipse(QRectF(rect));
            },
            m_offlineNotice);
    redDot->setFixedSize(6, 6);
    // The dot is a button class used for its painter alone; disabled, it reacts to no click.
    redDot->setEnabled(false);
    notice->addWidget(redDot);
    QLabel *offlineText = sidebarLabel(WindowTexts::text("app.network.offline"), 11, QFont::Normal, m_offlineNotice);
    // sync() finds this label by its object name to colour it, so the two strings must stay equal.
    offlineText->setObjectName(QStringLiteral("offlineText"));
    notice->addWidget(offlineText, 1);
    // The effect stays installed for the life of the notice and is switched on for a fade alone.
    // syncOfflineNotice casts graphicsEffect() to this type without a test, so it must be neither
    // removed nor replaced by another kind.
    m_offlineNotice->setGraphicsEffect(new QGraphicsOpacityEffect(m_offlineNotice));
    m_offlineNotice->graphicsEffect()->setEnabled(false);
    m_offlineNotice->hide();
    outer->addWidget(m_offlineNotice);

    // The footers have to exist before the first sync(), which uses the footers, the name label
    // and the dots without testing them for null.
    buildFooters();
    outer->addWidget(m_footer);
    outer->addWidget(m_compactFooter);

    // The router and the window state are optional, and without one its signals are left out. One
    // click can emit several of these signals, which costs repeated work and no more, since sync()
    // derives what it shows from the current state.
    if (Router *router = m_router) {
        connect(router, &Router::selectedSidebarSectionChanged, this, &NavigationSidebarView::sync);
        connect(router, &Router::selectedFolderIdChanged, this, &NavigationSidebarView::sync);
    }
    if (AuthorizedViewState *state = m_options.windowState) {
        connect(state, &AuthorizedViewState::sidebarCollapsedChanged, this, &NavigationSidebarView::sync);
        connect(state, &AuthorizedViewState::showProfileMenuChanged, this, &NavigationSidebarView::sync);
        connect(state, &AuthorizedViewState::lastCheckedUpdatesVersionChanged, this, &NavigationSidebarView::sync);
    }
    connect(m_network, &NetworkMonitor::isConnectedChanged, this, &NavigationSidebarView::sync);
    // The footer's height is known only once a layout pass has sized it, so eventFilter listens
    // for its resize events.
    m_footer->installEventFilter(this);
    sync();
}

// The height left in the scroll area below the lists, never negative. With a viewport of 700 and
// lists that ask for 420 it is 280; with lists that ask for 900 it is 0, and the area scrolls. A
// hidden form does not count, because a layout leaves hidden widgets out of its size hint.
int NavigationSidebarView::freeHeight() const
{
    const QWidget *lists = m_scroll->widget();
    return lists ? std::max(0, m_scroll->viewport()->height() - lists->sizeHint().height()) : 0;
}

// The names that analytics receives, which are not always the section's own: notes are reported as
// "recordings", and a team section shares the name of its personal counterpart. The switch has no
// default, so a compiler that checks enum switches can point at a new section that lacks a name.
QString NavigationSidebarView::analyticsTab(SidebarSection section)
{
    switch (section) {
    case SidebarSection::home: return QStringLiteral("home");
    case SidebarSection::notes:
    case SidebarSection::teamNotes: return QStringLiteral("recordings");
    case SidebarSection::folders:
    case SidebarSection::teamFolders: return QStringLiteral("folders");
    case SidebarSection::templates:
    case SidebarSection::teamTemplates: return QStringLiteral("templates");
    case SidebarSection::recaps: return QStringLiteral("recaps");
    case SidebarSection::calendar: return QStringLiteral("calendar");
    case SidebarSection::chat: return QStringLiteral("chat");
    }
    return {};
}

// The sections that have a row here, and the ones sync() walks through. The team sections are not
// among them, so while one of those is selected no row of either form is highlighted.
QList<SidebarSection> NavigationSidebarView::listedSections()
{
    QList<SidebarSection> sections;
    for (const SidebarEntry &entry : sidebarEntries())
        sections.append(entry.section);
    sections.append(SidebarSection::chat);
    return sections;
}

// Decides the highlight of the expanded form. With notes selected and a folder open, the notes row
// stays plain; with folders selected and the same folder open, the folders row is highlighted.
bool NavigationSidebarView::isHighlighted(SidebarSection row, SidebarSection selected, bool hasFolder)
{
    if (row != selected)
        return false;
    // An open folder belongs to the folders row; the chat row does not look at folders.
    return row == SidebarSection::folders || row == SidebarSection::chat || !hasFolder;
}

// Without a window state there is nothing to collapse the sidebar, and it counts as expanded.
bool NavigationSidebarView::isCollapsed() const
{
    return m_options.windowState && m_options.windowState->sidebarCollapsed();
}

// Builds one row of the expanded list and enters its parts in the maps under the section, where
// sync() finds them. The maps hold one widget per section, so a second row for the same section
// would take the first one's place there and the first would no longer be updated.
SidebarRow *NavigationSidebarView::makeSectionRow(SidebarSection section, const QString &symbol,
                                                  const QString &titleKey, QWidget *parent)
{
    auto *label = new QWidget(parent);
    auto *layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *bar = new SidebarSelectionBar(false, label);
    auto *icon = new SidebarSectionIcon({.systemName = symbol, .size = 15, .frameWidth = 22}, label);
    QLabel *title = sidebarLabel(WindowTexts::text(titleKey), 13, QFont::Normal, label);
    layout->addWidget(bar);
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addStretch(1);
    m_bars.insert(section, bar);
    m_icons.insert(section, icon);
    m_titles.insert(section, title);
    if (section == SidebarSection::home) {
        // The home setup's progress: a pill that resumes the setup.
        auto *pill = new ButtonStyleNone({}, label);
        pill->setObjectName(QStringLiteral("homeSetupPill"));
        pill->setToolTip(WindowTexts::text("home.setup.resume"));
        pill->setFont(appFont(10, QFont::DemiBold));
        // The painter is set after the construction because it needs the pill's own pointer. It
        // reads the text and the font at each paint, so sync() has only to set a new text.
        pill->setPainter([pill](QPainter &painter, const QRect &rect) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect), 4, 4);
            painter.fillPath(shape, paletteColor(ColorToken::accent, 0.14));
            painter.setPen(paletteColor(ColorToken::accent));
            painter.setFont(pill->font());
            painter.drawText(rect, Qt::AlignCenter, pill->text());
        });
        // The text the pill shows at the moment of the click goes along as the progress that is
        // tracked.
        connect(pill, &QAbstractButton::clicked, this, [this, pill] { resumeHomeSetup(pill->text()); });
        layout->addWidget(pill);
        m_setupPill = pill;
    }
    // Home and folders have handlers of their own because they are tracked with other values than
    // the rest; in all three cases the selection itself runs through selectSectionClearingFolder.
    std::function<void()> action;
    switch (section) {
    case SidebarSection::home: action = [this] { selectHome(); }; break;
    case SidebarSection::folders: action = [this] { selectFolders(); }; break;
    default: action = [this, section] { selectSection(section); }; break;
    }
    auto *row = new SidebarRow(label, 6, std::move(action), parent);
    if (section == SidebarSection::home) {
        // The pill is a button of its own inside the row; a click beside it reaches the row.
        label->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // These parts let the mouse through to the label, and a plain widget ignores a press,
        // which then goes on to its parent. The pill is left out of the list so that it still gets
        // its own clicks.
        for (QWidget *part : std::initializer_list<QWidget *>{bar, icon, title})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The accessible name is set on the row because the row is what gets clicked, while the
    // visible title is a label inside it.
    row->setAccessibleName(title->text());
    m_rows.insert(section, row);
    return row;
}

// Builds the chat row of one form. The two forms fill different maps, the rail's or the expanded
// list's, and report their click under different names, though both end in openChatSection. The
// icon is drawn with a gradient, which is why sync() gives it no colour.
SidebarRow *NavigationSidebarView::makeChatRow(bool collapsed, QWidget *parent)
{
    auto *label = new QWidget(parent);
    auto *layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    SidebarRow *row = nullptr;
    if (collapsed) {
        auto *icon = new SidebarSectionIcon(
                {.systemName = chatSymbol, .size = 14, .frameWidth = 32, .frameHeight = 20, .chatGradient = true},
                label);
        layout->addWidget(icon);
        icon->setObjectName(QStringLiteral("railIcon.") + rawValue(SidebarSection::chat));
        m_railIcons.insert(SidebarSection::chat, icon);
        row = new SidebarRow(
                label, 6, [this] { openChatSection(QStringLiteral("Select Section")); }, parent);
        row->setObjectName(QStringLiteral("railEntry.") + rawValue(SidebarSection::chat));
        m_railRows.insert(SidebarSection::chat, row);
    } else {
        auto *bar = new SidebarSelectionBar(true, label);
        auto *icon = new SidebarSectionIcon(
                {.systemName = chatSymbol, .size = 13, .frameWidth = 18, .chatGradient = true}, label);
        QLabel *title = sidebarLabel(WindowTexts::text("app.sidebar.tab.chat"), 13, QFont::Normal, label);
        QLabel *hint = sidebarLabel(WindowTexts::text("⌘J"), 10, QFont::Medium, label);
        hint->setObjectName(QStringLiteral("chatShortcutHint"));
        setLabelColor(hint, ColorToken::textTertiary);
        layout->addWidget(bar);
        layout->addWidget(icon);
        layout->addWidget(title);
        layout->addStretch(1);
        layout->addWidget(hint);
        m_bars.insert(SidebarSection::chat, bar);
        m_icons.insert(SidebarSection::chat, icon);
        m_titles.insert(SidebarSection::chat, title);
        // Kept apart from the titles because its colour does not follow the selection: sync()
        // renews it as tertiary text every time.
        m_chatHint = hint;
        row = new SidebarRow(
                label, 6, [this] { openChatSection(QStringLiteral("Open AI Chat")); }, parent);
        row->setAccessibleName(title->text());
        m_rows.insert(SidebarSection::chat, row);
    }
    row->setChatOutline(true);
    // The row of either form carries the same anchor, so the walkthrough has a chat row to point
    // at whether or not the sidebar is collapsed.
    walkthroughAnchor(row, WalkthroughAnchorId::sidebarGlobalChat);
    return row;
}

void NavigationSidebarView::buildExpanded(QWidget *list)
{
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *sections = new QWidget(list);
    auto *sectionsLayout = new QVBoxLayout(sections);
    sectionsLayout->setContentsMargins(8, 12, 8, 0);
    sectionsLayout->setSpacing(2);
    for (const SidebarEntry &entry : sidebarEntries()) {
        if (entry.section == SidebarSection::folders) {
            // The folders row stands in a group of its own, which carries the anchor.
            auto *group = new QWidget(sections);
            auto *groupLayout = new QVBoxLayout(group);
            groupLayout->setContentsMargins(0, 0, 0, 0);
            groupLayout->setSpacing(2);
            groupLayout->addWidget(makeSectionRow(entry.section, QString::fromLatin1(entry.symbol),
                                                  QString::fromUtf8(entry.titleKey), group));
            // Dereferenced without a test: the folders entry of sidebarEntries() always has an
            // anchor.
            walkthroughAnchor(group, *entry.anchor);
            sectionsLayout->addWidget(group);
            continue;
        }
        SidebarRow *row = makeSectionRow(entry.section, QString::fromLatin1(entry.symbol),
                                         QString::fromUtf8(entry.titleKey), sections);
        // Home has no anchor, so the test is needed here.
        if (entry.anchor)
            walkthroughAnchor(row, *entry.anchor);
        sectionsLayout->addWidget(row);
    }
    layout->addWidget(sections);
    layout->addWidget(sidebarDivider(list, 12, 8));
    auto *chat = new QWidget(list);
    auto *chatLayout = new QVBoxLayout(chat);
    chatLayout->setContentsMargins(8, 0, 8, 0);
    chatLayout->addWidget(makeChatRow(false, chat));
    layout->addWidget(chat);
    // Without the teams options there is no list and no observer, and sync() skips the null list.
    if (m_options.teams) {
        m_teamsList = new SidebarTeamsList(*m_options.teams, list);
        layout->addWidget(m_teamsList);
        // The teams switch comes with the remote settings, which may answer after the window shows.
        // It is posted on whichever thread received it.
        QPointer<NavigationSidebarView> self(this);
        // The callback itself touches no widget: it queues the work on the application object's
        // thread. The pointer is tested there, when the work runs, because the sidebar may have
        // been destroyed after the change was posted.
        m_clientSettingsObservation = ClientSettings::observeChanges([self] {
            QMetaObject::invokeMethod(
                    qApp,
                    [self] {
                        if (self)
                            self->sync();
                    },
                    Qt::QueuedConnection);
        });
    }
}

// The rail shows the same entries as icons alone. It keeps its own maps, since a section has one
// icon in each form and the two can differ in colour while a folder is open.
void NavigationSidebarView::buildRail(QWidget *rail)
{
    auto *layout = new QVBoxLayout(rail);
    // Collapsed, the column is padded 2 on its leading side.
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setSpacing(0);
    auto *entries = new QWidget(rail);
    auto *entriesLayout = new QVBoxLayout(entries);
    entriesLayout->setContentsMargins(4, 12, 4, 0);
    entriesLayout->setSpacing(2);
    for (const SidebarEntry &entry : sidebarEntries()) {
        auto *label = new QWidget(entries);
        auto *labelLayout = new QHBoxLayout(label);
        labelLayout->setContentsMargins(0, 0, 0, 0);
        auto *icon = new SidebarSectionIcon(
                {.systemName = QString::fromLatin1(entry.symbol), .size = 16, .frameWidth = 32, .frameHeight = 20},
                label);
        labelLayout->addWidget(icon, 0, Qt::AlignCenter);
        const SidebarSection section = entry.section;
        auto *row = new SidebarRow(
                label, 6, [this, section] { selectRailSection(section); }, entries);
        row->setAccessibleName(WindowTexts::text(QString::fromUtf8(entry.titleKey)));
        // The rail has no visible titles, so the tooltip is where a mouse user reads the name.
        row->setToolTip(row->accessibleName());
        if (entry.anchor)
            walkthroughAnchor(row, *entry.anchor);
        icon->setObjectName(QStringLiteral("railIcon.") + rawValue(section));
        row->setObjectName(QStringLiteral("railEntry.") + rawValue(section));
        m_railIcons.insert(section, icon);
        m_railRows.insert(section, row);
        // The row keeps its own width and is centred in the rail instead of being stretched across
        // it.
        entriesLayout->addWidget(row, 0, Qt::AlignHCenter);
    }
    layout->addWidget(entries);
    layout->addWidget(sidebarDivider(rail, 8, 4));
    auto *chat = new QWidget(rail);
    auto *chatLayout = new QVBoxLayout(chat);
    chatLayout->setContentsMargins(4, 0, 4, 0);
    chatLayout->addWidget(makeChatRow(true, chat), 0, Qt::AlignHCenter);
    layout->addWidget(chat);
}

// Makes the 28 by 28 holder and its dot, without a picture: refreshUser() adds that and can
// replace it without touching the dot. The dot is handed back through the pointer, which must not
// be null.
QWidget *NavigationSidebarView::makeAvatar(QWidget *parent, QWidget **dot)
{
    auto *avatar = new QWidget(parent);
    avatar->setObjectName(QStringLiteral("userAvatar"));
    avatar->setFixedSize(28, 28);
    // The clicks go through the avatar to the card or the round button that holds it.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *marker = new UnseenUpdatesDot(avatar);
    // Over the top-trailing corner, moved 1 right and 1 up: inside the 28-point frame here.
    marker->move(28 - 8, 0);
    *dot = marker;
    return avatar;
}

// Builds the footer of each form; sync() shows the one that fits. The settings button and the
// avatar exist twice, and each pair does the same thing on a click.
void NavigationSidebarView::buildFooters()
{
    // Expanded: the divider, then the profile card and the settings button.
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("sidebarFooter"));
    auto *footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    footer->addWidget(sidebarDivider(m_footer, 12, 0));
    auto *rowHolder = new QWidget(m_footer);
    auto *row = new QHBoxLayout(rowHolder);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto *card = new ButtonStyleNone({}, rowHolder);
    card->setObjectName(QStringLiteral("userCard"));
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(8);
    m_avatar = makeAvatar(card, &m_updatesDot);
    m_updatesDot->setObjectName(QStringLiteral("userCardUpdatesDot"));
    m_userName = sidebarLabel(QString(), 12, QFont::Medium, card);
    m_userName->setObjectName(QStringLiteral("userName"));
    m_userName->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the Ignored policy the width of the name does not count, so a long name cannot widen
    // the sidebar. The label takes what the avatar and the settings button leave over.
    m_userName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cardLayout->addWidget(m_avatar);
    cardLayout->addWidget(m_userName, 1);
    connect(card, &QAbstractButton::clicked, this, &NavigationSidebarView::openProfileMenu);
    m_profileCard = card;
    // One painter serves both settings buttons, because it places the 12 by 12 symbol from the
    // middle of whatever rectangle it gets. In the 16-wide button the symbol runs from 1.5 to
    // 13.5, in the 28-wide one from 7.5 to 19.5.
    auto settingsPainter = [](QPainter &painter, const QRect &rect) {
        const QRectF symbol(rect.center().x() - 6.0 + 0.5, rect.center().y() - 6.0 + 0.5, 12, 12);
        Symbols::draw(painter, QStringLiteral("gearshape"), symbol, paletteColor(ColorToken::textTertiary));
    };
    auto *settings = new ButtonStyleNone(settingsPainter, rowHolder);
    settings->setObjectName(QStringLiteral("sidebarSettings"));
    settings->setFixedSize(16, 16);
    settings->setToolTip(WindowTexts::text("app.sidebar.tab.settings"));
    // The window state is tested at the click; without one the button stays visible and does
    // nothing.
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (m_options.windowState)
            m_options.windowState->openSettings(std::nullopt);
    });
    walkthroughAnchor(settings, WalkthroughAnchorId::sidebarSettings);
    m_settingsButton = settings;
    row->addWidget(card, 1);
    row->addWidget(settings);
    footer->addWidget(rowHolder);

    // Collapsed: the divider, the settings button above the avatar button.
    m_compactFooter = new QWidget(this);
    m_compactFooter->setObjectName(QStringLiteral("sidebarCompactFooter"));
    auto *compact = new QVBoxLayout(m_compactFooter);
    // The 2 on the leading side repeats the rail's own padding, so the buttons line up with the
    // icons above them.
    compact->setContentsMargins(2, 0, 0, 8);
    compact->setSpacing(4);
    compact->addWidget(sidebarDivider(m_compactFooter, 4, 0));
    auto *compactSettings = new ButtonStyleNone(settingsPainter, m_compactFooter);
    compactSettings->setObjectName(QStringLiteral("sidebarCompactSettings"));
    compactSettings->setFixedSize(28, 28);
    compactSettings->setToolTip(settings->toolTip());
    connect(compactSettings, &QAbstractButton::clicked, this, [this] {
        if (m_options.windowState)
            m_options.windowState->openSettings(std::nullopt);
    });
    walkthroughAnchor(compactSettings, WalkthroughAnchorId::sidebarSettings);
    m_compactSettingsButton = compactSettings;
    auto *avatarButton = new ButtonStyleNone({}, m_compactFooter);
    avatarButton->setObjectName(QStringLiteral("sidebarAvatarButton"));
    avatarButton->setFixedSize(28, 28);
    // A circle takes the clicks.
    avatarButton->setMask(QRegion(0, 0, 28, 28, QRegion::Ellipse));
    m_compactAvatar = makeAvatar(avatarButton, &m_compactUpdatesDot);
    connect(avatarButton, &QAbstractButton::clicked, this, &NavigationSidebarView::openProfileMenu);
    m_avatarButton = avatarButton;
    // Adds to the layout's spacing of 4, so that 8 lie between the divider and the settings button
    // but 4 between the two buttons.
    compact->addSpacing(4);
    compact->addWidget(compactSettings, 0, Qt::AlignHCenter);
    compact->addWidget(avatarButton, 0, Qt::AlignHCenter);
    // Comes last because it fills the name label and both avatars, which have to exist by then.
    refreshUser();
}

// Reads the user afresh and rebuilds the name and both pictures. Without a user callback a default
// user stands in. sync() does not call this, so a change of the user shows after the next call and
// not before.
void NavigationSidebarView::refreshUser()
{
    const Authorized::MurvaneUser user = m_options.user ? m_options.user() : Authorized::MurvaneUser{};
    m_userName->setText(user.name);
    m_profileCard->setAccessibleName(user.name);
    for (QWidget *avatar : {m_avatar, m_compactAvatar}) {
        // The picture: the profile's photo, else the initials, else the loaded image over the initials.
        for (QWidget *old :
             avatar->findChildren<QWidget *>(QStringLiteral("avatarPicture"), Qt::FindDirectChildrenOnly))
            delete old;
        QWidget *picture = nullptr;
        // A photo that is present but empty counts as none, and the choice goes on to the image
        // address or the initials.
        const std::optional<QString> &photo = user.profile.photo_base64;
        if (photo && !photo->isEmpty()) {
            picture = new Base64ImageView(*photo, avatar);
        } else if (!user.imageURL) {
            auto *initials = new DefaultAvatarView(user.name, avatar);
            initials->setFont(appFont(11, QFont::DemiBold));
            picture = initials;
        } else {
            // These initials get no parent here because they are handed to the image view, unlike
            // those above, which are the picture themselves.
            auto *initials = new DefaultAvatarView(user.name);
            initials->setFont(appFont(11, QFont::DemiBold));
            picture = new AsyncImageView(*user.imageURL, initials, avatar);
        }
        // The next refresh finds the old picture by this name. Without it the pictures would pile
        // up in the avatar.
        picture->setObjectName(QStringLiteral("avatarPicture"));
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setGeometry(0, 0, 28, 28);
        // A child added to a parent that is already visible stays hidden until it is shown, and a
        // refresh can come at any time after the window opened.
        picture->show();
        // A new child is stacked on top of its siblings, so without this the picture would cover
        // the dot.
        picture->lower();
    }
}

// Brings both forms in line with the router, the window state, the network and the flags. It
// remembers little from one run to the next, so it can be called after any change and as often as
// needed. It renews the hidden form too, which is then right at the moment the sidebar changes
// form.
void NavigationSidebarView::sync()
{
    const bool collapsed = isCollapsed();
    // Without a router home counts as selected and no folder as open.
    const SidebarSection selected = m_router ? m_router->selectedSidebarSection() : SidebarSection::home;
    const bool hasFolder = m_router && m_router->selectedFolderId().has_value();
    for (SidebarSection section : listedSections()) {
        const bool highlighted = isHighlighted(section, selected, hasFolder);
        if (SidebarRow *row = m_rows.value(section))
            row->setSelected(highlighted);
        if (SidebarSelectionBar *bar = m_bars.value(section))
            bar->setSelected(highlighted);
        // The chat icon keeps its gradient whatever the selection, so it gets no colour.
        if (section != SidebarSection::chat) {
            if (SidebarSectionIcon *icon = m_icons.value(section))
                icon->setColor(paletteColor(highlighted ? ColorToken::accent : ColorToken::textMuted));
        }
        if (QLabel *title = m_titles.value(section))
            setLabelColor(title, highlighted ? ColorToken::text : ColorToken::textMuted);
        // The rail's selection is the section alone.
        const bool railSelected = section == selected;
        if (SidebarRow *entry = m_railRows.value(section))
            entry->setSelected(railSelected);
        if (section != SidebarSection::chat) {
            if (SidebarSectionIcon *icon = m_railIcons.value(section))
                icon->setColor(paletteColor(railSelected ? ColorToken::accent : ColorToken::textMuted));
        }
    }
    if (m_chatHint)
        setLabelColor(static_cast<QLabel *>(m_chatHint), ColorToken::textTertiary);
    // The flag is read on every run because it can change after the list was built, when the
    // remote settings arrive.
    if (m_teamsList)
        m_teamsList->setVisible(FeatureFlags::isTeamsEnabled());
    // No callback and a callback without a text mean the same: there is no progress, and the pill
    // is hidden.
    const std::optional<QString> progress = m_options.setupProgressText ? m_options.setupProgressText() : std::nullopt;
    // Its text and size come before it shows: showing lays its row out at once, with the size it
    // has then, and a size set later waits for the next layout pass, out of the row meanwhile.
    if (progress) {
        m_setupPill->setText(*progress);
        const QFontMetrics metrics(m_setupPill->font());
        // The size follows the text with 6 to spare at either side and 2 above and below: a text
        // 20 wide in a font 12 high gives a pill of 32 by 16.
        m_setupPill->setFixedSize(metrics.horizontalAdvance(*progress) + 12, metrics.height() + 4);
    }
    m_setupPill->setVisible(progress.has_value());
    // The four calls use one flag, so a list and a footer of the same form are shown together.
    m_expandedList->setVisible(!collapsed);
    m_rail->setVisible(collapsed);
    m_footer->setVisible(!collapsed);
    m_compactFooter->setVisible(collapsed);
    // The first look and a change of form show the notice at once; only the network fades it.
    syncOfflineNotice(!collapsed && !m_network->isConnected(), !m_wasCollapsed || *m_wasCollapsed != collapsed);
    // Stored after the call above, which compares the new form with the one of the previous run.
    // Stored earlier, the two would always be equal and a change of form would fade the notice.
    m_wasCollapsed = collapsed;
    if (auto *text = m_offlineNotice->findChild<QLabel *>(QStringLiteral("offlineText")))
        setLabelColor(text, ColorToken::textTertiary);
    setLabelColor(m_userName, ColorToken::text);
    // The dot goes away while the profile menu is open and returns on closing if there are still
    // updates not seen.
    const bool dot = m_options.windowState && m_options.windowState->hasUnseenUpdates()
            && !m_options.windowState->showProfileMenu();
    m_updatesDot->setVisible(dot);
    m_compactUpdatesDot->setVisible(dot);
    // A height of 0 means that the footer has not been laid out yet; passing it on would place the
    // menu too low. The resize event brings the real height later.
    if (!collapsed && m_options.windowState && m_footer->height() > 0)
        m_options.windowState->setSidebarUserCardHeight(m_footer->height());
    update();
}

// Moves the notice to the wanted state, at once or with a fade. Nothing happens when that state is
// already the goal, so the many runs of sync() do not restart a fade that is under way.
void NavigationSidebarView::syncOfflineNotice(bool shown, bool formChanged)
{
    if (shown == m_offlineShown)
        return;
    m_offlineShown = shown;
    // The handle of an earlier fade is released before the notice gets its new state, so that one
    // fade at a time is held.
    m_offlineAnimation.reset();
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_offlineNotice->graphicsEffect());
    if (formChanged) {
        // Expanding or collapsing the sidebar shows or drops the notice at once.
        effect->setOpacity(1);
        effect->setEnabled(false);
        // A fade that was cut short can leave a top margin behind. These are the margins of the
        // widget itself; the 16 and 8 set on its layout are separate and stay.
        m_offlineNotice->setContentsMargins(0, 0, 0, 0);
        m_offlineNotice->setVisible(shown);
        return;
    }
    // A change of the network fades the notice in from the bottom edge, or out towards it (at once
    // under reduced motion).
    m_offlineNotice->setVisible(true);
    // The notice is visible for the whole fade in both directions. When it fades out, the
    // completion hides it.
    effect->setEnabled(true);
    // Measured before the first step, because the margin that the steps set counts in the size
    // hint. The lower bound keeps the distance at 1 or more.
    const int travel = qMax(1, m_offlineNotice->sizeHint().height());
    QPointer<QWidget> notice = m_offlineNotice;
    m_offlineAnimation = Animator::run({.duration = 0.25,
                                        .easing = QEasingCurve::InOutQuad,
                                        .context = m_offlineNotice,
                                        .step =
                                                [notice, effect, shown, travel](qreal progress) {
                                                    // Presence runs from 0 to 1 when the notice appears
                                                    // and from 1 to 0 when it leaves. With a travel of
                                                    // 20 and a progress of 0.25, an appearing notice has
                                                    // opacity 0.25 and a top margin of 15; a leaving one
                                                    // has 0.75 and 5.
                                                    const qreal presence = shown ? progress : 1 - progress;
                                                    effect->setOpacity(presence);
                                                    // Moved down by what is still missing of it.
                                                    const int offset = int((1 - presence) * travel);
                                                    notice->setContentsMargins(0, offset, 0, 0);
                                                },
                                        .completion =
                                                [notice, effect, shown](bool) {
                                                    // The flag passed in is ignored: the notice gets its
                                                    // resting state whichever way the fade ended.
                                                    notice->setContentsMargins(0, 0, 0, 0);
                                                    notice->setVisible(shown);
                                                    // At rest the notice is drawn without the
                                                    // effect (rendering the sidebar into an image
                                                    // left it out otherwise).
                                                    effect->setEnabled(false);
                                                },
                                        .reducible = true});
}

bool NavigationSidebarView::eventFilter(QObject *watched, QEvent *event)
{
    // The expanded footer's height places the profile menu above it.
    if (watched == m_footer && event->type() == QEvent::Resize && !isCollapsed() && m_options.windowState)
        m_options.windowState->setSidebarUserCardHeight(m_footer->height());
    // The resize is only observed. The base class decides the result, so the footer still receives
    // its event.
    return QWidget::eventFilter(watched, event);
}

// The labels and icons hold resolved colours, so a new theme reaches them through sync() and not
// through a repaint. The palettes that sync() sets belong to child labels, so they do not lead
// back here.
void NavigationSidebarView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        sync();
    QWidget::changeEvent(event);
}

// Sends one navigation event. The screen, the placement and the event name are the same for every
// click in the sidebar; the rest tells the clicks apart.
void NavigationSidebarView::track(const QString &info, const QString &introducedIn, const QString &tab,
                                  const QString &action, const std::optional<QString> &feature,
                                  const std::optional<QString> &metadata)
{
    QVariantMap properties{{QStringLiteral("meta.info"), info},
                           {QStringLiteral("meta.introduced_in"), introducedIn},
                           {QStringLiteral("screen"), QStringLiteral("main")},
                           {QStringLiteral("placement"), QStringLiteral("main")},
                           {QStringLiteral("tab"), tab},
                           {QStringLiteral("action"), action}};
    // The optional values are left out when absent, so the event has no key with an empty value
    // for them.
    if (feature)
        properties.insert(QStringLiteral("feature"), *feature);
    if (metadata)
        properties.insert(QStringLiteral("metadata"), *metadata);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_navigation"), properties));
}

// Passes the tick to the icon of both forms, hidden or not, so the two do not drift apart when the
// sidebar changes form.
void NavigationSidebarView::setTapTick(SidebarSection section, qint64 tick)
{
    if (SidebarSectionIcon *icon = m_icons.value(section))
        icon->setTapTick(tick);
    if (SidebarSectionIcon *icon = m_railIcons.value(section))
        icon->setTapTick(tick);
}

void NavigationSidebarView::bumpIconTapTick(SidebarSection section)
{
    // The count is kept per section and starts at 0, so the first click gives 1 and the next 2. A
    // click on the section that is already selected therefore still gives the icon a new value.
    const qint64 tick = m_iconTapTicks.value(section, 0) + 1;
    m_iconTapTicks.insert(section, tick);
    setTapTick(section, tick);
}

// The common path of all section clicks except chat: the icon's tick, the router, the event, then
// sync(). The section is set before the folder is cleared, and either change can already run
// sync() through the router's signals.
void NavigationSidebarView::selectSectionClearingFolder(SidebarSection section, const QString &info,
                                                        const QString &introducedIn)
{
    bumpIconTapTick(section);
    if (m_router) {
        m_router->setSelectedSidebarSection(section);
        m_router->setSelectedFolderId(std::nullopt);
    }
    // The event names the section that was clicked, not the one the router holds afterwards, and
    // is sent even without a router.
    track(info, introducedIn, analyticsTab(section), QStringLiteral("select"));
    // A refused change leaves the old selection highlighted.
    sync();
}

void NavigationSidebarView::selectHome()
{
    selectSectionClearingFolder(SidebarSection::home, QStringLiteral("Select Sidebar Section"),
                                QStringLiteral("3.5.0"));
}

// Serves the rows without a handler of their own: notes, templates, calendar and recaps.
void NavigationSidebarView::selectSection(SidebarSection section)
{
    selectSectionClearingFolder(section, QStringLiteral("Select Sidebar Section"), QStringLiteral("3.0.0"));
}

void NavigationSidebarView::selectFolders()
{
    selectSectionClearingFolder(SidebarSection::folders, QStringLiteral("Select Folders"), QStringLiteral("3.0.0"));
}

// All six entries of the rail come through here, home and folders included, and share one event
// text. In the expanded list those two use selectHome and selectFolders.
void NavigationSidebarView::selectRailSection(SidebarSection section)
{
    selectSectionClearingFolder(section, QStringLiteral("Select Section"), QStringLiteral("3.0.0"));
}

// Selects home from the pill. Unlike a click on the home row it raises no tick and leaves the
// selected folder as it is, and its event carries the feature and the progress text.
void NavigationSidebarView::resumeHomeSetup(const QString &progress)
{
    track(QStringLiteral("Resume Home Setup"), QStringLiteral("3.5.0"), QStringLiteral("home"), QStringLiteral("open"),
          QStringLiteral("home_setup"), progress);
    if (m_router)
        m_router->setSelectedSidebarSection(SidebarSection::home);
    // Runs once home is selected and before sync(), which asks for the progress text again and so
    // shows the pill as it stands after the recomputing.
    if (m_options.recomputeSetupPresentation)
        m_options.recomputeSetupPresentation();
    sync();
}

// Opens the chat section on a new chat from either form. It does not use
// selectSectionClearingFolder because the chat has to be chosen between the change of section and
// the event.
void NavigationSidebarView::openChatSection(const QString &info)
{
    bumpIconTapTick(SidebarSection::chat);
    if (m_router) {
        // The change of section clears the selected chat: the new chat is chosen after it.
        m_router->setSelectedSidebarSection(SidebarSection::chat);
        m_router->setSelectedFolderId(std::nullopt);
        m_router->selectChat(QStringLiteral("new"));
    }
    track(info, QStringLiteral("3.0.0"), QStringLiteral("chat"), QStringLiteral("select"));
    sync();
}

// Called by the profile card and by the round avatar button. There is no sync() here: the window
// state's signal runs it, and the dot disappears while the menu is open. The sidebar only ever
// opens the menu; closing it is left to others.
void NavigationSidebarView::openProfileMenu()
{
    track(QStringLiteral("Open Profile Menu"), QStringLiteral("3.0.0"), QStringLiteral("settings"),
          QStringLiteral("open"), std::nullopt, QStringLiteral("profile_menu"));
    if (m_options.windowState)
        m_options.windowState->setShowProfileMenu(true);
}

} // namespace murvane
