// Images drawn in code: rounded masks, tinted copies, solid rectangles, dashed lines, progress rings
// and round avatars with initials. Each is rendered at `scale` pixels per point.
#pragma once

#include "MurvaneUI/Images/ImageAdditions.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPainter>
#include <QString>

#include <optional>

namespace murvane {

namespace String {
// The sum of the text's UTF-8 code units.
qint64 utf8ByteSum(const QString &text);
} // namespace String

namespace NSColor {
// Brighter by 0.12 (at most 1), saturation lowered by what the brightness rose plus 0.06.
QColor lighterShade(const QColor &color);
// Darker by 0.12 (at least 0).
QColor darkerShade(const QColor &color);
} // namespace NSColor

namespace NSImage {

// The 14 avatar colours, in order.
const QList<QColor> &avatarPalette();

struct RoundedCornerMaskOptions
{
    qreal radius = 0;
    QColor fillColor = Qt::black;
    std::optional<QColor> borderColor;
    qreal borderWidth = 0;
    QMarginsF insets; // left, top, right, bottom
    bool resizable = false; // the caller stretches the middle and keeps `radius` at the corners
    bool isTemplate = false;
    qreal scale = defaultDrawingScale;
};
QImage roundedCornerMask(const RoundedCornerMaskOptions &options);

// Cap insets of a resizable image (the corners keep their shape while the middle stretches);
// nothing for an image drawn at its own size.
std::optional<QMarginsF> capInsets(const QImage &image);
void setCapInsets(QImage &image, const std::optional<QMarginsF> &insets);

// Only the image's opaque pixels take `color` (source-atop); the result is not a template.
QImage tinted(const QImage &image, const QColor &color);
QImage solidColor(const std::optional<QColor> &color, qreal width, qreal height, qreal scale = defaultDrawingScale);

struct DashedVerticalLineOptions
{
    qreal width = 1;
    qreal height = 0;
    qreal dash = 2;
    qreal gap = 2;
    std::optional<QColor> color;
    qreal scale = defaultDrawingScale;
};
QImage dashedVerticalLine(const DashedVerticalLineOptions &options);

struct ProgressRingOptions
{
    qreal radius = 0;
    double progress = 0;
    qreal lineWidth = 1;
    qreal inset = 0;
    QColor trackColor;
    QColor progressColor;
    qreal scale = defaultDrawingScale;
};
QImage progressRing(const ProgressRingOptions &options);

struct InitialsAvatarOptions
{
    QString name;
    std::optional<QString> initials;
    std::optional<QColor> color;
    bool usesGradient = false;
    bool showsInitials = true;
    qreal size = 24;
    qreal scale = defaultDrawingScale;
};
QImage initialsAvatar(const InitialsAvatarOptions &options);

// What the avatar shows and in which colour, decided once when it is made.
QString avatarInitials(const QString &name);
QColor avatarColor(const QString &initials);
// The point size of the initials for an avatar of `side` points.
qreal avatarFontSize(qreal side);

} // namespace NSImage

} // namespace murvane
