// Calibration inputs, the curve scan, the data table, the CSV export and the graph colour.
#include <algorithm>
#include <optional>
#include <vector>

#include "app/Unit1.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "dialogs/Unit3.h"
#include "digitise/Calibration.h"
#include "digitise/CsvFile.h"
#include "digitise/Scan.h"
#include "digitise/ScanSettings.h"
#include "platform/FileFilters.h"
#include "platform/QtHooks.h"

namespace {
std::string text(const QLineEdit* e) { return e->text().toStdString(); }
}  // namespace

double TForm1::RealOf(QLineEdit* e) const {
    try {
        return vq::StrToFloat(text(e));
    } catch (const std::runtime_error& bad) {
        throw EditError(e, bad.what());
    }
}

int TForm1::IntegerOf(QLineEdit* e) const {
    try {
        return vq::StrToInt(text(e));
    } catch (const std::runtime_error& bad) {
        throw EditError(e, bad.what());
    }
}

void TForm1::ToolButton7Click() {
    // A scan never starts from within a running scan or correction.
    if (Busy()) return;
    // Without a dragged region there is nothing to scan; say how to make one rather
    // than scan nothing and report an empty result.
    if (!FDoc.region.HasArea()) {
        vq::ui::hooks().messageBox(this, QString::fromUtf8(vq::msg::kAppTitle),
                                   QString::fromUtf8(vq::msg::kNoRegion),
                                   vq::ui::BoxIcon::Information);
        return;
    }
    // The edge values and the log axes are checked before anything changes.
    try {
        vq::ReadAxisValues(CalibrationNow());
    } catch (const vq::CalibrationError& bad) {
        throw EditError(CalibrationEdit(bad.field), bad.what());
    }
    FExportEnabled = true;
    UpdateCommandStates();
    ScanGraph();
}

void TForm1::CheckBox1Click() {
    const bool ir = CheckBox1->isChecked();
    Edit5->setEnabled(ir);
    Label1->setEnabled(ir);
    TrackBar1->setEnabled(ir);
    SplitEdit->setEnabled(ir);
    Label8->setEnabled(ir);
    CheckBoxXLog->setEnabled(!ir);
    RenderView();
}

void TForm1::TrackBar1Change() {
    // A split the user moves replaces one kept from the settings file.
    FPendingSplit.reset();
    RenderView();
}

void TForm1::ScanGraph() {
    if (Busy()) return;
    // A part marked with Shift is scanned alone, with the whole region's calibration, and
    // replaces only the points within its columns. Points read before a rotation stand at
    // columns of another picture, so nothing can be merged among them: the whole region is
    // scanned instead.
    if (FDoc.curve().beforeCorrection) ClearPart();
    const bool part = HasPart();
    vq::CurveScanResult result;
    {
        const vq::ScanRegion region = FDoc.region.Normalised();
        LongOperation busy(this, vq::msg::kStatusScan, region.xmax - region.xmin);
        PushUndo();
        if (!part) ClearResults();
        // The scan reads the counts from their edits as typed, so a text that is not a
        // whole number stops it here.
        vq::CurveSettings& settings = FDoc.curve().settings;
        settings.tolerance = IntegerOf(LabeledEdit2);
        settings.divisions = IntegerOf(LabeledEdit1);
        settings.colour = Shape1->brushColor();
        settings.method = RadioGroup4->itemIndex();
        settings.position = RadioGroup1->itemIndex();
        FDoc.calibration = CalibrationNow();
        // The table holds at most MaxPoints rows.
        if (!part) StringGrid1->setRowCount(vq::ClampDivisions(settings.divisions) + 1);

        vq::ScanHooks hooks;
        hooks.beforeColumn = [this] { ProcessMessages(); };
        // Curve tracing reads the whole region before its first point.
        hooks.pump = hooks.beforeColumn;
        // The recognition position, the IR mode, the middle value and the side of the
        // split are read anew for every point, so changes made meanwhile apply at once.
        hooks.settings = [this] {
            vq::ScanSettings now;
            now.position = RadioGroup1->itemIndex();
            now.ir = CheckBox1->isChecked();
            now.middle = text(Edit5);
            now.split = TrackBar1->value();
            try {
                return vq::MakePointSettings(now);
            } catch (const std::runtime_error& bad) {
                throw EditError(Edit5, bad.what());
            }
        };
        const int xmin = region.xmin;
        hooks.added = [this, xmin](const vq::CurvePoint& p, int k) {
            StringGrid1->setCells(0, k + 1, QString::number(k + 1));
            StringGrid1->setCells(1, k + 1, QString::fromStdString(vq::FormatFixed8_4(p.X)));
            StringGrid1->setCells(2, k + 1, QString::fromStdString(vq::FormatFixed8_4(p.Y)));
            FProgressBar->setValue(static_cast<int>(p.x - xmin));
        };
        hooks.partFound = [this, xmin](const vq::ScanPoint& p) {
            FProgressBar->setValue(static_cast<int>(p.x - xmin));
        };
        // A scan stopped part way (a middle value that is not a whole number) keeps the
        // points it found in the table, so the markers and the plot show them too.
        auto showPoints = [this] {
            UpdatePlot();
            RenderView();
            RenderOverview();
        };
        try {
            result = vq::ScanIntoCurve(FDoc, CorrectionImage, hooks);
        } catch (const vq::CalibrationError& bad) {
            showPoints();
            throw EditError(CalibrationEdit(bad.field), bad.what());
        } catch (...) {
            showPoints();
            throw;
        }
        if (part) {
            ClearPart();
            PointsChanged();
        }
        showPoints();
    }
    // Said once the scan's own status text is gone: how many points it found.
    FResultsUnsaved = PointCount() > 0;
    if (part) {
        StatusBar1->setPanelText(0, QString::fromStdString(vq::msg::Format(
                                        vq::msg::kPartPointsFound,
                                        static_cast<long long>(result.partFound), PointCount())));
        return;
    }
    if (PointCount() == 0) {
        StatusBar1->setPanelText(0, QString::fromUtf8(vq::msg::kNoPointsFound));
        return;
    }
    std::string said = vq::msg::Format(vq::msg::kPointsFound, PointCount());
    // A traced curve that covers only part of the region's width: most often a colour or a
    // tolerance that lost whole bands of it.
    if (RadioGroup4->itemIndex() == 1 &&
        result.summary.MissingPercent() > vq::kMissingPercentWorthSaying)
        said += " (" +
                vq::msg::Format(vq::msg::kColumnsWithoutPoints, result.summary.MissingPercent()) +
                ")";
    StatusBar1->setPanelText(0, QString::fromStdString(said));
}

void TForm1::ClearResults() {
    for (int k = 0; k < PointCount(); ++k)
        for (int col = 0; col < 3; ++col) StringGrid1->setCells(col, k + 1, QString());
    FDoc.curve().points.clear();
    StringGrid1->setRowCount(1);
    UpdatePlot();
}

void TForm1::ExportClick() { ExportAsked(); }

bool TForm1::ExportAsked() {
    if (PointCount() == 0 && vq::ui::hooks().ask(this, QString::fromUtf8(vq::msg::kAppTitle),
                                                 QString::fromUtf8(vq::msg::kSaveEmptyResult),
                                                 {QString::fromUtf8(vq::msg::kAnswerSave),
                                                  QString::fromUtf8(vq::msg::kAnswerCancel)}) != 0)
        return false;
    QString chosen =
        vq::ui::hooks().saveFile(this, vq::ui::CsvFilter(), DialogFolder(), SuggestedName(".csv"));
    if (chosen.isEmpty()) return false;
    RememberFolder(chosen);
    return ExportTo(chosen);
}

bool TForm1::ExportTo(const QString& chosen) {
    const std::string path = vq::CsvFileName(chosen.toStdString());
    try {
        const vq::PointArrays points = vq::ArraysOf(FDoc.curve());
        vq::WriteCsvFile(path, points.X.data(), points.Y.data(), PointCount());
    } catch (const vq::FileReplaceError& e) {
        // The export has always had a box of its own, titled and worded apart from the
        // error box, so the failure is shown here rather than thrown to it.
        vq::ui::hooks().messageBox(this, QString::fromUtf8(vq::msg::kCsvErrorTitle),
                                   QString::fromStdString(vq::CsvWriteFailureText(e)),
                                   vq::ui::BoxIcon::Error);
        return false;
    }
    FResultsUnsaved = false;
    return true;
}

void TForm1::Button1Click() { BeginColourPick(); }

void TForm1::PickColorAt(int X, int Y) {
    const vq::Image& view = MainImage->picture;
    if (X < 0 || Y < 0 || X >= view.width() || Y >= view.height()) return;
    const std::uint8_t* p = view.row(Y) + 3 * X;
    Form3->SetPickedColor(p[2], p[1], p[0]);
}

void TForm1::SetGraphColor(int red, int green, int blue) {
    Shape1->setBrushColor(vq::MakeColour(red, green, blue));
    FDoc.curve().settings.colour = vq::MakeColour(red, green, blue);
}
