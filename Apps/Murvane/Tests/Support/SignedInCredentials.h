// The credentials of a user signed in until 2030, for the tests that sign in against a loopback
// backend.
#pragma once

#include "MurvaneAPI/Anonymous/AnonymousAuth.h"

#include <QDateTime>

namespace murvane::test {

inline UserCredentials signedInCredentials(const QString &id = QStringLiteral("user-1"),
                                           const QString &name = QStringLiteral("Sam"))
{
    UserCredentials credentials;
    credentials.user.id = id;
    credentials.user.name = name;
    credentials.accessToken = {QStringLiteral("access"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)};
    credentials.refreshToken = {QStringLiteral("refresh"), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)};
    return credentials;
}

} // namespace murvane::test
