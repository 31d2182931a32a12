// A plot of the found points above the table: the points joined in their order, the
// selected ones marked, on axes that run the way the picture's axes run.
#pragma once

#include <QChartView>
#include <QList>
#include <QPointF>
#include <cstdint>

class QAbstractAxis;
class QLineSeries;
class QScatterSeries;

namespace vq::ui {

class TPlotView : public QChartView {
    Q_OBJECT
public:
    explicit TPlotView(QWidget* parent);

    // Which way the axes run: reversed where the picture's values fall to the right
    // (an IR spectrum's 4000 → 400) or downward; logarithmic where the picture's axis is
    // and every value is positive.
    struct Axes {
        bool reverseX = false;
        bool reverseY = false;
        bool logX = false;
        bool logY = false;
    };

    // The points (x[k], y[k]), k < n, joined in order; the axes span their values.
    // The marks of a previous selection go.
    void setPoints(const double* x, const double* y, int n, const Axes& axes);
    // Marks the points k with selected[k] != 0 among the n given to setPoints.
    void setSelected(const std::uint8_t* selected, int n);
    // The line's and the marks' colours, 0x00BBGGRR.
    void setColours(std::uint32_t line, std::uint32_t selected);

    QLineSeries* line() const { return line_; }
    QScatterSeries* marks() const { return marks_; }
    QAbstractAxis* axisX() const { return axisX_; }
    QAbstractAxis* axisY() const { return axisY_; }

private:
    // old if it is of the kind wanted, else a new axis of that kind in its place, attached
    // to both series with a step wider than any range.
    QAbstractAxis* axisOfKind(bool log, Qt::Alignment side, QAbstractAxis* old);
    // The axis spans lo..hi with a little room, ticked at round values.
    static void spanAxis(QAbstractAxis* axis, bool reverse, double lo, double hi);

    QLineSeries* line_;
    QScatterSeries* marks_;
    QAbstractAxis* axisX_ = nullptr;
    QAbstractAxis* axisY_ = nullptr;
    QList<QPointF> points_;
};

}  // namespace vq::ui
