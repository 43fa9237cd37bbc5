// How readable a view's texts are where they are drawn: every shown, enabled label and button with a
// text, its colour (a label's: the palette its style sheet set, faded by any opacity effect above
// it; a button's: as its render shows it) against
// what its render shows behind it (the commonest colour of its part of the image). A text reads at
// 4.5:1 at least, a large one (24 px, or 18.7 px bold) at 3:1; `floor` lowers both to a least ratio
// of its own. A disabled control is left out: the usual rule (WCAG's) asks no contrast of a control
// that cannot be used.
#pragma once

#include "WindowTestFixture.h"

#include "MurvaneKit/ColorPalette.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QImage>
#include <QLabel>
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

// The texts of `view`, drawn in `image` (a render of the whole view at scale 1), that read below
// their contrast.
inline std::vector<UnreadableText> unreadableTexts(QWidget &view, const QImage &image, double floor = 4.5)
{
    std::vector<UnreadableText> found;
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
