/*
 * Paints one recording as a grid tile or as a timeline row, and supplies the sizes and star
 * positions that the views need for layout and clicks. A painter fills the card, then keeps a
 * CardGround alive while it draws, so that the text helpers can adapt their ink to the colour
 * behind them. Star animations live in a table keyed by recording id: toggleStar starts one, its
 * spring updates the entry and repaints the view, and the next paint reads it through starLook.
 * The ground and the table are plain statics without locking, so all of this belongs on the GUI
 * thread. Several widths and heights are computed once for measuring and again for painting, and
 * the two must stay equal.
 */
#include "Murvane/Tiles/RecordingCards.h"

#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/Tiles/DayDigestModel.h"
#include "Murvane/Tiles/RowPresentation.h"
#include "Murvane/Tiles/TilesPalette.h"
#include "Murvane/UIKit/AnalysingBorder.h"
#include "Murvane/UIKit/Buttons.h"
#include "Murvane/UIKit/DecorationTicker.h"
#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/Symbols.h"
#include "MurvaneUI/Views/Motion.h"

#include "MurvaneExtensions/Formatters.h"
#include "MurvaneKit/ColorPalette.h"
#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/PaletteStore.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace murvane::Tiles {

namespace recording_cards {


// The interface font the user chose, at a size in points of the design.
QFont font(int size, QFont::Weight weight)
{
    return appFont(size, weight);
}

// What the card being painted shows under its texts while a CardGround lives; invalid outside a card.
QColor &cardGround()
{
    // One colour for the whole process. A default QColor is invalid, which is how readableOnCard
    // knows that no card is being painted.
    static QColor ground;
    return ground;
}

// `ink` as it reads over `tint` (a tag's or a badge's) laid over the card.
QColor readableOnCard(const QColor &ink, const QColor &tint = Qt::transparent)
{
    if (!cardGround().isValid())
        return ink;
    // The tint is laid over the card by its own alpha: a tag's 0.12 accent gives a ground that is
    // 12% accent and 88% card. The default transparent tint has alpha 0 and leaves the card's
    // colour as it is.
    const QColor ground = Motion::mixed(cardGround(), QColor(tint.rgb()), tint.alphaF());
    // A little above 4.5:1: the rows lie on the page or a panel a shade off the grid's background.
    return PaletteResolver::readableOver(ink, ground, 4.6);
}

// `centreY` is the middle of the line, not the baseline, so texts of different sizes line up on
// one value. The result is the text's advance without the extra point given to the box, so callers
// can add it to `x` to place what follows.
double drawText(QPainter &p, double x, double centreY, const QString &text, const QFont &f, const QColor &color)
{
    const QFontMetricsF metrics(f);
    const double width = metrics.horizontalAdvance(text);
    p.setFont(f);
    p.setPen(readableOnCard(color));
    p.drawText(QRectF(x, centreY - metrics.height() / 2, width + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               text);
    return width;
}

void drawDot(QPainter &p, double x, double centreY, bool dark)
{
    // `x` is the dot's left edge. Callers put it 6 points after a text and go on at 14, which
    // leaves 6 points on either side of the 2-point dot.
    p.setPen(Qt::NoPen);
    p.setBrush(tileColor(ColorToken::text, dark, 0.28));
    p.drawEllipse(QRectF(x, centreY - 1, 2, 2));
}

// Lays out `text` in at most `lines` lines of `width`; returns the height used.
double drawWrapped(QPainter &p, const QRectF &box, const QString &text, const QFont &f, const QColor &color, int lines)
{
    const QFontMetricsF metrics(f);
    // The limit is whichever is smaller, the box or the requested number of lines. The text itself
    // is measured in a box of practically endless height, so `needed` shows how far it really runs
    // over.
    const double height = std::min(box.height(), metrics.lineSpacing() * lines);
    p.setFont(f);
    p.setPen(readableOnCard(color));
    QString shown = text;
    // Elide the last line by hand: Qt's word wrap has no line limit.
    QRectF needed = metrics.boundingRect(QRectF(box.topLeft(), QSizeF(box.width(), 1e6)), Qt::TextWordWrap, shown);
    // Each round drops about a twelfth of the text, at least one character, and measures again. A
    // text of 120 characters goes to 110 plus the ellipsis, then to 101 plus the ellipsis, if no
    // spaces are trimmed. The half point of tolerance keeps rounding in the font metrics from
    // cutting a text that fits.
    while (needed.height() > height + 0.5 && shown.size() > 1) {
        // The ellipsis added before goes first, or a short text would lose only it and get it back.
        if (shown.endsWith(QChar(0x2026)))
            shown.chop(1);
        shown.chop(std::max<qsizetype>(1, shown.size() / 12));
        shown = shown.trimmed() + QStringLiteral("…");
        needed = metrics.boundingRect(QRectF(box.topLeft(), QSizeF(box.width(), 1e6)), Qt::TextWordWrap, shown);
        if (shown.size() <= 2)
            break;
    }
    p.drawText(QRectF(box.left(), box.top(), box.width(), height), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               shown);
    // A text shorter than the limit reports its real height, so what the tile draws below moves up
    // when the title takes one line instead of two.
    return std::min(height, needed.height());
}

// `from` at 0, `to` at 1 (both exactly), mixed between as they look on the grid's background (a
// translucent colour mixed as it is would darken or pale on the way).
QColor blend(const QColor &from, const QColor &to, double progress, bool dark)
{
    // Progress outside 0 to 1 also ends at one of the two colours. The ends keep their own alpha,
    // while the colours in between are mixed after both have been laid over the background.
    if (progress <= 0)
        return from;
    if (progress >= 1)
        return to;
    const QColor under = tileColor(ColorToken::bg, dark);
    const auto onBackground = [&under](const QColor &c) { return Motion::mixed(under, QColor(c.rgb()), c.alphaF()); };
    return Motion::mixed(onBackground(from), onBackground(to), progress);
}

} // namespace recording_cards

using namespace recording_cards;

CardGround::CardGround(const QColor &fill, bool dark)
{
    // A card's fill may be translucent, such as the accent at 0.12, so it is first laid over the
    // grid's background to get the colour the texts really stand on.
    const QColor under = tileColor(ColorToken::bg, dark);
    cardGround() = Motion::mixed(under, QColor(fill.rgb()), fill.alphaF());
}

CardGround::~CardGround()
{
    // The ground goes back to invalid, not to an earlier value. Grounds therefore cannot be
    // nested: the inner one ending would leave the rest of the outer card without adapted ink.
    cardGround() = QColor();
}

QColor readableOverCard(const QColor &ink)
{
    return readableOnCard(ink);
}

double starOpacity(bool starred, double shown)
{
    // A set star shows in full whatever the pointer does. An unset one follows `shown`, which the
    // tiles give as a fraction and the rows as 0 or 1.
    return starred ? 1.0 : std::clamp(shown, 0.0, 1.0);
}

namespace {

// The stars being flipped, by recording: their spring's fill and their bounce, and the view whose
// spring moves them (the spring ends with its view; a flip whose view is gone is drawn as its state).
struct StarFlip
{
    // The fill as the spring last set it: 0 is an outline, 1 is full gold. It may briefly pass 1
    // when the spring overshoots, so starLook clamps it before painting.
    double filled = 0;
    SymbolTapEffect bounce{SymbolTapEffect::TapEffect::bounce};
    // Counts the flips of this entry. 0 marks an entry just created, and the growing number is
    // what the bounce effect is given to notice a new tap.
    qint64 taps = 0;
    QPointer<QWidget> view;
};

QHash<QString, StarFlip> &starFlips()
{
    static QHash<QString, StarFlip> flips;
    return flips;
}

// Starts or redirects the animation towards the new state `starred`. `view` must not be null,
// which toggleStar ensures.
void flipStar(const QString &id, bool starred, QWidget *view)
{
    StarFlip &flip = starFlips()[id];
    // A new flip starts from the opposite of the new state. A flip still running in a live view
    // starts from where it is: unstarring at 0.6 runs from 0.6 to 0, so halfway through it stands
    // at 0.3 instead of jumping to full first.
    const double from = flip.taps == 0 || !flip.view ? (starred ? 0.0 : 1.0) : flip.filled;
    // If another view was animating this star, an empty animation of no length takes the spring's
    // place there under the same key.
    if (flip.view && flip.view != view)
        Motion::animate(flip.view, QByteArray("starFlip:" + id.toUtf8()).constData(), 0, QEasingCurve::Linear,
                        [](double) {});
    // The effect is given the current count and then the next one, so that even an effect just
    // created sees the number change.
    flip.bounce.update(flip.taps);
    flip.bounce.update(++flip.taps);
    // Connected only when the view changes, so repeated clicks in the same view do not pile up
    // handlers.
    if (flip.view != view) {
        flip.view = view;
        // The view going mid-spring takes its flips with it, so that no other view draws them half-filled.
        QObject::connect(view, &QObject::destroyed, view, [id, gone = view] {
            // An entry that has since moved to another living view is left alone. `gone` is only
            // compared and not dereferenced, as the widget is being destroyed at this point; the
            // guarded pointer may already read as null, hence the first test.
            const auto it = starFlips().find(id);
            if (it != starFlips().end() && (!it->view || it->view.data() == gone))
                starFlips().erase(it);
        });
    }
    const double to = starred ? 1.0 : 0.0;
    QPointer<QWidget> target(view);
    Motion::spring(view, QByteArray("starFlip:" + id.toUtf8()).constData(),
                   {.response = starSpringResponse, .damping = starSpringDamping}, [id, from, to, target](double v) {
                       // The entry is looked up again on each step instead of being captured by
                       // reference, because it may have been erased, or moved within the hash,
                       // since the last one. A step from a view that no longer owns the flip is
                       // dropped.
                       auto it = starFlips().find(id);
                       if (it == starFlips().end() || it->view != target)
                           return;
                       it->filled = from + (to - from) * v;
                       // The entry goes once the spring has arrived and the bounce is over. From
                       // then on starLook returns nothing and the star is drawn from the
                       // recording's own state. `it` must not be used below this line.
                       if (v >= 1 && !it->bounce.isPlaying())
                           starFlips().erase(it);
                       if (target)
                           target->update();
                   });
}

} // namespace

// Nothing returned means no flip is running. The lookup goes by recording and not by view, so
// while a flip lasts, whichever view paints that recording gets the same look. An entry whose view
// has gone is removed here, or its star would stay half-filled.
std::optional<StarLook> starLook(const QString &recordingId)
{
    const auto it = starFlips().find(recordingId);
    if (it == starFlips().end())
        return std::nullopt;
    if (!it->view) {
        starFlips().erase(it);
        return std::nullopt;
    }
    return StarLook{.filled = std::clamp(it->filled, 0.0, 1.0), .scale = it->bounce.frame().scale};
}

// The preview changes first, so the animation and the model both receive the new state by reading
// it back. Without a view the star changes without animation.
void toggleStar(Recordings::Preview &preview, Recordings::Model *model, QWidget *view)
{
    preview.setStarred(!preview.starred());
    if (view)
        flipStar(preview.id(), preview.starred(), view);
    if (model)
        model->toggleStar(preview.id(), preview.starred());
}

QColor cardFill(const CardFlags &flags, bool dark)
{
    // The order sets the priority: a ticked card looks ticked even while it is hovered or open,
    // and an open one ignores hover.
    if (flags.bulkSelected)
        return tileColor(ColorToken::accent, dark, 0.16);
    if (flags.selected)
        return tileColor(ColorToken::accent, dark, 0.12);
    if (flags.hovered)
        return tileColor(ColorToken::surfaceHover, dark);
    return tileColor(ColorToken::surface, dark);
}

QColor cardOutline(const CardFlags &flags, bool dark)
{
    return flags.selected ? tileColor(ColorToken::accent, dark, 0.5) : tileColor(ColorToken::border, dark);
}

QColor cardFill(const CardFlags &flags, const CardLooks &looks, bool dark)
{
    // Ticks appear at once, without a fade. Otherwise hover is mixed in first and selection over
    // the result, so at full selection hover no longer shows, and with hover 1 and selection 0.5
    // the fill is halfway from the hover colour to the accent tint.
    if (flags.bulkSelected)
        return cardFill(flags, dark);
    const QColor resting
            = blend(tileColor(ColorToken::surface, dark), tileColor(ColorToken::surfaceHover, dark), looks.hover, dark);
    return blend(resting, tileColor(ColorToken::accent, dark, 0.12), looks.selected, dark);
}

QColor cardOutline(const CardLooks &looks, bool dark)
{
    return blend(tileColor(ColorToken::border, dark), tileColor(ColorToken::accent, dark, 0.5), looks.selected, dark);
}

double paintMetaLine(QPainter &p, double left, double centreY, const Recordings::Preview &preview, bool dark,
                     double maxWidth)
{
    // The texts and the kind come from the status cell; the function returns the width it used.
    // Icon kinds reserve a fixed column before the text, 16 points for the dot and the loading
    // ring and 14 for the error triangle, and metaLineWidth counts the same numbers.
    const NotesList::StatusCell cell = NotesList::statusCell(preview);
    const QFont f = font(10, QFont::Medium);
    const QFontMetricsF metrics(f);
    // A text in what is left after `used` points of the line.
    const auto fitted = [&](const QString &text, double used) {
        return metrics.horizontalAdvance(text) <= maxWidth - used
                ? text
                : metrics.elidedText(text, Qt::ElideRight, std::max(0.0, maxWidth - used));
    };
    switch (cell.kind) {
    case NotesList::StatusKind::recording: {
        const QColor danger = tileColor(ColorToken::danger, dark);
        p.setPen(Qt::NoPen);
        p.setBrush(danger);
        p.drawEllipse(QRectF(left + 2, centreY - 4, 8, 8));
        return 16 + drawText(p, left + 16, centreY, fitted(cell.text, 16), f, danger);
    }
    case NotesList::StatusKind::analysing: {
        // The loading indicator, 12 points across, turning on the shared clock like every other.
        const QColor warning = tileColor(ColorToken::warning, dark);
        const LoadingView::Geometry ring = LoadingView::geometry(QSizeF(12, 12), std::nullopt, movingDecorationTime());
        const QPointF centre(left + 6, centreY);
        p.setPen(Qt::NoPen);
        for (const LoadingView::Dot &dot : ring.dots) {
            // Each dot keeps the warning colour and only has its alpha scaled, which produces the
            // fading tail of the ring.
            QColor colour = warning;
            colour.setAlphaF(colour.alphaF() * dot.opacity);
            p.setBrush(colour);
            p.drawEllipse(centre + dot.centre, dot.side / 2, dot.side / 2);
        }
        return 16 + drawText(p, left + 16, centreY, fitted(cell.text, 16), f, warning);
    }
    case NotesList::StatusKind::error: {
        const QColor danger = tileColor(ColorToken::danger, dark);
        Symbols::draw(p, QStringLiteral("exclamationmark.triangle.fill"), QRectF(left, centreY - 5, 10, 10), danger);
        return 14 + drawText(p, left + 14, centreY, fitted(cell.text, 14), f, danger);
    }
    case NotesList::StatusKind::empty:
        return drawText(p, left, centreY, fitted(cell.text, 0), f, tileColor(ColorToken::textTertiary, dark));
    case NotesList::StatusKind::counts: {
        const QColor muted = tileColor(ColorToken::text, dark, 0.28);
        double x = left;
        // The action count is left out where both do not fit, then the topic count is cut.
        const bool both = !cell.topicsText.isEmpty() && !cell.actionsText.isEmpty();
        // With topics 60 wide and actions 70, the full line needs 60 + 14 + 70 = 144. At a limit
        // of 120 the actions are dropped and the topics drawn whole; at 50 the topics are elided
        // as well. Actions without topics stay and are elided if needed.
        const bool actions = !cell.actionsText.isEmpty()
                && (!both || metaLineWidth(preview) <= maxWidth || cell.topicsText.isEmpty());
        if (!cell.topicsText.isEmpty())
            x += drawText(p, x, centreY, fitted(cell.topicsText, 0), f, muted);
        if (both && actions) {
            drawDot(p, x + 6, centreY, dark);
            x += 14;
        }
        // `x - left` is what the topics and the dot have already taken, so the actions are fitted
        // into the rest.
        if (actions)
            x += drawText(p, x, centreY, fitted(cell.actionsText, x - left), f, muted);
        return x - left;
    }
    case NotesList::StatusKind::none:
        break;
    }
    return 0;
}

// The width paintMetaLine would take without a limit. Font, icon columns and the 14 points around
// the dot have to match it, because both the decision to drop the actions and the timeline's split
// of its line rest on this number.
double metaLineWidth(const Recordings::Preview &preview)
{
    const NotesList::StatusCell cell = NotesList::statusCell(preview);
    const QFontMetricsF metrics(font(10, QFont::Medium));
    switch (cell.kind) {
    case NotesList::StatusKind::recording:
    case NotesList::StatusKind::analysing:
        return 16 + metrics.horizontalAdvance(cell.text);
    case NotesList::StatusKind::error:
        return 14 + metrics.horizontalAdvance(cell.text);
    case NotesList::StatusKind::empty:
        return metrics.horizontalAdvance(cell.text);
    case NotesList::StatusKind::counts:
        return metrics.horizontalAdvance(cell.topicsText) + metrics.horizontalAdvance(cell.actionsText)
                + (!cell.topicsText.isEmpty() && !cell.actionsText.isEmpty() ? 14 : 0);
    case NotesList::StatusKind::none:
        break;
    }
    return 0;
}

// Grows leftwards from `right`, since the badge closes a line. An unknown or missing language that
// yields no badge text returns 0, which lets the timeline skip the gap as well.
double paintLanguageBadge(QPainter &p, double right, double centreY, const std::optional<QString> &lang, bool dark)
{
    const QString badge = NotesList::languageBadge(lang);
    if (badge.isEmpty())
        return 0;
    QFont f = font(9, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    const QFontMetricsF metrics(f);
    const double width = metrics.horizontalAdvance(badge) + 8;
    const QRectF box(right - width, centreY - metrics.height() / 2 - 1, width, metrics.height() + 2);
    p.setPen(QPen(tileColor(ColorToken::border, dark), 1));
    p.setBrush(Qt::NoBrush);
    // The half-point inset keeps the 1-point outline inside the box instead of straddling its
    // edge.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setFont(f);
    p.setPen(readableOnCard(tileColor(ColorToken::text, dark, 0.28)));
    p.drawText(box, Qt::AlignCenter, badge);
    return width;
}

void paintStar(QPainter &p, const QRectF &rect, bool starred, double opacity, bool dark,
               const std::optional<StarLook> &look)
{
    if (opacity <= 0)
        return;
    p.save();
    // Multiplied with the painter's own opacity, so a star inside something already faded does not
    // stand out at full strength.
    p.setOpacity(p.opacity() * opacity);
    // A five-pointed star, filled when starred, outlined otherwise; part-way and bouncing while it
    // flips.
    const QPointF centre = rect.center();
    // Moving the centre to the origin and back makes the star grow in place; scaling alone would
    // also push it away from its position.
    if (look && look->scale != 1) {
        p.translate(centre);
        p.scale(look->scale, look->scale);
        p.translate(-centre);
    }
    const double outer = std::min(rect.width(), rect.height()) / 2 - 1.5;
    const double inner = outer * 0.45;
    QPainterPath star;
    // Ten points 36 degrees apart, starting at the top, alternate between the tips and the
    // notches. In a 16-point square the tips lie 8 - 1.5 = 6.5 from the centre and the notches
    // 2.925; the 1.5 leaves room for the outline.
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 == 0 ? outer : inner;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    // A running flip overrides `starred`. The outline is mixed from muted to gold by the same
    // amount that the fill gains alpha, so at 0 there is a plain grey outline and at 1 a solid
    // gold star.
    const double filled = look ? look->filled : (starred ? 1.0 : 0.0);
    const QColor gold = tileColor(ColorToken::warning, dark);
    const QColor color = Motion::mixed(tileColor(ColorToken::text, dark, 0.28), gold, filled);
    p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QColor fill = gold;
    fill.setAlphaF(float(gold.alphaF() * filled));
    p.setBrush(filled > 0 ? fill : QColor(Qt::transparent));
    p.drawPath(star);
    p.restore();
}

void paintCheckbox(QPainter &p, const QRectF &rect, bool on, bool dark)
{
    // In the 16-point star square this leaves a 14-point circle, and the tick's inset below leaves
    // 8 points for the mark.
    const QRectF box = rect.adjusted(1, 1, -1, -1);
    p.setPen(QPen(on ? tileColor(ColorToken::accent, dark) : tileColor(ColorToken::textTertiary, dark), 1.2));
    p.setBrush(on ? tileColor(ColorToken::accent, dark) : QColor(Qt::transparent));
    p.drawEllipse(box);
    if (on)
        Symbols::draw(p, QStringLiteral("checkmark"), box.adjusted(3, 3, -3, -3), tileColor(ColorToken::textInverse, dark));
}

double paintTag(QPainter &p, double left, double centreY, const QString &tag, bool dark)
{
    const QFont f = font(10, QFont::Medium);
    const QFontMetricsF metrics(f);
    // 6 points of padding on each side of the text. paintTimelineRow adds the same 12 when it
    // decides how many tags fit, so a change here has to be made there too.
    const double width = metrics.horizontalAdvance(tag) + 12;
    const QRectF box(left, centreY - 9, width, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(tileColor(ColorToken::accent, dark, 0.12));
    p.drawRoundedRect(box, 5, 5);
    p.setFont(f);
    // The label stands on the tag's tint over the card, not on the card itself, so the tint is
    // passed along for the contrast.
    p.setPen(readableOnCard(tileColor(ColorToken::accent, dark), tileColor(ColorToken::accent, dark, 0.12)));
    p.drawText(box, Qt::AlignCenter, tag);
    return width;
}

// One formatter for every tile, kept for the process: the locale's medium date, no time.
QString tileDate(const QDateTime &date)
{
    return DateFormatter::mediumDate().string(date);
}

QRectF tileStarRect(const QRectF &tile)
{
    // Used for painting and, by the tiles view, for recognising clicks, so the star and its
    // clickable zone move together.
    return QRectF(tile.right() - 12 - 16, tile.top() + 12, 16, 16);
}

void paintTile(QPainter &p, const QRectF &rect, const Recordings::Preview &preview, const CardFlags &flags, bool dark,
               const std::optional<CardLooks> &given)
{
    // Without explicit looks they are derived from the flags.
    const CardLooks looks = given.value_or(CardLooks::of(flags));
    const QRectF card = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(cardOutline(looks, dark), 1));
    p.setBrush(cardFill(flags, looks, dark));
    p.drawRoundedRect(card, 8, 8);
    // Has to be a named object: it covers every text below until the function returns, whereas a
    // temporary would end on this line and leave the texts unadapted.
    const CardGround ground(cardFill(flags, looks, dark), dark);
    // While the recording is analysed two yellow arcs run round the tile's edge, a turn in 3 s.
    if (preview.isEffectivelyProcessing())
        AnalysingBorder::paintArcs(
                p, rect,
                {.cornerRadius = 8, .lineWidth = 1.5, .cycleDuration = 3, .borderColor = Color::Murvane::yellow()},
                movingDecorationTime().value_or(0));
    const QRectF inner = rect.adjusted(12, 12, -12, -12);
    double y = inner.top();
    // Header: the title (two lines) and the star or the selection circle.
    const QRectF star = tileStarRect(rect);
    // The title is 24 points narrower than the content: 16 for the star or checkbox and 8 of space
    // before it.
    const double titleHeight = drawWrapped(p, QRectF(inner.left(), y, inner.width() - 24, inner.height()), preview.title(),
                                           font(13, QFont::DemiBold), tileColor(ColorToken::text, dark), 2);
    // The star's visibility combines hover and selection so that either one at 1 shows it fully;
    // with both at 0.5 it reaches 1 - 0.5 * 0.5 = 0.75. That avoids a dip when one fades out as
    // the other fades in.
    if (flags.selectionMode)
        paintCheckbox(p, star, flags.bulkSelected, dark);
    else
        paintStar(p, star, preview.starred(),
                  starOpacity(preview.starred(), 1 - (1 - looks.hover) * (1 - looks.selected)), dark,
                  starLook(preview.id()));
    // At least the star's 16 points count as header height, so the date does not run into it under
    // a low title.
    y += std::max(titleHeight, 16.0) + 6;
    // Date and duration.
    const QFont small = font(11, QFont::Normal);
    const double lineHeight = QFontMetricsF(small).height();
    double x = inner.left();
    x += drawText(p, x, y + lineHeight / 2, tileDate(preview.date()), small, tileColor(ColorToken::textTertiary, dark));
    const QString duration = preview.durationRepresentable();
    if (!duration.isEmpty()) {
        drawDot(p, x + 6, y + lineHeight / 2, dark);
        drawText(p, x + 14, y + lineHeight / 2, duration, small, tileColor(ColorToken::textTertiary, dark));
    }
    y += lineHeight + 6;
    // Two tags and the number of the others.
    const QStringList tags = preview.tags().value_or(QStringList());
    // A recording without tags takes no space for them, and the summary moves up. With 5 tags two
    // are drawn, followed by "+3".
    if (!tags.isEmpty()) {
        double tx = inner.left();
        for (const QString &tag : tags.mid(0, 2))
            tx += paintTag(p, tx, y + 9, tag, dark) + 4;
        if (tags.size() > 2)
            drawText(p, tx, y + 9, QStringLiteral("+") + QString::number(tags.size() - 2), font(10, QFont::Medium),
                     tileColor(ColorToken::textTertiary, dark));
        y += 18 + 6;
    }
    // The summary (drawn as it is, blank lines included).
    const std::optional<QString> summary = preview.summaryPreview();
    // The footer keeps the last 14 points. The summary gets what lies between the tags and the
    // footer, less 4 points of space, and is left out if the content above already reaches that
    // far.
    const double footerTop = inner.bottom() - 14;
    if (summary && !summary->isEmpty() && y < footerTop)
        drawWrapped(p, QRectF(inner.left(), y, inner.width(), footerTop - y - 4), *summary, small,
                    tileColor(ColorToken::textTertiary, dark), 2);
    // Footer: status line and language badge at the bottom.
    const double footerCentre = std::max(y + 7, inner.bottom() - 7);
    paintMetaLine(p, inner.left(), footerCentre, preview, dark);
    paintLanguageBadge(p, inner.right(), footerCentre, preview.lang(), dark);
}

// The rail takes its row heights from here, so the sum has to match where paintTimelineRow puts
// its lines. With fonts below the minimums a row is 10 + 18 + 4 + 14 + 10 = 56 high, or 38 without
// a duration.
double timelineRowHeight(const Recordings::Preview &preview)
{
    // The lines are as tall as the interface font makes them (it grows with the text size).
    const double title = std::max(18.0, QFontMetricsF(font(13, QFont::DemiBold)).height());
    const double duration
            = preview.durationRepresentable().isEmpty() ? 0 : 4 + std::max(14.0, QFontMetricsF(font(11, QFont::Normal)).height());
    return 10 + title + duration + 10;
}

// The width the title and status line keep before the tags give way.
constexpr double timelineTitleLineMinimum = 180;

TimelineTitleLine timelineTitleLine(double room, double titleWidth, double metaWidth)
{
    constexpr double gap = 8;
    // In a very narrow row the badge and star can leave less than nothing, which counts as 0.
    room = std::max(0.0, room);
    // Without a status line the title gets the whole room, and no gap is set aside.
    if (metaWidth <= 0)
        return {room, 0};
    const double shared = std::max(0.0, room - gap);
    // The status line may take up to half, and more if the title leaves it free. With a room of
    // 208, 200 are shared: a title of 150 and a status of 120 get 100 each, while a title of 60
    // lets the status have its full 120 and keeps 80.
    double meta = std::min(metaWidth, shared / 2);
    if (titleWidth < shared - meta)
        meta = std::min(metaWidth, shared - titleWidth);
    return {shared - meta, meta};
}

QRectF timelineStarRect(const QRectF &row)
{
    // The additional point centres the 16-point star on a title line of the minimum height: 10 + 9
    // and 11 + 8 both give 19. The timeline's click handling uses this same rectangle.
    return QRectF(row.right() - 10 - 16, row.top() + 10 + 1, 16, 16);
}

void paintTimelineRow(QPainter &p, const QRectF &rect, const Recordings::Preview &preview, const CardFlags &flags,
                      bool dark)
{
    const QRectF card = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(cardOutline(flags, dark), 1));
    p.setBrush(cardFill(flags, dark));
    p.drawRoundedRect(card, 8, 8);
    // Named for the same reason as in paintTile: it must last until the row's final text.
    const CardGround ground(cardFill(flags, dark), dark);
    // The same running arcs as a tile's while the recording is analysed.
    if (preview.isEffectivelyProcessing())
        AnalysingBorder::paintArcs(
                p, rect,
                {.cornerRadius = 8, .lineWidth = 1.5, .cycleDuration = 3, .borderColor = Color::Murvane::yellow()},
                movingDecorationTime().value_or(0));
    const QRectF inner = rect.adjusted(10, 10, -10, -10);
    // The centre of the title line, on which the time, badge, tags, title and status all sit. The
    // height uses the same minimum of 18 as timelineRowHeight.
    const double line = inner.top() + std::max(18.0, QFontMetricsF(font(13, QFont::DemiBold)).height()) / 2;
    drawText(p, inner.left(), line, railTime(preview.date()), font(11, QFont::Normal), tileColor(ColorToken::textMuted, dark));
    // Accessories from the right: star or checkbox, badge, two tags.
    const QRectF star = timelineStarRect(rect);
    if (flags.selectionMode)
        paintCheckbox(p, star, flags.bulkSelected, dark);
    else
        paintStar(p, star, preview.starred(), starOpacity(preview.starred(), flags.hovered || flags.selected), dark,
                  starLook(preview.id()));
    // From here `right` moves left as the badge and then the tags take their space; what remains
    // up to `titleLeft` is shared by the title and the status line.
    double right = star.left() - 4;
    const double badge = paintLanguageBadge(p, right, line, preview.lang(), dark);
    if (badge > 0)
        right -= badge + 4;
    // Title and status line in the space left; in a narrow row the tags give way before the title
    // line has less than its minimum.
    const double titleLeft = inner.left() + 46 + 10;
    QStringList tags;
    double tagsWidth = 0;
    for (const QString &tag : preview.tags().value_or(QStringList()).mid(0, 2)) {
        const double width = QFontMetricsF(font(10, QFont::Medium)).horizontalAdvance(tag) + 12 + 4;
        // With 260 points free and two tags needing 50 each, the first leaves 210 and is kept, the
        // second would leave 160 and is not. The first tag that does not fit ends the search, so a
        // shorter one after it is not tried.
        if (right - tagsWidth - width - titleLeft < timelineTitleLineMinimum)
            break;
        tags.append(tag);
        tagsWidth += width;
    }
    // Each counted width includes 4 points of space. Starting 4 further in puts that space before
    // the first tag, and the last tag ends exactly at `right`.
    double tx = right - tagsWidth + 4;
    for (const QString &tag : tags)
        tx += paintTag(p, tx, line, tag, dark) + 4;
    right -= tagsWidth;
    const QFont titleFont = font(13, QFont::DemiBold);
    const TimelineTitleLine share = timelineTitleLine(
            right - titleLeft, QFontMetricsF(titleFont).horizontalAdvance(preview.title()), metaLineWidth(preview));
    const QString title = QFontMetricsF(titleFont).elidedText(preview.title(), Qt::ElideRight, share.title);
    // The status line follows the title as drawn, not the end of the title's share. An elided
    // title is no wider than its share, so title, gap and status together stay within the room.
    const double drawn = drawText(p, titleLeft, line, title, titleFont, tileColor(ColorToken::text, dark));
    // The status line within its part: never under the tags.
    if (share.meta > 0)
        paintMetaLine(p, titleLeft + drawn + 8, line, preview, dark, share.meta);
    const QString duration = preview.durationRepresentable();
    // Drawn below the title line with the same 4-point gap that timelineRowHeight adds, and that
    // function adds no height when the text is empty.
    if (!duration.isEmpty())
        drawText(p, titleLeft, inner.top() + std::max(18.0, QFontMetricsF(titleFont).height()) + 4
                         + QFontMetricsF(font(11, QFont::Normal)).height() / 2,
                 duration, font(11, QFont::Normal), tileColor(ColorToken::textTertiary, dark));
}

} // namespace murvane::Tiles
