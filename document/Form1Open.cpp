// Opening a picture.
#include <utility>

#include "app/Unit1.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit5.h"
#include "document/PictureFile.h"
#include "platform/QtHooks.h"

void TForm1::OpenClick() {
    if (Busy()) return;
    QString path = vq::ui::hooks().openFile(
        this, QStringLiteral("画像ファイル (*.jpg;*.jpeg;*.bmp)"), FLastOpenName);
    if (path.isEmpty()) return;
    FLastOpenName = path;
    LoadPicture(path);
}

void TForm1::LoadPicture(const QString& path) {
    // The picture never changes under a running scan or correction.
    if (Busy()) return;
    setWindowTitle(QStringLiteral("Velquor [") + path + QStringLiteral("]"));
    // Decoded into a scratch picture first: a failure leaves every image as it was.
    vq::LoadPictureFile(path.toStdString(), FLoadBuffer);
    std::swap(OriginalImage, FLoadBuffer);
    // The previous picture's buffer is not kept as a spare full-size copy.
    FLoadBuffer = vq::Image();
    CorrectionImage = OriginalImage;
    WorkingImageChanged();

    FDragging = false;
    // The snapshots belong to the previous picture.
    FUndoDepth = 0;
    UndoImage1.clear();
    UndoImage2.clear();

    MainImage->picture.resize(std::max(0, MainImage->width()), std::max(0, MainImage->height()));
    ScrollBar1->setValue(0);
    ScrollBar2->setValue(0);
    FViewLeft = 0;
    FViewTop = 0;
    FZoom = 10;
    FRegionLeft = FRegionTop = FRegionRight = FRegionBottom = 0;
    FScanned = false;
    SetPictureCommandsEnabled(true);
    UpdateScrollRanges();
    ClearResults();
    FExportEnabled = false;
    UpdateCommandStates();
    // A tool left open from the previous picture ends as its cancel would end it.
    EndTool();
    RenderOverview();
}
