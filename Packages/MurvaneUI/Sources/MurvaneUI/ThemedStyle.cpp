// Frames of fields and check boxes in the theme's colours.
#include "ThemedStyle.h"

#include "Theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace murvane {

namespace {

// The field border, or the focus colour while the control has the focus (check and radio boxes
// show it only after the keyboard moved it, like the desktop style).
QColor themedFrameColor(const QStyleOption *option, bool keyboardOnly)
{
    const bool focused = option->state.testFlag(QStyle::State_HasFocus) &&
                         option->state.testFlag(QStyle::State_Enabled) &&
                         (!keyboardOnly || option->state.testFlag(QStyle::State_KeyboardFocusChange));
    return Theme::current()
            .color(focused ? Theme::ColorName::fieldBorderFocus : Theme::ColorName::fieldBorder)
            .wrappedColor();
}

} // namespace

ThemedStyle::ThemedStyle()
    : QProxyStyle()
{
}

void ThemedStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    switch (element) {
    case PE_FrameLineEdit: {
        const bool focused = option->state.testFlag(State_HasFocus) && option->state.testFlag(State_Enabled);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        // A focused field's ring is two pixels wide, inside the frame.
        const qreal width = focused ? 2 : 1;
        const qreal inset = width / 2;
        painter->setPen(QPen(themedFrameColor(option, false), width));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 3, 3);
        painter->restore();
        return;
    }
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton: {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // The desktop style's box with our outline over its own.
        painter->save();
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(themedFrameColor(option, true), 1));
        if (element == PE_IndicatorCheckBox) {
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->drawRect(QRect(option->rect).adjusted(0, 0, -1, -1));
        } else {
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->drawEllipse(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter->restore();
        return;
    }
    case PE_FrameFocusRect: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Theme::current().color(Theme::ColorName::fieldBorderFocus).wrappedColor(), 1));
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ThemedStyle::install()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (qobject_cast<ThemedStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new ThemedStyle);
}

} // namespace murvane
