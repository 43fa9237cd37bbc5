// View tooltips: the shortcut tooltip's drawing and its attachment to a view.
#include "MurvaneUI/Controls/ViewTooltip.h"

#include "MurvaneUI/Controls/KeyCombinationCell.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QHelpEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWidget>

#include <cmath>

namespace murvane {

namespace {

const QString tooltipPayloadName = QStringLiteral("murvane.viewTooltip");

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
    return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\">")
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
