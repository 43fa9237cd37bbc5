// Token-coloured label.
#include "Murvane/UIKit/TokenLabel.h"

#include "Murvane/UIKit/Symbols.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <algorithm>

namespace murvane {

TokenLabel::TokenLabel(const QString &text, ColorToken token, const QFont &font, QWidget *parent)
    : QLabel(parent)
    , m_token(token)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    // Its token, also inside a button (whose text colour a label otherwise takes).
    setForegroundRole(QPalette::WindowText);
}

void TokenLabel::setOpacity(qreal opacity)
{
    // The label fades as a whole: a strike line over a glyph is no darker than the glyph.
    if (opacity >= 1) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

void TokenLabel::paintEvent(QPaintEvent *event)
{
    const QColor color = paletteColor(m_token);
    if (palette().color(QPalette::WindowText) != color) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        setPalette(p);
    }
    QLabel::paintEvent(event);
}

ElidingTokenLabel::ElidingTokenLabel(QString text, ColorToken token, const QFont &font, QWidget *parent)
    : TokenLabel(QString(), token, font, parent)
    , m_fullText(std::move(text))
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidingTokenLabel::resizeEvent(QResizeEvent *event)
{
    TokenLabel::resizeEvent(event);
    elide();
}

void ElidingTokenLabel::changeEvent(QEvent *event)
{
    TokenLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidingTokenLabel::elide()
{
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(0, contentsRect().width())));
}

} // namespace murvane
