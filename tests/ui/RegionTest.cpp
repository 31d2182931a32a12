// The region by numbers, clearing it, the split box, and scanning a part of the region
// again, through the real window.
#include <QFile>

#include "WindowFixture.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "imaging/Draw.h"

namespace {

// The colour of the part's dashed outline in the view; tests check that the outline has this
// colour and that the pixel changes once the part is gone.
constexpr uint32_t kPartBlue = 0xFF0000;

// Each helper drives the real window F through Qt events or reads back F's edit boxes and the
// region held in its document.
class Region : public WindowTest {
protected:
    // The window is activated and the box focused before any key. Select-all plus Backspace
    // empties the box, so the typed text replaces the old text and an empty case really leaves it
    // empty. Return then makes the window act on the text.
    static void Type(QLineEdit* e, const QString& text) {
        QApplication::setActiveWindow(F);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Read in the order left, top, right, bottom, which the tests compare with the
    // smaller-then-larger form of the region.
    static QStringList Boxes4() {
        return {F->RegionLeftEdit->text(), F->RegionTopEdit->text(), F->RegionRightEdit->text(),
                F->RegionBottomEdit->text()};
    }
    // The region as stored, which keeps the drag's order. The first test stores {130, 90, 40, 50}
    // while the boxes show 40, 50, 130, 90.
    static std::array<int, 4> Corners() {
        return {F->Doc().region.left, F->Doc().region.top, F->Doc().region.right,
                F->Doc().region.bottom};
    }
    // On a plain white picture, any black pixel in the view comes from the region's outline.
    static void OpenWhite(int w, int h) {
        vq::Image img(w, h);
        img.fill(255, 255, 255);
        Open(WriteBmp(img, QStringLiteral("white.bmp")));
    }
    // A drag with Shift held from the press on.
    static void ShiftDrag(int x0, int y0, int x1, int y1) {
        QTest::mousePress(F->MainImage, Qt::LeftButton, Qt::ShiftModifier, QPoint(x0, y0));
        const QPointF to(x1, y1);
        // The move is built by hand so that it carries the held left button and Shift, the same as
        // a drag in which Shift stays down.
        QMouseEvent move(QEvent::MouseMove, to, F->MainImage->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(F->MainImage, &move);
        QTest::mouseRelease(F->MainImage, Qt::LeftButton, Qt::ShiftModifier, QPoint(x1, y1));
    }
};

// The region boxes are disabled until a picture is open, then start empty. They update during the
// move and again on release.
TEST_F(Region, BoxesFollowTheDragAsItGoesAndAfter) {
    EXPECT_FALSE(F->RegionLeftEdit->isEnabled());
    EXPECT_FALSE(F->ClearRegionBtn->isEnabled());
    OpenWhite(300, 200);
    EXPECT_TRUE(F->RegionLeftEdit->isEnabled());
    EXPECT_EQ(Boxes4(), QStringList({"", "", "", ""}));
    QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(130, 90));
    const QPointF to(30, 40);
    QMouseEvent move(QEvent::MouseMove, to, F->MainImage->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(F->MainImage, &move);
    // Dragged from the lower right: the boxes show left, top, right, bottom all the same.
    EXPECT_EQ(Boxes4(), QStringList({"30", "40", "130", "90"}));
    // The release point differs from the last move, so the boxes show where the drag ended, not
    // where the mouse last moved.
    QTest::mouseRelease(F->MainImage, Qt::LeftButton, {}, QPoint(40, 50));
    EXPECT_EQ(Boxes4(), QStringList({"40", "50", "130", "90"}));
    // The press point stays as left and top and the release point as right and bottom, unsorted.
    EXPECT_EQ(Corners(), (std::array<int, 4>{130, 90, 40, 50}));
}

TEST_F(Region, TypedNumbersSetOneSideEach) {
    struct Case {
        const char* name;
        // A pointer to a member of TForm1, so each case can name the box it types into; it is
        // resolved against F before typing.
        QLineEdit* TForm1::*box;
        const char* text;
        std::array<int, 4> region;  // as stored after: left, top, right, bottom
        // Whether the typed text should add exactly one undo step.
        bool step;
        const char* error;
    };
    // Every case starts from (20, 30)-(120, 80). For example, 9999 is held to the picture's width
    // 300, and -5 to 0. A bottom of 10 above the top 30 stores top 10 and bottom 30. The same
    // number, an empty box or a non-number leaves the region and the undo steps as they were.
    const Case cases[] = {
        {"left", &TForm1::RegionLeftEdit, "60", {60, 30, 120, 80}, true, nullptr},
        {"right past", &TForm1::RegionRightEdit, "9999", {20, 30, 300, 80}, true, nullptr},
        {"top above the picture", &TForm1::RegionTopEdit, "-5", {20, 0, 120, 80}, true, nullptr},
        {"bottom above the top", &TForm1::RegionBottomEdit, "10", {20, 10, 120, 30}, true, nullptr},
        {"the same number", &TForm1::RegionLeftEdit, "20", {20, 30, 120, 80}, false, nullptr},
        {"emptied", &TForm1::RegionTopEdit, "", {20, 30, 120, 80}, false, nullptr},
        {"not a number", &TForm1::RegionRightEdit, "1e2", {20, 30, 120, 80}, false,
         "'1e2' は整数ではありません."},
    };
    OpenWhite(300, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case drags the region afresh so that no case depends on the one before it.
        Drag(20, 30, 120, 80);
        // Boxes collects the message boxes shown; clearing it leaves only this case's messages to
        // count.
        Boxes.clear();
        // The count is taken after the drag, so the drag's own step is not compared.
        const int steps = F->UndoSteps();
        QLineEdit* box = F->*c.box;
        Type(box, QString::fromUtf8(c.text));
        EXPECT_EQ(Corners(), c.region);
        EXPECT_EQ(F->UndoSteps(), steps + (c.step ? 1 : 0));
        if (c.error) {
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].text, QString::fromUtf8(c.error));
            // After the error message, focus comes back to the box that held the bad text.
            EXPECT_EQ(QApplication::focusWidget(), box);
            continue;
        }
        EXPECT_TRUE(Boxes.empty());
        // The boxes and the split's range show the region normalised, so {20, 10, 120, 30} reads
        // 20, 10, 120, 30.
        const vq::ScanRegion r =
            vq::NormaliseRegion(c.region[0], c.region[1], c.region[2], c.region[3]);
        EXPECT_EQ(Boxes4(), QStringList({QString::number(r.xmin), QString::number(r.ymin),
                                         QString::number(r.xmax), QString::number(r.ymax)}));
        EXPECT_EQ(F->TrackBar1->minimum(), r.xmin);
        EXPECT_EQ(F->TrackBar1->maximum(), r.xmax);
        // Drawn unless a corner lies on row or column 0.
        EXPECT_EQ(ViewPixel(r.xmin, r.ymin) == vq::kBlack, r.xmin != 0 && r.ymin != 0);
    }
}

TEST_F(Region, ATypedRegionIsDrawnScannedAndUndone) {
    vq::Image img(300, 200);
    img.fill(255, 255, 255);
    // A black line along row 120 gives the scan one dark pixel in every column.
    for (int x = 0; x < 300; ++x) vq::SetPixel(img, x, 120, 0x000000);
    Open(WriteBmp(img, QStringLiteral("line.bmp")));
    // Without a region the first number narrows the whole picture.
    Type(F->RegionLeftEdit, QStringLiteral("50"));
    // With no region yet, the other three sides come from the whole 300 x 200 picture.
    EXPECT_EQ(Corners(), (std::array<int, 4>{50, 0, 300, 200}));
    Type(F->RegionTopEdit, QStringLiteral("40"));
    Type(F->RegionRightEdit, QStringLiteral("250"));
    Type(F->RegionBottomEdit, QStringLiteral("160"));
    EXPECT_EQ(Corners(), (std::array<int, 4>{50, 40, 250, 160}));
    EXPECT_EQ(ViewPixel(50, 40), vq::kBlack);
    F->UpDown1->setPosition(20);
    F->Shape1->setBrushColor(0x000000);
    // The scan runs through Guarded, and any message it shows ends up in Boxes.
    F->Guarded([] { F->ToolButton7Click(); });
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    // Twenty points over columns 50..250 fall every 10 columns, so the last is at 50 + 19 * 10 =
    // 240.
    ASSERT_EQ(F->PointCount(), 20);
    EXPECT_EQ(F->FoundPoint(0).x, 50);
    EXPECT_EQ(F->FoundPoint(19).x, 240);
    // Each number was a step, then the scan.
    EXPECT_EQ(F->UndoSteps(), 5);
    // The first undo takes the scan back and the second the typed bottom. The bottom then returns
    // to 200, the value the first typed number gave it.
    F->UndoBtnClick();
    F->UndoBtnClick();
    EXPECT_EQ(Corners(), (std::array<int, 4>{50, 40, 250, 200}));
    EXPECT_EQ(F->RegionBottomEdit->text(), QStringLiteral("200"));
}

TEST_F(Region, ClearingIsAStepAndLeavesNoRegion) {
    OpenWhite(300, 200);
    Drag(20, 30, 120, 80);
    ASSERT_EQ(ViewPixel(20, 30), vq::kBlack);
    F->ClearRegionBtn->click();
    // A cleared region is all zeros, and its boxes are empty again.
    EXPECT_EQ(Corners(), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Boxes4(), QStringList({"", "", "", ""}));
    EXPECT_NE(ViewPixel(20, 30), vq::kBlack);
    // The drag is one step and the clear is the second.
    EXPECT_EQ(F->UndoSteps(), 2);
    // The split track bar keeps the range of the region it had.
    EXPECT_EQ(F->TrackBar1->maximum(), 120);
    // With no region, a scan only reports the no-region message.
    F->Guarded([] { F->ToolButton7Click(); });
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, QString::fromUtf8(vq::msg::kNoRegion));
    F->UndoBtnClick();
    EXPECT_EQ(Corners(), (std::array<int, 4>{20, 30, 120, 80}));
    EXPECT_EQ(ViewPixel(20, 30), vq::kBlack);
    // The menu command does the same; with no region there is nothing to record.
    F->ClearRegion->trigger();
    EXPECT_EQ(F->Doc().region.right, 0);
    const int steps = F->UndoSteps();
    F->ClearRegion->trigger();
    EXPECT_EQ(F->UndoSteps(), steps);
}

TEST_F(Region, SplitBoxAndTrackBarMoveEachOther) {
    OpenWhite(300, 200);
    // The split box is enabled only while CheckBox1 is checked.
    EXPECT_FALSE(F->SplitEdit->isEnabled());
    F->CheckBox1->setChecked(true);
    EXPECT_TRUE(F->SplitEdit->isEnabled());
    Drag(20, 30, 120, 80);
    F->TrackBar1->setValue(70);
    EXPECT_EQ(F->SplitEdit->text(), QStringLiteral("70"));
    QApplication::setActiveWindow(F);
    F->TrackBar1->setFocus();
    // One Right key moves the bar by one, from 70 to 71.
    QTest::keyClick(F->TrackBar1, Qt::Key_Right);
    EXPECT_EQ(F->SplitEdit->text(), QStringLiteral("71"));
    struct Case {
        const char* text;
        int split;
        const char* shown;
    };
    // Typed splits are held to the region's columns 20..120. For example, 500 becomes 120 and -3
    // becomes 20. An empty box leaves the bar at its last value, 20, and shows that value again.
    const Case cases[] = {{"90", 90, "90"}, {"500", 120, "120"}, {"-3", 20, "20"}, {"", 20, "20"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Type(F->SplitEdit, QString::fromUtf8(c.text));
        EXPECT_EQ(F->TrackBar1->value(), c.split);
        EXPECT_EQ(F->SplitEdit->text(), QString::fromUtf8(c.shown));
    }
    Type(F->SplitEdit, QStringLiteral("100"));
    // The split at column 100 is drawn in red inside the region.
    EXPECT_EQ(ViewPixel(100, 50), vq::kRed);
    EXPECT_TRUE(Boxes.empty());
    Type(F->SplitEdit, QStringLiteral("abc"));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, QStringLiteral("'abc' は整数ではありません."));
    // A non-number shows a message and leaves the bar where it was.
    EXPECT_EQ(F->TrackBar1->value(), 100);
    F->CheckBox1->setChecked(false);
    EXPECT_FALSE(F->SplitEdit->isEnabled());
}

class PartScan : public Region {
protected:
    // A white chart with a dark line along row 100, scanned in 100 columns of the region
    // (50, 50)-(550, 250).
    static void OpenLine() {
        vq::Image img(600, 300);
        img.fill(255, 255, 255);
        for (int x = 0; x < 600; ++x) vq::SetPixel(img, x, 100, 0x000000);
        Open(WriteBmp(img, QStringLiteral("line.bmp")));
        F->Shape1->setBrushColor(0x000000);
        F->UpDown1->setPosition(100);
        // The 100 points over columns 50..550 fall every 5 columns.
        Drag(50, 50, 550, 250);
    }
    // The line between columns 200 and 299 moves down to row 150, as if painted over.
    static void MoveLineMiddle() {
        // The edit goes into CorrectionImage. WorkingImageChanged and RenderView are then called
        // in that order, so that the next scan and the view see the moved line.
        for (int x = 200; x < 300; ++x) {
            vq::SetPixel(F->CorrectionImage, x, 100, 0xFFFFFF);
            vq::SetPixel(F->CorrectionImage, x, 150, 0x000000);
        }
        F->WorkingImageChanged();
        F->RenderView();
    }
    static void Scan() {
        QApplication::setActiveWindow(F);
        // F5 starts the scan from the keyboard, and the scan must show no message.
        QTest::keyClick(F, Qt::Key_F5);
        ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    }
    // X and Y hold the calibrated values and x and y the picture positions; the defaulted ==
    // compares all four vectors.
    struct Points {
        std::vector<double> X, Y, x, y;
        bool operator==(const Points&) const = default;
    };
    static Points Held() {
        Points p;
        // Points are read in index order, so two Points compare point by point.
        for (int k = 0; k < F->PointCount(); ++k) {
            p.X.push_back(F->FoundPoint(k).X);
            p.Y.push_back(F->FoundPoint(k).Y);
            p.x.push_back(F->FoundPoint(k).x);
            p.y.push_back(F->FoundPoint(k).y);
        }
        return p;
    }
};

TEST_F(PartScan, ReplacesOnlyThePointsInThePartsColumns) {
    OpenLine();
    Scan();
    const Points first = Held();
    ASSERT_EQ(first.x.size(), 100u);
    MoveLineMiddle();
    // The Shift-drag inside the region marks columns 200..300 as the part.
    ShiftDrag(200, 60, 300, 240);
    // The region stays; the part is drawn in blue dashes over it.
    EXPECT_EQ(Corners(), (std::array<int, 4>{50, 50, 550, 250}));
    EXPECT_TRUE(F->HasPart());
    EXPECT_EQ(ViewPixel(200, 60), kPartBlue);
    // The outline is dashed: column 200 of the top edge is blue, but column 204 is still white.
    EXPECT_EQ(ViewPixel(204, 60), 0xFFFFFFu);
    EXPECT_EQ(ViewPixel(50, 50), vq::kBlack);
    Scan();
    const Points now = Held();
    ASSERT_EQ(now.x.size(), 100u);
    // Rescanning the part keeps every point's column and changes only its height.
    EXPECT_EQ(now.x, first.x);
    int replaced = 0;
    for (std::size_t k = 0; k < now.x.size(); ++k) {
        // With points every 5 columns, the part holds columns 200, 205, ..., 295, which is 20
        // points.
        const bool inPart = now.x[k] >= 200 && now.x[k] < 300;
        replaced += inPart;
        if (inPart) {
            EXPECT_GT(now.y[k], 149.0) << k;
            EXPECT_LT(now.Y[k], first.Y[k]) << k;  // lower in the picture, smaller on the axis
        } else {
            EXPECT_EQ(now.y[k], first.y[k]) << k;
            EXPECT_EQ(now.Y[k], first.Y[k]) << k;
        }
        // Row k + 1 of the table's third column shows point k's Y, formatted by FormatFixed8_4.
        EXPECT_EQ(F->StringGrid1->cells(2, static_cast<int>(k) + 1),
                  QString::fromStdString(vq::FormatFixed8_4(now.Y[k])));
    }
    EXPECT_EQ(replaced, 20);
    EXPECT_EQ(F->StatusBar1->panelText(0), QStringLiteral("20 点を再検出 (計 100 点)"));
    // The part is spent: the next scan is the whole region's again.
    EXPECT_FALSE(F->HasPart());
    EXPECT_NE(ViewPixel(200, 60), kPartBlue);
    // One step, undone and redone.
    F->UndoBtnClick();
    EXPECT_EQ(Held(), first);
    // Row 31 is point 30, at column 200, the first point inside the part.
    EXPECT_EQ(F->StringGrid1->cells(2, 31),
              QString::fromStdString(vq::FormatFixed8_4(first.Y[30])));
    F->RedoBtnClick();
    EXPECT_EQ(Held(), now);

    // The CSV file holds what the table shows.
    const QString csv = Dir->filePath(QStringLiteral("part.csv"));
    ASSERT_TRUE(F->ExportTo(csv));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // There are 102 pieces: the header, the 100 rows, and an empty one after the final newline.
    ASSERT_EQ(lines.size(), 102);
    for (int k = 1; k <= 100; ++k) {
        const QList<QByteArray> cols = lines[k].trimmed().split(',');
        ASSERT_EQ(cols.size(), 2);
        // The tolerance allows for the table's rounding to four decimals.
        EXPECT_NEAR(cols[0].toDouble(), F->StringGrid1->cells(1, k).toDouble(), 5e-5) << k;
        EXPECT_NEAR(cols[1].toDouble(), F->StringGrid1->cells(2, k).toDouble(), 5e-5) << k;
    }
}

TEST_F(PartScan, WithoutPointsOnlyThePartIsScanned) {
    OpenLine();
    ShiftDrag(300, 60, 400, 240);
    Scan();
    // Columns 300..400 at a spacing of 5 give 20 points, from 300 to 395.
    ASSERT_EQ(F->PointCount(), 20);
    EXPECT_EQ(F->FoundPoint(0).x, 300);
    EXPECT_EQ(F->FoundPoint(19).x, 395);
    // The whole region's calibration: column 300 is half way along 0..100.
    EXPECT_EQ(F->FoundPoint(0).X, 50);
    // The region drag is one step and the scan the other; marking the part adds none.
    EXPECT_EQ(F->UndoSteps(), 2);
}

TEST_F(PartScan, AShiftClickEscOrANewRegionTakesThePartAway) {
    OpenLine();
    // Without a region a Shift-drag is a plain region drag.
    F->ClearRegionClick();
    ShiftDrag(60, 70, 160, 170);
    EXPECT_EQ(Corners(), (std::array<int, 4>{60, 70, 160, 170}));
    EXPECT_FALSE(F->HasPart());
    const int steps = F->UndoSteps();
    ShiftDrag(80, 80, 120, 120);
    ASSERT_TRUE(F->HasPart());
    EXPECT_EQ(F->UndoSteps(), steps);  // marking a part changes no document state
    // A Shift-click removes the part but keeps the region.
    QTest::mouseClick(F->MainImage, Qt::LeftButton, Qt::ShiftModifier, QPoint(90, 90));
    EXPECT_FALSE(F->HasPart());
    EXPECT_EQ(F->Doc().region.right, 160);
    ShiftDrag(80, 80, 120, 120);
    // A new region drag removes the part.
    Drag(50, 50, 550, 250);
    EXPECT_FALSE(F->HasPart());
    // Esc, wherever the focus is in the window; the region stays.
    ShiftDrag(80, 80, 120, 120);
    ASSERT_EQ(ViewPixel(80, 80), kPartBlue);
    QApplication::setActiveWindow(F);
    F->Edit1->setFocus();
    // Escape in an edit box still removes the part.
    QTest::keyClick(F->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(F->HasPart());
    EXPECT_NE(ViewPixel(80, 80), kPartBlue);
    EXPECT_EQ(Corners(), (std::array<int, 4>{50, 50, 550, 250}));
    ShiftDrag(80, 80, 120, 120);
    // Clearing the region removes the part as well.
    F->ClearRegionClick();
    EXPECT_FALSE(F->HasPart());
}

}  // namespace
