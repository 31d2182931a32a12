// Undo and redo over the picture, the scan region, the split and the found points.
#include <QSignalBlocker>
#include <algorithm>
#include <utility>

#include "app/Unit1.h"

vq::Snapshot TForm1::CurrentSnapshot(bool release) {
    vq::Snapshot s;
    s.regionLeft = FRegionLeft;
    s.regionTop = FRegionTop;
    s.regionRight = FRegionRight;
    s.regionBottom = FRegionBottom;
    s.split = TrackBar1->value();
    s.splitMin = TrackBar1->minimum();
    s.splitMax = TrackBar1->maximum();
    s.pendingSplit = FPendingSplit;
    const auto n = static_cast<std::ptrdiff_t>(std::clamp(FPointCount, 0, MaxPoints));
    s.valueX.assign(FValueX.begin(), FValueX.begin() + n);
    s.valueY.assign(FValueY.begin(), FValueY.begin() + n);
    s.pixelX.assign(FPixelX.begin(), FPixelX.begin() + n);
    s.pixelY.assign(FPixelY.begin(), FPixelY.begin() + n);
    s.scanned = FScanned;
    s.pointsBeforeCorrection = FPointsBeforeCorrection;
    // The picture last: taking it over must be the last thing that can fail.
    std::shared_ptr<const vq::Image> shared = FSharedPicture.lock();
    if (shared && FSharedVersion == FWorkingImageVersion) {
        s.picture = std::move(shared);
    } else if (release) {
        s.picture = HoldPicture(std::make_unique<vq::Image>(std::move(CorrectionImage)));
    } else {
        auto copy = std::make_unique<vq::Image>(TakeSparePicture());
        *copy = CorrectionImage;
        s.picture = HoldPicture(std::move(copy));
        FSharedPicture = s.picture;
        FSharedVersion = FWorkingImageVersion;
    }
    return s;
}

std::shared_ptr<const vq::Image> TForm1::HoldPicture(std::unique_ptr<vq::Image> picture) {
    // The spare is reached weakly: a picture let go after the window has gone is freed.
    const std::weak_ptr<vq::Image> spare = FSparePicture;
    return std::shared_ptr<const vq::Image>(picture.release(), [spare](const vq::Image* p) {
        // Created as a modifiable picture; the steps only ever saw it as const.
        vq::Image* gone = const_cast<vq::Image*>(p);
        if (const std::shared_ptr<vq::Image> keep = spare.lock(); keep && keep->empty())
            *keep = std::move(*gone);
        delete gone;
    });
}

vq::Image TForm1::TakeSparePicture() { return std::move(*FSparePicture); }

void TForm1::KeepSparePicture(vq::Image&& picture) {
    // One spare at most: more would hold memory beyond the history's own limit.
    if (FSparePicture->empty()) *FSparePicture = std::move(picture);
}

std::shared_ptr<const vq::Image> TForm1::UndoPicture() const {
    return FHistory.CanUndo() ? FHistory.Newest().picture : nullptr;
}

void TForm1::ClearHistory() {
    FHistory.Clear();
    *FSparePicture = vq::Image();
}

void TForm1::PushUndo() {
    FHistory.Record(CurrentSnapshot(false));
    UpdateCommandStates();
}

void TForm1::PopUndo() { StepHistory(false); }

void TForm1::PopRedo() { StepHistory(true); }

void TForm1::StepHistory(bool forward) {
    // The history and the picture never change under a running operation.
    if (Busy() || !(forward ? FHistory.CanRedo() : FHistory.CanUndo())) return;
    const std::shared_ptr<const vq::Image> target =
        (forward ? FHistory.NextRedo() : FHistory.Newest()).picture;
    const bool samePicture =
        target == FSharedPicture.lock() && FSharedVersion == FWorkingImageVersion;
    // The picture to go to is copied before anything changes, so a failure to find the
    // memory for it leaves the document and the history as they were.
    vq::Image picture;
    if (!samePicture) {
        picture = TakeSparePicture();
        picture = *target;
    }
    vq::Snapshot current = CurrentSnapshot(!samePicture);
    const vq::Snapshot to =
        forward ? FHistory.Redo(std::move(current)) : FHistory.Undo(std::move(current));
    if (!samePicture) {
        std::swap(CorrectionImage, picture);
        KeepSparePicture(std::move(picture));
    }
    RestoreSnapshot(to);
}

void TForm1::RestoreSnapshot(const vq::Snapshot& s) {
    // The working image already holds the step's picture; from now on it is that one.
    const bool pictureChanged =
        s.picture != FSharedPicture.lock() || FSharedVersion != FWorkingImageVersion;
    if (pictureChanged) WorkingImageChanged();
    FSharedPicture = s.picture;
    FSharedVersion = FWorkingImageVersion;

    FDragging = false;
    FPressPending = false;
    FPressedPoint = -1;
    ClearPart();
    FRegionLeft = s.regionLeft;
    FRegionTop = s.regionTop;
    FRegionRight = s.regionRight;
    FRegionBottom = s.regionBottom;
    {
        // The split comes back as it was, range and all, without counting as a move of
        // the track bar (which would drop a split kept from the settings file).
        const QSignalBlocker quiet(TrackBar1);
        TrackBar1->setRange(s.splitMin, s.splitMax);
        TrackBar1->setValue(s.split);
    }
    FPendingSplit = s.pendingSplit;
    ShowSplit();
    ShowRegion();

    const int n = std::min(static_cast<int>(s.valueX.size()), static_cast<int>(MaxPoints));
    bool pointsDiffer = n != FPointCount;
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        pointsDiffer = pointsDiffer || FValueX[i] != s.valueX[i] || FValueY[i] != s.valueY[i] ||
                       FPixelX[i] != s.pixelX[i] || FPixelY[i] != s.pixelY[i];
        FValueX[i] = s.valueX[i];
        FValueY[i] = s.valueY[i];
        FPixelX[i] = s.pixelX[i];
        FPixelY[i] = s.pixelY[i];
    }
    for (int k = n; k < FPointCount; ++k) {
        const auto i = static_cast<std::size_t>(k);
        FValueX[i] = FValueY[i] = FPixelX[i] = FPixelY[i] = 0;
    }
    FPointCount = n;
    const bool markersChanged = pointsDiffer || FScanned != s.scanned;
    FScanned = s.scanned;
    FPointsBeforeCorrection = s.pointsBeforeCorrection;
    // Points brought back differ from any file saved since.
    if (pointsDiffer) FResultsUnsaved = FPointCount > 0;

    // A tool works on the picture and the region it began with: it ends as its キャンセル
    // would end it.
    if (Mode() != ModeRegion) EndTool();
    // What the status bar said of the last command ("8 点を削除しました") no longer holds.
    StatusBar1->setPanelText(0, QString());
    UpdateCommandStates();
    // The table, the markers and the plot are shown anew only when the points differ.
    if (markersChanged)
        PointsChanged();
    else
        RenderView();
    RenderOverview();
}

void TForm1::UndoBtnClick() { PopUndo(); }

void TForm1::RedoBtnClick() { PopRedo(); }
