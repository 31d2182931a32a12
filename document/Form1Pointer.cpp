// What a press, move and release on the view do in each pointer mode.
#include "app/Unit1.h"
#include "imaging/Draw.h"

void TForm1::MainImageMouseDown(int X, int Y) {
    switch (FMode) {
        case ModeRegion:
            // The region cannot change under a running scan or correction.
            if (Busy()) return;
            FRegionLeft = FRegionTop = FRegionRight = FRegionBottom = 0;
            ViewToImage(X, Y, FDragStartX, FDragStartY);
            FDragging = true;
            RenderView();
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
    if (!FDragging) return;
    switch (FMode) {
        case ModeRegion: {
            RenderView();
            int l, t;
            ImageToView(FDragStartX, FDragStartY, l, t);
            vq::DrawDottedRect(MainImage->picture, l, t, X, Y, vq::kBlack, vq::kWhite);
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
    switch (FMode) {
        case ModeRegion:
            if (!FDragging) return;
            // A drag begun before a scan or correction started leaves the region alone.
            if (Busy()) {
                FDragging = false;
                return;
            }
            FRegionLeft = FDragStartX;
            FRegionTop = FDragStartY;
            ViewToImage(X, Y, FRegionRight, FRegionBottom);
            // The split track bar's range becomes the region's columns; a position
            // moved by the new range counts as a change of the split. A split kept from
            // the settings file takes its place when the region holds it.
            {
                const std::optional<int> pending = FPendingSplit;
                const int lo = std::min(FRegionLeft, FRegionRight), hi = std::max(FRegionLeft, FRegionRight);
                TrackBar1->setRange(lo, hi);
                if (pending && *pending >= lo && *pending <= hi) TrackBar1->setValue(*pending);
                FPendingSplit.reset();
            }
            FDragging = false;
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
