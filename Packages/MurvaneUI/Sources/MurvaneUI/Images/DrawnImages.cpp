// Images drawn in code: masks, tints, solid rectangles, dashed lines, progress rings and avatars.
#include "MurvaneUI/Images/DrawnImages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <qdrawutil.h>
#include <QRegularExpression>

#include <cmath>

namespace murvane {

// Paints each picture into a fresh canvas from makeCanvas() and returns it; when no canvas can be
// made, the null image goes back unpainted. An avatar passes through several helpers: the name
// gives initials, their byte sum picks a palette colour, the two shade functions spread that
// colour into a gradient, and the text is drawn last. Cap insets travel inside the image itself as
// a text entry.
qint64 String::utf8ByteSum(const QString &text)
{
    qint64 sum = 0;
    // A plain char may be signed, so the bytes go through quint8: "é" counts 195 + 169 = 364. A
    // negative sum would give avatarColor() an index below zero.
    for (const char byte : text.toUtf8())
        sum += quint8(byte);
    return sum;
}

QColor NSColor::lighterShade(const QColor &color)
{
    const QColor hsv = color.toHsv();
    const double brightness = hsv.valueF();
    const double newBrightness = std::min(brightness + 0.12, 1.0);
    // Value 0.95 and saturation 0.5 become value 1.0 and saturation 0.5 - 0.05 - 0.06 = 0.39. The
    // lower limit matters for greys, whose saturation would otherwise fall below the range
    // fromHsvF() accepts.
    const double saturation = std::max(hsv.saturationF() + (brightness - newBrightness) - 0.06, 0.0);
    return QColor::fromHsvF(hsv.hsvHueF(), float(saturation), float(newBrightness), hsv.alphaF());
}

QColor NSColor::darkerShade(const QColor &color)
{
    const QColor hsv = color.toHsv();
    return QColor::fromHsvF(hsv.hsvHueF(), hsv.hsvSaturationF(), float(std::max(hsv.valueF() - 0.12, 0.0)), hsv.alphaF());
}

namespace NSImage {

const QList<QColor> &avatarPalette()
{
    // Built once, on the first call. The order is part of the result: avatarColor() picks by
    // index, so moving, adding or removing an entry recolours existing avatars.
    static const QList<QColor> palette = [] {
        QList<QColor> colors;
        for (const QRgb rgb : {0xDC829A, 0xD64854, 0xD47600, 0xD36CDD, 0x52A9E4, 0x7871E8, 0x70920F, 0x43B93A,
                               0xEB6B3E, 0x26B795, 0xD85A9B, 0xA067DC, 0xBD9500, 0x5385D9})
            colors.append(QColor::fromRgb(rgb));
        return colors;
    }();
    return palette;
}

QImage roundedCornerMask(const RoundedCornerMaskOptions &options)
{
    // Just large enough for the corners: a radius of 8 gives 16 by 16 points, and the 8-point cap
    // insets set below meet in the middle.
    const QSizeF size(2 * options.radius, 2 * options.radius);
    QImage canvas = makeCanvas(size, options.scale);
    if (canvas.isNull())
        return canvas;
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // The insets are given in bottom-up coordinates: the top inset lifts the oval's lower edge.
        const QMarginsF &insets = options.insets;
        // With a height of 16, a top inset of 3 and a bottom inset of 1, the oval runs from y 1 to
        // y 13.
        const QRectF oval(insets.left(), insets.bottom(), size.width() - insets.left() - insets.right(),
                          size.height() - insets.top() - insets.bottom());
        QPainterPath path;
        path.addEllipse(oval);
        painter.setClipPath(path);
        painter.fillRect(QRectF(QPointF(0, 0), size), options.fillColor);
        if (options.borderWidth > 0 && options.borderColor) {
            // Twice the width, half of it cut off by the clip: a border of the requested width inside.
            painter.setPen(QPen(*options.borderColor, 2 * options.borderWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    }
    setTemplate(canvas, options.isTemplate);
    if (options.resizable)
        setCapInsets(canvas, QMarginsF(options.radius, options.radius, options.radius, options.radius));
    return canvas;
}

namespace {
const QString capInsetsTextKey = QStringLiteral("murvane-capInsets");
}

std::optional<QMarginsF> capInsets(const QImage &image)
{
    // An image without the entry does not split into four parts, so it reports no insets. The
    // order must match setCapInsets(): left, top, right, bottom.
    const QStringList values = image.text(capInsetsTextKey).split(u',');
    if (values.size() != 4)
        return std::nullopt;
    return QMarginsF(values[0].toDouble(), values[1].toDouble(), values[2].toDouble(), values[3].toDouble());
}

void setCapInsets(QImage &image, const std::optional<QMarginsF> &insets)
{
    if (image.isNull())
        return;
    // Plain %1 places format numbers in the C locale, so a decimal comma can never be mistaken for
    // the separator that capInsets() splits on.
    image.setText(capInsetsTextKey, insets ? QStringLiteral("%1,%2,%3,%4").arg(insets->left()).arg(insets->top()).arg(insets->right()).arg(insets->bottom())
                                           : QString());
}

QImage tinted(const QImage &image, const QColor &color)
{
    if (image.isNull())
        return image;
    QImage canvas = makeCanvas(pointSize(image), image.devicePixelRatio());
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.drawImage(QPointF(0, 0), image);
    // The image must be drawn before this mode is set, because source-atop keeps the alpha already
    // on the canvas: transparent pixels stay clear and half-transparent edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRectF(QPointF(0, 0), pointSize(image)), color);
    return canvas;
}

QImage solidColor(const std::optional<QColor> &color, qreal width, qreal height, qreal scale)
{
    QImage canvas = makeCanvas(QSizeF(width, height), scale);
    if (!canvas.isNull()) {
        QPainter painter(&canvas);
        painter.fillRect(QRectF(0, 0, width, height), color.value_or(QColor(Qt::black)));
    }
    return canvas;
}

QImage dashedVerticalLine(const DashedVerticalLineOptions &options)
{
    QImage canvas = makeCanvas(QSizeF(options.width, options.height), options.scale);
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    QPen pen(options.color.value_or(QColor(Qt::black)), options.width, Qt::CustomDashLine, Qt::FlatCap);
    // Qt measures dash patterns in pen widths, hence the division: width 2, dash 4 and gap 2 give
    // the pattern 2, 1. A negative gap counts as 0.
    if (options.width > 0 && options.dash > 0)
        pen.setDashPattern({options.dash / options.width, std::max(options.gap, 0.0) / options.width});
    painter.setPen(pen);
    const qreal x = options.width / 2;
    painter.drawLine(QPointF(x, 0), QPointF(x, options.height));
    return canvas;
}

QImage progressRing(const ProgressRingOptions &options)
{
    const qreal side = 2 * (options.radius + options.inset);
    QImage canvas = makeCanvas(QSizeF(side, side), options.scale);
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so half the line width moves the ring inwards. Radius 10,
    // inset 2 and line width 4 give a side of 24 and a margin of 4, and the stroke's outer edge
    // lies 10 from the centre.
    const qreal margin = options.inset + options.lineWidth * 0.5;
    const QRectF ring = QRectF(0, 0, side, side).adjusted(margin, margin, -margin, -margin);
    painter.setPen(QPen(options.trackColor, options.lineWidth));
    painter.drawEllipse(ring);
    // From the top, clockwise; a progress of 1 or more is the whole circle.
    const double progress = std::isfinite(options.progress) ? options.progress : 0;
    // Qt counts angles counterclockwise from three o'clock, so 90 is the top and a negative sweep
    // runs clockwise: 0.25 gives -90 and ends at the right. NaN and infinities were turned into 0
    // above, which leaves only the track.
    const double sweep = progress < 1 ? -360 * std::max(progress, 0.0) : -360;
    if (sweep != 0) {
        QPainterPath arc;
        // Without this move the path would start at the canvas origin, and arcTo() would add a
        // line from there to the ring.
        arc.arcMoveTo(ring, 90);
        arc.arcTo(ring, 90, sweep);
        painter.setPen(QPen(options.progressColor, options.lineWidth));
        painter.drawPath(arc);
    }
    return canvas;
}

namespace {

QString trimmedOfNonAlphanumerics(const QString &word)
{
    qsizetype begin = 0;
    qsizetype end = word.size();
    // "(Anna)" becomes "Anna"; a word without letters or digits ends up empty. The test sees
    // single UTF-16 units, so a surrogate pair at either edge is cut off as well.
    while (begin < end && !word.at(begin).isLetterOrNumber())
        ++begin;
    while (end > begin && !word.at(end - 1).isLetterOrNumber())
        --end;
    return word.mid(begin, end - begin);
}

// The first user-perceived character: a base letter and the marks or surrogate half after it.
QString firstCharacter(const QString &word)
{
    if (word.isEmpty())
        return {};
    qsizetype length = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
    while (length < word.size() && word.at(length).isMark())
        ++length;
    return word.left(length);
}

} // namespace

QString avatarInitials(const QString &name)
{
    static const QRegularExpression horizontalSpace(QStringLiteral("[\\h]+"));
    const QStringList words = name.trimmed().split(horizontalSpace, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    // A single word is not trimmed of punctuation, so "(anna)" gives "(", while "(anna) maria lee"
    // gives "al": only the first and last words count.
    if (words.size() == 1)
        return firstCharacter(words.first());
    return firstCharacter(trimmedOfNonAlphanumerics(words.first())) + firstCharacter(trimmedOfNonAlphanumerics(words.last()));
}

QColor avatarColor(const QString &initials)
{
    // "AB" sums to 65 + 66 = 131, and 131 % 14 = 5 picks the sixth colour. Empty initials sum to 0
    // and take the first.
    return avatarPalette().at(int(String::utf8ByteSum(initials) % avatarPalette().size()));
}

qreal avatarFontSize(qreal side)
{
    // A side of 18 gives 8, and a side of 20 gives 6.
    return side < 20 ? side * 0.5 - 1 : std::floor(side / 3);
}

QImage initialsAvatar(const InitialsAvatarOptions &options)
{
    const QString initials = options.initials.value_or(avatarInitials(options.name));
    // The colour comes from the initials before they are uppercased for drawing, so "ab" and "AB"
    // may differ in colour.
    const QColor color = options.color.value_or(avatarColor(initials));
    const qreal side = options.size;
    QImage canvas = makeCanvas(QSizeF(side, side), options.scale);
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF rect(0, 0, side, side);
    QPainterPath oval;
    oval.addEllipse(rect);
    if (options.usesGradient) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
        gradient.setColorAt(0, NSColor::lighterShade(color));
        gradient.setColorAt(0.5, color);
        gradient.setColorAt(1, NSColor::darkerShade(color));
        painter.fillPath(oval, gradient);
    } else {
        painter.setClipPath(oval);
        painter.fillRect(rect, color);
        painter.setClipping(false);
    }
    if (!initials.isEmpty() && options.showsInitials) {
        QFont font;
        // A font's pixel size must be above zero, and a side of 2 would compute to 0.
        font.setPixelSize(std::max(1, qRound(avatarFontSize(side))));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // Uppercased before measuring, since the text can grow: "ß" becomes "SS".
        const QString text = initials.toUpper();
        const QFontMetricsF metrics(font);
        const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
        const QPointF origin(rect.left() + (rect.width() - textSize.width()) / 2,
                             rect.top() + (rect.height() - textSize.height()) / 2);
        painter.drawText(QRectF(origin, textSize), Qt::AlignCenter, text);
    }
    return canvas;
}

} // namespace NSImage

} // namespace murvane
