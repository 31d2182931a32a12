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

// Sets a linear axis to lo..hi with ticks at multiples of a round step. The ticks are
// counted from the range and the step as they stand after each of the two changes, so
// the change that would leave fewer goes first: a range of thousands with the step of
// a range of ones would ask for thousands of labels.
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
    const double step = NiceStep(hi - lo);
    const double pad = (hi - lo) / 40;
    if (step >= a->tickInterval()) {
        a->setTickInterval(step);
        a->setRange(lo - pad, hi + pad);
    } else {
        a->setRange(lo - pad, hi + pad);
        a->setTickInterval(step);
    }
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

QAbstractAxis* TPlotView::makeAxis(bool log, bool reverse, double lo, double hi, Qt::Alignment side,
                                   QAbstractAxis* old) {
    const QAbstractAxis::AxisType wanted = log ? QAbstractAxis::AxisTypeLogValue : QAbstractAxis::AxisTypeValue;
    QAbstractAxis* axis = old && old->type() == wanted ? old : nullptr;
    const bool fresh = axis == nullptr;
    if (fresh) {
        if (old) {
            chart()->removeAxis(old);
            delete old;
        }
        if (log) {
            auto* a = new QLogValueAxis;
            a->setBase(10);
            a->setMinorTickCount(-1);
            axis = a;
        } else {
            auto* a = new QValueAxis;
            // A step before the first range, so the first ticks are few.
            a->setTickInterval(1e300);
            a->setTickAnchor(0);
            a->setTickType(QValueAxis::TicksDynamic);
            axis = a;
        }
        QFont f = axis->labelsFont();
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1));
        axis->setLabelsFont(f);
    }
    if (log) {
        auto* a = static_cast<QLogValueAxis*>(axis);
        a->setLabelFormat(QStringLiteral("%g"));
        // A twentieth of the decades on each side, so no point sits on the frame.
        const double pad = std::exp((std::log(hi) - std::log(lo)) / 20);
        a->setRange(std::max(lo / pad, 1e-300), std::min(hi * pad, kLargest));
    } else {
        auto* a = static_cast<QValueAxis*>(axis);
        a->setLabelFormat(QStringLiteral("%g"));
        SetLinear(a, lo, hi);
    }
    axis->setReverse(reverse);
    if (fresh) {
        chart()->addAxis(axis, side);
        line_->attachAxis(axis);
        marks_->attachAxis(axis);
    }
    return axis;
}

void TPlotView::setPoints(const double* x, const double* y, int n, const Axes& axes) {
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
    axisX_ = makeAxis(logX, axes.reverseX, xlo, xhi, Qt::AlignBottom, axisX_);
    axisY_ = makeAxis(logY, axes.reverseY, ylo, yhi, Qt::AlignLeft, axisY_);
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
