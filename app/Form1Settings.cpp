// The settings file (beside the executable, or in the user's configuration folder for an
// installed program): restored at the first showing of the main
// window, saved on every close request.
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "app/Startup.h"
#include "app/Unit1.h"
#include "common/ProfileFile.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit5.h"

QString& TForm1::SettingsPathOverride() {
    static QString path;
    return path;
}

QString TForm1::SettingsPath() {
    if (!SettingsPathOverride().isEmpty()) return SettingsPathOverride();
    // Beside the executable, except for an installed program, whose folder the user
    // may not write: that one keeps it in the user's configuration folder.
    return vq::ui::RunningSettingsFile();
}

void TForm1::RestoreSettings() {
    vq::ProfileFile file(SettingsPath().toStdString());
    file.load();
    ApplySettings(vq::ReadSettings(file));
}

void TForm1::ApplySettings(const vq::Settings& s) {
    ApplyPlaces(s.places);
    ApplyScanSettings(s.scan);
    ApplyCorrectionSettings(s.correction);
    FJcampXUnits = s.jcamp.xunits;
    FJcampYUnits = s.jcamp.yunits;
    FPdfDpi = s.pdf.dpi;
    ShowPoints->setChecked(s.view.showPoints);
    ShowGrid->setChecked(s.view.showGrid);
    FHistory.SetStepLimit(s.view.undoSteps);
    FLastFolder = QString::fromStdString(s.folders.last);
    FRecentFiles.clear();
    for (const std::string& f : s.folders.recent)
        if (!f.empty() && FRecentFiles.size() < kRecentFiles)
            FRecentFiles << QString::fromStdString(f);
    UpdateRecentMenu();
}

void TForm1::ApplyPlaces(const vq::WindowPlaces& p) {
    move(x(), p.mainTop);
    move(p.mainLeft, y());
    resize(p.mainWidth, height());
    resize(width(), p.mainHeight);
    KeepOnScreen();
    Form2->SetRestoredPosition(Form2->StoredLeft(), p.levelTop);
    Form2->SetRestoredPosition(p.levelLeft, Form2->StoredTop());
    Form3->SetRestoredPosition(Form3->StoredLeft(), p.colourTop);
    Form3->SetRestoredPosition(p.colourLeft, Form3->StoredTop());
    Form5->SetRestoredPosition(Form5->StoredLeft(), p.paintTop);
    Form5->SetRestoredPosition(p.paintLeft, Form5->StoredTop());
}

void TForm1::ApplyScanSettings(const vq::ScanSettings& s) {
    auto text = [](const std::string& t) { return QString::fromStdString(t); };
    UpDown1->setPosition(s.divisions);
    UpDown2->setPosition(s.tolerance);
    RadioGroup1->setItemIndex(s.position);
    RadioGroup4->setItemIndex(s.method);
    CheckBox1->setChecked(s.ir);
    Edit1->setText(text(s.left));
    Edit5->setText(text(s.middle));
    Edit2->setText(text(s.right));
    // The track bar holds the split within its range (0..1000 until a region is dragged);
    // a split it cannot show yet is kept for the first region that holds it.
    TrackBar1->setValue(s.split);
    if (TrackBar1->value() != s.split) FPendingSplit = s.split;
    Edit3->setText(text(s.bottom));
    Edit4->setText(text(s.top));
    Shape1->setBrushColor(s.colour);
    CheckBoxXLog->setChecked(s.xlog);
    CheckBoxYLog->setChecked(s.ylog);
}

void TForm1::ApplyCorrectionSettings(const vq::CorrectionSettings& s) {
    RadioGroup3->setItemIndex(s.angleChoice);
    UpDown3->setPosition(s.freeAngle);
    UpDown4->setPosition(s.threshold);
    Shape2->setBrushColor(s.penColour);
    UpDown5->setPosition(s.penThickness);
}

vq::Settings TForm1::CurrentSettings() const {
    auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
    vq::Settings s;
    vq::WindowPlaces& p = s.places;
    p.mainTop = y();
    p.mainLeft = x();
    p.mainWidth = width();
    p.mainHeight = height();
    p.levelTop = Form2->StoredTop();
    p.levelLeft = Form2->StoredLeft();
    p.colourTop = Form3->StoredTop();
    p.colourLeft = Form3->StoredLeft();
    p.paintTop = Form5->StoredTop();
    p.paintLeft = Form5->StoredLeft();
    vq::ScanSettings& c = s.scan;
    c.divisions = UpDown1->position();
    c.tolerance = UpDown2->position();
    c.position = RadioGroup1->itemIndex();
    c.method = RadioGroup4->itemIndex() == 1 ? 1 : 0;
    c.ir = CheckBox1->isChecked();
    c.left = text(Edit1);
    c.middle = text(Edit5);
    c.right = text(Edit2);
    c.split = FPendingSplit.value_or(TrackBar1->value());
    c.bottom = text(Edit3);
    c.top = text(Edit4);
    c.colour = Shape1->brushColor();
    c.xlog = CheckBoxXLog->isChecked();
    c.ylog = CheckBoxYLog->isChecked();
    vq::CorrectionSettings& r = s.correction;
    r.angleChoice = RadioGroup3->itemIndex();
    r.freeAngle = UpDown3->position();
    r.threshold = UpDown4->position();
    r.penColour = Shape2->brushColor();
    r.penThickness = UpDown5->position();
    s.view.showPoints = ShowPoints->isChecked();
    s.view.showGrid = ShowGrid->isChecked();
    s.view.undoSteps = FHistory.StepLimit();
    s.jcamp.xunits = FJcampXUnits;
    s.jcamp.yunits = FJcampYUnits;
    s.pdf.dpi = FPdfDpi;
    s.folders.last = FLastFolder.toStdString();
    for (int i = 0; i < FRecentFiles.size() && i < kRecentFiles; ++i)
        s.folders.recent[static_cast<std::size_t>(i)] = FRecentFiles[i].toStdString();
    return s;
}

void TForm1::KeepOnScreen() {
    // A place stored for a screen that is no longer there (or larger than this one)
    // would open the window where nobody can reach it: it moves onto the nearest
    // screen. The file keeps the stored place until the next save.
    const QRect frame = frameGeometry();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return;
    for (QScreen* s : screens)
        if (s->availableGeometry().intersects(frame)) return;
    QScreen* nearest = screens.first();
    long long best = -1;
    for (QScreen* s : screens) {
        const QPoint d = s->availableGeometry().center() - frame.center();
        const long long dist =
            static_cast<long long>(d.x()) * d.x() + static_cast<long long>(d.y()) * d.y();
        if (best < 0 || dist < best) {
            best = dist;
            nearest = s;
        }
    }
    const QRect g = nearest->availableGeometry();
    move(std::clamp(frame.x(), g.left(), std::max(g.left(), g.right() - frame.width())),
         std::clamp(frame.y(), g.top(), std::max(g.top(), g.bottom() - frame.height())));
}

void TForm1::Cascade(int k) {
    if (k <= 0) return;
    // About a caption bar's height per window, so each caption shows under the last.
    constexpr int kStep = 32;
    move(x() + kStep * k, y() + kStep * k);
    KeepOnScreen();
}

void TForm1::SaveSettings() {
    // The user's configuration folder may not exist yet; the settings writer replaces
    // files but makes no folders.
    vq::ui::MakeFolderFor(SettingsPath());
    vq::ProfileFile file(SettingsPath().toStdString());
    file.load();
    try {
        vq::WriteSettings(file, CurrentSettings());
    } catch (const vq::BadSettingText& bad) {
        using vq::SettingId;
        const SettingId id = bad.key().id;
        QLineEdit* edit = id == SettingId::LeftValue     ? Edit1
                          : id == SettingId::MidValue    ? Edit5
                          : id == SettingId::RightValue  ? Edit2
                          : id == SettingId::BottomValue ? Edit3
                                                         : Edit4;
        throw EditError(edit, bad.what());
    }
}
