// Texts drawn whole: every label with a text and every button that `root` shows (as seen from
// `shownIn`) is at least as tall as its text needs at its width (its height-for-width, else its
// minimum size hint, within its maximum height). Returns how many were looked at.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace murvane::test {

inline int expectTextsWhole(const QWidget &root, const QWidget &shownIn)
{
    int checked = 0;
    for (QWidget *widget : root.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&shownIn)
            || (!qobject_cast<QLabel *>(widget) && !qobject_cast<QAbstractButton *>(widget)))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->text().isEmpty())
            continue;
        const int needed = std::min(widget->hasHeightForWidth() ? widget->heightForWidth(widget->width())
                                                                : widget->minimumSizeHint().height(),
                                    widget->maximumHeight());
        EXPECT_GE(widget->height(), needed)
                << widget->metaObject()->className() << ' ' << qPrintable(widget->objectName());
        ++checked;
    }
    return checked;
}

} // namespace murvane::test
