#include "dk/mat.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dk {

bool invert(Mat& m) {
    InvertWork work;
    return invert(m, work);
}

bool invert(Mat& m, InvertWork& work) {
    const int n = m.rows;
    if (n <= 0) {
        m.reshape(0, 0);
        return true;
    }
    if (m.cols != n || m.data.size() != std::size_t(n) * std::size_t(n)) return false;

    Mat& b = work.b;
    b.reshape(n, n);
    for (int i = 0; i < n; ++i) b(i, i) = 1.0;
    // b starts as the identity and a row of it only gains entries in the columns of rows that
    // have been pivots (their original numbers): its work stays within [lo, hi] of those. A
    // non-finite multiplier would turn the zeros outside into NaN, so from then on all of b
    // is worked. Columns of m at and left of the pivot are never read again, so they are left.
    std::vector<int>& origin = work.origin;
    origin.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) origin[static_cast<std::size_t>(i)] = i;
    int lo = n, hi = -1;
    bool wide = false;

    for (int j = 0; j < n; ++j) {
        // Largest magnitude wins, the first row on ties; a NaN never becomes the pivot,
        // so an all-NaN column is reported as singular.
        int p = j;
        double best = -1.0;
        for (int i = j; i < n; ++i) {
            const double v = std::fabs(m(i, j));
            if (v > best) {
                best = v;
                p = i;
            }
        }
        if (!(best >= pivotMin)) return false;
        if (p != j) {
            std::swap_ranges(m.row(j) + j, m.row(j) + n, m.row(p) + j);
            std::swap_ranges(b.row(j), b.row(j) + n, b.row(p));
            std::swap(origin[static_cast<std::size_t>(j)], origin[static_cast<std::size_t>(p)]);
        }
        lo = std::min(lo, origin[static_cast<std::size_t>(j)]);
        hi = std::max(hi, origin[static_cast<std::size_t>(j)]);
        const double rcp = 1.0 / m(j, j);
        double* aj = m.row(j);
        double* bj = b.row(j);
        for (int c = j + 1; c < n; ++c) aj[c] *= rcp;
        const int from = wide ? 0 : lo, to = wide ? n : hi + 1;
        for (int c = from; c < to; ++c) bj[c] *= rcp;
        for (int l = 0; l < n; ++l) {
            if (l == j) continue;
            const double h = m(l, j);
            if (h == 0.0) continue;
            if (!wide && !std::isfinite(h)) wide = true;
            double* al = m.row(l);
            double* bl = b.row(l);
            for (int c = j + 1; c < n; ++c) al[c] -= h * aj[c];
            const int bFrom = wide ? 0 : lo, bTo = wide ? n : hi + 1;
            for (int c = bFrom; c < bTo; ++c) bl[c] -= h * bj[c];
        }
    }
    // The inverse takes m's place; m's old storage stays with the work for the next time.
    std::swap(m, b);
    return true;
}

}  // namespace dk
