// View additions.
#include "MurvaneUI/Extensions/ViewAdditions.h"

#include <QScreen>
#include <QWindow>

namespace murvane::ViewAdditions {

bool isObscured(const QWidget *view, QPoint pointInWindow)
{
    const QWidget *top = view ? view->window() : nullptr;
    if (!top)
        return true;
    const QWidget *hit = top->childAt(pointInWindow);
    if (!hit && top->rect().contains(pointInWindow))
        hit = top;
    return !hit || (hit != view && !view->isAncestorOf(hit));
}

QSet<QWidget *> descendants(QWidget *view, const std::function<bool(QWidget *, SearchControl &)> &predicate)
{
    QSet<QWidget *> found;
    if (!view)
        return found;
    QList<QWidget *> work = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    while (!work.isEmpty()) {
        QWidget *candidate = work.takeLast();
        SearchControl control;
        if (predicate(candidate, control))
            found.insert(candidate);
        if (control.stop)
            return found;
        if (!control.skipSubviews)
            work.append(candidate->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    }
    return found;
}

QWidget *firstSuperview(QWidget *view, const std::function<bool(QWidget *)> &predicate)
{
    for (QWidget *ancestor = view ? view->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget()) {
        if (predicate(ancestor))
            return ancestor;
    }
    return nullptr;
}

std::optional<ScreenPlacement> screenPlacement(const QWidget *view, const QRect &rect)
{
    if (!view || !view->window() || !view->window()->windowHandle())
        return std::nullopt;
    QScreen *screen = view->window()->windowHandle()->screen();
    if (!screen)
        return std::nullopt;
    const QRect global(view->mapToGlobal(rect.topLeft()), rect.size());
    return ScreenPlacement{global.intersected(view->window()->frameGeometry()), screen->availableGeometry()};
}

bool isLeftToRight(const QWidget *view)
{
    return view && view->layoutDirection() == Qt::LeftToRight;
}

} // namespace murvane::ViewAdditions
