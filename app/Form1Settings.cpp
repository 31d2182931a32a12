// The settings file beside the executable: restored at the first showing of the main
// window, saved on every close request.
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit5.h"
#include "platform/Numbers.h"
#include "platform/ProfileFile.h"

QString& TForm1::SettingsPathOverride() {
    static QString path;
    return path;
}

QString TForm1::SettingsPath() {
    if (!SettingsPathOverride().isEmpty()) return SettingsPathOverride();
    const QString exe = QCoreApplication::applicationFilePath();
    const int slash = exe.lastIndexOf(QLatin1Char('/'));
    const int dot = exe.lastIndexOf(QLatin1Char('.'));
    if (dot > slash) return exe.left(dot) + QStringLiteral(".INI");
    return exe + QStringLiteral(".INI");
}

namespace {

QString general(double v) { return QString::fromStdString(vq::FormatGeneral(v)); }

}  // namespace

void TForm1::RestoreSettings() {
    vq::ProfileFile file(SettingsPath().toStdString());
    file.load();
    struct {
        const vq::ProfileFile& file;
        int integer(const char* section, const char* key, int fallback) const {
            return vq::ReadProfileInt(file, section, key, fallback);
        }
        double real(const char* section, const char* key, double fallback) const {
            return vq::ReadProfileReal(file, section, key, fallback);
        }
    } in{file};

    move(x(), in.integer("MainForm", "Top", 0));
    move(in.integer("MainForm", "Left", 0), y());
    resize(in.integer("MainForm", "Width", 800), height());
    resize(width(), in.integer("MainForm", "Height", 600));
    KeepOnScreen();

    Form2->SetRestoredPosition(Form2->StoredLeft(), in.integer("LevelingForm", "Top", 100));
    Form2->SetRestoredPosition(in.integer("LevelingForm", "Left", 100), Form2->StoredTop());
    Form3->SetRestoredPosition(Form3->StoredLeft(), in.integer("SelectColorForm", "Top", 100));
    Form3->SetRestoredPosition(in.integer("SelectColorForm", "Left", 100), Form3->StoredTop());
    Form5->SetRestoredPosition(Form5->StoredLeft(), in.integer("PaintForm", "Top", 100));
    Form5->SetRestoredPosition(in.integer("PaintForm", "Left", 100), Form5->StoredTop());

    UpDown1->setPosition(in.integer("ScanConfig", "Divide", 500));
    UpDown2->setPosition(in.integer("ScanConfig", "ErrColor", 100));
    RadioGroup1->setItemIndex(std::clamp(in.integer("ScanConfig", "ScanPosition", 1), -1, 2));
    CheckBox1->setChecked(in.integer("ScanConfig", "IRMode", 0) != 0);
    Edit1->setText(general(in.real("ScanConfig", "LeftValue", 0)));
    Edit5->setText(general(in.real("ScanConfig", "MidValue", 50)));
    Edit2->setText(general(in.real("ScanConfig", "RightValue", 100)));
    TrackBar1->setValue(in.integer("ScanConfig", "DivPosition", 0));
    Edit3->setText(general(in.real("ScanConfig", "BottomValue", 0)));
    Edit4->setText(general(in.real("ScanConfig", "TopValue", 1)));
    Shape1->setBrushColor(static_cast<std::uint32_t>(in.integer("ScanConfig", "ScanColor", 0)));

    RadioGroup3->setItemIndex(std::clamp(in.integer("Rotation", "Angle", 0), -1, 2));
    UpDown3->setPosition(in.integer("Rotation", "Optional", 0));
    UpDown4->setPosition(in.integer("Binarization", "Threshold", 150));
    Shape2->setBrushColor(static_cast<std::uint32_t>(in.integer("Paint", "Color", 16777215)));
    UpDown5->setPosition(in.integer("Paint", "Girth", 20));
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
        const long long dist = static_cast<long long>(d.x()) * d.x() + static_cast<long long>(d.y()) * d.y();
        if (best < 0 || dist < best) {
            best = dist;
            nearest = s;
        }
    }
    const QRect g = nearest->availableGeometry();
    move(std::clamp(frame.x(), g.left(), std::max(g.left(), g.right() - frame.width())),
         std::clamp(frame.y(), g.top(), std::max(g.top(), g.bottom() - frame.height())));
}

void TForm1::SaveSettings() {
    vq::ProfileFile file(SettingsPath().toStdString());
    file.load();
    // Each key is written at once: a failure part way leaves the keys before it saved.
    auto integer = [&](const char* section, const char* key, long long v) {
        file.writeString(section, key, std::to_string(v));
    };
    auto real = [&](const char* section, const char* key, const QLineEdit* e) {
        file.writeString(section, key, vq::FormatGeneral(vq::StrToFloat(e->text().toStdString())));
    };
    integer("MainForm", "Top", y());
    integer("MainForm", "Left", x());
    integer("MainForm", "Width", width());
    integer("MainForm", "Height", height());
    integer("LevelingForm", "Top", Form2->StoredTop());
    integer("LevelingForm", "Left", Form2->StoredLeft());
    integer("SelectColorForm", "Top", Form3->StoredTop());
    integer("SelectColorForm", "Left", Form3->StoredLeft());
    integer("PaintForm", "Top", Form5->StoredTop());
    integer("PaintForm", "Left", Form5->StoredLeft());
    integer("ScanConfig", "Divide", UpDown1->position());
    integer("ScanConfig", "ErrColor", UpDown2->position());
    integer("ScanConfig", "ScanPosition", RadioGroup1->itemIndex());
    integer("ScanConfig", "IRMode", CheckBox1->isChecked() ? 1 : 0);
    real("ScanConfig", "LeftValue", Edit1);
    real("ScanConfig", "MidValue", Edit5);
    real("ScanConfig", "RightValue", Edit2);
    integer("ScanConfig", "DivPosition", TrackBar1->value());
    real("ScanConfig", "BottomValue", Edit3);
    real("ScanConfig", "TopValue", Edit4);
    integer("ScanConfig", "ScanColor", Shape1->brushColor());
    integer("Rotation", "Angle", RadioGroup3->itemIndex());
    integer("Rotation", "Optional", UpDown3->position());
    integer("Binarization", "Threshold", UpDown4->position());
    integer("Paint", "Color", Shape2->brushColor());
    integer("Paint", "Girth", UpDown5->position());
}
