#include "Murvane/RecordingDetail/SummaryTopicsRail.h"

#include "Murvane/RecordingDetail/DetailTexts.h"
#include "Murvane/UIKit/LayoutClearing.h"
#include "Murvane/UIKit/Symbols.h"
#include "Murvane/UIKit/TokenLabel.h"

#include "MurvaneUI/FontStore.h"
#include "MurvaneUI/TextSize.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace murvane::RecordingDetail {

namespace SummaryTopicsRailFile {

class TopicRow final : public QWidget
{
public:
    TopicRow(const SummaryTopic &topic, std::function<void(const QString &)> onSelect,
             std::function<void(std::optional<QString>)> onHover, QWidget *parent)
        : QWidget(parent)
        , m_topic(topic)
        , m_onSelect(std::move(onSelect))
        , m_onHover(std::move(onHover))
    {
        setObjectName(QStringLiteral("rail-") + topic.id);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(6);
        m_title = new QLabel(topic.title, this);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setWordWrap(true);
        m_title->setFont(appFont(12, QFont::Normal));
        m_title->setMaximumHeight(QFontMetrics(m_title->font()).lineSpacing() * 2 + 1);
        m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_title->setToolTip(topic.title);
        layout->addWidget(m_title, 1, Qt::AlignTop);
        if (topic.itemCount >= 1)
            layout->addWidget(new TokenLabel(detailCountText(QStringLiteral("%lld"), topic.itemCount),
                                             ColorToken::textTertiary, appFont(11, QFont::Normal), this),
                              0, Qt::AlignTop);
        setHovered(false);
    }
    void setHovered(bool hovered)
    {
        m_hovered = hovered;
        QPalette p = m_title->palette();
        p.setColor(QPalette::WindowText, paletteColor(hovered ? ColorToken::text : ColorToken::textMuted));
        m_title->setPalette(p);
        update();
    }
    const QString &topicId() const { return m_topic.id; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_hovered)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, paletteColor(ColorToken::surfaceHover));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onSelect)
            m_onSelect(m_topic.id);
    }
    void enterEvent(QEnterEvent *) override { m_onHover(m_topic.id); }
    void leaveEvent(QEvent *) override { m_onHover(std::nullopt); }

private:
    SummaryTopic m_topic;
    std::function<void(const QString &)> m_onSelect;
    std::function<void(std::optional<QString>)> m_onHover;
    QLabel *m_title;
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
    if (m_topics.size() < 2) {
        setFixedWidth(0);
        hide();
        return;
    }
    setFixedWidth(railWidth());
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
    for (const SummaryTopic &topic : m_topics) {
        auto *row = new TopicRow(topic, m_onSelect, hover, list);
        rows->append(row);
        listLayout->addWidget(row);
    }
    listLayout->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    show();
}

} // namespace murvane::RecordingDetail
