// Gradient text, bordered box, popup container, description style, design colours, shared fonts
// and the onboarding flag.
#include "Murvane/UIKit/SharedStyles.h"

#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace murvane {

QImage gradientFilled(const QImage &content, const QLinearGradient &gradient)
{
    QImage layer = content.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&layer);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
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
    border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    painter.setPen(QPen(paletteColor(ColorToken::border), borderWidth));
    painter.drawPath(border);
}

PopupContainer::PopupContainer(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(qRound(m_options.horizontalPadding), qRound(m_options.verticalPadding),
                               qRound(m_options.horizontalPadding), qRound(m_options.verticalPadding));
    if (m_options.minHeight)
        setMinimumHeight(qRound(*m_options.minHeight + 2 * m_options.verticalPadding));
    if (m_options.maxHeight)
        setMaximumHeight(qRound(*m_options.maxHeight + 2 * m_options.verticalPadding));
    if (m_options.shadowRadius > 0) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(2 * m_options.shadowRadius);
        shadow->setOffset(m_options.shadowX, m_options.shadowY);
        shadow->setColor(shadowColor());
        setGraphicsEffect(shadow);
    }
}

void PopupContainer::setContent(QWidget *content)
{
    layout()->addWidget(content);
}

QColor PopupContainer::background() const
{
    return m_options.background.value_or(paletteColor(ColorToken::bg));
}

QColor PopupContainer::strokeColor() const
{
    return m_options.strokeColor.value_or(paletteColor(ColorToken::textMuted));
}

QColor PopupContainer::shadowColor() const
{
    return m_options.shadowColor.value_or(paletteColor(ColorToken::surface));
}

void PopupContainer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), m_options.cornerRadius, m_options.cornerRadius);
    painter.fillPath(card, background());
    // Inset by a fixed half point whatever the line width; drawn after the clip, so a wide border
    // reaches beyond the card's edge.
    QPainterPath outline;
    const qreal radius = qMax<qreal>(0, m_options.cornerRadius - 0.5);
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setPen(QPen(strokeColor(), m_options.strokeLineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(outline);
}

void paintOutlinedRoundedRect(QPainter &painter, const QRectF &bounds, qreal radius, const QColor &fill,
                              const QColor &outline)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, QPen(outline, 1));
    painter.restore();
}

void applyDescriptionStyle(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    setAppFont(label, 13, QFont::Normal);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // 5.6 points between lines beyond the font's own line height.
    const qreal lineHeight = QFontMetricsF(label->font()).lineSpacing() + 5.6;
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; line-height: %2px; }")
                             .arg(paletteColor(ColorToken::textMuted).name(QColor::HexArgb))
                             .arg(lineHeight, 0, 'f', 1));
}

QColor dsGradientColor(int index)
{
    // Light and dark variants of each.
    static const QColor light[] = {QColor(0xFF, 0xC8, 0x57), QColor(0xFF, 0x8A, 0x65), QColor(0xB3, 0x88, 0xFF),
                                   QColor(0x64, 0xB5, 0xF6), QColor(0x4D, 0xD0, 0xA1)};
    static const QColor dark[] = {QColor(0xC7, 0x8E, 0x12), QColor(0xB8, 0x4A, 0x2E), QColor(0x6B, 0x3F, 0xC4),
                                  QColor(0x1F, 0x5F, 0xA8), QColor(0x16, 0x8A, 0x66)};
    if (index < 1 || index > 5)
        return {};
    return Theme::effectiveAppearanceIsDark() ? dark[index - 1] : light[index - 1];
}

namespace SharedFonts {

const QFont &systemMedium18()
{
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
    static UserDefaultsValue<bool> entry(UserDefaultsKey(QStringLiteral("onboardingCompleted")),
                                         UserDefaultsRealm(QStringLiteral("onboarding")), false);
    return entry;
}

} // namespace OnboardingFlags

} // namespace murvane
