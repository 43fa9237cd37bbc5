/*
 * Shows one recap, named by id: a spinner until the recap model's selection has that id, then a
 * page made of header, tab bar and current tab. The page is never patched. A tick, a tab click,
 * new data or a change of font or palette builds it again in buildLoaded, which carries the
 * reader's scroll positions over from the old page. Signals from the stores go through
 * scheduleRebuild, which folds a burst of them into one queued build. A tick takes the long way
 * round: the click toggles the completion store, and the store's signal brings the new page.
 */
#include "Murvane/Detail/RecapDetailPanelView.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/Notes/NoteRenderer.h"
#include "Murvane/Recordings/CompletedActionStore.h"
#include "Murvane/Recordings/RecapViewModel.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Tiles/DigestFlowLayout.h"
#include "Murvane/Tiles/RecordingCards.h"
#include "Murvane/Tiles/TilesTexts.h"
#include "Murvane/UIKit/ColorDot.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/PageScrollArea.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/WindowModal.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneCore/AppURLs.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Workspace/Workspace.h"
#include "MurvaneUI/Components/List/ListViewController.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Views/ScrollView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextLayout>
#include <QVBoxLayout>

#include <memory>

namespace murvane::Detail {

namespace recap_detail_panel {

using Tiles::text;

// The form is #AARRGGBB, so a translucent colour keeps its alpha inside a style sheet: black at
// half opacity gives #80000000.
QString hex(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

// The plain format shows markup in a title or tag as typed instead of rendering it. The style
// sheet is a bare list of declarations without a selector, because callers append further
// declarations to it, as the badge and the tag chips do.
QLabel *plainLabel(const QString &value, int size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(value);
    l->setFont(appFont(size, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hex(color)));
    return l;
}

// A plain text wrapped onto at most `maxLines` lines, the last one ending in an ellipsis where the
// text goes on.
class LimitedLinesText final : public QWidget
{
public:
    LimitedLinesText(QString text, const QFont &font, QColor color, int maxLines, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_color(std::move(color))
        , m_maxLines(maxLines)
    {
        setFont(font);
        // The text is painted by hand, so the accessible name is what a screen reader has to go
        // by; it holds the full text, including what the ellipsis hides.
        setAccessibleName(m_text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rounded up so that the last line is not clipped: two lines at a spacing of 15.6 make
        // 31.2, which asks for 32 pixels.
        return int(std::ceil(lines(width).size() * QFontMetricsF(font()).lineSpacing()));
    }
    QSize sizeHint() const override
    {
        const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text)));
        // Prefers the whole text on a single line. An empty text has an advance of 0, and the
        // lower bound of 1 keeps the layout from being asked to wrap at no width.
        return {width, heightForWidth(std::max(width, 1))};
    }
    // A least width of 0 lets the card become narrower than its text; the height is then the one
    // the wrapped lines take at the current width.
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(width(), 1))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(m_color);
        const QFontMetricsF metrics(font());
        // Steps by the same line spacing that heightForWidth multiplies, so the painted lines and
        // the height asked for agree.
        double y = 0;
        for (const QString &line : lines(width())) {
            painter.drawText(QRectF(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignTop, line);
            y += metrics.lineSpacing();
        }
    }

private:
    // The lines shown at `width`: as the text wraps, the last allowed one elided over the rest.
    QStringList lines(int width) const
    {
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        QStringList shown;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // With m_maxLines at 2, the first wrapped line is added as it stands. When the second
            // begins, `shown` holds 1 line, so all the text from there on is taken as one string
            // and elided to the width; if it fits, it stays whole and gets no ellipsis.
            if (shown.size() == m_maxLines - 1) {
                const QString rest = m_text.mid(line.textStart());
                // simplified() turns line breaks in the rest into spaces, since it is drawn as one
                // line.
                shown.append(QFontMetricsF(font()).elidedText(rest.simplified(), Qt::ElideRight, width));
                break;
            }
            shown.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return shown;
    }

    QString m_text;
    QColor m_color;
    int m_maxLines;
};

QPushButton *actionButton(const QString &icon, const QString &title, const QColor &color, const QColor &outline,
                          QWidget *parent)
{
    auto *b = new QPushButton(parent);
    // A single & in a button's text marks a shortcut letter and is not shown; doubled, it appears
    // as a plain &. The replacement works on a copy, as `title` is const.
    b->setText(QString(title).replace(u'&', QStringLiteral("&&")));
    b->setIcon(QIcon(QPixmap::fromImage(Symbols::image(icon, 11, color))));
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(30);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                    " border-radius: 8px; padding: 0 12px; font-size: 12px; font-weight: 500; }")
                             .arg(hex(color), hex(outline)));
    return b;
}

// Fixed colours outside the palette, the same under every theme. The first two tint the kind
// badge, the third the quote's bar and background.
const QColor kWeekly = QColor::fromRgbF(0.23f, 0.51f, 0.96f);
const QColor kMonthly = QColor::fromRgbF(0.75f, 0.52f, 0.99f);
const QColor kQuote = QColor::fromRgbF(0.506f, 0.549f, 0.973f);

// A tick box of the recap's checklist (18 points, its hit area 30).
class RecapTickBox : public QPushButton
{
public:
    RecapTickBox(bool done, QWidget *parent)
        : QPushButton(parent)
        , m_done(done ? 1.0 : 0.0)
    {
        setFixedSize(30, 30);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
    }

    // How far the box is filled: 0 open, 1 ticked (in between while a toggle eases).
    void setDone(double value)
    {
        m_done = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawn box takes only the upper left of the 30-point widget; the remaining area is
        // there to be clicked.
        const QRectF box(1, 1, 18, 18);
        const QColor accent = paletteColor(ColorToken::accent);
        // The open end of the mix is the accent itself at alpha 0, so both ends share one hue.
        // Qt::transparent is black at alpha 0 and could bring a dark tint into the steps between.
        QColor clearAccent = accent;
        clearAccent.setAlphaF(0);
        p.setBrush(Motion::mixed(clearAccent, accent, m_done));
        p.setPen(QPen(Motion::mixed(paletteColor(ColorToken::border), accent, m_done), 2));
        // A 2-point pen reaches 1 point to either side of its path, so the path is drawn 1 point
        // in and the outline stays within the 18-point box.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
        if (m_done > 0) {
            // The opacity applies to whatever is painted after it, so the tick mark is drawn last
            // and fades in over a box that has its own mixed colours.
            p.setOpacity(m_done);
            Symbols::draw(p, QStringLiteral("checkmark"), box.adjusted(4, 4, -4, -4), Qt::white);
        }
    }

private:
    double m_done;
};

// The colour of an action item's name: `text` while open, `textTertiary` at half opacity once
// ticked, mixed in between while a toggle eases.
QColor actionNameColor(double done)
{
    QColor ticked = paletteColor(ColorToken::textTertiary);
    // Scales the token's own alpha rather than replacing it: a colour already at 0.6 goes to 0.3,
    // not to 0.5.
    ticked.setAlphaF(ticked.alphaF() * 0.5);
    return Motion::mixed(paletteColor(ColorToken::text), ticked, done);
}

// Holds a view in the scrolling page and asks for only the height the view cannot do without, and
// `least` at the very least: where the header leaves room the page then fits the column and the
// tab's notes or list scroll on their own. The view still fills whatever room there is. `inside`
// asks the view's own column what its texts need (a tab); else `least` is all it asks (the notes,
// which scroll).
class HeldView : public QWidget
{
public:
    HeldView(QWidget *view, int least, bool inside, QWidget *parent)
        : QWidget(parent)
        , m_view(view)
        , m_least(least)
        , m_inside(inside)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        // An explicit minimum takes the place of the minimum the layout would derive from the
        // view, so the page may squeeze a long view down to `least` and leave it to scroll.
        setMinimumHeight(least);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // A scroll area has no layout of its own, so the recordings and actions tabs ask for
        // `m_least` alone. The summary tab has a column: if its texts need 340 at this width, the
        // larger of 200 and 340 is asked for.
        const QLayout *own = m_inside ? m_view->layout() : nullptr;
        return std::max(m_least, own ? own->minimumHeightForWidth(width) : 0);
    }
    // Prefers the held height too, not the view's own hint, which for long contents would stretch
    // the page.
    QSize sizeHint() const override { return QSize(QWidget::sizeHint().width(), heightForWidth(width())); }

private:
    QWidget *m_view;
    int m_least;
    bool m_inside;
};

// A tab that scrolls: the scroll area, its content and the content's column.
struct ScrollingTab
{
    QScrollArea *scroll;
    QWidget *content;
    QVBoxLayout *column;
};
// Callers fill `column` first and then hand `content` to the scroll area with setWidget; until
// that call it is a mere child of the scroll area and is not scrolled.
ScrollingTab scrollingTab(const QString &objectName, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so texts wrap instead of scrolling sideways, and at
    // least its height, so a closing stretch can hold the rows at the top.
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(4);
    return {scroll, content, column};
}

// A tab's empty state: its symbol and its line, centred.
void addEmptyState(QVBoxLayout *column, const QString &symbol, const QString &line, const QString &objectName)
{
    // The parent is found through the layout, so the column must already be installed on a widget.
    QWidget *content = column->parentWidget();
    column->addSpacing(40);
    auto *icon = new QLabel(content);
    icon->setPixmap(QPixmap::fromImage(Symbols::image(symbol, 32, paletteColor(ColorToken::textTertiary))));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *empty = plainLabel(line, 14, QFont::Medium, paletteColor(ColorToken::textMuted), content);
    empty->setObjectName(objectName);
    column->addWidget(empty, 0, Qt::AlignHCenter);
}

// Scrolls `area` to `value` now and, while its range still falls short of it (a list that lays
// out its rows later), again as the range grows; the reader's own scrolling ends the wait.
void keepPlace(QAbstractScrollArea *area, int value)
{
    QScrollBar *bar = area->verticalScrollBar();
    // setValue clamps to the present range: asking for 500 while the maximum is 300 lands on 300,
    // and the rest has to wait for the range to grow.
    bar->setValue(value);
    if (bar->maximum() >= value)
        return;
    // Each handler must be able to end both connections, its own included, and the handles exist
    // only after connecting; shared storage lets `stop` be made first and read them later. The bar
    // is the context of both, so they end with it. A plain setValue does not raise
    // actionTriggered, so the restoring itself does not count as the reader's scrolling.
    auto growing = std::make_shared<QMetaObject::Connection>();
    auto scrolled = std::make_shared<QMetaObject::Connection>();
    auto stop = [growing, scrolled] {
        QObject::disconnect(*growing);
        QObject::disconnect(*scrolled);
    };
    *growing = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, value, stop](int, int maximum) {
        // For a place of 500, a maximum of 420 scrolls to 420 and goes on waiting; a maximum of
        // 640 reaches 500 and stops.
        bar->setValue(value);
        if (maximum >= value)
            stop();
    });
    *scrolled = QObject::connect(bar, &QScrollBar::actionTriggered, bar, stop);
}

} // namespace recap_detail_panel

using namespace recap_detail_panel;

RecapDetailPanelView::RecapDetailPanelView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("recapDetail"));
    setAutoFillBackground(true);
    setTokenColor(this, QPalette::Window, ColorToken::bg);
    m_stack = new QStackedLayout(this);
    auto *loadingPage = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    QColor loadingColor = paletteColor(ColorToken::text);
    loadingColor.setAlphaF(0.75);
    m_loading = new LoadingView({}, std::nullopt, loadingColor, loadingPage);
    m_loading->setObjectName(QStringLiteral("recapLoading"));
    m_loading->setFixedSize(32, 32);
    loadingLayout->addWidget(m_loading, 0, Qt::AlignCenter);
    // The loading page is added first and keeps index 0, which sync uses to come back to the
    // spinner. Loaded pages come and go behind it.
    m_stack->addWidget(loadingPage);
    // The selection signal brings the recap in. The loading signal gives the panel another try
    // when its first request was turned away because the model was busy.
    if (RecapViewModel *recaps = m_options.recaps) {
        connect(recaps, &RecapViewModel::selectedRecapChanged, this, &RecapDetailPanelView::sync);
        connect(recaps, &RecapViewModel::isLoadingChanged, this, &RecapDetailPanelView::refetchIfNeeded);
    }
    // The rebuild is queued, so it reads the store on a later turn and not from inside the store's
    // own signal.
    if (m_options.completions)
        connect(m_options.completions, &Recordings::CompletedActionStore::willChange, this,
                &RecapDetailPanelView::scheduleRebuild);
    // The page is drawn in the palette's colours: another palette or appearance builds it anew.
    connect(&PaletteStore::shared(), &PaletteStore::versionChanged, this, &RecapDetailPanelView::scheduleRebuild);
    // And in the interface font the user chose, at the text size.
    connect(&FontStore::shared(), &FontStore::familyChanged, this, &RecapDetailPanelView::scheduleRebuild);
    connect(&FontStore::shared(), &FontStore::textSizeChanged, this, &RecapDetailPanelView::scheduleRebuild);
    onThemeChange(this, [this] { scheduleRebuild(); });
    // A recap the model already holds is shown at once, without a fetch; only when another one, or
    // none, is selected does the panel ask for its own.
    sync();
    if (!isLoaded())
        request();
    // The loaded page's colours are built into its style sheets: a change of theme builds it again
    // (on the next turn, so that a click that changed the theme is not inside a deleted page).
    onThemeChange(this, [this] {
        QMetaObject::invokeMethod(
                this, [this] {
                    // The recap may have been dropped between the change of theme and this turn;
                    // then there is nothing to build.
                    if (m_shown)
                        buildLoaded(*m_shown);
                },
                Qt::QueuedConnection);
    });
}

// The ids are compared, so a selection made for another recap counts as not loaded, and sync goes
// back to the spinner. A missing model counts as no selection.
bool RecapDetailPanelView::isLoaded() const
{
    const auto &selected = m_options.recaps ? m_options.recaps->selectedRecap() : std::nullopt;
    return selected && selected->id == m_options.recapId;
}

void RecapDetailPanelView::request()
{
    RecapViewModel *recaps = m_options.recaps;
    // The model makes one load at a time; the fall of its loading flag asks again.
    if (!recaps || recaps->isLoading() || m_requestInFlight)
        return;
    // Raised before the call: if the completion ran inside fetchRecap, raising the flag afterwards
    // would leave it up for good and block later requests.
    m_requestInFlight = true;
    QPointer<RecapDetailPanelView> self(this);
    // The recap is not taken from the result. On success it arrives through the model's selection
    // and sync; here only the flags are kept. The panel may be gone when the answer comes, hence
    // the weak pointer.
    recaps->fetchRecap(m_options.recapId, [self](Result<Authorized::Recap> result) {
        if (!self)
            return;
        self->m_requestInFlight = false;
        // After a failure of its own request the panel waits for the user to select the recap
        // again: asking at every fall of the loading flag would toast without end.
        if (!result)
            self->m_ownRequestFailed = true;
    });
}

// Covers a panel that opened while the model was loading something else. Its request returned
// without asking; when the loading flag falls and the selected recap is still another one, a new
// request goes out. A recap already loaded or an earlier failure of this panel's own request ends
// it here.
void RecapDetailPanelView::refetchIfNeeded()
{
    if (!m_options.recaps || m_options.recaps->isLoading() || isLoaded() || m_ownRequestFailed)
        return;
    // Deferred: the model's own completion (which tells whether this panel's request failed) runs
    // after it lowers the flag.
    QPointer<RecapDetailPanelView> self(this);
    QMetaObject::invokeMethod(
            this, [self] {
                // Checked again on the later turn, because the completion that ran in between may
                // have recorded a failure and the selection may have arrived.
                if (self && !self->m_ownRequestFailed && !self->isLoaded())
                    self->request();
            },
            Qt::QueuedConnection);
}

void RecapDetailPanelView::sync()
{
    if (!isLoaded()) {
        // With m_shown empty, rebuilds still in the queue do nothing and the e-mail and copy
        // actions return early. The old page stays in the stack, hidden, until the next build
        // replaces it and reads its scroll place.
        m_shown.reset();
        m_stack->setCurrentIndex(0);
        return;
    }
    const Authorized::Recap &recap = *m_options.recaps->selectedRecap();
    // An equal recap announced again leaves the page alone, so a refresh that changes nothing does
    // not cost a rebuild. After a spell on the spinner m_shown is empty, so the page is built even
    // for the same recap.
    if (m_shown && *m_shown == recap && m_loaded)
        return;
    buildLoaded(recap);
}

void RecapDetailPanelView::scheduleRebuild()
{
    // One rebuild serves all the signals of a turn: if a new theme raises both the palette's
    // signal and the theme's, the second finds the flag set and returns.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
            this,
            [this] {
                // Lowered before the build, so a signal raised while building queues another round
                // instead of being lost.
                m_rebuildPending = false;
                if (m_shown)
                    buildLoaded(*m_shown);
            },
            Qt::QueuedConnection);
}

void RecapDetailPanelView::buildLoaded(const Authorized::Recap &recap)
{
    // `recap` is often a reference to the value inside m_shown, as from selectTab and the queued
    // rebuilds. The assignment is then one to itself, and m_shown must not be reset or replaced
    // further down while `recap` is in use.
    m_shown = recap;
    // The reader's place: a rebuild (a tick, the recap refreshed, another tab) leaves the page
    // scrolled as far as it was, so the header stays where it was; the tab's own list keeps its
    // place too, unless another tab is shown (it starts at its top).
    std::optional<int> pageAt;
    std::optional<int> tabAt;
    QRect placed;
    // On the first build there is no old page; pageAt stays empty and the new page starts at its
    // top.
    if (auto *old = qobject_cast<QScrollArea *>(m_loaded.data())) {
        pageAt = old->verticalScrollBar()->value();
        placed = old->geometry();
        // m_tab already names the tab to build, while m_builtTab still names the one on screen.
        // With the page at 120 and the actions list at 80, a tick restores both; a switch to the
        // recordings restores only the 120.
        if (m_tabScroll && m_builtTab == m_tab)
            tabAt = m_tabScroll->verticalScrollBar()->value();
    }
    if (m_loaded) {
        // The old page is deleted later, not at once: selectTab comes here straight from a click
        // on one of that page's own buttons, whose handler is still running.
        m_stack->removeWidget(m_loaded);
        m_loaded->deleteLater();
    }
    // The header, the tab bar and the tab scroll up and down together when the column is shorter
    // than they need (a large scale factor under the banners): each label keeps the height its
    // wrapped text needs, and the banners above keep theirs. With room enough the tab fills the
    // column and scrolls on its own, as before. The page is as wide as the column, never wider.
    QScrollArea *scroll = pageScrollArea(QStringLiteral("recapLoaded"), this);
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("recapPage"));
    // An explicit minimum: the scroll area then never widens the page past its viewport.
    page->setMinimumWidth(1);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *divider = new QWidget(page);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(hex(paletteColor(ColorToken::borderSubtle))));
    column->addWidget(divider);
    column->addWidget(buildHeader(recap, page));
    column->addWidget(buildTabBar(recap, page));
    QWidget *tab = buildTab(recap, page);
    // The tab is the only row with a stretch, so spare height goes to it and not to the header or
    // the tab bar. It is never squeezed below 200.
    column->addWidget(new HeldView(tab, 200, true, page), 1);
    // setWidget switches the page's background filling on, so switching it off has to follow this
    // call.
    scroll->setWidget(page);
    // The panel's own ground shows through.
    page->setAutoFillBackground(false);
    // The recordings and actions tabs are scroll areas themselves. The summary tab is a plain
    // widget, so the scroll view inside its notes is remembered in its stead; the next build reads
    // the tab's place from here.
    m_tabScroll = qobject_cast<QAbstractScrollArea *>(tab);
    if (auto *notes = tab->findChild<NoteRenderer::MainView *>(); notes && !m_tabScroll)
        m_tabScroll = notes->list().scrollView();
    m_builtTab = m_tab;
    m_loaded = scroll;
    // Given the old page's place before it shows, the new one is laid out at the column's size as
    // it shows, and its range is known at once.
    if (pageAt)
        scroll->setGeometry(placed);
    m_stack->addWidget(scroll);
    m_stack->setCurrentWidget(scroll);
    if (pageAt)
        keepPlace(scroll, *pageAt);
    // The list inside the tab may not have laid out its rows yet; keepPlace then follows its range
    // as it grows.
    if (tabAt && m_tabScroll)
        keepPlace(m_tabScroll, *tabAt);
}

QWidget *RecapDetailPanelView::buildHeader(const Authorized::Recap &recap, QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("recapHeader"));
    auto *rows = new QVBoxLayout(header);
    rows->setContentsMargins(24, 20, 24, 12);
    rows->setSpacing(0);
    // Kind and period.
    auto *kindRow = new QHBoxLayout;
    kindRow->setSpacing(6);
    // Any kind other than monthly takes the weekly colour.
    const QColor badgeColor = recap.kind == Authorized::Recap::Kind::monthly ? kMonthly : kWeekly;
    QLabel *badge = plainLabel(kindWord(recap.kind).toUpper(), 10, QFont::Medium, badgeColor, header);
    badge->setObjectName(QStringLiteral("recapKindBadge"));
    QColor badgeBackground = badgeColor;
    badgeBackground.setAlphaF(0.12);
    // Appended to the label's own declarations: the later background wins over the transparent
    // one, and the text colour stays.
    badge->setStyleSheet(badge->styleSheet()
                         + QStringLiteral("background: %1; border-radius: 4px; padding: 2px 6px;").arg(hex(badgeBackground)));
    kindRow->addWidget(badge);
    kindRow->addWidget(plainLabel(recapPeriodText(recap), 11, QFont::Normal, paletteColor(ColorToken::textTertiary), header));
    kindRow->addStretch();
    rows->addLayout(kindRow);
    rows->addSpacing(8);
    // Title and delete.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    QLabel *title = plainLabel(recap.title, 22, QFont::Bold, paletteColor(ColorToken::text), header);
    title->setObjectName(QStringLiteral("recapTitle"));
    title->setWordWrap(true);
    titleRow->addWidget(title, 1, Qt::AlignTop);
    QColor dangerOutline = paletteColor(ColorToken::danger);
    dangerOutline.setAlphaF(0.35);
    QPushButton *remove = actionButton(QStringLiteral("trash"), text(QStringLiteral("app.action.delete")),
                                       paletteColor(ColorToken::danger), dangerOutline, header);
    remove->setObjectName(QStringLiteral("recapDelete"));
    remove->setToolTip(text(QStringLiteral("app.action.delete")));
    connect(remove, &QPushButton::clicked, this, &RecapDetailPanelView::requestDelete);
    titleRow->addWidget(remove, 0, Qt::AlignTop);
    rows->addLayout(titleRow);
    rows->addSpacing(8);
    // Counts: shown only when the recap lists its recordings.
    auto *meta = new QHBoxLayout;
    meta->setSpacing(8);
    // A recap without a list shows no count, while an empty list shows a count of 0. Exactly one
    // recording uses the singular text; 0 and 2 use the plural one.
    if (recap.recordings) {
        QLabel *count = plainLabel(text(recap.recordings->size() == 1 ? QStringLiteral("recap.recordings_count.one") : QStringLiteral("recap.recordings_count"),
                                        {QString::number(recap.recordings->size())}),
                                   12, QFont::Normal, paletteColor(ColorToken::textTertiary), header);
        count->setObjectName(QStringLiteral("recapRecordingsCount"));
        meta->addWidget(count);
    }
    const double total = totalDuration(recap);
    // A total of 0 leaves out the duration together with the dot before it.
    if (total > 0) {
        meta->addWidget(plainLabel(QStringLiteral("\u00b7"), 12, QFont::Normal, paletteColor(ColorToken::text, 0.28), header));
        QLabel *duration = plainLabel(formattedDuration(total), 12, QFont::Normal, paletteColor(ColorToken::textTertiary), header);
        duration->setObjectName(QStringLiteral("recapDuration"));
        meta->addWidget(duration);
    }
    meta->addStretch();
    rows->addLayout(meta);
    rows->addSpacing(12);
    // Tags: the recap's, else its headers'.
    const QStringList tags = recap.tags && !recap.tags->isEmpty() ? *recap.tags : headerTopics(recap);
    // A missing tag list and an empty one are treated alike, both falling back to the header
    // topics. With no tags from either source, the row and the 16 points below it are left out.
    if (!tags.isEmpty()) {
        auto *tagRow = new QWidget(header);
        tagRow->setObjectName(QStringLiteral("recapTags"));
        // The chips go on to another line where the column is narrow.
        auto *tagLayout = new Tiles::DigestFlowLayout(6, tagRow);
        for (const QString &tag : tags) {
            QLabel *chip = plainLabel(tag, 10, QFont::Medium, paletteColor(ColorToken::accent), tagRow);
            chip->setStyleSheet(chip->styleSheet()
                                + QStringLiteral("background: %1; border-radius: 5px; padding: 2px 6px;")
                                          .arg(hex(paletteColor(ColorToken::accent, 0.12))));
            tagLayout->addWidget(chip);
        }
        rows->addWidget(tagRow);
        rows->addSpacing(16);
    }
    // E-mail, web link, copy: the buttons go on to another line where the column is narrow
    // rather than being pressed into one another.
    auto *actionRow = new QWidget(header);
    actionRow->setObjectName(QStringLiteral("recapActions"));
    auto *actions = new Tiles::DigestFlowLayout(6, actionRow);
    const QColor muted = paletteColor(ColorToken::textMuted);
    const QColor outline = paletteColor(ColorToken::borderSubtle);
    QPushButton *email = actionButton(QStringLiteral("envelope"), text(QStringLiteral("recording.action.email")), muted, outline, header);
    email->setObjectName(QStringLiteral("recapEmail"));
    connect(email, &QPushButton::clicked, this, &RecapDetailPanelView::emailRecap);
    QPushButton *link = actionButton(QStringLiteral("link"), text(QStringLiteral("recording.action.web_link")), muted, outline, header);
    link->setObjectName(QStringLiteral("recapWebLink"));
    connect(link, &QPushButton::clicked, this, &RecapDetailPanelView::copyWebLink);
    QPushButton *copy = actionButton(QStringLiteral("doc.on.doc"), text(QStringLiteral("app.action.copy")), muted, outline, header);
    copy->setObjectName(QStringLiteral("recapCopy"));
    connect(copy, &QPushButton::clicked, this, &RecapDetailPanelView::copyRecapContent);
    actions->addWidget(email);
    actions->addWidget(link);
    actions->addWidget(copy);
    rows->addWidget(actionRow);
    return header;
}

QWidget *RecapDetailPanelView::buildTabBar(const Authorized::Recap &recap, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("recapTabBar"));
    // The id selector keeps the border on the bar itself; a bare declaration would reach the
    // buttons inside it as well.
    bar->setStyleSheet(QStringLiteral("#recapTabBar { border-bottom: 1px solid %1; }").arg(hex(paletteColor(ColorToken::borderSubtle))));
    // The tabs go on to another line where the column is narrow rather than cutting their titles.
    auto *row = new Tiles::DigestFlowLayout(0, bar);
    row->setContentsMargins(24, 0, 24, 0);
    // Counted by the same function that fills the actions tab and the summary's statistic, so the
    // three agree.
    const qsizetype actionCount = actionItemBlocks(recap).size();
    for (RecapTab tab : {RecapTab::summary, RecapTab::recordings, RecapTab::actions}) {
        QString title = text(titleKey(tab));
        // The number follows the title after two spaces, and only when it is above 0: three action
        // items add "  3", none adds nothing.
        if (tab == RecapTab::actions && actionCount > 0)
            title += QStringLiteral("  ") + QString::number(actionCount);
        if (tab == RecapTab::recordings && recap.recordings && !recap.recordings->isEmpty())
            title += QStringLiteral("  ") + QString::number(recap.recordings->size());
        auto *button = new QPushButton(title.replace(u'&', QStringLiteral("&&")), bar);
        button->setObjectName(QStringLiteral("recapTab") + rawValue(tab));
        button->setCursor(Qt::PointingHandCursor);
        const bool selected = tab == m_tab;
        // An unselected tab keeps a transparent border of the same 2 pixels, so that selecting it
        // does not move its text.
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                             " border-bottom: 2px solid %2; padding: 10px 16px; font-size: 12px;"
                                             " font-weight: 500; }")
                                      .arg(hex(paletteColor(selected ? ColorToken::text : ColorToken::textTertiary)),
                                           selected ? hex(paletteColor(ColorToken::accent)) : QStringLiteral("transparent")));
        // `tab` is captured by value, as the loop variable is gone by the time of the click.
        connect(button, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        row->addWidget(button);
    }
    return bar;
}

QWidget *RecapDetailPanelView::buildTab(const Authorized::Recap &recap, QWidget *parent)
{
    switch (m_tab) {
    case RecapTab::summary:
        return summaryTab(recap, parent);
    case RecapTab::recordings:
        return recordingsTab(recap, parent);
    case RecapTab::actions:
        return actionsTab(recap, parent);
    }
    // For a value that none of the cases names. buildLoaded uses the result without a null check,
    // so there must be a widget.
    return new QWidget(parent);
}

QWidget *RecapDetailPanelView::summaryTab(const Authorized::Recap &recap, QWidget *parent)
{
    auto *tab = new QWidget(parent);
    tab->setObjectName(QStringLiteral("recapSummaryTab"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(20);
    const std::optional<QString> preview = previewText(recap);
    // Without a preview, or with an empty one, there is no quote and the statistics come first.
    if (preview && !preview->isEmpty()) {
        auto *quote = new QWidget(tab);
        quote->setObjectName(QStringLiteral("recapQuote"));
        QColor background = kQuote;
        background.setAlphaF(0.06);
        quote->setStyleSheet(QStringLiteral("#recapQuote { background: %1; border-left: 3px solid %2; border-radius: 8px; }")
                                     .arg(hex(background), hex(kQuote)));
        auto *quoteLayout = new QHBoxLayout(quote);
        quoteLayout->setContentsMargins(16, 14, 16, 14);
        QLabel *textLabel = plainLabel(*preview, 13, QFont::Normal, paletteColor(ColorToken::textMuted), quote);
        QFont italic = textLabel->font();
        italic.setItalic(true);
        textLabel->setFont(italic);
        textLabel->setWordWrap(true);
        quoteLayout->addWidget(textLabel);
        column->addWidget(quote);
    }
    auto *stats = new QHBoxLayout;
    stats->setSpacing(12);
    // Three values beside their labels. A recap without a recording list counts as 0 here, while
    // the header leaves its count out.
    const QList<std::pair<QString, QString>> cards = {
            {QString::number(recap.recordings ? recap.recordings->size() : 0), text(QStringLiteral("recap.stats.meetings"))},
            {QString::number(actionItemBlocks(recap).size()), text(QStringLiteral("recap.stats.action_items"))},
            {formattedDuration(totalDuration(recap)), text(QStringLiteral("recap.stats.total_duration"))}};
    for (const auto &[value, label] : cards) {
        auto *card = new QWidget(tab);
        card->setObjectName(QStringLiteral("recapStat"));
        card->setStyleSheet(QStringLiteral("#recapStat { background: %1; border: 1px solid %2; border-radius: 12px; }")
                                    .arg(hex(paletteColor(ColorToken::surfaceSecondary)), hex(paletteColor(ColorToken::borderSubtle))));
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(8, 14, 8, 14);
        cardLayout->setSpacing(2);
        QLabel *valueLabel = plainLabel(value, 24, QFont::Bold, paletteColor(ColorToken::text), card);
        valueLabel->setAlignment(Qt::AlignCenter);
        QLabel *labelLabel = plainLabel(label, 11, QFont::Normal, paletteColor(ColorToken::textTertiary), card);
        labelLabel->setAlignment(Qt::AlignCenter);
        // Three cards side by side in a narrow column: "1h 32m" and "Total duration" wrap instead of
        // being cut.
        valueLabel->setWordWrap(true);
        labelLabel->setWordWrap(true);
        cardLayout->addWidget(valueLabel);
        cardLayout->addWidget(labelLabel);
        // Equal stretch factors share the row's width evenly, whatever the length of the values.
        stats->addWidget(card, 1);
    }
    column->addLayout(stats);
    // A recap without blocks gets an empty notes view. buildLoaded later looks this view up by its
    // type to find what scrolls in the summary tab, so a second one in the tab would make that
    // search ambiguous.
    auto *notes = new NoteRenderer::MainView(recap.blocks.value_or(QList<Authorized::MurvaneAnalysis::Block>()), {}, tab);
    notes->setObjectName(QStringLiteral("recapNotes"));
    // A few lines of the notes stay in view under the statistics where the page scrolls.
    column->addWidget(new HeldView(notes, 96, false, tab), 1);
    return tab;
}

QWidget *RecapDetailPanelView::recordingsTab(const Authorized::Recap &recap, QWidget *parent)
{
    auto [scroll, content, column] = scrollingTab(QStringLiteral("recapRecordingsTab"), parent);
    if (recap.recordings && !recap.recordings->isEmpty()) {
        for (const Authorized::Recap::Recording &recording : *recap.recordings) {
            // The whole card is one button, with its texts laid out inside it in place of a button
            // text.
            auto *card = new QPushButton(content);
            card->setObjectName(QStringLiteral("recapRecording_") + recording.rid);
            card->setCursor(Qt::PointingHandCursor);
            card->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,8); border: 1px solid %1;"
                                               " border-radius: 8px; text-align: left; }")
                                        .arg(hex(paletteColor(ColorToken::borderSubtle))));
            auto *cardLayout = new QVBoxLayout(card);
            cardLayout->setContentsMargins(12, 12, 12, 12);
            cardLayout->setSpacing(6);
            const QFont titleFont = appFont(13, QFont::DemiBold);
            // At most two lines: a longer title ends in an ellipsis instead of making the card
            // taller still.
            auto *title = new LimitedLinesText(recording.title, titleFont, paletteColor(ColorToken::text), 2, card);
            title->setObjectName(QStringLiteral("recapRecordingTitle"));
            // The texts let the mouse through to the button beneath, so a click anywhere on the
            // card is the card's.
            title->setAttribute(Qt::WA_TransparentForMouseEvents);
            cardLayout->addWidget(title);
            // The start date and the length, a small dot between them.
            auto *meta = new QHBoxLayout;
            meta->setSpacing(8);
            const QColor metaColor = paletteColor(ColorToken::textTertiary);
            // The date is taken after the change to local time: a recording started at 23:30 UTC
            // on March 4 reads March 5 for a reader one hour ahead. The month's name follows the
            // reader's locale, the order of the parts does not.
            QLabel *date
                    = plainLabel(QLocale().toString(recording.time.toLocalTime().date(), QStringLiteral("MMM d, yyyy")),
                                 11, QFont::Normal, metaColor, card);
            date->setObjectName(QStringLiteral("recapRecordingDate"));
            auto *dot = new TokenDot(2, ColorToken::text, 0.28, card);
            // One recording, one length: the card says what the recording's row in the notes says.
            QLabel *length = plainLabel(Recordings::Preview::durationText(recording.duration), 11, QFont::Normal,
                                        metaColor, card);
            length->setObjectName(QStringLiteral("recapRecordingDuration"));
            for (QWidget *part :
                 {static_cast<QWidget *>(date), static_cast<QWidget *>(dot), static_cast<QWidget *>(length)}) {
                part->setAttribute(Qt::WA_TransparentForMouseEvents);
                meta->addWidget(part, 0, Qt::AlignVCenter);
            }
            meta->addStretch();
            cardLayout->addLayout(meta);
            // A push button takes its size hint from its own text and icon, not from a layout put
            // inside it, so the least height is set here from the layout.
            card->setMinimumHeight(cardLayout->sizeHint().height());
            // The handler keeps a copy, because the recap this reference points into can be
            // replaced before the click comes.
            const Authorized::Recap::Recording copy = recording;
            connect(card, &QPushButton::clicked, this, [this, copy] { openRecording(copy); });
            column->addWidget(card);
        }
    } else {
        // Both a missing list and an empty one lead here.
        addEmptyState(column, QStringLiteral("waveform"), text(QStringLiteral("recap.no_recordings")),
                      QStringLiteral("recapNoRecordings"));
    }
    // Takes the spare height, so the rows stay together at the top of the tab.
    column->addStretch();
    scroll->setWidget(content);
    return scroll;
}

QWidget *RecapDetailPanelView::actionsTab(const Authorized::Recap &recap, QWidget *parent)
{
    auto [scroll, content, column] = scrollingTab(QStringLiteral("recapActionsTab"), parent);
    const QList<Authorized::MurvaneAnalysis::Block> items = actionItemBlocks(recap);
    if (items.isEmpty()) {
        addEmptyState(column, QStringLiteral("checklist"), text(QStringLiteral("recap.no_action_items")),
                      QStringLiteral("recapNoActionItems"));
    } else {
        int completed = 0;
        for (const Authorized::MurvaneAnalysis::Block &block : items) {
            const bool done = isActionCompleted(block.id);
            // Counted ahead of the check for a task, so that it covers the same blocks as
            // items.size(), the total it is shown against below.
            completed += done ? 1 : 0;
            const auto *task = std::get_if<Authorized::MurvaneAnalysis::Content::Task>(&block.content.value);
            if (!task)
                continue;
            auto *row = new QWidget(content);
            row->setObjectName(QStringLiteral("recapAction_") + block.id);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(12, 10, 12, 10);
            rowLayout->setSpacing(10);
            auto *tick = new RecapTickBox(done, row);
            tick->setObjectName(QStringLiteral("recapTick_") + block.id);
            // `block` refers into a list that lives only as long as this call, so the handler gets
            // its own copy of the id.
            const QString id = block.id;
            connect(tick, &QPushButton::clicked, this, [this, id] { toggleActionItem(id); });
            rowLayout->addWidget(tick, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(4);
            QLabel *name = plainLabel(task->value.name, 13, QFont::Normal, actionNameColor(done ? 1 : 0), row);
            name->setObjectName(QStringLiteral("recapActionName"));
            name->setWordWrap(true);
            // The strike-out comes or goes at once with the rebuild; only the colours and the box
            // ease.
            if (done) {
                QFont f = name->font();
                f.setStrikeOut(true);
                name->setFont(f);
            }
            texts->addWidget(name);
            if (task->value.owner && !task->value.owner->isEmpty())
                texts->addWidget(plainLabel(*task->value.owner, 11, QFont::Normal, paletteColor(ColorToken::textTertiary), row));
            rowLayout->addLayout(texts, 1);
            // Top-aligned beside the tick box, also when the row is taller than the texts.
            rowLayout->setAlignment(texts, Qt::AlignTop);
            column->addWidget(row);
            // The item just toggled eases from its former look to the new one.
            if (m_toggled && m_toggled->first == block.id && m_toggled->second != done) {
                // The second member is the state before the click. Ticking an open item runs from
                // 0 to 1, so an eased time of 0.25 gives 0.25; unticking runs from 1 to 0 and
                // gives 0.75 there.
                const double from = m_toggled->second ? 1 : 0;
                const double to = done ? 1 : 0;
                // The new widgets were built in their final look. They are set back to the former
                // one before the first step, or the end state would flash up.
                tick->setDone(from);
                name->setStyleSheet(
                        QStringLiteral("color: %1; background: transparent;").arg(hex(actionNameColor(from))));
                Motion::animate(tick, "tick", toggleDuration, QEasingCurve::InOutQuad,
                                [tick, name, from, to](double t) {
                                    const double value = from + (to - from) * t;
                                    tick->setDone(value);
                                    name->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                                                .arg(hex(actionNameColor(value))));
                                });
            }
        }
        // Spent after one build: a later rebuild, for a new font say, must show the item settled
        // and not play the toggle again.
        m_toggled.reset();
        column->addSpacing(12);
        auto *summary = new QWidget(content);
        summary->setObjectName(QStringLiteral("recapCompletedSummary"));
        summary->setStyleSheet(QStringLiteral("#recapCompletedSummary { background: %1; border-radius: 8px; }")
                                       .arg(hex(paletteColor(ColorToken::surfaceSecondary))));
        auto *summaryLayout = new QHBoxLayout(summary);
        summaryLayout->setContentsMargins(16, 16, 16, 16);
        summaryLayout->setSpacing(0);
        // With 2 of 5 items done, the arguments are 2 and 5, in that order.
        QLabel *counts = plainLabel(text(QStringLiteral("%lld/%lld"), {QString::number(completed), QString::number(items.size())}),
                                    12, QFont::DemiBold, paletteColor(ColorToken::textMuted), summary);
        counts->setObjectName(QStringLiteral("recapCompletedCount"));
        summaryLayout->addWidget(counts);
        summaryLayout->addWidget(plainLabel(QStringLiteral(" ") + text(QStringLiteral("recap.completed_period")), 12,
                                            QFont::Normal, paletteColor(ColorToken::textTertiary), summary));
        summaryLayout->addStretch();
        column->addWidget(summary);
    }
    column->addStretch();
    scroll->setWidget(content);
    return scroll;
}

bool RecapDetailPanelView::isActionCompleted(const QString &blockId) const
{
    // Completion is asked for with the block's id and the recap's id together. Without a store
    // every item counts as open.
    return m_options.completions && m_options.completions->isCompletedLocally(blockId, m_options.recapId);
}

void RecapDetailPanelView::toggleActionItem(const QString &blockId)
{
    // Without a store there is nowhere to keep the tick, so a click changes nothing.
    if (!m_options.completions)
        return;
    // The former state has to be noted before the toggle: the rebuild that follows compares it
    // with the new one to decide whether to ease. If the store's answer stays the same, the two
    // are equal and nothing moves.
    m_toggled = {blockId, isActionCompleted(blockId)};
    m_options.completions->toggleLocally(blockId, m_options.recapId);
}

void RecapDetailPanelView::selectTab(RecapTab tab)
{
    // Set ahead of the build, which picks the tab by it. The build is made directly, not queued,
    // so the tab shows within the click. Clicking the current tab builds it again and keeps its
    // place.
    m_tab = tab;
    if (m_shown)
        buildLoaded(*m_shown);
    track(QStringLiteral("Switch Recap Tab"), QStringLiteral("select"), QStringLiteral("tab_") + rawValue(tab), true);
}

void RecapDetailPanelView::openRecording(const Authorized::Recap::Recording &recording)
{
    // The router is optional; the event is tracked with or without it.
    if (m_options.router)
        m_options.router->selectRecording(recording.rid, false);
    AnalyticsTracker::trackEvent(AnalyticsEvent(
            QStringLiteral("app_recording"),
            analytics::withMicrophoneName({{QStringLiteral("meta.info"), QStringLiteral("Open Recap Recording")},
                                           {QStringLiteral("meta.introduced_in"), QStringLiteral("3.1.0")},
                                           {QStringLiteral("screen"), QStringLiteral("recaps")},
                                           {QStringLiteral("placement"), QStringLiteral("recaps")},
                                           {QStringLiteral("action"), QStringLiteral("select")},
                                           {QStringLiteral("recording_id"), recording.rid}})));
}

void RecapDetailPanelView::track(const QString &info, const QString &action, const std::optional<QString> &metadata,
                                 bool withTab) const
{
    // These five properties go with every event sent from here; the tab and the metadata are added
    // only when the caller gives them.
    QList<std::pair<QString, QString>> properties{{QStringLiteral("meta.info"), info},
                                                  {QStringLiteral("meta.introduced_in"), QStringLiteral("3.1.0")},
                                                  {QStringLiteral("screen"), QStringLiteral("recaps")},
                                                  {QStringLiteral("placement"), QStringLiteral("recaps")},
                                                  {QStringLiteral("action"), action}};
    if (withTab)
        properties.append({QStringLiteral("tab"), QStringLiteral("recaps")});
    if (metadata)
        properties.append({QStringLiteral("metadata"), *metadata});
    // The map sorts by key, so the order of the list above carries no meaning, and a key given
    // twice would keep its last value.
    QVariantMap map;
    for (const auto &[key, value] : properties)
        map.insert(key, value);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_navigation"), map));
}

void RecapDetailPanelView::toast(bool failure, const QString &title) const
{
    // An injected handler takes the place of the application's toast entirely. Otherwise the toast
    // is given this panel's window.
    if (m_options.showToast)
        m_options.showToast(failure, title);
    else
        ApplicationManager::shared().showToast(failure ? Toast::Style::failure : Toast::Style::success, title,
                                               std::nullopt, window());
}

void RecapDetailPanelView::emailRecap()
{
    if (!m_shown)
        return;
    track(QStringLiteral("Email Recap"), QStringLiteral("export"), QStringLiteral("email"));
    // The whole recap travels inside the link, and percent-encoding makes it longer: a space takes
    // three bytes as %20, an é six as %C3%A9. The limit is therefore checked against the encoded
    // form.
    const QUrl url = mailURL(mailSubject(*m_shown), recapText(*m_shown));
    if (!url.isValid())
        return;
    // The link is one argument of the mail program: past Linux's limit it cannot start.
    const bool opened = url.toEncoded().size() <= maxMailArgumentBytes
            && (m_options.openMailURL ? m_options.openMailURL(url) : Workspace::shared().openUrl(url));
    // Reached in two ways: the link was too long, in which case no opener was called at all, or
    // the opener returned false.
    if (!opened)
        toast(true, text(QStringLiteral("recap.error.email_failed")));
}

void RecapDetailPanelView::copyWebLink()
{
    track(QStringLiteral("Copy Web Link"), QStringLiteral("copy"), QStringLiteral("url"));
    // Made from the id alone, so unlike the e-mail and the content copy it does not need a loaded
    // recap.
    const QString link = AppURLs::recapURL(m_options.recapId).toString(QUrl::FullyEncoded);
    if (m_options.copyText)
        m_options.copyText(link);
    else {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(link);
    }
    toast(false, text(QStringLiteral("app.action.copied")));
}

void RecapDetailPanelView::copyRecapContent()
{
    if (!m_shown)
        return;
    track(QStringLiteral("Copy Recap Content"), QStringLiteral("copy"), QStringLiteral("markdown"));
    // The same text that the e-mail carries, taken from the recap on screen and not from the
    // model's current selection.
    const QString content = recapText(*m_shown);
    if (m_options.copyText)
        m_options.copyText(content);
    else {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(content);
    }
    toast(false, text(QStringLiteral("app.action.copied")));
}

void RecapDetailPanelView::requestDelete()
{
    // The question runs an event loop of its own, in which the panel can be deleted. The weak
    // pointer tells afterwards whether its members may still be used.
    QPointer<RecapDetailPanelView> self(this);
    // Tracked before the question, so the event counts requests to delete, the cancelled ones
    // included.
    track(QStringLiteral("Delete Recap"), QStringLiteral("delete"), std::nullopt);
    const auto ask = [this] {
        QMessageBox box(QMessageBox::Question, text(QStringLiteral("recap.delete.title")),
                        text(QStringLiteral("recap.delete.message")), QMessageBox::Cancel | QMessageBox::Yes, this);
        // Return answers with Cancel, so a stray key press does not delete the recap.
        box.setDefaultButton(QMessageBox::Cancel);
        return ui::execWindowModal(box) == QMessageBox::Yes;
    };
    // An injected question replaces the message box; either way a plain yes or no comes back
    // before anything is deleted.
    const bool confirmed = m_options.confirmDelete ? m_options.confirmDelete(this) : ask();
    if (confirmed && self)
        confirmDelete();
}

void RecapDetailPanelView::confirmDelete()
{
    const QString id = m_options.recapId;
    // The deletion is asked for first and the selection cleared right after, without looking at an
    // outcome; with nothing else selected, the detail column falls back to its placeholder.
    if (m_options.recaps)
        m_options.recaps->deleteRecap(id);
    if (m_options.router)
        m_options.router->clearSelection();
}

} // namespace murvane::Detail
