// The corrections: rotation, levelling, median filter, greyscale and binarisation.
// Each reads the picture of the undo step that PushUndo has just recorded (held for the
// whole call, whatever the history does meanwhile) and writes the working image row by
// row, letting pending events run between rows.
#include <cmath>

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "correct/Corrections.h"
#include "imaging/Rotate.h"
#include "common/Messages.h"

void TForm1::RadioGroup3Click() {
    const bool free = RadioGroup3->itemIndex() == 2;
    Edit6->setEnabled(free);
    UpDown3->setEnabled(free);
}

void TForm1::BitBtn2Click() {
    const int choice = RadioGroup3->itemIndex();
    // With no angle chosen there is nothing to turn.
    if (choice < 0) return;
    const bool clockwise = RadioGroup2->itemIndex() == 0;
    RotateImage(vq::RotateCommandAngle(choice, clockwise, UpDown3->position()), vq::msg::kStatusRotate);
}

void TForm1::RotateImage(double angle, const char* status, std::optional<vq::CorrectionStep> step) {
    if (Busy()) return;
    const vq::RotationGeometry g =
        vq::ComputeRotation(CorrectionImage.width(), CorrectionImage.height(), angle);
    {
        LongOperation busy(this, status, g.newHeight);
        PushUndo();
        WorkingImageChanged();
        vq::RotatePicture(*UndoPicture(), CorrectionImage, angle, RowProgress(true));
        // The region belongs to the picture as it was; a tool in progress ends with it.
        FDoc.region.left = FDoc.region.top = FDoc.region.right = FDoc.region.bottom = 0;
        ClearPart();
        WorkingImageChanged();
        // The points were read from the picture before the turn: still the chart's values,
        // but their markers would float beside the turned curve.
        if (PointCount() > 0) {
            FDoc.curve().beforeCorrection = true;
            FDoc.curve().scanned = false;
        }
        if (!step) {
            step.emplace();
            step->kind = vq::CorrectionStep::Kind::Rotate;
            step->angle = angle;
        }
        FDoc.corrections.push_back(*step);
        EndTool();
        RenderOverview();
    }
    // Said once the operation's own status text is gone.
    if (FDoc.curve().beforeCorrection)
        StatusBar1->setPanelText(0, QString::fromStdString(vq::msg::Format(
                                        vq::msg::kPointsBeforeCorrection, PointCount())));
}

void TForm1::BitBtn1Click() { BeginLeveling(); }

void TForm1::LevelImage() {
    double angle;
    // A line without length has no direction: the picture and the snapshots stay.
    if (!vq::LevelAngle(FDoc.region.left, FDoc.region.top, FDoc.region.right, FDoc.region.bottom,
                        angle)) {
        RenderView();
        return;
    }
    vq::CorrectionStep line;
    line.kind = vq::CorrectionStep::Kind::Level;
    line.x1 = FDoc.region.left;
    line.y1 = FDoc.region.top;
    line.x2 = FDoc.region.right;
    line.y2 = FDoc.region.bottom;
    RotateImage(angle, vq::msg::kStatusLevel, line);
}

vq::RowHooks TForm1::RowProgress(bool pumpEveryRow) {
    vq::RowHooks hooks;
    if (pumpEveryRow) hooks.beforeRow = [this] { ProcessMessages(); };
    hooks.afterRow = [this](int y) { FProgressBar->setValue(y); };
    return hooks;
}

void TForm1::FinishCorrection(const vq::CorrectionStep& step) {
    FDoc.corrections.push_back(step);
    WorkingImageChanged();
    RenderView();
    RenderOverview();
}

void TForm1::BitBtn3Click() {
    if (Busy()) return;
    LongOperation busy(this, vq::msg::kStatusMedian, CorrectionImage.height());
    PushUndo();
    vq::MedianPicture(*UndoPicture(), CorrectionImage, RowProgress(true));
    FinishCorrection({vq::CorrectionStep::Kind::Median});
}

void TForm1::BitBtn5Click() {
    if (Busy()) return;
    LongOperation busy(this, vq::msg::kStatusGrey, CorrectionImage.height());
    PushUndo();
    vq::GreyscalePicture(*UndoPicture(), CorrectionImage, RowProgress(true));
    FinishCorrection({vq::CorrectionStep::Kind::Grey});
}

void TForm1::BitBtn4Click() {
    if (Busy()) return;
    const int T = UpDown4->position();
    LongOperation busy(this, vq::msg::kStatusBinarise, CorrectionImage.height());
    PushUndo();
    // Binarisation lets pending events run once, before its loop, not per row.
    ProcessMessages();
    vq::BinarisePicture(*UndoPicture(), CorrectionImage, T, RowProgress(false));
    vq::CorrectionStep step{vq::CorrectionStep::Kind::Binarise};
    step.threshold = T;
    FinishCorrection(step);
}
