// Pictures from everywhere a user has them: the clipboard, a file manager's drag, the
// recent files; and the corrected picture saved back.
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <tuple>

#include "WindowFixture.h"
#include "common/Messages.h"

namespace {

class Pictures : public WindowTest {};

TEST_F(Pictures, PasteMakesTheClipboardPictureTheDocument) {
    OpenPattern(64, 48);
    Drag(5, 5, 40, 30);
    // A half-transparent red square on a transparent ground: shown over white.
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(1, 2, QColor(0, 0, 255));
    image.setPixelColor(3, 3, QColor(255, 0, 0, 128));
    QGuiApplication::clipboard()->setImage(image);
    QApplication::setActiveWindow(F);
    F->MainImage->setFocus();
    QTest::keyClick(F->MainImage, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Velquor [クリップボード]"));
    ASSERT_EQ(F->CorrectionImage.width(), 7);
    ASSERT_EQ(F->CorrectionImage.height(), 5);
    auto pixel = [](int x, int y) {
        const uint8_t* p = F->CorrectionImage.row(y) + 3 * x;
        return vq::MakeColour(p[2], p[1], p[0]);
    };
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(pixel(1, 2), 0xFF0000u);  // blue, as 0x00BBGGRR
    const uint32_t half = pixel(3, 3);
    EXPECT_EQ(vq::ColourRed(half), 255);
    EXPECT_NEAR(vq::ColourGreen(half), 127, 1);
    // As after opening a file: the region and the snapshots belong to the old picture.
    EXPECT_EQ(F->Doc().region.right, 0);
    EXPECT_EQ(F->UndoSteps(), 0);

    // A clipboard with text only: a note, nothing changes.
    QGuiApplication::clipboard()->setText(QStringLiteral("4000,95.2"));
    F->Guarded([] { F->PasteClick(); });
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, QString::fromUtf8(vq::msg::kNoPictureToPaste));
    EXPECT_EQ(F->CorrectionImage.width(), 7);
    // In an edit box Ctrl+V pastes text, not a picture.
    F->Edit1->setFocus();
    F->Edit1->clear();
    QTest::keyClick(F->Edit1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(F->Edit1->text(), QStringLiteral("4000,95.2"));
    EXPECT_EQ(Boxes.size(), 1u);
}

TEST_F(Pictures, ADroppedFileOpensAsTheOpenCommandOpensIt) {
    const QString path = WriteBmp(Pattern(40, 30), QStringLiteral("dropped.bmp"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(F, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(F, &drop);
    QApplication::processEvents();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(F->windowTitle(), QStringLiteral("Velquor [") + path + QStringLiteral("]"));
    EXPECT_EQ(F->CorrectionImage.width(), 40);
    // A dropped file that is no picture gives the open command's message.
    const QString text = Dir->filePath(QStringLiteral("notes.txt"));
    QFile(text).open(QIODevice::WriteOnly);
    data.setUrls({QUrl::fromLocalFile(text)});
    QDragEnterEvent enterAgain(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                               Qt::NoModifier);
    QApplication::sendEvent(F, &enterAgain);
    QDropEvent bad(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(F, &bad);
    QApplication::processEvents();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, QStringLiteral("拡張子 .txt の画像形式は処理できません."));
}

TEST_F(Pictures, RecentFilesAreListedNewestFirstAndKept) {
    std::vector<QString> paths;
    for (int i = 0; i < 10; ++i)
        paths.push_back(WriteBmp(Pattern(20 + i, 10), QStringLiteral("p%1.bmp").arg(i)));
    for (const QString& p : paths) Open(p);
    // Eight at most, newest first, numbered.
    ASSERT_EQ(F->FRecentFiles.size(), 8);
    EXPECT_EQ(F->RecentActions[0]->text(), QStringLiteral("&1 ") + paths[9]);
    EXPECT_EQ(F->RecentActions[7]->text(), QStringLiteral("&8 ") + paths[2]);
    // Opening one again moves it to the top; a failed open adds nothing.
    F->RecentActions[3]->trigger();
    EXPECT_EQ(F->CorrectionImage.width(), 26);
    EXPECT_EQ(F->FRecentFiles.first(), paths[6]);
    Open(Dir->filePath(QStringLiteral("missing.bmp")));
    EXPECT_EQ(F->FRecentFiles.size(), 8);
    // A listed file that has gone is said so and leaves the list.
    Boxes.clear();
    QFile::remove(paths[9]);
    F->RecentActions[1]->trigger();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text,
              QStringLiteral("ファイル %1 が見つかりません。最近使ったファイルの一覧から外しました")
                  .arg(paths[9]));
    EXPECT_EQ(F->FRecentFiles.size(), 7);
    EXPECT_EQ(F->FRecentFiles[1], paths[8]);
    // Kept in the settings file; the clear command empties the list.
    ASSERT_TRUE(F->close());
    QFile ini(TForm1::SettingsPathOverride());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains(
        ("[RecentFiles]\nFile1=" + paths[6] + "\nFile2=" + paths[8] + "\n").toUtf8()));
    F->ClearRecent->trigger();
    EXPECT_TRUE(F->FRecentFiles.isEmpty());
    EXPECT_FALSE(F->RecentActions[0]->isVisible());
    EXPECT_FALSE(F->ClearRecent->isEnabled());
}

TEST_F(Pictures, TheCorrectedPictureIsSavedAsBmpOrPng) {
    OpenPattern(31, 17);
    F->BitBtn5Click();  // greyscale
    for (const char* name : {"saved.bmp", "saved.png"}) {
        SCOPED_TRACE(name);
        const QString path = Dir->filePath(QString::fromLatin1(name));
        SaveAnswers.push_back(path);
        F->Guarded([] { F->SaveImageClick(); });
        ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
        vq::Image back;
        vq::LoadPictureFile(path.toStdString(), back);
        EXPECT_TRUE(back.samePixels(F->CorrectionImage));
    }
    EXPECT_EQ(LastSaveFilter, QStringLiteral("BMP 画像 (*.bmp);;PNG 画像 (*.png)"));
}

// A document with pages asks which one (and a PDF at what resolution) before opening;
// a cancelled question opens nothing.
TEST_F(Pictures, PagesAndResolutionAreAskedForDocuments) {
    struct Asked {
        int pages = 0;
        bool resolution = false;
    };
    static std::vector<Asked> asked;
    static std::deque<std::pair<int, int>> answers;  // page, dpi; none left: cancel
    // The resolution offered: the last one a PDF was drawn at.
    static int offered;
    offered = 300;
    asked.clear();
    vq::ui::hooks().choosePage = [](QWidget*, int pages, bool resolution, int& page, int& dpi) {
        asked.push_back({pages, resolution});
        EXPECT_EQ(page, 1);
        EXPECT_EQ(dpi, offered);
        if (answers.empty()) return false;
        std::tie(page, dpi) = answers.front();
        answers.pop_front();
        return true;
    };
    const QString tiff = QStringLiteral(VELQUOR_SOURCE "/tests/data/tiff/pages_2.tif");
    const QString pdf = QStringLiteral(VELQUOR_SOURCE "/tests/data/pdf/two_pages.pdf");
    answers = {{2, 300}};
    Open(tiff);
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].pages, 2);
    EXPECT_FALSE(asked[0].resolution);
    vq::Image second;
    vq::PictureLoadOptions page2;
    page2.page = 2;
    vq::LoadPictureFile(tiff.toStdString(), second, page2);
    EXPECT_TRUE(F->CorrectionImage.samePixels(second));
    // The caption says which page is open.
    EXPECT_EQ(F->windowTitle(),
              QStringLiteral("Velquor [") + tiff + QStringLiteral("] (ページ 2 / 2)"));

    // A PDF: the page and the resolution, which sets the picture's size.
    answers = {{1, 72}};
    Open(pdf);
    ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
    EXPECT_TRUE(asked.back().resolution);
    const int width72 = F->CorrectionImage.width();
    EXPECT_EQ(F->windowTitle(),
              QStringLiteral("Velquor [") + pdf + QStringLiteral("] (ページ 1 / 2)"));
    offered = 72;
    answers = {{1, 144}};
    Open(pdf);
    EXPECT_EQ(F->CorrectionImage.width(), 2 * width72);
    offered = 144;
    // Cancelled: the picture stays.
    const QString title = F->windowTitle();
    Open(pdf);
    EXPECT_EQ(F->windowTitle(), title);
    EXPECT_EQ(F->CorrectionImage.width(), 2 * width72);
    // The next start offers it too: it is kept in the settings file.
    ASSERT_TRUE(F->close());
    EXPECT_TRUE(ReadFile(TForm1::SettingsPathOverride()).contains("[PDF]\nResolution=144\n"));
    Restart();
    Open(pdf);
    EXPECT_EQ(asked.size(), 5u);
}

}  // namespace
