// What the notes browser's benchmarks share: frame-time figures and a plain list model over the
// same recording previews, for the Qt views they are measured against.
#pragma once

#include "Murvane/Recordings/RecordingPreview.h"

#include <QAbstractListModel>

#include <algorithm>
#include <vector>

namespace bench {

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

inline double medianOf(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

// The previews as rows of a Qt list model; the delegates paint them from the pointers.
class PreviewModel final : public QAbstractListModel
{
public:
    explicit PreviewModel(const std::vector<murvane::Recordings::Preview *> &previews)
        : m_previews(previews)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_previews.size()); }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    murvane::Recordings::Preview *at(int row) const { return m_previews[size_t(row)]; }

private:
    const std::vector<murvane::Recordings::Preview *> &m_previews;
};

} // namespace bench
