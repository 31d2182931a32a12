// The main window before and after a picture opens, the view geometry and the region drag.
#include <QScrollBar>

#include "WindowFixture.h"
#include "digitise/Overlay.h"
#include "imaging/Draw.h"
#include "common/Messages.h"
#include "document/PictureFile.h"
#include "tests/AllocatedBytes.h"

namespace {

class BeforePicture : public WindowTest {};

TEST_F(BeforePicture, PictureCommandsAndTheirShortcutsAreInert) {
    for (QWidget* w : std::initializer_list<QWidget*>{F->ToolButton2, F->ToolButton3, F->ToolButton7, F->Button1,
                                                      F->BitBtn1, F->BitBtn2, F->BitBtn3, F->BitBtn4, F->BitBtn5,
                                                      F->BitBtn6, F->RadioGroup3, F->Edit7, F->UndoBtn})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(F->View->menuAction()->isEnabled());
    EXPECT_FALSE(F->Analysis->menuAction()->isEnabled());
    EXPECT_FALSE(F->Export->isEnabled());
    // Settings stay editable.
    for (QWidget* w : std::initializer_list<QWidget*>{F->LabeledEdit1, F->CheckBox1, F->Edit1, F->Edit4, F->ToolButton1})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // The IR controls follow the unchecked box; the free angle follows "90°".
    EXPECT_FALSE(F->Edit5->isEnabled());
    EXPECT_FALSE(F->TrackBar1->isEnabled());
    EXPECT_FALSE(F->Edit6->isEnabled());
    EXPECT_FALSE(F->UpDown3->isEnabled());

    // Shortcuts reach only the active window, so the form is activated before the key clicks.
    QApplication::setActiveWindow(F);
    // F8, F7, F5 and Ctrl+Z pressed here must leave the zoom at its starting 10, show no box and
    // leave the first status panel empty.
    for (int key : {Qt::Key_F8, Qt::Key_F7, Qt::Key_F5}) QTest::keyClick(F, static_cast<Qt::Key>(key));
    QTest::keyClick(F, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(F->FZoom, 10);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(F->StatusBar1->panelText(0), QString());
    // Ctrl+O always works: it asks for a file.
    LastOpenFilter.clear();
    // The fixture records the filter the open dialog was given, so an equal filter shows Ctrl+O
    // reached the dialog; the caption still carries no file name afterwards.
    QTest::keyClick(F, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(
        LastOpenFilter,
        QStringLiteral(
            "画像ファイル (*.jpg *.jpeg *.bmp *.png *.tif *.tiff *.pdf);;すべてのファイル (*)"));
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Velquor"));
}

// Pins the values the window starts with: the grid's size and header cells, the zoom, the progress
// bar's geometry, the radio choices, the tab and dialog captions, and the Undo and scan shortcuts.
TEST_F(BeforePicture, DesignedValues) {
    EXPECT_EQ(F->StringGrid1->rowCount(), 2000);
    EXPECT_EQ(F->StringGrid1->cells(1, 0), QStringLiteral("X"));
    EXPECT_EQ(F->StringGrid1->cells(2, 0), QStringLiteral("Y"));
    // Column 0 of the header row has no caption; only the X and Y columns are named.
    EXPECT_EQ(F->StringGrid1->cells(0, 0), QString());
    EXPECT_EQ(F->FZoom, 10);
    EXPECT_EQ(F->FProgressBar->geometry(), QRect(203, 2, 396, 16));
    EXPECT_EQ(F->RadioGroup1->itemIndex(), 1);
    EXPECT_EQ(F->RadioGroup3->itemIndex(), 0);
    EXPECT_EQ(F->RadioGroup2->itemIndex(), 0);
    EXPECT_EQ(F->PageControl1->tabText(0), QStringLiteral("スキャン設定"));
    EXPECT_EQ(F->PageControl1->tabText(1), QStringLiteral("画像補正"));
    EXPECT_EQ(F->PageControl1->tabText(2), QStringLiteral("数値データ"));
    EXPECT_EQ(F->ToolButton7->toolTip(), QStringLiteral("スキャン開始"));
    EXPECT_EQ(F->Undo->text(), QStringLiteral("元に戻す (&U)"));
    EXPECT_EQ(F->Undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(F->StartScan->shortcut(), QKeySequence(Qt::Key_F5));
    // The secondary forms exist from the start but stay hidden until their command shows them.
    EXPECT_FALSE(F->Form2->isVisible());
    EXPECT_FALSE(F->Form3->isVisible());
    EXPECT_FALSE(F->Form5->isVisible());
    EXPECT_EQ(F->Form2->windowTitle(), QStringLiteral("水平補正処理"));
    EXPECT_EQ(F->Form3->windowTitle(), QStringLiteral("グラフ色の選択"));
    EXPECT_EQ(F->Form5->windowTitle(), QStringLiteral("塗りつぶし"));
    EXPECT_EQ(F->AboutBox->windowTitle(), QStringLiteral("バージョン情報"));
}

// The up-down takes a value from its edit only when the text is a number it accepts, while the
// edit keeps whatever was typed.
TEST_F(BeforePicture, UpDownHoldsTheLastValidPosition) {
    F->LabeledEdit1->setText(QStringLiteral("120"));
    EXPECT_EQ(F->UpDown1->position(), 120);
    // A text that is no number leaves the position at 120 and is not overwritten in the edit.
    F->LabeledEdit1->setText(QStringLiteral("abc"));
    EXPECT_EQ(F->UpDown1->position(), 120);
    EXPECT_EQ(F->LabeledEdit1->text(), QStringLiteral("abc"));
    // 9999 is refused as well, so the position still holds the last accepted 120.
    F->LabeledEdit1->setText(QStringLiteral("9999"));
    EXPECT_EQ(F->UpDown1->position(), 120);
    // Going the other way, a position below the control's range is raised to 10 and written back
    // into the edit as "10".
    F->UpDown1->setPosition(7);
    EXPECT_EQ(F->UpDown1->position(), 10);
    EXPECT_EQ(F->LabeledEdit1->text(), QStringLiteral("10"));
    F->UpDown1->setPosition(500);
}

// A failed first open shows one error box and leaves the window as it was before any picture.
TEST_F(BeforePicture, FailedFirstOpenKeepsCommandsOff) {
    Open(Dir->filePath(QStringLiteral("missing.bmp")));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].title, QStringLiteral("Velquor"));
    EXPECT_EQ(Boxes[0].icon, vq::ui::BoxIcon::Error);
    // The box text is the cannot-open message formatted with the full path, followed by a period.
    EXPECT_EQ(Boxes[0].text.toStdString(),
              vq::msg::Format(vq::msg::kCannotOpenFile, Dir->filePath(QStringLiteral("missing.bmp")).toStdString()) + ".");
    EXPECT_FALSE(F->ToolButton2->isEnabled());
    // The working picture stays empty, so the commands that need a picture still have nothing to
    // act on.
    EXPECT_TRUE(F->CorrectionImage.empty());
}

// HelpPath returns a settable reference, so the test points it at a file that does not exist and
// then puts the saved path back.
TEST_F(BeforePicture, HelpOpensItsPageOrNamesTheMissingPath) {
    QString saved = TForm1::HelpPath();
    TForm1::HelpPath() = Dir->filePath(QStringLiteral("nowhere.html"));
    // Guarded runs the handler; the missing page shows up as one box whose text contains the path
    // that was tried.
    F->Guarded([] { F->H2Click(); });
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_TRUE(Boxes[0].text.contains(Dir->filePath(QStringLiteral("nowhere.html"))));
    TForm1::HelpPath() = saved;
}

// Zoom, scrolling and what the view draws once a picture is open.
class View : public WindowTest {};

TEST_F(View, OpenSetsCaptionZoomAndScrollRanges) {
    QString path = OpenPattern(2000, 1500);
    // Streaming the first box's text makes a failed open explain itself in the test output.
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Velquor [") + path + QStringLiteral("]"));
    EXPECT_EQ(F->FZoom, 10);
    EXPECT_TRUE(F->ToolButton2->isEnabled());
    EXPECT_TRUE(F->View->menuAction()->isEnabled());
    EXPECT_FALSE(F->Edit6->isEnabled());
    EXPECT_FALSE(F->UndoBtn->isEnabled());
    // A 2000 x 1500 picture is larger than the view at zoom 10, so both bars are enabled.
    EXPECT_TRUE(F->ScrollBar1->isEnabled());
    EXPECT_TRUE(F->ScrollBar2->isEnabled());
    EXPECT_EQ(F->ScrollBar1->maximum(), 1265);
    EXPECT_EQ(F->ScrollBar2->maximum(), 875);
    // At zoom 10 the view shows the picture one to one.
    EXPECT_EQ(ViewPixel(5, 7), vq::MakeColour((5 + 14) % 256, 7, 5));

    // The horizontal bar drives FViewLeft directly.
    F->ScrollBar1->setValue(1265);
    EXPECT_EQ(F->FViewLeft, 1265);
    // Zooming out lowers the horizontal maximum from 1265 to 1191; the bar clamps its value to the
    // new maximum and the view origin follows the bar.
    F->ZoomOutClick();
    EXPECT_EQ(F->FZoom, 11);
    EXPECT_EQ(F->ScrollBar1->maximum(), 1191);
    EXPECT_EQ(F->ScrollBar1->value(), 1191);
    EXPECT_EQ(F->FViewLeft, 1191);
}

// Zooming in lowers FZoom and zooming out raises it, each stopping at its end value.
TEST_F(View, ZoomStepsStopAtTheirLimits) {
    OpenPattern(300, 200);
    // Twelve zoom-ins from 10 would pass 1, but FZoom stops there.
    for (int i = 0; i < 12; ++i) F->ZoomInClick();
    EXPECT_EQ(F->FZoom, 1);
    // Tenths down to 50 %, then 25 % and 12.5 %, and back the same way.
    std::vector<int> steps;
    // From 1, the first eighteen zoom-outs give 2 to 19 at indexes 0 to 17; indexes 18, 19 and 20
    // jump to 20, 40 and 80, and the last four clicks stay at 80.
    for (int i = 0; i < 25; ++i) {
        F->ZoomOutClick();
        steps.push_back(F->FZoom);
    }
    EXPECT_EQ(steps[18], 20);
    EXPECT_EQ(steps[19], 40);
    EXPECT_EQ(steps[20], 80);
    EXPECT_EQ(F->FZoom, 80);
    // The third status panel shows the zoom as a percentage, 12.5% for FZoom 80.
    EXPECT_EQ(F->StatusBar1->panelText(2), QStringLiteral("12.5%"));
    QApplication::setActiveWindow(F);
    // F8 zooms in along the same steps: 80 goes to 40, then 20, then back into the tenths at 19.
    QTest::keyClick(F, Qt::Key_F8);
    EXPECT_EQ(F->FZoom, 40);
    QTest::keyClick(F, Qt::Key_F8);
    QTest::keyClick(F, Qt::Key_F8);
    EXPECT_EQ(F->FZoom, 19);
}

// Fit to window takes the least whole number of tenths at which the whole picture shows:
// 2400 x 1500 in the 738 x 628 view needs 2400 / 738 = 3.25 picture pixels a view pixel,
// so 3.3 (30 %), not the 25 % step.
TEST_F(View, FitToWindowShowsTheWholePictureWithTheReductionRule) {
    vq::Image big(2400, 1500);
    big.fill(255, 255, 255);
    // Blacks out every pixel of the last row, three bytes each, so the test can see whether the
    // reduction keeps it.
    for (int x = 0; x < 2400; ++x) big.row(1499)[3 * x] = big.row(1499)[3 * x + 1] = big.row(1499)[3 * x + 2] = 0;
    Open(WriteBmp(big, QStringLiteral("big.bmp")));
    QApplication::setActiveWindow(F);
    // F6 runs the fit to window.
    QTest::keyClick(F, Qt::Key_F6);
    EXPECT_EQ(F->FZoom, 33);
    // The whole picture shows at FZoom 33, so neither bar has anything to scroll.
    EXPECT_FALSE(F->ScrollBar1->isEnabled());
    EXPECT_FALSE(F->ScrollBar2->isEnabled());
    EXPECT_EQ(F->StatusBar1->panelText(2), QStringLiteral("30%"));
    // The black last row survives the AND reduction into view row 454 (1497..1500 of the
    // 2072 rows the 628 view rows cover).
    EXPECT_EQ(ViewPixel(10, 454), 0u);
    EXPECT_EQ(ViewPixel(10, 453), 0xFFFFFFu);
    // A picture that fits at 100 % goes to the largest step that still shows it all.
    OpenPattern(300, 200);
    // In the 738 x 628 view, FZoom 5 shows 300 x 200 as 600 x 400, while FZoom 4 would need 750
    // columns, so 5 is the step that fits.
    F->ToolButtonFit->click();
    EXPECT_EQ(F->FZoom, 5);
}

// A 700 x 500 picture fits the view at zoom 10, so the bars are disabled at 0 and the area past
// its right and bottom edges is filled with the backdrop colour.
TEST_F(View, SmallPictureDisablesBarsAndShowsTheBackdropBeyond) {
    OpenPattern(700, 500);
    EXPECT_FALSE(F->ScrollBar1->isEnabled());
    EXPECT_FALSE(F->ScrollBar2->isEnabled());
    EXPECT_EQ(F->ScrollBar1->value(), 0);
    // Column 699 is the picture's last column and 700 the first backdrop column; row 500 is the
    // first row below the picture.
    EXPECT_EQ(ViewPixel(699, 0), vq::MakeColour((699 + 0) % 256, 0, 699 % 251));
    EXPECT_EQ(ViewPixel(700, 0), 0xA0A0A0u);
    EXPECT_EQ(ViewPixel(0, 500), 0xA0A0A0u);
}

TEST_F(View, PointsAndRegionAreDrawnWhereTheMappingSays) {
    OpenPattern(2000, 1500);
    // Setting FZoom directly skips the zoom command, so the scroll ranges are refreshed by hand
    // before the bars are moved.
    F->FZoom = 5;
    F->UpdateScrollRanges();
    F->ScrollBar1->setValue(90);
    F->ScrollBar2->setValue(40);
    // One point at picture (100, 50) with origin (90, 40) at zoom 5 maps to view ((100 - 90) /
    // 0.5, (50 - 40) / 0.5) = (20, 20).
    F->Doc().curve().points.assign(1, vq::CurvePoint{0, 0, 100.0, 50.0});
    // Markers are drawn only for a scanned curve, hence the flag.
    F->Doc().curve().scanned = true;
    F->RenderView();
    // The point's marker is a hollow square round view (20, 20), its sides three pixels out.
    const std::uint32_t marker = vq::MarkerColour(F->Doc().curve().settings.colour);
    // Each side of the square runs seven pixels, d from -3 to 3, along rows 17 and 23 and columns
    // 17 and 23.
    for (int d = -3; d <= 3; ++d) {
        EXPECT_EQ(ViewPixel(20 + d, 17), marker);
        EXPECT_EQ(ViewPixel(20 + d, 23), marker);
        EXPECT_EQ(ViewPixel(17, 20 + d), marker);
        EXPECT_EQ(ViewPixel(23, 20 + d), marker);
    }
    // Column 24 is outside the square, so the marker reaches exactly three pixels from its centre.
    EXPECT_NE(ViewPixel(24, 20), marker);
    // A point at x = 90.5 with origin 91 at zoom 10 truncates toward zero: X = 0, not -1,
    // so the square's right side is view column 3.
    F->FZoom = 10;
    F->UpdateScrollRanges();
    F->ScrollBar1->setValue(91);
    F->ScrollBar2->setValue(40);
    F->Doc().curve().points[0].x = 90.5;
    F->RenderView();
    // Row 10 is 50 - 40 at zoom 10; column 3 is the square's right side and column 4 lies beyond
    // it.
    EXPECT_EQ(ViewPixel(3, 10), marker);
    EXPECT_NE(ViewPixel(4, 10), marker);
    // Clears the point and the scanned flag again after the checks.
    F->Doc().curve().scanned = false;
    F->Doc().curve().points.clear();
}

TEST_F(View, OverviewFrameFollowsTheView) {
    OpenPattern(2000, 1270);
    F->ScrollBar1->setValue(1000);
    F->ScrollBar2->setValue(500);
    const vq::Image& o = F->OverviewImage->picture;
    // The overview of a 2000 x 1270 picture is 199 pixels wide; the frame coordinates below are in
    // overview pixels.
    ASSERT_EQ(o.width(), 199);
    // left 99, top 50, right 172, bottom 112 (worked example); the frame is red there.
    auto px = [&](int x, int y) {
        const uint8_t* p = o.row(y) + 3 * x;
        return vq::MakeColour(p[2], p[1], p[0]);
    };
    // Column 99 lies on the frame's left side and row 50 on its top.
    EXPECT_EQ(px(99, 80), vq::kRed);
    EXPECT_EQ(px(130, 50), vq::kRed);
    EXPECT_NE(px(130, 80), vq::kRed);  // inside the frame
    // The last row and column of the overview stay white.
    EXPECT_EQ(px(198, 10), 0xFFFFFFu);
    EXPECT_EQ(px(10, 126), 0xFFFFFFu);
}

// A failed open must leave the open picture, the caption and the region exactly as they were.
TEST_F(View, FailedOpenKeepsEverything) {
    const QString opened = OpenPattern(640, 480);
    vq::Image before = F->CorrectionImage;
    QString bad = Dir->filePath(QStringLiteral("bad.jpg"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text carries a .jpg name, so it goes to the JPEG decoder and fails there.
        f.write("BM this is no JPEG at all, just text pretending to be a picture.");
    }
    // A region corner is set so the test can see it survive the failed open.
    F->Doc().region.left = 5;
    Open(bad);
    ASSERT_EQ(Boxes.size(), 1u);
    // The box carries the decoder's error text and ends with a period.
    EXPECT_TRUE(Boxes[0].text.startsWith(QStringLiteral("JPEG エラー #"))) << Boxes[0].text.toStdString();
    EXPECT_TRUE(Boxes[0].text.endsWith(QStringLiteral(".")));
    // The caption still names the picture on screen.
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Velquor [") + opened + QStringLiteral("]"));
    EXPECT_TRUE(F->CorrectionImage.samePixels(before));
    EXPECT_EQ(F->Doc().region.left, 5);
    Boxes.clear();
    // graph.jpe is never written, yet the box names its extension, so the extension is refused
    // before the file is read.
    Open(Dir->filePath(QStringLiteral("graph.jpe")));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, QStringLiteral("拡張子 .jpe の画像形式は処理できません."));
    // Cancelling the dialog changes nothing.
    QString title = F->windowTitle();
    // The fixture's dialog is cancelled here, so the caption stays the same.
    F->OpenClick();
    EXPECT_EQ(F->windowTitle(), title);
}

// A large picture that fails part way through decoding (a PNG cut short: 72 MB once
// decoded) leaves nothing of it allocated.
TEST_F(View, AFailedOpenOfALargePictureHoldsNoMemory) {
    const QString path = Dir->filePath(QStringLiteral("large-cut.png"));
    {
        // 6000 x 4000 at three bytes a pixel is 72,000,000 bytes once decoded.
        vq::Image large(6000, 4000);
        large.fill(255, 255, 255);
        vq::WritePng(large, path.toStdString());
    }
    QFile cut(path);
    // Cutting the file to half its size makes decoding fail part way.
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    // A small picture is opened first, so the failed open has a working picture it must keep.
    OpenPattern(64, 48);
    const std::size_t before = AllocatedBytes();
    Open(path);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(F->CorrectionImage.width(), 64);
    // 16u << 20 is 16 MiB, far below the 72 MB picture, so the decoder's partial buffer must have
    // been freed.
    EXPECT_LT(AllocatedBytes(), before + (16u << 20));
}

// An opened picture is held once: the working picture, with no second full-size copy of
// the file's pixels beside it.
TEST_F(View, AnOpenedPictureIsHeldOnce) {
    const QString path = Dir->filePath(QStringLiteral("large.png"));
    {
        vq::Image large(4000, 3000);
        large.fill(255, 255, 255);
        vq::WritePng(large, path.toStdString());
    }
    OpenPattern(64, 48);
    const std::size_t before = AllocatedBytes();
    Open(path);
    ASSERT_TRUE(Boxes.empty());
    EXPECT_EQ(F->CorrectionImage.width(), 4000);
    // 4000 x 3000 x 3 is 36,000,000 bytes; a margin of one and a half pictures leaves no room for
    // a second full copy.
    const std::size_t picture = 4000u * 3000u * 3u;
    EXPECT_LT(AllocatedBytes(), before + picture + picture / 2);
}

// The dotted outline needs a region and region mode; the split line also needs CheckBox1 checked.
TEST_F(View, RegionAndSplitLineAreDrawnOnlyWithARegionInRegionMode) {
    vq::Image white(300, 200);
    white.fill(255, 255, 255);
    Open(WriteBmp(white, QStringLiteral("white.bmp")));
    // Counts the black pixels in row y from column x0 up to, but not including, x1.
    auto blackInRow = [](int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += ViewPixel(x, y) == vq::kBlack;
        return n;
    };
    F->Doc().region.left = 20;
    F->Doc().region.top = 30;
    F->Doc().region.right = 120;
    F->Doc().region.bottom = 80;
    // Checking the box and setting the track bar inside 20..120 puts the split line at column 70.
    F->CheckBox1->setChecked(true);
    F->TrackBar1->setRange(20, 120);
    F->TrackBar1->setValue(70);
    F->RenderView();
    // A dotted outline: every other pixel of the top edge, corners at 20 and 119; the
    // split line starts on the top edge and covers one dot.
    EXPECT_EQ(blackInRow(30, 0, 300), 49);
    EXPECT_EQ(ViewPixel(70, 30), vq::kRed);
    EXPECT_EQ(ViewPixel(20, 30), vq::kBlack);
    EXPECT_EQ(ViewPixel(70, 50), vq::kRed);   // split line
    EXPECT_EQ(ViewPixel(70, 80), 0xFFFFFFu);  // ends before the bottom edge
    // A corner at column 0 means no region: nothing is drawn, and no split line either.
    F->Doc().region.left = 0;
    F->RenderView();
    EXPECT_EQ(blackInRow(30, 0, 300), 0);
    EXPECT_EQ(ViewPixel(70, 50), 0xFFFFFFu);
    // Outside the region mode neither is drawn.
    F->Doc().region.left = 20;
    // Button1Click leaves region mode for colour picking, and no outline is drawn there.
    F->Button1Click();
    ASSERT_EQ(F->Mode(), TForm1::ModePickColor);
    F->RenderView();
    EXPECT_EQ(blackInRow(30, 0, 300), 0);
    // After Form3's Button2Click and with the box unchecked, the full 50-dot outline returns
    // without the split line.
    F->Form3->Button2Click();
    F->CheckBox1->setChecked(false);
    F->RenderView();
    EXPECT_EQ(blackInRow(30, 0, 300), 50);
    EXPECT_EQ(ViewPixel(70, 50), 0xFFFFFFu);
}

// Mouse drags on the picture and the mapping from view to picture.
class Pointer : public WindowTest {};

TEST_F(Pointer, DragStoresCornersAsDraggedAndSetsTheTrackBarRange) {
    OpenPattern(2000, 1500);
    // The region keeps the press point as left and top and the release point as right and bottom,
    // and the track bar spans the smaller to the larger x.
    Drag(100, 100, 300, 200);
    EXPECT_EQ(F->Doc().region.left, 100);
    EXPECT_EQ(F->Doc().region.top, 100);
    EXPECT_EQ(F->Doc().region.right, 300);
    EXPECT_EQ(F->Doc().region.bottom, 200);
    EXPECT_EQ(F->TrackBar1->minimum(), 100);
    EXPECT_EQ(F->TrackBar1->maximum(), 300);
    // Dragging backwards stores the corners reversed, while the track bar range stays 100..300.
    Drag(300, 200, 100, 100);
    EXPECT_EQ(F->Doc().region.left, 300);
    EXPECT_EQ(F->Doc().region.top, 200);
    EXPECT_EQ(F->Doc().region.right, 100);
    EXPECT_EQ(F->Doc().region.bottom, 100);
    EXPECT_EQ(F->TrackBar1->minimum(), 100);
    EXPECT_EQ(F->TrackBar1->maximum(), 300);
    // A right-button drag acts alike.
    QTest::mousePress(F->MainImage, Qt::RightButton, {}, QPoint(150, 160));
    QTest::mouseRelease(F->MainImage, Qt::RightButton, {}, QPoint(250, 260));
    EXPECT_EQ(F->Doc().region.left, 150);
    EXPECT_EQ(F->Doc().region.bottom, 260);
}

// A drag replaces the track bar's range, and the bar clamps its value into the new range.
TEST_F(Pointer, TrackBarRangeIsReplacedAndClampsItsPosition) {
    OpenPattern(2000, 1500);
    F->TrackBar1->setRange(0, 1000);
    F->TrackBar1->setValue(50);
    Drag(300, 100, 700, 200);
    EXPECT_EQ(F->TrackBar1->minimum(), 300);
    EXPECT_EQ(F->TrackBar1->maximum(), 700);
    // 50 is below the new minimum 300, so the value rises to 300.
    EXPECT_EQ(F->TrackBar1->value(), 300);
    Drag(100, 100, 200, 200);
    EXPECT_EQ(F->TrackBar1->minimum(), 100);
    EXPECT_EQ(F->TrackBar1->maximum(), 200);
    // 300 is above the new maximum 200, so the value drops to 200.
    EXPECT_EQ(F->TrackBar1->value(), 200);
}

TEST_F(Pointer, MappingTruncatesTowardZero) {
    OpenPattern(2000, 1500);
    F->FZoom = 5;
    F->UpdateScrollRanges();
    F->ScrollBar1->setValue(10);
    F->ScrollBar2->setValue(20);
    int x, y;
    // At zoom 5 with origin (10, 20), view (101, 51) gives 10 + 101 * 0.5 = 60.5 and 20 + 51 * 0.5
    // = 45.5, truncated to 60 and 45.
    F->ViewToImage(101, 51, x, y);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 45);
    F->FZoom = 10;
    F->ScrollBar1->setValue(0);
    F->ScrollBar2->setValue(0);
    F->UpdateScrollRanges();
    // A drag ending 30 pixels left of the view.
    QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(100, 100));
    // The release point lies outside the view, and the stored corner keeps -30 as it is.
    QTest::mouseRelease(F->MainImage, Qt::LeftButton, {}, QPoint(-30, 150));
    EXPECT_EQ(F->Doc().region.right, -30);
}

// A held drag near the left or right edge scrolls the view by five pixels a move.
TEST_F(Pointer, AutoScrollNearTheEdges) {
    OpenPattern(2000, 1500);
    // Sends a move with the left button held, so the window treats it as part of the drag.
    auto moveTo = [](int X, int Y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(X, Y), F->MainImage->mapToGlobal(QPointF(X, Y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(F->MainImage, &move);
    };
    F->ScrollBar1->setValue(100);
    QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(300, 300));
    // Column 20 is outside the edge band, while 19 is inside it and scrolls left by 5.
    moveTo(20, 300);
    EXPECT_EQ(F->ScrollBar1->value(), 100);
    moveTo(19, 300);
    EXPECT_EQ(F->ScrollBar1->value(), 95);
    // On the right, 718 leaves the bar alone and 719 scrolls right by 5.
    moveTo(718, 300);
    EXPECT_EQ(F->ScrollBar1->value(), 95);
    moveTo(719, 300);
    EXPECT_EQ(F->ScrollBar1->value(), 100);
    // From 3, a step of 5 would go below 0; the value stops at 0 and FViewLeft follows.
    F->ScrollBar1->setValue(3);
    moveTo(10, 300);
    EXPECT_EQ(F->ScrollBar1->value(), 0);
    EXPECT_EQ(F->FViewLeft, 0);
    // Releases the button so the drag ends.
    QTest::mouseRelease(F->MainImage, Qt::LeftButton, {}, QPoint(300, 300));
}

}  // namespace
