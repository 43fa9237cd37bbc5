/*
 * Turns an item's owner id into initials by way of the matching member's e-mail address and paints
 * them in a small rounded box. The initials are worked out once, on construction, and both the
 * size and the painting read that stored value, so a later change of the member list does not
 * reach an existing badge.
 */
#include "Murvane/LibraryViews/OwnerBadge.h"
#include "MurvaneExtensions/Graphemes.h"

#include "Murvane/LibraryViews/TemplateEditorWidgets.h"

#include <QFontMetricsF>
#include <QPainter>

namespace murvane::LibraryViews {

namespace owner_badge {

QFont badgeFont()
{
    return editorFont(9, QFont::DemiBold);
}

} // namespace owner_badge

std::optional<QString> ownerEmail(const std::optional<QString> &owner, const QList<Authorized::TeamMember> &members)
{
    if (!owner)
        return std::nullopt;
    for (const Authorized::TeamMember &member : members) {
        if (member.uid && *member.uid == *owner)
            return member.email;
    }
    return std::nullopt;
}

std::optional<QString> ownerInitials(const std::optional<QString> &owner, const QList<Authorized::TeamMember> &members)
{
    const std::optional<QString> email = ownerEmail(owner, members);
    if (!email)
        return std::nullopt;
    const qsizetype at = email->indexOf(u'@');
    const QString local = at < 0 ? *email : email->left(at);
    // Cutting at a grapheme offset keeps a surrogate pair or a combining mark whole. A local part
    // of "studio" gives "ST".
    return local.left(Graphemes::offsetAfter(local, 2)).toUpper();
}

OwnerBadge::OwnerBadge(const std::optional<QString> &owner, const QList<Authorized::TeamMember> &members, QWidget *parent)
    : QWidget(parent)
    , m_initials(ownerInitials(owner, members))
{
    setObjectName(QStringLiteral("ownerBadge"));
    if (m_initials)
        setToolTip(ownerEmail(owner, members).value_or(QString()));
    else
        hide();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OwnerBadge::sizeHint() const
{
    if (!m_initials)
        return {0, 0};
    const QFontMetricsF metrics(owner_badge::badgeFont());
    // Leaves 5 pixels on either side and 2 above and below the centred text: 14 by 11 becomes 24
    // by 15.
    return QSizeF(metrics.horizontalAdvance(*m_initials) + 10, metrics.height() + 4).toSize();
}

void OwnerBadge::paintEvent(QPaintEvent *)
{
    if (!m_initials)
        return;
    QPainter painter(this);
    paintBox(painter, rect(), {.fill = Paint::color(teamViolet(), 0.1), .radius = 4});
    painter.setFont(owner_badge::badgeFont());
    painter.setPen(teamViolet());
    painter.drawText(rect(), Qt::AlignCenter, *m_initials);
}

} // namespace murvane::LibraryViews
