// How readable a view's texts are where they are drawn: every shown, enabled label and button with a
// text, its colour (a label's: the palette its style sheet set, faded by any opacity effect above
// it; a button's: as its render shows it) against
// what its render shows behind it (the commonest colour of its part of the image); then every other
// text the view paints itself (a list's rows, a timestamp, a chip, a field's text and placeholder),
// in the pen it was painted with, and every icon it paints, by its strongest pixel. A text reads at
// 4.5:1 at least, a large one (24 px, or 18.7 px bold) and an icon at 3:1; `floor` lowers them to a
// least ratio of its own. A disabled control is left out: the usual rule (WCAG's) asks no contrast
// of a control that cannot be used.
#pragma once

#include "WindowTestFixture.h"

#include "MurvaneKit/ColorPalette.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace murvane::test {

struct UnreadableText
{
    QString text;
    QString objectName;
    QColor ink;
    QColor behind;
    double ratio = 0;
    double wanted = 0;
    QRect area;
};

// The commonest colour of a part of a render.
inline QColor commonestColor(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    QRgb commonest = 0;
    int most = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xff000000u;
            if (const int count = ++counts[pixel]; count > most)
                std::tie(commonest, most) = std::pair{pixel, count};
        }
    return QColor::fromRgb(commonest);
}

// What a view paints, as it paints it: each text with the pen, font and opacity it was painted with,
// and each small image (an icon), where they land on the view.
class PaintedParts : public QPaintDevice
{
public:
    struct Text
    {
        QString text;
        QColor ink; // the pen, faded by the painter's opacity
        QFont font;
        QRect area;
    };
    struct Icon
    {
        QImage image;
        QRect area;
        double opacity = 1;
    };

    explicit PaintedParts(QSize size)
        : m_size(size)
    {
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const std::vector<Text> &texts() const { return m_engine.texts; }
    const std::vector<Icon> &icons() const { return m_engine.icons; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        Type type() const override { return QPaintEngine::User; }
        void updateState(const QPaintEngineState &) override {}
        // Shapes are judged from the render alone.
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            const QString text = item.text();
            QColor ink = state->pen().color();
            ink.setAlphaF(ink.alphaF() * painter()->opacity());
            const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            texts.push_back({text, ink, item.font(), painter()->deviceTransform().mapRect(box).toAlignedRect()});
        }
        void drawPixmap(const QRectF &target, const QPixmap &pixmap, const QRectF &source) override
        {
            drawImage(target, pixmap.toImage(), source, Qt::AutoColor);
        }
        void drawImage(const QRectF &target, const QImage &image, const QRectF &source,
                       Qt::ImageConversionFlags) override
        {
            const QRect area = painter()->deviceTransform().mapRect(target).toAlignedRect();
            // An icon's size: a photo, an avatar or a cached part of a view is no icon.
            if (area.width() > 40 || area.height() > 40 || area.width() < 6 || area.height() < 6)
                return;
            icons.push_back({image.copy(source.toAlignedRect()), area, painter()->opacity()});
        }
        std::vector<Text> texts;
        std::vector<Icon> icons;
    };

    QSize m_size;
    mutable Engine m_engine;
};

// The strongest contrast a part of a render shows against `behind`, and its colour.
inline std::pair<double, QColor> strongestIn(const QImage &image, const QRect &area, const QColor &behind)
{
    double strongest = 1.0;
    QColor drawn = behind;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (const QColor pixel = QColor::fromRgb(image.pixel(x, y) | 0xff000000u);
                pixel != QColor(Qt::magenta) && contrastRatio(pixel, behind) > strongest + 0.01) {
                strongest = contrastRatio(pixel, behind);
                drawn = pixel;
            }
    return {strongest, drawn};
}

inline QColor over(const QColor &ink, double opacity, const QColor &behind)
{
    return QColor::fromRgbF(ink.redF() * opacity + behind.redF() * (1 - opacity),
                            ink.greenF() * opacity + behind.greenF() * (1 - opacity),
                            ink.blueF() * opacity + behind.blueF() * (1 - opacity));
}

// Whether what lies at `point` of the view is shown and can be used.
inline bool shownAndEnabledAt(QWidget &view, QPoint point)
{
    QWidget *at = view.childAt(point);
    for (QWidget *up = at; up && up != &view; up = up->parentWidget())
        if (!up->isEnabled())
            return false;
    return view.isEnabled();
}

// The texts and icons `view` paints itself (not through a label or a button, which the walk below
// judges as they are), drawn in `image`, that read below their contrast. A text or an icon the
// render does not show (scrolled away, under another part) is left out.
inline void unreadablePaintedParts(QWidget &view, const QImage &image, double floor, const QList<QRect> &judged,
                                   std::vector<UnreadableText> &found)
{
    PaintedParts parts(view.size());
    view.render(&parts);
    const auto alreadyJudged = [&judged](const QRect &area) {
        return std::any_of(judged.cbegin(), judged.cend(), [&area](const QRect &r) { return r.intersects(area); });
    };
    for (const PaintedParts::Text &painted : parts.texts()) {
        if (!std::any_of(painted.text.cbegin(), painted.text.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            continue;
        const QRect area = painted.area.intersected(view.rect());
        if (area.width() < 4 || area.height() < 4 || alreadyJudged(area) || !shownAndEnabledAt(view, area.center()))
            continue;
        const QColor behind = commonestColor(image, area);
        if (behind == QColor(Qt::magenta))
            continue;
        // Not shown where it was painted: clipped away or covered.
        if (strongestIn(image, area, behind).first < 1.05)
            continue;
        const QColor drawn = over(painted.ink, painted.ink.alphaF(), behind);
        const QFontInfo font(painted.font);
        const bool large = font.pixelSize() >= 24 || (font.pixelSize() >= 18.66 && font.weight() >= QFont::Bold);
        const double wanted = std::min(floor, large ? 3.0 : 4.5);
        if (const double ratio = contrastRatio(drawn, behind); ratio < wanted)
            found.push_back({painted.text, QStringLiteral("painted text"), drawn, behind, ratio, wanted, area});
    }
    for (const PaintedParts::Icon &icon : parts.icons()) {
        const QRect area = icon.area.intersected(view.rect());
        if (area.isEmpty() || alreadyJudged(area) || !shownAndEnabledAt(view, area.center()))
            continue;
        // What lies around the icon: its own square is mostly the icon's background too.
        const QColor behind = commonestColor(image, area.adjusted(-2, -2, 2, 2));
        if (behind == QColor(Qt::magenta))
            continue;
        // The icon's own strongest ink, laid over what is behind it.
        double strongest = 1.0;
        QColor drawn = behind;
        const QImage pixels = icon.image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                const QColor pixel = QColor::fromRgba(pixels.pixel(x, y));
                if (pixel.alphaF() < 0.5)
                    continue;
                const QColor shown = over(pixel, pixel.alphaF() * icon.opacity, behind);
                if (const double ratio = contrastRatio(shown, behind); ratio > strongest) {
                    strongest = ratio;
                    drawn = shown;
                }
            }
        // An image with no ink of its own (a blank or a photo's fill) or one the render does not show.
        if (strongest < 1.05 || strongestIn(image, area, behind).first < 1.05)
            continue;
        if (const double wanted = std::min(floor, 3.0); strongest < wanted)
            found.push_back(
                    {QStringLiteral("icon"), QStringLiteral("painted icon"), drawn, behind, strongest, wanted, area});
    }
}

// The texts of `view`, drawn in `image` (a render of the whole view at scale 1), that read below
// their contrast.
inline std::vector<UnreadableText> unreadableTexts(QWidget &view, const QImage &image, double floor = 4.5)
{
    std::vector<UnreadableText> found;
    // The parts of labels and buttons, judged here as they are (shown or left out for a reason).
    QList<QRect> judged;
    for (QWidget *widget : view.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&view) || !widget->isEnabled())
            continue;
        QString text;
        QColor ink;
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            text = label->text();
            ink = label->palette().color(label->foregroundRole());
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            text = button->text();
            ink = button->palette().color(QPalette::ButtonText);
        }
        // A separator dot or an arrow is no text to read.
        if (!std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
            continue;
        const QRegion shown = widget->visibleRegion();
        if (shown.isEmpty())
            continue;
        const QRect area = shown.boundingRect().translated(widget->mapTo(&view, QPoint(0, 0)));
        judged.append(area);
        if (area.width() < 4 || area.height() < 4)
            continue;
        double opacity = ink.alphaF();
        for (QWidget *up = widget; up && up != view.parentWidget(); up = up->parentWidget())
            if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(up->graphicsEffect()); effect && effect->isEnabled())
                opacity *= effect->opacity();
        const QColor behind = commonestColor(image, area);
        // Nothing of ours is drawn there (a translucent window's clear parts): the desktop shows.
        if (behind == QColor(Qt::magenta))
            continue;
        QColor drawn = QColor::fromRgbF(ink.redF() * opacity + behind.redF() * (1 - opacity),
                                        ink.greenF() * opacity + behind.greenF() * (1 - opacity),
                                        ink.blueF() * opacity + behind.blueF() * (1 - opacity));
        // A label draws its text in its palette's colour; a button (a style sheet's, or one that
        // paints itself) in whatever colour it was given: its text reads as it is painted, the
        // strongest pixel of its part (its palette says nothing of it). For a label, the render holds
        // where it reads better.
        const bool painted = !qobject_cast<QLabel *>(widget);
        double strongest = painted ? 1.0 : contrastRatio(drawn, behind);
        if (painted)
            drawn = behind;
        // Inside its edges, where a button's rounded corners show what lies around it.
        const int across = std::min(6, area.width() / 4), down = area.height() / 4;
        const QRect inside = area.adjusted(across, down, -across, -down).intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (const QColor pixel = QColor::fromRgb(image.pixel(x, y) | 0xff000000u);
                    contrastRatio(pixel, behind) > strongest + 0.01 && pixel != QColor(Qt::magenta)) {
                    strongest = contrastRatio(pixel, behind);
                    drawn = pixel;
                }
        // A button that shows its text nowhere (an icon-only tool button keeps a text for its name).
        if (painted && strongest < 1.1)
            continue;
        const QFontInfo font(widget->font());
        const bool large = font.pixelSize() >= 24 || (font.pixelSize() >= 18.66 && font.weight() >= QFont::Bold);
        const double wanted = std::min(floor, large ? 3.0 : 4.5);
        if (const double ratio = contrastRatio(drawn, behind); ratio < wanted)
            found.push_back({text, widget->objectName(), drawn, behind, ratio, wanted, area});
    }
    unreadablePaintedParts(view, image, floor, judged, found);
    return found;
}

inline std::string describe(const std::vector<UnreadableText> &texts)
{
    std::string out;
    for (const UnreadableText &t : texts)
        out += "\n  \"" + t.text.left(40).toStdString() + "\" (" + t.objectName.toStdString() + ") "
                + t.ink.name().toStdString() + " on " + t.behind.name().toStdString() + " at "
                + std::to_string(t.ratio).substr(0, 4) + ":1, wanted " + std::to_string(t.wanted).substr(0, 3)
                + ":1, within (" + std::to_string(t.area.x()) + "," + std::to_string(t.area.y()) + " "
                + std::to_string(t.area.width()) + "x" + std::to_string(t.area.height()) + ")";
    return out;
}

} // namespace murvane::test
