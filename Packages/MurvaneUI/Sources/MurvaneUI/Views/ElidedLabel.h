// A label that wraps its text to at most a number of lines and ends the last one with an ellipsis
// when the text does not fit (QLabel wraps, but never cuts).
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QStringList linesFor(int width) const;

    QString m_text;
    int m_maximumLines = 1;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace murvane
