// Statistics and random picks over lists.
#include "MurvaneExtensions/Array+Additions.h"

#include <QRandomGenerator>

#include <utility>

namespace murvane::Array {

std::optional<double> average(const QList<double> &values)
{
    if (values.isEmpty())
        return std::nullopt;
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum / double(values.size());
}

std::optional<double> median(const QList<double> &values)
{
    if (values.isEmpty())
        return std::nullopt;
    // Quickselect of rank size / 2 with the last element of the range as pivot.
    QList<double> a = values;
    const qsizetype k = a.size() / 2;
    qsizetype lo = 0, hi = a.size() - 1;
    for (;;) {
        const double pivot = a[hi];
        qsizetype p = lo;
        for (qsizetype i = lo; i < hi; ++i) {
            if (a[i] <= pivot)
                std::swap(a[i], a[p++]);
        }
        std::swap(a[p], a[hi]);
        if (p == k)
            return a[p];
        if (p > k)
            hi = p - 1;
        else
            lo = p + 1;
    }
}

namespace detail {
qsizetype randomIndex(qsizetype bound)
{
    return qsizetype(QRandomGenerator::system()->bounded(quint64(bound)));
}
} // namespace detail

} // namespace murvane::Array
