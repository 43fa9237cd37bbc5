#pragma once

// Parts of the detail column that its views build again: the ones shown now, not the ones that
// were replaced and only wait for their deletion.
#include "../Support/ShownPart.h"

#include "Murvane/Detail/DetailBannerStrip.h"

#include <QStackedLayout>
#include <QWidget>

#include <algorithm>

namespace murvane::test {

// The recap panel's loaded page: a rebuilt page replaces the old one in the panel's stack.
inline QWidget *shownRecapPage(QWidget *panel)
{
    auto *stack = qobject_cast<QStackedLayout *>(panel->layout());
    QWidget *shown = stack ? stack->currentWidget() : nullptr;
    return shown && shown->objectName() == QLatin1String("recapLoaded") ? shown : nullptr;
}

// The column's banners from the top down (a banner taken away is hidden before its deletion).
inline QList<Detail::DetailBannerStrip *> shownBanners(QWidget *column)
{
    QList<Detail::DetailBannerStrip *> banners = shownParts<Detail::DetailBannerStrip>(column);
    std::stable_sort(banners.begin(), banners.end(), [column](QWidget *a, QWidget *b) {
        return a->mapTo(column, QPoint()).y() < b->mapTo(column, QPoint()).y();
    });
    return banners;
}

} // namespace murvane::test
