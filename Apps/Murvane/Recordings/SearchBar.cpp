// The search panel over the signed-in window and its result cards.
#include "Murvane/Recordings/SearchBar.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingUIModel.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Recordings/RecordingsViewModel.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneExtensions/DispatchQueue+Additions.h"
#include "MurvaneExtensions/Formatters.h"
#include "MurvaneExtensions/Graphemes.h"
#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/Controls/SpinningIndicator.h"
#include "MurvaneUI/Controls/UIFactory.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include <QEnterEvent>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace murvane::Recordings {

namespace search_bar {

// The opacity multiplies the token's own alpha instead of replacing it, so a colour that is
// already half transparent and is asked for at 0.5 comes out at 0.25.
QColor color(ColorToken token, double opacity = 1.0)
{
    QColor resolved = PaletteResolver::resolve(token, Theme::isDark());
    resolved.setAlphaF(float(resolved.alphaF() * opacity));
    return resolved;
}

QColor gray(double opacity)
{
    return systemGray(opacity);
}

// A label of plain text (recording texts come from the backend).
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Qt's default automatic format would render text that looks like HTML as markup; the fixed
    // format shows the characters as they are.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Draws up to `maxLines` lines of wrapped text in `rect`, the last one elided; returns the height used.
int drawWrapped(QPainter &painter, const QRect &rect, const QString &text, const QFont &font, int maxLines)
{
    // The font given here serves for measuring and line breaking, while drawText uses whatever
    // font and pen the painter already holds. The caller must set the same font on the painter
    // first, or the breaks will not match the glyphs. The height of the rectangle is not read, so
    // a caller may pass 0; the returned height is what moves the caller's next row down.
    QTextLayout layout(text, font);
    const QFontMetrics metrics(font);
    layout.beginLayout();
    int y = 0;
    int lines = 0;
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        ++lines;
        // On the last allowed line with text still to come, everything from that line's start is
        // joined into a single row and elided, so the ellipsis stands for all that was cut and not
        // just for the end of this line. With maxLines 2, line one is drawn as broken and line two
        // carries the rest.
        if (lines == maxLines && line.textStart() + line.textLength() < text.size()) {
            const QString rest = text.mid(line.textStart());
            painter.drawText(QRect(rect.left(), rect.top() + y, rect.width(), metrics.height()), Qt::AlignLeft,
                             metrics.elidedText(rest.simplified(), Qt::ElideRight, rect.width()));
        } else {
            painter.drawText(QRect(rect.left(), rect.top() + y, rect.width(), metrics.height()), Qt::AlignLeft,
                             text.mid(line.textStart(), line.textLength()).trimmed());
        }
        y += metrics.height();
    }
    layout.endLayout();
    return y;
}

// The panel's card: the window background in a rounded rectangle, a faint outline and a shadow.
class PanelFrame final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(gray(0.2), 1));
        painter.setBrush(color(ColorToken::bg));
        // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
        // widget, where it would otherwise be clipped at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace search_bar

using search_bar::color;
using search_bar::gray;
using search_bar::plainLabel;

// ---- Card ----------------------------------------------------------------------------------------

SearchResultCard::SearchResultCard(Preview *preview, QString searchQuery, QWidget *parent)
    : QAbstractButton(parent)
    , m_preview(preview)
    , m_query(std::move(searchQuery))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (preview) {
        setAccessibleName(preview->title());
        // The card paints straight from the preview and keeps no copy of its texts, so a repaint
        // is enough to pick up a change. The card is the context object of these connections,
        // which Qt drops when the card is destroyed; the lambda's captured pointer therefore does
        // not outlive it.
        const auto redraw = [this] { update(); };
        connect(preview, &Preview::titleChanged, this, redraw);
        connect(preview, &Preview::contentChanged, this, redraw);
        connect(preview, &Preview::tagsChanged, this, redraw);
        connect(preview, &Preview::dateChanged, this, redraw);
        connect(preview, &Preview::durationChanged, this, redraw);
    }
}

// Both footerLayout and paintEvent go through this method, so the label that is measured is the
// label that is drawn. A card without a preview falls back to the title field.
MatchField SearchResultCard::matchField() const
{
    if (!m_preview)
        return MatchField::title;
    return Recordings::matchField(m_preview->title(), m_preview->tags(), m_preview->summaryPreview(), m_query);
}

QSize SearchResultCard::sizeHint() const
{
    return {220, minimumHeight};
}

QSize SearchResultCard::minimumSizeHint() const
{
    // The 180 here is the same minimum column width that SearchBar::makeResults uses to work out
    // how many columns fit; change the two together.
    return {180, minimumHeight};
}

void SearchResultCard::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void SearchResultCard::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void SearchResultCard::setHovered(bool hovered)
{
    // A repeated enter or leave must not restart an animation that is already heading the right
    // way.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // Starting from the current value lets a hover that turns round midway go back without a jump:
    // left at 0.6, the highlight runs from 0.6 to 0 and stands at 0.3 when progress is 0.5.
    const double from = m_hover;
    const double to = hovered ? 1.0 : 0.0;
    Motion::animate(this, "hover", hoverSeconds, QEasingCurve::InOutQuad, [this, from, to](double progress) {
        m_hover = from + (to - from) * progress;
        update();
    });
}

void SearchResultCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(ColorToken::surface));
    painter.drawRoundedRect(frame, 10, 10);
    const QColor resting = color(ColorToken::surface);
    const QColor lit = color(ColorToken::accent, 0.5);
    // The two end states use their exact colours; mixing is needed just while the hover is between
    // 0 and 1.
    painter.setPen(QPen(m_hover <= 0 ? resting : m_hover >= 1 ? lit : Motion::mixed(resting, lit, m_hover), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 10, 10);
    // A card without a preview still gets its background and outline, but no text, chips or
    // footer.
    if (!m_preview)
        return;

    const QRect content = rect().adjusted(10, 10, -10, -10);
    // From here y is a running top edge: each block that is drawn adds its height and a gap, and
    // an absent summary adds nothing, so the tags move up. The footer does not follow y, as
    // footerLayout anchors it to the bottom of the card.
    int y = content.top();
    // Everything drawn here is the recording's own text, painted as plain text.
    QFont titleFont = appFont(11, QFont::Bold);
    painter.setFont(titleFont);
    painter.setPen(color(ColorToken::text));
    const QFontMetrics titleMetrics(titleFont);
    painter.drawText(QRect(content.left(), y, content.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_preview->title(), Qt::ElideRight, content.width()));
    y += titleMetrics.height() + 6;

    const QFont caption = appFont(10, QFont::Normal);
    if (m_preview->summaryPreview() && !m_preview->summaryPreview()->isEmpty()) {
        painter.setFont(caption);
        painter.setPen(color(ColorToken::textMuted));
        y += search_bar::drawWrapped(painter, QRect(content.left(), y, content.width(), 0), *m_preview->summaryPreview(),
                                     caption, 2)
                + 6;
    }

    if (m_preview->tags() && !m_preview->tags()->isEmpty()) {
        const QFont tagFont = appFont(10, QFont::Medium);
        const QFontMetrics tagMetrics(tagFont);
        painter.setFont(tagFont);
        int x = content.left();
        const int chipHeight = tagMetrics.height() + 4;
        for (const QString &tag : tagsInCardOrder(*m_preview->tags())) {
            const int chipWidth = tagMetrics.horizontalAdvance(tag) + 12;
            // Chips that do not fit the card's width are left out.
            if (x + chipWidth > content.right() + 1)
                break;
            const QRectF chip(x, y, chipWidth, chipHeight);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color(ColorToken::surfaceSecondary));
            painter.drawRoundedRect(chip, 5, 5);
            if (isTagOutlined(tag, m_query)) {
                painter.setPen(QPen(color(ColorToken::accent), 1.5));
                painter.setBrush(Qt::NoBrush);
                // Half of the 1.5 pen width is taken off each side, so the whole stroke stays
                // within the chip and its neighbours keep their 4-pixel gap.
                painter.drawRoundedRect(chip.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
            }
            painter.setPen(color(ColorToken::textMuted));
            painter.drawText(chip, Qt::AlignCenter, tag);
            x += chipWidth + 4;
        }
    }

    // Footer: date, duration, and where the query matched.
    const Footer footer = footerLayout();
    painter.setFont(caption);
    painter.setPen(color(ColorToken::textMuted));
    painter.drawText(footer.date, Qt::AlignLeft | Qt::AlignVCenter, footer.dateText);
    // An empty duration text is how footerLayout says that the duration was left out; the
    // separating dot must then go as well.
    if (!footer.durationText.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(ColorToken::textMuted, 0.5));
        // The dot is 3 wide and starts 9 before the duration, which leaves 6 on either side of it.
        // These numbers mirror the 6 + 3 + 6 in footerLayout and have to change with them.
        painter.drawEllipse(QRectF(footer.duration.left() - 9, footer.date.center().y() - 1.0, 3, 3));
        painter.setPen(color(ColorToken::textMuted));
        painter.drawText(footer.duration, Qt::AlignLeft | Qt::AlignVCenter, footer.durationText);
    }
    const QFont labelFont = appFont(9, QFont::Medium);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(ColorToken::accent, 0.1));
    painter.drawRoundedRect(footer.label, footer.label.height() / 2.0, footer.label.height() / 2.0);
    painter.setFont(labelFont);
    painter.setPen(color(ColorToken::accent, 0.8));
    painter.drawText(footer.label, Qt::AlignCenter, matchFieldLabel(matchField()));
}

// Works from right to left in priority: the match label takes its full width first, then the date
// gets what remains, then the duration if there is still space. The result depends on the card's
// current size, so it is computed anew for each paint and not stored.
SearchResultCard::Footer SearchResultCard::footerLayout() const
{
    Footer footer;
    const QRect content = rect().adjusted(10, 10, -10, -10);
    const QFont caption = appFont(10, QFont::Normal);
    const QFontMetrics captionMetrics(caption);
    // The row is at least 16 high, even with a small caption font; the label is then centred
    // vertically within it.
    const int footerHeight = std::max(captionMetrics.height(), 16);
    const int footerTop = content.bottom() + 1 - footerHeight;
    // The match label keeps its place at the right end; date and duration share what is left of it
    // (the date cut with an ellipsis, the duration left out when the card is narrow).
    const QFontMetrics labelMetrics(appFont(9, QFont::Medium));
    const QString label = matchFieldLabel(matchField());
    const int labelWidth = labelMetrics.horizontalAdvance(label) + 12;
    const int labelHeight = labelMetrics.height() + 4;
    footer.label = QRectF(content.right() + 1 - labelWidth, footerTop + (footerHeight - labelHeight) / 2.0, labelWidth,
                          labelHeight);
    // This is an x coordinate and not a width: the last position that date and duration may reach,
    // 6 pixels before the label. The date's width is therefore found by subtracting the content's
    // left edge, with 0 as the floor on a very narrow card.
    const int room = int(footer.label.left()) - 6;
    // Without a preview just the label rectangle is filled in; the date and duration texts stay
    // empty.
    if (!m_preview)
        return footer;
    // The locale's abbreviated date ("Mar 4, 2026", "4. März 2026"), one formatter per locale.
    const QString date
            = DateFormatter::cached(QStringLiteral("df.searchCardDate.") + QLocale().name(), QStringLiteral("yMMMd"))
                      .string(m_preview->date());
    footer.dateText = captionMetrics.elidedText(date, Qt::ElideRight, std::max(0, room - content.left()));
    const int dateWidth = captionMetrics.horizontalAdvance(footer.dateText);
    footer.date = QRect(content.left(), footerTop, dateWidth, footerHeight);
    const QString duration = m_preview->durationRepresentable();
    // The + 1 turns QRect's inclusive right edge into the end of the date. A date at 10 with width
    // 70 ends at 80, so the duration starts at 95 and the dot drawn by paintEvent covers 86 to 89.
    const int durationLeft = footer.date.right() + 1 + 6 + 3 + 6;
    // A duration is read whole or not at all ("9…" reads as nine of something).
    if (!duration.isEmpty() && footer.dateText == date
        && durationLeft + captionMetrics.horizontalAdvance(duration) <= room) {
        // Reached when the date was not shortened and the whole duration ends at or before the
        // limit; otherwise both duration fields keep their empty defaults.
        footer.durationText = duration;
        footer.duration = QRect(durationLeft, footerTop, captionMetrics.horizontalAdvance(duration), footerHeight);
    }
    return footer;
}

// ---- Panel ---------------------------------------------------------------------------------------

SearchBar::SearchBar(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_panel(new search_bar::PanelFrame(this))
{
    setObjectName(QStringLiteral("searchBar"));
    m_panel->setObjectName(QStringLiteral("searchPanel"));
    m_panel->setAutoFillBackground(false);
    auto *shadow = new QGraphicsDropShadowEffect(m_panel);
    shadow->setBlurRadius(16); // Qt's blur radius is the full extent: twice the point radius of 8
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    m_panel->setGraphicsEffect(shadow);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (ViewModel *vm = m_options.viewModel) {
        // These signals lead to refresh, which reads the state again through content() and so
        // needs no arguments from them. The search text has no connection here: it is fetched
        // through the searchText callback each time, and a change in it shows at the next refresh.
        connect(vm, &ViewModel::isLoadingChanged, this, &SearchBar::refresh);
        connect(vm, &ViewModel::isFolderLoadingChanged, this, &SearchBar::refresh);
        connect(vm, &ViewModel::isSearchActiveChanged, this, &SearchBar::refresh);
        connect(vm, &ViewModel::searchResultsChanged, this, [this] {
            // Marks the body as stale, so a new list replaces it even when the kind of content
            // stays the same.
            m_built = false;
            refresh();
        });
    }
    refresh();
}

// The tests run in the same order as those in content(), so each height belongs to the body that
// is shown: hint, searching, results, no result. A change to one chain needs the same change in
// the other.
int SearchBar::panelHeightFor(int searchTextLength, bool isLoading, bool isSearchActive, qsizetype resultCount)
{
    if (searchTextLength < 2)
        return 64;
    if (isLoading && isSearchActive)
        return 80;
    if (isSearchActive && resultCount > 0) {
        // Rounds up to full rows of three: 7 results give (7 + 2) / 3 = 3 rows and a height of 3 *
        // 118 + 50 = 404, unless the maximum is lower. The minimum is taken as qsizetype before
        // the cast to int, so a huge count cannot overflow.
        const qsizetype rows = (resultCount + 2) / 3;
        return int(std::min<qsizetype>(rows * 118 + 30 + 20, maximumPanelHeight));
    }
    return 120;
}

SearchBar::Content SearchBar::content() const
{
    const QString text = m_options.searchText ? m_options.searchText() : QString();
    const ViewModel *vm = m_options.viewModel;
    // The length test comes first, so a shortened query goes back to the hint even while older
    // results are still held. A missing searchText callback counts as empty text and ends here
    // too.
    if (Graphemes::count(text) < 2)
        return Content::hint;
    if (vm && vm->isLoading() && vm->isSearchActive())
        return Content::searching;
    if (vm && vm->isSearchActive() && !vm->searchResults().isEmpty())
        return Content::results;
    // Also the answer when the text is long enough but no search is active, or when there is no
    // view model.
    return Content::noResult;
}

int SearchBar::panelHeight() const
{
    const QString text = m_options.searchText ? m_options.searchText() : QString();
    const ViewModel *vm = m_options.viewModel;
    return panelHeightFor(int(Graphemes::count(text)), vm && vm->isLoading(), vm && vm->isSearchActive(),
                          vm ? vm->searchResults().size() : 0);
}

void SearchBar::refresh()
{
    const Content now = content();
    // Results are rebuilt at every refresh because the cards or the query can change while the
    // kind of content does not. The other bodies depend on nothing but their kind, so they are
    // kept, and the searching spinner is not restarted by each signal.
    if (!m_built || now != m_shown || now == Content::results)
        rebuild();
    placePanel();
    update();
}

void SearchBar::rebuild()
{
    m_shown = content();
    m_built = true;
    // Whatever the panel showed goes (also a body replaced while a signal was being answered).
    for (QWidget *shown : m_panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Deletion is deferred because this can run inside a signal handler of one of these very
        // widgets, such as a card's click. Until then the old body still exists, and hiding it
        // takes it off the screen and out of the layout's space at once.
        shown->hide();
        shown->deleteLater();
    }
    switch (m_shown) {
    case Content::hint: m_body = makeHint(); break;
    case Content::searching: m_body = makeSearching(); break;
    case Content::results: m_body = makeResults(); break;
    case Content::noResult: m_body = makeNoResult(); break;
    }
    m_panel->layout()->addWidget(m_body);
    m_body->show();
}

QWidget *SearchBar::makeHint()
{
    auto *row = new QWidget(m_panel);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    layout->addWidget(plainLabel(QStringLiteral("⌕"), appFont(13, QFont::Normal), color(ColorToken::textTertiary), row));
    layout->addWidget(plainLabel(localized("recording.search.hint"), appFont(13, QFont::Normal),
                                 color(ColorToken::textMuted), row));
    layout->addStretch();
    return row;
}

QWidget *SearchBar::makeSearching()
{
    auto *row = new QWidget(m_panel);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    // The indeterminate spinner at 0.8 of its size, then the text.
    SpinningIndicator *spinner = UIFactory::spinner();
    // Gives the spinner to the row, so that it is deleted together with the row when rebuild
    // replaces the body.
    spinner->setParent(row);
    spinner->setFixedSize(13, 13);
    spinner->startAnimation();
    layout->addWidget(spinner);
    layout->addWidget(plainLabel(localized("recording.search.searching"), appFont(13, QFont::Normal),
                                 gray(1.0), row));
    layout->addStretch();
    return row;
}

QWidget *SearchBar::makeResults()
{
    auto *scroll = new QScrollArea(m_panel);
    scroll->setObjectName(QStringLiteral("searchResults"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *grid = new QWidget;
    grid->setAutoFillBackground(false);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(8);
    const PreviewEntries results = m_options.viewModel ? m_options.viewModel->searchResults() : PreviewEntries();
    auto *header = plainLabel(localized(results.size() == 1 ? "recording.search.results_count.one" : "recording.search.results_count").arg(results.size()),
                              appFont(11, QFont::Medium), color(ColorToken::textMuted), grid);
    header->setContentsMargins(2, 0, 2, 0);
    // Columns of 180 to 260 points across the panel's width.
    const int usable = panelWidth - 20;
    // n columns need n * 180 plus n - 1 gaps of 8, hence the extra 8 on both sides of the
    // division: a usable width of 600 gives 608 / 188 = 3. The floor of 1 also protects the
    // divisions by columns below.
    const int columns = std::max(1, (usable + 8) / (180 + 8));
    layout->addWidget(header, 0, 0, 1, columns);
    const QString query = m_options.searchText ? m_options.searchText() : QString();
    int index = 0;
    for (const QPointer<Preview> &entry : results) {
        // Entries are weak pointers and may have gone null. Skipping one without advancing the
        // index leaves no hole in the grid.
        if (!entry)
            continue;
        auto *card = new SearchResultCard(entry, query, grid);
        // A weak pointer again, since the preview may be destroyed while its card is still on
        // screen; a click then does nothing.
        QPointer<Preview> chosen(entry);
        connect(card, &QAbstractButton::clicked, this, [this, chosen] {
            if (chosen)
                openResult(chosen);
        });
        // Row 0 holds the header, so cards start at row 1: with 3 columns, index 4 lands in row 2,
        // column 1.
        layout->addWidget(card, 1 + index / columns, index % columns);
        ++index;
    }
    // The empty row after the last card takes all spare height and keeps the cards packed at the
    // top. For 7 cards in 3 columns this is row 4, after card rows 1 to 3.
    layout->setRowStretch(1 + (index + columns - 1) / columns, 1);
    // A scroll bar only when the rows overflow the panel's height, not while the panel still grows
    // towards a height that holds them all.
    scroll->setVerticalScrollBarPolicy(grid->sizeHint().height() > panelHeight() ? Qt::ScrollBarAsNeeded
                                                                                 : Qt::ScrollBarAlwaysOff);
    // The grid was created without a parent and passes to the scroll area here. QScrollArea
    // expects the layout to be in place by then, so this comes last.
    scroll->setWidget(grid);
    return scroll;
}

QWidget *SearchBar::makeNoResult()
{
    auto *column = new QWidget(m_panel);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(0);
    // This stretch and the one at the end share the spare height and so centre the three labels
    // vertically.
    layout->addStretch();
    auto *symbol = plainLabel(QStringLiteral("⌕"), appFont(22, QFont::Normal), gray(0.5), column);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(symbol);
    auto *title = plainLabel(localized("recording.search.no_result"), appFont(13, QFont::DemiBold),
                             gray(1.0), column);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *hint = plainLabel(localized("recording.search.no_result.hint"), appFont(11, QFont::Normal),
                            gray(0.7), column);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(hint);
    layout->addStretch();
    return column;
}

void SearchBar::placePanel()
{
    // A change of content (the number of results among it) eases the height over 0.2 s.
    const int target = panelHeight();
    // With no height yet, or while the bar is hidden, there is nothing to ease from and the target
    // is taken directly.
    if (m_shownHeight < 0 || !isVisible()) {
        m_shownHeight = target;
        m_heightTarget = target;
    } else if (target != m_heightTarget) {
        // The comparison is with the last target and not with the height on screen, because the
        // animation calls placePanel on every step. From 64 to 120 the panel stands at 92 halfway,
        // yet the target is unchanged, so no new animation starts. A different target arriving
        // midway eases on from the current height.
        m_heightTarget = target;
        const double from = m_shownHeight;
        QPointer<SearchBar> self(this);
        Motion::animate(this, "searchPanelHeight", 0.2, QEasingCurve::InOutQuad, [self, from, target](double t) {
            if (!self)
                return;
            self->m_shownHeight = from + (target - from) * t;
            self->placePanel();
        });
    }
    // On a narrow window the panel keeps at least 8 pixels free on each side; the inner maximum
    // stops the width from going negative.
    const int width = std::min(panelWidth, std::max(0, this->width() - 16));
    const int height = int(std::lround(m_shownHeight));
    // With the entrance at 1 the panel sits at panelTop. At 0 the top becomes -height, so its
    // lower edge just touches the window's top, whatever the height is at that moment.
    const int top = panelTop - int(std::lround((1 - m_entrance) * (panelTop + height)));
    m_panel->setGeometry((this->width() - width) / 2, top, width, height);
    m_panel->update();
    m_panel->raise();
}

void SearchBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The panel comes down from the top edge and the search fades in, ease-in-out over 0.2 s.
    m_shownHeight = panelHeight();
    // Height and target are set together so that the placePanel calls of the entrance see no
    // change and the panel slides in at its final size.
    m_heightTarget = int(m_shownHeight);
    m_entrance = 0;
    // The first call has zero duration and sets the starting point; the second fades in from
    // there.
    Motion::fade(this, 0, 0);
    Motion::fade(this, 1, 0.2);
    QPointer<SearchBar> self(this);
    Motion::animate(this, "searchPanelEntrance", 0.2, QEasingCurve::InOutQuad, [self](double t) {
        if (!self)
            return;
        self->m_entrance = t;
        self->placePanel();
    });
}

void SearchBar::setShown(bool shown)
{
    QPointer<SearchBar> self(this);
    if (shown) {
        // When the bar is not on its way out, showing it is enough: showEvent then plays the
        // entrance. That event does not come while the bar is still visible and leaving, which is
        // why the case below runs its own animation.
        if (!m_leaving) {
            setVisible(true);
            return;
        }
        // Asked back while it eases out: it returns from where it is.
        m_leaving = false;
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        const double from = m_entrance;
        // The time shrinks with the distance left: called back at an entrance of 0.25, the panel
        // takes 0.15 s for the remaining three quarters.
        Motion::fade(this, 1, 0.2 * (1 - from));
        Motion::animate(this, "searchPanelEntrance", 0.2 * (1 - from), QEasingCurve::InOutQuad, [self, from](double t) {
            if (!self)
                return;
            self->m_entrance = from + (1 - from) * t;
            self->placePanel();
        });
        return;
    }
    // A second request to hide must not restart the departure that is already running.
    if (m_leaving)
        return;
    if (!isVisible()) {
        // isVisible() is also false when just a parent is hidden; the explicit call keeps the bar
        // from appearing when that parent is shown again.
        setVisible(false);
        return;
    }
    // The panel goes back up past the top edge while the search fades out, ease-in-out over 0.2 s;
    // clicks reach the window beneath meanwhile.
    m_leaving = true;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    const double from = m_entrance;
    Motion::fade(this, 0, 0.2);
    Motion::animate(this, "searchPanelEntrance", 0.2, QEasingCurve::InOutQuad, [self, from](double t) {
        if (!self)
            return;
        // Scales down from where the panel was, so a hide during the entrance starts without a
        // jump: from 0.5, it is at 0.25 halfway.
        self->m_entrance = from * (1 - t);
        self->placePanel();
        // The bar is hidden at the last step, and just if it is still leaving, so a departure that
        // was called back cannot hide it. Mouse input is switched on again here, ready for the
        // next showing.
        if (t >= 1 && self->m_leaving) {
            self->m_leaving = false;
            self->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            self->setVisible(false);
        }
    });
}

void SearchBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The panel is placed by hand and not by a layout of the bar, so each resize has to centre it
    // again.
    placePanel();
}

void SearchBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The labels keep the colours and fonts they were built with. Clearing the flag makes
        // refresh build them again, which it would skip for an unchanged hint, searching or
        // no-result body.
        m_built = false;
        refresh();
    }
}

void SearchBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), color(ColorToken::bg, 0.3));
}

void SearchBar::mousePressEvent(QMouseEvent *event)
{
    // The panel is a direct child, so its geometry and the event position share the bar's
    // coordinates. A press outside it closes the search and is accepted, which stops it from
    // travelling on to the parent widget.
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        dismiss();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Each callback is optional. openResult makes the first two of these calls but not the last, so
// opening a result does not clear the view model's search here.
void SearchBar::dismiss()
{
    if (m_options.resignFieldFocus)
        m_options.resignFieldFocus();
    if (m_options.setPresented)
        m_options.setPresented(false);
    if (m_options.viewModel)
        m_options.viewModel->clearSearch();
}

void SearchBar::openResult(Preview *preview)
{
    if (!preview)
        return;
    if (m_options.resignFieldFocus)
        m_options.resignFieldFocus();
    if (m_options.setPresented)
        m_options.setPresented(false);
    const QString id = preview->id();
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_recording"),
                                                analytics::withMicrophoneName({{QStringLiteral("meta.info"), QStringLiteral("Open Search Result")},
                                                                    {QStringLiteral("meta.introduced_in"), QStringLiteral("3.0.0")},
                                                                    {QStringLiteral("feature"), QStringLiteral("recording_search")},
                                                                    {QStringLiteral("screen"), QStringLiteral("recordings")},
                                                                    {QStringLiteral("placement"), QStringLiteral("recordings")},
                                                                    {QStringLiteral("recording_id"), id}})));
    // The answer can arrive after these objects are gone, so they are held weakly. The bar itself
    // is not captured, and the recording still opens if the bar has been destroyed by then.
    QPointer<Model> model(m_options.recordingsModel);
    QPointer<Router> router(m_options.router);
    if (!model)
        return;
    // The model may answer twice (its cache, then the backend): the recording opens once.
    auto opened = std::make_shared<bool>(false);
    // The flag is shared through a pointer so that all copies of the callback see the same value.
    // A failed or empty answer leaves it unset, and a later good one can still open the recording.
    model->getRecording(id, Authorized::GetRecordingSource::search, false,
                        [model, router, opened](Result<MurvaneModelsUI::Recording *> outcome) {
                            if (!outcome || !*outcome || *opened)
                                return;
                            *opened = true;
                            // Just the id is carried across the 0.1 s delay, so the recording
                            // object need not live that long.
                            const QString loaded = (*outcome)->id();
                            DispatchQueue::runOnMain(0.1, [model, router, loaded] {
                                // Model and router are checked separately after the delay, since
                                // either may have gone: without the router the selection in the
                                // model is still made. The section is chosen before the recording,
                                // and the full screen is opened last, in every view mode except
                                // the list.
                                if (model)
                                    model->setSelectedRecordingId(loaded);
                                if (!router)
                                    return;
                                router->setSelectedSidebarSection(SidebarSection::notes);
                                router->selectRecording(loaded, false);
                                if (router->effectiveViewMode() != NotesViewMode::list)
                                    router->openFullScreen();
                            });
                        });
}

} // namespace murvane::Recordings
