// Gradient text, bordered box, design colours, shared fonts and the onboarding flag.
#include "Murvane/UIKit/SharedStyles.h"

#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace murvane {

QImage gradientFilled(const QImage &content, const QLinearGradient &gradient)
{
    // Works on a converted copy, so the caller's image stays as it was; the format has the alpha
    // channel that the composition below relies on.
    QImage layer = content.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&layer);
    // Each gradient pixel is multiplied by the alpha already in the layer, so empty pixels stay
    // empty and a half-covered glyph edge gets half the gradient, keeping text smooth.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in logical units: an image 200 pixels wide at ratio 2 is filled 100 wide.
    // The gradient's points are therefore in logical units too.
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(layer.size()) / layer.devicePixelRatio()), gradient);
    return layer;
}

BorderedBox::BorderedBox(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(qRound(m_options.horizontalPadding), qRound(m_options.verticalPadding),
                               qRound(m_options.horizontalPadding), qRound(m_options.verticalPadding));
}

void BorderedBox::setContent(QWidget *content)
{
    // Adds to a column, so a second call places its widget below the first rather than replacing
    // it.
    layout()->addWidget(content);
}

void BorderedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(card, paletteColor(ColorToken::surface));
    // The border lies inside the card's edge: its centre line half a point in.
    QPainterPath border;
    // The smaller radius keeps the curves concentric: 11.5 plus half the line's width gives the
    // card's 12.
    border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.setPen(QPen(paletteColor(ColorToken::border), borderWidth));
    painter.drawPath(border);
}

void fillRoundedRect(QPainter &painter, const QRectF &bounds, qreal radius, const QColor &fill)
{
    // Saving and restoring leaves the caller's antialiasing setting as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, fill);
    painter.restore();
}

void paintOutlinedRoundedRect(QPainter &painter, const QRectF &bounds, qreal radius, const QColor &fill,
                              const QColor &outline)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a point in on each side, the 1-point line stays inside the bounds: for bounds from 0 to
    // 100 the path runs from 0.5 to 99.5 and the line covers 0 to 1 and 99 to 100.
    shape.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, QPen(outline, 1));
    painter.restore();
}

QColor dsGradientColor(int index)
{
    // Light and dark variants of each.
    static const QColor light[] = {QColor(0xFF, 0xC8, 0x57), QColor(0xFF, 0x8A, 0x65), QColor(0xB3, 0x88, 0xFF),
                                   QColor(0x64, 0xB5, 0xF6), QColor(0x4D, 0xD0, 0xA1)};
    static const QColor dark[] = {QColor(0xC7, 0x8E, 0x12), QColor(0xB8, 0x4A, 0x2E), QColor(0x6B, 0x3F, 0xC4),
                                  QColor(0x1F, 0x5F, 0xA8), QColor(0x16, 0x8A, 0x66)};
    // Indices count from 1, so 1 reads the first entry and 5 the last; others give an invalid
    // colour.
    if (index < 1 || index > 5)
        return {};
    // The appearance is read at each call, so a stored colour does not follow a later switch
    // between light and dark.
    return Theme::effectiveAppearanceIsDark() ? dark[index - 1] : light[index - 1];
}

namespace SharedFonts {

const QFont &systemMedium18()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const QFont font = [] {
        QFont system;
        system.setPointSizeF(18);
        system.setWeight(QFont::Medium);
        return system;
    }();
    return font;
}

const QFont &appRegular15()
{
    static const QFont font = appFont(15, QFont::Normal);
    return font;
}

} // namespace SharedFonts

namespace OnboardingFlags {

UserDefaultsValue<bool> &onboardingCompleted()
{
    // Callers share this one entry, and creating it on first use avoids depending on the order in
    // which globals are initialised.
    static UserDefaultsValue<bool> entry(UserDefaultsKey(QStringLiteral("onboardingCompleted")),
                                         UserDefaultsRealm(QStringLiteral("onboarding")), false);
    return entry;
}

} // namespace OnboardingFlags

} // namespace murvane
