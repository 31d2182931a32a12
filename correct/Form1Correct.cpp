// The corrections: rotation, levelling, median filter, greyscale and binarisation.
// Each reads the snapshot that PushUndo has just taken and writes the working image
// row by row, letting pending events run between rows.
#include <cmath>

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "correct/Corrections.h"
#include "imaging/Rotate.h"
#include "platform/Messages.h"

void TForm1::RadioGroup3Click() {
    const bool free = RadioGroup3->itemIndex() == 2;
    Edit6->setEnabled(free);
    UpDown3->setEnabled(free);
}

void TForm1::BitBtn2Click() {
    if (Busy()) return;
    const int choice = RadioGroup3->itemIndex();
    // With no angle chosen there is nothing to turn.
    if (choice < 0) return;
    StatusBar1->setPanelText(0, QString::fromUtf8(vq::msg::kStatusRotate));
    const bool clockwise = RadioGroup2->itemIndex() == 0;
    RotateImage(vq::RotateCommandAngle(choice, clockwise, UpDown3->position()));
}

void TForm1::RotateImage(double angle) {
    LongOperation busy(this);
    PushUndo();
    const vq::RotationGeometry g = vq::ComputeRotation(UndoImage1.width(), UndoImage1.height(), angle);
    FProgressBar->setRange(0, std::max(g.newHeight, 1));
    WorkingImageChanged();
    vq::RotatePicture(UndoImage1, CorrectionImage, angle, RowProgress(true));
    FProgressBar->setValue(0);
    StatusBar1->setPanelText(0, QString());
    FRegionLeft = FRegionTop = FRegionRight = FRegionBottom = 0;
    WorkingImageChanged();
    RenderView();
    RenderOverview();
    FMode = ModeRegion;
}

void TForm1::BitBtn1Click() {
    FMode = ModeLevel;
    Form2->ShowModeless();
}

void TForm1::LevelImage() {
    double angle;
    // A line without length has no direction: the picture and the snapshots stay.
    if (!vq::LevelAngle(FRegionLeft, FRegionTop, FRegionRight, FRegionBottom, angle)) {
        RenderView();
        return;
    }
    if (Busy()) return;
    StatusBar1->setPanelText(0, QString::fromUtf8(vq::msg::kStatusLevel));
    RotateImage(angle);
}

vq::RowHooks TForm1::RowProgress(bool pumpEveryRow) {
    vq::RowHooks hooks;
    if (pumpEveryRow) hooks.beforeRow = [this] { ProcessMessages(); };
    hooks.afterRow = [this](int y) { FProgressBar->setValue(y); };
    return hooks;
}

void TForm1::FinishCorrection() {
    FProgressBar->setValue(0);
    StatusBar1->setPanelText(0, QString());
    WorkingImageChanged();
    RenderView();
    RenderOverview();
}

void TForm1::BitBtn3Click() {
    if (Busy()) return;
    LongOperation busy(this);
    PushUndo();
    FProgressBar->setRange(0, std::max(UndoImage1.height(), 1));
    StatusBar1->setPanelText(0, QString::fromUtf8(vq::msg::kStatusMedian));
    vq::MedianPicture(UndoImage1, CorrectionImage, RowProgress(true));
    FinishCorrection();
}

void TForm1::BitBtn5Click() {
    if (Busy()) return;
    LongOperation busy(this);
    PushUndo();
    FProgressBar->setRange(0, std::max(UndoImage1.height(), 1));
    StatusBar1->setPanelText(0, QString::fromUtf8(vq::msg::kStatusGrey));
    vq::GreyscalePicture(UndoImage1, CorrectionImage, RowProgress(true));
    FinishCorrection();
}

void TForm1::BitBtn4Click() {
    if (Busy()) return;
    const int T = UpDown4->position();
    LongOperation busy(this);
    PushUndo();
    FProgressBar->setRange(0, std::max(UndoImage1.height(), 1));
    StatusBar1->setPanelText(0, QString::fromUtf8(vq::msg::kStatusBinarise));
    // Binarisation lets pending events run once, before its loop, not per row.
    ProcessMessages();
    vq::BinarisePicture(UndoImage1, CorrectionImage, T, RowProgress(false));
    FinishCorrection();
}
