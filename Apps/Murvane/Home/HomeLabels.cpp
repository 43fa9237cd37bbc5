#include "Murvane/Home/HomeLabels.h"

#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneUI/FontStore.h"

#include <QLabel>

namespace murvane::Home {

namespace {

void styleHomeLabel(QLabel *label, double size, QFont::Weight weight, ColorToken colour)
{
    // Names, titles and texts from the backend are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, weight));
    label->setProperty(colourTokenProperty, int(colour));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, homeLabelInk(colour));
    label->setPalette(palette);
    // Inside a button a label would take the button's text role; it keeps its own colour.
    label->setForegroundRole(QPalette::WindowText);
}

} // namespace

QLabel *homeLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    styleHomeLabel(label, size, weight, colour);
    return label;
}

QLabel *homeElidedLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, QWidget *parent)
{
    auto *label = new ElidingTokenLabel(text, colour, appFont(size, weight), parent);
    // Whole until it is laid out, and whole in its tooltip.
    label->setText(text);
    label->setToolTip(text);
    styleHomeLabel(label, size, weight, colour);
    return label;
}

QLabel *homeWrappedLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, int maximumWidth,
                         QWidget *parent)
{
    QLabel *label = homeLabel(text, size, weight, colour, parent);
    label->setWordWrap(true);
    label->setMaximumWidth(maximumWidth);
    return label;
}

void wrapToGivenWidth(QLabel *label)
{
    label->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
}

// The accent is too faint for small text on the dark surfaces, a status colour may be for the light.
QColor homeLabelInk(ColorToken colour)
{
    switch (colour) {
    case ColorToken::accent: return readableOnPage(paletteColor(colour), 4.5, paletteColor(ColorToken::accent, 0.12));
    case ColorToken::danger:
    case ColorToken::warning:
    case ColorToken::success: return readableOnPage(paletteColor(colour));
    default: return paletteColor(colour);
    }
}

void recolourHomeLabels(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QVariant token = label->property(colourTokenProperty);
        if (!token.isValid())
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, homeLabelInk(ColorToken(token.toInt())));
        label->setPalette(palette);
    }
}

} // namespace murvane::Home
