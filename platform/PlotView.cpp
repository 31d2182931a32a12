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

// A step of 1, 2 or 5 times a power of ten that cuts span into about four parts: the plot
// is as narrow as the page beside the view, so more labels would run into each other.
double NiceStep(double span) {
    const double raw = span / 4;
    const double base = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * base >= raw) return m * base;
    return 10 * base;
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
    QAbstractAxis* axis = old;
    const QAbstractAxis::AxisType wanted = log ? QAbstractAxis::AxisTypeLogValue : QAbstractAxis::AxisTypeValue;
    if (!axis || axis->type() != wanted) {
        if (old) {
            chart()->removeAxis(old);
            delete old;
        }
        if (log) {
            auto* a = new QLogValueAxis;
            a->setBase(10);
            a->setLabelFormat(QStringLiteral("%g"));
            a->setMinorTickCount(-1);
            axis = a;
        } else {
            auto* a = new QValueAxis;
            a->setLabelFormat(QStringLiteral("%g"));
            a->setTickType(QValueAxis::TicksDynamic);
            a->setTickAnchor(0);
            axis = a;
        }
        QFont f = axis->labelsFont();
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1));
        axis->setLabelsFont(f);
        chart()->addAxis(axis, side);
        line_->attachAxis(axis);
        marks_->attachAxis(axis);
    }
    if (log) {
        // A twentieth of the decades on each side, so no point sits on the frame.
        const double pad = std::pow(hi / lo, 0.05);
        static_cast<QLogValueAxis*>(axis)->setRange(lo / pad, hi * pad);
    } else {
        if (hi == lo) {
            const double half = lo == 0 ? 1 : std::abs(lo) / 10;
            lo -= half;
            hi += half;
        }
        const double pad = (hi - lo) / 40;
        auto* a = static_cast<QValueAxis*>(axis);
        a->setRange(lo - pad, hi + pad);
        a->setTickInterval(NiceStep(hi - lo));
    }
    axis->setReverse(reverse);
    return axis;
}

void TPlotView::setPoints(const double* x, const double* y, int n, const Axes& axes) {
    n = std::max(n, 0);
    points_.resize(n);
    double xlo = 0, xhi = 1, ylo = 0, yhi = 1;
    bool xPositive = n > 0, yPositive = n > 0;
    for (int k = 0; k < n; ++k) {
        points_[k] = QPointF(x[k], y[k]);
        if (k == 0) {
            xlo = xhi = x[0];
            ylo = yhi = y[0];
        }
        xlo = std::min(xlo, x[k]);
        xhi = std::max(xhi, x[k]);
        ylo = std::min(ylo, y[k]);
        yhi = std::max(yhi, y[k]);
        xPositive = xPositive && x[k] > 0;
        yPositive = yPositive && y[k] > 0;
    }
    // A log axis cannot show zero or a negative value; such points get a linear one.
    const bool logX = axes.logX && xPositive && xhi > xlo;
    const bool logY = axes.logY && yPositive && yhi > ylo;
    axisX_ = makeAxis(logX, axes.reverseX, xlo, xhi, Qt::AlignBottom, axisX_);
    axisY_ = makeAxis(logY, axes.reverseY, ylo, yhi, Qt::AlignLeft, axisY_);
    // One change signal for the whole line, however many points.
    line_->replace(points_);
    marks_->clear();
}

void TPlotView::setSelected(const std::uint8_t* selected, int n) {
    n = std::clamp(n, 0, static_cast<int>(points_.size()));
    QList<QPointF> marked;
    for (int k = 0; k < n; ++k)
        if (selected[k]) marked.append(points_[k]);
    marks_->replace(marked);
}

}  // namespace vq::ui
