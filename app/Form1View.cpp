// The view: layout, zoom, scroll ranges, drawing the view and the overview, and the
// mapping between view pixels and image pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/Unit1.h"
#include "common/Numbers.h"
#include "digitise/Calibration.h"
#include "digitise/Overlay.h"
#include "imaging/Draw.h"
#include "imaging/Overview.h"
#include "imaging/Stretch.h"

namespace {
// Round the picture in the view: a mid grey that neither a white page nor a black frame
// is mistaken for.
constexpr std::uint32_t kBackdrop = 0xA0A0A0;
}  // namespace

void TForm1::Panel1Resize() {
    const int PW = Panel1->width();
    const int PH = Panel1->height();
    ScrollBar1->setGeometry(0, PH - ScrollBar1->height(), PW - Panel2->width(),
                            ScrollBar1->height());
    ScrollBar2->setGeometry(PW - ScrollBar2->width(), 0, ScrollBar2->width(),
                            PH - Panel2->height());
    const int W = std::max(0, PW - ScrollBar2->width());
    const int H = std::max(0, PH - ScrollBar1->height());
    MainImage->setGeometry(0, 0, W, H);
    MainImage->picture.resize(W, H);
    Panel2->move(ScrollBar2->x(), ScrollBar1->y());
    UpdateScrollRanges();
    RenderView();
    // The overview's frame shows the view's new size.
    RenderOverview();
}

int TForm1::NextZoomOut(int zoom) {
    // One tenth at a time down to 50 %, then halving to 25 % and 12.5 %.
    if (zoom < 20) return zoom + 1;
    return std::min(zoom * 2, 80);
}

int TForm1::NextZoomIn(int zoom) {
    if (zoom > 20) return zoom / 2;
    return std::max(zoom - 1, 1);
}

void TForm1::ZoomInClick() {
    if (FZoom <= 1) return;
    FZoom = NextZoomIn(FZoom);
    UpdateScrollRanges();
    RenderView();
    RenderOverview();
}

void TForm1::ZoomOutClick() {
    if (FZoom >= 80) return;
    FZoom = NextZoomOut(FZoom);
    UpdateScrollRanges();
    RenderView();
    RenderOverview();
}

void TForm1::ZoomFitClick() {
    if (CorrectionImage.empty()) return;
    const int CW = CorrectionImage.width(), CH = CorrectionImage.height();
    const int W = MainImage->picture.width(), H = MainImage->picture.height();
    // The view reduces by any whole number of tenths, so the fit takes the least one at
    // which neither scroll bar is needed, rather than the next of the zoom steps, which
    // halve below 50 % and would leave up to half the view empty. The steps of 拡大 and
    // 縮小 go on from there.
    int zoom = 1;
    if (W > 0 && H > 0) {
        const double need =
            std::max(static_cast<double>(CW) * 10 / W, static_cast<double>(CH) * 10 / H);
        zoom = static_cast<int>(std::clamp(std::ceil(need), 1.0, static_cast<double>(kMaxFitZoom)));
        // The scroll bars' own test, so the two never disagree at the boundary.
        while (zoom > 1 && !(W < CW * 10.0 / (zoom - 1) || H < CH * 10.0 / (zoom - 1))) --zoom;
        while (zoom < kMaxFitZoom && (W < CW * 10.0 / zoom || H < CH * 10.0 / zoom)) ++zoom;
    } else {
        zoom = 80;
    }
    FZoom = zoom;
    ScrollBar1->setValue(0);
    ScrollBar2->setValue(0);
    UpdateScrollRanges();
    RenderView();
    RenderOverview();
}

void TForm1::ShowPointer(int X, int Y) {
    int x, y;
    ViewToImage(X, Y, x, y);
    if (CorrectionImage.empty() || X < 0 || Y < 0 || x < 0 || y < 0 ||
        x >= CorrectionImage.width() || y >= CorrectionImage.height()) {
        StatusBar1->setPanelText(3, QString());
        return;
    }
    QString text = QStringLiteral("x %1 y %2").arg(x).arg(y);
    // The chart's values there once a region and readable axis values exist, converted
    // as the scan converts a point found in that column and row. A log axis reads
    // nothing until both its edge values are positive.
    const auto layout = AxisLayoutNow();
    if (FMode == ModeRegion && layout) {
        const vq::AxisValues& a = layout->axes;
        const bool xlogReadable = !a.xlog || (a.left > 0 && a.right > 0);
        const bool ylogReadable = !a.ylog || (a.bottom > 0 && a.top > 0);
        if (xlogReadable && ylogReadable)
            text += QStringLiteral(" → X %1 Y %2")
                        .arg(QString::number(layout->XAt(x), 'g', 6),
                             QString::number(layout->YAt(y), 'g', 6));
    }
    StatusBar1->setPanelText(3, text);
}

void TForm1::ScrollBar1Change() {
    FViewLeft = ScrollBar1->value();
    FViewTop = ScrollBar2->value();
    RenderView();
    RenderOverview();
}

void TForm1::UpdateScrollRanges() {
    // 12.5 % keeps its decimal; the steps between 100 % and 50 % are shown rounded.
    const double percent = 1000.0 / FZoom;
    StatusBar1->setPanelText(
        2, CorrectionImage.empty()
               ? QString()
               : QString::number(percent, 'f', percent < 20 ? 1 : 0) + QStringLiteral("%"));
    const int CW = CorrectionImage.width(), CH = CorrectionImage.height();
    const int W = MainImage->picture.width(), H = MainImage->picture.height();
    const bool horizontal = W < CW * 10.0 / FZoom;
    const bool vertical = H < CH * 10.0 / FZoom;
    ScrollBar1->setEnabled(horizontal);
    ScrollBar2->setEnabled(vertical);
    // The extra 3 lets the view scroll a few pixels past the picture's right and
    // bottom edges. Setting the maximum clamps the position, which runs the change
    // handler at once.
    if (horizontal) {
        ScrollBar1->setMaximum(static_cast<int>(CW - W * FZoom / 10.0 + 3));
    } else {
        ScrollBar1->setValue(0);
        // A disabled bar keeps no range, so dragging near the view's edge cannot move it.
        ScrollBar1->setMaximum(0);
    }
    if (vertical) {
        ScrollBar2->setMaximum(static_cast<int>(CH - H * FZoom / 10.0 + 3));
    } else {
        ScrollBar2->setValue(0);
        ScrollBar2->setMaximum(0);
    }
}

void TForm1::VisibleArea(int& left, int& top, int& right, int& bottom) const {
    const int W = MainImage->picture.width(), H = MainImage->picture.height();
    left = FViewLeft;
    top = FViewTop;
    right = static_cast<int>(FViewLeft + W * FZoom / 10.0);
    bottom = static_cast<int>(FViewTop + H * FZoom / 10.0);
}

void TForm1::ViewToImage(int X, int Y, int& x, int& y) const {
    x = static_cast<int>(ScrollBar1->value() + X * FZoom / 10.0);
    y = static_cast<int>(ScrollBar2->value() + Y * FZoom / 10.0);
}

void TForm1::ImageToView(int x, int y, int& X, int& Y) const {
    X = static_cast<int>((x - ScrollBar1->value()) * 10 / static_cast<double>(FZoom));
    Y = static_cast<int>((y - ScrollBar2->value()) * 10 / static_cast<double>(FZoom));
}

void TForm1::RenderView() {
    vq::Image& view = MainImage->picture;
    if (view.width() != MainImage->width() || view.height() != MainImage->height())
        view.resize(MainImage->width(), MainImage->height());
    int left, top, right, bottom;
    VisibleArea(left, top, right, bottom);
    // Covers every view pixel; beyond the picture the view shows a grey backdrop, so the
    // edge of a white page stands out from the view around it.
    vq::StretchAnd(CorrectionImage, left, top, right - left, bottom - top, view);
    if (!CorrectionImage.empty()) {
        // The first view column and row whose picture point (as ViewToImage maps it) lies
        // past the picture; a view pixel that still covers part of the picture keeps it.
        int X0 = 0, Y0 = 0;
        while (X0 < view.width() &&
               static_cast<int>(FViewLeft + X0 * FZoom / 10.0) < CorrectionImage.width())
            ++X0;
        while (Y0 < view.height() &&
               static_cast<int>(FViewTop + Y0 * FZoom / 10.0) < CorrectionImage.height())
            ++Y0;
        vq::FillRect(view, X0, 0, view.width(), view.height(), kBackdrop);
        vq::FillRect(view, 0, Y0, X0, view.height(), kBackdrop);
    }

    const vq::OverlayMapping mapping{static_cast<double>(FViewLeft), static_cast<double>(FViewTop), FZoom};
    // A zero coordinate means there is no region, so a region touching column or
    // row 0 is stored but not drawn.
    const bool region = FMode == ModeRegion && FDoc.region.left != 0 && FDoc.region.top != 0 &&
                        FDoc.region.right != 0 && FDoc.region.bottom != 0;
    // The grid goes with the region it is calibrated on, under the points.
    if (region && ShowGrid->isChecked()) {
        if (const auto layout = AxisLayoutNow())
            vq::DrawCalibrationGrid(view, mapping, vq::CalibrationGrid(*layout), layout->region,
                                    Shape1->brushColor());
    }
    // Hidden points are hidden altogether: the user turns them off to see the curve
    // under them.
    if (FDoc.curve().scanned && ShowPoints->isChecked()) {
        const vq::PointArrays points = vq::ArraysOf(FDoc.curve());
        vq::DrawFoundPoints(view, mapping, points.x.data(), points.y.data(), PointCount(),
                            points.selected.data(), FDoc.curve().settings.colour);
    }
    if (region) {
        int l, t, r, b;
        ImageToView(FDoc.region.left, FDoc.region.top, l, t);
        ImageToView(FDoc.region.right, FDoc.region.bottom, r, b);
        // Black dots with white between them show on a white chart and on a black frame.
        vq::DrawDottedRect(view, l, t, r, b, vq::kBlack, vq::kWhite);
        if (CheckBox1->isChecked()) {
            int X = static_cast<int>((TrackBar1->value() - FViewLeft) * 10 /
                                     static_cast<double>(FZoom));
            vq::DrawLine(view, X, t, X, b, vq::kRed);
        }
    }
    // A part marked for scanning again, over the region.
    DrawPart();
    MainImage->showNow();
}

void TForm1::RenderOverview() {
    if (CorrectionImage.empty()) return;
    // The reduction reads the whole working image, so it is kept until the image
    // changes; scrolling and zooming only redraw the frame.
    if (!FOverviewCacheValid || FOverviewVersion != FPicture.Version()) {
        FOverviewVersion = FPicture.Version();
        FOverviewCacheValid = vq::ReduceOverview(CorrectionImage, FOverviewCache);
    }
    // A picture smaller than the overview leaves it as it was.
    if (!FOverviewCacheValid) return;
    OverviewImage->picture = FOverviewCache;
    if (FDoc.curve().scanned && ShowPoints->isChecked()) DrawOverviewPoints();
    DrawOverviewFrame();
    OverviewImage->showNow();
}

void TForm1::DrawOverviewFrame() {
    const std::int64_t OW = vq::kOverviewWidth, OH = vq::kOverviewHeight;
    const std::int64_t CW = CorrectionImage.width(), CH = CorrectionImage.height();
    const std::int64_t W = MainImage->picture.width(), H = MainImage->picture.height();
    const std::int64_t left = OW * FViewLeft / CW;
    const std::int64_t top = OH * FViewTop / CH;
    const std::int64_t right = left + OW * W * FZoom / (CW * 10);
    const std::int64_t bottom = top + OH * H * FZoom / (CH * 10);
    vq::DrawFrame2(OverviewImage->picture, static_cast<int>(left), static_cast<int>(top),
                   static_cast<int>(right), static_cast<int>(bottom), vq::kRed);
}
