// Additions to images: the template flag, copies at another size, PNG and file encoding, padded
// copies, the ringed dot, file thumbnails and memory-friendly downsampling of image files.
//
// An image here is a QImage whose point size is its pixel size divided by its device pixel ratio
// (QImage::deviceIndependentSize). Drawn images are rendered at a scale (2 by default, sharp on
// high-density screens and scaled down cleanly on others) instead of being drawn lazily.
#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

namespace murvane::NSImage {

// The scale drawn images are rendered at unless a caller asks for another.
inline constexpr qreal defaultDrawingScale = 2.0;

// Template images are shapes whose colour comes from where they are shown (a tint); the flag
// travels with the image as its text entry "murvane-template".
bool isTemplate(const QImage &image);
void setTemplate(QImage &image, bool isTemplate);
// Marks the image as a template in place and hands the same image back.
QImage &asTemplate(QImage &image);

// The image's size in points.
QSizeF pointSize(const QImage &image);
// A new transparent image of `size` points at `scale` pixels per point.
QImage makeCanvas(const QSizeF &size, qreal scale = defaultDrawingScale);

// A copy shown at `size` points (pixels scaled smoothly, same pixels per point).
QImage resized(const QImage &image, const QSizeF &size);
// "16x16": the point size truncated toward zero; empty for sizes that are not finite.
QString sizeDescription(const QImage &image);
// PNG bytes; nothing for a null image.
std::optional<QByteArray> pngData(const QImage &image);
// The image drawn inset by `amount` points on every side, on a canvas of its own size.
QImage inset(const QImage &image, qreal amount);
// Writes the image in the format `type` names ("PNG", "JPEG", "TIFF", ...). Throws CommonError
// "Unable to generate data for the given image" when nothing can be encoded, and a CommonError
// with the file error when the file cannot be written (atomically: a temporary file renamed).
void write(const QImage &image, const QString &path, const QByteArray &type = "PNG");
// A preview of the file: its picture scaled to fit `size` when it is an image file Qt can read,
// else (iconMode or not) the icon of its type at `size`. Nothing for a URL that is not a local file.
std::optional<QImage> thumbnail(const QUrl &fileURL, const QSizeF &size, bool iconMode);
// A dot of `diameter` points: the theme's quaternaryText oval with an oval of `color` inside, inset
// by twice `ringWidth`.
QImage ringedDot(qreal diameter, const QColor &color, qreal ringWidth);
// The image file decoded straight to at most `maxSize` pixels (aspect kept), without holding the
// full-size picture in memory where the format allows it. Nothing when the file cannot be read or
// the size is not usable.
std::optional<QImage> downsampled(const QUrl &fileURL, const QSizeF &maxSize,
                                  Qt::TransformationMode interpolation = Qt::SmoothTransformation);

// A size as "(w, h)" with both numbers written as a 64-bit float prints ("(32.0, 32.0)"); cache
// keys and processor identifiers use it.
QString sizeText(const QSizeF &size);
// One number in that form: 8 gives "8.0", 0.5 gives "0.5".
QString doubleText(double value);

} // namespace murvane::NSImage
