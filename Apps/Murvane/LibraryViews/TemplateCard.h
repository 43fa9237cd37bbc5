// One summary template as a card of the template list, as a row or as a tile: name (with the
// draft badge), up to three tags and "+N", the instructions as description, the engine badge,
// the linked meetings and the short kind label. Painted, so both layouts draw it the same way.
#pragma once

#include "MurvaneAPI/Authorized/AuthorizedTemplates.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace murvane::LibraryViews {

struct TemplateCardState
{
    bool draft = false;    // the local draft: badge and dashed border
    bool selected = false; // the router's selected template
    bool tiles = false;    // drawn as a tile: fixed rows, footer at the bottom
    bool hovered = false;
};

// The localisation key of the kind's short title ("template.kind.short.retro").
QString shortKindLabelKey(Authorized::TemplateKind kind);
QString shortKindLabel(Authorized::TemplateKind kind);
// The card's own kind colour (not the kind's group tint).
QColor kindLabelColor(Authorized::TemplateKind kind);
// "GPT", "Gemini", "Claude", "Perplexity".
QString engineBadgeName(Authorized::AIEngine engine);

// The card's height as a row of the list at this width; tiles are 150 high.
double templateCardHeight(const Authorized::Template &templ, const TemplateCardState &state, double width);
void paintTemplateCard(QPainter &painter, const QRectF &rect, const Authorized::Template &templ,
                       const TemplateCardState &state, bool dark);

} // namespace murvane::LibraryViews
