// Undo snapshots.
#include <utility>

#include "app/Unit1.h"

void TForm1::PushUndo() {
    // The older snapshot is dropped, so handing over the buffer is the same as copying.
    if (FUndoDepth >= 1) std::swap(UndoImage2, UndoImage1);
    UndoImage1 = CorrectionImage;
    if (FUndoDepth < 2) ++FUndoDepth;
    UpdateCommandStates();
}

void TForm1::PopUndo() {
    // The snapshots and the picture never change under a running operation.
    if (Busy() || FUndoDepth == 0) return;
    CorrectionImage = UndoImage1;
    WorkingImageChanged();
    if (FUndoDepth == 2) UndoImage1 = UndoImage2;
    --FUndoDepth;
    UpdateCommandStates();
    RenderView();
    RenderOverview();
}

void TForm1::UndoBtnClick() { PopUndo(); }
