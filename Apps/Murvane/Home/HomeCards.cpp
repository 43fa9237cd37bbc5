/*
 * Builds the cards, rows and buttons of the Home page from calendar events and recording previews.
 * Surface is the base of the meeting card, the schedule row and the note card: it draws fill and
 * stroke from its look and the hover state, and turns a left click into a callback. The two
 * calendar widgets lay out their labels in the constructor from the event handed in. NoteCard
 * instead follows its preview's signals: a new title is written into the existing label, while the
 * other connected changes make it throw its contents away and lay them out anew.
 */
#include "Murvane/Home/HomeCards.h"

#include "Murvane/Calendar/CalendarPresentation.h"
#include "Murvane/Home/HomeLabels.h"
#include "Murvane/Home/HomeTexts.h"
#include "Murvane/Recordings/RecordingPreview.h"
#include "Murvane/Recordings/RecordingsModel.h"
#include "Murvane/UIKit/DefaultAvatar.h"
#include "Murvane/UIKit/Symbols.h"

#include "MurvaneUI/FontStore.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace murvane::Home {

namespace HomeCardsFile {

// A 3-pixel colour bar as tall as it is given, or of a fixed height.
class ColourBar : public QWidget
{
public:
    ColourBar(QColor colour, std::optional<int> height, QWidget *parent)
        : QWidget(parent)
        , m_colour(std::move(colour))
    {
        setFixedWidth(3);
        if (height)
            setFixedHeight(*height);
        else
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor m_colour;
};

// The three grey bars a note card shows while its recording is analysed.
class PlaceholderBars : public QWidget
{
public:
    explicit PlaceholderBars(QWidget *parent)
        : QWidget(parent)
    {
        // Three bars of 7 with two gaps of 7 make 35; the bars start at 0, 14 and 28, which is the
        // step of 14 in paintEvent.
        setFixedHeight(3 * 7 + 2 * 7);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(ColorToken::borderSubtle));
        // Shares of the full width: with 200 pixels to fill, the bars are 200, 176 and 128 long.
        const double widths[] = {1.0, 0.88, 0.64};
        for (int i = 0; i < 3; ++i)
            painter.drawRoundedRect(QRectF(0, i * 14, width() * widths[i], 7), 3.5, 3.5);
    }
};

// Limits the label by its height and hands the text over whole: with a line spacing of 16, two
// lines allow 34 pixels. A tight layout can squeeze it down to one line. The limits come from the
// font set here, so a later change of font would not move them.
QLabel *wrappedLabel(const QString &text, double size, QFont::Weight weight, ColorToken colour, int maxLines,
                     QWidget *parent)
{
    QLabel *label = homeLabel(text, size, weight, colour, parent);
    wrapToGivenWidth(label);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    const QFontMetrics metrics(label->font());
    label->setMinimumHeight(metrics.height());
    label->setMaximumHeight(metrics.lineSpacing() * maxLines + 2);
    return label;
}

void setLetterSpacing(QLabel *label, double spacing)
{
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    label->setFont(font);
}

} // namespace HomeCardsFile

using namespace HomeCardsFile;

QColor eventColour(const HelperCalendarEvent &event)
{
    // Both a missing colour and a text that calendarColor cannot turn into one end in the grey
    // below.
    if (event.colorHex)
        if (std::optional<QColor> colour = HelperCalendarEvent::calendarColor(*event.colorHex))
            return *colour;
    return QColor(0x8e, 0x8e, 0x93);
}

// ---- Surface ----------------------------------------------------------------------------------------

Surface::Surface(Look look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
{
    setAttribute(Qt::WA_Hover);
}

void Surface::setOnClick(std::function<void()> onClick)
{
    m_onClick = std::move(onClick);
    setCursor(m_onClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Surface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fill and stroke change over separately: a look with only a hover fill keeps its resting
    // stroke, and a look with neither draws the same under the pointer.
    const bool hover = m_hovered && (m_look.hoverFill || m_look.hoverStroke);
    const std::optional<ColorToken> fill = hover && m_look.hoverFill ? m_look.hoverFill : m_look.fill;
    // The opacity has to go with the colour picked above: a note card rests on the text colour at
    // 0.03, which must not carry over to its hover fill.
    const double fillOpacity = hover && m_look.hoverFill ? m_look.hoverFillOpacity : m_look.fillOpacity;
    const std::optional<ColorToken> stroke = hover && m_look.hoverStroke ? m_look.hoverStroke : m_look.stroke;
    const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(*fill, fillOpacity));
        painter.drawRoundedRect(inside, m_look.radius, m_look.radius);
    }
    if (stroke) {
        QPen pen(paletteColor(*stroke), 1);
        if (m_look.dashed)
            pen.setDashPattern({4, 4});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inside, m_look.radius, m_look.radius);
    }
}

void Surface::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void Surface::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void Surface::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Qt sends the release to the widget that was pressed, even when the pointer has left it;
    // checking the position lets the user drag off the surface to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
        m_onClick();
}

// ---- Pill button ------------------------------------------------------------------------------------

PillButton::PillButton(const QString &text, Look look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    // Texts here are ours or a template's name: shown as they are, never as a mnemonic.
    setText(text);
    setFont(appFont(look.fontSize, look.weight));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The size policy is fixed, so a layout gives the button just this size. A text 61.3 wide with
// padding 14 and a dot makes 62 + 4 + 28 + 14 = 108.
QSize PillButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A little slack: the advance is rounded down, and a text one pixel short would be cut.
    int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 4 + 2 * m_look.horizontalPadding;
    if (m_look.leadingDot)
        width += 8 + 6;
    // A height set in the look wins; otherwise it follows the font, so a font height of 15 gives
    // 27.
    const int height = m_look.height.value_or(metrics.height() + 12);
    return {width, height};
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Without a radius of its own the button is a capsule: at a height of 27 the inside is 26 and
    // the radius 13.
    const double radius = m_look.radius.value_or(inside.height() / 2);
    if (m_look.fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(paletteColor(*m_look.fill, isDown() ? 0.85 : 1.0));
        painter.drawRoundedRect(inside, radius, radius);
    }
    if (m_look.stroke) {
        QPen pen(paletteColor(*m_look.stroke), 1);
        if (m_look.dashed)
            pen.setDashPattern({4, 4});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inside, radius, radius);
    }
    QRectF content = QRectF(rect()).adjusted(m_look.horizontalPadding, 0, -m_look.horizontalPadding, 0);
    const QColor colour = paletteColor(m_look.textColour);
    if (m_look.leadingDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(content.left(), content.center().y() - 4, 8, 8));
        // The dot's 8 and its gap of 6 are the same 14 that sizeHint adds; the two have to change
        // together.
        content.setLeft(content.left() + 14);
    }
    painter.setPen(colour);
    painter.setFont(font());
    // At the hinted size nothing is cut: of the 108 in sizeHint's example the padding leaves 80
    // and the dot 66, so 70 is allowed for a text of 61.3.
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(content.width()) + 4));
}

// ---- Section header ---------------------------------------------------------------------------------

SectionHeader::SectionHeader(const QString &title, const std::optional<QString> &linkTitle,
                             std::function<void()> onLink, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("homeSectionHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_title = homeLabel(title, 10, QFont::Medium, ColorToken::textTertiary, this);
    setLetterSpacing(m_title, 0.8);
    row->addWidget(m_title, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addSpacing(8);
    // A link needs both a title and an action; with either missing the header shows its title
    // alone.
    if (linkTitle && onLink) {
        auto *link = new PillButton(*linkTitle,
                                    {.fontSize = 11, .weight = QFont::Normal, .textColour = ColorToken::textTertiary,
                                     .horizontalPadding = 0, .height = std::nullopt},
                                    this);
        link->setObjectName(QStringLiteral("homeSectionLink"));
        connect(link, &QAbstractButton::clicked, this, [onLink] { onLink(); });
        m_link = link;
        row->addWidget(link, 0, Qt::AlignBottom);
    }
}

// ---- Next meeting -----------------------------------------------------------------------------------

NextMeetingCard::NextMeetingCard(const HelperCalendarEvent &event, const QDateTime &now,
                                 std::function<void()> onJoinAndRecord, std::function<void()> onJoinOnly,
                                 std::function<void()> onOpen, QWidget *parent)
    : Surface({.fill = ColorToken::surface, .stroke = ColorToken::border, .radius = 10}, parent)
    , m_event(event)
{
    setObjectName(QStringLiteral("homeNextMeetingCard"));
    setOnClick(std::move(onOpen));
    setMinimumHeight(84);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(16);
    // With no height given the bar grows with the card: at the minimum of 84, less 18 above and
    // below, it is 48.
    row->addWidget(new ColourBar(eventColour(event), std::nullopt, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    m_start = homeLabel(Home::startLabel(event, now), 9, QFont::Bold, ColorToken::accent, this);
    m_start->setObjectName(QStringLiteral("homeNextMeetingStart"));
    setLetterSpacing(m_start, 0.5);
    m_title = wrappedLabel(event.title, 15, QFont::Bold, ColorToken::text, 2, this);
    m_detail = homeElidedLabel(nextMeetingDetailLine(event, now), 11, QFont::Normal, ColorToken::textTertiary, this);
    texts->addWidget(m_start);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    // Without conference data there is nothing to join: the card then gets no buttons, and a click
    // anywhere on it runs onOpen.
    if (!event.conferenceData.isEmpty()) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        auto *record = new PillButton(homeText(QStringLiteral("home.next_meeting.join_record")),
                                      {.weight = QFont::DemiBold, .textColour = ColorToken::textInverse,
                                       .fill = ColorToken::accent, .horizontalPadding = 14, .leadingDot = true},
                                      this);
        record->setObjectName(QStringLiteral("homeJoinAndRecord"));
        auto *only = new PillButton(homeText(QStringLiteral("home.next_meeting.join_only")),
                                    {.stroke = ColorToken::border}, this);
        only->setObjectName(QStringLiteral("homeJoinOnly"));
        // Both actions are copied into the connections and called unchecked, so an event with
        // conference data needs both set. A button takes its click itself, so the card's own
        // action does not run as well.
        connect(record, &QAbstractButton::clicked, this, [onJoinAndRecord] { onJoinAndRecord(); });
        connect(only, &QAbstractButton::clicked, this, [onJoinOnly] { onJoinOnly(); });
        buttons->addWidget(record);
        buttons->addWidget(only);
        row->addLayout(buttons);
        m_joinRecord = record;
        m_joinOnly = only;
    }
}

// ---- Schedule row -----------------------------------------------------------------------------------

ScheduleRow::ScheduleRow(const HelperCalendarEvent &event, std::function<void()> onOpen, QWidget *parent)
    : Surface({.radius = 8, .hoverFill = ColorToken::surfaceHover}, parent)
    , m_event(event)
{
    setObjectName(QStringLiteral("homeScheduleRow"));
    setOnClick(std::move(onOpen));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);
    auto *time = new QWidget(this);
    time->setFixedWidth(56);
    auto *timeColumn = new QVBoxLayout(time);
    timeColumn->setContentsMargins(0, 0, 0, 0);
    timeColumn->setSpacing(1);
    QLabel *start = homeLabel(CalendarScreens::shortTime(event.start), 11, QFont::Normal, ColorToken::textMuted, time);
    // The time column is not scaled with the text size: it keeps the rows aligned.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    start->setFont(mono);
    start->setAlignment(Qt::AlignTrailing);
    QLabel *duration = homeLabel(Recordings::Preview::durationText(double(event.start.secsTo(event.end))), 9,
                                 QFont::Normal, ColorToken::textTertiary, time);
    duration->setAlignment(Qt::AlignTrailing);
    timeColumn->addWidget(start);
    timeColumn->addWidget(duration);
    row->addWidget(time);
    row->addSpacing(8);
    row->addWidget(new ColourBar(eventColour(event), 32, this));
    row->addSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = homeElidedLabel(event.title, 13, QFont::DemiBold, ColorToken::text, this);
    texts->addWidget(m_title);
    // An empty detail gets no label, so the title does not share the row with a blank line.
    if (const QString detail = scheduleRowDetailLine(event); !detail.isEmpty()) {
        m_detail = homeElidedLabel(detail, 11, QFont::Normal, ColorToken::textTertiary, this);
        texts->addWidget(m_detail);
    }
    row->addLayout(texts, 1);
}

// ---- Note card --------------------------------------------------------------------------------------

NoteCard::NoteCard(Recordings::Preview *preview, std::function<void()> onOpen, QWidget *parent)
    : Surface({.fill = ColorToken::text, .fillOpacity = 0.03, .stroke = ColorToken::borderSubtle, .radius = 10,
               .hoverFill = ColorToken::surface, .hoverStroke = ColorToken::border},
              parent)
    , m_preview(preview)
{
    setObjectName(QStringLiteral("homeNoteCard"));
    setOnClick(std::move(onOpen));
    // The height stays the same whatever the card holds, so what rebuild adds has to fit into it;
    // the line limits on title and summary keep their share bounded.
    setFixedHeight(height);
    // Ignored width: the card takes the width it is given, and a long title cannot widen it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(14, 14, 14, 14);
    m_layout->setSpacing(0);
    if (preview) {
        // A new title is new text in the same label; the rest changes what the card holds.
        connect(preview, &Recordings::Preview::titleChanged, this, [this] {
            if (m_title && m_preview)
                m_title->setText(m_preview->title());
            else
                rebuild();
        });
        // The list has one element type, so its signals must share one signature; a signal with
        // another needs a connect of its own. The card is the receiver, so the connections end
        // with it. Several signals in a row mean several rebuilds.
        for (auto signal :
             {&Recordings::Preview::tagsChanged, &Recordings::Preview::contentChanged,
              &Recordings::Preview::tasksChanged, &Recordings::Preview::topicsChanged,
              &Recordings::Preview::isEffectivelyProcessingChanged, &Recordings::Preview::isBeingRecordedChanged,
              &Recordings::Preview::dateRepresentableChanged})
            connect(preview, signal, this, &NoteCard::rebuild);
    }
    rebuild();
}

void NoteCard::rebuild()
{
    // takeAt hands over the layout item, which does not own its widget, so both have to be
    // disposed of. deleteLater keeps the widgets alive until control is back in the event loop.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        // The tag row and the footer are layouts of their own, but their widgets are children of
        // the card: deleting the layout alone would leave them on screen. Only one level is
        // emptied, so a layout nested deeper would need the same treatment.
        if (QLayout *layout = item->layout())
            while (QLayoutItem *inner = layout->takeAt(0)) {
                if (QWidget *widget = inner->widget())
                    widget->deleteLater();
                delete inner;
            }
        delete item;
    }
    // Cleared before the early return, as the old labels are about to go; m_title in particular is
    // what the titleChanged handler checks before it writes.
    m_title = m_summary = m_footer = nullptr;
    m_placeholders = nullptr;
    if (!m_preview)
        return;
    const Recordings::Preview &preview = *m_preview;
    m_title = wrappedLabel(preview.title(), 13, QFont::DemiBold, ColorToken::text, 2, this);
    m_title->setObjectName(QStringLiteral("homeNoteTitle"));
    m_layout->addWidget(m_title);
    m_layout->addSpacing(4);
    m_layout->addWidget(homeElidedLabel(preview.dateText(), 10, QFont::Normal, ColorToken::textTertiary, this));
    m_layout->addSpacing(10);
    const TagRow tags = tagRow(preview.tags());
    const bool hasTags = !tags.chips.isEmpty();
    if (hasTags) {
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        for (const QString &tag : tags.chips)
            row->addWidget(new TagChip(tag, this));
        if (tags.more)
            row->addWidget(homeLabel(*tags.more, 10, QFont::Medium, ColorToken::textTertiary, this));
        row->addStretch(1);
        m_layout->addLayout(row);
        m_layout->addSpacing(8);
    }
    // Recording counts as processing, so such a card shows the placeholder bars too. It is kept
    // apart because it picks the footer's colour and text, and wins when both are true.
    const bool recording = Recordings::Model::isBeingRecorded(preview.id());
    const bool processing = recording || preview.isEffectivelyProcessing();
    if (processing) {
        m_placeholders = new PlaceholderBars(this);
        m_layout->addWidget(m_placeholders);
    } else if (const std::optional<QString> summary = noteSummaryText(preview.summaryPreview())) {
        // With a row of tags above it the summary has two lines, otherwise three. When
        // noteSummaryText gives nothing, no label is added and the stretch below fills the gap.
        m_summary = wrappedLabel(*summary, 11, QFont::Normal, ColorToken::textMuted, hasTags ? 2 : 3, this);
        m_layout->addWidget(m_summary);
    }
    m_layout->addStretch(1);
    m_layout->addSpacing(6);
    // The footer joins the card's layout only at the end, once on each way out: another early
    // return would have to add it too, or its labels would stay unplaced.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    if (processing) {
        // Still being recorded here, or analysed.
        const ColorToken tint = recording ? ColorToken::danger : ColorToken::warning;
        // The bar serves as the status mark here: 6 high, then widened from 3 to 6, with its
        // corners of 2.
        auto *dot = new ColourBar(paletteColor(tint), 6, this);
        dot->setFixedWidth(6);
        footer->addWidget(dot);
        m_footer = homeLabel(
                homeText(recording ? QStringLiteral("home.note.recording") : QStringLiteral("home.note.analysing")), 10,
                QFont::Medium, tint, this);
        footer->addWidget(m_footer);
    } else {
        // An unset count and a count of 0 both mean no badge; from 1 on the value is there to be
        // read.
        if (preview.tasks().value_or(0) >= 1) {
            m_footer = homeLabel(homeCountText(QStringLiteral("home.note.actions"), *preview.tasks()), 10,
                                 QFont::DemiBold, ColorToken::accent, this);
            m_footer->setContentsMargins(6, 2, 6, 2);
            m_footer->setAutoFillBackground(false);
            const QColor badge = paletteColor(ColorToken::accent, 0.12);
            m_footer->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); border-radius: 4px;")
                                            .arg(badge.red())
                                            .arg(badge.green())
                                            .arg(badge.blue())
                                            .arg(badge.alpha()));
            footer->addWidget(m_footer);
        }
        if (preview.topics().value_or(0) >= 1) {
            // Takes what the badge leaves, and ends in an ellipsis in a narrow card rather than
            // pushing the badge's text out of it.
            QLabel *topics = homeElidedLabel(homeCountText(QStringLiteral("home.note.topics_only"), *preview.topics()),
                                             10, QFont::Normal, ColorToken::textTertiary, this);
            // m_footer is the footer's first label: the badge if there is one, else the topics.
            // With neither count it stays null.
            if (!m_footer)
                m_footer = topics;
            footer->addWidget(topics, 1);
            // Leaves before the closing stretch: the topics label is to have all the spare width,
            // and a stretch beside it would take a share.
            m_layout->addLayout(footer);
            return;
        }
    }
    footer->addStretch(1);
    m_layout->addLayout(footer);
}

} // namespace murvane::Home
