// The templates section's column: the user's summary templates narrowed by name and by a few
// meeting kinds, the local draft first, as a card list or tiles. It starts drafts, selects a
// template for the detail (by itself at most once, while nothing is selected) and never fetches.
#pragma once

#include "Murvane/LibraryViews/LibraryListParts.h"

#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"
#include "MurvaneAPI/Authorized/AuthorizedTeams.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class QStackedWidget;

namespace murvane {
class Router;
class TeamsViewModel;
class TemplatesViewModel;
namespace Tiles {
class TileGrid;
}
} // namespace murvane

namespace murvane::LibraryViews {

class SearchBox;
class FilterChip;
class LibraryCardColumn;
class SymbolButton;

class TemplateListView : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        Router *router = nullptr;
        TemplatesViewModel *templates = nullptr;
        TeamsViewModel *teams = nullptr;
        // Opens the template's editor once the list has selected it (the detail's template panel
        // fills it); `edit` for the menu's edit item and a new draft.
        std::function<void(const QString &templateId, bool edit)> openEditor;
    };
    using Content = ListPage;
    // One shown card: the template and whether it is the local draft.
    struct Entry
    {
        Authorized::Template templ;
        bool draft = false;
        // Unique among the shown cards: the draft's id, the template's id, or one made from the
        // place of a template without id.
        QString identity;
    };

    static constexpr double tileHeight = 150;

    explicit TemplateListView(Options options, QWidget *parent = nullptr);
    ~TemplateListView() override;

    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    const std::optional<Authorized::TemplateKind> &selectedKindFilter() const { return m_kindFilter; }
    bool hasAutoSelected() const { return m_hasAutoSelected; }
    QList<Authorized::Template> filteredTemplates() const;
    // The draft (when there is one) followed by the filtered templates.
    QList<Entry> displayedTemplates() const;
    Content content() const;

    void createNewTemplate();
    void applyKindFilter(const std::optional<Authorized::TemplateKind> &kind);
    void autoSelectIfNeeded();
    // `info` names the action in the event ("Select Template", "Edit Template").
    void openTemplate(const Authorized::Template &templ, const QString &info, bool edit);
    void shareTemplate(const Authorized::Template &templ, const Authorized::TeamSummary &team);
    void deleteTemplate(const Authorized::Template &templ);
    // The card's context menu; the caller owns it.
    QMenu *templateContextMenu(const Entry &entry);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void refreshChips();
    void showMenuAt(int index, QPoint globalPosition);
    bool isSelected(const Authorized::Template &templ) const;
    bool tilesMode() const;

    Options m_options;
    QString m_searchText;
    std::optional<Authorized::TemplateKind> m_kindFilter;
    bool m_hasAutoSelected = false;
    std::optional<QString> m_firstFilteredId;
    bool m_firstIdKnown = false;
    QList<Entry> m_shown;

    SearchBox *m_search = nullptr;
    SymbolButton *m_newButton = nullptr;
    QList<FilterChip *> m_chips;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_empty = nullptr; // the empty state, centred in the page
    Tiles::TileGrid *m_tiles = nullptr;
    LibraryCardColumn *m_list = nullptr;
};

} // namespace murvane::LibraryViews
