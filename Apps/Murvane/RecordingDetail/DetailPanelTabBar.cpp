/*
 * Paints the tabs inside one widget, without a child widget per tab, and describes them to
 * assistive technology through interfaces of its own. Painting, mouse hits, tour anchors,
 * accessible rectangles and the height for a width take their geometry from layoutSegments(),
 * which keeps them in agreement. Its rectangles are matched to tabs by position, so they must stay
 * in the order of allDetailPanelTabs. A click goes through select(), which changes the tab with
 * setSelectedTab() and then records the analytics event.
 */
#include "Murvane/RecordingDetail/DetailPanelTabBar.h"

#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/UIKit/SharedStyles.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneAnalytics/AnalyticsEvent.h"
#include "MurvaneUI/FontStore.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace murvane::RecordingDetail {

namespace DetailPanelTabBarFile {

constexpr int kPadH = 24;
// The least side padding a column too narrow for the full padding gives the tabs before they wrap.
constexpr int kNarrowPadH = 4;
constexpr int kPadV = 8;
// A bar of one row is 42 high: 8 and 2 of padding, the 22 of the segment, then 2 and 8 again.
constexpr int kSegmentHeight = 22;
constexpr int kGroupPad = 2;
// Between two segments of a row, and between two rows.
constexpr int kRowSpacing = 2;

QFont titleFont(bool selected)
{
    return appFont(12, selected ? QFont::DemiBold : QFont::Medium);
}

QFont badgeFont()
{
    return appFont(10, QFont::Normal);
}

// One painted segment as assistive technology sees it: a page tab with its title, where it is
// painted, selected or not.
class SegmentAccessible final : public QAccessibleInterface
{
public:
    SegmentAccessible(DetailPanelTabBar *bar, int index)
        : m_bar(bar)
        , m_index(index)
    {
    }
    bool isValid() const override { return m_bar; }
    // No QObject stands behind a segment, so window, parent and rectangle are answered by hand
    // from the bar.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        return m_bar && kind == QAccessible::Name ? m_bar->tabTitle(tab()) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_bar)
            return {};
        // The segment is in the bar's coordinates while accessibility expects screen coordinates,
        // hence the mapping of its corner.
        const QRect segment = m_bar->segmentRect(tab());
        return {m_bar->mapToGlobal(segment.topLeft()), segment.size()};
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = m_bar && m_bar->selectedTab() == tab();
        state.invisible = !m_bar || !m_bar->isVisible();
        return state;
    }

private:
    DetailPanelTab tab() const { return allDetailPanelTabs[m_index]; }

    // Becomes null when the bar is destroyed, so an interface still held by a screen reader turns
    // invalid and gives empty answers. Methods that use the bar have to check it first.
    QPointer<DetailPanelTabBar> m_bar;
    int m_index;
};

// The bar as a page tab list of its segments.
class TabBarAccessible final : public QAccessibleWidget
{
public:
    explicit TabBarAccessible(DetailPanelTabBar *bar)
        : QAccessibleWidget(bar, QAccessible::PageTabList)
    {
        // Registering hands the interface to Qt's accessibility cache and returns its id. Only ids
        // are kept here, and the destructor deletes the segments through them.
        for (int i = 0; i < int(std::size(allDetailPanelTabs)); ++i)
            m_segments.append(QAccessible::registerAccessibleInterface(new SegmentAccessible(bar, i)));
    }
    ~TabBarAccessible() override
    {
        for (QAccessible::Id id : m_segments)
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return int(m_segments.size()); }
    QAccessibleInterface *child(int index) const override
    {
        return index >= 0 && index < m_segments.size() ? QAccessible::accessibleInterface(m_segments[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int i = 0; i < m_segments.size(); ++i) {
            if (QAccessible::accessibleInterface(m_segments[i]) == child)
                return i;
        }
        return -1;
    }

private:
    QList<QAccessible::Id> m_segments;
};

// Qt offers a class name together with the object. The name has to match the full name from the
// meta-object, so renaming the class or its namespace means changing this string too, or the
// segments vanish from accessibility. Null leaves the object to other factories.
QAccessibleInterface *tabBarAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("murvane::RecordingDetail::DetailPanelTabBar") && object && object->isWidgetType())
        return new TabBarAccessible(static_cast<DetailPanelTabBar *>(object));
    return nullptr;
}

} // namespace DetailPanelTabBarFile

DetailPanelTabBar::DetailPanelTabBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detailTabBar"));
    // As tall as its rows need in the width it is given.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag layouts do not ask heightForWidth(), and wrapped rows would get no extra
    // height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Its segments are painted: screen readers (and the tours) are told about them here.
    static const bool installed = [] {
        // The static initialiser runs with the first bar and not again for later ones.
        QAccessible::installFactory(DetailPanelTabBarFile::tabBarAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void DetailPanelTabBar::setSelectedTab(DetailPanelTab tab)
{
    if (m_selected == tab)
        return;
    m_selected = tab;
    // The selected title is set in a heavier font, so a new selection changes segment widths and
    // can change where the rows wrap.
    updateGeometry();
    update();
    Q_EMIT selectedTabChanged(tab);
}

void DetailPanelTabBar::setCounts(std::optional<int> actionItemCount, std::optional<int> noteCount)
{
    m_actionItemCount = actionItemCount;
    m_noteCount = noteCount;
    // A badge appearing, disappearing or gaining a digit changes its segment's width, so the
    // layout is asked again as well as the painting.
    updateGeometry();
    update();
}

void DetailPanelTabBar::select(DetailPanelTab tab)
{
    // Selecting the current tab returns early in there without a signal, but the event below is
    // still recorded. setSelectedTab() itself records nothing.
    setSelectedTab(tab);
    AnalyticsTracker::trackEvent(AnalyticsEvent(QStringLiteral("app_navigation"),
                                                {{QStringLiteral("meta.info"), QStringLiteral("Switch Detail Tab")},
                                                 {QStringLiteral("meta.introduced_in"), QStringLiteral("3.0.0")},
                                                 {QStringLiteral("screen"), QStringLiteral("recording")},
                                                 {QStringLiteral("placement"), QStringLiteral("recording")},
                                                 {QStringLiteral("action"), QStringLiteral("select")},
                                                 {QStringLiteral("tab"), analyticsValue(tab)}}));
}

QString DetailPanelTabBar::tabTitle(DetailPanelTab tab) const
{
    return detailText(titleKey(tab));
}

QList<int> DetailPanelTabBar::segmentWidths() const
{
    using namespace DetailPanelTabBarFile;
    QList<int> widths;
    for (DetailPanelTab tab : allDetailPanelTabs) {
        // The 20 is the inset of 10 on both sides of the title. This, and the gap of 4 before the
        // badge, must match the offsets used in paintEvent().
        int width = QFontMetrics(titleFont(tab == m_selected)).horizontalAdvance(tabTitle(tab)) + 20;
        if (const auto count = badgeCount(tab, m_actionItemCount, m_noteCount))
            width += 4 + QFontMetrics(badgeFont()).horizontalAdvance(detailCountText(QStringLiteral("%lld"), *count));
        widths.append(width);
    }
    return widths;
}

QList<QRect> DetailPanelTabBar::layoutSegments(int width) const
{
    using namespace DetailPanelTabBarFile;
    // A column a little too narrow for the tabs inside the full padding gives them some of the
    // padding, down to the narrow one, so that they stay on one row.
    const QList<int> widths = segmentWidths();
    // Segments of 80, 60, 70 and 90 need 4 + 6 + 300 = 310 on one row.
    int oneRow = 2 * kGroupPad + kRowSpacing * int(widths.size() - 1);
    for (const int segment : widths)
        oneRow += segment;
    // With that 310, a width of 358 or more keeps the padding of 24, 340 gives (340 - 310) / 2 =
    // 15, and 318 is the last width on one row. At 317 the full padding returns and the tabs wrap.
    const int padding = oneRow + 2 * kPadH <= width ? kPadH
            : oneRow + 2 * kNarrowPadH <= width     ? (width - oneRow) / 2
                                                    : kPadH;
    // Narrower still, a segment that would reach past the trailing padding starts the next row (a
    // row always holds at least one segment); the rows keep the tabs' order and sit at the
    // leading edge.
    const int left = padding + kGroupPad;
    const int right = width - padding - kGroupPad;
    QList<QRect> rects;
    int x = left;
    int y = kPadV + kGroupPad;
    for (const int segment : widths) {
        // At width 317 the limits are 26 and 291: the fourth segment would run from 242 to 332, so
        // it moves to x 26, y 34. The first test keeps a segment wider than the column from
        // leaving an empty row above itself.
        if (x > left && x + segment > right) {
            x = left;
            y += kSegmentHeight + kRowSpacing;
        }
        rects.append(QRect(x, y, segment, kSegmentHeight));
        x += segment + kRowSpacing;
    }
    return rects;
}

QRect DetailPanelTabBar::segmentRect(DetailPanelTab tab) const
{
    const QList<QRect> rects = layoutSegments(width());
    for (int i = 0; i < rects.size(); ++i) {
        if (allDetailPanelTabs[i] == tab)
            return rects[i];
    }
    return {};
}

// The areas are in the bar's coordinates and hold for its present width, selection and counts;
// after a change of these they have to be asked for again.
QList<std::pair<WalkthroughAnchorId, QRect>> DetailPanelTabBar::walkthroughAnchorAreas() const
{
    const auto anchorOf = [](DetailPanelTab tab) {
        switch (tab) {
        case DetailPanelTab::summary: return WalkthroughAnchorId::summaryTab;
        case DetailPanelTab::notes: return WalkthroughAnchorId::notesTab;
        case DetailPanelTab::actions: return WalkthroughAnchorId::actionItemsTab;
        case DetailPanelTab::transcript: return WalkthroughAnchorId::transcriptTab;
        }
        return WalkthroughAnchorId::summaryTab;
    };
    QList<std::pair<WalkthroughAnchorId, QRect>> areas;
    const QList<QRect> rects = layoutSegments(width());
    for (int i = 0; i < rects.size(); ++i)
        areas.append({anchorOf(allDetailPanelTabs[i]), rects[i]});
    return areas;
}

QSize DetailPanelTabBar::sizeHint() const
{
    using namespace DetailPanelTabBarFile;
    // A width this large puts all tabs on one row with the full padding, which is why kPadH is
    // added back below. QRect::right() is one less than the true edge, hence the + 1.
    const QList<QRect> rects = layoutSegments(std::numeric_limits<int>::max() / 2);
    return QSize(rects.last().right() + 1 + kGroupPad + kPadH, kSegmentHeight + 2 * (kPadV + kGroupPad));
}

QSize DetailPanelTabBar::minimumSizeHint() const
{
    using namespace DetailPanelTabBarFile;
    // As narrow as the widest segment on a row of its own.
    const QList<int> widths = segmentWidths();
    // A widest segment of 90 gives 142, where it fits exactly between 26 and 116. The height is
    // that of a single row; heightForWidth() accounts for the others. Both dereferencing the
    // maximum and last() elsewhere rely on there being at least one tab.
    return QSize(*std::max_element(widths.begin(), widths.end()) + 2 * (kPadH + kGroupPad),
                 kSegmentHeight + 2 * (kPadV + kGroupPad));
}

int DetailPanelTabBar::heightForWidth(int width) const
{
    using namespace DetailPanelTabBarFile;
    // The last rectangle lies on the lowest row, so its bottom edge gives the height: 42 for one
    // row, 66 for two.
    return layoutSegments(width).last().bottom() + 1 + kGroupPad + kPadV;
}

void DetailPanelTabBar::paintEvent(QPaintEvent *)
{
    using namespace DetailPanelTabBarFile;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), paletteColor(ColorToken::bg));
    const QList<QRect> rects = layoutSegments(width());
    // One group around every row, as wide as the longest.
    QRect segments;
    // Uniting with a null rectangle yields the other one, so the starting value does not pull the
    // group towards 0, 0.
    for (const QRect &r : rects)
        segments |= r;
    const QRectF group = QRectF(segments).adjusted(-kGroupPad, -kGroupPad, kGroupPad, kGroupPad);
    paintOutlinedRoundedRect(painter, group, 7, paletteColor(ColorToken::surfaceSecondary),
                             paletteColor(ColorToken::border));
    for (int i = 0; i < rects.size(); ++i) {
        const DetailPanelTab tab = allDetailPanelTabs[i];
        const bool selected = tab == m_selected;
        const QRect r = rects[i];
        if (selected) {
            QPainterPath shadow;
            // Painted before the fill and one pixel lower, so that just its bottom edge stays
            // visible.
            shadow.addRoundedRect(QRectF(r).translated(0, 1), 5, 5);
            painter.fillPath(shadow, QColor(0, 0, 0, 26));
            QPainterPath fill;
            fill.addRoundedRect(QRectF(r), 5, 5);
            painter.fillPath(fill, paletteColor(ColorToken::surface));
        }
        painter.setFont(titleFont(selected));
        painter.setPen(paletteColor(selected ? ColorToken::text : ColorToken::textTertiary));
        const QString title = tabTitle(tab);
        // Measured with the same font as in segmentWidths(), so the badge lands in the room
        // reserved for it.
        const int titleWidth = QFontMetrics(titleFont(selected)).horizontalAdvance(title);
        painter.drawText(QRect(r.left() + 10, r.top(), titleWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         title);
        if (const auto count = badgeCount(tab, m_actionItemCount, m_noteCount)) {
            painter.setFont(badgeFont());
            // The faded count as far as it still reads on the bar.
            painter.setPen(
                    readableOnPage(paletteColor(ColorToken::text, 0.28), 4.5, paletteColor(ColorToken::surfaceSecondary)));
            painter.drawText(QRect(r.left() + 10 + titleWidth + 4, r.top(), r.width(), r.height()),
                             Qt::AlignVCenter | Qt::AlignLeft, detailCountText(QStringLiteral("%lld"), *count));
        }
    }
}

void DetailPanelTabBar::mousePressEvent(QMouseEvent *event)
{
    // Laid out afresh from the current width, as in painting. A press on the padding or in the gap
    // between segments matches no rectangle and changes nothing.
    const QList<QRect> rects = layoutSegments(width());
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position().toPoint())) {
            select(allDetailPanelTabs[i]);
            return;
        }
    }
}

} // namespace murvane::RecordingDetail
