// Profile menu overlay.
#include "Murvane/MainWindow/ProfileMenuOverlay.h"

#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace murvane {

namespace {
constexpr int profileMenuRowHeight = 30;
constexpr int profileMenuDividerHeight = 9;
constexpr int profileMenuWidth = 220;
} // namespace

ProfileMenuCard::ProfileMenuCard(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFont(appFont(13, QFont::Normal));
}

void ProfileMenuCard::setItems(const QList<AuthorizedViewState::MenuItem> &items)
{
    m_items = items;
    m_hovered = -1;
    setFixedSize(sizeHint());
    update();
}

QList<QRect> ProfileMenuCard::rowRects() const
{
    QList<QRect> rects;
    int y = 6;
    for (const auto &item : m_items) {
        const int h = item.kind == AuthorizedViewState::MenuItem::Kind::divider ? profileMenuDividerHeight : profileMenuRowHeight;
        rects.append(QRect(6, y, profileMenuWidth - 12, h));
        y += h;
    }
    return rects;
}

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
    return QSize(profileMenuWidth, rects.isEmpty() ? 12 : rects.last().bottom() + 1 + 6);
}

void ProfileMenuCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(card, paletteColor(ColorToken::surface));
    painter.setPen(QPen(paletteColor(ColorToken::border), 1));
    painter.drawPath(card);
    const QList<QRect> rects = rowRects();
    for (qsizetype index = 0; index < m_items.size(); ++index) {
        const auto &item = m_items.at(index);
        const QRect row = rects.at(index);
        if (item.kind == AuthorizedViewState::MenuItem::Kind::divider) {
            painter.fillRect(QRectF(row.left() + 4, row.center().y(), row.width() - 8, 1), paletteColor(ColorToken::borderSubtle));
            continue;
        }
        if (index == m_hovered) {
            QPainterPath hover;
            hover.addRoundedRect(QRectF(row), 6, 6);
            painter.fillPath(hover, paletteColor(ColorToken::surfaceHover));
        }
        const QColor colour = item.isDestructive ? paletteColor(ColorToken::danger) : paletteColor(ColorToken::text);
        Symbols::draw(painter, item.icon, QRectF(row.left() + 8, row.center().y() - 8, 16, 16), colour);
        painter.setPen(colour);
        painter.setFont(font());
        painter.drawText(QRectF(row.left() + 32, row.top(), row.width() - 52, row.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, item.label);
        if (item.showsDot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(paletteColor(ColorToken::accent));
            painter.drawEllipse(QPointF(row.right() - 10, row.center().y()), 3.5, 3.5);
        }
    }
}

void ProfileMenuCard::mouseMoveEvent(QMouseEvent *event)
{
    const QList<QRect> rects = rowRects();
    int hovered = -1;
    for (qsizetype index = 0; index < rects.size(); ++index) {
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
    refresh();
}

void ProfileMenuOverlay::refresh()
{
    const bool open = m_state->showProfileMenu();
    setVisible(open);
    if (open) {
        m_profile->setItems(m_state->profileMenuItems());
        m_support->setItems(m_state->supportMenuItems());
        raise();
    }
    m_support->setVisible(open && m_state->showSupportSubmenu());
    place();
}

void ProfileMenuOverlay::place()
{
    const int bottom = qRound(m_state->profileMenuBottomInset());
    m_profile->move(8, height() - bottom - m_profile->height());
    m_support->move(236, height() - bottom - m_support->height());
}

void ProfileMenuOverlay::resizeEvent(QResizeEvent *)
{
    place();
}

void ProfileMenuOverlay::paintEvent(QPaintEvent *)
{
    // Invisible but hit-testable: black at 0.001.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 1));
}

void ProfileMenuOverlay::mouseReleaseEvent(QMouseEvent *)
{
    m_state->setShowSupportSubmenu(false);
    m_state->setShowProfileMenu(false);
}

} // namespace murvane
