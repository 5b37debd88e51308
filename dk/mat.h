#pragma once
#include <cstddef>
#include <vector>

namespace dk {

// Dense real matrix, row-major: entry (r, c) lives at index r * cols + c.
struct Mat {
    int rows = 0;
    int cols = 0;
    std::vector<double> data;

    Mat() = default;
    Mat(int r, int c) : rows(r > 0 ? r : 0), cols(c > 0 ? c : 0), data(std::size_t(rows) * std::size_t(cols), 0.0) {}

    double& operator()(int r, int c) { return data[std::size_t(r) * std::size_t(cols) + std::size_t(c)]; }
    double operator()(int r, int c) const { return data[std::size_t(r) * std::size_t(cols) + std::size_t(c)]; }
    double* row(int r) { return data.data() + std::size_t(r) * std::size_t(cols); }
    const double* row(int r) const { return data.data() + std::size_t(r) * std::size_t(cols); }
    // r by c zeros in the storage already held: no allocation where it has room, which a
    // matrix recompiled at the same size always has.
    void reshape(int r, int c) {
        rows = r > 0 ? r : 0;
        cols = c > 0 ? c : 0;
        data.assign(std::size_t(rows) * std::size_t(cols), 0.0);
    }

    bool operator==(const Mat&) const = default;
};

// Pivots smaller than this in magnitude count as zero (shared with the runner's Newton elimination).
inline constexpr double pivotMin = 1e-300;

// What an inversion works in besides the matrix; kept by a caller that inverts the same size
// again, so that nothing is allocated the second time.
struct InvertWork {
    Mat b;
    std::vector<int> origin;
};

// Replaces a square matrix by its inverse (Gauss-Jordan, partial pivoting).
// Returns false for a numerically singular or malformed matrix; its contents are then unusable.
bool invert(Mat& m);
bool invert(Mat& m, InvertWork& work);

}  // namespace dk
