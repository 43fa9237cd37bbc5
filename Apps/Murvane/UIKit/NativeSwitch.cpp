// The labelled switch.
#include "Murvane/UIKit/NativeSwitch.h"

#include "Murvane/UIKit/AppFonts.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/Controls/Switch.h"
#include "MurvaneUI/FontStore.h"

#include <QLabel>

namespace murvane {

NativeSwitch::NativeSwitch(Options options, QWidget *parent)
    : QWidget(parent)
    , m_onSwitch(options.onSwitch)
    , m_label(new QLabel(this))
    , m_switch(new Switch(options.isOn, this))
{
    // Keeps a title that contains markup from being rendered as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->hide();
    // Looks up the callback at the moment of the flip, so one replaced in update takes effect
    // without rewiring the switch.
    m_switch->onSwitchChange = [this](Switch &control) {
        if (m_onSwitch)
            m_onSwitch(control.isOn());
    };
    // The label joins only with a title that says something.
    if (options.title && !options.title->isEmpty())
        m_label->show();
    if (options.tooltip)
        setToolTip(*options.tooltip);
    update(options);
}

void NativeSwitch::update(const Options &options)
{
    if (options.title) {
        m_label->setText(*options.title);
        setAppFont(m_label, 13, QFont::Normal);
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, paletteColor(ColorToken::text));
        m_label->setPalette(palette);
    }
    // An empty callback keeps the earlier one, so an update may carry just a new value.
    if (options.onSwitch)
        m_onSwitch = options.onSwitch;
    m_switch->setOn(options.isOn);
    place();
}

void NativeSwitch::resizeEvent(QResizeEvent *)
{
    place();
}

void NativeSwitch::place()
{
    const QSize switchSize = m_switch->sizeHint();
    const int switchWidth = switchSize.width() > 0 ? switchSize.width() : 28;
    // At a width of 200 with a 28-wide switch, the switch starts at 156 and the label spans 16 to
    // 148, leaving the gap of 8.
    const int switchLeft = width() - 16 - switchWidth;
    m_switch->setGeometry(switchLeft, 0, switchWidth, height());
    // Asks whether the label would show with this view, which already holds before the window is
    // on screen, as when the constructor places it.
    if (m_label->isVisibleTo(this)) {
        const int labelHeight = m_label->sizeHint().height();
        m_label->setGeometry(16, (height() - labelHeight) / 2, qMax(0, switchLeft - 8 - 16), labelHeight);
    }
}

} // namespace murvane
