// The badge and the rebuilt rich-text label.
#include "MurvaneUI/Controls/BadgeView.h"

#include "MurvaneUI/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace murvane {

// Resolves font and text colour at once, so sizeHint and paintEvent have valid values before the
// first setText.
BadgeView::BadgeView(QWidget *parent)
    : QWidget(parent)
{
    updateAttributedText();
}

void BadgeView::setText(const QString &text)
{
    m_text = text;
    updateAttributedText();
}

// Caches the font and text colour that sizeHint and paintEvent read, while the fill colour is
// looked up afresh at each paint.
void BadgeView::updateAttributedText()
{
    m_font = Theme::currentFont(m_textFontStyleName, true);
    m_textColor = Theme::current().color(m_textColorName).wrappedColor();
    updateGeometry();
    update();
}

QSize BadgeView::sizeHint() const
{
    const double width = QFontMetricsF(m_font).horizontalAdvance(m_text);
    // Four points of room are shared by both ends, and the width never drops below the height of
    // 12: a text 20.3 wide gives 25, an empty one a 12 by 12 circle.
    return QSize(std::max(12, int(std::ceil(width + 4))), 12);
}

void BadgeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, Theme::current().color(m_colorName).wrappedColor());
    const QFontMetricsF metrics(m_font);
    const QSizeF size(metrics.horizontalAdvance(m_text), metrics.height());
    // A font taller than the badge overhangs equally above and below: height 16 in 12 gives y =
    // -2.
    const QRectF textRect(bounds.x() + (bounds.width() - size.width()) / 2, bounds.y() + (bounds.height() - size.height()) / 2,
                          size.width(), size.height());
    painter.setFont(m_font);
    painter.setPen(m_textColor);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

AttributedLabel::AttributedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::RichText);
}

void AttributedLabel::reloadOnThemeChange(std::function<QString()> text)
{
    QPointer<AttributedLabel> self(this);
    // A further call adds another observer beside the earlier ones; the guard turns a notification
    // that finds the label gone into a no-op.
    m_subscriptions.push_back(NotificationCenter::defaultCenter().addObserver(
            Theme::didChangeNotification, nullptr, this, [self, text = std::move(text)](const Notification &) {
                if (self)
                    self->setText(text());
            }));
}

} // namespace murvane
