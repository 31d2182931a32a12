// What a user meets in everyday work with the window: the keyboard focus after a
// command, the status bar, the questions before losing work, where the dialogs start.
#include <QFile>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>

#include "WindowFixture.h"
#include "common/Messages.h"
#include "imaging/Draw.h"

namespace {

class EverydayUse : public WindowTest {
protected:
    // A 300 x 200 white picture with a black line along row 100.
    static QString OpenLine() {
        vq::Image img(300, 200);
        img.fill(255, 255, 255);
        for (int x = 0; x < 300; ++x) vq::SetPixel(img, x, 100, 0x000000);
        const QString path = WriteBmp(img, QStringLiteral("line.bmp"));
        Open(path);
        return path;
    }
    // The pointer moved over the view with no button held.
    static void Hover(int x, int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), F->MainImage->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(F->MainImage, &move);
    }
    static void Scan() {
        Drag(20, 30, 120, 180);
        F->Guarded([] { F->ToolButton7Click(); });
    }
};

// A command's button is off while it runs, which moves the focus on into an edit box;
// the focus comes back, so Ctrl+Z undoes the command instead of editing the box.
TEST_F(EverydayUse, CtrlZUndoesTheCommandJustRunFromItsButton) {
    OpenPattern(300, 200);
    QApplication::setActiveWindow(F);
    F->PageControl1->setCurrentIndex(1);
    for (QPushButton* button : {F->BitBtn2, F->BitBtn3, F->BitBtn4, F->BitBtn5}) {
        SCOPED_TRACE(button->text().toStdString());
        const vq::Image before = F->CorrectionImage;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_FALSE(F->CorrectionImage.samePixels(before));
        EXPECT_EQ(QApplication::focusWidget(), button);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(F->CorrectionImage.samePixels(before));
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(EverydayUse, StatusBarShowsThePixelAndTheChartValuesUnderThePointer) {
    OpenLine();
    Hover(70, 55);
    EXPECT_EQ(F->StatusBar1->panelText(3), QStringLiteral("x 70 y 55"));
    // With a region the axis values there, as a point found in that column reads.
    Drag(20, 30, 120, 80);
    Hover(70, 55);
    EXPECT_EQ(F->StatusBar1->panelText(3), QStringLiteral("x 70 y 55 → X 50 Y 0.5"));
    // The two-piece X axis: 4000 at the left edge, 2000 at the split, 400 at the right.
    F->CheckBox1->setChecked(true);
    F->Edit1->setText(QStringLiteral("4000"));
    F->Edit5->setText(QStringLiteral("2000"));
    F->Edit2->setText(QStringLiteral("400"));
    F->TrackBar1->setValue(100);
    Hover(110, 30);
    EXPECT_EQ(F->StatusBar1->panelText(3), QStringLiteral("x 110 y 30 → X 1200 Y 1"));
    // An axis box without a number leaves the values out; beyond the picture, nothing.
    F->Edit4->setText(QStringLiteral("abc"));
    Hover(70, 55);
    EXPECT_EQ(F->StatusBar1->panelText(3), QStringLiteral("x 70 y 55"));
    Hover(400, 55);
    EXPECT_EQ(F->StatusBar1->panelText(3), QString());
}

TEST_F(EverydayUse, ClosingWithUnsavedResultsAsksFirst) {
    OpenLine();
    Scan();
    ASSERT_GT(F->PointCount(), 0);
    ASSERT_EQ(F->StatusBar1->panelText(0),
              QStringLiteral("%1 点を検出しました").arg(F->PointCount()));
    struct Step {
        const char* name;
        int answer;
        QString saveAs;  // the save dialog's answer
        bool closes;
    };
    const QString csv = Dir->filePath(QStringLiteral("points.csv"));
    const Step steps[] = {
        {"キャンセル", 2, {}, false},
        {"the close box of the question", -1, {}, false},
        {"保存, then the save dialog cancelled", 0, {}, false},
        {"保存", 0, csv, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Questions.clear();
        Answers = {s.answer};
        if (!s.saveAs.isEmpty()) SaveAnswers.push_back(s.saveAs);
        EXPECT_EQ(F->close(), s.closes);
        ASSERT_EQ(Questions.size(), 1u);
        EXPECT_EQ(Questions[0], QString::fromUtf8(vq::msg::kUnsavedResults));
    }
    EXPECT_TRUE(QFile::exists(csv));
}

TEST_F(EverydayUse, ClosingAfterTheResultsWereSavedOrDiscardedAsksNothing) {
    OpenLine();
    Scan();
    SaveAnswers.push_back(Dir->filePath(QStringLiteral("saved.csv")));
    F->ExportClick();
    EXPECT_TRUE(F->close());
    EXPECT_TRUE(Questions.empty());
}

TEST_F(EverydayUse, DontSaveClosesWithoutWriting) {
    OpenLine();
    Scan();
    Answers = {1};
    EXPECT_TRUE(F->close());
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_TRUE(SaveAnswers.empty());
    EXPECT_EQ(LastSaveFilter, QString());
}

// The dialogs start in the open picture's folder; the last folder used is kept for
// the next start.
TEST_F(EverydayUse, DialogsStartInThePicturesFolder) {
    const QString picture = OpenLine();
    const QString folder = QFileInfo(picture).absolutePath();
    Scan();
    SaveAnswers.push_back(Dir->filePath(QStringLiteral("a.csv")));
    F->ExportClick();
    EXPECT_EQ(LastSaveFolder, folder);
    F->OpenClick();
    EXPECT_EQ(LastOpenFolder, folder);
    ASSERT_TRUE(F->close());
    QFile ini(TForm1::SettingsPathOverride());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains(("[Folders]\nLast=" + folder).toUtf8()));
}

TEST_F(EverydayUse, ATruncatedJpegOpensAndTheStatusBarSaysSo) {
    const QString source = QStringLiteral(VELQUOR_TESTDATA "/jpeg/chart_420.jpg");
    const QString cut = WriteCut(source, QFileInfo(source).size() / 2, QStringLiteral("cut.jpg"));
    Open(cut);
    EXPECT_TRUE(Boxes.empty());
    EXPECT_FALSE(F->CorrectionImage.empty());
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Velquor [") + cut + QStringLiteral("]"));
    EXPECT_EQ(F->StatusBar1->panelText(0), QString::fromUtf8(vq::msg::kJpegTruncated));
    // The next picture that opens whole clears the note.
    OpenLine();
    EXPECT_EQ(F->StatusBar1->panelText(0), QString());
}

TEST_F(EverydayUse, OverviewFrameFollowsAResizeOfTheWindow) {
    OpenPattern(3000, 2000);
    const vq::Image before = F->OverviewImage->picture;
    SetViewSize(500, 400);
    const vq::Image after = F->OverviewImage->picture;
    EXPECT_FALSE(after.samePixels(before));
    F->RenderOverview();
    EXPECT_TRUE(F->OverviewImage->picture.samePixels(after));
}

// Labels show their whole text, the tab captions fit their bar, and the table takes
// the height of its page, scrolling its rows.
TEST_F(EverydayUse, LabelsTabsAndTheTableUseTheSpaceTheyHave) {
    auto checkLabels = [](QWidget* top) {
        for (QLabel* l : top->findChildren<QLabel*>()) {
            if (l->text().isEmpty() || !l->isVisibleTo(top)) continue;
            SCOPED_TRACE(l->text().toStdString());
            const QRect room = l->contentsRect();
            if (l->wordWrap())
                EXPECT_LE(l->heightForWidth(l->width()), l->height());
            else
                EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), room.width());
        }
    };
    for (int tab = 0; tab < F->PageControl1->count(); ++tab) {
        F->PageControl1->setCurrentIndex(tab);
        QApplication::processEvents();
        checkLabels(F->PageControl1->currentWidget());
    }
    for (QWidget* dialog :
         std::initializer_list<QWidget*>{F->AboutBox, F->Form2, F->Form3, F->Form5}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        checkLabels(dialog);
    }
    EXPECT_LE(F->PageControl1->tabBar()->sizeHint().width(), F->PageControl1->width());

    OpenLine();
    F->UpDown1->setPosition(500);
    F->UpDown2->setPosition(300);  // every column matches
    Scan();
    ASSERT_GT(F->PointCount(), 100);
    F->PageControl1->setCurrentIndex(2);
    // The plot and the table share the page; a taller window makes the table taller.
    int tableBefore = 0;
    for (int height : {628, 900}) {
        SetViewSize(738, height);
        QApplication::processEvents();
        EXPECT_EQ(F->Splitter1->height(), F->TabSheet3->height() - 4);
        EXPECT_GT(F->StringGrid1->height(), tableBefore);
        tableBefore = F->StringGrid1->height();
        EXPECT_TRUE(F->StringGrid1->verticalScrollBar()->isVisible());
    }
}

// On a black picture (a frame, an axis) the region and the levelling line still show:
// black dots with white between them.
TEST_F(EverydayUse, RegionAndLevellingLineShowOnBlack) {
    vq::Image black(300, 200);
    black.fill(0, 0, 0);
    Open(WriteBmp(black, QStringLiteral("black.bmp")));
    Drag(20, 30, 120, 80);
    for (int x = 20; x < 120; ++x)
        EXPECT_EQ(ViewPixel(x, 30), x % 2 == 0 ? vq::kBlack : vq::kWhite) << x;
    F->BitBtn1Click();
    QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(10, 150));
    QMouseEvent move(QEvent::MouseMove, QPointF(110, 150),
                     F->MainImage->mapToGlobal(QPointF(110, 150)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(F->MainImage, &move);
    for (int x = 10; x < 110; ++x)
        EXPECT_EQ(ViewPixel(x, 150), x % 2 == 0 ? vq::kBlack : vq::kWhite) << x;
    QTest::mouseRelease(F->MainImage, Qt::LeftButton, {}, QPoint(110, 150));
    F->Form2->Button1->click();
}

}  // namespace
