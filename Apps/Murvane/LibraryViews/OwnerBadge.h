// The owner of a team item as a small violet pill with the owner's initials (the first two
// characters of the e-mail address before "@", upper-cased) and the address as its tooltip. Empty
// when no member of the list owns the item.
#pragma once

#include "MurvaneAPI/Authorized/Authorized.h"

#include <QWidget>

#include <optional>

namespace murvane::LibraryViews {

// The e-mail address of the first member whose user id is the owner; members without one never match.
std::optional<QString> ownerEmail(const std::optional<QString> &owner, const QList<Authorized::TeamMember> &members);
std::optional<QString> ownerInitials(const std::optional<QString> &owner, const QList<Authorized::TeamMember> &members);

class OwnerBadge : public QWidget
{
    Q_OBJECT
public:
    OwnerBadge(const std::optional<QString> &owner, const QList<Authorized::TeamMember> &members, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_initials;
};

} // namespace murvane::LibraryViews
