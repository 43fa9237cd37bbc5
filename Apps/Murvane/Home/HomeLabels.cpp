#include "Murvane/Home/HomeLabels.h"

#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"

#include <QLabel>

namespace murvane::Home {

QLabel *homeLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Names, titles and texts from the backend are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, weight));
    label->setProperty(colourTokenProperty, int(colour));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, paletteColor(colour));
    label->setPalette(palette);
    // Inside a button a label would take the button's text role; it keeps its own colour.
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

void recolourHomeLabels(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QVariant token = label->property(colourTokenProperty);
        if (!token.isValid())
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, paletteColor(ColorToken(token.toInt())));
        label->setPalette(palette);
    }
}

} // namespace murvane::Home
