// The curve scan's walk over the region, independent of any window.
#pragma once

#include <cstdint>

#include "imaging/Image.h"

namespace vq {

struct ScanRegion {
    int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// Normalises the two corners of a drag.
ScanRegion NormaliseRegion(int left, int top, int right, int bottom);

struct ColumnRun {
    int top = 0;
    int bottom = 0;  // one past the run's last row
};

// The first run in column c, walked from ymin while y < ymax: it starts at the first
// pixel whose colour distance to (red, green, blue) is below the tolerance and ends at
// the first pixel beyond it (strict tests both ways). A run still open at the last
// examined row ends at ymax. Pixels outside the picture never match: a column outside
// gives no run and a row outside ends a run. The colour and tolerance are prepared once,
// for walks over many columns. The colour components must lie in 0..255
// (std::invalid_argument otherwise); the tolerance may be any double.
class RunMatcher {
public:
    RunMatcher(int red, int green, int blue, double tolerance);
    // False when no run starts.
    bool find(const Image& img, int c, int ymin, int ymax, ColumnRun& run) const;

    // The squared distance of the pixel at p (blue, green, red) to the colour.
    std::uint32_t distanceSquared(const std::uint8_t* p) const {
        return sqBlue_[p[0]] + sqGreen_[p[1]] + sqRed_[p[2]];
    }
    // A pixel starts a run when its squared distance is below this, and ends one when
    // its squared distance is at least endFrom().
    std::uint32_t startBelow() const { return startBelow_; }
    std::uint32_t endFrom() const { return endFrom_; }

    static constexpr std::uint32_t kMaxSum = 3u * 255u * 255u;

private:
    std::uint32_t sqBlue_[256];
    std::uint32_t sqGreen_[256];
    std::uint32_t sqRed_[256];
    std::uint32_t startBelow_ = 0;
    std::uint32_t endFrom_ = 0;
};

// The column positions: x = xmin, then x += step (double, step = W / N) while x < xmax
// and fewer than N columns have been visited.
class ColumnWalker {
public:
    ColumnWalker(const ScanRegion& region, int divisions);
    // Gives the next column position; false when the walk is over.
    bool next(double& x);
    double step() const { return step_; }

private:
    double x_;
    double xmax_;
    double step_;
    int left_;
};

enum class RecognitionPosition { Top = 0, Middle = 1, Bottom = 2 };

double RecognitionRow(const ColumnRun& run, RecognitionPosition position);

}  // namespace vq
