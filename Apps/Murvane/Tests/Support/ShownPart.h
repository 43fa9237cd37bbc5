#pragma once

// A view part found by its object name among the ones shown: views that build their parts again
// hide the old ones and leave them to a deferred deletion, and a popover's content lives in a
// window of its own.
#include <QApplication>
#include <QList>
#include <QString>
#include <QWidget>

namespace murvane::test {

// Whether `part`, or a widget between it and `root`, was hidden on purpose (a part just added to
// a shown view is hidden too, until the layout shows it on the next turn).
inline bool isPutAway(const QWidget *part, const QWidget *root)
{
    for (const QWidget *w = part; w && w != root; w = w->parentWidget()) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    }
    return false;
}

// The parts of type T shown in `root`, in the order they were made.
template<typename T>
QList<T *> shownParts(QWidget *root, const QString &name = QString())
{
    QList<T *> shown;
    for (T *part : root->template findChildren<T *>(name)) {
        if (!isPutAway(part, root))
            shown.append(part);
    }
    return shown;
}

// The part shown in `root` (the newest, if several are).
template<typename T>
T *shownPart(QWidget *root, const QString &name)
{
    const QList<T *> shown = shownParts<T>(root, name);
    return shown.isEmpty() ? nullptr : shown.last();
}

// The part shown on screen anywhere in the application (the content of an open popover).
template<typename T = QWidget>
T *shownPartAnywhere(const QString &name)
{
    T *shown = nullptr;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            if (T *part = qobject_cast<T *>(widget))
                shown = part;
        }
    }
    return shown;
}

} // namespace murvane::test
