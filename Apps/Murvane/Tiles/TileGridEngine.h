// The tile grid's positioning engine: it computes offsets from the model alone (groups, tile
// height, the measured viewport), scrolls once to a restore target, an anchor group or the centred
// current group, settles after a fixed delay, and yields for good as soon as the user scrolls by
// hand (a takeover) until the owner asks for a jump or the grid leaves the screen. Every pass,
// takeover and disappearance increases the positioning generation, so a settle of an older pass
// does nothing. Its decisions are logged as "CALSCROLL[<tag>] grid …".
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace murvane::Tiles {

class TileGridEngine : public QObject
{
    Q_OBJECT
public:
    struct Group
    {
        QString title;
        QStringList ids; // the items' textual identifiers, in order
    };
    struct Inputs
    {
        QList<Group> groups;
        std::optional<int> currentGroupIndex;
        std::optional<int> anchorGroupIndex;
        bool restsOnCurrent = false;
        std::optional<double> cardHeight = 132.0;
        std::optional<QString> restoreTargetID;
        std::function<double()> gestureProbe;
        std::function<void(const QString &)> onUserRest;
    };
    // What the engine asks of its view: scroll to an offset (bound until released), or release.
    struct Scroller
    {
        std::function<void(double y, bool animated)> scrollTo;
        std::function<void()> release;
    };

    static constexpr double minColumnWidth = 260;
    static constexpr double spacing = 12;
    static constexpr double headerHeight = 46; // the 32-point header, 2 below it, the row spacing
    static constexpr double margin = 8;

    explicit TileGridEngine(Scroller scroller, QObject *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setViewport(double width, double height);

    static QString headerID(int group) { return QStringLiteral("tile-grid-header-") + QString::number(group); }
    static int columnCount(double viewportWidth);
    int columnCount() const { return columnCount(m_viewportWidth); }
    double groupTop(int n) const;
    double groupHeight(int i) const;

    // One pass; true when it scrolled.
    bool position(bool animated, bool jumpToCurrent);
    void registerTakeover(const QString &reason);

    // Events of the view.
    void appeared() { position(false, false); }
    void groupCountChanged() { position(false, false); }
    void phaseChanged(bool interactingOrDecelerating);
    void offsetChanged(double oldValue, double newValue);
    void jumpRequested();
    void visibleTargetsChanged(const QStringList &ids);
    void disappeared();

    bool userTookOver() const { return m_userTookOver; }
    int positioningGeneration() const { return m_generation; }
    double positioningStartedAt() const { return m_startedAt; }
    const QStringList &topTargetIDs() const { return m_topTargetIDs; }
    const QString &logTag() const { return m_logTag; }

private:
    void log(const QString &line) const;

    Scroller m_scroller;
    Inputs m_inputs;
    double m_viewportWidth = 0;
    double m_viewportHeight = 0;
    bool m_userTookOver = false;
    int m_generation = 0;
    double m_startedAt = 0;
    QStringList m_topTargetIDs;
    QString m_logTag;
};

} // namespace murvane::Tiles
