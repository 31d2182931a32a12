// Calibration, scan, table, CSV export and graph colour through the real window.
#include <QFile>
#include <QLineSeries>
#include <QProgressBar>
#include <cmath>

#include "WindowFixture.h"
#include "common/Messages.h"
#include "digitise/Overlay.h"
#include "imaging/Draw.h"
#include "platform/PlotView.h"

namespace {

class Digitise : public WindowTest {
protected:
    // A white picture with a dark curve y = f(x), three pixels thick.
    static double Curve(double x) { return 150 + 60 * std::sin(x / 45.0); }
    static QString OpenCurve() {
        vq::Image img(600, 300);
        img.fill(255, 255, 255);
        for (int x = 0; x < 600; ++x) {
            int y = static_cast<int>(Curve(x));
            for (int d = -1; d <= 1; ++d) vq::SetPixel(img, x, y + d, 0x202020);
        }
        QString path = WriteBmp(img, QStringLiteral("curve.bmp"));
        Open(path);
        return path;
    }
};

TEST_F(Digitise, ScanAndExportFollowTheDrawnCurve) {
    OpenCurve();
    SetRegion(50, 50, 550, 250);  // x 50..550 reads 0..100, y 250..50 reads 0..1
    F->Edit1->setText(QStringLiteral("0"));
    F->Edit2->setText(QStringLiteral("100"));
    F->Edit3->setText(QStringLiteral("0"));
    F->Edit4->setText(QStringLiteral("1"));
    F->Shape1->setBrushColor(0x000000);
    F->UpDown1->setPosition(100);
    F->UpDown2->setPosition(100);
    F->RadioGroup1->setItemIndex(1);
    F->CheckBox1->setChecked(false);
    QApplication::setActiveWindow(F);
    QTest::keyClick(F, Qt::Key_F5);
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    EXPECT_TRUE(F->Doc().curve().scanned);
    EXPECT_TRUE(F->Export->isEnabled());
    EXPECT_EQ(F->PointCount(), 100);
    EXPECT_EQ(F->StringGrid1->rowCount(), 101);
    EXPECT_EQ(F->StringGrid1->cells(0, 1), QStringLiteral("1"));
    EXPECT_EQ(F->StringGrid1->cells(1, 1), QStringLiteral("0.0000"));
    EXPECT_EQ(F->StatusBar1->panelText(0), QStringLiteral("100 点を検出しました"));

    QString chosen = Dir->filePath(QStringLiteral("result.dat"));
    SaveAnswers.push_back(chosen);
    F->ExportClick();
    EXPECT_EQ(LastSaveFilter, QStringLiteral("CSVファイル(*.csv)"));
    QByteArray csv = ReadFile(Dir->filePath(QStringLiteral("result.csv")));
    ASSERT_TRUE(csv.startsWith("X,Y,\r\n"));
    QList<QByteArray> lines = csv.split('\n');
    ASSERT_EQ(lines.size(), 102);  // header, 100 points, and the empty tail after the last CRLF
    for (int k = 1; k <= 100; ++k) {
        QList<QByteArray> cols = lines[k].trimmed().split(',');
        ASSERT_EQ(cols.size(), 2);
        double X = cols[0].toDouble(), Y = cols[1].toDouble();
        double x = 50 + X * 5;               // back to the picture column
        double yPicture = 250 - Y * 200;     // back to the picture row
        // The middle of the 3-pixel run is half a row below the curve's centre row.
        EXPECT_NEAR(yPicture, std::floor(Curve(std::floor(x))) + 0.5, 1.0) << "point " << k;
    }
    // The points' markers are on the view: a hollow square three pixels out.
    int X = static_cast<int>(F->FoundPoint(0).x - F->FViewLeft),
        Y = static_cast<int>(F->FoundPoint(0).y - F->FViewTop);
    EXPECT_EQ(ViewPixel(X + 3, Y), vq::MarkerColour(0x000000));
}

TEST_F(Digitise, AxisTextThatIsNotANumberStopsAtThatField) {
    OpenCurve();
    SetRegion(50, 50, 550, 250);
    F->Edit1->setText(QStringLiteral("2.5"));
    F->Edit2->setText(QStringLiteral("1,5"));
    QApplication::setActiveWindow(F);
    F->Guarded([] { F->ToolButton7Click(); });
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, QStringLiteral("'1,5' は浮動小数点数ではありません."));
    // The box that holds it gets the focus, its text selected for retyping.
    EXPECT_EQ(QApplication::focusWidget(), F->Edit2);
    EXPECT_EQ(F->Edit2->selectedText(), QStringLiteral("1,5"));
    EXPECT_FALSE(F->Doc().curve().scannedWith);
    EXPECT_FALSE(F->Export->isEnabled());
    F->Edit2->setText(QStringLiteral("100"));
}

TEST_F(Digitise, DivisionsThatAreNotAWholeNumberEndTheScanWithEmptyResults) {
    OpenCurve();
    SetRegion(50, 50, 550, 250);
    F->UpDown1->setPosition(100);
    F->Guarded([] { F->ToolButton7Click(); });
    ASSERT_GT(F->PointCount(), 0);
    Boxes.clear();
    F->LabeledEdit2->setText(QStringLiteral("abc"));
    F->Guarded([] { F->ToolButton7Click(); });
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, QStringLiteral("'abc' は整数ではありません."));
    EXPECT_EQ(F->LabeledEdit2->selectedText(), QStringLiteral("abc"));
    EXPECT_EQ(F->PointCount(), 0);
    EXPECT_EQ(F->StringGrid1->rowCount(), 1);
    EXPECT_TRUE(F->Doc().curve().scanned);  // kept from the scan before
    EXPECT_TRUE(F->Export->isEnabled());
    F->UpDown2->setPosition(100);
    // The scan commands are back on after the failure.
    EXPECT_TRUE(F->ToolButton7->isEnabled());
}

TEST_F(Digitise, IrMiddleValueMustBeAWholeNumber) {
    OpenCurve();
    SetRegion(50, 50, 550, 250);
    F->CheckBox1->setChecked(true);
    EXPECT_TRUE(F->Edit5->isEnabled());
    F->Edit5->setText(QStringLiteral("2000.0"));
    bool scannedBefore = F->Doc().curve().scanned;
    F->Guarded([] { F->ToolButton7Click(); });
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, QStringLiteral("'2000.0' は整数ではありません."));
    EXPECT_EQ(F->PointCount(), 0);
    // A failed scan leaves neither its status text nor its progress behind.
    EXPECT_EQ(F->StatusBar1->panelText(0), QString());
    EXPECT_EQ(F->FProgressBar->value(), 0);
    EXPECT_EQ(F->Doc().curve().scanned, scannedBefore);
    // With a whole number the two pieces meet at the split column.
    Boxes.clear();
    F->Edit1->setText(QStringLiteral("4000"));
    F->Edit5->setText(QStringLiteral("2000"));
    F->Edit2->setText(QStringLiteral("400"));
    F->TrackBar1->setRange(50, 550);
    F->TrackBar1->setValue(300);
    F->UpDown1->setPosition(500);
    F->Guarded([] { F->ToolButton7Click(); });
    ASSERT_TRUE(Boxes.empty());
    ASSERT_EQ(F->PointCount(), 500);
    EXPECT_EQ(F->FoundPoint(0).X, 4000);
    EXPECT_EQ(F->FoundPoint(250).X, 2000);  // x = 300 exactly, the right-hand piece
    EXPECT_NEAR(F->FoundPoint(499).X, 400 + 1600.0 / 250, 1e-9);
    // A middle value spoilt part way stops the scan there; the points found so far stay
    // in the table, and the markers and the plot show the same points.
    auto spoil = QObject::connect(F->FProgressBar, &QProgressBar::valueChanged, F, [](int v) {
        if (v >= 100) F->Edit5->setText(QStringLiteral("2000.5"));
    });
    F->Guarded([] { F->ToolButton7Click(); });
    QObject::disconnect(spoil);
    ASSERT_EQ(Boxes.size(), 1u);
    ASSERT_GT(F->PointCount(), 0);
    EXPECT_LT(F->PointCount(), 500);
    EXPECT_TRUE(F->Doc().curve().scanned);
    EXPECT_EQ(F->Chart1->line()->count(), F->PointCount());
    F->CheckBox1->setChecked(false);
    F->Edit1->setText(QStringLiteral("0"));
    F->Edit2->setText(QStringLiteral("100"));
}

// Without a region the scan command says how to make one and scans nothing; a scan
// that finds nothing says so, and saving its empty result asks first.
TEST_F(Digitise, ANoRegionOrEmptyScanIsSaidAndAnEmptySaveAsked) {
    OpenCurve();
    F->Guarded([] { F->ToolButton7Click(); });
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, QString::fromUtf8(vq::msg::kNoRegion));
    EXPECT_FALSE(F->Doc().curve().scanned);
    EXPECT_FALSE(F->Export->isEnabled());
    // A click without a drag makes no region either.
    Drag(100, 100, 100, 100);
    Boxes.clear();
    F->Guarded([] { F->ToolButton7Click(); });
    EXPECT_EQ(Boxes.size(), 1u);

    // A colour that nothing in the region has.
    SetRegion(50, 50, 550, 250);
    F->Shape1->setBrushColor(0x00FF00);
    F->UpDown2->setPosition(10);
    Boxes.clear();
    F->Guarded([] { F->ToolButton7Click(); });
    ASSERT_TRUE(Boxes.empty());
    EXPECT_TRUE(F->Doc().curve().scanned);
    EXPECT_EQ(F->PointCount(), 0);
    EXPECT_EQ(F->StatusBar1->panelText(0), QStringLiteral("点が見つかりませんでした"));
    // Saving asks; "キャンセル" writes nothing, "保存" goes on to the dialog.
    const QString csv = Dir->filePath(QStringLiteral("empty.csv"));
    SaveAnswers.push_back(csv);
    Answers = {1};
    F->ExportClick();
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], QString::fromUtf8(vq::msg::kSaveEmptyResult));
    EXPECT_FALSE(QFile::exists(csv));
    Answers = {0};
    F->ExportClick();
    EXPECT_EQ(ReadFile(csv), QByteArray("X,Y,\r\n"));
    // Nothing found is nothing to lose: closing does not ask about results.
    Questions.clear();
    EXPECT_TRUE(F->close());
    EXPECT_TRUE(Questions.empty());
}

TEST_F(Digitise, ExportOpenFailureShowsTheMessageBox) {
    OpenCurve();
    SetRegion(50, 50, 550, 250);
    F->Guarded([] { F->ToolButton7Click(); });
    SaveAnswers.push_back(Dir->filePath(QStringLiteral("no/such/folder/out")));
    F->ExportClick();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].title, QStringLiteral("エラー"));
    EXPECT_EQ(Boxes[0].text, QStringLiteral("ファイルのオープンに失敗しました。\n") +
                                 Dir->filePath(QStringLiteral("no/such/folder/out.csv")) +
                                 QStringLiteral(": フォルダーがありません"));
    EXPECT_EQ(Boxes[0].icon, vq::ui::BoxIcon::Error);
}

TEST_F(Digitise, OpeningAnotherPictureEmptiesTheResults) {
    OpenCurve();
    SetRegion(50, 50, 550, 250);
    F->Guarded([] { F->ToolButton7Click(); });
    ASSERT_GT(F->PointCount(), 0);
    int pos = F->TrackBar1->value(), lo = F->TrackBar1->minimum();
    Answers = {1};  // 保存しない
    OpenPattern(300, 200);
    EXPECT_EQ(F->PointCount(), 0);
    EXPECT_EQ(F->StringGrid1->rowCount(), 1);
    EXPECT_FALSE(F->Export->isEnabled());
    EXPECT_FALSE(F->Doc().curve().scanned);
    EXPECT_EQ(F->Doc().region.left, 0);
    EXPECT_EQ(F->TrackBar1->value(), pos);
    EXPECT_EQ(F->TrackBar1->minimum(), lo);
}

TEST_F(Digitise, GraphColourIsPickedFromTheViewAsShown) {
    OpenPattern(300, 200);
    F->SetGraphColor(1, 2, 3);
    F->Button1Click();
    EXPECT_EQ(F->Mode(), TForm1::ModePickColor);
    EXPECT_TRUE(F->Form3->isVisible());
    EXPECT_EQ(F->Form3->FPickedRed, 1);
    QTest::mousePress(F->MainImage, Qt::RightButton, {}, QPoint(10, 20));
    EXPECT_EQ(vq::MakeColour(F->Form3->FPickedRed, F->Form3->FPickedGreen, F->Form3->FPickedBlue),
              ViewPixel(10, 20));
    // Beside the picture the view shows its backdrop, and that is what is picked there.
    QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(500, 20));
    EXPECT_EQ(vq::MakeColour(F->Form3->FPickedRed, F->Form3->FPickedGreen, F->Form3->FPickedBlue),
              ViewPixel(500, 20));
    EXPECT_NE(ViewPixel(500, 20), 0xFFFFFFu);
    F->Form3->Button2Click();  // cancel
    EXPECT_EQ(F->Mode(), TForm1::ModeRegion);
    EXPECT_EQ(F->Shape1->brushColor(), vq::MakeColour(1, 2, 3));
    F->Button1Click();
    EXPECT_EQ(F->Form3->FPickedRed, 1);
    QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(10, 20));
    F->Form3->Button1Click();  // OK
    EXPECT_FALSE(F->Form3->isVisible());
    EXPECT_EQ(F->Shape1->brushColor(), vq::MakeColour(F->Form3->FPickedRed, F->Form3->FPickedGreen, F->Form3->FPickedBlue));
    EXPECT_EQ(vq::ColourRed(F->Doc().curve().settings.colour), F->Form3->FPickedRed);
    F->SetGraphColor(0, 0, 0);
}

}  // namespace
