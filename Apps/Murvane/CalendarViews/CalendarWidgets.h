// The small pieces every calendar screen shares: chips, the automatic-recording pill, the all-day
// strip, section titles and plain labels in palette colours. Colours are read when a piece is
// made or painted; the screens make their pieces again when the schedule or the palette changes.
#pragma once

#include "Murvane/Calendar/CalendarPresentation.h"

#include "MurvaneAnalytics/AnalyticsCatalogue.h"
#include "MurvaneKit/ColorPalette.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

namespace murvane::CalendarScreens {

// How faded a past day's rows and strips are drawn.
inline constexpr double dimmedOpacity = 0.72;

QFont calendarFont(double size, QFont::Weight weight);
QFont monospacedFont(double size);
// A plain-text label (text from calendars is never markup) in a palette colour.
QLabel *plainLabel(const QString &text, double size, QFont::Weight weight, ColorToken color, QWidget *parent);
// The title of a detail section: small, upper case, tracked out.
QLabel *sectionTitle(const QString &text, QWidget *parent);

// Text on a rounded rectangle, kept at its own size.
class ChipView : public QWidget
{
    Q_OBJECT
public:
    struct Style
    {
        QColor foreground;
        QColor background; // transparent: no fill
        QFont font;
        int horizontalPadding = 8;
        int verticalPadding = 3;
        int radius = 5;
        QString leadingSymbol;
    };
    ChipView(QString text, Style style, QWidget *parent = nullptr);
    static ChipView *fromLook(const ChipLook &look, QWidget *parent);
    // Accepted and none: nullptr (the badge takes no room).
    static ChipView *rsvpBadge(EventRSVP rsvp, QWidget *parent);

    const QString &text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Style m_style;
};

// Whether the event is recorded automatically; pressing it asks the host to switch it.
class AutoRecordPill : public QAbstractButton
{
    Q_OBJECT
public:
    AutoRecordPill(bool isOn, bool isCompact, bool isEnabled, QWidget *parent = nullptr);
    // Drawn faded with a past day's row.
    void setOpacity(double opacity);
    // The tint of the row it lies on (a selected or a live one), which its text reads over too.
    void setRowTint(const QColor &tint);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isOn;
    bool m_isCompact;
    double m_opacity = 1.0;
    QColor m_rowTint = Qt::transparent;
};

// A day's all-day events in one line: the first title and how many more.
class AllDayEventStrip : public QWidget
{
    Q_OBJECT
public:
    AllDayEventStrip(QString title, QColor color, int additionalCount, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QString moreText() const;
    // Drawn faded on a past day.
    void setOpacity(double opacity);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    QColor m_color;
    int m_additionalCount;
    double m_opacity = 1.0;
};

// Runs `tick` every minute while the owner's window is active (time-relative texts); an inactive
// window redraws only when its data changes. `sync()` follows activation changes.
class MinuteTicker
{
public:
    MinuteTicker(QWidget *owner, std::function<void()> tick);
    ~MinuteTicker();
    MinuteTicker(const MinuteTicker &) = delete;
    MinuteTicker &operator=(const MinuteTicker &) = delete;
    void sync();
    bool isRunning() const { return m_work != 0; }

private:
    QWidget *m_owner;
    std::function<void()> m_tick;
    quint64 m_work = 0;
};

// A calendar's colour, the grey of calendars without one.
QColor eventColor(const HelperCalendarEvent &event);
// Records a calendar screen's action on one event ("app_celendar", placement calendar, the event's
// identifier, attendees and conference platforms).
void trackCalendarAction(const QString &info, Version introducedIn, analytics::UserAction action,
                         const HelperCalendarEvent &event, std::optional<analytics::AppFeature> feature = std::nullopt,
                         std::optional<QString> message = std::nullopt);

} // namespace murvane::CalendarScreens
