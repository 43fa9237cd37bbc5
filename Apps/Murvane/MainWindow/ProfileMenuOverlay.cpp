// Profile menu overlay.
#include "Murvane/MainWindow/ProfileMenuOverlay.h"

#include "Murvane/Onboarding/JourneyFilmPaint.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneUI/FontStore.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace murvane {

namespace {
// The card: 220 wide, 4 of padding around rows 28 high (dividers 9: a line with 4 above and
// below), 2 apart.
constexpr int profileMenuRowHeight = 28;
constexpr int profileMenuDividerHeight = 9;
constexpr int profileMenuWidth = 220;
constexpr int profileMenuPadding = 4;
constexpr int profileMenuSpacing = 2;
// The row: 10 of padding, the icon in a 16 by 14 frame, then the label 10 after it.
constexpr int profileMenuRowPadding = 10;
constexpr int profileMenuIconWidth = 16;
constexpr int profileMenuIconHeight = 14;
constexpr int profileMenuIconSymbol = 12;
const QColor kProfileMenuDestructive = QColor::fromRgbF(1.0f, 0.271f, 0.227f);
} // namespace

ProfileMenuCard::ProfileMenuCard(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves arrive only while a button is held and rows would not light up under
    // the pointer.
    setMouseTracking(true);
    setFont(appFont(13, QFont::Medium));
}

// The hovered index belongs to the old list, so it is dropped with it. The fixed size follows the
// new rows, which is why the overlay places its cards again after filling them.
void ProfileMenuCard::setItems(const QList<AuthorizedViewState::MenuItem> &items)
{
    m_items = items;
    m_hovered = -1;
    setFixedSize(sizeHint());
    update();
}

// Painting, hovering, clicking and the size hint all take their geometry from here, with one
// rectangle per item at the same index. Button, divider, button gives tops of 4, 34 and 45: 4 + 28
// + 2, then 34 + 9 + 2.
QList<QRect> ProfileMenuCard::rowRects() const
{
    QList<QRect> rects;
    int y = profileMenuPadding;
    for (const auto &item : m_items) {
        const int h = item.kind == AuthorizedViewState::MenuItem::Kind::divider ? profileMenuDividerHeight : profileMenuRowHeight;
        // The gap goes before each row but the first, so none trails the last one.
        if (!rects.isEmpty())
            y += profileMenuSpacing;
        rects.append(QRect(profileMenuPadding, y, profileMenuWidth - 2 * profileMenuPadding, h));
        y += h;
    }
    return rects;
}

// Dividers, and buttons without an action, do nothing even when their id matches.
void ProfileMenuCard::activate(const QString &id)
{
    for (const auto &item : std::as_const(m_items)) {
        if (item.id == id && item.kind == AuthorizedViewState::MenuItem::Kind::button && item.action) {
            const auto action = item.action; // the action may rebuild the list
            action();
            return;
        }
    }
}

QSize ProfileMenuCard::sizeHint() const
{
    const QList<QRect> rects = rowRects();
    // QRect::bottom() is the last row of pixels inside, hence the + 1. For button, divider, button
    // the last bottom is 72, so the height is 72 + 1 - 4 + 8 = 77. An empty list leaves just the
    // padding, 8.
    return QSize(profileMenuWidth,
                 (rects.isEmpty() ? 0 : rects.last().bottom() + 1 - profileMenuPadding) + 2 * profileMenuPadding);
}

// Runs when the card goes from hidden to shown; new rows given to a card already open don't start
// the fade again.
void ProfileMenuCard::showEvent(QShowEvent *)
{
    // Each opening the icons fade in (at once while reduced motion is asked for).
    m_iconOpacity = 0;
    Motion::animate(this, "iconsAppear", 0.22, QEasingCurve::OutCubic, [this](double value) {
        m_iconOpacity = value;
        update();
    });
}

void ProfileMenuCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Half a pixel inwards, so the 1-wide outline lies wholly on the card's outermost pixels.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(card, paletteColor(ColorToken::surface));
    painter.setPen(QPen(paletteColor(ColorToken::borderSubtle), 1));
    painter.drawPath(card);
    painter.setClipPath(card);
    const QList<QRect> rects = rowRects();
    for (qsizetype index = 0; index < m_items.size(); ++index) {
        const auto &item = m_items.at(index);
        const QRect row = rects.at(index);
        if (item.kind == AuthorizedViewState::MenuItem::Kind::divider) {
            // With a height of 9, center() is 4 below the top, which leaves 4 above the line and 4
            // below it.
            painter.fillRect(QRectF(row.left() + 6, row.center().y(), row.width() - 12, 1),
                             paletteColor(ColorToken::borderSubtle));
            continue;
        }
        if (index == m_hovered) {
            QPainterPath hover;
            hover.addRoundedRect(QRectF(row), 6, 6);
            painter.fillPath(hover, paletteColor(ColorToken::surfaceHover, 0.6));
        }
        const QColor colour = item.isDestructive ? kProfileMenuDestructive : paletteColor(ColorToken::text);
        // QRect::center() rounds down for an even height: a row from 4 to 31 gives 17, while its
        // middle is 18, hence the + 1. The icon frame then starts at 18 - 7 = 11.
        const QRectF iconFrame(row.left() + profileMenuRowPadding, row.center().y() + 1 - profileMenuIconHeight / 2.0,
                               profileMenuIconWidth, profileMenuIconHeight);
        painter.setOpacity(m_iconOpacity);
        Symbols::draw(painter, item.icon,
                      QRectF(iconFrame.left(), iconFrame.center().y() - profileMenuIconSymbol / 2.0,
                             profileMenuIconSymbol, profileMenuIconSymbol),
                      colour);
        // Only the icon fades; without this the label and dot would fade along with it, and so
        // would the rows below.
        painter.setOpacity(1);
        painter.setPen(colour);
        painter.setFont(font());
        const qreal textLeft = iconFrame.right() + 10;
        // A dot takes 6 more plus the same gap of 8 before it. The text starts at 40 and its space
        // ends at 216 - 10 - 8 = 198, or at 192 with a dot, which then covers 200 to 206.
        const qreal dotSpace = item.showsDot ? 8 + 6 : 8;
        painter.drawText(QRectF(textLeft, row.top(), row.right() + 1 - profileMenuRowPadding - dotSpace - textLeft,
                                row.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, item.label);
        if (item.showsDot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(Qt::red));
            painter.drawEllipse(QRectF(row.right() + 1 - profileMenuRowPadding - 6, row.center().y() + 1 - 3, 6, 6));
        }
    }
}

void ProfileMenuCard::mouseMoveEvent(QMouseEvent *event)
{
    const QList<QRect> rects = rowRects();
    int hovered = -1;
    for (qsizetype index = 0; index < rects.size(); ++index) {
        // Dividers and the gaps between rows leave the index at -1, so the highlight goes out
        // there.
        if (rects.at(index).contains(event->position().toPoint())
            && m_items.at(index).kind == AuthorizedViewState::MenuItem::Kind::button)
            hovered = int(index);
    }
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
}

void ProfileMenuCard::leaveEvent(QEvent *)
{
    m_hovered = -1;
    update();
}

// A release on a divider or between rows does nothing, yet stays accepted: it doesn't go on to the
// overlay, whose own release handler would close the menu.
void ProfileMenuCard::mouseReleaseEvent(QMouseEvent *event)
{
    const QList<QRect> rects = rowRects();
    for (qsizetype index = 0; index < rects.size(); ++index) {
        if (rects.at(index).contains(event->position().toPoint())) {
            activate(m_items.at(index).id);
            return;
        }
    }
}

ProfileMenuOverlay::ProfileMenuOverlay(AuthorizedViewState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_profile(new ProfileMenuCard(this))
    , m_support(new ProfileMenuCard(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_profile->setObjectName(QStringLiteral("profileMenuCard"));
    connect(state, &AuthorizedViewState::showProfileMenuChanged, this, &ProfileMenuOverlay::refresh);
    connect(state, &AuthorizedViewState::showSupportSubmenuChanged, this, &ProfileMenuOverlay::refresh);
    connect(state, &AuthorizedViewState::lastCheckedUpdatesVersionChanged, this, &ProfileMenuOverlay::refresh);
    connect(state, &AuthorizedViewState::sidebarCollapsedChanged, this, &ProfileMenuOverlay::place);
    connect(state, &AuthorizedViewState::sidebarUserCardHeightChanged, this, &ProfileMenuOverlay::place);
    // Takes over the state as it is now, since the signals report only later changes.
    refresh();
}

// The cards are filled only while the menu is open, so on closing they keep their rows and the
// support card stays as it was during the fade. Placing comes last because it needs the cards' new
// heights.
void ProfileMenuOverlay::refresh()
{
    const bool open = m_state->showProfileMenu();
    if (open) {
        m_profile->setItems(m_state->profileMenuItems());
        m_support->setItems(m_state->supportMenuItems());
        m_support->setVisible(m_state->showSupportSubmenu());
        // Keeps the overlay above siblings that were added or raised after it.
        raise();
    }
    setOpen(open);
    place();
}

void ProfileMenuOverlay::setOpen(bool open)
{
    // Opening and closing fade the whole overlay, ease-out over 0.12 s.
    constexpr double fadeSeconds = 0.12;
    // The closing animation's callback can outlive the overlay; the guarded pointer turns null
    // then.
    QPointer<ProfileMenuOverlay> self(this);
    if (open) {
        // Already open: a refresh that only changes rows must not start the fade again.
        if (!isHidden() && !m_closing)
            return;
        const bool wasClosing = m_closing;
        m_closing = false;
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // A fade-out still running is called off; the overlay fades back in from where it is.
        Motion::stop(this, "profileMenuClose");
        // A fresh opening starts from fully transparent; a reversed closing keeps the opacity it
        // has reached.
        if (!wasClosing)
            Motion::fade(this, 0, 0);
        setVisible(true);
        // Only the remaining part of the fade takes time: from an opacity of 0.75 it lasts 0.12 ×
        // 0.25 = 0.03 s.
        Motion::fade(this, 1, fadeSeconds * (1 - Motion::opacity(this)), QEasingCurve::OutQuad);
        return;
    }
    if (isHidden() || m_closing)
        return;
    // The explicit hide also keeps the overlay from appearing with its window when that is shown
    // later.
    if (!isVisible()) {
        // Not on screen (the window is hidden): nothing to fade.
        hide();
        return;
    }
    // While it fades out, clicks reach the window beneath.
    m_closing = true;
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    Motion::fade(this, 0, fadeSeconds, QEasingCurve::OutQuad);
    // Runs beside the fade for the same time and acts only at its end. m_closing is set before it
    // starts, so even a callback made at once passes the check, while a menu opened again in the
    // meantime is left alone.
    Motion::animate(this, "profileMenuClose", fadeSeconds, QEasingCurve::Linear, [self](double progress) {
        if (!self || progress < 1 || !self->m_closing)
            return;
        self->m_closing = false;
        self->hide();
        self->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        self->m_support->hide();
    });
}

// Both cards stand on the same bottom line, whatever their heights. The support card starts at
// 236: 8 of margin, 220 of profile card and 8 of gap. In an overlay 720 high with an inset of 60,
// a card 77 high gets y = 583.
void ProfileMenuOverlay::place()
{
    const int bottom = qRound(m_state->profileMenuBottomInset());
    m_profile->move(8, height() - bottom - m_profile->height());
    m_support->move(236, height() - bottom - m_support->height());
}

void ProfileMenuOverlay::resizeEvent(QResizeEvent *)
{
    // The cards' y is counted from the overlay's bottom, so a new height moves them.
    place();
}

void ProfileMenuOverlay::paintEvent(QPaintEvent *)
{
    // Invisible but hit-testable: black at 0.001.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 1));
    // Under each card open, its shadow: black at 18 %, blurred 16, 4 down.
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ProfileMenuCard *card : {m_profile, m_support}) {
        // The shadow reaches beyond the card's own rectangle, so the overlay paints it; the cards
        // are children and are drawn on top.
        if (card->isVisible())
            JourneyFilm::paintSoftShadow(painter, QRectF(card->geometry()), 10, 16, 4, QColor::fromRgbF(0, 0, 0, 0.18));
    }
}

void ProfileMenuOverlay::mouseReleaseEvent(QMouseEvent *)
{
    // The submenu goes first: a refresh answering this change still finds the menu open and takes
    // the support card away at once, leaving the profile card to fade.
    m_state->setShowSupportSubmenu(false);
    m_state->setShowProfileMenu(false);
}

} // namespace murvane
