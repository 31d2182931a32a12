// The settings file: restored at the first showing, saved on every close request.
#include <QFile>
#include <sys/stat.h>

#include "WindowFixture.h"
#include "common/Messages.h"

namespace {

class Settings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ini;
    std::vector<Box> boxes;
    std::vector<QString> questions;
    std::deque<int> answers;  // -1, as the close box, when none is left

    void SetUp() override {
        ini = dir.filePath(QStringLiteral("velquor.INI"));
        // Setting the path before Start makes the window read and write this test's file, never
        // the user's, from its first showing on.
        TForm1::SettingsPathOverride() = ini;
        // Hooks are reset before the two below are installed, so no handler from an earlier test
        // is left in place.
        vq::ui::resetHooks();
        vq::ui::hooks().messageBox = [this](QWidget*, const QString& t, const QString& text, vq::ui::BoxIcon i) {
            boxes.push_back({t, text, i});
        };
        // Each question is recorded before an answer is taken, so a test can count questions even
        // when it queued no answers.
        vq::ui::hooks().ask = [this](QWidget*, const QString&, const QString& text, const QStringList&) {
            questions.push_back(text);
            if (answers.empty()) return -1;
            const int a = answers.front();
            answers.pop_front();
            return a;
        };
    }
    void TearDown() override {
        // Form1 is null when the test already closed the window through Close, so the windows are
        // destroyed only if they are still up.
        if (Form1) vq::ui::DestroyWindows();
        TForm1::SettingsPathOverride().clear();
        vq::ui::resetHooks();
    }
    // Replaces the whole file; a failed open ends only this helper, and the test goes on to fail
    // on what it reads.
    void Write(const QByteArray& text) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray Read() {
        QFile f(ini);
        // A missing or unreadable file reads as an empty array.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }
    TForm1* Start() {
        vq::ui::CreateWindows();
        Form1->show();
        // Letting events run makes the showing, and with it the restore, take effect before the
        // test reads any control.
        QApplication::processEvents();
        return Form1;
    }
    // Closes as the close box does; true when the window closed.
    bool Close() {
        // close() returns false when the window refuses to close, for instance when a failed save
        // is followed by a question answered with -1; the window then stays up to be checked.
        bool closed = Form1->close();
        if (closed) vq::ui::DestroyWindows();
        return closed;
    }
};

// With no settings file, the controls show their defaults, and the first close writes every
// section and key in a fixed order.
TEST_F(Settings, FirstStartUsesDefaultsAndCloseWritesEveryKeyInOrder) {
    TForm1* F = Start();
    EXPECT_EQ(F->width(), 800);
    EXPECT_EQ(F->height(), 600);
    EXPECT_EQ(F->UpDown4->position(), 150);
    EXPECT_EQ(F->Edit7->text(), QStringLiteral("150"));
    EXPECT_EQ(F->UpDown5->position(), 20);
    EXPECT_EQ(F->TrackBar1->value(), 0);
    EXPECT_EQ(F->Edit5->text(), QStringLiteral("50"));
    // The second form is shown once so that its default place, 100 by 100, can be checked.
    F->Form2->ShowModeless();
    EXPECT_EQ(F->Form2->pos(), QPoint(100, 100));
    F->Form2->hide();
    ASSERT_TRUE(Close());
    const QString text = QString::fromLatin1(Read());
    // Entries are prefixes: Top= and Left= of the main window and the empty string keys match any
    // value, since only the order and the count of lines are checked.
    const QStringList expected = {"[MainForm]",     "Top=",          "Left=",
                                  "Width=800",      "Height=600",    "[LevelingForm]",
                                  "Top=100",        "Left=100",      "[SelectColorForm]",
                                  "Top=100",        "Left=100",      "[PaintForm]",
                                  "Top=100",        "Left=100",      "[ScanConfig]",
                                  "Divide=500",     "ErrColor=100",  "ScanPosition=1",
                                  "IRMode=0",       "LeftValue=0",   "MidValue=50",
                                  "RightValue=100", "DivPosition=0", "BottomValue=0",
                                  "TopValue=1",     "ScanColor=0",   "[Rotation]",
                                  "Angle=0",        "Optional=0",    "[Binarization]",
                                  "Threshold=150",  "[Paint]",       "Color=16777215",
                                  "Girth=20",       "[Folders]",     "Last=",
                                  "[RecentFiles]",  "File1=",        "File2=",
                                  "File3=",         "File4=",        "File5=",
                                  "File6=",         "File7=",        "File8=",
                                  "[Extraction]",   "Method=0",      "[Axes]",
                                  "XLog=0",         "YLog=0",        "[Display]",
                                  "ShowPoints=1",   "ShowGrid=0",    "[History]",
                                  "UndoSteps=20",   "[JCAMP-DX]",    "XUnits=",
                                  "YUnits=",        "[PDF]",         "Resolution=300"};
    QStringList lines;
    // Blank lines between sections are dropped before counting.
    for (const QString& l : text.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) lines << l;
    ASSERT_EQ(lines.size(), expected.size()) << text.toStdString();
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(expected[i])) << lines[i].toStdString() << " vs " << expected[i].toStdString();
}

// Stored values out of range or in other notations come in as the controls would take them:
// Divide=7 shows 10, 0x20 reads as 32, ScanPosition=7 picks item 2, abc gives 0, 050.0 gives 50,
// 1e-6 shows 1E-6, DivPosition=1500 stops at 1000, Threshold=300 at 255, Girth=0 rises to 1 and
// $FF reads as 0x0000FF.
TEST_F(Settings, RestoreClampsAndParsesAsTheControlsDo) {
    Write("[ScanConfig]\nDivide=7\nErrColor=0x20\nScanPosition=7\nIRMode=2\nLeftValue=abc\nMidValue=050.0\n"
          "RightValue=1e-6\nDivPosition=1500\nScanColor=0x0000FF\n[Binarization]\nThreshold=300\n"
          "[Paint]\nGirth=0\nColor=$FF\n[Rotation]\nAngle=2\nOptional=45\n");
    TForm1* F = Start();
    EXPECT_EQ(F->LabeledEdit1->text(), QStringLiteral("10"));
    EXPECT_EQ(F->UpDown2->position(), 32);
    EXPECT_EQ(F->RadioGroup1->itemIndex(), 2);
    EXPECT_TRUE(F->CheckBox1->isChecked());
    EXPECT_TRUE(F->Edit5->isEnabled());
    EXPECT_EQ(F->Edit1->text(), QStringLiteral("0"));
    EXPECT_EQ(F->Edit5->text(), QStringLiteral("50"));
    EXPECT_EQ(F->Edit2->text(), QStringLiteral("1E-6"));
    EXPECT_EQ(F->TrackBar1->value(), 1000);
    EXPECT_EQ(F->Shape1->brushColor(), 0x0000FFu);
    EXPECT_EQ(F->Edit7->text(), QStringLiteral("255"));
    EXPECT_EQ(F->UpDown5->position(), 1);
    EXPECT_EQ(F->Shape2->brushColor(), 0x0000FFu);
    EXPECT_EQ(F->RadioGroup3->itemIndex(), 2);
    EXPECT_TRUE(F->Edit6->isEnabled());
    EXPECT_EQ(F->UpDown3->position(), 45);
    ASSERT_TRUE(Close());
    // IRMode=2 turns the check box on and is written back as 1.
    EXPECT_TRUE(Read().contains("IRMode=1\n"));
}

// Negative values go to the low end: Threshold -5 gives 0, DivPosition -3 gives 0 and ScanPosition
// -1 leaves no item chosen; ScanColor=255 in decimal is the same colour as 0x0000FF.
TEST_F(Settings, NegativeValuesClampLow) {
    Write("[Binarization]\nThreshold=-5\n[ScanConfig]\nDivPosition=-3\nScanPosition=-1\nScanColor=255\n");
    TForm1* F = Start();
    EXPECT_EQ(F->Edit7->text(), QStringLiteral("0"));
    EXPECT_EQ(F->TrackBar1->value(), 0);
    EXPECT_EQ(F->RadioGroup1->itemIndex(), -1);
    EXPECT_EQ(F->Shape1->brushColor(), 0x0000FFu);
}

// Section and key names are matched without regard to case, since [scanconfig] divide=700 is read
// as 700; the save keeps the file's own lines first, unchanged, and adds the sections it lacks
// after them.
TEST_F(Settings, UnknownKeysSectionsAndCommentsSurviveASave) {
    Write("; my notes\n[Extra]\nfoo=bar\n\n[scanconfig]\ndivide=700\nMine=1\n");
    TForm1* F = Start();
    EXPECT_EQ(F->UpDown1->position(), 700);
    ASSERT_TRUE(Close());
    QByteArray text = Read();
    EXPECT_TRUE(text.startsWith("; my notes\n[Extra]\nfoo=bar\n\n[scanconfig]\ndivide=700\nMine=1\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[MainForm]"));
}

// A save that fails writes nothing: the error is shown (a box that holds no number gets
// the focus with its text selected), then the user chooses to stay or to close without
// saving the settings.
TEST_F(Settings, ANonNumberShowsItsBoxAndAsksBeforeClosingWithoutSaving) {
    Write("[ScanConfig]\nDivide=600\n");
    TForm1* F = Start();
    // The window is made active so that the focus can move to the box in error and be read back.
    QApplication::setActiveWindow(F);
    // A changed value gives the close something to save.
    F->UpDown1->setPosition(800);
    F->Edit1->setText(QStringLiteral("1,5"));
    // No answer is queued, so the question returns -1 and the window stays open.
    EXPECT_FALSE(F->close());  // the question closed without an answer
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Velquor"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("'1,5' は浮動小数点数ではありません."));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QString::fromUtf8(vq::msg::kCloseWithoutSettings));
    EXPECT_TRUE(F->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), F->Edit1);
    EXPECT_EQ(F->Edit1->selectedText(), QStringLiteral("1,5"));
    // The failed save leaves the file byte for byte as written.
    EXPECT_EQ(Read(), QByteArray("[ScanConfig]\nDivide=600\n"));
    // An empty box is treated the same way.
    F->Edit1->setText(QStringLiteral("0"));
    F->Edit4->setText(QString());
    // Answer 1 keeps the window open and moves the focus to the box; answer 0 then closes it
    // without writing the file.
    answers = {1};  // キャンセル
    EXPECT_FALSE(F->close());
    EXPECT_EQ(QApplication::focusWidget(), F->Edit4);
    answers = {0};  // 終了する
    ASSERT_TRUE(Close());
    EXPECT_EQ(Read(), QByteArray("[ScanConfig]\nDivide=600\n"));
}

// Mode 0444 takes away write permission, so the save fails with the permission reason in its
// message.
TEST_F(Settings, AReadOnlyFileGivesTheWriteErrorAndCanStillBeClosed) {
    Write("[ScanConfig]\nDivide=600\n");
    ASSERT_EQ(::chmod(ini.toLocal8Bit().constData(), 0444), 0);
    TForm1* F = Start();
    F->UpDown1->setPosition(800);
    EXPECT_FALSE(F->close());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ini + QStringLiteral(" に書き込めません: ") +
                                 QString::fromUtf8(vq::msg::kWriteReasonNoPermission) +
                                 QStringLiteral("."));
    EXPECT_EQ(Read(), QByteArray("[ScanConfig]\nDivide=600\n"));
    // Closing anyway, by answer 0, still leaves the file unchanged.
    answers = {0};
    ASSERT_TRUE(Close());
    EXPECT_EQ(Read(), QByteArray("[ScanConfig]\nDivide=600\n"));
    // Once the file may be written again, the next close saves as usual.
    ::chmod(ini.toLocal8Bit().constData(), 0644);
    // A fresh start reads the old file, so the change is made again before the close.
    F = Start();
    F->UpDown1->setPosition(800);
    ASSERT_TRUE(Close());
    EXPECT_TRUE(Read().contains("Divide=800"));
}

// Values set through the controls come back after a close and a start; Edit4 typed as 1e3 comes
// back as 1000, since the number and not the typed text is stored.
TEST_F(Settings, StartCloseStartRoundTrip) {
    TForm1* F = Start();
    F->move(120, 90);
    F->resize(900, 650);
    F->UpDown1->setPosition(1200);
    F->UpDown2->setPosition(42);
    F->RadioGroup1->setItemIndex(0);
    F->CheckBox1->setChecked(true);
    F->Edit1->setText(QStringLiteral("4000"));
    F->Edit5->setText(QStringLiteral("2000"));
    F->Edit2->setText(QStringLiteral("400.25"));
    F->Edit3->setText(QStringLiteral("-0.5"));
    F->Edit4->setText(QStringLiteral("1e3"));
    F->Shape1->setBrushColor(0x123456);
    F->RadioGroup3->setItemIndex(1);
    F->UpDown3->setPosition(33);
    F->UpDown4->setPosition(99);
    F->Shape2->setBrushColor(0x00FF00);
    F->UpDown5->setPosition(7);
    ASSERT_TRUE(Close());
    F = Start();
    EXPECT_EQ(F->width(), 900);
    EXPECT_EQ(F->height(), 650);
    EXPECT_EQ(F->UpDown1->position(), 1200);
    EXPECT_EQ(F->UpDown2->position(), 42);
    EXPECT_EQ(F->RadioGroup1->itemIndex(), 0);
    EXPECT_TRUE(F->CheckBox1->isChecked());
    EXPECT_EQ(F->Edit1->text(), QStringLiteral("4000"));
    EXPECT_EQ(F->Edit5->text(), QStringLiteral("2000"));
    EXPECT_EQ(F->Edit2->text(), QStringLiteral("400.25"));
    EXPECT_EQ(F->Edit3->text(), QStringLiteral("-0.5"));
    EXPECT_EQ(F->Edit4->text(), QStringLiteral("1000"));
    EXPECT_EQ(F->Shape1->brushColor(), 0x123456u);
    EXPECT_EQ(F->RadioGroup3->itemIndex(), 1);
    EXPECT_EQ(F->UpDown3->position(), 33);
    EXPECT_EQ(F->UpDown4->position(), 99);
    EXPECT_EQ(F->Shape2->brushColor(), 0x00FF00u);
    EXPECT_EQ(F->UpDown5->position(), 7);
}

// A window stored far off every screen is moved onto the primary screen, and restoring alone does
// not rewrite the file.
TEST_F(Settings, AWindowStoredOffEveryScreenComesBackOntoOne) {
    Write("[MainForm]\nTop=-20000\nLeft=-30000\nWidth=640\nHeight=480\n");
    TForm1* F = Start();
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(F->frameGeometry()));
    EXPECT_EQ(Read(), QByteArray("[MainForm]\nTop=-20000\nLeft=-30000\nWidth=640\nHeight=480\n"));
}

// A split stored beyond the track bar's start-up range of 0..1000 waits for the first
// region that holds it; a region that does not clamps it.
TEST_F(Settings, AStoredSplitBeyondTheStartUpRangeIsKeptForTheRegion) {
    // The picture is 2424 columns wide, so a region can reach past column 1000.
    vq::Image wide(2424, 300);
    wide.fill(255, 255, 255);
    const QString picture = dir.filePath(QStringLiteral("wide.bmp"));
    vq::WriteBmp24(wide, picture.toStdString());
    // Columns dragged at zoom 50 %: view x maps to picture column 2x.
    auto dragColumns = [](TForm1* F, int from, int to) {
        QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(from / 2, 20));
        QTest::mouseRelease(F->MainImage, Qt::LeftButton, {}, QPoint(to / 2, 200));
    };
    struct Case {
        const char* name;
        int from, to;  // the region's columns; 0 for no region
        // shown is the track bar's value after the drag; saved is the DivPosition written at
        // close.
        int shown, saved;
    };
    const Case cases[] = {
        {"no region yet: saved as stored", 0, 0, 1000, 1024},
        {"a region holding it", 100, 1200, 1024, 1024},
        {"a region left of it", 100, 900, 900, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written anew for each case, so each starts from 1024 and not from the last
        // case's save.
        Write("[ScanConfig]\nIRMode=1\nDivPosition=1024\n");
        TForm1* F = Start();
        // At start the track bar stops at 1000, but the stored 1024 is kept.
        EXPECT_EQ(F->TrackBar1->value(), 1000);
        F->LoadPicture(picture);
        while (F->FZoom < 20) F->ZoomOutClick();
        if (c.from) dragColumns(F, c.from, c.to);
        // A region of 100 to 1200 holds 1024 and shows it; one of 100 to 900 does not, so 1024 is
        // clamped to 900, which is also saved.
        EXPECT_EQ(F->TrackBar1->value(), c.shown);
        ASSERT_TRUE(Close());
        EXPECT_TRUE(Read().contains("DivPosition=" + QByteArray::number(c.saved))) << Read().toStdString();
    }
    // None of the three cases raises a message box.
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
