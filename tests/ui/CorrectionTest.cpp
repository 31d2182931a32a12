// Undo and the corrections through the real window.
#include "WindowFixture.h"
#include "imaging/Draw.h"
#include "imaging/Luma.h"

namespace {

// Adds nothing to WindowTest; it only groups the tests that drive the corrections through the
// fixture's window F.
class Correction : public WindowTest {};

// With a limit of two, three corrections (greyscale, median, binarise) leave only two snapshots,
// so undo reaches back to the greyscale picture but never to the opened one.
TEST_F(Correction, UndoStepsBackTwiceAndKeepsOnlyTheNewestSnapshots) {
    // Two steps deep, as the history depth setting allows.
    F->FHistory.SetStepLimit(2);
    OpenPattern(40, 30);
    const vq::Image opened = F->CorrectionImage;
    EXPECT_FALSE(F->UndoBtn->isEnabled());
    F->BitBtn5Click();  // greyscale
    const vq::Image grey = F->CorrectionImage;
    EXPECT_TRUE(F->UndoBtn->isEnabled());
    EXPECT_EQ(F->UndoSteps(), 1);
    // Three bytes per pixel, so this is pixel 7 of row 3; after greyscale its first two bytes must
    // agree and equal the luma of the opened pixel.
    const uint8_t* p = grey.row(3) + 3 * 7;
    EXPECT_EQ(p[0], p[1]);
    // The opened pixel's bytes go in last first (2, 1, 0), the same order the painting test passes
    // to MakeColour.
    EXPECT_EQ(p[0], vq::PixelLumaReference(opened.row(3)[3 * 7 + 2], opened.row(3)[3 * 7 + 1], opened.row(3)[3 * 7]));
    F->BitBtn3Click();  // median
    F->UpDown4->setPosition(125);
    F->BitBtn4Click();  // binarise
    EXPECT_EQ(F->UndoSteps(), 2);
    // The Ctrl+Z key click goes to the window, so the window is made active first; this key press
    // and the button click below make the two undo steps.
    QApplication::setActiveWindow(F);
    QTest::keyClick(F, Qt::Key_Z, Qt::ControlModifier);
    F->UndoBtnClick();
    EXPECT_TRUE(F->CorrectionImage.samePixels(grey));
    EXPECT_EQ(F->UndoSteps(), 0);
    EXPECT_FALSE(F->UndoBtn->isEnabled());
    // With no snapshots left, Ctrl+Z must change nothing and leave the first status panel empty.
    QTest::keyClick(F, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(F->CorrectionImage.samePixels(grey));
    EXPECT_EQ(F->StatusBar1->panelText(0), QString());
}

// A second OpenPattern must drop the snapshot that greyscale left, so undo is off again.
TEST_F(Correction, OpeningDropsTheSnapshots) {
    OpenPattern(40, 30);
    F->BitBtn5Click();
    OpenPattern(20, 10);
    EXPECT_EQ(F->UndoSteps(), 0);
    EXPECT_FALSE(F->UndoBtn->isEnabled());
}

TEST_F(Correction, RotationTurnsClearsTheRegionAndUndoes) {
    OpenPattern(600, 500);
    const vq::Image opened = F->CorrectionImage;
    // A small region is set so the test can check that rotating clears it back to zero.
    F->Doc().region.left = F->Doc().region.top = 10;
    F->Doc().region.right = F->Doc().region.bottom = 20;
    // Paint mode is entered first so the test can check that a rotation ends the paint tool.
    F->BitBtn6Click();
    ASSERT_EQ(F->Mode(), TForm1::ModePaint);
    F->RadioGroup3->setItemIndex(0);
    F->RadioGroup2->setItemIndex(0);
    // Choice 0 with direction 0 turns the 600 by 500 picture into one 499 wide and 600 high.
    F->BitBtn2Click();
    EXPECT_EQ(F->CorrectionImage.width(), 499);
    EXPECT_EQ(F->CorrectionImage.height(), 600);
    EXPECT_EQ(F->Doc().region.left, 0);
    EXPECT_EQ(F->Doc().region.bottom, 0);
    EXPECT_EQ(F->Mode(), TForm1::ModeRegion);
    // The paint tool ends with the rotation: its layer belongs to the picture before it.
    EXPECT_FALSE(F->Form5->isVisible());
    EXPECT_EQ(F->StatusBar1->panelText(0), QString());
    F->UndoBtnClick();
    EXPECT_TRUE(F->CorrectionImage.samePixels(opened));

    // Each case pairs a choice, a direction and a degree count with the size expected from the
    // opened 600 by 500 picture; undo after each case makes every case start from that picture.
    struct Case { int choice; int dir; int degrees; int w, h; };
    for (Case c : {Case{0, 1, 0, 500, 599}, Case{1, 0, 0, 600, 499}, Case{1, 1, 0, 599, 500},
                   Case{2, 0, 30, 768, 733}, Case{2, 1, 1, 608, 509}}) {
        F->RadioGroup3->setItemIndex(c.choice);
        F->RadioGroup2->setItemIndex(c.dir);
        F->UpDown3->setPosition(c.degrees);
        // Edit6 is enabled only for choice 2, the only choice whose cases use a degree count.
        EXPECT_EQ(F->Edit6->isEnabled(), c.choice == 2);
        F->BitBtn2Click();
        // The streamed values name the failing case in the test output.
        EXPECT_EQ(F->CorrectionImage.width(), c.w) << c.choice << " " << c.dir << " " << c.degrees;
        EXPECT_EQ(F->CorrectionImage.height(), c.h);
        F->UndoBtnClick();
    }
    // Puts both choices back to 0 rather than leaving the last case's settings, as the overview
    // test does after its rotation.
    F->RadioGroup3->setItemIndex(0);
    F->RadioGroup2->setItemIndex(0);
}

TEST_F(Correction, LevellingTurnsByTheDrawnLine) {
    OpenPattern(600, 500);
    F->BitBtn1Click();
    EXPECT_EQ(F->Mode(), TForm1::ModeLevel);
    EXPECT_TRUE(F->Form2->isVisible());
    // The dragged line rises 20 pixels over 400, and its ends become the region's corners.
    Drag(100, 200, 500, 220);
    EXPECT_EQ(F->Doc().region.left, 100);
    EXPECT_EQ(F->Doc().region.bottom, 220);
    F->Form2->Button2Click();  // OK
    EXPECT_FALSE(F->Form2->isVisible());
    // The levelled picture is larger than the opened 600 by 500 one, as with the 30-degree case of
    // the rotation test.
    EXPECT_EQ(F->CorrectionImage.width(), 624);
    EXPECT_EQ(F->CorrectionImage.height(), 528);
    EXPECT_EQ(F->UndoSteps(), 1);
    EXPECT_EQ(F->Mode(), TForm1::ModeRegion);
    EXPECT_EQ(F->Doc().region.left, 0);

    // A line without length: OK only ends the levelling.
    F->BitBtn1Click();
    // A click without a drag gives a line of no length.
    QTest::mouseClick(F->MainImage, Qt::LeftButton, {}, QPoint(50, 50));
    F->Form2->Button2Click();
    EXPECT_EQ(F->UndoSteps(), 1);
    EXPECT_EQ(F->CorrectionImage.width(), 624);
    EXPECT_EQ(F->Mode(), TForm1::ModeRegion);

    // Cancel keeps the line as the region.
    F->BitBtn1Click();
    Drag(30, 40, 200, 90);
    F->Form2->Button1Click();
    EXPECT_EQ(F->Mode(), TForm1::ModeRegion);
    EXPECT_EQ(F->Doc().region.left, 30);
    EXPECT_EQ(F->Doc().region.bottom, 90);
    EXPECT_EQ(F->UndoSteps(), 1);
}

TEST_F(Correction, PaintingCommitsRevertsAndCancels) {
    OpenPattern(300, 200);
    const vq::Image opened = F->CorrectionImage;
    F->Shape2->setBrushColor(0x0000FF);
    F->UpDown5->setPosition(5);
    F->BitBtn6Click();
    EXPECT_EQ(F->Mode(), TForm1::ModePaint);
    EXPECT_TRUE(F->Form5->isVisible());
    // A press alone paints nothing; one move paints one dab.
    QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(F->PaintImage.samePixels(opened));
    // Built by hand so that the move carries the left button as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), F->MainImage->mapToGlobal(QPointF(100, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(F->MainImage, &move);
    QTest::mouseRelease(F->MainImage, Qt::LeftButton, {}, QPoint(100, 100));
    // The stroke lands only on PaintImage; CorrectionImage stays as opened until OK.
    const uint8_t* p = F->PaintImage.row(100) + 3 * 100;
    EXPECT_EQ(vq::MakeColour(p[2], p[1], p[0]), 0x0000FFu);
    EXPECT_EQ(ViewPixel(100, 100), 0x0000FFu);
    EXPECT_TRUE(F->CorrectionImage.samePixels(opened));
    // Revert drops the strokes and keeps painting.
    F->Form5->Button3Click();
    EXPECT_TRUE(F->PaintImage.samePixels(opened));
    EXPECT_EQ(F->Mode(), TForm1::ModePaint);
    QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(100, 100));
    QApplication::sendEvent(F->MainImage, &move);
    QTest::mouseRelease(F->MainImage, Qt::LeftButton, {}, QPoint(100, 100));
    F->Form5->Button1Click();  // OK
    EXPECT_EQ(F->Mode(), TForm1::ModeRegion);
    EXPECT_FALSE(F->Form5->isVisible());
    EXPECT_EQ(F->UndoSteps(), 1);
    p = F->CorrectionImage.row(100) + 3 * 100;
    EXPECT_EQ(vq::MakeColour(p[2], p[1], p[0]), 0x0000FFu);
    F->UndoBtnClick();
    EXPECT_TRUE(F->CorrectionImage.samePixels(opened));
    // OK without strokes still takes a snapshot.
    F->BitBtn6Click();
    F->Form5->Button1Click();
    EXPECT_EQ(F->UndoSteps(), 1);
    EXPECT_TRUE(F->CorrectionImage.samePixels(opened));
    // Cancel leaves the picture.
    F->BitBtn6Click();
    // The press has no release before Cancel, so a stroke is still in progress when the tool ends.
    QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(50, 50));
    QApplication::sendEvent(F->MainImage, &move);
    F->Form5->Button2Click();
    EXPECT_TRUE(F->CorrectionImage.samePixels(opened));
    EXPECT_EQ(F->Mode(), TForm1::ModeRegion);
}

}  // namespace

namespace {

// Groups the checks that the cached overview reduction is refreshed after each change of the
// working image.
class Overview : public WindowTest {
protected:
    // The overview as shown must equal one drawn from a fresh reduction of the working image.
    static void ExpectOverviewFresh(const char* after) {
        // A copy is taken before the redraw, because RenderOverview replaces the picture.
        const vq::Image shown = F->OverviewImage->picture;
        // WorkingImageChanged forces a fresh reduction; if the redraw then differs from the copy,
        // the shown overview was stale.
        F->WorkingImageChanged();
        F->RenderOverview();
        EXPECT_TRUE(F->OverviewImage->picture.samePixels(shown)) << "stale overview after " << after;
    }
};

TEST_F(Overview, CachedReductionFollowsEveryChangeOfTheWorkingImage) {
    OpenPattern(800, 600);
    ExpectOverviewFresh("open");
    F->ScrollBar1->setValue(40);
    ExpectOverviewFresh("scroll");
    F->ZoomOutClick();
    ExpectOverviewFresh("zoom");
    F->BitBtn5Click();
    ExpectOverviewFresh("greyscale");
    F->BitBtn3Click();
    ExpectOverviewFresh("median");
    F->BitBtn4Click();
    ExpectOverviewFresh("binarisation");
    // Choice 2 with 10 degrees gives a rotation for the check.
    F->RadioGroup3->setItemIndex(2);
    F->UpDown3->setPosition(10);
    F->BitBtn2Click();
    ExpectOverviewFresh("rotation");
    F->UndoBtnClick();
    ExpectOverviewFresh("undo");
    // Paint OK with no strokes still takes a snapshot, so it counts as a change of the working
    // image.
    F->BitBtn6Click();
    F->Form5->Button1Click();
    ExpectOverviewFresh("paint commit");
    OpenPattern(640, 400);
    ExpectOverviewFresh("second open");
    F->RadioGroup3->setItemIndex(0);
}

// However a tool ends, the region it interrupted is drawn again with its split line.
// (Levelling's OK turns the picture by the line held in the region's corners, which
// clears the region; the levelling test covers it.)
TEST_F(Correction, EveryWayOfEndingAToolRedrawsTheRegion) {
    // Plain function pointers are enough because the lambdas capture nothing; they reach the
    // window through F.
    struct Case {
        const char* name;
        void (*begin)();
        void (*end)();
    };
    const Case cases[] = {
        {"levelling cancel", [] { F->BitBtn1Click(); }, [] { F->Form2->Button1->click(); }},
        {"colour OK", [] { F->Button1Click(); }, [] { F->Form3->Button1->click(); }},
        {"colour cancel", [] { F->Button1Click(); }, [] { F->Form3->Button2->click(); }},
        {"paint OK", [] { F->BitBtn6Click(); }, [] { F->Form5->Button1->click(); }},
        {"paint cancel", [] { F->BitBtn6Click(); }, [] { F->Form5->Button2->click(); }},
    };
    // A white picture keeps the black region outline and the red split line apart from the
    // background.
    vq::Image white(300, 200);
    white.fill(255, 255, 255);
    Open(WriteBmp(white, QStringLiteral("white.bmp")));
    // With CheckBox1 on, the region is drawn with a split line at TrackBar1's column, which is
    // checked in red at (70, 50).
    F->CheckBox1->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A region dragged from (20, 30) to (120, 80), split at column 70.
        Drag(20, 30, 120, 80);
        F->TrackBar1->setValue(70);
        ASSERT_EQ(ViewPixel(20, 30), vq::kBlack);
        c.begin();
        ASSERT_NE(F->Mode(), TForm1::ModeRegion);
        // The view is redrawn here so that the check below sees the view as it is in the tool's
        // mode.
        F->RenderView();
        ASSERT_NE(ViewPixel(20, 30), vq::kBlack);  // no region is drawn while a tool is on
        // Ending with the button's click goes through its signal, as a user's click would.
        c.end();
        EXPECT_EQ(F->Mode(), TForm1::ModeRegion);
        EXPECT_FALSE(F->Form2->isVisible() || F->Form3->isVisible() || F->Form5->isVisible());
        EXPECT_EQ(F->Doc().region.right, 120);
        EXPECT_EQ(ViewPixel(20, 30), vq::kBlack);
        EXPECT_EQ(ViewPixel(70, 50), vq::kRed);
    }
    // No case may show a message box.
    EXPECT_TRUE(Boxes.empty());
}

}  // namespace
