// Speaker names proposed from the people invited to a recording's calendar event.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedPrepNotes.h"

#include <QStringList>

#include <optional>
#include <utility>

namespace murvane::Authorized::InviteeNames {

size_t qHash(const Candidate &candidate, size_t seed = 0);

// The invitees that may name a speaker: without the user, without names already given to a
// speaker, one per name (compared trimmed and case-insensitively). Plain names come first, then
// names made from e-mail addresses; each group ordered as a file browser orders names.
QList<Candidate> candidates(const QStringList &participants, const std::optional<QString> &userEmail,
                            const std::optional<QString> &userName, const QStringList &speakerNames);

// "jane.doe@example.com" gives "Jane Doe": the part before the first "@", split at ".", "_" and
// "-", each piece with its first character upper-cased.
QString nameFromEmail(const QString &email);

// The one obvious pairing: exactly one candidate for exactly one speaker.
std::optional<std::pair<QString, Candidate>> soleMatch(const QList<Candidate> &candidates, const QStringList &speakers);

} // namespace murvane::Authorized::InviteeNames
