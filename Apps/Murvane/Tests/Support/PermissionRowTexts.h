// The permission rows' texts shown whole: each row's labels as high as their wrapped text, inside
// their row and apart from each other, each row inside its list.
#pragma once

#include <QLabel>
#include <QList>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

namespace murvane::test {

// A label holds its text whole: wrapped, its height is what the text needs at its width.
inline bool holdsItsText(const QLabel *label)
{
    return label->wordWrap()
            ? label->heightForWidth(label->width()) <= label->height()
            : label->sizeHint().width() <= label->width() && label->sizeHint().height() <= label->height();
}

// Each permission row's title and subtitle (and its state) inside the row and apart, each as high
// as its wrapped text, each row inside the list.
inline void expectPermissionRowsWhole(const QWidget &rows)
{
    int checked = 0;
    for (QWidget *row : rows.findChildren<QWidget *>()) {
        if (!row->objectName().startsWith(QStringLiteral("permissionRow_")))
            continue;
        SCOPED_TRACE(qPrintable(row->objectName()));
        EXPECT_TRUE(rows.rect().contains(QRect(row->mapTo(&rows, QPoint(0, 0)), row->size())))
                << "the row runs out of the list";
        QList<QLabel *> texts;
        for (QLabel *label : row->findChildren<QLabel *>())
            if (label->isVisibleTo(row) && !label->text().isEmpty())
                texts.append(label);
        ASSERT_GE(texts.size(), 2) << "a row shows its title and subtitle";
        // In the row's own coordinates (the granted mark holds its word in a box of its own).
        const auto place = [row](const QLabel *label) { return QRect(label->mapTo(row, QPoint(0, 0)), label->size()); };
        for (int i = 0; i < texts.size(); ++i) {
            const QLabel *label = texts[i];
            EXPECT_TRUE(holdsItsText(label)) << qPrintable(label->text()) << ": " << label->height() << " high of "
                                             << label->heightForWidth(label->width()) << " at " << label->width();
            EXPECT_TRUE(row->rect().contains(place(label)))
                    << qPrintable(label->text()) << " runs out of its row of " << row->height();
            for (int j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(place(label).intersects(place(texts[j])))
                        << qPrintable(label->text()) << " overlaps " << qPrintable(texts[j]->text());
        }
        ++checked;
    }
    EXPECT_GE(checked, 4) << "microphone, system audio, calendar and notifications";
}

} // namespace murvane::test
