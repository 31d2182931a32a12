// Prints, for each synthetic scanned spectrum, how far the points of both extraction
// methods lie from the drawn curve: the RMS and the largest error in % of the Y range, and
// the share of sampled columns that gave a point.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "TraceCharts.h"

int main() {
    using namespace vq::test;
    std::printf("%-32s | %-24s | %-24s\n", "chart", "first run", "curve tracing");
    std::printf("%-32s | %7s %7s %8s | %7s %7s %8s\n", "", "RMS %", "max %", "points %", "RMS %",
                "max %", "points %");
    std::vector<double> first, traced;
    for (const ChartStyle& style : TraceChartStyles()) {
        const TraceChart chart = MakeTraceChart(style);
        const ChartScore a = ScoreChart(chart, vq::ScanMethod::FirstRun);
        const ChartScore b = ScoreChart(chart, vq::ScanMethod::Trace);
        std::printf("%-32s | %7.2f %7.2f %8.1f | %7.2f %7.2f %8.1f\n", style.name.c_str(), a.rms,
                    a.worst, a.share, b.rms, b.worst, b.share);
        first.push_back(a.rms);
        traced.push_back(b.rms);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
    };
    std::printf("%-32s | %7.2f %7s %8s | %7.2f\n", "median RMS", median(first), "", "", median(traced));
    return 0;
}
