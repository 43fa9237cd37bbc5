// The paging footer the tiles and the timeline show after their last section: an invisible trigger
// 1 px high carrying the window growth it was built at, then the loading dots while older
// recordings are fetched. A new footer is built for every change, so a grown window brings a new
// trigger that announces itself again.
#pragma once

#include <QString>
#include <QWidget>

namespace murvane::NotesList {

class PaginationFooter : public QWidget
{
    Q_OBJECT
public:
    // The trigger's identity: "pagination-trigger-" and the window growth.
    static QString triggerIdFor(qint64 windowGrowth);

    PaginationFooter(bool showsTrigger, qint64 windowGrowth, bool loadingBottom, QWidget *parent = nullptr);

    // The trigger's identity; empty when the footer shows none.
    const QString &triggerId() const { return m_triggerId; }

private:
    QString m_triggerId;
};

} // namespace murvane::NotesList
