// Onboarding film: template picker, export menu and surfaces.
#include "Murvane/Onboarding/JourneySurfaces.h"

#include "Murvane/Localization/Localization.h"
#include "Murvane/Onboarding/JourneyFilm.h"
#include "Murvane/Onboarding/JourneyFilmPaint.h"

#include "MurvaneAPI/Authorized/TemplateKind.h"
#include "MurvanePlatform/Json/EnumTable.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace murvane::JourneyFilm {

namespace {

// Works out and paints three passages of the film: the scrolling template card, the export menu
// whose rows get ticked one after another, and the product on several devices. For each passage,
// small functions turn the film time into a state of opacity, offsets and scales, and a paint
// function asks for that state and returns early when nothing would be visible. No step depends on
// the frame before, so times can be painted in any order. What stays between frames is two image
// caches, one for the picker's list and one for the device pictures. Positions such as 808, 292
// are stage coordinates, so the painter must already be set up for the stage.
const QColor kMenuFill(252, 252, 254);
const QColor kMenuOutline(228, 232, 239);
const QColor kMenuShadow(8, 10, 16, int(0.34 * 255));
const QColor kMenuInk(41, 45, 53);
const QColor kMenuPaleGrey(162, 168, 180);
const QColor kMenuGrey(134, 137, 144);
const QColor kMenuBlue(57, 110, 214);
const QColor kMenuViolet(124, 58, 237);
const QColor kMenuGreen(15, 138, 95);
const QColor kPhoneBezel(26, 29, 36);

} // namespace

// Searches from the end for the last shape with appliesAt not after t, so the shapes must be in
// ascending order of time. With shapes at 10, 20 and 30, a t of 25 picks the second; before 10 the
// first one stands. The shape is then matched to a row by exact name. Having no shapes or no
// matching row gives 0, so a result of 0 doesn't prove that a row exists.
int pickerSelection(double t, const QList<TemplateShape> &shapes, const QList<PickerRow> &rows)
{
    if (shapes.isEmpty())
        return 0;
    const TemplateShape *current = &shapes.first();
    for (auto it = shapes.crbegin(); it != shapes.crend(); ++it) {
        if (it->appliesAt <= t) {
            current = &*it;
            break;
        }
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].name == current->name)
            return i;
    }
    return 0;
}

int builtinTemplateCount()
{
    // The number comes from the enum's cases, not from pickerRows(), so it need not equal the
    // number of rows in the list.
    return int(allCases<Authorized::TemplateKind>().size());
}

PickerState templatePicker(double t)
{
    PickerState state;
    state.opacity = window(t, 23.4, 23.8, 29.1, 29.5);
    // The slide follows the opacity and not the time, so the card leaves by the way it came: 22 to
    // the right at an eased value of 0, in place at 1.
    state.offsetX = 22 * (1 - easeOut(state.opacity));
    // The distance is fixed and not derived from the list's height. paintTemplatePicker() copes
    // with a list that ends before the viewport does.
    state.scroll = 696 * easeInOut(ramp(t, 24.4, 25.8));
    state.selected = pickerSelection(t, templateShapes(), pickerRows());
    return state;
}

ExportMenuState exportMenu(double t)
{
    ExportMenuState state;
    state.opacity = window(t, 31.6, 31.9, 34.2, 34.6);
    state.scale = 0.96 + 0.04 * easeOut(state.opacity);
    return state;
}

DestinationState destinationRow(double t, int index, bool connected)
{
    DestinationState state;
    // Each row starts 0.34 after the one above and takes 0.4, so neighbours overlap slightly: row
    // 0 runs from 31.6 to 32.0, row 1 from 31.94 to 32.34. The index is the place in the whole
    // list, so an unconnected row still uses up its turn and leaves a pause.
    state.tick = connected ? ramp(t, 31.6 + 0.34 * index, 32.0 + 0.34 * index) : 0;
    state.showsCheck = state.tick > 0.02;
    // The scale and the tint are set only together with the check, so they are to be read only
    // when showsCheck is true, as paintExportMenu() does.
    if (state.showsCheck) {
        state.checkScale = back(state.tick);
        state.tintOpacity = 0.06 * state.tick;
    }
    return state;
}

int furtherIntegrations(int listed)
{
    // With 12 integrations and 5 listed this gives 7; a list longer than the total gives 0 and not
    // a negative number.
    return std::max(0, exportIntegrationCount() - listed);
}

double surfacesOpacity(double t)
{
    // The last two times are 0.001 apart, so the surfaces end with a cut where the picker and the
    // menu fade out.
    return window(t, 35.5, 36.0, 39.199, 39.2);
}

SurfaceState surfaceState(const Surface &surface, double t)
{
    SurfaceState state;
    const double p = ramp(t, surface.appearAt, surface.appearAt + 0.7);
    // The cube makes the rise quick at first and slow at the end: 26 at p = 0, 3.25 at p = 0.5 and
    // 0 at p = 1. It is added to y, which grows downwards, so a surface comes up from below.
    state.lift = 26 * std::pow(1 - p, 3);
    state.centre = QPointF(494 + surface.offsetX, 300 + surface.offsetY + state.lift);
    // The entrance multiplies the surface's own scale: one of scale 0.8 grows from 0.72 to 0.8 as
    // back(p) goes from 0 to 1.
    state.scale = surface.scale * (0.9 + 0.1 * back(p));
    // A scale of 1 or more marks a front surface, fully opaque in the end; smaller ones stop at
    // 0.92 and get order 0, which paintSurfaces() draws first.
    state.opacity = (surface.scale >= 1 ? 1 : 0.92) * p;
    state.order = surface.scale >= 1 ? 1 : 0;
    // The bezel depends on the surface's name, while devicePicture() chooses its drawing by
    // assetName. Renaming the surface alone would lose the frame and keep the phone picture.
    state.framed = surface.name == QLatin1String("iOS");
    return state;
}

namespace {

void paintCheckmark(QPainter &painter, const QPointF &centre, double size, const QColor &colour)
{
    painter.save();
    painter.setPen(QPen(colour, size * 0.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // A size of 9 gives h = 4.5 and a pen of 1.8, with points at (-4.5, 0), (-1.35, 3.15) and
    // (4.5, -3.15) from the centre. The mark is thus as wide as `size` and 0.7 of it high.
    const double h = size / 2;
    painter.drawPolyline(
            QPolygonF({QPointF(centre.x() - h, centre.y()), QPointF(centre.x() - h * 0.3, centre.y() + h * 0.7),
                       QPointF(centre.x() + h, centre.y() - h * 0.7)}));
    painter.restore();
}

// Leaves its brush and pen set on the painter, so callers save before and restore after. The
// half-unit inset keeps the outline, which is 1 wide, inside the card.
void paintMenuCard(QPainter &painter, const QRectF &card)
{
    paintSoftShadow(painter, card, 12, 23, 20, kMenuShadow);
    painter.setBrush(kMenuFill);
    painter.setPen(QPen(kMenuOutline, 1));
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

constexpr double kPickerWidth = 232;
constexpr double kPickerViewport = 214;

// One height for all rows: padding, name, gap, shape line, padding. paintPickerRows() steps by it
// and pickerList() sizes its image with it, so both have to go on using this function.
double pickerRowHeight()
{
    return 8 + QFontMetricsF(filmFont(11.5)).height() + 2 + QFontMetricsF(filmFont(9.5)).height() + 8;
}

// Every row of the picker, from the list's top, with row `selected` marked.
void paintPickerRows(QPainter &painter, double width, int selected)
{
    const double rowHeight = pickerRowHeight();
    const QList<PickerRow> &rows = pickerRows();
    // This start and the step of rowHeight + 2 are repeated in the height that pickerList() works
    // out. Changing them only here would cut off the last rows or leave space below them.
    double rowTop = 8;
    const QFont shapeFont = filmFont(9.5);
    const QFont emojiFont = filmFont(13);
    for (int i = 0; i < rows.size(); ++i, rowTop += rowHeight + 2) {
        const bool isSelected = i == selected;
        const QRectF row(6, rowTop, width - 12, rowHeight);
        if (isSelected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(filmColour(kMenuViolet, 0.08));
            painter.drawRoundedRect(row, 8, 8);
        }
        const double emojiWidth = QFontMetricsF(emojiFont).horizontalAdvance(rows[i].emoji) + 1;
        filmLine(painter, rows[i].emoji, emojiFont, kMenuInk, QRectF(row.left() + 8, row.top(), emojiWidth, rowHeight));
        const double textLeft = row.left() + 8 + emojiWidth + 9;
        // The selected row gives up 18 for its check, 9 for the mark and 9 for the gap. At a width
        // of 232 with an emojiWidth of 18, the text starts at 41 and gets 177, or 159 when
        // selected.
        const double textWidth = row.right() - 8 - (isSelected ? 9 + 9 : 0) - textLeft;
        const QFont nameFont = filmFont(11.5, isSelected ? QFont::DemiBold : QFont::Medium);
        const double nameHeight = QFontMetricsF(nameFont).height();
        filmLine(painter, rows[i].name, nameFont, kMenuInk, QRectF(textLeft, row.top() + 8, textWidth, nameHeight));
        filmLine(painter, rows[i].shape, shapeFont, kMenuPaleGrey,
                 QRectF(textLeft, row.top() + 8 + nameHeight + 2, textWidth, QFontMetricsF(shapeFont).height()));
        if (isSelected)
            paintCheckmark(painter, QPointF(row.right() - 8 - 4.5, row.center().y()), 9, kMenuViolet);
    }
}

// The reference points into the static hash, and a later call may clear or grow that hash. Use the
// image before asking for another, and don't keep the reference.
const QImage &pickerList(int selected, double width, double pixelRatio)
{
    static QHash<QString, QImage> lists;
    // The selection, the width, the pixel ratio and the application's font each lead to an image
    // of their own. Anything else the rows come to depend on must join the key, or an old image
    // would be shown.
    const QString key
            = QStringLiteral("%1/%2/%3/").arg(selected).arg(width).arg(pixelRatio) + QGuiApplication::font().key();
    auto it = lists.find(key);
    if (it != lists.end())
        return *it;
    // The check comes after the lookup, so a hit never clears the hash. At most 9 images are held;
    // the next new key drops them all and starts again.
    if (lists.size() > 8)
        lists.clear();
    const double height = 8 + pickerRows().size() * (pickerRowHeight() + 2);
    // Rounding up keeps a fractional last pixel row. At a ratio of 1.5 a width of 232 gives 348
    // pixels.
    QImage image(QSize(int(std::ceil(width * pixelRatio)), int(std::ceil(height * pixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    // Has to be set before the painter is opened, so that the rows are laid out in the card's
    // units and not in pixels.
    image.setDevicePixelRatio(pixelRatio);
    // The memory of a new QImage is uninitialised, and the rows don't cover all of it.
    image.fill(Qt::transparent);
    QPainter draw(&image);
    draw.setRenderHint(QPainter::Antialiasing);
    draw.setRenderHint(QPainter::TextAntialiasing);
    paintPickerRows(draw, width, selected);
    // The painter ends before the image goes into the hash, so a finished image is stored and not
    // one still being painted.
    draw.end();
    return *lists.insert(key, image);
}

} // namespace

void paintTemplatePicker(QPainter &painter, double t)
{
    const PickerState state = templatePicker(t);
    if (state.opacity <= 0)
        return;
    const QFont titleFont = filmFont(13, QFont::Bold);
    const QFont noteFont = filmFont(10.5);
    const QString note = localized(QStringLiteral("onboarding.journey.picker_note"));
    const double headerHeight = QFontMetricsF(titleFont).height() + 12;
    // The width and the final 2 match those in the filmText() call below; if they differed, the
    // card's height would not fit the note.
    const double noteHeight = filmTextSize(note, noteFont, kPickerWidth - 24, 2).height();
    // The terms follow the order in which the parts are painted, so a change to any step of y
    // below belongs here too. With a headerHeight of 28 and a noteHeight of 26 the sum is 308, and
    // the card's top lies at 292 - 154 = 138.
    const double height = 14 + headerHeight + 1 + kPickerViewport + 1 + 10 + noteHeight + 14;
    const QRectF card(808 - kPickerWidth / 2 + state.offsetX, 292 - height / 2, kPickerWidth, height);
    // The card fades as one piece, over its own shadow.
    paintFadedGroup(painter, card.adjusted(-26, -26, 26, 46), state.opacity, [&](QPainter &painter) {
        painter.save();
        paintMenuCard(painter, card);
        double y = card.top() + 14;
        const double left = card.left() + 12;
        const double inner = kPickerWidth - 24;
        const QString count = localized(QStringLiteral("onboarding.journey.builtin_count")).arg(builtinTemplateCount());
        const QFont countFont = filmFont(10);
        // The count is measured first and keeps the right end of the header; the title gets what
        // is left, less a gap of 8.
        const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count) + 1;
        filmLine(painter, localized(QStringLiteral("onboarding.journey.templates_window")), titleFont, kMenuInk,
                 QRectF(left, y, inner - countWidth - 8, headerHeight - 12));
        filmLine(painter, count, countFont, kMenuPaleGrey,
                 QRectF(left + inner - countWidth, y, countWidth, headerHeight - 12));
        y += headerHeight;
        painter.fillRect(QRectF(card.left(), y, card.width(), 1), kMenuOutline);
        y += 1;
        // The list, moved up by the scroll and clipped to its viewport. Its rows change only with the
        // selection, so the whole list is drawn once per selection and a slice of it shown per frame.
        const QImage &list = pickerList(state.selected, card.width(),
                                        painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        const double scale = list.devicePixelRatioF();
        // list.height() is in pixels, so it is divided by the ratio before the scroll comes off. A
        // list of 1640 pixels at ratio 2 is 820 high, and a scroll of 696 leaves 124 of the 214 to
        // show. Scrolled past its end, it shows nothing.
        const double visible = std::min(kPickerViewport, std::max(0.0, list.height() / scale - state.scroll));
        if (visible > 0) {
            // The target is in card units and the source in pixels: a scroll of 100 at ratio 2
            // reads from pixel row 200. Both cover the same height of the list, so it isn't
            // stretched.
            painter.drawImage(QRectF(card.left(), y, card.width(), visible), list,
                              QRectF(0, state.scroll * scale, list.width(), visible * scale));
        }
        // Moves on by the full viewport and not by `visible`, so the line and the note stay put
        // when the list runs out.
        y += kPickerViewport;
        painter.fillRect(QRectF(card.left(), y, card.width(), 1), kMenuOutline);
        y += 1 + 10;
        filmText(painter, note, noteFont, kMenuPaleGrey, left, y, inner, true, false, 2);
        painter.restore();
    });
}

void paintExportMenu(QPainter &painter, double t)
{
    const ExportMenuState state = exportMenu(t);
    if (state.opacity <= 0)
        return;
    constexpr double kWidth = 216;
    const QFont headingFont = filmFont(9.5, QFont::DemiBold, false, 1);
    const QFont moreFont = filmFont(10.5, QFont::DemiBold);
    const double headingHeight = QFontMetricsF(headingFont).height();
    const double nameHeight = QFontMetricsF(filmFont(11.5)).height();
    // The 15 is the height of the logo tile, so a row is at least 27 high even with a small font.
    const double rowHeight = 6 + std::max(15.0, nameHeight) + 6;
    const QList<Destination> &list = destinations();
    // A gap of 1 lies between rows only: 5 rows of 27 take 135 + 4 = 139. The max keeps an empty
    // list from counting -1.
    const double rowsHeight = list.size() * rowHeight + std::max<qsizetype>(0, list.size() - 1) * 1;
    const double moreHeight = QFontMetricsF(moreFont).height();
    const double height = 14 + headingHeight + 8 + rowsHeight + 6 + 1 + 9 + moreHeight + 14;
    const QRectF card(812 - kWidth / 2, 352 - height / 2, kWidth, height);
    // The menu grows from the stage's top left corner, so it also drifts there while small.
    painter.save();
    // At 0.96 the card's centre of 812, 352 is drawn at about 779.5, 337.9, and it moves out to
    // its place as the scale reaches 1.
    painter.scale(state.scale, state.scale);
    // The bounds reach beyond the card, furthest below it, to leave room for the shadow that
    // paintMenuCard() draws outside the card.
    paintFadedGroup(painter, card.adjusted(-26, -26, 26, 46), state.opacity, [&](QPainter &painter) {
        painter.save();
        paintMenuCard(painter, card);
        double y = card.top() + 14;
        filmLine(painter, localized(QStringLiteral("onboarding.journey.export_to")), headingFont, kMenuPaleGrey,
                 QRectF(card.left() + 12, y, kWidth - 24, headingHeight));
        y += headingHeight + 8;
        for (int i = 0; i < list.size(); ++i) {
            const Destination &destination = list[i];
            const DestinationState row = destinationRow(t, i, destination.connected);
            const QRectF box(card.left() + 6, y, kWidth - 12, rowHeight);
            if (row.showsCheck) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(filmColour(kMenuGreen, row.tintOpacity));
                painter.drawRoundedRect(box, 6, 6);
            }
            painter.save();
            // Unconnected destinations: a dimmed, nearly grey logo.
            QColor tile = destination.color;
            if (!destination.connected) {
                const int grey = qGray(tile.rgb());
                // Keeps a fifth of each channel's distance from the grey: a red of 200 over a grey
                // of 100 becomes 120.
                tile = QColor(int(grey + (tile.red() - grey) * 0.2), int(grey + (tile.green() - grey) * 0.2),
                              int(grey + (tile.blue() - grey) * 0.2));
                // Multiplies the opacity already set instead of replacing it. The restore after
                // the tile ends the dimming, so the name isn't faded as well but takes its own
                // grey.
                painter.setOpacity(painter.opacity() * 0.45);
            }
            paintMonogramTile(painter, QRectF(box.left() + 6, box.center().y() - 7.5, 15, 15), destination.name, tile);
            painter.restore();
            const QFont nameFont = filmFont(11.5, destination.connected ? QFont::Medium : QFont::Normal);
            // The text starts 30 into the box and leaves 24 free at the right, which is 150 of the
            // 204. The room for the check is kept in rows without one too, so a name doesn't
            // change its width when its check appears.
            filmLine(painter, destination.name, nameFont, destination.connected ? kMenuInk : kMenuGrey,
                     QRectF(box.left() + 6 + 15 + 9, box.top(), box.width() - 6 - 15 - 9 - 6 - 18, rowHeight));
            if (row.showsCheck) {
                painter.save();
                painter.setOpacity(painter.opacity() * row.tick);
                const QPointF centre(box.right() - 6 - 4.5, box.center().y());
                // The origin moves to the mark's centre before scaling, so the mark grows on the
                // spot; scaling alone would also shift it across the menu.
                painter.translate(centre);
                painter.scale(row.checkScale, row.checkScale);
                paintCheckmark(painter, QPointF(0, 0), 9, kMenuGreen);
                painter.restore();
            }
            y += rowHeight + 1;
        }
        // Takes back the gap added after the last row, which rowsHeight doesn't count.
        y += 6 - 1;
        painter.fillRect(QRectF(card.left(), y, card.width(), 1), kMenuOutline);
        y += 1 + 9;
        filmLine(painter,
                 localized(QStringLiteral("onboarding.journey.more_integrations"))
                         .arg(furtherIntegrations(int(list.size()))),
                 moreFont, kMenuBlue, QRectF(card.left() + 12, y, kWidth - 24, moreHeight));
        painter.restore();
    });
    painter.restore();
}

namespace {

// Our own pictures of the product on each device: a dark window of the meeting list and notes.
QImage devicePicture(const QString &assetName, QSize size)
{
    // Pictures are kept by name and size and never dropped. That suits a small set of fixed sizes;
    // a size that changed from frame to frame would add an image each time.
    static QHash<QString, QImage> pictures;
    const QString key = assetName + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
    auto it = pictures.find(key);
    if (it != pictures.end())
        return *it;
    // Two pixels for each unit, whatever the screen's ratio. With the ratio set on the image, the
    // code below draws in plain units: a size of 150 by 320 makes an image of 300 by 640.
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(0, 0, size.width(), size.height());
    QLinearGradient backdrop(all.topLeft(), all.bottomRight());
    backdrop.setColorAt(0, QColor(30, 36, 52));
    backdrop.setColorAt(1, QColor(18, 21, 30));
    p.fillRect(all, backdrop);
    const QColor line(255, 255, 255, 40);
    const QColor strong(255, 255, 255, 90);
    const QColor accent(57, 110, 214);
    auto bars = [&](double left, double top, double width, int count, double gap) {
        for (int i = 0; i < count; ++i) {
            // The test for every third line comes first, so the widths run 0.95, 0.8, 0.55, 0.8,
            // 0.95, 0.55 and then repeat.
            const double w = width * (i % 3 == 2 ? 0.55 : i % 2 ? 0.8 : 0.95);
            p.fillRect(QRectF(left, top + i * gap, w, 3), i == 0 ? strong : line);
        }
    };
    auto noteCard = [&](const QRectF &card) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(252, 252, 254));
        p.drawRoundedRect(card, 6, 6);
        p.setBrush(QColor(52, 211, 153));
        p.drawRoundedRect(QRectF(card.left() + 8, card.top() + 8, 2.5, 14), 1, 1);
        p.fillRect(QRectF(card.left() + 15, card.top() + 9, card.width() * 0.45, 4), QColor(41, 45, 53));
        p.fillRect(QRectF(card.left() + 15, card.top() + 17, card.width() * 0.3, 3), QColor(162, 168, 180));
        // At most six lines, and none that would start within 6 of the card's bottom: a card 70
        // high takes four, the fourth at 59 and a fifth at 68 being too low.
        for (int i = 0; i < 6 && card.top() + 32 + i * 9 < card.bottom() - 6; ++i) {
            p.setBrush(i % 3 == 0 ? accent : QColor(219, 223, 230));
            p.drawEllipse(QRectF(card.left() + 9, card.top() + 31 + i * 9, 3.5, 3.5));
            p.fillRect(
                    QRectF(card.left() + 17, card.top() + 32 + i * 9, (card.width() - 26) * (i % 2 ? 0.7 : 0.9), 2.5),
                    QColor(120, 126, 138));
        }
    };
    if (assetName == QLatin1String("surface_macos")) {
        p.fillRect(QRectF(0, 0, all.width(), 18), QColor(14, 16, 23));
        const QColor dots[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
        for (int i = 0; i < 3; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(dots[i]);
            p.drawEllipse(QRectF(8 + i * 11, 5.5, 7, 7));
        }
        p.fillRect(QRectF(0, 18, all.width() * 0.27, all.height() - 18), QColor(255, 255, 255, 10));
        bars(10, 32, all.width() * 0.27 - 20, 9, 14);
        // The note card is painted later and covers most of this strip. At a width of 300 the
        // strip spans 87 to 147 and the card begins at 94, which leaves 7 in view.
        p.fillRect(QRectF(all.width() * 0.27 + 6, 38, all.width() * 0.2, 60), QColor(255, 255, 255, 12));
        noteCard(QRectF(all.width() * 0.3 + 4, 28, all.width() * 0.68 - 12, all.height() - 40));
    } else if (assetName == QLatin1String("surface_ios")) {
        p.fillRect(QRectF(all.width() / 2 - 18, 6, 36, 8), QColor(0, 0, 0));
        p.fillRect(QRectF(12, 28, all.width() * 0.5, 5), strong);
        // The rows have fixed places and end at 44 + 150 + 24 = 218. The round button starts 40
        // above the bottom, so in a picture less than 258 high it would overlap the last row.
        for (int i = 0; i < 6; ++i) {
            const QRectF row(10, 44 + i * 30, all.width() - 20, 24);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, i == 1 ? 28 : 12));
            p.drawRoundedRect(row, 5, 5);
            p.fillRect(QRectF(row.left() + 8, row.top() + 7, row.width() * 0.6, 3), strong);
            p.fillRect(QRectF(row.left() + 8, row.top() + 14, row.width() * 0.35, 2.5), line);
        }
        p.setBrush(QColor(199, 46, 43));
        p.drawEllipse(QRectF(all.width() / 2 - 14, all.height() - 40, 28, 28));
    } else if (assetName == QLatin1String("surface_chrome")) {
        p.fillRect(QRectF(0, 0, all.width(), 22), QColor(14, 16, 23));
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(8, 6, 10, 10), 3, 3);
        p.fillRect(QRectF(24, 9, 40, 4), strong);
        // The card ends 40 above the bottom and the button starts 32 above it, which leaves a gap
        // of 8.
        noteCard(QRectF(8, 30, all.width() - 16, all.height() - 70));
        p.setBrush(QColor(199, 46, 43));
        p.drawRoundedRect(QRectF(8, all.height() - 32, all.width() - 16, 22), 11, 11);
    } else {
        // Any other asset name ends up here, so a surface with a new name gets this picture until
        // it has a branch of its own.
        p.fillRect(QRectF(0, 0, all.width(), 20), QColor(14, 16, 23));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 22));
        p.drawRoundedRect(QRectF(all.width() * 0.2, 5, all.width() * 0.6, 10), 5, 5);
        bars(10, 32, all.width() * 0.25, 6, 14);
        noteCard(QRectF(all.width() * 0.32, 28, all.width() * 0.64, all.height() - 36));
    }
    p.end();
    return *pictures.insert(key, image);
}

void paintSurface(QPainter &painter, const Surface &surface, const SurfaceState &state)
{
    const QSizeF frame = surface.frameSize;
    // The bezel is added around the frame, so the screen keeps its size: a frame of 100 by 200
    // becomes 107 by 207.
    const double inset = state.framed ? 3.5 : 0;
    const QSizeF picture(frame.width() + 2 * inset, frame.height() + 2 * inset);
    const QFont nameFont = filmFont(11, QFont::Medium);
    const double captionHeight = std::max(QFontMetricsF(nameFont).height(), 14.0);
    // The picture and its caption are centred as one block on state.centre. With a picture 200
    // high and a caption of 14 the total is 224: the picture runs from -112 to 88 and the caption
    // from 98 to 112.
    const double total = picture.height() + 10 + captionHeight;
    painter.save();
    painter.setOpacity(painter.opacity() * state.opacity);
    // Translating before scaling keeps the centre in stage units and lets the surface grow around
    // it.
    painter.translate(state.centre);
    painter.scale(state.scale, state.scale);
    const QRectF outer(-picture.width() / 2, -total / 2, picture.width(), picture.height());
    // The outer corner is rounder by the inset, so the bezel stays equally wide around the
    // corners.
    const double outerRadius = surface.cornerRadius + inset;
    paintSoftShadow(painter, outer, outerRadius, 18, 12, QColor(0, 0, 0, int(0.45 * 255)));
    if (state.framed) {
        painter.setBrush(kPhoneBezel);
        painter.setPen(QPen(filmWhite(0.22), 1));
        painter.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), outerRadius, outerRadius);
    }
    const QRectF screen = outer.adjusted(inset, inset, -inset, -inset);
    QPainterPath clip;
    clip.addRoundedRect(screen, surface.cornerRadius, surface.cornerRadius);
    painter.save();
    // Intersecting keeps any clip already on the painter. The restore after the image lifts this
    // clip again, as the caption lies outside the screen.
    painter.setClipPath(clip, Qt::IntersectClip);
    // The picture is made for whole units and drawn into the exact screen: a frame 150.4 wide gets
    // one of 150, stretched slightly.
    painter.drawImage(screen, devicePicture(surface.assetName, frame.toSize()));
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(filmWhite(0.16), 1));
    painter.drawRoundedRect(screen.adjusted(0.5, 0.5, -0.5, -0.5), surface.cornerRadius, surface.cornerRadius);
    // The caption: the name and, where there is one, its badge.
    const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(surface.name) + 1;
    const QFont badgeFont = filmFont(8, QFont::DemiBold);
    // A surface without a key and one whose text is empty are treated alike: no pill, and no gap
    // for one.
    const QString badge = surface.badgeKey ? localized(*surface.badgeKey) : QString();
    const double badgeWidth = badge.isEmpty() ? 0 : QFontMetricsF(badgeFont).horizontalAdvance(badge) + 10;
    const double captionWidth = nameWidth + (badge.isEmpty() ? 0 : 5 + badgeWidth);
    const double captionTop = outer.bottom() + 10;
    // The name and the badge are centred together. With a name of 40 and a badge of 30 the caption
    // is 75 wide, the name starts at -37.5 and the badge at 7.5.
    double x = -captionWidth / 2;
    filmLine(painter, surface.name, nameFont, filmWhite(0.72), QRectF(x, captionTop, nameWidth, captionHeight));
    if (!badge.isEmpty()) {
        x += nameWidth + 5;
        const double badgeHeight = QFontMetricsF(badgeFont).height() + 4;
        const QRectF pill(x, captionTop + (captionHeight - badgeHeight) / 2, badgeWidth, badgeHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(filmWhite(0.14));
        painter.drawRoundedRect(pill, badgeHeight / 2, badgeHeight / 2);
        filmLine(painter, badge, badgeFont, filmWhite(0.7), pill, Qt::AlignCenter);
    }
    painter.restore();
}

} // namespace

void paintSurfaces(QPainter &painter, double t)
{
    const double opacity = surfacesOpacity(t);
    if (opacity <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    // Two passes put the front surfaces over the smaller ones, wherever they stand in the list;
    // within a pass, the list's order decides. surfaceState() gives only 0 or 1, and a further
    // order would have to be added here to be painted at all.
    for (int order : {0, 1}) {
        for (const Surface &surface : surfaces()) {
            const SurfaceState state = surfaceState(surface, t);
            if (state.order == order && state.opacity > 0)
                paintSurface(painter, surface, state);
        }
    }
    painter.restore();
}

} // namespace murvane::JourneyFilm
