// Commands tried while a scan or a correction pumps events must not disturb it.
#include <QTimer>

#include "WindowFixture.h"

namespace {

class LongOperation : public WindowTest {};

TEST_F(LongOperation, CommandsDuringAScanAreRefusedAndTheResultIsWhole) {
    OpenPattern(400, 300);
    F->Doc().region.left = 10;
    F->Doc().region.top = 10;
    F->Doc().region.right = 390;
    F->Doc().region.bottom = 290;
    F->UpDown2->setPosition(300);
    F->UpDown1->setPosition(380);
    const vq::Image before = F->CorrectionImage;
    bool tried = false;
    QTimer::singleShot(0, F, [&] {
        tried = true;
        EXPECT_TRUE(F->Busy());
        EXPECT_FALSE(F->ToolButton7->isEnabled());
        EXPECT_FALSE(F->BitBtn3->isEnabled());
        EXPECT_FALSE(F->ToolButton1->isEnabled());
        EXPECT_FALSE(F->UndoBtn->isEnabled());
        // Even called directly (a shortcut racing the disable), nothing starts.
        OpenAnswers.push_back(QStringLiteral("/nonexistent.bmp"));
        F->OpenClick();
        F->ToolButton7Click();
        F->BitBtn3Click();
        F->BitBtn5Click();
        F->BitBtn2Click();
        F->UndoBtnClick();
        // The functions that change the picture, the snapshots or the results refuse
        // too, whoever calls them.
        F->LoadPicture(QStringLiteral("/nonexistent.bmp"));
        F->PopUndo();
        F->RotateImage(0.5, "x");
        F->ScanGraph();
        F->CommitPaint();
        QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(F->MainImage, Qt::LeftButton, {}, QPoint(50, 50));
        F->ZoomOutClick();  // viewing stays possible
    });
    F->Guarded([] { F->ToolButton7Click(); });
    EXPECT_TRUE(tried);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(F->CorrectionImage.samePixels(before));
    EXPECT_EQ(F->Doc().region.right, 390);
    EXPECT_EQ(F->PointCount(), 380);
    // The scan's own undo step; the refused commands recorded none and undid nothing.
    EXPECT_EQ(F->UndoSteps(), 1);
    EXPECT_EQ(F->RedoSteps(), 0);
    EXPECT_TRUE(F->ToolButton7->isEnabled());
    EXPECT_TRUE(F->BitBtn3->isEnabled());
    EXPECT_EQ(F->FZoom, 11);
}

TEST_F(LongOperation, ACloseRequestDuringACorrectionSavesAtOnceAndClosesAfterIt) {
    OpenPattern(300, 400);
    const QString ini = TForm1::SettingsPathOverride();
    QFile::remove(ini);
    bool sawFile = false;
    QTimer::singleShot(0, F, [&] {
        F->close();
        sawFile = QFile::exists(ini);
        EXPECT_TRUE(F->isVisible());
    });
    F->BitBtn3Click();
    EXPECT_TRUE(sawFile);
    EXPECT_EQ(F->UndoSteps(), 1);
    // The close takes effect once the operation has returned to the event loop.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(F->isVisible());
    F->show();
    QApplication::processEvents();
}

}  // namespace
