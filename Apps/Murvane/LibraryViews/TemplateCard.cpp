/*
 * Measures and paints one template as a card: a name row with an optional draft badge, a tag row,
 * a description of up to two lines, and a footer with engine, linked meetings and kind. The small
 * helpers choose the kind's label and colour, the engine's name and the row heights.
 * templateCardHeight and paintTemplateCard walk the same rows with the same fonts, padding and
 * gaps, so a change to one needs the same change in the other, or list cards end up too tall or
 * cut off. In tiles the height is fixed and the footer hangs from the bottom edge instead.
 */
#include "Murvane/LibraryViews/TemplateCard.h"

#include "Murvane/Library/TemplateKindDisplay.h"
#include "Murvane/LibraryViews/LibraryCardColumn.h"
#include "Murvane/LibraryViews/LibraryListParts.h"
#include "Murvane/Tiles/RecordingCards.h"
#include "Murvane/UIKit/ImageViews.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"

#include <QLocale>

namespace murvane::LibraryViews {

namespace template_card {

using TK = Authorized::TemplateKind;

// The desktop's standard named colours.
const QColor kBlue(0, 122, 255);
const QColor kPurple(175, 82, 222);
const QColor kOrange(255, 149, 0);
const QColor kRed(255, 59, 48);
// Given as fractions of one: times 255 they are 52, 211 and 153 here, and 234, 179 and 8 for
// kGold.
const QColor kMint = QColor::fromRgbF(0.20392156862745098f, 0.8274509803921568f, 0.6f);
const QColor kGold = QColor::fromRgbF(0.9176470588235294f, 0.7019607843137254f, 0.03137254901960784f);

// Applied on all four sides, so a card 300 wide leaves 272 for its content.
constexpr double padding = 14;
// The gap between rows, and between the items at the left of the footer.
constexpr double spacing = 6;

// Fonts are built by functions on use, not held as globals, because a QFont needs the application
// object, which does not exist yet during static initialisation.
QFont nameFont() { return appFont(13, QFont::DemiBold); }
QFont descriptionFont() { return appFont(11, QFont::Normal); }
QFont footerFont() { return appFont(10, QFont::Normal); }

QString descriptionOf(const Authorized::Template &templ)
{
    // Measuring and painting both go through here, so the placeholder for an empty context gets
    // the same room as real text. A context of spaces alone is not empty and is kept as it is.
    return templ.context.isEmpty() ? listText(QStringLiteral("template.no_description")) : templ.context;
}

double nameRowHeight()
{
    // The badge's height counts even when the card is no draft, so both kinds have equal name
    // rows. The 4 must match the one added to badgeHeight when painting. With a name 16 high and
    // badge text 11 high the row is max(16, 15) = 16.
    return std::max(QFontMetricsF(nameFont()).height(), QFontMetricsF(appFont(9, QFont::Bold)).height() + 4);
}

double footerHeight()
{
    // 12 is the side of the engine logo's box, and the font is the kind label's, so the row holds
    // whichever is taller.
    return std::max(12.0, QFontMetricsF(appFont(10, QFont::DemiBold)).height());
}

} // namespace template_card


QString shortKindLabelKey(Authorized::TemplateKind kind)
{
    using namespace template_card;
    // The switch has no default, so the compiler can warn when a new kind lacks a case; such a
    // value gets the default label from the return below. Key endings do not always repeat the
    // enumerator: investor_initial uses "pitch".
    switch (kind) {
    case TK::default_: return QStringLiteral("template.kind.short.default");
    case TK::one_to_one: return QStringLiteral("template.kind.short.one_on_one");
    case TK::weekly_meeting: return QStringLiteral("template.kind.short.weekly");
    case TK::brainstorm: return QStringLiteral("template.kind.short.brainstorm");
    case TK::project_kickoff: return QStringLiteral("template.kind.short.kickoff");
    case TK::project_sync: return QStringLiteral("template.kind.short.sync");
    case TK::spring_planning: return QStringLiteral("template.kind.short.sprint");
    case TK::stand_up: return QStringLiteral("template.kind.short.standup");
    case TK::retro: return QStringLiteral("template.kind.short.retro");
    case TK::account_management: return QStringLiteral("template.kind.short.account");
    case TK::customer_discovery: return QStringLiteral("template.kind.short.discovery");
    case TK::customer_existing: return QStringLiteral("template.kind.short.customer");
    case TK::pipeline_review: return QStringLiteral("template.kind.short.pipeline");
    case TK::advisory: return QStringLiteral("template.kind.short.advisory");
    case TK::board_meeting: return QStringLiteral("template.kind.short.board");
    case TK::investor_current: return QStringLiteral("template.kind.short.investor");
    case TK::investor_initial: return QStringLiteral("template.kind.short.pitch");
    case TK::product_demo: return QStringLiteral("template.kind.short.demo");
    case TK::troubleshooting: return QStringLiteral("template.kind.short.support");
    case TK::user_interview: return QStringLiteral("template.kind.short.interview");
    case TK::customer_onboarding: return QStringLiteral("template.kind.short.onboarding");
    }
    return QStringLiteral("template.kind.short.default");
}

QString shortKindLabel(Authorized::TemplateKind kind)
{
    return listText(shortKindLabelKey(kind));
}

QColor kindLabelColor(Authorized::TemplateKind kind)
{
    using namespace template_card;
    switch (kind) {
    case TK::one_to_one: return kMint;
    case TK::brainstorm: return kPurple;
    case TK::spring_planning:
    case TK::stand_up:
    case TK::retro: return kOrange;
    case TK::customer_discovery:
    case TK::customer_existing:
    case TK::pipeline_review: return kRed;
    case TK::board_meeting:
    case TK::investor_current:
    case TK::investor_initial: return kGold;
    // Kinds not named above land here, weekly_meeting and product_demo among them, so a new kind
    // turns blue without a compiler warning.
    default: return kBlue;
    }
}

QString engineBadgeName(Authorized::AIEngine engine)
{
    // These names are literal and bypass listText, so they read the same in every language. A
    // value without a case gives an empty string.
    switch (engine) {
    case Authorized::AIEngine::openai: return QStringLiteral("GPT");
    case Authorized::AIEngine::gemini: return QStringLiteral("Gemini");
    case Authorized::AIEngine::claude: return QStringLiteral("Claude");
    case Authorized::AIEngine::perplexity: return QStringLiteral("Perplexity");
    }
    return {};
}

double templateCardHeight(const Authorized::Template &templ, const TemplateCardState &state, double width)
{
    using namespace template_card;
    // Neither the width nor the texts matter in tiles.
    if (state.tiles)
        return 150;
    // A width under 28 would make this negative, hence the floor at zero.
    const double inner = std::max(0.0, width - 2 * padding);
    const double description = wrappedTextHeight(descriptionOf(templ), descriptionFont(), inner, 2);
    return padding + nameRowHeight() + spacing + tagChipHeight + spacing + description + spacing + footerHeight() + padding;
}

// The pen, brush and font are changed without save or restore, so a caller that needs its own must
// set them again afterwards.
void paintTemplateCard(QPainter &painter, const QRectF &rect, const Authorized::Template &templ,
                       const TemplateCardState &state, bool dark)
{
    using namespace template_card;
    paintSelectableCardFrame(painter, rect, state.selected, state.hovered, dark, state.draft);
    // Every text reads over the card (a selected one's tint too), a meeting type's own colour among them.
    const Tiles::CardGround ground(selectableCardFill(state.selected, state.hovered, dark), dark);
    // Applies the opacity before the readability adjustment, so what is adjusted is the colour as
    // it will be drawn. The badge and dot fills below skip this and use the palette colour
    // directly.
    const auto colour = [dark](ColorToken token, double opacity = 1) {
        return Tiles::readableOverCard(withOpacity(PaletteResolver::resolve(token, dark), opacity));
    };

    const QRectF inner = rect.adjusted(padding, padding, -padding, -padding);
    double y = inner.top();

    // Name and draft badge.
    const double nameRow = nameRowHeight();
    double badgeWidth = 0;
    const QFont badgeFont = appFont(9, QFont::Bold);
    const QString badge = listText(QStringLiteral("template.detail.draft"));
    if (state.draft)
        badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 10;
    // The badge's width and a gap of 6 are set aside before the name is drawn: with 272 inside and
    // a badge 40 wide, the name gets 226.
    const double nameWidth = std::max(0.0, inner.width() - (state.draft ? badgeWidth + 6 : 0));
    const double nameHeight = QFontMetricsF(nameFont()).height();
    // The returned width places the badge right after the name's text, not at the card's edge.
    const double used = paintLine(painter, inner.left(), y + (nameRow - nameHeight) / 2, nameWidth, templ.name, nameFont(),
                                  colour(ColorToken::text));
    if (state.draft) {
        const double badgeHeight = QFontMetricsF(badgeFont).height() + 4;
        const QRectF box(inner.left() + used + 6, y + (nameRow - badgeHeight) / 2, badgeWidth, badgeHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(PaletteResolver::resolve(ColorToken::warning, dark), 0.12));
        painter.drawRoundedRect(box, 4, 4);
        painter.setFont(badgeFont);
        // Replaces the NoPen set for the box; without a pen the badge text would not show.
        painter.setPen(colour(ColorToken::warning));
        painter.drawText(box, Qt::AlignCenter, badge);
    }
    y += nameRow + spacing;

    // Tags: three chips and "+N"; the row keeps its place without tags.
    double x = inner.left();
    const double tagCentre = y + tagChipHeight / 2;
    // The explicit qsizetype is needed because std::min cannot deduce one type from an int and a
    // qsizetype. Each chip's returned width moves x on, plus a gap of 4.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, templ.tags.size()); ++i)
        x += Tiles::paintTag(painter, x, tagCentre, templ.tags.at(i), dark) + 4;
    // Five tags show three chips and "+2", with the digits of the user's locale.
    if (templ.tags.size() > 3) {
        const QFont more = appFont(10, QFont::Medium);
        paintLine(painter, x, tagCentre - QFontMetricsF(more).height() / 2, inner.right() - x,
                  QStringLiteral("+") + QLocale().toString(templ.tags.size() - 3), more, colour(ColorToken::textTertiary));
    }
    // Added with or without tags, as templateCardHeight does.
    y += tagChipHeight + spacing;

    // Description, at most two lines.
    const double description = paintWrappedText(painter, QRectF(inner.left(), y, inner.width(), inner.bottom() - y),
                                                descriptionOf(templ), descriptionFont(), colour(ColorToken::textTertiary), 2);
    y += std::max(description, state.tiles ? 32.0 : 0.0) + spacing;

    // Footer: engine, dot, linked meetings … kind label; at the tile's bottom in tiles.
    const double footer = footerHeight();
    // In a tile 150 high with a footer of 14, the footer starts at 150 - 14 - 14 = 122 below the
    // top, however short the description is. In a list it directly follows the description.
    const double footerTop = state.tiles ? inner.bottom() - footer : y;
    const double centre = footerTop + footer / 2;
    const QFont small = footerFont();
    const double smallHeight = QFontMetricsF(small).height();
    x = inner.left();
    if (templ.engine) {
        if (const std::optional<QImage> logo = AppImages::named(templ.engine->imageName(), 24))
            painter.drawImage(QRectF(x, centre - 6, 12, 12), *logo);
        // Moves on even when no logo was found, so the engine name starts at the same place either
        // way.
        x += 12 + 4;
        x += paintLine(painter, x, centre - smallHeight / 2, 80, engineBadgeName(*templ.engine), small,
                       colour(ColorToken::textTertiary));
        x += spacing;
    }
    // The dot separates two items, so it needs both an engine and at least one linked meeting.
    if (templ.engine && !templ.eventIds.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(PaletteResolver::resolve(ColorToken::text, dark), 0.28));
        painter.drawEllipse(QRectF(x, centre - 1, 2, 2));
        x += 2 + spacing;
    }
    if (!templ.eventIds.isEmpty()) {
        Symbols::draw(painter, QStringLiteral("calendar"), QRectF(x, centre - 5, 10, 10), colour(ColorToken::textTertiary));
        x += 10 + 3;
        x += paintLine(painter, x, centre - smallHeight / 2, 60, QLocale().toString(templ.eventIds.size()), small,
                       colour(ColorToken::textTertiary));
    }
    // The kind label at the trailing end.
    const QFont kindFont = appFont(10, QFont::DemiBold);
    const QString label = shortKindLabel(templ.kind);
    const QString emoji = TemplateKindDisplay::emoji(templ.kind);
    const double labelWidth = QFontMetricsF(kindFont).horizontalAdvance(label);
    const double emojiWidth = QFontMetricsF(small).horizontalAdvance(emoji);
    // From here the footer is laid out from right to left: the label ends at the inner edge and
    // the emoji sits before it. With the edge at 286 and a label 40 wide, the label spans 246 to
    // 286 and the emoji ends at 242.
    double right = inner.right();
    painter.setFont(kindFont);
    // Kind colours are fixed and not palette tokens, so they get the readability adjustment
    // directly instead of through colour.
    painter.setPen(Tiles::readableOverCard(kindLabelColor(templ.kind)));
    painter.drawText(QRectF(right - labelWidth, centre - smallHeight / 2, labelWidth, smallHeight), Qt::AlignRight | Qt::AlignVCenter,
                     label);
    right -= labelWidth + 4;
    // Back to the font emojiWidth was measured with; the label's font is still set on the painter.
    painter.setFont(small);
    painter.setPen(colour(ColorToken::text));
    painter.drawText(QRectF(right - emojiWidth, centre - smallHeight / 2, emojiWidth, smallHeight), Qt::AlignRight | Qt::AlignVCenter,
                     emoji);
}

} // namespace murvane::LibraryViews
