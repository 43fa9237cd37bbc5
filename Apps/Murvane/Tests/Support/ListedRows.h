// The rows a library list shows, top to bottom, as a person reads them down its column (a chat
// list's "chatListRows", a team list's "teamListRows"); none while it shows its empty state, its
// loading state or its rail.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QList>
#include <QWidget>

namespace murvane::test {

inline QList<QWidget *> listedRows(const QWidget *list)
{
    QList<QWidget *> rows;
    if (!list)
        return rows;
    // A rebuilt list leaves its old column to a deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QString &name : {QStringLiteral("chatListRows"), QStringLiteral("teamListRows")}) {
        if (auto *column = list->findChild<QWidget *>(name); column && column->layout()) {
            for (int i = 0; i < column->layout()->count(); ++i) {
                if (QWidget *row = column->layout()->itemAt(i)->widget())
                    rows.append(row);
            }
        }
    }
    return rows;
}

} // namespace murvane::test
