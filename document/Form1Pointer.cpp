// What a press, move and release on the view do in each pointer mode.
#include <QGuiApplication>
#include <cstdlib>

#include "app/Unit1.h"
#include "imaging/Draw.h"

namespace {
// How far the pointer may stray, in view pixels, for a press and release on a marker
// to count as a click on it.
constexpr int kClickSlop = 2;
}  // namespace

void TForm1::BeginRegionDrag(int X, int Y) {
    // With Shift held over a region, the drag marks a part of it to scan again and the
    // region stays (digitise/Form1Region.cpp).
    FPartDragging = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) && HasRegion();
    if (!FPartDragging) {
        // Kept for the undo step that the release records.
        FRegionBefore[0] = FRegionLeft;
        FRegionBefore[1] = FRegionTop;
        FRegionBefore[2] = FRegionRight;
        FRegionBefore[3] = FRegionBottom;
        FRegionLeft = FRegionTop = FRegionRight = FRegionBottom = 0;
    }
    FPartLeft = FPartTop = FPartRight = FPartBottom = 0;
    ViewToImage(X, Y, FDragStartX, FDragStartY);
    FDragging = true;
    RenderView();
}

void TForm1::MainImageMouseDown(int X, int Y) {
    switch (FMode) {
        case ModeRegion:
            // The region cannot change under a running scan or correction.
            if (Busy()) return;
            // A press on a found point's marker waits: released in place it selects the
            // point, moved away it starts the region from there, so a click on a point
            // keeps the region.
            FPressedPoint = PointAtView(X, Y);
            if (FPressedPoint >= 0) {
                FPressX = X;
                FPressY = Y;
                return;
            }
            BeginRegionDrag(X, Y);
            break;
        case ModeLevel:
            if (Busy()) return;
            ViewToImage(X, Y, FRegionLeft, FRegionTop);
            FDragging = true;
            RenderView();
            break;
        case ModePickColor:
            PickColorAt(X, Y);
            RenderView();
            break;
        case ModePaint:
            FDragging = true;
            FPaintColour = Shape2->brushColor();
            VisibleArea(FPaintLeft, FPaintTop, FPaintRight, FPaintBottom);
            break;
    }
}

void TForm1::MainImageMouseMove(int X, int Y) {
    ShowPointer(X, Y);
    if (FPressedPoint >= 0) {
        if (std::abs(X - FPressX) <= kClickSlop && std::abs(Y - FPressY) <= kClickSlop) return;
        FPressedPoint = -1;
        if (FMode != ModeRegion || Busy()) return;
        BeginRegionDrag(FPressX, FPressY);
    }
    if (!FDragging) return;
    switch (FMode) {
        case ModeRegion: {
            RenderView();
            DrawRegionDrag(X, Y);
            MainImage->showNow();
            // Auto-scroll near the edges: one step of 5 image pixels per move event.
            const int W = MainImage->picture.width(), H = MainImage->picture.height();
            if (X < 20) ScrollBar1->setValue(std::max(0, ScrollBar1->value() - 5));
            if (X > W - 20) ScrollBar1->setValue(std::min(ScrollBar1->maximum(), ScrollBar1->value() + 5));
            if (Y < 20) ScrollBar2->setValue(std::max(0, ScrollBar2->value() - 5));
            if (Y > H - 20) ScrollBar2->setValue(std::min(ScrollBar2->maximum(), ScrollBar2->value() + 5));
            break;
        }
        case ModeLevel: {
            RenderView();
            int x0, y0;
            ImageToView(FRegionLeft, FRegionTop, x0, y0);
            vq::DrawDottedLine(MainImage->picture, x0, y0, X, Y, vq::kBlack, vq::kWhite);
            MainImage->showNow();
            break;
        }
        case ModePaint: {
            int x, y;
            ViewToImage(X, Y, x, y);
            PaintDab(x, y, FPaintLeft, FPaintTop, FPaintRight, FPaintBottom);
            break;
        }
        default:
            break;
    }
}

void TForm1::MainImageMouseUp(int X, int Y) {
    if (FPressedPoint >= 0) {
        const int k = FPressedPoint;
        FPressedPoint = -1;
        // Ctrl adds the point to the rows already selected, or takes it out.
        if (FMode == ModeRegion)
            SelectPoint(k, QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
        return;
    }
    switch (FMode) {
        case ModeRegion:
            if (!FDragging) return;
            // A drag begun before a scan or correction started leaves the region alone.
            if (Busy()) {
                FDragging = false;
                return;
            }
            // The region (or the part) and the split track bar's range, as one undo step.
            FinishRegionDrag(X, Y);
            break;
        case ModeLevel:
            if (!FDragging) return;
            ViewToImage(X, Y, FRegionRight, FRegionBottom);
            FDragging = false;
            break;
        case ModePaint:
            FDragging = false;
            break;
        default:
            break;
    }
}
