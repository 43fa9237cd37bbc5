// A label that wraps its text to at most a number of lines and ends the last one with an ellipsis
// when the text does not fit (QLabel wraps, but never cuts).
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace murvane {

class ElidedLabel : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setMaximumNumberOfLines(int lines);
    void setTextColor(const QColor &color);
    // Horizontal placement of each line (left unless set).
    void setAlignment(Qt::Alignment alignment);

    // Where the first line's baseline sits below the top, as painted (the font's ascent, moved
    // by the line metrics when set and there is text).
    virtual qreal firstBaselineOffsetFromTop() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

    // Each line lineHeight tall (nothing: the font's own line spacing), with its baseline
    // baselineOffset below the font's ascent from the line's top. Where the font's own line
    // sticks out of a shorter line, the label grows by that much above the first line and below
    // the last, so that no letter is cut.
    void setLineMetrics(std::optional<qreal> lineHeight, qreal baselineOffset);
    // How far the font's own line sticks out of a line of the set height (0 without one).
    qreal lineOverflow() const;

private:
    QStringList linesFor(int width) const;
    qreal linePitch() const;
    int heightOfLines(int count) const;

    QString m_text;
    int m_maximumLines = 1;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    std::optional<qreal> m_lineHeight;
    qreal m_baselineOffset = 0;
};

} // namespace murvane
