// A plain-text label drawn in a palette colour token, resolved at every paint so it follows the
// appearance and palette in effect.
#pragma once

#include "MurvaneKit/ColorPalette.h"

#include <QLabel>

namespace murvane {

class TokenLabel : public QLabel
{
    Q_OBJECT
public:
    TokenLabel(const QString &text, ColorToken token, const QFont &font, QWidget *parent = nullptr);

    // Draws the text at this share of its token's opacity (a dimmed, finished item).
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorToken m_token;
};

// A token label of one line that ends its text with an ellipsis where the label ends (a plain label
// cuts it). Its width comes from its layout.
class ElidingTokenLabel : public TokenLabel
{
    Q_OBJECT
public:
    ElidingTokenLabel(QString text, ColorToken token, const QFont &font, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
};

} // namespace murvane
