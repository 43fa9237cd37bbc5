/*
 * Stacks an optional trigger strip and optional loading dots in a widget that lets mouse events
 * through to what lies beneath.
 */
#include "Murvane/NotesList/PaginationFooter.h"

#include "Murvane/UIKit/LoadingView.h"
#include "Murvane/UIKit/Symbols.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace murvane::NotesList {

// RecordingListContent uses the same id for its trigger row, so both forms of the list announce a
// growth of 40 as "pagination-trigger-40".
QString PaginationFooter::triggerIdFor(qint64 windowGrowth)
{
    return QStringLiteral("pagination-trigger-") + QString::number(windowGrowth);
}

PaginationFooter::PaginationFooter(bool showsTrigger, qint64 windowGrowth, bool loadingBottom, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("paginationFooter"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With both flags off the layout stays empty and, having no margins, takes no height.
    if (showsTrigger) {
        m_triggerId = triggerIdFor(windowGrowth);
        auto *trigger = new QWidget(this);
        trigger->setObjectName(m_triggerId);
        trigger->setFixedHeight(1);
        layout->addWidget(trigger);
    }
    if (loadingBottom) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 16, 0, 16);
        // The size is fixed below so that the row's height stays at 64 px: 32 and two margins of
        // 16.
        auto *dots = new LoadingView(QString(), std::nullopt, paletteColor(ColorToken::text, 0.75), this);
        dots->setObjectName(QStringLiteral("paginationLoading"));
        dots->setFixedSize(32, 32);
        row->addWidget(dots, 0, Qt::AlignCenter);
        layout->addLayout(row);
    }
}

} // namespace murvane::NotesList
