// Removing secrets from everything that leaves the process: token parameters and JSON web tokens.
#pragma once

#include "MurvanePlatform/ErrorReport/ErrorReportClient.h"

#include <QString>
#include <QVariant>

namespace murvane::Log {

// Values of "token", "MurvaneAccessToken", "murvane_token", "access_token" and "refresh_token"
// parameters become "[Filtered]", then every JSON web token does.
QString scrubbedText(const QString &text);
// Texts scrubbed; maps and lists followed to any depth (keys untouched); other values unchanged.
QVariant scrubbedValue(const QVariant &value);
void scrubEvent(errorreport::Event &event);
void scrubBreadcrumb(errorreport::Breadcrumb &breadcrumb);

} // namespace murvane::Log
