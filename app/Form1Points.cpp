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
        FPointSelected.fill(0);
        FSelectedCount = 0;
        DeletePoints->setEnabled(false);
    });
    // The grid follows the axis values as they are typed.
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, Edit5})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (ShowGrid->isChecked()) Guarded([this] { RenderView(); });
        });
}

void TForm1::PointsChanged() {
    const int rows = std::max(StringGrid1->rowCount(), FPointCount + 1);
    StringGrid1->setRowCount(rows);
    for (int k = 0; k + 1 < rows; ++k) {
        const bool used = k < FPointCount;
        StringGrid1->setCells(0, k + 1, used ? QString::number(k + 1) : QString());
        StringGrid1->setCells(1, k + 1,
                              used ? QString::fromStdString(vq::FormatFixed8_4(FValueX[k])) : QString());
        StringGrid1->setCells(2, k + 1,
                              used ? QString::fromStdString(vq::FormatFixed8_4(FValueY[k])) : QString());
    }
    // The rows now hold other points, so no selection outlives an edit.
    StringGrid1->clearSelection();
    FPointSelected.fill(0);
    FSelectedCount = 0;
    UpdatePlot();
    UpdateCommandStates();
    RenderView();
    RenderOverview();
}

void TForm1::UpdatePlot() {
    const int n = FPointCount;
    // Which way each axis runs on the picture: told by the first two points that differ
    // in both place and value, else by the edge values the scan used. Rows grow
    // downward, so an axis whose values fall with the row is the usual upward Y axis.
    auto falls = [n](const double* value, const double* place, bool otherwise) {
        for (int k = 1; k < n; ++k)
            if (place[k] != place[0] && value[k] != value[0])
                return (value[k] - value[0]) * (place[k] - place[0]) < 0;
        return otherwise;
    };
    vq::ui::TPlotView::Axes axes;
    axes.reverseX = falls(FValueX.data(), FPixelX.data(), FLeftValue > FRightValue);
    axes.reverseY = !falls(FValueY.data(), FPixelY.data(), !(FBottomValue > FTopValue));
    axes.logX = XLogOn();
    axes.logY = CheckBoxYLog->isChecked();
    const std::uint32_t curve = vq::MakeColour(FGraphRed, FGraphGreen, FGraphBlue);
    Chart1->setColours(vq::MarkerColour(curve), vq::SelectedMarkerColour(curve));
    Chart1->setPoints(FValueX.data(), FValueY.data(), n, axes);
    Chart1->setSelected(FPointSelected.data(), n);
}

void TForm1::PointSelectionChanged() {
    FPointSelected.fill(0);
    int count = 0;
    // Model row k is table row k + 1, which shows point k; rows past the points are empty.
    for (const QItemSelectionRange& r : StringGrid1->selectionModel()->selection())
        for (int k = std::max(r.top(), 0); k <= r.bottom() && k < FPointCount; ++k)
            if (!FPointSelected[static_cast<std::size_t>(k)]) {
                FPointSelected[static_cast<std::size_t>(k)] = 1;
                ++count;
            }
    FSelectedCount = count;
    Chart1->setSelected(FPointSelected.data(), FPointCount);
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
    if (k < 0 || k >= FPointCount || !ShowPoints->isChecked()) return false;
    int left, top, right, bottom;
    VisibleArea(left, top, right, bottom);
    const double x = FPixelX[k], y = FPixelY[k];
    const int before[2] = {ScrollBar1->value(), ScrollBar2->value()};
    // Centred on the point, as far as the scroll bars reach; an axis on which it is
    // already in sight stays where it is.
    if (x < left || x >= right) ScrollBar1->setValue(static_cast<int>(x - (right - left) / 2));
    if (y < top || y >= bottom) ScrollBar2->setValue(static_cast<int>(y - (bottom - top) / 2));
    return ScrollBar1->value() != before[0] || ScrollBar2->value() != before[1];
}

int TForm1::PointAtView(int X, int Y) const {
    if (!FScanned || !ShowPoints->isChecked()) return -1;
    // A few pixels around the marker's centre, whatever the zoom.
    constexpr double kReach = 4.5;
    int best = -1;
    double bestDistance = 2 * kReach * kReach;
    for (int k = 0; k < FPointCount; ++k) {
        const double dx = (FPixelX[k] - FViewLeft) * 10 / FZoom - X;
        const double dy = (FPixelY[k] - FViewTop) * 10 / FZoom - Y;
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
    if (k < 0 || k >= FPointCount) return;
    const QModelIndex row = StringGrid1->model()->index(k, 0);
    StringGrid1->selectionModel()->setCurrentIndex(
        row, (toggle ? QItemSelectionModel::Toggle : QItemSelectionModel::ClearAndSelect) |
                 QItemSelectionModel::Rows);
    StringGrid1->scrollTo(row);
}

void TForm1::DeletePointsClick() {
    // The points never change under a running scan or correction.
    if (Busy() || FSelectedCount == 0) return;
    PushUndo();
    int kept = 0;
    for (int k = 0; k < FPointCount; ++k) {
        if (FPointSelected[static_cast<std::size_t>(k)]) continue;
        FValueX[kept] = FValueX[k];
        FValueY[kept] = FValueY[k];
        FPixelX[kept] = FPixelX[k];
        FPixelY[kept] = FPixelY[k];
        ++kept;
    }
    const int deleted = FPointCount - kept;
    for (int k = kept; k < FPointCount; ++k) FValueX[k] = FValueY[k] = FPixelX[k] = FPixelY[k] = 0;
    FPointCount = kept;
    FResultsUnsaved = true;
    PointsChanged();
    StatusBar1->setPanelText(0, QString::fromStdString(vq::msg::Format(vq::msg::kPointsDeleted, deleted)));
}

std::string TForm1::PointsText(const std::uint8_t* selected) const {
    // Tab-separated, as spreadsheets paste it. The header has no separator at its end:
    // the CSV file keeps its trailing comma for the readers of those files, but a
    // pasted sheet would only gain an empty third column.
    std::string text = "X\tY\n";
    for (int k = 0; k < FPointCount; ++k) {
        if (selected && !selected[k]) continue;
        text += vq::FormatPrintfF(FValueX[k]);
        text += '\t';
        text += vq::FormatPrintfF(FValueY[k]);
        text += '\n';
    }
    return text;
}

void TForm1::CopyPointsClick() {
    if (FPointCount == 0) return;
    const bool some = FSelectedCount > 0;
    QGuiApplication::clipboard()->setText(QString::fromStdString(PointsText(some ? FPointSelected.data() : nullptr)));
    StatusBar1->setPanelText(0, QString::fromStdString(
                                    vq::msg::Format(vq::msg::kPointsCopied, some ? FSelectedCount : FPointCount)));
}

void TForm1::DrawOverviewPoints() {
    // A picture pixel is a few hundredths of an overview pixel, so the markers of a few
    // hundred points would merge into a band that hides the curve: the overview shows
    // where the points run, as their line, and where the selected ones are.
    vq::OverlayMapping m;
    m.scaleX = static_cast<double>(CorrectionImage.width()) / vq::kOverviewWidth;
    m.scaleY = static_cast<double>(CorrectionImage.height()) / vq::kOverviewHeight;
    const std::uint32_t curve = vq::MakeColour(FGraphRed, FGraphGreen, FGraphBlue);
    vq::Image& overview = OverviewImage->picture;
    auto at = [](double p, double scale) { return static_cast<int>(p / scale); };
    for (int k = 1; k < FPointCount; ++k)
        vq::DrawLine(overview, at(FPixelX[k - 1], m.scaleX), at(FPixelY[k - 1], m.scaleY),
                     at(FPixelX[k], m.scaleX), at(FPixelY[k], m.scaleY), vq::MarkerColour(curve));
    if (FPointCount == 1)
        vq::SetPixel(overview, at(FPixelX[0], m.scaleX), at(FPixelY[0], m.scaleY), vq::MarkerColour(curve));
    // One at a time, so no line joins them.
    const std::uint8_t selected = 1;
    for (int k = 0; k < FPointCount; ++k)
        if (FPointSelected[static_cast<std::size_t>(k)])
            vq::DrawFoundPoints(overview, m, &FPixelX[k], &FPixelY[k], 1, &selected, curve);
}

void TForm1::ShowPointsClick() {
    RenderView();
    RenderOverview();
}

void TForm1::ShowGridClick() { RenderView(); }

std::optional<vq::AxisLayout> TForm1::AxisLayoutNow() const {
    vq::AxisLayout layout;
    layout.region = vq::NormaliseRegion(FRegionLeft, FRegionTop, FRegionRight, FRegionBottom);
    const vq::ScanRegion& r = layout.region;
    if (r.xmax <= r.xmin || r.ymax <= r.ymin) return std::nullopt;
    auto real = [](const QLineEdit* e) { return vq::TryStrToFloat(e->text().toStdString()); };
    const auto left = real(Edit1), right = real(Edit2), bottom = real(Edit3), top = real(Edit4);
    if (!left || !right || !bottom || !top) return std::nullopt;
    layout.axes = vq::AxisValues{*left, *right, *bottom, *top};
    layout.axes.xlog = XLogOn();
    layout.axes.ylog = CheckBoxYLog->isChecked();
    layout.twoPiece = CheckBox1->isChecked();
    if (layout.twoPiece) {
        const auto middle = vq::TryStrToInt(Edit5->text().toStdString());
        if (!middle) return std::nullopt;
        layout.middle = *middle;
        layout.split = TrackBar1->value();
    }
    return layout;
}
