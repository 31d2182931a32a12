// Undo and redo over the picture, the scan region, the split and the found points.
#include <QSignalBlocker>
#include <algorithm>
#include <utility>

#include "app/Unit1.h"

vq::Snapshot TForm1::CurrentSnapshot(bool release) {
    vq::Snapshot s;
    FDoc.calibration.split = TrackBar1->value();
    s.document = FDoc;
    s.splitMin = TrackBar1->minimum();
    s.splitMax = TrackBar1->maximum();
    s.pendingSplit = FPendingSplit;
    // The picture last: taking it over must be the last thing that can fail.
    s.picture = FPicture.Share(release);
    return s;
}

std::shared_ptr<const vq::Image> TForm1::UndoPicture() const {
    return FHistory.CanUndo() ? FHistory.Newest().picture : nullptr;
}

void TForm1::ClearHistory() {
    FHistory.Clear();
    FPicture.DropSpare();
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
    const bool samePicture = FPicture.IsShared(target);
    // The picture to go to is copied before anything changes, so a failure to find the
    // memory for it leaves the document and the history as they were.
    vq::Image picture;
    if (!samePicture) picture = FPicture.CopyOf(*target);
    vq::Snapshot current = CurrentSnapshot(!samePicture);
    const vq::Snapshot to =
        forward ? FHistory.Redo(std::move(current)) : FHistory.Undo(std::move(current));
    if (!samePicture) FPicture.Replace(std::move(picture));
    RestoreSnapshot(to);
}

void TForm1::RestoreSnapshot(const vq::Snapshot& s) {
    // The working image already holds the step's picture; from now on it is that one.
    FPicture.Restored(s.picture);

    FDragging = false;
    FPressPending = false;
    FPressedPoint = -1;
    const vq::Document& d = s.document;
    // The axis values stay as the boxes hold them; the rest of the document comes back.
    FDoc.source = d.source;
    FDoc.corrections = d.corrections;
    FDoc.region = d.region;
    ClearPart();
    {
        // The split comes back as it was, range and all, without counting as a move of
        // the track bar (which would drop a split kept from the settings file).
        const QSignalBlocker quiet(TrackBar1);
        TrackBar1->setRange(s.splitMin, s.splitMax);
        TrackBar1->setValue(d.calibration.split);
    }
    FDoc.calibration.split = TrackBar1->value();
    FPendingSplit = s.pendingSplit;
    ShowSplit();
    ShowRegion();

    const vq::Curve& was = FDoc.curve();
    const vq::Curve& to = d.curve();
    bool pointsDiffer = was.points.size() != to.points.size();
    for (std::size_t k = 0; !pointsDiffer && k < to.points.size(); ++k) {
        const vq::CurvePoint &a = was.points[k], &b = to.points[k];
        pointsDiffer = a.X != b.X || a.Y != b.Y || a.x != b.x || a.y != b.y;
    }
    const bool markersChanged = pointsDiffer || was.scanned != to.scanned;
    std::vector<vq::Curve> curves = d.curves;
    // Points that stay keep the selection the table shows.
    if (!pointsDiffer)
        for (std::size_t k = 0; k < to.points.size(); ++k)
            curves.front().points[k].selected = was.points[k].selected;
    FDoc.curves = std::move(curves);
    // Points brought back differ from any file saved since.
    if (pointsDiffer) FResultsUnsaved = PointCount() > 0;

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
