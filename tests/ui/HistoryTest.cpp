// Undo and redo through the real window: corrections, region drags, scans and deletions,
// the history's limits by steps and by picture bytes, and what clears it.
#include <QTimer>

#include "WindowFixture.h"
#include "common/Numbers.h"
#include "imaging/Draw.h"

namespace {

// Undo and redo driven through the window's own commands.
class UndoHistory : public WindowTest {
protected:
    // Shortcuts reach only the active window, so each key click activates the form first; Ctrl is
    // the default modifier.
    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QApplication::setActiveWindow(F);
        QTest::keyClick(F, key, modifiers);
    }
    // One dab of paint at picture point (x, y), committed: a picture of the same size
    // that differs from the one before.
    static void PaintDot(int x, int y) {
        // Brush colour and size are set before the paint command opens its form.
        F->Shape2->setBrushColor(0x0000FF);
        F->UpDown5->setPosition(2);
        F->BitBtn6Click();
        // A press, one move with the button held and a release at the same point lay a single dab;
        // Form5's Button1Click commits it.
        QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(x, y));
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), F->MainImage->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(F->MainImage, &move);
        QTest::mouseRelease(F->MainImage, Qt::LeftButton, {}, QPoint(x, y));
        F->Form5->Button1Click();
    }
    static void Turn90() {
        // Both radio choices at index 0 select the turn these tests use before BitBtn2Click runs
        // it.
        F->RadioGroup3->setItemIndex(0);
        F->RadioGroup2->setItemIndex(0);
        F->BitBtn2Click();
    }
};

// Redo must follow Undo directly in the View menu and on the toolbar, and answer to Ctrl+Y and
// Ctrl+Shift+Z.
TEST_F(UndoHistory, RedoSitsBesideUndoInItsMenuAndOnTheToolBar) {
    EXPECT_EQ(F->Redo->text(), QStringLiteral("やり直し (&R)"));
    const QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};
    EXPECT_EQ(F->Redo->shortcuts(), keys);
    const QList<QAction*> menu = F->View->actions();
    EXPECT_EQ(menu.indexOf(F->Redo), menu.indexOf(F->Undo) + 1);
    const QList<QAction*> bar = F->ToolBar1->actions();
    EXPECT_EQ(F->RedoBtn->toolTip(), QStringLiteral("やり直し"));
    EXPECT_FALSE(F->RedoBtn->icon().isNull());
    // Finds the toolbar positions of the two buttons through the widgets behind its actions.
    int undoAt = -1, redoAt = -1;
    for (int i = 0; i < bar.size(); ++i) {
        if (F->ToolBar1->widgetForAction(bar[i]) == F->UndoBtn) undoAt = i;
        if (F->ToolBar1->widgetForAction(bar[i]) == F->RedoBtn) redoAt = i;
    }
    EXPECT_EQ(redoAt, undoAt + 1);
}

TEST_F(UndoHistory, KeepsTwentyStepsAndTheOldestGoesFirst) {
    OpenPattern(40, 30);
    Turn90();
    const vq::Image first = F->CorrectionImage;
    // The first turn and twenty more make 21 steps, one more than the 20 kept.
    for (int i = 0; i < 20; ++i) Turn90();
    EXPECT_EQ(F->UndoSteps(), 20);
    // Twenty undos reach the picture after the first turn, since the step back to the opened
    // picture is gone.
    for (int i = 0; i < 20; ++i) F->UndoBtn->click();
    // Back to the picture after the first turn: the step before it was dropped.
    EXPECT_TRUE(F->CorrectionImage.samePixels(first));
    EXPECT_FALSE(F->UndoBtn->isEnabled());
    EXPECT_FALSE(F->Undo->isEnabled());
    EXPECT_EQ(F->RedoSteps(), 20);
    // A further Ctrl+Z with nothing to undo leaves the picture as it is.
    Key(Qt::Key_Z);
    EXPECT_TRUE(F->CorrectionImage.samePixels(first));
}

TEST_F(UndoHistory, DepthComesFromTheSettings) {
    vq::Settings s = F->CurrentSettings();
    EXPECT_EQ(s.view.undoSteps, 20);
    s.view.undoSteps = 3;
    // The depth goes in through ApplySettings; five turns then leave 3 steps, and the settings
    // read back 3.
    F->ApplySettings(s);
    OpenPattern(40, 30);
    for (int i = 0; i < 5; ++i) Turn90();
    EXPECT_EQ(F->UndoSteps(), 3);
    EXPECT_EQ(F->CurrentSettings().view.undoSteps, 3);
}

TEST_F(UndoHistory, PicturesPastTheByteLimitDropTheOldestAndASharedPictureCountsOnce) {
    OpenPattern(40, 30);
    const std::size_t picture = F->CorrectionImage.byteSize();
    // Limits the history's pictures to three times one picture's bytes.
    F->FHistory.SetPictureByteLimit(3 * picture);
    std::vector<vq::Image> before;
    for (int i = 0; i < 5; ++i) {
        before.push_back(F->CorrectionImage);
        // Each dab lands in a new column, so every step's picture differs; five steps against a
        // three-picture limit keep the last three.
        PaintDot(4 + 6 * i, 10);
    }
    EXPECT_EQ(F->UndoSteps(), 3);
    EXPECT_EQ(F->FHistory.PictureBytes(), 3 * picture);
    // Region steps keep the picture they were taken on: the first of them holds a new
    // picture (the oldest step goes), the second shares it.
    Drag(5, 5, 20, 20);
    Drag(6, 6, 21, 21);
    EXPECT_EQ(F->UndoSteps(), 4);
    EXPECT_EQ(F->FHistory.PictureBytes(), 3 * picture);
    // The dropped steps' buffers took the later copies: every picture comes back intact.
    const vq::Image last = F->CorrectionImage;
    // The two drags' undos leave the picture unchanged; the next two bring back the pictures from
    // before the fifth and fourth dabs.
    F->UndoBtnClick();
    F->UndoBtnClick();
    EXPECT_TRUE(F->CorrectionImage.samePixels(last));
    F->UndoBtnClick();
    EXPECT_TRUE(F->CorrectionImage.samePixels(before[4]));
    F->UndoBtnClick();
    EXPECT_TRUE(F->CorrectionImage.samePixels(before[3]));
    EXPECT_FALSE(F->UndoBtn->isEnabled());
    // Four redos walk back up to the last picture.
    for (int i = 0; i < 4; ++i) F->RedoBtnClick();
    EXPECT_TRUE(F->CorrectionImage.samePixels(last));
}

TEST_F(UndoHistory, CorrectionUndoneAndRedoneByKeysAndButtons) {
    OpenPattern(60, 40);
    const vq::Image opened = F->CorrectionImage;
    EXPECT_FALSE(F->RedoBtn->isEnabled());
    EXPECT_FALSE(F->Redo->isEnabled());
    F->BitBtn5Click();  // greyscale
    const vq::Image grey = F->CorrectionImage;
    // Ctrl+Z undoes the greyscale and enables both redo controls.
    Key(Qt::Key_Z);
    EXPECT_TRUE(F->CorrectionImage.samePixels(opened));
    EXPECT_TRUE(F->RedoBtn->isEnabled());
    EXPECT_TRUE(F->Redo->isEnabled());
    Key(Qt::Key_Y);
    EXPECT_TRUE(F->CorrectionImage.samePixels(grey));
    EXPECT_FALSE(F->RedoBtn->isEnabled());
    Key(Qt::Key_Z);
    // Ctrl+Shift+Z redoes just as Ctrl+Y does.
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(F->CorrectionImage.samePixels(grey));
    F->UndoBtn->click();
    F->RedoBtn->click();
    EXPECT_TRUE(F->CorrectionImage.samePixels(grey));
    // Redo with nothing to redo changes nothing.
    Key(Qt::Key_Y);
    EXPECT_TRUE(F->CorrectionImage.samePixels(grey));
    // After all the undoing and redoing, one step remains: the greyscale.
    EXPECT_EQ(F->UndoSteps(), 1);
    EXPECT_TRUE(Boxes.empty());
}

// A turn resets the region; its undo must bring back the picture size, the region corners, the
// track bar range and value, the edit texts and the drawn split line.
TEST_F(UndoHistory, ATurnUndoneAndRedoneBringsItsSizeRegionAndSplitBack) {
    OpenPattern(300, 200);
    F->CheckBox1->setChecked(true);
    Drag(20, 30, 120, 80);
    F->TrackBar1->setValue(70);
    Turn90();
    ASSERT_EQ(F->CorrectionImage.width(), 199);
    // The turn leaves the region's right corner at 0.
    ASSERT_EQ(F->Doc().region.right, 0);
    const vq::Image turned = F->CorrectionImage;
    F->UndoBtnClick();
    EXPECT_EQ(F->CorrectionImage.width(), 300);
    EXPECT_EQ(F->Doc().region.left, 20);
    EXPECT_EQ(F->Doc().region.bottom, 80);
    EXPECT_EQ(F->TrackBar1->minimum(), 20);
    EXPECT_EQ(F->TrackBar1->maximum(), 120);
    EXPECT_EQ(F->TrackBar1->value(), 70);
    EXPECT_EQ(F->RegionRightEdit->text(), QStringLiteral("120"));
    EXPECT_EQ(F->SplitEdit->text(), QStringLiteral("70"));
    EXPECT_EQ(ViewPixel(70, 50), vq::kRed);  // the split line with the region
    F->RedoBtnClick();
    EXPECT_TRUE(F->CorrectionImage.samePixels(turned));
    // Redo clears the region again, so its edit goes blank.
    EXPECT_EQ(F->Doc().region.right, 0);
    EXPECT_EQ(F->RegionRightEdit->text(), QString());
    // Unchecks the box so the split line is off again.
    F->CheckBox1->setChecked(false);
}

// Each drag that changes the region is an undo step of its own.
TEST_F(UndoHistory, RegionDragsAreStepsOfTheirOwn) {
    OpenPattern(300, 200);
    // Keeps the track bar range from before any drag; undoing every drag must restore it.
    const int lo = F->TrackBar1->minimum(), hi = F->TrackBar1->maximum();
    Drag(20, 30, 120, 80);
    Drag(150, 40, 60, 90);
    EXPECT_EQ(F->UndoSteps(), 2);
    Key(Qt::Key_Z);
    EXPECT_EQ(F->Doc().region.left, 20);
    EXPECT_EQ(F->Doc().region.top, 30);
    EXPECT_EQ(F->Doc().region.right, 120);
    EXPECT_EQ(F->Doc().region.bottom, 80);
    EXPECT_EQ(F->TrackBar1->minimum(), 20);
    EXPECT_EQ(F->TrackBar1->maximum(), 120);
    EXPECT_EQ(F->RegionLeftEdit->text(), QStringLiteral("20"));
    EXPECT_EQ(ViewPixel(20, 30), vq::kBlack);
    // Undoing the first drag leaves no region: corners at 0, empty edits and no outline.
    Key(Qt::Key_Z);
    EXPECT_EQ(F->Doc().region.left, 0);
    EXPECT_EQ(F->Doc().region.right, 0);
    EXPECT_EQ(F->TrackBar1->minimum(), lo);
    EXPECT_EQ(F->TrackBar1->maximum(), hi);
    EXPECT_EQ(F->RegionLeftEdit->text(), QString());
    EXPECT_NE(ViewPixel(20, 30), vq::kBlack);
    Key(Qt::Key_Y);
    Key(Qt::Key_Y);
    // Stored as dragged, from the lower right.
    EXPECT_EQ(F->Doc().region.left, 150);
    EXPECT_EQ(F->Doc().region.right, 60);
    // The edit shows 60, the smaller x, while region.left keeps the dragged 150.
    EXPECT_EQ(F->RegionLeftEdit->text(), QStringLiteral("60"));
    // The same region dragged again is no new step.
    Drag(150, 40, 60, 90);
    EXPECT_EQ(F->UndoSteps(), 2);
}

TEST_F(UndoHistory, ScanPointsComeBackWithTheirTable) {
    OpenLineAndScan(100);
    const double y0 = F->FoundPoint(0).Y;
    const QString row1 = F->StringGrid1->cells(2, 1);
    // The region drag made by OpenLineAndScan and the scan are the two steps.
    EXPECT_EQ(F->UndoSteps(), 2);  // the region drag and the scan
    Key(Qt::Key_Z);
    EXPECT_EQ(F->PointCount(), 0);
    EXPECT_FALSE(F->Doc().curve().scanned);
    EXPECT_EQ(F->StringGrid1->cells(2, 1), QString());
    EXPECT_EQ(F->Doc().region.right, 320);  // the region stays: it was there before the scan
    Key(Qt::Key_Y);
    ASSERT_EQ(F->PointCount(), 50);
    EXPECT_TRUE(F->Doc().curve().scanned);
    // Redo brings back the same points, down to the first point's Y.
    EXPECT_EQ(F->FoundPoint(0).Y, y0);
    EXPECT_EQ(F->StringGrid1->cells(2, 1), row1);
    // Table rows count from 1, so row 50 holds the fiftieth point.
    EXPECT_EQ(F->StringGrid1->cells(0, 50), QStringLiteral("50"));
}

TEST_F(UndoHistory, ADeletionIsUndoneAndRedone) {
    OpenLineAndScan(100);
    const double x3 = F->FoundPoint(3).X, x4 = F->FoundPoint(4).X;
    // Point 3 is selected and deleted from the focused grid; point 4 moves into its place and the
    // status bar shows a note.
    F->SelectPoint(3, false);
    QApplication::setActiveWindow(F);
    F->StringGrid1->setFocus();
    QTest::keyClick(F->StringGrid1, Qt::Key_Delete);
    ASSERT_EQ(F->PointCount(), 49);
    EXPECT_EQ(F->FoundPoint(3).X, x4);
    EXPECT_FALSE(F->StatusBar1->panelText(0).isEmpty());
    Key(Qt::Key_Z);
    ASSERT_EQ(F->PointCount(), 50);
    EXPECT_EQ(F->FoundPoint(3).X, x3);
    // The deletion's note would now say something untrue.
    EXPECT_TRUE(F->StatusBar1->panelText(0).isEmpty());
    // Grid row 4 holds point 3, since row 0 is the header, with its x formatted by FormatFixed8_4.
    EXPECT_EQ(F->StringGrid1->cells(1, 4), QString::fromStdString(vq::FormatFixed8_4(x3)));
    Key(Qt::Key_Y);
    EXPECT_EQ(F->PointCount(), 49);
    EXPECT_EQ(F->FoundPoint(3).X, x4);
}

TEST_F(UndoHistory, ANewChangeDropsWhatCouldBeRedone) {
    OpenPattern(100, 80);
    F->BitBtn5Click();
    Drag(10, 10, 50, 50);
    // Two undos take back the drag and the greyscale, leaving two redo steps.
    Key(Qt::Key_Z);
    Key(Qt::Key_Z);
    EXPECT_EQ(F->RedoSteps(), 2);
    // A new drag drops both redo steps; only this drag can be undone.
    Drag(20, 20, 60, 60);
    EXPECT_EQ(F->RedoSteps(), 0);
    EXPECT_FALSE(F->RedoBtn->isEnabled());
    EXPECT_EQ(F->UndoSteps(), 1);
}

TEST_F(UndoHistory, OpeningAPictureClearsBothWays) {
    OpenPattern(100, 80);
    // Greyscale and then BitBtn3 make two steps; one undo leaves one step each way.
    F->BitBtn5Click();
    F->BitBtn3Click();
    F->UndoBtnClick();
    ASSERT_EQ(F->UndoSteps(), 1);
    ASSERT_EQ(F->RedoSteps(), 1);
    // Opening another picture empties both lists and frees the picture bytes they held.
    OpenPattern(50, 40);
    EXPECT_EQ(F->UndoSteps(), 0);
    EXPECT_EQ(F->RedoSteps(), 0);
    EXPECT_EQ(F->FHistory.PictureBytes(), 0u);
    EXPECT_FALSE(F->UndoBtn->isEnabled());
    EXPECT_FALSE(F->RedoBtn->isEnabled());
    // With the history empty, the keys leave the new 50-pixel-wide picture alone.
    Key(Qt::Key_Z);
    Key(Qt::Key_Y);
    EXPECT_EQ(F->CorrectionImage.width(), 50);
}

TEST_F(UndoHistory, NeitherWayRunsDuringALongOperation) {
    OpenPattern(300, 200);
    F->BitBtn5Click();
    F->UndoBtnClick();
    F->BitBtn3Click();  // median: the redo step goes, an undo step comes
    F->UndoBtnClick();
    ASSERT_EQ(F->RedoSteps(), 1);
    const vq::Image before = F->CorrectionImage;
    bool tried = false;
    // The zero-delay timer fires only when events are processed, which happens inside
    // BitBtn5Click's long run; there the four undo and redo controls must be disabled and the pop
    // calls must do nothing.
    QTimer::singleShot(0, F, [&] {
        tried = true;
        EXPECT_FALSE(F->Undo->isEnabled());
        EXPECT_FALSE(F->Redo->isEnabled());
        EXPECT_FALSE(F->UndoBtn->isEnabled());
        EXPECT_FALSE(F->RedoBtn->isEnabled());
        F->PopUndo();
        F->PopRedo();
    });
    F->BitBtn5Click();
    // tried shows the timer ran before the click returned.
    EXPECT_TRUE(tried);
    // The greyscale is the one undo step, and the redo step is gone as after any new change.
    EXPECT_EQ(F->UndoSteps(), 1);
    EXPECT_EQ(F->RedoSteps(), 0);
    // Undoing it returns to the picture from before, so the pops made during the run changed
    // nothing.
    F->UndoBtnClick();
    EXPECT_TRUE(F->CorrectionImage.samePixels(before));
}

}  // namespace
