#include "platform/PlotView.h"

#include <QChart>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace vq::ui {

namespace {

QColor colourOf(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Values past this are no chart's and are left off the plot; it keeps every span, pad
// and tick position below finite.
constexpr double kLargest = 1e300;

bool Plottable(double v) { return std::isfinite(v) && std::abs(v) <= kLargest; }

// A step of 1, 2 or 5 times a power of ten that cuts span into about four parts: the plot
// is as narrow as the page beside the view, so more labels would run into each other.
double NiceStep(double span) {
    const double raw = span / 4;
    const double base = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * base >= raw) return m * base;
    return 10 * base;
}

// Sets a linear axis to lo..hi with ticks at multiples of a round step. Qt lays the
// ticks out at each change of range, from the step the axis has then, so the step is
// wider than any range when this is called (setPoints) and the range goes first.
void SetLinear(QValueAxis* a, double lo, double hi) {
    // A flat axis, or one whose values differ only in their last digits, gets a span of
    // its own: ticks closer together than doubles can tell apart would never end.
    const double scale = std::max(std::abs(lo), std::abs(hi));
    if (!(hi - lo > scale * 1e-9)) {
        const double mid = lo / 2 + hi / 2;
        const double half = scale > 0 ? scale / 10 : 1;
        lo = mid - half;
        hi = mid + half;
    }
    const double pad = (hi - lo) / 40;
    a->setRange(lo - pad, hi + pad);
    a->setTickInterval(NiceStep(hi - lo));
}

}  // namespace

TPlotView::TPlotView(QWidget* parent)
    : QChartView(parent), line_(new QLineSeries), marks_(new QScatterSeries) {
    QChart* c = chart();
    c->legend()->hide();
    c->setAnimationOptions(QChart::NoAnimation);
    c->setBackgroundRoundness(0);
    c->setMargins(QMargins(2, 2, 2, 2));
    // Drawn by the raster engine like every other control: no OpenGL, which the
    // offscreen platform and many remote desktops lack.
    line_->setUseOpenGL(false);
    marks_->setUseOpenGL(false);
    marks_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    marks_->setMarkerSize(7);
    marks_->setBorderColor(Qt::transparent);
    c->addSeries(line_);
    c->addSeries(marks_);
    setColours(0xFF0000, 0x00A0FF);
    setRenderHint(QPainter::Antialiasing, false);
    const Axes none;
    setPoints(nullptr, nullptr, 0, none);
}

void TPlotView::setColours(std::uint32_t line, std::uint32_t selected) {
    QPen pen(colourOf(line));
    pen.setWidth(1);
    line_->setPen(pen);
    marks_->setColor(colourOf(selected));
}

QAbstractAxis* TPlotView::axisOfKind(bool log, Qt::Alignment side, QAbstractAxis* old) {
    const QAbstractAxis::AxisType wanted = log ? QAbstractAxis::AxisTypeLogValue : QAbstractAxis::AxisTypeValue;
    if (old && old->type() == wanted) return old;
    if (old) {
        chart()->removeAxis(old);
        delete old;
    }
    QAbstractAxis* axis;
    if (log) {
        auto* a = new QLogValueAxis;
        a->setBase(10);
        a->setMinorTickCount(-1);
        a->setLabelFormat(QStringLiteral("%g"));
        axis = a;
    } else {
        auto* a = new QValueAxis;
        a->setTickInterval(kLargest);
        a->setTickAnchor(0);
        a->setTickType(QValueAxis::TicksDynamic);
        a->setLabelFormat(QStringLiteral("%g"));
        axis = a;
    }
    QFont f = axis->labelsFont();
    f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1));
    axis->setLabelsFont(f);
    chart()->addAxis(axis, side);
    line_->attachAxis(axis);
    marks_->attachAxis(axis);
    return axis;
}

void TPlotView::spanAxis(QAbstractAxis* axis, bool reverse, double lo, double hi) {
    if (auto* a = qobject_cast<QLogValueAxis*>(axis)) {
        // A twentieth of the decades on each side, so no point sits on the frame.
        const double pad = std::exp((std::log(hi) - std::log(lo)) / 20);
        a->setRange(std::max(lo / pad, 1e-300), std::min(hi * pad, kLargest));
    } else {
        SetLinear(static_cast<QValueAxis*>(axis), lo, hi);
    }
    axis->setReverse(reverse);
}

void TPlotView::setPoints(const double* x, const double* y, int n, const Axes& axes) {
    // A change of range lays the ticks out at once, at the step the axis has then: a
    // narrow plot's step over a wide range would ask for hundreds of millions of ticks.
    // So every step is first made wider than any range.
    for (QAbstractAxis* a : {axisX_, axisY_})
        if (auto* v = qobject_cast<QValueAxis*>(a)) v->setTickInterval(kLargest);
    n = std::max(n, 0);
    points_.resize(n);
    QList<QPointF> shown;
    shown.reserve(n);
    double xlo = 0, xhi = 1, ylo = 0, yhi = 1;
    bool any = false, xPositive = true, yPositive = true;
    for (int k = 0; k < n; ++k) {
        points_[k] = QPointF(x[k], y[k]);
        if (!Plottable(x[k]) || !Plottable(y[k])) continue;
        shown.append(points_[k]);
        if (!any) {
            xlo = xhi = x[k];
            ylo = yhi = y[k];
            any = true;
        }
        xlo = std::min(xlo, x[k]);
        xhi = std::max(xhi, x[k]);
        ylo = std::min(ylo, y[k]);
        yhi = std::max(yhi, y[k]);
        xPositive = xPositive && x[k] >= 1e-300;
        yPositive = yPositive && y[k] >= 1e-300;
    }
    // A log axis cannot show zero or a negative value; such points get a linear one.
    const bool logX = axes.logX && any && xPositive && xhi > xlo;
    const bool logY = axes.logY && any && yPositive && yhi > ylo;
    // Both axes of the right kind before either gets its range: attaching an axis of
    // another kind changes the chart's domain, which sets the other axis' range anew.
    axisX_ = axisOfKind(logX, Qt::AlignBottom, axisX_);
    axisY_ = axisOfKind(logY, Qt::AlignLeft, axisY_);
    spanAxis(axisX_, axes.reverseX, xlo, xhi);
    spanAxis(axisY_, axes.reverseY, ylo, yhi);
    // One change signal for the whole line, however many points.
    line_->replace(shown);
    marks_->clear();
}

void TPlotView::setSelected(const std::uint8_t* selected, int n) {
    n = std::clamp(n, 0, static_cast<int>(points_.size()));
    QList<QPointF> marked;
    for (int k = 0; k < n; ++k)
        if (selected[k] && Plottable(points_[k].x()) && Plottable(points_[k].y())) marked.append(points_[k]);
    marks_->replace(marked);
}

}  // namespace vq::ui
