// The outlined text field.
#include "Murvane/UIKit/OutlinedTextField.h"

#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"

#include <QPainter>

namespace murvane {

OutlinedTextField::OutlinedTextField(ColorToken fill, QWidget *parent)
    : QLineEdit(parent)
    , m_fill(fill)
{
    setFrame(false);
    setAppFont(this, 13, QFont::Normal);
}

void OutlinedTextField::paintEvent(QPaintEvent *event)
{
    QPalette p = palette();
    // A transparent base keeps the line edit's own painting from covering the rounded surface
    // drawn below.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, paletteColor(ColorToken::text));
    p.setColor(QPalette::PlaceholderText, paletteColor(ColorToken::textTertiary));
    // Setting a palette schedules another repaint, so doing it on every paint would never come to
    // rest.
    if (p != palette())
        setPalette(p);
    {
        // This painter must end before the base class opens its own on the same widget, hence the
        // inner scope.
        QPainter painter(this);
        paintOutlinedRoundedRect(painter, rect(), 8, paletteColor(m_fill), paletteColor(ColorToken::borderSubtle));
    }
    QLineEdit::paintEvent(event);
}

} // namespace murvane
