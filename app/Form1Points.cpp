// The found points after the scan: the table, the markers on the view and the overview,
// the plot, the row selection all three share, deleting and copying points.
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <algorithm>

#include "app/Unit1.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "digitise/Overlay.h"
#include "imaging/Draw.h"
#include "imaging/Overview.h"
#include "platform/PlotView.h"

void TForm1::ConnectPointHandlers() {
    auto guarded = [this](void (TForm1::*method)()) {
        return [this, method] { Guarded([this, method] { (this->*method)(); }); };
    };
    connect(DeletePoints, &QAction::triggered, this, guarded(&TForm1::DeletePointsClick));
    connect(CopyPoints, &QAction::triggered, this, guarded(&TForm1::CopyPointsClick));
    // toggled, not triggered: a setting restored from the file redraws as a click does.
    connect(ShowPoints, &QAction::toggled, this, guarded(&TForm1::ShowPointsClick));
    connect(ShowGrid, &QAction::toggled, this, guarded(&TForm1::ShowGridClick));
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            guarded(&TForm1::PointSelectionChanged));
    // A new row count resets the table, which drops the selection without a word.
    connect(StringGrid1->model(), &QAbstractItemModel::modelReset, this, [this] {
        for (vq::CurvePoint& p : FDoc.curve().points) p.selected = false;
        DeletePoints->setEnabled(false);
    });
    // The grid follows the axis values as they are typed.
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, Edit5})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (ShowGrid->isChecked()) Guarded([this] { RenderView(); });
        });
}

void TForm1::PointsChanged() {
    const std::vector<vq::CurvePoint>& points = FDoc.curve().points;
    const int rows = std::max(StringGrid1->rowCount(), PointCount() + 1);
    StringGrid1->setRowCount(rows);
    for (int k = 0; k + 1 < rows; ++k) {
        const bool used = k < PointCount();
        const auto i = static_cast<std::size_t>(k);
        StringGrid1->setCells(0, k + 1, used ? QString::number(k + 1) : QString());
        StringGrid1->setCells(
            1, k + 1, used ? QString::fromStdString(vq::FormatFixed8_4(points[i].X)) : QString());
        StringGrid1->setCells(
            2, k + 1, used ? QString::fromStdString(vq::FormatFixed8_4(points[i].Y)) : QString());
    }
    // The rows now hold other points, so no selection outlives an edit.
    StringGrid1->clearSelection();
    for (vq::CurvePoint& p : FDoc.curve().points) p.selected = false;
    UpdatePlot();
    UpdateCommandStates();
    RenderView();
    RenderOverview();
}

void TForm1::UpdatePlot() {
    const vq::Curve& curve = FDoc.curve();
    const vq::PlotDirections d = vq::PlotDirectionsOf(curve);
    vq::ui::TPlotView::Axes axes;
    axes.reverseX = d.reverseX;
    axes.reverseY = d.reverseY;
    axes.logX = XLogOn();
    axes.logY = CheckBoxYLog->isChecked();
    Chart1->setColours(vq::MarkerColour(curve.settings.colour),
                       vq::SelectedMarkerColour(curve.settings.colour));
    const vq::PointArrays points = vq::ArraysOf(curve);
    Chart1->setPoints(points.X.data(), points.Y.data(), PointCount(), axes);
    Chart1->setSelected(points.selected.data(), PointCount());
}

void TForm1::PointSelectionChanged() {
    std::vector<vq::CurvePoint>& points = FDoc.curve().points;
    for (vq::CurvePoint& p : points) p.selected = false;
    // Model row k is table row k + 1, which shows point k; rows past the points are empty.
    for (const QItemSelectionRange& r : StringGrid1->selectionModel()->selection())
        for (int k = std::max(r.top(), 0); k <= r.bottom() && k < PointCount(); ++k)
            points[static_cast<std::size_t>(k)].selected = true;
    Chart1->setSelected(vq::ArraysOf(FDoc.curve()).selected.data(), PointCount());
    UpdateCommandStates();
    // A row picked in the table brings its marker into the view; a scroll draws the
    // view and the overview itself.
    const QModelIndex current = StringGrid1->currentIndex();
    if (current.isValid() && StringGrid1->selectionModel()->isSelected(current) &&
        ScrollToPoint(current.row()))
        return;
    RenderView();
    RenderOverview();
}

bool TForm1::ScrollToPoint(int k) {
    if (k < 0 || k >= PointCount() || !ShowPoints->isChecked()) return false;
    int left, top, right, bottom;
    VisibleArea(left, top, right, bottom);
    const double x = FoundPoint(k).x, y = FoundPoint(k).y;
    const int before[2] = {ScrollBar1->value(), ScrollBar2->value()};
    // Centred on the point, as far as the scroll bars reach; an axis on which it is
    // already in sight stays where it is.
    if (x < left || x >= right) ScrollBar1->setValue(static_cast<int>(x - (right - left) / 2));
    if (y < top || y >= bottom) ScrollBar2->setValue(static_cast<int>(y - (bottom - top) / 2));
    return ScrollBar1->value() != before[0] || ScrollBar2->value() != before[1];
}

int TForm1::PointAtView(int X, int Y) const {
    if (!FDoc.curve().scanned || !ShowPoints->isChecked()) return -1;
    // A few pixels around the marker's centre, whatever the zoom.
    constexpr double kReach = 4.5;
    int best = -1;
    double bestDistance = 2 * kReach * kReach;
    for (int k = 0; k < PointCount(); ++k) {
        const double dx = (FoundPoint(k).x - FViewLeft) * 10 / FZoom - X;
        const double dy = (FoundPoint(k).y - FViewTop) * 10 / FZoom - Y;
        if (dx < -kReach || dx > kReach || dy < -kReach || dy > kReach) continue;
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

void TForm1::SelectPoint(int k, bool toggle) {
    if (k < 0 || k >= PointCount()) return;
    const QModelIndex row = StringGrid1->model()->index(k, 0);
    StringGrid1->selectionModel()->setCurrentIndex(
        row, (toggle ? QItemSelectionModel::Toggle : QItemSelectionModel::ClearAndSelect) |
                 QItemSelectionModel::Rows);
    StringGrid1->scrollTo(row);
}

void TForm1::DeletePointsClick() {
    // The points never change under a running scan or correction.
    if (Busy() || FDoc.curve().SelectedCount() == 0) return;
    PushUndo();
    const int deleted = vq::DeleteSelectedPoints(FDoc.curve());
    FResultsUnsaved = true;
    PointsChanged();
    StatusBar1->setPanelText(0, QString::fromStdString(vq::msg::Format(vq::msg::kPointsDeleted, deleted)));
}

void TForm1::CopyPointsClick() {
    if (PointCount() == 0) return;
    const int selected = FDoc.curve().SelectedCount();
    QGuiApplication::clipboard()->setText(QString::fromStdString(vq::PointsText(FDoc.curve())));
    StatusBar1->setPanelText(
        0, QString::fromStdString(
               vq::msg::Format(vq::msg::kPointsCopied, selected > 0 ? selected : PointCount())));
}

void TForm1::DrawOverviewPoints() {
    // A picture pixel is a few hundredths of an overview pixel, so the markers of a few
    // hundred points would merge into a band that hides the curve: the overview shows
    // where the points run, as their line, and where the selected ones are.
    vq::OverlayMapping m;
    m.scaleX = static_cast<double>(CorrectionImage.width()) / vq::kOverviewWidth;
    m.scaleY = static_cast<double>(CorrectionImage.height()) / vq::kOverviewHeight;
    const std::uint32_t curve = FDoc.curve().settings.colour;
    const std::vector<vq::CurvePoint>& points = FDoc.curve().points;
    vq::Image& overview = OverviewImage->picture;
    auto at = [](double p, double scale) { return static_cast<int>(p / scale); };
    for (std::size_t k = 1; k < points.size(); ++k)
        vq::DrawLine(overview, at(points[k - 1].x, m.scaleX), at(points[k - 1].y, m.scaleY),
                     at(points[k].x, m.scaleX), at(points[k].y, m.scaleY), vq::MarkerColour(curve));
    if (points.size() == 1)
        vq::SetPixel(overview, at(points[0].x, m.scaleX), at(points[0].y, m.scaleY),
                     vq::MarkerColour(curve));
    // One at a time, so no line joins them.
    const std::uint8_t selected = 1;
    for (const vq::CurvePoint& p : points)
        if (p.selected) vq::DrawFoundPoints(overview, m, &p.x, &p.y, 1, &selected, curve);
}

void TForm1::ShowPointsClick() {
    RenderView();
    RenderOverview();
}

void TForm1::ShowGridClick() { RenderView(); }

std::optional<vq::AxisLayout> TForm1::AxisLayoutNow() const {
    return vq::TryMakeLayout(CalibrationNow(), FDoc.region.Normalised());
}
