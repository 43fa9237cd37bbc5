// Decode and scale throughput for 12-megapixel photos through the image pipeline's decoder (decoded
// straight at the size the view shows, then the view's aspect-fill resize), against ffmpeg doing
// the same decode and scale in its own process; and the memory the image cache holds against its
// bound while 120 distinct photos are loaded into it, sampled after every image.
//
//   bench_images [runs]   (default 7 runs; the summary is the median)
#include "BenchMemory.h"
#include "BenchVerdict.h"
#include "MurvaneUI/Images/ImageLoadingPipeline.h"
#include "MurvaneUI/Images/ImageProcessors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace murvane;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

using bench::residentKiB;

bool makePhoto(const QString &path, int seed)
{
    // A busy synthetic photo (test pattern with noise) so the JPEG is as hard to decode as a real one.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc2=size=4000x3000:rate=1,noise=alls=%1:allf=t").arg(12 + seed % 20),
                                            QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-q:v"), QStringLiteral("3"), path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0 && QFile::exists(path);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : bench::shortOr(7, 5);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    if (!makePhoto(photo, 0)) {
        std::fprintf(stderr, "ffmpeg could not make the test photo\n");
        return 1;
    }
    QFile file(photo);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const QSize target(400, 300);
    const ImageLoadingPipeline::Options options;
    const ImageProcessor fill(ImageProcessors::MurvaneResizing{QSizeF(target), ImageScaling::aspectFill});

    std::printf("photo: 4000x3000 JPEG, %lld bytes; target %dx%d; %d runs; machine shared with other builds\n",
                qlonglong(bytes.size()), target.width(), target.height(), runs);
    std::printf("%-4s %12s %12s %12s\n", "run", "ours ms", "full ms", "ffmpeg ms");
    std::vector<double> ours, full, ffmpeg;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto decoded = ImageLoadingPipeline::decode(bytes, QStringLiteral("image/jpeg"), QSizeF(target), options);
        const auto scaled = decoded ? fill.process(*decoded) : std::nullopt;
        ours.push_back(timer.nsecsElapsed() / 1e6);
        if (!scaled || scaled->size() != target) {
            std::fprintf(stderr, "decode failed\n");
            return 1;
        }

        // The same without decoding at a reduced size: every pixel decoded, then a smooth scale.
        timer.restart();
        QImageReader reader(photo);
        const QImage whole = reader.read().scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        full.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        QProcess process;
        process.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), photo,
                                                 QStringLiteral("-vf"), QStringLiteral("scale=%1:%2").arg(target.width()).arg(target.height()),
                                                 QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgba"),
                                                 QStringLiteral("-y"), QStringLiteral("/dev/null")});
        process.waitForFinished(60000);
        ffmpeg.push_back(timer.nsecsElapsed() / 1e6);
        std::printf("%-4d %12.1f %12.1f %12.1f\n", run + 1, ours.back(), full.back(), ffmpeg.back());
    }
    std::printf("%-4s %12.1f %12.1f %12.1f\n", "med", median(ours), median(full), median(ffmpeg));
    std::printf("throughput (median): ours %.1f MP/s, full decode %.1f MP/s, ffmpeg %.1f MP/s\n\n", 12000 / median(ours),
                12000 / median(full), 12000 / median(ffmpeg));

    // Memory held by the cache: 120 photos decoded for a 1000 × 750 view (about 3 MB each) into a
    // cache bounded at 64 MB, resident memory sampled after every image.
    ImageLoadingPipeline pipeline(ImageLoadingPipeline::Options{.memoryCacheBytes = 64ll * 1024 * 1024});
    const long before = residentKiB();
    std::vector<double> samples;
    for (int i = 0; i < 120; ++i) {
        auto decoded = ImageLoadingPipeline::decode(bytes, QStringLiteral("image/jpeg"), QSizeF(1000, 750), options);
        if (!decoded)
            return 1;
        // Distinct pixels per image, as distinct photos would be.
        decoded->setPixel(i % decoded->width(), 0, qRgb(i, i, i));
        pipeline.storeCachedImage(QString::number(i), *decoded);
        samples.push_back(double(residentKiB() - before) / 1024);
    }
    // What the cache still gives once all are stored, as a view asking for each image would get it
    // (asked only now: asking marks an image as used, which would change what the cache lets go).
    qint64 heldBytes = 0;
    int held = 0;
    for (int i = 0; i < 120; ++i) {
        if (const std::optional<QImage> image = pipeline.cachedImage(QString::number(i))) {
            heldBytes += image->sizeInBytes();
            ++held;
        }
    }
    std::printf("image cache bound 64.0 MiB: held at the end %.1f MiB (%d of 120 images); resident growth over the "
                "run (MiB): after 10 images %.1f, 40 %.1f, 80 %.1f, 120 %.1f; max %.1f\n",
                heldBytes / 1048576.0, held, samples[9], samples[39], samples[79], samples[119],
                *std::max_element(samples.begin(), samples.end()));
    return 0;
}
