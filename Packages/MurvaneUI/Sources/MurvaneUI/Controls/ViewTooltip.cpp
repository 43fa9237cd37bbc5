// View tooltips: the shortcut tooltip's drawing and its attachment to a view.
#include "MurvaneUI/Controls/ViewTooltip.h"

#include "MurvaneUI/Controls/KeyCombinationCell.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QHelpEvent>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWidget>

#include <cmath>

namespace murvane {

namespace {

const QString tooltipPayloadName = QStringLiteral("murvane.viewTooltip");
const QString drawnTooltipPrefix = QStringLiteral("<img src=\"data:image/png;base64,");

// The style of the tooltip label while it shows drawn key tokens: the platform style draws a square
// outline around every tooltip, which frames the rounded key caps; here the panel is only filled.
// Text tooltips shown later in the same label keep the platform's panel.
class KeyTokenTooltipStyle final : public QProxyStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const auto *label = qobject_cast<const QLabel *>(widget);
        if (element == PE_PanelTipLabel && label && label->text().startsWith(drawnTooltipPrefix)) {
            painter->fillRect(option->rect, option->palette.toolTipBase());
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// Gives the visible tooltip label the style above (once per label: the label is reused while shown).
void dropTooltipFrame()
{
    static QPointer<KeyTokenTooltipStyle> style;
    if (!style) {
        style = new KeyTokenTooltipStyle;
        style->setParent(qApp);
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->style() != style) {
            widget->setStyle(style);
            widget->update();
        }
    }
}

// Kept by the view as a child: it answers the view's tooltip requests with the tooltip drawn now.
class TooltipPayload final : public QObject
{
public:
    TooltipPayload(QWidget *view, ViewTooltip tooltip)
        : QObject(view)
        , m_view(view)
        , m_tooltip(std::move(tooltip))
    {
        setObjectName(tooltipPayloadName);
        view->installEventFilter(this);
    }

    const ViewTooltip &tooltip() const { return m_tooltip; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || event->type() != QEvent::ToolTip)
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), m_tooltip.richText(m_view->devicePixelRatioF()), m_view);
        dropTooltipFrame();
        return true;
    }

private:
    QWidget *m_view;
    ViewTooltip m_tooltip;
};

TooltipPayload *payloadOf(const QWidget *view)
{
    if (!view)
        return nullptr;
    return dynamic_cast<TooltipPayload *>(view->findChild<QObject *>(tooltipPayloadName, Qt::FindDirectChildrenOnly));
}

} // namespace

ViewTooltip ViewTooltip::shortcuts(QList<KeyCombination> shortcuts, QString separator)
{
    return ViewTooltip(std::move(shortcuts), std::move(separator));
}

QImage ViewTooltip::image(qreal scale) const
{
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(QToolTip::font());
    KeyCombinationCell::registerWith(&document);
    QTextCharFormat separatorFormat;
    separatorFormat.setForeground(QToolTip::palette().color(QPalette::ToolTipText));
    QTextCursor cursor(&document);
    for (qsizetype i = 0; i < m_shortcuts.size(); ++i) {
        if (i > 0)
            cursor.insertText(m_separator, separatorFormat);
        const auto tokens = m_shortcuts[i].attributedTokens();
        cursor.insertFragment(QTextDocumentFragment(tokens.get()));
    }
    const QSizeF size = document.documentLayout()->documentSize();
    QImage image(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    document.drawContents(&painter);
    return image;
}

QString ViewTooltip::richText(qreal scale) const
{
    const QImage drawn = image(scale);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    drawn.save(&buffer, "PNG");
    const QSizeF points = drawn.deviceIndependentSize();
    return drawnTooltipPrefix + QStringLiteral("%1\" width=\"%2\" height=\"%3\">")
                                        .arg(QString::fromLatin1(png.toBase64()))
            .arg(std::ceil(points.width()))
            .arg(std::ceil(points.height()));
}

std::optional<ViewTooltip> ViewTooltip::tooltip(const QWidget *view)
{
    if (const TooltipPayload *payload = payloadOf(view))
        return payload->tooltip();
    return std::nullopt;
}

void ViewTooltip::setTooltip(QWidget *view, std::optional<ViewTooltip> tooltip)
{
    if (!view)
        return;
    delete payloadOf(view);
    if (tooltip)
        new TooltipPayload(view, std::move(*tooltip));
}

} // namespace murvane
