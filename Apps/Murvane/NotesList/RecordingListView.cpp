/*
 * Builds the recordings screen and keeps its widgets in step with a RecordingListState: a header
 * of three interchangeable bars, filter chips, a banner, and below them the rows, the tiles or
 * timeline, or a message. User actions go to the state, the router or the recordings model; the
 * resulting signals lead back to rebuildContent and the sync methods, which read the state afresh.
 * Row looks such as hover, arrival and collapse live in small maps that animations write and
 * flagsFor reads at paint time, so a repaint of the viewport is enough to show them.
 */
#include "Murvane/NotesList/RecordingListView.h"

#include "Murvane/NotesList/PaginationFooter.h"

#include "Murvane/AppServices/ApplicationManager.h"
#include "Murvane/AppServices/GlobalViewModel.h"
#include "Murvane/Tiles/NotesViewModeCycleButton.h"

#include "Murvane/Localization/NotesListTexts.h"
#include "Murvane/NotesList/MergeDialog.h"
#include "Murvane/NotesList/MergeRules.h"
#include "Murvane/NotesList/MoveToFolderSheet.h"
#include "Murvane/Recordings/FolderGridView.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Tiles/EditTitleSheet.h"
#include "Murvane/Tiles/RecordingRowContextMenu.h"
#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/CrtShutdownEffect.h"
#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/NavigationChrome.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"
#include "Murvane/UIKit/WindowModal.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneAPI/Authorized/Authorized.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneNavigation/Router.h"
#include "MurvanePlatform/Clock/Clock.h"
#include "MurvanePlatform/Scheduler/Scheduler.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"
#include "MurvaneUI/Theme.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneFeatureFlags/FeatureFlags.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace murvane::NotesList {

namespace recording_list_view {

// A button of the selection bar: a 24-point square with its symbol (13 points) and a tooltip; the
// symbol is muted (40 % when disabled) unless the button has a tint and is enabled.
class BulkIconButton final : public QPushButton
{
public:
    BulkIconButton(QString symbol, QWidget *parent)
        : QPushButton(parent)
        , m_symbol(std::move(symbol))
    {
        setFlat(true);
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }
    // The tooltip doubles as the accessible name, since the button carries no text that a screen
    // reader could read. Symbol and tip change together because both can depend on the selection,
    // as the select-all button's do.
    void setSymbol(const QString &symbol, const QString &tip)
    {
        m_symbol = symbol;
        setToolTip(tip);
        setAccessibleName(tip);
        update();
    }
    void setTint(std::optional<QColor> tint)
    {
        m_tint = std::move(tint);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor color = m_tint && isEnabled() ? *m_tint : paletteColor(ColorToken::textMuted);
        if (m_tint && isEnabled())
            color.setAlphaF(0.95);
        if (!isEnabled())
            color.setAlphaF(0.4);
        // A 13-point symbol in a 24-point square leaves 5.5 points on each side; dividing by 2.0
        // keeps that half point, so the symbol stays centred.
        Symbols::draw(p, m_symbol, QRectF((width() - 13) / 2.0, (height() - 13) / 2.0, 13, 13), color);
    }

private:
    QString m_symbol;
    std::optional<QColor> m_tint;
};

// Gives a style sheet the token's colour as hexadecimal text with the alpha first. The text is
// fixed to the theme in effect now, so whoever puts it in a style sheet has to build it again when
// the theme changes; the view's theme handler does that by calling the sync methods.
QString colorName(ColorToken token, double alpha = 1.0)
{
    QColor color = PaletteResolver::resolve(token, Theme::isDark());
    color.setAlphaF(alpha);
    return color.name(QColor::HexArgb);
}

// A toolbar button of the list: its symbol in the muted text colour, bouncing once per tap (the
// owner counts the taps). Plain: no bezel; a disabled button draws its symbol faint.
class TapSymbolButton final : public QToolButton
{
public:
    TapSymbolButton(QString symbol, int pointSize, QWidget *parent)
        : QToolButton(parent)
        , m_symbol(std::move(symbol))
        , m_pointSize(pointSize)
    {
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(24, 24);
    }

    // Plays the bounce when the tap counter moved.
    void showTap(qint64 tapTick) { m_tap.tap(this, tapTick); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const SymbolTapEffect::Frame frame = m_tap.frame();
        // The bounce scales the symbol about the button's centre: at a scale of 1.25 a 12-point
        // symbol is drawn 15 points wide, starting 7.5 points left of the middle. The button keeps
        // its fixed 24 points, so the toolbar's layout does not move with it.
        const double side = m_pointSize * frame.scale;
        painter.setOpacity(frame.opacity * (isEnabled() ? 1.0 : 0.4));
        Symbols::draw(painter, m_symbol, QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side),
                      paletteColor(ColorToken::textMuted));
    }

private:
    QString m_symbol;
    int m_pointSize;
    TapEffectPlayer m_tap{SymbolTapEffect::TapEffect::bounce};
};

// Request time-out of the backend client plus a margin: an item whose answer never comes fails.
constexpr double kItemTimeout = 60 + 10;

// Opening a recording from the list ("Select Recording") or entering selection mode from it
// ("Enter Bulk Select"); the tiles and timeline name a later version than the plain list.
void trackListRecordingAction(const char *info, const Version &version, const QString &recordingId)
{
    // The wording of the event also picks its feature: the exact text "Enter Bulk Select" is
    // reported as recording_edit, while other texts carry no feature. Rewording that text at a
    // call site therefore changes what is reported unless this comparison changes with it.
    const bool bulk = qstrcmp(info, "Enter Bulk Select") == 0;
    AnalyticsTracker::trackEvent(AnalyticsEvent::appRecording(analytics::AppRecording{
            .meta = {QString::fromLatin1(info), version},
            .feature = bulk ? std::optional(analytics::AppFeature::recording_edit) : std::nullopt,
            .placement = analytics::Placement::recordings,
            .action = analytics::UserAction::select,
            .recordingId = recordingId,
    }));
}

// The two header bars crossing over: the leaving one sliding away as it fades out, the entering one
// sliding into place as it fades in.
class BarSwapLayer final : public QWidget
{
public:
    struct Picture
    {
        QPixmap pixmap;
        QPoint at;
        double slide = 0; // the leaving picture ends, the entering one starts, this far off its place
    };

    explicit BarSwapLayer(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("headerBarSwap"));
        // Clicks pass through to the real bar underneath, which is already laid out and merely
        // faded out while its picture moves.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    Picture leaving;
    Picture entering;
    double progress = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // At a progress of 0.25 the leaving picture has an opacity of 0.75 and has moved a quarter
        // of its slide, while the entering one has an opacity of 0.25 and is still three quarters
        // of its slide away. At 1 the entering picture lies exactly over the real bar, so swapping
        // one for the other does not show.
        painter.setOpacity(1 - progress);
        painter.drawPixmap(leaving.at + QPointF(0, leaving.slide * progress), leaving.pixmap);
        painter.setOpacity(progress);
        painter.drawPixmap(entering.at + QPointF(0, entering.slide * (1 - progress)), entering.pixmap);
    }
};

// Pictures of the rows that left the list, fading out where they were as they shrink to 92 % of
// their size about their centres (the rows themselves are gone from the list at once); they move
// with the list when it scrolls meanwhile.
class RowsLeavingLayer final : public QWidget
{
public:
    struct Picture
    {
        QPixmap pixmap;
        QRect at;
    };

    // The scroll bar must not be null here, since its value is read at once as the starting point
    // for later offsets; afterwards it is held weakly and may go. The layer becomes a child of the
    // viewport and covers the rectangle the viewport has at this moment.
    RowsLeavingLayer(QList<Picture> pictures, QScrollBar *scroll, QWidget *viewport)
        : QWidget(viewport)
        , m_pictures(std::move(pictures))
        , m_scroll(scroll)
        , m_scrollAtStart(scroll->value())
    {
        setObjectName(QStringLiteral("rowsLeaving"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(viewport->rect());
    }

    void setPresence(double presence)
    {
        // A spring can run past its end, which would make the presence negative; the clamp keeps
        // opacity and scale within their ranges.
        m_presence = std::clamp(presence, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(m_presence);
        // A presence of 1 draws the picture at full size, 0.5 at 96 % and 0 at 92 %. The scroll
        // offset is the value at the start less the value now: 200 at the start and 230 now gives
        // -30, so the pictures are drawn 30 pixels higher in the layer.
        const double scale = 0.92 + 0.08 * m_presence;
        const int moved = m_scroll ? m_scrollAtStart - m_scroll->value() : 0;
        for (const Picture &picture : m_pictures) {
            const QRectF at = QRectF(picture.at.translated(0, moved));
            const QSizeF size = at.size() * scale;
            painter.drawPixmap(QRectF(at.center() - QPointF(size.width() / 2, size.height() / 2), size), picture.pixmap,
                               QRectF(QPointF(0, 0), picture.pixmap.deviceIndependentSize()));
        }
    }

private:
    QList<Picture> m_pictures;
    QPointer<QScrollBar> m_scroll;
    int m_scrollAtStart;
    double m_presence = 1;
};

} // namespace recording_list_view

using namespace recording_list_view;

RefreshArrowButton::RefreshArrowButton(QWidget *parent)
    : QToolButton(parent)
{
    setText(QStringLiteral("↻"));
    setAutoRaise(true);
    QFont glyph = font();
    glyph.setPixelSize(12);
    setFont(glyph);
    setCursor(Qt::PointingHandCursor);
}

// Spinning and turning are separate: with reduced motion the button still counts as spinning while
// a load runs, but angle returns the resting angle and the arrow stands still.
bool RefreshArrowButton::turns() const
{
    return m_spinning && !Motion::isReduced();
}

double RefreshArrowButton::angle() const
{
    if (!turns())
        return m_restAngle;
    // The time since the turn began, reduced to a fraction of one turn: after one and a quarter
    // turn durations the fraction is 0.25 and the angle 90 degrees. The angle is computed from the
    // clock at each paint, so missed frames do not slow the turn down. max keeps a start time that
    // lies ahead of the clock from giving a negative angle.
    const double turn = std::fmod(std::max(0.0, decorationTime() - m_turnStart), turnDuration) / turnDuration;
    return turn * 360.0;
}

// Switches between two sources of the angle, the running clock while turning and m_restAngle
// otherwise, without a jump at either change. A call that changes nothing returns early, which
// matters because syncHeader calls this on every sync and a restart would disturb the turn.
void RefreshArrowButton::setSpinning(bool spinning)
{
    if (isSpinning() == spinning)
        return;
    // The angle is read before m_spinning changes, because angle chooses its source by that flag.
    // The way back to rest is then stopped, so that it no longer writes m_restAngle.
    const double from = angle();
    Motion::stop(this, "refreshArrowRest");
    m_spinning = spinning;
    auto &ticker = DecorationTicker::shared(DecorationTicker::Kind::loading);
    if (spinning) {
        // Upright while reduced motion holds the arrow still.
        m_restAngle = 0;
        if (!Motion::isReduced()) {
            // Turning on from where the arrow stands (it may be on its way back upright).
            m_turnStart = decorationTime() - from / 360.0 * turnDuration;
            ticker.attach(this);
        }
        update();
        return;
    }
    // Detached also when reduced motion kept the arrow from being attached, since the setting may
    // have changed between start and stop.
    ticker.detach(this);
    m_restAngle = from;
    QPointer<RefreshArrowButton> self(this);
    Motion::animate(this, "refreshArrowRest", restDuration, QEasingCurve::InOutQuad, [self, from](double progress) {
        if (!self)
            return;
        // The arrow runs back the way it came: stopped at 270 degrees it stands at 135 when the
        // progress is 0.5 and at 0 in the end.
        self->m_restAngle = from * (1.0 - progress);
        self->update();
    });
}

void RefreshArrowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    // The view disables this button while a load runs, so the turning arrow is normally drawn at
    // half strength.
    painter.setPen(paletteColor(ColorToken::textMuted, isEnabled() ? 1.0 : 0.5));
    const QPointF centre = QRectF(rect()).center();
    // The origin moves to the centre for the rotation and back again afterwards; without this pair
    // the glyph would swing round the button's top left corner.
    painter.translate(centre);
    painter.rotate(angle());
    painter.translate(-centre);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

RecordingListWidget::RecordingListWidget(QWidget *parent)
    : QListView(parent)
{
    // Tracking delivers mouse moves with no button held, on which the hovered row depends.
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Selection belongs to the router and to the state's selection mode and reaches the cards
    // through flagsFor, so the view's own selection is off; with it on, two selections could
    // disagree.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    // Headers, cards, the trigger and the loading dots differ in height, so the view must ask the
    // delegate for each row's size and may not reuse the first one.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Repaints the row left and the row entered, then tells the owner, which eases the looks. The old
// row number can lie past the end after the model was rebuilt; the model then returns an invalid
// index, its rectangle is empty and nothing is repainted. A model must be set before a row is
// hovered.
void RecordingListWidget::setHoveredRow(std::optional<int> row)
{
    if (m_hoveredRow == row)
        return;
    const std::optional<int> old = m_hoveredRow;
    m_hoveredRow = row;
    if (old)
        viewport()->update(visualRect(model()->index(*old, 0)));
    if (row)
        viewport()->update(visualRect(model()->index(*row, 0)));
    Q_EMIT hoveredRowChanged();
}

void RecordingListWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Headers and footer rows count as hovered rows here too; hoveredRecordingId sorts them out by
    // their missing preview.
    setHoveredRow(index.isValid() ? std::optional<int>(index.row()) : std::nullopt);
    QListView::mouseMoveEvent(event);
}

void RecordingListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Sent on release and for whatever row lies under the pointer then, whichever row was pressed.
    // The position goes along in viewport coordinates because onRowClicked needs it to tell the
    // star from the rest of the card.
    if (event->button() == Qt::LeftButton && index.isValid())
        Q_EMIT rowClicked(index.row(), event->position().toPoint());
    QListView::mouseReleaseEvent(event);
}

void RecordingListWidget::leaveEvent(QEvent *event)
{
    setHoveredRow(std::nullopt);
    QListView::leaveEvent(event);
}

void RecordingListWidget::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // The signal carries the global position, which a popup menu needs; the space below the last
    // row has no valid index and asks for no menu.
    if (index.isValid())
        Q_EMIT rowContextMenuRequested(index.row(), event->globalPos());
}

// The members are initialised from m_options and not from the parameter, which has been moved from
// by then. The body follows an order: the modes come first because the header and the chips use
// them, then the widgets, then the connections, and last the first fill, which needs all of these
// in place.
RecordingListView::RecordingListView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_state(new RecordingListState(m_options.viewModel, m_options.folderId, this))
    , m_content(new RecordingListContent(this))
    , m_list(new RecordingListWidget(this))
{
    setObjectName(QStringLiteral("recordingList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The tiles and timeline modes, their toolbar controls and the day digest.
    m_modes = new Tiles::NotesBrowserModeHost(
            {.router = m_options.router,
             .recordingsModel = m_options.recordingsModel,
             .folders = m_options.folders,
             .toasts = m_options.toasts,
             .onOpen = [this](const QString &id) { openRecording(id); },
             .onToggleSelection = [this](const QString &id) { m_state->toggleSelection(id); },
             .onEnterSelectionMode =
                     [this](const QString &id) {
                         m_state->enterSelectionMode(id);
                         trackListRecordingAction("Enter Bulk Select", Version(3, 4, 0), id);
                     },
             .askTitle = m_options.askTitle,
             .confirmDelete = {}},
            m_options.viewModel, this);
    // Connected before followRunningRecording, and slots run in the order of connection: the
    // content has been handed over and the list made visible before the list is sent to its top.
    connect(m_modes, &Tiles::NotesBrowserModeHost::modeChanged, this, &RecordingListView::rebuildContent);
    // The list mode coming into view while a recording runs opens at the running recording.
    connect(m_modes, &Tiles::NotesBrowserModeHost::modeChanged, this, &RecordingListView::followRunningRecording);
    // The tiles and the timeline scroll on their own: the same scrolling state as the list's rows.
    for (QAbstractScrollArea *area : {static_cast<QAbstractScrollArea *>(m_modes->tiles()->grid()),
                                      static_cast<QAbstractScrollArea *>(m_modes->timeline()->rail())})
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &RecordingListView::noteScrolling);
    buildHeader(this, layout);
    buildChips(this, layout);
    m_banner = new JoinFromEventBanner(m_options.banner, this);
    layout->addWidget(m_banner);
    QPointer<RecordingListView> bannerOwner(this);
    // Looks for an upcoming event once a minute, and only while the window is active. The option
    // isWindowActive, when given, answers in place of the real window. The destructor cancels this
    // work.
    m_bannerWork = Scheduler::shared().scheduleRepeating(60, [bannerOwner] {
        if (!bannerOwner)
            return;
        const bool active = bannerOwner->m_options.isWindowActive ? bannerOwner->m_options.isWindowActive()
                                                                  : bannerOwner->window()->isActiveWindow();
        if (active)
            bannerOwner->refreshBanner();
    }, this);
    refreshBanner();

    m_list->setObjectName(QStringLiteral("recordingListRows"));
    m_list->setModel(m_content);
    // The delegate asks for the flags at each paint, so a change of selection, hover or animation
    // needs no change in the model; updating the viewport is enough. The callback uses this view,
    // and the delegate belongs to the list, which is a child of the view.
    m_list->setItemDelegate(new RecordingRowDelegate([this](const Recordings::Preview &p) { return flagsFor(p); }, m_list));
    // The rows, the modes and the empty message share this place with equal stretch.
    // syncEmptyState keeps exactly one of the three visible; with two visible they would split the
    // height.
    layout->addWidget(m_list, 1);
    layout->addWidget(m_modes, 1);

    // The empty list: a symbol, a title and what to do next, in a centred column as wide as the
    // list (a long message wraps at the list's width).
    auto *emptyColumn = new QWidget;
    emptyColumn->setObjectName(QStringLiteral("recordingListEmptyMessage"));
    emptyColumn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *emptyLayout = new QVBoxLayout(emptyColumn);
    emptyLayout->setContentsMargins(16, 0, 16, 0);
    emptyLayout->setSpacing(12);
    m_emptyIcon = new QLabel(emptyColumn);
    m_emptyIcon->setObjectName(QStringLiteral("recordingListEmptyIcon"));
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    // Makes the title and the subtitle alike but for size, weight and colour. Plain text keeps
    // characters such as angle brackets from being read as markup, and the token colour follows
    // the theme without a style sheet.
    const auto emptyText = [emptyColumn](const QString &name, int size, QFont::Weight weight, ColorToken token) {
        auto *label = new QLabel(emptyColumn);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        QFont font = label->font();
        font.setPixelSize(size);
        font.setWeight(weight);
        label->setFont(font);
        setTokenColor(label, QPalette::WindowText, token);
        return label;
    };
    m_emptyState = emptyText(QStringLiteral("recordingListEmpty"), 14, QFont::Medium, ColorToken::textMuted);
    m_emptySubtitle
            = emptyText(QStringLiteral("recordingListEmptySubtitle"), 12, QFont::Normal, ColorToken::textTertiary);
    emptyLayout->addWidget(m_emptyIcon);
    emptyLayout->addWidget(m_emptyState);
    emptyLayout->addWidget(m_emptySubtitle);
    m_emptyMessage = emptyColumn;
    auto *emptyArea = new QWidget;
    emptyArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *emptyAreaLayout = new QVBoxLayout(emptyArea);
    emptyAreaLayout->setContentsMargins(0, 0, 0, 0);
    emptyAreaLayout->setSpacing(0);
    emptyAreaLayout->addWidget(emptyColumn);
    m_emptyArea = emptyAreaLayout;
    m_emptyHolder = centeredEmptyState(emptyArea, this);
    m_emptyHolder->setVisible(false);
    layout->addWidget(m_emptyHolder, 1);

    connect(m_list, &RecordingListWidget::rowClicked, this, &RecordingListView::onRowClicked);
    connect(m_list, &RecordingListWidget::rowContextMenuRequested, this, [this](int row, QPoint at) {
        // Headers and footer rows give no menu. A menu that is shown deletes itself when closed;
        // otherwise each right click would leave one more child of this view behind.
        if (QMenu *menu = contextMenuForRow(row)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        }
    });
    connect(m_list, &RecordingListWidget::hoveredRowChanged, this, &RecordingListView::syncRowLooks);
    // A row being recorded says so until the recording stops.
    if (m_options.recordingsModel)
        connect(m_options.recordingsModel, &Recordings::Model::recordingsBeingRecordedChanged, m_list->viewport(),
                qOverload<>(&QWidget::update));
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &RecordingListView::onScrolled);
    connect(m_state, &RecordingListState::contentChanged, this, &RecordingListView::rebuildContent);
    // Rebuilt rows may put another recording under the pointer.
    connect(m_state, &RecordingListState::contentChanged, this, &RecordingListView::syncRowLooks);
    connect(m_state, &RecordingListState::collapsingIDsChanged, this, &RecordingListView::animateCollapse);
    // The modes draw the same merge sources on their own, so they get the set in addition to the
    // list's animation.
    connect(m_state, &RecordingListState::collapsingIDsChanged, this,
            [this] { m_modes->setCollapsingIDs(m_state->collapsingIDs()); });
    connect(m_state, &RecordingListState::scrollToTopRequested, this, [this] { scrollListToTop(kScrollToTopDuration); });
    // The shared view model is looked up only if it exists already, so building this view does not
    // bring it into being.
    if (GlobalViewModel::hasShared()) {
        GlobalViewModel *global = &GlobalViewModel::shared();
        // The signal comes for the start and for the end of a recording; only the start sends the
        // list to its top.
        connect(global, &GlobalViewModel::isRecordingInProgressChanged, this, [this, global] {
            if (global->isRecordingInProgress())
                onRecordingStarted();
        });
        // A list shown while a recording runs starts at its top, as one that saw the start does.
        followRunningRecording();
    }
    // Selecting changes no row, so the viewport is merely repainted and the model left alone. The
    // tiles and the timeline take their selection along with their content and are updated only
    // while they show; when the mode changes, rebuildContent hands them the current selection.
    connect(m_state, &RecordingListState::selectionChanged, this, [this] {
        syncHeader();
        syncSelectionBar();
        m_list->viewport()->update();
        if (m_modes->showsMode())
            m_modes->setContent(m_state->visibleGroups(), m_state->isSelectionMode(), m_state->selectedIDs());
    });
    // The rows are not touched here: the state sends contentChanged right after this signal, and
    // that rebuilds them.
    connect(m_state, &RecordingListState::folderIdChanged, this, [this] {
        syncHeader();
        syncChips();
    });
    if (m_options.router) {
        connect(m_options.router, &Router::selectedRecordingIdChanged, this, &RecordingListView::syncRowLooks);
    }
    // The folder's name may arrive after the folder was opened; until it is known syncHeader shows
    // the plain toolbar, and this call swaps in the folder header.
    if (m_options.folders)
        connect(m_options.folders, &FoldersViewModel::foldersChanged, this, &RecordingListView::syncHeader);
    if (m_options.bulk)
        connect(m_options.bulk, &BulkOperationController::isInProgressChanged, this, &RecordingListView::syncSelectionBar);
    if (m_options.viewModel) {
        // The refresh arrow, the select button and the loading dots depend on this flag.
        connect(m_options.viewModel, &Recordings::ViewModel::isLoadingChanged, this, [this] {
            syncHeader();
            syncEmptyState(m_state->visibleGroups().isEmpty());
        });
        connect(m_options.viewModel, &Recordings::ViewModel::loadingRecordingsErrorChanged, this,
                &RecordingListView::rebuildContent);
        // A preview that changes in place keeps its row, so drawing the visible rows again is
        // enough.
        if (auto *previews = m_options.viewModel->previews())
            connect(previews, &QAbstractItemModel::dataChanged, m_list->viewport(), qOverload<>(&QWidget::update));
    }
    // The first fill. The view is not visible yet, so no row arrives, leaves or folds with a
    // motion. The other sync calls follow because no signal has fired yet to bring about their
    // first state.
    rebuildContent();
    syncHeader();
    syncChips();
    syncSelectionBar();
    // The header's buttons and the filter chips carry the theme's colours in their style sheets.
    onThemeChange(this, [this] {
        // Called with the message now shown, so that a failure stays a failure; the icon is a
        // pixmap that carries its colour and has to be drawn again.
        showEmptyMessage(m_emptyShowsFailure);
        syncHeader();
        syncChips();
        syncSelectionBar();
        m_list->viewport()->update();
    });
}

RecordingListView::~RecordingListView()
{
    // A work id of 0 means that nothing is scheduled; the callbacks of one-time work reset their
    // id to 0 when they run. What is still waiting is cancelled here.
    if (m_bannerWork)
        Scheduler::shared().cancel(m_bannerWork);
    if (m_scrollEndWork)
        Scheduler::shared().cancel(m_scrollEndWork);
    if (m_idleLoadWork)
        Scheduler::shared().cancel(m_idleLoadWork);
    for (const Scheduler::WorkId work : std::as_const(m_restoreWork))
        Scheduler::shared().cancel(work);
}

// Builds all three bars into one slot: the toolbar, the folder header and the selection bar. They
// are never meant to be seen together; syncHeader picks one and swapBars shows it. The buttons get
// their enabled state and colours in syncHeader and syncSelectionBar, so both must run after this.
void RecordingListView::buildHeader(QWidget *parent, QVBoxLayout *layout)
{
    m_headerSlot = new QWidget(parent);
    auto *slot = new QVBoxLayout(m_headerSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);

    m_toolbar = new QWidget(m_headerSlot);
    m_toolbar->setObjectName(QStringLiteral("recordingListToolbar"));
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(16, 16, 16, 4);
    auto *title = new QLabel(text(QStringLiteral("app.sidebar.tab.notes.short")), m_toolbar);
    title->setTextFormat(Qt::PlainText);
    title->setFont(appFont(18, QFont::Medium));
    row->addWidget(title);
    auto *select = new TapSymbolButton(QStringLiteral("checklist"), 12, m_toolbar);
    m_selectButton = select;
    m_selectButton->setObjectName(QStringLiteral("selectButton"));
    m_selectButton->setToolTip(text(QStringLiteral("recording.bulk.select")));
    // A screen reader reads what the symbol stands for, not the glyph.
    m_selectButton->setAccessibleName(m_selectButton->toolTip());
    connect(m_selectButton, &QToolButton::clicked, this, [this, select] {
        // The counter is raised first, as the button tells a new tap by a number it has not seen.
        // It lives in the view, apart from the button that plays the bounce.
        select->showTap(++m_selectTapTick);
        m_state->enterSelectionMode();
    });
    m_refreshButton = new RefreshArrowButton(m_toolbar);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setToolTip(text(QStringLiteral("Refresh")));
    m_refreshButton->setAccessibleName(m_refreshButton->toolTip());
    connect(m_refreshButton, &QToolButton::clicked, this, [this] {
        // The presenter is copied into the callback, so a load that ends after this view has gone
        // can still show its toast. The toast appears for a load that succeeded; the state does
        // not call back otherwise.
        std::shared_ptr<Recordings::ToastPresenter> toasts = m_options.toasts;
        m_state->refresh([toasts] {
            if (toasts)
                toasts->showToast(Recordings::ToastStyle::success, text(QStringLiteral("recordings.refreshed")),
                                  std::nullopt);
        });
    });
    auto *import = new TapSymbolButton(QStringLiteral("plus"), 14, m_toolbar);
    m_importButton = import;
    m_importButton->setObjectName(QStringLiteral("importButton"));
    m_importButton->setAccessibleName(text(QStringLiteral("import.button.title")));
    connect(m_importButton, &QToolButton::clicked, this, [this, import] {
        import->showTap(++m_importTapTick);
        // Opening the sheet is optional, while the event is sent with each tap.
        if (m_options.openImport)
            m_options.openImport();
        AnalyticsTracker::trackEvent(AnalyticsEvent(
                QStringLiteral("app_recording"),
                analytics::withMicrophoneName({{QStringLiteral("meta.info"), QStringLiteral("Open Import Sheet")},
                                               {QStringLiteral("meta.introduced_in"), QStringLiteral("3.0.0")},
                                               {QStringLiteral("feature"), QStringLiteral("audio_import")},
                                               {QStringLiteral("screen"), QStringLiteral("main")},
                                               {QStringLiteral("placement"), QStringLiteral("main")},
                                               {QStringLiteral("action"), QStringLiteral("open")}})));
    });
    // The view-mode button follows the title; the other buttons sit at the far end.
    row->addWidget(m_modes->makeCycleButton(m_toolbar, [](NotesViewMode mode) {
        AnalyticsTracker::trackEvent(AnalyticsEvent(
                QStringLiteral("app_navigation"),
                QVariantMap{{QStringLiteral("meta.info"), QStringLiteral("Switch View Mode")},
                            {QStringLiteral("meta.introduced_in"), QStringLiteral("3.5.0")},
                            {QStringLiteral("screen"), QStringLiteral("recordings")},
                            {QStringLiteral("placement"), QStringLiteral("recordings")},
                            {QStringLiteral("action"), QStringLiteral("select")},
                            {QStringLiteral("metadata"), QString(QStringLiteral("notes.") + rawValue(mode))}}));
    }));
    row->addStretch(1);
    row->addWidget(m_selectButton);
    row->addWidget(m_refreshButton);
    row->addWidget(m_importButton);
    slot->addWidget(m_toolbar);

    m_folderHeader = new QWidget(m_headerSlot);
    m_folderHeader->setObjectName(QStringLiteral("folderHeader"));
    auto *folderRow = new QHBoxLayout(m_folderHeader);
    folderRow->setContentsMargins(8, 12, 8, 0);
    // Going back asks the router alone. This view's folder changes when setFolderId is called, and
    // the header follows from the state's signal.
    m_backButton = new BackNavigationButton(QString(), [this] {
        if (m_options.router)
            m_options.router->closeFolder();
    }, m_folderHeader);
    folderRow->addWidget(m_backButton);
    folderRow->addStretch(1);
    slot->addWidget(m_folderHeader);

    m_selectionBar = new QWidget(m_headerSlot);
    m_selectionBar->setObjectName(QStringLiteral("selectionBar"));
    auto *bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(16, 16, 16, 4);
    bar->setSpacing(6);
    m_selectionCount = new TokenLabel(QString(), ColorToken::text, appFont(18, QFont::Medium), m_selectionBar);
    m_selectionCount->setObjectName(QStringLiteral("selectionCount"));
    setAppFont(m_selectionCount, 18, QFont::Medium);
    bar->addWidget(m_selectionCount);
    bar->addStretch(1);
    // Icon buttons with tooltips: the list column is narrow, and five words would not fit beside the
    // count.
    m_selectAllButton = new recording_list_view::BulkIconButton(QStringLiteral("checkmark.circle"), m_selectionBar);
    m_selectAllButton->setObjectName(QStringLiteral("bulkSelectAllButton"));
    m_moveButton = new recording_list_view::BulkIconButton(QStringLiteral("folder"), m_selectionBar);
    m_deleteButton = new recording_list_view::BulkIconButton(QStringLiteral("trash"), m_selectionBar);
    m_deleteButton->setObjectName(QStringLiteral("bulkDeleteButton"));
    m_doneButton = new recording_list_view::BulkIconButton(QStringLiteral("xmark"), m_selectionBar);
    m_mergeButton = new recording_list_view::BulkIconButton(QStringLiteral("arrow.triangle.merge"), m_selectionBar);
    m_mergeButton->setObjectName(QStringLiteral("mergeButton"));
    // This list sets the order on screen, which differs from the order of creation: select all,
    // move, merge, delete, done. Each of the five is created as a BulkIconButton although the
    // members are plain push buttons; syncSelectionBar casts them back and relies on that.
    for (QPushButton *button : {m_selectAllButton, m_moveButton, m_mergeButton, m_deleteButton, m_doneButton})
        bar->addWidget(button);
    // These two buttons act on the state directly; the three between them open a question or a
    // sheet first, since they change recordings.
    connect(m_selectAllButton, &QPushButton::clicked, m_state, &RecordingListState::toggleSelectAll);
    connect(m_deleteButton, &QPushButton::clicked, this, &RecordingListView::confirmBulkDelete);
    connect(m_moveButton, &QPushButton::clicked, this, &RecordingListView::showMoveSheet);
    connect(m_mergeButton, &QPushButton::clicked, this, &RecordingListView::showMergeDialog);
    connect(m_doneButton, &QPushButton::clicked, m_state, &RecordingListState::exitSelectionMode);
    slot->addWidget(m_selectionBar);

    layout->addWidget(m_headerSlot);
}

// One chip is made for each filter, in the order of allListFilters. chip finds them again by the
// number of the enum value, so that list must name every filter in enum order; a gap or another
// order would make chip return the wrong button.
void RecordingListView::buildChips(QWidget *parent, QVBoxLayout *layout)
{
    m_chipsRow = new QWidget(parent);
    m_chipsRow->setObjectName(QStringLiteral("filterChips"));
    auto *row = new QHBoxLayout(m_chipsRow);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(6);
    for (ListFilter filter : allListFilters) {
        auto *chip = new QPushButton(title(filter), m_chipsRow);
        chip->setObjectName(QStringLiteral("chip-") + rawValue(filter));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, filter] {
            m_state->selectFilter(filter);
            AnalyticsTracker::trackEvent(AnalyticsEvent(
                    QStringLiteral("app_navigation"),
                    QVariantMap{{QStringLiteral("meta.info"), QStringLiteral("Filter Recordings")},
                     {QStringLiteral("meta.introduced_in"), QStringLiteral("3.1.0")},
                     {QStringLiteral("screen"), QStringLiteral("recordings")},
                     {QStringLiteral("placement"), QStringLiteral("recordings")},
                     {QStringLiteral("tab"), QStringLiteral("recordings")},
                     {QStringLiteral("action"), QStringLiteral("select")},
                     {QStringLiteral("metadata"), QString(QStringLiteral("filter_") + rawValue(filter))}}));
        });
        row->addWidget(chip);
        m_chips.push_back(chip);
    }
    row->addStretch(1);
    // The timeline's day digest: shown or hidden from here while the notes show the timeline.
    m_digestToggle = new QToolButton(m_chipsRow);
    m_digestToggle->setObjectName(QStringLiteral("digestToggle"));
    m_digestToggle->setText(QStringLiteral("◨"));
    m_digestToggle->setCheckable(true);
    m_digestToggle->setFixedSize(26, 24);
    m_digestToggle->setCursor(Qt::PointingHandCursor);
    m_digestToggle->setToolTip(text(QStringLiteral("notes.digest.toggle")));
    m_digestToggle->setAccessibleName(text(QStringLiteral("notes.digest.toggle")));
    connect(m_digestToggle, &QToolButton::clicked, this, [this] {
        // The width comes from the active window, or from the main window when none of the
        // application's windows is active. With neither it stays empty, and the state then leaves
        // the sidebar as it is.
        const bool timeline = m_options.router && m_options.router->effectiveViewMode() == NotesViewMode::timeline;
        std::optional<double> width;
        QWidget *window = QApplication::activeWindow();
        if (!window)
            window = ApplicationManager::shared().findMainWindow();
        if (window)
            width = window->frameGeometry().width();
        m_state->toggleDigest(timeline, width);
    });
    row->addWidget(m_digestToggle);
    // The click has flipped the button's own check mark already; syncChips sets it from the stored
    // preference, which is what counts, and the modes show or hide the digest from the same
    // signal.
    connect(m_state, &RecordingListState::isDigestVisibleChanged, this, &RecordingListView::syncChips);
    connect(m_state, &RecordingListState::isDigestVisibleChanged, m_modes, &Tiles::NotesBrowserModeHost::syncDigest);
    if (m_options.router)
        connect(m_options.router, &Router::viewModeChanged, this, &RecordingListView::syncChips);
    connect(m_state, &RecordingListState::selectedFilterChanged, this, &RecordingListView::syncChips);
    layout->addWidget(m_chipsRow);
}

QPushButton *RecordingListView::chip(ListFilter filter) const
{
    return m_chips.at(size_t(filter));
}

// Chooses the bar, keeps the refresh and select buttons right and starts the change between star
// and checkbox. It runs often, after each rebuild among other times, so the animated parts start
// only when their own remembered value differs.
void RecordingListView::syncHeader()
{
    const bool selecting = m_state->isSelectionMode();
    std::optional<Authorized::Folder> folder;
    if (m_state->folderId() && m_options.folders) {
        // A folder that is not in the loaded list leaves this empty, and the toolbar is shown in
        // place of a header without a name.
        for (const Authorized::Folder &candidate : m_options.folders->folders()) {
            if (candidate.id == *m_state->folderId()) {
                folder = candidate;
                break;
            }
        }
    }
    if (selecting != m_checkboxesShown) {
        // The cards' checkboxes grow in from nothing as they fade in, and shrink away fading, while
        // the stars fade the other way; on the selection's clock.
        m_checkboxesShown = selecting;
        // Starts from where the checkboxes stand: leaving selection mode at a presence of 0.6
        // takes them from 0.6 to 0, through 0.3 at the halfway value, and not from 1. A view that
        // is not visible gets a duration of 0.
        const double from = m_checkboxPresence;
        const double to = selecting ? 1.0 : 0.0;
        QPointer<RecordingListView> self(this);
        Motion::animate(this, "rowCheckboxes", isVisible() ? kSelectionDuration : 0, QEasingCurve::InOutQuad,
                        [self, from, to](double v) {
                            if (!self)
                                return;
                            self->m_checkboxPresence = from + (to - from) * v;
                            self->m_list->viewport()->update();
                        });
    }
    // Selection mode wins over the folder, so selecting inside a folder shows the selection bar,
    // and ending it brings the folder header back. m_shownBar is null before the first call, so
    // the first bar always counts as a change.
    QWidget *bar = selecting ? m_selectionBar : folder ? m_folderHeader : m_toolbar;
    if (bar != m_shownBar) {
        QWidget *from = m_shownBar;
        m_shownBar = bar;
        swapBars(from, bar);
    }
    if (folder)
        m_backButton->setTitle(folder->name);
    // With no row to pick there is nothing to select, so the way into selection mode is closed.
    m_selectButton->setEnabled(!m_state->visibleIDs().isEmpty());
    const bool loading = m_options.viewModel && m_options.viewModel->isLoading();
    // The button is disabled for the time of a load, also one it did not start itself, and the
    // turning arrow shows the load.
    m_refreshButton->setEnabled(!loading);
    m_refreshButton->setSpinning(loading);
    const QString muted = colorName(ColorToken::textMuted);
    for (QToolButton *button : std::initializer_list<QToolButton *>{m_selectButton, m_refreshButton, m_importButton})
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(muted));
}

void RecordingListView::swapBars(QWidget *from, QWidget *to)
{
    // The selection bar comes down from above and goes back down; the toolbar and the folder
    // header rise from below and leave upwards. The two cross over the same place, drawn as
    // pictures by a layer over the header while the new bar lays out beneath it.
    const auto enterOffset = [this](QWidget *bar) { return bar == m_selectionBar ? -kBarSlide : kBarSlide; };
    // A crossing still under way ends where it was going: its layer goes and its bar is drawn again,
    // before this one starts from the bar that is in place now.
    delete m_barSwapLayer.data();
    if (m_barSwapTarget)
        Motion::fade(m_barSwapTarget, 1, 0);
    m_barSwapTarget = nullptr;
    QPixmap leaving;
    QPoint leavingAt;
    // The first bar has nothing to replace, a hidden view has nobody to show it to, and reduced
    // motion asks for none; in these cases the bars just change places.
    const bool animated = from && isVisible() && !Motion::isReduced();
    if (animated) {
        // The picture and the place are taken while the old bar still stands in the layout; once
        // it is hidden its place belongs to the next bar.
        leaving = from->grab();
        leavingAt = from->pos();
    }
    for (QWidget *bar : {m_selectionBar, m_folderHeader, m_toolbar})
        bar->setVisible(bar == to);
    if (!animated)
        return;
    // Lays the slot out at once. Without this the new bar would have its old size and position
    // until the next event round, and the picture and place taken below would be wrong.
    m_headerSlot->layout()->activate();
    auto *layer = new recording_list_view::BarSwapLayer(m_headerSlot);
    // From the toolbar to the selection bar, the toolbar's picture ends kBarSlide above its place
    // while the selection bar starts kBarSlide above its own and comes down. On the way back the
    // selection bar ends the same distance below and the toolbar rises from below.
    layer->leaving = {leaving, leavingAt, from == m_selectionBar ? kBarSlide : -kBarSlide};
    layer->entering = {to->grab(), to->pos(), enterOffset(to)};
    // The rectangle takes in the leaving bar as well, so a taller old bar is not cut off when the
    // slot has become lower.
    layer->setGeometry(m_headerSlot->rect().united(QRect(leavingAt, leaving.deviceIndependentSize().toSize())));
    layer->show();
    layer->raise();
    // The real bar stays out of sight under its picture until the pictures have crossed.
    Motion::fade(to, 0, 0);
    m_barSwapLayer = layer;
    m_barSwapTarget = to;
    QPointer<QWidget> target(to);
    QPointer<recording_list_view::BarSwapLayer> guard(layer);
    // The last step removes the layer and brings the real bar back together; before that it
    // returns early. Both are held weakly, as either can be gone before the animation ends.
    Motion::animate(m_headerSlot, "barSwap", kSelectionDuration, QEasingCurve::InOutQuad, [guard, target](double v) {
        if (!guard)
            return;
        guard->progress = v;
        guard->update();
        if (v < 1)
            return;
        guard->deleteLater();
        if (target)
            Motion::fade(target, 1, 0);
    });
}

void RecordingListView::refreshBanner()
{
    // Offered only above the list of all recordings, never inside a folder.
    if (m_state->folderId() || !m_options.upcomingEvents) {
        m_banner->setEvent(std::nullopt, Clock::shared().now());
        return;
    }
    // The time is read once, so the event is chosen and described for the same moment.
    const QDateTime now = Clock::shared().now();
    m_banner->setEvent(upcomingEvent(m_options.upcomingEvents(), now), now);
}

void RecordingListView::syncChips()
{
    // Inside a folder the filter does not apply to the rows, so its chips are hidden. The banner
    // depends on the folder as well and is refreshed here, because a change of folder reaches this
    // method.
    m_chipsRow->setVisible(!m_state->folderId());
    refreshBanner();
    // The colours are turned into text at each call, as the style sheets below do not follow the
    // theme by themselves.
    const QString accent = colorName(ColorToken::accent);
    const QString accentBackground = colorName(ColorToken::accent, 0.12);
    const QString muted = colorName(ColorToken::textMuted);
    const QString surface = colorName(ColorToken::surfaceSecondary);
    const bool digest = m_state->isDigestVisible();
    // The digest belongs to the timeline, so its button shows in that mode alone; without a router
    // the mode is unknown and the button stays hidden.
    m_digestToggle->setVisible(m_options.router && m_options.router->effectiveViewMode() == NotesViewMode::timeline);
    m_digestToggle->setChecked(digest);
    m_digestToggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 6px;"
                                                 " font-size: 12px; font-weight: 500; }")
                                          .arg(digest ? accent : muted,
                                               digest ? colorName(ColorToken::accent, 0.14) : QStringLiteral("transparent")));
    for (ListFilter filter : allListFilters) {
        QPushButton *button = chip(filter);
        const bool selected = filter == m_state->selectedFilter();
        // Sets each chip from the state and so undoes what a click did to the check mark itself: a
        // click on the chosen chip would otherwise leave none checked.
        button->setChecked(selected);
        QFont font = button->font();
        font.setPixelSize(11);
        font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                             " padding: 4px 10px; }")
                                      .arg(selected ? accent : muted, selected ? accentBackground : surface));
    }
}

void RecordingListView::syncSelectionBar()
{
    // Counts the selected ids, also those the filter hides. The merge rules below work on the
    // selected previews that are loaded, which can be fewer.
    const int count = int(m_state->selectedIDs().size());
    m_selectionCount->setText(text(QStringLiteral("%lld selected"), {QString::number(count)}));
    // One run at a time: the bulk buttons wait while a run goes on.
    const bool idle = !(m_options.bulk && m_options.bulk->isInProgress());
    m_moveButton->setEnabled(idle && count > 0);
    m_deleteButton->setEnabled(idle && count > 0);
    // The same sources, oldest first, decide whether merging is possible and which hint the button
    // shows, so the hint fits the button's state.
    QList<MergeSource> sources;
    for (const Recordings::Preview *preview : m_state->selectedPreviewsByDate())
        sources.append(mergeSource(*preview));
    m_mergeButton->setVisible(FeatureFlags::isEnabled(ClientSettings::Setting::app_recording_merge));
    m_mergeButton->setEnabled(idle && mergeEligible(sources));
    using recording_list_view::BulkIconButton;
    const QStringList visible = m_state->visibleIDs();
    // The same test as in toggleSelectAll, so the symbol foretells what a press does: with a
    // hidden recording selected besides the visible ones the sets differ, the button offers to
    // select all, and a press drops the hidden one.
    const bool allSelected = !visible.isEmpty() && QSet<QString>(visible.begin(), visible.end()) == m_state->selectedIDs();
    m_selectAllButton->setEnabled(!visible.isEmpty());
    static_cast<BulkIconButton *>(m_selectAllButton)
            ->setSymbol(allSelected ? QStringLiteral("xmark.circle") : QStringLiteral("checkmark.circle"),
                        allSelected ? QStringLiteral("Deselect All") : text(QStringLiteral("recording.bulk.select_all")));
    static_cast<BulkIconButton *>(m_moveButton)->setSymbol(QStringLiteral("folder"), text(QStringLiteral("recording.bulk.move_to")));
    static_cast<BulkIconButton *>(m_mergeButton)->setSymbol(QStringLiteral("arrow.triangle.merge"), text(mergeHintKey(sources)));
    static_cast<BulkIconButton *>(m_deleteButton)->setSymbol(QStringLiteral("trash"), text(QStringLiteral("app.action.delete")));
    static_cast<BulkIconButton *>(m_deleteButton)->setTint(paletteColor(ColorToken::danger));
    static_cast<BulkIconButton *>(m_doneButton)->setSymbol(QStringLiteral("xmark"), text(QStringLiteral("app.action.cancel")));
}

// Gathers a card's look at paint time from the state, the router and the animation maps. The maps
// hold the cards that are in motion or in an eased look, so a card without an entry gets the
// resting value: not folded, fully present, neither hovered nor selected.
RecordingRowDelegate::RowFlags RecordingListView::flagsFor(const Recordings::Preview &preview) const
{
    RecordingRowDelegate::RowFlags flags;
    flags.selectionMode = m_state->isSelectionMode();
    flags.bulkSelected = flags.selectionMode && m_state->selectedIDs().contains(preview.id());
    flags.selected = m_options.router && m_options.router->selectedRecordingId() == preview.id();
    flags.collapse = m_collapse.value(preview.id(), 0.0);
    flags.presence = rowPresence(preview.id());
    flags.checkboxPresence = m_checkboxPresence;
    flags.hovered = hoveredRecordingId() == preview.id();
    flags.hoverLook = m_hoverLooks.value(preview.id(), 0.0);
    flags.selectedLook = m_selectedLooks.value(preview.id(), 0.0);
    return flags;
}

double RecordingListView::rowPresence(const QString &recordingId) const
{
    // A row that is not arriving counts as fully in, hence the default of 1.
    return m_arrivals.value(recordingId, 1.0);
}

// Eases rows into the list by filling m_arrivals, which rowPresence reads at each paint. All rows
// share one spring, and each has its own starting point.
void RecordingListView::bringIn(const QSet<QString> &arrived)
{
    // The rows still on their way carry on from where they are, together with the new ones.
    QHash<QString, double> from = m_arrivals;
    for (const QString &id : arrived)
        from.insert(id, 0.0);
    if (from.isEmpty())
        return;
    QPointer<RecordingListView> self(this);
    Motion::spring(this, "rowArrival", Motion::Spring{kRowSpringResponse, kRowSpringDamping}, [self, from](double v) {
        if (!self)
            return;
        for (auto it = from.cbegin(); it != from.cend(); ++it) {
            // The spring covers the rest of each row's way: a row that stood at 0.4 is at 0.7 when
            // the value is 0.5, a new one at 0.5. A row that has reached 1 leaves the map and
            // falls back to the default.
            const double presence = it.value() + (1 - it.value()) * v;
            if (presence >= 1)
                self->m_arrivals.remove(it.key());
            else
                self->m_arrivals.insert(it.key(), presence);
        }
        self->m_list->viewport()->update();
    });
}

// Must run before setContent, since it finds the rows through the old model and takes their
// pictures from what the viewport still shows. With reduced motion the rows simply vanish.
void RecordingListView::letRowsGo(const QSet<QString> &left)
{
    if (Motion::isReduced())
        return;
    // Pictures of the leaving rows in sight, taken before the list loses them; rows that folded
    // away (a merge's sources) have gone already.
    QWidget *viewport = m_list->viewport();
    // A layer from an earlier leave is a child of the viewport and would get into the new
    // pictures; it is hidden before any is taken.
    if (m_rowsLeaving)
        m_rowsLeaving->hide();
    QList<RowsLeavingLayer::Picture> pictures;
    for (const QString &id : left) {
        if (m_collapse.value(id, 0.0) > 0)
            continue;
        const int row = m_content->rowOfTarget(id);
        if (row < 0)
            continue;
        // Cut to the part in sight: a row half above the top edge is pictured by its lower half,
        // and a row entirely outside gives an empty rectangle and is skipped.
        const QRect at = m_list->visualRect(m_content->index(row, 0)) & viewport->rect();
        if (at.isEmpty())
            continue;
        pictures.append({viewport->grab(at), at});
    }
    if (pictures.isEmpty())
        return;
    // The pictures of an earlier leave still on their way end there.
    delete m_rowsLeaving.data();
    auto *layer = new RowsLeavingLayer(std::move(pictures), m_list->verticalScrollBar(), viewport);
    layer->show();
    layer->raise();
    m_rowsLeaving = layer;
    QPointer<RowsLeavingLayer> guard(layer);
    // The animation belongs to the layer. Its value runs from 0 to 1 and the presence the other
    // way, and the layer deletes itself at the end.
    Motion::spring(layer, "rowsLeaving", Motion::Spring{kRowSpringResponse, kRowSpringDamping}, [guard](double v) {
        if (!guard)
            return;
        guard->setPresence(1 - v);
        if (v >= 1)
            guard->deleteLater();
    });
}

// Turns the hovered row into a recording's id, or an empty string for none. The row number can be
// older than the entries, as a rebuild does not reset it, so it is checked against their count;
// headers and footer rows have no preview.
QString RecordingListView::hoveredRecordingId() const
{
    const std::optional<int> row = m_list->hoveredRow();
    const auto &entries = m_content->entries();
    // No hover while the list moves: the row under a still pointer changes with every step.
    if (!row || *row >= entries.size() || !entries.at(*row).preview || m_state->isScrolling()
        || m_state->secondsSinceLastScroll() < kHoverAfterScroll)
        return {};
    return entries.at(*row).preview->id();
}

// Eases the hovered and the selected look towards the present targets. The two use different keys,
// so they run side by side and neither cuts the other short.
void RecordingListView::syncRowLooks()
{
    easeLooks(m_hoverLooks, m_hoverShown, hoveredRecordingId(), "rowHoverLook");
    const QString selected = m_options.router ? m_options.router->selectedRecordingId().value_or(QString()) : QString();
    easeLooks(m_selectedLooks, m_selectedShown, selected, "rowSelectedLook");
}

// Moves one look from card to card. The last target is remembered in shown, and a call with the
// same target returns early, so repeated calls during a scroll do not restart the easing. An empty
// target eases all cards out. The map must be a member of this view, because the animation keeps
// its address.
void RecordingListView::easeLooks(QHash<QString, double> &looks, QString &shown, const QString &target, const char *key)
{
    if (shown == target)
        return;
    shown = target;
    // Every card still on its way eases from where it stands: the target one in, the others out.
    QHash<QString, double> from = looks;
    if (!target.isEmpty() && !from.contains(target))
        from.insert(target, 0.0);
    QPointer<RecordingListView> self(this);
    // The address is used only after self has been found alive, and the map lives exactly as long
    // as the view.
    QHash<QString, double> *store = &looks;
    Motion::animate(this, key, kRowLookDuration, QEasingCurve::InOutQuad, [self, store, from, target](double v) {
        if (!self)
            return;
        for (auto it = from.cbegin(); it != from.cend(); ++it) {
            const double to = it.key() == target ? 1.0 : 0.0;
            // A card at 0.3 that is no longer the target stands at 0.15 when the value is 0.5,
            // while a new target starting from 0 stands at 0.5. Cards that reach 0 leave the map;
            // the target stays in it at 1 for as long as it is the target.
            const double look = it.value() + (to - it.value()) * v;
            if (look <= 0)
                store->remove(it.key());
            else
                store->insert(it.key(), look);
        }
        self->m_list->viewport()->update();
    });
}

// The folding values go into m_collapse, which flagsFor reads, and each step asks for a repaint.
// letRowsGo reads the same map to leave out rows that have folded.
void RecordingListView::animateCollapse()
{
    // Rows entering the collapsing set fold away; rows leaving it come back the same way, from
    // wherever they are.
    QPointer<RecordingListView> self(this);
    CrtShutdownEffect::animateCollapse(this, m_collapse, m_state->collapsingIDs(), [self] {
        if (self)
            self->m_list->viewport()->update();
    });
}

// Brings rows, empty state, modes, footer and header in line with the state. The rows are replaced
// only when they differ; the rest runs each time. Within a replacement the order matters: the
// anchor and the pictures of leaving rows come from the old rows, then the model changes, then the
// list goes back to the anchor.
void RecordingListView::rebuildContent()
{
    // The recording at the top is remembered only if the user has scrolled; a list not yet touched
    // stays at its place and shows new recordings at its top.
    const std::optional<QString> anchor = m_userScrolled ? firstVisibleRecordingId() : std::nullopt;
    const Recordings::PreviewGroups groups = m_state->visibleGroups();
    bool showsTrigger = false;
    qint64 growth = 0;
    bool loadingBottom = false;
    if (Recordings::ViewModel *vm = m_options.viewModel) {
        const Recordings::PaginationState &paging = m_state->folderId() ? vm->folderPagination() : vm->mainPagination();
        growth = paging.windowGrowth;
        loadingBottom = paging.isLoadingBottom;
        // Without any row there is no trigger to show; scheduleIdleLoadMore covers the case of a
        // filter that hides everything.
        showsTrigger = m_state->canLoadMore() && !groups.isEmpty();
    }
    // A change of the paging state alone (a load starting, the window moving) leaves the rows as
    // they are: over every loaded recording a rebuild is what costs, and the place is kept as is.
    const bool sameRows = m_shownRows && m_shownRows->groups.isSharedWith(groups) && m_shownRows->trigger == showsTrigger
                          && m_shownRows->growth == growth && m_shownRows->loading == loadingBottom;
    if (!sameRows) {
        // Rows new to a list that changed come in; a list shown afresh (another folder, the first
        // page) is there at once, and rows that leave go at once.
        QSet<QString> before;
        if (m_shownRows && isVisible())
            for (const auto &group : m_shownRows->groups)
                for (const auto &preview : group.second)
                    if (preview)
                        before.insert(preview->id());
        QSet<QString> arrived;
        // Tells a changed list from another one. From A, B to C, A, B something was kept and C
        // comes in with a motion; from A, B to X, Y nothing was kept and the new rows stand there
        // at once. A view that is not visible leaves before empty, so nothing counts as kept.
        bool kept = false;
        for (const auto &group : groups)
            for (const auto &preview : group.second)
                if (preview) {
                    if (before.contains(preview->id()))
                        kept = true;
                    else
                        arrived.insert(preview->id());
                }
        // Arrivals in neither set are dropped from the map, so it does not collect recordings that
        // went long ago.
        for (auto it = m_arrivals.begin(); it != m_arrivals.end();)
            it = before.contains(it.key()) || arrived.contains(it.key()) ? std::next(it) : m_arrivals.erase(it);
        if (kept && !arrived.isEmpty())
            bringIn(arrived);
        // The leaving rows are those shown before less those shown now. This comes ahead of
        // setContent because their pictures can be taken only while the model still has them.
        if (kept) {
            QSet<QString> left = before;
            for (const auto &group : groups)
                for (const auto &preview : group.second)
                    if (preview)
                        left.remove(preview->id());
            if (!left.isEmpty())
                letRowsGo(left);
        }
        // Replacing the rows moves the scroll bar. With the flag set, onScrolled does not take
        // that for the user's scrolling and does not overwrite the saved place.
        m_programmaticScroll = true;
        m_content->setContent(groups, showsTrigger, growth, loadingBottom);
        if (anchor)
            scrollToTarget(*anchor);
        m_programmaticScroll = false;
        m_shownRows = ShownRows{groups, showsTrigger, growth, loadingBottom};
    }

    syncEmptyState(groups.isEmpty());
    // Handed over even when the rows are the same, since the mode or the selection may have
    // changed.
    m_modes->setContent(groups, m_state->isSelectionMode(), m_state->selectedIDs());
    // The tiles and the timeline get the same footer, rebuilt only when what it shows changes.
    const std::tuple<bool, qint64, bool> footer{showsTrigger, growth, loadingBottom};
    // A new footer loses its place on screen and would be seen as a new trigger, so it is made
    // again only for other values. The function given to the modes makes the footer, and each one
    // made reports to this view's event filter.
    if (m_shownFooter != footer) {
        m_shownFooter = footer;
        m_modes->setFooter([this, showsTrigger, growth, loadingBottom]() -> QWidget * {
            auto *made = new PaginationFooter(showsTrigger, growth, loadingBottom);
            made->installEventFilter(this);
            return made;
        });
    }
    // Whether the select button is enabled depends on the rows just shown.
    syncHeader();
    autoSelectFirstRecordingIfNeeded();
    // The trigger's place is known once the list has laid its rows out.
    QMetaObject::invokeMethod(this, [this] { afterLayout(); }, Qt::QueuedConnection);
    scheduleIdleLoadMore();
}

// Decides which one of the rows, the modes and the message is visible. While loading with no rows
// the dots stand in for the message; a failed first page or a list nothing can come into shows the
// text. If there are no rows but more can come, and nothing failed or loads, the list itself stays
// visible and empty.
void RecordingListView::syncEmptyState(bool nothingShown)
{
    // With nothing to show while recordings load, the loading dots stand in the list's middle.
    const bool loading = nothingShown && m_options.viewModel && m_options.viewModel->isLoading();
    // A first page that failed leaves nothing to show and more to load: say so, or the list
    // would stay blank.
    const bool failedToLoad = !loading && !m_state->folderId() && m_options.viewModel
            && m_options.viewModel->loadingRecordingsError() && nothingShown;
    const bool empty = loading || m_state->showsEmptyState() || failedToLoad;
    showEmptyMessage(failedToLoad);
    // The dots take the colour of the look in effect when the load starts.
    if (loading && !m_emptyLoading) {
        m_emptyLoading = new LoadingView({}, std::nullopt, paletteColor(ColorToken::text, 0.75));
        m_emptyLoading->setObjectName(QStringLiteral("recordingListLoading"));
        m_emptyLoading->setFixedSize(32, 32);
        m_emptyArea->insertWidget(0, m_emptyLoading, 0, Qt::AlignHCenter);
    } else if (!loading && m_emptyLoading) {
        // The pointer is weak and becomes null with the deletion, so the next load makes new dots
        // in the colour of that time.
        delete m_emptyLoading.data();
    }
    m_emptyMessage->setVisible(!loading);
    m_emptyHolder->setVisible(empty);
    // The three conditions exclude one another: the message when empty, otherwise the modes or the
    // list, according to showsMode.
    m_list->setVisible(!empty && !m_modes->showsMode());
    m_modes->setVisible(!empty && m_modes->showsMode());
}

void RecordingListView::showEmptyMessage(bool failedToLoad)
{
    // A first page that failed says only that; otherwise the message follows the filter, in a
    // folder too.
    m_emptyShowsFailure = failedToLoad;
    const bool unfiltered = m_state->selectedFilter() == ListFilter::all;
    const QString symbol = failedToLoad ? QString()
            : unfiltered                ? QStringLiteral("mic.slash")
                                        : QStringLiteral("line.3.horizontal.decrease.circle");
    // The name is kept as a property because the label itself holds only a pixmap, from which it
    // could not be read back.
    m_emptyIcon->setProperty("symbol", symbol);
    m_emptyIcon->setVisible(!symbol.isEmpty());
    if (!symbol.isEmpty()) {
        // Drawn at the screen's real resolution: at a ratio of 2 the image is 64 pixels wide and,
        // with the ratio set on it, still takes 32 points. Without that setting it would come out
        // twice as large.
        const qreal scale = devicePixelRatioF();
        QPixmap pixmap = QPixmap::fromImage(
                Symbols::image(symbol, qRound(32 * scale), paletteColor(ColorToken::textTertiary)));
        pixmap.setDevicePixelRatio(scale);
        m_emptyIcon->setPixmap(pixmap);
    }
    m_emptyState->setText(failedToLoad         ? text(QStringLiteral("recordings.load_failed"))
                                  : unfiltered ? text(QStringLiteral("recordings.empty.title"))
                                               : text(QStringLiteral("recordings.empty.filtered.title")));
    m_emptySubtitle->setText(failedToLoad         ? QString()
                                     : unfiltered ? text(QStringLiteral("recordings.empty.subtitle"))
                                                  : text(QStringLiteral("recordings.empty.filtered.subtitle")));
    m_emptySubtitle->setVisible(!failedToLoad);
}

void RecordingListView::openRecording(const QString &id)
{
    // Tiles and timeline have no detail beside them: the recording opens over the whole content.
    if (m_options.router) {
        // The recording is selected before the full screen opens, so the router knows which one to
        // show.
        m_options.router->selectRecording(id, false);
        m_options.router->openFullScreen();
    }
    trackListRecordingAction("Select Recording", Version(3, 4, 0), id);
}

void RecordingListView::autoSelectFirstRecordingIfNeeded()
{
    // Once per visit, and never over a recording the user already has open.
    if (m_hasAutoSelected || !m_options.router || m_options.router->selectedRecordingId())
        return;
    const QStringList ids = m_state->visibleIDs();
    if (ids.isEmpty())
        return;
    // Set only when a recording is really chosen: a visit that begins with an empty list gets its
    // selection with the first rebuild that brings rows.
    m_hasAutoSelected = true;
    m_options.router->selectRecording(ids.first(), false);
}

// Runs from the event queue after a rebuild, a resize or a show, when the rows have their places;
// the trigger's rectangle would be out of date any earlier.
void RecordingListView::afterLayout()
{
    checkTrigger();
}

// Keeps paging while the filter shows nothing, with one load now and another look after the
// cooldown. It ends by itself when a row appears or nothing more can come, because
// wantsIdleLoadMore then says no.
void RecordingListView::scheduleIdleLoadMore()
{
    // A filter that hides every loaded recording leaves no trigger to scroll to: page on by itself
    // while older recordings remain, once per window step (the view model's cooldown applies).
    if (!m_state->wantsIdleLoadMore() || m_idleLoadWork)
        return;
    QPointer<RecordingListView> self(this);
    // The work is scheduled before the load below starts. A load that changes the content leads
    // through rebuildContent back into this method, and the id already set makes that inner call
    // return.
    m_idleLoadWork = Scheduler::shared().schedule(Recordings::ViewModel::windowShiftCooldown, [self] {
        if (!self)
            return;
        self->m_idleLoadWork = 0;
        if (!self->m_state->wantsIdleLoadMore())
            return;
        self->m_state->triggerAppeared(self->windowGrowth());
        self->scheduleIdleLoadMore();
    }, this);
    // During a scroll the load is left to the scheduled work, whose request the state then holds
    // back until the list rests.
    if (!m_state->isScrolling())
        m_state->triggerAppeared(windowGrowth());
}

qint64 RecordingListView::windowGrowth() const
{
    Recordings::ViewModel *vm = m_options.viewModel;
    if (!vm)
        return 0;
    // Taken from the folder's paging or the main list's, whichever the list shows, as in
    // rebuildContent.
    return (m_state->folderId() ? vm->folderPagination() : vm->mainPagination()).windowGrowth;
}

// Finds out whether a paging trigger has newly come into view, in the list or in the shown mode,
// and reports it once. m_triggerOnScreen holds the one seen last: the same trigger staying in
// sight is not reported again, one that left and came back is, and so is a trigger rebuilt with
// another growth.
void RecordingListView::checkTrigger()
{
    const auto &entries = m_content->entries();
    QString onScreen;
    // The trigger and the loading dots stand at the end, so the last two entries are enough; this
    // runs with each scroll step and must not walk the whole list.
    for (int row = int(entries.size()) - 1; row >= 0 && row >= int(entries.size()) - 2; --row) {
        if (entries.at(row).kind != RecordingListContent::Kind::trigger)
            continue;
        const QRect rect = m_list->visualRect(m_content->index(row));
        // The trigger counts as seen when its top is no lower than the bottom edge of the
        // viewport; there is no upper limit, so one that a quick scroll carried past still counts.
        if (m_list->isVisible() && rect.isValid() && rect.top() <= m_list->viewport()->height())
            onScreen = entries.at(row).targetId;
    }
    if (onScreen.isEmpty())
        onScreen = modeTriggerOnScreen();
    const bool appeared = !onScreen.isEmpty() && onScreen != m_triggerOnScreen;
    // Stored before the state is told, since a load can rebuild the content and bring another
    // check, which must find this trigger already known.
    m_triggerOnScreen = onScreen;
    // The trigger's identity carries the growth it was built at.
    if (appeared)
        m_state->triggerAppeared(onScreen.section(QLatin1Char('-'), -1).toLongLong());
}

// Gives the id of the trigger in the tiles or the timeline, or an empty string. In list mode or
// without a footer there is nothing to look at, so checkTrigger can ask in any mode.
QString RecordingListView::modeTriggerOnScreen() const
{
    Tiles::EngineScrollArea *area = m_modes->shownArea();
    auto *footer = area ? qobject_cast<PaginationFooter *>(area->footer()) : nullptr;
    if (!footer || footer->triggerId().isEmpty() || !footer->isVisible())
        return {};
    // The trigger is the footer's first line.
    const int top = footer->y();
    // Unlike in the list, a footer above the top edge does not count here; its top has to lie
    // between 0 and the viewport's height.
    return top >= 0 && top <= area->viewport()->height() ? footer->triggerId() : QString();
}

// Footers get this filter in rebuildContent. The event is only watched and goes on to the footer
// as usual.
bool RecordingListView::eventFilter(QObject *watched, QEvent *event)
{
    // A footer of the tiles or the timeline moved into place (a scroll, a new layout, shown): look
    // for its trigger once the change has settled.
    if (qobject_cast<PaginationFooter *>(watched)
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        QMetaObject::invokeMethod(this, [this] { checkTrigger(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

std::optional<QString> RecordingListView::firstVisibleRecordingId() const
{
    const auto &entries = m_content->entries();
    // Looks one pixel below the top edge, in the middle of the width, so a card partly scrolled
    // out still counts as the first. If the spot lies on a date header, the loop goes down to the
    // next card; with no row there it starts at the top of the list.
    const QModelIndex top = m_list->indexAt(QPoint(m_list->viewport()->width() / 2, 1));
    for (int row = top.isValid() ? top.row() : 0; row < entries.size(); ++row) {
        if (entries.at(row).kind == RecordingListContent::Kind::row && entries.at(row).preview)
            return entries.at(row).targetId;
    }
    return std::nullopt;
}

// Puts the target's row at the top edge and reports whether it was found; a recording that is not
// loaded leaves the list where it is.
bool RecordingListView::scrollToTarget(const QString &targetId)
{
    const int row = m_content->rowOfTarget(targetId);
    if (row < 0)
        return false;
    // The earlier value is put back instead of false: rebuildContent calls this with the flag
    // already set and still needs it set afterwards.
    const bool wasProgrammatic = m_programmaticScroll;
    m_programmaticScroll = true;
    m_list->scrollTo(m_content->index(row), QAbstractItemView::PositionAtTop);
    m_programmaticScroll = wasProgrammatic;
    return true;
}

// Goes back to the saved place, but not once the user has scrolled, because the later tries would
// then pull the list away from under the pointer.
void RecordingListView::restoreScrollPlaceIfNeeded()
{
    if (m_userScrolled || !m_options.viewModel)
        return;
    if (const std::optional<QString> target = m_options.viewModel->savedScrollTargetID())
        scrollToTarget(*target);
}

// The recording that starts comes first in the list: the paging windows go back to the newest
// recordings and the list to its top, forgetting the place it was to come back to.
void RecordingListView::onRecordingStarted()
{
    Recordings::ViewModel *viewModel = m_options.viewModel;
    if (!viewModel)
        return;
    // The window moves to the newest recordings first, so the top the list goes to is the one that
    // holds the new recording.
    viewModel->resetWindowToTop();
    // A saved place left behind would be restored by the next show and take the list down again.
    if (viewModel->savedScrollTargetID())
        viewModel->setSavedScrollTargetID(std::nullopt);
    QMetaObject::invokeMethod(this, [this] { scrollListToTop(kRecordingStartScrollDuration); }, Qt::QueuedConnection);
}

void RecordingListView::followRunningRecording()
{
    // Applies to the list mode alone. It serves both a view built during a recording and a switch
    // back from the tiles or the timeline.
    if (GlobalViewModel::hasShared() && GlobalViewModel::shared().isRecordingInProgress() && !m_modes->showsMode())
        onRecordingStarted();
}

// Moves the bar from its present value to 0: from 800 it stands at 600 when the eased value is
// 0.25. Each step goes through the scroll bar's signal, so the paging trigger is checked on the
// way.
void RecordingListView::scrollListToTop(double duration)
{
    QScrollBar *bar = m_list->verticalScrollBar();
    const int from = bar->value();
    QPointer<QScrollBar> guard(bar);
    Motion::animate(m_list, "scrollToTop", duration, QEasingCurve::OutQuad, [guard, from](double v) {
        if (guard)
            guard->setValue(qRound(from * (1 - v)));
    });
}

void RecordingListView::onScrolled()
{
    // Movements made by this view while the flag is set neither count as the user's nor change the
    // saved place. The trigger is checked for both kinds, as either can bring it into view.
    if (!m_programmaticScroll) {
        m_userScrolled = true;
        noteScrolling();
        if (m_options.viewModel)
            m_options.viewModel->setSavedScrollTargetID(firstVisibleRecordingId());
    }
    checkTrigger();
}

// Makes a start and an end out of single movements: each one cancels the planned end and plans a
// new one, so the end comes only after kScrollEndDelay without movement. That end also lets the
// state start a load it has held back. Rows, tiles and timeline all report here.
void RecordingListView::noteScrolling()
{
    m_state->setScrolling(true);
    // The state says scrolling by now, so the hovered look eases out.
    syncRowLooks();
    if (m_scrollEndWork)
        Scheduler::shared().cancel(m_scrollEndWork);
    QPointer<RecordingListView> self(this);
    m_scrollEndWork = Scheduler::shared().schedule(kScrollEndDelay, [self] {
        if (!self)
            return;
        self->m_scrollEndWork = 0;
        self->m_state->setScrolling(false);
        self->syncRowLooks();
        self->m_list->viewport()->update();
    }, this);
}

// In selection mode a click anywhere on the card, the star's place included, toggles the
// selection. Otherwise the star is tried first and the rest of the card opens the recording.
// Clicks on headers and footer rows are ignored.
void RecordingListView::onRowClicked(int row, QPoint position)
{
    const auto &entries = m_content->entries();
    if (row < 0 || row >= entries.size() || entries.at(row).kind != RecordingListContent::Kind::row)
        return;
    Recordings::Preview *preview = entries.at(row).preview;
    if (!preview)
        return;
    if (m_state->isSelectionMode()) {
        m_state->toggleSelection(preview->id());
        return;
    }
    const QRect rowRect = m_list->visualRect(m_content->index(row));
    // The star's area is widened by 4 pixels on each side to make it easier to hit; both
    // rectangles and the position are in viewport coordinates.
    if (RecordingRowDelegate::starRect(rowRect).adjusted(-4, -4, 4, 4).contains(position)) {
        // Starring shows at once; the model stores it.
        const bool starred = !preview->starred();
        preview->setStarred(starred);
        if (m_options.recordingsModel)
            m_options.recordingsModel->toggleStar(preview->id(), starred);
        m_list->viewport()->update(rowRect);
        return;
    }
    // The router shows the recording beside the list; the selected look follows from the router's
    // signal and is not set here.
    if (m_options.router)
        m_options.router->selectRecording(preview->id(), false);
    trackListRecordingAction("Select Recording", Version(3, 0, 0), preview->id());
}

// Builds the menu for a card, or gives null for any other row. The caller owns the result and has
// to see to its deletion, as the constructor's connection does.
QMenu *RecordingListView::contextMenuForRow(int row)
{
    const auto &entries = m_content->entries();
    if (row < 0 || row >= entries.size() || entries.at(row).kind != RecordingListContent::Kind::row)
        return nullptr;
    Recordings::Preview *preview = entries.at(row).preview;
    if (!preview)
        return nullptr;
    // The actions keep the id and not the preview for later use, since the list may be rebuilt
    // while the menu is open.
    const QString id = preview->id();
    RecordingRowContextMenu menu;
    menu.recordingsModel = m_options.recordingsModel;
    menu.folders = m_options.folders ? m_options.folders->folders() : QList<Authorized::Folder>();
    menu.preview = preview;
    menu.isSelectionMode = m_state->isSelectionMode();
    menu.onEnterSelectionMode = [this, id] {
        m_state->enterSelectionMode(id);
        trackListRecordingAction("Enter Bulk Select", Version(3, 1, 0), id);
    };
    menu.onEditTitle = [this, id] { editTitle(id); };
    menu.confirmDelete = [this] {
        return confirm(text(QStringLiteral("recording.bulk.delete_selected")),
                       text(QStringLiteral("recording.bulk.delete_selected.permanently"), {QStringLiteral("1")}));
    };
    menu.toasts = m_options.toasts.get();
    return menu.build(this);
}

void RecordingListView::editTitle(const QString &id)
{
    // Looked up again by id, because the recording may have gone since the menu opened; then
    // nothing is asked.
    Recordings::Preview *preview = m_options.viewModel && m_options.viewModel->previews()
                                           ? m_options.viewModel->previews()->item(id)
                                           : nullptr;
    if (!preview)
        return;
    const std::optional<QString> typed = m_options.askTitle ? m_options.askTitle(this, preview->title())
                                                            : Tiles::EditTitleSheet::ask(this, preview->title());
    // Saved exactly as typed, as the tiles and the timeline do; a cancel saves nothing.
    if (!typed || !m_options.recordingsModel)
        return;
    m_options.recordingsModel->updateTitle(id, *typed);
    AnalyticsTracker::trackEvent(AnalyticsEvent(
            QStringLiteral("app_recording"),
            analytics::withMicrophoneName({{QStringLiteral("meta.info"), QStringLiteral("Save Edited Title")},
                                           {QStringLiteral("meta.introduced_in"), QStringLiteral("3.0.0")},
                                           {QStringLiteral("feature"), QStringLiteral("recording_edit")},
                                           {QStringLiteral("screen"), QStringLiteral("recordings")},
                                           {QStringLiteral("placement"), QStringLiteral("recordings")},
                                           {QStringLiteral("action"), QStringLiteral("edit")},
                                           {QStringLiteral("recording_id"), id},
                                           {QStringLiteral("metadata"), QStringLiteral("title")}})));
}

// Only hands the folder to the state. Header, chips, banner and rows follow from the signals the
// state sends, and an unchanged folder sends none.
void RecordingListView::setFolderId(std::optional<QString> folderId)
{
    m_state->setFolderId(std::move(folderId));
}

// Returns true only for the delete button; cancelling or closing the box gives false. A confirm
// function in the options replaces the box altogether.
bool RecordingListView::confirm(const QString &title, const QString &message)
{
    if (m_options.confirm)
        return m_options.confirm(this, title, message);
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.addButton(text(QStringLiteral("app.action.cancel")), QMessageBox::RejectRole);
    QPushButton *remove = box.addButton(text(QStringLiteral("app.action.delete")), QMessageBox::DestructiveRole);
    ui::execWindowModal(box);
    return box.clickedButton() == remove;
}

// Returns a function that takes down whichever dialog the given member holds when it is called. It
// does nothing if the view or the dialog has gone, so a second call has no effect.
std::function<void()> RecordingListView::sheetCloser(QPointer<QDialog> RecordingListView::*sheet)
{
    // Sheets never close themselves: the list takes them down when they report.
    QPointer<RecordingListView> self(this);
    return [self, sheet] {
        if (self && self->*sheet) {
            (self->*sheet)->hide();
            (self->*sheet)->deleteLater();
            // Cleared so that the sheet can be opened again; the opening methods return early
            // while it is set. The dialog is deleted later, not here, because this runs inside the
            // dialog's own callback.
            self->*sheet = nullptr;
        }
    };
}

void RecordingListView::showMoveSheet()
{
    if (m_moveSheet || m_state->selectedIDs().isEmpty())
        return;
    QPointer<RecordingListView> self(this);
    // Names the member, not the dialog, so it can be made before the sheet that receives it
    // exists.
    auto close = sheetCloser(&RecordingListView::m_moveSheet);
    m_moveSheet = new MoveToFolderSheet({.folders = m_options.folders,
                                         .allowNoFolder = m_state->folderId().has_value(),
                                         .onPick =
                                                 [self, close](std::optional<QString> folderId) {
                                                     close();
                                                     if (self)
                                                         self->performBulkMove(folderId);
                                                 },
                                         .onCancel = close},
                                        this);
    m_moveSheet->setWindowModality(Qt::WindowModal);
    m_moveSheet->show();
}

// Merging takes three steps: the dialog gives the order of the sources, the model sends the
// request, and on success the state collapses the sources, scrolls to the top and the merged
// recording is selected. While a dialog is open a second one is not made.
void RecordingListView::showMergeDialog()
{
    if (m_mergeDialog)
        return;
    QPointer<RecordingListView> self(this);
    auto close = sheetCloser(&RecordingListView::m_mergeDialog);
    m_mergeDialog = new MergeDialog(
            {.sources = m_state->selectedPreviewsByDate(),
             .onMerge =
                     [self, close](const QStringList &ids, bool deleteSources) {
                         close();
                         if (!self)
                             return;
                         // Selection mode ends before the request goes out, so the sources are no
                         // longer selected while they merge.
                         self->m_state->exitSelectionMode();
                         if (!self->m_options.recordingsModel)
                             return;
                         // The ids are copied into the answer's callback, as the dialog that
                         // supplied them has been deleted by the time it arrives. The view is held
                         // weakly for the same wait.
                         self->m_options.recordingsModel->mergeRecordings(
                                 ids, deleteSources, [self, ids, deleteSources](Result<QString> result) {
                                     // A refusal is reported by the model; nothing collapses.
                                     if (!self || !result)
                                         return;
                                     self->m_state->mergeSucceeded(*result, ids, deleteSources);
                                     if (self->m_options.router)
                                         self->m_options.router->selectRecording(*result, false);
                                 });
                     },
             .onCancel = close},
            this);
    m_mergeDialog->setWindowModality(Qt::WindowModal);
    m_mergeDialog->show();
}

void RecordingListView::confirmBulkDelete()
{
    if (m_state->selectedIDs().isEmpty())
        return;
    // The count is of every selected recording, those the filter hides too: all of them go.
    const QString message = text(QStringLiteral("recording.bulk.delete_selected.permanently"),
                                 {QString::number(m_state->selectedIDs().size())});
    if (confirm(text(QStringLiteral("recording.bulk.delete_selected")), message))
        performBulkDelete();
}

std::function<void(bool)> RecordingListView::itemCompletion(QPointer<BulkOperationController> bulk,
                                                            std::shared_ptr<int> failures, std::function<void()> next)
{
    // Counted once, failed or not; an answer that never comes fails the item at the time-out.
    return BulkOperationController::completionWithTimeout(
            kItemTimeout, [bulk, failures, next](bool ok) {
                // The failure is counted before the run moves on, because after the last item next
                // can end the run, and the closing toast reads the count. next is called even when
                // the controller has gone.
                if (!ok)
                    ++*failures;
                if (bulk)
                    bulk->advance();
                next();
            }, bulk.data());
}

// Runs an action over the ids and reports once at the end. Callers must have checked that there is
// a controller and that it is idle. The callbacks hold the controller weakly and share the counter
// and the toasts, without using this view, so a run can finish after the list has closed.
void RecordingListView::runBulk(BulkOperationController::Action action, const QStringList &ids, BulkItem item,
                                const QString &failureTitleKey, std::function<QString(int done, int selected)> successTitle)
{
    // This empties the selection, so the ids have to be a copy of it, as both callers make.
    m_state->exitSelectionMode();
    auto failures = std::make_shared<int>(0);
    QPointer<BulkOperationController> bulk(m_options.bulk);
    std::shared_ptr<Recordings::ToastPresenter> toasts = m_options.toasts;
    const int selected = int(ids.size());
    m_options.bulk->start(
            action, ids,
            [bulk, failures, item](const QString &id, std::function<void()> next) {
                // The item's completion (and its time-out) starts only with a request.
                item(id, [bulk, failures, next] { return itemCompletion(bulk, failures, next); }, next);
            },
            // One toast for the whole run.
            [bulk, failures, toasts, selected, failureTitleKey, successTitle] {
                if (!toasts || !bulk)
                    return;
                // With 2 failures among 5 selected the toast is a failure that names 2 and 5;
                // without any, the success title is made from the controller's progress and the 5.
                if (*failures > 0) {
                    toasts->showToast(Recordings::ToastStyle::failure, text(failureTitleKey),
                                      text(QStringLiteral("toast.bulk.partial_failed"),
                                           {QString::number(*failures), QString::number(selected)}));
                } else {
                    toasts->showToast(Recordings::ToastStyle::success, successTitle(bulk->current(), selected),
                                      std::nullopt);
                }
            });
}

// The ids are copied out first, because runBulk ends the selection. A run already going on makes
// this return without a word, as when the answer to the question came after another run had
// started.
void RecordingListView::performBulkDelete()
{
    const QStringList ids(m_state->selectedIDs().cbegin(), m_state->selectedIDs().cend());
    if (ids.isEmpty() || !m_options.bulk || m_options.bulk->isInProgress())
        return;
    QPointer<Recordings::ViewModel> vm(m_options.viewModel);
    QPointer<Recordings::Model> model(m_options.recordingsModel);
    runBulk(
            BulkOperationController::Action::remove, ids,
            [vm, model](const QString &id, const BulkRequest &begin, const std::function<void()> &) {
                // Taken out of the open folder's rows before the request, so the row goes at once
                // and does not wait for the answer.
                if (vm)
                    vm->removeFromFolderCache(id);
                // The time-out starts here, right before the request. If the model has gone, the
                // item is reported as failed, so that the run still goes on to the next one.
                auto done = begin();
                if (model)
                    model->removeRecording(id, false, std::nullopt, done);
                else
                    done(false);
            },
            QStringLiteral("toast.recording.delete_failed"),
            [](int done, int selected) -> QString {
                return QString::number(done) + QStringLiteral(" of ") + QString::number(selected) + QStringLiteral(" deleted");
            });
}

// An empty target means out of any folder. The selection is copied for the same reason as in
// performBulkDelete.
void RecordingListView::performBulkMove(const std::optional<QString> &target)
{
    const QStringList ids(m_state->selectedIDs().cbegin(), m_state->selectedIDs().cend());
    if (ids.isEmpty() || !m_options.bulk || m_options.bulk->isInProgress())
        return;
    // Worked out once for the run: with folder F open, a move to G or out of folders takes the
    // rows away, while a move to F does not. In the main list it is false, as a move between
    // folders takes no row out of that list.
    const bool leavesShownFolder = m_state->folderId() && (!target || *target != *m_state->folderId());
    QPointer<Recordings::ViewModel> vm(m_options.viewModel);
    QPointer<Recordings::Model> model(m_options.recordingsModel);
    runBulk(
            BulkOperationController::Action::move, ids,
            [vm, model, target, leavesShownFolder](const QString &id, const BulkRequest &begin,
                                                   const std::function<void()> &skip) {
                std::optional<QString> present;
                if (vm && vm->previews()) {
                    if (Recordings::Preview *preview = vm->previews()->item(id))
                        present = preview->folderId();
                }
                // Already there: nothing to send.
                if (present == target) {
                    skip();
                    return;
                }
                if (leavesShownFolder && vm)
                    vm->removeFromFolderCache(id);
                auto done = begin();
                if (model)
                    model->moveRecording(id, target, false, done);
                else
                    done(false);
            },
            QStringLiteral("toast.recording.move_failed"),
            [target](int done, int selected) -> QString {
                return QString::number(done) + QStringLiteral(" of ") + QString::number(selected)
                        + (target ? QStringLiteral(" moved to folder") : QStringLiteral(" removed from folder"));
            });
}

void RecordingListView::resizeEvent(QResizeEvent *event)
{
    // The base class goes first; the check for the trigger is queued, since a higher view can
    // bring it into sight only after the rows are laid out again.
    QWidget::resizeEvent(event);
    QMetaObject::invokeMethod(this, [this] { afterLayout(); }, Qt::QueuedConnection);
}

void RecordingListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Bars and chips are brought up to date for changes made while the view was hidden. The scroll
    // place waits for the event queue, as the rows have no final positions yet.
    syncHeader();
    syncChips();
    QMetaObject::invokeMethod(this, [this] {
        restoreScrollPlaceIfNeeded();
        afterLayout();
    }, Qt::QueuedConnection);
    // The rows may still be settling: the place is looked for twice more, a little later.
    for (const Scheduler::WorkId work : std::as_const(m_restoreWork))
        Scheduler::shared().cancel(work);
    // Tries left from an earlier show have been cancelled above, so hiding and showing quickly
    // does not add up more and more of them.
    m_restoreWork.clear();
    QPointer<RecordingListView> self(this);
    for (const double delay : kRestoreRetryDelays)
        m_restoreWork.append(Scheduler::shared().schedule(
                delay,
                [self] {
                    if (self)
                        self->restoreScrollPlaceIfNeeded();
                },
                this));
}

} // namespace murvane::NotesList
