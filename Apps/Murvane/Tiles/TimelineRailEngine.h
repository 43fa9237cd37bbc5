// The timeline rail's positioning engine: it brings a target day (the owner's anchor day, else
// today or the next day with items) to the top by the day's scroll identifier, confirms from the
// visible days that it arrived (again at 0.5 s and then every 0.4 s, giving up at 4.1 s), ends with
// a final snap, and yields for good when the user scrolls by hand until a jump request or until the
// rail leaves the screen. It also reports the focused day (the lowest day whose top is at or above
// the focus line 28 points below the top) and, after a takeover, the day the user rests on.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace murvane::Tiles {

class TimelineRailEngine : public QObject
{
    Q_OBJECT
public:
    struct DayOffset
    {
        QDateTime day;
        double minY = 0;
        friend bool operator==(const DayOffset &, const DayOffset &) = default;
    };
    struct Inputs
    {
        // The starts of the days that hold items, in any order.
        QList<QDateTime> days;
        bool restsOnToday = false;
        std::optional<QDateTime> anchorDayOverride;
        std::function<void(const QDateTime &)> onFocusedDayChange;
        std::function<void(const QDateTime &)> onUserRest;
        std::function<double()> gestureProbe;
    };
    struct Scroller
    {
        std::function<void(const QDateTime &day, bool animated)> scrollToDay;
        std::function<void()> release;
    };

    static constexpr double focusLine = 28;

    explicit TimelineRailEngine(Scroller scroller, QObject *parent = nullptr);

    // The first inputs: with a target day the rail opens on it (a pass without confirmations).
    void start(Inputs inputs);
    // Later inputs; a change of the number of days re-pins (unless the user took over).
    void setInputs(Inputs inputs);

    static QString dayID(const QDateTime &dayStart);
    static std::optional<QDateTime> dayFromID(const QString &id);
    static QDateTime startOfDay(const QDateTime &moment);
    // The earliest day at or after today, else the latest day; none without days.
    static std::optional<QDateTime> todayTarget(const QList<QDateTime> &days, const QDateTime &todayStart);
    static std::optional<QDateTime> targetDay(const QList<QDateTime> &days, const QDateTime &todayStart,
                                              const std::optional<QDateTime> &anchor, bool restsOnToday);
    std::optional<QDateTime> targetDay() const;
    std::optional<QDateTime> todayTarget() const;
    std::optional<QDateTime> effectiveTarget() const;

    void position(bool animated, bool jumpToToday);
    void registerTakeover(const QString &reason);
    void phaseChanged(bool interactingOrDecelerating);
    void offsetChanged(double oldValue, double newValue);
    void jumpRequested();
    void visibleTargetsChanged(const QStringList &ids);
    void dayOffsetsChanged(const QList<DayOffset> &offsets);
    // The viewport height in 20-point steps, kept only while the focused day is tracked.
    void viewportHeightChanged(double height);
    double viewportHeight() const { return m_viewportHeight; }
    double bottomInset() const;
    void disappeared();

    bool isPositioning() const { return m_isPositioning; }
    bool userTookOver() const { return m_userTookOver; }
    int positioningGeneration() const { return m_generation; }
    double confirmNotBefore() const { return m_confirmNotBefore; }
    const QList<QDateTime> &topDays() const { return m_topDays; }
    const QString &logTag() const { return m_logTag; }

private:
    void scrollToTarget(bool animated);
    void scheduleConfirmation(int attempt);
    void confirm(int generation, int attempt);
    bool checkLanded();
    void finish(bool snap);
    void log(const QString &line) const;
    QDateTime todayStart() const;

    Scroller m_scroller;
    Inputs m_inputs;
    double m_viewportHeight = 0;
    bool m_isPositioning = false;
    int m_generation = 0;
    double m_confirmNotBefore = 0;
    double m_startedAt = 0;
    bool m_userTookOver = false;
    bool m_jumpOverridesAnchor = false;
    QList<QDateTime> m_topDays;
    QString m_logTag;
};

} // namespace murvane::Tiles
