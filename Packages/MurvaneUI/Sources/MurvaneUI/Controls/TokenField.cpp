// The token field.
#include "MurvaneUI/Controls/TokenField.h"

#include "MurvaneUI/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

namespace murvane {

namespace {
// The padding counts on both sides of a token, so a text 40 wide gives a token 50 wide. With the
// spacing, the token after one that starts at 0 starts at 54.
constexpr qreal tokenFieldPadding = 5;
constexpr qreal tokenFieldSpacing = 4;
} // namespace

TokenField::TokenField(QWidget *parent)
    : QLineEdit(parent)
{
}

QStringList TokenField::tokens() const
{
    static const QRegularExpression separators(QStringLiteral("[,\\n]"));
    QStringList result;
    for (const QString &part : text().split(separators)) {
        const QString token = part.trimmed();
        if (!token.isEmpty())
            result.append(token);
    }
    return result;
}

QList<QRectF> TokenField::tokenRects() const
{
    QList<QRectF> rects;
    const QFontMetricsF metrics(font());
    const QRectF area = QRectF(contentsRect()).marginsRemoved(textMargins());
    // A low field caps the token height, so tokens stay inside the margins. The corner radius in
    // paintEvent() is half of this height and shrinks with it.
    const qreal height = std::min(area.height(), metrics.height() + 2);
    qreal x = area.left();
    for (const QString &token : tokens()) {
        const qreal width = metrics.horizontalAdvance(token) + 2 * tokenFieldPadding;
        // The half point lets a token that ends on the edge pass despite rounding. In an area from
        // 0 to 100, tokens 50 and 46 wide both fit, as the second runs from 54 to 100.
        if (x + width > area.right() + 0.5)
            break; // one line, no wrapping: what does not fit is seen while editing
        rects.append(QRectF(x, area.center().y() - height / 2, width, height));
        x += width + tokenFieldSpacing;
    }
    return rects;
}

void TokenField::paintEvent(QPaintEvent *event)
{
    // An empty field is left to QLineEdit as well, which draws its placeholder text.
    if (hasFocus() || text().isEmpty()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QColor fill = Theme::current().color(ThemeColorName::tokenBackground).wrappedColor();
    const QColor textColour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    const QStringList all = tokens();
    const QList<QRectF> rects = tokenRects();
    // The loop runs over the rectangles, which can be fewer than the tokens. Index i fits both
    // lists because tokenRects() walks tokens() in order and stops at the first one that does not
    // fit.
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF &rect = rects[i];
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        painter.setPen(textColour);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, all[i]);
    }
}

} // namespace murvane
