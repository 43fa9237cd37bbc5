// Frames of fields and check boxes in the theme's colours.
#include "ThemedStyle.h"

#include "Theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace murvane {

namespace {

QColor themedFrameColor(const QStyleOption *option, bool focusable)
{
    const bool focused = focusable && option->state.testFlag(QStyle::State_HasFocus) &&
                         option->state.testFlag(QStyle::State_Enabled);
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
        painter->setPen(QPen(themedFrameColor(option, true), width));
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
        painter->setPen(QPen(themedFrameColor(option, false), 1));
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
