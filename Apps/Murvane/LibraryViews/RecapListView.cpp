/*
 * Shows the recaps as a column, as tiles or on a timeline, with chips that narrow them to one
 * kind. Changes of the model, the view mode and the filter all run into refresh(), which brings
 * the chips up to date, replaces m_shown and then picks the page of the stack. The views call back
 * by index and the callbacks look that index up in m_shown, so m_shown has to be current before a
 * view is reloaded. The selection is kept in the router, and a change of it only repaints. The
 * free functions before the class measure and paint one card and have to agree on its layout.
 */
#include "Murvane/LibraryViews/RecapListView.h"

#include "Murvane/Detail/RecapText.h"
#include "Murvane/LibraryViews/LibraryCardColumn.h"
#include "Murvane/LibraryViews/LibraryListParts.h"
#include "Murvane/Recordings/RecapViewModel.h"
#include "Murvane/Recordings/ToastPresenter.h"
#include "Murvane/Tiles/RecordingCards.h"
#include "Murvane/Tiles/TileGrid.h"
#include "Murvane/Tiles/TimelineRail.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/MenuItemText.h"
#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneCore/AppURLs.h"
#include "MurvaneExtensions/Pasteboard.h"
#include "MurvaneLog/Log.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace murvane::LibraryViews {

namespace recap_list_view {

const QString kRecaps = QStringLiteral("recaps");
using RecapKind = Authorized::Recap::Kind;

// Every kind other than monthly counts as weekly, here as in recapKindColor() and
// availableKinds().
QString kindRaw(RecapKind kind)
{
    return kind == Authorized::Recap::Kind::monthly ? QStringLiteral("monthly") : QStringLiteral("weekly");
}

constexpr double padding = 14;
constexpr double lineGap = 6;
// Extra space between the lines of a wrapped preview. It has to enter both the measured height and
// the painting.
constexpr double previewLineSpacing = 1.4;

QFont kindFont()
{
    QFont font = appFont(10, QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}
QFont titleFont() { return appFont(13, QFont::DemiBold); }
QFont previewFont() { return appFont(11, QFont::Normal); }
QFont metaFont() { return appFont(10, QFont::Medium); }

} // namespace recap_list_view

using recap_list_view::kRecaps;

// ---- Card ---------------------------------------------------------------------------------------

std::optional<QString> recapCardPreview(const Authorized::Recap &recap)
{
    // An empty preview counts as a missing one, so the card still gets its text from the blocks.
    if (recap.preview && !recap.preview->isEmpty())
        return recap.preview;
    return Detail::blockPreview(recap);
}

QStringList recapCardTopics(const Authorized::Recap &recap)
{
    // As with the preview, an empty tag list falls through to the header's topics.
    if (recap.tags && !recap.tags->isEmpty())
        return *recap.tags;
    return Detail::headerTopics(recap);
}

std::optional<QString> recapCardCountLine(const Authorized::Recap &recap)
{
    // A missing list gives no line at all, while an empty one gives the plural text with 0.
    // Exactly one recording takes the singular key.
    if (!recap.recordings)
        return std::nullopt;
    return listText(recap.recordings->size() == 1 ? QStringLiteral("recap.recordings_count.one") : QStringLiteral("recap.recordings_count"),
                    {QLocale().toString(recap.recordings->size())});
}

QColor recapKindColor(Authorized::Recap::Kind kind)
{
    return kind == Authorized::Recap::Kind::monthly ? QColor::fromRgbF(0.75f, 0.52f, 0.99f) : QColor::fromRgbF(0.23f, 0.51f, 0.96f);
}

// Adds up the same rows, in the same order, as paintRecapCard() draws. A font, gap or line limit
// changed in one must change in the other, or the text overruns the card or leaves a hole at its
// foot.
double recapCardHeight(const Authorized::Recap &recap, double width)
{
    using namespace recap_list_view;
    // A width of 300 leaves 272 for the text; below 28 the result would turn negative, hence the
    // clamp.
    const double inner = std::max(0.0, width - 2 * padding);
    double height = padding + QFontMetricsF(kindFont()).height();
    height += lineGap + wrappedTextHeight(recap.title, titleFont(), inner, 2);
    if (const auto preview = recapCardPreview(recap)) {
        // The number of lines is won back from the height. A wrapped height of 28 at a line height
        // of 14 means 2 lines and so one gap: the preview adds 6 + 28 + 1.4 = 35.4. A single line
        // adds no spacing.
        const double lines = wrappedTextHeight(*preview, previewFont(), inner, 2) / QFontMetricsF(previewFont()).height();
        height += lineGap + wrappedTextHeight(*preview, previewFont(), inner, 2) + std::max(0.0, lines - 1) * previewLineSpacing;
    }
    height += lineGap + QFontMetricsF(metaFont()).height();
    // Topics take one row however many there are, because the painting stops after three and does
    // not wrap them.
    if (!recapCardTopics(recap).isEmpty())
        height += lineGap + tagChipHeight;
    return height + padding;
}

void paintRecapCard(QPainter &painter, const QRectF &rect, const Authorized::Recap &recap, const RecapCardState &state,
                    bool dark)
{
    using namespace recap_list_view;
    const auto colour = [dark](ColorToken token) { return PaletteResolver::resolve(token, dark); };
    paintSelectableCardFrame(painter, rect, state.selected, state.hovered, dark);

    const QRectF inner = rect.adjusted(padding, padding, -padding, -padding);
    double y = inner.top();
    // The kind's raw value in capitals, as it is.
    paintLine(painter, inner.left(), y, inner.width(), kindRaw(recap.kind).toUpper(), kindFont(), recapKindColor(recap.kind));
    y += QFontMetricsF(kindFont()).height() + lineGap;
    // The painted height comes back as the result, so a one-line title draws the rows below it up,
    // just as the measured height expects.
    y += paintWrappedText(painter, QRectF(inner.left(), y, inner.width(), inner.bottom() - y), recap.title, titleFont(),
                          colour(ColorToken::text), 2);
    if (const auto preview = recapCardPreview(recap)) {
        y += lineGap;
        y += paintWrappedText(painter, QRectF(inner.left(), y, inner.width(), inner.bottom() - y), *preview, previewFont(),
                              colour(ColorToken::textTertiary), 2, previewLineSpacing);
    }
    y += lineGap;
    const QColor tertiary = colour(ColorToken::textTertiary);
    double x = inner.left();
    // Period and count share a row. With the text area from 14 to 286 and a period 100 wide, x
    // becomes 114, and the count starts at 122 with 164 left for it.
    x += paintLine(painter, x, y, inner.width(), Detail::recapPeriodText(recap.from, recap.to), metaFont(), tertiary);
    if (const auto count = recapCardCountLine(recap))
        paintLine(painter, x + 8, y, inner.right() - x - 8, *count, metaFont(), tertiary);
    y += QFontMetricsF(metaFont()).height();
    const QStringList topics = recapCardTopics(recap);
    if (!topics.isEmpty()) {
        y += lineGap;
        x = inner.left();
        for (qsizetype i = 0; i < std::min<qsizetype>(3, topics.size()); ++i)
            x += Tiles::paintTag(painter, x, y + tagChipHeight / 2, topics.at(i), dark) + 4;
    }
}

// One character other than a dot is enough: "a.b" passes, while "", "." and ".." are refused. URL
// handling reads "." and ".." as steps within the path and not as names.
bool isLinkableRecapId(const QString &id)
{
    if (id.isEmpty())
        return false;
    return std::any_of(id.cbegin(), id.cend(), [](QChar c) { return c != QLatin1Char('.'); });
}

// ---- List ---------------------------------------------------------------------------------------

RecapListView::RecapListView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("recapListView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QHBoxLayout *header = makeListTitleRow(listText(QStringLiteral("recap.title")), m_options.router, kRecaps, this);
    header->setContentsMargins(16, 16, 16, 4);
    column->addLayout(header);

    // The bar starts without chips. rebuildChips() fills it later and relies on its layout being a
    // QHBoxLayout.
    m_filterBar = new QWidget(this);
    m_filterBar->setObjectName(QStringLiteral("recapFilterBar"));
    auto *chips = new QHBoxLayout(m_filterBar);
    chips->setContentsMargins(16, 8, 16, 8);
    chips->setSpacing(6);
    column->addWidget(m_filterBar);

    // The five pages are built once, here; refresh() fills the one it needs and brings it forward.
    m_stack = new QStackedWidget(this);
    auto *loadingHost = new QWidget(m_stack);
    auto *loadingLayout = new QVBoxLayout(loadingHost);
    auto *loading = new LoadingView(QString(), std::nullopt, withOpacity(palette().color(QPalette::WindowText), 0.75), loadingHost);
    loading->setFixedSize(32, 32);
    loadingLayout->addWidget(loading, 0, Qt::AlignCenter);
    m_loading = loadingHost;
    m_stack->addWidget(m_loading);
    m_empty = centeredEmptyState(new EmptyState(QStringLiteral("calendar.badge.clock"),
                                                listText(QStringLiteral("recap.empty.title")),
                                                listText(QStringLiteral("recap.empty.subtitle"))),
                                 m_stack);
    m_stack->addWidget(m_empty);

    // Shared by the three views. An index outside m_shown paints nothing, which covers a view that
    // still counts rows m_shown no longer has.
    const auto paintCard = [this](QPainter *painter, const QRectF &rect, int index, bool hovered, bool tiles) {
        if (index < 0 || index >= m_shown.size())
            return;
        const Authorized::Recap &recap = m_shown.at(index);
        paintRecapCard(*painter, rect, recap, {.selected = isSelected(recap), .tiles = tiles, .hovered = hovered},
                       appearanceIsDark());
    };
    const auto onClick = [this](int index) {
        if (index >= 0 && index < m_shown.size())
            selectRecap(m_shown.at(index));
    };
    // The count is read from m_shown on demand. cardHeight indexes m_shown without a check of its
    // own, so it must be asked only for rows below that count.
    m_list = new LibraryCardColumn(
            {.count = [this] { return int(m_shown.size()); },
             .cardHeight = [this](int index, double width) { return recapCardHeight(m_shown.at(index), width); },
             .paintCard = [paintCard](QPainter *p, const QRectF &rect, int index, bool hovered) { paintCard(p, rect, index, hovered, false); },
             .onClicked = [onClick](int index, Qt::MouseButton) { onClick(index); },
             .onContextMenu = [this](int index, QPoint at) { showMenuAt(index, at); }},
            m_stack);
    m_stack->addWidget(m_list);
    m_tiles = makeCardTileGrid([paintCard](QPainter *p, const QRectF &rect, int index, bool hovered) { paintCard(p, rect, index, hovered, true); },
                               onClick, [this](int index, QPoint at) { showMenuAt(index, at); }, m_stack);
    m_stack->addWidget(m_tiles);
    // newestFirst has to agree with the descending order of sortedRecaps(), in which refresh()
    // hands the items over.
    m_timeline = new Tiles::TimelineRail(
            {.newestFirst = true,
             .restsOnToday = false,
             .rowHeight = [this](int index, double width) { return recapCardHeight(m_shown.at(index), width); },
             .paintRow = [paintCard](QPainter *p, const QRectF &rect, int index, bool hovered) { paintCard(p, rect, index, hovered, false); },
             .onRowClicked = [onClick](int index, QPoint) { onClick(index); },
             .onRowContextMenu = [this](int index, QPoint at) { showMenuAt(index, at); }},
            m_stack);
    m_stack->addWidget(m_timeline);
    column->addWidget(m_stack, 1);

    // Model and router may each be null. Without a model m_shown stays empty and the empty state
    // shows; without a router the column is used and no card counts as selected.
    if (RecapViewModel *recaps = m_options.recaps) {
        connect(recaps, &RecapViewModel::recapsChanged, this, &RecapListView::refresh);
        connect(recaps, &RecapViewModel::isLoadingChanged, this, &RecapListView::refresh);
    }
    if (Router *router = m_options.router) {
        connect(router, &Router::viewModeChanged, this, &RecapListView::refresh);
        // A selection changes how cards look but not which ones there are, so a repaint will do in
        // place of a refresh(). The update goes to the viewports because a scroll area's content
        // is painted there.
        connect(router, &Router::selectedRecapIdChanged, this, [this] {
            m_list->viewport()->update();
            m_tiles->viewport()->update();
            m_timeline->viewport()->update();
        });
    }
    // qOverload<> picks the update() without arguments. With this view as the receiver, the
    // connection to the shared store ends when the view is destroyed.
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, qOverload<>(&QWidget::update));
    // refresh() rebuilds the chips only when the kinds differ from m_kinds. With no recaps both
    // are empty, so without the direct call to rebuildChips() the bar would never be hidden.
    m_kinds = availableKinds();
    rebuildChips();
    refresh();
}

RecapListView::~RecapListView() = default;

void RecapListView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PaletteResolver::resolve(ColorToken::bg, appearanceIsDark()));
}

void RecapListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event comes again whenever the view returns from being hidden; the flag keeps the
    // loading and the selection to the first one. refresh() reads it too and selects nothing
    // before it is set.
    if (m_appeared)
        return;
    m_appeared = true;
    // On appearance: load when nothing is held, then the automatic selection.
    QPointer<RecapListView> self(this);
    // Queued, so that signals set off by the fetch or the selection do not arrive in the middle of
    // showing.
    QMetaObject::invokeMethod(this, [self] {
        if (!self)
            return;
        if (self->m_options.recaps && self->m_options.recaps->recaps().isEmpty())
            self->m_options.recaps->fetchRecaps();
        // If the fetch has delivered nothing yet, this has no effect and leaves the choice open;
        // refresh() tries again once a first recap is there.
        self->autoSelectIfNeeded();
    }, Qt::QueuedConnection);
}

// Looks at all recaps and not at the filtered ones, or choosing a kind would take away the chip of
// the other. The order is fixed, weekly before monthly, so a mere reordering in the model does not
// look like a change to refresh(), and applyKindFilter() can derive a chip's place from it.
QList<Authorized::Recap::Kind> RecapListView::availableKinds() const
{
    bool weekly = false;
    bool monthly = false;
    if (m_options.recaps)
        for (const Authorized::Recap &recap : m_options.recaps->recaps())
            (recap.kind == Authorized::Recap::Kind::monthly ? monthly : weekly) = true;
    QList<Authorized::Recap::Kind> kinds;
    if (weekly)
        kinds.append(Authorized::Recap::Kind::weekly);
    if (monthly)
        kinds.append(Authorized::Recap::Kind::monthly);
    return kinds;
}

QList<Authorized::Recap> RecapListView::filteredRecaps() const
{
    QList<Authorized::Recap> result;
    if (!m_options.recaps)
        return result;
    for (const Authorized::Recap &recap : m_options.recaps->recaps())
        if (!m_kindFilter || recap.kind == *m_kindFilter)
            result.append(recap);
    return result;
}

QList<Authorized::Recap> RecapListView::sortedRecaps() const
{
    QList<Authorized::Recap> sorted = filteredRecaps();
    // Latest start first. Being stable, the sort leaves recaps with the same start in the model's
    // order, so the first id, which refresh() compares, does not change without cause.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Authorized::Recap &a, const Authorized::Recap &b) { return a.from > b.from; });
    return sorted;
}

// Reads m_shown, so refresh() has to replace that first. Loading is reported only while the model
// holds nothing: a reload with recaps on screen leaves them there. The empty state covers both a
// model without recaps and a filter that matches none.
RecapListView::Content RecapListView::content() const
{
    if (m_options.recaps && m_options.recaps->isLoading() && m_options.recaps->recaps().isEmpty())
        return Content::loading;
    if (m_shown.isEmpty())
        return Content::empty;
    const NotesViewMode mode = m_options.router ? m_options.router->effectiveViewMode() : NotesViewMode::list;
    if (mode == NotesViewMode::tiles)
        return Content::tiles;
    if (mode == NotesViewMode::timeline)
        return Content::timeline;
    return Content::list;
}

bool RecapListView::isSelected(const Authorized::Recap &recap) const
{
    // With nothing selected the router's value is an empty optional, which equals no id.
    return m_options.router && m_options.router->selectedRecapId() == recap.id;
}

void RecapListView::refresh()
{
    // A filter on a kind that has gone returns to all kinds.
    const QList<Authorized::Recap::Kind> kinds = availableKinds();
    if (kinds != m_kinds) {
        m_kinds = kinds;
        // Must come before rebuildChips(), which marks the filter in effect, and before
        // sortedRecaps(), which applies it. If monthly is chosen and the last monthly recap goes,
        // one kind is left and the bar hides; a filter still set would then show an empty list
        // with no chip to clear it.
        if (m_kindFilter && !m_kinds.contains(*m_kindFilter))
            m_kindFilter.reset();
        rebuildChips();
    }
    m_shown = sortedRecaps();
    switch (content()) {
    case Content::loading:
        showPageAfterEmpty(m_stack, m_empty, m_loading);
        break;
    case Content::empty: showEmptyPage(m_stack, m_empty); break;
    case Content::list:
        // Reloaded before it comes forward, so the column does not appear with the rows of the
        // previous m_shown.
        m_list->reload();
        showPageAfterEmpty(m_stack, m_empty, m_list);
        break;
    case Content::tiles: {
        QStringList ids;
        for (const Authorized::Recap &recap : m_shown)
            ids.append(recap.id);
        setTileGridItems(m_tiles, ids, tileHeight);
        showPageAfterEmpty(m_stack, m_empty, m_tiles);
        break;
    }
    case Content::timeline: {
        QList<Tiles::TimelineRail::Item> items;
        for (const Authorized::Recap &recap : m_shown)
            items.append({recap.id, recap.from});
        m_timeline->setItems(std::move(items), {});
        showPageAfterEmpty(m_stack, m_empty, m_timeline);
        // The items carry only an id and a date, so a recap whose text alone changed looks the
        // same to the rail; the repaint brings the new text.
        m_timeline->viewport()->update();
        break;
    }
    }
    // A changed first id is the cue that recaps have arrived, been filtered or been removed, and
    // gives the automatic selection another try.
    const std::optional<QString> first = m_shown.isEmpty() ? std::nullopt : std::optional<QString>(m_shown.first().id);
    if (first != m_firstId) {
        // Despite its name this holds whether the view has been shown. Before that the first id is
        // only recorded, and showEvent() makes the first attempt. Storing the id ahead of the
        // selection means that a refresh() set off by it finds no change.
        const bool wasKnown = m_appeared;
        m_firstId = first;
        if (wasKnown)
            autoSelectIfNeeded();
    }
}

void RecapListView::rebuildChips()
{
    // Deleting a chip also takes it out of the layout. What the loop below still finds is the
    // stretch, which would otherwise pile up with each rebuild; takeAt() hands over the item, so
    // it is deleted here.
    qDeleteAll(m_chips);
    m_chips.clear();
    auto *row = static_cast<QHBoxLayout *>(m_filterBar->layout());
    while (QLayoutItem *item = row->takeAt(0))
        delete item;
    // With a single kind the filter could change nothing, so the bar is hidden and gets no chips.
    m_filterBar->setVisible(m_kinds.size() >= 2);
    if (m_kinds.size() < 2)
        return;
    const auto addChip = [this, row](const QString &key, std::optional<Authorized::Recap::Kind> kind) {
        auto *chip = new FilterChip(listText(key), true, m_filterBar);
        // Two empty optionals compare equal, which marks the chip for all kinds when no filter is
        // set.
        chip->setSelectedChip(kind == m_kindFilter);
        connect(chip, &QAbstractButton::clicked, this, [this, kind] { applyKindFilter(kind); });
        row->addWidget(chip);
        m_chips.append(chip);
    };
    addChip(QStringLiteral("recordings.filter.all"), std::nullopt);
    for (Authorized::Recap::Kind kind : m_kinds)
        addChip(kind == Authorized::Recap::Kind::monthly ? QStringLiteral("recap.filter.monthly") : QStringLiteral("recap.filter.weekly"), kind);
    row->addStretch(1);
}

// ---- Operations ---------------------------------------------------------------------------------

void RecapListView::applyKindFilter(const std::optional<Authorized::Recap::Kind> &kind)
{
    m_kindFilter = kind;
    // The chips are marked anew in place and not rebuilt, because this runs inside the clicked
    // signal of one of them and rebuildChips() deletes them.
    for (FilterChip *chip : m_chips)
        chip->setSelectedChip(false);
    // Chip 0 stands for all kinds, so a kind's chip sits one after its place in m_kinds: with
    // weekly and monthly present, monthly has index 1 and chip 2. The range check covers a bar
    // without chips.
    const qsizetype selected = kind ? m_kinds.indexOf(*kind) + 1 : 0;
    if (selected >= 0 && selected < m_chips.size())
        m_chips[selected]->setSelectedChip(true);
    refresh();
    trackListNavigation(QStringLiteral("Filter Recaps"), QStringLiteral("3.0.0"), kRecaps, kRecaps, QStringLiteral("select"));
}

void RecapListView::selectRecap(const Authorized::Recap &recap)
{
    if (Router *router = m_options.router) {
        // Selected first, so the recap is already the router's choice when the full screen opens.
        // In the column a click only selects.
        router->selectRecap(recap.id);
        const NotesViewMode mode = router->effectiveViewMode();
        if (mode == NotesViewMode::tiles || mode == NotesViewMode::timeline)
            router->openFullScreen();
    }
    trackListNavigation(QStringLiteral("Select Recap"), QStringLiteral("3.0.0"), kRecaps, kRecaps, QStringLiteral("select"));
}

void RecapListView::copyLink(const Authorized::Recap &recap)
{
    // An id of dots alone would make the link another page of the site.
    if (!isLinkableRecapId(recap.id)) {
        Log::warning(Log::message("Refused to copy a recap link for an id of dots alone"));
        return;
    }
    // Fully encoded, so characters that a URL cannot carry as they are end up percent-encoded in
    // the copied text.
    copyToClipboard(AppURLs::recapURL(recap.id).toString(QUrl::FullyEncoded));
    if (m_options.toasts)
        m_options.toasts->showToast(Recordings::ToastStyle::success, listText(QStringLiteral("app.action.copied")), std::nullopt);
    trackListNavigation(QStringLiteral("Copy Recap Link"), QStringLiteral("3.0.0"), kRecaps, std::nullopt, QStringLiteral("copy"));
}

void RecapListView::deleteRecap(const Authorized::Recap &recap)
{
    // m_shown is left alone here; the card goes when the model's recapsChanged leads to a
    // refresh().
    if (m_options.recaps)
        m_options.recaps->deleteRecap(recap.id);
    trackListNavigation(QStringLiteral("Delete Recap"), QStringLiteral("3.0.0"), kRecaps, std::nullopt, QStringLiteral("delete"));
}

void RecapListView::autoSelectIfNeeded()
{
    // The view chooses by itself at most once. A selection already in the router is kept and does
    // not use up that one choice, nor does an empty list, since the flag is set only when a recap
    // is really picked.
    if (m_hasAutoSelected || !m_options.router || m_options.router->selectedRecapId())
        return;
    // Sorted afresh from the model and not taken from m_shown, so the result does not depend on a
    // refresh() having run since the last change. The kind filter applies here too.
    const QList<Authorized::Recap> sorted = sortedRecaps();
    if (sorted.isEmpty())
        return;
    m_hasAutoSelected = true;
    // Goes straight to the router and not through selectRecap(), so the automatic choice neither
    // opens the full screen nor records an event.
    m_options.router->selectRecap(sorted.first().id);
}

QMenu *RecapListView::recapContextMenu(const Authorized::Recap &recap)
{
    // The view owns the menu until popUpMenu() has it delete itself on closing; a caller that
    // shows it in another way keeps it alive as long as the view.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("recapContextMenu"));
    // Each action holds its own copy of the recap. A refresh() while the menu is open may replace
    // m_shown, after which an index or a reference could lead to another recap, or to none.
    connect(menu->addAction(menuSymbol(QStringLiteral("link")),
                            menuItemText(listText(QStringLiteral("recording.export.copy_link")))),
            &QAction::triggered, this, [this, recap] { copyLink(recap); });
    menu->addSeparator();
    QAction *remove = menu->addAction(menuSymbol(QStringLiteral("trash")),
                                      menuItemText(listText(QStringLiteral("app.action.delete"))));
    remove->setProperty("destructive", true);
    connect(remove, &QAction::triggered, this, [this, recap] { deleteRecap(recap); });
    return menu;
}

void RecapListView::showMenuAt(int index, QPoint globalPosition)
{
    if (index < 0 || index >= m_shown.size())
        return;
    popUpMenu(recapContextMenu(m_shown.at(index)), globalPosition);
}

} // namespace murvane::LibraryViews
