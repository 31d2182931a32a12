// The scan region by numbers, the command that clears it, the split column as a number,
// and the part of the region that a Shift-drag marks for scanning again.
#include <QShortcut>
#include <algorithm>
#include <vector>

#include "app/Unit1.h"
#include "digitise/Scan.h"
#include "imaging/ColumnWalk.h"
#include "imaging/Draw.h"

namespace {

// The part's outline: blue dashes with white between them, so it shows on a white chart
// and on a black frame and is told apart from the region's black dots.
constexpr std::uint32_t kPartColour = 0xFF0000;
constexpr int kDash = 4, kDashGap = 2;

}  // namespace

void TForm1::ConnectRegionHandlers() {
    for (QLineEdit* e : {RegionLeftEdit, RegionTopEdit, RegionRightEdit, RegionBottomEdit})
        connect(e, &QLineEdit::editingFinished, this,
                [this, e] { Guarded([this, e] { RegionEditFinished(e); }); });
    connect(ClearRegion, &QAction::triggered, this,
            [this] { Guarded([this] { ClearRegionClick(); }); });
    connect(ClearRegionBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { ClearRegionClick(); }); });
    connect(SplitEdit, &QLineEdit::editingFinished, this,
            [this] { Guarded([this] { SplitEditFinished(); }); });
    connect(TrackBar1, &QSlider::valueChanged, this, [this] { Guarded([this] { ShowSplit(); }); });
    // Esc takes back a part marked with Shift, so the next scan reads the whole region.
    auto* dropPart = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(dropPart, &QShortcut::activated, this, [this] { Guarded([this] { DropPart(); }); });
    ShowSplit();
    ShowRegion();
}

void TForm1::DisconnectRegionHandlers() {
    // Taking the window down moves the focus out of a box with typed text, and its
    // editingFinished must not reach a window that is half gone.
    for (QLineEdit* e :
         {RegionLeftEdit, RegionTopEdit, RegionRightEdit, RegionBottomEdit, SplitEdit})
        e->disconnect(this);
}

bool TForm1::HasRegion() const {
    const vq::ScanRegion r = vq::NormaliseRegion(FDoc.region.left, FDoc.region.top,
                                                 FDoc.region.right, FDoc.region.bottom);
    return r.xmax > r.xmin && r.ymax > r.ymin;
}

void TForm1::ShowRegion() {
    ShowRegionBoxes(FDoc.region.left, FDoc.region.top, FDoc.region.right, FDoc.region.bottom);
}

void TForm1::ShowRegionBoxes(int left, int top, int right, int bottom) {
    // All four corners at 0 is no region: the boxes are empty.
    const bool none = left == 0 && top == 0 && right == 0 && bottom == 0;
    const vq::ScanRegion r = vq::NormaliseRegion(left, top, right, bottom);
    auto show = [none](QLineEdit* e, int v) { e->setText(none ? QString() : QString::number(v)); };
    show(RegionLeftEdit, r.xmin);
    show(RegionTopEdit, r.ymin);
    show(RegionRightEdit, r.xmax);
    show(RegionBottomEdit, r.ymax);
}

void TForm1::RegionEditFinished(QLineEdit* edit) {
    if (Busy() || CorrectionImage.empty() || edit->text().trimmed().isEmpty()) {
        // An emptied box shows the region again; the region stays.
        ShowRegion();
        return;
    }
    const bool horizontal = edit == RegionLeftEdit || edit == RegionRightEdit;
    // Numbers beyond the picture are held at its edges: a box cannot make a region the
    // picture does not have.
    const int value = std::clamp(IntegerOf(edit), 0,
                                 horizontal ? CorrectionImage.width() : CorrectionImage.height());
    const bool none = FDoc.region.left == 0 && FDoc.region.top == 0 && FDoc.region.right == 0 &&
                      FDoc.region.bottom == 0;
    // Without a region the first number typed narrows the whole picture.
    vq::ScanRegion r = none
                           ? vq::ScanRegion{0, CorrectionImage.width(), 0, CorrectionImage.height()}
                           : vq::NormaliseRegion(FDoc.region.left, FDoc.region.top,
                                                 FDoc.region.right, FDoc.region.bottom);
    if (edit == RegionLeftEdit) r.xmin = value;
    if (edit == RegionRightEdit) r.xmax = value;
    if (edit == RegionTopEdit) r.ymin = value;
    if (edit == RegionBottomEdit) r.ymax = value;
    // The region is what lies between the two numbers of each axis, whichever is larger.
    const vq::ScanRegion before = vq::NormaliseRegion(FDoc.region.left, FDoc.region.top,
                                                      FDoc.region.right, FDoc.region.bottom);
    r = vq::NormaliseRegion(r.xmin, r.ymin, r.xmax, r.ymax);
    if (!none && r.xmin == before.xmin && r.xmax == before.xmax && r.ymin == before.ymin &&
        r.ymax == before.ymax) {
        ShowRegion();
        return;
    }
    PushUndo();
    FDoc.region.left = r.xmin;
    FDoc.region.top = r.ymin;
    FDoc.region.right = r.xmax;
    FDoc.region.bottom = r.ymax;
    RegionChanged();
    RenderView();
}

void TForm1::ClearRegionClick() {
    if (Busy() || CorrectionImage.empty()) return;
    const bool none = FDoc.region.left == 0 && FDoc.region.top == 0 && FDoc.region.right == 0 &&
                      FDoc.region.bottom == 0;
    if (!none) {
        PushUndo();
        FDoc.region.left = FDoc.region.top = FDoc.region.right = FDoc.region.bottom = 0;
    }
    // The split track bar keeps its range: with no region there are no columns to follow.
    ClearPart();
    ShowRegion();
    RenderView();
}

void TForm1::RegionChanged() {
    // The split track bar's range becomes the region's columns; a position moved by the
    // new range counts as a change of the split. A split kept from the settings file
    // takes its place when the region holds it.
    const std::optional<int> pending = FPendingSplit;
    const int lo = std::min(FDoc.region.left, FDoc.region.right),
              hi = std::max(FDoc.region.left, FDoc.region.right);
    TrackBar1->setRange(lo, hi);
    if (pending && *pending >= lo && *pending <= hi) TrackBar1->setValue(*pending);
    FPendingSplit.reset();
    ShowRegion();
    // A part belongs to the region it was marked over.
    ClearPart();
}

void TForm1::DrawRegionDrag(int X, int Y) {
    int l, t;
    ImageToView(FDragStartX, FDragStartY, l, t);
    if (FPartDragging) {
        DrawPartOutline(l, t, X, Y);
        return;
    }
    vq::DrawDottedRect(MainImage->picture, l, t, X, Y, vq::kBlack, vq::kWhite);
    int x, y;
    ViewToImage(X, Y, x, y);
    ShowRegionBoxes(FDragStartX, FDragStartY, x, y);
}

void TForm1::FinishRegionDrag(int X, int Y) {
    FDragging = false;
    if (FPartDragging) {
        FPartDragging = false;
        FDoc.part.left = FDragStartX;
        FDoc.part.top = FDragStartY;
        ViewToImage(X, Y, FDoc.part.right, FDoc.part.bottom);
        // A Shift-click marks nothing, and so takes a part away.
        if (!HasPart()) ClearPart();
        RenderView();
        return;
    }
    FDoc.region.left = FDragStartX;
    FDoc.region.top = FDragStartY;
    ViewToImage(X, Y, FDoc.region.right, FDoc.region.bottom);
    const int* before = FRegionBefore;
    if (FDoc.region.left != before[0] || FDoc.region.top != before[1] ||
        FDoc.region.right != before[2] || FDoc.region.bottom != before[3]) {
        // The step holds the region as it was before the press cleared it.
        vq::Snapshot s = CurrentSnapshot(false);
        s.document.region = vq::Corners{before[0], before[1], before[2], before[3]};
        FHistory.Record(std::move(s));
        UpdateCommandStates();
    }
    RegionChanged();
}

bool TForm1::HasPart() const { return FDoc.part.HasArea(); }

void TForm1::ClearPart() {
    FDoc.part = vq::Corners{};
    FPartDragging = false;
}

void TForm1::DropPart() {
    if (Busy() || FDragging || !HasPart()) return;
    ClearPart();
    RenderView();
}

void TForm1::DrawPart() {
    if (FMode != ModeRegion || !HasPart()) return;
    int l, t, r, b;
    ImageToView(FDoc.part.left, FDoc.part.top, l, t);
    ImageToView(FDoc.part.right, FDoc.part.bottom, r, b);
    DrawPartOutline(l, t, r, b);
}

void TForm1::DrawPartOutline(int X0, int Y0, int X1, int Y1) {
    vq::Image& view = MainImage->picture;
    const int l = std::min(X0, X1), r = std::max(X0, X1), t = std::min(Y0, Y1),
              b = std::max(Y0, Y1);
    if (r == l || b == t) return;
    // Only the visible stretch of each edge is walked, however far a zoomed-in part
    // reaches; the dashes keep their places along the edge.
    auto dash = [](int k) { return k % (kDash + kDashGap) < kDash ? kPartColour : vq::kWhite; };
    for (int x = std::max(l, 0); x < std::min(r, view.width()); ++x) {
        vq::SetPixel(view, x, t, dash(x - l));
        vq::SetPixel(view, x, b - 1, dash(x - l));
    }
    for (int y = std::max(t, 0); y < std::min(b, view.height()); ++y) {
        vq::SetPixel(view, l, y, dash(y - t));
        vq::SetPixel(view, r - 1, y, dash(y - t));
    }
}

void TForm1::ShowSplit() { SplitEdit->setText(QString::number(TrackBar1->value())); }

void TForm1::SplitEditFinished() {
    if (SplitEdit->text().trimmed().isEmpty()) {
        ShowSplit();
        return;
    }
    // A column beyond the track bar's range (the region's columns) is held at its end.
    const int column = IntegerOf(SplitEdit);
    TrackBar1->setValue(std::clamp(column, TrackBar1->minimum(), TrackBar1->maximum()));
    ShowSplit();
}
