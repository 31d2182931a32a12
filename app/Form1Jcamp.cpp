// Logarithmic axes, and the points saved as a JCAMP-DX spectrum.
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/Unit1.h"
#include "common/Messages.h"
#include "dialogs/JcampDialog.h"
#include "digitise/Calibration.h"
#include "digitise/JcampFile.h"
#include "platform/FileFilters.h"
#include "platform/QtHooks.h"

void TForm1::ConnectLogAndJcamp() {
    connect(CheckBoxXLog, &QCheckBox::toggled, this, [this] { Guarded([this] { LogAxisClick(); }); });
    connect(CheckBoxYLog, &QCheckBox::toggled, this, [this] { Guarded([this] { LogAxisClick(); }); });
    connect(SaveJcamp, &QAction::triggered, this, [this] { Guarded([this] { SaveJcampClick(); }); });
    // Both save the points of the last scan, so the command is on exactly when the CSV
    // export is.
    SaveJcamp->setEnabled(Export->isEnabled());
    connect(Export, &QAction::enabledChanged, SaveJcamp, &QAction::setEnabled);
}

bool TForm1::XLogOn() const { return CheckBoxXLog->isChecked() && !CheckBox1->isChecked(); }

vq::Calibration TForm1::CalibrationNow() const {
    vq::Calibration c;
    c.left = Edit1->text().toStdString();
    c.middle = Edit5->text().toStdString();
    c.right = Edit2->text().toStdString();
    c.bottom = Edit3->text().toStdString();
    c.top = Edit4->text().toStdString();
    c.ir = CheckBox1->isChecked();
    c.split = TrackBar1->value();
    c.xlog = CheckBoxXLog->isChecked();
    c.ylog = CheckBoxYLog->isChecked();
    return c;
}

QLineEdit* TForm1::CalibrationEdit(vq::CalibrationError::Field field) const {
    using F = vq::CalibrationError::Field;
    switch (field) {
        case F::Left:
            return Edit1;
        case F::Middle:
            return Edit5;
        case F::Right:
            return Edit2;
        case F::Bottom:
            return Edit3;
        case F::Top:
            return Edit4;
    }
    return Edit1;
}

void TForm1::LogAxisClick() {
    // The grid over the picture and the plot's axes follow.
    RenderView();
    UpdatePlot();
}

void TForm1::SaveJcampClick() {
    // Nothing to ask about while the points cannot make a spectrum.
    const std::vector<vq::CurvePoint>& points = FDoc.curve().points;
    if (points.size() < 2 ||
        std::all_of(points.begin(), points.end(),
                    [&points](const vq::CurvePoint& p) { return p.X == points.front().X; }))
        throw std::runtime_error(vq::msg::kJcampTooFewPoints);
    JcampChoice choice{FJcampXUnits, FJcampYUnits, 0, FJcampStep};
    if (!TJcampDialog::Ask(this, CheckBox1->isChecked(), choice)) return;
    // Offered again next time; the units are kept in the settings file too.
    FJcampXUnits = choice.xunits;
    FJcampYUnits = choice.yunits;
    FJcampStep = choice.stepText;
    const QString chosen = vq::ui::hooks().saveFile(this, vq::ui::JcampFilter(), DialogFolder(),
                                                    SuggestedName(".jdx"));
    if (chosen.isEmpty()) return;
    RememberFolder(chosen);
    SaveJcampTo(chosen, choice);
}

void TForm1::SaveJcampTo(const QString& chosen, const JcampChoice& choice) {
    vq::JcampOptions o;
    // The picture's file name without its folder. A picture pasted from the clipboard has
    // no name; the file's title must be ASCII, so it is called "clipboard" there.
    o.title = FPicturePath.isEmpty() ? std::string("clipboard")
                                     : QFileInfo(FPicturePath).fileName().toStdString();
    o.ir = CheckBox1->isChecked();
    o.xunits = choice.xunits;
    o.yunits = choice.yunits;
    o.step = choice.step;
    o.origin = vq::JcampOrigin(o.title);
    // Made whole before the file is touched: points that make no spectrum leave any file
    // of that name as it was.
    const vq::PointArrays points = vq::ArraysOf(FDoc.curve());
    const std::string text = vq::JcampText(points.X.data(), points.Y.data(), PointCount(), o);
    vq::WriteJcampFile(vq::JcampFileName(chosen.toStdString()), text);
    FResultsUnsaved = false;
}
