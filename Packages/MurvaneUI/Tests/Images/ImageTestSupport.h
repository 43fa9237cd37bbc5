// Helpers of the image tests: sample pictures, a private pipeline, and the folder rendered images go to.
#pragma once

#include "MurvaneUI/Images/ImageLoadingPipeline.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace murvane::test {

inline QImage solidImage(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

inline QByteArray encodedImage(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Rendered images are kept under the build folder for a person to look at.
inline QString saveRendered(const QImage &image, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered-images");
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

// The colour at a point given in points of a (possibly high-density) image.
inline QColor pixelAt(const QImage &image, qreal x, qreal y)
{
    const qreal scale = image.devicePixelRatio();
    return image.pixelColor(int(x * scale), int(y * scale));
}

// A pipeline of the test's own with small bounds, installed as the shared one for the test.
class ScopedPipeline
{
public:
    explicit ScopedPipeline(ImageLoadingPipeline::Options options = {})
        : pipeline(std::make_shared<ImageLoadingPipeline>(options))
    {
        ImageLoadingPipeline::setShared(pipeline);
    }
    ~ScopedPipeline() { ImageLoadingPipeline::setShared(nullptr); }
    std::shared_ptr<ImageLoadingPipeline> pipeline;
};

} // namespace murvane::test
