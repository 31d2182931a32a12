// The extraction method through the real window: 抽出方法 chooses between the first-run
// rule and curve tracing, and the choice is kept in the settings file.
#include <QFile>
#include <QRegularExpression>
#include <cmath>

#include "WindowFixture.h"
#include "imaging/Draw.h"

namespace {

class Tracing : public WindowTest {
protected:
    // A white picture with a dark curve two pixels thick and a speck above it at x = 200.
    static int Curve(int x) { return 150 + static_cast<int>(std::lround(60 * std::sin(x / 45.0))); }
    static constexpr int kSpeckX = 200;
    static void OpenCurveWithSpeck() {
        vq::Image img(400, 300);
        img.fill(255, 255, 255);
        for (int x = 0; x < 400; ++x)
            for (int d = 0; d < 2; ++d) vq::SetPixel(img, x, Curve(x) + d, 0x202020);
        for (int y = 60; y < 63; ++y)
            for (int x = kSpeckX - 1; x <= kSpeckX + 1; ++x) vq::SetPixel(img, x, y, 0x202020);
        Open(WriteBmp(img, QStringLiteral("speck.bmp")));
        // Region x 0..400 reads 0..400, y 300..0 reads 0..300: a point's values are its
        // place in the picture.
        F->Doc().region.left = 0;
        F->Doc().region.top = 0;
        F->Doc().region.right = 400;
        F->Doc().region.bottom = 300;
        F->Edit1->setText(QStringLiteral("0"));
        F->Edit2->setText(QStringLiteral("400"));
        F->Edit3->setText(QStringLiteral("0"));
        F->Edit4->setText(QStringLiteral("300"));
        F->Shape1->setBrushColor(0x000000);
        F->UpDown1->setPosition(400);
        F->UpDown2->setPosition(100);
        F->RadioGroup1->setItemIndex(1);
    }
    // Clicks the item's circle: a radio button takes clicks on its circle and caption only.
    static void Choose(int item) {
        QAbstractButton* b = F->RadioGroup4->button(item);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }
    static void StartScan() {
        QApplication::setActiveWindow(F);
        QTest::keyClick(F, Qt::Key_F5);
        ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
        ASSERT_EQ(F->PointCount(), 400);
    }
};

TEST_F(Tracing, CurveTracingReadsTheCurveUnderASpeck) {
    OpenCurveWithSpeck();
    // The scan's own rule first: the speck is the first run in its columns.
    EXPECT_EQ(F->RadioGroup4->itemIndex(), 0);
    StartScan();
    EXPECT_EQ(F->FoundPoint(kSpeckX).x, kSpeckX);
    EXPECT_EQ(F->FoundPoint(kSpeckX).y, 61.5);

    Choose(1);
    EXPECT_EQ(F->RadioGroup4->itemIndex(), 1);
    StartScan();
    EXPECT_EQ(F->StatusBar1->panelText(0), QStringLiteral("400 点を検出しました"));
    for (int k = 0; k < 400; ++k) {
        // Every point at its column's centre, on the middle of the curve.
        EXPECT_EQ(F->FoundPoint(k).x, k + 0.5) << k;
        EXPECT_EQ(F->FoundPoint(k).y, Curve(k) + 1.0) << k;
        EXPECT_EQ(F->FoundPoint(k).X, k + 0.5) << k;
        EXPECT_EQ(F->FoundPoint(k).Y, 300 - (Curve(k) + 1.0)) << k;
    }
    ASSERT_EQ(Curve(kSpeckX), 92);
    EXPECT_EQ(F->StringGrid1->cells(2, kSpeckX + 1), QStringLiteral("207.0000"));
}

TEST_F(Tracing, TheMethodIsKeptInTheExtractionSection) {
    Choose(1);
    ASSERT_TRUE(F->close());
    QFile file(TForm1::SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString ini = QString::fromLatin1(file.readAll());
    EXPECT_TRUE(ini.contains(QRegularExpression(QStringLiteral("\\[Extraction\\]\\r?\\nMethod=1"))))
        << ini.toStdString();
    // The next start chooses it again.
    Restart();
    EXPECT_EQ(F->RadioGroup4->itemIndex(), 1);
    Choose(0);
    ASSERT_TRUE(F->close());
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(file.readAll()).contains(
        QRegularExpression(QStringLiteral("\\[Extraction\\]\\r?\\nMethod=0"))));
}

}  // namespace
