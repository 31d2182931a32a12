// Painting over marks on a separate layer.
#include "app/Unit1.h"
#include "dialogs/Unit5.h"
#include "imaging/Paint.h"
#include "imaging/Stretch.h"
#include "platform/QtHooks.h"

// Opens the colour dialog preset to the swatch's colour, and changes the swatch only when the
// dialog reports a choice.
void TForm1::Shape2MouseDown() {
    const std::uint32_t c = Shape2->brushColor();
    QColor colour(vq::ColourRed(c), vq::ColourGreen(c), vq::ColourBlue(c));
    if (vq::ui::hooks().chooseColour(this, colour))
        Shape2->setBrushColor(vq::MakeColour(colour.red(), colour.green(), colour.blue()));
}

void TForm1::BitBtn6Click() { BeginPainting(); }

// Each dab is drawn on the paint layer and also recorded as a stroke, then the area from the four
// bounds is stretched into the view and shown at once.
void TForm1::PaintDab(int x, int y, int left, int top, int right, int bottom) {
    vq::PaintDisc(PaintImage, x, y, UpDown5->position(), FPaintColour);
    FStrokes.push_back(vq::PaintStroke{x, y, UpDown5->position(), FPaintColour});
    // The captured area of the layer covers the whole view; the overlays disappear.
    vq::StretchAnd(PaintImage, left, top, right - left, bottom - top, MainImage->picture);
    MainImage->showNow();
}

void TForm1::CommitPaint() {
    if (Busy()) return;
    // The undo step is taken before the picture is replaced, so undo brings back the unpainted
    // picture.
    PushUndo();
    CorrectionImage = PaintImage;
    WorkingImageChanged();
    vq::CorrectionStep step{vq::CorrectionStep::Kind::Paint};
    step.strokes = std::move(FStrokes);
    // A moved-from vector's contents are unspecified, so clearing leaves it empty for the next
    // strokes.
    FStrokes.clear();
    FDoc.corrections.push_back(std::move(step));
    RenderView();
    RenderOverview();
}

void TForm1::RevertPaint() {
    if (Busy()) return;
    // Dabs not yet committed are thrown away by copying back the last committed picture.
    PaintImage = CorrectionImage;
    FStrokes.clear();
    RenderView();
}
