// What a new user meets in the first minutes: the dialogs' file lists, points that no
// file holds when another picture comes, the shortcuts with the caret in a box, clicks
// that are not drags, markers after a turn, the recent files, fitting to the view, and
// the smaller things the window says and shows.
#include <QAbstractItemView>
#include <QClipboard>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include "WindowFixture.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "dialogs/JcampDialog.h"
#include "digitise/Overlay.h"
#include "imaging/Draw.h"
#include "platform/EditShortcuts.h"
#include "platform/FileFilters.h"

namespace {

QString Msg(const char* text) { return QString::fromUtf8(text); }

class FirstMinutes : public WindowTest {
  protected:
    static void Key(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QApplication::setActiveWindow(F);
        QTest::keyClick(to, key, modifiers);
    }
    static void Click(int X, int Y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(F->MainImage, Qt::LeftButton, modifiers, QPoint(X, Y));
    }
};

// ---------------------------------------------------------------- the dialogs' filters

// The names a real (Qt's own) open dialog lists in folder for one of its filters.
QStringList Listed(const QString& filter, const QString& folder, int expected) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    vq::ui::SetUpOpenDialog(dialog, filter, folder, QString());
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!model || !list) return {};
    QStringList names;
    // The model reads the folder in a thread of its own.
    for (int wait = 0; wait < 200; ++wait) {
        QApplication::processEvents();
        names.clear();
        const QModelIndex root = list->rootIndex();
        for (int r = 0; r < list->model()->rowCount(root); ++r)
            names << list->model()->index(r, 0, root).data().toString();
        if (names.size() >= expected && wait > 20) break;
        QTest::qWait(10);
    }
    names.sort();
    return names;
}

TEST_F(FirstMinutes, EveryDialogFilterListsTheFilesItNames) {
    QTemporaryDir folder;
    const QStringList pictures{QStringLiteral("a.jpg"), QStringLiteral("b.JPEG"),
                               QStringLiteral("c.bmp"), QStringLiteral("d.PNG"),
                               QStringLiteral("e.tif"), QStringLiteral("f.tiff"),
                               QStringLiteral("g.pdf")};
    for (const QString& n :
         pictures + QStringList{QStringLiteral("h.txt"), QStringLiteral("i.csv"),
                                QStringLiteral("j.jdx"), QStringLiteral("k.dx")}) {
        QFile f(folder.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString filter;
        QStringList listed;
    };
    QStringList sortedPictures = pictures;
    sortedPictures.sort();
    const Case cases[] = {
        {vq::ui::OpenPictureFilter(), sortedPictures},
        {vq::ui::CsvFilter(), {QStringLiteral("i.csv")}},
        {vq::ui::JcampFilter(), {QStringLiteral("j.jdx"), QStringLiteral("k.dx")}},
        {vq::ui::SavePictureFilter(), {QStringLiteral("c.bmp")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Listed(c.filter, folder.path(), static_cast<int>(c.listed.size())), c.listed)
            << c.filter.toStdString();
    // The open command offers that filter.
    F->OpenClick();
    EXPECT_EQ(LastOpenFilter, vq::ui::OpenPictureFilter());
}

// ---------------------------------------------------------------- unsaved results

// Each way a picture can take the place of one with unsaved points.
enum class Replace { Open, Drop, Paste, Recent };

struct ReplaceCase {
    const char* name;
    Replace how;
    int answer;  // 0 保存, 1 保存しない, 2 キャンセル
    bool replaced;
};

class UnsavedResults : public FirstMinutes, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(UnsavedResults, AreOfferedForSavingBeforeAnotherPictureReplacesThem) {
    const ReplaceCase& c = GetParam();
    vq::Image other(64, 48);
    other.fill(10, 200, 30);
    const QString otherPath = WriteBmp(other, QStringLiteral("other.bmp"));
    // On the recent list before the scanned one.
    Open(otherPath);
    OpenLineAndScan(150);
    Answers = {c.answer};
    const QString csv = Dir->filePath(QStringLiteral("kept.csv"));
    SaveAnswers = {csv};
    switch (c.how) {
        case Replace::Open:
            Open(otherPath);
            break;
        case Replace::Drop: {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(otherPath)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(F, &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(F, &drop);
            QApplication::processEvents();
            break;
        }
        case Replace::Paste: {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::green);
            QGuiApplication::clipboard()->setImage(image);
            F->Guarded([] { F->PasteClick(); });
            break;
        }
        case Replace::Recent:
            F->RecentActions[1]->trigger();
            break;
    }
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], Msg(c.how == Replace::Paste ? vq::msg::kUnsavedResultsPaste
                                                        : vq::msg::kUnsavedResultsOpen));
    EXPECT_EQ(F->CorrectionImage.width() == 64, c.replaced);
    EXPECT_EQ(F->PointCount(), c.replaced ? 0 : 50);
    EXPECT_EQ(QFile::exists(csv), c.answer == 0);
    if (c.answer == 0) {
        EXPECT_TRUE(ReadFile(csv).startsWith("X,Y,\r\n"));
    }
    EXPECT_TRUE(Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Window, UnsavedResults,
    ::testing::Values(ReplaceCase{"OpenSaved", Replace::Open, 0, true},
                      ReplaceCase{"OpenDiscarded", Replace::Open, 1, true},
                      ReplaceCase{"OpenCancelled", Replace::Open, 2, false},
                      ReplaceCase{"DropSaved", Replace::Drop, 0, true},
                      ReplaceCase{"DropCancelled", Replace::Drop, 2, false},
                      ReplaceCase{"PasteDiscarded", Replace::Paste, 1, true},
                      ReplaceCase{"PasteCancelled", Replace::Paste, 2, false},
                      ReplaceCase{"RecentCancelled", Replace::Recent, 2, false},
                      ReplaceCase{"RecentDiscarded", Replace::Recent, 1, true}),
    [](const ::testing::TestParamInfo<ReplaceCase>& i) { return std::string(i.param.name); });

TEST_F(FirstMinutes, SavedOrCancelledSaveDecidesAndSavedResultsAskNothing) {
    OpenLineAndScan(150);
    // 保存 but the save dialog cancelled: nothing is replaced.
    Answers = {0};
    OpenPattern(30, 20);
    EXPECT_EQ(F->PointCount(), 50);
    EXPECT_EQ(F->CorrectionImage.width(), 400);
    // Once saved, another picture replaces them without a question.
    SaveAnswers = {Dir->filePath(QStringLiteral("saved.csv"))};
    F->ExportClick();
    Questions.clear();
    OpenPattern(30, 20);
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(F->CorrectionImage.width(), 30);
}

// ---------------------------------------------------------------- shortcuts in edits

TEST_F(FirstMinutes, EveryCommandsShortcutWorksWithTheCaretInABox) {
    OpenLineAndScan(150);
    // Edits of every kind on the scan page: an axis value, a count beside its up-down,
    // a region box.
    for (QLineEdit* box : {F->Edit2, F->LabeledEdit1, F->RegionRightEdit}) {
        for (QAction* a : F->findChildren<QAction*>()) {
            if (a->shortcut().isEmpty() || a == F->End || !a->isEnabled()) continue;
            const QKeySequence key = a->shortcut();
            // Copy, paste, undo and Delete edit the box's text: the box keeps them.
            if (vq::ui::WindowShortcutsOverEdits::EditKeeps(key)) continue;
            QSignalSpy fired(a, &QAction::triggered);
            // Nothing is chosen in the dialogs and questions the commands ask, but for the
            // export's file.
            OpenAnswers.clear();
            Answers.clear();
            SaveAnswers.clear();
            if (a == F->Export) SaveAnswers = {Dir->filePath(QStringLiteral("from-box.csv"))};
            QApplication::setActiveWindow(F);
            box->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(box->hasFocus()) << a->objectName().toStdString();
            const QKeyCombination c = key[0];
            Key(box, c.key(), c.keyboardModifiers());
            EXPECT_EQ(fired.count(), 1)
                << a->objectName().toStdString() << " from " << box->objectName().toStdString();
            Boxes.clear();
            // ヘルプ's window would keep the activation.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("HelpWindow")) w->close();
            QApplication::processEvents();
            F->activateWindow();
            QApplication::setActiveWindow(F);
            QApplication::processEvents();
        }
    }
    // Ctrl+E wrote the file from the box, and the box's text is as it was.
    EXPECT_TRUE(QFile::exists(Dir->filePath(QStringLiteral("from-box.csv"))));
}

TEST_F(FirstMinutes, ABoxKeepsTheKeysThatEditItsTextAndAClickOnThePictureTakesTheFocus) {
    OpenLineAndScan(150);
    // Select rows, then Delete with the caret in a box deletes text, not points.
    F->StringGrid1->selectRow(3);
    ASSERT_EQ(F->Doc().curve().SelectedCount(), 1);
    F->Edit2->setFocus();
    F->Edit2->setText(QStringLiteral("100"));
    F->Edit2->setCursorPosition(0);
    Key(F->Edit2, Qt::Key_Delete);
    EXPECT_EQ(F->Edit2->text(), QStringLiteral("00"));
    EXPECT_EQ(F->PointCount(), 50);
    // Ctrl+Z undoes the typing in the box, not the scan.
    const int steps = F->UndoSteps();
    Key(F->Edit2, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(F->Edit2->text(), QStringLiteral("100"));
    EXPECT_EQ(F->UndoSteps(), steps);
    // A click on the picture away from every marker: the view has the focus, Del deletes.
    Click(700, 600);
    EXPECT_TRUE(F->MainImage->hasFocus());
    Key(F->MainImage, Qt::Key_Delete);
    EXPECT_EQ(F->PointCount(), 49);
}

// ---------------------------------------------------------------- clicks

TEST_F(FirstMinutes, AClickLeavesTheRegionAndTheSplitAsTheyWere) {
    OpenPattern(600, 400);
    F->CheckBox1->setChecked(true);
    Drag(100, 50, 500, 350);
    F->TrackBar1->setValue(300);
    const int steps = F->UndoSteps();
    struct Case {
        int dx, dy;
        Qt::KeyboardModifiers keys;
    };
    // In place, a hand's shake away, and with Shift (which marks parts).
    for (const Case& c : {Case{0, 0, {}}, Case{3, -2, {}}, Case{0, 0, Qt::ShiftModifier}}) {
        QTest::mousePress(F->MainImage, Qt::LeftButton, c.keys, QPoint(200, 200));
        QMouseEvent move(QEvent::MouseMove, QPointF(200 + c.dx, 200 + c.dy),
                         F->MainImage->mapToGlobal(QPointF(200 + c.dx, 200 + c.dy)), Qt::NoButton,
                         Qt::LeftButton, c.keys);
        QApplication::sendEvent(F->MainImage, &move);
        QTest::mouseRelease(F->MainImage, Qt::LeftButton, c.keys, QPoint(200 + c.dx, 200 + c.dy));
        EXPECT_EQ(F->RegionLeftEdit->text(), QStringLiteral("100"));
        EXPECT_EQ(F->RegionRightEdit->text(), QStringLiteral("500"));
        EXPECT_TRUE(F->HasRegion());
        EXPECT_EQ(F->TrackBar1->value(), 300);
        EXPECT_EQ(F->TrackBar1->minimum(), 100);
        EXPECT_EQ(F->UndoSteps(), steps);
    }
    // F5 then scans that region, not a zero-size one.
    F->Guarded([] { F->ToolButton7Click(); });
    for (const Box& b : Boxes) EXPECT_NE(b.text, Msg(vq::msg::kNoRegion));
    // A press released further away with no move between is a drag.
    QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(150, 100));
    QTest::mouseRelease(F->MainImage, Qt::LeftButton, {}, QPoint(250, 300));
    EXPECT_EQ(F->RegionLeftEdit->text(), QStringLiteral("150"));
    EXPECT_EQ(F->RegionBottomEdit->text(), QStringLiteral("300"));
}

// ---------------------------------------------------------------- markers after a turn

TEST_F(FirstMinutes, ATurnHidesTheMarkersOfTheLastScanUntilTheNextAndUndoBringsThemBack) {
    OpenLineAndScan(150);
    const uint32_t marker = vq::MarkerColour(0x000000);
    auto markersShown = [&] {
        for (int y = 0; y < F->MainImage->picture.height(); ++y)
            for (int x = 0; x < F->MainImage->picture.width(); ++x)
                if (ViewPixel(x, y) == marker) return true;
        return false;
    };
    ASSERT_TRUE(markersShown());
    F->RadioGroup3->setItemIndex(1);  // 180°
    F->BitBtn2Click();
    EXPECT_FALSE(markersShown());
    EXPECT_TRUE(F->PointsBeforeCorrection());
    EXPECT_EQ(F->PointCount(), 50);
    EXPECT_EQ(F->StringGrid1->cells(1, 1),
              QString::fromStdString(vq::FormatFixed8_4(F->FoundPoint(0).X)));
    EXPECT_EQ(F->StatusBar1->panelText(0),
              QString::fromStdString(vq::msg::Format(vq::msg::kPointsBeforeCorrection, 50)));
    // A click where a marker was selects nothing.
    int X, Y;
    F->ImageToView(static_cast<int>(F->FoundPoint(10).x), static_cast<int>(F->FoundPoint(10).y), X,
                   Y);
    Click(X, Y);
    EXPECT_EQ(F->Doc().curve().SelectedCount(), 0);
    // Undo: the picture before the turn with its markers.
    F->UndoBtn->click();
    EXPECT_FALSE(F->PointsBeforeCorrection());
    EXPECT_TRUE(markersShown());
    F->RedoBtn->click();
    EXPECT_FALSE(markersShown());
    // A part marked over a new region scans the whole region: the old points stood on
    // another picture's columns.
    Drag(20, 20, 380, 280);
    QTest::mousePress(F->MainImage, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 50));
    QTest::mouseRelease(F->MainImage, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 250));
    ASSERT_TRUE(F->HasPart());
    F->Guarded([] { F->ToolButton7Click(); });
    EXPECT_EQ(F->PointCount(), 50);
    EXPECT_FALSE(F->PointsBeforeCorrection());
    EXPECT_TRUE(markersShown());
    EXPECT_EQ(F->StatusBar1->panelText(0),
              QString::fromStdString(vq::msg::Format(vq::msg::kPointsFound, 50)));
}

// ---------------------------------------------------------------- recent files

TEST_F(FirstMinutes, ARecentFileThatHasGoneIsSaidSoAndLeavesTheList) {
    const QString kept = OpenPattern(30, 20);
    const QString gone = WriteBmp(Pattern(40, 20), QStringLiteral("gone.bmp"));
    Open(gone);
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_EQ(F->RecentActions[0]->text(),
              QStringLiteral("&1 ") + QFileInfo(gone).absoluteFilePath());
    F->RecentActions[0]->trigger();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text,
              QString::fromStdString(vq::msg::Format(
                  vq::msg::kRecentFileGone, QFileInfo(gone).absoluteFilePath().toStdString())));
    EXPECT_EQ(Boxes[0].icon, vq::ui::BoxIcon::Error);
    EXPECT_EQ(F->FRecentFiles, QStringList{QFileInfo(kept).absoluteFilePath()});
    EXPECT_FALSE(F->RecentActions[1]->isVisible());
    // The picture open stays, and the next open dialog does not offer the gone name.
    EXPECT_EQ(F->CorrectionImage.width(), 40);
    QString offered = QStringLiteral("unset");
    vq::ui::hooks().openFile = [&](QWidget*, const QString&, const QString&, const QString& name) {
        offered = name;
        return QString();
    };
    F->OpenClick();
    EXPECT_EQ(offered, QString());
}

// ---------------------------------------------------------------- fitting to the view

TEST_F(FirstMinutes, FitTakesTheLeastWholeReductionThatShowsThePictureWhole) {
    struct Case {
        int w, h, zoom;
    };
    // The view is 738 x 628. 6000 x 4000 needs 6000 / 738 = 8.13 (tenths 82); the zoom
    // steps would have gone to 12.5 % (80 does not fit, so the old fit stopped at 80 with
    // scroll bars) — any whole number of tenths is allowed now.
    for (const Case& c : {Case{6000, 4000, 82}, Case{3000, 3000, 48}, Case{1000, 300, 14},
                          Case{738, 628, 10}, Case{739, 100, 11}, Case{300, 200, 5}}) {
        vq::Image img(c.w, c.h);
        img.fill(255, 255, 255);
        Open(WriteBmp(img, QStringLiteral("fit.bmp")));
        F->ToolButtonFit->click();
        EXPECT_EQ(F->FZoom, c.zoom) << c.w << "x" << c.h;
        EXPECT_FALSE(F->ScrollBar1->isEnabled());
        EXPECT_FALSE(F->ScrollBar2->isEnabled());
    }
    // The zoom steps go on from a fit: 縮小 to the last step, 拡大 by half.
    F->FZoom = 82;
    F->ZoomOutClick();
    EXPECT_EQ(F->FZoom, 82);
    F->ZoomInClick();
    EXPECT_EQ(F->FZoom, 41);
}

// ---------------------------------------------------------------- smaller things

TEST_F(FirstMinutes, ANewPictureClearsThePointerReadout) {
    OpenPattern(300, 200);
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 40), F->MainImage->mapToGlobal(QPointF(50, 40)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(F->MainImage, &move);
    ASSERT_EQ(F->StatusBar1->panelText(3), QStringLiteral("x 50 y 40"));
    OpenPattern(30, 20);
    EXPECT_EQ(F->StatusBar1->panelText(3), QString());
}

TEST_F(FirstMinutes, ALongStatusMessageIsShownWhole) {
    const QString text = Msg(vq::msg::kJpegTruncated);
    F->StatusBar1->setPanelText(0, text);
    auto* panel = F->StatusBar1->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), text);
    EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(text));
    // A short one keeps its own panel, so the progress bar beside it shows.
    F->StatusBar1->setPanelText(0, Msg(vq::msg::kStatusScan));
    EXPECT_LE(panel->width(), 200);
}

TEST_F(FirstMinutes, TheSaveDialogsOfferThePicturesName) {
    OpenLineAndScan(150, QStringLiteral("spectrum 7.bmp"));
    F->ExportClick();
    EXPECT_EQ(LastSaveName, QStringLiteral("spectrum 7.csv"));
    // The units dialog comes first.
    QTimer::singleShot(0, F, [] {
        if (auto* d = qobject_cast<TJcampDialog*>(QApplication::activeModalWidget()))
            QTest::mouseClick(d->OKButton, Qt::LeftButton);
    });
    F->Guarded([] { F->SaveJcampClick(); });
    EXPECT_EQ(LastSaveFilter, vq::ui::JcampFilter());
    EXPECT_EQ(LastSaveName, QStringLiteral("spectrum 7.jdx"));
    // A pasted picture has no name to offer.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QGuiApplication::clipboard()->setImage(image);
    Answers = {1};
    F->Guarded([] { F->PasteClick(); });
    ASSERT_EQ(F->CorrectionImage.width(), 64);
    LastSaveName = QStringLiteral("unset");
    Answers = {0};  // save the header alone
    F->ExportClick();
    EXPECT_EQ(LastSaveName, QString());
}

TEST_F(FirstMinutes, AFurtherWindowOfOneCommandLineStandsSteppedFromTheFirst) {
    const QPoint first = F->pos();
    F->Cascade(0);
    EXPECT_EQ(F->pos(), first);
    F->Cascade(2);
    EXPECT_EQ(F->pos(), first + QPoint(64, 64));
}

TEST_F(FirstMinutes, TheViewShowsABackdropRoundThePicture) {
    vq::Image white(300, 200);
    white.fill(255, 255, 255);
    Open(WriteBmp(white, QStringLiteral("white.bmp")));
    EXPECT_EQ(ViewPixel(299, 199), 0xFFFFFFu);
    const uint32_t right = ViewPixel(300, 10), below = ViewPixel(10, 200),
                   corner = ViewPixel(500, 500);
    EXPECT_NE(right, 0xFFFFFFu);
    EXPECT_EQ(right, below);
    EXPECT_EQ(right, corner);
    // Reduced, a view pixel that still covers a picture column shows it.
    F->FZoom = 30;
    F->UpdateScrollRanges();
    F->RenderView();
    EXPECT_EQ(ViewPixel(99, 66), 0xFFFFFFu);
    EXPECT_EQ(ViewPixel(100, 10), right);
    EXPECT_EQ(ViewPixel(10, 67), right);
}

TEST_F(FirstMinutes, TheGridKeepsApartFromABlueCurve) {
    vq::Image img(400, 300);
    img.fill(255, 255, 255);
    Open(WriteBmp(img, QStringLiteral("blank.bmp")));
    Drag(20, 30, 320, 280);
    F->ShowGrid->setChecked(true);
    auto gridTint = [] {
        // Row 100 crosses the vertical grid lines inside the region.
        for (int x = 21; x < 319; ++x)
            if (ViewPixel(x, 100) != 0xFFFFFFu) return ViewPixel(x, 100);
        return 0xFFFFFFu;
    };
    F->Shape1->setBrushColor(0x000000);
    F->RenderView();
    EXPECT_EQ(gridTint(), vq::MakeColour(127, 127, 255));
    F->Shape1->setBrushColor(0xFF0000);  // a blue curve
    F->RenderView();
    const uint32_t tint = gridTint();
    EXPECT_NE(tint, vq::MakeColour(127, 127, 255));
    EXPECT_NE(tint, 0xFFFFFFu);
}

TEST_F(FirstMinutes, ATraceThatMissesPartOfTheWidthSaysHowMuch) {
    // A line across only the left 60 % of the region.
    vq::Image img(400, 300);
    img.fill(255, 255, 255);
    for (int x = 0; x < 200; ++x) vq::SetPixel(img, x, 150, 0x202020);
    Open(WriteBmp(img, QStringLiteral("half.bmp")));
    F->Shape1->setBrushColor(0x000000);
    F->UpDown1->setPosition(100);
    Drag(0, 30, 333, 280);
    F->RadioGroup4->setItemIndex(1);
    F->Guarded([] { F->ToolButton7Click(); });
    // 100 sampled columns over 333 pixel columns, each its own; the line covers 200.
    const QString status = F->StatusBar1->panelText(0);
    ASSERT_GT(F->PointCount(), 55);
    ASSERT_LT(F->PointCount(), 65);
    EXPECT_EQ(status.toStdString(),
              vq::msg::Format(vq::msg::kPointsFound, F->PointCount()) + " (" +
                  vq::msg::Format(vq::msg::kColumnsWithoutPoints, 100 - F->PointCount()) + ")");
    // The first-run rule says what it always said.
    F->RadioGroup4->setItemIndex(0);
    F->Guarded([] { F->ToolButton7Click(); });
    EXPECT_EQ(F->StatusBar1->panelText(0),
              QString::fromStdString(vq::msg::Format(vq::msg::kPointsFound, F->PointCount())));
}

TEST_F(FirstMinutes, APageOfADamagedDocumentOpensAndTheStatusSaysTheRestIsLost) {
    // Cut in its last link: both pages are there, the file still ends early.
    const QString cut = WriteCut(QStringLiteral(VELQUOR_SOURCE "/tests/data/tiff/pages_2.tif"), -2,
                                 QStringLiteral("cut.tif"));
    vq::ui::hooks().choosePage = [](QWidget*, int, bool, int& page, int&) {
        page = 1;
        return true;
    };
    Open(cut);
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    EXPECT_EQ(F->StatusBar1->panelText(0), Msg(vq::msg::kFileDamaged));
    // A whole file says nothing.
    Open(QStringLiteral(VELQUOR_SOURCE "/tests/data/tiff/pages_2.tif"));
    EXPECT_EQ(F->StatusBar1->panelText(0), QString());
}

}  // namespace
