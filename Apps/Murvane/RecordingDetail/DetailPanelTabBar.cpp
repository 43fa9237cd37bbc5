#include "Murvane/RecordingDetail/DetailPanelTabBar.h"

#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneUI/FontStore.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace murvane::RecordingDetail {

namespace DetailPanelTabBarFile {

constexpr int kPadH = 24;
constexpr int kPadV = 8;
constexpr int kSegmentHeight = 22;
constexpr int kGroupPad = 2;

QFont titleFont(bool selected)
{
    return appFont(12, selected ? QFont::DemiBold : QFont::Medium);
}

QFont badgeFont()
{
    return appFont(10, QFont::Normal);
}

} // namespace DetailPanelTabBarFile

DetailPanelTabBar::DetailPanelTabBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detailTabBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DetailPanelTabBar::setSelectedTab(DetailPanelTab tab)
{
    if (m_selected == tab)
        return;
    m_selected = tab;
    updateGeometry();
    update();
    Q_EMIT selectedTabChanged(tab);
}

void DetailPanelTabBar::setCounts(std::optional<int> actionItemCount, std::optional<int> noteCount)
{
    m_actionItemCount = actionItemCount;
    m_noteCount = noteCount;
    updateGeometry();
    update();
}

void DetailPanelTabBar::select(DetailPanelTab tab)
{
    setSelectedTab(tab);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_navigation"),
                                                {{QStringLiteral("meta.info"), QStringLiteral("Switch Detail Tab")},
                                                 {QStringLiteral("meta.introduced_in"), QStringLiteral("3.0.0")},
                                                 {QStringLiteral("screen"), QStringLiteral("recording")},
                                                 {QStringLiteral("placement"), QStringLiteral("recording")},
                                                 {QStringLiteral("action"), QStringLiteral("select")},
                                                 {QStringLiteral("tab"), analyticsValue(tab)}}));
}

QString DetailPanelTabBar::label(DetailPanelTab tab) const
{
    return detailText(titleKey(tab));
}

QList<QRect> DetailPanelTabBar::layoutSegments() const
{
    using namespace DetailPanelTabBarFile;
    QList<QRect> rects;
    int x = kPadH + kGroupPad;
    for (DetailPanelTab tab : allDetailPanelTabs) {
        int width = QFontMetrics(titleFont(tab == m_selected)).horizontalAdvance(label(tab)) + 20;
        if (const auto count = badgeCount(tab, m_actionItemCount, m_noteCount))
            width += 4 + QFontMetrics(badgeFont()).horizontalAdvance(detailCountText(QStringLiteral("%lld"), *count));
        rects.append(QRect(x, kPadV + kGroupPad, width, kSegmentHeight));
        x += width + 2;
    }
    return rects;
}

QRect DetailPanelTabBar::segmentRect(DetailPanelTab tab) const
{
    const QList<QRect> rects = layoutSegments();
    for (int i = 0; i < rects.size(); ++i) {
        if (allDetailPanelTabs[i] == tab)
            return rects[i];
    }
    return {};
}

QSize DetailPanelTabBar::sizeHint() const
{
    using namespace DetailPanelTabBarFile;
    const QList<QRect> rects = layoutSegments();
    return QSize(rects.last().right() + kGroupPad + kPadH, kSegmentHeight + 2 * (kPadV + kGroupPad));
}

void DetailPanelTabBar::paintEvent(QPaintEvent *)
{
    using namespace DetailPanelTabBarFile;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
    const QList<QRect> rects = layoutSegments();
    const QRectF group = QRectF(rects.first().topLeft(), rects.last().bottomRight() + QPoint(1, 1))
                                 .adjusted(-kGroupPad, -kGroupPad, kGroupPad, kGroupPad);
    paintOutlinedRoundedRect(painter, group, 7, paletteColor(ColorToken::surfaceSecondary),
                             paletteColor(ColorToken::border));
    for (int i = 0; i < rects.size(); ++i) {
        const DetailPanelTab tab = allDetailPanelTabs[i];
        const bool selected = tab == m_selected;
        const QRect r = rects[i];
        if (selected) {
            QPainterPath shadow;
            shadow.addRoundedRect(QRectF(r).translated(0, 1), 5, 5);
            painter.fillPath(shadow, QColor(0, 0, 0, 26));
            QPainterPath fill;
            fill.addRoundedRect(QRectF(r), 5, 5);
            painter.fillPath(fill, paletteColor(ColorToken::surface));
        }
        painter.setFont(titleFont(selected));
        painter.setPen(paletteColor(selected ? ColorToken::text : ColorToken::textTertiary));
        const QString title = label(tab);
        const int titleWidth = QFontMetrics(titleFont(selected)).horizontalAdvance(title);
        painter.drawText(QRect(r.left() + 10, r.top(), titleWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         title);
        if (const auto count = badgeCount(tab, m_actionItemCount, m_noteCount)) {
            painter.setFont(badgeFont());
            painter.setPen(paletteColor(ColorToken::text, 0.28));
            painter.drawText(QRect(r.left() + 10 + titleWidth + 4, r.top(), r.width(), r.height()),
                             Qt::AlignVCenter | Qt::AlignLeft, detailCountText(QStringLiteral("%lld"), *count));
        }
    }
}

void DetailPanelTabBar::mousePressEvent(QMouseEvent *event)
{
    const QList<QRect> rects = layoutSegments();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position().toPoint())) {
            select(allDetailPanelTabs[i]);
            return;
        }
    }
}

} // namespace murvane::RecordingDetail
