// The plot's axes: whatever points come and go, each axis keeps a handful of ticks.
#include <QApplication>
#include <QLogValueAxis>
#include <QValueAxis>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/PlotView.h"

namespace {

// How many labelled ticks the axis asks Qt to lay out (decades for a log axis).
double Ticks(QAbstractAxis* axis) {
    if (auto* a = qobject_cast<QValueAxis*>(axis)) return (a->max() - a->min()) / a->tickInterval();
    auto* l = qobject_cast<QLogValueAxis*>(axis);
    return std::log10(l->max() / l->min());
}

// Points of every scale one after another, linear and log axes switching back and forth.
// Qt lays ticks out at every change of an axis' range, at the step the axis has then,
// and a switch of one axis between linear and log resets the other's range: done in
// the wrong order, a narrow plot's step met a wide range and Qt tried to make hundreds
// of millions of ticks (gigabytes, then a crash). Such a fault shows here as that crash.
TEST(PlotAxes, AnySequenceOfPointsKeepsAFewTicks) {
    vq::ui::TPlotView plot(nullptr);
    plot.resize(300, 240);
    plot.show();
    std::mt19937_64 rng(1);
    auto pick = [&](auto& list) { return list[rng() % std::size(list)]; };
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const double centres[] = {0, 1, -1, 4000, 1e6, -1e6, 1e12, 1e-6, 1e15, -1e15, 1e300, 1e-300, 123456.789};
    const double spans[] = {0, 1e-12, 1e-9, 1e-7, 1e-3, 1, 1e3, 1e9, 1e200, 1e300};
    for (int round = 0; round < 400; ++round) {
        const int n = std::uniform_int_distribution<int>(0, 6)(rng);
        const double cx = pick(centres), cy = pick(centres);
        const double sx = pick(spans) * std::max(1.0, std::abs(cx));
        const double sy = pick(spans) * std::max(1.0, std::abs(cy));
        std::vector<double> x(n), y(n);
        for (int k = 0; k < n; ++k) {
            x[k] = cx + sx * uniform(-0.5, 0.5);
            y[k] = cy + sy * uniform(-0.5, 0.5);
        }
        vq::ui::TPlotView::Axes axes;
        axes.logX = rng() % 3 == 0;
        axes.logY = rng() % 3 == 0;
        axes.reverseX = rng() % 2;
        axes.reverseY = rng() % 2;
        plot.setPoints(x.data(), y.data(), n, axes);
        QApplication::processEvents();
        const auto* linearX = qobject_cast<QValueAxis*>(plot.axisX());
        const auto* linearY = qobject_cast<QValueAxis*>(plot.axisY());
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_LE(Ticks(plot.axisX()), linearX ? 12 : 700);
        EXPECT_LE(Ticks(plot.axisY()), linearY ? 12 : 700);
    }
}

}  // namespace
