// Log axes and the JCAMP-DX export through the real window: the check boxes, the scan and
// the pointer readout on log axes, the refusal of an edge value a log axis cannot take,
// and the menu command with its dialog writing a file the format's rules accept.
#include <QComboBox>
#include <QFile>
#include <QTimer>
#include <cmath>
#include <functional>

#include "WindowFixture.h"
#include "common/Messages.h"
#include "dialogs/JcampDialog.h"
#include "digitise/Calibration.h"
#include "digitise/JcampFile.h"
#include "imaging/Draw.h"
#include "tests/core/JcampReader.h"

namespace {

class Jcamp : public WindowTest {
protected:
    // A 300 x 200 white picture with a dark curve, three pixels thick, over every column.
    static QString OpenCurve() {
        vq::Image img(300, 200);
        img.fill(255, 255, 255);
        for (int x = 0; x < 300; ++x) {
            const int y = static_cast<int>(100 + 50 * std::sin(x / 23.0));
            for (int d = -1; d <= 1; ++d) vq::SetPixel(img, x, y + d, 0x202020);
        }
        const QString path = WriteBmp(img, QStringLiteral("curve.bmp"));
        Open(path);
        return path;
    }
    static void SetAxes(const char* left, const char* right, const char* bottom, const char* top) {
        F->Edit1->setText(QString::fromUtf8(left));
        F->Edit2->setText(QString::fromUtf8(right));
        F->Edit3->setText(QString::fromUtf8(bottom));
        F->Edit4->setText(QString::fromUtf8(top));
    }
    static void Scan() {
        F->UpDown1->setPosition(100);
        F->Guarded([] { F->ToolButton7Click(); });
    }
    // Answers the JCAMP-DX dialog once it is up; false is returned by Answered() when it
    // never came.
    static inline bool dialogSeen = false;
    static void AnswerDialog(std::function<void(TJcampDialog*)> answer) {
        dialogSeen = false;
        QTimer::singleShot(0, F, [answer] {
            auto* d = qobject_cast<TJcampDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            dialogSeen = true;
            answer(d);
        });
    }
};

TEST_F(Jcamp, MenuCommandWritesAFileTheFormatsRulesAccept) {
    OpenCurve();
    EXPECT_FALSE(F->SaveJcamp->isEnabled());
    SetRegion(20, 30, 280, 170);
    F->CheckBox1->setChecked(true);
    SetAxes("4000", "400", "0", "1");
    F->Edit5->setText(QStringLiteral("2000"));
    F->TrackBar1->setValue(150);
    Scan();
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    ASSERT_EQ(F->PointCount(), 100);
    EXPECT_TRUE(F->SaveJcamp->isEnabled());
    // The item comes straight after the CSV export in the ファイル menu.
    const QList<QAction*> items = F->File->actions();
    ASSERT_GT(items.indexOf(F->SaveJcamp), 0);
    EXPECT_EQ(items[items.indexOf(F->SaveJcamp) - 1], F->Export);

    // The automatic X unit says what it will be: 1/CM in IR mode.
    QString automaticX;
    AnswerDialog([&](TJcampDialog* d) {
        automaticX = d->XUnitsBox->itemText(0);
        d->YUnitsBox->setCurrentIndex(d->YUnitsBox->findData(QStringLiteral("TRANSMITTANCE")));
        QTest::mouseClick(d->OKButton, Qt::LeftButton);
    });
    SaveAnswers.push_back(Dir->filePath(QStringLiteral("kbr")));
    F->SaveJcamp->trigger();
    ASSERT_TRUE(dialogSeen);
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    EXPECT_EQ(automaticX, QStringLiteral("自動 (1/CM)"));
    EXPECT_EQ(LastSaveFilter, QStringLiteral("JCAMP-DX ファイル(*.jdx *.dx)"));

    // The default extension is added, and the file keeps to the format's rules.
    const QByteArray text = ReadFile(Dir->filePath(QStringLiteral("kbr.jdx")));
    const vq::test::Spectrum s = vq::test::ReadJcamp(text.toStdString());
    ASSERT_EQ(vq::test::Problems(s), "") << text.toStdString();
    EXPECT_EQ(s.values.at("TITLE"), "curve.bmp");
    EXPECT_EQ(s.values.at("DATATYPE"), "INFRARED SPECTRUM");
    EXPECT_EQ(s.values.at("XUNITS"), "1/CM");
    EXPECT_EQ(s.values.at("YUNITS"), "TRANSMITTANCE");
    EXPECT_EQ(s.firstX, F->FoundPoint(0).X);
    EXPECT_LT(s.deltaX, 0);  // read from 4000 down
    // The points the window holds, as the writer makes them.
    vq::JcampOptions o;
    o.title = "curve.bmp";
    o.origin = vq::JcampOrigin("curve.bmp");
    o.ir = true;
    o.yunits = "TRANSMITTANCE";
    EXPECT_EQ(text.toStdString(),
              vq::JcampText(vq::ArraysOf(F->Doc().curve()).X.data(),
                            vq::ArraysOf(F->Doc().curve()).Y.data(), F->PointCount(), o));

    // The units chosen are offered again and kept in the settings; a cancelled dialog
    // asks for no file and writes nothing.
    EXPECT_EQ(F->CurrentSettings().jcamp.yunits, "TRANSMITTANCE");
    EXPECT_EQ(F->CurrentSettings().jcamp.xunits, "");
    QString offeredY;
    AnswerDialog([&](TJcampDialog* d) {
        offeredY = d->YUnitsBox->currentData().toString();
        QTest::mouseClick(d->CancelButton, Qt::LeftButton);
    });
    LastSaveFilter.clear();
    F->SaveJcamp->trigger();
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(offeredY, QStringLiteral("TRANSMITTANCE"));
    EXPECT_EQ(LastSaveFilter, QString());

    // A step typed in the dialog; a name with another extension takes .jdx in its place.
    AnswerDialog([](TJcampDialog* d) {
        d->StepEdit->setText(QStringLiteral("50"));
        QTest::mouseClick(d->OKButton, Qt::LeftButton);
    });
    SaveAnswers.push_back(Dir->filePath(QStringLiteral("coarse.txt")));
    F->SaveJcamp->trigger();
    const vq::test::Spectrum coarse =
        vq::test::ReadJcamp(ReadFile(Dir->filePath(QStringLiteral("coarse.jdx"))).toStdString());
    ASSERT_EQ(vq::test::Problems(coarse), "");
    EXPECT_DOUBLE_EQ(coarse.deltaX, -50);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(Jcamp, DialogTakesAnEmptyOrPositiveStepOnly) {
    struct Case {
        const char* text;
        const char* message;  // the box shown; none when accepted
        double step;
    };
    const std::vector<Case> cases = {
        {"", nullptr, 0},
        {" 2.5 ", nullptr, 2.5},
        {"1e-3", nullptr, 0.001},
        {"0", "X の間隔は正の数で指定します.", 0},
        {"-4", "X の間隔は正の数で指定します.", 0},
        {"4,5", "'4,5' は浮動小数点数ではありません.", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Boxes.clear();
        TJcampDialog d(F, false);
        d.show();
        QApplication::setActiveWindow(&d);
        d.SetChoice({"ARBITRARY UNITS", "ABSORBANCE", 0, QString::fromUtf8(k.text)});
        EXPECT_EQ(d.XUnitsBox->itemText(0), QStringLiteral("自動 (ARBITRARY UNITS)"));
        QTest::mouseClick(d.OKButton, Qt::LeftButton);
        if (k.message) {
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].text, QString::fromUtf8(k.message));
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(QApplication::focusWidget(), d.StepEdit);
        } else {
            EXPECT_TRUE(Boxes.empty());
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(d.Choice().step, k.step);
            EXPECT_EQ(d.Choice().xunits, "ARBITRARY UNITS");
            EXPECT_EQ(d.Choice().yunits, "ABSORBANCE");
        }
    }
    // A unit the export does not know (a settings file edited by hand) shows automatic.
    TJcampDialog d(F, true);
    d.SetChoice({"HZ", "", 0, QString()});
    EXPECT_EQ(d.XUnitsBox->currentIndex(), 0);
}

TEST_F(Jcamp, TooFewPointsSayWhyBeforeAnythingIsAsked) {
    OpenCurve();
    SetRegion(20, 30, 280, 170);
    F->UpDown2->setPosition(0);  // tolerance 0: nothing is found
    Scan();
    ASSERT_TRUE(F->SaveJcamp->isEnabled());
    AnswerDialog([](TJcampDialog* d) { d->reject(); });
    F->SaveJcamp->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(dialogSeen);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, QString::fromUtf8(vq::msg::kJcampTooFewPoints) + QStringLiteral("."));
    EXPECT_EQ(LastSaveFilter, QString());
}

TEST_F(Jcamp, FileThatCannotBeWrittenIsReportedAndKept) {
    OpenCurve();
    SetRegion(20, 30, 280, 170);
    Scan();
    const QString path = Dir->filePath(QStringLiteral("kept.jdx"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
        f.setPermissions(QFile::ReadOwner);
    }
    F->Guarded([&] { F->SaveJcampTo(path, JcampChoice{}); });
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, path + QStringLiteral(" に書き込めません: ") +
                                 QString::fromUtf8(vq::msg::kWriteReasonNoPermission) +
                                 QStringLiteral("."));
    EXPECT_EQ(ReadFile(path), QByteArray("kept"));
}

// ---------------------------------------------------------------------------------

class LogAxes : public Jcamp {};

TEST_F(LogAxes, CheckBoxesAreSavedAndRestored) {
    EXPECT_FALSE(F->CheckBoxXLog->isChecked());
    EXPECT_FALSE(F->CheckBoxYLog->isChecked());
    F->CheckBoxXLog->setChecked(true);
    F->CheckBoxYLog->setChecked(true);
    EXPECT_TRUE(F->CurrentSettings().scan.xlog);
    EXPECT_TRUE(F->CurrentSettings().scan.ylog);
    // The X box is off in IR mode and counts for nothing there, but keeps its tick.
    F->CheckBox1->setChecked(true);
    EXPECT_FALSE(F->CheckBoxXLog->isEnabled());
    EXPECT_FALSE(F->XLogOn());
    F->CheckBox1->setChecked(false);
    EXPECT_TRUE(F->CheckBoxXLog->isEnabled());
    EXPECT_TRUE(F->XLogOn());
    F->CheckBoxYLog->setChecked(false);

    ASSERT_TRUE(F->close());
    QFile ini(TForm1::SettingsPathOverride());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("[Axes]\r\nXLog=1\r\nYLog=0\r\n") || text.contains("[Axes]\nXLog=1\nYLog=0\n"))
        << text.toStdString();
    Restart();
    EXPECT_TRUE(F->CheckBoxXLog->isChecked());
    EXPECT_FALSE(F->CheckBoxYLog->isChecked());
}

TEST_F(LogAxes, EdgeValueALogAxisCannotTakeIsShownAndItsBoxFocused) {
    struct Case {
        const char* name;
        bool xlog, ylog, ir;
        const char *left, *right, *bottom, *top;
        QLineEdit* TForm1::*focused;  // none: the scan runs
    };
    const std::vector<Case> cases = {
        {"X log, left 0", true, false, false, "0", "100", "0", "1", &TForm1::Edit1},
        {"X log, right negative", true, false, false, "10", "-100", "0", "1", &TForm1::Edit2},
        {"Y log, bottom 0", false, true, false, "0", "100", "0", "1", &TForm1::Edit3},
        {"Y log, top negative", false, true, false, "0", "100", "1", "-1", &TForm1::Edit4},
        {"both, the first box in reading order", true, true, false, "10", "100", "0", "-1", &TForm1::Edit3},
        {"IR mode keeps X linear", true, false, true, "0", "-400", "0", "1", nullptr},
        {"both positive", true, true, false, "10", "1000", "0.1", "10", nullptr},
    };
    OpenCurve();
    SetRegion(20, 30, 280, 170);
    QApplication::setActiveWindow(F);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Boxes.clear();
        F->ClearResults();
        F->Doc().curve().scanned = false;
        F->CheckBoxXLog->setChecked(k.xlog);
        F->CheckBoxYLog->setChecked(k.ylog);
        F->CheckBox1->setChecked(k.ir);
        F->Edit5->setText(QStringLiteral("50"));
        F->TrackBar1->setValue(150);
        SetAxes(k.left, k.right, k.bottom, k.top);
        Scan();
        if (!k.focused) {
            EXPECT_TRUE(Boxes.empty());
            EXPECT_TRUE(F->Doc().curve().scanned);
            EXPECT_GT(F->PointCount(), 0);
            continue;
        }
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].text, QString::fromUtf8(vq::msg::kLogAxisNotPositive) + QStringLiteral("."));
        QLineEdit* edit = F->*k.focused;
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_EQ(edit->selectedText(), edit->text());
        EXPECT_FALSE(F->Doc().curve().scanned);
        EXPECT_EQ(F->PointCount(), 0);
    }
}

TEST_F(LogAxes, ScanAndPointerReadTheLogAxes) {
    OpenCurve();
    SetRegion(20, 30, 280, 170);
    SetAxes("10", "1000", "0.01", "100");
    F->CheckBoxXLog->setChecked(true);
    F->CheckBoxYLog->setChecked(true);
    Scan();
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    ASSERT_EQ(F->PointCount(), 100);
    vq::AxisValues axes{10, 1000, 0.01, 100};
    axes.xlog = axes.ylog = true;
    const vq::ScanRegion r{20, 280, 30, 170};
    for (int k = 0; k < F->PointCount(); ++k) {
        EXPECT_EQ(F->FoundPoint(k).X, vq::ConvertXLinear(F->FoundPoint(k).x, r, axes)) << k;
        EXPECT_EQ(F->FoundPoint(k).Y, vq::ConvertY(F->FoundPoint(k).y, r, axes)) << k;
    }
    EXPECT_EQ(F->FoundPoint(0).X, 10);            // the left edge reads its own value
    EXPECT_NEAR(F->FoundPoint(50).X, 100, 1e-9);  // halfway: the middle decade

    // The pointer reads the same axes: x 150 is halfway, y 100 halfway down.
    auto hover = [](int x, int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), F->MainImage->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(F->MainImage, &move);
    };
    hover(150, 100);
    EXPECT_EQ(F->StatusBar1->panelText(3), QStringLiteral("x 150 y 100 → X 100 Y 1"));
    // A log axis with an edge that is not positive reads nothing.
    F->Edit3->setText(QStringLiteral("0"));
    hover(150, 100);
    EXPECT_EQ(F->StatusBar1->panelText(3), QStringLiteral("x 150 y 100"));
}

}  // namespace
