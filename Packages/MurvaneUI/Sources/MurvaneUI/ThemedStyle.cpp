// Frames of fields and check boxes in the theme's colours.
#include "ThemedStyle.h"

#include "Theme.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

#include <optional>

namespace murvane {

namespace {

// The field border, or the focus colour while the control has the focus (check and radio boxes
// show it only after the keyboard moved it, like the desktop style).
QColor themedFrameColor(const QStyleOption *option, bool keyboardOnly)
{
    // Focus counts only on an enabled control. With keyboardOnly set, a check box that was clicked
    // has the focus but lacks State_KeyboardFocusChange, so it keeps the ordinary border; after a
    // Tab key press it gets the focus colour.
    const bool focused = option->state.testFlag(QStyle::State_HasFocus) &&
                         option->state.testFlag(QStyle::State_Enabled) &&
                         (!keyboardOnly || option->state.testFlag(QStyle::State_KeyboardFocusChange));
    return Theme::current()
            .color(focused ? Theme::ColorName::fieldBorderFocus : Theme::ColorName::fieldBorder)
            .wrappedColor();
}

// An icon of the base style read on its first use.
class DeferredStandardIcon final : public QIconEngine
{
public:
    // Only notes which icon is wanted; the style is not asked for it until one of the overrides
    // below needs it.
    DeferredStandardIcon(QStyle *style, QStyle::StandardPixmap which)
        : m_style(style)
        , m_which(which)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        resolved().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return resolved().availableSizes(mode, state);
    }
    // The copy takes along the icon if it has been read already; otherwise it reads its own on
    // first use.
    QIconEngine *clone() const override { return new DeferredStandardIcon(*this); }

private:
    // Reads the icon once and keeps it. If the style has been deleted by then, the QPointer is
    // null and an empty icon is kept instead, which draws nothing.
    const QIcon &resolved()
    {
        if (!m_icon)
            m_icon = m_style ? m_style->standardIcon(m_which) : QIcon();
        return *m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    std::optional<QIcon> m_icon;
};

} // namespace

ThemedStyle::ThemedStyle()
    : QProxyStyle()
{
}

int ThemedStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                           QStyleHintReturn *returnData) const
{
    // Turns off the offset light copy that some styles draw behind disabled text; other hints go
    // to the base style.
    if (hint == SH_EtchDisabledText)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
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
        // The pen is centred on the path, so moving the path in by half the width keeps the stroke
        // inside the rectangle. With focus, width 2 and inset 1 cover the outermost two pixels;
        // without it, width 1 and inset 0.5 cover one.
        const qreal inset = width / 2;
        painter->setPen(QPen(themedFrameColor(option, false), width));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 3, 3);
        painter->restore();
        return;
    }
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton: {
        // The base style goes first because it draws the box and its mark; drawn later, it would
        // cover the outline.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        // The desktop style's box with our outline over its own.
        painter->save();
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(themedFrameColor(option, true), 1));
        if (element == PE_IndicatorCheckBox) {
            painter->setRenderHint(QPainter::Antialiasing, false);
            // A one-pixel outline drawn from a QRect reaches one pixel past its width and height.
            // Reduced by one, a 16 by 16 box gives a 15 by 15 path that covers exactly 16 pixels
            // each way.
            painter->drawRect(QRect(option->rect).adjusted(0, 0, -1, -1));
        } else {
            painter->setRenderHint(QPainter::Antialiasing, true);
            // Half a pixel in from each edge, the one-pixel line fills the outermost pixels
            // instead of straddling the border of the rectangle.
            painter->drawEllipse(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter->restore();
        return;
    }
    case PE_FrameFocusRect: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        // Takes the focus colour without looking at the state, since this element is itself the
        // focus mark. The base style's own rectangle is not drawn.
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

QIcon ThemedStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    // Only the two toolbar extension arrows are deferred. The base style is later asked without
    // the option and widget, because these may no longer exist when the icon is first painted.
    // QIcon takes ownership of the engine.
    if (standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredStandardIcon(baseStyle(), standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void ThemedStyle::install()
{
    // Does nothing without a QApplication, for example in a console program that has only a
    // QCoreApplication.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Makes a repeated call harmless: the style already installed stays. setStyle() hands
    // ownership of the new style to the application.
    if (qobject_cast<ThemedStyle *>(QApplication::style()))
        return;
    QApplication::setStyle(new ThemedStyle);
}

} // namespace murvane
