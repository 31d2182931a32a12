// Calibration inputs, the curve scan, the data table, the CSV export and the graph colour.
#include <algorithm>

#include "app/Unit1.h"
#include "dialogs/Unit3.h"
#include "digitise/Calibration.h"
#include "digitise/CsvFile.h"
#include "digitise/Scan.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/QtHooks.h"

namespace {
std::string text(const QLineEdit* e) { return e->text().toStdString(); }
}  // namespace

void TForm1::ToolButton7Click() {
    // A scan never starts from within a running scan or correction.
    if (Busy()) return;
    FLeftValue = vq::StrToFloat(text(Edit1));
    FRightValue = vq::StrToFloat(text(Edit2));
    FBottomValue = vq::StrToFloat(text(Edit3));
    FTopValue = vq::StrToFloat(text(Edit4));
    FExportEnabled = true;
    UpdateCommandStates();
    ScanGraph();
}

void TForm1::CheckBox1Click() {
    const bool ir = CheckBox1->isChecked();
    Edit5->setEnabled(ir);
    Label1->setEnabled(ir);
    TrackBar1->setEnabled(ir);
    Label8->setEnabled(ir);
    RenderView();
}

void TForm1::TrackBar1Change() { RenderView(); }

void TForm1::ScanGraph() {
    LongOperation busy(this);
    ClearResults();
    const std::uint32_t c = Shape1->brushColor();
    SetGraphColor(vq::ColourRed(c), vq::ColourGreen(c), vq::ColourBlue(c));
    FPointCount = 0;
    FTolerance = vq::StrToInt(text(LabeledEdit2));
    vq::ScanSetup setup;
    setup.region = vq::NormaliseRegion(FRegionLeft, FRegionTop, FRegionRight, FRegionBottom);
    const int W = setup.region.xmax - setup.region.xmin;
    // The table and the result arrays hold at most MaxPoints rows, and fewer than ten
    // divisions give no usable grid, so a typed count is held within 10..5000.
    setup.divisions = vq::ClampDivisions(vq::StrToInt(text(LabeledEdit1)));
    StringGrid1->setRowCount(setup.divisions + 1);
    // A range of 0..0 would show Qt's busy animation instead of an empty bar.
    FProgressBar->setRange(0, std::max(W, 1));
    StatusBar1->setPanelText(0, QString::fromUtf8(vq::msg::kStatusScan));
    setup.split = TrackBar1->value();
    setup.red = FGraphRed;
    setup.green = FGraphGreen;
    setup.blue = FGraphBlue;
    setup.tolerance = FTolerance;
    setup.axes = vq::AxisValues{FLeftValue, FRightValue, FBottomValue, FTopValue};

    vq::ScanCallbacks cb;
    cb.beforeColumn = [this] { ProcessMessages(); };
    // The recognition position, the IR mode, the middle value and the side of the
    // split are read anew for every point, so changes made meanwhile apply at once.
    cb.settings = [this] {
        vq::PointSettings now;
        // With no position chosen the middle of the run is taken.
        const int position = RadioGroup1->itemIndex();
        now.position = position >= 0 && position <= 2 ? static_cast<vq::RecognitionPosition>(position)
                                                       : vq::RecognitionPosition::Middle;
        now.ir = CheckBox1->isChecked();
        if (now.ir) now.middle = vq::StrToInt(text(Edit5));
        now.splitNow = TrackBar1->value();
        return now;
    };
    const int xmin = setup.region.xmin;
    cb.record = [this, xmin](const vq::ScanPoint& p) {
        const int k = FPointCount;
        if (k >= MaxPoints) return;
        FValueX[k] = p.X;
        FValueY[k] = p.Y;
        FPixelX[k] = p.x;
        FPixelY[k] = p.yr;
        FPointCount = k + 1;
        StringGrid1->setCells(0, k + 1, QString::number(k + 1));
        StringGrid1->setCells(1, k + 1, QString::fromStdString(vq::FormatFixed8_4(p.X)));
        StringGrid1->setCells(2, k + 1, QString::fromStdString(vq::FormatFixed8_4(p.Y)));
        FProgressBar->setValue(static_cast<int>(p.x - xmin));
    };
    vq::RunScan(CorrectionImage, setup, cb);

    FProgressBar->setValue(0);
    StatusBar1->setPanelText(0, QString());
    FScanned = true;
    RenderView();
}

void TForm1::ClearResults() {
    for (int k = 0; k < FPointCount; ++k) {
        for (int col = 0; col < 3; ++col) StringGrid1->setCells(col, k + 1, QString());
        FValueX[k] = FValueY[k] = FPixelX[k] = FPixelY[k] = 0;
    }
    FPointCount = 0;
    StringGrid1->setRowCount(1);
}

void TForm1::ExportClick() {
    QString chosen = vq::ui::hooks().saveFile(this, QStringLiteral("CSVファイル(*.csv)"));
    if (chosen.isEmpty()) return;
    ExportTo(chosen);
}

void TForm1::ExportTo(const QString& chosen) {
    const std::string path = vq::CsvFileName(chosen.toStdString());
    switch (vq::WriteCsvFile(path, FValueX.data(), FValueY.data(), FPointCount)) {
        case vq::CsvWriteResult::Ok:
            break;
        case vq::CsvWriteResult::OpenFailed:
            vq::ui::hooks().messageBox(this, QString::fromUtf8(vq::msg::kCsvErrorTitle),
                                       QString::fromUtf8(vq::msg::kCsvOpenFailed), vq::ui::BoxIcon::None);
            break;
        case vq::CsvWriteResult::WriteFailed:
            vq::ui::hooks().messageBox(this, QString::fromUtf8(vq::msg::kCsvErrorTitle),
                                       QString::fromUtf8(vq::msg::kCsvWriteFailed), vq::ui::BoxIcon::None);
            break;
    }
}

void TForm1::Button1Click() {
    FMode = ModePickColor;
    RenderView();
    FScanned = false;
    const std::uint32_t c = Shape1->brushColor();
    Form3->SetPickedColor(vq::ColourRed(c), vq::ColourGreen(c), vq::ColourBlue(c));
    Form3->ShowModeless();
}

void TForm1::PickColorAt(int X, int Y) {
    const vq::Image& view = MainImage->picture;
    if (X < 0 || Y < 0 || X >= view.width() || Y >= view.height()) return;
    const std::uint8_t* p = view.row(Y) + 3 * X;
    Form3->SetPickedColor(p[2], p[1], p[0]);
}

void TForm1::SetGraphColor(int red, int green, int blue) {
    Shape1->setBrushColor(vq::MakeColour(red, green, blue));
    FGraphRed = red;
    FGraphGreen = green;
    FGraphBlue = blue;
}
