// How a meeting type of a template is shown: title, one-line description, emoji and tint.
#pragma once

#include "MurvaneAPI/Authorized/TemplateKind.h"
#include "MurvaneAPI/Authorized/User/MurvaneUser.h"

#include <QColor>
#include <QString>

namespace murvane::TemplateKindDisplay {

// Localised at each call, so a change of language shows at the next one.
QString title(Authorized::TemplateKind kind);
// One grapheme, possibly of several code points.
QString emoji(Authorized::TemplateKind kind);
// The kind's group colour at opacity 0.6.
QColor color(Authorized::TemplateKind kind);
// The localisation keys of the title and of the one-line description (the lists show the
// description through the template editor's texts, LibraryViews::kindDescription).
QString titleKey(Authorized::TemplateKind kind);
QString descriptionKey(Authorized::TemplateKind kind);

// The summary e-mail option's title.
QString title(Authorized::ParticipantsEmail option);

} // namespace murvane::TemplateKindDisplay
