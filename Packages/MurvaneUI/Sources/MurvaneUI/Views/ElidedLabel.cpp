// Wrapping label with an ellipsis on its last line.
#include "MurvaneUI/Views/ElidedLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace murvane {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setMaximumNumberOfLines(int lines)
{
    m_maximumLines = std::max(1, lines);
    updateGeometry();
    update();
}

void ElidedLabel::setTextColor(const QColor &color)
{
    m_color = color;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QStringList ElidedLabel::linesFor(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics metrics(font());
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() + 1 == m_maximumLines) {
            // The last allowed line takes the rest of the text, cut to fit.
            const QString rest = m_text.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void ElidedLabel::setLineMetrics(std::optional<qreal> lineHeight, qreal baselineOffset)
{
    if (m_lineHeight == lineHeight && m_baselineOffset == baselineOffset)
        return;
    m_lineHeight = lineHeight;
    m_baselineOffset = baselineOffset;
    updateGeometry();
    update();
}

qreal ElidedLabel::linePitch() const
{
    return m_lineHeight ? *m_lineHeight : qreal(QFontMetrics(font()).lineSpacing());
}

qreal ElidedLabel::lineOverflow() const
{
    if (!m_lineHeight)
        return 0;
    // The font's own line sits baselineOffset below the top of a line this tall: it sticks out
    // above by -baselineOffset and below by what is left under the line.
    const qreal natural = QFontMetricsF(font()).lineSpacing();
    return std::max({qreal(0), -m_baselineOffset, m_baselineOffset + natural - *m_lineHeight});
}

int ElidedLabel::heightOfLines(int count) const
{
    return int(std::ceil(linePitch() * count + 2 * lineOverflow() - 1e-6));
}

qreal ElidedLabel::firstBaselineOffsetFromTop() const
{
    // Without text there is no line for the metrics to place.
    if (!m_lineHeight || m_text.isEmpty())
        return QFontMetrics(font()).ascent();
    return QFontMetricsF(font()).ascent() + m_baselineOffset + lineOverflow();
}

int ElidedLabel::heightForWidth(int width) const
{
    // A layout offers the width of its cell; a label held narrower (a fixed width, aligned in
    // a wider column) wraps at its own width, into more lines.
    const int count = std::max<int>(1, int(linesFor(std::min(width, maximumWidth())).size()));
    return heightOfLines(count);
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 1, heightOfLines(1)};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("…")) + 1, heightOfLines(1)};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const qreal pitch = linePitch();
    qreal y = firstBaselineOffsetFromTop();
    for (const QString &line : linesFor(width())) {
        const int lineWidth = metrics.horizontalAdvance(line);
        int x = 0;
        if (m_alignment & Qt::AlignRight)
            x = width() - lineWidth;
        else if (m_alignment & Qt::AlignHCenter)
            x = (width() - lineWidth) / 2;
        painter.drawText(QPointF(x, y), line);
        y += pitch;
    }
}

void ElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace murvane
