// Line drawings of shapes and objects on a 16 x 16 grid.
#include "MurvaneUI/Images/Pictograms.h"

#include <QHash>

#include <cmath>
#include <numbers>

namespace murvane::NSImage::pictograms {

namespace {

// The strokes of each drawing; elements marked class='f' are filled instead.
const QHash<QString, QByteArray> &drawings()
{
    // Each value is only the inside of an SVG: document() adds the frame and the group whose line
    // style the elements inherit. An attribute on an element overrides the group's, as the wider
    // stroke of "lightsaber" does. With the 1.3 stroke, a line reaches 0.65 beyond its path, so
    // paths closer than that to the edge of the grid are cut off in the image. Keys must be
    // unique.
    static const QHash<QString, QByteArray> table = {
        {"circle", "<circle cx='8' cy='8' r='6'/>"},
        {"circle-filled", "<circle class='f' cx='8' cy='8' r='6.5'/>"},
        {"dot", "<circle class='f' cx='8' cy='8' r='3'/>"},
        {"toast-indicator", "<circle class='f' cx='8' cy='8' r='4.5'/>"},
        {"center", "<circle cx='8' cy='8' r='4.5'/><path d='M8 1v3M8 12v3M1 8h3M12 8h3'/><circle class='f' cx='8' cy='8' r='1.2'/>"},
        {"anchor", "<circle cx='8' cy='3.2' r='1.6'/><path d='M8 4.8V14M5 7.5h6M2.5 9.5c0 2.8 2.5 4.5 5.5 4.5s5.5-1.7 5.5-4.5'/>"},
        {"american-football", "<ellipse cx='8' cy='8' rx='6.6' ry='3.8' transform='rotate(-40 8 8)'/><path d='M6 10l4-4M6.6 7.6l1.8 1.8M7.8 6.4l1.8 1.8'/>"},
        {"band-aid", "<rect x='1.5' y='5' width='13' height='6' rx='3' transform='rotate(-45 8 8)'/><rect x='6' y='6' width='4' height='4' transform='rotate(-45 8 8)'/>"},
        {"patch", "<rect x='2.5' y='2.5' width='11' height='11' rx='3'/><path d='M5.5 5.5h5v5h-5z' stroke-dasharray='1.2 1.2'/>"},
        {"bath-tub", "<path d='M1.5 8h13v1.5a3.5 3.5 0 0 1-3.5 3.5H5a3.5 3.5 0 0 1-3.5-3.5zM4 8V3.5A1.5 1.5 0 0 1 7 3.5M4.5 13l-1 1.5M11.5 13l1 1.5'/>"},
        {"bike", "<circle cx='3.8' cy='10.5' r='2.8'/><circle cx='12.2' cy='10.5' r='2.8'/><path d='M3.8 10.5l2.6-5h4l1.8 5M6.4 5.5l2.2 5h-4.8M5.6 3.8h2'/>"},
        {"binoculars", "<circle cx='4.5' cy='10.5' r='3'/><circle cx='11.5' cy='10.5' r='3'/><path d='M2.2 8.5l1.3-5h2l1 5M13.8 8.5l-1.3-5h-2l-1 5M6.8 8.5h2.4'/>"},
        {"bird", "<path d='M2 9.5c2 0 3-1 3.8-2.6C6.8 4.8 8 3.5 10 3.5c1.6 0 2.6 1 2.8 2l1.7.8-1.8.6c-.3 3.5-3 6.1-6.7 6.1H3.5L6 11c-1.8-.1-3.1-.6-4-1.5z'/><circle class='f' cx='10.6' cy='5.6' r='.7'/>"},
        {"boat", "<path d='M1.5 10.5h13l-2 3.5h-9zM8 10.5V1.8l5 7H8M8 3.5L4 8.8h4'/>"},
        {"buoy", "<circle cx='8' cy='8' r='6'/><circle cx='8' cy='8' r='2.6'/><path d='M3.8 3.8l2.3 2.3M12.2 3.8L9.9 6.1M3.8 12.2l2.3-2.3M12.2 12.2L9.9 9.9'/>"},
        {"car", "<path d='M1.5 11V8.5L3.2 4.8A1.5 1.5 0 0 1 4.6 4h6.8a1.5 1.5 0 0 1 1.4.8l1.7 3.7V11zM1.5 8.5h13'/><circle cx='4.5' cy='11.5' r='1.5'/><circle cx='11.5' cy='11.5' r='1.5'/>"},
        {"cart", "<path d='M1 2h2l1.8 8.2h8l1.5-6H4'/><circle cx='5.5' cy='13' r='1.2'/><circle cx='12' cy='13' r='1.2'/>"},
        {"chess-piece", "<circle cx='8' cy='4' r='2.2'/><path d='M6.4 6.2h3.2M6.8 6.4L5.8 11h4.4l-1-4.6M4 14h8l-.7-3H4.7z'/>"},
        {"coin", "<circle cx='8' cy='8' r='6'/><circle cx='8' cy='8' r='3.6'/>"},
        {"coins", "<ellipse cx='9' cy='4.5' rx='5' ry='2.2'/><path d='M4 4.5v3c0 1.2 2.2 2.2 5 2.2s5-1 5-2.2v-3M2 9v2.5c0 1.2 2.2 2.2 5 2.2s5-1 5-2.2'/><path d='M2 9c0-.6.5-1.1 1.3-1.5'/>"},
        {"compass", "<circle cx='8' cy='8' r='6.2'/><path class='f' d='M10.8 5.2L9 9 5.2 10.8 7 7z'/>"},
        {"cricket-ball", "<circle cx='8' cy='8' r='6'/><path d='M4 3.5c2.4 2.4 2.4 6.6 0 9M12 3.5c-2.4 2.4-2.4 6.6 0 9'/>"},
        {"crown", "<path d='M2 12.5h12M2.5 11L1.5 4.5l3.8 3L8 3l2.7 4.5 3.8-3-1 6.5z'/>"},
        {"crypto", "<path d='M8 1.5l5.6 3.2v6.6L8 14.5l-5.6-3.2V4.7zM8 1.5v13M2.4 4.7l11.2 6.6M13.6 4.7L2.4 11.3'/>"},
        {"dna", "<path d='M4.5 1.5c0 4.5 7 8.5 7 13M11.5 1.5c0 4.5-7 8.5-7 13M5.2 4h5.6M6.6 6.4h2.8M6.6 9.6h2.8M5.2 12h5.6'/>"},
        {"female", "<circle cx='8' cy='6' r='4'/><path d='M8 10v5M5.5 12.5h5'/>"},
        {"male", "<circle cx='6.5' cy='9.5' r='4'/><path d='M9.4 6.6L14 2M10 2h4v4'/>"},
        {"fountain-tip", "<path d='M8 14.5L3.5 8.5 5.5 4h5l2 4.5zM8 14.5V9.2M5.5 4V1.5h5V4'/><circle cx='8' cy='8.2' r='1'/>"},
        {"germ", "<circle cx='8' cy='8' r='4'/><path d='M8 1.5V4M8 12v2.5M1.5 8H4M12 8h2.5M3.4 3.4l1.8 1.8M10.8 10.8l1.8 1.8M3.4 12.6l1.8-1.8M10.8 5.2l1.8-1.8'/><circle class='f' cx='6.8' cy='7' r='.8'/><circle class='f' cx='9.3' cy='9' r='.8'/>"},
        {"gift", "<rect x='2' y='6' width='12' height='3' rx='.5'/><path d='M3 9v5h10V9M8 6v8M8 6C6.5 6 4 5.5 4.5 3.7 5 2 7.2 3.2 8 6zM8 6c1.5 0 4-.5 3.5-2.3C11 2 8.8 3.2 8 6z'/>"},
        {"glasses", "<circle cx='4.2' cy='9.5' r='2.7'/><circle cx='11.8' cy='9.5' r='2.7'/><path d='M6.9 9.2c.7-.6 1.5-.6 2.2 0M1.5 9L2.6 5M14.5 9l-1.1-4'/>"},
        {"goal", "<circle cx='8' cy='8' r='6.2'/><circle cx='8' cy='8' r='3.6'/><circle class='f' cx='8' cy='8' r='1.3'/>"},
        {"hammer", "<path d='M9.5 6.5l-7 7M6.2 2.5h4.3l3 3-2 2-2.5-2.5-1.5 1.5-2-2 1.2-1.2z'/>"},
        {"leaderboard", "<path d='M1.5 14.5h13M5.5 14.5V6.5h5v8M1.5 14.5v-5h4M14.5 14.5v-3.5h-4'/>"},
        {"leaf", "<path d='M3 13C3 6.5 6.5 2.5 14 2.5 14 9.5 10 13 3 13zM3 13l6.5-6.5'/>"},
        {"lorry", "<path d='M1.5 3.5h8.5v8H1.5zM10 6.5h2.8l1.7 2.5v2.5H10'/><circle cx='4.2' cy='12' r='1.5'/><circle cx='11.8' cy='12' r='1.5'/>"},
        {"mask", "<path d='M3 5.5c3-1.3 7-1.3 10 0v4.2c-3 2.6-7 2.6-10 0zM3 6.5C1.5 6.5 1 8.8 3 9.5M13 6.5c1.5 0 2 2.3 0 3M5.5 7.3h5M5.5 9.2h5'/>"},
        {"medical-support", "<path d='M6 2h4v4h4v4h-4v4H6v-4H2V6h4z'/>"},
        {"mountain", "<path d='M1 13.5l4.8-8 2.6 4.2L10.5 6.5l4.5 7zM4.3 8l1.5 1.2L7.2 8'/>"},
        {"pill", "<rect x='1.5' y='5.2' width='13' height='5.6' rx='2.8' transform='rotate(-45 8 8)'/><path d='M6 6l4 4'/>"},
        {"racket", "<ellipse cx='9.8' cy='6.2' rx='4' ry='4.5' transform='rotate(45 9.8 6.2)'/><path d='M6.9 9.1l-5 5M7.8 3.9l4.2 4.2M6 6.4l3.6 3.6'/>"},
        {"raindrop", "<path d='M8 1.5C8 1.5 3.5 7 3.5 10a4.5 4.5 0 0 0 9 0C12.5 7 8 1.5 8 1.5z'/>"},
        {"receipt", "<path d='M3 1.5h10v13l-1.7-1.2-1.6 1.2-1.7-1.2-1.7 1.2-1.6-1.2L3 14.5zM5.5 5h5M5.5 7.5h5M5.5 10h3'/>"},
        {"rocket", "<path d='M8 1.5c2.5 2 3.2 5 2.5 8.5h-5C4.8 6.5 5.5 3.5 8 1.5zM5.5 10L3.5 12l.3-3.3 1.9-1.6M10.5 10l2 2-.3-3.3-1.9-1.6M7 12.5L8 14.5l1-2'/><circle cx='8' cy='6' r='1.2'/>"},
        {"rosette", "<circle cx='8' cy='6' r='4.5'/><circle cx='8' cy='6' r='2'/><path d='M5 9.5l-1.5 5L6 13l2 1.5M11 9.5l1.5 5L10 13l-2 1.5'/>"},
        {"ruler", "<rect x='1' y='5' width='14' height='6' rx='1' transform='rotate(-45 8 8)'/><path d='M5.2 7.6l1 1M7 5.8l1.7 1.7M8.8 4l1 1M3.4 9.4l1.7 1.7'/>"},
        {"soccer-ball", "<circle cx='8' cy='8' r='6.2'/><path class='f' d='M8 5.2l2.4 1.7-.9 2.8h-3L5.6 6.9z'/><path d='M8 5.2V1.8M10.4 6.9l3.2-1M9.5 9.7l2 2.8M6.5 9.7l-2 2.8M5.6 6.9l-3.2-1'/>"},
        {"syringe", "<path d='M12.5 1.5l2 2M13.5 2.5L11 5M11.8 4.2l-7.3 7.3-1.5-1.5 7.3-7.3zM4.5 11.5L1.5 14.5M6.5 7.5l1 1M8 6l1 1'/>"},
        {"tennis-ball", "<circle cx='8' cy='8' r='6.2'/><path d='M2.6 5c2.8 1.3 2.8 4.7 0 6M13.4 5c-2.8 1.3-2.8 4.7 0 6'/>"},
        {"torch", "<path d='M3 2.5h10l-2 4v7.5H5V6.5zM3.6 4.2h8.8M8 8.5v2'/>"},
        {"train", "<rect x='3' y='1.5' width='10' height='10' rx='2.5'/><path d='M3 7h10M5.5 14.5l1.5-3M10.5 14.5l-1.5-3'/><circle class='f' cx='5.8' cy='9.2' r='.8'/><circle class='f' cx='10.2' cy='9.2' r='.8'/>"},
        {"tree", "<path d='M8 1.5L3.5 7.5h2.2L2.5 12h11l-3.2-4.5h2.2zM8 12v2.5'/>"},
        {"trophy", "<path d='M4.5 1.5h7V6a3.5 3.5 0 0 1-7 0zM4.5 3H2c0 2.5 1 3.5 2.7 3.7M11.5 3H14c0 2.5-1 3.5-2.7 3.7M8 9.5V12M5 14.5h6L10.3 12H5.7z'/>"},
        {"umbrella", "<path d='M1.5 8a6.5 6.5 0 0 1 13 0zM8 1.5v.5M8 8v5a1.5 1.5 0 0 1-3 0'/>"},
        {"wallet", "<path d='M2 4.5h11a1 1 0 0 1 1 1v7a1 1 0 0 1-1 1H3a1 1 0 0 1-1-1zM2 4.5l8.5-2.8.8 2.8M10.5 8h3.5v3h-3.5a1.5 1.5 0 0 1 0-3z'/>"},
        {"weights", "<path d='M4.5 8h7M1 6.5v3M15 6.5v3'/><rect x='2.5' y='4' width='2' height='8' rx='.6'/><rect x='11.5' y='4' width='2' height='8' rx='.6'/>"},
        {"party-pop", "<path d='M2 14.5L5 5.5l5.5 5.5zM4.2 8l3.8 3.8'/><path d='M9 2.5l.3 1.5M13.5 7l-1.5.3M11 4.8l1.8-1.8'/><circle class='f' cx='12.8' cy='1.8' r='.7'/><circle class='f' cx='14' cy='10' r='.7'/><circle class='f' cx='7' cy='1.5' r='.7'/>"},
        {"lightsaber", "<path d='M14.5 1.5L6.5 9.5' stroke-width='2.2'/><path d='M6.5 9.5L2 14M4.5 9.5l2 2M3.6 12.4l.8-.8'/>"},
    };
    return table;
}

// Takes the body by value because the replacement below changes it; the table's shared entry keeps
// its text and can be used again. Black is only a working colour for callers that recolour the
// shape.
QByteArray document(QByteArray body)
{
    // A literal text replacement, not a style sheet: the mark has to be written exactly as
    // class='f' with single quotes. Without it the element would inherit fill='none' and show only
    // its outline.
    body.replace("class='f'", "fill='#000' stroke='none'");
    return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'>"
           "<g fill='none' stroke='#000' stroke-width='1.3' stroke-linecap='round' stroke-linejoin='round'>"
            + body + "</g></svg>";
}

// A faint ring with the finished part of it as a pie, from the top, clockwise.
QByteArray progressBody(int percent)
{
    QByteArray body = "<circle cx='8' cy='8' r='6.2' stroke-opacity='0.4'/>";
    // The bare ring also serves text that is no number, which svg() converts to 0.
    if (percent <= 0)
        return body;
    // A full turn needs a circle of its own: at 100 the arc would end where it starts, and SVG
    // draws nothing for an arc with equal end points.
    if (percent >= 100)
        return body + "<circle class='f' cx='8' cy='8' r='4.6'/>";
    // The angle in radians, measured from the top: 25 gives pi / 2, 50 gives pi.
    const double angle = percent / 100.0 * 2 * std::numbers::pi;
    // The ring's inner edge lies at 6.2 - 0.65 = 5.55, so a radius of 4.6 leaves a gap of nearly
    // one unit around the pie.
    const double r = 4.6;
    // Two fixed decimals keep the path short and still tell neighbouring percentages from a full
    // turn: 99 ends at 7.71, 3.41, apart from the start at 8.00, 3.40.
    const auto n = [](double v) { return QByteArray::number(v, 'f', 2); };
    // Sine for x and minus cosine for y put angle 0 at the top and turn clockwise, since y grows
    // downwards in SVG. For 25 the end point is 12.60, 8.00; for 75 it is 3.40, 8.00.
    const double x = 8 + r * std::sin(angle);
    const double y = 8 - r * std::cos(angle);
    // Goes from the centre up to the rim, along the arc and back by closing the path. For 25 this
    // is "M8 8V3.40A4.60 4.60 0 0 1 12.60 8.00z". The large-arc flag has to be 1 beyond half a
    // turn, or SVG would pick the short arc between the same points; at exactly 50 both arcs are
    // half circles and the sweep flag, 1 for clockwise, decides.
    return body + "<path class='f' d='M8 8V" + n(8 - r) + "A" + n(r) + ' ' + n(r) + " 0 " + (percent > 50 ? "1" : "0") +
           " 1 " + n(x) + ' ' + n(y) + "z'/>";
}

} // namespace

// Tries the computed progress drawings first and the table last, so a table entry named
// "circle-progress", or starting with "circle-progress-", would not be reached. The result is a
// complete document, or empty bytes for an unknown key.
QByteArray svg(const QString &key)
{
    static const QString progress = QStringLiteral("circle-progress");
    // Without a number there is no pie: the faint ring gets a full-strength quarter arc on the
    // same radius of 6.2, from the top to the right.
    if (key == progress)
        return document(progressBody(0) + "<path d='M8 1.8a6.2 6.2 0 0 1 6.2 6.2'/>");
    // The hyphen is part of the test, so a longer word that merely begins the same goes on to the
    // table. "circle-progress-40" leaves "40" and draws 40 percent; values below 0 or above 100
    // end as an empty or a full ring.
    if (key.startsWith(progress + u'-'))
        return document(progressBody(key.mid(progress.size() + 1).toInt()));
    // The iterator and the end it is compared with must come from the same hash; drawings()
    // returns a reference to its one static table, so the separate calls agree.
    const auto it = drawings().constFind(key);
    return it == drawings().constEnd() ? QByteArray() : document(*it);
}

// Builds its own document instead of using document(), because the letters need a fill and no
// outline, the reverse of the group style there.
QByteArray glyphSvg(const QString &text)
{
    // Characters such as '<' would otherwise open a tag and make the drawing unreadable.
    const QByteArray escaped = text.toHtmlEscaped().toUtf8();
    // The frame runs from 1.25 to 14.75, so its 1.3 stroke stays inside the grid at 0.6 to 15.4.
    // text-anchor centres the text across only, which is why the baseline sits at 11.2, below the
    // middle. Two or more characters shrink from 9 to 7.5; the count is of the unescaped text, so
    // "&" keeps the large size.
    return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'>"
           "<rect x='1.25' y='1.25' width='13.5' height='13.5' rx='3' fill='none' stroke='#000' stroke-width='1.3'/>"
           "<text x='8' y='11.2' font-family='sans-serif' font-weight='600' font-size='"
            + QByteArray::number(text.size() > 1 ? 7.5 : 9) + "' text-anchor='middle' fill='#000'>" + escaped + "</text></svg>";
}

} // namespace murvane::NSImage::pictograms
