// The tools that take the pointer over from the region drag: levelling, colour picking
// and painting. Each begins here and ends here, whichever way it ends, so the mode, the
// dialogs and the view always agree.
#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit5.h"

void TForm1::BeginLeveling() {
    FMode = ModeLevel;
    Form2->ShowModeless();
}

void TForm1::BeginColourPick() {
    FMode = ModePickColor;
    RenderView();
    FDoc.curve().scanned = false;
    // The overview drops the points' line with them.
    RenderOverview();
    const std::uint32_t c = Shape1->brushColor();
    Form3->SetPickedColor(vq::ColourRed(c), vq::ColourGreen(c), vq::ColourBlue(c));
    Form3->ShowModeless();
}

void TForm1::BeginPainting() {
    Form5->ShowModeless();
    PaintImage = CorrectionImage;
    FStrokes.clear();
    FMode = ModePaint;
}

void TForm1::EndTool() {
    for (QWidget* w : std::initializer_list<QWidget*>{Form2, Form3, Form5})
        if (w && w->isVisible()) w->hide();
    FMode = ModeRegion;
    // The levelling line is held in the region's corners, and a rotation clears them.
    ShowRegion();
    RenderView();
}

void TForm1::FinishLeveling(bool apply) {
    EndTool();
    if (apply) LevelImage();
}

void TForm1::FinishColourPick(bool apply) {
    if (apply) SetGraphColor(Form3->FPickedRed, Form3->FPickedGreen, Form3->FPickedBlue);
    EndTool();
}

void TForm1::FinishPainting(bool apply) {
    // The layer becomes the picture before the tool ends, so the view is drawn once
    // with the new picture and the region.
    if (apply) CommitPaint();
    EndTool();
}
