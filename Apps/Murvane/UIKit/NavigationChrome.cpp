// Back buttons, the full-screen detail's frame and centred empty states.
#include "Murvane/UIKit/NavigationChrome.h"

#include "Murvane/Localization/WindowTexts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneNavigation/Router.h"
#include "MurvaneUI/FontStore.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace murvane {

namespace {
// Both sizeHint and paintEvent build on these measures; changing the layout in just one of them
// would clip the title or leave a gap.
constexpr double chromeChevronSize = 12;
constexpr double chromeSpacing = 6;
constexpr double chromePadding = 8;
} // namespace

BackNavigationButton::BackNavigationButton(QString title, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFont(appFont(15, QFont::Bold));
    setFixedHeight(28);
    setText(title);
    // The tooltip and the accessible name say what the button does, whatever its title.
    setToolTip(WindowTexts::text("app.action.back"));
    setAccessibleName(WindowTexts::text("app.action.back"));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void BackNavigationButton::setTitle(const QString &title)
{
    // Lets callers refresh freely: an unchanged title causes neither a new layout nor a repaint.
    if (title == text())
        return;
    setText(title);
    // The preferred width depends on the title, so the surrounding layout has to ask for it again.
    updateGeometry();
    update();
}

void BackNavigationButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

QSize BackNavigationButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Everything but the title adds up to 34, so a title 60.4 wide gives 94.4, rounded up to 95.
    // Rounding down could leave the title short of room and elide it in paintEvent.
    const double width = chromePadding * 2 + chromeChevronSize + chromeSpacing + metrics.horizontalAdvance(text());
    return QSize(int(std::ceil(width)), 28);
}

void BackNavigationButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, paletteColor(ColorToken::surfaceHover));
    }
    const QColor color = paletteColor(ColorToken::text);
    const QRectF chevron(chromePadding, (height() - chromeChevronSize) / 2.0, chromeChevronSize, chromeChevronSize);
    Symbols::draw(painter, QStringLiteral("chevron.left"), chevron, color);
    painter.setPen(color);
    painter.setFont(font());
    // The title gets what remains right of the chevron; in a button narrower than its hint it ends
    // in an ellipsis.
    const QRectF textRect(chevron.right() + chromeSpacing, 0, width() - chevron.right() - chromeSpacing - chromePadding,
                          height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

void BackNavigationButton::enterEvent(QEnterEvent *)
{
    setHovered(true);
}

void BackNavigationButton::leaveEvent(QEvent *)
{
    setHovered(false);
}

// The title is computed from the parameter because the base class is built before m_router exists.
// The action may capture this, as it runs only on a click. A null router gives an empty title and
// a button that does nothing.
BackToCollectionButton::BackToCollectionButton(Router *router, QWidget *parent)
    : BackNavigationButton(
            router ? titleFor(*router) : QString(), [this] { goBack(); }, parent)
    , m_router(router)
    , m_shortcut(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this))
{
    // Works wherever the focus is in the window, but only while the button is visible, since Qt
    // ignores the shortcut of a hidden widget.
    m_shortcut->setContext(Qt::WindowShortcut);
    connect(m_shortcut, &QShortcut::activated, this, &BackToCollectionButton::goBack);
    if (router) {
        // The three signals cover the state the title is drawn from: the origin, the sidebar
        // section and the view mode.
        connect(router, &Router::detailOriginChanged, this, &BackToCollectionButton::refreshTitle);
        connect(router, &Router::selectedSidebarSectionChanged, this, &BackToCollectionButton::refreshTitle);
        connect(router, &Router::viewModeChanged, this, &BackToCollectionButton::refreshTitle);
    }
}

// A recorded origin wins over the view mode, matching goBack, which returns to the origin whenever
// there is one. An origin other than a calendar event is titled as home.
QString BackToCollectionButton::titleFor(const Router &router)
{
    if (const std::optional<Router::DetailOrigin> origin = router.detailOrigin()) {
        return WindowTexts::text(origin->kind == Router::DetailOrigin::Kind::calendarEvent ? "app.action.back_event"
                                                                                           : "app.sidebar.tab.home");
    }
    switch (router.effectiveViewMode()) {
    case NotesViewMode::tiles: return WindowTexts::text("notes.view_mode.tiles");
    case NotesViewMode::timeline: return WindowTexts::text("notes.view_mode.timeline");
    // The list shares the final return, which also covers a value outside the enumeration. Without
    // a default case, compilers can warn when a mode is added but not handled here.
    case NotesViewMode::list: break;
    }
    return WindowTexts::text("notes.view_mode.list");
}

void BackToCollectionButton::refreshTitle()
{
    // The guarded pointer turns null when the router is destroyed, so this button may outlive it.
    if (m_router)
        setTitle(titleFor(*m_router));
}

void BackToCollectionButton::goBack()
{
    if (!m_router)
        return;
    // The origin as it is at the click, not as it was drawn.
    if (m_router->detailOrigin())
        m_router->returnToDetailOrigin();
    else
        m_router->closeFullScreenDetail();
}

FullScreenDetailChrome::FullScreenDetailChrome(Router *router, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_bar(new QWidget(this))
    , m_back(new BackToCollectionButton(router, m_bar))
    , m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar->setObjectName(QStringLiteral("fullScreenDetailBar"));
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(16, 12, 16, 4);
    bar->addWidget(m_back);
    bar->addStretch(1);
    layout->addWidget(m_bar);
    if (content) {
        // The frame becomes the content's parent and so deletes it along with itself.
        content->setParent(this);
        layout->addWidget(content, 1);
    } else {
        // Without content the stretch takes the free height and holds the bar at the top.
        layout->addStretch(1);
    }
}

void FullScreenDetailChrome::setFramed(bool framed)
{
    // Hidden and framed are opposites, so differing values mean the state is already right: framed
    // true with a bar not hidden returns here. isHidden reads the bar's own flag, which is
    // meaningful even before the window is shown.
    if (m_bar->isHidden() != framed)
        return;
    m_bar->setVisible(framed);
    update();
}

void FullScreenDetailChrome::paintEvent(QPaintEvent *)
{
    // Unframed, nothing is painted, and whatever lies behind the content stays visible.
    if (m_bar->isHidden())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
}

// The row has no parent yet; the caller takes it over by adding it to a layout, as
// centeredEmptyState does.
QHBoxLayout *centredRow(QWidget *widget, bool fillWidth)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The spacers take only what the widget leaves: none while it still grows, the rest in equal
    // halves once it is at its maximum (or, not filling, at its preferred width).
    row->addStretch(0);
    row->addWidget(widget, fillWidth ? 1 : 0);
    row->addStretch(0);
    return row;
}

// The view must not be null. It is reparented to the holder, which then owns it, while equal
// stretches above and below centre it vertically.
QWidget *centeredEmptyState(QWidget *emptyState, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("centeredEmptyState"));
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    emptyState->setParent(holder);
    column->addStretch(1);
    // The expand flag is set for the Expanding and MinimumExpanding policies; with others, such as
    // Preferred, the view keeps its preferred width.
    column->addLayout(centredRow(emptyState, emptyState->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag));
    column->addStretch(1);
    return holder;
}

} // namespace murvane
