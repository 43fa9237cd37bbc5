/*
 * Matches the widgets at the front of a box layout to a wanted list of keyed rows. apply() reuses,
 * replaces, builds or retires widgets by key and then moves the layout's items into the order of
 * the entry list. A leaving row stays in that list, marked, until its closing motion ends and
 * takes it out, so that an entry's index is also its place in the layout.
 */
#include "Murvane/UIKit/KeyedRows.h"

#include "MurvaneUI/Views/Motion.h"

#include <QBoxLayout>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace murvane {

KeyedRows::KeyedRows(QBoxLayout *layout)
    : QObject(layout)
    , m_layout(layout)
{
}

void KeyedRows::apply(const QList<Row> &rows, double duration, const QEasingCurve &easing)
{
    const bool animated = duration > 0 && !Motion::isReduced();
    QSet<QString> wanted;
    for (const Row &row : rows)
        wanted.insert(row.key);
    // A key that comes back while its old row is still fading out gets a new row.
    for (Entry &entry : m_entries) {
        if (entry.widget && entry.leaving && wanted.contains(entry.key)) {
            drop(entry.widget);
            entry.widget = nullptr;
        }
    }
    // Also forgets entries whose widget was deleted elsewhere, since the guarded pointer is null
    // then.
    m_entries.removeIf([](const Entry &entry) { return !entry.widget; });

    QHash<QString, QWidget *> shown;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!entry.leaving)
            shown.insert(entry.key, entry.widget);
    }
    QList<Entry> next;
    next.reserve(rows.size());
    for (const Row &row : rows) {
        // Taking the widget out leaves in `shown` just the rows that are no longer wanted, which
        // the second loop relies on.
        QWidget *widget = shown.take(row.key);
        if (widget && row.isCurrent && !row.isCurrent(widget)) {
            // The same row drawn anew: it changes in place.
            QWidget *fresh = row.make();
            m_layout->replaceWidget(widget, fresh);
            drop(widget);
            widget = fresh;
        } else if (!widget) {
            widget = row.make();
            if (animated)
                enter(widget, duration, easing);
        }
        if (widget)
            next.append({row.key, widget, false});
    }
    // Rows that go fade out where they stood.
    for (int index = 0; index < m_entries.size(); ++index) {
        const Entry &entry = m_entries.at(index);
        const bool goes = entry.leaving || shown.contains(entry.key);
        if (!goes)
            continue;
        // Without motion a row goes at once, but one already fading is left to finish.
        if (!entry.leaving && !animated) {
            drop(entry.widget);
            continue;
        }
        // With A, B, C shown and A, C wanted, B goes back in at index 1 and fades between them.
        // The minimum keeps the index valid when the new list is shorter.
        next.insert(std::min<qsizetype>(index, next.size()), {entry.key, entry.widget, true});
        if (!entry.leaving)
            leave(entry.widget, duration, easing);
    }
    m_entries = next;
    for (int index = 0; index < m_entries.size(); ++index) {
        QWidget *widget = m_entries.at(index).widget;
        // Front to back, places before `index` are already settled. An index of -1 means a new
        // widget; inserting it pushes later items, such as a closing stretch, towards the end.
        const int at = m_layout->indexOf(widget);
        if (at == index)
            continue;
        if (at >= 0)
            m_layout->removeWidget(widget);
        m_layout->insertWidget(index, widget);
    }
}

void KeyedRows::clear()
{
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.widget)
            drop(entry.widget);
    }
    m_entries.clear();
}

void KeyedRows::enter(QWidget *widget, double duration, const QEasingCurve &easing)
{
    // Its space opens to the height it asks for while it fades in; then it takes what the layout
    // gives it, up to its own limit.
    const int limit = widget->maximumHeight();
    // A hint above the widget's own maximum height must not open more space than it may fill.
    const int target = std::min(widget->sizeHint().height(), limit);
    widget->setMaximumHeight(0);
    Motion::fade(widget, 0, 0);
    Motion::fade(widget, 1, duration, easing);
    QPointer<QWidget> guard(widget);
    // With a target of 40, half way gives 20; the end restores the original limit so the row can
    // grow later.
    Motion::animate(widget, "keyedRowSpace", duration, easing, [guard, target, limit](double t) {
        if (guard)
            guard->setMaximumHeight(t >= 1 ? limit : int(std::lround(target * t)));
    });
}

void KeyedRows::leave(QWidget *widget, double duration, const QEasingCurve &easing)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Takes the keyboard focus from a child of the row, so that typing does not go on into a
    // vanishing field.
    if (widget->isAncestorOf(widget->window()->focusWidget()))
        widget->window()->focusWidget()->clearFocus();
    // A row not laid out yet has no height, so its size hint stands in.
    const int from = widget->height() > 0 ? widget->height() : widget->sizeHint().height();
    Motion::fade(widget, 0, duration, easing);
    QPointer<KeyedRows> self(this);
    QPointer<QWidget> guard(widget);
    Motion::animate(widget, "keyedRowSpace", duration, easing, [self, guard, from](double t) {
        if (!guard)
            return;
        guard->setMaximumHeight(int(std::lround(from * (1 - t))));
        if (t < 1 || !self)
            return;
        // The entry goes together with the layout item, which keeps the indexes of both in step.
        self->m_entries.removeIf([&guard](const Entry &entry) { return entry.widget == guard; });
        self->drop(guard);
    });
}

void KeyedRows::drop(QWidget *widget)
{
    m_layout->removeWidget(widget);
    // Leaving the layout does not hide a widget, and its deletion comes only on a later turn.
    widget->hide();
    widget->deleteLater();
}

} // namespace murvane
