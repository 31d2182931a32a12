// Projects in the window: saved, opened again by every way a picture opens, the changes a
// close would lose, the source's checksum, and templates applied to the open picture.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <cstring>

#include "WindowFixture.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "digitise/CsvFile.h"
#include "document/Project.h"
#include "document/ProjectArchive.h"
#include "platform/FileFilters.h"

namespace {

// True when both pictures have the same width and height and, unless the first is empty, the same
// bytes, compared over byteSize() of the first picture starting at its row 0; two empty pictures
// of equal size match without any bytes being read.
bool SamePicture(const vq::Image& a, const vq::Image& b) {
    return a.width() == b.width() && a.height() == b.height() &&
           (a.empty() || std::memcmp(a.row(0), b.row(0), a.byteSize()) == 0);
}

// What ScannedProject records just after the project is written: the points, the region, the five
// edit box texts and the corrected picture. ExpectShows compares the window against it after each
// reopen.
struct Saved {
    std::vector<vq::CurvePoint> points;
    vq::Corners region;
    QStringList texts;
    vq::Image picture;
};

class ProjectWindow : public WindowTest {
  protected:
    // A line scanned after a greyscale, the axes typed, saved as a project.
    static QString ScannedProject(Saved& saved, const QString& name = QStringLiteral("chart.vqp")) {
        // The axis boxes are typed before the line picture is opened and scanned. Edit3 is left as
        // it stands, so Texts() records whatever it holds then.
        F->Edit1->setText(QStringLiteral("4000"));
        F->Edit2->setText(QStringLiteral("400"));
        F->Edit4->setText(QStringLiteral("100"));
        OpenLineAndScan(150);
        // A greyscale followed by a second scan: the project then holds exactly one Grey
        // correction step, which ExpectShows requires, and points taken from the greyscaled
        // picture.
        F->Guarded([] { F->BitBtn5Click(); });
        F->Guarded([] { F->ToolButton7Click(); });
        const QString path = Dir->filePath(name);
        // Assigning rather than appending leaves the save dialog exactly one queued answer, this
        // path.
        SaveAnswers = {path};
        F->Guarded([] { F->SaveProjectClick(); });
        // The message is read only when a box was shown, so a passing run never indexes an empty
        // list.
        EXPECT_TRUE(Boxes.empty()) << (Boxes.empty() ? "" : Boxes[0].text.toStdString());
        // Taken after the save, so it is the state the project file holds.
        saved = {F->Doc().curve().points, F->Doc().region, Texts(), F->CorrectionImage};
        return path;
    }
    static QStringList Texts() {
        return {F->Edit1->text(), F->Edit2->text(), F->Edit3->text(), F->Edit4->text(),
                F->LabeledEdit1->text()};
    }
    // The caption uses the absolute path. Grid cell (1,1) must show the first point's X as
    // FormatFixed8_4 formats it, so the table is refilled from the project and not only the
    // document.
    static void ExpectShows(const Saved& s, const QString& project) {
        EXPECT_EQ(F->windowTitle(),
                  QStringLiteral("Velquor [") + QFileInfo(project).absoluteFilePath() + "]");
        EXPECT_EQ(F->Doc().curve().points, s.points);
        EXPECT_EQ(F->Doc().region, s.region);
        EXPECT_EQ(Texts(), s.texts);
        EXPECT_TRUE(SamePicture(F->CorrectionImage, s.picture));
        EXPECT_EQ(F->StringGrid1->cells(1, 1),
                  QString::fromStdString(vq::FormatFixed8_4(s.points[0].X)));
        ASSERT_EQ(F->Doc().corrections.size(), 1u);
        EXPECT_EQ(F->Doc().corrections[0].kind, vq::CorrectionStep::Kind::Grey);
    }
};

TEST_F(ProjectWindow, ASavedProjectOpensAgainByEveryWayAPictureOpens) {
    Saved s;
    const QString project = ScannedProject(s);
    ASSERT_TRUE(QFile::exists(project));
    EXPECT_EQ(LastSaveFilter, vq::ui::ProjectFilter());
    // The suggested name comes from the scanned picture (line) with the project extension, not
    // from the chart.vqp the answer chose.
    EXPECT_EQ(LastSaveName, QStringLiteral("line.vqp"));
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Velquor [") + project + "]");

    enum class Way { Open, OpenProject, Drop, Recent, CommandLine };
    for (Way way : {Way::Open, Way::OpenProject, Way::Drop, Way::Recent, Way::CommandLine}) {
        SCOPED_TRACE(static_cast<int>(way));
        // Another picture in between: the project was saved, so nothing is asked.
        OpenPattern(50, 40);
        // The project was just saved, so opening another picture asks no unsaved-changes question;
        // a question here would mean a load left the project marked changed.
        ASSERT_TRUE(Questions.empty());
        ASSERT_EQ(F->PointCount(), 0);
        switch (way) {
            case Way::Open:
                Open(project);
                break;
            case Way::OpenProject:
                OpenAnswers = {project};
                F->Guarded([] { F->OpenProjectClick(); });
                EXPECT_EQ(LastOpenFilter, vq::ui::ProjectFilter());
                break;
            case Way::Drop: {
                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(project)});
                QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                                      Qt::NoModifier);
                QApplication::sendEvent(F, &enter);
                QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
                QApplication::sendEvent(F, &drop);
                QApplication::processEvents();
                break;
            }
            case Way::Recent:
                // The pattern just opened is entry 0 of the recent list, so the project must be
                // entry 1.
                ASSERT_EQ(F->FRecentFiles.value(1), project);
                F->Guarded([] { F->OpenRecent(1); });
                break;
            case Way::CommandLine:
                F->Guarded([&] { F->OpenPicture(project); });
                break;
        }
        ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
        ExpectShows(s, project);
        EXPECT_TRUE(F->Export->isEnabled());
    }
    // Opened and untouched, closing asks nothing.
    EXPECT_TRUE(F->FormCloseQuery());
    EXPECT_TRUE(Questions.empty());
}

TEST_F(ProjectWindow, ClosingWithUnsavedChangesAsksAndSavingKeepsThem) {
    Saved s;
    const QString project = ScannedProject(s);
    F->Edit2->setText(QStringLiteral("500"));
    // キャンセル keeps the window; 保存しない closes it without a word more.
    Answers = {2};
    EXPECT_FALSE(F->FormCloseQuery());
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], QString::fromUtf8(vq::msg::kUnsavedProjectClose));
    // Opening another file asks its own question; 保存 writes the project first.
    Answers = {0};
    OpenPattern(50, 40);
    ASSERT_EQ(Questions.size(), 2u);
    EXPECT_EQ(Questions[1], QString::fromUtf8(vq::msg::kUnsavedProjectOpen));
    EXPECT_EQ(F->CorrectionImage.width(), 50);
    Open(project);
    EXPECT_EQ(F->Edit2->text(), QStringLiteral("500"));
    // A deleted point is a change too; undoing it is none.
    F->StringGrid1->selectRow(3);
    F->Guarded([] { F->DeletePointsClick(); });
    EXPECT_TRUE(F->ProjectUnsaved());
    F->Guarded([] { F->UndoBtnClick(); });
    EXPECT_FALSE(F->ProjectUnsaved());
}

TEST_F(ProjectWindow, TheBatchToolWritesTheSameCsvAsTheWindowFromAProject) {
    Saved s;
    const QString project = ScannedProject(s);
    Open(project);
    const QString fromWindow = Dir->filePath(QStringLiteral("window.csv"));
    ASSERT_TRUE(F->ExportTo(fromWindow));
    // The command-line tool is expected beside the window's executable. Its CSV must match the
    // window's byte for byte, and the non-empty check keeps two empty files from passing.
    const QString cli = QFileInfo(QStringLiteral(VELQUOR_EXE)).absolutePath() + "/velquor-cli";
    const QString fromCli = Dir->filePath(QStringLiteral("cli.csv"));
    QProcess p;
    p.start(cli, {project, QStringLiteral("--csv"), fromCli});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(ReadFile(fromCli), ReadFile(fromWindow));
    EXPECT_FALSE(ReadFile(fromWindow).isEmpty());
}

TEST_F(ProjectWindow, ASourceThatNoLongerMatchesIsNamedAndTheStoredPictureUsed) {
    Saved s;
    const QString project = ScannedProject(s);
    vq::ArchiveContents a = vq::ReadArchive(project.toStdString());
    for (vq::ArchiveEntry& e : a.entries)
        if (e.name.rfind("source/", 0) == 0) e.bytes[e.bytes.size() - 1] ^= 0x55;
    const QString changed = Dir->filePath(QStringLiteral("changed.vqp"));
    vq::WriteArchive(changed.toStdString(), a.entries);
    Open(changed);
    ASSERT_EQ(Boxes.size(), 1u);
    // One warning naming the entry, yet the project still opens with the stored picture and its
    // points.
    EXPECT_EQ(Boxes[0].icon, vq::ui::BoxIcon::Warning);
    EXPECT_EQ(Boxes[0].text.toStdString(),
              vq::msg::Format(vq::msg::kProjectSourceChanged, "source/line.bmp"));
    EXPECT_TRUE(SamePicture(F->CorrectionImage, s.picture));
    EXPECT_EQ(F->Doc().curve().points, s.points);
}

TEST_F(ProjectWindow, AFileThatIsNoProjectChangesNothing) {
    Saved s;
    ScannedProject(s);
    const QString bad = Dir->filePath(QStringLiteral("bad.vqp"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a project");
    }
    const QString title = F->windowTitle();
    Open(bad);
    ASSERT_EQ(Boxes.size(), 1u);
    // Only the start of the message is fixed: the project error with this path and an empty
    // reason, followed by whatever reason the reader gives. The caption, points and picture stay
    // as they were.
    EXPECT_TRUE(Boxes[0].text.startsWith(QString::fromStdString(
        vq::msg::Format(vq::msg::kProjectError, bad.toStdString(), std::string()))))
        << Boxes[0].text.toStdString();
    EXPECT_EQ(F->windowTitle(), title);
    EXPECT_EQ(F->Doc().curve().points, s.points);
    EXPECT_TRUE(SamePicture(F->CorrectionImage, s.picture));
}

TEST_F(ProjectWindow, ATemplateSetsUpAndScansAPictureOfItsSize) {
    Saved s;
    const QString tmpl = ScannedProject(s, QStringLiteral("form.vqp"));
    // The same form with its curve lower down, and the axis boxes set otherwise.
    OpenLineAndScan(200, QStringLiteral("next.bmp"));
    F->Edit1->setText(QStringLiteral("0"));
    F->Guarded([&] { F->ApplyTemplateFile(tmpl); });
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    EXPECT_EQ(Texts(), s.texts);
    EXPECT_EQ(F->Doc().region, s.region);
    ASSERT_EQ(F->PointCount(), static_cast<int>(s.points.size()));
    EXPECT_EQ(F->FoundPoint(0).X, s.points[0].X);
    // The template's region and axis texts are applied, but the points come from a fresh scan of
    // this picture: the same count and first X, with y more than 40 pixels lower.
    EXPECT_GT(F->FoundPoint(0).y, s.points[0].y + 40);
    // Its greyscale made on this picture, once.
    EXPECT_EQ(F->Doc().corrections.size(), 1u);
    // Undo takes the scan, then the template, back.
    F->Guarded([] { F->UndoBtnClick(); });
    // Two undos: the first takes back the template's scan, the second the template with its
    // greyscale, leaving the 50 points of the earlier scan.
    F->Guarded([] { F->UndoBtnClick(); });
    EXPECT_TRUE(F->Doc().corrections.empty());
    EXPECT_EQ(F->PointCount(), 50);

    // A picture of another size is refused with both sizes, and nothing changes.
    Answers = {1};
    OpenPattern(300, 200);
    ASSERT_EQ(F->CorrectionImage.width(), 300);
    const int steps = F->UndoSteps();
    F->Guarded([&] { F->ApplyTemplateFile(tmpl); });
    ASSERT_EQ(Boxes.size(), 1u);
    // The message gives the template's size (400 x 300) and then the picture's (300 x 200). The
    // undo count and the empty region show that nothing was applied.
    EXPECT_EQ(
        Boxes[0].text.toStdString(),
        vq::msg::WithFullStop(vq::msg::Format(vq::msg::kTemplateSizeMismatch, 400, 300, 300, 200)));
    EXPECT_EQ(F->UndoSteps(), steps);
    EXPECT_FALSE(F->Doc().region.HasArea());
}

}  // namespace
