// Auxiliary window base types.
#include "Murvane/UIKit/ExternalWindow.h"

#include <QVBoxLayout>

namespace murvane {

VibrantHostingView::VibrantHostingView(QWidget *rootView, QWidget *parent)
    : QWidget(parent)
    , m_rootView(rootView)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes rootView a child of this view, which then deletes it with itself; without
    // one the layout stays empty.
    if (rootView)
        layout->addWidget(rootView);
}

} // namespace murvane
