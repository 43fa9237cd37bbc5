/*
 * Shows the user's templates under a search box and filter chips, as a tile grid, a card column or
 * an empty page. refresh rebuilds m_shown from the view model, the draft, the search and the chip,
 * and the grid and the column both read their cards from it by index. Clicks and menu items call
 * the operations at the end, which pass ids to the view model, the router and the editor callback.
 * Changes come back as signals that lead to refresh again, so the operations never edit m_shown
 * themselves. A template is also selected automatically, at most once in the view's life.
 */
#include "Murvane/LibraryViews/TemplateListView.h"

#include "Murvane/Library/TemplatesViewModel.h"
#include "Murvane/LibraryViews/LibraryCardColumn.h"
#include "Murvane/LibraryViews/LibraryListParts.h"
#include "Murvane/LibraryViews/TemplateCard.h"
#include "Murvane/Teams/TeamsViewModel.h"
#include "Murvane/Tiles/DigestFlowLayout.h"
#include "Murvane/Tiles/TileGrid.h"
#include "Murvane/UIKit/MenuItemText.h"
#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/Version.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"
#include "MurvaneExtensions/Graphemes.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace murvane::LibraryViews {

namespace template_list_view {

const QString kTemplates = QStringLiteral("templates");

// Gives all template events of this list the same placement; callers vary the info text, the
// version and the action.
void trackTemplate(const QString &info, const Version &version, analytics::UserAction action)
{
    AnalyticsEvent::appTemplate({.meta = {info, version}, .placement = analytics::Placement::templates, .action = action}).track();
}

// Ties a chip's text key to the kind it filters by; an empty kind stands for no filter. The order
// of the table is also the order of m_chips, and refreshChips relies on that.
struct ChipDefinition
{
    const char *key;
    std::optional<Authorized::TemplateKind> kind;
};

// The sprint chip narrows to retrospectives, as the kind list groups them.
const ChipDefinition kChips[] = {
        {"recordings.filter.all", std::nullopt},
        {"templates.filter.one_on_one", Authorized::TemplateKind::one_to_one},
        {"templates.filter.sprint", Authorized::TemplateKind::retro},
        {"templates.filter.sales", Authorized::TemplateKind::customer_discovery},
        {"templates.filter.board", Authorized::TemplateKind::board_meeting},
};

} // namespace template_list_view

using template_list_view::kTemplates;
using template_list_view::trackTemplate;

// The pages must exist before the connections and the closing refresh, because refresh and the
// selection handler use m_stack, m_list and m_tiles without a check. The templates view model and
// the router may be null, in which case their signals are not connected.
TemplateListView::TemplateListView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("templateListView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title row and search.
    QHBoxLayout *titleRow = makeListTitleRow(listText(QStringLiteral("app.sidebar.tab.templates")), m_options.router, kTemplates, this);
    titleRow->setContentsMargins(16, 16, 16, 0);
    m_newButton = new SymbolButton(QStringLiteral("plus"), 14, ColorToken::textMuted, this);
    m_newButton->setObjectName(QStringLiteral("newTemplateButton"));
    m_newButton->setToolTip(listText(QStringLiteral("templates.new")));
    connect(m_newButton, &QToolButton::clicked, this, &TemplateListView::createNewTemplate);
    titleRow->addWidget(m_newButton);
    column->addLayout(titleRow);
    column->addSpacing(8);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    m_search = new SearchBox(listText(QStringLiteral("templates.search_placeholder")), true, this);
    connect(m_search->field(), &QLineEdit::textChanged, this, &TemplateListView::setSearchText);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    // The filter chips in one row where the column holds them, else on as many rows as it takes:
    // in a scroller without indicators the last chip was cut at the column's edge, and a mouse
    // wheel never scrolled it into view.
    auto *chipRow = new QWidget(this);
    chipRow->setObjectName(QStringLiteral("templateFilterChips"));
    chipRow->setAutoFillBackground(false);
    auto *chips = new Tiles::DigestFlowLayout(6, chipRow);
    chips->setContentsMargins(16, 8, 16, 8);
    for (const auto &definition : template_list_view::kChips) {
        auto *chip = new FilterChip(listText(QString::fromUtf8(definition.key)), false, chipRow);
        // The click handler takes its own copy of the kind, as the loop variable is gone by the
        // time a chip is clicked.
        const std::optional<Authorized::TemplateKind> kind = definition.kind;
        connect(chip, &QAbstractButton::clicked, this, [this, kind] { applyKindFilter(kind); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chipRow);

    // The body.
    m_stack = new QStackedWidget(this);
    m_empty = centeredEmptyState(new EmptyState(QStringLiteral("doc.richtext"),
                                                listText(QStringLiteral("templates.list.empty.title")),
                                                listText(QStringLiteral("templates.list.empty.subtitle"))),
                                 m_stack);
    m_stack->addWidget(m_empty);
    // Shared by the grid and the column. Selection and tile mode are read while painting, not
    // stored in the entry, so a new selection needs a repaint but no rebuilt list. An index
    // outside m_shown draws nothing.
    const auto paintCard = [this](QPainter *painter, const QRectF &rect, int index, bool hovered) {
        if (index < 0 || index >= m_shown.size())
            return;
        const Entry &entry = m_shown.at(index);
        paintTemplateCard(*painter, rect, entry.templ,
                          {.draft = entry.draft, .selected = isSelected(entry.templ), .tiles = tilesMode(), .hovered = hovered},
                          appearanceIsDark());
    };
    const auto onClick = [this](int index) {
        if (index >= 0 && index < m_shown.size())
            openTemplate(m_shown.at(index).templ, QStringLiteral("Select Template"), false);
    };
    m_tiles = makeCardTileGrid(paintCard, onClick, [this](int index, QPoint at) { showMenuAt(index, at); }, m_stack);
    m_stack->addWidget(m_tiles);
    m_list = new LibraryCardColumn(
            {.count = [this] { return int(m_shown.size()); },
             .cardHeight =
                     [this](int index, double width) {
                         // Unlike painting and clicking, this does not check the index and relies
                         // on the column asking only below count. The height is requested without
                         // the selected or hovered state, so neither can make a row jump.
                         const Entry &entry = m_shown.at(index);
                         return templateCardHeight(entry.templ, {.draft = entry.draft}, width);
                     },
             .paintCard = paintCard,
             .onClicked = [onClick](int index, Qt::MouseButton) { onClick(index); },
             .onContextMenu = [this](int index, QPoint at) { showMenuAt(index, at); }},
            m_stack);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);

    if (TemplatesViewModel *templates = m_options.templates) {
        connect(templates, &TemplatesViewModel::templatesChanged, this, &TemplateListView::refresh);
        connect(templates, &TemplatesViewModel::draftTemplateChanged, this, &TemplateListView::refresh);
    }
    if (Router *router = m_options.router) {
        connect(router, &Router::viewModeChanged, this, &TemplateListView::refresh);
        // A new selection changes how cards look, not which ones are shown, so both viewports are
        // repainted and m_shown stays.
        connect(router, &Router::selectedTemplateIdChanged, this, [this] {
            m_list->viewport()->update();
            m_tiles->viewport()->update();
        });
    }
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, qOverload<>(&QWidget::update));
    // No filter is set yet, so the first chip lights up. This first refresh just records the first
    // template's id; an automatic selection has to wait for the view to be shown or for that id to
    // change.
    refreshChips();
    refresh();
}

TemplateListView::~TemplateListView() = default;

void TemplateListView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PaletteResolver::resolve(ColorToken::bg, appearanceIsDark()));
}

void TemplateListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Coming into view: the automatic selection's first chance.
    QPointer<TemplateListView> self(this);
    // Queued, so that the selection and the signals it sends run after the show event has been
    // handled. Each showing posts such a call, and autoSelectIfNeeded ignores those that come
    // after a selection.
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->autoSelectIfNeeded();
    }, Qt::QueuedConnection);
}

// Serves both typing in the field and calls from code, which is why the text is also written back
// to the search box.
void TemplateListView::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    // Stored before showText: should the field report the same text back through textChanged, the
    // comparison above ends that second call at once.
    m_searchText = text;
    m_search->showText(text);
    refresh();
}

// Without a router the view stays a list.
bool TemplateListView::tilesMode() const
{
    return m_options.router && m_options.router->effectiveViewMode() == NotesViewMode::tiles;
}

bool TemplateListView::isSelected(const Authorized::Template &templ) const
{
    const std::optional<QString> selected = m_options.router ? m_options.router->selectedTemplateId() : std::nullopt;
    return selected == templ.id;
}

// Applies the chip and the search together and keeps the view model's order. The draft is not
// among the results; displayedTemplates adds it.
QList<Authorized::Template> TemplateListView::filteredTemplates() const
{
    QList<Authorized::Template> result;
    if (!m_options.templates)
        return result;
    // A search narrows the list from two visible characters on, counted as graphemes so that an
    // accented letter or an emoji is one. "R" leaves the list whole, while "Re" keeps "Retro" and
    // "Sprint Review", as both sides are lowered before comparing.
    const QString query = Graphemes::count(m_searchText) >= 2 ? m_searchText.toLower() : QString();
    for (const Authorized::Template &templ : m_options.templates->templates()) {
        if (m_kindFilter && templ.kind != *m_kindFilter)
            continue;
        if (!query.isEmpty() && !templ.name.toLower().contains(query))
            continue;
        result.append(templ);
    }
    return result;
}

QList<TemplateListView::Entry> TemplateListView::displayedTemplates() const
{
    QList<Entry> entries;
    // The draft goes in first and past both filters, so neither a search nor a chip can hide it.
    // Without an id of its own it takes the draft constant as its identity.
    if (m_options.templates && m_options.templates->draftTemplate()) {
        const Authorized::Template &draft = *m_options.templates->draftTemplate();
        entries.append({draft, true, draft.id.value_or(QString::fromUtf8(TemplatesViewModel::draftTemplateId))});
    }
    const QList<Authorized::Template> filtered = filteredTemplates();
    // The number in a substitute identity is the position among the filtered templates: the third
    // one, if it has no id, becomes "template-without-id-2". It can change with the filter, so it
    // must not be kept as a reference to a template.
    for (qsizetype i = 0; i < filtered.size(); ++i) {
        const Authorized::Template &templ = filtered.at(i);
        // A template without id must not share one identity with another.
        entries.append({templ, false, templ.id ? *templ.id : QStringLiteral("template-without-id-") + QString::number(i)});
    }
    return entries;
}

TemplateListView::Content TemplateListView::content() const
{
    // Judged by m_shown, so a lone draft counts as content even when no template passes the
    // filters.
    if (m_shown.isEmpty())
        return Content::empty;
    return tilesMode() ? Content::tiles : Content::list;
}

void TemplateListView::refresh()
{
    // Has to come first, since content() and the cards' callbacks read m_shown.
    m_shown = displayedTemplates();
    QStringList ids;
    for (const Entry &entry : m_shown)
        ids.append(entry.identity);
    showListPage(content(), {m_stack, m_empty, m_tiles, m_list}, ids, tileHeight);
    // A change of the first filtered template's id is another chance for the automatic selection.
    const QList<Authorized::Template> filtered = filteredTemplates();
    // Empty both when nothing passes the filters and when the first template has no id.
    const std::optional<QString> first = filtered.isEmpty() ? std::nullopt : filtered.first().id;
    // The flag tells "not recorded yet" from "recorded as none". If the list is empty at
    // construction and templates arrive later, the first id goes from none to a value, and that
    // change triggers the automatic selection.
    if (!m_firstIdKnown) {
        m_firstIdKnown = true;
        m_firstFilteredId = first;
    } else if (first != m_firstFilteredId) {
        m_firstFilteredId = first;
        autoSelectIfNeeded();
    }
}

void TemplateListView::refreshChips()
{
    // Pairs chips with the table by position. Two empty optionals compare equal, so clearing the
    // filter lights up the chip without a kind.
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelectedChip(template_list_view::kChips[i].kind == m_kindFilter);
}

// ---- Operations ---------------------------------------------------------------------------------

void TemplateListView::createNewTemplate()
{
    // Started before the router and the editor are told, so that the draft exists when they
    // receive its id.
    if (m_options.templates)
        m_options.templates->startDraftTemplate();
    const QString draftId = QString::fromUtf8(TemplatesViewModel::draftTemplateId);
    if (Router *router = m_options.router) {
        router->selectTemplate(draftId);
        // Outside list mode, selecting alone is not enough and the template is opened full screen;
        // openTemplate does the same.
        if (router->effectiveViewMode() != NotesViewMode::list)
            router->openFullScreen();
    }
    trackTemplate(QStringLiteral("Create New Template"), Version(3, 0, 0), analytics::UserAction::create);
    if (m_options.openEditor)
        m_options.openEditor(draftId, true);
}

// The filter is stored first because both refreshes read it. A second click on the same chip does
// not clear it; the chip without a kind does that.
void TemplateListView::applyKindFilter(const std::optional<Authorized::TemplateKind> &kind)
{
    m_kindFilter = kind;
    refreshChips();
    refresh();
    trackListNavigation(QStringLiteral("Filter Templates"), QStringLiteral("3.0.0"), kTemplates, std::nullopt,
                        QStringLiteral("select"));
}

// Picks the draft if it has an id, else the first template that passes the filters. An existing
// selection stops it without using up the one chance, and so does a first template without id, so
// a later call may still succeed. It only selects: no editor is opened and no event is tracked.
void TemplateListView::autoSelectIfNeeded()
{
    if (m_hasAutoSelected || !m_options.router)
        return;
    if (m_options.router->selectedTemplateId())
        return;
    std::optional<QString> candidate;
    if (m_options.templates && m_options.templates->draftTemplate() && m_options.templates->draftTemplate()->id)
        candidate = m_options.templates->draftTemplate()->id;
    if (!candidate) {
        const QList<Authorized::Template> filtered = filteredTemplates();
        if (filtered.isEmpty() || !filtered.first().id)
            return;
        candidate = filtered.first().id;
    }
    // Set before the router is told, so a signal that leads back here finds the work done.
    m_hasAutoSelected = true;
    m_options.router->selectTemplate(*candidate);
}

// A template without id is ignored, as the router and the editor both work by id. The edit flag
// decides the tracked action and is passed on to the editor.
void TemplateListView::openTemplate(const Authorized::Template &templ, const QString &info, bool edit)
{
    if (!templ.id)
        return;
    if (Router *router = m_options.router) {
        router->selectTemplate(*templ.id);
        if (router->effectiveViewMode() != NotesViewMode::list)
            router->openFullScreen();
    }
    trackTemplate(info, Version(3, 0, 0), edit ? analytics::UserAction::edit : analytics::UserAction::select);
    if (m_options.openEditor)
        m_options.openEditor(*templ.id, edit);
}

void TemplateListView::shareTemplate(const Authorized::Template &templ, const Authorized::TeamSummary &team)
{
    if (!templ.id)
        return;
    if (m_options.templates) {
        // The completion may run after the teams view model is gone, hence the guarded pointer. It
        // holds a copy of the team's id and does not capture this view, so it does not depend on
        // either one living on.
        QPointer<TeamsViewModel> teams(m_options.teams);
        const QString teamId = team.id;
        m_options.templates->shareTemplateWithTeam(*templ.id, teamId, [teams, teamId] {
            if (teams)
                teams->fetchTeamTemplates(teamId, true);
        });
    }
    // Tracked when the sharing is requested, not when it completes.
    trackTemplate(QStringLiteral("Share Template With Team"), Version(3, 1, 0), analytics::UserAction::export_);
}

// The card is not removed here; it goes when templatesChanged leads to refresh and the view model
// no longer lists the template.
void TemplateListView::deleteTemplate(const Authorized::Template &templ)
{
    if (!templ.id)
        return;
    if (m_options.templates)
        m_options.templates->deleteTemplate(*templ.id);
    trackTemplate(QStringLiteral("Delete Template"), Version(3, 0, 0), analytics::UserAction::delete_);
}

QMenu *TemplateListView::templateContextMenu(const Entry &entry)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("templateContextMenu"));
    // The actions hold this copy rather than the entry, because a refresh while the menu is open
    // replaces m_shown and the entry with it.
    const Authorized::Template templ = entry.templ;
    connect(menu->addAction(menuSymbol(QStringLiteral("pencil")),
                            menuItemText(listText(QStringLiteral("app.action.edit")))),
            &QAction::triggered, this, [this, templ] { openTemplate(templ, QStringLiteral("Edit Template"), true); });
    // The draft exists only here: nothing to share or delete on the backend.
    if (!entry.draft && m_options.teams && !m_options.teams->teams().isEmpty()) {
        QMenu *share = menu->addMenu(menuSymbol(QStringLiteral("person.2")),
                                     menuItemText(listText(QStringLiteral("app.action.share_with_team"))));
        for (const Authorized::TeamSummary &team : m_options.teams->teams()) {
            QAction *item = share->addAction(menuItemText(team.name));
            item->setData(team.id);
            connect(item, &QAction::triggered, this, [this, templ, team] { shareTemplate(templ, team); });
        }
    }
    // The draft's menu ends with this separator; QMenu by default does not show one that has
    // nothing after it.
    menu->addSeparator();
    if (!entry.draft) {
        QAction *remove = menu->addAction(menuSymbol(QStringLiteral("trash")),
                                          menuItemText(listText(QStringLiteral("app.action.delete"))));
        remove->setProperty("destructive", true);
        connect(remove, &QAction::triggered, this, [this, templ] { deleteTemplate(templ); });
    }
    return menu;
}

// The index comes from the grid or the column, so it is checked against the current m_shown before
// a menu is built.
void TemplateListView::showMenuAt(int index, QPoint globalPosition)
{
    if (index < 0 || index >= m_shown.size())
        return;
    popUpMenu(templateContextMenu(m_shown.at(index)), globalPosition);
}

} // namespace murvane::LibraryViews
