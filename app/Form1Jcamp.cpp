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

vq::AxisValues TForm1::ScanAxes() const {
    vq::AxisValues a{FLeftValue, FRightValue, FBottomValue, FTopValue};
    a.xlog = XLogOn();
    a.ylog = CheckBoxYLog->isChecked();
    return a;
}

void TForm1::CheckLogEdges() {
    const vq::AxisValues a = ScanAxes();
    try {
        vq::CheckLogAxes(a, CheckBox1->isChecked());
    } catch (const std::runtime_error& bad) {
        // The first box, in the order the start-scan reads them, that a log axis refuses.
        const std::pair<QLineEdit*, double> edges[] = {
            {Edit1, a.left}, {Edit2, a.right}, {Edit3, a.bottom}, {Edit4, a.top}};
        for (int i = 0; i < 4; ++i)
            if ((i < 2 ? a.xlog : a.ylog) && !(edges[i].second > 0)) throw EditError(edges[i].first, bad.what());
        throw;
    }
}

void TForm1::LogAxisClick() {
    // The grid over the picture and the plot's axes follow.
    RenderView();
    UpdatePlot();
}

void TForm1::SaveJcampClick() {
    // Nothing to ask about while the points cannot make a spectrum.
    const double* xs = FValueX.data();
    if (FPointCount < 2 || std::all_of(xs, xs + FPointCount, [xs](double x) { return x == xs[0]; }))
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
    const std::string text = vq::JcampText(FValueX.data(), FValueY.data(), FPointCount, o);
    vq::WriteJcampFile(vq::JcampFileName(chosen.toStdString()), text);
    FResultsUnsaved = false;
}
