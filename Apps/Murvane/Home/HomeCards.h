// The leaf views of the Home page: a section's header line, the next meeting's card, one row of
// the rest of the day, one recent note's tile, and the framed surfaces and pill buttons they are
// made of. They draw what they are given and call the closures they are handed; the sections
// decide what happens.
#pragma once

#include "Murvane/Calendar/HelperCalendar.h"

#include "MurvaneKit/ColorPalette.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace murvane::Recordings {
class Preview;
}

namespace murvane::Home {

// A rounded surface: fill and 1-pixel inside stroke (dashed on request), with an optional hover
// look and a click on the whole area.
class Surface : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        std::optional<ColorToken> fill;
        double fillOpacity = 1;
        std::optional<ColorToken> stroke;
        double radius = 10;
        bool dashed = false;
        // While hovered (none: no hover look).
        std::optional<ColorToken> hoverFill;
        double hoverFillOpacity = 1;
        std::optional<ColorToken> hoverStroke;
    };

    explicit Surface(Look look, QWidget *parent = nullptr);
    void setOnClick(std::function<void()> onClick);
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Look m_look;
    std::function<void()> m_onClick;
    bool m_hovered = false;
};

// A flat button of one text line: filled, outlined or dashed, in a rounded rectangle or capsule.
class PillButton : public QAbstractButton
{
    Q_OBJECT
public:
    struct Look
    {
        double fontSize = 12;
        QFont::Weight weight = QFont::Medium;
        ColorToken textColour = ColorToken::textMuted;
        std::optional<ColorToken> fill;
        std::optional<ColorToken> stroke;
        bool dashed = false;
        // None: a capsule.
        std::optional<double> radius = 8;
        int horizontalPadding = 12;
        // None: the text's height and 6 above and below.
        std::optional<int> height = 32;
        // A small dot before the text, in the text's colour.
        bool leadingDot = false;
    };

    PillButton(const QString &text, Look look, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};

// The small upper-case title of a section and, when both are given, a link at the far end.
class SectionHeader : public QWidget
{
    Q_OBJECT
public:
    SectionHeader(const QString &title, const std::optional<QString> &linkTitle, std::function<void()> onLink,
                  QWidget *parent = nullptr);
    QAbstractButton *linkButton() const { return m_link; }

private:
    QLabel *m_title = nullptr;
    QAbstractButton *m_link = nullptr;
};

class NextMeetingCard : public Surface
{
    Q_OBJECT
public:
    NextMeetingCard(const HelperCalendarEvent &event, const QDateTime &now, std::function<void()> onJoinAndRecord,
                    std::function<void()> onJoinOnly, std::function<void()> onOpen, QWidget *parent = nullptr);
    const HelperCalendarEvent &event() const { return m_event; }

protected:
    using Surface::event;

private:
    HelperCalendarEvent m_event;
    QLabel *m_start = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
    QAbstractButton *m_joinRecord = nullptr;
    QAbstractButton *m_joinOnly = nullptr;
};

class ScheduleRow : public Surface
{
    Q_OBJECT
public:
    ScheduleRow(const HelperCalendarEvent &event, std::function<void()> onOpen, QWidget *parent = nullptr);
    const HelperCalendarEvent &event() const { return m_event; }
    // None when the event has neither attendees nor a meeting link.

protected:
    using Surface::event;

private:
    HelperCalendarEvent m_event;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
};

// One recent recording: title, date, tags, the summary or (while the backend analyses it)
// placeholder bars, and its counts. Follows the preview as it changes.
class NoteCard : public Surface
{
    Q_OBJECT
public:
    static constexpr int height = 200;

    NoteCard(Recordings::Preview *preview, std::function<void()> onOpen, QWidget *parent = nullptr);

private:
    void rebuild();

    QPointer<Recordings::Preview> m_preview;
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_footer = nullptr;
    QWidget *m_placeholders = nullptr;
};

// A 3-pixel calendar colour bar.
QColor eventColour(const HelperCalendarEvent &event);

} // namespace murvane::Home
