// The rows of a page that is laid out again on every change of its model, kept by key: a row
// that stays is kept as it is, a new one fades in as its space opens, and one that goes fades out
// as its space closes, where it stood.
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QBoxLayout;
class QWidget;

namespace murvane {

class KeyedRows final : public QObject
{
public:
    struct Row
    {
        QString key;
        // Builds the row's widget (parented by the caller to the layout's widget).
        std::function<QWidget *()> make;
        // Whether the widget shown for this key still shows the row as it is now; when it says
        // no, the widget is replaced at once, without motion. No check: the widget is kept.
        std::function<bool(QWidget *)> isCurrent;
    };

    // The rows sit at the front of `layout`; items after them (a closing stretch) stay last.
    explicit KeyedRows(QBoxLayout *layout);

    // Lays out `rows` in their order. Rows of new keys enter and rows of keys no longer listed
    // leave over `duration` seconds with the easing; a duration of 0, or reduced motion, adds and
    // removes them at once.
    void apply(const QList<Row> &rows, double duration, const QEasingCurve &easing = QEasingCurve::InOutQuad);
    // Removes every row at once (a widget is deleted on a later turn: a click in it may be what
    // asked for this).
    void clear();

private:
    struct Entry
    {
        QString key;
        QPointer<QWidget> widget;
        bool leaving = false;
    };

    void enter(QWidget *widget, double duration, const QEasingCurve &easing);
    void leave(QWidget *widget, double duration, const QEasingCurve &easing);
    void drop(QWidget *widget);

    QBoxLayout *m_layout;
    QList<Entry> m_entries;
};

} // namespace murvane
