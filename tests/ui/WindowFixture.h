// A main window built afresh for every test, with the dialogs answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"
#include "dialogs/Unit5.h"
#include "document/PictureFile.h"
#include "imaging/Draw.h"
#include "platform/QtHooks.h"

struct Box {
    QString title, text;
    vq::ui::BoxIcon icon;
};

class WindowTest : public ::testing::Test {
protected:
    static inline TForm1* F = nullptr;
    static inline QTemporaryDir* Dir = nullptr;
    static inline std::vector<Box> Boxes;
    static inline std::deque<QString> OpenAnswers, SaveAnswers;
    static inline QString LastOpenFilter, LastSaveFilter;
    // The name the last save dialog offered.
    static inline QString LastSaveName;
    // Where the last open and save dialogs started.
    static inline QString LastOpenFolder, LastSaveFolder;
    // The questions asked, and the answers given in turn (-1, as the close box, when
    // none is left).
    static inline std::vector<QString> Questions;
    static inline std::deque<int> Answers;

    // Every test gets a window of its own, built as the program builds it, with a
    // settings file of its own in a fresh folder: tests run in any order and alone.
    void SetUp() override {
        Boxes.clear();
        OpenAnswers.clear();
        SaveAnswers.clear();
        LastOpenFilter.clear();
        LastSaveFilter.clear();
        LastSaveName.clear();
        LastOpenFolder.clear();
        LastSaveFolder.clear();
        Questions.clear();
        Answers.clear();
        Dir = new QTemporaryDir;
        TForm1::SettingsPathOverride() = Dir->filePath(QStringLiteral("velquor-test.INI"));
        vq::ui::resetHooks();
        auto& h = vq::ui::hooks();
        h.messageBox = [](QWidget*, const QString& title, const QString& text, vq::ui::BoxIcon icon) {
            Boxes.push_back({title, text, icon});
        };
        h.openFile = [](QWidget*, const QString& filter, const QString& folder, const QString&) {
            LastOpenFilter = filter;
            LastOpenFolder = folder;
            if (OpenAnswers.empty()) return QString();
            QString a = OpenAnswers.front();
            OpenAnswers.pop_front();
            return a;
        };
        h.saveFile = [](QWidget*, const QString& filter, const QString& folder,
                        const QString& name) {
            LastSaveFilter = filter;
            LastSaveName = name;
            LastSaveFolder = folder;
            if (SaveAnswers.empty()) return QString();
            QString a = SaveAnswers.front();
            SaveAnswers.pop_front();
            return a;
        };
        h.ask = [](QWidget*, const QString&, const QString& text, const QStringList&) {
            Questions.push_back(text);
            if (Answers.empty()) return -1;
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        };
        h.chooseColour = [](QWidget*, QColor&) { return false; };
        vq::ui::CreateWindows();
        F = Form1;
        F->show();
        QApplication::processEvents();
        SetViewSize(738, 628);
    }

    void TearDown() override {
        vq::ui::DestroyWindows();
        F = nullptr;
        delete Dir;
        Dir = nullptr;
        TForm1::SettingsPathOverride().clear();
        vq::ui::resetHooks();
    }

    // Resizes the main window until the view is W x H.
    static void SetViewSize(int W, int H) {
        for (int i = 0; i < 4; ++i) {
            int dw = W - F->MainImage->width(), dh = H - F->MainImage->height();
            if (dw == 0 && dh == 0) break;
            F->resize(F->width() + dw, F->height() + dh);
            QApplication::processEvents();
        }
        ASSERT_EQ(F->MainImage->width(), W);
        ASSERT_EQ(F->MainImage->height(), H);
        ASSERT_EQ(F->MainImage->picture.width(), W);
    }

    // A picture whose pixel (x, y) is (x mod 251, y mod 241, (x + 2y) mod 256) in B, G, R,
    // so every position is told apart.
    static vq::Image Pattern(int w, int h) {
        vq::Image img(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = img.row(y) + 3 * x;
                p[0] = static_cast<uint8_t>(x % 251);
                p[1] = static_cast<uint8_t>(y % 241);
                p[2] = static_cast<uint8_t>((x + 2 * y) % 256);
            }
        return img;
    }

    static QString WriteBmp(const vq::Image& img, const QString& name) {
        QString path = Dir->filePath(name);
        vq::WriteBmp24(img, path.toStdString());
        return path;
    }

    static void Open(const QString& path) {
        OpenAnswers.push_back(path);
        F->Guarded([] { F->OpenClick(); });
    }

    static QString OpenPattern(int w, int h) {
        QString path = WriteBmp(Pattern(w, h), QStringLiteral("pattern-%1x%2.bmp").arg(w).arg(h));
        Open(path);
        return path;
    }

    static void Drag(int x0, int y0, int x1, int y1) {
        QTest::mousePress(F->MainImage, Qt::LeftButton, {}, QPoint(x0, y0));
        QMouseEvent move(QEvent::MouseMove, QPointF(x1, y1), F->MainImage->mapToGlobal(QPointF(x1, y1)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(F->MainImage, &move);
        QTest::mouseRelease(F->MainImage, Qt::LeftButton, {}, QPoint(x1, y1));
    }

    // A region as a drag from (l, t) to (r, b) would store it.
    static void SetRegion(int l, int t, int r, int b) {
        F->Doc().region.left = l;
        F->Doc().region.top = t;
        F->Doc().region.right = r;
        F->Doc().region.bottom = b;
    }

    // A white chart with a dark line along row y, a region over it and a scan of 50
    // points: results that no file holds yet.
    static void OpenLineAndScan(int y, const QString& name = QStringLiteral("line.bmp")) {
        vq::Image img(400, 300);
        img.fill(255, 255, 255);
        for (int x = 0; x < 400; ++x) vq::SetPixel(img, x, y, 0x202020);
        Open(WriteBmp(img, name));
        F->Shape1->setBrushColor(0x000000);
        F->UpDown1->setPosition(50);
        Drag(20, 30, 320, 280);
        F->Guarded([] { F->ToolButton7Click(); });
        ASSERT_TRUE(Boxes.empty()) << Boxes[0].text.toStdString();
        ASSERT_EQ(F->PointCount(), 50);
    }

    // The first keep bytes of the file at source, as a file of the test's folder: a file
    // cut short.
    static QString WriteCut(const QString& source, qsizetype keep, const QString& name) {
        QFile whole(source);
        if (!whole.open(QIODevice::ReadOnly)) return QString();
        const QByteArray bytes = whole.readAll();
        const QString cut = Dir->filePath(name);
        QFile out(cut);
        if (!out.open(QIODevice::WriteOnly)) return QString();
        out.write(bytes.left(keep < 0 ? bytes.size() + keep : keep));
        return cut;
    }

    static QByteArray ReadFile(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    // The program started anew after a close, with the same settings file.
    static void Restart() {
        vq::ui::DestroyWindows();
        vq::ui::CreateWindows();
        F = Form1;
        F->show();
        QApplication::processEvents();
    }

    static uint32_t ViewPixel(int X, int Y) {
        const uint8_t* p = F->MainImage->picture.row(Y) + 3 * X;
        return vq::MakeColour(p[2], p[1], p[0]);
    }
};
