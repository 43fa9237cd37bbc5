// The fixed English names of the integration services, shown wherever a service is named.
#pragma once

#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

#include <QString>

namespace murvane::Authorized {

QString displayName(IntegrationProvider provider);

} // namespace murvane::Authorized
