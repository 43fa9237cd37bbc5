#include "Murvane/RecordingDetail/SummaryTopicsRail.h"

#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/TextSize.h"

#include <QEnterEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <tuple>

namespace murvane::RecordingDetail {

namespace SummaryTopicsRailFile {

// The count texts of one rail and their sizes: most topics share a handful of counts, and each is
// measured once.
class CountTexts
{
public:
    explicit CountTexts(QFont font)
        : m_font(std::move(font))
    {
    }
    const QFont &font() const { return m_font; }
    const std::pair<QString, QSize> &of(int count)
    {
        auto found = m_texts.find(count);
        if (found == m_texts.end()) {
            const QString text = detailCountText(QStringLiteral("%lld"), count);
            found = m_texts.insert(count, {text, QFontMetrics(m_font).boundingRect(QRect(0, 0, 2000, 2000), kCountMeasureFlags, text).size()});
        }
        return *found;
    }

private:
    static constexpr int kCountMeasureFlags = Qt::AlignLeft | Qt::TextExpandTabs | Qt::TextWordWrap;
    QFont m_font;
    QHash<int, std::pair<QString, QSize>> m_texts;
};

// A topic's row: its title in up to two wrapped lines and the count of its blocks at the trailing
// edge. The row draws both itself, placed and measured as labels in a row layout would be (6 px
// sides, 4 px above and below, 6 px between): a long rail is hundreds of rows, and each child
// label would lay its text out again for every size asked of it.
class TopicRow final : public QWidget
{
public:
    TopicRow(const SummaryTopic &topic, const QFont &titleFont, CountTexts &counts,
             std::function<void(const QString &)> onSelect, std::function<void(std::optional<QString>)> onHover,
             QWidget *parent)
        : QWidget(parent)
        , m_topic(topic)
        , m_onSelect(std::move(onSelect))
        , m_onHover(std::move(onHover))
        , m_titleFont(titleFont)
        , m_countFont(counts.font())
    {
        setObjectName(QStringLiteral("rail-") + topic.id);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setToolTip(topic.title);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        if (topic.itemCount >= 1)
            std::tie(m_count, m_countSize) = counts.of(topic.itemCount);
        const QFontMetrics title(m_titleFont);
        m_titleMaximum = title.lineSpacing() * 2 + 1;
        const QRect oneLine = title.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, 2000), kMeasureFlags, m_topic.title);
        m_oneLine = oneLine.height();
        m_oneLineWidth = oneLine.width();
    }
    void setHovered(bool hovered)
    {
        m_hovered = hovered;
        update();
    }
    const QString &topicId() const { return m_topic.id; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return kTop + kBottom + std::max(titleHeight(titleWidth(width)), m_countSize.height());
    }
    QSize sizeHint() const override
    {
        const int width = kSides + (m_count.isEmpty() ? 0 : kSpacing + m_countSize.width())
                + QFontMetrics(m_titleFont).averageCharWidth() * 20;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override
    {
        return {kSides + (m_count.isEmpty() ? 0 : kSpacing + m_countSize.width()),
                kTop + kBottom + std::max(std::min(m_oneLine, m_titleMaximum), m_countSize.height())};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_hovered) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(path, paletteColor(ColorToken::surfaceHover));
            painter.restore();
        }
        const int width = titleWidth(this->width());
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, paletteColor(m_hovered ? ColorToken::text : ColorToken::textMuted));
        // A title of more than two lines is cut to its box, centred in it, as a label cuts it.
        const QRect title(kSide, kTop, width, titleHeight(width));
        painter.save();
        painter.setClipRect(title);
        painter.setFont(m_titleFont);
        style()->drawItemText(&painter, title, kPaintFlags, palette, isEnabled(), m_topic.title, QPalette::WindowText);
        painter.restore();
        if (!m_count.isEmpty()) {
            palette.setColor(QPalette::WindowText, paletteColor(ColorToken::textTertiary));
            painter.setFont(m_countFont);
            style()->drawItemText(&painter,
                                  QRect(QPoint(this->width() - kSide - m_countSize.width(), kTop), m_countSize),
                                  kPaintFlags & ~Qt::TextWordWrap, palette, isEnabled(), m_count, QPalette::WindowText);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onSelect)
            m_onSelect(m_topic.id);
    }
    void enterEvent(QEnterEvent *) override { m_onHover(m_topic.id); }
    void leaveEvent(QEvent *) override { m_onHover(std::nullopt); }

private:
    static constexpr int kSide = 6;
    static constexpr int kSides = 2 * kSide;
    static constexpr int kTop = 4;
    static constexpr int kBottom = 4;
    static constexpr int kSpacing = 6;
    // How a plain label measures and draws wrapped text.
    static constexpr int kMeasureFlags = Qt::AlignLeft | Qt::TextExpandTabs | Qt::TextWordWrap;
    static constexpr int kPaintFlags = kMeasureFlags | Qt::AlignVCenter | Qt::TextForceLeftToRight;

    int titleWidth(int rowWidth) const
    {
        return std::max(0, rowWidth - kSides - (m_count.isEmpty() ? 0 : kSpacing + m_countSize.width()));
    }
    // The wrapped title's height at that width, at most two lines; the last width asked is kept.
    int titleHeight(int width) const
    {
        // A title that fits on one line is one line high at any width that holds it: most titles
        // are, and the layout's sizes asked at two widths no longer lay the text out each time.
        if (width >= m_oneLineWidth)
            return std::min(m_oneLine, m_titleMaximum);
        if (width != m_measuredWidth) {
            m_measuredWidth = width;
            m_measuredHeight = std::min(
                    QFontMetrics(m_titleFont).boundingRect(QRect(0, 0, width, 2000), kMeasureFlags, m_topic.title).height(),
                    m_titleMaximum);
        }
        return m_measuredHeight;
    }

    SummaryTopic m_topic;
    std::function<void(const QString &)> m_onSelect;
    std::function<void(std::optional<QString>)> m_onHover;
    QFont m_titleFont;
    QFont m_countFont;
    QString m_count;
    QSize m_countSize;
    int m_titleMaximum = 0;
    int m_oneLine = 0;
    int m_oneLineWidth = 0;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    bool m_hovered = false;
};

} // namespace SummaryTopicsRailFile

int SummaryTopicsRail::railWidth()
{
    switch (TextSizeSetting::current()) {
    case TextSize::small: return 150;
    case TextSize::medium: return 164;
    case TextSize::large: return 182;
    }
    return 164;
}

SummaryTopicsRail::SummaryTopicsRail(QString recordingId, QList<Block> blocks,
                                     std::function<void(const QString &)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_recordingId(std::move(recordingId))
    , m_blocks(std::move(blocks))
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("summaryTopicsRail"));
    new QVBoxLayout(this);
    rebuild();
}

void SummaryTopicsRail::setBlocks(const QString &recordingId, const QList<Block> &blocks)
{
    // The blocks themselves are compared: an edited title or another recording redraws the rail.
    if (recordingId == m_recordingId && blocks == m_blocks)
        return;
    m_recordingId = recordingId;
    m_blocks = blocks;
    rebuild();
}

void SummaryTopicsRail::rebuild()
{
    using namespace SummaryTopicsRailFile;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    clearLayoutLater(layout);
    m_hoveredId.reset();
    m_topics = summaryTopics(m_recordingId, m_blocks);
    m_rowsPending = false;
    if (m_topics.size() < 2) {
        setFixedWidth(0);
        hide();
        return;
    }
    setFixedWidth(railWidth());
    // In a column not shown (the summary's, until the rail is revealed) the rows wait until it is:
    // a long meeting's hundreds of topics are not built and measured for each opening of its notes.
    if (parentWidget() && !parentWidget()->isVisible())
        m_rowsPending = true;
    else
        buildRows();
    show();
}

void SummaryTopicsRail::ensureRows()
{
    if (m_rowsPending)
        buildRows();
}

void SummaryTopicsRail::showEvent(QShowEvent *event)
{
    ensureRows();
    QWidget::showEvent(event);
}

void SummaryTopicsRail::buildRows()
{
    using namespace SummaryTopicsRailFile;
    m_rowsPending = false;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QFont captionFont = appFont(10, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    // The table's format takes the count, in the user's digits, as its one argument.
    const QString captionText
            = detailText(QStringLiteral("recording.summary.topics")).arg(QLocale().toString(m_topics.size()));
    auto *caption = new TokenLabel(captionText, ColorToken::textTertiary, captionFont, this);
    caption->setObjectName(QStringLiteral("railCaption"));
    caption->setContentsMargins(0, 0, 0, 2);
    layout->addWidget(caption);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(6);
    auto rows = std::make_shared<QList<QPointer<TopicRow>>>();
    // Leaving any row clears the highlight, whichever row was hovered then.
    const auto hover = [this, rows](std::optional<QString> id) {
        m_hoveredId = id;
        for (const QPointer<TopicRow> &row : *rows) {
            if (row)
                row->setHovered(id && *id == row->topicId());
        }
    };
    // The rows' fonts, as each row would resolve them against the list's.
    const QFont titleFont = appFont(12, QFont::Normal).resolve(list->font());
    CountTexts counts(appFont(11, QFont::Normal).resolve(list->font()));
    for (const SummaryTopic &topic : m_topics) {
        auto *row = new TopicRow(topic, titleFont, counts, m_onSelect, hover, list);
        rows->append(row);
        listLayout->addWidget(row);
    }
    listLayout->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    // Built while the rail shows (its showing made them): shown now, not a turn later.
    if (isVisible()) {
        caption->show();
        scroll->show();
    }
}

} // namespace murvane::RecordingDetail
