#include "dk/mat.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dk {

bool invert(Mat& m) {
    const int n = m.rows;
    if (n <= 0) {
        m = Mat();
        return true;
    }
    if (m.cols != n || m.data.size() != std::size_t(n) * std::size_t(n)) return false;

    Mat b(n, n);
    for (int i = 0; i < n; ++i) b(i, i) = 1.0;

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
            std::swap_ranges(m.row(j), m.row(j) + n, m.row(p));
            std::swap_ranges(b.row(j), b.row(j) + n, b.row(p));
        }
        const double rcp = 1.0 / m(j, j);
        double* aj = m.row(j);
        double* bj = b.row(j);
        for (int c = 0; c < n; ++c) {
            aj[c] *= rcp;
            bj[c] *= rcp;
        }
        for (int l = 0; l < n; ++l) {
            if (l == j) continue;
            const double h = m(l, j);
            if (h == 0.0) continue;
            double* al = m.row(l);
            double* bl = b.row(l);
            for (int c = 0; c < n; ++c) {
                al[c] -= h * aj[c];
                bl[c] -= h * bj[c];
            }
        }
    }
    m = std::move(b);
    return true;
}

}  // namespace dk
