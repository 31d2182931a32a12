// What a press, move and release on the view do in each pointer mode.
#include <QGuiApplication>
#include <cstdlib>

#include "app/Unit1.h"
#include "imaging/Draw.h"

namespace {
// How far the pointer may stray, in view pixels, for a press and release to count as a
// click: a hand that shakes a little while clicking drags no region.
constexpr int kClickSlop = 3;

bool WithinSlop(int X, int Y, int pressX, int pressY) {
    return std::abs(X - pressX) <= kClickSlop && std::abs(Y - pressY) <= kClickSlop;
}
}  // namespace

void TForm1::BeginRegionDrag(int X, int Y) {
    // With Shift held over a region, the drag marks a part of it to scan again and the
    // region stays (app/Form1Region.cpp).
    FPartDragging = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) && HasRegion();
    if (!FPartDragging) {
        // Kept for the undo step that the release records.
        FRegionBefore[0] = FDoc.region.left;
        FRegionBefore[1] = FDoc.region.top;
        FRegionBefore[2] = FDoc.region.right;
        FRegionBefore[3] = FDoc.region.bottom;
        FDoc.region.left = FDoc.region.top = FDoc.region.right = FDoc.region.bottom = 0;
    }
    FDoc.part.left = FDoc.part.top = FDoc.part.right = FDoc.part.bottom = 0;
    ViewToImage(X, Y, FDragStartX, FDragStartY);
    FDragging = true;
    RenderView();
}

void TForm1::MainImageMouseDown(int X, int Y) {
    switch (FMode) {
        case ModeRegion:
            // The region cannot change under a running scan or correction.
            if (Busy()) return;
            // The press waits: moved away, it starts the region from here; released in
            // place, it is a click, which selects a found point under it and keeps the
            // region and the split as they are.
            FPressPending = true;
            FPressedPoint = PointAtView(X, Y);
            FPressX = X;
            FPressY = Y;
            break;
        case ModeLevel:
            if (Busy()) return;
            ViewToImage(X, Y, FDoc.region.left, FDoc.region.top);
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
    if (FPressPending) {
        if (WithinSlop(X, Y, FPressX, FPressY)) return;
        FPressPending = false;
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
            ImageToView(FDoc.region.left, FDoc.region.top, x0, y0);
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
    if (FPressPending) {
        FPressPending = false;
        const int k = FPressedPoint;
        FPressedPoint = -1;
        if (FMode != ModeRegion) return;
        if (!WithinSlop(X, Y, FPressX, FPressY)) {
            // Released far from the press with no move between: a drag all the same.
            if (Busy()) return;
            BeginRegionDrag(FPressX, FPressY);
            FinishRegionDrag(X, Y);
            return;
        }
        const Qt::KeyboardModifiers keys = QGuiApplication::keyboardModifiers();
        if (k >= 0) {
            // Ctrl adds the point to the rows already selected, or takes it out.
            SelectPoint(k, keys.testFlag(Qt::ControlModifier));
        } else if (keys.testFlag(Qt::ShiftModifier) && HasPart() && !Busy()) {
            // A Shift-click marks no part, and so takes the one marked away.
            ClearPart();
            RenderView();
        }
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
            ViewToImage(X, Y, FDoc.region.right, FDoc.region.bottom);
            FDragging = false;
            break;
        case ModePaint:
            FDragging = false;
            break;
        default:
            break;
    }
}
